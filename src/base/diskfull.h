#pragma once
// A full disk: the system error ENOSPC ("No space left on device"), or EDQUOT (the user's
// quota is used up), in each form the libraries hand it on (an error number, Qt's and the
// engine's text of it), and the German message that says so and names the folder.

#include <QtCore/QString>

class QFileDevice;

// True for ENOSPC and EDQUOT.
bool IsDiskFullError(int systemError);
// True when a library's error text carries the system's text of a full disk (Qt's file
// errors, libzip's, the engine's; in the machine's language or in English).
bool IsDiskFullText(const QString &text);
// "Der Datenträger ist voll: Im Ordner "..." ist kein Speicherplatz mehr frei. ..." for the
// folder of path (a file: the folder it is in; a folder: itself).
QString DiskFullText(const QString &path);
// The reason a file failed: DiskFullText for its folder on a full disk, else the German cause
// with the device's own text as marked detail (FileFailureText of base/errortexts.h).
QString FileErrorText(const QFileDevice &file);
