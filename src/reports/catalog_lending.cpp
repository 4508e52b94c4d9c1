/*
 * Builds the SQL print statements for the lending reports, loan slips and participant lists, and
 * the routines that ask for a selection, fill the shared report state and open a preview. Each
 * statement builder only appends SQL text and binds parameters, so it can be called without any
 * dialog. The Print routines take their inputs from a print scope, a dialog or their own
 * arguments. They set ReportState().AuswahlTitel and then hand the statement to
 * RunPrintQueryPreview, or open it themselves and pass the rows to PreviewReportRows.
 * RegisterLendingReportRoutines binds each routine to its name, so callers reach them through
 * TQVReportRoutines with a TQVReportCall.
 */
#include "reports/catalog_lending.h"

#include "base/qvdate.h"
#include "ui/qvmessages.h"
#include "domain/qvprog.h"
#include "ui/services/reportservices.h"
#include "reports/fPrintAusleihenTitel.h"
#include "reports/fPrintLernmittellisteSchueler.h"
#include "reports/fPrintTeilnehmerliste.h"
#include "reports/qvreportsource.h"
#include "reports/reportroutines.h"
#include "reports/reportstate.h"

#include <QtCore/QFileInfo>

namespace {

// Caption handed to every preview in this file; the trailing space is part of the text passed on.
const QString kFormular = QStringLiteral("Formular ");
// Class value of the leavers, which is left out when every pupil is listed.
const QString kAbgang = QStringLiteral("<AB>");
// Shown when a statement opens but returns no rows.
const QString kNoData = QStringLiteral("Es sind keine zur Auswahl passenden Daten vorhanden.");

// Asks for the scope under the given dialog title and turns the answer into a TQVPrintScope; the
// second argument of AskPrintScope is always empty here.
TQVPrintScope AskScope(const QString &title)
{
    return ReadPrintScope(AskPrintScope(title, QString()));
}

// The copies lent, with their titles and pupils (the lists by pupil and the overdue list).
// In the overdue lists (dueOn: the parameter :Datum) "GRDatum" is the day the copy was due:
// its fixed return date when that has passed, else the lending date plus the lending duration,
// so "Rückgabe bis" is filled for a copy overdue by its duration as well.
void AddLentCopyColumns(TQVPrintStatement &st, bool fromPupils, bool dueOn = false)
{
    // Writes SELECT, FROM and WHERE, so callers must call this first and may afterwards only
    // append conditions starting with AND, scope lines and ORDER BY.
    st.Add(QStringLiteral("SELECT s.Klasse, s.Geschlecht AS Geschlecht, s.Name, s.Vorname, s.ID AS SID, s.SNR"));
    // Worked case for the computed column: a title with Leihdauer 2, lent on day D, whose fixed
    // return date has not yet passed, shows D+730 as GRDatum even though a fixed date exists. With
    // Leihdauer 0 the stored GRDatum is shown as it is.
    if (dueOn)
        st.Add(QStringLiteral(", b.ID, b.Status, b.BenutzerID, b.TitelID, b.SNR1, b.Ausleihdatum"
                              ", CASE WHEN (b.GRDatum IS NOT NULL) AND (b.GRDatum<:Datum) THEN b.GRDatum"
                              " WHEN (t.Leihdauer>0) THEN b.Ausleihdatum+(t.Leihdauer*365)"
                              " ELSE b.GRDatum END AS GRDatum"));
    else
        st.Add(
            QStringLiteral(", b.ID, b.Status, b.BenutzerID, b.TitelID, b.SNR1, b.Ausleihdatum, b.GRDatum"));
    st.Add(QStringLiteral(", t.Titel, t.Systematikgruppe, t.Bestellnummer, t.Leihdauer"));
    // AddCopiesFrom writes the FROM clause and the joins; the flag tells it whether the selection
    // names pupils, which each caller decides from its scope or class.
    AddCopiesFrom(st, fromPupils);
    // Binding "Status" to "L" here means every statement built on these columns lists only copies
    // with status L.
    st.Add(QStringLiteral("WHERE (b.Status=:Status)"));
    st.SetParam(QStringLiteral("Status"), QStringLiteral("L"));
}

// on the pupil's key, which the pupils-first statements start from
const TQVScopeLines kLentCopyScope = {QStringLiteral("AND (s.ID=:SID)"),
                                      QStringLiteral("AND (s.Klasse=:Klasse)"),
                                      QStringLiteral("AND (s.M=:Markiert)")};

// The loan slip twins open their query themselves and answer with plain message boxes; an
// error counts as an empty result.
void RunLeihscheinTwin(int benutzerID, const QString &fileName, const QString &resName)
{
    // The template path is resolved in the Leihscheine folder without checking that the file
    // exists.
    const QString file = TemplateFilePath(TQVFormsFolder::Leihscheine, fileName);
    TQVPrintScope scope;
    // Only exactly -1 asks for a class. Any other value, other negatives included, goes on with a
    // default-constructed scope.
    if (benutzerID == -1)
        scope = AskScope(QStringLiteral("Klasse auswählen"));
    // The slip title is set after the statement is built and before it is opened, so the preview
    // finds it in the shared report state.
    const TQVPrintStatement st = LeihscheinStatement(benutzerID, scope, TQVReportSources::LendingValues());
    ReportState().AuswahlTitel = QStringLiteral("Leihschein");
    QString error;
    // rows owns the opened result; PreviewReportRows only gets a raw pointer, and the result is
    // released when this function returns.
    const std::unique_ptr<TQVReportSource> rows = OpenPrintStatement(st, &error);
    if (!rows)
        ShowPlainMessage(error);
    if (!rows || rows->rowCount() == 0) {
        ShowPlainMessage(kNoData);
        return;
    }
    PreviewReportRows(kFormular, file, rows.get(), resName);
}

} // namespace

