// Loan slips of the large generated school (bench/schoolgenerator.h): 800 slips, one per
// pupil, for the first 800 pupils that have copies lent. The loan slip statement of the report
// catalogue, copied into the report's data set, laid out with the embedded template
// "FR3_Leihschein" (one slip per pupil, both barcodes, "Seite x von y" per slip, so the layout
// runs twice) and written to one PDF file.
// Prints the time of each step, pages per second and the peak memory of the process.
//
//   cmake --build build/default --target bench_loanslips && build/default/bench/bench_loanslips [slips]
//   [--pdf FILE]  keeps the PDF file

#include "schoolgenerator.h"

#include "firebird/fbconnection.h"
#include "firebird/fbengine.h"
#include "firebird/fberror.h"
#include "firebird/fbquery.h"
#include "reports/engine/reportrender.h"
#include "reports/formularprint.h"
#include "reports/qvreportsource.h"
#include "reports/reportrunner.h"

#include <QtCore/QElapsedTimer>
#include <QtCore/QFileInfo>
#include <QtCore/QTemporaryDir>
#include <QtWidgets/QApplication>

#include <sys/resource.h>

#include <cstdio>

namespace {

long PeakKb()
{
    rusage ru{};
    getrusage(RUSAGE_SELF, &ru);
    return ru.ru_maxrss;
}

class School : public IReportSchoolRecord
{
public:
    QString GetFieldText(const QString &, const QString &oldText, const QString &) override
    {
        return oldText;
    }
    TQVReportSchoolFields Fields() const override
    {
        TQVReportSchoolFields f;
        f.schulname1 = QStringLiteral("Gymnasium am Stadtpark");
        f.strasse = QStringLiteral("Schulstraße 1");
        f.plz = QStringLiteral("12345");
        f.ort = QStringLiteral("Musterstadt");
        return f;
    }
};

// The loan slips of the pupils up to the given pupil ID.
TQVPrintStatement SlipsUpTo(int maxSid, const TQVReportLendingValues &lending)
{
    const TQVPrintStatement all = LeihscheinStatement(-2, TQVPrintScope(), lending);
    TQVPrintStatement st;
    for (const QString &line : all.Lines()) {
        if (line.startsWith(QLatin1String("ORDER BY")))
            st.Add(QStringLiteral("AND (b.BenutzerID<=:MaxSID)"));
        st.Add(line);
    }
    const QVariantMap params = all.BoundParams();
    for (auto it = params.cbegin(); it != params.cend(); ++it)
        st.SetParam(it.key(), it.value());
    st.SetParam(QStringLiteral("MaxSID"), maxSid);
    return st;
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    int pupils = 800;
    QString keepPdf;
    for (int i = 1; i < argc; ++i) {
        if (QByteArray(argv[i]) == "--pdf" && i + 1 < argc)
            keepPdf = QString::fromLocal8Bit(argv[++i]);
        else
            pupils = std::max(1, atoi(argv[i]));
    }

    QTemporaryDir dir;
    if (qEnvironmentVariableIsEmpty("KX_FIREBIRD_ROOT"))
        qputenv("KX_FIREBIRD_ROOT", QFile::encodeName(dir.filePath(QStringLiteral("fbroot"))));
    kx::db::FbEngine::ensureConfigured();
    QElapsedTimer timer;
    timer.start();
    SchoolGenerator gen;
    const GeneratedSchool gs =
        gen.createSchool(dir.filePath(QStringLiteral("Daten")), QStringLiteral("Grossschule"));
    if (!gs.ok) {
        std::fprintf(stderr, "%s\n", qPrintable(gs.error));
        return 1;
    }
    const qint64 generateMs = timer.restart();
    kx::db::FbConnection db;
    int maxSid = 0;
    try {
        db.attachLocal(gs.databaseFile);
        kx::db::FbQuery q(
            db, QStringLiteral("SELECT MAX(BenutzerID) AS M FROM (SELECT FIRST (:N) DISTINCT BenutzerID "
                               "FROM Bestand WHERE Status=:Status ORDER BY BenutzerID)"));
        q.setParam(QStringLiteral("N"), pupils);
        q.setParam(QStringLiteral("Status"), QStringLiteral("L"));
        q.open();
        maxSid = q.field(QStringLiteral("M")).asInt();
    } catch (const kx::db::FbError &e) {
        std::fprintf(stderr, "%s\n", qPrintable(e.message()));
        return 1;
    }
    timer.restart();

    School school;
    TQVReportSources::SetSchool(&school);
    TQVReportSources::SetConnectionProvider([&db] { return &db; });
    TQVReportLendingValues lending = TQVReportLendingValues::Defaults(QDate(2025, 9, 1));
    lending.KennungSchule = 12;
    lending.LMARueckgabetermin = QDate(2026, 7, 15);
    TQVReportSources::SetLendingValuesProvider([lending] { return lending; });

    std::unique_ptr<TQVReportSource> rows;
    try {
        kx::db::FbQuery q(db);
        SlipsUpTo(maxSid, lending).ApplyTo(q);
        q.open();
        rows = TQVReportSource::FromQuery(q);
    } catch (const kx::db::FbError &e) {
        std::fprintf(stderr, "%s\n", qPrintable(e.message()));
        return 1;
    }
    const qint64 queryMs = timer.restart();

    TQVReportRun run(rows.get());
    QString err;
    if (run.Load(QString(), QStringLiteral("FR3_Leihschein"), &err) != TQVReportRun::LoadResult::Loaded ||
        !run.Bind(&err)) {
        std::fprintf(stderr, "%s\n", qPrintable(err));
        return 1;
    }
    auto rep = run.Prepare(&err);
    if (!rep) {
        std::fprintf(stderr, "%s\n", qPrintable(err));
        return 1;
    }
    const qint64 layoutMs = timer.restart();
    const QString pdf = keepPdf.isEmpty() ? dir.filePath(QStringLiteral("Leihscheine.pdf")) : keepPdf;
    if (!kxreport::ExportPdf(*rep, pdf, QStringLiteral("Leihschein"), QStringLiteral("QVS Kornalis"), &err)) {
        std::fprintf(stderr, "%s\n", qPrintable(err));
        return 1;
    }
    const qint64 pdfMs = timer.elapsed();
    const double totalS = double(queryMs + layoutMs + pdfMs) / 1000.0;
    std::printf("school generated:       %d pupils, %d copies (%lld ms)\n", gen.sizes().pupils,
                gen.sizes().copies, static_cast<long long>(generateMs));
    std::printf("loan slips:             %d pupils, %d lent copies\n", pupils, rows->rowCount());
    std::printf("loan slip statement:    %lld ms\n", static_cast<long long>(queryMs));
    std::printf("layout (two passes):    %lld ms, %d pages\n", static_cast<long long>(layoutMs),
                rep->pageCount());
    std::printf("PDF:                    %lld ms, %lld KiB\n", static_cast<long long>(pdfMs),
                static_cast<long long>(QFileInfo(pdf).size() / 1024));
    std::printf("statement to PDF:       %.2f s, %.1f pages/s\n", totalS, rep->pageCount() / totalS);
    std::printf("peak memory:            %ld MiB\n", PeakKb() / 1024);
    TQVReportSources::ResetAll();
    return 0;
}
