/*
 * Drives a lending desk whose visible state (input texts, labels, focus, lent rows, button flags)
 * lives in TQVAusleiheDesk members that key and enter handlers update. A pupil number goes through
 * LoadSchueler, which also reads the pupil's lent copies. A copy number goes through LoadExemplar,
 * and BookAusleihe or scanBook book it via lend; showBooking then reports the outcome and merges
 * the booked row into the list. open begins m_statements and close ends them and stores the serial
 * mode, so the two bracket a session.
 */
#include "lending/ausleihedesk.h"

#include "base/barcode.h"
#include "domain/dataerror.h"
#include "firebird/fbconnection.h"
#include "firebird/fbquery.h"
#include "base/qvdate.h"
#include "domain/qvkornalis.h"
#include "domain/qvlmpakete.h"
#include "domain/prompts.h"
#include "base/qvtext.h"
#include "domain/tablerules.h"
#include "domain/workconnection.h"
#include "lending/deskinput.h"

#include <algorithm>
#include <optional>

using namespace kx::db;

namespace {

// L is the status readLentList filters on and showBooking records after AlreadyLent; A is recorded
// after Retired.
const QString kStatusL = QStringLiteral("L");
const QString kStatusA = QStringLiteral("A");

// A missing date shows as an empty cell instead of a placeholder.
QString germanDate(const QDate &d)
{
    return d.isValid() ? d.toString(QStringLiteral("dd.MM.yyyy")) : QString();
}

} // namespace

// The percentage suffix appears only when there is a fee and it is not 100: a fee at 50 ends with
// "(Z50%)". The purchase price is shown even when it is zero, as long as there is a fee.
QString LentSumText(Money kaufpreis, Money leihpreis, int zahlbetrag)
{
    if (kaufpreis.isZero() && leihpreis.isZero())
        return QStringLiteral("keine Lernmittel ausgeliehen");
    QString text = QStringLiteral("Summe Kaufpreis: ") + CurrencyToText(kaufpreis, true, true);
    if (leihpreis > Money()) {
        text += QStringLiteral("       Summe Leihgebühr: ") + CurrencyToText(leihpreis, true, true);
        if (zahlbetrag != 100)
            text += QStringLiteral("  (Z%1%)").arg(zahlbetrag);
    }
    return text;
}

// An explicit return date wins. Otherwise each year counts 365 days, so a two-year loan adds 730
// days and lands a day early across a leap day. An invalid result means readLentList never marks
// the row overdue.
QDate LentDueDate(const QDate &ausleihdatum, const QDate &grDatum, int leihdauer)
{
    if (grDatum.isValid())
        return grDatum;
    if (ausleihdatum.isValid() && leihdauer > 0)
        return ausleihdatum.addDays(qint64(365) * leihdauer);
    return QDate();
}

QString TQVAusleiheDesk::PupilPrompt()
{
    return QStringLiteral("Bitte SID eingeben und ENTER drücken\r\noder Barcode scannen");
}

QString TQVAusleiheDesk::CopyPrompt()
{
    return QStringLiteral("Bitte Nr. eingeben und ENTER drücken\r\noder Barcode scannen");
}

void TQVAusleiheDesk::message(const QString &heading, const QString &text, const QString &kind,
                              const QString &snd)
{
    Prompts().Message(heading, text, kind, snd);
}

void TQVAusleiheDesk::sound(const QString &name)
{
    Prompts().Sound(name);
}

// A negative id opens without a pupil; with an id, focus moves to the copy field only if
// LoadSchueler found the pupil.
void TQVAusleiheDesk::open(int aBenutzerID)
{
    m_statements.begin();
    lendingDate = QDate::currentDate();
    lbBenutzer = PupilPrompt();
    lbBezahlt.clear();
    lbTitle.clear();
    serialMode = DeskSerialMode();
    if (aBenutzerID >= 0) {
        edBenutzerNr = QString::number(aBenutzerID);
        LoadSchueler();
        focus = pupilID >= 0 ? Field::Copy : Field::Pupil;
    } else {
        focus = Field::Pupil;
    }
}

