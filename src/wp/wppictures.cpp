/*
 * Finds, draws and edits the pictures of a document, which come in two kinds: page objects in
 * `doc.pageObjects` and picture characters in the body. A page object sits on a page or is
 * anchored to a paragraph, measures in twips, and has a rotation and a behind-text flag. A picture
 * character is an object replacement character with an image format, sized in layout units. A
 * `PictureRef` names one or the other, by object index (>= 0) or by body position, and the free
 * functions turn it into a box on a page, find it under a point, or change its placement and turn.
 * `PictureTool` filters events of a `PageView` and its viewport to select, delete and drag
 * pictures, request a menu and pass on dropped files, and it draws the selection on a transparent
 * overlay widget.
 */
#include "wp/wppictures.h"

#include "wp/wppageview.h"
#include "wp/wpunits.h"

#include <QtCore/QBuffer>
#include <QtCore/QMimeData>
#include <QtGui/QDropEvent>
#include <QtGui/QImage>
#include <QtGui/QImageReader>
#include <QtGui/QKeyEvent>
#include <QtGui/QMouseEvent>
#include <QtGui/QPainter>
#include <QtGui/QTextBlock>
#include <QtGui/QTextCursor>
#include <QtGui/QTextDocument>
#include <QtWidgets/QWidget>

