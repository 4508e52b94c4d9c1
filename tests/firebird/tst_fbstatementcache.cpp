// Statement reuse of a connection on real embedded databases: what a unit of work reuses,
// what the cache frees, and that waiting statements never stand in the way of DDL, of this
// connection or of another one, nor outlive an attachment; and the statement log, which notes
// what ran as the engine was asked to run it.

#include "firebird/fbconnection.h"
#include "firebird/fberror.h"
#include "firebird/fbquery.h"
#include "firebird/fbstatementlog.h"
#include "firebird/fbtransaction.h"
#include "support_fb.h"

#include <QtTest/QTest>

#include <thread>

using namespace kx::db;

namespace {

const QString kCount = QStringLiteral("SELECT COUNT(*) FROM ITEMS WHERE N >= :n");

qint64 preparesOf(const FbConnection &db)
{
    return db.statementCacheStats().prepares;
}

} // namespace

class TestFbStatementCache : public QObject
{
    Q_OBJECT

    FbConnection m_db;

    void newDatabase(const QString &name)
    {
        m_db.detach();
        m_db.setStatementCacheSize(64);
        m_db.createDatabase(kxfbtest::newDatabasePath(name), kxfbtest::fastCreate());
        m_db.executeScript(
            QStringLiteral("CREATE TABLE ITEMS (ID INTEGER NOT NULL, N INTEGER, TAG VARCHAR(10),"
                           " CONSTRAINT PK_ITEMS PRIMARY KEY (ID));"
                           "INSERT INTO ITEMS (ID, N) VALUES (1, 1);"
                           "INSERT INTO ITEMS (ID, N) VALUES (2, 2);"));
    }

private slots:
    void initTestCase() { kxfbtest::configureEngine(); }

    void init() { newDatabase(QString::fromLatin1(QTest::currentTestFunction())); }

    void cleanupTestCase() { m_db.detach(); }

    // Inside a unit of work the same text is prepared once, across the short transactions of
    // single statements and across transactions; outside one every statement is prepared and
    // freed as before, and nothing waits afterwards.
    void aUnitOfWorkPreparesEachTextOnce()
    {
        const qint64 before = preparesOf(m_db);
        for (int i = 0; i < 10; ++i)
            QCOMPARE(m_db.selectValue(kCount, {{QStringLiteral("n"), 2}}).toInt(), 1);
        QCOMPARE(preparesOf(m_db) - before, qint64(10));
        QCOMPARE(m_db.statementCacheStats().size, 0);

        {
            FbStatementReuse reuse(m_db);
            const qint64 start = preparesOf(m_db);
            for (int i = 0; i < 10; ++i) {
                FbTransaction tx(m_db);
                m_db.execute(QStringLiteral("UPDATE ITEMS SET N = N + 1 WHERE ID = :id"),
                             {{QStringLiteral("id"), 1}});
                QCOMPARE(m_db.selectValue(kCount, {{QStringLiteral("n"), 2}}).toInt(), 2);
                tx.commit();
            }
            QCOMPARE(preparesOf(m_db) - start, qint64(2));
            QCOMPARE(m_db.statementCacheStats().size, 2);
        }
        QCOMPARE(m_db.statementCacheStats().size, 0); // the unit ended: nothing holds a table
        QCOMPARE(m_db.selectValue(QStringLiteral("SELECT N FROM ITEMS WHERE ID = 1")).toInt(), 11);

        // a transaction is a unit by itself
        {
            FbTransaction tx(m_db, FbIsolation::ReadCommittedReadOnly);
            const qint64 start = preparesOf(m_db);
            for (int i = 0; i < 5; ++i)
                m_db.selectValue(kCount, {{QStringLiteral("n"), i}});
            QCOMPARE(preparesOf(m_db) - start, qint64(1));
        }
        QCOMPARE(m_db.statementCacheStats().size, 0);
    }

    // Two queries of the same text at the same time each have their own statement: an open
    // cursor is never taken over by the other.
    void queriesOfOneTextDoNotShareAStatement()
    {
        FbTransaction tx(m_db);
        const QString sql = QStringLiteral("SELECT ID FROM ITEMS ORDER BY ID");
        FbQuery outer(m_db, sql);
        outer.open(FbFetch::Incremental);
        QCOMPARE(outer.field(0).asInt(), 1);
        for (int i = 0; i < 3; ++i) {
            FbQuery inner(m_db, sql);
            inner.open(FbFetch::Incremental);
            QCOMPARE(inner.field(0).asInt(), 1);
            QVERIFY(inner.next());
            QCOMPARE(inner.field(0).asInt(), 2);
        }
        QVERIFY(outer.next());
        QCOMPARE(outer.field(0).asInt(), 2);
        QVERIFY(!outer.next());
    }

