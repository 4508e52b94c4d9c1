#pragma once
// The print of settings and selection lists (the settings store's AuswahldatenPrint): a report
// built in code, one group per category with code and value, A4 portrait.

#include "domain/qveinstellungen.h"
#include "reports/engine/reportprepared.h"
#include "reports/engine/reporttemplate.h"

#include <QtCore/QDate>
#include <QtCore/QList>
#include <QtGui/QColor>

#include <memory>

// The values the report shows besides the rows.
struct TQVEinstellungenPrintInfo
{
    QString programName;    // PName
    QString programVersion; // PVersion
    QString datenbank;      // the open school database
    QDate heute;
};

// The info of the running program.
TQVEinstellungenPrintInfo CurrentEinstellungenPrintInfo();

// The layout: margins 15 mm left, 10 mm elsewhere; page header "[Titel]" left and
// "[Datenbank]" right; per category a group header (kept together, repeated on a new page)
// with the category and the heads "Nr. / Kürzel" and "Bezeichnung"; one row per setting with
// the name centred and the value; page footer "[PName] [PVersion]    ([Datum])" left and
// "Seite [Page] von [TotalPages]" right.
kxreport::ReportTemplate EinstellungenReportTemplate();

// Lays the rows out; null with a German message in *error when that fails.
std::unique_ptr<kxreport::PreparedReport> PrepareEinstellungenReport(const QList<TQVEinstellungRow> &rows,
                                                                     const TQVEinstellungenPrintInfo &info,
                                                                     QString *error);

// The report variables: "Datum" (dd.mm.yyyy), "Jahr", "Monat", "PName", "PVersion",
// "Datenbank" and "Datei", "Titel" ("Einstellungen " + program name); any other name is empty.
QString EinstellungenVariable(const QString &name, const TQVEinstellungenPrintInfo &info);

// The preview frame: navy for a one-page report, red for more.
QColor EinstellungenFrameColor(int pageCount);
// The status text: the number of rows followed by " Einträge".
QString EinstellungenCountText(int rows);
