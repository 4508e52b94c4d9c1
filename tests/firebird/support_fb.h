#pragma once
// Firebird test helpers: an engine root and database files in temporary folders.

#include "firebird/fbconnection.h"

#include <QtCore/QIODevice>
#include <QtCore/QString>
#include <QtCore/QStringList>

#include <sys/types.h>

#include <memory>

namespace Firebird {
class IAttachment;
}

namespace kxfbtest {

// Points the embedded engine at a Firebird root in a temporary folder (once per process,
// inherited by child processes through KX_FIREBIRD_ROOT) and returns it. The lock folder is the
// process's own, as in the program.
QString configureEngine();

// A path for a new database file in this process's temporary folder.
QString newDatabasePath(const QString &baseName);

// Options for test databases: as the program's, but without forced writes (fast).
kx::db::FbCreateOptions fastCreate();

// Switches a database file that nobody has open to read-only or back to read-write through the
// embedded service manager (what "gfix -mode read_only" does, without starting a program with
// an engine of its own). Throws kx::db::FbError.
void setReadOnly(const QString &file, bool readOnly);

// The name of the engine's lock table of a database file in its lock folder: "fb_lock_" and
// the file's device and inode numbers as the engine writes them (their bytes in the machine's
// order, in hex). Every user who may look at the file can work it out. Empty when the file
// cannot be looked at.
QString LockFileName(const QString &databaseFile);

// The error lines of the engine's full validation of a database file that nobody has open
// ("gfix -v -full"), empty when it finds none. The validation service reports its warnings
// through its status like errors: a page that a process killed or a copy taken meanwhile had
// allocated and not yet used, old record versions that a process killed in the middle of an
// update left without their record. No data is lost by them, so they are left out; every error
// line is kept. A validation that did not run comes back as its error.
QStringList ValidationErrors(const QString &databaseFile);

// The page size of a database file opened for reading (ODS 12: two bytes at offset 16 of the
// header page); 0 when it cannot be read. The file's position is left after them.
qint64 PageSizeOf(QIODevice &databaseFile);

// A folder or an empty file made as another user would have made it: given to the user and
// group with these rights (the superuser can; kxtest::OtherUsers). False when it cannot be made.
bool MakeFolderOf(const QString &path, uid_t owner, gid_t group, mode_t mode);
bool MakeFileOf(const QString &path, uid_t owner, gid_t group, mode_t mode);

// A loopback port for a server of this test process (its events port, the next one, too). It is
// free now, below the kernel's range for automatic ports (no bind to port 0 and no outgoing
// connection is given it), and reserved for this process until it ends by a lock on a file in
// the machine's temporary folder: no other test process of the machine, of this checkout or
// another, is handed it, so no test fails because another one took its port. 0 when none is
// left.
int ReservePort();

// An attachment of the test's own to a database file through Firebird's own API, beside the data
// layer and unknown to it (no FbConnection counts it): while it lasts, the engine of this process
// keeps the file open, as it does for its own sweep after the layer's last attachment went.
// detach() may be called from any thread. detachLateAfter(ms) detaches from a thread of its own
// once ms have passed without a detach: a close that waits for the attachment and never lets it
// go then still ends, and the test fails in time instead of after the close's bound.
class RawAttachment
{
public:
    explicit RawAttachment(const QString &databaseFile);
    ~RawAttachment();
    RawAttachment(const RawAttachment &) = delete;
    RawAttachment &operator=(const RawAttachment &) = delete;

    bool attached() const;
    // The engine's text when the attachment failed.
    QString error() const;
    // The attachment itself (null when it failed or is detached), for statements of the test's own.
    Firebird::IAttachment *get() const;
    void detach();
    void detachLateAfter(int ms);
    bool detachedLate() const;

private:
    struct Private;
    std::unique_ptr<Private> d;
};

} // namespace kxfbtest
