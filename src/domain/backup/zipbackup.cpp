#include "domain/backup/zipbackup.h"
#include "domain/backup/damagedschool.h"
#include "base/leftovers.h"

#include "base/dateformat.h"
#include "base/diskfull.h"
#include "base/errortexts.h"
#include "base/filewriter.h"
#include "base/zipwriting.h"
#include "domain/dbpassword.h"
#include "firebird/fbconnection.h"
#include "firebird/fbdbcrypt.h"
#include "firebird/fberror.h"
#include "firebird/fbservices.h"
#include "base/qvfile.h"
#include "domain/schoolchoice.h"
#include "firebird/schoolcreate.h"

#include <QtCore/QDir>
#include <QtCore/QDirIterator>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QStorageInfo>
#include <QtCore/QTemporaryDir>

#include <zip.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <memory>
#include <thread>

using namespace kx::db;

namespace {

// The archive is closed on every path: discarded unless it was closed on purpose.
struct ZipCloser
{
    void operator()(zip_t *za) const
    {
        if (za)
            zip_discard(za);
    }
};
using ZipPtr = std::unique_ptr<zip_t, ZipCloser>;

struct ZipFileCloser
{
    void operator()(zip_file_t *f) const
    {
        if (f)
            zip_fclose(f);
    }
};
using ZipFilePtr = std::unique_ptr<zip_file_t, ZipFileCloser>;

// libzip's errors in German, its own text only as marked detail
QString zipError(zip_t *za)
{
    return ZipFailureText(zip_error_code_zip(zip_get_error(za)), QString::fromLocal8Bit(zip_strerror(za)));
}

QString zipOpenError(int code)
{
    zip_error_t e;
    zip_error_init_with_code(&e, code);
    const QString text = QString::fromLocal8Bit(zip_error_strerror(&e));
    zip_error_fini(&e);
    return ZipFailureText(code, text);
}

bool cancelled(const TQVBackupMonitor &m)
{
    return m.cancelRequested && m.cancelRequested();
}

void report(const TQVBackupMonitor &m, int file, int total)
{
    if (m.progress)
        m.progress(qBound(0, file, 100), qBound(0, total, 100));
}

// libzip reports the whole run as one fraction in which every entry has the same share; the
// current file is the entry that fraction lies in.
struct CloseState
{
    const TQVBackupMonitor *monitor = nullptr;
    int entries = 0;
};

void closeProgress(zip_t *, double fraction, void *ud)
{
    const auto *st = static_cast<const CloseState *>(ud);
    const double f = qBound(0.0, fraction, 1.0);
    const double pos = f * std::max(1, st->entries);
    const double inEntry = pos - std::floor(pos);
    const int filePercent = f >= 1.0 ? 100 : int(inEntry * 100.0);
    report(*st->monitor, filePercent, int(f * 100.0));
}

int closeCancel(zip_t *, void *ud)
{
    const auto *st = static_cast<const CloseState *>(ud);
    return cancelled(*st->monitor) ? 1 : 0;
}

// Copies the database file, which the engine's backup lock keeps from changing (its users
// write into the delta file meanwhile), page for page as it lies on the disk. The reason it
// failed, or an empty text.
QString copyLockedDatabase(const QString &source, const QString &target)
{
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly))
        return QStringLiteral("%1: %2").arg(QDir::toNativeSeparators(source), in.errorString());
    QFile out(target);
    if (!out.open(QIODevice::WriteOnly | QIODevice::NewOnly))
        return QStringLiteral("%1: %2").arg(QDir::toNativeSeparators(target), FileErrorText(out));
    QByteArray buffer(1 << 20, Qt::Uninitialized);
    for (;;) {
        const qint64 n = in.read(buffer.data(), buffer.size());
        if (n < 0)
            return QStringLiteral("%1: %2").arg(QDir::toNativeSeparators(source), in.errorString());
        if (n == 0)
            return out.flush() ? QString() : FileErrorText(out);
        if (out.write(buffer.constData(), n) != n)
            return FileErrorText(out);
    }
}