namespace kxwp {

namespace {

// The picture format of the character at a position of a text, or an invalid format.
QTextImageFormat ImageAt(const QTextDocument *doc, int position)
{
    // `characterCount()` counts the final paragraph separator, so the last real character is at
    // `characterCount() - 2`; for the text "ab" the count is 3 and only positions 0 and 1 pass.
    if (position < 0 || position >= doc->characterCount() - 1)
        return QTextImageFormat();
    const QTextBlock block = doc->findBlock(position);
    // A fragment has one character format, so finding the fragment that covers the position gives
    // that character's format.
    for (auto it = block.begin(); !it.atEnd(); ++it) {
        const QTextFragment f = it.fragment();
        if (position >= f.position() && position < f.position() + f.length()) {
            // An image format alone is not enough: the character itself must be the object
            // replacement character.
            if (f.charFormat().isImageFormat() &&
                f.text().at(position - f.position()) == QChar::ObjectReplacementCharacter)
                return f.charFormat().toImageFormat();
            // The covering fragment was found and is not a picture; no later fragment can cover
            // the position.
            break;
        }
    }
    return QTextImageFormat();
}

// The page on which a page object is shown first.
int FirstPageOf(const PageLayout &layout, const PageObject &o)
{
    // A paragraph object shows first on the page holding its anchor's block, which
    // `blockRectOnPage` reports.
    if (IsParagraphPlacement(o.placement)) {
        int page = 0;
        layout.blockRectOnPage(o.anchor, &page);
        return page;
    }
    // `o.page` counts from 1; 0 (shown on every page) maps to the first page.
    return o.page > 0 ? o.page - 1 : 0;
}

QImage Turned(const QImage &image, int degrees)
{
    // A zero turn returns the picture as it is, without a transform.
    return degrees == 0 ? image : image.transformed(QTransform().rotate(degrees));
}

} // namespace

// The box is in layout units on the page, or a null rectangle when the object is not shown there.
// A paragraph object's x counts from the left margin and its y from the top of its anchor's block.
QRectF PageObjectRect(const PageLayout &layout, const PageObject &o, int pageIndex)
{
    const Document &doc = layout.document();
    if (IsParagraphPlacement(o.placement)) {
        // An anchor beyond the end of the body, for instance after its text was removed, gives no
        // box.
        if (o.anchor < 0 || o.anchor >= doc.body()->characterCount())
            return QRectF();
        int page = -1;
        const QRectF br = layout.blockRectOnPage(o.anchor, &page);
        if (br.isNull() || page != pageIndex)
            return QRectF();
        return QRectF(TwipsToLayout(doc.page.marginLeft + o.x), br.top() + TwipsToLayout(o.y),
                      TwipsToLayout(o.width), TwipsToLayout(o.height));
    }
    // Page 0 shows on every page; any other value only on that 1-based page, so `o.page` 3 matches
    // `pageIndex` 2.
    if (o.page != 0 && o.page != pageIndex + 1)
        return QRectF();
    return QRectF(TwipsToLayout(o.x), TwipsToLayout(o.y), TwipsToLayout(o.width), TwipsToLayout(o.height));
}

// Draws only the objects whose `behindText` equals `behind`, so the layers behind and in front of
// the text each take a separate call.
void PaintPageObjects(QPainter &painter, const PageLayout &layout, int pageIndex, bool behind)
{
    const Document &doc = layout.document();
    for (const PageObject &o : doc.pageObjects) {
        if (o.behindText != behind)
            continue;
        const QRectF box = PageObjectRect(layout, o, pageIndex);
        QImage img;
        // The picture data is decoded again at each paint; an object not on this page, or with
        // data that does not decode, is skipped.
        if (box.isEmpty() || !img.loadFromData(doc.imageData(o.image)))
            continue;
        // the picture turned about its box's centre fills the box
        painter.save();
        painter.translate(box.center());
        painter.rotate(o.rotation);
        // The box already has the turned shape (`RotatePicture` swaps width and height), so at 90
        // or 270 degrees the picture is drawn with the sides swapped. A 200 by 100 box at 90
        // degrees draws the picture 100 by 200 about the centre, and the turn makes it fill 200 by
        // 100.
        const bool across = o.rotation == 90 || o.rotation == 270;
        const QSizeF size = across ? box.size().transposed() : box.size();
        painter.drawImage(QRectF(QPointF(-size.width() / 2, -size.height() / 2), size), img);
        painter.restore();
    }
}

// `*pageIndex` is -1 whenever no box is found.
QRectF PictureRect(const PageLayout &layout, const PictureRef &picture, int *pageIndex)
{
    const Document &doc = layout.document();
    if (pageIndex)
        *pageIndex = -1;
    if (!PictureExists(doc, picture))
        return QRectF();
    if (picture.object >= 0) {
        const PageObject &o = doc.pageObjects.at(picture.object);
        const int page = FirstPageOf(layout, o);
        if (pageIndex)
            *pageIndex = page;
        return PageObjectRect(layout, o, page);
    }
    int page = 0;
    // For a picture character, the caret boxes just before and after it give its left and right
    // edges and its bottom.
    const QRectF before = layout.caretRect(picture.position, &page);
    const QRectF after = layout.caretRect(picture.position + 1);
    if (before.isNull())
        return QRectF();
    if (pageIndex)
        *pageIndex = page;
    // The height is the picture's height capped at the caret's height, and the width is at least 1
    // when the next caret lies on the following line.
    const qreal height = qMin<qreal>(before.height(), ImageAt(doc.body(), picture.position).height());
    return QRectF(before.left(), before.bottom() - height, qMax<qreal>(1, after.left() - before.left()),
                  height);
}

// Searches in front-object, picture-character, behind-object order. Objects are searched from the
// end of the list, so the one drawn last, on top, wins.
PictureRef PictureAt(const PageLayout &layout, int pageIndex, const QPointF &point)
{
    const Document &doc = layout.document();
    auto pageObjectAt = [&](bool behind) {
        for (int i = int(doc.pageObjects.size()) - 1; i >= 0; --i) {
            const PageObject &o = doc.pageObjects.at(i);
            if (o.behindText == behind && PageObjectRect(layout, o, pageIndex).contains(point))
                return i;
        }
        return -1;
    };
    if (const int i = pageObjectAt(false); i >= 0)
        return PictureRef{i, -1};
    const int pos = layout.hitTest(pageIndex, point);
    // `hitTest` gives the nearest caret position, which may lie on either side of the picture. A
    // click on the right half of a picture at 10 gives 11, so candidate 10 matches.
    for (int candidate : {pos, pos - 1}) {
        if (candidate < 0 || !ImageAt(doc.body(), candidate).isValid())
            continue;
        int page = -1;
        const PictureRef ref{-1, candidate};
        // One unit of slack around the box, and the page must match, because the character can lie
        // on another page than the clicked one.
        if (PictureRect(layout, ref, &page).adjusted(-1, -1, 1, 1).contains(point) && page == pageIndex)
            return ref;
    }
    if (const int i = pageObjectAt(true); i >= 0)
        return PictureRef{i, -1};
    return PictureRef();
}

// An object reference holds while its index is in the list, and a position reference only while a
// picture character is still there. Edits make references stale, so the other functions check
// again.
bool PictureExists(const Document &doc, const PictureRef &picture)
{
    if (picture.object >= 0)
        return picture.object < doc.pageObjects.size();
    return picture.position >= 0 && ImageAt(doc.body(), picture.position).isValid();
}

// The name is the key of the picture data in `doc.imageData`.
QString PictureImageName(const Document &doc, const PictureRef &picture)
{
    if (!PictureExists(doc, picture))
        return QString();
    if (picture.object >= 0)
        return doc.pageObjects.at(picture.object).image;
    return ImageAt(doc.body(), picture.position).name();
}

PicturePosition PicturePositionOf(const Document &doc, const PictureRef &picture)
{
    // Picture characters and references that no longer exist both report `Character`.
    if (picture.object < 0 || !PictureExists(doc, picture))
        return PicturePosition::Character;
    switch (doc.pageObjects.at(picture.object).placement) {
    case Placement::Paragraph:
        return PicturePosition::ParagraphAuto;
    case Placement::ParagraphWrap:
        return PicturePosition::ParagraphWrap;
    case Placement::PageWrap:
        return PicturePosition::PageWrap;
    case Placement::Page:
        break;
    }
    return PicturePosition::PageNoWrap;
}

// Takes the picture out of its present form and puts it back in the new one, keeping its place on
// the screen where it can. The caller must use the returned reference, because indices and
// positions change.
PictureRef SetPicturePosition(Document &doc, const PageLayout &layout, const PictureRef &picture,
                              PicturePosition position)
{
    if (!PictureExists(doc, picture) || PicturePositionOf(doc, picture) == position)
        return picture;
    QTextDocument *body = doc.body();
    const qreal marginLeft = TwipsToLayout(doc.page.marginLeft);
    // where the picture is shown now
    int page = 0;
    const QRectF box = PictureRect(layout, picture, &page);
    // No box gives page -1, which is treated as the first page.
    page = qMax(page, 0);
    // the paragraph it lies in (for an anchor and for a picture character)
    int paragraph = picture.position;
    if (picture.object >= 0) {
        const PageObject &o = doc.pageObjects.at(picture.object);
        if (IsParagraphPlacement(o.placement)) {
            paragraph = o.anchor;
        } else {
            // For a page object, the paragraph is the text at the left margin level with the
            // picture's top, or else the text under its centre.
            paragraph = layout.hitTest(page, QPointF(marginLeft + 1, box.top()));
            if (paragraph < 0)
                paragraph = layout.hitTest(page, box.center());
        }
    }
    // `hitTest` can give -1, and an anchor can point past the text; either is clamped into the
    // body.
    paragraph = qBound(0, paragraph, body->characterCount() - 1);
    const QTextBlock block = body->findBlock(paragraph);
    int blockPage = 0;
    // The block's box and page let the picture's top become an offset from its paragraph below.
    const QRectF blockRect = layout.blockRectOnPage(block.position(), &blockPage);

    PageObject o;
    if (picture.object >= 0) {
        // `takeAt` removes the object, so objects listed after it move down one index; it is
        // appended again at the end and is drawn above the others.
        o = doc.pageObjects.takeAt(picture.object);
    } else {
        const QTextImageFormat img = ImageAt(body, picture.position);
        o.image = img.name();
        // A character's size is in layout units, while a page object's is in twips.
        o.width = qRound(LayoutToTwips(img.width()));
        o.height = qRound(LayoutToTwips(img.height()));
        o.behindText = false;
        QTextCursor c(body);
        c.setPosition(picture.position);
        c.setPosition(picture.position + 1, QTextCursor::KeepAnchor);
        // The block starts at or before the removed character, so its position, read again below,
        // does not move.
        c.removeSelectedText();
    }
    doc.setModified(true);

    if (position == PicturePosition::Character) {
        QString name = o.image;
        // A character cannot carry a turn, so the turn goes into new pixels stored as a new
        // picture. If `addImage` gives no name, the unturned picture is kept.
        if (o.rotation != 0) {
            // a character has no turn of its own: it gets turned pixels
            QImage img;
            img.loadFromData(doc.imageData(o.image));
            QByteArray bytes;
            QBuffer buffer(&bytes);
            buffer.open(QIODevice::WriteOnly);
            Turned(img, o.rotation).save(&buffer, "PNG");
            const QString turned = doc.addImage(bytes);
            if (!turned.isEmpty())
                name = turned;
        }
        QTextImageFormat f;
        f.setName(name);
        f.setWidth(TwipsToLayout(o.width));
        f.setHeight(TwipsToLayout(o.height));
        // The character goes to the start of the paragraph, not to the exact place where the
        // picture was shown.
        const int at = qBound(0, block.position(), body->characterCount() - 1);
        QTextCursor c(body);
        c.setPosition(at);
        c.insertImage(f);
        return PictureRef{-1, at};
    }

    // Both flags read `o.placement` before it is overwritten below, so they describe the old
    // placement; a former character sets neither.
    const bool wasParagraph = picture.object >= 0 && IsParagraphPlacement(o.placement);
    const bool wasPage = picture.object >= 0 && !wasParagraph;
    if (position == PicturePosition::ParagraphAuto || position == PicturePosition::ParagraphWrap) {
        o.placement =
            position == PicturePosition::ParagraphAuto ? Placement::Paragraph : Placement::ParagraphWrap;
        // Switching between the two paragraph kinds keeps the anchor and offsets. Otherwise x
        // counts from the margin, and y from the block's top, or 0 when the block lies on another
        // page or no box was found.
        if (!wasParagraph) {
            o.anchor = block.position();
            o.x = qRound(LayoutToTwips(box.left() - marginLeft));
            o.y = blockPage == page && !box.isNull() ? qRound(LayoutToTwips(box.top() - blockRect.top())) : 0;
        }
        o.page = 0;
    } else {
        o.placement = position == PicturePosition::PageNoWrap ? Placement::Page : Placement::PageWrap;
        // Switching between the two page kinds keeps the page and offsets; otherwise the 1-based
        // page and the position on it come from the current box.
        if (!wasPage) {
            o.page = page + 1;
            o.x = qRound(LayoutToTwips(box.left()));
            o.y = qRound(LayoutToTwips(box.top()));
        }
        o.anchor = -1;
    }
    doc.pageObjects << o;
    // The appended object is the last in the list.
    return PictureRef{int(doc.pageObjects.size()) - 1, -1};
}

bool TogglePictureBehindText(Document &doc, const PictureRef &picture)
{
    // Only page objects have the behind-text flag.
    if (picture.object < 0 || !PictureExists(doc, picture))
        return false;
    PageObject &o = doc.pageObjects[picture.object];
    o.behindText = !o.behindText;
    doc.setModified(true);
    return true;
}

bool RotatePicture(Document &doc, const PictureRef &picture)
{
    if (!PictureExists(doc, picture))
        return false;
    if (picture.object >= 0) {
        PageObject &o = doc.pageObjects[picture.object];
        // The turn steps 0, 90, 180, 270 and back to 0. The sides are swapped so that the box
        // holds the turned shape: 3000 by 1500 twips at 0 becomes 1500 by 3000 at 90.
        o.rotation = (o.rotation + 90) % 360;
        std::swap(o.width, o.height);
        doc.setModified(true);
        return true;
    }
    QTextImageFormat f = ImageAt(doc.body(), picture.position);
    QImage img;
    if (!img.loadFromData(doc.imageData(f.name())))
        return false;
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    // A picture character is turned by storing turned pixels as a new picture and swapping its
    // width and height.
    Turned(img, 90).save(&buffer, "PNG");
    const QString name = doc.addImage(bytes);
    if (name.isEmpty())
        return false;
    const qreal w = f.width(), h = f.height();
    f.setName(name);
    f.setWidth(h);
    f.setHeight(w);
    QTextCursor c(doc.body());
    c.setPosition(picture.position);
    c.setPosition(picture.position + 1, QTextCursor::KeepAnchor);
    // The whole format of that one character becomes the new image format.
    c.setCharFormat(f);
    doc.setModified(true);
    return true;
}

QString PictureFileSuffix(const QByteArray &bytes)
{
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    // `QImageReader` tells the format from the bytes themselves. Unknown data gives "png", and
    // "jpeg" gives "jpg".
    const QByteArray format = QImageReader(&buffer).format().toLower();
    if (format.isEmpty())
        return QStringLiteral("png");
    if (format == "jpeg")
        return QStringLiteral("jpg");
    return QString::fromLatin1(format);
}

// ---- the mouse

class PictureOverlay : public QWidget
{
public:
    // The overlay covers the viewport and lets every mouse event through to it. It has no
    // background, so only the selection outline shows over the pages.
    PictureOverlay(PictureTool *tool, QWidget *parent) : QWidget(parent), m_tool(tool)
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
        setGeometry(parent->rect());
        show();
    }

protected:
    // The tool draws with a painter on this overlay, so the outline lies above the viewport's own
    // painting.
    void paintEvent(QPaintEvent *) override { m_tool->paintSelection(); }

private:
    PictureTool *m_tool;
    friend class PictureTool;
};

