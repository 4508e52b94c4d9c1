/*
 * Runs the return desk. open sets the date, clears the note, loads the condition list at the
 * position remembered for the run, and can load a given copy. The copy-field events lead to
 * LoadExemplar, which reads one copy with its title and borrower, by ID or by serial number.
 * BookRueckgabe then checks the status and read-only state, asks the damage or maximum-lendings
 * question when the condition calls for it, books through BookAndShow and writes the note. The two
 * file-scope values outlive every desk object: close(true) and an answered maximum-lendings
 * question set them, and resetRemembered clears them.
 */
#include "lending/rueckgabedesk.h"

#include "domain/dataerror.h"
#include "firebird/fbconnection.h"
#include "firebird/fbquery.h"
#include "base/lendingtexts.h"
#include "domain/qvkornalis.h"
#include "domain/prompts.h"
#include "base/qvtext.h"
#include "domain/tablerules.h"
#include "domain/workconnection.h"
#include "lending/deskinput.h"
#include "lending/fFrageAusmusterung.h"
#include "lending/fLMSchaden.h"

using namespace kx::db;

namespace {

// The values of the run.
int gZustandPosition = 0;
// Passed to askMaxLendings as the preselected answer; it is replaced only when the question is
// answered with 1 or 2, so a cancel keeps the earlier answer.
int gMaxAnswer = 0; // 0: not asked yet

// BookRueckgabe refuses every other status, including the empty one left by a failed lookup or by
// a finished booking.
const QString kStatusL = QStringLiteral("L");

} // namespace

// The hooks are public members, so a caller can replace these dialog-backed defaults with
// functions that answer without widgets.
TQVRueckgabeDesk::TQVRueckgabeDesk()
{
    askDamage = [] {
        TfrmLMSchaden dlg;
        return dlg.Execute();
    };
    askMaxLendings = [](const QString &text, int remembered) {
        TfrmFrageAusmusterung dlg;
        return dlg.execute(text, remembered);
    };
}

QString TQVRueckgabeDesk::Prompt()
{
    return QStringLiteral("Bitte Nr. eingeben und ENTER-Taste drücken oder Barcode scannen");
}

QString TQVRueckgabeDesk::OpenPrompt()
{
    return QStringLiteral("Bitte Nr. eingeben und ENTER-Taste drücken oder Barcode einscannen.");
}

int TQVRueckgabeDesk::rememberedZustand()
{
    return gZustandPosition;
}

int TQVRueckgabeDesk::rememberedMaxAnswer()
{
    return gMaxAnswer;
}

void TQVRueckgabeDesk::resetRemembered()
{
    gZustandPosition = 0;
    gMaxAnswer = 0;
}

void TQVRueckgabeDesk::message(const QString &heading, const QString &text, const QString &kind,
                               const QString &snd)
{
    Prompts().Message(heading, text, kind, snd);
}

void TQVRueckgabeDesk::sound(const QString &name)
{
    Prompts().Sound(name);
}

// begin() here pairs with end() in close. A given ID switches the scanner flag off before loading,
// so a later Enter in copyEnter does not book on its own.
void TQVRueckgabeDesk::open(int aExemplarID)
{
    m_statements.begin();
    returnDate = QDate::currentDate();
    lbTitle = OpenPrompt();
    lbHinweis.clear();
    btLeihvertrag = false;
    // Read from the desk-wide setting and written back by close whether or not it closes with OK,
    // so a toggle made during the session carries over.
    serialMode = DeskSerialMode();
    if (aExemplarID >= 0) {
        SetDeskScannerOn(false);
        edBuchNr = QString::number(aExemplarID);
        LoadExemplar();
    }
    // Without lending parameters the list stays empty, zustandIndex stays -1 and eZustand empty;
    // BookRueckgabe then sees an empty condition and asks neither question.
    zustaende = LendingParams ? LendingParams->LMZustaende : QStringList();
    zustandIndex = -1;
    eZustand.clear();
    if (!zustaende.isEmpty()) {
        // A remembered position outside the list falls back to the first entry, e.g. position 5
        // with three entries selects index 0.
        zustandIndex = gZustandPosition >= 0 && gZustandPosition < zustaende.size() ? gZustandPosition : 0;
        eZustand = zustaende.at(zustandIndex);
    }
    focusCopy = true;
}

