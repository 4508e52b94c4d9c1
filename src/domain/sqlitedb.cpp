/*
 * Wraps one SQLite connection and its prepared statements, with German error texts and a wait for
 * locked files. TSQLiteDb opens a file read-only, read-write or creating it, applies an optional
 * key and reads the schema once, so a wrong key already shows at open. Each engine call that may
 * have waited on a lock then calls lockWaitEnded, so the wait callback learns that the wait is
 * over. TSQLiteStatement prepares SQL on a given TSQLiteDb, reports errors through that database's
 * setError, and converts between QVariant and SQLite values. The free helpers read dates and
 * booleans from the loosely typed values SQLite stores.
 */
#include "domain/sqlitedb.h"

#include "base/diskfull.h"
#include "base/qvdate.h"

#include <QtCore/QElapsedTimer>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>

// Defined before the header so that sqlite3.h declares sqlite3_key, which open() uses.
#define SQLITE_HAS_CODEC 1
#include <sqlite3.h>

TSQLiteDb::~TSQLiteDb()
{
    close();
}

bool TSQLiteDb::open(const QString &fileName, Mode mode, const QString &password)
{
    // Any earlier connection is closed and the error, in-use and wait flags are reset, so a failed
    // open leaves no handle behind.
    close();
    m_error.clear();
    m_inUse = false;
    m_lockWaiting = false;
    int flags = SQLITE_OPEN_READONLY;
    if (mode == ReadWrite)
        flags = SQLITE_OPEN_READWRITE;
    else if (mode == Create)
        flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE;
    m_fileName = fileName;
    const QByteArray path = QFile::encodeName(fileName);
    // On failure SQLite normally still returns a handle carrying the message, which close() then
    // frees; a null handle means none could be allocated.
    if (sqlite3_open_v2(path.constData(), &m_db, flags, nullptr) != SQLITE_OK) {
        if (m_db)
            setError(QString::fromUtf8(sqlite3_errmsg(m_db)));
        else
            m_error = QStringLiteral("out of memory");
        close();
        return false;
    }
    // Extended result codes are switched on; setError masks them back to the primary code to
    // recognise busy or locked files.
    sqlite3_extended_result_codes(m_db, 1);
    // The busy handler is installed here only when a wait callback was set before open;
    // setLockWait covers a later change.
    if (m_waiting)
        sqlite3_busy_handler(m_db, &TSQLiteDb::busyHandler, this);
    // The key has to be applied before the first read of the file.
    if (!password.isEmpty()) {
        const QByteArray key = password.toUtf8();
        if (sqlite3_key(m_db, key.constData(), int(key.size())) != SQLITE_OK) {
            setError(QString::fromUtf8(sqlite3_errmsg(m_db)));
            close();
            return false;
        }
    }
    // A wrong key or a file that is no database shows only when the first page is read.
    const int rc = sqlite3_exec(m_db, "SELECT count(*) FROM sqlite_master", nullptr, nullptr, nullptr);
    // The schema read may have waited on a lock, so the wait callback is told that the wait has
    // ended.
    lockWaitEnded();
    if (rc != SQLITE_OK) {
        setError(QString::fromUtf8(sqlite3_errmsg(m_db)));
        close();
        return false;
    }
    return true;
}

void TSQLiteDb::setLockWait(std::function<bool(bool locked)> waiting, int milliseconds)
{
    m_waiting = std::move(waiting);
    m_waitMs = milliseconds;
    // A null function removes the handler from an open connection; otherwise it is installed now.
    if (m_db)
        sqlite3_busy_handler(m_db, m_waiting ? &TSQLiteDb::busyHandler : nullptr, this);
}

// SQLite calls this while the file is locked: returning 1 retries and 0 gives up, so the call
// fails as busy. The first call of a wait starts the clock. Each retry asks the callback with
// true, which can end the wait early by returning false, and then sleeps 50 ms. Example: m_waitMs
// 2000 allows about 40 retries.
int TSQLiteDb::busyHandler(void *self, int)
{
    auto *db = static_cast<TSQLiteDb *>(self);
    if (!db->m_lockWaiting) {
        db->m_lockWaiting = true;
        db->m_waitClock.start();
    }
    if (db->m_waitClock.elapsed() >= db->m_waitMs)
        return 0;
    if (db->m_waiting && !db->m_waiting(true))
        return 0;
    sqlite3_sleep(50);
    return 1;
}

