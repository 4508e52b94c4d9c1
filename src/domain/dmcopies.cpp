// The data module's routines for copies and titles: retiring and deleting copies, the stock
// counters of the titles, the need of a package, pre-orders, the package-title query, the copy
// data sheet and the closing backup.

#include "domain/data.h"
#include "domain/dataerror.h"
#include "domain/prompts.h"

#include "base/version.h"
#include "domain/lending/lendingbookings.h"
#include "domain/qvkornalis.h"
#include "domain/qvprog.h"
#include "firebird/fbconnection.h"
#include "firebird/fbquery.h"
#include "firebird/fbretry.h"
#include "firebird/fbtable.h"
#include "firebird/fbtransaction.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QFileInfo>

using namespace kx::db;

namespace {

const QString kStatusV = QStringLiteral("V"); // available
const QString kStatusL = QStringLiteral("L"); // lent
const QString kStatusA = QStringLiteral("A"); // retired

// A failed change: a broken server connection closes the database (SRTO); any other error is
// shown with its German reason (the engine's text in the detail line).
void reportDataError(const FbError &e, const QString &what = QString())
{
    if (dmData && dmData->HandleConnectionLoss(e))
        return;
    ShowDataError(e, what);
}

// Reads a shared table again after a change; a failure there does not undo the change.
void reread(FbTable *table)
{
    if (!table || !table->isActive())
        return;
    try {
        table->refresh();
    } catch (const FbError &e) {
        reportDataError(e);
    }
}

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

// The stock counters of titles: domain/lending/lendingbookings.h, shared with the desks' bookings.
void recountTitles(FbConnection &db, const QList<int> *titles)
{
    RecountTitleCounters(db, titles);
}

// The conditions on a title and a number range that retiring and deleting share: the title
// when aTitelID >= 0, the range from ALMNrVon to the larger of both bounds when ALMNrVon >= 0.
QString rangeConditions(int aTitelID, int ALMNrVon, int aLMNrBis, QVariantMap &params)
{
    QString sql;
    if (aTitelID >= 0) {
        sql += QStringLiteral(" AND (TitelID=:TID)");
        params.insert(QStringLiteral("TID"), aTitelID);
    }
    if (ALMNrVon >= 0) {
        sql += QStringLiteral(" AND (ID BETWEEN :LMNrVon AND :LMNRBis)");
        params.insert(QStringLiteral("LMNrVon"), ALMNrVon);
        params.insert(QStringLiteral("LMNRBis"), std::max(ALMNrVon, aLMNrBis));
    }
    return sql;
}

// The titles of the copies a bulk change is about to touch.
QList<int> titlesOf(FbConnection &db, const QString &where, const QVariantMap &params)
{
    FbQuery q(db);
    q.addSql(QStringLiteral("SELECT DISTINCT TitelID FROM Bestand"));
    q.addSql(where);
    q.setParams(params);
    q.open();
    QList<int> out;
    for (; !q.eof(); q.next())
        out << q.field(0).asInt();
    return out;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Retiring and deleting copies

int TdmData::LMAusmustern(int ExemplarID, const QDate &aDatum, const QString &aZustand, bool Ersatzpflicht)
{
    int result = lmaFailed;
    try {
        FbConnection &db = DataBase();
        FbRunWithRetry(db, [&] {
            result = lmaFailed;
            // The copy, then its title, are locked before anything is counted: a desk that
            // retires or lends another copy of the title meanwhile makes this run fail with a
            // conflict (and it runs again after that desk's commit), a later one waits.
            FbQuery q(db);
            q.addSql(QStringLiteral("Select ID, Status, TitelID, BenutzerID"));
            q.addSql(QStringLiteral("FROM bestand"));
            q.addSql(QStringLiteral("WHERE ID=:LMNr WITH LOCK"));
            q.setParam(QStringLiteral("LMNr"), ExemplarID);
            q.open();
            if (q.eof()) {
                result = lmaNoSuchCopy;
                return;
            }
            const QString status = q.field(QStringLiteral("Status")).asString();
            if (status == kStatusA) {
                result = q.field(QStringLiteral("BenutzerID")).asInt() > 0 ? lmaRetiredWithClaim
                                                                         : lmaAlreadyRetired;
                return;
            }
            const QVariant titelID = q.field(QStringLiteral("TitelID")).variant();
            q.close();
            if (!FbValue(titelID).isNull())
                LockTitleRow(db, FbValue(titelID).asInt());
            if (RetireCopyRow(db, ExemplarID, status, aZustand, aDatum, Ersatzpflicht) != 1)
                throw FbError(FbErrorKind::RecordChanged,
                              QStringLiteral("Das Exemplar wurde inzwischen verändert."));
            if (!FbValue(titelID).isNull()) {
                const QList<int> titles{FbValue(titelID).asInt()};
                recountTitles(db, &titles);
            }
            result = lmaRetired;
        });
    } catch (const FbError &e) {
        reportDataError(e, QStringLiteral("Das Exemplar %1 konnte nicht ausgemustert werden.").arg(ExemplarID));
        return lmaFailed;
    }
    if (result == lmaRetired)
        reread(tbTitel);
    return result;
}

int TdmData::LMTitelExemplareAusmustern(int aTitelID, const QString &aZustand, int ALMNrVon, int aLMNrBis)
{
    // Neither a title nor a range: the available copies of all titles.
    qint64 changed = 0;
    try {
        FbConnection &db = DataBase();
        FbTransaction tx(db);
        QVariantMap params;
        const QString where = QStringLiteral("WHERE ID>-1") +
                              rangeConditions(aTitelID, ALMNrVon, aLMNrBis, params) +
                              QStringLiteral(" AND (Status=:StatusV)");
        params.insert(QStringLiteral("StatusV"), kStatusV);
        const QList<int> titles = titlesOf(db, where, params);

        FbQuery u(db);
        u.addSql(QStringLiteral("Update bestand"));
        u.addSql(QStringLiteral("SET Status=:StatusA"));
        u.addSql(QStringLiteral(", Zustand=:Zustand"));
        u.addSql(QStringLiteral(", Abgangsdatum=:Datum"));
        u.addSql(QStringLiteral(", BenutzerID = NULL, Ausleihdatum= NULL"));
        u.addSql(where);
        u.setParams(params);
        u.setParam(QStringLiteral("StatusA"), kStatusA);
        u.setParam(QStringLiteral("Zustand"), aZustand);
        u.setParam(QStringLiteral("Datum"), QDate::currentDate());
        changed = u.exec();
        recountTitles(db, &titles);
        tx.commit();
    } catch (const FbError &e) {
        reportDataError(e);
        return -1;
    }
    reread(tbTitel);
    reread(tbBestand);
    return int(changed);
}

int TdmData::LMTitelExemplareDelete(int aTitelID, int ALMNrVon, int aLMNrBis)
{
    // Neither a title nor a range: the copies of all titles that are not lent.
    qint64 deleted = 0;
    try {
        FbConnection &db = DataBase();
        FbTransaction tx(db);
        QVariantMap params;
        const QString where = QStringLiteral("WHERE ID>-1") +
                              rangeConditions(aTitelID, ALMNrVon, aLMNrBis, params) +
                              QStringLiteral(" AND (Status IS DISTINCT FROM :StatusL)");
        params.insert(QStringLiteral("StatusL"), kStatusL);
        const QList<int> titles = titlesOf(db, where, params);

        FbQuery d(db);
        d.addSql(QStringLiteral("DELETE FROM Bestand"));
        d.addSql(where);
        d.setParams(params);
        deleted = d.exec();
        recountTitles(db, &titles);
        tx.commit();
    } catch (const FbError &e) {
        reportDataError(e);
        return -1;
    }
    reread(tbTitel);
    reread(tbBestand);
    return int(deleted);
}

int TdmData::LMAusmusternNachMaxAusleihen(int AMaxAusleihen)
{
    if (AMaxAusleihen <= 0)
        return 0; // the rule is switched off
    qint64 changed = 0;
    try {
        FbConnection &db = DataBase();
        FbTransaction tx(db);
        FbQuery u(db);
        u.addSql(QStringLiteral("UPDATE bestand"));
        u.addSql(QStringLiteral("SET Status=:StatusA"));
        u.addSql(QStringLiteral(", Zustand=:ZustandS"));
        u.addSql(QStringLiteral(", Abgangsdatum=:Datum"));
        u.addSql(QStringLiteral(", BenutzerID = NULL, Ausleihdatum= NULL"));
        u.addSql(QStringLiteral("WHERE Status=:StatusV AND ANZ_Ausleihen>=:MaxAusleihen"));
        u.setParam(QStringLiteral("StatusA"), kStatusA);
        u.setParam(QStringLiteral("ZustandS"), QStringLiteral("S"));
        u.setParam(QStringLiteral("Datum"), QDate::currentDate());
        u.setParam(QStringLiteral("StatusV"), kStatusV);
        u.setParam(QStringLiteral("MaxAusleihen"), AMaxAusleihen);
        changed = u.exec();
        recountTitles(db, nullptr);
        tx.commit();
    } catch (const FbError &e) {
        reportDataError(e);
        return -1;
    }
    reread(tbTitel);
    return int(changed);
}

// ---------------------------------------------------------------------------------------------
// Counting

int TdmData::GetTitelAnzahlLMExemplare(int aTitelID, const QString &aStatus)
{
    return countCopies(DataBase(), aTitelID, aStatus);
}

void TdmData::RecountTitles(const QList<int> &titles)
{
    recountTitles(DataBase(), &titles);
}

bool TdmData::LermittelBestandTitelNeuBerechnen(int aTitelID)
{
    try {
        FbConnection &db = DataBase();
        FbRunWithRetry(db, [&] {
            // the title first, as every routine that moves its copies: the count then includes
            // every change committed before, and a desk changing copies meanwhile waits
            FbQuery lock(db, QStringLiteral("SELECT ID FROM Titel WHERE ID=:TID WITH LOCK"));
            lock.setParam(QStringLiteral("TID"), aTitelID);
            lock.open();
            lock.close();
            const QList<int> titles{aTitelID};
            recountTitles(db, &titles);
        });
    } catch (const FbError &e) {
        reportDataError(e, QStringLiteral("Der Bestand des Titels %1 konnte nicht neu berechnet werden.").arg(aTitelID));
        return false;
    }
    reread(tbTitel);
    return true;
}

bool TdmData::LernmittelbestandGesamtNeuBerechnen(bool MitAbfrage)
{
    if (!m_db->isConnected())
        return false;
    if (ProgEnv && ProgEnv->ReadOnly) {
        Prompts().Box(QStringLiteral("Die Datenbank ist schreibgeschützt. Veränderungen sind zur Zeit "
                                           "nicht möglich."));
        return false;
    }
    if (MitAbfrage &&
        Prompts().Choice(QStringLiteral("Lernmittelbestand neu berechnen"),
                      QStringLiteral("Die Bestandszahlen aller Lernmitteltitel werden neu berechnet."),
                      QStringLiteral("Bestand neu berechnen"), QStringLiteral("Abbrechen")) != 1)
        return false;
    {
        TQVBusy busy;
        try {
            FbRunWithRetry(DataBase(), [&] { recountTitles(DataBase(), nullptr); });
        } catch (const FbError &e) {
            reportDataError(e, QStringLiteral("Die Bestandszahlen der Lernmitteltitel konnten nicht neu berechnet "
                                              "werden."));
            return false;
        }
        reread(tbTitel);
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
    if (aTitelID != -1 || !tbTitel->isActive() || tbTitel->recNo() < 0)
        return 0;
    const FbValue grade = tbTitel->field(QStringLiteral("Jahrgang_Von"));
    const int paket = !grade.isNull() && grade.asInt() >= 1 ? grade.asInt() : -1;
    return GetLMPaketBedarf(paket);
}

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
    return q.eof() ? QString() : q.field(QStringLiteral("Beschaffungsart")).asString();
}

int TdmData::VorbestellungSchuljahr(int ASJ)
{
    if (ASJ != 0)
        return ASJ;
    if (!LendingParams)
        return 0;
    bool ok = false;
    const int year = LendingParams->LMASchuljahr.left(4).toInt(&ok);
    return ok ? year : 0;
}

namespace {

int countPreOrders(FbConnection &db, int tid, const int *pid, int schuljahr)
{
    FbQuery q(db);
    q.addSql(QStringLiteral("SELECT Count(ID) AS Anzahl FROM vorbestellungen"));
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
        QYLMPaketTiteldaten->close();
        QYLMPaketTiteldaten->setSql(LMPaketTiteldatenSql());
        QYLMPaketTiteldaten->setParam(QStringLiteral("LMPaket"), aLMPaket);
        QYLMPaketTiteldaten->open();
        return !QYLMPaketTiteldaten->eof();
    } catch (const FbError &e) {
        HandleConnectionLoss(e);
        QYLMPaketTiteldaten->close();
        return false;
    }
}

void TdmData::SetTIDList(QStringList &AStrings)
{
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
    if (Hooks.ShowExemplardaten)
        Hooks.ShowExemplardaten(aLMID, aEditable);
}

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
