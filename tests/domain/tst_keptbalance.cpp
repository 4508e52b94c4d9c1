// The balance of the accounts read from the kept day sums (KontoSaldo, kept by the trigger on
// Konto) on real school databases: after every kind of change of a booking it equals the sum
// over the bookings themselves, for every date and account; two desks booking on the same day
// do not conflict; an old school gets the sums at its opening (not while another workstation
// has it open, not when it is read-only), an interrupted upgrade is filled again, and merging
// the rows keeps every balance, also when the merge is killed at any of its writes (the next
// opening then leaves a database that validates without errors).

#include "domain/accountoperations.h"
#include "domain/data.h"
#include "domain/qvprog.h"
#include "firebird/fbconnection.h"
#include "firebird/fbquery.h"
#include "firebird/fbservices.h"
#include "firebird/fbtransaction.h"
#include "firebird/schema.h"
#include "firebird/schoolcreate.h"
#include "firebird/schemadefs.h"
#include "support/testsupport.h"
#include "support_dm.h"
#include "support_fb.h"
#include "support_prompts.h"
#include "support_rows.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QMap>
#include <QtCore/QProcess>
#include <QtCore/QStandardPaths>
#include <QtTest/QTest>

#include <cstdio>

using namespace kx::db;
using kxdmtest::Globals;

