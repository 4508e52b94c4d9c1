// The data module's routines for pupils, fees, balances, bookings and the program-wide lists,
// on a real school database: exact sums, the booking period, the paid mark, deleting and
// cancelling bookings with both answers, resetting and recomputing all balances, the lists.

#include "domain/data.h"
#include "domain/dbstatus.h"
#include "domain/dmdataservice.h"
#include "domain/qvkornalis.h"
#include "domain/qvprog.h"
#include "firebird/fbconnection.h"
#include "firebird/dbhelpers.h"
#include "firebird/fbquery.h"
#include "firebird/fbstatementlog.h"
#include "firebird/fbtable.h"
#include "firebird/fbtransaction.h"
#include "support_dm.h"
#include "support_prompts.h"
#include "support_rows.h"

#include <QtTest/QTest>

using namespace kx::db;
using kxdmtest::Globals;
using kxtest::RecordingPrompts;

namespace {

// Parses an amount in German notation, with a comma as the decimal separator, into Money. Every
// amount in the tests goes through it, including ones with four decimals such as "0,0001". The
// result of parse is unwrapped with value(), so only amounts it accepts may be passed.
Money M(const char *german)
{
    return Money::parse(QString::fromUtf8(german)).value();
}

// Start of the booking period, 1 August 2024. init sets it into LendingParams before every test.
// Bookings in the tests are dated on this first day, inside the period, or just before it.
const QDate kBeginn(2024, 8, 1);
// End of the booking period, 31 July 2025. The recompute question shows the two dates as
// "01.08.2024-31.07.2025".
const QDate kEnde(2025, 7, 31);

// The pupil whose rows the test database refuses to update (a trigger raises an error).
const QString kRefusedName = QStringLiteral("Gesperrt");

// The data module's school connection, opened in initTestCase. Every helper reads and writes
// through it, so the helpers see the same committed data as the routines under test.
FbConnection &db()
{
    return dmData->DataBase();
}

// Reads a single value, with named parameters bound. A missing row gives an invalid QVariant, and
// the delete checks below rely on that to prove a row is gone.
QVariant value(const QString &sql, const QVariantMap &params = {})
{
    return db().selectValue(sql, params);
}

// The column name is pasted into the SQL text, so field must be a real column of Benutzer; only
// the ID is bound as a parameter. The raw value is converted with FbValue so that it compares
// exactly with amounts built by M.
Money pupilMoney(int id, const QString &field)
{
    return FbValue(value(QStringLiteral("SELECT %1 FROM Benutzer WHERE ID=:ID").arg(field),
                         {{QStringLiteral("ID"), id}}))
        .asMoney();
}

// Same query as pupilMoney, but it returns the raw value. It is used for flags, names, classes and
// NULL checks.
QVariant pupilValue(int id, const QString &field)
{
    return value(QStringLiteral("SELECT %1 FROM Benutzer WHERE ID=:ID").arg(field),
                 {{QStringLiteral("ID"), id}});
}

// Inserts a pupil (first name "Vorname" unless given); the keys are column names of Benutzer.
int addPupil(const QString &name, const QVariantMap &fields = {})
{
    // The first name is set before the loop, so a "Vorname" key in fields overrides it, as in
    // deletingAndCancellingABooking with "Bea & Co". The function returns the ID of the inserted
    // row.
    kxrows::Row row = kxrows::pupil(name).set(QStringLiteral("Vorname"), QStringLiteral("Vorname"));
    for (auto it = fields.cbegin(); it != fields.cend(); ++it)
        row.set(it.key(), it.value());
    return row.insert(db());
}

// A booking paid by the parents ("Eltern").
int addBooking(int pupil, const QString &art, Money betrag, const QDate &datum, int konto = 1,
               const QString &text = QStringLiteral("Entgelt"))
{
    // A pupil of 0 or below stores no pupil (NULL). The tests use this for bookings of the lending
    // fund and for the per-account balances. konto defaults to account 1.
    return kxrows::booking(pupil > 0 ? QVariant(pupil) : QVariant(), art, betrag, datum)
        .set(QStringLiteral("Konto"), konto)
        .set(QStringLiteral("Buchungstext"), text)
        .set(QStringLiteral("Person"), QStringLiteral("Eltern"))
        .insert(db());
}

// Adds a learning-material package with number nr and price lpreis. A pupil points to it through
// Lernmittelpaket; feeOfAPupil and recomputingAllBalances both use package 20.
void addPackage(int nr, Money lpreis)
{
    // KZ is a fixed label here; only NR and LPreis matter to the fee tests.
    FbQuery q(db(), QStringLiteral("INSERT INTO LMP (NR, KZ, LPreis) VALUES (:NR, :KZ, :LPreis)"));
    q.setParam(QStringLiteral("NR"), nr);
    q.setParam(QStringLiteral("KZ"), QStringLiteral("Paket"));
    q.setMoney(QStringLiteral("LPreis"), lpreis);
    q.exec();
}

} // namespace

// Runs all tests on one school database opened once for the class, and init empties its tables
// before each test. Most cases are data-driven: the _data method names the rows and the test
// method of the same name fetches them.
class TestDmAccounts : public QObject
{
    Q_OBJECT

    std::unique_ptr<Globals> m_g;

private slots:
    // Opens the "Konten" test database once for all tests.
    void initTestCase()
    {
        m_g = std::make_unique<Globals>();
        QVERIFY(m_g->isValid());
        // LendingParams is the global the data module reads for the period and the strict payment
        // check. It must exist before any routine runs and is deleted in cleanupTestCase.
        LendingParams = new TQVKornalis();
        QVERIFY(Globals::openLocal(QStringLiteral("Konten")));
        // The exception and the BEFORE UPDATE trigger make every update of a Benutzer row named
        // kRefusedName fail. Inserting such a row still works, which lets tests provoke a database
        // error in the middle of a change.
        db().execute(QStringLiteral("CREATE EXCEPTION KX_TEST_GESPERRT 'Schüler gesperrt'"));
        db().execute(QStringLiteral("CREATE TRIGGER KX_TEST_GESPERRT FOR BENUTZER BEFORE UPDATE AS BEGIN"
                                    " IF (OLD.NAME = '%1') THEN EXCEPTION KX_TEST_GESPERRT; END")
                         .arg(kRefusedName));
    }

    // Tears down in reverse order of setup: the connection is closed before LendingParams and the
    // globals go away.
    void cleanupTestCase()
    {
        dmData->DBClose();
        delete LendingParams;
        LendingParams = nullptr;
        m_g.reset();
    }

    void init()
    {
        // Empties every table these tests touch, so counts, IDs, balances and lists depend only on
        // the current test's rows.
        for (const char *t : {"Konto", "Benutzer", "Ausleihe", "Bestand", "LMP", "Titel"})
            db().execute(QStringLiteral("DELETE FROM %1").arg(QLatin1String(t)));
        // Period, strict check and grid filter are reset here because single tests change them.
        // pupilBalance clears the start date, paidMark switches the check off, and
        // recomputingAllBalances filters the grid to class 5a.
        LendingParams->LMABeginn = kBeginn;
        LendingParams->LMAEnde = kEnde;
        LendingParams->KontoCheck = true;
        dmData->tbBenutzer->setFilter(QString());
        dmData->tbBenutzer->refresh();
    }

    // ---- balances

    void pupilBalanceCountsTheBookingPeriodExactly_data()
    {
        QTest::addColumn<QDate>("beginn");
        QTest::addColumn<Money>("balance");
        // With the period start set, the expected value is income 10,00 + 0,0001 minus expense
        // 4,00 = 6,0001. The cancellation "S" of 3,00, the 100,00 of the previous day, the undated
        // 50,00 and the other pupil's 7,00 are all left out.
        QTest::newRow("from the period's start") << kBeginn << M("6,0001");
        // no start set: every dated booking counts (the one before the period too)
        QTest::newRow("no start") << QDate() << M("106,0001");
    }
    void pupilBalanceCountsTheBookingPeriodExactly()
    {
        QFETCH(QDate, beginn);
        QFETCH(Money, balance);
        const int pupil = addPupil(QStringLiteral("Kern"));
        const int other = addPupil(QStringLiteral("Andere"));
        // Dated on the period's first day, so the booking is counted with the start set.
        addBooking(pupil, QStringLiteral("E"), M("10,00"), kBeginn); // first day counts
        addBooking(pupil, QStringLiteral("A"), M("4,00"), QDate(2025, 3, 1));
        addBooking(pupil, QStringLiteral("S"), M("3,00"), QDate(2025, 3, 2)); // cancelled
        addBooking(pupil, QStringLiteral("E"), M("0,0001"), QDate(2025, 3, 3));
        // The day before the period start. It counts only in the "no start" row.
        addBooking(pupil, QStringLiteral("E"), M("100,00"), kBeginn.addDays(-1));
        // Undated, so it is counted in neither row.
        addBooking(pupil, QStringLiteral("E"), M("50,00"), QDate()); // no date
        addBooking(other, QStringLiteral("E"), M("7,00"), QDate(2025, 3, 1));
        // Overrides the start that init set, for this data row only.
        LendingParams->LMABeginn = beginn;
        QCOMPARE(dmData->GetBenutzerkontostand(pupil), balance);
        // A pupil without any booking has a balance of zero.
        QCOMPARE(dmData->GetBenutzerkontostand(addPupil(QStringLiteral("Ohne"))), Money());
    }

