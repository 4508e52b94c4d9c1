#pragma once
// What the domain shows to the user and asks of the user, without knowing how: the one
// user-prompts interface. The user interface registers its implementation at start-up
// (SetUserPrompts, by the application context) and takes it away at the end. Without one (a
// program or test without a user interface) the silent default shows nothing, writes the
// messages to the log and answers every question with its cancel choice.
//
// Domain operations never ask or show anything else; where a caller must decide what to show,
// they return a result value instead.

#include <QtCore/QString>

#include <optional>

// The icon of a plain message box.
enum class TQVBoxIcon
{
    None,
    Information,
    Warning,
    Critical,
    Question,
};

class IUserPrompts
{
public:
    virtual ~IUserPrompts();

    // ---- task messages and questions (the program's task dialog)

    // A message with an OK button. Kind "W" gives the warning icon, "E" the error icon,
    // anything else the information icon. text is rich text (<b>, <i>, <br>); detail, when
    // given, is plain text shown as a small last line (the engine's own message). Sound
    // "signal" or "error" plays that sound; empty gives the default beep. The wait window is
    // closed first.
    virtual void Message(const QString &heading, const QString &text, const QString &kind = QStringLiteral("I"),
                         const QString &sound = QString(), const QString &detail = QString()) = 0;
    // A question with an action button and a cancel button; cancel is the default. Returns 1
    // for the action and 2 for cancel.
    virtual int Choice(const QString &heading, const QString &text, const QString &action, const QString &cancel,
                       const QString &sound = QString()) = 0;
    // One button per "|"-separated caption, none of them the default; returns the position
    // (from 1) of the button pressed.
    virtual int MultiChoice(const QString &heading, const QString &text, const QString &buttons,
                            const QString &sound = QString()) = 0;

    // ---- plain message boxes: plain text, the program name as the title unless one is given

    // A box with an OK button.
    virtual void Box(const QString &text, TQVBoxIcon icon = TQVBoxIcon::None, const QString &title = QString()) = 0;
    // A box with "Ja" and "Nein", "Nein" the default; true for "Ja".
    virtual bool AskYesNo(const QString &text, TQVBoxIcon icon, const QString &title = QString()) = 0;

    // ---- the wait window "Bitte warten!" and the hourglass

    // Shows the wait window with one line of text, or gives the shown one that text. With
    // cancellable the window offers "Abbrechen" until it is hidden; WaitCancelled() tells
    // whether it was pressed.
    virtual void WaitShow(const QString &text, bool cancellable = false) = 0;
    // A new text for the shown window (nothing happens when none is shown).
    virtual void WaitText(const QString &text) = 0;
    // How far the work is (done of total); a total of 0 or less hides the figure.
    virtual void WaitProgress(int done, int total) = 0;
    virtual bool WaitCancelled() = 0;
    virtual void WaitHide() = 0;
    // The text of the shown wait window; none when no wait window is shown.
    virtual std::optional<QString> WaitShownText() = 0;
    // Lets the program's windows paint while the domain waits for something that is not the
    // program's to speed up (the engine); no user input is let in, so nothing the user clicks
    // runs inside the wait. Called again and again while it lasts.
    virtual void WaitPaint() = 0;
    // The hourglass while the domain works (nested calls count).
    virtual void BusyBegin() = 0;
    virtual void BusyEnd() = 0;

    // ---- files and folders: empty when cancelled

    // A file to write: the dialog starts at startFile (folder and proposed name); filter like
    // "Excel-Dateien (*.xlsx)"; the suffix is added when the name has none.
    virtual QString SaveFileName(const QString &title, const QString &startFile, const QString &filter,
                                 const QString &defaultSuffix) = 0;
    virtual QString FolderName(const QString &title, const QString &startFolder) = 0;

    // ---- sounds

    // The embedded sound "signal" or "error" (name compared without case).
    virtual void Sound(const QString &name) = 0;
    // The system's default beep.
    virtual void Beep() = 0;

    // ---- passwords: the typed text, empty when the prompt was closed

    // The prompt "Bitte Kennwort eingeben" (empty text: the prompt's standard text).
    virtual QString Password(const QString &title, const QString &text = QString()) = 0;
    // The database password prompt "Datenbankkennwort" for a database name.
    virtual QString DBPassword(const QString &databaseName) = 0;
};

// The registered prompts, or the silent default.
IUserPrompts &Prompts();
// Registers prompts (nullptr: the silent default again). The caller keeps the object and
// takes it away before it is destroyed.
void SetUserPrompts(IUserPrompts *prompts);
// The registered prompts; nullptr while the silent default answers.
IUserPrompts *RegisteredUserPrompts();

// The hourglass for the length of a scope.
class TQVBusy
{
public:
    TQVBusy() { Prompts().BusyBegin(); }
    ~TQVBusy() { Prompts().BusyEnd(); }
    TQVBusy(const TQVBusy &) = delete;
    TQVBusy &operator=(const TQVBusy &) = delete;
};

// The wait window for the length of a scope (hidden again also after a failure).
class TQVWaitWindow
{
public:
    explicit TQVWaitWindow(const QString &text, bool cancellable = false) { Prompts().WaitShow(text, cancellable); }
    ~TQVWaitWindow() { Prompts().WaitHide(); }
    TQVWaitWindow(const TQVWaitWindow &) = delete;
    TQVWaitWindow &operator=(const TQVWaitWindow &) = delete;
};
