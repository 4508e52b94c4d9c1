/*
 * Draws prepared pages onto painters, printers, PDF files and images. RenderPage maps millimetres
 * to device units through a Mapper taken from the target rect and draws the items in order, so
 * later items lie on top; PageFonts reuses the device font across neighbouring texts with the same
 * spec. PagedDeviceSink paints pages one by one to a paged device, setting each page's layout,
 * beginning the painter on the first page and calling newPage after that; any failure stops all
 * further output. PdfPageSink puts that sink over a file writer that is committed only by finish.
 * PaintToPagedDevice, PrintReport and ExportPdf pull pages from a PageSource, and RenderPageImage
 * rasterises one page.
 */
#include "reports/engine/reportrender.h"

#include "base/filewriter.h"
#include "reports/engine/reporttext.h"

#include <QtCore/QFileInfo>
#include <QtGui/QFontMetricsF>
#include <QtGui/QPageLayout>
#include <QtGui/QPainter>
#include <QtGui/QPdfWriter>
#include <QtPrintSupport/QPrinter>

#include <cmath>
#include <optional>

namespace kxreport {

namespace {

struct Mapper
{
    QPointF origin;
    double s = 1; // device units per mm
    // With origin (100,50) and s 4, the point (10,20) mm maps to (140,130).
    QPointF pt(const QPointF &mm) const { return origin + mm * s; }
    QRectF rect(const QRectF &mm) const { return QRectF(pt(mm.topLeft()), mm.size() * s); }
};

QFont deviceFont(const FontSpec &spec, const Mapper &m, const QPainter &p)
{
    QFont f = MakeReportFont(spec);
    // Points are turned into millimetres (25.4/72) and then into device units, and back into
    // points at the device's dpi. With 10 pt, s 4 and 96 dpi: 14.11 px, so 10.58 pt.
    const double wantPx = spec.sizePt * 25.4 / 72.0 * m.s;
    const double dpi = p.device() ? p.device()->logicalDpiY() : 96;
    // The size is kept above 0 because a point size must be positive.
    f.setPointSizeF(std::max(0.1, wantPx * 72.0 / dpi));
    return f;
}

bool sameFont(const FontSpec &a, const FontSpec &b)
{
    // Colour is not compared because it is not part of the QFont; drawText sets it as the pen.
    return a.sizePt == b.sizePt && a.bold == b.bold && a.italic == b.italic && a.underline == b.underline &&
           a.family == b.family;
}

// The device fonts of one page: neighbouring texts mostly share their font, so a font and its
// metrics are made once per change of font, not once per text.
class PageFonts
{
public:
    PageFonts(const Mapper &m, const QPainter &p) : m_map(m), m_painter(p) {}
    const QFont &font(const FontSpec &spec)
    {
        // A new spec rebuilds the font and drops its metrics. The metrics are built again only
        // when justified, right or centred text needs widths.
        if (!m_valid || !sameFont(spec, m_spec)) {
            m_spec = spec;
            m_font = deviceFont(spec, m_map, m_painter);
            m_metrics.reset();
            m_valid = true;
        }
        return m_font;
    }
    // Metrics of the font last asked for.
    const QFontMetricsF &metrics()
    {
        if (!m_metrics)
            m_metrics.emplace(m_font, m_painter.device());
        return *m_metrics;
    }

private:
    // These are references: a PageFonts must not outlive the Mapper and painter it was made from,
    // which is why RenderPage makes one per call.
    const Mapper &m_map;
    const QPainter &m_painter;
    bool m_valid = false;
    FontSpec m_spec;
    QFont m_font;
    std::optional<QFontMetricsF> m_metrics;
};

void drawFrame(QPainter &p, const PreparedItem &it, const Mapper &m)
{
    if (!it.frame.any())
        return;
    QPen pen(it.frame.color);
    pen.setWidthF(std::max(0.0, it.frame.widthMm * m.s));
    // Square caps make the corners close where two sides meet.
    pen.setCapStyle(Qt::SquareCap);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    const QRectF r = m.rect(it.rect);
    if (it.frame.left)
        p.drawLine(r.topLeft(), r.bottomLeft());
    if (it.frame.top)
        p.drawLine(r.topLeft(), r.topRight());
    if (it.frame.right)
        p.drawLine(r.topRight(), r.bottomRight());
    if (it.frame.bottom)
        p.drawLine(r.bottomLeft(), r.bottomRight());
}

void drawText(QPainter &p, const PreparedItem &it, const Mapper &m, PageFonts &fonts)
{
    const QRectF r = m.rect(it.rect);
    // The fill is painted first so the text and frame lie on top of it.
    if (it.fill.isValid())
        p.fillRect(r, it.fill);
    if (!it.lines.empty()) {
        const QFont &f = fonts.font(it.font);
        const double lh = ReportLineHeightMm(it.font) * m.s;
        const double asc = ReportAscentMm(it.font) * m.s;
        const double pad = it.paddingMm * m.s;
        const double contentH = it.lines.size() * lh;
        double top = r.top() + pad;
        // Centring ignores the padding: a 20 px rect with 10 px of lines starts 5 px down.
        if (it.vAlign == VAlign::Center)
            top = r.top() + (r.height() - contentH) / 2;
        else if (it.vAlign == VAlign::Bottom)
            top = r.bottom() - pad - contentH;
        // Clipping happens only when the lines overrun by more than half a millimetre. For a 10 mm
        // rect, 0.5 mm padding and two 4.6 mm lines, 10.2 ≤ 10.5, so nothing is clipped.
        const bool clip = contentH + 2 * pad > r.height() + 0.5 * m.s;
        if (clip) {
            p.save();
            // The clip is widened by 0.2 mm so glyphs touching the edges stay whole; the save and
            // restore remove the clip again.
            p.setClipRect(r.adjusted(-0.2 * m.s, -0.2 * m.s, 0.2 * m.s, 0.2 * m.s), Qt::IntersectClip);
        }
        p.setFont(f);
        p.setPen(it.font.color);
        const double left = r.left() + pad;
        const double width = r.width() - 2 * pad;
        for (size_t i = 0; i < it.lines.size(); ++i) {
            const TextLine &line = it.lines[i];
            const double baseline = top + asc + i * lh;
            // An empty line draws nothing but still takes its height, because each baseline comes
            // from the line's index.
            if (line.text.isEmpty())
                continue;
            // The last line of a paragraph and lines without a space keep the ordinary alignment
            // below.
            if (it.hAlign == HAlign::Justify && !line.endsParagraph && line.text.contains(QLatin1Char(' '))) {
                const QStringList words = line.text.split(QLatin1Char(' '), Qt::SkipEmptyParts);
                double wordsW = 0;
                const QFontMetricsF &fm = fonts.metrics();
                for (const QString &w : words)
                    wordsW += fm.horizontalAdvance(w);
                // The width left over is split between the words. A width of 100 with four words
                // 70 wide gives gaps of 10; repeated spaces collapse because empty parts are
                // skipped.
                const double gap = words.size() > 1 ? (width - wordsW) / (words.size() - 1) : 0;
                double x = left;
                for (const QString &w : words) {
                    p.drawText(QPointF(x, baseline), w);
                    x += fm.horizontalAdvance(w) + gap;
                }
                continue;
            }
            double x = left;
            if (it.hAlign == HAlign::Right || it.hAlign == HAlign::Center) {
                const double w = fonts.metrics().horizontalAdvance(line.text);
                x = it.hAlign == HAlign::Right ? left + width - w : left + (width - w) / 2;
            }
            p.drawText(QPointF(x, baseline), line.text);
        }
        if (clip)
            p.restore();
    }
    drawFrame(p, it, m);
}

void drawBarcode(QPainter &p, const PreparedItem &it, const Mapper &m)
{
    const BarcodePattern &bc = it.barcode;
    if (!bc.isValid())
        return;
    const QRectF r = m.rect(it.rect);
    double textH = 0;
    QFont f;
    if (it.showText) {
        f = deviceFont(it.font, m, p);
        textH = ReportLineHeightMm(it.font) * m.s;
    }
    // The bars take the height left over above one line of text, at least 1 unit.
    const double barsH = std::max(1.0, r.height() - textH);
    // A fixed module width is centred; otherwise the modules are stretched over the full width,
    // for example 400 px / 100 modules = 4 px each.
    double mw = it.moduleWidthMm > 0 ? it.moduleWidthMm * m.s : r.width() / bc.totalModules;
    double x = r.left();
    if (it.moduleWidthMm > 0)
        x += std::max(0.0, (r.width() - mw * bc.totalModules) / 2);
    p.save();
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::black);
    // Runs alternate starting with a bar, and only bars are painted, so the spaces keep what lies
    // beneath.
    bool bar = true;
    for (quint8 run : bc.runs) {
        const double w = run * mw;
        if (bar)
            p.drawRect(QRectF(x, r.top(), w, barsH));
        x += w;
        bar = !bar;
    }
    if (it.showText) {
        p.setFont(f);
        p.setPen(Qt::black);
        p.drawText(QRectF(r.left(), r.top() + barsH, r.width(), textH), Qt::AlignHCenter | Qt::AlignTop,
                   bc.text);
    }
    p.restore();
}

void drawImage(QPainter &p, const PreparedItem &it, const Mapper &m)
{
    if (it.image.isNull())
        return;
    const QRectF r = m.rect(it.rect);
    QRectF dst = r;
    const QSizeF img = it.image.size();
    // KeepAspect scales into the rect and centres. Center uses the natural size at 300 dpi, so 600
    // px is 50.8 mm. Any other mode stretches the image to the rect.
    if (it.pictureMode == PictureMode::KeepAspect) {
        const QSizeF fitted = img.scaled(r.size(), Qt::KeepAspectRatio);
        dst = QRectF(r.left() + (r.width() - fitted.width()) / 2,
                     r.top() + (r.height() - fitted.height()) / 2, fitted.width(), fitted.height());
    } else if (it.pictureMode == PictureMode::Center) {
        const QSizeF natural = img * (25.4 / 300.0) * m.s; // 300 dpi
        dst = QRectF(r.center().x() - natural.width() / 2, r.center().y() - natural.height() / 2,
                     natural.width(), natural.height());
    }
    p.save();
    // Clipping to the item keeps a centred image larger than its rect from spilling out.
    p.setClipRect(r, Qt::IntersectClip);
    p.setRenderHint(QPainter::SmoothPixmapTransform, true);
    p.drawImage(dst, it.image);
    p.restore();
}

void drawCheckBox(QPainter &p, const PreparedItem &it, const Mapper &m)
{
    const QRectF r = m.rect(it.rect);
    // The box is a square with the shorter side, centred in the item.
    const double side = std::min(r.width(), r.height());
    const QRectF box(r.center().x() - side / 2, r.center().y() - side / 2, side, side);
    QPen pen(it.penColor);
    pen.setWidthF(std::max(0.0, it.penWidthMm * m.s));
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    p.drawRect(box);
    if (it.checked) {
        // The cross is inset by 20 % of the side and drawn at least 0.3 mm wide.
        const double in = side * 0.2;
        const QRectF c = box.adjusted(in, in, -in, -in);
        QPen cross(it.penColor);
        cross.setWidthF(std::max(0.0, std::max(it.penWidthMm, 0.3) * m.s));
        p.setPen(cross);
        p.drawLine(c.topLeft(), c.bottomRight());
        p.drawLine(c.topRight(), c.bottomLeft());
    }
}

QPageLayout layoutFor(const QSizeF &sizeMm)
{
    const bool landscape = sizeMm.width() > sizeMm.height();
    // QPageSize is given the upright size plus an orientation, so 297x210 becomes 210x297 in
    // landscape.
    const QSizeF upright = landscape ? QSizeF(sizeMm.height(), sizeMm.width()) : sizeMm;
    // ExactMatch keeps the custom size instead of snapping it to a standard paper; the zero
    // margins match the full-page drawing.
    return QPageLayout(QPageSize(upright, QPageSize::Millimeter, QString(), QPageSize::ExactMatch),
                       landscape ? QPageLayout::Landscape : QPageLayout::Portrait, QMarginsF(0, 0, 0, 0),
                       QPageLayout::Millimeter, QMarginsF(0, 0, 0, 0));
}

} // namespace

