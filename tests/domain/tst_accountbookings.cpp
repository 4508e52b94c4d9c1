// The fee account's bookings on a real school: new and changed bookings with the pupil's
// balance and paid mark in one transaction, any sequence of new, changed, cancelled and deleted
// bookings leaving balance, mark and yearly sums exact, two desk processes booking for the
// same pupils at the same moment through a server, the claim payment (booking and clearing
// together or not at all), the booking import (one transaction, repeated bookings overwritten, a
// bad row stops it with its number), the budget program's SQLite file, and the direct-debit
// selection.

#include "base/paidmark.h"
#include "domain/accountoperations.h"
#include "domain/accounts/accountbookings.h"
#include "domain/accounts/bookingimport.h"
#include "domain/accounts/claims.h"
#include "domain/accounts/dtaexport.h"
#include "domain/data.h"
#include "domain/qvkornalis.h"
#include "domain/qvprog.h"
#include "firebird/fbconnection.h"
#include "firebird/fbquery.h"
#include "support_desks.h"
#include "support_dm.h"
#include "support_rows.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QFile>
#include <QtCore/QRandomGenerator>
#include <QtCore/QTemporaryDir>
#include <QtTest/QTest>

// Must be defined before sqlite3.h is included so that sqlite3_key is declared; budgetProgramFile
// uses it to write an encrypted file.
#define SQLITE_HAS_CODEC 1
#include <sqlite3.h>

using namespace kx::db;
using kxdmtest::Globals;

namespace {

const QDate kBeginn = kxdesktest::kPeriodStart; // 01.08.2024

// The connection of the global data module. It is usable only while a school is open: from
// initTestCase to cleanupTestCase, except inside twoDesksBookingAtTheSameMoment, where it is
// closed and then opened again.
FbConnection &db()
{
    return dmData->DataBase();
}

// Takes amounts written with a decimal comma. Amounts with three decimals such as "9,995" are kept
// exactly, as the balances below show.
Money M(const char *german)
{
    return Money::parse(QString::fromUtf8(german)).value();
}

QVariant pupilValue(int id, const QString &field)
{
    // The column name is pasted into the SQL text while the ID is bound as a parameter, so field
    // must be a column name written in this test.
    return db().selectValue(QStringLiteral("SELECT %1 FROM Benutzer WHERE ID=:ID").arg(field),
                            {{QStringLiteral("ID"), id}});
}

Money balanceOf(int id)
{
    return FbValue(pupilValue(id, QStringLiteral("Kontostand"))).asMoney();
}

bool paidOf(int id)
{
    return pupilValue(id, QStringLiteral("LMA_Bezahlt")).toBool();
}

int count(const QString &sql, const QVariantMap &params = {})
{
    return db().selectValue(sql, params).toInt();
}

// A registered pupil owing the fee, paying 100 %.
int addPupil(const QString &name, const char *fee = "30,00")
{
    // The pupil starts with a balance of zero, so the balance comes only from the bookings the
    // test makes. Returns the new row's ID.
    return kxrows::pupil(name)
        .set({"Vorname", "Klasse", "LMA_Entgelt", "LMA_Zahlbetrag", "LMA_Anmeldung", "Kontostand"},
             {"Kim", "5a", QVariant::fromValue(M(fee)), 100, true, QVariant::fromValue(Money())})
        .insert(db());
}

TQVAccountBookingInput booking(int pupil, const char *amount, const QString &art = QStringLiteral("E"),
                               const QDate &date = QDate(2024, 9, 2),
                               const QString &kategorie = QStringLiteral("Ausleihentgelt"))
{
    // The defaults give an income ("E") on account 1, dated 02.09.2024, inside the period that
    // starts at kBeginn. A pupil of -1 stands for a booking without a pupil; it is stored with
    // BenutzerID NULL.
    TQVAccountBookingInput in;
    in.konto = 1;
    in.datum = date;
    in.kategorie = kategorie;
    in.buchungstext = QStringLiteral("Entgelt");
    in.person = QStringLiteral("Eltern");
    in.betrag = M(amount);
    in.art = art;
    in.benutzerID = pupil;
    return in;
}

// Balance and paid mark of the pupil agree with the bookings.
void checkPupil(int id)
{
    // The expected balance is computed again from the bookings, and the expected mark from the
    // fee, that balance, the payment percentage and the registration. Both are then compared with
    // what SaveAccountBooking or StorePupilPaidMark stored.
    const Money expected = PupilBalance(db(), id, kBeginn);
    QCOMPARE(balanceOf(id), expected);
    const bool paid = PupilPaidMark(PupilFee(db(), id), expected,
                                    pupilValue(id, QStringLiteral("LMA_Zahlbetrag")).toInt(),
                                    pupilValue(id, QStringLiteral("LMA_Anmeldung")).toBool());
    QCOMPARE(paidOf(id), paid);
}

// The sum of all categories of a year equals the signed sum of its income and expense.
void checkYearSums(int year)
{
    Money sum;
    for (const TQVCategorySum &c : CategorySums(db(), QDate(year, 1, 1), QDate(year, 12, 31)))
        sum += c.summe;
    // Incomes count as positive and expenses as negative. Cancelled bookings (Art 'S') are left
    // out, as they are by CategorySums.
    FbQuery q(db(), QStringLiteral("SELECT SUM(IIF(Art='E', Betrag, -Betrag)) FROM Konto WHERE Art IN ('E','A')"
                                   " AND Datum BETWEEN :A AND :B"));
    q.setParam(QStringLiteral("A"), QDate(year, 1, 1));
    q.setParam(QStringLiteral("B"), QDate(year, 12, 31));
    q.open();
    QCOMPARE(sum, q.field(0).asMoney());
}

// Desk commands of this test: "K <pupil> <amount> <kind>" books an income or expense of the
// pupil; "U <booking> <pupil> <amount> <kind>" changes a booking.
QString deskCommand(const QString &line)
{
    // This runs in a desk process, called for each line the test sends. Example: "K 12 1,25 E"
    // books an income of 1,25 for pupil 12 and answers with the new booking's ID. A refused save
    // answers "F" and the outcome number. A line of any other form answers with an empty string.
    const QStringList p = line.split(u' ');
    if (p.first() == QLatin1String("K") && p.size() == 4) {
        // The bytes are held in a local variable so that the pointer passed to booking() stays
        // valid while M parses it.
        const QByteArray amount = p.at(2).toUtf8();
        const TQVAccountBookingResult r =
            SaveAccountBooking(dmData->DataBase(), booking(p.at(1).toInt(), amount.constData(), p.at(3)), kBeginn);
        return r.saved() ? QString::number(r.bookingID) : QStringLiteral("F %1").arg(int(r.outcome));
    }
    if (p.first() == QLatin1String("U") && p.size() == 5) {
        const QByteArray amount = p.at(3).toUtf8();
        TQVAccountBookingInput in = booking(p.at(2).toInt(), amount.constData(), p.at(4));
        // A set bookingID turns the save into a change of that booking and not a new one.
        in.bookingID = p.at(1).toInt();
        const TQVAccountBookingResult r = SaveAccountBooking(dmData->DataBase(), in, kBeginn);
        return r.saved() ? QStringLiteral("1") : QStringLiteral("F %1").arg(int(r.outcome));
    }
    return QString();
}

// One row of an import file as a reader would deliver it. sachkonto becomes the booking's category
// in importRows.
TQVStagedBooking staged(const QDate &d, const char *amount, const QString &ea, const QString &name, int pupil,
                        const QString &text = QStringLiteral("Entgelt"), const QString &beleg = QString())
{
    TQVStagedBooking b;
    b.datum = d;
    b.betrag = M(amount);
    b.ea = ea;
    b.eName = name;
    b.benutzerID = pupil;
    b.buchungstext = text;
    b.belegNr = beleg;
    b.sachkonto = QStringLiteral("Ausleihentgelt");
    return b;
}

QList<TQVImportRow> importRows(const QList<TQVStagedBooking> &rows)
{
    QList<TQVImportRow> in;
    for (int i = 0; i < rows.size(); ++i) {
        TQVImportRow r;
        // index counts from 0, while rowNumber counts from 1 and is what a refusal reports as
        // failedRow.
        r.index = i;
        r.rowNumber = i + 1;
        // Points into rows, so the list passed in must outlive the returned rows and must not be
        // changed while they are in use.
        r.row = &rows.at(i);
        r.person = rows.at(i).eName;
        r.buchungstext = rows.at(i).buchungstext;
        r.kategorie = rows.at(i).sachkonto;
        in << r;
    }
    return in;
}

} // namespace

