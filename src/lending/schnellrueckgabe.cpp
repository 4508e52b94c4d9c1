/*
 * Holds the quick-return window's state as plain fields and runs the return. `open` fills the
 * date, the title field and the class and title choices. The change handlers look up a display
 * line for a typed ID and switch `mode`, so the field edited last decides what is returned.
 * `Start` checks for read-only and asks the mode's question. On "Rückgabe ausführen" it selects
 * copies with `Filter()`, hands them to `BulkReturn` with condition "B" and reports the outcome,
 * which it keeps in `lastRun` and `ran`.
 */
#include "lending/schnellrueckgabe.h"

#include "domain/prompts.h"
#include "domain/tablerules.h"
#include "domain/workconnection.h"
#include "firebird/dbhelpers.h"
#include "firebird/fbconnection.h"
#include "firebird/fbquery.h"
#include "lending/bulkrun.h"
#include "lending/deskinput.h"
#include "lending/schnellausleihe.h"

using namespace kx::db;

namespace {

// Builds the label "group  title" for a title ID. A negative ID, or no matching Titel row, gives
// an empty string, so the label clears.
QString titleText(int tid)
{
    if (tid < 0)
        return QString();
    FbQuery q(WorkConnection(), QStringLiteral("SELECT Systematikgruppe, Titel FROM Titel WHERE (ID=:TID)"));
    q.setParam(QStringLiteral("TID"), tid);
    q.open();
    return q.eof() ? QString() : q.field(0).asString() + QStringLiteral("  ") + q.field(1).asString();
}

} // namespace

void TQVSchnellRueckgabe::open(int titelID)
{
    dtDate = QDate::currentDate();
    // A negative ID leaves the title field empty, and `titleText` then returns an empty label.
    eTitelID = titelID >= 0 ? QString::number(titelID) : QString();
    lbTitel = titleText(titelID);
    FbConnection &db = WorkConnection();
    FillDistinctValues(db, QStringLiteral("Benutzer"), QStringLiteral("Klasse"), klassen,
                       QStringLiteral("<kein Leerstring>"), false);
    // The first class is preselected; with no classes the choice stays empty.
    cbKlassen = klassen.isEmpty() ? QString() : klassen.first();
    FillDistinctValues(db, QStringLiteral("Titel"), QStringLiteral("ID"), tids, QStringLiteral("<alle>"),
                       false);
    eKlasseTID = tids.first();
    lbKlasseTitel.clear();
    lbSchueler.clear();
    // Opening always ends in class mode, even when a title ID was passed in.
    mode = TQVQuickReturnMode::Klasse;
}

void TQVSchnellRueckgabe::titelChanged()
{
    // Each handler parses its field and sets its own mode, so typing in one field takes over from
    // the others.
    lbTitel = titleText(TQVSchnellAusleihe::Number(eTitelID));
    mode = TQVQuickReturnMode::Titel;
}

void TQVSchnellRueckgabe::klasseTitelChanged()
{
    lbKlasseTitel = titleText(TQVSchnellAusleihe::Number(eKlasseTID));
    mode = TQVQuickReturnMode::Klasse;
}

void TQVSchnellRueckgabe::schuelerChanged()
{
    lbSchueler.clear();
    // A negative number, or an ID without a Benutzer row, leaves the pupil label empty, but the
    // mode still switches.
    const int sid = TQVSchnellAusleihe::Number(eSchuelerID);
    if (sid >= 0) {
        FbQuery q(WorkConnection(), QStringLiteral("SELECT Name, Vorname FROM Benutzer WHERE (ID=:SID)"));
        q.setParam(QStringLiteral("SID"), sid);
        q.open();
        if (!q.eof())
            lbSchueler = q.field(0).asString() + QStringLiteral(", ") + q.field(1).asString();
    }
    mode = TQVQuickReturnMode::Schueler;
}

void TQVSchnellRueckgabe::klasseChosen()
{
    mode = TQVQuickReturnMode::Klasse;
}

