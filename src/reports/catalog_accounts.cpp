/*
 * Builds the SQL print statements for the account, fee and pre-order reports and the routines that
 * print them. Each statement builder appends SQL text and binds parameters in a TQVPrintStatement,
 * so the order of the Add calls is the order of the clauses. A routine first gets its selection
 * from the booking dialog, a print scope or the lending parameters, then sets the shared
 * ReportState fields and previews. It previews either through RunPrintQueryPreview or through
 * RunOwnQuery, which opens the query itself so it can show its own error and empty messages.
 * RegisterAccountReportRoutines binds each routine's name to a lambda that passes on the fields of
 * TQVReportCall it needs.
 */
#include "reports/catalog_accounts.h"

#include "base/qvdate.h"
#include "reports/catalog_lending.h"
#include "reports/fPrintKontoauszug.h"
#include "reports/qvreportsource.h"
#include "reports/reportroutines.h"
#include "reports/reportstate.h"

namespace {

// Passed as the first argument of every preview call in this file.
const QString kFormular = QStringLiteral("Formular ");
// Compared with IS DISTINCT FROM in the pupil account statement, so pupils whose Klasse is NULL
// are still listed.
const QString kAbgang = QStringLiteral("<AB>");

// Empty text or "<alle>" means no category filter, so the account statements add the Kategorie
// condition only for any other text.
bool IsAll(const QString &text)
{
    return text.isEmpty() || text == QLatin1String("<alle>");
}

// The routines that open their query themselves: an error ends the routine with its text in a
// plain message box; no rows give the routine's own message.
void RunOwnQuery(const TQVPrintStatement &st, const QString &file, const QString &resName, const QString &title,
                 const QString &emptyText)
{
    QString error;
    // On failure no source comes back and the error text is filled in. ReportState is written only
    // after both early returns, so a failed or empty run leaves AuswahlTitel and KlassenTrennen as
    // they were.
    const std::unique_ptr<TQVReportSource> rows = OpenPrintStatement(st, &error);
    if (!rows) {
        ShowPlainMessage(error);
        return;
    }
    if (rows->rowCount() == 0) {
        ShowPlainMessage(emptyText);
        return;
    }
    ReportState().AuswahlTitel = title;
    ReportState().KlassenTrennen = true;
    // The source stays owned by the unique_ptr and is destroyed when RunOwnQuery returns.
    PreviewReportRows(kFormular, file, rows.get(), resName);
}

QString NoPreordersText(const QString &schuljahr)
{
    return QStringLiteral("Es sind keine zur Vorbestellungen für ") + schuljahr + QStringLiteral(" vorhanden.");
}

const QString kNoPackages = QStringLiteral("Bei den Schülern sind keine Angaben zu Lernmittelpaketen eingetragen.");

// The pupil, class and marked-pupil conditions of the invoice statements, qualified with "b"
// because those statements name Benutzer as b; the bank-collection list passes unqualified ones
// because it selects from Benutzer without an alias.
const TQVScopeLines kInvoiceScope = {QStringLiteral("AND (b.ID=:SID)"), QStringLiteral("AND (b.Klasse=:Klasse)"),
                                     QStringLiteral("AND (b.M=:Markiert)")};

// The selection of the account reports from their dialog; false when it was cancelled.
bool AskKontoAuswahl(const QDate &from, const QDate &to, TQVKontoAuswahl &a)
{
    const QDate today = QDate::currentDate();
    TfrmPrintKontoauszug dlg(nullptr);
    // The dialog opens with the filled-in period: an unset start falls back as in
    // KontoPeriodStart, and an unset or future end becomes today.
    dlg.SetPeriod(KontoPeriodStart(from, today, TQVReportSources::LendingValues()), KontoPeriodEnd(to, today));
    if (!dlg.execute())
        return false;
    a.von = dlg.DatumVon();
    // The end picked in the dialog is clamped again, for example 20.12 with today 13.12 becomes
    // 13.12. The start is taken exactly as picked.
    a.bis = KontoPeriodEnd(dlg.DatumBis(), today);
    a.konto = dlg.Konto();
    a.kategorie = dlg.Kategorie();
    return true;
}

} // namespace

// Falls back in order: the given date, then the lending parameters' LMABeginn, then the start of
// the school year that contains today.
QDate KontoPeriodStart(const QDate &from, const QDate &today, const TQVReportLendingValues &lending)
{
    if (from.isValid())
        return from;
    return lending.LMABeginn.isValid() ? lending.LMABeginn : SchoolYearStart(today);
}

