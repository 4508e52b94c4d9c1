#pragma once
// The replacement-claims window (TfrmErsatzpflicht) and its payment dialog
// (TfrmErsatzpflichtZahlungBuchen). Rules in TQVErsatzpflicht (lending/ersatzpflicht.h).

#include "lending/ersatzpflicht.h"
#include "ui/services/lendingservices.h"

#include <QtWidgets/QDialog>

#include <memory>

namespace Ui {
class TfrmErsatzpflicht;
class TfrmErsatzpflichtZahlungBuchen;
} // namespace Ui

class QMenu;

class TfrmErsatzpflichtZahlungBuchen : public QDialog
{
    Q_OBJECT
public:
    TfrmErsatzpflichtZahlungBuchen(const TQVErsatzpflicht &rules, QWidget *owner);
    ~TfrmErsatzpflichtZahlungBuchen() override;

    // Shows the dialog with the payment's presets; true when closed by "Buchen".
    bool execute(const TQVErsatzpflicht::Payment &preset);
    // What was typed (after execute).
    TQVErsatzpflicht::Payment payment() const;

private:
    void buchen();

    std::unique_ptr<Ui::TfrmErsatzpflichtZahlungBuchen> ui;
    const TQVErsatzpflicht &m_rules;
};

class TfrmErsatzpflicht : public QDialog, public ILendingWindow
{
    Q_OBJECT
public:
    explicit TfrmErsatzpflicht(QWidget *owner = nullptr);
    ~TfrmErsatzpflicht() override;

    void setPlacement(const QRect &geometry) override;
    bool execute() override;

    const TQVErsatzpflicht &rules() const { return *m_rules; }

private:
    void sync();
    void syncClaims();
    void filterChanged();
    void deleteClaims();
    void pay();
    void letter(int variant);
    int currentCopy() const;

    std::unique_ptr<Ui::TfrmErsatzpflicht> ui;
    std::unique_ptr<TQVErsatzpflicht> m_rules;
    QMenu *m_letterMenu = nullptr;
};
