/*
 * Table-driven checks of the lending-value helpers: a copy's value after lendings, a pupil's share
 * of an amount, package kinds by number, title-ID lists, and the text line and sort order of title
 * data. Each test pairs a _data method, which fills named columns and rows, with a method that
 * fetches one row, makes one call and compares its result. Money values are written as plain
 * decimal text through U. The QTest::toString specialisation lets a failing QCOMPARE print Money
 * as that same plain text.
 */
#include "base/lendingvalues.h"

#include <QtTest/QTest>

namespace {

// Parses plain decimal text such as "19.99" into Money and unwraps it with value() unchecked, so
// each text passed here must be one the parser accepts.
Money U(const char *text)
{
    return Money::parsePlain(QString::fromLatin1(text)).value();
}

} // namespace

namespace QTest {
// Lets a failing QCOMPARE show both Money values by their plain text.
template <> char *toString(const Money &m)
{
    return QTest::toString(m.toPlainString());
}
} // namespace QTest

class TestZeitwert : public QObject
{
    Q_OBJECT
private slots:
    void zeitwert_data();
    void zeitwert();
    void zahlbetrag_data();
    void zahlbetrag();
    void paketArt_data();
    void paketArt();
    void tidsRows_data();
    void tidsRows();
    void titleMembership_data();
    void titleMembership();
    void tidsFitColumn();
    void wahltitelText();
    void titelDatenStr_data();
    void titelDatenStr();
    void titelDatenSort();
};

// The rows expect a linear write-off, the price times (100 − ausleihen·satz)/100, clamped at 0 and
// rounded once to cents with half to even. For example 20.00 at 25 % after 2 lendings is
// 20.00·50/100 = 10.00. Likewise 0.75 at 33 % after 2 lendings is 0.75·34/100 = 0.255, whose half
// cent goes to the even 0.26; 0.75·0.67² would instead give 0.34, so the rate is not compounded.
void TestZeitwert::zeitwert_data()
{
    QTest::addColumn<int>("ausleihen");
    QTest::addColumn<Money>("kaufpreis");
    QTest::addColumn<int>("satz");
    QTest::addColumn<Money>("expected");
    QTest::newRow("new copy") << 0 << U("20.00") << 25 << U("20.00");
    QTest::newRow("one lending") << 1 << U("20.00") << 25 << U("15.00");
    QTest::newRow("two lendings") << 2 << U("20.00") << 25 << U("10.00");
    // 4·25 = 100 writes off the whole price; with 5 lendings the factor would be −25/100, and the
    // row expects the clamp to 0 instead.
    QTest::newRow("fully written off") << 4 << U("20.00") << 25 << U("0");
    QTest::newRow("never below 0") << 5 << U("20.00") << 25 << U("0");
    QTest::newRow("19.99 after one: 14.9925") << 1 << U("19.99") << 25 << U("14.99");
    // 0.30·75/100 = 0.225 goes down to 0.22 and 0.10·75/100 = 0.075 goes up to 0.08, each to the
    // even cent.
    QTest::newRow("half cent to even, down: 0.225") << 1 << U("0.30") << 25 << U("0.22");
    QTest::newRow("half cent to even, up: 0.075") << 1 << U("0.10") << 25 << U("0.08");
    // With 0 lendings only the price itself is rounded, so these rows test the rounding step
    // alone.
    QTest::newRow("just above half: 0.2251") << 0 << U("0.2251") << 25 << U("0.23");
    QTest::newRow("just below half: 0.2249") << 0 << U("0.2249") << 25 << U("0.22");
    // One rounding of the exact value: 0.13495 must not become 0.1350 and then 0.14.
    QTest::newRow("no double rounding: 0.13495") << 2 << U("0.2699") << 25 << U("0.13");
    // With rate 0 the price is kept and only rounded: 12.345 goes down to the even 12.34 and
    // 12.355 up to 12.36.
    QTest::newRow("rate 0: price rounded to cents") << 3 << U("12.345") << 0 << U("12.34");
    QTest::newRow("rate 0: other half up") << 3 << U("12.355") << 0 << U("12.36");
    QTest::newRow("rate 100: one lending") << 1 << U("9.99") << 100 << U("0");
    QTest::newRow("rate 33 on 10.00") << 1 << U("10.00") << 33 << U("6.70");
    QTest::newRow("rate 33 twice on 0.75: 0.255") << 2 << U("0.75") << 33 << U("0.26");
    QTest::newRow("price 0") << 1 << U("0") << 25 << U("0");
    QTest::newRow("negative price") << 0 << U("-5.00") << 25 << U("0");
    // INT_MAX lendings times 25 does not fit in an int, yet the row still expects 0.
    QTest::newRow("huge lendings") << std::numeric_limits<int>::max() << U("20.00") << 25 << U("0");
    // The expected raw value is the largest qint64 with its last digits 07 rounded down to 00, so
    // rounding to cents must work at the top of the range.
    QTest::newRow("largest price rounded to cents") << 0 << Money::fromRaw(std::numeric_limits<qint64>::max())
                                                    << 25 << Money::fromRaw(9223372036854775800);
    // With −1 lendings the factor is 125/100, so the largest price grows past what Money can hold,
    // and the row expects a default-constructed Money.
    QTest::newRow("value beyond range gives 0")
        << -1 << Money::fromRaw(std::numeric_limits<qint64>::max()) << 25 << Money();
    // 900000000000.00·75/100 must come out as exactly 675000000000.00, to the cent, at twelve
    // integer digits.
    QTest::newRow("large price exact") << 1 << U("900000000000.00") << 25 << U("675000000000.00");
}

