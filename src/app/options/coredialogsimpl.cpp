/*
 * Implements the options dialog and registers all of the core dialogs as the service that
 * TQVServices hands out.
 */
#include "app/options/coredialogsimpl.h"

#include "app/options/fOptions.h"
#include "domain/data.h"
#include "domain/dataerror.h"
#include "ui/services/services.h"

bool TQVCoreDialogs::Options(QWidget *owner, TQVOptionsPage page)
{
    // Without a connected database the dialog is not opened and the call returns false.
    if (!dmData || !dmData->DataBase().isConnected())
        return false;
    TfrmOptions dialog(owner);
    dialog.SelectPage(page);
    try {
        return dialog.execute();
    } catch (const kx::db::FbError &e) {
        if (!dmData->HandleConnectionLoss(e))
            ShowDataError(e, QStringLiteral("Die Schuldaten und Programmeinstellungen konnten nicht gelesen werden."));
    }
    return false;
}

void RegisterCoreDialogs()
{
    TQVServices::SetCoreDialogs(std::make_unique<TQVCoreDialogs>());
}
