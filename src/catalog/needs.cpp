/*
 * TQVBedarf reads the lending data and derives the figures for needs planning. These are the
 * counts of registered participants per package, the expected fee income, the pre-orders of a
 * school year, and, per title, the need from the package counts. PackageCounts supplies the counts
 * that TitleNeeds takes, and TitleNeeds in turn feeds TotalCost and OrderRequests. The text
 * methods build the German messages, two of them naming the menu kMenuPath.
 */
#include "catalog/needs.h"

#include "base/lendingvalues.h"
#include "base/qvtext.h"
#include "firebird/fbconnection.h"
#include "firebird/fbquery.h"
#include "firebird/fbvalue.h"

#include <QtCore/QSet>

using namespace kx::db;

namespace {
const QString kMenuPath = QStringLiteral("\"Lernmittel>Lernmittel Bestellung\"");
}

QString TQVPackageCounts::assignedText() const
{
    return QStringLiteral("Zugeordnete Lernmittelpakete:  %1").arg(assigned);
}

QString TQVPackageCounts::participantsText() const
{
    return QStringLiteral("Angemeldete Teilnehmer an Ausleihe:  %1").arg(participants);
}

QString TQVPackageCounts::noteText() const
{
    // With 30 participants and 27 assigned packages this gives 3 and a warning; zero or a surplus
    // of packages gives an empty text.
    const int missing = participants - assigned;
    if (missing <= 0)
        return QString();
    return QString::number(missing) + QStringLiteral(" Teilnehmern wurde kein LM-Paket zugeordnet. Das Entgelt kann "
                                                     "daher nicht genau berechnet werden.");
}

TQVPackageCounts TQVBedarf::PackageCounts(FbConnection &db)
{
    TQVPackageCounts c;
    FbQuery q(db);
    q.addSql(QStringLiteral("SELECT Lernmittelpaket,Count(Lernmittelpaket) AS Anzahl"));
    q.addSql(QStringLiteral("FROM Benutzer"));
    // Only registered users with a package above 0 count, one row per package number.
    q.addSql(QStringLiteral("WHERE (LMA_Anmeldung=:Anmeldung) AND (Lernmittelpaket>0)"));
    q.addSql(QStringLiteral("GROUP BY Lernmittelpaket"));
    q.addSql(QStringLiteral("ORDER BY Lernmittelpaket"));
    q.setParam(QStringLiteral("Anmeldung"), true);
    q.open();
    for (; !q.eof(); q.next()) {
        TQVPackageCount row;
        row.paket = q.field(0).asInt();
        row.anzahl = q.field(1).asInt();
        // assigned is the sum of the grouped counts, while participants below counts every
        // registered user, with or without a package.
        c.assigned += row.anzahl;
        c.rows << row;
    }
    c.participants = db.selectValue(QStringLiteral("SELECT COUNT(ID) AS Teilnehmer FROM Benutzer "
                                                   "WHERE (LMA_Anmeldung=:Anmeldung)"),
                                    {{QStringLiteral("Anmeldung"), true}})
                         .toInt();
    return c;
}

Money TQVBedarf::ExpectedIncome(FbConnection &db)
{
    // summed here per pupil: fee x percentage, each exact to the ten-thousandth
    FbQuery q(db);
    q.addSql(QStringLiteral("SELECT l.LPreis, b.LMA_Zahlbetrag"));
    q.addSql(QStringLiteral("FROM Benutzer b"));
    q.addSql(QStringLiteral("JOIN LMP l ON (b.Lernmittelpaket=l.Nr)"));
    q.addSql(QStringLiteral("WHERE (b.LMA_Anmeldung=:Anmeldung)"));
    q.setParam(QStringLiteral("Anmeldung"), true);
    q.open();
    Money sum;
    for (; !q.eof(); q.next()) {
        const FbValue fee = q.field(0);
        const FbValue percent = q.field(1);
        if (fee.isNull() || percent.isNull())
            continue; // NULL in the product: the engine's sum leaves the row out too
        // mulDiv scales the fee by percent/100: a fee of 40.00 at 50 adds 20.00. The inner JOIN
        // already drops pupils whose package has no LMP row.
        sum += fee.asMoney().mulDiv(percent.asInt(), 100);
    }
    return sum;
}

QString TQVBedarf::IncomeText(Money income)
{
    return QStringLiteral("Erwartete Entgelt-Einnahmen:  ") + CurrencyToText(income, true, true);
}

