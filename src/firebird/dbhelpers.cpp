/*
 * Gathers shared database helpers: thin wrappers over FbConnection, plus three routines with their
 * own logic. ExecSQLResource turns a name into candidate resource paths and hands the first one
 * that exists to ExecSQLScript. FillDistinctValues accepts only table/field pairs from a fixed
 * list, builds its GROUP BY statement from that list's spellings, and drops repeated values in one
 * pass. Both CopyFieldValue overloads go through one template, which converts the source value
 * with convertFor to the destination column's type before setting or clearing the field.
 */
#include "firebird/dbhelpers.h"

#include "firebird/fbconnection.h"
#include "firebird/fberror.h"
#include "firebird/fbquery.h"
#include "firebird/fbtable.h"
#include "firebird/sqltext.h"
#include "resources/resources.h"

using kx::db::FbConnection;
using kx::db::FbError;
using kx::db::FbErrorKind;
using kx::db::FbFetch;
using kx::db::FbQuery;

QString GetSessionKind(const FbConnection &db)
{
    return db.isRemote() ? QStringLiteral("R") : QStringLiteral("L");
}

bool DBISAMTableExists(const QString &tableName, FbConnection &db)
{
    return db.tableExists(tableName);
}

void ExecSQLScript(FbConnection &db, const QString &script)
{
    db.executeScript(script);
}

void ExecSQLResource(FbConnection &db, const QString &resName)
{
    QStringList candidates;
    // A name with a leading ':' or any '/' is tried as is. Otherwise ':/sql/' is prefixed, and a
    // second candidate with '.sql' appended is added only when that ending (any case) is missing.
    // So "update" tries ":/sql/update" and then ":/sql/update.sql", while "update.SQL" tries only
    // ":/sql/update.SQL".
    if (resName.startsWith(u':') || resName.contains(u'/')) {
        candidates << resName;
    } else {
        candidates << QStringLiteral(":/sql/") + resName;
        if (!resName.endsWith(QLatin1String(".sql"), Qt::CaseInsensitive))
            candidates << QStringLiteral(":/sql/") + resName + QStringLiteral(".sql");
    }
    // Candidates are tried in order, the first existing one runs, and its bytes are decoded as
    // UTF-8; std::as_const keeps the range-for from detaching the list.
    for (const QString &path : std::as_const(candidates)) {
        if (ResourceExists(path)) {
            ExecSQLScript(db, QString::fromUtf8(ReadResource(path)));
            return;
        }
    }
    // This is reached only when no candidate exists, and the message names the caller's text
    // rather than the paths that were tried.
    throw FbError(FbErrorKind::UnknownObject, QStringLiteral("SQL-Skript nicht gefunden: ") + resName);
}

namespace {

// The names are plain Latin-1 literals so the table can be constexpr; they are the only texts that
// reach the statement.
struct DistinctColumn
{
    const char *table;
    const char *field;
};

// Every table/field pair whose distinct values a list of the program shows.
constexpr DistinctColumn kDistinctColumns[] = {
    {"Benutzer", "Klasse"},
    {"Benutzer", "Schulform"},
    {"Benutzer", "Stufe"},
    {"Benutzer", "Lerngruppe"},
    {"Benutzer", "Fremdsprachen"},
    {"Benutzer", "Religion"},
    {"Benutzer", "Religionsunterricht"},
    {"Benutzer", "Lernmittelpaket"},
    {"Benutzer", "LMA_Zahlbetrag"},
    {"Titel", "ID"},
    {"Titel", "Schulform"},
    {"Titel", "Jahrgang_Von"},
    {"Titel", "Beschaffungsart"},
    {"Titel", "VerlagID"},
    {"Titel", "Fachbereich"},
    {"Titel", "HauptstandortID"},
    {"Titel", "Reihe"},
    {"Titel", "Medienart"},
    {"Titel", "Sprache"},
    {"Bestand", "Status"},
    {"Bestand", "ANZ_Ausleihen"},
    {"Bestand", "StandortID"},
    {"Konto", "Konto"},
    {"Konto", "Kategorie"},
};

// A linear, case-insensitive scan over both names that returns the entry, so the caller gets the
// list's spelling. For example, ("benutzer", "KLASSE") finds {"Benutzer", "Klasse"}, and an
// unknown pair gives nullptr.
const DistinctColumn *findDistinctColumn(const QString &table, const QString &field)
{
    for (const DistinctColumn &c : kDistinctColumns) {
        if (table.compare(QLatin1String(c.table), Qt::CaseInsensitive) == 0 &&
            field.compare(QLatin1String(c.field), Qt::CaseInsensitive) == 0)
            return &c;
    }
    return nullptr;
}

} // namespace

bool IsDistinctValuesColumn(const QString &table, const QString &field)
{
    return findDistinctColumn(table, field) != nullptr;
}

