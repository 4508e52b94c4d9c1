#pragma once
// The fixed facts of the school database layout: its tables with their physical names,
// layout versions and descriptions, and the named sort orders of each table (the
// program's index names such as "ixName" or "ixDatum", mapped onto ORDER BY lists).

#include <QtCore/QList>
#include <QtCore/QString>
#include <QtCore/QStringList>

namespace kx::schema {

// Layout version the program expects (checked on the pupil table).
inline constexpr int ExpectedMajor = 1;
inline constexpr int ExpectedMinor = 24;

// The table that holds the layout version of every table.
inline constexpr const char *VersionTable = "KX_VERSION";

// The balance of the accounts kept as sums per day and account (DATUM, KONTO, BETRAG): filled
// from Konto and kept up to date by the trigger on Konto. Not one of the program's tables;
// the active trigger marks the sums as complete.
inline constexpr const char *KeptBalanceTable = "KONTOSALDO";
inline constexpr const char *KeptBalanceTrigger = "KONTO_SALDO";

struct SortOrderDef
{
    QString name;      // the program's sort-order name, e.g. "ixDatum"
    QString indexName; // the physical Firebird index, e.g. "IX_KONTO_DATUM"
    QString orderBy;   // ORDER BY list on physical column names, e.g. "DATUM DESC, ID DESC"
};

struct TableDef
{
    QString name;         // the program's spelling, e.g. "Benutzer"
    QString physicalName; // the Firebird name, e.g. "BENUTZER"
    int major = 1;        // layout version written when the table is created
    int minor = 24;
    QString description;    // table comment
    QString primaryKey;     // constraint name, empty for a table without primary key
    QString primaryOrderBy; // ORDER BY of the primary order (empty sort-order name)
    QList<SortOrderDef> sortOrders;
};

// All fourteen tables: the twelve of the schema in the order in which the opening probes
// them (Titel, Bestand, Benutzer, LMP, LMP_TID, Ausleihe, Vorbestellungen, Verlage, Konto,
// LMBestellungen, LMBestelldaten, Lieferanten), then Einstellungen and Textbausteine.
const QList<TableDef> &Tables();

// The twelve tables whose absence makes the opening run the creation script.
QStringList CoreTableNames();

// The tables the layout gained after version 1.24 (Textbausteine): the opening of a school
// that lacks one makes it (not in a read-only school), also while other workstations have the
// school open, since nobody uses a table that does not exist yet.
QStringList AddedTableNames();

// The table of that name (program spelling or physical name, letter case ignored),
// or nullptr.
const TableDef *FindTable(const QString &name);

// The ORDER BY list of a named sort order of a table. An empty name gives the primary
// order. Sort-order names are compared without regard to case. Returns false (and
// leaves orderBy empty) for an unknown table or sort order.
bool SortOrderBy(const QString &table, const QString &sortOrder, QString &orderBy);

// Registers every named sort order of every table with the table objects (FbSortOrders),
// so that FbTable::setIndexName("ixName") works. Call once before tables are opened;
// calling again changes nothing.
void RegisterSortOrders();

// The physical (upper-case, ASCII) name of a column as the program names it:
// "Rückgabedatum" becomes "RUECKGABEDATUM", all others are upper-cased.
QString PhysicalColumnName(const QString &column);

} // namespace kx::schema
