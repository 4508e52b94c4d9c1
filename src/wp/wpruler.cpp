/*
 * Draws the ruler for a PageView and turns mouse gestures on it into paragraph format changes.
 * geometry() maps the view's zoom, horizontal scroll and the page margins into ruler pixels. Every
 * marker position is read from the block format at the view's text cursor, so the ruler keeps no
 * copy of indents or tab stops. A press stores a Drag in m_drag, moves update only its snapped
 * pixel x for painting, and the release applies it through one changeParagraphs call. setView
 * links the view's change signals to a repaint.
 */
#include "wp/wpruler.h"

#include "wp/wppageview.h"
#include "wp/wpunits.h"

#include <QtGui/QMouseEvent>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <QtWidgets/QScrollBar>

#include <algorithm>
#include <cmath>

namespace kxwp {

namespace {

// Ruler height in pixels; it also sizes the tab-kind box at (2, 2), which is kHeight - 4 pixels
// square.
constexpr int kHeight = 24;
constexpr int kGrip = 5;      // pixels around a marker that grab it
constexpr int kOffRuler = 12; // pixels above or below the ruler that remove a dragged tab stop

// The kinds of tab stop in the order a click on the box goes through them, with the box's hint.
struct TabKind
{
    QTextOption::TabType type;
    const char16_t *hint;
};
// mousePressEvent steps through this order, wrapping from the decimal stop back to the left stop;
// tabKindHint finds its text here.
constexpr TabKind kTabKinds[] = {
    {QTextOption::LeftTab, u"Linksbündiger Tabstopp"},
    {QTextOption::CenterTab, u"Zentrierter Tabstopp"},
    {QTextOption::RightTab, u"Rechtsbündiger Tabstopp"},
    {QTextOption::DelimiterTab, u"Dezimaltabstopp"},
};

// Converts to twips, rounds to whole millimetres, then rounds the twips back to whole twips before
// converting to layout units. Every dragged or clicked position passes through here, so stops and
// indents land on millimetre steps.
qreal SnapToMm(qreal units)
{
    const double mm = std::round(LayoutToTwips(units) / TwipsPerMm);
    return TwipsToLayout(std::round(mm * TwipsPerMm));
}

} // namespace

Ruler::Ruler(QWidget *parent) : QWidget(parent)
{
    // The ruler never takes keyboard focus; mouse tracking makes mouseMoveEvent run without a
    // pressed button, so the tooltip and cursor can follow the pointer.
    setFocusPolicy(Qt::NoFocus);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setMouseTracking(true);
}

void Ruler::setTabKind(QTextOption::TabType kind)
{
    m_tabKind = kind;
    // The tooltip is refreshed only while one is shown, which happens only over the box, so
    // choosing a kind elsewhere leaves no tooltip behind.
    if (!toolTip().isEmpty())
        setToolTip(tabKindHint());
    update();
}

QString Ruler::tabKindHint() const
{
    for (const TabKind &k : kTabKinds) {
        if (k.type == m_tabKind)
            return QString::fromUtf16(k.hint) + QStringLiteral(" (Klick: nächste Art)");
    }
    // A kind missing from kTabKinds gets no hint.
    return QString();
}

QRect Ruler::tabKindBox() const
{
    return {2, 2, kHeight - 4, kHeight - 4};
}

// A 6-pixel stem rising from baseY with a foot: right of the stem for a left stop, left of it for
// a right stop, both sides for a centred stop, both plus a dot for a decimal stop. Any other type
// is drawn as a left stop.
void Ruler::drawTabMark(QPainter &p, QTextOption::TabType type, int x, int baseY) const
{
    p.drawLine(x, baseY - 6, x, baseY);
    switch (type) {
    case QTextOption::RightTab:
        p.drawLine(x - 5, baseY, x, baseY);
        break;
    case QTextOption::CenterTab:
        p.drawLine(x - 4, baseY, x + 4, baseY);
        break;
    case QTextOption::DelimiterTab:
        p.drawLine(x - 4, baseY, x + 4, baseY);
        p.drawPoint(x + 3, baseY - 4);
        break;
    default:
        p.drawLine(x, baseY, x + 5, baseY);
        break;
    }
}

void Ruler::setView(PageView *view)
{
    // Drops every connection from the old view to this ruler, so a replaced view no longer
    // triggers repaints here.
    if (m_view)
        disconnect(m_view, nullptr, this, nullptr);
    m_view = view;
    if (!view)
        return;
    const auto refresh = [this] { update(); };
    connect(view, &PageView::cursorPositionChanged, this, refresh);
    connect(view, &PageView::contentsEdited, this, refresh);
    connect(view, &PageView::editedPartChanged, this, refresh);
    connect(view, &PageView::viewChanged, this, refresh);
    update();
}

QSize Ruler::sizeHint() const
{
    return {200, kHeight};
}

std::optional<Ruler::Geometry> Ruler::geometry() const
{
    // Without a view, document or page layout there is nothing to measure; every caller then draws
    // or changes nothing.
    if (!m_view || !m_view->document() || !m_view->pageLayout())
        return std::nullopt;
    const PageSetup &ps = m_view->document()->page;
    const QRect page = m_view->pageRect(0);
    // The viewport's origin in ruler coordinates, so scrolling the view horizontally shifts the
    // whole scale.
    const int originX = mapFromGlobal(m_view->viewport()->mapToGlobal(QPoint(0, 0))).x();
    Geometry g;
    // Screen dots per inch at the current zoom percentage; margins are twips, so they become
    // pixels through this and TwipsPerInch.
    const qreal dpi = m_view->logicalDpiX() * m_view->effectiveZoom() / 100.0;
    g.pxPerUnit = dpi / LayoutDpi;
    g.pageLeft = originX + page.left();
    g.pageRight = g.pageLeft + page.width();
    g.textLeft = g.pageLeft + ps.marginLeft * dpi / TwipsPerInch;
    g.textRight = g.pageRight - ps.marginRight * dpi / TwipsPerInch;
    return g;
}

qreal Ruler::unitsAt(const Geometry &g, int x) const
{
    return SnapToMm((x - g.textLeft) / g.pxPerUnit);
}

std::optional<int> Ruler::textLeftX() const
{
    const auto g = geometry();
    if (!g)
        return std::nullopt;
    return qRound(g->textLeft);
}

std::optional<int> Ruler::markerX(Marker marker, int index) const
{
    const auto g = geometry();
    if (!g)
        return std::nullopt;
    const QTextBlockFormat f = m_view->textCursor().blockFormat();
    switch (marker) {
    case Marker::FirstLine:
        // The first line starts at the left indent plus the text indent, which is negative for a
        // hanging first line. Example: left margin 100 units, text indent -40 and 0.5 px per unit
        // give textLeft + 30.
        return qRound(g->textLeft + (f.leftMargin() + f.textIndent()) * g->pxPerUnit);
    case Marker::Left:
        return qRound(g->textLeft + f.leftMargin() * g->pxPerUnit);
    case Marker::Right:
        return qRound(g->textRight - f.rightMargin() * g->pxPerUnit);
    case Marker::Tab: {
        const QList<QTextOption::Tab> tabs = f.tabPositions();
        if (index < 0 || index >= tabs.size())
            return std::nullopt;
        return qRound(g->textLeft + tabs.at(index).position * g->pxPerUnit);
    }
    case Marker::None:
        break;
    }
    return std::nullopt;
}

Ruler::Marker Ruler::markerAt(const QPoint &pos, int *tabIndex) const
{
    const auto near = [&pos](std::optional<int> x) { return x && std::abs(pos.x() - *x) <= kGrip; };
    // In the upper half the first-line marker wins; in the lower half the left and right markers
    // and tab stops win. The later checks ignore the half, so an indent marker is still grabbed
    // when the pointer is in the other half. *tabIndex is written only when a tab stop is hit.
    const bool upper = pos.y() < height() / 2;
    if (upper && near(markerX(Marker::FirstLine)))
        return Marker::FirstLine;
    if (!upper && near(markerX(Marker::Left)))
        return Marker::Left;
    if (!upper && near(markerX(Marker::Right)))
        return Marker::Right;
    const int count = m_view ? int(m_view->textCursor().blockFormat().tabPositions().size()) : 0;
    for (int i = 0; i < count; ++i) {
        if (!upper && near(markerX(Marker::Tab, i))) {
            *tabIndex = i;
            return Marker::Tab;
        }
    }
    if (near(markerX(Marker::FirstLine)))
        return Marker::FirstLine;
    if (near(markerX(Marker::Left)))
        return Marker::Left;
    if (near(markerX(Marker::Right)))
        return Marker::Right;
    return Marker::None;
}

void Ruler::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), palette().window());
    const auto g = geometry();
    if (!g)
        return;
    const QColor grey(190, 190, 190);
    const int top = 2;
    const int bottom = height() - 3;
    p.fillRect(QRectF(g->pageLeft, top, g->pageRight - g->pageLeft, bottom - top), grey);
    p.fillRect(QRectF(g->textLeft, top, g->textRight - g->textLeft, bottom - top), Qt::white);

    // centimetres from the left margin, numbered every centimetre
    QFont f = font();
    f.setPixelSize(9);
    p.setFont(f);
    p.setPen(palette().color(QPalette::WindowText));
    // The scale counts quarter centimetres from the left margin: index 0 is the margin, and
    // negative indices lie in the left margin, labelled by their absolute value.
    const qreal pxPerCm = CmToLayout(1.0) * g->pxPerUnit;
    const qreal quarter = pxPerCm / 4;
    // Below 2 pixels per quarter the ticks would merge, so no scale is drawn.
    if (quarter >= 2) {
        const int first = int(std::floor((g->pageLeft - g->textLeft) / quarter));
        const int last = int(std::ceil((g->pageRight - g->textLeft) / quarter));
        // When a centimetre is narrower than 14 pixels, only every second centimetre is labelled.
        // Example: 12 px per cm labels 2, 4, 6 and so on.
        const int labelEvery = pxPerCm < 14 ? 2 : 1;
        const int mid = (top + bottom) / 2;
        for (int i = first; i <= last; ++i) {
            const qreal x = g->textLeft + i * quarter;
            if (x < g->pageLeft || x > g->pageRight)
                continue;
            if (i % 4 == 0) {
                const int cm = std::abs(i / 4);
                if (cm != 0 && cm % labelEvery == 0) {
                    const QRectF box(x - 10, top, 20, bottom - top);
                    p.drawText(box, Qt::AlignCenter, QString::number(cm));
                }
            } else {
                // Half-centimetre ticks are 4 pixels long and quarter ticks 2; C++ remainders keep
                // their sign, so negative indices get the same pattern.
                const int len = i % 2 == 0 ? 4 : 2;
                p.drawLine(QPointF(x, mid - len / 2.0), QPointF(x, mid + len / 2.0));
            }
        }
    }

    // the caret's paragraph
    const QTextBlockFormat bf = m_view->textCursor().blockFormat();
    // The marker being dragged is drawn at the drag's x rather than at its stored position.
    const auto dragged = [this](Marker m, int index, int x) {
        return m_drag && m_drag->marker == m && (m != Marker::Tab || m_drag->tabIndex == index) ? m_drag->x
                                                                                                : x;
    };
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QColor(60, 60, 60));
    p.setBrush(QColor(235, 235, 235));
    const auto triangle = [&p](qreal x, qreal tipY, qreal baseY) {
        QPainterPath path;
        path.moveTo(x, tipY);
        path.lineTo(x - 4, baseY);
        path.lineTo(x + 4, baseY);
        path.closeSubpath();
        p.drawPath(path);
    };
    // Dereferencing is sound because markerX only fails when geometry() does, and that was
    // checked.
    const int firstX = dragged(Marker::FirstLine, 0, *markerX(Marker::FirstLine));
    const int leftX = dragged(Marker::Left, 0, *markerX(Marker::Left));
    const int rightX = dragged(Marker::Right, 0, *markerX(Marker::Right));
    triangle(firstX + 0.5, top + 6, top);
    triangle(leftX + 0.5, bottom - 6, bottom);
    triangle(rightX + 0.5, bottom - 6, bottom);
    p.setRenderHint(QPainter::Antialiasing, false);
    p.setPen(QPen(Qt::black, 2));
    const QList<QTextOption::Tab> tabs = bf.tabPositions();
    for (int i = 0; i < tabs.size(); ++i) {
        // A stop dragged off the ruler is hidden, showing that releasing will remove it.
        if (m_drag && m_drag->marker == Marker::Tab && m_drag->tabIndex == i && m_drag->off)
            continue;
        drawTabMark(p, tabs.at(i).type, dragged(Marker::Tab, i, *markerX(Marker::Tab, i)), bottom - 1);
    }

    // the kind of stop a click adds, over whatever the scale shows there
    const QRect box = tabKindBox();
    p.setPen(QColor(120, 120, 120));
    p.setBrush(palette().base());
    p.drawRect(box.adjusted(0, 0, -1, -1));
    p.setPen(QPen(Qt::black, 2));
    drawTabMark(p, m_tabKind, box.center().x(), box.bottom() - 4);
}

