/*
 * Tests the dBase reader and writer of base/dbase against tables built byte by byte in the
 * anonymous namespace: buildDbf lays out header, 32-byte field descriptors, records and end marker
 * from a DbfSpec, rec and the padding helpers form records, and dbtFile forms dBase IV memo files.
 * Each reading slot writes its fixture into a temporary folder, opens it with TDbfReader and
 * compares values, code pages, memos, deletion, progress and error texts. The writing slots create
 * tables with TDbfWriter, check the bytes against this own reading of the format and read them
 * back. A writer's file only takes its place once finish() succeeds.
 */
#include "base/dbase/dbasefile.h"
#include "base/dbase/dbfcodepage.h"

#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtCore/QRegularExpression>
#include <QtCore/QStringDecoder>
#include <QtCore/QTemporaryDir>
#include <QtCore/QtEndian>
#include <QtTest/QTest>

#include <limits>

// The fixtures are built byte by byte here, independently of the writer, so that the reader
// is checked against hand-made files and the writer's files against a parser of the test.
namespace {

struct FieldDef
{
    QByteArray name;
    char type;
    // One byte only: a character field wider than 255 puts its high byte into decimals, as the
    // over-255 row of readValue_data does with 44 and 1 for 300.
    quint8 length;
    quint8 decimals = 0;
    quint8 flags = 0; // FoxPro field flags (0x01 system field)
};

// Describes a whole table; the -1 defaults let buildDbf derive count and lengths, and setting them
// writes the inconsistent headers of the damaged-file rows.
struct DbfSpec
{
    // 0x03 is a dBase III table without memo; the memo tests set 0x83, 0x8B or 0xF5, and 0x30
    // carries the binary field types.
    quint8 version = 0x03;
    // Header byte 29, which the reader maps to a code page; 0 names none.
    quint8 languageDriver = 0x00;
    quint8 tableFlags = 0;
    QList<FieldDef> fields;
    QList<QByteArray> records; // whole records, deleted flag included
    qint64 count = -1;         // header's record count; -1: the number of records
    int headerLength = -1;     // -1: computed
    int recordLength = -1;     // -1: 1 + field lengths
    QByteArray afterFieldList; // bytes after the 0x0D mark (FoxPro back link)
    // When false no 0x0D closes the field list, which with a short headerLength gives a cut field
    // list.
    bool terminator = true;
};

// Little-endian encoders for the 2- and 4-byte header values.
QByteArray le16(quint16 v)
{
    QByteArray b(2, '\0');
    qToLittleEndian(v, b.data());
    return b;
}

QByteArray le32(quint32 v)
{
    QByteArray b(4, '\0');
    qToLittleEndian(v, b.data());
    return b;
}

// Big-endian, for the .fpt memo header and block values.
QByteArray be32(quint32 v)
{
    QByteArray b(4, '\0');
    qToBigEndian(v, b.data());
    return b;
}

// Reads little-endian values from a written file at a byte offset; the caller keeps pos and the
// value's bytes inside the array.
quint16 u16At(const QByteArray &b, int pos)
{
    return qFromLittleEndian<quint16>(b.constData() + pos);
}

quint32 u32At(const QByteArray &b, int pos)
{
    return qFromLittleEndian<quint32>(b.constData() + pos);
}

// Lays out version, last-update year since 1900, month and day, record count (4 bytes), header and
// record length (2 bytes each), 16 zero bytes, table flags at 28, language driver at 29, two zero
// bytes, then the descriptors, 0x0D, afterFieldList, the records and the 0x1A end marker.
QByteArray buildDbf(const DbfSpec &s)
{
    // One byte for the deletion flag plus all field lengths: NAME C10 and NR N5 give 16.
    int recordLength = 1;
    for (const FieldDef &f : s.fields)
        recordLength += f.length;
    if (s.recordLength >= 0)
        recordLength = s.recordLength;
    QByteArray fieldList;
    for (const FieldDef &f : s.fields) {
        QByteArray d(32, '\0');
        d.replace(0, f.name.size(), f.name);
        d[11] = f.type;
        d[16] = char(f.length);
        d[17] = char(f.decimals);
        d[18] = char(f.flags);
        fieldList += d;
    }
    if (s.terminator)
        fieldList += char(0x0D);
    fieldList += s.afterFieldList;
    // The default covers the 32-byte header and everything in fieldList, terminator and back link
    // included: two fields give 32 + 64 + 1 = 97.
    const int headerLength = s.headerLength >= 0 ? s.headerLength : 32 + int(fieldList.size());
    QByteArray out;
    out += char(s.version);
    out += char(124); // 2024
    // Month and day bytes of the last update; writeRoundTrip checks the same three bytes as
    // TDbfWriter writes them from its lastUpdate option.
    out += char(5);
    out += char(17);
    // A count above the records present lets the reader find fewer records than announced.
    out += le32(quint32(s.count >= 0 ? s.count : s.records.size()));
    out += le16(quint16(headerLength));
    out += le16(quint16(recordLength));
    out += QByteArray(16, '\0');
    out += char(s.tableFlags);
    out += char(s.languageDriver);
    out += QByteArray(2, '\0');
    out += fieldList;
    for (const QByteArray &r : s.records)
        out += r;
    out += char(0x1A);
    return out;
}

// A record from the field texts, each already padded to its width.
QByteArray rec(const QList<QByteArray> &parts, bool deleted = false)
{
    QByteArray r(1, deleted ? '*' : ' ');
    for (const QByteArray &p : parts)
        r += p;
    return r;
}

// Pads with blanks and, through the true argument, cuts a longer text to width, so left("x", 300)
// gives exactly 300 bytes.
QByteArray left(const QByteArray &text, int width)
{
    return text.leftJustified(width, ' ', true);
}

QByteArray right(const QByteArray &text, int width)
{
    return text.rightJustified(width, ' ', true);
}

// A failed QVERIFY or QCOMPARE here returns from this helper only; the calling test goes on and
// fails later when it reads the file.
void writeFile(const QString &path, const QByteArray &data)
{
    QFile f(path);
    QVERIFY2(f.open(QIODevice::WriteOnly), qPrintable(path));
    QCOMPARE(f.write(data), data.size());
}

// A file that cannot be opened reads as an empty array, so a comparison with old content also
// fails when the file is gone.
QByteArray readFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A dBase IV memo file: 512-byte header, then one block per text.
QByteArray dbtFile(const QList<QByteArray> &texts, int blockSize = 512)
{
    QByteArray out(blockSize, '\0');
    for (const QByteArray &t : texts) {
        QByteArray block;
        block += QByteArray("\xFF\xFF\x08\x00", 4);
        block += le32(quint32(t.size() + 8));
        block += t;
        // Rounds up to whole blocks: 617 bytes at 512 per block become 1024.
        block.resize(((block.size() + blockSize - 1) / blockSize) * blockSize, '\0');
        out += block;
    }
    const quint32 next = quint32(out.size() / blockSize);
    out.replace(0, 4, le32(next));
    out.replace(20, 2, le16(quint16(blockSize)));
    return out;
}

} // namespace


// The slots share m_dir for the whole run and reuse file names in it, so a fixture overwrites the
// one before; slots that need their own memo file beside a table use a fresh QTemporaryDir.
class TestDbase : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;

    QString path(const QString &name) const { return m_dir.filePath(name); }

