#pragma once
// The rules of quick lending (TfrmSchnellAusleihe) without widgets: one title (optionally one
// edition) lent to every pupil of a class, narrowed by course, foreign language, participation
// and payment. The counts and the verdict (naming the class's pupils left out because they hold
// the title already, and those left out because they are not registered for lending, and where
// to register them), then the run: the i-th pupil
// (ascending ID) gets the i-th available copy (ascending number), each position one booking
// (domain/lending/bulkbookings.h) that also raises the pupil's number of lendings. A pupil who
// holds a lent copy of the title already is not counted, so a second run lends nothing twice.
//
// Questions and messages go through the user prompts; statements run on the work connection.
// The window copies the state into its widgets after every call; tests drive this class.

#include "domain/lending/bulkbookings.h"

#include <QtCore/QByteArray>
#include <QtCore/QDate>
#include <QtCore/QString>
#include <QtCore/QStringList>

#include <functional>

class TQVSchnellAusleihe
{
public:
    // ---- state the window shows
    QDate dtDate; // the lending date
    QString eGRDatum;
    QString eTitelID, eAuflage;
    QString lbTitel;
    QByteArray bild; // the title's JPEG, empty when none
    QStringList klassen;
    QString cbKlassen;
    QStringList religionen; // an empty first entry: no filter
    QString cbKlasseReligionsunterricht;
    QString eKlasseFS;
    bool cbTeilnehmer = true;
    bool cbBezahlt = false;
    QString lbVB;
    bool btStartEnabled = false;

    // What the last CheckAuswahl found and what the last run did.
    TQVQuickLendingSelection selection;
    TQVBulkOutcome lastRun;
    bool ran = false;

    // The window's progress bar during a run (done of total); the wait window shows it too.
    std::function<void(int done, int total)> onProgress;

    // Opening: today, the given title (below 0: none), the classes (the first chosen) and the
    // courses (the empty entry chosen); the paid filter off when fees are not managed.
    void open(int titelID);
    // eTitelID or eAuflage changed: the title looked up, then CheckAuswahl.
    void titleChanged();
    // Counts the pupils and the available copies and writes the verdict.
    void CheckAuswahl();
    // " Ausführen": asks, counts again and lends.
    void Start();

    // The field as a number, -1 when it is none.
    static int Number(const QString &text);
    // The fixed return date as typed: a German date "d.m.yyyy" (or a two-digit year); no date
    // for anything else (an ISO date, a bare year) or a day before 1900.
    static QDate FixedReturnDate(const QString &text);
    // The verdict texts.
    static QString VerdictText(int pupils, int copies);
    static QString LeaverText();
    // Why pupils of the class are not counted: how many are not registered for lending, and
    // where that is changed.
    static QString NotParticipatingText(int count, const QString &klasse);
    // Why pupils of the class who hold the title already are not counted.
    static QString HoldersText(int count, const QString &klasse);
};
