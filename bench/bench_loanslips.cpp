// Loan slips of a whole school: a generated school of 800 pupils (32 classes) with 8 to 12
// copies lent to each on an embedded Firebird database; the loan slip statement of the report
// catalogue over all lent copies, copied into the report's data set, laid out with the embedded
// template "FR3_Leihschein" (one slip per pupil, both barcodes, "Seite x von y" per slip, so
// the layout runs twice) and written to one PDF file.
// Prints the time of each step, pages per second and the peak memory of the process.
//
//   cmake --build build/default --target bench_loanslips && build/default/bench/bench_loanslips [pupils]
//   [--pdf FILE]  keeps the PDF file

#include "core/db/fbconnection.h"
#include "core/db/fbengine.h"
#include "core/db/fberror.h"
#include "core/db/fbquery.h"
#include "core/db/fbtransaction.h"
#include "core/db/schema.h"
#include "reports/engine/reportrender.h"
#include "reports/formularprint.h"
#include "reports/qvreportsource.h"
#include "reports/reportrunner.h"

#include <QtCore/QElapsedTimer>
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

void Generate(kx::db::FbConnection &db, int pupils)
{
    static const char *const names[] = {"Albers",  "Becker",   "Conrad", "Dietrich", "Engel",   "Fischer",
                                        "Günther", "Hoffmann", "Jäger",  "Krüger",   "Lehmann", "Möller"};
    static const char *const first[] = {"Anna", "Ben", "Clara", "David", "Emma", "Felix", "Greta", "Hannes"};
    kx::db::FbTransaction tr(db);
    kx::db::FbQuery title(
        db, QStringLiteral("INSERT INTO Titel (ID, Titel, Systematikgruppe, VerlagID, Bestellnummer, "
                           "Kaufpreis, Verleihpreis, Leihdauer, Beschaffungsart) VALUES (:ID, "
                           ":Titel, :SG, :Verlag, :BNr, :KP, :VP, :Dauer, 'A')"));
    for (int t = 1; t <= 40; ++t) {
        title.setParam(QStringLiteral("ID"), t);
        title.setParam(QStringLiteral("Titel"),
                       QStringLiteral("Lernmittel %1 für die Jahrgangsstufe %2").arg(t).arg(5 + t % 6));
        title.setParam(QStringLiteral("SG"), QStringLiteral("F%1-%2").arg(t % 9).arg(t));
        title.setParam(QStringLiteral("Verlag"),
                       t % 2 ? QStringLiteral("Westermann") : QStringLiteral("Cornelsen"));
        title.setParam(QStringLiteral("BNr"),
                       QStringLiteral("978-3-06-%1").arg(t * 1237, 6, 10, QLatin1Char('0')));
        title.setParam(QStringLiteral("KP"), QStringLiteral("%1.90").arg(15 + t % 20));
        title.setParam(QStringLiteral("VP"), QStringLiteral("%1.50").arg(3 + t % 8));
        title.setParam(QStringLiteral("Dauer"), 1 + t % 3);
        title.exec();
    }
    kx::db::FbQuery pupil(
        db, QStringLiteral("INSERT INTO Benutzer (ID, Name, Vorname, Klasse, Stufe, Geschlecht, "
                           "Lernmittelpaket, LMA_Anmeldung, LMA_Zahlbetrag, LMA_Entgelt) VALUES (:ID, "
                           ":Name, :Vorname, :Klasse, :Stufe, :G, 0, TRUE, :Z, :E)"));
    kx::db::FbQuery copy(db,
                         QStringLiteral("INSERT INTO Bestand (ID, TitelID, Status, BenutzerID, Ausleihdatum, "
                                        "Bemerkung) VALUES (:ID, :TID, 'L', :SID, '2025-08-25', :Bem)"));
    int copyId = 1000;
    for (int p = 1; p <= pupils; ++p) {
        pupil.setParam(QStringLiteral("ID"), p);
        pupil.setParam(QStringLiteral("Name"),
                       QString::fromUtf8(names[p % 12]) + QStringLiteral("-%1").arg(p));
        pupil.setParam(QStringLiteral("Vorname"), QString::fromUtf8(first[p % 8]));
        pupil.setParam(QStringLiteral("Klasse"),
                       QStringLiteral("%1%2").arg(5 + (p / 25) % 8).arg(QChar('a' + p % 4)));
        pupil.setParam(QStringLiteral("Stufe"), 5 + (p / 25) % 8);
        pupil.setParam(QStringLiteral("G"), p % 2 ? QStringLiteral("M") : QStringLiteral("W"));
        pupil.setParam(QStringLiteral("Z"), p % 5 ? 100 : 50);
        pupil.setParam(QStringLiteral("E"), QStringLiteral("35.00"));
        pupil.exec();
        for (int c = 0; c < 8 + p % 5; ++c) {
            copy.setParam(QStringLiteral("ID"), ++copyId);
            copy.setParam(QStringLiteral("TID"), 1 + (p + c * 3) % 40);
            copy.setParam(QStringLiteral("SID"), p);
            copy.setParam(QStringLiteral("Bem"),
                          c % 4 ? QString() : QStringLiteral("Umschlag leicht beschädigt"));
            copy.exec();
        }
    }
    tr.commit();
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
    kx::db::FbConnection db;
    kx::db::FbCreateOptions scratch;
    scratch.forcedWrites = false;
    QElapsedTimer timer;
    timer.start();
    try {
        db.createDatabase(dir.filePath(QStringLiteral("bench.fdb")), scratch);
        kx::db::SchemaUi ui;
        ui.message = [](const QString &h, const QString &t, const QString &) {
            std::fprintf(stderr, "%s: %s\n", qPrintable(h), qPrintable(t));
        };
        ui.beep = [] {};
        ui.playSound = [](const QString &) {};
        kx::db::SchemaManager(db, kx::db::FbServiceLogin(), ui).createMissing();
        Generate(db, pupils);
    } catch (const kx::db::FbError &e) {
        std::fprintf(stderr, "%s\n", qPrintable(e.message()));
        return 1;
    }
    const qint64 generateMs = timer.restart();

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
        LeihscheinStatement(-2, TQVPrintScope(), lending).ApplyTo(q);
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
    std::printf("school generated:       %d pupils, %d lent copies (%lld ms)\n", pupils, rows->rowCount(),
                static_cast<long long>(generateMs));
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