void TestZeitwert::zeitwert()
{
    QFETCH(int, ausleihen);
    QFETCH(Money, kaufpreis);
    QFETCH(int, satz);
    QFETCH(Money, expected);
    QCOMPARE(GetZeitwert(ausleihen, kaufpreis, satz), expected);
}

void TestZeitwert::zahlbetrag_data()
{
    QTest::addColumn<Money>("betrag");
    QTest::addColumn<int>("prozent");
    QTest::addColumn<Money>("expected");
    QTest::newRow("100 unchanged, also odd units") << U("12.3457") << 100 << U("12.3457");
    QTest::newRow("0 gives 0") << U("12.35") << 0 << U("0");
    QTest::newRow("12.35 at 33") << U("12.35") << 33 << U("4.0755");
    QTest::newRow("80") << U("12.35") << 80 << U("9.88");
    QTest::newRow("50") << U("12.35") << 50 << U("6.175");
    QTest::newRow("half of last unit to even, down") << U("0.0001") << 50 << U("0");
    QTest::newRow("half of last unit to even, up") << U("0.0003") << 50 << U("0.0002");
    QTest::newRow("above half") << U("0.0007") << 10 << U("0.0001");
    QTest::newRow("below half") << U("0.0004") << 10 << U("0");
    // −0.00015 goes to −0.0002, so the half-to-even rule is symmetric around zero.
    QTest::newRow("negative amount half to even") << U("-0.0003") << 50 << U("-0.0002");
    QTest::newRow("above 100") << U("10.00") << 150 << U("15.00");
}

void TestZeitwert::zahlbetrag()
{
    QFETCH(Money, betrag);
    QFETCH(int, prozent);
    QFETCH(Money, expected);
    QCOMPARE(ApplyZahlbetrag(betrag, prozent), expected);
}

// The rows fix the boundaries: −1 and 0 are no package, 1 and 13 are Standard, and 14 is Eigen.
void TestZeitwert::paketArt_data()
{
    QTest::addColumn<int>("nr");
    QTest::addColumn<int>("art");
    QTest::newRow("-1") << -1 << int(LMPaketArt::Kein);
    QTest::newRow("0") << 0 << int(LMPaketArt::Kein);
    QTest::newRow("1") << 1 << int(LMPaketArt::Standard);
    QTest::newRow("13") << 13 << int(LMPaketArt::Standard);
    QTest::newRow("14") << 14 << int(LMPaketArt::Eigen);
}

void TestZeitwert::paketArt()
{
    QFETCH(int, nr);
    QFETCH(int, art);
    QCOMPARE(int(LMPaketArtOf(nr)), art);
}

