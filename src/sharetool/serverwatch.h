#pragma once
// Ending the share tool's Firebird server, also after the tool crashed.
//
// Firebird 3's server does not always answer SIGTERM: its signal handler only posts a semaphore
// for a shutdown thread, and that thread is started before the semaphore is set up. When the new
// thread runs first (a loaded machine), it finds no semaphore and ends at once; from then on the
// server ignores SIGTERM and SIGINT for its whole life. The parent-death signal of the tool is
// then lost too, and a server whose tool crashed would keep the port and the school file.
//
// Such a server is killed. That stalls nobody: its lock folder is its own (no other process maps
// its memory), and the school file is open in no other engine process. A killed server leaves at
// worst the transactions of its desks unfinished, which the next opening of the school cleans
// up (firebird/fbrecovery.h).
//
// The watch is a forked copy of the tool that owns no file of it and outlives it: when the tool
// ends while its server runs, the watch ends the server the same way. Everything after the fork
// uses system calls only (the tool has threads; nothing else may run in a forked child of it).

#include <QtCore/QByteArray>
#include <QtCore/QString>

#include <sys/types.h>

namespace kx::sharetool {

// What ending one server process needs, prepared before any fork.
struct TQVServerEndPlan
{
    pid_t pid = 0;
    QByteArray procDir; // "/proc/<pid>"
};

TQVServerEndPlan ServerEndPlan(qint64 pid);

// A process descriptor of pid (-1 when it is gone or the kernel has none).
int OpenProcessHandle(pid_t pid);

// True when the process behind the handle has ended (waits up to timeoutMs; 0: only looks).
bool ProcessHandleEnded(int handle, int timeoutMs);

// Cuts the server's network connections the way a vanished desk does: every TCP connection
// it holds (not its listening socket) is shut down through a copy taken from the server
// (pidfd_getfd, which needs the right to trace it); the server then rolls back and ends their
// attachments. Returns how many were cut, -1 when none of its sockets could be taken.
int CutServerConnections(const TQVServerEndPlan &plan, int handle);

// Asks the process to end (SIGTERM) and waits up to graceMs; then cuts its network connections
// (with cutConnections) and kills it (SIGKILL).
// waiting(context), when given, is called about every waitStepMs while it waits. True when it
// ended (a killed process is waited for up to 5 s).
bool EndServerProcess(const TQVServerEndPlan &plan, int handle, int graceMs, int waitStepMs,
                      bool cutConnections = false, void (*waiting)(void *) = nullptr, void *context = nullptr);

// Starts the watch of a running server (above). Returns its process id, 0 when it could not
// be started (the server then still ends with the tool through its parent-death signal,
// unless it lost its shutdown thread). folderLock (>= 0): the descriptor of the server folder's
// lock file, which the watch keeps open until the server has ended, so that the folder's lock
// (shareinstance.h) outlives a tool that crashed for as long as its server runs.
pid_t StartServerWatch(const TQVServerEndPlan &plan, int graceMs, int folderLock = -1);

// Waits for a watch whose server has ended (it ends by itself right after it; after 5 s it is
// killed) and clears it.
void ReapServerWatch(pid_t &watch);

} // namespace kx::sharetool