    // A full cache frees the statement used longest ago; the others stay prepared.
    void theLeastRecentlyUsedStatementIsFreedFirst()
    {
        m_db.setStatementCacheSize(3);
        FbStatementReuse reuse(m_db);
        auto run = [this](int column) {
            m_db.selectValue(QStringLiteral("SELECT %1 FROM RDB$DATABASE").arg(column));
        };
        for (int c : {1, 2, 3})
            run(c);
        run(1); // 1 is now the most recent, 2 the oldest
        const FbStatementCacheStats full = m_db.statementCacheStats();
        QCOMPARE(full.size, 3);
        QCOMPARE(full.evictions, qint64(0));

        run(4); // room for 4: 2 goes
        QCOMPARE(m_db.statementCacheStats().evictions, qint64(1));
        const qint64 start = preparesOf(m_db);
        for (int c : {1, 3, 4})
            run(c);
        QCOMPARE(preparesOf(m_db) - start, qint64(0));
        run(2);
        QCOMPARE(preparesOf(m_db) - start, qint64(1));
        QCOMPARE(m_db.statementCacheStats().size, 3);

        m_db.setStatementCacheSize(0); // no reuse at all
        QCOMPARE(m_db.statementCacheStats().size, 0);
        const qint64 off = preparesOf(m_db);
        run(1);
        run(1);
        QCOMPARE(preparesOf(m_db) - off, qint64(2));
    }

    // DDL of this connection after statements on the same table waited in the cache: the
    // engine refuses to drop a table or an index that a prepared statement holds ("object in
    // use"), so the cache must be empty before the DDL runs, also inside a unit of work.
    void ddlOfThisConnectionAfterCachedStatements_data()
    {
        QTest::addColumn<QString>("ddl");
        QTest::addColumn<QString>("check");
        QTest::addColumn<int>("expected");
        QTest::newRow("drop table")
            << QStringLiteral("DROP TABLE ITEMS")
            << QStringLiteral("SELECT COUNT(*) FROM RDB$RELATIONS WHERE RDB$RELATION_NAME = 'ITEMS'") << 0;
        QTest::newRow("drop primary key") << QStringLiteral("ALTER TABLE ITEMS DROP CONSTRAINT PK_ITEMS")
                                          << QStringLiteral("SELECT COUNT(*) FROM RDB$RELATION_CONSTRAINTS"
                                                            " WHERE RDB$CONSTRAINT_NAME = 'PK_ITEMS'")
                                          << 0;
    }

    void ddlOfThisConnectionAfterCachedStatements()
    {
        QFETCH(QString, ddl);
        QFETCH(QString, check);
        QFETCH(int, expected);
        m_db.setLockTimeout(1);
        FbStatementReuse reuse(m_db);
        m_db.execute(QStringLiteral("UPDATE ITEMS SET N = 5 WHERE ID = :id"), {{QStringLiteral("id"), 2}});
        m_db.selectValue(kCount, {{QStringLiteral("n"), 1}});
        QCOMPARE(m_db.statementCacheStats().size, 2);
        try {
            m_db.execute(ddl);
        } catch (const FbError &e) {
            QFAIL(e.what());
        }
        QCOMPARE(m_db.statementCacheStats().size, 0);
        QCOMPARE(m_db.selectValue(check).toInt(), expected);
        m_db.setLockTimeout(5);
    }

    // A query that holds its statement while this connection changes the layout gives it back
    // afterwards: the next query of that text must be prepared against the new layout (the
    // engine would run the old statement without complaint, with the old columns).
    void aStatementPreparedBeforeDdlIsNotKept()
    {
        FbStatementReuse reuse(m_db);
        const QString star = QStringLiteral("SELECT * FROM ITEMS");
        {
            FbQuery held(m_db, star);
            held.open();
            QCOMPARE(held.fieldNames().size(), 3);
            m_db.execute(QStringLiteral("ALTER TABLE ITEMS ADD EXTRA INTEGER"));
        }
        FbQuery after(m_db, star);
        after.open();
        QCOMPARE(after.fieldNames(), (QStringList{QStringLiteral("ID"), QStringLiteral("N"),
                                                  QStringLiteral("TAG"), QStringLiteral("EXTRA")}));
    }

