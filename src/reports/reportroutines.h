#pragma once
// The report routines of the catalogue, by family. Each routine follows the shape described in
// formularprint.h (template, asking, statement, report state, preview) and is registered under
// its own name with TQVReportRoutines, so that the dispatcher of the print menu
// (PrintReportByName) and the report services reach it. A family registers its routines in its
// Register...() function, which TQVReportRoutines::RegisterBuiltins() calls. A negative ID asks
// for the selection where the routine can; a record number narrows the report to that record
// without asking.

#include <QtCore/QDate>
#include <QtCore/QString>

// ---------------------------------------------------------------------------------------------
// Title and stock reports (catalog_stock.h: statements, filters and the dialogs' questions)

// The title catalogue; kind "Bild" prints the titles with their pictures.
void PrintLernmittelverzeichnis(const QString &art);
// The titles of the packages; a package number above 0 is preset in the package dialog.
void PrintLernmittelpakete(int paketNr);
// The title lists per package (template of the folder "Lernmittellisten"); names of the pupil
// title lists go on to PrintLernmittellisteSchueler.
void PrintLernmittellisten(const QString &reportName, int paketNr);
// The data sheet of one title (all titles: -1 after the dialog); a negative ID asks.
void PrintDatenblattTitel(int titelID);
// The data sheet of copies with their lending history; a negative copy number asks.
void PrintDatenblattLMExemplar(int exemplarID);
// The stock summary by title and edition.
void PrintBestandsuebersicht();
// The list of copies.
void PrintBestandsliste();
// The inventory list of the lending titles.
void PrintInventurliste();
// Additions and retirements of a period; invalid dates: from 1 August of the current school
// year to today. The user may change the period.
void PrintZugangsliste(const QDate &from, const QDate &to);
void PrintAbgangsliste(const QDate &from, const QDate &to);
// The order form; a negative order ID asks for the number. formName: "", one of the three
// built-in forms or a template file of the folder "Lernmittelbestellung".
void PrintBestellschein(int bestellungID, const QString &formName);

void RegisterStockReportRoutines();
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
// The lending overview's list (catalog_lending.h: AusleihenUebersichtStatement); no rows: the
// warning "Drucken", an error: the engine's text in a plain message box.
void PrintAusleihenUebersicht(const QString &klasse, int titelID, const QDate &overdueOn);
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
