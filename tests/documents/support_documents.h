#pragma once
// Helpers of the documents tests: pages of PDF files, pixels of rendered pages.

#include <QtCore/QString>
#include <QtGui/QColor>
#include <QtGui/QImage>

#include <functional>

namespace kxdoctest {

// The number of pages of a PDF file; -1 when it is no PDF file.
int PdfPageCount(const QString &file);

// Pixels of the picture for which the test holds.
int CountPixels(const QImage &img, const std::function<bool(QColor)> &test);
int CountPixelsIn(const QImage &img, const QRect &area, const std::function<bool(QColor)> &test);

bool IsRed(QColor c);    // clearly red (merge-field markers, warnings)
bool IsYellow(QColor c); // clearly yellow
bool IsGreen(QColor c);  // clearly green
bool IsDark(QColor c);   // black or dark grey ink

// Saves the picture into $KX_KEEP_DOCUMENT_OUTPUT (to look at it), when that is set.
void KeepImage(const QImage &img, const QString &name);

} // namespace kxdoctest
