// The watchdog of the test programs (support/watchdog.h): a program that hangs on purpose, in its
// main thread, in a second thread and in a child process, prints the stacks of all three, with
// the functions they hang in, when its short time limit nears, and goes on hanging until it is
// ended.

#include "support/watchdog.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QElapsedTimer>
#include <QtCore/QProcess>
#include <QtCore/QProcessEnvironment>
#include <QtTest/QTest>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <future>
#include <thread>

namespace {

const char *kHangArg = "--hang-on-purpose";
const char *kChildArg = "--hang-on-purpose-as-child";

// The functions that hang: never inlined, so that their names stand in the stacks.

// Until the parent ends (its end of our input closes).
[[gnu::noinline]] int hangsOnPurposeInAChild()
{
    std::printf("ready\n");
    std::fflush(stdout);
    for (char c;;) {
        const ssize_t n = ::read(STDIN_FILENO, &c, 1);
        if (n == 0 || (n < 0 && errno != EINTR))
            return 0;
    }
}

[[gnu::noinline]] void hangsOnPurposeInAThread(std::promise<void> *started)
{
    started->set_value();
    for (;;)
        ::pause();
}

[[gnu::noinline]] void hangsOnPurposeInMain()
{
    for (;;)
        ::pause();
}

// argv: --hang-on-purpose <limit in seconds>. Starts the child and the thread, says
// "hanging <child's pid>", restarts the watchdog with the limit and hangs.
int hangOnPurpose(char **argv)
{
    int input[2], output[2];
    if (::pipe(input) != 0 || ::pipe(output) != 0)
        return 2;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, input[0], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, output[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclosefrom_np(&actions, STDERR_FILENO + 1);
    char *args[] = {argv[0], const_cast<char *>(kChildArg), nullptr};
    pid_t child = 0;
    const int failed = posix_spawn(&child, "/proc/self/exe", &actions, nullptr, args, ::environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(input[0]);
    ::close(output[1]);
    char ready[6] = {};
    if (failed != 0 || ::read(output[0], ready, 5) != 5 || std::strcmp(ready, "ready") != 0)
        return 2;

    std::promise<void> started;
    std::thread(hangsOnPurposeInAThread, &started).detach();
    started.get_future().wait();

    std::printf("hanging %d\n", int(child));
    std::fflush(stdout);
    kxtest::RestartWatchdog(std::atof(argv[2]));
    hangsOnPurposeInMain();
    return 0;
}

// The stacks of one process in the watchdog's output: from its heading to the next one.
QString stacksOf(const QString &out, qint64 pid)
{
    const QString heading = QStringLiteral("\n--- process %1 ").arg(pid);
    const qsizetype at = out.indexOf(heading);
    if (at < 0)
        return QString();
    const qsizetype next = out.indexOf(QStringLiteral("\n--- process "), at + 1);
    return out.mid(at, next < 0 ? -1 : next - at);
}

} // namespace

class TestWatchdog : public QObject
{
    Q_OBJECT

private slots:
    void printsTheStacksOfAHangBeforeItsLimit()
    {
        QProcess hang;
        hang.setProcessChannelMode(QProcess::MergedChannels);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // a test program of its own, whose watchdog waits for the limit it is given once it hangs
        env.remove(QStringLiteral("KX_TEST_WATCHDOG_PID"));
        env.insert(QStringLiteral("KX_TEST_TIMEOUT"), QStringLiteral("3600"));
        hang.setProcessEnvironment(env);
        hang.start(QCoreApplication::applicationFilePath(), {QString::fromLatin1(kHangArg), QStringLiteral("2")});
        QVERIFY2(hang.waitForStarted(10000), qPrintable(hang.errorString()));
        const qint64 pid = hang.processId();

        // gdb reads three processes on a busy machine: allow it minutes, not seconds
        QString out;
        const QString end = QString::fromLatin1(kxtest::kWatchdogEnd);
        QElapsedTimer waited;
        waited.start();
        while (!out.contains(end) && hang.state() == QProcess::Running && waited.elapsed() < 200000) {
            hang.waitForReadyRead(1000);
            out += QString::fromLocal8Bit(hang.readAll());
        }
        const bool stillHanging = hang.state() == QProcess::Running;
        hang.kill();
        hang.waitForFinished(-1);
        out += QString::fromLocal8Bit(hang.readAll());
        QVERIFY2(out.contains(end), qPrintable(out));
        // the watchdog lets the limit take its course
        QVERIFY2(stillHanging, qPrintable(out));

        const qsizetype said = out.indexOf(QStringLiteral("hanging "));
        QVERIFY2(said >= 0, qPrintable(out));
        const qint64 child = out.mid(said + 8).section(u'\n', 0, 0).toLongLong();
        QVERIFY2(child > 0, qPrintable(out));
        QVERIFY2(out.contains(QStringLiteral("=== watchdog: process %1 has run ").arg(pid)), qPrintable(out));
        QVERIFY2(out.contains(QStringLiteral(" of its time limit of 2 s;")), qPrintable(out));
        const QString own = stacksOf(out, pid);
        QVERIFY2(own.contains(QStringLiteral("hangsOnPurposeInMain")), qPrintable(out));
        QVERIFY2(own.contains(QStringLiteral("hangsOnPurposeInAThread")), qPrintable(out));
        QVERIFY2(stacksOf(out, child).contains(QStringLiteral("hangsOnPurposeInAChild")), qPrintable(out));
    }
};

int main(int argc, char **argv)
{
    if (argc == 3 && std::strcmp(argv[1], kHangArg) == 0)
        return hangOnPurpose(argv);
    if (argc == 2 && std::strcmp(argv[1], kChildArg) == 0)
        return hangsOnPurposeInAChild();
    QCoreApplication app(argc, argv);
    TestWatchdog test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_watchdog.moc"
