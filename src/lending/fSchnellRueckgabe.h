#pragma once
// Quick return: the lent copies of a class, a title, a pupil or all of them taken back in one
// run. The rules are in TQVSchnellRueckgabe (lending/schnellrueckgabe.h).

#include "lending/schnellrueckgabe.h"
#include "ui/services/lendingservices.h"

#include <QtWidgets/QDialog>

#include <memory>

namespace Ui {
class TfrmSchnellRueckgabe;
}

class TfrmSchnellRueckgabe : public QDialog, public ISchnellVorgangDialog
{
    Q_OBJECT
public:
    explicit TfrmSchnellRueckgabe(QWidget *owner = nullptr);
    ~TfrmSchnellRueckgabe() override;

    bool execute() override;
    QDate date() const override;

    TQVSchnellRueckgabe &rules() { return m_rules; }

private:
    template <typename Step> void run(Step step);
    void sync();

    std::unique_ptr<Ui::TfrmSchnellRueckgabe> ui;
    TQVSchnellRueckgabe m_rules;
    bool m_ran = false;
};
