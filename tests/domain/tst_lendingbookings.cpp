// The bookings of the lending and return desks on a real school database: what lending,
// returning (plain, retired with and without claim, retired after the maximum of lendings) and
// undoing write to the copy, the lending log and the title's counters; every refusal writes
// nothing; a statement that fails leaves nothing half-written; a read-only school is refused; a
// booking whose commit went unanswered is confirmed by its own rows only.

#include "firebird/fbconnection.h"
#include "firebird/fbquery.h"
#include "domain/lending/lendingbookings.h"
#include "support_fb.h"
#include "support_rows.h"
#include "support_school.h"

#include <QtCore/QProcess>
#include <QtTest/QTest>

using namespace kx::db;

namespace {

// Fixed dates let the log strings be compared verbatim, e.g. a lending on kLendDate logs "A
// 2025-08-18 <pupil ID>" and a return on kReturnDate logs "R 2026-06-26 <pupil ID>". kOldGRDatum
// is a return date set before the booking: it must survive a lending without a fixed return date
// and an undo, and be cleared by a plain return.
const QDate kLendDate(2025, 8, 18);
const QDate kReturnDate(2026, 6, 26);
const QDate kOldGRDatum(2025, 7, 1);

// Thrown inside a booking's transaction: the booking is lost as a server that dies before the
// commit loses it.
struct LostBeforeCommit
{
};

// One Bestand row as copy() reads it, in the SELECT's column order; pupil and lendings stay
// QVariant so a NULL column can be told apart from 0.
struct CopyRow
{
    QString status;
    QVariant pupil;
    QDate ausleihdatum;
    QDate grDatum;
    QString zustand;
    QVariant lendings;
    QDate abgangsdatum;
};

} // namespace

class TestLendingBookings : public QObject
{
    Q_OBJECT

    FbConnection m_db;
    // Title IDs are given by hand and counted up from 1, so each test works on its own title and
    // the counters it checks see only that test's copies.
    int m_next = 0;

    void exec(const QString &sql, const QVariantMap &params = {}) { m_db.execute(sql, params); }

    // A title with NULL counters and a pupil; returns the title ID.
    int addTitle()
    {
        // The same counter serves every test function, so IDs never repeat within one run of the
        // school created in initTestCase.
        const int tid = ++m_next;
        kxrows::title(QStringLiteral("Mathematik 7")).id(tid).insert(m_db);
        return tid;
    }
    int addPupil(const QString &name = QStringLiteral("Berger"))
    {
        // Vorname and Klasse feed the holder text a refused lending reports, e.g. "Adler, Lena 7b
        // SID 5" for the pupil named "Adler" with ID 5.
        return kxrows::pupil(name).set({"Vorname", "Klasse"}, {"Lena", "7b"}).insert(m_db);
    }
    // A copy of the title; lendings NULL unless given.
    int addCopy(int tid, const QString &status, const QVariant &pupil = QVariant(),
                const QVariant &lendings = QVariant(), const QDate &grDatum = QDate())
    {
        // A copy with a pupil also gets a past Ausleihdatum so it looks like a real lending;
        // without a pupil that column stays NULL. Zustand always starts as "N", and GRDatum is
        // NULL unless a valid date is given.
        return kxrows::copy(tid, status)
            .set({"BenutzerID", "ANZ_Ausleihen", "GRDatum", "Zustand", "Ausleihdatum"},
                 {pupil, lendings, grDatum.isValid() ? QVariant(grDatum) : QVariant(), "N",
                  pupil.isValid() ? QVariant(QDate(2024, 9, 1)) : QVariant()})
            .insert(m_db);
    }
    // Assumes the row exists; fields are read by position, matching the order of CopyRow's
    // members.
    CopyRow copy(int id)
    {
        FbQuery q(m_db,
                  QStringLiteral("SELECT Status, BenutzerID, Ausleihdatum, GRDatum, Zustand, ANZ_Ausleihen,"
                                 " Abgangsdatum FROM Bestand WHERE ID=:id"));
        q.setParam(QStringLiteral("id"), id);
        q.open();
        return {q.field(0).asString(), q.field(1).variant(), q.field(2).asDate(), q.field(3).asDate(),
                q.field(4).asString(), q.field(5).variant(), q.field(6).asDate()};
    }
    // "ANZ_Bestand/ANZ_Ausleihe" of the title.
    QString counters(int tid)
    {
        FbQuery q(m_db, QStringLiteral("SELECT ANZ_Bestand, ANZ_Ausleihe FROM Titel WHERE ID=:id"));
        q.setParam(QStringLiteral("id"), tid);
        q.open();
        // A NULL counter turns into an empty string, so a title whose counters were never written
        // reads "/" and one with stock 2 and one lent reads "2/1".
        return q.field(0).variant().toString() + u'/' + q.field(1).variant().toString();
    }
    // The log rows of the copy as "Vorgang Datum BenutzerID", oldest first.
    QStringList log(int copyID)
    {
        FbQuery q(m_db,
                  QStringLiteral(
                      "SELECT Vorgang, Datum, BenutzerID FROM Ausleihe WHERE ExemplarID=:id ORDER BY ID"));
        q.setParam(QStringLiteral("id"), copyID);
        q.open();
        QStringList out;
        // Rows come ordered by ID, so the oldest booking comes first in the list.
        for (; !q.eof(); q.next())
            out << QStringLiteral("%1 %2 %3")
                       .arg(q.field(0).asString(), q.field(1).asDate().toString(Qt::ISODate),
                            q.field(2).variant().toString());
        return out;
    }

private slots:
    void initTestCase() { kxschooltest::createSchool(m_db, QStringLiteral("Buchungen")); }
    void cleanupTestCase() { m_db.detach(); }

