#pragma once
// Reads Code 39 barcodes back from rendered report pages, as a scanner would.

#include <QtCore/QString>
#include <QtGui/QImage>

// The text of the Code 39 symbol on scan line y between x0 and x1 (start/stop '*' included).
QString DecodeCode39(const QImage &img, int y, int x0, int x1);
