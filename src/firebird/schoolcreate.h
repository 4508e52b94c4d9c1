#pragma once
// Creating a local school: its folder below the data folder and in it an empty school
// database with the whole schema, or the sample school "Musterschule" with its data.
//
// Every local school folder holds one database file, SchoolDatabaseFileName(). The opening of
// a school (the data module) finds it there; a school created here is complete, so the opening
// has nothing to create.
//
// A school is built in a staging folder of the data folder ("_Neuanlage-..."; hidden from every
// school list by its "_"), in a folder of its own name there, and renamed into place only when
// it is complete, so a school that is listed can always be opened, however its creation ended
// (the engine has met the school's name while it created the database). Staging folders left
// behind by an interrupted creation are removed by RemoveInterruptedSchoolCreations.

#include "base/filemodes.h" // SchoolDatabaseFileName()

#include <QtCore/QString>

#include <functional>

namespace kx::db {
class FbConnection;
}

// The database file of a school folder.
QString SchoolDatabaseFile(const QString &schoolFolder);
// True when the school folder holds its database file.
bool SchoolHasDatabase(const QString &schoolFolder);

// The folder name of the sample school.
inline QString SampleSchoolName()
{
    return QStringLiteral("Musterschule");
}

enum class TQVCreateSchoolStatus
{
    Created,
    InvalidName,      // the name breaks a rule of CheckNewSchoolName (not Exists)
    Exists,           // the data folder already has an entry of that name
    FolderNotCreated, // the folder could not be made (data folder missing or not writable)
    DatabaseFailed,   // the database or its data could not be written; nothing is left behind
};

struct TQVCreateSchoolResult
{
    TQVCreateSchoolStatus status = TQVCreateSchoolStatus::DatabaseFailed;
    QString name;         // the school's name (its folder name)
    QString folder;       // data folder + name
    QString databaseFile; // the database file in that folder
    QString message;      // why it failed, in German (DatabaseFailed, FolderNotCreated, ...)
    QString detail;       // the engine's own text for DatabaseFailed ("Meldung der Datenbank ...")

    bool ok() const { return status == TQVCreateSchoolStatus::Created; }
};

// Creates the folder dataDir/name (the data folder with all parents when missing) and in it an
// empty school database with every table, index and version stamp of the schema. The name is
// checked as a whole (CheckNewSchoolName): a bad name, or one that is taken, creates nothing.
// When the database cannot be created nothing is left behind. forcedWrites: the school is
// handed over with forced writes (off only for the tests' scratch schools).
TQVCreateSchoolResult CreateSchoolDatabase(const QString &dataDir, const QString &name,
                                           bool forcedWrites = true);

// Creates the database file (whole schema) in an existing school folder that has none yet:
// for the opening of a school folder that holds no database. The file is built beside the
// folder and moved in when complete. Refuses (Exists) when the file is there,
// FolderNotCreated when the folder is missing. The folder's other contents are not looked at:
// whether a folder with other files may get a database is the caller's decision.
TQVCreateSchoolResult CreateSchoolDatabaseFile(const QString &schoolFolder, bool forcedWrites = true);

// Switches the forced writes of a database file (every page written through to the disk at
// once) on or off through the embedded service manager; nobody may have it open. Throws
// kx::db::FbError.
void SetForcedWrites(const QString &file, bool on);
// Makes a database file read-only or writable again the same way.
void SetReadOnlyAccess(const QString &file, bool readOnly);
// Sets the interval of the engine's automatic sweep the same way (0: none; n: started by a
// transaction that finds more than n transactions below the oldest running one of which the
// oldest neither committed nor runs).
void SetSweepInterval(const QString &file, int interval);

// The name prefix of the staging folders of school creations.
inline QString SchoolStagingPrefix()
{
    return QStringLiteral("_Neuanlage-");
}
// The name prefix of the staging folders of engine-backup restores.
inline QString RestoreStagingPrefix()
{
    return QStringLiteral("_Wiederherstellung-");
}
// A staging folder of the data folder ("_Neuanlage-<random>", or another of the prefixes above)
// for work that must appear in one step or not at all: a new school, a database file written
// anew, a restored database; what is done in it is moved out of it into place. It is its owner's
// alone while the work goes on (the engine writes its backup files in it with the modes of the
// user's umask, open to every reader); a new school is built in a folder of its own inside it,
// made with the usual rights of a new folder. While it exists the data folder's creation lock is
// held (shared), so RemoveInterruptedSchoolCreations leaves it alone; it is removed again with
// what is left.
class TQVSchoolStaging
{
public:
    explicit TQVSchoolStaging(const QString &dataDir, const QString &prefix = SchoolStagingPrefix());
    ~TQVSchoolStaging();
    TQVSchoolStaging(const TQVSchoolStaging &) = delete;
    TQVSchoolStaging &operator=(const TQVSchoolStaging &) = delete;

    bool isValid() const { return !m_path.isEmpty(); }
    QString path() const { return m_path; }

private:
    int m_lock = -1;
    QString m_path;
};

// Removes the staging folders that interrupted creations and restores left in the data folder
// (a killed program, a power cut). Staging folders of creations that are still running, in this or
// another process, stay: nothing is removed while any creation holds the data folder. Returns
// the number of folders removed.
int RemoveInterruptedSchoolCreations(const QString &dataDir);

// Creates a school as CreateSchoolDatabase does and runs a data script in it (statements
// separated by ";", all in one transaction); then the identity counters continue after the
// highest numbers in their tables. Any failing statement removes the new school again.
TQVCreateSchoolResult CreateSchoolWithData(const QString &dataDir, const QString &name,
                                           const QString &dataScript);

// Creates a school as CreateSchoolDatabase does and lets fill write its rows on the new
// database before the school is handed over (the rows go in before the database gets its
// forced writes, which makes large fills much faster). When fill throws, the new school is
// removed again and the error's text is in the result.
TQVCreateSchoolResult CreateSchoolFilledBy(const QString &dataDir, const QString &name,
                                           const std::function<void(kx::db::FbConnection &db)> &fill);

// Lets every identity counter of the school tables continue after the highest ID in its table
// (after rows were inserted with their own numbers). Throws kx::db::FbError.
void SyncIdentityCounters(kx::db::FbConnection &db);

// Creates the sample school "Musterschule" in dataDir: an empty school database as above, then
// the sample data (pupils, titles, copies, packages, lendings, bookings, settings) in one
// transaction; the identity counters continue after the highest numbers of the data.
// Refuses (Exists) when the data folder already has an entry "Musterschule". On any failure
// the folder is removed again.
TQVCreateSchoolResult CreateSampleSchool(const QString &dataDir);