// Saves the serial mode as toggled during the session, then ends the statements begun in open.
void TQVAusleiheDesk::close()
{
    SetDeskSerialMode(serialMode);
    m_statements.end();
}

void TQVAusleiheDesk::resetPupilDisplay()
{
    lbBenutzer = PupilPrompt();
    lbBezahlt.clear();
    lbTitle.clear();
    pnAusleihe = false;
    lbOK = false;
    btAusleihenEnabled = false;
}

// Typing a new pupil number clears the display and disables lending; pupilID keeps its old value
// until LoadSchueler runs again.
void TQVAusleiheDesk::pupilKey()
{
    resetPupilDisplay();
    focus = Field::None;
}

void TQVAusleiheDesk::pupilEnter()
{
    if (DeskPupilEnter(edBenutzerNr, *LendingParams))
        LoadSchueler();
}

void TQVAusleiheDesk::copyKey()
{
    focus = Field::None;
    selectAll = false;
    lbTitle.clear();
    lbOK = false;
    btAusleihenEnabled = false;
}

// In number mode the input is stripped to a non-negative int or "-1": "00123" becomes "123", and
// "12a" or a value beyond int becomes "-1". Serial mode keeps the raw text, because LoadExemplar
// then searches SNR1.
void TQVAusleiheDesk::copyEnter()
{
    if (!serialMode) {
        const QString stripped = TrimBarcodeStr(edBuchNr);
        bool ok = false;
        const qlonglong value = stripped.toLongLong(&ok);
        edBuchNr = ok && value >= 0 && value <= std::numeric_limits<int>::max() ? QString::number(value)
                                                                                : QStringLiteral("-1");
        const DeskCode code = ReadDeskCode(stripped, *LendingParams);
        if (code.kind == DeskCode::Pupil) {
            // a pupil card switches the desk to that pupil and books nothing
            edBuchNr.clear();
            edBenutzerNr = QString::number(code.number);
            LoadSchueler();
            return;
        }
        // A recognised copy code overrides the parsed number with the number the code carries.
        if (code.kind == DeskCode::Copy)
            edBuchNr = QString::number(code.number);
    }
    // The single-transaction path needs scanner mode, number mode, a loaded pupil and a writable
    // desk. Otherwise the copy is looked up first and, with the scanner on, booked right away;
    // without it the user confirms with space.
    if (DeskScannerOn() && !serialMode && pupilID > 0 && DeskReadOnlyText().isEmpty()) {
        scanBook();
        return;
    }
    LoadExemplar();
    if (DeskScannerOn())
        BookAusleihe();
}

// Scanner on, a copy number: the booking itself finds the copy, so a scan costs one transaction
// (the lookup's own transaction costs as much as a booking's on a school with forced writes).
// Only a refused or failed booking looks the copy up for the display, as the separate lookup
// would have shown it, before the booking's message.
void TQVAusleiheDesk::scanBook()
{
    bool ok = false;
    const int nr = edBuchNr.toInt(&ok);
    // Unusable numbers take the lookup path, so BookAusleihe reports the invalid number as usual.
    if (!ok || nr <= 0) {
        LoadExemplar();
        BookAusleihe();
        return;
    }
    // copyTitleID and copyStatus still describe the previous copy here and are only set from the
    // booking result below.
    copyID = nr;
    std::optional<LentList> lent;
    const BookingResult r = lend(lent);
    if (r.booked()) {
        copyTitleID = r.titleID;
        copyStatus = r.status;
        selectAll = true; // as after the lookup
    } else if (r.outcome != BookingOutcome::Unconfirmed) { // then the school is closed
        LoadExemplar();
    }
    showBooking(r, lent);
}

// With the input empty, LoadSchueler queries ID -1 and, when no such row exists, returns the desk
// to the pupil prompt.
void TQVAusleiheDesk::plusKey()
{
    edBenutzerNr.clear();
    focus = Field::Pupil;
    LoadSchueler();
}

