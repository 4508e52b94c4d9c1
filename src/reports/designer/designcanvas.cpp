/*
 * Draws a report template on a graphics view in millimetre scene units and turns mouse, key and
 * wheel input into edits of the design. Rebuild empties the scene and refills it from the design's
 * layout and selection: the paper, the printable area, a caption and outline per band, and one
 * ObjectItem per object. It keeps the items of selected objects in m_moving so that a drag can
 * shift them before the design itself changes. A press picks the drag kind, moves snap the offset,
 * and the release hands that offset to the design or rebuilds.
 */
#include "reports/designer/designcanvas.h"

#include "wp/fontmap.h"

#include <QtGui/QImage>
#include <QtGui/QKeyEvent>
#include <QtGui/QMouseEvent>
#include <QtGui/QPainter>
#include <QtGui/QWheelEvent>
#include <QtWidgets/QGraphicsItem>
#include <QtWidgets/QGraphicsScene>
#include <QtWidgets/QStyleOptionGraphicsItem>

#include <algorithm>
#include <cmath>

using namespace kxreport;

namespace {

// The drawn handle reaches kHandleMm/2 past the corner, and boundingRect grows by kHandleMm, so
// the handle lies inside the item's bounds. The press test uses a larger square of 2*kHandleMm
// centred on the corner.
constexpr double kHandleMm = 1.6;
constexpr int kMoveKey = 0x4d6f7665;   // consecutive nudges are one undo step
constexpr int kResizeKey = 0x53697a65; // consecutive size steps, too

// One object of the template as the engine draws it (a sketch: texts show their content with
// the expressions, pictures their image, barcodes a pattern).
class ObjectItem : public QGraphicsItem
{
public:
    // Decodes the picture once here so paint does not decode it on every repaint; other kinds, and
    // pictures without data, keep a null image.
    ObjectItem(const ReportObject &o, const QRectF &rect, bool selected)
        : m_o(o), m_rect(rect), m_selected(selected)
    {
        if (o.kind == ObjectKind::Picture && !o.imageData.isEmpty())
            m_image = QImage::fromData(o.imageData);
    }
    QRectF boundingRect() const override { return m_rect.adjusted(-kHandleMm, -kHandleMm, kHandleMm, kHandleMm); }
    void paint(QPainter *p, const QStyleOptionGraphicsItem *, QWidget *) override
    {
        p->save();
        const QRectF r = m_rect;
        switch (m_o.kind) {
        case ObjectKind::Text: {
            if (m_o.fill.isValid())
                p->fillRect(r, m_o.fill);
            PaintFrame(p, r);
            // fonts in points: drawn in device pixels so that the point size means the same
            const double k = p->device()->logicalDpiY() / 25.4;
            QFont f(kxfont::DrawingFamily(m_o.font.family));
            f.setPointSizeF(std::max(1.0, m_o.font.sizePt));
            f.setBold(m_o.font.bold);
            f.setItalic(m_o.font.italic);
            f.setUnderline(m_o.font.underline);
            // Everything drawn after this scale is in device pixels, so the rectangles below
            // multiply by k. At a logical 96 dpi, k is about 3.78: a 10 mm wide text box becomes
            // 37.8 units wide, and 1 mm of padding becomes 3.78 on each side.
            p->scale(1 / k, 1 / k);
            p->setFont(f);
            p->setPen(m_o.font.color);
            int flags = m_o.wordWrap ? Qt::TextWordWrap : 0;
            flags |= m_o.hAlign == HAlign::Center  ? Qt::AlignHCenter
                     : m_o.hAlign == HAlign::Right ? Qt::AlignRight
                                                   : Qt::AlignLeft;
            flags |= m_o.vAlign == VAlign::Center   ? Qt::AlignVCenter
                     : m_o.vAlign == VAlign::Bottom ? Qt::AlignBottom
                                                    : Qt::AlignTop;
            const double pad = m_o.paddingMm * k;
            const QRectF inner(r.x() * k + pad, r.y() * k + pad, r.width() * k - 2 * pad, r.height() * k - 2 * pad);
            // The clip keeps overflowing text inside the object's own rectangle, padding included.
            p->setClipRect(QRectF(r.x() * k, r.y() * k, r.width() * k, r.height() * k));
            p->drawText(inner, flags, m_o.text);
            break;
        }
        case ObjectKind::Picture:
            if (!m_image.isNull()) {
                QRectF target = r;
                // Every mode other than Stretch keeps the aspect ratio and centres the image. A
                // 200x100 image in a 40x40 rect becomes 40x20, with its top 10 mm below r.top().
                if (m_o.pictureMode != PictureMode::Stretch) {
                    QSizeF s = m_image.size();
                    s.scale(r.size(), Qt::KeepAspectRatio);
                    target = QRectF(QPointF(0, 0), s);
                    target.moveCenter(r.center());
                }
                p->drawImage(target, m_image);
            } else {
                // Without an image, a tinted box with a cross marks where the picture goes.
                p->fillRect(r, QColor(235, 240, 250));
                p->setPen(QPen(QColor(120, 130, 160), 0));
                p->drawLine(r.topLeft(), r.bottomRight());
                p->drawLine(r.topRight(), r.bottomLeft());
            }
            PaintFrame(p, r);
            break;
        case ObjectKind::Barcode: {
            p->setPen(Qt::NoPen);
            p->setBrush(Qt::black);
            // With showText the bars take only the upper 70 percent of the height.
            const double bars = r.height() * (m_o.showText ? 0.7 : 1);
            double x = r.left();
            // Even indexes are bars and odd ones gaps, and every third step is 0.6 mm wide. That
            // gives bar 0.6, gap 0.3, bar 0.3, gap 0.6, bar 0.3 and so on, with the last bar cut
            // off at the right edge.
            for (int i = 0; x < r.right(); ++i) {
                const double w = (i % 3 == 0) ? 0.6 : 0.3;
                if (i % 2 == 0)
                    p->drawRect(QRectF(x, r.top(), std::min(w, r.right() - x), bars));
                x += w;
            }
            break;
        }
        case ObjectKind::Line:
            // Draws m_line rather than m_rect, because the normalized rect loses which diagonal
            // the line runs along.
            p->setPen(QPen(m_o.penColor, std::max(0.1, m_o.penWidthMm)));
            p->drawLine(m_line);
            break;
        case ObjectKind::Rect:
            if (m_o.fill.isValid())
                p->fillRect(r, m_o.fill);
            if (m_o.penWidthMm > 0) {
                p->setPen(QPen(m_o.penColor, m_o.penWidthMm));
                p->drawRect(r);
            }
            break;
        case ObjectKind::CheckBox:
            p->setPen(QPen(m_o.penColor, std::max(0.1, m_o.penWidthMm)));
            p->drawRect(r);
            // A check box bound to an expression shows the cross just like a checked one.
            if (m_o.checked || !m_o.expression.isEmpty()) {
                p->drawLine(r.topLeft(), r.bottomRight());
                p->drawLine(r.topRight(), r.bottomLeft());
            }
            break;
        }
        // Restoring first drops the text scale and clip, so the outline below is drawn in
        // millimetres around the whole object.
        p->restore();
        // the outline of every object, so that empty texts can be found, and the selection
        p->setBrush(Qt::NoBrush);
        if (m_selected) {
            p->setPen(QPen(QColor(0, 90, 200), 0, Qt::SolidLine));
            p->drawRect(r);
            const QRectF h(r.right() - kHandleMm / 2, r.bottom() - kHandleMm / 2, kHandleMm, kHandleMm);
            p->fillRect(h, QColor(0, 90, 200));
        } else if (m_o.kind != ObjectKind::Line) {
            p->setPen(QPen(QColor(170, 170, 170), 0, Qt::DotLine));
            p->drawRect(r);
        }
    }
    void setLine(const QLineF &l) { m_line = l; }

private:
    // Draws only the sides that are switched on, with a pen of at least 0.1 mm.
    void PaintFrame(QPainter *p, const QRectF &r) const
    {
        const FrameSpec &f = m_o.frame;
        if (!f.any())
            return;
        p->setPen(QPen(f.color, std::max(0.1, f.widthMm)));
        if (f.left)
            p->drawLine(r.topLeft(), r.bottomLeft());
        if (f.top)
            p->drawLine(r.topLeft(), r.topRight());
        if (f.right)
            p->drawLine(r.topRight(), r.bottomRight());
        if (f.bottom)
            p->drawLine(r.bottomLeft(), r.bottomRight());
    }

