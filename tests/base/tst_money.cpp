/*
 * Tests for a fixed-point Money type that stores a signed 64-bit count of ten-thousandths of a
 * unit, so raw 10000 is one unit and one cent is raw 100. The rows check German-style parsing with
 * dot grouping, comma decimals and an optional euro sign, plain dot-decimal parsing, and grouped
 * display. They also check rounding in both modes, exact sums, saturation at the qint64 limits,
 * and scaling by integer ratios or by other Money values. A toString overload lets QCOMPARE print
 * Money values when a check fails.
 */
#include "base/money.h"

#include <QtTest/QTest>

#include <limits>

// Readable failure output for QCOMPARE.
char *toString(const Money &m)
{
    // QTest picks up this overload for Money in failure messages and frees the qstrdup copy itself
    // with delete[].
    return qstrdup(m.toPlainString().toUtf8().constData());
}

namespace {
constexpr qint64 kMax = std::numeric_limits<qint64>::max();
constexpr qint64 kMin = std::numeric_limits<qint64>::min();
Money raw(qint64 r)
{
    return Money::fromRaw(r);
}
} // namespace


class TestMoney : public QObject
{
    Q_OBJECT
private slots:
    // initTestCase runs once before any other slot; US English uses a dot as decimal point, so
    // every comma-decimal row below depends on Money ignoring the locale.
    void initTestCase()
    {
        // Parsing and display must not follow the machine's locale.
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    }

    void parse_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<qint64>("raw");

        // Raw is the value times 10000: "1.234,50" is 1234.5 units, which is raw 12345000.
        QTest::newRow("grouped") << "1.234,50" << true << Q_INT64_C(12345000);
        QTest::newRow("negative one decimal") << "-3,5" << true << Q_INT64_C(-35000);
        QTest::newRow("whole") << "12" << true << Q_INT64_C(120000);
        // The euro sign may stand before or after the number, with or without a blank; a minus may
        // come before the digits or between the euro sign and the digits.
        QTest::newRow("euro after") << "12,5 €" << true << Q_INT64_C(125000);
        QTest::newRow("euro after, no blank") << "12,5€" << true << Q_INT64_C(125000);
        QTest::newRow("euro before") << "€ 12,50" << true << Q_INT64_C(125000);
        QTest::newRow("negative with euro") << "-12,50 €" << true << Q_INT64_C(-125000);
        QTest::newRow("euro then sign") << "€ -12,50" << true << Q_INT64_C(-125000);
        QTest::newRow("plus sign") << "+7" << true << Q_INT64_C(70000);
        QTest::newRow("blanks around") << "  8,25  " << true << Q_INT64_C(82500);
        // A non-breaking space counts as a blank next to the euro sign.
        QTest::newRow("non-breaking blank before euro")
            << QString::fromUtf8("3,10\u00A0€") << true << Q_INT64_C(31000);
        // Decimals are not limited to two: 1234567.891 units is raw 12345678910.
        QTest::newRow("two groups") << "1.234.567,891" << true << Q_INT64_C(12345678910);
        QTest::newRow("grouping without decimals") << "1.234" << true << Q_INT64_C(12340000);
        QTest::newRow("no whole part") << ",5" << true << Q_INT64_C(5000);
        QTest::newRow("trailing comma") << "12," << true << Q_INT64_C(120000);
        // Four decimals is the finest step; a fifth digit is rounded half to even: 1,23456 is
        // 12345.6 steps, giving 12346; 0,00005 is 0.5, giving 0; 0,00015 is 1.5, giving 2.
        QTest::newRow("four decimals") << "0,0001" << true << Q_INT64_C(1);
        QTest::newRow("fifth decimal rounds up") << "1,23456" << true << Q_INT64_C(12346);
        QTest::newRow("tie rounds to even down") << "0,00005" << true << Q_INT64_C(0);
        QTest::newRow("tie rounds to even up") << "0,00015" << true << Q_INT64_C(2);
        QTest::newRow("largest") << "922.337.203.685.477,5807" << true << kMax;
        // Grouping dots are optional, and both limits parse exactly without clamping.
        QTest::newRow("smallest") << "-922337203685477,5808" << true << kMin;

