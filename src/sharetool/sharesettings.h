#pragma once
// The fixed names, the texts and the small rules of the network-share tool: where its
// configuration lives, the port field, the address it proposes, the command line.

#include <QtCore/QString>
#include <QtCore/QStringList>

namespace kx::sharetool {

inline constexpr int DefaultSharePort = 12005;

// "QVS KOXA Netzwerkfreigabe": the server's name, and the name of its configuration folder.
QString ShareServerName();
// The name under which the server offers the school database, and its user: "QVS Kornalis".
// The workstations type the same names into their server login data.
QString ShareDatabaseName();
QString ShareUserName();

// The tool's configuration folder, which is also the Firebird root of its server (no trailing
// slash): "QVS KOXA Netzwerkfreigabe" in the maker's folder of the machine-wide application
// data (GetCommonAppDataDir); when this user cannot write there, the same folder below the
// user's own application data.
QString ShareConfigDir();

// The port field as a port: a whole number from 1 to 65534 (the next port is the events
// port), otherwise 12005.
int SharePortFromText(const QString &text);

// The address the workstations reach this machine by: the last IPv4 address of the host's
// name, leaving out loopback addresses (a Linux host name often resolves to 127.0.1.1 only);
// without one, the first IPv4 address of a running network interface that is not a loopback.
// Empty when there is none.
QString HostIPv4Address();

// The command line: argument 1 the school database folder, argument 2 its name.
struct TQVShareArguments
{
    QString dbFolder;
    QString dbName;
    // The folder was given and exists.
    bool folderExists() const;
    // arguments as QCoreApplication::arguments() gives them (the program first).
    static TQVShareArguments fromCommandLine(const QStringList &arguments);
};

// The texts of the tool.
QString AlreadyRunningTitle(); // "KOXA Netzwerkfreigabe"
QString AlreadyRunningText();  // "Das Programm läuft bereits."
QString HintTitle();           // "Hinweis"
QString NoFolderText();        // "Starten Sie die Netzwerkfreigabe über den Menüpunkt ..."
QString PasswordMissingText(); // "Bitte vergeben Sie ein eigenes Passwort, ..."
QString PasswordDashText();    // a password that begins with "-" (the engine cannot store it)
QString StopQuestionText();    // the question before connected sessions are cut off
QString StoppedHintText();     // lbHinweisStart after the server stopped
QString StopWaitText();        // the wait window while a server takes long to end
QString StartWaitText();       // the wait window while a server takes long to answer
QString StopFailedTitle();     // "Fehler beim Stoppen des Datenbankservers"
// Another tool serves from the server folder (rich text naming the folder, and what to do).
QString FolderInUseTitle(); // "Eine andere Netzwerkfreigabe läuft bereits"
QString FolderInUseText(const QString &folder);
// The server folder's lock file cannot be opened or locked (the system error, errno): nothing is
// served, for it cannot be told whether another tool serves from the folder (rich text).
QString FolderLockFailedText(const QString &lockFile, int systemError);

} // namespace kx::sharetool
