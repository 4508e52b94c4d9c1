// Builds the large benchmark school (2,000 pupils, 3,000 titles, 60,000 copies, 300,000
// lending-log rows, 20,000 bookings) and prints how long the empty school and each table took.
//
//     cmake --build build/default --target bench_generate
//     build/default/bench/bench_generate [data folder] [school name]
//
// Without a data folder the school is built in a temporary folder and removed afterwards.
// The engine root is $KX_FIREBIRD_ROOT, else one in a temporary folder.

#include "schoolgenerator.h"

#include "firebird/fbconnection.h"
#include "firebird/fbengine.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QFileInfo>
#include <QtCore/QTemporaryDir>

#include <cstdio>

using namespace kx::db;

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir tmp;
    if (qEnvironmentVariableIsEmpty("KX_FIREBIRD_ROOT"))
        qputenv("KX_FIREBIRD_ROOT", QFile::encodeName(tmp.path() + QStringLiteral("/fbroot")));
    FbEngine::ensureConfigured();

    const QString dataDir =
        argc > 1 ? QString::fromLocal8Bit(argv[1]) : tmp.path() + QStringLiteral("/Daten");
    const QString name = argc > 2 ? QString::fromLocal8Bit(argv[2]) : QStringLiteral("Grossschule");

    SchoolGenerator gen;
    const SchoolGeneratorSizes &z = gen.sizes();
    std::printf("Building %s/%s: %d pupils, %d titles, %d copies, %d lending-log rows, %d bookings\n",
                qPrintable(dataDir), qPrintable(name), z.pupils, z.titles, z.copies, z.lendingLog,
                z.bookings);
    gen.onTable = [](const GeneratedTable &t) {
        const double perRow = t.rows > 0 ? t.ms * 1000.0 / t.rows : 0.0;
        std::printf("  %-16s %8d rows  %10.1f ms  %7.1f us/row\n", qPrintable(t.table), t.rows, t.ms, perRow);
        std::fflush(stdout);
    };
    const GeneratedSchool s = gen.createSchool(dataDir, name);
    if (!s.ok) {
        std::printf("failed: %s\n", qPrintable(s.error));
        return 1;
    }
    std::printf("  %-16s %8s       %10.1f ms\n", "empty school", "", s.createMs);
    std::printf("  %-16s %8s       %10.1f ms\n", "total", "", s.totalMs);
    std::printf("  database file %s: %.1f MB, %d copies lent\n", qPrintable(s.databaseFile),
                double(QFileInfo(s.databaseFile).size()) / (1024.0 * 1024.0), gen.expectedLentCopies());

    FbConnection db;
    db.attachLocal(s.databaseFile);
    const QStringList problems = gen.verify(db);
    std::printf("  checks: %s\n", problems.isEmpty() ? "rows and counters agree"
                                                     : qPrintable(problems.join(QStringLiteral("; "))));
    return problems.isEmpty() ? 0 : 1;
}
