/*
 * Helpers shared by the benchmark programs. They read the process's memory from /proc/self/status
 * and reset its peak, parse "--flag value" arguments and factor lists, and take medians of timings
 * in processor or wall-clock milliseconds. They point home and config folders into a temporary
 * folder, open the database through a server, start the program, and build a class with its own
 * title and copies. ScaleTable collects one median per step and factor, then prints each step's
 * growth across factors and its ratio to a paired floor step.
 */
#include "benchsupport.h"

#include "app/startup.h"
#include "domain/data.h"
#include "domain/lending/lendingbookings.h"
#include "domain/prompts.h"
#include "domain/qvprog.h"
#include "domain/serverlogin.h"
#include "firebird/fbconnection.h"
#include "firebird/fbengine.h"
#include "firebird/fbquery.h"
#include "firebird/fbtransaction.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QStandardPaths>

#include <algorithm>
#include <cstdio>

#include <malloc.h>
#include <time.h>

namespace kxbench {

namespace {

// Scans the whole status file for the line "key:" and returns its first number, e.g. "VmHWM:\t
// 123456 kB" gives 123456. It returns -1 when the file cannot be opened or the key is absent, and
// 0 when the text after the key is not a number.
long StatusKb(const char *key)
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray prefix = QByteArray(key) + ':';
    for (const QByteArray &line : f.readAll().split('\n')) {
        if (line.startsWith(prefix))
            return line.mid(prefix.size()).trimmed().split(' ').value(0).toLong();
    }
    return -1;
}

} // namespace

void InstallQuietMessageHandler()
{
    // Replaces any earlier handler: debug messages and the named plugin notice are dropped, and
    // every other message goes to stderr.
    qInstallMessageHandler([](QtMsgType type, const QMessageLogContext &, const QString &message) {
        if (type != QtDebugMsg && !message.contains(QLatin1String("This plugin does not support")))
            std::fprintf(stderr, "%s\n", qPrintable(message));
    });
}

bool ResetPeakMemory()
{
    malloc_trim(0); // memory freed by earlier work goes back first, so it does not count
    // On Linux, writing "5" to clear_refs sets the peak resident size (VmHWM) back to the current
    // size, so a later PeakMemoryKb measures only what follows. Returns true only when that one
    // byte was written.
    QFile f(QStringLiteral("/proc/self/clear_refs"));
    if (!f.open(QIODevice::WriteOnly))
        return false;
    return f.write("5") == 1;
}

long PeakMemoryKb()
{
    return StatusKb("VmHWM");
}

long CurrentMemoryKb()
{
    return StatusKb("VmRSS");
}

QList<double> FactorsFromArgs(int argc, char **argv, const QList<double> &byDefault)
{
    // Every comma-separated part that parses as a number above zero is kept, so "--factors 0,2,x"
    // gives {2}. If none is kept, the defaults are used.
    const QByteArray v = ArgValue(argc, argv, "--factors");
    QList<double> out;
    for (const QByteArray &part : v.split(',')) {
        bool ok = false;
        const double f = part.toDouble(&ok);
        if (ok && f > 0)
            out << f;
    }
    return out.isEmpty() ? byDefault : out;
}

QByteArray ArgValue(int argc, char **argv, const char *flag, const QByteArray &fallback)
{
    // The flag must have a following argument; a flag given as the last argument is ignored and
    // the fallback returned. The first occurrence wins.
    for (int i = 1; i + 1 < argc; ++i) {
        if (QByteArray(argv[i]) == flag)
            return QByteArray(argv[i + 1]);
    }
    return fallback;
}

// Takes the list by value and sorts that copy. An empty list gives 0, and an even count averages
// the middle two, e.g. {4,1,3,2} gives (2+3)/2 = 2.5.
double Median(std::vector<double> values)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

TQVReportSchoolFields PrintSchool::Fields() const
{
    TQVReportSchoolFields f;
    f.schulname1 = QStringLiteral("Gymnasium am Stadtpark");
    f.strasse = QStringLiteral("Schulstraße 1");
    f.plz = QStringLiteral("12345");
    f.ort = QStringLiteral("Musterstadt");
    return f;
}

