/*
 * Implements each account-window factory of TQVAccountDialogs by constructing the matching form
 * class and returning it in a std::unique_ptr, which gives the caller ownership. The owner widget
 * is passed on to the form, except for the direct-debit export, which is created without an owner.
 */
#include "lending/accountservicesimpl.h"

#include "lending/fDTAExport.h"
#include "lending/fErsatzpflicht.h"
#include "lending/fImportBuchungen.h"
#include "lending/fKontoUebersicht.h"
#include "lending/fLMKontoBuchung.h"

std::unique_ptr<ILendingWindow> TQVAccountDialogs::CreateErsatzpflicht(QWidget *owner)
{
    return std::make_unique<TfrmErsatzpflicht>(owner);
}

std::unique_ptr<ILMKontoBuchungDialog> TQVAccountDialogs::CreateLMKontoBuchung(QWidget *owner)
{
    return std::make_unique<TfrmLMKontoBuchung>(owner);
}

std::unique_ptr<ILendingWindow> TQVAccountDialogs::CreateKontoUebersicht(QWidget *owner)
{
    return std::make_unique<TfrmKontoUebersicht>(owner);
}

std::unique_ptr<IImportBuchungenDialog> TQVAccountDialogs::CreateImportBuchungen(QWidget *owner)
{
    return std::make_unique<TfrmImportBuchungen>(owner);
}

std::unique_ptr<ILendingWindow> TQVAccountDialogs::CreateDTAExport()
{
    return std::make_unique<TfrmDTAExport>(nullptr);
}
