// Text flowing around pictures: the lines of a paragraph beside a picture that asks for wrap
// leave its box (and a small gap) free, on both sides or on the side with more room, the
// paragraph gets taller and pushes the text below it down; pictures without wrap or behind the
// text change nothing. The caret, a click and the painted page follow the lines; a picture
// fixed on one page makes room on that page only; saved and read back, the document lays out
// the same.

#include "support_wp.h"
#include "wp/wpdocument.h"
#include "wp/wpformat.h"
#include "wp/wplayout.h"
#include "wp/wppictures.h"
#include "wp/wpprint.h"
#include "wp/wprtf.h"
#include "wp/wpunits.h"

#include <QtGui/QImage>
#include <QtGui/QTextBlock>
#include <QtGui/QTextCursor>
#include <QtGui/QTextDocument>
#include <QtGui/QTextTable>
#include <QtTest/QTest>

using namespace kxwp;
using namespace kxwptest;


namespace {

const QString kWords =
    QStringLiteral("Die Schule verleiht die Lernmittel zu Beginn des Schuljahres an alle Schülerinnen und "
                   "Schüler, die am Verfahren teilnehmen und die Gebühr bezahlt haben. ");

// "Anfang." / a long paragraph / "Danach." with `repeat` times the words in the middle.
void BuildText(Document &doc, int repeat = 6)
{
    QTextCursor c(doc.body());
    c.insertText(QStringLiteral("Anfang."));
    c.insertBlock();
    c.insertText(kWords.repeated(repeat));
    c.insertBlock();
    c.insertText(QStringLiteral("Danach."));
}

// The boxes of the characters of the body shown on a page (layout units on the page), from
// the caret before and after each character on the same line.
struct CharBox
{
    int position;
    QRectF rect;
};
QList<CharBox> CharBoxes(const PageLayout &layout, int page)
{
    QList<CharBox> out;
    QTextDocument *body = layout.document().body();
    for (QTextBlock b = body->begin(); b.isValid(); b = b.next()) {
        const QString text = b.text();
        for (int i = 0; i < text.size(); ++i) {
            if (text.at(i).isSpace())
                continue;
            int p1 = -1, p2 = -1;
            const QRectF a = layout.caretRect(b.position() + i, &p1);
            const QRectF z = layout.caretRect(b.position() + i + 1, &p2);
            if (p1 != page || p2 != page || qAbs(a.top() - z.top()) > 0.01 || z.left() <= a.left())
                continue;
            out << CharBox{b.position() + i, QRectF(a.left(), a.top(), z.left() - a.left(), a.height())};
        }
    }
    return out;
}

int Overlapping(const QList<CharBox> &boxes, const QRectF &picture)
{
    int n = 0;
    for (const CharBox &c : boxes)
        n += c.rect.intersects(picture) ? 1 : 0;
    return n;
}

// Characters beside the picture, in its height: left of it and right of it.
QPair<int, int> Beside(const QList<CharBox> &boxes, const QRectF &picture)
{
    int left = 0, right = 0;
    for (const CharBox &c : boxes) {
        if (c.rect.bottom() <= picture.top() || c.rect.top() >= picture.bottom())
            continue;
        left += c.rect.right() <= picture.left() ? 1 : 0;
        right += c.rect.left() >= picture.right() ? 1 : 0;
    }
    return qMakePair(left, right);
}

// A picture 4 cm wide and 3 cm high, 5 cm right of the left text margin, 0.3 cm below the top
// of the long paragraph (on the page for pictures fixed on it).
PageObject PictureBesideLongParagraph(Document &doc, const PageLayout &plain, Placement placement,
                                      bool behind)
{
    PageObject o;
    o.image = doc.addImage(PngBytes(Qt::red, QSize(40, 30)));
    o.width = CmToTwips(4);
    o.height = CmToTwips(3);
    o.behindText = behind;
    o.placement = placement;
    o.x = CmToTwips(5);
    o.y = CmToTwips(0.3);
    if (IsParagraphPlacement(placement)) {
        o.anchor = doc.body()->findBlockByNumber(1).position() + 3;
    } else {
        int page = 0;
        const QRectF top = plain.blockRectOnPage(doc.body()->findBlockByNumber(1).position(), &page);
        o.page = page + 1;
        o.x += doc.page.marginLeft;
        o.y += qRound(LayoutToTwips(top.top()));
    }
    return o;
}

} // namespace

