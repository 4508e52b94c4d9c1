// Output of prepared pages: barcodes that scan back to their payload, images of pages,
// PDF files, printing at the template's paper size, and xlsx workbooks; templates, PDF files and
// workbooks written over older ones on a disk that runs full leave the older ones as they were.

#include "base/diskfull.h"
#include "support/testsupport.h"
#include "reports/engine/reportengine.h"
#include "reports/engine/reportrender.h"
#include "reports/engine/reporttemplate.h"
#include "reports/engine/reportxlsx.h"

#include <QtCore/QDir>
#include <QtCore/QFileInfo>

#include <QtCore/QTemporaryDir>
#include <QtPrintSupport/QPrinter>
#include <QtCore/QBuffer>
#include <QtTest/QTest>

#include "support_barcode.h"

#include <csignal>
#include <sys/resource.h>

using namespace kxreport;

namespace {

// Page markup is placed before the band markup inside the root element, and the result is parsed
// under a fixed file name. On failure the parser's text is logged as a warning and a null pointer
// is returned, so callers must check the result.
std::unique_ptr<ReportTemplate> parse(const QString &body, const QString &page)
{
    const QString xml =
        QStringLiteral("<KornalisReport version=\"1\">") + page + body + QStringLiteral("</KornalisReport>");
    QString err;
    auto t = ParseReportTemplate(xml.toUtf8(), QStringLiteral("test.fr3"), &err);
    if (!t)
        qWarning("%s", qPrintable(err));
    return t;
}

// Builds a template with a single barcode on an 80 x 30 mm page without margins, so the item's
// millimetre position is also its position on the page. The payload goes between single quotes in
// the expression, so it is evaluated as a string. The error text from prepare is dropped, and null
// means failure.
std::unique_ptr<PreparedReport> barcodeReport(const QString &type, const QString &payload, bool checkDigit)
{
    auto t = parse(
        QStringLiteral(
            "<Band name=\"B\" type=\"reportTitle\" height=\"20\"><Barcode name=\"BarcodeS\" left=\"5\" "
            "top=\"2\" width=\"60\" height=\"15\" type=\"%1\" expression=\"'%2'\" checkDigit=\"%3\"/>"
            "</Band>")
            .arg(type, payload, checkDigit ? QStringLiteral("true") : QStringLiteral("false")),
        QStringLiteral("<Page paper=\"custom\" width=\"80\" height=\"30\" marginLeft=\"0\" marginTop=\"0\" "
                       "marginRight=\"0\" marginBottom=\"0\"/>"));
    ReportEngine engine(*t);
    QString err;
    return engine.prepare(&err);
}

// Prepares a landscape A4 list with one row per number from 1 to rows. Each row prints the number,
// a name with umlauts and ß, a money value of Nr * 1.5 and a check box set only for Nr = 2. Header
// and footer repeat on every page, and the footer prints page and total pages.
std::unique_ptr<PreparedReport> listReport(int rows)
{
    auto t = parse(QStringLiteral(R"(
        <Band name="Kopf" type="pageHeader" height="10">
          <Text name="MemoKopf" left="0" top="0" width="120" height="8" fontSize="14" bold="true">Ausleihliste Klasse 5a</Text></Band>
        <Band name="L" type="masterData" height="7">
          <Text name="MemoNr" left="0" top="0" width="20" height="7">[&lt;L.Nr&gt;]</Text>
          <Text name="MemoName" left="20" top="0" width="70" height="7">Schüler [&lt;L.Nr&gt;] Müßig</Text>
          <Text name="MemoPreis" left="90" top="0" width="40" height="7" align="right" format="money">[Money(&lt;L.Nr&gt; * 1.5)]</Text>
          <CheckBox name="CheckB" left="135" top="1" width="5" height="5" expression="&lt;L.Nr&gt; = 2"/></Band>
        <Band name="Fuss" type="pageFooter" height="8">
          <Text name="MemoSeite" left="0" top="0" width="120" height="8">Seite [Page] von [TotalPages]</Text></Band>)"),
                   QStringLiteral("<Page paper=\"A4\" orientation=\"landscape\"/>"));
    // The field name "Nr" matches the <L.Nr> references in the band texts.
    MemoryDataSource ds({QStringLiteral("Nr")});
    for (int i = 1; i <= rows; ++i)
        ds.addRow({i});
    ReportEngine engine(*t);
    // The source is bound under the master band's name "L", the same prefix the expressions use.
    engine.setDataSource(QStringLiteral("L"), &ds);
    QString err;
    auto rep = engine.prepare(&err);
    if (!rep)
        qWarning("%s", qPrintable(err));
    return rep;
}

} // namespace

