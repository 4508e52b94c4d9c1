#include "firebird/fbengine.h"

#include "base/errortexts.h"
#include "base/filewriter.h"
#include "base/leftovers.h"
#include "base/qvfile.h"
#include "firebird/fbdbcrypt.h"
#include "firebird/fberror.h"
#include "dbcrypt/dbcryptkey.h"
#include "pagejournal/pagejournal.h"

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
#include <clocale>
#include <cstdlib>
#include <dlfcn.h>
#include <fcntl.h>
#include <langinfo.h>
#include <sys/stat.h>

namespace kx::db {

namespace {

QMutex g_mutex;
QString g_root;
QString g_lockDir;
QString g_lockDirError; // why this process has no lock folder
bool g_started = false; // the client library was handed out
bool g_shutdown = false;
bool g_postRoutineAdded = false;
Firebird::IProvider *g_provider = nullptr;
QByteArray g_ctypeLocale; // the UTF-8 character type this process switched to

const char *kServerConfName = "firebird-server.conf";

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
// The engine reads a configuration file of its root again only when the file's modification time
// differs from the one it read, in whole seconds. A file rewritten within the second of its last
// change would keep its old content for every engine of this process that read it: the
// network-share tool serving another school from the same root went on opening the former school
// by the alias. A changed file therefore gets a modification time after the one it replaces.
void writeIfChanged(const QString &path, const QByteArray &content)
{
    QFile existing(path);
    if (existing.open(QIODevice::ReadOnly) && existing.readAll() == content)
        return;
    existing.close();
    const QByteArray name = QFile::encodeName(path);
    struct stat before = {};
    const bool replaced = ::stat(name.constData(), &before) == 0;
    QString why;
    if (!WriteFileWhole(path, content, &why))
        throwIo(QStringLiteral("Die Firebird-Konfiguration kann nicht geschrieben werden: %1").arg(why));
    struct stat after = {};
    if (!replaced || ::stat(name.constData(), &after) != 0 || after.st_mtim.tv_sec > before.st_mtim.tv_sec)
        return;
    const struct timespec times[2] = {{0, UTIME_OMIT}, {before.st_mtim.tv_sec + 1, 0}};
    if (::utimensat(AT_FDCWD, name.constData(), times, 0) != 0)
        throwIo(QStringLiteral("Die Firebird-Konfiguration kann nicht geschrieben werden: %1")
                    .arg(SystemErrorCause(errno, path)));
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
    // A school file is open in one engine process at a time: the process that opens it holds it
    // for itself (the engine locks the file), every other process of the machine is refused and
    // reaches the school through a server (the network-share tool's) instead. Nothing of the
    // engine's memory is shared between processes, so a process killed or stopped at any moment
    // inside the engine holds up no other, and a transaction it had not committed is cleaned up
    // by the next process that opens the school (fbrecovery.h).
    c += "ServerMode = Super\n";
    // The page cache of each open database, shared by the process's connections to it; the
    // engine's default of 256 pages (4 MB of 16 KB pages) is less than the pupils' table with its
    // indexes in a school of 32,000 pupils (about 1,100 pages): a year-end promotion there read
    // each class's pages from the file and wrote changed pages out one at a time in the middle of
    // its transaction (2.7 pages read and 1.7 written per class; 1.2 s against 0.9 s). 2,048 pages
    // hold them; the cost is up to 32 MB per open school (taken only as pages are read; a school
    // file smaller than that never takes more than its size), on the share tool's server once for
    // all workstations.
    c += "DefaultDbCachePages = 2048\n";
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

QString normalised(const QString &path)
{
    return QDir::cleanPath(QDir(path).absolutePath());
}

// The lock folder of this process: a folder of its own in the system's temporary folder, made
// anew by every process ("kornalis-sperren-<pid>-s<start>-XXXXXX", mode 0700). The engine keeps
// its shared memory there (the lock table and the monitoring data of each open school, the trace
// settings, the user mapping). No other process uses it: a school file is open in one engine
// process at a time (ServerMode = Super, which holds the file for itself), so no process can
// stall another by dying inside the engine, another user can neither empty nor fill it, and a
// folder of the same name never meets a second process. A killed process's folder is removed at
// the next start (base/leftovers.h); the process removes its own when the engine shuts down.
// Empty, with the reason in `error`, when it cannot be made: then nothing local can be opened,
// while a network school still can (its engine is the server's).
QString makeLockDir(QString *error)
{
    QByteArray pattern = QFile::encodeName(RunTempTemplate(QStringLiteral("sperren")));
    if (::mkdtemp(pattern.data()))
        return QFile::decodeName(pattern);
    *error = QStringLiteral("Der Sperrordner der Datenbank-Engine kann im Ordner für temporäre Dateien (%1) nicht "
                            "angelegt werden: %2 Darum kann an diesem Computer keine Schule geöffnet werden; "
                            "Schulen im Netzwerk sind davon nicht betroffen.")
                 .arg(QDir::toNativeSeparators(QDir::tempPath()), SystemErrorCause(errno, QDir::tempPath()));
    return QString();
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

namespace {

bool characterTypeIsUtf8()
{
    const char *codeset = ::nl_langinfo(CODESET);
    return codeset && (qstricmp(codeset, "UTF-8") == 0 || qstricmp(codeset, "utf8") == 0);
}

// Switches LC_CTYPE to a UTF-8 locale when it is none (fbengine.h, engineEnvironment).
void switchToUtf8CharacterType()
{
    if (characterTypeIsUtf8())
        return;
    QList<QByteArray> candidates;
    // copied: the next setlocale call may overwrite the text
    const char *now = std::setlocale(LC_CTYPE, nullptr);
    const QByteArray current = now ? QByteArray(now) : QByteArray();
    QByteArray language = current;
    if (const qsizetype dot = language.indexOf('.'); dot >= 0)
        language.truncate(dot); // "de_DE.ISO-8859-1" -> "de_DE"
    if (const qsizetype at = language.indexOf('@'); at >= 0)
        language.truncate(at);
    if (!language.isEmpty() && language != "C" && language != "POSIX")
        candidates << language + ".UTF-8";
    candidates << QByteArrayLiteral("C.UTF-8") << QByteArrayLiteral("C.utf8")
               << QByteArrayLiteral("en_US.UTF-8");
    for (const QByteArray &candidate : std::as_const(candidates)) {
        if (std::setlocale(LC_CTYPE, candidate.constData()) && characterTypeIsUtf8()) {
            g_ctypeLocale = candidate;
            return;
        }
    }
    // none there: the old character type stays (a school name with an umlaut is then refused
    // by the engine, and the user's message names the characters as the cause)
    if (!current.isEmpty())
        std::setlocale(LC_CTYPE, current.constData());
}

} // namespace

QProcessEnvironment FbEngine::engineEnvironment(const QString &lockDir)
{
    QMutexLocker lock(&g_mutex);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("FIREBIRD"), g_root);
    env.insert(QStringLiteral("FIREBIRD_LOCK"), normalised(lockDir));
    // the server's writes of database pages go through the page journal, as this process's do
    // (pagejournal.h); it comes before whatever else is preloaded
    if (const char *journal = kx_pagejournal_library()) {
        const QString preload = env.value(QStringLiteral("LD_PRELOAD"));
        env.insert(QStringLiteral("LD_PRELOAD"),
                   preload.isEmpty() ? QFile::decodeName(journal) : QFile::decodeName(journal) + u' ' + preload);
    }
    if (!g_ctypeLocale.isEmpty()) {
        // LC_ALL outweighs LC_CTYPE: where it is set, it names the UTF-8 locale (of the
        // server's locale only the character type matters)
        const QString ctype = QString::fromLatin1(g_ctypeLocale);
        if (!env.value(QStringLiteral("LC_ALL")).isEmpty())
            env.insert(QStringLiteral("LC_ALL"), ctype);
        else
            env.insert(QStringLiteral("LC_CTYPE"), ctype);
    }
    return env;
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
    switchToUtf8CharacterType();
    const QString root = effectiveRoot(options.root);
    if (!g_root.isEmpty()) {
        if (root == g_root)
            return g_root;
        if (g_started)
            throw FbError(
                FbErrorKind::Other,
                QStringLiteral("Die Datenbank-Engine läuft bereits mit dem Ordner %1.").arg(g_root));
    }
    writeRoot(root, options);
    g_root = root;
    qputenv("FIREBIRD", QFile::encodeName(g_root));
    return g_root;
}

void FbEngine::requireLockDir()
{
    master();
    QMutexLocker lock(&g_mutex);
    if (!g_lockDirError.isEmpty())
        throwIo(g_lockDirError);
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
        // The lock folder is made when the engine first runs: a process that never opens a school
        // makes none. Without a folder of its own the engine is pointed at one that is not there:
        // it makes nothing anywhere else, and only local schools fail (requireLockDir).
        g_lockDir = makeLockDir(&g_lockDirError);
        qputenv("FIREBIRD_LOCK", QFile::encodeName(g_lockDir.isEmpty() ? g_root + QLatin1String("/ohne-sperrordner")
                                                                        : g_lockDir));
        // the application object, made after ensureConfigured(), set the locale of the
        // environment again
        switchToUtf8CharacterType();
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
    // the engine let go of its files: the lock folder is of no use to anybody any more
    if (!g_lockDir.isEmpty())
        QDir(g_lockDir).removeRecursively();
    if (g_provider) {
        g_provider->release();
        g_provider = nullptr;
    }
}

} // namespace kx::db
