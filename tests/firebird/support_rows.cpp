/*
 * Builds one table row as ordered column/value pairs and inserts it. Every `set` overload ends in
 * the `QVariant` one, which replaces a column that is already there. `insert` turns the pairs into
 * one parameterised `INSERT ... RETURNING ID`. The free functions start rows for fixed tables with
 * their required columns filled in.
 */
#include "support_rows.h"

#include "firebird/fbquery.h"
#include "firebird/fbtransaction.h"


namespace kxrows {

Row::Row(const QString &table) : m_table(table) {}

Row &Row::set(const QString &column, const QVariant &value)
{
    // Column names match case-insensitively. After `set("Name", a)`, `set("NAME", b)` replaces the
    // value but keeps the first spelling and its position.
    for (auto &v : m_values) {
        if (v.first.compare(column, Qt::CaseInsensitive) == 0) {
            v.second = value;
            return *this;
        }
    }
    m_values.append({column, value});
    return *this;
}

Row &Row::set(const QString &column, Money amount)
{
    return set(column, QVariant::fromValue(amount));
}

Row &Row::set(const QString &column, const char *text)
{
    return set(column, QVariant(QString::fromUtf8(text)));
}

Row &Row::set(const QVariantMap &values)
{
    for (auto it = values.cbegin(); it != values.cend(); ++it)
        set(it.key(), it.value());
    return *this;
}

Row &Row::set(const QStringList &columns, const QVariantList &values)
{
    // `values.value(i)` gives an invalid `QVariant`, stored as NULL, when values run short. Values
    // beyond the last column are ignored.
    for (int i = 0; i < columns.size(); ++i)
        set(columns.at(i), values.value(i));
    return *this;
}

int Row::insert(kx::db::FbConnection &db) const
{
    QStringList columns;
    QStringList params;
    // Placeholders are numbered by position, not named after columns. Two pairs Name and Vorname
    // on Benutzer give `INSERT INTO Benutzer (Name,Vorname) VALUES (:v0,:v1) RETURNING ID`.
    for (int i = 0; i < m_values.size(); ++i) {
        columns << m_values.at(i).first;
        params << QStringLiteral(":v%1").arg(i);
    }
    kx::db::FbQuery q(db, QStringLiteral("INSERT INTO %1 (%2) VALUES (%3) RETURNING ID")
                              .arg(m_table, columns.join(u','), params.join(u',')));
    for (int i = 0; i < m_values.size(); ++i)
        q.setParam(QStringLiteral("v%1").arg(i), m_values.at(i).second);
    q.exec();
    // Field 0 holds the ID from the `RETURNING` clause.
    return q.field(0).asInt();
}

Row pupil(const QString &name)
{
    return Row(QStringLiteral("Benutzer")).set(QStringLiteral("Name"), name);
}

void insertPupils(kx::db::FbConnection &db, const QString &name, int count)
{
    kx::db::FbTransaction tx(db);
    // The commit below is reached only if every insert succeeds.
    for (int i = 0; i < count; ++i)
        pupil(name + QString::number(i)).set(QStringLiteral("Vorname"), QStringLiteral("Vorname %1").arg(i)).insert(db);
    tx.commit();
}

Row title(const QString &titel)
{
    return Row(QStringLiteral("Titel")).set(QStringLiteral("Titel"), titel);
}

Row copy(int titelID, const QVariant &status)
{
    return Row(QStringLiteral("Bestand"))
        .set(QStringLiteral("TitelID"), titelID)
        .set(QStringLiteral("Status"), status);
}

Row booking(const QVariant &pupilID, const QString &art, Money betrag, const QDate &datum)
{
    return Row(QStringLiteral("Konto"))
        .set(QStringLiteral("Konto"), 1)
        .set(QStringLiteral("BenutzerID"), pupilID)
        .set(QStringLiteral("Art"), art)
        .set(QStringLiteral("Betrag"), betrag)
        .set(QStringLiteral("Datum"), datum.isValid() ? QVariant(datum) : QVariant());
}

Row logRow(const QString &vorgang)
{
    return Row(QStringLiteral("Ausleihe")).set(QStringLiteral("Vorgang"), vorgang);
}

} // namespace kxrows
