/*
 * Prepares a per-user Firebird root folder and hands out the client library's entry points once
 * that root is set up. ensureConfigured picks the root (argument, then KX_FIREBIRD_ROOT, then the
 * default), writes the configuration files, the lock folder and the links to the system Firebird
 * folder, and then points FIREBIRD and FIREBIRD_LOCK at them. master, provider and util configure
 * with the default root on first use and mark the library as started; after that the root can no
 * longer change. The file-scope globals are shared state guarded by g_mutex, and shutdown stops
 * the engine once and releases the cached provider. The server-config and alias helpers only edit
 * files of the root they are given and touch none of that state.
 */
#include "core/db/fbengine.h"

#include "core/db/fberror.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QMutex>
#include <QtCore/QRegularExpression>
#include <QtCore/QSaveFile>
#include <QtCore/QStandardPaths>

#include <firebird/Interface.h>
#include <ibase.h>

#include <dlfcn.h>

namespace kx::db {

namespace {

// Guards every global below; each public accessor locks it before reading or writing them.
QMutex g_mutex;
QString g_root;
QString g_lockDir;
bool g_started = false; // the client library was handed out
// Set by the first effective shutdown() so that later calls return at once.
bool g_shutdown = false;
// Keeps qAddPostRoutine from registering shutdown more than once.
bool g_postRoutineAdded = false;
// Dispatcher fetched lazily by provider(), cached, and released by shutdown().
Firebird::IProvider *g_provider = nullptr;

const char *kServerConfName = "firebird-server.conf";

// The system's Firebird folder (plugins, intl, firebird.msg): next to the client library,
// "<libdir>/firebird/3.0" on Debian.
QString systemFirebirdDir()
{
    Dl_info info{};
    // dladdr on the address of fb_get_master_interface yields the file of the shared library that
    // contains it, so libDir is that library's real folder after canonicalPath resolves symlinks.
    if (dladdr(reinterpret_cast<void *>(&Firebird::fb_get_master_interface), &info) && info.dli_fname) {
        const QString libDir = QFileInfo(QFile::decodeName(info.dli_fname)).canonicalPath();
        const QString dir = libDir + QLatin1String("/firebird/3.0");
        // A folder counts as a Firebird folder only when it has a plugins subfolder.
        if (QFileInfo::exists(dir + QLatin1String("/plugins")))
            return dir;
    }
    // Fallback folders are tried in this order, and the first one with a plugins subfolder wins.
    for (const char *c : {"/usr/lib/x86_64-linux-gnu/firebird/3.0", "/usr/lib/aarch64-linux-gnu/firebird/3.0",
                          "/usr/lib/firebird/3.0", "/opt/firebird"}) {
        if (QFileInfo::exists(QLatin1String(c) + QLatin1String("/plugins")))
            return QLatin1String(c);
    }
    // An empty result makes writeRoot throw an IoError.
    return QString();
}

[[noreturn]] void throwIo(const QString &what)
{
    throw FbError(FbErrorKind::IoError, what);
}

// Writes the file only when its content differs, atomically.
void writeIfChanged(const QString &path, const QByteArray &content)
{
    QFile existing(path);
    // A missing or unreadable file falls through to the write. A file whose content already
    // matches is left untouched.
    if (existing.open(QIODevice::ReadOnly) && existing.readAll() == content)
        return;
    // Closed before QSaveFile writes a temporary file and renames it over the path on commit, so
    // readers never see a half-written file.
    existing.close();
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(content) != content.size() || !f.commit())
        throwIo(QStringLiteral("Die Firebird-Konfiguration kann nicht geschrieben werden: %1").arg(path));
}

void ensureLink(const QString &linkPath, const QString &target)
{
    const QFileInfo fi(linkPath);
    // A link pointing elsewhere is replaced, a missing path gets a new link, and any real file or
    // folder is kept.
    if (fi.isSymLink()) {
        if (fi.symLinkTarget() == target)
            return;
        QFile::remove(linkPath);
    } else if (fi.exists()) {
        return; // a real folder or file placed there on purpose
    }
    // On Unix, QFile::link creates a symbolic link.
    if (!QFile::link(target, linkPath))
        throwIo(QStringLiteral("Verknüpfung kann nicht angelegt werden: %1").arg(linkPath));
}

QByteArray firebirdConf(const QString &root, const QStringList &databaseDirs)
{
    QByteArray c;
    c += "# Firebird configuration of QVS Kornalis. The program writes this file at every start;\n"
         "# changes are overwritten. Server settings of the network-share tool go into\n"
         "# firebird-server.conf, which is included at the end.\n\n";
    // One engine instance per database file across processes: every process of the
    // same user (program instances, the share tool's server) coordinates through the
    // lock folder instead of taking the file exclusively.
    c += "ServerMode = SuperClassic\n";
    // No loopback to a local server: a local path is opened by the embedded engine or fails.
    c += "Providers = Remote, Engine12\n";
    // With no folders, every path is allowed. Otherwise each folder is made absolute and cleaned,
    // and the folders are joined by ';'. For example, {"data", "/srv/db/"} with the working folder
    // /home/u gives "Restrict /home/u/data;/srv/db".
    if (databaseDirs.isEmpty()) {
        c += "DatabaseAccess = Full\n";
    } else {
        QStringList dirs;
        for (const QString &d : databaseDirs)
            dirs << QDir::cleanPath(QDir(d).absolutePath());
        c += "DatabaseAccess = Restrict " + dirs.join(QLatin1Char(';')).toUtf8() + "\n";
    }
    c += "ExternalFileAccess = None\n"
         "UdfAccess = None\n"
         "AuthServer = Srp\n"
         "AuthClient = Srp\n"
         "UserManager = Srp\n"
         // Both ends of every network connection are ours: traffic is always encrypted.
         "WireCrypt = Required\n";
    // The same path that securityDatabase() returns for this root.
    c += "SecurityDatabase = " + QDir::cleanPath(root + QLatin1String("/security3.fdb")).toUtf8() + "\n";
    // The wildcard picks up firebird-server.conf once writeServerConfig has written it into the
    // root.
    c += "\ninclude firebird-server*.conf\n";
    return c;
}

// Registers the UDR plugin. Its module and its config path resolve under $(dir_plugins), which is
// the plugins link that writeRoot creates.
const QByteArray kPluginsConf = "Plugin = UDR {\n"
                                "\tModule = $(dir_plugins)/udr_engine\n"
                                "\tConfig = UDR_config\n"
                                "}\n\n"
                                "Config = UDR_config {\n"
                                "\tpath = $(dir_plugins)/udr\n"
                                "}\n";

void writeRoot(const QString &root, const QStringList &databaseDirs)
{
    const QString lock = root + QLatin1String("/lock");
    if (!QDir().mkpath(root) || !QDir().mkpath(lock))
        throwIo(QStringLiteral("Der Firebird-Ordner kann nicht angelegt werden: %1").arg(root));
    // The lock folder is limited to its owner. The result of setPermissions is not checked.
    QFile::setPermissions(lock, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);

    writeIfChanged(root + QLatin1String("/firebird.conf"), firebirdConf(root, databaseDirs));
    writeIfChanged(root + QLatin1String("/plugins.conf"), kPluginsConf);
    const QString dbConf = root + QLatin1String("/databases.conf");
    // Created only when missing, so aliases added by setDatabaseAlias survive later starts.
    if (!QFileInfo::exists(dbConf))
        writeIfChanged(dbConf, "# Aliases of the network-share tool's server: alias = file\n");

    // The system folder is looked up only after the configuration files are written, so a failure
    // here leaves those files in place.
    const QString sys = systemFirebirdDir();
    if (sys.isEmpty())
        throwIo(QStringLiteral("Die Firebird-Programmdateien wurden nicht gefunden."));
    ensureLink(root + QLatin1String("/plugins"), sys + QLatin1String("/plugins"));
    ensureLink(root + QLatin1String("/intl"), sys + QLatin1String("/intl"));
    // The message file is optional and is linked only when the system folder has one.
    if (QFileInfo::exists(sys + QLatin1String("/firebird.msg")))
        ensureLink(root + QLatin1String("/firebird.msg"), sys + QLatin1String("/firebird.msg"));
}

QString normalised(const QString &path)
{
    // Resolves a relative path against the working folder and removes "." and "..". Roots are
    // compared in this form, so "x/../root" and "root" are the same root.
    return QDir::cleanPath(QDir(path).absolutePath());
}

} // namespace

