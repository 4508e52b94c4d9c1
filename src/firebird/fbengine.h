#pragma once
// The embedded Firebird engine's configuration.
//
// The program runs the embedded engine from a Firebird root of its own: a per-user folder
// (default "<XDG data home>/Quorvel Software/QVS Kornalis Firebird", or $KX_FIREBIRD_ROOT)
// holding our firebird.conf (ServerMode = SuperClassic, ...), plugins.conf and links to the
// system's plugins, intl folder and message file. FIREBIRD points there before the client
// library is first used.
//
// The lock folder is not the user's: every process of the machine that opens a school file
// (program instances of any user, the network-share tool's server) must coordinate through
// one lock folder, or two engines open the file without seeing each other's locks and lose
// committed updates silently. FIREBIRD_LOCK therefore always names the machine's fixed
// folder sharedLockDir(), whatever HOME, TMPDIR or the XDG folders say. As a second line of
// defence, a database file is opened only through an FbFileGuard (fbfileguard.h), which
// refuses a file that another process has open under a different lock folder.
//
// Every access to the client library goes through master(); the first call configures
// the engine with the default root when ensureConfigured() was not called before.

#include <QtCore/QList>
#include <QtCore/QProcessEnvironment>
#include <QtCore/QString>
#include <QtCore/QStringList>

struct stat;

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
    // Lock folder; empty = the machine's shared one. The program never sets it: only a test
    // that shows how a process with a foreign lock folder is refused does.
    QString lockDir;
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
    // Writes the root (configuration files, links), makes sure the lock folder exists and
    // sets FIREBIRD and FIREBIRD_LOCK. Call before any database use; calling again with the
    // same root and lock folder is a no-op. Throws FbError (kind IoError) when the root cannot
    // be written or the lock folder cannot be used, and FbError (kind Other) when the client
    // library was already started with another root or lock folder. Returns the root in use.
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
    // server): this process's environment with FIREBIRD and FIREBIRD_LOCK of its engine, and
    // the same UTF-8 character type when this process had to switch to one.
    static QProcessEnvironment engineEnvironment();

    static bool isConfigured();
    // The root and lock folder in use (empty before ensureConfigured()).
    static QString root();
    static QString lockDir();
    // The lock folder every process of this machine uses: a fixed folder that no other user
    // may empty. Firebird puts its lock files there with mode 0660 and the group "firebird";
    // users who share a school on one machine must be members of that group, and the folder
    // the superuser's and the group's (mode 2770, made so when the superuser creates it).
    static QString sharedLockDir();
    // Makes sure a lock folder exists and can be used: a real folder, not a link, that this
    // user may read, write and enter and that no other user could empty or fill (owned by this
    // user or the superuser; nobody but the engine's group may write in it, sticky bit or not;
    // on every folder on the way to it others may write only with the sticky bit, links
    // followed). A folder of this user's that others may write is taken from them in place: the
    // superuser's becomes the engine group's (root:firebird 2770), a user's the user's alone
    // (0700); files in it stay. A missing one is created in one step: by the superuser for the
    // engine's group (2770), by a user for the user alone (0700). Throws FbError (kind IoError)
    // with a German message that names the folder and says what to do otherwise.
    static void ensureLockDir(const QString &dir);
    // Before the engine opens a local database: every file of the lock folder in use must be
    // one that no other user could delete (this user's, the superuser's, the engine account's
    // or of the engine's group) and that this user may open. Throws FbError (kind IoError) with
    // a German message that names the file, its owner and what to do otherwise.
    static void checkLockFiles();
    // Whether a file of a lock folder is one that no other user could delete or change: its
    // owner is this user, the superuser or the engine's account, or it has the engine's group
    // where only the group's members can give a file that group. checkLockFiles() refuses every
    // other file, and the lock folder's guard (fblockguard.h) never reads or changes one.
    static bool isTrustedLockFile(const struct ::stat &file, const struct ::stat &folder);
    // An engine error about a file of the lock folder in use ("I/O error during "open" ...")
    // as the German message of checkLockFiles(), the engine's text following as the marked
    // detail; any other error as it is.
    static FbError lockFileError(const FbError &error);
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
