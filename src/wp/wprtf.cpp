/*
 * Writes a Document as RTF and reads RTF back into one. RtfWriter writes the body, then headers
 * and footers, then page objects into separate buffers; the font, colour and list tables filled
 * along the way are complete only afterwards, so the file head is assembled in front of those
 * buffers. Beside standard RTF it writes kx control words and ignorable destinations that carry
 * exact formats for its own reader. RtfReader tokenizes over a stack of group states, collects
 * paragraphs, tables, fields and pictures into intermediate models, and builds the QTextDocuments
 * only at the end; any RtfError it throws becomes a cleared document and a message in LoadRtf.
 */
#include "wp/wprtf.h"

#include "base/dbase/dbfcodepage.h"
#include "wp/wpdocument.h"
#include "wp/wptablegrid.h"
#include "wp/wpunits.h"

#include <QtCore/QBuffer>
#include <QtCore/QHash>
#include <QtCore/QMap>
#include <QtCore/QSet>
#include <QtCore/QStringDecoder>
#include <QtGui/QImage>
#include <QtGui/QImageReader>
#include <QtGui/QTextBlock>
#include <QtGui/QTextCursor>
#include <QtGui/QTextDocument>
#include <QtGui/QTextFrame>
#include <QtGui/QTextList>
#include <QtGui/QTextTable>

#include <algorithm>
#include <climits>
#include <deque>
#include <optional>
#include <vector>
#include <cmath>
#include <memory>
#include <stdexcept>
#include <variant>

namespace kxwp {

namespace {

// ---------------------------------------------------------------------------------------------
// shared

constexpr int kMaxGroupDepth = 200;
// Limits the reader enforces: deeper groups or tables, more rows or columns and larger pictures
// abort the load with an RtfError, while lengths, list levels and style counts are clamped or cut.
constexpr int kMaxTableDepth = 8;
constexpr int kMaxTableRows = 5000;
constexpr int kMaxTableColumns = 200;
// 16 MB of picture bytes; hex text may hold twice as many digits.
constexpr qint64 kMaxPictureBytes = 16LL * 1024 * 1024;
// Bound for lengths read from any source and for numbers in the kx attributes; 1,000,000 twips is
// about 694 inches.
constexpr int kMaxLength = 1000000; // twips
constexpr int kMaxListLevels = 9;
constexpr int kMaxStyles = 500;    // as our own format
constexpr int kMaxStyleName = 100; // characters

// A paragraph's alignment as its control word, and the alignment a control word names.
QByteArray AlignmentWord(Qt::Alignment alignment)
{
    // Only the horizontal bits count; centre wins over right and right over justify, and every
    // other value, including none, writes \ql.
    const Qt::Alignment a = alignment & Qt::AlignHorizontal_Mask;
    return a & Qt::AlignHCenter   ? "\\qc"
           : a & Qt::AlignRight   ? "\\qr"
           : a & Qt::AlignJustify ? "\\qj"
                                  : "\\ql";
}

std::optional<Qt::Alignment> AlignmentOfWord(const QByteArray &w)
{
    if (w == "ql")
        return Qt::AlignLeft;
    if (w == "qc")
        return Qt::AlignHCenter;
    if (w == "qr")
        return Qt::AlignRight;
    // \qd has no counterpart of its own here and is read as justified.
    if (w == "qj" || w == "qd")
        return Qt::AlignJustify;
    return std::nullopt;
}

int TwipsOf(double layoutUnits)
{
    // Rounds to the nearest whole twip, halves away from zero: 12.5 becomes 13 and -12.5 becomes
    // -13.
    return int(std::lround(LayoutToTwips(layoutUnits)));
}

QString NumText(double v)
{
    // Up to 12 significant digits in the shortest form: 1.5 stays "1.5" and 2.0 becomes "2".
    return QString::number(v, 'g', 12);
}

// The exact formats of our tables and cells travel as "key=value" lists (values without
// blanks) in destinations of our own, beside the RTF that other programs read.
QString LengthValue(const QTextLength &l)
{
    switch (l.type()) {
    case QTextLength::FixedLength:
        // Fixed lengths travel in twips rounded to three decimals; ParseLength converts them back
        // to layout units.
        return QStringLiteral("fixed:") + NumText(std::round(LayoutToTwips(l.rawValue()) * 1000.0) / 1000.0);
    case QTextLength::PercentageLength:
        return QStringLiteral("percent:") + NumText(l.rawValue());
    case QTextLength::VariableLength:
        break;
    }
    return QStringLiteral("auto");
}

// Inverse of LengthValue; a negative or too large fixed value, a percentage above 100 or an
// unknown form gives nullopt, which callers count as an unreadable attribute.
std::optional<QTextLength> ParseLength(const QString &text)
{
    if (text == u"auto")
        return QTextLength();
    bool ok = false;
    if (text.startsWith(u"fixed:")) {
        const double v = text.mid(6).toDouble(&ok);
        if (ok && v >= 0 && v <= kMaxLength)
            return QTextLength(QTextLength::FixedLength, TwipsToLayout(v));
    } else if (text.startsWith(u"percent:")) {
        const double v = text.mid(8).toDouble(&ok);
        if (ok && v >= 0 && v <= 100)
            return QTextLength(QTextLength::PercentageLength, v);
    }
    return std::nullopt;
}

QString ColorValue(const QColor &c)
{
    // Opaque colours as #rrggbb, others as #aarrggbb, so alpha survives; QColor::fromString reads
    // both forms.
    return c.alpha() == 255 ? c.name(QColor::HexRgb) : c.name(QColor::HexArgb);
}

double TwValue(double layoutUnits)
{
    // Layout units to twips with three decimals, e.g. 12.34567 twips becomes 12.346.
    return std::round(LayoutToTwips(layoutUnits) * 1000.0) / 1000.0;
}

// Cell attributes by short key: paddings and border widths in twips, border brushes as colours.
// Writer and reader walk these same tables, so key and property stay paired.
const std::pair<const char *, int> kCellLengths[] = {
    {"pt", QTextFormat::TableCellTopPadding},   {"pb", QTextFormat::TableCellBottomPadding},
    {"pl", QTextFormat::TableCellLeftPadding},  {"pr", QTextFormat::TableCellRightPadding},
    {"bt", QTextFormat::TableCellTopBorder},    {"bb", QTextFormat::TableCellBottomBorder},
    {"bl", QTextFormat::TableCellLeftBorder},   {"br", QTextFormat::TableCellRightBorder},
};
const std::pair<const char *, int> kCellColors[] = {
    {"btc", QTextFormat::TableCellTopBorderBrush},
    {"bbc", QTextFormat::TableCellBottomBorderBrush},
    {"blc", QTextFormat::TableCellLeftBorderBrush},
    {"brc", QTextFormat::TableCellRightBorderBrush},
};

// Writes only properties the format actually has, so the reader leaves the others at Qt's
// defaults; header rows only when positive, the background only when a brush is set. Words are
// joined with blanks, which is why no value may contain one.
QString TableAttributes(const QTextTableFormat &tf)
{
    QStringList out;
    if (tf.hasProperty(QTextFormat::FrameWidth))
        out << QStringLiteral("width=") + LengthValue(tf.width());
    if (tf.hasProperty(QTextFormat::BlockAlignment))
        out << QStringLiteral("align=") + QString::number(int(tf.alignment()));
    if (tf.hasProperty(QTextFormat::FrameBorder))
        out << QStringLiteral("border=") + NumText(TwValue(tf.border()));
    if (tf.hasProperty(QTextFormat::FrameBorderStyle))
        out << QStringLiteral("borderStyle=") + QString::number(int(tf.borderStyle()));
    if (tf.hasProperty(QTextFormat::FrameBorderBrush))
        out << QStringLiteral("borderColor=") + ColorValue(tf.borderBrush().color());
    if (tf.hasProperty(QTextFormat::TableCellPadding))
        out << QStringLiteral("cellPadding=") + NumText(TwValue(tf.cellPadding()));
    if (tf.hasProperty(QTextFormat::TableCellSpacing))
        out << QStringLiteral("cellSpacing=") + NumText(TwValue(tf.cellSpacing()));
    if (tf.headerRowCount() > 0)
        out << QStringLiteral("headerRows=") + QString::number(tf.headerRowCount());
    if (tf.hasProperty(QTextFormat::TableBorderCollapse))
        out << QStringLiteral("borderCollapse=") + QString::number(tf.borderCollapse() ? 1 : 0);
    if (tf.hasProperty(QTextFormat::BackgroundBrush) && tf.background().style() != Qt::NoBrush)
        out << QStringLiteral("background=") + ColorValue(tf.background().color());
    if (tf.hasProperty(QTextFormat::FrameTopMargin))
        out << QStringLiteral("spaceBefore=") + NumText(TwValue(tf.topMargin()));
    if (tf.hasProperty(QTextFormat::FrameBottomMargin))
        out << QStringLiteral("spaceAfter=") + NumText(TwValue(tf.bottomMargin()));
    // One length per column, e.g. "columns=fixed:1440,percent:50,auto"; the reader accepts the
    // list only when its count equals the table's columns.
    QStringList cols;
    for (const QTextLength &l : tf.columnWidthConstraints())
        cols << LengthValue(l);
    if (!cols.isEmpty())
        out << QStringLiteral("columns=") + cols.join(u',');
    return out.join(u' ');
}

QString CellAttributes(const QTextTableCellFormat &f)
{
    QStringList out;
    if (f.hasProperty(QTextFormat::BackgroundBrush) && f.background().style() != Qt::NoBrush)
        out << QStringLiteral("background=") + ColorValue(f.background().color());
    if (f.hasProperty(QTextFormat::TextVerticalAlignment))
        out << QStringLiteral("vAlign=") + QString::number(int(f.verticalAlignment()));
    for (const auto &l : kCellLengths) {
        if (f.hasProperty(l.second))
            out << QString::fromLatin1(l.first) + u'=' + NumText(TwValue(f.doubleProperty(l.second)));
    }
    for (const auto &c : kCellColors) {
        if (f.hasProperty(c.second))
            out << QString::fromLatin1(c.first) + u'=' + ColorValue(f.brushProperty(c.second).color());
    }
    // Row heights and the cell width are integer properties written as held, without unit
    // conversion.
    if (f.hasProperty(PropRowMinHeight))
        out << QStringLiteral("minHeight=") + QString::number(f.intProperty(PropRowMinHeight));
    if (f.hasProperty(PropRowExactHeight))
        out << QStringLiteral("exactHeight=") + QString::number(f.intProperty(PropRowExactHeight));
    if (f.hasProperty(PropCellWidth))
        out << QStringLiteral("width=") + QString::number(f.intProperty(PropCellWidth));
    return out.join(u' ');
}

// Splits "key=value" words at blanks; a word without "=" or beginning with it is dropped, and a
// repeated key keeps its last value.
QMap<QString, QString> ParseAttributes(const QString &text)
{
    QMap<QString, QString> out;
    for (const QString &part : text.split(u' ', Qt::SkipEmptyParts)) {
        const qsizetype eq = part.indexOf(u'=');
        if (eq > 0)
            out.insert(part.left(eq), part.mid(eq + 1));
    }
    return out;
}

// Accepts a number only inside [min, max]; an unreadable or out-of-range text gives 0 and sets *ok
// false, so callers can use the value and still record the failure.
double BoundedNumber(const QString &text, double min, double max, bool *ok)
{
    bool good = false;
    const double v = text.toDouble(&good);
    *ok = good && v >= min && v <= max;
    return *ok ? v : 0;
}

// Applies the attributes of TableAttributes; false when one is unreadable.
bool ApplyTableAttributes(QTextTableFormat &tf, const QMap<QString, QString> &a, int rows, int columns)
{
    // ok collects every failure while readable attributes are still applied; a false result makes
    // buildTable discard this format and derive one from the standard RTF words.
    bool ok = true;
    auto num = [&](const QString &key, double min, double max) {
        bool good = false;
        const double v = BoundedNumber(a.value(key), min, max, &good);
        ok = ok && good;
        return v;
    };
    auto color = [&](const QString &key) {
        const QColor c = QColor::fromString(a.value(key));
        ok = ok && c.isValid();
        return c;
    };
    if (a.contains(QStringLiteral("width"))) {
        const auto l = ParseLength(a.value(QStringLiteral("width")));
        ok = ok && l.has_value();
        if (l)
            tf.setWidth(*l);
    }
    // The alignment travels as its integer flags, accepted up to 0xFFFF.
    if (a.contains(QStringLiteral("align")))
        tf.setAlignment(Qt::Alignment(int(num(QStringLiteral("align"), 0, 0xFFFF))));
    if (a.contains(QStringLiteral("border")))
        tf.setBorder(TwipsToLayout(num(QStringLiteral("border"), 0, 2000)));
    if (a.contains(QStringLiteral("borderStyle")))
        tf.setBorderStyle(QTextFrameFormat::BorderStyle(int(num(QStringLiteral("borderStyle"), 0, 10))));
    if (a.contains(QStringLiteral("borderColor")))
        tf.setBorderBrush(color(QStringLiteral("borderColor")));
    if (a.contains(QStringLiteral("cellPadding")))
        tf.setCellPadding(TwipsToLayout(num(QStringLiteral("cellPadding"), 0, 5000)));
    if (a.contains(QStringLiteral("cellSpacing")))
        tf.setCellSpacing(TwipsToLayout(num(QStringLiteral("cellSpacing"), 0, 5000)));
    // At most the table's row count, e.g. headerRows=3 in a two-row table makes the whole set
    // fail.
    if (a.contains(QStringLiteral("headerRows")))
        tf.setHeaderRowCount(int(num(QStringLiteral("headerRows"), 0, rows)));
    if (a.contains(QStringLiteral("borderCollapse")))
        tf.setBorderCollapse(num(QStringLiteral("borderCollapse"), 0, 1) != 0);
    if (a.contains(QStringLiteral("background")))
        tf.setBackground(color(QStringLiteral("background")));
    if (a.contains(QStringLiteral("spaceBefore")))
        tf.setTopMargin(TwipsToLayout(num(QStringLiteral("spaceBefore"), 0, kMaxLength)));
    if (a.contains(QStringLiteral("spaceAfter")))
        tf.setBottomMargin(TwipsToLayout(num(QStringLiteral("spaceAfter"), 0, kMaxLength)));
    if (a.contains(QStringLiteral("columns"))) {
        QList<QTextLength> cols;
        for (const QString &c : a.value(QStringLiteral("columns")).split(u',')) {
            const auto l = ParseLength(c);
            ok = ok && l.has_value();
            cols << l.value_or(QTextLength());
        }
        // A count unlike the table's columns (the grid read from the RTF may differ) drops the
        // list and fails the set.
        if (cols.size() == columns)
            tf.setColumnWidthConstraints(cols);
        else
            ok = false;
    }
    return ok;
}

// Same scheme for one cell; attributes that parse are set even when the result is false.
bool ApplyCellAttributes(QTextTableCellFormat &f, const QMap<QString, QString> &a)
{
    bool ok = true;
    auto num = [&](const QString &key, double min, double max) {
        bool good = false;
        const double v = BoundedNumber(a.value(key), min, max, &good);
        ok = ok && good;
        return v;
    };
    if (a.contains(QStringLiteral("background"))) {
        const QColor c = QColor::fromString(a.value(QStringLiteral("background")));
        ok = ok && c.isValid();
        f.setBackground(c);
    }
    if (a.contains(QStringLiteral("vAlign")))
        f.setVerticalAlignment(QTextCharFormat::VerticalAlignment(int(num(QStringLiteral("vAlign"), 0, 7))));
    for (const auto &l : kCellLengths) {
        const QString key = QString::fromLatin1(l.first);
        if (a.contains(key))
            f.setProperty(l.second, TwipsToLayout(num(key, 0, 5000)));
    }
    for (const auto &c : kCellColors) {
        const QString key = QString::fromLatin1(c.first);
        if (a.contains(key)) {
            const QColor col = QColor::fromString(a.value(key));
            ok = ok && col.isValid();
            f.setProperty(c.second, QBrush(col));
        }
    }
    if (a.contains(QStringLiteral("minHeight")))
        f.setProperty(PropRowMinHeight, int(num(QStringLiteral("minHeight"), 0, kMaxLength)));
    if (a.contains(QStringLiteral("exactHeight")))
        f.setProperty(PropRowExactHeight, int(num(QStringLiteral("exactHeight"), 0, kMaxLength)));
    if (a.contains(QStringLiteral("width")))
        f.setProperty(PropCellWidth, int(num(QStringLiteral("width"), 0, kMaxLength)));
    return ok;
}

// Word's names of our automatic objects, for the objects other programs know.
QString StandardFieldFor(const QString &objectName)
{
    // Maps our object names to field keywords other programs evaluate; the reader's keyword table
    // maps them back, and the kxname written beside the instruction restores the exact name. Any
    // other name becomes KXOBJECT, which only that kxname explains.
    if (objectName == u"PAGE" || objectName == u"NEXTPAGE")
        return QStringLiteral("PAGE");
    if (objectName == u"NUMPAGES" || objectName == u"SEITENZAHL")
        return QStringLiteral("NUMPAGES");
    if (objectName == u"DATUM")
        return QStringLiteral("DATE \\@ \"d.M.yyyy\"");
    if (objectName == u"ZEIT")
        return QStringLiteral("TIME \\@ \"HH:mm\"");
    if (objectName == u"DATEINAME" || objectName == u"FILENAME")
        return QStringLiteral("FILENAME");
    return QStringLiteral("KXOBJECT");
}

// ---------------------------------------------------------------------------------------------
// Writer

class RtfWriter
{
public:
    // One writer for one write(): its font, colour and list tables are filled while writing and
    // never reset.
    explicit RtfWriter(const Document &doc) : m_doc(doc) {}

    // Every write helper appends to *m_out, which points in turn at the body, parts and objects
    // buffers. Only after all three are written are the tables complete, so the file is assembled
    // as head, tables, parts, objects, body.
    QByteArray write()
    {
        QByteArray body;
        m_out = &body;
        // the body first, so that the font, colour and list tables know everything
        writeTextDefaults(m_doc.body());
        writeText(m_doc.body());
        QByteArray parts;
        m_out = &parts;
        const std::pair<Part, const char *> names[] = {{Part::Header, "header"},
                                                        {Part::FirstHeader, "headerf"},
                                                        {Part::Footer, "footer"},
                                                        {Part::FirstFooter, "footerf"}};
        for (const auto &n : names) {
            if (QTextDocument *d = m_doc.part(n.first)) {
                // \pard\plain at the start keeps a part from inheriting paragraph or character
                // formats from the document group.
                parts += "{\\" + QByteArray(n.second) + "\\pard\\plain ";
                writeTextDefaults(d);
                writeText(d);
                parts += "}\r\n";
            }
        }
        QByteArray objects;
        m_out = &objects;
        writePageObjects();
        // Built before the font table is written because its fontIndex calls can still add fonts
        // used only by styles.
        const QByteArray styles = styleSheet();

        QByteArray out = "{\\rtf1\\ansi\\ansicpg1252\\deff0\\uc1\\kxrtf1\r\n";
        out += "{\\fonttbl";
        // Entry i of the table is m_fonts[i], so every \fN already written stays valid; each font
        // is declared with charset 0.
        for (int i = 0; i < m_fonts.size(); ++i)
            out += "{\\f" + QByteArray::number(i) + "\\fnil\\fcharset0 " + escape(m_fonts.at(i)) + ";}";
        // The lone ";" is entry 0, the automatic colour, which is why colorIndex adds 1.
        out += "}\r\n{\\colortbl;";
        for (const QColor &c : m_colors)
            out += "\\red" + QByteArray::number(c.red()) + "\\green" + QByteArray::number(c.green()) +
                   "\\blue" + QByteArray::number(c.blue()) + ';';
        out += "}\r\n";
        out += styles;
        writeListTables(out);
        // Document variables as \docvar groups of name and value; the reader keeps at most 1000.
        for (auto it = m_doc.variables().constBegin(); it != m_doc.variables().constEnd(); ++it)
            out += "{\\*\\docvar {" + escape(it.key()) + "}{" + escape(it.value()) + "}}\r\n";
        const PageSetup &p = m_doc.page;
        // Paper size and margins in twips; the reader swaps paper width and height back when
        // \landscape follows.
        out += "\\paperw" + QByteArray::number(p.pageWidth()) + "\\paperh" + QByteArray::number(p.pageHeight()) +
               "\\margl" + QByteArray::number(p.marginLeft) + "\\margr" + QByteArray::number(p.marginRight) +
               "\\margt" + QByteArray::number(p.marginTop) + "\\margb" + QByteArray::number(p.marginBottom);
        if (p.landscape)
            out += "\\landscape";
        // Both flags together are the standard \widowctrl; a single one has no standard word and
        // travels as a kx word.
        if (m_doc.avoidWidows && m_doc.avoidOrphans)
            out += "\\widowctrl";
        else if (m_doc.avoidWidows)
            out += "\\kxavoidwidows1";
        else if (m_doc.avoidOrphans)
            out += "\\kxavoidorphans1";
        out += "\r\n\\sectd\\headery" + QByteArray::number(p.headerMargin) + "\\footery" +
               QByteArray::number(p.footerMargin);
        // \titlepg switches on the separate first-page header and footer for other readers.
        if (m_doc.part(Part::FirstHeader) || m_doc.part(Part::FirstFooter))
            out += "\\titlepg";
        out += "\r\n";
        out += parts;
        out += objects;
        out += body;
        out += "}\r\n";
        return out;
    }

private:
    // ---- tables of fonts, colours and lists
    int fontIndex(const QString &family)
    {
        // Appends the family the first time it is seen and returns its position; an empty family
        // is treated like any other.
        qsizetype i = m_fonts.indexOf(family);
        if (i < 0) {
            m_fonts << family;
            i = m_fonts.size() - 1;
        }
        return int(i);
    }
    int colorIndex(const QColor &c)
    {
        // Alpha is dropped, since the colour table has none; colours differing only in alpha share
        // one entry.
        const QColor opaque = QColor(c.red(), c.green(), c.blue());
        qsizetype i = m_colors.indexOf(opaque);
        if (i < 0) {
            m_colors << opaque;
            i = m_colors.size() - 1;
        }
        return int(i) + 1; // entry 0 is "auto"
    }
    int listIndex(QTextList *list)
    {
        // Lists get ids 1, 2, ... in the order their first paragraph is written; 0 is never given,
        // as the reader takes \ls0 for no list.
        int id = m_listIds.value(list, 0);
        if (id == 0) {
            m_lists << list->format();
            id = int(m_lists.size());
            m_listIds.insert(list, id);
        }
        return id;
    }

