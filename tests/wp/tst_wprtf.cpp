// RTF: what we write reads back unchanged; letters from office programs (tables with merged
// cells, lists, pictures, fields, headers) read well; damaged and hostile files are refused
// with a German message, never a crash, and nothing outside the file is ever read.

#include "wp/wpdocument.h"
#include "wp/wpfields.h"
#include "wp/wpformat.h"
#include "wp/wprtf.h"
#include "support_wp.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QProcess>
#include <QtCore/QRandomGenerator>
#include <QtCore/QTemporaryDir>
#include <QtGui/QTextBlock>
#include <QtGui/QTextCursor>
#include <QtGui/QTextDocument>
#include <QtGui/QTextList>
#include <QtGui/QTextTable>
#include <QtTest/QTest>

using namespace kxwp;
using namespace kxwptest;

namespace {

// Reads a fixture file from the "fixtures" folder under the directory named by KX_TEST_SOURCE_DIR.
// If the file can't be opened, the result is an empty array rather than an error, so the test has
// to catch the miss itself, as wordLetterReadsWell does with its isEmpty check before loading.
QByteArray Fixture(const QString &name)
{
    QFile f(QDir(qEnvironmentVariable("KX_TEST_SOURCE_DIR")).filePath(QStringLiteral("fixtures/") + name));
    if (!f.open(QIODevice::ReadOnly))
        return QByteArray();
    return f.readAll();
}

// Collects tables depth first. Each table child frame is appended before the tables found inside
// it, so an outer table always comes ahead of a table nested in one of its cells.
// libreOfficeNestedTableReads relies on this order when it takes first() as the outer table and
// at(1) as the inner one.
QList<QTextTable *> Tables(QTextFrame *frame)
{
    QList<QTextTable *> out;
    // A table nested in a cell is a child frame of the outer table's frame, so recursing into
    // every child frame, tables included, is what finds nested tables.
    for (QTextFrame *f : frame->childFrames()) {
        if (auto *t = qobject_cast<QTextTable *>(f))
            out << t;
        out << Tables(f);
    }
    return out;
}

// Returns a cell's whole text. It selects from the cell's first cursor position to its last one.
QString CellText(QTextTable *t, int row, int column)
{
    const QTextTableCell cell = t->cellAt(row, column);
    QTextCursor c = cell.firstCursorPosition();
    c.setPosition(cell.lastCursorPosition().position(), QTextCursor::KeepAnchor);
    // selectedText marks paragraph breaks with the Unicode paragraph separator. Replacing it with
    // '\n' lets a cell of two paragraphs compare as "a\nb".
    return c.selectedText().replace(QChar::ParagraphSeparator, u'\n');
}

// Scans every block in document order, including blocks inside table cells, and returns the first
// whose text starts with the given string. If none matches, it returns an invalid block, which
// callers check with isValid where a miss is possible.
QTextBlock BlockStartingWith(QTextDocument *doc, const QString &start)
{
    for (QTextBlock b = doc->begin(); b.isValid(); b = b.next()) {
        if (b.text().startsWith(start))
            return b;
    }
    return QTextBlock();
}

// Every load goes through the fixed name "Brief.rtf" with automatic format detection. The name
// appears in refusal messages, and refused() checks for it in the message prefix.
bool Load(Document &doc, const QByteArray &bytes, QString *error)
{
    return LoadDocument(doc, bytes, QStringLiteral("Brief.rtf"), FileFormat::Auto, error);
}

// Builds an expected or input style. The flags string is searched for 'b', 'i' and 'u' anywhere,
// so "biu" sets bold, italic and underline, and an empty string sets none. Spacing values are
// stored exactly as given.
Style MakeStyle(const QString &name, bool paragraph, const QString &font, double size,
                const QString &flags = QString(), Qt::Alignment align = Qt::AlignLeft, int spaceBefore = 0,
                int spaceAfter = 0)
{
    Style st;
    st.name = name;
    st.paragraph = paragraph;
    st.fontName = font;
    st.fontSize = size;
    st.bold = flags.contains(u'b');
    st.italic = flags.contains(u'i');
    st.underline = flags.contains(u'u');
    st.alignment = align;
    st.spaceBefore = spaceBefore;
    st.spaceAfter = spaceAfter;
    return st;
}

// One line per style, for readable failures: name, kind, font, size, b/i/u, alignment, spacing.
QStringList Describe(const QList<Style> &styles)
{
    QStringList out;
    for (const Style &st : styles) {
        QString flags;
        if (st.bold)
            flags += u'b';
        if (st.italic)
            flags += u'i';
        if (st.underline)
            flags += u'u';
        // The fields are joined with '|', and the alignment is written as its integer value. For
        // example, the right-aligned "Betreff" style from everyElementSurvivesRtf reads
        // "Betreff|P|Times New Roman|12.5|bu|2|240|120". A mismatch in any single field then shows
        // plainly in the QCOMPARE output.
        out << QStringLiteral("%1|%2|%3|%4|%5|%6|%7|%8")
                   .arg(st.name, st.paragraph ? QStringLiteral("P") : QStringLiteral("C"), st.fontName)
                   .arg(st.fontSize)
                   .arg(flags)
                   .arg(int(st.alignment))
                   .arg(st.spaceBefore)
                   .arg(st.spaceAfter);
    }
    return out;
}

// Wraps one style in a list so that the data rows of oddStyleSheetsRead can build one expected
// line with first().
QStringList Describe(const Style &st)
{
    return Describe(QList<Style>{st});
}

} // namespace

// m_dir holds the files written by the tests that go through real paths: the unrtf check, the
// editor's own file and the linked-file check. It lives as long as the test object, so every slot
// shares one directory.
class TestWpRtf : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;