void RenderPage(QPainter &p, const PreparedPage &page, const QRectF &target)
{
    // A page without width is skipped, which also prevents a division by zero below.
    if (page.sizeMm.width() <= 0)
        return;
    Mapper m;
    m.origin = target.topLeft();
    // The scale comes from the width alone and is used for both axes, so a target of another
    // aspect ratio is not stretched.
    m.s = target.width() / page.sizeMm.width();
    p.save();
    PageFonts fonts(m, p);
    for (const PreparedItem &it : page.items) {
        switch (it.kind) {
        case PreparedItem::Kind::Text:
            drawText(p, it, m, fonts);
            break;
        case PreparedItem::Kind::Line: {
            QPen pen(it.penColor);
            pen.setWidthF(std::max(0.0, it.penWidthMm * m.s));
            p.setPen(pen);
            p.drawLine(QLineF(m.pt(it.rect.topLeft()), m.pt(it.rect.bottomRight())));
            break;
        }
        case PreparedItem::Kind::Rect: {
            QPen pen(it.penColor);
            pen.setWidthF(std::max(0.0, it.penWidthMm * m.s));
            // A zero width means no outline, because a QPen of width 0 would still draw a 1 px
            // cosmetic line.
            p.setPen(it.penWidthMm > 0 ? pen : QPen(Qt::NoPen));
            p.setBrush(it.fill.isValid() ? QBrush(it.fill) : QBrush(Qt::NoBrush));
            p.drawRect(m.rect(it.rect));
            break;
        }
        case PreparedItem::Kind::Image:
            drawImage(p, it, m);
            break;
        case PreparedItem::Kind::Barcode:
            drawBarcode(p, it, m);
            break;
        case PreparedItem::Kind::CheckBox:
            drawCheckBox(p, it, m);
            break;
        }
    }
    p.restore();
}

