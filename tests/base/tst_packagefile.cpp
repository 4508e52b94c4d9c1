/*
 * Tests the parser for the older tagged package-list format by building byte streams in memory and
 * checking the parsed packages, the error kind and the user message. StreamBuilder appends tag
 * bytes and little-endian payloads, so each test composes a file in order: signature string,
 * list-start tag, package triples (number, "titles|name" text, fee), list-end tag and a closing
 * string. GoodFile is the shared fixture for the normal parse, the truncation sweep and the disk
 * read. Every failing case also expects an empty package list, so a parse that stops halfway hands
 * out nothing.
 */
#include "base/packagefile.h"
#include "base/tagstream.h"

#include <QtCore/QTemporaryDir>
#include <QtCore/QtEndian>
#include <QtTest/QTest>

namespace {

// Writes the tagged stream of the earlier program version byte by byte.
class StreamBuilder
{
public:
    // Writes a single tag byte; every builder method returns the builder so calls chain left to
    // right in file order.
    StreamBuilder &tag(quint8 t) { return raw(QByteArray(1, char(t))); }
    StreamBuilder &raw(const QByteArray &bytes)
    {
        m_bytes += bytes;
        return *this;
    }
    // qToLittleEndian writes sizeof(T) bytes, so le<qint32>(2) appends 02 00 00 00; the type
    // decides the width, which is why length fields name quint8 or qint32 explicitly instead of
    // relying on deduction.
    template <typename T> StreamBuilder &le(T v)
    {
        char buf[sizeof(T)];
        qToLittleEndian(v, buf);
        return raw(QByteArray(buf, sizeof(T)));
    }
    // Tag 1 opens the package list and tag 0 closes it.
    StreamBuilder &listStart() { return tag(1); }
    StreamBuilder &listEnd() { return tag(0); }
    // Tag 6: one length byte and Windows-1252 bytes.
    StreamBuilder &str6(const QByteArray &cp1252)
    {
        // The length is a single byte, so this form can describe at most 255 payload bytes.
        tag(6).le<quint8>(quint8(cp1252.size()));
        return raw(cp1252);
    }
    // Tag 12: four-byte length and Windows-1252 bytes.
    StreamBuilder &str12(const QByteArray &cp1252)
    {
        tag(12).le<qint32>(qint32(cp1252.size()));
        return raw(cp1252);
    }
    // Tag 18: four-byte count and UTF-16LE code units.
    StreamBuilder &str18(const QString &s)
    {
        // The count is in UTF-16 code units, not bytes, so the payload is twice the count: "ab" as
        // four code units would need 8 bytes.
        tag(18).le<qint32>(qint32(s.size()));
        for (QChar c : s)
            le<quint16>(c.unicode());
        return *this;
    }
    // Tag 20: four-byte length and UTF-8 bytes.
    StreamBuilder &str20(const QString &s)
    {
        // The length counts UTF-8 bytes, not characters: "7|Türkçe" has 8 characters but 10 bytes.
        const QByteArray utf8 = s.toUtf8();
        tag(20).le<qint32>(qint32(utf8.size()));
        return raw(utf8);
    }
    // The integer tags 2, 3, 4 and 19 carry 1, 2, 4 and 8 payload bytes; le(v) deduces the width
    // from the argument type.
    StreamBuilder &int8(qint8 v) { return tag(2).le(v); }
    StreamBuilder &int16(qint16 v) { return tag(3).le(v); }
    StreamBuilder &int32(qint32 v) { return tag(4).le(v); }
    StreamBuilder &int64(qint64 v) { return tag(19).le(v); }
    // Tag 16: a currency value in 1/10000 units.
    StreamBuilder &currency(qint64 units) { return tag(16).le(units); }

    // The signature is a short tag-6 string; wrongSignature varies exactly this first item.
    StreamBuilder &signature() { return str6("QVS Lernmittelpakete - V1"); }
    StreamBuilder &trailer() { return str6("ENDE"); }

