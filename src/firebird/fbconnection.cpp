/*
 * Manages one attachment to a Firebird database, local through the embedded engine or remote, and
 * the shared FbConnectionState that its queries and transactions use. The attach paths build a
 * parameter block with the Dpb helper and go through attachWith, which records the attachment in a
 * process-wide table of open local files. That table decides when a first attach looks for and
 * cleans up what a killed process left, and when a last detach waits for the engine to let go of
 * the file. FbTransaction objects form a stack on the state: the first starts an engine
 * transaction, and later ones become savepoints inside it. Prepared statements are kept in an LRU
 * cache keyed by SQL text while a transaction or FbStatementReuse scope is open, and are dropped
 * on DDL, at the end of the outermost unit and at detach.
 */
#include "firebird/fbconnection.h"

#include "firebird/fbdbcrypt.h"
#include "firebird/fbfileuse.h"
#include "firebird/fbprivate.h"
#include "firebird/fbquery.h"
#include "firebird/fbrecovery.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QHash>
#include <QtCore/QMutex>
#include <QtCore/QRegularExpression>

#include <ibase.h>

#include <sys/stat.h>

namespace kx::db {

using detail::Status;

// ---------------------------------------------------------------------------------------
// Connection state and transaction helpers

Firebird::IAttachment *FbConnectionState::attachment() const
{
    // Every path that needs the engine goes through here, so a detached connection fails with
    // NotConnected instead of using a null attachment.
    if (!att)
        throw FbError(FbErrorKind::NotConnected, QStringLiteral("Keine Verbindung zur Datenbank"));
    return att;
}

Firebird::ITransaction *FbConnectionState::ambient() const
{
    // Nested FbTransactions are savepoints inside the outermost one, so the first entry on the
    // stack holds the one engine transaction that all of them share.
    return txStack.isEmpty() ? nullptr : txStack.first()->handle();
}

Firebird::ITransaction *FbConnectionState::start(FbIsolation iso, int lockTimeoutSeconds)
{
    Firebird::IAttachment *a = attachment();
    // A negative value means "use the connection's setting", which is what runInTransaction and
    // setIdentityValue pass as -1.
    if (lockTimeoutSeconds < 0)
        lockTimeoutSeconds = lockTimeout;
    // The parameter block is a version byte followed by one tag byte per option; the mode tags
    // must come before the wait tags added below.
    QByteArray tpb;
    tpb += char(isc_tpb_version3);
    switch (iso) {
    case FbIsolation::ReadCommittedReadOnly:
        tpb += char(isc_tpb_read);
        tpb += char(isc_tpb_read_committed);
        tpb += char(isc_tpb_rec_version);
        break;
    case FbIsolation::ReadCommitted:
        tpb += char(isc_tpb_write);
        tpb += char(isc_tpb_read_committed);
        tpb += char(isc_tpb_rec_version);
        break;
    case FbIsolation::Concurrency:
        tpb += char(isc_tpb_write);
        tpb += char(isc_tpb_concurrency);
        break;
    }
    // Zero makes a lock conflict fail at once instead of waiting.
    if (lockTimeoutSeconds == 0) {
        tpb += char(isc_tpb_nowait);
    } else {
        tpb += char(isc_tpb_wait);
        tpb += char(isc_tpb_lock_timeout);
        // The timeout goes in as a length byte of 4 and then the value, least significant byte
        // first: 5 seconds gives 05 00 00 00, and 300 seconds (0x012C) gives 2C 01 00 00.
        tpb += char(4);
        const quint32 t = quint32(lockTimeoutSeconds);
        for (int i = 0; i < 4; ++i)
            tpb += char((t >> (8 * i)) & 0xFF);
    }
    Status s;
    // check() throws on failure; on success the caller owns the transaction and must end it with
    // commitOrThrow or rollbackQuietly.
    Firebird::ITransaction *tra = a->startTransaction(
        s.get(), unsigned(tpb.size()), reinterpret_cast<const unsigned char *>(tpb.constData()));
    s.check();
    return tra;
}

// ---------------------------------------------------------------------------------------
// Statement reuse

std::unique_ptr<FbStatement> FbStatementCache::take(const QString &sql)
{
    // The front of the list is the most recently returned statement. take removes the match, so a
    // prepared statement is used by only one query at a time.
    for (auto it = m_lru.begin(); it != m_lru.end(); ++it) {
        if ((*it)->sourceSql() == sql) {
            std::unique_ptr<FbStatement> found = std::move(*it);
            m_lru.erase(it);
            return found;
        }
    }
    return nullptr;
}

int FbStatementCache::put(std::unique_ptr<FbStatement> statement)
{
    // Returning here lets the parameter go out of scope, so the duplicate is freed; it is not
    // counted as an eviction.
    for (const auto &waiting : m_lru) {
        if (waiting->sourceSql() == statement->sourceSql())
            return 0; // one of this text waits already: the second is freed
    }
    // New entries go to the front and trim drops from the back, so the least recently used
    // statement is freed first.
    m_lru.push_front(std::move(statement));
    return trim();
}

int FbStatementCache::trim()
{
    int evicted = 0;
    // A negative capacity counts as 0. Example: with capacity 2 and 3 waiting, one statement is
    // popped and 1 is returned.
    while (int(m_lru.size()) > std::max(0, capacity)) {
        m_lru.pop_back();
        ++evicted;
    }
    return evicted;
}

int FbStatementCache::flush()
{
    // The count is taken before clearing so that flushCache can tell whether anything was actually
    // freed.
    const int n = int(m_lru.size());
    m_lru.clear(); // each statement frees its engine handle
    return n;
}

std::unique_ptr<FbStatement> FbConnectionState::statementFor(const QString &sql,
                                                             const std::shared_ptr<FbConnectionState> &self)
{
    // Hits and misses are counted only while reuse is on; otherwise every call prepares a new
    // statement and the counters stay unchanged.
    if (reusing()) {
        if (std::unique_ptr<FbStatement> waiting = cache.take(sql)) {
            ++hits;
            return waiting;
        }
        ++misses;
    }
    // The statement gets the shared state through self, so it keeps that state alive for as long
    // as it exists.
    return std::make_unique<FbStatement>(self, sql);
}

void FbConnectionState::giveBack(std::unique_ptr<FbStatement> statement)
{
    if (!statement)
        return;
    // A statement that is not prepared, is itself DDL, or was prepared under an older
    // ddlGeneration is not kept; the unique_ptr frees it when this function returns.
    if (!reusing() || !statement->isPrepared() || statement->type() == isc_info_sql_stmt_ddl ||
        statement->ddlGeneration() != ddlGeneration)
        return; // freed here (one prepared before a DDL statement knows the old layout)
    // The cursor is closed so that a statement taken from the cache later starts without an open
    // result set.
    statement->closeCursor();
    evictions += cache.put(std::move(statement));
}

void FbConnectionState::flushCache()
{
    // flushes counts only flushes that freed at least one statement.
    if (cache.flush() > 0)
        ++flushes;
}

void FbConnectionState::beforeDdl()
{
    // Raising the generation makes giveBack refuse any statement that was handed out before this
    // DDL and returns afterwards.
    ++ddlGeneration;
    layoutFacts.clear(); // what was known about the layout may change now
    flushCache();
    // DDL of an open transaction takes effect at its commit: keep nothing until then
    if (!txStack.isEmpty())
        ddlPending = true;
}

void FbConnectionState::unitEnded()
{
    // Only the end of the outermost transaction counts; an inner savepoint ending leaves the cache
    // as it is.
    if (!txStack.isEmpty())
        return;
    ddlPending = false; // the DDL is committed or undone; nothing prepared since was kept
    // An FbStatementReuse scope that is still open keeps the cache filled after a transaction
    // ends; the last scope's destructor flushes it.
    if (reuseDepth == 0)
        flushCache();
}

namespace detail {

// The error is captured before the rollback so that the rollback's own status cannot replace it.
// On both paths tra is null afterwards.
void commitOrThrow(Firebird::ITransaction *&tra)
{
    Status s;
    tra->commit(s.get());
    if (s.failed()) {
        FbError e = FbError::fromStatus(s.get());
        rollbackQuietly(tra);
        throw e;
    }
    tra = nullptr; // commit releases the interface
}

// Never throws, and a null handle is a no-op. If the rollback fails, the interface is released so
// that it is not leaked; tra is null afterwards either way.
void rollbackQuietly(Firebird::ITransaction *&tra)
{
    if (!tra)
        return;
    Status s;
    tra->rollback(s.get());
    if (s.failed())
        tra->release();
    tra = nullptr;
}

// When an FbTransaction is open, fn joins it and nothing is committed here, because the outer
// transaction decides. Otherwise fn runs in a short transaction of its own, which is rolled back
// on any exception and committed on success.
void runInTransaction(FbConnectionState &st, FbIsolation iso,
                      const std::function<void(Firebird::ITransaction *)> &fn)
{
    if (Firebird::ITransaction *amb = st.ambient()) {
        fn(amb);
        return;
    }
    Firebird::ITransaction *tra = st.start(iso, -1);
    try {
        fn(tra);
    } catch (...) {
        rollbackQuietly(tra);
        throw;
    }
    commitOrThrow(tra);
}

} // namespace detail

// ---------------------------------------------------------------------------------------
// FbRemoteLogin

QString FbRemoteLogin::connectionString() const
{
    return QStringLiteral("%1/%2:%3").arg(host).arg(port).arg(database);
}

// ---------------------------------------------------------------------------------------
// FbConnection

namespace {

// RAII wrapper around the engine's parameter block builder: the constructor obtains it, the
// destructor disposes of it, and each insert throws on an engine error.
class Dpb
{
public:
    Dpb()
    {
        Status s;
        m_b = FbEngine::util()->getXpbBuilder(s.get(), Firebird::IXpbBuilder::DPB, nullptr, 0);
        s.check();
    }
    ~Dpb() { m_b->dispose(); }
    void str(unsigned char tag, const QString &v)
    {
        Status s;
        // Strings go to the engine as UTF-8.
        m_b->insertString(s.get(), tag, v.toUtf8().constData());
        s.check();
    }
    void num(unsigned char tag, int v)
    {
        Status s;
        m_b->insertInt(s.get(), tag, v);
        s.check();
    }
    void tag(unsigned char t)
    {
        Status s;
        m_b->insertTag(s.get(), t);
        s.check();
    }
    QByteArray bytes()
    {
        Status s;
        const unsigned len = m_b->getBufferLength(s.get());
        const unsigned char *buf = m_b->getBuffer(s.get());
        s.check();
        // The buffer is copied because it belongs to the builder, which the destructor disposes
        // of.
        return QByteArray(reinterpret_cast<const char *>(buf), int(len));
    }

private:
    Firebird::IXpbBuilder *m_b = nullptr;
};

// Every attachment and creation uses a UTF8 connection character set, dialect 3, and file names
// read as UTF-8.
void commonDpb(Dpb &dpb)
{
    dpb.str(isc_dpb_lc_ctype, QStringLiteral("UTF8"));
    dpb.num(isc_dpb_sql_dialect, 3);
    dpb.tag(isc_dpb_utf8_filename);
}

} // namespace

FbConnection::FbConnection(const QString &sessionName, const QString &databaseName)
    : d(std::make_shared<FbConnectionState>())
{
    d->sessionName = sessionName;
    d->databaseName = databaseName;
}

FbConnection::~FbConnection()
{
    detach();
}

QString FbConnection::sessionName() const
{
    return d->sessionName;
}

QString FbConnection::databaseName() const
{
    return d->databaseName;
}

namespace {

// An engine error of a local attach, creation or service in German where it means that another
// process has the file open (fbfileuse.h).
FbError localError(const QString &file, const FbError &error)
{
    // A file-in-use error is replaced by one that names the file; any other error passes through
    // unchanged.
    return FbErrorIsFileInUse(error) ? FbFileInUseError(file, error) : error;
}

// The local database files this process has attached, with the number of its attachments: the
// first one cleans up what a killed process left (fbrecovery.h).
QMutex g_openMutex;
// Keyed by the cleaned absolute path that attachWith and createDatabase pass; every access holds
// g_openMutex.
QHash<QString, int> g_openFiles;

int openCount(const QString &file)
{
    QMutexLocker lock(&g_openMutex);
    return g_openFiles.value(file);
}

// Whether another attachment of this process has the file open under another name (a link, a
// second spelling of its path).
bool openUnderAnotherName(const QString &file)
{
    // If the file itself cannot be stat'ed, it is treated as not open elsewhere. Other entries are
    // matched by device and inode, so a link or a second spelling of the path is still recognised.
    struct stat st = {};
    if (::stat(QFile::encodeName(file).constData(), &st) != 0)
        return false;
    QMutexLocker lock(&g_openMutex);
    for (auto it = g_openFiles.cbegin(); it != g_openFiles.cend(); ++it) {
        struct stat other = {};
        if (it.key() != file && ::stat(QFile::encodeName(it.key()).constData(), &other) == 0 &&
            other.st_dev == st.st_dev && other.st_ino == st.st_ino)
            return true;
    }
    return false;
}

void countOpen(const QString &file, int step)
{
    // Remote attachments pass an empty path and are not counted. An entry is removed when its
    // count reaches 0, so the table holds only files that are open.
    if (file.isEmpty())
        return;
    QMutexLocker lock(&g_openMutex);
    const int n = g_openFiles.value(file) + step;
    if (n > 0)
        g_openFiles.insert(file, n);
    else
        g_openFiles.remove(file);
}

// An attachment that only looks: it collects no garbage (and so starts no sweep of the engine's
// own) and runs no database trigger.
QByteArray inspectionDpb()
{
    // Used only for the look attachment that attachWith makes before a first local attach.
    Dpb dpb;
    dpb.str(isc_dpb_user_name, QStringLiteral("SYSDBA"));
    commonDpb(dpb);
    dpb.tag(isc_dpb_no_garbage_collect);
    dpb.num(isc_dpb_no_db_triggers, 1);
    return dpb.bytes();
}

} // namespace

void FbConnection::attachWith(const QString &target, const QByteArray &dpb, bool remote, const QString &file,
                              bool inspecting)
{
    // A connection holds one attachment at a time, so any previous one is closed first, with its
    // transactions rolled back.
    detach();
    if (!remote)
        FbEngine::requireLockDir();
    // The first attachment of this process to a local file looks for what a killed process left
    // and cleans it up before anything else runs on the school. The look stays attached while
    // the real attachment is made, so that the engine opens the file once.
    std::unique_ptr<FbConnection> look;
    bool cleanedUp = false;
    bool cryptRunLeft = false;
    // The look itself is attached with inspecting set, so it does not start a look of its own.
    // Later attachments of the same file in this process skip the check.
    if (!remote && !inspecting && openCount(file) == 0) {
        // The crypt header is read before any attachment, because the engine may resume and finish
        // the run as soon as the file is opened.
        cryptRunLeft = FbDatabaseCrypt::runLeftInFile(file);
        // before the look opens the file, which takes the page journal over
        const bool killedWriter = FbWriterEndedWithoutClosing(file);
        look = std::make_unique<FbConnection>(QStringLiteral("QV_Look"), QStringLiteral("Look"));
        look->attachWith(target, inspectionDpb(), false, file, true);
        // When clean-up is needed, the look is detached first; otherwise it stays attached until
        // it is destroyed when this function returns.
        if (killedWriter || FbDeadTransactionsLeft(*look)) {
            look->detach();
            try {
                // Any FbError other than the two in-use kinds is swallowed, and the attach below
                // goes ahead without clean-up.
                FbCleanUpDeadTransactions(target);
                cleanedUp = true;
            } catch (const FbError &e) {
                // another process came in meanwhile: the attachment would be refused the same way
                if (FbErrorIsFileInUse(e) || e.kind() == FbErrorKind::ObjectInUse)
                    throw;
                // otherwise (a read-only school, where nothing sweeps) it is opened as it is
            }
        }
    }
    Status s;
    const QByteArray name = target.toUtf8();
    Firebird::IAttachment *att =
        FbEngine::provider()->attachDatabase(s.get(), name.constData(), unsigned(dpb.size()),
                                             reinterpret_cast<const unsigned char *>(dpb.constData()));
    if (s.failed()) {
        const FbError error = FbError::fromStatus(s.get());
        // For a remote target the part after the last colon is the server's database name, e.g.
        // "school" from "host/3050:school".
        if (remote && FbErrorIsFileInUse(error))
            throw FbServedFileInUseError(target.section(u':', -1), error);
        throw remote ? error : localError(file, error);
    }
    // The statistics and layout facts start fresh with each attachment.
    d->prepares = d->hits = d->misses = d->evictions = d->flushes = d->reprepared = 0;
    d->layoutFacts.clear();
    d->att = att;
    d->remote = remote;
    d->target = target;
    d->localFile = remote ? QString() : file;
    // The parameter block is kept only for local attachments, for reattach; a remote block carries
    // the password and is not kept.
    d->localDpb = remote ? QByteArray() : dpb; // a remote one holds the password
    d->cryptRunLeft = cryptRunLeft;
    // The file is counted only after the attach has succeeded, so a failed attach leaves the table
    // unchanged.
    countOpen(d->localFile, 1);
    if (cleanedUp) {
        // An index a killed process left half written is built anew before anything reads it.
        // Not while the engine still encrypts or decrypts the school (a password change was
        // killed): the validation reads every page meanwhile, the engine's run would be over before
        // the opening sees it was interrupted, and the user would not be told.
        try {
            // Index repair runs only after a clean-up, and not while an encryption run is in
            // progress. Any FbError it raises leaves the database opened as it is.
            if (!FbDatabaseCrypt::state(*this).inProgress)
                FbMendCorruptIndexes(*this, target);
        } catch (const FbError &) {
            // a read-only school, or the validation refused: opened as it is
        }
    }
}

void FbConnection::reattach()
{
    // Only a local attachment can be reattached, because only local ones keep their parameter
    // block.
    if (!d->att || d->remote)
        throw FbError(FbErrorKind::Other, QStringLiteral("Keine lokale Datenbank verbunden."));
    // These are copied first because detach clears target, localFile and localDpb.
    const QString target = d->target;
    const QString file = d->localFile;
    const QByteArray dpb = d->localDpb;
    detach();
    // If this was the process's last attachment to the file, its open count is now 0, so
    // attachWith runs the killed-process check again.
    attachWith(target, dpb, false, file);
}

void FbConnection::createDatabase(const QString &path, const FbCreateOptions &options)
{
    detach();
    // The path is made absolute and cleaned so that the open-files table sees one spelling for
    // each file.
    const QString file = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    if (QFileInfo::exists(file))
        throw FbError(FbErrorKind::IoError, QStringLiteral("Die Datei %1 ist bereits vorhanden.").arg(file));
    Dpb dpb;
    dpb.str(isc_dpb_user_name, QStringLiteral("SYSDBA"));
    commonDpb(dpb);
    dpb.num(isc_dpb_page_size, options.pageSize);
    dpb.str(isc_dpb_set_db_charset, QStringLiteral("UTF8"));
    // The force-write tag is sent only to switch forced writes off.
    if (!options.forcedWrites)
        dpb.num(isc_dpb_force_write, 0);
    const QByteArray buf = dpb.bytes();
    // Called before the creation, as attachWith does for local attachments.
    FbEngine::requireLockDir();
    Status s;
    const QByteArray name = file.toUtf8();
    Firebird::IAttachment *att =
        FbEngine::provider()->createDatabase(s.get(), name.constData(), unsigned(buf.size()),
                                             reinterpret_cast<const unsigned char *>(buf.constData()));
    if (s.failed())
        throw localError(file, FbError::fromStatus(s.get()));
    // Same bookkeeping as a successful attachWith.
    d->prepares = d->hits = d->misses = d->evictions = d->flushes = d->reprepared = 0;
    d->layoutFacts.clear();
    d->att = att;
    d->remote = false;
    d->target = file;
    d->localFile = file;
    countOpen(file, 1);

    // Both collations must exist before the default collation is set, so they are created first
    // and the ALTER runs last. No transaction is open after the detach above, so each statement
    // commits on its own.
    if (options.germanCollation) {
        try {
            execute(QStringLiteral("CREATE COLLATION %1 FOR UTF8 FROM UNICODE 'LOCALE=de_DE'")
                        .arg(QLatin1String(kCollationGerman)));
            execute(
                QStringLiteral("CREATE COLLATION %1 FOR UTF8 FROM UNICODE CASE INSENSITIVE 'LOCALE=de_DE'")
                    .arg(QLatin1String(kCollationGermanCI)));
            execute(QStringLiteral("ALTER CHARACTER SET UTF8 SET DEFAULT COLLATION %1")
                        .arg(QLatin1String(kCollationGerman)));
        } catch (...) {
            // a half-made database is of no use: remove it
            try {
                // If dropping also fails, the connection is at least detached, and the original
                // error is rethrown.
                dropDatabase();
            } catch (...) {
                detach();
            }
            throw;
        }
    }
}

void FbConnection::attachLocal(const QString &path)
{
    const QString file = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    Dpb dpb;
    // The embedded engine does not authenticate; the name decides CURRENT_USER and rights.
    dpb.str(isc_dpb_user_name, QStringLiteral("SYSDBA"));
    commonDpb(dpb);
    // For a plain path, the attach target and the file used for counting and error messages are
    // the same.
    attachWith(file, dpb.bytes(), false, file);
}

void FbConnection::attachLocalAlias(const QString &alias, const QString &file)
{
    Dpb dpb;
    dpb.str(isc_dpb_user_name, QStringLiteral("SYSDBA"));
    commonDpb(dpb);
    // The alias is what the engine opens; the cleaned file path is used only for open counting,
    // recovery and error messages.
    attachWith(alias, dpb.bytes(), false, QDir::cleanPath(QFileInfo(file).absoluteFilePath()));
}

void FbConnection::attachRemote(const FbRemoteLogin &login)
{
    Dpb dpb;
    dpb.str(isc_dpb_user_name, login.user);
    dpb.str(isc_dpb_password, login.password);
    if (!login.role.isEmpty())
        dpb.str(isc_dpb_sql_role_name, login.role);
    commonDpb(dpb);
    if (login.connectTimeoutSeconds > 0)
        dpb.num(isc_dpb_connect_timeout, login.connectTimeoutSeconds);
    if (login.keepAliveSeconds > 0)
        dpb.num(isc_dpb_dummy_packet_interval, login.keepAliveSeconds);
    // Per-attachment configuration lines are separated by newlines; wire encryption is required on
    // every remote attachment.
    QString config = QStringLiteral("WireCrypt = Required");
    if (login.wireCompression)
        config += QStringLiteral("\nWireCompression = true");
    dpb.str(isc_dpb_config, config);
    // The empty file means no open counting, no recovery check and no kept parameter block.
    attachWith(login.connectionString(), dpb.bytes(), true, QString());
}

void FbConnection::detach()
{
    if (!d->att)
        return;
    // Roll back open transactions (outermost first; nested ones die with it).
    if (!d->txStack.isEmpty()) {
        // The stack is copied because abandon removes each entry from txStack during the loop.
        // Abandoning the outermost entry rolls back the engine transaction, and the savepoint
        // entries need no engine call.
        const auto stack = d->txStack;
        for (FbTransaction *t : stack)
            t->abandon();
        d->txStack.clear();
    }
    // The hooks are taken out of the state before they run, so each runs once even if a hook
    // changes the list.
    const auto hooks = d->detachHooks;
    d->detachHooks.clear();
    for (const auto &h : hooks)
        h();
    d->flushCache();
    d->ddlPending = false;
    // The loop runs over a copy so that it does not depend on the list staying unchanged while
    // each release runs.
    const auto statements = d->statements;
    for (FbStatement *st : statements)
        st->release();
    Status s;
    d->att->detach(s.get());
    // If the engine detach fails, the interface is released anyway, so the connection always ends
    // detached and this method does not throw.
    if (s.failed())
        d->att->release();
    d->att = nullptr;
    const QString file = d->localFile;
    // The count is lowered before the checks below read it.
    countOpen(file, -1);
    d->target.clear();
    d->localFile.clear();
    d->localDpb.clear();
    d->layoutFacts.clear();
    // the last attachment of this process: closed means given up, also by the engine's own
    // sweep, before another process or a file operation of ours comes to the school
    if (!file.isEmpty() && openCount(file) == 0 && !openUnderAnotherName(file))
        FbWaitUntilEngineLetsGo(file);
}

void FbConnection::dropDatabase()
{
    // Throws NotConnected when not attached; an open transaction is refused next.
    Firebird::IAttachment *att = d->attachment();
    if (!d->txStack.isEmpty())
        throw FbError(FbErrorKind::ObjectInUse, QStringLiteral("Transaktion offen"));
    d->flushCache();
    const auto statements = d->statements;
    for (FbStatement *st : statements)
        st->release();
    Status s;
    att->dropDatabase(s.get());
    s.check();
    // The counting call ignores the empty path of a remote attachment.
    d->att = nullptr; // dropDatabase released the interface
    countOpen(d->localFile, -1);
    d->target.clear();
    d->localFile.clear();
}

bool FbConnection::isConnected() const
{
    return d->att != nullptr;
}

bool FbConnection::cryptRunLeftAtOpening() const
{
    // False while detached, even if the last attachment had a run left.
    return d->att && d->cryptRunLeft;
}

bool FbConnection::isRemote() const
{
    return d->att && d->remote;
}

QString FbConnection::target() const
{
    return d->target;
}

void FbConnection::setLockTimeout(int seconds)
{
    // Negative values become 0, which means no wait.
    d->lockTimeout = std::max(0, seconds);
}

int FbConnection::lockTimeout() const
{
    return d->lockTimeout;
}

QStringList FbConnection::tables()
{
    // TRIM removes the blank padding of the stored names; the filter drops system relations and
    // views.
    FbQuery q(*this, QStringLiteral("SELECT TRIM(RDB$RELATION_NAME) AS NAME FROM RDB$RELATIONS "
                                    "WHERE COALESCE(RDB$SYSTEM_FLAG, 0) = 0 AND RDB$VIEW_BLR IS NULL "
                                    "ORDER BY 1"));
    q.open();
    QStringList out;
    for (; !q.eof(); q.next())
        out << q.field(0).asString();
    return out;
}

void FbConnection::setLayoutFact(const QString &name, const QVariant &value)
{
    // Facts are stored only while attached, so none survive to the next attachment.
    if (d->att)
        d->layoutFacts.insert(name, value);
}

QVariant FbConnection::layoutFact(const QString &name) const
{
    return d->layoutFacts.value(name);
}

bool FbConnection::tableExists(const QString &name)
{
    // The name is trimmed and converted, then compared case-insensitively with every user table
    // name.
    const QString wanted = AsciiIdentifier(name.trimmed());
    return tables().contains(wanted, Qt::CaseInsensitive);
}

int FbConnection::attachmentCount()
{
    // MON$SYSTEM_FLAG = 0 leaves out the engine's own attachments.
    return selectValue(QStringLiteral("SELECT COUNT(*) FROM MON$ATTACHMENTS WHERE MON$SYSTEM_FLAG = 0"))
        .toInt();
}

bool FbConnection::isReadOnly()
{
    return selectValue(QStringLiteral("SELECT MON$READ_ONLY FROM MON$DATABASE")).toInt() != 0;
}

qint64 FbConnection::execute(const QString &sql, const QVariantMap &params)
{
    FbQuery q(*this, sql);
    q.setParams(params);
    return q.exec();
}

QVariant FbConnection::selectValue(const QString &sql, const QVariantMap &params)
{
    FbQuery q(*this, sql);
    q.setParams(params);
    q.open();
    // An empty result and a statement without columns both give an invalid QVariant.
    if (q.eof() || q.columns().isEmpty())
        return QVariant();
    return q.field(0).variant();
}

void FbConnection::executeScript(const QString &script,
                                 const std::function<void(int, const QString &)> &beforeStatement)
{
    // Called for its NotConnected check before the script is parsed.
    d->attachment();
    if (!d->txStack.isEmpty())
        throw FbError(FbErrorKind::Other,
                      QStringLiteral("Skripte laufen nicht in einer offenen Transaktion."));
    // Built once. It skips isql SET commands and a bare COMMIT or COMMIT WORK; "COMMIT RETAIN"
    // does not match because of the end anchor, so it is run.
    static const QRegularExpression skip(
        QStringLiteral("^(SET\\s+(AUTODDL|NAMES|SQL\\s+DIALECT|ECHO|BAIL|LIST|COUNT|PLAN|PLANONLY|STATS|"
                       "HEADING|WIDTH|ROWCOUNT|WARNINGS|WNG|BLOBDISPLAY|TERM)\\b|COMMIT(\\s+WORK)?\\s*$)"),
        QRegularExpression::CaseInsensitiveOption);
    const QStringList statements = SplitSqlScript(script);
    // i counts the skipped statements too, so the callback's index is the statement's position in
    // the split list.
    for (int i = 0; i < statements.size(); ++i) {
        const QString &stmt = statements.at(i);
        if (skip.match(stmt).hasMatch())
            continue;
        if (beforeStatement)
            beforeStatement(i, stmt);
        // With no FbTransaction open, each statement commits in its own transaction before the
        // next one runs.
        FbQuery q(*this, stmt);
        q.exec();
    }
}

QString FbConnection::identityGenerator(const QString &table, const QString &column)
{
    // The names are upper-cased to match how unquoted identifiers are stored in the system tables.
    const QVariant g = selectValue(QStringLiteral("SELECT TRIM(RDB$GENERATOR_NAME) FROM RDB$RELATION_FIELDS "
                                                  "WHERE RDB$RELATION_NAME = :t AND RDB$FIELD_NAME = :c"),
                                   {{QStringLiteral("t"), AsciiIdentifier(table).toUpper()},
                                    {QStringLiteral("c"), AsciiIdentifier(column).toUpper()}});
    const QString name = g.toString();
    // No matching row and a column without a generator both end up as an empty string here.
    if (name.isEmpty())
        throw FbError(FbErrorKind::UnknownObject,
                      QStringLiteral("Die Spalte %1.%2 hat keinen Zähler.").arg(table, column));
    return name;
}

qint64 FbConnection::generatorValue(const QString &generator)
{
    // The name is placed into the SQL text, quoted, rather than passed as a parameter, so it is
    // checked first. GEN_ID with step 0 reads the value without changing it.
    if (!IsPlainIdentifier(generator))
        throw FbError(FbErrorKind::InvalidValue, QStringLiteral("Ungültiger Zählername: %1").arg(generator));
    return selectValue(QStringLiteral("SELECT GEN_ID(\"%1\", 0) FROM RDB$DATABASE").arg(generator))
        .toLongLong();
}

qint64 FbConnection::identityValue(const QString &table, const QString &column)
{
    return generatorValue(identityGenerator(table, column));
}

void FbConnection::setIdentityValue(const QString &table, qint64 lastValue, const QString &column)
{
    const QString gen = identityGenerator(table, column);
    if (!IsPlainIdentifier(gen))
        throw FbError(FbErrorKind::InvalidValue, QStringLiteral("Ungültiger Zählername: %1").arg(gen));
    // Uses an engine transaction of its own, so the change is committed at once whether or not an
    // outer FbTransaction later commits.
    auto runOwn = [this](const QString &sql) {
        // in a transaction of its own, also when an FbTransaction is open
        Firebird::ITransaction *tra = d->start(FbIsolation::ReadCommitted, -1);
        try {
            FbStatement st(d, sql);
            st.prepare(tra);
            st.execute(tra, {}, {}, nullptr, nullptr);
        } catch (...) {
            detail::rollbackQuietly(tra);
            throw;
        }
        detail::commitOrThrow(tra);
    };
    runOwn(QStringLiteral("ALTER SEQUENCE \"%1\" RESTART WITH %2").arg(gen).arg(lastValue));
    // The value is read back; if it is not exactly lastValue, the SET GENERATOR form is tried
    // once, and a second mismatch throws.
    if (generatorValue(gen) != lastValue) {
        // engines that count RESTART differently: SET GENERATOR always sets the last value
        runOwn(QStringLiteral("SET GENERATOR \"%1\" TO %2").arg(gen).arg(lastValue));
        if (generatorValue(gen) != lastValue)
            throw FbError(FbErrorKind::Other, QStringLiteral("Der Zählerstand konnte nicht gesetzt werden."));
    }
}

FbTransaction *FbConnection::currentTransaction() const
{
    // Statements join the innermost open transaction.
    return d->txStack.isEmpty() ? nullptr : d->txStack.last();
}

void FbConnection::setStatementCacheSize(int statements)
{
    // Shrinking frees statements at once: going from 50 to 10 with 30 waiting evicts 20, which are
    // added to evictions.
    d->cache.capacity = std::max(0, statements);
    d->evictions += d->cache.trim();
}

int FbConnection::statementCacheSize() const
{
    return d->cache.capacity;
}

FbStatementCacheStats FbConnection::statementCacheStats() const
{
    FbStatementCacheStats st;
    st.prepares = d->prepares;
    st.hits = d->hits;
    st.misses = d->misses;
    st.evictions = d->evictions;
    st.flushes = d->flushes;
    st.reprepared = d->reprepared;
    st.size = d->cache.size();
    return st;
}

void FbConnection::flushStatementCache()
{
    d->flushCache();
}

// ---------------------------------------------------------------------------------------
// FbStatementReuse

FbStatementReuse::FbStatementReuse(FbConnection &connection) : FbStatementReuse(connection.state()) {}

FbStatementReuse::FbStatementReuse(const std::shared_ptr<FbConnectionState> &state) : m_state(state)
{
    // Scopes may nest; the depth counts them, and only the last one to end can flush the cache.
    ++m_state->reuseDepth;
}

FbStatementReuse::~FbStatementReuse()
{
    --m_state->reuseDepth;
    // The flush happens only if no FbTransaction is open either.
    m_state->unitEnded();
}

// ---------------------------------------------------------------------------------------
// FbTransaction

FbTransaction::FbTransaction(FbConnection &connection, FbIsolation isolation, int lockTimeoutSeconds)
    : FbTransaction(connection.state(), isolation, lockTimeoutSeconds)
{
}

FbTransaction::FbTransaction(const std::shared_ptr<FbConnectionState> &state, FbIsolation isolation,
                             int lockTimeoutSeconds)
    : m_state(state), m_isolation(isolation)
{
    FbConnectionState &st = *m_state;
    // The first transaction starts the engine transaction with the requested isolation and
    // timeout. A nested one ignores both, takes the outermost one's isolation, and sets a
    // savepoint numbered from a counter of the connection, e.g. the third nested one gets KX_SP3.
    if (st.txStack.isEmpty()) {
        m_tra = st.start(isolation, lockTimeoutSeconds);
    } else {
        m_isolation = st.txStack.first()->m_isolation;
        m_savepoint = ++st.savepointCounter;
        Status s;
        const QByteArray sql = QByteArray("SAVEPOINT KX_SP") + QByteArray::number(m_savepoint);
        st.attachment()->execute(s.get(), st.ambient(), 0, sql.constData(), SQL_DIALECT_V6, nullptr, nullptr,
                                 nullptr, nullptr);
        s.check();
    }
    // The object is pushed only after the start or savepoint has succeeded, so a throwing
    // constructor leaves the stack unchanged.
    m_active = true;
    st.txStack.append(this);
}

FbTransaction::~FbTransaction()
{
    // Rolls back only if the transaction is still active; after commit this does nothing.
    rollback();
}

Firebird::ITransaction *FbTransaction::handle() const
{
    // A savepoint has no engine handle of its own, so it reports the outermost transaction's
    // handle, or null once the stack is empty.
    if (m_savepoint)
        return m_state->txStack.isEmpty() ? nullptr : m_state->txStack.first()->m_tra;
    return m_tra;
}

bool FbTransaction::isActive() const
{
    return m_active;
}

void FbTransaction::commit()
{
    FbConnectionState &st = *m_state;
    if (!m_active)
        throw FbError(FbErrorKind::Other, QStringLiteral("Die Transaktion ist nicht mehr offen."));
    // Only the innermost open transaction may commit.
    if (st.txStack.isEmpty() || st.txStack.last() != this)
        throw FbError(FbErrorKind::Other, QStringLiteral("Eine innere Transaktion ist noch offen."));
    // Releasing the savepoint keeps its changes inside the enclosing transaction, which decides
    // their fate.
    if (m_savepoint) {
        Status s;
        const QByteArray sql = QByteArray("RELEASE SAVEPOINT KX_SP") + QByteArray::number(m_savepoint);
        st.attachment()->execute(s.get(), st.ambient(), 0, sql.constData(), SQL_DIALECT_V6, nullptr, nullptr,
                                 nullptr, nullptr);
        s.check();
    } else {
        try {
            detail::commitOrThrow(m_tra); // on failure it rolled back
        } catch (...) {
            m_active = false;
            st.txStack.removeAll(this);
            st.unitEnded();
            throw;
        }
    }
    m_active = false;
    st.txStack.removeAll(this);
    st.unitEnded();
}

void FbTransaction::rollback()
{
    if (!m_active)
        return;
    FbConnectionState &st = *m_state;
    // inner transactions still open die with this one
    while (!st.txStack.isEmpty() && st.txStack.last() != this)
        st.txStack.last()->abandon();
    if (m_savepoint) {
        // This runs only while attached and an outer engine transaction exists; its status is not
        // checked, so rollback never throws.
        if (st.att && st.ambient()) {
            Status s;
            const QByteArray sql =
                QByteArray("ROLLBACK TO SAVEPOINT KX_SP") + QByteArray::number(m_savepoint);
            st.att->execute(s.get(), st.ambient(), 0, sql.constData(), SQL_DIALECT_V6, nullptr, nullptr,
                            nullptr, nullptr);
        }
    } else {
        detail::rollbackQuietly(m_tra);
    }
    m_active = false;
    st.txStack.removeAll(this);
    st.unitEnded();
}

void FbTransaction::abandon()
{
    if (!m_active)
        return;
    // A savepoint needs no engine call here: its work goes with whatever the enclosing transaction
    // does next.
    if (!m_savepoint)
        detail::rollbackQuietly(m_tra);
    m_active = false;
    m_state->txStack.removeAll(this);
    m_state->unitEnded();
}

} // namespace kx::db
