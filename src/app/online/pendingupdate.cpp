/*
 * Keeps at most one staged update in two file-scope strings: SetPendingUpdate records it,
 * StartPendingUpdate launches the updater and forgets it, and DropPendingUpdate deletes it.
 */
#include "app/online/pendingupdate.h"

#include "base/childprocess.h"
#include "base/qvfile.h"
#include "online/programupdate.h"

namespace {

QString g_staging;
QString g_progDir;

} // namespace

void SetPendingUpdate(const QString &staging, const QString &progDir)
{
    // A different staging folder replaces the old one, whose files are deleted; setting the same
    // path again keeps them.
    if (!g_staging.isEmpty() && g_staging != staging)
        DeleteDirTree(g_staging);
    g_staging = staging;
    g_progDir = progDir;
}

QString PendingUpdate()
{
    return g_staging;
}

bool StartPendingUpdate(qint64 pid)
{
    if (g_staging.isEmpty())
        return false;
    const QString staging = g_staging;
    const QString progDir = IncludeSlash(g_progDir);
    // Cleared before the start, so even a failed start leaves nothing pending and the folder is
    // not deleted here.
    g_staging.clear();
    g_progDir.clear();
    return StartDetachedProgram(progDir + UpdaterProgramName(), {staging, QString::number(pid)}, progDir).started();
}

void DropPendingUpdate()
{
    if (!g_staging.isEmpty())
        DeleteDirTree(g_staging);
    g_staging.clear();
    g_progDir.clear();
}
