// The bulk maintenance changes on a real school database: exactly the rows each one names,
// all or nothing, the pre-order year, the cut-off day of old bookings, and the lending-fee
// recalculation over the titles in view with the title rules and a refused row.

#include "domain/data.h"
#include "firebird/fbconnection.h"
#include "firebird/fberror.h"
#include "firebird/fbquery.h"
#include "firebird/fbtable.h"
#include "domain/maintenance.h"
#include "domain/qvkornalis.h"
#include "domain/qvprog.h"
#include "ui/services/services.h"
#include "support_dm.h"
#include "support_rows.h"

#include <QtTest/QTest>

#include <functional>

using namespace kx::db;
using kxdmtest::Globals;

namespace {

// The school every test here opens; initTestCase adds a test table, an exception and a trigger to
// its database before opening it again.
const QString kSchool = QStringLiteral("Wartung");
// Title name the trigger refuses to update, so changes to that title fail while other rows still
// change.
const QString kLockedTitle = QStringLiteral("Gesperrt");

FbConnection &db()
{
    return dmData->DataBase();
}

// Runs one statement with named parameters on the program's own connection.
void exec(const QString &sql, const QVariantMap &params = {})
{
    db().execute(sql, params);
}

qint64 count(const QString &sql)
{
    // Reads the first column of the first row as an integer, so it also serves for single-column
    // reads such as ANZ_Bestand.
    return db().selectValue(sql).toLongLong();
}

Money money(const QString &text)
{
    return Money::fromString(text);
}

// Prints NULL or invalid values as "-" and booleans as 1 or 0, so a pupil's marks compare as short
// strings such as "1,1,50,-".
QString text(const QVariant &v)
{
    if (v.isNull() || !v.isValid())
        return QStringLiteral("-");
    if (v.typeId() == QMetaType::Bool)
        return v.toBool() ? QStringLiteral("1") : QStringLiteral("0");
    return v.toString();
}

// The four marks of a pupil: registration, paid, payment percentage, direct debit.
QString marks(int id)
{
    // Reads the four columns in the order of the expected strings in the pupil command data.
    FbQuery q(db(), QStringLiteral("SELECT LMA_Anmeldung, LMA_Bezahlt, LMA_Zahlbetrag, Bankeinzug FROM Benutzer "
                                   "WHERE ID=:id"));
    q.setParam(QStringLiteral("id"), id);
    q.open();
    QStringList parts;
    for (int i = 0; i < 4; ++i)
        parts << text(q.field(i).variant());
    return parts.join(u',');
}

// The fee is given as text and parsed with money(); the other values go into the row unchanged, so
// an empty QVariant stores NULL.
void addTitle(int id, const QString &titel, int jahrgang, const QString &art, const QVariant &kaufpreis,
              const QVariant &leihdauer, const QString &fee)
{
    kxrows::title(titel)
        .id(id)
        .set({"Jahrgang_Von", "Beschaffungsart", "Kaufpreis", "Leihdauer", "Verleihpreis"},
             {jahrgang, art, kaufpreis, leihdauer, QVariant::fromValue(money(fee))})
        .insert(db());
}

QString fee(int id)
{
    const QVariant v = db().selectValue(QStringLiteral("SELECT Verleihpreis FROM Titel WHERE ID=:id"),
                                        {{QStringLiteral("id"), id}});
    // A NULL fee reads as "-", otherwise as money text with a decimal comma, such as "3,30".
    return v.isNull() ? QStringLiteral("-") : FbValue(v).asMoney().toString();
}

} // namespace

class TestMaintenance : public QObject
{
    Q_OBJECT

