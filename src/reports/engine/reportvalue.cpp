/*
 * Implements the expression engine's Value and its German display texts. Each factory sets a type
 * tag and exactly one payload field, and the as* accessors convert on demand, parsing texts
 * through ParseFixedText. Fixed-point numbers are raw ten-thousandths; the checked helpers throw
 * EvalError instead of wrapping, and the 128-bit WideRaw carries whole numbers whose scaled value
 * exceeds 64 bits through comparison and formatting. FormatNumberPattern splits a pattern into
 * sections, picks one by the sign and zero-ness of the rounded number, takes its digits from
 * absDigits and then pads, trims and groups them.
 */
#include "reports/engine/reportvalue.h"

#include "base/dateformat.h"

#include <QtCore/QMetaType>

#include <cmath>
#include <limits>

namespace kxreport {

namespace {

// Put between a money amount and its euro sign by FormatMoneyGerman; ParseFixedText removes it
// again so that such texts parse back.
const QChar kNoBreakSpace(0x00A0);

using UWide = unsigned __int128;

// The 64-bit bounds as WideRaw, so that NarrowRaw and ParseFixedText can test a wide value before
// narrowing it.
constexpr WideRaw kRawMax = std::numeric_limits<qint64>::max();
constexpr WideRaw kRawMin = std::numeric_limits<qint64>::min();

// 10^n by repeated multiplication; n of zero or less gives 1.
UWide pow10w(int n)
{
    UWide r = 1;
    while (n-- > 0)
        r *= 10;
    return r;
}

// Values up to the 64-bit maximum take Qt's conversion, so zero gives "0"; larger ones are built
// from the lowest digit up by prepending.
QString digitsOf(UWide v)
{
    if (v <= std::numeric_limits<quint64>::max())
        return QString::number(quint64(v));
    QString out;
    while (v > 0) {
        out.prepend(QChar(char16_t(u'0' + int(v % 10))));
        v /= 10;
    }
    return out;
}

// Digits of a non-negative scaled integer split into integer and fraction parts.
void splitScaled(UWide scaled, int decimals, QString &intPart, QString &fracPart)
{
    const UWide div = pow10w(decimals);
    intPart = digitsOf(scaled / div);
    fracPart = decimals > 0 ? digitsOf(scaled % div).rightJustified(decimals, QLatin1Char('0')) : QString();
}

// Negates in unsigned arithmetic, so even the smallest negative value gets its true magnitude (the
// 64-bit minimum gives 2^63) without signed overflow.
UWide magnitude(WideRaw v)
{
    return v < 0 ? static_cast<UWide>(0) - static_cast<UWide>(v) : static_cast<UWide>(v);
}

// A dot goes before each digit whose count of remaining digits is a multiple of three, but never
// first: "1234567" gives "1.234.567", "123" stays as it is.
QString groupThousands(const QString &digits)
{
    QString out;
    const int n = digits.size();
    for (int i = 0; i < n; ++i) {
        if (i > 0 && (n - i) % 3 == 0)
            out += QLatin1Char('.');
        out += digits.at(i);
    }
    return out;
}

} // namespace

QString OverflowText()
{
    return QStringLiteral("Zahlenüberlauf");
}

QString InvalidNumberText()
{
    return QStringLiteral("Ungültige Zahl");
}

// The conversion truncates toward zero; rounding is left to the caller.
qint64 RealToInt64(double d)
{
    // Tested first because NaN fails every comparison and would otherwise be reported as an
    // overflow.
    if (std::isnan(d))
        throw EvalError(InvalidNumberText());
    // -2^63 and 2^63 are exact doubles: every double in between converts without wrapping.
    if (!(d >= -9223372036854775808.0 && d < 9223372036854775808.0))
        throw EvalError(OverflowText());
    return qint64(d);
}

// The compiler builtins compute the exact result and report whether it fits; the three helpers
// differ only in the operation.
qint64 CheckedAdd(qint64 a, qint64 b)
{
    qint64 r;
    if (__builtin_add_overflow(a, b, &r))
        throw EvalError(OverflowText());
    return r;
}

qint64 CheckedSub(qint64 a, qint64 b)
{
    qint64 r;
    if (__builtin_sub_overflow(a, b, &r))
        throw EvalError(OverflowText());
    return r;
}

qint64 CheckedMul(qint64 a, qint64 b)
{
    qint64 r;
    if (__builtin_mul_overflow(a, b, &r))
        throw EvalError(OverflowText());
    return r;
}

// 0 minus the 64-bit minimum does not fit, so negating it throws.
qint64 CheckedNeg(qint64 a)
{
    return CheckedSub(0, a);
}

qint64 NarrowRaw(WideRaw raw)
{
    if (raw > kRawMax || raw < kRawMin)
        throw EvalError(OverflowText());
    return qint64(raw);
}

Value Value::boolean(bool b)
{
    Value v;
    v.m_type = Type::Bool;
    v.m_i = b ? 1 : 0;
    return v;
}

Value Value::integer(qint64 i)
{
    Value v;
    v.m_type = Type::Int;
    v.m_i = i;
    return v;
}

Value Value::decimalRaw(qint64 raw)
{
    Value v;
    v.m_type = Type::Decimal;
    v.m_i = raw;
    return v;
}

Value Value::moneyRaw(qint64 raw)
{
    Value v;
    v.m_type = Type::Money;
    v.m_i = raw;
    return v;
}

Value Value::real(double d)
{
    Value v;
    v.m_type = Type::Float;
    v.m_d = d;
    return v;
}

Value Value::text(const QString &s)
{
    Value v;
    v.m_type = Type::String;
    v.m_s = s;
    return v;
}

// An invalid date gives Null, so a Date value always holds the Julian day of a valid date.
Value Value::date(const QDate &d)
{
    if (!d.isValid())
        return Value();
    Value v;
    v.m_type = Type::Date;
    v.m_i = d.toJulianDay();
    return v;
}

Value Value::dateTime(const QDateTime &dt)
{
    if (!dt.isValid())
        return Value();
    Value v;
    v.m_type = Type::DateTime;
    v.m_dt = dt;
    return v;
}

Value Value::bytes(const QByteArray &b)
{
    Value v;
    v.m_type = Type::Bytes;
    v.m_b = b;
    return v;
}

// Money is tested before the switch: its type id is none of the listed ones, so it would otherwise
// fall to the default and become text.
Value Value::fromVariant(const QVariant &var)
{
    if (!var.isValid() || var.isNull())
        return Value();
    // Amounts of the program's money type (the runner hands NUMERIC(18,4) columns over so).
    if (var.metaType() == QMetaType::fromType<Money>())
        return money(var.value<Money>());
    switch (var.metaType().id()) {
    case QMetaType::Bool:
        return boolean(var.toBool());
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::LongLong:
    case QMetaType::Long:
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::UChar:
        return integer(var.toLongLong());
    case QMetaType::ULongLong:
    case QMetaType::ULong: {
        // beyond the 64-bit range of a whole number only a real number comes close
        const qulonglong u = var.toULongLong();
        // Values above the signed 64-bit maximum become doubles, so digits beyond double precision
        // are lost.
        return u <= qulonglong(std::numeric_limits<qint64>::max()) ? integer(qint64(u)) : real(double(u));
    }
    case QMetaType::Double:
    case QMetaType::Float:
        return real(var.toDouble());
    case QMetaType::QDate:
        return date(var.toDate());
    case QMetaType::QDateTime:
        return dateTime(var.toDateTime());
    case QMetaType::QByteArray:
        return bytes(var.toByteArray());
    default:
        return text(var.toString());
    }
}

bool Value::isNumber() const
{
    return m_type == Type::Int || m_type == Type::Decimal || m_type == Type::Money || m_type == Type::Float;
}

bool Value::asBool() const
{
    switch (m_type) {
    case Type::Bool:
    case Type::Int:
    case Type::Decimal:
    case Type::Money:
        return m_i != 0;
    case Type::Float:
        return m_d != 0;
    // Compared after trimming and lowering case: only "true", "ja", "wahr" and "1" are true;
    // "0,5", "yes" or an empty text are false.
    case Type::String: {
        const QString t = m_s.trimmed().toLower();
        return t == QLatin1String("true") || t == QLatin1String("ja") || t == QLatin1String("wahr") ||
               t == QLatin1String("1");
    }
    default:
        return false;
    }
}

qint64 Value::asInt() const
{
    switch (m_type) {
    case Type::Bool:
    case Type::Int:
        return m_i;
    case Type::Decimal:
    case Type::Money:
        // Integer division truncates toward zero: raw -15000 (-1.5) gives -1, raw 19999 gives 1.
        return m_i / kFixedScale;
    case Type::Float:
        return RealToInt64(std::trunc(m_d));
    case Type::String: {
        const auto f = ParseFixedText(m_s);
        // A text is parsed as fixed-point and then truncated: "1,99" gives 1; a text that is no
        // number gives 0.
        return f ? *f / kFixedScale : 0;
    }
    default:
        return 0;
    }
}

double Value::asFloat() const
{
    switch (m_type) {
    case Type::Bool:
    case Type::Int:
        return double(m_i);
    case Type::Decimal:
    case Type::Money:
        return double(m_i) / kFixedScale;
    case Type::Float:
        return m_d;
    case Type::String: {
        const auto f = ParseFixedText(m_s);
        return f ? double(*f) / kFixedScale : 0.0;
    }
    default:
        return 0;
    }
}

qint64 Value::fixedRaw() const
{
    switch (m_type) {
    case Type::Bool:
    case Type::Int:
        // Checked because the scale can overflow: 922337203685478 times 10000 no longer fits in 64
        // bits and throws.
        return CheckedMul(m_i, kFixedScale);
    case Type::Decimal:
    case Type::Money:
        return m_i;
    case Type::Float:
        if (std::isnan(m_d))
            throw EvalError(InvalidNumberText());
        // Example: 1.23456 scaled is 12345.6 and rounds to raw 12346.
        return RealToInt64(std::round(m_d * kFixedScale));
    case Type::String:
        return ParseFixedText(m_s).value_or(0);
    default:
        return 0;
    }
}

WideRaw Value::wideFixedRaw() const
{
    switch (m_type) {
    case Type::Bool:
    case Type::Int:
        // Cannot overflow: a 64-bit value times 10^4 stays far below the 128-bit limit.
        return WideRaw(m_i) * kFixedScale;
    case Type::Decimal:
    case Type::Money:
        return m_i;
    case Type::Float:
        return fixedRaw();
    case Type::String:
        return ParseFixedText(m_s).value_or(0);
    default:
        return 0;
    }
}

QDate Value::asDate() const
{
    if (m_type == Type::Date)
        return QDate::fromJulianDay(m_i);
    if (m_type == Type::DateTime)
        return m_dt.date();
    if (m_type == Type::String) {
        // The German form is tried first, ISO ("2024-07-31") only when it fails; any other type
        // gives an invalid date.
        QDate d = QDate::fromString(m_s.trimmed(), QStringLiteral("dd.MM.yyyy"));
        if (!d.isValid())
            d = QDate::fromString(m_s.trimmed(), Qt::ISODate);
        return d;
    }
    return QDate();
}

QDateTime Value::asDateTime() const
{
    if (m_type == Type::DateTime)
        return m_dt;
    const QDate d = asDate();
    // A plain date becomes midnight of that day, so it compares equal to a date-time at 00:00.
    return d.isValid() ? QDateTime(d, QTime(0, 0)) : QDateTime();
}

QByteArray Value::asBytes() const
{
    if (m_type == Type::Bytes)
        return m_b;
    if (m_type == Type::String)
        return m_s.toUtf8();
    return QByteArray();
}

QString Value::toText() const
{
    switch (m_type) {
    case Type::Null:
    case Type::Bytes:
        return QString();
    case Type::Bool:
        return m_i ? QStringLiteral("Ja") : QStringLiteral("Nein");
    case Type::Int:
        return QString::number(m_i);
    // Example: raw -12500 gives magnitude 12500, parts "1" and "2500", trailing zeros chopped to
    // "25", so "-1,25"; raw 30000 gives "3" with no comma.
    case Type::Decimal: {
        const bool neg = m_i < 0;
        QString ip, fp;
        splitScaled(magnitude(m_i), 4, ip, fp);
        while (fp.endsWith(QLatin1Char('0')))
            fp.chop(1);
        QString s = (neg ? QStringLiteral("-") : QString()) + ip;
        if (!fp.isEmpty())
            s += QLatin1Char(',') + fp;
        return s;
    }
    case Type::Money:
        return FormatMoneyGerman(m_i);
    case Type::Float: {
        if (!std::isfinite(m_d))
            return QString();
        // Fifteen significant digits; infinity and NaN gave an empty text above.
        QString s = QString::number(m_d, 'g', 15);
        s.replace(QLatin1Char('.'), QLatin1Char(','));
        return s;
    }
    case Type::String:
        return m_s;
    case Type::Date:
        return QDate::fromJulianDay(m_i).toString(QStringLiteral("dd.MM.yyyy"));
    case Type::DateTime:
        // A date-time at exactly midnight shows only its date, like a Date value.
        if (m_dt.time() == QTime(0, 0))
            return m_dt.date().toString(QStringLiteral("dd.MM.yyyy"));
        return m_dt.toString(QStringLiteral("dd.MM.yyyy hh:mm:ss"));
    }
    return QString();
}

// The order of the tests decides the comparison: Null first, then numbers, booleans, dates, bytes,
// and text last. Int 1 equals Decimal raw 10000 exactly; if either side is Float both compare as
// doubles; Bool true equals Int 5 and the text "ja" through asBool; Int 1 equals the text "1"
// through their display texts.
bool Value::sameAs(const Value &o) const
{
    if (isNull() || o.isNull())
        return isNull() && o.isNull();
    if (isNumber() && o.isNumber()) {
        if (m_type == Type::Float || o.m_type == Type::Float)
            return asFloat() == o.asFloat();
        return wideFixedRaw() == o.wideFixedRaw();
    }
    if (m_type == Type::Bool || o.m_type == Type::Bool)
        return asBool() == o.asBool();
    if ((m_type == Type::Date || m_type == Type::DateTime) &&
        (o.m_type == Type::Date || o.m_type == Type::DateTime))
        return asDateTime() == o.asDateTime();
    if (m_type == Type::Bytes || o.m_type == Type::Bytes)
        return asBytes() == o.asBytes();
    return toText() == o.toText();
}

QString FormatAmountGerman(qint64 raw)
{
    const Money m = Money::fromRaw(raw);
    // The amount is rounded to cents before the zero test: raw 49 gives an empty text, raw 50
    // already shows one cent.
    if (m.rounded(2, RoundingMode::HalfAwayFromZero).isZero())
        return QString();
    return m.toString(2);
}

QString FormatMoneyGerman(qint64 raw)
{
    return Money::fromRaw(raw).toString(2) + kNoBreakSpace + QChar(0x20AC);
}

namespace {

// prefix and suffix are the literals before the first and after the last placeholder; minInt
// counts '0' before the point, maxFrac all placeholders after it, and minFrac ends at the last '0'
// after it.
struct NumberSection
{
    QString prefix, suffix;
    int minInt = 0;
    int minFrac = 0;
    int maxFrac = 0;
    bool grouping = false;
    bool hasDigits = false;
};

// Example: "#,##0.0# kg" gives grouping, minInt 1, minFrac 1, maxFrac 2 and suffix " kg". A comma
// after the point and any unknown character become literal text.
NumberSection parseSection(const QString &sec)
{
    NumberSection s;
    bool seenDigit = false, seenPoint = false;
    QString pendingLiteral;
    for (int i = 0; i < sec.size(); ++i) {
        const QChar c = sec.at(i);
        if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
            const int end = sec.indexOf(c, i + 1);
            // An unterminated quote takes the rest of the section as literal.
            const QString lit = sec.mid(i + 1, end < 0 ? -1 : end - i - 1);
            (seenDigit ? s.suffix : s.prefix) += lit;
            i = end < 0 ? sec.size() : end;
            continue;
        }
        if (c == QLatin1Char('0') || c == QLatin1Char('#')) {
            if (seenDigit && !s.suffix.isEmpty())
                s.suffix.clear(); // text between placeholders is dropped
            seenDigit = true;
            s.hasDigits = true;
            if (seenPoint) {
                ++s.maxFrac;
                if (c == QLatin1Char('0'))
                    s.minFrac = s.maxFrac;
            } else if (c == QLatin1Char('0')) {
                ++s.minInt;
            }
            continue;
        }
        // The point counts as a digit position, so literals after it go to the suffix even without
        // a following placeholder.
        if (c == QLatin1Char('.') && !seenPoint) {
            seenPoint = true;
            seenDigit = true;
            s.hasDigits = true;
            continue;
        }
        if (c == QLatin1Char(',') && !seenPoint) {
            s.grouping = true;
            continue;
        }
        (seenDigit ? s.suffix : s.prefix) += c;
    }
    return s;
}

// Splits at semicolons outside quotes, keeping the quotes for parseSection: "0;(0);'-'" gives
// three sections, and "'a;b'0" stays whole.
QStringList splitSections(const QString &pattern)
{
    QStringList out;
    QString cur;
    QChar quote;
    for (const QChar c : pattern) {
        if (!quote.isNull()) {
            if (c == quote)
                quote = QChar();
        } else if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
            quote = c;
        } else if (c == QLatin1Char(';')) {
            out << cur;
            cur.clear();
            continue;
        }
        cur += c;
    }
    out << cur;
    return out;
}

