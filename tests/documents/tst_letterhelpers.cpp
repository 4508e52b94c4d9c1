// The helpers of letters and forms: the texts of automatic objects and check boxes, toggling,
// document variables and choice texts; and the letter data object with its defaults and the
// recipient's address block.

#include "documents/qvbrief.h"
#include "documents/qvwpt.h"
#include "wp/wpdocument.h"
#include "wp/wpformat.h"
#include "wp/wpunits.h"
#include "support_documents.h"

#include <QtCore/QTemporaryDir>
#include <QtGui/QTextBlock>
#include <QtGui/QTextCursor>
#include <QtGui/QTextDocument>
#include <QtGui/QTextTable>
#include <QtTest/QTest>

using namespace kxwp;
using kxdoctest::MapRow;

namespace {

// Obj builds a text object at position 0. Params and source default to empty and the checked flag
// to false, so each row sets only what it needs.
TextObjectInfo Obj(const QString &name, const QString &params = QString(), const QString &source = QString(),
                   bool checked = false)
{
    TextObjectInfo o;
    o.position = 0;
    o.name = name;
    o.params = params;
    o.source = source;
    o.checked = checked;
    return o;
}

// TextOf renders an object against a fixed context: Friday 5 March 2027 at 09:05, file
// Elternbrief.tbv, page 2 of 3, and 42 words. Its random function returns bound - 1, which makes
// the RANDOM rows predictable. When WPTTextObjectText yields nothing, TextOf returns the marker
// "<keiner>" so that rows can expect no text.
QString TextOf(const TextObjectInfo &o, const QDateTime &now = QDateTime(QDate(2027, 3, 5), QTime(9, 5)))
{
    TQVTextObjectContext ctx;
    ctx.now = now;
    ctx.fileName = QStringLiteral("/forms/Briefe/Elternbrief.tbv");
    ctx.page = 2;
    ctx.pageCount = 3;
    ctx.wordCount = 42;
    ctx.random = [](int bound) { return bound - 1; };
    const auto d = WPTTextObjectText(o, ctx);
    return d ? d->text : QStringLiteral("<keiner>");
}

} // namespace