    // The document's styles: paragraph styles as \sN, character styles as \*\csN, numbered
    // one after the other, their formats in the control words of the text.
    QByteArray styleSheet()
    {
        // No \stylesheet group at all when the document has no styles.
        if (m_doc.styles.isEmpty())
            return QByteArray();
        QByteArray o = "{\\stylesheet";
        // Paragraph and character styles share one numbering from 1, so no two entries carry the
        // same number.
        int number = 0;
        for (const Style &st : m_doc.styles) {
            ++number;
            if (st.paragraph) {
                o += "{\\s" + QByteArray::number(number) + AlignmentWord(st.alignment);
                o += "\\sb" + QByteArray::number(st.spaceBefore) + "\\sa" + QByteArray::number(st.spaceAfter);
            } else {
                o += "{\\*\\cs" + QByteArray::number(number) + "\\additive";
            }
            o += "\\f" + QByteArray::number(fontIndex(st.fontName)) + "\\fs" +
                 QByteArray::number(qRound(st.fontSize * 2));
            // Sizes that are no whole half point also get \kxfsx in hundredths: 10.25 pt writes
            // \fs21 for other readers and \kxfsx1025, which our reader turns back into 10.25.
            if (std::abs(st.fontSize * 2 - qRound(st.fontSize * 2)) > 1e-6)
                o += "\\kxfsx" + QByteArray::number(qRound(st.fontSize * 100));
            if (st.bold)
                o += "\\b";
            if (st.italic)
                o += "\\i";
            if (st.underline)
                o += "\\ul";
            // a ";" ends the name for other programs
            o += ' ' + escape(st.name).replace(";", "\\'3b") + ";}\r\n";
        }
        o += "}\r\n";
        return o;
    }

    // One \list per list format collected, each with nine levels of the same style; ids run 1..n
    // and the override table maps \lsN to \listid N one to one, matching listIndex.
    void writeListTables(QByteArray &out)
    {
        if (m_lists.isEmpty())
            return;
        out += "{\\*\\listtable";
        for (int i = 0; i < m_lists.size(); ++i) {
            const QTextListFormat lf = m_lists.at(i);
            out += "{\\list\\listtemplateid" + QByteArray::number(1000 + i + 1) + "\\listsimple0";
            for (int level = 0; level < kMaxListLevels; ++level) {
                // 23 stays for every style without numbering; those levels carry a fixed bullet
                // character in \leveltext instead of a number.
                int nfc = 23;
                QByteArray text;
                switch (lf.style()) {
                case QTextListFormat::ListDecimal:
                    nfc = 0;
                    break;
                case QTextListFormat::ListUpperRoman:
                    nfc = 1;
                    break;
                case QTextListFormat::ListLowerRoman:
                    nfc = 2;
                    break;
                case QTextListFormat::ListUpperAlpha:
                    nfc = 3;
                    break;
                case QTextListFormat::ListLowerAlpha:
                    nfc = 4;
                    break;
                case QTextListFormat::ListCircle:
                    text = "\\u9702 ?";
                    break;
                case QTextListFormat::ListSquare:
                    text = "\\u9642 ?";
                    break;
                default:
                    text = "\\u8226 ?";
                    break;
                }
                out += "{\\listlevel\\levelnfc" + QByteArray::number(nfc) + "\\levelnfcn" + QByteArray::number(nfc) +
                       "\\leveljc0\\levelfollow0\\levelstartat1";
                // Level texts start with their length byte: one character for a bullet, two for a
                // number (the level placeholder and "."); \levelnumbers gives the placeholder's
                // offset. The level is at most 8, so one hex digit after \'0 suffices.
                if (nfc == 23)
                    out += "{\\leveltext\\'01" + text + ";}{\\levelnumbers;}";
                else
                    out += "{\\leveltext\\'02\\'0" + QByteArray::number(level) + ".;}{\\levelnumbers\\'01;}";
                // Each level indents 360 twips further with a hanging first line of 360: level 0
                // at 360, level 2 at 1080.
                const int indent = 360 * (level + 1);
                out += "\\fi-360\\li" + QByteArray::number(indent) + '}';
            }
            out += "\\listid" + QByteArray::number(i + 1) + '}';
        }
        out += "}\r\n{\\*\\listoverridetable";
        for (int i = 0; i < m_lists.size(); ++i)
            out += "{\\listoverride\\listid" + QByteArray::number(i + 1) + "\\listoverridecount0\\ls" +
                   QByteArray::number(i + 1) + '}';
        out += "}\r\n";
    }

    // ---- texts
    static QByteArray escape(const QString &text)
    {
        // Backslash and braces get a backslash, tab, line separator and no-break space become
        // control words, ASCII passes unchanged, and other characters below 0x20 are dropped.
        QByteArray out;
        out.reserve(text.size());
        for (qsizetype i = 0; i < text.size(); ++i) {
            const char16_t u = text.at(i).unicode();
            if (u == u'\\' || u == u'{' || u == u'}') {
                out += '\\';
                out += char(u);
            } else if (u == u'\t') {
                out += "\\tab ";
            } else if (u == QChar::LineSeparator) {
                out += "\\line ";
            } else if (u == QChar::Nbsp) {
                out += "\\~";
            } else if (u >= 0x20 && u < 0x80) {
                out += char(u);
            } else if (u >= 0x80) {
                // the document's code page 1252 as "\'xx", which every reader knows; any other
                // character as "\uN" with a character of the code page for readers without
                // Unicode (the one byte that "\uc1" skips)
                if (const char b = cp1252Byte(u)) {
                    out += hexByte(b);
                } else {
                    // the stand-in as "\\'xx" too: some readers take a plain letter right
                    // after the number for part of the control word and drop the rest of the word
                    out += "\\u" + QByteArray::number(int(qint16(u))) + hexByte(fallbackByte(u));
                }
            }
        }
        return out;
    }

    // The byte of a character in code page 1252; 0 when the code page lacks it.
    static char cp1252Byte(char16_t u)
    {
        // A lone surrogate is no character of its own, so it never encodes.
        if (QChar::isSurrogate(u))
            return 0;
        char b = 0;
        qsizetype replaced = 0;
        // Exactly one byte without substitution, or the code page lacks the character.
        if (dbf::encodeInto(QStringView(&u, 1), 1252, &b, 1, &replaced) != 1 || replaced != 0)
            return 0;
        return b;
    }

    static QByteArray hexByte(char b)
    {
        static const char digits[] = "0123456789abcdef";
        // Through uchar so bytes above 0x7F do not sign-extend; e.g. byte 0xE4 becomes \'e4.
        const uchar v = uchar(b);
        return QByteArray("\\'") + digits[v >> 4] + digits[v & 0x0F];
    }

    // What a reader without Unicode shows for a character outside code page 1252: the letter
    // without its accent where it has one ("ő" as "o", "ǘ" as "ü"), a plain dash or blank for
    // the typographic ones, else "?".
    static char fallbackByte(char16_t u)
    {
        switch (u) {
        case 0x0131: // dotless i
            return 'i';
        case 0x0141:
            return 'L';
        case 0x0142:
            return 'l';
        case 0x0110:
            return 'D';
        case 0x0111:
            return 'd';
        case 0x0126:
            return 'H';
        case 0x0127:
            return 'h';
        case 0x2010: // hyphen
        case 0x2011: // non-breaking hyphen
        case 0x2012: // figure dash
        case 0x2212: // minus sign
            return '-';
        case 0x202F: // narrow no-break space
            return char(0xA0);
        default:
            break;
        }
        if (u >= 0x2000 && u <= 0x200A) // the typographic blanks
            return ' ';
        const QChar c(u);
        // A canonically decomposed letter falls back to its first part, the base letter, when that
        // is ASCII or lies in code page 1252.
        if (c.isLetter() && c.decompositionTag() == QChar::Canonical) {
            const QString parts = c.decomposition();
            if (!parts.isEmpty()) {
                const char16_t base = parts.at(0).unicode();
                if (base >= 0x20 && base < 0x80)
                    return char(base);
                if (const char b = cp1252Byte(base))
                    return b;
            }
        }
        return '?';
    }

    void writeTextDefaults(const QTextDocument *doc)
    {
        // m_default is the default of the text being written; charProps uses it for runs without
        // their own family or size, and each part replaces it.
        m_default = doc->defaultFont();
        *m_out += "\\kxdeffont" + QByteArray::number(fontIndex(m_default.family()));
        if (m_default.pointSizeF() > 0)
            *m_out += "\\kxdefsize" + QByteArray::number(qRound(m_default.pointSizeF() * 2));
        *m_out += "\r\n";
    }

    void writeText(QTextDocument *doc)
    {
        // Depth 0 marks plain paragraphs; each table level raises it.
        writeFrame(doc->rootFrame(), 0);
    }

    void writeFrame(QTextFrame *frame, int depth)
    {
        QList<QTextBlock> blocks;
        for (QTextFrame::iterator it = frame->begin(); !it.atEnd(); ++it) {
            // Frames that are no table are written as their contents at the same depth, so their
            // frame format is lost but their text is kept.
            if (QTextFrame *child = it.currentFrame()) {
                if (auto *table = qobject_cast<QTextTable *>(child))
                    writeTable(table, depth + 1);
                else
                    writeFrame(child, depth);
            } else {
                writeBlock(it.currentBlock(), depth, "\\par");
            }
        }
    }

    // The blocks and tables of a cell; its last paragraph ends with the cell mark.
    void writeCellContent(const QTextTableCell &cell, int depth)
    {
        // Items are gathered first because the last one decides which paragraph ends with the cell
        // mark.
        QList<std::variant<QTextBlock, QTextTable *>> items;
        for (QTextFrame::iterator it = cell.begin(); !it.atEnd(); ++it) {
            if (QTextFrame *child = it.currentFrame()) {
                if (auto *table = qobject_cast<QTextTable *>(child))
                    items << table;
            } else {
                items << it.currentBlock();
            }
        }
        // Cells of nested tables end with \nestcell, those of the outermost table with \cell.
        const QByteArray cellMark = depth > 1 ? QByteArrayLiteral("\\nestcell") : QByteArrayLiteral("\\cell");
        for (qsizetype i = 0; i < items.size(); ++i) {
            if (auto *table = std::get_if<QTextTable *>(&items[i]))
                writeTable(*table, depth + 1);
            else
                writeBlock(std::get<QTextBlock>(items[i]), depth, i + 1 == items.size() ? cellMark : "\\par");
        }
        // An empty cell, or one ending with a nested table, gets an extra empty paragraph that
        // carries only the cell mark.
        if (items.isEmpty() || !std::holds_alternative<QTextBlock>(items.constLast()))
            *m_out += "\\pard\\plain\\intbl\\itap" + QByteArray::number(depth) + ' ' + cellMark + "\r\n";
    }

    // Where the cells' right edges lie, in twips from the text's left edge.
    QList<int> columnEdges(QTextTable *table) const
    {
        // The total is the page's text width unless the table has a fixed or percentage width.
        // Fixed and percentage columns take theirs, the rest share what is left, at least 283
        // twips each. E.g. total 9000 with columns fixed 1440, auto, auto: share 3780, edges 1440,
        // 5220, 9000.
        const QTextTableFormat tf = table->format();
        const int columns = table->columns();
        double total = m_doc.page.contentWidth();
        if (tf.hasProperty(QTextFormat::FrameWidth)) {
            const QTextLength w = tf.width();
            if (w.type() == QTextLength::FixedLength)
                total = LayoutToTwips(w.rawValue());
            else if (w.type() == QTextLength::PercentageLength)
                total = total * w.rawValue() / 100.0;
        }
        const QList<QTextLength> constraints = tf.columnWidthConstraints();
        QList<double> widths(columns, -1);
        double used = 0;
        int open = 0;
        for (int c = 0; c < columns; ++c) {
            const QTextLength l = c < constraints.size() ? constraints.at(c) : QTextLength();
            if (l.type() == QTextLength::FixedLength)
                widths[c] = LayoutToTwips(l.rawValue());
            else if (l.type() == QTextLength::PercentageLength)
                widths[c] = total * l.rawValue() / 100.0;
            if (widths[c] >= 0)
                used += widths[c];
            else
                ++open;
        }
        const double share = open > 0 ? qMax(283.0, (total - used) / open) : 0;
        QList<int> edges;
        double x = 0;
        for (int c = 0; c < columns; ++c) {
            // A column of zero width still counts 1 twip, and each edge is forced at least 1 past
            // the previous, so no edge repeats.
            x += widths[c] >= 0 ? qMax(1.0, widths[c]) : share;
            edges << qMax(edges.isEmpty() ? 1 : edges.last() + 1, int(std::lround(x)));
        }
        return edges;
    }

    void writeBorder(const char *side, double layoutWidth, const QColor &color)
    {
        // No words for a missing or zero border, so the reader sees no line on that side.
        if (layoutWidth <= 0)
            return;
        *m_out += "\\clbrdr" + QByteArray(side) + "\\brdrs\\brdrw" + QByteArray::number(qMax(1, TwipsOf(layoutWidth)));
        if (color.isValid())
            *m_out += "\\brdrcf" + QByteArray::number(colorIndex(color));
    }

    void writeRowDefinition(QTextTable *table, int row, const QList<int> &edges, bool first)
    {
        const QTextTableFormat tf = table->format();
        QByteArray &o = *m_out;
        o += "\\trowd\\irow" + QByteArray::number(row) + "\\irowband" + QByteArray::number(row);
        // The table's padding, rounded to twips, serves as the gap and as all four row paddings.
        const int pad = tf.hasProperty(QTextFormat::TableCellPadding) ? TwipsOf(tf.cellPadding()) : 0;
        o += "\\trgaph" + QByteArray::number(pad) + "\\trleft0";
        o += "\\trpaddl" + QByteArray::number(pad) + "\\trpaddr" + QByteArray::number(pad) + "\\trpaddt" +
             QByteArray::number(pad) + "\\trpaddb" + QByteArray::number(pad) +
             "\\trpaddfl3\\trpaddfr3\\trpaddft3\\trpaddfb3";
        const Qt::Alignment a = tf.alignment() & Qt::AlignHorizontal_Mask;
        if (a & Qt::AlignHCenter)
            o += "\\trqc";
        else if (a & Qt::AlignRight)
            o += "\\trqr";
        // Header rows are marked for other programs; the exact count also travels in kxtbl.
        if (row < tf.headerRowCount())
            o += "\\trhdr";
        // Row heights live in each cell's format and the first column's cell speaks for the row;
        // an exact height wins and is written negative, e.g. exact 400 gives \trrh-400, minimum
        // 400 gives \trrh400.
        const QTextTableCellFormat rowFormat = table->cellAt(row, 0).format().toTableCellFormat();
        if (rowFormat.intProperty(PropRowExactHeight) > 0)
            o += "\\trrh-" + QByteArray::number(rowFormat.intProperty(PropRowExactHeight));
        else if (rowFormat.intProperty(PropRowMinHeight) > 0)
            o += "\\trrh" + QByteArray::number(rowFormat.intProperty(PropRowMinHeight));
        // The exact table attributes ride on the first row only; the reader takes them from the
        // first row's properties.
        if (first)
            o += "{\\*\\kxtbl " + escape(TableAttributes(tf)) + '}';
        o += "\r\n";
        // A table border of style None counts as no border, so cells without their own lines get
        // none.
        const double tableBorder =
            tf.hasProperty(QTextFormat::FrameBorder) && tf.borderStyle() != QTextFrameFormat::BorderStyle_None
                ? tf.border()
                : 0;
        const QColor borderColor = tf.hasProperty(QTextFormat::FrameBorderBrush) ? tf.borderBrush().color() : QColor();
        // one definition per cell of the row, ending at its own right border, as office
        // programs write rows whose borders differ
        for (int c = 0; c < table->columns(); ++c) {
            const QTextTableCell cell = table->cellAt(row, c);
            // Columns covered by a horizontal span are skipped; the spanning cell's definition
            // reaches the edge of its last column.
            if (cell.column() < c)
                continue;
            // A cell continuing a span from an upper row writes \clvmrg, the first row of such a
            // span \clvmgf, so readers rebuild the vertical merge.
            if (cell.row() < row)
                o += "\\clvmrg";
            else if (cell.rowSpan() > 1)
                o += "\\clvmgf";
            const QTextTableCellFormat f = cell.format().toTableCellFormat();
            if (f.hasProperty(QTextFormat::TextVerticalAlignment)) {
                const auto v = f.verticalAlignment();
                o += v == QTextCharFormat::AlignMiddle   ? "\\clvertalc"
                     : v == QTextCharFormat::AlignBottom ? "\\clvertalb"
                                                         : "\\clvertalt";
            }
            // Each side takes the cell's own width and colour when set, else the table border's.
            auto side = [&](const char *name, int widthProp, int colorProp) {
                const double w = f.hasProperty(widthProp) ? f.doubleProperty(widthProp) : tableBorder;
                const QColor col = f.hasProperty(colorProp) ? f.brushProperty(colorProp).color() : borderColor;
                writeBorder(name, w, col);
            };
            side("t", QTextFormat::TableCellTopBorder, QTextFormat::TableCellTopBorderBrush);
            side("l", QTextFormat::TableCellLeftBorder, QTextFormat::TableCellLeftBorderBrush);
            side("b", QTextFormat::TableCellBottomBorder, QTextFormat::TableCellBottomBorderBrush);
            side("r", QTextFormat::TableCellRightBorder, QTextFormat::TableCellRightBorderBrush);
            if (f.hasProperty(QTextFormat::BackgroundBrush) && f.background().style() != Qt::NoBrush)
                o += "\\clcbpat" + QByteArray::number(colorIndex(f.background().color()));
            // Exact attributes only where the cell itself starts, not in the rows it covers.
            if (cell.row() == row && cell.column() == c) {
                const QString attrs = CellAttributes(f);
                o += "{\\*\\kxcell " + escape(attrs) + '}';
            }
            // The edge of the last column spanned, e.g. a cell at column 1 spanning 2 columns ends
            // at edges[2].
            o += "\\cellx" + QByteArray::number(edges.at(c + cell.columnSpan() - 1)) + "\r\n";
        }
    }

    void writeTable(QTextTable *table, int depth)
    {
        if (depth > kMaxTableDepth)
            return; // never built by the editor; the reader would refuse it
        const QList<int> edges = columnEdges(table);
        for (int r = 0; r < table->rows(); ++r) {
            // The outermost table puts each row definition before its cells; nested tables put it
            // after them inside \nesttableprops.
            if (depth == 1)
                writeRowDefinition(table, r, edges, r == 0);
            for (int c = 0; c < table->columns(); ++c) {
                const QTextTableCell cell = table->cellAt(r, c);
                if (cell.column() < c)
                    continue; // the cell was written at its first column
                // Rows covered by a vertical span still get a cell mark where the upper cell
                // starts, so the marks match the row definition's cells.
                if (cell.row() == r)
                    writeCellContent(cell, depth);
                else
                    *m_out += "\\pard\\plain\\intbl\\itap" + QByteArray::number(depth) +
                              (depth > 1 ? " \\nestcell\r\n" : " \\cell\r\n");
            }
            if (depth == 1) {
                *m_out += "\\row\r\n";
            } else {
                *m_out += "\\pard\\plain\\intbl\\itap" + QByteArray::number(depth) + "{\\*\\nesttableprops";
                writeRowDefinition(table, r, edges, r == 0);
                *m_out += "\\nestrow}{\\nonesttables\\par}\r\n";
            }
        }
    }

