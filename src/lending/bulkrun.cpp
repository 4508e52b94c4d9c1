/*
 * After a bulk run, pushes the rows it wrote into the main window's open tables and builds the
 * closing message's extra paragraphs from the run's outcome. The counts come from the outcome
 * alone. Only the skipped positions read names from the work connection, and an engine error may
 * be taken over by the data module's connection-loss handling instead.
 */
#include "lending/bulkrun.h"

#include "domain/data.h"
#include "domain/dataerror.h"
#include "domain/workconnection.h"

void ShowRunInTables(const TQVBulkOutcome &run)
{
    if (run.booked > 0 && dmData)
        dmData->RefreshChangedRows(run.changed);
}

QString RunNotes(const TQVBulkOutcome &run, const QString &notDone)
{
    QString notes;
    const int skipped = int(run.problems.size());
    // Positions neither booked nor skipped: e.g. a total of 30 with 20 booked and 4 skipped leaves
    // 6 not done.
    const int left = run.total - run.booked - skipped;
    if (run.cancelled)
        notes += QStringLiteral("<br><br><b>Der Vorgang wurde abgebrochen.</b> ") + QString::number(left) +
                 u' ' + notDone + u'.';
    if (run.outOfCopies)
        notes += QStringLiteral("<br><br><b>Es sind keine verfügbaren Exemplare mehr vorhanden.</b> ") +
                 QString::number(run.unserved) + u' ' + notDone + u'.';
    if (run.error && !run.readOnly) {
        // When the data module treats the error as a lost connection, no error paragraph is added.
        const bool lost = dmData && dmData->HandleConnectionLoss(*run.error);
        // The count is clamped at zero here, because total minus booked minus skipped can come out
        // negative.
        if (!lost)
            notes += QStringLiteral("<br><br><b>Der Vorgang wurde wegen eines Fehlers beendet.</b> ") +
                     QString::number(std::max(0, left)) + u' ' + notDone + QStringLiteral(".<br>") +
                     DataErrorContent(*run.error);
    }
    if (skipped > 0) {
        QString lines;
        if (kx::db::FbConnection *db = WorkConnectionOrNull()) {
            try {
                lines = BulkProblemLines(*db, run);
            } catch (const kx::db::FbError &) {
                lines.clear(); // the names cannot be read: the count stands alone
            }
        }
        notes += QStringLiteral("<br><br><b>") + QString::number(skipped) +
                 QStringLiteral(" übersprungen:</b>") +
                 (lines.isEmpty() ? QString() : QStringLiteral("<br>") + lines);
    }
    return notes;
}
