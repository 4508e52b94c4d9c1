// Printouts of one class at several school sizes: the loan slips of a class of 30 pupils (the
// statement, then the report runner streaming the same pages into a PDF file) beside the
// statement alone, and the other print-menu statements scoped to that class or to one of its
// pupils. The class is the same at every size: the generated school's first 30 pupils are moved
// into a class of their own, so it keeps its pupils and about the same copies while the school
// around it grows. Processor time, medians of several runs after one unmeasured run (the
// engine's page cache warm, as for the office's second printout).
//
//   cmake --build build/default --target bench_classprint
//   build/default/bench/bench_classprint [--factors 0.25,1,4,16] [--runs 5] [--plans]
//                                        (--plans: the plan of every statement at every size)
//
// Goal: the loan slips of the class cost at 16 at most 1.5 times what they cost at 1.
// KX_BENCH_SCHOOL_CACHE=<folder> keeps the generated schools for the next run (at 16 the
// generation takes minutes).

#include "benchsupport.h"
#include "schoolgenerator.h"

#include "firebird/fbconnection.h"
#include "firebird/fberror.h"
#include "firebird/fbquery.h"
#include "reports/catalog_accounts.h"
#include "reports/catalog_lending.h"
#include "reports/engine/reportrender.h"
#include "reports/formularprint.h"
#include "reports/qvreportsource.h"
#include "reports/reportrunner.h"

#include <QtCore/QDir>
#include <QtCore/QTemporaryDir>
#include <QtWidgets/QApplication>

#include <cstdio>
#include <functional>

using namespace kxbench;

