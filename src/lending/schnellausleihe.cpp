/*
 * Sets up quick lending of one title to a class. open fills the class and course lists and looks
 * up the title; every change of title or filter ends in CheckAuswahl, which asks
 * QuickLendingSelection for the matching pupils and available copies and turns their counts into
 * the verdict and the start button. Start confirms, selects again so the run uses the current
 * lists, hands both lists to BulkLend, reports, and selects once more. The static helpers convert
 * text and numbers without touching the database.
 */
#include "lending/schnellausleihe.h"

#include "base/qvdate.h"
#include "domain/prompts.h"
#include "domain/qvkornalis.h"
#include "domain/tablerules.h"
#include "domain/workconnection.h"
#include "firebird/dbhelpers.h"
#include "firebird/fbconnection.h"
#include "firebird/fbquery.h"
#include "lending/bulkrun.h"
#include "lending/deskinput.h"

#include <QtCore/QRegularExpression>

using namespace kx::db;

namespace {
// The leavers' class value; CheckAuswahl replaces the verdict and disables the start for it,
// whatever the counts say.
const QString kAbgang = QStringLiteral("<AB>");
} // namespace

// Spaces around the number are ignored; negative or non-integer text gives -1, e.g. " 12 " gives
// 12, while "-3" and "" give -1.
int TQVSchnellAusleihe::Number(const QString &text)
{
    bool ok = false;
    const int n = text.trimmed().toInt(&ok);
    return ok && n >= 0 ? n : -1;
}

QDate TQVSchnellAusleihe::FixedReturnDate(const QString &text)
{
    // the short German form only: day, month and year separated by dots
    static const QRegularExpression form(QStringLiteral("^\\s*\\d{1,2}\\.\\d{1,2}\\.(\\d{2}|\\d{4})\\s*$"));
    // The pattern demands one or two digits for day and month and two or four for the year, so ISO
    // dates and bare years return an invalid date before any parsing.
    if (!form.match(text).hasMatch())
        return QDate();
    const QDate d = ParseGermanDate(text, false);
    // A parsed day before 1900 also yields an invalid date.
    return d.isValid() && d > QDate(1899, 12, 31) ? d : QDate();
}

// Three cases, matching the start condition in CheckAuswahl: no pupils; fewer copies than pupils
// (25 pupils and 20 copies asks for new copies); otherwise lending is possible.
QString TQVSchnellAusleihe::VerdictText(int pupils, int copies)
{
    const QString head = QString::number(pupils) + QStringLiteral(" Schüler");
    if (pupils == 0)
        return head + QStringLiteral("\nKeine Ausleihe möglich.");
    const QString counts =
        head + u'\n' + QString::number(copies) + QStringLiteral(" verfügbare Lernmittelexemplare\n");
    if (copies < pupils)
        return counts +
               QStringLiteral("Keine Ausleihe möglich. Bitte zunächst neue Lernmittelexemplare kaufen.");
    return counts + QStringLiteral("Ausleihe möglich. Bitte auf \"Ausführen\" klicken.");
}

QString TQVSchnellAusleihe::LeaverText()
{
    return QStringLiteral("Keine Ausleihe an Abgänger möglich. Bitte Klasse auswählen.");
}

QString TQVSchnellAusleihe::NotParticipatingText(int count, const QString &klasse)
{
    // The verb follows the count: 1 gives singular "nimmt", any other count "nehmen".
    return QString::number(count) + QStringLiteral(" Schüler der Klasse ") + klasse +
           (count == 1 ? QStringLiteral(" nimmt") : QStringLiteral(" nehmen")) +
           QStringLiteral(
               " nicht an der Ausleihe teil: Im Schülerformular ist \"Teilnahme an "
               "Lernmittelausleihe\" nicht angekreuzt. Ankreuzen lässt es sich dort oder, für alle "
               "Schüler, im Menü \"Schüler\" unter „Bei allen Schülern \"Teilnahme an Ausleihe\" "
               "ankreuzen“.");
}

QString TQVSchnellAusleihe::HoldersText(int count, const QString &klasse)
{
    return QString::number(count) + QStringLiteral(" Schüler der Klasse ") + klasse +
           (count == 1 ? QStringLiteral(" hat diesen Titel bereits ausgeliehen und erhält")
                       : QStringLiteral(" haben diesen Titel bereits ausgeliehen und erhalten")) +
           QStringLiteral(" kein zweites Exemplar.");
}

// The first class is preselected and the course filter left empty. When fees are not managed the
// paid filter is forced off; otherwise it keeps its value. titleChanged at the end runs
// CheckAuswahl, so the verdict is ready after opening.
void TQVSchnellAusleihe::open(int titelID)
{
    dtDate = QDate::currentDate();
    eTitelID = titelID >= 0 ? QString::number(titelID) : QString();
    FbConnection &db = WorkConnection();
    FillDistinctValues(db, QStringLiteral("Benutzer"), QStringLiteral("Klasse"), klassen,
                       QStringLiteral("<kein Leerstring>"), false);
    cbKlassen = klassen.isEmpty() ? QString() : klassen.first();
    FillDistinctValues(db, QStringLiteral("Benutzer"), QStringLiteral("Religionsunterricht"), religionen,
                       QString(), false);
    cbKlasseReligionsunterricht.clear();
    if (LendingParams && LendingParams->LMAEntgeltverwaltungAUS)
        cbBezahlt = false;
    titleChanged();
}

