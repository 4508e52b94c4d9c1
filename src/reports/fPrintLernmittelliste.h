#pragma once
// The package choice "Drucken" of the package list and the title lists: all packages or one
// package by its number. Execute returns -99 when cancelled, -1 for all packages, else the
// typed number (-1 when it is no number).

#include <QtWidgets/QDialog>

namespace Ui {
class TfrmPrintLernmittelliste;
}

// The dialog's rules.
class TQVPrintLernmittelliste
{
public:
    static constexpr int Abgebrochen = -99;
    static int Result(bool ok, bool einzel, const QString &paketText);
};

class TfrmPrintLernmittelliste : public QDialog
{
    Q_OBJECT
public:
    explicit TfrmPrintLernmittelliste(QWidget *parent = nullptr);
    ~TfrmPrintLernmittelliste() override;

    // The heading (lbTitel).
    void SetHeading(const QString &heading);
    // Presets the package number (shown only; "Alle Lernmittelpakete" stays chosen).
    void SetPaket(int paket);
    int Execute();
    // The result for the current state, as after "Weiter".
    int CurrentResult() const;

    Ui::TfrmPrintLernmittelliste *ui;

private:
    void UpdateEnabled();
};
