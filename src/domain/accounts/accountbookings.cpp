/*
 * Writes single fee-account bookings together with the pupil balances and paid marks they change,
 * and offers lookups for account names, fee categories, pupil fees and category sums.
 * SaveAccountBooking wraps SaveAccountBookingIn in a retry run. That routine locks the involved
 * pupils' rows in ascending ID order and then inserts or updates the Konto row. A new booking
 * shifts the stored balance by its signed amount. A changed one has each involved pupil's balance
 * recounted through StorePupilBalance, which then calls StorePupilPaidMark on the stored balance.
 */
#include "domain/accounts/accountbookings.h"

#include "base/lendingvalues.h"
#include "base/paidmark.h"
#include "base/qvdate.h"
#include "domain/accountoperations.h"
#include "firebird/fbconnection.h"
#include "firebird/fbquery.h"
#include "firebird/fbretry.h"

#include <algorithm>

using namespace kx::db;

// Built once on the first call; the index is the value bindBooking stores in Konto's Konto column.
const QStringList &MoneyAccountNames()
{
    static const QStringList names{QStringLiteral("Bargeld"), QStringLiteral("Bankkonto"), QStringLiteral("Konto 2"),
                                   QStringLiteral("Konto 3"), QStringLiteral("Konto 4"),   QStringLiteral("Konto 5"),
                                   QStringLiteral("Konto 6")};
    return names;
}

bool IsFeeCategory(const QString &kategorie, const QString &bzLeihpreis)
{
    // An empty bzLeihpreis never matches, not even an empty category; all three comparisons are
    // exact and case-sensitive.
    return (!bzLeihpreis.isEmpty() && kategorie == bzLeihpreis) || kategorie == QLatin1String("Ausleihentgelt") ||
           kategorie == QStringLiteral("Lernmittelgebühr");
}

namespace {

// Locks the pupil's row until the transaction ends; false when there is no such pupil.
bool lockPupil(FbConnection &db, int pid)
{
    // close ends the cursor only; the row lock from WITH LOCK stays until the transaction ends.
    FbQuery q(db, QStringLiteral("SELECT ID FROM Benutzer WHERE ID=:PID WITH LOCK"));
    q.setParam(QStringLiteral("PID"), pid);
    q.open();
    const bool found = !q.eof();
    q.close();
    return found;
}

bool inPeriod(const QDate &date, const QDate &periodStart)
{
    // With an unset start any valid date is in the period; an undated booking never is.
    if (!IsDateSet(periodStart))
        return date.isValid();
    return date.isValid() && date >= periodStart;
}

QString cut(const QString &text, int width)
{
    // Trims first, then cuts: "  Miete März  " with width 5 gives "Miete".
    const QString t = text.trimmed();
    return t.size() > width ? t.left(width) : t;
}

void bindBooking(FbQuery &q, const TQVAccountBookingInput &in)
{
    // A negative account index is stored as NULL.
    if (in.konto >= 0)
        q.setParam(QStringLiteral("Konto"), in.konto);
    else
        q.setNull(QStringLiteral("Konto"));
    q.setParam(QStringLiteral("Datum"), in.datum);
    q.setParam(QStringLiteral("Kategorie"), cut(in.kategorie, 20));
    q.setParam(QStringLiteral("Belegnummer"), cut(in.belegnummer, 20));
    q.setParam(QStringLiteral("Buchungstext"), cut(in.buchungstext, 200));
    q.setParam(QStringLiteral("Person"), cut(in.person, 100));
    q.setMoney(QStringLiteral("Betrag"), in.betrag);
    // Only the first character of the trimmed, upper-cased kind is stored: " e" becomes "E", and
    // an empty kind stays empty. BenutzerID and ID are left for the caller to bind.
    q.setParam(QStringLiteral("Art"), in.art.trimmed().toUpper().left(1));
}

} // namespace

bool PupilExists(FbConnection &db, int pupilID)
{
    // IDs of 0 or less are refused without a query; otherwise a found row gives a valid value.
    return pupilID > 0 && db.selectValue(QStringLiteral("SELECT 1 FROM Benutzer WHERE ID=:PID"),
                                         {{QStringLiteral("PID"), pupilID}})
                              .isValid();
}

