#pragma once
// SQLite files of other programs (pupil imports): whether a file opens, with or without its
// password (SQLCipher). The password prompt is ui/fQVPasswordGetSQLite.h (GetSQLitePassword).

#include <QtCore/QString>

// True when the SQLite file opens with the password (empty: as an unencrypted file) and a
// first read succeeds (SQLCipher reports a wrong key only at the first read).
bool SQLiteFileOpens(const QString &fileName, const QString &password = QString());

// The text GetSQLitePassword returns when the user cancelled.
inline QString SQLitePasswordCancelled()
{
    return QStringLiteral("***Cancel***");
}
