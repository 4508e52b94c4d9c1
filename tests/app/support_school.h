#pragma once
// A school database for the main window's tests: a new database file with the whole schema in
// a temporary folder, on the tests' own engine root.

#include "core/db/fbconnection.h"

#include <QtCore/QString>

namespace kxapptest {

// Creates the database (without forced writes) and stays attached; throws kx::db::FbError.
void createSchool(kx::db::FbConnection &db, const QString &baseName);

} // namespace kxapptest
