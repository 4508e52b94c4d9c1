#pragma once
// The pupil dialogs of this library, plugged into the service registry at start-up: the pupil
// form, the pupil search, the year-end promotion, the pupil deletion, the bulk change of a
// field, the photo import, the school data dialog, the pupil imports and the exchange file.
// The other pupil windows stay the stub's notice until they exist.

#include "ui/services/pupilservices.h"

class TQVPupilDialogs : public TQVPupilDialogsStub
{
public:
    bool Benutzer(QWidget *owner, bool neu) override;
    int SuchenBenutzer(QWidget *owner) override;
    bool VSVersetzung(QWidget *owner) override;
    bool SchuelerLoeschen(QWidget *owner, int benutzerID, const QString &klasse) override;
    bool BenutzerdatenUpdate(QWidget *owner) override;
    bool ShowImportFotosSchueler(QWidget *owner) override;
    bool Schuldaten(QWidget *owner) override;
    bool ShowSchuelerImport(QWidget *owner, const QString &fileName) override;
    bool ShowSchuelerImportTabelle(QWidget *owner) override;
    bool DLGImportAustauschdatei(QWidget *owner) override;
    bool DLGExportAustauschdatei(QWidget *owner, const QString &schulform, int stufe, const QString &klasse) override;
};

// Registers TQVPupilDialogs; called once at start-up.
void RegisterPupilDialogs();
