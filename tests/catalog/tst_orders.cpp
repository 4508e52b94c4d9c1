// Orders and the need of the coming school year on a real school database: the sum line with
// its discount, the colours of the receipt, the school year of a date, a new order's number
// from the engine (and nothing written when the header fails), changing and deleting lines and
// orders, the receipt booked on one line of a title ordered twice, and the needs: packages,
// participants, expected fees, pre-orders of one school year and the order of what is missing.

#include "catalog/fBestandZugang.h"
#include "catalog/needs.h"
#include "catalog/orders.h"
#include "catalog/stockaddition.h"
#include "domain/data.h"
#include "domain/qvkornalis.h"
#include "domain/qvlmpakete.h"
#include "domain/qvprog.h"
#include "firebird/fbconnection.h"
#include "firebird/fbtable.h"
#include "support_catalog.h"
#include "support_prompts.h"
#include "support_rows.h"

#include <QtTest/QTest>

using kx::db::FbConnection;
using kxcattest::db;
using kxcattest::value;

namespace {

Money M(const char *german)
{
    return Money::parse(QString::fromUtf8(german)).value();
}

TQVOrderLine line(int anzahl, const char *preis, std::optional<int> eingang = std::nullopt)
{
    TQVOrderLine l;
    l.anzahl = anzahl;
    l.einzelpreis = M(preis);
    l.gesamtpreis = l.einzelpreis * anzahl;
    l.eingang = eingang;
    return l;
}

// A pupil registered for lending with a package and a payment percentage.
void addPupil(const QString &name, int paket, int prozent = 100, bool registered = true)
{
    kxrows::pupil(name)
        .set({"LMA_Anmeldung", "Lernmittelpaket", "LMA_Zahlbetrag"},
             {registered, paket > 0 ? QVariant(paket) : QVariant(), prozent})
        .insert(db());
}

void addPackage(int nr, const QString &tids, const char *fee)
{
    db().execute(QStringLiteral("INSERT INTO LMP (NR, TIDS, LPreis) VALUES (:nr, :tids, :fee)"),
                 {{QStringLiteral("nr"), nr}, {QStringLiteral("tids"), tids}, {QStringLiteral("fee"), QVariant::fromValue(M(fee))}});
}

} // namespace

class TestOrders : public QObject
{
    Q_OBJECT

    kxcattest::School m_school;

private slots:
    void initTestCase()
    {
        QString why;
        QVERIFY2(m_school.open(QStringLiteral("Bestellung"), &why), qPrintable(why));
    }

    void init()
    {
        for (const char *t : {"LMBestelldaten", "LMBestellungen", "Bestand", "Titel", "Benutzer", "LMP", "Vorbestellungen"})
            db().execute(QStringLiteral("DELETE FROM %1").arg(QLatin1String(t)));
        dmData->tbBestand->refresh();
    }

    // ---- rules without the database

    void sumText_data()
    {
        QTest::addColumn<double>("rabatt");
        QTest::addColumn<QString>("text");
        QTest::newRow("discount 10") << 10.0 << QStringLiteral("Endsumme:  77,50 € - 7,75 € Nachlass = 69,75 €");
        QTest::newRow("no discount") << 0.0 << QStringLiteral("Endsumme:  77,50 €");
        QTest::newRow("discount 12,5") << 12.5 << QStringLiteral("Endsumme:  77,50 € - 9,69 € Nachlass = 67,81 €");
    }

    void sumText()
    {
        QFETCH(double, rabatt);
        QFETCH(QString, text);
        QCOMPARE(TQVBestellung::SumText({line(3, "12,50"), line(2, "20,00")}, rabatt), text);
    }

    void receiptColours()
    {
        using C = TQVBestellung::ReceiptColour;
        QCOMPARE(TQVBestellung::ColourOf(line(10, "1,00")), C::None);
        QCOMPARE(TQVBestellung::ColourOf(line(10, "1,00", 6)), C::Missing);
        QCOMPARE(TQVBestellung::OpenQuantity(line(10, "1,00", 6)), 4);
        QCOMPARE(TQVBestellung::ColourOf(line(10, "1,00", 10)), C::Complete);
        QCOMPARE(TQVBestellung::ColourOf(line(10, "1,00", 12)), C::Surplus);
        QCOMPARE(TQVBestellung::OpenQuantity(line(10, "1,00", 12)), 0);
    }