QList<TQVPreOrderRow> TQVBedarf::PreOrders(FbConnection &db, int schoolYear)
{
    QList<TQVPreOrderRow> out;
    FbQuery q(db);
    // Gives one row per title with the number of its pre-orders in the school year, sorted by
    // grade range, subject group and ID.
    q.addSql(QStringLiteral("SELECT COUNT(t.ID) AS ANZVorbestellungen, t.ID, v.TID, t.Titel AS Titel, "
                            "t.Systematikgruppe, t.Jahrgang_Von, t.Jahrgang_Bis"));
    q.addSql(QStringLiteral(",t.Kaufpreis, t.Verleihpreis AS Leihpreis"));
    q.addSql(QStringLiteral("FROM  Vorbestellungen v"));
    q.addSql(QStringLiteral("JOIN Titel t ON (v.TID=t.ID)"));
    q.addSql(QStringLiteral("WHERE (v.Schuljahr=:SJ)"));
    q.addSql(QStringLiteral("GROUP BY v.TID, t.ID, t.Titel, t.Systematikgruppe, t.Jahrgang_Von, t.Jahrgang_Bis, "
                            "t.Kaufpreis, t.Verleihpreis"));
    q.addSql(QStringLiteral("ORDER BY t.Jahrgang_Von, t.Jahrgang_Bis, t.Systematikgruppe, t.ID"));
    q.setParam(QStringLiteral("SJ"), schoolYear);
    q.open();
    for (; !q.eof(); q.next()) {
        TQVPreOrderRow r;
        // Only the count, title ID, title and subject group are kept from each row.
        r.anzahl = q.field(QStringLiteral("ANZVorbestellungen")).asInt();
        r.tid = q.field(QStringLiteral("TID")).asInt();
        r.titel = q.field(QStringLiteral("Titel")).asString();
        r.systematik = q.field(QStringLiteral("Systematikgruppe")).asString();
        out << r;
    }
    return out;
}

QList<TQVTitleNeed> TQVBedarf::TitleNeeds(FbConnection &db, const QList<TQVPackageCount> &counts)
{
    // every package's title list, read and parsed once
    QHash<int, QSet<int>> titlesOf;
    {
        // Maps each package number to the set of its title IDs, as PlainTIDs reads them from TIDS.
        FbQuery q(db, QStringLiteral("SELECT NR, TIDS FROM LMP"));
        q.open();
        for (; !q.eof(); q.next()) {
            const int nr = q.field(0).asInt();
            if (titlesOf.contains(nr))
                continue; // the first row of a number counts, as a look-up by number finds it
            const QList<int> ids = PlainTIDs(q.field(1).asString());
            titlesOf.insert(nr, QSet<int>(ids.cbegin(), ids.cend()));
        }
    }
    QList<TQVTitleNeed> out;
    FbQuery q(db);
    q.addSql(QStringLiteral("SELECT ID, Systematikgruppe, Titel, Beschaffungsart, ANZ_Bestand, Kaufpreis"));
    q.addSql(QStringLiteral("FROM Titel"));
    // Only titles whose Beschaffungsart is 'A' get a need.
    q.addSql(QStringLiteral("WHERE Beschaffungsart=:Beschaffungsart"));
    q.addSql(QStringLiteral("Order BY Systematikgruppe, ID"));
    q.setParam(QStringLiteral("Beschaffungsart"), QStringLiteral("A"));
    q.open();
    for (; !q.eof(); q.next()) {
        TQVTitleNeed n;
        n.tid = q.field(0).asInt();
        n.systematik = q.field(1).asString();
        n.titel = q.field(2).asString();
        n.stock = q.field(4).asInt();
        n.kaufpreis = q.field(5).asMoney();
        // need sums the users of every package that contains the title: packages 1 with 12 users
        // and 3 with 8, both holding it, give 20. A package number without an LMP row adds
        // nothing.
        for (const TQVPackageCount &c : counts) {
            const auto it = titlesOf.constFind(c.paket);
            if (it != titlesOf.cend() && it->contains(n.tid))
                n.need += c.anzahl;
        }
        out << n;
    }
    return out;
}

Money TQVBedarf::TotalCost(const QList<TQVTitleNeed> &needs)
{
    Money sum;
    // Sums the cost() of every need, including titles with no need.
    for (const TQVTitleNeed &n : needs)
        sum += n.cost();
    return sum;
}

QList<TQVOrderRequest> TQVBedarf::OrderRequests(const QList<TQVTitleNeed> &needs)
{
    QList<TQVOrderRequest> out;
    for (const TQVTitleNeed &n : needs) {
        // Only titles with a positive toOrder become requests, each asking for exactly that
        // quantity.
        if (n.toOrder() > 0)
            out << TQVOrderRequest{n.tid, n.toOrder()};
    }
    return out;
}

QString TQVBedarf::OrderQuestionText()
{
    return QStringLiteral("<b>Möchten Sie aus den Bedarfszahlen eine Bestellung erzeugen?</b><br><br>Den Bestellschein "
                          "finden Sie anschließend unter dem Menüpunkt<br>") +
           kMenuPath + QStringLiteral(".");
}

QString TQVBedarf::OrderDoneText(int orderID)
{
    // Plain text, while OrderQuestionText is HTML with <b> and <br>.
    return QStringLiteral("Bestellung Nr. %1 wurde erzeugt und kann unter Menüpunkt ").arg(orderID) + kMenuPath +
           QStringLiteral(" gedruckt werden.");
}
