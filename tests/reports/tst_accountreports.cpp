// The statements of the account, fee and pre-order reports and of the participant list on a
// Firebird school database: income less expense per category, the account filter by number,
// the period that never ends after today, the leavers' bookings, NULL marks and classes, the
// pre-order school year and the grouping Firebird insists on.

#include "firebird/fbconnection.h"
#include "firebird/fberror.h"
#include "firebird/fbquery.h"
#include "reports/catalog_accounts.h"
#include "reports/catalog_lending.h"
#include "support_reportdb.h"
#include "support_rows.h"

#include <QtTest/QTest>

namespace {

QStringList Rows(kx::db::FbConnection &db, const TQVPrintStatement &st, const QString &field)
{
    kx::db::FbQuery q(db);
    st.ApplyTo(q);
    q.open();
    QStringList out;
    for (; !q.eof(); q.next())
        out << q.field(field).asString();
    return out;
}

} // namespace

class TestAccountReports : public QObject
{
    Q_OBJECT

    std::unique_ptr<kx::db::FbConnection> m_db;

private:
    void fill()
    {
        m_db = kxreporttest::CreateSchool(QStringLiteral("accounts"));
        kx::db::FbConnection &db = *m_db;
        // a leaver, a pupil without class and one whose paid mark was never set
        const QStringList columns = {"Vorname", "Klasse", "LMA_Anmeldung", "LMA_Zahlbetrag", "LMA_Bezahlt", "Bankeinzug"};
        kxrows::pupil(QStringLiteral("Abgang")).id(60).set(columns, {"Alex", "<AB>", true, 100, QVariant(), true}).insert(db);
        kxrows::pupil(QStringLiteral("Ohne")).id(61).set(columns, {"Klasse", QVariant(), true, 100, false}).insert(db);
        db.execute(QStringLiteral("UPDATE Benutzer SET LMA_Bezahlt = TRUE WHERE ID = 23"));
        // bookings: category "Entgelt" 10 in, 4 out, 3 cancelled; account 3 only "Spende"
        struct Booking
        {
            int id;
            int konto;
            QDate datum;
            const char *kategorie;
            const char *art;
            int euro;
            QVariant pupil;
        };
        const QList<Booking> bookings = {
            {101, 0, QDate(2026, 9, 1), "Entgelt", "E", 10, 17}, {102, 0, QDate(2026, 9, 2), "Entgelt", "A", 4, 17},
            {103, 0, QDate(2026, 9, 3), "Entgelt", "S", 3, 17},  {104, 3, QDate(2026, 9, 4), "Spende", "E", 50, QVariant()},
            {105, 0, QDate(2026, 9, 5), "Entgelt", "E", 7, 60},  {106, 0, QDate(2026, 9, 6), "Entgelt", "E", 2, 61},
        };
        for (const Booking &b : bookings)
            kxrows::booking(b.pupil, QString::fromLatin1(b.art), Money::fromUnits(b.euro), b.datum)
                .id(b.id)
                .set({"Konto", "Kategorie"}, {b.konto, QString::fromLatin1(b.kategorie)})
                .insert(db);
        // pre-orders of 2026 (two for Anna, one for Ben) and one of 2025
        db.execute(QStringLiteral("INSERT INTO Vorbestellungen (Schuljahr, PID, TID, Art) VALUES (2026, 17, 1, 1)"));
        db.execute(QStringLiteral("INSERT INTO Vorbestellungen (Schuljahr, PID, TID, Art) VALUES (2026, 17, 2, 1)"));
        db.execute(QStringLiteral("INSERT INTO Vorbestellungen (Schuljahr, PID, TID, Art) VALUES (2026, 23, 1, 1)"));
        db.execute(QStringLiteral("INSERT INTO Vorbestellungen (Schuljahr, PID, TID, Art) VALUES (2025, 42, 1, 1)"));
    }

private slots:
    void initTestCase()
    {
        try {
            fill();
        } catch (const kx::db::FbError &e) {
            QFAIL(qPrintable(e.message()));
        }
    }

    void cleanupTestCase() { m_db.reset(); }

    // Income counts positive, expense negative, a cancellation not at all; the account filter is
    // the account's own number, not a list position.
    void accountOverview_data()
    {
        QTest::addColumn<int>("konto");
        QTest::addColumn<QString>("kategorie");
        QTest::addColumn<QStringList>("expected"); // "category=sum"
        QTest::newRow("all accounts") << -1 << "<alle>" << QStringList{"Entgelt=15.0000", "Spende=50.0000"};
        QTest::newRow("account 3 by its number") << 3 << "" << QStringList{"Spende=50.0000"};
        QTest::newRow("account 1 is not account 3") << 1 << "" << QStringList{};
        QTest::newRow("one category") << -1 << "Entgelt" << QStringList{"Entgelt=15.0000"};
    }
    void accountOverview()
    {
        QFETCH(int, konto);
        QFETCH(QString, kategorie);
        QFETCH(QStringList, expected);
        TQVKontoAuswahl a;
        a.von = QDate(2026, 8, 1);
        a.bis = QDate(2026, 12, 31);
        a.konto = konto;
        a.kategorie = kategorie;
        kx::db::FbQuery q(*m_db);
        KontouebersichtStatement(a).ApplyTo(q);
        q.open();
        QStringList got;
        for (; !q.eof(); q.next())
            got << q.field(QStringLiteral("Kategorie")).asString() + u'=' +
                       q.field(QStringLiteral("SummeKategorie")).asString();
        QCOMPARE(got, expected);
    }