PagedDeviceSink::PagedDeviceSink(QPagedPaintDevice &device) : m_device(device)
{
    // Full page mode puts the painter's origin at the paper corner instead of inside the printer
    // margins.
    if (auto *printer = dynamic_cast<QPrinter *>(&device))
        printer->setFullPage(true); // the pages carry their own margins
}

PagedDeviceSink::~PagedDeviceSink()
{
    // Ends a painter that is still active when the sink is destroyed without finish, for example
    // after an early return.
    if (m_painter && m_painter->isActive())
        m_painter->end();
}

bool PagedDeviceSink::addPage(PreparedPage &&page, QString *error)
{
    return paint(page, error);
}

bool PagedDeviceSink::paint(const PreparedPage &page, QString *error)
{
    const auto failed = [&](const QString &text) {
        m_failed = true;
        if (error)
            *error = text;
        return false;
    };
    // After a failure every later page fails at once, so one abort stops the whole output.
    if (m_failed)
        return failed(QStringLiteral("Die Ausgabe wurde bereits abgebrochen."));
    if (!m_painter) {
        // The first page's layout is set before begin, which opens the device. Later pages set
        // their layout and then call newPage, so each page can have its own size.
        if (!m_device.setPageLayout(layoutFor(page.sizeMm)))
            return failed(QStringLiteral("Das Papierformat kann nicht eingestellt werden."));
        m_painter = std::make_unique<QPainter>();
        if (!m_painter->begin(&m_device))
            return failed(QStringLiteral("Das Ausgabegerät kann nicht geöffnet werden."));
        m_painter->setRenderHint(QPainter::Antialiasing, true);
        m_painter->setRenderHint(QPainter::TextAntialiasing, true);
    } else {
        m_device.setPageLayout(layoutFor(page.sizeMm));
        if (!m_device.newPage())
            return failed(QStringLiteral("Eine neue Seite kann nicht begonnen werden."));
    }
    // Device units per millimetre: at 1200 dpi that is 47.24, so 210 mm becomes 9921 units.
    const double dpm = m_device.logicalDpiX() / 25.4;
    RenderPage(*m_painter, page, QRectF(0, 0, page.sizeMm.width() * dpm, page.sizeMm.height() * dpm));
    ++m_pages;
    return true;
}

