#include "firebird/fbengine.h"

#include "base/errortexts.h"
#include "base/filewriter.h"
#include "base/qvfile.h"
#include "firebird/fbdbcrypt.h"
#include "firebird/fberror.h"
#include "firebird/fblockguard.h"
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
#include <climits>
#include <clocale>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <grp.h>
#include <langinfo.h>
#include <optional>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace kx::db {

namespace {

QMutex g_mutex;
QString g_root;
QString g_lockDir;
bool g_started = false; // the client library was handed out
bool g_shutdown = false;
bool g_postRoutineAdded = false;
Firebird::IProvider *g_provider = nullptr;
QByteArray g_ctypeLocale; // the UTF-8 character type this process switched to

const char *kServerConfName = "firebird-server.conf";

// One folder for the whole machine, outside every user's home and independent of TMPDIR.
// /var/tmp is kept across reboots (stale lock files do no harm: the engine initialises them
// again) and is not a login session's private folder.
const char *kSharedLockDir = "/var/tmp/qvs-kornalis-firebird";

// The engine's account and group on the machine (made by the system's Firebird package).
const char *kEngineAccount = "firebird";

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
    // One engine instance per database file across processes: every process of the
    // same user (program instances, the share tool's server) coordinates through the
    // lock folder instead of taking the file exclusively.
    c += "ServerMode = SuperClassic\n";
    // Each connection has a page cache of its own in SuperClassic, by default 256 pages (4 MB of
    // 16 KB pages). That is less than the pupils' table with its indexes in a school of 32,000
    // pupils (about 1,100 pages): a year-end promotion there read each class's pages from the
    // file and wrote changed pages out one at a time in the middle of its transaction (2.7 pages
    // read and 1.7 written per class; 1.2 s against 0.9 s). 2,048 pages hold them; the cost is
    // up to 32 MB per connection (taken only as pages are read; a school file smaller than that
    // never takes more than its size), on the share tool's server per connected workstation.
    c += "DefaultDbCachePages = 2048\n";
    // A process killed or crashed while it holds locks (a transaction's, a page's) keeps them in
    // the lock table until a waiting process looks whether their owners still run: it does so
    // once per deadlock timeout, by default every 10 s, longer than the lock timeout of the
    // program's transactions (5 s), so a desk's booking beside a killed program failed. Looking
    // every second, the waiting process frees the killed one's locks within two seconds; a look
    // costs a check per process of the table, and only while a process waits.
    c += "DeadlockTimeout = 1\n";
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
                .arg(QDir::toNativeSeparators(dir), reason));
}

// What the user is asked to do about a lock folder that another user could empty or fill: the
// one folder of the machine is made once by an administrator.
QString lockDirAdvice()
{
    return QStringLiteral(
               "Damit kein anderer Benutzer die Sperren der Datenbank-Engine stören kann und keine "
               "Änderungen verloren gehen, wird keine Datenbank geöffnet. Bitte lassen Sie "
               "den Ordner von einem Administrator dem Benutzer root und der Gruppe „%1“ "
               "übergeben (Zugriffsrechte 2770) und alle Benutzer, die an diesem Rechner Schulen "
               "öffnen, in die Gruppe „%1“ aufnehmen.")
        .arg(QLatin1String(kEngineAccount));
}

// The engine's account and group (kEngineAccount). An engine run by the superuser gives its
// lock files to the account; only the superuser and members of the group can give a file the
// group. Users who open schools on one machine together are
// members of it (they may write each other's lock tables anyway: the engine makes them 0660).
struct EngineAccount
{
    std::optional<uid_t> user;
    std::optional<gid_t> group;
};

EngineAccount lookUpEngineAccount()
{
    EngineAccount a;
    long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buf(size_t(size > 0 ? size : 16384));
    passwd pw{};
    passwd *pwResult = nullptr;
    while (::getpwnam_r(kEngineAccount, &pw, buf.data(), buf.size(), &pwResult) == ERANGE)
        buf.resize(buf.size() * 2);
    if (pwResult)
        a.user = pwResult->pw_uid;
    group gr{};
    group *grResult = nullptr;
    while (::getgrnam_r(kEngineAccount, &gr, buf.data(), buf.size(), &grResult) == ERANGE)
        buf.resize(buf.size() * 2);
    if (grResult)
        a.group = grResult->gr_gid;
    return a;
}

// Looked up once: the lock folder's guard asks for every file it looks at.
EngineAccount engineAccount()
{
    static const EngineAccount account = lookUpEngineAccount();
    return account;
}

