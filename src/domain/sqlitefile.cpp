#include "domain/sqlitefile.h"

#include <QtCore/QFile>

#define SQLITE_HAS_CODEC 1
#include <sqlite3.h>

bool SQLiteFileOpens(const QString &fileName, const QString &password)
{
    sqlite3 *db = nullptr;
    const QByteArray path = QFile::encodeName(fileName);
    bool ok = sqlite3_open_v2(path.constData(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK;
    if (ok && !password.isEmpty()) {
        const QByteArray key = password.toUtf8();
        ok = sqlite3_key(db, key.constData(), int(key.size())) == SQLITE_OK;
    }
    // The key is checked only when the first page is read.
    if (ok)
        ok = sqlite3_exec(db, "SELECT count(*) FROM sqlite_master", nullptr, nullptr, nullptr) == SQLITE_OK;
    sqlite3_close_v2(db);
    return ok;
}