// The cleared input makes LoadExemplar find nothing, so the title label falls back to the copy
// prompt and lending is disabled.
void TQVAusleiheDesk::copyRefusedChar()
{
    edBuchNr.clear();
    focus = Field::Copy;
    LoadExemplar();
}

void TQVAusleiheDesk::copyDelete()
{
    btAusleihenEnabled = false;
}

void TQVAusleiheDesk::space()
{
    if (btAusleihenEnabled)
        BookAusleihe();
}

// The copy text is cleared because a number and a serial text are looked up differently.
void TQVAusleiheDesk::toggleSerialMode()
{
    serialMode = !serialMode;
    edBuchNr.clear();
    sound(QString()); // the default beep
}

// All pupil fields are reset before the query, so a failed lookup leaves no stale pupil, and
// unparsable input queries ID -1.
void TQVAusleiheDesk::LoadSchueler()
{
    bild.clear();
    imLMP = false;
    lmpNr = 0;
    bool ok = false;
    const int number = edBenutzerNr.trimmed().toInt(&ok);
    pupilID = -1;
    pupilName.clear();
    pupilVorname.clear();
    pupilKlasse.clear();

    FbQuery q(WorkConnection());
    q.addSql(QStringLiteral(
        "SELECT ID, SNR, Name, Vorname, Klasse, Lernmittelpaket, Fremdsprachen, Religionsunterricht,"
        " LMA_Bezahlt, Bild"));
    q.addSql(QStringLiteral("FROM Benutzer"));
    q.addSql(QStringLiteral("WHERE (ID=:BenutzerID)"));
    q.setParam(QStringLiteral("BenutzerID"), ok ? number : -1);
    q.open();
    if (q.eof()) {
        pnAusleihe = false;
        lbBenutzer = PupilPrompt();
        lbBezahlt.clear();
        focus = Field::Pupil;
        selectAll = true;
        rows.clear();
        return;
    }
    pupilID = q.field(QStringLiteral("ID")).asInt();
    pupilName = q.field(QStringLiteral("Name")).asString();
    pupilVorname = q.field(QStringLiteral("Vorname")).asString();
    pupilKlasse = q.field(QStringLiteral("Klasse")).asString();
    const int paket = q.field(QStringLiteral("Lernmittelpaket")).asInt();
    const bool bezahlt = q.field(QStringLiteral("LMA_Bezahlt")).asBool();
    const QString fs = q.field(QStringLiteral("Fremdsprachen")).asString();
    const QString rel = q.field(QStringLiteral("Religionsunterricht")).asString();
    bild = q.field(QStringLiteral("Bild")).asBytes();
    q.close();

    pnAusleihe = true;
    // The paid marker comes from LMA_Bezahlt and is hidden entirely when fee management is
    // switched off.
    lbBezahlt = LendingParams->LMAEntgeltverwaltungAUS
                    ? QString()
                    : (bezahlt ? QStringLiteral("BZ") : QStringLiteral("NB!"));
    QString text = JoinTexts(pupilName, pupilVorname, QStringLiteral(", "));
    text = JoinTexts(text, pupilKlasse, QStringLiteral("  "));
    // Only a positive package number counts as membership; 0 leaves imLMP false.
    if (paket > 0) {
        text = JoinTexts(text, QString::number(paket), QStringLiteral("\r\n"), QStringLiteral("LMP: "));
        imLMP = true;
        lmpNr = paket;
    }
    if (!fs.isEmpty())
        text = JoinTexts(text, fs, QStringLiteral("\r\n"), QStringLiteral("FS:  "));
    if (!rel.isEmpty())
        text = JoinTexts(text, rel, QStringLiteral("\r\n"), QStringLiteral("REL: "));
    lbBenutzer = text;

    edBuchNr.clear();
    lbTitle = CopyPrompt();
    focus = Field::Copy;
    selectAll = false;
    LoadAusleihen();
    btAusleiheRueckgaengig = false;
}

