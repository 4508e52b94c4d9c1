/*
 * Word-processor helpers for letter documents. They cover document variables, loading a file as
 * native text, text objects (dates, page numbers, word count, school year, random numbers, check
 * boxes), link insertion, paragraph keep controls, table properties and a shared array of option
 * flags. WPTInstallTextObjects installs a callback on the document. On each call the callback
 * builds a TQVTextObjectContext and passes it to WPTTextObjectText, which picks the display by the
 * object's name. The Read and Apply functions come in pairs: Read fills a struct, including flags
 * that say whether a value was present, and Apply writes the edited struct back. Apply uses those
 * flags to clear a value that was present but is now set to zero.
 */
#include "documents/qvwpt.h"

#include "base/dateformat.h"
#include "base/qvdate.h"
#include "wp/wpformat.h"
#include "wp/wptablegrid.h"
#include "wp/wpunits.h"

#include <QtCore/QFileInfo>
#include <QtCore/QRandomGenerator>
#include <QtCore/QRegularExpression>
#include <QtGui/QTextBlock>
#include <QtGui/QTextCursor>
#include <QtGui/QTextDocument>
#include <QtGui/QTextTable>

#include <set>

using kxwp::ObjectDisplay;
using kxwp::TextObjectInfo;

namespace {

// Each pair gives the ticked and unticked glyph for a check box and for a round box.
const QString kBoxChecked = QStringLiteral("\u2611");
const QString kBoxEmpty = QStringLiteral("\u2610");
const QString kCircleChecked = QStringLiteral("\u25C9");
const QString kCircleEmpty = QStringLiteral("\u25CB");

// Builds a display that carries only text; the other two parts stay empty.
ObjectDisplay Text(const QString &t)
{
    return ObjectDisplay{t, QString(), QColor()};
}

} // namespace

QString WPTGetRTFVariable(const kxwp::Document &doc, const QString &name)
{
    return doc.variable(name);
}

void WPTSetRTFVariable(kxwp::Document &doc, const QString &name, const QString &value)
{
    doc.setVariable(name, value);
    // Marking the body as modified makes a changed variable count as an unsaved change.
    doc.body()->setModified(true);
}

QString WPTLoadFileAsText(const QString &fileName)
{
    // A path that is missing or not a regular file gives an empty text, and so does a load
    // failure. The error text is dropped.
    if (!QFileInfo(fileName).isFile())
        return QString();
    kxwp::Document doc;
    QString error;
    if (!kxwp::LoadDocumentFile(doc, fileName, kxwp::FileFormat::Auto, &error))
        return QString();
    return QString::fromUtf8(kxwp::SaveNative(doc));
}

bool WPTIsChecked(const TextObjectInfo &object)
{
    // Only "true" and "yes" tick the box, compared with case; "True" or "1" count as unticked.
    return object.params == u"true" || object.params == u"yes";
}

void WPTSetChecked(QTextDocument *doc, const TextObjectInfo &object, bool checked)
{
    kxwp::SetTextObjectParams(doc, object.position,
                              checked ? QStringLiteral("true") : QStringLiteral("false"));
}

ObjectDisplay WPTCheckBoxGlyph(const TextObjectInfo &object)
{
    // A FORMCHECKBOX carries its own checked state; every other object reads its params.
    const bool checked = object.name == u"FORMCHECKBOX" ? object.checked : WPTIsChecked(object);
    return Text(checked ? kBoxChecked : kBoxEmpty);
}

ObjectDisplay WPTAnkreuzfeldText(const TextObjectInfo &object)
{
    // Only the params "true" ticks these boxes, while WPTIsChecked also accepts "yes". "_QVSAKFR"
    // is tested before "_QVSAKF" because it contains that text.
    const bool strictlyTrue = object.params == u"true";
    QString text;
    if (object.source.contains(QStringLiteral("_QVSAKFR")))
        text = strictlyTrue ? kCircleChecked : kCircleEmpty;
    else if (object.source.contains(QStringLiteral("_QVSAKF")))
        text = strictlyTrue ? kBoxChecked : kBoxEmpty;
    else {
        // A source of the form "ticked#unticked" picks one side, so "Ja#Nein" shows "Ja" when
        // ticked. A source with no '#' shows whole when ticked and nothing when unticked.
        const qsizetype hash = object.source.indexOf(u'#');
        const QString ticked = hash < 0 ? object.source : object.source.left(hash);
        const QString unticked = hash < 0 ? QString() : object.source.mid(hash + 1);
        text = (WPTIsChecked(object) ? ticked : unticked).trimmed();
    }
    // An empty text is replaced by one space, so the object never shows an empty text.
    if (text.isEmpty())
        text = QStringLiteral(" ");
    return Text(text);
}

