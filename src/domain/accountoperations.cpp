/*
 * Computes fee-account balances and deletes or cancels single bookings on a Firebird connection.
 * Pupil balances come from balanceWhere, which sums income less expense over Konto for a condition
 * built by the caller. AccountBalance does the same, unless KeptBalanceUsable reports the
 * trigger-kept day sums in KontoSaldo as complete; it then sums those instead, and that answer is
 * cached on the connection. KeptBalanceSize and MergeKeptBalances measure and compact those day
 * sums. ChangeBooking runs inside one FbRunWithRetry run: it reads the booking, locks the pupil's
 * row, changes the booking and then stores the pupil's recomputed balance and paid mark.
 */
#include "domain/accountoperations.h"

#include "domain/accounts/accountbookings.h"

#include "base/qvdate.h"
#include "firebird/fbconnection.h"
#include "firebird/fbquery.h"
#include "firebird/fbretry.h"
#include "firebird/fbtransaction.h"
#include "firebird/schemadefs.h"

#include <algorithm>

using namespace kx::db;

namespace {

// Kind codes of the Art column: E counts as plus and A as minus. S, which cancelling sets, is left
// out of every sum here.
const QString kArtEinnahme = QStringLiteral("E");
const QString kArtAusgabe = QStringLiteral("A");
const QString kArtStorno = QStringLiteral("S");

// Income less expense of the bookings that the condition selects (its parameters in params).
Money balanceWhere(FbConnection &db, const QString &condition, const QVariantMap &params)
{
    // The condition is appended after an AND, so it must be a complete bracketed predicate whose
    // named parameters are in params. ArtE and ArtA are set after params, so they override
    // same-named entries. Because the WHERE keeps only E and A, the ELSE branch subtracts exactly
    // the expenses: bookings of 50 E and 20 A give 30.
    FbQuery q(db);
    q.addSql(QStringLiteral("SELECT SUM(CASE WHEN Art=:ArtE THEN Betrag ELSE -Betrag END) AS Saldo"));
    q.addSql(QStringLiteral("FROM Konto WHERE (Art IN (:ArtE, :ArtA)) AND ") + condition);
    q.setParams(params);
    q.setParam(QStringLiteral("ArtE"), kArtEinnahme);
    q.setParam(QStringLiteral("ArtA"), kArtAusgabe);
    q.open();
    return q.eof() ? Money() : q.field(0).asMoney();
}

} // namespace

Money PupilBalance(FbConnection &db, int pupilID, const QDate &periodStart)
{
    // An unset start counts every dated booking; undated rows count in neither branch.
    if (IsDateSet(periodStart))
        return balanceWhere(db, QStringLiteral("(BenutzerID=:PID) AND (Datum>=:Datum)"),
                            {{QStringLiteral("PID"), pupilID}, {QStringLiteral("Datum"), periodStart}});
    return balanceWhere(db, QStringLiteral("(BenutzerID=:PID) AND (Datum IS NOT NULL)"),
                        {{QStringLiteral("PID"), pupilID}});
}

Money AccountBalance(FbConnection &db, const QDate &date, int accountID)
{
    // An invalid date returns 0 before any query is run.
    if (!date.isValid())
        return Money();
    QVariantMap params{{QStringLiteral("Datum"), date}};
    QString condition = QStringLiteral("(Datum<=:Datum)");
    // A negative accountID leaves out the account filter and sums all money accounts.
    if (accountID >= 0) {
        condition += QStringLiteral(" AND (Konto=:KontoID)");
        params.insert(QStringLiteral("KontoID"), accountID);
    }
    // The fallback sums Konto with the same condition; one condition string serves both tables
    // because both have Datum and Konto columns.
    if (!KeptBalanceUsable(db))
        return balanceWhere(db, condition, params);
    // the kept sums hold the signed amounts of dated income and expense already
    FbQuery q(db);
    q.addSql(QStringLiteral("SELECT SUM(Betrag) AS Saldo FROM KontoSaldo WHERE ") + condition);
    q.setParams(params);
    q.open();
    return q.eof() ? Money() : q.field(0).asMoney();
}

namespace {

// Key under which the connection caches the answer of KeptBalanceUsable.
const QString kKeptBalanceFact = QStringLiteral("KeptBalanceUsable");

} // namespace

bool KeptBalanceUsable(FbConnection &db)
{
    // An invalid value means this connection has not been asked yet. Any stored fact, true or
    // false, is returned without a query.
    const QVariant known = db.layoutFact(kKeptBalanceFact);
    if (known.isValid())
        return known.toBool();
    // Usable only when the trigger named in the schema definitions exists and is active; a NULL
    // inactive flag counts as active. A found row gives a valid value.
    const bool usable =
        db.selectValue(QStringLiteral("SELECT 1 FROM RDB$TRIGGERS WHERE RDB$TRIGGER_NAME=:T"
                                      " AND COALESCE(RDB$TRIGGER_INACTIVE, 0)=0"),
                       {{QStringLiteral("T"), QString::fromLatin1(kx::schema::KeptBalanceTrigger)}})
            .isValid();
    // Cached, so later calls on this connection skip the catalogue query until
    // SetKeptBalanceUsable overwrites the fact.
    db.setLayoutFact(kKeptBalanceFact, usable);
    return usable;
}

void SetKeptBalanceUsable(FbConnection &db, bool usable)
{
    // Overwrites the cached fact, so KeptBalanceUsable returns it without querying the catalogue.
    db.setLayoutFact(kKeptBalanceFact, usable);
}

bool TQVKeptBalanceSize::worthMerging() const
{
    // Surplus rows must exceed both a quarter of the pairs and 100. With 800 pairs, 1000 rows give
    // a surplus of 200, not above 200, so false; 1001 rows give true. With 40 pairs, 141 rows are
    // needed.
    return rows - pairs > std::max<qint64>(pairs / 4, 100);
}