class TestWpWrap : public QObject
{
    Q_OBJECT

private slots:
    void textFlowsAroundPictures_data()
    {
        QTest::addColumn<Placement>("placement");
        QTest::addColumn<bool>("behind");
        QTest::addColumn<bool>("wraps");
        QTest::addColumn<bool>("bothSides");
        QTest::newRow("anchored, automatic") << Placement::Paragraph << false << true << false;
        QTest::newRow("anchored, both sides") << Placement::ParagraphWrap << false << true << true;
        QTest::newRow("on the page, both sides") << Placement::PageWrap << false << true << true;
        QTest::newRow("on the page, no wrap") << Placement::Page << false << false << false;
        QTest::newRow("behind the text") << Placement::ParagraphWrap << true << false << false;
    }
    void textFlowsAroundPictures()
    {
        QFETCH(Placement, placement);
        QFETCH(bool, behind);
        QFETCH(bool, wraps);
        QFETCH(bool, bothSides);
        Document doc;
        BuildText(doc);
        PageLayout layout(doc);
        const int after = doc.body()->findBlockByNumber(2).position();
        const qreal afterTopBefore = layout.caretRect(after).top();
        const qreal longBottomBefore =
            layout.blockRectOnPage(doc.body()->findBlockByNumber(1).position(), nullptr).bottom();

        doc.pageObjects << PictureBesideLongParagraph(doc, layout, placement, behind);
        layout.update();
        int page = -1;
        const QRectF picture = PictureRect(layout, PictureRef{0, -1}, &page);
        QCOMPARE(page, 0);
        QVERIFY(!picture.isEmpty());
        const QList<CharBox> boxes = CharBoxes(layout, 0);
        QVERIFY(boxes.size() > 300);
        const QPair<int, int> beside = Beside(boxes, picture);
        const qreal afterTop = layout.caretRect(after).top();
        if (!wraps) {
            // the text runs under the picture as before
            QVERIFY(Overlapping(boxes, picture) > 0);
            QCOMPARE(afterTop, afterTopBefore);
            return;
        }
        QCOMPARE(Overlapping(boxes, picture), 0);
        // the gap around the picture stays free as well
        QCOMPARE(Overlapping(boxes, picture.adjusted(-3, -3, 3, 3)), 0);
        // both sides, or only the side with more room (the right one here)
        QVERIFY2(beside.second > 10, qPrintable(QString::number(beside.second)));
        if (bothSides)
            QVERIFY2(beside.first > 10, qPrintable(QString::number(beside.first)));
        else
            QCOMPARE(beside.first, 0);
        // the paragraph got taller and pushed the next one down by as much
        const QRectF longRect = layout.blockRectOnPage(doc.body()->findBlockByNumber(1).position(), nullptr);
        QVERIFY(longRect.bottom() > longBottomBefore + 5);
        QVERIFY(afterTop > afterTopBefore + 5);
        QCOMPARE(afterTop - afterTopBefore, longRect.bottom() - longBottomBefore);
        QVERIFY(layout.bodyHeight() > doc.body()->size().height());

        // a click beside the picture puts the caret there, on that line
        const QList<qreal> xs = bothSides ? QList<qreal>{picture.left() - 20, picture.right() + 20}
                                          : QList<qreal>{picture.right() + 20};
        for (qreal x : xs) {
            const QPointF click(x, picture.center().y());
            const int pos = layout.hitTest(0, click);
            QVERIFY(pos > doc.body()->findBlockByNumber(1).position());
            int caretPage = -1;
            const QRectF caret = layout.caretRect(pos, &caretPage);
            QCOMPARE(caretPage, 0);
            QVERIFY2(caret.top() <= click.y() && caret.bottom() >= click.y(),
                     qPrintable(
                         QStringLiteral("%1..%2 at %3").arg(caret.top()).arg(caret.bottom()).arg(click.y())));
            QVERIFY2(qAbs(caret.left() - x) < 15,
                     qPrintable(QStringLiteral("%1 at %2").arg(caret.left()).arg(x)));
            QCOMPARE(PictureAt(layout, 0, click), PictureRef());
        }
        // a line down and up again beside the picture stays on its side
        for (qreal x : xs) {
            const int pos = layout.hitTest(0, QPointF(x, picture.top() + 5));
            const QRectF caret = layout.caretRect(pos);
            const int below = layout.positionOnNextRow(pos, true);
            const QRectF next = layout.caretRect(below);
            QVERIFY2(next.top() > caret.top() + 1 && next.top() < caret.bottom() + 1,
                     qPrintable(QStringLiteral("%1 -> %2").arg(caret.top()).arg(next.top())));
            auto sameSide = [&](const QRectF &r) {
                return x < picture.left() ? r.left() < picture.left() : r.left() > picture.right();
            };
            QVERIFY(sameSide(next));
            const QRectF back = layout.caretRect(layout.positionOnNextRow(below, false));
            QCOMPARE(back.top(), caret.top());
            QVERIFY(sameSide(back));
        }
        // outside such a paragraph the text cursor moves on its own
        QCOMPARE(layout.positionOnNextRow(after, false), -1);

        // a click on the picture selects it
        QCOMPARE(PictureAt(layout, 0, picture.center()), (PictureRef{0, -1}));

        // typing in the paragraph keeps the text out of the picture
        QTextCursor c(doc.body());
        c.setPosition(doc.body()->findBlockByNumber(1).position());
        c.insertText(kWords);
        layout.update();
        QCOMPARE(Overlapping(CharBoxes(layout, 0), PictureRect(layout, PictureRef{0, -1}, nullptr)), 0);

        // a second layout of the same document (printing while it is shown) lays it out the
        // same, and the first one stays right
        {
            const QList<CharBox> shown = CharBoxes(layout, 0);
            PageLayout printing(doc);
            const QList<CharBox> printed = CharBoxes(printing, 0);
            QCOMPARE(printed.size(), shown.size());
            for (qsizetype i = 0; i < shown.size(); ++i)
                QCOMPARE(printed.at(i).rect, shown.at(i).rect);
            const QList<CharBox> still = CharBoxes(layout, 0);
            for (qsizetype i = 0; i < shown.size(); ++i)
                QCOMPARE(still.at(i).rect, shown.at(i).rect);
        }

        // saved and read back in either format, it lays out the same
        for (const bool rtf : {false, true}) {
            Document back;
            QString error;
            const QByteArray bytes = rtf ? SaveRtf(doc) : SaveNative(doc);
            QVERIFY2(LoadDocument(back, bytes, QString(), rtf ? FileFormat::Rtf : FileFormat::Native, &error),
                     qPrintable(error));
            PageLayout again(back);
            QCOMPARE(again.pageCount(), layout.pageCount());
            QCOMPARE(again.bodyHeight(), layout.bodyHeight());
            const QList<CharBox> a = CharBoxes(layout, 0), b = CharBoxes(again, 0);
            QCOMPARE(b.size(), a.size());
            for (qsizetype i = 0; i < a.size(); ++i)
                QVERIFY2(qAbs(a.at(i).rect.left() - b.at(i).rect.left()) < 0.01 &&
                             qAbs(a.at(i).rect.top() - b.at(i).rect.top()) < 0.01,
                         qPrintable(QStringLiteral("rtf %1, character %2").arg(rtf).arg(a.at(i).position)));
        }
    }

