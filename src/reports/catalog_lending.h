#pragma once
// The statements of the lending reports and loan slips (routines in reportroutines.h). Each
// builder gives the finished statement with its values as bound parameters; the routines add
// what they ask (print scope, dialogs, date range), set the shared report state and preview.
//
// Rules the statements keep:
// - the leavers' class "<AB>" is compared NULL-safely (a pupil without class is no leaver);
// - "not paid" is "LMA_Bezahlt IS NOT TRUE", so a pupil whose mark was never set counts;
// - a copy is overdue when its fixed return date lies before today, or when its title has a
//   lending duration of at least one year and the lending date plus the duration (years of
//   365 days) lies before today; a duration of 0 or none never makes a copy overdue. The
//   overdue lists give as "GRDatum" ("Rückgabe bis") the day the copy was due by that rule.

#include "reports/formularprint.h"

#include <QtCore/QDate>
#include <QtCore/QString>

// True when the main window's pupil table is sorted by class (index "ixKlasse"): the title
// lists and invoices then list the pupils by school form, grade and class.
bool PupilsSortedByClass();

// The template file of the forms folder when it exists, else empty.
QString ExistingTemplateFile(const QString &subfolder, const QString &fileName);

// Title lists per pupil and pre-printed slips: the pupils with a package and their barcode.
// A pupil ID of 0 or more selects that pupil; otherwise the scope, and without a pupil or class
// every pupil but the leavers.
TQVPrintStatement LernmittellisteSchuelerStatement(int benutzerID, const TQVPrintScope &scope,
                                                   const TQVReportLendingValues &lending, bool sortByClass);

TQVPrintStatement AusleihenSchuelerStatement(const TQVPrintScope &scope);
TQVPrintStatement AusleihenSchuelerKFStatement(const TQVPrintScope &scope);

// The sort of the copies in the list by title (TfrmPrintAusleihenTitel).
enum class TQVAusleihenTitelSort
{
    LMNr = 0,      // copy number
    SerienNr = 1,  // serial number
    Name = 2,      // pupil's name
    SchuelerID = 3 // pupil ID
};
// titelID below 0: all titles; klasse empty or "<Alle>": all classes.
TQVPrintStatement AusleihenTitelStatement(int titelID, const QString &klasse, int sortID);

TQVPrintStatement VerspaeteteRueckgabenStatement(const TQVPrintScope &scope, const QDate &today);

// The lent copies by pupil as the lending overview filters them: klasse empty for every class,
// titelID below 0 for every title, a valid overdueOn only the copies overdue on that day.
TQVPrintStatement AusleihenUebersichtStatement(const QString &klasse, int titelID, const QDate &overdueOn);
// Its report title: "Leihdauer überschritten" or "Ausleihen nach Schülern", " Klasse k", " TID n".
QString AusleihenUebersichtTitel(const QString &klasse, int titelID, const QDate &overdueOn);

TQVPrintStatement AusleihprotokollStatement(const QDate &from, const QDate &to);
// A pupil ID above 0 selects that pupil; 0 or a negative ID with the scope "all" selects all.
TQVPrintStatement AusleihprotokollSchuelerStatement(int benutzerID, const TQVPrintScope &scope);

// klasse: empty or "<alle>" (lower case only) for all classes; titelID below 0 for all titles.
TQVPrintStatement ErsatzanspruecheStatement(const QString &klasse, int titelID);
QString ErsatzanspruecheTitel(const QString &klasse, int titelID);

TQVPrintStatement SchuelerEtikettenAusleiheStatement(const TQVPrintScope &scope, const TQVReportLendingValues &lending);

// What the participants' dialog hands over (TfrmPrintTeilnehmerliste).
struct TQVTeilnehmerlisteAuswahl
{
    QString klasse;             // "<Alle>" or empty: all classes
    int zahlbetrag = 0;         // payment percentage, -1 for all
    int paket = 0;              // package number, -1 for all
    QString zahlung;            // "<alle>", "bezahlt", "nicht bezahlt"
    bool klassenTrennen = true; // "Klassen trennen"
};
TQVPrintStatement TeilnehmerlisteStatement(const TQVTeilnehmerlisteAuswahl &a);