private slots:
    // Every later path lies in m_dir; a failed initTestCase makes Qt Test skip the test functions.
    void initTestCase() { QVERIFY(m_dir.isValid()); }

    // ---- reading the field types from hand-made files ---------------------------------------

    void readValue_data()
    {
        // Each row is one field's raw bytes, the length and decimals bytes of its descriptor, and
        // what text(), isNull(), scaled(…, 4), date() and logical() must return; scaled4 is the
        // value times 10^4, so 1234.5678 gives 12345678 and 42 gives 420000.
        QTest::addColumn<char>("type");
        QTest::addColumn<int>("lengthByte");
        QTest::addColumn<int>("decimalsByte");
        QTest::addColumn<QByteArray>("raw");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("null");
        QTest::addColumn<std::optional<qint64>>("scaled4");
        QTest::addColumn<std::optional<QDate>>("date");
        QTest::addColumn<std::optional<bool>>("logical");

        const std::optional<qint64> noNumber;
        const std::optional<QDate> noDate;
        const std::optional<bool> noBool;
        using N = std::optional<qint64>;

        QTest::newRow("C trailing blanks trimmed")
            << 'C' << 8 << 0 << QByteArray("Hallo   ") << "Hallo" << false << noNumber << noDate << noBool;
        QTest::newRow("C leading blanks kept")
            << 'C' << 6 << 0 << QByteArray("  ab  ") << "  ab" << false << noNumber << noDate << noBool;
        QTest::newRow("C blank is null")
            << 'C' << 4 << 0 << QByteArray("    ") << "" << true << noNumber << noDate << noBool;
        QTest::newRow("C over 255 (length high byte in decimals)")
            << 'C' << 44 << 1 << left("x", 300) << "x" << false << noNumber << noDate << noBool;
        QTest::newRow("N four decimals exact") << 'N' << 11 << 4 << QByteArray("  1234.5678") << "1234.5678"
                                               << false << N(12345678) << noDate << noBool;
        QTest::newRow("N negative small") << 'N' << 11 << 4 << QByteArray("    -0.0050") << "-0.0050" << false
                                          << N(-50) << noDate << noBool;
        QTest::newRow("N whole") << 'N' << 6 << 0 << QByteArray("    42") << "42" << false << N(420000)
                                 << noDate << noBool;
        // 1.23455 × 10^4 is 12345.5, which rounds away from zero to 12346.
        QTest::newRow("N more decimals rounded half away")
            << 'N' << 8 << 5 << QByteArray(" 1.23455") << "1.23455" << false << N(12346) << noDate << noBool;
        QTest::newRow("N big beyond double precision")
            << 'N' << 20 << 4 << right("123456789012.3457", 20) << "123456789012.3457" << false
            << N(Q_INT64_C(1234567890123457)) << noDate << noBool;
        QTest::newRow("N blank is null")
            << 'N' << 6 << 0 << QByteArray("      ") << "" << true << noNumber << noDate << noBool;
        // The stars are kept as text and not taken for null, but they give no number.
        QTest::newRow("N overflow stars")
            << 'N' << 5 << 0 << QByteArray("*****") << "*****" << false << noNumber << noDate << noBool;
        QTest::newRow("N decimal comma")
            << 'N' << 6 << 1 << QByteArray("  12,5") << "12,5" << false << N(125000) << noDate << noBool;
        // 1.5E+03 is 1500, hence 15000000 at four places.
        QTest::newRow("F with exponent") << 'F' << 10 << 0 << QByteArray("   1.5E+03") << "1.5E+03" << false
                                         << N(15000000) << noDate << noBool;
        // text() shows a date as day.month.year.
        QTest::newRow("D valid") << 'D' << 8 << 0 << QByteArray("20240229") << "29.02.2024" << false
                                 << noNumber << std::optional<QDate>(QDate(2024, 2, 29)) << noBool;
        QTest::newRow("D blank is null")
            << 'D' << 8 << 0 << QByteArray("        ") << "" << true << noNumber << noDate << noBool;
        // All-zero and blank dates are null, while an impossible month gives neither a date nor
        // null.
        QTest::newRow("D zeros are null")
            << 'D' << 8 << 0 << QByteArray("00000000") << "" << true << noNumber << noDate << noBool;
        QTest::newRow("D invalid gives no date")
            << 'D' << 8 << 0 << QByteArray("20241340") << "" << false << noNumber << noDate << noBool;
        // T, t, Y and y read as true and F, f, N and n as false, each shown as T or F by text(); ?
        // and a blank are null.
        for (char c : {'T', 't', 'Y', 'y'}) {
            QTest::addRow("L %c true", c) << 'L' << 1 << 0 << QByteArray(1, c) << "T" << false << noNumber
                                          << noDate << std::optional<bool>(true);
        }
        for (char c : {'F', 'f', 'N', 'n'}) {
            QTest::addRow("L %c false", c) << 'L' << 1 << 0 << QByteArray(1, c) << "F" << false << noNumber
                                           << noDate << std::optional<bool>(false);
        }
        QTest::newRow("L ? is null") << 'L' << 1 << 0 << QByteArray("?") << "" << true << noNumber << noDate
                                     << noBool;
        QTest::newRow("L blank is null")
            << 'L' << 1 << 0 << QByteArray(" ") << "" << true << noNumber << noDate << noBool;
    }

    // The record length follows the raw bytes rather than the descriptor, since for the over-255
    // row the length byte alone says 44 and the reader must join it with decimals into 300. The
    // field is asked for as wert to check that names match regardless of case, and after the
    // single record the reader must be at its end.
    void readValue()
    {
        QFETCH(char, type);
        QFETCH(int, lengthByte);
        QFETCH(int, decimalsByte);
        QFETCH(QByteArray, raw);
        QFETCH(QString, text);
        QFETCH(bool, null);
        QFETCH(std::optional<qint64>, scaled4);
        QFETCH(std::optional<QDate>, date);
        QFETCH(std::optional<bool>, logical);

        DbfSpec s;
        s.fields = {{"WERT", type, quint8(lengthByte), quint8(decimalsByte)}};
        s.recordLength = 1 + int(raw.size());
        s.records = {rec({raw})};
        const QString file = path(QStringLiteral("value.dbf"));
        writeFile(file, buildDbf(s));

        TDbfReader r;
        QVERIFY2(r.open(file), qPrintable(r.errorString()));
        QCOMPARE(r.fields().at(0).length, int(raw.size()));
        QVERIFY(r.next());
        QCOMPARE(r.text(QStringLiteral("wert")), text);
        QCOMPARE(r.isNull(0), null);
        QCOMPARE(r.scaled(0, 4), scaled4);
        QCOMPARE(r.date(0), date);
        QCOMPARE(r.logical(0), logical);
        QVERIFY(!r.next());
        QVERIFY(r.atEnd());
    }

    // Six decimals scaled to four leave a half: 0.000050 is 0.5, 0.000150 is 1.5 and -0.000050 is
    // -0.5. Away from zero that gives 1, 2 and -1, to even 0, 2 and 0; scaled() rounds away by
    // default, money() to even.
    void readRoundingModes()
    {
        DbfSpec s;
        s.fields = {{"BETRAG", 'N', 9, 6}};
        s.records = {rec({" 0.000050"}), rec({" 0.000150"}), rec({"-0.000050"})};
        const QString file = path(QStringLiteral("rounding.dbf"));
        writeFile(file, buildDbf(s));
        TDbfReader r;
        QVERIFY(r.open(file));
        const QList<qint64> awayExpected = {1, 2, -1};
        const QList<qint64> evenExpected = {0, 2, 0};
        for (int i = 0; i < 3; ++i) {
            QVERIFY(r.next());
            QCOMPARE(r.scaled(0, 4), awayExpected.at(i));
            QCOMPARE(r.scaled(0, 4, RoundingMode::HalfEven), evenExpected.at(i));
            QCOMPARE(r.money(0)->raw(), evenExpected.at(i)); // money rounds like Money::parsePlain
        }
    }

    // ---- code pages ------------------------------------------------------------------------

    void readCodePage_data()
    {
        // languageDriver is the header byte, override a code page set after opening, 0 for none;
        // fileCodePage is what the byte names and codePage what the reader decodes with. The 0x9B
        // rows tell 437 from 850, and 0x64 names 852, which the reader reports but decodes as
        // 1252.
        QTest::addColumn<int>("languageDriver");
        QTest::addColumn<int>("override");
        QTest::addColumn<QByteArray>("raw");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("fileCodePage");
        QTest::addColumn<int>("codePage");

        QTest::newRow("0x02 is 850") << 0x02 << 0 << QByteArray("M\x81\xE1ig") << "Müßig" << 850 << 850;
        QTest::newRow("0x10 German OEM is 850")
            << 0x10 << 0 << QByteArray("\x84\x94\x81\x8E\x99\x9A\xE1") << "äöüÄÖÜß" << 850 << 850;
        QTest::newRow("0x01 is 437 (0x9B cent)") << 0x01 << 0 << QByteArray("\x81\x9B") << "ü¢" << 437 << 437;
        QTest::newRow("0x02 850 (0x9B o-slash)") << 0x02 << 0 << QByteArray("\x81\x9B") << "üø" << 850 << 850;
        QTest::newRow("0x03 is 1252")
            << 0x03 << 0 << QByteArray("M\xFC\xDFig \x80") << "Müßig €" << 1252 << 1252;
        QTest::newRow("0x57 is 1252") << 0x57 << 0 << QByteArray("\xE4\xF6\xFC") << "äöü" << 1252 << 1252;
        QTest::newRow("no byte reads 1252") << 0x00 << 0 << QByteArray("\xFC") << "ü" << 0 << 1252;
        QTest::newRow("no byte, OEM chosen") << 0x00 << 850 << QByteArray("\x81") << "ü" << 0 << 850;
        QTest::newRow("ANSI byte, OEM chosen") << 0x03 << 850 << QByteArray("\x81") << "ü" << 1252 << 850;
        QTest::newRow("unsupported 852 reads 1252") << 0x64 << 0 << QByteArray("\xFC") << "ü" << 852 << 1252;
    }

    void readCodePage()
    {
        QFETCH(int, languageDriver);
        QFETCH(int, override);
        QFETCH(QByteArray, raw);
        QFETCH(QString, text);
        QFETCH(int, fileCodePage);
        QFETCH(int, codePage);

        DbfSpec s;
        s.languageDriver = quint8(languageDriver);
        s.fields = {{"NAME", 'C', 10}};
        s.records = {rec({left(raw, 10)})};
        const QString file = path(QStringLiteral("cp.dbf"));
        writeFile(file, buildDbf(s));
        TDbfReader r;
        QVERIFY(r.open(file));
        // setCodePage comes after open() and before next(), and changes codePage() but not
        // fileCodePage().
        if (override)
            QVERIFY(r.setCodePage(override));
        QCOMPARE(r.languageDriver(), quint8(languageDriver));
        QCOMPARE(r.fileCodePage(), fileCodePage);
        QCOMPARE(r.codePage(), codePage);
        QVERIFY(r.next());
        QCOMPARE(r.text(0), text);
        // 852 is refused as an override whatever the file named.
        QVERIFY(!r.setCodePage(852));
    }

    // Our tables against the system converter, where it has one (ICU builds of Qt).
    void codeTablesMatchSystem_data()
    {
        // Each code page with the name under which QStringDecoder may know it.
        QTest::addColumn<int>("codePage");
        QTest::addColumn<QByteArray>("systemName");
        QTest::newRow("437") << 437 << QByteArray("IBM437");
        QTest::newRow("850") << 850 << QByteArray("IBM850");
        QTest::newRow("1252") << 1252 << QByteArray("windows-1252");
    }

    // QStringDecoder only knows these names where Qt has a converter for them, so the slot is
    // skipped elsewhere. For each byte from 0x80 to 0xFF outside the skipped ones, dbf::decode
    // must agree with the system and dbf::encode must give the same byte back with no character
    // counted as replaced.
    void codeTablesMatchSystem()
    {
        QFETCH(int, codePage);
        QFETCH(QByteArray, systemName);
        QStringDecoder system(systemName.constData());
        if (!system.isValid())
            QSKIP("The system has no converter for this code page.");
        for (int b = 0x80; b <= 0xFF; ++b) {
            if (codePage == 1252 && (b == 0x81 || b == 0x8D || b == 0x8F || b == 0x90 || b == 0x9D))
                continue; // undefined in 1252
            if (codePage == 437 && b == 0xE6)
                continue; // IBM's table has Greek mu here, Windows (and we) the micro sign
            const char c = char(b);
            const QString ours = dbf::decode(&c, 1, codePage);
            const QString theirs = system.decode(QByteArray(1, c));
            // arg(b, 2, 16) prints the byte as two hex digits, so a failure names it.
            QVERIFY2(ours == theirs, qPrintable(QStringLiteral("byte 0x%1").arg(b, 2, 16)));
            qsizetype replaced = 0;
            QCOMPARE(dbf::encode(ours, codePage, -1, &replaced), QByteArray(1, c));
            QCOMPARE(replaced, 0);
        }
    }

    // ---- writing ----------------------------------------------------------------------------

    void writeRoundTrip_data()
    {
        // nameBytes is the expected field content, which differs per code page for the same text.
        QTest::addColumn<int>("codePage");
        QTest::addColumn<int>("languageDriver");
        QTest::addColumn<QByteArray>("nameBytes"); // "Müßig" in the code page
        QTest::newRow("850 German OEM") << 850 << 0x10 << QByteArray("M\x81\xE1ig");
        QTest::newRow("1252 ANSI") << 1252 << 0x03 << QByteArray("M\xFC\xDFig");
    }

    // Writes three records through the typed setters and appendRecord, checks the bytes offset by
    // offset, then reads them back. The expected lengths show the defaults: numeric() without
    // width takes 11 places, date 8, logical 1 and memo 10, so a record is 1 + 11 + 10 + 12 + 10 +
    // 8 + 1 + 10 = 63 bytes and seven descriptors make a header of 32 + 224 + 1 = 257.
    void writeRoundTrip()
    {
        QFETCH(int, codePage);
        QFETCH(int, languageDriver);
        QFETCH(QByteArray, nameBytes);

        const QString file = path(QStringLiteral("rt%1.dbf").arg(codePage));
        const QList<TDbfField> fields = {
            TDbfField::numeric(QStringLiteral("SID")),
            TDbfField::character(QStringLiteral("Name"), 10),
            TDbfField::numeric(QStringLiteral("Betrag"), 12, 4),
            TDbfField::floating(QStringLiteral("Preis"), 10, 2),
            TDbfField::date(QStringLiteral("Gebdatum")),
            TDbfField::logical(QStringLiteral("Bezahlt")),
            TDbfField::memo(QStringLiteral("Text")),
        };
        const QString longMemo = QString(600, QLatin1Char('x')) + QStringLiteral("Schluss ä");
        TDbfWriteOptions options;
        options.codePage = codePage;
        options.languageDriver = languageDriver;
        options.lastUpdate = QDate(2024, 5, 17);
        TDbfWriter w;
        QVERIFY2(w.create(file, fields, options), qPrintable(w.errorString()));
        w.beginRecord();
        QVERIFY(w.setNumber(QStringLiteral("sid"), 17));
        QVERIFY(w.setText(QStringLiteral("Name"), QStringLiteral("Müßig")));
        QVERIFY(w.setMoney(QStringLiteral("Betrag"), Money::fromRaw(12345678)));
        QVERIFY(w.setScaled(QStringLiteral("Preis"), -1995, 3)); // -1.995 -> -2.00 (half away)
        QVERIFY(w.setDate(QStringLiteral("Gebdatum"), QDate(2009, 3, 14)));
        QVERIFY(w.setLogical(QStringLiteral("Bezahlt"), true));
        QVERIFY(w.setText(QStringLiteral("Text"), QStringLiteral("Grüße\r\nZeile 2")));
        QVERIFY(w.postRecord());
        // Second record: nulls everywhere but the key, and a memo over two blocks.
        QVERIFY(w.appendRecord({18, QVariant(), QVariant(), QVariant(), QDate(), QVariant(), longMemo}));
        // Six values only: the memo is left out and must read as null, Name gets an empty string
        // and Betrag raw -50, that is -0.0050.
        QVERIFY(w.appendRecord(
            {19, QString(), QVariant::fromValue(Money::fromRaw(-50)), QVariant(), QVariant(), false}));
        QVERIFY2(w.finish(), qPrintable(w.errorString()));
        QCOMPARE(w.recordsWritten(), 3);
        QCOMPARE(w.skippedRecords(), 0);

        // The bytes, by our own reading of the format.
        const QByteArray b = readFile(file);
        const int headerLength = 32 + 32 * 7 + 1;
        const int recordLength = 1 + 11 + 10 + 12 + 10 + 8 + 1 + 10;
        // 0x8B is the dBase IV version with a memo file, which the Text field requires; bytes 1 to
        // 3 come from options.lastUpdate.
        QCOMPARE(quint8(b[0]), quint8(0x8B));
        QCOMPARE(quint8(b[1]), quint8(124));
        QCOMPARE(quint8(b[2]), quint8(5));
        QCOMPARE(quint8(b[3]), quint8(17));
        QCOMPARE(u32At(b, 4), 3u);
        QCOMPARE(int(u16At(b, 8)), headerLength);
        QCOMPARE(int(u16At(b, 10)), recordLength);
        QCOMPARE(quint8(b[29]), quint8(languageDriver));
        QCOMPARE(b.mid(32, 11), QByteArray("SID\0\0\0\0\0\0\0\0", 11));
        QCOMPARE(b[32 + 11], 'N');
        QCOMPARE(int(b[32 + 16]), 11);
        QCOMPARE(b.mid(64, 11), QByteArray("Name\0\0\0\0\0\0\0", 11));
        QCOMPARE(b[64 + 11], 'C');
        // The third descriptor, Betrag: type N at 11, four zero bytes, then length 12 and 4
        // decimals at 16 and 17.
        QCOMPARE(b.mid(96 + 11, 7), QByteArray("N\0\0\0\0\x0C\x04", 7));
        QCOMPARE(b[headerLength - 1], char(0x0D));
        // Header, three records and the one 0x1A end byte: 257 + 189 + 1.
        QCOMPARE(b.size(), headerLength + 3 * recordLength + 1);
        QCOMPARE(b.at(b.size() - 1), char(0x1A));
        const QByteArray r1 = b.mid(headerLength, recordLength);
        // Numbers are right-aligned in their width, the name is padded on the right, the date is
        // eight digits and the memo field holds its block number right-aligned, block 1 for the
        // first memo.
        QCOMPARE(r1, QByteArray(" ") + "         17" + left(nameBytes, 10) + "   1234.5678" + "     -2.00" +
                         "20090314" + "T" + "         1");
        const QByteArray r2 = b.mid(headerLength + recordLength, recordLength);
        // All nulls of the second record are blanks, and its memo starts at block 2.
        QCOMPARE(r2, QByteArray(" ") + "         18" + QByteArray(10 + 12 + 10 + 8 + 1, ' ') + "         2");
        const QByteArray r3 = b.mid(headerLength + 2 * recordLength, recordLength);
        // Betrag starts at 22 after flag 1, SID 11 and Name 10, and the logical at 52 after Betrag
        // 12, Preis 10 and date 8; the omitted memo is ten blanks.
        QCOMPARE(r3.mid(22, 12), QByteArray("     -0.0050"));
        QCOMPARE(r3.mid(52, 1), QByteArray("F"));
        QCOMPARE(r3.right(10), QByteArray(10, ' '));

        // The memo file: header with the next free block and the block size, dBase IV blocks.
        const QByteArray m = readFile(path(QStringLiteral("rt%1.dbt").arg(codePage)));
        // Block 1 at 512 holds the first memo: FF FF 08 00, the length at 516 counting the 8
        // header bytes, and the text in the table's code page from 520; the long memo starts at
        // block 2, offset 1024.
        QCOMPARE(u16At(m, 20), quint16(512));
        QCOMPARE(u32At(m, 0), 4u); // header, block 1, blocks 2 and 3
        QCOMPARE(m.size(), 4 * 512);
        QCOMPARE(m.mid(512, 4), QByteArray("\xFF\xFF\x08\x00", 4));
        const QByteArray memo1 = codePage == 850 ? QByteArray("Gr\x81\xE1"
                                                              "e\r\nZeile 2")
                                                 : QByteArray("Gr\xFC\xDF"
                                                              "e\r\nZeile 2");
        QCOMPARE(u32At(m, 516), quint32(memo1.size() + 8));
        QCOMPARE(m.mid(520, memo1.size()), memo1);
        QCOMPARE(u32At(m, 1024 + 4), quint32(longMemo.size() + 8));

        // And back through the reader.
        TDbfReader r;
        // The reader must give back the version, the last update, the code page named in byte 29
        // and each value in the type it was written with, names matched regardless of case.
        QVERIFY2(r.open(file), qPrintable(r.errorString()));
        QCOMPARE(r.version(), quint8(0x8B));
        QCOMPARE(r.lastUpdate(), QDate(2024, 5, 17));
        QCOMPARE(r.codePage(), codePage);
        QCOMPARE(r.fieldCount(), 7);
        QCOMPARE(r.fields().at(2).decimals, 4);
        QVERIFY(r.next());
        QCOMPARE(r.integer(QStringLiteral("SID")), 17);
        QCOMPARE(r.text(QStringLiteral("NAME")), QStringLiteral("Müßig"));
        QCOMPARE(r.money(QStringLiteral("betrag")), Money::fromRaw(12345678));
        QCOMPARE(r.scaled(QStringLiteral("Preis"), 2), -200);
        QCOMPARE(r.date(QStringLiteral("Gebdatum")), QDate(2009, 3, 14));
        QCOMPARE(r.logical(QStringLiteral("Bezahlt")), true);
        QCOMPARE(r.text(QStringLiteral("Text")), QStringLiteral("Grüße\r\nZeile 2"));
        QVERIFY(r.next());
        QCOMPARE(r.integer(0), 18);
        // Fields 1 to 5 of the second record were written as null and must read as null, not as
        // zero, blank or false.
        for (int i = 1; i < 6; ++i)
            QVERIFY2(r.isNull(i), qPrintable(r.fields().at(i).name));
        QCOMPARE(r.text(QStringLiteral("Text")), longMemo);
        QVERIFY(r.next());
        QCOMPARE(r.money(QStringLiteral("Betrag")), Money::fromRaw(-50));
        QCOMPARE(r.logical(QStringLiteral("Bezahlt")), false);
        QVERIFY(r.isNull(QStringLiteral("Text")));
        QVERIFY(!r.next());
        QVERIFY(r.atEnd());
        // None of this table's memo pointers may count as damaged.
        QCOMPARE(r.damagedMemos(), 0);
    }

    void writeLanguageDriver_data()
    {
        // languageDriver -1 lets the writer derive the byte from the code page, 0 writes no byte,
        // and any other value must name the same code page as the texts; written is the byte
        // expected at offset 29.
        QTest::addColumn<int>("codePage");
        QTest::addColumn<int>("languageDriver");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<int>("written");
        QTest::newRow("850 plain") << 850 << -1 << true << 0x02;
        QTest::newRow("1252 plain") << 1252 << -1 << true << 0x03;
        QTest::newRow("437 plain") << 437 << -1 << true << 0x01;
        QTest::newRow("850 German OEM") << 850 << 0x10 << true << 0x10;
        QTest::newRow("1252 as 0x57") << 1252 << 0x57 << true << 0x57;
        QTest::newRow("no byte") << 850 << 0 << true << 0x00;
        QTest::newRow("byte for 1252 with 850 texts") << 850 << 0x03 << false << 0;
        QTest::newRow("German OEM byte with 1252 texts") << 1252 << 0x10 << false << 0;
        QTest::newRow("code page 852 not written") << 852 << -1 << false << 0;
    }

    void writeLanguageDriver()
    {
        QFETCH(int, codePage);
        QFETCH(int, languageDriver);
        QFETCH(bool, ok);
        QFETCH(int, written);
        const QString file = path(QStringLiteral("ld.dbf"));
        TDbfWriteOptions options;
        options.codePage = codePage;
        options.languageDriver = languageDriver;
        TDbfWriter w;
        // On refusal create returns false and its message mentions the code page; nothing is
        // finished or read then.
        QCOMPARE(w.create(file, {TDbfField::character(QStringLiteral("A"), 1)}, options), ok);
        if (!ok) {
            QVERIFY(w.errorString().contains(QStringLiteral("Codepage")));
            return;
        }
        QVERIFY(w.finish());
        QCOMPARE(quint8(readFile(file).at(29)), quint8(written));
        TDbfReader r;
        QVERIFY(r.open(file));
        QCOMPARE(r.languageDriver(), quint8(written));
    }

    void writeFieldChecks_data()
    {
        // Each row is a field list and the part of the error text create must report, empty for an
        // accepted list; the rows sit on both sides of the limits: 10 and 11 name characters, 254
        // and 255 text places, 20 and 21 number places.
        QTest::addColumn<QList<TDbfField>>("fields");
        QTest::addColumn<QString>("error"); // empty: accepted

        using F = TDbfField;
        QTest::newRow("10 characters")
            << QList<F>{F::character(QStringLiteral("Untertitel"), 250)} << QString();
        QTest::newRow("11 characters")
            << QList<F>{F::character(QStringLiteral("Fachbereich"), 100)}
            << QStringLiteral("Der Feldname \"Fachbereich\" ist länger als 10 Zeichen.");
        QTest::newRow("umlaut in name")
            << QList<F>{F::character(QStringLiteral("Straße"), 40)} << QStringLiteral("unzulässige Zeichen");
        QTest::newRow("digit first") << QList<F>{F::numeric(QStringLiteral("1Feld"))}
                                     << QStringLiteral("unzulässige Zeichen");
        QTest::newRow("same name in other case")
            << QList<F>{F::character(QStringLiteral("Name"), 4), F::character(QStringLiteral("NAME"), 4)}
            << QStringLiteral("mehrfach");
        QTest::newRow("text 254") << QList<F>{F::character(QStringLiteral("T"), 254)} << QString();
        QTest::newRow("text 255") << QList<F>{F::character(QStringLiteral("T"), 255)}
                                  << QStringLiteral("1 bis 254");
        QTest::newRow("number 20 with 4 decimals")
            << QList<F>{F::numeric(QStringLiteral("N"), 20, 4)} << QString();
        QTest::newRow("number 21 places")
            << QList<F>{F::numeric(QStringLiteral("N"), 21)} << QStringLiteral("1 bis 20 Stellen");
        QTest::newRow("no room for the point")
            << QList<F>{F::numeric(QStringLiteral("N"), 5, 4)} << QStringLiteral("Dezimalpunkt");
        QTest::newRow("no fields") << QList<F>{} << QStringLiteral("keine Felder");
    }

    void writeFieldChecks()
    {
        QFETCH(QList<TDbfField>, fields);
        QFETCH(QString, error);
        const QString file = path(QStringLiteral("fields.dbf"));
        // Removed first so that a refused create can be checked to leave no file, whatever earlier
        // rows wrote.
        QFile::remove(file);
        TDbfWriter w;
        QCOMPARE(w.create(file, fields), error.isEmpty());
        if (error.isEmpty()) {
            QVERIFY(w.finish());
            return;
        }
        QVERIFY2(w.errorString().contains(error), qPrintable(w.errorString()));
        QVERIFY(!QFile::exists(file));
    }

    // Values that do not fit: texts are cut and unknown characters replaced (both counted);
    // a record with a value that cannot be stored is dropped, counted, and the rest goes on.
    void writeValueProblems()
    {
        // Counting the seven attempts: the first is cut to six (one truncated value), the second
        // stores € and Ł as ? (two replaced), the third and fourth fail on Stufe, the fifth and
        // sixth fail in a setter, and the last fits, so three records are written and four
        // skipped.
        const QString file = path(QStringLiteral("problems.dbf"));
        TDbfWriteOptions options;
        options.codePage = 850;
        TDbfWriter w;
        QVERIFY(w.create(
            file,
            {TDbfField::character(QStringLiteral("SNR"), 6), TDbfField::numeric(QStringLiteral("Stufe"), 2)},
            options));
        QVERIFY(w.appendRecord({QStringLiteral("1234567890"), 5})); // cut to six
        QVERIFY(w.appendRecord({QStringLiteral("€ Łx"), 10}));      // two characters 850 lacks
        QVERIFY(!w.appendRecord({QStringLiteral("zu groß"), 100})); // 100 needs three places
        QVERIFY(w.recordError().contains(QStringLiteral("Stufe")));
        QVERIFY(!w.appendRecord({QStringLiteral("x"), 1.5})); // never through double
        w.beginRecord();
        // A setter for an unknown field, or with a date for a number field, fails and makes the
        // following postRecord fail, so the whole record is dropped.
        QVERIFY(!w.setText(QStringLiteral("Unbekannt"), QStringLiteral("x")));
        QVERIFY(!w.postRecord());
        w.beginRecord();
        QVERIFY(!w.setDate(QStringLiteral("Stufe"), QDate(2024, 1, 1)));
        QVERIFY(!w.postRecord());
        // -9 fits the two places of Stufe, sign included.
        QVERIFY(w.appendRecord({QStringLiteral("-"), -9}));
        QVERIFY(w.finish());
        QCOMPARE(w.recordsWritten(), 3);
        QCOMPARE(w.skippedRecords(), 4);
        QCOMPARE(w.truncatedValues(), 1);
        QCOMPARE(w.replacedCharacters(), 2);

        TDbfReader r;
        QVERIFY(r.open(file));
        QCOMPARE(r.recordCount(), 3);
        QStringList texts;
        QList<qint64> numbers;
        while (r.next()) {
            texts << r.text(0);
            numbers << r.integer(1).value_or(-1000);
        }
        // The blank between the two replaced characters stays, giving ? ?x.
        QCOMPARE(texts, QStringList({QStringLiteral("123456"), QStringLiteral("? ?x"), QStringLiteral("-")}));
        QCOMPARE(numbers, QList<qint64>({5, 10, -9}));
    }

    // Texts in number, date and logical fields are parsed; wrong ones drop the record.
    void writeTextIntoTypedFields()
    {
        // -12.345 at two decimals rounds away from zero to -12.35; a date is accepted in ISO and
        // in day.month.year form, y as true, an empty text as a null number and ? as a null
        // logical. A number with a word or an impossible day drops its record, so two records
        // remain.
        const QString file = path(QStringLiteral("typedtext.dbf"));
        TDbfWriter w;
        QVERIFY(
            w.create(file, {TDbfField::numeric(QStringLiteral("N"), 10, 2),
                            TDbfField::date(QStringLiteral("D")), TDbfField::logical(QStringLiteral("L"))}));
        QVERIFY(
            w.appendRecord({QStringLiteral("-12.345"), QStringLiteral("2024-02-29"), QStringLiteral("y")}));
        QVERIFY(w.appendRecord({QStringLiteral(""), QStringLiteral("14.03.2009"), QStringLiteral("?")}));
        QVERIFY(!w.appendRecord({QStringLiteral("12 Euro"), QVariant(), QVariant()}));
        QVERIFY(!w.appendRecord({QVariant(), QStringLiteral("30.02.2024"), QVariant()}));
        QVERIFY(w.finish());
        TDbfReader r;
        QVERIFY(r.open(file));
        QVERIFY(r.next());
        QCOMPARE(r.text(0), QStringLiteral("-12.35"));
        QCOMPARE(r.date(1), QDate(2024, 2, 29));
        QCOMPARE(r.logical(2), true);
        QVERIFY(r.next());
        QVERIFY(r.isNull(0));
        QCOMPARE(r.date(1), QDate(2009, 3, 14));
        QVERIFY(r.isNull(2));
        QVERIFY(!r.next());
    }

    // The target changes only when finish() succeeds; a replaced table's memo file goes.
    void writeIsAtomic()
    {
        // The old table and memo stay until finish(): abort() and a destructor without finish()
        // both leave them untouched. After a successful finish of a table without memo fields the
        // old atomic.dbt is gone, and only one file matching *atomic* is left in the folder.
        const QString file = path(QStringLiteral("atomic.dbf"));
        const QString memo = path(QStringLiteral("atomic.dbt"));
        writeFile(file, "old table");
        writeFile(memo, "old memo");
        {
            TDbfWriter w;
            QVERIFY(w.create(file, {TDbfField::memo(QStringLiteral("Text"))}));
            QVERIFY(w.appendRecord({QStringLiteral("neu")}));
            QCOMPARE(readFile(file), QByteArray("old table"));
            QCOMPARE(readFile(memo), QByteArray("old memo"));
            w.abort();
        }
        QCOMPARE(readFile(file), QByteArray("old table"));
        QCOMPARE(readFile(memo), QByteArray("old memo"));
        {
            TDbfWriter w; // destroyed unfinished: discarded as well
            QVERIFY(w.create(file, {TDbfField::character(QStringLiteral("A"), 1)}));
        }
        QCOMPARE(readFile(file), QByteArray("old table"));

        TDbfWriter w;
        QVERIFY(w.create(file, {TDbfField::character(QStringLiteral("A"), 1)}));
        QVERIFY(w.appendRecord({QStringLiteral("a")}));
        QVERIFY(w.finish());
        QVERIFY(!QFile::exists(memo));
        TDbfReader r;
        QVERIFY(r.open(file));
        QCOMPARE(r.recordCount(), 1);
        QVERIFY(QDir(m_dir.path()).entryList({QStringLiteral("*atomic*")}, QDir::Files).size() == 1);
    }

    // Written through a symbolic link, a table without memo fields removes the memo file of the
    // table it replaces, beside that table; a file beside the link is no memo of it and stays.
    void writeThroughALinkRemovesTheReplacedTablesMemo()
    {
        // The link is relative and points into echt; after finish() it must still be a link and
        // its target must hold the new record, so the writer replaces the target and not the link.
        QVERIFY(QDir().mkpath(path(QStringLiteral("echt"))));
        QVERIFY(QDir().mkpath(path(QStringLiteral("verweis"))));
        const QString table = path(QStringLiteral("echt/tabelle.dbf"));
        const QString link = path(QStringLiteral("verweis/tabelle.dbf"));
        {
            TDbfWriter w;
            QVERIFY(w.create(table, {TDbfField::memo(QStringLiteral("Text"))}));
            QVERIFY(w.appendRecord({QStringLiteral("alt")}));
            QVERIFY(w.finish());
        }
        QVERIFY(QFile::exists(path(QStringLiteral("echt/tabelle.dbt"))));
        QVERIFY(QFile::link(QStringLiteral("../echt/tabelle.dbf"), link));
        writeFile(path(QStringLiteral("verweis/tabelle.dbt")), "eine Datei des Benutzers");

        TDbfWriter w;
        QVERIFY(w.create(link, {TDbfField::character(QStringLiteral("A"), 1)}));
        QVERIFY(w.appendRecord({QStringLiteral("a")}));
        QVERIFY(w.finish());
        QVERIFY(QFileInfo(link).isSymLink());
        QVERIFY(!QFile::exists(path(QStringLiteral("echt/tabelle.dbt"))));
        QCOMPARE(readFile(path(QStringLiteral("verweis/tabelle.dbt"))),
                 QByteArray("eine Datei des Benutzers"));
        TDbfReader r;
        QVERIFY2(r.open(table), qPrintable(r.errorString()));
        QVERIFY(r.next());
        QCOMPARE(r.text(0), QStringLiteral("a"));
    }

    void writeIntoMissingFolderFails()
    {
        // After a failed create postRecord and finish both return false, and the message starts
        // with Die Datei.
        TDbfWriter w;
        QVERIFY(
            !w.create(path(QStringLiteral("fehlt/x.dbf")), {TDbfField::character(QStringLiteral("A"), 1)}));
        QVERIFY(w.errorString().startsWith(QStringLiteral("Die Datei")));
        QVERIFY(!w.postRecord());
        QVERIFY(!w.finish());
    }

    // ---- memo files ---------------------------------------------------------------------------

    void readMemo_data()
    {
        // Each row is a table version, its memo file name and content, the 10-byte pointer of the
        // first record and the text it must give; language driver 0x02 makes the memo decode as
        // 850.
        QTest::addColumn<int>("version");
        QTest::addColumn<QString>("memoName");
        QTest::addColumn<QByteArray>("memoFile");
        QTest::addColumn<QByteArray>("pointer");
        QTest::addColumn<QString>("text");

        QTest::newRow("dBase IV") << 0x8B << "memo.dbt"
                                  << dbtFile({"Erste", "Gr\x81\xE1"
                                                       "e"})
                                  << right("2", 10) << "Grüße";
        // A pointer with leading zeros counts like a blank-padded one, and the memo file is found
        // even though its name is in capitals.
        QTest::newRow("dBase IV, zero-padded pointer, name in capitals")
            << 0x8B << "MEMO.DBT" << dbtFile({"Erste"}) << QByteArray("0000000001") << "Erste";
        QTest::newRow("dBase IV, block size 1024")
            << 0x8B << "memo.dbt" << dbtFile({"A", "B"}, 1024) << right("2", 10) << "B";
        // dBase III memos have no block header: the text runs from block 1 to the 0x1A 0x1A marks,
        // and the first four header bytes give block 2 as next free.
        QByteArray dbase3(512, '\0');
        dbase3 += QByteArray("Zeile 1\r\nZeile \x84") + "\x1A\x1A";
        dbase3.replace(0, 4, le32(2));
        QTest::newRow("dBase III") << 0x83 << "memo.dbt" << dbase3 << right("1", 10) << "Zeile 1\r\nZeile ä";
        // The .fpt header is big-endian, with next free block 9 at 0 and block size 64 in bytes
        // 6-7. Block 8 starts at 8 × 64 = 512 with type 1 and length 4, both big-endian, then the
        // four text bytes; the file is padded to 9 blocks.
        QByteArray fpt(512, '\0');
        fpt.replace(0, 4, be32(9));
        fpt[6] = 0;
        fpt[7] = 64;
        fpt += be32(1) + be32(4) + QByteArray("Fox\x94");
        fpt.resize(9 * 64, '\0');
        QTest::newRow("FoxPro 2") << 0xF5 << "memo.fpt" << fpt << right("8", 10) << "Foxö";
    }

    void readMemo()
    {
        // The second record's blank pointer must give a null memo with empty text, and no memo may
        // count as damaged.
        QFETCH(int, version);
        QFETCH(QString, memoName);
        QFETCH(QByteArray, memoFile);
        QFETCH(QByteArray, pointer);
        QFETCH(QString, text);

        QTemporaryDir dir;
        DbfSpec s;
        s.version = quint8(version);
        s.languageDriver = 0x02;
        s.fields = {{"KZ", 'C', 3}, {"TEXT", 'M', 10}};
        s.records = {rec({"abc", pointer}), rec({"def", QByteArray(10, ' ')})};
        writeFile(dir.filePath(QStringLiteral("memo.dbf")), buildDbf(s));
        writeFile(dir.filePath(memoName), memoFile);
        TDbfReader r;
        QVERIFY2(r.open(dir.filePath(QStringLiteral("memo.dbf"))), qPrintable(r.errorString()));
        QVERIFY(r.hasMemoFile());
        QVERIFY(r.next());
        QCOMPARE(r.text(QStringLiteral("Text")), text);
        QVERIFY(r.next());
        QVERIFY(r.isNull(1));
        QCOMPARE(r.text(1), QString());
        QCOMPARE(r.damagedMemos(), 0);
    }

    // A damaged memo pointer or block length reads as an empty memo and is counted; the
    // record's other fields stay readable.
    void readDamagedMemo_data()
    {
        // Each row breaks the memo one way while the table stays intact: length 0xFFFFFFF0, block
        // 99999999 past the end, a pointer with a letter, and length 3, less than the 8 bytes the
        // block header takes.
        QTest::addColumn<QByteArray>("memoFile");
        QTest::addColumn<QByteArray>("pointer");
        QByteArray hugeLength = dbtFile({"Text"});
        hugeLength.replace(512 + 4, 4, le32(0xFFFFFFF0));
        QTest::newRow("block length beyond the file") << hugeLength << right("1", 10);
        QTest::newRow("block beyond the file") << dbtFile({"Text"}) << right("99999999", 10);
        QTest::newRow("pointer not a number") << dbtFile({"Text"}) << right("1x", 10);
        QByteArray shortLength = dbtFile({"Text"});
        shortLength.replace(512 + 4, 4, le32(3));
        QTest::newRow("block length shorter than its header") << shortLength << right("1", 10);
    }

    void readDamagedMemo()
    {
        // The damaged memo reads as empty, is counted once, and KZ of the same record still reads
        // abc.
        QFETCH(QByteArray, memoFile);
        QFETCH(QByteArray, pointer);
        QTemporaryDir dir;
        DbfSpec s;
        s.version = 0x8B;
        s.fields = {{"KZ", 'C', 3}, {"TEXT", 'M', 10}};
        s.records = {rec({"abc", pointer})};
        writeFile(dir.filePath(QStringLiteral("m.dbf")), buildDbf(s));
        writeFile(dir.filePath(QStringLiteral("m.dbt")), memoFile);
        TDbfReader r;
        QVERIFY(r.open(dir.filePath(QStringLiteral("m.dbf"))));
        QVERIFY(r.next());
        QCOMPARE(r.text(1), QString());
        QCOMPARE(r.damagedMemos(), 1);
        QCOMPARE(r.text(0), QStringLiteral("abc"));
    }

    // ---- records ------------------------------------------------------------------------------

    void deletedRecords()
    {
        // The second record is deleted: next() skips it by default, while recordCount() counts all
        // three and recordNumber() gives file positions from 0, so the delivered records are 0 and
        // 2. With setIncludeDeleted and rewind all three come back, and isDeleted tells them
        // apart.
        DbfSpec s;
        s.fields = {{"NR", 'N', 3}};
        s.records = {rec({"  1"}), rec({"  2"}, true), rec({"  3"})};
        const QString file = path(QStringLiteral("deleted.dbf"));
        writeFile(file, buildDbf(s));
        TDbfReader r;
        QVERIFY(r.open(file));
        QCOMPARE(r.recordCount(), 3);
        QList<qint64> seen;
        QList<qint64> positions;
        while (r.next()) {
            seen << *r.integer(0);
            positions << r.recordNumber();
        }
        QCOMPARE(seen, QList<qint64>({1, 3}));
        QCOMPARE(positions, QList<qint64>({0, 2}));

        r.setIncludeDeleted(true);
        r.rewind();
        QList<bool> deleted;
        while (r.next())
            deleted << r.isDeleted();
        QCOMPARE(deleted, QList<bool>({false, true, false}));
    }

    // Ten records, the second deleted; the callback runs once per record read, deleted ones
    // included, with done from 1 and total 10, and returns false at done 5. That delivers records
    // 1, 3 and 4, leaves the reader cancelled and not at its end, and makes next() fail until
    // rewind; a pass without callback then delivers the nine undeleted records.
    void progressAndCancel()
    {
        DbfSpec s;
        s.fields = {{"NR", 'N', 2}};
        for (int i = 1; i <= 10; ++i)
            s.records << rec({right(QByteArray::number(i), 2)}, i == 2);
        const QString file = path(QStringLiteral("progress.dbf"));
        writeFile(file, buildDbf(s));
        TDbfReader r;
        QVERIFY(r.open(file));
        QList<qint64> calls;
        r.setProgress([&calls](qint64 done, qint64 total) {
            calls << done;
            return !(done == 5 && total == 10);
        });
        int delivered = 0;
        while (r.next())
            ++delivered;
        QCOMPARE(delivered, 3); // records 1, 3 and 4; record 2 is deleted, record 5 cancels
        QCOMPARE(calls, QList<qint64>({1, 2, 3, 4, 5}));
        QVERIFY(r.wasCancelled());
        QVERIFY(!r.atEnd());
        QVERIFY(r.errorString().contains(QStringLiteral("abgebrochen")));
        QVERIFY(!r.next());

        r.setProgress({});
        r.rewind();
        delivered = 0;
        while (r.next())
            ++delivered;
        QCOMPARE(delivered, 9);
        QVERIFY(r.atEnd());
    }

    // fieldIndex matches whole names regardless of case, so Vornam finds nothing; firstFieldIndex
    // goes through its list in order and returns the first name present, Nachname at 1, though
    // Name at 0 comes first in the file. An unknown name reads as empty, null and no number.
    void fieldLookup()
    {
        DbfSpec s;
        s.fields = {{"NAME", 'C', 4}, {"NACHNAME", 'C', 4}, {"VORNAME", 'C', 4}};
        s.records = {rec({"ab  ", "cd  ", "ef  "})};
        const QString file = path(QStringLiteral("lookup.dbf"));
        writeFile(file, buildDbf(s));
        TDbfReader r;
        QVERIFY(r.open(file));
        QCOMPARE(r.fieldIndex(QStringLiteral("Vorname")), 2);
        QCOMPARE(r.fieldIndex(QStringLiteral("Vornam")), -1);
        QCOMPARE(
            r.firstFieldIndex({QStringLiteral("Zuname"), QStringLiteral("Nachname"), QStringLiteral("Name")}),
            1);
        QCOMPARE(r.firstFieldIndex({QStringLiteral("Zuname")}), -1);
        QVERIFY(r.next());
        QCOMPARE(r.text(QStringLiteral("gibtsnicht")), QString());
        QVERIFY(r.isNull(QStringLiteral("gibtsnicht")));
        QCOMPARE(r.integer(QStringLiteral("gibtsnicht")), std::nullopt);
    }

    // Names are answered from a cache by the address of the name's text: a name asked for
    // again, a name built anew for every call and a name changed between calls must each find
    // their own field, in the reader and in the writer.
    void namesAskedAgainFindTheirOwnField()
    {
        const int n = 90; // more fields than the cache has places
        QList<TDbfField> fields;
        for (int i = 0; i < n; ++i)
            fields << TDbfField::character(QStringLiteral("F%1").arg(i), 6);
        const QString file = path(QStringLiteral("manynames.dbf"));
        TDbfWriter w;
        QVERIFY(w.create(file, fields));
        for (int rec = 0; rec < 3; ++rec) {
            w.beginRecord();
            // Names are given in lower case and from last to first, so neither case nor order
            // lines them up with the field list.
            for (int i = n - 1; i >= 0; --i) // names built per call, in another order
                QVERIFY(w.setText(QStringLiteral("f%1").arg(i), QStringLiteral("%1/%2").arg(rec).arg(i)));
            QVERIFY(w.postRecord());
        }
        QVERIFY(w.finish());

        TDbfReader r;
        QVERIFY(r.open(file));
        QStringList kept;
        for (int i = 0; i < n; ++i)
            kept << QStringLiteral("F%1").arg(i);
        for (int rec = 0; rec < 3; ++rec) {
            QVERIFY(r.next());
            for (int pass = 0; pass < 2; ++pass) {
                for (int i = 0; i < n; ++i) {
                    // 37 and 90 share no factor, so each pass visits all 90 fields once in a
                    // scattered order, and the second pass is shifted by one field.
                    const int k = (i * 37 + pass) % n;
                    const QString expected = QStringLiteral("%1/%2").arg(rec).arg(k);
                    QCOMPARE(r.text(kept.at(k)), expected);                   // kept names
                    QCOMPARE(r.text(QStringLiteral("f%1").arg(k)), expected); // built per call
                }
            }
            QString name = kept.at(5);
            QCOMPARE(r.text(name), QStringLiteral("%1/5").arg(rec));
            // The variable first names F5 and is then changed in place to F7; the reader must
            // answer F7, and a fresh F5 must still find field 5.
            name[1] = QLatin1Char('7'); // the same variable now names another field
            QCOMPARE(r.text(name), QStringLiteral("%1/7").arg(rec));
            QCOMPARE(r.text(QStringLiteral("F5")), QStringLiteral("%1/5").arg(rec));
            // F is a prefix of every name but no field itself.
            QCOMPARE(r.text(QStringLiteral("F")), QString()); // no such field
        }
    }

    // Numbers are written digit by digit into their field: the edges of the 64-bit range,
    // signs with decimals, rounding to the field's decimals, and numbers one place too wide.
    void numbersAtTheEdgesOfTheirFields_data()
    {
        // scaled at scale is the value to store, so -12345 at 3 is -12.345; bytes is the exact
        // field content expected, or empty when setScaled must refuse the value.
        QTest::addColumn<TDbfField>("field");
        QTest::addColumn<qint64>("scaled");
        QTest::addColumn<int>("scale");
        QTest::addColumn<QByteArray>("bytes"); // empty: refused
        const qint64 min = std::numeric_limits<qint64>::min();
        const qint64 max = std::numeric_limits<qint64>::max();
        // The smallest value needs 19 digits and the sign, exactly 20 places, so 19 places refuse
        // it; the largest leaves one blank in front.
        QTest::newRow("smallest whole number")
            << TDbfField::numeric(QStringLiteral("N"), 20) << min << 0 << QByteArray("-9223372036854775808");
        QTest::newRow("largest whole number")
            << TDbfField::numeric(QStringLiteral("N"), 20) << max << 0 << QByteArray(" 9223372036854775807");
        QTest::newRow("one place too wide")
            << TDbfField::numeric(QStringLiteral("N"), 19) << min << 0 << QByteArray();
        QTest::newRow("minus below one")
            << TDbfField::numeric(QStringLiteral("N"), 8, 2) << qint64(-5) << 2 << QByteArray("   -0.05");
        QTest::newRow("zero with decimals")
            << TDbfField::numeric(QStringLiteral("N"), 6, 3) << qint64(0) << 0 << QByteArray(" 0.000");
        // -12.345 rounds away from zero to -12.35 in 8 places; 12.5 at four decimals is padded to
        // 12.5000.
        QTest::newRow("more decimals, half away from zero")
            << TDbfField::numeric(QStringLiteral("N"), 8, 2) << qint64(-12345) << 3 << QByteArray("  -12.35");
        QTest::newRow("fewer decimals") << TDbfField::floating(QStringLiteral("F"), 10, 4) << qint64(125) << 1
                                        << QByteArray("   12.5000");
        QTest::newRow("exactly as wide")
            << TDbfField::numeric(QStringLiteral("N"), 5, 2) << qint64(-999) << 2 << QByteArray("-9.99");
        // -10.00 needs 6 places, one more than the 5 that -9.99 fills exactly.
        QTest::newRow("sign makes it too wide")
            << TDbfField::numeric(QStringLiteral("N"), 5, 2) << qint64(-1000) << 2 << QByteArray();
        // A character field takes the number as text, left-aligned and padded; four places cannot
        // hold -1.50, which is refused and not cut.
        QTest::newRow("text field takes the number left-aligned")
            << TDbfField::character(QStringLiteral("C"), 8) << qint64(-150) << 2 << QByteArray("-1.50   ");
        QTest::newRow("text field too short")
            << TDbfField::character(QStringLiteral("C"), 4) << qint64(-150) << 2 << QByteArray();
    }

    // The one-place fields around the number show that it neither spills into nor shifts its
    // neighbours: the three raw fields together must be <, the expected bytes and >. A refused
    // value makes postRecord fail and recordError name the field.
    void numbersAtTheEdgesOfTheirFields()
    {
        QFETCH(TDbfField, field);
        QFETCH(qint64, scaled);
        QFETCH(int, scale);
        QFETCH(QByteArray, bytes);
        const QString file = path(QStringLiteral("edges.dbf"));
        TDbfWriter w;
        QVERIFY(w.create(file, {TDbfField::character(QStringLiteral("Vor"), 1), field,
                                TDbfField::character(QStringLiteral("Nach"), 1)}));
        w.beginRecord();
        w.setText(0, QStringLiteral("<"));
        const bool stored = w.setScaled(1, scaled, scale);
        w.setText(2, QStringLiteral(">"));
        QCOMPARE(stored, !bytes.isEmpty());
        QCOMPARE(w.postRecord(), stored);
        QVERIFY(w.finish());
        if (!stored) {
            QVERIFY(w.recordError().contains(field.name));
            return;
        }
        TDbfReader r;
        QVERIFY(r.open(file));
        QVERIFY(r.next());
        QCOMPARE(r.raw(0) + r.raw(1) + r.raw(2), QByteArray("<") + bytes + QByteArray(">"));
    }

    // Records go to the file in chunks: a table of many chunks holds every record once, in
    // order, and an abandoned one leaves nothing behind.
    void manyRecordsSpanSeveralChunks()
    {
        // Each record is 1 + 7 + 200 = 208 bytes, so 2000 make 416000, more than the 393216 of six
        // 64 KiB chunks. The file must be the 97-byte header, all records and the end byte, and
        // every record must come back in order; the repeated text is at most 88 characters, so
        // reading only trims its trailing blank.
        const QString file = path(QStringLiteral("chunks.dbf"));
        TDbfWriter w;
        QVERIFY(w.create(file, {TDbfField::numeric(QStringLiteral("Nr"), 7),
                                TDbfField::character(QStringLiteral("Text"), 200)}));
        const int records = 2000; // 208 bytes each: more than six chunks of 64 KiB
        for (int i = 0; i < records; ++i)
            QVERIFY(w.appendRecord({i, QStringLiteral("Zeile %1 ").arg(i).repeated(8)}));
        QVERIFY(w.finish());
        QCOMPARE(QFileInfo(file).size(), qint64(32 + 2 * 32 + 1 + records * 208 + 1));
        TDbfReader r;
        QVERIFY(r.open(file));
        int expected = 0;
        while (r.next()) {
            QCOMPARE(r.integer(0), qint64(expected));
            QCOMPARE(r.text(1), QStringLiteral("Zeile %1 ").arg(expected).repeated(8).left(200).trimmed());
            ++expected;
        }
        QVERIFY(r.atEnd());
        QCOMPARE(expected, records);

        const QString dropped = path(QStringLiteral("chunks-dropped.dbf"));
        {
            TDbfWriter half;
            QVERIFY(half.create(dropped, {TDbfField::character(QStringLiteral("Text"), 200)}));
            for (int i = 0; i < records; ++i)
                QVERIFY(half.appendRecord({QStringLiteral("x")}));
        } // destroyed unfinished
        // A writer destroyed after many chunks without finish() leaves no file at all.
        QVERIFY(!QFile::exists(dropped));
    }

    // ---- damaged and foreign files -------------------------------------------------------------

    void damagedFile_data()
    {
        // The good table has a 97-byte header and two 16-byte records, 130 bytes with the end
        // marker; each row damages one part of it and gives the part of the message open() must
        // report.
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("error");

        DbfSpec good;
        good.fields = {{"NAME", 'C', 10}, {"NR", 'N', 5}};
        good.records = {rec({left("a", 10), "    1"}), rec({left("b", 10), "    2"})};
        const QByteArray goodBytes = buildDbf(good);

        QTest::newRow("shorter than a header") << goodBytes.left(20) << "keine dBase-Datei";
        // Cutting 8 bytes takes the end marker and 7 bytes of the second record, leaving one whole
        // record of two announced.
        QTest::newRow("last record cut")
            << goodBytes.left(goodBytes.size() - 8) << "nennt 2 Datensätze, die Datei enthält nur 1";
        DbfSpec lying = good;
        lying.count = 0xFFFFFFFF;
        QTest::newRow("record count far beyond the file") << buildDbf(lying) << "unvollständig";
        DbfSpec longHeader = good;
        longHeader.headerLength = 60000;
        QTest::newRow("header length beyond the file") << buildDbf(longHeader) << "länger als die Datei";
        DbfSpec cutList = good;
        // 32 + 32 + 20 leaves room for the first descriptor and 20 bytes of the second, and no
        // 0x0D ends the list.
        cutList.headerLength = 32 + 32 + 20;
        cutList.terminator = false;
        QTest::newRow("field list cut") << buildDbf(cutList) << "Feldliste ist unvollständig";
        DbfSpec shortRecords = good;
        // 12 is less than 1 + 10 + 5 = 16.
        shortRecords.recordLength = 12;
        QTest::newRow("fields longer than the records")
            << buildDbf(shortRecords) << "länger als die Datensätze";
        DbfSpec zeroLength = good;
        zeroLength.fields[1].length = 0;
        QTest::newRow("field of length 0") << buildDbf(zeroLength) << "Länge 0";
        DbfSpec noRecordLength = good;
        noRecordLength.recordLength = 0;
        QTest::newRow("record length 0") << buildDbf(noRecordLength) << "Datensatzlänge";
        DbfSpec noFields;
        QTest::newRow("no fields") << buildDbf(noFields) << "keine Felder";
        DbfSpec memoless = good;
        // 0x8B announces a memo file, and none is written beside the table.
        memoless.version = 0x8B;
        QTest::newRow("memo file missing") << buildDbf(memoless) << "Memodatei";
        // None of these bytes is a version the reader takes; the message shows the byte as two hex
        // digits.
        for (int version : {0x04, 0x02, 0x00, 0xFB}) {
            DbfSpec foreign = good;
            foreign.version = quint8(version);
            QTest::addRow("unknown version 0x%02x", version)
                << buildDbf(foreign)
                << QStringLiteral("unbekannte dBase-Format 0x%1").arg(version, 2, 16, QLatin1Char('0'));
        }
    }

    void damagedFile()
    {
        // A failed open must name the file, except for memo errors, and leave the reader closed,
        // without fields and with next() false.
        QFETCH(QByteArray, bytes);
        QFETCH(QString, error);
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("kaputt.dbf"));
        writeFile(file, bytes);
        TDbfReader r;
        QVERIFY(!r.open(file));
        QVERIFY2(r.errorString().contains(error), qPrintable(r.errorString()));
        QVERIFY(r.errorString().contains(QStringLiteral("kaputt.dbf")) ||
                error.startsWith(QStringLiteral("Memo")));
        QVERIFY(!r.isOpen());
        QVERIFY(!r.next());
        QVERIFY(r.fields().isEmpty());
    }

    // A memo file the system cannot read (here a folder of its name): the cause in German, the
    // system's own text only as the marked detail.
    void unreadableMemoNamesItsCause()
    {
        // A folder named liste.dbt stands where the memo file belongs. The message must start with
        // the German sentence, and once the part in (Meldung des Systems: …) is removed, no
        // English word of a system message may remain.
        DbfSpec spec;
        spec.version = 0x8B;
        spec.fields = {{"NAME", 'C', 10}};
        spec.records = {rec({left("a", 10)})};
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("liste.dbf"));
        writeFile(file, buildDbf(spec));
        QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("liste.dbt")));
        TDbfReader r;
        QVERIFY(!r.open(file));
        const QString error = r.errorString();
        QVERIFY2(error.startsWith(QStringLiteral("Die Memodatei zur dBase-Datei kann nicht gelesen werden. ")),
                 qPrintable(error));
        QString outsideDetail = error;
        outsideDetail.remove(QRegularExpression(QStringLiteral("\\(Meldung des Systems: [^)]*\\)")));
        for (const char *english : {"Is a directory", "Permission", "denied", "Unknown"})
            QVERIFY2(!outsideDetail.contains(QLatin1String(english)), qPrintable(error));
        QVERIFY(!r.isOpen());
    }

    void missingFile()
    {
        TDbfReader r;
        QVERIFY(!r.open(path(QStringLiteral("gibtsnicht.dbf"))));
        // A missing table gets its own message rather than a format error.
        QVERIFY(r.errorString().contains(QStringLiteral("wurde nicht gefunden")));
    }

    // Visual FoxPro: binary integer and currency, date-time, the back link after the field
    // list, and the hidden null-flags field.
    void readVisualFoxPro()
    {
        // Version 0x30 tables put a 263-byte area after the 0x0D mark, which the header length
        // includes here. The _NullFlags field with flag 0x01 is hidden, so fieldCount is 4.
        DbfSpec s;
        s.version = 0x30;
        s.languageDriver = 0x03;
        s.fields = {{"ANZAHL", 'I', 4},
                    {"PREIS", 'Y', 8},
                    {"ZEIT", 'T', 8},
                    {"NAME", 'C', 5},
                    {"_NullFlags", '0', 1, 0, 0x01}};
        s.afterFieldList = QByteArray(263, '\0');
        QByteArray money(8, '\0');
        // A currency field is an 8-byte little-endian integer in units of 10^-4, the same scale as
        // the raw value of Money.
        qToLittleEndian<qint64>(-123456, money.data()); // -12.3456
        // A date-time is the Julian day number followed by milliseconds since midnight: (13 × 3600
        // + 5) × 1000 is 13:00:05.
        QByteArray stamp =
            le32(quint32(QDate(2024, 5, 17).toJulianDay())) + le32(quint32((13 * 3600 + 5) * 1000));
        // -7 is stored as a 32-bit two's complement; the name byte decodes as 1252 through
        // language driver 0x03.
        s.records = {rec({le32(quint32(-7)), money, stamp, left("K\xF6ln", 5), QByteArray(1, '\0')})};
        const QString file = path(QStringLiteral("fox.dbf"));
        writeFile(file, buildDbf(s));
        TDbfReader r;
        QVERIFY2(r.open(file), qPrintable(r.errorString()));
        QCOMPARE(r.fieldCount(), 4);
        QVERIFY(r.next());
        QCOMPARE(r.integer(QStringLiteral("Anzahl")), -7);
        QCOMPARE(r.money(QStringLiteral("Preis")), Money::fromRaw(-123456));
        QCOMPARE(r.text(QStringLiteral("Preis")), QStringLiteral("-12.3456"));
        QCOMPARE(r.date(QStringLiteral("Zeit")), QDate(2024, 5, 17));
        QCOMPARE(r.text(QStringLiteral("Zeit")), QStringLiteral("17.05.2024 13:00:05"));
        QCOMPARE(r.text(QStringLiteral("Name")), QStringLiteral("Köln"));
    }
};

QTEST_GUILESS_MAIN(TestDbase)
#include "tst_dbase.moc"