// Digits of |number| rounded to `decimals` places: returns false for a non-finite float.
bool absDigits(const Value &number, int decimals, QString &ip, QString &fp, bool &isZero, bool &negative)
{
    negative = false;
    if (number.type() == Value::Type::Float) {
        const double d = number.asFloat();
        if (!std::isfinite(d))
            return false;
        negative = d < 0;
        // Qt rounds the double to the requested places here.
        const QString s = QString::number(std::fabs(d), 'f', decimals);
        const int dot = s.indexOf(QLatin1Char('.'));
        ip = dot < 0 ? s : s.left(dot);
        fp = dot < 0 ? QString() : s.mid(dot + 1);
    } else {
        // exact in 128 bits: a whole number beyond the fixed-point range keeps its digits
        const WideRaw raw = number.wideFixedRaw();
        negative = raw < 0;
        UWide scaled = magnitude(raw);
        int places = 4;
        // Rounds on the magnitude: raw 12345 (1.2345) to 2 places has remainder 45, 90 < 100, so
        // 123; raw 12350 has remainder 50, 100 >= 100, so 124, giving "1" and "24".
        if (decimals < 4) {
            // half away from zero, on the magnitude
            const UWide div = pow10w(4 - decimals);
            const UWide rem = scaled % div;
            scaled = scaled / div + (rem * 2 >= div ? 1 : 0);
            places = decimals;
        }
        splitScaled(scaled, places, ip, fp);
        // More than four places only appends zeros: a fixed value has no digits beyond four.
        if (decimals > places)
            fp += QString(decimals - places, QLatin1Char('0'));
    }
    // Zero is judged after rounding, so -0.001 to two places gives "0" and "00" with no sign.
    isZero = true;
    for (const QChar c : QString(ip + fp))
        if (c != QLatin1Char('0'))
            isZero = false;
    if (isZero)
        negative = false;
    return true;
}

} // namespace

