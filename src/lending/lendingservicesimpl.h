#pragma once
// The lending library's windows behind the lending service interface (ui/services/
// lendingservices.h): the desks, the package picker, the package window, the package assignment
// and the pre-orders. The start-up registers them; what is not built yet keeps the stub.

#include "ui/services/lendingservices.h"

class TQVLendingDialogs : public TQVLendingDialogsStub
{
public:
    std::unique_ptr<IAusleiheDialog> CreateAusleihe(QWidget *owner) override;
    std::unique_ptr<IRueckgabeDialog> CreateRueckgabe(QWidget *owner) override;
    std::unique_ptr<ISchnellVorgangDialog> CreateSchnellAusleihe(QWidget *owner) override;
    std::unique_ptr<ISchnellVorgangDialog> CreateSchnellRueckgabe(QWidget *owner) override;
    std::unique_ptr<ILendingWindow> CreateUebersichtAusleihen(QWidget *owner) override;
    std::unique_ptr<ILMPaketAuswahlDialog> CreateLMPaketAuswahl(QWidget *owner) override;
    std::unique_ptr<ILendingWindow> CreateLMPakete(QWidget *owner) override;
    std::unique_ptr<ILendingWindow> CreateLMZuordnung(QWidget *owner) override;
    std::unique_ptr<IVorbestellungenDialog> CreateVorbestellungen(QWidget *owner) override;
};

// Registers TQVLendingDialogs with TQVServices.
void RegisterLendingServices();
