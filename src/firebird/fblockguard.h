#pragma once
// The engine's shared memory in the lock folder outlives a killed process.
//
// Every process that opens a school maps the engine's files of the lock folder: the lock table
// (fb_lock_<file id>), the monitoring data (fb12_monitor_<file id>), the trace settings
// (fb12_trace) and the user mapping (fb_user_mapping). Each begins with a header whose
// process-shared mutex guards the whole file, and the engine of the system (Firebird 3 of
// Debian 12) makes these mutexes not robust: a process killed while it holds one (a desk
// killed, or the computer's session ended, in the middle of a lock request) leaves it locked,
// and every other process of the machine that opens the school afterwards (the program, other
// program windows, the share tool's server and through it every desk of the network) waits for
// it for ever, in its next lock request, transaction or query.
//
// The guard gives such a mutex free again, as the engine itself does where its mutexes are
// robust: a mutex that is held by a thread that no longer exists is unlocked and its waiters
// woken; the engine then repairs what the killed process left half-done in its lock table
// (its own recovery of a "prior active owner") and removes the killed process's locks at its
// next check for ended processes. Every process of the program that uses the engine runs the
// guard for its lock folder (FbEngine starts it with the engine), so one running program is
// enough to free the folder for all, the share tool's server included.
//
// Only mutexes whose layout is the one described are touched: a header of version 1 followed
// by a glibc mutex of the kind "normal, process-shared" (not robust: a robust one the system
// frees itself). Like the engine's own check for ended processes, the guard takes a thread that
// the system does not know (kill() answers ESRCH) or that has ended (a zombie) for gone; all
// processes that share a lock folder must therefore see one another (one PID namespace).

#include <QtCore/QString>

namespace kx::db {

// One pass over the lock folder: every engine file's mutex held by a thread that has ended is
// given free. Returns the number of mutexes freed.
int ReleaseAbandonedEngineMutexes(const QString &lockDir);

// Runs ReleaseAbandonedEngineMutexes(lockDir) about every second in a thread of its own until
// StopLockFolderGuard(); a second start (another folder) replaces the folder.
void StartLockFolderGuard(const QString &lockDir);
void StopLockFolderGuard();

} // namespace kx::db
