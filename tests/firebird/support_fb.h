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

// Switches a database file that nobody has open to read-only or back to read-write through the
// embedded service manager (what "gfix -mode read_only" does, without starting a program with
// an engine of its own). Throws kx::db::FbError.
void setReadOnly(const QString &file, bool readOnly);

// A loopback port for a server of this test process (its events port, the next one, too). It is
// free now, below the kernel's range for automatic ports (no bind to port 0 and no outgoing
// connection is given it), and reserved for this process until it ends by a lock on a file in
// the machine's temporary folder: no other test process of the machine, of this checkout or
// another, is handed it, so no test fails because another one took its port. 0 when none is
// left.
int ReservePort();

} // namespace kxfbtest
