/*
 * Implements the tool's flock-based locks. TQVLockFile opens its file and takes an exclusive lock
 * without waiting; the open descriptor is the held state, and closing it drops the lock.
 * TQVSingleInstance wraps one such file in the runtime folder, falling back to the temporary
 * folder, and treats every outcome except HeldElsewhere as success.
 */
#include "sharetool/shareinstance.h"

#include "sharetool/sharesettings.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QStandardPaths>

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace kx::sharetool {

QString ShareInstanceName()
{
    return QStringLiteral("QVS KOXANetzwerkfreigabe");
}

QString ServerFolderLockFile(const QString &folder)
{
    return QDir(folder).filePath(ShareServerName() + QStringLiteral(".lock"));
}

TQVLockFile::TQVLockFile(const QString &file) : m_file(file) {}

TQVLockFile::~TQVLockFile()
{
    release();
}

TQVLockOutcome TQVLockFile::tryAcquire()
{
    // A repeated call while held neither reopens nor relocks the file.
    if (m_fd >= 0)
        return TQVLockOutcome::Taken;
    const QByteArray path = QFile::encodeName(m_file);
    const int fd = ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
        m_error = errno;
        return TQVLockOutcome::Unusable;
    }
    int rc;
    // A flock interrupted by a signal is retried; only EWOULDBLOCK means another holder.
    do {
        rc = ::flock(fd, LOCK_EX | LOCK_NB);
    } while (rc != 0 && errno == EINTR);
    if (rc != 0) {
        // errno is saved before close, which may overwrite it.
        const int error = errno;
        ::close(fd);
        if (error == EWOULDBLOCK)
            return TQVLockOutcome::HeldElsewhere;
        m_error = error;
        return TQVLockOutcome::Unusable;
    }
    m_fd = fd;
    return TQVLockOutcome::Taken;
}

void TQVLockFile::release()
{
    if (m_fd >= 0) {
        ::close(m_fd); // drops the lock; the file stays for the next start
        m_fd = -1;
    }
}

TQVSingleInstance::TQVSingleInstance(const QString &name) : m_lock(lockFileFor(name)) {}

QString TQVSingleInstance::lockFileFor(const QString &name)
{
    QString dir = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (dir.isEmpty())
        dir = QDir::tempPath();
    return QDir(dir).filePath(name + QStringLiteral(".lock"));
}

bool TQVSingleInstance::tryAcquire()
{
    // Unusable counts as acquired.
    return m_lock.tryAcquire() != TQVLockOutcome::HeldElsewhere;
}

} // namespace kx::sharetool
