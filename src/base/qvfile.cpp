/*
 * Provides the program's file-system helpers on Linux. Special folders come from environment
 * overrides, XDG variables and QStandardPaths, and have trailing slashes stripped; GetTempDir and
 * GetCommonAppDataDir then add one back. Path texts are joined and split as plain strings. Link
 * resolution, descriptor writes, no-replace renames and permission changes go straight to POSIX
 * calls. File copies and link files are written through TQVFileWriter. File-name cleaning and
 * desktop-entry text are pure string functions.
 */
#include "base/qvfile.h"

#include "base/filewriter.h"

#include "base/version.h"
#include "resources/resources.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QStandardPaths>
#include <QtCore/QSysInfo>
#include <QtCore/QTemporaryFile>


#include <cerrno>
#include <climits>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Taken from a build macro; it names the program's folder below the common data base.
const QString kMakerFolder = QStringLiteral(KX_COMPANY_NAME);

// A lone "/" is kept, so "///" becomes "/" and not an empty text.
QString withoutTrailingSlash(const QString &path)
{
    QString p = path;
    while (p.size() > 1 && p.endsWith(u'/'))
        p.chop(1);
    return p;
}

// Case-insensitive name order with a case-sensitive tie-break, so that the order is fixed.
void sortNames(QStringList &names)
{
    // Example: "b", "A", "a" sort as "A", "a", "b"; the case-sensitive step orders "A" before "a".
    std::sort(names.begin(), names.end(), [](const QString &a, const QString &b) {
        const int c = QString::compare(a, b, Qt::CaseInsensitive);
        return c != 0 ? c < 0 : QString::compare(a, b, Qt::CaseSensitive) < 0;
    });
}

QString commonDataBase()
{
    // An environment override wins over every standard location.
    const QString over = qEnvironmentVariable("KX_COMMON_DATA_DIR");
    if (!over.isEmpty())
        return withoutTrailingSlash(over);

    // The user's own data folder is left out, since this base is meant for data shared by all
    // users.
    const QString userData = withoutTrailingSlash(GetAppDataDir());
    QStringList candidates;
    const QStringList all = QStandardPaths::standardLocations(QStandardPaths::GenericDataLocation);
    for (const QString &d : all) {
        const QString dir = withoutTrailingSlash(d);
        if (!dir.isEmpty() && dir != userData && QFileInfo(dir).isDir())
            candidates << dir;
    }
    for (const QString &dir : std::as_const(candidates)) {
        // Candidates are tried in QStandardPaths order. The first that already holds the maker
        // folder, or is writable, is chosen; otherwise the first existing one is used, then the
        // fixed fallback.
        if (QFileInfo(dir + u'/' + kMakerFolder).isDir() || QFileInfo(dir).isWritable())
            return dir;
    }
    if (!candidates.isEmpty())
        return candidates.first();
    return QStringLiteral("/usr/local/share");
}

// Escaping of a value of type string in a desktop entry.
QString desktopStringValue(const QString &text)
{
    // Applies the Desktop Entry string escapes for backslash, newline, tab and carriage return.
    QString out;
    out.reserve(text.size());
    for (QChar c : text) {
        switch (c.unicode()) {
        case '\\':
            out += QLatin1String("\\\\");
            break;
        case '\n':
            out += QLatin1String("\\n");
            break;
        case '\t':
            out += QLatin1String("\\t");
            break;
        case '\r':
            out += QLatin1String("\\r");
            break;
        default:
            out += c;
        }
    }
    return out;
}

// One quoted argument of an Exec line, before the string escaping of the whole value.
QString desktopExecArgument(const QString &arg)
{
    // Example: the argument a"b%1 becomes "a\"b%%1" here. desktopStringValue then doubles each
    // backslash in the whole value.
    QString out = QStringLiteral("\"");
    for (QChar c : arg) {
        if (c == u'"' || c == u'`' || c == u'$' || c == u'\\')
            out += u'\\';
        if (c == u'%')
            out += u'%';
        out += c;
    }
    out += u'"';
    return out;
}

