#pragma once
// The pupil dialogs of this library, plugged into the service registry at start-up: the pupil
// form and the pupil search. The other pupil windows stay the stub's notice until they exist.

#include "ui/services/pupilservices.h"

class TQVPupilDialogs : public TQVPupilDialogsStub
{
public:
    bool Benutzer(QWidget *owner, bool neu) override;
    int SuchenBenutzer(QWidget *owner) override;
};

// Registers TQVPupilDialogs; called once at start-up.
void RegisterPupilDialogs();