bool FillDistinctValues(FbConnection &db, const QString &table, const QString &field, QStringList &strings,
                        const QString &firstEntry, bool keepEmpty)
{
    // Clearing comes first, so even the throw below leaves the caller's list empty instead of
    // holding earlier values.
    strings.clear();
    const DistinctColumn *col = findDistinctColumn(table, field);
    if (!col)
        throw FbError(FbErrorKind::UnknownObject,
                      QStringLiteral("Keine Werteliste für %1.%2").arg(table, field));
    // The names pasted into the statement are those of the list above, never the caller's.
    const QString t = QString::fromLatin1(col->table).toUpper();
    const QString f = QString::fromLatin1(col->field).toUpper();
    // %1 is the table and %2 the field, both upper-cased. For example: SELECT KLASSE FROM BENUTZER
    // GROUP BY KLASSE ORDER BY KLASSE.
    FbQuery q(db, QStringLiteral("SELECT %2 FROM %1 GROUP BY %2 ORDER BY %2").arg(t, f));
    q.open(FbFetch::Incremental);
    // The statement groups and orders, so a text comes twice only where different groups read
    // the same, and those come one after the other: NULL and '' (both "", the NULLs first).
    // Comparing with the text listed last is one pass, whatever the number of values (looking
    // each one up in the whole list grew with its square).
    bool emptyListed = false;
    for (; !q.eof(); q.next()) {
        QString value = q.field(0).asString(); // NULL reads as ""
        // Trace for the rows NULL, '', 'a': with keepEmpty the result is "" and "a", because the
        // second empty row is skipped once emptyListed is set. Without keepEmpty both empty rows
        // are skipped, leaving only "a".
        if (value.isEmpty()) {
            if (!keepEmpty || emptyListed)
                continue;
            emptyListed = true;
        } else if (!strings.isEmpty() && strings.constLast() == value) {
            continue;
        }
        strings.append(std::move(value));
    }
    q.close();
    // firstEntry is checked against the finished list. A firstEntry equal to a database value is
    // therefore not added twice, and with keepEmpty an empty firstEntry is not prepended when the
    // database already supplied "".
    if (firstEntry.compare(QLatin1String("<kein Leerstring>"), Qt::CaseInsensitive) != 0 &&
        !strings.contains(firstEntry))
        strings.prepend(firstEntry);
    // Every failure above throws, so this is the only way out with a result.
    return true;
}