QDate KontoPeriodEnd(const QDate &to, const QDate &today)
{
    // For example, with today 13.12: to 20.12 gives 13.12, to 01.12 stays 01.12, and an invalid
    // date gives 13.12.
    return !to.isValid() || to > today ? today : to;
}

QString BuchungszeitraumTitel(const QDate &from, const QDate &to)
{
    return QStringLiteral("Buchungszeitraum ") + from.toString(QStringLiteral("dd.MM.yyyy")) + QStringLiteral(" - ") +
           to.toString(QStringLiteral("dd.MM.yyyy"));
}

// ---------------------------------------------------------------------------------------------
// Statements

TQVPrintStatement KontouebersichtStatement(const TQVKontoAuswahl &a)
{
    TQVPrintStatement st;
    st.Add(QStringLiteral("SELECT Kategorie, SUM(CASE WHEN Art=:EAE THEN Betrag ELSE -Betrag END) AS SummeKategorie"));
    st.Add(QStringLiteral("FROM Konto"));
    st.Add(QStringLiteral("WHERE (Datum BETWEEN :DatumVon AND :DatumBis)"));
    st.Add(QStringLiteral("AND (Art IN (:EAE, :EAA))"));
    // Any negative account number leaves the account unfiltered, not only -1.
    if (a.konto >= 0) {
        st.Add(QStringLiteral("AND (Konto=:KontoNr)"));
        st.SetParam(QStringLiteral("KontoNr"), a.konto);
    }
    if (!IsAll(a.kategorie)) {
        st.Add(QStringLiteral("AND (Kategorie=:Kategorie)"));
        st.SetParam(QStringLiteral("Kategorie"), a.kategorie);
    }
    st.Add(QStringLiteral("GROUP BY Kategorie"));
    st.Add(QStringLiteral("ORDER BY Kategorie"));
    // The parameters can be bound after the lines are added; :EAE is used twice in the text but
    // bound once.
    st.SetParam(QStringLiteral("DatumVon"), a.von);
    st.SetParam(QStringLiteral("DatumBis"), a.bis);
    st.SetParam(QStringLiteral("EAE"), QStringLiteral("E"));
    st.SetParam(QStringLiteral("EAA"), QStringLiteral("A"));
    return st;
}

TQVPrintStatement KontoauszugStatement(const TQVKontoAuswahl &a)
{
    TQVPrintStatement st;
    // Lists single bookings with the same period, account and category filters as the overview. ID
    // breaks ties between bookings of the same day, so their order is fixed.
    st.Add(QStringLiteral("SELECT *"));
    st.Add(QStringLiteral("FROM Konto"));
    st.Add(QStringLiteral("WHERE (Datum BETWEEN :ADatum AND :EDatum)"));
    if (a.konto >= 0) {
        st.Add(QStringLiteral("AND (Konto=:KontoNr)"));
        st.SetParam(QStringLiteral("KontoNr"), a.konto);
    }
    if (!IsAll(a.kategorie)) {
        st.Add(QStringLiteral("AND (Kategorie=:Kategorie)"));
        st.SetParam(QStringLiteral("Kategorie"), a.kategorie);
    }
    st.Add(QStringLiteral("ORDER BY Konto, Datum, ID"));
    st.SetParam(QStringLiteral("ADatum"), a.von);
    st.SetParam(QStringLiteral("EDatum"), a.bis);
    return st;
}

TQVPrintStatement KontoauszugSchuelerStatement(int benutzerID)
{
    TQVPrintStatement st;
    st.Add(QStringLiteral("SELECT k.*, b.Name, b.Vorname, b.Klasse"));
    st.Add(QStringLiteral("FROM Konto k"));
    st.Add(QStringLiteral("JOIN Benutzer b ON (k.BenutzerID=b.ID)"));
    // A plain <> would drop pupils whose Klasse is NULL, because the comparison with NULL is never
    // true.
    st.Add(QStringLiteral("WHERE (b.Klasse IS DISTINCT FROM :KlasseAB)"));
    // 0 or a negative ID adds no pupil condition, so every non-leaver's bookings print.
    if (benutzerID > 0) {
        st.Add(QStringLiteral("AND (k.BenutzerID=:SID)"));
        st.SetParam(QStringLiteral("SID"), benutzerID);
    }
    st.Add(QStringLiteral("ORDER BY k.BenutzerID, k.Datum, k.ID"));
    st.SetParam(QStringLiteral("KlasseAB"), kAbgang);
    return st;
}

