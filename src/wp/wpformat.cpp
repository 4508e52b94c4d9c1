/*
 * Reads and writes documents: the program's own XML format through Writer and Reader, HTML and
 * plain text through Qt's conversions, and RTF through LoadRtf and SaveRtf. Writer emits the page
 * setup, options, variables, styles, pictures and page objects, then the body and each present
 * part, converting text lengths from layout units to twips. Reader accepts the top-level sections
 * in any order but refuses any unknown element or attribute and any value out of range by throwing
 * ReadError, which LoadDocument turns into a message after emptying the document. HTML and text
 * export work on a flattened copy of the body, in which text objects are replaced by their text
 * and field markers are gone.
 */
#include "wp/wpformat.h"
#include "base/errortexts.h"

#include "base/dbase/dbfcodepage.h"
#include "base/filewriter.h"
#include "wp/wpdocument.h"
#include "wp/wpfields.h"
#include "wp/wprtf.h"
#include "wp/wptablegrid.h"
#include "wp/wpunits.h"

#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QStringDecoder>
#include <QtCore/QXmlStreamReader>
#include <QtCore/QXmlStreamWriter>
#include <QtGui/QTextBlock>
#include <QtGui/QTextCursor>
#include <QtGui/QTextDocument>
#include <QtGui/QTextDocumentFragment>
#include <QtGui/QTextFrame>
#include <QtGui/QTextList>
#include <QtGui/QTextTable>

#include <cmath>
#include <stdexcept>

namespace kxwp {

namespace {

// The name of the root element; the reader refuses a file whose first element has another name,
// and DetectFormat looks for the same name in the first bytes.
const QString kRoot = QStringLiteral("KornalisDocument");
// Files with a higher version are refused, as are files without a version or with one below 1.
constexpr int kVersion = 1;
// Checked before each style is added, so a file may hold at most this many styles.
constexpr int kMaxStyles = 500;
// Limits of what a file may ask for.
constexpr int kMaxLength = 1000000; // twips (about 17 m)
// These bounds are checked before insertTable is called, so a file cannot make the reader allocate
// a table of arbitrary size or nest tables without limit.
constexpr int kMaxTableRows = 5000;
constexpr int kMaxTableColumns = 200;
constexpr int kMaxTableDepth = 8;
// The limit on decoded picture bytes; readImages applies it to the base64 text before decoding it.
constexpr qint64 kMaxImageFileBytes = 16LL * 1024 * 1024;

// Messages name only the file part of a path; an empty or directory path gives the word "Dokument"
// instead.
QString FileLabel(const QString &fileName)
{
    const QString name = QFileInfo(fileName).fileName();
    return name.isEmpty() ? QStringLiteral("Dokument") : name;
}

// ---------------------------------------------------------------------------------------------
// names of values

struct Named
{
    // The word written in the file.
    const char *name;
    // The Qt enum value it stands for.
    int value;
};

// Each of these tables serves both directions: NameOf when writing and namedAttr or the tab parser
// when reading, comparing names exactly, so a row added here is written and read alike.
const Named kAlign[] = {{"left", Qt::AlignLeft},
                        {"right", Qt::AlignRight},
                        {"center", Qt::AlignHCenter},
                        {"justify", Qt::AlignJustify}};
const Named kUnderline[] = {
    {"none", QTextCharFormat::NoUnderline},    {"single", QTextCharFormat::SingleUnderline},
    {"dash", QTextCharFormat::DashUnderline},  {"dot", QTextCharFormat::DotLine},
    {"dashdot", QTextCharFormat::DashDotLine}, {"dashdotdot", QTextCharFormat::DashDotDotLine},
    {"wave", QTextCharFormat::WaveUnderline},  {"spellcheck", QTextCharFormat::SpellCheckUnderline}};
// Used for character formats and for the vertical alignment of table cells.
const Named kVAlign[] = {
    {"normal", QTextCharFormat::AlignNormal},    {"super", QTextCharFormat::AlignSuperScript},
    {"sub", QTextCharFormat::AlignSubScript},    {"middle", QTextCharFormat::AlignMiddle},
    {"top", QTextCharFormat::AlignTop},          {"bottom", QTextCharFormat::AlignBottom},
    {"baseline", QTextCharFormat::AlignBaseline}};
const Named kCaps[] = {{"mixed", QFont::MixedCase},
                       {"allcaps", QFont::AllUppercase},
                       {"lower", QFont::AllLowercase},
                       {"smallcaps", QFont::SmallCaps},
                       {"capitalize", QFont::Capitalize}};
// Single height is never written; a paragraph without lineHeightType is read back as single
// height.
const Named kLineHeight[] = {{"single", QTextBlockFormat::SingleHeight},
                             {"proportional", QTextBlockFormat::ProportionalHeight},
                             {"fixed", QTextBlockFormat::FixedHeight},
                             {"minimum", QTextBlockFormat::MinimumHeight},
                             {"distance", QTextBlockFormat::LineDistanceHeight}};
const Named kListStyle[] = {{"disc", QTextListFormat::ListDisc},
                            {"circle", QTextListFormat::ListCircle},
                            {"square", QTextListFormat::ListSquare},
                            {"decimal", QTextListFormat::ListDecimal},
                            {"loweralpha", QTextListFormat::ListLowerAlpha},
                            {"upperalpha", QTextListFormat::ListUpperAlpha},
                            {"lowerroman", QTextListFormat::ListLowerRoman},
                            {"upperroman", QTextListFormat::ListUpperRoman}};
// "decimal" stands for Qt's DelimiterTab; the delimiter character is written as a third part of
// the tab text.
const Named kTabType[] = {{"left", QTextOption::LeftTab},
                          {"right", QTextOption::RightTab},
                          {"center", QTextOption::CenterTab},
                          {"decimal", QTextOption::DelimiterTab}};
const Named kBorderStyle[] = {{"none", QTextFrameFormat::BorderStyle_None},
                              {"solid", QTextFrameFormat::BorderStyle_Solid},
                              {"dashed", QTextFrameFormat::BorderStyle_Dashed},
                              {"dotted", QTextFrameFormat::BorderStyle_Dotted},
                              {"double", QTextFrameFormat::BorderStyle_Double},
                              {"dotdash", QTextFrameFormat::BorderStyle_DotDash},
                              {"dotdotdash", QTextFrameFormat::BorderStyle_DotDotDash},
                              {"groove", QTextFrameFormat::BorderStyle_Groove},
                              {"ridge", QTextFrameFormat::BorderStyle_Ridge},
                              {"inset", QTextFrameFormat::BorderStyle_Inset},
                              {"outset", QTextFrameFormat::BorderStyle_Outset}};

// Gives the name of the first row with that value, or an empty string when the table has no such
// value.
template <size_t N> QString NameOf(const Named (&table)[N], int value)
{
    for (const Named &n : table) {
        if (n.value == value)
            return QString::fromLatin1(n.name);
    }
    return QString();
}

// An opaque colour is written as "#rrggbb", any other as "#aarrggbb"; colorAttr reads both back.
QString ColorText(const QColor &c)
{
    return c.alpha() == 255 ? c.name(QColor::HexRgb) : c.name(QColor::HexArgb);
}

// Twelve significant digits: 11.5 gives "11.5" and one third gives "0.333333333333".
QString Num(double v)
{
    return QString::number(v, 'g', 12);
}

// A length of the texts (layout units) as twips in the file, and back.
QString Tw(double layoutUnits)
{
    // Rounds to thousandths of a twip, so e.g. 283.46456 twips is written as "283.465".
    return Num(std::round(LayoutToTwips(layoutUnits) * 1000.0) / 1000.0);
}

// Also used by the reader, which compares the attribute with the name of every placement; Page is
// the default and is written only implicitly.
QString PlacementName(Placement p)
{
    switch (p) {
    case Placement::PageWrap:
        return QStringLiteral("pageWrap");
    case Placement::Paragraph:
        return QStringLiteral("paragraph");
    case Placement::ParagraphWrap:
        return QStringLiteral("paragraphWrap");
    case Placement::Page:
        break;
    }
    return QStringLiteral("page");
}

QString Bool(bool v)
{
    return v ? QStringLiteral("true") : QStringLiteral("false");
}

// Also used by the reader to map the part attribute back to a Part; the body is handled separately
// by both.
QString PartName(Part p)
{
    switch (p) {
    case Part::FirstHeader:
        return QStringLiteral("firstHeader");
    case Part::Header:
        return QStringLiteral("header");
    case Part::FirstFooter:
        return QStringLiteral("firstFooter");
    case Part::Footer:
        return QStringLiteral("footer");
    }
    return QString();
}

// Fixed lengths are converted to twips, percentages written as they are, and a variable length
// becomes "auto", which lengthAttr reads back as a default QTextLength.
QString LengthText(const QTextLength &l)
{
    switch (l.type()) {
    case QTextLength::FixedLength:
        return QStringLiteral("fixed:") + Tw(l.rawValue());
    case QTextLength::PercentageLength:
        return QStringLiteral("percent:") + Num(l.rawValue());
    case QTextLength::VariableLength:
        break;
    }
    return QStringLiteral("auto");
}

// ---------------------------------------------------------------------------------------------
// Writer

class Writer
{
public:
    // Writes one document once; m_w is valid only while write runs.
    explicit Writer(const Document &doc) : m_doc(doc) {}

