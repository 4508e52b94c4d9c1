#pragma once
// Small database routines many parts share: session kind, table probe, embedded scripts,
// distinct column values, copying one field.

#include <QtCore/QString>
#include <QtCore/QStringList>

namespace kx::db {
class FbConnection;
class FbQuery;
class FbTable;
} // namespace kx::db

// "R" for a connection to a database server, else "L".
QString GetSessionKind(const kx::db::FbConnection &db);

// True when the database has a user table of that name, compared without regard to case.
bool DBISAMTableExists(const QString &tableName, kx::db::FbConnection &db);

// Runs an embedded SQL script statement by statement, each in its own transaction (DDL is
// committed before the next statement uses it); ";" inside quotes and comments do not split.
// resName is a resource path (":/sql/x.sql") or the name of a file below ":/sql/" with or
// without ".sql". Stops at the first failing statement and throws its kx::db::FbError; a
// missing resource throws FbError(UnknownObject). Not allowed inside an open transaction.
void ExecSQLResource(kx::db::FbConnection &db, const QString &resName);
// The same for a script text.
void ExecSQLScript(kx::db::FbConnection &db, const QString &script);

// The table/field pairs whose distinct values the program lists (program spellings).
// FillDistinctValues accepts only these; the names pasted into the statement come from here.
bool IsDistinctValuesColumn(const QString &table, const QString &field);

// Fills strings with the distinct values of table.field in the database's (German) order.
// NULL and '' both count as empty: an empty value is listed once, and only with keepEmpty.
// firstEntry goes on top unless it is "<kein Leerstring>" (any case) or already listed; an
// empty firstEntry thus gives an empty first line. A pair outside the list above throws
// kx::db::FbError(UnknownObject); database errors reach the caller. Returns true.
bool FillDistinctValues(kx::db::FbConnection &db, const QString &table, const QString &field,
                        QStringList &strings, const QString &firstEntry, bool keepEmpty);

// Copies one field of source's current row into the row being edited or inserted in dest
// (destFieldName empty: the same name). False, with dest unchanged, when a field is missing,
// dest is only browsing, or the value does not convert to the dest column's type. A memo (text
// blob) field receives the value as text; a date or date-time that is empty or the old zero
// date 30.12.1899 becomes NULL. Never throws.
bool CopyFieldValue(const kx::db::FbTable &source, kx::db::FbTable &dest, const QString &fieldName,
                    const QString &destFieldName = QString());
bool CopyFieldValue(const kx::db::FbQuery &source, kx::db::FbTable &dest, const QString &fieldName,
                    const QString &destFieldName = QString());
