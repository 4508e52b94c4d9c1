/*
 * Runs the pre-order desk as plain state. A pupil number loads the pupil's row from Benutzer,
 * opens the title part and loads that pupil's pre-orders for the year with their sums. Title input
 * is read in one of three ways: as a nine-digit code for a pupil or a copy, as a single title ID,
 * or as a comma list. Single titles, lists and package contents all go through book, which checks
 * each title and inserts rows into Vorbestellungen inside one transaction. After each change the
 * list is reloaded from the database, and the focus, selection and visibility flags are set for
 * the window to copy.
 */
#include "lending/vorbestellungen.h"

#include "base/barcode.h"
#include "base/lendingvalues.h"
#include "base/qvtext.h"
#include "domain/dataerror.h"
#include "domain/maintenance.h"
#include "domain/prompts.h"
#include "domain/qvkornalis.h"
#include "domain/qvlmpakete.h"
#include "domain/workconnection.h"
#include "firebird/fbconnection.h"
#include "firebird/fberror.h"
#include "firebird/fbquery.h"
#include "firebird/fbtransaction.h"
#include "lending/deskinput.h"
#include "pupils/benutzerform.h"

#include <algorithm>

using namespace kx::db;

namespace {

// Empty text is not all digits, so callers never read an empty input as a number or a code.
bool allDigits(const QString &s)
{
    if (s.isEmpty())
        return false;
    for (QChar c : s) {
        if (!c.isDigit())
            return false;
    }
    return true;
}

// A whole number of at most the first 20 characters, 0 or more.
bool plainNumber(const QString &text, int &value)
{
    bool ok = false;
    // Only the first 20 characters are parsed. A minus sign parses but is then refused by the
    // range check, so '-2' fails. Values above INT_MAX, for example 3000000000, are refused rather
    // than cut down when narrowed to int.
    const qlonglong v = text.left(20).toLongLong(&ok);
    if (!ok || v < 0 || v > std::numeric_limits<int>::max())
        return false;
    value = int(v);
    return true;
}

QString heading()
{
    return QStringLiteral("Achtung");
}

} // namespace

QString VorbestellungSummenText(Money kaufpreis, Money leihpreis, int zahlbetrag, const QString &lmaSchuljahr)
{
    // Both sums at zero give the 'nothing pre-ordered' sentence with the school year. Otherwise
    // the purchase sum is always shown.
    if (kaufpreis.isZero() && leihpreis.isZero())
        return QStringLiteral("Keine Lernmittel für SJ ") + lmaSchuljahr + QStringLiteral(" vorbestellt");
    QString text = QStringLiteral("Summe Kaufpreis: ") + CurrencyToText(kaufpreis, true, true);
    if (leihpreis > Money()) {
        text += QStringLiteral("       Summe Leihgebühr: ") + CurrencyToText(leihpreis, true, true);
        // The percentage is noted only beside a positive fee sum, for example '(Z50%)' when
        // zahlbetrag is 50; at 100 nothing is added.
        if (zahlbetrag != 100)
            text += QStringLiteral("  (Z%1%)").arg(zahlbetrag);
    }
    return text;
}

void TQVVorbestellungenDesk::message(const QString &head, const QString &text, const QString &kind,
                                     const QString &sound, const QString &detail)
{
    Prompts().Message(head, text, kind, sound, detail);
}

bool TQVVorbestellungenDesk::refuseReadOnly()
{
    const QString text = DeskReadOnlyText();
    // An empty read-only text means the desk may write. Any other text is shown as a warning and
    // true tells the caller to stop, so every write path checks this first.
    if (text.isEmpty())
        return false;
    message(QStringLiteral("Vorbestellungen"), text, QStringLiteral("W"), QStringLiteral("error"));
    return true;
}

void TQVVorbestellungenDesk::open(int aBenutzerID)
{
    const QString sj = LendingParams ? LendingParams->LMASchuljahr : QString();
    lbTitel = QStringLiteral("Vorbestellungen für Lernmittelausleihe ") + sj;
    schuljahr = VorbestellungJahr(sj);
    if (aBenutzerID >= 0) {
        edBenutzerNr = QString::number(aBenutzerID);
        LoadSchueler();
        // Focus moves to the title field only if LoadSchueler found the pupil and set FPID;
        // otherwise it returns to the pupil field.
        focus = FPID >= 0 ? Field::Title : Field::Pupil;
    } else {
        focus = Field::Pupil;
    }
}