PictureTool::PictureTool(PageView *view) : QObject(view), m_view(view)
{
    // The viewport gets the mouse, drop and resize events; the view itself is filtered as well
    // because it gets the keys.
    view->viewport()->installEventFilter(this);
    view->viewport()->setAcceptDrops(true);
    view->installEventFilter(this);
    m_overlay = new PictureOverlay(this, view->viewport());
}

PageView *PictureTool::view() const
{
    return m_view;
}

PictureRef PictureTool::selected() const
{
    // A selection that no longer exists reads as no selection.
    return m_view && m_view->document() && PictureExists(*m_view->document(), m_selected) ? m_selected
                                                                                          : PictureRef();
}

void PictureTool::select(const PictureRef &picture)
{
    m_selected = picture;
    m_overlay->update();
    if (m_view)
        m_view->viewport()->update();
}

qreal PictureTool::pixelsPerUnit(int pageIndex) const
{
    const PageLayout *layout = m_view->pageLayout();
    // Pixels per layout unit follow the zoom: a page drawn 800 pixels wide with a layout width of
    // 1600 gives 0.5.
    return qreal(m_view->pageRect(pageIndex).width()) / layout->pageSize().width();
}

bool PictureTool::hit(const QPoint &viewportPoint, int *pageIndex, QPointF *units) const
{
    const PageLayout *layout = m_view ? m_view->pageLayout() : nullptr;
    if (!layout || !m_view->document())
        return false;
    // The point goes to the first page whose drawn box holds it, and is given in layout units from
    // that page's top left corner.
    for (int i = 0; i < layout->pageCount(); ++i) {
        const QRect r = m_view->pageRect(i);
        if (!r.contains(viewportPoint))
            continue;
        *pageIndex = i;
        *units = QPointF(viewportPoint - r.topLeft()) / pixelsPerUnit(i);
        return true;
    }
    return false;
}