private slots:
    // Round trip of a document that holds every element plus two styles. The comparison runs
    // through the native format, so any drift in any element shows up as a byte difference that
    // FirstDifference points to.
    void everyElementSurvivesRtf()
    {
        Document doc;
        BuildFullDocument(doc);
        doc.styles = {MakeStyle(QStringLiteral("Betreff"), true, QStringLiteral("Times New Roman"), 12.5,
                                QStringLiteral("bu"), Qt::AlignRight, 240, 120),
                      MakeStyle(QStringLiteral("Hervorgehoben"), false, QStringLiteral("Arial"), 11,
                                QStringLiteral("i"))};
        const QByteArray rtf = SaveRtf(doc);
        QVERIFY(rtf.startsWith("{\\rtf1\\ansi"));
        // Every byte of the written RTF must be below 0x80. Anything outside ASCII has to be
        // written as an escape.
        for (const char ch : rtf)
            QVERIFY2(uchar(ch) < 0x80, "RTF is written as ASCII");

        Document again;
        QString error;
        QVERIFY2(Load(again, rtf, &error), qPrintable(error));
        const QByteArray expected = SaveNative(doc);
        const QByteArray got = SaveNative(again);
        QVERIFY2(got == expected, qPrintable(FirstDifference(expected, got)));
        // Styles are compared separately because the native comparison alone is not relied on to
        // cover them.
        QCOMPARE(Describe(again.styles), Describe(doc.styles));
        // and once more: nothing drifts
        QVERIFY(SaveRtf(again) == rtf);
    }

    // The rows probe edge values. Spacing of 1 and 999999, sizes of 7.25 and 1637.75 that fall
    // between half points, names with ';', braces, backslashes and characters beyond ASCII, and an
    // empty list.
    void styleListsSurviveRtf_data()
    {
        QTest::addColumn<QList<Style>>("styles");
        const QString arial = QStringLiteral("Arial");
        QTest::newRow("paragraph formats") << QList<Style>{
            MakeStyle(QStringLiteral("Links"), true, arial, 11, QString(), Qt::AlignLeft, 0, 0),
            MakeStyle(QStringLiteral("Mitte"), true, arial, 14, QStringLiteral("b"), Qt::AlignHCenter, 480,
                      0),
            MakeStyle(QStringLiteral("Rechts"), true, arial, 9, QStringLiteral("iu"), Qt::AlignRight, 0, 360),
            MakeStyle(QStringLiteral("Block"), true, arial, 72, QStringLiteral("biu"), Qt::AlignJustify, 1,
                      999999)};
        QTest::newRow("character styles")
            << QList<Style>{MakeStyle(QStringLiteral("Kursiv"), false, arial, 11, QStringLiteral("i")),
                            MakeStyle(QStringLiteral("Code"), false, QStringLiteral("Courier New"), 10.5,
                                      QStringLiteral("bu")),
                            MakeStyle(QStringLiteral("Schlicht"), false, arial, 11)};
        // The RTF font size control counts half points, so these sizes can only come back exactly
        // if the writer keeps the fraction by some other means.
        QTest::newRow("sizes between half points")
            << QList<Style>{MakeStyle(QStringLiteral("Klein"), true, arial, 7.25),
                            MakeStyle(QStringLiteral("Groß"), false, arial, 1637.75, QStringLiteral("b"))};
        QTest::newRow("names and fonts that need escaping") << QList<Style>{
            MakeStyle(QStringLiteral("Brief; Kopf"), true, arial, 11),
            MakeStyle(QStringLiteral("{Klammer} und \\Pfad"), false, arial, 11, QStringLiteral("i")),
            MakeStyle(QStringLiteral("Überschrift – 2 €"), true, QStringLiteral("Schöne Schrift"), 12),
            MakeStyle(QStringLiteral("12 Punkt"), true, arial, 12),
            MakeStyle(QStringLiteral("Ωμέγα"), false, QStringLiteral("Times New Roman"), 11,
                      QStringLiteral("u"))};
        QTest::newRow("no styles") << QList<Style>{};
    }

    void styleListsSurviveRtf()
    {
        QFETCH(QList<Style>, styles);
        // the text's own formats are not touched by the styles
        Document doc;
        QTextCursor c(doc.body());
        QTextCharFormat bold;
        bold.setFontWeight(QFont::Bold);
        c.insertText(QStringLiteral("Betreff: "), bold);
        c.insertText(QStringLiteral("Rückgabe"));
        QTextBlockFormat centred;
        centred.setAlignment(Qt::AlignHCenter);
        c.insertBlock(centred);
        c.insertText(QStringLiteral("Ende"));
        doc.styles = styles;

        const QByteArray rtf = SaveRtf(doc);
        // The style sheet group is present exactly when the list is non-empty, so the "no styles"
        // row expects none.
        QCOMPARE(rtf.contains("\\stylesheet"), !styles.isEmpty());
        Document again;
        QString error;
        QVERIFY2(Load(again, rtf, &error), qPrintable(error));
        QCOMPARE(Describe(again.styles), Describe(styles));
        QVERIFY2(SaveNative(again) == SaveNative(doc),
                 qPrintable(FirstDifference(SaveNative(doc), SaveNative(again))));
    }

    // Reads a fixture produced by an office program and expects only the six visible styles, in
    // sheet order, with their inherited fonts and spacing resolved.
    void officeStyleSheetReads()
    {
        // the styles the user sees, with their formats; nothing of the hidden, linked, table or
        // latent styles and nothing of the style sheet in the text
        Document doc;
        QString error;
        QVERIFY2(Load(doc, Fixture(QStringLiteral("word_stilvorlagen.rtf")), &error), qPrintable(error));
        const QString calibri = QStringLiteral("Calibri");
        const QList<Style> expected = {
            MakeStyle(QStringLiteral("Normal"), true, calibri, 11, QString(), Qt::AlignLeft, 0, 160),
            MakeStyle(QStringLiteral("heading 1"), true, QStringLiteral("Calibri Light"), 16, QString(),
                      Qt::AlignLeft, 240, 0),
            MakeStyle(QStringLiteral("Betreff Elternbrief"), true, QStringLiteral("Arial"), 14,
                      QStringLiteral("b"), Qt::AlignHCenter, 120, 240),
            MakeStyle(QStringLiteral("Hervorhebung"), false, calibri, 11, QStringLiteral("i")),
            MakeStyle(QStringLiteral("Unterstrichen für Namen"), false, QStringLiteral("Times New Roman"), 12,
                      QStringLiteral("u")),
            MakeStyle(QStringLiteral("Grußformel Schule"), true, calibri, 11, QString(), Qt::AlignJustify, 0,
                      160),
        };
        QCOMPARE(Describe(doc.styles), Describe(expected));

        QTextDocument *body = doc.body();
        QCOMPARE(body->toPlainText(), QStringLiteral("Elternbrief\nRückgabe der Lernmittel\n"
                                                     "Bitte geben Sie die Bücher bis Freitag zurück.\n"
                                                     "Mit freundlichen Grüßen"));
        // the paragraphs keep the formats they state themselves
        const QTextBlock title = BlockStartingWith(body, QStringLiteral("Elternbrief"));
        // The title's 16 points is checked on its first fragment. The point size must sit on the
        // text itself and not only on the style.
        QCOMPARE(title.begin().fragment().charFormat().fontPointSize(), 16.0);
        const QTextBlock subject = BlockStartingWith(body, QStringLiteral("Rückgabe"));
        QCOMPARE(subject.blockFormat().alignment() & Qt::AlignHorizontal_Mask, Qt::AlignHCenter);
        QCOMPARE(subject.begin().fragment().charFormat().fontWeight(), int(QFont::Bold));
        const QTextBlock text = BlockStartingWith(body, QStringLiteral("Bitte"));
        bool italic = false;
        // Searches the fragments for one whose whole text is exactly "bis Freitag". If the run
        // were split or merged with its neighbours, italic would stay false and the check would
        // fail.
        for (QTextBlock::iterator it = text.begin(); !it.atEnd(); ++it) {
            if (it.fragment().text() == u"bis Freitag")
                italic = it.fragment().charFormat().fontItalic();
        }
        QVERIFY(italic);

        // written again, the same list comes back
        Document again;
        // Saving and reloading must give back the same six styles. The writer has to emit them in
        // a form its own reader maps to the same list.
        QVERIFY2(Load(again, SaveRtf(doc), &error), qPrintable(error));
        QCOMPARE(Describe(again.styles), Describe(expected));
    }

    // Each row feeds a style sheet fragment into the fixed wrapper of oddStyleSheetsRead and gives
    // the expected style lines. para() defaults to a paragraph style in Arial at 12 points with no
    // flags.
    void oddStyleSheetsRead_data()
    {
        QTest::addColumn<QByteArray>("sheet");
        QTest::addColumn<QStringList>("styles");
        const QString arial = QStringLiteral("Arial");
        const QString courier = QStringLiteral("Courier New");
        auto para = [&](const QString &name, const QString &font = QStringLiteral("Arial"), double size = 12,
                        const QString &flags = QString()) {
            return Describe(MakeStyle(name, true, font, size, flags)).first();
        };
        // The latent style group sits inside the sheet. Its entries must not turn into styles, so
        // only "Eins" remains, and \fs24 gives 12 points because the control counts half points.
        QTest::newRow("latent styles inside the sheet")
            << QByteArray(
                   "{\\stylesheet{\\*\\latentstyles\\lsdstimax376{\\lsdlockedexcept \\lsdqformat1 Normal;"
                   "\\lsdpriority9 heading 1;}}{\\s1\\f0\\fs24 Eins;}}")
            << QStringList{para(QStringLiteral("Eins"))};
        QTest::newRow("entry closed without a semicolon")
            << QByteArray("{\\stylesheet{\\s1\\b Kopf}}")
            << QStringList{para(QStringLiteral("Kopf"), arial, 12, QStringLiteral("b"))};
        QTest::newRow("text after the name")
            << QByteArray("{\\stylesheet{\\s1 Eins; danach}}") << QStringList{para(QStringLiteral("Eins"))};
        // Names differing only in case count as duplicates. Only the first, "Brief", is kept,
        // whatever kind or format the later ones carry.
        QTest::newRow("a name repeated in other case")
            << QByteArray("{\\stylesheet{\\s1 Brief;}{\\s2\\b BRIEF;}{\\*\\cs3\\i brief;}}")
            << QStringList{para(QStringLiteral("Brief"))};
        QTest::newRow("empty and blank names")
            << QByteArray("{\\stylesheet{\\s1 ;}{\\s2    ;}{\\s3\\tab ;}{\\s4 Vier;}}")
            << QStringList{para(QStringLiteral("Vier"))};
        // The name limit lies between these two lengths: the 100-character name is kept and the
        // 101-character one is dropped.
        QTest::newRow("names of 100 and 101 characters")
            << QByteArray("{\\stylesheet{\\s1 ") + QByteArray(100, 'a') + ";}{\\s2 " + QByteArray(101, 'b') +
                   ";}}"
            << QStringList{para(QString(100, u'a'))};
        // Nested groups inside the entry are skipped. The text around them joins into the name
        // "Zwei Teil", and the empty {\b} group adds nothing.
        QTest::newRow("groups inside an entry")
            << QByteArray(
                   "{\\stylesheet{\\s2{\\*\\unbekannt M\\'fcll}{\\keycode \\shift x} Zwei{\\b} Teil;}}")
            << QStringList{para(QStringLiteral("Zwei Teil"))};
        QTest::newRow("section and table styles are left out")
            << QByteArray(
                   "{\\stylesheet{\\ds5 Abschnitt;}{\\*\\ts6\\tsrowd\\trpaddl108 Tabelle;}{\\s7 Sieben;}}")
            << QStringList{para(QStringLiteral("Sieben"))};
        // "Kind" takes Courier New at 15 points (\fs30 halved) from style 1, which it is based on,
        // and adds italic. "Frei" names a base style 9 that doesn't exist, so it keeps the
        // defaults plus underline as a character style.
        QTest::newRow("font and size from the style it is based on")
            << QByteArray("{\\stylesheet{\\s1\\f1\\fs30 Basis;}{\\s2\\sbasedon1\\i "
                          "Kind;}{\\*\\cs3\\sbasedon9\\ul Frei;}}")
            << QStringList{para(QStringLiteral("Basis"), courier, 15),
                           para(QStringLiteral("Kind"), courier, 15, QStringLiteral("i")),
                           Describe(MakeStyle(QStringLiteral("Frei"), false, arial, 12, QStringLiteral("u")))
                               .first()};
        QTest::newRow("a font the table lacks and a font name too long")
            << QByteArray("{\\stylesheet{\\s1\\f7\\fs20 Ohne;}{\\s2\\f2\\fs20 Lang;}}")
            << QStringList{para(QStringLiteral("Ohne"), arial, 10), para(QStringLiteral("Lang"), arial, 10)};
        QTest::newRow("two style sheets")
            << QByteArray("{\\stylesheet{\\s1 Eins;}}{\\stylesheet{\\s1 Zwei;}}")
            << QStringList{para(QStringLiteral("Eins")), para(QStringLiteral("Zwei"))};
        QTest::newRow("unicode and code page in a name")
            << QByteArray("{\\stylesheet{\\s1\\uc1 Gro\\u223?e \\'dcberschrift;}}")
            << QStringList{para(QStringLiteral("Große Überschrift"))};
    }

    void oddStyleSheetsRead()
    {
        QFETCH(QByteArray, sheet);
        QFETCH(QStringList, styles);
        // The wrapper is a font table with \f0 Arial, \f1 Courier New and \f2 with a name of 150
        // 'x' characters, then the sheet, then one paragraph. The paragraph proves the sheet never
        // leaks into the body text.
        const QByteArray bytes = "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Arial;}{\\f1 Courier New;}{\\f2 " +
                                 QByteArray(150, 'x') + ";}}\r\n" + sheet + "\r\n\\pard Text\\par}";
        Document doc;
        QString error;
        QVERIFY2(Load(doc, bytes, &error), qPrintable(error));
        QCOMPARE(Describe(doc.styles), styles);
        QCOMPARE(doc.body()->toPlainText(), QStringLiteral("Text"));
    }

    // Generates 20000 style entries in a single sheet. The reader keeps the first 500, so the last
    // style is S500, and the body text still reads.
    void hostileStyleSheetsAreBounded()
    {
        // a huge number of styles: the first 500 are kept, quickly
        QByteArray many = "{\\rtf1{\\fonttbl{\\f0 Arial;}}{\\stylesheet";
        for (int i = 1; i <= 20000; ++i)
            many += "{\\s" + QByteArray::number(i) + "\\f0\\fs20 S" + QByteArray::number(i) + ";}";
        many += "}\\pard Text\\par}";
        Document doc;
        QString error;
        QVERIFY2(Load(doc, many, &error), qPrintable(error));
        QCOMPARE(doc.styles.size(), 500);
        QCOMPARE(doc.styles.last().name, QStringLiteral("S500"));
        QCOMPARE(doc.body()->toPlainText(), QStringLiteral("Text"));

        // a name that never ends runs to the end of the file: no style, no text
        Document open;
        // A 4 MiB name with no closing ';' or brace runs to the end of the input. The load still
        // succeeds but yields neither a style nor text.
        QVERIFY2(Load(open, "{\\rtf1{\\stylesheet{\\s1 " + QByteArray(4 * 1024 * 1024, 'x'), &error),
                 qPrintable(error));
        QVERIFY(open.styles.isEmpty());
        QVERIFY(open.body()->isEmpty());
    }

    // The document declares code page 1252: its characters are written as "\'xx", which every
    // reader knows; a character outside it as "\uN" with a stand-in of the code page that a
    // reader without Unicode shows instead. Both read back as they were.
    void charactersAreWrittenInTheDeclaredCodePage_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QByteArray>("written");
        QTest::newRow("ä") << QStringLiteral("ä") << QByteArray("\\'e4");
        QTest::newRow("ö") << QStringLiteral("ö") << QByteArray("\\'f6");
        QTest::newRow("ü") << QStringLiteral("ü") << QByteArray("\\'fc");
        QTest::newRow("Ä") << QStringLiteral("Ä") << QByteArray("\\'c4");
        QTest::newRow("Ö") << QStringLiteral("Ö") << QByteArray("\\'d6");
        QTest::newRow("Ü") << QStringLiteral("Ü") << QByteArray("\\'dc");
        QTest::newRow("ß") << QStringLiteral("ß") << QByteArray("\\'df");
        QTest::newRow("euro") << QStringLiteral("€") << QByteArray("\\'80");
        QTest::newRow("low quote") << QStringLiteral("„") << QByteArray("\\'84");
        QTest::newRow("high quote") << QStringLiteral("“") << QByteArray("\\'93");
        QTest::newRow("en dash") << QStringLiteral("–") << QByteArray("\\'96");
        // The no-break space is written as the RTF control symbol \~ rather than as a code page
        // byte.
        QTest::newRow("no-break space") << QStringLiteral("\u00A0") << QByteArray("\\~");
        // outside the code page: the letter without its accent, else "?"
        QTest::newRow("o double acute") << QStringLiteral("ő") << QByteArray("\\u337\\'6f");
        QTest::newRow("u with caron and dots") << QStringLiteral("ǚ") << QByteArray("\\u474\\'fc");
        QTest::newRow("l stroke") << QStringLiteral("Ł") << QByteArray("\\u321\\'4c");
        QTest::newRow("minus sign") << QStringLiteral("−") << QByteArray("\\u8722\\'2d");
        QTest::newRow("not equal") << QStringLiteral("≠") << QByteArray("\\u8800\\'3f");
        QTest::newRow("outside the BMP") << QStringLiteral("😀") << QByteArray("\\u-10179\\'3f\\u-8704\\'3f");
    }
    void charactersAreWrittenInTheDeclaredCodePage()
    {
        QFETCH(QString, text);
        QFETCH(QByteArray, written);
        Document doc;
        QTextCursor c(doc.body());
        c.insertText(QStringLiteral("M") + text + QStringLiteral("ller"));
        const QByteArray rtf = SaveRtf(doc);
        QVERIFY(rtf.startsWith("{\\rtf1\\ansi\\ansicpg1252"));
        QVERIFY2(rtf.contains("M" + written + "ller"), rtf.constData());
        for (const char ch : rtf)
            QVERIFY2(uchar(ch) < 0x80, "RTF is written as ASCII");
        Document again;
        QString error;
        QVERIFY2(Load(again, rtf, &error), qPrintable(error));
        // toRawText is used because toPlainText turns the no-break space into an ordinary space,
        // which would hide whether it survived.
        QCOMPARE(again.body()->toRawText(), QStringLiteral("M") + text + QStringLiteral("ller"));
    }

    // What other programs wrote: code page bytes and Unicode with its stand-ins read alike.
    void codePageBytesAndUnicodeRead()
    {
        Document doc;
        QString error;
        QVERIFY2(Load(doc,
                      "{\\rtf1\\ansi\\ansicpg1252\\uc1{\\fonttbl{\\f0\\fnil\\fcharset0 Arial;}}\\f0 "
                      "M\\u252?ller M\\'fcller \\u8364\\'80 "
                      "{\\uc2\\u337\\'6f\\'6fK}\\u8222?Gr\\'f6\\'dfe\\'93\\par}",
                      &error),
                 qPrintable(error));
        QCOMPARE(doc.body()->toPlainText(), QStringLiteral("Müller Müller € őK„Größe“"));
    }

    // A reader without Unicode (unrtf's text output knows only the code page) shows the German
    // letters, and the stand-ins for the rest; one with Unicode shows every character.
    void otherReadersShowTheLetter()
    {
        // Writes a real .rtf file and runs the external unrtf program on it in text and HTML
        // modes. The file must be readable by a reader other than this one.
        Document doc;
        QTextCursor c(doc.body());
        c.insertText(QStringLiteral("Familie Müller, Größe Ä Ö Ü ä ö ü ß, Kőszeg"));
        c.insertBlock();
        c.insertText(QStringLiteral("„Leihgebühr“ – 5 €"));
        const QString path = m_dir.filePath(QStringLiteral("Umlaute.rtf"));
        QString error;
        QVERIFY2(SaveDocumentFile(doc, path, FileFormat::Auto, &error), qPrintable(error));

        // Runs unrtf with a 60-second limit. On a start failure, a timeout, a crash or a non-zero
        // exit code, it returns an explanatory message in place of the output. The contains checks
        // below then fail and print that message.
        auto unrtf = [&](const QString &mode) -> QByteArray {
            QProcess p;
            p.start(QStringLiteral("unrtf"), {mode, path});
            if (!p.waitForFinished(60000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
                return QByteArray("unrtf (scripts/packages.txt) failed: ") + p.errorString().toUtf8();
            return p.readAllStandardOutput();
        };
        // the text output is in Latin-1
        const QString text = QString::fromLatin1(unrtf(QStringLiteral("--text")));
        // The text mode knows only the code page, so ő appears as its fallback 'o' ("Koszeg"),
        // while the German letters come through unchanged.
        QVERIFY2(text.contains(QStringLiteral("Familie Müller, Größe Ä Ö Ü ä ö ü ß, Koszeg")),
                 qPrintable(text));
        QVERIFY2(text.contains(QStringLiteral("Leihgebühr")), qPrintable(text));
        const QByteArray html = unrtf(QStringLiteral("--html"));
        QVERIFY2(
            html.contains("Familie M&uuml;ller, Gr&ouml;&szlig;e &Auml; &Ouml; &Uuml; &auml; &ouml; &uuml; "
                          "&szlig;, K&#337;szeg"),
            html.constData());
        QVERIFY2(html.contains("&bdquo;Leihgeb&uuml;hr&ldquo; &ndash; 5 "), html.constData());
        QVERIFY2(html.contains("&euro;"), html.constData()); // unrtf closes the font before it
    }

    void fileOfTheEditorReadsBackUnchanged()
    {
        // a letter with fields that span paragraphs, a merged table in a field, an edit field and
        // a field whose markers differ in format: the forms our own words keep exact
        Document doc;
        QTextCursor c(doc.body());
        c.insertText(QStringLiteral("Anschrift: "));
        InsertField(c, QStringLiteral("PostanschriftEB@schueler"), MergeFieldKind(),
                    QStringLiteral("Familie Muster\nHauptstr. 1\n12345 Musterstadt"));
        c.insertBlock();
        InsertField(c, QStringLiteral("Bemerkung"), EditFieldKind());
        c.insertText(QStringLiteral(" Ende"));
        c.insertBlock();
        QTextCharFormat big;
        big.setFontPointSize(16.5);
        big.setFontFamilies({QStringLiteral("Courier New")});
        big.setFontCapitalization(QFont::SmallCaps);
        big.setFontOverline(true);
        c.insertText(QStringLiteral("Groß"), big);
        InsertTextObject(c, QStringLiteral("DATUM"));
        InsertTextObject(c, QStringLiteral("SEITENZAHL"));
        // A text object with a value and an extra argument, next to two objects without them,
        // covers both forms in the round trip.
        InsertTextObject(c, QStringLiteral("ANKREUZFELD"), QStringLiteral("true"), QStringLiteral("_QVSAKF#Ja"));
        QTextBlockFormat bf;
        bf.setLineHeight(115, QTextBlockFormat::ProportionalHeight);
        bf.setPageBreakPolicy(QTextFormat::PageBreak_AlwaysAfter);
        bf.setHeadingLevel(2);
        bf.setTabPositions({QTextOption::Tab(600, QTextOption::DelimiterTab, u'.')});
        c.insertBlock(bf);
        c.insertText(QStringLiteral("Summe\t1.234"));
        // Document variables, landscape orientation and orphan control also have to survive,
        // because they are part of the native comparison.
        doc.setVariable(QStringLiteral("HG"), QStringLiteral("logo.png;100;200;300;400"));
        doc.setVariable(QStringLiteral("RM4"), QStringLiteral("50;50;50;50"));
        doc.page.landscape = true;
        doc.avoidOrphans = true;

        const QString path = m_dir.filePath(QStringLiteral("Brief.RTF"));
        QString error;
        QVERIFY2(SaveDocumentFile(doc, path, FileFormat::Auto, &error), qPrintable(error));
        QFile f(path);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QVERIFY(f.readAll().startsWith("{\\rtf1"));
        Document again;
        QVERIFY2(LoadDocumentFile(again, path, FileFormat::Auto, &error), qPrintable(error));
        const QByteArray expected = SaveNative(doc);
        const QByteArray got = SaveNative(again);
        QVERIFY2(got == expected, qPrintable(FirstDifference(expected, got)));
        QCOMPARE(FieldText(again.body(), FindFields(again.body()).first()),
                 QStringLiteral("Familie Muster\nHauptstr. 1\n12345 Musterstadt"));
    }

    void wordLetterReadsWell()
    {
        // The letter fixture is checked to be non-empty before loading, so a missing fixture fails
        // here rather than further down.
        const QByteArray bytes = Fixture(QStringLiteral("word_elternbrief.rtf"));
        QVERIFY(!bytes.isEmpty());
        Document doc;
        QString error;
        QVERIFY2(Load(doc, bytes, &error), qPrintable(error));
        QTextDocument *body = doc.body();

        // page and variables
        QCOMPARE(doc.page.marginLeft, 1417);
        QCOMPARE(doc.page.headerMargin, 708);
        QCOMPARE(doc.variable(QStringLiteral("FLZMK")), QStringLiteral("10,5;21"));
        QVERIFY(doc.avoidWidows && doc.avoidOrphans);
        QCOMPARE(body->defaultFont().family(), QStringLiteral("Arial"));
        QCOMPARE(body->defaultFont().pointSizeF(), 11.0);

        // the merge field without the name Word shows in it
        const QList<FieldRange> fields = FindFields(body);
        QCOMPARE(fields.size(), 1);
        QCOMPARE(fields.first().name, QStringLiteral("Vorname@schueler"));
        // The merge field's shown text is empty. The placeholder the office program displays in it
        // must not be taken over as text.
        QCOMPARE(FieldText(body, fields.first()), QString());
        const QTextBlock first = body->begin();
        QVERIFY2(first.text().startsWith(QStringLiteral("Liebe Eltern von ")), qPrintable(first.text()));
        QCOMPARE(first.begin().fragment().charFormat().fontWeight(), int(QFont::Bold));
        QCOMPARE(first.blockFormat().alignment() & Qt::AlignHorizontal_Mask, Qt::AlignJustify);

        // umlauts in the code page, the euro as \u with its fallback skipped, a hyperlink
        const QTextBlock text = first.next();
        QVERIFY2(text.text().contains(QStringLiteral("für das Schuljahr")), qPrintable(text.text()));
        QVERIFY2(text.text().contains(QStringLiteral("Die Gebühr beträgt 12,50 €.")), qPrintable(text.text()));
        bool link = false;
        // Exactly the fragment that carries the link is expected to read "unserer Seite", with its
        // address and a pure blue foreground. Any other anchor fragment would fail the text
        // comparison.
        for (QTextBlock::iterator it = text.begin(); !it.atEnd(); ++it) {
            const QTextCharFormat f = it.fragment().charFormat();
            if (f.isAnchor()) {
                link = true;
                QCOMPARE(it.fragment().text(), QStringLiteral("unserer Seite"));
                QCOMPARE(f.anchorHref(), QStringLiteral("https://www.example.org/lernmittel"));
                QCOMPARE(f.foreground().color(), QColor(0, 0, 255));
            }
        }
        QVERIFY(link);

        // two lists: bullets, then numbers; the list's text ("·", "1.") is not text of ours
        const QTextBlock bullet = BlockStartingWith(body, QStringLiteral("Buchrücken"));
        QVERIFY(bullet.isValid());
        QVERIFY(bullet.textList());
        QCOMPARE(bullet.textList()->format().style(), QTextListFormat::ListDisc);
        QCOMPARE(bullet.next().text(), QStringLiteral("Namen eintragen"));
        // Both bullet paragraphs must belong to the same list object, and the numbered list must
        // be a separate object with two items and no left margin of its own.
        QCOMPARE(bullet.next().textList(), bullet.textList());
        const QTextBlock number = BlockStartingWith(body, QStringLiteral("Erster Schritt"));
        QVERIFY(number.textList());
        QCOMPARE(number.textList()->format().style(), QTextListFormat::ListDecimal);
        QVERIFY(number.textList() != bullet.textList());
        QCOMPARE(number.textList()->count(), 2);
        QVERIFY(!number.blockFormat().hasProperty(QTextFormat::BlockLeftMargin));

        // the table: header row, a cell merged down, a cell merged across, shading and lines
        const QList<QTextTable *> tables = Tables(body->rootFrame());
        QCOMPARE(tables.size(), 1);
        QTextTable *t = tables.first();
        QCOMPARE(t->rows(), 3);
        QCOMPARE(t->columns(), 3);
        QCOMPARE(t->format().headerRowCount(), 1);
        QCOMPARE(CellText(t, 0, 1), QStringLiteral("Titel"));
        QCOMPARE(CellText(t, 1, 2), QStringLiteral("24,90 €"));
        // The row-span and column-span checks cover the vertical merge in column 0 and the
        // horizontal merge in row 2. The merged row-2 cell's text is read at column 1, its first
        // column.
        QCOMPARE(t->cellAt(1, 0).rowSpan(), 2);
        QCOMPARE(t->cellAt(2, 1).columnSpan(), 2);
        QCOMPARE(CellText(t, 2, 1), QStringLiteral("Mathematik 5 (Arbeitsheft, ohne Preis)"));
        QCOMPARE(t->cellAt(0, 0).format().background().color(), QColor(217, 217, 217));
        QCOMPARE(t->cellAt(1, 0).format().toTableCellFormat().verticalAlignment(), QTextCharFormat::AlignMiddle);
        QVERIFY(t->format().border() > 0);
        const QList<QTextLength> widths = t->format().columnWidthConstraints();
        QCOMPARE(widths.size(), 3);
        // The middle column's width constraint must be more than twice the first one's. This only
        // shows that the widths from the file were kept as distinct values.
        QVERIFY(widths.at(1).rawValue() > widths.at(0).rawValue() * 2);

        // the PNG picture at its size (600 x 300 twips), the metafile copy left out
        QCOMPARE(doc.imageNames().size(), 1);
        const QTextBlock picture = BlockStartingWith(body, QString(QChar::ObjectReplacementCharacter));
        QVERIFY(picture.isValid());
        const QTextImageFormat img = picture.begin().fragment().charFormat().toImageFormat();
        QVERIFY(img.isValid());
        // 600 × 300 twips at 1440 twips per inch and 96 pixels per inch gives 600 / 1440 × 96 = 40
        // by 300 / 1440 × 96 = 20.
        QCOMPARE(qRound(img.width()), 40);
        QCOMPARE(qRound(img.height()), 20);
        QVERIFY(picture.text().endsWith(QStringLiteral("Logo der Schule")));

        // nothing of the theme, the style sheet or the document's information
        const QString plain = body->toPlainText();
        // None of the theme data, the style names or the document information may show up in the
        // body text.
        QVERIFY(!plain.contains(QStringLiteral("504b03")));
        QVERIFY(!plain.contains(QStringLiteral("Normal")));
        QVERIFY(!plain.contains(QStringLiteral("Sekretariat;")));
        QVERIFY(plain.endsWith(QStringLiteral("Mit freundlichen Grüßen")));

        // header and footer with a page number
        QVERIFY(doc.part(Part::Header));
        QCOMPARE(doc.part(Part::Header)->toPlainText(), QStringLiteral("Musterschule – Sekretariat"));
        QVERIFY(doc.part(Part::Footer));
        // The footer holds exactly one text object, named PAGE. Since the file has no first-page
        // header, that part must stay absent.
        const QList<TextObjectInfo> objects = TextObjects(doc.part(Part::Footer));
        QCOMPARE(objects.size(), 1);
        QCOMPARE(objects.first().name, QStringLiteral("PAGE"));
        QVERIFY(!doc.part(Part::FirstHeader));

        // the style the user sees; the hidden default paragraph font is left out
        QCOMPARE(Describe(doc.styles),
                 Describe(MakeStyle(QStringLiteral("Normal"), true, QStringLiteral("Arial"), 11, QString(),
                                    Qt::AlignLeft, 0, 160)));
    }

    // Reads a fixture with a centred 14-point title, a three-item bullet list, red text and a
    // two-item numbered list. The list markers and the metafile picture must not reach the
    // document.
    void wordPadListsRead()
    {
        Document doc;
        QString error;
        QVERIFY2(Load(doc, Fixture(QStringLiteral("wordpad_rueckgabe.rtf")), &error), qPrintable(error));
        QTextDocument *body = doc.body();
        const QTextBlock title = body->begin();
        QCOMPARE(title.text(), QStringLiteral("Rückgabe der Lernmittel"));
        QCOMPARE(title.blockFormat().alignment() & Qt::AlignHorizontal_Mask, Qt::AlignHCenter);
        QCOMPARE(title.begin().fragment().charFormat().fontPointSize(), 14.0);
        const QTextBlock deutsch = BlockStartingWith(body, QStringLiteral("Deutsch"));
        QVERIFY(deutsch.textList());
        QCOMPARE(deutsch.textList()->format().style(), QTextListFormat::ListDisc);
        QCOMPARE(deutsch.textList()->count(), 3);
        const QTextBlock math = BlockStartingWith(body, QStringLiteral("Mathematik"));
        QCOMPARE(math.begin().fragment().charFormat().foreground().color(), QColor(255, 0, 0));
        const QTextBlock abgeben = BlockStartingWith(body, QStringLiteral("Abgeben"));
        QVERIFY(abgeben.textList());
        QCOMPARE(abgeben.textList()->format().style(), QTextListFormat::ListDecimal);
        QCOMPARE(abgeben.textList()->count(), 2);
        // The bullet marker "·" from the list's own text must not appear anywhere in the body.
        QVERIFY(!body->toPlainText().contains(QStringLiteral("·")));
        QVERIFY(doc.imageNames().isEmpty()); // a metafile: not drawn, not kept
        QCOMPARE(body->lastBlock().text(), QStringLiteral("Ende"));
    }

    // Reads a fixture with a table nested inside the second cell of a one-row outer table.
    // Tables() returns the outer table first, so at(1) is the nested one.
    void libreOfficeNestedTableReads()
    {
        Document doc;
        QString error;
        QVERIFY2(Load(doc, Fixture(QStringLiteral("libreoffice_leihvertrag.rtf")), &error), qPrintable(error));
        QTextDocument *body = doc.body();
        QCOMPARE(body->begin().text(), QStringLiteral("Leihvertrag mobiles Endgerät"));
        // The title paragraph must keep its keep-with-next flag, stored under PropKeepWithNext.
        QVERIFY(body->begin().blockFormat().boolProperty(PropKeepWithNext));
        QCOMPARE(body->defaultFont().family(), QStringLiteral("Liberation Serif"));
        const QList<QTextTable *> tables = Tables(body->rootFrame());
        QCOMPARE(tables.size(), 2);
        QTextTable *outer = tables.first();
        QCOMPARE(outer->rows(), 1);
        QCOMPARE(outer->columns(), 2);
        QCOMPARE(CellText(outer, 0, 0), QStringLiteral("Gerät"));
        QTextTable *inner = tables.at(1);
        QCOMPARE(inner->rows(), 1);
        QCOMPARE(inner->columns(), 2);
        QCOMPARE(CellText(inner, 0, 0), QStringLiteral("Ladegerät"));
        QCOMPARE(CellText(inner, 0, 1), QStringLiteral("Tasche"));
        QCOMPARE(inner->cellAt(0, 0).format().background().color(), QColor(255, 255, 204));
        QVERIFY(outer->cellAt(0, 1).firstCursorPosition().block().text().startsWith(QStringLiteral("Zubehör")));
        QCOMPARE(body->lastBlock().text(), QStringLiteral("Unterschrift: ______________"));
        QCOMPARE(Describe(doc.styles),
                 Describe(QList<Style>{
                     MakeStyle(QStringLiteral("Standard"), true, QStringLiteral("Liberation Serif"), 12),
                     MakeStyle(QStringLiteral("Überschrift"), true, QStringLiteral("Liberation Sans"), 14,
                               QString(), Qt::AlignLeft, 240, 120)}));
    }

    // Each row gives input that must be refused and the phrase the refusal message must contain.
    // The limits probed are nesting depth, 200 columns, 5000 rows, data running past the end of
    // the file, and 16 MB pictures.
    void refused_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("reason");
        // The 500 nested braces inside a style entry must hit the depth limit as well. Being
        // inside the style sheet must not let them bypass it.
        QTest::newRow("groups nested too deep in a style")
            << QByteArray("{\\rtf1{\\stylesheet{\\s1 ") + QByteArray(500, '{') + "Name;" +
                   QByteArray(500, '}') + "}"
            << QStringLiteral("zu tief verschachtelt");
        QTest::newRow("groups nested too deep")
            << QByteArray("{\\rtf1 ") + QByteArray(500, '{') + "x" + QByteArray(500, '}') + "}"
            << QStringLiteral("zu tief verschachtelt");
        QByteArray deep = "{\\rtf1 ";
        // Each paragraph raises the table nesting level by one through \itap, up to 10, which
        // exceeds the allowed table depth.
        for (int d = 1; d <= 10; ++d)
            deep += "\\pard\\intbl\\itap" + QByteArray::number(d) + " x\\nestcell ";
        QTest::newRow("tables nested too deep") << deep + "}" << QStringLiteral("zu tief verschachtelt");
        QByteArray wide = "{\\rtf1 \\trowd";
        // 201 \cellx controls define one column more than the 200 allowed.
        for (int c = 1; c <= 201; ++c)
            wide += "\\cellx" + QByteArray::number(c * 100);
        QTest::newRow("too many columns") << wide + "\\intbl a\\cell\\row}" << QStringLiteral("200 Spalten");
        QByteArray tall = "{\\rtf1 ";
        // The loop runs for r = 0 through 5000, so it writes 5001 one-cell rows, one more than the
        // limit.
        for (int r = 0; r <= 5000; ++r)
            tall += "\\trowd\\cellx500\\pard\\intbl a\\cell\\row\n";
        QTest::newRow("too many rows") << tall + "}" << QStringLiteral("5000 Zeilen");
        // \bin999999 announces far more binary bytes than the file holds, so the refusal names the
        // end of the file.
        QTest::newRow("binary data past the end")
            << QByteArray("{\\rtf1 {\\pict\\pngblip\\bin999999 abc}}") << QStringLiteral("Ende der Datei");
        // 16777217 is 16 × 1024 × 1024 + 1, one byte over 16 MB, and the data that follows is
        // really that long. The size check itself must refuse it, not a premature end of the file.
        QTest::newRow("picture above 16 MB")
            << QByteArray("{\\rtf1 {\\pict\\pngblip\\bin16777217 ") + QByteArray(16777217 + 4, 'a') + "}}"
            << QStringLiteral("16 MB");
    }

    void refused()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, reason);
        Document doc;
        // The document already holds "alt" before the load. After a refusal the body must be
        // empty, holding neither the old text nor a partly read new one.
        QTextCursor(doc.body()).insertText(QStringLiteral("alt"));
        QString error;
        QVERIFY(!Load(doc, bytes, &error));
        QVERIFY2(error.startsWith(QStringLiteral("Die Datei „Brief.rtf“ kann nicht gelesen werden: ")),
                 qPrintable(error));
        QVERIFY2(error.contains(reason), qPrintable(error));
        QVERIFY(doc.body()->isEmpty());
    }

    // Each malformed input is only loaded, and its result is ignored. Finishing the loop without a
    // crash is the check. Afterwards the first case must load successfully with a bounded page
    // width and its text intact.
    void oddInputIsReadWithoutHarm()
    {
        // huge and negative numbers, cut files, stray braces: read as far as it goes
        const QByteArray cases[] = {
            "{\\rtf1 \\paperw99999999999\\margl-5\\fs99999999 Text \\u-99999999 ? \\'zz\\uc99999 x}",
            "{\\rtf1 {\\fonttbl{\\f0 Arial;}}{\\colortbl;\\red300\\green-1\\blue2;}\\cf9\\f7 abc",
            "{\\rtf1 }}}}} nach dem Ende",
            "{\\rtf1 \\trowd\\cellx-100\\cellx-200\\intbl a\\cell b\\cell c\\cell\\row \\clvmrg\\cellx100\\row}",
            "{\\rtf1 {\\field{\\*\\fldinst MERGEFIELD}{\\fldrslt }} {\\field{\\*\\fldinst}}{\\field}}",
            "{\\rtf1 {\\*\\docvar {nur ein Teil}} {\\*\\docvar }x}",
            "{\\rtf1 {\\pict\\pngblip 89504e47zz}{\\pict\\dibitmap0 00}}",
        };
        for (const QByteArray &bytes : cases) {
            Document doc;
            QString error;
            LoadDocument(doc, bytes, QStringLiteral("x.rtf"), FileFormat::Auto, &error);
        }
        Document doc;
        QString error;
        QVERIFY(Load(doc, cases[0], &error));
        QVERIFY(doc.page.width <= 200000);
        QVERIFY(doc.body()->toPlainText().startsWith(QStringLiteral("Text")));
    }

    // Writes a picture and a text file next to the test and references them by path through
    // INCLUDEPICTURE, INCLUDETEXT and a linked object. Only the results stored in the RTF may
    // appear, and no image may be added.
    void linkedFilesAreNotFollowed()
    {
        // a picture and a text named by a path are not read; only what the file holds shows
        const QString picture = m_dir.filePath(QStringLiteral("geheim.png"));
        QFile p(picture);
        QVERIFY(p.open(QIODevice::WriteOnly));
        p.write(PngBytes(Qt::green));
        p.close();
        const QString text = m_dir.filePath(QStringLiteral("geheim.txt"));
        QFile t(text);
        QVERIFY(t.open(QIODevice::WriteOnly));
        t.write("GEHEIM");
        t.close();
        const QByteArray bytes = "{\\rtf1 {\\field{\\*\\fldinst INCLUDEPICTURE \"" + picture.toUtf8() +
                                 "\" \\\\d}{\\fldrslt Bild}} {\\field{\\*\\fldinst INCLUDETEXT \"" + text.toUtf8() +
                                 "\"}{\\fldrslt Text}} {\\object\\objlink{\\*\\objdata 0102}{\\result Ergebnis}}}";
        Document doc;
        QString error;
        QVERIFY2(Load(doc, bytes, &error), qPrintable(error));
        QVERIFY(doc.imageNames().isEmpty());
        QCOMPARE(doc.body()->toPlainText(), QStringLiteral("Bild Text Ergebnis"));
    }

    // Appends the office letter fixture to a full document's RTF, then damages copies of it. The
    // fixed seed 4711 makes the 300 rounds repeat the same damage on every run.
    void damagedCopiesOfALetterNeverCrash()
    {
        Document source;
        BuildFullDocument(source);
        const QByteArray rtf = SaveRtf(source) + Fixture(QStringLiteral("word_elternbrief.rtf"));
        QRandomGenerator random(4711);
        int read = 0;
        for (int round = 0; round < 300; ++round) {
            QByteArray bytes = rtf;
            // Each round makes 1 to 8 changes. Each change either overwrites a byte, removes up to
            // 39 bytes, inserts an opening brace with a random control word, or cuts the file off
            // at a random position.
            const int changes = 1 + int(random.bounded(8));
            for (int i = 0; i < changes; ++i) {
                const qsizetype at = random.bounded(int(bytes.size()));
                switch (random.bounded(4)) {
                case 0:
                    bytes[at] = char(random.bounded(256));
                    break;
                case 1:
                    bytes.remove(at, random.bounded(40));
                    break;
                case 2:
                    bytes.insert(at, "{\\" + QByteArray::number(random.bounded(100000)));
                    break;
                default:
                    bytes.truncate(at);
                    break;
                }
            }
            Document doc;
            QString error;
            // Each damaged copy must either load or be refused with a non-empty message.
            if (Load(doc, bytes, &error))
                ++read;
            else
                QVERIFY2(!error.isEmpty(), "a refusal says why");
        }
        // At least one damaged copy must still load. The reader has to keep going where it can,
        // instead of refusing everything that is damaged.
        QVERIFY(read > 0);
    }
};

QTEST_MAIN(TestWpRtf)
#include "tst_wprtf.moc"
