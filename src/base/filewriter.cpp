/*
 * Writes a file through a temporary sibling and puts it in place only once it is complete and
 * synced. createTemp resolves the target, checks folder, name length and write protection, decides
 * owner, group and permissions, and creates the noted temporary file; open() or create() start
 * from it, writeData writes at m_pos, and commit() runs finish (permissions again, fsync, close)
 * and then renameIntoPlace. A target with several hard links is copied over in place instead, its
 * old content kept beside it until the copy succeeds. CommitTogether finishes a set of writers and
 * hands their renames to TQVFileSwap. The first failure sets m_error; later ones leave it.
 */
#include "base/filewriter.h"

#include "base/diskfull.h"
#include "base/fileswap.h"
#include "base/leftovers.h"
#include "base/qvfile.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QRandomGenerator>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <climits>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QByteArray encoded(const QString &path)
{
    return QFile::encodeName(path);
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

// Any errno not listed, 0 included, gets the general sentence; only the permission and
// missing-folder reasons name the folder.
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
    case ENAMETOOLONG:
        return QStringLiteral("Der Dateiname ist zu lang.");
    case ELOOP:
        return QStringLiteral("Ihre Verknüpfungen führen im Kreis.");
    default:
        return QStringLiteral("Beim Schreiben ist ein Fehler aufgetreten.");
    }
}

// The longest name a file of the folder may have, in bytes.
qsizetype nameMax(const QString &folder)
{
    // pathconf gives -1 when the limit is unknown or the call fails; NAME_MAX is used then.
    const long n = ::pathconf(encoded(folder).constData(), _PC_NAME_MAX);
    return n > 0 ? qsizetype(n) : qsizetype(NAME_MAX);
}

// An absolute path as the system reads it: ".." and links in it are left to the system.
QString absoluteRaw(const QString &path)
{
    // Nothing is cleaned: "a/../b" becomes the working folder + "/a/../b".
    return path.startsWith(u'/') ? path : QDir::currentPath() + u'/' + path;
}

QString folderOfPath(const QString &path)
{
    const qsizetype slash = path.lastIndexOf(u'/');
    // "/a/b" gives "/a"; "/x" and a path without a slash give "/".
    return slash <= 0 ? QStringLiteral("/") : path.left(slash);
}

QString nameOfPath(const QString &path)
{
    // With no slash lastIndexOf gives -1, so the whole path is the name.
    return path.mid(path.lastIndexOf(u'/') + 1);
}

// Whether an existing file is protected against writing: its permissions deny it to this user
// (the superuser, whom they never stop, respects a file that nobody may write).
bool writeProtected(const QString &path, const struct stat &st)
{
    if (::geteuid() == 0)
        return (st.st_mode & 0222) == 0;
    // AT_EACCESS checks with the effective ids, as geteuid above does; only EACCES counts, so a
    // missing file or a read-only file system is not reported as protected.
    return ::faccessat(AT_FDCWD, encoded(path).constData(), W_OK, AT_EACCESS) != 0 && errno == EACCES;
}

// Gives the new file the owner and group of the file it replaces, as far as the user may: the
// owner only the superuser, the group every member of it.
void keepOwner(int fd, uid_t owner, gid_t group)
{
    // Changing the owner fails unless the user is the superuser; the second call passes -1 for the
    // owner and changes the group alone, which a member of that group may do.
    if (::fchown(fd, owner, group) != 0)
        (void)::fchown(fd, uid_t(-1), group);
}

// A new file of the name beside nothing else, noted in the run's list before it exists.
int createNoted(const QString &fileName, QString *created, int *error)
{
    // O_EXCL and O_NOFOLLOW refuse a name that exists or a link put there; 0600 holds until
    // applyMode. EEXIST tries another of at most 100 names, leaving *error at EEXIST when all are
    // taken.
    for (int attempt = 0; attempt < 100; ++attempt) {
        const QString name = TQVFileWriter::SideFileName(fileName, TQVFileWriter::RandomTag());
        NoteRunTempFile(name);
        const int fd = ::open(encoded(name).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (fd >= 0) {
            *created = name;
            return fd;
        }
        *error = errno;
        ForgetRunTempFile(name);
        if (*error != EEXIST)
            return -1;
    }
    return -1;
}

void removeNoted(const QString &file)
{
    ::unlink(encoded(file).constData());
    ForgetRunTempFile(file);
}

} // namespace