    // A table below the paragraph moves down with the text: its cells, column borders and the
    // page cut before it.
    void tableBelowMovesWithTheText()
    {
        Document doc;
        BuildText(doc);
        QTextCursor c(doc.body());
        c.movePosition(QTextCursor::End);
        QTextTable *table = c.insertTable(2, 2);
        table->cellAt(1, 1).firstCursorPosition().insertText(QStringLiteral("Zelle"));
        const int cell = table->cellAt(1, 1).firstPosition();
        PageLayout layout(doc);
        const qreal caretBefore = layout.caretRect(cell).top();
        const QList<PageLayout::ColumnBorder> before = layout.columnBorders(0);
        QVERIFY(!before.isEmpty());

        doc.pageObjects << PictureBesideLongParagraph(doc, layout, Placement::ParagraphWrap, false);
        layout.update();
        const qreal moved = layout.caretRect(cell).top() - caretBefore;
        QVERIFY(moved > 5);
        const QList<PageLayout::ColumnBorder> after = layout.columnBorders(0);
        QCOMPARE(after.size(), before.size());
        for (qsizetype i = 0; i < after.size(); ++i) {
            QCOMPARE(after.at(i).x, before.at(i).x);
            QVERIFY(qAbs(after.at(i).top - before.at(i).top - moved) < 0.01);
            QVERIFY(qAbs(after.at(i).bottom - before.at(i).bottom - moved) < 0.01);
        }
        // a click into the cell finds it
        const QRectF caret = layout.caretRect(cell);
        QCOMPARE(layout.hitTest(0, caret.center() + QPointF(1, 0)), cell);
    }