    void accountBalanceUpToADay_data()
    {
        QTest::addColumn<int>("konto");
        QTest::addColumn<QDate>("datum");
        QTest::addColumn<Money>("balance");
        // Account 1 up to 10 January 2025, that day included: 20,0001 + 0,0001 − 4,9999 = 15,0003.
        // The cancelled 99,00 of the same day does not count.
        QTest::newRow("account 1, the day included") << 1 << QDate(2025, 1, 10) << M("15,0003");
        // Stopping at 9 January leaves out that day's expense: 20,0001 + 0,0001 = 20,0002.
        QTest::newRow("account 1, the day before") << 1 << QDate(2025, 1, 9) << M("20,0002");
        // Account 2 holds only the expense of 0,0001, so its balance is negative.
        QTest::newRow("account 2") << 2 << QDate(2025, 12, 31) << M("-0,0001");
        // konto −1 selects all accounts: account 1's 15,0003 minus account 2's 0,0001 gives
        // 15,0002.
        QTest::newRow("all accounts") << -1 << QDate(2025, 12, 31) << M("15,0002");
        QTest::newRow("before every booking") << -1 << QDate(2020, 1, 1) << Money();
        // An invalid date gives zero rather than the sum of every booking.
        QTest::newRow("no date") << -1 << QDate() << Money();
    }
    void accountBalanceUpToADay()
    {
        QFETCH(int, konto);
        QFETCH(QDate, datum);
        QFETCH(Money, balance);
        // None of these bookings has a pupil, so only the account, the type and the date decide
        // whether each one counts.
        addBooking(-1, QStringLiteral("E"), M("20,0001"), QDate(2024, 9, 1), 1);
        addBooking(-1, QStringLiteral("E"), M("0,0001"), QDate(2025, 1, 9), 1);
        addBooking(-1, QStringLiteral("A"), M("4,9999"), QDate(2025, 1, 10), 1);
        addBooking(-1, QStringLiteral("S"), M("99,00"), QDate(2025, 1, 10), 1);
        addBooking(-1, QStringLiteral("A"), M("0,0001"), QDate(2025, 2, 1), 2);
        QCOMPARE(dmData->GetKontostand(datum, konto), balance);
        // The static overload takes the connection explicitly, and it must give the same result as
        // the member function.
        QCOMPARE(TdmData::GetKontostand(dmData->DataBase(), datum, konto), balance);
    }

    // ---- fee and paid mark

    void feeOfAPupil_data()
    {
        QTest::addColumn<int>("paket");
        QTest::addColumn<int>("zahlbetrag");
        QTest::addColumn<QVariant>("entgelt");
        QTest::addColumn<Money>("fee");
        // Package 0 means no package, so the pupil's own LMA_Entgelt is the fee. When that is
        // unset, the fee is zero.
        QTest::newRow("own fee") << 0 << 100 << QVariant::fromValue(M("12,34")) << M("12,34");
        QTest::newRow("own fee, not set") << 0 << 100 << QVariant() << Money();
        // With package 20, its price 30,0001 takes precedence over the pupil's own 99,00.
        QTest::newRow("package, full") << 20 << 100 << QVariant::fromValue(M("99,00")) << M("30,0001");
        // A payment share of 33 % applied to 30,0001 gives 9,900033, and the expected fee is 9,90.
        QTest::newRow("package, 33 %") << 20 << 33 << QVariant() << M("9,90");
        // A package number without an LMP row gives zero, and the pupil's own 5,00 is not used in
        // its place.
        QTest::newRow("package that does not exist")
            << 21 << 100 << QVariant::fromValue(M("5,00")) << Money();
    }
    void feeOfAPupil()
    {
        QFETCH(int, paket);
        QFETCH(int, zahlbetrag);
        QFETCH(QVariant, entgelt);
        QFETCH(Money, fee);
        // Package 20 exists in every row; only its use differs.
        addPackage(20, M("30,0001"));
        const int pupil = addPupil(QStringLiteral("Fee"), {{QStringLiteral("Lernmittelpaket"), paket},
                                                           {QStringLiteral("LMA_Zahlbetrag"), zahlbetrag},
                                                           {QStringLiteral("LMA_Entgelt"), entgelt}});
        QCOMPARE(dmData->GetBenutzerEntgeltBetrag(pupil), fee);
        // An ID without a pupil row gives zero.
        QCOMPARE(dmData->GetBenutzerEntgeltBetrag(pupil + 1000), Money());
    }

    void paidMarkIsRecomputedAndStored_data()
    {
        QTest::addColumn<Money>("entgelt");
        QTest::addColumn<Money>("kontostand");
        QTest::addColumn<int>("zahlbetrag");
        QTest::addColumn<bool>("anmeldung");
        QTest::addColumn<bool>("bezahlt");
        // The balance equals the fee, so the pupil is expected as paid.
        QTest::newRow("paid in full") << M("30,00") << M("30,00") << 100 << true << true;
        // Half a cent short, 29,995 against 30,00, is still expected as paid.
        QTest::newRow("half a cent short") << M("30,00") << M("29,995") << 100 << true << true;
        // This row also clears the registration flag, and the mark is expected cleared.
        QTest::newRow("more than half a cent short") << M("30,00") << M("29,9949") << 100 << false << false;
        // A zero fee with a zero balance is expected unpaid, even with the pupil registered.
        QTest::newRow("no fee, balance 0") << Money() << Money() << 100 << true << false;
        // With LMA_Zahlbetrag 0 and a zero balance, the expected mark equals LMA_Anmeldung in both
        // rows: set when registered, cleared otherwise.
        QTest::newRow("exempt and registered") << M("30,00") << Money() << 0 << true << true;
        QTest::newRow("exempt, not registered") << M("30,00") << Money() << 0 << false << false;
    }
    void paidMarkIsRecomputedAndStored()
    {
        QFETCH(Money, entgelt);
        QFETCH(Money, kontostand);
        QFETCH(int, zahlbetrag);
        QFETCH(bool, anmeldung);
        QFETCH(bool, bezahlt);
        // The stored mark starts as the opposite of the expected one, so the final comparison
        // proves the routine wrote it rather than leaving it as it was.
        const int pupil =
            addPupil(QStringLiteral("Mark"), {{QStringLiteral("LMA_Entgelt"), QVariant::fromValue(entgelt)},
                                              {QStringLiteral("Kontostand"), QVariant::fromValue(kontostand)},
                                              {QStringLiteral("LMA_Zahlbetrag"), zahlbetrag},
                                              {QStringLiteral("LMA_Anmeldung"), anmeldung},
                                              {QStringLiteral("LMA_Bezahlt"), !bezahlt}});
        // the mark is stored whatever the strict payment check says
        LendingParams->KontoCheck = false;
        // The routine returns true once the mark is stored.
        QVERIFY(dmData->BenutzerUpdateMarkBezahlt(pupil));
        QCOMPARE(pupilValue(pupil, QStringLiteral("LMA_Bezahlt")).toBool(), bezahlt);
    }

    void paidMarkOfNoPupilOrARefusedRow()
    {
        RecordingPrompts log;
        // An ID of −1 and an ID with no row are both refused.
        QVERIFY(!dmData->BenutzerUpdateMarkBezahlt(-1));
        QVERIFY(!dmData->BenutzerUpdateMarkBezahlt(123456));
        // Neither refusal shows any prompt.
        QVERIFY2(log.shown().isEmpty(), qPrintable(log.dump()));

        const int refused = addPupil(kRefusedName, {{QStringLiteral("LMA_Bezahlt"), false}});
        // The update fails in the trigger, the routine returns false, and exactly one message box
        // reports the error.
        QVERIFY(!dmData->BenutzerUpdateMarkBezahlt(refused));
        QCOMPARE(log.shown().size(), 1);
        QCOMPARE(log.shown().at(0).kind, QStringLiteral("box"));
        QCOMPARE(log.shown().at(0).text, QStringLiteral("Fehler bei Aktualisierung der Schülerdaten"));
    }

