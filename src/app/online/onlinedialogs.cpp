// The windows of app/online behind the core-dialog service.

#include "app/online/fHilfeFernwartung.h"
#include "app/online/fQVFTPOptions.h"
#include "app/online/fUpdates.h"
#include "app/options/coredialogsimpl.h"
#include "base/qvfile.h"
#include "domain/prompts.h"

#include <QtCore/QMetaObject>
#include <QtWidgets/QWidget>

bool TQVCoreDialogs::Updates(QWidget *owner)
{
    TfrmUpdates dialog(owner);
    const bool ok = dialog.execute();
    if (dialog.quitRequested() && owner) {
        // after the command's own refresh: the window closes as when the user closes it
        QMetaObject::invokeMethod(owner->window(), &QWidget::close, Qt::QueuedConnection);
    }
    return ok;
}

bool TQVCoreDialogs::HilfeFernwartung(QWidget *owner)
{
    TfrmHilfeFernwartung dialog(owner);
    dialog.execute();
    return true;
}

bool TQVCoreDialogs::BilderVeroeffentlichen(QWidget *owner)
{
    const QString folder = Prompts().FolderName(QStringLiteral("Ordner mit den Bildern auswählen"), GetFileDialogDir());
    if (folder.isEmpty())
        return false;
    DLGFTPOptions(owner, folder);
    return true;
}