    // The character format as control words; the font and size always (other programs need
    // them), marked when they only repeat the text's default.
    QByteArray charProps(const QTextCharFormat &f)
    {
        // \plain first, so every run states its format completely instead of inheriting the
        // previous run's.
        QByteArray o = "\\plain";
        const QStringList families = f.fontFamilies().toStringList();
        if (!families.isEmpty())
            o += "\\f" + QByteArray::number(fontIndex(families.first()));
        else
            o += "\\f" + QByteArray::number(fontIndex(m_default.family())) + "\\kxnf";
        if (f.hasProperty(QTextFormat::FontPointSize)) {
            const double pt = f.fontPointSize();
            o += "\\fs" + QByteArray::number(qRound(pt * 2));
            if (std::abs(pt * 2 - qRound(pt * 2)) > 1e-6)
                o += "\\kxfsx" + QByteArray::number(qRound(pt * 100));
        } else {
            // Likewise the size, at least 1 pt, marked with \kxns.
            o += "\\fs" + QByteArray::number(qRound(qMax(1.0, m_default.pointSizeF()) * 2)) + "\\kxns";
        }
        // Bold and normal have standard words; any other weight writes the nearer of them plus the
        // exact value, e.g. 600 gives \b\kxweight600.
        if (f.hasProperty(QTextFormat::FontWeight)) {
            const int w = f.fontWeight();
            if (w == QFont::Bold)
                o += "\\b";
            else if (w == QFont::Normal)
                o += "\\b0";
            else
                o += (w >= QFont::DemiBold ? "\\b" : "\\b0") + QByteArray("\\kxweight") + QByteArray::number(w);
        }
        if (f.hasProperty(QTextFormat::FontItalic))
            o += f.fontItalic() ? "\\i" : "\\i0";
        if (f.hasProperty(QTextFormat::TextUnderlineStyle)) {
            // Styles without an RTF word fall back to a single underline; the spell-check style is
            // written as wave plus a kx word that tells it apart.
            switch (f.underlineStyle()) {
            case QTextCharFormat::NoUnderline:
                o += "\\ulnone";
                break;
            case QTextCharFormat::DashUnderline:
                o += "\\uldash";
                break;
            case QTextCharFormat::DotLine:
                o += "\\uld";
                break;
            case QTextCharFormat::DashDotLine:
                o += "\\uldashd";
                break;
            case QTextCharFormat::DashDotDotLine:
                o += "\\uldashdd";
                break;
            case QTextCharFormat::WaveUnderline:
                o += "\\ulwave";
                break;
            case QTextCharFormat::SpellCheckUnderline:
                o += "\\ulwave\\kxspell1";
                break;
            default:
                o += "\\ul";
                break;
            }
        }
        if (f.hasProperty(QTextFormat::FontStrikeOut))
            o += f.fontStrikeOut() ? "\\strike" : "\\strike0";
        if (f.hasProperty(QTextFormat::FontOverline))
            o += f.fontOverline() ? "\\kxoverline1" : "\\kxoverline0";
        // Capitalisations other than all caps and small caps, mixed case included, go as their
        // enum value in \kxcaps.
        if (f.hasProperty(QTextFormat::FontCapitalization)) {
            switch (f.fontCapitalization()) {
            case QFont::AllUppercase:
                o += "\\caps";
                break;
            case QFont::SmallCaps:
                o += "\\scaps";
                break;
            default:
                o += "\\kxcaps" + QByteArray::number(int(f.fontCapitalization()));
                break;
            }
        }
        if (f.hasProperty(QTextFormat::ForegroundBrush) && f.foreground().style() != Qt::NoBrush)
            o += "\\cf" + QByteArray::number(colorIndex(f.foreground().color()));
        if (f.hasProperty(QTextFormat::BackgroundBrush) && f.background().style() != Qt::NoBrush)
            o += "\\chcbpat" + QByteArray::number(colorIndex(f.background().color()));
        const int type = f.objectType();
        // Field markers and text objects get a vertical alignment from the reader's ObjectFormat,
        // which is no text format and so is left out here.
        if (f.hasProperty(QTextFormat::TextVerticalAlignment) && type != FieldStartObject &&
            type != FieldEndObject && type != TextObject) {
            const auto v = f.verticalAlignment();
            if (v == QTextCharFormat::AlignSuperScript)
                o += "\\super";
            else if (v == QTextCharFormat::AlignSubScript)
                o += "\\sub";
            else
                o += "\\kxvalign" + QByteArray::number(int(v));
        }
        o += ' ';
        return o;
    }

    QByteArray paragraphProps(const QTextBlock &block, int depth)
    {
        const QTextBlockFormat bf = block.blockFormat();
        // Only properties the block format has are written after \pard\plain, so the reader's
        // reset paragraph state plus these words gives back the same format.
        QByteArray o = "\\pard\\plain";
        // Table paragraphs carry \intbl and their nesting depth.
        if (depth > 0)
            o += "\\intbl\\itap" + QByteArray::number(depth);
        if (bf.hasProperty(QTextFormat::BlockAlignment))
            o += AlignmentWord(bf.alignment());
        const std::pair<const char *, int> lengths[] = {
            {"\\li", QTextFormat::BlockLeftMargin}, {"\\ri", QTextFormat::BlockRightMargin},
            {"\\fi", QTextFormat::TextIndent},      {"\\sb", QTextFormat::BlockTopMargin},
            {"\\sa", QTextFormat::BlockBottomMargin},
        };
        // Margins and indents are layout units converted to whole twips.
        for (const auto &l : lengths) {
            if (bf.hasProperty(l.second))
                o += QByteArray(l.first) + QByteArray::number(TwipsOf(bf.doubleProperty(l.second)));
        }
        if (bf.hasProperty(QTextFormat::LineHeightType) && bf.lineHeightType() != QTextBlockFormat::SingleHeight) {
            const double h = bf.lineHeight();
            switch (bf.lineHeightType()) {
            case QTextBlockFormat::ProportionalHeight:
                // The standard word counts 240 per single line, so 150 % writes \sl360\slmult1,
                // plus \kxslpct15000 which our reader prefers.
                o += "\\sl" + QByteArray::number(qRound(h * 240 / 100)) + "\\slmult1\\kxslpct" +
                     QByteArray::number(qRound(h * 100));
                break;
            case QTextBlockFormat::FixedHeight:
                // A fixed height is written negative, a minimum one positive, both in twips.
                o += "\\sl-" + QByteArray::number(TwipsOf(h)) + "\\slmult0";
                break;
            case QTextBlockFormat::MinimumHeight:
                o += "\\sl" + QByteArray::number(TwipsOf(h)) + "\\slmult0";
                break;
            default:
                // The remaining types, such as LineDistanceHeight, have no standard word.
                o += "\\kxsldist" + QByteArray::number(TwipsOf(h));
                break;
            }
        }
        if (bf.pageBreakPolicy() & QTextFormat::PageBreak_AlwaysBefore)
            o += "\\pagebb";
        if (bf.pageBreakPolicy() & QTextFormat::PageBreak_AlwaysAfter)
            o += "\\kxpgbrkafter1";
        if (bf.boolProperty(PropKeepWithNext))
            o += "\\keepn";
        if (bf.boolProperty(PropKeepTogether))
            o += "\\keep";
        if (bf.hasProperty(PropHyphenate))
            o += bf.boolProperty(PropHyphenate) ? "\\hyphpar1" : "\\hyphpar0";
        // One box around the whole paragraph; the width is stored in twips already.
        if (bf.intProperty(PropBorderWidth) > 0) {
            o += "\\box\\brdrs\\brdrw" + QByteArray::number(bf.intProperty(PropBorderWidth));
            if (bf.hasProperty(PropBorderColor))
                o += "\\brdrcf" + QByteArray::number(colorIndex(bf.colorProperty(PropBorderColor)));
        }
        if (bf.hasProperty(QTextFormat::BackgroundBrush) && bf.background().style() != Qt::NoBrush)
            o += "\\cbpat" + QByteArray::number(colorIndex(bf.background().color()));
        // Heading levels 1..6 become outline levels 0..5 for other programs; \kxheading keeps the
        // exact level.
        if (bf.headingLevel() > 0)
            o += "\\outlinelevel" + QByteArray::number(bf.headingLevel() - 1) + "\\kxheading" +
                 QByteArray::number(bf.headingLevel());
        // Each tab stop writes its kind before its position; left tabs write no kind, and a
        // decimal tab adds its delimiter's code when it is not the comma.
        for (const QTextOption::Tab &t : bf.tabPositions()) {
            switch (t.type) {
            case QTextOption::RightTab:
                o += "\\tqr";
                break;
            case QTextOption::CenterTab:
                o += "\\tqc";
                break;
            case QTextOption::DelimiterTab:
                o += "\\tqdec";
                if (t.delimiter != u',')
                    o += "\\kxtabdelim" + QByteArray::number(t.delimiter.unicode());
                break;
            default:
                break;
            }
            o += "\\tx" + QByteArray::number(TwipsOf(t.position));
        }
        if (QTextList *list = block.textList()) {
            const int id = listIndex(list);
            // The level is the list's indent minus 1, bounded to 0..8; an indent outside that
            // range is kept in \kxlistindent, e.g. indent 12 writes \ilvl8\kxlistindent12.
            const int level = qBound(0, list->format().indent() - 1, kMaxListLevels - 1);
            o += "\\ls" + QByteArray::number(id) + "\\ilvl" + QByteArray::number(level);
            if (list->format().indent() - 1 != level)
                o += "\\kxlistindent" + QByteArray::number(list->format().indent());
        }
        o += ' ';
        return o;
    }

    // PNG and JPEG bytes travel unchanged, recognised by their leading signature bytes; any other
    // picture is decoded and saved again as PNG. The goal size follows from the pixels and
    // resolution unless the format sets width or height.
    QByteArray picture(const QString &name, const QTextImageFormat *format)
    {
        QByteArray data = m_doc.imageData(name);
        QByteArray kind;
        if (data.startsWith("\x89PNG"))
            kind = "\\pngblip";
        else if (data.startsWith("\xFF\xD8"))
            kind = "\\jpegblip";
        QImage img;
        img.loadFromData(data);
        if (kind.isEmpty()) {
            // other picture types travel as PNG
            QBuffer buf;
            buf.open(QIODevice::WriteOnly);
            img.save(&buf, "PNG");
            data = buf.data();
            kind = "\\pngblip";
        }
        // The name in \kxname lets our reader reuse an image already stored under it.
        QByteArray o = "{\\*\\shppict{\\pict{\\*\\kxname " + escape(name) + '}' + kind;
        o += "\\picw" + QByteArray::number(img.width()) + "\\pich" + QByteArray::number(img.height());
        // Resolution from the image's dots per meter, else 96 dpi; e.g. 3780 dots per meter is
        // 96.012 dpi, and the natural size is the pixel count at that resolution in layout units.
        const double dpi = img.dotsPerMeterX() > 0 ? img.dotsPerMeterX() * 0.0254 : 96.0;
        double w = img.width() * LayoutDpi / dpi;
        double h = img.height() * LayoutDpi / dpi;
        // ownSize marks a dimension left to the picture; one missing dimension writes \kxnowidth
        // or \kxnoheight, both missing write \kxautosize, so the reader leaves the same dimensions
        // unset.
        bool ownSize = false;
        if (format) {
            if (format->hasProperty(QTextFormat::ImageWidth))
                w = format->width();
            else
                ownSize = true;
            if (format->hasProperty(QTextFormat::ImageHeight))
                h = format->height();
            else
                ownSize = true;
            if (format->hasProperty(QTextFormat::ImageWidth) && !format->hasProperty(QTextFormat::ImageHeight))
                o += "\\kxnoheight1";
            if (!format->hasProperty(QTextFormat::ImageWidth) && format->hasProperty(QTextFormat::ImageHeight))
                o += "\\kxnowidth1";
        }
        o += "\\picwgoal" + QByteArray::number(TwipsOf(w)) + "\\pichgoal" + QByteArray::number(TwipsOf(h));
        // Exact sizes in thousandths of a twip, since \picwgoal holds whole twips only.
        if (format) {
            if (format->hasProperty(QTextFormat::ImageWidth))
                o += "\\kxpicw" + QByteArray::number(qRound64(TwValue(format->width()) * 1000));
            if (format->hasProperty(QTextFormat::ImageHeight))
                o += "\\kxpich" + QByteArray::number(qRound64(TwValue(format->height()) * 1000));
        }
        if (ownSize && format && !format->hasProperty(QTextFormat::ImageWidth) &&
            !format->hasProperty(QTextFormat::ImageHeight))
            o += "\\kxautosize1";
        o += "\r\n";
        // Hex digits in lines of 128, i.e. 64 bytes; the reader ignores every non-hex character,
        // line breaks included.
        const QByteArray hex = data.toHex();
        for (qsizetype i = 0; i < hex.size(); i += 128)
            o += hex.mid(i, 128) + "\r\n";
        o += "}}";
        return o;
    }

    // where a page object sits, when not simply fixed on the page
    QByteArray placement(const PageObject &po) const
    {
        // Nothing for a page-fixed, unrotated object. A paragraph placement writes the number of
        // the block holding the anchor, which the reader turns back into a position; a negative
        // anchor counts as position 0.
        QByteArray o;
        if (po.placement != Placement::Page)
            o += "\\kxplace" + QByteArray::number(int(po.placement));
        if (IsParagraphPlacement(po.placement))
            o += "\\kxpara" + QByteArray::number(m_doc.body()->findBlock(qMax(po.anchor, 0)).blockNumber());
        if (po.rotation != 0)
            o += "\\kxrot" + QByteArray::number(po.rotation);
        return o;
    }

    void writePageObjects()
    {
        // Each page object as an ignorable kx destination that other programs drop; its picture
        // gets no text format and so keeps its natural size.
        for (const PageObject &po : m_doc.pageObjects) {
            *m_out += "{\\*\\kxpageobj\\kxpage" + QByteArray::number(po.page) + "\\kxx" + QByteArray::number(po.x) +
                      "\\kxy" + QByteArray::number(po.y) + "\\kxw" + QByteArray::number(po.width) + "\\kxh" +
                      QByteArray::number(po.height) + "\\kxbehind" + QByteArray::number(po.behindText ? 1 : 0) +
                      placement(po) + picture(po.image, nullptr) + "}\r\n";
        }
    }

    static QString QuoteFieldArgument(const QString &text)
    {
        // Quotes text, escaping quotes and backslashes with a backslash; FieldArguments in the
        // reader undoes this, e.g. a"b becomes "a\"b".
        QString out = QStringLiteral("\"");
        for (const QChar ch : text) {
            if (ch == u'"' || ch == u'\\')
                out += u'\\';
            out += ch;
        }
        return out + u'"';
    }

    // The field whose start marker is at pos ends in the same paragraph: its end's position;
    // -1 otherwise.
    static int InlineFieldEnd(const QTextBlock &block, int pos)
    {
        // Scans the block's remaining text for object characters and reads each one's format
        // through a cursor just after it, since a cursor reports the format of the character
        // before it. A nested start marker returns -1 first, so only fields without inner fields
        // become standard fields.
        const QString text = block.text();
        const int base = block.position();
        for (int i = pos - base + 1; i < text.size(); ++i) {
            if (text.at(i) != QChar::ObjectReplacementCharacter)
                continue;
            QTextCursor c(const_cast<QTextDocument *>(block.document()));
            c.setPosition(base + i + 1);
            const int type = c.charFormat().objectType();
            if (type == FieldStartObject)
                return -1;
            if (type == FieldEndObject)
                return base + i;
        }
        return -1;
    }

    void writeMarker(const QTextCharFormat &f, bool start)
    {
        *m_out += (start ? "{\\*\\kxfldstart" : "{\\*\\kxfldend") + charProps(PlainCharFormat(f)) + "{\\*\\kxname " +
                  escape(f.stringProperty(PropFieldName)) + "}{\\*\\kxkind " + escape(f.stringProperty(PropFieldKind)) +
                  "}}";
    }

    void writeBlock(const QTextBlock &block, int depth, const QByteArray &end)
    {
        // Writes the paragraph's formats, then each fragment: links open a HYPERLINK field kept
        // open over fragments with the same target, object characters become pictures, text
        // objects, merge fields or markers, and plain text gets its character format. The mark's
        // format and the ending word close the paragraph.
        QByteArray &o = *m_out;
        o += paragraphProps(block, depth);
        QString openHref;
        int inlineFieldEnd = -1; // position of the end marker of an open MERGEFIELD
        auto closeHref = [&] {
            if (!openHref.isNull()) {
                o += "}}";
                openHref = QString();
            }
        };
        for (QTextBlock::iterator it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment frag = it.fragment();
            const QTextCharFormat f = frag.charFormat();
            const QString text = frag.text();
            const int type = f.objectType();
            const QString href = f.isAnchor() && type == QTextFormat::NoObject && !f.isImageFormat()
                                     ? f.anchorHref()
                                     : QString();
            // A change of target, or a fragment without a link, closes the open link group; a null
            // openHref means no link is open.
            if (href != openHref || href.isNull())
                closeHref();
            if (!href.isEmpty() && openHref.isNull()) {
                o += "{\\field{\\*\\fldinst {HYPERLINK " + escape(QuoteFieldArgument(href)) + "}}{\\fldrslt ";
                openHref = href;
            }
            // Object characters are handled one by one, as a fragment can hold several in a row
            // with the same format.
            if (type == FieldStartObject || type == FieldEndObject || type == TextObject || f.isImageFormat()) {
                for (qsizetype i = 0; i < text.size(); ++i) {
                    const int pos = frag.position() + int(i);
                    if (f.isImageFormat()) {
                        const QTextImageFormat img = f.toImageFormat();
                        o += picture(img.name(), &img);
                    } else if (type == TextObject) {
                        writeTextObject(f);
                    } else if (type == FieldStartObject) {
                        const int endPos = InlineFieldEnd(block, pos);
                        QTextCursor c(const_cast<QTextDocument *>(block.document()));
                        c.setPosition(endPos + 1);
                        const QTextCharFormat endFormat = c.charFormat();
                        // A standard MERGEFIELD only when the start is a merge field, its end lies
                        // in this paragraph with the same name and the same plain format, and no
                        // inline field is open; otherwise start and end become kx markers.
                        if (endPos > pos && f.stringProperty(PropFieldKind) == MergeFieldKind() &&
                            endFormat.stringProperty(PropFieldName) == f.stringProperty(PropFieldName) &&
                            PlainCharFormat(endFormat) == PlainCharFormat(f) && inlineFieldEnd < 0) {
                            const QString name = f.stringProperty(PropFieldName);
                            o += "{\\field{\\*\\fldinst {" + charProps(PlainCharFormat(f)) + " MERGEFIELD " +
                                 escape(QuoteFieldArgument(name)) + " }}{\\fldrslt ";
                            // An empty field, its end right after its start, gets «name» as
                            // visible result for other programs; the reader drops a result that
                            // only repeats the name.
                            if (endPos == pos + 1)
                                o += "{" + charProps(PlainCharFormat(f)) + escape(QStringLiteral("«") + name +
                                                                                  QStringLiteral("»")) + '}';
                            inlineFieldEnd = endPos;
                        } else {
                            writeMarker(f, true);
                        }
                    } else { // FieldEndObject
                        // Only the end whose position was recorded closes the inline field; other
                        // ends are markers.
                        if (pos == inlineFieldEnd) {
                            o += "}}";
                            inlineFieldEnd = -1;
                        } else {
                            writeMarker(f, false);
                        }
                    }
                }
                continue;
            }
            QString clean;
            // Control characters and stray object or paragraph separator characters are dropped
            // from plain text.
            for (const QChar ch : text) {
                if (ch == u'\t' || ch == QChar::LineSeparator || (ch.unicode() >= 0x20 &&
                                                                  ch != QChar::ObjectReplacementCharacter &&
                                                                  ch != QChar::ParagraphSeparator))
                    clean += ch;
            }
            if (!clean.isEmpty()) {
                // The enclosing HYPERLINK field carries the link, so the anchor properties are
                // removed from the run's format.
                QTextCharFormat plain = f;
                plain.setAnchor(false);
                plain.clearProperty(QTextFormat::AnchorHref);
                plain.clearProperty(QTextFormat::IsAnchor);
                o += '{' + charProps(plain) + escape(clean) + '}';
            }
        }
        closeHref();
        if (inlineFieldEnd >= 0)
            o += "}}"; // cannot happen: the end marker is in this paragraph
        // the paragraph mark's format (a cell's first mark also holds the cell format)
        QTextCharFormat mark = block.charFormat();
        // The first block of a cell holds the cell format in its character format; only family,
        // size, weight, italic, underline, strike-out and colour are kept so that the cell format
        // does not spill into the paragraph mark.
        if (mark.isTableCellFormat()) {
            QTextCharFormat font;
            for (int p : {int(QTextFormat::FontFamilies), int(QTextFormat::FontPointSize), int(QTextFormat::FontWeight),
                          int(QTextFormat::FontItalic), int(QTextFormat::TextUnderlineStyle),
                          int(QTextFormat::FontStrikeOut), int(QTextFormat::ForegroundBrush)}) {
                if (mark.hasProperty(p))
                    font.setProperty(p, mark.property(p));
            }
            mark = font;
        }
        // The mark's format precedes the ending word, so readers give the paragraph mark that
        // format.
        o += charProps(mark) + end + "\r\n";
    }