    std::unique_ptr<Globals> m_g;
    // initTestCase points the global LendingParams at this member, and cleanupTestCase clears it
    // before the member goes with the object.
    TQVKornalis m_params;

private slots:
    void initTestCase()
    {
        kxdmtest::QuietPlatformWarnings();
        m_g = std::make_unique<Globals>();
        QVERIFY(m_g->isValid());
        // Set before the school is opened, so the opening already finds lending parameters.
        LendingParams = &m_params;
        QVERIFY(Globals::openLocal(kSchool));
        // Closes the program's connection so that a separate connection can attach the file for
        // the schema changes. The school is then opened again for the tests.
        QVERIFY(dmData->DBClose());
        {
            // A title another workstation holds: every change of it fails. And a table whose rows
            // make every change of the titles fail, for the all-or-nothing cases.
            FbConnection c(QStringLiteral("Test"), QStringLiteral("Test"));
            c.attachLocal(TdmData::DatabaseFile(m_g->schoolDir(kSchool)));
            c.execute(QStringLiteral("CREATE TABLE KX_TEST_FAIL (TAB VARCHAR(31))"));
            c.execute(QStringLiteral("CREATE EXCEPTION KX_TEST_FEHLER 'Testfehler'"));
            // Raises KX_TEST_FEHLER on any update of the locked title, and on every title update
            // while KX_TEST_FAIL has a row.
            c.execute(QStringLiteral("CREATE TRIGGER KX_TEST_TITEL FOR TITEL BEFORE UPDATE AS BEGIN"
                                     " IF (OLD.Titel = '%1' OR EXISTS (SELECT 1 FROM KX_TEST_FAIL))"
                                     " THEN EXCEPTION KX_TEST_FEHLER; END")
                          .arg(kLockedTitle));
            c.detach();
        }
        QVERIFY(Globals::openLocal(kSchool));
    }

    void cleanupTestCase()
    {
        TQVServices::ResetAll();
        dmData->DBClose();
        // Cleared before m_params goes away with the test object, so the global never points at a
        // destroyed member.
        LendingParams = nullptr;
        m_g.reset();
    }

    void init()
    {
        // The fee test leaves a Jahrgang filter on tbTitel; without this, later tests would see
        // only part of the titles.
        dmData->tbTitel->clearFilter();
        // KX_TEST_FAIL is emptied first, so a row left by the all-or-nothing test cannot make
        // title updates fail in the next test.
        for (const char *t : {"KX_TEST_FAIL", "Ausleihe", "Bestand", "Titel", "Benutzer", "Vorbestellungen", "Konto"})
            exec(QStringLiteral("DELETE FROM %1").arg(QLatin1String(t)));
    }

    void pupilCommandsChangeTheirMarksOnEveryPupil_data()
    {
        // The command is an index into the commands array of the test.
        QTest::addColumn<int>("command");
        QTest::addColumn<QStringList>("expected"); // per pupil: registration, paid, percentage, debit
        QTest::newRow("Teilnahme entfernen") << 0 << QStringList{"0,0,100,1", "0,0,100,0", "0,0,100,-"};
        // Only registration changes here: Berg goes from "0,0,0,0" to "1,0,0,0" and Clausen's NULL
        // marks stay "-" apart from the new 1.
        QTest::newRow("Teilnahme ankreuzen") << 1 << QStringList{"1,1,50,1", "1,0,0,0", "1,-,-,-"};
        QTest::newRow("Bankeinzug entfernen") << 2 << QStringList{"1,1,50,0", "0,0,0,0", "-,-,-,0"};
        QTest::newRow("Bezahlt entfernen") << 3 << QStringList{"1,0,50,1", "0,0,0,0", "-,0,-,-"};
        QTest::newRow("Bankeinzug bezahlt") << 4 << QStringList{"1,1,50,1", "0,0,0,0", "-,-,-,-"};
        QTest::newRow("Entgeltzahlung 100") << 5 << QStringList{"1,1,100,1", "0,0,100,0", "-,-,100,-"};
        QTest::newRow("Entgeltzahlung 0") << 6 << QStringList{"1,1,0,1", "0,0,0,0", "-,-,0,-"};
    }
    void pupilCommandsChangeTheirMarksOnEveryPupil()
    {
        QFETCH(int, command);
        QFETCH(QStringList, expected);
        // a pupil paying by direct debit, a leaver without any mark, a pupil with nothing set
        const QStringList columns = {"Klasse", "LMA_Anmeldung", "LMA_Bezahlt", "LMA_Zahlbetrag", "Bankeinzug"};
        // Abel has no class, is registered, has paid 50 % and pays by direct debit. Berg is in
        // class "<AB>" with every mark false or 0. Clausen has nothing set.
        kxrows::pupil(QStringLiteral("Abel")).id(1).set(columns, {QVariant(), true, true, 50, true}).insert(db());
        kxrows::pupil(QStringLiteral("Berg")).id(2).set(columns, {"<AB>", false, false, 0, false}).insert(db());
        kxrows::pupil(QStringLiteral("Clausen")).id(3).insert(db());
        // The order must match the command numbers of the data rows: 5 and 6 are the two
        // Entgeltzahlung rows.
        const std::function<TQVMaintenanceResult(FbConnection &)> commands[] = {
            TeilnahmeEntfernen,
            TeilnahmeAnkreuzen,
            BankeinzugEntfernen,
            BezahltEntfernen,
            BankeinzugBezahltSetzen,
            [](FbConnection &c) { return EntgeltzahlungSetzen(c, 100); },
            [](FbConnection &c) { return EntgeltzahlungSetzen(c, 0); },
        };
        const TQVMaintenanceResult r = commands[command](db());
        // Command 4 reports one changed row, Abel, the only pupil with direct debit. It reports
        // that row even though Abel's marks were already "1,1,50,1" and stay so.
        QCOMPARE(r.changed, command == 4 ? 1 : 3);
        QCOMPARE((QStringList{marks(1), marks(2), marks(3)}), expected);
    }