QString FbEngine::defaultRoot()
{
    QString base = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    // Fallback when Qt reports no generic data location.
    if (base.isEmpty())
        base = QDir::homePath() + QLatin1String("/.local/share");
    // Beside the default data folder ("<XDG data home>/Quorvel Software/QVS Kornalis"), not in
    // it: every folder of the data folder is listed as a school.
    return base + QLatin1String("/Quorvel Software/QVS Kornalis Firebird");
}

QString FbEngine::effectiveRoot(const QString &rootOverride)
{
    // Precedence is the argument, then the environment variable, then the default, and each result
    // is normalised.
    if (!rootOverride.isEmpty())
        return normalised(rootOverride);
    const QString env = qEnvironmentVariable("KX_FIREBIRD_ROOT");
    if (!env.isEmpty())
        return normalised(env);
    return normalised(defaultRoot());
}

QString FbEngine::ensureConfigured(const QString &rootOverride)
{
    // No databaseDirs are set, so this overload writes DatabaseAccess = Full.
    FbEngineOptions o;
    o.root = rootOverride;
    return ensureConfigured(o);
}

QString FbEngine::ensureConfigured(const FbEngineOptions &options)
{
    QMutexLocker lock(&g_mutex);
    const QString root = effectiveRoot(options.root);
    // A repeated call with the same root returns without writing anything, so its databaseDirs do
    // not change firebird.conf. A different root is accepted only until master() has started the
    // library.
    if (!g_root.isEmpty()) {
        if (root == g_root)
            return g_root;
        if (g_started)
            throw FbError(
                FbErrorKind::Other,
                QStringLiteral("Die Datenbank-Engine läuft bereits mit dem Ordner %1.").arg(g_root));
    }
    // If writeRoot throws, g_root and the environment keep their previous values.
    writeRoot(root, options.databaseDirs);
    g_root = root;
    g_lockDir = root + QLatin1String("/lock");
    // The variables are set only after the files exist, so the client library never reads a
    // half-prepared root.
    qputenv("FIREBIRD", QFile::encodeName(g_root));
    qputenv("FIREBIRD_LOCK", QFile::encodeName(g_lockDir));
    return g_root;
}