// Write permission for the owner on one entry and, for a folder, on everything below it.
// A folder is opened up before it is listed, so that a locked folder does not hide its contents.
bool clearReadOnly(const QFileInfo &entry)
{
    // Folders also get owner read and execute, so they can be listed and entered during the walk
    // below.
    QFileDevice::Permissions perms = entry.permissions() | QFileDevice::WriteOwner;
    if (entry.isDir())
        perms |= QFileDevice::ReadOwner | QFileDevice::ExeOwner;
    bool ok = QFile::setPermissions(entry.filePath(), perms);
    if (!entry.isDir())
        return ok;
    const QFileInfoList children =
        QDir(entry.filePath())
            .entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
    for (const QFileInfo &child : children) {
        // Links are neither followed nor changed, so nothing outside the tree is touched.
        if (child.isSymLink())
            continue;
        // One failed child does not stop the walk; the result is false if any entry failed.
        if (!clearReadOnly(child))
            ok = false;
    }
    return ok;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Special folders

QString GetSpecialFolder(TQVSpecialFolder folder)
{
    QString path;
    switch (folder) {
    case TQVSpecialFolder::Desktop:
        // KX_DESKTOP_DIR overrides the desktop location.
        path = qEnvironmentVariable("KX_DESKTOP_DIR");
        if (path.isEmpty())
            path = QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
        break;
    case TQVSpecialFolder::Documents:
        path = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
        break;
    case TQVSpecialFolder::AppData: {
        path = qEnvironmentVariable("XDG_DATA_HOME");
        // A relative XDG_DATA_HOME is ignored and ~/.local/share is used; with no home folder the
        // result is empty.
        if (path.isEmpty() || QDir::isRelativePath(path)) {
            const QString home = QDir::homePath();
            path = home.isEmpty() ? QString() : home + QStringLiteral("/.local/share");
        }
        break;
    }
    case TQVSpecialFolder::CommonAppData:
        path = commonDataBase();
        break;
    case TQVSpecialFolder::Home:
        path = QDir::homePath();
        break;
    }
    return withoutTrailingSlash(path);
}

QString GetAppDataDir()
{
    return GetSpecialFolder(TQVSpecialFolder::AppData);
}

QString GetMyDocumentsDir()
{
    QString dir = GetSpecialFolder(TQVSpecialFolder::Documents);
    // Falls back to the home folder when no documents location is known.
    if (dir.isEmpty())
        dir = GetSpecialFolder(TQVSpecialFolder::Home);
    return dir;
}

QString GetFileDialogDir()
{
    const QString docs = GetMyDocumentsDir();
    // The documents folder is used only when it exists as a folder.
    if (!docs.isEmpty() && QFileInfo(docs).isDir())
        return docs;
    return GetSpecialFolder(TQVSpecialFolder::Home);
}

QString GetTempDir()
{
    return IncludeSlash(QDir::tempPath());
}

QString GetCommonAppDataDir()
{
    // Example: a base of /usr/local/share gives "/usr/local/share/" + maker folder + "/".
    return IncludeSlash(GetSpecialFolder(TQVSpecialFolder::CommonAppData)) + kMakerFolder + u'/';
}

// ---------------------------------------------------------------------------------------------
// Path texts and folders

QString IncludeSlash(const QString &path)
{
    // An empty path stays empty, so callers never get a bare "/".
    if (path.isEmpty() || path.endsWith(u'/'))
        return path;
    return path + u'/';
}

QString JoinPath(const QString &path, const QString &name)
{
    if (path.isEmpty())
        return name;
    // Only one slash is dropped on each side: JoinPath("/a/", "/b") gives "/a/b".
    if (name.isEmpty())
        return path;
    QString p = path;
    if (p.endsWith(u'/'))
        p.chop(1);
    const QString n = name.startsWith(u'/') ? name.mid(1) : name;
    return p + u'/' + n;
}

QString ParentDir(const QString &path)
{
    const QString p = withoutTrailingSlash(path);
    const qsizetype slash = p.lastIndexOf(u'/');
    if (slash < 0)
        return IncludeSlash(path);
    if (slash == 0)
        return QStringLiteral("/");
    // Examples: "/a/b/" gives "/a/", and "/a" gives "/" through the branch above.
    return p.left(slash + 1);
}

bool MakeDir(const QString &dir)
{
    if (dir.isEmpty())
        return false;
    // The mkpath result is not used; success means the folder exists afterwards, so an existing
    // folder gives true.
    QDir().mkpath(dir);
    return QFileInfo(dir).isDir();
}

bool CanWriteInDir(const QString &dir)
{
    if (dir.isEmpty() || !QFileInfo(dir).isDir())
        return false;
    // The probe is created inside the folder under a unique name and removed again through
    // auto-remove.
    QTemporaryFile probe(IncludeSlash(dir) + QStringLiteral("kx_probe_XXXXXX.tmp"));
    probe.setAutoRemove(true);
    if (!probe.open())
        return false;
    // Creating the file is not enough; both the write and the flush must succeed.
    const bool written = probe.write("[P]\nM=1\n") > 0 && probe.flush();
    probe.close();
    return written;
}

bool DirIsEmpty(const QString &dir)
{
    if (dir.isEmpty())
        return false;
    const QFileInfo fi(dir);
    // An unreadable folder gives false rather than counting as empty.
    if (!fi.isDir() || !fi.isReadable())
        return false;
    return QDir(dir).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
}

bool DeleteDirTree(const QString &dir)
{
    if (dir.isEmpty())
        return false;
    const QFileInfo fi(dir);
    // A link is removed itself, and its target is left alone.
    if (fi.isSymLink())
        return QFile::remove(fi.absoluteFilePath());
    if (!fi.isDir())
        return false;
    return QDir(dir).removeRecursively();
}

bool FollowLinkChain(const QString &path, QString *resolved, int *systemError)
{
    // A relative path is based on the current folder.
    QString p = path.startsWith(u'/') ? path : QDir::currentPath() + u'/' + path;
    // the number of links the system follows in one path (Linux: 40)
    for (int i = 0; i < 40; ++i) {
        const QByteArray name = QFile::encodeName(p);
        struct stat st = {};
        // The walk ends at the first name that is not a link or cannot be examined. A dangling
        // link therefore yields the path of its missing target.
        if (::lstat(name.constData(), &st) != 0 || !S_ISLNK(st.st_mode)) {
            *resolved = p;
            return true;
        }
        // readlink adds no terminator, so the buffer is cut to the returned length.
        QByteArray to(PATH_MAX, Qt::Uninitialized);
        const ssize_t n = ::readlink(name.constData(), to.data(), size_t(to.size()));
        if (n < 0) {
            *systemError = errno;
            return false;
        }
        to.truncate(n);
        const QString next = QFile::decodeName(to);
        const qsizetype slash = p.lastIndexOf(u'/');
        // A relative target is resolved against the link's folder: link "/a/b/l" pointing to
        // "../c" gives "/a/b/../c".
        p = next.startsWith(u'/') ? next : (slash <= 0 ? QStringLiteral("/") : p.left(slash)) + u'/' + next;
    }
    *systemError = ELOOP;
    // After 40 hops the chain counts as a loop, and ELOOP is reported as the system would.
    return false;
}

int WriteAllToFd(int fd, const char *data, qint64 len, qint64 offset)
{
    qint64 done = 0;
    while (done < len) {
        const size_t count = size_t(len - done);
        // A negative offset writes at the current file position. Otherwise pwrite writes at offset
        // + done, which leaves the file position unchanged.
        const ssize_t n = offset < 0 ? ::write(fd, data + done, count)
                                     : ::pwrite(fd, data + done, count, off_t(offset + done));
        // An interrupted call is simply repeated.
        if (n < 0 && errno == EINTR)
            continue;
        // Returns the errno value; 0 means every byte was written.
        if (n < 0)
            return errno;
        if (n == 0) // no progress: nothing more fits
            return ENOSPC;
        done += n;
    }
    return 0;
}

QString LinkChainEnd(const QString &path)
{
    QString end;
    int error = 0;
    // When the chain cannot be followed, the absolute path of the given name is used instead.
    return FollowLinkChain(path, &end, &error) ? end : QFileInfo(path).absoluteFilePath();
}

bool RenameNoReplace(const QString &from, const QString &to)
{
    if (from.isEmpty() || to.isEmpty())
        return false;
    const QByteArray src = QFile::encodeName(from);
    const QByteArray dst = QFile::encodeName(to);
    // One atomic step that fails with EEXIST when the target name is taken.
    if (::renameat2(AT_FDCWD, src.constData(), AT_FDCWD, dst.constData(), RENAME_NOREPLACE) == 0)
        return true;
    // Only the errors that mean the flag is unsupported lead to the fallback; any other failure,
    // such as an existing target, gives false.
    if (errno != EINVAL && errno != ENOSYS)
        return false;
    // A file system without the flag: a file is linked under the new name (which fails when
    // that name is taken) and loses the old one; a folder is renamed when nothing is there.
    struct stat st = {};
    if (::lstat(src.constData(), &st) != 0)
        return false;
    if (!S_ISDIR(st.st_mode)) {
        // link fails when the new name exists, so an existing file is never replaced. The move
        // counts as done once the link exists.
        if (::link(src.constData(), dst.constData()) != 0)
            return false;
        ::unlink(src.constData());
        return true;
    }
    struct stat target = {};
    // A folder is renamed only when lstat reports the target as missing with ENOENT; any other
    // outcome refuses.
    if (::lstat(dst.constData(), &target) == 0 || errno != ENOENT)
        return false;
    return ::rename(src.constData(), dst.constData()) == 0;
}

bool RestrictToOwner(const QString &file)
{
    // An empty name or a missing file counts as success, since there is nothing to open up.
    if (file.isEmpty())
        return true;
    const QByteArray name = QFile::encodeName(file);
    struct stat st = {};
    if (::lstat(name.constData(), &st) != 0)
        return errno == ENOENT;
    // Only a regular file is changed; lstat makes a link fail here rather than being followed.
    if (!S_ISREG(st.st_mode))
        return false;
    // All mode bits, including setuid and sticky, are compared, so only exactly 0600 skips the
    // chmod.
    if ((st.st_mode & 07777) == (S_IRUSR | S_IWUSR))
        return true;
    // Only the owner, judged by the effective user id, changes the mode.
    if (st.st_uid != ::geteuid())
        return false;
    return ::chmod(name.constData(), S_IRUSR | S_IWUSR) == 0;
}

bool ClearReadOnlyTree(const QString &dir)
{
    // A link to a folder is refused, so the walk starts only at a real folder.
    if (dir.isEmpty() || !QFileInfo(dir).isDir() || QFileInfo(dir).isSymLink())
        return false;
    return clearReadOnly(QFileInfo(dir));
}

void FindFiles(const QString &dir, const QString &mask, QStringList &list, bool stripExt, bool relative)
{
    const qsizetype slash = mask.lastIndexOf(u'/');
    const QString folderPart = slash >= 0 ? mask.left(slash + 1) : QString();
    QString namePart = slash >= 0 ? mask.mid(slash + 1) : mask;
    if (namePart.isEmpty() || namePart == QLatin1String("*.*"))
        namePart = QStringLiteral("*");

    const QString folder = IncludeSlash(dir) + folderPart;
    // With an empty dir and no folder part, the current folder is searched.
    QDir qdir(folder.isEmpty() ? QStringLiteral(".") : folder);
    if (!qdir.exists())
        return;

    // NoSymLinks keeps linked folders out of the recursion.
    QStringList subdirs =
        qdir.entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System | QDir::NoSymLinks);
    sortNames(subdirs);
    for (const QString &sub : std::as_const(subdirs)) {
        // Dot folders are skipped even though hidden entries are listed.
        if (sub.startsWith(u'.'))
            continue;
        // The recursion keeps the same base dir and extends the mask, so relative names carry
        // their folder prefix.
        FindFiles(dir, folderPart + sub + u'/' + namePart, list, stripExt, relative);
    }

    QStringList files = qdir.entryList({namePart}, QDir::Files | QDir::Hidden | QDir::System);
    sortNames(files);
    for (const QString &file : std::as_const(files)) {
        QString name = file;
        if (stripExt) {
            // dot > 0 keeps a leading-dot name such as ".profile" whole; "a.tar.gz" becomes
            // "a.tar".
            const qsizetype dot = name.lastIndexOf(u'.');
            if (dot > 0)
                name.truncate(dot);
        }
        // Each name is put in front of the list. The list therefore ends in reverse visiting
        // order, with a folder's files ahead of those found below it and ahead of whatever the
        // list already held.
        list.prepend(relative ? QString(folderPart + name) : QString(IncludeSlash(dir) + folderPart + name));
    }
}

