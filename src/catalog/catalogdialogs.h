#pragma once
// The catalogue's windows behind ICatalogDialogs, registered with TQVServices at start-up.

#include "ui/services/catalogservices.h"

class TQVCatalogDialogs : public TQVCatalogDialogsStub
{
public:
    bool Datenblatt(QWidget *owner) override;
    bool Verlage(QWidget *owner, bool pick) override;
    bool Lieferanten(QWidget *owner, bool pick) override;
    bool BestandZugang(QWidget *owner, int titelID, int anzahl) override;
    bool BestandDaten(QWidget *owner, int exemplarID, const QString &serienNr, bool editable) override;
    bool SuchenLMExemplar(QWidget *owner, QString *lmNr, QString *serienNr, QString *titel) override;
    bool LernmittelLoeschen(QWidget *owner, int titelID, int exemplarID) override;
    bool LMAusmusterung(QWidget *owner, int exemplarID) override;
    bool LMBestellung(QWidget *owner, const QRect &placement) override;
    bool LMBedarf(QWidget *owner) override;
    bool ImportTitelDBase(QWidget *owner) override;
    bool ImportTitelTabelle(QWidget *owner) override;
    bool ExportTitelDBase(QWidget *owner) override;
    // The chosen entry of the last picking run (empty when none was chosen).
    QString LastPicked() const { return m_lastPicked; }

private:
    QString m_lastPicked;
};

// Registers TQVCatalogDialogs; called once at start-up.
void RegisterCatalogServices();
