// A deletion of pupils killed at the writes of its database pages: the next opening of the school
// by the data module leaves nothing that the program's own check (the validation the repair runs)
// reports, and the school holds exactly the pupils whose deletion was committed before the kill.
//
// The program deletes one class and then, as a user does at the year's end, every pupil without
// lendings (here the second class); that deletion reads all pupils, so it meets the rows of the
// first one on its pages, and the engine collects them meanwhile. (A class alone is read through
// its index and would not meet them.) A kill between
// its writes of an index page and of the data page leaves rows whose index entries are gone.

#include "domain/data.h"
#include "domain/dbstatus.h"
#include "domain/qveinstellungen.h"
#include "domain/qvprog.h"
#include "firebird/fbconnection.h"
#include "firebird/fbservices.h"
#include "firebird/fbtransaction.h"
#include "firebird/schema.h"
#include "firebird/schoolcreate.h"
#include "pupils/schuelerloeschen.h"
#include "support/testsupport.h"
#include "support_dm.h"
#include "support_fb.h"
#include "support_prompts.h"
#include "support_rows.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QProcess>
#include <QtCore/QRegularExpression>
#include <QtCore/QStandardPaths>
#include <QtTest/QTest>

#include <cstdio>
#include <unistd.h>

using namespace kx::db;
using kxdmtest::Globals;

namespace {

const char *const kDeleteArg = "--klassen-loeschen";
const QString kModel = QStringLiteral("Vorlage");
const QString kFirst = QStringLiteral("6b");
const QString kSecond = QStringLiteral("5a");
constexpr int kPupilsPerClass = 500;
const QString kSweepText = QStringLiteral("Abgebrochene Änderungen werden bereinigt");

// Deletes the first class and then every pupil without lendings (the second class) of the open
// school. Between the two it writes
// to no file (a write that fails at once), which marks in a trace where the second deletion
// begins. What failed; empty when both were deleted.
QString deleteClasses()
{
    const QDate today(2025, 7, 18);
    if (!TQVSchuelerLoeschen::Klasse(dmData->DataBase(), kFirst, today).done())
        return kFirst;
    const char mark = 0;
    if (::pwrite(-1, &mark, 1, 0) != -1)
        return QStringLiteral("mark");
    if (!TQVSchuelerLoeschen::OhneAusleihen(dmData->DataBase()).done())
        return kSecond;
    return QString();
}

// The test program started with kDeleteArg, the data folder and a school, in the test's
// environment (its home, its engine root): opens the school as the program does and deletes the
// two classes. Keeps no folder of its own, which a kill would leave behind.
int deleteMain(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QStandardPaths::setTestModeEnabled(true);
    kxfbtest::configureEngine();
    ProgEnv = new TQVProg(qEnvironmentVariable("HOME") + QStringLiteral("/prog/kornalis"));
    ProgEnv->GetVersionInfo();
    ProgEnv->FDataDir = QString::fromLocal8Bit(argv[2]);
    DBStatus = new TQVDBStatus();
    OptionsStore = new TQVOptions();
    dmData = new TdmData();
    int code = 1;
    {
        kxtest::RecordingPrompts prompts;
        if (!Globals::openLocal(QString::fromLocal8Bit(argv[3]))) {
            std::printf("failed: %s\n", qPrintable(prompts.dump()));
        } else if (const QString failed = deleteClasses(); !failed.isEmpty()) {
            std::printf("failed: %s\n", qPrintable(failed));
        } else {
            std::printf("deleted\n");
            code = 0;
        }
        std::fflush(stdout);
        dmData->DBClose();
    }
    delete dmData;
    delete OptionsStore;
    delete DBStatus;
    delete ProgEnv;
    return code;
}

} // namespace

class TestKilledDeletion : public QObject
{
    Q_OBJECT

    std::unique_ptr<Globals> m_g;
    QString m_strace;

    QString schoolFile(const QString &name) const { return TdmData::DatabaseFile(m_g->schoolDir(name)); }

    // The deletion run on a copy of the model under strace: killed at its n-th page write (as it
    // starts; the next opening completes it from the page journal), or (n = 0) traced into the
    // file log. The child's standard output.
    QByteArray runDeletion(const QString &school, int n, const QString &log = QString())
    {
        QStringList args{QStringLiteral("-f"), QStringLiteral("-e"), QStringLiteral("trace=pwrite64"),
                         QStringLiteral("-o"), log.isEmpty() ? QStringLiteral("/dev/null") : log};
        if (n > 0)
            args << QStringLiteral("-e") << QStringLiteral("inject=pwrite64:signal=SIGKILL:when=%1").arg(n);
        args << QCoreApplication::applicationFilePath() << QString::fromLatin1(kDeleteArg) << m_g->dataDir()
             << school;
        QProcess child;
        child.setProcessEnvironment(kxtest::tracedEnvironment());
        child.start(m_strace, args);
        if (!child.waitForFinished(120000))
            return QByteArrayLiteral("failed: still running");
        return child.readAllStandardOutput();
    }

    // What the program's own check (the online validation of the repair) reports on the school,
    // nobody else attached. Read by the service alone: the program's first attachment would clean
    // up what the killed run left.
    QStringList check(const QString &school)
    {
        static const QRegularExpression damage(QStringLiteral("\\b([1-9]\\d*)\\s+errors\\b"),
                                               QRegularExpression::CaseInsensitiveOption);
        QStringList found;
        for (const QString &line : FbServices().validateOnline(schoolFile(school))) {
            if (damage.match(line).hasMatch())
                found << line.trimmed();
        }
        return found;
    }

