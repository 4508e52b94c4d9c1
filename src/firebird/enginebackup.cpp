/*
 * Writes and reads the engine backup archive with libzip. Write builds the JSON information entry
 * from the info struct and opens the archive through a staging file writer. It adds the
 * information entry and the gbak file, both deflated, sets the archive comment, and commits the
 * writer only after zip_close succeeds. ReadInfo and ExtractDatabase each open the archive
 * read-only through ReadArchive, which discards it on scope exit, and locate entries with find to
 * check sizes before reading. Each failure returns false, leaving a German message in *error when
 * a pointer was passed.
 */
#include "firebird/enginebackup.h"

#include "base/errortexts.h"

#include "base/diskfull.h"
#include "base/filewriter.h"
#include "base/zipwriting.h"

#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtCore/QStorageInfo>

#include <zip.h>

namespace {

// Written as "format" and required unchanged by ReadInfo; formatVersion is written but never
// checked when reading.
constexpr const char *kFormat = "kornalis-bkp";
constexpr int kFormatVersion = 1;

// This lets every function accept a null error pointer.
void setError(QString *error, const QString &text)
{
    if (error)
        *error = text;
}

// Initializes a zip_error_t from the code, takes libzip's text for it, releases the error, and
// hands both code and text to ZipFailureText.
QString zipErrorText(int code)
{
    zip_error_t e;
    zip_error_init_with_code(&e, code);
    const QString text = QString::fromUtf8(zip_error_strerror(&e));
    zip_error_fini(&e);
    return ZipFailureText(code, text);
}

// An archive opened for reading, closed when it goes out of scope.
class ReadArchive
{
public:
    explicit ReadArchive(const QString &file)
    {
        int code = 0;
        // ZIP_CHECKCONS makes libzip check the archive's consistency on open, so a damaged archive
        // fails here with code set.
        m_zip = zip_open(QFile::encodeName(file).constData(), ZIP_RDONLY | ZIP_CHECKCONS, &code);
        if (!m_zip)
            m_error = zipErrorText(code);
    }
    // A read-only archive has nothing to write, so zip_discard closes it.
    ~ReadArchive()
    {
        if (m_zip)
            zip_discard(m_zip);
    }
    // Copying is deleted so that one zip_t is never discarded twice.
    ReadArchive(const ReadArchive &) = delete;
    ReadArchive &operator=(const ReadArchive &) = delete;

    zip_t *get() const { return m_zip; }
    QString error() const { return m_error; }

    // Index and uncompressed size of an entry; false when it is missing.
    bool find(const char *name, zip_uint64_t &index, zip_uint64_t &size) const
    {
        const zip_int64_t i = zip_name_locate(m_zip, name, ZIP_FL_ENC_UTF_8);
        if (i < 0)
            return false;
        zip_stat_t st;
        zip_stat_init(&st);
        // An entry whose stat lacks a size counts as missing, because every caller relies on that
        // size for its checks.
        if (zip_stat_index(m_zip, zip_uint64_t(i), 0, &st) != 0 || !(st.valid & ZIP_STAT_SIZE))
            return false;
        index = zip_uint64_t(i);
        size = st.size;
        return true;
    }

private:
    zip_t *m_zip = nullptr;
    QString m_error;
};

} // namespace