// ParseTIDs turns the comma list into rows and flags an entry in parentheses, so "(7)" becomes {7,
// true}. PlainTIDs keeps only the unbracketed numbers, giving 1,4,7,5,8 for the first row.
void TestZeitwert::tidsRows_data()
{
    QTest::addColumn<QString>("tids");
    QTest::addColumn<QList<LMPaketTitel>>("rows");
    QTest::addColumn<QList<int>>("plain");
    QTest::newRow("carried-over volume")
        << "1,4,7,5,(7),8"
        << QList<LMPaketTitel>{{1, false}, {4, false}, {7, false}, {5, false}, {7, true}, {8, false}}
        << QList<int>{1, 4, 7, 5, 8};
    QTest::newRow("empty") << "" << QList<LMPaketTitel>{} << QList<int>{};
    // ParseTIDs drops the empty field, "x" and "-2", and takes "(9" without its closing
    // parenthesis as a flagged 9. PlainTIDs keeps −2 but drops "(9".
    QTest::newRow("junk and negatives skipped")
        << "3,,x,-2,(9" << QList<LMPaketTitel>{{3, false}, {9, true}} << QList<int>{3, -2};
    // A trailing ")" without an opening one makes both functions reject the entry.
    QTest::newRow("stray closing parenthesis") << "7)" << QList<LMPaketTitel>{} << QList<int>{};
}

void TestZeitwert::tidsRows()
{
    QFETCH(QString, tids);
    QFETCH(QList<LMPaketTitel>, rows);
    QFETCH(QList<int>, plain);
    QCOMPARE(ParseTIDs(tids), rows);
    QCOMPARE(PlainTIDs(tids), plain);
}

// ISTitelInTIDs matches whole unbracketed entries only. A 7 that appears only as "(7)" does not
// count, and 7 is not found inside 17 or 70.
void TestZeitwert::titleMembership_data()
{
    QTest::addColumn<QString>("tids");
    QTest::addColumn<int>("titel");
    QTest::addColumn<bool>("expected");
    const QString list = QStringLiteral("1,4,7,5,(7),8");
    QTest::newRow("first") << list << 1 << true;
    QTest::newRow("last") << list << 8 << true;
    QTest::newRow("plain 7") << list << 7 << true;
    QTest::newRow("missing") << list << 2 << false;
    QTest::newRow("only carried over") << QStringLiteral("1,(7)") << 7 << false;
    QTest::newRow("no partial match") << QStringLiteral("17,70") << 7 << false;
    QTest::newRow("empty list") << QString() << 0 << false;
}

void TestZeitwert::titleMembership()
{
    QFETCH(QString, tids);
    QFETCH(int, titel);
    QFETCH(bool, expected);
    QCOMPARE(ISTitelInTIDs(tids, titel), expected);
}

// Fifty four-digit IDs plus 49 commas make 200 + 49 = 249 characters. One more character (250)
// still fits and ",1" (251) does not, so the column holds at most 250 characters.
void TestZeitwert::tidsFitColumn()
{
    QList<int> ids;
    for (int i = 1000; i < 1050; ++i) // 50 × "1000," = 249 characters
        ids.append(i);
    const QString tids = JoinTIDs(ids);
    QCOMPARE(tids.size(), 249);
    QVERIFY(TIDsFit(tids));
    QVERIFY(TIDsFit(tids + u'1'));
    QVERIFY(!TIDsFit(tids + QStringLiteral(",1")));
    // JoinTIDs keeps the order it is given and does not sort.
    QCOMPARE(JoinTIDs({3, 1, 2}), QStringLiteral("3,1,2"));
    QCOMPARE(StandardPaketBemerkung(5),
             QStringLiteral("Standardpaket mit allen Lernmitteln der Jahrgangsstufe 5"));
}

// An invalid QVariant and a bool-typed QVariant holding no value both give an empty text, not
// "False".
void TestZeitwert::wahltitelText()
{
    QCOMPARE(WahltitelText(QVariant(true)), QStringLiteral("True"));
    QCOMPARE(WahltitelText(QVariant(false)), QStringLiteral("False"));
    QCOMPARE(WahltitelText(QVariant()), QString());
    QCOMPARE(WahltitelText(QVariant(QMetaType::fromType<bool>())), QString());
}

