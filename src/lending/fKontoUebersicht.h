#pragma once
// The account overview (TfrmKontoUebersicht): the net sum of each category of one calendar
// year. Rules in TQVKontoUebersicht (lending/kontouebersicht.h).

#include "lending/kontouebersicht.h"
#include "ui/services/lendingservices.h"

#include <QtWidgets/QDialog>

#include <functional>
#include <memory>

namespace Ui {
class TfrmKontoUebersicht;
}

class TfrmKontoUebersicht : public QDialog, public ILendingWindow
{
    Q_OBJECT
public:
    explicit TfrmKontoUebersicht(QWidget *owner = nullptr);
    ~TfrmKontoUebersicht() override;

    void setPlacement(const QRect &geometry) override;
    bool execute() override;

    const TQVKontoUebersicht &rules() const { return m_rules; }

private:
    void sync();
    void run(const std::function<void()> &step);

    std::unique_ptr<Ui::TfrmKontoUebersicht> ui;
    TQVKontoUebersicht m_rules;
};