void TQVSchnellAusleihe::titleChanged()
{
    lbTitel.clear();
    bild.clear();
    const int tid = Number(eTitelID);
    // A missing or unparseable ID skips the lookup and leaves title and picture empty, but
    // CheckAuswahl still runs.
    if (tid >= 0) {
        FbQuery q(WorkConnection(),
                  QStringLiteral("SELECT Systematikgruppe, Titel, Bild FROM Titel WHERE (ID=:TID)"));
        q.setParam(QStringLiteral("TID"), tid);
        q.open();
        if (!q.eof()) {
            lbTitel = q.field(0).asString() + QStringLiteral("  ") + q.field(1).asString();
            bild = q.field(2).asBytes();
        }
    }
    CheckAuswahl();
}

void TQVSchnellAusleihe::CheckAuswahl()
{
    TQVQuickLendingFilter f;
    f.titleID = Number(eTitelID);
    // An empty or non-numeric edition becomes -1; course and language are trimmed before they
    // reach the selection.
    f.edition = Number(eAuflage);
    f.klasse = cbKlassen;
    f.religion = cbKlasseReligionsunterricht.trimmed();
    f.language = eKlasseFS.trimmed();
    f.participantsOnly = cbTeilnehmer;
    f.paidOnly = cbBezahlt;
    selection = QuickLendingSelection(WorkConnection(), f);
    const int pupils = int(selection.pupils.size());
    const int copies = int(selection.copies.size());
    lbVB = VerdictText(pupils, copies);
    // the class's pupils who hold the title already are not counted: said, as those who do not
    // take part
    if (selection.holders > 0)
        lbVB += QStringLiteral("\n\n") + HoldersText(selection.holders, cbKlassen);
    if (selection.notParticipating > 0)
        lbVB += QStringLiteral("\n\n") + NotParticipatingText(selection.notParticipating, cbKlassen);
    // The same condition as the verdict text: at least one pupil and at least as many copies as
    // pupils.
    btStartEnabled = pupils > 0 && copies >= pupils;
    // Checked last so that it overrides both the verdict and the button.
    if (cbKlassen == kAbgang) {
        lbVB = LeaverText();
        btStartEnabled = false;
    }
}

void TQVSchnellAusleihe::Start()
{
    // Parsed before any question; text that is no valid short German date gives an invalid date.
    const QDate fixedReturn = FixedReturnDate(eGRDatum);
    const int tid = Number(eTitelID);
    const QString readOnly = DeskReadOnlyText();
    if (!readOnly.isEmpty()) {
        Prompts().Message(QStringLiteral("Lernmittelausleihe"), readOnly, QStringLiteral("W"),
                          QStringLiteral("error"));
        return;
    }
    // Only the first button (result 1) goes on; the class name is HTML-escaped because the text is
    // shown as HTML.
    if (Prompts().Choice(QStringLiteral("Lernmittelausleihe"),
                         QStringLiteral("Der Titel ") + QString::number(tid) +
                             QStringLiteral(" wird an alle Schüler der Klasse ") + cbKlassen.toHtmlEscaped() +
                             QStringLiteral(" ausgeliehen."),
                         QStringLiteral("Ausleihe ausführen"), QStringLiteral("Abbrechen"), QString()) != 1)
        return;
    // both lists as they are now; the verdict says why nothing can be lent
    CheckAuswahl();
    if (!btStartEnabled)
        return;
    TQVBulkOptions options;
    options.waitText = QStringLiteral("Lernmittel ausleihen");
    options.progress = onProgress;
    // The selection's order is passed unchanged: the i-th pupil gets the i-th copy.
    lastRun = BulkLend(WorkConnection(), selection.pupils, selection.copies, dtDate, fixedReturn, options);
    // Set even when the run was refused as read-only.
    ran = true;
    ShowRunInTables(lastRun);
    // A read-only run reports only the table rules' text instead of the counts.
    if (lastRun.readOnly) {
        Prompts().Message(QStringLiteral("Lernmittelausleihe"), tablerules::ReadOnlyText(),
                          QStringLiteral("W"), QStringLiteral("error"));
    } else {
        // Any notes turn the message from information ("I") into a warning ("W").
        const QString notes = RunNotes(lastRun, QStringLiteral("Schüler haben kein Lernmittel erhalten"));
        Prompts().Message(
            QStringLiteral("Ausleihe ausgeführt"),
            QString::number(lastRun.booked) + QStringLiteral(" Lernmittel wurden ausgeliehen<br><br>") +
                QStringLiteral("Unter \"Drucken\" können Sie ein ausführliches \"Ausleihprotokoll\" und "
                               "\"Leihscheine\" ausdrucken.") +
                notes,
            notes.isEmpty() ? QStringLiteral("I") : QStringLiteral("W"), QStringLiteral("signal"));
    }
    // the start button follows what is left to lend
    CheckAuswahl();
}
