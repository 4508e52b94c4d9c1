/*
 * Forwards the main window's data requests to the global data module dmData. Each entry checks
 * first that dmData exists; the list fillers and the account routines also check that its
 * connection is up. Otherwise the call falls back to the stub base class or to a neutral result.
 * Errors of the shared tables and the list fillers are caught here, and a lost connection is
 * handed to HandleConnectionLoss before any message is shown. A chosen sort order is stored in the
 * ProgEnv settings even while no table exists.
 */
#include "domain/dmdataservice.h"
#include "domain/dataerror.h"

#include "domain/qvkornalis.h"

#include "domain/data.h"
#include "domain/dbstatus.h"
#include "domain/prompts.h"
#include "domain/qvprog.h"
#include "firebird/fbquery.h"
#include "firebird/fbtable.h"

using kx::db::FbError;
using kx::db::FbTable;

namespace {

// An error of a shared table while the window works with it: a lost server connection
// closes the database (SRTO); any other error is shown with its German cause (the engine's
// message only in the marked line below it).
void reportTableError(const FbError &e)
{
    // A handled connection loss shows nothing; any other error comes up as an "E" message.
    if (dmData && dmData->HandleConnectionLoss(e))
        return;
    Prompts().Message(QStringLiteral("Datenbankfehler"), DataReadErrorContent(e),
                    QStringLiteral("E"));
}

// Rereads a shared table; a failure is shown under the caller's heading when it names one.
void refresh(FbTable *table, const QString &errorHeading = QString())
{
    // A missing or closed table is skipped without a message.
    if (!table || !table->isActive())
        return;
    try {
        table->refresh();
    } catch (const FbError &e) {
        // Without a heading the error goes to reportTableError. With one, it is shown under that
        // heading as a "W" message, unless it was a connection loss.
        if (errorHeading.isEmpty())
            reportTableError(e);
        else if (!dmData || !dmData->HandleConnectionLoss(e))
            Prompts().Message(errorHeading, DataReadErrorContent(e), QStringLiteral("W"));
    }
}

// Sets a sort order chosen in a menu; the table is read again in that order.
void setIndex(FbTable *table, QString &setting, const QString &indexName)
{
    try {
        if (table)
            table->setIndexName(indexName);
        // The setting is stored only after setIndexName has succeeded. With no table it is stored
        // at once, so a later open can use it.
        setting = indexName;
    } catch (const FbError &e) {
        if (!dmData || !dmData->HandleConnectionLoss(e))
            Prompts().Message(QStringLiteral("Datenbankfehler: TBIX"), DataReadErrorContent(e),
                            QStringLiteral("E"));
    }
}

} // namespace

TQVDBState TQVDataModuleService::State() const
{
    TQVDBState s;
    // Without a data module the default state is returned.
    if (!dmData)
        return s;
    const TQVDBOpenState o = dmData->State();
    s.open = o.open;
    s.readOnly = o.readOnly;
    s.network = o.network;
    s.name = o.name;
    s.folder = o.folder;
    // The group name and the lending switches are filled only while the database is open.
    if (s.open && dmData->Hooks.Gruppenbezeichnung)
        s.gruppenbezeichnung = dmData->Hooks.Gruppenbezeichnung();
    if (s.open && LendingParams) {
        s.kontoAus = LendingParams->LMKontoAUS;
        s.vorbestellungenAus = LendingParams->LMVorbestellungenAUS;
        s.entgeltverwaltungAus = LendingParams->LMAEntgeltverwaltungAUS;
    }
    return s;
}

QString TQVDataModuleService::DBType() const
{
    // Without DBStatus the stub's type is returned.
    return DBStatus ? DBStatus->DBType : TQVDataModuleStub::DBType();
}

bool TQVDataModuleService::DBSelect()
{
    // Without a select dialog hook the stub's not-available notice is used.
    if (!dmData || !dmData->Hooks.SelectDialog)
        return TQVDataModuleStub::DBSelect();
    return dmData->DBSelect();
}

bool TQVDataModuleService::DBOpen()
{
    // False without a data module.
    return dmData && dmData->DBOpen();
}

bool TQVDataModuleService::DBClose()
{
    // Closing with no data module counts as done.
    return !dmData || dmData->DBClose();
}

bool TQVDataModuleService::DBBackup()
{
    if (!dmData || !dmData->Hooks.BackupDialog)
        return TQVDataModuleStub::DBBackup();
    // The backup's own outcome is not passed on: the result is true once the data module's backup
    // was called.
    dmData->DBBackup();
    return true;
}

void TQVDataModuleService::SetTitelIndexName(const QString &indexName)
{
    // Without ProgEnv neither the setting nor the table changes.
    if (ProgEnv)
        setIndex(dmData ? dmData->tbTitel : nullptr, ProgEnv->TitelIndexName, indexName);
}

void TQVDataModuleService::SetBenutzerIndexName(const QString &indexName)
{
    if (ProgEnv)
        setIndex(dmData ? dmData->tbBenutzer : nullptr, ProgEnv->BenutzerIndexName, indexName);
}

void TQVDataModuleService::RefreshTitel(const QString &errorHeading)
{
    if (dmData)
        refresh(dmData->tbTitel, errorHeading);
}

void TQVDataModuleService::RefreshBenutzer()
{
    if (dmData)
        refresh(dmData->tbBenutzer);
}

void TQVDataModuleService::RefreshBestand()
{
    if (dmData)
        refresh(dmData->tbBestand);
}

