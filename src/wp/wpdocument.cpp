/*
 * Holds a word-processor document: a body QTextDocument plus optional part documents, a store of
 * named images, variables and page objects. One ObjectHandler is registered on every layout to
 * size and draw field markers and text objects. Each owned text document goes through prepare,
 * which registers that handler, adds every stored image as a resource and sets design-metric text
 * options; addImage then registers each new image in all of them. Field start and end markers and
 * text objects are single object replacement characters whose char format carries their
 * properties. The handler's display decides their text, font and colours, and both intrinsicSize
 * and drawObject use it, so size and drawing agree. Free functions read and change these objects
 * and keep a font's written name beside the family it draws as.
 */
#include "wp/wpdocument.h"

#include "wp/fontmap.h"
#include "wp/wpobjecthandler_p.h"
#include "wp/wpunits.h"

#include <QtCore/QBuffer>
#include <QtGui/QAbstractTextDocumentLayout>
#include <QtGui/QFontMetricsF>
#include <QtGui/QImage>
#include <QtGui/QImageReader>
#include <QtGui/QPainter>
#include <QtGui/QTextBlock>
#include <QtGui/QTextCursor>
#include <QtGui/QTextDocument>
#include <QtGui/QTextLayout>

namespace kxwp {

namespace {

// Pictures larger than this (decoded) are refused.
constexpr qint64 kMaxImageBytes = 64LL * 1024 * 1024;

// Tab stops every 1.25 cm; the fonts' design metrics, so that the layout does not depend on the
// screen's resolution.
void PrepareTextOptions(QTextDocument *doc)
{
    QTextOption opt = doc->defaultTextOption();
    opt.setTabStopDistance(CmToLayout(1.25));
    opt.setUseDesignMetrics(true);
    doc->setDefaultTextOption(opt);
    doc->setUseDesignMetrics(true);
}

int PartIndex(Part p)
{
    // Part values serve directly as indices into m_parts.
    return int(p);
}

// The format of the character at the position (without a cursor, which would lay the text
// out: the layout asks the object handler, which asks this).
QTextCharFormat FormatAt(const QTextDocument *doc, int position)
{
    // Walks the block's fragments and returns the format of the one that covers the position. A
    // position in no fragment, such as the block's end, gives an empty format.
    const QTextBlock block = doc->findBlock(position);
    for (QTextBlock::iterator it = block.begin(); !it.atEnd(); ++it) {
        const QTextFragment frag = it.fragment();
        if (position >= frag.position() && position < frag.position() + frag.length())
            return frag.charFormat();
    }
    return QTextCharFormat();
}

bool IsFieldMarker(const QTextFormat &f)
{
    return f.objectType() == FieldStartObject || f.objectType() == FieldEndObject;
}

} // namespace

int PageSetup::contentWidth() const
{
    // Never narrower than 1 cm, even when the margins add up to more than the page width.
    return qMax(CmToTwips(1.0), pageWidth() - marginLeft - marginRight);
}

// ---------------------------------------------------------------------------------------------
// Object handler

ObjectHandler::Display ObjectHandler::display(const QTextDocument *doc, int position,
                                              const QTextFormat &format) const
{
    Display d;
    const QTextCharFormat cf = format.toCharFormat();
    // unset font properties come from the document's default font, as for the text around it
    d.font = QFont(PlainCharFormat(cf).font().resolve(doc->defaultFont()), &LayoutDevice());
    // A foreground with no brush means no colour was set, so black is used.
    d.color = cf.foreground().style() == Qt::NoBrush ? QColor(Qt::black) : cf.foreground().color();
    // Without an owner, as in standalone documents, markers are always shown.
    if (IsFieldMarker(format)) {
        if (m_owner && !m_owner->showFieldMarkers())
            return d; // no text: no room
        d.bold = true;
        d.font.setBold(true);
        d.color = QColor(255, 0, 0);
        d.background = QColor(192, 192, 192);
        if (format.objectType() == FieldStartObject) {
            d.text = QStringLiteral("[");
            // the name of a field without content, drawn and not stored, keeps a template
            // readable
            const QChar next = doc->characterAt(position + 1);
            // Both markers are object replacement characters, so the character alone is not enough
            // and FormatAt checks its type. Only an end marker directly after the start, that is
            // an empty field, makes the start show the name.
            if (next == QChar::ObjectReplacementCharacter &&
                FormatAt(doc, position + 1).objectType() == FieldEndObject)
                d.extra = format.stringProperty(PropFieldName);
        } else {
            d.text = QStringLiteral("]");
        }
        return d;
    }
    // text object
    TextObjectInfo info;
    info.position = position;
    info.name = format.stringProperty(PropObjectName);
    info.params = format.stringProperty(PropObjectParams);
    info.source = format.stringProperty(PropObjectSource);
    info.checked = format.boolProperty(PropObjectChecked);
    // Without an owner or a text callback, the object shows its stored name.
    if (m_owner && m_owner->textObjectText) {
        const ObjectDisplay od = m_owner->textObjectText(info, m_owner->paintContext);
        d.text = od.text;
        // An empty family keeps the surrounding font; a named one is mapped to the family that is
        // actually drawn.
        if (!od.fontFamily.isEmpty())
            d.font.setFamilies({kxfont::DrawingFamily(od.fontFamily)});
        d.background = od.background;
    } else {
        d.text = info.name;
    }
    return d;
}

QSizeF ObjectHandler::intrinsicSize(QTextDocument *doc, int posInDocument, const QTextFormat &format)
{
    const Display d = display(doc, posInDocument, format);
    const QFontMetricsF m(d.font, &LayoutDevice());
    // The width adds the extra text in normal weight, matching how drawObject draws it. The height
    // is the main font's, so an empty display still takes one line's height but no width.
    qreal width = m.horizontalAdvance(d.text);
    if (!d.extra.isEmpty()) {
        QFont plain = d.font;
        plain.setBold(false);
        width += QFontMetricsF(plain, &LayoutDevice()).horizontalAdvance(d.extra);
    }
    return QSizeF(width, m.height());
}

void ObjectHandler::drawObject(QPainter *painter, const QRectF &rect, QTextDocument *doc, int posInDocument,
                               const QTextFormat &format)
{
    const Display d = display(doc, posInDocument, format);
    // Hidden markers have nothing to draw, so even the background is skipped.
    if (d.text.isEmpty() && d.extra.isEmpty())
        return;
    painter->save();
    if (d.background.isValid())
        painter->fillRect(rect, d.background);
    // laid out like the document's text, against the layout device, so that the painter's
    // scale gives the right size on every device
    QTextLayout layout(d.text + d.extra, d.font, &LayoutDevice());
    QTextOption opt;
    opt.setUseDesignMetrics(true);
    layout.setTextOption(opt);
    // Two format ranges: the marker or object text in its own colour, then the field name in grey
    // and normal weight.
    QTextLayout::FormatRange main;
    main.start = 0;
    main.length = int(d.text.size());
    main.format.setForeground(d.color);
    QTextLayout::FormatRange extra;
    extra.start = main.length;
    extra.length = int(d.extra.size());
    extra.format.setForeground(QColor(128, 128, 128));
    extra.format.setFontWeight(QFont::Normal);
    layout.setFormats({main, extra});
    layout.beginLayout();
    QTextLine line = layout.createLine();
    // One line of ample width keeps the whole text on a single line.
    line.setLineWidth(1e6);
    layout.endLayout();
    const QFontMetricsF m(d.font, &LayoutDevice());
    // The baseline sits one descent above the rect's bottom, which matches the AlignBottom that
    // InsertTextObject sets. The line is drawn from its top, one ascent above that baseline.
    const qreal baseline = rect.bottom() - m.descent();
    layout.draw(painter, QPointF(rect.left(), baseline - line.ascent()));
    painter->restore();
}

// ---------------------------------------------------------------------------------------------
// Document

Document::Document()
    : m_handler(std::make_unique<ObjectHandler>(this)), m_body(std::make_unique<QTextDocument>())
{
    prepare(m_body.get());
    m_body->setDefaultFont(DefaultFont());
    SetDefaultFontFamilyName(m_body.get(), DefaultFontName());
    // anchored pictures keep their paragraph while the body is edited
    QObject::connect(m_body.get(), &QTextDocument::contentsChange, m_body.get(),
                     [this](int position, int removed, int added) {
                         // Anchors before the change stay put. Anchors after the removed range
                         // shift by added minus removed, and anchors inside it snap to the change
                         // position. Example: a change at 10 that removes 5 and adds 2 turns
                         // anchor 20 into 17 and anchor 12 into 10. Negative anchors are ignored.
                         for (PageObject &o : pageObjects) {
                             if (o.anchor < 0 || o.anchor < position)
                                 continue;
                             o.anchor = o.anchor >= position + removed ? o.anchor + added - removed : position;
                         }
                     });
}

QFont Document::DefaultFont()
{
    QFont f;
    f.setFamilies({kxfont::DrawingFamily(DefaultFontName())});
    // Eleven points, in the family that DefaultFontName draws as.
    f.setPointSizeF(11);
    return f;
}

Document::~Document() = default;

void Document::prepare(QTextDocument *doc) const
{
    doc->setDocumentMargin(0);
    doc->setUndoRedoEnabled(true);
    QAbstractTextDocumentLayout *layout = doc->documentLayout();
    layout->setPaintDevice(&LayoutDevice());
    // The handler was made with this document as its owner, so markers and objects in the body and
    // every part follow its settings.
    for (int type : {int(FieldStartObject), int(FieldEndObject), int(TextObject)})
        layout->registerHandler(type, m_handler.get());
    // Resources belong to each QTextDocument, so every stored image is added again to a document
    // being prepared, such as a newly created part.
    for (auto it = m_images.constBegin(); it != m_images.constEnd(); ++it)
        registerImage(doc, it.key());
    PrepareTextOptions(doc);
}

void Document::prepareStandalone(QTextDocument *doc)
{
    // One shared handler without an owner, so markers always show and text objects show their
    // names. Undo is left as the document has it.
    static ObjectHandler standalone(nullptr);
    doc->setDocumentMargin(0);
    QAbstractTextDocumentLayout *layout = doc->documentLayout();
    layout->setPaintDevice(&LayoutDevice());
    for (int type : {int(FieldStartObject), int(FieldEndObject), int(TextObject)})
        layout->registerHandler(type, &standalone);
    PrepareTextOptions(doc);
}

QTextDocument *Document::part(Part p) const
{
    return m_parts[PartIndex(p)].get();
}

QTextDocument *Document::ensurePart(Part p)
{
    auto &slot = m_parts[PartIndex(p)];
    // Created on first use with the body's default font and font name, so a new part starts out
    // like the body.
    if (!slot) {
        slot = std::make_unique<QTextDocument>();
        prepare(slot.get());
        slot->setDefaultFont(m_body->defaultFont());
        SetDefaultFontFamilyName(slot.get(), DefaultFontFamilyName(m_body.get()));
    }
    return slot.get();
}

void Document::removePart(Part p)
{
    // Destroys the part document; pointers obtained earlier from part() or textDocuments() no
    // longer point to it.
    m_parts[PartIndex(p)].reset();
}

QList<QTextDocument *> Document::textDocuments() const
{
    // The body comes first, then the existing parts in AllParts order.
    QList<QTextDocument *> docs{m_body.get()};
    for (Part p : AllParts) {
        if (QTextDocument *d = part(p))
            docs << d;
    }
    return docs;
}

void Document::setVariable(const QString &name, const QString &value)
{
    // An empty value removes the variable, so no variable is ever stored empty.
    if (value.isEmpty())
        m_variables.remove(name);
    else
        m_variables.insert(name, value);
}

void Document::registerImage(QTextDocument *doc, const QString &name) const
{
    QImage image;
    // Bytes that do not decode give a null image, which is still added as the resource under that
    // name.
    image.loadFromData(m_images.value(name));
    doc->addResource(QTextDocument::ImageResource, QUrl(name), image);
}

QString Document::addImage(const QByteArray &bytes, QString *error, const QString &name)
{
    QBuffer buffer;
    buffer.setData(bytes);
    QImageReader reader(&buffer);
    const QSize size = reader.size();
    // The size comes from the image header without decoding. At 4 bytes per pixel, 5000 × 4000
    // gives 80,000,000 bytes, over the 67,108,864 limit. An unknown size is let through.
    if (!reader.canRead() || (size.isValid() && qint64(size.width()) * size.height() * 4 > kMaxImageBytes)) {
        if (error)
            *error = reader.canRead() ? QStringLiteral("Das Bild ist zu groß.")
                                      : QStringLiteral("Die Datei enthält kein lesbares Bild.");
        return QString();
    }
    QString key = name;
    // A missing or already taken name becomes "bildN", starting at the image count plus one and
    // counting up past taken keys. Example: with two images stored, the first try is bild3.
    if (key.isEmpty() || m_images.contains(key)) {
        int n = int(m_images.size()) + 1;
        do {
            key = QStringLiteral("bild%1").arg(n++);
        } while (m_images.contains(key));
    }
    m_images.insert(key, bytes);
    for (QTextDocument *d : textDocuments())
        registerImage(d, key);
    return key;
}

void Document::copyImagesFrom(const Document &other)
{
    for (auto it = other.m_images.constBegin(); it != other.m_images.constEnd(); ++it) {
        // An image of the same name is overwritten with the other document's bytes, and every text
        // document re-registers it.
        m_images.insert(it.key(), it.value());
        for (QTextDocument *d : textDocuments())
            registerImage(d, it.key());
    }
}

void Document::clear()
{
    // The body object is kept but emptied, then prepared and given the default font again as in
    // the constructor. The parts are destroyed below.
    m_body->clear();
    prepare(m_body.get());
    m_body->setDefaultFont(DefaultFont());
    SetDefaultFontFamilyName(m_body.get(), DefaultFontName());
    for (auto &p : m_parts)
        p.reset();
    m_variables.clear();
    m_images.clear();
    pageObjects.clear();
    styles.clear();
    page = PageSetup();
    avoidWidows = false;
    avoidOrphans = false;
    fileName.clear();
    // Runs after the parts are reset, so only the body is marked unmodified here.
    setModified(false);
}

bool Document::isModified() const
{
    // True when any text document is modified; page setup, variables, images and page objects are
    // not tracked here.
    for (QTextDocument *d : textDocuments()) {
        if (d->isModified())
            return true;
    }
    return false;
}

void Document::setModified(bool modified)
{
    for (QTextDocument *d : textDocuments())
        d->setModified(modified);
}

void Document::setShowFieldMarkers(bool show)
{
    // An unchanged setting returns early, which avoids a full relayout.
    if (m_showMarkers == show)
        return;
    m_showMarkers = show;
    invalidateLayout();
}

void Document::invalidateLayout()
{
    for (QTextDocument *d : textDocuments()) {
        // The modified flag is saved and restored around the relayout, so a display change never
        // marks the document as edited.
        const bool modified = d->isModified();
        d->markContentsDirty(0, d->characterCount());
        d->setModified(modified);
    }
}

// ---------------------------------------------------------------------------------------------
// Text objects

namespace {

// The dynamic property of a text document that keeps its default font's name.
constexpr char kDefaultFontName[] = "kxwpDefaultFontName";

// The name under which a drawn family is written: the named one when it still draws as the
// family the format has (an edit may have chosen another family since).
QString NameOfDrawn(const QString &drawn, const QString &named)
{
    // Example: a name A that draws as B is written as A while the format's family is still B; once
    // another family is set, that drawn family is written instead.
    if (!named.isEmpty() && kxfont::DrawingFamily(named) == drawn)
        return named;
    return drawn;
}

} // namespace

void SetFontFamilyName(QTextCharFormat &format, const QString &name)
{
    // The format stores the drawn family and, separately, the name asked for, which FontFamilyName
    // reads back through NameOfDrawn.
    format.setFontFamilies(QStringList{kxfont::DrawingFamily(name)});
    format.setProperty(PropFontName, name);
}

QString FontFamilyName(const QTextCharFormat &format)
{
    const QStringList families = format.fontFamilies().toStringList();
    if (families.isEmpty())
        return QString();
    return NameOfDrawn(families.first(), format.stringProperty(PropFontName));
}

void SetDefaultFontFamilyName(QTextDocument *doc, const QString &name)
{
    QFont f = doc->defaultFont();
    f.setFamilies({kxfont::DrawingFamily(name)});
    doc->setDefaultFont(f);
    doc->setProperty(kDefaultFontName, name);
}

QString DefaultFontFamilyName(const QTextDocument *doc)
{
    return NameOfDrawn(doc->defaultFont().family(), doc->property(kDefaultFontName).toString());
}

QTextCharFormat PlainCharFormat(const QTextCharFormat &format)
{
    QTextCharFormat f = format;
    // Removes the object type, the field and object properties and the vertical alignment, leaving
    // only the look of the text.
    f.setObjectType(QTextFormat::NoObject);
    for (int p : {int(PropFieldName), int(PropFieldKind), int(PropObjectName), int(PropObjectParams),
                  int(PropObjectSource), int(PropObjectChecked)})
        f.clearProperty(p);
    f.clearProperty(QTextFormat::TextVerticalAlignment);
    return f;
}

QTextCharFormat TypingFormat(const QTextCharFormat &format)
{
    const int type = format.objectType();
    // Typing next to a marker or object would otherwise copy its object type into new characters,
    // so such formats are reduced to plain.
    return type == FieldStartObject || type == FieldEndObject || type == TextObject ? PlainCharFormat(format)
                                                                                    : format;
}

void InsertTextObject(QTextCursor &cursor, const QString &name, const QString &params, const QString &source)
{
    // The typing format is taken before the insert so the cursor can go back to it afterwards;
    // otherwise the next typed text would carry the object's format.
    const QTextCharFormat typing = TypingFormat(cursor.charFormat());
    QTextCharFormat f = PlainCharFormat(cursor.charFormat());
    f.setObjectType(TextObject);
    f.setVerticalAlignment(QTextCharFormat::AlignBottom);
    f.setProperty(PropObjectName, name);
    if (!params.isEmpty())
        f.setProperty(PropObjectParams, params);
    if (!source.isEmpty())
        f.setProperty(PropObjectSource, source);
    cursor.insertText(QString(QChar::ObjectReplacementCharacter), f);
    cursor.setCharFormat(typing);
}

TextObjectInfo TextObjectAt(const QTextDocument *doc, int position)
{
    TextObjectInfo info;
    // Requiring position + 1 < characterCount keeps out the document's final paragraph separator
    // and any position past it.
    if (position < 0 || position + 1 >= doc->characterCount() ||
        doc->characterAt(position) != QChar::ObjectReplacementCharacter)
        return info;
    const QTextCharFormat f = FormatAt(doc, position);
    if (f.objectType() != TextObject)
        return info;
    info.position = position;
    info.name = f.stringProperty(PropObjectName);
    info.params = f.stringProperty(PropObjectParams);
    info.source = f.stringProperty(PropObjectSource);
    info.checked = f.boolProperty(PropObjectChecked);
    return info;
}

QList<TextObjectInfo> TextObjects(const QTextDocument *doc)
{
    QList<TextObjectInfo> out;
    // toRawText keeps the object replacement characters. Each candidate is then checked by
    // TextObjectAt, which drops field markers and plain characters.
    const QString text = doc->toRawText();
    for (int i = 0; i < text.size(); ++i) {
        if (text.at(i) == QChar::ObjectReplacementCharacter) {
            const TextObjectInfo info = TextObjectAt(doc, i);
            if (info.position >= 0)
                out << info;
        }
    }
    return out;
}

namespace {

void ChangeObject(QTextDocument *doc, int position, int property, const QVariant &value)
{
    // Only text objects are changed; markers and plain characters are left alone.
    if (TextObjectAt(doc, position).position < 0)
        return;
    QTextCursor c(doc);
    c.setPosition(position);
    // Selecting exactly the one character makes setCharFormat give it the copied format plus the
    // changed property.
    c.setPosition(position + 1, QTextCursor::KeepAnchor);
    QTextCharFormat f = c.charFormat();
    f.setProperty(property, value);
    c.setCharFormat(f);
}

} // namespace

void SetTextObjectParams(QTextDocument *doc, int position, const QString &params)
{
    ChangeObject(doc, position, PropObjectParams, params);
}

void SetTextObjectChecked(QTextDocument *doc, int position, bool checked)
{
    ChangeObject(doc, position, PropObjectChecked, checked);
}

void ApplyStyle(QTextCursor &cursor, const Style &style)
{
    QTextCharFormat cf;
    SetFontFamilyName(cf, style.fontName);
    cf.setFontPointSize(style.fontSize);
    cf.setFontWeight(style.bold ? QFont::Bold : QFont::Normal);
    cf.setFontItalic(style.italic);
    cf.setFontUnderline(style.underline);
    // One edit block makes the whole style change a single undo step.
    cursor.beginEditBlock();
    // A paragraph style also sets alignment and spacing. It applies the character format to every
    // touched block, from the start of the first to the end of the last, and to the block char
    // format.
    if (style.paragraph) {
        QTextBlockFormat bf;
        bf.setAlignment(style.alignment);
        bf.setTopMargin(TwipsToLayout(style.spaceBefore));
        bf.setBottomMargin(TwipsToLayout(style.spaceAfter));
        cursor.mergeBlockFormat(bf);
        QTextCursor whole(cursor.document());
        whole.setPosition(cursor.selectionStart());
        whole.movePosition(QTextCursor::StartOfBlock);
        whole.setPosition(cursor.selectionEnd(), QTextCursor::KeepAnchor);
        whole.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
        whole.mergeCharFormat(cf);
        cursor.mergeBlockCharFormat(cf);
    } else {
        cursor.mergeCharFormat(cf);
    }
    cursor.endEditBlock();
}

} // namespace kxwp