    // ---- deleting and cancelling a booking

    void deletingAndCancellingABooking_data()
    {
        QTest::addColumn<bool>("storno");
        QTest::addColumn<bool>("ofPupil");
        QTest::addColumn<QDate>("datum");
        QTest::addColumn<bool>("confirm");
        QTest::addColumn<bool>("result");
        QTest::addColumn<Money>("kontostand"); // the pupil's stored balance afterwards
        QTest::addColumn<bool>("bezahlt");     // the pupil's paid mark afterwards
        QTest::addColumn<QStringList>("headings");

        // The headings of the two questions; the confirmed rows expect a second, informing message
        // after the question.
        const QString del = QStringLiteral("Buchung löschen");
        const QString sto = QStringLiteral("Buchung stornieren");
        // inPeriod lies inside the booking period; before lies a month before its start.
        const QDate inPeriod(2024, 9, 2);
        const QDate before(2024, 7, 1);
        // the pupil owes 8,00 and has 10,00 income and 4,00 expense in the period; the booking
        // in question is a further income of 2,5001; the stored balance is stale (1,00) before
        // and the pupil is marked paid
        QTest::newRow("delete, cancelled by the user")
            << false << true << inPeriod << false << false << M("1,00") << true << QStringList{del};
        QTest::newRow("cancel, cancelled by the user")
            << true << true << inPeriod << false << false << M("1,00") << true << QStringList{sto};
        // Deleting the in-period booking leaves 10,00 − 4,00 = 6,00. That replaces the stale 1,00,
        // and because 6,00 is below the fee of 8,00, the paid mark is cleared.
        QTest::newRow("delete a pupil's booking of the period")
            << false << true << inPeriod << true << true << M("6,00") << false
            << QStringList{del, QStringLiteral("Buchung gelöscht")};
        // A cancelled booking, type "S", no longer counts either, so the balance is again 6,00 and
        // the mark is cleared.
        QTest::newRow("cancel a pupil's booking of the period")
            << true << true << inPeriod << true << true << M("6,00") << false
            << QStringList{sto, QStringLiteral("Buchung storniert")};
        // A booking before the period never entered the balance, so the stale 1,00 and the mark
        // stay and no second message follows.
        QTest::newRow("delete a booking before the period")
            << false << true << before << true << true << M("1,00") << true << QStringList{del};
        QTest::newRow("cancel a booking before the period")
            << true << true << before << true << true << M("1,00") << true << QStringList{sto};
        // A lending-fund booking has no pupil, so no pupil is corrected.
        QTest::newRow("cancel a booking of the lending fund")
            << true << false << inPeriod << true << true << M("1,00") << true << QStringList{sto};
    }
    void deletingAndCancellingABooking()
    {
        QFETCH(bool, storno);
        QFETCH(bool, ofPupil);
        QFETCH(QDate, datum);
        QFETCH(bool, confirm);
        QFETCH(bool, result);
        QFETCH(Money, kontostand);
        QFETCH(bool, bezahlt);
        QFETCH(QStringList, headings);

        // "Bea & Co" and later "Zahlung <bar>" contain HTML special characters; the prompt texts
        // are expected with them escaped.
        const int pupil = addPupil(QStringLiteral("Buch"),
                                   {{QStringLiteral("Vorname"), QStringLiteral("Bea & Co")},
                                    {QStringLiteral("LMA_Entgelt"), QVariant::fromValue(M("8,00"))},
                                    {QStringLiteral("LMA_Zahlbetrag"), 100},
                                    {QStringLiteral("LMA_Bezahlt"), true},
                                    {QStringLiteral("Kontostand"), QVariant::fromValue(M("1,00"))}});
        addBooking(pupil, QStringLiteral("E"), M("10,00"), kBeginn);
        addBooking(pupil, QStringLiteral("A"), M("4,00"), kBeginn);
        // The booking under test. Its amount 2,5001 appears in the question rounded to "2,50".
        const int id = addBooking(ofPupil ? pupil : -1, QStringLiteral("E"), M("2,5001"), datum, 1,
                                  QStringLiteral("Zahlung <bar>"));

        RecordingPrompts log;
        if (confirm)
            log.choose(1); // "Buchung stornieren" / "Buchung löschen"
        // Both routines take the same booking ID and are expected to report success only when
        // confirmed.
        const bool done = storno ? dmData->StornoBuchung(id) : dmData->DeleteBuchung(id);
        QCOMPARE(done, result);
        QCOMPARE(log.headings(), headings);
        // In every row the first prompt is the question, of kind "Q". It names the booking number
        // and date in bold, then the text, the person and the amount.
        QCOMPARE(log.shown().at(0).kind, QStringLiteral("Q"));
        QCOMPARE(log.shown().at(0).text,
                 QStringLiteral("<B>Buchung Nr. %1 vom %2</B><br>Zahlung &lt;bar&gt;<br>"
                                "Eltern<br>2,50")
                     .arg(id)
                     .arg(datum.toString(QStringLiteral("dd.MM.yyyy"))));
        // The informing message of kind "I" appears only when the pupil's balance was corrected.
        // It names the action, the pupil's ID and the escaped full name.
        if (headings.size() > 1) {
            QCOMPARE(log.shown().at(1).kind, QStringLiteral("I"));
            QCOMPARE(log.shown().at(1).text,
                     QStringLiteral(
                         "Das %1 dieser Buchung hatte Auswirkungen auf den aktuellen Kontostand und Status "
                         "von Schüler %2 \"Bea &amp; Co Buch\".<br><br>Der Kontostand wurde korrigiert."
                         "<br><br>Bitte kontrollieren Sie zusätzlich die Daten des Schülers")
                         .arg(storno ? QStringLiteral("Stornieren") : QStringLiteral("Löschen"))
                         .arg(pupil));
        }

        const QVariant art =
            value(QStringLiteral("SELECT Art FROM Konto WHERE ID=:ID"), {{QStringLiteral("ID"), id}});
        // After the run the booking is still "E" when not confirmed, "S" when cancelled, and gone
        // (an invalid value) when deleted.
        if (!confirm)
            QCOMPARE(art.toString(), QStringLiteral("E"));
        else if (storno)
            QCOMPARE(art.toString(), QStringLiteral("S"));
        else
            QVERIFY(!art.isValid());
        // The stored balance and the paid mark show whether the pupil was recomputed.
        QCOMPARE(pupilMoney(pupil, QStringLiteral("Kontostand")), kontostand);
        QCOMPARE(pupilValue(pupil, QStringLiteral("LMA_Bezahlt")).toBool(), bezahlt);
    }

    void bookingChangeIsUndoneWhenThePupilCannotBeUpdated_data()
    {
        QTest::addColumn<bool>("storno");
        QTest::newRow("delete") << false;
        QTest::newRow("cancel") << true;
    }
    // The trigger refuses the pupil's update, so the balance correction fails after the booking
    // was changed. The expected outcome is that both stay as they were.
    void bookingChangeIsUndoneWhenThePupilCannotBeUpdated()
    {
        QFETCH(bool, storno);
        const int pupil =
            addPupil(kRefusedName, {{QStringLiteral("Kontostand"), QVariant::fromValue(M("1,00"))}});
        const int id = addBooking(pupil, QStringLiteral("E"), M("5,00"), kBeginn);
        RecordingPrompts log;
        // Confirms the question, so the routine goes on to the change and meets the refused
        // update.
        log.choose(1);
        QVERIFY(!(storno ? dmData->StornoBuchung(id) : dmData->DeleteBuchung(id)));
        // Two prompts are expected: the question and a "Datenfehler" warning of kind "W".
        QCOMPARE(log.headings().size(), 2);
        QCOMPARE(log.headings().at(1), QStringLiteral("Datenfehler"));
        QCOMPARE(log.shown().at(1).kind, QStringLiteral("W"));
        // all or nothing: the booking stays as it was
        QCOMPARE(value(QStringLiteral("SELECT Art FROM Konto WHERE ID=:ID"), {{QStringLiteral("ID"), id}})
                     .toString(),
                 QStringLiteral("E"));
        // The stale balance is unchanged, matching the booking that was kept.
        QCOMPARE(pupilMoney(pupil, QStringLiteral("Kontostand")), M("1,00"));
    }

