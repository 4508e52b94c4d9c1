#include "pupils/pupilservicesimpl.h"

#include "ui/services/services.h"
#include "pupils/fBenutzer.h"
#include "pupils/fSuchenBenutzer.h"

bool TQVPupilDialogs::Benutzer(QWidget *owner, bool neu)
{
    TfrmBenutzer form(owner);
    if (neu) {
        form.Prepare(false);
        form.NeuerSchueler();
        return form.exec() == QDialog::Accepted;
    }
    return form.execute(false);
}

int TQVPupilDialogs::SuchenBenutzer(QWidget *owner)
{
    TfrmSuchenBenutzer dlg(owner);
    return dlg.execute();
}

void RegisterPupilDialogs()
{
    TQVServices::SetPupils(std::make_unique<TQVPupilDialogs>());
}