QString TQVFileWriter::SideFileName(const QString &fileName, const QString &tag)
{
    const QString path = absoluteRaw(fileName);
    const QString folder = folderOfPath(path);
    QByteArray name = encoded(nameOfPath(path));
    // One byte goes to the leading dot. Example: with a limit of 255 and a 10-byte tag, room is
    // 244, so a 250-byte name is cut to 244 bytes.
    const qsizetype room = nameMax(folder) - 1 - encoded(tag).size();
    if (name.size() > room) {
        qsizetype cut = std::max<qsizetype>(0, room);
        // name.at(cut) is the first byte dropped; while it is a UTF-8 continuation byte the cut
        // moves back, so the kept bytes end on a whole character. A negative room leaves an empty
        // name.
        while (cut > 0 && (uchar(name.at(cut)) & 0xC0) == 0x80) // never inside a character
            --cut;
        name.truncate(cut);
    }
    // In the root folder this gives "/." + name instead of "//.".
    return (folder == u"/" ? QString() : folder) + QStringLiteral("/.") + QFile::decodeName(name) + tag;
}

bool TQVFileWriter::IsWriteProtected(const QString &fileName)
{
    struct stat st = {};
    // stat follows links; folders are left out here and reported separately by their callers.
    return ::stat(encoded(fileName).constData(), &st) == 0 && !S_ISDIR(st.st_mode) && writeProtected(fileName, st);
}

