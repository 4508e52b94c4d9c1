// The positions of a picture: a picture character of the text becomes a page object fixed on
// the page or anchored in its paragraph where it was shown, and back; turning a picture
// character turns its pixels and its box; page objects are drawn turned and with their
// paragraph.

#include "support_wp.h"
#include "wp/wpdocument.h"
#include "wp/wplayout.h"
#include "wp/wppictures.h"
#include "wp/wpprint.h"
#include "wp/wpunits.h"

#include <QtCore/QBuffer>
#include <QtGui/QImage>
#include <QtGui/QPainter>
#include <QtGui/QTextBlock>
#include <QtGui/QTextCursor>
#include <QtGui/QTextDocument>
#include <QtTest/QTest>

using namespace kxwp;
using namespace kxwptest;


namespace {

// Three paragraphs; the second holds a picture character after "Bild: ".
int BuildLetter(Document &doc)
{
    QTextCursor c(doc.body());
    c.insertText(QStringLiteral("Oben"));
    c.insertBlock();
    c.insertText(QStringLiteral("Bild: "));
    const int at = c.position();
    QTextImageFormat f;
    f.setName(doc.addImage(PngBytes(Qt::red, QSize(20, 10))));
    f.setWidth(40);
    f.setHeight(20);
    c.insertImage(f);
    c.insertText(QStringLiteral(" Ende"));
    c.insertBlock();
    c.insertText(QStringLiteral("Unten"));
    return at;
}

// A picture whose left half is red and whose right half is blue.
QByteArray TwoColourPng()
{
    QImage two(20, 10, QImage::Format_RGB32);
    two.fill(Qt::blue);
    QPainter(&two).fillRect(0, 0, 10, 10, Qt::red);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    two.save(&buffer, "PNG");
    return bytes;
}

int PictureCharacters(const Document &doc)
{
    int n = 0;
    for (QTextBlock b = doc.body()->begin(); b.isValid(); b = b.next()) {
        for (auto it = b.begin(); !it.atEnd(); ++it)
            n += it.fragment().charFormat().isImageFormat() ? it.fragment().length() : 0;
    }
    return n;
}

} // namespace

class TestWpPictures : public QObject
{
    Q_OBJECT

private slots:
    void characterMovesOutOfTheTextAndBack_data()
    {
        QTest::addColumn<PicturePosition>("position");
        QTest::addColumn<Placement>("placement");
        QTest::newRow("paragraph, automatic wrap") << PicturePosition::ParagraphAuto << Placement::Paragraph;
        QTest::newRow("paragraph, both sides") << PicturePosition::ParagraphWrap << Placement::ParagraphWrap;
        QTest::newRow("page, no wrap") << PicturePosition::PageNoWrap << Placement::Page;
        QTest::newRow("page, both sides") << PicturePosition::PageWrap << Placement::PageWrap;
    }
    void characterMovesOutOfTheTextAndBack()
    {
        QFETCH(PicturePosition, position);
        QFETCH(Placement, placement);
        Document doc;
        const int at = BuildLetter(doc);
        PageLayout layout(doc);
        int pageBefore = -1;
        const QRectF before = PictureRect(layout, PictureRef{-1, at}, &pageBefore);
        QVERIFY(!before.isEmpty());

        const PictureRef out = SetPicturePosition(doc, layout, PictureRef{-1, at}, position);
        layout.update();
        QCOMPARE(out.object, 0);
        QCOMPARE(PictureCharacters(doc), 0);
        QCOMPARE(doc.body()->findBlockByNumber(1).text(), QStringLiteral("Bild:  Ende"));
        const PageObject &o = doc.pageObjects.at(0);
        QCOMPARE(o.placement, placement);
        QCOMPARE(QSize(o.width, o.height), QSize(600, 300)); // 40 x 20 layout units
        QVERIFY(!o.behindText);
        if (IsParagraphPlacement(placement))
            QCOMPARE(doc.body()->findBlock(o.anchor).blockNumber(), 1);
        else
            QCOMPARE(o.page, 1);
        // shown where the character was
        int pageAfter = -1;
        const QRectF after = PictureRect(layout, out, &pageAfter);
        QCOMPARE(pageAfter, pageBefore);
        QVERIFY2(qAbs(after.left() - before.left()) < 1 && qAbs(after.top() - before.top()) < 1,
                 qPrintable(QStringLiteral("%1,%2 -> %3,%4")
                                .arg(before.left())
                                .arg(before.top())
                                .arg(after.left())
                                .arg(after.top())));
        QCOMPARE(PictureAt(layout, pageAfter, after.center()), out);
        QVERIFY(doc.isModified());

        // back into the text: a character at the start of its paragraph
        const PictureRef back = SetPicturePosition(doc, layout, out, PicturePosition::Character);
        QVERIFY(doc.pageObjects.isEmpty());
        QCOMPARE(PictureCharacters(doc), 1);
        QCOMPARE(doc.body()->findBlock(back.position).blockNumber(), 1);
        QCOMPARE(PicturePositionOf(doc, back), PicturePosition::Character);
    }

