#pragma once
// Helpers of the word-processor tests: a letter with every element of our format, pictures,
// the first difference of two saved documents.

#include "wp/wpdocument.h"

#include <QtCore/QByteArray>
#include <QtCore/QSize>
#include <QtGui/QColor>

class QTextDocument;
class QTextTable;

namespace kxwptest {

QByteArray PngBytes(const QColor &color, const QSize &size = QSize(8, 6));
// The first line where two saved documents differ, for the failure message.
QString FirstDifference(const QByteArray &a, const QByteArray &b);
QTextTable *FirstTable(QTextDocument *doc);
// A letter with every element of the format.
void BuildFullDocument(kxwp::Document &doc);

} // namespace kxwptest