bool PagedDeviceSink::finish(QString *error)
{
    if (m_failed)
        return false;
    // finish without a painted page reports an empty report.
    if (!m_painter) {
        if (error)
            *error = QStringLiteral("Der Bericht hat keine Seiten.");
        return false;
    }
    const bool ok = m_painter->end();
    m_painter.reset();
    if (!ok) {
        m_failed = true;
        if (error)
            *error = QStringLiteral("Die Ausgabe konnte nicht abgeschlossen werden.");
        return false;
    }
    return true;
}

bool PaintToPagedDevice(const PageSource &report, QPagedPaintDevice &device, QString *error, int from,
                        int to)
{
    const int n = report.pageCount();
    if (n == 0) {
        if (error)
            *error = QStringLiteral("Der Bericht hat keine Seiten.");
        return false;
    }
    // from is clamped to 1..n, and to ≤ 0 means the last page. With n 5, from 0 and to 9 gives
    // pages 1–5; from 3 and to 0 gives 3–5.
    from = std::clamp(from, 1, n);
    to = to <= 0 ? n : std::clamp(to, from, n);
    // On an early return, the sink's destructor ends the painter.
    PagedDeviceSink out(device);
    for (int i = from - 1; i < to; ++i) {
        const std::shared_ptr<const PreparedPage> page = report.page(i);
        if (!page) {
            if (error)
                *error = QStringLiteral("Seite %1 der Druckvorschau kann nicht gelesen werden.").arg(i + 1);
            return false;
        }
        if (!out.paint(*page, error))
            return false;
    }
    return out.finish(error);
}