TQVPrintStatement TeilnehmerlisteKontodatenStatement(const TQVPrintScope &scope)
{
    TQVPrintStatement st;
    st.Add(QStringLiteral("SELECT * FROM Benutzer"));
    // Only pupils whose Bankeinzug is true; the scope then narrows these to one pupil, one class
    // or the marked pupils.
    st.Add(QStringLiteral("WHERE (Bankeinzug=:Bankeinzug)"));
    AppendScopeCondition(st, scope,
                         {QStringLiteral("AND (ID=:SID)"), QStringLiteral("AND (Klasse=:Klasse)"),
                          QStringLiteral("AND (M=:Markiert)")});
    st.Add(QStringLiteral("ORDER BY Klasse, Geschlecht, Name, Vorname, ID"));
    st.SetParam(QStringLiteral("Bankeinzug"), true);
    return st;
}

int PreorderSchoolYear(const QString &lmaSchuljahr)
{
    bool ok = false;
    // "2026/2027" gives left(4) "2026" and so 2026. An empty or non-numeric start gives 0, and the
    // reports then select pre-orders of school year 0.
    const int year = lmaSchuljahr.left(4).toInt(&ok);
    return ok ? year : 0;
}

TQVPrintStatement VorbestellungenUebersichtStatement(int schuljahr)
{
    TQVPrintStatement st;
    // Each pre-order joins exactly one title, so COUNT(t.ID) per group is the number of pre-orders
    // of that title in the year.
    st.Add(QStringLiteral("SELECT COUNT(t.ID) AS ANZVorbestellungen, t.ID, v.TID, t.Titel AS Titel, t.Systematikgruppe, "
                          "t.Jahrgang_Von, t.Jahrgang_Bis"));
    st.Add(QStringLiteral(", t.Kaufpreis, t.Verleihpreis AS Leihpreis"));
    st.Add(QStringLiteral("FROM Vorbestellungen v"));
    st.Add(QStringLiteral("JOIN Titel t ON (v.TID=t.ID)"));
    st.Add(QStringLiteral("WHERE (v.Schuljahr=:SJ)"));
    // every column but the count depends on the title alone
    st.Add(QStringLiteral("GROUP BY t.ID, v.TID, t.Titel, t.Systematikgruppe, t.Jahrgang_Von, t.Jahrgang_Bis, "
                          "t.Kaufpreis, t.Verleihpreis"));
    st.Add(QStringLiteral("ORDER BY t.Jahrgang_Von, t.Jahrgang_Bis, t.Systematikgruppe, t.ID"));
    st.SetParam(QStringLiteral("SJ"), schuljahr);
    return st;
}

namespace {
// fromPupils: the statement is scoped to pupils and reads them first (AddPupilsFirstFrom).
void AddPreorderLines(TQVPrintStatement &st, bool forInvoice, bool fromPupils = false)
{
    // Ends with the WHERE on the school year, so callers may append further AND conditions before
    // their ORDER BY; :SJ is left for the caller to bind.
    st.Add(QStringLiteral("SELECT t.ID, v.TID, t.Titel AS Titel, t.Systematikgruppe, t.Jahrgang_Von, t.Jahrgang_Bis"));
    st.Add(QStringLiteral(", t.Kaufpreis, t.Verleihpreis"));
    st.Add(QStringLiteral(", b.Name, b.Vorname, b.Schulform, b.Stufe, b.Klasse, b.ID AS SID, b.LMA_Zahlbetrag"));
    // the invoices are addressed to the pupil's home
    if (forInvoice)
        st.Add(QStringLiteral(", b.SNR, b.Strasse, b.PLZ, b.Ort"));
    // The lending price times the pupil's payment percentage, for example 20.00 * 50 * 0.01 =
    // 10.00.
    st.Add(QStringLiteral(", (t.Verleihpreis*b.LMA_Zahlbetrag*0.01) AS Leihgebuehr"));
    if (fromPupils) {
        AddPupilsFirstFrom(st, QStringLiteral("b"), QStringLiteral("Vorbestellungen v"),
                           QStringLiteral("v.PID"));
        st.Add(QStringLiteral("JOIN Titel t ON (v.TID=t.ID)"));
    } else {
        // Without fromPupils the pre-orders are read first and the pupil is joined per pre-order.
        st.Add(QStringLiteral("FROM Vorbestellungen v"));
        st.Add(QStringLiteral("JOIN Titel t ON (v.TID=t.ID)"));
        st.Add(QStringLiteral("JOIN Benutzer b ON (v.PID=b.ID)"));
    }
    st.Add(QStringLiteral("WHERE (v.Schuljahr=:SJ)"));
}

QString PupilOrder(bool sortByClass, const QString &then)
{
    // b.ID ends the pupil keys so pupils with equal names never interleave. "then" is appended
    // after it to order each pupil's own lines.
    return (sortByClass ? QStringLiteral("ORDER BY b.Schulform, b.Stufe, b.Klasse, b.Name, b.Vorname, b.ID")
                        : QStringLiteral("ORDER BY b.Name, b.Vorname, b.ID")) +
           then;
}
} // namespace

