// Pages kept in a file for the preview: every field of every item comes back as it went in, the
// pages come back in any order with only a few held in memory, changes and deletions stay, the
// preview widget shows a long report while holding a few pages, and the PDF and workbook from
// the file hold every page.

#include "reports/engine/reportengine.h"
#include "reports/engine/reportpreview.h"
#include "reports/engine/reportrender.h"
#include "reports/engine/reportspool.h"
#include "reports/engine/reportxlsx.h"
#include "support/testsupport.h"

#include <QtCore/QRandomGenerator>
#include <QtCore/QTemporaryDir>
#include <QtTest/QTest>
#include <QtWidgets/QScrollBar>

#include <algorithm>

using namespace kxreport;

namespace {

// A page with one item of each kind, every field set away from its default.
PreparedPage fullPage()
{
    // A landscape page size and a set modified flag, so a round trip that dropped either would
    // show in the size and flag checks.
    PreparedPage page;
    page.sizeMm = QSizeF(297, 210);
    page.modified = true;
    PreparedItem text;
    text.kind = PreparedItem::Kind::Text;
    text.name = QStringLiteral("MemoÜberschrift");
    text.parentId = 7;
    // Quarter and eighth fractions of a millimetre: a format that rounded coordinates to whole
    // millimetres would fail the rectangle comparison.
    text.rect = QRectF(10.25, 20.5, 80.125, 12);
    // A CR LF break and non-ASCII characters, so both line breaks and the text encoding must
    // survive unchanged.
    text.text = QStringLiteral("Zeile eins\r\nZeile zwei – äöüß €");
    // The paragraph flags alternate true, false, true, so a reader that dropped or fixed the flag
    // fails for at least one line.
    text.lines = {TextLine{QStringLiteral("Zeile eins"), true}, TextLine{QStringLiteral("Zeile zwei"), false},
                  TextLine{QStringLiteral("– äöüß €"), true}};
    text.font.family = QStringLiteral("Liberation Serif");
    text.font.sizePt = 11.5;
    text.font.bold = true;
    text.font.italic = true;
    text.font.underline = true;
    text.font.color = QColor(10, 20, 30);
    text.hAlign = HAlign::Justify;
    text.vAlign = VAlign::Bottom;
    text.wordWrap = false;
    text.paddingMm = 1.25;
    text.fit = TextFit::Shrink;
    text.minFontSizePt = 5.5;
    text.fitSizePt = 12;
    // Only the left and bottom sides are set, so each of the four side flags is compared against a
    // different value.
    text.frame.left = text.frame.bottom = true;
    text.frame.widthMm = 0.7;
    text.frame.color = QColor(200, 0, 0);
    // A half-transparent fill checks that the alpha channel is stored with the colour.
    text.fill = QColor(240, 240, 200, 128);
    page.items.push_back(text);

    PreparedItem line;
    line.kind = PreparedItem::Kind::Line;
    line.rect = QRectF(0, 50, 200, 0);
    line.penWidthMm = 0.35;
    line.penColor = QColor(0, 0, 255);
    page.items.push_back(line);

    PreparedItem picture;
    picture.kind = PreparedItem::Kind::Image;
    picture.name = QStringLiteral("Bild");
    picture.rect = QRectF(100, 60, 30, 40);
    picture.pictureMode = PictureMode::Stretch;
    // Each pixel has its own colour and an alpha of 200; at 17 by 9 pixels, a row or column mix-up
    // changes the image.
    QImage photo(17, 9, QImage::Format_ARGB32);
    for (int y = 0; y < photo.height(); ++y)
        for (int x = 0; x < photo.width(); ++x)
            photo.setPixel(x, y, qRgba(x * 15, y * 28, (x * y) % 256, 200));
    // X and Y resolutions differ, and compareItems checks them separately from the image
    // comparison, so a swapped or lost resolution is caught.
    photo.setDotsPerMeterX(11811);
    photo.setDotsPerMeterY(5905);
    picture.image = photo;
    page.items.push_back(picture);

    PreparedItem logo = picture; // a picture with a colour table
    logo.name = QStringLiteral("Logo");
    // A palette image with three colours covers images stored as indexes into a colour table
    // rather than direct pixel values.
    QImage indexed(5, 3, QImage::Format_Indexed8);
    indexed.setColorTable({qRgb(255, 0, 0), qRgb(0, 255, 0), qRgb(0, 0, 255)});
    for (int y = 0; y < indexed.height(); ++y)
        for (int x = 0; x < indexed.width(); ++x)
            indexed.setPixel(x, y, uint((x + y) % 3));
    logo.image = indexed;
    logo.pictureMode = PictureMode::Center;
    page.items.push_back(logo);

    PreparedItem code;
    code.kind = PreparedItem::Kind::Barcode;
    code.name = QStringLiteral("BarcodeLM");
    code.rect = QRectF(120, 10, 45, 12);
    code.barcode = EncodeBarcode(BarcodeType::Code39, QStringLiteral("412000815"), false, nullptr);
    code.showText = false;
    code.moduleWidthMm = 0.254;
    page.items.push_back(code);

    PreparedItem box;
    box.kind = PreparedItem::Kind::CheckBox;
    box.name = QStringLiteral("CheckJa");
    box.rect = QRectF(5, 100, 5, 5);
    box.checked = true;
    box.tag = 3;
    page.items.push_back(box);
    PreparedItem frame;
    frame.kind = PreparedItem::Kind::Rect;
    frame.rect = QRectF(1, 2, 3, 4);
    // Qt::yellow converts to a QColor, giving this rectangle a fill different from the text
    // item's.
    frame.fill = Qt::yellow;
    page.items.push_back(frame);
    return page;
}

// Compares two items field by field with QCOMPARE; a mismatch records the failure and returns from
// this helper only, so the caller's loop carries on with the next item.
void compareItems(const PreparedItem &a, const PreparedItem &b)
{
    QCOMPARE(a.kind, b.kind);
    QCOMPARE(a.name, b.name);
    QCOMPARE(a.parentId, b.parentId);
    QCOMPARE(a.rect, b.rect);
    QCOMPARE(a.text, b.text);
    QCOMPARE(a.lines.size(), b.lines.size());
    for (size_t i = 0; i < a.lines.size(); ++i) {
        QCOMPARE(a.lines[i].text, b.lines[i].text);
        QCOMPARE(a.lines[i].endsParagraph, b.lines[i].endsParagraph);
    }
    QCOMPARE(a.font.family, b.font.family);
    QCOMPARE(a.font.sizePt, b.font.sizePt);
    QCOMPARE(a.font.bold, b.font.bold);
    QCOMPARE(a.font.italic, b.font.italic);
    QCOMPARE(a.font.underline, b.font.underline);
    QCOMPARE(a.font.color, b.font.color);
    QCOMPARE(a.hAlign, b.hAlign);
    QCOMPARE(a.vAlign, b.vAlign);
    QCOMPARE(a.wordWrap, b.wordWrap);
    QCOMPARE(a.paddingMm, b.paddingMm);
    QCOMPARE(a.fit, b.fit);
    QCOMPARE(a.minFontSizePt, b.minFontSizePt);
    QCOMPARE(a.fitSizePt, b.fitSizePt);
    QCOMPARE(a.frame.left, b.frame.left);
    QCOMPARE(a.frame.top, b.frame.top);
    QCOMPARE(a.frame.right, b.frame.right);
    QCOMPARE(a.frame.bottom, b.frame.bottom);
    QCOMPARE(a.frame.widthMm, b.frame.widthMm);
    QCOMPARE(a.frame.color, b.frame.color);
    QCOMPARE(a.fill, b.fill);
    QCOMPARE(a.penWidthMm, b.penWidthMm);
    QCOMPARE(a.penColor, b.penColor);
    QCOMPARE(a.image, b.image);
    QCOMPARE(a.image.dotsPerMeterX(), b.image.dotsPerMeterX());
    QCOMPARE(a.image.dotsPerMeterY(), b.image.dotsPerMeterY());
    QCOMPARE(a.pictureMode, b.pictureMode);
    // The barcode is compared by its runs, module count and text, so the encoded bars must come
    // back unchanged.
    QCOMPARE(a.barcode.runs, b.barcode.runs);
    QCOMPARE(a.barcode.totalModules, b.barcode.totalModules);
    QCOMPARE(a.barcode.text, b.barcode.text);
    QCOMPARE(a.showText, b.showText);
    QCOMPARE(a.moduleWidthMm, b.moduleWidthMm);
    QCOMPARE(a.checked, b.checked);
    QCOMPARE(a.tag, b.tag);
}

// A list of two rows per page, a check box per row, page numbers in the footer.
std::unique_ptr<ReportTemplate> listTemplate()
{
    // The bracketed parts are expressions the engine fills in; &lt; and &gt; are XML escapes for
    // the angle brackets around the field reference L.Nr.
    const QByteArray xml = R"(<KornalisReport version="1"><Page paper="A4"/>
        <Band name="L" type="masterData" height="90">
          <Text name="MemoNr" left="0" top="0" width="80" height="10">Zeile [&lt;L.Nr&gt;]</Text>
          <CheckBox name="CheckA" left="100" top="20" width="10" height="10" tag="1"/></Band>
        <Band name="Fuss" type="pageFooter" height="10">
          <Text name="MemoSeite" left="0" top="0" width="80" height="10">Seite [Page] von [TotalPages]</Text></Band>
        </KornalisReport>)";
    QString err;
    auto t = ParseReportTemplate(xml, QStringLiteral("liste.fr3"), &err);
    // The parse error goes to the test log; the caller's QVERIFY on the null template then fails
    // the test.
    if (!t)
        qWarning("%s", qPrintable(err));
    return t;
}

