#pragma once
// The designer's canvas: the paper with its margins, the bands one below the other with their
// captions, and the objects as the engine draws them, in millimetres (one scene unit is one
// millimetre). The mouse selects (Ctrl adds), drags (into another band, too) and resizes at the
// lower right handle; the arrow keys move the selection by one grid step (Ctrl: 0.1 mm), with
// Shift they change its size; Delete removes it; Ctrl and the wheel zoom. Every change goes
// through TQVReportDesign, so that it is one undo step.

#include "reports/designer/reportdesign.h"

#include <QtWidgets/QGraphicsView>

#include <functional>

class TQVDesignCanvas : public QGraphicsView
{
public:
    TQVDesignCanvas(TQVReportDesign *design, QWidget *parent = nullptr);

    // 1 = the paper in its real size on the screen.
    double Zoom() const { return m_zoom; }
    void SetZoom(double zoom);
    // Draws the template and the selection anew.
    void Rebuild();
    // Where a point of the template (mm) is in the view's coordinates.
    QPoint ViewPoint(const QPointF &mm) const { return mapFromScene(mm); }

    std::function<void(double)> zoomChanged;
    std::function<void(const TQVDesignRef &)> objectDoubleClicked;

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;

private:
    enum class Drag
    {
        None,
        Move,
        Resize,
        Rubber
    };
    QGraphicsScene *m_scene;
    TQVReportDesign *m_design;
    double m_zoom = 1;
    Drag m_drag = Drag::None;
    QPointF m_start;
    QPointF m_delta;
    QGraphicsItem *m_rubber = nullptr;
    QList<QGraphicsItem *> m_moving;
};
