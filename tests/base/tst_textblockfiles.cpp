// The text-block files without the database: the TBS stream written byte for byte as the
// earlier program wrote it (a hand-computed file), read back, and refused whole when damaged;
// the CSV, Excel and dBase files read back by the import readers (a dBase export also through
// symbolic links); and the texts of blocks (variables, gender forms, line breaks, codes,
// pasted-table variables).

#include "base/tagstream.h"
#include "base/textblockfiles.h"
#include "base/textblocktext.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QTemporaryDir>
#include <QtTest/QTest>

namespace {

// An import sink that keeps every row handed to it, in order. AppendRow always answers true, so no
// reader is stopped by the sink.
class Rows : public IImportSink
{
public:
    bool AppendRow(const TQVImportRow &row) override
    {
        rows << row;
        return true;
    }
    QList<TQVImportRow> rows;
};

// Builds one text-block record. The grade range defaults to 0 to 0, and the collection number is
// left as the record sets it.
TQVTextBlockRecord block(const QString &code, const QString &text, const QString &area, int rating, int from = 0,
                         int to = 0)
{
    TQVTextBlockRecord b;
    b.code = code;
    b.text = text;
    b.area = area;
    b.rating = rating;
    b.gradeFrom = from;
    b.gradeTo = to;
    return b;
}

// Blanks are stripped before QByteArray::fromHex, so the expected bytes can be written in readable
// groups.
QByteArray hex(const char *h)
{
    return QByteArray::fromHex(QByteArray(h).replace(' ', ""));
}

// Joins code, text, area and rating with "|", so a whole imported row can be checked with one
// comparison.
QString rowText(const TQVImportRow &r)
{
    return r.value(QStringLiteral("KZ")).toString() + u'|' + r.value(QStringLiteral("Text")).toString() + u'|' +
           r.value(QStringLiteral("Fachbereich")).toString() + u'|' + r.value(QStringLiteral("Wertung")).toString();
}

// The pupil values used by the text tests: the gender under test, plus a first name and a surname
// for the two pupil variables.
TQVTextBlockValues pupil(const QString &gender)
{
    TQVTextBlockValues v;
    v.gender = gender;
    v.variables = {{QStringLiteral("<Schülervorname>"), QStringLiteral("Lisa")},
                   {QStringLiteral("<Schülername>"), QStringLiteral("Brandt")}};
    return v;
}

} // namespace

// m_dir lives as long as the test object, so every function writes its files into the same
// temporary folder.
class TestTextBlockFiles : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;

    // Names may hold a subfolder, as in "sub/zwei.tbs". Nothing here creates that folder, so
    // WriteTbsFile has to.
    QString path(const char *name) const { return m_dir.filePath(QString::fromLatin1(name)); }

