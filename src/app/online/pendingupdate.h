#pragma once
// A downloaded and checked program update that waits for the program to end: the main block
// starts the updater of the program folder (online/programupdate.h) after the event loop, and
// the updater applies it once this process has gone.

#include <QtCore/QString>

// Keeps the staging folder (a previous one is removed) and the program folder whose updater
// applies it.
void SetPendingUpdate(const QString &staging, const QString &progDir);
// The staging folder of the pending update; empty when there is none.
QString PendingUpdate();
// Starts the updater for the pending update, to wait for process pid; clears it. True when
// started (false also when nothing was pending).
bool StartPendingUpdate(qint64 pid);
// Forgets the pending update and removes its staging folder.
void DropPendingUpdate();
