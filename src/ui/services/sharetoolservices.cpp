/*
 * Builds the launch description of the share tool: the program path, plus the two database
 * arguments as separate list entries.
 */
#include "ui/services/sharetoolservices.h"

#include "base/qvfile.h"

QString NetworkShareToolName()
{
    return QStringLiteral("KOXANetzwerkfreigabe");
}

TQVProgramCall NetworkShareCall(const QString &progDir, const QString &dbFolder, const QString &dbName)
{
    return {IncludeSlash(progDir) + NetworkShareToolName(), {dbFolder, dbName}};
}