// "„anna“", or the number of a user without an account ("mit der Nummer 61701").
QString userText(uid_t uid)
{
    long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buf(size_t(size > 0 ? size : 16384));
    passwd pw{};
    passwd *result = nullptr;
    while (::getpwuid_r(uid, &pw, buf.data(), buf.size(), &result) == ERANGE)
        buf.resize(buf.size() * 2);
    if (result && result->pw_name && *result->pw_name)
        return QStringLiteral("„%1“").arg(QFile::decodeName(result->pw_name));
    return QStringLiteral("mit der Nummer %1").arg(uid);
}

// What a user is asked to do who may not use the machine's lock folder or a file in it.
QString groupAdvice()
{
    return QStringLiteral(
               "Benutzer, die an diesem Rechner Schulen öffnen, müssen der Gruppe „%1“ "
               "angehören: Bitte lassen Sie sich von einem Administrator in diese Gruppe aufnehmen "
               "und melden Sie sich danach neu an.")
        .arg(QLatin1String(kEngineAccount));
}

bool trustedOwner(uid_t uid)
{
    return uid == 0 || uid == ::geteuid();
}

// Whether users other than the folder's owner may write in it: everybody, or a group other
// than the engine's. Writing for the engine's group is the sharing of the machine's schools
// (its members may write each other's lock tables anyway).
bool othersMayWrite(const struct stat &st, const EngineAccount &engine)
{
    const bool engineGroup = engine.group && st.st_gid == *engine.group;
    return (st.st_mode & S_IWOTH) || ((st.st_mode & S_IWGRP) && !engineGroup);
}

// Why another user could harm the engines of the machine through this folder; empty when no
// other user can. A folder on the way to the lock folder (`onTheWay`) is unsafe when another
// user could move the lock folder away and put one of his own in its place: the folder
// belongs to another user (who may change its rights at any time), or others may write it
// without the sticky bit (which lets only an entry's owner remove or rename it). The lock
// folder itself is unsafe when another user owns it or may write in it at all: with the sticky
// bit he cannot delete the engine's files, but he can still put files under their names into
// it before the engine makes them (a lock table's name follows from the school file's numbers)
// for running engines to use, and as the lock-file check refuses every file of another user
// there, one planted file keeps every school of the machine closed.
QString foreignHold(const struct stat &st, const EngineAccount &engine, bool onTheWay)
{
    if (!trustedOwner(st.st_uid))
        return QStringLiteral("Er gehört dem Benutzer %1, der %2 könnte.")
            .arg(userText(st.st_uid),
                 onTheWay ? QStringLiteral("den Sperrordner jederzeit durch einen eigenen ersetzen")
                          : QStringLiteral("die Sperrdateien darin jederzeit löschen"));
    if (!othersMayWrite(st, engine))
        return QString();
    const bool sticky = st.st_mode & S_ISVTX;
    if (onTheWay)
        return sticky
                   ? QString()
                   : QStringLiteral("Andere Benutzer dürfen darin schreiben und so den Sperrordner jederzeit "
                                    "durch einen eigenen ersetzen.");
    return sticky ? QStringLiteral(
                        "Andere Benutzer dürfen darin schreiben und so eigene Dateien unter den Namen "
                        "der Sperrdateien hineinlegen, die das Öffnen der Schulen verhindern.")
                  : QStringLiteral("Andere Benutzer dürfen darin schreiben und so die Sperrdateien darin "
                                   "jederzeit löschen oder eigene Dateien unter ihren Namen hineinlegen.");
}