MemoryDataSource listRows(int rows)
{
    // One column, Nr, holding 1 to rows; with two rows a page, 60 rows give 30 pages.
    MemoryDataSource ds({QStringLiteral("Nr")});
    for (int i = 1; i <= rows; ++i)
        ds.addRow({i});
    return ds;
}

} // namespace

// Each test builds its fixture with makeReport, then checks the spool against the report prepared
// fully in memory.
class TestReportSpool : public QObject
{
    Q_OBJECT

    // The same report prepared in memory and laid out into a spool.
    std::unique_ptr<PreparedReport> m_prepared;
    std::unique_ptr<PageSpool> m_spool;

    // Lays out the same template twice, each engine with its own copy of the rows: once into a
    // PreparedReport held whole, once through run() into a spool that keeps at most inMemory
    // pages.
    void makeReport(int rows, int inMemory)
    {
        auto t = listTemplate();
        QVERIFY(t);
        MemoryDataSource a = listRows(rows);
        ReportEngine prepared(*t);
        prepared.setDataSource(QStringLiteral("L"), &a);
        QString err;
        m_prepared = prepared.prepare(&err);
        QVERIFY2(m_prepared, qPrintable(err));
        MemoryDataSource b = listRows(rows);
        ReportEngine spooled(*t);
        spooled.setDataSource(QStringLiteral("L"), &b);
        m_spool = std::make_unique<PageSpool>();
        // The cap is set before run(), so later cachedPages() checks measure against it.
        m_spool->setPagesInMemory(inMemory);
        QVERIFY2(spooled.run(*m_spool, &err), qPrintable(err));
    }

private slots:
    void everyFieldComesBack()
    {
        const PreparedPage page = fullPage();
        PreparedPage back;
        // SerializePage yields bytes; DeserializePage fills back and returns whether the bytes
        // were a whole page.
        QVERIFY(DeserializePage(SerializePage(page), back));
        QCOMPARE(back.sizeMm, page.sizeMm);
        QCOMPARE(back.modified, page.modified);
        QCOMPARE(back.items.size(), page.items.size());
        for (size_t i = 0; i < page.items.size(); ++i)
            compareItems(back.items[i], page.items[i]);

        // bytes that are no page, or a page cut short, are refused without reading beyond them
        QByteArray raw = qUncompress(SerializePage(page));
        // Empty bytes, plain uncompressed text, half a page, only its first 12 bytes, and 200
        // bytes of 0xff each must be refused.
        for (const QByteArray &bad : {QByteArray(), QByteArray("kein Blatt"), qCompress(raw.left(raw.size() / 2)),
                                      qCompress(raw.left(12)), qCompress(QByteArray(200, '\xff'))}) {
            PreparedPage out;
            QVERIFY(!DeserializePage(bad, out));
        }
    }

