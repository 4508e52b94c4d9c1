// Report template files: a round trip keeps every band and object kind; files that are
// not ours or are broken give a German message naming the file.

#include "reports/engine/reporttemplate.h"

#include "support/testsupport.h"

#include <QtCore/QTemporaryDir>
#include <QtGui/QImage>
#include <QtCore/QBuffer>
#include <QtTest/QTest>

using namespace kxreport;

namespace {

// Joins the source directory and "/fixtures/" to the bare file name. The broken-file test then
// checks that the error message contains that bare name.
QString fixture(const QString &name)
{
    return kxtest::sourceDir() + QStringLiteral("/fixtures/") + name;
}

// Builds one template that sets a non-default value on as many band and object attributes as
// possible. Any attribute the serializer drops or rewrites will then change the bytes compared in
// roundTripKeepsEverything. The template also has to pass validate().
ReportTemplate everyKind()
{
    ReportTemplate t;
    t.name = QStringLiteral("Alle Arten");
    t.page.paper = QStringLiteral("custom");
    t.page.widthMm = 101;
    t.page.heightMm = 54;
    t.page.landscape = true;
    t.page.marginLeftMm = t.page.marginRightMm = 2.5;
    t.page.marginTopMm = t.page.marginBottomMm = 3;

    // The returned reference points into t.bands, and a later push_back may invalidate it. So each
    // named reference (master, g, det, sum, labels) is finished with before the next band() call.
    auto band = [&](BandType type, const QString &name) -> Band & {
        Band b;
        b.type = type;
        b.name = name;
        b.heightMm = 6.5;
        t.bands.push_back(b);
        return t.bands.back();
    };
    band(BandType::ReportTitle, QStringLiteral("Titel"));
    band(BandType::PageHeader, QStringLiteral("Kopf")).printOnFirstPage = false;
    band(BandType::ColumnHeader, QStringLiteral("Spaltenkopf"));
    // The name "frxDBDataset1" given here is used again as the barcode's dataSet further down.
    Band &master = band(BandType::MasterData, QStringLiteral("Schueler"));
    master.dataSet = QStringLiteral("frxDBDataset1");
    master.stretch = true;
    master.keepTogether = true;
    master.visibleExpr = QStringLiteral("<Schueler.ID> > 0");
    // Bands refer to each other only by name. The group footer names this header, the detail band
    // names "Schueler" as master, its header and footer name "Lernmittelpaket", and the child
    // names "Schueler" as parent. Loading refuses a detail band whose master does not exist.
    Band &g = band(BandType::GroupHeader, QStringLiteral("GroupHeaderKlasse"));
    g.dataBand = QStringLiteral("Schueler");
    g.condition = QStringLiteral("Schueler.Klasse");
    g.startNewPage = g.resetPageNumbers = g.repeatOnNewPage = true;
    band(BandType::GroupFooter, QStringLiteral("GroupFooterKlasse")).group =
        QStringLiteral("GroupHeaderKlasse");
    Band &det = band(BandType::DetailData, QStringLiteral("Lernmittelpaket"));
    det.master = QStringLiteral("Schueler");
    det.allowSplit = true;
    band(BandType::DataHeader, QStringLiteral("DetailKopf")).dataBand = QStringLiteral("Lernmittelpaket");
    band(BandType::DataFooter, QStringLiteral("DetailFuss")).dataBand = QStringLiteral("Lernmittelpaket");
    band(BandType::Child, QStringLiteral("Unterband")).parent = QStringLiteral("Schueler");
    band(BandType::ColumnFooter, QStringLiteral("Spaltenfuss"));
    band(BandType::PageFooter, QStringLiteral("Fuss")).printOnLastPage = false;
    Band &sum = band(BandType::ReportSummary, QStringLiteral("Summe"));
    sum.visible = false;
    // A second master data band with a label layout of 2 × 7 = 14 labels per page. Fractional
    // values such as 42.3 and 0.35 check that millimetres are not rounded on the way through the
    // file.
    Band &labels = band(BandType::MasterData, QStringLiteral("Etiketten"));
    labels.labels.enabled = true;
    labels.labels.columns = 2;
    labels.labels.rows = 7;
    labels.labels.labelWidthMm = 97;
    labels.labels.labelHeightMm = 42.3;
    labels.labels.gapXMm = 2.5;
    labels.labels.leftMm = 4.75;
    labels.labels.topMm = 0.35;
    labels.labels.downFirst = true;

    // "Schueler" is looked up again by name because the reference returned by band() may no longer
    // be valid after the bands added since.
    Band &m = *t.findBand(QStringLiteral("Schueler"));
    ReportObject text;
    text.kind = ObjectKind::Text;
    text.name = QStringLiteral("MemoKlasse");
    text.rect = QRectF(1.5, 0, 60.25, 5);
    // The text mixes CR LF, a bare CR, XML markup characters and a non-ASCII letter. The round
    // trip compares it verbatim, so none of these may be normalized or lost.
    text.text = QStringLiteral("Klasse: [Schueler.Klasse]\r\nZeile 2\rZeile 3 <&> \"Ä\"");
    text.font.family = QStringLiteral("Liberation Serif");
    text.font.sizePt = 11.5;
    text.font.bold = text.font.italic = text.font.underline = true;
    text.font.color = QColor(QStringLiteral("#123456"));
    text.hAlign = HAlign::Justify;
    text.vAlign = VAlign::Bottom;
    text.wordWrap = false;
    text.stretch = StretchMode::Max;
    text.fit = TextFit::Cut;
    text.minFontSizePt = 5.5;
    text.paddingMm = 1;
    text.frame.left = text.frame.bottom = true;
    text.frame.widthMm = 0.5;
    text.frame.color = Qt::red;
    text.fill = QColor(QStringLiteral("#eeeeee"));
    text.format = {DisplayFormat::Kind::Number, QStringLiteral("#,##0.00")};
    text.visibleExpr = QStringLiteral("Page = 1");
    text.tag = 4;
    m.objects.push_back(text);

    ReportObject pic;
    pic.kind = ObjectKind::Picture;
    pic.name = QStringLiteral("Bild");
    pic.rect = QRectF(70, 0, 20, 25);
    pic.dataField = QStringLiteral("Bild");
    pic.pictureMode = PictureMode::Stretch;
    m.objects.push_back(pic);

    ReportObject logo;
    logo.kind = ObjectKind::Picture;
    logo.name = QStringLiteral("Logo");
    logo.rect = QRectF(0, 0, 10, 10);
    // Real PNG bytes of an 8 × 4 image are embedded in the template. After the round trip the test
    // decodes them and checks the size, which shows the image data survives the Base64 text in the
    // file.
    QImage img(8, 4, QImage::Format_RGB32);
    img.fill(Qt::blue);
    QByteArray png;
    QBuffer buf(&png);
    buf.open(QIODevice::WriteOnly);
    img.save(&buf, "PNG");
    logo.imageData = png;
    t.findBand(QStringLiteral("Titel"))->objects.push_back(logo);

    ReportObject bc;
    bc.kind = ObjectKind::Barcode;
    bc.name = QStringLiteral("BarcodeS");
    bc.rect = QRectF(0, 6, 50, 12);
    bc.dataSet = QStringLiteral("frxDBDataset1");
    bc.dataField = QStringLiteral("BarcodeS");
    bc.barcodeType = BarcodeType::Code128;
    bc.showText = false;
    bc.checkDigit = true;
    bc.moduleWidthMm = 0.33;
    m.objects.push_back(bc);

    // The line and the rectangle have no name, so the round trip also covers unnamed objects. The
    // line's height is zero.
    ReportObject line;
    line.kind = ObjectKind::Line;
    line.rect = QRectF(0, 6.5, 90, 0);
    line.penWidthMm = 0.3;
    line.penColor = Qt::gray;
    line.stretch = StretchMode::Max;
    m.objects.push_back(line);

    ReportObject rect;
    rect.kind = ObjectKind::Rect;
    rect.rect = QRectF(0, 0, 90, 6.5);
    rect.fill = Qt::yellow;
    m.objects.push_back(rect);

    ReportObject cb;
    cb.kind = ObjectKind::CheckBox;
    cb.name = QStringLiteral("CheckBezahlt");
    cb.rect = QRectF(85, 1, 4, 4);
    cb.expression = QStringLiteral("<Schueler.LMA_Bezahlt>");
    cb.checked = true;
    cb.tag = 2;
    m.objects.push_back(cb);
    return t;
}

} // namespace

