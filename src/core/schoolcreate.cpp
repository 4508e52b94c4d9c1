/*
 * Creates a new school: a folder directly inside the data folder holding a fresh database with the
 * program's schema, optionally filled with data. create() checks the name, makes the folder, then
 * on its own connection creates the database and applies the schema; with a data script it also
 * loads the rows and raises the identity counters. It detaches the connection on success and on
 * error. A failure after the folder was made deletes that folder again through NewFolder. The
 * three public entry points differ only in the data script: none, the caller's, or the
 * sample-school resource.
 */
#include "core/schoolcreate.h"

#include "core/db/fbconnection.h"
#include "core/db/fberror.h"
#include "core/db/fbtransaction.h"
#include "core/db/schemadefs.h"
#include "core/db/sqltext.h"
#include "core/qvfile.h"
#include "core/schoolchoice.h"
#include "resources/resources.h"

#include <QtCore/QDir>
#include <QtCore/QFileInfo>

using namespace kx::db;

QString SchoolDatabaseFile(const QString &schoolFolder)
{
    // cleanPath gives no doubled separator when the folder path ends in a slash.
    return QDir::cleanPath(QDir(schoolFolder).filePath(SchoolDatabaseFileName()));
}

bool SchoolHasDatabase(const QString &schoolFolder)
{
    // False for a missing path and also for a directory of that name.
    return QFileInfo(SchoolDatabaseFile(schoolFolder)).isFile();
}

namespace {

// The connection used only while a school is created; the program's own session stays alone.
const QString kCreateSession = QStringLiteral("KX_SchoolCreate");

// Creates the schema of an empty school database.
void applySchema(FbConnection &db)
{
    // createDatabase() has made the German collations the default already.
    const QStringList statements =
        SplitSqlScript(QString::fromUtf8(ReadResource(QStringLiteral(":/sql/schema.sql"))));
    // An empty result means the schema resource is missing or empty. Throwing FbError lets
    // create() treat this like any database failure and remove the folder.
    if (statements.isEmpty())
        throw FbError(FbErrorKind::UnknownObject, QStringLiteral("Das Datenbankschema fehlt im Programm."));
    QString rest;
    for (const QString &st : statements) {
        // simplified() collapses line breaks and repeated blanks, and toUpper removes case, so the
        // prefix test matches however the statement is spaced or written.
        const QString head = st.simplified().toUpper();
        if (head.startsWith(QLatin1String("CREATE COLLATION")) ||
            head.startsWith(QLatin1String("ALTER CHARACTER SET")))
            continue;
        // Each kept statement gets ";" and a line break, and the rest runs as one script.
        rest += st + QStringLiteral(";\n");
    }
    db.executeScript(rest);
}

// Lets every identity counter continue after the highest number in its table.
void syncIdentityCounters(FbConnection &db)
{
    for (const kx::schema::TableDef &t : kx::schema::Tables()) {
        if (t.primaryKey.isEmpty())
            continue;
        QString generator;
        try {
            generator = db.identityGenerator(t.physicalName);
        } catch (const FbError &e) {
            // UnknownObject from identityGenerator means the table has no counter. Any other error
            // goes on to create() and aborts the creation.
            if (e.kind() == FbErrorKind::UnknownObject)
                continue; // no counter (key is a text)
            throw;
        }
        // the table name comes from the fixed table list
        const qint64 highest =
            db.selectValue(QStringLiteral("SELECT COALESCE(MAX(ID), 0) FROM %1").arg(t.physicalName))
                .toLongLong();
        // The counter is only ever raised. An empty table gives 0, which never raises it.
        if (highest > db.generatorValue(generator))
            db.setIdentityValue(t.physicalName, highest);
    }
}

// Runs a data script in one transaction: all rows or none.
void loadData(FbConnection &db, const QString &script)
{
    const QStringList statements = SplitSqlScript(script);
    FbTransaction tx(db);
    for (const QString &st : statements)
        db.execute(st);
    tx.commit();
}

struct NewFolder
{
    QString path;
    bool made = false;

