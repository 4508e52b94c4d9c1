#pragma once
// The rules of the lending overview (TfrmUebersichtAusleihen) without widgets: the pupils who
// hold lent copies (filtered by class, title and overdue copies), the copies of the chosen pupil
// with their due information and sums, and what the buttons do: one copy back through the
// return desk, all of the pupil's listed copies back or retired at once (each copy one booking,
// domain/lending/bulkbookings.h), loan slips, dunning letters, loan contracts and the list print
// through the report and letter services.
//
// A copy is overdue for the filter when its fixed return date, or for a title with a lending
// duration its lending date plus 365 days per year, lies before today (titles without a duration
// are never overdue). The copy list marks a due date of today or earlier in red.
//
// Questions and messages go through the user prompts, except the bulk return's question of
// four command links (a hook, the window's task dialog). Statements run on the work connection.

#include "base/money.h"
#include "domain/lending/bulkbookings.h"

#include <QtCore/QDate>
#include <QtCore/QList>
#include <QtCore/QString>
#include <QtCore/QStringList>

#include <functional>

class QWidget;

// One row of the pupil list (sgBenutzer).
struct TQVOverviewPupil
{
    int id = -1;
    QString text; // "Name, Vorname  Klasse"
};

// One row of the copy list (sgLernmittel).
struct TQVOverviewCopy
{
    int copyID = -1;
    QString titel;     // group, title and serial number
    QString leihdatum; // "dd.mm.yyyy"
    QString leihdauer; // the fixed return date, "n  Jahr(e)" or empty
    int titleID = -1;
    bool overdue = false; // the "Leihdauer" cell in red
};

class TQVUebersichtAusleihen
{
public:
    TQVUebersichtAusleihen();

    // The owner of the windows it opens (the return desk, the data sheet, the form picker).
    QWidget *owner = nullptr;
    // The day the overdue rules compare with (today when the overview opens).
    QDate today;

    // ---- the filters
    QString gruppenLabel; // the class filter's label: the school's group word and a blank
    QStringList klassenFilter;
    QString eFilterKlasse;
    QStringList tidFilter;
    QString eFilterTID;
    bool cbSchuelerLeihdauerUeberschritten = false;

    // ---- the pupil list
    QList<TQVOverviewPupil> pupils;
    int pupilRow = -1; // the chosen row of `pupils`, -1 for none
    bool btPrintVisible = false;

    // ---- the copy list of the chosen pupil
    int FBenutzerID = -1;
    QString FBenutzerName, FBenutzerVorname, FBenutzerKlasse;
    QList<TQVOverviewCopy> copies;
    int copyRow = -1;
    QString lbName, lbSummeAusleihe;
    bool copiesEnabled = false; // "Mahnung", "Leihschein", "Rückgabe", "Alle zurück", the grid
    bool bottomPanel = false;   // the panel of the copy buttons and "LM-Daten"

    // The bulk return's question: the heading, the content and the four captions; returns the
    // position (from 1) of the one pressed. Default: the user prompts' choice of several buttons.
    std::function<int(const QString &heading, const QString &content, const QStringList &captions)>
        askBulkReturn;

    // Opening: the filters filled ("<alle>" chosen), today, the pupil list loaded.
    void open();
    // A filter changed: the pupil list again.
    void LoadPupils();
    // A pupil row chosen: its copies.
    void selectPupil(int row);
    void LoadCopies();

    // The buttons.
    void ShowCopy();  // "LM-Daten", a double click on a copy row
    void ReturnOne(); // "Rückgabe": the return desk for the current copy
    void ReturnAll(); // "Alle zurück"
    // "Leihschein" (0), "Leihschein Einzelausleihe" (1), "Leihschein Paketausleihe" (2).
    void PrintLeihschein(int kind);
    // "Formular LM-Rückgabe Mahnung" (0) and its variants 1 to 3; for a pupil without an
    // overdue copy only the message that there is nothing overdue.
    void PrintMahnung(int variant);
    // "Leihvertrag" for the pupil, "+" (all = true) for every borrower of the current title.
    void PrintLeihvertrag(bool all);
    void PrintList(); // " Liste"

    // The file names of the dunning letter (variant 0: the standard letter).
    static QString MahnungFileName(int variant);
    // The sums line of the copy list.
    static QString SumText(Money kaufpreis, Money leihgebuehr, int zahlbetrag, Money zeitwert);
    // The statement of the dunning letter for one pupil while he holds an overdue copy (values
    // bound: :ID, :Status, :Datum).
    static QString MahnungStatement();
    // The statement of the loan contracts for every borrower of a title (values bound: :TID and,
    // with a class, :Klasse).
    static QString LeihvertraegeStatement(bool withClass);

    // The filter values as the lists read them: the class (empty for "<alle>") and the title
    // (-1 for "<alle>").
    QString klasse() const;
    int titleID() const;
    // The last bulk return.
    TQVBulkOutcome lastRun;

private:
    int currentCopy() const;
};
