/*
 * Runs bulk maintenance commands on the open school's database through one shared sequence. Each
 * public method fills a Command with its question, button text, change function and closing
 * message, and hands it to run. run checks for a connected, writable database, asks the question,
 * runs the change under a wait cursor and then confirms. A database error shows its reason instead
 * of the confirmation. DeleteAusleihe reloads stock and title data after success,
 * LMKontoBuchungenDel first asks for a cut-off date, and AusleihentgelteBerechnen asks and reports
 * on its own without run.
 */
#include "app/maintenancecommands.h"

#include "domain/data.h"
#include "domain/dataerror.h"
#include "base/dateformat.h"
#include "domain/maintenance.h"
#include "base/qvdate.h"
#include "domain/qvkornalis.h"
#include "ui/qvmessages.h"
#include "domain/qvprog.h"
#include "domain/dataservices.h"
#include "ui/services/services.h"
#include "ui/waitcursor.h"

#include <QtWidgets/QInputDialog>

#include <functional>

using kx::db::FbConnection;
using kx::db::FbError;

namespace {

// Quote character placed around field and menu names in the German texts below.
const QString Q = QStringLiteral("\"");
const QString kDone = QStringLiteral("Datenänderung ausgeführt");
const QString kCancel = QStringLiteral("Abbrechen");
const QString kNoUndo = QStringLiteral("(Vorgang kann nicht rückgängig gemacht werden.)");
// Used by the commands on the payment marks instead of kNoUndo; it also asks for a backup before
// going on.
const QString kBackupFirst = QStringLiteral("(Dieser Vorgang kann nicht rückgängig gemacht werden. Bitte zur "
                                            "Sicherheit vorher über ") +
                             Q + QStringLiteral("Datei>Datensicherung>Sichern") + Q +
                             QStringLiteral(" Datensicherung anlegen)");

// The open, writable school's connection, or nullptr.
FbConnection *writableSchool()
{
    // A missing data module or a closed database both mean there is no school to change.
    if (!dmData || !dmData->DataBase().isConnected())
        return nullptr;
    // A program in read-only mode refuses every command here, even with a connected database;
    // without ProgEnv only the connection decides.
    if (ProgEnv && ProgEnv->ReadOnly)
        return nullptr;
    return &dmData->DataBase();
}

// Everything one bulk command needs: instruction, content and action fill the question box, with
// action as the confirming button; change runs on the connection and finalText is the success
// message.
struct Command
{
    QString instruction;
    QString content;
    QString action;
    // Called by run with the connection it found; its result is not read there. Lambdas below
    // capture prozent, sj and datum by value, so those values outlive the calling method.
    std::function<TQVMaintenanceResult(FbConnection &)> change;
    QString finalText;
    QString errorHeading; // empty: "Datenfehler" with the reason
};

// Question, change, confirmation. True when the change was made.
bool run(QWidget *owner, const Command &c)
{
    // Checked before the question, so without a writable school nothing is asked and false comes
    // back.
    FbConnection *db = writableSchool();
    if (!db)
        return false;
    // Only a return of 1 goes on; any other answer returns false with nothing changed.
    if (AskTaskChoice(owner, c.instruction, c.content, c.action, kCancel) != 1)
        return false;
    try {
        // The wait cursor lives only for the change; it is gone before any message below, also
        // when an exception leaves the block.
        TQVWaitCursor wait;
        c.change(*db);
    } catch (const FbError &e) {
        // When HandleConnectionLoss reports the loss as handled, run adds no message of its own.
        if (dmData->HandleConnectionLoss(e))
            return false;
        // An empty errorHeading uses the general data error box; DeleteAusleihe sets its own
        // heading, shown as a task message with the same reason text.
        if (c.errorHeading.isEmpty())
            ShowDataError(e, QStringLiteral("Es wurden keine Daten geändert."));
        else
            ShowTaskMessage(owner, c.errorHeading, DataErrorContent(e, QStringLiteral("Es wurden keine Daten geändert.")),
                            QStringLiteral("W"));
        // Only FbError is caught here; any other exception leaves run without a message.
        return false;
    }
    // Reached only when change returned without throwing.
    ShowTaskMessage(owner, kDone, c.finalText, QStringLiteral("I"), QStringLiteral("signal"));
    return true;
}

} // namespace

