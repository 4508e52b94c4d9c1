// The marks on the pages of letters and forms: fold and punch marks where the document says
// (on screen and paper), frames, the background picture from the document's folder only, and
// the address field, print note and printable-area warning on the screen only.

#include "documents/formpagepainter.h"
#include "documents/qvprint.h"
#include "wp/wpdocument.h"
#include "wp/wpunits.h"
#include "support_documents.h"

#include <QtCore/QTemporaryDir>
#include <QtGui/QImage>
#include <QtGui/QPainter>
#include <QtTest/QTest>

using namespace kxwp;
using namespace kxdoctest;

namespace {

// Paints the marks of the document's page into a picture of the top left part of the page
// (width × height pixels) at dpi.
QImage Paint(const Document &doc, int dpi, bool screen, int pageIndex = 0,
             const TQVFormPagePainter *painter = nullptr, QSize size = QSize())
{
    // The page rectangle is always the full page at dpi, even when the picture is smaller, so the
    // marks land where they would on a whole page and anything outside the picture is clipped;
    // frameInsetAndPenWidth paints only 400 × 400 pixels at 600 dpi.
    const QRect page(0, 0, TwipsToPixels(doc.page.pageWidth(), dpi),
                     TwipsToPixels(doc.page.pageHeight(), dpi));
    // Without a size, the picture covers the whole page.
    QImage img(size.isValid() ? size : page.size(), QImage::Format_RGB32);
    img.fill(Qt::white);
    QPainter p(&img);
    PageHookArgs a;
    a.painter = &p;
    a.pageRect = page;
    a.pageIndex = pageIndex;
    a.dpiX = dpi;
    a.dpiY = dpi;
    a.screen = screen;
    a.document = &doc;
    // The default painter gets empty printer offsets and no printer name, so its output does not
    // depend on the machine's printer.
    TQVFormPagePainter standard;
    standard.Offsets = [] { return TPrinterOffsets(); };
    standard.PrinterName = [] { return QString(); };
    (painter ? painter : &standard)->Paint(a);
    return img;
}

// Dark pixels of the short horizontal mark at y centimetres between x1 and x2 centimetres.
int MarkPixels(const QImage &img, int dpi, double x1, double x2, double y)
{
    // The band spans three pixel rows, py - 1 to py + 1, so a mark that is rounded one pixel up or
    // down is still counted.
    const int py = CmToPixels(y, dpi);
    return CountPixelsIn(img, QRect(QPoint(CmToPixels(x1, dpi), py - 1), QPoint(CmToPixels(x2, dpi), py + 1)),
                         IsDark);
}

// Writes a 20 × 20 picture of one colour and returns its path, or an empty string when saving
// fails, so callers can QVERIFY on emptiness.
QString WritePicture(const QString &path, const QColor &color, const char *format)
{
    QImage img(20, 20, QImage::Format_RGB32);
    img.fill(color);
    return img.save(path, format) ? path : QString();
}

} // namespace

// m_dir lives as long as the test object, holding the folders that backgroundPicture writes.
class TestFormPagePainter : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;

