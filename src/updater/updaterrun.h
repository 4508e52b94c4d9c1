#pragma once
// The updater's run, without its message box: wait for the program to end, apply the staged
// update to the installation beside the updater, send the post-update request, start the
// program again. Every step goes to the log "WUPDATE.LOG" of the program folder.

#include <QtCore/QString>

struct TQVUpdaterOutcome
{
    bool applied = false;
    bool programEnded = true; // false: the program did not end, nothing was done
    QString error;            // why nothing was changed
};

// staging: the staging folder the program prepared (removed afterwards); pid: the program's
// process, which must end first (0: do not wait); appDir: the installation's program folder.
TQVUpdaterOutcome RunUpdater(const QString &staging, qint64 pid, const QString &appDir);

// Starts the program of appDir again: with "UPDATE" after an applied update, else without
// arguments. True when it was started.
bool RestartProgram(const QString &appDir, bool applied);

// True while the process runs (a process that has ended but was not yet collected counts as
// ended).
bool ProcessRunning(qint64 pid);
