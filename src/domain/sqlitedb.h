#pragma once
// A small layer on SQLite (through SQLCipher) for the program's own SQLite files (the staging
// table of the pupil import, the exchange file) and the SQLite files of other programs that the
// imports read. Values are QVariants: NULL an invalid QVariant, whole numbers qint64, real
// numbers double, texts QString, BLOBs QByteArray. Dates are written as ISO texts
// ("yyyy-MM-dd"), Booleans as 0/1.
//
//     TSQLiteDb db;
//     if (!db.open(file, TSQLiteDb::ReadOnly, password)) show(db.errorString());
//     TSQLiteStatement st(db, "SELECT * FROM Schueler");
//     while (st.step()) use(st.value("Name"));
//
// Errors never throw: open(), exec() and step() return false and errorString() tells why (the
// engine's text). Nothing here shows anything.
//
// A file that another program holds locked (it writes to it, or keeps it for itself: SQLite's
// lock on the file, SQLITE_BUSY) fails at once, unless setLockWait() was given a callback: then
// open(), exec() and step() wait for the lock up to kSQLiteLockWaitMs, calling the callback
// with true about every 50 ms meanwhile (a wait window; false from it gives up) and once with
// false when the waiting call returns. A wait that ends without the file is told by inUse().

#include <QtCore/QDate>
#include <QtCore/QElapsedTimer>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtCore/QVariant>

#include <functional>

struct sqlite3;
struct sqlite3_stmt;

// How long an import waits for a file that another program holds locked.
constexpr int kSQLiteLockWaitMs = 5000;

// The message when a file stayed locked by another program: "Die Datei „…“ wird von einem
// anderen Programm verwendet. …" (the file's name only).
QString SQLiteFileInUseText(const QString &fileName);

class TSQLiteDb
{
public:
    enum Mode
    {
        ReadOnly,
        ReadWrite,
        Create, // read-write, the file created when missing
    };

    TSQLiteDb() = default;
    ~TSQLiteDb();
    TSQLiteDb(const TSQLiteDb &) = delete;
    TSQLiteDb &operator=(const TSQLiteDb &) = delete;

    // Opens the file; with a password as an SQLCipher file. A wrong password or a file that is
    // no database fails here (the first page is read at once).
    bool open(const QString &fileName, Mode mode, const QString &password = QString());
    void close();
    bool isOpen() const { return m_db != nullptr; }
    QString errorString() const { return m_error; }
    // Waits for a file that another program holds locked (see above); call before open().
    void setLockWait(std::function<bool(bool locked)> waiting, int milliseconds = kSQLiteLockWaitMs);
    // True when the last failure was another program's lock on the file.
    bool inUse() const { return m_inUse; }
    // True when the last failure was a full disk (or a file grown to its limit).
    bool diskFull() const;
    sqlite3 *handle() const { return m_db; }

    // Runs statements without result rows.
    bool exec(const QString &sql);
    bool begin() { return exec(QStringLiteral("BEGIN")); }
    bool commit() { return exec(QStringLiteral("COMMIT")); }
    bool rollback() { return exec(QStringLiteral("ROLLBACK")); }

    // The table's name as the file spells it (letter case ignored), or empty.
    QString tableName(const QString &name);
    bool tableExists(const QString &name) { return !tableName(name).isEmpty(); }
    // The table's columns in order.
    QStringList columns(const QString &table);

    // The engine's text of the last failure; a full disk is said in German instead, naming the
    // file's folder.
    void setError(const QString &text);

    // The end of a call that may have waited for the lock (tells the callback).
    void lockWaitEnded();

private:
    static int busyHandler(void *self, int count);

    sqlite3 *m_db = nullptr;
    QString m_fileName;
    QString m_error;
    bool m_inUse = false;
    std::function<bool(bool locked)> m_waiting;
    int m_waitMs = kSQLiteLockWaitMs;
    bool m_lockWaiting = false; // a call waits for the lock
    QElapsedTimer m_waitClock;
};

class TSQLiteStatement
{
public:
    TSQLiteStatement(TSQLiteDb &db, const QString &sql);
    ~TSQLiteStatement();
    TSQLiteStatement(const TSQLiteStatement &) = delete;
    TSQLiteStatement &operator=(const TSQLiteStatement &) = delete;

    bool isValid() const { return m_stmt != nullptr; }

    // Parameters ":name" (or by position from 1). QDate binds its ISO text, bool 0/1.
    bool bind(const QString &name, const QVariant &value);
    bool bind(int position, const QVariant &value);
    // Runs or moves to the next row: true while there is a row. False at the end and on an
    // error (failed() then tells).
    bool step();
    bool failed() const { return m_failed; }
    // Runs a statement without rows once and makes it ready for the next run.
    bool run();
    void reset();

    int columnCount() const;
    QString columnName(int i) const;
    int columnIndex(const QString &name) const; // letter case ignored; -1 when absent
    QVariant value(int i) const;
    QVariant value(const QString &name) const;

private:
    TSQLiteDb &m_db;
    sqlite3_stmt *m_stmt = nullptr;
    bool m_failed = false;
    QStringList m_names;
};

// Tolerant readings of values from other programs' SQLite files.
// A date: ISO text with or without time ("2011-05-03", "2011-05-03 10:00:00",
// "2011-05-03T10:00:00"), a German date text, a Julian day number (above 1,000,000) or a day
// number of the old date serials (1899-12-30 + n). Invalid when none of them.
QDate SQLiteDateValue(const QVariant &v);
// A truth value: numbers (not 0 = true), "True"/"False", "T"/"F", "J"/"N", "Y"/"N", "1"/"0".
// Invalid QVariant when the value is empty or none of them.
QVariant SQLiteBoolValue(const QVariant &v);