namespace {

const QString kClass = QStringLiteral("5z");
constexpr int kClassSize = 30;

// The statement's rows, copied as the preview copies them.
std::unique_ptr<TQVReportSource> Rows(kx::db::FbConnection &db, const TQVPrintStatement &st)
{
    kx::db::FbQuery q(db);
    st.ApplyTo(q);
    q.open();
    std::unique_ptr<TQVReportSource> rows = TQVReportSource::FromQuery(q);
    q.close();
    return rows;
}

// The loan slips of the rows streamed into a PDF file; the number of pages.
int StreamSlips(TQVReportSource &rows, const QString &file)
{
    TQVReportRun run(&rows);
    QString err;
    kxreport::PdfPageSink out(file, QStringLiteral("Leihschein"), QStringLiteral("QVS Kornalis"));
    const bool ok =
        run.Load(QString(), QStringLiteral("FR3_Leihschein"), &err) == TQVReportRun::LoadResult::Loaded &&
        run.Bind(&err) && run.Stream(out, &err) && out.finish(&err);
    if (!ok) {
        std::fprintf(stderr, "loan slips: %s\n", qPrintable(err));
        return -1;
    }
    return out.pageCount();
}

double MedianCpu(int runs, const std::function<void()> &work)
{
    work(); // the engine's page cache warm
    std::vector<double> ms;
    for (int i = 0; i < runs; ++i) {
        const double start = CpuMs();
        work();
        ms.push_back(CpuMs() - start);
    }
    return Median(ms);
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    InstallQuietMessageHandler();
    QApplication app(argc, argv);
    const QList<double> factors = FactorsFromArgs(argc, argv, {0.25, 1, 4, 16});
    const int runs = std::max(1, ArgValue(argc, argv, "--runs", "5").toInt());
    const bool plans = argc > 1 && QByteArrayList{argv + 1, argv + argc}.contains("--plans");

    QTemporaryDir dir;
    UseTemporaryHome(dir.path());
    const QString dataDir = dir.filePath(QStringLiteral("daten")) + u'/';
    QDir().mkpath(dataDir);

    PrintSchool school;
    TQVReportSources::SetSchool(&school);
    TQVReportLendingValues lending = TQVReportLendingValues::Defaults(QDate(2025, 9, 1));
    lending.KennungSchule = 12;
    lending.LMARueckgabetermin = QDate(2026, 7, 15);
    TQVReportSources::SetLendingValuesProvider([lending] { return lending; });

    TQVPrintScope klasse;
    klasse.kind = TQVPrintScope::Kind::Class;
    klasse.klasse = kClass;
    TQVPrintScope pupil;
    pupil.kind = TQVPrintScope::Kind::Pupil;
    pupil.pupilID = 7; // one of the class
    const QDate today(2026, 3, 2);

    // the statements of the print menu scoped to the class or one of its pupils
    const QList<QPair<QString, TQVPrintStatement>> statements = {
        {QStringLiteral("Ausleihen nach Schülern (Klasse)"), AusleihenSchuelerStatement(klasse)},
        {QStringLiteral("Ausleihen nach Schülern, Kurzform (Klasse)"), AusleihenSchuelerKFStatement(klasse)},
        {QStringLiteral("Ausleihen nach Titeln (Klasse)"), AusleihenTitelStatement(-1, kClass, 0)},
        {QStringLiteral("verspätete Rückgaben (Klasse)"), VerspaeteteRueckgabenStatement(klasse, today)},
        {QStringLiteral("Ausleihprotokoll nach Schülern (Klasse)"),
         AusleihprotokollSchuelerStatement(-1, klasse)},
        {QStringLiteral("Ersatzansprüche (Klasse)"), ErsatzanspruecheStatement(kClass, -1)},
        {QStringLiteral("Schüler-Etiketten Ausleihe (Klasse)"),
         SchuelerEtikettenAusleiheStatement(klasse, lending)},
        {QStringLiteral("Lernmittelrechnung Vorbestellungen (Klasse)"),
         LMRechnungVorbestellungenStatement(2025, -1, klasse, false)},
        {QStringLiteral("Lernmittelliste Schüler (Klasse)"),
         LernmittellisteSchuelerStatement(-1, klasse, lending, false)},
        {QStringLiteral("Leihschein (Schüler)"), LeihscheinStatement(-1, pupil, lending)},
        {QStringLiteral("Lernmittelrechnung Paketausleihe (Schüler)"),
         PaketausleiheRechnungStatement(-1, pupil, false)},
    };
    const QString slips = QStringLiteral("Leihscheine der Klasse (32 Seiten)");
    const QString slipStatement = QStringLiteral("Leihschein-Anweisung der Klasse (Floor)");

    ScaleTable table;
    table.setFloor(slips, slipStatement);
    for (double f : factors) {
        const SchoolGeneratorSizes sizes = SchoolGeneratorSizes::Scaled(f);
        const GeneratedSchool gs =
            SchoolGenerator(sizes).createSchool(dataDir, QStringLiteral("Schule_%1").arg(int(f * 100)));
        if (!gs.ok) {
            std::fprintf(stderr, "%s\n", qPrintable(gs.error));
            return 1;
        }
        try {
            kx::db::FbConnection db;
            db.attachLocal(gs.databaseFile);
            db.execute(QStringLiteral("UPDATE Benutzer SET Klasse=:K WHERE ID<=:N"),
                       {{QStringLiteral("K"), kClass}, {QStringLiteral("N"), kClassSize}});
            TQVReportSources::SetConnectionProvider([&db] { return &db; });

            const TQVPrintStatement st = LeihscheinStatement(-1, klasse, lending);
            kx::db::FbQuery pq(db);
            st.ApplyTo(pq);
            std::printf("factor %.2f: %d pupils, %d copies; loan slip plan: %s\n", f, sizes.pupils,
                        sizes.copies, qPrintable(pq.plan()));
            int rowCount = 0;
            int pages = 0;
            const QString pdf = dir.filePath(QStringLiteral("slips.pdf"));
            table.add(slipStatement, f, MedianCpu(runs, [&] { rowCount = Rows(db, st)->rowCount(); }));
            table.add(slips, f, MedianCpu(runs, [&] {
                          const std::unique_ptr<TQVReportSource> rows = Rows(db, st);
                          pages = StreamSlips(*rows, pdf);
                      }));
            std::printf("  loan slips of class %s: %d rows, %d pages\n", qPrintable(kClass), rowCount, pages);
            QStringList counts;
            for (const auto &[name, statement] : statements) {
                int n = 0;
                table.add(name, f, MedianCpu(runs, [&] { n = Rows(db, statement)->rowCount(); }));
                counts << QString::number(n);
                if (plans) {
                    kx::db::FbQuery q(db);
                    statement.ApplyTo(q);
                    std::printf("  %s: %s\n", qPrintable(name),
                                qPrintable(q.plan().replace(QLatin1Char('\n'), QLatin1Char(' '))));
                }
            }
            std::printf("  rows of the other statements (in the order of the table): %s\n",
                        qPrintable(counts.join(QStringLiteral(", "))));
            std::fflush(stdout);
            TQVReportSources::SetConnectionProvider(nullptr);
        } catch (const kx::db::FbError &e) {
            std::fprintf(stderr, "%s\n", qPrintable(e.message()));
            return 1;
        }
        QFile::remove(gs.databaseFile);
    }
    std::printf("\nprocessor ms, medians of %d runs; floor of the loan slips: their statement alone\n", runs);
    table.print();
    TQVReportSources::ResetAll();
    return 0;
}