bool PupilsSortedByClass()
{
    // False when ProgEnv is null. The index name is compared without regard to case, so "IXKLASSE"
    // counts too.
    return ProgEnv && ProgEnv->BenutzerIndexName.compare(QLatin1String("ixKlasse"), Qt::CaseInsensitive) == 0;
}

QString ExistingTemplateFile(const QString &subfolder, const QString &fileName)
{
    const QString file = TemplateFilePath(subfolder, fileName);
    // An empty path, or a path that is not a regular file (a directory or a missing file), gives
    // an empty string, which the callers take as "use the built-in template".
    return !file.isEmpty() && QFileInfo(file).isFile() ? file : QString();
}

// ---------------------------------------------------------------------------------------------
// Statements

TQVPrintStatement LernmittellisteSchuelerStatement(int benutzerID, const TQVPrintScope &scope,
                                                   const TQVReportLendingValues &lending, bool sortByClass)
{
    TQVPrintStatement st;
    st.Add(QStringLiteral("SELECT Benutzer.*"));
    st.Add(BarcodeColumnLine(QStringLiteral("ID"), TQVBarcodeKind::Schueler));
    // the package's short name, which the templates print as Lernmittelpaket.KZ
    st.Add(QStringLiteral(", (SELECT MIN(m.KZ) FROM LMP m WHERE m.Nr=Benutzer.Lernmittelpaket) AS KZ"));
    st.Add(QStringLiteral("FROM Benutzer"));
    // Only pupils with a package number above 0 are listed; a pupil with package 0 or none never
    // appears, whatever the scope.
    st.Add(QStringLiteral("WHERE (Lernmittelpaket>0)"));
    // A pupil ID of 0 or more wins over any scope. Example: benutzerID 7 together with a class
    // scope lists only pupil 7.
    if (benutzerID >= 0) {
        st.Add(QStringLiteral("AND (ID=:SID)"));
        st.SetParam(QStringLiteral("SID"), benutzerID);
    } else if (scope.kind == TQVPrintScope::Kind::All) {
        // IS DISTINCT FROM keeps pupils with no class (NULL), which a plain <> would drop.
        st.Add(QStringLiteral("AND (Klasse IS DISTINCT FROM :KlasseAB)"));
        st.SetParam(QStringLiteral("KlasseAB"), kAbgang);
    } else {
        AppendScopeCondition(st, scope,
                             {QStringLiteral("AND (ID=:SID)"), QStringLiteral("AND (Klasse=:Klasse)"),
                              QStringLiteral("AND (M=:Markiert)")});
    }
    // True for a given ID and for a scope naming one pupil. AddPupilOrder gets this flag together
    // with the ORDER BY chosen from sortByClass.
    const bool onePupil = benutzerID >= 0 || scope.kind == TQVPrintScope::Kind::Pupil;
    AddPupilOrder(st, onePupil,
                  sortByClass ? QStringLiteral("ORDER BY Schulform, Stufe, Klasse, Name, Vorname")
                              : QStringLiteral("ORDER BY Name, Vorname"));
    // The prefixes come from the lending values and are bound after the statement text is
    // complete; the barcode column added near the top reads them.
    SetBarcodePrefixes(st, lending);
    return st;
}

TQVPrintStatement AusleihenSchuelerStatement(const TQVPrintScope &scope)
{
    TQVPrintStatement st;
    // A scope that names pupils lets the FROM start from the pupils; the scope lines then filter
    // on s.
    AddLentCopyColumns(st, ScopeNamesPupils(scope));
    AppendScopeCondition(st, scope, kLentCopyScope);
    // Copies are grouped by class and pupil, then by Systematikgruppe, and the copy ID breaks
    // ties.
    st.Add(QStringLiteral("ORDER BY s.Klasse, s.Name, s.Vorname, t.Systematikgruppe, b.ID"));
    return st;
}

