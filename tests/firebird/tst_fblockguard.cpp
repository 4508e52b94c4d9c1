// The lock folder's guard looks at the engine's files of the lock folder in every process that
// uses the engine, about twice a second. Files there change under its eyes: another user who may
// write the folder (an old folder of mode 1777) keeps files named like the engine's that shrink
// to nothing and grow again, and an engine that is the first to use one of its files sizes it
// anew. Neither ends the process, and the guard never changes another user's file, whatever it
// holds: here every file claims a lock table whose mutex a thread that has ended still holds.
//
// The other user's files need the superuser (kxtest::OtherUsers); elsewhere that row skips. The
// test binary starts itself as the process that shrinks and grows a file ("--shrink").

#include "firebird/fblockguard.h"
#include "support/testsupport.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QProcess>
#include <QtCore/QTemporaryDir>
#include <QtTest/QTest>

#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

using kxtest::OtherUsers;

namespace {

constexpr const char *kShrinkArg = "--shrink";
constexpr int kGrownSize = 64 * 1024;
// Rounds of shrinking and growing the test waits for while the guard looks again and again.
constexpr int kRounds = 20000;

// The first bytes of an engine file: a lock table's header (type 0xFF, header version 1, layout
// 146) whose mutex (at 16: lock word 2, owner `owner`, kind "normal, process-shared") is held.
QByteArray heldHeader(int owner)
{
    QByteArray h(4096, '\0');
    auto put16 = [&](int at, quint16 v) { std::memcpy(h.data() + at, &v, sizeof v); };
    auto put32 = [&](int at, qint32 v) { std::memcpy(h.data() + at, &v, sizeof v); };
    put16(0, 0xFF);
    put16(2, 1);
    put16(4, 146);
    put32(16, 2);     // taken, somebody may wait
    put32(24, owner); // the owner's thread
    put32(32, 128);   // normal, shared between processes
    put32(144, 4096); // bytes of the table in use
    return h;
}

// The thread number of a process that has ended (and was reaped).
int endedThread()
{
    const pid_t child = ::fork();
    if (child == 0)
        ::_exit(0);
    ::waitpid(child, nullptr, 0);
    return int(child);
}

// argv: --shrink <file> <stop file> <owner> <under start lock 0/1>. Shrinks the file to nothing,
// writes the header and grows it again, round after round, until the stop file exists; says
// "round <n>" every 100 rounds. Under the start lock it does so as an engine does that sizes its
// file anew: holding the folder's fb_init alone.
int shrinkMain(int argc, char **argv)
{
    if (argc < 6)
        return 2;
    const int fd = ::open(argv[2], O_RDWR | O_CLOEXEC);
    if (fd < 0) {
        std::printf("cannot open: %s\n", std::strerror(errno));
        return 2;
    }
    const QByteArray header = heldHeader(std::atoi(argv[4]));
    const bool underStartLock = std::atoi(argv[5]) != 0;
    const QByteArray startLockFile = QFile::encodeName(QFileInfo(QString::fromLocal8Bit(argv[2])).path() + "/fb_init");
    const int startLock = underStartLock ? ::open(startLockFile.constData(), O_RDONLY | O_CLOEXEC) : -1;
    for (int round = 1; ::access(argv[3], F_OK) != 0; ++round) {
        if (startLock >= 0)
            ::flock(startLock, LOCK_EX);
        const bool ok = ::ftruncate(fd, 0) == 0 && ::pwrite(fd, header.constData(), header.size(), 0) == header.size() &&
                        ::ftruncate(fd, kGrownSize) == 0;
        if (startLock >= 0)
            ::flock(startLock, LOCK_UN);
        if (!ok) {
            std::printf("failed: %s\n", std::strerror(errno));
            return 2;
        }
        if (round % 100 == 0) {
            std::printf("round %d\n", round);
            std::fflush(stdout);
        }
    }
    return 0;
}

} // namespace

