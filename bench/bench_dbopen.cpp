// The opening of a school (DBOpen in the started program, with its real steps: tables, settings,
// school data, the lending lists, templates) beside its raw floor: a plain connection through
// Firebird's own API that reads what the opening must read (the sorted keys of pupils and
// titles, whose grids the main window shows at once, the settings, the lending years through the
// date index) and nothing else. The copies' keys are read when they are first needed.
//
// For each size of the generated school (the large school times 0.25 ... 4): the first opening
// in a fresh process (each in a child process of its own, the floor too), then repeated
// openings in this process; floor and program runs alternate, so both see the same load of a
// shared machine; medians. The growth column divides by the figure at factor 1.
//
//     cmake --build build/default --target bench_dbopen
//     build/default/bench/bench_dbopen [--factors 0.25,0.5,1,2,4] [--runs 7] [--first 3]

#include "app/startup.h"
#include "benchsupport.h"
#include "domain/data.h"
#include "domain/qvprog.h"
#include "domain/prompts.h"
#include "domain/serverlogin.h"
#include "firebird/fbengine.h"
#include "firebird/fbtable.h"
#include "rawfloor.h"
#include "schoolgenerator.h"
#include "ui/taskprompts.h"

#include <QtCore/QDate>
#include <QtCore/QDir>
#include <QtCore/QElapsedTimer>
#include <QtCore/QProcess>
#include <QtCore/QStandardPaths>
#include <QtCore/QTemporaryDir>
#include <QtWidgets/QApplication>

#include <cstdio>
#include <functional>
#include <map>
#include <vector>

using kxbench::Median;

namespace {

double msSince(const QElapsedTimer &t)
{
    return double(t.nsecsElapsed()) / 1.0e6;
}

// What the opening must read, read raw.
void rawOpening(RawFloor &raw, const QString &file)
{
    raw.attach(file);
    raw.begin();
    raw.fetchAll(QStringLiteral("SELECT ID FROM BENUTZER ORDER BY NAME, VORNAME, ID"));
    raw.fetchAll(QStringLiteral("SELECT ID FROM TITEL ORDER BY TITEL, ID"));
    // the copies: no grid of the main window shows them, their keys are read at first use
    raw.fetchAll(QStringLiteral("SELECT * FROM EINSTELLUNGEN"));
    // the years with lending-log rows, one index look-up each
    QDate from(1, 1, 1);
    for (int guard = 0; guard < 200; ++guard) {
        const qint64 d = raw.fetchNumber(QStringLiteral("SELECT MIN(DATUM) FROM AUSLEIHE WHERE DATUM >= DATE '%1'")
                                             .arg(from.toString(Qt::ISODate)));
        if (d == 0)
            break;
        // ISC_DATE counts days from 17.11.1858
        const QDate date = QDate(1858, 11, 17).addDays(d);
        from = QDate(date.year() + 1, 1, 1);
    }
    raw.commit();
    raw.detach();
}

// The program's prompts, noting each wait text of the opening (its steps).
class StepRecorder : public TQVTaskPrompts
{
public:
    explicit StepRecorder(std::function<void(const QString &)> note) : m_note(std::move(note)) {}
    void WaitShow(const QString &text, bool cancellable) override
    {
        m_note(text);
        TQVTaskPrompts::WaitShow(text, cancellable);
    }

private:
    std::function<void(const QString &)> m_note;
};

bool openSchool(const QString &name)
{
    ProgEnv->FAFileName = name;
    ProgEnv->FDataBase = name;
    ProgEnv->TitelIndexName = QStringLiteral("ixTitel");
    ProgEnv->BenutzerIndexName = QStringLiteral("ixName");
    DBServerLogin.SessionKind = QStringLiteral("L");
    return dmData->DBOpen();
}

void quietHandler(QtMsgType type, const QMessageLogContext &, const QString &message)
{
    if (type != QtDebugMsg && !message.contains(QLatin1String("This plugin does not support")))
        std::fprintf(stderr, "%s\n", qPrintable(message));
}

// The environment of a started program in `home` (the children inherit it).
void redirect(const QString &home)
{
    qputenv("HOME", QFile::encodeName(home));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(home + QStringLiteral("/config")));
    qputenv("XDG_DATA_HOME", QFile::encodeName(home + QStringLiteral("/xdgdata")));
    qputenv("KX_FIREBIRD_ROOT", QFile::encodeName(home + QStringLiteral("/fbroot")));
    QDir().mkpath(home + QStringLiteral("/prog"));
    qputenv("KX_PROG_DIR", QFile::encodeName(home + QStringLiteral("/prog")));
}

