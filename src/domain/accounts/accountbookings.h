#pragma once
// Single bookings of the fee account as the booking dialog, the claim payment and the account
// overview need them: plain operations on a connection, no questions, no messages. Each
// booking is one transaction (FbRunWithRetry): the row, the pupil's balance and the pupil's
// paid mark are written together or not at all. Deleting and cancelling are ChangeBooking
// (domain/accountoperations.h).
//
// Balances: a new booking of a pupil dated in the booking period (from periodStart; an unset
// start: every dated booking) adds its amount to the pupil's balance (income) or takes it off
// (expense); a changed booking sets the balances of its old and its new pupil to what their
// bookings sum to (PupilBalance). Either way the paid mark follows (base/paidmark.h). The
// pupil's row is locked before anything is read, so two desks booking for one pupil at the
// same moment both count.

#include "base/money.h"
#include "firebird/fberror.h"

#include <QtCore/QDate>
#include <QtCore/QList>
#include <QtCore/QString>
#include <QtCore/QStringList>

#include <optional>

namespace kx::db {
class FbConnection;
}

// The money accounts by index: 0 "Bargeld", 1 "Bankkonto", 2 to 6 "Konto 2" to "Konto 6".
const QStringList &MoneyAccountNames();

// Whether the category label is a fee category: the school's word for the lending fee
// (bzLeihpreis), "Ausleihentgelt" or "Lernmittelgebühr". A fee category makes a booking an
// income by default, every other category an expense.
bool IsFeeCategory(const QString &kategorie, const QString &bzLeihpreis);

// The fee a pupil owes: the package's fee at the pupil's payment percentage, or the pupil's
// own fee. 0 for a pupil who does not exist.
Money PupilFee(kx::db::FbConnection &db, int pupilID);
// Stores the pupil's paid mark from the stored balance and the fee; false when there is no
// such pupil. Joins the caller's transaction.
bool StorePupilPaidMark(kx::db::FbConnection &db, int pupilID);
// Sets the pupil's balance to what the bookings sum to and stores the paid mark (the pupil's
// row is locked first). Joins the caller's transaction.
Money StorePupilBalance(kx::db::FbConnection &db, int pupilID, const QDate &periodStart);
// Whether the pupil exists.
bool PupilExists(kx::db::FbConnection &db, int pupilID);

struct TQVAccountBookingInput
{
    int bookingID = -1; // -1: a new booking
    int konto = -1;     // money account index
    QDate datum;
    QString kategorie;
    QString belegnummer;
    QString buchungstext;
    QString person;
    Money betrag;
    QString art = QStringLiteral("E"); // "E" income, "A" expense, "S" cancelled
    // The pupil; -1: none. Changing a booking without a pupil keeps the pupil it had.
    int benutzerID = -1;
};

struct TQVAccountBookingResult
{
    enum Outcome
    {
        Saved,
        NoSuchPupil, // the pupil does not exist; nothing written
        NotFound,    // the booking to change does not exist (any more); nothing written
        Failed,      // nothing written; error says why
    };
    Outcome outcome = Failed;
    int bookingID = -1;
    QList<int> pupils; // the pupils whose balance and paid mark were written
    std::optional<kx::db::FbError> error;
    bool saved() const { return outcome == Saved; }
};

// Writes a new booking or changes one, with the balances and paid marks that follow, in one
// transaction. Texts are cut to their columns (Belegnummer and Kategorie 20, Buchungstext
// 200, Person 100). Errors come back as Failed, never thrown.
TQVAccountBookingResult SaveAccountBooking(kx::db::FbConnection &db, const TQVAccountBookingInput &input,
                                           const QDate &periodStart);
// The same inside the caller's transaction (or retry run): throws FbError; a missing pupil or
// booking comes back as the outcome.
TQVAccountBookingResult SaveAccountBookingIn(kx::db::FbConnection &db, const TQVAccountBookingInput &input,
                                             const QDate &periodStart);

// One row of the account overview: a category and the net sum of its income and expense.
struct TQVCategorySum
{
    QString kategorie;
    Money summe;
};
// The net sums per category of the bookings dated from `from` to `to` (both included), over
// all money accounts and pupils, in category order; cancelled bookings do not count.
QList<TQVCategorySum> CategorySums(kx::db::FbConnection &db, const QDate &from, const QDate &to);
