#pragma once
// The choice " Drucken" of the list of lending participants: class, payment percentage,
// payment state, package and "Klassen trennen".

#include "reports/catalog_lending.h"

#include <QtWidgets/QDialog>

namespace Ui {
class TfrmPrintTeilnehmerliste;
}

class TfrmPrintTeilnehmerliste : public QDialog
{
    Q_OBJECT
public:
    explicit TfrmPrintTeilnehmerliste(QWidget *parent = nullptr);
    ~TfrmPrintTeilnehmerliste() override;

    // aKlasse: the class to select (the first entry when empty or not listed). True after OK.
    bool Execute(const QString &aKlasse);
    // The lists from the pupil table and the start state, without showing the dialog (tests).
    void Setup(const QString &aKlasse);
    // The choice: "<Alle>" and numbers that are not chosen read -1.
    TQVTeilnehmerlisteAuswahl Auswahl() const;

    Ui::TfrmPrintTeilnehmerliste *ui;
};