bool TQVDataModuleService::CurrentTitel(int *id, QString *titel) const
{
    FbTable *t = dmData ? dmData->tbTitel : nullptr;
    // Without a current title row the stub answers.
    if (!t || !t->isActive() || t->recNo() < 0)
        return TQVDataModuleStub::CurrentTitel(id, titel);
    // Either pointer may be null, and only the fields asked for are read.
    if (id)
        *id = t->field(QStringLiteral("ID")).asInt();
    if (titel)
        *titel = t->field(QStringLiteral("Titel")).asString();
    return true;
}

int TQVDataModuleService::CurrentBuchungID() const
{
    FbTable *t = dmData ? dmData->tbKonto : nullptr;
    // -1 when the account table is missing, closed or without a current row.
    if (!t || !t->isActive() || t->recNo() < 0)
        return -1;
    return t->field(QStringLiteral("ID")).asInt();
}

// ---- copies and titles

bool TQVDataModuleService::DBAutoBackup()
{
    // True without a data module, so closing is not held up.
    return !dmData || dmData->DBAutoBackup();
}

bool TQVDataModuleService::LernmittelbestandGesamtNeuBerechnen(bool mitAbfrage)
{
    return dmData && dmData->LernmittelbestandGesamtNeuBerechnen(mitAbfrage);
}

void TQVDataModuleService::ShowExemplardaten(int exemplarID, bool editable)
{
    // The hook is checked here as well, so the stub's notice appears when no data sheet is wired,
    // instead of TdmData quietly doing nothing.
    if (dmData && dmData->Hooks.ShowExemplardaten)
        dmData->ShowExemplardaten(exemplarID, editable);
    else
        TQVDataModuleStub::ShowExemplardaten(exemplarID, editable);
}

// ---- list fillers and account routines

namespace {

bool schoolOpen()
{
    // Open means the data module exists and its connection is up.
    return dmData && dmData->DataBase().isConnected();
}

// A list filler's database error: reported like the shared tables' errors, the list stays empty.
QStringList listOrEmpty(const std::function<QStringList()> &fill)
{
    // When nothing is open the filler is never called, which lets the lambdas below use dmData
    // without a null check.
    if (!schoolOpen())
        return {};
    try {
        return fill();
    } catch (const FbError &e) {
        reportTableError(e);
        return {};
    }
}

} // namespace

QStringList TQVDataModuleService::SetAusleihJahre()
{
    return listOrEmpty([] { return dmData->SetAusleihJahre(); });
}

QStringList TQVDataModuleService::SetAusleihtage(const QString &jahr)
{
    bool ok = false;
    const int year = jahr.trimmed().toInt(&ok);
    // Empty or non-numeric text gives an empty list without touching the database.
    if (!ok)
        return {};
    return listOrEmpty([year] { return dmData->SetAusleihtage(year); });
}

QStringList TQVDataModuleService::SetKontoJahre()
{
    return listOrEmpty([] { return dmData->SetKontoJahre(); });
}

QStringList TQVDataModuleService::SetKlassen()
{
    return listOrEmpty([] { return dmData->SetKlassen(); });
}

QStringList TQVDataModuleService::SetBenutzerSchulformen()
{
    return listOrEmpty([] { return dmData->SetBenutzerSchulformen(); });
}

QStringList TQVDataModuleService::SetBenutzerStufen()
{
    return listOrEmpty([] { return dmData->SetBenutzerStufen(); });
}

QStringList TQVDataModuleService::SetTitelSchulformen()
{
    return listOrEmpty([] { return dmData->SetTitelSchulformen(); });
}

QStringList TQVDataModuleService::SetTitelStufen()
{
    return listOrEmpty([] { return dmData->SetTitelStufen(); });
}

Money TQVDataModuleService::GetKontostand(int konto, const QDate &datum)
{
    // A default Money value without an open database or after a reported error.
    if (!schoolOpen())
        return Money();
    try {
        return dmData->GetKontostand(datum, konto);
    } catch (const FbError &e) {
        reportTableError(e);
        return Money();
    }
}

bool TQVDataModuleService::SKontostandAlleNULL()
{
    // False without an open database. Errors of these routines are not caught here.
    return schoolOpen() && dmData->SKontostandAlleNULL();
}

bool TQVDataModuleService::SKontostandAlleNeuberechnen()
{
    return schoolOpen() && dmData->SKontostandAlleNeuberechnen();
}

bool TQVDataModuleService::DeleteBuchung(int buchungID)
{
    return schoolOpen() && dmData->DeleteBuchung(buchungID);
}

bool TQVDataModuleService::StornoBuchung(int buchungID)
{
    return schoolOpen() && dmData->StornoBuchung(buchungID);
}

// ---- exports

void TQVDataModuleService::DBExportSchuelerToXML()
{
    // The exports do nothing without a data module.
    if (dmData)
        dmData->DBExportSchuelerToXML();
}

void TQVDataModuleService::DBExportSchuelerToDBF()
{
    if (dmData)
        dmData->DBExportSchuelerToDBF();
}

void TQVDataModuleService::DBExportSchuelerToXLS()
{
    if (dmData)
        dmData->DBExportSchuelerToXLS();
}

void TQVDataModuleService::DBExportTitelToXLS()
{
    if (dmData)
        dmData->DBExportTitelToXLS();
}

void TQVDataModuleService::DBExportBuchungenToXLS()
{
    if (dmData)
        dmData->DBExportBuchungenToXLS();
}
