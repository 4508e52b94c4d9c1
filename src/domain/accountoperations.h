#pragma once
// The fee accounts' bookings and balances as plain operations on a connection: no questions,
// no messages, no tables refreshed. They return what happened; the data module's routines ask
// before and show the result after (domain/data.h: DeleteBuchung, StornoBuchung).
//
// Sums run in SQL on NUMERIC(18,4) and are read as Money: exact. Only kinds "E" (income) and
// "A" (expense) count; "S" (cancelled) never does.

#include "base/money.h"
#include "firebird/fberror.h"

#include <QtCore/QDate>
#include <QtCore/QString>

#include <optional>

namespace kx::db {
class FbConnection;
}

// Income less expense of the pupil's bookings dated on or after periodStart (an unset start:
// every dated booking).
Money PupilBalance(kx::db::FbConnection &db, int pupilID, const QDate &periodStart);
// Income less expense of the bookings up to and including the date, of one money account
// (accountID >= 0) or of all. 0 for an invalid date. Read from the kept day sums when they
// are complete (KeptBalanceUsable), else summed from the bookings: the same amount either way.
Money AccountBalance(kx::db::FbConnection &db, const QDate &date, int accountID);

// The kept day sums of the balance (table KontoSaldo, kept by a trigger on Konto; layout in
// docs/SCHEMA.md): whether they are complete on this connection's database, that is whether
// the trigger is there and switched on. Asked once per attachment (FbConnection::layoutFact);
// the opening says it at once (SetKeptBalanceUsable) from what it read of the layout anyway.
bool KeptBalanceUsable(kx::db::FbConnection &db);
void SetKeptBalanceUsable(kx::db::FbConnection &db, bool usable);

// Rows of the kept sums against the (day, account) pairs they hold: every booking adds a row,
// a merge leaves one per pair.
struct TQVKeptBalanceSize
{
    qint64 rows = 0;
    qint64 pairs = 0;
    // Clearly more rows than pairs: a quarter more, and at least 100.
    bool worthMerging() const;
};
TQVKeptBalanceSize KeptBalanceSize(kx::db::FbConnection &db);
// Merges the rows of each day and account into one (a pair that sums to 0 goes) in one
// snapshot transaction: rows other desks add meanwhile stay as they are. Every balance stays
// the same. Errors are thrown; nothing is changed then.
void MergeKeptBalances(kx::db::FbConnection &db);

// One booking as the question before its change shows it.
struct TQVBooking
{
    int id = -1;
    QDate date;
    QString person;
    QString text;
    Money amount;
    int pupilID = 0; // 0 or less: no pupil's booking
};

// The booking, or nothing when there is none. Errors reach the caller.
std::optional<TQVBooking> ReadBooking(kx::db::FbConnection &db, int bookingID);

enum class TQVBookingAction
{
    Delete,
    Cancel, // its kind becomes "S"
};

struct TQVBookingChangeResult
{
    enum Outcome
    {
        Done,     // the booking was deleted or cancelled
        NotFound, // there is no such booking (any more); nothing changed
        Failed,   // nothing changed; error says why
    };
    Outcome outcome = Failed;
    int pupilID = -1; // the pupil whose balance was stored, -1 when none
    Money balance;    // that pupil's new balance
    std::optional<kx::db::FbError> error;

    bool done() const { return outcome == Done; }
    bool balanceChanged() const { return outcome == Done && pupilID > 0; }
};

// Deletes or cancels the booking and, when it is a pupil's booking dated in the booking period
// (from periodStart), stores the pupil's new balance and paid mark, in one transaction that
// locks the pupil's row before the balance is summed (FbRunWithRetry: a conflict with another
// desk runs it again). Errors come back as Failed, never thrown.
TQVBookingChangeResult ChangeBooking(kx::db::FbConnection &db, int bookingID, TQVBookingAction action,
                                     const QDate &periodStart);
