/*
 * Implements the exact decimal type and the typed readers of one cell. FbDecimal keeps a number as
 * a 64-bit integer of units plus a scale, and parsing, rescaling, printing and comparing all work
 * on that integer. Overflow gives an empty optional instead of a wrapped value. FbValue's readers
 * branch on the QVariant's type id and first map NULL to their empty value. asInt64, asScaled and
 * asMoney send NUMERIC, Money and numeric text through FbDecimal::unitsAt, so one rounding rule
 * serves all three.
 */
#include "firebird/fbvalue.h"

#include <cmath>

namespace kx::db {

// Counts code points by walking UTF-16 units. A high surrogate followed by a low one advances two
// units but counts once, so the cut never splits a pair. Example: maxChars 2 on "a", one pair and
// "b" (4 units) returns the first 3 units. A lone surrogate counts as one character. maxChars 0
// gives an empty string for any non-empty text. A negative maxChars never equals the count, so the
// whole text comes back.
QString FbCutText(const QString &s, int maxChars)
{
    int chars = 0;
    qsizetype i = 0;
    while (i < s.size()) {
        // The check runs before the step, so a text of exactly maxChars characters leaves the loop
        // and is returned whole.
        if (chars == maxChars)
            return s.left(i);
        if (s.at(i).isHighSurrogate() && i + 1 < s.size() && s.at(i + 1).isLowSurrogate())
            i += 2;
        else
            ++i;
        ++chars;
    }
    return s;
}

// Looks 10^n up in a table. Any n outside 0..18 returns 0, because 10^19 no longer fits in a
// qint64.
qint64 Pow10(int n)
{
    static const qint64 table[] = {1LL,
                                   10LL,
                                   100LL,
                                   1000LL,
                                   10000LL,
                                   100000LL,
                                   1000000LL,
                                   10000000LL,
                                   100000000LL,
                                   1000000000LL,
                                   10000000000LL,
                                   100000000000LL,
                                   1000000000000LL,
                                   10000000000000LL,
                                   100000000000000LL,
                                   1000000000000000LL,
                                   10000000000000000LL,
                                   100000000000000000LL,
                                   1000000000000000000LL};
    return (n >= 0 && n <= 18) ? table[n] : 0;
}

// Adds every digit to units, before and after the point alike, and counts the digits after the
// point as the scale: "-12.34" gives units -1234, scale 2, and "1.50" keeps scale 2. Empty results
// come from: an empty or sign-only text, a lone ".", a second point, any other character, more
// than 18 decimals, or a value beyond 64 bits. ".5" and "5." are accepted.
std::optional<FbDecimal> FbDecimal::fromString(QStringView text)
{
    text = text.trimmed();
    if (text.isEmpty())
        return std::nullopt;
    qsizetype i = 0;
    bool negative = false;
    if (text.at(0) == QLatin1Char('+') || text.at(0) == QLatin1Char('-')) {
        negative = text.at(0) == QLatin1Char('-');
        ++i;
    }
    qint64 units = 0;
    int scale = 0;
    bool digits = false;
    bool point = false;
    for (; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c == QLatin1Char('.')) {
            if (point)
                return std::nullopt;
            point = true;
            continue;
        }
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return std::nullopt;
        digits = true;
        // Scales above 18 are refused because Pow10 and unitsAt only cover 0..18.
        if (point) {
            if (++scale > 18)
                return std::nullopt;
        }
        // The sign goes onto each digit as it is added, so the running value keeps its sign and
        // the most negative qint64 can still be parsed. An overflow in either the multiply or the
        // add rejects the text instead of wrapping.
        const int d = c.unicode() - '0';
        if (__builtin_mul_overflow(units, qint64(10), &units) ||
            __builtin_add_overflow(units, qint64(negative ? -d : d), &units))
            return std::nullopt;
    }
    if (!digits)
        return std::nullopt;
    return FbDecimal(units, scale);
}