// Child: one first opening in this process; prints the milliseconds.
int childOpen(const QString &mode, const QString &dataDir, const QString &school)
{
    if (mode == QLatin1String("raw")) {
        kx::db::FbEngine::ensureConfigured();
        QElapsedTimer t;
        t.start();
        RawFloor raw;
        rawOpening(raw, TdmData::DatabaseFile(dataDir + school));
        std::printf("%.3f\n", msSince(t));
        return 0;
    }
    TQVAppContext ctx({QStringLiteral("kornalis")});
    ctx.AdminCheck = [] { return false; };
    if (ctx.Start() != TQVStartOutcome::Running)
        return 1;
    ProgEnv->FDataDir = dataDir;
    QElapsedTimer t;
    t.start();
    if (!openSchool(school))
        return 1;
    std::printf("%.3f\n", msSince(t));
    dmData->DBClose();
    return 0;
}

double runChild(const char *self, const QString &mode, const QString &dataDir, const QString &school)
{
    QProcess p;
    p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    p.start(QString::fromLocal8Bit(self), {QStringLiteral("--child"), mode, dataDir, school});
    if (!p.waitForFinished(600000) || p.exitCode() != 0)
        return -1;
    return QString::fromLatin1(p.readAllStandardOutput()).trimmed().toDouble();
}

} // namespace

