// What the locking and the retry cost one retirement of a copy (LMAusmustern: lock the copy and
// its title, change the copy, recount the title, all in one transaction): median and p95 of one
// call with no other desk, and with a second desk (another process) retiring other copies of
// the same title all the time, once waiting for locks (the program's lock timeout of 5 s) and
// once without waiting (lock timeout 0). The school database is new, with forced writes on as
// the program's.
//
//     cmake --build build/default --target bench_deskrace && build/default/bench/bench_deskrace

#include "domain/data.h"
#include "firebird/fbconnection.h"
#include "firebird/fbengine.h"
#include "firebird/fbquery.h"
#include "firebird/fbservices.h"
#include "firebird/fbtransaction.h"
#include "firebird/schema.h"

#include <QtCore/QElapsedTimer>
#include <QtCore/QFile>
#include <QtCore/QProcess>
#include <QtCore/QTemporaryDir>
#include <QtCore/QTimer>
#include <QtWidgets/QApplication>
#include <QtWidgets/QWidget>

#include <algorithm>
#include <cstdio>

using namespace kx::db;

namespace {

// The single title every copy belongs to, so the measuring desk and the competitor lock the same
// title row on each retirement.
constexpr int kTitle = 1;
// Calls per measured set: the lone run retires copies 1 to 300, the waiting run 301 to 600 and the
// no-wait run 601 to 900, all from the 4 * kCalls copies inserted at IDs from 1.
constexpr int kCalls = 300;
// The competitor retires copies from this ID up, far above the desk's IDs, so the two desks only
// meet at the shared title, not at a copy.
constexpr int kCompetitorFirst = 100000;
constexpr int kCompetitorCopies = 20000;

// Messages of failed calls (no-wait mode) are closed at once: the figures are about the data.
void closeMessagesAutomatically()
{
    // Prints messages of every type, debug ones included, except those containing "does not
    // support".
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &message) {
        if (!message.contains(QLatin1String("does not support")))
            std::fprintf(stderr, "%s\n", qPrintable(message));
    });
    // Parented to qApp so it lives as long as the application; every millisecond it closes
    // whatever modal widget is active, so a failure message never blocks the retirement loop.
    auto *timer = new QTimer(qApp);
    timer->setInterval(1);
    QObject::connect(timer, &QTimer::timeout, [] {
        if (QWidget *w = QApplication::activeModalWidget())
            w->close();
    });
    timer->start();
}

// argv: --competitor <database> <lock timeout> <stop file>
int competitorMain(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    closeMessagesAutomatically();
    FbEngine::ensureConfigured();
    TdmData dm;
    dm.DataBase().attachLocal(QString::fromLocal8Bit(argv[2]));
    // The lock timeout in seconds from the command line: 5 for waiting, 0 for no wait.
    dm.DataBase().setLockTimeout(QByteArray(argv[3]).toInt());
    const QString stop = QString::fromLocal8Bit(argv[4]);
    // The parent waits for this line before it starts timing, so its measured calls run only after
    // the competitor has attached.
    std::printf("ready\n");
    std::fflush(stdout);
    int failed = 0, done = 0;
    // Stops at the stop file or after kCompetitorCopies calls; done counts the calls made, since
    // it rises with id in the loop's step.
    for (int id = kCompetitorFirst; id < kCompetitorFirst + kCompetitorCopies && !QFile::exists(stop); ++id, ++done) {
        if (dm.LMAusmustern(id, QDate(2025, 6, 30), QStringLiteral("S"), false) != TdmData::lmaRetired)
            ++failed;
    }
    // Printed as "done failed", which the parent splits at the space.
    std::printf("%d %d\n", done, failed);
    std::fflush(stdout);
    dm.DataBase().detach();
    return 0;
}

// Per-call times in milliseconds and the number of calls that did not end in lmaRetired.
struct Figures
{
    QList<double> ms;
    int failed = 0;
    double median() const
    {
        QList<double> s = ms;
        std::sort(s.begin(), s.end());
        // Sorts a copy and takes the upper middle: for 300 values, index 150; an empty list gives
        // 0.
        return s.isEmpty() ? 0 : s.at(s.size() / 2);
    }
    void print(const char *what) const
    {
        QList<double> s = ms;
        std::sort(s.begin(), s.end());
        const double median = s.at(s.size() / 2);
        // For 300 sorted values this is index 285.
        const double p95 = s.at(qMin(int(s.size()) - 1, int(s.size() * 95 / 100)));
        std::printf("%-56s n=%4d  median %7.2f ms  p95 %7.2f ms  max %7.2f ms  failed %d\n", what,
                    int(s.size()), median, p95, s.last(), failed);
    }
};

