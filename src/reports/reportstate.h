#pragma once
// The shared report state: what a report routine of the catalogue hands to the report runner
// and its variables besides the data set and the template. The values survive from one report
// to the next (the print menu's preselected node lives with the service interfaces:
// PrintMenuNode() / SetPrintMenuNode()).

#include <QtCore/QDate>
#include <QtCore/QString>

struct TQVReportState
{
    QString AuswahlTitel;  // title line of the report (variable Auswahl.Titel)
    QString AuswahlKlasse; // class of the current selection (variable Auswahl.Klasse)
    // Pupil lists keep their grouping by class (the templates' "GroupHeaderKlasse" with its
    // class heading "MemoKlasse"). Every report routine whose template has a pupil band sets it
    // for its own run; false (rows not in class order) groups by the registration for lending
    // instead and hides the class heading, unless every row is of one class.
    bool KlassenTrennen = true;
    QDate AuswahlDatumVon; // first day of the booking period of the account reports
};

// The one instance, used from the user-interface thread.
TQVReportState &ReportState();

// Sets KlassenTrennen for one report run; at its end pupil lists keep their class grouping
// again, so that no later report finds the value of this one.
class TQVKlassenTrennenScope
{
public:
    explicit TQVKlassenTrennenScope(bool klassenTrennen) { ReportState().KlassenTrennen = klassenTrennen; }
    ~TQVKlassenTrennenScope() { ReportState().KlassenTrennen = true; }
    TQVKlassenTrennenScope(const TQVKlassenTrennenScope &) = delete;
    TQVKlassenTrennenScope &operator=(const TQVKlassenTrennenScope &) = delete;
};
