/*
 * Probes a file with a short-lived read-only TSQLiteDb. ProbeSQLiteFile arms the lock wait before
 * open(), so a file still locked afterwards reads InUse rather than Refused.
 */
#include "domain/sqlitefile.h"

#include "domain/sqlitedb.h"

bool SQLiteFileOpens(const QString &fileName, const QString &password)
{
    TSQLiteDb db;
    return db.open(fileName, TSQLiteDb::ReadOnly, password);
}

TQVSQLiteProbe ProbeSQLiteFile(const QString &fileName, const QString &password,
                               const std::function<bool(bool locked)> &lockWait)
{
    TSQLiteDb db;
    db.setLockWait(lockWait);
    if (db.open(fileName, TSQLiteDb::ReadOnly, password))
        return TQVSQLiteProbe::Opens;
    return db.inUse() ? TQVSQLiteProbe::InUse : TQVSQLiteProbe::Refused;
}
