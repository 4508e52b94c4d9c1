#pragma once
// The shared report state: what a report routine of the catalogue hands to the report runner
// and its variables besides the data set and the template. The values survive from one report
// to the next (the print menu's preselected node lives with the service interfaces:
// PrintMenuNode() / SetPrintMenuNode()).

#include <QtCore/QDate>
#include <QtCore/QString>

struct TQVReportState
{
    QString AuswahlTitel;        // title line of the report (variable Auswahl.Titel)
    QString AuswahlKlasse;       // class of the current selection (variable Auswahl.Klasse)
    bool KlassenTrennen = false; // false: pupil lists group by registration, the class memo is hidden
    QDate AuswahlDatumVon;       // first day of the booking period of the account reports
};

// The one instance, used from the user-interface thread.
TQVReportState &ReportState();