    // DDL inside a transaction takes effect at its commit: a statement the transaction prepares
    // after the DDL (here one that reads through the primary key's index) must not wait in
    // the cache then, or the commit meets it.
    void ddlInATransactionKeepsNothingUntilItsCommit()
    {
        m_db.setLockTimeout(1);
        const QString byKey = QStringLiteral("SELECT N FROM ITEMS WHERE ID = :id");
        {
            FbTransaction tx(m_db);
            m_db.selectValue(byKey, {{QStringLiteral("id"), 1}});
            m_db.execute(QStringLiteral("ALTER TABLE ITEMS DROP CONSTRAINT PK_ITEMS"));
            QCOMPARE(m_db.selectValue(byKey, {{QStringLiteral("id"), 2}}).toInt(), 2);
            QCOMPARE(m_db.statementCacheStats().size, 0);
            try {
                tx.commit();
            } catch (const FbError &e) {
                QFAIL(e.what());
            }
        }
        QCOMPARE(m_db.selectValue(QStringLiteral("SELECT COUNT(*) FROM RDB$RELATION_CONSTRAINTS"
                                                 " WHERE RDB$CONSTRAINT_NAME = 'PK_ITEMS'"))
                     .toInt(),
                 0);
        {
            // reuse starts again with the next unit
            FbTransaction tx(m_db);
            m_db.selectValue(byKey, {{QStringLiteral("id"), 1}});
            QCOMPARE(m_db.statementCacheStats().size, 1);
        }
        m_db.setLockTimeout(5);
    }

    // Another connection changes the layout between two units of work of this one: a table
    // the first unit used can be dropped (nothing of it waits), and a trigger created by the
    // other connection fires for the statements of the next unit. (Firebird 3 compiles a
    // statement against the layout it saw when it was prepared: a statement kept from before
    // would neither let the table go nor fire the new trigger.)
    void ddlOfAnotherConnectionBetweenUnitsOfWork()
    {
        const QString update = QStringLiteral("UPDATE ITEMS SET N = N + 1 WHERE ID = :id");
        m_db.execute(QStringLiteral("CREATE TABLE SCRATCH (ID INTEGER)"));
        {
            FbTransaction tx(m_db);
            m_db.execute(update, {{QStringLiteral("id"), 1}});
            m_db.execute(QStringLiteral("INSERT INTO SCRATCH (ID) VALUES (1)"));
            tx.commit();
        }
        FbConnection other;
        other.attachLocal(m_db.target());
        other.setLockTimeout(1);
        try {
            other.execute(QStringLiteral("DROP TABLE SCRATCH"));
            other.execute(QStringLiteral("CREATE TRIGGER ITEMS_TAG FOR ITEMS BEFORE UPDATE AS BEGIN"
                                         " NEW.TAG = 'trigger'; END"));
        } catch (const FbError &e) {
            QFAIL(e.what());
        }
        {
            FbTransaction tx(m_db);
            m_db.execute(update, {{QStringLiteral("id"), 1}});
            tx.commit();
        }
        QCOMPARE(other.selectValue(QStringLiteral("SELECT TAG FROM ITEMS WHERE ID = 1")).toString(),
                 QStringLiteral("trigger"));
    }

