#include "domain/accountoperations.h"

#include "base/qvdate.h"
#include "firebird/fbconnection.h"
#include "firebird/fbquery.h"
#include "firebird/fbretry.h"

using namespace kx::db;

namespace {

const QString kArtEinnahme = QStringLiteral("E");
const QString kArtAusgabe = QStringLiteral("A");
const QString kArtStorno = QStringLiteral("S");

// Income less expense of the bookings that the condition selects (its parameters in params).
Money balanceWhere(FbConnection &db, const QString &condition, const QVariantMap &params)
{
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
    if (IsDateSet(periodStart))
        return balanceWhere(db, QStringLiteral("(BenutzerID=:PID) AND (Datum>=:Datum)"),
                            {{QStringLiteral("PID"), pupilID}, {QStringLiteral("Datum"), periodStart}});
    return balanceWhere(db, QStringLiteral("(BenutzerID=:PID) AND (Datum IS NOT NULL)"),
                        {{QStringLiteral("PID"), pupilID}});
}

Money AccountBalance(FbConnection &db, const QDate &date, int accountID)
{
    if (!date.isValid())
        return Money();
    QVariantMap params{{QStringLiteral("Datum"), date}};
    QString condition = QStringLiteral("(Datum<=:Datum)");
    if (accountID >= 0) {
        condition += QStringLiteral(" AND (Konto=:KontoID)");
        params.insert(QStringLiteral("KontoID"), accountID);
    }
    return balanceWhere(db, condition, params);
}

std::optional<TQVBooking> ReadBooking(FbConnection &db, int bookingID)
{
    FbQuery q(db, QStringLiteral(
                      "SELECT Datum, Person, Buchungstext, Betrag, BenutzerID FROM Konto WHERE (ID=:ID)"));
    q.setParam(QStringLiteral("ID"), bookingID);
    q.open();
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
            if (action == TQVBookingAction::Delete)
                changed = db.execute(QStringLiteral("DELETE FROM Konto WHERE (ID=:ID)"),
                                     {{QStringLiteral("ID"), bookingID}});
            else
                changed =
                    db.execute(QStringLiteral("UPDATE Konto SET Art=:Art WHERE (ID=:ID)"),
                               {{QStringLiteral("Art"), kArtStorno}, {QStringLiteral("ID"), bookingID}});
            if (changed == 0) {
                result.outcome = TQVBookingChangeResult::NotFound;
                return;
            }
            result.outcome = TQVBookingChangeResult::Done;
            if (affectsPupil) {
                result.balance = PupilBalance(db, pid, periodStart);
                db.execute(QStringLiteral("UPDATE Benutzer SET Kontostand=:Kontostand WHERE (ID=:ID)"),
                           {{QStringLiteral("Kontostand"), QVariant::fromValue(result.balance)},
                            {QStringLiteral("ID"), pid}});
                result.pupilID = pid;
            }
        });
    } catch (const FbError &e) {
        result = TQVBookingChangeResult();
        result.outcome = TQVBookingChangeResult::Failed;
        result.error = e;
    }
    return result;
}
