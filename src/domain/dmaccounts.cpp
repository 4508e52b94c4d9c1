// The data module's routines for pupils, fees, balances, bookings and the program-wide lists.

#include "domain/data.h"

#include "domain/accountoperations.h"

#include "base/paidmark.h"
#include "base/qvdate.h"
#include "base/qvtext.h"
#include "base/version.h"
#include "domain/dataerror.h"
#include "domain/dbstatus.h"
#include "firebird/dbhelpers.h"
#include "domain/qvkornalis.h"
#include "domain/qvlmpakete.h"
#include "domain/prompts.h"
#include "firebird/fbquery.h"
#include "firebird/fbretry.h"
#include "firebird/fbtable.h"
#include "firebird/fbtransaction.h"

#include <QtCore/QSet>

#include <algorithm>
#include <limits>

using namespace kx::db;

namespace {

const QString kAbgang = QStringLiteral("<AB>");

QDate periodStart()
{
    return LendingParams ? LendingParams->LMABeginn : QDate();
}

bool strictPaymentCheck()
{
    return LendingParams ? LendingParams->KontoCheck : true;
}

// The fee of a pupil row: the package's fee at the payment percentage, or the pupil's own fee.
Money feeOf(const FbQuery &row)
{
    const int paket = row.field(QStringLiteral("Lernmittelpaket")).asInt();
    if (paket != 0) {
        TQVLMPakete fallback;
        TQVLMPakete &pakete = PackageList ? *PackageList : fallback;
        return pakete.GetLMPaketEntgelt(paket, row.field(QStringLiteral("LMA_Zahlbetrag")).asInt());
    }
    return row.field(QStringLiteral("LMA_Entgelt")).asMoney();
}

// A pending edit of the pupil grid is saved before a bulk change; when that fails the edit is
// given up.
void postPendingPupil(FbTable *table)
{
    if (!table || !table->isActive() || !table->isEditing())
        return;
    try {
        if (!table->post())
            table->cancel();
    } catch (const FbError &) {
        table->cancel();
    }
}

// Locks the pupil's row until the transaction ends. Balance routines take it before they read
// the bookings: a desk that changed the pupil's bookings meanwhile then makes the lock fail with
// a conflict (and FbRunWithRetry runs the work again after its commit), and a desk that comes
// later waits, so the sum and the stored balance always see the same bookings.
void lockPupil(FbConnection &db, int pid)
{
    FbQuery q(db, QStringLiteral("SELECT ID FROM Benutzer WHERE ID=:PID WITH LOCK"));
    q.setParam(QStringLiteral("PID"), pid);
    q.open();
    q.close();
}

QStringList &statusList(QStringList TQVDBStatus::*member, QStringList &fallback)
{
    return DBStatus ? DBStatus->*member : fallback;
}

// Whether IX_TITEL_SCHULFORM is there and active: a school opened while other workstations had it
// open, or a read-only one, may still lack an index the layout gained. Asked once per attachment.
bool titelSchulformIndexUsable(FbConnection &db)
{
    static const QString fact = QStringLiteral("TitelSchulformIndex");
    const QVariant known = db.layoutFact(fact);
    if (known.isValid())
        return known.toBool();
    const bool usable = db.selectValue(QStringLiteral("SELECT 1 FROM RDB$INDICES WHERE RDB$INDEX_NAME=:I"
                                                      " AND COALESCE(RDB$INDEX_INACTIVE, 0)=0"),
                                       {{QStringLiteral("I"), QStringLiteral("IX_TITEL_SCHULFORM")}})
                            .isValid();
    db.setLayoutFact(fact, usable);
    return usable;
}

// Fills a DBStatus list with the distinct non-empty values of a column.
QStringList fillDistinct(FbConnection &db, QStringList TQVDBStatus::*member, const QString &table,
                         const QString &field)
{
    QStringList fallback;
    QStringList &list = statusList(member, fallback);
    list.clear();
    QStringList values;
    FillDistinctValues(db, table, field, values, QStringLiteral("<kein Leerstring>"), false);
    list = values;
    return list;
}

// The distinct dates of a table's column Datum from `from` to `to` (both included), newest
// first, found through the date index one date at a time (MIN over an ascending index, MAX
// over a descending one): each step reads one index entry, so the cost follows the number of
// dates, not of rows. yearly: one date per year. The steps run in one statement (a recursive
// query: each step the next date beyond the last found), at most 1,000 of them per statement
// (the engine allows 1,024); a longer list goes on with the next statement.
QList<QDate> distinctDates(FbConnection &db, const QString &table, bool descendingIndex, const QDate &from,
                           const QDate &to, bool yearly)
{
    constexpr int kSteps = 1000;
    QList<QDate> dates;
    FbTransaction tx(db, FbIsolation::ReadCommittedReadOnly);
    FbQuery q(db);
    // the table is one of the fixed names of the callers
    const QString agg = descendingIndex ? QStringLiteral("MAX") : QStringLiteral("MIN");
    // the range of the next step beyond the date d.Tag found last, and when to stop. The moving
    // end of the range is the only bound on its side: beside a second one on the same side the
    // engine would start the index walk at the fixed one and read every date up to the last
    // found at every step.
    const QString firstOfYear = QStringLiteral("(d.Tag - EXTRACT(YEARDAY FROM d.Tag))");
    QString next, more;
    if (descendingIndex) {
        next = QStringLiteral("(a.Datum >= :Von) AND ") +
               (yearly ? QStringLiteral("(a.Datum <= %1 - 1)").arg(firstOfYear) : QStringLiteral("(a.Datum <= d.Tag - 1)"));
        more = yearly ? QStringLiteral("EXTRACT(YEAR FROM d.Tag) > EXTRACT(YEAR FROM CAST(:Von AS DATE))")
                      : QStringLiteral("d.Tag > CAST(:Von AS DATE)");
    } else {
        next = (yearly ? QStringLiteral("(a.Datum >= DATEADD(1 YEAR TO %1))").arg(firstOfYear)
                       : QStringLiteral("(a.Datum >= d.Tag + 1)")) +
               QStringLiteral(" AND (a.Datum <= :Bis)");
        more = yearly ? QStringLiteral("EXTRACT(YEAR FROM d.Tag) < EXTRACT(YEAR FROM CAST(:Bis AS DATE))")
                      : QStringLiteral("d.Tag < CAST(:Bis AS DATE)");
    }
    q.addSql(QStringLiteral("WITH RECURSIVE d (Tag, Schritt) AS ("));
    q.addSql(QStringLiteral(" SELECT %1(Datum), 1 FROM %2 WHERE (Datum >= :Von) AND (Datum <= :Bis)").arg(agg, table));
    q.addSql(QStringLiteral(" UNION ALL"));
    q.addSql(QStringLiteral(" SELECT (SELECT %1(a.Datum) FROM %2 a WHERE %3),").arg(agg, table, next));
    q.addSql(QStringLiteral("  d.Schritt + 1 FROM d WHERE d.Tag IS NOT NULL AND %1 AND d.Schritt < :Schritte)").arg(more));
    q.addSql(QStringLiteral("SELECT Tag FROM d WHERE Tag IS NOT NULL"));
    QDate lo = from;
    QDate hi = to;
    while (lo.isValid() && hi.isValid() && lo <= hi) {
        q.setParam(QStringLiteral("Von"), lo);
        q.setParam(QStringLiteral("Bis"), hi);
        q.setParam(QStringLiteral("Schritte"), kSteps);
        q.open();
        int found = 0;
        QDate d;
        for (; !q.eof(); q.next()) {
            d = q.field(0).asDate();
            dates << d;
            ++found;
        }
        q.close();
        if (found < kSteps)
            break;
        // the next statement goes on beyond the last date found
        if (descendingIndex) {
            if (d.year() <= 1 && (yearly || d.dayOfYear() == 1))
                break;
            hi = yearly ? QDate(d.year(), 1, 1).addDays(-1) : d.addDays(-1);
        } else {
            if (d.year() >= 9999 && (yearly || (d.month() == 12 && d.day() == 31)))
                break;
            lo = yearly ? QDate(d.year() + 1, 1, 1) : d.addDays(1);
        }
    }
    tx.commit();
    if (!descendingIndex)
        std::reverse(dates.begin(), dates.end());
    return dates;
}

// The years of a date column, newest first.
QStringList yearsOf(FbConnection &db, const QString &table, bool descendingIndex)
{
    TQVBusy busy;
    QStringList years;
    const QList<QDate> dates =
        distinctDates(db, table, descendingIndex, QDate(1, 1, 1), QDate(9999, 12, 31), true);
    for (const QDate &d : dates)
        years << QString::number(d.year());
    return years;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Pupil rows

void TdmData::BenutzerDatenDelete(int aBenutzerID)
{
    DataBase().execute(QStringLiteral("DELETE FROM Benutzer WHERE ID=:PID"),
                       {{QStringLiteral("PID"), aBenutzerID}});
}

void TdmData::BenutzerAlleLMRueckgabe(int aBenutzerID, const QString &AStatus, const QString &AZustand)
{
    FbQuery q(DataBase());
    q.addSql(QStringLiteral("UPDATE Bestand"));
    q.addSql(QStringLiteral("SET Status=:Status"));
    q.addSql(QStringLiteral(", Zustand=:Zustand"));
    q.addSql(QStringLiteral(", Abgangsdatum=:Datum"));
    q.addSql(QStringLiteral("WHERE BenutzerID=:PID"));
    q.setParam(QStringLiteral("Status"), AStatus);
    q.setParam(QStringLiteral("Zustand"), AZustand);
    q.setParam(QStringLiteral("Datum"), QDate::currentDate());
    q.setParam(QStringLiteral("PID"), aBenutzerID);
    q.exec();
}

void TdmData::BenutzerAusleihprotokollDelete(int aBenutzerID)
{
    DataBase().execute(QStringLiteral("DELETE FROM Ausleihe WHERE BenutzerID=:PID"),
                       {{QStringLiteral("PID"), aBenutzerID}});
}

void TdmData::BenutzerBuchungenDelete(int aBenutzerID)
{
    FbConnection &db = DataBase();
    FbRunWithRetry(db, [&] {
        lockPupil(db, aBenutzerID);
        db.execute(QStringLiteral("DELETE FROM Konto WHERE BenutzerID=:PID"), {{QStringLiteral("PID"), aBenutzerID}});
        db.execute(QStringLiteral("UPDATE Benutzer SET Kontostand=:Kontostand WHERE ID=:PID"),
                   {{QStringLiteral("Kontostand"), QVariant::fromValue(GetBenutzerkontostand(aBenutzerID))},
                    {QStringLiteral("PID"), aBenutzerID}});
    });
}

int TdmData::BenutzerAnzahlLeihExemplare(int aBenutzerID)
{
    return DataBase()
        .selectValue(QStringLiteral("SELECT COUNT(ID) AS Anzahl FROM Bestand WHERE (BenutzerID=:PID) "
                                    "AND (TitelID IS NOT NULL)"),
                     {{QStringLiteral("PID"), aBenutzerID}})
        .toInt();
}

int TdmData::GetSIDFromSNR(const QString &aNr)
{
    if (aNr.isEmpty())
        return -1;
    const QVariant id = DataBase().selectValue(QStringLiteral("SELECT MIN(ID) FROM Benutzer WHERE SNR=:SNR"),
                                               {{QStringLiteral("SNR"), aNr}});
    return id.isValid() && !id.isNull() ? id.toInt() : -1;
}

QString TdmData::GetBenutzerNameFromID(int aBenutzerID)
{
    FbQuery q(DataBase(), QStringLiteral("SELECT Vorname, Name FROM Benutzer WHERE ID=:ID"));
    q.setParam(QStringLiteral("ID"), aBenutzerID);
    q.open();
    if (q.eof())
        return QStringLiteral("<unbekannter Benutzer>");
    return q.field(QStringLiteral("Vorname")).asString() + u' ' + q.field(QStringLiteral("Name")).asString();
}

QString TdmData::GetKlasseSID(int ASID)
{
    const QVariant v = DataBase().selectValue(QStringLiteral("SELECT Klasse FROM Benutzer WHERE ID=:ID"),
                                              {{QStringLiteral("ID"), ASID}});
    return FbValue(v).asString();
}

// ---------------------------------------------------------------------------------------------
// Fees, balances and the paid mark

Money TdmData::GetBenutzerEntgeltBetrag(int aBenutzerID)
{
    FbQuery q(DataBase());
    q.addSql(QStringLiteral("SELECT Lernmittelpaket, LMA_Entgelt, LMA_Zahlbetrag"));
    q.addSql(QStringLiteral("FROM Benutzer WHERE (ID=:PID)"));
    q.setParam(QStringLiteral("PID"), aBenutzerID);
    q.open();
    return q.eof() ? Money() : feeOf(q);
}

Money TdmData::GetBenutzerkontostand(int aBenutzerID)
{
    return PupilBalance(DataBase(), aBenutzerID, periodStart());
}

bool TdmData::BenutzerUpdateMarkBezahlt(int aBenutzerID)
{
    if (aBenutzerID < 0)
        return false;
    try {
        FbConnection &db = DataBase();
        bool found = false;
        FbRunWithRetry(db, [&] {
            // the row is locked while it is read, so the mark fits the balance it is stored with
            FbQuery q(db);
            q.addSql(
                QStringLiteral("SELECT LMA_Entgelt, LMA_Zahlbetrag, LMA_Anmeldung, Lernmittelpaket, Kontostand "
                               "FROM Benutzer"));
            q.addSql(QStringLiteral("WHERE ID=:PID WITH LOCK"));
            q.setParam(QStringLiteral("PID"), aBenutzerID);
            q.open();
            found = !q.eof();
            if (!found)
                return;
            const bool bezahlt = PupilPaidMark(feeOf(q), q.field(QStringLiteral("Kontostand")).asMoney(),
                                               q.field(QStringLiteral("LMA_Zahlbetrag")).asInt(),
                                               q.field(QStringLiteral("LMA_Anmeldung")).asBool());
            q.close();
            db.execute(QStringLiteral("UPDATE Benutzer SET LMA_Bezahlt=:Bezahlt WHERE ID=:PID"),
                       {{QStringLiteral("Bezahlt"), bezahlt}, {QStringLiteral("PID"), aBenutzerID}});
        });
        return found;
    } catch (const FbError &) {
        Prompts().Box(QStringLiteral("Fehler bei Aktualisierung der Schülerdaten"));
        return false;
    }
}

Money TdmData::GetKontostand(const QDate &aDatum, int AKontoID)
{
    return GetKontostand(DataBase(), aDatum, AKontoID);
}

Money TdmData::GetKontostand(FbConnection &db, const QDate &aDatum, int AKontoID)
{
    return AccountBalance(db, aDatum, AKontoID);
}

// ---------------------------------------------------------------------------------------------
// Deleting and cancelling a booking

namespace {

// Asks, changes the booking (ChangeBooking), shows what it did to the pupil's balance and
// reads the pupil's row again.
bool changeBooking(TdmData &dm, int buchungsID, TQVBookingAction action)
{
    if (buchungsID < 0)
        return false;
    const bool del = action == TQVBookingAction::Delete;
    FbConnection &db = dm.DataBase();

    std::optional<TQVBooking> booking;
    try {
        booking = ReadBooking(db, buchungsID);
    } catch (const FbError &e) {
        if (!dm.HandleConnectionLoss(e))
            ShowDataError(e,
                          QStringLiteral("Die Buchung Nr. %1 konnte nicht gelesen werden.").arg(buchungsID));
        return false;
    }
    if (!booking)
        return false; // gone meanwhile (another workstation)
    const QString content =
        QStringLiteral("<B>Buchung Nr. ") + QString::number(buchungsID) + QStringLiteral(" vom ") +
        DateToText(booking->date, QStringLiteral("dd.mm.yyyy")) + QStringLiteral("</B><br>") +
        booking->text.toHtmlEscaped() + QStringLiteral("<br>") + booking->person.toHtmlEscaped() +
        QStringLiteral("<br>") + CurrencyToText(booking->amount);
    const QString caption = del ? QStringLiteral("Buchung löschen") : QStringLiteral("Buchung stornieren");
    if (Prompts().Choice(caption, content, caption, QStringLiteral("Abbrechen")) != 1)
        return false;

    const TQVBookingChangeResult r = ChangeBooking(db, buchungsID, action, periodStart());
    if (r.outcome == TQVBookingChangeResult::Failed) {
        if (dm.HandleConnectionLoss(*r.error))
            return false;
        const QString nr = QString::number(buchungsID);
        QString what = del ? QStringLiteral("Die Buchung Nr. %1 konnte nicht gelöscht werden.").arg(nr)
                           : QStringLiteral("Die Buchung Nr. %1 konnte nicht storniert werden.").arg(nr);
        const QDate beginn = periodStart();
        const int pid = booking->pupilID;
        if (pid > 0 && (!IsDateSet(beginn) || (booking->date.isValid() && booking->date >= beginn)))
            what += QStringLiteral(" Der Kontostand von Schüler %1 bleibt unverändert.").arg(pid);
        ShowDataError(*r.error, what);
        return false;
    }
    if (r.balanceChanged()) {
        TQVChangedRows rows;
        rows.pupils = {r.pupilID};
        dm.RefreshChangedRows(rows);
        QString name;
        try {
            name = dm.GetBenutzerNameFromID(r.pupilID);
        } catch (const FbError &) {
        }
        const QString Q = QStringLiteral("\"");
        Prompts().Message(
            del ? QStringLiteral("Buchung gelöscht") : QStringLiteral("Buchung storniert"),
            (del ? QStringLiteral("Das Löschen dieser Buchung hatte Auswirkungen auf den aktuellen "
                                  "Kontostand und Status von Schüler ")
                 : QStringLiteral("Das Stornieren dieser Buchung hatte Auswirkungen auf den aktuellen "
                                  "Kontostand und Status von Schüler ")) +
                QString::number(r.pupilID) + u' ' + Q + name.toHtmlEscaped() + Q +
                QStringLiteral(".<br><br>") + QStringLiteral("Der Kontostand wurde korrigiert.<br><br>") +
                QStringLiteral("Bitte kontrollieren Sie zusätzlich die Daten des Schülers"),
            QStringLiteral("I"));
    }
    return r.done();
}

} // namespace

bool TdmData::DeleteBuchung(int BuchungsID)
{
    return changeBooking(*this, BuchungsID, TQVBookingAction::Delete);
}

bool TdmData::StornoBuchung(int BuchungsID)
{
    return changeBooking(*this, BuchungsID, TQVBookingAction::Cancel);
}

// ---------------------------------------------------------------------------------------------
// All pupils' balances

bool TdmData::SKontostandAlleNULL()
{
    if (Prompts().Choice(
            QStringLiteral("Schülerkontostände auf 0 zurücksetzen"),
            QStringLiteral(
                "Möchten Sie bei allen Schülern den Kontostand auf <b>NULL</b> zurücksetzen und die "
                "Markierung \"Entgelt Bezahlt\" entfernen?<br><br>Dieser Vorgang wird normalerweise "
                "zu Beginn eines neuen Ausleihzeitraums durchgeführt, bevor mit dem Verbuchen von "
                "neuen Gebührenzahlungen begonnen wird.<br><br>Bei der Berechnung der "
                "Schülerkontostände werden anschließend nur Zahlungen berücksichtigt, deren "
                "Buchungsdatum innerhalb des aktuellen Buchungszeitraums liegt."),
            QStringLiteral("Schülerkontostände zurücksetzen"), QStringLiteral("Abbrechen")) != 1)
        return false;
    postPendingPupil(tbBenutzer);
    try {
        FbQuery q(DataBase());
        q.addSql(QStringLiteral("UPDATE Benutzer"));
        q.addSql(QStringLiteral("SET Kontostand=0, LMA_Entgelt=NULL, LMA_Bezahlt=:LMABezahlt"));
        q.setParam(QStringLiteral("LMABezahlt"), false);
        q.exec();
    } catch (const FbError &e) {
        if (!HandleConnectionLoss(e))
            ShowDataError(e, QStringLiteral("Die Schülerkontostände konnten nicht zurückgesetzt werden."));
        return false;
    }
    TQVChangedRows rows;
    rows.allPupils = true;
    RefreshChangedRows(rows);
    Prompts().Message(
        QStringLiteral("Schülerkontostände auf 0 zurückgesetzt"),
        QStringLiteral("Bei allen Schülern wurde der Kontostand auf 0 zurückgesetzt und die Markierung "
                       "\"Entgelt Bezahlt\" entfernt.<br><br>Sie können jetzt mit dem Verbuchen von neuen "
                       "Gebührenzahlungen für den neuen Ausleihzeitraum beginnen."),
        QStringLiteral("I"), QStringLiteral("signal"));
    return true;
}

TQVKontostandResult TdmData::KontostaendeNeuBerechnen(bool kontoCheck)
{
    TQVKontostandResult result;
    TQVBusy busy;
    TQVWaitWindow wait(QStringLiteral("Neuberechnung Schülerkontostände"), true);
    struct Cancelled
    {
    };
    try {
        FbConnection &db = DataBase();
        FbRunWithRetry(db, [&] {
            result.pupils = 0;
            const QVariantMap notLeft{{QStringLiteral("AB"), kAbgang}};
            const int total =
                db.selectValue(QStringLiteral("SELECT COUNT(*) FROM Benutzer WHERE Klasse IS DISTINCT FROM :AB"),
                               notLeft)
                    .toInt();
            // Every pupil's row is locked as it is read (before any balance is summed): a desk
            // booking for one of them meanwhile waits, or makes this run fail and start again.
            FbQuery pupils(db);
            pupils.addSql(QStringLiteral("SELECT ID, Vorname, Name, LMA_Zahlbetrag, LMA_Anmeldung FROM Benutzer"));
            pupils.addSql(QStringLiteral("WHERE Klasse IS DISTINCT FROM :AB ORDER BY ID WITH LOCK"));
            pupils.setParams(notLeft);
            pupils.open();
            FbQuery update(db);
            update.addSql(QStringLiteral("UPDATE Benutzer SET Kontostand=:Kontostand"));
            if (kontoCheck)
                update.addSql(QStringLiteral(", LMA_Bezahlt=:Bezahlt"));
            update.addSql(QStringLiteral("WHERE ID=:ID"));
            for (; !pupils.eof(); pupils.next()) {
                if (Prompts().WaitCancelled())
                    throw Cancelled{}; // the transaction is rolled back: no balance changes
                const int id = pupils.field(QStringLiteral("ID")).asInt();
                Prompts().WaitText(QStringLiteral("Neuberechnung: ") +
                                   pupils.field(QStringLiteral("Vorname")).asString() + u' ' +
                                   pupils.field(QStringLiteral("Name")).asString());
                Prompts().WaitProgress(result.pupils, total);
                const Money kontostand = GetBenutzerkontostand(id);
                update.setMoney(QStringLiteral("Kontostand"), kontostand);
                if (kontoCheck)
                    update.setParam(QStringLiteral("Bezahlt"),
                                    PupilPaidMark(GetBenutzerEntgeltBetrag(id), kontostand,
                                                  pupils.field(QStringLiteral("LMA_Zahlbetrag")).asInt(),
                                                  pupils.field(QStringLiteral("LMA_Anmeldung")).asBool()));
                update.setParam(QStringLiteral("ID"), id);
                update.exec();
                ++result.pupils;
            }
        });
    } catch (const Cancelled &) {
        result.outcome = TQVKontostandResult::Cancelled;
        result.pupils = 0;
    } catch (const FbError &e) {
        result.outcome = TQVKontostandResult::Failed;
        result.error = e;
        result.pupils = 0;
    }
    return result;
}

bool TdmData::SKontostandAlleNeuberechnen()
{
    const QDate beginn = periodStart();
    const QDate ende = LendingParams ? LendingParams->LMAEnde : QDate();
    if (Prompts().Choice(
            QStringLiteral("Schülerkontostände neu berechnen"),
            QStringLiteral(
                "Bei allen Schülern wird der Kontostand neu berechnet.<br><br>Berücksichtigt werden "
                "dabei alle auf dem Lernmittelkonto verbuchten Zahlungen, deren Buchungsdatum "
                "innerhalb des aktuellen Buchungszeitraums liegen.<br><br><b>") +
                DateToText(beginn, QStringLiteral("dd.mm.yyyy")) + u'-' +
                DateToText(ende, QStringLiteral("dd.mm.yyyy")) + QStringLiteral("</b><br><br>") +
                QStringLiteral("Der Buchungszeitraum wird unter <i>Schule>Schuldaten und Programmeinstellungen>Lernmittelausleihe</i> "
                               "festgelegt.<br><br>") +
                QStringLiteral("(Je nach Schülerzahl kann der Vorgang kann einige Minuten dauern.)"),
            QStringLiteral("Neu berechnen"), QStringLiteral("Abbrechen")) != 1)
        return false;
    postPendingPupil(tbBenutzer);

    const bool kontoCheck = strictPaymentCheck();
    const TQVKontostandResult result = KontostaendeNeuBerechnen(kontoCheck);
    switch (result.outcome) {
    case TQVKontostandResult::Done:
        break;
    case TQVKontostandResult::Cancelled:
        Prompts().Message(QStringLiteral("Neuberechnung abgebrochen"),
                          QStringLiteral("Die Neuberechnung wurde abgebrochen. Es wurde kein Kontostand "
                                         "verändert."),
                          QStringLiteral("I"));
        return false;
    case TQVKontostandResult::Failed:
        if (!HandleConnectionLoss(*result.error))
            ShowDataError(*result.error, QStringLiteral("Die Schülerkontostände konnten nicht neu berechnet werden. Es "
                                                       "wurde kein Kontostand verändert."));
        return false;
    }
    TQVChangedRows rows;
    rows.allPupils = true; // every pupil's balance: the table once
    RefreshChangedRows(rows);
    // The message closes the wait window and plays "signal".
    Prompts().Message(
        QStringLiteral("Schülerkontostände neu berechnet"),
        kontoCheck
            ? QStringLiteral("Alle Schülerkontostände wurden neu berechnet und die Markierung \"Bezahlt\" "
                             "entsprechend korrigiert.")
            : QStringLiteral(
                  "Alle Schülerkontostände wurden unter Berücksichtigung des eingestellten "
                  "Buchungszeitraums neu berechnet.<br><br>Die Markierung \"Bezahlt\" wurde nicht "
                  "verändert, da die Funktion \"Strenge Zahlungsprüfung\" deaktiviert ist.<br><br>In "
                  "diesem Fall müssen Sie die Markierung von Hand ankreuzen bzw. entfernen.<br>"
                  "(Ausleihe>Einstellungen)"),
        QStringLiteral("I"), QStringLiteral("signal"));
    return true;
}

// ---------------------------------------------------------------------------------------------
// The program-wide lists

QStringList TdmData::SetKontoJahre()
{
    return yearsOf(DataBase(), QStringLiteral("Konto"), true); // IX_KONTO_DATUM descends
}

QStringList TdmData::SetAusleihJahre()
{
    QStringList fallback;
    QStringList &list = statusList(&TQVDBStatus::AusleihJahreList, fallback);
    list.clear();
    list = yearsOf(DataBase(), QStringLiteral("Ausleihe"), false); // IX_AUSLEIHE_DATUM ascends
    return list;
}

QStringList TdmData::SetAusleihtage(int AJahr)
{
    QStringList fallback;
    QStringList &list = statusList(&TQVDBStatus::AusleihtageList, fallback);
    list.clear();
    const QDate von(AJahr, 1, 1);
    if (!von.isValid())
        return list;
    TQVBusy busy;
    const QList<QDate> dates =
        distinctDates(DataBase(), QStringLiteral("Ausleihe"), false, von, QDate(AJahr, 12, 31), false);
    for (const QDate &d : dates)
        list << d.toString(QStringLiteral("dd.MM."));
    return list;
}

QStringList TdmData::SetKlassen()
{
    QStringList fallback;
    QStringList &list = statusList(&TQVDBStatus::KlassenList, fallback);
    list.clear();
    // A class whose pupils stand in different grades is placed by its lowest grade, the classes
    // of one grade by name; a class without any grade comes first. The pairs of grade and class
    // come in the order of the index on (Stufe, Klasse, ...), so the engine sorts nothing: a
    // class is placed where its lowest grade (other than none) first names it.
    FbQuery q(DataBase());
    q.addSql(QStringLiteral("SELECT Stufe, Klasse"));
    q.addSql(QStringLiteral("FROM Benutzer"));
    q.addSql(QStringLiteral("WHERE (Klasse IS NOT NULL) AND (Klasse<>:Leer) AND (Klasse<>:AB)"));
    q.addSql(QStringLiteral("GROUP BY Stufe, Klasse"));
    q.addSql(QStringLiteral("ORDER BY Stufe, Klasse"));
    q.setParam(QStringLiteral("Leer"), QString(), FbBind::KeepEmpty);
    q.setParam(QStringLiteral("AB"), kAbgang);
    q.open();
    QStringList withoutGrade; // in name order: the grade-less pairs come first
    QStringList byGrade;
    QSet<QString> graded;
    for (; !q.eof(); q.next()) {
        const QString klasse = q.field(1).asString();
        if (q.field(0).isNull()) {
            withoutGrade << klasse;
        } else if (!graded.contains(klasse)) {
            graded.insert(klasse);
            byGrade << klasse;
        }
    }
    q.close();
    for (const QString &klasse : std::as_const(withoutGrade))
        if (!graded.contains(klasse))
            list << klasse;
    list << byGrade;
    return list;
}

QStringList TdmData::SetBenutzerSchulformen()
{
    return fillDistinct(DataBase(), &TQVDBStatus::BenutzerSchulformenList, QStringLiteral("Benutzer"),
                        QStringLiteral("Schulform"));
}

QStringList TdmData::SetBenutzerGruppen()
{
    return fillDistinct(DataBase(), &TQVDBStatus::BenutzerGruppenList, QStringLiteral("Benutzer"),
                        QStringLiteral("Lerngruppe"));
}

QStringList TdmData::SetBenutzerReligionen()
{
    return fillDistinct(DataBase(), &TQVDBStatus::BenutzerReligionenList, QStringLiteral("Benutzer"),
                        QStringLiteral("Religion"));
}

QStringList TdmData::SetBenutzerRelikurse()
{
    return fillDistinct(DataBase(), &TQVDBStatus::BenutzerRelikurseList, QStringLiteral("Benutzer"),
                        QStringLiteral("Religionsunterricht"));
}

QStringList TdmData::SetBenutzerStufen()
{
    QStringList fallback;
    QStringList &list = statusList(&TQVDBStatus::BenutzerStufenList, fallback);
    list.clear();
    // The grades above 0, one look-up in the index on (Stufe, ...) each: the lowest grade from
    // the one after the last found (">=" is the index's own bound; ">" would read every pupil
    // of the last grade again).
    FbTransaction tx(DataBase(), FbIsolation::ReadCommittedReadOnly);
    FbQuery q(DataBase(), QStringLiteral("SELECT MIN(Stufe) FROM Benutzer WHERE Stufe >= :Von"));
    for (qint64 von = 1; von <= std::numeric_limits<int>::max();) {
        q.setParam(QStringLiteral("Von"), von);
        q.open();
        const FbValue v = q.eof() ? FbValue() : q.field(0);
        const bool found = !v.isNull();
        const qint64 stufe = found ? v.asInt() : 0;
        q.close();
        if (!found)
            break;
        list << QString::number(stufe);
        von = stufe + 1;
    }
    tx.commit();
    return list;
}

QStringList TdmData::SetTitelSchulformen()
{
    FbConnection &db = DataBase();
    if (!titelSchulformIndexUsable(db))
        return fillDistinct(db, &TQVDBStatus::TitelSchulformenList, QStringLiteral("Titel"),
                            QStringLiteral("Schulform"));
    QStringList fallback;
    QStringList &list = statusList(&TQVDBStatus::TitelSchulformenList, fallback);
    list.clear();
    // The school forms in one statement, each step the lowest one above the last found (the
    // first step above '': no NULL, no empty text), in the German order as grouped. The engine
    // would walk IX_TITEL_JAHRGANGSTUFE and read every title of the last school form again to
    // pass it; walked together with the range of its own index (ORDER and INDEX on the index of
    // the school form alone), a step reads index pages only. At most 1,000 steps per statement
    // (the engine allows 1,024); a longer list continues with the next statement.
    constexpr int kSteps = 1000;
    FbTransaction tx(db, FbIsolation::ReadCommittedReadOnly);
    FbQuery q(db);
    q.addSql(QStringLiteral("WITH RECURSIVE Formen (Schulform, Schritt) AS ("));
    q.addSql(QStringLiteral(" SELECT MIN(t0.Schulform), 1 FROM Titel t0 WHERE t0.Schulform > :Nach"));
    q.addSql(QStringLiteral("  PLAN (T0 ORDER IX_TITEL_SCHULFORM INDEX (IX_TITEL_SCHULFORM))"));
    q.addSql(QStringLiteral(" UNION ALL"));
    q.addSql(QStringLiteral(" SELECT (SELECT MIN(t.Schulform) FROM Titel t WHERE t.Schulform > f.Schulform"));
    q.addSql(QStringLiteral("  PLAN (T ORDER IX_TITEL_SCHULFORM INDEX (IX_TITEL_SCHULFORM))),"));
    q.addSql(QStringLiteral("  f.Schritt + 1 FROM Formen f WHERE f.Schulform IS NOT NULL AND f.Schritt < :Schritte)"));
    q.addSql(QStringLiteral("SELECT Schulform FROM Formen WHERE Schulform IS NOT NULL"));
    QString nach; // '' bound as a text: every school form is above it
    for (;;) {
        q.setParam(QStringLiteral("Nach"), nach, FbBind::KeepEmpty);
        q.setParam(QStringLiteral("Schritte"), kSteps);
        q.open();
        int found = 0;
        for (; !q.eof(); q.next()) {
            nach = q.field(0).asString();
            list << nach;
            ++found;
        }
        q.close();
        if (found < kSteps)
            break;
    }
    tx.commit();
    return list;
}

QStringList TdmData::SetTitelStufen()
{
    QStringList fallback;
    QStringList &list = statusList(&TQVDBStatus::TitelStufenList, fallback);
    list.clear();
    // The grades above 0 in one statement: each step looks the next grade up in the index on
    // Jahrgang_Von (">=" the one after the last found, the index's own bound), so the titles
    // themselves are not read. A statement goes at most 1,000 steps deep (the engine allows
    // 1,024); a longer list continues with the next statement.
    constexpr int kSteps = 1000;
    FbTransaction tx(DataBase(), FbIsolation::ReadCommittedReadOnly);
    FbQuery q(DataBase());
    q.addSql(QStringLiteral("WITH RECURSIVE Stufen (Stufe, Schritt) AS ("));
    q.addSql(QStringLiteral(" SELECT MIN(Jahrgang_Von), 1 FROM Titel WHERE Jahrgang_Von >= :Von"));
    q.addSql(QStringLiteral(" UNION ALL"));
    q.addSql(QStringLiteral(" SELECT (SELECT MIN(t.Jahrgang_Von) FROM Titel t WHERE t.Jahrgang_Von >= s.Stufe + 1),"));
    q.addSql(QStringLiteral("  s.Schritt + 1 FROM Stufen s WHERE s.Stufe IS NOT NULL AND s.Schritt < :Schritte)"));
    q.addSql(QStringLiteral("SELECT Stufe FROM Stufen WHERE Stufe IS NOT NULL"));
    for (qint64 von = 1; von <= std::numeric_limits<int>::max();) {
        q.setParam(QStringLiteral("Von"), von);
        q.setParam(QStringLiteral("Schritte"), kSteps);
        q.open();
        int found = 0;
        qint64 last = 0;
        for (; !q.eof(); q.next()) {
            last = q.field(0).asInt64();
            list << QString::number(last);
            ++found;
        }
        q.close();
        if (found < kSteps)
            break;
        von = last + 1;
    }
    tx.commit();
    return list;
}