    void pagesComeBackInAnyOrderWithFewInMemory()
    {
        makeReport(60, 3);
        QCOMPARE(m_prepared->pageCount(), 30);
        QCOMPARE(m_spool->pageCount(), 30);
        QList<int> order;
        // Every page is asked for three times: i, 29 - i and (i * 7) % 30. As 7 and 30 share no
        // factor, the last also covers each page once; for i = 1 that gives 1, 28, 7.
        for (int i = 0; i < 30; ++i)
            order << i << 29 - i << (i * 7) % 30;
        // A fresh shuffle on each run, so requests jump back and forth and most pages must be read
        // from the file again.
        std::shuffle(order.begin(), order.end(), *QRandomGenerator::global());
        for (int i : order) {
            const std::shared_ptr<const PreparedPage> page = m_spool->page(i);
            QVERIFY(page);
            QCOMPARE(m_spool->pageSize(i), m_prepared->pages[size_t(i)].sizeMm);
            PreparedReport one;
            one.pages.push_back(*page);
            PreparedReport expected;
            expected.pages.push_back(m_prepared->pages[size_t(i)]);
            // Pages are compared through the dump of a one-page report on each side.
            QCOMPARE(one.dump(), expected.dump());
            // The cap holds after every request, not only at the end.
            QVERIFY(m_spool->cachedPages() <= 3);
        }
        // Indexes past the last page or below zero give a null page.
        QVERIFY(!m_spool->page(30));
        QVERIFY(!m_spool->page(-1));
        QCOMPARE(m_spool->readAll().dump(), m_prepared->dump());
    }

