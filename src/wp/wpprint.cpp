/*
 * Sends documents to a QPrinter and renders single pages as images. A PrintJob begins its QPainter
 * on the first page added and applies each document's page setup before every page, so documents
 * with different paper can share one job. After a failure it keeps a flag that makes every later
 * add() refuse and finish() report failure. Printing hides merge-field markers only while a
 * PageLayout is built and painted, then restores the document's setting.
 */
#include "wp/wpprint.h"

#include "wp/wpunits.h"

#include <QtGui/QImage>
#include <QtGui/QPageLayout>
#include <QtGui/QPageSize>
#include <QtGui/QPainter>
#include <QtPrintSupport/QPrinter>

namespace kxwp {

void ApplyPageSetup(QPrinter &printer, const PageSetup &page)
{
    // Twips to points, e.g. a width of 11906 twips is about 595 points at twenty twips per point.
    const QSizeF points(page.width / double(TwipsPerPoint), page.height / double(TwipsPerPoint));
    // FuzzyMatch lets a size slightly off a standard paper still name that paper; only when none
    // is near is a custom size built from the exact points.
    const QPageSize::PageSizeId id = QPageSize::id(points, QPageSize::Point, QPageSize::FuzzyMatch);
    const QPageSize size = id != QPageSize::Custom
                               ? QPageSize(id)
                               : QPageSize(points, QPageSize::Point, QString(), QPageSize::ExactMatch);
    // Full page with zero printer margins puts the painter's origin at the paper's corner, so the
    // layout's own margins place the text as on screen.
    printer.setFullPage(true);
    printer.setPageLayout(QPageLayout(size, page.landscape ? QPageLayout::Landscape : QPageLayout::Portrait,
                                      QMarginsF(0, 0, 0, 0), QPageLayout::Point, QMarginsF(0, 0, 0, 0)));
}

PrintJob::PrintJob(QPrinter &printer, const QString &title) : m_printer(printer)
{
    m_printer.setDocName(title);
}

PrintJob::~PrintJob()
{
    // A job still open is finished rather than aborted, so pages already added reach the printer
    // even without an explicit finish().
    if (isOpen())
        finish();
}

bool PrintJob::isOpen() const
{
    return m_painter && m_painter->isActive();
}

bool PrintJob::add(Document &doc, const PageHook &hook, QString *error, int fromPage, int toPage)
{
    // After abort() the printer was aborted, so every later call refuses instead of starting a new
    // painter on it.
    if (m_failed) {
        if (error)
            *error = QStringLiteral("Der Druckauftrag wurde abgebrochen.");
        return false;
    }
    // Markers are switched off before the layout is built and put back after the loop on every
    // path, including a break on failure.
    const bool markers = doc.showFieldMarkers();
    doc.setShowFieldMarkers(false);
    PageLayout layout(doc);
    // Pages count from 1: toPage 0 or less means the last page, a larger toPage is cut to the page
    // count, and fromPage below 1 becomes 1. E.g. 3 pages with fromPage 2 and toPage 9 prints
    // pages 2 and 3; when first exceeds last nothing is printed and true is returned.
    const int last = toPage <= 0 ? layout.pageCount() : qMin(toPage, layout.pageCount());
    const int first = qMax(1, fromPage);
    bool ok = true;
    for (int p = first; p <= last && ok; ++p) {
        // The page setup is applied before begin(), since the printer takes its paper when the
        // painter begins.
        if (!m_painter) {
            ApplyPageSetup(m_printer, doc.page);
            m_painter = std::make_unique<QPainter>();
            if (!m_painter->begin(&m_printer)) {
                if (error)
                    *error = QStringLiteral("Der Druckauftrag konnte nicht gestartet werden.");
                m_painter.reset();
                ok = false;
                break;
            }
        } else {
            // Later pages, also those of a following document, set the paper again before
            // newPage(), so each document keeps its own size and orientation.
            ApplyPageSetup(m_printer, doc.page);
            if (!m_printer.newPage()) {
                if (error)
                    *error = QStringLiteral("Eine neue Seite konnte nicht begonnen werden.");
                ok = false;
                break;
            }
        }
        layout.paintPage(*m_painter, p - 1, m_printer.logicalDpiX(), m_printer.logicalDpiY(), false, hook);
        ++m_pages;
    }
    doc.setShowFieldMarkers(markers);
    // Any failure aborts the whole job, and m_failed makes later calls fail too.
    if (!ok) {
        abort();
        return false;
    }
    return true;
}

bool PrintJob::finish(QString *error)
{
    // A job that never began a painter counts as ended normally unless it failed earlier.
    if (!m_painter)
        return !m_failed;
    // end() hands the pages to the printer or PDF file; the painter is released either way, so a
    // second finish() takes the early return.
    const bool ok = m_painter->end();
    m_painter.reset();
    if (!ok && error)
        *error = QStringLiteral("Der Druckauftrag konnte nicht abgeschlossen werden.");
    return ok && !m_failed;
}

void PrintJob::abort()
{
    // The flag is set first so that add() cannot restart the job.
    m_failed = true;
    if (m_painter) {
        m_printer.abort();
        if (m_painter->isActive())
            m_painter->end();
        m_painter.reset();
    }
}

QImage RenderPageImage(Document &doc, int pageIndex, int dpi, bool screen, const PageHook &hook)
{
    const bool markers = doc.showFieldMarkers();
    if (!screen)
        doc.setShowFieldMarkers(false);
    PageLayout layout(doc);
    QImage img(TwipsToPixels(doc.page.pageWidth(), dpi), TwipsToPixels(doc.page.pageHeight(), dpi),
               QImage::Format_ARGB32_Premultiplied);
    // Dots per meter from dpi, e.g. 96 dpi gives 96 / 0.0254 ≈ 3780, so the image carries its
    // resolution.
    img.setDotsPerMeterX(qRound(dpi / 0.0254));
    img.setDotsPerMeterY(qRound(dpi / 0.0254));
    // The format has alpha, so without this fill unpainted areas would be transparent instead of
    // white paper.
    img.fill(Qt::white);
    {
        // The painter lives in its own scope so that it ends before the markers are restored and
        // the image is returned.
        QPainter p(&img);
        p.setRenderHint(QPainter::Antialiasing);
        p.setRenderHint(QPainter::TextAntialiasing);
        layout.paintPage(p, pageIndex, dpi, dpi, screen, hook);
    }
    doc.setShowFieldMarkers(markers);
    return img;
}

bool PrintDocument(Document &doc, QPrinter &printer, const QString &title, const PageHook &hook,
                   QString *error, int fromPage, int toPage)
{
    PrintJob job(printer, title);
    if (!job.add(doc, hook, error, fromPage, toPage))
        return false;
    return job.finish(error);
}

} // namespace kxwp