bool FbEngine::isConfigured()
{
    QMutexLocker lock(&g_mutex);
    return !g_root.isEmpty();
}

QString FbEngine::root()
{
    QMutexLocker lock(&g_mutex);
    return g_root;
}

QString FbEngine::lockDir()
{
    QMutexLocker lock(&g_mutex);
    return g_lockDir;
}

void FbEngine::writeServerConfig(const QString &root, int port, const QString &bindAddress)
{
    QByteArray c = "# Server settings of the network-share tool (written by the tool).\n";
    c += "RemoteServicePort = " + QByteArray::number(port) + "\n";
    // An empty bind address leaves RemoteBindAddress out of the file.
    if (!bindAddress.isEmpty())
        c += "RemoteBindAddress = " + bindAddress.toUtf8() + "\n";
    writeIfChanged(normalised(root) + QLatin1Char('/') + QLatin1String(kServerConfName), c);
}

void FbEngine::removeServerConfig(const QString &root)
{
    // A missing file or a failed removal is ignored.
    QFile::remove(normalised(root) + QLatin1Char('/') + QLatin1String(kServerConfName));
}

void FbEngine::setDatabaseAlias(const QString &root, const QString &alias, const QString &path)
{
    // Aliases start with a letter, digit or underscore and may then also contain '.' and '-'.
    // Blanks and '=' are excluded, so the alias cannot split the "alias = file" line. A path with
    // a newline is rejected because it would add a line.
    static const QRegularExpression aliasRe(QStringLiteral("^[A-Za-z0-9_][A-Za-z0-9_.-]*$"));
    if (!aliasRe.match(alias).hasMatch() || path.contains(QLatin1Char('\n')))
        throw FbError(FbErrorKind::InvalidValue, QStringLiteral("Ungültiger Datenbankname: %1").arg(alias));
    const QString file = normalised(root) + QLatin1String("/databases.conf");
    QFile f(file);
    QStringList lines;
    // A missing file leaves lines empty, and the file is then created with just the new entry.
    if (f.open(QIODevice::ReadOnly))
        lines = QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'));
    f.close();
    QStringList out;
    for (const QString &l : std::as_const(lines)) {
        // The key is the text before the first '='. Non-blank lines whose key equals the alias,
        // ignoring case, are dropped, so the alias ends up exactly once. Comments and blank lines
        // are kept.
        const QString key = l.section(QLatin1Char('='), 0, 0).trimmed();
        if (!l.trimmed().isEmpty() && key.compare(alias, Qt::CaseInsensitive) == 0)
            continue;
        out << l;
    }
    // Trailing blank lines are removed, and the appended empty string ends the file with a
    // newline. For example, "# x\nold = /a\n" with alias OLD and path /b becomes "# x\nOLD =
    // /b\n".
    while (!out.isEmpty() && out.last().trimmed().isEmpty())
        out.removeLast();
    out << QStringLiteral("%1 = %2").arg(alias, QDir::cleanPath(QDir(path).absolutePath())) << QString();
    writeIfChanged(file, out.join(QLatin1Char('\n')).toUtf8());
}