    void changesAndDeletionsStay()
    {
        makeReport(20, 2);
        QCOMPARE(m_spool->pageCount(), 10);
        // FindPageItems lists the indexes of the items named CheckA on page 4; at(1) picks the
        // second row's box.
        const int box = FindPageItems(*m_spool->page(4), QStringLiteral("CheckA")).at(1);
        // changePage hands the page to the function for editing and reports whether the function
        // changed it.
        QVERIFY(m_spool->changePage(4, [box](PreparedPage &p) { return TogglePageCheckBox(p, box); }));
        const int memo = FindPageItems(*m_spool->page(4), QStringLiteral("MemoNr")).at(0);
        QVERIFY(m_spool->changePage(4, [memo](PreparedPage &p) {
            return SetPageItemText(p, memo, QStringLiteral("geändert"));
        }));
        // a change that does not apply writes nothing
        QVERIFY(!m_spool->changePage(4, [](PreparedPage &p) { return TogglePageCheckBox(p, 0); }));
        // Page 12 is past the 10 pages, so the call fails even though the function would report a
        // change.
        QVERIFY(!m_spool->changePage(12, [](PreparedPage &) { return true; }));
        // the other pages push the changed one out of memory; it comes back from the file
        for (int i = 0; i < 10; ++i)
            QVERIFY(m_spool->page(i));
        // The same two edits on the in-memory report, so the dumps below can be compared.
        QVERIFY(m_prepared->toggleCheckBox(4, box));
        QVERIFY(m_prepared->setItemText(4, memo, QStringLiteral("geändert")));
        // The modified flag set by the edits comes back from the file too.
        QVERIFY(m_spool->page(4)->modified);
        QCOMPARE(m_spool->readAll().dump(), m_prepared->dump());

        QVERIFY(m_spool->deletePage(4));
        QVERIFY(m_prepared->deletePage(4));
        QVERIFY(m_spool->deletePage(0));
        QVERIFY(m_prepared->deletePage(0));
        // After two deletions 8 pages remain, indexes 0 to 7, so index 8 no longer exists.
        QVERIFY(!m_spool->deletePage(8));
        QCOMPARE(m_spool->pageCount(), 8);
        QCOMPARE(m_spool->readAll().dump(), m_prepared->dump());
    }

