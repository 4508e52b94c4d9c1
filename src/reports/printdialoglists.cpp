/*
 * Reads the parameter dialogs' value lists from the school database, with only the first entry as
 * the fallback, and parses their number fields.
 */
#include "reports/printdialoglists.h"

#include "firebird/fbconnection.h"
#include "firebird/fberror.h"
#include "firebird/dbhelpers.h"
#include "reports/reportsources.h"

QStringList PrintDialogList(const QString &table, const QString &field, const QString &firstEntry)
{
    QStringList list;
    try {
        kx::db::FbConnection *db = TQVReportSources::Connection();
        if (db && db->isConnected()) {
            FillDistinctValues(*db, table, field, list, firstEntry, false);
            return list;
        }
    } catch (const kx::db::FbError &) {
        // A database error drops any partly filled list and falls through to the fallback.
        list.clear();
    }
    if (!firstEntry.isEmpty())
        list << firstEntry;
    return list;
}

int PrintDialogNumber(const QString &text)
{
    bool ok = false;
    // The text is trimmed, so " 12 " reads 12 and "" or "abc" read -1.
    const int n = text.trimmed().toInt(&ok);
    return ok ? n : -1;
}
