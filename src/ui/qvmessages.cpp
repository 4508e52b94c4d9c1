// Task messages and questions, the wait window and the small modal dialogs.
#include "ui/qvmessages.h"

#include "ui/fQVDateSelect.h"
#include "ui/fQVGetKennwort.h"
#include "ui/fQVPInfoFRM.h"
#include "ui/fQVPasswordGetDB.h"
#include "ui/fQVWaitInfo.h"
#include "ui/taskdialog.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QEventLoop>
#include <QtCore/QPointer>
#include <QtWidgets/QApplication>

namespace {

QPointer<TfrmQVWaitInfo> g_waitInfo;
bool g_waitCancellable = false;
// The last window without "Abbrechen", hidden: the next such wait reuses it (the main window's
// pages show one at every read; making it anew each time costs more than their reads).
QPointer<TfrmQVWaitInfo> g_spareWaitInfo;

// Lets the wait window paint. User input reaches it only while it offers "Abbrechen" (it is
// modal then, so input reaches no other window); otherwise no input is let in at all.
void processWaitEvents()
{
    QCoreApplication::processEvents(g_waitCancellable ? QEventLoop::AllEvents
                                                      : QEventLoop::ExcludeUserInputEvents);
}

// What every task dialog does before it appears: no wait window may hide it, the mouse
// shows the normal arrow, and the sound (or the default beep) announces it.
void prepareTaskDialog(const QString &sound)
{
    HideWaitInfo();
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
    return runChoice(owner, instruction, content, {actionCaption, cancelCaption}, 2, sound);
}

int AskTaskMultiChoice(QWidget *owner, const QString &instruction, const QString &content,
                       const QString &buttons, const QString &sound)
{
    return runChoice(owner, instruction, content, buttons.split(u'|'), 0, sound);
}

void ShowWaitInfo(const QString &text, bool cancellable)
{
    if (g_waitInfo && g_waitCancellable != cancellable)
        HideWaitInfo(); // the window is modal only while it offers "Abbrechen"
    if (!g_waitInfo && !cancellable && g_spareWaitInfo) {
        g_waitInfo = g_spareWaitInfo;
        g_spareWaitInfo = nullptr;
        g_waitCancellable = false;
        g_waitInfo->setProgress(0, 0);
        g_waitInfo->setCancellable(false);
        g_waitInfo->centreOn(DialogOwnerWindow(nullptr));
    }
    if (!g_waitInfo) {
        g_waitInfo = new TfrmQVWaitInfo;
        g_waitCancellable = cancellable;
        if (cancellable)
            g_waitInfo->setWindowModality(Qt::ApplicationModal);
        g_waitInfo->setCancellable(cancellable);
        g_waitInfo->centreOn(DialogOwnerWindow(nullptr));
    }
    g_waitInfo->setText(text);
    g_waitInfo->show();
    g_waitInfo->raise();
    // The caller goes on with long work at once: paint now.
    g_waitInfo->repaint();
    processWaitEvents();
}

void WaitInfoSetText(const QString &text)
{
    if (!WaitInfoVisible())
        return;
    g_waitInfo->setText(text);
    g_waitInfo->repaint();
    processWaitEvents();
}

void WaitInfoSetProgress(int done, int total)
{
    if (!WaitInfoVisible())
        return;
    g_waitInfo->setProgress(done, total);
    g_waitInfo->repaint();
    processWaitEvents();
}

bool WaitInfoCancelled()
{
    return g_waitInfo && g_waitInfo->cancelled();
}

void HideWaitInfo()
{
    const bool cancellable = g_waitCancellable;
    g_waitCancellable = false;
    if (!g_waitInfo)
        return;
    TfrmQVWaitInfo *w = g_waitInfo;
    g_waitInfo = nullptr;
    w->close();
    if (!cancellable && !g_spareWaitInfo)
        g_spareWaitInfo = w;
    else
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
