#pragma once
// Money: a fixed-point amount with four decimals, stored as one 64-bit integer scaled by 10^4.
// It maps one to one onto the database type NUMERIC(18,4) (raw value = the stored integer).
// Sums and products never go through floating point.

#include <QtCore/QString>
#include <QtCore/QtGlobal>

#include <compare>
#include <optional>

enum class RoundingMode
{
    HalfEven,         // banker's rounding: 0.125 -> 0.12, 0.135 -> 0.14
    HalfAwayFromZero, // commercial rounding: 0.125 -> 0.13, -0.125 -> -0.13
};

class Money
{
public:
    static constexpr qint64 Scale = 10000; // 10^4: four decimals
    static constexpr int Decimals = 4;

    constexpr Money() = default;

    // From the raw scaled value (1 = 0.0001).
    static constexpr Money fromRaw(qint64 raw) { return Money(raw); }
    // From whole cents (1 = 0.01) or whole units (1 = 1.00). Out-of-range values saturate.
    static Money fromCents(qint64 cents);
    static Money fromUnits(qint64 units);

    // Parses a German amount: "1.234,50", "-3,5", "12", "12,5 €", "€ 12,50", "+7".
    // Blanks (also non-breaking ones) and one euro sign are ignored; "." groups thousands
    // (groups of three digits before the decimal comma) and "," is the decimal comma.
    // More than four decimals are rounded half to even. Empty or malformed text, or an
    // amount outside the range, gives no value.
    static std::optional<Money> parse(const QString &text);
    // The same with a flag; returns zero when the text is not an amount.
    static Money fromString(const QString &text, bool *ok = nullptr);
    // Parses the plain machine form "1234.5", "-0.0001" (dot decimal, no grouping), as
    // written by SQL, XML and dBase; up to four decimals, more are rounded half to even.
    static std::optional<Money> parsePlain(const QString &text);

    constexpr qint64 raw() const { return m_raw; }
    constexpr bool isZero() const { return m_raw == 0; }
    constexpr bool isNegative() const { return m_raw < 0; }
    constexpr bool isPositive() const { return m_raw > 0; }
    Money abs() const;

    // German display form with thousands separators, rounded half away from zero:
    // toString() of 1234.5 is "1.234,50", of -0.125 "-0,13". decimals 0..4.
    QString toString(int decimals = 2) const;
    // Plain machine form with a dot and no grouping: "1234.5000" (decimals 0..4).
    QString toPlainString(int decimals = Decimals) const;
    // An approximate double, for charts and similar displays only: never sum or store it.
    double toDoubleApprox() const { return double(m_raw) / double(Scale); }

    // Rounded to 0..4 decimals; the result keeps four decimals (trailing zeros).
    Money rounded(int decimals, RoundingMode mode = RoundingMode::HalfEven) const;

    // Exact scaling: this × numerator / denominator, rounded to four decimals.
    // Example: price.mulDiv(percentage, 100). The intermediate product is 128-bit wide.
    // checkedMulDiv gives no value when the denominator is 0 or the result is out of range;
    // mulDiv then gives zero (denominator 0) or the saturated extreme (overflow).
    std::optional<Money> checkedMulDiv(qint64 numerator, qint64 denominator,
                                       RoundingMode mode = RoundingMode::HalfEven) const;
    Money mulDiv(qint64 numerator, qint64 denominator, RoundingMode mode = RoundingMode::HalfEven) const;

    // Product with a decimal factor held as Money (a quantity or rate with four decimals,
    // e.g. 0.25), rounded to four decimals.
    Money multipliedBy(Money factor, RoundingMode mode = RoundingMode::HalfEven) const;
    // Quotient as a four-decimal value (e.g. a ratio of two amounts); zero when divisor is 0.
    Money dividedBy(Money divisor, RoundingMode mode = RoundingMode::HalfEven) const;
    // Division by a whole number, rounded to four decimals; zero when divisor is 0.
    Money dividedBy(qint64 divisor, RoundingMode mode = RoundingMode::HalfEven) const;

    // Sums and differences saturate at the ends of the range instead of wrapping.
    Money &operator+=(Money other);
    Money &operator-=(Money other);
    friend Money operator+(Money a, Money b) { return a += b; }
    friend Money operator-(Money a, Money b) { return a -= b; }
    Money operator-() const;
    // Product with a whole number (a count); saturates on overflow.
    friend Money operator*(Money a, qint64 factor) { return a.mulDiv(factor, 1); }
    friend Money operator*(qint64 factor, Money a) { return a.mulDiv(factor, 1); }
    // Product with a decimal quantity: half-to-even rounding to four decimals.
    friend Money operator*(Money a, Money b) { return a.multipliedBy(b); }

    friend constexpr bool operator==(Money a, Money b) = default;
    friend constexpr std::strong_ordering operator<=>(Money a, Money b) = default;

private:
    constexpr explicit Money(qint64 raw) : m_raw(raw) {}
    qint64 m_raw = 0;
};

Q_DECLARE_TYPEINFO(Money, Q_PRIMITIVE_TYPE);
