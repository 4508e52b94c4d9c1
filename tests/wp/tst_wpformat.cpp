// Our document format and the text and HTML files: a document with every element survives
// saving and loading; files of other word processors, damaged files and files that ask for
// too much are refused with a German message, never a crash; text files in Windows-1252 or
// UTF-8 read right.

#include "wp/wpdocument.h"
#include "wp/wpfields.h"
#include "wp/wpformat.h"

#include <QtCore/QBuffer>
#include <QtCore/QTemporaryDir>
#include <QtGui/QImage>
#include <QtGui/QTextBlock>
#include <QtGui/QTextCursor>
#include <QtGui/QTextDocument>
#include <QtGui/QTextList>
#include <QtGui/QTextTable>
#include <QtTest/QTest>

using namespace kxwp;

namespace {

QByteArray PngBytes(const QColor &color, const QSize &size = QSize(8, 6))
{
    QImage img(size, QImage::Format_RGB32);
    img.fill(color);
    QByteArray bytes;
    QBuffer buf(&bytes);
    buf.open(QIODevice::WriteOnly);
    img.save(&buf, "PNG");
    return bytes;
}

// The first line where two saved documents differ, for the failure message.
QString FirstDifference(const QByteArray &a, const QByteArray &b)
{
    const QList<QByteArray> la = a.split('\n');
    const QList<QByteArray> lb = b.split('\n');
    for (qsizetype i = 0; i < qMax(la.size(), lb.size()); ++i) {
        if (la.value(i) != lb.value(i))
            return QStringLiteral("line %1:\n  %2\n  %3")
                .arg(i + 1)
                .arg(QString::fromUtf8(la.value(i)), QString::fromUtf8(lb.value(i)));
    }
    return QString();
}

QTextTable *FirstTable(QTextDocument *doc)
{
    for (QTextFrame *f : doc->rootFrame()->childFrames()) {
        if (auto *t = qobject_cast<QTextTable *>(f))
            return t;
    }
    return nullptr;
}

// A letter with every element of the format.
void BuildFullDocument(Document &doc)
{
    doc.page.landscape = false;
    doc.page.marginLeft = 1418;
    doc.page.marginTop = 851;
    doc.page.headerMargin = 425;
    doc.avoidWidows = true;
    doc.setVariable(QStringLiteral("FLZMK"), QStringLiteral("10,5;21"));
    doc.setVariable(QStringLiteral("Vorschrift"), QStringLiteral("Nur für den Dienstgebrauch"));
    const QString logo = doc.addImage(PngBytes(Qt::red));
    QVERIFY(!logo.isEmpty());
    doc.pageObjects << PageObject{logo, 1, 567, 567, 1134, 850, true};

    QTextCursor c(doc.body());
    QTextCharFormat bold;
    bold.setFontWeight(QFont::Bold);
    bold.setFontPointSize(14);
    bold.setFontFamilies({QStringLiteral("Arial")});
    QTextBlockFormat centred;
    centred.setAlignment(Qt::AlignHCenter);
    centred.setBottomMargin(120);
    centred.setProperty(PropKeepWithNext, true);
    c.setBlockFormat(centred);
    c.insertText(QStringLiteral("Leihvertrag  mit  Blanks "), bold);

    QTextBlockFormat tabs;
    tabs.setTabPositions({QTextOption::Tab(2835, QTextOption::LeftTab),
                          QTextOption::Tab(8000, QTextOption::DelimiterTab, u',')});
    tabs.setProperty(PropHyphenate, true);
    tabs.setProperty(PropBorderWidth, 15);
    c.insertBlock(tabs, QTextCharFormat());
    c.insertText(QStringLiteral("Name:\t"));
    InsertField(c, QStringLiteral("Name@schueler"), MergeFieldKind(), QStringLiteral("Muster"));
    c.insertText(QStringLiteral("\t12,50"));
    c.insertText(QString(QChar::LineSeparator));
    QTextCharFormat link;
    link.setAnchor(true);
    link.setAnchorHref(QStringLiteral("Hallo,Tach,\"Moin Moin\""));
    link.setForeground(QColor(0, 0, 255));
    c.insertText(QStringLiteral("Guten Tag"), link);
    c.setCharFormat(QTextCharFormat());
    c.insertText(QStringLiteral(" – Äußerst «übel» & <sicher>"));

    QTextBlockFormat list;
    c.insertBlock(list, QTextCharFormat());
    QTextListFormat lf;
    lf.setStyle(QTextListFormat::ListDecimal);
    c.createList(lf);
    c.insertText(QStringLiteral("erster Punkt "));
    InsertTextObject(c, QStringLiteral("CHECKBOX"), QStringLiteral("true"));
    InsertTextObject(c, QStringLiteral("ANKREUZFELD"), QStringLiteral("false"), QStringLiteral("[X]#[ ]"));
    InsertTextObject(c, QStringLiteral("FORMCHECKBOX"));
    SetTextObjectChecked(doc.body(), c.position() - 1, true);
    c.insertBlock();
    c.insertText(QStringLiteral("zweiter Punkt"));
    QTextImageFormat img;
    img.setName(logo);
    img.setWidth(300);
    img.setHeight(225);
    c.insertImage(img);

    QTextBlockFormat plain;
    c.insertBlock(plain, QTextCharFormat());
    c.setBlockFormat(plain);
    if (c.currentList())
        c.currentList()->remove(c.block());
    QTextTableFormat tf;
    tf.setBorder(10);
    tf.setCellPadding(40);
    tf.setCellSpacing(0);
    tf.setHeaderRowCount(1);
    tf.setAlignment(Qt::AlignHCenter);
    tf.setColumnWidthConstraints({QTextLength(QTextLength::FixedLength, 567),
                                  QTextLength(QTextLength::FixedLength, 4000),
                                  QTextLength(QTextLength::PercentageLength, 20)});
    QTextTable *table = c.insertTable(3, 3, tf);
    table->mergeCells(1, 1, 2, 2);
    QTextTableCell head = table->cellAt(0, 0);
    QTextTableCellFormat hf = head.format().toTableCellFormat();
    hf.setBackground(QColor(204, 204, 204));
    hf.setVerticalAlignment(QTextCharFormat::AlignMiddle);
    hf.setTopBorder(15);
    hf.setTopBorderBrush(QColor(Qt::black));
    hf.setProperty(PropRowExactHeight, 454);
    hf.setProperty(PropRowMinHeight, 300);
    hf.setProperty(PropCellWidth, 567);
    head.setFormat(hf);
    head.firstCursorPosition().insertText(QStringLiteral("Nr."));
    QTextCursor merged = table->cellAt(1, 1).firstCursorPosition();
    merged.insertText(QStringLiteral("verbunden"));
    QTextCursor inner = table->cellAt(2, 0).firstCursorPosition();
    QTextTable *nested = inner.insertTable(1, 2);
    nested->cellAt(0, 1).firstCursorPosition().insertText(QStringLiteral("innen"));

    QTextCursor after(doc.body());
    after.setPosition(table->lastPosition() + 1);
    QTextBlockFormat pageBreak;
    pageBreak.setPageBreakPolicy(QTextFormat::PageBreak_AlwaysBefore);
    pageBreak.setLineHeight(150, QTextBlockFormat::ProportionalHeight);
    pageBreak.setProperty(PropKeepTogether, true);
    after.setBlockFormat(pageBreak);
    after.insertText(QStringLiteral("Seite 2"));

    QTextCursor h(doc.ensurePart(Part::FirstHeader));
    h.insertText(QStringLiteral("Musterschule – Kopf der ersten Seite"));
    QTextCursor h2(doc.ensurePart(Part::Header));
    h2.insertText(QStringLiteral("Seite "));
    InsertTextObject(h2, QStringLiteral("PAGE"));
    QTextCursor f(doc.ensurePart(Part::Footer));
    InsertField(f, QStringLiteral("Schulname1@schule"));
}

} // namespace

