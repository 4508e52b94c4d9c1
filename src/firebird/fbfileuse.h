#pragma once
// Who has a database file open when the engine refuses it because another engine process holds
// it (fbengine.h: a school file is open in one engine process at a time), and the German message
// that names it.
//
// The engine locks the file with flock(); the kernel lists the process that took the lock in
// /proc/locks, by its number in the reader's PID namespace. The lock belongs to the open file,
// though, not to that process: a process that inherited the descriptor keeps it after the taker
// ended. So the holder is the process that has the file open now, found by its descriptors
// (/proc/<pid>/fd, the one whose descriptor carries the lock first); the listed process where
// it is alive and no descriptor is found (another user's process, whose descriptors cannot be
// read). A holder in a namespace below this one (a program in
// a container started from here) is listed with that number; one this process cannot see (this
// program runs in a container, the holder outside it) is listed without one: the message then says
// that a program that cannot be seen from here has it.

#include "firebird/fberror.h"

#include <QtCore/QString>

#include <sys/types.h>

#include <functional>

namespace kx::db {

struct FbFileHolder
{
    qint64 pid = 0;     // 0: not to be seen from here
    QString user;       // "„anna“" or "mit der Nummer 1001"
    QString program;    // the process's name ("kornalis", "firebird", ...)
    bool server = false; // a Firebird server (the network-share tool's)
};

// A user of the machine as the messages name him: "„anna“", or "mit der Nummer 1001" where the
// machine has no account of that number.
QString FbUserText(uid_t uid);

// The process that holds the file (above); pid 0 when none is found or it cannot be seen.
FbFileHolder FindFileHolder(const QString &databaseFile);

// Returns once the engine of this process has let go of the file: when its last attachment here
// is detached, the engine's own sweep (started by a transaction that found transactions below it
// that neither committed nor run) may still have the file open in a thread of its own, and every
// other process is refused it until that sweep has ended. Waits for the engine's descriptor of
// the file (the one that carries its flock) to be closed, woken by the kernel at each close of
// the file (inotify); gives up after ten minutes so that an engine that never lets go cannot
// hang the caller. Returns at once when the engine has no descriptor of the file here.
// While it waits, the notice set with FbSetEngineWaitNotice is told (below).
void FbWaitUntilEngineLetsGo(const QString &databaseFile);

// What a wait for the engine tells its notice, in this order.
enum class FbEngineWait
{
    Begins, // the engine still has the file after the wait's watch was set: the caller waits
    Lasts,  // about every 100 ms while it waits
    Ends,   // the engine has let go of the file, or the wait gave up
};

// Told by FbWaitUntilEngineLetsGo in the thread that waits, only when it has to wait (not when
// the engine let go of the file with the last attachment): Begins, Lasts again and again, then
// Ends. The program shows its wait window and lets its windows paint meanwhile. While a notice is
// set the wait looks at the clock every 100 ms; a close of the file still wakes it at once. An
// empty function: nobody is told.
void FbSetEngineWaitNotice(std::function<void(FbEngineWait)> notice);

// Whether the engine refused the file because another engine process has it open.
bool FbErrorIsFileInUse(const FbError &error);

// The error a caller gets instead (kind ObjectInUse): the German message names the file, who has
// it open and what to do; the engine's text follows as the marked detail.
FbError FbFileInUseError(const QString &databaseFile, const FbError &engineError);

// The same for a database a server refused because another program of its machine has the file
// open: who it is cannot be seen from here.
FbError FbServedFileInUseError(const QString &database, const FbError &engineError);

// The German message alone.
QString FileInUseText(const QString &databaseFile, const FbFileHolder &holder);

} // namespace kx::db
