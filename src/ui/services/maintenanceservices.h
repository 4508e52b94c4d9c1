#pragma once
// The bulk maintenance commands of the main window's menus. The window has passed the
// administrator gate before it calls one; each command asks its own question, changes the rows
// and confirms. The result is true when rows were changed, so that the window refreshes.
// Registered with TQVServices::SetMaintenance(); until then TQVMaintenanceStub shows the
// not-available notice.

class QWidget;

class IMaintenanceCommands
{
public:
    virtual ~IMaintenanceCommands();
    // On all pupils.
    virtual bool DeleteTeilnahme(QWidget *owner) = 0;
    virtual bool MarkAllTeilnahme(QWidget *owner) = 0;
    virtual bool DelMarkBankeinzug(QWidget *owner) = 0;
    virtual bool MBezahltDelete(QWidget *owner) = 0;
    virtual bool AlleBankeinzugBezahlt(QWidget *owner) = 0;
    // prozent: 100 or 0.
    virtual bool Entgeltzahlung(QWidget *owner, int prozent) = 0;
    // Lending log, pre-orders, old bookings, lending fees of the titles in view.
    virtual bool DeleteAusleihe(QWidget *owner) = 0;
    virtual bool VorbestellungenDelete(QWidget *owner) = 0;
    virtual bool LMKontoBuchungenDel(QWidget *owner) = 0;
    virtual bool AusleihentgelteBerechnen(QWidget *owner) = 0;
};

class TQVMaintenanceStub : public IMaintenanceCommands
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