// ---------------------------------------------------------------------------------------------
// Files

bool CopyFileTo(const QString &source, const QString &dest)
{
    const QFileInfo src(source);
    // An empty name, a folder, or an unreadable source gives false.
    if (source.isEmpty() || dest.isEmpty() || !src.isFile() || !src.isReadable())
        return false;
    const QFileInfo dst(dest);
    // The target folder is created first.
    if (!MakeDir(dst.absolutePath()))
        return false;
    // When source and target are the same existing file, there is nothing to copy and the result
    // is true.
    if (src.canonicalFilePath() == dst.canonicalFilePath())
        return true;

    // Copied next to the target first, then put in place in one step.
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly))
        return false;
    TQVFileWriter out(dst.absoluteFilePath());
    if (!out.open(QIODevice::WriteOnly))
        return false;
    // Copies in chunks of 1 MiB.
    QByteArray chunk(1024 * 1024, Qt::Uninitialized);
    for (;;) {
        const qint64 n = in.read(chunk.data(), chunk.size());
        // A read error or a short write ends the copy with false before commit.
        if (n < 0)
            return false;
        if (n == 0)
            break;
        if (out.write(chunk.constData(), n) != n)
            return false;
    }
    // Set on the written file before it is put in place, so the result has the source's
    // permissions.
    QFile::setPermissions(out.tempFileName(), in.permissions()); // as a copy of the file
    return out.commit() && QFileInfo::exists(dest);
}

