#pragma once
// Drawing prepared pages: to any QPainter (screen, image), to a printer and to PDF.

#include "reports/engine/reportengine.h"
#include "reports/engine/reportprepared.h"

#include <QtCore/QRectF>

#include <memory>

class QPainter;
class QPagedPaintDevice;
class QPrinter;
class QPdfWriter;
class TQVFileWriter;

namespace kxreport {

// Draws a page into `target`, the page's rectangle in the painter's coordinates. The
// scale is target.width() / page width; fonts are sized for the painter's device.
void RenderPage(QPainter &painter, const PreparedPage &page, const QRectF &target);

// Prints pages `from`..`to` (1-based, 0 = last) on a printer (or any paged device), each
// on paper of its own size and orientation, without margins.
// The pages come from a prepared report or a spool (read one at a time).
bool PrintReport(const PageSource &report, QPrinter &printer, QString *error, int from = 1, int to = 0);
bool PaintToPagedDevice(const PageSource &report, QPagedPaintDevice &device, QString *error, int from = 1,
                        int to = 0);

// Writes a PDF file (fonts embedded by Qt) with the given title and creator.
bool ExportPdf(const PageSource &report, const QString &fileName, const QString &title,
               const QString &creator, QString *error);

// Paints pages on a printer or any paged device as they come, each on paper of its own size
// and orientation, without margins: the sink of a streamed run (ReportEngine::run), which
// keeps no page once it is painted.
//
//   QPrinter printer(QPrinter::HighResolution);  …
//   PagedDeviceSink out(printer);
//   if (!engine.run(out, &error) || !out.finish(&error)) …
class PagedDeviceSink : public PageSink
{
public:
    explicit PagedDeviceSink(QPagedPaintDevice &device);
    ~PagedDeviceSink() override;
    PagedDeviceSink(const PagedDeviceSink &) = delete;
    PagedDeviceSink &operator=(const PagedDeviceSink &) = delete;

    bool addPage(PreparedPage &&page, QString *error) override;
    // Paints one page after those painted so far.
    bool paint(const PreparedPage &page, QString *error);
    // Ends the output. False when it could not be completed or no page came.
    bool finish(QString *error);
    int pageCount() const { return m_pages; }

private:
    QPagedPaintDevice &m_device;
    std::unique_ptr<QPainter> m_painter;
    int m_pages = 0;
    bool m_failed = false;
};

// Writes a PDF file page by page as pages come: the file appears, complete, only when
// finish() succeeds; a run that fails or is abandoned leaves an existing file as it was.
class PdfPageSink : public PageSink
{
public:
    PdfPageSink(const QString &fileName, const QString &title, const QString &creator);
    ~PdfPageSink() override;
    PdfPageSink(const PdfPageSink &) = delete;
    PdfPageSink &operator=(const PdfPageSink &) = delete;

    bool addPage(PreparedPage &&page, QString *error) override;
    bool paint(const PreparedPage &page, QString *error);
    // Completes and saves the file. False and a German message naming the file on failure.
    bool finish(QString *error);
    // Pages painted so far (also after finish()).
    int pageCount() const;

private:
    bool fail(const QString &reason, QString *error);

    QString m_fileName;
    std::unique_ptr<TQVFileWriter> m_file;
    std::unique_ptr<QPdfWriter> m_writer;
    std::unique_ptr<PagedDeviceSink> m_out;
    QString m_openError;
    int m_pages = 0;
};

// A page as an image at the given resolution (previews, tests).
QImage RenderPageImage(const PreparedPage &page, double dotsPerMm, bool antialias = true);

} // namespace kxreport