TQVPrintStatement AusleihenSchuelerKFStatement(const TQVPrintScope &scope)
{
    TQVPrintStatement st;
    // DISTINCT over the pupil columns, BenutzerID and the fixed status gives one row per pupil
    // holding at least one lent copy. Example: a pupil with three lent copies yields a single row.
    st.Add(QStringLiteral("SELECT DISTINCT s.ID, s.Name, s.Vorname, s.Klasse, b.BenutzerID, b.Status"));
    // Either way the join to Bestand is an inner join, so only pupils who have lent copies remain.
    if (ScopeNamesPupils(scope)) {
        AddPupilsFirstFrom(st, QStringLiteral("s"), QStringLiteral("Bestand b"),
                           QStringLiteral("b.BenutzerID"));
    } else {
        st.Add(QStringLiteral("FROM Benutzer s"));
        st.Add(QStringLiteral("JOIN Bestand b ON (b.BenutzerID=s.ID)"));
    }
    st.Add(QStringLiteral("WHERE (b.Status=:Status)"));
    AppendScopeCondition(st, scope,
                         {QStringLiteral("AND (s.ID=:SID)"), QStringLiteral("AND (s.Klasse=:Klasse)"),
                          QStringLiteral("AND (s.M=:Markiert)")});
    st.Add(QStringLiteral("ORDER BY s.Klasse, s.Name, s.Vorname"));
    st.SetParam(QStringLiteral("Status"), QStringLiteral("L"));
    return st;
}

TQVPrintStatement AusleihenTitelStatement(int titelID, const QString &klasse, int sortID)
{
    TQVPrintStatement st;
    st.Add(QStringLiteral(
        "SELECT b.ID AS ExemplarID, b.ID, b.Auflage, b.BenutzerID, b.SNR1, b.TitelID, b.GRDatum, b.Ausleihdatum"));
    st.Add(QStringLiteral(", t.Titel, t.Systematikgruppe, t.Bestellnummer, t.Leihdauer"));
    st.Add(QStringLiteral(", s.Name, s.Vorname, s.Klasse, s.ID AS SID"));
    // Any non-empty value other than "<Alle>" (capital A) is taken as one class name.
    const bool oneClass = !klasse.isEmpty() && klasse != QLatin1String("<Alle>");
    AddCopiesFrom(st, oneClass);
    st.Add(QStringLiteral("WHERE (b.Status=:Status)"));
    if (titelID >= 0) {
        st.Add(QStringLiteral("AND (t.ID=:TID)"));
        st.SetParam(QStringLiteral("TID"), titelID);
    }
    if (oneClass) {
        st.Add(QStringLiteral("AND (s.Klasse=:Klasse)"));
        st.SetParam(QStringLiteral("Klasse"), klasse);
    }
    // sortID is cast without a range check; LMNr (0) and any value outside the enum fall to the
    // default order by copy ID. Every order starts with Systematikgruppe and title, so the copies
    // of one title stay together.
    switch (TQVAusleihenTitelSort(sortID)) {
    case TQVAusleihenTitelSort::SerienNr:
        st.Add(QStringLiteral("ORDER BY t.Systematikgruppe, t.Titel, b.SNR1, b.ID"));
        break;
    case TQVAusleihenTitelSort::Name:
        st.Add(QStringLiteral("ORDER BY t.Systematikgruppe, t.Titel, s.Name, s.Vorname, b.ID"));
        break;
    case TQVAusleihenTitelSort::SchuelerID:
        st.Add(QStringLiteral("ORDER BY t.Systematikgruppe, t.Titel, s.ID, b.ID"));
        break;
    default:
        st.Add(QStringLiteral("ORDER BY t.Systematikgruppe, t.Titel, b.ID"));
        break;
    }
    st.SetParam(QStringLiteral("Status"), QStringLiteral("L"));
    return st;
}

TQVPrintStatement VerspaeteteRueckgabenStatement(const TQVPrintScope &scope, const QDate &today)
{
    TQVPrintStatement st;
    // Passing true makes GRDatum the computed due day; the WHERE below repeats the same rule, so
    // the copies listed and their due days agree.
    AddLentCopyColumns(st, ScopeNamesPupils(scope), true);
    // The two overdue tests are wrapped in one parenthesised OR after the status condition.
    // Without the brackets the OR would let copies through whatever their status.
    st.Add(QStringLiteral("AND ("));
    st.Add(QStringLiteral(" ((b.GRDatum IS NOT NULL) AND (b.GRDatum<:Datum))"));
    // Example: with Leihdauer 1 and lending day D the copy counts as overdue from D+366 on,
    // because D+365 must lie before :Datum.
    st.Add(QStringLiteral(" OR ((t.Leihdauer>0) AND ((b.Ausleihdatum+(t.Leihdauer*365))<:Datum))"));
    st.Add(QStringLiteral(")"));
    AppendScopeCondition(st, scope, kLentCopyScope);
    st.Add(QStringLiteral("ORDER BY s.Klasse, s.Name, s.Vorname, t.Systematikgruppe, b.ID"));
    // today is bound as :Datum and serves both the CASE in the column list and the WHERE.
    st.SetParam(QStringLiteral("Datum"), today);
    return st;
}

