// Our document format and the text and HTML files: a document with every element survives
// saving and loading; files of other word processors, damaged files and files that ask for
// too much are refused with a German message, never a crash; text files in Windows-1252 or
// UTF-8 read right.

#include "wp/wpdocument.h"
#include "wp/wpfields.h"
#include "wp/wpformat.h"
#include "wp/wprtf.h"
#include "base/diskfull.h"
#include "support/testsupport.h"
#include "support_wp.h"

#include <QtCore/QBuffer>
#include <QtCore/QDir>
#include <QtCore/QTemporaryDir>
#include <QtGui/QImage>
#include <QtGui/QTextBlock>
#include <QtGui/QTextCursor>
#include <QtGui/QTextDocument>
#include <QtGui/QTextList>
#include <QtGui/QTextTable>
#include <QtTest/QTest>

using namespace kxwp;
using namespace kxwptest;

// One temporary directory shared by the tests that write files; each uses its own file name.
class TestWpFormat : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;

private slots:
    // Save, load, save again. Equal bytes from both saves show that nothing was lost or reordered;
    // the checks element by element then show that each element was read where it belongs.
    void everyElementSurvivesSavingAndLoading()
    {
        Document doc;
        BuildFullDocument(doc);
        Style subject;
        subject.name = QStringLiteral("Betreff");
        subject.fontName = QStringLiteral("Times New Roman");
        subject.fontSize = 12.5;
        subject.bold = subject.underline = true;
        subject.alignment = Qt::AlignRight;
        subject.spaceBefore = 240;
        subject.spaceAfter = 120;
        // A character style, paragraph = false, next to the paragraph style; both must come back
        // equal, in the same order.
        Style marked;
        marked.name = QStringLiteral("Hervorgehoben");
        marked.paragraph = false;
        marked.italic = true;
        doc.styles = {subject, marked};
        const QByteArray first = SaveNative(doc);

        Document again;
        QString error;
        // FileFormat::Auto leaves the choice to the bytes and the file name, as formatIsDetected
        // shows.
        QVERIFY2(LoadDocument(again, first, QStringLiteral("Vertrag.tbv"), FileFormat::Auto, &error),
                 qPrintable(error));
        const QByteArray second = SaveNative(again);
        // On failure the message names the first line where the two saves differ.
        QVERIFY2(second == first, qPrintable(FirstDifference(first, second)));

        // what the reloaded document holds, element by element
        QCOMPARE(again.page.marginLeft, 1418);
        QCOMPARE(again.page.headerMargin, 425);
        // avoidOrphans was never set, so after reloading it is still false while avoidWidows is
        // true.
        QVERIFY(again.avoidWidows && !again.avoidOrphans);
        QCOMPARE(again.variable(QStringLiteral("FLZMK")), QStringLiteral("10,5;21"));
        QCOMPARE(again.pageObjects.size(), 1);
        QCOMPARE(again.styles, doc.styles);
        // The page object's picture is compared by its stored bytes, not only by its name.
        QCOMPARE(again.imageData(again.pageObjects.first().image),
                 doc.imageData(doc.pageObjects.first().image));

        QTextDocument *body = again.body();
        const QTextBlock title = body->begin();
        QCOMPARE(title.text(), QStringLiteral("Leihvertrag  mit  Blanks "));
        // The mask keeps only the horizontal alignment bits before comparing.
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
        // Walks the paragraph's fragments to find the one that carries the link.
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
        // The text objects come back in document order: the CHECKBOX parameter, the ANKREUZFELD
        // source text, then the checked FORMCHECKBOX.
        const QList<TextObjectInfo> objects = TextObjects(body);
        QCOMPARE(objects.size(), 3);
        QCOMPARE(objects.at(0).params, QStringLiteral("true"));
        QCOMPARE(objects.at(1).source, QStringLiteral("[X]#[ ]"));
        QVERIFY(objects.at(2).checked);

        QTextTable *table = FirstTable(body);
        QVERIFY(table);
        QCOMPARE(table->rows(), 3);
        QCOMPARE(table->format().headerRowCount(), 1);
        // The fixed width of the second column, 4000, comes back as written.
        QCOMPARE(table->format().columnWidthConstraints().at(1).rawValue(), 4000.0);
        QCOMPARE(table->cellAt(1, 1).rowSpan(), 2);
        QCOMPARE(table->cellAt(1, 1).columnSpan(), 2);
        const QTextTableCellFormat hf = table->cellAt(0, 0).format().toTableCellFormat();
        QCOMPARE(hf.background().color(), QColor(204, 204, 204));
        QCOMPARE(hf.intProperty(PropRowExactHeight), 454);
        QCOMPARE(hf.topBorder(), 15.0);
        // Cell (2, 0) holds the nested table, so it is not empty.
        QVERIFY(!table->cellAt(2, 0).begin().atEnd());

        const QTextBlock last = body->lastBlock();
        QCOMPARE(last.text(), QStringLiteral("Seite 2"));
        // The page break policy is a set of flags, so only the "always before" bit is tested.
        QVERIFY(last.blockFormat().pageBreakPolicy() & QTextFormat::PageBreak_AlwaysBefore);
        QCOMPARE(last.blockFormat().lineHeightType(), int(QTextBlockFormat::ProportionalHeight));

        QVERIFY(again.part(Part::FirstHeader));
        QCOMPARE(again.part(Part::FirstHeader)->toPlainText(),
                 QStringLiteral("Musterschule – Kopf der ersten Seite"));
        QCOMPARE(TextObjects(again.part(Part::Header)).first().name, QStringLiteral("PAGE"));
        QCOMPARE(FindFields(again.part(Part::Footer)).first().name, QStringLiteral("Schulname1@schule"));
        // The first footer was never created and is still absent after reloading.
        QVERIFY(!again.part(Part::FirstFooter));
    }

    // Pictures fixed on the page and anchored in paragraphs, turned and behind the text, in our
    // format and in RTF; an anchored picture stays with its paragraph while the text above it
    // grows.
    void picturePositionsSurviveSavingAndLoading_data()
    {
        // The same pictures go through our format and through RTF.
        QTest::addColumn<bool>("rtf");
        QTest::newRow("our format") << false;
        QTest::newRow("rtf") << true;
    }
    void picturePositionsSurviveSavingAndLoading()
    {
        QFETCH(bool, rtf);
        Document doc;
        QTextCursor c(doc.body());
        c.insertText(QStringLiteral("Erster Absatz"));
        c.insertBlock();
        c.insertText(QStringLiteral("Zweiter Absatz"));
        c.insertBlock();
        c.insertText(QStringLiteral("Dritter Absatz"));
        const QString logo = doc.addImage(PngBytes(Qt::blue, QSize(20, 10)));
        // Positions where the second and third paragraphs start, used as picture anchors.
        const int second = doc.body()->findBlockByNumber(1).position();
        const int third = doc.body()->findBlockByNumber(2).position();
        PageObject fixed{logo, 2, 600, 700, 1200, 600, false};
        fixed.placement = Placement::PageWrap;
        fixed.rotation = 270;
        // A negative x offset, rotation 90 and placement behind the text must all survive, both
        // ways.
        PageObject anchored{logo, 0, -100, 50, 600, 1200, true};
        anchored.placement = Placement::Paragraph;
        anchored.anchor = second;
        anchored.rotation = 90;
        PageObject both{logo, 0, 300, 0, 800, 400, false};
        both.placement = Placement::ParagraphWrap;
        both.anchor = third + 3; // anywhere in the paragraph: the paragraph is what is kept
        doc.pageObjects << fixed << anchored << both;

        Document again;
        QString error;
        QVERIFY2(rtf ? LoadRtf(again, SaveRtf(doc), &error)
                     : LoadDocument(again, SaveNative(doc), QStringLiteral("Bild.tbv"), FileFormat::Auto, &error),
                 qPrintable(error));
        QCOMPARE(again.pageObjects.size(), 3);
        // After reloading, the anchor points at the start of its paragraph, so that is the
        // position expected.
        both.anchor = third;
        const QList<PageObject> expected{fixed, anchored, both};
        for (int i = 0; i < 3; ++i) {
            const PageObject &o = again.pageObjects.at(i);
            QCOMPARE(o.placement, expected.at(i).placement);
            QCOMPARE(o.rotation, expected.at(i).rotation);
            QCOMPARE(o.behindText, expected.at(i).behindText);
            // Compared as one list, so a failure shows all five numbers together.
            QCOMPARE(QList<int>({o.page, o.x, o.y, o.width, o.height}),
                     QList<int>({expected.at(i).page, expected.at(i).x, expected.at(i).y, expected.at(i).width,
                                 expected.at(i).height}));
            // Anchor positions differ between documents, so a paragraph placement is compared by
            // the text of its paragraph.
            if (IsParagraphPlacement(o.placement))
                QCOMPARE(again.body()->findBlock(o.anchor).text(),
                         doc.body()->findBlock(expected.at(i).anchor).text());
        }
        QCOMPARE(again.imageData(again.pageObjects.at(1).image), doc.imageData(logo));

        // new text and paragraphs above and inside: each picture keeps its paragraph
        QTextCursor edit(again.body());
        // A new paragraph at the top shifts every anchor down by one paragraph.
        edit.insertText(QStringLiteral("Neu"));
        edit.insertBlock();
        // Block 2 is now the former second paragraph, which gets "Noch " at its start.
        edit.setPosition(again.body()->findBlockByNumber(2).position());
        edit.insertText(QStringLiteral("Noch "));
        QCOMPARE(again.body()->findBlock(again.pageObjects.at(1).anchor).text(), QStringLiteral("Noch Zweiter Absatz"));
        QCOMPARE(again.body()->findBlock(again.pageObjects.at(2).anchor).text(), QStringLiteral("Dritter Absatz"));
        // and is written with that paragraph
        Document reread;
        QVERIFY2(LoadDocument(reread, SaveNative(again), QStringLiteral("Bild.tbv"), FileFormat::Auto, &error),
                 qPrintable(error));
        // Saved again, the picture is written with that paragraph, which is now block 2.
        QCOMPARE(reread.body()->findBlock(reread.pageObjects.at(1).anchor).blockNumber(), 2);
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
        // Loading from a file records the path in the document.
        QCOMPARE(again.fileName, path);
        QVERIFY2(SaveNative(again) == SaveNative(doc),
                 qPrintable(FirstDifference(SaveNative(doc), SaveNative(again))));
        // A document freshly loaded from a file does not count as modified.
        QVERIFY(!again.isModified());
    }

    void refusedFiles_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("reason");
        // The XML declaration and the version 1 root element; most rows append their body to this
        // start.
        const QByteArray head =
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<KornalisDocument version=\"1\">";
        // 300 unclosed braces after an RTF header are refused for nesting too deep, not read until
        // the stack gives out.
        QTest::newRow("damaged rtf") << QByteArray("{\\rtf1\\ansi ") + QByteArray(300, '{')
                                     << QStringLiteral("zu tief verschachtelt");
        QTest::newRow("old word processor")
            << QByteArray("<!WPTools_Format V=518/>\n<StandardFont wpcss=\"\"/>")
            << QStringLiteral("älteren Programmversion");
        QTest::newRow("word binary") << QByteArray("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1\0\0\0", 11)
                                     << QStringLiteral("Office-Programmen");
        QTest::newRow("zipped office file")
            << QByteArray("PK\x03\x04\x14\0\0\0", 8) << QStringLiteral("Office-Programmen");
        // Control bytes and a zero byte make a file that is no text document.
        QTest::newRow("binary") << QByteArray("\x01\x02\0\x03", 4) << QStringLiteral("kein Textdokument");
        QTest::newRow("report template")
            << QByteArray("<?xml version=\"1.0\"?><KornalisReport version=\"1\"/>")
            << QStringLiteral("kein Dokument dieses Programms");
        // A root element with version 2 is refused as coming from a newer program version.
        QTest::newRow("newer version")
            << QByteArray("<?xml version=\"1.0\"?><KornalisDocument version=\"2\"/>")
            << QStringLiteral("neueren Programmversion");
        // A misspelled attribute is named in the error, not skipped.
        QTest::newRow("typo in an attribute")
            << head + "<Text part=\"body\"><P aling=\"center\"/></Text></KornalisDocument>"
            << QStringLiteral("Unbekanntes Attribut „aling“");
        QTest::newRow("unknown element")
            << head + "<Script/></KornalisDocument>" << QStringLiteral("Unbekanntes Element „Script“");
        // A row count of a million is refused as an invalid value of "rows".
        QTest::newRow("table asks for a million rows")
            << head + "<Text part=\"body\"><P/><Table rows=\"1000000\" "
                      "columns=\"2\"/><P/></Text></KornalisDocument>"
            << QStringLiteral("Ungültiger Wert „1000000“ im Attribut „rows“");
        // A span of 5 columns in a 1-column table is refused.
        QTest::newRow("cell outside its table")
            << head + "<Text part=\"body\"><P/><Table rows=\"1\" columns=\"1\"><Cell row=\"0\" column=\"0\" "
                      "columnSpan=\"5\"/></Table><P/></Text></KornalisDocument>"
            << QStringLiteral("Ungültiger Wert „5“ im Attribut „columnSpan“");
        // Left and right margins of 9000 each do not fit on the page.
        QTest::newRow("margins larger than the page")
            << head + "<Page marginLeft=\"9000\" marginRight=\"9000\"/></KornalisDocument>"
            << QStringLiteral("Seitenränder");
        // Base64 of plain text that decodes to no readable picture.
        QTest::newRow("picture that is no picture")
            << head + "<Images><Image name=\"b\">" + QByteArray("kein Bild").toBase64() +
                   "</Image></Images></KornalisDocument>"
            << QStringLiteral("kein lesbares Bild");
        // An inline picture whose name is in no images section.
        QTest::newRow("picture that is missing")
            << head + "<Text part=\"body\"><P><Image name=\"fehlt\"/></P></Text></KornalisDocument>"
            << QStringLiteral("Das Bild „fehlt“ fehlt");
        const QByteArray picture = "<Images><Image name=\"b\">" + PngBytes(Qt::red).toBase64() + "</Image></Images>";
        const QByteArray onePara = "<Text part=\"body\"><P/></Text></KornalisDocument>";
        // 45 is refused while 90 and 270 pass in the picture test; 360 is refused too.
        QTest::newRow("picture turned by 45 degrees")
            << head + picture + "<PageObjects><PageObject image=\"b\" width=\"10\" height=\"10\" rotation=\"45\"/>"
                                "</PageObjects>" + onePara
            << QStringLiteral("Ungültiger Wert „45“ im Attribut „rotation“");
        QTest::newRow("picture turned too far")
            << head + picture + "<PageObjects><PageObject image=\"b\" width=\"10\" height=\"10\" rotation=\"360\"/>"
                                "</PageObjects>" + onePara
            << QStringLiteral("Ungültiger Wert „360“ im Attribut „rotation“");
        QTest::newRow("unknown picture placement")
            << head + picture + "<PageObjects><PageObject image=\"b\" width=\"10\" height=\"10\" "
                                "placement=\"schwebend\"/></PageObjects>" + onePara
            << QStringLiteral("Ungültiger Wert „schwebend“ im Attribut „placement“");
        // A paragraph placement without its paragraph attribute.
        QTest::newRow("anchored picture without its paragraph")
            << head + picture + "<PageObjects><PageObject image=\"b\" width=\"10\" height=\"10\" "
                                "placement=\"paragraph\"/></PageObjects>" + onePara
            << QStringLiteral("keinen Absatz");
        // Paragraph 7 is named, but the body holds only one paragraph.
        QTest::newRow("anchored picture behind the last paragraph")
            << head + picture + "<PageObjects><PageObject image=\"b\" width=\"10\" height=\"10\" "
                                "placement=\"paragraphWrap\" paragraph=\"7\"/></PageObjects>" + onePara
            << QStringLiteral("fehlenden Absatz 7");
        // Malformed XML and a file cut off in the middle give two different messages.
        QTest::newRow("broken xml") << head + "<Text part=\"body\"><P></Text>"
                                    << QStringLiteral("Der Aufbau der Datei ist fehlerhaft");
        QTest::newRow("cut off") << head + "<Text part=\"body\"><P>"
                                 << QStringLiteral("Die Datei endet mitten im Inhalt");
        // Nine tables nested inside one another's cells are refused as nested too deep.
        QTest::newRow("tables nested too deep")
            << head + "<Text part=\"body\"><P/>" +
                   QByteArray("<Table rows=\"1\" columns=\"1\"><Cell row=\"0\" column=\"0\"><P/>")
                       .repeated(9) +
                   QByteArray("<P/></Cell></Table>").repeated(9) + "<P/></Text></KornalisDocument>"
            << QStringLiteral("verschachtelt");
        const QByteArray style = "<Style name=\"Betreff\" kind=\"paragraph\" font=\"Arial\" size=\"11\"/>";
        // Two styles whose names differ only in case count as one name appearing twice.
        QTest::newRow("style twice (case ignored)")
            << head + "<Styles>" + style + QByteArray(style).replace("Betreff", "betreff") + "</Styles></KornalisDocument>"
            << QStringLiteral("Die Stilvorlage „betreff“ ist doppelt vorhanden");
        QTest::newRow("style of an unknown kind")
            << head + "<Styles>" + QByteArray(style).replace("paragraph", "table") + "</Styles></KornalisDocument>"
            << QStringLiteral("Ungültiger Wert „table“ im Attribut „kind“");
        QTest::newRow("style without a font")
            << head + "<Styles>" + QByteArray(style).replace(" font=\"Arial\"", "") + "</Styles></KornalisDocument>"
            << QStringLiteral("nennt keine Schriftart");
        QTest::newRow("style with a size of zero")
            << head + "<Styles>" + QByteArray(style).replace("size=\"11\"", "size=\"0\"") +
                   "</Styles></KornalisDocument>"
            << QStringLiteral("Ungültiger Wert „0“ im Attribut „size“");
    }

    void refusedFiles()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, reason);
        Document doc;
        // The document starts with text and a style, which a refused load must remove.
        QTextCursor(doc.body()).insertText(QStringLiteral("alt"));
        doc.styles << Style{QStringLiteral("alt")};
        QString error;
        // Only the file name, not the path, appears in the message's opening words.
        QVERIFY(!LoadDocument(doc, bytes, QStringLiteral("/formulare/Brief.tbv"), FileFormat::Auto, &error));
        QVERIFY2(error.startsWith(QStringLiteral("Die Datei „Brief.tbv“ kann nicht gelesen werden: ")),
                 qPrintable(error));
        QVERIFY2(error.contains(reason), qPrintable(error));
        // After a refusal the document is empty: neither the old content nor a partly read file is
        // left.
        QVERIFY(doc.body()->isEmpty());
        QVERIFY(doc.styles.isEmpty());
    }

    void oversizedFileIsNotRead()
    {
        const QString path = m_dir.filePath(QStringLiteral("riesig.tbv"));
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        // resize() makes the file one byte over MaxDocumentFileSize without writing its content;
        // loading it must fail with the 32 MB message.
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
        // Each row loads without error and gives the expected plain text; CRLF and a lone CR both
        // become '\n', and a leading UTF-8 byte order mark is dropped.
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
        // Content decides first: a doctype makes HTML even under .tbv. A bare fragment goes by its
        // extension, so .htm gives HTML and .txt gives text. An unknown extension falls back to
        // text.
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
        // The resolver gives the date object its displayed text; text export writes that text in
        // place of the object.
        doc.textObjectText = [](const TextObjectInfo &o, const ObjectContext &) {
            return ObjectDisplay{o.name == u"DATUM" ? QStringLiteral("1.2.2027") : QString(), QString(),
                                 QColor()};
        };
        // Field content and object text are written without markers, in Windows-1252 with CRLF
        // between paragraphs.
        QCOMPARE(SaveText(doc), QByteArray("Liebe Familie B\xE4r, am 1.2.2027\r\nGru\xDF \x80"));

        const QString html = QString::fromUtf8(SaveHtml(doc));
        QVERIFY2(html.contains(QStringLiteral("Liebe Familie Bär, am 1.2.2027")), qPrintable(html));
        QVERIFY(!html.contains(QChar::ObjectReplacementCharacter));
        Document back;
        QString error;
        // The saved HTML reads back to the same plain text, with the field and the object as
        // ordinary words.
        QVERIFY(LoadDocument(back, html.toUtf8(), QStringLiteral("x.html"), FileFormat::Auto, &error));
        QCOMPARE(back.body()->toPlainText(), QStringLiteral("Liebe Familie Bär, am 1.2.2027\nGruß €"));
    }

    // A letter, template or document saved over an older one on a disk that runs full: the
    // older file stays byte for byte, no part is left beside it, and the message names the full
    // disk; the document is still unsaved.
    void savingOnAFullDiskKeepsTheOlderFile_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("template") << QStringLiteral("Brief.tbv");
        QTest::newRow("rtf") << QStringLiteral("Brief.rtf");
        QTest::newRow("text") << QStringLiteral("Brief.txt");
        QTest::newRow("web page") << QStringLiteral("Brief.htm");
    }
    void savingOnAFullDiskKeepsTheOlderFile()
    {
        QFETCH(QString, name);
        // A small disk of 2 MiB, so the disk can be made to run out of space.
        kxtest::SmallDisk disk(2 * 1024 * 1024);
        QVERIFY2(disk.isValid(), qPrintable(disk.error()));
        const QString path = disk.path() + QStringLiteral("/Briefe/") + name;
        QVERIFY(QDir().mkpath(QFileInfo(path).absolutePath()));
        Document older;
        older.body()->setPlainText(QStringLiteral("Sehr geehrte Eltern,"));
        QString error;
        QVERIFY2(SaveDocumentFile(older, path, FileFormat::Auto, &error), qPrintable(error));
        // The older file's hash proves later on that it was not touched.
        const QByteArray hash = kxtest::fileHash(path);

        Document doc;
        BuildFullDocument(doc);
        QTextCursor c(doc.body());
        c.movePosition(QTextCursor::End);
        // Four hundred extra lines make the document large enough that the save below fails on the
        // filled disk.
        for (int i = 0; i < 400; ++i)
            c.insertText(QStringLiteral("Zeile %1 eines langen Elternbriefs mit Rückgabeterminen.\n").arg(i));
        QVERIFY(disk.fill(2 * 1024));
        QVERIFY(!SaveDocumentFile(doc, path, FileFormat::Auto, &error));
        // The error carries the disk-full message for this path.
        QVERIFY2(error.contains(DiskFullText(path)), qPrintable(error));
        QCOMPARE(kxtest::fileHash(path), hash);
        // Hidden files are listed too: only the older file remains, with no half-written file
        // beside it.
        QCOMPARE(QDir(QFileInfo(path).absolutePath()).entryList(QDir::Files | QDir::Hidden), QStringList{name});

        disk.empty();
        // With room on the disk again, the same save succeeds and replaces the older content.
        QVERIFY2(SaveDocumentFile(doc, path, FileFormat::Auto, &error), qPrintable(error));
        QVERIFY(kxtest::fileHash(path) != hash);
    }

    void saveFormatFollowsExtension_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("format");
        // The extension is matched without regard to case; .tbv, .tbt and .kaz all give the native
        // format.
        QTest::newRow("template") << QStringLiteral("a.tbv") << int(FileFormat::Native);
        QTest::newRow("document") << QStringLiteral("a.TBT") << int(FileFormat::Native);
        QTest::newRow("sibling form") << QStringLiteral("a.kaz") << int(FileFormat::Native);
        QTest::newRow("web page") << QStringLiteral("a.HTM") << int(FileFormat::Html);
        QTest::newRow("text") << QStringLiteral("a.txt") << int(FileFormat::Text);
        QTest::newRow("rtf") << QStringLiteral("a.Rtf") << int(FileFormat::Rtf);
    }

    void saveFormatFollowsExtension()
    {
        QFETCH(QString, name);
        QFETCH(int, format);
        QCOMPARE(int(FormatForFileName(name)), format);
    }
};

QTEST_MAIN(TestWpFormat)
#include "tst_wpformat.moc"