    void schoolYears()
    {
        QCOMPARE(TQVBestellung::SchoolYearOf(QDate(2025, 7, 31)), QStringLiteral("2024/2025"));
        QCOMPARE(TQVBestellung::SchoolYearOf(QDate(2025, 8, 1)), QStringLiteral("2025/2026"));
        const QStringList list = TQVBestellung::SchoolYearList(QDate(2026, 3, 1), QStringLiteral("1990/1991"));
        QCOMPARE(list.first(), QStringLiteral("1999/2000"));
        QVERIFY(list.contains(QStringLiteral("2030/2031")));
        QVERIFY(!list.contains(QStringLiteral("2031/2032")));
        QCOMPARE(list.last(), QStringLiteral("1990/1991")); // the order's own year stays choosable
    }

    // ---- orders on the database

    // A new order takes its number from the engine; lines copy the title's values; the lines
    // read back with the title's current values and the exact product.
    void newOrderAndLines()
    {
        const int tid = kxrows::title(QStringLiteral("Atlas"))
                            .set({"Kaufpreis", "Bestellnummer", "VerlagID", "Systematikgruppe"},
                                 {"24.90", "978-3-12", "Klett", "Ek 5"})
                            .insert(db());
        const TQVOrderResult first = TQVBestellung::NewOrder(db(), QDate(2025, 9, 2), 12.0);
        QVERIFY(first.ok);
        const TQVOrderResult second = TQVBestellung::NewOrder(db(), QDate(2025, 9, 2), 12.0);
        QVERIFY(second.ok);
        QVERIFY(second.orderID > first.orderID);
        const QVariantMap o{{QStringLiteral("o"), first.orderID}};
        QCOMPARE(value(QStringLiteral("SELECT Schuljahr FROM LMBestellungen WHERE ID=:o"), o).toString(),
                 QStringLiteral("2025/2026"));
        QCOMPARE(value(QStringLiteral("SELECT Haushaltsjahr FROM LMBestellungen WHERE ID=:o"), o).toInt(), 2025);
        QCOMPARE(value(QStringLiteral("SELECT Rabatt FROM LMBestellungen WHERE ID=:o"), o).toDouble(), 12.0);
        QCOMPARE(value(QStringLiteral("SELECT Bestelldatum FROM LMBestellungen WHERE ID=:o"), o).toDate(),
                 QDate(2025, 9, 2));
        QCOMPARE(value(QStringLiteral("SELECT COUNT(*) FROM LMBestellungen WHERE ME OR MP OR M1 OR M2")).toInt(), 0);

        const TQVOrderTitle title = TQVBestellung::LoadTitle(db(), tid);
        QVERIFY(title.found);
        QVERIFY(TQVBestellung::AddLine(db(), first.orderID, title, 3).ok);
        QVERIFY(TQVBestellung::AddLine(db(), first.orderID, title, 2).ok); // the same title twice: two lines
        QVERIFY(!TQVBestellung::LoadTitle(db(), 4711).found);
        db().execute(QStringLiteral("UPDATE Titel SET Titel='Atlas neu' WHERE ID=:t"), {{QStringLiteral("t"), tid}});
        const QList<TQVOrderLine> lines = TQVBestellung::Lines(db(), first.orderID);
        QCOMPARE(lines.size(), 2);
        QCOMPARE(lines.at(0).titel, QStringLiteral("Atlas neu"));
        QCOMPARE(lines.at(0).gesamtpreis, M("74,70"));
        QCOMPARE(value(QStringLiteral("SELECT Titel || '|' || Verlag_ID || '|' || Bestellnummer FROM LMBestelldaten "
                                      "WHERE ID=:l"),
                       {{QStringLiteral("l"), lines.at(0).id}})
                     .toString(),
                 QStringLiteral("Atlas|Klett|978-3-12"));

        // a quantity of 0 or the same one writes nothing; another one does
        QVERIFY(!TQVBestellung::ChangeQuantity(db(), lines.at(0).id, 3, 0));
        QVERIFY(!TQVBestellung::ChangeQuantity(db(), lines.at(0).id, 3, 3));
        QVERIFY(TQVBestellung::ChangeQuantity(db(), lines.at(0).id, 3, 7));
        QCOMPARE(TQVBestellung::Lines(db(), first.orderID).at(0).anzahl, 7);

        QVERIFY(TQVBestellung::DeleteLine(db(), lines.at(1).id));
        QCOMPARE(TQVBestellung::Lines(db(), first.orderID).size(), 1);
        QVERIFY(TQVBestellung::DeleteOrder(db(), first.orderID));
        QCOMPARE(value(QStringLiteral("SELECT COUNT(*) FROM LMBestelldaten")).toInt(), 0);
        QCOMPARE(value(QStringLiteral("SELECT COUNT(*) FROM LMBestellungen")).toInt(), 1);
    }