TQVPrintStatement AusleihenUebersichtStatement(const QString &klasse, int titelID, const QDate &overdueOn)
{
    TQVPrintStatement st;
    // The class decides where the FROM starts, and overdueOn decides whether GRDatum is computed;
    // an invalid date lists every lent copy.
    AddLentCopyColumns(st, !klasse.isEmpty(), overdueOn.isValid());
    if (overdueOn.isValid()) {
        st.Add(QStringLiteral("AND ("));
        st.Add(QStringLiteral(" ((b.GRDatum IS NOT NULL) AND (b.GRDatum<:Datum))"));
        st.Add(QStringLiteral(" OR ((t.Leihdauer>0) AND ((b.Ausleihdatum+(t.Leihdauer*365))<:Datum))"));
        st.Add(QStringLiteral(")"));
        // The overdue day is the caller's date, which need not be today.
        st.SetParam(QStringLiteral("Datum"), overdueOn);
    }
    if (!klasse.isEmpty()) {
        st.Add(QStringLiteral("AND (s.Klasse=:Klasse)"));
        st.SetParam(QStringLiteral("Klasse"), klasse);
    }
    if (titelID >= 0) {
        st.Add(QStringLiteral("AND (b.TitelID=:TID)"));
        st.SetParam(QStringLiteral("TID"), titelID);
    }
    st.Add(QStringLiteral("ORDER BY s.Klasse, s.Name, s.Vorname, t.Systematikgruppe, b.ID"));
    return st;
}

QString AusleihenUebersichtTitel(const QString &klasse, int titelID, const QDate &overdueOn)
{
    // Example: klasse "7b", titelID 12 and a valid date give "Leihdauer überschritten Klasse 7b
    // TID 12"; an empty class and titelID -1 leave the base text alone.
    QString titel = overdueOn.isValid() ? QStringLiteral("Leihdauer überschritten")
                                        : QStringLiteral("Ausleihen nach Schülern");
    if (!klasse.isEmpty())
        titel += QStringLiteral(" Klasse ") + klasse;
    if (titelID >= 0)
        titel += QStringLiteral(" TID ") + QString::number(titelID);
    return titel;
}

TQVPrintStatement AusleihprotokollStatement(const QDate &from, const QDate &to)
{
    TQVPrintStatement st;
    st.Add(QStringLiteral("SELECT a.Datum, a.Vorgang, a.BenutzerID, a.ExemplarID, b.Zustand, b.TitelID"));
    st.Add(QStringLiteral(", t.Systematikgruppe, t.Titel"));
    st.Add(QStringLiteral(", s.Name, s.Vorname, s.Klasse"));
    st.Add(QStringLiteral("FROM Ausleihe a"));
    // The inner joins to copy and title drop log lines whose copy or title no longer exists. The
    // left join keeps lines whose pupil is gone, with null names.
    st.Add(QStringLiteral("JOIN Bestand b ON a.ExemplarID=b.ID"));
    st.Add(QStringLiteral("JOIN Titel t ON b.TitelID=t.ID"));
    st.Add(QStringLiteral("LEFT JOIN Benutzer s ON a.BenutzerID=s.ID"));
    // BETWEEN includes both end days.
    st.Add(QStringLiteral("WHERE (a.Datum BETWEEN :ADatum AND :EDatum)"));
    st.Add(QStringLiteral("ORDER BY a.Datum, a.Vorgang, a.BenutzerID, a.ID"));
    st.SetParam(QStringLiteral("ADatum"), from);
    st.SetParam(QStringLiteral("EDatum"), to);
    return st;
}

TQVPrintStatement AusleihprotokollSchuelerStatement(int benutzerID, const TQVPrintScope &scope)
{
    TQVPrintStatement st;
    st.Add(QStringLiteral("SELECT a.Datum, a.Vorgang, a.BenutzerID, a.ExemplarID"));
    st.Add(QStringLiteral(", b.Zustand, b.TitelID"));
    st.Add(QStringLiteral(", t.Systematikgruppe, t.Titel"));
    st.Add(QStringLiteral(", s.Name, s.Vorname, s.Klasse"));
    // A class or the marked pupils: from the pupils, who then exist (the outer join to them
    // keeps a lending of a pupil deleted since only for one pupil or all pupils). One pupil's
    // lendings come by the log's pupil index.
    const bool fromPupils = benutzerID <= 0 && (scope.kind == TQVPrintScope::Kind::Class ||
                                                scope.kind == TQVPrintScope::Kind::Marked);
    if (fromPupils) {
        AddPupilsFirstFrom(st, QStringLiteral("s"), QStringLiteral("Ausleihe a"),
                           QStringLiteral("a.BenutzerID"));
        st.Add(QStringLiteral("JOIN Bestand b ON a.ExemplarID=b.ID"));
        st.Add(QStringLiteral("JOIN Titel t ON b.TitelID=t.ID"));
    } else {
        st.Add(QStringLiteral("FROM Ausleihe a"));
        st.Add(QStringLiteral("JOIN Bestand b ON a.ExemplarID=b.ID"));
        st.Add(QStringLiteral("JOIN Titel t ON b.TitelID=t.ID"));
        st.Add(QStringLiteral("LEFT JOIN Benutzer s ON a.BenutzerID=s.ID"));
    }
    // A positive ID overrides the scope. An ID of 0 or below falls through to the scope lines,
    // which start with WHERE here because no WHERE has been written yet.
    if (benutzerID > 0) {
        st.Add(QStringLiteral("WHERE (a.BenutzerID=:SID)"));
        st.SetParam(QStringLiteral("SID"), benutzerID);
    } else {
        AppendScopeCondition(st, scope,
                             {QStringLiteral("WHERE (a.BenutzerID=:SID)"), QStringLiteral("WHERE (s.Klasse=:Klasse)"),
                              QStringLiteral("WHERE (s.M=:Markiert)")});
    }
    // Ordering by BenutzerID after the names keeps apart the log lines of pupils who share a name;
    // lines without a pupil have null names.
    st.Add(QStringLiteral("ORDER BY s.Name, s.Vorname, a.BenutzerID, a.Vorgang, a.Datum, a.ID"));
    return st;
}