TQVPrintStatement VorbestellungenListeStatement(int schuljahr, bool sortByClass)
{
    TQVPrintStatement st;
    AddPreorderLines(st, false);
    st.Add(PupilOrder(sortByClass, QStringLiteral(", t.Systematikgruppe, v.ID")));
    st.SetParam(QStringLiteral("SJ"), schuljahr);
    return st;
}

TQVPrintStatement VorbestellungenKlassenlisteStatement(int schuljahr)
{
    TQVPrintStatement st;
    st.Add(QStringLiteral("SELECT v.PID, b.Name, b.Vorname, b.Schulform, b.Stufe, b.Klasse, b.ID AS SID, b.LMA_Zahlbetrag"));
    // Summed per pupil over all their pre-ordered titles of the year; the GROUP BY keeps one row
    // per pupil.
    st.Add(QStringLiteral(", SUM(t.Verleihpreis*b.LMA_Zahlbetrag*0.01) AS Leihgebuehr"));
    st.Add(QStringLiteral("FROM Vorbestellungen v"));
    st.Add(QStringLiteral("JOIN Titel t ON (v.TID=t.ID)"));
    st.Add(QStringLiteral("JOIN Benutzer b ON (v.PID=b.ID)"));
    st.Add(QStringLiteral("WHERE (v.Schuljahr=:SJ)"));
    // one row per pupil: every pupil column depends on the pupil alone
    st.Add(QStringLiteral(
        "GROUP BY v.PID, b.Name, b.Vorname, b.Schulform, b.Stufe, b.Klasse, b.ID, b.LMA_Zahlbetrag"));
    st.Add(QStringLiteral("ORDER BY b.Klasse, b.Name, b.Vorname, v.PID"));
    st.SetParam(QStringLiteral("SJ"), schuljahr);
    return st;
}

TQVPrintStatement LMRechnungVorbestellungenStatement(int schuljahr, int benutzerID, const TQVPrintScope &scope,
                                                     bool sortByClass)
{
    TQVPrintStatement st;
    // one pupil comes by the pre-orders' pupil index; a scope from the pupils
    AddPreorderLines(st, true, benutzerID == -1 && ScopeNamesPupils(scope));
    // An ID of 0 or more selects one pupil, -1 applies the scope, and below -1 no condition is
    // added, so every pupil with a pre-order that year is billed.
    if (benutzerID >= 0) {
        st.Add(QStringLiteral("AND (v.PID=:PID)"));
        st.SetParam(QStringLiteral("PID"), benutzerID);
    } else if (benutzerID == -1) {
        AppendScopeCondition(st, scope, kInvoiceScope);
    }
    st.Add(PupilOrder(sortByClass, QStringLiteral(", t.Systematikgruppe, v.ID")));
    st.SetParam(QStringLiteral("SJ"), schuljahr);
    return st;
}

TQVPrintStatement PaketausleiheRechnungStatement(int benutzerID, const TQVPrintScope &scope, bool sortByClass)
{
    TQVPrintStatement st;
    st.Add(QStringLiteral("SELECT b.*, b.ID AS SID"));
    st.Add(QStringLiteral("FROM Benutzer b"));
    // Only pupils with a package number above 0 get a package invoice or notice.
    st.Add(QStringLiteral("WHERE (b.Lernmittelpaket>0)"));
    if (benutzerID >= 0) {
        st.Add(QStringLiteral("AND (b.ID=:PID)"));
        st.SetParam(QStringLiteral("PID"), benutzerID);
    } else if (benutzerID == -1) {
        AppendScopeCondition(st, scope, kInvoiceScope);
    }
    // True when a single pupil is printed, whether by ID or by a scope of kind Pupil; it is handed
    // to AddPupilOrder together with the ordinary pupil order.
    const bool onePupil = benutzerID >= 0 || (benutzerID == -1 && scope.kind == TQVPrintScope::Kind::Pupil);
    AddPupilOrder(st, onePupil, PupilOrder(sortByClass, QString()));
    return st;
}

