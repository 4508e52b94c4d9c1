#pragma once
// The return desk: a lent copy by number, label or serial number, its condition, and the return
// booked at once with the scanner switch on, else with the button or Space; damage, loss and
// the maximum of lendings are asked. The rules are in TQVRueckgabeDesk.

#include "ui/services/lendingservices.h"
#include "lending/rueckgabedesk.h"

#include <QtWidgets/QDialog>

#include <memory>

namespace Ui {
class TfrmRueckgabe;
}

class TfrmRueckgabe : public QDialog, public IRueckgabeDialog
{
    Q_OBJECT
public:
    explicit TfrmRueckgabe(QWidget *owner = nullptr);
    ~TfrmRueckgabe() override;

    bool execute(int aExemplarID) override;
    QDate returnDate() const override;

    TQVRueckgabeDesk &desk() { return m_desk; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    template <typename Step> void run(Step step);
    void sync();

    std::unique_ptr<Ui::TfrmRueckgabe> ui;
    TQVRueckgabeDesk m_desk;
    bool m_ran = false;
};