    // The title has two available copies. Lending the first turns NULL counters into stock 2, lent
    // 1; lending the second gives 2/2. NULL lendings on the copy count as 0, so the first lending
    // writes 1.
    void lendingWritesLogCopyAndCountersEvenFromNullCounters()
    {
        const int tid = addTitle();
        const int pupil = addPupil();
        // The first copy has no pupil and NULL lendings but an old GRDatum, which must stay
        // because this Lend gets no return date.
        const int lent = addCopy(tid, QStringLiteral("V"), {}, {}, kOldGRDatum);
        const int other = addCopy(tid, QStringLiteral("V"));
        TQVLendingBookings b(m_db);

        // without a fixed return date the old GRDatum stays; NULL counters count from 0
        BookingResult r = b.Lend(lent, pupil, kLendDate);
        QVERIFY(r.booked());
        QCOMPARE(r.titleID, tid);
        CopyRow c = copy(lent);
        QCOMPARE(c.status, QStringLiteral("L"));
        QCOMPARE(c.pupil.toInt(), pupil);
        QCOMPARE(c.ausleihdatum, kLendDate);
        QCOMPARE(c.grDatum, kOldGRDatum);
        QCOMPARE(c.lendings.toInt(), 1);
        QCOMPARE(log(lent), QStringList{QStringLiteral("A 2025-08-18 %1").arg(pupil)});
        // Both copies are still in stock; only the lent one counts in ANZ_Ausleihe.
        QCOMPARE(counters(tid), QStringLiteral("2/1"));

        // a fixed return date is written
        r = b.Lend(other, pupil, kLendDate, QDate(2026, 7, 15));
        QVERIFY(r.booked());
        QCOMPARE(copy(other).grDatum, QDate(2026, 7, 15));
        QCOMPARE(counters(tid), QStringLiteral("2/2"));
    }