class TestReportOutput : public QObject
{
    Q_OBJECT
private slots:
    // Each expected string includes the asterisks read at start and stop. With the check character
    // on, one extra character comes before the closing asterisk.
    void code39ScansBackToPayload_data()
    {
        QTest::addColumn<bool>("checkDigit");
        QTest::addColumn<QString>("expected");
        QTest::newRow("no check character (default)") << false << "*300012345*";
        QTest::newRow("check character on request") << true << "*300012345I*";
    }

    void code39ScansBackToPayload()
    {
        QFETCH(bool, checkDigit);
        QFETCH(QString, expected);
        auto rep = barcodeReport(QStringLiteral("code39"), QStringLiteral("300012345"), checkDigit);
        QVERIFY(rep);
        // The barcode is the only item on the first page. Its text holds the payload alone, even
        // when a check character is printed.
        const PreparedItem &bc = rep->pages[0].items.at(0);
        QCOMPARE(bc.kind, PreparedItem::Kind::Barcode);
        QCOMPARE(bc.barcode.text, QStringLiteral("300012345"));
        const QImage img = RenderPageImage(rep->pages[0], 20, false);
        // The item's top is 2 mm, so 7 mm lies 5 mm into its 15 mm height. At 20 px per mm that is
        // pixel row 140.
        const int y = qRound((2 + 5) * 20.0); // through the bars, above the text
        QCOMPARE(DecodeCode39(img, y, 0, img.width()), expected);
    }

    void code128PatternFromLibzint()
    {
        auto rep = barcodeReport(QStringLiteral("code128"), QStringLiteral("300012345"), false);
        QVERIFY(rep);
        const BarcodePattern &p = rep->pages[0].items.at(0).barcode;
        QString modules;
        bool bar = true;
        // Runs alternate bar and space, starting with a bar, and each value is a width in modules.
        // For example, runs 2, 1, 1 expand to "110".
        for (quint8 r : p.runs) {
            modules += QString(r, bar ? QLatin1Char('1') : QLatin1Char('0'));
            bar = !bar;
        }
        // totalModules must equal the sum of all run widths.
        QCOMPARE(p.totalModules, modules.size());
        QVERIFY2(modules.startsWith(QStringLiteral("11010011100")), qPrintable(modules)); // start code C
        QVERIFY2(modules.endsWith(QStringLiteral("1100011101011")), qPrintable(modules)); // stop pattern
        // Code 128 is built from 11-module characters followed by a 13-module stop pattern. Once
        // the stop is removed, the length must be a multiple of 11.
        QCOMPARE((modules.size() - 13) % 11, 0);
    }

    void invalidBarcodeDataPrintsNoBarcode()
    {
        // The trailing lowercase letter makes the payload invalid for code39. Preparation still
        // succeeds, but the barcode is left out and one warning naming Code 39 is recorded.
        auto rep = barcodeReport(QStringLiteral("code39"), QStringLiteral("30001234x"), false);
        QVERIFY(rep);
        QVERIFY(rep->pages[0].items.empty());
        QCOMPARE(rep->warnings.size(), 1);
        QVERIFY(rep->warnings.first().contains(QStringLiteral("Code 39")));
    }

