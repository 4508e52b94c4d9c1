/*
 * Serves the lending overview window without widgets. `open` fills the class and title filters and
 * calls `LoadPupils`. That lists every pupil with at least one lent copy that passes the filters,
 * keeps the previously chosen pupil when still listed, and calls `LoadCopies`. `LoadCopies` fills
 * the copy rows, the sums and the name line from one joined query and sets the enable flags. The
 * buttons act on `pupilRow`, `copyRow` and `FBenutzerID`. `ReturnOne` reloads only the copies,
 * while `ReturnAll` reloads the pupil list. The print methods bind :ID, :Status, :Datum, :TID and
 * :Klasse to the statements given to the report services.
 */
#include "lending/uebersichtausleihen.h"

#include "base/qvdate.h"
#include "base/qvtext.h"
#include "domain/data.h"
#include "domain/dataerror.h"
#include "domain/dataservices.h"
#include "domain/prompts.h"
#include "domain/qvkornalis.h"
#include "domain/qvlmpakete.h"
#include "domain/qvprog.h"
#include "domain/tablerules.h"
#include "domain/workconnection.h"
#include "firebird/dbhelpers.h"
#include "firebird/fbconnection.h"
#include "firebird/fberror.h"
#include "firebird/fbquery.h"
#include "lending/ausleihedesk.h"
#include "lending/bulkrun.h"
#include "lending/deskinput.h"
#include "lending/deskwidgets.h"
#include "lending/schnellausleihe.h"
#include "pupils/qvschueler.h"
#include "ui/services/documentservices.h"
#include "ui/services/lendingservices.h"
#include "ui/services/reportservices.h"
#include "ui/services/services.h"

#include <QtCore/QFileInfo>

using namespace kx::db;

namespace {

// The "all" entry of both filter lists; `klasse()` compares against it to mean "no class filter".
const QString kAlle = QStringLiteral("<alle>");
// The Bestand status bound to :Status in every statement here.
const QString kLent = QStringLiteral("L");

// The overdue rule of the filter over Bestand b and Titel t, today as :Datum.
const QString kOverdue =
    QStringLiteral("((b.GRDatum IS NOT NULL) AND (b.GRDatum<:Datum))"
                   " OR ((t.Leihdauer>0) AND (b.Ausleihdatum+(t.Leihdauer*365)<:Datum))");

// Turns a date into the text of the copy list's date columns.
QString germanDate(const QDate &d)
{
    return DateToText(d, QStringLiteral("dd.mm.yyyy"));
}

} // namespace

TQVUebersichtAusleihen::TQVUebersichtAusleihen()
{
    // The default joins the four captions with '|' for `MultiChoice`; `ReturnAll` reads the result
    // as the 1-based button position.
    askBulkReturn = [](const QString &heading, const QString &content, const QStringList &captions) {
        return Prompts().MultiChoice(heading, content, captions.join(u'|'));
    };
}

QString TQVUebersichtAusleihen::klasse() const
{
    // The empty string is how the queries and `PrintList` recognise "no class filter".
    return eFilterKlasse == kAlle ? QString() : eFilterKlasse;
}

int TQVUebersichtAusleihen::titleID() const
{
    return TQVSchnellAusleihe::Number(eFilterTID);
}

void TQVUebersichtAusleihen::open()
{
    today = QDate::currentDate();
    // Uses the hook's group word when the hook is set and returns non-empty text, otherwise
    // "Klasse". The trailing blank separates the label from the choice.
    const QString group =
        dmData && dmData->Hooks.Gruppenbezeichnung ? dmData->Hooks.Gruppenbezeichnung() : QString();
    gruppenLabel = (group.isEmpty() ? QStringLiteral("Klasse") : group) + u' ';
    FbConnection &db = WorkConnection();
    FillDistinctValues(db, QStringLiteral("Benutzer"), QStringLiteral("Klasse"), klassenFilter,
                       QStringLiteral("<AB>"), false);
    // "<alle>" is prepended after filling, so it always heads the class list.
    klassenFilter.prepend(kAlle);
    eFilterKlasse = kAlle;
    FillDistinctValues(db, QStringLiteral("Titel"), QStringLiteral("ID"), tidFilter, kAlle, false);
    eFilterTID = kAlle;
    // Opening always starts without the overdue filter, before the first pupil load.
    cbSchuelerLeihdauerUeberschritten = false;
    LoadPupils();
}