    // A copy of the object, so the item does not depend on the template staying unchanged.
    ReportObject m_o;
    // The object's scene rectangle, normalized by Rebuild.
    QRectF m_rect;
    QLineF m_line;
    QImage m_image;
    bool m_selected;
};

} // namespace

TQVDesignCanvas::TQVDesignCanvas(TQVReportDesign *design, QWidget *parent)
    : QGraphicsView(parent), m_scene(new QGraphicsScene(this)), m_design(design)
{
    setObjectName(QStringLiteral("gvSeite"));
    setScene(m_scene);
    setBackgroundBrush(QColor(128, 128, 128));
    setRenderHint(QPainter::Antialiasing);
    setFocusPolicy(Qt::StrongFocus);
    setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    // Sets the millimetre-to-pixel transform before anything is shown.
    SetZoom(1);
}

void TQVDesignCanvas::SetZoom(double zoom)
{
    // Clamped to 0.25..8. At zoom 1 and 96 dpi, one millimetre is about 3.78 pixels.
    m_zoom = std::clamp(zoom, 0.25, 8.0);
    const double k = logicalDpiX() / 25.4 * m_zoom;
    setTransform(QTransform::fromScale(k, k));
    if (zoomChanged)
        zoomChanged(m_zoom);
}

void TQVDesignCanvas::Rebuild()
{
    // clear() deletes every item, the rubber rectangle and the m_moving items among them, so both
    // references are dropped here.
    m_scene->clear();
    m_rubber = nullptr;
    m_moving.clear();
    const ReportTemplate &t = m_design->Template();
    const TQVDesignLayout l = m_design->Layout();
    // A 10 mm margin around the paper lets the view scroll a little past its edges.
    m_scene->setSceneRect(l.paper.adjusted(-10, -10, 10, 10));
    m_scene->addRect(l.paper, QPen(Qt::black, 0), Qt::white);
    m_scene->addRect(l.printable, QPen(QColor(150, 150, 150), 0, Qt::DashLine));
    const QList<TQVDesignRef> sel = m_design->Selection();
    QFont caption(kxfont::SansFamily());
    // Pixel size in scene units, so the caption is 3 mm high at every zoom.
    caption.setPixelSize(3);
    // Stops at whichever of the template's and the layout's band lists is shorter.
    for (size_t i = 0; i < t.bands.size() && i < l.bands.size(); ++i) {
        const Band &b = t.bands[i];
        const TQVDesignLayout::BandArea &a = l.bands[i];
        // A band counts as selected when the selection holds its reference with object index -1.
        const bool bandSelected = sel.contains(TQVDesignRef{int(i), -1});
        m_scene->addRect(a.caption, QPen(Qt::NoPen), bandSelected ? QColor(190, 210, 240) : QColor(225, 228, 235));
        auto *text = m_scene->addSimpleText(QStringLiteral("%1: %2").arg(TQVReportDesign::BandTypeText(b.type), b.name),
                                            caption);
        text->setPos(a.caption.left() + 1, a.caption.top() + 0.8);
        text->setBrush(QColor(60, 60, 90));
        m_scene->addRect(a.area, QPen(bandSelected ? QColor(0, 90, 200) : QColor(200, 200, 215), 0));
        for (size_t j = 0; j < b.objects.size(); ++j) {
            const ReportObject &o = b.objects[j];
            const TQVDesignRef ref{int(i), int(j)};
            // Object rects are relative to their band's area, so they are moved to the band's top
            // left.
            const QRectF r = o.rect.translated(a.area.topLeft());
            auto *item = new ObjectItem(o, r.normalized(), sel.contains(ref));
            if (o.kind == ObjectKind::Line)
                item->setLine(QLineF(r.topLeft(), r.bottomRight()));
            m_scene->addItem(item);
            if (sel.contains(ref))
                m_moving << item;
        }
    }
}

