#include "firebird/schoolcreate.h"

#include "base/diskfull.h"
#include "base/qvfile.h"
#include "base/schoolnames.h"
#include "firebird/fbconnection.h"
#include "firebird/fbengine.h"
#include "firebird/fberror.h"
#include "firebird/fbtransaction.h"
#include "firebird/schema.h"
#include "firebird/schemadefs.h"
#include "firebird/sqltext.h"
#include "resources/resources.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QRandomGenerator>

#include <firebird/Interface.h>
#include <ibase.h>

#include <functional>

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace kx::db;

QString SchoolDatabaseFile(const QString &schoolFolder)
{
    return QDir::cleanPath(QDir(schoolFolder).filePath(SchoolDatabaseFileName()));
}

bool SchoolHasDatabase(const QString &schoolFolder)
{
    return QFileInfo(SchoolDatabaseFile(schoolFolder)).isFile();
}

namespace {

// One property of a database file (write mode, access mode, sweep interval) set through the
// embedded service manager; nobody may have the file open. `insert` puts it into the action.
void SetDatabaseProperty(const QString &file,
                         const std::function<void(Firebird::IXpbBuilder *, Firebird::ThrowStatusWrapper *)> &insert,
                         const QString &what)
{
    using namespace Firebird;
    IStatus *raw = FbEngine::master()->getStatus();
    ThrowStatusWrapper status(raw);
    IXpbBuilder *attach = nullptr;
    IXpbBuilder *action = nullptr;
    IService *svc = nullptr;
    auto cleanup = [&] {
        if (svc)
            svc->release();
        if (action)
            action->dispose();
        if (attach)
            attach->dispose();
        svc = nullptr;
        action = attach = nullptr;
    };
    try {
        attach = FbEngine::util()->getXpbBuilder(&status, IXpbBuilder::SPB_ATTACH, nullptr, 0);
        attach->insertString(&status, isc_spb_user_name, "SYSDBA");
        attach->insertTag(&status, isc_spb_utf8_filename);
        svc = FbEngine::provider()->attachServiceManager(
            &status, "service_mgr", attach->getBufferLength(&status), attach->getBuffer(&status));
        action = FbEngine::util()->getXpbBuilder(&status, IXpbBuilder::SPB_START, nullptr, 0);
        action->insertTag(&status, isc_action_svc_properties);
        action->insertString(&status, isc_spb_dbname,
                             QDir::cleanPath(QFileInfo(file).absoluteFilePath()).toUtf8());
        insert(action, &status);
        svc->start(&status, action->getBufferLength(&status), action->getBuffer(&status));
        // The service runs in a thread of the engine, which has the file open until it is done:
        // a program started right after would be refused the school. Its end is the end of its
        // (empty) output.
        const unsigned char items[] = {isc_info_svc_line};
        unsigned char answer[256];
        do
            svc->query(&status, 0, nullptr, sizeof items, items, sizeof answer, answer);
        while (answer[0] == isc_info_svc_line && (answer[1] | answer[2]) != 0);
        svc->detach(&status);
        svc = nullptr;
    } catch (const FbException &e) {
        const FbError error = FbError::fromStatus(e.getStatus(), what);
        cleanup();
        raw->dispose();
        throw error;
    }
    cleanup();
    raw->dispose();
}

} // namespace

// A school is created without forced writes, which makes the many commits of its creation
// several times faster, and gets them before anyone else opens it.
void SetForcedWrites(const QString &file, bool on)
{
    const unsigned char mode = on ? isc_spb_prp_wm_sync : isc_spb_prp_wm_async;
    SetDatabaseProperty(
        file, [&](Firebird::IXpbBuilder *b, Firebird::ThrowStatusWrapper *st) { b->insertBytes(st, isc_spb_prp_write_mode, &mode, 1); },
        QStringLiteral("Schreibmodus der Datenbank"));
}

void SetReadOnlyAccess(const QString &file, bool readOnly)
{
    const unsigned char mode = readOnly ? isc_spb_prp_am_readonly : isc_spb_prp_am_readwrite;
    SetDatabaseProperty(
        file, [&](Firebird::IXpbBuilder *b, Firebird::ThrowStatusWrapper *st) { b->insertBytes(st, isc_spb_prp_access_mode, &mode, 1); },
        QStringLiteral("Zugriffsmodus"));
}

