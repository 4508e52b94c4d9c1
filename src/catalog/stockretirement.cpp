/*
 * Puts the rules of the retire window and of the deletion window into functions without widgets:
 * key handling and barcode normalising for one copy, the texts shown, and bulk actions that ask
 * first, run a data-module routine under a wait window, then report. Each bulk action keeps one
 * order. It asks through ask or askRange, runs the routine with a waitProgress callback and
 * m_lastStopped as its cancel flag, and then reports through reportCount or its own message, going
 * by m_lastCount. Every bulk action overwrites m_lastCount and m_lastStopped, and the report reads
 * them straight afterwards. All questions, sounds and messages go through Prompts().
 */
#include "catalog/stockretirement.h"

#include "domain/data.h"
#include "domain/prompts.h"
#include "domain/qvkornalis.h"
#include "firebird/fbconnection.h"
#include "firebird/fberror.h"
#include "firebird/fbquery.h"
#include "firebird/fbtable.h"

namespace {

// The cancel label of every question that ask puts.
const QString kAbbrechen = QStringLiteral("Abbrechen");
// Appended to the range and all-copies questions and to the "nothing changed" reports of the range
// and worn-out actions.
const QString kReturnFirst = QStringLiteral("<br><br>Falls Exemplare ausgeliehen sind (Status=L), müssen diese "
                                            "zunächst über die Rückgabefunktion zurückgenommen werden.");

// True only when the prompt returns 1 for the choice between `action` and "Abbrechen"; any other
// result counts as declined.
bool ask(const QString &heading, const QString &text, const QString &action)
{
    return Prompts().Choice(heading, text, action, kAbbrechen) == 1;
}

// The wait window's progress for a change of many copies: the figure and the line of text;
// false once "Abbrechen" was pressed.
TQVCopyProgress waitProgress(const QString &what)
{
    // The lambda copies `what` because the data routine calls it after waitProgress has returned.
    // Each call sets a text such as "Löschen: 40 von 200 Exemplaren" and sets the bar to 40 of
    // 200.
    return [what](int done, int total) {
        Prompts().WaitText(QStringLiteral("%1: %2 von %3 Exemplaren").arg(what).arg(done).arg(total));
        Prompts().WaitProgress(done, total);
        return !Prompts().WaitCancelled();
    };
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Retiring one copy

TQVAusmusterung::Key TQVAusmusterung::KeyEffect(int key, const QString &text)
{
    // Space is checked first: it is printable, so the tests below would otherwise make it Clear.
    if (key == Qt::Key_Space)
        return Key::Retire;
    // These keys are listed by key code, so they stay Keep whatever text they carry.
    if (key == Qt::Key_Backspace || key == Qt::Key_Minus || key == Qt::Key_Return || key == Qt::Key_Enter)
        return Key::Keep;
    // keys that type nothing (arrows, Tab, Delete, modifiers) are no typing
    if (text.isEmpty() || !text.at(0).isPrint())
        return Key::Keep;
    // Only a single digit or "-" is kept: key '7' with text "7" gives Keep, while "a" or a text of
    // several characters gives Clear.
    if (text.size() == 1 && (text.at(0).isDigit() || text.at(0) == u'-'))
        return Key::Keep;
    return Key::Clear;
}

QString TQVAusmusterung::NormaliseInput(const QString &typed, const BarcodeKennung &kennung)
{
    QString t = TrimBarcodeStr(typed);
    if (t.isEmpty())
        t = QStringLiteral("*"); // counts as no number
    // With nine characters, position 0 must be the last digit of kennungLM and positions 1 to 2
    // the school code padded to two digits. Example: kennungLM 12 and kennungSchule 7 need "2" and
    // "07", so "207000123" passes its last six characters "000123" on for conversion.
    if (t.size() == 9) {
        const bool kind = t.at(0) == QChar(char16_t(u'0' + kennung.kennungLM % 10));
        const bool school = kennung.kennungSchule == 0 ||
                            t.mid(1, 2) == QStringLiteral("%1").arg(kennung.kennungSchule, 2, 10, QLatin1Char('0'));
        if (!kind || !school)
            return t; // another school's code stays as it is, a nine-digit number
        int n = 0;
        // The number comes back as QString::number text, without leading zeros; a tail that does
        // not convert gives an empty text.
        return BarcodeDigitsToInt(QStringView(t).mid(3), n) ? QString::number(n) : QString();
    }
    int n = 0;
    // For any other length at most the first 20 characters are converted; a failed conversion
    // gives an empty text.
    return BarcodeDigitsToInt(QStringView(t).left(20), n) ? QString::number(n) : QString();
}

int TQVAusmusterung::CopyNumber(const QString &input)
{
    int n = 0;
    // Separators are stripped again here, so the input need not have passed through
    // NormaliseInput; -1 marks anything that does not convert.
    return BarcodeDigitsToInt(TrimBarcodeStr(input), n) ? n : -1;
}

int TQVAusmusterung::PreselectedCondition(const QStringList &lines)
{
    // Only an exact match of the whole line counts, so "S=Schaden " or "s=Schaden" give -1; the
    // qsizetype index is narrowed to int.
    return int(lines.indexOf(QStringLiteral("S=Schaden")));
}

QString TQVAusmusterung::ConditionOf(const QString &line)
{
    // "S=Schaden" gives "S"; an empty line gives an empty condition.
    return line.left(1);
}

QString TQVAusmusterung::ReasonText(int result, const QString &number)
{
    switch (result) {
    case TdmData::lmaNoSuchCopy:
        return QStringLiteral("Lernmittel ") + number + QStringLiteral(" wurde nicht im Bestand gefunden.");
    case TdmData::lmaAlreadyRetired:
        return QStringLiteral("Lernmittel ") + number + QStringLiteral(" ist bereits ausgemustert.");
    case TdmData::lmaLent:
        return QStringLiteral("Lernmittel ") + number +
               QStringLiteral(" ist zur Zeit ausgeliehen. Bitte zunächst Rückgabe verbuchen.");
    case TdmData::lmaRetiredWithClaim:
        return QStringLiteral("Für Lernmittel ") + number +
               QStringLiteral(" bestehen noch Ersatzansprüche, die zunächst gelöscht werden müssen.");
    // lmaFailed and every code not listed above end here, with the generic text and without the
    // number.
    default:
        return QStringLiteral("Fehler beim Ausmustern");
    }
}

QString TQVAusmusterung::HeaderText(bool retired, const QString &input)
{
    return (retired ? QStringLiteral("Abgang LM ") : QStringLiteral("Fehler LM  ")) + input;
}

QString TQVAusmusterung::WarningText(int result, const QString &number)
{
    // The reason holds the typed number and the message is HTML (<br>), so it is escaped; a "<" in
    // the input then shows as typed.
    return QStringLiteral("Lernmittel-Ausmusterung nicht möglich<br><br>") + ReasonText(result, number).toHtmlEscaped();
}

int TQVAusmusterung::Retire(int copyNumber, const QString &condition, const QDate &date)
{
    // Without a data module the result is lmaFailed, for which ReasonText gives the generic text.
    if (!dmData)
        return TdmData::lmaFailed;
    return dmData->LMAusmustern(copyNumber, date, condition, false);
}

// ---------------------------------------------------------------------------------------------
// The bulk actions

int TQVLernmittelLoeschen::NumberOf(const QString &text)
{
    bool ok = false;
    // " 42 " gives 42; "" and "abc" give -1; a typed negative such as "-5" passes through
    // unchanged.
    const int n = text.trimmed().toInt(&ok);
    return ok ? n : -1;
}

QStringList TQVLernmittelLoeschen::TitleChoices()
{
    // "<Alle>" comes first; TitleOf reads it as -1 because it is no number.
    QStringList out{QStringLiteral("<Alle>")};
    // Without a connected database the list holds only "<Alle>".
    if (!dmData || !dmData->DataBase().isConnected())
        return out;
    try {
        kx::db::FbQuery q(dmData->DataBase(),
                          QStringLiteral("SELECT TitelID FROM Bestand GROUP BY TitelID ORDER BY TitelID"));
        q.open();
        for (; !q.eof(); q.next()) {
            // Copies without a title number add no entry.
            if (!q.field(0).isNull())
                out << QString::number(q.field(0).asInt());
        }
    } catch (const kx::db::FbError &e) {
        // A read error is shown as a warning, and the numbers read before it are still returned.
        Prompts().Message(QStringLiteral("Datenfehler"), QStringLiteral("Die Titelnummern konnten nicht gelesen werden."),
                          QStringLiteral("W"), QString(), e.message());
    }
    return out;
}

int TQVLernmittelLoeschen::TitleOf(const QString &choice)
{
    return NumberOf(choice);
}

QString TQVLernmittelLoeschen::TitleLabel(int tid)
{
    return QStringLiteral("Lernmitteltitel löschen (TID %1)").arg(tid);
}

QString TQVLernmittelLoeschen::AllCopiesLabel(int tid)
{
    return QStringLiteral("Alle Exemplare (TID %1)").arg(tid);
}

QString TQVLernmittelLoeschen::RetiredLabel(int tid)
{
    return QStringLiteral("Ausgemusterte Exemplare (TID %1)").arg(tid);
}

QString TQVLernmittelLoeschen::RangeText(int from, int to, const QString &whole)
{
    // Examples: from 100 and to 120 give "Lernmittel-Nr: 100 - 120"; from 100 with to 100 or -1
    // gives "Lernmittel-Nr: 100"; from -1 gives `whole`.
    if (from < 0)
        return whole;
    QString s = QStringLiteral("Lernmittel-Nr: %1").arg(from);
    if (from < to)
        s += QStringLiteral(" - %1").arg(to);
    return s;
}

QString TQVLernmittelLoeschen::TitleText(int tid)
{
    return tid >= 0 ? QString::number(tid) : QStringLiteral("(alle)");
}

bool TQVLernmittelLoeschen::RangeRefused(int from, int to)
{
    // From -1 with to 50 is refused; both bounds -1 (the whole title) and from 100 with to -1 are
    // allowed.
    return from < 0 && to >= 0;
}

bool TQVLernmittelLoeschen::askRange(const QString &heading, const QString &intro, int from, int to,
                                     const QString &whole, int tid, const QString &action)
{
    // A refused range gets only a warning: the question is not asked, and the result is false.
    if (RangeRefused(from, to)) {
        Prompts().Message(heading,
                          QStringLiteral("Bitte geben Sie auch die erste Lernmittel-Nr. des Bereichs ein.<br><br>"
                                         "Ohne sie würde der Bereich alle Exemplare umfassen."),
                          QStringLiteral("W"));
        return false;
    }
    return ask(heading,
               intro + QStringLiteral("<br><br><B>") + RangeText(from, to, whole) +
                   QStringLiteral("<br>Titel:   TID ") + TitleText(tid) + QStringLiteral("</B>") +
                   kReturnFirst,
               action);
}

void TQVLernmittelLoeschen::reportCount(const QString &heading, const QString &doneText, const QString &noneText)
{
    if (m_lastCount < 0)
        return; // the failure was reported
    // With a count of 3 and " Exemplare gelöscht" the text is "3 Exemplare gelöscht"; a count of 0
    // shows noneText instead.
    QString text = m_lastCount > 0 ? QString::number(m_lastCount) + doneText : noneText;
    if (m_lastStopped)
        text += QStringLiteral("<br><br>Der Vorgang wurde abgebrochen; die übrigen Exemplare sind unverändert.");
    Prompts().Message(heading, text, QStringLiteral("I"), QStringLiteral("signal"));
}

bool TQVLernmittelLoeschen::DeleteTitle()
{
    if (!ask(QStringLiteral("Lernmitteltitel löschen"),
             QStringLiteral("Der Lernmitteltitel <B>TID %1</B>, wird aus der Datenbank gelöscht.<br><br>").arg(m_titelID) +
                 QStringLiteral("Falls noch Exemplare mit Ausleihen oder Ersatzansprüchen vorhanden sind, müssen "
                                "diese zunächst über die Rückgabefunktion zurückgenommen werden."),
             QStringLiteral("Titel löschen")))
        return false;
    // A missing, closed or empty title table refuses without a message.
    kx::db::FbTable *titel = dmData ? dmData->tbTitel : nullptr;
    if (!titel || !titel->isActive() || titel->isEmpty())
        return false;
    // the title the window was opened for, wherever the table stands now
    if (!titel->locateKey(m_titelID))
        return false;
    if (!titel->remove())
        return false; // the table's rules refused, or the user declined there
    // The sound plays only after a successful remove.
    Prompts().Sound(QStringLiteral("signal"));
    return true;
}

bool TQVLernmittelLoeschen::DeleteRetired()
{
    if (!ask(QStringLiteral("Ausgemusterte Lernmittel löschen?"),
             QStringLiteral("Alle ausgemusterten Lernmittelexemplare (Status=A), werden aus der Datenbank gelöscht."
                            "<br><br>Exemplare, für die noch Ausleihen oder Ersatzansprüche bestehen, werden nicht "
                            "gelöscht und müssen zunächst über die Rückgabefunktion zurückgenommen werden."),
             QStringLiteral("Exemplare löschen")))
        return false;
    {
        // The wait window lives only in this block, so it closes before the report below; the
        // routine writes the cancel state into m_lastStopped.
        TQVWaitWindow wait(QStringLiteral("Ausgemusterte Lernmittel löschen"), true);
        m_lastCount = dmData->LMAusgemusterteExemplareDelete(waitProgress(QStringLiteral("Löschen")), &m_lastStopped);
    }
    // A negative count returns false, and no report is shown here.
    if (m_lastCount < 0)
        return false;
    QString text = QStringLiteral(
        "Alle ausgemusterten Lernmittelexemplare (Status=A) wurden gelöscht.<br><br>Lernmittelexemplare, für "
        "die noch Ersatzansprüche bestehen, wurden nicht gelöscht. Diese müssen zunächst unter "
        "<i>Lernmittelausleihe>LM-Ersatz</i> bearbeitet werden.");
    // After a cancel the text is replaced by the partial count, e.g. "12 ausgemusterte Exemplare
    // wurden gelöscht".
    if (m_lastStopped)
        text = QStringLiteral("Der Vorgang wurde abgebrochen: %1 ausgemusterte Exemplare wurden gelöscht, die "
                              "übrigen sind unverändert.")
                   .arg(m_lastCount);
    Prompts().Message(QStringLiteral("Ausgemusterte Lernmittel löschen"), text, QStringLiteral("I"),
                      QStringLiteral("signal"));
    return true;
}

bool TQVLernmittelLoeschen::RetireRange(int from, int to, int tid)
{
    if (!askRange(
            QStringLiteral("Lernmittelexemplare ausmustern?"),
            QStringLiteral("Die ausgewählten Lernmittelexemplare des Titels werden ausgemustert (Status=A)."),
            from, to, AllAvailableText(), tid, QStringLiteral("Exemplare ausmustern")))
        return false;
    {
        TQVWaitWindow wait(QStringLiteral("Lernmittel ausmustern"), true);
        // the status letter as the condition, as the stock lists show these copies
        m_lastCount = dmData->LMTitelExemplareAusmustern(tid, QStringLiteral("A"), from, to,
                                                         waitProgress(QStringLiteral("Ausmustern")), &m_lastStopped);
    }
    // reportCount chooses between the count, the none text and silence, by the m_lastCount set
    // just above.
    reportCount(QStringLiteral("Lernmittel ausmustern"), QStringLiteral(" Exemplare ausgemustert"),
                QStringLiteral("Kein Exemplar ausgemustert.") + kReturnFirst);
    return m_lastCount >= 0;
}

bool TQVLernmittelLoeschen::DeleteRange(int from, int to, int tid)
{
    if (!askRange(QStringLiteral("Lernmittelexemplare löschen?"),
                  QStringLiteral("Die ausgewählten Lernmittelexemplare des Titels TID werden gelöscht."),
                  from, to, AllDeletableText(), tid, QStringLiteral("Exemplare löschen")))
        return false;
    {
        TQVWaitWindow wait(QStringLiteral("Lernmittel löschen"), true);
        // The bounds are passed as given; askRange has already refused a range with only an upper
        // bound.
        m_lastCount = dmData->LMTitelExemplareDelete(tid, from, to, waitProgress(QStringLiteral("Löschen")),
                                                     &m_lastStopped);
    }
    reportCount(QStringLiteral("Lernmittel löschen"), QStringLiteral(" Exemplare gelöscht"),
                QStringLiteral("Kein Exemplar gelöscht.") + kReturnFirst);
    return m_lastCount >= 0;
}

bool TQVLernmittelLoeschen::DeleteAllCopies()
{
    if (!ask(QStringLiteral("Lernmittelexemplare löschen?"),
             QStringLiteral("<B>Alle Lernmittelexemplare des Titels TID %1 werden aus der Datenbank gelöscht.</B>")
                     .arg(m_titelID) +
                 kReturnFirst,
             QStringLiteral("Alle Exemplare löschen")))
        return false;
    {
        TQVWaitWindow wait(QStringLiteral("Lernmittel löschen"), true);
        // Both bounds -1 stand for the whole range of m_titelID, the case that RangeRefused lets
        // through.
        m_lastCount = dmData->LMTitelExemplareDelete(m_titelID, -1, -1, waitProgress(QStringLiteral("Löschen")),
                                                     &m_lastStopped);
    }
    reportCount(QStringLiteral("Lernmittel löschen"), QStringLiteral(" Exemplare gelöscht"),
                QStringLiteral("Kein Exemplar gelöscht.") + kReturnFirst);
    return m_lastCount >= 0;
}

bool TQVLernmittelLoeschen::RetireWornOut(int maxLendings)
{
    if (!ask(QStringLiteral("Lernmittelexemplare ausmustern"),
             QStringLiteral("<B>Alle Lernmittelexemplare, welche die max. Anzahl von Ausleihvorgängen erreicht haben "
                            "werden ausgemustert (Status=A).</B><br><br>max. Ausleihvorgänge = %1<br><br>Falls "
                            "Exemplare noch ausgeliehen sind (Status=L), müssen diese zunächst über die "
                            "Rückgabefunktion zurückgenommen werden.")
                 .arg(maxLendings),
             QStringLiteral("Exemplare ausmustern")))
        return false;
    {
        TQVWaitWindow wait(QStringLiteral("Lernmittel ausmustern"), true);
        // maxLendings is passed as given, and the question above shows the same number.
        m_lastCount = dmData->LMAusmusternNachMaxAusleihen(maxLendings, waitProgress(QStringLiteral("Ausmustern")),
                                                           &m_lastStopped);
    }
    reportCount(QStringLiteral("Lernmittel ausmustern"), QStringLiteral(" Exemplare ausgemustert"),
                QStringLiteral("Kein Exemplar ausgemustert.") + kReturnFirst);
    return m_lastCount >= 0;
}