namespace {
// The claims window's filter shows "<alle>" for all classes; only that spelling means all.
bool IsAllClasses(const QString &klasse)
{
    return klasse.isEmpty() || klasse == QLatin1String("<alle>");
}
} // namespace

TQVPrintStatement ErsatzanspruecheStatement(const QString &klasse, int titelID)
{
    TQVPrintStatement st;
    st.Add(QStringLiteral("SELECT b.ID, b.BenutzerID, b.TitelID, b.Status, b.Zustand, b.ANZ_Ausleihen, b.Abgangsdatum"));
    st.Add(QStringLiteral(", s.Name, s.Vorname, s.Klasse, t.Titel, t.Kaufpreis, t.Leihdauer, t.Systematikgruppe"));
    // IsAllClasses is asked twice, once for the FROM start and once for the condition, so the two
    // always agree.
    AddCopiesFrom(st, !IsAllClasses(klasse));
    // Only copies with status "A" and a pupil ID above 0 are listed; copies of that status without
    // a pupil are left out.
    st.Add(QStringLiteral("WHERE (b.Status=:Status) AND (b.BenutzerID>0)"));
    if (!IsAllClasses(klasse)) {
        st.Add(QStringLiteral("AND (s.Klasse=:Klasse)"));
        st.SetParam(QStringLiteral("Klasse"), klasse);
    }
    if (titelID >= 0) {
        st.Add(QStringLiteral("AND (b.TitelID=:TID)"));
        st.SetParam(QStringLiteral("TID"), titelID);
    }
    st.Add(QStringLiteral("ORDER BY s.Klasse, s.Name, s.Vorname, b.ID"));
    st.SetParam(QStringLiteral("Status"), QStringLiteral("A"));
    return st;
}

QString ErsatzanspruecheTitel(const QString &klasse, int titelID)
{
    QString title = QStringLiteral("Lernmittelausleihe - Ersatzansprüche");
    // Adds the same suffixes as AusleihenUebersichtTitel. "All classes" adds nothing, and a
    // lower-case check decides it, as in the statement.
    if (!IsAllClasses(klasse))
        title += QStringLiteral(" Klasse ") + klasse;
    if (titelID >= 0)
        title += QStringLiteral(" TID ") + QString::number(titelID);
    return title;
}

TQVPrintStatement SchuelerEtikettenAusleiheStatement(const TQVPrintScope &scope,
                                                     const TQVReportLendingValues &lending)
{
    TQVPrintStatement st;
    // "b.ID AS LMNr" gives the copy number a second column name alongside b.ID.
    st.Add(QStringLiteral("SELECT b.ID, b.BenutzerID, b.Ausleihdatum, b.ID AS LMNr"));
    st.Add(QStringLiteral(", s.Klasse, s.ID AS SID, s.Name, s.Vorname"));
    st.Add(QStringLiteral(", t.Systematikgruppe, t.Titel"));
    // the label carries the holder's code, which the return desk scans
    st.Add(BarcodeColumnLine(QStringLiteral("s.ID"), TQVBarcodeKind::Schueler));
    SetBarcodePrefixes(st, lending);
    AddCopiesFrom(st, ScopeNamesPupils(scope));
    st.Add(QStringLiteral("WHERE (b.Status=:Status)"));
    AppendScopeCondition(st, scope, kLentCopyScope);
    // Sorting by pupil, with BenutzerID after the names, keeps each pupil's labels together even
    // when two pupils share a name.
    st.Add(QStringLiteral("ORDER BY s.Klasse, s.Name, s.Vorname, b.BenutzerID, t.Systematikgruppe, b.ID"));
    st.SetParam(QStringLiteral("Status"), QStringLiteral("L"));
    return st;
}