void PictureTool::paintSelection()
{
    const PictureRef picture = selected();
    const PageLayout *layout = m_view ? m_view->pageLayout() : nullptr;
    if (!picture.isValid() || !layout)
        return;
    QPainter p(m_overlay);
    p.setPen(QPen(QColor(0, 90, 200), 1, Qt::DashLine));
    p.setBrush(Qt::NoBrush);
    int first = -1;
    const QRectF single = PictureRect(*layout, picture, &first);
    // A page object on page 0 shows on every page, so it gets an outline on each; a picture
    // character gets one only on its own page.
    for (int i = 0; i < layout->pageCount(); ++i) {
        QRectF box;
        if (picture.object >= 0)
            box = PageObjectRect(*layout, m_view->document()->pageObjects.at(picture.object), i);
        else if (i == first)
            box = single;
        if (box.isEmpty())
            continue;
        const qreal s = pixelsPerUnit(i);
        const QRectF r(QPointF(m_view->pageRect(i).topLeft()) + box.topLeft() * s, box.size() * s);
        // The outline moves one pixel up and left so that the pen lies just outside the box, and 6
        // by 6 handles are centred on the corners.
        p.drawRect(r.adjusted(-1, -1, 0, 0));
        for (const QPointF &corner : {r.topLeft(), r.topRight(), r.bottomLeft(), r.bottomRight()})
            p.fillRect(QRectF(corner - QPointF(3, 3), QSizeF(6, 6)), QColor(0, 90, 200));
    }
}