private slots:
    // ---- the TBS stream

    void tbsFileOfTwoPlainBlocksIsByteExact()
    {
        // The header is a short string with tag 06 and a length byte of 0x12 = 18, the length of
        // "Textbausteine - V1", followed by a byte 01. Each block is three short strings (code,
        // text, area), then three one-byte integers with tag 02 (rating, grade from, grade to).
        // Block 2's "Ok" therefore has length 02, and its grades 1 and 4 become 02 01 02 04.
        const QByteArray expected = hex("06 12") + "Textbausteine - V1" + hex("01") +
                                    // block 1: "1", "Gut", "Fach", 5, 0, 0
                                    hex("06 01") + "1" + hex("06 03") + "Gut" + hex("06 04") + "Fach" +
                                    hex("02 05 02 00 02 00") +
                                    // block 2: "2", "Ok", "Fach", 0, 1, 4
                                    hex("06 01") + "2" + hex("06 02") + "Ok" + hex("06 04") + "Fach" +
                                    hex("02 00 02 01 02 04") +
                                    // list end, "ENDE"
                                    hex("00 06 04") + "ENDE";
        const QList<TQVTextBlockRecord> blocks{block(QStringLiteral("1"), QStringLiteral("Gut"), QStringLiteral("Fach"), 5),
                                               block(QStringLiteral("2"), QStringLiteral("Ok"), QStringLiteral("Fach"), 0, 1, 4)};
        // Three checks on the same bytes: the bytes built in memory, the written file, and the
        // parse back into records.
        QCOMPARE(TbsBytes(blocks), expected);

        QString error;
        QVERIFY2(WriteTbsFile(path("sub/zwei.tbs"), blocks, &error), qPrintable(error));
        QFile f(path("sub/zwei.tbs"));
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), expected);

        QList<TQVTextBlockRecord> read;
        // The grade range comes back, not only the texts.
        QVERIFY2(ParseTbs(expected, read, &error), qPrintable(error));
        QCOMPARE(read.size(), 2);
        QCOMPARE(read.at(1).text, QStringLiteral("Ok"));
        QCOMPARE(read.at(1).gradeFrom, 1);
        QCOMPARE(read.at(1).gradeTo, 4);
    }

    void valuesTakeTheirShortestForm_data()
    {
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<QByteArray>("bytes");
        // Tag 12 is UTF-16 with a 32-bit little-endian count of units, 14 is UTF-8 with a 32-bit
        // byte count, 06 has a single length byte and 0C a 32-bit length. "Bär" takes 4 bytes in
        // UTF-8 against 6 in UTF-16, so UTF-8 wins. "ä" alone takes 2 bytes either way, and UTF-16
        // is chosen. Past 255 bytes a length byte no longer fits, so 06 FF becomes 0C 00010000.
        QTest::newRow("empty text: UTF-16, count 0") << QVariant(QString()) << hex("12 00000000");
        QTest::newRow("Bär: UTF-8, 4 bytes") << QVariant(QStringLiteral("Bär")) << hex("14 04000000 42 C3A4 72");
        QTest::newRow("ä alone: UTF-16, count 1") << QVariant(QStringLiteral("ä")) << hex("12 01000000 E400");
        QTest::newRow("CJK: UTF-16") << QVariant(QStringLiteral("日本")) << hex("12 02000000 E565 2C67");
        QTest::newRow("255 ASCII bytes: short string")
            << QVariant(QString(255, u'a')) << (hex("06 FF") + QByteArray(255, 'a'));
        QTest::newRow("256 ASCII bytes: long string")
            << QVariant(QString(256, u'a')) << (hex("0C 00010000") + QByteArray(256, 'a'));
        // Integers use tag 02 for one byte, 03 for two and 04 for four, all little-endian and
        // signed. -128 still fits in 80, 200 needs 03 C800, -129 is 0xFF7F and so 7F FF, and 32768
        // needs four bytes.
        QTest::newRow("5") << QVariant(5) << hex("02 05");
        QTest::newRow("-128") << QVariant(-128) << hex("02 80");
        QTest::newRow("200") << QVariant(200) << hex("03 C800");
        QTest::newRow("-129") << QVariant(-129) << hex("03 7FFF");
        QTest::newRow("32768") << QVariant(32768) << hex("04 00800000");
        QTest::newRow("-32769") << QVariant(-32769) << hex("04 FF7FFFFF");
    }
    void valuesTakeTheirShortestForm()
    {
        QFETCH(QVariant, value);
        QFETCH(QByteArray, bytes);
        TaggedStreamWriter w;
        // The QVariant's type picks the writer. Integer rows hold an int, so toInt keeps them
        // exact.
        if (value.typeId() == QMetaType::QString)
            w.writeString(value.toString());
        else
            w.writeInteger(value.toInt());
        // Both sides are compared as spaced hex text, so a failure prints bytes that can be read.
        QCOMPARE(w.data().toHex(' '), bytes.toHex(' '));
        // and the reader of the earlier version's files reads it back
        TaggedStreamReader r(w.data());
        if (value.typeId() == QMetaType::QString) {
            QString s;
            QVERIFY(r.readString(s));
            QCOMPARE(s, value.toString());
        } else {
            qint32 n = 0;
            QVERIFY(r.readInteger(n));
            QCOMPARE(n, value.toInt());
        }
        // The reader must use up exactly the bytes written, leaving nothing over.
        QVERIFY(r.atEnd());
    }

    void deletedBlocksAreNotWritten()
    {
        // The area "*DEL*" marks block A, and TbsBytes leaves it out, so parsing finds only B.
        const QByteArray bytes = TbsBytes({block(QStringLiteral("A"), QStringLiteral("weg"), QStringLiteral("*DEL*"), 0),
                                           block(QStringLiteral("B"), QStringLiteral("bleibt"), QString(), 0)});
        QList<TQVTextBlockRecord> read;
        QVERIFY(ParseTbs(bytes, read, nullptr));
        QCOMPARE(read.size(), 1);
        QCOMPARE(read.first().code, QStringLiteral("B"));
    }

    // A damaged file gives its message and no block at all, whatever its lengths claim.
    void damagedTbsFilesAreRefusedWhole_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("wrongSignature");
        // Two intact blocks; the damaged rows below are cut or changed from them.
        const QByteArray good = TbsBytes({block(QStringLiteral("1"), QStringLiteral("Text eins"), QStringLiteral("D"), 1),
                                          block(QStringLiteral("2"), QStringLiteral("Text zwei"), QStringLiteral("D"), 2)});
        QByteArray sig = good;
        // Index 0 is tag 06 and index 1 the length byte, so index 2 is the signature's first
        // letter.
        sig[2] = 't'; // "textbausteine - V1"
        QTest::newRow("signature differs in one letter") << sig << true;
        // The wrong-signature flag is expected only for these first three rows: a changed
        // signature, bytes that are no stream, and an empty file.
        QTest::newRow("no stream at all") << QByteArray("PK\x03\x04 zip") << true;
        QTest::newRow("empty file") << QByteArray() << true;
        QTest::newRow("cut in the second block") << good.left(good.size() - 20) << false;
        // The last 7 bytes are 00 06 04 and "ENDE". Cutting 6 keeps the list's end byte 00 but
        // loses the closing text.
        QTest::newRow("cut before the closing text") << good.left(good.size() - 6) << false;
        // 0x7FFFFFFF claims about 2 GB while only three bytes follow, so the reader must refuse
        // before trusting that length.
        QByteArray longLength = hex("06 12") + "Textbausteine - V1" + hex("01 0C FFFFFF7F") + "abc";
        QTest::newRow("long string claims 2 GB") << longLength << false;
        // 0x3FFFFFFF UTF-16 units would be about 2 GB of text, followed here by two bytes.
        QByteArray wideCount = hex("06 12") + "Textbausteine - V1" + hex("01 12 FFFFFF3F") + "ab";
        QTest::newRow("UTF-16 string claims a billion units") << wideCount << false;
        // FEFFFFFF read as a signed 32-bit value is -2.
        QByteArray negative = hex("06 12") + "Textbausteine - V1" + hex("01 14 FEFFFFFF") + "ab";
        QTest::newRow("negative length") << negative << false;
        // After the code string comes tag 10 with eight bytes where the text's string tag belongs.
        QByteArray wrongTag = hex("06 12") + "Textbausteine - V1" + hex("01 06 01") + "1" + hex("10 0000000000000000");
        QTest::newRow("a money value where a text belongs") << wrongTag << false;
        // This is one whole block (code "1", text "T", empty area, three zeros), and then the data
        // ends without the 00 that closes the list.
        QByteArray noEnd = hex("06 12") + "Textbausteine - V1" + hex("01") + hex("06 01") + "1" + hex("06 01") + "T" +
                           hex("06 00 02 00 02 00 02 00");
        QTest::newRow("list without its end") << noEnd << false;
    }
    void damagedTbsFilesAreRefusedWhole()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(bool, wrongSignature);
        // The list starts with one record, so a refusal can be seen to leave it as it was, without
        // partly read blocks added.
        QList<TQVTextBlockRecord> read{block(QStringLiteral("x"), QStringLiteral("vorher"), QString(), 0)};
        QString error;
        bool wrong = false;
        // The wrong flag tells a foreign file from a damaged one. A damaged file keeps it false.
        QVERIFY(!ParseTbs(bytes, read, &error, &wrong));
        QVERIFY(!error.isEmpty());
        QCOMPARE(wrong, wrongSignature);
        QCOMPARE(read.size(), 1); // untouched

        const QString file = path("kaputt.tbs");
        QFile f(file);
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
        f.close();
        Rows sink;
        TQVImportRun run;
        // The import reader must refuse the same bytes from a file, hand over no row, and leave
        // exactly one message: one text for a wrong signature, another containing "beschädigt" for
        // damage.
        QVERIFY(!TQVTextBlockTbsReader().Read(file, sink, run));
        QVERIFY(sink.rows.isEmpty());
        QCOMPARE(run.messages.size(), 1);
        if (wrongSignature)
            QCOMPARE(run.messages.first().text, QStringLiteral("Ungültiges Format der Textbausteindatei"));
        else
            QVERIFY(run.messages.first().text.contains(QStringLiteral("beschädigt")));
    }

    void tbsReaderHandsOverEveryBlockAndStopsWhenCancelled()
    {
        QList<TQVTextBlockRecord> blocks;
        // Five blocks whose rating equals their number, so the third row reads "3|Text 3|D|3".
        for (int i = 1; i <= 5; ++i)
            blocks << block(QString::number(i), QStringLiteral("Text %1").arg(i), QStringLiteral("D"), i);
        QString error;
        QVERIFY(WriteTbsFile(path("fuenf.tbs"), blocks, &error));
        Rows all;
        TQVImportRun run;
        QVERIFY(TQVTextBlockTbsReader().Read(path("fuenf.tbs"), all, run));
        QCOMPARE(all.rows.size(), 5);
        QCOMPARE(rowText(all.rows.at(2)), QStringLiteral("3|Text 3|D|3"));
        // A TBS file carries no collection number, so the row has no SammlungID key at all.
        QVERIFY(!all.rows.first().contains(QStringLiteral("SammlungID")));

        Rows some;
        TQVImportRun stopping;
        // The callback answers false once two rows are done. The reader then keeps those two rows
        // and sets cancelled, and Read still returns true: a cancel is not a failure.
        stopping.progress = [](qint64 done, qint64) { return done < 2; };
        QVERIFY(TQVTextBlockTbsReader().Read(path("fuenf.tbs"), some, stopping));
        QVERIFY(stopping.cancelled);
        QCOMPARE(some.rows.size(), 2);
    }

    // ---- the other files read back by their readers

    void csvIsWindows1252WithSemicolonsReplaced()
    {
        // CSV bytes are Windows-1252 with a header line and CRLF line ends, and the ";" in the
        // text became ",".
        const QByteArray bytes = TextBlocksCsvBytes(
            {block(QStringLiteral("Ü1"), QStringLiteral("Fleißig; pünktlich"), QStringLiteral("Verhalten"), 2)});
        // The literal is split after \xDC because a C++ hex escape would otherwise swallow the
        // following "1" as another hex digit.
        QCOMPARE(bytes, QByteArray("K\xFCrzel;Text;Gruppe;Wertung\r\n\xDC" "1;Flei\xDFig, p\xFCnktlich;Verhalten;2\r\n"));
    }

    void exportedFilesReadBack_data()
    {
        // The file name's extension picks both the writer and, through ImportReaderForFile, the
        // reader. .txt is written by the CSV writer.
        QTest::addColumn<QString>("file");
        QTest::newRow("CSV") << QStringLiteral("liste.csv");
        QTest::newRow("TXT") << QStringLiteral("liste.txt");
        QTest::newRow("Excel") << QStringLiteral("liste.xlsx");
        QTest::newRow("dBase") << QStringLiteral("liste.dbf");
        QTest::newRow("TBS") << QStringLiteral("liste.tbs");
    }
    void exportedFilesReadBack()
    {
        QFETCH(QString, file);
        QList<TQVTextBlockRecord> blocks{
            block(QStringLiteral("1"), QStringLiteral("Zeile eins\r\nZeile zwei"), QStringLiteral("Deutsch"), 3),
            block(QStringLiteral("Maß"), QStringLiteral("\"Zitat\" am Anfang; Ende"), QString(), 0),
            block(QStringLiteral("3"), QStringLiteral("<Er/Sie> arbeitet gründlich."), QStringLiteral("Ärger"), 9)};
        // Only the first block gets collection 4. The dBase row checks that it comes back.
        blocks[0].collection = 4;
        const QString target = m_dir.filePath(file);
        QString error;
        // The reader list holds one reader per format, and ImportReaderForFile picks the one for
        // the target file.
        TQVImportReaders readers;
        readers.push_back(std::make_unique<TQVTextBlockTbsReader>());
        readers.push_back(std::make_unique<TQVTextBlockDbfReader>());
        readers.push_back(std::make_unique<TQVTextBlockXlsxReader>());
        readers.push_back(std::make_unique<TQVTextBlockCsvReader>());
        bool written = false;
        if (file.endsWith(QLatin1String(".xlsx")))
            written = WriteTextBlocksXlsx(target, blocks, &error);
        else if (file.endsWith(QLatin1String(".dbf")))
            written = WriteTextBlocksDbf(target, blocks, &error);
        else if (file.endsWith(QLatin1String(".tbs")))
            written = WriteTbsFile(target, blocks, &error);
        else
            written = WriteTextBlocksCsv(target, blocks, &error);
        QVERIFY2(written, qPrintable(error));
        // A null reader would mean no reader in the list accepts the exported file.
        IImportReader *reader = ImportReaderForFile(readers, target);
        QVERIFY(reader);
        Rows sink;
        TQVImportRun run;
        QVERIFY(reader->Read(target, sink, run));
        QCOMPARE(sink.rows.size(), 3);
        // the CSV keeps its one rule: a ";" in a value became ","
        const QString quote = file.endsWith(QLatin1String(".csv")) || file.endsWith(QLatin1String(".txt"))
                                  ? QStringLiteral("\"Zitat\" am Anfang, Ende")
                                  : QStringLiteral("\"Zitat\" am Anfang; Ende");
        // The Excel round trip returns the block's CRLF as a single "\n". The other formats keep
        // "\r\n".
        const QString lineBreak = file.endsWith(QLatin1String(".xlsx")) ? QStringLiteral("\n") : QStringLiteral("\r\n");
        QCOMPARE(rowText(sink.rows.at(0)), QStringLiteral("1|Zeile eins") + lineBreak + QStringLiteral("Zeile zwei|Deutsch|3"));
        // An empty area reads back empty and rating 0 reads back as "0" in every format.
        QCOMPARE(rowText(sink.rows.at(1)), QStringLiteral("Maß|") + quote + QStringLiteral("||0"));
        QCOMPARE(rowText(sink.rows.at(2)), QStringLiteral("3|<Er/Sie> arbeitet gründlich.|Ärger|9"));
        // a dBase file of the export brings its collection numbers along
        if (file.endsWith(QLatin1String(".dbf")))
            QCOMPARE(sink.rows.at(0).value(QStringLiteral("SammlungID")).toInt(), 4);
    }

    void dbaseFileCarriesTheGermanOemCodePage()
    {
        QString error;
        QVERIFY(WriteTextBlocksDbf(path("oem.dbf"), {block(QStringLiteral("ä"), QStringLiteral("Öl"), QString(), 1)}, &error));
        QFile f(path("oem.dbf"));
        QVERIFY(f.open(QIODevice::ReadOnly));
        // Only the 32-byte dBase header is read.
        const QByteArray head = f.read(32);
        QCOMPARE(quint8(head.at(0)), quint8(0x8B)); // dBase IV with memo file
        // Header byte 29 is the dBase language driver mark. The test expects 0x10 there, the value
        // its name ties to the German OEM code page.
        QCOMPARE(quint8(head.at(29)), quint8(0x10));
        // The memo file carries the table's base name with .dbt beside the .dbf.
        QVERIFY(QFile::exists(path("oem.dbt")));
    }

    // A dBase export to a name that is a symbolic link (or a link to a link) writes the table
    // where the link leads and its memo file beside that table: a reader of the real table
    // finds the texts, the links stay links, and nothing is left beside them.
    void dbaseExportThroughLinksKeepsTheMemoBesideTheTable_data()
    {
        // The data rows cover a direct link and a chain of two links in different folders.
        QTest::addColumn<QStringList>("links"); // each a link to the next; the last one's target is the table
        QTest::newRow("link") << QStringList{QStringLiteral("export/Bausteine.dbf")};
        QTest::newRow("link to a link")
            << QStringList{QStringLiteral("export/Kette.dbf"), QStringLiteral("zwischen/Bausteine.dbf")};
    }
    void dbaseExportThroughLinksKeepsTheMemoBesideTheTable()
    {
        QFETCH(QStringList, links);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        // The real table lives in its own folder "daten", apart from the links' folders.
        const QString table = dir.filePath(QStringLiteral("daten/Textbausteine.dbf"));
        QVERIFY(QDir().mkpath(dir.filePath(QStringLiteral("daten"))));
        QString error;
        // an older export at the real place, with a memo of its own
        QVERIFY2(
            WriteTextBlocksDbf(
                table, {block(QStringLiteral("alt"), QStringLiteral("Der alte Text"), QString(), 1)}, &error),
            qPrintable(error));
        QStringList paths;
        for (const QString &l : links)
            paths << dir.filePath(l);
        // Each link's folder is made first. A link points to the next path, and the last one
        // points to the table.
        for (int i = 0; i < paths.size(); ++i) {
            QVERIFY(QDir().mkpath(QFileInfo(paths.at(i)).absolutePath()));
            const QString to = i + 1 < paths.size() ? paths.at(i + 1) : table;
            // relative, as a user would make it
            QVERIFY(QFile::link(QFileInfo(paths.at(i)).dir().relativeFilePath(to), paths.at(i)));
        }

        // The second block is a text of 300 "ä" with an empty area.
        const QList<TQVTextBlockRecord> blocks{block(QStringLiteral("1"),
                                                     QStringLiteral("Arbeitet zuverlässig mit."),
                                                     QStringLiteral("Deutsch"), 2),
                                               block(QStringLiteral("2"), QString(300, u'ä'), QString(), 3)};
        // The export is written by the first link's name, so it has to follow the whole chain.
        QVERIFY2(WriteTextBlocksDbf(paths.first(), blocks, &error), qPrintable(error));

        // the links still lead to the table
        for (int i = 0; i < paths.size(); ++i) {
            const QFileInfo link(paths.at(i));
            QVERIFY2(link.isSymLink(), qPrintable(paths.at(i)));
            // symLinkTarget gives the absolute path of the relative target. The expected value is
            // still the next link, or the table, so no link was replaced by a file.
            QCOMPARE(link.symLinkTarget(),
                     QFileInfo(i + 1 < paths.size() ? paths.at(i + 1) : table).absoluteFilePath());
            // A memo named after the link's own base name must not appear beside any link.
            QVERIFY2(
                !QFileInfo::exists(
                    QFileInfo(paths.at(i)).dir().filePath(link.completeBaseName() + QStringLiteral(".dbt"))),
                "a memo file beside a link");
        }
        // The memo ends up beside the real table, under the table's base name.
        QVERIFY(QFileInfo::exists(dir.filePath(QStringLiteral("daten/Textbausteine.dbt"))));
        // read back by the real table's name and by the link's: the new memo texts
        for (const QString &source : {table, paths.first()}) {
            TQVTextBlockDbfReader reader;
            Rows sink;
            TQVImportRun run;
            QVERIFY2(reader.Read(source, sink, run), qPrintable(source));
            QCOMPARE(sink.rows.size(), 2);
            QCOMPARE(rowText(sink.rows.at(0)), QStringLiteral("1|Arbeitet zuverlässig mit.|Deutsch|2"));
            QCOMPARE(rowText(sink.rows.at(1)),
                     QStringLiteral("2|") + QString(300, u'ä') + QStringLiteral("||3"));
        }
    }

    void filesWithoutCodeOrTextColumnsHoldNoBlocks()
    {
        // A CSV file with other columns and no code or text column.
        QFile f(path("fremd.csv"));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("Name;Vorname\r\nBrandt;Lisa\r\n");
        f.close();
        Rows sink;
        TQVImportRun run;
        // The CSV reader fails without rows and names the file in its first message.
        QVERIFY(!TQVTextBlockCsvReader().Read(path("fremd.csv"), sink, run));
        QVERIFY(sink.rows.isEmpty());
        QCOMPARE(run.messages.first().text,
                 QStringLiteral("Die Datei \"fremd.csv\" enthält keine verwendbaren Textbausteine."));
    }

    // ---- the texts

    void variablesGenderFormsAndLineBreaks_data()
    {
        // Rules shown by the rows: "M" or "m" takes the part before the slash and any other gender
        // the part after, so "<in/>" gives "in" for M. Variables are replaced before gender forms,
        // so "<sein/ihr>" is resolved in the same pass. A "<" without a closing ">", a ">" before
        // "<", a piece without a slash and an unclosed piece all stay as written.
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("gender");
        QTest::addColumn<QString>("expected");
        QTest::newRow("male") << "<Er/Sie> lernt." << "M" << "Er lernt.";
        QTest::newRow("male, lower case") << "<Er/Sie> lernt." << "m" << "Er lernt.";
        QTest::newRow("female") << "<Er/Sie> lernt." << "W" << "Sie lernt.";
        QTest::newRow("no gender") << "<Er/Sie> lernt." << "" << "Sie lernt.";
        QTest::newRow("empty female part, male") << "Schüler<in/> der Klasse" << "M" << "Schülerin der Klasse";
        QTest::newRow("empty female part, female") << "Schüler<in/> der Klasse" << "W" << "Schüler der Klasse";
        QTest::newRow("variables first") << "<Schülervorname> <Schülername>: <sein/ihr> Heft" << "W"
                                          << "Lisa Brandt: ihr Heft";
        QTest::newRow("a lone < stays") << "Note < 3, <Er/Sie> übt" << "M" << "Note < 3, Er übt";
        QTest::newRow("> before < stays") << "a > b <Er/Sie>" << "W" << "a > b Sie";
        QTest::newRow("piece without slash stays") << "<Schulname3> und <Er/Sie>" << "W" << "<Schulname3> und Sie";
        QTest::newRow("unclosed piece") << "<Er/Sie" << "M" << "<Er/Sie";
        // A trailing CRLF is dropped and the one inside becomes "\n".
        QTest::newRow("final line break removed") << "eins\r\nzwei\r\n" << "M" << "eins\nzwei";
        // "#" and a lone "\r" each become a line break and drop exactly one blank after them, so
        // two blanks before "drei" leave one.
        QTest::newRow("hash is a line break, one blank dropped") << "eins# zwei\r  drei" << "M"
                                                                 << "eins\nzwei\n drei";
        // A text starting with "{\rtf1" is returned unchanged, variables, gender forms and "#"
        // included.
        QTest::newRow("RTF unchanged") << "{\\rtf1 <Schülername> <Er/Sie>#}" << "M"
                                       << "{\\rtf1 <Schülername> <Er/Sie>#}";
    }
    void variablesGenderFormsAndLineBreaks()
    {
        QFETCH(QString, text);
        QFETCH(QString, gender);
        QFETCH(QString, expected);
        // The pupil's values supply the gender under test and the two name variables.
        QCOMPARE(ResolveTextBlockText(text, pupil(gender)), expected);
    }

    void formattedBlocksAreListedByTheirCode()
    {
        // A block is listed as "[Textblock]", a blank and its code when its format is given as RTF
        // or its text starts as RTF. The fourth argument replaces the blank. Otherwise the plain
        // text itself is listed.
        QCOMPARE(TextBlockListText(QStringLiteral("R1"), QStringLiteral("plain"), QStringLiteral("RTF")),
                 QStringLiteral("[Textblock] R1"));
        QCOMPARE(TextBlockListText(QStringLiteral("R1"), QStringLiteral("{\\rtf1 x}"), QString(), QStringLiteral("  ")),
                 QStringLiteral("[Textblock]  R1"));
        QCOMPARE(TextBlockListText(QStringLiteral("R1"), QStringLiteral("plain"), QString()), QStringLiteral("plain"));
    }

    void codesAndPastedTables()
    {
        // Each of ",", blank, "-", ".", "/", "!" and "*" becomes "+", giving eight codes joined by
        // "+". Letters, umlauts, "ß", "_" and an existing "+" pass unchanged.
        QCOMPARE(TextBlockCodeEntry(QStringLiteral("1,2 3-4.5/6!7*8")), QStringLiteral("1+2+3+4+5+6+7+8"));
        QCOMPARE(TextBlockCodeEntry(QStringLiteral("A+b_ß")), QStringLiteral("A+b_ß"));
        for (QChar c : QStringLiteral("09AZaz_ÄÖÜäöüß"))
            QVERIFY2(TextBlockCodeCharAllowed(c), qPrintable(QString(c)));
        // The disallowed set includes "+", so a "+" is accepted in a code entry but not as a
        // single typed code character.
        for (QChar c : QStringLiteral("- #+.,/€"))
            QVERIFY2(!TextBlockCodeCharAllowed(c), qPrintable(QString(c)));
        // Known bracketed column names become pupil variables, with [Name] as the surname. An
        // unknown name such as [x] only changes its brackets to <x>.
        QCOMPARE(ConvertTableVariables(QStringLiteral("[Vorname] [Nachname]/[Name] -> [Folgeklasse] am [Wiederbeginn] [x]")),
                 QStringLiteral("<Schülervorname> <Schülername>/<Schülername> -> <SchülerNeueStufe> am <Konferenzdatum> <x>"));
    }
};

// QTEST_GUILESS_MAIN runs the test with a QCoreApplication and no GUI.
QTEST_GUILESS_MAIN(TestTextBlockFiles)
#include "tst_textblockfiles.moc"
