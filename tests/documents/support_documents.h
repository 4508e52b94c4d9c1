#pragma once
// Helpers of the documents tests: pages of PDF files, pixels of rendered pages.

#include "documents/qvbrief.h"
#include "wp/wpdocument.h"

#include <QtCore/QString>
#include <QtCore/QVariantMap>
#include <QtGui/QColor>
#include <QtGui/QImage>
#include <QtGui/QTextDocument>
#include <QtGui/QTextDocumentFragment>

#include <functional>

namespace kxdoctest {

// The number of pages of a PDF file; -1 when it is no PDF file.
int PdfPageCount(const QString &file);

// The text of each page of a PDF file as a reader finds it (pdftotext of poppler-utils): what
// search and copy see, including text drawn outside the visible area of its page.
QStringList PdfPageTexts(const QString &file);

// The words of a laid-out text (every paragraph, also in table cells) that a line break cuts in
// two because the word is wider than its line or cell ("10.07.20|22"), each as its paragraph's
// text with "|" at the break.
QStringList BrokenWords(QTextDocument *doc);

// What of a document does not fit its place once it is laid out on its pages, one line each:
// words cut in two (BrokenWords), lines wider than their line or table cell (a word, a picture
// or a tab that the line cannot hold), tables wider than their text, and lines that run past
// the page's body or lie under its footer. Empty when everything fits.
QStringList Overflows(kxwp::Document &doc);

// The path of a test's artefact below the build folder's "artifacts" folder (made when
// missing), kept for a person to look at: e.g. ArtifactPath("letters/Mahnung.pdf").
QString ArtifactPath(const QString &relative);

// Pixels of the picture for which the test holds.
int CountPixels(const QImage &img, const std::function<bool(QColor)> &test);
int CountPixelsIn(const QImage &img, const QRect &area, const std::function<bool(QColor)> &test);

bool IsRed(QColor c);    // clearly red (merge-field markers, warnings)
bool IsYellow(QColor c); // clearly yellow
bool IsGreen(QColor c);  // clearly green
bool IsDark(QColor c);   // black or dark grey ink

// Saves the picture into $KX_KEEP_DOCUMENT_OUTPUT (to look at it), when that is set.
void KeepImage(const QImage &img, const QString &name);

// A row of a query for the merge: values by name (case ignored).
class MapRow : public TQVBrief::Row
{
public:
    explicit MapRow(QVariantMap values = {}, bool open = true) : m_values(std::move(values)), m_open(open) {}
    bool isOpen() const override { return m_open; }
    bool hasField(const QString &name) const override;
    QVariant value(const QString &name) const override;
    // Sets a value, replacing one of the same name in other letter case.
    void set(const QString &name, const QVariant &value);
    void setOpen(bool open) { m_open = open; }

private:
    QVariantMap m_values;
    bool m_open;
};

// The cells' texts of the first table of a fragment, row by row.
QList<QStringList> TableTexts(const QTextDocumentFragment &fragment);

} // namespace kxdoctest