// Retires kCalls consecutive copies from firstCopy; each time includes any wait for the other
// desk's locks.
Figures retire(TdmData &dm, int firstCopy)
{
    Figures f;
    for (int i = 0; i < kCalls; ++i) {
        QElapsedTimer t;
        t.start();
        const int r = dm.LMAusmustern(firstCopy + i, QDate(2025, 6, 30), QStringLiteral("S"), false);
        f.ms << double(t.nsecsElapsed()) / 1.0e6;
        if (r != TdmData::lmaRetired)
            ++f.failed;
    }
    return f;
}

} // namespace

int main(int argc, char **argv)
{
    // The same executable, started by the parent with --competitor, runs the second desk instead.
    if (argc >= 5 && qstrcmp(argv[1], "--competitor") == 0)
        return competitorMain(argc, argv);
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    closeMessagesAutomatically();
    QTemporaryDir dir;
    // The child process inherits this environment, so both desks use the same engine root.
    if (qEnvironmentVariableIsEmpty("KX_FIREBIRD_ROOT"))
        qputenv("KX_FIREBIRD_ROOT", QFile::encodeName(dir.path() + QStringLiteral("/fbroot")));
    FbEngine::ensureConfigured();

    const QString path = dir.path() + QStringLiteral("/schule.fdb");
    TdmData dm;
    FbConnection &db = dm.DataBase();
    db.createDatabase(path); // forced writes on, as the program's
    SchemaManager(db).createMissing();
    db.execute(QStringLiteral("INSERT INTO Titel (ID, Titel, ANZ_Bestand, ANZ_Ausleihe) VALUES (:t, 'Atlas', 0, 0)"),
               {{QStringLiteral("t"), kTitle}});
    {
        // One prepared insert reused for every copy, all committed together.
        FbTransaction tx(db);
        FbQuery ins(db, QStringLiteral("INSERT INTO Bestand (ID, TitelID, Status, ANZ_Ausleihen) VALUES (:id, :t, 'V', 0)"));
        ins.setParam(QStringLiteral("t"), kTitle);
        for (int i = 0; i < 4 * kCalls; ++i) {
            ins.setParam(QStringLiteral("id"), 1 + i);
            ins.exec();
        }
        for (int i = 0; i < kCompetitorCopies; ++i) {
            ins.setParam(QStringLiteral("id"), kCompetitorFirst + i);
            ins.exec();
        }
        tx.commit();
    }
    std::printf("one retirement (LMAusmustern) of a copy of one title, %d calls each:\n", kCalls);
    const Figures alone = retire(dm, 1);
    alone.print("no other desk");
    QString ratios;

    int next = 1 + kCalls;
    for (int lockTimeout : {5, 0}) {
        // A stop file per run, so the second competitor does not find the first run's file and
        // quit at once.
        const QString stop = dir.path() + QStringLiteral("/stop%1").arg(lockTimeout);
        QProcess competitor;
        competitor.start(QCoreApplication::applicationFilePath(),
                         {QStringLiteral("--competitor"), path, QString::number(lockTimeout), stop});
        competitor.waitForStarted();
        // Reads the "ready" line here, so the later readAllStandardOutput holds only the two
        // counts.
        competitor.waitForReadyRead(60000);
        competitor.readLine();
        db.setLockTimeout(lockTimeout);
        const Figures f = retire(dm, next);
        next += kCalls;
        // Creating the file is the signal for the competitor to end its loop and print its counts.
        QFile(stop).open(QIODevice::WriteOnly);
        competitor.waitForFinished(120000);
        const QList<QByteArray> counts = competitor.readAllStandardOutput().trimmed().split(' ');
        f.print(lockTimeout > 0 ? "another desk retires copies of the title (wait, 5 s)"
                                : "another desk retires copies of the title (no wait)");
        std::printf("%-56s %s calls meanwhile, failed %s\n", "  the other desk:", counts.value(0).constData(),
                    counts.value(1).constData());
        // Ratio of this run's median to the lone median; the 0.001 floor keeps a zero median from
        // dividing by zero.
        ratios += QStringLiteral(" %1 %2").arg(QLatin1String(lockTimeout > 0 ? "waiting" : "no wait")).arg(f.median() / std::max(0.001, alone.median()), 0, 'f', 2);
    }
    // Back to the 5 s timeout before the check queries, as the no-wait run left it at 0.
    db.setLockTimeout(5);
    const int anzBestand =
        db.selectValue(QStringLiteral("SELECT ANZ_Bestand FROM Titel WHERE ID = :t"), {{QStringLiteral("t"), kTitle}})
            .toInt();
    const int available = db.selectValue(QStringLiteral("SELECT COUNT(*) FROM Bestand WHERE TitelID = :t AND Status = 'V'"),
                                         {{QStringLiteral("t"), kTitle}})
                              .toInt();
    // Prints the title's stored counter beside the number of copies still marked 'V', so the two
    // can be compared after both desks' retirements.
    std::printf("counter check: ANZ_Bestand %d, available copies %d\n", anzBestand, available);
    db.detach();
    std::printf("ratio retirement beside another desk / alone (the floor):%s\n", qPrintable(ratios));
    return 0;
}