bool TQVEngineBackupFile::Write(const QString &bkpFile, const QString &fbkFile,
                                const TQVEngineBackupInfo &info, const QString &database, QString *error)
{
    // Checked first, so no archive is staged for a gbak file that does not exist.
    if (!QFileInfo(fbkFile).isFile()) {
        setError(error, QStringLiteral("Die Sicherungsdatei der Datenbank fehlt: %1").arg(fbkFile));
        return false;
    }
    QJsonObject o;
    o.insert(QStringLiteral("format"), QLatin1String(kFormat));
    o.insert(QStringLiteral("formatVersion"), kFormatVersion);
    o.insert(QStringLiteral("description"), info.description);
    // ReadInfo parses the same pattern: local time without a zone or milliseconds.
    o.insert(QStringLiteral("created"), info.created.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss")));
    o.insert(QStringLiteral("tables"), QJsonArray::fromStringList(info.tables));
    o.insert(QStringLiteral("program"), info.program);
    o.insert(QStringLiteral("programVersion"), info.programVersion);
    o.insert(QStringLiteral("layoutVersion"), info.layoutVersion);
    const QByteArray json = QJsonDocument(o).toJson(QJsonDocument::Indented);

    // libzip writes the archive into the writer's file beside the backup, which takes the
    // backup's name once it is on the disk: an older backup of that name stays as it was until
    // then. It holds the school's data: no more open than the school's database.
    TQVFileWriter staged(bkpFile);
    staged.setNoMoreOpenThan(TQVModeBound::Of(database));
    zip_error_t openError;
    zip_error_init(&openError);
    zip_t *za = OpenZipForWriter(staged, &openError);
    // The code is read before zip_error_fini releases the error, because the message below still
    // needs it.
    const int code = zip_error_code_zip(&openError);
    zip_error_fini(&openError);
    if (!za) {
        // A failing writer explains the fault better than libzip's code, so its text comes first.
        setError(error, staged.failed() ? staged.errorText() : zipErrorText(code));
        return false;
    }
    // The single exit for libzip failures after opening. An explicit text wins, then a full disk
    // reported as a system error, then the writer's text, then libzip's own. zip_discard drops the
    // unfinished archive, and the writer is never committed.
    auto fail = [&](const QString &text) {
        zip_error_t *e = zip_get_error(za);
        const bool full = zip_error_system_type(e) == ZIP_ET_SYS && IsDiskFullError(zip_error_code_system(e));
        setError(error, !text.isEmpty() ? text
                        : full          ? DiskFullText(bkpFile)
                        : staged.failed()
                            ? staged.errorText()
                            : ZipFailureText(zip_error_code_zip(zip_get_error(za)), QString::fromUtf8(zip_strerror(za))));
        zip_discard(za);
        return false;
    };

    // The buffer source borrows json without freeing it (last argument 0); json lives past
    // zip_close, which reads it.
    zip_source_t *infoSrc = zip_source_buffer(za, json.constData(), zip_uint64_t(json.size()), 0);
    if (!infoSrc)
        return fail(QString());
    const zip_int64_t infoIdx = zip_file_add(za, InfoEntry, infoSrc, ZIP_FL_OVERWRITE | ZIP_FL_ENC_UTF_8);
    // A source that zip_file_add did not take is still this code's to free, while an added source
    // belongs to the archive.
    if (infoIdx < 0) {
        zip_source_free(infoSrc);
        return fail(QString());
    }
    // Length -1 takes the file from offset 0 to its end; libzip reads it only during zip_close.
    zip_source_t *dbSrc = zip_source_file(za, QFile::encodeName(fbkFile).constData(), 0, -1);
    if (!dbSrc)
        return fail(QString());
    const zip_int64_t dbIdx = zip_file_add(za, DatabaseEntry, dbSrc, ZIP_FL_OVERWRITE | ZIP_FL_ENC_UTF_8);
    if (dbIdx < 0) {
        zip_source_free(dbSrc);
        return fail(QString());
    }
    // Both entries are deflated at level 9, the information entry included.
    if (zip_set_file_compression(za, zip_uint64_t(dbIdx), ZIP_CM_DEFLATE, 9) != 0 ||
        zip_set_file_compression(za, zip_uint64_t(infoIdx), ZIP_CM_DEFLATE, 9) != 0)
        return fail(QString());
    const QByteArray comment(ArchiveComment);
    // The comment's length is passed as zip_uint16_t, the width ZIP gives archive comments.
    if (zip_set_archive_comment(za, comment.constData(), zip_uint16_t(comment.size())) != 0)
        return fail(QString());
    // After a failed zip_close, za is still open, so fail can read its error and discard it.
    if (zip_close(za) != 0)
        return fail(QString());
    // The staged file takes the backup's name only at this point.
    if (!staged.commit()) {
        setError(error, staged.errorText());
        return false;
    }
    return true;
}

bool TQVEngineBackupFile::ReadInfo(const QString &bkpFile, TQVEngineBackupInfo &info, QString *error)
{
    ReadArchive zip(bkpFile);
    if (!zip.get()) {
        setError(error, zip.error());
        return false;
    }
    zip_uint64_t idx = 0;
    zip_uint64_t size = 0;
    if (!zip.find(InfoEntry, idx, size)) {
        setError(error, QStringLiteral("Die Datei enthält keine Angaben zur Datenbanksicherung."));
        return false;
    }
    // An empty entry, or one above MaxInfoSize (256 KiB), is refused before a buffer is sized from
    // the directory's value.
    if (size == 0 || size > zip_uint64_t(MaxInfoSize)) {
        setError(error, QStringLiteral("Die Angaben zur Datenbanksicherung sind ungültig."));
        return false;
    }
    zip_uint64_t dbIdx = 0;
    zip_uint64_t dbSize = 0;
    // The information counts only when a non-empty database entry is present too, even though that
    // entry is not read here.
    if (!zip.find(DatabaseEntry, dbIdx, dbSize) || dbSize == 0) {
        setError(error, QStringLiteral("Die Datei enthält keine Datenbanksicherung."));
        return false;
    }
    zip_file_t *f = zip_fopen_index(zip.get(), idx, 0);
    if (!f) {
        setError(error, ZipFailureText(zip_error_code_zip(zip_get_error(zip.get())),
                                       QString::fromUtf8(zip_strerror(zip.get()))));
        return false;
    }
    // The buffer holds exactly the directory's size; the extra one-byte read below proves nothing
    // follows.
    QByteArray data(qsizetype(size), '\0');
    const zip_int64_t n = zip_fread(f, data.data(), size);
    // one byte more must give the end: the entry is not longer than its directory says
    char extra = 0;
    const zip_int64_t more = n == zip_int64_t(size) ? zip_fread(f, &extra, 1) : -1;
    zip_fclose(f);
    // A short read, a read error (-1), or any byte beyond size is reported as damage.
    if (n != zip_int64_t(size) || more != 0) {
        setError(error, QStringLiteral("Die Angaben zur Datenbanksicherung sind beschädigt."));
        return false;
    }

    QJsonParseError perr;
    // Parse errors, a top level that is not an object, another format name, or a description that
    // is not text are all rejected as invalid.
    const QJsonDocument doc = QJsonDocument::fromJson(data, &perr);
    const QJsonObject o = doc.object();
    if (perr.error != QJsonParseError::NoError || !doc.isObject() ||
        o.value(QStringLiteral("format")).toString() != QLatin1String(kFormat) ||
        !o.value(QStringLiteral("description")).isString()) {
        setError(error, QStringLiteral("Die Angaben zur Datenbanksicherung sind ungültig."));
        return false;
    }
    // Filled into a local first, so the caller's info stays untouched on every failure.
    TQVEngineBackupInfo out;
    out.description = o.value(QStringLiteral("description")).toString();
    out.created = QDateTime::fromString(o.value(QStringLiteral("created")).toString(),
                                        QStringLiteral("yyyy-MM-ddTHH:mm:ss"));
    const QJsonArray tables = o.value(QStringLiteral("tables")).toArray();
    // Items of tables that are not text are skipped instead of failing the read.
    for (const QJsonValue &t : tables) {
        if (t.isString())
            out.tables << t.toString();
    }
    // Missing or non-text fields here read as empty strings.
    out.program = o.value(QStringLiteral("program")).toString();
    out.programVersion = o.value(QStringLiteral("programVersion")).toString();
    out.layoutVersion = o.value(QStringLiteral("layoutVersion")).toString();
    // created must parse with the pattern Write uses, so a missing or differently formatted value
    // fails even though everything else was read.
    if (!out.created.isValid()) {
        setError(error, QStringLiteral("Die Angaben zur Datenbanksicherung sind ungültig."));
        return false;
    }
    info = out;
    return true;
}

bool TQVEngineBackupFile::ExtractDatabase(const QString &bkpFile, const QString &fbkFile, QString *error)
{
    ReadArchive zip(bkpFile);
    if (!zip.get()) {
        setError(error, zip.error());
        return false;
    }
    zip_uint64_t idx = 0;
    zip_uint64_t size = 0;
    if (!zip.find(DatabaseEntry, idx, size) || size == 0) {
        setError(error, QStringLiteral("Die Datei enthält keine Datenbanksicherung."));
        return false;
    }
    // The size comes from the file: it must fit on the disk (with room for the restored
    // database, which is larger than its backup).
    const QStorageInfo storage(QFileInfo(fbkFile).absolutePath());
    // The entry may take at most half the free space. For example, 10 MiB free allows an entry of
    // up to 5 MiB. An invalid storage or a negative free count skips the check.
    if (storage.isValid() && storage.bytesAvailable() >= 0 &&
        size > zip_uint64_t(storage.bytesAvailable()) / 2) {
        setError(error,
                 QStringLiteral("Auf dem Datenträger ist nicht genug Platz für die Wiederherstellung."));
        return false;
    }

    TQVFileWriter out(fbkFile);
    out.setOwnerOnly(true); // a work file of the school's data
    // The output is opened before the entry, so a path that cannot be written fails before any
    // decompression.
    if (!out.open(QIODevice::WriteOnly)) {
        setError(error, out.errorText());
        return false;
    }
    zip_file_t *f = zip_fopen_index(zip.get(), idx, 0);
    if (!f) {
        setError(error, ZipFailureText(zip_error_code_zip(zip_get_error(zip.get())),
                                       QString::fromUtf8(zip_strerror(zip.get()))));
        return false;
    }
    // Copying in 1 MiB chunks keeps memory bounded whatever the entry's size.
    QByteArray buf(1 << 20, '\0');
    zip_uint64_t total = 0;
    bool ok = true;
    for (;;) {
        const zip_int64_t n = zip_fread(f, buf.data(), zip_uint64_t(buf.size()));
        if (n < 0) { // a read error or a checksum that does not match
            setError(error, ZipFailureText(zip_error_code_zip(zip_file_get_error(f)),
                                           QString::fromUtf8(zip_file_strerror(f))));
            ok = false;
            break;
        }
        if (n == 0)
            break;
        total += zip_uint64_t(n);
        // A total beyond size means the entry yields more than its directory says; that chunk is
        // not written.
        if (total > size || out.write(buf.constData(), n) != n) {
            setError(error, total > size ? QStringLiteral("Die Datenbanksicherung ist beschädigt.")
                                         : out.errorText());
            ok = false;
            break;
        }
    }
    zip_fclose(f);
    // A stream that ends early leaves total below size and is reported as incomplete.
    if (ok && total != size) {
        setError(error, QStringLiteral("Die Datenbanksicherung ist unvollständig."));
        ok = false;
    }
    // Only a copy whose length matched exactly and read without error is committed.
    if (ok && !out.commit()) {
        setError(error, out.errorText());
        ok = false;
    }
    return ok; // without commit the writer leaves no file
}