void TQVUebersichtAusleihen::LoadPupils()
{
    // Remembers the chosen pupil's ID so that a reload can select the same pupil again; it is -1
    // when nothing was chosen.
    const int keep = pupilRow >= 0 && pupilRow < pupils.size() ? pupils.at(pupilRow).id : -1;
    pupils.clear();
    pupilRow = -1;
    {
        TQVWaitWindow wait(QStringLiteral("Schülerdaten laden"));
        FbQuery q(WorkConnection());
        q.addSql(QStringLiteral("SELECT s.ID, s.Name, s.Vorname, s.Klasse FROM Benutzer s"));
        q.addSql(QStringLiteral("WHERE EXISTS (SELECT 1 FROM Bestand b JOIN Titel t ON (b.TitelID=t.ID)"));
        // `b.BenutzerID>0` keeps only copies that name a borrower.
        q.addSql(QStringLiteral(" WHERE (b.BenutzerID=s.ID) AND (b.Status=:Status) AND (b.BenutzerID>0)"));
        // The overdue rule, and its :Datum, are added only with the checkbox set.
        if (cbSchuelerLeihdauerUeberschritten) {
            q.addSql(QStringLiteral(" AND (") + kOverdue + u')');
            q.setParam(QStringLiteral("Datum"), today);
        }
        if (titleID() >= 0) {
            q.addSql(QStringLiteral(" AND (b.TitelID=:TID)"));
            q.setParam(QStringLiteral("TID"), titleID());
        }
        // Closes the EXISTS. The class filter then tests the pupil's own class, not anything
        // stored on the copy.
        q.addSql(QStringLiteral(")"));
        if (!klasse().isEmpty()) {
            q.addSql(QStringLiteral("AND (s.Klasse=:Klasse)"));
            q.setParam(QStringLiteral("Klasse"), klasse());
        }
        q.addSql(QStringLiteral("ORDER BY s.Name, s.Vorname, s.Geburtsdatum, s.ID"));
        // :Status is bound after all SQL parts are added, and the subquery always uses it.
        q.setParam(QStringLiteral("Status"), kLent);
        q.open();
        for (; !q.eof(); q.next()) {
            TQVOverviewPupil p;
            p.id = q.field(0).asInt();
            p.text = q.field(1).asString() + QStringLiteral(", ") + q.field(2).asString() +
                     QStringLiteral("  ") + q.field(3).asString();
            pupils << p;
        }
    }
    btPrintVisible = !pupils.isEmpty();
    if (!pupils.isEmpty()) {
        // Falls back to row 0 when the remembered pupil is gone. For example, if pupil 17 was
        // chosen and has returned everything, the first listed pupil is chosen.
        pupilRow = 0;
        for (int i = 0; i < pupils.size(); ++i) {
            if (pupils.at(i).id == keep)
                pupilRow = i;
        }
    }
    LoadCopies();
}

void TQVUebersichtAusleihen::selectPupil(int row)
{
    // An out-of-range row means no pupil, and `LoadCopies` then clears the copy side.
    pupilRow = row >= 0 && row < pupils.size() ? row : -1;
    LoadCopies();
}

// Returns empty when both purchase and fee sums are zero. The fee part appears only for a positive
// fee sum, and " (Z…%)" only when the percentage is not 100. For example, 50 gives "…  (Z50%)"
// after the fee.
QString TQVUebersichtAusleihen::SumText(Money kaufpreis, Money leihgebuehr, int zahlbetrag, Money zeitwert)
{
    if (kaufpreis.isZero() && leihgebuehr.isZero())
        return QString();
    QString text = QStringLiteral("Summe Kaufpreis: ") + CurrencyToText(kaufpreis, true, true);
    if (leihgebuehr > Money()) {
        text += QStringLiteral("       Summe Leihgebühr: ") + CurrencyToText(leihgebuehr, true, true);
        if (zahlbetrag != 100)
            text += QStringLiteral("  (Z") + QString::number(zahlbetrag) + QStringLiteral("%)");
    }
    return text + QStringLiteral("       Summe Zeitwert: ") + CurrencyToText(zeitwert, true, true);
}

