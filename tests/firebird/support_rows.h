#pragma once
// Rows of a school database for the tests: a pupil, a title, a copy, a booking and a row of
// the lending log, with only the columns a test sets (plus the ones the table requires).
//
//     const int pid = kxrows::pupil("Meier").set("Klasse", "5a").insert(db);
//     const int tid = kxrows::title("Mathematik 5").insert(db);
//     kxrows::copy(tid, "L").set("BenutzerID", pid).insert(db);
//     kxrows::copy(tid, QVariant()).insert(db);               // a copy without a status
//     kxrows::booking(pid, "E", Money::fromCents(500), QDate(2024, 9, 1)).insert(db);
//     kxrows::logRow("A").set("BenutzerID", pid).insert(db);
//     kxrows::title("Atlas").set({"Kaufpreis", "Leihdauer"}, {"39.00", 4}).insert(db);

#include "base/money.h"
#include "firebird/fbconnection.h"

#include <QtCore/QDate>
#include <QtCore/QList>
#include <QtCore/QPair>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtCore/QVariant>

namespace kxrows {

class Row
{
public:
    explicit Row(const QString &table);

    // A column's value (a program or physical column name; an invalid QVariant is NULL, an
    // empty text is stored as NULL as everywhere). Setting a column again replaces its value.
    Row &set(const QString &column, const QVariant &value);
    Row &set(const QString &column, Money amount);
    Row &set(const QString &column, const char *text);
    Row &id(int id) { return set(QStringLiteral("ID"), id); }
    // Several columns at once: a map of columns and values, or the columns of a table of rows
    // in a test with one row's values in the same order (a missing value is NULL).
    Row &set(const QVariantMap &values);
    Row &set(const QStringList &columns, const QVariantList &values);

    // Inserts the row (one statement, committed unless a transaction is open) and returns its ID.
    int insert(kx::db::FbConnection &db) const;

private:
    QString m_table;
    QList<QPair<QString, QVariant>> m_values;
};

// Benutzer: the name is required.
Row pupil(const QString &name);
// count pupils named name0, name1, ... with first names "Vorname 0", ..., in one committed
// transaction.
void insertPupils(kx::db::FbConnection &db, const QString &name, int count);
// Titel: the title text is required.
Row title(const QString &titel);
// Bestand: the title is required; an invalid status stores a copy without status.
Row copy(int titelID, const QVariant &status);
// Konto: a booking of a pupil (an invalid pupil: a booking of no pupil) of kind art ("E"
// income, "A" expense, "S" cancelled) on the fee account 1.
Row booking(const QVariant &pupilID, const QString &art, Money betrag, const QDate &datum);
// Ausleihe: a row of the lending log of the kind vorgang ("A" lent, "R" returned, ...).
Row logRow(const QString &vorgang);

} // namespace kxrows