// Passes TeilnahmeEntfernen as the change; the trailing {} leaves errorHeading empty, so errors
// use the general data error box.
bool TQVMaintenanceCommands::DeleteTeilnahme(QWidget *owner)
{
    return run(owner,
               {QStringLiteral("Alle Teilnahmemarkierungen löschen?"),
                QStringLiteral("Bei allen Schülern wird die Markierung ") + Q + QStringLiteral("Teilnahme an der Ausleihe") +
                    Q +
                    QStringLiteral(" entfernt und der Zahlbetrag auf 100% zurückgesetzt.<br><br>Dieser Vorgang kann z.B. "
                                   "zu Beginn einer neuen Ausleihperiode durchgeführt werden.<br><br>") +
                    kNoUndo,
                QStringLiteral("Markierungen löschen"), TeilnahmeEntfernen,
                QStringLiteral("Bei allen Schülern wurde die Markierung ") + Q +
                    QStringLiteral("Teilnahme an der Ausleihe") + Q +
                    QStringLiteral(" entfernt und der Zahlbetrag auf 100% gesetzt."),
                {}});
}

// Same sequence as DeleteTeilnahme, with TeilnahmeAnkreuzen as the change.
bool TQVMaintenanceCommands::MarkAllTeilnahme(QWidget *owner)
{
    return run(owner,
               {QStringLiteral("Alle Teilnahmemarkierungen ankreuzen?"),
                QStringLiteral("Bei allen Schülern wird die Markierung ") + Q + QStringLiteral("Teilnahme an der Ausleihe") +
                    Q +
                    QStringLiteral(" angekreuzt, d.h. alle nehmen an der Ausleihe teil.<br><br>Dieser Vorgang kann z.B. "
                                   "zu Beginn einer neuen Ausleihperiode durchgeführt werden.<br><br>") +
                    kNoUndo,
                QStringLiteral("Markierungen ankreuzen"), TeilnahmeAnkreuzen,
                QStringLiteral("Bei allen Schülern wurde die Markierung ") + Q +
                    QStringLiteral("Teilnahme an der Ausleihe") + Q + QStringLiteral(" angekreuzt."),
                {}});
}

// Passes BankeinzugEntfernen as the change, with the plain no-undo note.
bool TQVMaintenanceCommands::DelMarkBankeinzug(QWidget *owner)
{
    return run(owner, {QStringLiteral("Markierungen ") + Q + QStringLiteral("Bankeinzug") + Q + QStringLiteral(" entfernen?"),
                       QStringLiteral("Bei allen Schülern wird die Markierung ") + Q + QStringLiteral("Bankeinzug") + Q +
                           QStringLiteral(" entfernt.<br><br>") + kNoUndo,
                       QStringLiteral("Markierungen entfernen"), BankeinzugEntfernen,
                       QStringLiteral("Bei allen Schülern wurde die Markierung ") + Q + QStringLiteral("Bankeinzug") + Q +
                           QStringLiteral(" entfernt."),
                       {}});
}

// Uses kBackupFirst rather than kNoUndo in the question, like AlleBankeinzugBezahlt.
bool TQVMaintenanceCommands::MBezahltDelete(QWidget *owner)
{
    return run(owner,
               {QStringLiteral("Alle Markierungen ") + Q + QStringLiteral("Bezahlt") + Q + QStringLiteral(" entfernen?"),
                QStringLiteral("Möchten Sie bei allen Schülern die Markierung ") + Q + QStringLiteral("Bezahlt") + Q +
                    QStringLiteral(" löschen.<br><br>") + kBackupFirst,
                QStringLiteral("Markierungen löschen"), BezahltEntfernen,
                QStringLiteral("Bei allen Schülern, die wurde die Markierung ") + Q + QStringLiteral("Bezahlt") + Q +
                    QStringLiteral(" entfernt."),
                {}});
}

bool TQVMaintenanceCommands::AlleBankeinzugBezahlt(QWidget *owner)
{
    return run(
        owner,
        {QStringLiteral("Alle Bankeinzugteilnehmer auf ") + Q + QStringLiteral("Bezahlt") + Q + QStringLiteral(" setzen"),
         QStringLiteral("Möchten Sie bei allen Schülern, die das Entgelt per Bankeinzug bezahlen, die Markierung ") + Q +
             QStringLiteral("Bezahlt") + Q +
             QStringLiteral(" setzen?<br><br>Dieser Schritt ist erforderlich, damit die betreffenden Schüler für die "
                            "Ausleihe freigegeben werden und beim nächsten Datenaustausch per DTA-Datei nicht erneut an "
                            "die Bank geschickt werden.<br><br>Ob die Beträge tatsächlich abgebucht werden konnten, lässt "
                            "sich erst später anhand der Kontoauszüge genau kontrollieren.<br><br>") +
             kBackupFirst,
         QStringLiteral("Markierungen setzen"), BankeinzugBezahltSetzen,
         QStringLiteral("Bei allen Schülern, die das Entgelt per Bankeinzug bezahlen, wurde die Markierung ") + Q +
             QStringLiteral("Bezahlt") + Q + QStringLiteral(" gesetzt.<br>Diese sind damit für die Ausleihe freigegeben."),
         {}});
}