void TQVUebersichtAusleihen::LoadCopies()
{
    // The pupil fields are cleared first, so a pupil without rows leaves them empty.
    FBenutzerID = pupilRow >= 0 ? pupils.at(pupilRow).id : -1;
    FBenutzerName.clear();
    FBenutzerVorname.clear();
    FBenutzerKlasse.clear();
    copies.clear();
    copyRow = -1;
    Money kauf, leih, wert;
    // Starts at 100 so no Z mark appears by default. Each row overwrites it, and all rows belong
    // to one pupil.
    int zahlbetrag = 100;
    if (FBenutzerID >= 0) {
        TQVWaitWindow wait(QStringLiteral("Lernmittel laden"));
        FbQuery q(WorkConnection());
        q.addSql(QStringLiteral(
            "SELECT b.ID AS LMNr, b.TitelID, b.SNR1, b.Ausleihdatum, b.GRDatum, b.ANZ_Ausleihen"));
        q.addSql(QStringLiteral(", t.Kaufpreis, t.Titel, t.Systematikgruppe, t.Leihdauer, t.Verleihpreis"));
        q.addSql(QStringLiteral(", s.Name, s.Vorname, s.Klasse, s.LMA_Zahlbetrag"));
        q.addSql(QStringLiteral("FROM Bestand b"));
        q.addSql(QStringLiteral("JOIN Titel t ON (b.TitelID=t.ID)"));
        q.addSql(QStringLiteral("JOIN Benutzer s ON (b.BenutzerID=s.ID)"));
        q.addSql(QStringLiteral("WHERE (b.BenutzerID=:SID) AND (b.Status=:Status)"));
        // Only the title filter narrows the copies; the class and overdue filters act on the pupil
        // list alone.
        if (titleID() >= 0) {
            q.addSql(QStringLiteral("AND (b.TitelID=:TID)"));
            q.setParam(QStringLiteral("TID"), titleID());
        }
        q.addSql(QStringLiteral("ORDER BY b.ID"));
        q.setParam(QStringLiteral("SID"), FBenutzerID);
        q.setParam(QStringLiteral("Status"), kLent);
        q.open();
        bool first = true;
        for (; !q.eof(); q.next()) {
            // Name, first name and class come from the first row, because every row joins the same
            // pupil.
            if (first) {
                FBenutzerName = q.field(QStringLiteral("Name")).asString();
                FBenutzerVorname = q.field(QStringLiteral("Vorname")).asString();
                FBenutzerKlasse = q.field(QStringLiteral("Klasse")).asString();
                first = false;
            }
            const FbValue zb = q.field(QStringLiteral("LMA_Zahlbetrag"));
            zahlbetrag = zb.isNull() ? 0 : zb.asInt();
            const Money kaufpreis = q.field(QStringLiteral("Kaufpreis")).asMoney();
            kauf += kaufpreis;
            // the fee at the pupil's payment percentage; none without a percentage
            if (!zb.isNull())
                leih += q.field(QStringLiteral("Verleihpreis")).asMoney().mulDiv(zb.asInt(), 100);
            const int lendings = q.field(QStringLiteral("ANZ_Ausleihen")).asInt();
            // The time value is summed only when `LendingParams` exists.
            if (LendingParams)
                wert += LendingParams->GetZeitwert(lendings, kaufpreis);

            TQVOverviewCopy c;
            c.copyID = q.field(QStringLiteral("LMNr")).asInt();
            c.titleID = q.field(QStringLiteral("TitelID")).asInt();
            c.titel = JoinTexts(JoinTexts(q.field(QStringLiteral("Systematikgruppe")).asString(),
                                          q.field(QStringLiteral("Titel")).asString(), QStringLiteral("  ")),
                                q.field(QStringLiteral("SNR1")).asString(), QStringLiteral(" - "));
            const QDate lent = q.field(QStringLiteral("Ausleihdatum")).asDate();
            const QDate fixed = q.field(QStringLiteral("GRDatum")).asDate();
            const int years = q.field(QStringLiteral("Leihdauer")).asInt();
            c.leihdatum = germanDate(lent);
            // The shown duration is the fixed return date if set, otherwise the year count for a
            // positive duration, otherwise empty.
            if (IsDateSet(fixed))
                c.leihdauer = germanDate(fixed);
            else if (years > 0)
                c.leihdauer = CountText(years, QStringLiteral(" Jahr"), QStringLiteral(" Jahre"));
            const QDate due = LentDueDate(lent, IsDateSet(fixed) ? fixed : QDate(), years);
            // A copy due today is already red here, while the filter's `kOverdue` counts it only
            // from the next day.
            c.overdue = due.isValid() && due <= today;
            copies << c;
        }
    }
    // With no copies both sums are zero, so the sums line is empty.
    lbSummeAusleihe = SumText(kauf, leih, zahlbetrag, wert);
    if (!copies.isEmpty()) {
        copyRow = 0;
        lbName = FBenutzerName + QStringLiteral(", ") + FBenutzerVorname + QStringLiteral("  ") +
                 FBenutzerKlasse + QStringLiteral("  [SID ") + QString::number(FBenutzerID) + u']';
        copiesEnabled = true;
        bottomPanel = true;
    } else {
        lbName = QStringLiteral("Keine Lernmittel ausgeliehen");
        copiesEnabled = false;
        bottomPanel = false;
    }
}

