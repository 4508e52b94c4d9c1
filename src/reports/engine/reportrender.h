#pragma once
// Drawing prepared pages: to any QPainter (screen, image), to a printer and to PDF.

#include "reports/engine/reportprepared.h"

#include <QtCore/QRectF>

class QPainter;
class QPagedPaintDevice;
class QPrinter;

namespace kxreport {

// Draws a page into `target`, the page's rectangle in the painter's coordinates. The
// scale is target.width() / page width; fonts are sized for the painter's device.
void RenderPage(QPainter &painter, const PreparedPage &page, const QRectF &target);

// Prints pages `from`..`to` (1-based, 0 = last) on a printer (or any paged device), each
// on paper of its own size and orientation, without margins.
bool PrintReport(const PreparedReport &report, QPrinter &printer, QString *error, int from = 1, int to = 0);
bool PaintToPagedDevice(const PreparedReport &report, QPagedPaintDevice &device, QString *error, int from = 1,
                        int to = 0);

// Writes a PDF file (fonts embedded by Qt) with the given title and creator.
bool ExportPdf(const PreparedReport &report, const QString &fileName, const QString &title,
               const QString &creator, QString *error);

// A page as an image at the given resolution (previews, tests).
QImage RenderPageImage(const PreparedPage &page, double dotsPerMm, bool antialias = true);

} // namespace kxreport
