/*
 * Implements a fixed-point Money held as a 64-bit raw count of 1/Scale units. Every product and
 * quotient is formed in 128-bit integers and then either checked with fits (returning nullopt) or
 * clamped to the 64-bit range with saturate. divRound is the one rounding routine behind parsing,
 * rounded, formatting and multiplication. Text comes in two forms: German with "." thousands
 * groups, "," decimals and an optional euro sign (parse, toString), and a plain form with "."
 * decimals and no grouping (parsePlain, toPlainString).
 */
#include "base/money.h"

#include <QtCore/QList>
#include <QtCore/QStringView>

#include <limits>

namespace {

using i128 = __int128;

constexpr qint64 kMax = std::numeric_limits<qint64>::max();
constexpr qint64 kMin = std::numeric_limits<qint64>::min();

bool fits(i128 v)
{
    return v >= i128(kMin) && v <= i128(kMax);
}

qint64 saturate(i128 v)
{
    if (v > i128(kMax))
        return kMax;
    if (v < i128(kMin))
        return kMin;
    return qint64(v);
}

i128 pow10(int n)
{
    i128 p = 1;
    for (int i = 0; i < n; ++i)
        p *= 10;
    return p;
}

// num / den rounded to a whole number. den must not be 0; |num| stays far below 2^126.
i128 divRound(i128 num, i128 den, RoundingMode mode)
{
    // A negative denominator is moved into the numerator so the half test below compares against a
    // positive den.
    if (den < 0) {
        num = -num;
        den = -den;
    }
    i128 q = num / den; // truncates towards zero
    const i128 r = num % den;
    if (r == 0)
        return q;
    const i128 twice = (r < 0 ? -r : r) * 2;
    bool away = false;
    if (twice > den)
        away = true;
    else if (twice == den)
        away = mode == RoundingMode::HalfAwayFromZero || (q % 2 != 0);
    if (away)
        q += num < 0 ? -1 : 1;
    return q;
}

bool allDigits(QStringView s)
{
    for (QChar c : s)
        if (c < u'0' || c > u'9')
            return false;
    return true;
}

// Whole part and fraction digits (already checked to be digits) to the raw value.
std::optional<Money> fromDigits(bool negative, QStringView whole, QStringView fraction)
{
    if (whole.isEmpty() && fraction.isEmpty())
        return std::nullopt;
    // The length caps bound the 128-bit digit loops; values that pass but exceed 64 bits are
    // rejected by fits below.
    if (whole.size() > 30 || fraction.size() > 20)
        return std::nullopt;
    i128 units = 0;
    for (QChar c : whole)
        units = units * 10 + (c.unicode() - u'0');
    i128 frac = 0;
    for (QChar c : fraction)
        frac = frac * 10 + (c.unicode() - u'0');
    const int n = int(fraction.size());
    i128 fracRaw;
    // Fewer fraction digits than Decimals are padded with zeros; digits beyond Decimals are
    // rounded half to even.
    if (n <= Money::Decimals)
        fracRaw = frac * pow10(Money::Decimals - n);
    else
        fracRaw = divRound(frac, pow10(n - Money::Decimals), RoundingMode::HalfEven);
    i128 raw = units * Money::Scale + fracRaw;
    if (negative)
        raw = -raw;
    if (!fits(raw))
        return std::nullopt;
    return Money::fromRaw(qint64(raw));
}

} // namespace

Money Money::fromCents(qint64 cents)
{
    // Cent counts out of range clamp to the 64-bit limits instead of failing.
    return Money(saturate(i128(cents) * (Scale / 100)));
}

Money Money::fromUnits(qint64 units)
{
    return Money(saturate(i128(units) * Scale));
}

std::optional<Money> Money::parse(const QString &text)
{
    // Blanks are allowed only around the number, the sign and the euro sign.
    QString s = text.trimmed();
    bool negative = false;
    auto takeSign = [&]() {
        if (s.startsWith(u'-') || s.startsWith(u'+')) {
            negative = s.startsWith(u'-');
            s = s.mid(1).trimmed();
            return true;
        }
        return false;
    };
    const QChar euro(0x20AC);
    const bool signTaken = takeSign();
    if (s.startsWith(euro))
        s = s.mid(1).trimmed();
    else if (s.endsWith(euro))
        s = s.chopped(1).trimmed();
    // A second sign is looked for only when none came before the euro sign, so "€ -5" and "-5 €"
    // read as −5 while "-€-5" leaves "-5" as the number and fails.
    if (!signTaken)
        takeSign();

    const qsizetype comma = s.indexOf(u',');
    // More than one comma is rejected; an empty side is allowed, so ",50" and "5," parse, while
    // "," alone fails in fromDigits.
    if (comma >= 0 && s.indexOf(u',', comma + 1) >= 0)
        return std::nullopt;
    const QStringView wholeText = comma >= 0 ? QStringView(s).left(comma) : QStringView(s);
    const QStringView fraction = comma >= 0 ? QStringView(s).mid(comma + 1) : QStringView();
    if (!allDigits(fraction))
        return std::nullopt;

    QString whole;
    if (wholeText.contains(u'.')) {
        // Thousands separators: a first group of one to three digits, then groups of three.
        const auto groups = wholeText.split(u'.');
        for (qsizetype i = 0; i < groups.size(); ++i) {
            const QStringView g = groups.at(i);
            // Grouping is strict: "1.234,5" passes, "12.34" (short group) and "1234.567" (first
            // group of four) fail.
            const bool sizeOk = i == 0 ? (g.size() >= 1 && g.size() <= 3) : g.size() == 3;
            if (!sizeOk || !allDigits(g))
                return std::nullopt;
            whole += g;
        }
    } else {
        if (!allDigits(wholeText))
            return std::nullopt;
        whole = wholeText.toString();
    }
    return fromDigits(negative, whole, fraction);
}