// The folders the lock folder is reached through, from "/" to the folder that holds it, with
// every symbolic link on the way followed (its target's folders are checked as well): another
// user who may change one of them could move the lock folder away and put one of his own in
// its place.
void checkParents(const QString &dir, const EngineAccount &engine)
{
    const QString parent = QFileInfo(dir).absolutePath();
    QStringList todo = parent.split(u'/', Qt::SkipEmptyParts);
    QString at = QStringLiteral("/");
    auto check = [&](const QString &folder, const struct stat &st) {
        const QString why = foreignHold(st, engine, true);
        if (!why.isEmpty())
            throwLockDir(dir,
                         QStringLiteral("Der Ordner %1, in dem er liegt, ist nicht sicher. %2 Damit keine "
                                        "Änderungen verloren gehen, wird keine Datenbank geöffnet. Bitte "
                                        "lassen Sie diesen Ordner von einem Administrator dem Benutzer root "
                                        "übergeben und anderen Benutzern das Schreiben darin verbieten.")
                             .arg(QDir::toNativeSeparators(folder), why));
    };
    struct stat st = {};
    if (::lstat("/", &st) != 0)
        throwLockDir(dir, SystemErrorCause(errno, QStringLiteral("/")));
    check(at, st);
    int links = 0;
    while (!todo.isEmpty()) {
        const QString part = todo.takeFirst();
        if (part == QLatin1String("."))
            continue;
        if (part == QLatin1String("..")) {
            at = QFileInfo(at).path(); // `at` is a real folder: its parent is the one above
            continue;
        }
        const QString next = at == QLatin1String("/") ? QString(at + part) : QString(at + u'/' + part);
        const QByteArray path = QFile::encodeName(next);
        if (::lstat(path.constData(), &st) != 0)
            throwLockDir(dir, SystemErrorCause(errno, next));
        if (S_ISLNK(st.st_mode)) {
            // the folder that holds the link was checked: only its owner could change it
            if (++links > 40)
                throwLockDir(dir, SystemErrorCause(ELOOP, next));
            QByteArray target(PATH_MAX + 1, '\0');
            const ssize_t n = ::readlink(path.constData(), target.data(), size_t(target.size()));
            if (n < 0 || n >= target.size())
                throwLockDir(dir, SystemErrorCause(n < 0 ? errno : ENAMETOOLONG, next));
            target.truncate(int(n));
            const QString to = QFile::decodeName(target);
            todo = to.split(u'/', Qt::SkipEmptyParts) + todo;
            if (to.startsWith(u'/'))
                at = QStringLiteral("/");
            continue;
        }
        if (!S_ISDIR(st.st_mode))
            throwLockDir(dir, SystemErrorCause(ENOTDIR, next));
        check(next, st);
        at = next;
    }
}

// Takes a lock folder of this user's (`checked`: as it was found) away from the others who may
// write in it, in place: it keeps its identity, which the markers of FbFileGuard name, and
// running engines keep their files. The superuser's becomes the machine's folder as he makes a
// new one: owner root, the engine's group, 2770. Without that group (no Firebird package) it
// becomes his alone (0700), as a new one does then; nobody else could use the engine anyway. A
// user's becomes his alone (0700), whatever its group: other users refuse a folder whose owner
// could empty it at any time, so write rights for a group would serve nobody and only let its
// members put files there that this user's lock-file check trusts. Files already in it stay
// (another user's engine may be using them); the lock-file check names those of other users.
// The folder is opened without following a link and changed through that handle only once it
// proved to be the folder checked: one put in its place meanwhile is refused, never changed.
void keepFromOthers(const QString &dir, const struct stat &checked, const EngineAccount &engine,
                    const QString &why)
{
    const QByteArray path = QFile::encodeName(dir);
    const int fd = ::open(path.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        throwLockDir(dir, SystemErrorCause(errno, dir));
    struct stat st = {};
    if (::fstat(fd, &st) != 0 || st.st_dev != checked.st_dev || st.st_ino != checked.st_ino ||
        st.st_uid != checked.st_uid) {
        ::close(fd);
        throwLockDir(dir,
                     QStringLiteral("Er wurde während der Prüfung durch einen anderen Ordner ersetzt und "
                                    "wird darum nicht benutzt. Bitte versuchen Sie es erneut."));
    }
    const bool machine = st.st_uid == 0 && engine.group;
    // The group first: until the mode follows, others keep only the rights they had.
    const bool done =
        machine ? ::fchown(fd, 0, *engine.group) == 0 && ::fchmod(fd, S_ISGID | S_IRWXU | S_IRWXG) == 0
                : ::fchmod(fd, S_IRWXU) == 0;
    const int err = errno;
    ::close(fd);
    if (!done)
        throwLockDir(dir, why + QStringLiteral(" Das Schreiben darin konnte ihnen nicht verboten werden: ") +
                              SystemErrorCause(err, dir) + u' ' + lockDirAdvice());
    qWarning("Sperrordner: In %s durften andere Benutzer schreiben; er ist jetzt %s.", path.constData(),
             machine ? "dem Benutzer root und der Gruppe der Datenbank-Engine vorbehalten (2770)"
                     : "seinem Besitzer vorbehalten (0700)");
}

// Checks an existing lock folder; false when there is none. A folder of this user's that others
// may write is taken away from them (keepFromOthers); another user's, or the superuser's
// checked by a user, is refused.
bool checkLockDir(const QString &dir, const EngineAccount &engine)
{
    const QByteArray path = QFile::encodeName(dir);
    struct stat st = {};
    if (::lstat(path.constData(), &st) != 0) {
        if (errno == ENOENT)
            return false;
        throwLockDir(dir, SystemErrorCause(errno, dir));
    }
    if (S_ISLNK(st.st_mode) || !S_ISDIR(st.st_mode))
        throwLockDir(dir, QStringLiteral("Unter diesem Namen liegt kein Ordner."));
    const QString why = foreignHold(st, engine, false);
    if (!why.isEmpty()) {
        if (st.st_uid != ::geteuid())
            throwLockDir(dir, why + u' ' + lockDirAdvice());
        keepFromOthers(dir, st, engine, why);
    }
    if (::faccessat(AT_FDCWD, path.constData(), R_OK | W_OK | X_OK, AT_EACCESS) != 0)
        throwLockDir(dir, QStringLiteral("Es fehlen die Zugriffsrechte. ") + groupAdvice());
    return true;
}

} // namespace