    void pupilHeldByAnotherDeskIsReportedNamingTheBooking_data()
    {
        QTest::addColumn<bool>("storno");
        QTest::newRow("delete") << false;
        QTest::newRow("cancel") << true;
    }
    void pupilHeldByAnotherDeskIsReportedNamingTheBooking()
    {
        QFETCH(bool, storno);
        // The balance 5,00 already equals the booking, so any change to it or to the booking would
        // show below.
        const int pupil = addPupil(QStringLiteral("Gehalten"), {{QStringLiteral("Kontostand"), QVariant::fromValue(M("5,00"))}});
        const int id = addBooking(pupil, QStringLiteral("E"), M("5,00"), kBeginn);
        // another desk holds the pupil's row (an open transaction that changed it)
        FbConnection other;
        other.attachLocal(db().target());
        FbTransaction holder(other);
        other.execute(QStringLiteral("UPDATE Benutzer SET Klasse = '5a' WHERE ID=:ID"),
                      {{QStringLiteral("ID"), pupil}});
        // A short lock wait makes the routine give up quickly. The normal wait is restored and the
        // holding transaction rolled back before any check, because a failing QVERIFY leaves the
        // test at once.
        db().setLockTimeout(2);
        RecordingPrompts log;
        log.choose(1);
        const bool changed = storno ? dmData->StornoBuchung(id) : dmData->DeleteBuchung(id);
        db().setLockTimeout(5);
        holder.rollback();
        QVERIFY(!changed);
        // The warning is looked up by its heading; the dump of all prompts is printed when it is
        // missing.
        const kxtest::Shown *shown = log.find(QStringLiteral("Datenfehler"));
        QVERIFY2(shown, qPrintable(log.dump()));
        // The message names the booking number, the intended action and the pupil, and says the
        // balance is unchanged.
        const QString expected =
            QStringLiteral("<b>Die Buchung Nr. %1 konnte nicht %2 werden. Der Kontostand von Schüler %3 bleibt "
                           "unverändert.</b><br><br>Die Daten sind zur Zeit von einem anderen Arbeitsplatz gesperrt. "
                           "Bitte versuchen Sie es in einigen Augenblicken noch einmal.")
                .arg(id)
                .arg(storno ? QStringLiteral("storniert") : QStringLiteral("gelöscht"))
                .arg(pupil);
        QCOMPARE(shown->text, expected);
        // The database's own message is kept in the detail part.
        QVERIFY2(shown->detail.startsWith(QStringLiteral("Meldung der Datenbank (")), qPrintable(shown->detail));
        // The booking keeps type "E" and the pupil keeps 5,00: nothing was partly applied.
        QCOMPARE(value(QStringLiteral("SELECT Art FROM Konto WHERE ID=:ID"), {{QStringLiteral("ID"), id}}).toString(),
                 QStringLiteral("E"));
        QCOMPARE(pupilMoney(pupil, QStringLiteral("Kontostand")), M("5,00"));
    }

    void noQuestionForABookingThatDoesNotExist()
    {
        RecordingPrompts log;
        // Invalid IDs and an ID without a booking row return false.
        QVERIFY(!dmData->DeleteBuchung(-1));
        QVERIFY(!dmData->StornoBuchung(-5));
        QVERIFY(!dmData->DeleteBuchung(987654));
        // None of these calls shows a question.
        QVERIFY2(log.shown().isEmpty(), qPrintable(log.dump()));
    }

    // ---- all pupils' balances

    void resettingAllBalances()
    {
        // Alpha starts with a balance, a fee and the paid mark, so the reset must clear all three.
        const int a = addPupil(QStringLiteral("Alpha"),
                               {{QStringLiteral("Kontostand"), QVariant::fromValue(M("12,50"))},
                                {QStringLiteral("LMA_Entgelt"), QVariant::fromValue(M("30,00"))},
                                {QStringLiteral("LMA_Bezahlt"), true}});
        // A pupil with class "<AB>" is reset as well, unlike in the recompute below.
        const int left =
            addPupil(QStringLiteral("Beta"), {{QStringLiteral("Klasse"), QStringLiteral("<AB>")},
                                              {QStringLiteral("Kontostand"), QVariant::fromValue(M("-3,00"))},
                                              {QStringLiteral("LMA_Bezahlt"), true}});
        // True while Alpha's balance and mark are still as inserted.
        auto unchanged = [&] {
            return pupilMoney(a, QStringLiteral("Kontostand")) == M("12,50") &&
                   pupilValue(a, QStringLiteral("LMA_Bezahlt")).toBool();
        };

        {
            // No answer is chosen, so the question is not confirmed; the routine returns false and
            // changes nothing.
            RecordingPrompts log; // not confirmed
            QVERIFY(!dmData->SKontostandAlleNULL());
            QCOMPARE(log.headings(), QStringList{QStringLiteral("Schülerkontostände auf 0 zurücksetzen")});
            QVERIFY(unchanged());
        }

        // a pupil being edited in the grid is saved first
        dmData->tbBenutzer->refresh();
        QVERIFY(dmData->tbBenutzer->locateKey(a));
        dmData->tbBenutzer->edit();
        dmData->tbBenutzer->setValue(QStringLiteral("Vorname"), QStringLiteral("Geändert"));

        RecordingPrompts log;
        // Confirms the question this time.
        log.choose(1);
        QVERIFY(dmData->SKontostandAlleNULL());
        // The question is followed by a message that the reset is done.
        QCOMPARE(log.headings(), (QStringList{QStringLiteral("Schülerkontostände auf 0 zurücksetzen"),
                                              QStringLiteral("Schülerkontostände auf 0 zurückgesetzt")}));
        QCOMPARE(log.shown().at(1).text,
                 QStringLiteral(
                     "Bei allen Schülern wurde der Kontostand auf 0 zurückgesetzt und die Markierung "
                     "\"Entgelt Bezahlt\" entfernt.<br><br>Sie können jetzt mit dem Verbuchen von neuen "
                     "Gebührenzahlungen für den neuen Ausleihzeitraum beginnen."));
        // The edit was posted, not dropped: the new first name is in the table.
        QVERIFY(!dmData->tbBenutzer->isEditing());
        QCOMPARE(pupilValue(a, QStringLiteral("Vorname")).toString(), QStringLiteral("Geändert"));
        // Both pupils end with a zero balance, no fee (NULL) and no paid mark.
        for (int id : {a, left}) {
            QCOMPARE(pupilMoney(id, QStringLiteral("Kontostand")), Money());
            QVERIFY(pupilValue(id, QStringLiteral("LMA_Entgelt")).isNull());
            QCOMPARE(pupilValue(id, QStringLiteral("LMA_Bezahlt")).toBool(), false);
        }
    }

    void resettingFailsAsAWhole()
    {
        const int a = addPupil(QStringLiteral("Alpha"),
                               {{QStringLiteral("Kontostand"), QVariant::fromValue(M("12,50"))}});
        // The refused row makes the whole reset fail.
        addPupil(kRefusedName);
        RecordingPrompts log;
        log.choose(1);
        QVERIFY(!dmData->SKontostandAlleNULL());
        // The second prompt is the "Datenfehler" message.
        QCOMPARE(log.headings().value(1), QStringLiteral("Datenfehler"));
        // Alpha keeps its 12,50, so no row was changed.
        QCOMPARE(pupilMoney(a, QStringLiteral("Kontostand")), M("12,50"));
    }