namespace {

// The school the others are copied from.
const QString kModel = QStringLiteral("Vorlage");

Money M(const char *german)
{
    return Money::parse(QString::fromUtf8(german)).value();
}

FbConnection &db()
{
    return dmData->DataBase();
}

// The balance summed over the bookings themselves, as the program did before the kept sums.
Money bookedBalance(FbConnection &c, const QDate &date, int account)
{
    FbQuery q(c);
    q.addSql(QStringLiteral("SELECT SUM(CASE WHEN Art='E' THEN Betrag ELSE -Betrag END) FROM Konto"));
    q.addSql(QStringLiteral("WHERE Art IN ('E', 'A') AND Datum<=:Datum"));
    if (account >= 0)
        q.addSql(QStringLiteral("AND Konto=:Konto"));
    q.setParam(QStringLiteral("Datum"), date);
    if (account >= 0)
        q.setParam(QStringLiteral("Konto"), account);
    q.open();
    return q.eof() ? Money() : q.field(0).asMoney();
}

// Dates around the test's bookings (each booking date, the days between, before and after).
QList<QDate> probeDates()
{
    QList<QDate> dates{QDate(2000, 1, 1)};
    for (QDate d(2024, 8, 30); d <= QDate(2024, 9, 12); d = d.addDays(1))
        dates << d;
    dates << QDate(2030, 12, 31);
    return dates;
}

// Where the kept balance differs from the booked one, "date/account: kept != booked"; empty when
// they agree everywhere. Fails when the kept sums are not in use.
QString differences(FbConnection &c)
{
    if (!KeptBalanceUsable(c))
        return QStringLiteral("the kept sums are not in use");
    QStringList out;
    for (const QDate &d : probeDates()) {
        for (int account : {-1, 0, 1, 2, 7}) {
            const Money kept = AccountBalance(c, d, account);
            const Money booked = bookedBalance(c, d, account);
            if (kept != booked)
                out << QStringLiteral("%1/%2: %3 != %4")
                           .arg(d.toString(Qt::ISODate))
                           .arg(account)
                           .arg(kept.toString(), booked.toString());
        }
    }
    return out.join(u'\n');
}

// Statements the engine prepared for one balance: the opening decided where it comes from, so
// no system table is read for it.
qint64 preparedForABalance(FbConnection &c)
{
    const qint64 before = c.statementCacheStats().prepares;
    AccountBalance(c, QDate(2024, 9, 3), 1);
    return c.statementCacheStats().prepares - before;
}

int keptRows(FbConnection &c)
{
    return c.selectValue(QStringLiteral("SELECT COUNT(*) FROM KontoSaldo")).toInt();
}

bool triggerActive(FbConnection &c)
{
    return c
        .selectValue(QStringLiteral("SELECT 1 FROM RDB$TRIGGERS WHERE RDB$TRIGGER_NAME='KONTO_SALDO'"
                                    " AND COALESCE(RDB$TRIGGER_INACTIVE, 0)=0"))
        .isValid();
}

// A booking with a receipt number to find it by; an invalid value stores NULL.
void book(FbConnection &c, const QString &beleg, const QVariant &art, const QVariant &betrag,
          const QVariant &datum, const QVariant &konto)
{
    kxrows::Row(QStringLiteral("Konto"))
        .set({QStringLiteral("Belegnummer"), QStringLiteral("Art"), QStringLiteral("Betrag"),
              QStringLiteral("Datum"), QStringLiteral("Konto")},
             {beleg, art, betrag, datum, konto})
        .insert(c);
}

// Bookings of every kind: income, expense, cancelled, without date, amount, kind or account.
void addBookings(FbConnection &c)
{
    const QVariant none;
    book(c, QStringLiteral("B1"), QStringLiteral("E"), QStringLiteral("10.5000"), QDate(2024, 9, 1), 1);
    book(c, QStringLiteral("B2"), QStringLiteral("A"), QStringLiteral("3.2500"), QDate(2024, 9, 1), 1);
    book(c, QStringLiteral("B3"), QStringLiteral("E"), QStringLiteral("100.0001"), QDate(2024, 9, 3), 2);
    book(c, QStringLiteral("B4"), QStringLiteral("S"), QStringLiteral("40.0000"), QDate(2024, 9, 3), 1);
    book(c, QStringLiteral("B5"), QStringLiteral("E"), QStringLiteral("7.0000"), none, 1);
    book(c, QStringLiteral("B6"), QStringLiteral("A"), none, QDate(2024, 9, 5), 1);
    book(c, QStringLiteral("B7"), none, QStringLiteral("9.0000"), QDate(2024, 9, 5), 2);
    book(c, QStringLiteral("B8"), QStringLiteral("E"), QStringLiteral("12.3400"), QDate(2024, 9, 6), none);
    book(c, QStringLiteral("B9"), QStringLiteral("A"), QStringLiteral("0.0001"), QDate(2024, 9, 8), 0);
    book(c, QStringLiteral("B10"), QStringLiteral("E"), QStringLiteral("55.5500"), QDate(2024, 9, 8), 2);
}

std::unique_ptr<FbConnection> attachFile(const QString &file)
{
    auto c = std::make_unique<FbConnection>(QStringLiteral("Test"), QStringLiteral("Test"));
    c->attachLocal(file);
    return c;
}

// The test binary started with kMergeArg and a database file: merges the kept sums of that file
// as the opening does and says "merged".
const char *const kMergeArg = "--merge";

int mergeMain(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    kxfbtest::configureEngine();
    try {
        FbConnection c(QStringLiteral("Test"), QStringLiteral("Test"));
        c.attachLocal(QString::fromLocal8Bit(argv[2]));
        MergeKeptBalances(c);
        std::printf("merged\n");
        std::fflush(stdout);
    } catch (const FbError &e) {
        std::printf("failed: %s\n", e.what());
        return 1;
    }
    return 0;
}

// The amount of each day and account in the kept sums.
QMap<QPair<QDate, int>, Money> daySums(FbConnection &c)
{
    FbQuery q(c, QStringLiteral("SELECT Datum, COALESCE(Konto, -1), SUM(Betrag) FROM KontoSaldo GROUP BY 1, 2"));
    q.open();
    QMap<QPair<QDate, int>, Money> out;
    for (; !q.eof(); q.next()) {
        const Money sum = q.field(2).asMoney();
        if (sum != Money())
            out.insert({q.field(0).asDate(), q.field(1).asInt()}, sum);
    }
    return out;
}

// Kept rows as a day's bookings add them: 500 rows of the given amount over 50 days and two
// accounts.
void keptRowsOfDays(FbConnection &c, int amount)
{
    c.execute(QStringLiteral("EXECUTE BLOCK (A INTEGER = :A) AS DECLARE I INTEGER = 0; BEGIN"
                             " WHILE (I < 500) DO BEGIN"
                             " INSERT INTO KontoSaldo (Datum, Konto, Betrag)"
                             " VALUES (DATEADD(MOD(:I, 50) DAY TO DATE '2024-09-01'), MOD(:I, 2) + 1, :A);"
                             " I = I + 1; END END"),
              {{QStringLiteral("A"), amount}});
}

} // namespace

