#pragma once
// The supplier register " Adressbuch - Lieferanten" on the shared table tbLieferanten; as a
// picker it returns the chosen supplier's short name in LieferantID.

#include "catalog/addressregisterform.h"

#include <memory>

namespace Ui {
class TfrmLieferanten;
}

class TfrmLieferanten : public TQVAddressRegisterForm
{
    Q_OBJECT
public:
    explicit TfrmLieferanten(QWidget *parent = nullptr);
    ~TfrmLieferanten() override;
    bool execute(bool Select);
    QString LieferantID;
    Ui::TfrmLieferanten *ui() const { return m_ui.get(); }

private:
    std::unique_ptr<Ui::TfrmLieferanten> m_ui;
};
