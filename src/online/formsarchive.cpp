/*
 * Installs a ZIP archive of forms into a forms folder in three passes. First every entry name is
 * normalized by SafeRelativePath and checked, together with counts and sizes, before anything is
 * written. Then each file entry is extracted into a numbered file of a staging folder inside the
 * target, and its final path is tested against links. Only when all entries are staged does
 * TQVFileSwap move them into place in one run, and every failure returns before any staged file is
 * moved.
 */
#include "online/formsarchive.h"

#include "base/diskfull.h"
#include "base/errortexts.h"
#include "online/networkerrors.h"

#include "base/fileswap.h"
#include "base/filewriter.h"
#include "base/qvfile.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QSet>

#include <zip.h>

#include <memory>
#include <sys/stat.h>

namespace {

// Deleters so that each libzip handle is released on every early return; zip_discard closes the
// archive without writing anything back.
struct ZipClose
{
    void operator()(zip_t *z) const { zip_discard(z); }
};
struct ZipFileClose
{
    void operator()(zip_file_t *f) const { zip_fclose(f); }
};
using ZipPtr = std::unique_ptr<zip_t, ZipClose>;
using ZipFilePtr = std::unique_ptr<zip_file_t, ZipFileClose>;

struct Entry
{
    zip_uint64_t index = 0;
    QString rel; // relative path; a folder ends with "/"
    qint64 size = 0;
};

// Only Unix-made archives can mark a link: there the upper 16 bits of the external attributes hold
// the file mode. Attributes that cannot be read count as no link.
bool isLink(zip_t *za, zip_uint64_t index)
{
    zip_uint8_t opsys = 0;
    zip_uint32_t attributes = 0;
    if (zip_file_get_external_attributes(za, index, 0, &opsys, &attributes) != 0)
        return false;
    return opsys == ZIP_OPSYS_UNIX && ((attributes >> 16) & S_IFMT) == S_IFLNK;
}

// Writes one entry into out; false when it cannot be read completely (the reason in German in
// cause, libzip's own text in error) or cannot be written (writeFailed; out tells why).
bool extractEntry(zip_t *za, const Entry &e, QIODevice *out, QString *cause, QString *error, bool *writeFailed)
{
    ZipFilePtr f(zip_fopen_index(za, e.index, 0));
    if (!f) {
        *cause = ZipReadCause(zip_error_code_zip(zip_get_error(za)));
        *error = QString::fromLocal8Bit(zip_strerror(za));
        return false;
    }
    // Counts the bytes read against the size from the archive's directory, so data that runs past
    // or stops short of it counts as damaged even without a libzip error. With a size of 1000,
    // 1200 bytes stop at the first piece, and that piece is not written.
    QByteArray buf(128 * 1024, Qt::Uninitialized);
    qint64 total = 0;
    for (;;) {
        const zip_int64_t n = zip_fread(f.get(), buf.data(), zip_uint64_t(buf.size()));
        if (n < 0) {
            *cause = ZipReadCause(zip_error_code_zip(zip_file_get_error(f.get())));
            *error = QString::fromLocal8Bit(zip_file_strerror(f.get()));
            return false;
        }
        if (n == 0)
            break;
        total += n;
        if (total > e.size) {
            *cause = QStringLiteral("Der Eintrag ist länger als angegeben.");
            return false;
        }
        if (out->write(buf.constData(), n) != n) {
            *writeFailed = true;
            return false;
        }
    }
    if (total != e.size) {
        *cause = QStringLiteral("Der Eintrag ist kürzer als angegeben.");
        return false;
    }
    return true;
}

// True when the folder that would hold `target` (its nearest existing ancestor) lies inside
// root, links resolved: a linked subfolder must not carry files out of the forms folder.
bool staysInside(const QString &target, const QString &canonicalRoot)
{
    // The new entry's folders may not exist yet, so the climb stops at the nearest one that
    // exists; finding none up to the top refuses. canonicalFilePath resolves links: if root/Briefe
    // links to a folder elsewhere, root/Briefe/x.tbv lies outside canonicalRoot.
    QString parent = QFileInfo(target).absolutePath();
    while (!QFileInfo::exists(parent)) {
        const QString up = QFileInfo(parent).absolutePath();
        if (up == parent)
            return false;
        parent = up;
    }
    return IncludeSlash(QFileInfo(parent).canonicalFilePath()).startsWith(canonicalRoot);
}

TQVArchiveResult fail(TQVArchiveStatus status, const QString &detail, const QString &cause = QString())
{
    TQVArchiveResult r;
    r.status = status;
    r.detail = detail;
    r.cause = cause;
    return r;
}

} // namespace

// Example: "./Briefe\\Mahnung.tbv" gives "Briefe/Mahnung.tbv" and "Briefe//" gives "Briefe/";
// "..\\x", "/x", "C:x" and "./" all give empty. Install compares duplicates after this step, so
// "a/./b" and "a/b" clash.
QString TQVFormsArchive::SafeRelativePath(const QString &entryName)
{
    QString name = entryName;
    name.replace(u'\\', u'/');
    if (name.isEmpty() || name.startsWith(u'/'))
        return {};
    if (name.size() >= 2 && name.at(1) == u':')
        return {}; // a drive
    for (const QChar c : std::as_const(name)) {
        if (c.unicode() < 0x20 || c.unicode() == 0x7f)
            return {};
    }
    const bool folder = name.endsWith(u'/');
    QStringList parts;
    for (const QString &p : name.split(u'/', Qt::SkipEmptyParts)) {
        if (p == QLatin1String("."))
            continue;
        if (p == QLatin1String(".."))
            return {};
        parts << p;
    }
    if (parts.isEmpty())
        return {};
    return parts.join(u'/') + (folder ? QStringLiteral("/") : QString());
}