    void recomputingAllBalances_data()
    {
        QTest::addColumn<bool>("kontoCheck");
        // Each row runs the same pupils once with the strict payment check and once without it.
        QTest::newRow("strict payment check") << true;
        QTest::newRow("no strict payment check") << false;
    }
    void recomputingAllBalances()
    {
        QFETCH(bool, kontoCheck);
        LendingParams->KontoCheck = kontoCheck;
        addPackage(20, M("20,00"));
        const QVariant stale = QVariant::fromValue(M("99,00"));
        // paid: the package fee 20,00 is reached exactly
        const int paid = addPupil(QStringLiteral("Voll"), {{QStringLiteral("Klasse"), QStringLiteral("5a")},
                                                           {QStringLiteral("Lernmittelpaket"), 20},
                                                           {QStringLiteral("LMA_Zahlbetrag"), 100},
                                                           {QStringLiteral("Kontostand"), stale},
                                                           {QStringLiteral("LMA_Bezahlt"), false}});
        // without a class: has not left, is recomputed although the grid shows only 5a
        const int noClass = addPupil(QStringLiteral("Ohne"),
                                     {{QStringLiteral("LMA_Entgelt"), QVariant::fromValue(M("10,00"))},
                                      {QStringLiteral("LMA_Zahlbetrag"), 100},
                                      {QStringLiteral("Kontostand"), stale},
                                      {QStringLiteral("LMA_Bezahlt"), true}});
        // A pupil with class "<AB>" keeps its stale 99,00 and its mark, because the recompute
        // leaves it out.
        const int left = addPupil(QStringLiteral("Weg"), {{QStringLiteral("Klasse"), QStringLiteral("<AB>")},
                                                          {QStringLiteral("Kontostand"), stale},
                                                          {QStringLiteral("LMA_Bezahlt"), true}});
        // For "Voll": 19,9999 + 0,0001 = 20,0000 in the period. The 5,00 before the period is left
        // out, the expense and income of 7,00 cancel, and the "S" of 8,00 is ignored, so the
        // result is 20,00.
        addBooking(paid, QStringLiteral("E"), M("19,9999"), kBeginn);
        addBooking(paid, QStringLiteral("E"), M("0,0001"), QDate(2025, 1, 1));
        addBooking(paid, QStringLiteral("E"), M("5,00"), QDate(2024, 1, 1)); // before the period
        addBooking(paid, QStringLiteral("A"), M("7,00"), QDate(2025, 1, 1), 1);
        addBooking(paid, QStringLiteral("E"), M("7,00"), QDate(2025, 1, 2), 1);
        addBooking(paid, QStringLiteral("S"), M("8,00"), QDate(2025, 1, 3), 1);
        // "Ohne" ends at 9,99, one cent below its fee of 10,00, so with the strict check its mark
        // is cleared.
        addBooking(noClass, QStringLiteral("E"), M("9,99"), kBeginn);
        // This booking of the pupil who left is never summed.
        addBooking(left, QStringLiteral("E"), M("1,00"), kBeginn);

        // The grid now shows only class 5a, one pupil, so the results below prove the recompute
        // reads every pupil and not the grid's rows.
        dmData->tbBenutzer->setFilter(QStringLiteral("KLASSE = :k"),
                                      {{QStringLiteral("k"), QStringLiteral("5a")}});
        dmData->tbBenutzer->refresh();
        QCOMPARE(dmData->tbBenutzer->recordCount(), 1);

        {
            RecordingPrompts log; // not confirmed
            // Unconfirmed, the routine returns false after the single question, which shows the
            // period from LendingParams.
            QVERIFY(!dmData->SKontostandAlleNeuberechnen());
            QCOMPARE(log.shown().size(), 1);
            QCOMPARE(log.shown().at(0).text,
                     QStringLiteral(
                         "Bei allen Schülern wird der Kontostand neu berechnet.<br><br>Berücksichtigt werden "
                         "dabei alle auf dem Lernmittelkonto verbuchten Zahlungen, deren Buchungsdatum "
                         "innerhalb des aktuellen Buchungszeitraums liegen.<br><br><b>01.08.2024-31.07.2025"
                         "</b><br><br>Der Buchungszeitraum wird unter <i>Schule>Schuldaten und Programmeinstellungen>Lernmittelausleihe"
                         "</i> festgelegt.<br><br>(Je nach Schülerzahl kann der Vorgang kann einige Minuten "
                         "dauern.)"));
            // The stale balance proves nothing was written.
            QCOMPARE(pupilMoney(paid, QStringLiteral("Kontostand")), M("99,00"));
        }

        RecordingPrompts log;
        log.choose(1);
        // Confirmed, the routine runs and reports success.
        QVERIFY(dmData->SKontostandAlleNeuberechnen());
        // The closing message depends on the strict check: with it, the marks were corrected;
        // without it, they were left for manual handling.
        QCOMPARE(log.headings(), (QStringList{QStringLiteral("Schülerkontostände neu berechnen"),
                                              QStringLiteral("Schülerkontostände neu berechnet")}));
        QCOMPARE(
            log.shown().at(1).text,
            kontoCheck
                ? QStringLiteral("Alle Schülerkontostände wurden neu berechnet und die Markierung "
                                 "\"Bezahlt\" entsprechend korrigiert.")
                : QStringLiteral("Alle Schülerkontostände wurden unter Berücksichtigung des eingestellten "
                                 "Buchungszeitraums neu berechnet.<br><br>Die Markierung \"Bezahlt\" wurde "
                                 "nicht verändert, da die Funktion \"Strenge Zahlungsprüfung\" deaktiviert "
                                 "ist.<br><br>In diesem Fall müssen Sie die Markierung von Hand ankreuzen "
                                 "bzw. entfernen.<br>(Ausleihe>Einstellungen)"));
        // The wait window is closed when the run ends.
        QVERIFY(!log.waitVisible());

        // 20,00 from the bookings of the period replaces the stale 99,00.
        QCOMPARE(pupilMoney(paid, QStringLiteral("Kontostand")), M("20,00"));
        // 9,99, the single in-period booking.
        QCOMPARE(pupilMoney(noClass, QStringLiteral("Kontostand")), M("9,99"));
        // The pupil who left keeps both its balance and its mark.
        QCOMPARE(pupilMoney(left, QStringLiteral("Kontostand")), M("99,00"));
        QCOMPARE(pupilValue(left, QStringLiteral("LMA_Bezahlt")).toBool(), true);
        // with the check the marks follow the new balances; without it they stay
        QCOMPARE(pupilValue(paid, QStringLiteral("LMA_Bezahlt")).toBool(), kontoCheck);
        QCOMPARE(pupilValue(noClass, QStringLiteral("LMA_Bezahlt")).toBool(), !kontoCheck);
    }

    void recomputingFailsAsAWhole()
    {
        // The first pupil would become 5,00 if its row were written.
        const int first = addPupil(QStringLiteral("Erster"),
                                   {{QStringLiteral("Kontostand"), QVariant::fromValue(M("99,00"))}});
        addBooking(first, QStringLiteral("E"), M("5,00"), kBeginn);
        addPupil(kRefusedName); // a later row that cannot be written
        RecordingPrompts log;
        log.choose(1);
        // The refused row makes the run fail as a whole.
        QVERIFY(!dmData->SKontostandAlleNeuberechnen());
        QCOMPARE(log.headings().value(1), QStringLiteral("Datenfehler"));
        // The first pupil keeps 99,00, so its recomputed value was not kept.
        QCOMPARE(pupilMoney(first, QStringLiteral("Kontostand")), M("99,00"));
        // The wait window is closed after the failure too.
        QVERIFY(!log.waitVisible());
    }

    // "Abbrechen" in the wait window in the middle of the run: everything is rolled back.
    void recomputingCancelledChangesNothing()
    {
        // Two pupils with stale balances; the first has a booking that would change its balance.
        const int first = addPupil(QStringLiteral("Abbruch1"),
                                   {{QStringLiteral("Kontostand"), QVariant::fromValue(M("99,00"))}});
        addBooking(first, QStringLiteral("E"), M("5,00"), kBeginn);
        const int second = addPupil(QStringLiteral("Abbruch2"),
                                    {{QStringLiteral("Kontostand"), QVariant::fromValue(M("77,00"))}});
        RecordingPrompts log;
        log.choose(1); // "Neu berechnen"
        log.cancelWaitAfter(1); // pressed while the first pupil was named
        // Cancelling in the wait window makes the routine return false.
        QVERIFY(!dmData->SKontostandAlleNeuberechnen());
        // The question is followed by a message that the recompute was cancelled.
        QCOMPARE(log.headings(), (QStringList{QStringLiteral("Schülerkontostände neu berechnen"),
                                              QStringLiteral("Neuberechnung abgebrochen")}));
        // Both stale balances stay, the first one although it was already being handled.
        QCOMPARE(pupilMoney(first, QStringLiteral("Kontostand")), M("99,00"));
        QCOMPARE(pupilMoney(second, QStringLiteral("Kontostand")), M("77,00"));
        // The wait window is closed and the busy count is back to 0.
        QVERIFY(!log.waitVisible());
        QCOMPARE(log.busy(), 0);
    }