bool TQVVorbestellungenDesk::PupilKeyAccepted(QChar c)
{
    return DeskNumberKeyAccepted(c);
}

bool TQVVorbestellungenDesk::TitleKeyAccepted(QChar c)
{
    // The comma lets the title field take lists such as '3,5,7'.
    return DeskNumberKeyAccepted(c) || c == u',';
}

void TQVVorbestellungenDesk::pupilFieldEntered()
{
    paketVisible = false;
    selectAll = true;
}

void TQVVorbestellungenDesk::pupilEnter()
{
    // LoadSchueler runs only when DeskPupilEnter accepts the input. LendingParams is dereferenced
    // here, so it must be set.
    if (DeskPupilEnter(edBenutzerNr, *LendingParams))
        LoadSchueler();
}

void TQVVorbestellungenDesk::clearTitle()
{
    // FTID at -1 together with a disabled book button keeps space and BookTitle from booking an
    // earlier title.
    FTID = -1;
    aSystematikgruppe.clear();
    lbTitle.clear();
    btBuchenEnabled = false;
}

void TQVVorbestellungenDesk::LoadSchueler()
{
    // Everything about the pupil is reset first, so a failed lookup leaves no earlier pupil
    // behind.
    FPID = -1;
    FLMAZahlbetrag = 0;
    FLMPaket = 0;
    aName.clear();
    aVorname.clear();
    aKlasse.clear();
    aSNR.clear();
    bool ok = false;
    const int number = edBenutzerNr.trimmed().toInt(&ok);
    FbQuery q(WorkConnection());
    q.addSql(QStringLiteral("SELECT ID, SNR, Name, Vorname, Klasse, Lernmittelpaket, LMA_Bezahlt, LMA_Zahlbetrag"));
    q.addSql(QStringLiteral("FROM Benutzer"));
    q.addSql(QStringLiteral("WHERE (ID=:BenutzerID)"));
    // Text that is not a number is bound as ID -1 instead of skipping the query.
    q.setParam(QStringLiteral("BenutzerID"), ok ? number : -1);
    q.open();
    // For an unknown pupil, the title part, the package controls, the list, the sums and the title
    // are all cleared, and the pupil text is selected. plusKey relies on this path to empty the
    // desk.
    if (q.eof()) {
        pnAusleihe = false;
        paketVisible = false;
        lbBenutzer.clear();
        rows.clear();
        lbSummeAusleihe.clear();
        lbOK = false;
        clearTitle();
        focus = Field::Pupil;
        selectAll = true;
        return;
    }
    FPID = q.field(QStringLiteral("ID")).asInt();
    aSNR = q.field(QStringLiteral("SNR")).asString();
    aName = q.field(QStringLiteral("Name")).asString();
    aVorname = q.field(QStringLiteral("Vorname")).asString();
    aKlasse = q.field(QStringLiteral("Klasse")).asString();
    FLMPaket = q.field(QStringLiteral("Lernmittelpaket")).asInt();
    FLMAZahlbetrag = q.field(QStringLiteral("LMA_Zahlbetrag")).asInt();
    q.close();

    QString text = JoinTexts(JoinTexts(aName, aVorname, QStringLiteral(", ")), aKlasse, QStringLiteral("  "));
    // Only a payment percentage other than 100 adds a second line, for example 'Leihgebühr Zahlung
    // 50%'.
    if (FLMAZahlbetrag != 100)
        text += QStringLiteral("\r\nLeihgebühr Zahlung ") + QString::number(FLMAZahlbetrag) + u'%';
    lbBenutzer = text;
    edBuchNr.clear();
    clearTitle();
    lbOK = false;
    pnAusleihe = true;
    focus = Field::Title;
    selectAll = false;
    // The list is loaded only after FPID and FLMAZahlbetrag are set, because the rows and the sums
    // line read both.
    LoadVorbestellungen();
    paketVisible = true;
    // A package number of 0 or less leaves the package field empty.
    eLMPaketNr = FLMPaket > 0 ? QString::number(FLMPaket) : QString();
}