double CpuMs()
{
    timespec ts{};
    // Processor time of all the process's threads, not wall time, so waiting on the disk or a lock
    // adds nothing.
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return double(ts.tv_sec) * 1000.0 + double(ts.tv_nsec) / 1e6;
}

void UseTemporaryHome(const QString &folder)
{
    const QDir dir(folder);
    // HOME and the XDG folders all point into the given folder, so settings and data written
    // during the run stay there. KX_FIREBIRD_ROOT is set only when the caller has not set it, and
    // FbEngine::ensureConfigured is called after all the variables are set.
    qputenv("HOME", QFile::encodeName(folder));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(dir.filePath(QStringLiteral("config"))));
    qputenv("XDG_DATA_HOME", QFile::encodeName(dir.filePath(QStringLiteral("xdgdata"))));
    QStandardPaths::setTestModeEnabled(true);
    if (qEnvironmentVariableIsEmpty("KX_FIREBIRD_ROOT"))
        qputenv("KX_FIREBIRD_ROOT", QFile::encodeName(dir.filePath(QStringLiteral("fbroot"))));
    kx::db::FbEngine::ensureConfigured();
}

bool OpenThroughServer(int port, const QString &alias, const QString &password, QString *error)
{
    // Fills the global login and ProgEnv with the alias, then opens through dmData. On failure
    // only a generic message is given, and error must not be null.
    DBServerLogin.SessionKind = QStringLiteral("R");
    DBServerLogin.Server = QStringLiteral("127.0.0.1");
    DBServerLogin.Port = port;
    DBServerLogin.DBName = alias;
    DBServerLogin.DBUser = QStringLiteral("SYSDBA");
    DBServerLogin.DBPassword = password;
    ProgEnv->FAFileName = alias;
    ProgEnv->FDataBase = alias;
    if (dmData->DBOpen())
        return true;
    *error = QStringLiteral("DBOpen failed");
    return false;
}

double MsSince(const QElapsedTimer &timer)
{
    return double(timer.nsecsElapsed()) / 1.0e6;
}

std::unique_ptr<TQVAppContext> StartProgram(const QString &dataDir)
{
    // The admin check always answers false. Unless Start reports Running, nullptr is returned. The
    // data folder is created and set only after a successful start, and the caller owns the
    // returned context.
    auto ctx = std::make_unique<TQVAppContext>(QStringList{QStringLiteral("kornalis")});
    ctx->AdminCheck = [] { return false; };
    if (ctx->Start() != TQVStartOutcome::Running) {
        std::fprintf(stderr, "the program did not start\n");
        return nullptr;
    }
    QDir().mkpath(dataDir);
    ProgEnv->FDataDir = dataDir;
    return ctx;
}

void ScaleTable::add(const QString &step, double factor, double ms)
{
    // A step seen for the first time is appended, so steps print in the order they were first
    // added. The cells are sorted by factor after every add, and adding the same factor twice
    // keeps both cells.
    qsizetype i = m_steps.indexOf(step);
    if (i < 0) {
        m_steps << step;
        m_cells << QList<Cell>();
        i = m_steps.size() - 1;
    }
    m_cells[i] << Cell{factor, ms};
    std::sort(m_cells[i].begin(), m_cells[i].end(), [](const Cell &a, const Cell &b) { return a.factor < b.factor; });
}

void ScaleTable::setFloor(const QString &step, const QString &floorStep)
{
    m_floors << qMakePair(step, floorStep);
}

