/*
 * Gives the process's umask and the modes that follow from it, finds the school database on a
 * file's path, and works out how far a file's permission bits may go under a bound. TakeModeOf
 * copies the group, the mode and, where permitted, the owner from a model file onto a replacement.
 */
#include "base/filemodes.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>

#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

mode_t ProcessUmask()
{
    // read from the system's process status, so that no other thread ever creates a file while
    // the mask is changed to read it
    QFile status(QStringLiteral("/proc/self/status"));
    if (status.open(QIODevice::ReadOnly)) {
        // A line such as "Umask:\t0022" is parsed in base 8, giving 022.
        for (const QByteArray &line : status.readAll().split('\n')) {
            if (line.startsWith("Umask:")) {
                bool ok = false;
                const uint m = line.mid(6).trimmed().toUInt(&ok, 8);
                if (ok)
                    return mode_t(m);
            }
        }
    }
    // This fallback changes the process-wide mask for a moment before restoring it.
    const mode_t m = ::umask(0);
    ::umask(m);
    return m;
}

mode_t NewFileMode()
{
    // With umask 022: 0666 & ~022 = 0644.
    return 0666 & ~ProcessUmask();
}

mode_t NewFolderMode()
{
    return 0777 & ~ProcessUmask();
}

QString SchoolDatabaseAbove(const QString &file)
{
    if (file.isEmpty())
        return QString();
    QString folder = QDir::cleanPath(QFileInfo(file).absolutePath());
    const QString name = SchoolDatabaseFileName();
    // Climbs one folder at a time: "/s/a/b.txt" checks "/s/a/schule.fdb", then "/s/schule.fdb",
    // then "/schule.fdb"; at "/" the candidate is built without a doubled slash.
    for (;;) {
        const QString candidate = (folder == u"/" ? QString() : folder) + u'/' + name;
        struct stat st = {};
        if (::stat(QFile::encodeName(candidate).constData(), &st) == 0 && S_ISREG(st.st_mode))
            return candidate;
        const qsizetype slash = folder.lastIndexOf(u'/');
        if (folder == u"/" || slash < 0)
            return QString();
        folder = slash == 0 ? QStringLiteral("/") : folder.left(slash);
    }
}

TQVModeBound TQVModeBound::Of(const QString &reference)
{
    TQVModeBound b;
    b.m_kind = Kind::Reference;
    b.m_reference = reference;
    return b;
}

TQVModeBound TQVModeBound::Fixed(mode_t mode)
{
    TQVModeBound b;
    b.m_kind = Kind::Fixed;
    b.m_mode = mode & 0777;
    return b;
}

mode_t TQVModeBound::allowed(gid_t fileGroup) const
{
    if (m_kind == Kind::None)
        return 07777;
    mode_t mode = m_mode;
    bool sameGroup = true;
    if (m_kind == Kind::Reference) {
        struct stat st = {};
        if (m_reference.isEmpty() || ::stat(QFile::encodeName(m_reference).constData(), &st) != 0)
            return 0700; // nothing to go by: the owner's alone
        mode = st.st_mode & 0777;
        sameGroup = st.st_gid == fileGroup;
    }
    // Example: a reference of 0640 with the same group gives 0740; with another group, 0700.
    return 0700 | (sameGroup ? mode & 0070 : 0) | (mode & 0007);
}

bool TakeModeOf(const QString &file, const QString &model, int *systemError)
{
    const auto failed = [systemError](int e) {
        if (systemError)
            *systemError = e;
        return false;
    };
    struct stat old = {};
    if (::stat(QFile::encodeName(model).constData(), &old) != 0)
        return failed(errno);
    // O_NOFOLLOW makes the open fail when `file` is a symbolic link.
    const int fd = ::open(QFile::encodeName(file).constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return failed(errno);
    // the owner only the superuser may give, the group every member of it
    if (::fchown(fd, old.st_uid, old.st_gid) != 0)
        (void)::fchown(fd, uid_t(-1), old.st_gid);
    struct stat now = {};
    mode_t mode = old.st_mode & 07777;
    // If the group was not taken over, the set-group-id bit and the group's bits are cleared.
    if (::fstat(fd, &now) != 0 || now.st_gid != old.st_gid)
        mode &= ~mode_t(02070); // another group must not get the rights the model's group had
    const bool ok = ::fchmod(fd, mode) == 0;
    const int e = errno;
    ::close(fd);
    return ok || failed(e);
}