void TQVRueckgabeDesk::close(bool withOk)
{
    SetDeskSerialMode(serialMode);
    // Only a selected entry is remembered; typed text leaves index -1, which keeps the earlier
    // position.
    if (withOk && zustandIndex >= 0)
        gZustandPosition = zustandIndex;
    m_statements.end();
}

// Any key disables the return button and shows the prompt again, so a copy shown before cannot be
// booked once its number is being edited; the note survives only while the field is empty.
void TQVRueckgabeDesk::copyKey()
{
    focusCopy = false;
    if (!edBuchNr.isEmpty())
        lbHinweis.clear();
    btLeihvertrag = false;
    btRueckgabeEnabled = false;
    lbTitle = Prompt();
}

void TQVRueckgabeDesk::copyEnter()
{
    // the copy loaded before is forgotten first
    copyID = 0;
    status.clear();
    if (serialMode) {
        LoadExemplar();
    } else {
        const DeskCode code = ReadDeskCode(edBuchNr, *LendingParams);
        switch (code.kind) {
        case DeskCode::Copy:
        case DeskCode::Number:
            edBuchNr = QString::number(code.number);
            LoadExemplar();
            break;
        case DeskCode::None:
            edBuchNr.clear();
            break;
        case DeskCode::Pupil:
        case DeskCode::OtherCode:
            break; // loads nothing
        }
    }
    // With the scanner on, Enter books at once; when nothing was loaded the status is empty and
    // BookRueckgabe only shows the refusal.
    if (DeskScannerOn())
        BookRueckgabe();
}

void TQVRueckgabeDesk::copyRefusedChar()
{
    edBuchNr.clear();
    focusCopy = true;
}

// The loaded copy stays, but with the button disabled Space no longer books it.
void TQVRueckgabeDesk::copyDelete()
{
    btRueckgabeEnabled = false;
}

void TQVRueckgabeDesk::space()
{
    if (btRueckgabeEnabled)
        BookRueckgabe();
}

void TQVRueckgabeDesk::toggleSerialMode()
{
    // The field is cleared because its text would be read as a serial number in one mode and as an
    // ID in the other.
    serialMode = !serialMode;
    edBuchNr.clear();
    sound(QString());
}