void ScaleTable::print() const
{
    // Gives -1 when the step or the factor is missing; the callers treat any value not above zero
    // as absent.
    const auto msAt = [this](const QString &step, double factor) -> double {
        const qsizetype i = m_steps.indexOf(step);
        if (i < 0)
            return -1;
        for (const Cell &c : m_cells[i]) {
            if (c.factor == factor)
                return c.ms;
        }
        return -1;
    };
    std::printf("\n%-44s %s\n", "step", "ms at each factor (growth from the factor before)");
    for (qsizetype i = 0; i < m_steps.size(); ++i) {
        const QList<Cell> &cells = m_cells[i];
        QString line;
        for (qsizetype k = 0; k < cells.size(); ++k) {
            line += QStringLiteral("  %1: %2").arg(cells[k].factor).arg(cells[k].ms, 0, 'f', 1);
            // Growth from the factor before, skipped when that time is 0. E.g. 8 ms at factor 1
            // and 40 ms at factor 4 prints " (x5.00)".
            if (k > 0 && cells[k - 1].ms > 0)
                line += QStringLiteral(" (x%1)").arg(cells[k].ms / cells[k - 1].ms, 0, 'f', 2);
        }
        if (cells.size() > 1) {
            const Cell &last = cells.last();
            // Overall growth is measured from factor 1, or from the smallest factor when 1 was not
            // run, to the largest. E.g. 2 ms at 0.25 and 40 ms at 4 with no factor 1 prints "at 4
            // / at 0.25: x20.00".
            double base = msAt(m_steps[i], 1.0);
            double baseFactor = 1.0;
            if (base < 0) {
                base = cells.first().ms;
                baseFactor = cells.first().factor;
            }
            if (base > 0 && last.factor != baseFactor)
                line += QStringLiteral("  | at %1 / at %2: x%3").arg(last.factor).arg(baseFactor).arg(last.ms / base, 0, 'f', 2);
        }
        std::printf("%-44s%s\n", qPrintable(m_steps[i]), qPrintable(line));
    }
    // One line per floor pair, skipping steps never added. A factor appears only where the floor
    // has a time above zero, e.g. 12 ms against a floor of 8 ms gives x1.50.
    for (const auto &[step, floorStep] : m_floors) {
        const qsizetype i = m_steps.indexOf(step);
        if (i < 0)
            continue;
        QString line;
        for (const Cell &c : m_cells[i]) {
            const double floorMs = msAt(floorStep, c.factor);
            if (floorMs > 0)
                line += QStringLiteral("  %1: x%2").arg(c.factor).arg(c.ms / floorMs, 0, 'f', 2);
        }
        std::printf("%-44s%s\n", qPrintable(step + QStringLiteral(" / floor")), qPrintable(line));
    }
    std::fflush(stdout);
}

BenchClass MakeClassWithTitle(kx::db::FbConnection &db, const QString &name, int pupils, int copies)
{
    using namespace kx::db;
    BenchClass c;
    // Moves the first `pupils` pupils of Stufe 9, lowest IDs first, into the class and sets
    // LMA_Anmeldung. The read that follows collects every pupil now carrying that class name.
    db.execute(QStringLiteral("UPDATE Benutzer SET Klasse=:k, LMA_Anmeldung=TRUE WHERE ID IN "
                              "(SELECT FIRST %1 ID FROM Benutzer WHERE Stufe=9 ORDER BY ID)")
                   .arg(pupils),
               {{QStringLiteral("k"), name}});
    {
        FbQuery q(db, QStringLiteral("SELECT ID FROM Benutzer WHERE Klasse=:k ORDER BY ID"));
        q.setParam(QStringLiteral("k"), name);
        for (q.open(); !q.eof(); q.next())
            c.pupils << q.field(0).asInt();
    }
    c.title = db.selectValue(QStringLiteral("SELECT MAX(ID) + 1 FROM Titel")).toInt();
    // The title, its copies and the recount of its counters are committed together. The copy IDs
    // are read only after the commit, in ID order.
    FbTransaction tx(db);
    db.execute(QStringLiteral("INSERT INTO Titel (ID, Titel, ANZ_Bestand, ANZ_Ausleihe) VALUES (:id, :t, 0, 0)"),
               {{QStringLiteral("id"), c.title}, {QStringLiteral("t"), QStringLiteral("Klassensatz")}});
    FbQuery add(db, QStringLiteral("INSERT INTO Bestand (TitelID, Status, ANZ_Ausleihen) VALUES (:t, 'V', 0)"));
    for (int i = 0; i < copies; ++i) {
        add.setParam(QStringLiteral("t"), c.title);
        add.exec();
    }
    const QList<int> one{c.title};
    RecountTitleCounters(db, &one);
    tx.commit();
    FbQuery q(db, QStringLiteral("SELECT ID FROM Bestand WHERE TitelID=:t ORDER BY ID"));
    q.setParam(QStringLiteral("t"), c.title);
    for (q.open(); !q.eof(); q.next())
        c.copies << q.field(0).asInt();
    return c;
}

} // namespace kxbench