    // A header that cannot be written leaves no lines anywhere (the lines never land on the
    // newest existing order).
    void failedHeaderWritesNothing()
    {
        const int tid = kxrows::title(QStringLiteral("Atlas")).insert(db());
        const TQVOrderResult old = TQVBestellung::NewOrder(db(), QDate(2025, 9, 2), 0);
        QVERIFY(old.ok);
        db().execute(QStringLiteral("CREATE EXCEPTION KX_KEIN_KOPF 'kein Kopf'"));
        db().execute(QStringLiteral("CREATE TRIGGER KX_TEST_KOPF FOR LMBestellungen BEFORE INSERT AS BEGIN "
                                    "EXCEPTION KX_KEIN_KOPF; END"));
        const TQVOrderResult r = TQVBestellung::CreateOrder(db(), QDate(2025, 9, 3), 0, {{tid, 5}});
        db().execute(QStringLiteral("DROP TRIGGER KX_TEST_KOPF"));
        db().execute(QStringLiteral("DROP EXCEPTION KX_KEIN_KOPF"));
        QVERIFY(!r.ok);
        QVERIFY(r.error);
        QCOMPARE(value(QStringLiteral("SELECT COUNT(*) FROM LMBestelldaten")).toInt(), 0);
        QCOMPARE(value(QStringLiteral("SELECT COUNT(*) FROM LMBestellungen")).toInt(), 1);
    }

    // A title ordered twice in one order: the receipt raises the received quantity of the line
    // it was opened for only; without a line, the first one still open.
    void receiptBooksOnOneLine()
    {
        const int tid = kxrows::title(QStringLiteral("Atlas")).insert(db());
        const int order = TQVBestellung::NewOrder(db(), QDate(2025, 9, 2), 0).orderID;
        const TQVOrderTitle title = TQVBestellung::LoadTitle(db(), tid);
        TQVBestellung::AddLine(db(), order, title, 10);
        TQVBestellung::AddLine(db(), order, title, 5);
        const QList<TQVOrderLine> lines = TQVBestellung::Lines(db(), order);
        TQVBestandZugang z(db(), *dmData->tbBestand, tid);
        TQVZugangInputs in;
        in.datum = QDate(2025, 10, 1);
        in.bestellNr = QString::number(order);
        in.bestellLineID = lines.at(1).id;
        QCOMPARE(z.AddAutomatic(4, in).saved, 4);
        in.bestellLineID = -1;
        QCOMPARE(z.AddAutomatic(2, in).saved, 2);
        const QList<TQVOrderLine> after = TQVBestellung::Lines(db(), order);
        QCOMPARE(after.at(0).eingang.value_or(-1), 2);
        QCOMPARE(after.at(1).eingang.value_or(-1), 4);
        QCOMPARE(value(QStringLiteral("SELECT ANZ_Bestand FROM Titel WHERE ID=:t"), {{QStringLiteral("t"), tid}}).toInt(), 6);
        // an own number a label's barcode cannot hold (another school's barcode, most likely)
        const TQVZugangResult own = z.AddOwnNumber(412000815, in);
        QVERIFY(own.refused);
        QCOMPARE(own.saved, 0);
        QVERIFY(!value(QStringLiteral("SELECT 1 FROM Bestand WHERE ID=412000815")).isValid());
        QCOMPARE(z.AddOwnNumber(999999, in).saved, 1);
    }

    // ---- the need of the coming school year