    QByteArray bytes() const { return m_bytes; }

private:
    QByteArray m_bytes;
};

// Builds an expected package; entgeltRaw is the raw Money count, the same number a tag-16 currency
// field stores, as goodFile compares currency(123500) with P(..., 123500).
LegacyPackage P(int nr, const QString &kz, const QString &tids, qint64 entgeltRaw)
{
    LegacyPackage p;
    p.nr = nr;
    p.kurzbezeichnung = kz;
    p.lernmittel = tids;
    p.entgelt = Money::fromRaw(entgeltRaw);
    return p;
}

// Packages 5, 14 and 20 in different string and currency encodings.
QByteArray GoodFile()
{
    StreamBuilder b;
    b.signature().listStart();
    // Package 5 uses the one-byte number, the short Windows-1252 string and a currency fee.
    b.int8(5).str6("1,2,3|Stufe 5").currency(123500);
    // "Französisch €" in Windows-1252: ö = 0xF6, € = 0x80.
    b.int8(14)
        .str6("4,(7),9|Franz\xF6"
              "sisch \x80")
        .currency(45678);
    // Package 20 mixes a two-byte number, UTF-16 text and a four-byte integer fee, which counts
    // whole units: 12 × 10000 gives the raw 120000 expected in goodFile.
    b.int16(20).str18(QStringLiteral("11,12|Ökologie")).int32(12);
    b.listEnd().trailer();
    return b.bytes();
}

} // namespace

namespace QTest {
// Lets QCOMPARE print LegacyPackage values on failure; the two-argument arg call fills %2 and %3
// in one step.
template <> char *toString(const LegacyPackage &p)
{
    return QTest::toString(QStringLiteral("{%1 \"%2\" \"%3\" %4}")
                               .arg(p.nr)
                               .arg(p.kurzbezeichnung, p.lernmittel)
                               .arg(p.entgelt.toPlainString()));
}
} // namespace QTest

class TestPackageFile : public QObject
{
    Q_OBJECT
private slots:
    void goodFile();
    void everyEncoding_data();
    void everyEncoding();
    void takeOverOnlyOwnPackagesWithTitles();
    void emptyListAndTrailingBytes();
    void trailerEndsExactlyAtFileEnd_data();
    void trailerEndsExactlyAtFileEnd();
    void wrongSignature_data();
    void wrongSignature();
    void truncatedAtEveryByte();
    void damagedFile_data();
    void damagedFile();
    void readFromDisk();
};

void TestPackageFile::goodFile()
{
    const LegacyPackageFile f = ParseLegacyPackageFile(GoodFile());
    QVERIFY2(f.ok(), qPrintable(f.detail));
    QCOMPARE(f.message(), QString());
    const QList<LegacyPackage> expected = {
        P(5, "Stufe 5", "1,2,3", 123500),
        P(14, QStringLiteral("Französisch €"), "4,(7),9", 45678),
        P(20, QStringLiteral("Ökologie"), "11,12", 120000),
    };
    QCOMPARE(f.packages, expected);
    // Package 5 is left out of the takeover list while 14 and 20 stay, matching
    // takeOverOnlyOwnPackagesWithTitles where numbers 0 to 13 are all skipped.
    QCOMPARE(f.packagesToTakeOver(), expected.mid(1));
}