int main(int argc, char **argv)
{
    qInstallMessageHandler(quietHandler);
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QStandardPaths::setTestModeEnabled(true);
    if (argc == 5 && QByteArray(argv[1]) == "--child") {
        QApplication app(argc, argv);
        return childOpen(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]),
                         QString::fromLocal8Bit(argv[4]));
    }

    QTemporaryDir dir;
    redirect(dir.path());
    QApplication app(argc, argv);
    const QList<double> factors = kxbench::FactorsFromArgs(argc, argv);
    const int runs = std::max(1, kxbench::ArgValue(argc, argv, "--runs", "7").toInt());
    const int firsts = std::max(1, kxbench::ArgValue(argc, argv, "--first", "3").toInt());

    const QString dataDir = dir.filePath(QStringLiteral("daten")) + u'/';
    const std::unique_ptr<TQVAppContext> program = kxbench::StartProgram(dataDir);
    if (!program)
        return 1;

    struct Row
    {
        double factor;
        QString rows;
        double firstProg, firstRaw, warmProg, warmRaw;
        QList<QPair<QString, double>> steps;
    };
    QList<Row> table;
    for (double f : factors) {
        const QString school = QStringLiteral("Schule_%1").arg(int(f * 100));
        const SchoolGeneratorSizes sizes = SchoolGeneratorSizes::Scaled(f);
        SchoolGenerator gen(sizes);
        QElapsedTimer t;
        t.start();
        const GeneratedSchool gs = gen.createSchool(dataDir, school);
        if (!gs.ok) {
            std::fprintf(stderr, "%s\n", qPrintable(gs.error));
            return 1;
        }
        std::printf("factor %.2f: generated in %.0f ms (%d pupils, %d titles, %d copies, %d log rows)\n", f,
                    msSince(t), sizes.pupils, sizes.titles, sizes.copies, sizes.lendingLog);
        std::fflush(stdout);

        Row row{f, QStringLiteral("%1/%2/%3").arg(sizes.pupils).arg(sizes.titles).arg(sizes.copies), 0, 0, 0, 0, {}};
        // the first opening ever installs the templates and seeds the lists: not measured
        if (!openSchool(school)) {
            std::fprintf(stderr, "DBOpen failed\n");
            return 1;
        }
        dmData->DBClose();
        std::vector<double> firstProg, firstRaw, warmProg, warmRaw;
        for (int i = 0; i < firsts; ++i) {
            firstRaw.push_back(runChild(argv[0], QStringLiteral("raw"), dataDir, school));
            firstProg.push_back(runChild(argv[0], QStringLiteral("program"), dataDir, school));
        }
        RawFloor raw;
        for (int i = 0; i < runs; ++i) {
            t.restart();
            rawOpening(raw, gs.databaseFile);
            warmRaw.push_back(msSince(t));
            t.restart();
            if (!openSchool(school)) {
                std::fprintf(stderr, "DBOpen failed\n");
                return 1;
            }
            warmProg.push_back(msSince(t));
            dmData->DBClose();
        }
        // where one opening spends its time: from each wait text to the next
        {
            QList<QPair<QString, qint64>> marks;
            QElapsedTimer steps;
            StepRecorder recorder([&](const QString &text) { marks << qMakePair(text, steps.nsecsElapsed()); });
            IUserPrompts *program = RegisteredUserPrompts();
            SetUserPrompts(&recorder);
            steps.start();
            openSchool(school);
            marks << qMakePair(QStringLiteral("(end)"), steps.nsecsElapsed());
            SetUserPrompts(program);
            for (int i = 0; i + 1 < marks.size(); ++i)
                row.steps << qMakePair(marks.at(i).first, double(marks.at(i + 1).second - marks.at(i).second) / 1.0e6);
            std::printf("  open tables: titles %d, pupils %d, copies %d rows\n", dmData->tbTitel->recordCount(),
                        dmData->tbBenutzer->recordCount(), dmData->tbBestand->recordCount());
            dmData->DBClose();
        }
        row.firstProg = Median(firstProg);
        row.firstRaw = Median(firstRaw);
        row.warmProg = Median(warmProg);
        row.warmRaw = Median(warmRaw);
        table << row;
        std::printf("  first open %8.1f ms (floor %7.1f)   later %8.1f ms (floor %7.1f)\n", row.firstProg,
                    row.firstRaw, row.warmProg, row.warmRaw);
        std::fflush(stdout);
    }

    double firstAt1 = 0, warmAt1 = 0;
    for (const Row &r : table) {
        if (r.factor == 1.0) {
            firstAt1 = r.firstProg;
            warmAt1 = r.warmProg;
        }
    }
    std::printf("\nDBOpen in the started program beside its raw floor (medians; first: %d fresh processes each, "
                "later: %d interleaved runs)\n",
                firsts, runs);
    std::printf("%-7s %-18s %10s %10s %6s %8s | %10s %10s %6s %8s\n", "factor", "pupils/titles/copies",
                "first ms", "floor ms", "ratio", "growth", "later ms", "floor ms", "ratio", "growth");
    for (const Row &r : table) {
        std::printf("%-7.2f %-18s %10.1f %10.1f %6.2f %8.2f | %10.1f %10.1f %6.2f %8.2f\n", r.factor,
                    qPrintable(r.rows), r.firstProg, r.firstRaw, r.firstRaw > 0 ? r.firstProg / r.firstRaw : 0,
                    firstAt1 > 0 ? r.firstProg / firstAt1 : 0, r.warmProg, r.warmRaw,
                    r.warmRaw > 0 ? r.warmProg / r.warmRaw : 0, warmAt1 > 0 ? r.warmProg / warmAt1 : 0);
    }
    for (const Row &r : table) {
        std::printf("steps of one opening at factor %.2f:\n", r.factor);
        for (const auto &s : r.steps)
            std::printf("  %-42s %8.1f ms\n", qPrintable(s.first), s.second);
    }
    std::printf("ratio DBOpen / raw floor (first opening in a process, later openings; goal first <= 1.3 at the "
                "largest size):");
    for (const Row &r : table)
        std::printf(" %.2fx %.2f %.2f", r.factor, r.firstRaw > 0 ? r.firstProg / r.firstRaw : 0,
                    r.warmRaw > 0 ? r.warmProg / r.warmRaw : 0);
    std::printf("\n");
    return 0;
}