// A negative onlyCopy reads every copy lent to the pupil; otherwise at most that one copy, which
// lend uses right after a booking.
TQVAusleiheDesk::LentList TQVAusleiheDesk::readLentList(int onlyCopy) const
{
    LentList list;
    FbQuery q(WorkConnection());
    q.addSql(QStringLiteral(
        "SELECT b.ID AS Exemplar, b.ANZ_Ausleihen, b.Ausleihdatum, b.GRDatum, b.Status, b.SNR1"));
    q.addSql(
        QStringLiteral(", t.Titel AS Titel, t.Systematikgruppe AS Systematik, t.Leihdauer, t.Kaufpreis"));
    q.addSql(QStringLiteral(", t.Verleihpreis, s.LMA_Zahlbetrag"));
    q.addSql(QStringLiteral("FROM Bestand b"));
    q.addSql(QStringLiteral("JOIN Titel t ON b.TitelID=t.ID"));
    q.addSql(QStringLiteral("JOIN Benutzer s ON b.BenutzerID=s.ID"));
    q.addSql(QStringLiteral("WHERE (b.BenutzerID=:BenutzerID)"));
    q.addSql(QStringLiteral("AND (b.Status=:StatusAusleihe)"));
    if (onlyCopy >= 0) {
        q.addSql(QStringLiteral("AND (b.ID=:ExemplarID)"));
        q.setParam(QStringLiteral("ExemplarID"), onlyCopy);
    }
    q.addSql(QStringLiteral("ORDER BY b.ID"));
    q.setParam(QStringLiteral("BenutzerID"), pupilID);
    q.setParam(QStringLiteral("StatusAusleihe"), kStatusL);
    q.open(FbFetch::All);
    const QDate today = QDate::currentDate();
    bool first = true;
    for (; !q.eof(); q.next()) {
        // All rows belong to one pupil, so the first row's percentage stands for the list.
        // Example: Verleihpreis 10,00 at LMA_Zahlbetrag 50 gives a fee of 5,00.
        const FbValue zb = q.field(QStringLiteral("LMA_Zahlbetrag"));
        if (first) {
            list.zahlbetrag = zb.isNull() ? 0 : zb.asInt();
            first = false;
        }
        TQVLentRow r;
        r.kaufpreis = q.field(QStringLiteral("Kaufpreis")).asMoney();
        // the fee: the lending price at the pupil's payment percentage (no percentage, no fee)
        if (!zb.isNull())
            r.leihgebuehr = q.field(QStringLiteral("Verleihpreis")).asMoney().mulDiv(zb.asInt(), 100);
        r.copyID = q.field(QStringLiteral("Exemplar")).asInt();
        r.lmNr = QString::number(r.copyID);
        r.kennung = q.field(QStringLiteral("Systematik")).asString();
        r.titel = JoinTexts(q.field(QStringLiteral("Titel")).asString(),
                            q.field(QStringLiteral("SNR1")).asString(), QStringLiteral(" - "));
        const int az = q.field(QStringLiteral("ANZ_Ausleihen")).asInt();
        // A copy never lent before shows an empty count instead of 0.
        r.az = az == 0 ? QString() : QString::number(az);
        const QDate ausleih = q.field(QStringLiteral("Ausleihdatum")).asDate();
        const QDate gr = q.field(QStringLiteral("GRDatum")).asDate();
        const int dauer = q.field(QStringLiteral("Leihdauer")).asInt();
        r.ausleihe = germanDate(ausleih);
        if (gr.isValid())
            r.leihdauer = germanDate(gr);
        else if (dauer > 0) // "1  Jahr": both words begin with a blank
            r.leihdauer = CountText(dauer, QStringLiteral(" Jahr"), QStringLiteral(" Jahre"));
        const QDate due = LentDueDate(ausleih, gr, dauer);
        // The due day itself already counts as overdue.
        r.overdue = due.isValid() && due <= today;
        list.rows << r;
    }
    return list;
}

