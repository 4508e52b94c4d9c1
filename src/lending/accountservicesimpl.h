#pragma once
// The fee-account windows of the lending library behind the lending service interface: the
// replacement claims, the booking dialog, the booking import, the account overview and the
// direct-debit export. The lending library's registration (lendingservicesimpl.h) derives
// from this class.

#include "ui/services/lendingservices.h"

class TQVAccountDialogs : public TQVLendingDialogsStub
{
public:
    std::unique_ptr<ILendingWindow> CreateErsatzpflicht(QWidget *owner) override;
    std::unique_ptr<ILMKontoBuchungDialog> CreateLMKontoBuchung(QWidget *owner) override;
    std::unique_ptr<ILendingWindow> CreateKontoUebersicht(QWidget *owner) override;
    std::unique_ptr<IImportBuchungenDialog> CreateImportBuchungen(QWidget *owner) override;
    std::unique_ptr<ILendingWindow> CreateDTAExport() override;
};
