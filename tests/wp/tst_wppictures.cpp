// The positions of a picture: a picture character of the text becomes a page object fixed on
// the page or anchored in its paragraph where it was shown, and back; turning a picture
// character turns its pixels and its box.

#include "support_wp.h"
#include "wp/wpdocument.h"
#include "wp/wplayout.h"
#include "wp/wppictures.h"

#include <QtCore/QBuffer>
#include <QtGui/QImage>
#include <QtGui/QPainter>
#include <QtGui/QTextBlock>
#include <QtGui/QTextCursor>
#include <QtGui/QTextDocument>
#include <QtTest/QTest>

using namespace kxwp;
using namespace kxwptest;

Q_DECLARE_METATYPE(kxwp::PicturePosition)
Q_DECLARE_METATYPE(kxwp::Placement)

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
        // left half red, right half blue
        QImage two(20, 10, QImage::Format_RGB32);
        two.fill(Qt::blue);
        QPainter(&two).fillRect(0, 0, 10, 10, Qt::red);
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        two.save(&buffer, "PNG");
        QTextImageFormat f;
        f.setName(doc.addImage(bytes));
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
};

QTEST_MAIN(TestWpPictures)
#include "tst_wppictures.moc"
