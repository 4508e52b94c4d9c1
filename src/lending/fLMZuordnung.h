#pragma once
// Package assignment and fees (TfrmLMZuordnung): the filters, the package or a fee typed by
// hand, " Ausführen" and the additional functions. The rules are in TQVLMZuordnung
// (lending/lmzuordnung.h); this window wires the widgets to them.

#include "ui/services/lendingservices.h"
#include "lending/lmzuordnung.h"

#include <QtWidgets/QDialog>

#include <memory>

namespace Ui {
class TfrmLMZuordnung;
}

class TfrmLMZuordnung : public QDialog, public ILendingWindow
{
    Q_OBJECT
public:
    explicit TfrmLMZuordnung(QWidget *owner = nullptr);
    ~TfrmLMZuordnung() override;

    void setPlacement(const QRect &geometry) override;
    bool execute() override;

    TQVLMZuordnung &rules() { return m_rules; }

private:
    void syncPaket();
    void choosePaket();
    void ausfuehren();

    std::unique_ptr<Ui::TfrmLMZuordnung> ui;
    TQVLMZuordnung m_rules;
};
