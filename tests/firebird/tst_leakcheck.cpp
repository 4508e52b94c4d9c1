// The leak checker of the sanitizer build, run while the embedded engine works: it must finish
// and find nothing. The engine (a plugin loaded at run time) keeps thread-local data that the
// C library allocates on first use; the sanitizer runtime of GCC 12 guesses the bounds of such
// a block from the two words before it whenever the block starts 16 bytes into a page, and its
// leak checker then scans a range that is not mapped and dies ("Tracer caught signal 11"). The
// test preset switches that guess off (intercept_tls_get_addr=0); this test fails when it is
// missing. The check runs in the middle of the test, with the engine's threads busy, because at
// the end of a process the same happens only now and then.

#include "firebird/fbconnection.h"
#include "firebird/fbtransaction.h"
#include "support_fb.h"

#include <QtTest/QTest>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

using namespace kx::db;

class TestLeakCheck : public QObject
{
    Q_OBJECT

private slots:
    void leakCheckWhileTheEngineWorks()
    {
#if !defined(__SANITIZE_ADDRESS__)
        QSKIP("only in the sanitizer build");
#else
        kxfbtest::configureEngine();
        const QString path = kxfbtest::newDatabasePath(QStringLiteral("leakcheck"));
        FbConnection writer;
        writer.createDatabase(path, kxfbtest::fastCreate());
        writer.execute(QStringLiteral("CREATE TABLE X (ID INTEGER)"));
        FbConnection reader;
        reader.attachLocal(path);
        for (int i = 0; i < 50; ++i) {
            FbTransaction tx(writer);
            writer.execute(QStringLiteral("INSERT INTO X VALUES (:i)"), {{QStringLiteral("i"), i}});
            tx.commit();
        }
        QCOMPARE(reader.selectValue(QStringLiteral("SELECT COUNT(*) FROM X")).toInt(), 50);
        // both connections still attached: the engine's threads and its thread-local data live
        QCOMPARE(__lsan_do_recoverable_leak_check(), 0);
#endif
    }
};

QTEST_GUILESS_MAIN(TestLeakCheck)

#include "tst_leakcheck.moc"