void FbEngine::ensureLockDir(const QString &dir)
{
    const EngineAccount engine = engineAccount();
    const QString parent = QFileInfo(dir).absolutePath();
    if (!QDir().mkpath(parent))
        throwLockDir(dir, QStringLiteral("Der übergeordnete Ordner fehlt."));
    checkParents(dir, engine);
    if (checkLockDir(dir, engine))
        return;
    // Made under a name of its own, given its rights (the umask would take some away) and then
    // renamed into place in one step: a process that looks at the same time sees no folder or
    // the finished one, and a folder made by another process meanwhile stays as it is. Made by
    // the superuser it is the machine's: the engine's group may write it (setgid: the files in
    // it get the group). Made by a user it is that user's alone: another user must not use a
    // folder whose owner could empty it.
    QByteArray pattern = QFile::encodeName(dir) + ".neu.XXXXXX";
    if (!::mkdtemp(pattern.data()))
        throwLockDir(dir, SystemErrorCause(errno, parent));
    const QString made = QFile::decodeName(pattern);
    const bool machine = ::geteuid() == 0 && engine.group;
    const bool prepared = machine ? ::chown(pattern.constData(), 0, *engine.group) == 0 &&
                                        ::chmod(pattern.constData(), S_ISGID | S_IRWXU | S_IRWXG) == 0
                                  : ::chmod(pattern.constData(), S_IRWXU) == 0;
    if (!prepared || !RenameNoReplace(made, dir)) {
        const int err = errno;
        ::rmdir(pattern.constData());
        if (!checkLockDir(dir, engine))
            throwLockDir(dir, SystemErrorCause(err, dir));
    }
}

namespace {

// Whether the system opens a file in this folder only for its owner and the folder's owner
// (fs.protected_regular: in a folder with the sticky bit that others, or at level 2 the group,
// may write). The engine opens its lock files so: another user's file is refused there.
bool systemKeepsFilesToTheirOwners(const struct stat &folder)
{
    if (!(folder.st_mode & S_ISVTX) || !(folder.st_mode & (S_IWOTH | S_IWGRP)))
        return false;
    QFile setting(QStringLiteral("/proc/sys/fs/protected_regular"));
    if (!setting.open(QIODevice::ReadOnly))
        return false;
    const int level = setting.readAll().trimmed().toInt();
    return level >= 2 || (level == 1 && (folder.st_mode & S_IWOTH));
}

bool trustedLockFile(const struct stat &st, const struct stat &folder, const EngineAccount &engine)
{
    const bool groupProves = !(folder.st_mode & S_ISGID) || !(folder.st_mode & S_IWOTH);
    return trustedOwner(st.st_uid) || (engine.user && st.st_uid == *engine.user) ||
           (groupProves && engine.group && st.st_gid == *engine.group);
}

// Why the engine must not use this file of its lock folder, in German; empty when it may.
// Another user who could delete it (its owner) would let the next process make a new lock
// table beside the one in use, and two engines on one school lose committed changes. Trusted
// are this user, the superuser, the engine's account and files of the engine's group (only its
// members can give a file the group, unless the folder hands it to every file made in it).
QString lockFileProblem(const QString &file, const struct stat &st, const struct stat &folder,
                        const EngineAccount &engine, bool failedToOpen)
{
    const bool trusted = trustedLockFile(st, folder, engine);
    const QString shown = QDir::toNativeSeparators(file);
    if (!trusted)
        return QStringLiteral(
                   "Die Sperrdatei %1 der Datenbank-Engine gehört dem Benutzer %2, der sie jederzeit "
                   "löschen könnte, auch während eine Schule geöffnet ist. Damit keine Änderungen "
                   "verloren gehen, wird keine Datenbank geöffnet. Bitte lassen Sie die Datei von einem "
                   "Administrator löschen, während an diesem Rechner keine Schule geöffnet ist. %3")
            .arg(shown, userText(st.st_uid), groupAdvice());
    if (!S_ISREG(st.st_mode)) // a folder, a link, ...: nothing the engine makes
        return QStringLiteral(
                   "Im Sperrordner der Datenbank-Engine liegt unter dem Namen %1 keine Datei. Damit "
                   "die Datenbank-Engine dort nichts anderes als ihre eigenen Sperrdateien benutzt, wird "
                   "keine Datenbank geöffnet. Bitte lassen Sie den Eintrag von einem Administrator "
                   "löschen, während an diesem Rechner keine Schule geöffnet ist.")
            .arg(shown);
    const bool permitted =
        ::faccessat(AT_FDCWD, QFile::encodeName(file).constData(), R_OK | W_OK, AT_EACCESS) == 0;
    if (permitted && !failedToOpen)
        return QString();
    const QString head =
        QStringLiteral("Die Sperrdatei %1 der Datenbank-Engine gehört dem Benutzer %2 und kann von "
                       "Ihnen nicht geöffnet werden")
            .arg(shown, userText(st.st_uid));
    if (permitted && st.st_uid != ::geteuid() && st.st_uid != folder.st_uid &&
        systemKeepsFilesToTheirOwners(folder))
        return head +
               QStringLiteral(
                   ": In einem Sperrordner, den alle Benutzer beschreiben dürfen, öffnet das "
                   "System eine Datei nur ihrem Besitzer und dem Besitzer des Ordners. Darum wird "
                   "keine Datenbank geöffnet. Bitte lassen Sie den Ordner %1 von einem Administrator "
                   "dem Benutzer root und der Gruppe „%2“ übergeben (Zugriffsrechte 2770).")
                   .arg(QDir::toNativeSeparators(QFileInfo(file).path()), QLatin1String(kEngineAccount));
    return head + QStringLiteral(". Darum wird keine Datenbank geöffnet. ") + groupAdvice();
}

} // namespace