bool TQVMaintenanceCommands::Entgeltzahlung(QWidget *owner, int prozent)
{
    // prozent goes unchecked into all texts and the change. For example, 50 gives the question
    // "Entgeltzahlung auf 50% setzen?" and the call EntgeltzahlungSetzen(db, 50).
    const QString v = QString::number(prozent);
    return run(owner, {QStringLiteral("Entgeltzahlung auf ") + v + QStringLiteral("% setzen?"),
                       QStringLiteral("Möchten Sie bei allen Schülern das Feld ") + Q + QStringLiteral("Entgeltzahlung") +
                           Q + QStringLiteral(" auf <b>") + v + QStringLiteral("%</b> zurücksetzen?"),
                       QStringLiteral("Auf ") + v + QStringLiteral(" zurücksetzen"),
                       [prozent](FbConnection &db) { return EntgeltzahlungSetzen(db, prozent); },
                       QStringLiteral("Bei allen Schülern wurde das Feld ") + Q + QStringLiteral("Entgeltzahlung") + Q +
                           QStringLiteral(" auf ") + v + QStringLiteral("% zurückgesetzt."),
                       {}});
}

// The only command with its own errorHeading, so its failures show "Fehler beim Löschen der
// Ausleihdaten" with the reason.
bool TQVMaintenanceCommands::DeleteAusleihe(QWidget *owner)
{
    const bool done = run(
        owner,
        {QStringLiteral("Alle Ausleihvorgänge löschen?"),
         QStringLiteral("<b>Alle aufgezeichneten Ausleihvorgänge werden gelöscht und allen Lernmittelexemplaren der "
                        "Status V (=Verfügbar) zugewiesen.</b><br><br>Diese Funktion sollten Sie nur ausführen, wenn "
                        "Sie mit der gesamten Ausleihe wirklich komplett neu beginnen möchten.<br><br>") +
             kNoUndo,
         QStringLiteral("Alle Ausleihen löschen"), AusleihvorgaengeLoeschen,
         QStringLiteral("Alle Ausleihvorgänge wurden gelöscht"), QStringLiteral("Fehler beim Löschen der Ausleihdaten")});
    // Only after a successful delete are the stock and title data reloaded; on cancel or failure
    // they stay as they were.
    if (done) {
        IDataModule &data = TQVServices::Data();
        data.RefreshBestand();
        data.RefreshTitel();
    }
    return done;
}

bool TQVMaintenanceCommands::VorbestellungenDelete(QWidget *owner)
{
    // Without LendingParams the school year is an empty text, passed to both the question and
    // VorbestellungenLoeschen; in the question it is escaped for HTML.
    const QString sj = LendingParams ? LendingParams->LMASchuljahr : QString();
    return run(owner, {QStringLiteral("Alle Vorbestellungen löschen?"),
                       QStringLiteral("Alle eingegebenen Lernmittel-Vorbestellungen für Schuljahr ") + sj.toHtmlEscaped() +
                           QStringLiteral(" werden gelöscht.<br><br>") + kNoUndo,
                       QStringLiteral("Alle Vorbestellungen löschen"),
                       [sj](FbConnection &db) { return VorbestellungenLoeschen(db, sj); },
                       QStringLiteral("Alle Vorbestellungen wurden gelöscht"),
                       {}});
}

