#pragma once
// ZIP backups of a local school: the archive of the school's folder (the database file and the
// forms, templates, pictures and documents kept there), its test, and its restore into the data
// folder. No widgets: progress and cancel go through TQVBackupMonitor, results are enums with
// the reason as text; the dialogs show them.
//
// The archive: entries "<school>/<path below the school folder>" (UTF-8 names), deflate, ZIP64
// when needed, no encryption, the backup code as archive comment. libzip writes everything when
// the archive is closed, into a file of its own beside the target, which is tested and only
// then takes the target's name (an older archive of that name is replaced in that one step):
// a cancelled or failed backup, a full disk or a failed test leave no archive and an older one
// as it was. The database file is never read while the engine writes it: its pages are
// copied under the engine's backup lock (its users go on working meanwhile) and a new
// database file is made from that copy; the archive holds that file. A school protected by a
// database password is locked with the passwords of this run (one not known yet is asked
// for); its copy stays encrypted.
//
// A restore never damages the existing school: the entries are checked first (an entry that
// would leave the data folder refuses the whole archive; entries of other folders than the
// school's are left out), extracted into a staging folder of the data folder and checked
// (lengths, checksums, the database opens), and only then put in place, replacing files of the
// same names and keeping the others. A cancel or an error leaves every file as it was.

#include <QtCore/QDateTime>
#include <QtCore/QString>
#include <QtCore/QStringList>

#include <functional>

// Progress and cancel of a backup, a test or a restore. Both members may be empty.
struct TQVBackupMonitor
{
    // Percent of the current file and of the whole run (0..100).
    std::function<void(int filePercent, int totalPercent)> progress;
    // Asked between steps and while libzip works: true stops the run.
    std::function<bool()> cancelRequested;
    // A backup's archive is complete: its test starts (the dialogs say so).
    std::function<void()> testStarts;
};

enum class TQVBackupStatus
{
    Done,      // the archive was written completely
    Cancelled, // stopped by the user, or nothing to store; no archive was left
    Failed,    // an error (in error); no archive was left
};

struct TQVBackupOutcome
{
    TQVBackupStatus status = TQVBackupStatus::Failed;
    int fileCount = 0;       // files stored
    bool testFailed = false; // Failed: the archive was complete but did not pass its test (error)
    QString error;
};

enum class TQVRestoreStatus
{
    Done,         // the school was restored
    Cancelled,    // stopped by the user: nothing changed
    NoData,       // no archive, no entries, or no usable school folder in the first entry
    WrongComment, // the archive comment is not the backup code
    UnsafeEntry,  // an entry would leave the data folder
    Failed,       // an error (in error): nothing changed
};

struct TQVRestoreOutcome
{
    TQVRestoreStatus status = TQVRestoreStatus::Failed;
    int fileCount = 0;    // files restored
    QString schoolFolder; // the restored school's folder
    QString error;
};

// What the first look at a chosen archive tells.
struct TQVZipBackupInfo
{
    bool isArchive = false; // a ZIP archive libzip can open
    QString schoolName;     // first folder of the first entry's path; empty: no usable data
    QByteArray comment;     // the archive comment as stored (8-bit)
    int entryCount = 0;
};

class TQVZipBackup
{
public:
    // The manual backup's extensions, in the order they are collected ("*.fdb" last: the
    // Firebird database file).
    static QStringList ManualExtensions();
    // The closing backup's: the same without "*.png".
    static QStringList ClosingExtensions();

    // prefix + school + "_" + time stamp "yyyymmdd_hhnn" + ".zip" (prefix: PBackupProgCode,
    // "KOX_").
    static QString ArchiveFileName(const QString &prefix, const QString &school, const QDateTime &when);

    // The folder the backups go to: backupDir when that folder exists, else data folder +
    // "Backup/" (with a trailing slash). Not created here.
    static QString DefaultBackupFolder(const QString &backupDir, const QString &dataDir);

    // Writes the archive of the school folder dataDir/school into archiveFile with the files
    // of the given extensions and the comment, tests it (Test) and only then puts it in place
    // of an existing archiveFile. A full disk is named as such (DiskFullText).
    static TQVBackupOutcome Write(const QString &dataDir, const QString &school, const QString &archiveFile,
                                  const QStringList &extensions, const QByteArray &comment,
                                  const TQVBackupMonitor &monitor = {});

    // Checks the archive: its structure, and every entry read completely against its length
    // and checksum. False with the reason in *error.
    static bool Test(const QString &archiveFile, QString *error = nullptr, const TQVBackupMonitor &monitor = {});

    // Opens the archive read-only and takes the school name from its first entry.
    static TQVZipBackupInfo Inspect(const QString &archiveFile);

    // The entry name as a path below the data folder ("School/Formulare/x.fr3"), backslashes
    // read as separators; empty when it would leave the data folder (absolute, a drive,
    // "..") or names nothing.
    static QString SafeEntryPath(const QString &entryName);

    // Restores the archive's school into the data folder (see above). expectedComment: the
    // backup code the archive must carry. replacedDatabase: the database file the restored one
    // takes the place of when that file no longer lies under its own name (a damaged file its
    // caller kept aside); the restore then counts as one over that database: the restored
    // database gets its owner (where the user may give it), group and permissions, and every
    // restored file is bound by it. Empty: the school's own database file, if there is one.
    static TQVRestoreOutcome Restore(const QString &archiveFile, const QString &dataDir,
                                     const QByteArray &expectedComment, const TQVBackupMonitor &monitor = {},
                                     const QString &replacedDatabase = QString());

    // True when a program other than this connection-free caller has the database file open
    // (another workstation or process); such a school must not be replaced. A protected school
    // whose password this run does not know asks for it; when the user cancels, true with
    // *passwordRefused set.
    // A file the engine finds damaged is nobody's (false, *damaged set): a restore keeps it in
    // the school's folder under a name that says so (damagedschool::KeptFileName) instead of
    // replacing it.
    static bool DatabaseInUse(const QString &databaseFile, bool *passwordRefused = nullptr, bool *damaged = nullptr);
};
