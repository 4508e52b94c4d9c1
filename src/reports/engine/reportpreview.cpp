/*
 * Shows the pages of a PageSource in one vertical column, scaled by the zoom mode. updateGeometry2
 * works out the pixels per millimetre, stores each page's top in content coordinates and sets the
 * scroll ranges. pageRect centres a page horizontally in that layout, and pageAt turns a viewport
 * point back into a page and millimetres for clicks and the context menu. paintEvent reads and
 * draws only the pages that touch the view. The current page follows scrolling and clicks, and
 * currentPageChanged is emitted on each change.
 */
#include "reports/engine/reportpreview.h"

#include "reports/engine/reportrender.h"

#include <algorithm>

#include <QtGui/QContextMenuEvent>
#include <QtGui/QMouseEvent>
#include <QtGui/QPainter>
#include <QtWidgets/QScrollBar>

namespace kxreport {

namespace {
constexpr int kGap = 12; // pixels around and between pages
}

ReportPreviewWidget::ReportPreviewWidget(QWidget *parent) : QAbstractScrollArea(parent)
{
    viewport()->setBackgroundRole(QPalette::Dark);
    viewport()->setAutoFillBackground(true);
    setFocusPolicy(Qt::StrongFocus);
    verticalScrollBar()->setSingleStep(20);
    horizontalScrollBar()->setSingleStep(20);
}

void ReportPreviewWidget::setPages(const PageSource *report)
{
    m_report = report;
    m_current = 0;
    refresh();
}

void ReportPreviewWidget::refresh()
{
    // Pulls the current page back inside the range after pages were removed; with no pages it
    // becomes 0.
    if (m_report && m_current >= m_report->pageCount())
        m_current = std::max(0, m_report->pageCount() - 1);
    updateGeometry2();
    viewport()->update();
}

void ReportPreviewWidget::setZoomMode(ZoomMode mode)
{
    // Relayout moves the page tops, so the page is remembered and scrolled back into view after
    // the new scale is in place.
    const int keep = m_current;
    m_mode = mode;
    updateGeometry2();
    setCurrentPage(keep);
    viewport()->update();
}

void ReportPreviewWidget::setZoomPercent(int percent)
{
    // Limited to 10–800 %, so a request for 1000 gives 800.
    m_percent = std::clamp(percent, 10, 800);
    setZoomMode(ZoomMode::Percent);
}

double ReportPreviewWidget::zoomFactor() const
{
    // Relates the scale in use to real size. At 96 dpi real size is 3.78 px/mm, so 7.56 px/mm
    // gives 2.0.
    return pxPerMm() / (logicalDpiX() / 25.4);
}

void ReportPreviewWidget::setActiveFrameColor(const QColor &c)
{
    m_activeFrame = c;
    viewport()->update();
}

double ReportPreviewWidget::pxPerMm() const
{
    const double real = logicalDpiX() / 25.4;
    if (!m_report || m_report->pageCount() == 0 || m_mode == ZoomMode::Percent)
        return real * m_percent / 100.0;
    // The maxima start at 1 so a zero page size cannot cause a division by zero. The largest page
    // sets the scale, so every page fits.
    double maxW = 1, maxH = 1;
    for (int i = 0; i < m_report->pageCount(); ++i) {
        const QSizeF size = m_report->pageSize(i);
        maxW = std::max(maxW, size.width());
        maxH = std::max(maxH, size.height());
    }
    const QSize vp = maximumViewportSize();
    // The vertical scroll bar's width is kept free so the page still fits once the bar appears,
    // with at least 10 px left. With an 800 px viewport, a 17 px bar and a 210 mm page: (800 - 24
    // - 17) / 210 = 3.61 px/mm.
    const double byWidth =
        std::max(10.0, vp.width() - 2.0 * kGap - verticalScrollBar()->sizeHint().width()) / maxW;
    if (m_mode == ZoomMode::PageWidth)
        return byWidth;
    // WholePage takes the smaller of the width and height scales, so the largest page fits both
    // ways.
    const double byHeight = std::max(10.0, vp.height() - 2.0 * kGap) / maxH;
    return std::min(byWidth, byHeight);
}

void ReportPreviewWidget::updateGeometry2()
{
    m_pageTops.clear();
    m_contentWidth = m_contentHeight = 0;
    const double s = pxPerMm();
    // The scale is kept so that pageRect and pageAt use the same scale as this layout.
    m_scale = s;
    double y = kGap;
    if (m_report) {
        for (int i = 0; i < m_report->pageCount(); ++i) {
            const QSizeF size = m_report->pageSize(i);
            m_pageTops.push_back(y);
            y += size.height() * s + kGap;
            m_contentWidth = std::max(m_contentWidth, size.width() * s + 2 * kGap);
        }
    }
    m_contentHeight = y;
    const QSize vp = viewport()->size();
    // Each range is the content size minus the viewport, and 0 when the content fits.
    horizontalScrollBar()->setRange(0, std::max(0, int(m_contentWidth) - vp.width()));
    horizontalScrollBar()->setPageStep(vp.width());
    verticalScrollBar()->setRange(0, std::max(0, int(m_contentHeight) - vp.height()));
    verticalScrollBar()->setPageStep(vp.height());
}

QRectF ReportPreviewWidget::pageRect(int page) const
{
    if (!m_report || page < 0 || page >= int(m_pageTops.size()))
        return QRectF();
    const QSizeF size = m_report->pageSize(page) * m_scale;
    // The page is centred in the wider of content and viewport, at least kGap from the left. A
    // viewport of 1000 px and a page of 576 px give x = 212.
    const double x =
        std::max<double>(kGap, (std::max<double>(m_contentWidth, viewport()->width()) - size.width()) / 2);
    return QRectF(QPointF(x, m_pageTops[page]), size);
}

void ReportPreviewWidget::setCurrentPage(int page)
{
    if (!m_report || m_report->pageCount() == 0)
        return;
    page = std::clamp(page, 0, m_report->pageCount() - 1);
    // Scrolls so the page's top sits kGap below the viewport's top.
    verticalScrollBar()->setValue(int(m_pageTops[page]) - kGap);
    if (page != m_current) {
        m_current = page;
        emit currentPageChanged(page);
    }
    viewport()->update();
}

bool ReportPreviewWidget::pageAt(const QPoint &pos, int &page, QPointF &mm) const
{
    if (!m_report)
        return false;
    // Adds the scroll offsets to turn viewport coordinates into content coordinates.
    const QPointF content(pos.x() + horizontalScrollBar()->value(), pos.y() + verticalScrollBar()->value());
    // the page starting last above the point, found among the page tops
    const auto above = std::upper_bound(m_pageTops.begin(), m_pageTops.end(), content.y());
    // A point above the first page's top, in the top gap, is on no page.
    if (above == m_pageTops.begin())
        return false;
    const int i = int(above - m_pageTops.begin()) - 1;
    const QRectF r = pageRect(i);
    // Side margins and the gaps below pages fall outside the rect.
    if (!r.contains(content))
        return false;
    page = i;
    // Gives millimetres from the page's top-left: 378 px at 3.78 px/mm is 100 mm.
    mm = (content - r.topLeft()) / m_scale;
    return true;
}

void ReportPreviewWidget::paintEvent(QPaintEvent *)
{
    QPainter p(viewport());
    if (!m_report)
        return;
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setRenderHint(QPainter::TextAntialiasing, true);
    const QPointF offset(-horizontalScrollBar()->value(), -verticalScrollBar()->value());
    const QRectF visible(QPointF(0, 0), QSizeF(viewport()->size()));
    // from the page that starts last above the view to the first one below it
    const auto above = std::upper_bound(m_pageTops.begin(), m_pageTops.end(), -offset.y());
    // -offset.y() is the scroll value. The page that starts last above it may still reach into
    // view, so drawing starts there.
    const int first = std::max(0, int(above - m_pageTops.begin()) - 1);
    // Stops at the first page whose top lies below the viewport.
    for (int i = first; i < int(m_pageTops.size()) && m_pageTops[size_t(i)] + offset.y() < visible.bottom(); ++i) {
        const QRectF r = pageRect(i).translated(offset);
        if (!r.intersects(visible))
            continue;
        p.fillRect(r, Qt::white);
        // only the pages in view are read (from a spool: those not kept in memory)
        if (const std::shared_ptr<const PreparedPage> page = m_report->page(i))
            RenderPage(p, *page, r);
        QPen frame(i == m_current ? m_activeFrame : QColor(Qt::gray));
        frame.setWidth(i == m_current ? 2 : 1);
        p.setPen(frame);
        p.setBrush(Qt::NoBrush);
        // The frame sits one pixel outside the page so it does not cover the page content.
        p.drawRect(r.adjusted(-1, -1, 1, 1));
    }
}

void ReportPreviewWidget::resizeEvent(QResizeEvent *event)
{
    QAbstractScrollArea::resizeEvent(event);
    // Fitted zoom and scroll ranges both depend on the viewport size, so the layout is redone
    // after every resize.
    updateGeometry2();
}

void ReportPreviewWidget::scrollContentsBy(int dx, int dy)
{
    QAbstractScrollArea::scrollContentsBy(dx, dy);
    updateCurrentFromScroll();
    viewport()->update();
}

void ReportPreviewWidget::updateCurrentFromScroll()
{
    if (!m_report || m_pageTops.empty())
        return;
    // The current page is the last one whose top lies above a point one third down the view. A
    // scroll value of 1000 with a 600 px view gives 1200.
    const double mid = verticalScrollBar()->value() + viewport()->height() / 3.0;
    int page = 0;
    for (int i = 0; i < int(m_pageTops.size()); ++i)
        if (m_pageTops[i] <= mid)
            page = i;
    if (page != m_current) {
        m_current = page;
        emit currentPageChanged(page);
    }
}

void ReportPreviewWidget::mousePressEvent(QMouseEvent *event)
{
    int page = -1;
    QPointF mm;
    // Only left clicks on a page are handled here; everything else goes to the base class.
    if (event->button() == Qt::LeftButton && pageAt(event->position().toPoint(), page, mm)) {
        if (page != m_current) {
            m_current = page;
            emit currentPageChanged(page);
            viewport()->update();
        }
        const std::shared_ptr<const PreparedPage> shown = m_report->page(page);
        // The item is -1 when the page cannot be read or no item lies under the point.
        emit itemClicked(page, shown ? PageHitTest(*shown, mm) : -1, event->modifiers());
        return;
    }
    QAbstractScrollArea::mousePressEvent(event);
}

void ReportPreviewWidget::contextMenuEvent(QContextMenuEvent *event)
{
    int page = -1;
    QPointF mm;
    // Outside the pages no menu is requested and the base class is not called.
    if (pageAt(event->pos(), page, mm)) {
        if (page != m_current) {
            m_current = page;
            emit currentPageChanged(page);
            viewport()->update();
        }
        emit pageContextMenuRequested(page, event->globalPos());
    }
}

} // namespace kxreport
