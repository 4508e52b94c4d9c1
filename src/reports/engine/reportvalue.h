#pragma once
// Values of the report engine's expressions and their German display texts.
//
// Money and decimal literals are fixed-point numbers (64-bit, four decimals: the whole
// number 10000 stands for 1.00); doubles appear only where a template computes with
// real numbers on purpose. Every text produced here is German, whatever the machine's
// locale.

#include <QtCore/QByteArray>
#include <QtCore/QDate>
#include <QtCore/QDateTime>
#include <QtCore/QString>
#include <QtCore/QVariant>

#include "base/money.h"

#include <optional>
#include <stdexcept>

namespace kxreport {

// An error while an expression is evaluated (division by zero, a text that is no number,
// an overflow). The message is German.
class EvalError : public std::runtime_error
{
public:
    explicit EvalError(const QString &message) : std::runtime_error(message.toStdString()), m_message(message)
    {
    }
    QString message() const { return m_message; }

private:
    QString m_message;
};

// The engine's two errors of numbers: a result or conversion outside the range of its type, and
// a real number that is no number at all (NaN).
QString OverflowText();      // "Zahlenüberlauf"
QString InvalidNumberText(); // "Ungültige Zahl"

// A fixed-point number wider than 64 bits: a whole number times 10^4 need not fit in 64 bits.
using WideRaw = __int128;

// Scale of the fixed-point values: the same as the program's Money type.
constexpr qint64 kFixedScale = Money::Scale;

class Value
{
public:
    enum class Type
    {
        Null,
        Bool,
        Int,     // 64-bit whole number
        Decimal, // fixed-point, four decimals (decimal literals, quotients of money)
        Money,   // fixed-point, four decimals, shown as "12,50 €"
        Float,   // double
        String,
        Date,
        DateTime,
        Bytes // BLOB contents (pictures)
    };

    Value() = default;
    static Value null() { return Value(); }
    static Value boolean(bool b);
    static Value integer(qint64 i);
    // Fixed-point from the raw number of ten-thousandths.
    static Value decimalRaw(qint64 raw);
    static Value moneyRaw(qint64 raw);
    static Value money(Money m) { return moneyRaw(m.raw()); }
    static Value real(double d);
    static Value text(const QString &s);
    static Value date(const QDate &d);
    static Value dateTime(const QDateTime &dt);
    static Value bytes(const QByteArray &b);
    // From a data set's QVariant: integers, doubles, texts, dates, byte arrays, booleans,
    // and Money (as money). A null or invalid variant gives Null.
    static Value fromVariant(const QVariant &v);

    Type type() const { return m_type; }
    bool isNull() const { return m_type == Type::Null; }
    bool isNumber() const;
    bool isFixed() const { return m_type == Type::Decimal || m_type == Type::Money; }
    bool isText() const { return m_type == Type::String; }

    bool asBool() const;
    // Truncates fixed and real numbers; texts are parsed, else 0. A real number outside the
    // 64-bit range throws EvalError (OverflowText, InvalidNumberText for NaN).
    qint64 asInt() const;
    double asFloat() const; // numbers as double
    // Raw ten-thousandths (Int and Fixed exact, Float rounded half away from zero). A number that
    // does not fit (a whole number beyond 922337203685477, a real number beyond the range)
    // throws EvalError (OverflowText, InvalidNumberText for NaN); it never wraps around.
    qint64 fixedRaw() const;
    // Whole and fixed-point numbers exactly in ten-thousandths, whatever their size (never
    // throwing); texts as ParseFixedText (0 when not a number); real numbers as fixedRaw(),
    // which throws for one beyond the range.
    WideRaw wideFixedRaw() const;
    QString asString() const { return m_s; } // the raw text of a String value
    QDate asDate() const;
    QDateTime asDateTime() const;
    QByteArray asBytes() const;

    // The German display text: "12,50 €" for money, "0,5" for decimals, "31.07.2024" for
    // dates, "Ja"/"Nein" for booleans, "" for Null.
    QString toText() const;

    // Equality as used by group conditions and "=": numbers by value, texts exactly,
    // dates by day; Null equals only Null.
    bool sameAs(const Value &o) const;

private:
    Type m_type = Type::Null;
    qint64 m_i = 0; // Bool, Int, Decimal, Money (raw), Date (julian day)
    double m_d = 0; // Float
    QString m_s;
    QDateTime m_dt;
    QByteArray m_b;
};

// --- German formatting -----------------------------------------------------------------

// Money text "1.234,50 €" (no-break space before the euro sign), two decimals, rounded
// half away from zero from the four-decimal value.
QString FormatMoneyGerman(qint64 raw);
// Amount text without the currency symbol ("1.234,50"); empty when the amount is within
// 0.005 of zero.
QString FormatAmountGerman(qint64 raw);

// A number with a FormatFloat-style pattern, German separators: "0", "#", "." (decimal
// point), "," (grouping), literal text in '…' or "…", sections "positive;negative;zero".
// Ok stays false for a pattern that has no digit placeholder.
QString FormatNumberPattern(const Value &number, const QString &pattern, bool *ok = nullptr);

// A date or time with a pattern in the program's notation (base/dateformat.h): German
// names, "/" gives ".", "m" right after an hour means minutes.
QString FormatDateTimePattern(const QDateTime &dt, const QString &pattern);

// Parses a German or plain number text ("1.234,5", "1234.5", "-3") as fixed-point. A number
// beyond the fixed-point range gives nullopt and sets *overflow.
std::optional<qint64> ParseFixedText(const QString &text, bool *overflow = nullptr);

// A real number (already rounded or cut as the caller wants) as a 64-bit whole number; throws
// EvalError: InvalidNumberText for NaN, OverflowText outside the 64-bit range.
qint64 RealToInt64(double d);

// Checked 64-bit arithmetic: OverflowText instead of a wrapped-around result.
qint64 CheckedAdd(qint64 a, qint64 b);
qint64 CheckedSub(qint64 a, qint64 b);
qint64 CheckedMul(qint64 a, qint64 b);
qint64 CheckedNeg(qint64 a);
// A wide fixed-point value that must fit in 64 bits again.
qint64 NarrowRaw(WideRaw raw);

} // namespace kxreport