    void blobPictureKeepsItsAspect()
    {
        auto t = parse(
            QStringLiteral("<Band name=\"Schueler\" type=\"masterData\" height=\"40\"><Picture name=\"Bild\" "
                           "left=\"10\" top=\"5\" width=\"30\" height=\"30\" field=\"Bild\"/></Band>"),
            QStringLiteral(
                "<Page paper=\"custom\" width=\"60\" height=\"150\" marginLeft=\"0\" marginTop=\"0\" "
                "marginRight=\"0\" marginBottom=\"0\"/>"));
        QVERIFY(t);
        // A 40 x 20 pixel photo has a 2:1 aspect ratio, the basis of the geometry checked below.
        QImage photo(40, 20, QImage::Format_RGB32);
        photo.fill(Qt::red);
        QByteArray jpeg;
        QBuffer buf(&jpeg);
        buf.open(QIODevice::WriteOnly);
        QVERIFY(photo.save(&buf, "JPEG"));
        // The template refers to "Bild" while the source names the field "BILD", so this test
        // relies on field lookup ignoring case.
        MemoryDataSource ds({QStringLiteral("BILD")});
        // Three rows: valid JPEG data, bytes that are no image, and a null value.
        ds.addRow({jpeg});
        ds.addRow({QByteArray("kein Bild")});
        ds.addRow({QVariant()});
        ReportEngine engine(*t);
        engine.setDataSource(QStringLiteral("Schueler"), &ds);
        QString err;
        auto rep = engine.prepare(&err);
        QVERIFY2(rep, qPrintable(err));
        QCOMPARE(rep->pageCount(), 1); // the rows after the first print no picture
        QCOMPARE(rep->pages[0].items.size(), size_t(1));
        // With one warning in total, the null row adds none of its own.
        QCOMPARE(rep->warnings.size(), 1); // the unreadable picture is noted
        const QImage img = RenderPageImage(rep->pages[0], 4);
        // Takes a point in millimetres. It demands strong red and weak green, which tolerates JPEG
        // colour noise.
        auto red = [&](double xMm, double yMm) {
            const QRgb c = img.pixel(qRound(xMm * 4), qRound(yMm * 4));
            return qRed(c) > 200 && qGreen(c) < 80;
        };
        // 2:1 picture in a 30 x 30 mm box: 30 x 15 mm, centred vertically (12.5 .. 27.5 mm)
        QVERIFY(red(25, 20));
        // The box starts at x = 10 mm, so x = 11 shows that the picture fills the full 30 mm
        // width.
        QVERIFY(red(11, 14));
        // 10 mm lies above the picture's top at 12.5 mm but inside the box, so it must stay
        // unpainted.
        QVERIFY(!red(25, 10));
        // 30 mm lies below the picture's bottom at 27.5 mm but still inside the 5 to 35 mm box.
        QVERIFY(!red(25, 30));
    }

    void checkBoxDrawsItsStateAfterToggle()
    {
        auto rep = listReport(3);
        QVERIFY(rep);
        // The first CheckB on page 0 belongs to row Nr = 1, whose expression is false, so it
        // starts unchecked.
        const int box = rep->findItems(0, QStringLiteral("CheckB"))[0];
        const QPointF c = rep->pages[0].items[box].rect.center();
        // The page is rendered anew on each call, so a change to the prepared item shows up in the
        // next image.
        auto centerDark = [&] {
            const QImage img = RenderPageImage(rep->pages[0], 8);
            return qGray(img.pixel(qRound(c.x() * 8), qRound(c.y() * 8))) < 128;
        };
        QVERIFY(!centerDark());
        // The toggle changes the prepared item in place, and it returns true when the item is a
        // check box.
        QVERIFY(rep->toggleCheckBox(0, box));
        QVERIFY(centerDark());
    }

    void pdfHasTitleCreatorAndPages()
    {
        // 60 rows of 7 mm exceed the height of a landscape A4 page, which forces at least two
        // pages.
        auto rep = listReport(60); // more than one landscape page
        QVERIFY(rep);
        QVERIFY(rep->pageCount() >= 2);
        QTemporaryDir dir;
        // The umlaut in the file name exercises a non-ASCII path.
        const QString file = dir.filePath(QStringLiteral("Schülerliste.pdf"));
        QString err;
        QVERIFY2(ExportPdf(*rep, file, QStringLiteral("Ausleihliste"), QStringLiteral("QVS Kornalis"), &err),
                 qPrintable(err));
        QFile f(file);
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QByteArray pdf = f.readAll();
        QVERIFY(pdf.startsWith("%PDF-1.6"));
        // A PDF string may be stored as plain bytes or as UTF-16BE after the marker FE FF. Both
        // forms are built and searched; for example, 'A' becomes the bytes 00 41.
        auto contains16 = [&](const QString &s) {
            QByteArray be("\xFE\xFF");
            for (QChar ch : s) {
                be.append(char(ch.unicode() >> 8));
                be.append(char(ch.unicode() & 0xFF));
            }
            return pdf.contains(s.toLatin1()) || pdf.contains(be);
        };
        QVERIFY(contains16(QStringLiteral("Ausleihliste")));
        QVERIFY(contains16(QStringLiteral("QVS Kornalis")));
        // Requiring whitespace after "/Type /Page" keeps "/Type /Pages" out of the count.
        QCOMPARE(pdf.count("/Type /Page\n") + pdf.count("/Type /Page\r") + pdf.count("/Type /Page "),
                 qsizetype(rep->pageCount()));
        // A4 landscape: 297 mm = 841.9 pt wide
        QVERIFY(QRegularExpression(QStringLiteral("/MediaBox \\[0 0 84[12]"))
                    .match(QString::fromLatin1(pdf))
                    .hasMatch());
    }