Money PupilFee(FbConnection &db, int pupilID)
{
    FbQuery q(db);
    q.addSql(QStringLiteral("SELECT s.Lernmittelpaket, s.LMA_Entgelt, s.LMA_Zahlbetrag, p.LPreis"));
    // The LEFT JOIN keeps the pupil when the package number has no LMP row; the price column is
    // then NULL.
    q.addSql(QStringLiteral("FROM Benutzer s LEFT JOIN LMP p ON (p.NR=s.Lernmittelpaket)"));
    q.addSql(QStringLiteral("WHERE s.ID=:PID"));
    q.setParam(QStringLiteral("PID"), pupilID);
    q.open();
    // No such pupil: fee 0.
    if (q.eof())
        return Money();
    // A nonzero package passes the package price through ApplyZahlbetrag with the pupil's
    // LMA_Zahlbetrag, giving 0 when the package row is missing. Package 0 takes the pupil's own
    // LMA_Entgelt.
    if (q.field(0).asInt() != 0)
        return q.field(3).isNull() ? Money() : ApplyZahlbetrag(q.field(3).asMoney(), q.field(2).asInt());
    return q.field(1).asMoney();
}

bool StorePupilPaidMark(FbConnection &db, int pupilID)
{
    // Reads the stored Kontostand, not a fresh sum, so the caller must write the balance first, as
    // StorePupilBalance and the insert path of SaveAccountBookingIn do.
    FbQuery q(db, QStringLiteral("SELECT LMA_Zahlbetrag, LMA_Anmeldung, Kontostand FROM Benutzer WHERE ID=:PID"));
    q.setParam(QStringLiteral("PID"), pupilID);
    q.open();
    if (q.eof())
        return false;
    const bool paid = PupilPaidMark(PupilFee(db, pupilID), q.field(2).asMoney(), q.field(0).asInt(),
                                    q.field(1).asBool());
    q.close();
    db.execute(QStringLiteral("UPDATE Benutzer SET LMA_Bezahlt=:Bezahlt WHERE ID=:PID"),
               {{QStringLiteral("Bezahlt"), paid}, {QStringLiteral("PID"), pupilID}});
    return true;
}

Money StorePupilBalance(FbConnection &db, int pupilID, const QDate &periodStart)
{
    // A missing pupil returns 0 and writes nothing; the lock also serialises this sum with other
    // desks.
    if (!lockPupil(db, pupilID))
        return Money();
    const Money balance = PupilBalance(db, pupilID, periodStart);
    db.execute(QStringLiteral("UPDATE Benutzer SET Kontostand=:Kontostand WHERE ID=:PID"),
               {{QStringLiteral("Kontostand"), QVariant::fromValue(balance)}, {QStringLiteral("PID"), pupilID}});
    StorePupilPaidMark(db, pupilID);
    return balance;
}