QString FbEngine::securityDatabase(const QString &root)
{
    return normalised(root) + QLatin1String("/security3.fdb");
}

Firebird::IMaster *FbEngine::master()
{
    // Configuring happens before g_mutex is locked here, because ensureConfigured locks the same
    // non-recursive mutex.
    if (!isConfigured())
        ensureConfigured();
    QMutexLocker lock(&g_mutex);
    if (!g_started) {
        g_started = true;
        // The post routine is registered only when a QCoreApplication exists. Without one,
        // shutdown() must be called explicitly.
        if (QCoreApplication::instance() && !g_postRoutineAdded) {
            g_postRoutineAdded = true;
            qAddPostRoutine(&FbEngine::shutdown);
        }
    }
    return Firebird::fb_get_master_interface();
}

Firebird::IProvider *FbEngine::provider()
{
    // master() is called before locking, because it locks g_mutex itself.
    Firebird::IMaster *m = master();
    QMutexLocker lock(&g_mutex);
    if (!g_provider)
        g_provider = m->getDispatcher();
    return g_provider;
}

Firebird::IUtil *FbEngine::util()
{
    // Not cached; each call asks the master again.
    return master()->getUtilInterface();
}

void FbEngine::shutdown()
{
    QMutexLocker lock(&g_mutex);
    // Does nothing before the library was handed out, and does nothing on a second call. g_started
    // stays true afterwards, so ensureConfigured with another root still throws.
    if (!g_started || g_shutdown)
        return;
    g_shutdown = true;
    fb_shutdown(0, fb_shutrsn_app_stopped);
    // The cached provider is released after the engine shutdown and the pointer cleared.
    if (g_provider) {
        g_provider->release();
        g_provider = nullptr;
    }
}

} // namespace kx::db
