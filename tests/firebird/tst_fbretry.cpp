// The retry of work on rows that several desks change: a conflict is run again in a fresh
// transaction and the work's change lands exactly once, a conflict that persists or a row held
// past the lock timeout reaches the caller, other errors are never run again, and inside a
// caller's transaction the work runs once, or, asked to, under a savepoint that a conflict
// undoes alone.

#include "firebird/fbconnection.h"
#include "firebird/fberror.h"
#include "firebird/fbquery.h"
#include "firebird/fbretry.h"
#include "firebird/fbtransaction.h"
#include "support_fb.h"

#include <QtTest/QTest>

using namespace kx::db;

class TestFbRetry : public QObject
{
    Q_OBJECT

    QString m_path;
    FbConnection m_db;    // the desk under test
    FbConnection m_other; // another desk

    int counter() { return m_db.selectValue(QStringLiteral("SELECT N FROM COUNTER WHERE ID = 1")).toInt(); }

private slots:
    void initTestCase()
    {
        kxfbtest::configureEngine();
        m_path = kxfbtest::newDatabasePath(QStringLiteral("retry"));
        m_db.createDatabase(m_path, kxfbtest::fastCreate());
        m_db.executeScript(QStringLiteral("CREATE TABLE COUNTER (ID INTEGER PRIMARY KEY, N INTEGER);"
                                          "INSERT INTO COUNTER VALUES (1, 0);"));
        m_other.attachLocal(m_path);
    }

    void init() { m_db.execute(QStringLiteral("UPDATE COUNTER SET N = 0 WHERE ID = 1")); }

    void conflictsAreRunAgainInAFreshTransaction_data()
    {
        QTest::addColumn<int>("disturbedRuns"); // runs during which the other desk commits a change
        QTest::addColumn<int>("attempts");
        QTest::addColumn<int>("runs");
        QTest::addColumn<bool>("fails");
        QTest::newRow("no conflict") << 0 << 5 << 1 << false;
        QTest::newRow("two conflicts, third run succeeds") << 2 << 5 << 3 << false;
        QTest::newRow("conflict in the last allowed run") << 4 << 5 << 5 << false;
        QTest::newRow("conflict that persists") << 9 << 3 << 3 << true;
    }
    void conflictsAreRunAgainInAFreshTransaction()
    {
        QFETCH(int, disturbedRuns);
        QFETCH(int, attempts);
        QFETCH(int, runs);
        QFETCH(bool, fails);
        // A snapshot transaction meets the other desk's committed change as a conflict every time.
        FbRetryOptions options;
        options.attempts = attempts;
        options.isolation = FbIsolation::Concurrency;
        FbRetryStats stats;
        int started = 0;
        bool failed = false;
        try {
            FbRunWithRetry(
                m_db,
                [&] {
                    m_db.selectValue(QStringLiteral("SELECT N FROM COUNTER WHERE ID = 1"));
                    if (++started <= disturbedRuns)
                        m_other.execute(QStringLiteral("UPDATE COUNTER SET N = N + 100 WHERE ID = 1"));
                    m_db.execute(QStringLiteral("UPDATE COUNTER SET N = N + 1 WHERE ID = 1"));
                },
                options, &stats);
        } catch (const FbError &e) {
            failed = true;
            QVERIFY2(e.isConflict(), e.what());
        }
        QCOMPARE(failed, fails);
        QCOMPARE(stats.runs, runs);
        QCOMPARE(stats.conflicts, fails ? runs : runs - 1);
        // every committed change of the other desk is there, ours exactly once (or not at all)
        const int others = 100 * std::min(disturbedRuns, runs);
        QCOMPARE(counter(), others + (fails ? 0 : 1));
    }