void TestPackageFile::everyEncoding_data()
{
    QTest::addColumn<QByteArray>("number");
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QByteArray>("fee");
    QTest::addColumn<LegacyPackage>("expected");

    // Shared pieces for one valid package; each row replaces just one of number, text or fee so a
    // single encoding is varied at a time.
    const QByteArray int8_15 = StreamBuilder().int8(15).bytes();
    const QByteArray text = StreamBuilder().str6("7|X").bytes();
    const QByteArray fee = StreamBuilder().currency(1).bytes();
    QTest::newRow("number int8") << int8_15 << text << fee << P(15, "X", "7", 1);
    QTest::newRow("number int8 negative")
        << StreamBuilder().int8(-3).bytes() << text << fee << P(-3, "X", "7", 1);
    QTest::newRow("number int16") << StreamBuilder().int16(300).bytes() << text << fee << P(300, "X", "7", 1);
    QTest::newRow("number int32") << StreamBuilder().int32(70000).bytes() << text << fee
                                  << P(70000, "X", "7", 1);
    QTest::newRow("string 12 cp1252") << int8_15
                                      << StreamBuilder()
                                             .str12("7|Gr\xFC\xDF"
                                                    "e")
                                             .bytes()
                                      << fee << P(15, QStringLiteral("Grüße"), "7", 1);
    QTest::newRow("string 18 utf16") << int8_15 << StreamBuilder().str18(QStringLiteral("7|Ελληνικά")).bytes()
                                     << fee << P(15, QStringLiteral("Ελληνικά"), "7", 1);
    QTest::newRow("string 20 utf8") << int8_15 << StreamBuilder().str20(QStringLiteral("7|Türkçe")).bytes()
                                    << fee << P(15, QStringLiteral("Türkçe"), "7", 1);
    QTest::newRow("string 18 empty") << int8_15 << StreamBuilder().str18(QString()).bytes() << fee
                                     << P(15, "", "", 1);
    // Without a bar the whole string is the title list and the name is empty.
    QTest::newRow("no bar: all title list")
        << int8_15 << StreamBuilder().str6("1,2").bytes() << fee << P(15, "", "1,2", 1);
    // Only the first bar splits, so later bars stay in the name.
    QTest::newRow("split at the first bar")
        << int8_15 << StreamBuilder().str6("1,2|A|B").bytes() << fee << P(15, "A|B", "1,2", 1);
    QTest::newRow("fee currency negative")
        << int8_15 << text << StreamBuilder().currency(-25).bytes() << P(15, "X", "7", -25);
    // Integer fees are whole units scaled by 10000: 7 becomes 70000 and -2 becomes -20000; the
    // int64 row gives 5 × 10^13, still inside qint64.
    QTest::newRow("fee int8 whole units")
        << int8_15 << text << StreamBuilder().int8(7).bytes() << P(15, "X", "7", 70000);
    QTest::newRow("fee int16 whole units")
        << int8_15 << text << StreamBuilder().int16(-2).bytes() << P(15, "X", "7", -20000);
    QTest::newRow("fee int32 whole units")
        << int8_15 << text << StreamBuilder().int32(100000).bytes() << P(15, "X", "7", 1000000000);
    QTest::newRow("fee int64 whole units") << int8_15 << text << StreamBuilder().int64(5000000000LL).bytes()
                                           << P(15, "X", "7", 50000000000000LL);
}

void TestPackageFile::everyEncoding()
{
    QFETCH(QByteArray, number);
    QFETCH(QByteArray, text);
    QFETCH(QByteArray, fee);
    QFETCH(LegacyPackage, expected);
    StreamBuilder b;
    // Wraps the three pieces in the smallest valid file so only the package encoding is under
    // test.
    b.signature().listStart().raw(number + text + fee).listEnd().trailer();
    const LegacyPackageFile f = ParseLegacyPackageFile(b.bytes());
    QVERIFY2(f.ok(), qPrintable(f.detail));
    QCOMPARE(f.packages, QList<LegacyPackage>{expected});
}

void TestPackageFile::takeOverOnlyOwnPackagesWithTitles()
{
    StreamBuilder b;
    b.signature().listStart();
    // Numbers 0 to 13 are never taken over, 14 has an empty title list before the bar, so only 15
    // is expected to remain.
    for (int nr = 0; nr <= 13; ++nr)
        b.int8(qint8(nr)).str6("1,2|Stufe").currency(10000);
    b.int8(14).str6("|ohne Titel").currency(10000);
    b.int8(15).str6("3|mit Titel").currency(10000);
    b.listEnd().trailer();
    const LegacyPackageFile f = ParseLegacyPackageFile(b.bytes());
    QVERIFY2(f.ok(), qPrintable(f.detail));
    QCOMPARE(f.packages.size(), 16);
    QCOMPARE(f.packagesToTakeOver(), QList<LegacyPackage>{P(15, "mit Titel", "3", 10000)});
}

void TestPackageFile::emptyListAndTrailingBytes()
{
    StreamBuilder b;
    // An empty list is valid; the closing item here is an arbitrary UTF-8 string followed by stray
    // bytes, and the parse still succeeds.
    b.signature().listStart().listEnd().str20(QStringLiteral("beliebig")).raw("\x07\x07");
    const LegacyPackageFile f = ParseLegacyPackageFile(b.bytes());
    QVERIFY2(f.ok(), qPrintable(f.detail));
    QVERIFY(f.packages.isEmpty());
}

