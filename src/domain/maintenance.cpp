/*
 * Carries out the bulk maintenance changes on the school database. Most of them are one UPDATE or
 * DELETE handed to runOne, which wraps it in FbRunWithRetry so that a conflict with another desk
 * runs the statement again, and which reports the rows changed. Clearing the lending log runs
 * three statements as one retried unit and ends with the title recount it shares with the lending
 * bookings. The fee recalculation walks the open title table instead: each row is posted through
 * the table on a savepoint of its own, with the table's error hooks set to fail, so refused rows
 * are counted and named rather than asked about.
 */
#include "domain/maintenance.h"

#include "firebird/fbconnection.h"
#include "firebird/fberror.h"
#include "firebird/fbretry.h"
#include "firebird/fbtable.h"
#include "firebird/fbtransaction.h"
#include "domain/lending/lendingbookings.h"

#include <QtCore/QScopeGuard>
#include <QtCore/QVariant>

using kx::db::FbConnection;
using kx::db::FbError;
using kx::db::FbErrorKind;
using kx::db::FbTable;
using kx::db::FbTransaction;

namespace {

// One statement in a transaction of its own, run again after an update conflict with another
// desk that changed one of the rows meanwhile.
TQVMaintenanceResult runOne(FbConnection &db, const QString &sql, const QVariantMap &params = {})
{
    TQVMaintenanceResult r;
    // r.changed is assigned, not added to, so after a rerun it holds the count of the last run and
    // not the sum of all attempts.
    kx::db::FbRunWithRetry(db, [&] { r.changed = db.execute(sql, params); });
    return r;
}

} // namespace

TQVMaintenanceResult TeilnahmeEntfernen(FbConnection &db)
{
    return runOne(db,
                  QStringLiteral("UPDATE Benutzer SET LMA_Anmeldung=:LMAnmeldung, LMA_Bezahlt=:LMBezahlt, "
                                 "LMA_Zahlbetrag=100"),
                  {{QStringLiteral("LMAnmeldung"), false}, {QStringLiteral("LMBezahlt"), false}});
}

TQVMaintenanceResult TeilnahmeAnkreuzen(FbConnection &db)
{
    return runOne(db, QStringLiteral("UPDATE Benutzer SET LMA_Anmeldung=:LMAnmeldung"),
                  {{QStringLiteral("LMAnmeldung"), true}});
}

TQVMaintenanceResult BankeinzugEntfernen(FbConnection &db)
{
    return runOne(db, QStringLiteral("UPDATE Benutzer SET Bankeinzug=:MBankeinzug"),
                  {{QStringLiteral("MBankeinzug"), false}});
}

TQVMaintenanceResult BezahltEntfernen(FbConnection &db)
{
    return runOne(db, QStringLiteral("UPDATE Benutzer SET LMA_Bezahlt=:LMABezahlt"),
                  {{QStringLiteral("LMABezahlt"), false}});
}

TQVMaintenanceResult BankeinzugBezahltSetzen(FbConnection &db)
{
    return runOne(db, QStringLiteral("UPDATE Benutzer SET LMA_Bezahlt=:LMABezahlt WHERE Bankeinzug=:MBankeinzug"),
                  {{QStringLiteral("LMABezahlt"), true}, {QStringLiteral("MBankeinzug"), true}});
}

TQVMaintenanceResult EntgeltzahlungSetzen(FbConnection &db, int prozent)
{
    return runOne(db, QStringLiteral("UPDATE Benutzer SET LMA_Zahlbetrag=:Zahlung"),
                  {{QStringLiteral("Zahlung"), prozent}});
}

TQVMaintenanceResult AusleihvorgaengeLoeschen(FbConnection &db)
{
    TQVMaintenanceResult r;
    // The DELETE, the copy reset and the recount form one unit: a conflict in any of them runs all
    // three again. Only the DELETE's count goes into the result.
    kx::db::FbRunWithRetry(db, [&] {
        r.changed = db.execute(QStringLiteral("DELETE FROM Ausleihe"));
        db.execute(QStringLiteral("UPDATE Bestand SET Status=:Status, Ausleihdatum=NULL, Rueckgabedatum=NULL, "
                                  "GRDatum=NULL, BenutzerID=NULL"),
                   {{QStringLiteral("Status"), QStringLiteral("V")}});
        // Every copy is available now: titles with copies that were retired count them again.
        RecountTitleCounters(db, nullptr);
    });
    return r;
}

int VorbestellungJahr(const QString &lmaSchuljahr)
{
    bool ok = false;
    // Only the first four characters are read: "2023/2024" gives 2023, while "23/24" gives "23/2",
    // which is no number, so the result is 0.
    const int year = lmaSchuljahr.left(4).toInt(&ok);
    return ok ? year : 0;
}

