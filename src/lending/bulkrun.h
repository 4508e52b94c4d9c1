#pragma once
// What the bulk windows (quick lending, quick return, the overview's bulk return) share after a
// run: the booked rows put into the open shared tables once, and the lines of the closing
// message that tell what was left undone.

#include "domain/lending/bulkbookings.h"

#include <QtCore/QString>

// The rows the run wrote, read once for the main window's open tables (nothing when nothing
// was booked).
void ShowRunInTables(const TQVBulkOutcome &run);

// The closing message's additions, each paragraph starting with "<br><br>": the cancel, the
// copies that ran out, the engine error that ended the run (a lost connection closes the school
// instead) and the positions skipped with their reasons. Empty for a complete run. `what` names
// a position ("Schüler haben kein Lernmittel erhalten" / "Lernmittel wurden nicht zurückgenommen").
QString RunNotes(const TQVBulkOutcome &run, const QString &notDone);