    void writeTextObject(const QTextCharFormat &f)
    {
        // The instruction holds the standard keyword for other programs plus our name, parameters,
        // source and checked state; the result is the text the document's callback shows, or the
        // name without a callback.
        const QString name = f.stringProperty(PropObjectName);
        QByteArray &o = *m_out;
        const QString standard = StandardFieldFor(name);
        const QByteArray props = charProps(PlainCharFormat(f));
        o += "{\\field{\\*\\fldinst {" + props + ' ' + escape(standard) + " }{\\*\\kxname " + escape(name) + '}';
        if (f.hasProperty(PropObjectParams))
            o += "{\\*\\kxparams " + escape(f.stringProperty(PropObjectParams)) + '}';
        if (f.hasProperty(PropObjectSource))
            o += "{\\*\\kxsource " + escape(f.stringProperty(PropObjectSource)) + '}';
        if (f.boolProperty(PropObjectChecked))
            o += "{\\*\\kxchecked 1}";
        o += "}{\\fldrslt {" + props;
        TextObjectInfo info;
        info.name = name;
        info.params = f.stringProperty(PropObjectParams);
        info.source = f.stringProperty(PropObjectSource);
        info.checked = f.boolProperty(PropObjectChecked);
        const QString shown = m_doc.textObjectText ? m_doc.textObjectText(info, m_doc.paintContext).text : name;
        o += escape(shown) + "}}}";
    }

    const Document &m_doc;
    QByteArray *m_out = nullptr;
    QStringList m_fonts;
    QList<QColor> m_colors;
    QList<QTextListFormat> m_lists;
    QHash<QTextList *, int> m_listIds;
    QFont m_default;
};

// ---------------------------------------------------------------------------------------------
// Reader

struct RtfError : std::runtime_error
{
    // text holds the message for the user; what() only says "rtf".
    explicit RtfError(const QString &t) : std::runtime_error("rtf"), text(t) {}
    QString text;
};

// What the reader collects before it builds the texts: paragraphs of runs and tables of rows.
struct Run
{
    // Image runs are inserted with insertImage and their image format, Text and Object runs as
    // text with their format.
    enum Kind
    {
        Text,
        Object, // field markers and text objects: one object character
        Image,
    };
    Kind kind = Text;
    QString text;
    QTextCharFormat format;
};

// One collected paragraph: its block format, the mark's format and its runs; paragraphs with the
// same listKey share one QTextList while building.
struct Para
{
    QTextBlockFormat bf;
    QTextCharFormat mark;
    QList<Run> runs;
    QString listKey; // empty: no list
    QTextListFormat listFormat;
};

// Paragraphs and tables of a text in order; tables sit in shared pointers so the open-table stack
// can point at them while they live in a container.
struct TableModel;
using Block = std::variant<Para, std::shared_ptr<TableModel>>;

// One \cellx definition: the right edge in twips, merge flags, alignment, background and border
// colour indices into the colour table, widths in twips with -1 for unset, and the kxcell
// attributes.
struct CellDef
{
    int right = 0;
    bool hFirst = false, hCont = false, vFirst = false, vCont = false;
    int vAlign = -1; // 0 top, 1 centre, 2 bottom
    int background = -1;
    int borderWidth[4] = {-1, -1, -1, -1}; // top, left, bottom, right; twips
    int borderColor[4] = {-1, -1, -1, -1};
    QString kx;
    bool hasKx = false;
};

// The row definition read since \trowd: finished cell definitions, the one being defined and
// row-wide settings; m_rowProps holds one per nesting depth.
struct RowProps
{
    QList<CellDef> cells;
    CellDef pending;
    int left = 0;
    int gap = -1;
    int padding = -1;
    int align = 0; // 0 left, 1 centre, 2 right
    bool header = false;
    int height = 0; // > 0 minimum, < 0 exact
    QString kx;
    bool hasKx = false;
};

// used tells whether anything went into the cell; an unused pending cell is not kept when its
// table closes.
struct CellModel
{
    QList<Block> blocks;
    bool used = false;
};

struct RowModel
{
    QList<CellModel> cells;
    RowProps props;
};

// Rows ended by \row, cells of the row being read and the cell being filled; lastProps gives a row
// closed without \row the previous row's properties.
struct TableModel
{
    QList<RowModel> rows;
    QList<CellModel> pendingCells;
    CellModel pendingCell;
    RowProps lastProps;
};

// One of the five texts being collected: finished blocks, the open tables by depth and the
// paragraph being filled.
struct TextModel
{
    QList<Block> blocks;
    QList<TableModel *> open;
    Para pending;
    bool pendingUsed = false;
    bool breakBefore = false; // a page break waits for the next paragraph
    int defFont = -1;
    int defSize = -1; // half points
};

// Our own bits of a field, a picture or a marker.
struct KxBag
{
    // Texts of our kx destinations; checked holds "1" when set.
    QString name, kind, params, source, checked;
};

// A field as read: its instruction, kx bits, the format of the instruction's first non-blank text,
// form field results and, after resolveField, its type and name. startRun and text record where
// the start marker went so finishField can add the end in the same text.
struct FieldModel
{
    QString instruction;
    KxBag kx;
    QTextCharFormat format;
    bool formatSet = false;
    int ffres = -1, ffdefres = -1;
    QString ffname;
    enum class Type
    {
        Unknown,
        Merge,
        Edit,
        Link,
        Object,
        Other,
    };
    Type type = Type::Unknown;
    QString name;     // merge and edit fields, objects
    QString href;     // links
    TextModel *text = nullptr;
    qsizetype startRun = -1; // run index of the start marker in the pending paragraph
    bool startInPending = false;
    bool done = false;
};

// A picture as read: hex digits or \bin bytes, its kind, RTF sizes in pixels and twips, scale in
// percent and our exact sizes in thousandths of a twip.
struct PictModel
{
    QByteArray hex;
    QByteArray binary;
    QByteArray kind; // "png", "jpeg", "dib", "other"
    int picw = 0, pich = 0, goalw = 0, goalh = 0, scalex = 100, scaley = 100;
    qint64 kxw = -1, kxh = -1;
    bool autosize = false, noWidth = false, noHeight = false;
    KxBag kx;
};

// What a group's text and words feed; set by the group's first control word and inherited by
// nested groups.
enum class Dest
{
    Body,
    Skip,
    FontTable,
    ColorTable,
    Pict,
    FieldInst,
    FormField,
    DocVar,
    DocVarPart,
    Collect, // text into a string (our destinations, list level texts, shape property names)
    ListTable,
    ListOverride,
    Pn,
    DefChp,
    ShapeInst,
    ObjectSkip,
    KxMarker,
    KxPageObject,
    StyleSheet, // the style sheet's group
    StyleEntry, // one style of it
};

struct State
{
    // The state of one group, copied into each nested group and dropped at its end, so formats set
    // inside a group end with it.
    Dest dest = Dest::Body;
    QTextCharFormat chr;
    int font = -1;
    bool hidden = false;
    int uc = 1;
    QString href;
    // paragraph
    QTextBlockFormat bf;
    int sl = 0, slmult = 0, slpct = -1, sldist = -1;
    bool intbl = false;
    int itap = 0;
    int ls = 0, ilvl = 0, listIndent = -1;
    int pnStyle = 0; // an older list: QTextListFormat::Style (0: none)
    int pnLevel = 0;
    int tabType = 0; // QTextOption::TabType of the next \tx
    QChar tabDelim = u',';
    int borderWidth = -1, borderColor = -1;
    // where the group's things go
    TextModel *text = nullptr;
    int field = -1;
    int pict = -1;
    KxBag *bag = nullptr;
    QString *collect = nullptr;
    bool nestProps = false;
    int shape = -1;
    int marker = -1; // a kx field marker: 0 start, 1 end
    int pageObject = -1;
    int docVar = -1;
    bool ignorable = false; // "\*" seen at the start of the group
    bool first = true;      // nothing read in the group yet
};

// One entry of the style sheet while it is read; its character format is the group's.
struct StyleEntry
{
    enum Kind
    {
        Paragraph,
        Character,
        Other, // section and table styles: not kept
    };
    Kind kind = Paragraph; // an entry without a number is the paragraph style 0
    int number = 0;
    int basedOn = -1;
    QString name;
    bool nameDone = false;
    bool tooLong = false;
    bool hidden = false; // hidden from the user in the program that wrote it
    bool linked = false; // a character style that is the other half of a paragraph style
    std::optional<Qt::Alignment> alignment;
    int spaceBefore = 0, spaceAfter = 0; // twips
};

// A level of a \list: its number format code and raw level text.
struct ListLevel
{
    int nfc = 23;
    QString text;
};

struct ListDef
{
    int id = 0;
    QList<ListLevel> levels;
};

class RtfReader
{
public:
    // Keeps references to the document and the bytes, so both must outlive the reader; read() is
    // meant to run once.
    RtfReader(Document &doc, const QByteArray &bytes) : m_doc(doc), m_data(bytes) {}

    void read()
    {
        qsizetype start = 0;
        // Skips a UTF-8 byte order mark and leading whitespace before requiring "{\rtf".
        if (m_data.startsWith("\xEF\xBB\xBF"))
            start = 3;
        while (start < m_data.size() && (m_data.at(start) == ' ' || m_data.at(start) == '\r' ||
                                          m_data.at(start) == '\n' || m_data.at(start) == '\t'))
            ++start;
        if (m_data.mid(start, 5) != "{\\rtf")
            throw RtfError(QStringLiteral("Die Datei ist keine RTF-Datei."));
        m_pos = start;
        State root;
        // The root state writes into the body, m_texts[0].
        root.text = &m_texts[0];
        m_states.push_back(root);
        parse();
        // unclosed groups at the end are closed
        while (m_states.size() > 1)
            popState();
        // Every text is finished, also those whose header or footer group was never closed.
        for (TextModel &t : m_texts)
            finishText(t, m_states.back());
        build();
        // anchored pictures find their paragraphs in the finished body
        QTextDocument *body = m_doc.body();
        // Objects placed in a paragraph get its start position; a paragraph number past the end
        // means the last paragraph.
        for (int i = 0; i < m_doc.pageObjects.size() && i < m_anchorParagraphs.size(); ++i) {
            if (m_anchorParagraphs.at(i) >= 0)
                m_doc.pageObjects[i].anchor =
                    body->findBlockByNumber(std::min(m_anchorParagraphs.at(i), body->blockCount() - 1)).position();
        }
    }

private:
    // Every error leaves by exception; LoadRtf catches it and clears the document.
    [[noreturn]] void fail(const QString &why) { throw RtfError(QStringLiteral("Die RTF-Datei ist beschädigt: ") + why); }

    State &st() { return m_states.back(); }

    // ---- tokens
    void parse()
    {
        // Braces open and close groups, and the document group's closing brace ends reading,
        // ignoring anything after it; bare line breaks are no text.
        const qsizetype n = m_data.size();
        while (m_pos < n) {
            const char ch = m_data.at(m_pos);
            if (ch == '{') {
                ++m_pos;
                pushState();
            } else if (ch == '}') {
                ++m_pos;
                if (m_states.size() <= 1)
                    return; // the document's group ended: anything after it is not read
                popState();
                if (m_states.size() == 1)
                    return;
            } else if (ch == '\\') {
                controlWord();
            } else if (ch == '\r' || ch == '\n') {
                ++m_pos;
            } else {
                plainText();
            }
        }
    }

    void plainText()
    {
        // Reads text up to the next syntax character; inside a picture it is hex data, otherwise
        // decoded in the group's code page.
        const qsizetype n = m_data.size();
        const qsizetype begin = m_pos;
        while (m_pos < n) {
            const char ch = m_data.at(m_pos);
            if (ch == '{' || ch == '}' || ch == '\\' || ch == '\r' || ch == '\n')
                break;
            ++m_pos;
        }
        QByteArrayView bytes(m_data.constData() + begin, m_pos - begin);
        if (st().dest == Dest::Pict) {
            appendHex(bytes);
            return;
        }
        while (m_skip > 0 && !bytes.isEmpty()) {
            bytes = bytes.sliced(1);
            --m_skip;
        }
        if (bytes.isEmpty())
            return;
        st().first = false;
        if (st().dest == Dest::StyleEntry) {
            // a style's name ends with ";" (one written as "\'3b" belongs to the name)
            const qsizetype end = bytes.indexOf(';');
            if (end >= 0) {
                text(decodeBytes(QByteArray(bytes.data(), end)));
                m_style.nameDone = true;
                return;
            }
        }
        text(decodeBytes(QByteArray(bytes.data(), bytes.size())));
    }

    void appendHex(QByteArrayView bytes)
    {
        // Only hex digits count, so blanks in the data are ignored; two digits make a byte, hence
        // twice the byte limit.
        PictModel &p = m_picts[st().pict];
        for (const char c : bytes) {
            if (std::isxdigit(uchar(c))) {
                if (p.hex.size() >= 2 * kMaxPictureBytes)
                    throw RtfError(QStringLiteral("Ein Bild der RTF-Datei ist größer als 16 MB."));
                p.hex.append(c);
            }
        }
    }

    void controlWord()
    {
        // Letters up to 32, an optional minus, digits and one blank as delimiter. Only the first
        // 10 digits count and the value is clamped to the int range, e.g. \fs99999999999 clamps to
        // 2147483647.
        const qsizetype n = m_data.size();
        ++m_pos; // backslash
        if (m_pos >= n)
            return;
        const char c = m_data.at(m_pos);
        // A backslash before a non-letter is a one-character control symbol.
        if (!std::isalpha(uchar(c))) {
            ++m_pos;
            controlSymbol(c);
            return;
        }
        const qsizetype wordStart = m_pos;
        while (m_pos < n && std::isalpha(uchar(m_data.at(m_pos))) && m_pos - wordStart < 32)
            ++m_pos;
        const QByteArray word = m_data.mid(wordStart, m_pos - wordStart);
        bool hasParam = false;
        bool negative = false;
        qint64 param = 0;
        // A minus counts only when a digit follows; otherwise it stays in the data as text.
        if (m_pos < n && m_data.at(m_pos) == '-' && m_pos + 1 < n && std::isdigit(uchar(m_data.at(m_pos + 1)))) {
            negative = true;
            ++m_pos;
        }
        int digits = 0;
        while (m_pos < n && std::isdigit(uchar(m_data.at(m_pos)))) {
            if (digits < 10)
                param = param * 10 + (m_data.at(m_pos) - '0');
            ++digits;
            hasParam = true;
            ++m_pos;
        }
        param = std::clamp<qint64>(negative ? -param : param, -2147483647LL, 2147483647LL);
        if (m_pos < n && m_data.at(m_pos) == ' ')
            ++m_pos;
        // \bin runs before fallback skipping because its bytes must be stepped over in any case.
        if (word == "bin") {
            binaryData(param);
            return;
        }
        if (m_skip > 0) {
            --m_skip;
            return;
        }
        // first tells handleWord whether this word opens its group and may name a destination.
        const bool first = st().first;
        st().first = false;
        handleWord(word, hasParam, int(param), first);
    }

    void binaryData(qint64 length)
    {
        // Consumes length raw bytes, kept only inside a picture; a length past the data's end
        // fails the load.
        if (length < 0 || length > m_data.size() - m_pos)
            fail(QStringLiteral("Binärdaten reichen über das Ende der Datei hinaus."));
        if (st().dest == Dest::Pict) {
            PictModel &p = m_picts[st().pict];
            if (p.binary.size() + length > kMaxPictureBytes)
                throw RtfError(QStringLiteral("Ein Bild der RTF-Datei ist größer als 16 MB."));
            p.binary.append(m_data.constData() + m_pos, length);
        }
        m_pos += length;
    }

    void controlSymbol(char c)
    {
        // \'hh as one byte in the current code page; a truncated or malformed escape is ignored.
        if (c == '\'') {
            if (m_pos + 2 > m_data.size())
                return;
            bool ok = false;
            const int v = m_data.mid(m_pos, 2).toInt(&ok, 16);
            m_pos += 2;
            if (!ok)
                return;
            if (m_skip > 0) {
                --m_skip;
                return;
            }
            st().first = false;
            if (st().dest == Dest::Collect && m_collectRaw) {
                // list level texts: the bytes are counts and level numbers
                st().collect->append(QChar(char16_t(v)));
                return;
            }
            text(decodeBytes(QByteArray(1, char(v))));
            return;
        }
        // \* only marks the group; the following destination word decides what happens.
        if (c == '*') {
            st().ignorable = true;
            return;
        }
        // Escaped braces become text even while fallback characters are still owed.
        if (m_skip > 0 && c != '{' && c != '}') {
            --m_skip;
            return;
        }
        st().first = false;
        switch (c) {
        case '\\':
        case '{':
        case '}':
            text(QString(QChar(char16_t(uchar(c)))));
            break;
        case '~':
            text(QString(QChar::Nbsp));
            break;
        case '_':
            text(QStringLiteral("-"));
            break;
        // A backslash before a line break ends the paragraph.
        case '\r':
        case '\n':
            handleWord("par", false, 0, false);
            break;
        case '\t':
            text(QStringLiteral("\t"));
            break;
        default:
            break; // "\-" (optional hyphen), "\|", "\:" and others
        }
    }

    // ---- groups
    void pushState()
    {
        // More open groups than kMaxGroupDepth fail the load.
        if (int(m_states.size()) >= kMaxGroupDepth)
            fail(QStringLiteral("Die Gruppen sind zu tief verschachtelt."));
        // A nested group starts as a copy of its parent; pending fallback skipping ends at any
        // group boundary.
        State s = st();
        s.ignorable = false;
        s.first = true;
        // the name and the value of a document variable are its two groups
        if (s.dest == Dest::DocVar) {
            m_docVarParts.emplace_back();
            s.dest = Dest::Collect;
            s.collect = &m_docVarParts.back();
        }
        // every group of the style sheet is one style, its formats starting from nothing
        if (s.dest == Dest::StyleSheet) {
            s.dest = Dest::StyleEntry;
            s.chr = QTextCharFormat();
            s.font = -1;
            s.hidden = false;
            m_style = StyleEntry();
        }
        m_states.push_back(s);
        m_skip = 0;
    }

    void popState()
    {
        // The ending state is copied before popping, so onGroupEnd can compare it with the parent
        // now on top.
        State ending = m_states.back();
        m_states.pop_back();
        m_skip = 0;
        onGroupEnd(ending);
    }