    void turnedCharacterGetsTurnedPixels()
    {
        Document doc;
        const int at = BuildLetter(doc);
        QTextImageFormat f;
        f.setName(doc.addImage(TwoColourPng()));
        f.setWidth(40);
        f.setHeight(20);
        QTextCursor c(doc.body());
        c.setPosition(at);
        c.setPosition(at + 1, QTextCursor::KeepAnchor);
        c.setCharFormat(f);

        QVERIFY(RotatePicture(doc, PictureRef{-1, at}));
        QVERIFY(!TogglePictureBehindText(doc, PictureRef{-1, at})); // no such mode in the text
        const QString name = PictureImageName(doc, PictureRef{-1, at});
        QVERIFY(name != f.name());
        QImage turned;
        QVERIFY(turned.loadFromData(doc.imageData(name)));
        QCOMPARE(turned.size(), QSize(10, 20));
        QCOMPARE(QColor(turned.pixel(5, 2)), QColor(Qt::red)); // the left half is on top
        QCOMPARE(QColor(turned.pixel(5, 17)), QColor(Qt::blue));
        c.setPosition(at + 1);
        QCOMPARE(QSizeF(c.charFormat().toImageFormat().width(), c.charFormat().toImageFormat().height()),
                 QSizeF(20, 40));
        QCOMPARE(PictureFileSuffix(doc.imageData(name)), QStringLiteral("png"));
    }

    // A picture fixed on the page is drawn turned at its place; one anchored in a paragraph goes
    // with that paragraph to the next page.
    void picturesAreDrawnWhereTheyArePlaced()
    {
        Document doc;
        QTextCursor c(doc.body());
        c.insertText(QStringLiteral("Vorderseite"));
        QTextBlockFormat f;
        f.setPageBreakPolicy(QTextFormat::PageBreak_AlwaysBefore);
        c.insertBlock(f);
        c.insertText(QStringLiteral("Rückseite"));
        const QString name = doc.addImage(TwoColourPng());
        PageObject turned{name, 1, 3000, 3000, 600, 1200, false}; // 40 x 80 pixels at 96 dpi
        turned.rotation = 90;
        PageObject anchored{name, 0, 0, 0, 1200, 600, false};
        anchored.placement = Placement::Paragraph;
        anchored.anchor = doc.body()->findBlockByNumber(1).position() + 2;
        doc.pageObjects << turned << anchored;
        PageLayout layout(doc);
        QCOMPARE(layout.pageCount(), 2);

        auto isRed = [](QRgb p) { return qRed(p) > 200 && qGreen(p) < 60 && qBlue(p) < 60; };
        auto isBlue = [](QRgb p) { return qBlue(p) > 200 && qRed(p) < 60 && qGreen(p) < 60; };
        const QImage first = RenderPageImage(doc, 0, 96, false);
        const QImage second = RenderPageImage(doc, 1, 96, false);
        // turned clockwise: the left half is on top
        QVERIFY(isRed(first.pixel(230, 220)));
        QVERIFY(isBlue(first.pixel(230, 260)));
        // the anchored picture at the top left of the text of its paragraph's page only
        const int left = TwipsToPixels(doc.page.marginLeft, 96), top = TwipsToPixels(doc.page.marginTop, 96);
        QVERIFY(isRed(second.pixel(left + 10, top + 20)));
        QVERIFY(isBlue(second.pixel(left + 70, top + 20)));
        QVERIFY(!isRed(first.pixel(left + 10, top + 20)));
    }
};

QTEST_MAIN(TestWpPictures)
#include "tst_wppictures.moc"
