#pragma once
// The code entry "Textbaustein einfügen": one code, or several joined by "+"; a blank, ",",
// "-", "." and "/" become "+" as they are typed. Enter confirms.

#include <QtWidgets/QDialog>

namespace Ui {
class TfrmTBNummer;
}

class TfrmTBNummer : public QDialog
{
    Q_OBJECT
public:
    explicit TfrmTBNummer(QWidget *parent = nullptr);
    ~TfrmTBNummer() override;

    // Shows the dialog for the collection; true when a code was confirmed.
    bool execute(int collection);
    // The typed codes.
    QString code() const;
    // Empties the hint line (the plain text look-up).
    void hideHint();

private:
    Ui::TfrmTBNummer *ui;
};