    // The wait window names each pupil and counts them.
    void recomputingShowsItsProgress()
    {
        // Three pupils to recompute, plus one with class "<AB>" who is skipped.
        const int pupils = 3;
        for (int i = 0; i < pupils; ++i)
            addPupil(QStringLiteral("Zähler%1").arg(i));
        addPupil(QStringLiteral("Abgang"), {{QStringLiteral("Klasse"), QStringLiteral("<AB>")}});
        RecordingPrompts log;
        log.choose(1);
        QVERIFY(dmData->SKontostandAlleNeuberechnen());
        // The first wait text is the title, and each recomputed pupil adds one text: 3 + 1 = 4.
        // The pupil who left is not named.
        QCOMPARE(log.waitTexts().value(0), QStringLiteral("Neuberechnung Schülerkontostände"));
        QCOMPARE(log.waitTexts().size(), pupils + 1);
        // One progress value per recomputed pupil, counting from 0 to 2.
        QCOMPARE(log.progress().size(), pupils);
        QCOMPARE(log.progress().constFirst(), 0);
        QCOMPARE(log.progress().constLast(), pupils - 1);
    }

    // The recompute reads each pupil's fee and balance with the same statements: the school's
    // connection prepares them once for the whole run, however many pupils there are, and
    // keeps none of them prepared after the run.
    void recomputingPreparesItsStatementsOncePerRun()
    {
        // The runs below expect the Done outcome with the strict check on.
        LendingParams->KontoCheck = true;
        // Counts the statements the connection prepares during one direct run. It returns −1 when
        // the run does not end as Done, so the comparisons below fail instead of counting a
        // partial run.
        auto preparesOfARun = [] {
            const qint64 before = db().statementCacheStats().prepares;
            const TQVKontostandResult r = dmData->KontostaendeNeuBerechnen(true);
            if (r.outcome != TQVKontostandResult::Done)
                return qint64(-1);
            return db().statementCacheStats().prepares - before;
        };
        // A first run over 3 pupils, each with one in-period booking of 1,00.
        for (int i = 0; i < 3; ++i)
            addBooking(addPupil(QStringLiteral("Wenige%1").arg(i)), QStringLiteral("E"), M("1,00"), kBeginn);
        // The recorder is alive during both runs, so any prompt is recorded rather than shown.
        RecordingPrompts log;
        const qint64 few = preparesOfARun();
        // At least one statement is prepared.
        QVERIFY(few > 0);
        // Thirty more pupils, each with one in-period booking of 2,00.
        for (int i = 0; i < 30; ++i)
            addBooking(addPupil(QStringLiteral("Viele%1").arg(i)), QStringLiteral("E"), M("2,00"), kBeginn);
        // Eleven times as many pupils need the same number of prepares as the first run.
        QCOMPARE(preparesOfARun(), few);
        // No prepared statement is kept after the run.
        QCOMPARE(db().statementCacheStats().size, 0);
        // The run really recomputed the 30 new pupils, each to 2,00.
        QCOMPARE(value(QStringLiteral("SELECT COUNT(*) FROM Benutzer WHERE Kontostand = 2")).toInt(), 30);
    }

    // ---- pupil rows

    void pupilRowRoutines()
    {
        // A pupil with a school number, "S-17", and another whose number "S-170" begins with it.
        const int pupil = addPupil(QStringLiteral("Roth"),
                                   {{QStringLiteral("Vorname"), QStringLiteral("Rita")},
                                    {QStringLiteral("Klasse"), QStringLiteral("7b")},
                                    {QStringLiteral("SNR"), QStringLiteral("S-17")},
                                    {QStringLiteral("Kontostand"), QVariant::fromValue(M("8,00"))}});
        const int other =
            addPupil(QStringLiteral("Fremd"), {{QStringLiteral("SNR"), QStringLiteral("S-170")}});
        // The lookup matches the school number exactly. "S-17" finds only its own pupil, while the
        // prefix "S-1" and an empty number give −1.
        QCOMPARE(dmData->GetSIDFromSNR(QStringLiteral("S-17")), pupil);
        QCOMPARE(dmData->GetSIDFromSNR(QStringLiteral("S-1")), -1);
        QCOMPARE(dmData->GetSIDFromSNR(QString()), -1);
        // The name is built as first name, then last name. An unknown ID gives the placeholder
        // text.
        QCOMPARE(dmData->GetBenutzerNameFromID(pupil), QStringLiteral("Rita Roth"));
        QCOMPARE(dmData->GetBenutzerNameFromID(-7), QStringLiteral("<unbekannter Benutzer>"));
        QCOMPARE(dmData->GetKlasseSID(pupil), QStringLiteral("7b"));
        // A pupil without a class, and an unknown ID, both give an empty text.
        QCOMPARE(dmData->GetKlasseSID(other), QString());
        QCOMPARE(dmData->GetKlasseSID(-7), QString());

        // copies: lent, retired with a claim, another pupil's
        auto addCopy = [&](int holder, const QString &status) {
            return kxrows::copy(1, status)
                .set(QStringLiteral("BenutzerID"), holder)
                .set(QStringLiteral("Zustand"), QStringLiteral("N"))
                .insert(db());
        };
        const int lent = addCopy(pupil, QStringLiteral("L"));
        const int claim = addCopy(pupil, QStringLiteral("A"));
        const int foreign = addCopy(other, QStringLiteral("L"));
        // Both of the pupil's copies count, the lent "L" and the retired-with-claim "A"; the other
        // pupil has one.
        QCOMPARE(dmData->BenutzerAnzahlLeihExemplare(pupil), 2);
        QCOMPARE(dmData->BenutzerAnzahlLeihExemplare(other), 1);

        // Returning all of the pupil's material sets each copy to status "A" and condition "S",
        // dates its retirement today, and keeps the pupil's ID on it.
        dmData->BenutzerAlleLMRueckgabe(pupil, QStringLiteral("A"), QStringLiteral("S"));
        for (int copy : {lent, claim}) {
            const QVariantMap id{{QStringLiteral("ID"), copy}};
            QCOMPARE(
                value(QStringLiteral("SELECT Status || Zustand FROM Bestand WHERE ID=:ID"), id).toString(),
                QStringLiteral("AS"));
            QCOMPARE(value(QStringLiteral("SELECT Abgangsdatum FROM Bestand WHERE ID=:ID"), id).toDate(),
                     QDate::currentDate());
            QCOMPARE(value(QStringLiteral("SELECT BenutzerID FROM Bestand WHERE ID=:ID"), id).toInt(), pupil);
        }
        // The other pupil's copy is still lent.
        QCOMPARE(value(QStringLiteral("SELECT Status FROM Bestand WHERE ID=:ID"),
                       {{QStringLiteral("ID"), foreign}})
                     .toString(),
                 QStringLiteral("L"));

        // lending log and bookings of this pupil only
        for (int p : {pupil, other}) {
            // One lending-log row and one booking per pupil, so the deletes below must hit only
            // the pupil's own rows.
            kxrows::logRow(QStringLiteral("A"))
                .set(QStringLiteral("Datum"), QDate::currentDate())
                .set(QStringLiteral("BenutzerID"), p)
                .set(QStringLiteral("ExemplarID"), 1)
                .insert(db());
            addBooking(p, QStringLiteral("E"), M("8,00"), kBeginn);
        }
        auto rowsOf = [&](const QString &table, int p) {
            return value(QStringLiteral("SELECT COUNT(*) FROM %1 WHERE BenutzerID=:P").arg(table),
                         {{QStringLiteral("P"), p}})
                .toInt();
        };
        // Removes only the pupil's lending log.
        dmData->BenutzerAusleihprotokollDelete(pupil);
        QCOMPARE(rowsOf(QStringLiteral("Ausleihe"), pupil), 0);
        QCOMPARE(rowsOf(QStringLiteral("Ausleihe"), other), 1);
        // the balance the stored one came from goes with the bookings
        dmData->BenutzerBuchungenDelete(pupil);
        QCOMPARE(rowsOf(QStringLiteral("Konto"), pupil), 0);
        QCOMPARE(rowsOf(QStringLiteral("Konto"), other), 1);
        // The stored balance is zero afterwards.
        QCOMPARE(pupilMoney(pupil, QStringLiteral("Kontostand")), Money());

        // Deleting the pupil's data removes its Benutzer row and leaves the other pupil's.
        dmData->BenutzerDatenDelete(pupil);
        QVERIFY(!pupilValue(pupil, QStringLiteral("ID")).isValid());
        QVERIFY(pupilValue(other, QStringLiteral("ID")).isValid());
    }

    // ---- the program-wide lists