class TestFbLockGuard : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // the guard names every mutex it gives free; here it does so thousands of times
        static QtMessageHandler qtest = nullptr;
        qtest = qInstallMessageHandler([](QtMsgType type, const QMessageLogContext &context, const QString &text) {
            if (!text.startsWith(QLatin1String("Sperrordner: ")))
                qtest(type, context, text);
        });
    }

    void changingFilesNeverEndTheGuard_data()
    {
        QTest::addColumn<bool>("otherUser");
        QTest::newRow("another user's files shrink and grow") << true;
        QTest::newRow("an engine sizes its file anew") << false;
    }
    void changingFilesNeverEndTheGuard()
    {
        QFETCH(bool, otherUser);
        if (otherUser && !OtherUsers::available())
            QSKIP(OtherUsers::skipReason);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString lockDir = dir.filePath(QStringLiteral("sperren"));
        QVERIFY(QDir().mkpath(lockDir));
        const QString startLock = lockDir + QStringLiteral("/fb_init");
        QVERIFY(QFile(startLock).open(QIODevice::WriteOnly));
        // files named like the engine's lock table, user mapping and monitoring data
        QStringList files;
        for (const char *name : {"fb_lock_00fe00000000000001020304", "fb_user_mapping", "fb12_monitor_0102"})
            files << lockDir + u'/' + QLatin1String(name);
        const int owner = endedThread();
        const QString stop = dir.filePath(QStringLiteral("halt"));
        std::vector<std::unique_ptr<QProcess>> shrinkers;
        for (const QString &file : std::as_const(files)) {
            QFile f(file);
            QVERIFY(f.open(QIODevice::WriteOnly));
            QVERIFY(f.write(heldHeader(owner)) > 0);
            f.close();
            auto p = std::make_unique<QProcess>();
            p->setProcessChannelMode(QProcess::ForwardedErrorChannel);
            if (otherUser) {
                QVERIFY(kxtest::openFoldersToOthers(lockDir));
                QVERIFY(OtherUsers::give(file, OtherUsers::stranger, OtherUsers::stranger));
                QVERIFY(QFile::setPermissions(file, QFileDevice::ReadUser | QFileDevice::WriteUser |
                                                        QFileDevice::ReadGroup | QFileDevice::WriteGroup |
                                                        QFileDevice::ReadOther | QFileDevice::WriteOther));
                p->setChildProcessModifier([] { OtherUsers::become(OtherUsers::stranger); });
            }
            p->start(QCoreApplication::applicationFilePath(),
                     {QString::fromLatin1(kShrinkArg), file, stop, QString::number(owner), otherUser ? "0" : "1"});
            QVERIFY(p->waitForStarted());
            shrinkers.push_back(std::move(p));
        }

        // the guard looks again and again while every file shrinks and grows
        int released = 0;
        for (auto &p : shrinkers) {
            for (;;) {
                released += kx::db::ReleaseAbandonedEngineMutexes(lockDir);
                if (p->canReadLine() || p->waitForReadyRead(0)) {
                    const QByteArray line = p->readLine().trimmed();
                    QVERIFY2(line.startsWith("round "), line.constData());
                    if (line.mid(6).toInt() >= kRounds)
                        break;
                }
                QVERIFY2(p->state() == QProcess::Running, p->readAllStandardOutput().constData());
            }
        }
        QFile(stop).open(QIODevice::WriteOnly);
        for (auto &p : shrinkers) {
            QVERIFY(p->waitForFinished());
            QCOMPARE(p->exitCode(), 0);
        }
        // another user's file is never touched; an engine's file has its mutex given free
        if (otherUser)
            QCOMPARE(released, 0);
        else
            QVERIFY(released > 0);
    }
};

int main(int argc, char **argv)
{
    if (argc >= 2 && std::strcmp(argv[1], kShrinkArg) == 0)
        return shrinkMain(argc, argv);
    QCoreApplication app(argc, argv);
    TestFbLockGuard test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_fblockguard.moc"
