/*
 * Creates a test school database in one temporary folder that the whole process shares. Unless the
 * environment already names an engine root, it points the root into that folder first. It then
 * creates the database file and builds the whole schema on the new attachment.
 */
#include "support_school.h"

#include "core/db/fbengine.h"
#include "core/db/schema.h"

#include <QtCore/QDir>
#include <QtCore/QTemporaryDir>

namespace kxapptest {

namespace {
QTemporaryDir &tempDir()
{
    // Function-local static: made on first use, kept for the whole process, so every database of a
    // run lands in one folder.
    static QTemporaryDir dir(QDir::tempPath() + QStringLiteral("/kxapptest-XXXXXX"));
    return dir;
}
} // namespace

void createSchool(kx::db::FbConnection &db, const QString &baseName)
{
    if (qEnvironmentVariableIsEmpty("KX_FIREBIRD_ROOT"))
        qputenv("KX_FIREBIRD_ROOT", QFile::encodeName(tempDir().path() + QStringLiteral("/fbroot")));
    kx::db::FbEngine::ensureConfigured();
    static int counter = 0;
    kx::db::FbCreateOptions options;
    options.forcedWrites = false;
    // The counter keeps equal base names apart, e.g. two calls with "school" create "school-1.fdb"
    // and then "school-2.fdb".
    db.createDatabase(tempDir().path() + QStringLiteral("/%1-%2.fdb").arg(baseName).arg(++counter), options);
    kx::db::SchemaManager(db, kx::db::FbServiceLogin(), kx::db::SchemaUi()).createMissing();
}

} // namespace kxapptest