    void listsOfPupilsAndTitles()
    {
        // One pupil's class, grade (NULL when invalid), school form, learning group, religion and
        // religion course.
        struct P
        {
            const char *klasse;
            QVariant stufe;
            const char *schulform, *gruppe, *religion, *kurs;
        };
        const QList<P> pupils{
            {"10b", 10, "GY", "G2", "RK", "KR"}, {"5a", 5, "RS", "G1", "EV", "ER"},
            {"5a", 5, "GY", "", "", ""},         {"<AB>", QVariant(), "HS", "G9", "IS", "IR"},
            {"", QVariant(), "", "", "", ""},    {"Vorkurs", 0, "GY", "G1", "EV", "ER"},
            {"6c", -1, "", "", "", ""},
            // a class with a pupil without grade is placed by its lowest grade; one without
            // any grade comes first
            {"7b", QVariant(), "", "", "", ""},  {"7b", 7, "", "", "", ""},
            {"Gast", QVariant(), "", "", "", ""},
        };
        // All rows share the last name "Liste". Empty texts go in as they are.
        for (const P &p : pupils)
            addPupil(QStringLiteral("Liste"),
                     {{QStringLiteral("Klasse"), QString::fromUtf8(p.klasse)},
                      {QStringLiteral("Stufe"), p.stufe},
                      {QStringLiteral("Schulform"), QString::fromUtf8(p.schulform)},
                      {QStringLiteral("Lerngruppe"), QString::fromUtf8(p.gruppe)},
                      {QStringLiteral("Religion"), QString::fromUtf8(p.religion)},
                      {QStringLiteral("Religionsunterricht"), QString::fromUtf8(p.kurs)}});
        // Titles with a school form and the first grade; the one with no form and grade 0 is
        // expected to add nothing.
        for (const auto &[schulform, jahrgang] :
             QList<std::pair<QString, QVariant>>{{QStringLiteral("RS"), 7},
                                                 {QStringLiteral("GY"), 11},
                                                 {QString(), 0},
                                                 {QStringLiteral("GY"), 7}})
            kxrows::title(QStringLiteral("T"))
                .set(QStringLiteral("Schulform"), schulform)
                .set(QStringLiteral("Jahrgang_Von"), jahrgang)
                .insert(db());

        // Clears the stored lists first, so the DBStatus lists compared below must have been
        // filled by the Set calls.
        DBStatus->ClearLists();
        // classes by grade, then name; no empty class, no "<AB>"
        const QStringList klassen{"Gast", "6c", "Vorkurs", "5a", "7b", "10b"};
        QCOMPARE(dmData->SetKlassen(), klassen);
        QCOMPARE(DBStatus->KlassenList, klassen);
        // The "<AB>" pupil still adds HS, G9, IS and IR. Empty values are left out, and the lists
        // are sorted alphabetically.
        QCOMPARE(dmData->SetBenutzerSchulformen(), (QStringList{"GY", "HS", "RS"}));
        QCOMPARE(dmData->SetBenutzerGruppen(), (QStringList{"G1", "G2", "G9"}));
        QCOMPARE(dmData->SetBenutzerReligionen(), (QStringList{"EV", "IS", "RK"}));
        QCOMPARE(dmData->SetBenutzerRelikurse(), (QStringList{"ER", "IR", "KR"}));
        // Grades 0 and −1 and the NULLs are left out. The order is numeric, so "10" follows "7".
        QCOMPARE(dmData->SetBenutzerStufen(), (QStringList{"5", "7", "10"}));
        QCOMPARE(dmData->SetTitelSchulformen(), (QStringList{"GY", "RS"}));
        // Grade 0 is left out here as well.
        QCOMPARE(dmData->SetTitelStufen(), (QStringList{"7", "11"}));
        QCOMPARE(DBStatus->BenutzerSchulformenList, (QStringList{"GY", "HS", "RS"}));
        QCOMPARE(DBStatus->BenutzerGruppenList, (QStringList{"G1", "G2", "G9"}));
        QCOMPARE(DBStatus->BenutzerReligionenList, (QStringList{"EV", "IS", "RK"}));
        QCOMPARE(DBStatus->BenutzerRelikurseList, (QStringList{"ER", "IR", "KR"}));
        QCOMPARE(DBStatus->BenutzerStufenList, (QStringList{"5", "7", "10"}));
        QCOMPARE(DBStatus->TitelSchulformenList, (QStringList{"GY", "RS"}));
        QCOMPARE(DBStatus->TitelStufenList, (QStringList{"7", "11"}));
    }

    // The titles' school forms are walked through their index one form at a time: the list is
    // the one the grouping of every title gives (German order, NULL and '' left out), with the
    // index and without it (a school that has not got it yet groups as before).
    void titlesSchoolFormsAsGrouped_data()
    {
        // "-" stands for a NULL school form in a data row.
        QTest::addColumn<QStringList>("stored"); // "-" for NULL
        QTest::addColumn<QStringList>("expected");
        // The expected German order: "gy" comes before "GY", and "Öko" sorts with the O words
        // before "OS". Each form appears once, and NULL and '' are dropped.
        QTest::newRow("case, umlauts, repeated forms")
            << QStringList{"OS", "GY", "Öko", "gy", "-", "", "Oz", "GY", "Öko"}
            << QStringList{"gy", "GY", "Öko", "OS", "Oz"};
        // The forms are texts, so "10" sorts between "1" and "9".
        QTest::newRow("numbers as texts") << QStringList{"9", "10", "1", "10"} << QStringList{"1", "10", "9"};
        // Only NULLs and empty texts give an empty list.
        QTest::newRow("only empty ones") << QStringList{"-", "", "-"} << QStringList();
        QTest::newRow("none") << QStringList() << QStringList();
        QStringList many;
        // 1100 forms inserted from F1100 down to F0001. The four-digit padding makes text order
        // equal numeric order, and the expected list is the sorted copy.
        for (int i = 1100; i >= 1; --i) // more forms than one statement walks
            many << QStringLiteral("F%1").arg(i, 4, 10, QLatin1Char('0'));
        QStringList sorted = many;
        std::sort(sorted.begin(), sorted.end());
        QTest::newRow("more than one statement") << many << sorted;
    }

    void titlesSchoolFormsAsGrouped()
    {
        QFETCH(QStringList, stored);
        QFETCH(QStringList, expected);
        {
            // All rows are committed together before any list is read.
            FbTransaction tx(db());
            for (const QString &form : std::as_const(stored)) {
                if (form == QLatin1String("-"))
                    kxrows::title(QStringLiteral("T")).insert(db());
                else if (form.isEmpty()) // a real '' (the row builder stores an empty text as NULL)
                    db().execute(QStringLiteral("INSERT INTO Titel (Titel, Schulform) VALUES ('T', '')"));
                else
                    kxrows::title(QStringLiteral("T")).set(QStringLiteral("Schulform"), form).insert(db());
            }
            tx.commit();
        }
        QStringList grouped;
        // The grouping is read directly first. The data module's list and the stored DBStatus list
        // must both equal it.
        FillDistinctValues(db(), QStringLiteral("Titel"), QStringLiteral("Schulform"), grouped,
                           QStringLiteral("<kein Leerstring>"), false);
        QCOMPARE(grouped, expected);
        QCOMPARE(dmData->SetTitelSchulformen(), expected);
        QCOMPARE(DBStatus->TitelSchulformenList, expected);
        // The list is read without the index, and the index is created again before that result is
        // compared, so a failing comparison cannot leave the database without the index that the
        // next test names.
        db().execute(QStringLiteral("DROP INDEX IX_TITEL_SCHULFORM"));
        const QStringList without = dmData->SetTitelSchulformen();
        db().execute(QStringLiteral("CREATE INDEX IX_TITEL_SCHULFORM ON Titel (Schulform)"));
        QCOMPARE(without, expected);
        QCOMPARE(dmData->SetTitelSchulformen(), expected);
    }

    // The titles page's choosers read their lists through an index, not every title: their
    // statements' plans name the index and no table scan, and a list of three values over 300
    // titles reads a few rows, not the titles (the engine's own count of the rows read).
    void titlesChoosersReadThroughAnIndex_data()
    {
        QTest::addColumn<QString>("list");
        QTest::addColumn<QString>("index");
        QTest::newRow("school forms") << QStringLiteral("Schulform") << QStringLiteral("IX_TITEL_SCHULFORM");
        QTest::newRow("grades") << QStringLiteral("Stufe") << QStringLiteral("IX_TITEL_JAHRGANG");
    }

