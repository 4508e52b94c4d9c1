// Loan slips of a generated school beside their raw floor, in one process.
//
// The rows are those of the report catalogue's loan slip statement for the first N pupils that
// have copies lent (N = 800 × factor). Each size runs three ways, in turn:
//   floor    a plain QPainter program that paints the same slips (head with the school, the
//            pupil and both barcodes, one row per copy, sums and signature, "Seite n von m"
//            per slip) straight into a PDF file: fixed positions, no template, no layout engine;
//   stream   the report runner with the embedded template "FR3_Leihschein", its pages
//            streamed into the PDF file as they are made (TQVReportRun::Stream);
//   preview  the runner laying the pages out for the preview window as it does (each page into
//            the preview's page file, TQVReportRun::Spool), then the PDF export of those pages
//            (what the preview window's PDF button does), read back one at a time.
// Printed per size: pages, processor milliseconds (the machine may be shared; the wall clock is
// printed below the table), pages per second and peak memory of each (VmHWM, reset before each
// run), and each engine path's page rate over the floor's (1.0: as fast as the floor). Then
// how the cost per page and the peak grow with the size. The last line gives the preview's peak
// above the streamed PDF's at each size (goal: within 30 MiB at any size).
//
//   cmake --build build/default --target bench_loanslips
//   build/default/bench/bench_loanslips [--slips 800] [--factors 0.25,0.5,1,2,4] [--repeat 1]
//                                       [--keep FOLDER]   (keeps the PDF files)
//                                       [--only floor|stream|preview]   (one way only, to profile)

#include "benchsupport.h"
#include "schoolgenerator.h"

#include "firebird/fbconnection.h"
#include "firebird/fbengine.h"
#include "firebird/fberror.h"
#include "firebird/fbquery.h"
#include "reports/engine/reportbarcode.h"
#include "reports/engine/reportrender.h"
#include "reports/engine/reportspool.h"
#include "reports/formularprint.h"
#include "reports/qvreportsource.h"
#include "reports/reportrunner.h"

#include <QtCore/QDir>
#include <QtCore/QElapsedTimer>
#include <QtCore/QFileInfo>
#include <QtCore/QHash>
#include <QtCore/QProcess>
#include <QtCore/QTemporaryDir>
#include <QtGui/QPainter>
#include <QtGui/QPdfWriter>
#include <QtWidgets/QApplication>

#include <cmath>
#include <cstdio>

using namespace kxbench;

namespace {

// The loan slips of the pupils up to the given pupil ID.
TQVPrintStatement SlipsUpTo(int maxSid, const TQVReportLendingValues &lending)
{
    // The catalogue's statement is copied line by line so the pupil bound can go in just before
    // its ORDER BY line, keeping the ordering last; a statement with no line starting with ORDER
    // BY would pass through without the bound.
    const TQVPrintStatement all = LeihscheinStatement(-2, TQVPrintScope(), lending);
    TQVPrintStatement st;
    for (const QString &line : all.Lines()) {
        if (line.startsWith(QLatin1String("ORDER BY")))
            st.Add(QStringLiteral("AND (b.BenutzerID<=:MaxSID)"));
        st.Add(line);
    }
    // The copy starts with no parameters, so every value bound to the catalogue statement is
    // carried over before MaxSID is added.
    const QVariantMap params = all.BoundParams();
    for (auto it = params.cbegin(); it != params.cend(); ++it)
        st.SetParam(it.key(), it.value());
    // Limits the slips to pupils whose ID is at most maxSid, the ID that main looks up for the
    // wanted number of lending pupils.
    st.SetParam(QStringLiteral("MaxSID"), maxSid);
    return st;
}

// The figures of one run; measure in main keeps the largest peak over the repetitions, and main
// then replaces ms and wallMs with medians, while pages, bytes and ok come from the last
// repetition.
struct Result
{
    // Processor time from CpuMs over the whole run; Rate and the per-page growth are computed from
    // this, not from the wall clock.
    double ms = 0;     // processor time
    double wallMs = 0; // wall clock
    int pages = 0;
    // Peak resident memory in KiB after the run, with the peak reset just before it.
    long peakKb = 0;
    // Size of the PDF file read after the run has finished writing it.
    qint64 bytes = 0;
    // Stays false unless the run succeeded; a failed way makes main return 1 once all repetitions
    // of that size are done.
    bool ok = false;
};

// ---- the floor: plain QPainter, fixed positions ---------------------------------------------

class Floor
{
public:
    // dotsPerMm turns the layout's millimetres into device dots; RunFloor sets the writer to 1200
    // dpi and passes 1200 / 25.4, about 47.24 dots per millimetre.
    Floor(QPainter &p, double dotsPerMm) : m_p(p), m_s(dotsPerMm)
    {
        // Each font is built once here, so every text call only switches to a prepared font.
        auto font = [](double pt, bool bold) {
            QFont f(QStringLiteral("Arial"));
            f.setPointSizeF(pt);
            f.setBold(bold);
            return f;
        };
        f6 = font(6, false);
        f7 = font(7, false);
        f75b = font(7.5, true);
        f8 = font(8, false);
        f85 = font(8.5, false);
        f85b = font(8.5, true);
        f9 = font(9, false);
        f10 = font(10, false);
        f12 = font(12, false);
        f12b = font(12, true);
        f15b = font(15, true);
    }