private slots:
    // Rows of FLZMK: a comma is the decimal separator, and a value that is missing or not read
    // falls back to 10.5 or 21 cm; in "8.7;19" the first value falls back to 10.5 while 19 is
    // read.
    void foldMarks_data()
    {
        QTest::addColumn<QString>("value");
        QTest::addColumn<double>("first");
        QTest::addColumn<double>("second");
        QTest::newRow("both given") << QStringLiteral("10,5;21") << 10.5 << 21.0;
        QTest::newRow("one value with a comma") << QStringLiteral("8,7") << 8.7 << 21.0;
        QTest::newRow("no numbers") << QStringLiteral("Falzmarken") << 10.5 << 21.0;
        QTest::newRow("a dot is no decimal point here") << QStringLiteral("8.7;19") << 10.5 << 19.0;
    }

    void foldMarks()
    {
        QFETCH(QString, value);
        QFETCH(double, first);
        QFETCH(double, second);
        Document doc;
        doc.setVariable(QStringLiteral("FLZMK"), value);
        // Fold marks are drawn on screen and on paper alike, so both passes make the same checks.
        for (bool screen : {true, false}) {
            const QImage img = Paint(doc, 100, screen);
            QVERIFY2(MarkPixels(img, 100, 1.0, 1.3, first) >= 8, qPrintable(value));
            QVERIFY(MarkPixels(img, 100, 1.0, 1.3, second) >= 8);
            // The third mark at 14.85 cm lies further left, between 0.8 and 1.1 cm.
            QVERIFY(MarkPixels(img, 100, 0.8, 1.1, 14.85) >= 8);
            // nothing else
            const int all = CountPixels(img, IsDark);
            // Caps all dark pixels at three marks' worth, so no other dark drawing is on the page.
            QVERIFY2(all <= 3 * 14, qPrintable(QString::number(all)));
        }
        // When the first value was read, no mark may remain at the default 10.5 cm.
        if (first != 10.5)
            QCOMPARE(MarkPixels(Paint(doc, 100, false), 100, 1.0, 1.3, 10.5), 0);
    }

    // RM counts hundredths of a centimetre: "50" is 0.5 cm, which is 0.5 / 2.54 × 600 ≈ 118 pixels
    // at 600 dpi.
    void frameInsetAndPenWidth()
    {
        Document doc;
        doc.setVariable(QStringLiteral("RM"), QStringLiteral("50"));
        // 600 dpi: the frame lies 0.5 cm (118 px) inside the edge, drawn with a 10 px pen
        const QImage img = Paint(doc, 600, false, 0, nullptr, QSize(400, 400));
        int dark = 0, first = -1;
        // Scans the left 200 pixels of row 300, which crosses only the frame's left edge.
        for (int x = 0; x < 200; ++x) {
            if (IsDark(img.pixelColor(x, 300))) {
                ++dark;
                if (first < 0)
                    first = x;
            }
        }
        QCOMPARE(dark, 10);
        // first + 5 is the middle of the 10-pixel line, and it must lie within one pixel of 118,
        // so the pen is centred on the frame line.
        QVERIFY2(qAbs(first + 5 - 118) <= 1, qPrintable(QString::number(first)));
    }

    // The checks show the four RM4 values taken in the order left, top, right, bottom, each
    // measured from its own page edge.
    void fourDistanceFrame()
    {
        Document doc;
        doc.setVariable(QStringLiteral("RM4"), QStringLiteral("100;200;300;400")); // 1, 2, 3, 4 cm
        const QImage img = Paint(doc, 100, false);
        const int x = CmToPixels(1.0, 100), y = CmToPixels(2.0, 100);
        QVERIFY(IsDark(img.pixelColor(x, 600)));
        QVERIFY(IsDark(img.pixelColor(400, y)));
        QVERIFY(IsDark(img.pixelColor(img.width() - CmToPixels(3.0, 100), 600)));
        QVERIFY(IsDark(img.pixelColor(400, img.height() - CmToPixels(4.0, 100))));
        // Five pixels right of the left line must be white, so the line is thinner than that at
        // 100 dpi.
        QVERIFY(!IsDark(img.pixelColor(x + 5, 600)));
    }

    void screenOnlyMarks()
    {
        Document doc;
        // ADF gives the field's left and top position in centimetres, with a decimal comma: 2 cm
        // and 4.5 cm.
        doc.setVariable(QStringLiteral("ADF"), QStringLiteral("2;4,5"));
        doc.setVariable(QStringLiteral("Vorschrift"), QStringLiteral("Bitte im Fensterumschlag versenden"));
        const QImage first = Paint(doc, 100, true, 0);
        const QImage second = Paint(doc, 100, true, 1);
        const QImage paper = Paint(doc, 100, false, 0);
        // the address field: yellow, 8.5 × 4.5 cm at 2 cm / 4.5 cm, on the first page only
        const QRect field(QPoint(CmToPixels(2, 100), CmToPixels(4.5, 100)),
                          QPoint(CmToPixels(10.5, 100), CmToPixels(9.0, 100)));
        // Samples the middle of the left edge and of the bottom edge of the 8.5 × 4.5 cm field.
        QVERIFY(IsYellow(first.pixelColor(field.left(), field.center().y())));
        QVERIFY(IsYellow(first.pixelColor(field.center().x(), field.bottom())));
        QCOMPARE(CountPixels(second, IsYellow), 0);
        QCOMPARE(CountPixels(paper, IsYellow), 0);
        // the note: green, at the foot of every page on the screen
        const QRect foot(0, first.height() - CmToPixels(0.6, 100), first.width(), CmToPixels(0.6, 100));
        QVERIFY(CountPixelsIn(first, foot, IsGreen) > 0);
        QVERIFY(CountPixelsIn(second, foot, IsGreen) > 0);
        QCOMPARE(CountPixels(paper, IsGreen), 0);
    }

    void backgroundPicture()
    {
        // Only "Formulare" is the document's folder; geheim.png lies one level above it.
        const QString folder = m_dir.filePath(QStringLiteral("Formulare"));
        QVERIFY(QDir().mkpath(folder));
        QVERIFY(!WritePicture(folder + QStringLiteral("/logo.jpg"), QColor(0, 0, 200), "JPG").isEmpty());
        QVERIFY(
            !WritePicture(m_dir.filePath(QStringLiteral("geheim.png")), QColor(0, 0, 200), "PNG").isEmpty());
        QFile wmf(folder + QStringLiteral("/alt.wmf"));
        QVERIFY(wmf.open(QIODevice::WriteOnly));
        // Writes six fixed bytes so that a file with a .wmf name exists; its case below expects
        // nothing to be drawn.
        wmf.write("\xD7\xCD\xC6\x9A\0\0", 6);
        wmf.close();
        // The pictures are filled with (0, 0, 200), and the ranges leave room for JPEG compression
        // shifting the colour.
        auto blue = [](QColor c) { return c.blue() > 150 && c.red() < 60 && c.green() < 60; };
        struct Case
        {
            const char *value;
            bool painted;
        };
        const Case cases[] = {
            {"logo.jpg;100;100;200;100", true},       // JPEG pictures are drawn
            {"LOGO.JPG;100;100;200;100", true},       // the name is looked up without regard to case
            {"../geheim.png;100;100;200;100", false}, // no way out of the document's folder
            {"..\\geheim.png;100;100;200;100", false},
            {"alt.wmf;100;100;200;100", false}, // metafiles are not drawn
            {"fehlt.png;100;100;200;100", false},
        };
        // Each case gets a fresh document whose file lies in the "Formulare" folder.
        for (const Case &c : cases) {
            Document doc;
            doc.fileName = folder + QStringLiteral("/Brief.tbv");
            // HG holds the name followed by four values in hundredths of a centimetre, so
            // "100;100;200;100" places the picture at 1 cm, 1 cm with a size of 2 × 1 cm.
            doc.setVariable(QStringLiteral("HG"), QString::fromLatin1(c.value));
            const QImage img = Paint(doc, 100, false);
            const int n = CountPixels(img, blue);
            if (c.painted) {
                // 1 cm from the left and top edge, 2 × 1 cm
                QVERIFY2(qAbs(n - CmToPixels(2, 100) * CmToPixels(1, 100)) < 100,
                         qPrintable(QString::fromLatin1(c.value) + u' ' + QString::number(n)));
                // The point at 1.5 cm, 1.5 cm lies inside the picture, which spans 1 to 3 cm
                // across and 1 to 2 cm down.
                QVERIFY(blue(img.pixelColor(CmToPixels(1.5, 100), CmToPixels(1.5, 100))));
            } else {
                QVERIFY2(n == 0, c.value);
            }
        }
        // a document without file name looks in the current folder
        Document unnamed;
        unnamed.setVariable(QStringLiteral("HG"), QStringLiteral("logo.jpg;0;0;100;100"));
        TQVFormPagePainter painter;
        // The CurrentDir hook stands for the current folder, so the unnamed document finds
        // logo.jpg in "Formulare".
        painter.CurrentDir = [folder] { return folder; };
        painter.Offsets = [] { return TPrinterOffsets(); };
        QVERIFY(CountPixels(Paint(unnamed, 100, false, 0, &painter), blue) > 0);
        // The extension check ignores case.
        QVERIFY(TQVFormPagePainter::IsUnsupportedPicture(QStringLiteral("x.WMF")));
    }

    // footerMargin is in twips: 567 is 1 cm and 1134 is 2 cm, set against the 0.95 cm bottom
    // offset used below; in landscape, 1 cm also shows the warning.
    void printableAreaWarning_data()
    {
        QTest::addColumn<bool>("landscape");
        QTest::addColumn<int>("footerMargin");
        QTest::addColumn<bool>("shown");
        QTest::newRow("footer inside the unprintable margin") << false << 567 << true;
        QTest::newRow("footer far enough from the edge") << false << 1134 << false;
        QTest::newRow("landscape") << true << 567 << true;
    }

    void printableAreaWarning()
    {
        QFETCH(bool, landscape);
        QFETCH(int, footerMargin);
        QFETCH(bool, shown);
        Document doc;
        doc.page.landscape = landscape;
        doc.page.footerMargin = footerMargin; // 1 or 2 cm
        TQVFormPagePainter painter;
        TPrinterOffsets o;
        o.Left = 0.5;
        o.Right = 1.0;
        o.Top = 1.5;
        o.Bottom = 0.95;
        // The hooks return fixed offsets and a fixed name, so the result does not depend on an
        // installed printer.
        painter.Offsets = [o] { return o; };
        painter.PrinterName = [] { return QStringLiteral("Büro-Laser"); };
        const QImage img = Paint(doc, 100, true, 0, &painter);
        const QImage paper = Paint(doc, 100, false, 0, &painter);
        // The warning never appears on paper.
        QCOMPARE(CountPixels(paper, IsRed), 0);
        // The dotted frame is matched only in exact mid-grey (128, 128, 128).
        auto grey = [](QColor c) { return c.red() == 128 && c.green() == 128 && c.blue() == 128; };
        if (!shown) {
            QCOMPARE(CountPixels(img, IsRed), 0);
            QCOMPARE(CountPixels(img, grey), 0);
            return;
        }
        QVERIFY(CountPixels(img, IsRed) > 0);    // "Druckbereich: Büro-Laser"
        QVERIFY(CountPixels(img, IsYellow) > 0); // on yellow
        // the dotted frame's left edge: the left offset upright, the top offset lying
        const int x = CmToPixels(landscape ? o.Top : o.Left, 100);
        const int other = CmToPixels(landscape ? o.Left : o.Top, 100);
        const QRect column(x, img.height() / 3, 1, img.height() / 3);
        QVERIFY2(CountPixelsIn(img, column, grey) > 10, qPrintable(QString::number(x)));
        // The column at the other offset must stay free of grey, which shows that the orientation
        // is applied.
        QCOMPARE(CountPixelsIn(img, QRect(other, img.height() / 3, 1, img.height() / 3), grey), 0);
    }

    void printerOffsets()
    {
        // 0.42 cm in points is 0.42 / 2.54 × 72 ≈ 11.9; margins given in points must convert back
        // to 0.42 cm within 1e-9.
        const double pointsPer042Cm = 0.42 / 2.54 * 72;
        SetPrinterFactsSource([=] {
            return std::optional<TQVPrinterFacts>(
                TQVPrinterFacts{QStringLiteral("Büro-Laser"),
                                QMarginsF(pointsPer042Cm, pointsPer042Cm, pointsPer042Cm, pointsPer042Cm)});
        });
        TPrinterOffsets o = GetPrinterOffsets();
        QCOMPARE(GetCurrentPrinterName(), QStringLiteral("Büro-Laser"));
        for (double v : {o.Left, o.Right, o.Top, o.Bottom})
            QVERIFY(qAbs(v - 0.42) < 1e-9);
        // A source that has no facts gives an empty printer name and zero offsets.
        SetPrinterFactsSource([] { return std::optional<TQVPrinterFacts>(); });
        o = GetPrinterOffsets();
        QCOMPARE(GetCurrentPrinterName(), QString());
        QCOMPARE(o.Left + o.Right + o.Top + o.Bottom, 0.0);
        // Installs an empty function, so the custom source does not stay in place after this test.
        SetPrinterFactsSource({});
    }
};

// QTEST_MAIN runs each private slot, feeding every "_data" slot's rows to the test of the same
// name.
QTEST_MAIN(TestFormPagePainter)
#include "tst_formpagepainter.moc"
