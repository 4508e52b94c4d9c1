#include "sharetool/shareinstance.h"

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

TQVSingleInstance::TQVSingleInstance(const QString &name) : m_file(lockFileFor(name)) {}

TQVSingleInstance::~TQVSingleInstance()
{
    release();
}

QString TQVSingleInstance::lockFileFor(const QString &name)
{
    QString dir = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (dir.isEmpty())
        dir = QDir::tempPath();
    return QDir(dir).filePath(name + QStringLiteral(".lock"));
}

bool TQVSingleInstance::tryAcquire()
{
    if (m_fd >= 0)
        return true;
    const QByteArray path = QFile::encodeName(m_file);
    const int fd = ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0)
        return true;
    int rc;
    do {
        rc = ::flock(fd, LOCK_EX | LOCK_NB);
    } while (rc != 0 && errno == EINTR);
    if (rc != 0) {
        const bool taken = errno == EWOULDBLOCK;
        ::close(fd);
        return !taken;
    }
    m_fd = fd;
    return true;
}

void TQVSingleInstance::release()
{
    if (m_fd >= 0) {
        ::close(m_fd); // drops the lock; the file stays for the next start
        m_fd = -1;
    }
}

} // namespace kx::sharetool
