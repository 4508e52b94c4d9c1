#pragma once
// The choice " Drucken" of the title lists per pupil: all classes, one class or one pupil, and
// the lending kind (single or package lending). OK saves the chosen lending kind with the
// lending parameters of the open school.
//
// After OK: Klasse holds "K=" + class, "S=" + the typed pupil ID or "" (all classes), as the
// print scope (formularprint.h) reads it; AusleihArt 0 (single) or 1 (package lending).

#include <QtCore/QStringList>
#include <QtWidgets/QDialog>

namespace Ui {
class TfrmPrintLernmittellisteSchueler;
}

// The dialog's rules.
class TQVPrintLernmittellisteSchueler
{
public:
    enum class Choice
    {
        Alle,
        Klasse,
        SchuelerID
    };
    // The start state: the classes (leavers "<AB>" listed too); the second entry preselected when
    // the list holds more than two; with sKlasse " Klasse" chosen and that class selected.
    void Start(const QStringList &klassen, const QString &sKlasse);
    QStringList Klassen;
    int KlassenIndex = -1;
    Choice Auswahl = Choice::Alle;

    static QString Result(Choice c, const QString &klasse, const QString &schuelerID);
};

class TfrmPrintLernmittellisteSchueler : public QDialog
{
    Q_OBJECT
public:
    explicit TfrmPrintLernmittellisteSchueler(QWidget *parent = nullptr);
    ~TfrmPrintLernmittellisteSchueler() override;

    // sTitle is not shown. True after OK.
    bool Execute(const QString &sTitle, const QString &sKlasse);
    // The state before the dialog is shown (tests): the classes of the pupil table unless given,
    // the lending kind of the lending parameters.
    void Setup(const QString &sKlasse, const QStringList &klassen, int ausleihArt);

    QString Klasse;
    int AusleihArt = 0;

    Ui::TfrmPrintLernmittellisteSchueler *ui;

private:
    TQVPrintLernmittellisteSchueler::Choice Auswahl() const;
    void UpdateVisibility();
};
