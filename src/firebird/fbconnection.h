#pragma once
// One connection to a school database: embedded (a file path) or through the network
// ("host/port:alias"). The program keeps one, named "QV_Session" / "QV_DataBase".
//
// Transactions: a statement run while no FbTransaction is open on the connection runs in
// its own short transaction (read committed, committed at once, rolled back on error);
// while an FbTransaction is open, every statement, table and query of the connection
// joins it. See fbtransaction.h.

#include "firebird/fbvalue.h"

#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtCore/QVariantMap>

#include <functional>
#include <memory>

namespace Firebird {
class IAttachment;
}

namespace kx::db {

struct FbConnectionState;
class FbTransaction;

// Collations every database created by the layer has. The German one is the default of
// the UTF8 character set (case-sensitive, umlauts next to their base letters); the
// case-insensitive one is there for columns and comparisons that ask for it explicitly.
inline constexpr const char *kCollationGerman = "DE_DE_UTF8";
inline constexpr const char *kCollationGermanCI = "DE_DE_CI";

struct FbCreateOptions
{
    int pageSize = 16384;        // the schema's long composite keys need 16 K pages
    bool germanCollation = true; // create the collations above and make DE_DE_UTF8 the default
    bool forcedWrites = true;    // write pages through to the disk at once (off only for
                                 // scratch databases such as the tests' templates)
};

struct FbRemoteLogin
{
    QString host = QStringLiteral("127.0.0.1");
    int port = 3050;
    QString database; // alias on the server (or a path the server may open)
    QString user;
    QString password;
    QString role; // e.g. "RDB$ADMIN"; empty = none
    int connectTimeoutSeconds = 15;
    int keepAliveSeconds = 60; // dummy packet interval; 0 = off
    bool wireCompression = false;

    // "host/port:database"
    QString connectionString() const;
};

// Counters of the statement reuse of a connection (statementCacheStats()), since the attach.
struct FbStatementCacheStats
{
    qint64 prepares = 0;   // statements prepared by the engine
    qint64 hits = 0;       // statements taken prepared from the cache
    qint64 misses = 0;     // statements that a unit of work had to prepare
    qint64 evictions = 0;  // least recently used statements freed because the cache was full
    qint64 flushes = 0;    // times the cache was emptied (end of a unit of work, DDL, detach)
    qint64 reprepared = 0; // reused statements the engine refused as stale, prepared again
    int size = 0;          // statements waiting in the cache now
};

class FbConnection
{
public:
    explicit FbConnection(const QString &sessionName = QStringLiteral("QV_Session"),
                          const QString &databaseName = QStringLiteral("QV_DataBase"));
    ~FbConnection(); // detaches (open transactions are rolled back)
    FbConnection(const FbConnection &) = delete;
    FbConnection &operator=(const FbConnection &) = delete;

    QString sessionName() const;
    QString databaseName() const;

    // Creates the database file and stays attached. Fails (IoError) when the file exists.
    void createDatabase(const QString &path, const FbCreateOptions &options = FbCreateOptions());
    // Attaches a local file with the embedded engine. Fails (ObjectInUse, with a German message
    // that names who has it open: fbfileuse.h) while another process has the file open.
    void attachLocal(const QString &path);
    // Attaches, with the embedded engine, the database that the engine root's databases.conf
    // calls alias (a root that opens aliases only, FbEngineOptions::aliasesOnly); file is the
    // alias's database file, named when another process has it open.
    void attachLocalAlias(const QString &alias, const QString &file);
    // Attaches a database of a server; wire encryption is always required.
    void attachRemote(const FbRemoteLogin &login);
    // Rolls back open transactions, frees statements and detaches. Never throws.
    void detach();
    // Detaches a local database and attaches it again as before.
    // When this was the process's last attachment to it, the engine closes the database and
    // opens it anew (and runs what it runs at a first attachment, e.g. it takes up an
    // unfinished encryption again). Local databases only.
    void reattach();
    // Drops (deletes) the attached database. Fails (ObjectInUse) while others are attached.
    void dropDatabase();

    bool isConnected() const;
    bool isRemote() const;
    // Whether the local file's header named an encryption or decryption that had not ended when
    // this process first attached it (FbDatabaseCrypt::runLeftInFile, read before the attach:
    // the engine takes the run up at once and may end it before the attachment is asked).
    bool cryptRunLeftAtOpening() const;
    // The path (local) or "host/port:database" (remote) of the attached database.
    QString target() const;

