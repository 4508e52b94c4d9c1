#pragma once
// The engine's shared memory in the lock folder outlives a killed process.
//
// Every process that opens a school maps the engine's files of the lock folder: the lock table
// (fb_lock_<file id>), the monitoring data (fb12_monitor_<file id>), the trace settings
// (fb12_trace), the user mapping (fb_user_mapping) and the event table (fb_event_<file id>).
// Each begins with a header whose process-shared mutex guards the whole file, and the files hold
// more of them: each process and each lock owner of the lock table has an event (a mutex with a
// condition) by which the others wake it, and so has each process of the user mapping and of the
// event table. The engine of the system (Firebird 3 of Debian 12) makes these mutexes not robust:
// a process killed or crashed while it holds one (in the middle of a lock request, of waking
// another process or of waiting to be woken) leaves it locked, and every other process of the
// machine that needs it afterwards (the program, other program windows, other users' programs,
// the share tool's server and through it every desk of the network) waits for it for ever. A
// process killed in the middle of giving a mutex back, or of waking the sleepers of a condition,
// leaves sleepers that nobody wakes.
//
// The guard repairs what an ended thread left, as the engine itself does where its mutexes are
// robust, and a little more:
// - a mutex held by a thread that no longer exists is given free and its waiters woken; when it
//   is an event's, the event's condition is repaired first (its own short lock, taken by a
//   thread killed while it woke the event's sleepers, is given free, and the sleepers woken);
// - a mutex or a condition's lock that stays taken by nobody known (a thread killed between
//   taking it and writing its owner) is given free once it stood unchanged for seconds;
// - sleepers on a mutex or a condition's lock that is not marked as waited for are woken (a
//   waiter that finds it still taken sleeps on).
// The engine then repairs what the killed process left half-done in its lock table (its own
// recovery of a "prior active owner") and removes the killed process's locks at its next check
// for ended processes (once per deadlock timeout of a waiting process, fbengine.cpp). Every
// process of the program that uses the engine runs the guard for its lock folder (FbEngine
// starts it with the engine), so one running program is enough to free the folder for all, the
// share tool's server included.
//
// What the guard reads it reads with read(), never through a mapping, and only files of owners
// the lock-file check trusts (FbEngine::isTrustedLockFile): another user's file, whatever it
// holds and however it changes, is never read or changed, and a file that shrinks while it is
// read ends nothing. A mutex is changed only in the known layouts (a header of version 1, the
// lock table, the user mapping and the event table of Firebird 3.0 on a 64-bit target with
// glibc), only when it is of the kind "normal, process-shared", and only while the guard holds
// the engine's start lock (fb_init) shared, which an engine takes alone when it makes or sizes
// one of its files anew. Like the engine's own check for ended processes, the guard takes a
// thread that the system does not know (kill() answers ESRCH) or that has ended (a zombie) for
// gone; all processes that share a lock folder must therefore see one another (one PID
// namespace). The guard's work runs in a thread of its own, about twice a second, beside and
// never inside the program's bookings.

#include <QtCore/QString>

namespace kx::db {

// One pass over the lock folder (see above). Returns the number of mutexes and condition locks
// given free.
int ReleaseAbandonedEngineMutexes(const QString &lockDir);

// Runs the passes about twice a second in a thread of its own until StopLockFolderGuard(); a
// second start (another folder) replaces the folder.
void StartLockFolderGuard(const QString &lockDir);
void StopLockFolderGuard();

} // namespace kx::db