    // The group's first control word names a destination: what the group is.
    bool destination(const QByteArray &w)
    {
        // Sets the group's destination from its first word and returns true, or returns false for
        // a formatting word that handleWord then applies; an unknown word after \* skips the
        // group.
        State &s = st();
        if (s.dest == Dest::Skip)
            return true;
        auto skip = [&] {
            s.dest = Dest::Skip;
            return true;
        };
        auto collect = [&](QString *target) {
            s.dest = Dest::Collect;
            s.collect = target;
            return true;
        };
        // a style's kind and number, also behind "\*": read as a word of the style
        if (s.dest == Dest::StyleEntry && (w == "s" || w == "cs" || w == "ds" || w == "ts"))
            return false;
        if (w == "fonttbl") {
            s.dest = Dest::FontTable;
            return true;
        }
        if (w == "stylesheet") {
            s.dest = Dest::StyleSheet;
            return true;
        }
        if (w == "colortbl") {
            s.dest = Dest::ColorTable;
            m_colorPending = QColor(0, 0, 0);
            m_colorHasValue = false;
            return true;
        }
        // Destinations whose content is not kept; Skip is inherited, so nested groups are skipped
        // too.
        static const QSet<QByteArray> skipped = {
            "keycode",    "info",      "footnote", "annotation", "nonshppict", "listtext",   "pntext",
            "pntxta",     "pntxtb",    "revtbl",   "xe",         "tc",         "txe",        "template",
            "atnid",      "atnauthor", "comment",  "nonesttables", "bkmkstart", "bkmkend",   "datafield",
            "themedata",  "colorschememapping", "latentstyles", "rsidtbl", "generator", "xmlnstbl",
            "mmathPr",    "userprops", "pgdsctbl", "wgrffmtfilter", "ftnsep", "ftnsepc", "aftnsep",
            "aftnsepc",   "listname",  "levelnumbers", "blipuid", "picprop", "objdata", "objclass",
            "fldtype",    "panose",    "falt",     "filetbl",    "protusertbl", "defpap",  "passwordhash",
            "author",     "operator",  "title",    "subject",    "keywords",   "doccomm",  "company",
            "shpgrp",     "do",        "hl",       "hlfr",       "hlsrc",      "factoidname", "ud",
            "upr",        "private",   "fchars",   "lchars",     "pgptbl",     "fname",    "ffdeftext",
            "ffformat",   "ffhelptext","ffstattext","ffentrymcr","ffexitmcr",  "formfieldhelp",
            "mhtmltag",   "htmltag",   "htmlbase", "background", "ebcstart",   "ebcend",   "fldrslt_",
        };
        if (skipped.contains(w))
            return skip();
        // Each picture gets its own PictModel; the bag lets \kxname inside it reach the picture.
        if (w == "pict") {
            s.dest = Dest::Pict;
            s.pict = int(m_picts.size());
            m_picts.push_back(PictModel());
            s.bag = &m_picts.back().kx;
            return true;
        }
        // These groups' text is read as body text.
        if (w == "shppict" || w == "shptxt" || w == "result")
            return setBody(s);
        if (w == "object") {
            s.dest = Dest::ObjectSkip;
            return true;
        }
        // Each shape gets a flag that a taken picture sets, so the shape's \shprslt fallback is
        // then skipped.
        if (w == "shp") {
            s.shape = int(m_shapes.size());
            m_shapes.push_back(false);
            return setBody(s);
        }
        if (w == "shpinst") {
            s.dest = Dest::ShapeInst;
            return true;
        }
        if (w == "shprslt") {
            if (s.shape >= 0 && m_shapes.at(s.shape))
                return skip();
            return setBody(s);
        }
        // The property name collects into m_shapeProp; only the value of "pib" is read, as body,
        // since only it can hold a picture.
        if (w == "sn") {
            m_shapeProp.clear();
            return collect(&m_shapeProp);
        }
        if (w == "sv") {
            if (s.dest == Dest::ShapeInst && m_shapeProp == u"pib")
                return setBody(s);
            return skip();
        }
        if (w == "sp")
            return true;
        if (w == "header" || w == "headerr" || w == "headerl" || w == "headerf" || w == "footer" ||
            w == "footerr" || w == "footerl" || w == "footerf") {
            // Texts 1 first header, 2 header, 3 first footer, 4 footer as in m_texts; right-page
            // and plain variants share a text, and each starts with fresh paragraph state, no
            // field and no link.
            const bool first = w.endsWith('f');
            const bool header = w.startsWith("header");
            if (w.endsWith('l'))
                return skip(); // left pages: not kept apart
            const int index = header ? (first ? 1 : 2) : (first ? 3 : 4);
            s.dest = Dest::Body;
            s.text = &m_texts[index];
            m_textUsed[index] = true;
            s.field = -1;
            s.href.clear();
            s.bf = QTextBlockFormat();
            resetParagraph(s);
            return true;
        }
        // The field records the text it opened in, so its markers land there.
        if (w == "field") {
            s.field = int(m_fields.size());
            m_fields.push_back(FieldModel());
            m_fields.back().text = s.text;
            return true;
        }
        if (w == "fldinst") {
            // A \fldinst inside an instruction stays part of it; one outside any field is skipped.
            if (s.dest == Dest::FieldInst)
                return true;
            if (s.field < 0)
                return skip();
            s.dest = Dest::FieldInst;
            s.collect = &m_fields[s.field].instruction;
            s.bag = &m_fields[s.field].kx;
            return true;
        }
        if (w == "fldrslt") {
            // Inside an instruction it is ignored; without a field it is plain body, else the
            // field's result starts.
            if (s.dest == Dest::FieldInst)
                return true;
            if (s.field < 0)
                return setBody(s);
            startFieldResult(s);
            return true;
        }
        if (w == "formfield") {
            if (s.field < 0)
                return skip();
            s.dest = Dest::FormField;
            return true;
        }
        if (w == "ffname" && s.field >= 0)
            return collect(&m_fields[s.field].ffname);
        // The two inner groups become name and value, see pushState.
        if (w == "docvar") {
            s.dest = Dest::DocVar;
            s.docVar = 0;
            m_docVarParts.clear();
            return true;
        }
        if (w == "listtable") {
            s.dest = Dest::ListTable;
            return true;
        }
        if (w == "list" && s.dest == Dest::ListTable) {
            m_listDefs.push_back(ListDef());
            return true;
        }
        if (w == "listlevel" && s.dest == Dest::ListTable) {
            if (!m_listDefs.isEmpty() && m_listDefs.back().levels.size() < kMaxListLevels)
                m_listDefs.back().levels.push_back(ListLevel());
            return true;
        }
        if (w == "leveltext" && s.dest == Dest::ListTable) {
            if (m_listDefs.isEmpty() || m_listDefs.back().levels.isEmpty())
                return skip();
            m_collectRaw = true;
            return collect(&m_listDefs.back().levels.back().text);
        }
        if (w == "listoverridetable") {
            s.dest = Dest::ListOverride;
            return true;
        }
        if (w == "listoverride")
            return true;
        if (w == "pn") {
            s.dest = Dest::Pn;
            return true;
        }
        if (w == "defchp") {
            s.dest = Dest::DefChp;
            return true;
        }
        if (w == "nesttableprops") {
            // Row words inside go to the nesting depth's RowProps, see rowTarget.
            s.nestProps = true;
            return true;
        }
        // our own
        if (w == "kxname" || w == "kxkind" || w == "kxparams" || w == "kxsource" || w == "kxchecked") {
            // Our texts go into the bag of the enclosing picture, field or marker; without one the
            // group is skipped.
            if (!s.bag)
                return skip();
            QString *target = w == "kxname"     ? &s.bag->name
                              : w == "kxkind"   ? &s.bag->kind
                              : w == "kxparams" ? &s.bag->params
                              : w == "kxsource" ? &s.bag->source
                                                : &s.bag->checked;
            target->clear();
            return collect(target);
        }
        if (w == "kxtbl") {
            // Collects into the row definition being read at the current depth.
            RowProps &r = m_rowProps[rowTarget()];
            r.hasKx = true;
            r.kx.clear();
            return collect(&r.kx);
        }
        if (w == "kxcell") {
            RowProps &r = m_rowProps[rowTarget()];
            r.pending.hasKx = true;
            r.pending.kx.clear();
            return collect(&r.pending.kx);
        }
        if (w == "kxfldstart" || w == "kxfldend") {
            s.dest = Dest::KxMarker;
            s.marker = w == "kxfldstart" ? 0 : 1;
            m_markerBags.push_back(KxBag());
            s.bag = &m_markerBags.back();
            return true;
        }
        if (w == "kxpageobj") {
            s.dest = Dest::KxPageObject;
            s.pageObject = int(m_pageObjects.size());
            m_pageObjects.push_back(PageObject());
            // A page object is behind the text until \kxbehind says otherwise, with anchor
            // paragraph 0 until \kxpara.
            m_pageObjects.back().behindText = true;
            m_pageObjectParagraphs.push_back(0);
            return true;
        }
        if (s.ignorable)
            return skip();
        return false;
    }

    bool setBody(State &s)
    {
        // A group inside a skipped one stays skipped.
        if (s.dest == Dest::Skip)
            return true;
        s.dest = Dest::Body;
        return true;
    }

    int rowTarget() const
    {
        // Outer rows use RowProps 1, nested row definitions their \itap bounded to
        // 2..kMaxTableDepth; index 0 is never used.
        const State &s = m_states.back();
        if (!s.nestProps)
            return 1;
        return std::clamp(s.itap, 2, kMaxTableDepth);
    }

    void onGroupEnd(const State &ending)
    {
        // Runs the closing work of the group that ended; each object is finished only when the
        // parent does not share it, i.e. when the group that created it ends, not a nested group
        // that inherited it.
        if (ending.dest == Dest::Collect)
            m_collectRaw = false;
        // \pn keeps its style and level in its own group; they reach the paragraph through the
        // parent here.
        if (ending.dest == Dest::Pn && m_states.size() > 0) {
            st().pnStyle = ending.pnStyle;
            st().pnLevel = ending.pnLevel;
        }
        if (ending.dest == Dest::Pict && (m_states.empty() || st().pict != ending.pict))
            finishPicture(ending);
        if (ending.dest == Dest::StyleEntry && !m_states.empty() && st().dest == Dest::StyleSheet)
            finishStyle(ending);
        if (ending.dest == Dest::DocVar) {
            // A variable needs a name and a value; at most 1000 are kept.
            if (m_docVarParts.size() >= 2 && !m_docVarParts.at(0).isEmpty() && m_doc.variables().size() < 1000)
                m_doc.setVariable(m_docVarParts.at(0), m_docVarParts.at(1));
            m_docVarParts.clear();
        }
        if (ending.marker >= 0 && (m_states.empty() || st().marker != ending.marker))
            finishMarker(ending);
        if (ending.pageObject >= 0 && (m_states.empty() || st().pageObject != ending.pageObject)) {
            PageObject &po = m_pageObjects[ending.pageObject];
            // Objects without a picture or with zero size are dropped; m_anchorParagraphs stays
            // parallel to the document's page objects.
            if (!po.image.isEmpty() && po.width > 0 && po.height > 0) {
                m_doc.pageObjects << po;
                m_anchorParagraphs << (IsParagraphPlacement(po.placement) ? m_pageObjectParagraphs[ending.pageObject] : -1);
            }
        }
        if (ending.field >= 0 && (m_states.empty() || st().field != ending.field))
            finishField(ending.field, ending);
        // Leaving a header or footer group finishes that text, closing its pending paragraph and
        // tables.
        if (ending.text && !m_states.empty() && st().text != ending.text)
            finishText(*ending.text, ending);
    }

    // ---- control words
    void handleWord(const QByteArray &w, bool hasParam, int p, bool first)
    {
        // Tries the destination check for a group's first word, then dispatches by destination; in
        // body-like destinations the word groups are tried in order until one takes it, page
        // object words last.
        State &s = st();
        if (first && destination(w))
            return;
        if (s.ignorable && first && s.dest != Dest::StyleEntry)
            return;
        switch (s.dest) {
        case Dest::Skip:
            return;
        case Dest::ObjectSkip:
        case Dest::StyleSheet:
            return;
        case Dest::StyleEntry:
            styleWord(w, hasParam, p);
            return;
        case Dest::FontTable:
            if (w == "u")
                unicodeChar(p); // a name outside the code page
            else
                fontTableWord(w, p);
            return;
        case Dest::ColorTable:
            if (w == "red")
                m_colorPending.setRed(std::clamp(p, 0, 255));
            else if (w == "green")
                m_colorPending.setGreen(std::clamp(p, 0, 255));
            else if (w == "blue")
                m_colorPending.setBlue(std::clamp(p, 0, 255));
            // Any word marks the entry as having a value, so "\red0\green0\blue0;" is black, not
            // automatic.
            m_colorHasValue = true;
            return;
        case Dest::Pict:
            pictWord(w, hasParam, p);
            return;
        case Dest::FormField:
            if (w == "ffres")
                m_fields[s.field].ffres = p;
            else if (w == "ffdefres")
                m_fields[s.field].ffdefres = p;
            return;
        case Dest::ListTable:
            listTableWord(w, p);
            return;
        case Dest::ListOverride:
            if (w == "listid")
                m_overrideListId = p;
            else if (w == "ls" && m_lsToList.size() < 10000)
                m_lsToList.insert(p, m_overrideListId);
            return;
        case Dest::Pn:
            if (w == "pnlvlblt")
                s.pnStyle = QTextListFormat::ListDisc;
            else if (w == "pnlvlbody" && s.pnStyle == 0)
                s.pnStyle = QTextListFormat::ListDecimal;
            else if (w == "pnlvlcont")
                s.pnStyle = 0;
            else if (w == "pnlvl") {
                // \pnlvl N gives level N-1 within 0..8 and numbering unless a style was set.
                s.pnLevel = std::clamp(p - 1, 0, kMaxListLevels - 1);
                if (s.pnStyle == 0)
                    s.pnStyle = QTextListFormat::ListDecimal;
            } else if (w == "pndec")
                s.pnStyle = QTextListFormat::ListDecimal;
            else if (w == "pnucltr")
                s.pnStyle = QTextListFormat::ListUpperAlpha;
            else if (w == "pnlcltr")
                s.pnStyle = QTextListFormat::ListLowerAlpha;
            else if (w == "pnucrm")
                s.pnStyle = QTextListFormat::ListUpperRoman;
            else if (w == "pnlcrm")
                s.pnStyle = QTextListFormat::ListLowerRoman;
            return;
        case Dest::DefChp:
            if (w == "fs" && p > 0)
                m_defchpSize = std::clamp(p, 2, 3276);
            else if (w == "f")
                m_defchpFont = p;
            return;
        case Dest::DocVar:
        case Dest::Collect:
            if (w == "u")
                unicodeChar(p);
            return;
        default:
            break;
        }
        if (w == "u") {
            unicodeChar(p);
            return;
        }
        if (w == "uc") {
            s.uc = std::clamp(p, 0, 10);
            return;
        }
        if (documentWord(w, hasParam, p) || characterWord(w, hasParam, p) || paragraphWord(w, hasParam, p) ||
            tableWord(w, hasParam, p) || specialWord(w, p))
            return;
        if (s.dest == Dest::KxPageObject)
            pageObjectWord(w, p);
    }

    void unicodeChar(int p)
    {
        const char16_t u = char16_t(p < 0 ? p + 65536 : p);
        m_skip = st().uc;
        if (st().dest == Dest::Collect && m_collectRaw) {
            st().collect->append(QChar(u));
            return;
        }
        text(QString(QChar(u)));
    }

    // A control word of a style sheet entry: its kind and links, the paragraph formats our
    // styles keep and every character format; anything else is skipped.
    void styleWord(const QByteArray &w, bool hasParam, int p)
    {
        StyleEntry &e = m_style;
        // A word without parameter or with a non-zero one switches on, e.g. \ssemihidden0 does not
        // hide.
        const bool on = !hasParam || p != 0;
        if (w == "s") {
            e.kind = StyleEntry::Paragraph;
            e.number = p;
        } else if (w == "cs") {
            e.kind = StyleEntry::Character;
            e.number = p;
        } else if (w == "ds" || w == "ts") {
            e.kind = StyleEntry::Other;
        } else if (w == "sbasedon") {
            e.basedOn = p;
        } else if (w == "ssemihidden" || w == "shidden") {
            e.hidden = on;
        } else if (w == "slink") {
            e.linked = true;
        } else if (const auto a = AlignmentOfWord(w)) {
            e.alignment = a;
        } else if (w == "sb") {
            e.spaceBefore = std::clamp(p, 0, kMaxLength);
        } else if (w == "sa") {
            e.spaceAfter = std::clamp(p, 0, kMaxLength);
        } else if (w == "u") {
            unicodeChar(p);
        } else if (w == "uc") {
            st().uc = std::clamp(p, 0, 10);
        } else {
            characterWord(w, hasParam, p);
        }
    }

    // The font a style without its own gets: that of the style it is based on, else the
    // document's default.
    QString styleFontName(int font, const Style *base) const
    {
        // A font name that is empty or longer than kMaxStyleName does not count.
        auto usable = [](const QString &name) { return !name.isEmpty() && name.size() <= kMaxStyleName; };
        if (font >= 0 && usable(m_fonts.value(font)))
            return m_fonts.value(font);
        if (base)
            return base->fontName;
        const QString fallback =
            m_fonts.value(m_styleFont >= 0 ? m_styleFont : (m_defchpFont >= 0 ? m_defchpFont : m_deff));
        return usable(fallback) ? fallback : Document::DefaultFontName();
    }

    // Takes the style sheet entry that ended into the document's styles: paragraph and character
    // styles the user sees, each name once (without regard to case), at most kMaxStyles.
    void finishStyle(const State &ending)
    {
        const StyleEntry &e = m_style;
        const QString name = e.name.trimmed();
        // Skipped: table and section styles, hidden ones, names empty or too long, names already
        // taken regardless of case, and entries beyond kMaxStyles.
        if (e.kind == StyleEntry::Other || e.hidden || e.tooLong || name.isEmpty() ||
            name.size() > kMaxStyleName || m_doc.styles.size() >= kMaxStyles ||
            m_styleNames.contains(name.toLower()))
            return;
        const QTextCharFormat &f = ending.chr;
        const bool paragraph = e.kind == StyleEntry::Paragraph;
        if (!paragraph) {
            // the character half of a paragraph style, or a style that sets nothing (the
            // default paragraph font) is nothing to offer
            const bool ownFormat = ending.font >= 0 || f.hasProperty(QTextFormat::FontPointSize) ||
                                   f.hasProperty(QTextFormat::FontWeight) ||
                                   f.hasProperty(QTextFormat::FontItalic) ||
                                   f.hasProperty(QTextFormat::TextUnderlineStyle);
            if (e.linked || !ownFormat)
                return;
        }
        // A base is found only when its style was taken earlier; the first entry with a number
        // keeps it.
        const qsizetype baseIndex = m_styleNumbers.value(e.basedOn, -1);
        const Style *base = baseIndex >= 0 ? &m_doc.styles.at(baseIndex) : nullptr;
        Style style;
        style.name = name;
        style.paragraph = paragraph;
        style.fontName = styleFontName(ending.font, base);
        if (f.hasProperty(QTextFormat::FontPointSize))
            style.fontSize = std::clamp(f.fontPointSize(), 1.0, 1638.0);
        else
            style.fontSize = base ? base->fontSize : (m_defchpSize > 0 ? m_defchpSize / 2.0 : 12.0);
        // Bold means a weight of at least DemiBold.
        style.bold = f.hasProperty(QTextFormat::FontWeight) && f.fontWeight() >= QFont::DemiBold;
        style.italic = f.fontItalic();
        style.underline = f.hasProperty(QTextFormat::TextUnderlineStyle) &&
                          f.underlineStyle() != QTextCharFormat::NoUnderline;
        if (paragraph) {
            style.alignment = e.alignment.value_or(Qt::AlignLeft);
            style.spaceBefore = e.spaceBefore;
            style.spaceAfter = e.spaceAfter;
        }
        if (!m_styleNumbers.contains(e.number))
            m_styleNumbers.insert(e.number, m_doc.styles.size());
        m_styleNames.insert(name.toLower());
        m_doc.styles << style;
    }

    void fontTableWord(const QByteArray &w, int p)
    {
        // \f starts an entry whose name is the text up to ";", see text().
        if (w == "f") {
            m_fontIndex = p;
            m_fontName.clear();
            m_fontCodePage = 0;
        } else if (w == "fcharset") {
            static const QHash<int, int> charsets = {{0, 1252},   {1, 0},      {2, 1252},   {77, 1252},
                                                     {161, 1253}, {162, 1254}, {177, 1255}, {178, 1256},
                                                     {186, 1257}, {204, 1251}, {238, 1250}, {222, 874},
                                                     {255, 437}};
            // Maps the charset number to a code page, 1252 for unknown numbers; \cpg sets the code
            // page directly.
            m_fontCodePage = charsets.value(p, 1252);
        } else if (w == "cpg") {
            m_fontCodePage = p;
        }
    }

    void pictWord(const QByteArray &w, bool, int p)
    {
        PictModel &pm = m_picts[st().pict];
        if (w == "pngblip")
            pm.kind = "png";
        else if (w == "jpegblip")
            pm.kind = "jpeg";
        else if (w == "dibitmap")
            pm.kind = "dib";
        else if (w == "emfblip" || w == "wmetafile" || w == "macpict" || w == "wbitmap" || w == "pmmetafile")
            pm.kind = "other";
        else if (w == "picw")
            pm.picw = p;
        else if (w == "pich")
            pm.pich = p;
        else if (w == "picwgoal")
            pm.goalw = p;
        else if (w == "pichgoal")
            pm.goalh = p;
        else if (w == "picscalex")
            pm.scalex = std::clamp(p, 1, 1000);
        else if (w == "picscaley")
            pm.scaley = std::clamp(p, 1, 1000);
        else if (w == "kxpicw")
            pm.kxw = p;
        else if (w == "kxpich")
            pm.kxh = p;
        else if (w == "kxautosize")
            pm.autosize = p != 0;
        else if (w == "kxnowidth")
            pm.noWidth = p != 0;
        else if (w == "kxnoheight")
            pm.noHeight = p != 0;
    }