    // Builds the whole file in memory; the sections are written in a fixed order, pictures before
    // page objects and texts.
    QByteArray write()
    {
        QByteArray out;
        QXmlStreamWriter w(&out);
        m_w = &w;
        w.setAutoFormatting(true);
        w.setAutoFormattingIndent(1);
        w.writeStartDocument();
        w.writeStartElement(kRoot);
        w.writeAttribute(QStringLiteral("version"), QString::number(kVersion));

        // The page setup is always written, every value in twips as it is stored.
        const PageSetup &p = m_doc.page;
        w.writeStartElement(QStringLiteral("Page"));
        w.writeAttribute(QStringLiteral("width"), QString::number(p.width));
        w.writeAttribute(QStringLiteral("height"), QString::number(p.height));
        w.writeAttribute(QStringLiteral("orientation"),
                         p.landscape ? QStringLiteral("landscape") : QStringLiteral("portrait"));
        w.writeAttribute(QStringLiteral("marginLeft"), QString::number(p.marginLeft));
        w.writeAttribute(QStringLiteral("marginTop"), QString::number(p.marginTop));
        w.writeAttribute(QStringLiteral("marginRight"), QString::number(p.marginRight));
        w.writeAttribute(QStringLiteral("marginBottom"), QString::number(p.marginBottom));
        w.writeAttribute(QStringLiteral("headerMargin"), QString::number(p.headerMargin));
        w.writeAttribute(QStringLiteral("footerMargin"), QString::number(p.footerMargin));
        w.writeEndElement();

        // The element is written only when an option is on; the reader leaves a missing option at
        // the false that clear gave it.
        if (m_doc.avoidWidows || m_doc.avoidOrphans) {
            w.writeStartElement(QStringLiteral("Options"));
            if (m_doc.avoidWidows)
                w.writeAttribute(QStringLiteral("avoidWidows"), Bool(true));
            if (m_doc.avoidOrphans)
                w.writeAttribute(QStringLiteral("avoidOrphans"), Bool(true));
            w.writeEndElement();
        }

        // QMap iterates by key, so variables come out sorted by name.
        if (!m_doc.variables().isEmpty()) {
            w.writeStartElement(QStringLiteral("Variables"));
            for (auto it = m_doc.variables().constBegin(); it != m_doc.variables().constEnd(); ++it) {
                w.writeStartElement(QStringLiteral("Variable"));
                w.writeAttribute(QStringLiteral("name"), it.key());
                w.writeCharacters(it.value());
                w.writeEndElement();
            }
            w.writeEndElement();
        }

        if (!m_doc.styles.isEmpty()) {
            w.writeStartElement(QStringLiteral("Styles"));
            for (const Style &st : m_doc.styles) {
                w.writeStartElement(QStringLiteral("Style"));
                w.writeAttribute(QStringLiteral("name"), st.name);
                w.writeAttribute(QStringLiteral("kind"),
                                 st.paragraph ? QStringLiteral("paragraph") : QStringLiteral("character"));
                w.writeAttribute(QStringLiteral("font"), st.fontName);
                w.writeAttribute(QStringLiteral("size"), QString::number(st.fontSize));
                if (st.bold)
                    w.writeAttribute(QStringLiteral("bold"), Bool(true));
                if (st.italic)
                    w.writeAttribute(QStringLiteral("italic"), Bool(true));
                if (st.underline)
                    w.writeAttribute(QStringLiteral("underline"), Bool(true));
                if (st.paragraph) {
                    // Only the horizontal bits are written; kAlign has no names for vertical
                    // alignment.
                    w.writeAttribute(QStringLiteral("align"),
                                     NameOf(kAlign, int(st.alignment & Qt::AlignHorizontal_Mask)));
                    w.writeAttribute(QStringLiteral("spaceBefore"), QString::number(st.spaceBefore));
                    w.writeAttribute(QStringLiteral("spaceAfter"), QString::number(st.spaceAfter));
                }
                w.writeEndElement();
            }
            w.writeEndElement();
        }

        // Pictures must come before the texts: the reader fails on an inline picture whose data it
        // has not read yet.
        if (!m_doc.imageNames().isEmpty()) {
            w.writeStartElement(QStringLiteral("Images"));
            for (const QString &name : m_doc.imageNames()) {
                w.writeStartElement(QStringLiteral("Image"));
                w.writeAttribute(QStringLiteral("name"), name);
                w.writeCharacters(QString::fromLatin1(m_doc.imageData(name).toBase64()));
                w.writeEndElement();
            }
            w.writeEndElement();
        }

        if (!m_doc.pageObjects.isEmpty()) {
            w.writeStartElement(QStringLiteral("PageObjects"));
            for (const PageObject &o : m_doc.pageObjects) {
                w.writeStartElement(QStringLiteral("PageObject"));
                w.writeAttribute(QStringLiteral("image"), o.image);
                w.writeAttribute(QStringLiteral("page"), QString::number(o.page));
                w.writeAttribute(QStringLiteral("x"), QString::number(o.x));
                w.writeAttribute(QStringLiteral("y"), QString::number(o.y));
                w.writeAttribute(QStringLiteral("width"), QString::number(o.width));
                w.writeAttribute(QStringLiteral("height"), QString::number(o.height));
                w.writeAttribute(QStringLiteral("behindText"), Bool(o.behindText));
                if (o.placement != Placement::Page)
                    w.writeAttribute(QStringLiteral("placement"), PlacementName(o.placement));
                // Anchored objects store the number of their paragraph rather than a position; the
                // reader turns it back into that paragraph's position once the body is read. An
                // anchor of -1 is clamped to 0 and so refers to the first paragraph.
                if (IsParagraphPlacement(o.placement))
                    w.writeAttribute(QStringLiteral("paragraph"),
                                     QString::number(m_doc.body()->findBlock(qMax(o.anchor, 0)).blockNumber()));
                if (o.rotation != 0)
                    w.writeAttribute(QStringLiteral("rotation"), QString::number(o.rotation));
                w.writeEndElement();
            }
            w.writeEndElement();
        }

        // The body first, then every part that exists, in the order of AllParts.
        writeText(m_doc.body(), QStringLiteral("body"));
        for (Part p : AllParts) {
            if (QTextDocument *d = m_doc.part(p))
                writeText(d, PartName(p));
        }
        w.writeEndElement();
        w.writeEndDocument();
        return out;
    }

private:
    void writeText(QTextDocument *doc, const QString &part)
    {
        // List ids start again at 1 in each text; the reader also forgets its lists when a new
        // text starts.
        m_lists.clear();
        m_w->writeStartElement(QStringLiteral("Text"));
        m_w->writeAttribute(QStringLiteral("part"), part);
        const QFont f = doc->defaultFont();
        m_w->writeAttribute(QStringLiteral("defaultFont"), DefaultFontFamilyName(doc));
        // The size is written only when the default font has a point size; a pixel-sized font
        // gives -1.
        if (f.pointSizeF() > 0)
            m_w->writeAttribute(QStringLiteral("defaultSize"), Num(f.pointSizeF()));
        writeFrame(doc->rootFrame());
        m_w->writeEndElement();
    }

    // Tables become Table elements; other frames get no element of their own, only their
    // paragraphs are written in place.
    void writeFrame(QTextFrame *frame)
    {
        for (QTextFrame::iterator it = frame->begin(); !it.atEnd(); ++it) {
            if (QTextFrame *child = it.currentFrame()) {
                if (auto *table = qobject_cast<QTextTable *>(child))
                    writeTable(table);
                else
                    writeFrame(child);
            } else {
                writeBlock(it.currentBlock());
            }
        }
    }

    // The same walk over a cell's content, so tables nested in cells recurse through writeTable.
    void writeCell(const QTextTableCell &cell)
    {
        for (QTextFrame::iterator it = cell.begin(); !it.atEnd(); ++it) {
            if (QTextFrame *child = it.currentFrame()) {
                if (auto *table = qobject_cast<QTextTable *>(child))
                    writeTable(table);
                else
                    writeFrame(child);
            } else {
                writeBlock(it.currentBlock());
            }
        }
    }

    // Table properties are written only when the format has them set, so Qt's defaults that were
    // cleared at reading are not written back.
    void writeTable(QTextTable *table)
    {
        const QTextTableFormat tf = table->format();
        QXmlStreamWriter &w = *m_w;
        w.writeStartElement(QStringLiteral("Table"));
        w.writeAttribute(QStringLiteral("rows"), QString::number(table->rows()));
        w.writeAttribute(QStringLiteral("columns"), QString::number(table->columns()));
        if (tf.hasProperty(QTextFormat::FrameWidth))
            w.writeAttribute(QStringLiteral("width"), LengthText(tf.width()));
        if (tf.hasProperty(QTextFormat::BlockAlignment))
            w.writeAttribute(QStringLiteral("align"),
                             NameOf(kAlign, int(tf.alignment() & Qt::AlignHorizontal_Mask)));
        if (tf.hasProperty(QTextFormat::FrameBorder))
            w.writeAttribute(QStringLiteral("border"), Tw(tf.border()));
        if (tf.hasProperty(QTextFormat::FrameBorderStyle))
            w.writeAttribute(QStringLiteral("borderStyle"), NameOf(kBorderStyle, tf.borderStyle()));
        if (tf.hasProperty(QTextFormat::FrameBorderBrush))
            w.writeAttribute(QStringLiteral("borderColor"), ColorText(tf.borderBrush().color()));
        if (tf.hasProperty(QTextFormat::TableCellPadding))
            w.writeAttribute(QStringLiteral("cellPadding"), Tw(tf.cellPadding()));
        if (tf.hasProperty(QTextFormat::TableCellSpacing))
            w.writeAttribute(QStringLiteral("cellSpacing"), Tw(tf.cellSpacing()));
        if (tf.headerRowCount() > 0)
            w.writeAttribute(QStringLiteral("headerRows"), QString::number(tf.headerRowCount()));
        if (tf.hasProperty(QTextFormat::TableBorderCollapse))
            w.writeAttribute(QStringLiteral("borderCollapse"), Bool(tf.borderCollapse()));
        if (tf.hasProperty(QTextFormat::BackgroundBrush) && tf.background().style() != Qt::NoBrush)
            w.writeAttribute(QStringLiteral("background"), ColorText(tf.background().color()));
        if (tf.hasProperty(QTextFormat::FrameTopMargin))
            w.writeAttribute(QStringLiteral("spaceBefore"), Tw(tf.topMargin()));
        if (tf.hasProperty(QTextFormat::FrameBottomMargin))
            w.writeAttribute(QStringLiteral("spaceAfter"), Tw(tf.bottomMargin()));
        // Column widths precede all cells; the reader refuses a Column after the first Cell.
        for (const QTextLength &l : tf.columnWidthConstraints()) {
            w.writeStartElement(QStringLiteral("Column"));
            w.writeAttribute(QStringLiteral("width"), LengthText(l));
            w.writeEndElement();
        }
        // Every cell is visited through its top-left position; a position covered by a merged cell
        // reports another row or column and is skipped.
        for (int r = 0; r < table->rows(); ++r) {
            for (int c = 0; c < table->columns(); ++c) {
                const QTextTableCell cell = table->cellAt(r, c);
                if (cell.row() != r || cell.column() != c)
                    continue; // covered by a merged cell
                writeCellElement(cell);
            }
        }
        w.writeEndElement();
    }

    void writeCellElement(const QTextTableCell &cell)
    {
        QXmlStreamWriter &w = *m_w;
        const QTextTableCellFormat f = cell.format().toTableCellFormat();
        w.writeStartElement(QStringLiteral("Cell"));
        w.writeAttribute(QStringLiteral("row"), QString::number(cell.row()));
        w.writeAttribute(QStringLiteral("column"), QString::number(cell.column()));
        if (cell.rowSpan() > 1)
            w.writeAttribute(QStringLiteral("rowSpan"), QString::number(cell.rowSpan()));
        if (cell.columnSpan() > 1)
            w.writeAttribute(QStringLiteral("columnSpan"), QString::number(cell.columnSpan()));
        if (f.hasProperty(QTextFormat::BackgroundBrush) && f.background().style() != Qt::NoBrush)
            w.writeAttribute(QStringLiteral("background"), ColorText(f.background().color()));
        if (f.hasProperty(QTextFormat::TextVerticalAlignment))
            w.writeAttribute(QStringLiteral("vAlign"), NameOf(kVAlign, f.verticalAlignment()));
        // These properties hold layout units and are converted to twips.
        const std::pair<const char *, int> lengths[] = {
            {"paddingTop", QTextFormat::TableCellTopPadding},
            {"paddingBottom", QTextFormat::TableCellBottomPadding},
            {"paddingLeft", QTextFormat::TableCellLeftPadding},
            {"paddingRight", QTextFormat::TableCellRightPadding},
            {"borderTop", QTextFormat::TableCellTopBorder},
            {"borderBottom", QTextFormat::TableCellBottomBorder},
            {"borderLeft", QTextFormat::TableCellLeftBorder},
            {"borderRight", QTextFormat::TableCellRightBorder},
        };
        for (const auto &l : lengths) {
            if (f.hasProperty(l.second))
                w.writeAttribute(QString::fromLatin1(l.first), Tw(f.doubleProperty(l.second)));
        }
        const std::pair<const char *, int> colors[] = {
            {"borderTopColor", QTextFormat::TableCellTopBorderBrush},
            {"borderBottomColor", QTextFormat::TableCellBottomBorderBrush},
            {"borderLeftColor", QTextFormat::TableCellLeftBorderBrush},
            {"borderRightColor", QTextFormat::TableCellRightBorderBrush},
        };
        for (const auto &c : colors) {
            if (f.hasProperty(c.second))
                w.writeAttribute(QString::fromLatin1(c.first), ColorText(f.brushProperty(c.second).color()));
        }
        // Row heights and the cell width are already twips (ints) and are written without
        // conversion.
        if (f.hasProperty(PropRowMinHeight))
            w.writeAttribute(QStringLiteral("minHeight"), QString::number(f.intProperty(PropRowMinHeight)));
        if (f.hasProperty(PropRowExactHeight))
            w.writeAttribute(QStringLiteral("exactHeight"),
                             QString::number(f.intProperty(PropRowExactHeight)));
        if (f.hasProperty(PropCellWidth))
            w.writeAttribute(QStringLiteral("width"), QString::number(f.intProperty(PropCellWidth)));
        writeCell(cell);
        w.writeEndElement();
    }