class TestKeptBalance : public QObject
{
    Q_OBJECT

    std::unique_ptr<Globals> m_g;
    int m_schools = 0;

    QString schoolFile(const QString &name) const { return TdmData::DatabaseFile(m_g->schoolDir(name)); }

    // A school of its own with the bookings of addBookings, left closed: a copy of the database
    // file of one school made at the start (making a school costs far more than copying it).
    QString newSchoolWithBookings()
    {
        const QString name = QStringLiteral("Saldo%1").arg(++m_schools);
        if (!QDir().mkpath(m_g->schoolDir(name)) || !QFile::copy(schoolFile(kModel), schoolFile(name)))
            return QString();
        return name;
    }

    // The school as a program without the kept sums left it: no table, no trigger.
    void makeOld(const QString &name)
    {
        auto c = attachFile(schoolFile(name));
        c->execute(QStringLiteral("DROP TRIGGER KONTO_SALDO"));
        c->execute(QStringLiteral("DROP TABLE KontoSaldo"));
    }

private slots:
    void initTestCase()
    {
        kxdmtest::QuietPlatformWarnings();
        m_g = std::make_unique<Globals>();
        QVERIFY(m_g->isValid());
        QVERIFY(Globals::openLocal(kModel));
        addBookings(db());
        QVERIFY(dmData->DBClose());
    }

    void cleanup() { dmData->DBClose(); }

    void cleanupTestCase() { m_g.reset(); }

    // ---- the trigger

    void keptBalanceFollowsEveryChangeOfABooking_data()
    {
        QTest::addColumn<QString>("change");
        QTest::newRow("bookings inserted") << QString();
        QTest::newRow("date later") << QStringLiteral(
            "UPDATE Konto SET Datum='2024-09-10' WHERE Belegnummer='B1'");
        QTest::newRow("date earlier")
            << QStringLiteral("UPDATE Konto SET Datum='2024-08-30' WHERE Belegnummer='B3'");
        QTest::newRow("date removed") << QStringLiteral("UPDATE Konto SET Datum=NULL WHERE Belegnummer='B2'");
        QTest::newRow("date given") << QStringLiteral(
            "UPDATE Konto SET Datum='2024-09-02' WHERE Belegnummer='B5'");
        QTest::newRow("other account") << QStringLiteral("UPDATE Konto SET Konto=2 WHERE Belegnummer='B1'");
        QTest::newRow("account removed")
            << QStringLiteral("UPDATE Konto SET Konto=NULL WHERE Belegnummer='B3'");
        QTest::newRow("account given") << QStringLiteral("UPDATE Konto SET Konto=0 WHERE Belegnummer='B8'");
        QTest::newRow("income to expense")
            << QStringLiteral("UPDATE Konto SET Art='A' WHERE Belegnummer='B1'");
        QTest::newRow("expense to income")
            << QStringLiteral("UPDATE Konto SET Art='E' WHERE Belegnummer='B2'");
        QTest::newRow("cancelled") << QStringLiteral("UPDATE Konto SET Art='S' WHERE Belegnummer='B3'");
        QTest::newRow("cancellation undone")
            << QStringLiteral("UPDATE Konto SET Art='E' WHERE Belegnummer='B4'");
        QTest::newRow("kind removed") << QStringLiteral("UPDATE Konto SET Art=NULL WHERE Belegnummer='B10'");
        QTest::newRow("kind given") << QStringLiteral("UPDATE Konto SET Art='A' WHERE Belegnummer='B7'");
        QTest::newRow("amount changed")
            << QStringLiteral("UPDATE Konto SET Betrag=10.4999 WHERE Belegnummer='B1'");
        QTest::newRow("amount removed")
            << QStringLiteral("UPDATE Konto SET Betrag=NULL WHERE Belegnummer='B3'");
        QTest::newRow("amount given") << QStringLiteral("UPDATE Konto SET Betrag=2.5 WHERE Belegnummer='B6'");
        QTest::newRow("amount negative")
            << QStringLiteral("UPDATE Konto SET Betrag=-4 WHERE Belegnummer='B2'");
        QTest::newRow("everything at once") << QStringLiteral(
            "UPDATE Konto SET Datum='2024-09-11', Konto=0, Art='A', Betrag=1 WHERE Belegnummer='B10'");
        QTest::newRow("every booking") << QStringLiteral("UPDATE Konto SET Datum=Datum+1, Betrag=Betrag*2");
        QTest::newRow("one deleted") << QStringLiteral("DELETE FROM Konto WHERE Belegnummer='B3'");
        QTest::newRow("a day deleted") << QStringLiteral("DELETE FROM Konto WHERE Datum='2024-09-01'");
        QTest::newRow("all deleted") << QStringLiteral("DELETE FROM Konto");
    }
    void keptBalanceFollowsEveryChangeOfABooking()
    {
        QFETCH(QString, change);
        const QString name = newSchoolWithBookings();
        QVERIFY(Globals::openLocal(name));
        QVERIFY(triggerActive(db()));
        if (!change.isEmpty())
            db().execute(change);
        const QString diff = differences(db());
        QVERIFY2(diff.isEmpty(), qPrintable(diff));
        // and through the data module, as the pages and reports ask
        QCOMPARE(dmData->GetKontostand(QDate(2030, 1, 1), -1), bookedBalance(db(), QDate(2030, 1, 1), -1));
    }

