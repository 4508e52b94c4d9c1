/*
 * Checks the barcode helpers with data-driven Qt tests: trimming of scanner separators, decoding
 * copy barcodes against the school set in a BarcodeKennung, decoding pupil barcodes, and encoding
 * both kinds. The encode rows show the layout: kind digit 3 for pupils and 4 for copies, then two
 * school digits and six number digits. Each slot reads its row through QFETCH and compares one
 * call's result. The last test feeds encoded strings back through the decoders, so encoders and
 * decoders must agree on that layout.
 */
#include "base/barcode.h"

#include <QtTest/QTest>

class TestBarcode : public QObject
{
    Q_OBJECT
private slots:
    void trim_data();
    void trim();
    void copyBarcode_data();
    void copyBarcode();
    void pupilBarcode_data();
    void pupilBarcode();
    void encode_data();
    void encode();
    void encodedBarcodesDecode_data();
    void encodedBarcodesDecode();
};

// TrimBarcodeStr is expected to drop blanks and the characters *, -, +, / and % anywhere in the
// text and keep every other character, tabs and underscores included; a text made only of
// separators becomes empty.
void TestBarcode::trim_data()
{
    QTest::addColumn<QString>("input");
    QTest::addColumn<QString>("expected");
    QTest::newRow("plain") << "400000042"
                           << "400000042";
    QTest::newRow("all separators") << " *4-00+000/042% "
                                    << "400000042";
    QTest::newRow("letters and dots kept") << "4.0A"
                                           << "4.0A";
    QTest::newRow("tab and underscore kept") << "4\t0_1"
                                             << "4\t0_1";
    QTest::newRow("only separators") << " -+*/%"
                                     << "";
}

void TestBarcode::trim()
{
    QFETCH(QString, input);
    QFETCH(QString, expected);
    QCOMPARE(TrimBarcodeStr(input), expected);
}

// A copy barcode gives its last six digits only when the kind digit is 4 and the school code
// matches, or when kennungSchule is 0 for any school; otherwise the rows expect the whole text as
// a number, or -1 when it is no number or does not fit an int.
void TestBarcode::copyBarcode_data()
{
    QTest::addColumn<QString>("input");
    QTest::addColumn<int>("schule");
    QTest::addColumn<int>("expected");
    QTest::newRow("own copy, any school") << "400000042" << 0 << 42;
    QTest::newRow("school 07, any school") << "407000042" << 0 << 42;
    QTest::newRow("school 07, ours 7") << "407000042" << 7 << 42;
    // School 07 read by school 8 is no copy of ours, so 407000042 comes back whole as a plain
    // number.
    QTest::newRow("school 07, ours 8") << "407000042" << 8 << 407000042;
    QTest::newRow("school 00, ours 8") << "400000042" << 8 << 400000042;
    QTest::newRow("pupil card is no copy") << "300000042" << 0 << 300000042;
    // School 99 and number 999999 fill every place of the layout, giving 499999999.
    QTest::newRow("largest number") << "499999999" << 99 << 999999;
    QTest::newRow("number 0") << "400000000" << 0 << 0;
    QTest::newRow("blanks and dashes") << " 4-00 000-042 " << 0 << 42;
    QTest::newRow("scanner stars") << "*400000042*" << 0 << 42;
    // A letter among the last six places gives 0 rather than -1; a letter in the school code only
    // matters when a school is set, because with school 7 the code cannot match and the whole text
    // is no number, so -1.
    QTest::newRow("letter in number part") << "4000000A2" << 0 << 0;
    QTest::newRow("letter in school code, any school") << "4AB000042" << 0 << 42;
    QTest::newRow("letter in school code, ours 7") << "4AB000042" << 7 << -1;
    QTest::newRow("letter as kind digit") << "X00000042" << 0 << -1;
    QTest::newRow("short number") << "42" << 0 << 42;
    QTest::newRow("leading zeros") << "0042" << 0 << 42;
    QTest::newRow("eight digits") << "40000004" << 0 << 40000004;
    // 4000001234 is larger than 2147483647, the int maximum, hence -1; 1000000000 in the next row
    // still fits.
    QTest::newRow("ten digits, too large") << "4000001234" << 0 << -1;
    QTest::newRow("ten digits, fits") << "1000000000" << 0 << 1000000000;
    QTest::newRow("letters") << "abc" << 0 << -1;
    QTest::newRow("empty") << "" << 0 << -1;
    // The dot survives trimming, so 4.2 is no number.
    QTest::newRow("dot is not trimmed") << "4.2" << 0 << -1;
}

