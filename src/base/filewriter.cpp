#include "base/filewriter.h"

#include "base/diskfull.h"
#include "base/fileswap.h"
#include "base/qvfile.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QByteArray encoded(const QString &path)
{
    return QFile::encodeName(path);
}

// The mode a new file gets: 0666 less the umask. The umask is read from the system's process
// status, so that no other thread ever creates a file while it is changed to read it.
mode_t newFileMode()
{
    const mode_t mask = [] {
        QFile status(QStringLiteral("/proc/self/status"));
        if (status.open(QIODevice::ReadOnly)) {
            for (const QByteArray &line : status.readAll().split('\n')) {
                if (line.startsWith("Umask:")) {
                    bool ok = false;
                    const uint m = line.mid(6).trimmed().toUInt(&ok, 8);
                    if (ok)
                        return mode_t(m);
                }
            }
        }
        const mode_t m = ::umask(0);
        ::umask(m);
        return m;
    }();
    return 0666 & ~mask;
}

// Syncs a folder, so that a rename in it is on the disk too; errors are of no use here.
void syncFolder(const QString &folder)
{
    const int fd = ::open(encoded(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

QString germanReason(int systemError, const QString &folder)
{
    switch (systemError) {
    case EACCES:
    case EPERM:
        return QStringLiteral("Es fehlt die Berechtigung, im Ordner \"%1\" zu schreiben.")
            .arg(QDir::toNativeSeparators(folder));
    case EROFS:
        return QStringLiteral("Der Datenträger ist schreibgeschützt.");
    case ENOENT:
    case ENOTDIR:
        return QStringLiteral("Der Ordner \"%1\" ist nicht vorhanden.").arg(QDir::toNativeSeparators(folder));
    case EISDIR:
        return QStringLiteral("An ihrer Stelle steht ein Ordner.");
    case EEXIST:
        return QStringLiteral("Eine Datei dieses Namens ist schon vorhanden.");
    case EFBIG:
        return QStringLiteral("Sie wäre für den Datenträger zu groß.");
    case EIO:
        return QStringLiteral("Der Datenträger meldet einen Fehler beim Schreiben.");
    default:
        return QStringLiteral("Beim Schreiben ist ein Fehler aufgetreten.");
    }
}

} // namespace

QString TQVFileWriter::ReasonText(const QString &fileName, int systemError)
{
    if (IsDiskFullError(systemError))
        return DiskFullText(fileName);
    QString text = germanReason(systemError, QFileInfo(fileName).absolutePath());
    if (systemError != 0)
        text += QStringLiteral(" (Meldung des Systems: %1)").arg(QString::fromLocal8Bit(std::strerror(systemError)));
    return text;
}

QString TQVFileWriter::ErrorText(const QString &fileName, int systemError)
{
    if (IsDiskFullError(systemError))
        return DiskFullText(fileName);
    return QStringLiteral("Die Datei \"%1\" kann nicht geschrieben werden: %2")
        .arg(QDir::toNativeSeparators(QFileInfo(fileName).absoluteFilePath()), ReasonText(fileName, systemError));
}

QString TQVFileWriter::reasonText() const
{
    return m_errno != 0 || m_error.isEmpty() ? ReasonText(m_target, m_errno) : m_error;
}

TQVFileWriter::TQVFileWriter(const QString &fileName) : m_target(fileName) {}

TQVFileWriter::~TQVFileWriter()
{
    cancel();
}

bool TQVFileWriter::setFailed(int systemError)
{
    if (m_error.isEmpty()) {
        m_errno = systemError;
        m_error = ErrorText(m_target, systemError);
        setErrorString(m_error);
    }
    return false;
}

void TQVFileWriter::fail(int systemError)
{
    setFailed(systemError);
}

void TQVFileWriter::fail(const QString &text)
{
    if (m_error.isEmpty()) {
        m_error = text;
        setErrorString(text);
    }
}

bool TQVFileWriter::createTemp()
{
    if (m_fd >= 0 || !m_temp.isEmpty())
        return true;
    m_error.clear();
    m_errno = 0;
    m_size = 0;
    m_pos = 0;
    m_finished = false;
    if (m_target.isEmpty()) {
        m_error = QStringLiteral("Es ist kein Dateiname angegeben.");
        setErrorString(m_error);
        return false;
    }
    // A link is replaced at the file it points to, as an editor would.
    QFileInfo info(m_target);
    m_resolved = info.absoluteFilePath();
    if (info.isSymLink()) {
        const QString to = info.symLinkTarget();
        if (!to.isEmpty())
            m_resolved = to;
        info = QFileInfo(m_resolved);
    }
    if (info.isDir())
        return setFailed(EISDIR);
    const QString folder = info.absolutePath();
    if (m_createFolder && !MakeDir(folder))
        return setFailed(QFileInfo::exists(folder) ? EACCES : errno ? errno : ENOENT);

    QByteArray pattern = encoded(folder + QStringLiteral("/.") + info.fileName() + QStringLiteral(".kx-XXXXXX"));
    const int fd = ::mkostemp(pattern.data(), O_CLOEXEC);
    if (fd < 0)
        return setFailed(errno);
    m_fd = fd;
    m_temp = QFile::decodeName(pattern);

    struct stat old = {};
    const QByteArray resolved = encoded(m_resolved);
    const mode_t mode = m_ownerOnly ? mode_t(0600)
                        : ::stat(resolved.constData(), &old) == 0 ? mode_t(old.st_mode & 07777)
                                                                 : newFileMode();
    if (::fchmod(m_fd, mode) != 0) {
        const int e = errno;
        removeTemp();
        return setFailed(e);
    }
    return true;
}

bool TQVFileWriter::open(OpenMode mode)
{
    if (isOpen())
        return false;
    if (!(mode & WriteOnly) || (mode & (ReadOnly | Append))) {
        fail(QStringLiteral("Die Datei \"%1\" kann nur neu geschrieben werden.").arg(QDir::toNativeSeparators(m_target)));
        return false;
    }
    if (!createTemp())
        return false;
    return QIODevice::open(WriteOnly | Unbuffered | (mode & Text));
}

bool TQVFileWriter::create()
{
    if (!createTemp())
        return false;
    ::close(m_fd); // the library opens it by name
    m_fd = -1;
    return true;
}

bool TQVFileWriter::seek(qint64 pos)
{
    if (pos < 0 || !isOpen())
        return false;
    QIODevice::seek(pos);
    m_pos = pos;
    return true;
}

qint64 TQVFileWriter::writeData(const char *data, qint64 len)
{
    if (m_fd < 0 || failed())
        return -1;
    qint64 done = 0;
    while (done < len) {
        const ssize_t n = ::pwrite(m_fd, data + done, size_t(len - done), off_t(m_pos + done));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            setFailed(errno);
            return -1;
        }
        if (n == 0) { // no progress: nothing more fits
            setFailed(ENOSPC);
            return -1;
        }
        done += n;
    }
    m_pos += done;
    m_size = std::max(m_size, m_pos);
    return done;
}

bool TQVFileWriter::finish()
{
    if (m_finished)
        return true;
    if (m_temp.isEmpty()) {
        if (!failed())
            fail(QStringLiteral("Die Datei \"%1\" wurde nicht geschrieben.").arg(QDir::toNativeSeparators(m_target)));
        return false;
    }
    if (failed()) {
        cancel();
        return false;
    }
    if (m_fd < 0) { // a library wrote it by name (perhaps as a new file)
        m_fd = ::open(encoded(m_temp).constData(), O_RDONLY | O_CLOEXEC);
        if (m_fd < 0) {
            const int e = errno;
            cancel();
            return setFailed(e);
        }
    }
    if (::fsync(m_fd) != 0 && errno != EINVAL && errno != EROFS) {
        const int e = errno;
        cancel();
        return setFailed(e);
    }
    const int fd = m_fd;
    m_fd = -1;
    if (::close(fd) != 0 && errno != EINTR) {
        const int e = errno;
        cancel();
        return setFailed(e);
    }
    if (isOpen())
        QIODevice::close();
    m_finished = true;
    return true;
}

bool TQVFileWriter::renameIntoPlace()
{
    const bool moved = m_replace ? ::rename(encoded(m_temp).constData(), encoded(m_resolved).constData()) == 0
                                 : RenameNoReplace(m_temp, m_resolved);
    if (!moved) {
        const int e = errno ? errno : EEXIST;
        cancel();
        return setFailed(e);
    }
    m_temp.clear();
    m_finished = false;
    syncFolder(QFileInfo(m_resolved).absolutePath());
    return true;
}

bool TQVFileWriter::commit()
{
    return finish() && renameIntoPlace();
}

void TQVFileWriter::removeTemp()
{
    if (m_fd >= 0) {
        ::close(m_fd);
        m_fd = -1;
    }
    if (!m_temp.isEmpty()) {
        ::unlink(encoded(m_temp).constData());
        m_temp.clear();
    }
}

void TQVFileWriter::cancel()
{
    removeTemp();
    m_finished = false;
    if (isOpen())
        QIODevice::close();
}

bool TQVFileWriter::CommitTogether(const QList<TQVFileWriter *> &writers, QString *error)
{
    const auto failWith = [&](const QString &text) {
        for (TQVFileWriter *w : writers)
            w->cancel();
        if (error)
            *error = text;
        return false;
    };
    for (TQVFileWriter *w : writers) {
        if (!w->finish())
            return failWith(w->errorText());
    }
    QList<QPair<QString, QString>> moves;
    for (TQVFileWriter *w : writers)
        moves.append({w->m_temp, w->m_resolved});
    TQVFileSwap swap;
    QString why;
    if (!swap.run(moves, &why))
        return failWith(why);
    swap.commit();
    for (TQVFileWriter *w : writers) {
        w->m_temp.clear();
        w->m_finished = false;
        syncFolder(QFileInfo(w->m_resolved).absolutePath());
    }
    return true;
}

bool WriteFileWhole(const QString &fileName, const QByteArray &bytes, QString *error, bool ownerOnly)
{
    TQVFileWriter w(fileName);
    w.setOwnerOnly(ownerOnly);
    const bool ok = w.open(QIODevice::WriteOnly) && w.write(bytes) == bytes.size() && w.commit();
    if (!ok && error)
        *error = w.errorText();
    return ok;
}
