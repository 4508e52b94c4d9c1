#pragma once
// The bookings of the lending and return desks on the school database: lending a copy to a
// pupil, taking it back (plain, retired for damage or loss with or without a replacement
// claim, or retired after the maximum number of lendings) and undoing a lending. Every booking
// changes the copy (Bestand), writes its row of the lending log (Ausleihe, always with the
// pupil's number) and recounts the copy's title (Titel.ANZ_Ausleihe, ANZ_Bestand), all in one
// transaction.
//
// Several desks book on one school at the same time. A booking first locks the copy and then
// its title (SELECT ... WITH LOCK, the order every routine that moves copies keeps), decides on
// the status it finds there, and its copy update carries that status: a copy another desk lent
// or took back meanwhile is refused, never booked twice. A desk booking another copy of the
// same title meanwhile makes the booking run again (FbRunWithRetry); only a conflict that
// persists comes back as a failure. No widgets, no messages: the desks show the result.

#include "firebird/fbconnection.h"
#include "firebird/fberror.h"
#include "firebird/fbretry.h"

#include <QtCore/QDate>
#include <QtCore/QString>

#include <functional>
#include <optional>

enum class BookingOutcome
{
    Booked,
    NoSuchCopy,  // no copy with that number (or, lending, no such pupil)
    NoSuchPupil, // lending: the pupil does not exist
    AlreadyLent, // lending: the copy is lent (holder in BookingResult::holder)
    Retired,     // lending: the copy is retired
    NotLent,     // return, undo: the copy is not (or no longer) lent to that pupil
    HoldsTitle,  // quick lending: the pupil holds a lent copy of the copy's title already
    ReadOnly,    // the school database is read-only; nothing written
    Failed,      // an engine error; nothing written (error holds it)
    // The connection broke while the booking was being committed: the server may have saved it
    // or not (error holds the lost connection). Confirm tells, once the connection is back.
    Unconfirmed,
};

// What a booking writes: a lending and a return their row of the lending log, an undo none.
enum class BookingKind
{
    Lend,
    Return,
    Undo,
};

struct BookingResult
{
    BookingOutcome outcome = BookingOutcome::Failed;
    BookingKind kind = BookingKind::Lend;
    int copyID = -1;
    int titleID = -1; // the copy's title, -1 when it has none
    int pupilID = -1; // lending: the pupil; return, undo: the borrower the copy had
    QString status;   // the copy's status as found (before the booking)
    QString holder;   // AlreadyLent: "Name, Vorname Klasse SID n" of the holder
    int lendings = 0; // return: ANZ_Ausleihen of the copy (the lending being returned included)
    int logID = -1;   // lending, return: the row of the lending log the booking wrote
    // Booked, Unconfirmed: the number of the transaction that wrote the booking (its mark for
    // Confirm: the engine hands a transaction number out once, also when it died before the
    // commit, unlike the log row's ID, which it may hand out again).
    qint64 transaction = -1;
    std::optional<kx::db::FbError> error; // Failed, ReadOnly: the engine's error

    bool booked() const { return outcome == BookingOutcome::Booked; }
};

// How a return ends.
enum class ReturnKind
{
    Plain,                 // status "V" with the chosen condition
    Retire,                // damage/loss: status "A", borrower and lending date cleared
    RetireWithClaim,       // damage/loss: status "A", borrower kept (replacement claim)
    RetireAfterMaxLendings // plain return, then retired with condition "B" and no claim
};

// The statements of its bookings stay prepared while the object lives (one unit of work of the
// connection): a run of bookings keeps one object.
class TQVLendingBookings
{
public:
    explicit TQVLendingBookings(kx::db::FbConnection &db);

    // Lends the copy to the pupil on `date`; a valid fixedReturnDate is written as GRDatum,
    // otherwise the copy keeps the GRDatum it had. Refused (nothing written) when the pupil or
    // the copy does not exist or the copy is lent ("L") or retired ("A").
    BookingResult Lend(int copyID, int pupilID, const QDate &date, const QDate &fixedReturnDate = QDate());