class TestAccountBookings : public QObject
{
    Q_OBJECT

    std::unique_ptr<Globals> m_g;
    // Holds the SQLite and DTAUS files written by budgetProgramFile and directDebitSelection.
    QTemporaryDir m_files;

private slots:
    void initTestCase()
    {
        // Globals comes first: it moves the home and data folders to temporary ones and creates
        // the global data module that the opening below uses.
        m_g = std::make_unique<Globals>();
        QVERIFY(m_g->isValid());
        LendingParams = new TQVKornalis();
        // The period start that the bookings are measured against. LendingParams is deleted in
        // cleanupTestCase.
        LendingParams->LMABeginn = kBeginn;
        QVERIFY(Globals::openLocal(QStringLiteral("Konten")));
    }

    void cleanupTestCase()
    {
        // The school is closed while dmData still exists; resetting the globals last deletes
        // dmData.
        dmData->DBClose();
        delete LendingParams;
        LendingParams = nullptr;
        m_g.reset();
    }

    void init()
    {
        // Every test starts with empty bookings, pupils, copies, packages and titles in the same
        // school.
        for (const char *t : {"Konto", "Benutzer", "Bestand", "LMP", "Titel"})
            db().execute(QStringLiteral("DELETE FROM %1").arg(QLatin1String(t)));
    }

    // ---- single bookings