    // Writes only properties the format has set, so an attribute is missing wherever the text
    // inherits the paragraph or document format.
    void writeCharAttributes(const QTextCharFormat &f)
    {
        QXmlStreamWriter &w = *m_w;
        // The family the file named, not the family used for drawing; empty when the format names
        // none.
        const QString family = FontFamilyName(f);
        if (!family.isEmpty())
            w.writeAttribute(QStringLiteral("font"), family);
        if (f.hasProperty(QTextFormat::FontPointSize))
            w.writeAttribute(QStringLiteral("size"), Num(f.fontPointSize()));
        if (f.hasProperty(QTextFormat::FontWeight)) {
            const int weight = f.fontWeight();
            // Only normal and bold are written as a bool; any other weight, e.g. 600, is written
            // as weight="600".
            if (weight == QFont::Bold || weight == QFont::Normal)
                w.writeAttribute(QStringLiteral("bold"), Bool(weight == QFont::Bold));
            else
                w.writeAttribute(QStringLiteral("weight"), QString::number(weight));
        }
        if (f.hasProperty(QTextFormat::FontItalic))
            w.writeAttribute(QStringLiteral("italic"), Bool(f.fontItalic()));
        if (f.hasProperty(QTextFormat::TextUnderlineStyle))
            w.writeAttribute(QStringLiteral("underline"), NameOf(kUnderline, f.underlineStyle()));
        if (f.hasProperty(QTextFormat::FontStrikeOut))
            w.writeAttribute(QStringLiteral("strike"), Bool(f.fontStrikeOut()));
        if (f.hasProperty(QTextFormat::FontOverline))
            w.writeAttribute(QStringLiteral("overline"), Bool(f.fontOverline()));
        if (f.hasProperty(QTextFormat::FontCapitalization))
            w.writeAttribute(QStringLiteral("caps"), NameOf(kCaps, f.fontCapitalization()));
        if (f.hasProperty(QTextFormat::ForegroundBrush) && f.foreground().style() != Qt::NoBrush)
            w.writeAttribute(QStringLiteral("color"), ColorText(f.foreground().color()));
        if (f.hasProperty(QTextFormat::BackgroundBrush) && f.background().style() != Qt::NoBrush)
            w.writeAttribute(QStringLiteral("background"), ColorText(f.background().color()));
        const int type = f.objectType();
        // Object characters always get bottom alignment from the code that makes them and from the
        // reader, so their vAlign is left out.
        if (f.hasProperty(QTextFormat::TextVerticalAlignment) && type != FieldStartObject &&
            type != FieldEndObject && type != TextObject)
            w.writeAttribute(QStringLiteral("vAlign"), NameOf(kVAlign, f.verticalAlignment()));
        // Only the first anchor name is kept.
        if (f.isAnchor()) {
            if (!f.anchorHref().isEmpty())
                w.writeAttribute(QStringLiteral("href"), f.anchorHref());
            if (!f.anchorNames().isEmpty())
                w.writeAttribute(QStringLiteral("anchorName"), f.anchorNames().first());
        }
    }

    void writeBlock(const QTextBlock &block)
    {
        QXmlStreamWriter &w = *m_w;
        const QTextBlockFormat bf = block.blockFormat();
        w.writeStartElement(QStringLiteral("P"));
        if (bf.hasProperty(QTextFormat::BlockAlignment))
            w.writeAttribute(QStringLiteral("align"),
                             NameOf(kAlign, int(bf.alignment() & Qt::AlignHorizontal_Mask)));
        const std::pair<const char *, int> lengths[] = {
            {"indentLeft", QTextFormat::BlockLeftMargin},   {"indentRight", QTextFormat::BlockRightMargin},
            {"indentFirst", QTextFormat::TextIndent},       {"spaceBefore", QTextFormat::BlockTopMargin},
            {"spaceAfter", QTextFormat::BlockBottomMargin},
        };
        for (const auto &l : lengths) {
            if (bf.hasProperty(l.second))
                w.writeAttribute(QString::fromLatin1(l.first), Tw(bf.doubleProperty(l.second)));
        }
        // A proportional height is a percentage and is written as it is; fixed, minimum and
        // distance heights are lengths and converted to twips.
        if (bf.hasProperty(QTextFormat::LineHeightType) &&
            bf.lineHeightType() != QTextBlockFormat::SingleHeight) {
            // a percentage, or a length
            w.writeAttribute(QStringLiteral("lineHeight"),
                             bf.lineHeightType() == QTextBlockFormat::ProportionalHeight
                                 ? Num(bf.lineHeight())
                                 : Tw(bf.lineHeight()));
            w.writeAttribute(QStringLiteral("lineHeightType"), NameOf(kLineHeight, bf.lineHeightType()));
        }
        // Both flags may be set; each becomes its own attribute.
        if (bf.pageBreakPolicy() & QTextFormat::PageBreak_AlwaysBefore)
            w.writeAttribute(QStringLiteral("pageBreakBefore"), Bool(true));
        if (bf.pageBreakPolicy() & QTextFormat::PageBreak_AlwaysAfter)
            w.writeAttribute(QStringLiteral("pageBreakAfter"), Bool(true));
        if (bf.boolProperty(PropKeepWithNext))
            w.writeAttribute(QStringLiteral("keepWithNext"), Bool(true));
        if (bf.boolProperty(PropKeepTogether))
            w.writeAttribute(QStringLiteral("keepTogether"), Bool(true));
        if (bf.hasProperty(PropHyphenate))
            w.writeAttribute(QStringLiteral("hyphenate"), Bool(bf.boolProperty(PropHyphenate)));
        // A border is written only with a positive width, and its colour only with it; a zero
        // width drops both.
        if (bf.intProperty(PropBorderWidth) > 0) {
            w.writeAttribute(QStringLiteral("borderWidth"), QString::number(bf.intProperty(PropBorderWidth)));
            if (bf.hasProperty(PropBorderColor))
                w.writeAttribute(QStringLiteral("borderColor"), ColorText(bf.colorProperty(PropBorderColor)));
        }
        if (bf.hasProperty(QTextFormat::BackgroundBrush) && bf.background().style() != Qt::NoBrush)
            w.writeAttribute(QStringLiteral("background"), ColorText(bf.background().color()));
        if (bf.headingLevel() > 0)
            w.writeAttribute(QStringLiteral("headingLevel"), QString::number(bf.headingLevel()));
        const QList<QTextOption::Tab> tabs = bf.tabPositions();
        if (!tabs.isEmpty()) {
            QStringList parts;
            for (const QTextOption::Tab &t : tabs) {
                QString s = Tw(t.position) + u':' + NameOf(kTabType, t.type);
                if (t.type == QTextOption::DelimiterTab)
                    s += u':' + QString(t.delimiter);
                parts << s;
            }
            w.writeAttribute(QStringLiteral("tabs"), parts.join(u';'));
        }
        // The first paragraph of a list gives the list the next id; e.g. with two lists the first
        // is 1 and the second 2, and every later paragraph of the first list writes 1 again, which
        // is how the reader joins them.
        if (QTextList *list = block.textList()) {
            int id = m_lists.value(list, 0);
            if (id == 0) {
                id = int(m_lists.size()) + 1;
                m_lists.insert(list, id);
            }
            const QTextListFormat lf = list->format();
            w.writeAttribute(QStringLiteral("list"), QString::number(id));
            w.writeAttribute(QStringLiteral("listStyle"), NameOf(kListStyle, lf.style()));
            w.writeAttribute(QStringLiteral("listIndent"), QString::number(lf.indent()));
        }

        // the paragraph mark's format (the height of an empty paragraph); the mark of a cell's
        // first paragraph also carries the cell's format, of which only the font counts here
        QTextCharFormat mark = block.charFormat();
        // A cell's format carries padding, borders and background; keeping only the font
        // properties stops them being written as character attributes of Mark.
        if (mark.isTableCellFormat()) {
            QTextCharFormat font;
            for (int p : {int(QTextFormat::FontFamilies), int(PropFontName), int(QTextFormat::FontPointSize),
                          int(QTextFormat::FontWeight), int(QTextFormat::FontItalic),
                          int(QTextFormat::TextUnderlineStyle), int(QTextFormat::FontStrikeOut),
                          int(QTextFormat::ForegroundBrush)}) {
                if (mark.hasProperty(p))
                    font.setProperty(p, mark.property(p));
            }
            mark = font;
        }
        // No Mark element is written for a paragraph mark without properties.
        if (!mark.properties().isEmpty()) {
            w.writeStartElement(QStringLiteral("Mark"));
            writeCharAttributes(mark);
            w.writeEndElement();
        }

        for (QTextBlock::iterator it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment frag = it.fragment();
            const QTextCharFormat f = frag.charFormat();
            const QString text = frag.text();
            const int type = f.objectType();
            // A fragment of object characters may hold several equal characters; each one becomes
            // its own element.
            if (type == FieldStartObject || type == FieldEndObject || type == TextObject ||
                f.isImageFormat()) {
                for (qsizetype i = 0; i < text.size(); ++i)
                    writeObject(f);
                continue;
            }
            // Collects text up to the next line break, so a fragment with breaks becomes R, Br, R
            // elements with the same attributes.
            QString run;
            auto flush = [&] {
                if (run.isEmpty())
                    return;
                w.writeStartElement(QStringLiteral("R"));
                writeCharAttributes(f);
                w.writeCharacters(run);
                w.writeEndElement();
                run.clear();
            };
            for (const QChar ch : text) {
                if (ch == QChar::LineSeparator) {
                    flush();
                    w.writeStartElement(QStringLiteral("Br"));
                    writeCharAttributes(f);
                    w.writeEndElement();
                } else if (ch == u'\t' || ch.unicode() >= 0x20) {
                    if (ch != QChar::ObjectReplacementCharacter && ch != QChar::ParagraphSeparator &&
                        ch.unicode() != 0xFFFE && ch.unicode() != 0xFFFF)
                        run += ch;
                }
            }
            flush();
        }
        w.writeEndElement();
    }