// Returns false for other names, so the caller knows nothing was toggled. FORMCHECKBOX flips its
// checked state, while the other two names flip their params.
bool WPTToggleCheckObject(QTextDocument *doc, const TextObjectInfo &object)
{
    if (object.name == u"FORMCHECKBOX") {
        kxwp::SetTextObjectChecked(doc, object.position, !object.checked);
        return true;
    }
    if (object.name == u"ANKREUZFELD" || object.name == u"CHECKBOX") {
        WPTSetChecked(doc, object, !WPTIsChecked(object));
        return true;
    }
    return false;
}

int WPTWordCount(const QString &text)
{
    // Counts runs of Unicode word characters. "Max-Müller 3b" gives three words: "Max", "Müller"
    // and "3b".
    static const QRegularExpression words(QStringLiteral("[\\w\\d]+"),
                                          QRegularExpression::UseUnicodePropertiesOption);
    int n = 0;
    for (auto it = words.globalMatch(text); it.hasNext(); it.next())
        ++n;
    return n;
}

std::optional<ObjectDisplay> WPTTextObjectText(const TextObjectInfo &object, const TQVTextObjectContext &ctx)
{
    const QString &n = object.name;
    const QDate today = ctx.now.date();
    // The injected random function lets tests fix the value. Otherwise the global generator
    // returns a number from 0 to bound−1.
    auto random = [&](int bound) {
        return ctx.random ? ctx.random(bound) : int(QRandomGenerator::global()->bounded(bound));
    };
    // Names are compared exactly and with case. An unknown name returns no value, and the caller
    // shows an empty display for it.
    if (n == u"DATUM")
        return Text(FormatDate(QStringLiteral("d.m.yyyy"), today));
    if (n == u"DATUM_LANG" || n == u"DATELONG")
        return Text(FormatDate(QStringLiteral("d. mmmm yyyy"), today));
    if (n == u"WOCHENTAG")
        return Text(FormatDateTime(QStringLiteral("dddd"), ctx.now));
    if (n == u"ZEIT")
        return Text(FormatDateTime(QStringLiteral("hh:nn"), ctx.now));
    if (n == u"JAHR")
        return Text(FormatDate(QStringLiteral("yyyy"), today));
    if (n == u"MONAT")
        return Text(FormatDate(QStringLiteral("mmmm"), today));
    if (n == u"DATEINAME" || n == u"FILENAME")
        return Text(QFileInfo(ctx.fileName).fileName());
    // NEXTPAGE is always the page plus one, even on the last page.
    if (n == u"NEXTPAGE")
        return Text(QString::number(ctx.page + 1));
    if (n == u"PAGE")
        return Text(QString::number(ctx.page));
    if (n == u"SEITENZAHL" || n == u"NUMPAGES")
        return Text(QString::number(ctx.pageCount));
    if (n == u"WORTZAHL" || n == u"WORDCOUNT")
        return Text(QString::number(ctx.wordCount));
    if (n == u"SCHULJAHR")
        return Text(SchoolYearText(QStringLiteral("/"), today));
    if (n == u"HALBJAHR")
        return Text(QString::number(SchoolHalfYear(today)));
    // Half year 1 gives "1.", and any other value gives "1. und 2.".
    if (n == u"HALBJAHR12")
        return Text(SchoolHalfYear(today) == 1 ? QStringLiteral("1.") : QStringLiteral("1. und 2."));
    if (n == u"RANDOM10")
        return Text(QString::number(random(10)));
    if (n == u"RANDOM100")
        return Text(QString::number(random(100)));
    if (n == u"FORMCHECKBOX" || n == u"CHECKBOX")
        return WPTCheckBoxGlyph(object);
    if (n == u"ANKREUZFELD")
        return WPTAnkreuzfeldText(object);
    if (n == u"TEXTBLOCKAUSWAHLFELD")
        return ObjectDisplay{QStringLiteral("[TEXTBLOCK auswählen]"), QString(), QColor(255, 255, 0)};
    return std::nullopt;
}