QString schoolDatabaseName()
{
    return SchoolDatabaseFileName();
}

// Reads one entry completely into `out` (or only checks it when out is null). libzip checks
// the checksum at the end; the length is checked against the directory here.
bool copyEntry(zip_t *za, zip_uint64_t index, QIODevice *out, const TQVBackupMonitor &monitor, int done,
               int count, bool *wasCancelled, QString *error)
{
    zip_stat_t st;
    zip_stat_init(&st);
    if (zip_stat_index(za, index, 0, &st) != 0) {
        *error = zipError(za);
        return false;
    }
    ZipFilePtr f(zip_fopen_index(za, index, 0));
    if (!f) {
        *error = zipError(za);
        return false;
    }
    const zip_uint64_t expected = (st.valid & ZIP_STAT_SIZE) ? st.size : 0;
    QByteArray buf(256 * 1024, Qt::Uninitialized);
    zip_uint64_t total = 0;
    for (;;) {
        if (cancelled(monitor)) {
            *wasCancelled = true;
            return false;
        }
        const zip_int64_t n = zip_fread(f.get(), buf.data(), zip_uint64_t(buf.size()));
        if (n < 0) {
            *error = ZipFailureText(zip_error_code_zip(zip_file_get_error(f.get())),
                                    QString::fromLocal8Bit(zip_file_strerror(f.get())));
            return false;
        }
        if (n == 0)
            break;
        total += zip_uint64_t(n);
        if (total > expected) {
            *error = QStringLiteral("Der Eintrag ist länger als im Verzeichnis des Archivs angegeben.");
            return false;
        }
        if (out && out->write(buf.constData(), n) != n) {
            *error = out->errorString();
            return false;
        }
        const int filePercent = expected ? int(total * 100 / expected) : 100;
        report(monitor, filePercent, count ? int((done * 100 + filePercent) / count) : 100);
    }
    if (total != expected) {
        *error = QStringLiteral("Der Eintrag ist kürzer als im Verzeichnis des Archivs angegeben.");
        return false;
    }
    return true;
}

// Moves files into place all or nothing: every target that exists is first moved aside into
// `aside`, then the new files are moved in; any failure puts everything back.
class FileSwap
{
public:
    explicit FileSwap(QString aside) : m_aside(std::move(aside)) {}

    bool run(const QList<QPair<QString, QString>> &moves, QString *error)
    {
        int n = 0;
        for (const auto &m : moves) {
            const QString &to = m.second;
            const QString parked = m_aside + QString::number(n++);
            if (QFileInfo::exists(to) || QFileInfo(to).isSymLink()) {
                if (std::rename(QFile::encodeName(to).constData(), QFile::encodeName(parked).constData()) != 0) {
                    *error = QStringLiteral("Die Datei %1 kann nicht ersetzt werden.").arg(QDir::toNativeSeparators(to));
                    undo();
                    return false;
                }
                m_parked.append({parked, to});
            }
            if (!MakeDir(QFileInfo(to).absolutePath()) ||
                std::rename(QFile::encodeName(m.first).constData(), QFile::encodeName(to).constData()) != 0) {
                *error = QStringLiteral("Die Datei %1 kann nicht geschrieben werden.").arg(QDir::toNativeSeparators(to));
                undo();
                return false;
            }
            m_moved.append({m.first, to});
        }
        return true;
    }

private:
    void undo()
    {
        for (auto it = m_moved.crbegin(); it != m_moved.crend(); ++it)
            std::rename(QFile::encodeName(it->second).constData(), QFile::encodeName(it->first).constData());
        for (auto it = m_parked.crbegin(); it != m_parked.crend(); ++it)
            std::rename(QFile::encodeName(it->first).constData(), QFile::encodeName(it->second).constData());
        m_moved.clear();
        m_parked.clear();
    }

    QString m_aside;
    QList<QPair<QString, QString>> m_parked; // parked copy -> original place
    QList<QPair<QString, QString>> m_moved;  // new file's staging place -> target
};

} // namespace