    // Images are written with name and size only; text objects and markers also get the plain
    // character attributes of their format.
    void writeObject(const QTextCharFormat &f)
    {
        QXmlStreamWriter &w = *m_w;
        const int type = f.objectType();
        if (f.isImageFormat()) {
            const QTextImageFormat img = f.toImageFormat();
            w.writeStartElement(QStringLiteral("Image"));
            w.writeAttribute(QStringLiteral("name"), img.name());
            if (img.hasProperty(QTextFormat::ImageWidth))
                w.writeAttribute(QStringLiteral("width"), Tw(img.width()));
            if (img.hasProperty(QTextFormat::ImageHeight))
                w.writeAttribute(QStringLiteral("height"), Tw(img.height()));
            w.writeEndElement();
            return;
        }
        if (type == TextObject) {
            w.writeStartElement(QStringLiteral("Object"));
            w.writeAttribute(QStringLiteral("name"), f.stringProperty(PropObjectName));
            if (f.hasProperty(PropObjectParams))
                w.writeAttribute(QStringLiteral("params"), f.stringProperty(PropObjectParams));
            if (f.hasProperty(PropObjectSource))
                w.writeAttribute(QStringLiteral("source"), f.stringProperty(PropObjectSource));
            if (f.boolProperty(PropObjectChecked))
                w.writeAttribute(QStringLiteral("checked"), Bool(true));
        } else {
            w.writeStartElement(type == FieldStartObject ? QStringLiteral("FieldStart")
                                                         : QStringLiteral("FieldEnd"));
            w.writeAttribute(QStringLiteral("name"), f.stringProperty(PropFieldName));
            w.writeAttribute(QStringLiteral("kind"), f.stringProperty(PropFieldKind));
        }
        // PlainCharFormat removes the object's own properties, so only ordinary attributes such as
        // font and size are added here.
        writeCharAttributes(PlainCharFormat(f));
        w.writeEndElement();
    }

    const Document &m_doc;
    QXmlStreamWriter *m_w = nullptr;
    QHash<QTextList *, int> m_lists;
};

// ---------------------------------------------------------------------------------------------
// Reader

struct ReadError : std::runtime_error
{
    // The message for the user is kept as QString; what() carries only a fixed word.
    explicit ReadError(const QString &t) : std::runtime_error("read"), text(t) {}
    QString text;
};

// Fills the document from the XML as it goes; the first failure throws ReadError and leaves the
// rest unread, and LoadDocument then empties the document.
class Reader
{
public:
    Reader(Document &doc, const QByteArray &bytes) : m_doc(doc), m_r(bytes) {}

    void read()
    {
        // Fails for an empty file or one that is not XML before its first element.
        if (!m_r.readNextStartElement())
            fail(QStringLiteral("Die Datei enthält kein Dokument."));
        if (m_r.name() != kRoot)
            fail(QStringLiteral("Die Datei ist kein Dokument dieses Programms."));
        checkAttributes({QStringLiteral("version")});
        // A missing version gives -1 and is refused just below; a non-numeric one fails inside
        // intAttr.
        const int version = intAttr(QStringLiteral("version"), 0, 1000000, -1);
        if (version > kVersion)
            fail(QStringLiteral(
                     "Das Dokument wurde mit einer neueren Programmversion gespeichert (Version %1).")
                     .arg(version));
        if (version < 1)
            fail(QStringLiteral("Die Version des Dokuments fehlt."));
        // Each text part may appear once; two "body" texts or two "header" texts fail.
        QSet<QString> parts;
        // Returns false at the end of the root element and also on an XML error, which is told
        // apart just below.
        while (m_r.readNextStartElement()) {
            const QStringView n = m_r.name();
            if (n == u"Page")
                readPage();
            else if (n == u"Options")
                readOptions();
            else if (n == u"Variables")
                readVariables();
            else if (n == u"Styles")
                readStyles();
            else if (n == u"Images")
                readImages();
            else if (n == u"PageObjects")
                readPageObjects();
            else if (n == u"Text") {
                const QString part = m_r.attributes().value(QStringLiteral("part")).toString();
                if (parts.contains(part))
                    fail(QStringLiteral("Der Textteil „%1“ ist doppelt vorhanden.").arg(part));
                parts.insert(part);
                readText(part);
            } else
                unknownElement();
        }
        if (m_r.hasError())
            failXml();
        // Checked after all sections, because Images may follow PageObjects in the file.
        for (const PageObject &o : m_doc.pageObjects) {
            if (m_doc.imageData(o.image).isEmpty())
                fail(QStringLiteral("Das Seitenobjekt verweist auf das fehlende Bild „%1“.").arg(o.image));
        }
        // The body is complete only now, so paragraph numbers are turned into positions here;
        // entries of -1 belong to objects fixed on the page.
        for (int i = 0; i < m_doc.pageObjects.size() && i < m_anchorParagraphs.size(); ++i) {
            const int paragraph = m_anchorParagraphs.at(i);
            if (paragraph < 0)
                continue;
            const QTextBlock block = m_doc.body()->findBlockByNumber(paragraph);
            if (!block.isValid())
                fail(QStringLiteral("Das Seitenobjekt „%1“ verweist auf den fehlenden Absatz %2.")
                         .arg(m_doc.pageObjects.at(i).image)
                         .arg(paragraph));
            m_doc.pageObjects[i].anchor = block.position();
        }
    }

private:
    // Every message gets the reader's current line number appended.
    [[noreturn]] void fail(const QString &text)
    {
        throw ReadError(text + QStringLiteral(" (Zeile %1)").arg(m_r.lineNumber()));
    }
    [[noreturn]] void failXml()
    {
        throw ReadError(XmlFailureText(m_r));
    }
    [[noreturn]] void unknownElement()
    {
        fail(QStringLiteral("Unbekanntes Element „%1“").arg(m_r.name().toString()));
    }

    // The initializer_list overload takes fixed lists; the QStringList one takes lists built at
    // run time, such as the character attributes plus element-specific ones.
    void checkAttributes(std::initializer_list<QString> allowed)
    {
        for (const QXmlStreamAttribute &a : m_r.attributes()) {
            bool ok = false;
            for (const QString &name : allowed)
                ok = ok || a.name() == name;
            if (!ok)
                fail(QStringLiteral("Unbekanntes Attribut „%1“ in „%2“")
                         .arg(a.name().toString(), m_r.name().toString()));
        }
    }
    void checkAttributes(const QStringList &allowed)
    {
        for (const QXmlStreamAttribute &a : m_r.attributes()) {
            if (!allowed.contains(a.name().toString()))
                fail(QStringLiteral("Unbekanntes Attribut „%1“ in „%2“")
                         .arg(a.name().toString(), m_r.name().toString()));
        }
    }

    bool has(const QString &name) const { return m_r.attributes().hasAttribute(name); }
    QString str(const QString &name) const { return m_r.attributes().value(name).toString(); }

    // An absent attribute gives def; one present but not an integer, or outside min and max,
    // fails. Example: width="abc" fails, a missing width keeps the current value.
    int intAttr(const QString &name, int min, int max, int def)
    {
        if (!has(name))
            return def;
        bool ok = false;
        const int v = str(name).toInt(&ok);
        if (!ok || v < min || v > max)
            fail(QStringLiteral("Ungültiger Wert „%1“ im Attribut „%2“").arg(str(name), name));
        return v;
    }
    // There is no default: a missing attribute reads as empty text, which is no number and fails,
    // so callers check has() unless the attribute is required, as a style's size is. The negated
    // range test also refuses NaN.
    double numAttr(const QString &name, double min, double max)
    {
        bool ok = false;
        const double v = str(name).toDouble(&ok);
        if (!ok || !(v >= min && v <= max))
            fail(QStringLiteral("Ungültiger Wert „%1“ im Attribut „%2“").arg(str(name), name));
        return v;
    }
    // Only the exact words "true" and "false" are accepted; a missing attribute fails as well.
    bool boolAttr(const QString &name)
    {
        const QString v = str(name);
        if (v == u"true")
            return true;
        if (v == u"false")
            return false;
        fail(QStringLiteral("Ungültiger Wert „%1“ im Attribut „%2“").arg(v, name));
    }
    // Only hex notation is accepted; colour names that QColor::fromString would take, such as
    // "red", are refused by the test for '#'.
    QColor colorAttr(const QString &name)
    {
        const QColor c = QColor::fromString(str(name));
        if (!c.isValid() || !str(name).startsWith(u'#'))
            fail(QStringLiteral("Ungültige Farbe „%1“ im Attribut „%2“").arg(str(name), name));
        return c;
    }
    // Names are compared exactly, so case matters; an unknown or missing name fails.
    template <size_t N> int namedAttr(const Named (&table)[N], const QString &name)
    {
        const QString v = str(name);
        for (const Named &n : table) {
            if (v == QLatin1String(n.name))
                return n.value;
        }
        fail(QStringLiteral("Ungültiger Wert „%1“ im Attribut „%2“").arg(v, name));
    }
    // Accepts "auto", "fixed:" with twips from 0 to kMaxLength and "percent:" from 0 to 100.
    // Example: "fixed:1440" becomes a fixed length of 1440 twips in layout units; anything else
    // fails.
    QTextLength lengthAttr(const QString &name)
    {
        const QString v = str(name);
        if (v == u"auto")
            return QTextLength();
        bool ok = false;
        if (v.startsWith(u"fixed:")) {
            const double d = v.mid(6).toDouble(&ok);
            if (ok && d >= 0 && d <= kMaxLength)
                return QTextLength(QTextLength::FixedLength, TwipsToLayout(d));
        } else if (v.startsWith(u"percent:")) {
            const double d = v.mid(8).toDouble(&ok);
            if (ok && d >= 0 && d <= 100)
                return QTextLength(QTextLength::PercentageLength, d);
        }
        fail(QStringLiteral("Ungültige Länge „%1“ im Attribut „%2“").arg(v, name));
    }

    // Text content of a leaf element (no child elements allowed).
    QString leafText()
    {
        // With ErrorOnUnexpectedElement a child element becomes an XML error, which failXml
        // reports.
        const QString t = m_r.readElementText(QXmlStreamReader::ErrorOnUnexpectedElement);
        if (m_r.hasError())
            failXml();
        return t;
    }
    // For elements whose content is not used: characters are skipped up to the end tag, and any
    // child element fails.
    void endLeaf()
    {
        if (m_r.readNextStartElement())
            unknownElement();
        if (m_r.hasError())
            failXml();
    }

    void readPage()
    {
        checkAttributes({QStringLiteral("width"), QStringLiteral("height"), QStringLiteral("orientation"),
                         QStringLiteral("marginLeft"), QStringLiteral("marginTop"),
                         QStringLiteral("marginRight"), QStringLiteral("marginBottom"),
                         QStringLiteral("headerMargin"), QStringLiteral("footerMargin")});
        PageSetup &p = m_doc.page;
        // Each attribute is optional and keeps the value clear left (the defaults of PageSetup)
        // when missing.
        p.width = intAttr(QStringLiteral("width"), 1000, 100000, p.width);
        p.height = intAttr(QStringLiteral("height"), 1000, 100000, p.height);
        if (has(QStringLiteral("orientation"))) {
            const QString o = str(QStringLiteral("orientation"));
            if (o != u"portrait" && o != u"landscape")
                fail(QStringLiteral("Ungültige Ausrichtung „%1“").arg(o));
            p.landscape = o == u"landscape";
        }
        p.marginLeft = intAttr(QStringLiteral("marginLeft"), 0, 50000, p.marginLeft);
        p.marginTop = intAttr(QStringLiteral("marginTop"), 0, 50000, p.marginTop);
        p.marginRight = intAttr(QStringLiteral("marginRight"), 0, 50000, p.marginRight);
        p.marginBottom = intAttr(QStringLiteral("marginBottom"), 0, 50000, p.marginBottom);
        p.headerMargin = intAttr(QStringLiteral("headerMargin"), 0, 50000, p.headerMargin);
        p.footerMargin = intAttr(QStringLiteral("footerMargin"), 0, 50000, p.footerMargin);
        // The margins must leave at least 500 twips of text area. For an upright A4 sheet of 11906
        // twips, left plus right must stay below 11406; pageWidth already reflects the orientation
        // read above, so a landscape page is checked against the long side.
        if (p.marginLeft + p.marginRight >= p.pageWidth() - 500 ||
            p.marginTop + p.marginBottom >= p.pageHeight() - 500)
            fail(QStringLiteral("Die Seitenränder sind größer als die Seite."));
        endLeaf();
    }

