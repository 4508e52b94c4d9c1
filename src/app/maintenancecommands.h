#pragma once
// The bulk maintenance commands of the main window on the open school: each asks its question,
// runs its change (core/maintenance.h, one transaction) and confirms with what was changed. The
// window has passed the administrator gate before it calls one. A failure shows the reason and
// no confirmation.

#include "ui/services/maintenanceservices.h"

class TQVMaintenanceCommands : public IMaintenanceCommands
{
public:
    bool DeleteTeilnahme(QWidget *owner) override;
    bool MarkAllTeilnahme(QWidget *owner) override;
    bool DelMarkBankeinzug(QWidget *owner) override;
    bool MBezahltDelete(QWidget *owner) override;
    bool AlleBankeinzugBezahlt(QWidget *owner) override;
    bool Entgeltzahlung(QWidget *owner, int prozent) override;
    bool DeleteAusleihe(QWidget *owner) override;
    bool VorbestellungenDelete(QWidget *owner) override;
    bool LMKontoBuchungenDel(QWidget *owner) override;
    bool AusleihentgelteBerechnen(QWidget *owner) override;

};

// Registers the commands with TQVServices (the start-up calls it).
void RegisterMaintenanceCommands();