// Rows and percentage are replaced together so the sums below match the shown rows.
void TQVAusleiheDesk::showLentList(const LentList &list)
{
    rows = list.rows;
    m_zahlbetrag = list.zahlbetrag;
    showSums();
    btAusleiheRueckgaengig = !rows.isEmpty();
}

void TQVAusleiheDesk::showSums()
{
    // the rows as the list shows them: an undone copy is no longer lent and counts no more
    Money kauf, leih;
    bool any = false;
    for (const TQVLentRow &r : std::as_const(rows)) {
        if (r.undone())
            continue;
        kauf += r.kaufpreis;
        leih += r.leihgebuehr;
        any = true;
    }
    // With no counted rows, 100 is passed so no suffix appears; with zero amounts LentSumText
    // shows the "nothing lent" text.
    lbSummeAusleihe = LentSumText(kauf, leih, any ? m_zahlbetrag : 100);
}

void TQVAusleiheDesk::LoadAusleihen()
{
    rows.clear();
    showLentList(readLentList());
}

void TQVAusleiheDesk::LoadExemplar()
{
    // copyID is -1 before the lookup and 0 when nothing is found; BookAusleihe rejects both
    // because it needs a positive id.
    copyID = -1;
    copyTitleID = -1;
    copyStatus.clear();
    // the copy with its title in one read
    FbQuery q(WorkConnection());
    q.addSql(QStringLiteral("SELECT b.ID, b.TitelID, b.Status, t.ID AS TID, t.Titel, t.Systematikgruppe"));
    q.addSql(QStringLiteral("FROM Bestand b LEFT JOIN Titel t ON (t.ID=b.TitelID)"));
    if (serialMode) {
        // The serial text is cut to 40 characters. If several copies share it, the first row the
        // query returns is used.
        q.addSql(QStringLiteral("WHERE (b.SNR1=:SNR1)"));
        q.setParam(QStringLiteral("SNR1"), edBuchNr.left(40));
    } else {
        bool ok = false;
        const int nr = edBuchNr.toInt(&ok);
        q.addSql(QStringLiteral("WHERE (b.ID=:ID)"));
        q.setParam(QStringLiteral("ID"), ok ? nr : -1);
    }
    q.open(FbFetch::All);
    QString titel, gruppe;
    bool found = false;
    if (q.eof()) {
        copyID = 0;
    } else {
        copyID = q.field(QStringLiteral("ID")).asInt();
        const FbValue tid = q.field(QStringLiteral("TitelID"));
        copyTitleID = tid.isNull() ? -1 : tid.asInt();
        copyStatus = q.field(QStringLiteral("Status")).asString();
        // A copy whose title row is missing keeps its id but counts as not found, so lending stays
        // disabled.
        found = copyTitleID >= 0 && !q.field(QStringLiteral("TID")).isNull();
        titel = q.field(QStringLiteral("Titel")).asString();
        gruppe = q.field(QStringLiteral("Systematikgruppe")).asString();
    }
    q.close();

    if (found) {
        lbTitle = gruppe + QStringLiteral("  ") + titel;
        btAusleihenEnabled = true;
        focus = Field::Copy;
        selectAll = true;
    } else {
        lbTitle = CopyPrompt();
        btAusleihenEnabled = false;
        focus = Field::Copy;
        selectAll = true;
    }
}

void TQVAusleiheDesk::BookAusleihe()
{
    // Cleared first, so a refused attempt leaves no result from an earlier booking.
    lastBooking = BookingResult();
    if (copyID <= 0 || pupilID <= 0) {
        message(QStringLiteral("Ungültige Nummer"),
                QStringLiteral("Ein Lernmittelexemplar mit dieser Nummer gibt es nicht.<BR><BR>Bitte anderes "
                               "Exemplar auswählen."),
                QStringLiteral("I"), QStringLiteral("error"));
        // Focus moves only while a pupil is shown; otherwise it stays where it was.
        if (pnAusleihe)
            focus = Field::Copy;
        return;
    }
    const QString readOnly = DeskReadOnlyText();
    if (!readOnly.isEmpty()) {
        message(QStringLiteral("Ausleihe"), readOnly, QStringLiteral("W"), QStringLiteral("error"));
        focus = Field::Copy;
        return;
    }
    std::optional<LentList> lent;
    showBooking(lend(lent), lent);
}