void TestPackageFile::trailerEndsExactlyAtFileEnd_data()
{
    QTest::addColumn<QByteArray>("trailer");
    // Each string form ends exactly at the last byte of the file, so a bounds check that demands
    // one byte more than the payload would reject these rows.
    QTest::newRow("cp1252 short") << StreamBuilder().str6("ENDE").bytes();
    QTest::newRow("cp1252 long") << StreamBuilder().str12("ENDE").bytes();
    QTest::newRow("utf-16") << StreamBuilder().str18(QStringLiteral("ENDE")).bytes();
    QTest::newRow("utf-8") << StreamBuilder().str20(QStringLiteral("ENDE")).bytes();
    QTest::newRow("empty utf-16") << StreamBuilder().str18(QString()).bytes();
}

void TestPackageFile::trailerEndsExactlyAtFileEnd()
{
    QFETCH(QByteArray, trailer);
    StreamBuilder b;
    b.signature().listStart().int8(15).str6("1|A").currency(1).listEnd().raw(trailer);
    const LegacyPackageFile f = ParseLegacyPackageFile(b.bytes());
    QVERIFY2(f.ok(), qPrintable(f.detail));
    QCOMPARE(f.packages, QList<LegacyPackage>{P(15, "A", "1", 1)});
}

void TestPackageFile::wrongSignature_data()
{
    QTest::addColumn<QByteArray>("data");
    // Covers no data at all, another version, another file kind, a non-string first item and the
    // signature text without its tag and length bytes.
    QTest::newRow("empty file") << QByteArray();
    QTest::newRow("other signature") << StreamBuilder().str6("QVS Lernmittelpakete - V2").listStart().bytes();
    QTest::newRow("text-block file") << StreamBuilder().str6("Textbausteine - V1").listStart().bytes();
    QTest::newRow("integer first") << StreamBuilder().int32(1).bytes();
    QTest::newRow("plain text") << QByteArray("QVS Lernmittelpakete - V1");
}

void TestPackageFile::wrongSignature()
{
    QFETCH(QByteArray, data);
    const LegacyPackageFile f = ParseLegacyPackageFile(data);
    QCOMPARE(f.error, LegacyPackageFile::SignatureError);
    // The signature error shows the same user text as damagedFile's format error; only the error
    // kind tells them apart.
    QCOMPARE(f.message(), QStringLiteral("Ungültiges Format der Lernmittelpaket-Datei"));
    QVERIFY(f.packages.isEmpty());
}

void TestPackageFile::truncatedAtEveryByte()
{
    const QByteArray full = GoodFile();
    // Every proper prefix of GoodFile must fail, from 0 bytes up to one byte short of the closing
    // string; n stops before full.size(), so the complete file is left to goodFile.
    for (qsizetype n = 0; n < full.size(); ++n) {
        const LegacyPackageFile f = ParseLegacyPackageFile(full.left(n));
        QVERIFY2(!f.ok(), qPrintable(QStringLiteral("accepted %1 of %2 bytes").arg(n).arg(full.size())));
        QVERIFY(f.packages.isEmpty());
        QVERIFY(!f.message().isEmpty());
    }
}

