// The value lists of the program's choosers (FillDistinctValues) beside reading their statement
// raw, on the generated school at several sizes: the title numbers (Titel.ID, one value per
// title), the pupils' classes (Benutzer.Klasse, few values over many rows) and the titles' school
// forms (Titel.Schulform). Then the opening of quick return (TQVSchnellRueckgabe::open: the
// classes and the title numbers) beside the same two statements read raw.
//
// The raw floor reads the same statements through Firebird's own API in the same process
// (RawFloor): what a list costs beyond it is the list's own cost. Floor and list take turns run by
// run, so both meet the same load of a shared machine; processor time of the process, medians.
// The table at the end gives each time with its growth from the size before, and each list's
// ratio to its floor (the goal: at most 1.5).
//
//     cmake --build build/default --target bench_valuelists
//     build/default/bench/bench_valuelists [--factors 0.25,1,4,16] [--runs 7]
//
// KX_BENCH_SCHOOL_CACHE=<folder> keeps the generated schools for the next run (a school of 16
// times the size takes minutes to build).

#include "benchsupport.h"
#include "domain/workconnection.h"
#include "firebird/dbhelpers.h"
#include "firebird/fbconnection.h"
#include "lending/schnellrueckgabe.h"
#include "rawfloor.h"
#include "schoolgenerator.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QElapsedTimer>
#include <QtCore/QTemporaryDir>

#include <cstdio>
#include <functional>
#include <map>
#include <vector>

using kx::db::FbConnection;

namespace {

// The processor time of one call, in milliseconds.
double cpuOf(const std::function<void()> &work)
{
    const double start = kxbench::CpuMs();
    work();
    return kxbench::CpuMs() - start;
}

QString distinctStatement(const char *table, const char *field)
{
    return QStringLiteral("SELECT %2 FROM %1 GROUP BY %2 ORDER BY %2")
        .arg(QString::fromLatin1(table).toUpper(), QString::fromLatin1(field).toUpper());
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    kxbench::InstallQuietMessageHandler();
    QTemporaryDir home;
    kxbench::UseTemporaryHome(home.path());
    const QList<double> factors = kxbench::FactorsFromArgs(argc, argv, {0.25, 1, 4});
    const int runs = std::max(1, kxbench::ArgValue(argc, argv, "--runs", "7").toInt());
    const QString dataDir = home.filePath(QStringLiteral("daten"));
    QDir().mkpath(dataDir);

    struct List
    {
        const char *table, *field, *step;
    };
    const List lists[] = {{"Titel", "ID", "list Titel.ID"},
                          {"Benutzer", "Klasse", "list Benutzer.Klasse"},
                          {"Titel", "Schulform", "list Titel.Schulform"}};
    const QString quickReturn = QStringLiteral("open Schnellrueckgabe");
    kxbench::ScaleTable table;
    for (const List &l : lists)
        table.setFloor(QString::fromLatin1(l.step), QString::fromLatin1(l.step) + QStringLiteral(" (raw)"));
    table.setFloor(quickReturn, quickReturn + QStringLiteral(" (raw)"));

    QString last = QStringLiteral("ratio to floor (goal: a list, and the opening of quick return, <= 1.5):");
    for (double f : factors) {
        const SchoolGeneratorSizes sizes = SchoolGeneratorSizes::Scaled(f);
        SchoolGenerator gen(sizes);
        QElapsedTimer t;
        t.start();
        const GeneratedSchool gs = gen.createSchool(dataDir, QStringLiteral("Schule_%1").arg(int(f * 100)));
        if (!gs.ok) {
            std::fprintf(stderr, "%s\n", qPrintable(gs.error));
            return 1;
        }
        std::printf("factor %.2f: school ready in %.0f ms (%d pupils, %d titles, %d copies)\n", f,
                    kxbench::MsSince(t), sizes.pupils, sizes.titles, sizes.copies);
        std::fflush(stdout);

        FbConnection db;
        db.attachLocal(gs.databaseFile);
        SetWorkConnectionProvider([&db] { return &db; });
        RawFloor raw;
        raw.attach(gs.databaseFile);

        int values[3] = {0, 0, 0};

        std::map<QString, std::vector<double>> ms;
        for (int run = 0; run < runs; ++run) {
            for (int i = 0; i < 3; ++i) {
                const List &l = lists[i];
                const QString sql = distinctStatement(l.table, l.field);
                ms[QString::fromLatin1(l.step) + QStringLiteral(" (raw)")].push_back(cpuOf([&] {
                    raw.begin();
                    raw.fetchAll(sql);
                    raw.commit();
                }));
                QStringList list;
                ms[QString::fromLatin1(l.step)].push_back(cpuOf([&] {
                    FillDistinctValues(db, QString::fromLatin1(l.table), QString::fromLatin1(l.field), list,
                                       QStringLiteral("<alle>"), false);
                }));
                values[i] = int(list.size()) - 1;
            }
            ms[quickReturn + QStringLiteral(" (raw)")].push_back(cpuOf([&] {
                raw.begin();
                raw.fetchAll(distinctStatement("Benutzer", "Klasse"));
                raw.fetchAll(distinctStatement("Titel", "ID"));
                raw.commit();
            }));
            ms[quickReturn].push_back(cpuOf([&] {
                TQVSchnellRueckgabe window;
                window.open(-1);
            }));
        }
        SetWorkConnectionProvider({});
        raw.detach();
        db.detach();
        std::printf("  values: %d title numbers, %d classes, %d school forms of titles\n", values[0], values[1],
                    values[2]);
        QString ratios;
        for (const auto &[step, times] : ms) {
            table.add(step, f, kxbench::Median(times));
            if (!step.endsWith(QLatin1String(" (raw)")))
                ratios += QStringLiteral(" %1 %2").arg(step).arg(
                    kxbench::Median(times) / std::max(1e-6, kxbench::Median(ms[step + QStringLiteral(" (raw)")])), 0,
                    'f', 2);
        }
        last += QStringLiteral(" | %1x:%2").arg(f).arg(ratios);
    }
    table.print();
    std::printf("\n%s\n", qPrintable(last));
    return 0;
}
