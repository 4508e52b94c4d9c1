#pragma once
// Quick lending: one title to every pupil of a class in one run. The rules are in
// TQVSchnellAusleihe (lending/schnellausleihe.h); the window only wires them.

#include "lending/schnellausleihe.h"
#include "ui/services/lendingservices.h"

#include <QtWidgets/QDialog>

#include <memory>

namespace Ui {
class TfrmSchnellAusleihe;
}

class TfrmSchnellAusleihe : public QDialog, public ISchnellVorgangDialog
{
    Q_OBJECT
public:
    explicit TfrmSchnellAusleihe(QWidget *owner = nullptr);
    ~TfrmSchnellAusleihe() override;

    bool execute() override;
    QDate date() const override;

    TQVSchnellAusleihe &rules() { return m_rules; }

private:
    template <typename Step> void run(Step step);
    void sync();

    std::unique_ptr<Ui::TfrmSchnellAusleihe> ui;
    TQVSchnellAusleihe m_rules;
    bool m_ran = false;
};
