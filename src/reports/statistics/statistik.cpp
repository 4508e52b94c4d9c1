/*
 * Reads the statistics with FbQuery on a connection held by reference, so a TQVStatistik must not
 * outlive that connection. The counts go through count, which catches FbError and returns an empty
 * optional, so each count fails on its own. Zahlungen and Kontosummen let FbError reach the
 * caller. Nothing is written to the database.
 */
#include "reports/statistics/statistik.h"

#include "firebird/fbconnection.h"
#include "firebird/fberror.h"
#include "firebird/fbquery.h"
#include "reports/engine/reportvalue.h"

using kx::db::FbQuery;

TQVStatistik::TQVStatistik(kx::db::FbConnection &db) : m_db(db) {}

// An empty param name means the query has no parameter; an empty result gives 0, otherwise the
// first column of the first row is the value.
std::optional<qint64> TQVStatistik::count(const QString &sql, const QString &param, const QVariant &value)
{
    try {
        FbQuery q(m_db, sql);
        if (!param.isEmpty())
            q.setParam(param, value);
        q.open();
        const qint64 n = q.eof() ? 0 : q.field(0).asInt64();
        q.close();
        return n;
    } catch (const kx::db::FbError &) {
        return std::nullopt;
    }
}

TQVStatistik::Counts TQVStatistik::ReadCounts()
{
    Counts c;
    c[Titel] = count(QStringLiteral("SELECT COUNT(ID) AS Anzahl FROM Titel"), QString(), QVariant());
    // IS DISTINCT FROM also counts copies whose Status is NULL, which a plain <> comparison would
    // drop.
    c[Exemplare] = count(QStringLiteral("SELECT COUNT(ID) AS Anzahl FROM Bestand WHERE (Status IS DISTINCT FROM :StatusA)"),
                         QStringLiteral("StatusA"), QStringLiteral("A"));
    c[Ausgeliehen] = count(QStringLiteral("SELECT COUNT(ID) AS Anzahl FROM Bestand WHERE (Status=:Status)"),
                           QStringLiteral("Status"), QStringLiteral("L"));
    // As with the copies, pupils whose Klasse is NULL are counted too.
    c[Schueler] = count(QStringLiteral("SELECT COUNT(ID) AS Anzahl FROM Benutzer WHERE (Klasse IS DISTINCT FROM :KlasseAB)"),
                        QStringLiteral("KlasseAB"), QStringLiteral("<AB>"));
    c[Teilnehmer] = count(QStringLiteral("SELECT COUNT(ID) AS Anzahl FROM Benutzer WHERE (LMA_Anmeldung=:Anmeldung)"),
                          QStringLiteral("Anmeldung"), true);
    return c;
}

QList<TQVStatistik::Zeile> TQVStatistik::Zahlungen()
{
    // Every registered pupil is counted, also one without a percentage.
    FbQuery q(m_db, QStringLiteral("SELECT LMA_Zahlbetrag, COUNT(*) AS Anzahl FROM Benutzer"
                                   " WHERE (LMA_Anmeldung=:Anmeldung)"
                                   " GROUP BY LMA_Zahlbetrag ORDER BY LMA_Zahlbetrag DESC NULLS LAST"));
    q.setParam(QStringLiteral("Anmeldung"), true);
    q.open();
    QList<Zeile> out;
    for (; !q.eof(); q.next()) {
        // A NULL percentage gives empty text and the label "Zahlung ohne Angabe"; e.g. 50 gives
        // "Zahlung 50%". NULLS LAST puts that row at the end.
        const QString pct = q.field(0).isNull() ? QString() : QString::number(q.field(0).asInt());
        out << Zeile{pct.isEmpty() ? QStringLiteral("Zahlung ohne Angabe") : QStringLiteral("Zahlung ") + pct + QLatin1Char('%'),
                     QString::number(q.field(1).asInt64())};
    }
    q.close();
    return out;
}

QList<TQVStatistik::Zeile> TQVStatistik::Kontosummen(const QDate &from, const QDate &to)
{
    // Art 'E' adds the amount and any other Art subtracts it, while the WHERE admits only 'A' and
    // 'E'; e.g. E 100 and A 30 in one category give 70. BETWEEN includes both dates.
    FbQuery q(m_db, QStringLiteral("SELECT Kategorie, SUM(Betrag*IIF(Art='E', 1, -1)) AS Summe FROM Konto"
                                   " WHERE (Datum BETWEEN :ADatum AND :EDatum)"
                                   " AND ((Art=:ArtA) OR (Art=:ArtE))"
                                   " GROUP BY Kategorie ORDER BY Kategorie"));
    q.setParam(QStringLiteral("ADatum"), from);
    q.setParam(QStringLiteral("EDatum"), to);
    q.setParam(QStringLiteral("ArtA"), QStringLiteral("A"));
    q.setParam(QStringLiteral("ArtE"), QStringLiteral("E"));
    q.open();
    QList<Zeile> out;
    for (; !q.eof(); q.next())
        out << Zeile{q.field(0).asString(), kxreport::FormatMoneyGerman(q.field(1).asMoney().raw())};
    q.close();
    return out;
}
