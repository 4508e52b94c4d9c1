#include "catalog/catalogdialogs.h"

#include "catalog/fBestandZugang.h"
#include "catalog/fLieferanten.h"
#include "catalog/fVerlage.h"
#include "core/services/services.h"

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

void RegisterCatalogServices()
{
    TQVServices::SetCatalog(std::make_unique<TQVCatalogDialogs>());
}