    void titlesChoosersReadThroughAnIndex()
    {
        QFETCH(QString, list);
        QFETCH(QString, index);
        {
            FbTransaction tx(db());
            // 300 titles cycling through three forms and grades 5 to 7, so each list has exactly
            // three values.
            const char *forms[] = {"GY", "RS", "HS"};
            for (int i = 0; i < 300; ++i)
                kxrows::title(QStringLiteral("T"))
                    .set(QStringLiteral("Schulform"), QString::fromLatin1(forms[i % 3]))
                    .set(QStringLiteral("Jahrgang_Von"), 5 + i % 3)
                    .insert(db());
            tx.commit();
        }
        // Calls the routine that fills the data row's list.
        const auto fill = [&list] {
            return list == QLatin1String("Schulform") ? dmData->SetTitelSchulformen() : dmData->SetTitelStufen();
        };
        // the engine's count of the rows of Titel this attachment has read so far
        const auto rowsRead = [] {
            // Sums the index and sequential reads of table TITEL for this attachment, taken from
            // the Firebird monitoring tables.
            return value(QStringLiteral("SELECT r.MON$RECORD_IDX_READS + r.MON$RECORD_SEQ_READS FROM MON$ATTACHMENTS a"
                                        " JOIN MON$TABLE_STATS t ON t.MON$STAT_ID = a.MON$STAT_ID"
                                        " JOIN MON$RECORD_STATS r ON r.MON$STAT_ID = t.MON$RECORD_STAT_ID"
                                        " WHERE a.MON$ATTACHMENT_ID = CURRENT_CONNECTION AND t.MON$TABLE_NAME = 'TITEL'"))
                .toLongLong();
        };
        // the rows earlier tests deleted are cleaned away first (a reading of every title does
        // it), so that only this test's rows are met; the first call looks up what it needs to
        // know about the school once
        value(QStringLiteral("SELECT COUNT(*) FROM Titel"));
        fill();
        const qint64 before = rowsRead();
        QList<FbLoggedStatement> statements;
        {
            // Statements are recorded only while the log is in scope, so only the second call is
            // captured.
            FbStatementLog log;
            QCOMPARE(fill().size(), 3);
            statements = log.statements();
        }
        // The counting query itself does not read Titel, so the difference is the rows read by the
        // list call.
        const qint64 read = rowsRead() - before;
        // Fewer than 30 of the 300 titles may be read.
        QVERIFY2(read < 30, qPrintable(QStringLiteral("%1 of the 300 titles read").arg(read)));
        int reading = 0;
        // Only statements on Titel are checked. Each one's plan must name the data row's index and
        // contain no "NATURAL", which in Firebird marks a full table scan.
        for (const FbLoggedStatement &st : std::as_const(statements)) {
            if (!st.sql.contains(QLatin1String("Titel"), Qt::CaseInsensitive))
                continue;
            ++reading;
            const QString plan = FbQuery(db(), st.sql).plan();
            QVERIFY2(plan.contains(index) && !plan.contains(QLatin1String("NATURAL")), qPrintable(plan));
        }
        // At least one statement on Titel must have been checked; otherwise the loop would pass
        // without checking anything.
        QVERIFY(reading > 0);
    }

    void listsOfYearsAndDays()
    {
        // Lending-log dates in three years, with 5 January 2024 twice and one entry without a
        // date.
        for (const QDate &d : {QDate(2023, 12, 31), QDate(2024, 1, 5), QDate(2024, 1, 5), QDate(2024, 11, 30),
                               QDate(2025, 1, 1), QDate()}) {
            kxrows::logRow(QStringLiteral("A"))
                .set(QStringLiteral("Datum"), d.isValid() ? QVariant(d) : QVariant())
                .set(QStringLiteral("BenutzerID"), 1)
                .set(QStringLiteral("ExemplarID"), 1)
                .insert(db());
        }
        // Bookings in 2022 and 2025 (a cancellation) and one without a date.
        addBooking(1, QStringLiteral("E"), M("1,00"), QDate(2022, 3, 1));
        addBooking(1, QStringLiteral("S"), M("1,00"), QDate(2025, 3, 1));
        addBooking(1, QStringLiteral("E"), M("1,00"), QDate());

        // Years come newest first, and the undated entry adds none.
        QCOMPARE(dmData->SetAusleihJahre(), (QStringList{"2025", "2024", "2023"}));
        QCOMPARE(DBStatus->AusleihJahreList, (QStringList{"2025", "2024", "2023"}));
        // The lending days of 2024 come newest first, in "dd.MM." form, with the repeated day
        // listed once.
        QCOMPARE(dmData->SetAusleihtage(2024), (QStringList{"30.11.", "05.01."}));
        QCOMPARE(DBStatus->AusleihtageList, (QStringList{"30.11.", "05.01."}));
        // A year without entries gives an empty list.
        QCOMPARE(dmData->SetAusleihtage(1999), QStringList());
        // The cancelled booking still adds 2025, and the undated one adds nothing.
        QCOMPARE(dmData->SetKontoJahre(), (QStringList{"2025", "2022"}));

        // the main window's data service
        TQVDataModuleService svc;
        // The service takes the year as text. A text that is not a year, such as the chooser's
        // "<Auswählen>", gives an empty list.
        QCOMPARE(svc.SetAusleihtage(QStringLiteral("2023")), QStringList{"31.12."});
        QCOMPARE(svc.SetAusleihtage(QStringLiteral("<Auswählen>")), QStringList());
        QCOMPARE(svc.SetKontoJahre(), (QStringList{"2025", "2022"}));
        QCOMPARE(svc.SetAusleihJahre(), (QStringList{"2025", "2024", "2023"}));
        // After init only this pupil exists, so its class is the only one.
        addPupil(QStringLiteral("Klasse"), {{QStringLiteral("Klasse"), QStringLiteral("8d")}});
        QCOMPARE(svc.SetKlassen(), QStringList{"8d"});
    }

    // The lists walk the date indexes from one date to the next: the first and last days the
    // engine can store, and several rows of one day, end the walk without losing a date.
    void listsReachTheEndsOfTheDateRange()
    {
        // The first and last days the engine stores, with 1 January of year 1 and 31 December 9999
        // each twice. Each date gets one log row and one booking.
        for (const QDate &d : {QDate(1, 1, 1), QDate(1, 1, 1), QDate(1, 12, 31), QDate(2024, 6, 1),
                               QDate(9999, 1, 1), QDate(9999, 12, 31), QDate(9999, 12, 31)}) {
            db().execute(QStringLiteral("INSERT INTO Ausleihe (Datum, Vorgang, BenutzerID, ExemplarID) "
                                        "VALUES (:D, 'A', 1, 1)"),
                         {{QStringLiteral("D"), d}});
            addBooking(1, QStringLiteral("E"), M("1,00"), d);
        }
        // Years come newest first; year 1 is written without leading zeros.
        QCOMPARE(dmData->SetAusleihJahre(), (QStringList{"9999", "2024", "1"}));
        QCOMPARE(dmData->SetKontoJahre(), (QStringList{"9999", "2024", "1"}));
        // Both ends of the range keep both of their days, with the repeated days listed once.
        QCOMPARE(dmData->SetAusleihtage(9999), (QStringList{"31.12.", "01.01."}));
        QCOMPARE(dmData->SetAusleihtage(1), (QStringList{"31.12.", "01.01."}));
        QCOMPARE(dmData->SetAusleihtage(2024), QStringList{"01.06."});
    }

    // A walk of more steps than one statement goes (1,000) goes on with the next statement
    // from the last value found, losing none and repeating none.
    void longListsGoOnInTheNextStatement()
    {
        constexpr int kMany = 1100;
        // Inserts 1100 titles with grades 1 to 1100, and 1100 bookings dated 30 June of the years
        // 801 to 1900.
        db().execute(QStringLiteral("EXECUTE BLOCK AS DECLARE i INTEGER = 1; BEGIN WHILE (i <= %1) DO BEGIN "
                                    "INSERT INTO Titel (Titel, Jahrgang_Von) VALUES ('T', :i); "
                                    "INSERT INTO Konto (Konto, Datum, Art, Betrag, BenutzerID) VALUES "
                                    "(1, DATEADD(:i YEAR TO DATE '0800-06-30'), 'E', 1, 1); "
                                    "i = i + 1; END END")
                         .arg(kMany));
        // The expected lists: grades in ascending order, and years newest first, built by
        // prepending.
        QStringList grades, years;
        for (int i = 1; i <= kMany; ++i) {
            grades << QString::number(i);
            years.prepend(QString::number(800 + i));
        }
        // Every grade and every year appears exactly once, across more than one statement.
        QCOMPARE(dmData->SetTitelStufen(), grades);
        QCOMPARE(dmData->SetKontoJahre(), years);
    }
};

// Runs the tests without a GUI application. The .moc include is needed because the Q_OBJECT class
// is defined in this source file.
QTEST_GUILESS_MAIN(TestDmAccounts)
#include "tst_dmaccounts.moc"
