#pragma once
// The report routines of the catalogue, as the print menu's dispatcher, the report services and
// the windows of the other subsystems call them. Each is registered with TQVReportRoutines
// under its own name (formularprint.h); a negative ID asks for the selection where the routine
// can, a record number narrows the report to that record without asking.

#include <QtCore/QDate>
#include <QtCore/QString>

// ---------------------------------------------------------------------------------------------
// Lending reports and loan slips (catalog_lending.cpp)

// The loan slip twins: the same copies as PrintLeihschein (formularprint.h) with their own
// template; they report an error or an empty result in a plain message box.
void PrintLeihscheinBarcode(int benutzerID);
void PrintLeihscheinEinzelausleihe(int benutzerID);
void PrintLeihscheinPaketausleihe(int benutzerID);
// One pre-printed slip per pupil with a package, the package's titles in the detail band.
void PrintLeihscheinvordruckLMPaket(int benutzerID);
// The title list of each pupil's package (single or package lending, from the dialog).
void PrintLernmittellisteSchueler(const QString &reportName, int benutzerID);
void PrintAusleihenSchueler();
void PrintAusleihenSchuelerKF();
void PrintAusleihenTitel(int titelID);
void PrintVerspaeteteRueckgaben();
// An invalid date: the booking period's start to today; else that day.
void PrintAusleihprotokoll(const QDate &date);
void PrintAusleihprotokollSchueler(int benutzerID);
// klasse: empty or "<alle>" for all classes.
void PrintErsatzansprueche(const QString &klasse, int titelID);
void PrintSchuelerEtikettenAusleihe();
void PrintTeilnehmerliste();

// Registers the routines above (and PrintLernmittellisteSchueler) with TQVReportRoutines.
void RegisterLendingReportRoutines();

// ---------------------------------------------------------------------------------------------
// Account, fee and pre-order reports (catalog_accounts.cpp)

// Invalid dates: the booking period's start, today.
void PrintKontouebersicht(const QDate &from, const QDate &to);
void PrintKontoauszug();
void PrintKontoauszugSchueler(int benutzerID);
void PrintTeilnehmerlisteKontodaten();
void PrintVorbestellungenUebersicht();
void PrintVorbestellungenListe();
void PrintVorbestellungenKlassenliste();
void PrintLMRechnungVorbestellungen(int benutzerID);
void PrintLMRechnungPaketausleihe(int benutzerID);
void PrintGebuehrenbescheidPaketausleihe(int benutzerID);

void RegisterAccountReportRoutines();

// ---------------------------------------------------------------------------------------------
// User templates and letter runs (usertemplates.cpp)

// A report template of the forms folder ("Schueler", "Lernmittel", "Leihscheine",
// "Lernmittellisten", searched in this order) with the selection its folder asks for.
void PrintFormularVorlage(const QString &templateName);
// A letter template of "Briefe und Drucksachen" over the pupils its name selects.
void PrintBriefVorlage(const QString &templateName);

void RegisterUserTemplateRoutines();
