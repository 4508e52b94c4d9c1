// The processor time of an idle program with a school open, beside its raw floor: an idle process
// of the same kind (an event loop that waits for its input) that never starts the engine.
//
// Each figure is the processor time (user and system, getrusage of the idle process itself,
// asked through its input at the start and the end of the window) over a window of a few seconds,
// as a share of one core:
// - one school open in the idle process;
// - the same process while another process of the same user has 30 schools open at once (the
//   figure of that process is printed too);
// - the floor, measured in both windows beside them.
// The lock folder's guard of before read the engine's files of the machine's lock folder twice
// a second in every process that had a school open: 0.6 % of a core with one school, 4.7 % with
// 30 schools open in another process. Now every process keeps its own lock folder and nothing
// looks at it while it is idle. The run takes about fifteen seconds; the last line gives the
// ratios to the floor.
//
//     cmake --build build/default --target bench_idle && build/default/bench/bench_idle
//     build/default/bench/bench_idle --seconds 10     (longer windows)

#include "benchsupport.h"
#include "firebird/fbconnection.h"
#include "firebird/fbengine.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QElapsedTimer>
#include <QtCore/QFile>
#include <QtCore/QProcess>
#include <QtCore/QSocketNotifier>
#include <QtCore/QTemporaryDir>
#include <QtCore/QThread>

#include <cstdio>
#include <memory>
#include <sys/resource.h>
#include <unistd.h>
#include <vector>

using namespace kx::db;

namespace {

const int kManySchools = 30;

// Processor time of this process so far, in microseconds.
qint64 ownCpuMicroseconds()
{
    rusage u{};
    ::getrusage(RUSAGE_SELF, &u);
    return qint64(u.ru_utime.tv_sec + u.ru_stime.tv_sec) * 1000000 + u.ru_utime.tv_usec + u.ru_stime.tv_usec;
}

// The idle process: opens the schools named (none for the floor), says "ready", then waits in
// its event loop; each line of input is answered with its processor time so far ("cpu <µs>"),
// and the end of the input ends it.
int idleMain(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    std::vector<std::unique_ptr<FbConnection>> open;
    try {
        for (int i = 2; i < argc; ++i) {
            auto db = std::make_unique<FbConnection>();
            db->attachLocal(QString::fromLocal8Bit(argv[i]));
            db->selectValue(QStringLiteral("SELECT COUNT(*) FROM TITEL")); // as a window that shows it
            open.push_back(std::move(db));
        }
    } catch (const std::exception &e) {
        std::fprintf(stderr, "idle process: %s\n", e.what());
        return 2;
    }
    std::printf("ready\n");
    std::fflush(stdout);
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, &app, [&] {
        char buffer[256];
        const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
        if (n <= 0) {
            app.quit();
            return;
        }
        std::printf("cpu %lld\n", static_cast<long long>(ownCpuMicroseconds()));
        std::fflush(stdout);
    });
    app.exec();
    return 0;
}

class IdleProcess
{
public:
    IdleProcess(const QString &name, const QStringList &schools) : m_name(name)
    {
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process.start(QCoreApplication::applicationFilePath(), QStringList{QStringLiteral("--idle")} + schools);
    }
    ~IdleProcess()
    {
        m_process.closeWriteChannel();
        if (!m_process.waitForFinished(30000))
            m_process.kill();
        m_process.waitForFinished();
    }
    bool waitReady() { return readLine() == "ready"; }
    // Processor time so far, in microseconds; -1 when the process does not answer.
    qint64 cpu()
    {
        m_process.write("cpu\n");
        const QByteArray line = readLine();
        return line.startsWith("cpu ") ? line.mid(4).toLongLong() : -1;
    }
    QString name() const { return m_name; }

private:
    QByteArray readLine()
    {
        while (!m_process.canReadLine()) {
            if (m_process.state() == QProcess::NotRunning || !m_process.waitForReadyRead(120000))
                return QByteArray();
        }
        return m_process.readLine().trimmed();
    }
    QString m_name;
    QProcess m_process;
};

// The processor time of each process over one window, as a share of one core in percent.
QList<double> measure(const QList<IdleProcess *> &processes, double seconds)
{
    QList<qint64> before;
    for (IdleProcess *p : processes)
        before << p->cpu();
    QElapsedTimer wall;
    wall.start();
    QThread::usleep(quint64(seconds * 1e6));
    QList<double> shares;
    for (int i = 0; i < processes.size(); ++i) {
        const qint64 after = processes.at(i)->cpu();
        shares << (before.at(i) < 0 || after < 0 ? -1.0 : 100.0 * double(after - before.at(i)) / (double(wall.nsecsElapsed()) / 1e3));
    }
    return shares;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc >= 2 && qstrcmp(argv[1], "--idle") == 0)
        return idleMain(argc, argv);
    QCoreApplication app(argc, argv);
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    const double seconds = kxbench::ArgValue(argc, argv, "--seconds", "6").toDouble();
    QTemporaryDir dir;
    kxbench::UseTemporaryHome(dir.path()); // the children inherit the engine root

    // the schools: one made, the others copies of its file
    const QString first = dir.filePath(QStringLiteral("schule-0.fdb"));
    {
        FbCreateOptions o;
        o.forcedWrites = false;
        FbConnection db;
        db.createDatabase(first, o);
        db.executeScript(QStringLiteral("CREATE TABLE TITEL (ID INTEGER PRIMARY KEY, TITEL VARCHAR(80));"
                                        "INSERT INTO TITEL VALUES (1, 'Mathematik 7');"));
    }
    QStringList many;
    for (int i = 1; i <= kManySchools; ++i) {
        many << dir.filePath(QStringLiteral("schule-%1.fdb").arg(i));
        if (!QFile::copy(first, many.last())) {
            std::fprintf(stderr, "cannot copy %s\n", qPrintable(first));
            return 1;
        }
    }

    IdleProcess floor(QStringLiteral("floor"), {});
    IdleProcess one(QStringLiteral("one school"), {first});
    if (!floor.waitReady() || !one.waitReady())
        return 1;
    const QList<double> alone = measure({&floor, &one}, seconds);

    IdleProcess thirty(QStringLiteral("30 schools"), many);
    if (!thirty.waitReady())
        return 1;
    const QList<double> beside = measure({&floor, &one, &thirty}, seconds);

    auto ratio = [](double v, double floorShare) { return floorShare > 0 ? v / floorShare : 0.0; };
    std::printf("processor time of idle processes, share of one core over %.1f s (getrusage of each):\n", seconds);
    std::printf("  %-58s %8.4f %%\n", "raw floor: idle process without the engine", alone.at(0));
    std::printf("  %-58s %8.4f %%   (before: 0.6 %%)\n", "one school open", alone.at(1));
    std::printf("  %-58s %8.4f %%\n", "raw floor, second window", beside.at(0));
    std::printf("  %-58s %8.4f %%   (before: 4.7 %%)\n", "one school open, 30 open in another process", beside.at(1));
    std::printf("  %-58s %8.4f %%\n", "the other process with its 30 schools open", beside.at(2));
    std::printf("ratio to the raw floor: one school %.1fx (%.4f %%), beside 30 schools %.1fx (%.4f %%), "
                "the 30 schools' process %.1fx; before: 0.6 %% and 4.7 %% of a core\n",
                ratio(alone.at(1), alone.at(0)), alone.at(1), ratio(beside.at(1), beside.at(0)), beside.at(1),
                ratio(beside.at(2), beside.at(0)));
    return 0;
}