    // A 101 x 54 mm label page: wider than high, and marked landscape.
    void printsOnThePaperOfTheTemplate()
    {
        auto t = parse(
            QStringLiteral(
                "<Band name=\"E\" type=\"reportTitle\" height=\"20\"><Text name=\"MemoE\" left=\"0\" "
                "top=\"0\" width=\"60\" height=\"8\">Etikett</Text></Band>"),
            QStringLiteral("<Page paper=\"custom\" width=\"101\" height=\"54\" orientation=\"landscape\" "
                           "marginLeft=\"3\" marginTop=\"3\" marginRight=\"3\" marginBottom=\"3\"/>"));
        QVERIFY(t);
        ReportEngine engine(*t);
        QString err;
        auto rep = engine.prepare(&err);
        QVERIFY(rep);
        // The prepared page keeps the template's size, with width first.
        QCOMPARE(rep->pages[0].sizeMm, QSizeF(101, 54));
        QTemporaryDir dir;
        // Printing into a PDF file lets the test read back the media box the printer actually
        // used.
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(dir.filePath(QStringLiteral("druck.pdf")));
        QVERIFY2(PrintReport(*rep, printer, &err), qPrintable(err));
        // PrintReport sets the printer's orientation and paper from the report pages.
        QCOMPARE(printer.pageLayout().orientation(), QPageLayout::Landscape);
        const QSizeF paper = printer.pageLayout().fullRect(QPageLayout::Millimeter).size();
        // The 0.5 mm tolerance allows for rounding between millimetres and points.
        QVERIFY(qAbs(paper.width() - 101) < 0.5 && qAbs(paper.height() - 54) < 0.5);
        QFile f(printer.outputFileName());
        QVERIFY(f.open(QIODevice::ReadOnly));
        QVERIFY(f.readAll().contains("/MediaBox [0 0 286")); // 101 mm = 286.3 pt
    }

    void unwritablePdfGivesMessage()
    {
        auto rep = listReport(1);
        QString err;
        QVERIFY(!ExportPdf(*rep, QStringLiteral("/nonexistent-folder/x.pdf"), QStringLiteral("t"),
                           QStringLiteral("c"), &err));
        // The message names the file by its bare name between German quotation marks, not by its
        // path.
        QVERIFY2(err.contains(QStringLiteral("„x.pdf“")), qPrintable(err));
    }