void TQVVorbestellungenDesk::LoadVorbestellungen()
{
    rows.clear();
    Money kauf, leih;
    // Without a pupil, the rows stay empty and both sums stay zero, which gives the 'nothing
    // pre-ordered' text.
    if (FPID >= 0) {
        // the list the pupil form shows, full fees
        for (const TQVVorbestellung &v : ::LoadVorbestellungen(WorkConnection(), FPID, schuljahr)) {
            // The grid shows the fee as text from VorbestellungLeihgebuehr, while the sums add the
            // Money values kaufpreis and leihpreis directly.
            rows << TQVVorbestellungRow{v.id, v.tid, v.systematik, v.titel, VorbestellungLeihgebuehr(v.leihpreis)};
            kauf += v.kaufpreis;
            leih += v.leihpreis;
        }
    }
    lbSummeAusleihe =
        VorbestellungSummenText(kauf, leih, FLMAZahlbetrag, LendingParams ? LendingParams->LMASchuljahr : QString());
}

void TQVVorbestellungenDesk::LoadTitel()
{
    // clearTitle runs first, so every early return below leaves no title chosen and the book
    // button disabled.
    clearTitle();
    int tid = 0;
    // Text that is not a non-negative int, for example 'abc' or '-2', ends here without a query.
    if (!plainNumber(edBuchNr, tid))
        return;
    FbQuery q(WorkConnection());
    q.addSql(QStringLiteral("SELECT ID, Titel, Systematikgruppe"));
    q.addSql(QStringLiteral("FROM Titel"));
    q.addSql(QStringLiteral("WHERE (ID=:TID)"));
    q.setParam(QStringLiteral("TID"), tid);
    q.open();
    if (q.eof())
        return;
    FTID = q.field(QStringLiteral("ID")).asInt();
    aSystematikgruppe = q.field(QStringLiteral("Systematikgruppe")).asString();
    lbTitle = aSystematikgruppe + QStringLiteral("  ") + q.field(QStringLiteral("Titel")).asString();
    btBuchenEnabled = true;
}

void TQVVorbestellungenDesk::titleEnter()
{
    lbOK = false;
    // An empty field becomes '*', which is neither a code nor a number. It therefore ends in the
    // branch that clears the field and the title.
    QString text = edBuchNr.isEmpty() ? QStringLiteral("*") : edBuchNr;
    // Exactly nine digits are tried as a desk code first. A code that is neither a pupil nor a
    // copy falls through and is used as a title ID.
    if (text.size() == 9 && allDigits(text)) {
        const DeskCode code = ReadDeskCode(text, *LendingParams);
        if (code.kind == DeskCode::Pupil) {
            edBuchNr.clear();
            edBenutzerNr = QString::number(code.number);
            // A pupil card scanned into the title field switches the pupil directly.
            LoadSchueler();
            return;
        }
        if (code.kind == DeskCode::Copy) {
            // a copy's label pre-orders the copy's title
            clearTitle();
            FbQuery q(WorkConnection());
            q.addSql(QStringLiteral("SELECT t.ID, t.Titel, t.Systematikgruppe"));
            q.addSql(QStringLiteral("FROM Bestand b JOIN Titel t ON (t.ID=b.TitelID)"));
            q.addSql(QStringLiteral("WHERE (b.ID=:ID)"));
            q.setParam(QStringLiteral("ID"), code.number);
            q.open();
            if (q.eof()) {
                edBuchNr.clear();
                focus = Field::Title;
                message(QStringLiteral("Ungültige Nummer"),
                        QStringLiteral("Ein Lernmittelexemplar mit dieser Nummer gibt es nicht."), QStringLiteral("I"),
                        QStringLiteral("error"));
                return;
            }
            FTID = q.field(QStringLiteral("ID")).asInt();
            aSystematikgruppe = q.field(QStringLiteral("Systematikgruppe")).asString();
            lbTitle = aSystematikgruppe + QStringLiteral("  ") + q.field(QStringLiteral("Titel")).asString();
            q.close();
            // The field shows the title ID rather than the copy code, and the title is booked at
            // once without a second Enter.
            edBuchNr = QString::number(FTID);
            btBuchenEnabled = true;
            BookTitle();
            return;
        }
    }
    // '+' and '-' both become separators, so '3-7' reaches the list parser as '3,7'.
    text.replace(u'+', u',').replace(u'-', u',');
    if (!text.contains(u',')) {
        int tid = 0;
        if (!plainNumber(text, tid)) {
            edBuchNr.clear();
            clearTitle();
            return;
        }
        // The field is rewritten to the parsed number, for example '007' becomes '7', before the
        // title is looked up.
        edBuchNr = QString::number(tid);
        LoadTitel();
        focus = Field::Title;
        selectAll = true;
        return;
    }
    bookList(text, QStringLiteral("Die Eingabe enthält keine Titel-ID."));
}

