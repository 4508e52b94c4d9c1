#include "firebird/fbfileguard.h"

#include "firebird/fberror.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QMutex>
#include <QtCore/QSet>
#include <QtCore/QSysInfo>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kx::db {

namespace {

constexpr off_t kGate = 0;  // held exclusively while a process checks and writes the marker
constexpr off_t kUsers = 1; // held shared by every process that has the file open

// The markers this process holds exclusively: its own connections and services pass.
QMutex g_exclusiveMutex;
QSet<QString> g_exclusive;

bool heldExclusivelyHere(const QString &marker)
{
    QMutexLocker lock(&g_exclusiveMutex);
    return g_exclusive.contains(marker);
}

bool lockByte(int fd, short type, off_t byte, bool wait)
{
    struct flock fl = {};
    fl.l_type = type;
    fl.l_whence = SEEK_SET;
    fl.l_start = byte;
    fl.l_len = 1;
    for (;;) {
        if (::fcntl(fd, wait ? F_OFD_SETLKW : F_OFD_SETLK, &fl) == 0)
            return true;
        if (errno != EINTR)
            return false;
    }
}

// Whether any other open file description holds a lock on the users' byte.
bool usedByOthers(int fd)
{
    struct flock fl = {};
    fl.l_type = F_WRLCK;
    fl.l_whence = SEEK_SET;
    fl.l_start = kUsers;
    fl.l_len = 1;
    if (::fcntl(fd, F_OFD_GETLK, &fl) != 0)
        return false;
    return fl.l_type != F_UNLCK;
}

QByteArray readMarker(int fd)
{
    QByteArray buf(4096, '\0');
    const ssize_t n = ::pread(fd, buf.data(), size_t(buf.size()), 0);
    buf.resize(n > 0 ? int(n) : 0);
    return buf;
}

bool writeMarker(int fd, const QByteArray &content)
{
    if (::ftruncate(fd, 0) != 0)
        return false;
    return ::pwrite(fd, content.constData(), size_t(content.size()), 0) == content.size();
}

// The descriptor still belongs to the file under that name (nobody replaced or removed it
// between open() and the lock).
bool stillNamed(int fd, const QByteArray &path)
{
    struct stat a = {};
    struct stat b = {};
    return ::fstat(fd, &a) == 0 && ::lstat(path.constData(), &b) == 0 && a.st_dev == b.st_dev &&
           a.st_ino == b.st_ino && a.st_nlink > 0;
}

QByteArray firstLine(const QByteArray &content)
{
    const int nl = content.indexOf('\n');
    return nl < 0 ? content : content.left(nl);
}

// The path named in a marker, fit to be shown: printable characters only, no markup, short.
QString shownPath(const QByteArray &content)
{
    const QList<QByteArray> lines = content.split('\n');
    const QString raw = lines.size() > 1 ? QString::fromUtf8(lines.at(1)) : QString();
    QString out;
    for (QChar c : raw) {
        if (c.isPrint() && c != u'<' && c != u'>' && c != u'&' && c != u'"')
            out += c;
        if (out.size() >= 200)
            break;
    }
    return out.isEmpty() ? QStringLiteral("unbekannt") : out;
}

[[noreturn]] void refuseWhileAlone(const QString &databaseFile)
{
    throw FbError(
        FbErrorKind::ObjectInUse,
        QStringLiteral("Die Datenbank %1 wird gerade an einem anderen Arbeitsplatz neu geschrieben. "
                       "Bitte öffnen Sie sie in einigen Augenblicken erneut.")
            .arg(QDir::toNativeSeparators(databaseFile)));
}

[[noreturn]] void refuse(const QString &databaseFile, const QByteArray &content)
{
    throw FbError(
        FbErrorKind::ObjectInUse,
        QStringLiteral("Die Datenbank %1 ist bereits von einem Programm geöffnet, das einen anderen "
                       "Sperrordner der Datenbank-Engine verwendet (%2). Damit keine Änderungen "
                       "verloren gehen, wird sie hier nicht geöffnet. Schließen Sie die Datenbank "
                       "in dem anderen Programm (oder beenden Sie dort die Netzwerkfreigabe) und "
                       "öffnen Sie sie dann erneut.")
            .arg(QDir::toNativeSeparators(databaseFile), shownPath(content)));
}

// A marker this user may not write: only compared, never held (an unwritten marker may still
// name a lock folder of an earlier use, which must not stand against a later process).
void checkReadOnly(const QByteArray &path, const QString &databaseFile, const QByteArray &identity)
{
    const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0)
        return;
    const QByteArray content = usedByOthers(fd) ? readMarker(fd) : QByteArray();
    ::close(fd);
    if (!content.isEmpty() && firstLine(content) != firstLine(identity))
        refuse(databaseFile, content);
}

} // namespace

FbFileGuard::FbFileGuard(int fd, QString marker, bool exclusive)
    : m_fd(fd), m_marker(std::move(marker)), m_exclusive(exclusive)
{
    if (m_exclusive) {
        QMutexLocker lock(&g_exclusiveMutex);
        g_exclusive.insert(m_marker);
    }
}