void SetSweepInterval(const QString &file, int interval)
{
    SetDatabaseProperty(
        file, [&](Firebird::IXpbBuilder *b, Firebird::ThrowStatusWrapper *st) { b->insertInt(st, isc_spb_prp_sweep_interval, interval); },
        QStringLiteral("Intervall der automatischen Bereinigung"));
}

namespace {

// The connection used only while a school is created; the program's own session stays alone.
const QString kCreateSession = QStringLiteral("KX_SchoolCreate");


// Creates the schema of an empty school database: every table, index, description and
// version stamp (the schema manager makes what is missing, here everything).
void applySchema(FbConnection &db)
{
    SchemaManager schema(db);
    schema.createMissing();
    if (!schema.missingTables().isEmpty() || schema.upgradeNeeded())
        throw FbError(FbErrorKind::Other,
                      QStringLiteral("Das Datenbankschema konnte nicht vollständig angelegt werden."));
}

} // namespace

void SyncIdentityCounters(FbConnection &db)
{
    for (const kx::schema::TableDef &t : kx::schema::Tables()) {
        if (t.primaryKey.isEmpty())
            continue;
        QString generator;
        try {
            generator = db.identityGenerator(t.physicalName);
        } catch (const FbError &e) {
            if (e.kind() == FbErrorKind::UnknownObject)
                continue; // no counter (key is a text)
            throw;
        }
        // the table name comes from the fixed table list
        const qint64 highest =
            db.selectValue(QStringLiteral("SELECT COALESCE(MAX(ID), 0) FROM %1").arg(t.physicalName))
                .toLongLong();
        if (highest > db.generatorValue(generator))
            db.setIdentityValue(t.physicalName, highest);
    }
}