class TestReportTemplate : public QObject
{
    Q_OBJECT
private slots:
    // Validates, serializes, parses and serializes again. Equal bytes from the two serializations
    // show that nothing the serializer writes is lost. The field checks after that confirm
    // selected values.
    void roundTripKeepsEverything()
    {
        const ReportTemplate t = everyKind();
        QString err;
        QVERIFY2(t.validate(&err), qPrintable(err));
        const QByteArray xml = SerializeReportTemplate(t);
        auto back = ParseReportTemplate(xml, QStringLiteral("rund.fr3"), &err);
        QVERIFY2(back, qPrintable(err));
        QCOMPARE(SerializeReportTemplate(*back), xml);

        // With landscape set, sizeMm() still returns 101 × 54 for this custom paper rather than 54
        // × 101.
        QCOMPARE(back->page.sizeMm(), QSizeF(101, 54));
        QCOMPARE(back->bands.size(), t.bands.size());
        // Lookups in other letter case ("memoklasse", "ETIKETTEN") also rely on find being
        // case-insensitive.
        const ReportObject *memo = back->findObject(QStringLiteral("memoklasse"));
        QVERIFY(memo);
        QCOMPARE(memo->text, QStringLiteral("Klasse: [Schueler.Klasse]\r\nZeile 2\rZeile 3 <&> \"Ä\""));
        QCOMPARE(memo->stretch, StretchMode::Max);
        QCOMPARE(memo->fit, TextFit::Cut);
        QCOMPARE(memo->minFontSizePt, 5.5);
        QCOMPARE(memo->format.pattern, QStringLiteral("#,##0.00"));
        QCOMPARE(memo->font.color, QColor(QStringLiteral("#123456")));
        const ReportObject *logo = back->findObject(QStringLiteral("Logo"));
        QVERIFY(logo);
        QCOMPARE(QImage::fromData(logo->imageData).size(), QSize(8, 4));
        const Band *labels = back->findBand(QStringLiteral("ETIKETTEN"));
        QVERIFY(labels && labels->labels.enabled);
        QCOMPARE(labels->labels.labelHeightMm, 42.3);
        QVERIFY(labels->labels.downFirst);
        // bandOfObject reports the band that holds the named object, here the "Schueler" master
        // band that the barcode was added to.
        QCOMPARE(back->bandOfObject(QStringLiteral("BarcodeS"))->name, QStringLiteral("Schueler"));
    }

