#pragma once
// Internals of the Firebird layer shared by its classes (not for use outside src/firebird).

#include "firebird/fbengine.h"
#include "firebird/fberror.h"
#include "firebird/fbrowset.h"
#include "firebird/fbtransaction.h"
#include "firebird/sqltext.h"

#include <QtCore/QList>
#include <QtCore/QSet>
#include <QtCore/QString>
#include <QtCore/QVariant>

#include <firebird/Interface.h>

#include <functional>
#include <list>
#include <memory>

namespace kx::db {

class FbStatement;
class FbStatementLog;
struct FbStatementCacheStats;

// Prepared statements waiting for reuse, keyed by their SQL text, most recently used first.
// Statements are taken out while a query uses them, so a statement is never shared.
class FbStatementCache
{
public:
    int capacity = 64;
    // The waiting statement of that text (removed from the cache), or nullptr.
    std::unique_ptr<FbStatement> take(const QString &sql);
    // Keeps a prepared statement; one per text (a second is freed); the least recently used
    // is freed when the cache is full. Returns the number of statements freed for room.
    int put(std::unique_ptr<FbStatement> statement);
    // Frees the least recently used statements beyond the capacity; returns how many.
    int trim();
    // Frees every waiting statement; returns how many there were.
    int flush();
    int size() const { return int(m_lru.size()); }

private:
    std::list<std::unique_ptr<FbStatement>> m_lru;
};

struct FbConnectionState
{
    QString sessionName;
    QString databaseName;
    Firebird::IAttachment *att = nullptr;
    bool remote = false;
    QString target;
    QString localFile; // the database file of a local attachment (also when target is an alias)
    QByteArray localDpb; // what a local attachment was made with, for reattach()
    bool cryptRunLeft = false; // the file's header named an unfinished encryption run before the attach
    int lockTimeout = 5;
    QList<FbTransaction *> txStack; // [0] the real transaction, then nested savepoints
    int savepointCounter = 0;
    QSet<FbStatement *> statements;
    // objects holding a transaction of their own (incremental cursors): closed at detach
    QHash<const void *, std::function<void()>> detachHooks;
    // FbConnection::layoutFact: forgotten at attach, detach and DDL
    QHash<QString, QVariant> layoutFacts;

    // Statement reuse: the cache is used while a unit of work runs (an FbTransaction or an
    // FbStatementReuse scope) and emptied when the outermost one ends.
    FbStatementCache cache;
    int reuseDepth = 0;      // open FbStatementReuse scopes
    bool ddlPending = false; // DDL ran in the open transaction: nothing is kept until it ends
    quint64 ddlGeneration = 0; // DDL statements run so far; a statement prepared before the last
                               // one (held by a query meanwhile) is never kept
    qint64 prepares = 0, hits = 0, misses = 0, evictions = 0, flushes = 0, reprepared = 0;

    Firebird::IAttachment *attachment() const; // throws NotConnected
    Firebird::ITransaction *ambient() const;   // nullptr without FbTransaction
    Firebird::ITransaction *start(FbIsolation iso, int lockTimeoutSeconds);