    void changesThatMoveNoMoneyAddNoRows_data()
    {
        QTest::addColumn<QString>("change");
        QTest::newRow("text") << QStringLiteral("UPDATE Konto SET Buchungstext='anders', Person='Eltern'");
        QTest::newRow("same values") << QStringLiteral(
            "UPDATE Konto SET Datum=Datum, Konto=Konto, Art=Art, Betrag=Betrag");
        QTest::newRow("undated") << QStringLiteral("UPDATE Konto SET Betrag=99 WHERE Belegnummer='B5'");
        QTest::newRow("cancelled") << QStringLiteral("DELETE FROM Konto WHERE Belegnummer='B4'");
        QTest::newRow("without amount") << QStringLiteral("UPDATE Konto SET Konto=2 WHERE Belegnummer='B6'");
    }
    void changesThatMoveNoMoneyAddNoRows()
    {
        QFETCH(QString, change);
        const QString name = newSchoolWithBookings();
        QVERIFY(Globals::openLocal(name));
        const int before = keptRows(db());
        QVERIFY(db().execute(change) > 0);
        QCOMPARE(keptRows(db()), before);
        const QString diff = differences(db());
        QVERIFY2(diff.isEmpty(), qPrintable(diff));
    }

    void twoDesksBookingOnTheSameDayBothCommit()
    {
        const QString name = newSchoolWithBookings();
        QVERIFY(Globals::openLocal(name));
        auto other = attachFile(schoolFile(name));
        const QDate day(2024, 9, 1);
        {
            // neither waits for a lock: a conflict would fail at once
            FbTransaction mine(db(), FbIsolation::ReadCommitted, 0);
            FbTransaction theirs(*other, FbIsolation::ReadCommitted, 0);
            book(db(), QStringLiteral("D1"), QStringLiteral("E"), QStringLiteral("20"), day, 1);
            book(*other, QStringLiteral("D2"), QStringLiteral("E"), QStringLiteral("30"), day, 1);
            db().execute(QStringLiteral("UPDATE Konto SET Betrag=11 WHERE Belegnummer='B1'"));
            other->execute(QStringLiteral("DELETE FROM Konto WHERE Belegnummer='B2'"));
            mine.commit();
            theirs.commit();
        }
        const QString diff = differences(db());
        QVERIFY2(diff.isEmpty(), qPrintable(diff));
        QCOMPARE(AccountBalance(db(), day, 1), M("61"));
        QCOMPARE(AccountBalance(*other, day, 1), M("61"));
    }

    // ---- an existing school