// lent stays empty when BookAndShow does not run the second callback, and showBooking then reloads
// the whole list.
BookingResult TQVAusleiheDesk::lend(std::optional<LentList> &lent)
{
    const QDate grDatum = TextToDate(eGRDatum.trimmed());
    // the booked copy's row of the pupil's list, read before the commit
    return BookAndShow([&](TQVLendingBookings &b) { return b.Lend(copyID, pupilID, lendingDate, grDatum); },
                       [&](const BookingResult &) { lent = readLentList(copyID); });
}

void TQVAusleiheDesk::showBooking(const BookingResult &booking, const std::optional<LentList> &lent)
{
    // The result is kept before dispatching. Refusals set copyStatus to the status they imply and
    // return without touching the list.
    lastBooking = booking;
    const BookingResult &r = lastBooking;
    if (r.outcome == BookingOutcome::AlreadyLent) {
        message(QStringLiteral("Lernmittel bereits ausgeliehen"),
                QStringLiteral("Das Lernmittelexemplar Nr. ") + QString::number(copyID) +
                    QStringLiteral(" kann nicht ausgeliehen werden, ") +
                    QStringLiteral("weil es bereits ausgeliehen ist!<BR><BR>") + QStringLiteral("<B>") +
                    r.holder.toHtmlEscaped() + QStringLiteral("</B><BR><BR>") +
                    QStringLiteral("Bitte zunächst Rückgabe verbuchen oder ein anderes Exemplar wählen."),
                QStringLiteral("W"), QStringLiteral("signal"));
        copyStatus = kStatusL;
        focus = Field::Copy;
        return;
    }
    if (r.outcome == BookingOutcome::Retired) {
        message(QStringLiteral("Lernmittel ausgemustert"),
                QStringLiteral("Das Lernmittelexemplar Nr. ") + QString::number(copyID) +
                    QStringLiteral(" kann nicht mehr ausgeliehen werden, ") +
                    QStringLiteral("weil es bereits ausgemustert ist!<BR><BR>") +
                    QStringLiteral("Bitte anderes Lernmittelexemplar wählen."),
                QStringLiteral("W"), QStringLiteral("signal"));
        copyStatus = kStatusA;
        focus = Field::Copy;
        return;
    }
    if (r.outcome == BookingOutcome::NoSuchCopy || r.outcome == BookingOutcome::NoSuchPupil) {
        // removed by another desk since it was shown
        message(QStringLiteral("Ungültige Nummer"),
                QStringLiteral("Ein Lernmittelexemplar mit dieser Nummer gibt es nicht.<BR><BR>Bitte anderes "
                               "Exemplar auswählen."),
                QStringLiteral("I"), QStringLiteral("error"));
        focus = Field::Copy;
        return;
    }
    if (r.outcome == BookingOutcome::Unconfirmed) {
        // the school is closed: whether it was saved is told at the next opening
        message(QStringLiteral("Verbindung unterbrochen"), UnconfirmedBookingText(copyID), QStringLiteral("W"),
                QStringLiteral("error"));
        lbOK = false;
        return;
    }
    // rows is sorted by copy id (ORDER BY b.ID), so lower_bound keeps that order. Example: shown
    // rows 3, 7 and 9 plus booked copy 5 give 3, 5, 7, 9. An old row for the same copy is
    // replaced, and rows with a negative copyID are dropped.
    if (r.booked() && lent) {
        // the booked row joins the list at its place; copies undone meanwhile are not lent any
        // more and leave it
        LentList list;
        // An empty fresh read carries no percentage, so the current one is kept.
        list.zahlbetrag = lent->rows.isEmpty() ? m_zahlbetrag : lent->zahlbetrag;
        for (const TQVLentRow &row : std::as_const(rows)) {
            if (row.copyID >= 0 && !row.undone() && row.copyID != copyID)
                list.rows << row;
        }
        for (const TQVLentRow &row : std::as_const(lent->rows)) {
            const auto at = std::lower_bound(list.rows.begin(), list.rows.end(), row.copyID,
                                             [](const TQVLentRow &r, int id) { return r.copyID < id; });
            list.rows.insert(at, row);
        }
        showLentList(list);
    } else {
        // Without a freshly read row the whole list is read again.
        LoadAusleihen();
    }
    // The read-only text replaces the generic message; otherwise any error details are appended to
    // it.
    if (!r.booked()) {
        QString text = QStringLiteral("Fehler beim Verbuchen der Ausleihe");
        if (r.outcome == BookingOutcome::ReadOnly)
            text = tablerules::ReadOnlyText();
        else if (r.error)
            text += QStringLiteral("<br><br>") + DataErrorContent(*r.error);
        message(QStringLiteral("Fehler"), text, QStringLiteral("W"), QStringLiteral("error"));
        lbOK = false;
        return;
    }
    // On success the copy field is reset for the next scan and the confirmation signal plays.
    btAusleihenEnabled = false;
    lbTitle = CopyPrompt();
    lbOK = true;
    edBuchNr.clear();
    focus = Field::Copy;
    sound(QStringLiteral("signal"));
}

