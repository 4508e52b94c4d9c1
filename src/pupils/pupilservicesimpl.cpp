#include "pupils/pupilservicesimpl.h"

#include "ui/services/services.h"
#include "pupils/fBenutzer.h"
#include "pupils/fBenutzerdatenUpdate.h"
#include "pupils/fImportFotosSchueler.h"
#include "pupils/fSchuelerLoeschen.h"
#include "pupils/fSchuldaten.h"
#include "pupils/fSuchenBenutzer.h"
#include "pupils/fVSVersetzung.h"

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

bool TQVPupilDialogs::VSVersetzung(QWidget *owner)
{
    TfrmVSVersetzung dlg(owner);
    return dlg.execute();
}

bool TQVPupilDialogs::SchuelerLoeschen(QWidget *owner, int benutzerID, const QString &klasse)
{
    TfrmSchuelerLoeschen dlg(owner);
    return dlg.Execute(benutzerID, klasse);
}

bool TQVPupilDialogs::BenutzerdatenUpdate(QWidget *owner)
{
    TfrmBenutzerdatenUpdate dlg(owner);
    return dlg.Execute();
}

bool TQVPupilDialogs::ShowImportFotosSchueler(QWidget *owner)
{
    TfrmImportFotosSchueler dlg(owner);
    return dlg.execute();
}

bool TQVPupilDialogs::Schuldaten(QWidget *owner)
{
    TfrmSchuldaten dlg(owner);
    return dlg.execute();
}

void RegisterPupilDialogs()
{
    TQVServices::SetPupils(std::make_unique<TQVPupilDialogs>());
}