void WPTInstallTextObjects(kxwp::Document &doc, const QString &fileName, std::function<QDateTime()> now)
{
    // The callback keeps a pointer to the document, so it must not be called after the document is
    // gone. The time is read again on each call, so date and time objects stay current.
    const kxwp::Document *d = &doc;
    doc.textObjectText = [d, fileName, now](const TextObjectInfo &object, const kxwp::ObjectContext &oc) {
        TQVTextObjectContext ctx;
        ctx.now = now ? now() : QDateTime::currentDateTime();
        ctx.fileName = fileName;
        ctx.page = oc.page;
        ctx.pageCount = oc.pageCount;
        // The whole body is counted only for word-count objects, because counting walks the full
        // plain text on every call.
        if (object.name == u"WORTZAHL" || object.name == u"WORDCOUNT")
            ctx.wordCount = WPTWordCount(d->body()->toPlainText());
        return WPTTextObjectText(object, ctx).value_or(ObjectDisplay());
    };
    // Invalidating the layout makes text objects already on the page ask the new callback again.
    doc.invalidateLayout();
}

bool WPTInsertAuswahltext(QTextCursor &cursor, const QString &linkText, const QString &linkUrl)
{
    // An empty text or URL inserts nothing and returns false.
    if (linkText.isEmpty() || linkUrl.isEmpty())
        return false;
    const QTextCharFormat before = kxwp::TypingFormat(cursor.charFormat());
    QTextCharFormat link = before;
    link.setAnchor(true);
    link.setAnchorHref(linkUrl);
    link.setForeground(QColor(0, 0, 255));
    link.setFontUnderline(true);
    cursor.insertText(linkText, link);
    // The cursor gets its previous format back, so text typed after the link is not part of the
    // link.
    cursor.setCharFormat(before);
    return true;
}

TQVParagraphControl WPTReadParagraphControl(const kxwp::Document &doc, const QTextCursor &cursor)
{
    TQVParagraphControl c;
    // The document has a widow flag and an orphan flag. Either one set reads as on, and Apply
    // writes the single value to both.
    c.orphans = doc.avoidWidows || doc.avoidOrphans;
    const QTextBlockFormat f = cursor.blockFormat();
    c.keepWithNext = f.boolProperty(kxwp::PropKeepWithNext);
    c.keepTogether = f.boolProperty(kxwp::PropKeepTogether);
    return c;
}

void WPTApplyParagraphControl(kxwp::Document &doc, QTextCursor &cursor, const TQVParagraphControl &control)
{
    doc.avoidWidows = control.orphans;
    doc.avoidOrphans = control.orphans;
    // Works on a copy so the caller's cursor does not move. The edit block makes all block changes
    // one undo step.
    QTextCursor c = cursor;
    const int from = qMin(c.anchor(), c.position());
    const int to = qMax(c.anchor(), c.position());
    c.beginEditBlock();
    // Walks every block from the selection's start to its end. Without a selection, the break
    // after the first pass limits the change to the cursor's paragraph.
    for (QTextBlock b = doc.body()->findBlock(from); b.isValid() && b.position() <= to; b = b.next()) {
        QTextCursor bc(b);
        QTextBlockFormat f = b.blockFormat();
        for (const auto &[prop, on] : {std::pair{int(kxwp::PropKeepWithNext), control.keepWithNext},
                                       std::pair{int(kxwp::PropKeepTogether), control.keepTogether}}) {
            // A property that is off is removed rather than stored as false.
            if (on)
                f.setProperty(prop, true);
            else
                f.clearProperty(prop);
        }
        bc.setBlockFormat(f);
        if (!cursor.hasSelection())
            break;
    }
    c.endEditBlock();
}

