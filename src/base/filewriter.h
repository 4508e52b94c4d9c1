#pragma once
// The one way this program writes a file: whole or not at all.
//
// The bytes go to a temporary file next to the target (same folder, so the last step is one
// rename): every write is checked, the data is synced to the disk, and only then the temporary
// file is renamed over the target. On any failure the temporary file is removed and an older
// file of that name stays as it was, byte for byte; errorText() says why in German (a full disk
// with DiskFullText, naming the folder).
//
// Three ways to use it:
// - WriteFileWhole(file, bytes, &error) for a file whose bytes are at hand;
// - a TQVFileWriter as the QIODevice a writer streams into (XML, PDF, dBase; seeking back is
//   allowed), then commit();
// - for a file a library writes itself by name (libxlsxwriter, SQLite): create(), let the
//   library write tempFileName(), then commit(), which gives what the library left there the
//   owner, group and permissions the writer decided; a library's failure is handed over with
//   fail(systemError) or ends with cancel(). A ZIP archive is written by libzip into the writer
//   itself (OpenZipForWriter, base/zipwriting.h).
//
// The temporary file is named "." + the target's name + ".kx-XXXXXX" (XXXXXX random; the name
// is cut short where that would pass the longest name the folder allows). It is noted in the
// run's list (base/leftovers.h) before it is created, so that a killed run's file is removed at
// the next start.
//
// A replaced file keeps what it had: its permissions, its group and (where the user may give
// it, e.g. as the superuser) its owner; setOwnerOnly() makes it 0600. A file that holds a
// school's data is no more open than the school's database (base/filemodes.h): a file in a
// school's folder or below it is bound by that school's database by itself, a backup that goes
// elsewhere by the bound its writer sets (setNoMoreOpenThan); a replaced file loses what the
// bound does not allow. A file that is write-protected is refused ("schreibgeschützt"). A
// symbolic link is followed to the end of its chain and the file it names is replaced; the links
// stay. A file with several names (hard links) is written in its place, so that every name keeps
// it: its new content is first written whole and synced beside it, its old content is kept
// beside it too, and only then the new content is copied over it; a failure copies the old
// content back, and a run killed in between has the write finished at the next start. A name
// longer than the folder allows is refused ("Der Dateiname ist zu lang").

#include "base/filemodes.h"

#include <QtCore/QIODevice>
#include <QtCore/QList>
#include <QtCore/QString>

class TQVFileWriter : public QIODevice
{
public:
    explicit TQVFileWriter(const QString &fileName);
    ~TQVFileWriter() override; // without commit() the temporary file goes, the old file stays
    TQVFileWriter(const TQVFileWriter &) = delete;
    TQVFileWriter &operator=(const TQVFileWriter &) = delete;

    // The target, as given.
    QString fileName() const { return m_target; }
    // The temporary file while the writer is open or created; empty otherwise.
    QString tempFileName() const { return m_temp; }

    void setOwnerOnly(bool ownerOnly) { m_ownerOnly = ownerOnly; }
    // Creates missing folders of the target when the writer opens.
    void setCreateFolder(bool create) { m_createFolder = create; }
    // With false an existing target is never replaced: commit() fails (EEXIST) then.
    void setReplace(bool replace) { m_replace = replace; }
    // The file gets no more permissions than the bound allows. Without one set here, a file in
    // a school's folder or below it is bound by that school's database (SchoolDatabaseAbove).
    void setNoMoreOpenThan(const TQVModeBound &bound) { m_bound = bound; }
    // The file takes the place of `place` later (moved there by its caller, as a restore does):
    // it gets what it would get replacing `place` (permissions, group, owner) instead of what the
    // target has.
    void setModeFrom(const QString &place) { m_modeFrom = place; }

    // Opens the temporary file for writing through this device (WriteOnly, Text is ignored).
    bool open(OpenMode mode) override;
    // Creates the temporary file (empty) for a library that writes it by its name.
    bool create();
    bool isSequential() const override { return false; }
    bool seek(qint64 pos) override;
    qint64 size() const override { return m_size; }

    // Syncs the temporary file to the disk and renames it over the target. False (with
    // errorText) after any failure on the way; the target is unchanged then.
    bool commit();
    // Drops the temporary file; the target stays as it was.
    void cancel();
    // Marks the writing as failed with the system's error number (a library's failure);
    // commit() refuses then.
    void fail(int systemError);
    // Marks the writing as failed with a text of the caller's.
    void fail(const QString &text);