    void newBookingsCountInThePeriodOnly()
    {
        const int kim = addPupil(QStringLiteral("Adler"));
        QVERIFY(SaveAccountBooking(db(), booking(kim, "20,00"), kBeginn).saved());
        QCOMPARE(balanceOf(kim), M("20,00"));
        QVERIFY(!paidOf(kim));
        // the fee less half a cent pays
        QVERIFY(SaveAccountBooking(db(), booking(kim, "9,995"), kBeginn).saved());
        // 20,00 + 9,995 = 29,995, which is the fee of 30,00 less 0,005.
        QVERIFY(paidOf(kim));
        // An expense lowers the balance: 29,995 − 5,00 = 24,995, below the fee, so the mark is
        // cleared again.
        QVERIFY(SaveAccountBooking(db(), booking(kim, "5,00", QStringLiteral("A")), kBeginn).saved());
        QCOMPARE(balanceOf(kim), M("24,995"));
        QVERIFY(!paidOf(kim));
        // the day before the period: saved, balance and mark as they were; the first day counts
        QVERIFY(SaveAccountBooking(db(), booking(kim, "100,00", QStringLiteral("E"), kBeginn.addDays(-1)), kBeginn)
                    .saved());
        // The booking of 31.07.2024 is saved but leaves the balance at 24,995.
        QCOMPARE(balanceOf(kim), M("24,995"));
        QVERIFY(SaveAccountBooking(db(), booking(kim, "5,00", QStringLiteral("E"), kBeginn), kBeginn).saved());
        // A booking dated kBeginn itself counts: 24,995 + 5,00 = 29,995, and the pupil is paid
        // again.
        QCOMPARE(balanceOf(kim), M("29,995"));
        QVERIFY(paidOf(kim));
        checkPupil(kim);
        // All five bookings are stored, including the one before the period.
        QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM Konto")), 5);
    }

    void bookingForAPupilThatDoesNotExistIsRefused()
    {
        const TQVAccountBookingResult r = SaveAccountBooking(db(), booking(4711, "20,00"), kBeginn);
        QCOMPARE(r.outcome, TQVAccountBookingResult::NoSuchPupil);
        QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM Konto")), 0);
        // a booking without a pupil needs none
        QVERIFY(SaveAccountBooking(db(), booking(-1, "20,00"), kBeginn).saved());
        QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM Konto WHERE BenutzerID IS NULL")), 1);
    }

    void changedBookingKeepsItsKindAndRecomputesBothPupils()
    {
        const int a = addPupil(QStringLiteral("Adler"));
        const int b = addPupil(QStringLiteral("Bauer"));
        const int id = SaveAccountBooking(db(), booking(a, "30,00"), kBeginn).bookingID;
        // 30,00 equals the fee, so pupil a is paid.
        QVERIFY(paidOf(a));
        // moved to the other pupil with another amount
        TQVAccountBookingInput in = booking(b, "12,00");
        in.bookingID = id;
        TQVAccountBookingResult r = SaveAccountBooking(db(), in, kBeginn);
        QVERIFY(r.saved());
        QCOMPARE(balanceOf(a), Money());
        QVERIFY(!paidOf(a));
        QCOMPARE(balanceOf(b), M("12,00"));
        // The result lists both affected pupils, the former one first.
        QCOMPARE(r.pupils, (QList<int>{a, b}));
        // a cancelled booking changed stays cancelled and counts nowhere
        QCOMPARE(ChangeBooking(db(), id, TQVBookingAction::Cancel, kBeginn).outcome, TQVBookingChangeResult::Done);
        in = booking(-1, "13,00", QStringLiteral("S"));
        in.bookingID = id;
        QVERIFY(SaveAccountBooking(db(), in, kBeginn).saved());
        QCOMPARE(db().selectValue(QStringLiteral("SELECT Art FROM Konto WHERE ID=:ID"), {{QStringLiteral("ID"), id}})
                     .toString(),
                 QStringLiteral("S"));
        // without a pupil the stored one stays
        QCOMPARE(db().selectValue(QStringLiteral("SELECT BenutzerID FROM Konto WHERE ID=:ID"), {{QStringLiteral("ID"), id}})
                     .toInt(),
                 b);
        // The cancelled booking still belongs to b but adds nothing to b's balance.
        QCOMPARE(balanceOf(b), Money());
        // a booking that is gone
        in.bookingID = id + 1000;
        // The ID of a booking that was never made gives NotFound and not a new booking.
        QCOMPARE(SaveAccountBooking(db(), in, kBeginn).outcome, TQVAccountBookingResult::NotFound);
    }

    void anySequenceLeavesBalancesMarksAndSumsExact()
    {
        QList<int> pupils;
        for (const char *n : {"Adler", "Bauer", "Chen"})
            pupils << addPupil(QString::fromLatin1(n), "25,00");
        // A fixed seed makes every run take the same 120 steps, so a failure can be repeated.
        QRandomGenerator rnd(20260907);
        QList<int> bookings;
        const QList<QDate> dates{QDate(2024, 7, 31), QDate(2024, 8, 1), QDate(2024, 12, 31), QDate(2025, 1, 1)};
        const QStringList cats{QStringLiteral("Ausleihentgelt"), QStringLiteral("Sonstiges"), QString()};
        for (int step = 0; step < 120; ++step) {
            // Values 0–4 save a new booking (always when none is left), 5–7 change one, 8 cancels
            // one and 9 deletes one.
            const int what = rnd.bounded(10);
            // About one booking in four has no pupil.
            const int pupil = rnd.bounded(4) == 0 ? -1 : pupils.at(rnd.bounded(pupils.size()));
            // Amounts from 1,10 to 1999,98: a whole part of 1–1999 and cents of 10–98, as bounded
            // excludes the upper limit.
            const QByteArray amount = QByteArray::number(rnd.bounded(1, 2000)) + ',' + QByteArray::number(rnd.bounded(10, 99));
            // Two thirds incomes, one third expenses. The dates sit on both sides of the period
            // start and of the turn of the year, and one category is empty.
            TQVAccountBookingInput in = booking(pupil, amount.constData(), rnd.bounded(3) ? QStringLiteral("E")
                                                                                            : QStringLiteral("A"),
                                                dates.at(rnd.bounded(dates.size())), cats.at(rnd.bounded(cats.size())));
            if (what < 5 || bookings.isEmpty()) {
                const TQVAccountBookingResult r = SaveAccountBooking(db(), in, kBeginn);
                QVERIFY(r.saved());
                bookings << r.bookingID;
            } else if (what < 8) {
                in.bookingID = bookings.at(rnd.bounded(bookings.size()));
                QVERIFY(SaveAccountBooking(db(), in, kBeginn).saved());
            } else {
                // The booking leaves the list, so it is never changed, cancelled or deleted again.
                const int id = bookings.takeAt(rnd.bounded(bookings.size()));
                const TQVBookingAction action = what == 8 ? TQVBookingAction::Cancel : TQVBookingAction::Delete;
                QCOMPARE(ChangeBooking(db(), id, action, kBeginn).outcome, TQVBookingChangeResult::Done);
            }
            // ChangeBooking keeps the balance; the paid mark follows the next booking of the pupil
            for (int p : std::as_const(pupils))
                QCOMPARE(balanceOf(p), PupilBalance(db(), p, kBeginn));
        }
        for (int p : std::as_const(pupils)) {
            // The marks are stored before the check, as they may lag behind the last
            // ChangeBooking.
            StorePupilPaidMark(db(), p);
            checkPupil(p);
        }
        // Every date used falls in 2024 or 2025, so these two years cover all bookings.
        for (int year : {2024, 2025})
            checkYearSums(year);
    }