    void readOptions()
    {
        checkAttributes({QStringLiteral("avoidWidows"), QStringLiteral("avoidOrphans")});
        if (has(QStringLiteral("avoidWidows")))
            m_doc.avoidWidows = boolAttr(QStringLiteral("avoidWidows"));
        if (has(QStringLiteral("avoidOrphans")))
            m_doc.avoidOrphans = boolAttr(QStringLiteral("avoidOrphans"));
        endLeaf();
    }

    void readVariables()
    {
        // Variables has no attributes; each Variable child needs a non-empty name. A repeated name
        // overwrites the earlier value.
        checkAttributes({});
        while (m_r.readNextStartElement()) {
            if (m_r.name() != u"Variable")
                unknownElement();
            checkAttributes({QStringLiteral("name")});
            const QString name = str(QStringLiteral("name"));
            if (name.isEmpty())
                fail(QStringLiteral("Eine Dokumentvariable hat keinen Namen."));
            // setVariable removes a variable with an empty value, so an empty element adds
            // nothing.
            m_doc.setVariable(name, leafText());
        }
    }

    void readStyles()
    {
        checkAttributes({});
        // Only one Styles section is allowed per file.
        if (!m_doc.styles.isEmpty())
            fail(QStringLiteral("Die Stilvorlagen sind doppelt vorhanden."));
        QSet<QString> names;
        while (m_r.readNextStartElement()) {
            if (m_r.name() != u"Style")
                unknownElement();
            checkAttributes({QStringLiteral("name"), QStringLiteral("kind"), QStringLiteral("font"),
                             QStringLiteral("size"), QStringLiteral("bold"), QStringLiteral("italic"),
                             QStringLiteral("underline"), QStringLiteral("align"), QStringLiteral("spaceBefore"),
                             QStringLiteral("spaceAfter")});
            if (m_doc.styles.size() >= kMaxStyles)
                fail(QStringLiteral("Das Dokument hat zu viele Stilvorlagen."));
            Style st;
            st.name = str(QStringLiteral("name")).trimmed();
            if (st.name.isEmpty() || st.name.size() > 100)
                fail(QStringLiteral("Eine Stilvorlage hat keinen gültigen Namen."));
            // Names are trimmed and compared in lower case, so "Brief" and "brief " count as the
            // same style.
            if (names.contains(st.name.toLower()))
                fail(QStringLiteral("Die Stilvorlage „%1“ ist doppelt vorhanden.").arg(st.name));
            names.insert(st.name.toLower());
            const QString kind = str(QStringLiteral("kind"));
            if (kind != u"paragraph" && kind != u"character")
                fail(QStringLiteral("Ungültiger Wert „%1“ im Attribut „kind“").arg(kind));
            st.paragraph = kind == u"paragraph";
            st.fontName = str(QStringLiteral("font"));
            if (st.fontName.isEmpty() || st.fontName.size() > 100)
                fail(QStringLiteral("Die Stilvorlage „%1“ nennt keine Schriftart.").arg(st.name));
            // The size is required, from 1 to 1638 points.
            st.fontSize = numAttr(QStringLiteral("size"), 1, 1638);
            if (has(QStringLiteral("bold")))
                st.bold = boolAttr(QStringLiteral("bold"));
            if (has(QStringLiteral("italic")))
                st.italic = boolAttr(QStringLiteral("italic"));
            if (has(QStringLiteral("underline")))
                st.underline = boolAttr(QStringLiteral("underline"));
            if (has(QStringLiteral("align")))
                st.alignment = Qt::Alignment(namedAttr(kAlign, QStringLiteral("align")));
            // The spacing of a style stays in twips as written; it is not converted to layout
            // units.
            st.spaceBefore = intAttr(QStringLiteral("spaceBefore"), 0, kMaxLength, 0);
            st.spaceAfter = intAttr(QStringLiteral("spaceAfter"), 0, kMaxLength, 0);
            m_doc.styles << st;
            endLeaf();
        }
    }

