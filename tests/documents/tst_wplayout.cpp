// Pages of documents: where the body is cut, which header and footer a page shows, what the
// page hook is told, and printing several documents into one job without field markers.

#include "wp/wpdocument.h"
#include "wp/wpfields.h"
#include "wp/wplayout.h"
#include "wp/wpprint.h"
#include "wp/wptablegrid.h"
#include "wp/wpunits.h"
#include "support_documents.h"

#include <QtCore/QRegularExpression>
#include <QtCore/QTemporaryDir>
#include <QtGui/QPainter>
#include <QtGui/QTextBlock>
#include <QtGui/QTextCursor>
#include <QtGui/QTextDocument>
#include <QtGui/QTextTable>
#include <QtPrintSupport/QPrinter>
#include <QtTest/QTest>

using namespace kxwp;
using namespace kxdoctest;

namespace {

void AddParagraphs(Document &doc, int count, const QString &prefix = QStringLiteral("Absatz"))
{
    // New paragraphs go at the end of the body.
    QTextCursor c(doc.body());
    c.movePosition(QTextCursor::End);
    for (int i = 0; i < count; ++i) {
        // The first paragraph goes into the body's existing empty block; a new block is added only
        // after that, so AddParagraphs(doc, 3) on an empty document gives exactly "Absatz 1" to
        // "Absatz 3".
        if (i > 0 || !doc.body()->isEmpty())
            c.insertBlock();
        c.insertText(QStringLiteral("%1 %2").arg(prefix).arg(i + 1));
    }
}

// The first body block whose text starts with the prefix.
QTextBlock BlockStarting(QTextDocument *doc, const QString &prefix)
{
    // Returns an invalid block when no block starts with the prefix.
    for (QTextBlock b = doc->begin(); b.isValid(); b = b.next()) {
        if (b.text().startsWith(prefix))
            return b;
    }
    return QTextBlock();
}

int PageOfBlock(const PageLayout &layout, const QTextBlock &b)
{
    // The page is taken from the block's first position.
    return layout.pageOfPosition(b.position());
}

} // namespace

class TestWpLayout : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;

