/*
 * Creates a fresh school database with the full schema, and makes inserts fail on demand.
 * `failInsertsWhere` installs one trigger per table, named `KX_TEST_<TABLE>`, that raises
 * `KX_TEST_FEHLER`. `removeFailingInsert` drops that trigger again.
 */
#include "support_school.h"

#include "firebird/schema.h"
#include "support_fb.h"

namespace kxschooltest {

void createSchool(kx::db::FbConnection &db, const QString &baseName)
{
    kxfbtest::configureEngine();
    db.createDatabase(kxfbtest::newDatabasePath(baseName), kxfbtest::fastCreate());
    kx::db::SchemaManager(db).createMissing();
}

void failInsertsWhere(kx::db::FbConnection &db, const QString &table, const QString &column,
                      const QString &value)
{
    // The exception is created only when `RDB$EXCEPTIONS` lacks it, because a second `CREATE
    // EXCEPTION` would fail.
    if (!db.selectValue(
               QStringLiteral("SELECT 1 FROM RDB$EXCEPTIONS WHERE RDB$EXCEPTION_NAME = 'KX_TEST_FEHLER'"))
             .isValid())
        db.execute(QStringLiteral("CREATE EXCEPTION KX_TEST_FEHLER 'Testfehler beim Einfügen'"));
    QString quoted = value;
    // A value like `O'Brien` becomes `'O''Brien'` inside the trigger text.
    quoted.replace(u'\'', QStringLiteral("''"));
    // `CREATE OR ALTER` lets a second call for the same table replace the earlier condition.
    db.execute(QStringLiteral("CREATE OR ALTER TRIGGER KX_TEST_%1 FOR %1 BEFORE INSERT AS BEGIN"
                              " IF (NEW.%2 = '%3') THEN EXCEPTION KX_TEST_FEHLER; END")
                   .arg(table.toUpper(), column, quoted));
}

void removeFailingInsert(kx::db::FbConnection &db, const QString &table)
{
    db.execute(QStringLiteral("DROP TRIGGER KX_TEST_%1").arg(table.toUpper()));
}

} // namespace kxschooltest