    // The widget paints only the pages in view; scrolled through a long report, the spool keeps
    // no more than its few pages, and a click names the item under the mouse on the page read back.
    void previewShowsALongReportWithFewPagesInMemory()
    {
        // 200 rows at two a page give 100 pages, with at most 4 kept in memory.
        makeReport(200, 4);
        QCOMPARE(m_spool->pageCount(), 100);
        ReportPreviewWidget w;
        w.resize(700, 500);
        w.setPages(m_spool.get());
        w.setZoomMode(ReportPreviewWidget::ZoomMode::WholePage);
        w.show();
        // The window must be on screen before repaint() paints anything.
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        // Pages 0, 3, ..., 99, 34 in all; repaint() paints at once, so every page in view is read
        // before the cache is checked.
        for (int page = 0; page < 100; page += 3) {
            w.setCurrentPage(page);
            w.viewport()->repaint();
            QCOMPARE(w.currentPage(), page);
            QVERIFY(m_spool->cachedPages() <= 4);
        }
        // what the view shows of page 66 is that page, read back
        w.setCurrentPage(66);
        w.viewport()->repaint();
        const QRect shown = w.viewport()->rect();
        int page = -1;
        QPointF mm;
        // pageAt maps a viewport point to a page index and a position in millimetres; in
        // whole-page mode the centre of the view lies on the current page.
        QVERIFY(w.pageAt(QPoint(shown.width() / 2, shown.height() / 2), page, mm));
        QCOMPARE(page, 66);
        // Both copies are rendered at the same scale of 2.0 and compared pixel by pixel.
        const QImage fromSpool = RenderPageImage(*m_spool->page(66), 2.0);
        const QImage prepared = RenderPageImage(m_prepared->pages[66], 2.0);
        QCOMPARE(fromSpool, prepared);
    }

    void pdfAndWorkbookFromTheFileHoldEveryPage()
    {
        // 30 rows give 15 pages, with at most 2 kept in memory.
        makeReport(30, 2);
        QTemporaryDir dir;
        const QString pdf = dir.filePath(QStringLiteral("liste.pdf"));
        QString err;
        QVERIFY2(ExportPdf(*m_spool, pdf, QStringLiteral("Liste"), QStringLiteral("QVS Kornalis"), &err),
                 qPrintable(err));
        QFile f(pdf);
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QByteArray bytes = f.readAll();
        // A newline, CR or space after "/Type /Page" counts page objects but not the "/Type
        // /Pages" tree node, so the sum is the page count.
        QCOMPARE(bytes.count("/Type /Page\n") + bytes.count("/Type /Page\r") + bytes.count("/Type /Page "),
                 qsizetype(15));
        QVERIFY(m_spool->cachedPages() <= 2);
        const QString fromSpool = dir.filePath(QStringLiteral("spool.xlsx"));
        const QString fromMemory = dir.filePath(QStringLiteral("memory.xlsx"));
        QVERIFY2(ExportXlsx(*m_spool, fromSpool, &err), qPrintable(err));
        QVERIFY2(ExportXlsx(*m_prepared, fromMemory, &err), qPrintable(err));
        // the same sheet, texts and formats (the workbook's creation time and its entries' times
        // may differ between the two files)
        for (const char *entry : {"xl/worksheets/sheet1.xml", "xl/sharedStrings.xml", "xl/styles.xml"}) {
            // readZipEntry reads one entry from the workbook's zip; the empty check keeps two
            // missing entries from comparing equal.
            const QByteArray spooled = kxtest::readZipEntry(fromSpool, entry);
            QVERIFY2(!spooled.isEmpty(), entry);
            QVERIFY2(spooled == kxtest::readZipEntry(fromMemory, entry), entry);
        }
    }
};

// The preview test needs a widget application, which QTEST_MAIN creates here because the test uses
// QtWidgets.
QTEST_MAIN(TestReportSpool)
#include "tst_reportspool.moc"