    // A piece beside a picture too narrow for the next word stays empty: words are not broken.
    void wordsAreNotBrokenBesideAPicture()
    {
        Document doc;
        QTextCursor c(doc.body());
        c.insertText(QStringLiteral("Lernmittelausleihe ").repeated(60));
        PageObject o;
        o.image = doc.addImage(PngBytes(Qt::red, QSize(40, 30)));
        o.placement = Placement::ParagraphWrap;
        o.behindText = false;
        o.anchor = 0;
        o.x = CmToTwips(1.6); // 1.4 cm beside it: more than the least piece, less than a word
        o.width = CmToTwips(4);
        o.height = CmToTwips(3);
        doc.pageObjects << o;
        PageLayout layout(doc);
        const QRectF picture = PictureRect(layout, PictureRef{0, -1}, nullptr);
        const QPair<int, int> beside = Beside(CharBoxes(layout, 0), picture);
        QCOMPARE(beside.first, 0);
        QVERIFY(beside.second > 10);
        const QTextBlock block = doc.body()->begin();
        const QString text = block.text();
        for (int i = 0; i < block.layout()->lineCount(); ++i) {
            const QTextLine line = block.layout()->lineAt(i);
            const int end = line.textStart() + line.textLength();
            QVERIFY2(end >= text.size() || text.at(end - 1).isSpace(),
                     qPrintable(text.mid(line.textStart(), line.textLength())));
        }
    }

    // The painted page: the gap around the picture is white, and there is text left and right
    // of it in its height.
    void paintedTextLeavesThePictureFree()
    {
        Document doc;
        BuildText(doc);
        PageLayout plain(doc);
        doc.pageObjects << PictureBesideLongParagraph(doc, plain, Placement::ParagraphWrap, false);
        PageLayout layout(doc);
        const QRectF picture = PictureRect(layout, PictureRef{0, -1}, nullptr);
        const int dpi = 192;
        const QImage image = RenderPageImage(doc, 0, dpi, false);
        const qreal k = qreal(dpi) / LayoutDpi;
        const QRect box(qRound(picture.left() * k), qRound(picture.top() * k), qRound(picture.width() * k),
                        qRound(picture.height() * k));
        auto dark = [&](int x, int y) { return qGray(image.pixel(x, y)) < 128; };
        const int ring = 5; // pixels around the picture, inside the gap
        int inRing = 0, left = 0, right = 0;
        for (int y = box.top() - ring; y <= box.bottom() + ring; ++y) {
            for (int x = box.left() - ring; x <= box.right() + ring; ++x) {
                if (!box.adjusted(-2, -2, 2, 2).contains(x, y) && dark(x, y))
                    ++inRing;
            }
            for (int x = box.left() - 300; x < box.left() - 40; ++x)
                left += dark(x, y) ? 1 : 0;
            for (int x = box.right() + 40; x < box.right() + 300; ++x)
                right += dark(x, y) ? 1 : 0;
        }
        QCOMPARE(inRing, 0);
        QVERIFY(left > 100);
        QVERIFY(right > 100);
    }

    // A picture fixed on the second page (or on every page) with wrap makes room on its pages
    // only.
    void pagePictureMakesRoomOnItsPagesOnly_data()
    {
        QTest::addColumn<int>("page");
        QTest::newRow("second page") << 2;
        QTest::newRow("every page") << 0;
    }
    void pagePictureMakesRoomOnItsPagesOnly()
    {
        QFETCH(int, page);
        Document doc;
        BuildText(doc, 80);
        PageLayout plain(doc);
        QVERIFY(plain.pageCount() >= 3);
        QList<QList<CharBox>> before;
        for (int p = 0; p < 3; ++p)
            before << CharBoxes(plain, p);

        PageObject o;
        o.image = doc.addImage(PngBytes(Qt::red, QSize(40, 30)));
        o.width = CmToTwips(5);
        o.height = CmToTwips(4);
        o.behindText = false;
        o.placement = Placement::PageWrap;
        o.page = page;
        o.x = doc.page.marginLeft + CmToTwips(6);
        o.y = CmToTwips(12);
        doc.pageObjects << o;
        PageLayout layout(doc);
        for (int p = 0; p < 3; ++p) {
            const QRectF box = PageObjectRect(layout, o, p);
            const bool room = page == 0 || p == page - 1;
            QCOMPARE(box.isEmpty(), !room);
            const QRectF region = QRectF(TwipsToLayout(o.x), TwipsToLayout(o.y), TwipsToLayout(o.width),
                                         TwipsToLayout(o.height));
            const QList<CharBox> boxes = CharBoxes(layout, p);
            if (room) {
                QCOMPARE(Overlapping(boxes, region), 0);
                const QPair<int, int> beside = Beside(boxes, region);
                QVERIFY(beside.first > 10 && beside.second > 10);
            } else {
                QVERIFY(Overlapping(boxes, region) > 0);
            }
        }
        // the page before the picture's page keeps its lines
        if (page == 2) {
            const QList<CharBox> first = CharBoxes(layout, 0);
            QCOMPARE(first.size(), before.at(0).size());
            for (qsizetype i = 0; i < first.size(); ++i)
                QCOMPARE(first.at(i).rect, before.at(0).at(i).rect);
        }
    }
};

QTEST_MAIN(TestWpWrap)
#include "tst_wpwrap.moc"