    bool reusing() const
    {
        return att && !ddlPending && cache.capacity > 0 && (reuseDepth > 0 || !txStack.isEmpty());
    }
    // A statement for that text: a waiting one while a unit of work runs, else a new one.
    std::unique_ptr<FbStatement> statementFor(const QString &sql,
                                              const std::shared_ptr<FbConnectionState> &self);
    // A query is done with its statement: kept for reuse while a unit of work runs, else freed.
    void giveBack(std::unique_ptr<FbStatement> statement);
    void flushCache();
    // Called before a DDL statement of this connection runs: waiting statements hold existence
    // locks on their tables, and the engine refuses e.g. to drop a table or a primary key in use.
    void beforeDdl();
    // The outermost transaction or reuse scope ended.
    void unitEnded();
};

namespace detail {

// A status vector for one call; check() throws the classified FbError.
class Status
{
public:
    Status() : m_w(FbEngine::master()->getStatus()) {}
    ~Status() { m_w.dispose(); }
    Status(const Status &) = delete;
    Status &operator=(const Status &) = delete;
    Firebird::CheckStatusWrapper *get() { return &m_w; }
    bool failed() { return (m_w.getState() & Firebird::IStatus::STATE_ERRORS) != 0; }
    void check(const QString &context = QString())
    {
        if (failed())
            throw FbError::fromStatus(&m_w, context);
    }
    void reset() { m_w.init(); }

private:
    Firebird::CheckStatusWrapper m_w;
};

void commitOrThrow(Firebird::ITransaction *&tra);
void rollbackQuietly(Firebird::ITransaction *&tra);

// Runs fn inside the ambient transaction, or in a short one of its own that is committed
// afterwards (rolled back when fn throws).
void runInTransaction(FbConnectionState &st, FbIsolation iso,
                      const std::function<void(Firebird::ITransaction *)> &fn);

} // namespace detail

// One prepared statement with its parameter mapping and value conversions.
class FbStatement
{
public:
    FbStatement(std::shared_ptr<FbConnectionState> state, const QString &sql);
    ~FbStatement();
    FbStatement(const FbStatement &) = delete;
    FbStatement &operator=(const FbStatement &) = delete;

    const FbParsedSql &parsed() const { return m_parsed; }
    const QString &sourceSql() const { return m_source; }
    bool isPrepared() const { return m_stmt != nullptr; }
    // The connection's DDL count when the statement was prepared.
    quint64 ddlGeneration() const { return m_ddlGeneration; }
    void prepare(Firebird::ITransaction *tra);
    void release(); // frees the engine statement (and an open cursor)
    // The engine's plan of the prepared statement ("PLAN (...)"), empty where it has none.
    QString plan();

    unsigned type() const { return m_type; }
    bool returnsRows() const; // SELECT (with a cursor)
    bool hasOutput() const { return !m_columns.isEmpty(); }
    bool isWrite() const; // INSERT/UPDATE/... : over-long texts are cut
    const QList<FbColumn> &columns() const { return m_columns; }

    // Guess before preparing: does the text start with SELECT or WITH?
    bool looksLikeSelect() const;

    // Executes a statement without cursor; fills `out` with a singleton result (RETURNING,
    // EXECUTE PROCEDURE) when there is one. Returns the rows affected.
    qint64 execute(Firebird::ITransaction *tra, const QList<QVariant> &values, const QList<bool> &keepEmpty,
                   FbRow *out, bool *gotRow);
    // Opens a cursor; fetch() then reads rows.
    void openCursor(Firebird::ITransaction *tra, const QList<QVariant> &values, const QList<bool> &keepEmpty);
    bool fetch(Firebird::ITransaction *tra, FbRow &row);
    void closeCursor();
    bool cursorOpen() const { return m_cursor != nullptr; }

private:
    QByteArray buildInput(Firebird::ITransaction *tra, const QList<QVariant> &values,
                          const QList<bool> &keepEmpty, Firebird::IMessageMetadata *&meta);
    void decodeRow(Firebird::ITransaction *tra, const unsigned char *buf, FbRow &row);

    std::shared_ptr<FbConnectionState> m_state;
    QString m_source;
    FbParsedSql m_parsed;
    Firebird::IStatement *m_stmt = nullptr;
    Firebird::IMessageMetadata *m_inMeta = nullptr;
    Firebird::IMessageMetadata *m_outMeta = nullptr;
    Firebird::IResultSet *m_cursor = nullptr;
    unsigned m_type = 0;
    quint64 m_ddlGeneration = 0;
    // the statement log (fbstatementlog.h): prepared since it was last noted; the note of the
    // open cursor
    bool m_preparedUnlogged = false;
    FbStatementLog *m_log = nullptr;
    int m_logIndex = -1;
    QList<FbColumn> m_columns;
    struct OutField
    {
        unsigned type;
        int subType;
        int scale;
        unsigned length;
        unsigned charSet;
        unsigned offset;
        unsigned nullOffset;
    };
    QList<OutField> m_out;
    QByteArray m_outBuf;
};

// Reads a whole blob.
QByteArray FbReadBlob(Firebird::IAttachment *att, Firebird::ITransaction *tra, ISC_QUAD id);

} // namespace kx::db