namespace {

// The cells of the selection, or the cursor's cell.
QList<QTextTableCell> SelectedCells(const QTextCursor &cursor, QTextTable *table)
{
    QList<QTextTableCell> cells;
    // A complex selection is a rectangle of cells, so every grid position in the range is
    // collected row by row.
    if (cursor.hasComplexSelection()) {
        int row = 0, rows = 0, col = 0, cols = 0;
        cursor.selectedTableCells(&row, &rows, &col, &cols);
        for (int r = row; r < row + rows; ++r) {
            for (int c = col; c < col + cols; ++c)
                cells << table->cellAt(r, c);
        }
    } else {
        cells << table->cellAt(cursor);
    }
    return cells;
}

} // namespace

TQVTableProperties WPTReadTableProperties(const QTextCursor &cursor)
{
    TQVTableProperties p;
    QTextTable *table = cursor.currentTable();
    // Outside a table the struct is returned as it was built.
    if (!table)
        return p;
    p.inTable = p.inRow = p.inCell = true;
    const QTextTableFormat tf = table->format();
    // Only a fixed table width is read. A percentage or variable width leaves hadTableWidth false.
    if (tf.width().type() == QTextLength::FixedLength) {
        p.hadTableWidth = true;
        p.tableWidth = kxwp::LayoutToCm(tf.width().rawValue());
    }
    const Qt::Alignment a = tf.alignment() & Qt::AlignHorizontal_Mask;
    // Horizontal alignment is coded 0 for left or unset, 1 for centre and 2 for right.
    p.tableAlign = a & Qt::AlignHCenter ? 1 : a & Qt::AlignRight ? 2 : 0;
    const QTextTableCellFormat cf = table->cellAt(cursor).format().toTableCellFormat();
    // Cell width and row height are kept in twips in custom properties of the cell format. An
    // exact height is marked by a positive value.
    if (cf.hasProperty(kxwp::PropCellWidth)) {
        p.hadCellWidth = true;
        p.cellWidth = kxwp::TwipsToCm(cf.intProperty(kxwp::PropCellWidth));
    }
    const auto va = cf.verticalAlignment();
    p.vertAlign = va == QTextCharFormat::AlignMiddle ? 1 : va == QTextCharFormat::AlignBottom ? 2 : 0;
    if (cf.hasProperty(kxwp::PropRowMinHeight)) {
        p.hadRowHeight = true;
        p.rowHeight = kxwp::TwipsToCm(cf.intProperty(kxwp::PropRowMinHeight));
    }
    p.exactHeight = cf.intProperty(kxwp::PropRowExactHeight) > 0;
    return p;
}