// LMTitelDatenStr joins the fields with '#': wahltitel, beschaffungsart, systematikgruppe, id,
// titel, bestellnummer, the purchase price and the lending price scaled by prozent. Prices are
// shown with a decimal comma, rounded to cents and followed by "€", so the 33 % share 4.0755 of
// 12.35 shows as 4,08.
void TestZeitwert::titelDatenStr_data()
{
    QTest::addColumn<QVariant>("wahltitel");
    QTest::addColumn<Money>("kaufpreis");
    QTest::addColumn<Money>("verleihpreis");
    QTest::addColumn<int>("prozent");
    QTest::addColumn<QString>("expected");
    const QString head = QStringLiteral("A#DE-5#42#Deutschbuch 5#978-3#");
    QTest::newRow("full payer") << QVariant(false) << U("24.95") << U("12.35") << 100
                                << QStringLiteral("False#") + head + QStringLiteral("24,95 €#12,35 €");
    QTest::newRow("33 per cent, shown rounded")
        << QVariant(true) << U("24.95") << U("12.35") << 33
        << QStringLiteral("True#") + head + QStringLiteral("24,95 €#4,08 €");
    QTest::newRow("elective not set") << QVariant() << U("24.95") << U("12.35") << 100
                                      << QStringLiteral("#") + head + QStringLiteral("24,95 €#12,35 €");
    // A price of 0.10 or less is shown as a single blank, which gives " # " when both prices are
    // blank.
    QTest::newRow("prices of 0.10 and less blank") << QVariant(false) << U("0.10") << U("0") << 100
                                                   << QStringLiteral("False#") + head + QStringLiteral(" # ");
    // 0.1001 is above the threshold, so it is shown, although rounding then displays it as 0,10.
    QTest::newRow("price just above 0.10")
        << QVariant(false) << U("0.1001") << U("0.1001") << 100
        << QStringLiteral("False#") + head + QStringLiteral("0,10 €#0,10 €");
    // The threshold looks at the title's price, not at the pupil's share.
    QTest::newRow("share below threshold still shown")
        << QVariant(false) << U("1.00") << U("1.00") << 5
        << QStringLiteral("False#") + head + QStringLiteral("1,00 €#0,05 €");
    // A share of 0 % shows 0,00 € rather than a blank, because the threshold checks the lending
    // price of 1.00.
    QTest::newRow("exempt pupil") << QVariant(false) << U("1.00") << U("1.00") << 0
                                  << QStringLiteral("False#") + head + QStringLiteral("1,00 €#0,00 €");
}

void TestZeitwert::titelDatenStr()
{
    QFETCH(QVariant, wahltitel);
    QFETCH(Money, kaufpreis);
    QFETCH(Money, verleihpreis);
    QFETCH(int, prozent);
    QFETCH(QString, expected);
    LMTitelDaten t;
    t.wahltitel = wahltitel;
    t.beschaffungsart = QStringLiteral("A");
    t.systematikgruppe = QStringLiteral("DE-5");
    t.id = 42;
    t.titel = QStringLiteral("Deutschbuch 5");
    t.bestellnummer = QStringLiteral("978-3");
    t.kaufpreis = kaufpreis;
    t.verleihpreis = verleihpreis;
    QCOMPARE(LMTitelDatenStr(t, prozent), expected);
}

// The expected order matches a comparison of whole lines without regard to case. An empty first
// field comes first, "false#A#Ök" sits among the "False" lines between "…#en#" and "False#K#…",
// and the duplicate line is kept twice.
void TestZeitwert::titelDatenSort()
{
    QStringList lines = {
        "True#A#MA#7#Mathe#",    "False#K#DE#3#Deutsch#",  "False#A#en#5#Englisch#", "#A#Ku#9#Kunst#",
        "False#A#DE#2#Deutsch#", "false#A#Ök#4#Ökologie#", "False#A#DE#2#Deutsch#",
    };
    SortLMTitelDatenList(lines);
    const QStringList expected = {
        "#A#Ku#9#Kunst#",         "False#A#DE#2#Deutsch#", "False#A#DE#2#Deutsch#", "False#A#en#5#Englisch#",
        "false#A#Ök#4#Ökologie#", "False#K#DE#3#Deutsch#", "True#A#MA#7#Mathe#",
    };
    QCOMPARE(lines, expected);
}

QTEST_GUILESS_MAIN(TestZeitwert)
#include "tst_zeitwert.moc"
