/*
 * Checks the pure lending-value functions with data-driven rows: the value of a copy after
 * lendings, the share of an amount to pay, half-even division, the package kind by number,
 * parsing, joining and searching TID lists, and the text of a Wahltitel flag. Money is a qint64 in
 * units of 1/10000, built from readable literals by U, so each row states amounts as text while
 * the functions see integer units. Each test slot fetches its columns from the matching _data
 * slot, so a new case only needs a new row.
 */
#include "core/lendingvalues.h"

#include <QtTest/QtTest>

namespace {

// Currency literal in 1/10000 units: U("19.99") == 199900.
qint64 U(const char *text)
{
    // The integer part is scaled by 10000 and the fraction is padded on the right to four digits:
    // "12.345" gives 120000 + 3450 = 123450, and "-0.0003" gives -3 because the sign is stripped
    // first and applied at the end.
    const QString s = QString::fromLatin1(text);
    const bool negative = s.startsWith(u'-');
    const QStringList parts = s.mid(negative ? 1 : 0).split(u'.');
    qint64 units = parts.at(0).toLongLong() * 10000;
    if (parts.size() > 1)
        units += parts.at(1).leftJustified(4, u'0').toLongLong();
    return negative ? -units : units;
}

} // namespace

class TestZeitwert : public QObject
{
    Q_OBJECT
private slots:
    void zeitwert_data();
    void zeitwert();
    void zahlbetrag_data();
    void zahlbetrag();
    void roundHalfEven_data();
    void roundHalfEven();
    void paketArt_data();
    void paketArt();
    void tidsRows_data();
    void tidsRows();
    void titleMembership_data();
    void titleMembership();
    void tidsFitColumn();
    void wahltitelText();
};

// Expected values follow price × (1 − lendings × rate / 100), never below 0, rounded half-even to
// whole cents (multiples of 100 units): 20.00 at 25 % after two lendings is 20.00 × 0.5 = 10.00.
void TestZeitwert::zeitwert_data()
{
    QTest::addColumn<int>("ausleihen");
    QTest::addColumn<qint64>("kaufpreis");
    QTest::addColumn<int>("satz");
    QTest::addColumn<qint64>("expected");
    QTest::newRow("new copy") << 0 << U("20.00") << 25 << U("20.00");
    QTest::newRow("one lending") << 1 << U("20.00") << 25 << U("15.00");
    QTest::newRow("two lendings") << 2 << U("20.00") << 25 << U("10.00");
    QTest::newRow("fully written off") << 4 << U("20.00") << 25 << U("0");
    QTest::newRow("never below 0") << 5 << U("20.00") << 25 << U("0");
    QTest::newRow("19.99 after one: 14.9925") << 1 << U("19.99") << 25 << U("14.99");
    // 0.30 × 0.75 = 0.225 lies exactly between 0.22 and 0.23 and goes to the even 0.22, while 0.10
    // × 0.75 = 0.075 goes to the even 0.08.
    QTest::newRow("half cent to even, down: 0.225") << 1 << U("0.30") << 25 << U("0.22");
    QTest::newRow("half cent to even, up: 0.075") << 1 << U("0.10") << 25 << U("0.08");
    QTest::newRow("just above half: 0.2251") << 0 << U("0.2251") << 25 << U("0.23");
    QTest::newRow("just below half: 0.2249") << 0 << U("0.2249") << 25 << U("0.22");
    // With rate 0 the lending count has no effect and only the cent rounding remains: 12.345 sits
    // halfway and goes to the even 12.34.
    QTest::newRow("rate 0: price rounded to cents") << 3 << U("12.345") << 0 << U("12.34");
    QTest::newRow("rate 0: other half up") << 3 << U("12.355") << 0 << U("12.36");
    QTest::newRow("rate 100: one lending") << 1 << U("9.99") << 100 << U("0");
    QTest::newRow("rate 33 on 10.00") << 1 << U("10.00") << 33 << U("6.70");
    // Two lendings at 33 % leave 34 %: 0.75 × 0.34 = 0.255, halfway, which goes to the even 0.26.
    QTest::newRow("rate 33 twice on 0.75: 0.255") << 2 << U("0.75") << 33 << U("0.26");
    QTest::newRow("price 0") << 1 << U("0") << 25 << U("0");
    QTest::newRow("negative price") << 0 << U("-5.00") << 25 << U("0");
    QTest::newRow("huge lendings") << std::numeric_limits<int>::max() << U("20.00") << 25 << U("0");
    // The largest qint64 ends in 07 units, which rounds down to the cent multiple ending in 00.
    QTest::newRow("largest price rounded to cents")
        << 0 << std::numeric_limits<qint64>::max() << 25 << qint64(9223372036854775800);
    // By the formula above, -1 lendings give a factor of 1.25, so the largest price would exceed
    // qint64 and the expected value is 0.
    QTest::newRow("value beyond range gives 0")
        << -1 << std::numeric_limits<qint64>::max() << 25 << qint64(0);
    QTest::newRow("large price exact") << 1 << U("900000000000.00") << 25 << U("675000000000.00");
}

void TestZeitwert::zeitwert()
{
    QFETCH(int, ausleihen);
    QFETCH(qint64, kaufpreis);
    QFETCH(int, satz);
    QFETCH(qint64, expected);
    QCOMPARE(GetZeitwert(ausleihen, kaufpreis, satz), expected);
}