    // Named by point size, with a trailing b for bold: f75b is 7.5 pt bold, f15b is 15 pt bold.
    QFont f6, f7, f75b, f8, f85, f85b, f9, f10, f12, f12b, f15b;

    // At 47.24 dots per millimetre, pt(18, 10) gives about (850.4, 472.4).
    QPointF pt(double x, double y) const { return QPointF(x * m_s, y * m_s); }
    QRectF rc(double x, double y, double w, double h) const
    {
        return QRectF(x * m_s, y * m_s, w * m_s, h * m_s);
    }

    // Top alignment and word wrap are always added, so flags only chooses the horizontal alignment
    // and a two-line title grows downward inside its box.
    void text(const QFont &f, double x, double y, double w, double h, const QString &t,
              int flags = Qt::AlignLeft)
    {
        m_p.setFont(f);
        m_p.drawText(rc(x, y, w, h), flags | Qt::AlignTop | Qt::TextWordWrap, t);
    }
    // Replaces the painter's pen, so text drawn afterwards takes this colour until setPen is
    // called again; that is why the head and the foot set the pen after drawing their lines.
    void line(double x1, double y1, double x2, double y2, double widthMm, const QColor &c = Qt::black)
    {
        QPen pen(c);
        pen.setWidthF(widthMm * m_s);
        m_p.setPen(pen);
        m_p.drawLine(pt(x1, y1), pt(x2, y2));
    }
    // Bars and spaces alternate, starting with a bar; the pattern's text goes in the bottom 3 mm
    // of the box, under bars that are that much shorter.
    void barcode(const kxreport::BarcodePattern &bc, double x, double y, double w, double h, const QFont &f)
    {
        // An invalid pattern draws nothing at all, neither bars nor text.
        if (!bc.isValid())
            return;
        const double textH = 3;
        // The box's width is shared evenly over the pattern's modules: a 50 mm box and 200 modules
        // give 0.25 mm per module.
        const double mw = w / bc.totalModules;
        double cx = x;
        bool bar = true;
        // Each run is a count of modules; only bar runs are filled, and space runs just move cx
        // on.
        for (quint8 run : bc.runs) {
            if (bar)
                m_p.fillRect(rc(cx, y, run * mw, h - textH), Qt::black);
            cx += run * mw;
            bar = !bar;
        }
        // fillRect leaves the pen alone, so the pen is set to black here in case a grey line or
        // grey text came before.
        m_p.setPen(Qt::black);
        text(f, x, y + h - textH, w, textH, bc.text, Qt::AlignHCenter);
    }

private:
    QPainter &m_p;
    double m_s;
};

// Encodes each payload only once; the pupil's code is drawn again on every page of a slip, so the
// floor does not pay for encoding it each time.
kxreport::BarcodePattern Code39(QHash<QString, kxreport::BarcodePattern> &cache, const QString &payload)
{
    auto it = cache.constFind(payload);
    if (it == cache.constEnd())
        it = cache.insert(payload,
                          kxreport::EncodeBarcode(kxreport::BarcodeType::Code39, payload, false, nullptr));
    return *it;
}

// Reads the rows pupil by pupil, gathers one pupil's copies, works out how many pages the slip
// needs, then paints head, rows and foot at fixed millimetre positions straight into the PDF; the
// timing covers everything from opening the writer to closing the painter.
Result RunFloor(kxreport::ReportDataSource &rows, const QString &file, const TQVReportLendingValues &lending)
{
    Result r;
    QElapsedTimer timer;
    timer.start();
    const double cpu = CpuMs();
    // The resolution must stay equal to the 1200 passed to Floor below, or every position is
    // scaled wrongly; zero margins make all positions count from the page edge.
    QPdfWriter writer(file);
    writer.setResolution(1200);
    writer.setPdfVersion(QPagedPaintDevice::PdfVersion_1_6);
    writer.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF()));
    QPainter p(&writer);
    p.setRenderHint(QPainter::Antialiasing, true);
    Floor f(p, 1200 / 25.4);
    QHash<QString, kxreport::BarcodePattern> codes;
    const QString stamp = QStringLiteral("Gymnasium am Stadtpark\nSchulstraße 1\n12345 Musterstadt");
    const QString year = lending.LMASchuljahr;
    const QString back = lending.LMARueckgabetermin.toString(QStringLiteral("dd.MM.yyyy"));
    const QColor grey(0x55, 0x55, 0x55);
    // All values are in millimetres on A4: bottom = 297 - 10 - 6 = 281, leaving room below the
    // foot line for the foot text.
    const double left = 18, top = 10, bottom = 297 - 10 - 6, rowH = 11.4, headH = 49, footH = 45;
    // The writer already holds a first page, so newPage is called only for the pages after it.
    bool firstPage = true;

    const auto field = [&](const char *name) { return rows.value(QLatin1String(name)); };
    // The rows must come sorted by pupil; the inner loop consumes one pupil's rows and leaves more
    // on the next pupil's first row, which this loop then starts from without calling next again.
    for (bool more = rows.first(); more;) {
        // the rows of one pupil
        const int sid = field("BenutzerID").toInt();
        struct Row
        {
            QString title, id, barcode, price;
        };
        std::vector<Row> copies;
        const QString name = field("Name").toString() + QStringLiteral(", ") + field("Vorname").toString();
        const QString klasse = field("Klasse").toString();
        const QString pupilCode = field("BarcodeS").toString();
        Money sum;
        while (more && field("BenutzerID").toInt() == sid) {
            QString title = field("Titel").toString();
            const QString verlag = field("VerlagID").toString();
            // Publisher and order number are added as a second line of the title only when a
            // publisher is set.
            if (!verlag.isEmpty())
                title +=
                    QStringLiteral("\n") + verlag + QStringLiteral("  ") + field("Bestellnummer").toString();
            const Money price = field("Leihpreis").value<Money>();
            sum += price;
            copies.push_back(
                {title, field("ID").toString(), field("BarcodeLM").toString(), price.toString()});
            more = rows.next();
        }
        // pages of this slip: rows fill the pages, the sums need room on the last one
        const int perPage = int((bottom - top - headH) / rowH);
        // Rounds up: 25 copies give (25 + 18) / 19 = 2 pages; a pupil with no copies still gets
        // one page.
        int pagesOfSlip = std::max(1, int((copies.size() + perPage - 1) / perPage));
        // Rows on the last page: for 25 copies, 25 - 19 = 6.
        const size_t onLast = copies.size() - size_t(pagesOfSlip - 1) * perPage;
        // The sums need 45 mm below the last row: for 25 copies, 10 + 49 + 6 × 11.4 + 45 = 172.4
        // fits under 281; for 19 copies, 10 + 49 + 216.6 + 45 = 320.6 does not, so the sums get a
        // page of their own.
        if (top + headH + onLast * rowH + footH > bottom)
            ++pagesOfSlip;
        int page = 0;
        double y = 0;
        // Paints a full head and foot, then sets y to the first row at 59 mm. It runs for the
        // first page, when a row no longer fits, and before sums that no longer fit. These are the
        // same cases the count above foresees, so "Seite n von m" agrees with the pages actually
        // painted.
        auto startPage = [&] {
            if (!firstPage)
                writer.newPage();
            firstPage = false;
            ++page;
            ++r.pages;
            // head
            const double t = top;
            p.setPen(Qt::black);
            f.text(f.f8, left, t, 110, 16, stamp);
            f.barcode(Code39(codes, pupilCode), left + 130, t, 50, 13, f.f7);
            f.text(f.f15b, left, t + 17, 120, 8, QStringLiteral("Leihschein für Lernmittel"));
            f.text(f.f10, left + 120, t + 18.5, 60, 6, QStringLiteral("Schuljahr ") + year, Qt::AlignRight);
            f.line(left, t + 25.5, left + 180, t + 25.5, 0.5);
            // 0.3 mm written out in dots, the same conversion that Floor uses.
            p.setPen(QPen(Qt::black, 0.3 * 1200 / 25.4));
            p.setBrush(QColor(0xF2, 0xF2, 0xF2));
            p.drawRect(f.rc(left, t + 27, 180, 14.5));
            p.setPen(grey);
            f.text(f.f7, left + 3, t + 27.5, 60, 4, QStringLiteral("Schülerin / Schüler"));
            f.text(f.f7, left + 118, t + 27.5, 28, 4, QStringLiteral("Klasse"));
            f.text(f.f7, left + 148, t + 27.5, 30, 4, QStringLiteral("Schüler-ID"));
            f.text(f.f7, left + 3, t + 37.2, 175, 4, QStringLiteral("Ausleihe zum vollen Entgelt"));
            p.setPen(Qt::black);
            f.text(f.f12b, left + 3, t + 31, 112, 6.5, name);
            f.text(f.f12b, left + 118, t + 31, 28, 6.5, klasse);
            f.text(f.f12, left + 148, t + 31, 30, 6.5, QString::number(sid));
            f.text(f.f75b, left, t + 43, 7, 6, QStringLiteral("Nr."));
            f.text(f.f75b, left + 7, t + 43, 88, 6, QStringLiteral("Lernmittel"));
            f.text(f.f75b, left + 95, t + 43, 18, 6, QStringLiteral("Exemplar"), Qt::AlignRight);
            f.text(f.f75b, left + 113, t + 43, 45, 6, QStringLiteral("Barcode"), Qt::AlignHCenter);
            f.text(f.f75b, left + 158, t + 43, 22, 6, QStringLiteral("Leihpreis"), Qt::AlignRight);
            f.line(left, t + 49, left + 180, t + 49, 0.2);
            // foot
            f.line(left, bottom, left + 180, bottom, 0.2, QColor(0x88, 0x88, 0x88));
            p.setPen(grey);
            f.text(f.f7, left, bottom + 1, 90, 5, QStringLiteral("Leihschein · Schuljahr ") + year);
            f.text(f.f7, left + 90, bottom + 1, 90, 5,
                   QStringLiteral("Seite %1 von %2").arg(page).arg(pagesOfSlip), Qt::AlignRight);
            p.setPen(Qt::black);
            y = t + headH;
        };
        startPage();
        int nr = 0;
        for (const Row &c : copies) {
            // After k rows y = 59 + 11.4k; the 20th row would end at 287 > 281, so it starts a new
            // page, matching the 19 per page above.
            if (y + rowH > bottom)
                startPage();
            // The number runs on across the pages of a slip.
            f.text(f.f8, left, y + 0.6, 7, 4, QString::number(++nr) + QLatin1Char('.'));
            f.text(f.f8, left + 7, y + 0.6, 88, 10.6, c.title);
            f.text(f.f8, left + 95, y + 0.6, 18, 4, c.id, Qt::AlignRight);
            f.barcode(Code39(codes, c.barcode), left + 117, y + 1, 38, 9, f.f6);
            f.text(f.f8, left + 158, y + 0.6, 22, 4, c.price, Qt::AlignRight);
            f.line(left, y + 11.3, left + 180, y + 11.3, 0.1, QColor(0xBB, 0xBB, 0xBB));
            y += rowH;
        }
        // The sums and the signature block take footH below the last row; if they do not fit they
        // move to a new page, as the page count foresaw.
        if (y + footH > bottom)
            startPage();
        f.line(left, y + 0.5, left + 180, y + 0.5, 0.4);
        f.text(f.f85, left + 7, y + 1.5, 90, 5,
               QStringLiteral("Anzahl der Lernmittel: %1").arg(copies.size()));
        f.text(f.f85, left + 100, y + 1.5, 56, 5, QStringLiteral("Summe der Leihpreise:"), Qt::AlignRight);
        f.text(f.f85b, left + 156, y + 1.5, 24, 5, sum.toString() + QStringLiteral(" €"), Qt::AlignRight);
        f.text(f.f85, left + 100, y + 6.5, 56, 5, QStringLiteral("Ausleihentgelt:"), Qt::AlignRight);
        f.text(f.f85b, left + 156, y + 6.5, 24, 5, QStringLiteral("0,00 €"), Qt::AlignRight);
        f.text(f.f8, left, y + 13, 180, 11,
               QStringLiteral(
                   "Ich bestätige, die oben aufgeführten Lernmittel erhalten zu haben. Die Lernmittel "
                   "bleiben Eigentum der Schule. Sie sind pfleglich zu behandeln, nicht zu beschriften "
                   "und bei Verlust oder Beschädigung zu ersetzen. Die Lernmittel sind spätestens am ") +
                   back + QStringLiteral(" zurückzugeben."));
        f.text(f.f9, left + 2, y + 31, 73, 5, QDate::currentDate().toString(QStringLiteral("dd.MM.yyyy")));
        f.line(left, y + 36.5, left + 75, y + 36.5, 0.3);
        f.line(left + 95, y + 36.5, left + 180, y + 36.5, 0.3);
        p.setPen(grey);
        f.text(f.f7, left, y + 37.5, 75, 4, QStringLiteral("Ort, Datum"));
        f.text(
            f.f7, left + 95, y + 37.5, 85, 7,
            QStringLiteral("Unterschrift der Schülerin / des Schülers bzw. der/des Erziehungsberechtigten"));
        p.setPen(Qt::black);
    }
    // Ending the painter finishes the PDF, so its result is the run's success and the file size is
    // read only after it.
    r.ok = p.end();
    r.ms = CpuMs() - cpu;
    r.wallMs = double(timer.nsecsElapsed()) / 1e6;
    r.bytes = QFileInfo(file).size();
    return r;
}

