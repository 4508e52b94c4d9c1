#include "catalog/catalogdialogs.h"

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

void RegisterCatalogServices()
{
    TQVServices::SetCatalog(std::make_unique<TQVCatalogDialogs>());
}