bool PictureTool::eventFilter(QObject *watched, QEvent *event)
{
    // the type first: while the view is being destroyed its children still send events here,
    // and the view must not be looked at as a PageView then
    if (event->type() == QEvent::KeyPress && m_view && watched == m_view) {
        // Delete removes a selected picture outside the text (a picture character is text)
        const int key = static_cast<QKeyEvent *>(event)->key();
        // With no selected picture, or when read-only, the key goes on to the view.
        const PictureRef picture = selected();
        if (!picture.isValid() || m_view->isReadOnly())
            return false;
        // A Delete or Backspace on a picture character, or any key that types text, only clears
        // the selection and leaves the key to the text.
        if ((key != Qt::Key_Delete && key != Qt::Key_Backspace) || picture.object < 0) {
            // typing goes on in the text: a later Delete is meant for the text
            if (!static_cast<QKeyEvent *>(event)->text().isEmpty() || key == Qt::Key_Delete ||
                key == Qt::Key_Backspace)
                select(PictureRef());
            return false;
        }
        // The selection is cleared just after the removal, so its old index is never used again.
        m_view->document()->pageObjects.removeAt(picture.object);
        m_view->document()->setModified(true);
        select(PictureRef());
        m_view->relayout(); // the text flows back where the picture was
        emit pictureMoved();
        // Returning true keeps the view from also deleting text.
        return true;
    }
    switch (event->type()) {
    case QEvent::Resize:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::MouseButtonRelease:
    case QEvent::DragEnter:
    case QEvent::DragMove:
    case QEvent::Drop:
    case QEvent::ContextMenu:
        break;
    default:
        return false; // nothing of ours (and never the view while it is being destroyed)
    }
    if (!m_view || watched != m_view->viewport())
        return false;
    switch (event->type()) {
    case QEvent::Resize:
        // The overlay keeps the viewport's size; returning false lets the viewport handle the
        // resize too.
        m_overlay->setGeometry(m_view->viewport()->rect());
        return false;
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick: {
        auto *e = static_cast<QMouseEvent *>(event);
        // Only a right press on a picture swallows the context menu event that follows it.
        m_swallowMenu = false;
        int page = -1;
        QPointF units;
        const PictureRef picture = hit(e->position().toPoint(), &page, &units)
                                       ? PictureAt(*m_view->pageLayout(), page, units)
                                       : PictureRef();
        // A press beside every picture clears the selection and goes on to the view, which places
        // the caret.
        if (!picture.isValid()) {
            if (m_selected.isValid())
                select(PictureRef());
            return false;
        }
        // The view takes the focus so that a following Delete reaches this filter on the view.
        m_view->setFocus();
        select(picture);
        if (e->button() == Qt::RightButton) {
            m_swallowMenu = true;
            emit menuRequested(e->globalPosition().toPoint());
        } else if (e->button() == Qt::LeftButton && picture.object >= 0 && !m_view->isReadOnly()) {
            // The drag works from the press point and the start offsets in twips. Picture
            // characters and read-only views get selection only.
            const PageObject &o = m_view->document()->pageObjects.at(picture.object);
            m_dragging = true;
            m_moved = false;
            m_pressPoint = e->position().toPoint();
            m_startXY = QPoint(o.x, o.y);
        }
        // Returning true keeps the view from moving the caret or starting a text selection.
        return true;
    }
    case QEvent::MouseMove: {
        auto *e = static_cast<QMouseEvent *>(event);
        if (!m_dragging)
            return false;
        const PictureRef picture = selected();
        // A released button, or a selection that is no longer an object, ends the drag.
        if (!(e->buttons() & Qt::LeftButton) || picture.object < 0) {
            m_dragging = false;
            return false;
        }
        const QPoint delta = e->position().toPoint() - m_pressPoint;
        // Moves under 3 pixels are swallowed, so a click does not nudge the picture.
        if (!m_moved && delta.manhattanLength() < 3)
            return true;
        m_moved = true;
        int page = 0;
        PictureRect(*m_view->pageLayout(), picture, &page);
        // The scale of the picture's page turns the pixel distance into layout units and then
        // twips. At 0.5, ten pixels are 20 units. Offsets are taken from the start each time, so
        // rounding does not add up.
        const qreal s = pixelsPerUnit(qMax(page, 0));
        PageObject &o = m_view->document()->pageObjects[picture.object];
        o.x = m_startXY.x() + qRound(LayoutToTwips(delta.x() / s));
        o.y = m_startXY.y() + qRound(LayoutToTwips(delta.y() / s));
        // While dragging only the drawing is repeated; the text flows around the picture again on
        // release.
        m_view->viewport()->update();
        m_overlay->update();
        return true;
    }
    case QEvent::MouseButtonRelease:
        if (!m_dragging)
            return false;
        m_dragging = false;
        // A press without a move changes nothing and lays nothing out.
        if (m_moved && m_view->document()) {
            m_view->document()->setModified(true);
            m_view->relayout(); // the text flows around the picture where it lies now
            emit pictureMoved();
        }
        return true;
    case QEvent::DragEnter:
    case QEvent::DragMove: {
        auto *e = static_cast<QDropEvent *>(event);
        // Drags without URLs, or in a read-only view, are left to the view.
        if (m_view->isReadOnly() || !e->mimeData()->hasUrls())
            return false;
        e->acceptProposedAction();
        return true;
    }
    case QEvent::Drop: {
        auto *e = static_cast<QDropEvent *>(event);
        int page = -1;
        QPointF units;
        QStringList files;
        for (const QUrl &url : e->mimeData()->urls()) {
            if (url.isLocalFile())
                files << url.toLocalFile();
        }
        // Only local files count; the drop point goes out in twips on the page, and the receiver
        // decides what to insert.
        if (m_view->isReadOnly() || files.isEmpty() || !hit(e->position().toPoint(), &page, &units))
            return false;
        e->acceptProposedAction();
        emit filesDropped(files, page,
                          QPoint(qRound(LayoutToTwips(units.x())), qRound(LayoutToTwips(units.y()))));
        return true;
    }
    case QEvent::ContextMenu:
        // A context menu not started on a picture goes on to the view.
        if (!m_swallowMenu)
            return false;
        m_swallowMenu = false;
        return true;
    default:
        return false;
    }
}

} // namespace kxwp