void TestBarcode::copyBarcode()
{
    QFETCH(QString, input);
    QFETCH(int, schule);
    QFETCH(int, expected);
    // Only kennungSchule is set; a row's 0 stands for any school.
    BarcodeKennung k;
    k.kennungSchule = schule;
    QCOMPARE(LMBarcodeStrToNr(input, k), expected);
}

// A pupil barcode is any nine-character text whose last six characters are digits; the first three
// are not checked and the text is not trimmed.
void TestBarcode::pupilBarcode_data()
{
    QTest::addColumn<QString>("input");
    QTest::addColumn<int>("expected");
    QTest::newRow("pupil card") << "300000042" << 42;
    // Kind digit and school code are the lending desk's business, not this routine's.
    QTest::newRow("copy barcode also decodes") << "407000042" << 42;
    QTest::newRow("any nine characters") << "ABC000042" << 42;
    // A letter or blank among the last six gives 0; a tenth character makes the text no barcode,
    // and as a plain number it fails, so -1.
    QTest::newRow("letter in number part") << "3000000A2" << 0;
    QTest::newRow("not trimmed: blank in nine") << "30000 042" << 0;
    QTest::newRow("not trimmed: longer text") << " 300000042" << -1;
    QTest::newRow("plain number") << "42" << 42;
    QTest::newRow("letters") << "Max" << -1;
    QTest::newRow("empty") << "" << -1;
}

void TestBarcode::pupilBarcode()
{
    QFETCH(QString, input);
    QFETCH(int, expected);
    QCOMPARE(SchuelerBarcodeStrToNr(input), expected);
}

// Both encoders write the kind digit, the school as two digits and the number as six digits with
// leading zeros; a longer number is not cut, so 1234567 gives ten characters.
void TestBarcode::encode_data()
{
    QTest::addColumn<int>("schule");
    QTest::addColumn<int>("nr");
    QTest::addColumn<QString>("pupil");
    QTest::addColumn<QString>("copy");
    QTest::newRow("pupil 123, school 0") << 0 << 123 << "300000123"
                                         << "400000123";
    QTest::newRow("school 7") << 7 << 42 << "307000042"
                              << "407000042";
    QTest::newRow("school 99, largest number") << 99 << 999999 << "399999999"
                                               << "499999999";
    QTest::newRow("number 0") << 12 << 0 << "312000000"
                              << "412000000";
    QTest::newRow("seven digits give ten characters") << 0 << 1234567 << "3001234567"
                                                      << "4001234567";
}

void TestBarcode::encode()
{
    QFETCH(int, schule);
    QFETCH(int, nr);
    QFETCH(QString, pupil);
    QFETCH(QString, copy);
    BarcodeKennung k;
    k.kennungSchule = schule;
    QCOMPARE(SchuelerIDToBarcodeStr(nr, k), pupil);
    QCOMPARE(LMIDToBarcodeStr(nr, k), copy);
}

void TestBarcode::encodedBarcodesDecode_data()
{
    QTest::addColumn<int>("schule");
    QTest::addColumn<int>("nr");
    QTest::addColumn<int>("copyExpected");
    QTest::addColumn<int>("pupilExpected");
    // Each row encodes nr for its school and decodes it with the same school: 55 and 654321 give
    // 455654321 and 355654321, both decoding to 654321.
    QTest::newRow("school 0") << 0 << 42 << 42 << 42;
    QTest::newRow("school 55") << 55 << 654321 << 654321 << 654321;
    // A seven-digit number does not fit a barcode: its text decodes as a plain number, which
    // here does not even fit an int.
    QTest::newRow("seven digits") << 0 << 1234567 << -1 << -1;
}

void TestBarcode::encodedBarcodesDecode()
{
    QFETCH(int, schule);
    QFETCH(int, nr);
    QFETCH(int, copyExpected);
    QFETCH(int, pupilExpected);
    BarcodeKennung k;
    k.kennungSchule = schule;
    // A pupil card starts with 3, so the copy decoder reads it as a plain number, 300000042 for nr
    // 42 at school 0, and never as nr itself; the seven-digit texts exceed int and give -1.
    QCOMPARE(LMBarcodeStrToNr(LMIDToBarcodeStr(nr, k), k), copyExpected);
    QCOMPARE(SchuelerBarcodeStrToNr(SchuelerIDToBarcodeStr(nr, k)), pupilExpected);
    // A copy scanner never takes a pupil card for a copy of this school.
    QVERIFY(LMBarcodeStrToNr(SchuelerIDToBarcodeStr(nr, k), k) != nr);
}

QTEST_GUILESS_MAIN(TestBarcode)
#include "tst_barcode.moc"