TQVPrintStatement TeilnehmerlisteStatement(const TQVTeilnehmerlisteAuswahl &a)
{
    TQVPrintStatement st;
    st.Add(QStringLiteral("SELECT * FROM Benutzer"));
    // Only pupils whose LMA_Anmeldung is true are listed; the filters below narrow this set
    // further.
    st.Add(QStringLiteral("WHERE (LMA_Anmeldung=:Anmeldung)"));
    st.SetParam(QStringLiteral("Anmeldung"), true);
    if (!a.klasse.isEmpty() && a.klasse != QLatin1String("<Alle>")) {
        st.Add(QStringLiteral("AND (Klasse=:Klasse)"));
        st.SetParam(QStringLiteral("Klasse"), a.klasse);
    }
    // With the struct defaults zahlbetrag and paket are 0, so a default selection filters on
    // payment percentage 0 and package 0; only -1 drops these filters.
    if (a.zahlbetrag >= 0) {
        st.Add(QStringLiteral("AND (LMA_Zahlbetrag=:Zahlbetrag)"));
        st.SetParam(QStringLiteral("Zahlbetrag"), a.zahlbetrag);
    }
    if (a.paket >= 0) {
        st.Add(QStringLiteral("AND (Lernmittelpaket=:LMPaket)"));
        st.SetParam(QStringLiteral("LMPaket"), a.paket);
    }
    // Any zahlung text other than the two below, "<alle>" included, adds no payment condition.
    if (a.zahlung == QLatin1String("bezahlt")) {
        st.Add(QStringLiteral("AND (LMA_Bezahlt=:Bezahlt)"));
        st.SetParam(QStringLiteral("Bezahlt"), true);
    } else if (a.zahlung == QLatin1String("nicht bezahlt")) {
        st.Add(QStringLiteral("AND (LMA_Bezahlt IS NOT TRUE)"));
    }
    // ID comes last, so pupils with the same name keep a fixed order.
    st.Add(a.klassenTrennen ? QStringLiteral("ORDER BY Klasse, Name, Vorname, ID")
                            : QStringLiteral("ORDER BY Name, Vorname, ID"));
    return st;
}

// ---------------------------------------------------------------------------------------------
// Routines

void PrintLeihscheinBarcode(int benutzerID)
{
    // The three slip routines differ only in template file and resource name; a benutzerID of -1
    // makes RunLeihscheinTwin ask for a class.
    RunLeihscheinTwin(benutzerID, QStringLiteral("Leihschein mit Barcode.fr3"), QStringLiteral("FR3_LeihscheinBarcode"));
}

void PrintLeihscheinEinzelausleihe(int benutzerID)
{
    RunLeihscheinTwin(benutzerID, QStringLiteral("Leihschein Einzelausleihe.fr3"),
                      QStringLiteral("FR3_LeihscheinEinzelausleihe"));
}

void PrintLeihscheinPaketausleihe(int benutzerID)
{
    RunLeihscheinTwin(benutzerID, QStringLiteral("Leihschein Paketausleihe.fr3"),
                      QStringLiteral("FR3_LeihscheinPaketausleihe"));
}

void PrintLeihscheinvordruckLMPaket(int benutzerID)
{
    // A copy in "Lernmittellisten" wins; the forms archive installs the slip in "Leihscheine".
    const QString name = QStringLiteral("Leihscheinvordruck nach LMPaket.fr3");
    QString file = ExistingTemplateFile(TQVFormsFolder::Lernmittellisten, name);
    if (file.isEmpty())
        file = TemplateFilePath(TQVFormsFolder::Leihscheine, name);
    TQVPrintScope scope;
    // Here any negative ID asks for a class, while the slip twins ask only on exactly -1.
    if (benutzerID < 0)
        scope = AskScope(QStringLiteral("Klasse auswählen"));
    // The class sort of the pupil table decides both the ORDER BY and the value handed to the
    // class scope object below.
    const bool byClass = PupilsSortedByClass();
    const TQVPrintStatement st =
        LernmittellisteSchuelerStatement(benutzerID, scope, TQVReportSources::LendingValues(), byClass);
    // klassen is constructed after the statement and lives until the function returns, so it spans
    // the whole preview.
    const TQVKlassenTrennenScope klassen(byClass);
    RunPrintQueryPreview(st, kFormular, file, QStringLiteral("FR3_Leihscheinvordruck_nach_LMPaket"));
}

void PrintLernmittellisteSchueler(const QString &reportName, int benutzerID)
{
    SetPrintMenuNode(QStringLiteral("Lernmittellisten"));
    TQVPrintScope scope;
    // Without a dialog (benutzerID 0 or more) the lending kind comes from the lending settings;
    // the dialog's choice replaces it.
    int art = TQVReportSources::LendingValues().AusleihArt;
    if (benutzerID < 0) {
        TfrmPrintLernmittellisteSchueler dlg(nullptr);
        // Cancelling the dialog ends the routine without a preview.
        if (!dlg.Execute(reportName, QString()))
            return;
        scope = ReadPrintScope(dlg.Klasse);
        art = dlg.AusleihArt;
    }
    // Only kind 1 selects the package templates; every other value uses the single-lending ones.
    const bool paket = art == 1;
    // A named report is used when its file exists in Lernmittellisten. Otherwise, or without a
    // name, the built-in template for the lending kind is used. Example: "X.fr3" with no such file
    // falls back to the built-in one.
    QString file = reportName.isEmpty() ? QString() : ExistingTemplateFile(TQVFormsFolder::Lernmittellisten, reportName);
    if (file.isEmpty())
        file = TemplateFilePath(TQVFormsFolder::Lernmittellisten,
                                paket ? QStringLiteral("Lernmittelliste Schueler Paketausleihe.fr3")
                                      : QStringLiteral("Lernmittelliste Schueler Einzelausleihe.fr3"));
    const QString res = paket ? QStringLiteral("FR3_Lernmittelliste_SchuelerPaketausleihe")
                              : QStringLiteral("FR3_Lernmittelliste_SchuelerEinzelausleihe");
    const bool byClass = PupilsSortedByClass();
    const TQVPrintStatement st =
        LernmittellisteSchuelerStatement(benutzerID, scope, TQVReportSources::LendingValues(), byClass);
    const TQVKlassenTrennenScope klassen(byClass);
    RunPrintQueryPreview(st, kFormular, file, res);
}