TQVMaintenanceResult VorbestellungenLoeschen(FbConnection &db, const QString &lmaSchuljahr)
{
    return runOne(db, QStringLiteral("DELETE FROM Vorbestellungen WHERE Schuljahr=:SJ"),
                  {{QStringLiteral("SJ"), VorbestellungJahr(lmaSchuljahr)}});
}

QDate AlteBuchungenVorgabe(const QDate &today)
{
    // QDate::addYears moves the 29th of February to the 28th when the year has no leap day.
    return today.addYears(-2);
}

TQVMaintenanceResult BuchungenLoeschenVor(FbConnection &db, const QDate &vor)
{
    // The check comes before any statement, so an invalid date leaves the database untouched.
    if (!vor.isValid())
        throw FbError(FbErrorKind::InvalidValue, QStringLiteral("Ungültiges Datum"));
    return runOne(db, QStringLiteral("DELETE FROM Konto WHERE Datum < :Datum"), {{QStringLiteral("Datum"), vor}});
}

Money Leihgebuehr(Money kaufpreis, int leihdauer, int faktorE, int faktorM)
{
    // A lending period of 0 (also what LeihgebuehrenNeuBerechnen passes for a NULL Leihdauer) or 1
    // takes faktorE; 2 and above take faktorM. With half-even rounding, an unrounded fee of 6.175
    // becomes 6.18 and 6.165 becomes 6.16.
    const int faktor = leihdauer < 2 ? faktorE : faktorM;
    return kaufpreis.mulDiv(faktor, 100).rounded(2, RoundingMode::HalfEven);
}

TQVMaintenanceResult LeihgebuehrenNeuBerechnen(FbConnection &db, FbTable &titel, int faktorE, int faktorM)
{
    TQVMaintenanceResult r;
    // A closed table gives an empty result, and nothing is read or written.
    if (!titel.isActive())
        return r;
    // A pending edit of the user is written before the rows are read again, so it is neither lost
    // nor mixed into the recalculation.
    if (titel.isEditing())
        titel.post();
    titel.refresh(); // the rows as they are now, with the filter in force
    // Remembers the current row's ID so the user lands on the same title afterwards. An empty
    // table gives an invalid QVariant, and then no row is located.
    const QVariant keepRow = titel.isEmpty() ? QVariant() : titel.value(QStringLiteral("ID"));
    // A row that fails is counted here instead of asking the user for each one.
    const FbTable::ErrorHook oldPost = titel.onPostError;
    const FbTable::ErrorHook oldEdit = titel.onEditError;
    // The guard puts the caller's hooks back on every way out, also when an exception leaves the
    // function.
    const auto restore = qScopeGuard([&] {
        titel.onPostError = oldPost;
        titel.onEditError = oldEdit;
    });
    titel.onPostError = [](FbTable &, const FbError &) { return FbTable::ErrorAction::Fail; };
    titel.onEditError = [](FbTable &, const FbError &) { return FbTable::ErrorAction::Fail; };

    {
        // The per-row commits below only end their savepoints; the fees become permanent with
        // tx.commit after the loop.
        FbTransaction tx(db);
        for (titel.first(); !titel.eof(); titel.next()) {
            const QString name = titel.field(QStringLiteral("ID")).asString() + u' ' +
                                 titel.field(QStringLiteral("Titel")).asString();
            // each row on a savepoint of its own: a refused row leaves nothing behind
            FbTransaction row(db);
            QString reason;
            try {
                titel.edit();
                const kx::db::FbValue dauer = titel.field(QStringLiteral("Leihdauer"));
                const Money fee = Leihgebuehr(titel.field(QStringLiteral("Kaufpreis")).asMoney(),
                                              dauer.isNull() ? 0 : dauer.asInt(), faktorE, faktorM);
                titel.setValue(QStringLiteral("Verleihpreis"), QVariant::fromValue(fee));
                // A post that returns false without throwing is also refused. It gets no reason,
                // so only "ID Titel" is listed.
                if (titel.post()) {
                    row.commit();
                    ++r.changed;
                    continue;
                }
            } catch (const FbError &e) {
                reason = e.message();
            }
            // Leaves edit mode before the rollback so that the next row's edit starts from a clean
            // state.
            if (titel.isEditing())
                titel.cancel();
            row.rollback();
            ++r.refused;
            r.refusedRows << (reason.isEmpty() ? name : name + QStringLiteral(": ") + reason);
        }
        tx.commit();
    }
    // Read again so the view shows the new Verleihpreis values, then go back to the row remembered
    // before.
    titel.refresh();
    if (keepRow.isValid())
        titel.locateKey(keepRow);
    return r;
}