QString TQVFileWriter::RandomTag()
{
    static const char chars[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    QString tag = QStringLiteral(".kx-");
    for (int i = 0; i < 6; ++i)
        tag += QLatin1Char(chars[QRandomGenerator::global()->bounded(int(sizeof chars - 1))]);
    return tag;
}

QString TQVFileWriter::ReasonText(const QString &fileName, int systemError)
{
    if (IsDiskFullError(systemError))
        return DiskFullText(fileName);
    QString text = germanReason(systemError, QFileInfo(fileName).absolutePath());
    // With error 0 no system text is appended.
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
    if (!m_reason.isEmpty())
        return m_reason;
    // A text given to fail() (errno 0) is returned whole; with an errno, or when nothing failed,
    // the reason is built anew from m_errno.
    return m_errno != 0 || m_error.isEmpty() ? ReasonText(m_target, m_errno) : m_error;
}

TQVFileWriter::TQVFileWriter(const QString &fileName) : m_target(fileName) {}

TQVFileWriter::~TQVFileWriter()
{
    cancel();
}

bool TQVFileWriter::setFailed(int systemError)
{
    // The first failure wins. Returning false lets callers write "return setFailed(e)".
    if (m_error.isEmpty()) {
        m_errno = systemError;
        m_error = ErrorText(m_target, systemError);
        setErrorString(m_error);
    }
    return false;
}

bool TQVFileWriter::setProtected()
{
    if (m_error.isEmpty()) {
        m_errno = EACCES;
        m_reason = QStringLiteral("Die Datei ist schreibgeschützt.");
        m_error = QStringLiteral("Die Datei \"%1\" kann nicht geschrieben werden: %2")
                      .arg(QDir::toNativeSeparators(QFileInfo(m_target).absoluteFilePath()), m_reason);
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
    // A second open() or create() reuses the temporary file; otherwise all state of an earlier
    // write is reset.
    if (m_fd >= 0 || !m_temp.isEmpty())
        return true;
    m_error.clear();
    m_reason.clear();
    m_errno = 0;
    m_size = 0;
    m_pos = 0;
    m_finished = false;
    if (m_target.isEmpty()) {
        m_error = QStringLiteral("Es ist kein Dateiname angegeben.");
        setErrorString(m_error);
        return false;
    }
    // A link is followed to the file its chain ends at, which is replaced, as an editor would.
    int linkError = 0;
    // From here on m_resolved is the file worked on; m_target is kept for the messages.
    if (!FollowLinkChain(m_target, &m_resolved, &linkError))
        return setFailed(linkError);
    struct stat old = {};
    const bool replaces = ::stat(encoded(m_resolved).constData(), &old) == 0;
    if (replaces && S_ISDIR(old.st_mode))
        return setFailed(EISDIR);
    const QString folder = folderOfPath(m_resolved);
    // The target's own name must fit the folder; only side names are cut short.
    if (encoded(nameOfPath(m_resolved)).size() > nameMax(folder))
        return setFailed(ENAMETOOLONG);
    if (m_createFolder && !MakeDir(folder))
        return setFailed(QFileInfo::exists(folder) ? EACCES : errno ? errno : ENOENT);
    if (replaces && m_replace && writeProtected(m_resolved, old))
        return setProtected();

    // what the new file gets: what the file it replaces has (or the one whose place it takes
    // later), within the bound of its school's data
    struct stat model = old;
    m_hasModel = replaces && S_ISREG(old.st_mode);
    if (!m_modeFrom.isEmpty())
        m_hasModel = ::stat(encoded(m_modeFrom).constData(), &model) == 0 && S_ISREG(model.st_mode);
    m_modelOwner = model.st_uid;
    m_modelGroup = model.st_gid;
    // ownerOnly wins; otherwise the model's bits, setuid, setgid and sticky included (07777), or
    // NewFileMode for a file that replaces nothing.
    m_mode = m_ownerOnly ? mode_t(0600) : m_hasModel ? mode_t(model.st_mode & 07777) : NewFileMode();
    m_applied = m_bound;
    if (!m_applied.isSet()) {
        const QString database = SchoolDatabaseAbove(m_resolved);
        if (!database.isEmpty())
            m_applied = TQVModeBound::Of(database);
    }

    int error = 0;
    const int fd = createNoted(m_resolved, &m_temp, &error);
    if (fd < 0)
        return setFailed(error);
    m_fd = fd;
    // removeTemp closes and unlinks, which can change errno, so it is saved first.
    if (!applyMode(m_fd, ModeStep::Created)) {
        const int e = errno;
        removeTemp();
        return setFailed(e);
    }
    return true;
}

bool TQVFileWriter::applyMode(int fd, ModeStep step)
{
    struct stat st = {};
    if (step == ModeStep::Created) {
        if (m_hasModel)
            keepOwner(fd, m_modelOwner, m_modelGroup); // before the permissions: a change of owner clears some
    } else {
        if (::fstat(fd, &st) != 0)
            return false;
        // a library may have put a file of its own in the temporary file's place
        if (m_hasModel && (st.st_uid != m_modelOwner || st.st_gid != m_modelGroup))
            keepOwner(fd, m_modelOwner, m_modelGroup);
    }
    if (::fstat(fd, &st) != 0)
        return false;
    // what a caller gave the file it wrote through this device stays, within the bound
    mode_t mode = step == ModeStep::Written ? mode_t(st.st_mode & 07777) : m_mode;
    if (m_applied.isSet())
        mode = m_applied.limit(mode, st.st_gid);
    // At Created fchmod always runs, since the open() mode 0600 was reduced by the umask.
    if (step != ModeStep::Created && (st.st_mode & 07777) == mode)
        return true;
    return ::fchmod(fd, mode) == 0;
}

bool TQVFileWriter::open(OpenMode mode)
{
    if (isOpen())
        return false;
    // Only plain writing is accepted: reading and Append are refused.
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
    // m_fd -1 makes finish reopen the file by name and use ModeStep::ByName.
    m_fd = -1;
    return true;
}

bool TQVFileWriter::seek(qint64 pos)
{
    if (pos < 0 || !isOpen())
        return false;
    QIODevice::seek(pos);
    // m_pos is the offset the next writeData writes at.
    m_pos = pos;
    return true;
}

qint64 TQVFileWriter::writeData(const char *data, qint64 len)
{
    if (m_fd < 0 || failed())
        return -1;
    if (const int e = WriteAllToFd(m_fd, data, len, m_pos)) {
        setFailed(e);
        return -1;
    }
    m_pos += len;
    // m_size is the furthest byte written, so seeking back and writing again never shrinks it.
    m_size = std::max(m_size, m_pos);
    return len;
}

bool TQVFileWriter::finish()
{
    if (m_finished)
        return true;
    if (m_temp.isEmpty()) {
        // m_temp is empty when nothing was opened or the file is already in place, so a second
        // commit() fails here.
        if (!failed())
            fail(QStringLiteral("Die Datei \"%1\" wurde nicht geschrieben.").arg(QDir::toNativeSeparators(m_target)));
        return false;
    }
    if (failed()) {
        cancel();
        return false;
    }
    const ModeStep step = m_fd < 0 ? ModeStep::ByName : ModeStep::Written;
    if (m_fd < 0) { // a library wrote it by name (perhaps as a new file)
        m_fd = ::open(encoded(m_temp).constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
        if (m_fd < 0) {
            const int e = errno;
            cancel();
            return setFailed(e);
        }
    }
    if (!applyMode(m_fd, step)) {
        const int e = errno;
        cancel();
        return setFailed(e);
    }
    // fsync gives EINVAL or EROFS on files that cannot be synced; these do not count as failures.
    if (::fsync(m_fd) != 0 && errno != EINVAL && errno != EROFS) {
        const int e = errno;
        cancel();
        return setFailed(e);
    }
    const int fd = m_fd;
    // m_fd is cleared before close, so cancel() never closes the descriptor twice; EINTR is not
    // retried because the descriptor is released then.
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

bool TQVFileWriter::inPlace() const
{
    struct stat st = {};
    // Only a target being replaced can be written in place.
    return m_replace && ::lstat(encoded(m_resolved).constData(), &st) == 0 && S_ISREG(st.st_mode) && st.st_nlink > 1;
}

bool TQVFileWriter::writeInPlace(int group, QString *keptOld)
{
    // the old content beside it first, so that it can be put back
    QString old;
    int error = 0;
    const int fd = createNoted(m_resolved, &old, &error);
    if (fd < 0) {
        cancel();
        return setFailed(error);
    }
    ::close(fd);
    if (!kxrun::CopyIntoPlace(m_resolved, old, &error)) {
        removeNoted(old);
        cancel();
        return setFailed(error);
    }
    // Noted only once the old content is safely beside it, before the target is touched.
    kxrun::NoteInPlace(group, m_resolved, m_temp, old);
    if (!kxrun::CopyIntoPlace(m_temp, m_resolved, &error)) {
        int ignored = 0;
        // On a failed copy the old content is copied back, and everything beside the target is
        // removed.
        if (kxrun::CopyIntoPlace(old, m_resolved, &ignored)) {
            kxrun::InPlaceFinished(m_resolved);
            removeNoted(old);
            cancel();
        } else {
            // neither old nor new: both stay noted, and the next start finishes the file
            m_temp.clear();
            m_finished = false;
        }
        return setFailed(error);
    }
    kxrun::InPlaceFinished(m_resolved);
    // The file keeps its inode, owner and group; only bits beyond the bound are removed.
    if (m_applied.isSet()) {
        // the file keeps its every name and what it has, within the bound of its school's data
        struct stat st = {};
        if (::stat(encoded(m_resolved).constData(), &st) == 0) {
            const mode_t mode = m_applied.limit(st.st_mode & 07777, st.st_gid);
            if (mode != (st.st_mode & 07777))
                (void)::chmod(encoded(m_resolved).constData(), mode);
        }
    }
    if (keptOld) {
        *keptOld = old;
        return true;
    }
    removeNoted(old);
    removeNoted(m_temp);
    m_temp.clear();
    m_finished = false;
    return true;
}

bool TQVFileWriter::renameIntoPlace()
{
    if (inPlace())
        return writeInPlace(0, nullptr);
    const bool moved = m_replace ? ::rename(encoded(m_temp).constData(), encoded(m_resolved).constData()) == 0
                                 : RenameNoReplace(m_temp, m_resolved);
    if (!moved) {
        const int e = errno ? errno : EEXIST;
        cancel();
        return setFailed(e);
    }
    // The temporary name no longer exists after the rename, so it only leaves the run's list.
    ForgetRunTempFile(m_temp);
    m_temp.clear();
    m_finished = false;
    syncFolder(folderOfPath(m_resolved));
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
        removeNoted(m_temp);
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
    // Every writer is cancelled, the already finished ones too.
    const auto failWith = [&](const QString &text) {
        for (TQVFileWriter *w : writers)
            w->cancel();
        if (error)
            *error = text;
        return false;
    };
    // All are finished before anything moves, so a failed sync leaves every target untouched.
    for (TQVFileWriter *w : writers) {
        if (!w->finish())
            return failWith(w->errorText());
    }
    // the files with one name are renamed into place, those with several written in their place
    QList<QPair<QString, QString>> moves;
    QList<TQVFileWriter *> inPlace;
    for (TQVFileWriter *w : writers) {
        if (w->inPlace())
            inPlace << w;
        else
            moves.append({w->m_temp, w->m_resolved});
    }
    TQVFileSwap swap;
    QString why;
    if (!swap.run(moves, &why))
        return failWith(why);
    QStringList olds;
    for (TQVFileWriter *w : std::as_const(inPlace)) {
        QString old;
        if (!w->writeInPlace(swap.group(), &old)) {
            // the others written so far get their old content back
            for (qsizetype i = 0; i < olds.size(); ++i) {
                int ignored = 0;
                kxrun::CopyIntoPlace(olds.at(i), inPlace.at(i)->m_resolved, &ignored);
                removeNoted(olds.at(i));
            }
            swap.undo();
            return failWith(w->errorText());
        }
        olds << old;
    }
    // After the swap's commit the old copies are no longer needed.
    swap.commit();
    for (const QString &old : std::as_const(olds))
        removeNoted(old);
    for (TQVFileWriter *w : writers) {
        // An in-place writer's temporary file was only copied from, so it is removed; a renamed
        // one is now the target and only leaves the list.
        if (inPlace.contains(w))
            removeNoted(w->m_temp);
        else
            ForgetRunTempFile(w->m_temp);
        w->m_temp.clear();
        w->m_finished = false;
        syncFolder(folderOfPath(w->m_resolved));
    }
    return true;
}

TQVWorkFolder::TQVWorkFolder(const QString &besideFile)
{
    // Same pattern as createNoted: up to 100 random names, a retry only on EEXIST, and the system
    // error kept in m_error.
    for (int attempt = 0; attempt < 100; ++attempt) {
        const QString path = TQVFileWriter::SideFileName(besideFile, TQVFileWriter::RandomTag());
        NoteRunTempFile(path);
        if (::mkdir(encoded(path).constData(), 0700) == 0) {
            m_path = path;
            m_error = 0;
            return;
        }
        m_error = errno;
        ForgetRunTempFile(path);
        if (m_error != EEXIST)
            return;
    }
}

TQVWorkFolder::~TQVWorkFolder()
{
    if (m_path.isEmpty())
        return;
    QDir(m_path).removeRecursively();
    ForgetRunTempFile(m_path);
}

bool WriteFileWhole(const QString &fileName, const QByteArray &bytes, QString *error, bool ownerOnly)
{
    TQVFileWriter w(fileName);
    w.setOwnerOnly(ownerOnly);
    // A short write makes write() return less than bytes.size(); on any failure w's destructor
    // removes the temporary file.
    const bool ok = w.open(QIODevice::WriteOnly) && w.write(bytes) == bytes.size() && w.commit();
    if (!ok && error)
        *error = w.errorText();
    return ok;
}
