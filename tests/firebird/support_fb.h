#pragma once
// Firebird test helpers: an engine root and database files in temporary folders.

#include "firebird/fbconnection.h"

#include <QtCore/QString>

namespace kxfbtest {

// Points the embedded engine at a Firebird root in a temporary folder (once per process,
// inherited by child processes through KX_FIREBIRD_ROOT) and returns it. The lock folder stays
// the machine's one (FbEngine::sharedLockDir()), as in the program.
QString configureEngine();

// A path for a new database file in this process's temporary folder.
QString newDatabasePath(const QString &baseName);

// Options for test databases: as the program's, but without forced writes (fast).
kx::db::FbCreateOptions fastCreate();

} // namespace kxfbtest
