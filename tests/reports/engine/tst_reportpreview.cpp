// The preview widget: zoom modes, page navigation and clicks on items.

#include "reports/engine/reportengine.h"
#include "reports/engine/reportpreview.h"

#include <QtTest/QSignalSpy>
#include <QtTest/QSignalSpy>
#include <QtTest/QTest>
#include <QtWidgets/QScrollBar>

using namespace kxreport;

class TestReportPreview : public QObject
{
    Q_OBJECT

    std::unique_ptr<PreparedReport> m_rep;

private slots:
    // Three 90 mm bands fit on a 297 mm A4 page, so nine rows give exactly three pages, each with
    // three CheckA items.
    void initTestCase()
    {
        const QByteArray xml = R"(<KornalisReport version="1"><Page paper="A4"/>
            <Band name="L" type="masterData" height="90">
              <Text name="MemoNr" left="0" top="0" width="80" height="10">[&lt;L.Nr&gt;]</Text>
              <CheckBox name="CheckA" left="100" top="20" width="10" height="10" tag="1"/></Band></KornalisReport>)";
        QString err;
        auto t = ParseReportTemplate(xml, QStringLiteral("p.fr3"), &err);
        QVERIFY2(t, qPrintable(err));
        MemoryDataSource ds({QStringLiteral("Nr")});
        for (int i = 0; i < 9; ++i)
            ds.addRow({i});
        ReportEngine engine(*t);
        engine.setDataSource(QStringLiteral("L"), &ds);
        m_rep = engine.prepare(&err);
        QVERIFY2(m_rep, qPrintable(err));
        QCOMPARE(m_rep->pageCount(), 3);
    }

    void zoomModes()
    {
        ReportPreviewWidget w;
        w.resize(800, 600);
        w.setReport(m_rep.get());
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));

        w.setZoomPercent(100);
        QCOMPARE(w.zoomMode(), ReportPreviewWidget::ZoomMode::Percent);
        // At 100 percent the factor is exactly 1.
        QVERIFY(qAbs(w.zoomFactor() - 1.0) < 1e-9);

        w.setZoomMode(ReportPreviewWidget::ZoomMode::WholePage);
        const double whole = w.zoomFactor();
        // Millimetres become pixels through the logical DPI at 25.4 mm per inch, scaled by the
        // zoom. The whole 297 mm height must fit the viewport.
        const double pageHeightPx = 297 * w.logicalDpiY() / 25.4 * whole;
        QVERIFY(pageHeightPx <= w.viewport()->height());

        w.setZoomMode(ReportPreviewWidget::ZoomMode::PageWidth);
        const double pageWidthPx = 210 * w.logicalDpiX() / 25.4 * w.zoomFactor();
        QVERIFY(pageWidthPx <= w.viewport()->width());
        // The page must fill the width to within 60 px, leaving room for margin or a scroll bar.
        QVERIFY(pageWidthPx > w.viewport()->width() - 60);
        QVERIFY(w.zoomFactor() > whole); // a portrait page is narrower than it is high
    }

    void navigatesAndReportsClicks()
    {
        ReportPreviewWidget w;
        w.resize(800, 600);
        w.setReport(m_rep.get());
        w.setZoomMode(ReportPreviewWidget::ZoomMode::WholePage);
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));

        QSignalSpy pageSpy(&w, &ReportPreviewWidget::currentPageChanged);
        // Pages count from zero, so 2 is the last of three.
        w.setCurrentPage(2);
        QCOMPARE(w.currentPage(), 2);
        QVERIFY(!pageSpy.isEmpty());
        QCOMPARE(pageSpy.last().at(0).toInt(), 2);

        // click on the check box of the second band of the shown page
        const int item = m_rep->findItems(2, QStringLiteral("CheckA"))[1];
        const QPointF mm = m_rep->pages[2].items[item].rect.center();
        QPoint pos;
        bool found = false;
        // The viewport is scanned every 2 px for a point that pageAt maps to page 2 within 1.5 mm
        // of the box centre. pageAt reports the page index and the millimetre position.
        for (int y = 0; y < w.viewport()->height() && !found; y += 2)
            for (int x = 0; x < w.viewport()->width() && !found; x += 2) {
                int p = -1;
                QPointF at;
                if (w.pageAt(QPoint(x, y), p, at) && p == 2 && QLineF(at, mm).length() < 1.5) {
                    pos = QPoint(x, y);
                    found = true;
                }
            }
        QVERIFY(found);
        QSignalSpy clickSpy(&w, &ReportPreviewWidget::itemClicked);
        QTest::mouseClick(w.viewport(), Qt::LeftButton, Qt::ControlModifier, pos);
        QCOMPARE(clickSpy.size(), 1);
        // The signal carries the page, the item index and the held modifiers.
        QCOMPARE(clickSpy.first().at(0).toInt(), 2);
        QCOMPARE(clickSpy.first().at(1).toInt(), item);
        QCOMPARE(clickSpy.first().at(2).value<Qt::KeyboardModifiers>(),
                 Qt::KeyboardModifiers(Qt::ControlModifier));

        // after a page is deleted the view keeps a valid current page
        QVERIFY(m_rep->deletePage(2));
        w.refresh();
        QVERIFY(w.currentPage() <= 1);
    }
};

QTEST_MAIN(TestReportPreview)
#include "tst_reportpreview.moc"