void TQVDesignCanvas::mousePressEvent(QMouseEvent *event)
{
    // Only the left button selects or drags; other buttons go to the view.
    if (event->button() != Qt::LeftButton) {
        QGraphicsView::mousePressEvent(event);
        return;
    }
    setFocus();
    const QPointF p = mapToScene(event->position().toPoint());
    m_start = p;
    m_delta = QPointF();
    const QList<TQVDesignRef> sel = m_design->SelectedObjects();
    const TQVDesignLayout l = m_design->Layout();
    // the handle of the one selected object changes its size
    if (sel.size() == 1) {
        const QRectF r = l.ObjectRect(m_design->Template(), sel.first());
        if (QRectF(r.right() - kHandleMm, r.bottom() - kHandleMm, 2 * kHandleMm, 2 * kHandleMm).contains(p)) {
            m_drag = Drag::Resize;
            return;
        }
    }
    // The hit tolerance is one screen-scaled unit, e.g. 1 mm at zoom 1 and 0.25 mm at zoom 4.
    const TQVDesignRef hit = m_design->HitTest(p, 1.0 / m_zoom);
    if (hit.isObject()) {
        QList<TQVDesignRef> next = sel;
        // Ctrl or Shift toggles the hit object in the selection and starts no drag.
        if (event->modifiers() & (Qt::ControlModifier | Qt::ShiftModifier)) {
            if (next.contains(hit))
                next.removeAll(hit);
            else
                next << hit;
            m_design->Select(next);
            m_drag = Drag::None;
            return;
        }
        // Clicking an object that is already selected keeps the whole selection, so all of it
        // moves together.
        if (!sel.contains(hit))
            m_design->Select({hit});
        m_drag = Drag::Move;
        return;
    }
    // An empty spot selects the band under it, or nothing, and starts a rubber band.
    m_design->Select(hit.isBand() ? QList<TQVDesignRef>{hit} : QList<TQVDesignRef>{});
    m_drag = Drag::Rubber;
}

