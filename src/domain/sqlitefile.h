#pragma once
// SQLite files of other programs (pupil imports): whether a file opens, with or without its
// password (SQLCipher). The password prompt is ui/fQVPasswordGetSQLite.h (GetSQLitePassword).

#include <QtCore/QString>

#include <functional>

// True when the SQLite file opens with the password (empty: as an unencrypted file) and a
// first read succeeds (SQLCipher reports a wrong key only at the first read).
bool SQLiteFileOpens(const QString &fileName, const QString &password = QString());

// The same, telling a file that another program holds locked apart from one that does not open:
// while it is locked the probe waits for it (domain/sqlitedb.h, TSQLiteDb::setLockWait).
enum class TQVSQLiteProbe
{
    Opens,
    Refused, // no database, or the password is missing or wrong
    InUse,   // another program kept it locked
};
TQVSQLiteProbe ProbeSQLiteFile(const QString &fileName, const QString &password,
                               const std::function<bool(bool locked)> &lockWait);

// The text GetSQLitePassword returns when the user cancelled.
inline QString SQLitePasswordCancelled()
{
    return QStringLiteral("***Cancel***");
}
// The text GetSQLitePassword returns when another program kept the file locked (the reader
// then says so, SQLiteFileInUseText).
inline QString SQLiteFileInUseAnswer()
{
    return QStringLiteral("***InUse***");
}