    void openingAnOldSchoolFillsTheSums()
    {
        const QString name = newSchoolWithBookings();
        makeOld(name);
        {
            auto c = attachFile(schoolFile(name));
            QVERIFY(!c->tableExists(QStringLiteral("KontoSaldo")));
            QCOMPARE(SchemaManager(*c).missingTriggers(), QStringList{QStringLiteral("KONTO_SALDO")});
        }
        kxtest::RecordingPrompts log;
        QVERIFY(Globals::openLocal(name));
        QVERIFY2(log.shown().isEmpty(), qPrintable(log.dump()));
        QCOMPARE(preparedForABalance(db()), qint64(1));
        QVERIFY(triggerActive(db()));
        QVERIFY(KeptBalanceUsable(db()));
        // one row per day and account that moves money
        QCOMPARE(keptRows(db()), 5);
        QVERIFY(SchemaManager(db()).missingObjects().indexes.isEmpty());
        QString diff = differences(db());
        QVERIFY2(diff.isEmpty(), qPrintable(diff));
        // and it keeps up from now on
        db().execute(QStringLiteral("UPDATE Konto SET Konto=2 WHERE Belegnummer='B1'"));
        diff = differences(db());
        QVERIFY2(diff.isEmpty(), qPrintable(diff));
    }

    void anotherWorkstationKeepsTheOldWayUntilItLeaves()
    {
        const QString name = newSchoolWithBookings();
        makeOld(name);
        {
            auto other = attachFile(schoolFile(name));
            QVERIFY(Globals::openLocal(name));
            QCOMPARE(preparedForABalance(db()), qint64(1));
            QVERIFY(!db().tableExists(QStringLiteral("KontoSaldo")));
            QVERIFY(!KeptBalanceUsable(db()));
            // the balance is summed from the bookings, also those the other desk makes
            book(*other, QStringLiteral("X1"), QStringLiteral("E"), QStringLiteral("5"), QDate(2024, 9, 4),
                 1);
            for (const QDate &d : probeDates()) {
                for (int account : {-1, 1, 2})
                    QCOMPARE(AccountBalance(db(), d, account), bookedBalance(db(), d, account));
            }
            QCOMPARE(dmData->GetKontostand(QDate(2024, 9, 4), 1), M("12,25"));
            dmData->DBClose();
        }
        QVERIFY(Globals::openLocal(name));
        QVERIFY(triggerActive(db()));
        const QString diff = differences(db());
        QVERIFY2(diff.isEmpty(), qPrintable(diff));
    }

    void sumsWithoutTheirTriggerAreFilledAgain()
    {
        // an upgrade that stopped after the table was made: whatever it holds is not trusted
        const QString name = newSchoolWithBookings();
        {
            auto c = attachFile(schoolFile(name));
            c->execute(QStringLiteral("DROP TRIGGER KONTO_SALDO"));
            c->execute(QStringLiteral(
                "INSERT INTO KontoSaldo (Datum, Konto, Betrag) VALUES ('2024-09-02', 1, 1000)"));
            book(*c, QStringLiteral("X1"), QStringLiteral("A"), QStringLiteral("8"), QDate(2024, 9, 7), 2);
        }
        QVERIFY(Globals::openLocal(name));
        QVERIFY(triggerActive(db()));
        QCOMPARE(keptRows(db()), 6);
        const QString diff = differences(db());
        QVERIFY2(diff.isEmpty(), qPrintable(diff));
    }

    void aSwitchedOffTriggerIsFilledAndSwitchedOnAgain()
    {
        const QString name = newSchoolWithBookings();
        {
            auto c = attachFile(schoolFile(name));
            c->execute(QStringLiteral("ALTER TRIGGER KONTO_SALDO INACTIVE"));
            book(*c, QStringLiteral("X1"), QStringLiteral("E"), QStringLiteral("8"), QDate(2024, 9, 7), 1);
            QVERIFY(!KeptBalanceUsable(*c));
            QCOMPARE(AccountBalance(*c, QDate(2024, 9, 7), 1), bookedBalance(*c, QDate(2024, 9, 7), 1));
        }
        QVERIFY(Globals::openLocal(name));
        QVERIFY(triggerActive(db()));
        const QString diff = differences(db());
        QVERIFY2(diff.isEmpty(), qPrintable(diff));
    }

    // ---- merging the rows of a day