TQVKeptBalanceSize KeptBalanceSize(FbConnection &db)
{
    FbQuery q(db);
    // Both counts come from one statement over the one-row RDB$DATABASE; the second counts
    // distinct (Datum, Konto) groups.
    q.addSql(QStringLiteral("SELECT (SELECT COUNT(*) FROM KontoSaldo),"));
    q.addSql(
        QStringLiteral("  (SELECT COUNT(*) FROM (SELECT 1 AS X FROM KontoSaldo GROUP BY Datum, Konto))"));
    q.addSql(QStringLiteral("FROM RDB$DATABASE"));
    q.open();
    TQVKeptBalanceSize size;
    size.rows = q.field(0).asInt64();
    size.pairs = q.field(1).asInt64();
    return size;
}

void MergeKeptBalances(FbConnection &db)
{
    // One snapshot: the sums are written from exactly the rows that are then deleted (those
    // not written by this transaction), so rows another desk commits meanwhile are kept.
    FbTransaction tx(db, FbIsolation::Concurrency);
    // The INSERT must come first: it writes one summed row per pair from the snapshot, and the
    // DELETE then removes every row not written by this transaction, which are the old rows.
    // HAVING drops pairs that sum to 0, so such a pair ends with no row at all, and every SUM
    // stays the same.
    db.execute(QStringLiteral("INSERT INTO KontoSaldo (Datum, Konto, Betrag)"
                              " SELECT Datum, Konto, SUM(Betrag) FROM KontoSaldo"
                              " GROUP BY Datum, Konto HAVING SUM(Betrag)<>0"));
    db.execute(QStringLiteral("DELETE FROM KontoSaldo WHERE RDB$RECORD_VERSION<>CURRENT_TRANSACTION"));
    tx.commit();
}

std::optional<TQVBooking> ReadBooking(FbConnection &db, int bookingID)
{
    FbQuery q(db, QStringLiteral(
                      "SELECT Datum, Person, Buchungstext, Betrag, BenutzerID FROM Konto WHERE (ID=:ID)"));
    q.setParam(QStringLiteral("ID"), bookingID);
    q.open();
    // No row with this ID gives nullopt.
    if (q.eof())
        return std::nullopt;
    TQVBooking b;
    b.id = bookingID;
    b.date = q.field(QStringLiteral("Datum")).asDate();
    b.person = q.field(QStringLiteral("Person")).asString();
    b.text = q.field(QStringLiteral("Buchungstext")).asString();
    b.amount = q.field(QStringLiteral("Betrag")).asMoney();
    b.pupilID = q.field(QStringLiteral("BenutzerID")).asInt();
    return b;
}

TQVBookingChangeResult ChangeBooking(FbConnection &db, int bookingID, TQVBookingAction action,
                                     const QDate &periodStart)
{
    TQVBookingChangeResult result;
    try {
        FbRunWithRetry(db, [&] {
            // A retry runs the lambda again, so whatever a failed attempt set is cleared first.
            result = TQVBookingChangeResult();
            // Read inside the run: the pupil and the date decide whether the balance changes.
            const std::optional<TQVBooking> booking = ReadBooking(db, bookingID);
            if (!booking) {
                result.outcome = TQVBookingChangeResult::NotFound;
                return;
            }
            const int pid = booking->pupilID;
            // Only a pupil's booking of the current booking period changes the pupil's balance.
            const bool affectsPupil = pid > 0 && (!IsDateSet(periodStart) ||
                                                  (booking->date.isValid() && booking->date >= periodStart));
            if (affectsPupil) {
                // the pupil's row first: the sum below and the stored balance see the same bookings
                FbQuery lock(db, QStringLiteral("SELECT ID FROM Benutzer WHERE ID=:PID WITH LOCK"));
                lock.setParam(QStringLiteral("PID"), pid);
                lock.open();
                lock.close();
            }
            qint64 changed = 0;
            // Cancelling keeps the row and sets its kind to S, which every balance sum skips.
            if (action == TQVBookingAction::Delete)
                changed = db.execute(QStringLiteral("DELETE FROM Konto WHERE (ID=:ID)"),
                                     {{QStringLiteral("ID"), bookingID}});
            else
                changed =
                    db.execute(QStringLiteral("UPDATE Konto SET Art=:Art WHERE (ID=:ID)"),
                               {{QStringLiteral("Art"), kArtStorno}, {QStringLiteral("ID"), bookingID}});
            // No row changed means the booking is gone since it was read; nothing was written, and
            // the pupil lock ends with the transaction.
            if (changed == 0) {
                result.outcome = TQVBookingChangeResult::NotFound;
                return;
            }
            result.outcome = TQVBookingChangeResult::Done;
            if (affectsPupil) {
                // Summed after the change, so the deleted or cancelled booking is no longer part
                // of it.
                result.balance = PupilBalance(db, pid, periodStart);
                db.execute(QStringLiteral("UPDATE Benutzer SET Kontostand=:Kontostand WHERE (ID=:ID)"),
                           {{QStringLiteral("Kontostand"), QVariant::fromValue(result.balance)},
                            {QStringLiteral("ID"), pid}});
                // the paid mark follows the new balance, as after editing a booking
                StorePupilPaidMark(db, pid);
                // pupilID stays -1 otherwise, which balanceChanged reads as no balance stored.
                result.pupilID = pid;
            }
        });
    } catch (const FbError &e) {
        // Fields set by the failed attempt are dropped; only the outcome Failed and the error
        // remain.
        result = TQVBookingChangeResult();
        result.outcome = TQVBookingChangeResult::Failed;
        result.error = e;
    }
    return result;
}