void PrintAusleihenSchueler()
{
    const TQVPrintStatement st = AusleihenSchuelerStatement(AskScope(QStringLiteral("Ausleihen Schüler")));
    ReportState().AuswahlTitel = QStringLiteral("Ausgeliehene Lernmittel");
    RunPrintQueryPreview(st, kFormular, QString(), QStringLiteral("FR3_LernmittelAusleihenSchueler"));
}

void PrintAusleihenSchuelerKF()
{
    const TQVPrintStatement st = AusleihenSchuelerKFStatement(AskScope(QStringLiteral("Ausleihen Schüler")));
    ReportState().AuswahlTitel = QStringLiteral("Lernmittelausleihe");
    // KlassenTrennen is set directly in the shared report state and is still true after this
    // routine returns.
    ReportState().KlassenTrennen = true;
    RunPrintQueryPreview(st, kFormular, QString(), QStringLiteral("FR3_LernmittelAusleihenSchuelerKF"));
}

void PrintAusleihenTitel(int titelID)
{
    TfrmPrintAusleihenTitel dlg(nullptr);
    // titelID is only the dialog's start value; the dialog's own TitelID, Klasse and SortID are
    // what the statement gets.
    if (!dlg.Execute(titelID, QString()))
        return;
    const TQVPrintStatement st = AusleihenTitelStatement(dlg.TitelID, dlg.Klasse, dlg.SortID);
    ReportState().AuswahlTitel = QStringLiteral("Ausgeliehene Lernmittel");
    RunPrintQueryPreview(st, kFormular, QString(), QStringLiteral("FR3_LernmittelAusleihenTitel"));
}

void PrintVerspaeteteRueckgaben()
{
    // The system date is the overdue day, so the same list can change from one day to the next
    // without any change of data.
    const TQVPrintStatement st =
        VerspaeteteRueckgabenStatement(AskScope(QStringLiteral("Ausleihen Schüler")), QDate::currentDate());
    ReportState().AuswahlTitel = QStringLiteral("Verspätete Rückgabe");
    RunPrintQueryPreview(st, kFormular, QString(), QStringLiteral("FR3_Lernmittel_Verspaetete_Rueckgaben"));
}

void PrintAusleihenUebersicht(const QString &klasse, int titelID, const QDate &overdueOn)
{
    const TQVPrintStatement st = AusleihenUebersichtStatement(klasse, titelID, overdueOn);
    ReportState().AuswahlTitel = AusleihenUebersichtTitel(klasse, titelID, overdueOn);
    QString error;
    // The statement is opened here so that an error and an empty result give different messages:
    // the database error as a plain message, an empty list as a warning task message.
    const std::unique_ptr<TQVReportSource> rows = OpenPrintStatement(st, &error);
    if (!rows) {
        ShowPlainMessage(error);
        return;
    }
    if (rows->rowCount() == 0) {
        ShowTaskMessage(nullptr, QStringLiteral("Drucken"), kNoData, QStringLiteral("W"),
                        QStringLiteral("signal"));
        return;
    }
    PreviewReportRows(kFormular, QString(), rows.get(), QStringLiteral("FR3_LernmittelAusleihenSchueler"));
}

void PrintAusleihprotokoll(const QDate &date)
{
    const QDate today = QDate::currentDate();
    QDate from = date;
    QDate to = date;
    // An invalid date opens the range from the lending start (LMABeginn) or, without one, from the
    // start of the school year, up to today. A valid date preselects that single day.
    if (!date.isValid()) {
        const QDate beginn = TQVReportSources::LendingValues().LMABeginn;
        from = beginn.isValid() ? beginn : SchoolYearStart(today);
        to = today;
    }
    // The user can change both ends; cancelling ends the routine without a preview.
    if (!SelectDateRange(from, to, QStringLiteral("Ausleihprotokoll Lernmittel")))
        return;
    const TQVPrintStatement st = AusleihprotokollStatement(from, to);
    ReportState().AuswahlTitel = QStringLiteral("Kornalis - Ausleihprotokoll");
    RunPrintQueryPreview(st, kFormular, QString(), QStringLiteral("FR3_LernmittelAusleihprotokoll"));
}