// Calls the callback with false once after a wait, for instance to hide a waiting notice. Nothing
// happens when the last call did not wait.
void TSQLiteDb::lockWaitEnded()
{
    if (!m_lockWaiting)
        return;
    m_lockWaiting = false;
    if (m_waiting)
        m_waiting(false);
}

void TSQLiteDb::close()
{
    if (m_db) {
        // close_v2 lets statements that are still alive be finalized later; the handle is dropped
        // here either way.
        sqlite3_close_v2(m_db);
        m_db = nullptr;
    }
}

bool TSQLiteDb::exec(const QString &sql)
{
    if (!m_db) {
        m_error = QStringLiteral("Die Datei ist nicht geöffnet.");
        return false;
    }
    // SQLite allocates msg only on an error, and sqlite3_free accepts null.
    char *msg = nullptr;
    const int rc = sqlite3_exec(m_db, sql.toUtf8().constData(), nullptr, nullptr, &msg);
    lockWaitEnded();
    if (rc != SQLITE_OK) {
        setError(msg ? QString::fromUtf8(msg) : QString::fromUtf8(sqlite3_errmsg(m_db)));
        sqlite3_free(msg);
        return false;
    }
    return true;
}

QString TSQLiteDb::tableName(const QString &name)
{
    // Looks the table up without regard to case and returns its stored spelling, or empty text
    // when no such table exists.
    TSQLiteStatement st(*this, QStringLiteral("SELECT name FROM sqlite_master WHERE type='table' AND lower(name)=lower(:n)"));
    st.bind(QStringLiteral("n"), name);
    return st.step() ? st.value(0).toString() : QString();
}

QStringList TSQLiteDb::columns(const QString &table)
{
    QStringList names;
    const QString real = tableName(table);
    if (real.isEmpty())
        return names;
    // Embedded double quotes are doubled to quote the name as an identifier. LIMIT 0 lets the
    // prepared statement give the column names without reading any rows.
    QString quoted = real;
    quoted.replace(QStringLiteral("\""), QStringLiteral("\"\""));
    TSQLiteStatement st(*this, QStringLiteral("SELECT * FROM \"") + quoted + QStringLiteral("\" LIMIT 0"));
    for (int i = 0; i < st.columnCount(); ++i)
        names << st.columnName(i);
    return names;
}

// ---------------------------------------------------------------------------------------------

TSQLiteStatement::TSQLiteStatement(TSQLiteDb &db, const QString &sql) : m_db(db)
{
    // A statement on a closed database fails at once; every later call on it returns false or an
    // empty value.
    if (!db.handle()) {
        db.setError(QStringLiteral("Die Datei ist nicht geöffnet."));
        m_failed = true;
        return;
    }
    const QByteArray text = sql.toUtf8();
    const int rc = sqlite3_prepare_v2(db.handle(), text.constData(), int(text.size()), &m_stmt, nullptr);
    db.lockWaitEnded();
    if (rc != SQLITE_OK) {
        db.setError(QString::fromUtf8(sqlite3_errmsg(db.handle())));
        m_stmt = nullptr;
        m_failed = true;
        return;
    }
    // Column names are cached when the statement is prepared, so columnCount, columnName and
    // columnIndex work before the first step.
    const int n = sqlite3_column_count(m_stmt);
    for (int i = 0; i < n; ++i)
        m_names << QString::fromUtf8(sqlite3_column_name(m_stmt, i));
}

TSQLiteStatement::~TSQLiteStatement()
{
    if (m_stmt)
        sqlite3_finalize(m_stmt);
}

bool TSQLiteStatement::bind(const QString &name, const QVariant &value)
{
    if (!m_stmt)
        return false;
    // Names are passed without the colon. An unknown name gives index 0 and returns false without
    // setting an error text.
    const QByteArray key = QByteArray(":") + name.toUtf8();
    const int pos = sqlite3_bind_parameter_index(m_stmt, key.constData());
    return pos > 0 && bind(pos, value);
}

