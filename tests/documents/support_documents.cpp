/*
 * Shared helpers for document tests: reading back written PDFs, checking the layout of kxwp
 * documents, placing output files, judging rendered images by pixel colour, and reading rows and
 * tables. PdfPageCount scans the raw PDF bytes, while PdfPageTexts runs the external pdftotext
 * program. Overflows builds on BrokenWords and a kxwp::PageLayout and returns one readable message
 * per problem, so an empty list means the layout passed. MapRow gives case-insensitive access to
 * named values, and TableTexts turns a fragment's first table into plain cell strings.
 */
#include "support_documents.h"

#include "wp/wplayout.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QProcess>
#include <QtGui/QAbstractTextDocumentLayout>
#include <QtGui/QTextBlock>
#include <QtGui/QTextCursor>
#include <QtGui/QTextLayout>
#include <QtGui/QTextDocument>
#include <QtGui/QTextTable>

namespace kxdoctest {

// Returns -1 when the file cannot be read or lacks the PDF header. Otherwise it counts page
// objects by "/Type /Page" followed by a newline, space, '/' or '>', so the page tree's "/Type
// /Pages" is never counted.
int PdfPageCount(const QString &file)
{
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray pdf = f.readAll();
    if (!pdf.startsWith("%PDF-"))
        return -1;
    return int(pdf.count("/Type /Page\n") + pdf.count("/Type /Page ") + pdf.count("/Type /Page/") +
               pdf.count("/Type /Page>"));
}

QStringList PdfPageTexts(const QString &file)
{
    QProcess p;
    p.start(QStringLiteral("pdftotext"), {QStringLiteral("-enc"), QStringLiteral("UTF-8"), file, QStringLiteral("-")});
    // A missing program, a run longer than 60 seconds, a crash or a nonzero exit code all give an
    // empty list.
    if (!p.waitForFinished(60000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        return {};
    // pdftotext ends each page with a form feed, so splitting on form feeds gives one string per
    // page.
    QStringList pages = QString::fromUtf8(p.readAllStandardOutput()).split(QChar(u'\f'));
    if (!pages.isEmpty() && pages.last().trimmed().isEmpty())
        pages.removeLast(); // after the last page's form feed
    return pages;
}

// Reports each line break that falls inside a word. When any line other than a block's last ends
// between two letters or digits, the whole block text is returned with '|' at the break, so a
// block "Lernmittel" broken after "Lern" shows as "Lern|mittel".
QStringList BrokenWords(QTextDocument *doc)
{
    QStringList out;
    for (QTextBlock b = doc->begin(); b.isValid(); b = b.next()) {
        const QTextLayout *tl = b.layout();
        const QString text = b.text();
        for (int i = 0; tl && i + 1 < tl->lineCount(); ++i) {
            const QTextLine line = tl->lineAt(i);
            const int end = line.textStart() + line.textLength();
            if (end > 0 && end < text.size() && text.at(end - 1).isLetterOrNumber() && text.at(end).isLetterOrNumber())
                out << text.left(end) + u'|' + text.mid(end);
        }
    }
    return out;
}

QStringList Overflows(kxwp::Document &doc)
{
    QStringList out;
    const kxwp::PageLayout layout(doc);
    for (QTextDocument *t : doc.textDocuments()) {
        // Messages from documents other than the body get a prefix, so header and footer problems
        // can be told apart from body problems.
        const QString where = t == doc.body() ? QString() : QStringLiteral("(Kopf/Fuß) ");
        for (const QString &w : BrokenWords(t))
            out << where + QStringLiteral("getrennt: ") + w;
        for (QTextBlock b = t->begin(); b.isValid(); b = b.next()) {
            const QTextLayout *tl = b.layout();
            for (int i = 0; tl && i < tl->lineCount(); ++i) {
                const QTextLine line = tl->lineAt(i);
                // The 0.5 slack keeps fractional rounding of widths from being reported as an
                // overflow.
                if (line.naturalTextWidth() > line.width() + 0.5)
                    out << where + QStringLiteral("zu breit (%1 > %2): ").arg(line.naturalTextWidth()).arg(line.width()) +
                               b.text().mid(line.textStart(), line.textLength());
            }
        }
        QList<QTextFrame *> frames = t->rootFrame()->childFrames();
        // A breadth-first walk over every nested frame, so tables inside tables are checked too;
        // each frame that is too wide is quoted by the text of its first block.
        while (!frames.isEmpty()) {
            QTextFrame *f = frames.takeFirst();
            frames << f->childFrames();
            const QRectF r = t->documentLayout()->frameBoundingRect(f);
            if (r.right() > t->textWidth() + 0.5) {
                QTextCursor c = f->firstCursorPosition();
                c.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
                out << where + QStringLiteral("Tabelle zu breit (%1 > %2): ").arg(r.right()).arg(t->textWidth()) +
                           c.selectedText();
            }
        }
    }
    // every line of the body lies within its page's body area (where the page layout shows it,
    // text flowing around pictures included)
    QTextDocument *body = doc.body();
    for (QTextBlock b = body->begin(); b.isValid(); b = b.next()) {
        const QTextLayout *tl = b.layout();
        for (int i = 0; tl && i < tl->lineCount(); ++i) {
            const QTextLine line = tl->lineAt(i);
            int shownOn = 0;
            const QRectF caret = layout.caretRect(b.position() + line.textStart(), &shownOn);
            const kxwp::PageGeometry &shown = layout.page(shownOn);
            // Converts the caret's position on the page that shows it into the body's continuous
            // flow: subtract that page's body top, then add the point where that page's slice
            // starts.
            const qreal top = caret.top() - shown.bodyTop + shown.sliceStart, bottom = top + line.height();
            bool placed = false;
            // A line counts as placed when some page's slice holds it from top to bottom and it
            // ends no deeper than that page's body height; lines without text are never reported.
            for (int p = 0; p < layout.pageCount() && !placed; ++p) {
                const kxwp::PageGeometry &g = layout.page(p);
                placed = top >= g.sliceStart - 0.5 && bottom <= g.sliceEnd + 0.5 &&
                         bottom - g.sliceStart <= g.bodyBottom - g.bodyTop + 0.5;
            }
            if (!placed && line.textLength() > 0)
                out << QStringLiteral("läuft über die Seite hinaus: ") + b.text().mid(line.textStart(), line.textLength());
        }
    }
    return out;
}

// Places the file under KX_ARTIFACT_DIR and creates its parent directories, so the caller can
// write to the returned path at once.
QString ArtifactPath(const QString &relative)
{
    const QString path = QDir(QStringLiteral(KX_ARTIFACT_DIR)).filePath(relative);
    QDir().mkpath(QFileInfo(path).absolutePath());
    return path;
}

int CountPixelsIn(const QImage &img, const QRect &area, const std::function<bool(QColor)> &test)
{
    // Clipping to the image keeps areas that reach past its edges from reading outside it. Right
    // and bottom are inclusive, as in QRect, and an area wholly outside the image counts 0.
    const QRect r = area.intersected(img.rect());
    int n = 0;
    for (int y = r.top(); y <= r.bottom(); ++y) {
        for (int x = r.left(); x <= r.right(); ++x) {
            if (test(img.pixelColor(x, y)))
                ++n;
        }
    }
    return n;
}

int CountPixels(const QImage &img, const std::function<bool(QColor)> &test)
{
    return CountPixelsIn(img, img.rect(), test);
}

// Colour tests based on fixed channel thresholds, meant to be passed as the test argument of
// CountPixels or CountPixelsIn.
bool IsRed(QColor c)
{
    return c.red() > 180 && c.green() < 90 && c.blue() < 90;
}

bool IsYellow(QColor c)
{
    return c.red() > 200 && c.green() > 200 && c.blue() < 90;
}

bool IsGreen(QColor c)
{
    return c.green() > 90 && c.red() < 60 && c.blue() < 60;
}

bool IsDark(QColor c)
{
    return c.red() < 110 && c.green() < 110 && c.blue() < 110;
}

void KeepImage(const QImage &img, const QString &name)
{
    // Saves only when KX_KEEP_DOCUMENT_OUTPUT names a directory. Unlike ArtifactPath, it creates
    // no directories, and the result of save is not checked.
    const QString keep = qEnvironmentVariable("KX_KEEP_DOCUMENT_OUTPUT");
    if (!keep.isEmpty())
        img.save(QDir(keep).filePath(name));
}

// A linear search that ignores case, so "titel" finds a value stored as "Titel".
bool MapRow::hasField(const QString &name) const
{
    for (auto it = m_values.constBegin(); it != m_values.constEnd(); ++it) {
        if (it.key().compare(name, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

void MapRow::set(const QString &name, const QVariant &value)
{
    // Every key equal to name apart from case is removed before inserting, so at most one spelling
    // of a field remains and the spelling of the last set wins.
    for (auto it = m_values.begin(); it != m_values.end();) {
        if (it.key().compare(name, Qt::CaseInsensitive) == 0)
            it = m_values.erase(it);
        else
            ++it;
    }
    m_values.insert(name, value);
}

QVariant MapRow::value(const QString &name) const
{
    for (auto it = m_values.constBegin(); it != m_values.constEnd(); ++it) {
        if (it.key().compare(name, Qt::CaseInsensitive) == 0)
            return it.value();
    }
    return QVariant();
}

QList<QStringList> TableTexts(const QTextDocumentFragment &fragment)
{
    QTextDocument doc;
    // The fragment is inserted into a scratch document so that its tables can be walked as frames.
    QTextCursor(&doc).insertFragment(fragment);
    QList<QStringList> out;
    for (QTextFrame *f : doc.rootFrame()->childFrames()) {
        auto *t = qobject_cast<QTextTable *>(f);
        if (!t)
            continue;
        // Only the first top-level table is read, because the break after it ends the loop; a
        // fragment with no table gives an empty list.
        for (int r = 0; r < t->rows(); ++r) {
            QStringList row;
            for (int c = 0; c < t->columns(); ++c) {
                QTextCursor cell = t->cellAt(r, c).firstCursorPosition();
                // Selects from a cell's first position to its last. selectedText marks paragraph
                // and line breaks with Unicode separators, which are turned into '\n' so that
                // cells compare as plain text.
                cell.setPosition(t->cellAt(r, c).lastCursorPosition().position(), QTextCursor::KeepAnchor);
                QString text = cell.selectedText();
                text.replace(QChar::LineSeparator, u'\n');
                text.replace(QChar::ParagraphSeparator, u'\n');
                row << text;
            }
            out << row;
        }
        break;
    }
    return out;
}

} // namespace kxdoctest