    void listTableWord(const QByteArray &w, int p)
    {
        // Words apply to the last \list started and its last level.
        if (m_listDefs.isEmpty())
            return;
        ListDef &def = m_listDefs.back();
        if (w == "listid")
            def.id = p;
        else if ((w == "levelnfc" || w == "levelnfcn") && !def.levels.isEmpty())
            def.levels.back().nfc = p;
    }

    void pageObjectWord(const QByteArray &w, int p)
    {
        PageObject &po = m_pageObjects[st().pageObject];
        if (w == "kxpage")
            po.page = std::clamp(p, 0, 10000);
        else if (w == "kxx")
            po.x = std::clamp(p, -kMaxLength, kMaxLength);
        else if (w == "kxy")
            po.y = std::clamp(p, -kMaxLength, kMaxLength);
        else if (w == "kxw")
            po.width = std::clamp(p, 0, kMaxLength);
        else if (w == "kxh")
            po.height = std::clamp(p, 0, kMaxLength);
        else if (w == "kxbehind")
            po.behindText = p != 0;
        else if (w == "kxplace")
            po.placement = Placement(std::clamp(p, 0, int(Placement::ParagraphWrap)));
        else if (w == "kxpara")
            m_pageObjectParagraphs[st().pageObject] = std::max(p, 0);
        else if (w == "kxrot")
            po.rotation = (std::clamp(p, 0, 270) / 90) * 90;
    }

    bool documentWord(const QByteArray &w, bool, int p)
    {
        PageSetup &page = m_doc.page;
        // Paper lengths between the minimum and 200000 twips.
        auto pageLength = [](int v, int min) { return std::clamp(v, min, 200000); };
        // Section words count only before the first \sect; paper size is applied later in build().
        const bool firstSection = m_sections == 0;
        if (w == "ansicpg") {
            m_codePage = p;
        } else if (w == "ansi") {
            m_codePage = 1252;
        } else if (w == "pc") {
            m_codePage = 437;
        } else if (w == "pca") {
            m_codePage = 850;
        } else if (w == "deff") {
            m_deff = p;
        } else if (w == "stshfloch") {
            m_styleFont = p;
        } else if (w == "kxrtf") {
            m_own = true;
        } else if ((w == "paperw" || (w == "pgwsxn" && firstSection)) && p > 0) {
            m_paperW = pageLength(p, 1000);
        } else if ((w == "paperh" || (w == "pghsxn" && firstSection)) && p > 0) {
            m_paperH = pageLength(p, 1000);
        } else if (w == "margl" || (w == "marglsxn" && firstSection)) {
            page.marginLeft = std::clamp(p, 0, 50000);
        } else if (w == "margr" || (w == "margrsxn" && firstSection)) {
            page.marginRight = std::clamp(p, 0, 50000);
        } else if (w == "margt" || (w == "margtsxn" && firstSection)) {
            page.marginTop = std::clamp(p, 0, 50000);
        } else if (w == "margb" || (w == "margbsxn" && firstSection)) {
            page.marginBottom = std::clamp(p, 0, 50000);
        } else if (w == "headery" && firstSection) {
            page.headerMargin = std::clamp(p, 0, 50000);
        } else if (w == "footery" && firstSection) {
            page.footerMargin = std::clamp(p, 0, 50000);
        } else if (w == "landscape" || (w == "lndscpsxn" && firstSection)) {
            m_landscape = true;
        } else if (w == "widowctrl") {
            m_doc.avoidWidows = true;
            m_doc.avoidOrphans = true;
        } else if (w == "kxavoidwidows") {
            m_doc.avoidWidows = p != 0;
        } else if (w == "kxavoidorphans") {
            m_doc.avoidOrphans = p != 0;
        } else if (w == "kxdeffont") {
            // Defaults of the group's target text.
            if (st().text)
                st().text->defFont = p;
        } else if (w == "kxdefsize") {
            if (st().text)
                st().text->defSize = std::clamp(p, 2, 3276);
        } else if (w == "sect") {
            // \sect ends the paragraph and counts sections.
            endParagraph();
            ++m_sections;
        } else {
            return false;
        }
        return true;
    }

    bool characterWord(const QByteArray &w, bool hasParam, int p)
    {
        State &s = st();
        QTextCharFormat &f = s.chr;
        // A word without parameter or with a non-zero one switches on, e.g. \b on and \b0 off.
        const bool on = !hasParam || p != 0;
        if (w == "plain") {
            f = QTextCharFormat();
            s.font = -1;
            s.hidden = false;
        } else if (w == "f") {
            s.font = p;
            // An index missing from the font table keeps the family but still selects that index's
            // code page for decoding.
            if (m_fonts.contains(p))
                f.setFontFamilies({m_fonts.value(p)});
        } else if (w == "fs") {
            if (p > 0)
                f.setFontPointSize(std::clamp(p, 2, 3276) / 2.0);
        } else if (w == "kxfsx") {
            if (p > 0)
                f.setFontPointSize(std::clamp(p, 100, 163800) / 100.0);
        } else if (w == "kxnf") {
            f.clearProperty(QTextFormat::FontFamilies);
        } else if (w == "kxns") {
            f.clearProperty(QTextFormat::FontPointSize);
        } else if (w == "b") {
            f.setFontWeight(on ? QFont::Bold : QFont::Normal);
        } else if (w == "kxweight") {
            f.setFontWeight(std::clamp(p, 1, 1000));
        } else if (w == "i") {
            f.setFontItalic(on);
        } else if (w == "ul" || w == "uldb" || w == "ulth" || w == "ulw") {
            f.setUnderlineStyle(on ? QTextCharFormat::SingleUnderline : QTextCharFormat::NoUnderline);
        } else if (w == "ulnone") {
            f.setUnderlineStyle(QTextCharFormat::NoUnderline);
        } else if (w == "uld" || w == "ulthd") {
            f.setUnderlineStyle(QTextCharFormat::DotLine);
        } else if (w == "uldash" || w == "ulthdash" || w == "ulldash") {
            f.setUnderlineStyle(QTextCharFormat::DashUnderline);
        } else if (w == "uldashd" || w == "ulthdashd") {
            f.setUnderlineStyle(QTextCharFormat::DashDotLine);
        } else if (w == "uldashdd" || w == "ulthdashdd") {
            f.setUnderlineStyle(QTextCharFormat::DashDotDotLine);
        } else if (w == "ulwave" || w == "ulhwave" || w == "ululdbwave") {
            f.setUnderlineStyle(QTextCharFormat::WaveUnderline);
        } else if (w == "kxspell") {
            if (p)
                f.setUnderlineStyle(QTextCharFormat::SpellCheckUnderline);
        } else if (w == "strike" || w == "striked") {
            f.setFontStrikeOut(on);
        } else if (w == "kxoverline") {
            f.setFontOverline(p != 0);
        } else if (w == "caps") {
            f.setFontCapitalization(on ? QFont::AllUppercase : QFont::MixedCase);
        } else if (w == "scaps") {
            f.setFontCapitalization(on ? QFont::SmallCaps : QFont::MixedCase);
        } else if (w == "kxcaps") {
            f.setFontCapitalization(QFont::Capitalization(std::clamp(p, 0, 4)));
        } else if (w == "cf") {
            // An index outside the table, or an entry read without values, clears the colour.
            if (colorAt(p).isValid())
                f.setForeground(colorAt(p));
            else
                f.clearProperty(QTextFormat::ForegroundBrush);
        } else if (w == "chcbpat" || w == "highlight" || w == "cb") {
            if (colorAt(p).isValid())
                f.setBackground(colorAt(p));
            else
                f.clearProperty(QTextFormat::BackgroundBrush);
        } else if (w == "super") {
            f.setVerticalAlignment(QTextCharFormat::AlignSuperScript);
        } else if (w == "sub") {
            f.setVerticalAlignment(QTextCharFormat::AlignSubScript);
        } else if (w == "nosupersub") {
            f.clearProperty(QTextFormat::TextVerticalAlignment);
        } else if (w == "kxvalign") {
            f.setVerticalAlignment(QTextCharFormat::VerticalAlignment(std::clamp(p, 0, 7)));
        } else if (w == "v") {
            // Hidden text is dropped in text().
            s.hidden = on;
        } else {
            return false;
        }
        return true;
    }

    void resetParagraph(State &s)
    {
        s.bf = QTextBlockFormat();
        s.sl = 0;
        s.slmult = 0;
        s.slpct = -1;
        s.sldist = -1;
        s.intbl = false;
        s.itap = 0;
        s.ls = 0;
        s.ilvl = 0;
        s.listIndent = -1;
        s.pnStyle = 0;
        s.pnLevel = 0;
        s.tabType = 0;
        s.tabDelim = u',';
        s.borderWidth = -1;
        s.borderColor = -1;
        // The border target ends with the paragraph properties.
        m_borderTarget = BorderTarget::None;
    }

    enum class BorderTarget
    {
        None,
        Paragraph,
        CellTop,
        CellLeft,
        CellBottom,
        CellRight,
        Row,
    };

    bool paragraphWord(const QByteArray &w, bool hasParam, int p)
    {
        State &s = st();
        QTextBlockFormat &bf = s.bf;
        // Twips clamped to ±kMaxLength, stored in layout units.
        auto length = [&](int prop) { bf.setProperty(prop, TwipsToLayout(std::clamp(p, -kMaxLength, kMaxLength))); };
        if (w == "pard") {
            resetParagraph(s);
        } else if (const auto a = AlignmentOfWord(w)) {
            bf.setAlignment(*a);
        } else if (w == "li" || w == "lin") {
            length(QTextFormat::BlockLeftMargin);
        } else if (w == "ri" || w == "rin") {
            length(QTextFormat::BlockRightMargin);
        } else if (w == "fi") {
            length(QTextFormat::TextIndent);
        } else if (w == "sb") {
            length(QTextFormat::BlockTopMargin);
        } else if (w == "sa") {
            length(QTextFormat::BlockBottomMargin);
        } else if (w == "sl") {
            s.sl = std::clamp(p, -kMaxLength, kMaxLength);
        } else if (w == "slmult") {
            s.slmult = p;
        } else if (w == "kxslpct") {
            s.slpct = std::clamp(p, 0, 100000);
        } else if (w == "kxsldist") {
            s.sldist = std::clamp(p, 0, kMaxLength);
        } else if (w == "pagebb") {
            bf.setPageBreakPolicy(bf.pageBreakPolicy() | QTextFormat::PageBreak_AlwaysBefore);
        } else if (w == "kxpgbrkafter") {
            if (p)
                bf.setPageBreakPolicy(bf.pageBreakPolicy() | QTextFormat::PageBreak_AlwaysAfter);
        } else if (w == "keepn") {
            bf.setProperty(PropKeepWithNext, true);
        } else if (w == "keep") {
            bf.setProperty(PropKeepTogether, true);
        } else if (w == "hyphpar") {
            bf.setProperty(PropHyphenate, !hasParam || p != 0);
        } else if (w == "kxheading") {
            bf.setHeadingLevel(std::clamp(p, 0, 6));
        } else if (w == "box" || w == "brdrt" || w == "brdrb" || w == "brdrl" || w == "brdrr") {
            m_borderTarget = BorderTarget::Paragraph;
        } else if (w == "cbpat") {
            if (colorAt(p).isValid())
                bf.setBackground(colorAt(p));
        } else if (w == "tqr") {
            s.tabType = QTextOption::RightTab;
        } else if (w == "tqc") {
            s.tabType = QTextOption::CenterTab;
        } else if (w == "tqdec") {
            s.tabType = QTextOption::DelimiterTab;
        } else if (w == "kxtabdelim") {
            s.tabDelim = QChar(char16_t(std::clamp(p, 32, 0xFFFD)));
        } else if (w == "tx") {
            // At most 100 tab stops; kind and delimiter apply to the next \tx only and reset after
            // it.
            QList<QTextOption::Tab> tabs = bf.tabPositions();
            if (tabs.size() < 100)
                tabs << QTextOption::Tab(TwipsToLayout(std::clamp(p, 0, kMaxLength)), QTextOption::TabType(s.tabType),
                                         s.tabType == QTextOption::DelimiterTab ? s.tabDelim : QChar());
            bf.setTabPositions(tabs);
            s.tabType = 0;
            s.tabDelim = u',';
        } else if (w == "tb") {
            s.tabType = 0;
        } else if (w == "intbl") {
            s.intbl = true;
        } else if (w == "itap") {
            // One above kMaxTableDepth is allowed so openTablesTo can reject too deep nesting.
            s.itap = std::clamp(p, 0, kMaxTableDepth + 1);
        } else if (w == "ls") {
            s.ls = p;
        } else if (w == "ilvl") {
            s.ilvl = std::clamp(p, 0, kMaxListLevels - 1);
        } else if (w == "kxlistindent") {
            s.listIndent = std::clamp(p, 0, 20);
        } else if (borderWord(w, p)) {
        } else {
            return false;
        }
        return true;
    }

    bool borderWord(const QByteArray &w, int p)
    {
        // Without a target any \brdr word is swallowed.
        if (m_borderTarget == BorderTarget::None)
            return w.startsWith("brdr");
        State &s = st();
        // Row border words leave side at -1, so their widths and colours are ignored.
        CellDef &cell = m_rowProps[rowTarget()].pending;
        int side = -1;
        switch (m_borderTarget) {
        case BorderTarget::CellTop:
            side = 0;
            break;
        case BorderTarget::CellLeft:
            side = 1;
            break;
        case BorderTarget::CellBottom:
            side = 2;
            break;
        case BorderTarget::CellRight:
            side = 3;
            break;
        default:
            break;
        }
        auto setWidth = [&](int width) {
            if (m_borderTarget == BorderTarget::Paragraph)
                s.borderWidth = width;
            else if (side >= 0)
                cell.borderWidth[side] = width;
        };
        if (w == "brdrw") {
            setWidth(std::clamp(p, 0, 2000));
        } else if (w == "brdrcf") {
            if (m_borderTarget == BorderTarget::Paragraph)
                s.borderColor = p;
            else if (side >= 0)
                cell.borderColor[side] = p;
        } else if (w == "brdrnone" || w == "brdrnil" || w == "brdrtbl") {
            setWidth(0);
        } else if (w.startsWith("brdr")) {
            // a line style: a width follows, or the thinnest line is meant
            if (m_borderTarget == BorderTarget::Paragraph && s.borderWidth < 0)
                s.borderWidth = 10;
            else if (side >= 0 && cell.borderWidth[side] < 0)
                cell.borderWidth[side] = 10;
        } else {
            return false;
        }
        return true;
    }

    bool tableWord(const QByteArray &w, bool, int p)
    {
        // Every word starting with "tr" or "cl" is taken, unknown ones too, into the RowProps of
        // the current depth.
        if (!(w.startsWith("tr") || w.startsWith("cl") || w == "cellx" || w == "irow" || w == "irowband"))
            return false;
        RowProps &r = m_rowProps[rowTarget()];
        if (w == "trowd") {
            // \trowd restarts the row definition.
            r = RowProps();
        } else if (w == "trgaph") {
            r.gap = std::clamp(p, 0, 5000);
        } else if (w == "trleft") {
            r.left = std::clamp(p, -kMaxLength, kMaxLength);
        } else if (w == "trqc") {
            r.align = 1;
        } else if (w == "trqr") {
            r.align = 2;
        } else if (w == "trql") {
            r.align = 0;
        } else if (w == "trhdr") {
            r.header = true;
        } else if (w == "trrh") {
            r.height = std::clamp(p, -kMaxLength, kMaxLength);
        } else if (w == "trpaddl") {
            r.padding = std::clamp(p, 0, 5000);
        } else if (w == "trbrdrt" || w == "trbrdrl" || w == "trbrdrb" || w == "trbrdrr" || w == "trbrdrh" ||
                   w == "trbrdrv") {
            m_borderTarget = BorderTarget::Row;
        } else if (w == "clbrdrt") {
            m_borderTarget = BorderTarget::CellTop;
        } else if (w == "clbrdrl") {
            m_borderTarget = BorderTarget::CellLeft;
        } else if (w == "clbrdrb") {
            m_borderTarget = BorderTarget::CellBottom;
        } else if (w == "clbrdrr") {
            m_borderTarget = BorderTarget::CellRight;
        } else if (w == "clmgf") {
            r.pending.hFirst = true;
        } else if (w == "clmrg") {
            r.pending.hCont = true;
        } else if (w == "clvmgf") {
            r.pending.vFirst = true;
        } else if (w == "clvmrg") {
            r.pending.vCont = true;
        } else if (w == "clvertalt") {
            r.pending.vAlign = 0;
        } else if (w == "clvertalc") {
            r.pending.vAlign = 1;
        } else if (w == "clvertalb") {
            r.pending.vAlign = 2;
        } else if (w == "clcbpat") {
            r.pending.background = p;
        } else if (w == "cellx") {
            if (r.cells.size() >= kMaxTableColumns)
                throw RtfError(QStringLiteral("Eine Tabelle der RTF-Datei hat mehr als 200 Spalten."));
            // \cellx closes the pending cell definition at its right edge; the next one starts
            // fresh.
            r.pending.right = std::clamp(p, -kMaxLength, kMaxLength);
            r.cells << r.pending;
            r.pending = CellDef();
            m_borderTarget = BorderTarget::None;
        }
        return true;
    }

    bool specialWord(const QByteArray &w, int)
    {
        static const QHash<QByteArray, char16_t> chars = {
            {"emdash", 0x2014},  {"endash", 0x2013},    {"bullet", 0x2022}, {"lquote", 0x2018},
            {"rquote", 0x2019},  {"ldblquote", 0x201C}, {"rdblquote", 0x201D}, {"emspace", 0x2003},
            {"enspace", 0x2002}, {"qmspace", 0x2005},
        };
        if (w == "tab") {
            text(QStringLiteral("\t"));
        } else if (w == "line") {
            text(QString(QChar::LineSeparator));
        } else if (w == "par") {
            endParagraph();
        } else if (w == "page") {
            pageBreak();
        } else if (w == "cell") {
            // \cell always means depth 1, \nestcell at least 2.
            endCell(1);
        } else if (w == "nestcell") {
            endCell(std::max(2, st().itap));
        } else if (w == "row") {
            endRow(1);
        } else if (w == "nestrow") {
            endRow(std::clamp(st().itap, 2, kMaxTableDepth));
        } else if (chars.contains(w)) {
            text(QString(QChar(chars.value(w))));
        } else if (w == "chpgn") {
            insertObject(QStringLiteral("PAGE"));
        } else if (w == "chdate" || w == "chdpl" || w == "chdpa") {
            insertObject(QStringLiteral("DATUM"));
        } else if (w == "chtime") {
            insertObject(QStringLiteral("ZEIT"));
        } else {
            return false;
        }
        return true;
    }

    // ---- text
    QString decodeBytes(const QByteArray &bytes)
    {
        // The current font's code page wins over the document's; one known neither to the dbf
        // tables nor to Qt decodes as 1252.
        int cp = m_codePage;
        const State &s = m_states.back();
        if (s.font >= 0 && m_fontCodePages.value(s.font, 0) > 0)
            cp = m_fontCodePages.value(s.font);
        if (dbf::isSupportedCodePage(cp))
            return dbf::decode(bytes, cp);
        QStringDecoder dec(QByteArray("windows-" + QByteArray::number(cp)).constData());
        if (dec.isValid())
            return dec.decode(bytes);
        return dbf::decode(bytes, 1252);
    }

