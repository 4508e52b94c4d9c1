#pragma once
// A query object: SQL held as text lines with named parameters (":Name"; a name may occur
// several times), run by open() (rows) or exec() (rows affected).
//
//     FbQuery q(conn);
//     q.addSql("SELECT ID, NAME FROM BENUTZER");
//     q.addSql("WHERE KLASSE = :Klasse ORDER BY NAME");
//     q.setParam("Klasse", "5a");
//     q.open();
//     while (!q.eof()) { use(q.field("Name").asString()); q.next(); }
//
// Rules of the layer applied to parameters:
// - an empty text is bound as NULL (setParam(..., FbBind::KeepEmpty) binds "");
// - a text longer than its column is cut to the column's width in writing statements
//   (INSERT, UPDATE, ...); in SELECT and DELETE it is passed whole, so that it never
//   matches a shorter stored text by accident: where it meets a column the engine refuses
//   it (FbErrorKind::StringTruncation);
// - NUMERIC/DECIMAL parameters take Money, FbDecimal, integers or C-locale number texts,
//   exactly;
//   a double is refused (InvalidValue), as is a value that does not fit the column;
// - a parameter that was never given a value is an error (bind NULL explicitly).
//
// Without an open FbTransaction, open() and exec() run in a short transaction of their
// own (read-only for SELECT); with one, they join it.

#include "firebird/fbrowset.h"
#include "firebird/fbvalue.h"

#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtCore/QVariantMap>

#include <memory>

namespace kx::db {

class FbConnection;
struct FbConnectionState;
class FbStatement;

enum class FbBind
{
    Default,   // empty text -> NULL
    KeepEmpty, // empty text stays an empty text
};

enum class FbFetch
{
    All,         // fetch every row at open(); the transaction ends at once
    Incremental, // fetch row by row; the cursor (and its read-only transaction) stays open
                 // until the last row was read or close() is called
};

class FbQuery
{
public:
    explicit FbQuery(FbConnection &connection);
    FbQuery(FbConnection &connection, const QString &sql);
    // Internal: on the connection's shared state (for objects of the layer).
    explicit FbQuery(const std::shared_ptr<FbConnectionState> &state, const QString &sql = QString());
    ~FbQuery();
    FbQuery(const FbQuery &) = delete;
    FbQuery &operator=(const FbQuery &) = delete;

    // SQL text (changing it closes the query; parameter values are kept by name).
    void setSql(const QString &sql);
    void setSql(const QStringList &lines);
    void addSql(const QString &line);
    void clearSql();
    QStringList sqlLines() const;
    QString sqlText() const;

    // Parameters. Unknown names throw FbError(UnknownObject).
    QStringList paramNames() const; // distinct names in order of first use
    void setParam(const QString &name, const QVariant &value, FbBind bind = FbBind::Default);
    void setParam(int position, const QVariant &value, FbBind bind = FbBind::Default); // for "?"
    void setParams(const QVariantMap &values);
    void setNull(const QString &name);
    void setDecimal(const QString &name, qint64 units, int scale);
    void setMoney(const QString &name, Money amount);
    void clearParams();

    // Runs a statement that returns rows; positions on the first row.
    void open(FbFetch fetch = FbFetch::All);
    // Runs a statement; returns the rows affected. A statement with RETURNING makes its
    // returned values the current row.
    qint64 exec();
    void close();
    // Forgets the prepared statement (it is prepared again at the next run).
    void unprepare();
    // Prepares the statement without running it and returns the engine's plan for it
    // ("PLAN JOIN (S INDEX (...), B INDEX (...))"); the way to check that a statement reads
    // what it touches only.
    QString plan();

    bool isOpen() const;
    bool eof() const;
    bool bof() const;
    bool isEmpty() const;
    // Moves to the next row; false at the end.
    bool next();
    void first();
    // Makes that fetched row the current one (queries fetched with FbFetch::All); a row outside
    // the fetched rows leaves the query at its end (eof).
    void moveTo(int row);
    // Rows fetched (all rows after open(FbFetch::All)).
    int recordCount() const;
    int recNo() const;
    qint64 rowsAffected() const;

    const QList<FbColumn> &columns() const;
    QStringList fieldNames() const;
    int fieldIndex(const QString &name) const; // -1 when unknown
    bool hasField(const QString &name) const;
    // The current row's value; unknown names throw FbError(UnknownObject).
    FbValue field(const QString &name) const;
    FbValue field(int index) const;
    QVariant value(const QString &name) const { return field(name).variant(); }

    // All fetched rows (FbFetch::All), e.g. for an item model. Shared, not copied.
    std::shared_ptr<const FbRowSet> rowSet() const;

private:
    struct Private;
    std::unique_ptr<Private> p;
};

} // namespace kx::db
