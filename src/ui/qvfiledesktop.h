#pragma once
// The file helpers that need the desktop: the folder dialog, the access message of a folder,
// starting programs and documents, and desktop shortcuts with their messages.

#include "base/qvfile.h"

#include <QtCore/QString>
#include <QtCore/QStringList>

#include <functional>

class QWidget;

// CanWriteInDir; when not writable and showMessage is set, the task message
// "Dateizugriff verweigert (ungenügende Zugriffsrechte)" is shown (not for a missing folder).
bool IsDirWritable(const QString &dir, bool showMessage, QWidget *owner = nullptr);

// The folder chosen in a folder dialog starting at RootFolder; empty when cancelled.
QString BrowseForFolder(TQVSpecialFolder rootFolder, const QString &title, QWidget *owner = nullptr);

// ---------------------------------------------------------------------------------------------
// Starting programs

enum class TQVStartStatus
{
    Started,  // the program (or the document's or folder's handler) was started
    NotFound, // the file does not exist
    Failed,   // the system could not start it
};

struct TQVStartResult
{
    TQVStartStatus status = TQVStartStatus::Started;
    QString message; // the text to show; empty when started
};

// Every program is started through base/childprocess.h: nothing of the program's (its school
// file above all) reaches it, and a failed start is never taken for success.
//
// Documents, folders and web addresses go to the desktop's opener "xdg-open", started
// detached. Whether the desktop has a program for the kind of file is known only when the
// opener ends (it may live as long as the viewer it starts, so nothing waits for it): its end
// is watched from the event loop, and a failure (exit status 3: no program for the kind of file
// on this computer; 4: the program could not open it; any other status or a signal) is
// reported then. While an opener runs, its watch is the QObject "kxDesktopOpener" below the
// application object.

// The message of a failure that is known only once the opener has ended: called from the event
// loop with the text to show.
using TQVLateFailure = std::function<void(const QString &message)>;

// Starts FileName without waiting for it and without any message. An executable file is
// started directly with Arguments as an argument list (no shell is involved). A folder, a
// document or a web/mail address (http, https, ftp, mailto) is handed to the desktop's
// opener (a mail address to SendThroughMailProgram, which reports its own failure); Arguments
// are not used then. When the opener ends with a failure, failedLater gets the message.
// Messages: "Das ausgewählte Programm wurde nicht gefunden.\r\r" + FileName, and
// "Kann Programm : " + FileName + " nicht starten !!! " followed by the cause when the program
// or the opener cannot be started, or the opener finds no program for it or ends with another
// failure.
TQVStartResult TryStartProgram(const QString &fileName, const QStringList &arguments = {},
                               TQVLateFailure failedLater = {});
// TryStartProgram; a failure is shown as a task message, also one that is known only once the
// opener has ended. True when started.
bool StartProgram(const QString &fileName, const QStringList &arguments = {}, QWidget *owner = nullptr);

// Opens a document, a folder or a web address (a URL or a local path) with the program the
// desktop has for it through "xdg-open". Messages: "„target“ kann nicht geöffnet werden: "
// with the cause: "xdg-open" is not installed or cannot be started (in the result), or it
// ended with a failure (to failedLater).
TQVStartResult TryOpenWithDesktop(const QString &target, TQVLateFailure failedLater = {});
// TryOpenWithDesktop; a failure is shown as a task message, also one that is known only once
// the opener has ended unless lateFailures is false (a web page of the menus: an opener that
// is not there is said, a page the desktop does not open is not). True when the opener was
// started.
bool OpenWithDesktop(const QString &target, QWidget *owner = nullptr, bool lateFailures = true);

// ---------------------------------------------------------------------------------------------
// The desktop's mail program

// Hands a mail to the desktop's mail program without waiting for it: a "mailto:" address to
// "xdg-open" (opener "xdg-open", arguments the address), a mail with an attachment to
// "xdg-email", started and watched as the opener of a document. Whether a mail program took the
// mail is known only when the opener ends: when it cannot be started or is ended by a signal
// (code 1) or ends with a failure (its exit status as the code; 3: no program for mail on this
// desktop), the task message "Fehler beim Senden der E-Mail (" + code + "." follows from the
// event loop, with the cause. The mail program itself may run on after the opener; nothing
// waits for it.
void SendThroughMailProgram(const QString &opener, const QStringList &arguments);
// The message's text for a code (1: the opener could not be started; 3: no mail program).
QString MailFailureText(int code);

// Creates a launcher for Target on the desktop. The link name is LinkName, or Target's file
// name when LinkName is empty, with "/" turned into "-" and the extension removed. With a
// Subfolder that exists on the desktop the launcher goes there (the user is then asked
// whether to put one on the desktop as well). The report is shown when saving failed or Quiet
// is false. True when the (last) launcher was saved.
bool CreateShortcut(const QString &target, const QString &workDir, const QString &linkName,
                    const QString &subfolder = QString(), bool quiet = false, QWidget *owner = nullptr);