    // Lock timeout in seconds of the transactions the layer starts (default 5): a statement
    // waiting for another user's lock fails after that time with a lock error. 0 = no wait.
    void setLockTimeout(int seconds);
    int lockTimeout() const;

    // The user tables (upper case, sorted); system tables and views are not listed.
    QStringList tables();
    // Whether a user table of that name exists, compared without regard to case
    // (a German name also finds its ASCII form).
    bool tableExists(const QString &name);
    // User attachments to this database, this one included (needs SYSDBA or RDB$ADMIN
    // to see other users' attachments).
    int attachmentCount();
    // Whether the database is in read-only mode.
    bool isReadOnly();

    // Runs one statement (named parameters from the map); returns the rows affected.
    qint64 execute(const QString &sql, const QVariantMap &params = QVariantMap());
    // The first column of the first row of a SELECT (invalid QVariant when no row).
    QVariant selectValue(const QString &sql, const QVariantMap &params = QVariantMap());

    // Runs a script statement by statement (SplitSqlScript), each in its own transaction,
    // so that DDL is committed before the next statement uses it. Stops at the first
    // failing statement and throws its error. isql-only commands (SET TERM, SET AUTODDL,
    // SET NAMES, SET SQL DIALECT, ...) and COMMIT are skipped. The callback gets the index
    // and text of each statement before it runs. Not allowed inside an FbTransaction.
    void executeScript(const QString &script,
                       const std::function<void(int index, const QString &statement)> &beforeStatement = {});

    // The copy counter: identity columns ("GENERATED BY DEFAULT AS IDENTITY") and their
    // sequences. The value is the last number given; the next row gets value + 1.
    QString identityGenerator(const QString &table, const QString &column = QStringLiteral("ID"));
    qint64 generatorValue(const QString &generator);
    qint64 identityValue(const QString &table, const QString &column = QStringLiteral("ID"));
    // Sets the sequence so that the next generated value is lastValue + 1. Changes only the
    // sequence (no DDL on the table), so it works while other users are connected.
    void setIdentityValue(const QString &table, qint64 lastValue,
                          const QString &column = QStringLiteral("ID"));

    // The open transaction statements join, or nullptr.
    FbTransaction *currentTransaction() const;

    // What a caller found out about the attached database's layout (e.g. whether an optional
    // object is there), kept under a name of the caller's so that it is asked once, not at
    // every use. Forgotten at the detach and before any DDL statement of this connection;
    // an invalid QVariant when nothing is known.
    void setLayoutFact(const QString &name, const QVariant &value);
    QVariant layoutFact(const QString &name) const;

    // Statement reuse (docs/DATA_LAYER.md, "Statement reuse"): while a unit of work runs on
    // the connection (an FbTransaction or an FbStatementReuse scope is open), a statement a
    // query or execute()/selectValue() is done with is kept prepared, keyed by its SQL text,
    // and the next query of the same text takes it instead of preparing again. At most
    // statementCacheSize() statements wait (the least recently used is freed first); all are
    // freed when the outermost unit ends, before any DDL of this connection, and at detach.
    void setStatementCacheSize(int statements); // 0 = no reuse
    int statementCacheSize() const;
    FbStatementCacheStats statementCacheStats() const;
    // Frees every statement waiting in the cache now.
    void flushStatementCache();

    // Internal: shared state for queries, tables and transactions of this connection.
    const std::shared_ptr<FbConnectionState> &state() const { return d; }

private:
    void attachWith(const QString &target, const QByteArray &dpb, bool remote, const QString &file,
                    bool inspecting = false);
    std::shared_ptr<FbConnectionState> d;
};

// A unit of work outside a transaction (a loop of single statements, the runs of a retried
// booking): statements prepared inside it are reused until the outermost scope ends.
//
//     FbStatementReuse reuse(db);
//     for (int id : ids)
//         total += db.selectValue(sql, {{"id", id}}).toInt(); // prepared once
class FbStatementReuse
{
public:
    explicit FbStatementReuse(FbConnection &connection);
    explicit FbStatementReuse(const std::shared_ptr<FbConnectionState> &state);
    ~FbStatementReuse();
    FbStatementReuse(const FbStatementReuse &) = delete;
    FbStatementReuse &operator=(const FbStatementReuse &) = delete;

private:
    std::shared_ptr<FbConnectionState> m_state;
};

} // namespace kx::db