bool PrintReport(const PageSource &report, QPrinter &printer, QString *error, int from, int to)
{
    printer.setFullPage(true);
    return PaintToPagedDevice(report, printer, error, from, to);
}

PdfPageSink::PdfPageSink(const QString &fileName, const QString &title, const QString &creator)
    : m_fileName(fileName), m_file(std::make_unique<TQVFileWriter>(fileName))
{
    // An open failure is kept in m_openError and m_out stays null, so every later paint and finish
    // reports that reason.
    if (!m_file->open(QIODevice::WriteOnly)) {
        m_openError = m_file->reasonText();
        return;
    }
    m_writer = std::make_unique<QPdfWriter>(m_file.get());
    m_writer->setTitle(title);
    m_writer->setCreator(creator);
    // 1200 dpi sets the PDF's device units, which paint uses for scaling.
    m_writer->setResolution(1200);
    m_writer->setPdfVersion(QPagedPaintDevice::PdfVersion_1_6);
    m_out = std::make_unique<PagedDeviceSink>(*m_writer);
}

PdfPageSink::~PdfPageSink()
{
    // The sink ends its painter first and the writer goes next. If the file is still held because
    // finish did not succeed, it is cancelled instead of committed.
    m_out.reset();
    m_writer.reset();
    if (m_file)
        m_file->cancel();
}

// Always returns false, so callers can write `return fail(...)`.
bool PdfPageSink::fail(const QString &reason, QString *error)
{
    if (error)
        *error = QStringLiteral("Die PDF-Datei „%1“ kann nicht geschrieben werden: %2")
                     .arg(QFileInfo(m_fileName).fileName(), reason);
    return false;
}

bool PdfPageSink::addPage(PreparedPage &&page, QString *error)
{
    return paint(page, error);
}

bool PdfPageSink::paint(const PreparedPage &page, QString *error)
{
    if (!m_out)
        return fail(m_openError, error);
    QString err;
    if (!m_out->paint(page, &err))
        return fail(err, error);
    ++m_pages;
    return true;
}

bool PdfPageSink::finish(QString *error)
{
    if (!m_out)
        return fail(m_openError, error);
    QString err;
    if (!m_out->finish(&err))
        return fail(err, error);
    m_out.reset();
    // The writer must be destroyed before commit, so the finished PDF data is in the file when it
    // is committed.
    m_writer.reset(); // writes the rest of the file
    if (!m_file->commit())
        return fail(m_file->reasonText(), error);
    m_file.reset();
    return true;
}

int PdfPageSink::pageCount() const
{
    return m_pages;
}

namespace {
QString unreadablePage(int page)
{
    return QStringLiteral("Seite %1 der Druckvorschau kann nicht gelesen werden.").arg(page + 1);
}
} // namespace

bool ExportPdf(const PageSource &report, const QString &fileName, const QString &title,
               const QString &creator, QString *error)
{
    PdfPageSink out(fileName, title, creator);
    // With no pages, finish fails with the sink's "no pages" reason wrapped in the PDF message.
    for (int i = 0; i < report.pageCount(); ++i) {
        const std::shared_ptr<const PreparedPage> page = report.page(i);
        if (!page) {
            if (error)
                *error = unreadablePage(i);
            return false;
        }
        if (!out.paint(*page, error))
            return false;
    }
    return out.finish(error);
}

QImage RenderPageImage(const PreparedPage &page, double dotsPerMm, bool antialias)
{
    // Each side is at least 1 px; an A4 page at 8 dots/mm gives 1680x2376.
    const QSize px(qMax(1, qRound(page.sizeMm.width() * dotsPerMm)),
                   qMax(1, qRound(page.sizeMm.height() * dotsPerMm)));
    QImage img(px, QImage::Format_RGB32);
    // Dots per metre are dots per millimetre times 1000, so the image carries its resolution.
    img.setDotsPerMeterX(qRound(dotsPerMm * 1000));
    img.setDotsPerMeterY(qRound(dotsPerMm * 1000));
    // RGB32 has no alpha channel, so the white fill is the paper.
    img.fill(Qt::white);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing, antialias);
    p.setRenderHint(QPainter::TextAntialiasing, antialias);
    RenderPage(p, page, QRectF(0, 0, page.sizeMm.width() * dotsPerMm, page.sizeMm.height() * dotsPerMm));
    // The painter is ended before the image is returned.
    p.end();
    return img;
}

} // namespace kxreport