    void categorySumsOfAYear()
    {
        const int kim = addPupil(QStringLiteral("Adler"));
        // A pupil of 0 or below is written as NULL.
        auto add = [](int pupil, const char *amount, const char *art, QDate d, const QString &kat) {
            kxrows::booking(pupil > 0 ? QVariant(pupil) : QVariant(), QString::fromLatin1(art), M(amount), d)
                .set(QStringLiteral("Kategorie"), kat)
                .insert(db());
        };
        add(kim, "30,00", "E", QDate(2025, 1, 1), QStringLiteral("Ausleihentgelt"));
        add(kim, "5,00", "A", QDate(2025, 12, 31), QStringLiteral("Ausleihentgelt"));
        add(-1, "12,34", "A", QDate(2025, 6, 1), QStringLiteral("Lernmittelkauf"));
        add(-1, "99,00", "S", QDate(2025, 6, 1), QStringLiteral("Verwaltung"));
        add(-1, "1,00", "E", QDate(2025, 6, 2), QString());
        // The bookings of 01.01.2026 and 31.12.2024 fall outside the year, while the one of
        // 31.12.2025 counts: Ausleihentgelt is 30,00 − 5,00 = 25,00. Verwaltung does not appear
        // because its only booking in 2025 is cancelled.
        add(-1, "7,00", "E", QDate(2026, 1, 1), QStringLiteral("Verwaltung"));
        add(-1, "8,00", "E", QDate(2024, 12, 31), QStringLiteral("Verwaltung"));
        const QList<TQVCategorySum> sums = CategorySums(db(), QDate(2025, 1, 1), QDate(2025, 12, 31));
        QStringList shown;
        for (const TQVCategorySum &s : sums)
            shown << s.kategorie + u'=' + s.summe.toString();
        // no category first, cancelled bookings left out, expenses alone negative
        QCOMPARE(shown, (QStringList{QStringLiteral("=1,00"), QStringLiteral("Ausleihentgelt=25,00"),
                                     QStringLiteral("Lernmittelkauf=-12,34")}));
    }

    // ---- claims