// Widening multiplies by 10^(target - scale): units 1234 at scale 2 becomes 123400 at scale 4.
// Narrowing divides by 10^(scale - target) and then rounds. A scale outside 0..18 on either side
// gives an empty result.
std::optional<qint64> FbDecimal::unitsAt(int targetScale) const
{
    if (targetScale < 0 || targetScale > 18 || scale < 0 || scale > 18)
        return std::nullopt;
    if (targetScale == scale)
        return units;
    if (targetScale > scale) {
        qint64 r = 0;
        if (__builtin_mul_overflow(units, Pow10(targetScale - scale), &r))
            return std::nullopt;
        return r;
    }
    const qint64 d = Pow10(scale - targetScale);
    // Division truncates toward zero and the remainder takes the sign of units, so the step below
    // moves q one away from zero when the dropped part is at least half. 1235 at scale 3 to scale
    // 2: q 123, rem 5, d 10, and 5 >= 5 gives 124; -1235 gives -124. With rem 0 there is no
    // change.
    qint64 q = units / d;
    const qint64 rem = units % d;
    // |rem| * 2 >= d, written without overflow
    const qint64 absRem = rem < 0 ? -rem : rem;
    if (absRem >= d - absRem)
        q += units < 0 ? -1 : 1;
    return q;
}

// Splits the magnitude by 10^scale into an integer part and a fraction, and zero-pads the fraction
// to scale digits. Example: units -5, scale 2 gives mag 5, "0" and "05", so "-0.05". A scale of 0
// or below prints the bare integer.
QString FbDecimal::toString() const
{
    if (scale <= 0)
        return QString::number(units);
    const bool negative = units < 0;
    // Work on the unsigned magnitude so that the minimum value prints correctly.
    const quint64 mag = negative ? quint64(0) - quint64(units) : quint64(units);
    const quint64 d = quint64(Pow10(scale));
    QString frac = QString::number(mag % d).rightJustified(scale, QLatin1Char('0'));
    return (negative ? QLatin1String("-") : QLatin1String("")) + QString::number(mag / d) + QLatin1Char('.') +
           frac;
}

// The division happens in double, so a value with more significant digits than a double holds
// comes back rounded.
double FbDecimal::toDouble() const
{
    return double(units) / double(Pow10(scale));
}

// Equal scales compare units directly. Otherwise both sides are brought to the larger scale, which
// only widens, so 1.5 (15, 1) equals 1.50 (150, 2). If widening overflows, the two compare
// unequal.
bool FbDecimal::operator==(const FbDecimal &o) const
{
    if (scale == o.scale)
        return units == o.units;
    const int s = std::max(scale, o.scale);
    const auto a = unitsAt(s);
    const auto b = o.unitsAt(s);
    return a && b && *a == *b;
}

// Formats by the variant's type. Dates and times are ISO, times with milliseconds. A double gets
// 17 significant digits, enough to read back the same double. A byte array is decoded as UTF-8.
// FbDecimal and Money are tested after the switch because their ids come from qMetaTypeId at run
// time, not from a constant a case label could use.
QString FbValue::asString() const
{
    if (isNull())
        return QString();
    switch (m_v.typeId()) {
    case QMetaType::QString:
        return m_v.toString();
    case QMetaType::QDate:
        return m_v.toDate().toString(Qt::ISODate);
    case QMetaType::QTime:
        return m_v.toTime().toString(Qt::ISODateWithMs);
    // Date and time are joined by hand, so the text carries the stored wall time with no zone
    // suffix.
    case QMetaType::QDateTime: {
        const QDateTime dt = m_v.toDateTime();
        return dt.date().toString(Qt::ISODate) + QLatin1Char('T') + dt.time().toString(Qt::ISODateWithMs);
    }
    case QMetaType::Bool:
        return m_v.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    case QMetaType::QByteArray:
        return QString::fromUtf8(m_v.toByteArray());
    case QMetaType::Double:
        return QString::number(m_v.toDouble(), 'g', 17);
    default:
        break;
    }
    if (m_v.typeId() == qMetaTypeId<FbDecimal>())
        return m_v.value<FbDecimal>().toString();
    if (m_v.typeId() == qMetaTypeId<Money>())
        return m_v.value<Money>().toPlainString();
    return m_v.toString();
}

// NUMERIC, Money and numeric text are rounded to scale 0, half away from zero: "2.5" gives 3 and
// "-2.5" gives -3. A double uses llround, which also rounds halves away from zero. Text that does
// not parse, or a value that overflows, reads as 0.
qint64 FbValue::asInt64() const
{
    if (isNull())
        return 0;
    if (m_v.typeId() == qMetaTypeId<FbDecimal>() || m_v.typeId() == qMetaTypeId<Money>())
        return asDecimal().unitsAt(0).value_or(0);
    if (m_v.typeId() == QMetaType::QString) {
        const auto d = FbDecimal::fromString(m_v.toString());
        return d ? d->unitsAt(0).value_or(0) : 0;
    }
    if (m_v.typeId() == QMetaType::Double)
        return qint64(std::llround(m_v.toDouble()));
    return m_v.toLongLong();
}