void Ruler::mousePressEvent(QMouseEvent *event)
{
    // Only left presses on an editable view with a measurable page start anything.
    if (event->button() != Qt::LeftButton || !m_view || m_view->isReadOnly() || !geometry())
        return;
    if (tabKindBox().contains(event->position().toPoint())) {
        // the next kind of tab stop
        const auto current = std::find_if(std::cbegin(kTabKinds), std::cend(kTabKinds),
                                          [this](const TabKind &k) { return k.type == m_tabKind; });
        const auto next = current + 1 < std::cend(kTabKinds) ? current + 1 : std::cbegin(kTabKinds);
        setTabKind(next->type);
        return;
    }
    int tab = 0;
    const Marker m = markerAt(event->position().toPoint(), &tab);
    // A drag is recorded even on empty space, so the release can add a tab stop; pressX lets the
    // release tell a click from a drag.
    m_drag = Drag{m, tab, event->position().toPoint().x(), false, event->position().toPoint().x()};
    if (m != Marker::None)
        m_drag->x = *markerX(m, tab);
}

void Ruler::mouseMoveEvent(QMouseEvent *event)
{
    const QPoint pos = event->position().toPoint();
    if (!m_drag) {
        // the box names its kind; elsewhere the cursor shows what can be dragged
        const bool onBox = tabKindBox().contains(pos);
        setToolTip(onBox ? tabKindHint() : QString());
        int tab = 0;
        setCursor(onBox || markerAt(pos, &tab) == Marker::None ? Qt::ArrowCursor : Qt::SizeHorCursor);
        return;
    }
    // A press on empty space only adds a stop on release; moving does nothing.
    if (m_drag->marker == Marker::None)
        return;
    const auto g = geometry();
    if (!g)
        return;
    // The pointer is snapped to millimetres, then turned back into pixels, so the dragged mark
    // moves in millimetre steps.
    m_drag->x = qRound(g->textLeft + unitsAt(*g, pos.x()) * g->pxPerUnit);
    m_drag->off = m_drag->marker == Marker::Tab && (pos.y() < -kOffRuler || pos.y() > height() + kOffRuler);
    update();
}

