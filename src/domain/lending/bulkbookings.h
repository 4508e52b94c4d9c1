#pragma once
// Runs of many bookings at once: lending one title to every pupil of a class, taking copies back
// by title, class, pupil or all of them, and the bulk return of one pupil's copies. Every
// position is one booking of TQVLendingBookings (its own transaction, the statements kept
// prepared for the whole run), so a run that is cancelled, fails or is killed leaves every
// position booked whole or not at all, and desks booking at the same time never lose or double
// a copy.
//
// A run shows the wait window with its progress and "Abbrechen" (Prompts()); a cancel stops
// between two positions. Only booked positions count; positions that could not be booked are
// returned with their reasons, and an engine error ends the run (what was booked stays). No
// other messages: the windows tell the user what came of it.

#include "domain/data.h"
#include "domain/lending/lendingbookings.h"
#include "firebird/fberror.h"

#include <QtCore/QDate>
#include <QtCore/QList>
#include <QtCore/QString>

#include <functional>
#include <optional>

namespace kx::db {
class FbConnection;
}

// ---- quick lending: which pupils get which copies

struct TQVQuickLendingFilter
{
    int titleID = -1;
    int edition = -1; // above 0: only copies of that edition
    QString klasse;
    QString religion;             // Religionsunterricht; empty: any
    QString language;             // a foreign-language code that must occur in Fremdsprachen; empty: any
    bool participantsOnly = true; // LMA_Anmeldung set
    bool paidOnly = false;        // LMA_Bezahlt set
};

struct TQVQuickLendingSelection
{
    QList<int> copies; // the title's available copies (of the edition), ascending
    QList<int> pupils; // the class's pupils matching the filters, ascending; a pupil who holds a
                       // lent copy of the title already is left out, so a run is never repeated
    int notParticipating = 0; // with participantsOnly: the pupils the other filters would give
                              // that are left out because they are not registered for lending
    int holders = 0;          // the class's pupils who hold a lent copy of the title (whatever the
                              // other filters say)
};

// Statements with bound values only. A title below 0 has no copies; an empty class no pupils.
// The class's pupils are read once, through the index led by the class, so the work costs by
// the class and the title, not by the school.
TQVQuickLendingSelection QuickLendingSelection(kx::db::FbConnection &db, const TQVQuickLendingFilter &filter);

// ---- quick return: which lent copies come back

enum class TQVQuickReturnMode
{
    Klasse,   // the copies held by the pupils of a class (now), optionally of one title
    Titel,    // every lent copy of a title
    Schueler, // every copy lent to a pupil
    Alle,     // every lent copy
};

struct TQVQuickReturnFilter
{
    TQVQuickReturnMode mode = TQVQuickReturnMode::Klasse;
    QString klasse;         // Klasse
    int klasseTitleID = -1; // Klasse: below 0 all titles
    int titleID = -1;       // Titel: below 0 nothing
    int pupilID = -1;       // Schueler: below 0 nothing
};

// A lent copy and the pupil it was lent to when it was selected.
struct TQVLentCopy
{
    int copyID = -1;
    int borrowerID = -1;
};

// The lent copies of the mode in copy-number order. A class is read from its pupils (the index
// led by the class), a title and a pupil through their indexes on the copies.
QList<TQVLentCopy> QuickReturnSelection(kx::db::FbConnection &db, const TQVQuickReturnFilter &filter);

// ---- the runs

// A position that was not booked.
struct TQVBulkProblem
{
    int pupilID = -1;
    int copyID = -1;
    QString reason;
};

struct TQVBulkOutcome
{
    int booked = 0;
    int total = 0;                        // the positions of the run
    bool cancelled = false;               // "Abbrechen": the positions after it were not booked
    bool outOfCopies = false;             // lending: no available copy was left for the remaining pupils
    int unserved = 0;                     // lending: pupils who got nothing because the copies ran out
    int copiesTaken = 0;                  // lending: copies another desk lent (or retired) meanwhile, skipped
    bool readOnly = false;                // the school is read-only: nothing booked
    std::optional<kx::db::FbError> error; // the engine error that ended the run
    // The position whose commit went unanswered (the connection broke): it may be saved or not,
    // and only TQVLendingBookings::Confirm tells, once the connection is back; not counted as
    // booked.
    std::optional<BookingResult> unconfirmed;
    QList<TQVBulkProblem> problems;       // positions skipped with their reasons
    TQVChangedRows changed;               // the rows the booked positions wrote

    // Every position was booked.
    bool complete() const
    {
        return booked == total && !cancelled && !outOfCopies && !readOnly && !error && problems.isEmpty();
    }
};

struct TQVBulkOptions
{
    QString waitText; // the wait window's text; empty: no wait window
    // The window's own progress display after every position (done of total).
    std::function<void(int done, int total)> progress;
    // Runs inside each booking's transaction once it is written (and again when it runs again
    // after a conflict); what it throws fails the position.
    std::function<void(kx::db::FbConnection &db, const BookingResult &booking)> alsoInside;
    // After every booked position (committed).
    std::function<void(const BookingResult &booking)> booked;
};

// Lends the i-th copy to the i-th pupil on `date` (a valid fixedReturnDate as GRDatum). Each
// booking also raises the pupil's number of lendings (Benutzer.Ausleihen) and refuses a pupil
// who meanwhile holds a lent copy of the same title. A copy that another desk lent or retired
// meanwhile is skipped for the next one; when no copy is left the run stops (outOfCopies).
TQVBulkOutcome BulkLend(kx::db::FbConnection &db, const QList<int> &pupils, const QList<int> &copies,
                        const QDate &date, const QDate &fixedReturnDate, const TQVBulkOptions &options = {});

// Takes the copies back on `date` with the condition, as `kind` says (the log rows name the
// borrower). A copy that is no longer lent to the pupil it was selected for (another desk took
// it back or lent it again meanwhile) is skipped with its reason.
TQVBulkOutcome BulkReturn(kx::db::FbConnection &db, const QList<TQVLentCopy> &copies, const QDate &date,
                          const QString &condition, ReturnKind kind, const TQVBulkOptions &options = {});

// The skipped positions as lines for a message ("SID 12 Braun, Sofia: reason", copy numbers
// where no pupil is known), at most `maxLines` and a last line for the rest; "<br>"-separated
// rich text with the names escaped.
QString BulkProblemLines(kx::db::FbConnection &db, const TQVBulkOutcome &outcome, int maxLines = 12);