bool ExportResourceToFile(const QString &resName, const QString &fileName)
{
    // Both a missing resource and an empty file name give false before anything is written.
    if (fileName.isEmpty() || !ResourceExists(resName))
        return false;
    const QByteArray data = ReadResource(resName);
    if (!MakeDir(QFileInfo(fileName).absolutePath()))
        return false;
    return WriteFileWhole(fileName, data);
}

QString CleanFileName(const QString &text, bool transliterate)
{
    QString s;
    s.reserve(text.size());
    for (QChar c : text) {
        // Quotes and control characters are dropped before trimming.
        if (c == u'"' || c.category() == QChar::Other_Control)
            continue;
        s += c;
    }
    s = s.trimmed();

    // Example: "a:b/c?.txt" loses "?" and ":" and has "/" replaced by "-", giving "ab-c.txt".
    s.remove(u'?');
    s.replace(u'>', u']');
    s.replace(u'<', u'[');
    s.remove(u'|');
    s.remove(u'*');
    s.remove(u':');
    s.replace(u'\\', u'-');
    s.replace(u'/', u'-');
    s.remove(u'+');
    s.replace(QLatin1String("__"), QLatin1String("_"));
    // Umlauts and ß become their two-letter forms only when asked.
    if (transliterate) {
        s.replace(QStringLiteral("ä"), QLatin1String("ae"));
        s.replace(QStringLiteral("Ä"), QLatin1String("Ae"));
        s.replace(QStringLiteral("ö"), QLatin1String("oe"));
        s.replace(QStringLiteral("Ö"), QLatin1String("Oe"));
        s.replace(QStringLiteral("ü"), QLatin1String("ue"));
        s.replace(QStringLiteral("Ü"), QLatin1String("Ue"));
        s.replace(QStringLiteral("ß"), QLatin1String("ss"));
    }

    // Leading and trailing dots and blanks are cut: "..name. " gives "name".
    auto strippable = [](QChar c) { return c == u'.' || c.isSpace(); };
    qsizetype from = 0;
    qsizetype to = s.size();
    while (from < to && strippable(s.at(from)))
        ++from;
    while (to > from && strippable(s.at(to - 1)))
        --to;
    return s.mid(from, to - from);
}