// All fields are filled whatever the mode; `f.mode` tells which of them the current mode stands
// for.
TQVQuickReturnFilter TQVSchnellRueckgabe::Filter() const
{
    TQVQuickReturnFilter f;
    f.mode = mode;
    f.klasse = cbKlassen;
    f.klasseTitleID = TQVSchnellAusleihe::Number(eKlasseTID); // "<alle>": -1
    f.titleID = TQVSchnellAusleihe::Number(eTitelID);
    f.pupilID = TQVSchnellAusleihe::Number(eSchuelerID);
    return f;
}

// The texts come from `Filter()`, so the shown ID is parsed the same way as in the run. The `Alle`
// case falls through to the generic text.
QString TQVSchnellRueckgabe::Question() const
{
    const TQVQuickReturnFilter f = Filter();
    switch (mode) {
    case TQVQuickReturnMode::Titel:
        return QStringLiteral("Alle ausgeliehenen Lernmittel des Titels TID ") + QString::number(f.titleID) +
               QStringLiteral(" werden automatisch zurückgenommen.");
    case TQVQuickReturnMode::Klasse:
        return QStringLiteral("Alle ausgeliehenen Lernmittel der Klasse ") + f.klasse.toHtmlEscaped() +
               QStringLiteral(" werden automatisch zurückgenommen.");
    case TQVQuickReturnMode::Schueler:
        return QStringLiteral("Alle ausgeliehenen Lernmittel des Schülers \"") + QString::number(f.pupilID) +
               QStringLiteral("\" werden automatisch zurückgenommen.");
    case TQVQuickReturnMode::Alle:
        break;
    }
    return QStringLiteral("Alle ausgeliehenen Lernmittel automatisch zurückgenommen.");
}

QString TQVSchnellRueckgabe::QuestionSound() const
{
    // Only pupil mode asks with the "signal" sound; the other modes pass an empty name.
    return mode == TQVQuickReturnMode::Schueler ? QStringLiteral("signal") : QString();
}

void TQVSchnellRueckgabe::Start()
{
    // The read-only check comes before the question, so the user is not asked for a run that
    // cannot book.
    const QString readOnly = DeskReadOnlyText();
    if (!readOnly.isEmpty()) {
        Prompts().Message(QStringLiteral("Lernmittelrückgabe"), readOnly, QStringLiteral("W"),
                          QStringLiteral("error"));
        return;
    }
    // Only the first button (1) goes on; "Abbrechen" or any other result ends here without
    // booking.
    if (Prompts().Choice(QStringLiteral("Lernmittelrückgabe"), Question(),
                         QStringLiteral("Rückgabe ausführen"), QStringLiteral("Abbrechen"),
                         QuestionSound()) != 1)
        return;
    FbConnection &db = WorkConnection();
    // Copies are selected only after confirmation, with the fields as they read at that moment.
    const QList<TQVLentCopy> copies = QuickReturnSelection(db, Filter());
    TQVBulkOptions options;
    options.waitText = QStringLiteral("Lernmittel zurücknehmen");
    options.progress = onProgress;
    // Books on `dtDate`, which `open` set to the opening day, as plain returns with condition "B";
    // progress goes to `onProgress`.
    lastRun = BulkReturn(db, copies, dtDate, QStringLiteral("B"), ReturnKind::Plain, options);
    // `ran` is set and the tables are refreshed even when the run turns out read-only.
    ran = true;
    ShowRunInTables(lastRun);
    if (lastRun.readOnly) {
        Prompts().Message(QStringLiteral("Lernmittelrückgabe"), tablerules::ReadOnlyText(),
                          QStringLiteral("W"), QStringLiteral("error"));
        return;
    }
    const QString notes = RunNotes(lastRun, QStringLiteral("Lernmittel wurden nicht zurückgenommen"));
    // The count is `lastRun.booked`. The icon is "I" when `RunNotes` found nothing to report and
    // "W" otherwise.
    Prompts().Message(
        QStringLiteral("Lernmittelrückgabe"),
        QString::number(lastRun.booked) +
            QStringLiteral(" ausgeliehene Lernmittel wurden zurückgenommen und sind jetzt wieder "
                           "verfügbar.<br><br>Unter \"Drucken\" können Sie ein ausführliches "
                           "\"Ausleihprotokoll\" ausdrucken.") +
            notes,
        notes.isEmpty() ? QStringLiteral("I") : QStringLiteral("W"), QStringLiteral("signal"));
}