QString FormatNumberPattern(const Value &number, const QString &pattern, bool *ok)
{
    if (ok)
        *ok = false;
    const QStringList sections = splitSections(pattern);
    // Only the first section decides whether the pattern is usable; ok is set before digits are
    // computed, so a non-finite real still leaves ok true.
    NumberSection sec = parseSection(sections.value(0));
    if (!sec.hasDigits)
        return QString();
    if (ok)
        *ok = true;

    QString ip, fp;
    bool isZero = false, negative = false;
    if (!absDigits(number, qMin(sec.maxFrac, 4 + 11), ip, fp, isZero, negative))
        return QString();
    bool signInPattern = false;
    // The zero section needs three sections and is chosen when the number rounds to zero at the
    // first section's places; the negative section needs a non-empty second one. Either way the
    // sign comes from the section's literals: -5 with "0;(0)" gives "(5)".
    if (isZero && sections.size() >= 3) {
        sec = parseSection(sections.at(2));
        signInPattern = true;
        if (!sec.hasDigits)
            return sec.prefix + sec.suffix;
        // The digits are taken again at the chosen section's own number of places.
        absDigits(number, sec.maxFrac, ip, fp, isZero, negative);
    } else if (negative && sections.size() >= 2 && !sections.at(1).isEmpty()) {
        sec = parseSection(sections.at(1));
        signInPattern = true;
        if (!sec.hasDigits)
            return sec.prefix + sec.suffix;
        bool n2;
        absDigits(number, sec.maxFrac, ip, fp, isZero, n2);
    }

    // Trailing fraction zeros are dropped down to minFrac: 0.5 with "#.##" keeps "5", and "0.00"
    // keeps both zeros.
    while (fp.size() > sec.minFrac && fp.endsWith(QLatin1Char('0')))
        fp.chop(1);
    // Without a '0' before the point a lone zero integer vanishes, so 0.5 with "#.##" gives ",5".
    if (ip == QLatin1String("0") && sec.minInt == 0)
        ip.clear();
    if (ip.size() < sec.minInt)
        ip = ip.rightJustified(sec.minInt, QLatin1Char('0'));
    if (sec.grouping)
        ip = groupThousands(ip);
    QString out = ip;
    if (!fp.isEmpty())
        out += QLatin1Char(',') + fp;
    // A pattern of only '#' and a zero value would give nothing, so "0" is written instead.
    if (out.isEmpty())
        out = QStringLiteral("0");
    if (negative && !signInPattern)
        out.prepend(QLatin1Char('-'));
    // Example: 1234.5 with "#,##0.00" gives digits "1234" and "50", grouped to "1.234,50".
    return sec.prefix + out + sec.suffix;
}