namespace {

// Runs a data script in one transaction: all rows or none.
void loadData(FbConnection &db, const QString &script)
{
    const QStringList statements = SplitSqlScript(script);
    FbTransaction tx(db);
    for (const QString &st : statements)
        db.execute(st);
    tx.commit();
}

// Creates the database file with the whole schema, lets fill write its rows, then switches
// the forced writes on. False on failure, with the German reason in *message and the engine's
// own text in *detail; the file is removed again then.
bool buildDatabaseFile(const QString &file, const std::function<void(FbConnection &db)> &fill,
                       bool forcedWrites, QString *message, QString *detail)
{
    FbConnection db(kCreateSession, kCreateSession);
    bool created = false;
    try {
        FbCreateOptions options;
        options.forcedWrites = false;
        db.createDatabase(file, options);
        created = true;
        applySchema(db);
        if (fill)
            fill(db);
        db.detach();
        if (forcedWrites)
            SetForcedWrites(file, true);
        return true;
    } catch (const FbError &e) {
        // a full disk is named by the data folder the school was to go to: the file is built
        // in a staging folder there
        const QString dataDir = QDir::cleanPath(QFileInfo(file).absolutePath() + QLatin1String("/../.."));
        *message =
            e.kind() == FbErrorKind::DiskFull
                ? DiskFullText(dataDir)
                : FbErrorUserText(e, QStringLiteral("Die Datenbank-Engine konnte die Datenbankdatei nicht "
                                                    "anlegen."));
        if (e.kind() != FbErrorKind::DiskFull)
            *detail = FbErrorDetailText(e);
    } catch (const std::exception &e) {
        *message = QStringLiteral("Die Datenbankdatei konnte nicht angelegt werden.");
        *detail = QString::fromLocal8Bit(e.what());
    }
    db.detach();
    if (created)
        QFile::remove(file);
    return false;
}

// The folder in the staging folder where a school is built under its own name: the engine meets
// the school's name (its umlauts, ...) while it creates the database, so a name it cannot take
// fails there and nothing is listed. Empty when it cannot be made.
QString makeBuildFolder(const TQVSchoolStaging &staging, const QString &name)
{
    const QString folder = QDir(staging.path()).filePath(name);
    if (::mkdir(QFile::encodeName(folder).constData(), 0777) != 0)
        return QString();
    return folder;
}

// A hidden file of the data folder that every school creation holds with a shared lock while
// it runs; the removal of leftovers takes it exclusively, so it never removes the staging
// folder of a creation that is still running (in any process). The kernel drops the lock of a
// process that ends, however it ends.
QString creationLockFile(const QString &dataDir)
{
    return QDir(dataDir).filePath(QStringLiteral(".neuanlage.lock"));
}

int openCreationLock(const QString &dataDir)
{
    const QByteArray path = QFile::encodeName(creationLockFile(dataDir));
    return ::open(path.constData(), O_RDONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0666);
}

bool lockFile(int fd, int operation)
{
    for (;;) {
        if (::flock(fd, operation) == 0)
            return true;
        if (errno != EINTR)
            return false;
    }
}

TQVCreateSchoolResult create(const QString &dataDir, const QString &typedName,
                             const std::function<void(FbConnection &db)> &fill, bool forcedWrites = true)
{
    TQVCreateSchoolResult r;
    const QString name = NormaliseSchoolName(typedName);
    r.name = name;
    const TQVSchoolNameCheck check = CheckNewSchoolName(dataDir, name);
    if (dataDir.isEmpty()) {
        r.status = TQVCreateSchoolStatus::FolderNotCreated;
        r.message = QStringLiteral("Kein Datenordner angegeben.");
        return r;
    }
    if (check == TQVSchoolNameCheck::Exists) {
        r.status = TQVCreateSchoolStatus::Exists;
        r.folder = QDir::cleanPath(QDir(dataDir).absoluteFilePath(name));
        r.message = SchoolNameCheckText(check);
        return r;
    }
    if (check != TQVSchoolNameCheck::Ok) {
        r.status = TQVCreateSchoolStatus::InvalidName;
        r.message = SchoolNameCheckText(check);
        return r;
    }

    r.folder = QDir::cleanPath(QDir(dataDir).absoluteFilePath(name));
    r.databaseFile = SchoolDatabaseFile(r.folder);
    if (!MakeDir(dataDir)) {
        r.status = TQVCreateSchoolStatus::FolderNotCreated;
        return r;
    }
    RemoveInterruptedSchoolCreations(dataDir);
    TQVSchoolStaging staging(dataDir);
    const QString built = staging.isValid() ? makeBuildFolder(staging, name) : QString();
    if (built.isEmpty()) {
        r.status = TQVCreateSchoolStatus::FolderNotCreated;
        return r;
    }
    if (!buildDatabaseFile(SchoolDatabaseFile(built), fill, forcedWrites, &r.message, &r.detail)) {
        r.status = TQVCreateSchoolStatus::DatabaseFailed;
        return r;
    }
    // Complete: now it becomes a school, in one step, and never over one that appeared meanwhile
    // (the empty staging folder goes with the staging object).
    if (!RenameNoReplace(built, r.folder)) {
        const bool taken = QFileInfo::exists(r.folder) || QFileInfo(r.folder).isSymLink();
        r.status = taken ? TQVCreateSchoolStatus::Exists : TQVCreateSchoolStatus::FolderNotCreated;
        r.message = taken ? SchoolNameCheckText(TQVSchoolNameCheck::Exists) : QString();
        return r;
    }
    r.status = TQVCreateSchoolStatus::Created;
    return r;
}

} // namespace

TQVCreateSchoolResult CreateSchoolDatabase(const QString &dataDir, const QString &name, bool forcedWrites)
{
    return create(dataDir, name, {}, forcedWrites);
}