    void mergingAtTheOpeningKeepsEveryBalance()
    {
        const QString name = newSchoolWithBookings();
        QVERIFY(Globals::openLocal(name));
        // many changes: each adds rows for the same few days
        for (int i = 0; i < 60; ++i)
            db().execute(QStringLiteral("UPDATE Konto SET Betrag=Betrag+0.0001 WHERE Art IN ('E', 'A')"));
        db().execute(
            QStringLiteral("UPDATE Konto SET Art='S' WHERE Belegnummer='B9'")); // a pair that nets to 0
        // every probe date for all accounts and each one
        const auto balances = [] {
            QList<Money> out;
            for (const QDate &d : probeDates()) {
                for (int account : {-1, 0, 1, 2})
                    out << AccountBalance(db(), d, account);
            }
            return out;
        };
        const TQVKeptBalanceSize grown = KeptBalanceSize(db());
        QVERIFY(grown.worthMerging());
        const QList<Money> before = balances();
        dmData->DBClose();

        QVERIFY(Globals::openLocal(name));
        const TQVKeptBalanceSize merged = KeptBalanceSize(db());
        QCOMPARE(merged.rows, merged.pairs);
        QCOMPARE(merged.rows, qint64(4)); // the day and account that nets to 0 is gone
        const QList<Money> after = balances();
        QCOMPARE(after, before);
        const QString diff = differences(db());
        QVERIFY2(diff.isEmpty(), qPrintable(diff));
    }

    void mergingKeepsWhatAnotherDeskBooksMeanwhile()
    {
        const QString name = newSchoolWithBookings();
        QVERIFY(Globals::openLocal(name));
        for (int i = 0; i < 3; ++i)
            db().execute(QStringLiteral("UPDATE Konto SET Betrag=Betrag+1 WHERE Belegnummer='B1'"));
        auto other = attachFile(schoolFile(name));
        FbTransaction theirs(*other, FbIsolation::ReadCommitted, 0);
        book(*other, QStringLiteral("X1"), QStringLiteral("E"), QStringLiteral("4"), QDate(2024, 9, 1), 1);
        other->execute(QStringLiteral("UPDATE Konto SET Betrag=1 WHERE Belegnummer='B3'"));
        MergeKeptBalances(db()); // the other desk's rows are not committed yet
        theirs.commit();
        const QString diff = differences(db());
        QVERIFY2(diff.isEmpty(), qPrintable(diff));
    }

    // ---- a read-only school

    void aReadOnlySchoolGivesTheRightBalance_data()
    {
        QTest::addColumn<bool>("old");
        QTest::newRow("with the kept sums, rows to merge") << false;
        QTest::newRow("without them") << true;
    }
    void aReadOnlySchoolGivesTheRightBalance()
    {
        QFETCH(bool, old);
        const QString name = newSchoolWithBookings();
        if (old) {
            makeOld(name);
        } else {
            auto c = attachFile(schoolFile(name));
            for (int i = 0; i < 60; ++i)
                c->execute(QStringLiteral("UPDATE Konto SET Betrag=Betrag+1 WHERE Art IN ('E', 'A')"));
            QVERIFY(KeptBalanceSize(*c).worthMerging());
        }
        kxfbtest::setReadOnly(schoolFile(name), true);
        {
            kxtest::RecordingPrompts log;
            QVERIFY(Globals::openLocal(name));
            // nothing but the read-only notice: no failed attempt to write
            QCOMPARE(log.headings(), QStringList{QStringLiteral("Datenbank schreibgeschützt (Hinweis 120)")});
        }
        QVERIFY(ProgEnv->ReadOnly);
        QCOMPARE(KeptBalanceUsable(db()), !old);
        QCOMPARE(db().tableExists(QStringLiteral("KontoSaldo")), !old);
        for (const QDate &d : probeDates()) {
            for (int account : {-1, 1, 2})
                QCOMPARE(AccountBalance(db(), d, account), bookedBalance(db(), d, account));
        }
        dmData->DBClose();
        ProgEnv->ReadOnly = false;
        kxfbtest::setReadOnly(schoolFile(name), false);
    }

    // ---- a merge killed at any moment