TQVAccountBookingResult SaveAccountBookingIn(FbConnection &db, const TQVAccountBookingInput &input,
                                             const QDate &periodStart)
{
    TQVAccountBookingResult result;
    // Any ID of 0 or less means no pupil and becomes -1.
    const int newPupil = input.benutzerID > 0 ? input.benutzerID : -1;
    int oldPupil = -1;
    if (input.bookingID >= 0) {
        // COALESCE turns a NULL pupil into 0, so an invalid value can only mean the booking row is
        // gone, which gives NotFound.
        const QVariant v = db.selectValue(QStringLiteral("SELECT COALESCE(BenutzerID, 0) FROM Konto WHERE ID=:ID"),
                                          {{QStringLiteral("ID"), input.bookingID}});
        if (!v.isValid()) {
            result.outcome = TQVAccountBookingResult::NotFound;
            return result;
        }
        oldPupil = v.toInt() > 0 ? v.toInt() : -1;
    }
    // the pupils' rows first, in one order: the sums below see every other desk's bookings
    QList<int> locked;
    // Old and new pupil are deduplicated and sorted, so old pupil 12 and new pupil 7 lock 7 first,
    // then 12, whichever desk runs this.
    for (int pid : {oldPupil, newPupil}) {
        if (pid > 0 && !locked.contains(pid))
            locked << pid;
    }
    std::sort(locked.begin(), locked.end());
    for (int pid : std::as_const(locked)) {
        // A vanished old pupil is tolerated; only a missing new pupil stops the save, and that
        // happens before anything is written.
        if (!lockPupil(db, pid) && pid == newPupil) {
            result.outcome = TQVAccountBookingResult::NoSuchPupil;
            return result;
        }
    }

    if (input.bookingID < 0) {
        FbQuery ins(db);
        ins.addSql(QStringLiteral("INSERT INTO Konto (Konto, Datum, Kategorie, Belegnummer, Buchungstext, Person,"
                                  " Betrag, Art, BenutzerID)"));
        ins.addSql(QStringLiteral("VALUES (:Konto, :Datum, :Kategorie, :Belegnummer, :Buchungstext, :Person,"
                                  " :Betrag, :Art, :BenutzerID) RETURNING ID"));
        bindBooking(ins, input);
        if (newPupil > 0)
            ins.setParam(QStringLiteral("BenutzerID"), newPupil);
        else
            ins.setNull(QStringLiteral("BenutzerID"));
        ins.exec();
        result.bookingID = ins.field(0).asInt();
        const QString art = input.art.trimmed().toUpper();
        // The stored balance is shifted, not recounted: a 10.00 expense adds -10.00, and a NULL
        // balance counts as 0. Bookings outside the period or of another kind leave it alone.
        if (newPupil > 0 && inPeriod(input.datum, periodStart) && (art == QLatin1String("E") || art == QLatin1String("A"))) {
            const Money delta = art == QLatin1String("E") ? input.betrag : -input.betrag;
            db.execute(QStringLiteral("UPDATE Benutzer SET Kontostand=COALESCE(Kontostand, 0) + CAST(:Betrag AS NUMERIC(18,4))"
                                      " WHERE ID=:PID"),
                       {{QStringLiteral("Betrag"), QVariant::fromValue(delta)}, {QStringLiteral("PID"), newPupil}});
            StorePupilPaidMark(db, newPupil);
            result.pupils << newPupil;
        }
        result.outcome = TQVAccountBookingResult::Saved;
        return result;
    }

    FbQuery upd(db);
    upd.addSql(QStringLiteral("UPDATE Konto SET Konto=:Konto, Datum=:Datum, Kategorie=:Kategorie,"
                              " Belegnummer=:Belegnummer, Buchungstext=:Buchungstext, Person=:Person,"
                              " Betrag=:Betrag, Art=:Art"));
    // Without a new pupil the SET leaves out BenutzerID, so the booking keeps its pupil.
    if (newPupil > 0)
        upd.addSql(QStringLiteral(", BenutzerID=:BenutzerID"));
    upd.addSql(QStringLiteral("WHERE ID=:ID RETURNING OLD.BenutzerID"));
    bindBooking(upd, input);
    if (newPupil > 0)
        upd.setParam(QStringLiteral("BenutzerID"), newPupil);
    upd.setParam(QStringLiteral("ID"), input.bookingID);
    // No row changed: the booking was deleted after the check above.
    if (upd.exec() == 0) {
        result.outcome = TQVAccountBookingResult::NotFound;
        return result;
    }
    // the pupil the row named when it was changed (another desk may have changed it meanwhile)
    const int hadPupil = upd.field(0).isNull() ? -1 : upd.field(0).asInt();
    // Balances are recounted for the locked pupils plus the pupil the row held at the update, when
    // that one differs.
    QList<int> pupils = locked;
    if (hadPupil > 0 && !pupils.contains(hadPupil))
        pupils << hadPupil;
    for (int pid : std::as_const(pupils)) {
        // A pupil deleted meanwhile is skipped and not reported in result.pupils.
        if (!PupilExists(db, pid))
            continue;
        // A full recount covers a changed date, amount, kind or pupil alike.
        StorePupilBalance(db, pid, periodStart);
        result.pupils << pid;
    }
    result.bookingID = input.bookingID;
    result.outcome = TQVAccountBookingResult::Saved;
    return result;
}

TQVAccountBookingResult SaveAccountBooking(FbConnection &db, const TQVAccountBookingInput &input,
                                           const QDate &periodStart)
{
    TQVAccountBookingResult result;
    try {
        // Each retry replaces result with the answer of the new attempt.
        FbRunWithRetry(db, [&] { result = SaveAccountBookingIn(db, input, periodStart); });
    } catch (const FbError &e) {
        // The reset outcome is Failed by default, so only the error needs setting.
        result = TQVAccountBookingResult();
        result.error = e;
    }
    return result;
}

QList<TQVCategorySum> CategorySums(FbConnection &db, const QDate &from, const QDate &to)
{
    QList<TQVCategorySum> sums;
    FbQuery q(db);
    // Only E and A rows in the inclusive date range count, and the ELSE subtracts the A amounts. A
    // range without bookings returns an empty list.
    q.addSql(QStringLiteral("SELECT Kategorie, SUM(CASE WHEN Art=:EAE THEN Betrag ELSE -Betrag END) AS Summe"));
    q.addSql(QStringLiteral("FROM Konto WHERE Datum BETWEEN :DatumVon AND :DatumBis AND Art IN (:EAE, :EAA)"));
    q.addSql(QStringLiteral("GROUP BY Kategorie ORDER BY Kategorie"));
    q.setParam(QStringLiteral("DatumVon"), from);
    q.setParam(QStringLiteral("DatumBis"), to);
    q.setParam(QStringLiteral("EAE"), QStringLiteral("E"));
    q.setParam(QStringLiteral("EAA"), QStringLiteral("A"));
    q.open();
    for (; !q.eof(); q.next())
        sums << TQVCategorySum{q.field(0).asString(), q.field(1).asMoney()};
    return sums;
}