// Returns -1 when no copy row is chosen.
int TQVUebersichtAusleihen::currentCopy() const
{
    return copyRow >= 0 && copyRow < copies.size() ? copies.at(copyRow).copyID : -1;
}

void TQVUebersichtAusleihen::ShowCopy()
{
    const int copy = currentCopy();
    if (copy >= 0)
        TQVServices::Data().ShowExemplardaten(copy, false);
}

void TQVUebersichtAusleihen::ReturnOne()
{
    const int copy = currentCopy();
    if (copy < 0)
        return;
    // The desk is dropped before the reload. Only the copies are reloaded, so the pupil stays
    // listed even with none left.
    auto desk = TQVServices::Lending().CreateRueckgabe(owner);
    desk->execute(copy);
    desk.reset();
    LoadCopies();
}

void TQVUebersichtAusleihen::ReturnAll()
{
    // An empty copy list asks nothing.
    if (copies.isEmpty())
        return;
    const QString content =
        QStringLiteral("<B>Alle von \"") +
        QString(FBenutzerName + QStringLiteral(", ") + FBenutzerVorname).toHtmlEscaped() +
        QStringLiteral(
            "\" ausgeliehenen Lernmittel werden komplett zurückgenommen oder wegen Schaden/Verlust "
            "ausgemustert.</B><br><br>Wenn Sie nur einzelne Lernmittel zurücknehmen möchten, verwenden Sie "
            "stattdessen die normale Rückgabefunktion unter \"Rückgabe\"");
    const int choice = askBulkReturn(
        QStringLiteral("Lernmittelrückgabe Schüler"), content,
        {QStringLiteral("Alle zurücknehmen"), QStringLiteral("Alle ausmustern ohne Ersatzpflicht"),
         QStringLiteral("Alle Verlust mit Ersatzpflicht"), QStringLiteral("Abbrechen")});
    // Only buttons 1 to 3 book; "Abbrechen" (4) or any other value ends here.
    if (choice < 1 || choice > 3)
        return;
    // The read-only check runs after the question, so a read-only desk still asks first and then
    // only warns.
    const QString readOnly = DeskReadOnlyText();
    if (!readOnly.isEmpty()) {
        Prompts().Message(QStringLiteral("Lernmittelrückgabe Schüler"), readOnly, QStringLiteral("W"),
                          QStringLiteral("error"));
        return;
    }
    // exactly the listed copies: the pupil's lent copies as far as the title filter shows them
    QList<TQVLentCopy> listed;
    // Only rows with a copy ID are booked, each under the shown pupil's ID.
    for (const TQVOverviewCopy &c : copies) {
        if (c.copyID >= 0)
            listed << TQVLentCopy{c.copyID, FBenutzerID};
    }
    TQVBulkOptions options;
    options.waitText = QStringLiteral("Lernmittel zurücknehmen");
    // Button 1 books condition "B" as a plain return. Button 2 books "S" as a retirement and
    // clears GRDatum. Button 3 books "V" as a retirement with a claim.
    QString condition = QStringLiteral("B");
    ReturnKind kind = ReturnKind::Plain;
    if (choice == 2) {
        condition = QStringLiteral("S");
        kind = ReturnKind::Retire;
        // retired without a claim: no return date is due any more
        options.alsoInside = [](FbConnection &db, const BookingResult &r) {
            db.execute(QStringLiteral("UPDATE Bestand SET GRDatum=NULL WHERE (ID=:ID)"),
                       {{QStringLiteral("ID"), r.copyID}});
        };
    } else if (choice == 3) {
        condition = QStringLiteral("V");
        kind = ReturnKind::RetireWithClaim;
    }
    // Books on `today`, the day the overview was opened.
    lastRun = BulkReturn(WorkConnection(), listed, today, condition, kind, options);
    ShowRunInTables(lastRun);
    // Read-only gives the read-only warning, an incomplete run gives the count with its notes, and
    // a complete run plays only the sound.
    if (lastRun.readOnly)
        Prompts().Message(QStringLiteral("Lernmittelrückgabe Schüler"), tablerules::ReadOnlyText(),
                          QStringLiteral("W"), QStringLiteral("error"));
    else if (!lastRun.complete())
        Prompts().Message(QStringLiteral("Lernmittelrückgabe Schüler"),
                          QString::number(lastRun.booked) + QStringLiteral(" Lernmittel wurden verbucht.") +
                              RunNotes(lastRun, QStringLiteral("Lernmittel wurden nicht verbucht")),
                          QStringLiteral("W"), QStringLiteral("signal"));
    else
        Prompts().Sound(QStringLiteral("signal"));
    // Reloads the pupil list, not just the copies, so a pupil with nothing left drops out; the
    // remembered ID keeps the row when still listed.
    LoadPupils();
}