    void accountPeriod()
    {
        const QDate today(2026, 12, 13);
        TQVReportLendingValues lending;
        lending.LMABeginn = QDate(2026, 8, 3);
        QCOMPARE(KontoPeriodEnd(QDate(2027, 1, 20), today), today);
        QCOMPARE(KontoPeriodEnd(QDate(), today), today);
        QCOMPARE(KontoPeriodEnd(QDate(2026, 10, 1), today), QDate(2026, 10, 1));
        QCOMPARE(KontoPeriodStart(QDate(), today, lending), QDate(2026, 8, 3));
        QCOMPARE(BuchungszeitraumTitel(QDate(2026, 8, 1), today), QStringLiteral("Buchungszeitraum 01.08.2026 - 13.12.2026"));
    }

    // A leaver's bookings never print, also not for that pupil alone; a pupil without class
    // is no leaver.
    void bookingsPerPupilLeaveLeaversOut()
    {
        QCOMPARE(Rows(*m_db, KontoauszugSchuelerStatement(-1), QStringLiteral("BenutzerID")),
                 QStringList({"17", "17", "17", "61"}));
        QCOMPARE(Rows(*m_db, KontoauszugSchuelerStatement(60), QStringLiteral("ID")), QStringList());
        QCOMPARE(Rows(*m_db, KontoauszugSchuelerStatement(61), QStringLiteral("ID")), QStringList({"106"}));
    }

    void preorderSchoolYear()
    {
        QCOMPARE(PreorderSchoolYear(QStringLiteral("2026/2027")), 2026);
        QCOMPARE(PreorderSchoolYear(QStringLiteral("2022/2023")), 2022);
        QCOMPARE(PreorderSchoolYear(QStringLiteral("SJ 22/23")), 0);
        QCOMPARE(PreorderSchoolYear(QString()), 0);
    }

    // The grouped pre-order statements run on Firebird and count or sum per title and pupil.
    void preorderGrouping()
    {
        QCOMPARE(Rows(*m_db, VorbestellungenUebersichtStatement(2026), QStringLiteral("ANZVorbestellungen")),
                 QStringList({"2", "1"}));
        // Anna pays 100 %: 12.50 + 8.00; Ben 50 %: 6.25
        kx::db::FbQuery q(*m_db);
        VorbestellungenKlassenlisteStatement(2026).ApplyTo(q);
        q.open();
        QStringList got;
        for (; !q.eof(); q.next())
            got << q.field(QStringLiteral("Name")).asString() + u'=' + q.field(QStringLiteral("Leihgebuehr")).asString();
        QCOMPARE(got, QStringList({"Albers=20.500000", "Becker=6.250000"}));
        QCOMPARE(Rows(*m_db, VorbestellungenListeStatement(2025, false), QStringLiteral("Name")), QStringList({"Conrad"}));
        QCOMPARE(Rows(*m_db, VorbestellungenListeStatement(2024, true), QStringLiteral("Name")), QStringList());
    }

    // "nicht bezahlt" also finds the pupils whose mark was never set.
    void participantsNotPaidIncludesUnsetMarks()
    {
        TQVTeilnehmerlisteAuswahl a;
        a.klasse = QStringLiteral("<Alle>");
        a.zahlbetrag = -1;
        a.paket = -1;
        a.zahlung = QStringLiteral("nicht bezahlt");
        const QStringList ids = Rows(*m_db, TeilnehmerlisteStatement(a), QStringLiteral("ID"));
        QVERIFY2(ids.contains(QStringLiteral("60")) && ids.contains(QStringLiteral("61")) &&
                     ids.contains(QStringLiteral("17")),
                 qPrintable(ids.join(u',')));
        QVERIFY(!ids.contains(QStringLiteral("23")));
        a.zahlung = QStringLiteral("bezahlt");
        QCOMPARE(Rows(*m_db, TeilnehmerlisteStatement(a), QStringLiteral("ID")), QStringList({"23"}));
        // a class with a quote is a bound value
        a.zahlung = QStringLiteral("<alle>");
        a.klasse = QStringLiteral("5'c");
        QCOMPARE(Rows(*m_db, TeilnehmerlisteStatement(a), QStringLiteral("ID")), QStringList({"51"}));
    }

    void directDebitList()
    {
        TQVPrintScope all;
        QCOMPARE(Rows(*m_db, TeilnehmerlisteKontodatenStatement(all), QStringLiteral("ID")), QStringList({"60"}));
    }
};

QTEST_MAIN(TestAccountReports)
#include "tst_accountreports.moc"
