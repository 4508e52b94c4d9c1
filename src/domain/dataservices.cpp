/*
 * Gives the stub data module its out-of-line members: each routine the stub cannot carry out shows
 * the not-available notice as an information message (kind "I") under its own German heading and
 * returns false, while CurrentTitel only reports that there is no current title row.
 */
#include "domain/dataservices.h"

#include "domain/prompts.h"

// The pure interface still needs a body for its virtual destructor, because every derived
// destructor calls it.
IDataModule::~IDataModule() = default;

QString NotAvailableText()
{
    return QStringLiteral("Diese Funktion steht in dieser Version noch nicht zur Verfügung.");
}

namespace {

void showNotAvailable(const QString &name)
{
    Prompts().Message(name, NotAvailableText(), QStringLiteral("I"));
}

} // namespace

// Returning false tells the caller that no school was chosen, so it must not go on as if one were
// open.
bool TQVDataModuleStub::DBSelect()
{
    showNotAvailable(QStringLiteral("Schule auswählen"));
    return false;
}

bool TQVDataModuleStub::DBOpen()
{
    showNotAvailable(QStringLiteral("Schule öffnen"));
    return false;
}

bool TQVDataModuleStub::DBBackup()
{
    showNotAvailable(QStringLiteral("Datensicherung"));
    return false;
}

// Either pointer may be null and is then left untouched; a given one is reset to -1 or an empty
// title, so a caller never reads stale values after the false return.
bool TQVDataModuleStub::CurrentTitel(int *id, QString *titel) const
{
    if (id)
        *id = -1;
    if (titel)
        titel->clear();
    return false;
}

bool TQVDataModuleStub::LernmittelbestandGesamtNeuBerechnen(bool)
{
    showNotAvailable(QStringLiteral("Lernmittelbestand neu berechnen"));
    return false;
}

bool TQVDataModuleStub::SKontostandAlleNULL()
{
    showNotAvailable(QStringLiteral("Schülerkontostände zurücksetzen"));
    return false;
}

bool TQVDataModuleStub::SKontostandAlleNeuberechnen()
{
    showNotAvailable(QStringLiteral("Schülerkontostände neu berechnen"));
    return false;
}

bool TQVDataModuleStub::DeleteBuchung(int)
{
    showNotAvailable(QStringLiteral("Buchung löschen"));
    return false;
}

bool TQVDataModuleStub::StornoBuchung(int)
{
    showNotAvailable(QStringLiteral("Buchung stornieren"));
    return false;
}

void TQVDataModuleStub::ShowExemplardaten(int, bool)
{
    showNotAvailable(QStringLiteral("Lernmittelexemplar"));
}

void TQVDataModuleStub::DBExportSchuelerToXML()
{
    showNotAvailable(QStringLiteral("Schülerdaten in XML-Datei speichern"));
}

void TQVDataModuleStub::DBExportSchuelerToDBF()
{
    showNotAvailable(QStringLiteral("Schülerdaten in dBase-Datei speichern"));
}

void TQVDataModuleStub::DBExportSchuelerToXLS()
{
    showNotAvailable(QStringLiteral("Schülerdaten in Excel-Tabelle speichern"));
}

void TQVDataModuleStub::DBExportTitelToXLS()
{
    showNotAvailable(QStringLiteral("Titel in Excel-Tabelle speichern"));
}

void TQVDataModuleStub::DBExportBuchungenToXLS()
{
    showNotAvailable(QStringLiteral("Buchungsdaten in Excel-Tabelle speichern"));
}