void TQVAusleiheDesk::UndoAusleihe(int row)
{
    // row indexes the displayed rows; out-of-range indexes and rows whose number does not parse
    // are ignored.
    if (row < 0 || row >= rows.size())
        return;
    bool ok = false;
    const int nr = rows.at(row).lmNr.toInt(&ok);
    if (!ok)
        return;
    const QString text = QStringLiteral("Der Ausleihvorgang von Lernmittel Nr. <b>") + QString::number(nr) +
                         QStringLiteral("</b> wird rückgängig gemacht.<br><br>") +
                         QStringLiteral("Das Lernmittel erhält danach wieder den Status ") +
                         QStringLiteral("\"V\"") +
                         QStringLiteral(" (Verfügbar). Der Ausleihzähler wird nicht erhöht.");
    // Only a result of 1 proceeds; any other answer cancels.
    if (Prompts().Choice(QStringLiteral("Ausleihvorgang rückgängig machen"), text,
                         QStringLiteral("Ausleihe Rückgängig"), QStringLiteral("Abbrechen")) != 1)
        return;
    lastBooking = BookAndShow([&](TQVLendingBookings &b) { return b.Undo(nr, pupilID); });
    if (!lastBooking.booked())
        return; // not lent to this pupil any more: nothing to undo
    // The row stays in place with its texts replaced, so the indexes of the other rows do not
    // shift.
    TQVLentRow &r = rows[row];
    r.lmNr = r.kennung = r.titel = TQVLentRow::UndoneMark();
    // the list is not read again: the sums lose the undone copy's amounts
    showSums();
}

QList<TQVAusleiheDesk::SearchHit> TQVAusleiheDesk::SearchSchueler(const QString &text)
{
    const QString s = text.trimmed();
    // Blank input returns no hits without querying.
    if (s.isEmpty())
        return {};
    try {
        // The raw text and its barcode-derived number are both passed, so either form can find the
        // pupil.
        return SearchDeskPupils(s, SchuelerBarcodeStrToNr(s));
    } catch (const FbError &e) {
        message(QStringLiteral("Schüler suchen"),
                QStringLiteral("Fehler beim Laden der Schülerliste: ") + FbErrorUserText(e),
                QStringLiteral("W"), QString());
    }
    return {};
}

void TQVAusleiheDesk::pickSearchHit(int id)
{
    // A negative id means nothing was picked.
    if (id < 0)
        return;
    edBenutzerNr = QString::number(id);
    LoadSchueler();
}