    void lendingResetEmptiesTheLogFreesEveryCopyAndRecounts()
    {
        addTitle(1, QStringLiteral("Mathematik 5"), 5, QStringLiteral("A"), QVariant(), QVariant(), QString());
        // Both counters start at 7, so the checks below can see that they are counted again rather
        // than kept.
        exec(QStringLiteral("UPDATE Titel SET ANZ_Bestand=7, ANZ_Ausleihe=7"));
        kxrows::pupil(QStringLiteral("Abel")).id(1).insert(db());
        // Three copies: one lent to Abel with its dates, one retired with a leaving date, and one
        // already available.
        kxrows::copy(1, QStringLiteral("L"))
            .id(1)
            .set({"BenutzerID", "Ausleihdatum", "GRDatum"}, {1, QDate(2024, 9, 2), QDate(2025, 7, 1)})
            .insert(db());
        kxrows::copy(1, QStringLiteral("A")).id(2).set(QStringLiteral("Abgangsdatum"), QDate(2023, 6, 30)).insert(db());
        kxrows::copy(1, QStringLiteral("V")).id(3).insert(db());
        for (const QDate &day : {QDate(2023, 9, 1), QDate(2024, 9, 2)})
            kxrows::logRow(QStringLiteral("A"))
                .set({"Datum", "BenutzerID", "ExemplarID", "TitelID"}, {day, 1, 1, 1})
                .insert(db());

        const TQVMaintenanceResult r = AusleihvorgaengeLoeschen(db());

        QCOMPARE(r.changed, 2);
        QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM Ausleihe")), 0);
        // retired copies too become available, and nothing of a lending stays behind
        QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM Bestand WHERE Status='V' AND BenutzerID IS NULL"
                                      " AND Ausleihdatum IS NULL AND Rueckgabedatum IS NULL AND GRDatum IS NULL")),
                 3);
        // Counted again from the three copies, replacing the 7 set above. ANZ_Ausleihe drops from
        // 7 to 0.
        QCOMPARE(count(QStringLiteral("SELECT ANZ_Bestand FROM Titel WHERE ID=1")), 3);
        QCOMPARE(count(QStringLiteral("SELECT ANZ_Ausleihe FROM Titel WHERE ID=1")), 0);
    }

    void lendingResetIsAllOrNothing()
    {
        addTitle(1, QStringLiteral("Mathematik 5"), 5, QStringLiteral("A"), QVariant(), QVariant(), QString());
        kxrows::copy(1, QStringLiteral("L")).id(1).set(QStringLiteral("BenutzerID"), 1).insert(db());
        kxrows::logRow(QStringLiteral("A")).set({"Datum", "ExemplarID"}, {QDate(2024, 9, 2), 1}).insert(db());
        // From here on, the trigger makes every title update raise an error.
        exec(QStringLiteral("INSERT INTO KX_TEST_FAIL (TAB) VALUES ('TITEL')"));
        // The reset fails at the title update, yet the log row and the lent copy below are still
        // there, so its earlier steps are undone too.
        QVERIFY_THROWS_EXCEPTION(FbError, AusleihvorgaengeLoeschen(db()));
        QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM Ausleihe")), 1);
        QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM Bestand WHERE Status='L' AND BenutzerID=1")), 1);
    }

    void preOrdersOfTheLendingYearOnly_data()
    {
        QTest::addColumn<QString>("schuljahr");
        QTest::addColumn<int>("jahr");
        QTest::addColumn<QList<int>>("left");
        // "2023/2024" gives 2023, so only the row of 2023 goes and 2022, 2024 and 0 stay.
        QTest::newRow("2023/2024") << QStringLiteral("2023/2024") << 2023 << QList<int>{2022, 2024, 0};
        // An unreadable school year gives 0, yet the row stored with Schuljahr 0 is not deleted
        // either.
        QTest::newRow("not a year") << QStringLiteral("abc") << 0 << QList<int>{2022, 2023, 2024};
    }
    void preOrdersOfTheLendingYearOnly()
    {
        QFETCH(QString, schuljahr);
        QFETCH(int, jahr);
        QFETCH(QList<int>, left);
        // Four pre-orders that differ only in their school year; 0 stands for a row of no year.
        for (int sj : {2022, 2023, 2024, 0})
            exec(QStringLiteral("INSERT INTO Vorbestellungen (Schuljahr, PID, TID) VALUES (:sj, 1, 1)"),
                 {{QStringLiteral("sj"), sj}});
        QCOMPARE(VorbestellungJahr(schuljahr), jahr);
        VorbestellungenLoeschen(db(), schuljahr);
        QList<int> rest;
        FbQuery q(db(), QStringLiteral("SELECT Schuljahr FROM Vorbestellungen ORDER BY ID"));
        q.open();
        for (; !q.eof(); q.next())
            rest << q.field(0).asInt();
        QCOMPARE(rest, left);
    }

    void oldBookingsKeepTheCutOffDay()
    {
        // bookings of no account, kind or amount: the command goes by the date alone
        for (const QDate &day : {QDate(2022, 7, 31), QDate(2022, 8, 1), QDate(2023, 1, 15)})
            kxrows::Row(QStringLiteral("Konto")).set({"Datum", "Buchungstext"}, {day, "x"}).insert(db());
        kxrows::Row(QStringLiteral("Konto")).set(QStringLiteral("Buchungstext"), "ohne Datum").insert(db());
        // An invalid date is refused with FbError, and the booking count stays 4.
        QVERIFY_THROWS_EXCEPTION(FbError, BuchungenLoeschenVor(db(), QDate()));
        QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM Konto")), 4);

        // Only the booking of 2022-07-31 lies before the cut-off. The cut-off day itself and the
        // booking without a date stay, leaving 3.
        QCOMPARE(BuchungenLoeschenVor(db(), QDate(2022, 8, 1)).changed, 1);
        QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM Konto WHERE Datum < '2022-08-01'")), 0);
        QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM Konto")), 3);
    }

    void oldBookingsDefaultDate_data()
    {
        QTest::addColumn<QDate>("today");
        QTest::addColumn<QDate>("expected");
        // The default lies two years before today on the same day.
        QTest::newRow("ordinary day") << QDate(2025, 6, 15) << QDate(2023, 6, 15);
        // 2022 has no 29 February, so the default falls back to 28 February.
        QTest::newRow("leap day") << QDate(2024, 2, 29) << QDate(2022, 2, 28);
    }
    void oldBookingsDefaultDate()
    {
        QFETCH(QDate, today);
        QFETCH(QDate, expected);
        QCOMPARE(AlteBuchungenVorgabe(today), expected);
    }

    void lendingFeeRoundsHalfToEvenCent_data()
    {
        QTest::addColumn<QString>("preis");
        QTest::addColumn<int>("leihdauer");
        QTest::addColumn<QString>("expected");
        // The percentage is chosen by Leihdauer: 0 or 1 takes the 33, and 2 or more takes the 40.
        // For example, 40 % of 20.05 is 8.02.
        QTest::newRow("33 % of 10.00") << QStringLiteral("10,00") << 1 << QStringLiteral("3,30");
        QTest::newRow("above the half") << QStringLiteral("10,05") << 0 << QStringLiteral("3,32"); // 3.3165
        QTest::newRow("multi-year factor") << QStringLiteral("20,05") << 2 << QStringLiteral("8,02");
        QTest::newRow("exact half to even") << QStringLiteral("0,75") << 3 << QStringLiteral("0,30");
        QTest::newRow("exact half up to even") << QStringLiteral("0,6375") << 3 << QStringLiteral("0,26");
        // An empty price text gives a fee of 0,00 rather than an error.
        QTest::newRow("no price") << QStringLiteral("") << 1 << QStringLiteral("0,00");
    }
    void lendingFeeRoundsHalfToEvenCent()
    {
        QFETCH(QString, preis);
        QFETCH(int, leihdauer);
        QFETCH(QString, expected);
        // 40 % of 0.75 = 0.30 exactly; 40 % of 0.6375 = 0.255 -> 0.26 (6 is even)
        QCOMPARE(Leihgebuehr(money(preis), leihdauer, 33, 40).toString(), expected);
    }

    void lendingFeesOfTheTitlesInViewWithTheirRules()
    {
        addTitle(1, QStringLiteral("Einjahresband"), 5, QStringLiteral("A"), QVariant::fromValue(money(QStringLiteral("10,00"))),
                 1, QStringLiteral("1,00"));
        addTitle(2, QStringLiteral("Mehrjahresband"), 5, QStringLiteral("A"),
                 QVariant::fromValue(money(QStringLiteral("20,00"))), 3, QStringLiteral("1,00"));
        addTitle(3, QStringLiteral("Andere Stufe"), 7, QStringLiteral("A"), QVariant::fromValue(money(QStringLiteral("10,00"))),
                 1, QStringLiteral("1,11"));
        // bought by the parents: the title rules keep no lending fee
        addTitle(4, QStringLiteral("Kaufbuch"), 5, QStringLiteral("K"), QVariant::fromValue(money(QStringLiteral("10,00"))), 1,
                 QStringLiteral("1,00"));
        addTitle(5, QStringLiteral("Ohne Preis"), 5, QStringLiteral("A"), QVariant(), 1, QStringLiteral("1,00"));
        addTitle(6, kLockedTitle, 5, QStringLiteral("A"), QVariant::fromValue(money(QStringLiteral("10,00"))), 1,
                 QStringLiteral("1,00"));
        FbTable &titel = *dmData->tbTitel;
        // Only Jahrgang 5 is in view: titles 1, 2, 4, 5 and 6. Title 3 is outside the view.
        titel.setFilter(QStringLiteral("Jahrgang_Von = :jg"), {{QStringLiteral("jg"), 5}});

        const TQVMaintenanceResult r = LeihgebuehrenNeuBerechnen(db(), titel, 33, 40);

        // The four titles in view other than the locked one are written. This counts titles 4 and
        // 5, whose old 1,00 becomes NULL.
        QCOMPARE(r.changed, 4);
        QCOMPARE(r.refused, 1);
        QCOMPARE(r.refusedRows.size(), 1);
        // The refused row is reported as its ID, a blank and then its title.
        QVERIFY2(r.refusedRows.first().startsWith(QStringLiteral("6 ") + kLockedTitle), qPrintable(r.refusedRows.first()));
        QCOMPARE(fee(1), QStringLiteral("3,30"));
        // 40 % of 20.00 for the three-year title. The one-year title above gets 33 % of 10.00.
        QCOMPARE(fee(2), QStringLiteral("8,00"));
        QCOMPARE(fee(3), QStringLiteral("1,11")); // not in view
        QCOMPARE(fee(4), QStringLiteral("-"));
        QCOMPARE(fee(5), QStringLiteral("-"));    // below 0.50: no fee
        QCOMPARE(fee(6), QStringLiteral("1,00")); // refused: as it was
        // the table shows what is stored and still has its own error handling
        QVERIFY(titel.locateKey(1));
        QCOMPARE(titel.field(QStringLiteral("Verleihpreis")).asMoney().toString(), QStringLiteral("3,30"));
        QVERIFY(titel.onPostError);
    }
};

// Creates the application and runs the private slots, with init before each test function.
QTEST_MAIN(TestMaintenance)
#include "tst_maintenance.moc"