void Ruler::mouseReleaseEvent(QMouseEvent *event)
{
    if (!m_drag || event->button() != Qt::LeftButton)
        return;
    const Drag drag = *m_drag;
    // m_drag is cleared first, so the repaints caused by the changes show the stored positions.
    m_drag.reset();
    const auto g = geometry();
    if (!g || !m_view) {
        update();
        return;
    }
    const QPoint pos = event->position().toPoint();
    const qreal at = unitsAt(*g, pos.x());
    const qreal width = (g->textRight - g->textLeft) / g->pxPerUnit;
    // Without this, a plain click would still snap the marker to the nearest millimetre and change
    // the paragraph.
    if (drag.marker != Marker::None && pos.x() == drag.pressX && rect().contains(pos)) {
        update(); // a click on a marker changes nothing
        return;
    }
    switch (drag.marker) {
    case Marker::None:
        // a click on the text area adds a tab stop of the chosen kind (a decimal stop aligns
        // at the decimal comma)
        if (rect().contains(pos) && at > 0 && at < width) {
            const QTextOption::TabType kind = m_tabKind;
            m_view->changeParagraphs([at, kind](QTextBlockFormat &f) {
                QList<QTextOption::Tab> tabs = f.tabPositions();
                if (std::any_of(tabs.cbegin(), tabs.cend(),
                                [at](const QTextOption::Tab &t) { return std::abs(t.position - at) < 0.5; }))
                    return;
                tabs << QTextOption::Tab(at, kind, kind == QTextOption::DelimiterTab ? QChar(u',') : QChar());
                std::sort(tabs.begin(), tabs.end(), [](const QTextOption::Tab &a, const QTextOption::Tab &b) {
                    return a.position < b.position;
                });
                f.setTabPositions(tabs);
            });
        }
        break;
    case Marker::FirstLine: {
        const qreal first = qBound(0.0, at, width);
        // The text indent is relative to each paragraph's left margin, so all selected paragraphs
        // get their first line at the same ruler position. Example: left margin 200 and a drop at
        // 150 give an indent of -50.
        m_view->changeParagraphs([first](QTextBlockFormat &f) { f.setTextIndent(first - f.leftMargin()); });
        break;
    }
    case Marker::Left: {
        const qreal left = qBound(0.0, at, width);
        m_view->changeParagraphs([left](QTextBlockFormat &f) {
            // the first line moves along, but never out of the text area
            f.setTextIndent(qMax(f.textIndent(), -left));
            f.setLeftMargin(left);
        });
        break;
    }
    case Marker::Right: {
        // measured from the right margin, in whole millimetres from there
        const qreal right = qBound(0.0, SnapToMm(width - (pos.x() - g->textLeft) / g->pxPerUnit), width);
        m_view->changeParagraphs([right](QTextBlockFormat &f) { f.setRightMargin(right); });
        break;
    }
    case Marker::Tab: {
        // The index is looked up again in the current format, in case the paragraph changed during
        // the drag.
        const QList<QTextOption::Tab> current = m_view->textCursor().blockFormat().tabPositions();
        if (drag.tabIndex >= current.size())
            break;
        const QTextOption::Tab moved = current.at(drag.tabIndex);
        // Removal is decided from the release position, independent of the last move.
        const bool off = pos.y() < -kOffRuler || pos.y() > height() + kOffRuler;
        const qreal to = qBound(0.0, at, width);
        m_view->changeParagraphs([moved, off, to](QTextBlockFormat &f) {
            QList<QTextOption::Tab> tabs = f.tabPositions();
            for (qsizetype i = 0; i < tabs.size(); ++i) {
                // In each selected paragraph, the stop at the dragged stop's position (within half
                // a unit) is moved or removed; paragraphs with no stop there keep their stops.
                if (std::abs(tabs.at(i).position - moved.position) >= 0.5)
                    continue;
                if (off)
                    tabs.removeAt(i);
                else
                    tabs[i].position = to;
                break;
            }
            std::sort(tabs.begin(), tabs.end(), [](const QTextOption::Tab &a, const QTextOption::Tab &b) {
                return a.position < b.position;
            });
            f.setTabPositions(tabs);
        });
        break;
    }
    }
    update();
}

} // namespace kxwp
