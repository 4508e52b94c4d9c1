#pragma once
// The command line of the network-share tool KOXANetzwerkfreigabe: the main program starts it
// from the program folder with two arguments, the folder of the school database and the school
// database's name, and neither waits for it nor stops it.

#include <QtCore/QString>
#include <QtCore/QStringList>

struct TQVProgramCall
{
    QString program;
    QStringList arguments; // one entry per argument; never joined into one text
};

// "KOXANetzwerkfreigabe"
QString NetworkShareToolName();

// The call that starts the tool: progDir + the tool's name, arguments {dbFolder, dbName}.
TQVProgramCall NetworkShareCall(const QString &progDir, const QString &dbFolder, const QString &dbName);
