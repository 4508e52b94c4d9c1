/*
 * Puts the program's user prompts on Qt windows. Most calls pass straight on to the task dialog,
 * wait window, sound and password helpers, using the window from Owner() as parent where the
 * helper takes one. Plain boxes go through runBox, which calls HideWaitInfo first and shows the
 * text as plain text. BusyBegin and BusyEnd count the wait cursors this object has pushed, so the
 * destructor can pop any that a caller left behind. TQVTaskPromptsScope registers its own instance
 * and puts the previous one back only while its own is still the registered one.
 */
#include "ui/taskprompts.h"

#include "base/version.h"
#include "ui/qvmessages.h"
#include "ui/taskdialog.h"

#include <QtCore/QEventLoop>
#include <QtCore/QFileInfo>
#include <QtGui/QGuiApplication>
#include <QtWidgets/QApplication>
#include <QtWidgets/QFileDialog>
#include <QtWidgets/QMessageBox>

namespace {

// Maps the program's icon kinds to Qt's. None, and any value outside the listed cases, falls
// through to NoIcon.
QMessageBox::Icon boxIcon(TQVBoxIcon icon)
{
    switch (icon) {
    case TQVBoxIcon::None:
        break;
    case TQVBoxIcon::Information:
        return QMessageBox::Information;
    case TQVBoxIcon::Warning:
        return QMessageBox::Warning;
    case TQVBoxIcon::Critical:
        return QMessageBox::Critical;
    case TQVBoxIcon::Question:
        return QMessageBox::Question;
    }
    return QMessageBox::NoIcon;
}

// A plain message box: the wait window closes first; the text is shown as it is (names and
// engine messages may hold "<").
QMessageBox::StandardButton runBox(const QString &text, TQVBoxIcon icon, const QString &title,
                                   QMessageBox::StandardButtons buttons)
{
    HideWaitInfo();
    // An empty title falls back to the product name. The owner is the active modal dialog when
    // there is one, so the box stacks above that dialog.
    QMessageBox box(boxIcon(icon), title.isEmpty() ? QStringLiteral(KX_PRODUCT_NAME) : title, text, buttons,
                    TQVTaskPrompts::Owner());
    box.setTextFormat(Qt::PlainText);
    // With Yes and No buttons, No is the default, so Enter answers No in AskYesNo.
    if (buttons.testFlag(QMessageBox::No))
        box.setDefaultButton(QMessageBox::No);
    return QMessageBox::StandardButton(box.exec());
}

// True only when a QGuiApplication or a subclass of it runs; a plain core application has no
// screen to show a cursor on.
bool hasScreen()
{
    return qobject_cast<QGuiApplication *>(QCoreApplication::instance()) != nullptr;
}

} // namespace

// Pops each cursor this object still holds, so an unbalanced BusyBegin does not leave the
// hourglass showing after the prompts are gone.
TQVTaskPrompts::~TQVTaskPrompts()
{
    while (m_busy > 0)
        BusyEnd();
}

// Prefers the active modal widget, so a prompt raised while a dialog is open belongs to that
// dialog; otherwise asks DialogOwnerWindow with no hint.
QWidget *TQVTaskPrompts::Owner()
{
    if (QWidget *modal = QApplication::activeModalWidget())
        return modal;
    return DialogOwnerWindow(nullptr);
}

// Only the detail is HTML-escaped, so the text itself may carry markup. Example: text "Fehler"
// with detail "a<b" gives "Fehler<br><br><small>a&lt;b</small>". An empty detail returns the text
// unchanged.
QString TQVTaskPrompts::WithDetail(const QString &text, const QString &detail)
{
    if (detail.isEmpty())
        return text;
    return text + QStringLiteral("<br><br><small>") + detail.toHtmlEscaped() + QStringLiteral("</small>");
}

void TQVTaskPrompts::Message(const QString &heading, const QString &text, const QString &kind,
                             const QString &sound, const QString &detail)
{
    ShowTaskMessage(Owner(), heading, WithDetail(text, detail), kind, sound);
}

int TQVTaskPrompts::Choice(const QString &heading, const QString &text, const QString &action,
                           const QString &cancel, const QString &sound)
{
    return AskTaskChoice(Owner(), heading, text, action, cancel, sound);
}