    void text(const QString &t)
    {
        // Routes decoded text by destination; only body text becomes runs.
        State &s = st();
        switch (s.dest) {
        case Dest::FontTable: {
            for (const QChar ch : t) {
                if (ch == u';') {
                    // A ";" ends a font name and stores it with its code page, at most 10000
                    // fonts; names are cut at 200 characters.
                    if (m_fontIndex >= 0 && m_fonts.size() < 10000) {
                        m_fonts.insert(m_fontIndex, m_fontName.trimmed());
                        m_fontCodePages.insert(m_fontIndex, m_fontCodePage);
                    }
                    m_fontName.clear();
                } else if (m_fontName.size() < 200) {
                    m_fontName += ch;
                }
            }
            return;
        }
        case Dest::ColorTable:
            for (const QChar ch : t) {
                if (ch == u';' && m_colors.size() < 10000) {
                    // an entry without values (usually the first) is "auto"
                    m_colors << (m_colorHasValue ? m_colorPending : QColor());
                    m_colorPending = QColor(0, 0, 0);
                    m_colorHasValue = false;
                }
            }
            return;
        case Dest::FieldInst:
            // The field's format is that of its first non-blank instruction text, so its markers
            // look like the instruction.
            if (!m_fields[s.field].formatSet && !t.trimmed().isEmpty()) {
                m_fields[s.field].format = s.chr;
                m_fields[s.field].formatSet = true;
            }
            if (s.collect && s.collect->size() < 100000)
                s.collect->append(t);
            return;
        case Dest::Collect:
            if (s.collect && s.collect->size() < 1000000)
                s.collect->append(t);
            return;
        case Dest::DocVar:
            return;
        case Dest::StyleEntry:
            for (const QChar ch : t) {
                if (m_style.nameDone)
                    break;
                if (m_style.name.size() > kMaxStyleName) {
                    m_style.tooLong = true;
                    break;
                }
                if (ch.unicode() >= 0x20 && ch != QChar::ObjectReplacementCharacter &&
                    ch.unicode() != 0xFFFE && ch.unicode() != 0xFFFF)
                    m_style.name += ch;
            }
            return;
        case Dest::Body:
            break;
        default:
            return;
        }
        // Hidden text and groups without a target text are dropped.
        if (s.hidden || !s.text)
            return;
        QString clean;
        clean.reserve(t.size());
        for (const QChar ch : t) {
            if (ch == u'\t' || ch == QChar::LineSeparator || (ch.unicode() >= 0x20 && ch != QChar::ObjectReplacementCharacter &&
                                                              ch != QChar::ParagraphSeparator && ch.unicode() != 0xFFFE &&
                                                              ch.unicode() != 0xFFFF))
                clean += ch;
        }
        if (clean.isEmpty())
            return;
        QTextCharFormat f = s.chr;
        if (!s.href.isEmpty()) {
            f.setAnchor(true);
            f.setAnchorHref(s.href);
        }
        TextModel &tm = *s.text;
        QList<Run> &runs = tm.pending.runs;
        tm.pendingUsed = true;
        // Runs of the same format merge, so each becomes one insertText call.
        if (!runs.isEmpty() && runs.back().kind == Run::Text && runs.back().format == f)
            runs.back().text += clean;
        else
            runs << Run{Run::Text, clean, f};
    }

    void addRun(Run run)
    {
        State &s = st();
        if (!s.text)
            return;
        s.text->pending.runs << std::move(run);
        s.text->pendingUsed = true;
    }

    static QTextCharFormat ObjectFormat(const QTextCharFormat &base, int type)
    {
        // Object characters keep only their plain format, without link, plus their object type and
        // AlignBottom.
        QTextCharFormat f = PlainCharFormat(base);
        f.setAnchor(false);
        f.clearProperty(QTextFormat::IsAnchor);
        f.clearProperty(QTextFormat::AnchorHref);
        f.setObjectType(type);
        f.setVerticalAlignment(QTextCharFormat::AlignBottom);
        return f;
    }

    void insertObject(const QString &name, const QString &params = QString(), const QString &source = QString(),
                      bool checked = false, const QTextCharFormat *format = nullptr)
    {
        // A hidden object is dropped.
        if (st().hidden)
            return;
        QTextCharFormat f = ObjectFormat(format ? *format : st().chr, TextObject);
        f.setProperty(PropObjectName, name);
        if (!params.isNull())
            f.setProperty(PropObjectParams, params);
        if (!source.isNull())
            f.setProperty(PropObjectSource, source);
        if (checked)
            f.setProperty(PropObjectChecked, true);
        addRun(Run{Run::Object, QString(QChar::ObjectReplacementCharacter), f});
    }

    void insertMarker(int type, const QString &name, const QString &kind, const QTextCharFormat &base)
    {
        QTextCharFormat f = ObjectFormat(base, type);
        f.setProperty(PropFieldName, name);
        // A marker without a kind is a merge field.
        f.setProperty(PropFieldKind, kind.isEmpty() ? MergeFieldKind() : kind);
        addRun(Run{Run::Object, QString(QChar::ObjectReplacementCharacter), f});
    }

    void finishMarker(const State &ending)
    {
        if (m_states.empty())
            return;
        const KxBag &bag = *ending.bag;
        // A marker group without a name makes no marker.
        if (bag.name.isEmpty())
            return;
        insertMarker(ending.marker == 0 ? FieldStartObject : FieldEndObject, bag.name, bag.kind, ending.chr);
    }

    // ---- fields
    static QStringList FieldArguments(const QString &instruction)
    {
        // At most 20 arguments: quoted ones may hold blanks and backslash-escaped characters,
        // others end at a blank. E.g. MERGEFIELD "Name 1" \* MERGEFORMAT gives MERGEFIELD, Name 1,
        // \*, MERGEFORMAT.
        QStringList out;
        const QString t = instruction.trimmed();
        qsizetype i = 0;
        while (i < t.size() && out.size() < 20) {
            while (i < t.size() && t.at(i).isSpace())
                ++i;
            if (i >= t.size())
                break;
            QString arg;
            if (t.at(i) == u'"') {
                ++i;
                while (i < t.size() && t.at(i) != u'"') {
                    if (t.at(i) == u'\\' && i + 1 < t.size())
                        ++i;
                    arg += t.at(i);
                    ++i;
                }
                ++i;
            } else {
                while (i < t.size() && !t.at(i).isSpace())
                    arg += t.at(i++);
            }
            out << arg;
        }
        return out;
    }

    void resolveField(FieldModel &f)
    {
        // Resolved once; later calls keep the first result.
        if (f.type != FieldModel::Type::Unknown)
            return;
        const QStringList args = FieldArguments(f.instruction);
        const QString keyword = args.value(0).toUpper();
        f.type = FieldModel::Type::Other;
        // Our kind wins: a MERGEFIELD with a kx kind or any field marked as edit field keeps that
        // kind, with the kx name before the instruction's.
        if (!f.kx.kind.isEmpty() && (keyword == u"MERGEFIELD" || f.kx.kind == EditFieldKind())) {
            f.type = f.kx.kind == EditFieldKind() ? FieldModel::Type::Edit : FieldModel::Type::Merge;
            f.name = !f.kx.name.isEmpty() ? f.kx.name : args.value(1);
        } else if (keyword == u"MERGEFIELD") {
            f.type = FieldModel::Type::Merge;
            f.name = args.value(1);
        } else if (keyword == u"FORMTEXT") {
            f.type = FieldModel::Type::Edit;
            // Form text fields become edit fields named by \ffname, or "Feld" without one.
            f.name = f.ffname.trimmed().isEmpty() ? QStringLiteral("Feld") : f.ffname.trimmed();
        } else if (keyword == u"HYPERLINK") {
            f.type = FieldModel::Type::Link;
            // The target is the first argument that is no switch; a switch skips its own argument,
            // e.g. HYPERLINK \o "tip" "url" gives url.
            for (qsizetype i = 1; i < args.size(); ++i) {
                if (!args.at(i).startsWith(u'\\')) {
                    f.href = args.at(i);
                    break;
                }
                ++i; // a switch with its argument
            }
        } else if (!f.kx.name.isEmpty()) {
            f.type = FieldModel::Type::Object;
            f.name = f.kx.name;
        } else {
            static const QHash<QString, QString> objects = {
                {QStringLiteral("PAGE"), QStringLiteral("PAGE")},
                {QStringLiteral("NUMPAGES"), QStringLiteral("NUMPAGES")},
                {QStringLiteral("SECTIONPAGES"), QStringLiteral("NUMPAGES")},
                {QStringLiteral("DATE"), QStringLiteral("DATUM")},
                {QStringLiteral("CREATEDATE"), QStringLiteral("DATUM")},
                {QStringLiteral("PRINTDATE"), QStringLiteral("DATUM")},
                {QStringLiteral("TIME"), QStringLiteral("ZEIT")},
                {QStringLiteral("FILENAME"), QStringLiteral("DATEINAME")},
                {QStringLiteral("NUMWORDS"), QStringLiteral("WORTZAHL")},
                {QStringLiteral("FORMCHECKBOX"), QStringLiteral("FORMCHECKBOX")},
            };
            if (objects.contains(keyword)) {
                f.type = FieldModel::Type::Object;
                f.name = objects.value(keyword);
            }
        }
        // A merge or edit field without a name falls back to Other, and its result is read as
        // plain text.
        if ((f.type == FieldModel::Type::Merge || f.type == FieldModel::Type::Edit) && f.name.trimmed().isEmpty())
            f.type = FieldModel::Type::Other;
    }

    void startFieldResult(State &s)
    {
        // Runs when \fldrslt opens: merge and edit fields get their start marker, a link sets the
        // href of the result group, an object inserts its character and skips the result, others
        // read the result as plain text.
        FieldModel &f = m_fields[s.field];
        resolveField(f);
        s.dest = Dest::Body;
        const QTextCharFormat base = f.formatSet ? f.format : s.chr;
        switch (f.type) {
        case FieldModel::Type::Merge:
        case FieldModel::Type::Edit:
            if (!f.done && s.text) {
                insertMarker(FieldStartObject, f.name,
                             f.type == FieldModel::Type::Edit ? EditFieldKind() : MergeFieldKind(), base);
                // The start's run index lets finishField find the result text after it.
                f.startRun = s.text->pending.runs.size() - 1;
                f.startInPending = true;
                f.text = s.text;
            }
            break;
        case FieldModel::Type::Link:
            s.href = f.href;
            break;
        case FieldModel::Type::Object:
            if (!f.done)
                insertFieldObject(f, base);
            s.dest = Dest::Skip;
            break;
        default:
            break;
        }
    }

    void insertFieldObject(FieldModel &f, const QTextCharFormat &base)
    {
        f.done = true;
        bool checked = false;
        QString params = f.kx.params.isEmpty() ? QString() : f.kx.params;
        if (f.name == u"FORMCHECKBOX" && f.kx.name.isEmpty())
            checked = f.ffres == 1 || ((f.ffres < 0 || f.ffres == 25) && f.ffdefres == 1);
        else
            checked = f.kx.checked.trimmed() == u"1";
        insertObject(f.name, params, f.kx.source.isEmpty() ? QString() : f.kx.source, checked, &base);
    }

    void finishField(int index, const State &ending)
    {
        // An object that had no result gets its character now; a merge or edit field gets its end
        // marker in the text its start went to.
        FieldModel &f = m_fields[index];
        resolveField(f);
        if (m_states.empty())
            return;
        const QTextCharFormat base = f.formatSet ? f.format : ending.chr;
        if (f.type == FieldModel::Type::Object && !f.done) {
            insertFieldObject(f, base);
            return;
        }
        if ((f.type == FieldModel::Type::Merge || f.type == FieldModel::Type::Edit) && f.startRun >= 0 && f.text) {
            TextModel &tm = *f.text;
            // The result is looked at only while the start is still in the pending paragraph.
            if (f.startInPending && f.startRun < tm.pending.runs.size()) {
                // a result that only shows the field's name is no content
                QString shown;
                bool onlyText = true;
                for (qsizetype i = f.startRun + 1; i < tm.pending.runs.size(); ++i) {
                    onlyText = onlyText && tm.pending.runs.at(i).kind == Run::Text;
                    shown += tm.pending.runs.at(i).text;
                }
                // E.g. the result «Name» or <<Name>> of MERGEFIELD Name is removed, leaving start
                // and end markers side by side.
                if (onlyText && (shown == QStringLiteral("«") + f.name + QStringLiteral("»") ||
                                 shown == QStringLiteral("<<") + f.name + QStringLiteral(">>")))
                    tm.pending.runs.resize(f.startRun + 1);
            }
            // the end marker goes into the text the field began in
            State &s = st();
            // The end marker goes to the field's text even when the result group writes elsewhere,
            // and the state's target is restored.
            TextModel *keep = s.text;
            s.text = f.text;
            insertMarker(FieldEndObject, f.name, f.type == FieldModel::Type::Edit ? EditFieldKind() : MergeFieldKind(),
                         base);
            s.text = keep;
        }
    }

    // ---- pictures
    void finishPicture(const State &ending)
    {
        // Turns the collected bytes into a document image, \bin bytes before hex; "other" kinds
        // and unreadable images are left out.
        if (m_states.empty())
            return;
        PictModel &p = m_picts[ending.pict];
        QByteArray bytes = p.binary.isEmpty() ? QByteArray::fromHex(p.hex) : p.binary;
        p.hex.clear();
        if (bytes.isEmpty() || p.kind == "other")
            return;
        if (p.kind == "dib" && bytes.size() >= 40) {
            // a device-independent bitmap: the file header of a BMP in front
            const quint32 headerSize = quint32(uchar(bytes[0])) | quint32(uchar(bytes[1])) << 8 |
                                       quint32(uchar(bytes[2])) << 16 | quint32(uchar(bytes[3])) << 24;
            const quint32 bitCount = quint32(uchar(bytes[14])) | quint32(uchar(bytes[15])) << 8;
            quint32 colors = quint32(uchar(bytes[32])) | quint32(uchar(bytes[33])) << 8 |
                             quint32(uchar(bytes[34])) << 16 | quint32(uchar(bytes[35])) << 24;
            if (colors == 0 && bitCount <= 8)
                colors = 1u << bitCount;
            const quint32 offset = 14 + std::min<quint32>(headerSize, 1024) + 4 * std::min<quint32>(colors, 256);
            const quint32 size = quint32(bytes.size()) + 14;
            QByteArray file("BM");
            auto put32 = [&](quint32 v) {
                for (int i = 0; i < 4; ++i)
                    file.append(char((v >> (8 * i)) & 0xFF));
            };
            put32(size);
            put32(0);
            put32(offset);
            bytes = file + bytes;
        }
        QString name = p.kx.name.trimmed();
        // Bytes equal to those already stored under the kx name reuse that image.
        if (!name.isEmpty() && m_doc.imageData(name) == bytes) {
            // the same picture again
        } else {
            QString error;
            name = m_doc.addImage(bytes, &error, name);
            if (name.isEmpty())
                return; // no picture Qt can read: left out
        }
        // A shape whose picture was taken skips its fallback result.
        if (ending.shape >= 0 && ending.shape < m_shapes.size())
            m_shapes[ending.shape] = true;
        const State &s = st();
        // Inside a page object the picture becomes its image and no run is added.
        if (s.pageObject >= 0 || s.dest == Dest::KxPageObject) {
            const int index = s.pageObject >= 0 ? s.pageObject : ending.pageObject;
            if (index >= 0)
                m_pageObjects[index].image = name;
            return;
        }
        QTextImageFormat img;
        img.setName(name);
        // Our exact sizes are thousandths of a twip, e.g. 1440000 is 1440 twips.
        if (p.kxw >= 0)
            img.setWidth(TwipsToLayout(std::clamp<qint64>(p.kxw, 0, qint64(kMaxLength) * 1000) / 1000.0));
        if (p.kxh >= 0)
            img.setHeight(TwipsToLayout(std::clamp<qint64>(p.kxh, 0, qint64(kMaxLength) * 1000) / 1000.0));
        // Without our sizes: the goal size in twips, else pixels at 15 twips each (96 dpi), then
        // scaled and capped at kMaxLength; \kxnowidth or \kxnoheight leave that dimension to the
        // image, \kxautosize both.
        if (!p.autosize && p.kxw < 0 && p.kxh < 0) {
            double w = p.goalw > 0 ? p.goalw : 0;
            double h = p.goalh > 0 ? p.goalh : 0;
            if (w <= 0 || h <= 0) {
                QImage image;
                image.loadFromData(bytes);
                w = image.width() * 15.0; // pixels at 96 dpi
                h = image.height() * 15.0;
            }
            w = std::min<double>(w * p.scalex / 100.0, kMaxLength);
            h = std::min<double>(h * p.scaley / 100.0, kMaxLength);
            if (!p.noWidth)
                img.setWidth(TwipsToLayout(w));
            if (!p.noHeight)
                img.setHeight(TwipsToLayout(h));
        }
        if (!s.hidden)
            addRun(Run{Run::Image, QString(QChar::ObjectReplacementCharacter), img});
    }

    // ---- paragraphs and tables
    int depthOf(const State &s) const
    {
        // \itap gives the depth, \intbl alone means 1.
        if (s.itap > 0)
            return s.itap;
        return s.intbl ? 1 : 0;
    }

    Para takeParagraph(const State &s, TextModel &tm)
    {
        // The paragraph takes the block format of the state at its end, since paragraph properties
        // apply to the paragraph they end.
        Para p = std::move(tm.pending);
        tm.pending = Para();
        tm.pendingUsed = false;
        p.bf = s.bf;
        if (tm.breakBefore) {
            p.bf.setPageBreakPolicy(p.bf.pageBreakPolicy() | QTextFormat::PageBreak_AlwaysBefore);
            tm.breakBefore = false;
        }
        // Our exact distance first, then proportional from \kxslpct in hundredths of percent or
        // from \sl in 240ths (\sl360\slmult1 gives 150 %); otherwise a positive \sl is a minimum
        // and a negative one an exact height.
        if (s.sldist >= 0) {
            p.bf.setLineHeight(TwipsToLayout(s.sldist), QTextBlockFormat::LineDistanceHeight);
        } else if (s.slmult == 1 && s.sl != 0) {
            const double pct = s.slpct >= 0 ? s.slpct / 100.0 : std::abs(s.sl) * 100.0 / 240.0;
            p.bf.setLineHeight(pct, QTextBlockFormat::ProportionalHeight);
        } else if (s.sl > 0) {
            p.bf.setLineHeight(TwipsToLayout(s.sl), QTextBlockFormat::MinimumHeight);
        } else if (s.sl < 0) {
            p.bf.setLineHeight(TwipsToLayout(-s.sl), QTextBlockFormat::FixedHeight);
        }
        if (s.borderWidth > 0) {
            p.bf.setProperty(PropBorderWidth, s.borderWidth);
            if (colorAt(s.borderColor).isValid())
                p.bf.setProperty(PropBorderColor, colorAt(s.borderColor));
        }
        QTextCharFormat mark = s.chr;
        mark.setAnchor(false);
        mark.clearProperty(QTextFormat::IsAnchor);
        mark.clearProperty(QTextFormat::AnchorHref);
        p.mark = mark;
        // lists
        if (s.ls > 0) {
            // \ls leads via the override table to the list definition; nfc 255 gives no list, 0..4
            // numbered styles, anything else a bullet shaped by the level text.
            const int listId = m_lsToList.value(s.ls, 0);
            int nfc = 23;
            QString bulletText;
            for (const ListDef &d : m_listDefs) {
                if (d.id == listId && s.ilvl < d.levels.size()) {
                    nfc = d.levels.at(s.ilvl).nfc;
                    bulletText = d.levels.at(s.ilvl).text;
                }
            }
            if (nfc != 255) {
                QTextListFormat lf;
                switch (nfc) {
                case 0:
                    lf.setStyle(QTextListFormat::ListDecimal);
                    break;
                case 1:
                    lf.setStyle(QTextListFormat::ListUpperRoman);
                    break;
                case 2:
                    lf.setStyle(QTextListFormat::ListLowerRoman);
                    break;
                case 3:
                    lf.setStyle(QTextListFormat::ListUpperAlpha);
                    break;
                case 4:
                    lf.setStyle(QTextListFormat::ListLowerAlpha);
                    break;
                default: {
                    QTextListFormat::Style style = QTextListFormat::ListDisc;
                    // The last circle- or square-like character of the level text picks the shape;
                    // otherwise a disc.
                    for (const QChar ch : bulletText) {
                        if (ch == u'o' || ch.unicode() == 0x25E6 || ch.unicode() == 0x25CB)
                            style = QTextListFormat::ListCircle;
                        else if (ch.unicode() == 0x25AA || ch.unicode() == 0x25A0 || ch.unicode() == 0xF0A7 ||
                                 ch == u'§')
                            style = QTextListFormat::ListSquare;
                    }
                    lf.setStyle(style);
                    break;
                }
                }
                lf.setIndent(s.listIndent >= 0 ? s.listIndent : s.ilvl + 1);
                p.listFormat = lf;
                // The key, e.g. "ls2/0", joins paragraphs of the same list and level into one
                // QTextList.
                p.listKey = QStringLiteral("ls%1/%2").arg(s.ls).arg(s.ilvl);
            }
        } else if (s.pnStyle != 0) {
            QTextListFormat lf;
            lf.setStyle(QTextListFormat::Style(s.pnStyle));
            lf.setIndent(s.pnLevel + 1);
            p.listFormat = lf;
            p.listKey = QStringLiteral("pn%1/%2").arg(s.pnStyle).arg(s.pnLevel);
        }
        // In foreign files the list's indentation replaces the paragraph's left margin and
        // first-line indent; files written here keep them.
        if (!m_own && !p.listKey.isEmpty()) {
            // the list's own indentation takes the place of the paragraph's
            p.bf.clearProperty(QTextFormat::BlockLeftMargin);
            p.bf.clearProperty(QTextFormat::TextIndent);
        }
        return p;
    }

