#pragma once
// User templates and letter runs (routines PrintFormularVorlage and PrintBriefVorlage in
// reportroutines.h): which folder a report template lies in and so which selection it asks
// for, and which pupils a letter template's name selects. Every value is a bound parameter.

#include "reports/formularprint.h"

#include <QtCore/QDate>
#include <QtCore/QString>

// The kind of a report template, by the first folder of the forms folder that holds it.
enum class TQVVorlagenArt
{
    Keine,           // in none of the folders
    Schueler,        // "Schueler": pupil lists, labels and cards (pupil-list dialog)
    Lernmittel,      // "Lernmittel": copy labels (copy-number dialog)
    Leihscheine,     // "Leihscheine": loan slips (print scope)
    Lernmittellisten // "Lernmittellisten": title lists of the packages
};
struct TQVFormularVorlage
{
    TQVVorlagenArt art = TQVVorlagenArt::Keine;
    QString file;
};
// Searches "Schueler", "Lernmittel", "Leihscheine" and "Lernmittellisten" in this order.
TQVFormularVorlage FindFormularVorlage(const QString &templateName);

// The pupils with their barcode, for the conditions of the pupil-list dialog.
TQVPrintStatement PupilFormStatement(const TQVReportLendingValues &lending);
// The copy labels: the copies with their barcode and title, retired copies left out. Single
// numbers (comma-separated; an item that is no number is skipped, a first one counts as -1)
// win over the range; a range from "von" to a larger "bis", else the copy "von" when it is 0
// or more; titelID 0 or more narrows to that title.
TQVPrintStatement CopyLabelStatement(int titelID, int von, int bis, const QString &einzelnummern,
                                     const TQVReportLendingValues &lending);
// The title lists of all packages.
TQVPrintStatement LernmittellistenVorlageStatement();

// The pupils a letter template selects, by its file name (not its folder).
enum class TQVBriefArt
{
    Keine,             // not a letter template: nothing runs
    Mahnung,           // "Lernmittel-Rückgabe Mahnung": pupils holding an overdue copy
    Ersatz,            // "Lernmittel-Ersatz": pupils with a retired copy still bound to them
    Lernmittelliste,   // "Lernmittelliste": pupils with a package (print scope)
    Gebuehrenbescheid, // "Gebührenbescheid" or "Überweisung": registered pupils (print scope)
    Allgemein          // any other ".tbv": the pupil-list dialog
};
TQVBriefArt BriefArtFromFileName(const QString &templateName);
// The statement of a letter kind (not Allgemein, whose conditions the dialog adds).
TQVPrintStatement BriefStatement(TQVBriefArt art, const TQVPrintScope &scope, const QDate &today);