QString FormatDateTimePattern(const QDateTime &dt, const QString &pattern)
{
    return FormatDateTime(pattern, dt);
}

std::optional<qint64> ParseFixedText(const QString &text, bool *overflow)
{
    if (overflow)
        *overflow = false;
    // The euro sign and no-break spaces are removed so that FormatMoneyGerman's output parses back
    // to its value.
    QString s = text.trimmed();
    s.remove(kNoBreakSpace);
    s.remove(QChar(0x20AC));
    s = s.trimmed();
    if (s.isEmpty())
        return std::nullopt;
    bool neg = false;
    if (s.startsWith(QLatin1Char('-')) || s.startsWith(QLatin1Char('+'))) {
        neg = s.startsWith(QLatin1Char('-'));
        // One leading sign only; "+" is accepted, and a lone "-" leaves nothing and gives nullopt.
        s = s.mid(1);
    }
    QString ip, fp;
    // With a comma the text is German: the last comma is the decimal separator and dots group
    // thousands. "1.234,5" is accepted, "1.23,5" is not.
    if (s.contains(QLatin1Char(','))) {
        const int comma = s.lastIndexOf(QLatin1Char(','));
        ip = s.left(comma);
        fp = s.mid(comma + 1);
        // dots in the integer part must group by three
        const QStringList groups = ip.split(QLatin1Char('.'));
        for (int i = 1; i < groups.size(); ++i)
            if (groups.at(i).size() != 3)
                return std::nullopt;
        ip.remove(QLatin1Char('.'));
    } else {
        // Without a comma a dot is the decimal point, so "1.234" means 1.234, not 1234; a second
        // dot fails the digit check below.
        const int dot = s.indexOf(QLatin1Char('.'));
        ip = dot < 0 ? s : s.left(dot);
        fp = dot < 0 ? QString() : s.mid(dot + 1);
    }
    if (ip.isEmpty() && fp.isEmpty())
        return std::nullopt;
    for (const QChar c : QString(ip + fp))
        if (!c.isDigit() || c.unicode() > 127)
            return std::nullopt;
    // leading zeros add nothing; more than 15 digits before the point never fit
    while (ip.size() > 1 && ip.startsWith(QLatin1Char('0')))
        ip.remove(0, 1);
    auto tooLarge = [overflow]() -> std::optional<qint64> {
        if (overflow)
            *overflow = true;
        return std::nullopt;
    };
    if (ip.size() > 15)
        return tooLarge();
    // At most 15 integer digits times the scale stay within 128 bits; whether the result fits 64
    // bits is checked at the end.
    WideRaw v = ip.isEmpty() ? 0 : WideRaw(ip.toLongLong()) * kFixedScale;
    // round the fraction half away from zero at four places
    QString f4 = fp.left(4).leftJustified(4, QLatin1Char('0'));
    v += f4.toLongLong();
    if (fp.size() > 4 && fp.at(4) >= QLatin1Char('5'))
        v += 1;
    if (neg)
        v = -v;
    // Example: "922337203685478" has 15 digits and passes the length test, but scaled it exceeds
    // the 64-bit maximum, so it is reported as an overflow.
    if (v > kRawMax || v < kRawMin)
        return tooLarge();
    return qint64(v);
}

} // namespace kxreport