    void claimPaymentBooksAndClearsTogether()
    {
        const int kim = addPupil(QStringLiteral("Adler"));
        const int atlas = kxrows::title(QStringLiteral("Atlas")).set(QStringLiteral("Kaufpreis"), M("20,00")).insert(db());
        const int bio = kxrows::title(QStringLiteral("Biologie")).set(QStringLiteral("Kaufpreis"), M("40,00")).insert(db());
        const int c1 = kxrows::copy(atlas, QStringLiteral("A"))
                           .set({"BenutzerID", "ANZ_Ausleihen", "Ausleihdatum"}, {kim, 3, QDate(2024, 9, 1)})
                           .insert(db());
        const int c2 = kxrows::copy(bio, QStringLiteral("A")).set({"BenutzerID", "ANZ_Ausleihen"}, {kim, 1}).insert(db());
        // This third copy, with status "L", is not among the pupil's claims, and it stays with the
        // pupil after ClearClaims.
        kxrows::copy(atlas, QStringLiteral("L")).set(QStringLiteral("BenutzerID"), kim).insert(db());

        QCOMPARE(LoadClaimPupils(db(), QString(), -1).size(), 1);
        QCOMPARE(LoadClaimPupils(db(), QStringLiteral("6b"), -1).size(), 0);
        const QList<TQVClaim> claims = LoadClaims(db(), kim, -1, 25);
        QCOMPARE(claims.size(), 2);
        QCOMPARE(claims.at(0).zeitwert, M("5,00"));  // 20,00 after three lendings at 25 %
        // 40,00 less one lending at 25 % = 30,00.
        QCOMPARE(claims.at(1).zeitwert, M("30,00"));

        // the clearing fails: the payment is not booked either
        db().execute(QStringLiteral("CREATE EXCEPTION KX_TEST_BESTAND 'gesperrt'"));
        // The trigger makes the clearing fail only at c2, after c1 may already have been changed.
        // The checks below show that the booking and c1's change are both undone.
        db().execute(QStringLiteral("CREATE TRIGGER KX_TEST_BESTAND FOR BESTAND BEFORE UPDATE AS BEGIN "
                                    "IF (OLD.ID = %1) THEN EXCEPTION KX_TEST_BESTAND; END")
                         .arg(c2));
        TQVAccountBookingInput pay = booking(kim, "35,00");
        pay.kategorie = QStringLiteral("LM-Ersatz");
        // 35,00 is the sum of the two time values, 5,00 + 30,00.
        TQVClaimResult r = PayClaims(db(), pay, {c1, c2}, kBeginn);
        QCOMPARE(r.outcome, TQVClaimResult::Failed);
        QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM Konto")), 0);
        QCOMPARE(balanceOf(kim), Money());
        QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM Bestand WHERE BenutzerID=:P AND Status='A'"),
                       {{QStringLiteral("P"), kim}}),
                 2);
        // Both objects are dropped so that the later clearings succeed.
        db().execute(QStringLiteral("DROP TRIGGER KX_TEST_BESTAND"));
        db().execute(QStringLiteral("DROP EXCEPTION KX_TEST_BESTAND"));

        // paying the listed claim (a title filter): only that one is cleared
        r = PayClaims(db(), pay, {c1}, kBeginn);
        QVERIFY(r.done());
        QCOMPARE(r.cleared, 1);
        // The whole payment of 35,00 is booked, although only c1 was cleared.
        QCOMPARE(balanceOf(kim), M("35,00"));
        QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM Bestand WHERE ID=:C AND BenutzerID IS NULL AND "
                                      "Ausleihdatum IS NULL AND Status='A'"),
                       {{QStringLiteral("C"), c1}}),
                 1);
        QCOMPARE(LoadClaims(db(), kim, -1, 25).size(), 1);
        // clearing all claims of the pupil leaves lent copies alone
        QCOMPARE(ClearClaims(db(), kim, {}).cleared, 1);
        QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM Bestand WHERE BenutzerID=:P"), {{QStringLiteral("P"), kim}}), 1);
        QVERIFY(LoadClaimPupils(db(), QString(), -1).isEmpty());
    }

    // ---- import

    void importIsOneTransactionAndOverwritesRepeatedBookings()
    {
        const int kim = addPupil(QStringLiteral("Adler"));
        QList<TQVStagedBooking> rows{
            staged(QDate(2024, 9, 3), "30,00", QStringLiteral("E"), QStringLiteral("Eltern Adler"), kim),
            staged(QDate(2024, 9, 3), "10,00", QStringLiteral("E"), QStringLiteral("Spende"), -1,
                   QStringLiteral("*")),
            // the same booking twice on one day: both are booked
            staged(QDate(2024, 9, 3), "10,00", QStringLiteral("E"), QStringLiteral("Spende"), -1,
                   QStringLiteral("*")),
            staged(QDate(2024, 9, 4), "4,00", QStringLiteral("A"), QStringLiteral("Bank"), -1,
                   QStringLiteral("Gebühr"), QStringLiteral("K-12"))};
        // The third argument is the account number; the repeat below uses 0, and the check of
        // Konto=0 shows that it replaced the account of every booking.
        TQVImportResult r = TakeOverBookings(db(), importRows(rows), 1, kBeginn);
        QCOMPARE(r.outcome, TQVImportResult::Done);
        QCOMPARE(r.taken, 4);
        QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM Konto")), 4);
        // The two rows with the text "*" are the ones stored as "Zahlungseingang".
        QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM Konto WHERE Buchungstext='Zahlungseingang'")), 2);
        QCOMPARE(balanceOf(kim), M("30,00"));
        QVERIFY(paidOf(kim));

        // the same file again: every booking overwritten, none added (also those without a pupil)
        rows[3].buchungstext = QStringLiteral("GEBÜHR"); // case does not count
        r = TakeOverBookings(db(), importRows(rows), 0, kBeginn);
        QCOMPARE(r.outcome, TQVImportResult::Done);
        // All four rows match stored bookings, even with the text now in capitals, so the count
        // stays at 4.
        QCOMPARE(r.overwritten, 4);
        QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM Konto")), 4);
        QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM Konto WHERE Konto=0")), 4);
        QCOMPARE(balanceOf(kim), M("30,00"));

        // a row for a pupil that does not exist stops the take-over: nothing of it is booked
        QList<TQVStagedBooking> bad{
            staged(QDate(2024, 9, 10), "5,00", QStringLiteral("E"), QStringLiteral("Eltern"), kim),
            staged(QDate(2024, 9, 10), "6,00", QStringLiteral("E"), QStringLiteral("Eltern"), 999999)};
        r = TakeOverBookings(db(), importRows(bad), 1, kBeginn);
        QCOMPARE(r.outcome, TQVImportResult::Refused);
        // failedRow is the rowNumber of the second row. The first row, valid on its own, is not
        // booked either.
        QCOMPARE(r.failedRow, 2);
        QVERIFY2(r.message.contains(QStringLiteral("999999")), qPrintable(r.message));
        QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM Konto")), 4);
        QCOMPARE(balanceOf(kim), M("30,00"));

        // mended, the same rows go in
        bad[1].benutzerID = -1;
        r = TakeOverBookings(db(), importRows(bad), 1, kBeginn);
        QCOMPARE(r.outcome, TQVImportResult::Done);
        // 4 + 2 = 6 bookings.
        QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM Konto")), 6);

        // a cancel between rows books nothing; rows taken over before are skipped
        QList<TQVStagedBooking> more{staged(QDate(2024, 9, 11), "1,00", QStringLiteral("E"), QStringLiteral("A"), kim),
                                     staged(QDate(2024, 9, 11), "2,00", QStringLiteral("E"), QStringLiteral("B"), kim)};
        // The callback answers false once one row is done, so the take-over stops as Cancelled and
        // even that first row is not kept.
        r = TakeOverBookings(db(), importRows(more), 1, kBeginn, [](int done, int) { return done < 1; });
        QCOMPARE(r.outcome, TQVImportResult::Cancelled);
        QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM Konto")), 6);
        // A row marked as imported is skipped, so only the row with index 1 is booked.
        more[0].imported = true;
        r = TakeOverBookings(db(), importRows(more), 1, kBeginn);
        QCOMPARE(r.taken, 1);
        QCOMPARE(r.skipped, 1);
        QCOMPARE(r.bookedIndexes, QList<int>{1});
        checkPupil(kim);
    }

    void budgetProgramFile()
    {
        const QString plain = m_files.filePath(QStringLiteral("haushalt.db"));
        const QString locked = m_files.filePath(QStringLiteral("verschluesselt.db"));
        const QString lacking = m_files.filePath(QStringLiteral("unvollstaendig.db"));
        auto make = [](const QString &file, const QByteArray &key, const char *table) {
            sqlite3 *s = nullptr;
            QCOMPARE(sqlite3_open(QFile::encodeName(file).constData(), &s), SQLITE_OK);
            // Only the encrypted file gets a key, so the other two files stay plain SQLite.
            if (!key.isEmpty())
                QCOMPARE(sqlite3_key(s, key.constData(), int(key.size())), SQLITE_OK);
            QCOMPARE(sqlite3_exec(s, table, nullptr, nullptr, nullptr), SQLITE_OK);
            sqlite3_close(s);
        };
        const char *full =
            "CREATE TABLE Buchungen (ID INTEGER, EMPFName TEXT, Buchungstext TEXT, BuchungsNr INTEGER, EA TEXT,"
            " Betrag REAL, BuchungsDatum TEXT, BelegNr TEXT, Sachkonto TEXT, Bemerkung TEXT);"
            "INSERT INTO Buchungen VALUES (7, 'Eltern Ünal', 'Entgelt', 1001, 'E', 25.5, '2025-02-03 00:00:00', 'B1',"
            " 'Ausleihentgelt', 'Notiz');"
            "INSERT INTO Buchungen VALUES (8, 'Verlag', 'Kauf', 1002, '', -12.25, '2025-02-04', NULL, NULL, NULL);"
            "INSERT INTO Buchungen VALUES (9, '', 'ohne Namen', 1003, 'E', 5, '2025-02-05', NULL, NULL, NULL);"
            "INSERT INTO Buchungen VALUES (10, 'Null', 'kein Betrag', 1004, 'E', 0, '2025-02-05', NULL, NULL, NULL);";
        make(plain, QByteArray(), full);
        make(locked, "geheim", full);
        make(lacking, QByteArray(), "CREATE TABLE Buchungen (EMPFName TEXT, Betrag REAL);");

        TQVBookingReadResult r = BookingReaderFor(plain)->read(plain, {});
        QVERIFY2(r.complete(), qPrintable(r.error));
        // Of the four rows, the one without a name (ID 9) and the one with an amount of 0 (ID 10)
        // are not returned.
        QCOMPARE(r.rows.size(), 2);
        QCOMPARE(r.rows.at(0).eName, QStringLiteral("Eltern Ünal"));
        QCOMPARE(r.rows.at(0).betrag, M("25,50"));
        // The time part of "2025-02-03 00:00:00" is dropped.
        QCOMPARE(r.rows.at(0).datum, QDate(2025, 2, 3));
        QCOMPARE(r.rows.at(0).idQuelle, 7);
        QCOMPARE(r.rows.at(0).buchungsNr, QStringLiteral("1001"));
        QCOMPARE(r.rows.at(0).bemerkung, QStringLiteral("Notiz"));
        // Row 8 has no kind and a negative amount; it is read as an expense of 12,25.
        QCOMPARE(r.rows.at(1).ea, QStringLiteral("A"));
        QCOMPARE(r.rows.at(1).betrag, M("12,25"));

        r = BookingReaderFor(locked)->read(locked, {});
        QVERIFY(r.rows.isEmpty());
        // A keyed file gives no rows; the error text is checked for the word the reader uses.
        QVERIFY2(r.error.contains(QStringLiteral("unverschlüsselte")), qPrintable(r.error));
        r = BookingReaderFor(lacking)->read(lacking, {});
        QVERIFY(r.rows.isEmpty());
        // The table lacks the Buchungstext column, and the error names it.
        QVERIFY2(r.error.contains(QStringLiteral("Buchungstext")), qPrintable(r.error));
        // No reader exists for a PDF file name.
        QVERIFY(!BookingReaderFor(QStringLiteral("x.pdf")));
    }

    // ---- direct debits

    void directDebitSelection()
    {
        auto pupil = [](const char *name, const char *fee, const char *balance, const QVariant &paid,
                        const char *klasse, const char *blz = "100 200 30") {
            return kxrows::pupil(QString::fromLatin1(name))
                .set({"Vorname", "Klasse", "Bankeinzug", "LMA_Bezahlt", "LMA_Entgelt", "Kontostand", "Kontoinhaber",
                      "Kontonummer", "BLZ"},
                     {"Tom", klasse, true, paid, QVariant::fromValue(M(fee)), QVariant::fromValue(M(balance)),
                      "Eltern", "12 34 56", blz})
                .insert(db());
        };
        // Genau owes 30,00 − 29,00 = 1,00, and its paid mark is NULL.
        const int exact = pupil("Genau", "30,00", "29,00", QVariant(), "5a");
        // Knapp owes 0,99; it is selected but is not one of the three the preview takes.
        pupil("Knapp", "30,00", "29,01", false, "5a");
        // Guthaben has paid more than the fee.
        pupil("Guthaben", "30,00", "31,00", QVariant(), "5a");
        pupil("Bezahlt", "30,00", "0,00", true, "5a");
        // Andere has no bank code, so BuildDtaFile refuses it below.
        const int other = pupil("Andere", "12,50", "0,00", false, "6b", "");
        // Bar has no bank collection set.
        kxrows::pupil(QStringLiteral("Bar")).set({"Klasse", "LMA_Entgelt"}, {"5a", QVariant::fromValue(M("9,00"))}).insert(db());
        // a package pupil pays the package's fee at the percentage
        db().execute(QStringLiteral("INSERT INTO LMP (NR, KZ, LPreis) VALUES (20, 'P', 40)"));
        // 40 at 50 % gives 20,00.
        const int paket = kxrows::pupil(QStringLiteral("Paket"))
                              .set({"Klasse", "Bankeinzug", "Lernmittelpaket", "LMA_Zahlbetrag", "Kontoinhaber",
                                    "Kontonummer", "BLZ"},
                                   {"5a", true, 20, 50, "Eltern P", "99", "10020030"})
                              .insert(db());

        const QList<TQVDtaPupil> all = LoadDtaSelection(db(), QStringLiteral("<alle>"));
        QCOMPARE(all.size(), 5); // the paid one and the one without bank collection are not selected
        const TQVDtaPreview preview = DtaPreview(all);
        QCOMPARE(preview.taken, 3);
        QCOMPARE(preview.sum, M("33,50")); // 1,00 + 12,50 + 20,00
        QCOMPARE(LoadDtaSelection(db(), QStringLiteral("6b")).size(), 1);

        TDtausAccount sender{QStringLiteral("Förderverein"), 4711, 37050198};
        const TQVDtaFile file = BuildDtaFile(all, sender, QDate(2026, 9, 7));
        // Three taken, less Andere without a bank code, leaves two bookings: Genau and Paket.
        QCOMPARE(file.bookings, 2);
        QCOMPARE(file.refused.size(), 1); // no bank code
        QCOMPARE(file.refused.at(0).id, other);
        const TDtausFile back = ReadDtaus(file.data);
        QVERIFY2(back.ok(), qPrintable(back.error));
        // The blanks of "12 34 56" and "100 200 30" are dropped when the numbers are written.
        QCOMPARE(back.bookings.at(0).konto, qint64(123456));
        QCOMPARE(back.bookings.at(0).blz, qint64(10020030));
        QCOMPARE(back.bookings.at(0).betrag, M("1,00"));
        // The lines of the purpose are the fixed text, "S" with the pupil's ID, and the surname
        // and first name in capitals.
        QCOMPARE(back.bookings.at(0).verwendungszweck,
                 (QStringList{QStringLiteral("LERNMITTELAUSLEIHE"), QStringLiteral("S %1").arg(exact),
                              QStringLiteral("GENAU TOM")}));
        QCOMPARE(back.bookings.at(1).betrag, M("20,00"));
        Q_UNUSED(paket);

        // the file is written whole or not at all
        QString error;
        const QString target = m_files.filePath(QStringLiteral("DTAUS0.TXT"));
        QVERIFY(WriteDtaFile(target, file.data, &error));
        QFile f(target);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), file.data);
        // The folder "fehlt" does not exist, so the write fails and the error names the file.
        QVERIFY(!WriteDtaFile(m_files.filePath(QStringLiteral("fehlt/DTAUS0.TXT")), file.data, &error));
        QVERIFY(error.contains(QStringLiteral("DTAUS0.TXT")));

        // every bank-collection pupil is marked, whatever the class and the amount
        QCOMPARE(MarkBankCollectionPaid(db()), 6);
        QVERIFY(LoadDtaSelection(db(), QString()).isEmpty());
        // Only Bar, without bank collection, is left unpaid.
        QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM Benutzer WHERE LMA_Bezahlt IS NOT TRUE")), 1);
    }

    void senderFieldsAreCheckedByName_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("konto");
        QTest::addColumn<QString>("blz");
        QTest::addColumn<QString>("field");
        QTest::newRow("no name") << QString() << "4711" << "37050198" << "Auftraggeber Name:";
        QTest::newRow("account with letters") << "Schule" << "47x1" << "37050198" << "Auftraggeber Konto:";
        QTest::newRow("account of 11 digits") << "Schule" << "12345678901" << "37050198" << "Auftraggeber Konto:";
        QTest::newRow("account 0") << "Schule" << "0" << "37050198" << "Auftraggeber Konto:";
        QTest::newRow("bank code of 7 digits") << "Schule" << "4711" << "3705019" << "Auftraggeber BLZ:";
        QTest::newRow("empty bank code") << "Schule" << "4711" << "" << "Auftraggeber BLZ:";
        // The only valid row: the blanks are removed, giving 4711 and 37050198.
        QTest::newRow("good, with blanks") << "Schule" << "47 11" << "370 501 98" << "";
    }

    void senderFieldsAreCheckedByName()
    {
        QFETCH(QString, name);
        QFETCH(QString, konto);
        QFETCH(QString, blz);
        QFETCH(QString, field);
        QString error;
        const std::optional<TDtausAccount> s = ParseDtaSender(name, konto, blz, &error);
        // A value is returned exactly when the row expects no error.
        QCOMPARE(!s.has_value(), !field.isEmpty());
        // On the valid row field is empty, and contains("") is true for any string, so this check
        // always passes there.
        QVERIFY2(error.contains(field), qPrintable(error));
        if (s) {
            QCOMPARE(s->konto, qint64(4711));
            QCOMPARE(s->blz, qint64(37050198));
        }
    }

    // ---- two desks

    // Two desks at once work on a school only through a server: the school is served while they
    // book, then opened here again.
    void twoDesksBookingAtTheSameMoment()
    {
        QList<int> pupils;
        // A fee of 250,00 is higher than the at most 96 × 2,50 booked for a pupil, so the pupils
        // stay unpaid all along.
        for (const char *n : {"Adler", "Bauer"})
            pupils << addPupil(QString::fromLatin1(n), "250,00");
        // The school is closed here because the server attaches the same file, and no other
        // process may open it locally while it is served.
        dmData->DBClose();
        kxdmtest::Server server;
        kxdesktest::DeskTarget target;
        target.dataDir = m_g->dataDir();
        target.school = QStringLiteral("konten");
        target.password = QStringLiteral("Konten-Server-5");
        QString error;
        // The alias is written in lower case, and the file is that of the folder "Konten".
        QVERIFY2(server.start(target.school, TdmData::DatabaseFile(m_g->schoolDir(QStringLiteral("Konten"))),
                              target.password, &error),
                 qPrintable(error));
        target.port = server.port();
        kxdesktest::Desk d1;
        kxdesktest::Desk d2;
        QVERIFY2(d1.start(target, &error), qPrintable(error));
        QVERIFY2(d2.start(target, &error), qPrintable(error));
        QList<int> ids;
        for (int round = 0; round < 60; ++round) {
            const int pupil = pupils.at(round % 2);
            // Rounds 4, 9, …, 59 are changes: 12 rounds. Both commands are sent before either
            // answer is read, so the two changes run at the same time.
            if (round % 5 == 4 && ids.size() >= 2) {
                // both change bookings of the same pupils at the same moment
                d1.send(QStringLiteral("U %1 %2 3,00 E").arg(ids.at(ids.size() - 1)).arg(pupils.at(0)));
                d2.send(QStringLiteral("U %1 %2 4,00 A").arg(ids.at(ids.size() - 2)).arg(pupils.at(1)));
                QCOMPARE(d1.answer(), QStringLiteral("1"));
                QCOMPARE(d2.answer(), QStringLiteral("1"));
                continue;
            }
            // Both desks book for the same pupil in the same round.
            d1.send(QStringLiteral("K %1 1,25 E").arg(pupil));
            d2.send(QStringLiteral("K %1 2,50 E").arg(pupil));
            const QString a1 = d1.answer();
            const QString a2 = d2.answer();
            bool ok1 = false;
            bool ok2 = false;
            // A refusal answers "F …", which does not convert to a number, so the check below
            // fails.
            ids << a1.toInt(&ok1) << a2.toInt(&ok2);
            QVERIFY2(ok1 && ok2, qPrintable(a1 + u'|' + a2));
        }
        QVERIFY2(d1.finish(&error), qPrintable(error));
        QVERIFY2(d2.finish(&error), qPrintable(error));
        // The server must end before the school is opened locally again.
        server.stop();
        QVERIFY(Globals::openLocal(QStringLiteral("Konten")));
        // 48 booking rounds, two bookings each: 96. The 12 change rounds add none.
        QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM Konto")), 96);
        Money total;
        for (int p : std::as_const(pupils)) {
            checkPupil(p);
            total += balanceOf(p);
        }
        FbQuery q(db(), QStringLiteral("SELECT SUM(IIF(Art='E', Betrag, -Betrag)) FROM Konto"));
        q.open();
        QCOMPARE(total, q.field(0).asMoney());
        checkYearSums(2024);
        // the kept day sums agree with the bookings
        QCOMPARE(AccountBalance(db(), QDate(2024, 12, 31), -1), total);
    }
};

int main(int argc, char **argv)
{
    // When the program is started as a desk, it answers command lines through deskCommand in
    // DeskMain and runs no tests.
    if (kxdesktest::IsDeskCall(argc, argv)) {
        kxdesktest::SetDeskCommands(deskCommand);
        return kxdesktest::DeskMain(argc, argv);
    }
    QCoreApplication app(argc, argv);
    TestAccountBookings t;
    return QTest::qExec(&t, argc, argv);
}

#include "tst_accountbookings.moc"
