#pragma once
// The publisher register "Adressbuch - Verlage" on the shared table tbVerlage; as a picker it
// returns the chosen publisher's short name in VerlagID.

#include "catalog/addressregisterform.h"

#include <memory>

namespace Ui {
class TfrmVerlage;
}

class TfrmVerlage : public TQVAddressRegisterForm
{
    Q_OBJECT
public:
    explicit TfrmVerlage(QWidget *parent = nullptr);
    ~TfrmVerlage() override;
    bool execute(bool Select);
    QString VerlagID;
    Ui::TfrmVerlage *ui() const { return m_ui.get(); }

private:
    std::unique_ptr<Ui::TfrmVerlage> m_ui;
};
