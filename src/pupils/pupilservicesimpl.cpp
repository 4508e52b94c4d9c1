/*
 * Each override builds its window on the stack, with the caller's window as owner, runs it modally
 * and passes the result back, so a window lives only for its one call. RegisterPupilDialogs gives
 * one instance to the service registry. The two exchange file entries call free functions and
 * create no window here.
 */
#include "pupils/pupilservicesimpl.h"

#include "pupils/exchangedialogs.h"
#include "pupils/fBenutzer.h"
#include "pupils/fBenutzerdatenUpdate.h"
#include "pupils/fImportFotosSchueler.h"
#include "pupils/fSchuelerImport.h"
#include "pupils/fSchuelerImportTabelle.h"
#include "pupils/fSchuelerLoeschen.h"
#include "pupils/fSchuldaten.h"
#include "pupils/fSuchenBenutzer.h"
#include "pupils/fVSVersetzung.h"
#include "ui/services/services.h"

bool TQVPupilDialogs::Benutzer(QWidget *owner, bool neu)
{
    TfrmBenutzer form(owner);
    // A new pupil first gets Prepare(false) and an empty record from NeuerSchueler, then runs
    // through exec; the result is true only when the dialog is accepted. An existing pupil goes
    // through the form's own execute instead.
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

bool TQVPupilDialogs::ShowSchuelerImport(QWidget *owner, const QString &fileName)
{
    TfrmSchuelerImport dlg(owner);
    return dlg.execute(fileName);
}

bool TQVPupilDialogs::ShowSchuelerImportTabelle(QWidget *owner)
{
    TfrmSchuelerImportTabelle dlg(owner);
    // Execute's own result is not used, so this returns true however the table import ends.
    dlg.Execute();
    return true;
}

bool TQVPupilDialogs::DLGImportAustauschdatei(QWidget *owner)
{
    return ImportAustauschdateiDialog(owner);
}

bool TQVPupilDialogs::DLGExportAustauschdatei(QWidget *owner, const QString &schulform, int stufe, const QString &klasse)
{
    return ExportAustauschdateiDialog(owner, schulform, stufe, klasse);
}

void RegisterPupilDialogs()
{
    // The registry receives the new instance through the unique_ptr and owns it from here on.
    TQVServices::SetPupils(std::make_unique<TQVPupilDialogs>());
}
