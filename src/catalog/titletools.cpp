/*
 * Serves the title sheet's tools: the values a copied title takes over, merging a duplicate title
 * into another, returning or retiring every lent copy of a title, and the German texts of these
 * dialogs. Merge and ReturnAllLent do their work inside FbRunWithRetry. They first lock the
 * affected Bestand rows through lockCopies and then the title rows through LockTitleRow, then
 * update and call RecountTitleCounters for the remaining title. Each resets its result at the
 * start of the lambda and turns an FbError that escapes the retry into a result that carries the
 * error.
 */
#include "catalog/titletools.h"

#include "base/money.h"
#include "domain/lending/lendingbookings.h"
#include "firebird/fbconnection.h"
#include "firebird/fbquery.h"
#include "firebird/fbretry.h"
#include "firebird/fbvalue.h"

#include <algorithm>

using namespace kx::db;

namespace {

// The copies of the title (with that status, or all) locked, as a desk locks the copy it books.
void lockCopies(FbConnection &db, int tid, const QString &status)
{
    // The locking SELECT is opened and closed straight away; opening it takes the row locks, which
    // WITH LOCK holds until the transaction ends, so no row needs to be read.
    FbQuery q(db);
    q.addSql(QStringLiteral("SELECT ID FROM Bestand WHERE TitelID=:TID"));
    // An empty status locks every copy of the title.
    if (!status.isEmpty()) {
        q.addSql(QStringLiteral("AND Status=:Status"));
        q.setParam(QStringLiteral("Status"), status);
    }
    q.addSql(QStringLiteral("WITH LOCK"));
    q.setParam(QStringLiteral("TID"), tid);
    q.open();
    q.close();
}

} // namespace

QStringList TQVTitleTools::CopiedFields()
{
    return {QStringLiteral("Systematikgruppe"), QStringLiteral("Titel"),         QStringLiteral("Untertitel"),
            QStringLiteral("Reihe"),            QStringLiteral("VerlagID"),      QStringLiteral("Verfasser"),
            QStringLiteral("Erscheinungsjahr"), QStringLiteral("Auflage"),       QStringLiteral("ISBN"),
            QStringLiteral("Bestellnummer"),    QStringLiteral("HaupttitelID"),  QStringLiteral("Fachbereich"),
            QStringLiteral("Jahrgangstufen"),   QStringLiteral("Jahrgang_Von"),  QStringLiteral("Jahrgang_Bis"),
            QStringLiteral("Kaufpreis")};
}

QVariantMap TQVTitleTools::CopiedValues(const QVariantMap &current)
{
    QVariantMap out;
    for (const QString &f : CopiedFields()) {
        // A zero or unreadable price leaves Kaufpreis out of the map instead of copying 0.
        if (f == QLatin1String("Kaufpreis")) {
            const Money price = FbValue(current.value(f)).asMoney(); // 0 when unreadable
            if (price > Money())
                out.insert(f, QVariant::fromValue(price));
            continue;
        }
        // Other fields are copied as they are; a field missing from current becomes a null
        // QVariant through QMap::value.
        out.insert(f, current.value(f));
    }
    return out;
}

QString TQVTitleTools::CopyQuestionText(int tid)
{
    return QStringLiteral("Unter einer neuen TID wird ein neuer Titel mit den Eigenschaften von TID \"%1\" angelegt.")
        .arg(tid);
}

int TQVTitleTools::MergeTarget(const QString &typed)
{
    bool ok = false;
    const int n = typed.trimmed().toInt(&ok);
    // " 42 " gives 42, "0" gives 0, and "abc" or "-3" give -1.
    return ok && n >= 0 ? n : -1;
}

TQVMergeResult TQVTitleTools::Merge(FbConnection &db, int oldTid, int newTid)
{
    TQVMergeResult r;
    // Refused before any database access.
    if (oldTid == newTid) {
        r.outcome = TQVMergeResult::SameTitle;
        return r;
    }
    try {
        FbRunWithRetry(db, [&] {
            // The lambda may run again after a retry, so counts from an earlier attempt are
            // cleared.
            r = TQVMergeResult();
            // the copies first, then both titles in one order, as every routine that moves copies
            lockCopies(db, oldTid, QString());
            LockTitleRow(db, std::min(oldTid, newTid));
            LockTitleRow(db, std::max(oldTid, newTid));
            // The target is checked only after the locks are held. A missing target leaves the
            // lambda with NoSuchTitle before anything is changed.
            if (!db.selectValue(QStringLiteral("SELECT 1 FROM Titel WHERE ID=:TID"), {{QStringLiteral("TID"), newTid}})
                     .isValid()) {
                r.outcome = TQVMergeResult::NoSuchTitle;
                return;
            }
            FbQuery move(db);
            move.addSql(QStringLiteral("UPDATE Bestand "));
            move.addSql(QStringLiteral("SET TitelID=:TIDNew"));
            move.addSql(QStringLiteral("WHERE TitelID=:TIDOld"));
            move.setParam(QStringLiteral("TIDNew"), newTid);
            move.setParam(QStringLiteral("TIDOld"), oldTid);
            // exec returns the number of rows changed.
            r.moved = int(move.exec());
            const QVariantMap tids{{QStringLiteral("TIDOld"), oldTid}, {QStringLiteral("TIDNew"), newTid}};
            // order lines, lending log and pre-orders follow, or no view would show them again;
            // a pupil who pre-ordered both titles for a school year keeps one pre-order
            r.orderLines = int(db.execute(QStringLiteral("UPDATE LMBestelldaten SET TID=:TIDNew WHERE TID=:TIDOld"), tids));
            r.logRows = int(db.execute(QStringLiteral("UPDATE Ausleihe SET TitelID=:TIDNew WHERE TitelID=:TIDOld"), tids));
            // These duplicates are deleted before the update below, so that update cannot give
            // newTid two pre-orders of one pupil for one school year. IS NOT DISTINCT FROM also
            // treats a null PID or Schuljahr as equal to null.
            db.execute(QStringLiteral("DELETE FROM Vorbestellungen v WHERE v.TID=:TIDOld AND EXISTS (SELECT 1 FROM "
                                      "Vorbestellungen w WHERE w.TID=:TIDNew AND w.PID IS NOT DISTINCT FROM v.PID "
                                      "AND w.Schuljahr IS NOT DISTINCT FROM v.Schuljahr)"),
                       tids);
            r.preOrders = int(db.execute(QStringLiteral("UPDATE Vorbestellungen SET TID=:TIDNew WHERE TID=:TIDOld"), tids));
            // The old title is deleted only after every row naming it has been moved.
            FbQuery del(db, QStringLiteral("DELETE FROM Titel WHERE ID=:TIDOld"));
            del.setParam(QStringLiteral("TIDOld"), oldTid);
            del.exec();
            const QList<int> target{newTid};
            // Only newTid is recounted, because oldTid no longer exists.
            RecountTitleCounters(db, &target);
            r.outcome = TQVMergeResult::Merged;
        });
    } catch (const FbError &e) {
        // Partial counts of a failed attempt are discarded, so a Failed result reports only the
        // error.
        r = TQVMergeResult();
        r.outcome = TQVMergeResult::Failed;
        r.error = e;
    }
    return r;
}

