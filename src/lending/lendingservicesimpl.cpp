/*
 * Each factory builds the matching lending window for the given owner widget and hands ownership
 * to the caller through the returned unique_ptr. RegisterLendingServices moves one
 * TQVLendingDialogs into TQVServices. The rest of the program then reaches these windows only
 * through the interfaces. Any factory not overridden here falls back to TQVLendingDialogsStub.
 */
#include "lending/lendingservicesimpl.h"

#include "ui/services/services.h"
#include "lending/fAusleihe.h"
#include "lending/fLMPaketAuswahl.h"
#include "lending/fLMPakete.h"
#include "lending/fLMZuordnung.h"
#include "lending/fRueckgabe.h"
#include "lending/fVorbestellungen.h"
#include "lending/fSchnellAusleihe.h"
#include "lending/fSchnellRueckgabe.h"
#include "lending/fUebersichtAusleihen.h"

std::unique_ptr<IAusleiheDialog> TQVLendingDialogs::CreateAusleihe(QWidget *owner)
{
    return std::make_unique<TfrmAusleihe>(owner);
}

std::unique_ptr<IRueckgabeDialog> TQVLendingDialogs::CreateRueckgabe(QWidget *owner)
{
    return std::make_unique<TfrmRueckgabe>(owner);
}

std::unique_ptr<ISchnellVorgangDialog> TQVLendingDialogs::CreateSchnellAusleihe(QWidget *owner)
{
    return std::make_unique<TfrmSchnellAusleihe>(owner);
}

std::unique_ptr<ISchnellVorgangDialog> TQVLendingDialogs::CreateSchnellRueckgabe(QWidget *owner)
{
    return std::make_unique<TfrmSchnellRueckgabe>(owner);
}

// The overview, the package window and the assignment share ILendingWindow, so callers cannot tell
// them apart by type.
std::unique_ptr<ILendingWindow> TQVLendingDialogs::CreateUebersichtAusleihen(QWidget *owner)
{
    return std::make_unique<TfrmUebersichtAusleihen>(owner);
}

std::unique_ptr<ILMPaketAuswahlDialog> TQVLendingDialogs::CreateLMPaketAuswahl(QWidget *owner)
{
    return std::make_unique<TfrmLMPaketAuswahl>(owner);
}

std::unique_ptr<ILendingWindow> TQVLendingDialogs::CreateLMPakete(QWidget *owner)
{
    return std::make_unique<TfrmLMPakete>(owner);
}

std::unique_ptr<ILendingWindow> TQVLendingDialogs::CreateLMZuordnung(QWidget *owner)
{
    return std::make_unique<TfrmLMZuordnung>(owner);
}

std::unique_ptr<IVorbestellungenDialog> TQVLendingDialogs::CreateVorbestellungen(QWidget *owner)
{
    return std::make_unique<TfrmVorbestellungen>(owner);
}

// Ownership of the new instance moves to TQVServices.
void RegisterLendingServices()
{
    TQVServices::SetLending(std::make_unique<TQVLendingDialogs>());
}