// ---------------------------------------------------------------------------------------------
// Routines

void PrintKontouebersicht(const QDate &from, const QDate &to)
{
    TQVKontoAuswahl a;
    // A cancelled dialog prints nothing and leaves ReportState untouched.
    if (!AskKontoAuswahl(from, to, a))
        return;
    ReportState().AuswahlTitel = BuchungszeitraumTitel(a.von, a.bis);
    ReportState().AuswahlDatumVon = a.von;
    // An empty file name is passed here, where the invoice routines pass a template file found
    // through ExistingTemplateFile.
    RunPrintQueryPreview(KontouebersichtStatement(a), kFormular, QString(), QStringLiteral("FR3_Kontouebersicht"));
}

void PrintKontoauszug()
{
    TQVKontoAuswahl a;
    // Starts from unset dates, so the dialog opens with the fallback period from KontoPeriodStart
    // and KontoPeriodEnd.
    if (!AskKontoAuswahl(QDate(), QDate(), a))
        return;
    ReportState().AuswahlTitel = BuchungszeitraumTitel(a.von, a.bis);
    ReportState().AuswahlDatumVon = a.von;
    RunPrintQueryPreview(KontoauszugStatement(a), kFormular, QString(), QStringLiteral("FR3_Kontoauszug"));
}

void PrintKontoauszugSchueler(int benutzerID)
{
    ReportState().AuswahlTitel = QStringLiteral("Zahlungsübersicht");
    RunPrintQueryPreview(KontoauszugSchuelerStatement(benutzerID), kFormular, QString(),
                         QStringLiteral("FR3_KontoauszugSchueler"));
}

void PrintTeilnehmerlisteKontodaten()
{
    // The scope is asked every time this list prints, and the result of the scope dialog is read
    // before the statement is built.
    const TQVPrintStatement st =
        TeilnehmerlisteKontodatenStatement(ReadPrintScope(AskPrintScope(QStringLiteral("Klasse auswählen"), QString())));
    ReportState().AuswahlTitel = QStringLiteral("Kontodaten Bankeinzug");
    ReportState().KlassenTrennen = true;
    RunPrintQueryPreview(st, kFormular, QString(), QStringLiteral("FR3_TeilnehmerlisteKontodaten"));
}

void PrintVorbestellungenUebersicht()
{
    const TQVReportLendingValues lending = TQVReportSources::LendingValues();
    // The title shows the lending school year as typed, while the statement filters by the year
    // parsed from it.
    ReportState().AuswahlTitel = QStringLiteral("Vorbestellungen für Lernmittelausleihe ") + lending.LMASchuljahr;
    ReportState().KlassenTrennen = true;
    RunPrintQueryPreview(VorbestellungenUebersichtStatement(PreorderSchoolYear(lending.LMASchuljahr)), kFormular,
                         QString(), QStringLiteral("FR3_Vorbestellungen_Uebersicht"));
}

void PrintVorbestellungenListe()
{
    const TQVReportLendingValues lending = TQVReportSources::LendingValues();
    // PupilsSortedByClass picks between the class order and the name order of PupilOrder.
    RunOwnQuery(VorbestellungenListeStatement(PreorderSchoolYear(lending.LMASchuljahr), PupilsSortedByClass()),
                QString(), QStringLiteral("FR3_Vorbestellungen_Liste"),
                QStringLiteral("Vorbestellungen für Lernmittelausleihe ") + lending.LMASchuljahr,
                NoPreordersText(lending.LMASchuljahr));
}

void PrintVorbestellungenKlassenliste()
{
    const TQVReportLendingValues lending = TQVReportSources::LendingValues();
    RunOwnQuery(VorbestellungenKlassenlisteStatement(PreorderSchoolYear(lending.LMASchuljahr)), QString(),
                QStringLiteral("FR3_Vorbestellungen_Klassenliste"),
                lending.BezeichnungLeihpreis + QStringLiteral(" nach Vorbestellungen ") + lending.LMASchuljahr,
                NoPreordersText(lending.LMASchuljahr));
}

