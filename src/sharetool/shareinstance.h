#pragma once
// Locks of the tool, each a lock file held with flock. The kernel drops such a lock when the
// process ends, however it ends, so a crashed tool never blocks the next start.
//
// - One running copy of the tool per user session (TQVSingleInstance): a lock file in the
//   user's runtime folder ($XDG_RUNTIME_DIR, private to the user and cleared at logout), held
//   for as long as the process lives.
// - One tool per server folder (ServerFolderLockFile): a lock file in the folder the tool's
//   server runs from (its Firebird root with the alias, the security database and the share
//   login), held while the tool serves from it. The runtime folder is a session's, the server
//   folder the machine's: a tool of another session (another user, or the superuser in another
//   login) would otherwise rewrite the alias and the share login of a tool that serves.

#include <QtCore/QString>

namespace kx::sharetool {

// How an attempt to take a lock ended.
enum class TQVLockOutcome
{
    Taken,         // this object holds the lock now (or held it already)
    HeldElsewhere, // another process, or another open of the file, holds it
    Unusable,      // the lock file cannot be opened or locked; error() names the system error
};

// One lock file, held with flock while this object holds it.
class TQVLockFile
{
public:
    explicit TQVLockFile(const QString &file);
    ~TQVLockFile();
    TQVLockFile(const TQVLockFile &) = delete;
    TQVLockFile &operator=(const TQVLockFile &) = delete;

    // Opens the file (made with mode 0600 when missing; a symbolic link in its place is not
    // followed) and takes the lock without waiting.
    TQVLockOutcome tryAcquire();
    bool isHeld() const { return m_fd >= 0; }
    // The open lock file (-1 when not held): a process forked with it holds the lock too, until
    // both have closed it.
    int descriptor() const { return m_fd; }
    void release();

    QString fileName() const { return m_file; }
    // The system error (errno) of the last attempt that was Unusable.
    int error() const { return m_error; }

private:
    QString m_file;
    int m_fd = -1;
    int m_error = 0;
};

class TQVSingleInstance
{
public:
    // name: the lock's name, "QVS KOXANetzwerkfreigabe" for the tool.
    explicit TQVSingleInstance(const QString &name);
    TQVSingleInstance(const TQVSingleInstance &) = delete;
    TQVSingleInstance &operator=(const TQVSingleInstance &) = delete;

    // True when this process now holds the lock (or held it already); false while another
    // process holds it. A lock file that cannot be made counts as held by nobody else: the
    // tool then runs (one copy more does no harm compared with a tool that never starts; the
    // server folder has a lock of its own).
    bool tryAcquire();
    bool isHeld() const { return m_lock.isHeld(); }
    void release() { m_lock.release(); }

    QString lockFile() const { return m_lock.fileName(); }
    // The lock file of a name: "<runtime folder>/<name>.lock".
    static QString lockFileFor(const QString &name);

private:
    TQVLockFile m_lock;
};

// "QVS KOXANetzwerkfreigabe"
QString ShareInstanceName();

// The lock file of a server folder: "<folder>/QVS KOXA Netzwerkfreigabe.lock".
QString ServerFolderLockFile(const QString &folder);

} // namespace kx::sharetool