void WPTApplyTableProperties(QTextCursor &cursor, const TQVTableProperties &p)
{
    QTextTable *table = cursor.currentTable();
    if (!table)
        return;
    cursor.beginEditBlock();
    QList<QTextTableCell> cells = SelectedCells(cursor, table);
    // A width or height of 0 cm or less means "none". Together with the had* flags this decides
    // whether a value is written, cleared, or left alone.
    const int cellTwips = kxwp::CmToTwips(p.cellWidth);
    const int rowTwips = kxwp::CmToTwips(p.rowHeight);
    QTextTableFormat tf = table->format();
    // cell width of only these cells: their right borders move within their rows
    if (p.onlyCell && cellTwips > 0) {
        // the cells move in the grid, but each stays the same cell counted along its row
        QList<std::pair<int, int>> places;
        for (const QTextTableCell &cell : cells)
            places.append({cell.row(), kxwp::CellNumberInRow(table, cell.row(), cell.column())});
        for (const auto &[row, n] : places)
            kxwp::SetCellWidth(table, row, kxwp::CellColumnInRow(table, row, n), kxwp::TwipsToLayout(cellTwips),
                               kxwp::TwipsToLayout(227));
        cells = SelectedCells(cursor, table);
        tf = table->format();
    } else if (!(cellTwips <= 0 && !p.hadCellWidth)) {
        // the cell's own value and its column's width
        QList<QTextLength> widths = tf.columnWidthConstraints();
        // The list is padded to the column count so that indexing by column is valid.
        while (widths.size() < table->columns())
            widths << QTextLength();
        for (QTextTableCell cell : cells) {
            QTextTableCellFormat cf = cell.format().toTableCellFormat();
            if (cellTwips > 0)
                cf.setProperty(kxwp::PropCellWidth, cellTwips);
            else
                cf.clearProperty(kxwp::PropCellWidth);
            cell.setFormat(cf);
            if (p.onlyCell)
                continue;
            // a cell over several grid columns gets its width through the last of them
            int column = cell.column();
            qreal width = kxwp::TwipsToLayout(cellTwips);
            // Take a spanned cell over three columns whose first two are fixed at 1000 and 800
            // layout units, with 2500 requested. The last column gets 2500 − 1800 = 700, but never
            // less than TwipsToLayout(57). If any of the first columns is not fixed, the whole
            // width goes to the cell's first column.
            if (cellTwips > 0 && cell.columnSpan() > 1) {
                bool fixed = true;
                qreal others = 0;
                for (int k = column; k < column + cell.columnSpan() - 1; ++k) {
                    fixed = fixed && widths.at(k).type() == QTextLength::FixedLength;
                    others += widths.at(k).rawValue();
                }
                if (fixed) {
                    column += cell.columnSpan() - 1;
                    width = qMax(kxwp::TwipsToLayout(57), width - others);
                }
            }
            // A zero width puts back the default QTextLength, which removes the constraint.
            widths[column] = cellTwips > 0 ? QTextLength(QTextLength::FixedLength, width) : QTextLength();
        }
        tf.setColumnWidthConstraints(widths);
    }
    // vertical alignment, every time
    for (QTextTableCell cell : cells) {
        QTextTableCellFormat cf = cell.format().toTableCellFormat();
        if (p.vertAlign == 1)
            cf.setVerticalAlignment(QTextCharFormat::AlignMiddle);
        else if (p.vertAlign == 2)
            cf.setVerticalAlignment(QTextCharFormat::AlignBottom);
        else
            cf.clearProperty(QTextFormat::TextVerticalAlignment);
        cell.setFormat(cf);
    }
    // row height on every cell of the rows concerned
    if (!(rowTwips <= 0 && !p.hadRowHeight)) {
        std::set<int> rows;
        for (const QTextTableCell &cell : cells)
            rows.insert(cell.row());
        for (int r : rows) {
            for (int c = 0; c < table->columns(); ++c) {
                QTextTableCell cell = table->cellAt(r, c);
                QTextTableCellFormat cf = cell.format().toTableCellFormat();
                if (rowTwips > 0) {
                    cf.setProperty(kxwp::PropRowMinHeight, rowTwips);
                    // An exact height stores the same twips in the exact property as well, and a
                    // minimum-only height removes that property.
                    if (p.exactHeight)
                        cf.setProperty(kxwp::PropRowExactHeight, rowTwips);
                    else
                        cf.clearProperty(kxwp::PropRowExactHeight);
                } else {
                    cf.clearProperty(kxwp::PropRowMinHeight);
                    cf.clearProperty(kxwp::PropRowExactHeight);
                }
                cell.setFormat(cf);
            }
        }
    }
    // table width with its alignment
    const int tableTwips = kxwp::CmToTwips(p.tableWidth);
    // Alignment is written only inside this branch. With no width given and none present, an
    // alignment change is not applied.
    if (!(tableTwips <= 0 && !p.hadTableWidth)) {
        if (tableTwips > 0)
            tf.setWidth(QTextLength(QTextLength::FixedLength, kxwp::TwipsToLayout(tableTwips)));
        else
            tf.clearProperty(QTextFormat::FrameWidth);
        if (p.tableAlign == 1)
            tf.setAlignment(Qt::AlignHCenter);
        else if (p.tableAlign == 2)
            tf.setAlignment(Qt::AlignRight);
        else
            tf.clearProperty(QTextFormat::BlockAlignment);
    }
    // A single setFormat writes the column constraints and the table width and alignment together.
    table->setFormat(tf);
    cursor.endEditBlock();
}

std::array<bool, 11> &WPTOptionFlags()
{
    // The static array holds the eleven flags, and callers change it through the returned
    // reference. ResetWPTOptionFlags repeats these start values, so the two lists must be kept the
    // same.
    static std::array<bool, 11> flags = {true,  false, true, false, false, false,
                                         false, true,  true, true,  true};
    return flags;
}

void ResetWPTOptionFlags()
{
    WPTOptionFlags() = {true, false, true, false, false, false, false, true, true, true, true};
}