void TQVUebersichtAusleihen::PrintLeihschein(int kind)
{
    // `FBenutzerID` follows the chosen row here too, and becomes -1 when no row is chosen.
    const int pupil = pupilRow >= 0 ? pupils.at(pupilRow).id : -1;
    FBenutzerID = pupil;
    if (pupil < 0)
        return;
    IReportServices &reports = TQVServices::Reports();
    // Kind 1 prints the single-lending slip and kind 2 the package slip; any other value prints
    // the general slip with an empty second argument.
    switch (kind) {
    case 1:
        reports.PrintLeihscheinEinzelausleihe(pupil);
        break;
    case 2:
        reports.PrintLeihscheinPaketausleihe(pupil);
        break;
    default:
        reports.PrintLeihschein(pupil, QString());
        break;
    }
}

// Variant 0 or below has no number. For example, 2 gives "Lernmittel-Rückgabe Mahnung 2.tbv".
QString TQVUebersichtAusleihen::MahnungFileName(int variant)
{
    return QStringLiteral("Lernmittel-Rückgabe Mahnung") +
           (variant > 0 ? QStringLiteral(" ") + QString::number(variant) : QString()) +
           QStringLiteral(".tbv");
}

QString TQVUebersichtAusleihen::MahnungStatement()
{
    // one merge row: the pupil whose copies are shown, while he holds an overdue copy (the
    // letter lists those)
    return QStringLiteral("SELECT s.* FROM Benutzer s\n"
                          "WHERE (s.ID=:ID)\n"
                          "AND EXISTS (SELECT 1 FROM Bestand b JOIN Titel t ON (b.TitelID=t.ID)\n"
                          " WHERE (b.BenutzerID=s.ID) AND (b.Status=:Status) AND (") +
           kOverdue + QStringLiteral("))\nORDER BY s.Klasse, s.Name");
}

