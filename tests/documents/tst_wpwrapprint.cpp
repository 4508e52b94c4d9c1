// A printed letter whose text flows around pictures: a paragraph beside an anchored picture that
// runs over a page break and a picture fixed on every page. Every word of the text is printed
// once, on the page the layout put it on, and no line runs into a picture.

#include "support_documents.h"
#include "wp/wpdocument.h"
#include "wp/wplayout.h"
#include "wp/wppictures.h"
#include "wp/wpprint.h"
#include "wp/wpunits.h"

#include <QtCore/QBuffer>
#include <QtCore/QRegularExpression>
#include <QtGui/QImage>
#include <QtGui/QTextBlock>
#include <QtGui/QTextCursor>
#include <QtGui/QTextDocument>
#include <QtPrintSupport/QPrinter>
#include <QtTest/QTest>

using namespace kxwp;
using namespace kxdoctest;

namespace {

constexpr int kWords = 700;

QByteArray GreenPng()
{
    QImage image(QSize(40, 30), QImage::Format_RGB32);
    image.fill(Qt::darkGreen);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    return buffer.open(QIODevice::WriteOnly) && image.save(&buffer, "PNG") ? bytes : QByteArray();
}

// Ten short paragraphs, then one of numbered words ("Wort1 Wort2 ...") that runs over the page
// break, an anchored picture at its start and a picture fixed on every page.
void BuildLetter(Document &doc)
{
    QTextCursor c(doc.body());
    for (int i = 0; i < 30; ++i) {
        c.insertText(QStringLiteral("Einleitung %1").arg(i + 1));
        c.insertBlock();
    }
    const int anchor = c.position();
    QStringList words;
    for (int i = 1; i <= kWords; ++i)
        words << QStringLiteral("Wort%1").arg(i);
    c.insertText(words.join(u' '));
    const QString name = doc.addImage(GreenPng());
    // 4 x 3 cm: anchored 6 cm from the left text margin, on every page 9 cm from it
    const int w = CmToTwips(4), h = CmToTwips(3);
    const PageObject anchored{name,  0, CmToTwips(6), CmToTwips(0.5), w, h, false, Placement::ParagraphWrap,
                              anchor};
    const PageObject everyPage{
        name, 0, doc.page.marginLeft + CmToTwips(9), CmToTwips(14), w, h, false, Placement::PageWrap};
    doc.pageObjects << anchored << everyPage;
}

} // namespace

class TestWpWrapPrint : public QObject
{
    Q_OBJECT

private slots:
    void everyWordIsPrintedOnceBesideThePictures()
    {
        const QString pdf = ArtifactPath(QStringLiteral("wrap/umbruch.pdf"));
        QFile::remove(pdf);
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(pdf);
        Document doc;
        BuildLetter(doc);
        {
            PrintJob job(printer, QStringLiteral("Umbruch"));
            QString error;
            QVERIFY2(job.add(doc, PageHook(), &error) && job.finish(&error), qPrintable(error));
        }
        RenderPageImage(doc, 1, 96, false).save(ArtifactPath(QStringLiteral("wrap/umbruch-2.png")));
        doc.setShowFieldMarkers(false); // as printed
        const PageLayout layout(doc);
        QVERIFY(layout.pageCount() >= 2);

        const QStringList pages = PdfPageTexts(pdf);
        QCOMPARE(pages.size(), layout.pageCount());
        const QTextBlock words = doc.body()->findBlock(doc.pageObjects.at(0).anchor);
        QMap<int, int> pageOf; // word -> page
        static const QRegularExpression word(QStringLiteral("Wort(\\d+)"));
        for (int p = 0; p < pages.size(); ++p) {
            for (auto it = word.globalMatch(pages.at(p)); it.hasNext();) {
                const int n = it.next().captured(1).toInt();
                QVERIFY2(!pageOf.contains(n), qPrintable(QStringLiteral("Wort%1 auf Seite %2 und %3")
                                                             .arg(n)
                                                             .arg(pageOf.value(n) + 1)
                                                             .arg(p + 1)));
                pageOf.insert(n, p);
            }
        }
        QCOMPARE(pageOf.size(), kWords);
        QCOMPARE(pageOf.firstKey(), 1);
        QCOMPARE(pageOf.lastKey(), kWords);
        // on the pages the layout put them on, and out of the pictures' boxes
        const QString text = words.text();
        int n = 0, checked = 0;
        for (auto it = word.globalMatch(text); it.hasNext();) {
            const QRegularExpressionMatch m = it.next();
            ++n;
            int page = -1;
            const QRectF a = layout.caretRect(words.position() + int(m.capturedStart()), &page);
            const QRectF z = layout.caretRect(words.position() + int(m.capturedEnd()));
            QVERIFY2(pageOf.value(n) == page, qPrintable(m.captured(0)));
            if (qAbs(a.top() - z.top()) > 0.01)
                continue; // the line ends within the word's end
            const QRectF box(a.left(), a.top(), z.left() - a.left(), a.height());
            for (const PageObject &o : doc.pageObjects)
                QVERIFY2(!box.intersects(PageObjectRect(layout, o, page)), qPrintable(m.captured(0)));
            ++checked;
        }
        QCOMPARE(n, kWords);
        QVERIFY(checked > kWords / 2);
        // the paragraph runs over the break with lines beside the picture on both pages
        QVERIFY(pageOf.value(1) < pageOf.value(kWords));
        QVERIFY(Overflows(doc).isEmpty());
    }
};

QTEST_MAIN(TestWpWrapPrint)
#include "tst_wpwrapprint.moc"