// ApplyZahlbetrag keeps full 1/10000 precision and rounds half-even only at the last unit, so 100
// % returns 12.3457 unchanged, 12.35 at 33 % gives 4.0755 exactly, and percentages above 100 are
// not capped.
void TestZeitwert::zahlbetrag_data()
{
    QTest::addColumn<qint64>("betrag");
    QTest::addColumn<int>("prozent");
    QTest::addColumn<qint64>("expected");
    QTest::newRow("100 unchanged, also odd units") << U("12.3457") << 100 << U("12.3457");
    QTest::newRow("0 gives 0") << U("12.35") << 0 << U("0");
    QTest::newRow("12.35 at 33") << U("12.35") << 33 << U("4.0755");
    QTest::newRow("80") << U("12.35") << 80 << U("9.88");
    QTest::newRow("50") << U("12.35") << 50 << U("6.175");
    // 0.0001 × 50 % is 0.00005, halfway, and goes to the even 0; 0.0003 × 50 % is 0.00015 and goes
    // to 0.0002; a negative amount rounds the same way, -0.00015 to -0.0002.
    QTest::newRow("half of last unit to even, down") << U("0.0001") << 50 << U("0");
    QTest::newRow("half of last unit to even, up") << U("0.0003") << 50 << U("0.0002");
    QTest::newRow("above half") << U("0.0007") << 10 << U("0.0001");
    QTest::newRow("below half") << U("0.0004") << 10 << U("0");
    QTest::newRow("negative amount half to even") << U("-0.0003") << 50 << U("-0.0002");
    QTest::newRow("above 100") << U("10.00") << 150 << U("15.00");
}

void TestZeitwert::zahlbetrag()
{
    QFETCH(qint64, betrag);
    QFETCH(int, prozent);
    QFETCH(qint64, expected);
    QCOMPARE(ApplyZahlbetrag(betrag, prozent), expected);
}

// Ties go to the even quotient on both sides of zero, while non-ties round to the nearest value:
// -26/10 = -2.6 gives -3.
void TestZeitwert::roundHalfEven_data()
{
    QTest::addColumn<qint64>("numerator");
    QTest::addColumn<qint64>("denominator");
    QTest::addColumn<qint64>("expected");
    QTest::newRow("exact") << qint64(20) << qint64(10) << qint64(2);
    QTest::newRow("2.5 to 2") << qint64(25) << qint64(10) << qint64(2);
    QTest::newRow("3.5 to 4") << qint64(35) << qint64(10) << qint64(4);
    QTest::newRow("-2.5 to -2") << qint64(-25) << qint64(10) << qint64(-2);
    QTest::newRow("-3.5 to -4") << qint64(-35) << qint64(10) << qint64(-4);
    QTest::newRow("-2.6 to -3") << qint64(-26) << qint64(10) << qint64(-3);
    QTest::newRow("0.5 to 0") << qint64(1) << qint64(2) << qint64(0);
    QTest::newRow("1.5 to 2") << qint64(3) << qint64(2) << qint64(2);
}

void TestZeitwert::roundHalfEven()
{
    QFETCH(qint64, numerator);
    QFETCH(qint64, denominator);
    QFETCH(qint64, expected);
    // overflow starts as true, so the check proves that DivRoundHalfEven clears it for these
    // in-range divisions rather than leaving it untouched.
    bool overflow = true;
    QCOMPARE(DivRoundHalfEven(numerator, denominator, &overflow), expected);
    QVERIFY(!overflow);
}

// The rows sit on the boundaries: 0 and below give Kein, 1 through 13 give Standard, and 14 gives
// Eigen.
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

// A parenthesised ID is a carried-over entry. ParseTIDs keeps it, flagged true and in list order,
// so 7 appears twice. PlainTIDs drops it and keeps only plain numbers.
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
    // The two parsers differ on odd input. ParseTIDs skips junk, empty entries and -2, but still
    // reads the unclosed "(9" as carried over. PlainTIDs keeps -2 and drops both the junk and
    // "(9". For "7)", neither returns anything.
    QTest::newRow("junk and negatives skipped")
        << "3,,x,-2,(9" << QList<LMPaketTitel>{{3, false}, {9, true}} << QList<int>{3, -2};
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

// Membership counts only whole plain entries: a 7 inside "(7)" or as part of 17 or 70 does not
// match, and an empty list matches nothing, not even 0.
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

void TestZeitwert::tidsFitColumn()
{
    QList<int> ids;
    for (int i = 1000; i < 1050; ++i) // 50 × "1000," = 249 characters
        ids.append(i);
    const QString tids = JoinTIDs(ids);
    QCOMPARE(tids.size(), 249);
    // 249 characters fit and 250 still fit, but 251 do not, so TIDsFit allows at most 250
    // characters.
    QVERIFY(TIDsFit(tids));
    QVERIFY(TIDsFit(tids + u'1'));
    QVERIFY(!TIDsFit(tids + QStringLiteral(",1")));
    // JoinTIDs keeps the given order and adds no spaces.
    QCOMPARE(JoinTIDs({3, 1, 2}), QStringLiteral("3,1,2"));
    QCOMPARE(StandardPaketBemerkung(5),
             QStringLiteral("Standardpaket mit allen Lernmitteln der Jahrgangsstufe 5"));
}

// True and False come back as capitalised text; both an invalid variant and a bool-typed variant
// built without a value give an empty string.
void TestZeitwert::wahltitelText()
{
    QCOMPARE(WahltitelText(QVariant(true)), QStringLiteral("True"));
    QCOMPARE(WahltitelText(QVariant(false)), QStringLiteral("False"));
    QCOMPARE(WahltitelText(QVariant()), QString());
    QCOMPARE(WahltitelText(QVariant(QMetaType::fromType<bool>())), QString());
}

QTEST_GUILESS_MAIN(TestZeitwert)
#include "tst_zeitwert.moc"
