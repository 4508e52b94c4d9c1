/*
 * Implements the data module so that no operation touches any data. Each action shows the
 * not-available notice through ShowNotAvailable, headed by a German name for the function. The
 * bool methods return false so the caller sees that nothing was done. CurrentTitel shows no notice
 * and only resets its outputs.
 */
#include "core/services/dataservices.h"

#include "core/services/notavailable.h"

IDataModule::~IDataModule() = default;

bool TQVDataModuleStub::DBSelect(QWidget *owner)
{
    ShowNotAvailable(owner, QStringLiteral("Schule auswählen"));
    // false reports that no school was selected.
    return false;
}

bool TQVDataModuleStub::DBOpen(QWidget *owner)
{
    ShowNotAvailable(owner, QStringLiteral("Schule öffnen"));
    return false;
}

bool TQVDataModuleStub::DBBackup(QWidget *owner)
{
    ShowNotAvailable(owner, QStringLiteral("Datensicherung"));
    return false;
}

// Reports that there is no current title. A non-null id becomes -1 and a non-null titel is
// emptied, so a caller that ignores the false result still reads defined values. Either pointer
// may be null.
bool TQVDataModuleStub::CurrentTitel(int *id, QString *titel) const
{
    if (id)
        *id = -1;
    if (titel)
        titel->clear();
    return false;
}

// The unnamed bool is ignored and no stock is recalculated.
bool TQVDataModuleStub::LernmittelbestandGesamtNeuBerechnen(QWidget *owner, bool)
{
    ShowNotAvailable(owner, QStringLiteral("Lernmittelbestand neu berechnen"));
    return false;
}

bool TQVDataModuleStub::SKontostandAlleNULL(QWidget *owner)
{
    ShowNotAvailable(owner, QStringLiteral("Schülerkontostände zurücksetzen"));
    return false;
}

bool TQVDataModuleStub::SKontostandAlleNeuberechnen(QWidget *owner)
{
    ShowNotAvailable(owner, QStringLiteral("Schülerkontostände neu berechnen"));
    return false;
}

// The booking id is ignored and nothing is deleted.
bool TQVDataModuleStub::DeleteBuchung(QWidget *owner, int)
{
    ShowNotAvailable(owner, QStringLiteral("Buchung löschen"));
    return false;
}

bool TQVDataModuleStub::StornoBuchung(QWidget *owner, int)
{
    ShowNotAvailable(owner, QStringLiteral("Buchung stornieren"));
    return false;
}

// The exemplar id and the flag are ignored. With no return value, the notice is all the caller
// gets.
void TQVDataModuleStub::ShowExemplardaten(QWidget *owner, int, bool)
{
    ShowNotAvailable(owner, QStringLiteral("Lernmittelexemplar"));
}

// The export methods return void, so only the notice tells the user that no file was written.
void TQVDataModuleStub::DBExportSchuelerToXML(QWidget *owner)
{
    ShowNotAvailable(owner, QStringLiteral("Schülerdaten in XML-Datei speichern"));
}

void TQVDataModuleStub::DBExportSchuelerToDBF(QWidget *owner)
{
    ShowNotAvailable(owner, QStringLiteral("Schülerdaten in dBase-Datei speichern"));
}

void TQVDataModuleStub::DBExportSchuelerToXLS(QWidget *owner)
{
    ShowNotAvailable(owner, QStringLiteral("Schülerdaten in Excel-Tabelle speichern"));
}

void TQVDataModuleStub::DBExportTitelToXLS(QWidget *owner)
{
    ShowNotAvailable(owner, QStringLiteral("Titel in Excel-Tabelle speichern"));
}

void TQVDataModuleStub::DBExportBuchungenToXLS(QWidget *owner)
{
    ShowNotAvailable(owner, QStringLiteral("Buchungsdaten in Excel-Tabelle speichern"));
}
