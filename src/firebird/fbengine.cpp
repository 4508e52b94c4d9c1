#include "firebird/fbengine.h"

#include "base/filewriter.h"
#include "base/qvfile.h"
#include "firebird/fbdbcrypt.h"
#include "firebird/fberror.h"
#include "dbcrypt/dbcryptkey.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QMutex>
#include <QtCore/QRegularExpression>
#include <QtCore/QStandardPaths>

#include <firebird/Interface.h>
#include <ibase.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kx::db {

namespace {

QMutex g_mutex;
QString g_root;
QString g_lockDir;
bool g_started = false; // the client library was handed out
bool g_shutdown = false;
bool g_postRoutineAdded = false;
Firebird::IProvider *g_provider = nullptr;

const char *kServerConfName = "firebird-server.conf";

// One folder for the whole machine, outside every user's home and independent of TMPDIR.
// /var/tmp is kept across reboots (stale lock files do no harm: the engine initialises them
// again) and is not a login session's private folder.
const char *kSharedLockDir = "/var/tmp/qvs-kornalis-firebird";

// The system's Firebird folder (plugins, intl, firebird.msg): next to the client library,
// "<libdir>/firebird/3.0" on Debian.
QString systemFirebirdDir()
{
    Dl_info info{};
    if (dladdr(reinterpret_cast<void *>(&Firebird::fb_get_master_interface), &info) && info.dli_fname) {
        const QString libDir = QFileInfo(QFile::decodeName(info.dli_fname)).canonicalPath();
        const QString dir = libDir + QLatin1String("/firebird/3.0");
        if (QFileInfo::exists(dir + QLatin1String("/plugins")))
            return dir;
    }
    for (const char *c : {"/usr/lib/x86_64-linux-gnu/firebird/3.0", "/usr/lib/aarch64-linux-gnu/firebird/3.0",
                          "/usr/lib/firebird/3.0", "/opt/firebird"}) {
        if (QFileInfo::exists(QLatin1String(c) + QLatin1String("/plugins")))
            return QLatin1String(c);
    }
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
    if (existing.open(QIODevice::ReadOnly) && existing.readAll() == content)
        return;
    existing.close();
    QString why;
    if (!WriteFileWhole(path, content, &why))
        throwIo(QStringLiteral("Die Firebird-Konfiguration kann nicht geschrieben werden: %1").arg(why));
}

void ensureLink(const QString &linkPath, const QString &target)
{
    const QFileInfo fi(linkPath);
    if (fi.isSymLink()) {
        if (fi.symLinkTarget() == target)
            return;
        QFile::remove(linkPath);
    } else if (fi.exists()) {
        return; // a real folder or file placed there on purpose
    }
    if (!QFile::link(target, linkPath))
        throwIo(QStringLiteral("Verknüpfung kann nicht angelegt werden: %1").arg(linkPath));
}

QByteArray firebirdConf(const QString &root, const FbEngineOptions &options)
{
    const QStringList &databaseDirs = options.databaseDirs;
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
    if (options.aliasesOnly) {
        // only the aliases of databases.conf: no other file can be opened or created
        c += "DatabaseAccess = None\n";
    } else if (databaseDirs.isEmpty()) {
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
    c += "SecurityDatabase = " + QDir::cleanPath(root + QLatin1String("/security3.fdb")).toUtf8() + "\n";
    // Encrypted schools: the key holder takes the database passwords from the client's key
    // callback (fbdbcrypt.h); without the plugin module no school can be encrypted or opened
    // encrypted.
    if (!FbDatabaseCrypt::pluginModule().isEmpty())
        c += QByteArray("KeyHolderPlugin = ") + kx::dbcrypt::kKeyHolderName + "\n";
    c += "\ninclude firebird-server*.conf\n";
    return c;
}

QByteArray pluginsConf()
{
    QByteArray c = "Plugin = UDR {\n"
                   "\tModule = $(dir_plugins)/udr_engine\n"
                   "\tConfig = UDR_config\n"
                   "}\n\n"
                   "Config = UDR_config {\n"
                   "\tpath = $(dir_plugins)/udr\n"
                   "}\n";
    // Our database-crypt plugin and key holder live in one module (src/dbcrypt).
    const QString module = FbDatabaseCrypt::pluginModule();
    if (!module.isEmpty()) {
        const QByteArray path = QFile::encodeName(module);
        for (const char *name : {kx::dbcrypt::kPluginName, kx::dbcrypt::kKeyHolderName})
            c += QByteArray("\nPlugin = ") + name + " {\n\tModule = " + path + "\n}\n";
    }
    return c;
}

void writeRoot(const QString &root, const FbEngineOptions &options)
{
    if (!QDir().mkpath(root))
        throwIo(QStringLiteral("Der Firebird-Ordner kann nicht angelegt werden: %1").arg(root));

    writeIfChanged(root + QLatin1String("/firebird.conf"), firebirdConf(root, options));
    writeIfChanged(root + QLatin1String("/plugins.conf"), pluginsConf());
    const QString dbConf = root + QLatin1String("/databases.conf");
    if (!QFileInfo::exists(dbConf))
        writeIfChanged(dbConf, "# Aliases of the network-share tool's server: alias = file\n");

    const QString sys = systemFirebirdDir();
    if (sys.isEmpty())
        throwIo(QStringLiteral("Die Firebird-Programmdateien wurden nicht gefunden."));
    ensureLink(root + QLatin1String("/plugins"), sys + QLatin1String("/plugins"));
    ensureLink(root + QLatin1String("/intl"), sys + QLatin1String("/intl"));
    if (QFileInfo::exists(sys + QLatin1String("/firebird.msg")))
        ensureLink(root + QLatin1String("/firebird.msg"), sys + QLatin1String("/firebird.msg"));
}

[[noreturn]] void throwLockDir(const QString &dir, const QString &reason)
{
    throwIo(QStringLiteral("Der gemeinsame Sperrordner der Datenbank-Engine (%1) kann nicht benutzt "
                           "werden: %2")
                .arg(dir, reason));
}

// Checks an existing lock folder; false when there is none.
bool checkLockDir(const QString &dir)
{
    const QByteArray path = QFile::encodeName(dir);
    struct stat st = {};
    if (::lstat(path.constData(), &st) != 0) {
        if (errno == ENOENT)
            return false;
        throwLockDir(dir, QString::fromLocal8Bit(std::strerror(errno)));
    }
    if (S_ISLNK(st.st_mode) || !S_ISDIR(st.st_mode))
        throwLockDir(dir, QStringLiteral("Unter diesem Namen liegt kein Ordner."));
    if (::access(path.constData(), R_OK | W_OK | X_OK) != 0)
        throwLockDir(dir, QStringLiteral("Es fehlen die Zugriffsrechte."));
    return true;
}

} // namespace

void FbEngine::ensureLockDir(const QString &dir)
{
    if (checkLockDir(dir))
        return;
    // Made under a name of its own, opened up for every user (the umask would take rights
    // away) and then renamed into place in one step: a process that looks at the same time
    // sees no folder or the finished one, and a folder made by another process meanwhile
    // stays as it is.
    const QString parent = QFileInfo(dir).absolutePath();
    if (!QDir().mkpath(parent))
        throwLockDir(dir, QStringLiteral("Der übergeordnete Ordner fehlt."));
    QByteArray pattern = QFile::encodeName(dir) + ".neu.XXXXXX";
    if (!::mkdtemp(pattern.data()))
        throwLockDir(dir, QString::fromLocal8Bit(std::strerror(errno)));
    const QString made = QFile::decodeName(pattern);
    if (::chmod(pattern.constData(), S_ISVTX | S_IRWXU | S_IRWXG | S_IRWXO) != 0 ||
        !RenameNoReplace(made, dir)) {
        const int err = errno;
        ::rmdir(pattern.constData());
        if (!checkLockDir(dir))
            throwLockDir(dir, QString::fromLocal8Bit(std::strerror(err)));
    }
}

QString FbEngine::sharedLockDir()
{
    // A test run gives each test program its own machine folder (set by CTest for the test and
    // inherited by every process it starts): a process killed inside the engine can leave the
    // lock memory's mutex held, which would hold up every other test on the same folder.
    const QString testDir = qEnvironmentVariable("KX_TEST_LOCK_DIR");
    if (!testDir.isEmpty())
        return QDir::cleanPath(QDir(testDir).absolutePath());
    return QString::fromLatin1(kSharedLockDir);
}

namespace {

QString normalised(const QString &path)
{
    return QDir::cleanPath(QDir(path).absolutePath());
}

} // namespace

QString FbEngine::defaultRoot()
{
    QString base = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    if (base.isEmpty())
        base = QDir::homePath() + QLatin1String("/.local/share");
    // Beside the default data folder ("<XDG data home>/Quorvel Software/QVS Kornalis"), not in
    // it: every folder of the data folder is listed as a school.
    return base + QLatin1String("/Quorvel Software/QVS Kornalis Firebird");
}

QString FbEngine::effectiveRoot(const QString &rootOverride)
{
    if (!rootOverride.isEmpty())
        return normalised(rootOverride);
    const QString env = qEnvironmentVariable("KX_FIREBIRD_ROOT");
    if (!env.isEmpty())
        return normalised(env);
    return normalised(defaultRoot());
}

QString FbEngine::ensureConfigured(const QString &rootOverride)
{
    FbEngineOptions o;
    o.root = rootOverride;
    return ensureConfigured(o);
}

QString FbEngine::ensureConfigured(const FbEngineOptions &options)
{
    QMutexLocker lock(&g_mutex);
    const QString root = effectiveRoot(options.root);
    // No lock folder given: the one in use stays (the shared one when nothing is configured).
    const QString lockDir = !options.lockDir.isEmpty() ? normalised(options.lockDir)
                            : !g_lockDir.isEmpty()     ? g_lockDir
                                                       : sharedLockDir();
    if (!g_root.isEmpty()) {
        if (root == g_root && lockDir == g_lockDir)
            return g_root;
        if (g_started)
            throw FbError(
                FbErrorKind::Other,
                QStringLiteral("Die Datenbank-Engine läuft bereits mit dem Ordner %1.").arg(g_root));
    }
    writeRoot(root, options);
    ensureLockDir(lockDir);
    g_root = root;
    g_lockDir = lockDir;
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

void FbEngine::writeServerConfig(const QString &root, int port, const QString &bindAddress, int auxPort,
                                 const QString &tempDir)
{
    QByteArray c = "# Server settings of the network-share tool (written by the tool).\n";
    c += "RemoteServicePort = " + QByteArray::number(port) + "\n";
    if (auxPort > 0)
        c += "RemoteAuxPort = " + QByteArray::number(auxPort) + "\n";
    if (!bindAddress.isEmpty())
        c += "RemoteBindAddress = " + bindAddress.toUtf8() + "\n";
    // No trace sessions: every desk logs in with the same user, and a session of that user would
    // show it the statements of all the others.
    c += "TracePlugin =\n";
    if (!tempDir.isEmpty())
        c += "TempDirectories = " + QFile::encodeName(QDir::cleanPath(QDir(tempDir).absolutePath())) + "\n";
    writeIfChanged(normalised(root) + QLatin1Char('/') + QLatin1String(kServerConfName), c);
}

void FbEngine::removeServerConfig(const QString &root)
{
    QFile::remove(normalised(root) + QLatin1Char('/') + QLatin1String(kServerConfName));
}

bool FbEngine::isValidAlias(const QString &alias)
{
    // databases.conf splits at "=" and ends a line at "#"; blanks only inside the name
    static const QRegularExpression aliasRe(QStringLiteral("^[A-Za-z0-9_](?:[A-Za-z0-9_.-]| (?! ))*(?<! )$"));
    return aliasRe.match(alias).hasMatch();
}

bool FbEngine::isValidAliasFile(const QString &file)
{
    // written in double quotes, so "#" and blanks are kept; macros are expanded even there
    return !file.isEmpty() && !file.contains(QLatin1Char('"')) && !file.contains(QLatin1Char('\n')) &&
           !file.contains(QLatin1Char('\r')) && !file.contains(QChar(0)) &&
           !file.contains(QLatin1String("$("));
}

namespace {

QString aliasLine(const QString &alias, const QString &path)
{
    const QString file = QDir::cleanPath(QDir(path).absolutePath());
    if (!FbEngine::isValidAlias(alias))
        throw FbError(FbErrorKind::InvalidValue, QStringLiteral("Ungültiger Datenbankname: %1").arg(alias));
    if (!FbEngine::isValidAliasFile(file))
        throw FbError(
            FbErrorKind::InvalidValue,
            QStringLiteral("Der Pfad der Datenbankdatei kann nicht eingetragen werden: %1").arg(file));
    return QStringLiteral("%1 = \"%2\"").arg(alias, file);
}

} // namespace

void FbEngine::setDatabaseAlias(const QString &root, const QString &alias, const QString &path)
{
    const QString line = aliasLine(alias, path);
    const QString file = normalised(root) + QLatin1String("/databases.conf");
    QFile f(file);
    QStringList lines;
    if (f.open(QIODevice::ReadOnly))
        lines = QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'));
    f.close();
    QStringList out;
    for (const QString &l : std::as_const(lines)) {
        const QString key = l.section(QLatin1Char('='), 0, 0).trimmed();
        if (!l.trimmed().isEmpty() && key.compare(alias, Qt::CaseInsensitive) == 0)
            continue;
        out << l;
    }
    while (!out.isEmpty() && out.last().trimmed().isEmpty())
        out.removeLast();
    out << line << QString();
    writeIfChanged(file, out.join(QLatin1Char('\n')).toUtf8());
}

void FbEngine::writeDatabaseAliases(const QString &root, const QList<FbDatabaseAlias> &aliases)
{
    QStringList out{
        QStringLiteral("# Aliases of the network-share tool's server (written by the tool at every start).")};
    for (const FbDatabaseAlias &a : aliases)
        out << aliasLine(a.alias, a.file);
    // Firebird matches this entry by the file's path as well: the users' verifiers are never
    // reachable through the network, whatever name a client gives.
    out << QString() << aliasLine(securityDatabaseAlias(), securityDatabase(root))
        << QStringLiteral("{") << QStringLiteral("\tRemoteAccess = false") << QStringLiteral("}")
        << QString();
    writeIfChanged(normalised(root) + QLatin1String("/databases.conf"), out.join(QLatin1Char('\n')).toUtf8());
}

QString FbEngine::serverProgram()
{
    QStringList candidates{QStringLiteral("/usr/sbin/firebird")};
    const QString sys = systemFirebirdDir();
    if (!sys.isEmpty())
        candidates << sys + QLatin1String("/bin/firebird");
    candidates << QStringLiteral("/opt/firebird/bin/firebird");
    for (const QString &c : std::as_const(candidates)) {
        if (QFileInfo(c).isExecutable())
            return c;
    }
    return QString();
}

QString FbEngine::securityDatabaseAlias()
{
    return QStringLiteral("security.db");
}

QString FbEngine::securityDatabase(const QString &root)
{
    return normalised(root) + QLatin1String("/security3.fdb");
}

Firebird::IMaster *FbEngine::master()
{
    if (!isConfigured())
        ensureConfigured();
    QMutexLocker lock(&g_mutex);
    if (!g_started) {
        g_started = true;
        if (QCoreApplication::instance() && !g_postRoutineAdded) {
            g_postRoutineAdded = true;
            qAddPostRoutine(&FbEngine::shutdown);
        }
    }
    return Firebird::fb_get_master_interface();
}

Firebird::IProvider *FbEngine::provider()
{
    Firebird::IMaster *m = master();
    QMutexLocker lock(&g_mutex);
    if (!g_provider) {
        g_provider = m->getDispatcher();
        // Every attach of this process hands the engine the database passwords typed so far.
        Firebird::CheckStatusWrapper s(m->getStatus());
        g_provider->setDbCryptCallback(&s, FbDatabaseCrypt::keyCallback());
        s.dispose();
        // The attachments the engine's services make in this process (validation, sweep) bring
        // no callback: the plugin module, the same one the engine loads, takes this process's.
        const QString module = FbDatabaseCrypt::pluginModule();
        if (!module.isEmpty()) {
            if (void *handle = dlopen(QFile::encodeName(module).constData(), RTLD_NOW | RTLD_LOCAL)) {
                using SetKeys = void (*)(Firebird::ICryptKeyCallback *);
                if (auto set = reinterpret_cast<SetKeys>(dlsym(handle, "kornalis_dbcrypt_set_process_keys")))
                    set(FbDatabaseCrypt::keyCallback());
                // the handle stays open: the engine uses the module for the whole run
            }
        }
    }
    return g_provider;
}

Firebird::IUtil *FbEngine::util()
{
    return master()->getUtilInterface();
}

void FbEngine::shutdown()
{
    QMutexLocker lock(&g_mutex);
    if (!g_started || g_shutdown)
        return;
    g_shutdown = true;
    fb_shutdown(0, fb_shutrsn_app_stopped);
    if (g_provider) {
        g_provider->release();
        g_provider = nullptr;
    }
}

} // namespace kx::db
