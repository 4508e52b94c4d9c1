// Prepared statements: parameter binding and value conversion between QVariant and the
// engine's message buffers.

#include "firebird/fbprivate.h"
#include "firebird/fbstatementlog.h"

#include <ibase.h>

#include <cmath>
#include <cstring>
#include <utility>

namespace kx::db {

using detail::Status;

namespace {

// Julian day 2451545, for example, is stored as 51544.
constexpr qint64 kMjdOffset = 2400001; // QDate(1858, 11, 17).toJulianDay(): day 0 of ISC_DATE

// The lowest bit of an engine type marks it nullable; clearing it leaves the type itself, so
// SQL_VARYING + 1 becomes SQL_VARYING.
unsigned baseType(unsigned t)
{
    return t & ~1u;
}

// Bytes one character takes in the engine's buffer; only the low byte is the character set, the
// bits above are masked off. A UTF8 column of 40 bytes thus holds 10 characters.
int bytesPerChar(unsigned charSet)
{
    switch (charSet & 0xFF) {
    case 4:
        return 4; // UTF8
    case 3:
        return 3; // UNICODE_FSS
    default:
        return 1;
    }
}

// Notes the statement in the thread's statement log, when there is one; the index of the note.
int noteStatement(const QString &sql, const QList<QVariant> &values, const QList<bool> &keepEmpty, bool cursor,
                  bool prepared)
{
    FbStatementLog *log = FbStatementLog::current();
    if (!log)
        return -1;
    FbLoggedStatement s;
    s.sql = sql;
    s.values = values;
    for (int i = 0; i < s.values.size(); ++i) {
        const QVariant &v = s.values.at(i);
        if (!keepEmpty.value(i) && v.typeId() == QMetaType::QString && v.toString().isEmpty())
            s.values[i] = QVariant();
    }
    s.cursor = cursor;
    s.prepared = prepared;
    return log->note(std::move(s));
}

// Low byte 1 is the OCTETS set, whose values are raw bytes, not text.
bool isOctets(unsigned charSet)
{
    return (charSet & 0xFF) == 1;
}

ISC_DATE toIscDate(const QDate &d)
{
    return ISC_DATE(d.toJulianDay() - kMjdOffset);
}

ISC_TIME toIscTime(const QTime &t)
{
    // ISC_TIME counts tenths of milliseconds: 1.5 seconds past midnight is 1500 ms, stored as
    // 15000.
    return ISC_TIME(qint64(t.msecsSinceStartOfDay()) * 10);
}

QDate fromIscDate(ISC_DATE d)
{
    return QDate::fromJulianDay(qint64(d) + kMjdOffset);
}

QTime fromIscTime(ISC_TIME t)
{
    // Dividing by 10 drops the fourth decimal of a second: 15009 reads back as 1500 ms.
    return QTime::fromMSecsSinceStartOfDay(int(t / 10));
}

// The stored wall time as it is: local time when that exists, else (a time in the gap of a
// daylight-saving change) the same date and time with the UTC spec, so nothing moves.
QDateTime wallDateTime(const QDate &d, const QTime &t)
{
    QDateTime dt(d, t);
    // A gap time either makes the local QDateTime invalid or moves its date or time; comparing
    // with d and t catches both.
    if (!dt.isValid() || dt.date() != d || dt.time() != t)
        dt = QDateTime(d, t, Qt::UTC);
    return dt;
}

[[noreturn]] void badValue(int index, const QString &name, const QString &why)
{
    // A named parameter is called ":name", an unnamed one by its position from 1, so index 0
    // without a name reads "Parameter 1".
    const QString p = name.isEmpty() ? QStringLiteral("%1").arg(index + 1) : QLatin1Char(':') + name;
    throw FbError(FbErrorKind::InvalidValue, QStringLiteral("Parameter %1: %2").arg(p, why));
}

// Decimals and money keep their exact digits as text; every other value is turned into text
// through FbValue.
QString variantText(const QVariant &v)
{
    if (v.typeId() == qMetaTypeId<FbDecimal>())
        return v.value<FbDecimal>().toString();
    if (v.typeId() == qMetaTypeId<Money>())
        return v.value<Money>().toPlainString();
    return FbValue(v).asString();
}

// Bool is not in this list; buildInput gives it a branch of its own, so true binds as one unit.
bool isIntegral(const QVariant &v)
{
    switch (v.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::UChar:
        return true;
    default:
        return false;
    }
}

// One parameter's value between the two passes of buildInput. The first pass fills the member its
// column type needs, and the second copies it into the message buffer. null starts true, so a
// parameter left untouched is sent as NULL.
struct Converted
{
    bool null = true;
    QByteArray bytes; // text, blob data
    qint64 i = 0;
    double d = 0;
    ISC_DATE date = 0;
    ISC_TIME time = 0;
    bool b = false;
};

} // namespace

// Reads a whole blob. RESULT_SEGMENT means the buffer held only part of a segment, so it appends
// and reads on just like RESULT_OK. Any other code, whether end of blob or error, ends the loop;
// an error is thrown after the handle is released.
QByteArray FbReadBlob(Firebird::IAttachment *att, Firebird::ITransaction *tra, ISC_QUAD id)
{
    Status s;
    Firebird::IBlob *blob = att->openBlob(s.get(), tra, &id, 0, nullptr);
    s.check();
    QByteArray data;
    char buf[32768];
    for (;;) {
        unsigned len = 0;
        const int rc = blob->getSegment(s.get(), sizeof(buf), buf, &len);
        if (rc == Firebird::IStatus::RESULT_OK || rc == Firebird::IStatus::RESULT_SEGMENT) {
            data.append(buf, int(len));
            continue;
        }
        break;
    }
    if (s.failed()) {
        FbError e = FbError::fromStatus(s.get());
        blob->release();
        throw e;
    }
    // A close that fails still gives the handle back through release.
    blob->close(s.get());
    if (s.failed())
        blob->release();
    return data;
}

// Registers itself in the connection state's statements set; the destructor releases its engine
// handles and then removes it.
FbStatement::FbStatement(std::shared_ptr<FbConnectionState> state, const QString &sql)
    : m_state(std::move(state)), m_source(sql), m_parsed(ParseNamedParams(sql))
{
    m_state->statements.insert(this);
}

FbStatement::~FbStatement()
{
    release();
    m_state->statements.remove(this);
}

// Works on the parsed text, so it answers before prepare, when no engine statement type is known.
bool FbStatement::looksLikeSelect() const
{
    const QString t = m_parsed.sql.trimmed();
    // comments before the first word are rare in our own statements; err on the safe side
    return t.startsWith(QLatin1String("SELECT"), Qt::CaseInsensitive) ||
           t.startsWith(QLatin1String("WITH"), Qt::CaseInsensitive);
}

bool FbStatement::returnsRows() const
{
    // m_type is 0 before prepare and after release, so both then answer false.
    return m_type == isc_info_sql_stmt_select || m_type == isc_info_sql_stmt_select_for_upd;
}

bool FbStatement::isWrite() const
{
    // Only these three statement types have over-long text parameters cut to their column in
    // buildInput; a SELECT's filters are never cut.
    return m_type == isc_info_sql_stmt_insert || m_type == isc_info_sql_stmt_update ||
           m_type == isc_info_sql_stmt_exec_procedure;
}

// Closes the cursor before freeing the statement. A free that fails still gives the handle back
// through release. Afterwards everything is as before prepare, so the next prepare starts over.
void FbStatement::release()
{
    closeCursor();
    Status s;
    if (m_inMeta) {
        m_inMeta->release();
        m_inMeta = nullptr;
    }
    if (m_outMeta) {
        m_outMeta->release();
        m_outMeta = nullptr;
    }
    if (m_stmt) {
        m_stmt->free(s.get());
        if (s.failed())
            m_stmt->release();
        m_stmt = nullptr;
    }
    m_columns.clear();
    m_out.clear();
    m_type = 0;
}

QString FbStatement::plan()
{
    if (!m_stmt)
        return QString();
    Status s;
    const char *text = m_stmt->getPlan(s.get(), false);
    s.check();
    return text ? QString::fromUtf8(text).trimmed() : QString();
}

// Does nothing once prepared. It notes the connection's DDL generation and counts the prepare. It
// also marks the statement so that its next logged run is flagged as prepared.
void FbStatement::prepare(Firebird::ITransaction *tra)
{
    if (m_stmt)
        return;
    Firebird::IAttachment *att = m_state->attachment();
    Status s;
    const QByteArray sql = m_parsed.sql.toUtf8();
    ++m_state->prepares;
    m_preparedUnlogged = true;
    m_ddlGeneration = m_state->ddlGeneration;
    m_stmt = att->prepare(s.get(), tra, unsigned(sql.size()), sql.constData(), SQL_DIALECT_V6,
                          Firebird::IStatement::PREPARE_PREFETCH_METADATA);
    // m_stmt is set back to null before throwing, so a later call prepares again.
    if (s.failed()) {
        FbError e = FbError::fromStatus(s.get());
        m_stmt = nullptr;
        throw e;
    }
    m_type = m_stmt->getType(s.get());
    m_inMeta = m_stmt->getInputMetadata(s.get());
    s.check();
    m_outMeta = m_stmt->getOutputMetadata(s.get());
    s.check();

    const unsigned inCount = m_inMeta->getCount(s.get());
    if (inCount != unsigned(m_parsed.paramNames.size())) {
        // e.g. a "?" the scanner could not see; refuse rather than bind wrongly
        release();
        throw FbError(FbErrorKind::SqlError,
                      QStringLiteral("Parameter count mismatch (%1 expected by the engine)").arg(inCount));
    }

    const unsigned outCount = m_outMeta->getCount(s.get());
    m_out.reserve(int(outCount));
    m_columns.reserve(int(outCount));
    // For every output column, the raw layout that decodeRow reads and the FbColumn description
    // callers see.
    for (unsigned i = 0; i < outCount; ++i) {
        OutField f{};
        f.type = baseType(m_outMeta->getType(s.get(), i));
        f.subType = m_outMeta->getSubType(s.get(), i);
        f.scale = m_outMeta->getScale(s.get(), i);
        f.length = m_outMeta->getLength(s.get(), i);
        f.charSet = m_outMeta->getCharSet(s.get(), i);
        f.offset = m_outMeta->getOffset(s.get(), i);
        f.nullOffset = m_outMeta->getNullOffset(s.get(), i);
        m_out.append(f);

        FbColumn c;
        c.name = QString::fromUtf8(m_outMeta->getAlias(s.get(), i));
        c.field = QString::fromUtf8(m_outMeta->getField(s.get(), i));
        c.relation = QString::fromUtf8(m_outMeta->getRelation(s.get(), i));
        c.nullable = m_outMeta->isNullable(s.get(), i);
        // The engine's scale is negative for decimal places: NUMERIC(9,2) reports -2, kept here as
        // 2.
        c.scale = -f.scale;
        switch (f.type) {
        case SQL_TEXT:
        case SQL_VARYING:
            c.type = isOctets(f.charSet) ? FbType::Bytes : FbType::Text;
            // A length in buffer bytes becomes characters: 40 bytes in UTF8 give 10.
            c.charLength = int(f.length) / bytesPerChar(f.charSet);
            break;
        case SQL_SHORT:
            // A negative scale makes any integer storage a Decimal, whatever its width; only an
            // unscaled one is a plain integer type.
            c.type = f.scale < 0 ? FbType::Decimal : FbType::SmallInt;
            break;
        case SQL_LONG:
            c.type = f.scale < 0 ? FbType::Decimal : FbType::Integer;
            break;
        case SQL_INT64:
            c.type = f.scale < 0 ? FbType::Decimal : FbType::BigInt;
            break;
        case SQL_FLOAT:
        case SQL_DOUBLE:
        case SQL_D_FLOAT:
            c.type = FbType::Double;
            break;
        case SQL_TYPE_DATE:
            c.type = FbType::Date;
            break;
        case SQL_TYPE_TIME:
            c.type = FbType::Time;
            break;
        case SQL_TIMESTAMP:
            c.type = FbType::Timestamp;
            break;
        case SQL_BOOLEAN:
            c.type = FbType::Boolean;
            break;
        case SQL_BLOB:
            // Subtype 1 is read as text; every other subtype is read as bytes.
            c.type = f.subType == 1 ? FbType::TextBlob : FbType::BinaryBlob;
            break;
        case SQL_NULL:
            c.type = FbType::Null;
            break;
        default:
            c.type = FbType::Unknown;
            break;
        }
        m_columns.append(c);
    }
    // One output buffer per statement, reused by every fetch and execute, so a decoded row must be
    // taken before the next call.
    m_outBuf = QByteArray(int(m_outMeta->getMessageLength(s.get())), '\0');
    s.check();
}

// Builds the input message in two passes. The first converts each value into a Converted, changing
// a parameter's type to VARYING through a metadata builder where needed. The second writes null
// indicators and data at the offsets of the final metadata. meta returns m_inMeta itself or new
// metadata the caller releases.
QByteArray FbStatement::buildInput(Firebird::ITransaction *tra, const QList<QVariant> &values,
                                   const QList<bool> &keepEmpty, Firebird::IMessageMetadata *&meta)
{
    meta = nullptr;
    const int n = int(m_parsed.paramNames.size());
    // meta stays null then, and execute sends no input.
    if (n == 0)
        return QByteArray();
    Status s;
    Firebird::IAttachment *att = m_state->attachment();

    QList<Converted> conv(n);
    Firebird::IMetadataBuilder *builder = nullptr;
    // The builder is made on first need only, so a statement whose parameters all fit keeps the
    // prepared metadata.
    auto overrideType = [&](int i, unsigned type, unsigned length) {
        if (!builder) {
            builder = m_inMeta->getBuilder(s.get());
            s.check();
        }
        builder->setType(s.get(), unsigned(i), type);
        builder->setLength(s.get(), unsigned(i), length);
        s.check();
    };

    for (int i = 0; i < n; ++i) {
        const QString &name = m_parsed.paramNames.at(i);
        const QVariant &v = values.at(i);
        Converted &c = conv[i];
        const unsigned type = baseType(m_inMeta->getType(s.get(), unsigned(i)));
        const int scale = -m_inMeta->getScale(s.get(), unsigned(i));
        const unsigned length = m_inMeta->getLength(s.get(), unsigned(i));
        const unsigned charSet = m_inMeta->getCharSet(s.get(), unsigned(i));
        const int subType = m_inMeta->getSubType(s.get(), unsigned(i));
        s.check();

        // A null or invalid variant keeps c.null true and is sent as NULL.
        if (!v.isValid() || v.isNull())
            continue;
        // keepEmpty may be shorter than values; a missing entry counts as false.
        const bool keep = keepEmpty.value(i);
        c.null = false;

        switch (type) {
        case SQL_TEXT:
        case SQL_VARYING: {
            if (v.typeId() == QMetaType::QByteArray && isOctets(charSet)) {
                c.bytes = v.toByteArray();
            } else {
                QString text = variantText(v);
                if (!isOctets(charSet) && int(text.size()) > 0) {
                    // For writes, text is passed to FbCutText with the column's character count: a
                    // 40-byte UTF8 column gives maxChars 10.
                    const int maxChars = int(length) / bytesPerChar(charSet);
                    if (isWrite())
                        text = FbCutText(text, maxChars);
                }
                c.bytes = text.toUtf8();
            }
            // OCTETS values are cut to the column's byte length, again for writes only.
            if (isOctets(charSet) && isWrite() && c.bytes.size() > int(length))
                c.bytes.truncate(int(length));
            // Empty text becomes NULL unless keepEmpty asks for an empty string.
            if (c.bytes.isEmpty() && !keep) {
                c.null = true;
                break;
            }
            // needed is the larger of column and value length: 20 bytes against a 16-byte column
            // make the parameter VARYING(20), so a longer SELECT filter is still sent whole. CHAR
            // always becomes VARYING, because the second pass writes text only in VARYING form.
            const unsigned needed = std::max<unsigned>(length, unsigned(c.bytes.size()));
            if (type == SQL_TEXT || needed > length)
                overrideType(i, SQL_VARYING, needed);
            break;
        }
        case SQL_SHORT:
        case SQL_LONG:
        case SQL_INT64: {
            // units is the value in the column's smallest unit (value times 10 to the scale). It
            // stays empty when it cannot be formed, which is reported as overflow below.
            std::optional<qint64> units;
            if (v.typeId() == qMetaTypeId<FbDecimal>()) {
                units = v.value<FbDecimal>().unitsAt(scale);
            } else if (v.typeId() == qMetaTypeId<Money>()) {
                units = FbDecimal::fromMoney(v.value<Money>()).unitsAt(scale);
            } else if (isIntegral(v)) {
                qint64 r = 0;
                // The integer 12 into NUMERIC(9,2) becomes 1200; a product beyond 64 bits leaves
                // units empty.
                if (!__builtin_mul_overflow(v.toLongLong(), Pow10(scale), &r))
                    units = r;
            } else if (v.typeId() == QMetaType::Bool) {
                // true counts as one: 100 units at scale 2, 1 at scale 0.
                units = v.toBool() ? Pow10(scale) : 0;
            } else if (v.typeId() == QMetaType::QString) {
                const QString t = v.toString().trimmed();
                // A blank string is bound as NULL rather than refused.
                if (t.isEmpty()) {
                    c.null = true;
                    break;
                }
                const auto dec = FbDecimal::fromString(t);
                if (!dec)
                    badValue(i, name, QStringLiteral("'%1' ist keine Zahl").arg(t));
                units = dec->unitsAt(scale);
            } else if (v.typeId() == QMetaType::Double || v.typeId() == QMetaType::Float) {
                const double d = v.toDouble();
                // A double is taken only for a column without decimals, and only as a whole number
                // up to 9e15, where doubles hold integers exactly: 3.0 passes, while 3.5, 1e16 and
                // any double for NUMERIC(9,2) are refused.
                if (scale != 0 || d != std::trunc(d) || std::fabs(d) > 9.0e15)
                    badValue(i, name, QStringLiteral("exakte Zahl erwartet, keine Gleitkommazahl"));
                units = qint64(d);
            } else {
                badValue(i, name,
                         QStringLiteral("Typ %1 passt nicht zu einer Zahl")
                             .arg(QString::fromLatin1(v.typeName())));
            }
            if (c.null)
                break;
            // The range is that of the column's storage: a SMALLINT-based NUMERIC(4,2) holds
            // -327.68 to 327.67, so 400.00 (40000 units) overflows.
            const qint64 lo = type == SQL_SHORT ? -32768 : type == SQL_LONG ? qint64(INT32_MIN) : INT64_MIN;
            const qint64 hi = type == SQL_SHORT ? 32767 : type == SQL_LONG ? qint64(INT32_MAX) : INT64_MAX;
            if (!units || *units < lo || *units > hi)
                throw FbError(FbErrorKind::NumericOverflow,
                              QStringLiteral("Parameter %1: Zahl zu groß für die Spalte")
                                  .arg(name.isEmpty() ? QString::number(i + 1) : QLatin1Char(':') + name));
            c.i = *units;
            break;
        }
        case SQL_FLOAT:
        case SQL_DOUBLE:
        case SQL_D_FLOAT: {
            // Decimals and money are turned into a double through FbValue's decimal.
            if (v.typeId() == qMetaTypeId<FbDecimal>() || v.typeId() == qMetaTypeId<Money>()) {
                c.d = FbValue(v).asDecimal().toDouble();
            } else if (v.typeId() == QMetaType::QString) {
                bool ok = false;
                c.d = v.toString().trimmed().toDouble(&ok);
                if (!ok)
                    badValue(i, name, QStringLiteral("'%1' ist keine Zahl").arg(v.toString()));
            } else {
                bool ok = false;
                c.d = v.toDouble(&ok);
                if (!ok)
                    badValue(i, name, QStringLiteral("keine Zahl"));
            }
            break;
        }
        case SQL_TYPE_DATE: {
            // A date FbValue cannot read becomes NULL, except non-blank text, which is refused.
            QDate d = FbValue(v).asDate();
            if (!d.isValid()) {
                if (v.typeId() == QMetaType::QString && !v.toString().trimmed().isEmpty())
                    badValue(i, name, QStringLiteral("'%1' ist kein Datum").arg(v.toString()));
                c.null = true;
                break;
            }
            c.date = toIscDate(d);
            break;
        }
        case SQL_TYPE_TIME: {
            const QTime t = FbValue(v).asTime();
            // Any unreadable time is sent as NULL, without an error.
            if (!t.isValid()) {
                c.null = true;
                break;
            }
            c.time = toIscTime(t);
            break;
        }
        case SQL_TIMESTAMP: {
            QDate d;
            QTime t(0, 0);
            // Takes a QDateTime (its wall date and time), a QDate (at midnight) or ISO text with
            // or without a time part. Blank text becomes NULL, and any other type is refused.
            if (v.typeId() == QMetaType::QDateTime) {
                // date() and time() are the wall time, also for a local time in a DST gap
                const QDateTime dt = v.toDateTime();
                d = dt.date();
                t = dt.time();
            } else if (v.typeId() == QMetaType::QDate) {
                d = v.toDate();
            } else if (v.typeId() == QMetaType::QString) {
                const QString str = v.toString().trimmed();
                const QDateTime dt = QDateTime::fromString(str, Qt::ISODateWithMs);
                // Text that is no full ISO timestamp is tried as a plain ISO date, which keeps the
                // time at midnight.
                d = dt.isValid() ? dt.date() : QDate::fromString(str, Qt::ISODate);
                if (dt.isValid())
                    t = dt.time();
                if (!d.isValid() && !str.isEmpty())
                    badValue(i, name, QStringLiteral("'%1' ist kein Zeitpunkt").arg(str));
            } else {
                badValue(i, name, QStringLiteral("Zeitpunkt erwartet"));
            }
            if (!d.isValid()) {
                c.null = true;
                break;
            }
            c.date = toIscDate(d);
            c.time = toIscTime(t.isValid() ? t : QTime(0, 0));
            break;
        }
        case SQL_BOOLEAN:
            // A non-null value is never turned into NULL here; FbValue decides true or false.
            c.b = FbValue(v).asBool();
            break;
        case SQL_BLOB: {
            // A byte array goes in as it is, any other value as UTF-8 text. An empty value is NULL
            // unless it is for a text blob and keepEmpty asks for an empty string.
            if (v.typeId() == QMetaType::QByteArray)
                c.bytes = v.toByteArray();
            else
                c.bytes = variantText(v).toUtf8();
            if (c.bytes.isEmpty() && !(keep && subType == 1))
                c.null = true;
            break;
        }
        // Such a parameter carries no data; only its indicator, 0, is written below.
        case SQL_NULL:
            break;
        default:
            badValue(i, name, QStringLiteral("Spaltentyp %1 wird nicht unterstützt").arg(type));
        }
    }

    // With overrides, the builder yields new metadata whose offsets differ from m_inMeta's, which
    // is why the second pass reads its layout from meta.
    if (builder) {
        meta = builder->getMetadata(s.get());
        builder->release();
        s.check();
    } else {
        meta = m_inMeta;
    }

    // The buffer starts zeroed. Every parameter gets its null indicator (-1 for NULL, 0
    // otherwise), and data is written only for non-null ones.
    QByteArray buf(int(meta->getMessageLength(s.get())), '\0');
    s.check();
    unsigned char *base = reinterpret_cast<unsigned char *>(buf.data());
    for (int i = 0; i < n; ++i) {
        const Converted &c = conv.at(i);
        const unsigned type = baseType(meta->getType(s.get(), unsigned(i)));
        const unsigned offset = meta->getOffset(s.get(), unsigned(i));
        const unsigned nullOffset = meta->getNullOffset(s.get(), unsigned(i));
        const int subType = meta->getSubType(s.get(), unsigned(i));
        s.check();
        *reinterpret_cast<ISC_SHORT *>(base + nullOffset) = c.null ? -1 : 0;
        if (c.null)
            continue;
        unsigned char *p = base + offset;
        switch (type) {
        case SQL_VARYING: {
            // VARYING is two length bytes followed by the bytes; the slot was widened in the first
            // pass to hold the whole value.
            const ISC_USHORT len = ISC_USHORT(c.bytes.size());
            std::memcpy(p, &len, sizeof len);
            std::memcpy(p + sizeof len, c.bytes.constData(), len);
            break;
        }
        case SQL_SHORT: {
            // The range was checked in the first pass, so narrowing keeps the value.
            const ISC_SHORT x = ISC_SHORT(c.i);
            std::memcpy(p, &x, sizeof x);
            break;
        }
        case SQL_LONG: {
            const ISC_LONG x = ISC_LONG(c.i);
            std::memcpy(p, &x, sizeof x);
            break;
        }
        case SQL_INT64: {
            const ISC_INT64 x = c.i;
            std::memcpy(p, &x, sizeof x);
            break;
        }
        case SQL_FLOAT: {
            const float x = float(c.d);
            std::memcpy(p, &x, sizeof x);
            break;
        }
        case SQL_DOUBLE:
        case SQL_D_FLOAT:
            std::memcpy(p, &c.d, sizeof c.d);
            break;
        case SQL_TYPE_DATE:
            std::memcpy(p, &c.date, sizeof c.date);
            break;
        case SQL_TYPE_TIME:
            std::memcpy(p, &c.time, sizeof c.time);
            break;
        case SQL_TIMESTAMP: {
            ISC_TIMESTAMP ts{c.date, c.time};
            std::memcpy(p, &ts, sizeof ts);
            break;
        }
        case SQL_BOOLEAN:
            *p = c.b ? FB_TRUE : FB_FALSE;
            break;
        case SQL_BLOB: {
            // Each blob parameter is created and written in tra before the statement runs; only
            // its id goes into the message.
            ISC_QUAD id{};
            // A non-text blob is created as a stream blob; a text blob gets no parameter block.
            const unsigned char bpb[] = {isc_bpb_version1, isc_bpb_type, 1, isc_bpb_type_stream};
            Firebird::IBlob *blob = att->createBlob(s.get(), tra, &id, subType == 1 ? 0 : sizeof bpb,
                                                    subType == 1 ? nullptr : bpb);
            if (s.failed()) {
                // Widened metadata is released before the throw, because execute and openCursor do
                // not release it when buildInput throws.
                if (meta != m_inMeta)
                    meta->release();
                s.check();
            }
            // Written in segments of at most 32000 bytes: 70000 bytes go as 32000, 32000 and 6000.
            const int chunk = 32000;
            for (int off = 0; off < c.bytes.size() && !s.failed(); off += chunk)
                blob->putSegment(s.get(), unsigned(std::min(chunk, int(c.bytes.size()) - off)),
                                 c.bytes.constData() + off);
            if (!s.failed())
                blob->close(s.get());
            if (s.failed()) {
                FbError e = FbError::fromStatus(s.get());
                blob->release();
                if (meta != m_inMeta)
                    meta->release();
                throw e;
            }
            std::memcpy(p, &id, sizeof id);
            break;
        }
        default:
            break;
        }
    }
    return buf;
}

// Turns the output message in buf into QVariants. A set null indicator gives an invalid QVariant;
// otherwise the value is read by its base type. Blobs are read in full through tra at once, so the
// row holds no open blob handle.
void FbStatement::decodeRow(Firebird::ITransaction *tra, const unsigned char *buf, FbRow &row)
{
    const int n = int(m_out.size());
    row.resize(n);
    for (int i = 0; i < n; ++i) {
        const OutField &f = m_out.at(i);
        if (*reinterpret_cast<const ISC_SHORT *>(buf + f.nullOffset)) {
            row[i] = QVariant();
            continue;
        }
        const unsigned char *p = buf + f.offset;
        switch (f.type) {
        case SQL_VARYING: {
            ISC_USHORT len;
            std::memcpy(&len, p, sizeof len);
            const char *data = reinterpret_cast<const char *>(p + sizeof len);
            row[i] = isOctets(f.charSet) ? QVariant(QByteArray(data, len))
                                         : QVariant(QString::fromUtf8(data, len));
            break;
        }
        case SQL_TEXT: {
            const char *data = reinterpret_cast<const char *>(p);
            if (isOctets(f.charSet)) {
                // OCTETS CHAR values keep their full byte length, padding included.
                row[i] = QByteArray(data, int(f.length));
            } else {
                int len = int(f.length);
                // Text CHAR comes padded with spaces to its byte length, and trailing spaces are
                // cut: "ab" in CHAR(4) reads "ab". Spaces the stored value ended in are lost the
                // same way.
                while (len > 0 && data[len - 1] == ' ')
                    --len;
                row[i] = QString::fromUtf8(data, len);
            }
            break;
        }
        case SQL_SHORT:
        case SQL_LONG:
        case SQL_INT64: {
            qint64 v = 0;
            if (f.type == SQL_SHORT) {
                ISC_SHORT x;
                std::memcpy(&x, p, sizeof x);
                v = x;
            } else if (f.type == SQL_LONG) {
                ISC_LONG x;
                std::memcpy(&x, p, sizeof x);
                v = x;
            } else {
                std::memcpy(&v, p, sizeof v);
            }
            // Scaled integers become FbDecimal: 1234 with scale -2 is 12.34. Unscaled BIGINT gives
            // qlonglong, and SMALLINT and INTEGER give int.
            if (f.scale < 0)
                row[i] = QVariant::fromValue(FbDecimal(v, -f.scale));
            else if (f.type == SQL_INT64)
                row[i] = qlonglong(v);
            else
                row[i] = int(v);
            break;
        }
        case SQL_FLOAT: {
            float x;
            std::memcpy(&x, p, sizeof x);
            row[i] = double(x);
            break;
        }
        case SQL_DOUBLE:
        case SQL_D_FLOAT: {
            double x;
            std::memcpy(&x, p, sizeof x);
            row[i] = x;
            break;
        }
        case SQL_TYPE_DATE: {
            ISC_DATE d;
            std::memcpy(&d, p, sizeof d);
            row[i] = fromIscDate(d);
            break;
        }
        case SQL_TYPE_TIME: {
            ISC_TIME t;
            std::memcpy(&t, p, sizeof t);
            row[i] = fromIscTime(t);
            break;
        }
        case SQL_TIMESTAMP: {
            ISC_TIMESTAMP ts;
            std::memcpy(&ts, p, sizeof ts);
            // The timestamp is read as wall time through wallDateTime, so a stored time that falls
            // in a DST gap is not moved.
            row[i] = wallDateTime(fromIscDate(ts.timestamp_date), fromIscTime(ts.timestamp_time));
            break;
        }
        case SQL_BOOLEAN:
            // Any byte other than FB_FALSE reads as true.
            row[i] = *p != FB_FALSE;
            break;
        case SQL_BLOB: {
            ISC_QUAD id;
            std::memcpy(&id, p, sizeof id);
            const QByteArray data = FbReadBlob(m_state->attachment(), tra, id);
            row[i] = f.subType == 1 ? QVariant(QString::fromUtf8(data)) : QVariant(data);
            break;
        }
        default:
            row[i] = QVariant();
            break;
        }
    }
}

// Runs the statement once and returns the affected row count. DDL first calls the connection
// state's beforeDdl. A statement with output that is not a select has its single row decoded into
// out, with gotRow set; a select returns no rows here.
qint64 FbStatement::execute(Firebird::ITransaction *tra, const QList<QVariant> &values,
                            const QList<bool> &keepEmpty, FbRow *out, bool *gotRow)
{
    if (gotRow)
        *gotRow = false;
    if (m_type == isc_info_sql_stmt_ddl)
        m_state->beforeDdl();
    Firebird::IMessageMetadata *meta = nullptr;
    // Input is built before the note, so a value refused in conversion is not logged. Blob
    // parameters exist in tra before execution.
    QByteArray in = buildInput(tra, values, keepEmpty, meta);
    if (FbStatementLog::current())
        noteStatement(m_parsed.sql, values, keepEmpty, false, std::exchange(m_preparedUnlogged, false));
    Status s;
    const bool output = hasOutput() && !returnsRows();
    m_stmt->execute(s.get(), tra, meta, in.isEmpty() ? nullptr : in.data(), output ? m_outMeta : nullptr,
                    output ? m_outBuf.data() : nullptr);
    // Widened metadata is released before s.check, whether or not the execute failed.
    if (meta && meta != m_inMeta)
        meta->release();
    s.check();
    const qint64 affected = qint64(m_stmt->getAffectedRecords(s.get()));
    s.check();
    if (output && out) {
        decodeRow(tra, reinterpret_cast<const unsigned char *>(m_outBuf.constData()), *out);
        if (gotRow)
            *gotRow = true;
    }
    return affected;
}

// Closes any earlier cursor first, so a statement has at most one open. The log and the note's
// index are kept for fetch's counting.
void FbStatement::openCursor(Firebird::ITransaction *tra, const QList<QVariant> &values,
                             const QList<bool> &keepEmpty)
{
    closeCursor();
    Firebird::IMessageMetadata *meta = nullptr;
    QByteArray in = buildInput(tra, values, keepEmpty, meta);
    m_log = FbStatementLog::current();
    m_logIndex = m_log ? noteStatement(m_parsed.sql, values, keepEmpty, true, std::exchange(m_preparedUnlogged, false))
                       : -1;
    Status s;
    m_cursor = m_stmt->openCursor(s.get(), tra, meta, in.isEmpty() ? nullptr : in.data(), m_outMeta, 0);
    if (meta && meta != m_inMeta)
        meta->release();
    // m_cursor stays null after a failed open, so fetch then returns false.
    if (s.failed()) {
        m_cursor = nullptr;
        s.check();
    }
}

// Returns false at the end of the data or without a cursor; an engine error throws instead.
bool FbStatement::fetch(Firebird::ITransaction *tra, FbRow &row)
{
    if (!m_cursor)
        return false;
    Status s;
    const int rc = m_cursor->fetchNext(s.get(), m_outBuf.data());
    s.check();
    if (rc != Firebird::IStatus::RESULT_OK)
        return false;
    // A fetch is counted only while the log noted at openCursor is still the thread's current one.
    if (m_log && m_log == FbStatementLog::current())
        m_log->countFetch(m_logIndex);
    decodeRow(tra, reinterpret_cast<const unsigned char *>(m_outBuf.constData()), row);
    return true;
}

void FbStatement::closeCursor()
{
    // The log is dropped even without an open cursor, so counting stops with every close.
    m_log = nullptr;
    if (!m_cursor)
        return;
    Status s;
    m_cursor->close(s.get());
    // A close that fails still gives the handle back through release.
    if (s.failed())
        m_cursor->release();
    m_cursor = nullptr;
}

} // namespace kx::db