    // The merge is killed at each of its writes to the database in turn (strace kills the
    // process as it starts its n-th page write, whose copy the page journal already holds: the
    // next opening completes it) until a run gets through. After each kill the
    // next opening, with another workstation there (so that it merges nothing itself), must
    // leave a database that validates without an error and every day's sum as it was. The
    // merge also collects the rows the last merge deleted: a kill after the engine wrote the
    // index page without their entries but before the data page leaves rows that the full
    // validation reports as "Index 1 is corrupt {missing entries ...}" until a reader visits
    // them; the next opening's count of the rows must have done so.
    void aMergeKilledAtAnyWriteLeavesNoBrokenIndex_data()
    {
        // the writes are shared out over three rows (CTest runs each as an entry of its own);
        // each row goes on until its next kill comes after the merge's last write
        QTest::addColumn<int>("first");
        QTest::newRow("writes 1, 4, 7, ...") << 1;
        QTest::newRow("writes 2, 5, 8, ...") << 2;
        QTest::newRow("writes 3, 6, 9, ...") << 3;
    }
    void aMergeKilledAtAnyWriteLeavesNoBrokenIndex()
    {
        QFETCH(int, first);
        const QString strace = QStandardPaths::findExecutable(QStringLiteral("strace"));
        QVERIFY2(!strace.isEmpty(), "strace is not installed (scripts/packages.txt)");
        const QString model = newSchoolWithBookings();
        QMap<QPair<QDate, int>, Money> sums;
        {
            auto c = attachFile(schoolFile(model));
            sums = daySums(*c);
            // a merged school with more bookings since (that cancel out): rows to merge, and the
            // rows the last merge deleted, which nobody has read since
            keptRowsOfDays(*c, 1);
            MergeKeptBalances(*c);
            keptRowsOfDays(*c, -1);
        }
        SetForcedWrites(schoolFile(model), true); // as a school has it: the engine's page order
        const QProcessEnvironment underStrace = kxtest::tracedEnvironment();
        bool through = false;
        int kills = 0;
        for (int n = first; !through && n <= 200; n += 3) {
            const QString name = QStringLiteral("Abbruch%1").arg(n);
            QVERIFY(QDir().mkpath(m_g->schoolDir(name)));
            QVERIFY(QFile::copy(schoolFile(model), schoolFile(name)));
            QProcess merge;
            merge.setProcessEnvironment(underStrace);
            merge.start(strace, {QStringLiteral("-f"), QStringLiteral("-o"), QStringLiteral("/dev/null"),
                                 QStringLiteral("-e"), QStringLiteral("trace=pwrite64"), QStringLiteral("-e"),
                                 QStringLiteral("inject=pwrite64:signal=SIGKILL:when=%1").arg(n),
                                 QCoreApplication::applicationFilePath(), QString::fromLatin1(kMergeArg),
                                 schoolFile(name)});
            QVERIFY(merge.waitForStarted());
            QVERIFY(merge.waitForFinished(120000));
            const QByteArray out = merge.readAllStandardOutput();
            QVERIFY2(!out.contains("failed"), out.constData());
            through = out.contains("merged") && merge.exitStatus() == QProcess::NormalExit && merge.exitCode() == 0;
            if (!through)
                ++kills;
            {
                auto other = attachFile(schoolFile(name));
                QVERIFY(Globals::openLocal(name));
                dmData->DBClose();
            }
            // validated before the test reads the table itself: the opening alone has to leave
            // a clean database
            const QString errors = kxfbtest::ValidationErrors(schoolFile(name)).join(QStringLiteral("; "));
            QVERIFY2(errors.isEmpty(), qPrintable(QStringLiteral("killed at write %1: %2").arg(n).arg(errors)));
            auto c = attachFile(schoolFile(name));
            QCOMPARE(daySums(*c), sums);
            if (through) {
                const TQVKeptBalanceSize merged = KeptBalanceSize(*c);
                QCOMPARE(merged.rows, merged.pairs);
            }
        }
        QVERIFY(through);
        QVERIFY(kills > 0); // the kills did happen
    }
};

int main(int argc, char **argv)
{
    if (argc >= 3 && qstrcmp(argv[1], kMergeArg) == 0)
        return mergeMain(argc, argv);
    QCoreApplication app(argc, argv);
    TestKeptBalance test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}
#include "tst_keptbalance.moc"