// ---- the engine ------------------------------------------------------------------------------

bool Bound(TQVReportRun &run, QString *err)
{
    // Bind runs only when the template loaded; an error message from either step ends up in err.
    return run.Load(QString(), QStringLiteral("FR3_Leihschein"), err) == TQVReportRun::LoadResult::Loaded &&
           run.Bind(err);
}

Result RunStream(kxreport::ReportDataSource &rows, const QString &file)
{
    Result r;
    QElapsedTimer timer;
    timer.start();
    const double cpu = CpuMs();
    TQVReportRun run(&rows);
    QString err;
    // Pages are handed to the sink as the runner makes them. pageCount is read before finish, and
    // finish is called only when loading, binding and streaming succeeded.
    kxreport::PdfPageSink out(file, QStringLiteral("Leihschein"), QStringLiteral("QVS Kornalis"));
    r.ok = Bound(run, &err) && run.Stream(out, &err);
    r.pages = out.pageCount();
    r.ok = r.ok && out.finish(&err);
    r.ms = CpuMs() - cpu;
    r.wallMs = double(timer.nsecsElapsed()) / 1e6;
    r.bytes = QFileInfo(file).size();
    if (!r.ok)
        std::fprintf(stderr, "stream: %s\n", qPrintable(err));
    return r;
}

