#pragma once
// The pupil dialogs of this library, plugged into the service registry at start-up: the pupil
// form, the pupil search, the year-end promotion, the pupil deletion, the bulk change of a
// field, the photo import and the school data dialog. The other pupil windows stay the stub's
// notice until they exist.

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
};

// Registers TQVPupilDialogs; called once at start-up.
void RegisterPupilDialogs();