// Every copy field is reset first, so a lookup that finds nothing leaves copyID 0 and an empty
// status, and no booking is possible. The inner join on Benutzer means a copy without a matching
// borrower row is treated as not found.
void TQVRueckgabeDesk::LoadExemplar()
{
    btRueckgabeEnabled = false;
    bild.clear();
    copyID = 0;
    titleID = 0;
    borrowerID = -1;
    status.clear();
    lendings = 0;
    borrowerText.clear();

    FbQuery q(WorkConnection());
    q.addSql(QStringLiteral("SELECT b.ID AS ExemplarID, b.TitelID, b.BenutzerID, b.Status, b.ANZ_Ausleihen"));
    q.addSql(QStringLiteral(", t.Systematikgruppe, t.titel, t.Bestellnummer, t.Bild"));
    q.addSql(QStringLiteral(", s.Name, s.Vorname, s.Klasse, s.ID AS SID"));
    q.addSql(QStringLiteral("FROM Bestand b"));
    q.addSql(QStringLiteral("JOIN Titel t ON (b.TitelID=t.ID)"));
    q.addSql(QStringLiteral("JOIN Benutzer s ON (b.BenutzerID=s.ID)"));
    if (serialMode) {
        q.addSql(QStringLiteral("WHERE (b.SNR1=:SNR1)"));
        // Serial numbers longer than 40 characters are cut before binding.
        q.setParam(QStringLiteral("SNR1"), edBuchNr.left(40));
    } else {
        bool ok = false;
        const int nr = edBuchNr.toInt(&ok);
        q.addSql(QStringLiteral("WHERE (b.ID=:ID)"));
        // Text that is not an integer is bound as -1 instead of failing the query.
        q.setParam(QStringLiteral("ID"), ok ? nr : -1);
    }
    q.open();
    QString gruppe, titel, bestellnr;
    if (!q.eof()) {
        copyID = q.field(QStringLiteral("ExemplarID")).asInt();
        titleID = q.field(QStringLiteral("TitelID")).asInt();
        borrowerID = q.field(QStringLiteral("SID")).asInt();
        status = q.field(QStringLiteral("Status")).asString();
        lendings = q.field(QStringLiteral("ANZ_Ausleihen")).asInt();
        gruppe = q.field(QStringLiteral("Systematikgruppe")).asString();
        titel = q.field(QStringLiteral("titel")).asString();
        bestellnr = q.field(QStringLiteral("Bestellnummer")).asString();
        bild = q.field(QStringLiteral("Bild")).asBytes();
        // Built as "<Vorname> <Name> <Klasse>  (SID <id>)", with two spaces before the
        // parenthesis.
        borrowerText = q.field(QStringLiteral("Vorname")).asString() + u' ' +
                       q.field(QStringLiteral("Name")).asString() + u' ' +
                       q.field(QStringLiteral("Klasse")).asString() + QStringLiteral("  (SID ") +
                       QString::number(borrowerID) + u')';
    }
    if (copyID > 0) {
        // Three lines for the window: group and order number joined, the title, then status code,
        // its text and the lending count (3 lendings show "(3. Ausleihe)"), and finally the
        // borrower.
        lbTitle = JoinTexts(gruppe, bestellnr, QStringLiteral("    ")) + QStringLiteral("\r\n") + titel +
                  QStringLiteral("\r\n") + QStringLiteral("Status: ") + status + QStringLiteral(" (") +
                  CopyStatusText(status) + QStringLiteral(")   (") + QString::number(lendings) +
                  QStringLiteral(". Ausleihe)") + QStringLiteral("\r\n") + borrowerText;
        btRueckgabeEnabled = true;
        focusCopy = true; // the number selected, ready for the next
    } else {
        focusCopy = true;
        lbTitle = QStringLiteral("Bitte Nr. eingeben und ENTER-Taste drücken oder Barcode scannen.");
        bild.clear();
    }
    lbHinweis.clear();
}

