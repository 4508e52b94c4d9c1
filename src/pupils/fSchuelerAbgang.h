#pragma once
// "Abgänger aussortieren": whole classes (or the marked pupils, "<M>") become leavers as of a
// date, through the one leaver routine of the domain (domain/pupilleavers.h).

#include <QtWidgets/QDialog>

namespace Ui {
class TfrmSchuelerAbgang;
}

class TfrmSchuelerAbgang : public QDialog
{
    Q_OBJECT
public:
    explicit TfrmSchuelerAbgang(QWidget *parent = nullptr);
    ~TfrmSchuelerAbgang() override;
    // Fills the list of classes and shows the dialog.
    void execute();

private:
    void btExecuteClick();

    Ui::TfrmSchuelerAbgang *ui;
};
