#include "catalog/catalogdialogs.h"

#include "catalog/fBestandDaten.h"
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
    m_lastPicked = f.VerlagID;
    return ok;
}

bool TQVCatalogDialogs::Lieferanten(QWidget *owner, bool pick)
{
    TfrmLieferanten f(owner);
    const bool ok = f.execute(pick);
    m_lastPicked = f.LieferantID;
    return ok;
}

bool TQVCatalogDialogs::BestandZugang(QWidget *owner, int titelID, int anzahl)
{
    TfrmBestandZugang f(owner);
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

void RegisterCatalogServices()
{
    TQVServices::SetCatalog(std::make_unique<TQVCatalogDialogs>());
}
