// The data module's routines for copies and titles: retiring and deleting copies, the stock
// counters of the titles, the need of a package, pre-orders, the package-title query, the copy
// data sheet and the closing backup.

#include "domain/copyoperations.h"
#include "domain/data.h"
#include "domain/dataerror.h"
#include "domain/freshrows.h"
#include "domain/lending/lendingbookings.h"
#include "domain/prompts.h"

#include "base/version.h"
#include "domain/qvkornalis.h"
#include "domain/qvprog.h"
#include "firebird/fbconnection.h"
#include "firebird/fbquery.h"
#include "firebird/fbretry.h"
#include "firebird/fbtable.h"
#include "firebird/fbtransaction.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QFileInfo>

#include <optional>

using namespace kx::db;

namespace {

// Status value that countCopies matches for lent copies; GetTitelAusgeliehen passes it.
const QString kStatusL = QStringLiteral("L"); // lent

// A failed change: a broken server connection closes the database (SRTO); any other error is
// shown with its German reason (the engine's text in the detail line).
void reportDataError(const FbError &e, const QString &what = QString())
{
    // When HandleConnectionLoss has dealt with the error as a lost connection, no second message
    // is shown. Without a data module the error always goes to ShowDataError.
    if (dmData && dmData->HandleConnectionLoss(e))
        return;
    ShowDataError(e, what);
}

// Builds one table's fresh rows. A missing or closed table gives an empty FbFreshRows. The all
// flag alone stands for the whole table. Otherwise each id becomes a one-column key for readRows,
// so ids {5, 9} give the keys {5} and {9}.
FbFreshRows readRowsOf(FbTable *table, const QList<int> &ids, bool all)
{
    FbFreshRows out;
    if (!table || !table->isActive())
        return out;
    // The all flag wins over the id list: the ids are ignored and nothing is read here.
    if (all) {
        out.all = true;
        return out;
    }
    QList<QVariantList> keys;
    keys.reserve(ids.size());
    for (int id : ids)
        keys << QVariantList{id};
    return table->readRows(keys);
}

// Counts one title's copies in one status. An empty result gives 0. Query errors are not caught
// and reach the caller.
int countCopies(FbConnection &db, int titelID, const QString &status)
{
    FbQuery q(db);
    q.addSql(QStringLiteral("SELECT COUNT(ID) AS ANZ FROM bestand"));
    q.addSql(QStringLiteral("WHERE (TitelID=:TitelID) AND (Status=:Status)"));
    q.setParam(QStringLiteral("TitelID"), titelID);
    q.setParam(QStringLiteral("Status"), status);
    q.open();
    return q.eof() ? 0 : q.field(QStringLiteral("ANZ")).asInt();
}

// Turns a copy change's result into the rows to reread: its copies and titles. Pupils and
// allCopies are not carried over.
TQVChangedRows changedRows(const TQVCopyResult &r)
{
    TQVChangedRows rows;
    rows.copies = r.copies;
    rows.titles = r.titles;
    rows.allTitles = r.allTitles;
    rows.titleCountersOnly = true; // a copy's change recounts its title
    return rows;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// The changed rows of the open shared tables

TQVFreshRows ReadChangedRows(TdmData &dm, const TQVChangedRows &rows)
{
    // Reads the three shared tables in turn. An FbError from readRows is not caught, so a read
    // made inside a change's transaction fails that change.
    TQVFreshRows f;
    f.copies = readRowsOf(dm.tbBestand, rows.copies, rows.allCopies);
    f.titles = readRowsOf(dm.tbTitel, rows.titles, rows.allTitles);
    // The titles get orderKept only when the change just recounts title counters; copies and
    // pupils never get it.
    f.titles.orderKept = rows.titleCountersOnly;
    f.pupils = readRowsOf(dm.tbBenutzer, rows.pupils, rows.allPupils);
    // read tells a filled result from a default TQVFreshRows, for example when a change's reading
    // callback never ran.
    f.read = true;
    return f;
}

void ApplyChangedRows(TdmData &dm, const TQVFreshRows &f)
{
    // Nothing was read, so nothing is applied and the tables keep what they show.
    if (!f.read)
        return;
    const QList<QPair<FbTable *, const FbFreshRows *>> tables{
        {dm.tbBestand, &f.copies}, {dm.tbTitel, &f.titles}, {dm.tbBenutzer, &f.pupils}};
    // Each table is applied on its own. An error in one is reported and the others are still
    // applied; the committed change stays.
    for (const auto &[table, rows] : tables) {
        if (!table)
            continue;
        try {
            table->applyRows(*rows);
        } catch (const FbError &e) {
            reportDataError(e);
        }
    }
}

// Rereads the given rows outside any change: every table is read first, then all are applied.
void TdmData::RefreshChangedRows(const TQVChangedRows &rows)
{
    const auto shown = [](FbTable *t) { return t && t->isActive(); };
    // Without a connection, or with none of the three tables open, there is nothing to show and no
    // transaction is started.
    if (!m_db->isConnected() || !(shown(tbBestand) || shown(tbTitel) || shown(tbBenutzer)))
        return;
    TQVFreshRows fresh;
    try {
        // one short read-only transaction for every table
        std::optional<FbTransaction> tx;
        // A transaction already running on the connection is reused. Otherwise a read-committed
        // read-only one is opened here and committed after reading.
        if (!DataBase().currentTransaction())
            tx.emplace(DataBase(), FbIsolation::ReadCommittedReadOnly);
        fresh = ReadChangedRows(*this, rows);
        if (tx)
            tx->commit();
    } catch (const FbError &e) {
        reportDataError(e);
        return;
    }
    ApplyChangedRows(*this, fresh);
}

// ---------------------------------------------------------------------------------------------
// Retiring and deleting copies

int TdmData::LMAusmustern(int ExemplarID, const QDate &aDatum, const QString &aZustand, bool Ersatzpflicht)
{
    // The callback fills fresh inside the change's transaction. Only the Done case applies it;
    // every other outcome drops it.
    TQVFreshRows fresh;
    const TQVCopyResult r =
        ChangeCopies(DataBase(), TQVCopySelection::Copy(ExemplarID),
                     TQVCopyChange::RetireAs(aZustand, aDatum, Ersatzpflicht),
                     [&](const TQVCopyResult &done) { fresh = ReadChangedRows(*this, changedRows(done)); });
    // Each refusal returns its own code without a message; only Failed reaches the report below.
    switch (r.outcome) {
    case TQVCopyResult::Done:
        ApplyChangedRows(*this, fresh);
        return lmaRetired;
    case TQVCopyResult::NoSuchCopy:
        return lmaNoSuchCopy;
    case TQVCopyResult::AlreadyRetired:
        return lmaAlreadyRetired;
    case TQVCopyResult::RetiredWithClaim:
        return lmaRetiredWithClaim;
    case TQVCopyResult::Lent:
        return lmaLent;
    case TQVCopyResult::Failed:
        break;
    }
    // The message names the copy; copy 1234 gives "Das Exemplar 1234 konnte nicht ausgemustert
    // werden."
    reportDataError(*r.error,
                    QStringLiteral("Das Exemplar %1 konnte nicht ausgemustert werden.").arg(ExemplarID));
    return lmaFailed;
}

namespace {

// A bulk change of copies: the number changed, or -1 after a failure (shown). The changed rows
// are read inside the change's transaction and put in place once, after its commit.
int bulkChange(TdmData &dm, const TQVCopySelection &selection, const TQVCopyChange &change,
               const QString &what, const TQVCopyProgress &progress, bool *stopped)
{
    TQVFreshRows fresh;
    const TQVCopyResult r = ChangeCopies(
        dm.DataBase(), selection, change,
        [&](const TQVCopyResult &done) { fresh = ReadChangedRows(dm, changedRows(done)); }, progress);
    // stopped may be null. When given, it gets the run's stop flag even if the run then fails.
    if (stopped)
        *stopped = r.stopped;
    // On failure the rows already read are dropped, so the tables never show the rolled-back
    // change, and the result is -1.
    if (!r.done()) {
        reportDataError(*r.error, what);
        return -1;
    }
    ApplyChangedRows(dm, fresh);
    return r.count;
}

} // namespace

// Unlike LMAusmustern, only the condition is passed, with no date and no replacement duty.
int TdmData::LMTitelExemplareAusmustern(int aTitelID, const QString &aZustand, int ALMNrVon, int aLMNrBis,
                                        const TQVCopyProgress &progress, bool *stopped)
{
    // Neither a title nor a range: the available copies of all titles.
    return bulkChange(*this, TQVCopySelection::Range(aTitelID, ALMNrVon, aLMNrBis),
                      TQVCopyChange::RetireAs(aZustand),
                      QStringLiteral("Die Lernmittelexemplare konnten nicht ausgemustert werden. Es wurde "
                                     "kein Exemplar verändert."),
                      progress, stopped);
}

int TdmData::LMTitelExemplareDelete(int aTitelID, int ALMNrVon, int aLMNrBis, const TQVCopyProgress &progress,
                                    bool *stopped)
{
    // Neither a title nor a range: the copies of all titles that are not lent.
    return bulkChange(*this, TQVCopySelection::Range(aTitelID, ALMNrVon, aLMNrBis), TQVCopyChange::Remove(),
                      QStringLiteral("Die Lernmittelexemplare konnten nicht gelöscht werden. Es wurde kein "
                                     "Exemplar gelöscht."),
                      progress, stopped);
}

// Removes the copies that TQVCopySelection::RetiredFree picks. The result is their count, or -1
// after a shown failure.
int TdmData::LMAusgemusterteExemplareDelete(const TQVCopyProgress &progress, bool *stopped)
{
    return bulkChange(*this, TQVCopySelection::RetiredFree(), TQVCopyChange::Remove(),
                      QStringLiteral("Die ausgemusterten Lernmittelexemplare konnten nicht gelöscht werden. Es "
                                     "wurde kein Exemplar gelöscht."),
                      progress, stopped);
}

// Retires, with the condition "S", the copies that WornOutAfter picks for the given limit.
int TdmData::LMAusmusternNachMaxAusleihen(int AMaxAusleihen, const TQVCopyProgress &progress, bool *stopped)
{
    // stopped is cleared first so that the early return below also leaves it set.
    if (stopped)
        *stopped = false;
    // A limit of 0 or less looks at no copy and returns 0.
    if (AMaxAusleihen <= 0)
        return 0; // the rule is switched off
    return bulkChange(*this, TQVCopySelection::WornOutAfter(AMaxAusleihen),
                      TQVCopyChange::RetireAs(QStringLiteral("S")),
                      QStringLiteral("Die Lernmittelexemplare konnten nicht ausgemustert werden. Es wurde "
                                     "kein Exemplar verändert."),
                      progress, stopped);
}

// ---------------------------------------------------------------------------------------------
// Counting

int TdmData::GetTitelAnzahlLMExemplare(int aTitelID, const QString &aStatus)
{
    // Errors of the count reach the caller.
    return countCopies(DataBase(), aTitelID, aStatus);
}

void TdmData::RecountTitles(const QList<int> &titles)
{
    // No rows are read or applied here, unlike LermittelBestandTitelNeuBerechnen.
    RecountTitleCounters(DataBase(), &titles);
}

bool TdmData::LermittelBestandTitelNeuBerechnen(int aTitelID)
{
    // The same one-title list drives the recount and the reread of that title's row.
    const QList<int> titles{aTitelID};
    TQVChangedRows rows;
    rows.titles = titles;
    TQVFreshRows fresh;
    const TQVRecountResult r =
        RecountTitleStock(DataBase(), &titles, [&] { fresh = ReadChangedRows(*this, rows); });
    // On failure the row read is dropped, the error is shown with the title id, and the result is
    // false.
    if (!r.ok) {
        reportDataError(
            *r.error,
            QStringLiteral("Der Bestand des Titels %1 konnte nicht neu berechnet werden.").arg(aTitelID));
        return false;
    }
    ApplyChangedRows(*this, fresh);
    return true;
}

// Recounts every title. It returns false without a connection, on a read-only database, when the
// question is not answered with its first button, or on failure.
bool TdmData::LernmittelbestandGesamtNeuBerechnen(bool MitAbfrage)
{
    if (!m_db->isConnected())
        return false;
    if (ProgEnv && ProgEnv->ReadOnly) {
        Prompts().Box(QStringLiteral("Die Datenbank ist schreibgeschützt. Veränderungen sind zur Zeit "
                                     "nicht möglich."));
        return false;
    }
    // Any answer other than 1, such as "Abbrechen", stops before anything is changed.
    if (MitAbfrage &&
        Prompts().Choice(QStringLiteral("Lernmittelbestand neu berechnen"),
                         QStringLiteral("Die Bestandszahlen aller Lernmitteltitel werden neu berechnet."),
                         QStringLiteral("Bestand neu berechnen"), QStringLiteral("Abbrechen")) != 1)
        return false;
    {
        // busy covers the recount and the reread, and ends with this block before the closing
        // message.
        TQVBusy busy;
        // No title list is passed here. The reread below then covers all titles.
        const TQVRecountResult r = RecountTitleStock(DataBase(), nullptr);
        if (!r.ok) {
            reportDataError(*r.error,
                            QStringLiteral("Die Bestandszahlen der Lernmitteltitel konnten nicht neu "
                                           "berechnet werden."));
            return false;
        }
        TQVChangedRows rows;
        rows.allTitles = true;
        // The titles are reread after the recount in a transaction of their own, not inside it as
        // in the one-title variant.
        RefreshChangedRows(rows);
    }
    if (MitAbfrage)
        Prompts().Box(QStringLiteral("Die Bestandszahlen aller Lernmitteltitel wurden neu berechnet."));
    return true;
}

int TdmData::GetTitelAusgeliehen(int aTitelID)
{
    return countCopies(DataBase(), aTitelID, kStatusL);
}

// ---------------------------------------------------------------------------------------------
// Need and pre-orders

int TdmData::GetTitelBedarf(int aTitelID)
{
    // Only the id -1 is handled, and then through the current row of tbTitel. Any other id, a
    // closed table or no current row gives 0.
    if (aTitelID != -1 || !tbTitel->isActive() || tbTitel->recNo() < 0)
        return 0;
    const FbValue grade = tbTitel->field(QStringLiteral("Jahrgang_Von"));
    // A Jahrgang_Von of 1 or more is used as the package: 7 gives package 7, while null or 0 gives
    // -1.
    const int paket = !grade.isNull() && grade.asInt() >= 1 ? grade.asInt() : -1;
    return GetLMPaketBedarf(paket);
}

// Counts the package's pupils whose LMA_Anmeldung is true. Because of the grouping, no matching
// pupil means no row, and so 0.
int TdmData::GetLMPaketBedarf(int aLMPaket)
{
    FbQuery q(DataBase());
    q.addSql(QStringLiteral("SELECT Lernmittelpaket, Count(ID) AS Anzahl"));
    q.addSql(QStringLiteral("FROM benutzer"));
    q.addSql(QStringLiteral("WHERE (Lernmittelpaket=:LMPaket) AND (LMA_Anmeldung=:Anmeldung)"));
    q.addSql(QStringLiteral("GROUP BY Lernmittelpaket"));
    q.setParam(QStringLiteral("LMPaket"), aLMPaket);
    q.setParam(QStringLiteral("Anmeldung"), true);
    q.open();
    return q.eof() ? 0 : q.field(QStringLiteral("Anzahl")).asInt();
}

QString TdmData::GetLMTitelBeschaffungsart(int aTitelID)
{
    FbQuery q(DataBase());
    q.addSql(QStringLiteral("SELECT Beschaffungsart FROM titel"));
    q.addSql(QStringLiteral("WHERE (ID=:TID)"));
    q.setParam(QStringLiteral("TID"), aTitelID);
    q.open();
    // An unknown title id gives an empty string.
    return q.eof() ? QString() : q.field(QStringLiteral("Beschaffungsart")).asString();
}

int TdmData::VorbestellungSchuljahr(int ASJ)
{
    // Any year other than 0 is used as given.
    if (ASJ != 0)
        return ASJ;
    if (!LendingParams)
        return 0;
    bool ok = false;
    // The year is taken from the first four characters of LMASchuljahr. Text there that is no
    // number gives 0, as does a missing LendingParams.
    const int year = LendingParams->LMASchuljahr.left(4).toInt(&ok);
    return ok ? year : 0;
}

namespace {

// With pid null every pre-order of the title in that school year is counted; otherwise only that
// person's.
int countPreOrders(FbConnection &db, int tid, const int *pid, int schuljahr)
{
    FbQuery q(db);
    q.addSql(QStringLiteral("SELECT Count(ID) AS Anzahl FROM vorbestellungen"));
    // The PID test sits inside the first clause so that the year condition follows with AND in
    // both forms.
    q.addSql(pid ? QStringLiteral("WHERE (TID=:TID AND PID=:PID)") : QStringLiteral("WHERE (TID=:TID)"));
    q.addSql(QStringLiteral("AND Schuljahr=:SJ"));
    q.setParam(QStringLiteral("TID"), tid);
    if (pid)
        q.setParam(QStringLiteral("PID"), *pid);
    q.setParam(QStringLiteral("SJ"), schuljahr);
    q.open();
    return q.eof() ? 0 : q.field(QStringLiteral("Anzahl")).asInt();
}

} // namespace

bool TdmData::LMTitelIsVorbestellt(int aTID, int APID, int ASJ)
{
    // True once at least one pre-order exists for the person.
    return countPreOrders(DataBase(), aTID, &APID, VorbestellungSchuljahr(ASJ)) > 0;
}

int TdmData::AnzLMTitelVorbestellungen(int aTID, int ASJ)
{
    return countPreOrders(DataBase(), aTID, nullptr, VorbestellungSchuljahr(ASJ));
}

// ---------------------------------------------------------------------------------------------
// Package titles and title numbers

QStringList TdmData::LMPaketTiteldatenSql()
{
    // The package condition belongs to the second join; there is no WHERE clause.
    return {QStringLiteral("SELECT p.LMPaket, p.MV"),
            QStringLiteral(", m.KZ, m.LPreis"),
            QStringLiteral(", t.ID AS TID, t.*"),
            QStringLiteral("FROM LMP_TID p"),
            QStringLiteral("JOIN LMP m ON (p.LMPaket=m.Nr)"),
            QStringLiteral("JOIN Titel t ON (p.TID=t.ID)"),
            QStringLiteral("AND (p.LMPaket=:LMPaket)"),
            QStringLiteral("ORDER BY p.LMPaket, t.Beschaffungsart")};
}

bool TdmData::SelectLMPaketTiteldaten(int aLMPaket)
{
    try {
        // Closed first, because the SQL and the parameter are set anew on each call.
        QYLMPaketTiteldaten->close();
        QYLMPaketTiteldaten->setSql(LMPaketTiteldatenSql());
        QYLMPaketTiteldaten->setParam(QStringLiteral("LMPaket"), aLMPaket);
        QYLMPaketTiteldaten->open();
        // True when the package has at least one title row.
        return !QYLMPaketTiteldaten->eof();
    } catch (const FbError &e) {
        // Any error closes the query and gives false; only a lost connection is handled, other
        // errors are shown nowhere here.
        HandleConnectionLoss(e);
        QYLMPaketTiteldaten->close();
        return false;
    }
}

void TdmData::SetTIDList(QStringList &AStrings)
{
    // Cleared first, so a second call does not append. "<alle>" always leads, then every title id
    // in ascending order.
    AStrings.clear();
    AStrings << QStringLiteral("<alle>");
    FbQuery q(DataBase(), QStringLiteral("SELECT ID FROM titel ORDER BY ID"));
    q.open();
    for (; !q.eof(); q.next())
        AStrings << QString::number(q.field(0).asInt());
}

// ---------------------------------------------------------------------------------------------
// Copy data sheet and closing backup

void TdmData::ShowExemplardaten(int aLMID, bool aEditable)
{
    // Without the hook the call does nothing.
    if (Hooks.ShowExemplardaten)
        Hooks.ShowExemplardaten(aLMID, aEditable);
}

// True lets the closing go on. Without ProgEnv, on a read-only database, without FAFileName, with
// a set admin password, or without an existing data folder, no backup is offered and the result is
// true. Otherwise the hook's dialog decides, and with no hook the result is true as well.
bool TdmData::DBAutoBackup()
{
    if (!ProgEnv)
        return true;
    const TQVProg &env = *ProgEnv;
    if (env.ReadOnly || env.FAFileName.isEmpty() || !env.PWAdmin.isEmpty() || env.DataDir().isEmpty() ||
        !QFileInfo(env.DataDir()).isDir())
        return true;
    return !Hooks.ClosingBackupDialog || Hooks.ClosingBackupDialog(env.DataDir(), env.FAFileName);
}
