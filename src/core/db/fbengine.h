#pragma once
// The embedded Firebird engine's configuration.
//
// The program runs the embedded engine from a Firebird root of its own: a per-user folder
// (default "<XDG data home>/Quorvel Software/QVS Kornalis Firebird", or $KX_FIREBIRD_ROOT)
// holding our firebird.conf (ServerMode = SuperClassic, ...), plugins.conf, links to the
// system's plugins, intl folder and message file, and the lock folder "lock". FIREBIRD and
// FIREBIRD_LOCK point there before the client library is first used, so that every
// program instance and the network-share tool's server of the same user share one lock
// folder and therefore one database file safely. (Two engines with different lock folders
// on one file do not see each other's locks and lose committed updates silently.)
//
// Every access to the client library goes through master(); the first call configures
// the engine with the default root when ensureConfigured() was not called before.

#include <QtCore/QString>
#include <QtCore/QStringList>

namespace Firebird {
class IMaster;
class IProvider;
class IUtil;
} // namespace Firebird

namespace kx::db {

struct FbEngineOptions
{
    // Root folder; empty = $KX_FIREBIRD_ROOT, else the per-user default.
    QString root;
    // Folders where databases may live; empty = every path (DatabaseAccess = Full).
    QStringList databaseDirs;
};

class FbEngine
{
public:
    // Writes the root (configuration files, links, lock folder) and sets FIREBIRD and
    // FIREBIRD_LOCK. Call before any database use; calling again with the same root is a
    // no-op. Throws FbError (kind IoError) when the root cannot be written, and FbError
    // (kind Other) when the client library was already started with another root.
    // Returns the root in use.
    static QString ensureConfigured(const QString &rootOverride = QString());
    static QString ensureConfigured(const FbEngineOptions &options);

    static bool isConfigured();
    // The root and lock folder in use (empty before ensureConfigured()).
    static QString root();
    static QString lockDir();
    // The per-user default root (without $KX_FIREBIRD_ROOT).
    static QString defaultRoot();
    // The root that ensureConfigured() would use for an empty override.
    static QString effectiveRoot(const QString &rootOverride = QString());

    // Server settings for the network-share tool's server that runs from the same root:
    // written to "firebird-server.conf", which our firebird.conf includes. The port is
    // written into the file (a server started with "-p" listens on every interface).
    static void writeServerConfig(const QString &root, int port, const QString &bindAddress);
    static void removeServerConfig(const QString &root);
    // databases.conf of the root: alias -> file, for the server's aliases.
    static void setDatabaseAlias(const QString &root, const QString &alias, const QString &path);
    // The security database of the root (users of the network-share tool's server).
    static QString securityDatabase(const QString &root);

    // The client library's entry points (configure first if needed).
    static Firebird::IMaster *master();
    static Firebird::IProvider *provider();
    static Firebird::IUtil *util();

    // Shuts the engine down (all attachments must be closed). Registered to run when
    // the QCoreApplication is destroyed; safe to call more than once.
    static void shutdown();
};

} // namespace kx::db
