#pragma once
// Replacement claims: a retired copy (Status "A") that still names the pupil who had it
// (BenutzerID above 0). The claims window lists the pupils with claims and their claimed
// copies with purchase price and current value, clears claims and books a payment for them.
// Plain operations on a connection; each change is one transaction.

#include "base/money.h"
#include "domain/accounts/accountbookings.h"

#include <QtCore/QDate>
#include <QtCore/QList>
#include <QtCore/QString>

namespace kx::db {
class FbConnection;
}

struct TQVClaimPupil
{
    int id = 0;
    QString text; // "Name, Vorname  Klasse"
};

struct TQVClaim
{
    int copyID = 0;
    QString titel; // the title and the serial number, " - " between
    QString zustand;
    Money kaufpreis;
    int ausleihen = 0;
    Money zeitwert;
};

// The pupils with claims, by name, first name and birth date; klasse empty for every class,
// titelID -1 for every title.
QList<TQVClaimPupil> LoadClaimPupils(kx::db::FbConnection &db, const QString &klasse, int titelID);
// The pupil's claimed copies in copy-number order (titelID -1: all) with their current value
// at the depreciation rate given (percent per lending).
QList<TQVClaim> LoadClaims(kx::db::FbConnection &db, int pupilID, int titelID, int abschreibungssatz);

struct TQVClaimResult
{
    enum Outcome
    {
        Done,
        NoSuchPupil, // the payment's pupil does not exist; nothing written
        Failed,      // nothing written; error says why
    };
    Outcome outcome = Failed;
    int cleared = 0; // claims cleared
    TQVAccountBookingResult booking;
    std::optional<kx::db::FbError> error;
    bool done() const { return outcome == Done; }
};

// Clears the claims of the pupil: the copies given (empty: every claim of the pupil) lose their
// pupil and their lending and return dates and stay retired; the title counters stay.
TQVClaimResult ClearClaims(kx::db::FbConnection &db, int pupilID, const QList<int> &copies);
// Books the payment (a new booking of the pupil, as SaveAccountBooking) and clears the claims
// it pays, the copies given, in one transaction: both or neither.
TQVClaimResult PayClaims(kx::db::FbConnection &db, const TQVAccountBookingInput &payment, const QList<int> &copies,
                         const QDate &periodStart);

// The statement of the parents' letter on claims: the pupil's row when the pupil has a claim.
// Its parameter is "ID".
QString ClaimLetterSql();