class TestLetterHelpers : public QObject
{
    Q_OBJECT

private slots:
    void automaticTexts_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("text");
        QTest::newRow("DATUM") << QStringLiteral("DATUM") << QStringLiteral("5.3.2027");
        QTest::newRow("DATUM_LANG") << QStringLiteral("DATUM_LANG") << QStringLiteral("5. März 2027");
        QTest::newRow("DATELONG") << QStringLiteral("DATELONG") << QStringLiteral("5. März 2027");
        QTest::newRow("WOCHENTAG") << QStringLiteral("WOCHENTAG") << QStringLiteral("Freitag");
        QTest::newRow("ZEIT") << QStringLiteral("ZEIT") << QStringLiteral("09:05");
        QTest::newRow("JAHR") << QStringLiteral("JAHR") << QStringLiteral("2027");
        QTest::newRow("MONAT") << QStringLiteral("MONAT") << QStringLiteral("März");
        QTest::newRow("DATEINAME") << QStringLiteral("DATEINAME") << QStringLiteral("Elternbrief.tbv");
        QTest::newRow("FILENAME") << QStringLiteral("FILENAME") << QStringLiteral("Elternbrief.tbv");
        // NEXTPAGE is the page plus one (2 + 1 = 3), while PAGE is the page itself (2).
        QTest::newRow("NEXTPAGE") << QStringLiteral("NEXTPAGE") << QStringLiteral("3");
        QTest::newRow("PAGE") << QStringLiteral("PAGE") << QStringLiteral("2");
        // SEITENZAHL, like NUMPAGES, gives the page count of 3, not the current page.
        QTest::newRow("SEITENZAHL") << QStringLiteral("SEITENZAHL") << QStringLiteral("3");
        QTest::newRow("NUMPAGES") << QStringLiteral("NUMPAGES") << QStringLiteral("3");
        QTest::newRow("WORTZAHL") << QStringLiteral("WORTZAHL") << QStringLiteral("42");
        // In March 2027 the school year is 2026/2027 and the half year is the second.
        QTest::newRow("SCHULJAHR") << QStringLiteral("SCHULJAHR") << QStringLiteral("2026/2027");
        QTest::newRow("HALBJAHR") << QStringLiteral("HALBJAHR") << QStringLiteral("2");
        // random returns bound - 1, so RANDOM10 gives 9 and RANDOM100 gives 99.
        QTest::newRow("RANDOM10") << QStringLiteral("RANDOM10") << QStringLiteral("9");
        QTest::newRow("RANDOM100") << QStringLiteral("RANDOM100") << QStringLiteral("99");
        QTest::newRow("TEXTBLOCKAUSWAHLFELD")
            << QStringLiteral("TEXTBLOCKAUSWAHLFELD") << QStringLiteral("[TEXTBLOCK auswählen]");
        // Lower-case "datum" gives no text: object names are compared case-sensitively, unlike the
        // resource names of the help texts.
        QTest::newRow("names are compared exactly") << QStringLiteral("datum") << QStringLiteral("<keiner>");
        QTest::newRow("unknown name") << QStringLiteral("UHRZEIT") << QStringLiteral("<keiner>");
    }

    void automaticTexts()
    {
        QFETCH(QString, name);
        QFETCH(QString, text);
        QCOMPARE(TextOf(Obj(name)), text);
    }

    // HALBJAHR12 is checked for every month of 2027. February to July give "1. und 2.", and all
    // other months give "1.". For example, month 7 gives "1. und 2." and month 8 gives "1.".
    void halfYearTwelve_data()
    {
        QTest::addColumn<int>("month");
        QTest::addColumn<QString>("text");
        for (int m = 1; m <= 12; ++m)
            QTest::addRow("month %d", m)
                << m << (m >= 2 && m <= 7 ? QStringLiteral("1. und 2.") : QStringLiteral("1."));
    }

    void halfYearTwelve()
    {
        QFETCH(int, month);
        QFETCH(QString, text);
        QCOMPARE(TextOf(Obj(QStringLiteral("HALBJAHR12")), QDateTime(QDate(2027, month, 15), QTime(12, 0))),
                 text);
    }

    void checkBoxes_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("params");
        QTest::addColumn<QString>("source");
        QTest::addColumn<bool>("checked");
        QTest::addColumn<QString>("text");
        // The four symbols named here are the expected outputs: square ticked, square empty, round
        // ticked, round empty.
        const QString ticked = QStringLiteral("\u2611"), empty = QStringLiteral("\u2610");
        const QString dot = QStringLiteral("\u25C9"), circle = QStringLiteral("\u25CB");
        // CHECKBOX takes its state from params: "true" and "yes" tick it, and "false" leaves it
        // empty.
        QTest::newRow("CHECKBOX true") << "CHECKBOX"
                                       << "true"
                                       << "" << false << ticked;
        QTest::newRow("CHECKBOX yes") << "CHECKBOX"
                                      << "yes"
                                      << "" << false << ticked;
        QTest::newRow("CHECKBOX false") << "CHECKBOX"
                                        << "false"
                                        << "" << false << empty;
        // FORMCHECKBOX ignores params and follows only the checked flag, so params "true" with
        // checked false still gives the empty box.
        QTest::newRow("FORMCHECKBOX by its state") << "FORMCHECKBOX"
                                                   << "true"
                                                   << "" << false << empty;
        QTest::newRow("FORMCHECKBOX ticked") << "FORMCHECKBOX"
                                             << ""
                                             << "" << true << ticked;
        // ANKREUZFELD with the source _QVSAKFR or x_QVSAKFR uses the round symbols, and with
        // _QVSAKF the square ones. For these sources only "true" ticks the box; "yes" does not.
        QTest::newRow("round box true") << "ANKREUZFELD"
                                        << "true"
                                        << "_QVSAKFR" << false << dot;
        QTest::newRow("round box yes is not ticked") << "ANKREUZFELD"
                                                     << "yes"
                                                     << "x_QVSAKFR" << false << circle;
        QTest::newRow("square box true") << "ANKREUZFELD"
                                         << "true"
                                         << "_QVSAKF" << false << ticked;
        QTest::newRow("square box yes is not ticked") << "ANKREUZFELD"
                                                      << "yes"
                                                      << "_QVSAKF" << false << empty;
        // Any other source is read as "ticked text#unticked text". Here "yes" also ticks, and both
        // texts are trimmed, so " X # - " with "yes" gives "X".
        QTest::newRow("own texts ticked") << "ANKREUZFELD"
                                          << "true"
                                          << "[X]#[ ]" << false << "[X]";
        QTest::newRow("own texts unticked") << "ANKREUZFELD"
                                            << "false"
                                            << "[X]#[ ]" << false << "[ ]";
        QTest::newRow("own texts yes ticks") << "ANKREUZFELD"
                                             << "yes"
                                             << " X # - " << false << "X";
        // An empty unticked text after the '#' is rendered as a single blank rather than as
        // nothing.
        QTest::newRow("empty unticked text is a blank") << "ANKREUZFELD"
                                                        << "false"
                                                        << "X#" << false << " ";
    }

    void checkBoxes()
    {
        QFETCH(QString, name);
        QFETCH(QString, params);
        QFETCH(QString, source);
        QFETCH(bool, checked);
        QFETCH(QString, text);
        QCOMPARE(TextOf(Obj(name, params, source, checked)), text);
    }

    // Three objects are inserted. Toggling returns true for the two check objects and false for
    // DATUM, which is left unchanged.
    void clickTogglesCheckBoxes()
    {
        Document doc;
        QTextCursor c(doc.body());
        InsertTextObject(c, QStringLiteral("ANKREUZFELD"), QStringLiteral("yes"), QStringLiteral("X#"));
        InsertTextObject(c, QStringLiteral("FORMCHECKBOX"));
        InsertTextObject(c, QStringLiteral("DATUM"));
        QList<TextObjectInfo> objs = TextObjects(doc.body());
        QVERIFY(WPTToggleCheckObject(doc.body(), objs.at(0)));
        QVERIFY(WPTToggleCheckObject(doc.body(), objs.at(1)));
        QVERIFY(!WPTToggleCheckObject(doc.body(), objs.at(2)));
        // The objects are read again so that the checks see the changed document rather than the
        // list taken before toggling.
        objs = TextObjects(doc.body());
        // The ANKREUZFELD with "yes" counts as ticked, so toggling writes "false" into its params.
        // FORMCHECKBOX flips its checked flag instead.
        QCOMPARE(objs.at(0).params, QStringLiteral("false"));
        QVERIFY(objs.at(1).checked);
        QVERIFY(objs.at(2).params.isEmpty());
        // A second toggle turns "false" into "true": the result is always one of these two words,
        // never "yes".
        QVERIFY(WPTToggleCheckObject(doc.body(), objs.at(0)));
        QCOMPARE(TextObjects(doc.body()).at(0).params, QStringLiteral("true"));
    }

    // An unset variable reads as a null string, and setting a variable marks the document
    // modified. Lookup is case-sensitive, so "adf" does not find "ADF".
    void documentVariables()
    {
        Document doc;
        QCOMPARE(WPTGetRTFVariable(doc, QStringLiteral("ADF")), QString());
        WPTSetRTFVariable(doc, QStringLiteral("ADF"), QStringLiteral("2;4,5"));
        QVERIFY(doc.isModified());
        QCOMPARE(WPTGetRTFVariable(doc, QStringLiteral("ADF")), QStringLiteral("2;4,5"));
        QCOMPARE(WPTGetRTFVariable(doc, QStringLiteral("adf")), QString());
    }

    // WPTLoadFileAsText returns an empty string for a missing file. For a readable file it returns
    // text that loads as the Native format.
    void fileAsText()
    {
        QTemporaryDir dir;
        QCOMPARE(WPTLoadFileAsText(dir.filePath(QStringLiteral("fehlt.tbv"))), QString());
        const QString txt = dir.filePath(QStringLiteral("kopf.txt"));
        QFile f(txt);
        QVERIFY(f.open(QIODevice::WriteOnly));
        // The plain text file has CRLF line ends, and its two lines must come back as two
        // paragraphs separated by "\n".
        f.write("Musterschule\r\nAm Markt 1");
        f.close();
        const QString native = WPTLoadFileAsText(txt);
        Document doc;
        QString error;
        QVERIFY2(LoadDocument(doc, native.toUtf8(), QString(), FileFormat::Native, &error),
                 qPrintable(error));
        QCOMPARE(doc.body()->toPlainText(), QStringLiteral("Musterschule\nAm Markt 1"));
        const QString rtf = dir.filePath(QStringLiteral("kopf.rtf"));
        QFile r(rtf);
        QVERIFY(r.open(QIODevice::WriteOnly));
        // An RTF file is converted as well; its body text "x" is all that remains.
        r.write("{\\rtf1 x}");
        r.close();
        Document fromRtf;
        QVERIFY(LoadDocument(fromRtf, WPTLoadFileAsText(rtf).toUtf8(), QString(), FileFormat::Native, &error));
        QCOMPARE(fromRtf.body()->toPlainText(), QStringLiteral("x"));
        const QString old = dir.filePath(QStringLiteral("alt.tbv"));
        QFile o(old);
        QVERIFY(o.open(QIODevice::WriteOnly));
        // A file starting with this older header yields an empty string rather than text that
        // would load.
        o.write("<!WPTools_Format V=518/>\n<StandardFont wpcss=\"\"/>");
        o.close();
        QCOMPARE(WPTLoadFileAsText(old), QString());
    }

    // An empty display text or an empty choice list makes WPTInsertAuswahltext return false and
    // leaves the body empty.
    void choiceText()
    {
        Document doc;
        QTextCursor c(doc.body());
        QVERIFY(!WPTInsertAuswahltext(c, QString(), QStringLiteral("a,b")));
        QVERIFY(!WPTInsertAuswahltext(c, QStringLiteral("Guten Tag"), QString()));
        QVERIFY(doc.body()->isEmpty());
        QVERIFY(
            WPTInsertAuswahltext(c, QStringLiteral("Guten Tag"), QStringLiteral("Hallo,Tach,\"Moin Moin\"")));
        // Text typed at the same cursor afterwards must not continue the anchor format.
        c.insertText(QStringLiteral(" danach"));
        const QTextFragment first = doc.body()->begin().begin().fragment();
        QCOMPARE(first.text(), QStringLiteral("Guten Tag"));
        QCOMPARE(first.charFormat().anchorHref(), QStringLiteral("Hallo,Tach,\"Moin Moin\""));
        QVERIFY2(!(++doc.body()->begin().begin()).fragment().charFormat().isAnchor(),
                 "the text after it is no link");
    }

    // There are three paragraphs. The selection runs from position 1 into the second block, so it
    // covers blocks 0 and 1 but not block 2.
    void paragraphControl()
    {
        Document doc;
        QTextCursor c(doc.body());
        c.insertText(QStringLiteral("eins"));
        c.insertBlock();
        c.insertText(QStringLiteral("zwei"));
        c.insertBlock();
        c.insertText(QStringLiteral("drei"));
        doc.avoidWidows = true; // only one of the two was on
        QTextCursor sel(doc.body());
        sel.setPosition(1);
        sel.setPosition(doc.body()->findBlockByNumber(1).position() + 1, QTextCursor::KeepAnchor);
        // With only avoidWidows set, orphans still reads as on, so the option counts as on when
        // either document flag is set.
        TQVParagraphControl pc = WPTReadParagraphControl(doc, sel);
        QVERIFY(pc.orphans);
        QVERIFY(!pc.keepWithNext);
        pc.keepWithNext = true;
        pc.keepTogether = true;
        // Applying the options sets both document flags together. keepWithNext and keepTogether go
        // to each selected block, so block 2 is left untouched.
        WPTApplyParagraphControl(doc, sel, pc);
        QVERIFY(doc.avoidWidows && doc.avoidOrphans);
        for (int i : {0, 1})
            QVERIFY(doc.body()->findBlockByNumber(i).blockFormat().boolProperty(PropKeepWithNext));
        QVERIFY(!doc.body()->findBlockByNumber(2).blockFormat().boolProperty(PropKeepWithNext));
        // at the caret only that paragraph; switching off removes both options
        QTextCursor caret(doc.body()->findBlockByNumber(0));
        pc = TQVParagraphControl();
        // A default TQVParagraphControl switches both document flags off. At a bare caret only
        // block 0 loses keepTogether, while block 1 keeps it.
        WPTApplyParagraphControl(doc, caret, pc);
        QVERIFY(!doc.avoidWidows && !doc.avoidOrphans);
        QVERIFY(!doc.body()->findBlockByNumber(0).blockFormat().hasProperty(PropKeepTogether));
        QVERIFY(doc.body()->findBlockByNumber(1).blockFormat().boolProperty(PropKeepTogether));
    }

    // Outside a table all three "in" flags are false, and applying properties changes nothing.
    // This is proved by comparing the native save byte for byte.
    void tableProperties()
    {
        Document doc;
        QTextCursor c(doc.body());
        c.insertText(QStringLiteral("vor der Tabelle"));
        // outside a table nothing can be edited and nothing changes
        TQVTableProperties outside = WPTReadTableProperties(c);
        QVERIFY(!outside.inTable && !outside.inRow && !outside.inCell);
        const QByteArray before = SaveNative(doc);
        outside.tableWidth = 10;
        WPTApplyTableProperties(c, outside);
        QCOMPARE(SaveNative(doc), before);

        c.movePosition(QTextCursor::End);
        QTextTable *t = c.insertTable(2, 3);
        QTextCursor cell = t->cellAt(1, 1).firstCursorPosition();
        TQVTableProperties p = WPTReadTableProperties(cell);
        // Cell (1,1) of a new 2x3 table has no stored cell width, row height or table width.
        QVERIFY(p.inTable && p.inRow && p.inCell);
        QVERIFY(!p.hadCellWidth && !p.hadRowHeight && !p.hadTableWidth);
        p.cellWidth = 2.5;
        p.rowHeight = 1.0;
        p.exactHeight = true;
        p.tableWidth = 12;
        p.tableAlign = 1;
        p.vertAlign = 2;
        WPTApplyTableProperties(cell, p);
        const TQVTableProperties back = WPTReadTableProperties(t->cellAt(1, 1).firstCursorPosition());
        // Lengths are stored in twips, so a width in cm comes back rounded through CmToTwips and
        // TwipsToCm rather than exactly as 2.5.
        QCOMPARE(back.cellWidth, TwipsToCm(CmToTwips(2.5)));
        QCOMPARE(back.rowHeight, TwipsToCm(CmToTwips(1.0)));
        QVERIFY(back.exactHeight);
        // The table width is compared to two decimals: 12 cm times 100 must round to 1200.
        QCOMPARE(qRound(back.tableWidth * 100), 1200);
        QCOMPARE(back.tableAlign, 1);
        QCOMPARE(back.vertAlign, 2);
        // the row's other cells carry the row height, the other row not
        QVERIFY(t->cellAt(1, 2).format().hasProperty(PropRowMinHeight));
        QVERIFY(!t->cellAt(0, 1).format().hasProperty(PropRowMinHeight));
        // the column takes the cell's width
        QCOMPARE(t->format().columnWidthConstraints().at(1).rawValue(), TwipsToLayout(CmToTwips(2.5)));
        // 0 for a value that is there removes it; "oben" removes the alignment
        TQVTableProperties clear = WPTReadTableProperties(t->cellAt(1, 1).firstCursorPosition());
        clear.rowHeight = 0;
        clear.vertAlign = 0;
        clear.tableWidth = 0;
        clear.tableAlign = 0;
        QTextCursor again = t->cellAt(1, 1).firstCursorPosition();
        WPTApplyTableProperties(again, clear);
        QVERIFY(!t->cellAt(1, 2).format().hasProperty(PropRowMinHeight));
        QVERIFY(!t->cellAt(1, 1).format().hasProperty(PropRowExactHeight));
        QVERIFY(!t->cellAt(1, 1).format().hasProperty(QTextFormat::TextVerticalAlignment));
        QVERIFY(!t->format().hasProperty(QTextFormat::FrameWidth));
        QVERIFY(t->cellAt(1, 1).format().hasProperty(PropCellWidth));

        // a cell over two columns of fixed width: the last of them makes up the cell's width
        QTextTableFormat tf = t->format();
        // The columns are fixed at 2, 3 and 4 cm, and cells (0,0) and (0,1) are merged into one
        // cell spanning two columns.
        tf.setColumnWidthConstraints({QTextLength(QTextLength::FixedLength, CmToLayout(2)),
                                      QTextLength(QTextLength::FixedLength, CmToLayout(3)),
                                      QTextLength(QTextLength::FixedLength, CmToLayout(4))});
        t->setFormat(tf);
        t->mergeCells(0, 0, 1, 2);
        QTextCursor inWide = t->cellAt(0, 0).firstCursorPosition();
        TQVTableProperties wide = WPTReadTableProperties(inWide);
        wide.cellWidth = 6;
        // Setting the merged cell to 6 cm keeps the first column at 2 cm and gives the second the
        // rest, about 4 cm, so that both sum to 6. The third column keeps its 4 cm. Values are
        // compared to a tenth of a layout unit.
        WPTApplyTableProperties(inWide, wide);
        const QList<QTextLength> columns = t->format().columnWidthConstraints();
        QCOMPARE(qRound(columns.at(0).rawValue() * 10), qRound(CmToLayout(2) * 10));
        QCOMPARE(qRound((columns.at(0).rawValue() + columns.at(1).rawValue()) * 10),
                 qRound(TwipsToLayout(CmToTwips(6)) * 10));
        QCOMPARE(qRound(columns.at(2).rawValue() * 10), qRound(CmToLayout(4) * 10));
    }

    void optionFlagsAtStart()
    {
        // Flag 5 is changed first so that the reset has something to restore. The reset must bring
        // back exactly these eleven defaults.
        WPTOptionFlags()[5] = true;
        ResetWPTOptionFlags();
        const std::array<bool, 11> expected = {true,  false, true, false, false, false,
                                               false, true,  true, true,  true};
        QVERIFY(WPTOptionFlags() == expected);
    }

    // ---- the letter data object

    void freshLetterAnswersItsDefaults()
    {
        // A fresh letter is dated today and formats Datum as dd.MM.yyyy. It offers the default
        // salutation and a placeholder for the sender's address line. With no recipient data, the
        // address block and the birth date come back empty, and that empty text replaces the
        // caller's "alt".
        TQVBrief b;
        QCOMPARE(b.Datum, QDate::currentDate());
        QCOMPARE(b.GetFieldText(QStringLiteral("Datum"), QString()),
                 QDate::currentDate().toString(QStringLiteral("dd.MM.yyyy")));
        QCOMPARE(b.GetFieldText(QStringLiteral("Briefanrede"), QString()),
                 QStringLiteral("Sehr geehrte Damen und Herren"));
        QCOMPARE(b.GetFieldText(QStringLiteral("AbsenderAdresszeile"), QString()),
                 QStringLiteral("*** Adresszeile ***"));
        QCOMPARE(b.GetFieldText(QStringLiteral("EMPFPostanschrift"), QStringLiteral("alt")), QString());
        QCOMPARE(b.GetFieldText(QStringLiteral("EMPFGeburtsdatum"), QStringLiteral("alt")), QString());
    }

    // These names are not answered by GetFieldText. The lower-case "datum" shows that field names
    // are matched case-sensitively.
    void fieldsNotAnsweredKeepTheirText_data()
    {
        QTest::addColumn<QString>("name");
        for (const char *n : {"EMPFEMail", "EMPFGeschlecht", "AbsenderPostanschrift", "EMPFTitel", "EMPFLand",
                              "EMPFOrtsteil", "datum"})
            QTest::newRow(n) << QString::fromLatin1(n);
    }

    void fieldsNotAnsweredKeepTheirText()
    {
        QFETCH(QString, name);
        TQVBrief b;
        // These two fields are filled on purpose: GetFieldText must return the caller's text even
        // when the letter holds a value for the name.
        b.EMPFEMail = QStringLiteral("x@example.org");
        b.EMPFGeschlecht = QStringLiteral("W");
        QCOMPARE(b.GetFieldText(name, QStringLiteral("alt")), QStringLiteral("alt"));
    }

    // The rows cover the address block's rules. Lines are joined with CRLF, and postcode and town
    // are separated by two spaces. A foreign country prefixes the postcode ("A 1010  Wien"), while
    // "D" is left out. An empty salutation or name line is skipped. With Name2 "Postfach 12 34"
    // the street line is dropped. A house number without a street still forms its own line. A set
    // Postanschrift replaces the whole block.
    void addressBlock_data()
    {
        QTest::addColumn<QString>("postanschrift");
        QTest::addColumn<QStringList>("names"); // Anrede, Name1, Name2, Name3
        QTest::addColumn<QString>("strasse");
        QTest::addColumn<QString>("hausnr");
        QTest::addColumn<QString>("staat");
        QTest::addColumn<QString>("block");
        QTest::newRow("one name line abroad") << QString() << QStringList{"", "Familie Gruber", "", ""} << ""
                                              << ""
                                              << "A" << QStringLiteral("Familie Gruber\r\nA 1010  Wien");
        QTest::newRow("home country is not written")
            << QString() << QStringList{"Frau", "Anna Albers", "", ""} << "Am Markt"
            << "1"
            << "D" << QStringLiteral("Frau\r\nAnna Albers\r\nAm Markt 1\r\n1010  Wien");
        QTest::newRow("Postfach suppresses the street")
            << QString() << QStringList{"", "Schulbuchdienst", "Postfach 12 34", ""} << "Gewerbering"
            << "7"
            << "" << QStringLiteral("Schulbuchdienst\r\nPostfach 12 34\r\n1010  Wien");
        QTest::newRow("house number alone") << QString() << QStringList{"", "X", "", ""} << ""
                                            << "7"
                                            << "" << QStringLiteral("X\r\n7\r\n1010  Wien");
        QTest::newRow("postal address wins")
            << QStringLiteral("Zeile 1\r\nZeile 2") << QStringList{"", "X", "", ""} << "Weg"
            << "1"
            << "" << QStringLiteral("Zeile 1\r\nZeile 2");
    }

    void addressBlock()
    {
        QFETCH(QString, postanschrift);
        QFETCH(QStringList, names);
        QFETCH(QString, strasse);
        QFETCH(QString, hausnr);
        QFETCH(QString, staat);
        QFETCH(QString, block);
        TQVBrief b;
        b.Postanschrift = postanschrift;
        b.EMPFAnrede = names.at(0);
        b.EMPFName1 = names.at(1);
        b.EMPFName2 = names.at(2);
        b.EMPFName3 = names.at(3);
        b.EMPFStrasse = strasse;
        b.EMPFHausNr = hausnr;
        b.EMPFStaat = staat;
        // Postcode and town are the same for every row, so only the lines before them differ.
        b.EMPFPLZ = QStringLiteral("1010");
        b.EMPFOrt = QStringLiteral("Wien");
        QCOMPARE(b.GetFieldText(QStringLiteral("EMPFPostanschrift"), QString()), block);
    }

    // Today is replaced by a fixed date so that the date Clear sets can be checked.
    void clearKeepsTheHeaderLines()
    {
        TQVBrief b;
        b.Today = [] { return QDate(2027, 2, 1); };
        b.Kopfzeile1 = QStringLiteral("K1");
        b.Kopfzeile3 = QStringLiteral("K3");
        b.Betreff = QStringLiteral("Mahnung");
        b.EMPFGeburtsdatum = QDate(2012, 5, 5);
        b.Datum = QDate(2020, 1, 1);
        // Clear keeps the header lines, empties the subject and the birth date, and sets Datum to
        // Today(), which here is 1 February 2027.
        b.Clear();
        QCOMPARE(b.Kopfzeile1, QStringLiteral("K1"));
        QCOMPARE(b.Kopfzeile3, QStringLiteral("K3"));
        QVERIFY(b.Betreff.isEmpty());
        QVERIFY(!b.EMPFGeburtsdatum.isValid());
        QCOMPARE(b.Datum, QDate(2027, 2, 1));
    }

    void recipientFromARow()
    {
        TQVBrief b;
        b.Kopfzeile2 = QStringLiteral("bleibt");
        b.Betreff = QStringLiteral("alt");
        // A MapRow built with false does not change the letter, so Betreff keeps "alt".
        MapRow closed({{QStringLiteral("Name1"), QStringLiteral("X")}}, false);
        b.QVDatenFromDB(&closed);
        QCOMPARE(b.Betreff, QStringLiteral("alt"));
        // The column names are upper case, so reading them works regardless of case. A null
        // BRIEFANREDE must give the default salutation.
        MapRow row({{QStringLiteral("NAME1"), QStringLiteral("Buchhandlung Seitenweise")},
                    {QStringLiteral("STRASSE"), QStringLiteral("Marktstraße")},
                    {QStringLiteral("HAUSNR"), QStringLiteral("12")},
                    {QStringLiteral("PLZ"), QStringLiteral("31134")},
                    {QStringLiteral("ORT"), QStringLiteral("Musterstadt")},
                    {QStringLiteral("TELEFON1"), QStringLiteral("05121 33445")},
                    {QStringLiteral("BRIEFANREDE"), QVariant()},
                    {QStringLiteral("GEBURTSTAG"), QDate(1970, 4, 1)}});
        b.QVDatenFromDB(&row);
        // Reading a row clears the subject but keeps the header lines.
        QCOMPARE(b.Betreff, QString());
        QCOMPARE(b.Kopfzeile2, QStringLiteral("bleibt"));
        QCOMPARE(b.EMPFTelefon, QStringLiteral("05121 33445"));
        // With no salutation or other name lines, the block is the name, then street and number,
        // then postcode and town.
        QCOMPARE(b.GetFieldText(QStringLiteral("EMPFPostanschrift"), QString()),
                 QStringLiteral("Buchhandlung Seitenweise\r\nMarktstraße 12\r\n31134  Musterstadt"));
        QCOMPARE(b.GetFieldText(QStringLiteral("EMPFGeburtsdatum"), QString()), QStringLiteral("01.04.1970"));
        QCOMPARE(b.GetFieldText(QStringLiteral("Briefanrede"), QString()),
                 QStringLiteral("Sehr geehrte Damen und Herren"));
    }
};

QTEST_MAIN(TestLetterHelpers)
#include "tst_letterhelpers.moc"
