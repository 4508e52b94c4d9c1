#pragma once
// The print-scope dialog " Drucken": which pupils a report covers - all classes, one class,
// one pupil by ID, or all marked pupils. Opened through AskPrintScope (printscope.h).
//
// Result texts: "K=" + class, "S=" + the typed pupil ID (not checked), "M*" for the marked
// pupils, "" for all classes, and "-1" when the dialog was closed without OK (the close box;
// there is no cancel button).

#include <QtCore/QStringList>
#include <QtWidgets/QDialog>

namespace Ui {
class TfrmKlassenSelect;
}

// The dialog's rules.
class TQVKlassenSelect
{
public:
    enum class Choice
    {
        Alle,
        Klasse,
        SchuelerID,
        Markierte
    };

    // The start state: the class list as given; its second entry preselected when it holds more
    // than two classes; the pupil ID when it is 0 or more; with sKlasse " Klasse" chosen and
    // sKlasse selected (nothing when it is not in the list), else " Alle Klassen".
    void Start(const QStringList &klassen, const QString &sKlasse, int aSID);

    QStringList Klassen;
    int KlassenIndex = -1;
    Choice Auswahl = Choice::Alle;
    QString SchuelerID;

    static bool KlassenVisible(Choice c) { return c == Choice::Klasse; }
    static bool SchuelerIDVisible(Choice c) { return c == Choice::SchuelerID; }
    // The result text after OK (ok true) or any other close.
    static QString Result(bool ok, Choice c, const QString &klasse, const QString &schuelerID);
};

class TfrmKlassenSelect : public QDialog
{
    Q_OBJECT
public:
    explicit TfrmKlassenSelect(QWidget *parent = nullptr);
    ~TfrmKlassenSelect() override;

    // Fills and shows the dialog; the classes come from the pupil table unless given.
    QString Execute(const QString &sTitle, const QString &sKlasse, int aSID);
    QString Execute(const QString &sTitle, const QString &sKlasse, int aSID, const QStringList &klassen);

    // The dialog state before it is shown (tests): as Execute, without showing.
    void Setup(const QString &sTitle, const QString &sKlasse, int aSID, const QStringList &klassen);
    TQVKlassenSelect::Choice Auswahl() const;
    // The result text for the current state (as after OK).
    QString CurrentResult() const;

    Ui::TfrmKlassenSelect *ui;

private:
    void UpdateVisibility();
};