void TestPackageFile::damagedFile_data()
{
    // Each row appends a damaged second package after a good one, so a parser that returned what
    // it read so far would fail the empty-list check.
    QTest::addColumn<QByteArray>("body"); // between list start and list end
    QTest::addColumn<QByteArray>("tail"); // after the package list
    const QByteArray good = StreamBuilder().int8(15).str6("1|A").currency(1).bytes();
    const QByteArray end = StreamBuilder().listEnd().trailer().bytes();
    const auto pkg = [](const QByteArray &number, const QByteArray &text, const QByteArray &fee) {
        return number + text + fee;
    };
    const QByteArray nr = StreamBuilder().int8(16).bytes();
    const QByteArray txt = StreamBuilder().str6("2|B").bytes();
    const QByteArray fee = StreamBuilder().currency(2).bytes();

    // Tag 7 is not one of the integer tags, so it cannot start a package number.
    QTest::newRow("unknown type byte as number") << good + pkg(QByteArray("\x07\x10"), txt, fee) << end;
    // An eight-byte integer is accepted as a fee but not as a package number.
    QTest::newRow("int64 is no package number")
        << good + pkg(StreamBuilder().int64(16).bytes(), txt, fee) << end;
    QTest::newRow("string as number") << good + pkg(txt, txt, fee) << end;
    QTest::newRow("unknown string type 5") << good + pkg(nr, QByteArray("\x05\x01X"), fee) << end;
    QTest::newRow("number as text") << good + pkg(nr, nr, fee) << end;
    QTest::newRow("string as fee") << good + pkg(nr, txt, txt) << end;
    // The list-start tag where the fee is expected must not be read as a nested list.
    QTest::newRow("list start as fee") << good + pkg(nr, txt, QByteArray("\x01")) << end;
    // The length byte 0xC8 claims 200 bytes but only 3 follow.
    QTest::newRow("short string longer than file") << good + pkg(nr,
                                                                 QByteArray("\x06\xC8"
                                                                            "abc"),
                                                                 fee)
                                                   << end;
    // The largest positive four-byte length must be rejected by the bounds check before any read.
    QTest::newRow("long string length 2^31-1")
        << good + pkg(nr, StreamBuilder().tag(12).le<qint32>(0x7FFFFFFF).raw("abc").bytes(), fee) << end;
    QTest::newRow("long string negative length")
        << good + pkg(nr, StreamBuilder().tag(12).le<qint32>(-1).raw("abc").bytes(), fee) << end;
    // 0x40000001 code units times 2 bytes is 0x80000002, past the 32-bit signed range, so a byte
    // size computed in 32 bits would wrap; the string must still count as running past the end.
    QTest::newRow("utf-16 count doubling past 32 bits")
        << good + pkg(nr, StreamBuilder().tag(18).le<qint32>(0x40000001).raw("ab").bytes(), fee) << end;
    // At the end of the file, so that nothing after the string can hide a wrong length check.
    QTest::newRow("utf-16 trailer one byte short")
        << good << StreamBuilder().listEnd().tag(18).le<qint32>(2).raw("abc").bytes();
    // Each of these trailers claims 4 bytes or code units while fewer bytes remain.
    QTest::newRow("cp1252 trailer one byte short")
        << good << StreamBuilder().listEnd().tag(12).le<qint32>(4).raw("abc").bytes();
    QTest::newRow("utf-8 trailer one byte short")
        << good << StreamBuilder().listEnd().tag(20).le<qint32>(4).raw("abc").bytes();
    QTest::newRow("short trailer one byte short")
        << good << StreamBuilder().listEnd().tag(6).le<quint8>(4).raw("abc").bytes();
    QTest::newRow("utf-8 length past end")
        << good + pkg(nr, StreamBuilder().tag(20).le<qint32>(100).raw("x").bytes(), fee) << end;
    // max/1000 scaled by 10000 exceeds the qint64 range, so the whole-unit conversion must report
    // the overflow instead of wrapping.
    QTest::newRow("whole-unit fee overflows")
        << good + pkg(nr, txt, StreamBuilder().int64(std::numeric_limits<qint64>::max() / 1000).bytes())
        << end;
    // The closing string appears where another package number or the list end is expected.
    QTest::newRow("missing list end") << good << StreamBuilder().trailer().bytes();
    QTest::newRow("missing trailer") << good << StreamBuilder().listEnd().bytes();
    QTest::newRow("trailer not a string") << good << StreamBuilder().listEnd().int8(1).bytes();
}

void TestPackageFile::damagedFile()
{
    QFETCH(QByteArray, body);
    QFETCH(QByteArray, tail);
    StreamBuilder b;
    b.signature().listStart().raw(body).raw(tail);
    const LegacyPackageFile f = ParseLegacyPackageFile(b.bytes());
    QCOMPARE(f.error, LegacyPackageFile::FormatError);
    // detail carries the technical reason while message() stays the general text for users.
    QVERIFY(!f.detail.isEmpty());
    QCOMPARE(f.message(), QStringLiteral("Ungültiges Format der Lernmittelpaket-Datei"));
    // The good package before the damage is not handed out either.
    QVERIFY(f.packages.isEmpty());
}

void TestPackageFile::readFromDisk()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QString::fromUtf16(kLegacyPackageFileName));
    // Reading before the file exists must report a file error rather than a format error.
    QCOMPARE(ReadLegacyPackageFile(path).error, LegacyPackageFile::FileError);

    QFile out(path);
    QVERIFY(out.open(QIODevice::WriteOnly));
    out.write(GoodFile());
    out.close();
    const LegacyPackageFile f = ReadLegacyPackageFile(path);
    QVERIFY2(f.ok(), qPrintable(f.detail));
    // GoodFile holds the three packages 5, 14 and 20.
    QCOMPARE(f.packages.size(), 3);
}

QTEST_GUILESS_MAIN(TestPackageFile)
#include "tst_packagefile.moc"