void PrintLMRechnungVorbestellungen(int benutzerID)
{
    const TQVReportLendingValues lending = TQVReportSources::LendingValues();
    TQVPrintScope scope;
    // The scope dialog appears only for -1; every other ID leaves the default scope, which the
    // statement does not read.
    if (benutzerID == -1)
        scope = ReadPrintScope(AskPrintScope(QStringLiteral("Klasse auswählen"), QString()));
    RunOwnQuery(LMRechnungVorbestellungenStatement(PreorderSchoolYear(lending.LMASchuljahr), benutzerID, scope,
                                                   PupilsSortedByClass()),
                ExistingTemplateFile(TQVFormsFolder::Lernmittelrechnungen,
                                     QStringLiteral("Lernmittelrechnung nach Vorbestellungen.fr3")),
                QStringLiteral("FR3_LMRechnung_Vorbestellungen"),
                QStringLiteral("Lernmittelrechnung für ") + lending.LMASchuljahr, NoPreordersText(lending.LMASchuljahr));
}

namespace {
// The package invoice and the fee notice differ only in template file and resource name; both show
// kNoPackages when no selected pupil has a package.
void RunPaketausleihe(int benutzerID, const QString &fileName, const QString &resName)
{
    const TQVReportLendingValues lending = TQVReportSources::LendingValues();
    TQVPrintScope scope;
    if (benutzerID == -1)
        scope = ReadPrintScope(AskPrintScope(QStringLiteral("Klasse auswählen"), QString()));
    RunOwnQuery(PaketausleiheRechnungStatement(benutzerID, scope, PupilsSortedByClass()),
                ExistingTemplateFile(TQVFormsFolder::Lernmittelrechnungen, fileName), resName,
                QStringLiteral("Lernmittelrechnung für ") + lending.LMASchuljahr, kNoPackages);
}
} // namespace

void PrintLMRechnungPaketausleihe(int benutzerID)
{
    RunPaketausleihe(benutzerID, QStringLiteral("Lernmittelrechnung Paketausleihe.fr3"),
                     QStringLiteral("FR3_LMRechnung_Paketausleihe"));
}

void PrintGebuehrenbescheidPaketausleihe(int benutzerID)
{
    RunPaketausleihe(benutzerID, QStringLiteral("Gebührenbescheid Paketausleihe.fr3"),
                     QStringLiteral("FR3_LMGebuehrenbescheid_Paketausleihe"));
}

void RegisterAccountReportRoutines()
{
    using C = TQVReportCall;
    // Each routine is looked up by the name registered here. The account overview takes the call's
    // from and to dates, and the pupil and invoice routines take its number as the pupil ID, with
    // -1 for a scope.
    TQVReportRoutines::Register(QStringLiteral("PrintKontouebersicht"),
                                [](const C &c) { PrintKontouebersicht(c.from, c.to); });
    TQVReportRoutines::Register(QStringLiteral("PrintKontoauszug"), [](const C &) { PrintKontoauszug(); });
    TQVReportRoutines::Register(QStringLiteral("PrintKontoauszugSchueler"),
                                [](const C &c) { PrintKontoauszugSchueler(c.number); });
    TQVReportRoutines::Register(QStringLiteral("PrintTeilnehmerlisteKontodaten"),
                                [](const C &) { PrintTeilnehmerlisteKontodaten(); });
    TQVReportRoutines::Register(QStringLiteral("PrintVorbestellungenUebersicht"),
                                [](const C &) { PrintVorbestellungenUebersicht(); });
    TQVReportRoutines::Register(QStringLiteral("PrintVorbestellungenListe"),
                                [](const C &) { PrintVorbestellungenListe(); });
    TQVReportRoutines::Register(QStringLiteral("PrintVorbestellungenKlassenliste"),
                                [](const C &) { PrintVorbestellungenKlassenliste(); });
    TQVReportRoutines::Register(QStringLiteral("PrintLMRechnungVorbestellungen"),
                                [](const C &c) { PrintLMRechnungVorbestellungen(c.number); });
    TQVReportRoutines::Register(QStringLiteral("PrintLMRechnungPaketausleihe"),
                                [](const C &c) { PrintLMRechnungPaketausleihe(c.number); });
    TQVReportRoutines::Register(QStringLiteral("PrintGebuehrenbescheidPaketausleihe"),
                                [](const C &c) { PrintGebuehrenbescheidPaketausleihe(c.number); });
}
