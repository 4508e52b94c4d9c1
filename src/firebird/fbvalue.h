#pragma once
// Values of the Firebird layer.
//
// Cells are held as QVariant: NULL is an invalid QVariant; texts QString; SMALLINT and
// INTEGER int; BIGINT qlonglong; NUMERIC/DECIMAL FbDecimal (exact scaled 64-bit integer,
// never double); DOUBLE PRECISION/FLOAT double; DATE QDate; TIME QTime; TIMESTAMP
// QDateTime (the stored wall time, no time-zone conversion); BOOLEAN bool; text BLOB
// QString; binary BLOB and OCTETS texts QByteArray.
//
// Amounts (NUMERIC(18,4)) are read with FbValue::asMoney() and bound as Money (a QVariant
// holding Money, or FbQuery::setMoney); both are exact.

#include "base/money.h"

#include <QtCore/QDate>
#include <QtCore/QDateTime>
#include <QtCore/QMetaType>
#include <QtCore/QString>
#include <QtCore/QTime>
#include <QtCore/QVariant>

#include <optional>

namespace kx::db {

// An exact decimal number: units * 10^-scale (scale 0..18).
struct FbDecimal
{
    qint64 units = 0;
    int scale = 0;

    FbDecimal() = default;
    FbDecimal(qint64 u, int s) : units(u), scale(s) {}
    static FbDecimal fromMoney(Money m) { return FbDecimal(m.raw(), Money::Decimals); }

    // Parses "-12.34", "12", "+0.5" (C locale: "." as decimal point, no grouping).
    static std::optional<FbDecimal> fromString(QStringView text);
    // The value at another scale: exact when widening; when narrowing, rounded half away
    // from zero (as the engine does). Empty on 64-bit overflow.
    std::optional<qint64> unitsAt(int targetScale) const;
    // "-12.3400": C locale, all scale digits.
    QString toString() const;
    double toDouble() const;

    bool operator==(const FbDecimal &o) const;
    bool operator!=(const FbDecimal &o) const { return !(*this == o); }
};

// Typed read access to one cell.
class FbValue
{
public:
    FbValue() = default;
    explicit FbValue(QVariant v) : m_v(std::move(v)) {}

    bool isNull() const { return !m_v.isValid() || m_v.isNull(); }
    const QVariant &variant() const { return m_v; }

    // NULL reads as "", 0, false, an invalid date/time, an empty byte array.
    QString asString() const; // numbers in C locale, dates ISO
    int asInt() const;
    qint64 asInt64() const;
    double asDouble() const;
    bool asBool() const;
    FbDecimal asDecimal() const;
    // The number as a scaled integer at the given scale (e.g. 4 for amounts): exact for
    // NUMERIC columns of that scale; integers are scaled up; other scales are rounded.
    qint64 asScaled(int scale) const;
    // The number as an amount (four decimals, exact for NUMERIC(18,4)).
    Money asMoney() const;
    QDate asDate() const;
    QTime asTime() const;
    QDateTime asDateTime() const;
    QByteArray asBytes() const;

private:
    QVariant m_v;
};

// 10^n for n in 0..18.
qint64 Pow10(int n);

// A text cut to at most maxChars characters (code points; a surrogate pair is one), as
// writing statements cut a text to its column's width.
QString FbCutText(const QString &text, int maxChars);

} // namespace kx::db

Q_DECLARE_METATYPE(kx::db::FbDecimal)