Result RunPreview(kxreport::ReportDataSource &rows, const QString &file)
{
    Result r;
    QElapsedTimer timer;
    timer.start();
    const double cpu = CpuMs();
    TQVReportRun run(&rows);
    QString err;
    // The spool holds every laid-out page until the export has read them back, so this path's peak
    // includes the spooled pages.
    kxreport::PageSpool pages;
    r.ok = Bound(run, &err) && run.Spool(pages, &err) &&
           kxreport::ExportPdf(pages, file, pages.title, QStringLiteral("QVS Kornalis"), &err);
    r.pages = pages.pageCount();
    r.ms = CpuMs() - cpu;
    r.wallMs = double(timer.nsecsElapsed()) / 1e6;
    r.bytes = QFileInfo(file).size();
    if (!r.ok)
        std::fprintf(stderr, "preview: %s\n", qPrintable(err));
    return r;
}

// Pages per processor second: 120 pages in 2400 ms give 50; a run with no measured time gives 0.
double Rate(const Result &r)
{
    return r.ms > 0 ? r.pages * 1000.0 / r.ms : 0;
}

} // namespace

int main(int argc, char **argv)
{
    // Set unconditionally, so the widgets and painting need no display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // Counts below one fall back to one.
    const int baseSlips = std::max(1, ArgValue(argc, argv, "--slips", "800").toInt());
    const QList<double> factors = FactorsFromArgs(argc, argv);
    const int repeat = std::max(1, ArgValue(argc, argv, "--repeat", "1").toInt());
    const QString keep = QString::fromLocal8Bit(ArgValue(argc, argv, "--keep"));
    const QByteArray only = ArgValue(argc, argv, "--only"); // floor, stream or preview (profiling)
    // The largest factor decides how many pupils the school must have.
    double maxFactor = 0;
    for (double f : factors)
        maxFactor = std::max(maxFactor, f);

    std::printf("resident at start: %ld MiB\n", CurrentMemoryKb() / 1024);
    QTemporaryDir dir;
    if (qEnvironmentVariableIsEmpty("KX_FIREBIRD_ROOT"))
        qputenv("KX_FIREBIRD_ROOT", QFile::encodeName(dir.filePath(QStringLiteral("fbroot"))));
    kx::db::FbEngine::ensureConfigured();
    // Without --keep the PDF files go to the temporary folder and are removed with it.
    const QString out = keep.isEmpty() ? dir.path() : keep;
    QDir().mkpath(out);

    // A school with enough pupils for the largest size, about ten copies lent to each. It is
    // built by a child process, so that the generator's memory is not part of the figures.
    SchoolGeneratorSizes sizes;
    // For 800 slips at factor 4: ceil(800 × 4 × 1.1) = 3520 pupils; never fewer than 2000.
    sizes.pupils = std::max(2000, int(std::ceil(baseSlips * maxFactor * 1.1)));
    // 30 copies per pupil: 105,600 copies for 3520 pupils.
    sizes.copies = sizes.pupils * 30;
    sizes.lendingLog = sizes.copies; // every third copy ends lent
    sizes.bookings = 1000;
    // The same program started with --generate-into only builds the school and prints the database
    // file's path as its last output line.
    const QByteArray generateInto = ArgValue(argc, argv, "--generate-into");
    if (!generateInto.isEmpty()) {
        SchoolGenerator gen(sizes);
        const GeneratedSchool gs =
            gen.createSchool(QString::fromLocal8Bit(generateInto), QStringLiteral("Leihscheine"));
        if (!gs.ok) {
            std::fprintf(stderr, "%s\n", qPrintable(gs.error));
            return 1;
        }
        std::printf("%s\n", qPrintable(gs.databaseFile));
        return 0;
    }
    QElapsedTimer timer;
    timer.start();
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // The child gets the same arguments, so it computes the same sizes as this process.
    QStringList childArgs = app.arguments().mid(1);
    childArgs << QStringLiteral("--generate-into") << dir.filePath(QStringLiteral("Daten"));
    child.start(app.applicationFilePath(), childArgs);
    if (!child.waitForFinished(-1) || child.exitCode() != 0) {
        std::fprintf(stderr, "the school could not be generated\n");
        return 1;
    }
    GeneratedSchool gs;
    // The child first prints its own resident line as well, so only the last line of its output is
    // taken as the path.
    gs.databaseFile = QString::fromLocal8Bit(child.readAllStandardOutput().trimmed().split('\n').last());
    // Used here only for the sizes and the expected count of lent copies; the school itself
    // already exists.
    SchoolGenerator gen(sizes);
    std::printf("school: %d pupils, %d titles, %d copies, %d lent (%.1f s)\n", sizes.pupils, sizes.titles,
                sizes.copies, gen.expectedLentCopies(), double(timer.restart()) / 1000.0);

    kx::db::FbConnection db;
    PrintSchool school;
    TQVReportSources::SetSchool(&school);
    // The provider hands out the address of db, which is attached and detached for each size
    // below.
    TQVReportSources::SetConnectionProvider([&db] { return &db; });
    TQVReportLendingValues lending = TQVReportLendingValues::Defaults(QDate(2025, 9, 1));
    lending.KennungSchule = 12;
    lending.LMARueckgabetermin = QDate(2026, 7, 15);
    TQVReportSources::SetLendingValuesProvider([lending] { return lending; });
    // Resetting here keeps anything before it out of the peaks; if the reset is not available, the
    // peaks also include earlier work.
    std::printf("peak memory reset: %s; resident after generating: %ld MiB\n",
                ResetPeakMemory() ? "yes" : "no (peaks include earlier work)", CurrentMemoryKb() / 1024);

    struct Line
    {
        double factor;
        int slips;
        Result floor, stream, preview;
    };
    std::vector<Line> lines;
    std::printf("\n%6s %6s %6s %5s | %9s %7s %4s %4s | %9s %7s %4s %4s %5s | %9s %7s %4s %4s %5s\n", "factor",
                "slips", "pages", "rows", "floor ms", "pages/s", "MiB", "+MiB", "stream ms", "pages/s", "MiB",
                "+MiB", "ratio", "preview", "pages/s", "MiB", "+MiB", "ratio");
    for (double factor : factors) {
        // For example lround(800 × 0.25) = 200 slips.
        const int slips = std::max(1, int(std::lround(baseSlips * factor)));
        std::unique_ptr<TQVReportSource> rows;
        try {
            // The connection was detached at the end of the previous size, so it is attached again
            // here.
            if (!db.isConnected())
                db.attachLocal(gs.databaseFile);
            // Finds the highest pupil ID among the first N distinct pupils with copies on loan;
            // with N = 200 it is the 200th such ID, which bounds the slip statement.
            kx::db::FbQuery q(
                db, QStringLiteral("SELECT MAX(BenutzerID) AS M FROM (SELECT FIRST (:N) DISTINCT "
                                   "BenutzerID FROM Bestand WHERE Status=:Status ORDER BY BenutzerID)"));
            q.setParam(QStringLiteral("N"), slips);
            q.setParam(QStringLiteral("Status"), QStringLiteral("L"));
            q.open();
            const int maxSid = q.field(QStringLiteral("M")).asInt();
            q.close();
            kx::db::FbQuery rq(db);
            SlipsUpTo(maxSid, lending).ApplyTo(rq);
            rq.open();
            // The source must hold the rows itself, since the query is closed and the connection
            // detached before any run reads them.
            rows = TQVReportSource::FromQuery(rq);
            rq.close();
            // the engine's page cache is not part of what a report costs
            db.detach();
        } catch (const kx::db::FbError &e) {
            std::fprintf(stderr, "%s\n", qPrintable(e.message()));
            return 1;
        }
        const QString tag = QString::number(slips);

        Line l{factor, slips, {}, {}, {}};
        ResetPeakMemory();
        // Resident memory with the rows loaded; +MiB in the table is each run's peak above this.
        const long before = CurrentMemoryKb();
        // interleaved, so that a busy machine hits all three alike; medians of the times
        std::vector<double> msFloor, msStream, msPreview, wallFloor, wallStream, wallPreview;
        // Resets the peak before each run and keeps the largest peak over the repetitions, while
        // the other fields are taken from the latest run.
        const auto measure = [](Result &into, std::vector<double> &ms, std::vector<double> &wall,
                                const auto &run) {
            ResetPeakMemory();
            Result r = run();
            r.peakKb = std::max(into.peakKb, PeakMemoryKb());
            ms.push_back(r.ms);
            wall.push_back(r.wallMs);
            into = r;
        };
        for (int k = 0; k < repeat; ++k) {
            // With --only one way runs alone; its figures are measured but no table line is
            // printed for it.
            if (only.isEmpty() || only == "floor")
                measure(l.floor, msFloor, wallFloor, [&] {
                    return RunFloor(*rows, QDir(out).filePath(QStringLiteral("floor-%1.pdf").arg(tag)),
                                    lending);
                });
            if (only.isEmpty() || only == "stream")
                measure(l.stream, msStream, wallStream, [&] {
                    return RunStream(*rows, QDir(out).filePath(QStringLiteral("stream-%1.pdf").arg(tag)));
                });
            if (only.isEmpty() || only == "preview")
                measure(l.preview, msPreview, wallPreview, [&] {
                    return RunPreview(*rows, QDir(out).filePath(QStringLiteral("preview-%1.pdf").arg(tag)));
                });
        }
        // The median times replace those of the last repetition; pages and peaks stay as measured.
        l.floor.ms = Median(msFloor);
        l.stream.ms = Median(msStream);
        l.preview.ms = Median(msPreview);
        l.floor.wallMs = Median(wallFloor);
        l.stream.wallMs = Median(wallStream);
        l.preview.wallMs = Median(wallPreview);
        // With --only no line is collected, so the summary below is skipped.
        if (!only.isEmpty())
            continue;
        if (!l.floor.ok || !l.stream.ok || !l.preview.ok)
            return 1;
        // Peak above the resident memory before the runs, in MiB, never below zero.
        const auto added = [before](const Result &r) { return std::max(0L, r.peakKb - before) / 1024; };
        // The pages column shows the streamed run's pages, and each ratio is that way's page rate
        // over the floor's.
        std::printf("%6.2f %6d %6d %5ld | %9.0f %7.1f %4ld %4ld | %9.0f %7.1f %4ld %4ld %5.2f | %9.0f %7.1f "
                    "%4ld %4ld "
                    "%5.2f\n",
                    factor, slips, l.stream.pages, before / 1024, l.floor.ms, Rate(l.floor),
                    l.floor.peakKb / 1024, added(l.floor), l.stream.ms, Rate(l.stream),
                    l.stream.peakKb / 1024, added(l.stream), Rate(l.stream) / Rate(l.floor), l.preview.ms,
                    Rate(l.preview), l.preview.peakKb / 1024, added(l.preview),
                    Rate(l.preview) / Rate(l.floor));
        std::fflush(stdout);
        lines.push_back(l);
    }
    // Reached only with --only, which collects no lines.
    if (lines.empty())
        return 0;
    std::printf(
        "\nrows: MiB resident before the runs (Qt, the database client, the statement's rows); MiB: peak "
        "of the run; +MiB: peak above that");
    std::printf(
        "\nms: processor time of the process (medians of %d interleaved runs); ratio = engine pages/s "
        "over floor pages/s (1.00: as fast as the floor); floor pages:",
        repeat);
    for (const Line &l : lines)
        std::printf(" %d", l.floor.pages);
    std::printf("\nwall clock ms (floor, stream, preview):");
    for (const Line &l : lines)
        std::printf("  %.0f/%.0f/%.0f", l.floor.wallMs, l.stream.wallMs, l.preview.wallMs);
    std::printf("\n");

    // growth: cost per page and peak memory against the smallest size
    const Line &base = lines.front();
    std::printf("\ngrowth against factor %.2f   %14s %14s %14s | %10s %10s %10s\n", base.factor,
                "floor ms/page", "stream ms/page", "preview ms/pg", "floor MiB", "stream MiB", "preview MiB");
    // Processor milliseconds per page, 0 for a run without pages; each line is then set against
    // the smallest size's line.
    auto perPage = [](const Result &r) { return r.pages ? r.ms / r.pages : 0; };
    for (const Line &l : lines) {
        std::printf("  factor %5.2f (x%5.2f pages)  %7.2f (x%4.2f) %7.2f (x%4.2f) %7.2f (x%4.2f) | %4ld "
                    "(x%4.2f) %4ld "
                    "(x%4.2f) %4ld (x%4.2f)\n",
                    l.factor, double(l.stream.pages) / std::max(1, base.stream.pages), perPage(l.floor),
                    perPage(l.floor) / perPage(base.floor), perPage(l.stream),
                    perPage(l.stream) / perPage(base.stream), perPage(l.preview),
                    perPage(l.preview) / perPage(base.preview), l.floor.peakKb / 1024,
                    double(l.floor.peakKb) / base.floor.peakKb, l.stream.peakKb / 1024,
                    double(l.stream.peakKb) / base.stream.peakKb, l.preview.peakKb / 1024,
                    double(l.preview.peakKb) / base.preview.peakKb);
    }
    // the last line: the engine's speed against the floor, and the preview's memory against
    // the streamed PDF's
    std::printf("\nratio preview pages/s over the floor's:");
    // The floor's rate is kept at least 0.001, so a zero rate does not divide by zero.
    for (const Line &l : lines)
        std::printf(" %.2fx %.2f", l.factor, Rate(l.preview) / std::max(0.001, Rate(l.floor)));
    std::printf("; preview peak above the streamed PDF's (goal: within 30 MiB):");
    for (const Line &l : lines)
        std::printf(" %.2fx %+ld MiB", l.factor, (l.preview.peakKb - l.stream.peakKb) / 1024);
    std::printf("\n");
    // The static providers hold a reference to db and a copy of the lending values; they are
    // cleared before db goes out of scope.
    TQVReportSources::ResetAll();
    return 0;
}