    void removeAgain()
    {
        // made ensures only a folder this run created is deleted, never one that existed before.
        // Resetting it makes a second call do nothing.
        if (made)
            DeleteDirTree(path);
        made = false;
    }
};

TQVCreateSchoolResult create(const QString &dataDir, const QString &typedName, const QString &dataScript)
{
    TQVCreateSchoolResult r;
    const QString name = NormaliseSchoolName(typedName);
    r.name = name;
    const TQVSchoolNameCheck check = CheckNewSchoolName(dataDir, name);
    // CheckNewSchoolName skips the disk checks for an empty dataDir. This test stops a school
    // folder from being made relative to the working directory.
    if (dataDir.isEmpty()) {
        r.status = TQVCreateSchoolStatus::FolderNotCreated;
        r.message = QStringLiteral("Kein Datenordner angegeben.");
        return r;
    }
    if (check == TQVSchoolNameCheck::Exists) {
        r.status = TQVCreateSchoolStatus::Exists;
        // The folder is reported for Exists only; InvalidName leaves it empty.
        r.folder = QDir::cleanPath(QDir(dataDir).absoluteFilePath(name));
        r.message = SchoolNameCheckText(check);
        return r;
    }
    if (check != TQVSchoolNameCheck::Ok) {
        r.status = TQVCreateSchoolStatus::InvalidName;
        r.message = SchoolNameCheckText(check);
        return r;
    }

    NewFolder folder;
    folder.path = QDir::cleanPath(QDir(dataDir).absoluteFilePath(name));
    r.folder = folder.path;
    r.databaseFile = SchoolDatabaseFile(folder.path);
    // MakeDir provides the data folder. mkdir, unlike mkpath, fails when the school folder already
    // exists, so an existing folder is never taken over and made stays false. This status carries
    // no message.
    if (!MakeDir(dataDir) || !QDir().mkdir(folder.path) || !QFileInfo(folder.path).isDir()) {
        r.status = TQVCreateSchoolStatus::FolderNotCreated;
        return r;
    }
    folder.made = true;

    FbConnection db(kCreateSession, kCreateSession);
    try {
        db.createDatabase(r.databaseFile);
        applySchema(db);
        if (!dataScript.isEmpty()) {
            loadData(db, dataScript);
            syncIdentityCounters(db);
        }
        // Detaching here as well as in each handler means the creation session is always closed
        // when create() returns.
        db.detach();
    } catch (const FbError &e) {
        // Detaching first releases the database file before its folder is deleted.
        db.detach();
        folder.removeAgain();
        r.status = TQVCreateSchoolStatus::DatabaseFailed;
        r.message = e.message();
        return r;
    } catch (const std::exception &e) {
        db.detach();
        folder.removeAgain();
        r.status = TQVCreateSchoolStatus::DatabaseFailed;
        r.message = QString::fromLocal8Bit(e.what());
        return r;
    }
    r.status = TQVCreateSchoolStatus::Created;
    return r;
}

} // namespace

TQVCreateSchoolResult CreateSchoolDatabase(const QString &dataDir, const QString &name)
{
    return create(dataDir, name, QString());
}

TQVCreateSchoolResult CreateSchoolWithData(const QString &dataDir, const QString &name,
                                           const QString &dataScript)
{
    return create(dataDir, name, dataScript);
}

TQVCreateSchoolResult CreateSampleSchool(const QString &dataDir)
{
    const QString script = QString::fromUtf8(ReadResource(QStringLiteral(":/sql/musterschule.sql")));
    // A missing sample resource fails before any folder is made, so folder and databaseFile stay
    // empty.
    if (script.isEmpty()) {
        TQVCreateSchoolResult r;
        r.name = SampleSchoolName();
        r.status = TQVCreateSchoolStatus::DatabaseFailed;
        r.message = QStringLiteral("Die Musterdaten fehlen im Programm.");
        return r;
    }
    return create(dataDir, SampleSchoolName(), script);
}
