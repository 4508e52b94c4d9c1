#pragma once
// The report routines of the catalogue, by family. Each routine follows the shape described in
// formularprint.h (template, asking, statement, report state, preview) and is registered under
// its own name with TQVReportRoutines, so that the dispatcher of the print menu
// (PrintReportByName) and the report services reach it. A family registers its routines in its
// Register...() function, which TQVReportRoutines::RegisterBuiltins() calls.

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