private slots:
    // A centimetre is 1440/2.54 ≈ 566.929 twips. For example, 10.5 cm gives 5952.75, rounded to
    // 5953 twips, and 10.5 / 2.54 × 600 gives 2480 pixels.
    void lengths_data()
    {
        QTest::addColumn<double>("cm");
        QTest::addColumn<int>("dpi");
        QTest::addColumn<int>("twips");
        QTest::addColumn<int>("pixels");
        QTest::newRow("fold mark at 10.5 cm, 600 dpi") << 10.5 << 600 << 5953 << 2480;
        QTest::newRow("punch mark at 14.85 cm, 96 dpi") << 14.85 << 96 << 8419 << 561;
        QTest::newRow("1 cm on the screen") << 1.0 << 96 << 567 << 38;
        // At 1440 dpi one twip is one pixel, so both columns agree: half a twip rounds down to 0
        // and one and a half rounds up to 2, to the even neighbour each time.
        QTest::newRow("half twip rounds to even") << 0.5 / 566.929 << 1440 << 0 << 0;
        QTest::newRow("one and a half twips round to even") << 1.5 / 566.929 << 1440 << 2 << 2;
    }

    void lengths()
    {
        QFETCH(double, cm);
        QFETCH(int, dpi);
        QFETCH(int, twips);
        QFETCH(int, pixels);
        QCOMPARE(CmToTwips(cm), twips);
        QCOMPARE(CmToPixels(cm, dpi), pixels);
    }

    // 150 paragraphs fill at least three pages. Each page's slice starts where the one before
    // ended and is no taller than the body area, every block ends inside its page's slice, and the
    // last slice ends at the document's height.
    void longTextRunsOverPagesWithoutLosingALine()
    {
        Document doc;
        AddParagraphs(doc, 150);
        PageLayout layout(doc);
        QVERIFY2(layout.pageCount() >= 3, qPrintable(QString::number(layout.pageCount())));
        // the pages join up, and no cut runs through a line
        for (int i = 0; i < layout.pageCount(); ++i) {
            const PageGeometry &g = layout.page(i);
            if (i > 0)
                QCOMPARE(g.sliceStart, layout.page(i - 1).sliceEnd);
            QVERIFY(g.sliceEnd - g.sliceStart <= g.bodyBottom - g.bodyTop + 0.01);
        }
        for (QTextBlock b = doc.body()->begin(); b.isValid(); b = b.next()) {
            const QRectF r = doc.body()->documentLayout()->blockBoundingRect(b);
            const int page = PageOfBlock(layout, b);
            QVERIFY2(r.bottom() <= layout.page(page).sliceEnd + 0.01, qPrintable(b.text()));
        }
        QCOMPARE(layout.page(layout.pageCount() - 1).sliceEnd, doc.body()->size().height());
    }

    // An eight-line first-page header and a one-line header for the following pages, over enough
    // text for at least two pages.
    void firstPageHeaderOnlyOnTheFirstPage()
    {
        Document doc;
        AddParagraphs(doc, 120);
        QTextCursor first(doc.ensurePart(Part::FirstHeader));
        for (int i = 0; i < 8; ++i) {
            first.insertText(QStringLiteral("Briefkopf Zeile %1").arg(i + 1));
            first.insertBlock();
        }
        QTextCursor other(doc.ensurePart(Part::Header));
        other.insertText(QStringLiteral("Folgeseite"));
        PageLayout layout(doc);
        QVERIFY(layout.pageCount() >= 2);
        QCOMPARE(layout.page(0).header, doc.part(Part::FirstHeader));
        QCOMPARE(layout.page(1).header, doc.part(Part::Header));
        // the tall letterhead pushes the body of the first page down, not that of the others
        QVERIFY(layout.page(0).bodyTop > TwipsToLayout(doc.page.marginTop));
        QCOMPARE(layout.page(1).bodyTop, TwipsToLayout(doc.page.marginTop));
        // The first page's body starts no higher than the header margin plus the letterhead's
        // height.
        QVERIFY(layout.page(0).bodyTop >=
                TwipsToLayout(doc.page.headerMargin) + doc.part(Part::FirstHeader)->size().height());
    }

    // A block that breaks before itself moves onto the second page, and the paragraphs before it
    // stay on the first.
    void pageBreakBeforeStartsANewPage()
    {
        Document doc;
        AddParagraphs(doc, 3);
        QTextCursor c(doc.body());
        c.movePosition(QTextCursor::End);
        QTextBlockFormat f;
        f.setPageBreakPolicy(QTextFormat::PageBreak_AlwaysBefore);
        c.insertBlock(f);
        c.insertText(QStringLiteral("Rückseite"));
        PageLayout layout(doc);
        QCOMPARE(layout.pageCount(), 2);
        QCOMPARE(PageOfBlock(layout, BlockStarting(doc.body(), QStringLiteral("Rückseite"))), 1);
        QCOMPARE(PageOfBlock(layout, BlockStarting(doc.body(), QStringLiteral("Absatz 3"))), 0);
    }

    // 43 paragraphs followed by a 6 × 2 table whose first-column cells hold four lines each, over
    // at least two pages. Each row's first and last position must land on the same page.
    void tableRowIsNotBrokenAcrossPages()
    {
        Document doc;
        AddParagraphs(doc, 43);
        QTextCursor c(doc.body());
        c.movePosition(QTextCursor::End);
        QTextTable *t = c.insertTable(6, 2);
        for (int r = 0; r < 6; ++r) {
            QTextCursor cell = t->cellAt(r, 0).firstCursorPosition();
            cell.insertText(QStringLiteral("Zeile %1").arg(r + 1));
            for (int l = 0; l < 3; ++l) {
                cell.insertBlock();
                cell.insertText(QStringLiteral("weitere Zeile"));
            }
        }
        PageLayout layout(doc);
        QVERIFY(layout.pageCount() >= 2);
        // each row's first and last line are on the same page
        for (int r = 0; r < 6; ++r) {
            const QTextTableCell cell = t->cellAt(r, 0);
            QCOMPARE(layout.pageOfPosition(cell.lastPosition()), layout.pageOfPosition(cell.firstPosition()));
        }
    }

    // A first layout of 100 paragraphs finds the last block on page 0. The same block in a fresh
    // document then stays on page 0 without keep-with-next and moves to page 1 with it, where its
    // next paragraph starts.
    void keepWithNextTakesTheHeadingAlong()
    {
        // find where page 1 ends, then put a heading there that must stay with its paragraph
        Document probe;
        AddParagraphs(probe, 100);
        PageLayout probeLayout(probe);
        int lastOnFirst = 0;
        for (QTextBlock b = probe.body()->begin(); b.isValid(); b = b.next()) {
            if (PageOfBlock(probeLayout, b) == 0)
                lastOnFirst = b.blockNumber();
        }
        for (bool keep : {false, true}) {
            Document doc;
            AddParagraphs(doc, 100);
            QTextBlock heading = doc.body()->findBlockByNumber(lastOnFirst);
            QTextCursor c(heading);
            QTextBlockFormat f = heading.blockFormat();
            f.setProperty(PropKeepWithNext, keep);
            c.setBlockFormat(f);
            PageLayout layout(doc);
            QCOMPARE(PageOfBlock(layout, heading), keep ? 1 : 0);
        }
    }

    // Page 1 is painted for the screen at 72 dpi and page 0 for paper at 300 dpi, and the hook is
    // called once for each.
    void hookIsToldPageAndTarget()
    {
        Document doc;
        AddParagraphs(doc, 120);
        PageLayout layout(doc);
        QList<PageHookArgs> calls;
        const PageHook hook = [&](const PageHookArgs &a) { calls << a; };
        QImage img(800, 1200, QImage::Format_RGB32);
        QPainter p(&img);
        layout.paintPage(p, 1, 72, 72, true, hook);
        layout.paintPage(p, 0, 300, 300, false, hook);
        p.end();
        QCOMPARE(calls.size(), 2);
        QCOMPARE(calls.at(0).pageIndex, 1);
        QVERIFY(calls.at(0).screen);
        // The page rectangle is the page size in twips converted at the dpi given: 11906 × 16838
        // twips at 72 dpi.
        QCOMPARE(calls.at(0).pageRect, QRect(0, 0, TwipsToPixels(11906, 72), TwipsToPixels(16838, 72)));
        QCOMPARE(calls.at(1).pageIndex, 0);
        QVERIFY(!calls.at(1).screen);
        QCOMPARE(calls.at(1).dpiX, 300);
        QCOMPARE(calls.at(1).pageRect.width(), 2480); // 11906 twips at 300 dpi
        QCOMPARE(calls.at(1).document, &doc);
    }

    void fieldMarkersShowOnScreenButNeverOnPaper()
    {
        Document doc;
        QTextCursor c(doc.body());
        c.insertText(QStringLiteral("Name: "));
        InsertField(c, QStringLiteral("Name@schueler"), MergeFieldKind(), QStringLiteral("Albers"));
        const QImage screen = RenderPageImage(doc, 0, 96, true);
        const QImage paper = RenderPageImage(doc, 0, 96, false);
        KeepImage(screen, QStringLiteral("markers-screen.png"));
        // Red field markers show only on the screen image, the text is drawn on both, and the
        // document's marker setting is still on after paper rendering.
        QVERIFY(CountPixels(screen, IsRed) > 0);
        QCOMPARE(CountPixels(paper, IsRed), 0);
        QVERIFY(CountPixels(paper, IsDark) > 0);
        QVERIFY(doc.showFieldMarkers());
    }

    void gridLinesOfBorderlessTablesShowOnScreenButNeverOnPaper()
    {
        Document doc;
        QTextCursor c(doc.body());
        QTextTableFormat tf;
        tf.setBorder(0);
        c.insertTable(2, 3, tf);
        // A pixel counts as grid grey when its red, green and blue differ by less than 8 and red
        // is below 245, which leaves out the white background.
        auto grey = [](QColor col) {
            return col.red() < 245 && qAbs(col.red() - col.green()) < 8 && qAbs(col.red() - col.blue()) < 8;
        };
        const QImage screen = RenderPageImage(doc, 0, 96, true);
        const QImage paper = RenderPageImage(doc, 0, 96, false);
        KeepImage(screen, QStringLiteral("grid-screen.png"));
        QVERIFY(CountPixels(screen, grey) > 50);
        QCOMPARE(CountPixels(paper, grey), 0);
    }

    // A cell with a width of its own is drawn so on paper: its row's border lies where the cell
    // ends, the other row's borders stay; kept as picture and PDF to look at.
    void aCellsOwnWidthIsDrawnOnPaper()
    {
        Document doc;
        QTextCursor c(doc.body());
        QTextTableFormat tf;
        // A 15-twip solid black collapsed border and three fixed 5 cm columns. Row 1's first cell
        // then gets its own width of 8 cm.
        tf.setBorder(TwipsToLayout(15));
        tf.setBorderStyle(QTextFrameFormat::BorderStyle_Solid);
        tf.setBorderBrush(Qt::black);
        tf.setBorderCollapse(true);
        tf.setCellPadding(TwipsToLayout(60));
        tf.setCellSpacing(0);
        const qreal fiveCm = CmToLayout(5);
        tf.setColumnWidthConstraints({QTextLength(QTextLength::FixedLength, fiveCm),
                                      QTextLength(QTextLength::FixedLength, fiveCm),
                                      QTextLength(QTextLength::FixedLength, fiveCm)});
        QTextTable *table = c.insertTable(2, 3, tf);
        QVERIFY(SetCellWidth(table, 1, 0, CmToLayout(8), TwipsToLayout(227)));
        const PageLayout layout(doc);
        QMap<int, qreal> rowMiddle;
        // For each table row, the middle height of its column borders on page 0, used as the scan
        // line for the borders.
        for (const PageLayout::ColumnBorder &b : layout.columnBorders(0))
            rowMiddle[b.row] = (b.top + b.bottom) / 2;
        const QImage paper = RenderPageImage(doc, 0, 96, false);
        // the dark runs along each row's middle, in centimetres from the first one
        auto bordersAt = [&](qreal y) {
            QList<double> out;
            int start = -1;
            for (int x = 0; x <= paper.width(); ++x) {
                const bool dark = x < paper.width() && qGray(paper.pixel(x, qRound(y))) < 128;
                if (dark && start < 0)
                    start = x;
                if (!dark && start >= 0) {
                    out << (start + x - 1) / 2.0;
                    start = -1;
                }
            }
            // Walks backwards so the first entry is rewritten last; until then out.first() still
            // holds the raw position every other entry is measured from.
            for (int i = int(out.size()) - 1; i >= 0; --i)
                out[i] = std::round((out.at(i) - out.first()) / CmToLayout(1) * 10) / 10;
            return out;
        };
        QCOMPARE(bordersAt(rowMiddle.value(0)), (QList<double>{0, 5, 10, 15}));
        // In row 1 the own width moves the first inner border to 8 cm, while the borders at 10 and
        // 15 cm stay.
        QCOMPARE(bordersAt(rowMiddle.value(1)), (QList<double>{0, 8, 10, 15}));

        const QStringList texts{QStringLiteral("Fach"), QStringLiteral("Titel"), QStringLiteral("Preis"),
                                QStringLiteral("eigene Breite: 8 cm"), QStringLiteral("Nachbar"), QStringLiteral("9,80 €")};
        for (int i = 0; i < texts.size(); ++i)
            table->cellAt(i / 3, CellColumnInRow(table, i / 3, i % 3)).firstCursorPosition().insertText(texts.at(i));
        // Saves the picture and the PDF as artifacts to look at; a failed print fails the test
        // with its error text.
        QVERIFY(RenderPageImage(doc, 0, 96, false).save(ArtifactPath(QStringLiteral("tables/eigene-zellbreite.png"))));
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(ArtifactPath(QStringLiteral("tables/eigene-zellbreite.pdf")));
        QString error;
        QVERIFY2(PrintDocument(doc, printer, QStringLiteral("Zellbreite"), PageHook(), &error), qPrintable(error));
    }

    // Three letters of 5, 90 and 5 paragraphs go into one PDF. The hook runs once per printed page
    // and records whether field markers were on.
    void severalDocumentsGoIntoOneJob()
    {
        const QString pdf = m_dir.filePath(QStringLiteral("serie.pdf"));
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(pdf);
        QList<bool> markersWhilePrinting;
        const PageHook hook = [&](const PageHookArgs &a) {
            markersWhilePrinting << a.document->showFieldMarkers();
        };
        {
            PrintJob job(printer, QStringLiteral("QVS Formular"));
            for (int letter = 0; letter < 3; ++letter) {
                Document doc;
                AddParagraphs(doc, letter == 1 ? 90 : 5, QStringLiteral("Brief %1").arg(letter + 1));
                QString error;
                QVERIFY2(job.add(doc, hook, &error), qPrintable(error));
            }
            QString error;
            QVERIFY2(job.finish(&error), qPrintable(error));
            QVERIFY(!job.isOpen());
        }
        // The long letter fills two pages, so the job has four in all.
        QCOMPARE(PdfPageCount(pdf), 4); // 1 + 2 + 1
        QCOMPARE(markersWhilePrinting, QList<bool>({false, false, false, false}));
        // The job's title becomes the printer's document name.
        QCOMPARE(printer.docName(), QStringLiteral("QVS Formular"));
    }

    // A page of a printed letter holds only its own text: the first line of the next page is not
    // drawn (invisibly, cut off by the clip) into the page before, where search and copy would
    // find it twice.
    void eachPdfPageHoldsOnlyItsOwnText()
    {
        // 150 numbered lines and a 40-row table are printed, and the text of each PDF page is then
        // read back.
        const QString pdf = m_dir.filePath(QStringLiteral("seiten.pdf"));
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(pdf);
        Document doc;
        AddParagraphs(doc, 150, QStringLiteral("Zeile"));
        // and a table whose rows run over a page break
        QTextCursor c(doc.body());
        c.movePosition(QTextCursor::End);
        QTextTableFormat tf;
        tf.setBorder(1);
        QTextTable *table = c.insertTable(40, 2, tf);
        for (int r = 0; r < 40; ++r) {
            table->cellAt(r, 0).firstCursorPosition().insertText(QStringLiteral("Reihe %1").arg(r + 1));
            table->cellAt(r, 1).firstCursorPosition().insertText(QStringLiteral("Wert"));
        }
        const PageLayout layout(doc);
        {
            PrintJob job(printer, QStringLiteral("QVS Formular"));
            QString error;
            QVERIFY2(job.add(doc, PageHook(), &error) && job.finish(&error), qPrintable(error));
        }
        const QStringList pages = PdfPageTexts(pdf);
        // The PDF must have exactly as many pages as the layout computed.
        QCOMPARE(pages.size(), layout.pageCount());
        QVERIFY(pages.size() >= 4);
        QMap<QString, int> pageOf; // line -> page
        for (int p = 0; p < pages.size(); ++p) {
            static const QRegularExpression numbered(QStringLiteral("^(Zeile|Reihe) \\d+"));
            for (const QString &text : pages.at(p).split(u'\n', Qt::SkipEmptyParts)) {
                const QRegularExpressionMatch m = numbered.match(text.trimmed()); // a row: its first cell
                if (!m.hasMatch())
                    continue;
                const QString line = m.captured(0);
                // A line found on a second page fails the test, with both page numbers in the
                // message.
                QVERIFY2(!pageOf.contains(line),
                         qPrintable(QStringLiteral("%1 auf Seite %2 und %3").arg(line).arg(pageOf.value(line) + 1).arg(p + 1)));
                pageOf.insert(line, p);
            }
        }
        // Every one of the 150 lines and 40 rows has to be found exactly once.
        QCOMPARE(pageOf.size(), 190);
        // and each on the page the layout put it on
        for (auto it = pageOf.cbegin(); it != pageOf.cend(); ++it) {
            QTextBlock b;
            // Looks for the block whose text equals the line exactly; the loop has an empty body.
            for (b = doc.body()->begin(); b.isValid() && b.text() != it.key(); b = b.next()) {
            }
            QVERIFY2(b.isValid(), qPrintable(it.key()));
            QVERIFY2(it.value() == PageOfBlock(layout, b), qPrintable(it.key() + QString::number(it.value())));
        }
    }

    // The job is never finished; destroying it still ends the job and writes the single page.
    void jobLeftOpenIsEndedWhenItGoes()
    {
        const QString pdf = m_dir.filePath(QStringLiteral("offen.pdf"));
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(pdf);
        {
            PrintJob job(printer, QStringLiteral("QVS Formular"));
            Document doc;
            AddParagraphs(doc, 2);
            QString error;
            QVERIFY(job.add(doc, PageHook(), &error));
            QVERIFY(job.isOpen());
        }
        QCOMPARE(PdfPageCount(pdf), 1);
    }
};

QTEST_MAIN(TestWpLayout)
#include "tst_wplayout.moc"