void TQVRueckgabeDesk::BookRueckgabe()
{
    lastBooking = BookingResult();
    // Only the first character of the condition counts, so an entry "B=..." gives "B"; an empty
    // condition gives "".
    const QString zustand = eZustand.left(1);
    const QString refusal =
        QStringLiteral("Dieses Lernmittel kann nicht zurückgenommen werden, weil es nicht "
                       "ausgeliehen oder bereits ausgemustert ist.");
    if (status != kStatusL) {
        message(QStringLiteral("Rückgabe nicht möglich"), refusal, QStringLiteral("W"),
                QStringLiteral("error"));
        focusCopy = true;
        return;
    }
    const QString readOnly = DeskReadOnlyText();
    if (!readOnly.isEmpty()) {
        message(QStringLiteral("Rückgabe"), readOnly, QStringLiteral("W"), QStringLiteral("error"));
        focusCopy = true;
        return;
    }
    int damage = 0;
    int maxAnswer = 0;
    // "S" or "V" asks the damage question; anything but 1 or 2 (cancel gives -1) stops without
    // booking.
    if (zustand == QLatin1String("S") || zustand == QLatin1String("V")) {
        damage = askDamage ? askDamage() : -1;
        if (damage != 1 && damage != 2) {
            focusCopy = true;
            return;
        }
    } else if (LendingParams && LendingParams->MaxAusleihen > 0 && lendings >= LendingParams->MaxAusleihen &&
               (zustand == QLatin1String("N") || zustand == QLatin1String("B"))) {
        sound(QStringLiteral("error"));
        const QString text = QStringLiteral("Lernmittel-Nr. ") + QString::number(copyID) +
                             QStringLiteral(" wurde bereits ") + QString::number(lendings) +
                             QStringLiteral(" x ausgeliehen");
        maxAnswer = askMaxLendings ? askMaxLendings(text, gMaxAnswer) : -1;
        if (maxAnswer != 1 && maxAnswer != 2) {
            focusCopy = true;
            return;
        }
        gMaxAnswer = maxAnswer;
    }

    // Damage 1 or 2 retires the copy, the second with a claim; maximum answer 1 retires it too;
    // answer 2 ("keep") and every other case book a plain return.
    ReturnKind kind = ReturnKind::Plain;
    if (damage == 1)
        kind = ReturnKind::Retire;
    else if (damage == 2)
        kind = ReturnKind::RetireWithClaim;
    else if (maxAnswer == 1)
        kind = ReturnKind::RetireAfterMaxLendings;
    lastBooking =
        BookAndShow([&](TQVLendingBookings &b) { return b.Return(copyID, returnDate, zustand, kind); });
    const BookingResult &r = lastBooking;
    if (r.outcome == BookingOutcome::NotLent || r.outcome == BookingOutcome::NoSuchCopy) {
        // another desk took it back meanwhile
        message(QStringLiteral("Rückgabe nicht möglich"), refusal, QStringLiteral("W"),
                QStringLiteral("error"));
        // The status is taken from the result so that the desk shows the copy as it now is and
        // refuses another try.
        status = r.status;
        focusCopy = true;
        return;
    }
    // Status and button are left as they were here, so the copy stays loaded and Space would try
    // the booking again.
    if (r.outcome == BookingOutcome::Unconfirmed) {
        message(QStringLiteral("Verbindung unterbrochen"), UnconfirmedBookingText(copyID), QStringLiteral("W"),
                QStringLiteral("error"));
        focusCopy = true;
        return;
    }
    // A read-only outcome replaces the generic text with the table rules' text; other failures
    // append the database error after two HTML line breaks.
    if (!r.booked()) {
        QString text = QStringLiteral("Fehler beim Verbuchen der Rückgabe");
        if (r.outcome == BookingOutcome::ReadOnly)
            text = tablerules::ReadOnlyText();
        else if (r.error)
            text += QStringLiteral("<br><br>") + DataErrorContent(*r.error);
        message(QStringLiteral("Fehler LMR 1"), text, QStringLiteral("W"), QStringLiteral("signal"));
        focusCopy = true;
        return;
    }

    // Day and month are written without leading zeros.
    const QString date = returnDate.toString(QStringLiteral("d.M.yyyy"));
    if (damage == 1 || damage == 2) {
        lbHinweis = (damage == 1 ? QStringLiteral("Ausmusterung von Lernmittel-Nr. ")
                                 : QStringLiteral("Ausmusterung+Ersatzpflicht von Lernmittel-Nr. ")) +
                    QString::number(copyID) + QStringLiteral(" verbucht") + QStringLiteral("\r\n") +
                    QStringLiteral("Datum: ") + date + QStringLiteral("\r\n") + QStringLiteral("Zustand: ") +
                    zustand;
    } else {
        lbHinweis = QStringLiteral("Rückgabe von Lernmittel-Nr. ") + QString::number(copyID) +
                    QStringLiteral(" verbucht") + QStringLiteral("\r\n") + QStringLiteral("Rückgabedatum: ") +
                    date + QStringLiteral("\r\n") + QStringLiteral("Zustand: ") + zustand;
    }
    // The loan contract button is offered only after a booking of a real copy.
    btLeihvertrag = copyID > 0;
    edBuchNr.clear();
    focusCopy = true;
    btRueckgabeEnabled = false;
    status.clear(); // booked: a second booking of the shown copy is refused
    sound(QStringLiteral("signal"));
}
