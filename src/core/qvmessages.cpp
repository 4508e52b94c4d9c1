// Task messages and questions, the wait window and the small modal dialogs.
#include "core/qvmessages.h"

#include "core/fQVDateSelect.h"
#include "core/fQVGetKennwort.h"
#include "core/fQVPInfoFRM.h"
#include "core/fQVPasswordGetDB.h"
#include "core/fQVWaitInfo.h"
#include "core/taskdialog.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QEventLoop>
#include <QtCore/QPointer>
#include <QtWidgets/QApplication>

namespace {

// The one wait window shared by every function below. It is a QPointer, so it reads as null once
// the window object is destroyed; null means no window exists.
QPointer<TfrmQVWaitInfo> g_waitInfo;

// What every task dialog does before it appears: no wait window may hide it, the mouse
// shows the normal arrow, and the sound (or the default beep) announces it.
void prepareTaskDialog(const QString &sound)
{
    HideWaitInfo();
    // Override cursors stack, and each restore removes one level. The loop pops every level,
    // however many busy cursors the caller left set.
    while (QApplication::overrideCursor())
        QApplication::restoreOverrideCursor();
    if (sound.isEmpty())
        QApplication::beep();
    else
        PlayWaveResource(sound, false);
}

int runChoice(QWidget *owner, const QString &instruction, const QString &content, const QStringList &captions,
              int defaultPos, const QString &sound)
{
    prepareTaskDialog(sound);
    TQVTaskDialog dialog(owner);
    dialog.setIconKind(TQVTaskDialog::IconKind::Question);
    dialog.setInstruction(instruction);
    dialog.setContent(content);
    dialog.setCommandLinks(captions, defaultPos);
    return dialog.execute();
}

} // namespace

void ShowTaskMessage(QWidget *owner, const QString &instruction, const QString &content, const QString &kind,
                     const QString &sound)
{
    prepareTaskDialog(sound);
    TQVTaskDialog dialog(owner);
    dialog.setIconKind(TQVTaskDialog::iconForKind(kind));
    dialog.setInstruction(instruction);
    dialog.setContent(content);
    dialog.setOkButton();
    dialog.execute();
}

int AskTaskChoice(QWidget *owner, const QString &instruction, const QString &content,
                  const QString &actionCaption, const QString &cancelCaption, const QString &sound)
{
    // Two command links, the action first and the cancel caption second. The default position 2
    // goes to setCommandLinks as given, where AskTaskMultiChoice passes 0.
    return runChoice(owner, instruction, content, {actionCaption, cancelCaption}, 2, sound);
}

int AskTaskMultiChoice(QWidget *owner, const QString &instruction, const QString &content,
                       const QString &buttons, const QString &sound)
{
    // The captions come from one string split at each "|", so "Speichern|Verwerfen|Abbrechen"
    // gives three links. An empty string yields one empty caption, because split keeps empty parts
    // by default.
    return runChoice(owner, instruction, content, buttons.split(u'|'), 0, sound);
}

void ShowWaitInfo(const QString &text)
{
    // The window is created and centred on first use only. Later calls reuse it and just change
    // its text and bring it to the front.
    if (!g_waitInfo) {
        g_waitInfo = new TfrmQVWaitInfo;
        g_waitInfo->centreOn(DialogOwnerWindow(nullptr));
    }
    g_waitInfo->setText(text);
    g_waitInfo->show();
    g_waitInfo->raise();
    // The caller goes on with long work at once: paint now, without letting user input in.
    g_waitInfo->repaint();
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

void WaitInfoSetText(const QString &text)
{
    // Does nothing unless the window exists and is visible, so this never creates or shows a
    // window.
    if (!WaitInfoVisible())
        return;
    g_waitInfo->setText(text);
    g_waitInfo->repaint();
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

void HideWaitInfo()
{
    if (!g_waitInfo)
        return;
    TfrmQVWaitInfo *w = g_waitInfo;
    // The pointer is cleared before close(). Anything the close sets off that calls
    // WaitInfoVisible or HideWaitInfo then finds no window, and cannot delete it a second time.
    g_waitInfo = nullptr;
    w->close();
    delete w;
}

bool WaitInfoVisible()
{
    return g_waitInfo && g_waitInfo->isVisible();
}

QString WaitInfoText()
{
    return g_waitInfo ? g_waitInfo->text() : QString();
}

QString ShowPasswordPrompt(const QString &title, const QString &text)
{
    TfrmQVGetKennwort dialog(DialogOwnerWindow(nullptr));
    return dialog.execute(title, text);
}

QString ShowDBPasswordPrompt(const QString &databaseName)
{
    TfrmQVPasswordGetDB dialog(DialogOwnerWindow(nullptr));
    return dialog.execute(databaseName);
}

bool SelectDateRange(QDate &fromDate, QDate &toDate, const QString &title)
{
    TfrmQVDateSelect dialog(DialogOwnerWindow(nullptr));
    return dialog.execute(fromDate, toDate, title);
}

void ShowAboutBox(const QString &title)
{
    TfrmQVPInfoFRM dialog(DialogOwnerWindow(nullptr));
    dialog.execute(title);
}
