#pragma once
// The choice of the lent copies by title (also the title of the title data sheet): title
// ("<Alle>" or a title number), class ("<Alle>" or a class) and the sort of the copies.

#include <QtWidgets/QDialog>

namespace Ui {
class TfrmPrintAusleihenTitel;
}

class TfrmPrintAusleihenTitel : public QDialog
{
    Q_OBJECT
public:
    explicit TfrmPrintAusleihenTitel(QWidget *parent = nullptr);
    ~TfrmPrintAusleihenTitel() override;

    // The heading (lbFormular, "Ausleihen nach Titeln" at start).
    void SetHeading(const QString &heading);
    // Hides the class list (the title data sheet asks for a title only).
    void HideKlasse();
    // aTID, aKlasse: selected when listed, else the first entries. True after OK; the fields
    // below then hold the choice (after Cancel Klasse is empty).
    bool Execute(int aTID, const QString &aKlasse);
    // The lists and the start state, without showing the dialog (tests).
    void Setup(int aTID, const QString &aKlasse);
    // Reads the choice into the fields below.
    void TakeChoice();

    int TitelID = -1; // -1 for "<Alle>"
    QString Klasse;   // the chosen text ("<Alle>" for all classes)
    int SortID = 0;   // 0 copy number, 1 serial number, 2 name, 3 pupil ID

    Ui::TfrmPrintAusleihenTitel *ui;
};