void TQVVorbestellungenDesk::plusKey()
{
    edBenutzerNr.clear();
    edBuchNr.clear();
    LoadSchueler(); // nobody: the title part is hidden
    focus = Field::Pupil;
}

void TQVVorbestellungenDesk::titleDelete()
{
    btBuchenEnabled = false;
}

void TQVVorbestellungenDesk::titleRefusedChar()
{
    edBuchNr.clear();
    paketVisible = false;
    clearTitle();
}

void TQVVorbestellungenDesk::space()
{
    // Space books only while a found title has enabled the button.
    if (btBuchenEnabled)
        BookTitle();
}

int TQVVorbestellungenDesk::book(const QList<int> &tids, bool single, QStringList *notBooked)
{
    int written = 0;
    QList<int> schon;
    QStringList skipped;
    try {
        FbConnection &db = WorkConnection();
        // commit runs only after the whole loop, so an FbError from any query skips it and jumps
        // to the catch.
        FbTransaction tx(db);
        FbQuery vorhanden(db, QStringLiteral("SELECT COUNT(ID) FROM Vorbestellungen"
                                             " WHERE (TID=:TID AND PID=:PID) AND Schuljahr=:SJ"));
        FbQuery art(db, QStringLiteral("SELECT Beschaffungsart FROM Titel WHERE ID=:TID"));
        FbQuery ins(db, QStringLiteral("INSERT INTO Vorbestellungen (Schuljahr, PID, TID, Art, Datum)"
                                       " VALUES (:SJ, :PID, :TID, :Art, :Datum)"));
        QList<int> seen;
        for (int tid : tids) {
            // IDs of 0 or less and repeats are skipped without a line. For example, [5,5,0] tries
            // title 5 once and reports nothing for the rest.
            if (tid <= 0 || seen.contains(tid))
                continue;
            seen << tid;
            const QString nr = QStringLiteral("Titel ") + QString::number(tid);
            art.setParam(QStringLiteral("TID"), tid);
            art.open();
            const bool exists = !art.eof();
            // The procurement kind is trimmed before it is compared with "A".
            const QString kind = exists ? art.field(0).asString().trimmed() : QString();
            art.close();
            if (!exists) {
                skipped << nr + QStringLiteral(": Einen Titel mit dieser Nummer gibt es nicht.");
                continue;
            }
            // a list only takes lent titles; a single title any title there is
            if (!single && kind != QLatin1String("A")) {
                // The kind is HTML-escaped because the skipped lines are joined with <br> into
                // rich-text messages.
                const QString why =
                    kind.isEmpty() ? QStringLiteral(": Der Titel hat keine Beschaffungsart.")
                                   : QStringLiteral(": Beschaffungsart \"%1\"").arg(kind.toHtmlEscaped());
                skipped << nr + why +
                               QStringLiteral(
                                   " (vorbestellt werden nur Titel der Beschaffungsart A=Ausleihe)");
                continue;
            }
            vorhanden.setParam(QStringLiteral("TID"), tid);
            vorhanden.setParam(QStringLiteral("PID"), FPID);
            vorhanden.setParam(QStringLiteral("SJ"), schuljahr);
            vorhanden.open();
            // The existence check runs for each title inside the same transaction, so no duplicate
            // row is inserted. Titles found here are collected in schon for the single-title
            // message.
            const bool already = vorhanden.field(0).asInt() > 0;
            vorhanden.close();
            if (already) {
                schon << tid;
                skipped << nr + QStringLiteral(": ist bereits vorbestellt.");
                continue;
            }
            ins.setParam(QStringLiteral("SJ"), schuljahr);
            ins.setParam(QStringLiteral("PID"), FPID);
            ins.setParam(QStringLiteral("TID"), tid);
            ins.setParam(QStringLiteral("Art"), 1);
            ins.setParam(QStringLiteral("Datum"), QDate::currentDate());
            ins.exec();
            ++written;
        }
        tx.commit();
    } catch (const FbError &e) {
        // On failure the list is reloaded from the database and -1 is returned; callers then stop
        // without touching the title or the focus.
        LoadVorbestellungen();
        lbOK = false;
        message(heading(), QStringLiteral("Fehler beim Verbuchen der Vorbestellungen"), QStringLiteral("W"),
                QStringLiteral("error"), FbErrorDetailText(e));
        return -1;
    }
    // For a single title, book reports the reason itself and prefers the already-pre-ordered case.
    // For lists, the reasons go back to the caller through notBooked.
    if (single && !schon.isEmpty())
        message(heading(), QStringLiteral("Titel ") + QString::number(schon.first()) +
                               QStringLiteral(" ist bereits vorbestellt."),
                QStringLiteral("I"), QString());
    else if (single && written == 0 && !skipped.isEmpty()) // deleted meanwhile
        message(heading(), skipped.first(), QStringLiteral("I"), QString());
    if (notBooked)
        *notBooked = skipped;
    return written;
}

