// Assigning a package and its fee to every pupil of the large generated school (2,000 pupils):
// the assignment window's " Ausführen" (its rules: the package looked up, the filtered UPDATE
// with bound parameters in one transaction, the count) against the raw floor, the same UPDATE
// with literal values through Firebird's own API in a transaction of its own, on a copy of the
// school. Both run with the forced writes the program uses, taking turns run by run, each run
// writing a different package so that every run changes every row. A second pair does the same
// for a fee typed by hand (package 0, the amount at each pupil's payment percentage).
//
//     cmake --build build/default --target bench_packageassign
//     build/default/bench/bench_packageassign [--runs 21] [--full]
//
// Without --full the school keeps its 2,000 pupils but only a few titles, copies, lendings and
// bookings (they play no part here and take long to generate). The last line is the ratio of
// the package assignment's median to its floor's.

#include "benchsupport.h"
#include "domain/workconnection.h"
#include "firebird/fbconnection.h"
#include "lending/lmzuordnung.h"
#include "rawfloor.h"
#include "schoolgenerator.h"
#include "support_prompts.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QElapsedTimer>
#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>

#include <cstdio>
#include <optional>
#include <vector>

using namespace kx::db;

namespace {

void quietHandler(QtMsgType type, const QMessageLogContext &, const QString &msg)
{
    if (type >= QtCriticalMsg)
        std::fprintf(stderr, "%s\n", qPrintable(msg));
}

struct Timing
{
    double wall = 0;
    double cpu = 0;
};

template <typename Work> Timing measure(Work work)
{
    const double cpu = kxbench::CpuMs();
    QElapsedTimer t;
    t.start();
    work();
    return {double(t.nsecsElapsed()) / 1.0e6, kxbench::CpuMs() - cpu};
}

struct Series
{
    std::vector<double> wall, cpu;
    void add(const Timing &t)
    {
        wall.push_back(t.wall);
        cpu.push_back(t.cpu);
    }
};

const char *kWhere = " WHERE (STATUS IS DISTINCT FROM 'A') AND (KLASSE IS DISTINCT FROM '<AB>')";

} // namespace

int main(int argc, char **argv)
{
    qInstallMessageHandler(quietHandler);
    QCoreApplication app(argc, argv);
    const int runs = std::max(3, kxbench::ArgValue(argc, argv, "--runs", "21").toInt());
    bool full = false;
    for (int i = 1; i < argc; ++i)
        full = full || QByteArray(argv[i]) == "--full";

    QTemporaryDir dir;
    kxbench::UseTemporaryHome(dir.path());
    const QString dataDir = dir.filePath(QStringLiteral("daten")) + u'/';
    QDir().mkpath(dataDir);

    SchoolGeneratorSizes sizes;
    if (!full) {
        sizes.titles = 60;
        sizes.copies = 200;
        sizes.lendingLog = 200;
        sizes.bookings = 200;
    }
    const GeneratedSchool gs = SchoolGenerator(sizes).createSchool(dataDir, QStringLiteral("Grossschule"));
    if (!gs.ok) {
        std::fprintf(stderr, "%s\n", qPrintable(gs.error));
        return 1;
    }

    // the floor works on a copy of the school: another attachment's changes to the same rows
    // would make each side clean up after the other (the first statement after a read of the
    // program's connection then waits for the engine's garbage collection), which measures the
    // engine, not the program
    const QString floorFile = dir.filePath(QStringLiteral("floor.fdb"));
    if (!QFile::copy(gs.databaseFile, floorFile)) {
        std::fprintf(stderr, "the school could not be copied\n");
        return 1;
    }
    FbConnection db;
    db.attachLocal(gs.databaseFile);
    SetWorkConnectionProvider([&db] { return &db; });
    std::optional<kxtest::RecordingPrompts> prompts; // the user who confirms every question
    RawFloor raw;
    raw.attach(floorFile);

    const qint64 pupils = db.selectValue(QStringLiteral("SELECT COUNT(*) FROM Benutzer")).toLongLong();
    Series program, floor, fee, feeFloor;
    TQVLMZuordnung rules;
    int failures = 0;
    for (int r = 0; r < runs + 1; ++r) {
        // each run another package and amount, so every run writes every row
        const int a = 5 + (2 * r) % 6, b = 6 + (2 * r) % 6;
        prompts.emplace();
        prompts->choose(1).choose(1);
        const Timing p = measure([&] {
            if (!rules.Ausfuehren(TQVZuordnungFilter(), QString::number(a), QString()) || rules.lastChanged != pupils)
                ++failures;
        });
        const Timing f = measure([&] {
            if (raw.execute(QStringLiteral("UPDATE BENUTZER SET LERNMITTELPAKET=%1, LMA_ENTGELT=NULL").arg(b) +
                            QString::fromLatin1(kWhere)) != pupils)
                ++failures;
        });
        const QString amount = QStringLiteral("%1,50").arg(20 + r);
        const Timing h = measure([&] {
            if (!rules.Ausfuehren(TQVZuordnungFilter(), QStringLiteral("0"), amount) || rules.lastChanged != pupils)
                ++failures;
        });
        const Timing hf = measure([&] {
            if (raw.execute(QStringLiteral("UPDATE BENUTZER SET LERNMITTELPAKET=0,"
                                           " LMA_ENTGELT=%1.50*LMA_ZAHLBETRAG*0.01")
                                .arg(21 + r) +
                            QString::fromLatin1(kWhere)) != pupils)
                ++failures;
        });
        if (r == 0)
            continue; // the first run warms the caches
        program.add(p);
        floor.add(f);
        fee.add(h);
        feeFloor.add(hf);
    }
    prompts.reset();
    raw.detach();
    SetWorkConnectionProvider({});
    db.detach();
    if (failures > 0) {
        std::fprintf(stderr, "%d runs did not change every pupil\n", failures);
        return 1;
    }

    const auto med = [](const std::vector<double> &v) { return kxbench::Median(v); };
    std::printf("Assigning to %lld pupils, medians of %d interleaved runs (wall / processor ms)\n",
                static_cast<long long>(pupils), runs);
    std::printf("  %-30s %9.2f / %-9.2f\n", "package: window rules", med(program.wall), med(program.cpu));
    std::printf("  %-30s %9.2f / %-9.2f\n", "package: raw UPDATE", med(floor.wall), med(floor.cpu));
    std::printf("  %-30s %9.2f / %-9.2f\n", "hand fee: window rules", med(fee.wall), med(fee.cpu));
    std::printf("  %-30s %9.2f / %-9.2f\n", "hand fee: raw UPDATE", med(feeFloor.wall), med(feeFloor.cpu));
    std::printf("hand fee ratio: %.2fx (wall), %.2fx (processor)\n", med(fee.wall) / med(feeFloor.wall),
                med(fee.cpu) / med(feeFloor.cpu));
    std::printf("package assignment ratio: %.2fx (wall), %.2fx (processor)\n", med(program.wall) / med(floor.wall),
                med(program.cpu) / med(floor.cpu));
    return 0;
}