QString FileNameStub(const QString &)
{
    return QString();
}

// ---------------------------------------------------------------------------------------------
// Desktop shortcuts

QString DesktopEntryText(const QString &target, const QString &workDir, const QString &name)
{
    QString text = QStringLiteral("[Desktop Entry]\n"
                                  "Version=1.0\n"
                                  "Type=Application\n");
    text += QStringLiteral("Name=") + desktopStringValue(name) + u'\n';
    // The target is first quoted as an Exec argument, then the whole value gets the string
    // escapes.
    text += QStringLiteral("Exec=") + desktopStringValue(desktopExecArgument(target)) + u'\n';
    // The Path key is written only when a working folder is given.
    if (!workDir.isEmpty())
        text += QStringLiteral("Path=") + desktopStringValue(workDir) + u'\n';
    text += QStringLiteral("Terminal=false\n");
    return text;
}

bool SaveLinkFile(const QString &linkName, const QString &folder, const QString &link)
{
    if (folder.isEmpty())
        return false;
    const QByteArray data = link.toUtf8();
    // Tries the plain name, then " (1)" and " (2)"; after three taken or failed names it gives
    // false.
    for (int attempt = 0; attempt < 3; ++attempt) {
        const QString suffix = attempt == 0 ? QString() : QStringLiteral(" (%1)").arg(attempt);
        const QString name = IncludeSlash(folder) + linkName + suffix + QStringLiteral(".desktop");
        // An existing file (ours or anybody's) is never replaced.
        if (QFileInfo(name).exists() || QFileInfo(name).isSymLink())
            continue;
        // Written through TQVFileWriter with setReplace(false).
        TQVFileWriter f(name);
        f.setReplace(false);
        if (!f.open(QIODevice::WriteOnly) || f.write(data) != data.size() || !f.commit())
            continue;
        // Adds the owner's execute bit to the written file.
        QFile::setPermissions(name, QFile::permissions(name) | QFileDevice::ExeOwner);
        return true;
    }
    return false;
}

// ---------------------------------------------------------------------------------------------
// Version block

TExeInfo::TExeInfo()
    : CompanyName(QStringLiteral(KX_COMPANY_NAME)), FileVersion(QStringLiteral(KX_VERSION_TEXT)),
      LegalCopyright(QStringLiteral(KX_COPYRIGHT)), ProductName(QStringLiteral(KX_PRODUCT_NAME)),
      ProductVersion(QStringLiteral(KX_VERSION_TEXT)), ComputerName(QSysInfo::machineHostName().left(15))
{
}