void TQVVorbestellungenDesk::booked()
{
    LoadVorbestellungen();
    btBuchenEnabled = false;
    lbTitle.clear();
    lbOK = true;
    edBuchNr.clear();
    focus = Field::Title;
    Prompts().Sound(QStringLiteral("signal"));
}

void TQVVorbestellungenDesk::nothingBooked(const QString &why)
{
    LoadVorbestellungen();
    lbOK = false;
    focus = Field::Title;
    selectAll = true;
    // why follows a <br><br> break inside a rich-text message, so it may itself contain <br>
    // lines.
    message(QStringLiteral("Nichts vorbestellt"),
            QStringLiteral("Es wurde kein Titel vorbestellt.<br><br>") + why, QStringLiteral("I"), QString());
}

void TQVVorbestellungenDesk::BookTitle()
{
    // A pupil and a found title are required. refuseReadOnly comes last, so the read-only warning
    // appears only when a booking would otherwise happen.
    if (FPID < 0 || FTID <= 0 || refuseReadOnly())
        return;
    const int written = book({FTID}, true);
    if (written < 0)
        return;
    // Zero written means book has already shown the reason. The title stays in the field, selected
    // for retyping.
    if (written == 0) {
        lbOK = false;
        focus = Field::Title;
        selectAll = true;
        return; // already pre-ordered or gone meanwhile (shown)
    }
    booked();
}

void TQVVorbestellungenDesk::bookList(const QString &list, const QString &emptyText)
{
    if (FPID < 0 || refuseReadOnly())
        return;
    const QList<int> tids = PlainTIDs(list);
    // A list with no positive ID shows emptyText without opening a transaction.
    if (std::none_of(tids.begin(), tids.end(), [](int tid) { return tid > 0; })) {
        nothingBooked(emptyText);
        return;
    }
    QStringList notBooked;
    const int written = book(tids, false, &notBooked);
    if (written < 0)
        return;
    const QString lines = notBooked.join(QStringLiteral("<br>"));
    // When nothing was written, the reasons collected by book become the message body.
    if (written == 0) {
        nothingBooked(lines);
        return;
    }
    // the confirmation is for the titles booked; what was left out is said beside it
    booked();
    if (!notBooked.isEmpty())
        message(QStringLiteral("Nicht alle Titel vorbestellt"),
                QStringLiteral("%1 Titel vorbestellt.<br><br>Nicht vorbestellt:<br>").arg(written) + lines,
                QStringLiteral("I"), QString());
}