void PrintAusleihprotokollSchueler(int benutzerID)
{
    TQVPrintScope scope;
    // Any negative ID asks for the scope; ID 0 goes on with a default-constructed scope.
    if (benutzerID < 0)
        scope = AskScope(QStringLiteral("Ausleihprotokoll Schüler"));
    const TQVPrintStatement st = AusleihprotokollSchuelerStatement(benutzerID, scope);
    ReportState().AuswahlTitel = QStringLiteral("Lernmittelausleihe");
    RunPrintQueryPreview(st, kFormular, QString(), QStringLiteral("FR3_LernmittelAusleihprotokollSchueler"));
}

void PrintErsatzansprueche(const QString &klasse, int titelID)
{
    const TQVPrintStatement st = ErsatzanspruecheStatement(klasse, titelID);
    ReportState().AuswahlTitel = ErsatzanspruecheTitel(klasse, titelID);
    RunPrintQueryPreview(st, kFormular, QString(), QStringLiteral("FR3_LernmittelErsatzansprueche"));
}

void PrintSchuelerEtikettenAusleihe()
{
    const TQVPrintStatement st = SchuelerEtikettenAusleiheStatement(AskScope(QStringLiteral("Klasse auswählen")),
                                                                    TQVReportSources::LendingValues());
    ReportState().AuswahlTitel = QStringLiteral("Schüleretiketten - Ausleihe");
    RunPrintQueryPreview(st, kFormular, QString(), QStringLiteral("FR3_SchuelerEtikettenAusleiheDINA4Bogen"));
}

void PrintTeilnehmerliste()
{
    // a closed dialog runs with the values it starts from (classes kept apart); as a rule they
    // select nobody
    TQVTeilnehmerlisteAuswahl a;
    TfrmPrintTeilnehmerliste dlg(nullptr);
    if (dlg.Execute(QString()))
        a = dlg.Auswahl();
    const TQVPrintStatement st = TeilnehmerlisteStatement(a);
    ReportState().AuswahlTitel = QStringLiteral("Teilnehmer Lernmittelausleihe");
    const TQVKlassenTrennenScope klassen(a.klassenTrennen);
    RunPrintQueryPreview(st, kFormular, QString(), QStringLiteral("FR3_TeilnehmerlisteAusleihe"));
}

void RegisterLendingReportRoutines()
{
    using C = TQVReportCall;
    // Each entry maps a routine name to a lambda that takes only the call fields its routine
    // needs: number as pupil or title ID, text as class or report name, from as a date.
    TQVReportRoutines::Register(QStringLiteral("PrintLeihscheinBarcode"),
                                [](const C &c) { PrintLeihscheinBarcode(c.number); });
    TQVReportRoutines::Register(QStringLiteral("PrintLeihscheinEinzelausleihe"),
                                [](const C &c) { PrintLeihscheinEinzelausleihe(c.number); });
    TQVReportRoutines::Register(QStringLiteral("PrintLeihscheinPaketausleihe"),
                                [](const C &c) { PrintLeihscheinPaketausleihe(c.number); });
    TQVReportRoutines::Register(QStringLiteral("PrintLeihscheinvordruckLMPaket"),
                                [](const C &c) { PrintLeihscheinvordruckLMPaket(c.number); });
    TQVReportRoutines::Register(QStringLiteral("PrintLernmittellisteSchueler"),
                                [](const C &c) { PrintLernmittellisteSchueler(c.text, c.number); });
    TQVReportRoutines::Register(QStringLiteral("PrintAusleihenSchueler"), [](const C &) { PrintAusleihenSchueler(); });
    TQVReportRoutines::Register(QStringLiteral("PrintAusleihenSchuelerKF"),
                                [](const C &) { PrintAusleihenSchuelerKF(); });
    TQVReportRoutines::Register(QStringLiteral("PrintAusleihenTitel"), [](const C &c) { PrintAusleihenTitel(c.number); });
    TQVReportRoutines::Register(QStringLiteral("PrintVerspaeteteRueckgaben"),
                                [](const C &) { PrintVerspaeteteRueckgaben(); });
    // text is the class, number the title ID and from the overdue day; an invalid from lists every
    // lent copy.
    TQVReportRoutines::Register(QStringLiteral("PrintAusleihenUebersicht"),
                                [](const C &c) { PrintAusleihenUebersicht(c.text, c.number, c.from); });
    // Only from is passed on; the call's to is not used, and the range is set in the date dialog.
    TQVReportRoutines::Register(QStringLiteral("PrintAusleihprotokoll"),
                                [](const C &c) { PrintAusleihprotokoll(c.from); });
    TQVReportRoutines::Register(QStringLiteral("PrintAusleihprotokollSchueler"),
                                [](const C &c) { PrintAusleihprotokollSchueler(c.number); });
    TQVReportRoutines::Register(QStringLiteral("PrintErsatzansprueche"),
                                [](const C &c) { PrintErsatzansprueche(c.text, c.number); });
    TQVReportRoutines::Register(QStringLiteral("PrintSchuelerEtikettenAusleihe"),
                                [](const C &) { PrintSchuelerEtikettenAusleihe(); });
    TQVReportRoutines::Register(QStringLiteral("PrintTeilnehmerliste"), [](const C &) { PrintTeilnehmerliste(); });
}