Money Money::fromString(const QString &text, bool *ok)
{
    const auto m = parse(text);
    if (ok)
        *ok = m.has_value();
    return m.value_or(Money());
}

std::optional<Money> Money::parsePlain(const QString &text)
{
    // Only "." separates decimals; a comma, a euro sign or a blank after the sign fails allDigits.
    // "+.5" gives 0.5, "." alone fails in fromDigits.
    QStringView s = QStringView(text).trimmed();
    bool negative = false;
    if (s.startsWith(u'-') || s.startsWith(u'+')) {
        negative = s.startsWith(u'-');
        s = s.mid(1);
    }
    const qsizetype dot = s.indexOf(u'.');
    const QStringView whole = dot >= 0 ? s.left(dot) : s;
    const QStringView fraction = dot >= 0 ? s.mid(dot + 1) : QStringView();
    if (!allDigits(whole) || !allDigits(fraction))
        return std::nullopt;
    return fromDigits(negative, whole, fraction);
}

Money Money::abs() const
{
    // The most negative raw value has no positive counterpart and saturates to the maximum.
    return Money(saturate(m_raw < 0 ? -i128(m_raw) : i128(m_raw)));
}

QString Money::toString(int decimals) const
{
    decimals = qBound(0, decimals, Decimals);
    // Rounding comes first, so a value that rounds to 0 prints without a minus sign.
    const qint64 r = rounded(decimals, RoundingMode::HalfAwayFromZero).raw();
    const i128 a = r < 0 ? -i128(r) : i128(r);
    const QString whole = QString::number(qulonglong(a / Scale));
    QString grouped;
    grouped.reserve(whole.size() + whole.size() / 3);
    // A dot goes before every digit with a multiple of three digits after it: "1234567" becomes
    // "1.234.567".
    for (qsizetype i = 0; i < whole.size(); ++i) {
        if (i > 0 && (whole.size() - i) % 3 == 0)
            grouped.append(u'.');
        grouped.append(whole.at(i));
    }
    QString result = r < 0 ? QStringLiteral("-") + grouped : grouped;
    if (decimals > 0) {
        // The remainder below one unit is cut to the wanted places and zero-padded, so a fraction
        // of 0.05 at two places prints ",05".
        const qint64 frac = qint64((a % Scale) / pow10(Decimals - decimals));
        result += u',' + QStringLiteral("%1").arg(frac, decimals, 10, QChar(u'0'));
    }
    return result;
}

QString Money::toPlainString(int decimals) const
{
    decimals = qBound(0, decimals, Decimals);
    // Unlike toString, halves round to even and the whole part has no grouping.
    const qint64 r = rounded(decimals, RoundingMode::HalfEven).raw();
    const i128 a = r < 0 ? -i128(r) : i128(r);
    QString result = (r < 0 ? QStringLiteral("-") : QString()) + QString::number(qulonglong(a / Scale));
    if (decimals > 0) {
        const qint64 frac = qint64((a % Scale) / pow10(Decimals - decimals));
        result += u'.' + QStringLiteral("%1").arg(frac, decimals, 10, QChar(u'0'));
    }
    return result;
}

Money Money::rounded(int decimals, RoundingMode mode) const
{
    decimals = qBound(0, decimals, Decimals);
    // At decimals equal to Decimals the unit is 1 and the value comes back unchanged.
    const i128 unit = pow10(Decimals - decimals);
    return Money(saturate(divRound(m_raw, unit, mode) * unit));
}

std::optional<Money> Money::checkedMulDiv(qint64 numerator, qint64 denominator, RoundingMode mode) const
{
    if (denominator == 0)
        return std::nullopt;
    const i128 q = divRound(i128(m_raw) * numerator, denominator, mode);
    if (!fits(q))
        return std::nullopt;
    return Money(qint64(q));
}

Money Money::mulDiv(qint64 numerator, qint64 denominator, RoundingMode mode) const
{
    // Unlike checkedMulDiv, a zero denominator gives the default Money and overflow clamps instead
    // of failing.
    if (denominator == 0)
        return Money();
    return Money(saturate(divRound(i128(m_raw) * numerator, denominator, mode)));
}

Money Money::multipliedBy(Money factor, RoundingMode mode) const
{
    // The factor's raw value is the factor times Scale, so dividing by Scale again keeps the
    // product at Money's precision.
    return mulDiv(factor.m_raw, Scale, mode);
}

Money Money::dividedBy(Money divisor, RoundingMode mode) const
{
    if (divisor.m_raw == 0)
        return Money();
    // The dividend is scaled up by Scale first so the quotient of two raw values is itself a raw
    // value.
    return Money(saturate(divRound(i128(m_raw) * Scale, divisor.m_raw, mode)));
}

Money Money::dividedBy(qint64 divisor, RoundingMode mode) const
{
    return mulDiv(1, divisor, mode);
}

Money &Money::operator+=(Money other)
{
    // Sums, differences and negation clamp at the 64-bit limits rather than wrap; negating the
    // minimum gives the maximum.
    m_raw = saturate(i128(m_raw) + other.m_raw);
    return *this;
}

Money &Money::operator-=(Money other)
{
    m_raw = saturate(i128(m_raw) - other.m_raw);
    return *this;
}

Money Money::operator-() const
{
    return Money(saturate(-i128(m_raw)));
}