    void refusedLendingsWriteNothing_data()
    {
        QTest::addColumn<QString>("status");
        QTest::addColumn<bool>("missingPupil");
        QTest::addColumn<bool>("missingCopy");
        QTest::addColumn<int>("outcome");
        // Outcomes are stored as int in the data columns and compared as int; each row pairs a
        // copy status or a missing ID with the refusal it must produce.
        QTest::newRow("lent copy") << QStringLiteral("L") << false << false << int(BookingOutcome::AlreadyLent);
        QTest::newRow("retired copy") << QStringLiteral("A") << false << false << int(BookingOutcome::Retired);
        QTest::newRow("no such pupil") << QStringLiteral("V") << true << false << int(BookingOutcome::NoSuchPupil);
        QTest::newRow("no such copy") << QStringLiteral("V") << false << true << int(BookingOutcome::NoSuchCopy);
    }
    void refusedLendingsWriteNothing()
    {
        QFETCH(QString, status);
        QFETCH(bool, missingPupil);
        QFETCH(bool, missingCopy);
        QFETCH(int, outcome);
        const int tid = addTitle();
        const int holder = addPupil(QStringLiteral("Adler"));
        const int pupil = addPupil();
        // The copy starts with 2 lendings, so a refusal that still counted would read 3; only a
        // lent copy ("L") gets a holder.
        const int id = addCopy(tid, status, status == QLatin1String("L") ? QVariant(holder) : QVariant(), 2);
        const qint64 logRows = m_db.selectValue(QStringLiteral("SELECT COUNT(*) FROM Ausleihe")).toLongLong();

        TQVLendingBookings b(m_db);
        // Adding 1000 to an ID gives one that does not exist in this school, because IDs here stay
        // small.
        const BookingResult r =
            b.Lend(missingCopy ? id + 1000 : id, missingPupil ? pupil + 1000 : pupil, kLendDate);
        QCOMPARE(int(r.outcome), outcome);
        // Only a copy lent to someone else reports its holder, built from the pupil row's name,
        // first name, class and ID.
        if (status == QLatin1String("L"))
            QCOMPARE(r.holder, QStringLiteral("Adler, Lena 7b SID %1").arg(holder));
        QCOMPARE(copy(id).status, status);
        QCOMPARE(copy(id).lendings.toInt(), 2);
        // The whole Ausleihe table is counted, not only this copy's rows, so a log row written
        // anywhere by the refused booking is caught.
        QCOMPARE(m_db.selectValue(QStringLiteral("SELECT COUNT(*) FROM Ausleihe")).toLongLong(), logRows);
    }

    void plainReturnFreesTheCopyAndKeepsItsLendings()
    {
        const int tid = addTitle();
        const int pupil = addPupil();
        // A copy lent 3 times returns with its count unchanged; afterwards the title reads 1/0,
        // one copy in stock and none lent.
        const int id = addCopy(tid, QStringLiteral("L"), pupil, 3, kOldGRDatum);
        TQVLendingBookings b(m_db);
        const BookingResult r = b.Return(id, kReturnDate, QStringLiteral("X"));
        QVERIFY(r.booked());
        QCOMPARE(r.pupilID, pupil);
        QCOMPARE(r.lendings, 3);
        const CopyRow c = copy(id);
        QCOMPARE(c.status, QStringLiteral("V"));
        QVERIFY(c.pupil.isNull());
        QVERIFY(!c.ausleihdatum.isValid());
        QVERIFY(!c.grDatum.isValid());
        QCOMPARE(c.zustand, QStringLiteral("X")); // any code is written as it is
        QCOMPARE(c.lendings.toInt(), 3);
        QCOMPARE(log(id), QStringList{QStringLiteral("R 2026-06-26 %1").arg(pupil)});
        QCOMPARE(counters(tid), QStringLiteral("1/0"));
    }

