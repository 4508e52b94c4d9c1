#pragma once
// School databases for the tests of the settings, lists, lending parameters and packages: a
// new database with the whole schema, and a trigger that makes chosen inserts fail.

#include "firebird/fbconnection.h"

#include <QtCore/QString>

namespace kxschooltest {

// Creates a new database file with every table of the school schema and stays attached.
void createSchool(kx::db::FbConnection &db, const QString &baseName);

// Makes every insert into the table fail whose column has that value (a trigger raising an
// exception), until removeFailingInsert. The column must be a text column.
void failInsertsWhere(kx::db::FbConnection &db, const QString &table, const QString &column,
                      const QString &value);
void removeFailingInsert(kx::db::FbConnection &db, const QString &table);

} // namespace kxschooltest
