#pragma once
// The one way the program starts another program: nothing of ours reaches it but standard
// input, output and error.
//
// A started program inherits every descriptor that is not marked close-on-exec. The engine's
// files are such descriptors: Firebird 3 opens the school file and the files of its lock folder
// (fb_lock_*, fb12_monitor_*, fb_init, fb_trace*, fb_user_mapping) with O_CLOEXEC, but then
// "makes sure" with fcntl(fd, F_SETFD, O_CLOEXEC) - a file status flag where F_SETFD takes the
// descriptor flags (FD_CLOEXEC is 1, O_CLOEXEC 0x80000) - which clears the mark again (seen in
// strace; /proc/<pid>/fdinfo shows the school file as flags 0110002, O_DSYNC of forced writes and
// no close-on-exec). The engine's exclusive flock lives on the open file, not on the process that
// took it: a browser or a viewer started from here kept it for hours after the program ended, and
// the school was refused to the program's next start. Other libraries may leave such
// descriptors too, so whatever the engine does, a child marks every descriptor from 3 on
// close-on-exec between fork and exec. Marking instead of closing keeps
// QProcess's own pipe that reports a failed exec (itself close-on-exec) working.
//
// Every start of a program in src/ goes through here (docs/ARCHITECTURE.md): a program the
// caller runs and watches is a QProcess prepared by PrepareChildProcess; a program that may
// outlive the caller (a browser, a viewer, the updater) is started by StartDetachedProgram, or
// by StartWatchedProgram when the caller must learn how it ended.
// The tests start their servers and helper processes the same way.

#include <QtCore/QString>
#include <QtCore/QStringList>

#include <functional>

class QObject;
class QProcess;

// Marks every descriptor from 3 on close-on-exec (close_range, or fcntl over all descriptors
// up to the limit of open files where the kernel refuses it). Made for a child between fork
// and exec: system calls only, async-signal-safe.
void MarkDescriptorsCloseOnExec() noexcept;

// Prepares the process before start(): in the child, after `more` (when given; it runs between
// fork and exec too, with the same rules), every descriptor from 3 on is marked close-on-exec.
// The process's own child-process modifier is replaced: whatever it should do goes in `more`.
void PrepareChildProcess(QProcess &process, std::function<void()> more = {});

struct TQVDetachedStart
{
    qint64 pid = 0;   // the started program's process; 0 when it was not started
    int error = 0;    // the system error (errno) that stopped it
    QString message;  // the German cause when it was not started
    bool started() const { return pid > 0; }
};

// Starts program (a path; a bare name is looked up in PATH) with arguments in workDir (empty:
// the current folder) in a session of its own, so that it runs on after this process ends and
// is no child of it. The standard channels are inherited, nothing else. Waits only until the
// program was executed: a program that cannot be found or executed, or a folder that cannot
// be entered, is reported with its cause.
TQVDetachedStart StartDetachedProgram(const QString &program, const QStringList &arguments,
                                      const QString &workDir = QString());

// How a watched program ended.
struct TQVProgramEnd
{
    int exitCode = 0; // its exit status, when it exited
    int signal = 0;   // the signal that ended it; 0 when it exited
    bool succeeded() const { return signal == 0 && exitCode == 0; }
};

// StartDetachedProgram for a program whose end tells the caller something (the desktop's
// opener says only by its exit status whether the desktop had a program for a file): it runs
// in a session of its own as well, but stays a child of this process, and `ended` is called
// from the event loop of the calling thread once it has ended. Nothing waits for it meanwhile;
// while it runs, its watch is a QObject named `watchName` below `context`. When context goes
// first, nothing is reported; a program that still runs when this process ends runs on
// (nothing ends it). The start itself is reported as by StartDetachedProgram; `ended` is not
// called when it failed.
TQVDetachedStart StartWatchedProgram(const QString &program, const QStringList &arguments, QObject *context,
                                     const QString &watchName, std::function<void(const TQVProgramEnd &)> ended);