// ---------------------------------------------------------------------------------------------
// Names

QStringList TQVZipBackup::ManualExtensions()
{
    return {QStringLiteral("*.dat"), QStringLiteral("*.blb"), QStringLiteral("*.idx"), QStringLiteral("*.xml"),
            QStringLiteral("*.ini"), QStringLiteral("*.fr3"), QStringLiteral("*.frm"), QStringLiteral("*.doc"),
            QStringLiteral("*.bmp"), QStringLiteral("*.jpg"), QStringLiteral("*.wmf"), QStringLiteral("*.png"),
            QStringLiteral("*.txt"), QStringLiteral("*.rtf"), QStringLiteral("*.tbs"), QStringLiteral("*.tbv"),
            QStringLiteral("*.kaz"), QStringLiteral("*.kal"), QStringLiteral("*.vxl"), QStringLiteral("*.pdf"),
            QStringLiteral("*.fdb")};
}

QStringList TQVZipBackup::ClosingExtensions()
{
    QStringList list = ManualExtensions();
    list.removeAll(QStringLiteral("*.png"));
    return list;
}

QString TQVZipBackup::ArchiveFileName(const QString &prefix, const QString &school, const QDateTime &when)
{
    return prefix + school + u'_' + FormatDateTime(QStringLiteral("yyyymmdd_hhnn"), when) + QStringLiteral(".zip");
}

QString TQVZipBackup::DefaultBackupFolder(const QString &backupDir, const QString &dataDir)
{
    if (!backupDir.isEmpty() && QFileInfo(backupDir).isDir())
        return IncludeSlash(backupDir);
    return IncludeSlash(dataDir) + QStringLiteral("Backup/");
}

// ---------------------------------------------------------------------------------------------
// Backup