bool TSQLiteStatement::bind(int position, const QVariant &value)
{
    if (!m_stmt)
        return false;
    int rc = SQLITE_OK;
    // Invalid or null values, and invalid dates below, are bound as SQL NULL.
    if (!value.isValid() || value.isNull()) {
        rc = sqlite3_bind_null(m_stmt, position);
    } else {
        switch (value.typeId()) {
        case QMetaType::Bool:
            rc = sqlite3_bind_int(m_stmt, position, value.toBool() ? 1 : 0);
            break;
        case QMetaType::Int:
        case QMetaType::UInt:
        case QMetaType::LongLong:
        case QMetaType::ULongLong:
        case QMetaType::Short:
        case QMetaType::UShort:
        case QMetaType::Long:
        case QMetaType::ULong:
            // Every integer kind is bound as a 64-bit integer.
            rc = sqlite3_bind_int64(m_stmt, position, value.toLongLong());
            break;
        case QMetaType::Double:
        case QMetaType::Float:
            rc = sqlite3_bind_double(m_stmt, position, value.toDouble());
            break;
        case QMetaType::QDate: {
            const QDate d = value.toDate();
            if (!d.isValid()) {
                rc = sqlite3_bind_null(m_stmt, position);
                break;
            }
            // Dates are stored as yyyy-MM-dd text, which SQLiteDateValue reads back from the first
            // ten characters. SQLITE_TRANSIENT makes SQLite copy the bytes, since t goes out of
            // scope after the case.
            const QByteArray t = d.toString(Qt::ISODate).toUtf8();
            rc = sqlite3_bind_text(m_stmt, position, t.constData(), int(t.size()), SQLITE_TRANSIENT);
            break;
        }
        case QMetaType::QDateTime: {
            const QByteArray t = value.toDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")).toUtf8();
            rc = sqlite3_bind_text(m_stmt, position, t.constData(), int(t.size()), SQLITE_TRANSIENT);
            break;
        }
        case QMetaType::QByteArray: {
            const QByteArray b = value.toByteArray();
            rc = sqlite3_bind_blob64(m_stmt, position, b.constData(), sqlite3_uint64(b.size()), SQLITE_TRANSIENT);
            break;
        }
        default: {
            // Any other type is bound as its string form, so a type without a string conversion
            // binds as empty text.
            const QByteArray t = value.toString().toUtf8();
            rc = sqlite3_bind_text(m_stmt, position, t.constData(), int(t.size()), SQLITE_TRANSIENT);
            break;
        }
        }
    }
    if (rc != SQLITE_OK) {
        m_db.setError(QString::fromUtf8(sqlite3_errmsg(m_db.handle())));
        return false;
    }
    return true;
}

// Returns true for each result row. At the end it returns false without an error; on failure it
// returns false, sets m_failed and stores the error.
bool TSQLiteStatement::step()
{
    if (!m_stmt)
        return false;
    const int rc = sqlite3_step(m_stmt);
    m_db.lockWaitEnded();
    if (rc == SQLITE_ROW)
        return true;
    if (rc != SQLITE_DONE) {
        m_failed = true;
        m_db.setError(QString::fromUtf8(sqlite3_errmsg(m_db.handle())));
    }
    return false;
}

bool TSQLiteStatement::run()
{
    // m_failed is reset for this run and set again by step() on an engine error. reset()
    // afterwards also clears the bindings, so values must be bound again before the next run().
    m_failed = m_stmt == nullptr;
    step();
    const bool ok = !m_failed;
    reset();
    return ok;
}

void TSQLiteStatement::reset()
{
    if (m_stmt) {
        sqlite3_reset(m_stmt);
        sqlite3_clear_bindings(m_stmt);
    }
}

int TSQLiteStatement::columnCount() const
{
    return int(m_names.size());
}

QString TSQLiteStatement::columnName(int i) const
{
    return m_names.value(i);
}