        // Rejected rows carry raw 0 because fromString must then return zero.
        QTest::newRow("empty") << "" << false << Q_INT64_C(0);
        QTest::newRow("only euro") << "€" << false << Q_INT64_C(0);
        QTest::newRow("letters") << "abc" << false << Q_INT64_C(0);
        // A dot always means grouping: each group after a dot needs exactly three digits and the
        // first group at most three, so "12.50", "1.5" and "1234.567" fail.
        QTest::newRow("dot as decimal point") << "12.50" << false << Q_INT64_C(0);
        QTest::newRow("short group") << "1.5" << false << Q_INT64_C(0);
        QTest::newRow("long first group") << "1234.567" << false << Q_INT64_C(0);
        QTest::newRow("grouping after comma") << "1,234.5" << false << Q_INT64_C(0);
        QTest::newRow("two commas") << "1,2,3" << false << Q_INT64_C(0);
        QTest::newRow("blank inside") << "12 5" << false << Q_INT64_C(0);
        QTest::newRow("trailing minus") << "12-" << false << Q_INT64_C(0);
        QTest::newRow("double sign") << "--1" << false << Q_INT64_C(0);
        QTest::newRow("two euro signs") << "€12€" << false << Q_INT64_C(0);
        // One step past the largest value is rejected rather than saturated.
        QTest::newRow("one past largest") << "922337203685477,5808" << false << Q_INT64_C(0);
        QTest::newRow("far too large") << "99999999999999999999999" << false << Q_INT64_C(0);
    }
    void parse()
    {
        QFETCH(QString, text);
        QFETCH(bool, ok);
        QFETCH(qint64, raw);
        const std::optional<Money> m = Money::parse(text);
        QCOMPARE(m.has_value(), ok);
        if (ok)
            QCOMPARE(m->raw(), raw);

        // The flag starts opposite to the expected outcome, so a passing check proves that
        // fromString set it.
        bool flag = !ok;
        const Money viaFlag = Money::fromString(text, &flag);
        QCOMPARE(flag, ok);
        QCOMPARE(viaFlag.raw(), ok ? raw : 0);
    }

    void parsePlain_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<qint64>("raw");
        // parsePlain reads a dot as the decimal point and trims surrounding blanks; the rows show
        // it rejects commas, empty text and exponents.
        QTest::newRow("dot decimal") << "1234.5" << true << Q_INT64_C(12345000);
        QTest::newRow("smallest unit") << "-0.0001" << true << Q_INT64_C(-1);
        QTest::newRow("whole") << "42" << true << Q_INT64_C(420000);
        QTest::newRow("blanks around") << " 1.25 " << true << Q_INT64_C(12500);
        QTest::newRow("comma") << "1,5" << false << Q_INT64_C(0);
        QTest::newRow("empty") << "" << false << Q_INT64_C(0);
        QTest::newRow("exponent") << "1e3" << false << Q_INT64_C(0);
    }
    void parsePlain()
    {
        QFETCH(QString, text);
        QFETCH(bool, ok);
        QFETCH(qint64, raw);
        const auto m = Money::parsePlain(text);
        QCOMPARE(m.has_value(), ok);
        if (ok)
            QCOMPARE(m->raw(), raw);
    }

    void toString_data()
    {
        QTest::addColumn<qint64>("raw");
        QTest::addColumn<int>("decimals");
        QTest::addColumn<QString>("text");
        // Display groups thousands with dots, uses a decimal comma and rounds half away from zero:
        // raw 1250 is 0.125, shown as 0,13 for either sign.
        QTest::newRow("thousands") << Q_INT64_C(12345000) << 2 << "1.234,50";
        QTest::newRow("negative thousands") << Q_INT64_C(-12345000) << 2 << "-1.234,50";
        QTest::newRow("half rounds away") << Q_INT64_C(1250) << 2 << "0,13";
        QTest::newRow("negative half rounds away") << Q_INT64_C(-1250) << 2 << "-0,13";
        QTest::newRow("below half") << Q_INT64_C(1249) << 2 << "0,12";
        QTest::newRow("zero") << Q_INT64_C(0) << 2 << "0,00";
        // A negative value that rounds to zero has no minus sign: raw -10 is -0.001 and shows as
        // 0,00.
        QTest::newRow("tiny negative has no sign") << Q_INT64_C(-10) << 2 << "0,00";
        // Rounding can carry into a new group: 999.9999 becomes 1.000,00.
        QTest::newRow("carry into thousands") << Q_INT64_C(9999999) << 2 << "1.000,00";
        QTest::newRow("millions") << Q_INT64_C(1234567890000) << 2 << "123.456.789,00";
        // Both limits round to ,58 at two decimals without overflowing.
        QTest::newRow("largest") << kMax << 2 << "922.337.203.685.477,58";
        QTest::newRow("smallest") << kMin << 2 << "-922.337.203.685.477,58";
        // With zero decimals, raw 25000 is 2.5, which rounds away from zero to 3.
        QTest::newRow("no decimals") << Q_INT64_C(25000) << 0 << "3";
        QTest::newRow("four decimals") << Q_INT64_C(12345) << 4 << "1,2345";
    }
    void toString()
    {
        QFETCH(qint64, raw);
        QFETCH(int, decimals);
        QFETCH(QString, text);
        QCOMPARE(Money::fromRaw(raw).toString(decimals), text);
    }

    void toPlainString()
    {
        // toPlainString uses four decimals by default, a dot and no grouping, and parsePlain reads
        // its output back exactly.
        QCOMPARE(raw(12345000).toPlainString(), QStringLiteral("1234.5000"));
        QCOMPARE(raw(-1).toPlainString(), QStringLiteral("-0.0001"));
        QCOMPARE(raw(12345000).toPlainString(2), QStringLiteral("1234.50"));
        QCOMPARE(Money::parsePlain(raw(-987654321).toPlainString())->raw(), Q_INT64_C(-987654321));
    }

    void displayParsesBack_data()
    {
        QTest::addColumn<qint64>("raw");
        QTest::newRow("cents") << Q_INT64_C(12345600);
        QTest::newRow("negative") << Q_INT64_C(-100);
        QTest::newRow("big") << Q_INT64_C(98765432100000000);
    }
    void displayParsesBack()
    {
        QFETCH(qint64, raw);
        const Money m = Money::fromRaw(raw);
        // Four-decimal display parses back to the same value; these raw values have no digits
        // beyond the second decimal, so rounded(2) leaves them unchanged.
        QCOMPARE(Money::parse(m.toString(4)), std::optional<Money>(m));
        QCOMPARE(Money::parse(m.toString(2) + QStringLiteral(" €")), std::optional<Money>(m.rounded(2)));
    }

    void rounded_data()
    {
        QTest::addColumn<qint64>("raw");
        QTest::addColumn<int>("decimals");
        QTest::addColumn<RoundingMode>("mode");
        QTest::addColumn<qint64>("expected");
        // rounded keeps raw units and clears the digits past the given decimal: raw 1250 is 0.125,
        // a tie that gives 0.12 (1200) to even and 0.13 (1300) away from zero.
        const auto even = RoundingMode::HalfEven;
        const auto away = RoundingMode::HalfAwayFromZero;
        QTest::newRow("0.125 even") << Q_INT64_C(1250) << 2 << even << Q_INT64_C(1200);
        QTest::newRow("0.135 even") << Q_INT64_C(1350) << 2 << even << Q_INT64_C(1400);
        QTest::newRow("0.125 away") << Q_INT64_C(1250) << 2 << away << Q_INT64_C(1300);
        QTest::newRow("-0.125 even") << Q_INT64_C(-1250) << 2 << even << Q_INT64_C(-1200);
        QTest::newRow("-0.125 away") << Q_INT64_C(-1250) << 2 << away << Q_INT64_C(-1300);
        // Anything above a tie rounds up in either mode.
        QTest::newRow("0.1251 even above tie") << Q_INT64_C(1251) << 2 << even << Q_INT64_C(1300);
        QTest::newRow("2.5 to whole even") << Q_INT64_C(25000) << 0 << even << Q_INT64_C(20000);
        QTest::newRow("3.5 to whole even") << Q_INT64_C(35000) << 0 << even << Q_INT64_C(40000);
        QTest::newRow("-2.5 to whole away") << Q_INT64_C(-25000) << 0 << away << Q_INT64_C(-30000);
        QTest::newRow("four decimals unchanged") << Q_INT64_C(12345) << 4 << even << Q_INT64_C(12345);
        // Raw 12345 at three decimals is the tie 1.2345, which goes to the even 1.234, raw 12340.
        QTest::newRow("three decimals") << Q_INT64_C(12345) << 3 << even << Q_INT64_C(12340);
    }
    void rounded()
    {
        QFETCH(qint64, raw);
        QFETCH(int, decimals);
        QFETCH(RoundingMode, mode);
        QFETCH(qint64, expected);
        QCOMPARE(Money::fromRaw(raw).rounded(decimals, mode).raw(), expected);
    }

    void sumsAreExact()
    {
        // Ten times 0.10 is exactly 1.00 (it is not with binary floating point).
        Money sum;
        // fromCents(10) is raw 1000, so ten of them add up to raw 10000, exactly fromUnits(1).
        for (int i = 0; i < 10; ++i)
            sum += Money::fromCents(10);
        QCOMPARE(sum, Money::fromUnits(1));
        QCOMPARE(Money::fromCents(12345), raw(1234500));
        QCOMPARE(Money::fromCents(-5) - Money::fromCents(5), -Money::fromCents(10));
        QCOMPARE(Money::fromCents(199) * 3, Money::fromCents(597));
        QCOMPARE(4 * Money::fromCents(-25), Money::fromUnits(-1));
    }

    void sumsSaturateInsteadOfWrapping()
    {
        // Overflow clamps to the nearest limit; negating or taking abs of kMin gives kMax because
        // +9223372036854775808 has no qint64 form, and fromUnits(kMax) clamps as well.
        QCOMPARE(raw(kMax) + raw(1), raw(kMax));
        QCOMPARE(raw(kMin) - raw(1), raw(kMin));
        QCOMPARE(-raw(kMin), raw(kMax));
        QCOMPARE(raw(kMin).abs(), raw(kMax));
        QCOMPARE(Money::fromUnits(kMax), raw(kMax));
        // Doubling kMax / 2 + 1 would be kMax + 1, so the product clamps.
        QCOMPARE(raw(kMax / 2 + 1) * 2, raw(kMax));
    }

    void mulDiv_data()
    {
        QTest::addColumn<qint64>("raw");
        QTest::addColumn<qint64>("numerator");
        QTest::addColumn<qint64>("denominator");
        QTest::addColumn<RoundingMode>("mode");
        QTest::addColumn<qint64>("expected");
        const auto even = RoundingMode::HalfEven;
        const auto away = RoundingMode::HalfAwayFromZero;
        // mulDiv scales raw by numerator over denominator and rounds once: 19.99 × 25/100 = 4.9975
        // is raw 49975; 1/3 of one unit is 3333.33 steps, giving 33333, and 2/3 is 6666.67 steps,
        // giving 66667.
        QTest::newRow("percentage") << Q_INT64_C(199900) << Q_INT64_C(25) << Q_INT64_C(100) << even
                                    << Q_INT64_C(49975);
        QTest::newRow("one third") << Q_INT64_C(100000) << Q_INT64_C(1) << Q_INT64_C(3) << even
                                   << Q_INT64_C(33333);
        QTest::newRow("two thirds") << Q_INT64_C(200000) << Q_INT64_C(1) << Q_INT64_C(3) << even
                                    << Q_INT64_C(66667);
        // Ties fall on raw steps: 1/2 gives 0 to even but 1 away from zero, 3/2 gives 2, and -5/2
        // gives -2.
        QTest::newRow("tie to even down")
            << Q_INT64_C(1) << Q_INT64_C(1) << Q_INT64_C(2) << even << Q_INT64_C(0);
        QTest::newRow("tie to even up")
            << Q_INT64_C(3) << Q_INT64_C(1) << Q_INT64_C(2) << even << Q_INT64_C(2);
        QTest::newRow("tie away") << Q_INT64_C(1) << Q_INT64_C(1) << Q_INT64_C(2) << away << Q_INT64_C(1);
        QTest::newRow("negative tie to even")
            << Q_INT64_C(-5) << Q_INT64_C(1) << Q_INT64_C(2) << even << Q_INT64_C(-2);
        // A negative denominator flips the sign: one unit divided by -4 is raw -25000.
        QTest::newRow("negative denominator")
            << Q_INT64_C(100000) << Q_INT64_C(1) << Q_INT64_C(-4) << even << Q_INT64_C(-25000);
        // The product exceeds 64 bits; the quotient fits again.
        QTest::newRow("wide intermediate") << Q_INT64_C(9000000000000000000) << Q_INT64_C(3) << Q_INT64_C(4)
                                           << even << Q_INT64_C(6750000000000000000);
    }
    void mulDiv()
    {
        QFETCH(qint64, raw);
        QFETCH(qint64, numerator);
        QFETCH(qint64, denominator);
        QFETCH(RoundingMode, mode);
        QFETCH(qint64, expected);
        QCOMPARE(Money::fromRaw(raw).mulDiv(numerator, denominator, mode).raw(), expected);
        // Every row succeeds, so the optional from checkedMulDiv is dereferenced without a check.
        QCOMPARE(Money::fromRaw(raw).checkedMulDiv(numerator, denominator, mode)->raw(), expected);
    }

    void mulDivRefusesOverflowAndZeroDivisor()
    {
        // Triple kMax / 2 overflows: checkedMulDiv reports that with an empty optional, while
        // mulDiv clamps to the limit of matching sign; a zero divisor gives an empty optional or
        // zero.
        const Money big = raw(kMax / 2);
        QVERIFY(!big.checkedMulDiv(3, 1).has_value());
        QCOMPARE(big.mulDiv(3, 1), raw(kMax));
        QCOMPARE((-big).mulDiv(3, 1), raw(kMin));
        QVERIFY(!big.checkedMulDiv(1, 0).has_value());
        QCOMPARE(big.mulDiv(1, 0), Money());
    }

    void decimalFactors()
    {
        // A rate of 0.25 on 12.50.
        QCOMPARE(Money::fromCents(1250) * *Money::parse(QStringLiteral("0,25")), raw(31250));
        // 0.0003 × 0.5 = 0.00015 -> half to even 0.0002.
        QCOMPARE(raw(3).multipliedBy(raw(5000)), raw(2));
        // 1.5 steps rounds to 2 in either mode.
        QCOMPARE(raw(3).multipliedBy(raw(5000), RoundingMode::HalfAwayFromZero), raw(2));
        // 0.0001 × 0.5 is the tie 0.5 steps, which the default half-to-even mode takes to 0.
        QCOMPARE(raw(1).multipliedBy(raw(5000)), raw(0));
        // Dividing by a Money value gives a Money quotient at four decimals (1/3 is raw 3333);
        // dividing by zero Money or by the integer 0 gives zero, and dividing by the integer 4
        // gives 2.5, raw 25000.
        QCOMPARE(Money::fromUnits(1).dividedBy(Money::fromUnits(3)), raw(3333));
        QCOMPARE(Money::fromUnits(10).dividedBy(Money()), Money());
        QCOMPARE(Money::fromUnits(10).dividedBy(qint64(4)), raw(25000));
        QCOMPARE(Money::fromUnits(10).dividedBy(qint64(0)), Money());
    }

    void comparisons()
    {
        // Comparisons and sign tests work on raw values, so 100 cents equals one unit.
        QVERIFY(Money::fromCents(-1) < Money());
        QVERIFY(Money::fromCents(100) == Money::fromUnits(1));
        QVERIFY(Money::fromCents(101) > Money::fromUnits(1));
        QVERIFY(Money().isZero());
        QVERIFY(Money::fromCents(-1).isNegative());
        QVERIFY(Money::fromCents(1).isPositive());
        QCOMPARE(raw(-12345).abs(), raw(12345));
    }
};

QTEST_GUILESS_MAIN(TestMoney)
#include "tst_money.moc"