FbFileGuard::~FbFileGuard()
{
    release();
}

QString FbFileGuard::markerFile(const QString &databaseFile)
{
    const QFileInfo fi(QDir::cleanPath(QFileInfo(databaseFile).absoluteFilePath()));
    return fi.absolutePath() + QStringLiteral("/.") + fi.fileName() + QStringLiteral(".sperrordner");
}

QByteArray FbFileGuard::lockDirIdentity(const QString &lockDir)
{
    const QString path = QDir::cleanPath(QDir(lockDir).absolutePath());
    struct stat st = {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        st = {};
    return QSysInfo::machineUniqueId() + ':' + QByteArray::number(qulonglong(st.st_dev)) + ':' +
           QByteArray::number(qulonglong(st.st_ino)) + '\n' + path.toUtf8() + '\n';
}

std::unique_ptr<FbFileGuard> FbFileGuard::acquire(const QString &databaseFile, const QString &lockDir)
{
    const QString marker = markerFile(databaseFile);
    if (heldExclusivelyHere(marker))
        return std::unique_ptr<FbFileGuard>(new FbFileGuard(-1, marker)); // this process is alone with it
    const QByteArray path = QFile::encodeName(marker);
    const QByteArray identity = lockDirIdentity(lockDir);
    for (int attempt = 0; attempt < 100; ++attempt) {
        const int fd = ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0666);
        if (fd < 0) {
            if (errno == EACCES || errno == EPERM || errno == EROFS)
                checkReadOnly(path, databaseFile, identity);
            return nullptr; // a missing folder and the like: the engine reports it
        }
        // The marker has the rights of its database, so that whoever may write the one may
        // take the other.
        struct stat own = {};
        struct stat db = {};
        if (::fstat(fd, &own) == 0 && own.st_uid == ::geteuid() &&
            ::stat(QFile::encodeName(databaseFile).constData(), &db) == 0 &&
            (own.st_mode & 0777) != (db.st_mode & 0666))
            ::fchmod(fd, db.st_mode & 0666);

        if (!lockByte(fd, F_WRLCK, kGate, true)) {
            ::close(fd);
            return nullptr; // a file system without these locks: nothing to coordinate through
        }
        if (!stillNamed(fd, path)) {
            ::close(fd);
            continue;
        }
        if (lockByte(fd, F_WRLCK, kUsers, false)) {
            // Nobody has the file open: from now on it is open under this lock folder.
            const bool written = writeMarker(fd, identity);
            lockByte(fd, F_RDLCK, kUsers, false);
            lockByte(fd, F_UNLCK, kGate, false);
            if (!written) {
                ::close(fd);
                return nullptr;
            }
            return std::unique_ptr<FbFileGuard>(new FbFileGuard(fd, marker));
        }
        const QByteArray content = readMarker(fd);
        if (firstLine(content) != firstLine(identity)) {
            ::close(fd); // drops the gate too
            refuse(databaseFile, content);
        }
        if (!lockByte(fd, F_RDLCK, kUsers, false)) {
            ::close(fd); // another process holds it alone
            refuseWhileAlone(databaseFile);
        }
        lockByte(fd, F_UNLCK, kGate, false);
        return std::unique_ptr<FbFileGuard>(new FbFileGuard(fd, marker));
    }
    return nullptr;
}

std::unique_ptr<FbFileGuard> FbFileGuard::acquireExclusive(const QString &databaseFile,
                                                           const QString &lockDir)
{
    const QString marker = markerFile(databaseFile);
    const QByteArray path = QFile::encodeName(marker);
    if (heldExclusivelyHere(marker))
        return nullptr;
    for (int attempt = 0; attempt < 100; ++attempt) {
        const int fd = ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0666);
        if (fd < 0)
            return nullptr;
        if (!lockByte(fd, F_WRLCK, kGate, true)) {
            ::close(fd);
            return nullptr;
        }
        if (!stillNamed(fd, path)) {
            ::close(fd);
            continue;
        }
        if (!lockByte(fd, F_WRLCK, kUsers, false) || !writeMarker(fd, lockDirIdentity(lockDir))) {
            ::close(fd); // somebody has the file open
            return nullptr;
        }
        lockByte(fd, F_UNLCK, kGate, false);
        return std::unique_ptr<FbFileGuard>(new FbFileGuard(fd, marker, true));
    }
    return nullptr;
}

void FbFileGuard::release(bool removeMarker)
{
    if (m_exclusive) {
        QMutexLocker lock(&g_exclusiveMutex);
        g_exclusive.remove(m_marker);
        m_exclusive = false;
    }
    if (m_fd < 0)
        return;
    if (removeMarker && lockByte(m_fd, F_WRLCK, kGate, true)) {
        // Only the last user removes it, and only while the name still means this file.
        if (lockByte(m_fd, F_WRLCK, kUsers, false) && stillNamed(m_fd, QFile::encodeName(m_marker)))
            ::unlink(QFile::encodeName(m_marker).constData());
    }
    ::close(m_fd);
    m_fd = -1;
}

} // namespace kx::db
