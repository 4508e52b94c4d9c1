#pragma once
// Pictures of the body and on the pages: where each one is drawn, which one lies under a point,
// and the changes a user makes to a picture (its position and wrap, behind the text, turned by
// 90 degrees). A picture is either a character of the body text (QTextImageFormat) or a page
// object (wpdocument.h) fixed on a page or anchored in a paragraph.
//
// PictureTool adds the mouse to a PageView: a click selects a picture (the selection is drawn
// as a dashed frame), dragging a page object moves it, Delete removes it, a right click on a
// picture asks for its menu.

#include "wp/wplayout.h"

#include <QtCore/QObject>
#include <QtCore/QPointer>

class QWidget;

namespace kxwp {

class PageView;

// A picture of a document: a page object (its index) or a picture character (its position).
struct PictureRef
{
    int object = -1;
    int position = -1;
    bool isValid() const { return object >= 0 || position >= 0; }
    bool operator==(const PictureRef &o) const = default;
};

// The positions of the picture menu, numbered as the user sees them.
enum class PicturePosition
{
    Character = 1,     // a character in the text
    ParagraphAuto = 2, // anchored in its paragraph, automatic wrap
    ParagraphWrap = 3, // anchored in its paragraph, text on both sides
    PageNoWrap = 4,    // fixed on the page, no wrap
    PageWrap = 5,      // fixed on the page, text on both sides
};

// The box of a page object on a page (layout units from the page's top left corner), empty
// when it is not shown on that page.
QRectF PageObjectRect(const PageLayout &layout, const PageObject &object, int pageIndex);
// The page objects that lie behind (or in front of) the text on a page, drawn by a painter
// whose unit is the layout unit.
void PaintPageObjects(QPainter &painter, const PageLayout &layout, int pageIndex, bool behind);
// The picture under a point of a page (layout units): the page objects in front of the text
// first, then the picture characters of the body, then the page objects behind the text.
PictureRef PictureAt(const PageLayout &layout, int pageIndex, const QPointF &point);
// The box of a picture on its page (layout units) and that page.
QRectF PictureRect(const PageLayout &layout, const PictureRef &picture, int *pageIndex);
// The picture still exists in the document.
bool PictureExists(const Document &doc, const PictureRef &picture);

QString PictureImageName(const Document &doc, const PictureRef &picture);
PicturePosition PicturePositionOf(const Document &doc, const PictureRef &picture);
// Puts the picture at another position, where it is shown now as far as the position allows;
// the picture afterwards.
PictureRef SetPicturePosition(Document &doc, const PageLayout &layout, const PictureRef &picture,
                              PicturePosition position);
// Switches a page object between behind and in front of the text (a picture character has no
// such mode: false).
bool TogglePictureBehindText(Document &doc, const PictureRef &picture);
// Turns the picture by 90 degrees clockwise (a picture character gets turned pixels).
bool RotatePicture(Document &doc, const PictureRef &picture);
// The extension the picture's bytes call for ("png", "jpg", "bmp", ...).
QString PictureFileSuffix(const QByteArray &bytes);

// The mouse on the pictures of a page view.
class PictureTool : public QObject
{
    Q_OBJECT
public:
    explicit PictureTool(PageView *view);

    PictureRef selected() const;
    void select(const PictureRef &picture);
    PageView *view() const;

signals:
    // A right click on a picture (it is selected): the menu at that screen point.
    void menuRequested(const QPoint &globalPos);
    // A picture was moved by the mouse or removed with Delete.
    void pictureMoved();
    // Files were dropped on a page: their top left corner there (twips from the page's edge).
    void filesDropped(const QStringList &files, int pageIndex, const QPoint &twips);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    bool hit(const QPoint &viewportPoint, int *pageIndex, QPointF *units) const;
    qreal pixelsPerUnit(int pageIndex) const;
    void paintSelection();

    QPointer<PageView> m_view;
    QWidget *m_overlay = nullptr;
    PictureRef m_selected;
    bool m_dragging = false;
    bool m_moved = false;
    bool m_swallowMenu = false;
    QPoint m_pressPoint;
    QPoint m_startXY; // twips of the dragged page object when the drag started

    friend class PictureOverlay;
};

} // namespace kxwp