    // Takes the lent copy back on `date` with the condition; the log row names the borrower.
    // Refused (nothing written) unless the copy is lent ("L"). ANZ_Ausleihen stays.
    BookingResult Return(int copyID, const QDate &date, const QString &condition,
                         ReturnKind kind = ReturnKind::Plain);

    // Undoes the lending of the copy to the pupil: the copy is available again, its number of
    // lendings one lower; GRDatum, Zustand and the log stay. Refused unless the copy is still
    // lent to that pupil (pupilID < 0: to anybody).
    BookingResult Undo(int copyID, int pupilID);

    // Whether an Unconfirmed booking was saved, read on the connection once it is attached
    // again: Booked only when its own rows are there, else Failed with the lost connection as
    // the error. A lending or return is saved when its row of the lending log is there with its
    // copy, pupil and kind and written by the booking's transaction (RDB$RECORD_VERSION): when
    // the server died before the commit, the engine may give the row's ID to another booking
    // after the restart, never the transaction number. An undo writes no log row: saved when the
    // copy's row is the one the booking's transaction wrote and no longer lent to that pupil.
    // A booking whose rows another desk changed after the lost commit (the copy lent again after
    // an undo) reads as not saved: the desk then tells the user to look, never "saved" for what
    // is not. Errors of the read are thrown.
    BookingResult Confirm(const BookingResult &unconfirmed);

    // Quick lending: every Lend also raises the pupil's number of lendings (Benutzer.Ausleihen)
    // and refuses (HoldsTitle) a pupil who holds a lent copy of the copy's title already; the
    // title's row is locked first, so a desk lending that title meanwhile has committed or waits.
    void setQuickLending(bool on) { m_quickLending = on; }

    // Runs and conflicts of the last booking (benchmarks, tests).
    const kx::db::FbRetryStats &lastStats() const { return m_stats; }

    // Called inside a booking's transaction once everything is written, before the commit,
    // with the result it will have (Booked): the desks read the booked rows for their open
    // tables there and put them in place only after the booking returned Booked. An error it
    // throws fails the booking as a whole. It runs again when the booking runs again after a
    // conflict.
    void setBeforeCommit(std::function<void(const BookingResult &)> beforeCommit);

private:
    void booked(BookingResult &r) const;

    kx::db::FbConnection &m_db;
    kx::db::FbStatementReuse m_reuse;
    kx::db::FbRetryStats m_stats;
    std::function<void(const BookingResult &)> m_beforeCommit;
    bool m_quickLending = false;
};

// ---- statements shared with the data module's retirement (TdmData::LMAusmustern)

// The UPDATE of the title counters below; `where` (a condition on Titel t, empty for every
// title) selects the titles.
QString RecountTitleCountersSql(const QString &where);

// Sets ANZ_Bestand (available and lent copies) and ANZ_Ausleihe (lent copies) of the given
// titles from Bestand, or of every title when `titles` is null. Runs in the caller's
// transaction; errors reach the caller.
void RecountTitleCounters(kx::db::FbConnection &db, const QList<int> *titles);

// Locks the title's row (SELECT ... WITH LOCK) inside the caller's transaction; nothing for
// a title ID below 0.
void LockTitleRow(kx::db::FbConnection &db, int titleID);

// Retires the copy unless it is retired already: status "A", the condition, Abgangsdatum =
// date; without a claim the borrower and the lending date are cleared. The update carries the
// expected status (`expectedStatus`); returns the number of rows changed (0 or 1).
// The UPDATE of RetireCopyRow with the given SQL expressions (parameters or PSQL variables)
// for the copy's ID, the expected status, the condition and the date.
QString RetireCopySql(bool claim, const QString &copy, const QString &expectedStatus, const QString &condition,
                      const QString &date);
qint64 RetireCopyRow(kx::db::FbConnection &db, int copyID, const QString &expectedStatus,
                     const QString &condition, const QDate &date, bool claim);