QString TQVTitleTools::MergePrompt(int oldTid)
{
    return QStringLiteral("Alle Exemplare von TID %1 verschieben zu TID").arg(oldTid);
}

QString TQVTitleTools::MergeQuestionText(int oldTid, int newTid)
{
    return QStringLiteral("Der Titel TID %1 wird gelöscht und alle Exemplare der TID %2 zugeordnet<br><br>"
                          "(Dies kann erforderlich sein, wenn ein Titel unter unterschiedlichen TIDs doppelt "
                          "eingegeben wurde.)")
        .arg(oldTid)
        .arg(newTid);
}

QString TQVTitleTools::MergeDoneText(int oldTid, int newTid)
{
    return QStringLiteral("TID %1 wurde gelöscht.<br>Alle Exemplare sind jetzt unter der TID %2 gespeichert.<br><br>"
                          "Wenn der Titel mit der alten TID %1 in Lernmittelpaketen verwendet wurde, müssen Sie die "
                          "entsprechenden Pakete von Hand anpassen.")
        .arg(oldTid)
        .arg(newTid);
}

TQVReturnAllResult TQVTitleTools::ReturnAllLent(FbConnection &db, int tid, bool retire, const QDate &today)
{
    TQVReturnAllResult r;
    try {
        FbRunWithRetry(db, [&] {
            r = TQVReturnAllResult();
            // Only copies with status "L" are locked, which are the rows the update below changes.
            lockCopies(db, tid, QStringLiteral("L"));
            LockTitleRow(db, tid);
            FbQuery u(db);
            u.addSql(QStringLiteral("Update bestand"));
            u.addSql(QStringLiteral("SET BenutzerID=NULL"));
            u.addSql(QStringLiteral(", Ausleihdatum=NULL"));
            if (retire) {
                u.addSql(QStringLiteral(", Status=:StatusA"));
                u.addSql(QStringLiteral(", Zustand=:ZustandS"));
                u.addSql(QStringLiteral(", Abgangsdatum=:Abdatum"));
                u.setParam(QStringLiteral("StatusA"), QStringLiteral("A"));
                u.setParam(QStringLiteral("ZustandS"), QStringLiteral("S"));
                // An invalid date falls back to the current date.
                u.setParam(QStringLiteral("Abdatum"), today.isValid() ? today : QDate::currentDate());
            } else {
                u.addSql(QStringLiteral(", Status=:StatusV"));
                u.addSql(QStringLiteral(", Zustand=:ZustandB"));
                u.addSql(QStringLiteral(", Abgangsdatum=NULL"));
                u.setParam(QStringLiteral("StatusV"), QStringLiteral("V"));
                u.setParam(QStringLiteral("ZustandB"), QStringLiteral("B"));
            }
            // r.count is the number of lent copies changed, 0 when none were lent.
            u.addSql(QStringLiteral("WHERE TitelID=:TID AND Status=:StatusL"));
            u.setParam(QStringLiteral("TID"), tid);
            u.setParam(QStringLiteral("StatusL"), QStringLiteral("L"));
            r.count = int(u.exec());
            const QList<int> titles{tid};
            RecountTitleCounters(db, &titles);
            r.ok = true;
        });
    } catch (const FbError &e) {
        // On failure ok stays false and count is 0.
        r = TQVReturnAllResult();
        r.error = e;
    }
    return r;
}

QString TQVTitleTools::ReturnAllQuestionText(int tid)
{
    return QStringLiteral("<B>Alle ausgeliehenen Lernmittelexemplare des Titels %1 werden komplett zurückgenommen "
                          "oder wegen Schaden/Verlust direkt ausgemustert.</B><br><br>"
                          "(Bei dieser vereinfachten Rückgabe werden keine Ersatzansprüche erstellt.)</B><br><br>"
                          "Wenn Sie einzelne Lernmittel zurücknehmen möchten, verwenden Sie stattdessen die normale "
                          "Rückgabefunktion \"Ausleihe>Rückgabe\"")
        .arg(tid);
}

QString TQVTitleTools::ReturnAllButtons()
{
    // Three button captions joined by "|": take back, retire, cancel.
    return QStringLiteral("Alle Lernmittel zurücknehmen|Alle Lernmittel ausmustern (Schaden/Verlust)|Abbrechen");
}
