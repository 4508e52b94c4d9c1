#pragma once
// The package picker (TfrmLMPaketAuswahl): the packages in number order with the titles of the
// current one. Rules in TQVLMPaketAuswahl (lending/lmpaketauswahl.h). "OK" or a double click on
// either grid chooses, "Abbrechen" or Escape cancels. Viewing mode (the lending desk showing a
// pupil's package): "OK" hidden, "Abbrechen" captioned "Schließen".

#include "ui/services/lendingservices.h"
#include "lending/lmpaketauswahl.h"

#include <QtWidgets/QDialog>

#include <memory>

namespace Ui {
class TfrmLMPaketAuswahl;
}

class TfrmLMPaketAuswahl : public QDialog, public ILMPaketAuswahlDialog
{
    Q_OBJECT
public:
    explicit TfrmLMPaketAuswahl(QWidget *owner = nullptr);
    ~TfrmLMPaketAuswahl() override;

    void setViewOnly(bool viewOnly) override;
    int Execute(int vorgabeNr) override;

    const TQVLMPaketAuswahl &rules() const { return m_rules; }

private:
    void sync();
    void syncTitel();

    std::unique_ptr<Ui::TfrmLMPaketAuswahl> ui;
    TQVLMPaketAuswahl m_rules;
};