int TQVTaskPrompts::MultiChoice(const QString &heading, const QString &text, const QString &buttons,
                                const QString &sound)
{
    return AskTaskMultiChoice(Owner(), heading, text, buttons, sound);
}

void TQVTaskPrompts::Box(const QString &text, TQVBoxIcon icon, const QString &title)
{
    runBox(text, icon, title, QMessageBox::Ok);
}

bool TQVTaskPrompts::AskYesNo(const QString &text, TQVBoxIcon icon, const QString &title)
{
    // Only the Yes button counts as yes; any other result gives false.
    return runBox(text, icon, title, QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes;
}

void TQVTaskPrompts::WaitShow(const QString &text, bool cancellable)
{
    ShowWaitInfo(text, cancellable);
}

void TQVTaskPrompts::WaitText(const QString &text)
{
    WaitInfoSetText(text);
}

void TQVTaskPrompts::WaitProgress(int done, int total)
{
    WaitInfoSetProgress(done, total);
}

bool TQVTaskPrompts::WaitCancelled()
{
    return WaitInfoCancelled();
}

void TQVTaskPrompts::WaitHide()
{
    HideWaitInfo();
}

std::optional<QString> TQVTaskPrompts::WaitShownText()
{
    if (!WaitInfoVisible())
        return std::nullopt;
    return WaitInfoText();
}

// Runs pending events except user input, so the wait window repaints during a long step without
// the user starting other actions.
void TQVTaskPrompts::WaitPaint()
{
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

// Without a screen nothing is pushed and the count stays as it was, so the matching BusyEnd
// returns early.
void TQVTaskPrompts::BusyBegin()
{
    if (!hasScreen())
        return;
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    ++m_busy;
}

// Returns at a zero count, so extra BusyEnd calls never pop a cursor that this object did not
// push.
void TQVTaskPrompts::BusyEnd()
{
    if (m_busy <= 0)
        return;
    --m_busy;
    // a message shown meanwhile may have taken every hourglass away already
    if (QGuiApplication::overrideCursor())
        QGuiApplication::restoreOverrideCursor();
}

QString TQVTaskPrompts::SaveFileName(const QString &title, const QString &startFile, const QString &filter,
                                     const QString &defaultSuffix)
{
    // Starts in the folder of startFile with its file name preselected. Cancelling, or accepting
    // with no selection, returns an empty string.
    QFileDialog dlg(Owner(), title, QFileInfo(startFile).absolutePath(), filter);
    dlg.setAcceptMode(QFileDialog::AcceptSave);
    dlg.setFileMode(QFileDialog::AnyFile);
    dlg.setDefaultSuffix(defaultSuffix);
    dlg.selectFile(QFileInfo(startFile).fileName());
    if (dlg.exec() != QDialog::Accepted || dlg.selectedFiles().isEmpty())
        return QString();
    return dlg.selectedFiles().constFirst();
}

QString TQVTaskPrompts::FolderName(const QString &title, const QString &startFolder)
{
    return QFileDialog::getExistingDirectory(Owner(), title, startFolder, QFileDialog::ShowDirsOnly);
}

void TQVTaskPrompts::Sound(const QString &name)
{
    PlayWaveResource(name, false);
}

void TQVTaskPrompts::Beep()
{
    // QApplication::beep needs a widget application; under any other application type nothing
    // sounds.
    if (qobject_cast<QApplication *>(QCoreApplication::instance()))
        QApplication::beep();
}

QString TQVTaskPrompts::Password(const QString &title, const QString &text)
{
    return ShowPasswordPrompt(title, text);
}

QString TQVTaskPrompts::DBPassword(const QString &databaseName)
{
    return ShowDBPasswordPrompt(databaseName);
}

// Remembers what was registered before, then registers its own prompts. m_prompts is already
// constructed here because members are built before the body runs.
TQVTaskPromptsScope::TQVTaskPromptsScope() : m_previous(RegisteredUserPrompts())
{
    SetUserPrompts(&m_prompts);
}

TQVTaskPromptsScope::~TQVTaskPromptsScope()
{
    // Restores the previous prompts only if its own are still registered, so a later registration
    // that replaced them is not undone.
    if (RegisteredUserPrompts() == &m_prompts)
        SetUserPrompts(m_previous);
}