TQVArchiveResult TQVFormsArchive::Install(const QString &zipFile, const QString &targetDir)
{
    int err = 0;
    // ZIP_CHECKCONS makes libzip check the archive's consistency on open; an archive that fails it
    // is reported as NotAnArchive.
    ZipPtr za(zip_open(QFile::encodeName(zipFile).constData(), ZIP_RDONLY | ZIP_CHECKCONS, &err));
    if (!za)
        return fail(TQVArchiveStatus::NotAnArchive, QString());
    const zip_int64_t count = zip_get_num_entries(za.get(), 0);
    if (count < 0 || count > MaxEntries)
        return fail(TQVArchiveStatus::TooLarge, QString());

    // every name first: one unsafe entry refuses the archive
    QList<Entry> entries;
    QSet<QString> seen;
    qint64 totalSize = 0;
    for (zip_int64_t i = 0; i < count; ++i) {
        const char *raw = zip_get_name(za.get(), zip_uint64_t(i), ZIP_FL_ENC_GUESS);
        const QString name = raw ? QString::fromUtf8(raw) : QString();
        const QString rel = SafeRelativePath(name);
        // A name libzip cannot give (null) yields an empty rel and refuses the archive like an
        // unsafe one.
        if (rel.isEmpty() || isLink(za.get(), zip_uint64_t(i)) || seen.contains(rel))
            return fail(TQVArchiveStatus::UnsafeName, name);
        seen.insert(rel);
        zip_stat_t st;
        zip_stat_init(&st);
        if (zip_stat_index(za.get(), zip_uint64_t(i), 0, &st) != 0 || !(st.valid & ZIP_STAT_SIZE))
            return fail(TQVArchiveStatus::Damaged, name);
        // A folder entry adds nothing to the total, though its declared size is still tested. The
        // total stops at the first entry that passes MaxBytes, so with at most MaxEntries entries
        // it cannot overflow.
        const qint64 size = rel.endsWith(u'/') ? 0 : qint64(st.size);
        if (st.size > zip_uint64_t(MaxBytes) || (totalSize += size) > MaxBytes)
            return fail(TQVArchiveStatus::TooLarge, name);
        entries.append({zip_uint64_t(i), rel, size});
    }

    const QString root = IncludeSlash(targetDir);
    if (!MakeDir(root) || !CanWriteInDir(root))
        return fail(TQVArchiveStatus::WriteFailed, QDir::toNativeSeparators(root));
    // Taken after MakeDir, so the folder exists and links on its path are resolved the same way
    // staysInside resolves them.
    const QString canonicalRoot = IncludeSlash(QFileInfo(root).canonicalFilePath());

    // into the staging folder (inside the forms folder: one file system, so each move is one
    // rename; its name starts with "." so the form lists never show it)
    TQVWorkFolder staging(root + QStringLiteral("Formulardownload"));
    if (!staging.ok())
        return fail(TQVArchiveStatus::WriteFailed, QDir::toNativeSeparators(root));
    const QString stage = IncludeSlash(staging.path());
    QList<QPair<QString, QString>> moves;
    QStringList folders;
    for (const Entry &e : std::as_const(entries)) {
        if (e.rel.endsWith(u'/')) {
            folders << root + e.rel;
            continue;
        }
        // Staged files are named by position ("0", "1", ...), so no entry name is used inside the
        // staging folder.
        const QString staged = stage + QString::number(moves.size());
        TQVFileWriter out(staged);
        out.setReplace(false);
        // a write that failed is the folder's fault, never the archive's; a full disk is named
        // by the forms folder, not by the staging folder hidden inside it
        const auto notWritten = [&] {
            return fail(TQVArchiveStatus::WriteFailed, e.rel,
                        IsDiskFullError(out.systemError()) ? DiskFullText(root) : out.errorText());
        };
        if (!out.open(QIODevice::WriteOnly))
            return notWritten();
        QString cause, problem;
        bool writeFailedFlag = false;
        if (!extractEntry(za.get(), e, &out, &cause, &problem, &writeFailedFlag)) {
            // Only a read error makes the archive Damaged, with libzip's text after the entry
            // name. A write error, flagged by extractEntry or by the writer's own state, is blamed
            // on the folder instead.
            if (writeFailedFlag || out.failed())
                return notWritten();
            return fail(TQVArchiveStatus::Damaged,
                        e.rel + (problem.isEmpty() ? QString() : QStringLiteral(": Meldung des Archivs: ") + problem),
                        cause);
        }
        if (!out.commit())
            return notWritten();
        const QString target = root + e.rel;
        // Every file is tested before any is moved, so a refused path moves no file into place.
        if (!staysInside(target, canonicalRoot))
            return fail(TQVArchiveStatus::UnsafeName, e.rel);
        moves.append({staged, target});
    }
    for (const QString &f : std::as_const(folders)) {
        // The "x" makes the folder itself the parent that staysInside tests: "root/Briefe/"
        // becomes "root/Briefe/x".
        if (!staysInside(f + QStringLiteral("x"), canonicalRoot))
            return fail(TQVArchiveStatus::UnsafeName, f.mid(root.size()));
    }
    za.reset();

    // into place
    TQVFileSwap swap;
    QString error;
    if (!swap.run(moves, &error))
        return fail(TQVArchiveStatus::WriteFailed, error);
    swap.commit();
    // Folders are made after the files. One that cannot be made does not fail the install, and
    // only files are counted.
    for (const QString &f : std::as_const(folders))
        MakeDir(f);
    TQVArchiveResult r;
    r.status = TQVArchiveStatus::Done;
    r.files = int(moves.size());
    return r;
}