void TQVDesignCanvas::mouseMoveEvent(QMouseEvent *event)
{
    const QPointF p = mapToScene(event->position().toPoint());
    // The offset is always measured from the press point, not from the last move, so setPos
    // receives the full offset.
    const QPointF raw = p - m_start;
    const QPointF d(m_design->SnapDelta(raw.x()), m_design->SnapDelta(raw.y()));
    switch (m_drag) {
    case Drag::Move:
        for (QGraphicsItem *i : m_moving)
            i->setPos(d);
        m_delta = d;
        break;
    // Resizing has no live preview: the selected items only fade until the release.
    case Drag::Resize:
        m_delta = d;
        for (QGraphicsItem *i : m_moving)
            i->setOpacity(0.5);
        break;
    case Drag::Rubber: {
        // Replaces the previous rubber rectangle; deleting a null pointer on the first move does
        // nothing.
        delete m_rubber;
        m_rubber = m_scene->addRect(QRectF(m_start, p).normalized(), QPen(QColor(0, 90, 200), 0, Qt::DashLine));
        break;
    }
    case Drag::None:
        QGraphicsView::mouseMoveEvent(event);
        break;
    }
}

void TQVDesignCanvas::mouseReleaseEvent(QMouseEvent *event)
{
    const Drag drag = m_drag;
    // Reset before acting, so a later move without a press does nothing.
    m_drag = Drag::None;
    const QPointF p = mapToScene(event->position().toPoint());
    switch (drag) {
    case Drag::Move:
        // A click without movement rebuilds the scene, which puts item positions and opacity back.
        if (!m_delta.isNull())
            m_design->DragObjects(m_design->SelectedObjects(), m_delta);
        else
            Rebuild();
        break;
    case Drag::Resize:
        if (!m_delta.isNull())
            m_design->ResizeObjects(m_design->SelectedObjects(), m_delta);
        else
            Rebuild();
        break;
    case Drag::Rubber: {
        const QRectF r = QRectF(m_start, p).normalized();
        // Rubber rects of 1 mm or less on a side count as clicks and change nothing. Rebuild runs
        // in every case to remove the dashed rectangle.
        if (r.width() > 1 && r.height() > 1) {
            const QList<TQVDesignRef> inside = m_design->ObjectsInside(r);
            if (!inside.isEmpty())
                m_design->Select(inside);
        }
        Rebuild();
        break;
    }
    case Drag::None:
        QGraphicsView::mouseReleaseEvent(event);
        break;
    }
}

void TQVDesignCanvas::mouseDoubleClickEvent(QMouseEvent *event)
{
    const TQVDesignRef hit = m_design->HitTest(mapToScene(event->position().toPoint()), 1.0 / m_zoom);
    // Only objects react to a double click; bands and empty space do not.
    if (hit.isObject() && objectDoubleClicked)
        objectDoubleClicked(hit);
}

void TQVDesignCanvas::keyPressEvent(QKeyEvent *event)
{
    const QList<TQVDesignRef> sel = m_design->SelectedObjects();
    QPointF d;
    // Ctrl moves in fine 0.1 mm steps; otherwise the grid size is the step, at least 0.1 mm, so a
    // grid of 0 still moves.
    const double step = (event->modifiers() & Qt::ControlModifier) ? 0.1 : std::max(0.1, m_design->GridMm());
    switch (event->key()) {
    case Qt::Key_Left:
        d = QPointF(-step, 0);
        break;
    case Qt::Key_Right:
        d = QPointF(step, 0);
        break;
    case Qt::Key_Up:
        d = QPointF(0, -step);
        break;
    case Qt::Key_Down:
        d = QPointF(0, step);
        break;
    // Delete goes to the design even when no object is selected.
    case Qt::Key_Delete:
        m_design->DeleteSelection();
        return;
    default:
        QGraphicsView::keyPressEvent(event);
        return;
    }
    // Arrow keys are taken even with nothing selected, so they do not scroll the view then.
    if (sel.isEmpty())
        return;
    // Shift resizes instead of moving; the keys group repeated presses into one undo step.
    if (event->modifiers() & Qt::ShiftModifier)
        m_design->ResizeObjects(sel, d, kResizeKey);
    else
        m_design->MoveObjects(sel, d, kMoveKey);
}

void TQVDesignCanvas::wheelEvent(QWheelEvent *event)
{
    if (event->modifiers() & Qt::ControlModifier) {
        // Zoom factors 1.25 and 0.8 cancel out, so one step in and one out restore the zoom unless
        // the clamp cut in. A vertical delta of 0 counts as zooming out.
        SetZoom(m_zoom * (event->angleDelta().y() > 0 ? 1.25 : 0.8));
        event->accept();
        return;
    }
    QGraphicsView::wheelEvent(event);
}