    void savesAndLoadsFiles()
    {
        QTemporaryDir dir;
        // The file name has spaces and an extra dot, and sourcePath must come back exactly as the
        // path that was given.
        const QString path = dir.filePath(QStringLiteral("Leihschein mit Barcode.v2.fr3"));
        QString err;
        QVERIFY2(SaveReportTemplate(everyKind(), path, &err), qPrintable(err));
        auto t = LoadReportTemplate(path, &err);
        QVERIFY2(t, qPrintable(err));
        QCOMPARE(t->sourcePath, path);
    }

    // Each row gives a fixture file name and a piece of the German message that loading it must
    // produce. The last row names a file that does not exist.
    void brokenFilesGiveGermanMessages_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("expected");
        QTest::newRow("not xml") << "binary_not_xml.fr3"
                                 << "keine gültige XML-Datei";
        QTest::newRow("other product's template")
            << "foreign_report_root.fr3"
            << "kein Formular dieses Programms (Wurzelelement „TfrxReport“";
        QTest::newRow("truncated") << "truncated_xml.fr3"
                                   << "keine gültige XML-Datei";
        QTest::newRow("bad number")
            << "bad_number_in_left.fr3"
            << "Ungültiger Zahlenwert „12,5“ im Attribut „left“ von „MemoTitel“ (Zeile 5)";
        QTest::newRow("typo") << "typo_in_attribute_name.fr3"
                              << "Unbekanntes Attribut „heigth“ bei „Lernmittel“";
        QTest::newRow("duplicate names") << "duplicate_object_names.fr3"
                                         << "Der Name „memoname“ kommt mehrfach vor (Zeile 5)";
        QTest::newRow("broken expression") << "broken_expression_in_text.fr3"
                                           << "Der Text von „MemoSumme“ ist fehlerhaft";
        QTest::newRow("detail without master") << "detail_without_master.fr3"
                                               << "nennt kein vorhandenes Datenband als Master";
        QTest::newRow("version zero") << "version_zero.fr3"
                                      << "Die Formatversion 0 wird nicht unterstützt";
        QTest::newRow("missing file") << "does_not_exist.fr3"
                                      << "ist nicht vorhanden";
    }

    // Loading must fail, and the message must contain both the expected text and the file name.
    // The missing-file row takes the same path.
    void brokenFilesGiveGermanMessages()
    {
        QFETCH(QString, file);
        QFETCH(QString, expected);
        QString err;
        auto t = LoadReportTemplate(fixture(file), &err);
        QVERIFY(!t);
        QVERIFY2(err.contains(expected), qPrintable(err));
        QVERIFY2(err.contains(file), qPrintable(err)); // the message names the file
    }

    // A template of a newer format loads with what this program knows; it is not refused, and
    // the prepared report says that parts of it are not printed.
    void newerFormatLoads()
    {
        QString err;
        auto t = LoadReportTemplate(fixture(QStringLiteral("newer_format_version.fr3")), &err);
        QVERIFY2(t, qPrintable(err));
        // The newer version number is kept and written back, so saving the template again does not
        // claim the older version.
        QCOMPARE(t->formatVersion, 7);
        QVERIFY(SerializeReportTemplate(*t).contains("version=\"7\""));
    }

    // Each row gives an inline XML document and a piece of the expected message, and each is
    // parsed under the name "x.fr3".
    void rejectsOversizedNumbersAndMargins_data()
    {
        QTest::addColumn<QByteArray>("xml");
        QTest::addColumn<QString>("expected");
        QTest::newRow("nan") << QByteArray(
                                    "<KornalisReport version=\"1\"><Band name=\"B\" type=\"masterData\" "
                                    "height=\"nan\"/></KornalisReport>")
                             << "Ungültiger Zahlenwert „nan“";
        QTest::newRow("huge height")
            << QByteArray("<KornalisReport version=\"1\"><Band name=\"B\" type=\"masterData\" "
                          "height=\"1e9\"/></KornalisReport>")
            << "liegt außerhalb";
        QTest::newRow("negative width")
            << QByteArray("<KornalisReport version=\"1\"><Band name=\"B\" type=\"masterData\" "
                          "height=\"5\"><Text width=\"-3\"/></Band></KornalisReport>")
            << "liegt außerhalb";
        // The margins total 30 + 30 = 60 mm, which is more than the 50 mm page width.
        QTest::newRow("margins larger than page")
            << QByteArray("<KornalisReport version=\"1\"><Page paper=\"custom\" width=\"50\" height=\"30\" "
                          "marginLeft=\"30\" marginRight=\"30\"/></KornalisReport>")
            << "Seitenränder sind größer als die Seite";
        QTest::newRow("bad base64")
            << QByteArray("<KornalisReport version=\"1\"><Band name=\"B\" type=\"masterData\">"
                          "<Picture>@@@</Picture></Band></KornalisReport>")
            << "nicht gültig Base64";
        QTest::newRow("unknown element")
            << QByteArray("<KornalisReport version=\"1\"><Script>x</Script></KornalisReport>")
            << "Unbekanntes Element „Script“";
        QTest::newRow("label columns zero")
            << QByteArray(
                   "<KornalisReport version=\"1\"><Band name=\"B\" type=\"masterData\"><Labels columns=\"0\" "
                   "width=\"10\" height=\"10\"/></Band></KornalisReport>")
            << "Attribut „columns“";
        QTest::newRow("unknown fit")
            << QByteArray("<KornalisReport version=\"1\"><Band name=\"B\" type=\"masterData\">"
                          "<Text name=\"M\" fit=\"squeeze\"/></Band></KornalisReport>")
            << "Ungültiger Wert „squeeze“ im Attribut „fit“ von „M“";
        // Empty input is reported as not being a template of this program rather than as broken
        // XML.
        QTest::newRow("empty") << QByteArray("") << "kein Formular";
    }

    void rejectsOversizedNumbersAndMargins()
    {
        QFETCH(QByteArray, xml);
        QFETCH(QString, expected);
        QString err;
        QVERIFY(!ParseReportTemplate(xml, QStringLiteral("x.fr3"), &err));
        QVERIFY2(err.contains(expected), qPrintable(err));
    }

    // Tries prefixes of a serialized template in steps of 5 bytes, starting with the empty one,
    // which is always refused. Every refusal must begin with the message prefix that names the
    // file. The second loop XORs one byte at every 13th position with 0x5A. Parsing may then
    // succeed or fail, but a failure must come with a message, and neither loop may crash.
    void truncatedOrCorruptedFilesNeverCrash()
    {
        const QByteArray xml = SerializeReportTemplate(everyKind());
        int refused = 0;
        for (int len = 0; len < xml.size(); len += 5) {
            QString err;
            auto t = ParseReportTemplate(xml.left(len), QStringLiteral("kaputt.fr3"), &err);
            if (!t) {
                ++refused;
                QVERIFY2(err.startsWith(QStringLiteral("Die Formulardatei „kaputt.fr3“")), qPrintable(err));
            }
        }
        QVERIFY(refused > 0);
        // flipped bytes inside the file
        for (int pos = 0; pos < xml.size(); pos += 13) {
            QByteArray bad = xml;
            bad[pos] = char(bad[pos] ^ 0x5A);
            QString err;
            auto t = ParseReportTemplate(bad, QStringLiteral("kaputt.fr3"), &err);
            QVERIFY(t || !err.isEmpty());
        }
    }

    // Name lookup ignores case, and bands and objects are looked up separately. "Schueler" is a
    // band but not an object, and "BarcodeS" is an object but not a band.
    void findsNamesWithoutCase()
    {
        ReportTemplate t = everyKind();
        QVERIFY(t.findBand(QStringLiteral("schueler")));
        QVERIFY(t.findBand(QStringLiteral("groupheaderklasse")));
        QVERIFY(t.findObject(QStringLiteral("BARCODES")));
        QVERIFY(!t.findObject(QStringLiteral("Schueler"))); // a band, not an object
        QVERIFY(!t.findBand(QStringLiteral("BarcodeS")));
    }
};

// The moc include is needed because the Q_OBJECT class is declared inside this .cpp file.
QTEST_MAIN(TestReportTemplate)
#include "tst_reporttemplate.moc"