    bool failed() const { return !m_error.isEmpty(); }
    // The system error number of the failure, 0 when none (or a text given to fail()).
    int systemError() const { return m_errno; }
    // Why the file was not written, in German; empty when nothing failed.
    QString errorText() const { return m_error; }
    // The reason alone, for a caller's own sentence about the file: DiskFullText on a full
    // disk, else the German reason with the system's text as a marked detail.
    QString reasonText() const;

    // Puts several writers' files in place together: each is synced, then all are renamed
    // over their targets, or none (the old files back) when one fails.
    static bool CommitTogether(const QList<TQVFileWriter *> &writers, QString *error);

    // "<folder>/." + the name (cut at a character so that the whole fits the folder's longest
    // name) + tag: the name of a file that belongs beside `fileName` for a while.
    static QString SideFileName(const QString &fileName, const QString &tag);
    // ".kx-" and six random letters and digits: the tag of a temporary file.
    static QString RandomTag();
    // Whether an existing file is write-protected for this user (the superuser: for everyone);
    // the writer refuses such a target.
    static bool IsWriteProtected(const QString &fileName);

    // The German text of a failure with the system error `systemError` writing `fileName`:
    // DiskFullText for a full disk, else "Die Datei "..." kann nicht geschrieben werden: ..."
    // with the reason and the system's own text as a marked detail.
    static QString ErrorText(const QString &fileName, int systemError);
    static QString ReasonText(const QString &fileName, int systemError);

protected:
    qint64 readData(char *, qint64) override { return -1; }
    qint64 writeData(const char *data, qint64 len) override;

private:
    bool createTemp();
    bool setFailed(int systemError);
    bool setProtected();
    bool finish(); // syncs and closes the temporary file
    // What the file gets: owner and group of the file it replaces, and its permissions less
    // what the bound does not allow: when the temporary file is made, again before it is put in
    // place (a library that wrote it by name may have put a file of its own there; a caller that
    // wrote through the device may have changed its permissions).
    enum class ModeStep { Created, ByName, Written };
    bool applyMode(int fd, ModeStep step);
    bool renameIntoPlace();
    // Whether the target must be written in its place (it has several names).
    bool inPlace() const;
    // Copies the finished temporary file over the target in its place; *old keeps the old
    // content (removed here unless old is given).
    bool writeInPlace(int group, QString *old);
    void removeTemp();

    QString m_target;   // as given
    QString m_resolved; // the file that is replaced (a link's target)
    QString m_temp;
    int m_fd = -1;
    qint64 m_size = 0;
    qint64 m_pos = 0;
    int m_errno = 0;
    QString m_error;
    QString m_reason; // the reason where no system error says it
    bool m_ownerOnly = false;
    bool m_createFolder = false;
    bool m_replace = true;
    bool m_finished = false;
    TQVModeBound m_bound;     // as set
    TQVModeBound m_applied;   // the bound in force (set, or the school's database above)
    QString m_modeFrom;
    mode_t m_mode = 0;        // the permissions decided when the temporary file was made
    bool m_hasModel = false;  // a file whose owner and group the new one keeps
    uid_t m_modelOwner = 0;
    gid_t m_modelGroup = 0;
};

// A folder of a run's own beside a target (".<name>.kx-XXXXXX", readable by its owner only) for
// work that needs several files; noted in the run's list before it is made, so that a killed
// run's folder goes at the next start. It goes with everything in it when the object goes.
class TQVWorkFolder
{
public:
    explicit TQVWorkFolder(const QString &besideFile);
    ~TQVWorkFolder();
    TQVWorkFolder(const TQVWorkFolder &) = delete;
    TQVWorkFolder &operator=(const TQVWorkFolder &) = delete;

    bool ok() const { return !m_path.isEmpty(); }
    QString path() const { return m_path; }
    // Why it could not be made: the system's error number.
    int systemError() const { return m_error; }
    QString file(const QString &name) const { return m_path + u'/' + name; }

private:
    QString m_path;
    int m_error = 0;
};

// Writes `bytes` to `fileName` whole or not at all; false with the German reason in *error.
// With ownerOnly the file is readable by its owner only.
bool WriteFileWhole(const QString &fileName, const QByteArray &bytes, QString *error = nullptr,
                    bool ownerOnly = false);