bool FbEngine::isTrustedLockFile(const struct ::stat &file, const struct ::stat &folder)
{
    return trustedLockFile(file, folder, engineAccount());
}

void FbEngine::checkLockFiles()
{
    const QString dir = lockDir();
    if (dir.isEmpty())
        return;
    const QByteArray path = QFile::encodeName(dir);
    const int fd = ::open(path.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return; // the folder was checked at the configuration; the engine names what fails now
    DIR *entries = ::fdopendir(fd);
    if (!entries) {
        ::close(fd);
        return;
    }
    const EngineAccount engine = engineAccount();
    struct stat folder = {};
    QString problem;
    if (::fstat(fd, &folder) == 0) {
        while (const dirent *e = ::readdir(entries)) {
            if (qstrcmp(e->d_name, ".") == 0 || qstrcmp(e->d_name, "..") == 0)
                continue;
            struct stat st = {};
            if (::fstatat(fd, e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0)
                continue; // gone meanwhile
            problem = lockFileProblem(dir + u'/' + QFile::decodeName(e->d_name), st, folder, engine, false);
            if (!problem.isEmpty())
                break;
        }
    }
    ::closedir(entries);
    if (!problem.isEmpty())
        throwIo(problem);
}

FbError FbEngine::lockFileError(const FbError &error)
{
    const QString dir = lockDir();
    const QString file = QDir::cleanPath(error.file());
    if (dir.isEmpty() || error.file().isEmpty() || !file.startsWith(dir + u'/'))
        return error;
    struct stat st = {};
    struct stat folder = {};
    QString text;
    if (::lstat(QFile::encodeName(file).constData(), &st) == 0 &&
        ::stat(QFile::encodeName(dir).constData(), &folder) == 0)
        text = lockFileProblem(file, st, folder, engineAccount(), true);
    else
        text = QStringLiteral(
                   "Die Sperrdatei %1 der Datenbank-Engine kann nicht geöffnet werden. Darum wird keine "
                   "Datenbank geöffnet. %2")
                   .arg(QDir::toNativeSeparators(file), groupAdvice());
    const QString detail = FbErrorDetailText(error);
    if (!detail.isEmpty())
        text += QStringLiteral("\n\n") + detail;
    return FbError(FbErrorKind::IoError, text);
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

QProcessEnvironment FbEngine::engineEnvironment()
{
    QMutexLocker lock(&g_mutex);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("FIREBIRD"), g_root);
    env.insert(QStringLiteral("FIREBIRD_LOCK"), g_lockDir);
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
        // a process killed while it held the engine's shared memory stalls no other process
        StartLockFolderGuard(g_lockDir);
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
    StopLockFolderGuard();
    if (g_provider) {
        g_provider->release();
        g_provider = nullptr;
    }
}

} // namespace kx::db
