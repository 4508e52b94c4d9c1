#include "firebird/fbfileuse.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>

#include <ibase.h>

#include <QtCore/QDeadlineTimer>
#include <QtCore/QMutex>
#include <QtCore/QScopeGuard>

#include <dirent.h>
#include <poll.h>
#include <sys/inotify.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <vector>

namespace kx::db {

QString FbUserText(uid_t uid)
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

namespace {

// The first line of /proc/<pid>/status that begins with key, without the key.
QByteArray statusValue(qint64 pid, const QByteArray &key)
{
    QFile f(QStringLiteral("/proc/%1/status").arg(pid));
    if (!f.open(QIODevice::ReadOnly))
        return QByteArray();
    for (const QByteArray &line : f.readAll().split('\n')) {
        if (line.startsWith(key))
            return line.mid(key.size()).trimmed();
    }
    return QByteArray();
}

// The pid of the process that holds the flock of the file with this id ("fe:00:10953153") in the
// kernel's list of file locks; 0 when none is listed. The kernel writes the list a page per read,
// each from a pass of its own over the locks: a line can slip past the reads while other processes
// take and give back locks, so a missing line is looked for again.
qint64 flockHolder(const QByteArray &id)
{
    for (int pass = 0; pass < 3; ++pass) {
        QFile locks(QStringLiteral("/proc/locks"));
        if (!locks.open(QIODevice::ReadOnly))
            return 0;
        // "1: FLOCK  ADVISORY  WRITE 7368 fe:00:10953153 0 EOF" (a waiting lock's line has "->")
        for (const QByteArray &line : locks.readAll().split('\n')) {
            const QList<QByteArray> f = line.simplified().split(' ');
            if (f.size() >= 6 && f.at(1) == "FLOCK" && f.at(5) == id)
                return f.at(4).toLongLong();
        }
    }
    return 0;
}

bool isProcessNumber(const char *name)
{
    if (!*name)
        return false;
    for (; *name; ++name) {
        if (*name < '0' || *name > '9')
            return false;
    }
    return true;
}

// How a process holds the file (device dev, inode ino; its lock id as in /proc/locks): 2 when
// one of its descriptors is the open file that carries the flock (the kernel lists the lock in
// the descriptor's fdinfo), 1 when it only has the file open, 0 when neither (or its descriptors
// cannot be read: another user's process, one that ended meanwhile).
int holdsFile(const QByteArray &procDir, dev_t dev, ino_t ino, const QByteArray &lockId)
{
    const QByteArray fdDir = procDir + "/fd";
    DIR *dir = ::opendir(fdDir.constData());
    if (!dir)
        return 0;
    int how = 0;
    while (const dirent *e = ::readdir(dir)) {
        if (!isProcessNumber(e->d_name))
            continue;
        const QByteArray fd = fdDir + '/' + e->d_name;
        char target[2];
        // sockets, pipes and the like ("socket:[...]") are passed over without a stat
        if (::readlink(fd.constData(), target, sizeof target) < 1 || target[0] != '/')
            continue;
        struct stat st = {};
        if (::stat(fd.constData(), &st) != 0 || st.st_dev != dev || st.st_ino != ino)
            continue;
        how = qMax(how, 1);
        QFile info(QString::fromLatin1(procDir + "/fdinfo/" + e->d_name));
        if (info.open(QIODevice::ReadOnly)) {
            // "lock:\t1: FLOCK  ADVISORY  WRITE 7368 fe:00:10953153 0 EOF"
            for (const QByteArray &line : info.readAll().split('\n')) {
                if (line.startsWith("lock:") && line.contains(" FLOCK ") && line.contains(QByteArray(' ' + lockId + ' '))) {
                    how = 2;
                    break;
                }
            }
        }
        if (how == 2)
            break;
    }
    ::closedir(dir);
    return how;
}

// The process that has the file open now. The pid /proc/locks names is the process that took
// the flock, which may have ended: the lock lives on the open file, and a child that inherited
// the descriptor keeps it. Looked for among all processes this one may see into: the first whose
// descriptor carries the lock; else lockPid when it is alive (its descriptors may be closed to
// us: another user's process); else the first that has the file open at all; 0 when none. Runs
// only at a refusal: one readlink per descriptor, a stat only for those that are files.
qint64 descriptorHolder(dev_t dev, ino_t ino, const QByteArray &lockId, qint64 lockPid)
{
    if (lockPid > 0 && holdsFile("/proc/" + QByteArray::number(lockPid), dev, ino, lockId) == 2)
        return lockPid;
    const QByteArray own = QByteArray::number(qint64(::getpid()));
    DIR *proc = ::opendir("/proc");
    if (!proc)
        return lockPid;
    qint64 open = 0;
    qint64 locked = 0;
    while (const dirent *e = ::readdir(proc)) {
        if (!isProcessNumber(e->d_name) || own == e->d_name)
            continue;
        const int how = holdsFile(QByteArray("/proc/") + e->d_name, dev, ino, lockId);
        if (how == 2) {
            locked = QByteArray(e->d_name).toLongLong();
            break;
        }
        if (how == 1 && open == 0)
            open = QByteArray(e->d_name).toLongLong();
    }
    ::closedir(proc);
    return locked > 0 ? locked : lockPid > 0 ? lockPid : open;
}

} // namespace

namespace {

// The file's id as /proc/locks and fdinfo write it ("fe:00:10953153").
QByteArray lockIdOf(const struct stat &st)
{
    return QByteArray::number(major(st.st_dev), 16).rightJustified(2, '0') + ':' +
           QByteArray::number(minor(st.st_dev), 16).rightJustified(2, '0') + ':' +
           QByteArray::number(qulonglong(st.st_ino));
}

} // namespace

FbFileHolder FindFileHolder(const QString &databaseFile)
{
    FbFileHolder holder;
    struct stat st = {};
    if (::stat(QFile::encodeName(databaseFile).constData(), &st) != 0)
        return holder;
    const QByteArray id = lockIdOf(st);
    const qint64 lockPid = flockHolder(id);
    const bool lockPidAlive = lockPid > 0 && QFileInfo::exists(QStringLiteral("/proc/%1").arg(lockPid));
    holder.pid = descriptorHolder(st.st_dev, st.st_ino, id, lockPidAlive ? lockPid : 0);
    if (holder.pid <= 0 || !QFileInfo::exists(QStringLiteral("/proc/%1").arg(holder.pid))) {
        holder.pid = 0;
        return holder;
    }
    QFile comm(QStringLiteral("/proc/%1/comm").arg(holder.pid));
    if (comm.open(QIODevice::ReadOnly))
        holder.program = QString::fromLocal8Bit(comm.readAll().trimmed());
    const QList<QByteArray> uids = statusValue(holder.pid, "Uid:").split('\t');
    bool ok = false;
    const uint uid = uids.value(0).trimmed().toUInt(&ok);
    if (ok)
        holder.user = FbUserText(uid_t(uid));
    holder.server = holder.program == QLatin1String("firebird");
    return holder;
}

namespace {

QMutex g_engineWaitMutex;
std::function<void(FbEngineWait)> g_engineWaitNotice;

std::function<void(FbEngineWait)> engineWaitNotice()
{
    QMutexLocker lock(&g_engineWaitMutex);
    return g_engineWaitNotice;
}

// How often a wait tells its notice that it still waits.
constexpr int kEngineWaitTickMs = 100;

} // namespace

void FbSetEngineWaitNotice(std::function<void(FbEngineWait)> notice)
{
    QMutexLocker lock(&g_engineWaitMutex);
    g_engineWaitNotice = std::move(notice);
}

void FbWaitUntilEngineLetsGo(const QString &databaseFile)
{
    const QByteArray path = QFile::encodeName(databaseFile);
    struct stat st = {};
    if (::stat(path.constData(), &st) != 0)
        return; // removed with the database: the engine closed it
    const QByteArray id = lockIdOf(st);
    // only the descriptor that carries the engine's flock: a file of ours that reads the school
    // (its header, a copy) takes none
    const auto engineHolds = [&] { return holdsFile("/proc/self", st.st_dev, st.st_ino, id) == 2; };
    if (!engineHolds())
        return;
    // watched before it is looked at again, so that no close falls between the look and the wait
    // (no watch to be had, at the limit of watches of the user: it looks again now and then)
    int watch = ::inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
    if (watch >= 0 && ::inotify_add_watch(watch, path.constData(), IN_CLOSE_WRITE | IN_CLOSE_NOWRITE) < 0) {
        ::close(watch);
        watch = -1;
    }
    const auto closeWatch = qScopeGuard([&watch] {
        if (watch >= 0)
            ::close(watch);
    });
    // taken once: a notice set meanwhile is told at the next wait
    const std::function<void(FbEngineWait)> notice = engineWaitNotice();
    bool told = false;
    const auto ended = qScopeGuard([&] {
        if (told)
            notice(FbEngineWait::Ends);
    });
    QDeadlineTimer tick;
    const QDeadlineTimer deadline(10 * 60 * 1000);
    while (engineHolds() && !deadline.hasExpired()) {
        if (notice && (!told || tick.hasExpired())) {
            const FbEngineWait step = told ? FbEngineWait::Lasts : FbEngineWait::Begins;
            told = true;
            notice(step);
            tick.setRemainingTime(kEngineWaitTickMs);
            continue; // the notice took its time: the engine may have let go meanwhile
        }
        // each close of the file wakes it; without a watch it looks again now and then
        qint64 timeout = watch >= 0 ? qMin<qint64>(deadline.remainingTime(), 60000) : 20;
        if (told)
            timeout = qMin(timeout, tick.remainingTime());
        pollfd p = {watch, POLLIN, 0};
        if (::poll(&p, watch >= 0 ? 1 : 0, int(qMax<qint64>(timeout, 0))) > 0) {
            char events[4096];
            while (::read(watch, events, sizeof events) > 0) {
            }
        }
    }
}

bool FbErrorIsFileInUse(const FbError &error)
{
    return error.hasGdsCode(isc_already_opened);
}

QString FileInUseText(const QString &databaseFile, const FbFileHolder &holder)
{
    const QString file = QDir::toNativeSeparators(databaseFile);
    const QString advice =
        QStringLiteral("Eine Schuldatenbank kann an einem Computer immer nur von einem Programm zugleich geöffnet "
                       "sein, damit keines die Arbeit eines anderen stören kann. Sollen an mehreren Arbeitsplätzen "
                       "zugleich Ausleihen gebucht werden, geben Sie die Schule mit der Netzwerkfreigabe frei und "
                       "öffnen sie überall als Netzwerkdatenbank.");
    if (holder.pid == 0)
        return QStringLiteral("Die Datenbank %1 ist bereits von einem Programm geöffnet, das von diesem Programm aus "
                              "nicht zu sehen ist (zum Beispiel in einem Container oder einer anderen abgeschotteten "
                              "Umgebung dieses Computers). Sie wird darum hier nicht geöffnet. %2")
            .arg(file, advice);
    const QString who = holder.user.isEmpty() ? QStringLiteral("Prozess %1").arg(holder.pid)
                                              : QStringLiteral("Prozess %1 des Benutzers %2")
                                                    .arg(holder.pid)
                                                    .arg(holder.user);
    if (holder.server)
        return QStringLiteral("Die Datenbank %1 wird an diesem Computer von einem Datenbankserver bereitgestellt "
                              "(%2), zum Beispiel von der Netzwerkfreigabe. Solange er läuft, kann sie auch an "
                              "diesem Computer nur als Netzwerkdatenbank über ihn geöffnet werden, mit den "
                              "Zugangsdaten, die die Netzwerkfreigabe anzeigt.")
            .arg(file, who);
    return QStringLiteral("Die Datenbank %1 ist bereits in einem anderen Programm geöffnet („%2“, %3). Bitte "
                          "schließen Sie die Schule dort und versuchen Sie es dann noch einmal. %4")
        .arg(file, holder.program.isEmpty() ? QStringLiteral("unbekannt") : holder.program, who, advice);
}

FbError FbServedFileInUseError(const QString &database, const FbError &engineError)
{
    QString text =
        QStringLiteral("Die Datenbank %1 ist auf dem Rechner des Datenbankservers bereits von einem anderen Programm "
                       "geöffnet (zum Beispiel von QVS Kornalis, das die Schule dort ohne Netzwerk geöffnet hat). "
                       "Solange es sie geöffnet hat, kann der Server sie nicht bereitstellen. Bitte schließen Sie "
                       "die Schule dort und versuchen Sie es dann noch einmal.")
            .arg(database);
    const QString detail = FbErrorDetailText(engineError);
    if (!detail.isEmpty())
        text += QStringLiteral("\n\n") + detail;
    return FbError(FbErrorKind::ObjectInUse, text);
}

FbError FbFileInUseError(const QString &databaseFile, const FbError &engineError)
{
    QString text = FileInUseText(databaseFile, FindFileHolder(databaseFile));
    const QString detail = FbErrorDetailText(engineError);
    if (!detail.isEmpty())
        text += QStringLiteral("\n\n") + detail;
    return FbError(FbErrorKind::ObjectInUse, text);
}

} // namespace kx::db