namespace {

using kx::db::FbDecimal;
using kx::db::FbType;
using kx::db::FbValue;

// These are the integer metatypes that toWhole reads directly; Bool is handled separately, and
// every other type falls outside.
bool isIntegral(const QVariant &v)
{
    switch (v.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
        return true;
    default:
        return false;
    }
}

// Returns the exact whole value or nullopt. Integers pass as they are, and a bool gives 1 or 0. A
// double must have no fraction and be below 9e15 in magnitude, so 3.0 gives 3 while 3.5 and 1e16
// give nullopt. Text is trimmed and must parse fully, so " 42 " gives 42 and "4.2" gives nullopt.
// An FbDecimal yields its unitsAt(0).
std::optional<qint64> toWhole(const QVariant &v)
{
    if (isIntegral(v))
        return v.toLongLong();
    if (v.typeId() == QMetaType::Bool)
        return v.toBool() ? 1 : 0;
    if (v.typeId() == qMetaTypeId<FbDecimal>())
        return v.value<FbDecimal>().unitsAt(0);
    if (v.typeId() == QMetaType::Double) {
        const double d = v.toDouble();
        // 9e15 lies below 2^53, so every double passing both tests converts to qint64 exactly.
        if (d == std::trunc(d) && std::fabs(d) < 9.0e15)
            return qint64(d);
        return std::nullopt;
    }
    if (v.typeId() == QMetaType::QString) {
        bool ok = false;
        const qint64 n = v.toString().trimmed().toLongLong(&ok);
        return ok ? std::optional<qint64>(n) : std::nullopt;
    }
    return std::nullopt;
}

// A date value becomes midnight of that day. Text is tried first as an ISO date-time (milliseconds
// allowed) and then as a bare ISO date at midnight. Unparsable text, or any other type, gives an
// invalid QDateTime, which the caller rejects.
QDateTime toDateTime(const QVariant &v)
{
    if (v.typeId() == QMetaType::QDateTime)
        return v.toDateTime();
    if (v.typeId() == QMetaType::QDate)
        return QDateTime(v.toDate(), QTime(0, 0));
    if (v.typeId() == QMetaType::QString) {
        const QString t = v.toString().trimmed();
        QDateTime dt = QDateTime::fromString(t, Qt::ISODateWithMs);
        if (!dt.isValid())
            dt = QDateTime(QDate::fromString(t, Qt::ISODate), QTime(0, 0));
        return dt;
    }
    return QDateTime();
}

// The value converted for a column of that type; nullopt when it does not convert.
std::optional<QVariant> convertFor(const QVariant &v, FbType type)
{
    // An invalid or null source yields a null QVariant for every column type, and copyFieldValue
    // turns that into clearing the field.
    if (!v.isValid() || v.isNull())
        return QVariant();
    switch (type) {
    case FbType::Text:
    case FbType::TextBlob:
        // Text columns take whatever FbValue renders as text, so this case never returns nullopt.
        return QVariant(FbValue(v).asString());
    case FbType::SmallInt:
    case FbType::Integer:
    case FbType::BigInt: {
        const auto n = toWhole(v);
        if (!n)
            return std::nullopt;
        // SmallInt and Integer both receive an int, while BigInt receives a qlonglong.
        return type == FbType::BigInt ? QVariant(qlonglong(*n)) : QVariant(int(*n));
    }
    case FbType::Decimal: {
        if (v.typeId() == qMetaTypeId<FbDecimal>())
            return v;
        // Texts always go to FbDecimal::fromString below, keeping their fraction. Other whole
        // values become FbDecimal(n, 0), so the double 3.0 gives FbDecimal(3, 0), while 3.5 ends
        // in nullopt.
        if (const auto n = toWhole(v); n && v.typeId() != QMetaType::QString)
            return QVariant::fromValue(FbDecimal(*n, 0));
        if (v.typeId() == QMetaType::QString) {
            if (const auto d = FbDecimal::fromString(v.toString().trimmed()))
                return QVariant::fromValue(*d);
        }
        return std::nullopt; // no floating point into exact numbers
    }
    case FbType::Double: {
        bool ok = false;
        const double d = v.typeId() == qMetaTypeId<FbDecimal>() ? v.value<FbDecimal>().toDouble()
                                                                : v.toString().trimmed().toDouble(&ok);
        if (v.typeId() != qMetaTypeId<FbDecimal>() && !ok)
            return std::nullopt;
        return QVariant(d);
    }
    case FbType::Boolean:
        if (v.typeId() == QMetaType::Bool)
            return v;
        // Numbers, decimals and whole-number texts map to zero or non-zero, so "0" is false and
        // "2" is true. Only texts that are not whole numbers reach the word comparison.
        if (const auto n = toWhole(v))
            return QVariant(*n != 0);
        if (v.typeId() == QMetaType::QString) {
            const QString t = v.toString().trimmed();
            if (t.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0)
                return QVariant(true);
            if (t.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0)
                return QVariant(false);
        }
        return std::nullopt;
    case FbType::Date:
    case FbType::Timestamp: {
        const QDateTime dt = toDateTime(v);
        if (!dt.isValid())
            return std::nullopt;
        // the old zero date counts as no date
        if (dt.date() == QDate(1899, 12, 30) && dt.time() == QTime(0, 0))
            return QVariant();
        // A Date column drops the time part, while a Timestamp keeps the full date-time.
        return type == FbType::Date ? QVariant(dt.date()) : QVariant(dt);
    }
    case FbType::Time: {
        // Text must be an ISO time such as "14:30" or "14:30:05.250"; anything that does not parse
        // gives nullopt.
        if (v.typeId() == QMetaType::QTime)
            return v;
        if (v.typeId() == QMetaType::QDateTime)
            return QVariant(v.toDateTime().time());
        const QTime t = QTime::fromString(v.toString().trimmed(), Qt::ISODateWithMs);
        return t.isValid() ? std::optional<QVariant>(QVariant(t)) : std::nullopt;
    }
    case FbType::Bytes:
    case FbType::BinaryBlob:
        // Byte arrays pass unchanged, and other values are stored as the UTF-8 bytes of their
        // text.
        return QVariant(v.typeId() == QMetaType::QByteArray ? v.toByteArray()
                                                            : FbValue(v).asString().toUtf8());
    default:
        // Column types not listed above reject every non-null value.
        return std::nullopt;
    }
}

// Shared by both overloads, Source needs hasField and field(name).variant(). The catch turns any
// exception from lookup, conversion or setting into false.
template <typename Source>
bool copyFieldValue(const Source &source, kx::db::FbTable &dest, const QString &fieldName,
                    const QString &destFieldName)
{
    try {
        const QString destName = destFieldName.isEmpty() ? fieldName : destFieldName;
        // A missing source field, or a dest that is only browsing, ends here before dest is
        // touched.
        if (!source.hasField(fieldName) || !dest.isEditing())
            return false;
        const int col = dest.fieldIndex(destName);
        if (col < 0 || col >= dest.columns().size()) // calculated fields cannot be set
            return false;
        const std::optional<QVariant> value =
            convertFor(source.field(fieldName).variant(), dest.columns().at(col).type);
        if (!value)
            return false;
        // A null result stands for no value (a null source or the zero date), so the field is
        // cleared instead of set.
        if (value->isNull())
            dest.clearValue(destName);
        else
            dest.setValue(destName, *value);
        return true;
    } catch (...) {
        return false;
    }
}

} // namespace

// The overloads only pick the source type, and both share the template above.
bool CopyFieldValue(const kx::db::FbTable &source, kx::db::FbTable &dest, const QString &fieldName,
                    const QString &destFieldName)
{
    return copyFieldValue(source, dest, fieldName, destFieldName);
}

bool CopyFieldValue(const FbQuery &source, kx::db::FbTable &dest, const QString &fieldName,
                    const QString &destFieldName)
{
    return copyFieldValue(source, dest, fieldName, destFieldName);
}