    // Detaching frees the waiting statements; after the next attach (another database, too)
    // every statement is prepared against that attachment.
    void reconnectStartsWithAnEmptyCache()
    {
        FbStatementReuse reuse(m_db);
        m_db.selectValue(kCount, {{QStringLiteral("n"), 1}});
        FbQuery kept(m_db, QStringLiteral("SELECT COUNT(*) FROM ITEMS"));
        kept.open();
        QCOMPARE(m_db.statementCacheStats().size, 1);
        const QString first = m_db.target();

        m_db.detach();
        QCOMPARE(m_db.statementCacheStats().size, 0);
        m_db.attachLocal(first);
        QCOMPARE(m_db.statementCacheStats().prepares, qint64(0));
        QCOMPARE(m_db.selectValue(kCount, {{QStringLiteral("n"), 1}}).toInt(), 2);
        QCOMPARE(m_db.statementCacheStats().prepares, qint64(1));
        kept.open(); // its statement died with the old attachment: prepared again
        QCOMPARE(kept.field(0).asInt(), 2);

        // another database with a table of the same name but other columns
        m_db.detach();
        m_db.createDatabase(kxfbtest::newDatabasePath(QStringLiteral("reconnect2")), kxfbtest::fastCreate());
        m_db.executeScript(QStringLiteral("CREATE TABLE ITEMS (ID INTEGER, LABEL VARCHAR(5), N INTEGER);"
                                          "INSERT INTO ITEMS (ID, LABEL, N) VALUES (7, 'x', 9);"));
        QCOMPARE(m_db.selectValue(kCount, {{QStringLiteral("n"), 1}}).toInt(), 1);
        FbQuery star(m_db, QStringLiteral("SELECT * FROM ITEMS"));
        star.open();
        QCOMPARE(star.fieldNames(),
                 (QStringList{QStringLiteral("ID"), QStringLiteral("LABEL"), QStringLiteral("N")}));
    }
    // The log notes each statement run while it lives, as the engine got it: the text with "?",
    // the values bound (an empty text as NULL unless kept), the rows fetched from a cursor
    // (all of them, or as far as an incremental read went) and whether it was prepared for the
    // run or came from the cache; statements before it, after it and of other threads are not
    // noted.
    void statementLogNotesWhatRan()
    {
        m_db.execute(QStringLiteral("INSERT INTO ITEMS (ID, N, TAG) VALUES (3, 3, 'x')"));
        const QString select = QStringLiteral("SELECT ID FROM ITEMS WHERE N >= :n AND (TAG IS NULL OR TAG <> :t)");
        QList<FbLoggedStatement> noted;
        {
            FbStatementLog log;
            {
                FbTransaction tx(m_db, FbIsolation::ReadCommittedReadOnly);
                {
                    FbQuery all(m_db, select);
                    all.setParam(QStringLiteral("n"), 1);
                    all.setParam(QStringLiteral("t"), QString());
                    all.open();
                    QCOMPARE(all.recordCount(), 2);
                }
                const qint64 prepares = preparesOf(m_db);
                FbQuery firstRow(m_db, select);
                firstRow.setParam(QStringLiteral("n"), 2);
                firstRow.setParam(QStringLiteral("t"), QString(), FbBind::KeepEmpty);
                firstRow.open(FbFetch::Incremental);
                QVERIFY(!firstRow.eof());
                QCOMPARE(preparesOf(m_db), prepares);
                firstRow.close();
                tx.commit();
            }
            m_db.execute(QStringLiteral("UPDATE ITEMS SET TAG = :t WHERE ID = :id"),
                         {{QStringLiteral("t"), QStringLiteral("y")}, {QStringLiteral("id"), 1}});
            std::thread([this] { m_db.selectValue(QStringLiteral("SELECT COUNT(*) FROM ITEMS")); }).join();
            noted = log.statements();
        }
        m_db.selectValue(QStringLiteral("SELECT COUNT(*) FROM ITEMS"));

        QCOMPARE(noted.size(), 3);
        const QString parsed = QStringLiteral("SELECT ID FROM ITEMS WHERE N >= ? AND (TAG IS NULL OR TAG <> ?)");
        QCOMPARE(noted[0].sql, parsed);
        QCOMPARE(noted[0].values, (QList<QVariant>{1, QVariant()}));
        QVERIFY(noted[0].cursor);
        QCOMPARE(noted[0].rowsFetched, 2);
        QVERIFY(noted[0].prepared);
        QCOMPARE(noted[1].sql, parsed);
        QCOMPARE(noted[1].values, (QList<QVariant>{2, QString()}));
        QVERIFY(noted[1].cursor);
        QCOMPARE(noted[1].rowsFetched, 1);
        QVERIFY(!noted[1].prepared); // the same text in the same transaction: from the cache
        QCOMPARE(noted[2].sql, QStringLiteral("UPDATE ITEMS SET TAG = ? WHERE ID = ?"));
        QCOMPARE(noted[2].values, (QList<QVariant>{QStringLiteral("y"), 1}));
        QVERIFY(!noted[2].cursor);
        QVERIFY(noted[2].prepared);
    }
};

QTEST_GUILESS_MAIN(TestFbStatementCache)
#include "tst_fbstatementcache.moc"