    void openTablesTo(TextModel &tm, int depth)
    {
        // Adjusts the open-table stack to depth, closing inner tables or opening new ones inside
        // the current cell.
        if (depth > kMaxTableDepth)
            throw RtfError(QStringLiteral("Die Tabellen der RTF-Datei sind zu tief verschachtelt."));
        while (tm.open.size() > depth)
            closeTable(tm);
        while (tm.open.size() < depth) {
            auto table = std::make_shared<TableModel>();
            container(tm).push_back(table);
            tm.open.push_back(table.get());
        }
    }

    QList<Block> &container(TextModel &tm)
    {
        // Blocks go into the innermost open table's pending cell, marking it used, else into the
        // text's top level.
        if (tm.open.isEmpty())
            return tm.blocks;
        TableModel *t = tm.open.back();
        t->pendingCell.used = true;
        return t->pendingCell.blocks;
    }

    void closeTable(TextModel &tm)
    {
        TableModel *t = tm.open.back();
        // A table closed without \row keeps its last cells as a row with the previous row's
        // properties.
        if (t->pendingCell.used || !t->pendingCells.isEmpty()) {
            if (t->pendingCell.used)
                t->pendingCells << t->pendingCell;
            t->pendingCell = CellModel();
            RowModel row{t->pendingCells, t->lastProps};
            t->pendingCells.clear();
            t->rows << row;
        }
        tm.open.pop_back();
    }

    void endParagraph()
    {
        State &s = st();
        // \par: the paragraph goes to the table depth the state says, opening or closing tables
        // first.
        if (s.dest != Dest::Body || !s.text)
            return;
        TextModel &tm = *s.text;
        Para p = takeParagraph(s, tm);
        openTablesTo(tm, depthOf(s));
        container(tm).push_back(std::move(p));
    }

    void pageBreak()
    {
        State &s = st();
        if (s.dest != Dest::Body || !s.text)
            return;
        TextModel &tm = *s.text;
        // \page ends a non-empty paragraph and makes the next paragraph begin a page.
        if (tm.pendingUsed && !tm.pending.runs.isEmpty()) {
            endParagraph();
        }
        tm.breakBefore = true;
    }

    void endCell(int depth)
    {
        State &s = st();
        if (s.dest != Dest::Body || !s.text)
            return;
        TextModel &tm = *s.text;
        Para p = takeParagraph(s, tm);
        // The paragraph goes into the current cell, which then joins the row's pending cells.
        openTablesTo(tm, std::max(depth, 1));
        container(tm).push_back(std::move(p));
        TableModel *t = tm.open.back();
        if (t->pendingCells.size() >= kMaxTableColumns)
            throw RtfError(QStringLiteral("Eine Tabelle der RTF-Datei hat mehr als 200 Spalten."));
        t->pendingCells << t->pendingCell;
        t->pendingCell = CellModel();
    }

    void endRow(int depth)
    {
        State &s = st();
        // Also runs inside \nesttableprops, where a nested row's definition follows its cells.
        if (!s.text || (s.dest != Dest::Body && !s.nestProps))
            return;
        TextModel &tm = *s.text;
        // Deeper tables close; a used pending cell joins the row, which is stored with its depth's
        // definition.
        if (tm.open.size() < depth)
            return; // a row without cells
        while (tm.open.size() > depth)
            closeTable(tm);
        TableModel *t = tm.open.back();
        if (t->pendingCell.used) {
            t->pendingCells << t->pendingCell;
            t->pendingCell = CellModel();
        }
        if (t->rows.size() >= kMaxTableRows)
            throw RtfError(QStringLiteral("Eine Tabelle der RTF-Datei hat mehr als 5000 Zeilen."));
        const RowProps &props = m_rowProps[std::clamp(depth, 1, kMaxTableDepth)];
        t->rows << RowModel{t->pendingCells, props};
        t->lastProps = props;
        t->pendingCells.clear();
    }

    void finishText(TextModel &tm, const State &s)
    {
        // The last paragraph is kept only with runs; all open tables close.
        if (tm.pendingUsed && !tm.pending.runs.isEmpty()) {
            Para p = takeParagraph(s, tm);
            openTablesTo(tm, 0);
            container(tm).push_back(std::move(p));
        }
        while (!tm.open.isEmpty())
            closeTable(tm);
    }

    // ---- building the texts
    void build()
    {
        // Paper is set only when both sizes were read, landscape swapping them back.
        if (m_paperW > 0 && m_paperH > 0) {
            m_doc.page.landscape = m_landscape;
            m_doc.page.width = m_landscape ? m_paperH : m_paperW;
            m_doc.page.height = m_landscape ? m_paperW : m_paperH;
        } else {
            m_doc.page.landscape = m_landscape;
        }
        // Parts in m_texts order: 1 first header, 2 header, 3 first footer, 4 footer; only those
        // whose group occurred are built.
        const Part parts[] = {Part::FirstHeader, Part::Header, Part::FirstFooter, Part::Footer};
        buildText(m_doc.body(), m_texts[0]);
        for (int i = 0; i < 4; ++i) {
            if (!m_textUsed[i + 1])
                continue;
            buildText(m_doc.ensurePart(parts[i]), m_texts[i + 1]);
        }
    }

    QFont defaultFont(const TextModel &tm) const
    {
        QFont font = Document::DefaultFont();
        // The text's \kxdeffont, else \defchp's font, else \deff; the size likewise, else 11 pt
        // for files written here and 12 pt for others.
        const int index = tm.defFont >= 0 ? tm.defFont : (m_defchpFont >= 0 ? m_defchpFont : m_deff);
        if (m_fonts.contains(index) && !m_fonts.value(index).isEmpty())
            font.setFamilies({m_fonts.value(index)});
        const int size = tm.defSize > 0 ? tm.defSize : (m_defchpSize > 0 ? m_defchpSize : (m_own ? 22 : 24));
        font.setPointSizeF(size / 2.0);
        return font;
    }

    void buildText(QTextDocument *doc, TextModel &tm)
    {
        doc->setDefaultFont(defaultFont(tm));
        // Lists are cleared per text, so no list spans two texts.
        m_lists.clear();
        QTextCursor c(doc);
        bool fresh = true;
        buildBlocks(c, tm.blocks, fresh, 0);
    }

    void buildBlocks(QTextCursor &c, const QList<Block> &blocks, bool &fresh, int depth)
    {
        // fresh means the cursor stands in an empty block the next paragraph takes over: at the
        // start and after a table; otherwise a block is inserted.
        for (const Block &b : blocks) {
            if (const Para *p = std::get_if<Para>(&b)) {
                buildParagraph(c, *p, fresh);
                fresh = false;
            } else {
                buildTable(c, *std::get<std::shared_ptr<TableModel>>(b), depth + 1);
                fresh = true;
            }
        }
    }

    void buildParagraph(QTextCursor &c, const Para &p, bool fresh)
    {
        if (fresh) {
            c.setBlockFormat(p.bf);
            c.mergeBlockCharFormat(p.mark);
        } else {
            c.insertBlock(p.bf, p.mark);
        }
        // The first paragraph with a key creates the list, later ones join it.
        if (!p.listKey.isEmpty()) {
            if (QTextList *list = m_lists.value(p.listKey))
                list->add(c.block());
            else
                m_lists.insert(p.listKey, c.createList(p.listFormat));
        }
        for (const Run &r : p.runs) {
            if (r.kind == Run::Image)
                c.insertImage(r.format.toImageFormat());
            else
                c.insertText(r.text, r.format);
        }
    }

    struct GridCell
    {
        int row = 0, column = 0, rowSpan = 1, columnSpan = 1;
        const CellModel *content = nullptr;
        const CellDef *def = nullptr;
        const RowProps *props = nullptr;
    };

    void buildTable(QTextCursor &c, const TableModel &t, int depth)
    {
        // Every distinct right edge of every row becomes a column boundary, each cell spans the
        // columns between its edges, and merge flags join cells across columns or rows; then the
        // table is inserted, merged, formatted and filled recursively.
        if (depth > kMaxTableDepth)
            throw RtfError(QStringLiteral("Die Tabellen der RTF-Datei sind zu tief verschachtelt."));
        if (t.rows.isEmpty())
            return;
        // the columns: every right edge of every row
        QList<QList<int>> rights;
        QList<int> edges;
        int left = INT_MAX;
        for (const RowModel &row : t.rows) {
            QList<int> r;
            int last = row.props.left;
            left = std::min(left, row.props.left);
            // Cells without a definition are 1440 twips wide; an edge not past the previous is
            // moved 1 twip beyond it.
            const int count = int(std::max(row.cells.size(), row.props.cells.size()));
            for (int i = 0; i < count; ++i) {
                int right = i < row.props.cells.size() ? row.props.cells.at(i).right : last + 1440;
                if (right <= last)
                    right = last + 1;
                r << right;
                last = right;
            }
            rights << r;
            edges << r;
        }
        std::sort(edges.begin(), edges.end());
        edges.erase(std::unique(edges.begin(), edges.end()), edges.end());
        if (edges.size() > kMaxTableColumns)
            throw RtfError(QStringLiteral("Eine Tabelle der RTF-Datei hat mehr als 200 Spalten."));
        const int rows = int(t.rows.size());
        const int columns = std::max<int>(1, int(edges.size()));
        QList<GridCell> cells;
        QList<QList<int>> owner(rows, QList<int>(columns, -1)); // index into cells
        for (int r = 0; r < rows; ++r) {
            const RowModel &row = t.rows.at(r);
            int start = row.props.left;
            for (int i = 0; i < rights.at(r).size(); ++i) {
                const int right = rights.at(r).at(i);
                // c0 is the first edge past the cell's left, c1 the edge at its right: edges 1000,
                // 2000, 3000 and a cell from 1000 to 3000 give c0 1, c1 2, span 2.
                const int c0 = int(std::upper_bound(edges.begin(), edges.end(), start) - edges.begin());
                const int c1 = int(std::lower_bound(edges.begin(), edges.end(), right) - edges.begin());
                start = right;
                if (c0 >= columns || c1 < c0)
                    continue;
                const CellDef *def = i < row.props.cells.size() ? &row.props.cells.at(i) : nullptr;
                const CellModel *content = i < row.cells.size() ? &row.cells.at(i) : nullptr;
                const int span = std::min(c1, columns - 1) - c0 + 1;
                // \clmrg extends the cell on its left in the same row.
                if (def && def->hCont && c0 > 0 && owner[r][c0 - 1] >= 0) {
                    GridCell &g = cells[owner[r][c0 - 1]];
                    if (g.row == r) {
                        g.columnSpan += span;
                        for (int k = c0; k < c0 + span; ++k)
                            owner[r][k] = owner[r][c0 - 1];
                        continue;
                    }
                }
                // \clvmrg extends the cell above when it starts in this column and ends just above
                // this row.
                if (def && def->vCont && r > 0 && owner[r - 1][c0] >= 0) {
                    GridCell &g = cells[owner[r - 1][c0]];
                    if (g.column == c0 && g.row + g.rowSpan == r) {
                        g.rowSpan += 1;
                        for (int k = c0; k < c0 + g.columnSpan && k < columns; ++k)
                            owner[r][k] = owner[r - 1][c0];
                        continue;
                    }
                }
                // A column already owned stays with its owner.
                if (owner[r][c0] >= 0)
                    continue;
                GridCell g;
                g.row = r;
                g.column = c0;
                g.columnSpan = span;
                g.content = content;
                g.def = def;
                g.props = &row.props;
                cells << g;
                for (int k = c0; k < c0 + span; ++k)
                    owner[r][k] = int(cells.size()) - 1;
            }
        }

        // the table's format: exact from our own words, else from the RTF
        QTextTableFormat tf;
        // Qt's defaults for border, padding, spacing, style and margin are cleared so only values
        // read here are set.
        tf.clearProperty(QTextFormat::FrameBorder);
        tf.clearProperty(QTextFormat::TableCellPadding);
        tf.clearProperty(QTextFormat::TableCellSpacing);
        tf.clearProperty(QTextFormat::FrameBorderStyle);
        tf.clearProperty(QTextFormat::FrameMargin);
        const RowProps &first = t.rows.first().props;
        bool exact = false;
        // The first row's \kxtbl gives the exact format; missing or failed, everything is derived
        // from the RTF instead.
        if (first.hasKx)
            exact = ApplyTableAttributes(tf, ParseAttributes(first.kx), rows, columns);
        if (!exact) {
            tf = QTextTableFormat();
            tf.clearProperty(QTextFormat::FrameBorder);
            tf.clearProperty(QTextFormat::TableCellPadding);
            tf.clearProperty(QTextFormat::TableCellSpacing);
            tf.clearProperty(QTextFormat::FrameBorderStyle);
            tf.clearProperty(QTextFormat::FrameMargin);
            deriveTableFormat(tf, t, edges, left, cells);
        }
        QTextTable *table = c.insertTable(rows, columns, tf);
        for (const GridCell &g : cells) {
            // Spans are cut to the grid.
            if (g.rowSpan > 1 || g.columnSpan > 1)
                table->mergeCells(g.row, g.column, std::min(g.rowSpan, rows - g.row),
                                  std::min(g.columnSpan, columns - g.column));
        }
        for (const GridCell &g : cells) {
            QTextTableCell cell = table->cellAt(g.row, g.column);
            // Cells covered by a merge are skipped.
            if (cell.row() != g.row || cell.column() != g.column)
                continue;
            QTextTableCellFormat cf = cell.format().toTableCellFormat();
            bool cellExact = false;
            if (exact && g.def && g.def->hasKx)
                cellExact = ApplyCellAttributes(cf, ParseAttributes(g.def->kx));
            if (!cellExact && !exact)
                deriveCellFormat(cf, g);
            cell.setFormat(cf);
            if (g.content) {
                QTextCursor cc = cell.firstCursorPosition();
                bool fresh = true;
                buildBlocks(cc, g.content->blocks, fresh, depth);
            }
        }
        // the row heights of the foreign rows belong to every cell of the row
        if (!exact) {
            // The minimum height always, the exact one too for negative heights.
            for (int r = 0; r < rows; ++r) {
                const int h = t.rows.at(r).props.height;
                if (h == 0)
                    continue;
                for (int col = 0; col < columns; ++col) {
                    QTextTableCell cell = table->cellAt(r, col);
                    if (cell.row() != r || cell.column() != col)
                        continue;
                    QTextTableCellFormat cf = cell.format().toTableCellFormat();
                    cf.setProperty(PropRowMinHeight, std::abs(h));
                    if (h < 0)
                        cf.setProperty(PropRowExactHeight, -h);
                    cell.setFormat(cf);
                }
            }
        }
        ApplyRememberedCellWidths(table);
        // The cursor moves behind the table so the next block follows it.
        c.setPosition(table->lastPosition() + 1);
    }

    QColor colorAt(int index) const
    {
        // An entry read without values is invalid, as is an index outside the table.
        return index >= 0 && index < m_colors.size() ? m_colors.at(index) : QColor();
    }

    void deriveTableFormat(QTextTableFormat &tf, const TableModel &t, const QList<int> &edges, int left,
                           const QList<GridCell> &cells) const
    {
        // Widths are the distances between consecutive edges from the leftmost row start, at least
        // 1 twip; left 0 and edges 1000, 2500 give 1000 and 1500.
        QList<QTextLength> widths;
        int last = left;
        for (const int e : edges) {
            widths << QTextLength(QTextLength::FixedLength, TwipsToLayout(std::max(1, e - last)));
            last = e;
        }
        tf.setColumnWidthConstraints(widths);
        const RowProps &first = t.rows.first().props;
        if (first.align == 1)
            tf.setAlignment(Qt::AlignHCenter);
        else if (first.align == 2)
            tf.setAlignment(Qt::AlignRight);
        // Padding from \trpaddl, else \trgaph; leading \trhdr rows become header rows.
        const int padding = first.padding >= 0 ? first.padding : (first.gap >= 0 ? first.gap : 0);
        tf.setCellPadding(TwipsToLayout(padding));
        tf.setCellSpacing(0);
        int header = 0;
        while (header < t.rows.size() && t.rows.at(header).props.header)
            ++header;
        if (header > 0)
            tf.setHeaderRowCount(header);
        // a frame: the widest line of the cells; one colour for the table
        int width = 0;
        QColor color;
        // The widest line of any cell becomes the table border, coloured by the first side with a
        // line, black when it has no colour.
        for (const GridCell &g : cells) {
            if (!g.def)
                continue;
            for (int side = 0; side < 4; ++side) {
                if (g.def->borderWidth[side] > width)
                    width = g.def->borderWidth[side];
                if (!color.isValid() && g.def->borderWidth[side] > 0)
                    color = colorAt(g.def->borderColor[side]);
            }
        }
        tf.setBorderCollapse(true);
        if (width > 0) {
            tf.setBorder(TwipsToLayout(width));
            tf.setBorderStyle(QTextFrameFormat::BorderStyle_Solid);
            tf.setBorderBrush(color.isValid() ? color : QColor(Qt::black));
        } else {
            tf.setBorder(0);
        }
    }

    void deriveCellFormat(QTextTableCellFormat &cf, const GridCell &g) const
    {
        if (!g.def)
            return;
        const CellDef &d = *g.def;
        if (d.vAlign == 1)
            cf.setVerticalAlignment(QTextCharFormat::AlignMiddle);
        else if (d.vAlign == 2)
            cf.setVerticalAlignment(QTextCharFormat::AlignBottom);
        const QColor bg = colorAt(d.background);
        if (bg.isValid())
            cf.setBackground(bg);
        const int widths[] = {QTextFormat::TableCellTopBorder, QTextFormat::TableCellLeftBorder,
                              QTextFormat::TableCellBottomBorder, QTextFormat::TableCellRightBorder};
        const int brushes[] = {QTextFormat::TableCellTopBorderBrush, QTextFormat::TableCellLeftBorderBrush,
                               QTextFormat::TableCellBottomBorderBrush, QTextFormat::TableCellRightBorderBrush};
        // A cell with a line on any side sets all four widths and brushes, zero width where a side
        // has none.
        bool any = false;
        for (int side = 0; side < 4; ++side)
            any = any || d.borderWidth[side] > 0;
        for (int side = 0; side < 4; ++side) {
            // a cell with lines on some sides only keeps them apart
            if (!any)
                break;
            cf.setProperty(widths[side], TwipsToLayout(std::max(0, d.borderWidth[side])));
            const QColor col = colorAt(d.borderColor[side]);
            cf.setProperty(brushes[side], QBrush(col.isValid() ? col : QColor(Qt::black)));
        }
    }

    Document &m_doc;
    const QByteArray &m_data;
    qsizetype m_pos = 0;
    int m_skip = 0;
    std::vector<State> m_states;
    TextModel m_texts[5]; // body, first header, header, first footer, footer
    // The body always counts as used; the others once their group appeared.
    bool m_textUsed[5] = {true, false, false, false, false};
    std::deque<FieldModel> m_fields;
    std::deque<PictModel> m_picts;
    std::deque<KxBag> m_markerBags;
    std::deque<PageObject> m_pageObjects;
    std::deque<int> m_pageObjectParagraphs; // the anchor paragraphs of m_pageObjects
    QList<int> m_anchorParagraphs;          // of the page objects taken, -1 for those on the page
    QList<bool> m_shapes;
    QString m_shapeProp;
    std::deque<QString> m_docVarParts;
    // Indexed by nesting depth 1..kMaxTableDepth; index 0 unused.
    RowProps m_rowProps[kMaxTableDepth + 1];
    BorderTarget m_borderTarget = BorderTarget::None;
    QHash<int, QString> m_fonts;
    QHash<int, int> m_fontCodePages;
    int m_fontIndex = -1;
    QString m_fontName;
    int m_fontCodePage = 0;
    QList<QColor> m_colors;
    QColor m_colorPending;
    bool m_colorHasValue = false;
    QList<ListDef> m_listDefs;
    QHash<int, int> m_lsToList;
    int m_overrideListId = 0;
    bool m_collectRaw = false;
    StyleEntry m_style;
    QHash<int, qsizetype> m_styleNumbers; // style number -> index in the document's styles
    QSet<QString> m_styleNames;           // taken, in lower case
    QHash<QString, QTextList *> m_lists;
    int m_codePage = 1252;
    int m_deff = 0;
    int m_defchpSize = 0;
    int m_defchpFont = -1;
    int m_styleFont = -1; // the style sheet's default font (\stshfloch)
    // Set by \kxrtf.
    bool m_own = false;
    int m_sections = 0;
    int m_paperW = 0, m_paperH = 0;
    bool m_landscape = false;
};

} // namespace

QByteArray SaveRtf(const Document &doc)
{
    return RtfWriter(doc).write();
}

bool LoadRtf(Document &doc, const QByteArray &bytes, QString *error)
{
    // Cleared before reading and again on failure, so a failed load leaves an empty document, not
    // a half-read one.
    doc.clear();
    try {
        RtfReader(doc, bytes).read();
    } catch (const RtfError &e) {
        doc.clear();
        if (error)
            *error = e.text;
        return false;
    }
    return true;
}

} // namespace kxwp