    // Packages 1 (20 pupils) and 2 (15) both list the title: need 35, stock 30, 5 to order at
    // 10,00; a title with more stock than need orders nothing; 5 of 40 participants have no
    // package; half the fee of 30,00 is 15,00.
    void needs()
    {
        const int both = kxrows::title(QStringLiteral("Mathe"))
                             .set({"Beschaffungsart", "ANZ_Bestand", "Kaufpreis", "Systematikgruppe"}, {"A", 30, "10.00", "M"})
                             .insert(db());
        const int plenty = kxrows::title(QStringLiteral("Deutsch"))
                               .set({"Beschaffungsart", "ANZ_Bestand", "Kaufpreis", "Systematikgruppe"}, {"A", 50, "12.00", "D"})
                               .insert(db());
        kxrows::title(QStringLiteral("Kauftitel")).set({"Beschaffungsart", "Kaufpreis"}, {"K", "9.00"}).insert(db());
        addPackage(1, QStringLiteral("%1,%2").arg(both).arg(plenty), "30,00");
        addPackage(2, QStringLiteral("%1").arg(both), "20,00");
        for (int i = 0; i < 20; ++i)
            addPupil(QStringLiteral("Eins %1").arg(i), 1, i == 0 ? 50 : 0);
        for (int i = 0; i < 15; ++i)
            addPupil(QStringLiteral("Zwei %1").arg(i), 2, 0);
        for (int i = 0; i < 5; ++i)
            addPupil(QStringLiteral("Ohne %1").arg(i), 0);
        addPupil(QStringLiteral("Abgemeldet"), 1, 100, false);

        const TQVPackageCounts c = TQVBedarf::PackageCounts(db());
        QCOMPARE(c.rows.size(), 2);
        QCOMPARE(c.rows.at(0).anzahl, 20);
        QCOMPARE(c.participants, 40);
        QCOMPARE(c.assignedText(), QStringLiteral("Zugeordnete Lernmittelpakete:  35"));
        QCOMPARE(c.noteText(), QStringLiteral("5 Teilnehmern wurde kein LM-Paket zugeordnet. Das Entgelt kann daher "
                                              "nicht genau berechnet werden."));
        QCOMPARE(TQVBedarf::ExpectedIncome(db()), M("15,00"));
        QCOMPARE(TQVBedarf::IncomeText(M("15,00")), QStringLiteral("Erwartete Entgelt-Einnahmen:  15,00 €"));

        const QList<TQVTitleNeed> needs = TQVBedarf::TitleNeeds(db(), c.rows);
        QCOMPARE(needs.size(), 2); // lending titles only, by classification
        QCOMPARE(needs.at(0).tid, plenty);
        QCOMPARE(needs.at(0).need, 20);
        QCOMPARE(needs.at(0).toOrder(), 0);
        QCOMPARE(needs.at(1).need, 35);
        QCOMPARE(needs.at(1).stock, 30);
        QCOMPARE(needs.at(1).toOrder(), 5);
        QCOMPARE(needs.at(1).cost(), M("50,00"));
        QCOMPARE(TQVBedarf::TotalCost(needs), M("50,00"));

        const QList<TQVOrderRequest> requests = TQVBedarf::OrderRequests(needs);
        QCOMPARE(requests.size(), 1);
        const TQVOrderResult r = TQVBestellung::CreateOrder(db(), QDate(2026, 5, 4), 12.0, requests);
        QVERIFY(r.ok);
        QCOMPARE(r.lines, 1);
        const QList<TQVOrderLine> lines = TQVBestellung::Lines(db(), r.orderID);
        QCOMPARE(lines.size(), 1);
        QCOMPARE(lines.at(0).tid, both);
        QCOMPARE(lines.at(0).anzahl, 5);
        QCOMPARE(lines.at(0).einzelpreis, M("10,00"));
        QCOMPARE(TQVBedarf::OrderDoneText(r.orderID),
                 QStringLiteral("Bestellung Nr. %1 wurde erzeugt und kann unter Menüpunkt "
                                "\"Lernmittel>Lernmittel Bestellung\" gedruckt werden.")
                     .arg(r.orderID));
    }

    // Pre-orders of the school year only, counted per title.
    void preOrders()
    {
        const int tid = kxrows::title(QStringLiteral("Atlas")).set(QStringLiteral("Systematikgruppe"), "Ek").insert(db());
        for (int year : {2025, 2025, 2024})
            db().execute(QStringLiteral("INSERT INTO Vorbestellungen (Schuljahr, PID, TID) VALUES (:sj, 1, :t)"),
                         {{QStringLiteral("sj"), year}, {QStringLiteral("t"), tid}});
        const QList<TQVPreOrderRow> rows = TQVBedarf::PreOrders(db(), 2025);
        QCOMPARE(rows.size(), 1);
        QCOMPARE(rows.at(0).anzahl, 2);
        QCOMPARE(rows.at(0).systematik, QStringLiteral("Ek"));
        QVERIFY(TQVBedarf::PreOrders(db(), 2023).isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestOrders)
#include "tst_orders.moc"
