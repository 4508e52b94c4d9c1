#pragma once
// The retire window "Lernmittelabgang" (TfrmLMAusmusterung): one copy at a time by number or
// scanned barcode; Space anywhere in the window presses "Abgang". The rules are in
// TQVAusmusterung (catalog/stockretirement.h).

#include <QtWidgets/QDialog>

#include <memory>

namespace Ui {
class TfrmLMAusmusterung;
}

class TfrmLMAusmusterung : public QDialog
{
    Q_OBJECT
public:
    explicit TfrmLMAusmusterung(QWidget *parent = nullptr);
    ~TfrmLMAusmusterung() override;

    // -1: no preset number. True when closed with "Schließen".
    bool execute(int LernmittelNr);

    // "Abgang": retires the copy of the input; true when it was retired.
    bool Abgang();
    Ui::TfrmLMAusmusterung *ui() const { return m_ui.get(); }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void normaliseInput();
    void updateButton();

    std::unique_ptr<Ui::TfrmLMAusmusterung> m_ui;
};
