#pragma once
// The horizontal ruler above a page view: centimetres of the page at the view's zoom and
// horizontal scroll position, the page's left and right margins (grey outside the text), and
// for the paragraph at the caret (in the body or the header or footer being edited) its left,
// first-line and right indents and its tab stops.
//
// Dragging an indent marker changes the indents of the selected paragraphs (the left marker
// moves the first line along); a click on the text area adds a tab stop there of the kind the
// box at the ruler's left end shows (left, centred, right, decimal; a click on the box turns to
// the next kind); a tab stop can be dragged along the ruler, or off it (up or down) to remove
// it. Each kind of stop is drawn with its own mark. Positions snap to millimetres.

#include <QtGui/QTextOption>
#include <QtWidgets/QWidget>

#include <QtCore/QPointer>

#include <optional>

namespace kxwp {

class PageView;

class Ruler : public QWidget
{
    Q_OBJECT
public:
    explicit Ruler(QWidget *parent = nullptr);

    void setView(PageView *view);
    PageView *view() const { return m_view; }

    // What a marker is, for the drag and for tests.
    enum class Marker
    {
        None,
        FirstLine,
        Left,
        Right,
        Tab,
    };
    // The ruler x of the left edge of the text area and of a marker of the caret's paragraph
    // (for Tab: the tab stop number index); nullopt when not shown.
    std::optional<int> textLeftX() const;
    std::optional<int> markerX(Marker marker, int index = 0) const;

    // The kind of tab stop a click adds, and the box at the left end that chooses it.
    QTextOption::TabType tabKind() const { return m_tabKind; }
    void setTabKind(QTextOption::TabType kind);
    QRect tabKindBox() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    struct Geometry
    {
        qreal pageLeft = 0;  // ruler pixels
        qreal pxPerUnit = 1; // pixels per layout unit
        qreal textLeft = 0;
        qreal textRight = 0;
        qreal pageRight = 0;
    };
    std::optional<Geometry> geometry() const;
    // A ruler x as layout units from the left edge of the text area, snapped to millimetres.
    qreal unitsAt(const Geometry &g, int x) const;
    Marker markerAt(const QPoint &pos, int *tabIndex) const;

    QString tabKindHint() const;
    void drawTabMark(QPainter &p, QTextOption::TabType type, int x, int baseY) const;

    QPointer<PageView> m_view;
    QTextOption::TabType m_tabKind = QTextOption::LeftTab;
    struct Drag
    {
        Marker marker = Marker::None;
        int tabIndex = 0;
        int x = 0;        // the marker's ruler x while dragged
        bool off = false; // a tab stop dragged off the ruler
        int pressX = 0;
    };
    std::optional<Drag> m_drag;
};

} // namespace kxwp
