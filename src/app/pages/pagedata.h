#pragma once
// What the main window's pages read and how they show it, without widgets: filters applied to
// the shared tables, the searches on them, the bookings of a year, the lending log of a day and
// the texts of the count and balance labels.

#include "app/pages/pagefilters.h"

#include "base/barcode.h"
#include "base/money.h"

#include <QtCore/QDate>
#include <QtCore/QList>
#include <QtCore/QString>
#include <QtCore/QStringList>

namespace kx::db {
class FbQuery;
class FbTable;
} // namespace kx::db

// ---- filters and sort orders of the shared tables

// Sets the filter on the table (an empty filter switches filtering off) and reads its rows
// again. A filter the database refuses leaves the table unfiltered: all rows are shown, false is
// returned with the reason. When the table cannot be read even without a filter, that error
// reaches the caller (kx::db::FbError).
bool ApplyPageFilter(kx::db::FbTable &table, const TQVPageFilter &filter, QString *error = nullptr);
// True when the open table has this filter (clause and values): the opening read it so.
bool HasPageFilter(const kx::db::FbTable &table, const TQVPageFilter &filter);

// The sort items of the two sort menus: the menu item's object name and its index name
// (empty: by ID).
struct TQVSortItem
{
    const char *action;
    const char *indexName;
};
const QList<TQVSortItem> &TitelSortItems();
const QList<TQVSortItem> &SchuelerSortItems();

// ---- counts

QString TitelAnzahlText(int count);     // "<n> Lernmitteltitel"
QString SchuelerAnzahlText(int count);  // "<n> Schüler"
QString BuchungenAnzahlText(int count); // "<n> Buchungen"

// ---- searches

// What the copy search asks for: a copy by its number or barcode, a copy by its serial number,
// or the first title beginning with a text. The first field filled wins, in that order.
struct TQVLernmittelSuche
{
    enum class Art
    {
        Keine,
        Exemplar,
        Seriennummer,
        Titel,
    };
    Art art = Art::Keine;
    int exemplarID = -1; // Exemplar: the copy number (-1 when the text is not a number)
    QString text;        // Seriennummer / Titel: the searched text
};
TQVLernmittelSuche LernmittelSuche(const QString &lmNr, const QString &serienNr, const QString &titel,
                                   const BarcodeKennung &kennung);

// The pupil search on the pupil table: the filter is cleared, then the row of that SID becomes
// the current row. False when there is no such pupil. Errors of reading the table reach the
// caller (kx::db::FbError).
bool SucheSchueler(kx::db::FbTable &benutzer, int sid);
// The title search: the table keeps only the check boxes' filter (school form and grade are
// cleared), then the first title, in the current order, that begins with the text (any case)
// becomes the current row. False when none does. Errors as SucheSchueler.
bool SucheTitel(kx::db::FbTable &titel, const QString &text, const TQVTitelAuswahl &auswahl);

QString SchuelerNichtGefundenText(int sid);          // Schüler SID "<sid>" nicht gefunden
QString TitelNichtGefundenText(const QString &text); // Lernmittel-Titel "<text>" nicht gefunden

// ---- bookings

// The year chooser's text as the query's year; 0 (no bookings) when it is not a year
// ("<Auswählen>").
int KontoJahr(const QString &chooserText);
// Shows the bookings of that year on the bookings table ("Konto"), ordered by date and booking
// number, and makes the last one the current row; returns the number of rows. Only the keys
// are read here; the rows follow as the grid shows them. Errors of the database reach the
// caller (kx::db::FbError).
int OpenBuchungen(kx::db::FbTable &konto, int jahr);
// "Kontostand am dd.mm.yyyy:     1.234,50 €"
QString KontostandText(const QDate &day, Money balance);

// ---- lending log

// The day of the lending log: the day chooser's "dd.MM." followed by the year chooser's "yyyy",
// read with the fixed format "dd.MM.yyyy" whatever the locale; today when that is no date.
QDate AusleihDatum(const QString &tag, const QString &jahr, const QDate &today);

// The lending log of one day and kind ("A" lendings, "R" returns) as the grid's rows of texts
// (columns as AusleiheColumns()), in the order of the log. Runs on the given query (the work
// query) and closes it again. Errors of the database reach the caller.
QList<QStringList> LoadAusleihprotokoll(kx::db::FbQuery &query, const QDate &datum, const QString &vorgang);
// The rows the grid shows: at least one (an empty one on a day without entries).
QList<QStringList> AusleiheGridRows(const QList<QStringList> &rows);
// The copy number of a row's "LM-Nr" text; -1 when it is not a number.
int AusleiheExemplarNr(const QString &text);
