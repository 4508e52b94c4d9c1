#pragma once
// The embedded Firebird engine's configuration.
//
// The program runs the embedded engine from a Firebird root of its own: a per-user folder
// (default "<XDG data home>/Quorvel Software/QVS Kornalis Firebird", or $KX_FIREBIRD_ROOT)
// holding our firebird.conf (ServerMode = Super, ...), plugins.conf and links to the system's
// plugins, intl folder and message file. FIREBIRD points there before the client library is
// first used.
//
// A school file is open in one engine process at a time: the engine of the process that opens
// it locks the file for itself, and every other process of the machine (another program window,
// another user's program, the network-share tool's server) is refused until it lets go; several
// desks work on one school through the share tool's server. So no two processes share the
// engine's memory: each process keeps it in a lock folder of its own (FIREBIRD_LOCK), and a
// process killed or stopped at any moment holds up no other.
//
// Every access to the client library goes through master(); the first call configures
// the engine with the default root when ensureConfigured() was not called before.

#include <QtCore/QList>
#include <QtCore/QProcessEnvironment>
#include <QtCore/QString>
#include <QtCore/QStringList>

namespace Firebird {
class IMaster;
class IProvider;
class IUtil;
} // namespace Firebird

namespace kx::db {

class FbError;

struct FbEngineOptions
{
    // Root folder; empty = $KX_FIREBIRD_ROOT, else the per-user default.
    QString root;
    // Folders where databases may live; empty = every path (DatabaseAccess = Full).
    QStringList databaseDirs;
    // Databases are reached only by their aliases in databases.conf (DatabaseAccess = None):
    // the root of the network-share tool's server, which must not open or create any other
    // file. Takes precedence over databaseDirs.
    bool aliasesOnly = false;
};

// One line of databases.conf.
struct FbDatabaseAlias
{
    QString alias; // letters, digits, "_", ".", "-" and single inner blanks ("QVS Kornalis")
    QString file;
};

class FbEngine
{
public:
    // Writes the root (configuration files, links) and sets FIREBIRD. Call before any database
    // use; calling again with the same root is a no-op. This process's lock folder is made (and
    // FIREBIRD_LOCK set) when the engine is first used (master()). Throws FbError (kind IoError) when the root cannot be written, and FbError
    // (kind Other) when the client library was already started with another root. Returns the
    // root in use.
    static QString ensureConfigured(const QString &rootOverride = QString());
    static QString ensureConfigured(const FbEngineOptions &options);

    // The engine turns every file name it is given (UTF-8: Qt writes every file name so) into
    // the process's character set (LC_CTYPE) before it opens the file. Outside a UTF-8 locale
    // (LANG=C, or a German locale the machine has not generated, which falls back to C) a
    // name with an umlaut cannot be turned into it, and the engine refuses the school ("Cannot
    // transliterate character between character sets"). ensureConfigured() and the first use
    // of the engine therefore switch the process's character type to a UTF-8 one when it is
    // not (the locale's own with ".UTF-8", else "C.UTF-8"); the other categories (messages,
    // numbers, sorting) stay as they are. The program needs nothing else of LC_CTYPE: Qt
    // always writes file names in UTF-8.
    //
    // The environment of an engine process that this one starts (the network-share tool's
    // server): this process's environment with FIREBIRD of its engine, the given lock folder (the
    // server's own: it shares no engine memory with this process) and the same UTF-8 character
    // type when this process had to switch to one.
    static QProcessEnvironment engineEnvironment(const QString &lockDir);

    static bool isConfigured();
    // The root and lock folder in use (empty before ensureConfigured(), the lock folder before
    // the engine's first use and when it could not be made).
    static QString root();
    static QString lockDir();
    // Before the engine opens a local database, creates one or runs a service on one: throws
    // FbError (kind IoError) with the German reason when this process has no lock folder (the
    // temporary folder cannot be written). A network school needs none.
    static void requireLockDir();
    // The per-user default root (without $KX_FIREBIRD_ROOT).
    static QString defaultRoot();
    // The root that ensureConfigured() would use for an empty override.
    static QString effectiveRoot(const QString &rootOverride = QString());

    // Server settings for the network-share tool's server that runs from the same root:
    // written to "firebird-server.conf", which our firebird.conf includes. The port is
    // written into the file (a server started with "-p" listens on every interface); an empty
    // bind address listens on every interface; auxPort > 0 is the port of the events channel;
    // tempDir, when given, is the only folder of the server's temporary (sort) files. The server
    // runs no trace sessions.
    static void writeServerConfig(const QString &root, int port, const QString &bindAddress, int auxPort = 0,
                                  const QString &tempDir = QString());
    static void removeServerConfig(const QString &root);
    // databases.conf of the root: alias -> file, for the server's aliases (other aliases stay).
    // Throws FbError (InvalidValue) for an alias or a file name the file cannot hold.
    static void setDatabaseAlias(const QString &root, const QString &alias, const QString &path);
    // databases.conf written anew with exactly these aliases, and the root's security
    // database closed to network connections (by its path too). Throws like setDatabaseAlias.
    static void writeDatabaseAliases(const QString &root, const QList<FbDatabaseAlias> &aliases);
    // Whether databases.conf can hold the alias and the file (the file name is written in
    // double quotes; a quote, a line break or a "$(" macro cannot be written).
    static bool isValidAlias(const QString &alias);
    static bool isValidAliasFile(const QString &file);
    // The server program of the system's Firebird ("/usr/sbin/firebird" on Debian); empty
    // when none is installed.
    static QString serverProgram();
    // The security database of the root (users of the network-share tool's server).
    static QString securityDatabase(const QString &root);
    // The alias of the security database in the server's databases.conf, which the network
    // cannot open: the server's own embedded connections reach it by this name.
    static QString securityDatabaseAlias();

    // The client library's entry points (configure first if needed).
    static Firebird::IMaster *master();
    static Firebird::IProvider *provider();
    static Firebird::IUtil *util();

    // Shuts the engine down (all attachments must be closed). Registered to run when
    // the QCoreApplication is destroyed; safe to call more than once.
    static void shutdown();
};

} // namespace kx::db