int TSQLiteStatement::columnIndex(const QString &name) const
{
    for (int i = 0; i < m_names.size(); ++i) {
        if (m_names.at(i).compare(name, Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

QVariant TSQLiteStatement::value(int i) const
{
    if (!m_stmt || i < 0 || i >= m_names.size())
        return QVariant();
    // NULL and any unknown storage class give an invalid QVariant. Integers come back as qint64,
    // whatever type was bound.
    switch (sqlite3_column_type(m_stmt, i)) {
    case SQLITE_INTEGER:
        return QVariant(qint64(sqlite3_column_int64(m_stmt, i)));
    case SQLITE_FLOAT:
        return QVariant(sqlite3_column_double(m_stmt, i));
    case SQLITE_TEXT: {
        const auto *text = reinterpret_cast<const char *>(sqlite3_column_text(m_stmt, i));
        return QVariant(QString::fromUtf8(text, sqlite3_column_bytes(m_stmt, i)));
    }
    case SQLITE_BLOB: {
        const int n = sqlite3_column_bytes(m_stmt, i);
        const auto *data = static_cast<const char *>(sqlite3_column_blob(m_stmt, i));
        return QVariant(QByteArray(data, n));
    }
    default:
        return QVariant();
    }
}

QVariant TSQLiteStatement::value(const QString &name) const
{
    // An unknown name gives index -1 and therefore an invalid QVariant.
    return value(columnIndex(name));
}

// ---------------------------------------------------------------------------------------------

QDate SQLiteDateValue(const QVariant &v)
{
    if (!v.isValid() || v.isNull())
        return QDate();
    switch (v.typeId()) {
    case QMetaType::QDate:
        return v.toDate();
    case QMetaType::QDateTime:
        return v.toDateTime().date();
    case QMetaType::LongLong:
    case QMetaType::Int:
    case QMetaType::Double: {
        // Numbers above 1,000,000 and below 5,373,484 are read as Julian days, with +0.5 rounding
        // to the nearest day: 2460000.4 gives day 2460000 and 2460000.6 gives day 2460001. Numbers
        // from 1 up to 1,000,000 count whole days after the base day below, so 45000.7 gives 45000
        // days. Any other number gives an invalid date.
        const double n = v.toDouble();
        if (n > 1000000.0 && n < 5373484.0) // a Julian day
            return QDate::fromJulianDay(qint64(n + 0.5));
        if (n >= 1.0 && n < 2958466.0)
            return QDate(1899, 12, 30).addDays(qint64(n));
        return QDate();
    }
    default:
        break;
    }
    const QString text = v.toString().trimmed();
    if (text.isEmpty())
        return QDate();
    // Text written by bind() starts with yyyy-MM-dd, and a date-time text is cut to its first ten
    // characters; any other form goes to TextToDate.
    const QDate iso = QDate::fromString(text.left(10), QStringLiteral("yyyy-MM-dd"));
    if (iso.isValid())
        return iso;
    return TextToDate(text);
}

QVariant SQLiteBoolValue(const QVariant &v)
{
    if (!v.isValid() || v.isNull())
        return QVariant();
    switch (v.typeId()) {
    case QMetaType::Bool:
        return v.toBool();
    case QMetaType::LongLong:
    case QMetaType::Int:
    case QMetaType::Double:
        return v.toDouble() != 0.0;
    default:
        break;
    }
    // Text is trimmed and compared in upper case, so " ja " counts as true. Words not listed give
    // an invalid QVariant rather than false, as do empty text and null.
    const QString t = v.toString().trimmed().toUpper();
    if (t.isEmpty())
        return QVariant();
    if (t == QLatin1String("TRUE") || t == QLatin1String("T") || t == QLatin1String("J") ||
        t == QLatin1String("JA") || t == QLatin1String("Y") || t == QLatin1String("YES") || t == QLatin1String("1") ||
        t == QLatin1String("-1") || t == QLatin1String("WAHR"))
        return true;
    if (t == QLatin1String("FALSE") || t == QLatin1String("F") || t == QLatin1String("N") ||
        t == QLatin1String("NEIN") || t == QLatin1String("NO") || t == QLatin1String("0") ||
        t == QLatin1String("FALSCH"))
        return false;
    return QVariant();
}

void TSQLiteDb::setError(const QString &text)
{
    // Masking the extended code with 0xff gives the primary code. m_inUse is recomputed on every
    // error, so it reflects only the latest failure.
    const int code = m_db ? sqlite3_errcode(m_db) & 0xff : SQLITE_OK;
    m_inUse = code == SQLITE_BUSY || code == SQLITE_LOCKED;
    // A full disk replaces the engine message with DiskFullText for this file.
    m_error = diskFull() ? DiskFullText(m_fileName) : text;
}

QString SQLiteFileInUseText(const QString &fileName)
{
    return QStringLiteral("Die Datei „%1“ wird von einem anderen Programm verwendet. Bitte schließen Sie sie "
                          "dort und versuchen Sie es dann noch einmal.")
        .arg(QFileInfo(fileName).fileName());
}

bool TSQLiteDb::diskFull() const
{
    // A full disk is recognised either from SQLite's own full code or from the system error number
    // of the last call.
    return m_db && (sqlite3_errcode(m_db) == SQLITE_FULL || IsDiskFullError(sqlite3_system_errno(m_db)));
}