void TQVUebersichtAusleihen::PrintMahnung(int variant)
{
    if (FBenutzerID < 0 || !ProgEnv)
        return;
    const QVariantMap params{{QStringLiteral("ID"), FBenutzerID},
                             {QStringLiteral("Status"), kLent},
                             {QStringLiteral("Datum"), today}};
    bool overdue = false;
    // The statement runs once as a check. A database error is shown and ends the print.
    try {
        FbQuery q(WorkConnection(), MahnungStatement());
        q.setParams(params);
        q.open();
        overdue = !q.eof();
    } catch (const FbError &e) {
        ShowDataError(e, QStringLiteral("Die Lernmittel des Schülers konnten nicht gelesen werden."));
        return;
    }
    if (!overdue) {
        // a letter asking for copies "bisher nicht zurückgegeben" over an empty table helps nobody
        const QString name = JoinTexts(FBenutzerName, FBenutzerVorname, QStringLiteral(", "));
        Prompts().Message(
            QStringLiteral("Keine Mahnung"),
            QStringLiteral("<B>") + name.toHtmlEscaped() +
                QStringLiteral("</B> hat keine Lernmittel, deren Leihfrist abgelaufen ist.<br><br>"
                               "Es wird keine Mahnung gedruckt."),
            QStringLiteral("I"));
        return;
    }
    const QString folder = ProgEnv->TemplateDir() + QStringLiteral("Briefe und Drucksachen/");
    QString file = folder + MahnungFileName(variant);
    // A missing variant file shows the names of variants 1 to 3, then falls back to the standard
    // letter.
    if (!QFileInfo::exists(file)) {
        QString names;
        for (int v = 1; v <= 3; ++v)
            names += QStringLiteral("\"") + MahnungFileName(v) + QStringLiteral("\"") +
                     (v < 3 ? QStringLiteral("<br>") : QStringLiteral("<br><br>"));
        Prompts().Message(
            QStringLiteral("Formular nicht vorhanden"),
            QStringLiteral("<B>Das Formular \"") + QFileInfo(file).fileName().toHtmlEscaped() +
                QStringLiteral("\" ist nicht vorhanden.</B><BR><BR>Neben dem Standardformular \"") +
                MahnungFileName(0) +
                QStringLiteral("\" können Sie 3 zusätzliche Formulare mit den Dateinamen<br><br>") + names +
                QStringLiteral("erstellen und im Formularordner speichern.<br><br>(Schule&gt;Formulare "
                               "anpassen&gt;Briefe und Drucksachen bearbeiten) "),
            QStringLiteral("W"), QStringLiteral("signal"));
        file = folder + MahnungFileName(0);
    }
    // If the standard letter is missing too, nothing is printed and no further message appears.
    if (!QFileInfo::exists(file))
        return;
    // The letter gets the same statement and values as the check, so it merges the one row found
    // there.
    TQVServices::Documents().ExecuteWPTReportQY(file, MahnungStatement(), params, QString());
}

QString TQVUebersichtAusleihen::LeihvertraegeStatement(bool withClass)
{
    // one merge row per copy of the title that names a borrower, with the borrower's record
    QString sql = QStringLiteral("SELECT s.*, b.BenutzerID AS PID, b.ID AS LMNr, b.TitelID\n"
                                 "FROM Bestand b\n"
                                 "JOIN Benutzer s ON (b.BenutzerID=s.ID)\n"
                                 "WHERE (b.BenutzerID>0) AND (b.TitelID=:TID)\n");
    // The class condition is added only when a class is filtered, matching the :Klasse that
    // `PrintLeihvertrag` binds.
    if (withClass)
        sql += QStringLiteral("AND (s.Klasse=:Klasse)\n");
    return sql + QStringLiteral("ORDER BY s.Name, s.Vorname, LMNr");
}

void TQVUebersichtAusleihen::PrintLeihvertrag(bool all)
{
    if (FBenutzerID < 0 || !ProgEnv)
        return;
    // The pupil record and the current copy are loaded before the form picker opens; a copy ID of
    // 0 is not loaded.
    LoadSchuelerByID(FBenutzerID);
    const int copy = currentCopy();
    if (CurrentCopy && copy > 0)
        CurrentCopy->LoadData(copy);
    // The title of the current copy row, or -1 without a row, is bound as :TID for the "+" print.
    const int tid = copyRow >= 0 && copyRow < copies.size() ? copies.at(copyRow).titleID : -1;
    const QString file = PickLoanContractForm(owner);
    // An empty file name from the picker ends here without printing.
    if (file.isEmpty())
        return;
    IReportServices &reports = TQVServices::Reports();
    if (!all) {
        reports.PrintWPTReportQY(file, QStringLiteral("SELECT * FROM Benutzer WHERE ID=:ID"),
                                 {{QStringLiteral("ID"), FBenutzerID}}, QString());
        return;
    }
    // :Klasse is bound only when `klasse()` is set, the same test that chooses `withClass`.
    QVariantMap params{{QStringLiteral("TID"), tid}};
    if (!klasse().isEmpty())
        params.insert(QStringLiteral("Klasse"), klasse());
    reports.PrintWPTReportQY(file, LeihvertraegeStatement(!klasse().isEmpty()), params, QString());
}

void TQVUebersichtAusleihen::PrintList()
{
    // The date is passed only with the overdue checkbox set; otherwise an invalid QDate goes to
    // the report.
    TQVServices::Reports().PrintAusleihenUebersicht(klasse(), titleID(),
                                                    cbSchuelerLeihdauerUeberschritten ? today : QDate());
}