bool TQVMaintenanceCommands::LMKontoBuchungenDel(QWidget *owner)
{
    // Checked before the date box so no date is asked for without a writable school; run checks
    // again before the change.
    if (!writableSchool())
        return false;
    const QString title = QStringLiteral("Konto: Buchungen löschen");
    const QString prompt = QStringLiteral("Buchungsdatum vor:  (TT.MM.JJJJ)");
    // The offered date is AlteBuchungenVorgabe applied to today, turned into dd.mm.yyyy text.
    const QString vorgabe = FormatDate(QStringLiteral("dd.mm.yyyy"), AlteBuchungenVorgabe(QDate::currentDate()));
    QString text = vorgabe;
    QDate datum;
    // Loops until the text parses; a bad entry shows a warning and the box reopens with that same
    // entry.
    for (;;) {
        bool ok = false;
        const QString typed = QInputDialog::getText(owner, title, prompt, QLineEdit::Normal, text, &ok);
        // a cancelled box keeps the date it offered
        text = ok ? typed.trimmed() : text;
        datum = TextToDate(text);
        if (datum.isValid())
            break;
        ShowTaskMessage(owner, QStringLiteral("Ungültiges Datum"),
                        QStringLiteral("<b>") + text.toHtmlEscaped() +
                            QStringLiteral("</b> ist kein gültiges Datum. Bitte geben Sie das Datum als TT.MM.JJJJ ein."),
                        QStringLiteral("W"));
        if (!ok)
            return false; // the offered date itself is unreadable: nothing to fall back on
    }
    // Formatted again, so any entry TextToDate accepts appears in the question as dd.mm.yyyy.
    const QString shown = FormatDate(QStringLiteral("dd.mm.yyyy"), datum);
    return run(owner, {QStringLiteral("Alte Buchungen löschen?"),
                       QStringLiteral("<B>Lernmittelkonto:</B><BR><BR>Alle Buchungen mit Buchungsdatum vor ") + shown +
                           QStringLiteral(" werden aus der Buchungsliste gelöscht.<br><br>") + kNoUndo,
                       QStringLiteral("Buchungen löschen"),
                       [datum](FbConnection &db) { return BuchungenLoeschenVor(db, datum); },
                       QStringLiteral("Alle Buchungen wurden gelöscht"),
                       {}});
}

bool TQVMaintenanceCommands::AusleihentgelteBerechnen(QWidget *owner)
{
    // Does not use run: it also needs tbTitel and LendingParams, and its report depends on the
    // result.
    FbConnection *db = writableSchool();
    if (!db || !dmData->tbTitel || !LendingParams)
        return false;
    // Only factor E appears in the formula text, though both factors go to the calculation. For
    // example, EntgeltfaktorE 20 shows "Leihgebühr = 20% vom Kaufpreis".
    const QString e = QString::number(LendingParams->EntgeltfaktorE);
    const QString formula = QStringLiteral("Leihgebühr = ") + e + QStringLiteral("% vom Kaufpreis");
    if (AskTaskChoice(owner, QStringLiteral("Leihgebühr neu berechnen"),
                      QStringLiteral("Bei allen Lernmitteltiteln wird die Leihgebühr automatisch neu berechnet.<br><br>") +
                          formula +
                          QStringLiteral("<br><br>Die Leihgebühr kann bei den Lernmitteltiteln auch individuell "
                                         "eingetragen werden."),
                      QStringLiteral("Leihgebühr berechnen"), kCancel) != 1)
        return false;
    // Declared outside the try so the report below can read it after the wait cursor is gone.
    TQVMaintenanceResult r;
    try {
        TQVWaitCursor wait;
        r = LeihgebuehrenNeuBerechnen(*db, *dmData->tbTitel, LendingParams->EntgeltfaktorE,
                                      LendingParams->EntgeltfaktorM);
    } catch (const FbError &err) {
        // A handled connection loss suppresses the error box; either way the command reports
        // failure.
        if (!dmData->HandleConnectionLoss(err))
            ShowDataError(err, QStringLiteral("Die Leihgebühren wurden nicht neu berechnet."));
        return false;
    }
    QString text = QStringLiteral("Bei allen Lernmitteltiteln wurde die Leihgebühr neu berechnet.<br><br>") + formula;
    if (r.refused > 0) {
        QStringList rows;
        for (const QString &row : r.refusedRows)
            rows << row.toHtmlEscaped();
        text += QStringLiteral("<br><br><b>%1 Titel konnten nicht geändert werden:</b><br>").arg(r.refused) +
                rows.join(QStringLiteral("<br>"));
    }
    ShowTaskMessage(owner, QStringLiteral("Neuberechnung ausgeführt"), text,
                    r.refused > 0 ? QStringLiteral("W") : QStringLiteral("I"), QStringLiteral("signal"));
    // True once the calculation returned, whether or not titles were refused.
    return true;
}

void RegisterMaintenanceCommands()
{
    // The unique_ptr to a new command object is handed over to TQVServices.
    TQVServices::SetMaintenance(std::make_unique<TQVMaintenanceCommands>());
}