    int pupils(const QString &klasse)
    {
        return dmData->DataBase()
            .selectValue(QStringLiteral("SELECT COUNT(*) FROM Benutzer WHERE Klasse=:k"), {{QStringLiteral("k"), klasse}})
            .toInt();
    }

private slots:
    void initTestCase()
    {
        kxdmtest::QuietPlatformWarnings();
        m_strace = QStandardPaths::findExecutable(QStringLiteral("strace"));
        QVERIFY2(!m_strace.isEmpty(), "strace is not installed (scripts/packages.txt)");
        m_g = std::make_unique<Globals>();
        QVERIFY(m_g->isValid());
        kxtest::RecordingPrompts prompts;
        QVERIFY(Globals::openLocal(kModel));
        {
            FbConnection &db = dmData->DataBase();
            FbTransaction tx(db);
            for (int i = 0; i < 2 * kPupilsPerClass; ++i) {
                const int pid = kxrows::pupil(QStringLiteral("Kind %1").arg(i))
                                    .set(QStringLiteral("Klasse"), i % 2 ? kSecond : kFirst)
                                    .insert(db);
                kxrows::logRow(QStringLiteral("A")).set("BenutzerID", pid).insert(db);
                kxrows::logRow(QStringLiteral("R")).set("BenutzerID", pid).insert(db);
            }
            tx.commit();
        }
        QVERIFY(dmData->DBClose());
        SetForcedWrites(schoolFile(kModel), true); // as a school has it: the engine's order of writes
    }

    void cleanupTestCase()
    {
        if (dmData)
            dmData->DBClose();
        m_g.reset();
    }

    // The second deletion is killed at its page writes in turn (strace kills the program as it
    // starts its n-th write). After each kill the school is opened and closed through the data
    // module, then checked.
    void openingAfterAKilledDeletionLeavesNothingToReport()
    {
        // where the second deletion's writes lie: a run traced to its end
        const QString log = m_g->dataDir() + QStringLiteral("../schreibvorgaenge.txt");
        const QString traced = QStringLiteral("Mitschrift");
        QVERIFY(QDir().mkpath(m_g->schoolDir(traced)));
        QVERIFY(QFile::copy(schoolFile(kModel), schoolFile(traced)));
        const QByteArray out = runDeletion(traced, 0, log);
        QVERIFY2(out.contains("deleted"), out.constData());
        QFile f(log);
        QVERIFY(f.open(QIODevice::ReadOnly));
        int writes = 0;
        int mark = 0;
        for (const QByteArray &line : f.readAll().split('\n')) {
            if (!line.contains("pwrite64("))
                continue;
            ++writes;
            if (line.contains("pwrite64(-1,"))
                mark = writes;
        }
        QVERIFY2(mark > 0 && writes > mark, qPrintable(QStringLiteral("%1 writes, mark %2").arg(writes).arg(mark)));
        // six writes spread over the second deletion, the last one its last
        constexpr int kKills = 6;
        QList<int> killAt;
        const int span = writes - mark;
        for (int i = 1; i <= qMin(span, kKills); ++i)
            killAt << mark + (span <= kKills ? i : (i * span + kKills - 1) / kKills);

        int damaged = 0; // kills after which the check reported something
        int undone = 0;  // kills that left the deletion undone: its transaction to clean up
        for (int n : std::as_const(killAt)) {
            const QString name = QStringLiteral("Abbruch%1").arg(n);
            QVERIFY(QDir().mkpath(m_g->schoolDir(name)));
            QVERIFY(QFile::copy(schoolFile(kModel), schoolFile(name)));
            // killed as it starts the write before: the page journal completes that one at the
            // next opening, so the file holds the writes before the n-th, the state a process
            // leaves that dies as the n-th begins
            const QByteArray killed = runDeletion(name, n - 1);
            QVERIFY2(!killed.contains("failed"), killed.constData());
            const bool reported = killed.contains("deleted");
            if (!reported && !check(name).isEmpty())
                ++damaged; // what the kill left would be reported

            kxtest::RecordingPrompts prompts;
            QVERIFY2(Globals::openLocal(name), qPrintable(prompts.dump()));
            QVERIFY(dmData->DBClose());
            const QStringList errors = check(name);
            QVERIFY2(errors.isEmpty(),
                     qPrintable(QStringLiteral("killed at write %1: %2").arg(n).arg(errors.join(u'|'))));

            // done once: the next opening has nothing left to finish
            kxtest::RecordingPrompts again;
            QVERIFY(Globals::openLocal(name));
            QCOMPARE(pupils(kFirst), 0);
            const int left = pupils(kSecond);
            QVERIFY(dmData->DBClose());
            QVERIFY2(!again.waitTexts().contains(kSweepText), qPrintable(again.waitTexts().join(u'|')));
            // the second deletion whole or not at all, and done where it was reported; a kill at
            // the start of its commit's last write leaves it done too (the page journal completes
            // that write); one left undone left a transaction the first opening cleaned up
            QVERIFY2(left == 0 || left == kPupilsPerClass, qPrintable(QStringLiteral("killed at write %1: %2 pupils left").arg(n).arg(left)));
            if (reported)
                QCOMPARE(left, 0);
            if (left != 0) {
                ++undone;
                QVERIFY2(prompts.waitTexts().contains(kSweepText), qPrintable(prompts.waitTexts().join(u'|')));
            }
        }
        // the kills reached what the opening has to clean up: findings of the check (the release
        // build meets them), at least the killed deletion's transaction (in the sanitizer build the
        // engine's writes in other threads, which the page journal completes, fall otherwise, and
        // these kills may leave no finding)
        QVERIFY(damaged > 0 || undone > 0);
    }
};

int main(int argc, char **argv)
{
    if (argc >= 4 && qstrcmp(argv[1], kDeleteArg) == 0)
        return deleteMain(argc, argv);
    QCoreApplication app(argc, argv);
    TestKilledDeletion test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}
#include "tst_killeddeletion.moc"