class TestWpFormat : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;

private slots:
    void everyElementSurvivesSavingAndLoading()
    {
        Document doc;
        BuildFullDocument(doc);
        const QByteArray first = SaveNative(doc);

        Document again;
        QString error;
        QVERIFY2(LoadDocument(again, first, QStringLiteral("Vertrag.tbv"), FileFormat::Auto, &error),
                 qPrintable(error));
        const QByteArray second = SaveNative(again);
        QVERIFY2(second == first, qPrintable(FirstDifference(first, second)));

        // what the reloaded document holds, element by element
        QCOMPARE(again.page.marginLeft, 1418);
        QCOMPARE(again.page.headerMargin, 425);
        QVERIFY(again.avoidWidows && !again.avoidOrphans);
        QCOMPARE(again.variable(QStringLiteral("FLZMK")), QStringLiteral("10,5;21"));
        QCOMPARE(again.pageObjects.size(), 1);
        QCOMPARE(again.imageData(again.pageObjects.first().image),
                 doc.imageData(doc.pageObjects.first().image));

        QTextDocument *body = again.body();
        const QTextBlock title = body->begin();
        QCOMPARE(title.text(), QStringLiteral("Leihvertrag  mit  Blanks "));
        QCOMPARE(title.blockFormat().alignment() & Qt::AlignHorizontal_Mask, Qt::AlignHCenter);
        QVERIFY(title.blockFormat().boolProperty(PropKeepWithNext));
        QCOMPARE(title.begin().fragment().charFormat().fontWeight(), int(QFont::Bold));
        QCOMPARE(title.begin().fragment().charFormat().fontPointSize(), 14.0);

        const QTextBlock tabs = title.next();
        QCOMPARE(tabs.blockFormat().tabPositions().size(), 2);
        QCOMPARE(tabs.blockFormat().tabPositions().at(1).delimiter, QChar(u','));
        QVERIFY(tabs.blockFormat().boolProperty(PropHyphenate));
        QCOMPARE(tabs.blockFormat().intProperty(PropBorderWidth), 15);
        const QList<FieldRange> fields = FindFields(body);
        QCOMPARE(fields.size(), 1);
        QCOMPARE(fields.first().name, QStringLiteral("Name@schueler"));
        QCOMPARE(FieldText(body, fields.first()), QStringLiteral("Muster"));
        QVERIFY(tabs.text().contains(QChar::LineSeparator));
        bool linkFound = false;
        for (QTextBlock::iterator it = tabs.begin(); !it.atEnd(); ++it) {
            if (it.fragment().charFormat().isAnchor()) {
                linkFound = true;
                QCOMPARE(it.fragment().text(), QStringLiteral("Guten Tag"));
                QCOMPARE(it.fragment().charFormat().anchorHref(), QStringLiteral("Hallo,Tach,\"Moin Moin\""));
            }
        }
        QVERIFY(linkFound);
        QVERIFY(tabs.text().endsWith(QStringLiteral(" – Äußerst «übel» & <sicher>")));

        const QTextBlock item1 = tabs.next();
        QVERIFY(item1.textList());
        QCOMPARE(item1.textList()->format().style(), QTextListFormat::ListDecimal);
        QCOMPARE(item1.next().textList(), item1.textList());
        const QList<TextObjectInfo> objects = TextObjects(body);
        QCOMPARE(objects.size(), 3);
        QCOMPARE(objects.at(0).params, QStringLiteral("true"));
        QCOMPARE(objects.at(1).source, QStringLiteral("[X]#[ ]"));
        QVERIFY(objects.at(2).checked);

        QTextTable *table = FirstTable(body);
        QVERIFY(table);
        QCOMPARE(table->rows(), 3);
        QCOMPARE(table->format().headerRowCount(), 1);
        QCOMPARE(table->format().columnWidthConstraints().at(1).rawValue(), 4000.0);
        QCOMPARE(table->cellAt(1, 1).rowSpan(), 2);
        QCOMPARE(table->cellAt(1, 1).columnSpan(), 2);
        const QTextTableCellFormat hf = table->cellAt(0, 0).format().toTableCellFormat();
        QCOMPARE(hf.background().color(), QColor(204, 204, 204));
        QCOMPARE(hf.intProperty(PropRowExactHeight), 454);
        QCOMPARE(hf.topBorder(), 15.0);
        QVERIFY(!table->cellAt(2, 0).begin().atEnd());

        const QTextBlock last = body->lastBlock();
        QCOMPARE(last.text(), QStringLiteral("Seite 2"));
        QVERIFY(last.blockFormat().pageBreakPolicy() & QTextFormat::PageBreak_AlwaysBefore);
        QCOMPARE(last.blockFormat().lineHeightType(), int(QTextBlockFormat::ProportionalHeight));

        QVERIFY(again.part(Part::FirstHeader));
        QCOMPARE(again.part(Part::FirstHeader)->toPlainText(),
                 QStringLiteral("Musterschule – Kopf der ersten Seite"));
        QCOMPARE(TextObjects(again.part(Part::Header)).first().name, QStringLiteral("PAGE"));
        QCOMPARE(FindFields(again.part(Part::Footer)).first().name, QStringLiteral("Schulname1@schule"));
        QVERIFY(!again.part(Part::FirstFooter));
    }

    void savedFileReloadsIdentically()
    {
        Document doc;
        BuildFullDocument(doc);
        const QString path = m_dir.filePath(QStringLiteral("Vorlage.tbv"));
        QString error;
        QVERIFY2(SaveDocumentFile(doc, path, FileFormat::Auto, &error), qPrintable(error));
        Document again;
        QVERIFY2(LoadDocumentFile(again, path, FileFormat::Auto, &error), qPrintable(error));
        QCOMPARE(again.fileName, path);
        QVERIFY2(SaveNative(again) == SaveNative(doc),
                 qPrintable(FirstDifference(SaveNative(doc), SaveNative(again))));
        QVERIFY(!again.isModified());
    }

    void refusedFiles_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("reason");
        const QByteArray head =
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<KornalisDocument version=\"1\">";
        QTest::newRow("rtf") << QByteArray("{\\rtf1\\ansi Hallo}") << QStringLiteral("RTF-Format");
        QTest::newRow("old word processor")
            << QByteArray("<!WPTools_Format V=518/>\n<StandardFont wpcss=\"\"/>")
            << QStringLiteral("älteren Programmversion");
        QTest::newRow("word binary") << QByteArray("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1\0\0\0", 11)
                                     << QStringLiteral("Office-Programmen");
        QTest::newRow("zipped office file")
            << QByteArray("PK\x03\x04\x14\0\0\0", 8) << QStringLiteral("Office-Programmen");
        QTest::newRow("binary") << QByteArray("\x01\x02\0\x03", 4) << QStringLiteral("kein Textdokument");
        QTest::newRow("report template")
            << QByteArray("<?xml version=\"1.0\"?><KornalisReport version=\"1\"/>")
            << QStringLiteral("kein Dokument dieses Programms");
        QTest::newRow("newer version")
            << QByteArray("<?xml version=\"1.0\"?><KornalisDocument version=\"2\"/>")
            << QStringLiteral("neueren Programmversion");
        QTest::newRow("typo in an attribute")
            << head + "<Text part=\"body\"><P aling=\"center\"/></Text></KornalisDocument>"
            << QStringLiteral("Unbekanntes Attribut „aling“");
        QTest::newRow("unknown element")
            << head + "<Script/></KornalisDocument>" << QStringLiteral("Unbekanntes Element „Script“");
        QTest::newRow("table asks for a million rows")
            << head + "<Text part=\"body\"><P/><Table rows=\"1000000\" "
                      "columns=\"2\"/><P/></Text></KornalisDocument>"
            << QStringLiteral("Ungültiger Wert „1000000“ im Attribut „rows“");
        QTest::newRow("cell outside its table")
            << head + "<Text part=\"body\"><P/><Table rows=\"1\" columns=\"1\"><Cell row=\"0\" column=\"0\" "
                      "columnSpan=\"5\"/></Table><P/></Text></KornalisDocument>"
            << QStringLiteral("Ungültiger Wert „5“ im Attribut „columnSpan“");
        QTest::newRow("margins larger than the page")
            << head + "<Page marginLeft=\"9000\" marginRight=\"9000\"/></KornalisDocument>"
            << QStringLiteral("Seitenränder");
        QTest::newRow("picture that is no picture")
            << head + "<Images><Image name=\"b\">" + QByteArray("kein Bild").toBase64() +
                   "</Image></Images></KornalisDocument>"
            << QStringLiteral("kein lesbares Bild");
        QTest::newRow("picture that is missing")
            << head + "<Text part=\"body\"><P><Image name=\"fehlt\"/></P></Text></KornalisDocument>"
            << QStringLiteral("Das Bild „fehlt“ fehlt");
        QTest::newRow("broken xml") << head + "<Text part=\"body\"><P></Text>"
                                    << QStringLiteral("XML-Aufbau");
        QTest::newRow("tables nested too deep")
            << head + "<Text part=\"body\"><P/>" +
                   QByteArray("<Table rows=\"1\" columns=\"1\"><Cell row=\"0\" column=\"0\"><P/>")
                       .repeated(9) +
                   QByteArray("<P/></Cell></Table>").repeated(9) + "<P/></Text></KornalisDocument>"
            << QStringLiteral("verschachtelt");
    }

    void refusedFiles()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, reason);
        Document doc;
        QTextCursor(doc.body()).insertText(QStringLiteral("alt"));
        QString error;
        QVERIFY(!LoadDocument(doc, bytes, QStringLiteral("/formulare/Brief.tbv"), FileFormat::Auto, &error));
        QVERIFY2(error.startsWith(QStringLiteral("Die Datei „Brief.tbv“ kann nicht gelesen werden: ")),
                 qPrintable(error));
        QVERIFY2(error.contains(reason), qPrintable(error));
        QVERIFY(doc.body()->isEmpty());
    }

    void oversizedFileIsNotRead()
    {
        const QString path = m_dir.filePath(QStringLiteral("riesig.tbv"));
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        QVERIFY(f.resize(MaxDocumentFileSize + 1));
        f.close();
        Document doc;
        QString error;
        QVERIFY(!LoadDocumentFile(doc, path, FileFormat::Auto, &error));
        QVERIFY2(error.contains(QStringLiteral("größer als 32 MB")), qPrintable(error));
    }

    void textFiles_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("text");
        QTest::newRow("windows-1252") << QByteArray("B\xE4r\r\nStra\xDF"
                                                    "e \x80")
                                      << QStringLiteral("Bär\nStraße €");
        QTest::newRow("utf-8") << QByteArray("B\xC3\xA4r\nStra\xC3\x9F"
                                             "e")
                               << QStringLiteral("Bär\nStraße");
        QTest::newRow("utf-8 with mark") << QByteArray("\xEF\xBB\xBF"
                                                       "B\xC3\xA4r")
                                         << QStringLiteral("Bär");
        QTest::newRow("old mac lines") << QByteArray("a\rb") << QStringLiteral("a\nb");
    }

    void textFiles()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, text);
        Document doc;
        QString error;
        QVERIFY2(LoadDocument(doc, bytes, QStringLiteral("brief.txt"), FileFormat::Auto, &error),
                 qPrintable(error));
        QCOMPARE(doc.body()->toPlainText(), text);
    }

    void formatIsDetected_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("fileName");
        QTest::addColumn<int>("detected");
        QTest::newRow("ours") << QByteArray("<?xml version=\"1.0\"?>\n<KornalisDocument version=\"1\"/>")
                              << QStringLiteral("x.tbv") << int(Detected::Native);
        QTest::newRow("html") << QByteArray("<!DOCTYPE html><html><body>Hallo</body></html>")
                              << QStringLiteral("x.tbv") << int(Detected::Html);
        QTest::newRow("html fragment by extension")
            << QByteArray("<p>Hallo</p>") << QStringLiteral("x.htm") << int(Detected::Html);
        QTest::newRow("text with angle brackets")
            << QByteArray("<p>Hallo</p>") << QStringLiteral("x.txt") << int(Detected::Text);
        QTest::newRow("unknown") << QByteArray("Sehr geehrte Eltern,") << QStringLiteral("x.dat")
                                 << int(Detected::Text);
    }

    void formatIsDetected()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, fileName);
        QFETCH(int, detected);
        QCOMPARE(int(DetectFormat(bytes, fileName)), detected);
    }

    void textAndHtmlCarryContentsWithoutMarkers()
    {
        Document doc;
        QTextCursor c(doc.body());
        c.insertText(QStringLiteral("Liebe Familie "));
        InsertField(c, QStringLiteral("Name@schueler"), MergeFieldKind(), QStringLiteral("Bär"));
        c.insertText(QStringLiteral(", am "));
        InsertTextObject(c, QStringLiteral("DATUM"));
        c.insertBlock();
        c.insertText(QStringLiteral("Gruß €"));
        doc.textObjectText = [](const TextObjectInfo &o, const ObjectContext &) {
            return ObjectDisplay{o.name == u"DATUM" ? QStringLiteral("1.2.2027") : QString(), QString(),
                                 QColor()};
        };
        QCOMPARE(SaveText(doc), QByteArray("Liebe Familie B\xE4r, am 1.2.2027\r\nGru\xDF \x80"));

        const QString html = QString::fromUtf8(SaveHtml(doc));
        QVERIFY2(html.contains(QStringLiteral("Liebe Familie Bär, am 1.2.2027")), qPrintable(html));
        QVERIFY(!html.contains(QChar::ObjectReplacementCharacter));
        Document back;
        QString error;
        QVERIFY(LoadDocument(back, html.toUtf8(), QStringLiteral("x.html"), FileFormat::Auto, &error));
        QCOMPARE(back.body()->toPlainText(), QStringLiteral("Liebe Familie Bär, am 1.2.2027\nGruß €"));
    }

    void saveFormatFollowsExtension_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("format");
        QTest::newRow("template") << QStringLiteral("a.tbv") << int(FileFormat::Native);
        QTest::newRow("document") << QStringLiteral("a.TBT") << int(FileFormat::Native);
        QTest::newRow("sibling form") << QStringLiteral("a.kaz") << int(FileFormat::Native);
        QTest::newRow("web page") << QStringLiteral("a.HTM") << int(FileFormat::Html);
        QTest::newRow("text") << QStringLiteral("a.txt") << int(FileFormat::Text);
        QTest::newRow("rtf is not written") << QStringLiteral("a.rtf") << int(FileFormat::Auto);
    }

    void saveFormatFollowsExtension()
    {
        QFETCH(QString, name);
        QFETCH(int, format);
        QCOMPARE(int(FormatForFileName(name)), format);
    }

    void rtfIsNotWrittenAndNothingIsLeftBehind()
    {
        Document doc;
        QTextCursor(doc.body()).insertText(QStringLiteral("x"));
        const QString path = m_dir.filePath(QStringLiteral("brief.rtf"));
        QString error;
        QVERIFY(!SaveDocumentFile(doc, path, FileFormat::Auto, &error));
        QVERIFY(error.contains(QStringLiteral("RTF")));
        QVERIFY(!QFile::exists(path));
    }
};

QTEST_MAIN(TestWpFormat)
#include "tst_wpformat.moc"