    void returnWithRetirement_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("condition");
        QTest::addColumn<bool>("keepsBorrower");
        QTest::addColumn<QString>("writtenCondition");
        // The third row expects the condition "N" to be written as "B" when a copy is retired
        // after the maximum of lendings; only the claim keeps the borrower on the copy.
        QTest::newRow("damage, retired") << int(ReturnKind::Retire) << QStringLiteral("S") << false << QStringLiteral("S");
        QTest::newRow("loss with replacement claim")
            << int(ReturnKind::RetireWithClaim) << "V" << true << "V";
        QTest::newRow("maximum of lendings, new")
            << int(ReturnKind::RetireAfterMaxLendings) << "N" << false << "B";
    }
    void returnWithRetirement()
    {
        QFETCH(int, kind);
        QFETCH(QString, condition);
        QFETCH(bool, keepsBorrower);
        QFETCH(QString, writtenCondition);
        const int tid = addTitle();
        const int pupil = addPupil();
        const int id = addCopy(tid, QStringLiteral("L"), pupil, 3, kOldGRDatum);
        // A second, available copy shows that the retired one leaves the stock count (1/0) while
        // the other stays.
        addCopy(tid, QStringLiteral("V"));
        TQVLendingBookings b(m_db);
        QVERIFY(b.Return(id, kReturnDate, condition, ReturnKind(kind)).booked());
        const CopyRow c = copy(id);
        QCOMPARE(c.status, QStringLiteral("A"));
        QCOMPARE(c.zustand, writtenCondition);
        QCOMPARE(c.abgangsdatum, kReturnDate);
        QCOMPARE(c.pupil.isNull(), !keepsBorrower);
        QCOMPARE(c.ausleihdatum.isValid(), keepsBorrower);
        QCOMPARE(c.lendings.toInt(), 3);
        // the log names the borrower in every case; the retired copy left the stock
        QCOMPARE(log(id), QStringList{QStringLiteral("R 2026-06-26 %1").arg(pupil)});
        // The retired copy left the stock and is no longer lent, so only the available copy
        // remains: 1/0.
        QCOMPARE(counters(tid), QStringLiteral("1/0"));
    }

    void returnIsRefusedUnlessLent_data()
    {
        QTest::addColumn<QString>("status");
        QTest::addColumn<bool>("borrower");
        QTest::newRow("available") << QStringLiteral("V") << false;
        // Status "A" with a borrower is an open replacement claim; it is refused like an available
        // copy.
        QTest::newRow("replacement claim") << QStringLiteral("A") << true;
    }
    void returnIsRefusedUnlessLent()
    {
        QFETCH(QString, status);
        QFETCH(bool, borrower);
        const int tid = addTitle();
        const int pupil = addPupil();
        const int id = addCopy(tid, status, borrower ? QVariant(pupil) : QVariant(), 1);
        TQVLendingBookings b(m_db);
        QCOMPARE(b.Return(id, kReturnDate, QStringLiteral("B")).outcome, BookingOutcome::NotLent);
        QCOMPARE(copy(id).status, status);
        QVERIFY(log(id).isEmpty());
    }

    void undoKeepsTheLogDateAndCondition()
    {
        const int tid = addTitle();
        const int pupil = addPupil();
        // The copy starts with 4 lendings and Zustand "S" (set on the next line). Lend raises the
        // count to 5, and Undo must bring it back to 4 and leave Zustand, GRDatum and the
        // lending's log row as they were, adding no row of its own.
        const int id = addCopy(tid, QStringLiteral("V"), {}, 4, kOldGRDatum);
        exec(QStringLiteral("UPDATE Bestand SET Zustand='S' WHERE ID=:id"), {{QStringLiteral("id"), id}});
        TQVLendingBookings b(m_db);
        QVERIFY(b.Lend(id, pupil, kLendDate).booked());
        // Undo checks the pupil: the copy is lent to pupil, so pupil + 1 gets NotLent and the
        // lending stays.
        QCOMPARE(b.Undo(id, pupil + 1).outcome, BookingOutcome::NotLent); // another pupil's list
        QVERIFY(b.Undo(id, pupil).booked());
        const CopyRow c = copy(id);
        QCOMPARE(c.status, QStringLiteral("V"));
        QVERIFY(c.pupil.isNull());
        QVERIFY(!c.ausleihdatum.isValid());
        QCOMPARE(c.grDatum, kOldGRDatum);
        QCOMPARE(c.zustand, QStringLiteral("S"));
        QCOMPARE(c.lendings.toInt(), 4);
        QCOMPARE(log(id), QStringList{QStringLiteral("A 2025-08-18 %1").arg(pupil)});
        QCOMPARE(counters(tid), QStringLiteral("1/0"));
        // a copy no longer lent is not undone twice
        QCOMPARE(b.Undo(id, pupil).outcome, BookingOutcome::NotLent);
        // The count stays 4: a second undo of a copy no longer lent does not take a lending away
        // again.
        QCOMPARE(copy(id).lendings.toInt(), 4);
    }

    void aFailingLogRowLeavesNothingHalfWritten()
    {
        const int tid = addTitle();
        const int pupil = addPupil();
        // Both copies start with 1 lending, and the title's counters are set by hand to 2/1 to
        // match them, so any half-written booking would show in the counters.
        const int lend = addCopy(tid, QStringLiteral("V"), {}, 1);
        const int back = addCopy(tid, QStringLiteral("L"), pupil, 1);
        exec(QStringLiteral("UPDATE Titel SET ANZ_Bestand=2, ANZ_Ausleihe=1 WHERE ID=:id"),
             {{QStringLiteral("id"), tid}});
        // Every insert into Ausleihe with Vorgang 'A' fails. The trap is removed before the checks
        // because a failing QCOMPARE returns from the function and would leave it for the
        // following tests.
        kxschooltest::failInsertsWhere(m_db, QStringLiteral("Ausleihe"), QStringLiteral("Vorgang"),
                                       QStringLiteral("A"));
        TQVLendingBookings b(m_db);
        BookingResult r = b.Lend(lend, pupil, kLendDate);
        kxschooltest::removeFailingInsert(m_db, QStringLiteral("Ausleihe"));
        QCOMPARE(r.outcome, BookingOutcome::Failed);
        QVERIFY(r.error.has_value());
        QCOMPARE(copy(lend).status, QStringLiteral("V"));
        QCOMPARE(copy(lend).lendings.toInt(), 1);

        kxschooltest::failInsertsWhere(m_db, QStringLiteral("Ausleihe"), QStringLiteral("Vorgang"),
                                       QStringLiteral("R"));
        r = b.Return(back, kReturnDate, QStringLiteral("S"), ReturnKind::RetireWithClaim);
        kxschooltest::removeFailingInsert(m_db, QStringLiteral("Ausleihe"));
        QCOMPARE(r.outcome, BookingOutcome::Failed);
        QCOMPARE(copy(back).status, QStringLiteral("L"));
        // After both failed bookings the counters are still the 2/1 set by hand.
        QCOMPARE(counters(tid), QStringLiteral("2/1"));
        QVERIFY(log(lend).isEmpty());
        QVERIFY(log(back).isEmpty());
    }

    // A booking whose commit went unanswered is reported as saved only when its own rows are
    // there. One the server lost (rolled back here) is not, also when the ID of its log row went
    // to another booking afterwards (the engine hands an identity value out again when it died
    // before writing it) or another desk took its copy back since; a saved one is. An undo whose
    // copy another desk lent again since reads as not saved (the safe side).
    void confirmFindsOnlyTheBookingsOwnRows_data()
    {
        QTest::addColumn<QString>("kind");  // the booking: "lend", "return", "undo" of the copy
        QTest::addColumn<bool>("saved");    // committed or lost
        QTest::addColumn<QString>("other"); // after it: "lend other" (another copy, another pupil),
                                            // "return copy", "lend copy" (to another pupil)
        QTest::addColumn<bool>("confirmed");
        // A booking is confirmed only when it committed and no later booking took its copy; a lost
        // one is never confirmed, even when its log ID was handed out again.
        QTest::newRow("lending lost, its log ID given again") << QStringLiteral("lend") << false << QStringLiteral("lend other") << false;
        QTest::newRow("lending saved") << QStringLiteral("lend") << true << QStringLiteral("lend other") << true;
        QTest::newRow("return lost, its log ID given again") << QStringLiteral("return") << false << QStringLiteral("lend other") << false;
        QTest::newRow("return saved") << QStringLiteral("return") << true << QStringLiteral("lend other") << true;
        QTest::newRow("undo lost, the copy returned since") << QStringLiteral("undo") << false << QStringLiteral("return copy") << false;
        QTest::newRow("undo saved") << QStringLiteral("undo") << true << QStringLiteral("lend other") << true;
        QTest::newRow("undo saved, the copy lent again since") << QStringLiteral("undo") << true << QStringLiteral("lend copy") << false;
    }
    void confirmFindsOnlyTheBookingsOwnRows()
    {
        QFETCH(QString, kind);
        QFETCH(bool, saved);
        QFETCH(QString, other);
        QFETCH(bool, confirmed);
        const int tid = addTitle();
        const int pupil = addPupil();
        const int otherPupil = addPupil(QStringLiteral("Krause"));
        const int id = addCopy(tid, QStringLiteral("V"));
        const int otherCopy = addCopy(tid, QStringLiteral("V"));
        if (kind != QLatin1String("lend"))
            QVERIFY(TQVLendingBookings(m_db).Lend(id, pupil, kLendDate).booked());

        TQVLendingBookings b(m_db);
        BookingResult written;
        // The hook receives the result the booking built inside its transaction. Throwing from it
        // abandons the transaction, and the exception is expected to leave Lend, Return or Undo
        // uncaught, so the catch below sees it.
        b.setBeforeCommit([&](const BookingResult &r) {
            written = r;
            if (!saved)
                throw LostBeforeCommit{};
        });
        try {
            if (kind == QLatin1String("lend"))
                b.Lend(id, pupil, kLendDate);
            else if (kind == QLatin1String("return"))
                b.Return(id, kReturnDate, QStringLiteral("B"));
            else
                b.Undo(id, pupil);
            QVERIFY(saved);
        } catch (const LostBeforeCommit &) {
            QVERIFY(!saved);
        }
        // The captured result reads Booked in both cases, because the hook runs after all rows of
        // the booking were written.
        QCOMPARE(written.outcome, BookingOutcome::Booked);
        if (!saved && written.logID >= 0) // the server starts again where the lost ID was handed out
            m_db.setIdentityValue(QStringLiteral("Ausleihe"), written.logID - 1);

        TQVLendingBookings desk(m_db); // another desk
        BookingResult next;
        if (other == QLatin1String("lend other"))
            next = desk.Lend(otherCopy, otherPupil, kLendDate);
        else if (other == QLatin1String("return copy"))
            next = desk.Return(id, kReturnDate, QStringLiteral("B"));
        else
            next = desk.Lend(id, otherPupil, kLendDate);
        QVERIFY(next.booked());
        if (!saved && written.logID >= 0)
            QCOMPARE(next.logID, written.logID);

        // A desk whose commit went unanswered holds what it wrote, with Unconfirmed and a lost
        // connection; Confirm must decide from the database's rows alone.
        BookingResult unconfirmed = written;
        unconfirmed.outcome = BookingOutcome::Unconfirmed;
        unconfirmed.error = FbError(FbErrorKind::ConnectionLost, QStringLiteral("Verbindung verloren"));
        const BookingResult r = TQVLendingBookings(m_db).Confirm(unconfirmed);
        // A confirmed booking becomes Booked with no error; one not found becomes Failed and
        // carries an error.
        QCOMPARE(r.outcome, confirmed ? BookingOutcome::Booked : BookingOutcome::Failed);
        QCOMPARE(r.error.has_value(), !confirmed);
    }

    void aReadOnlySchoolIsRefused()
    {
        const int tid = addTitle();
        const int pupil = addPupil();
        const int id = addCopy(tid, QStringLiteral("V"));
        // The file name is kept because the connection is closed around each gfix call and opened
        // again afterwards.
        const QString file = m_db.target();
        m_db.detach();
        auto gfix = [&](const char *mode) {
            QProcess p;
            p.start(QStringLiteral("gfix"), {QStringLiteral("-mode"), QString::fromLatin1(mode),
                                             QStringLiteral("-user"), QStringLiteral("SYSDBA"), file});
            // gfix must finish within 30 seconds and exit with 0; anything else counts as failure.
            return p.waitForFinished(30000) && p.exitCode() == 0;
        };
        QVERIFY(gfix("read_only"));
        m_db.attachLocal(file);
        const BookingResult r = TQVLendingBookings(m_db).Lend(id, pupil, kLendDate);
        // The school is made writable again before the checks, so a failing QCOMPARE cannot leave
        // it read-only.
        m_db.detach();
        QVERIFY(gfix("read_write"));
        m_db.attachLocal(file);
        QCOMPARE(r.outcome, BookingOutcome::ReadOnly);
        QCOMPARE(copy(id).status, QStringLiteral("V"));
    }
};

QTEST_GUILESS_MAIN(TestLendingBookings)
#include "tst_lendingbookings.moc"