TQVBackupOutcome TQVZipBackup::Write(const QString &dataDir, const QString &school, const QString &archiveFile,
                                     const QStringList &extensions, const QByteArray &comment,
                                     const TQVBackupMonitor &monitor)
{
    TQVBackupOutcome out;
    const QString schoolDir = IncludeSlash(dataDir) + school;
    if (school.isEmpty() || !QFileInfo(schoolDir).isDir()) {
        out.error = QStringLiteral("Der Ordner der Datenbank fehlt: %1").arg(QDir::toNativeSeparators(schoolDir));
        return out;
    }
    report(monitor, 0, 0);

    // the files, relative to the school folder, in the order of the extensions
    QStringList files;
    for (const QString &ext : extensions) {
        QStringList found;
        FindFiles(schoolDir, ext, found, false, true);
        for (const QString &f : std::as_const(found))
            if (!files.contains(f))
                files << f;
    }

    // the database file as a consistent copy made by the engine
    QTemporaryDir work(RunTempTemplate(QStringLiteral("sicherung")));
    const QString dbFile = schoolDatabaseName();
    QString dbCopy;
    if (files.contains(dbFile)) {
        if (!work.isValid()) {
            out.error = work.errorString();
            return out;
        }
        // The school's file is frozen under the engine's backup lock, taken on a connection of
        // our own: it hands the engine the database passwords of this run (a protected school
        // whose password is not known yet asks for it), which the engine's backup service does
        // not. The copy of its pages (encrypted as they are in a protected school) runs beside
        // the user interface, which goes on processing its events through the monitor
        // meanwhile; a cancel takes effect when the copy is done.
        const QString pages = work.filePath(QStringLiteral("kopie.nbk"));
        dbCopy = work.filePath(dbFile);
        const QString source = IncludeSlash(schoolDir) + dbFile;
        FbConnection lock(QStringLiteral("QV_Backup"), QStringLiteral("DBBackupLock"));
        try {
            AttachAsking([&] { lock.attachLocal(source); }, school);
            // An encryption (or its removal) that a stopped program left half-way is finished
            // first: the pages are copied as they lie, so the archive would hold the pages not
            // yet reached in the clear beside encrypted ones.
            if (!FinishPasswordChange(lock, source, school)) {
                out.error = QStringLiteral("Die Datenbankdatei kann nicht gesichert werden: Die Änderung des "
                                           "Datenbankkennworts ist nicht abgeschlossen.");
                return out;
            }
            lock.execute(QStringLiteral("ALTER DATABASE BEGIN BACKUP"));
        } catch (const FbError &e) {
            out.error = QStringLiteral("Die Datenbankdatei kann nicht gesichert werden: ") +
                        (FbDatabaseCrypt::isPasswordError(e) ? FbDatabaseCrypt::passwordErrorText()
                         : e.kind() == FbErrorKind::DiskFull ? FbErrorUserText(e)
                                                             : e.message());
            return out;
        }
        std::atomic<bool> finished{false};
        QString failure;
        std::thread copier([&] {
            try {
                failure = copyLockedDatabase(source, pages);
                lock.execute(QStringLiteral("ALTER DATABASE END BACKUP"));
                lock.detach();
                if (failure.isEmpty())
                    FbServices().nrestore(pages, dbCopy);
            } catch (const FbError &e) {
                if (failure.isEmpty())
                    failure = e.kind() == FbErrorKind::DiskFull ? FbErrorUserText(e) : e.message();
            } catch (const std::exception &e) {
                if (failure.isEmpty())
                    failure = QString::fromLocal8Bit(e.what());
            }
            QFile::remove(pages);
            finished = true;
        });
        bool stop = false;
        while (!finished) {
            report(monitor, 0, 0);
            stop = cancelled(monitor) || stop;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        copier.join();
        if (!failure.isEmpty()) {
            out.error = QStringLiteral("Die Datenbankdatei kann nicht gesichert werden: ") + failure;
            return out;
        }
        if (stop || cancelled(monitor)) {
            out.status = TQVBackupStatus::Cancelled;
            return out;
        }
    }

    // The archive is written beside its target under a name of its own and takes the target's
    // name only when it is complete and has passed its test: a disk that runs full, a cancel
    // or a failed test leave an older archive of that name as it was. It holds the school's
    // data, so wherever it goes it is no more open than the school's database.
    TQVFileWriter staged(archiveFile);
    staged.setNoMoreOpenThan(TQVModeBound::Of(IncludeSlash(schoolDir) + dbFile));
    zip_error_t zerr;
    zip_error_init(&zerr);
    ZipPtr za(OpenZipForWriter(staged, &zerr));
    const int err = zip_error_code_zip(&zerr);
    zip_error_fini(&zerr);
    if (!za) {
        out.error = staged.failed() ? staged.errorText()
                                    : QStringLiteral("Die Sicherungsdatei kann nicht angelegt werden: ") + zipOpenError(err);
        return out;
    }
    const QString partial = staged.tempFileName();
    int count = 0;
    for (const QString &rel : std::as_const(files)) {
        const QString source = rel == dbFile ? dbCopy : IncludeSlash(schoolDir) + rel;
        const QFileInfo fi(source);
        if (!fi.isFile())
            continue; // gone meanwhile: only files that exist are stored
        zip_source_t *src = zip_source_file(za.get(), QFile::encodeName(source).constData(), 0, -1);
        if (!src) {
            out.error = zipError(za.get());
            return out;
        }
        const QByteArray name = (school + u'/' + rel).toUtf8();
        const zip_int64_t idx = zip_file_add(za.get(), name.constData(), src, ZIP_FL_ENC_UTF_8 | ZIP_FL_OVERWRITE);
        if (idx < 0) {
            zip_source_free(src);
            out.error = zipError(za.get());
            return out;
        }
        zip_set_file_compression(za.get(), zip_uint64_t(idx), ZIP_CM_DEFLATE, 0);
        ++count;
    }
    if (count == 0) {
        out.status = TQVBackupStatus::Cancelled; // nothing stored counts as cancelled
        return out;
    }
    if (zip_set_archive_comment(za.get(), comment.constData(), zip_uint16_t(comment.size())) != 0) {
        out.error = zipError(za.get());
        return out;
    }
    CloseState state{&monitor, count};
    zip_register_progress_callback_with_state(za.get(), 0.001, closeProgress, nullptr, &state);
    zip_register_cancel_callback_with_state(za.get(), closeCancel, nullptr, &state);
    if (zip_close(za.get()) != 0) {
        zip_error_t *e = zip_get_error(za.get());
        if (zip_error_code_zip(e) == ZIP_ER_CANCELLED)
            out.status = TQVBackupStatus::Cancelled;
        else if (zip_error_system_type(e) == ZIP_ET_SYS && IsDiskFullError(zip_error_code_system(e)))
            out.error = DiskFullText(archiveFile);
        else if (staged.failed()) // the archive's file could not be written: the writer says why
            out.error = staged.errorText();
        else
            out.error = zipError(za.get());
        return out; // ZipPtr discards the archive, the writer its file
    }
    za.release();

    // the test: every entry read back against its length and checksum
    if (monitor.testStarts)
        monitor.testStarts();
    QString problem;
    const bool tested = Test(partial, &problem, monitor);
    if (!tested || cancelled(monitor)) {
        if (cancelled(monitor)) {
            out.status = TQVBackupStatus::Cancelled;
        } else {
            out.testFailed = true;
            out.error = problem;
        }
        return out;
    }
    // replaces an older archive of the name in one step, once it is on the disk
    if (!staged.commit()) {
        out.error = staged.errorText();
        return out;
    }
    out.status = TQVBackupStatus::Done;
    out.fileCount = count;
    report(monitor, 100, 100);
    return out;
}

bool TQVZipBackup::Test(const QString &archiveFile, QString *error, const TQVBackupMonitor &monitor)
{
    QString problem;
    int err = 0;
    ZipPtr za(zip_open(QFile::encodeName(archiveFile).constData(), ZIP_RDONLY | ZIP_CHECKCONS, &err));
    if (!za) {
        if (error)
            *error = zipOpenError(err);
        return false;
    }
    const zip_int64_t n = zip_get_num_entries(za.get(), 0);
    bool wasCancelled = false;
    for (zip_int64_t i = 0; i < n; ++i) {
        if (!copyEntry(za.get(), zip_uint64_t(i), nullptr, monitor, int(i), int(n), &wasCancelled, &problem)) {
            if (error)
                *error = wasCancelled ? QStringLiteral("Die Prüfung wurde abgebrochen.")
                                      : QStringLiteral("%1: %2")
                                            .arg(QString::fromUtf8(zip_get_name(za.get(), zip_uint64_t(i), 0)),
                                                 problem);
            return false;
        }
    }
    return true;
}

// ---------------------------------------------------------------------------------------------
// Restore

TQVZipBackupInfo TQVZipBackup::Inspect(const QString &archiveFile)
{
    TQVZipBackupInfo info;
    int err = 0;
    ZipPtr za(zip_open(QFile::encodeName(archiveFile).constData(), ZIP_RDONLY, &err));
    if (!za)
        return info;
    info.isArchive = true;
    int len = 0;
    const char *c = zip_get_archive_comment(za.get(), &len, ZIP_FL_ENC_RAW);
    if (c && len > 0)
        info.comment = QByteArray(c, len);
    info.entryCount = int(zip_get_num_entries(za.get(), 0));
    if (info.entryCount > 0) {
        const QString first = QString::fromUtf8(zip_get_name(za.get(), 0, ZIP_FL_ENC_GUESS));
        // the school folder: the first folder of the first entry's path (an entry without a
        // folder names no school)
        QString name = first;
        name.replace(u'\\', u'/');
        const qsizetype slash = name.indexOf(u'/');
        name = slash > 0 ? name.left(slash) : QString();
        // a folder the data folder may hold as a school
        if (name == QLatin1String(".") || name == QLatin1String("..") || name.contains(u'\0') ||
            IsHiddenSchoolFolder(name) || name.trimmed() != name)
            name.clear();
        info.schoolName = name;
    }
    return info;
}

QString TQVZipBackup::SafeEntryPath(const QString &entryName)
{
    QString name = entryName;
    name.replace(u'\\', u'/');
    if (name.isEmpty() || name.startsWith(u'/') || name.contains(u'\0'))
        return QString();
    if (name.size() >= 2 && name.at(1) == u':')
        return QString(); // a drive
    QStringList parts;
    for (const QString &p : name.split(u'/', Qt::SkipEmptyParts)) {
        if (p == QLatin1String("."))
            continue;
        if (p == QLatin1String(".."))
            return QString();
        parts << p;
    }
    return parts.join(u'/');
}

bool TQVZipBackup::DatabaseInUse(const QString &databaseFile, bool *passwordRefused, bool *damaged)
{
    if (passwordRefused)
        *passwordRefused = false;
    if (damaged)
        *damaged = false;
    if (!QFileInfo(databaseFile).isFile())
        return false;
    FbConnection probe(QStringLiteral("QV_Restore"), QStringLiteral("DBRestore"));
    try {
        // a protected school tells who uses it only to a connection that has its password
        AttachAsking([&] { probe.attachLocal(databaseFile); }, QFileInfo(databaseFile).absoluteDir().dirName());
    } catch (const FbError &e) {
        if (FbDatabaseCrypt::isPasswordError(e)) {
            if (passwordRefused)
                *passwordRefused = true;
            return true;
        }
        // a damaged file, and one that is no database, is nobody's; anything else (a lock)
        // counts as in use
        if (FbErrorIsDamage(e)) {
            if (damaged)
                *damaged = true;
            return false;
        }
        return e.kind() != FbErrorKind::NotADatabase;
    }
    const int users = probe.attachmentCount();
    probe.detach();
    return users > 1;
}

TQVRestoreOutcome TQVZipBackup::Restore(const QString &archiveFile, const QString &dataDir,
                                        const QByteArray &expectedComment, const TQVBackupMonitor &monitor,
                                        const QString &replacedDatabase)
{
    TQVRestoreOutcome out;
    const TQVZipBackupInfo info = Inspect(archiveFile);
    if (!info.isArchive || info.schoolName.isEmpty()) {
        out.status = TQVRestoreStatus::NoData;
        return out;
    }
    if (info.comment != expectedComment) {
        out.status = TQVRestoreStatus::WrongComment;
        return out;
    }
    int err = 0;
    ZipPtr za(zip_open(QFile::encodeName(archiveFile).constData(), ZIP_RDONLY | ZIP_CHECKCONS, &err));
    if (!za) {
        out.error = zipOpenError(err);
        return out;
    }

    // Which entries: every path must stay inside the data folder; only the school's are taken.
    const QString school = info.schoolName;
    struct Entry
    {
        zip_uint64_t index;
        QString rel; // below the school folder
        bool dir;
    };
    QList<Entry> entries;
    qint64 totalSize = 0;
    const zip_int64_t n = zip_get_num_entries(za.get(), 0);
    for (zip_int64_t i = 0; i < n; ++i) {
        const char *raw = zip_get_name(za.get(), zip_uint64_t(i), ZIP_FL_ENC_GUESS);
        const QString name = raw ? QString::fromUtf8(raw) : QString();
        const QString path = SafeEntryPath(name);
        if (path.isEmpty()) {
            out.status = TQVRestoreStatus::UnsafeEntry;
            out.error = name;
            return out;
        }
        if (!path.startsWith(school + u'/'))
            continue; // another folder of the archive: not restored
        zip_stat_t st;
        zip_stat_init(&st);
        if (zip_stat_index(za.get(), zip_uint64_t(i), 0, &st) != 0) {
            out.error = zipError(za.get());
            return out;
        }
        const bool dir = name.endsWith(u'/') || name.endsWith(u'\\');
        if (!dir)
            totalSize += qint64(st.size);
        entries.append({zip_uint64_t(i), path.mid(school.size() + 1), dir});
    }
    if (entries.isEmpty()) {
        out.status = TQVRestoreStatus::NoData;
        return out;
    }

    const QString data = IncludeSlash(dataDir);
    if (!MakeDir(data)) {
        out.error = QStringLiteral("Der Datenordner fehlt: %1").arg(QDir::toNativeSeparators(data));
        return out;
    }
    const QStorageInfo disk(data);
    if (disk.isValid() && disk.bytesAvailable() >= 0 && totalSize > disk.bytesAvailable()) {
        out.error = QStringLiteral("Im Datenordner ist nicht genug Platz frei (%1 MB benötigt).")
                        .arg(totalSize / (1024 * 1024) + 1);
        return out;
    }
    // A staging folder of the data folder (hidden from every school list, removed by the next
    // program when this one is killed).
    TQVSchoolStaging staging(data);
    if (!staging.isValid()) {
        out.error = QStringLiteral("Im Datenordner kann kein Arbeitsordner angelegt werden.");
        return out;
    }
    const QString stage = IncludeSlash(staging.path()) + QStringLiteral("neu/");
    // The restored files are no more open than the school's database: the one they replace (the
    // caller's when it has put the school's aside), or, for a new school, what a new database
    // gets (the engine makes it 0660). A file that replaces one of the school keeps what that
    // one has, within that bound.
    const QString schoolDir = data + school;
    const QString existingDb =
        replacedDatabase.isEmpty() ? IncludeSlash(schoolDir) + schoolDatabaseName() : replacedDatabase;
    const bool replacing = QFileInfo(existingDb).isFile();
    const TQVModeBound bound = replacing ? TQVModeBound::Of(existingDb) : TQVModeBound::Fixed(0660);
    int done = 0;
    int files = 0;
    for (const Entry &e : std::as_const(entries)) {
        const QString target = stage + e.rel;
        if (e.dir) {
            if (!MakeDir(target)) {
                out.error = QStringLiteral("Der Ordner %1 kann nicht angelegt werden.").arg(e.rel);
                return out;
            }
            ++done;
            continue;
        }
        if (!MakeDir(QFileInfo(target).absolutePath())) {
            out.error = QStringLiteral("Der Ordner für %1 kann nicht angelegt werden.").arg(e.rel);
            return out;
        }
        TQVFileWriter f(target);
        f.setReplace(false);
        f.setNoMoreOpenThan(bound);
        f.setModeFrom(e.rel == schoolDatabaseName() ? existingDb : IncludeSlash(schoolDir) + e.rel);
        if (!f.open(QIODevice::WriteOnly)) {
            out.error = QStringLiteral("%1: %2").arg(e.rel, f.reasonText());
            return out;
        }
        bool wasCancelled = false;
        QString problem;
        if (!copyEntry(za.get(), e.index, &f, monitor, done, int(entries.size()), &wasCancelled, &problem)) {
            if (wasCancelled) {
                out.status = TQVRestoreStatus::Cancelled;
            } else {
                out.error = QStringLiteral("%1: %2").arg(e.rel, f.failed() ? f.reasonText() : problem);
            }
            return out; // the staging folder goes; nothing else was touched
        }
        if (!f.commit()) {
            out.error = QStringLiteral("%1: %2").arg(e.rel, f.reasonText());
            return out;
        }
        ++done;
        ++files;
    }
    za.reset();
    if (cancelled(monitor)) {
        out.status = TQVRestoreStatus::Cancelled;
        return out;
    }

    // the restored database must open
    const QString stagedDb = stage + schoolDatabaseName();
    if (QFileInfo(stagedDb).isFile()) {
        try {
            // a protected school's copy opens with its password (asked when this run does not
            // know it yet); a cancelled prompt restores nothing
            FbConnection check(QStringLiteral("QV_Restore"), QStringLiteral("DBRestoreCheck"));
            AttachAsking([&] { check.attachLocal(stagedDb); }, school);
            check.selectValue(QStringLiteral("SELECT COUNT(*) FROM RDB$RELATIONS"));
            check.detach();
        } catch (const FbError &e) {
            if (FbDatabaseCrypt::isPasswordError(e)) {
                out.status = TQVRestoreStatus::Cancelled;
                return out;
            }
            out.error = QStringLiteral("Die Datenbankdatei der Sicherung kann nicht geöffnet werden: ") + e.message();
            return out;
        }
    }

    // into place
    const QFileInfo existing(schoolDir);
    if (existing.exists() && !existing.isDir()) {
        out.error = QStringLiteral("Im Datenordner gibt es eine Datei mit dem Namen %1.").arg(school);
        return out;
    }
    if (!existing.exists()) {
        if (!RenameNoReplace(IncludeSlash(staging.path()) + QStringLiteral("neu"), schoolDir)) {
            out.error = QStringLiteral("Der Ordner %1 kann nicht angelegt werden.").arg(QDir::toNativeSeparators(schoolDir));
            return out;
        }
    } else {
        // a folder of the school that is a link to elsewhere must not take restored files out of
        // the data folder
        const QString canonicalData = IncludeSlash(QFileInfo(data).canonicalFilePath());
        QList<QPair<QString, QString>> moves;
        for (const Entry &e : std::as_const(entries)) {
            if (e.dir)
                continue;
            const QString to = IncludeSlash(schoolDir) + e.rel;
            QString parent = QFileInfo(to).absolutePath();
            while (!QFileInfo::exists(parent) && parent.size() > data.size())
                parent = QFileInfo(parent).absolutePath();
            if (!IncludeSlash(QFileInfo(parent).canonicalFilePath()).startsWith(canonicalData)) {
                out.status = TQVRestoreStatus::UnsafeEntry;
                out.error = e.rel;
                return out;
            }
            moves.append({stage + e.rel, to});
        }
        bool passwordRefused = false;
        bool damaged = false;
        if (QFileInfo(stagedDb).isFile() && DatabaseInUse(SchoolDatabaseFile(schoolDir), &passwordRefused, &damaged)) {
            if (passwordRefused) {
                out.status = TQVRestoreStatus::Cancelled;
                return out;
            }
            out.error = QStringLiteral("Die Datenbank %1 wird gerade verwendet (an diesem oder einem anderen "
                                       "Arbeitsplatz) und kann nicht ersetzt werden.")
                            .arg(school);
            return out;
        }
        // a damaged database is never deleted: it stays in the school's folder under a name
        // that says so, and comes back when the files cannot be put in place
        const QString current = SchoolDatabaseFile(schoolDir);
        const QString kept = QDir(schoolDir).filePath(damagedschool::KeptFileName(current, QDateTime::currentDateTime()));
        if (damaged && std::rename(QFile::encodeName(current).constData(), QFile::encodeName(kept).constData()) != 0) {
            out.error = QStringLiteral("Die beschädigte Datenbankdatei kann nicht unter einem eigenen Namen aufbewahrt werden.");
            return out;
        }
        const QString aside = IncludeSlash(staging.path()) + QStringLiteral("alt-");
        FileSwap swap(aside);
        if (!swap.run(moves, &out.error)) {
            if (damaged)
                std::rename(QFile::encodeName(kept).constData(), QFile::encodeName(current).constData());
            return out;
        }
        for (const Entry &e : std::as_const(entries))
            if (e.dir)
                MakeDir(IncludeSlash(schoolDir) + e.rel);
    }
    // a password change the replaced school had left unfinished is not the restored school's
    if (QFileInfo(stagedDb).isFile())
        ForgetPasswordChange(SchoolDatabaseFile(schoolDir));
    out.status = TQVRestoreStatus::Done;
    out.fileCount = files;
    out.schoolFolder = schoolDir;
    report(monitor, 100, 100);
    return out;
}
