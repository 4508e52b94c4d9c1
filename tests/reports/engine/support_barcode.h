#pragma once
// Reads Code 39 barcodes back from rendered report pages, as a scanner would.

#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtGui/QImage>

namespace kxreport {
struct PreparedPage;
}

// The text of the Code 39 symbol on scan line y between x0 and x1 (start/stop '*' included).
QString DecodeCode39(const QImage &img, int y, int x0, int x1);

// The barcodes of the objects of that name on a prepared page, scanned from the page's image
// (20 dots per mm), in page order.
QStringList ScanBarcodes(const kxreport::PreparedPage &page, const QString &objectName);
