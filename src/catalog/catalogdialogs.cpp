/*
 * Acts as the catalog service. Each method builds one catalog dialog on the stack with owner as
 * its parent, runs it modally and returns its result, copying picked values back where the dialog
 * provides them. RegisterCatalogServices installs an instance with TQVServices. The publisher and
 * supplier pickers keep the last picked short name in m_lastPicked.
 */
#include "catalog/catalogdialogs.h"

#include "catalog/fBestandDaten.h"
#include "catalog/fImportTitelDBase.h"
#include "catalog/fImportTitelTabelle.h"
#include "catalog/fLMAusmusterung.h"
#include "catalog/fLMBedarf.h"
#include "catalog/fLMBestellung.h"
#include "catalog/fLernmittelLoeschen.h"
#include "catalog/titledbase.h"
#include "domain/data.h"
#include "firebird/fbtable.h"
#include "catalog/fBestandZugang.h"
#include "catalog/fDatenblatt.h"
#include "catalog/fSuchenLMExemplar.h"
#include "catalog/fLieferanten.h"
#include "catalog/fVerlage.h"
#include "ui/services/services.h"

bool TQVCatalogDialogs::Datenblatt(QWidget *owner)
{
    TfrmDatenblatt f(owner);
    return f.execute();
}

bool TQVCatalogDialogs::Verlage(QWidget *owner, bool pick)
{
    TfrmVerlage f(owner);
    const bool ok = f.execute(pick);
    // The dialog's VerlagID is copied even when execute returned false.
    m_lastPicked = f.VerlagID;
    return ok;
}

bool TQVCatalogDialogs::Lieferanten(QWidget *owner, bool pick)
{
    TfrmLieferanten f(owner);
    const bool ok = f.execute(pick);
    // As in Verlage, LieferantID is copied whatever the result.
    m_lastPicked = f.LieferantID;
    return ok;
}

bool TQVCatalogDialogs::BestandZugang(QWidget *owner, int titelID, int anzahl)
{
    TfrmBestandZugang f(owner);
    // Only the receipt's quantity is set before the dialog runs.
    TQVOrderReceipt r;
    r.anzahl = anzahl;
    return f.execute(titelID, r);
}

bool TQVCatalogDialogs::BestandDaten(QWidget *owner, int exemplarID, const QString &serienNr, bool editable)
{
    TfrmBestandDaten f(owner);
    return f.execute(exemplarID, serienNr, editable);
}

bool TQVCatalogDialogs::SuchenLMExemplar(QWidget *owner, QString *lmNr, QString *serienNr, QString *titel)
{
    TfrmSuchenLMExemplar f(owner);
    // Each pointer is optional. A given lmNr presets the search, and each non-null pointer
    // receives the dialog's value afterwards, whether or not the dialog was accepted.
    if (lmNr)
        f.SuchLMNr = *lmNr;
    const bool ok = f.execute();
    if (lmNr)
        *lmNr = f.SuchLMNr;
    if (serienNr)
        *serienNr = f.SuchSerienNr;
    if (titel)
        *titel = f.SuchLMTitel;
    return ok;
}

bool TQVCatalogDialogs::LernmittelLoeschen(QWidget *owner, int titelID, int exemplarID)
{
    TfrmLernmittelLoeschen f(owner);
    return f.Execute(titelID, exemplarID);
}

bool TQVCatalogDialogs::LMAusmusterung(QWidget *owner, int exemplarID)
{
    TfrmLMAusmusterung f(owner);
    return f.execute(exemplarID);
}

bool TQVCatalogDialogs::LMBestellung(QWidget *owner, const QRect &placement)
{
    TfrmLMBestellung f(owner);
    // An invalid rectangle, such as a default-constructed one, keeps the dialog's own placement.
    if (placement.isValid())
        f.setGeometry(placement);
    return f.execute();
}

bool TQVCatalogDialogs::LMBedarf(QWidget *owner)
{
    TfrmLMBedarf f(owner);
    return f.execute();
}

bool TQVCatalogDialogs::ImportTitelDBase(QWidget *owner)
{
    TfrmImportTitelDBase f(owner);
    return f.execute();
}

bool TQVCatalogDialogs::ImportTitelTabelle(QWidget *owner)
{
    TfrmImportTitelTabelle f(owner);
    return f.Execute();
}

bool TQVCatalogDialogs::ExportTitelDBase(QWidget *)
{
    // Without an open data module or its title table, nothing is exported and the result is false;
    // the owner is not used.
    if (!dmData || !dmData->State().open || !dmData->tbTitel)
        return false;
    return TQVTitleDbfExport::Export(*dmData->tbTitel, dmData->ExportDir);
}

void RegisterCatalogServices()
{
    TQVServices::SetCatalog(std::make_unique<TQVCatalogDialogs>());
}
