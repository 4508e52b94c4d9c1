#pragma once
// The school data dialog " Schuldaten" (TfrmSchuldaten): the school's main data, additional
// data, letter data and the dates of the school year, edited on a copy of the school record;
// OK stores them (rules in schuldaten.h).

#include "pupils/qvschule.h"

#include <QtWidgets/QDialog>

#include <memory>

namespace Ui {
class TfrmSchuldaten;
}

class TfrmSchuldaten : public QDialog
{
    Q_OBJECT
public:
    explicit TfrmSchuldaten(QWidget *parent = nullptr);
    ~TfrmSchuldaten() override;

    // Shows the school record and runs the dialog modally; true when OK stored the changes.
    bool execute();

    // The record as the controls show it (tests).
    TQVSchule Werte() const;

protected:
    void accept() override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void showRecord(const TQVSchule &s);
    void fillTermine(const TQVSchule &s);
    void readTermine(TQVSchule &s) const;
    void eSchuljahrSelect();
    void btAuswahlSchulformClick();
    void terminDelete();

    std::unique_ptr<Ui::TfrmSchuldaten> ui;
    TQVSchule m_record;
    QString m_schuljahr; // FSchuljahr: the school year whose dates are shown
    bool m_saved = false;
};