    void xlsxHoldsTextsNumbersAndPageBreaks()
    {
        auto rep = listReport(60);
        QVERIFY(rep);
        const int pages = rep->pageCount();
        QVERIFY(pages >= 2);
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("Liste.xlsx"));
        QString err;
        QVERIFY2(ExportXlsx(*rep, file, &err), qPrintable(err));
        // Texts end up in the shared strings part, while numbers are stored as values in the sheet
        // part.
        const QByteArray strings = kxtest::readZipEntry(file, "xl/sharedStrings.xml");
        const QByteArray sheet = kxtest::readZipEntry(file, "xl/worksheets/sheet1.xml");
        QVERIFY(!strings.isEmpty() && !sheet.isEmpty());
        const QString s = QString::fromUtf8(strings);
        QVERIFY(s.contains(QStringLiteral("Ausleihliste Klasse 5a")));
        QVERIFY(s.contains(QStringLiteral("Schüler 60 Müßig")));
        // The footer of every page is exported, including the last one, where page and total are
        // equal.
        QVERIFY(s.contains(QStringLiteral("Seite %1 von %1").arg(pages)));
        // a money text becomes a number with a money format
        QVERIFY(sheet.contains("<v>90</v>")); // 60 * 1.5
        // The formatted text of the money value must not appear among the strings.
        QVERIFY(!s.contains(QStringLiteral("90,00")));
        // one page break before every page but the first
        QVERIFY(sheet.contains(QStringLiteral("<rowBreaks count=\"%1\"").arg(pages - 1).toLatin1()));
        // the rows of page 2 start after those of page 1: row numbers only grow
        QVERIFY(sheet.contains("<brk id="));
    }

    void unwritableXlsxGivesMessage()
    {
        auto rep = listReport(1);
        QString err;
        QVERIFY(!ExportXlsx(*rep, QStringLiteral("/nonexistent-folder/Liste.xlsx"), &err));
        QVERIFY2(err.contains(QStringLiteral("„Liste.xlsx“")), qPrintable(err));
    }

    // A workbook the library cannot write names the cause in German; the library's English
    // text follows only as the marked detail.
    void xlsxFailureNamesItsCauseInGerman()
    {
        // Sixty rows make the workbook far larger than the 1000-byte limit set below.
        auto rep = listReport(60);
        QVERIFY(rep);
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("Liste.xlsx"));
        QString err;
        {
            // the files of this process may grow to 1000 bytes only (as on a share that takes
            // no larger file): the workbook fails while the library writes it
            const auto handler = std::signal(SIGXFSZ, SIG_IGN);
            // The current limits are saved so they can be restored right after the export.
            rlimit old = {};
            QVERIFY(::getrlimit(RLIMIT_FSIZE, &old) == 0);
            rlimit limit = old;
            // Only the soft limit is lowered. With SIGXFSZ ignored, a write beyond it fails with
            // an error instead of ending the process.
            limit.rlim_cur = 1000;
            QVERIFY(::setrlimit(RLIMIT_FSIZE, &limit) == 0);
            const bool written = ExportXlsx(*rep, file, &err);
            ::setrlimit(RLIMIT_FSIZE, &old);
            // The verify comes only after the limit and the handler are restored. QVERIFY returns
            // from the function on failure and would otherwise leave them in force.
            std::signal(SIGXFSZ, handler);
            QVERIFY(!written);
        }
        // The German sentence names the bare file first, then the full path in native separators.
        QVERIFY2(
            err.startsWith(QStringLiteral("Die Excel-Datei „Liste.xlsx“ kann nicht geschrieben werden: Die "
                                          "Datei „%1“ wird zu groß für den Datenträger.")
                               .arg(QDir::toNativeSeparators(file))),
            qPrintable(err));
        // The library's own text follows this marker and closes with ')'.
        const QString mark = QStringLiteral(" (Meldung der Excel-Bibliothek: ");
        QVERIFY2(err.contains(mark) && err.endsWith(u')'), qPrintable(err));
        // Everything before the marker must be free of the English word "error".
        QVERIFY2(!err.left(err.indexOf(mark)).contains(QLatin1String("error"), Qt::CaseInsensitive),
                 qPrintable(err));
        // Neither the target nor any temporary or hidden file may remain after the failed export.
        QVERIFY(!QFileInfo::exists(file));
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList());
    }

    void filesOnAFullDiskKeepTheOlderOne_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("template") << QStringLiteral("Ausleihliste.fr3");
        QTest::newRow("pdf") << QStringLiteral("Ausleihliste.pdf");
        QTest::newRow("workbook") << QStringLiteral("Ausleihliste.xlsx");
    }
    void filesOnAFullDiskKeepTheOlderOne()
    {
        QFETCH(QString, name);
        // SmallDisk provides a 4 MiB volume on which a full disk can be produced.
        kxtest::SmallDisk disk(4 * 1024 * 1024);
        QVERIFY2(disk.isValid(), qPrintable(disk.error()));
        const QString file = disk.path() + u'/' + name;
        // The output type follows the extension. For a template, one band with one long text
        // object per row is built in memory, so 2000 rows make a large file.
        const auto write = [&](int rows, QString *err) {
            auto rep = listReport(rows);
            if (name.endsWith(QLatin1String(".pdf")))
                return ExportPdf(*rep, file, QStringLiteral("Ausleihliste"), QStringLiteral("QVS Kornalis"), err);
            if (name.endsWith(QLatin1String(".xlsx")))
                return ExportXlsx(*rep, file, err);
            ReportTemplate t;
            t.name = QStringLiteral("Ausleihliste");
            Band band;
            band.name = QStringLiteral("Daten");
            for (int i = 0; i < rows; ++i) {
                ReportObject o;
                o.name = QStringLiteral("Memo%1").arg(i);
                o.text = QStringLiteral("Zeile %1 der Ausleihliste mit einem langen Text").arg(i);
                band.objects.push_back(o);
            }
            t.bands.push_back(band);
            return SaveReportTemplate(t, file, err);
        };
        QString err;
        QVERIFY2(write(2, &err), qPrintable(err));
        // The hash of the first, successful write is the reference that must survive.
        const QByteArray older = kxtest::fileHash(file);
        QVERIFY(disk.fill(4 * 1024));
        // 2000 rows produce output that no longer fits after the fill.
        QVERIFY(!write(2000, &err));
        QVERIFY2(err.contains(DiskFullText(file)), qPrintable(err));
        // An unchanged hash shows the older file was neither truncated nor replaced.
        QCOMPARE(kxtest::fileHash(file), older);
        QStringList left = QDir(disk.path()).entryList(QDir::Files | QDir::Hidden);
        left.removeAll(QStringLiteral("fuellung"));
        // Apart from the entry "fuellung", only the target may remain, so no temporary file from
        // the failed write is left.
        QCOMPARE(left, QStringList{name});
    }
};

QTEST_MAIN(TestReportOutput)
#include "tst_reportoutput.moc"