void TQVVorbestellungenDesk::BookPaket()
{
    bool ok = false;
    const int nr = eLMPaketNr.trimmed().toInt(&ok);
    QString list;
    try {
        // Only a positive package number is looked up. Otherwise list stays empty and bookList
        // shows the emptyText chosen below.
        if (ok && nr > 0)
            list = TQVLMPakete().GetTIDs(nr);
    } catch (const FbError &e) {
        message(heading(), QStringLiteral("Fehler beim Verbuchen der Vorbestellungen"), QStringLiteral("W"),
                QStringLiteral("error"), FbErrorDetailText(e));
        return;
    }
    // The package field is emptied before booking, whatever the outcome.
    eLMPaketNr.clear();
    // A positive number whose package yields no titles gets the first text. Input such as 'x' or
    // '0' gets a request for a number.
    bookList(list, ok && nr > 0 ? QStringLiteral(
                                      "Das Lernmittelpaket %1 gibt es nicht oder es enthält keine Titel, die "
                                      "vorbestellt werden können.")
                                      .arg(nr)
                                : QStringLiteral("Bitte geben Sie die Nummer eines Lernmittelpakets ein."));
}

void TQVVorbestellungenDesk::Delete(int row)
{
    // An out-of-range row, no pupil or a read-only desk stops the call before the question is
    // asked.
    if (row < 0 || row >= rows.size() || FPID < 0 || refuseReadOnly())
        return;
    const int answer = Prompts().MultiChoice(
        QStringLiteral("Vorbestellungen löschen?"), QStringLiteral("Die Einträge werden aus der Vorbestellungsliste gelöscht."),
        QStringLiteral("Vorbestellung löschen|Alle Vorbestellungen löschen|Abbrechen"));
    // Answer 1 deletes the chosen row and answer 2 deletes all of the pupil's rows for the year;
    // any other answer, including Abbrechen, cancels.
    if (answer != 1 && answer != 2)
        return;
    try {
        FbConnection &db = WorkConnection();
        FbTransaction tx(db);
        // Deleting a single row also matches PID, so a row ID cannot remove another pupil's
        // pre-order.
        if (answer == 1)
            db.execute(QStringLiteral("DELETE FROM Vorbestellungen WHERE (ID=:ID) AND (PID=:PID)"),
                       {{QStringLiteral("ID"), rows.at(row).id}, {QStringLiteral("PID"), FPID}});
        else // the pupil's pre-orders of the year shown, not those of earlier years
            db.execute(QStringLiteral("DELETE FROM Vorbestellungen WHERE (PID=:PID) AND (Schuljahr=:SJ)"),
                       {{QStringLiteral("PID"), FPID}, {QStringLiteral("SJ"), schuljahr}});
        tx.commit();
    } catch (const FbError &e) {
        ShowDataError(e, QStringLiteral("Die Vorbestellung wurde nicht gelöscht."));
    }
    // The list is reloaded even after an error, so the grid shows what the database holds.
    LoadVorbestellungen();
}

QList<DeskPupilHit> TQVVorbestellungenDesk::SearchSchueler(const QString &text)
{
    const QString s = text.trimmed();
    // Blank text returns no hits without a query.
    if (s.isEmpty())
        return {};
    try {
        // only digits are a pupil number or card: a name of nine letters stays a name
        return SearchDeskPupils(s, allDigits(s) ? SchuelerBarcodeStrToNr(s) : -1);
    } catch (const FbError &e) {
        message(QStringLiteral("Fehler beim Laden der Schülerliste"), FbErrorUserText(e).toHtmlEscaped(),
                QStringLiteral("W"), QString(), FbErrorDetailText(e));
    }
    return {};
}

void TQVVorbestellungenDesk::pickSearchHit(int id)
{
    // A negative ID leaves the current pupil loaded.
    if (id < 0)
        return;
    edBenutzerNr = QString::number(id);
    LoadSchueler();
}
