#pragma once
// The rules of quick return (TfrmSchnellRueckgabe) without widgets: every lent copy of a class
// (the borrowers' class now, optionally of one title), of a title, of a pupil, or every lent
// copy, taken back in copy-number order with the condition "B", each copy one return booking
// (domain/lending/bulkbookings.h) whose log row names the borrower. Only returned copies are
// counted; copies another desk took back or lent again meanwhile are named in the closing
// message.
//
// Questions and messages go through the user prompts; statements run on the work connection.

#include "domain/lending/bulkbookings.h"

#include <QtCore/QDate>
#include <QtCore/QString>
#include <QtCore/QStringList>

#include <functional>

class TQVSchnellRueckgabe
{
public:
    // ---- state the window shows
    QDate dtDate; // the return date
    TQVQuickReturnMode mode = TQVQuickReturnMode::Klasse;
    QStringList klassen;
    QString cbKlassen;
    QStringList tids; // "<alle>" and every title ID
    QString eKlasseTID;
    QString lbKlasseTitel;
    QString eTitelID, lbTitel;
    QString eSchuelerID, lbSchueler;

    TQVBulkOutcome lastRun;
    bool ran = false;
    std::function<void(int done, int total)> onProgress;

    // Opening: today, the given title (below 0: none) in the title field, the classes (the
    // first chosen) and the titles of the class mode ("<alle>" chosen); the class mode chosen.
    void open(int titelID);
    // The fields: each looks its record up; typing in one chooses its mode.
    void titelChanged();       // eTitelID
    void klasseTitelChanged(); // eKlasseTID
    void schuelerChanged();    // eSchuelerID
    void klasseChosen();       // cbKlassen clicked or changed
    // " Ausführen": asks (the mode's question) and takes the copies back.
    void Start();

    // The mode's question and its sound ("" the default beep).
    QString Question() const;
    QString QuestionSound() const;
    // The filter the mode selects with (the fields read as at the start of a run).
    TQVQuickReturnFilter Filter() const;
};