int FbValue::asInt() const
{
    return int(asInt64());
}

double FbValue::asDouble() const
{
    if (isNull())
        return 0.0;
    if (m_v.typeId() == qMetaTypeId<FbDecimal>() || m_v.typeId() == qMetaTypeId<Money>())
        return asDecimal().toDouble();
    return m_v.toDouble();
}

// Text is true only for "true", "1" or "t" after trimming and lower-casing, so "yes" or "2" read
// false. A decimal is true when its units are non-zero, at any scale.
bool FbValue::asBool() const
{
    if (isNull())
        return false;
    if (m_v.typeId() == QMetaType::QString) {
        const QString s = m_v.toString().trimmed().toLower();
        return s == QLatin1String("true") || s == QLatin1String("1") || s == QLatin1String("t");
    }
    if (m_v.typeId() == qMetaTypeId<FbDecimal>() || m_v.typeId() == qMetaTypeId<Money>())
        return asDecimal().units != 0;
    return m_v.toBool();
}

// Integers and bool become scale 0. Text is parsed exactly, and text that does not parse reads as
// zero.
FbDecimal FbValue::asDecimal() const
{
    if (isNull())
        return FbDecimal();
    if (m_v.typeId() == qMetaTypeId<FbDecimal>())
        return m_v.value<FbDecimal>();
    if (m_v.typeId() == qMetaTypeId<Money>())
        return FbDecimal::fromMoney(m_v.value<Money>());
    switch (m_v.typeId()) {
    case QMetaType::Int:
    case QMetaType::Short:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::Bool:
        return FbDecimal(m_v.toLongLong(), 0);
    case QMetaType::QString:
        return FbDecimal::fromString(m_v.toString()).value_or(FbDecimal());
    // Fixing six decimals first rounds the double: 0.1 becomes units 100000 at scale 6, not its
    // binary expansion. A double whose value times 10^6 exceeds 64 bits fails to parse and reads
    // as zero.
    case QMetaType::Double: {
        // Only for DOUBLE PRECISION columns: the shortest decimal that reads back the same.
        return FbDecimal::fromString(QString::number(m_v.toDouble(), 'f', 6)).value_or(FbDecimal());
    }
    // Any other type falls back to QVariant's integer conversion, at scale 0.
    default:
        return FbDecimal(m_v.toLongLong(), 0);
    }
}

// Rescales with unitsAt. A scale-2 value 12.35 read at scale 4 becomes 123500, a scale-6 value
// read at scale 4 is rounded half away from zero, and an overflow reads as 0.
qint64 FbValue::asScaled(int scale) const
{
    return asDecimal().unitsAt(scale).value_or(0);
}

// Builds the amount from its raw scaled integer, so it never passes through double.
Money FbValue::asMoney() const
{
    return Money::fromRaw(asScaled(Money::Decimals));
}

// A timestamp gives its date. A text is read by its first ten characters, so the date part of an
// ISO timestamp text is accepted too.
QDate FbValue::asDate() const
{
    if (isNull())
        return QDate();
    if (m_v.typeId() == QMetaType::QDateTime)
        return m_v.toDateTime().date();
    if (m_v.typeId() == QMetaType::QString)
        return QDate::fromString(m_v.toString().left(10), Qt::ISODate);
    return m_v.toDate();
}

QTime FbValue::asTime() const
{
    if (isNull())
        return QTime();
    if (m_v.typeId() == QMetaType::QDateTime)
        return m_v.toDateTime().time();
    return m_v.toTime();
}

QDateTime FbValue::asDateTime() const
{
    if (isNull())
        return QDateTime();
    // A bare date becomes midnight of that day.
    if (m_v.typeId() == QMetaType::QDate)
        return QDateTime(m_v.toDate(), QTime(0, 0));
    return m_v.toDateTime();
}

QByteArray FbValue::asBytes() const
{
    if (isNull())
        return QByteArray();
    // Text is encoded as UTF-8, the reverse of asString's decoding of byte arrays.
    if (m_v.typeId() == QMetaType::QString)
        return m_v.toString().toUtf8();
    return m_v.toByteArray();
}

} // namespace kx::db
