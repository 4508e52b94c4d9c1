#pragma once
// A scrollable view of prepared pages with zoom modes, for the report runner's preview
// window. It only shows and reports clicks; what a click does is the runner's.

#include "reports/engine/reportprepared.h"

#include <QtGui/QColor>
#include <QtWidgets/QAbstractScrollArea>

namespace kxreport {

class ReportPreviewWidget : public QAbstractScrollArea
{
    Q_OBJECT
public:
    enum class ZoomMode
    {
        PageWidth, // the page width fills the view
        WholePage, // a whole page fits into the view
        Percent    // a fixed zoom, 100 % = real size on the screen
    };

    explicit ReportPreviewWidget(QWidget *parent = nullptr);

    // The pages to show (not owned): a prepared report or a spool, from which only the pages
    // in view are read when they are painted. Call refresh() after changing them.
    void setPages(const PageSource *pages);
    void setReport(PreparedReport *report) { setPages(report); }
    const PageSource *pages() const { return m_report; }
    void refresh();

    void setZoomMode(ZoomMode mode);
    ZoomMode zoomMode() const { return m_mode; }
    void setZoomPercent(int percent);
    // The zoom in effect (1.0 = 100 %).
    double zoomFactor() const;

    int currentPage() const { return m_current; }
    void setCurrentPage(int page);

    // Frame colour of the current page (the others get a grey frame).
    void setActiveFrameColor(const QColor &c);

    // The page and millimetre position under a viewport point; false outside pages.
    bool pageAt(const QPoint &viewportPos, int &page, QPointF &mm) const;

signals:
    void currentPageChanged(int page);
    // A click on an item of a page (item -1: on the page, on no item).
    void itemClicked(int page, int item, Qt::KeyboardModifiers modifiers);
    void pageContextMenuRequested(int page, const QPoint &globalPos);

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    void scrollContentsBy(int dx, int dy) override;

private:
    double pxPerMm() const;
    QRectF pageRect(int page) const; // in content coordinates
    void updateGeometry2();
    void updateCurrentFromScroll();

    const PageSource *m_report = nullptr;
    ZoomMode m_mode = ZoomMode::PageWidth;
    int m_percent = 100;
    int m_current = 0;
    QColor m_activeFrame = Qt::red;
    double m_scale = 1;             // pixels per millimetre (pxPerMm) since the last layout
    std::vector<double> m_pageTops; // content y of each page
    double m_contentWidth = 0;
    double m_contentHeight = 0;
};

} // namespace kxreport