TQVCreateSchoolResult CreateSchoolDatabaseFile(const QString &schoolFolder, bool forcedWrites)
{
    TQVCreateSchoolResult r;
    r.folder = QDir::cleanPath(QFileInfo(schoolFolder).absoluteFilePath());
    r.name = QFileInfo(r.folder).fileName();
    r.databaseFile = SchoolDatabaseFile(r.folder);
    if (schoolFolder.isEmpty() || !QFileInfo(r.folder).isDir()) {
        r.status = TQVCreateSchoolStatus::FolderNotCreated;
        r.message = QStringLiteral("Der Ordner %1 ist nicht vorhanden.").arg(r.folder);
        return r;
    }
    if (QFileInfo::exists(r.databaseFile) || QFileInfo(r.databaseFile).isSymLink()) {
        r.status = TQVCreateSchoolStatus::Exists;
        r.message = QStringLiteral("Die Datenbank %1 ist bereits vorhanden.").arg(r.databaseFile);
        return r;
    }
    // Built beside the school folder (one file system, so the move is one step).
    const QString dataDir = QFileInfo(r.folder).absolutePath();
    RemoveInterruptedSchoolCreations(dataDir);
    TQVSchoolStaging staging(dataDir);
    const QString folder = staging.isValid() ? makeBuildFolder(staging, r.name) : QString();
    if (folder.isEmpty()) {
        r.status = TQVCreateSchoolStatus::FolderNotCreated;
        r.message = QStringLiteral("Im Ordner %1 kann nichts angelegt werden.").arg(dataDir);
        return r;
    }
    const QString built = SchoolDatabaseFile(folder);
    if (!buildDatabaseFile(built, {}, forcedWrites, &r.message, &r.detail)) {
        r.status = TQVCreateSchoolStatus::DatabaseFailed;
        return r;
    }
    if (!RenameNoReplace(built, r.databaseFile)) {
        const bool taken = QFileInfo::exists(r.databaseFile) || QFileInfo(r.databaseFile).isSymLink();
        r.status = taken ? TQVCreateSchoolStatus::Exists : TQVCreateSchoolStatus::DatabaseFailed;
        r.message = taken
                        ? QStringLiteral("Die Datenbank %1 ist bereits vorhanden.").arg(r.databaseFile)
                        : QStringLiteral("Die Datenbank %1 kann nicht angelegt werden.").arg(r.databaseFile);
        return r;
    }
    r.status = TQVCreateSchoolStatus::Created;
    return r;
}

int RemoveInterruptedSchoolCreations(const QString &dataDir)
{
    if (dataDir.isEmpty())
        return 0;
    const QStringList leftovers =
        QDir(dataDir).entryList({SchoolStagingPrefix() + u'*', RestoreStagingPrefix() + u'*'},
                                QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden);
    if (leftovers.isEmpty())
        return 0;
    const int fd = openCreationLock(dataDir);
    if (fd < 0)
        return 0;
    int removed = 0;
    // A creation that is running holds the lock: then everything stays until the next time.
    if (lockFile(fd, LOCK_EX | LOCK_NB)) {
        for (const QString &name : leftovers) {
            if (DeleteDirTree(QDir(dataDir).filePath(name)))
                ++removed;
        }
    }
    ::close(fd);
    return removed;
}

TQVCreateSchoolResult CreateSchoolFilledBy(const QString &dataDir, const QString &name,
                                           const std::function<void(FbConnection &db)> &fill)
{
    return create(dataDir, name, fill);
}

TQVCreateSchoolResult CreateSchoolWithData(const QString &dataDir, const QString &name,
                                           const QString &dataScript)
{
    return create(dataDir, name, [&dataScript](FbConnection &db) {
        loadData(db, dataScript);
        SyncIdentityCounters(db);
    });
}

TQVCreateSchoolResult CreateSampleSchool(const QString &dataDir)
{
    const QString script = QString::fromUtf8(ReadResource(QStringLiteral(":/sql/musterschule.sql")));
    if (script.isEmpty()) {
        TQVCreateSchoolResult r;
        r.name = SampleSchoolName();
        r.status = TQVCreateSchoolStatus::DatabaseFailed;
        r.message = QStringLiteral("Die Musterdaten fehlen im Programm.");
        return r;
    }
    return CreateSchoolWithData(dataDir, SampleSchoolName(), script);
}

TQVSchoolStaging::TQVSchoolStaging(const QString &dataDir, const QString &prefix)
{
    m_lock = openCreationLock(dataDir);
    if (m_lock < 0 || !lockFile(m_lock, LOCK_SH))
        return;
    for (int attempt = 0; attempt < 100 && m_path.isEmpty(); ++attempt) {
        const QString candidate = QDir(dataDir).filePath(
            prefix + QString::number(QRandomGenerator::global()->generate64(), 36));
        if (::mkdir(QFile::encodeName(candidate).constData(), 0700) == 0)
            m_path = QDir::cleanPath(QDir(candidate).absolutePath());
        else if (errno != EEXIST)
            break;
    }
}

TQVSchoolStaging::~TQVSchoolStaging()
{
    if (!m_path.isEmpty())
        DeleteDirTree(m_path);
    if (m_lock >= 0)
        ::close(m_lock);
}