    void rowHeldPastTheLockTimeoutIsNotRunAgain()
    {
        FbTransaction holder(m_other);
        m_other.execute(QStringLiteral("UPDATE COUNTER SET N = 7 WHERE ID = 1"));
        FbRetryOptions options;
        options.lockTimeoutSeconds = 2;
        FbRetryStats stats;
        try {
            FbRunWithRetry(
                m_db, [&] { m_db.execute(QStringLiteral("UPDATE COUNTER SET N = N + 1 WHERE ID = 1")); }, options,
                &stats);
            QFAIL("the held row was written");
        } catch (const FbError &e) {
            QCOMPARE(e.kind(), FbErrorKind::LockTimeout);
        }
        QCOMPARE(stats.runs, 1);
        holder.rollback();
        QCOMPARE(counter(), 0);
    }

    void otherErrorsAreNotRunAgain()
    {
        FbRetryStats stats;
        try {
            FbRunWithRetry(
                m_db,
                [&] {
                    m_db.execute(QStringLiteral("UPDATE COUNTER SET N = N + 1 WHERE ID = 1"));
                    m_db.execute(QStringLiteral("INSERT INTO COUNTER VALUES (1, 0)"));
                },
                FbRetryOptions(), &stats);
            QFAIL("duplicate accepted");
        } catch (const FbError &e) {
            QCOMPARE(e.kind(), FbErrorKind::DuplicateKey);
        }
        QCOMPARE(stats.runs, 1);
        QCOMPARE(counter(), 0); // nothing of the failed run stays
    }

    void insideTheCallersTransactionTheWorkRunsOnce()
    {
        FbTransaction outer(m_db, FbIsolation::Concurrency);
        m_db.selectValue(QStringLiteral("SELECT N FROM COUNTER WHERE ID = 1"));
        m_other.execute(QStringLiteral("UPDATE COUNTER SET N = N + 100 WHERE ID = 1"));
        FbRetryStats stats;
        try {
            FbRunWithRetry(
                m_db, [&] { m_db.execute(QStringLiteral("UPDATE COUNTER SET N = N + 1 WHERE ID = 1")); },
                FbRetryOptions(), &stats);
            QFAIL("conflict hidden inside the caller's transaction");
        } catch (const FbError &e) {
            QVERIFY(e.isConflict()); // the caller's transaction decides
        }
        QCOMPARE(stats.runs, 1);
        QVERIFY(outer.isActive());
        outer.rollback();
        QCOMPARE(counter(), 100);
    }

    void insideTheCallersReadCommittedTransactionASavepointIsRunAgain()
    {
        // the other desk holds the row; our transaction does not wait for locks, so the first run
        // meets the lock at once, and the other desk commits before the second run
        auto holder = std::make_unique<FbTransaction>(m_other);
        m_other.execute(QStringLiteral("UPDATE COUNTER SET N = N + 100 WHERE ID = 1"));
        FbTransaction outer(m_db, FbIsolation::ReadCommitted, 0);
        m_db.execute(QStringLiteral("INSERT INTO COUNTER VALUES (2, 5)")); // the caller's earlier work
        FbRetryOptions options;
        options.savepoint = true;
        FbRetryStats stats;
        FbRunWithRetry(
            m_db,
            [&] {
                if (stats.runs == 2 && holder) {
                    holder->commit();
                    holder.reset();
                }
                m_db.execute(QStringLiteral("UPDATE COUNTER SET N = N + 1 WHERE ID = 1"));
            },
            options, &stats);
        QCOMPARE(stats.runs, 2);
        QCOMPARE(stats.conflicts, 1);
        QVERIFY(outer.isActive());
        outer.commit();
        // the other desk's change and ours, and the caller's earlier work, each once
        QCOMPARE(counter(), 101);
        QCOMPARE(m_db.selectValue(QStringLiteral("SELECT N FROM COUNTER WHERE ID = 2")).toInt(), 5);
        m_db.execute(QStringLiteral("DELETE FROM COUNTER WHERE ID = 2"));
    }
};

QTEST_GUILESS_MAIN(TestFbRetry)
#include "tst_fbretry.moc"
