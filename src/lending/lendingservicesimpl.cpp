#include "lending/lendingservicesimpl.h"

#include "ui/services/services.h"
#include "lending/fAusleihe.h"
#include "lending/fLMPaketAuswahl.h"
#include "lending/fRueckgabe.h"

std::unique_ptr<IAusleiheDialog> TQVLendingDialogs::CreateAusleihe(QWidget *owner)
{
    return std::make_unique<TfrmAusleihe>(owner);
}

std::unique_ptr<IRueckgabeDialog> TQVLendingDialogs::CreateRueckgabe(QWidget *owner)
{
    return std::make_unique<TfrmRueckgabe>(owner);
}

std::unique_ptr<ILMPaketAuswahlDialog> TQVLendingDialogs::CreateLMPaketAuswahl(QWidget *owner)
{
    return std::make_unique<TfrmLMPaketAuswahl>(owner);
}

void RegisterLendingServices()
{
    TQVServices::SetLending(std::make_unique<TQVLendingDialogs>());
}