    void readImages()
    {
        checkAttributes({});
        while (m_r.readNextStartElement()) {
            if (m_r.name() != u"Image")
                unknownElement();
            checkAttributes({QStringLiteral("name")});
            const QString name = str(QStringLiteral("name"));
            if (name.isEmpty())
                fail(QStringLiteral("Ein Bild hat keinen Namen."));
            const QString text = leafText();
            // The base64 text is about 4/3 of the bytes: 16777216 bytes allow 22369621 characters
            // plus 16 of slack, i.e. 22369637, checked before anything is decoded.
            if (text.size() > kMaxImageFileBytes * 4 / 3 + 16)
                fail(QStringLiteral("Das Bild „%1“ ist zu groß.").arg(name));
            const auto decoded =
                QByteArray::fromBase64Encoding(text.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
            if (!decoded)
                fail(QStringLiteral("Das Bild „%1“ ist beschädigt.").arg(name));
            QString why;
            // addImage must keep the given name; a name already taken or bytes that are no picture
            // give another name or an empty one, and both fail.
            if (m_doc.addImage(*decoded, &why, name) != name)
                fail(QStringLiteral("Das Bild „%1“ kann nicht gelesen werden: %2").arg(name, why));
        }
    }

    void readPageObjects()
    {
        checkAttributes({});
        while (m_r.readNextStartElement()) {
            if (m_r.name() != u"PageObject")
                unknownElement();
            checkAttributes({QStringLiteral("image"), QStringLiteral("page"), QStringLiteral("x"),
                             QStringLiteral("y"), QStringLiteral("width"), QStringLiteral("height"),
                             QStringLiteral("behindText"), QStringLiteral("placement"), QStringLiteral("paragraph"),
                             QStringLiteral("rotation")});
            PageObject o;
            o.image = str(QStringLiteral("image"));
            o.page = intAttr(QStringLiteral("page"), 0, 100000, 0);
            // Positions may be negative, so a picture can reach beyond the page edge.
            o.x = intAttr(QStringLiteral("x"), -kMaxLength, kMaxLength, 0);
            o.y = intAttr(QStringLiteral("y"), -kMaxLength, kMaxLength, 0);
            o.width = intAttr(QStringLiteral("width"), 0, kMaxLength, 0);
            o.height = intAttr(QStringLiteral("height"), 0, kMaxLength, 0);
            if (has(QStringLiteral("behindText")))
                o.behindText = boolAttr(QStringLiteral("behindText"));
            if (has(QStringLiteral("placement"))) {
                const QString v = str(QStringLiteral("placement"));
                bool known = false;
                for (Placement p : {Placement::Page, Placement::PageWrap, Placement::Paragraph, Placement::ParagraphWrap}) {
                    if (PlacementName(p) == v) {
                        o.placement = p;
                        known = true;
                    }
                }
                if (!known)
                    fail(QStringLiteral("Ungültiger Wert „%1“ im Attribut „%2“").arg(v, QStringLiteral("placement")));
            }
            // Only 0, 90, 180 and 270 pass both tests.
            o.rotation = intAttr(QStringLiteral("rotation"), 0, 270, 0);
            if (o.rotation % 90 != 0)
                fail(QStringLiteral("Ungültiger Wert „%1“ im Attribut „%2“").arg(o.rotation).arg(QStringLiteral("rotation")));
            // the paragraph is found once the body was read
            const int paragraph = intAttr(QStringLiteral("paragraph"), 0, kMaxLength, -1);
            // Paragraph placements need a paragraph attribute, and page placements must not have
            // one.
            if (IsParagraphPlacement(o.placement) != (paragraph >= 0))
                fail(QStringLiteral("Das Seitenobjekt „%1“ hat keinen Absatz oder einen Absatz, der nicht zu seiner "
                                    "Position passt.")
                         .arg(o.image));
            // Kept parallel to pageObjects, index by index, for the resolving step at the end of
            // read.
            m_anchorParagraphs << paragraph;
            m_doc.pageObjects << o;
            endLeaf();
        }
    }

    void readText(const QString &part)
    {
        checkAttributes(
            {QStringLiteral("part"), QStringLiteral("defaultFont"), QStringLiteral("defaultSize")});
        QTextDocument *doc = nullptr;
        // "body" selects the body; a part name selects that part and creates it, so a present Text
        // element always yields a part, even an empty one.
        if (part == u"body")
            doc = m_doc.body();
        for (Part p : AllParts) {
            if (part == PartName(p))
                doc = m_doc.ensurePart(p);
        }
        if (!doc)
            fail(QStringLiteral("Unbekannter Textteil „%1“").arg(part));
        // The default font is set before any paragraph, so the text that follows inherits it.
        if (has(QStringLiteral("defaultFont")))
            SetDefaultFontFamilyName(doc, str(QStringLiteral("defaultFont")));
        QFont font = doc->defaultFont();
        if (has(QStringLiteral("defaultSize")))
            font.setPointSizeF(numAttr(QStringLiteral("defaultSize"), 1, 1638));
        doc->setDefaultFont(font);
        m_lists.clear();
        QTextCursor c(doc);
        // The document already holds one empty block; fresh makes the first paragraph use it
        // instead of inserting a second.
        bool fresh = true;
        readBlocks(c, fresh, 0);
    }

    void readBlocks(QTextCursor &c, bool &fresh, int depth)
    {
        // Only P and Table may appear; after a table the cursor stands on the empty block Qt keeps
        // after it, which the next paragraph takes over, so fresh becomes true again.
        while (m_r.readNextStartElement()) {
            if (m_r.name() == u"P") {
                readParagraph(c, fresh);
                fresh = false;
            } else if (m_r.name() == u"Table") {
                readTable(c, depth);
                fresh = true;
            } else {
                unknownElement();
            }
        }
        if (m_r.hasError())
            failXml();
    }

    QStringList charAttributeNames() const
    {
        return {QStringLiteral("font"),   QStringLiteral("size"),       QStringLiteral("bold"),
                QStringLiteral("weight"), QStringLiteral("italic"),     QStringLiteral("underline"),
                QStringLiteral("strike"), QStringLiteral("overline"),   QStringLiteral("caps"),
                QStringLiteral("color"),  QStringLiteral("background"), QStringLiteral("vAlign"),
                QStringLiteral("href"),   QStringLiteral("anchorName")};
    }

    // Sets only what the element names. When both bold and weight are given, weight is read second
    // and wins.
    QTextCharFormat readCharFormat()
    {
        QTextCharFormat f;
        if (has(QStringLiteral("font")))
            SetFontFamilyName(f, str(QStringLiteral("font")));
        if (has(QStringLiteral("size")))
            f.setFontPointSize(numAttr(QStringLiteral("size"), 1, 1638));
        if (has(QStringLiteral("bold")))
            f.setFontWeight(boolAttr(QStringLiteral("bold")) ? QFont::Bold : QFont::Normal);
        if (has(QStringLiteral("weight")))
            f.setFontWeight(intAttr(QStringLiteral("weight"), 1, 1000, QFont::Normal));
        if (has(QStringLiteral("italic")))
            f.setFontItalic(boolAttr(QStringLiteral("italic")));
        if (has(QStringLiteral("underline")))
            f.setUnderlineStyle(
                QTextCharFormat::UnderlineStyle(namedAttr(kUnderline, QStringLiteral("underline"))));
        if (has(QStringLiteral("strike")))
            f.setFontStrikeOut(boolAttr(QStringLiteral("strike")));
        if (has(QStringLiteral("overline")))
            f.setFontOverline(boolAttr(QStringLiteral("overline")));
        if (has(QStringLiteral("caps")))
            f.setFontCapitalization(QFont::Capitalization(namedAttr(kCaps, QStringLiteral("caps"))));
        if (has(QStringLiteral("color")))
            f.setForeground(colorAttr(QStringLiteral("color")));
        if (has(QStringLiteral("background")))
            f.setBackground(colorAttr(QStringLiteral("background")));
        if (has(QStringLiteral("vAlign")))
            f.setVerticalAlignment(
                QTextCharFormat::VerticalAlignment(namedAttr(kVAlign, QStringLiteral("vAlign"))));
        if (has(QStringLiteral("href"))) {
            f.setAnchor(true);
            f.setAnchorHref(str(QStringLiteral("href")));
        }
        if (has(QStringLiteral("anchorName"))) {
            f.setAnchor(true);
            f.setAnchorNames({str(QStringLiteral("anchorName"))});
        }
        return f;
    }

    void readParagraph(QTextCursor &c, bool fresh)
    {
        // The paragraph is placed only by the first content element or at the end, so that a
        // leading Mark can still give its character format to the new block.
        QStringList allowed = {QStringLiteral("align"),
                               QStringLiteral("indentLeft"),
                               QStringLiteral("indentRight"),
                               QStringLiteral("indentFirst"),
                               QStringLiteral("spaceBefore"),
                               QStringLiteral("spaceAfter"),
                               QStringLiteral("lineHeight"),
                               QStringLiteral("lineHeightType"),
                               QStringLiteral("pageBreakBefore"),
                               QStringLiteral("pageBreakAfter"),
                               QStringLiteral("keepWithNext"),
                               QStringLiteral("keepTogether"),
                               QStringLiteral("hyphenate"),
                               QStringLiteral("borderWidth"),
                               QStringLiteral("borderColor"),
                               QStringLiteral("background"),
                               QStringLiteral("headingLevel"),
                               QStringLiteral("tabs"),
                               QStringLiteral("list"),
                               QStringLiteral("listStyle"),
                               QStringLiteral("listIndent")};
        checkAttributes(allowed);
        QTextBlockFormat bf;
        if (has(QStringLiteral("align")))
            bf.setAlignment(Qt::Alignment(namedAttr(kAlign, QStringLiteral("align"))));
        const std::pair<const char *, int> lengths[] = {
            {"indentLeft", QTextFormat::BlockLeftMargin},   {"indentRight", QTextFormat::BlockRightMargin},
            {"indentFirst", QTextFormat::TextIndent},       {"spaceBefore", QTextFormat::BlockTopMargin},
            {"spaceAfter", QTextFormat::BlockBottomMargin},
        };
        for (const auto &l : lengths) {
            const QString name = QString::fromLatin1(l.first);
            if (has(name))
                bf.setProperty(l.second, TwipsToLayout(numAttr(name, -kMaxLength, kMaxLength)));
        }
        // lineHeight without lineHeightType is ignored; a type without a value takes 100, which is
        // a percentage for proportional and 100 twips otherwise.
        if (has(QStringLiteral("lineHeightType"))) {
            const int type = namedAttr(kLineHeight, QStringLiteral("lineHeightType"));
            const double value = has(QStringLiteral("lineHeight"))
                                     ? numAttr(QStringLiteral("lineHeight"), 0, kMaxLength)
                                     : 100;
            bf.setLineHeight(type == QTextBlockFormat::ProportionalHeight ? value : TwipsToLayout(value),
                             type);
        }
        QTextFormat::PageBreakFlags breaks;
        if (has(QStringLiteral("pageBreakBefore")) && boolAttr(QStringLiteral("pageBreakBefore")))
            breaks |= QTextFormat::PageBreak_AlwaysBefore;
        if (has(QStringLiteral("pageBreakAfter")) && boolAttr(QStringLiteral("pageBreakAfter")))
            breaks |= QTextFormat::PageBreak_AlwaysAfter;
        if (breaks)
            bf.setPageBreakPolicy(breaks);
        if (has(QStringLiteral("keepWithNext")) && boolAttr(QStringLiteral("keepWithNext")))
            bf.setProperty(PropKeepWithNext, true);
        if (has(QStringLiteral("keepTogether")) && boolAttr(QStringLiteral("keepTogether")))
            bf.setProperty(PropKeepTogether, true);
        if (has(QStringLiteral("hyphenate")))
            bf.setProperty(PropHyphenate, boolAttr(QStringLiteral("hyphenate")));
        if (has(QStringLiteral("borderWidth"))) {
            bf.setProperty(PropBorderWidth, intAttr(QStringLiteral("borderWidth"), 0, 2000, 0));
            if (has(QStringLiteral("borderColor")))
                bf.setProperty(PropBorderColor, colorAttr(QStringLiteral("borderColor")));
        }
        if (has(QStringLiteral("background")))
            bf.setBackground(colorAttr(QStringLiteral("background")));
        if (has(QStringLiteral("headingLevel")))
            bf.setHeadingLevel(intAttr(QStringLiteral("headingLevel"), 0, 6, 0));
        if (has(QStringLiteral("tabs"))) {
            QList<QTextOption::Tab> tabs;
            // Tabs are "position:type" or "position:type:char", separated by ';', e.g.
            // "720:left;2880:decimal:,"; at most 100, each position within 0 to kMaxLength twips.
            const QStringList parts = str(QStringLiteral("tabs")).split(u';');
            if (parts.size() > 100)
                fail(QStringLiteral("Zu viele Tabulatoren"));
            for (const QString &part : parts) {
                const QStringList v = part.split(u':');
                bool ok = false;
                const double pos = v.value(0).toDouble(&ok);
                if (!ok || pos < 0 || pos > kMaxLength || v.size() < 2 || v.size() > 3)
                    fail(QStringLiteral("Ungültiger Tabulator „%1“").arg(part));
                int type = -1;
                for (const Named &n : kTabType) {
                    if (v.at(1) == QLatin1String(n.name))
                        type = n.value;
                }
                // A delimiter must be exactly one character.
                if (type < 0 || (v.size() == 3 && v.at(2).size() != 1))
                    fail(QStringLiteral("Ungültiger Tabulator „%1“").arg(part));
                tabs << QTextOption::Tab(TwipsToLayout(pos), QTextOption::TabType(type),
                                         v.size() == 3 ? v.at(2).at(0) : QChar());
            }
            bf.setTabPositions(tabs);
        }
        int listId = 0;
        QTextListFormat lf;
        // The first paragraph with a list id creates the list from its own style and indent; later
        // paragraphs with that id join it and their listStyle and listIndent are not used.
        if (has(QStringLiteral("list"))) {
            listId = intAttr(QStringLiteral("list"), 1, 100000, 0);
            lf.setStyle(QTextListFormat::Style(has(QStringLiteral("listStyle"))
                                                   ? namedAttr(kListStyle, QStringLiteral("listStyle"))
                                                   : int(QTextListFormat::ListDisc)));
            lf.setIndent(intAttr(QStringLiteral("listIndent"), 0, 20, 1));
        }

        QTextCharFormat mark;
        bool markRead = false;
        bool placed = false;
        auto place = [&] {
            if (placed)
                return;
            placed = true;
            // Setting the block format and merging the mark keeps what the block already has; in a
            // cell's first block that is the cell's format.
            if (fresh) {
                // (merged: the mark of a cell's first paragraph holds the cell's format)
                c.setBlockFormat(bf);
                c.mergeBlockCharFormat(mark);
            } else {
                // Any later paragraph starts a new block with its format and mark.
                c.insertBlock(bf, mark);
            }
            if (listId > 0) {
                if (QTextList *list = m_lists.value(listId))
                    list->add(c.block());
                else
                    m_lists.insert(listId, c.createList(lf));
            }
        };

        while (m_r.readNextStartElement()) {
            const QStringView n = m_r.name();
            if (n == u"Mark") {
                // Mark is allowed only once and only before any content element.
                if (placed || markRead)
                    fail(QStringLiteral("„Mark“ steht nicht am Anfang des Absatzes."));
                checkAttributes(charAttributeNames());
                mark = readCharFormat();
                markRead = true;
                endLeaf();
                continue;
            }
            place();
            if (n == u"R") {
                checkAttributes(charAttributeNames());
                const QTextCharFormat f = readCharFormat();
                QString text = leafText();
                QString clean;
                clean.reserve(text.size());
                // Line breaks are Br elements, so newlines inside a run become blanks; other
                // control characters and the separator characters are dropped.
                for (const QChar ch : text) {
                    if (ch == u'\n' || ch == u'\r')
                        clean += u' ';
                    else if ((ch == u'\t' || ch.unicode() >= 0x20) &&
                             ch != QChar::ObjectReplacementCharacter && ch != QChar::LineSeparator &&
                             ch != QChar::ParagraphSeparator)
                        clean += ch;
                }
                c.insertText(clean, f);
            } else if (n == u"Br") {
                checkAttributes(charAttributeNames());
                const QTextCharFormat f = readCharFormat();
                c.insertText(QString(QChar::LineSeparator), f);
                endLeaf();
            } else if (n == u"FieldStart" || n == u"FieldEnd") {
                QStringList names = charAttributeNames();
                names << QStringLiteral("name") << QStringLiteral("kind");
                checkAttributes(names);
                QTextCharFormat f = readCharFormat();
                f.setObjectType(n == u"FieldStart" ? FieldStartObject : FieldEndObject);
                f.setVerticalAlignment(QTextCharFormat::AlignBottom);
                f.setProperty(PropFieldName, str(QStringLiteral("name")));
                f.setProperty(PropFieldKind,
                              has(QStringLiteral("kind")) ? str(QStringLiteral("kind")) : MergeFieldKind());
                c.insertText(QString(QChar::ObjectReplacementCharacter), f);
                endLeaf();
            } else if (n == u"Object") {
                QStringList names = charAttributeNames();
                names << QStringLiteral("name") << QStringLiteral("params") << QStringLiteral("source")
                      << QStringLiteral("checked");
                checkAttributes(names);
                QTextCharFormat f = readCharFormat();
                f.setObjectType(TextObject);
                f.setVerticalAlignment(QTextCharFormat::AlignBottom);
                f.setProperty(PropObjectName, str(QStringLiteral("name")));
                if (has(QStringLiteral("params")))
                    f.setProperty(PropObjectParams, str(QStringLiteral("params")));
                if (has(QStringLiteral("source")))
                    f.setProperty(PropObjectSource, str(QStringLiteral("source")));
                if (has(QStringLiteral("checked")) && boolAttr(QStringLiteral("checked")))
                    f.setProperty(PropObjectChecked, true);
                c.insertText(QString(QChar::ObjectReplacementCharacter), f);
                endLeaf();
            } else if (n == u"Image") {
                QStringList names = charAttributeNames();
                names << QStringLiteral("name") << QStringLiteral("width") << QStringLiteral("height");
                checkAttributes(names);
                QTextImageFormat f;
                f.merge(readCharFormat());
                const QString name = str(QStringLiteral("name"));
                // The picture must already be in the document, which is why the Images section has
                // to come before the texts.
                if (m_doc.imageData(name).isEmpty())
                    fail(QStringLiteral("Das Bild „%1“ fehlt.").arg(name));
                f.setName(name);
                if (has(QStringLiteral("width")))
                    f.setWidth(TwipsToLayout(numAttr(QStringLiteral("width"), 0, kMaxLength)));
                if (has(QStringLiteral("height")))
                    f.setHeight(TwipsToLayout(numAttr(QStringLiteral("height"), 0, kMaxLength)));
                c.insertImage(f);
                endLeaf();
            } else {
                unknownElement();
            }
        }
        if (m_r.hasError())
            failXml();
        // A paragraph without content elements still gets its block here.
        place();
    }

    void readTable(QTextCursor &c, int depth)
    {
        // Cells are read through readBlocks with depth + 1, so this check bounds the nesting.
        if (depth >= kMaxTableDepth)
            fail(QStringLiteral("Die Tabellen sind zu tief verschachtelt."));
        checkAttributes({QStringLiteral("rows"), QStringLiteral("columns"), QStringLiteral("width"),
                         QStringLiteral("align"), QStringLiteral("border"), QStringLiteral("borderStyle"),
                         QStringLiteral("borderColor"), QStringLiteral("cellPadding"),
                         QStringLiteral("cellSpacing"), QStringLiteral("headerRows"),
                         QStringLiteral("borderCollapse"), QStringLiteral("background"),
                         QStringLiteral("spaceBefore"), QStringLiteral("spaceAfter")});
        const int rows = intAttr(QStringLiteral("rows"), 1, kMaxTableRows, -1);
        const int cols = intAttr(QStringLiteral("columns"), 1, kMaxTableColumns, -1);
        if (rows < 1 || cols < 1)
            fail(QStringLiteral("Einer Tabelle fehlt die Zahl der Zeilen oder Spalten."));
        // QTextTableFormat's constructor sets defaults for border, padding, spacing, style and
        // margin; cleared here, a table whose file gives none of them also has none of them set,
        // and saving it again writes none.
        QTextTableFormat tf;
        // Qt's defaults that the writer does not see as set properties
        tf.clearProperty(QTextFormat::FrameBorder);
        tf.clearProperty(QTextFormat::TableCellPadding);
        tf.clearProperty(QTextFormat::TableCellSpacing);
        tf.clearProperty(QTextFormat::FrameBorderStyle);
        tf.clearProperty(QTextFormat::FrameMargin);
        if (has(QStringLiteral("width")))
            tf.setWidth(lengthAttr(QStringLiteral("width")));
        if (has(QStringLiteral("align")))
            tf.setAlignment(Qt::Alignment(namedAttr(kAlign, QStringLiteral("align"))));
        if (has(QStringLiteral("border")))
            tf.setBorder(TwipsToLayout(numAttr(QStringLiteral("border"), 0, 2000)));
        if (has(QStringLiteral("borderStyle")))
            tf.setBorderStyle(
                QTextFrameFormat::BorderStyle(namedAttr(kBorderStyle, QStringLiteral("borderStyle"))));
        if (has(QStringLiteral("borderColor")))
            tf.setBorderBrush(colorAttr(QStringLiteral("borderColor")));
        if (has(QStringLiteral("cellPadding")))
            tf.setCellPadding(TwipsToLayout(numAttr(QStringLiteral("cellPadding"), 0, 5000)));
        if (has(QStringLiteral("cellSpacing")))
            tf.setCellSpacing(TwipsToLayout(numAttr(QStringLiteral("cellSpacing"), 0, 5000)));
        if (has(QStringLiteral("headerRows")))
            tf.setHeaderRowCount(intAttr(QStringLiteral("headerRows"), 0, rows, 0));
        if (has(QStringLiteral("borderCollapse")))
            tf.setBorderCollapse(boolAttr(QStringLiteral("borderCollapse")));
        if (has(QStringLiteral("background")))
            tf.setBackground(colorAttr(QStringLiteral("background")));
        if (has(QStringLiteral("spaceBefore")))
            tf.setTopMargin(TwipsToLayout(numAttr(QStringLiteral("spaceBefore"), 0, kMaxLength)));
        if (has(QStringLiteral("spaceAfter")))
            tf.setBottomMargin(TwipsToLayout(numAttr(QStringLiteral("spaceAfter"), 0, kMaxLength)));

        QTextTable *table = nullptr;
        QList<QTextLength> columns;
        QSet<QPair<int, int>> seen;
        // The table is created only at the first Cell or at the end, so that the Column widths
        // gathered before can go into its format; their count must equal the columns.
        auto makeTable = [&] {
            if (table)
                return;
            if (!columns.isEmpty()) {
                if (columns.size() != cols)
                    fail(QStringLiteral("Die Zahl der Spaltenbreiten passt nicht zur Tabelle."));
                tf.setColumnWidthConstraints(columns);
            }
            table = c.insertTable(rows, cols, tf);
        };
        while (m_r.readNextStartElement()) {
            if (m_r.name() == u"Column") {
                if (table)
                    fail(QStringLiteral("Spaltenbreiten stehen vor den Zellen."));
                checkAttributes({QStringLiteral("width")});
                columns << lengthAttr(QStringLiteral("width"));
                endLeaf();
                continue;
            }
            if (m_r.name() != u"Cell")
                unknownElement();
            makeTable();
            checkAttributes({QStringLiteral("row"),
                             QStringLiteral("column"),
                             QStringLiteral("rowSpan"),
                             QStringLiteral("columnSpan"),
                             QStringLiteral("background"),
                             QStringLiteral("vAlign"),
                             QStringLiteral("paddingTop"),
                             QStringLiteral("paddingBottom"),
                             QStringLiteral("paddingLeft"),
                             QStringLiteral("paddingRight"),
                             QStringLiteral("borderTop"),
                             QStringLiteral("borderBottom"),
                             QStringLiteral("borderLeft"),
                             QStringLiteral("borderRight"),
                             QStringLiteral("borderTopColor"),
                             QStringLiteral("borderBottomColor"),
                             QStringLiteral("borderLeftColor"),
                             QStringLiteral("borderRightColor"),
                             QStringLiteral("minHeight"),
                             QStringLiteral("exactHeight"),
                             QStringLiteral("width")});
            // Row and column are required: a missing one gives -1 and fails just below, as does a
            // span that reaches beyond the last row or column.
            const int row = intAttr(QStringLiteral("row"), 0, rows - 1, -1);
            const int col = intAttr(QStringLiteral("column"), 0, cols - 1, -1);
            const int rowSpan = intAttr(QStringLiteral("rowSpan"), 1, rows, 1);
            const int colSpan = intAttr(QStringLiteral("columnSpan"), 1, cols, 1);
            if (row < 0 || col < 0 || row + rowSpan > rows || col + colSpan > cols)
                fail(QStringLiteral("Eine Tabellenzelle liegt außerhalb der Tabelle."));
            // seen marks every position a cell covers. Example: cell (0,0) with columnSpan 2 marks
            // (0,0) and (0,1), and a later cell at (0,1) fails.
            if (seen.contains({row, col}))
                fail(QStringLiteral("Eine Tabellenzelle ist doppelt vorhanden."));
            for (int r = row; r < row + rowSpan; ++r) {
                for (int cc = col; cc < col + colSpan; ++cc)
                    seen.insert({r, cc});
            }
            if (rowSpan > 1 || colSpan > 1)
                table->mergeCells(row, col, rowSpan, colSpan);
            QTextTableCell cell = table->cellAt(row, col);
            // When the merge could not make the cell start at (row, col), because another merged
            // cell already covers it, the file is refused.
            if (cell.row() != row || cell.column() != col)
                fail(QStringLiteral("Verbundene Tabellenzellen überschneiden sich."));
            QTextTableCellFormat cf = cell.format().toTableCellFormat();
            if (has(QStringLiteral("background")))
                cf.setBackground(colorAttr(QStringLiteral("background")));
            if (has(QStringLiteral("vAlign")))
                cf.setVerticalAlignment(
                    QTextCharFormat::VerticalAlignment(namedAttr(kVAlign, QStringLiteral("vAlign"))));
            const std::pair<const char *, int> lengths[] = {
                {"paddingTop", QTextFormat::TableCellTopPadding},
                {"paddingBottom", QTextFormat::TableCellBottomPadding},
                {"paddingLeft", QTextFormat::TableCellLeftPadding},
                {"paddingRight", QTextFormat::TableCellRightPadding},
                {"borderTop", QTextFormat::TableCellTopBorder},
                {"borderBottom", QTextFormat::TableCellBottomBorder},
                {"borderLeft", QTextFormat::TableCellLeftBorder},
                {"borderRight", QTextFormat::TableCellRightBorder},
            };
            for (const auto &l : lengths) {
                const QString name = QString::fromLatin1(l.first);
                if (has(name))
                    cf.setProperty(l.second, TwipsToLayout(numAttr(name, 0, 5000)));
            }
            const std::pair<const char *, int> colors[] = {
                {"borderTopColor", QTextFormat::TableCellTopBorderBrush},
                {"borderBottomColor", QTextFormat::TableCellBottomBorderBrush},
                {"borderLeftColor", QTextFormat::TableCellLeftBorderBrush},
                {"borderRightColor", QTextFormat::TableCellRightBorderBrush},
            };
            for (const auto &col2 : colors) {
                const QString name = QString::fromLatin1(col2.first);
                if (has(name))
                    cf.setProperty(col2.second, QBrush(colorAttr(name)));
            }
            // These values stay in twips, as ints, unlike the padding and border lengths above.
            if (has(QStringLiteral("minHeight")))
                cf.setProperty(PropRowMinHeight, intAttr(QStringLiteral("minHeight"), 0, kMaxLength, 0));
            if (has(QStringLiteral("exactHeight")))
                cf.setProperty(PropRowExactHeight, intAttr(QStringLiteral("exactHeight"), 0, kMaxLength, 0));
            if (has(QStringLiteral("width")))
                cf.setProperty(PropCellWidth, intAttr(QStringLiteral("width"), 0, kMaxLength, 0));
            cell.setFormat(cf);
            // The cell's content is read from its first block with fresh set, so its first
            // paragraph uses that block.
            QTextCursor cc = cell.firstCursorPosition();
            bool fresh = true;
            readBlocks(cc, fresh, depth + 1);
        }
        if (m_r.hasError())
            failXml();
        // A table without any Cell element is still created, with empty cells.
        makeTable();
        ApplyRememberedCellWidths(table);
        // Moves the cursor to the block after the table, where the next paragraph continues.
        c.setPosition(table->lastPosition() + 1);
    }

    Document &m_doc;
    QXmlStreamReader m_r;
    QList<int> m_anchorParagraphs; // of the page objects, -1 for those fixed on the page
    // Maps the list ids of the current text to the lists created; cleared at every Text element.
    QHash<int, QTextList *> m_lists;
};

// ---------------------------------------------------------------------------------------------
// Text and HTML

QString DecodeText(const QByteArray &bytes)
{
    QByteArray data = bytes;
    // Three leading bytes that mark UTF-8 are dropped before decoding.
    if (data.startsWith("\xEF\xBB\xBF"))
        data.remove(0, 3);
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = utf8.decode(data);
    // A stateless decoder that hits any invalid byte sets hasError; the whole text is then decoded
    // from code page 1252 instead.
    return utf8.hasError() ? dbf::decode(data, 1252) : text;
}

void LoadPlainText(Document &doc, const QString &text)
{
    QString t = text;
    // "\r\n" first, so a Windows line ending gives one paragraph break, not two.
    t.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    t.replace(u'\r', u'\n');
    QString clean;
    clean.reserve(t.size());
    for (const QChar ch : t) {
        if (ch == u'\n' || ch == u'\t' || (ch.unicode() >= 0x20 && ch != QChar::ObjectReplacementCharacter))
            clean += ch;
    }
    QTextCursor c(doc.body());
    // insertText starts a new paragraph at each "\n".
    c.insertText(clean);
}

// A copy of one text with the objects replaced by their texts and the markers removed.
std::unique_ptr<QTextDocument> Flattened(const Document &doc, const QTextDocument *source)
{
    // A copy, so the document itself keeps its markers and objects; prepareStandalone sets it up
    // as a document outside any Document.
    auto copy = std::unique_ptr<QTextDocument>(source->clone());
    Document::prepareStandalone(copy.get());
    // backwards, so that earlier positions stay valid
    const QString raw = copy->toRawText();
    for (qsizetype i = raw.size() - 1; i >= 0; --i) {
        if (raw.at(i) != QChar::ObjectReplacementCharacter)
            continue;
        QTextCursor c(copy.get());
        c.setPosition(int(i));
        c.setPosition(int(i) + 1, QTextCursor::KeepAnchor);
        const QTextCharFormat f = c.charFormat();
        const int type = f.objectType();
        // Markers are removed; the field's content between them stays as ordinary text.
        if (type == FieldStartObject || type == FieldEndObject) {
            c.removeSelectedText();
        } else if (type == TextObject) {
            TextObjectInfo info;
            info.position = int(i);
            info.name = f.stringProperty(PropObjectName);
            info.params = f.stringProperty(PropObjectParams);
            info.source = f.stringProperty(PropObjectSource);
            info.checked = f.boolProperty(PropObjectChecked);
            // Without textObjectText the object's name is written; with it, the text for the
            // current paintContext.
            const QString text =
                doc.textObjectText ? doc.textObjectText(info, doc.paintContext).text : info.name;
            // Inserting over the selection replaces the object character with the text, in the
            // object's plain format.
            c.insertText(text, PlainCharFormat(f));
        }
    }
    return copy;
}

QString PlainTextOf(const Document &doc, const QTextDocument *source)
{
    QString text = Flattened(doc, source)->toPlainText();
    // The line separator becomes "\n" and the no-break space an ordinary blank.
    text.replace(QChar::LineSeparator, u'\n');
    text.replace(QChar::Nbsp, u' ');
    return text;
}

} // namespace

// Only the first 4096 bytes are looked at. The order matters: binary signatures are tested before
// the zero-byte test, and own documents before foreign XML, which counts as HTML only when it
// contains an html element.
Detected DetectFormat(const QByteArray &bytes, const QString &fileName)
{
    QByteArray head = bytes.left(4096);
    if (head.startsWith("\xEF\xBB\xBF"))
        head.remove(0, 3);
    const QByteArray trimmed = head.trimmed();
    if (trimmed.startsWith("{\\rtf"))
        return Detected::Rtf;
    if (trimmed.startsWith("<!WPTools") || head.startsWith("WPTOOLS") || head.startsWith("WPT"))
        return Detected::OldNative;
    if (head.startsWith("\xD0\xCF\x11\xE0") || head.startsWith("PK\x03\x04"))
        return Detected::OfficeFile;
    // A zero byte that no earlier test explained counts as a binary file.
    if (head.contains('\0'))
        return Detected::Binary;
    const QByteArray lower = trimmed.toLower();
    if (lower.startsWith("<?xml") || lower.startsWith("<kornalisdocument")) {
        // The root name is compared with its exact case in the raw bytes, while the other tests
        // use the lower-cased text.
        if (head.contains("<KornalisDocument"))
            return Detected::Native;
        if (!lower.contains("<html"))
            return Detected::ForeignXml;
    }
    if (lower.startsWith("<!doctype html") || lower.startsWith("<html") || lower.contains("<html") ||
        lower.contains("<body"))
        return Detected::Html;
    // Text starting with '<' counts as HTML only when the file name ends in htm or html;
    // everything else is plain text.
    const QString suffix = QFileInfo(fileName).suffix().toLower();
    if ((suffix == u"htm" || suffix == u"html") && lower.startsWith('<'))
        return Detected::Html;
    return Detected::Text;
}

bool LoadDocument(Document &doc, const QByteArray &bytes, const QString &fileName, FileFormat format,
                  QString *error)
{
    // Loading always starts from an empty document; refuse empties it again, so a file rejected
    // halfway leaves nothing half loaded.
    doc.clear();
    const QString label = FileLabel(fileName);
    auto refuse = [&](const QString &why) {
        doc.clear();
        if (error)
            *error = QStringLiteral("Die Datei „%1“ kann nicht gelesen werden: %2").arg(label, why);
        return false;
    };
    // The size check precedes detection and reading.
    if (bytes.size() > MaxDocumentFileSize)
        return refuse(QStringLiteral("Die Datei ist größer als 32 MB."));
    FileFormat use = format;
    if (use == FileFormat::Auto) {
        switch (DetectFormat(bytes, fileName)) {
        case Detected::Native:
            use = FileFormat::Native;
            break;
        case Detected::Html:
            use = FileFormat::Html;
            break;
        case Detected::Text:
            use = FileFormat::Text;
            break;
        case Detected::Rtf:
            use = FileFormat::Rtf;
            break;
        case Detected::OldNative:
            return refuse(
                QStringLiteral("Die Datei liegt im Format einer älteren Programmversion vor, das nicht mehr "
                               "gelesen werden kann. Bitte legen Sie das Formular neu an."));
        case Detected::OfficeFile:
            return refuse(
                QStringLiteral("Dokumente von Office-Programmen werden nicht unterstützt. Speichern Sie die "
                               "Datei in Ihrem Textprogramm im RTF-Format und laden Sie diese Datei."));
        case Detected::Binary:
            return refuse(QStringLiteral("Die Datei ist kein Textdokument."));
        case Detected::ForeignXml:
            return refuse(QStringLiteral("Die Datei ist kein Dokument dieses Programms."));
        }
    }
    switch (use) {
    case FileFormat::Native:
    // Auto cannot reach this point, because detection above either chose a format or refused; it
    // shares the native branch.
    case FileFormat::Auto:
        try {
            Reader(doc, bytes).read();
        } catch (const ReadError &e) {
            return refuse(e.text);
        }
        break;
    case FileFormat::Html: {
        // The encoding comes from the bytes themselves; without a hint UTF-8 is taken and decoded
        // by DecodeText, which falls back to code page 1252.
        const QStringConverter::Encoding enc =
            QStringConverter::encodingForHtml(bytes).value_or(QStringConverter::Utf8);
        QString html;
        if (enc == QStringConverter::Utf8) {
            html = DecodeText(bytes);
        } else {
            QStringDecoder dec(enc);
            html = dec.decode(bytes);
        }
        doc.body()->setHtml(html);
        // The body is prepared after setHtml, on the text that setHtml produced.
        doc.prepare(doc.body());
        break;
    }
    case FileFormat::Text:
        LoadPlainText(doc, DecodeText(bytes));
        break;
    case FileFormat::Rtf: {
        QString why;
        if (!LoadRtf(doc, bytes, &why))
            return refuse(why);
        break;
    }
    }
    // A loaded document counts as unmodified and remembers the name it was loaded under.
    doc.fileName = fileName;
    doc.setModified(false);
    return true;
}

bool LoadDocumentFile(Document &doc, const QString &path, FileFormat format, QString *error)
{
    // File errors give their own message, and like the refusals in LoadDocument they leave the
    // document empty.
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        doc.clear();
        if (error)
            *error = QStringLiteral("Die Datei „%1“ kann nicht geöffnet werden: %2")
                         .arg(FileLabel(path), f.errorString());
        return false;
    }
    if (f.size() > MaxDocumentFileSize) {
        doc.clear();
        if (error)
            *error =
                QStringLiteral("Die Datei „%1“ kann nicht gelesen werden: Die Datei ist größer als 32 MB.")
                    .arg(FileLabel(path));
        return false;
    }
    // At most one byte more than the limit is read, so a file that grew after the size check still
    // fails LoadDocument's own size test.
    const QByteArray bytes = f.read(MaxDocumentFileSize + 1);
    if (!LoadDocument(doc, bytes, path, format, error))
        return false;
    doc.fileName = path;
    return true;
}

QByteArray SaveNative(const Document &doc)
{
    return Writer(doc).write();
}

// Exports the flattened body only; the headers, footers and page objects are not part of the HTML.
QByteArray SaveHtml(const Document &doc)
{
    std::unique_ptr<QTextDocument> flat = Flattened(doc, doc.body());
    // pictures go into the page itself, as data addresses
    for (QTextBlock b = flat->begin(); b.isValid(); b = b.next()) {
        for (QTextBlock::iterator it = b.begin(); !it.atEnd(); ++it) {
            const QTextFragment frag = it.fragment();
            if (!frag.charFormat().isImageFormat())
                continue;
            QTextImageFormat img = frag.charFormat().toImageFormat();
            const QByteArray data = doc.imageData(img.name());
            if (data.isEmpty())
                continue;
            QTextCursor c(flat.get());
            c.setPosition(frag.position());
            c.setPosition(frag.position() + frag.length(), QTextCursor::KeepAnchor);
            // The picture bytes go into the image name as a base64 data address with the generic
            // type "image", so the HTML page needs no separate picture files.
            img.setName(QStringLiteral("data:image;base64,") + QString::fromLatin1(data.toBase64()));
            c.setCharFormat(img);
        }
    }
    return flat->toHtml().toUtf8();
}

QByteArray SaveText(const Document &doc)
{
    QString text = PlainTextOf(doc, doc.body());
    // Line ends become "\r\n", and the text is encoded in code page 1252.
    text.replace(u'\n', QStringLiteral("\r\n"));
    return dbf::encode(text, 1252);
}

QString DocumentPlainText(const Document &doc)
{
    return PlainTextOf(doc, doc.body());
}

FileFormat FormatForFileName(const QString &path)
{
    // The suffix is compared without case; any suffix other than HTM, HTML, TXT or RTF saves in
    // the program's own format.
    const QString suffix = QFileInfo(path).suffix().toUpper();
    if (suffix == u"HTM" || suffix == u"HTML")
        return FileFormat::Html;
    if (suffix == u"TXT")
        return FileFormat::Text;
    if (suffix == u"RTF")
        return FileFormat::Rtf;
    return FileFormat::Native;
}

bool SaveDocumentFile(const Document &doc, const QString &path, FileFormat format, QString *error)
{
    // Auto chooses the format from the file name; an explicit format is used whatever the suffix.
    const FileFormat use = format == FileFormat::Auto ? FormatForFileName(path) : format;
    const QByteArray bytes = use == FileFormat::Html   ? SaveHtml(doc)
                             : use == FileFormat::Text ? SaveText(doc)
                             : use == FileFormat::Rtf  ? SaveRtf(doc)
                                                       : SaveNative(doc);
    TQVFileWriter f(path);
    // A failed open, a short write or a failed commit all give the same message with the writer's
    // reasonText.
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size() || !f.commit()) {
        if (error)
            *error = QStringLiteral("Die Datei „%1“ kann nicht gespeichert werden: %2")
                         .arg(FileLabel(path), f.reasonText());
        return false;
    }
    return true;
}

} // namespace kxwp
