/*
 * Builds the print statements and template choices for the stock reports: the title directory,
 * packages, data sheets, stock summary and list, inventory, lists of additions and removals, and
 * order forms. Text filters go through FilterApplies and AddText, which append "AND" conditions,
 * so each statement first writes a WHERE that is always present. The routines get their inputs
 * from an IStockReportPrompts object held in one static slot. That object is created on first use
 * by CreateStockReportDialogs and can be replaced with SetStockReportPrompts. Preview copies a
 * template's title into the shared report state when it has one and runs the statement with the
 * template's file and resource; RegisterStockReportRoutines makes each routine reachable by name.
 */
#include "reports/catalog_stock.h"

#include "firebird/fberror.h"
#include "base/qvdate.h"
#include "domain/qvkornalis.h"
#include "ui/services/notavailable.h"
#include "ui/services/reportservices.h"
#include "reports/reportroutines.h"
#include "reports/reportstate.h"

// ---------------------------------------------------------------------------------------------
// Filters

bool FilterApplies(const QString &value)
{
    // A value applies unless it is blank after trimming or equals kAlleEintrag exactly. The
    // comparison uses the untrimmed text, and AddText binds the untrimmed value.
    return !value.trimmed().isEmpty() && value != kAlleEintrag;
}

int FilterNumber(const QString &text)
{
    // Example: " 12 " gives 12, while "" or "abc" gives -1. A typed "-1" also gives -1, so it
    // cannot be told from an unreadable entry.
    bool ok = false;
    const int n = text.trimmed().toInt(&ok);
    return ok ? n : -1;
}

namespace {

// "AND (<column>=:<param>)" with its value, when the filter applies.
void AddText(TQVPrintStatement &st, const QString &column, const QString &param, const QString &value)
{
    if (!FilterApplies(value))
        return;
    // Column and parameter names are spliced into the text, so they must come from code; only the
    // value goes in as a parameter.
    st.Add(QStringLiteral("AND (%1=:%2)").arg(column, param));
    st.SetParam(param, value);
}

// The purchase kind: "A" lending titles, "K" the kinds "K" and "S" (the older code of titles
// the pupils buy), any other kind exactly.
void AddBeschaffungsart(TQVPrintStatement &st, const QString &column, const QString &kind)
{
    if (!FilterApplies(kind))
        return;
    // Each branch uses its own parameter names, so the kind filter can share a statement with
    // other filters without name clashes. Example: "K" binds both "K" and "S".
    if (kind == QLatin1String("A")) {
        st.Add(QStringLiteral("AND (%1=:BeschaffungsartA)").arg(column));
        st.SetParam(QStringLiteral("BeschaffungsartA"), QStringLiteral("A"));
    } else if (kind == QLatin1String("K")) {
        st.Add(QStringLiteral("AND ((%1=:BeschaffungsartK) OR (%1=:BeschaffungsartS))").arg(column));
        st.SetParam(QStringLiteral("BeschaffungsartK"), QStringLiteral("K"));
        st.SetParam(QStringLiteral("BeschaffungsartS"), QStringLiteral("S"));
    } else {
        st.Add(QStringLiteral("AND (%1=:Beschaffungsart)").arg(column));
        st.SetParam(QStringLiteral("Beschaffungsart"), kind);
    }
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Statements

TQVPrintStatement LernmittelverzeichnisStatement(const TQVTitelFilter &f)
{
    TQVPrintStatement st;
    // "ID>-1" gives a WHERE that is always present, so every filter below can start with AND;
    // title rows with a negative ID are left out.
    st.Add(QStringLiteral("SELECT * FROM Titel WHERE (ID>-1)"));
    if (f.titelID >= 0) {
        st.Add(QStringLiteral("AND (ID=:TID)"));
        st.SetParam(QStringLiteral("TID"), f.titelID);
    }
    AddText(st, QStringLiteral("Schulform"), QStringLiteral("Schulform"), f.schulform);
    // Only a title's lower year bound is compared, and exactly. Jahrgang 5 matches titles starting
    // at 5, not a title running from 3 to 6.
    if (f.jahrgang >= 0) {
        st.Add(QStringLiteral("AND (Jahrgang_Von=:JahrgangVON)"));
        st.SetParam(QStringLiteral("JahrgangVON"), f.jahrgang);
    }
    AddBeschaffungsart(st, QStringLiteral("Beschaffungsart"), f.beschaffungsart);
    AddText(st, QStringLiteral("VerlagID"), QStringLiteral("VerlagID"), f.verlagID);
    AddText(st, QStringLiteral("Fachbereich"), QStringLiteral("Fachbereich"), f.fachbereich);
    // The location filter compares HauptstandortID but binds its value under the name Standort.
    AddText(st, QStringLiteral("HauptstandortID"), QStringLiteral("Standort"), f.standort);
    AddText(st, QStringLiteral("Reihe"), QStringLiteral("Reihe"), f.reihe);
    AddText(st, QStringLiteral("Medienart"), QStringLiteral("Medienart"), f.medienart);
    AddText(st, QStringLiteral("Sprache"), QStringLiteral("Sprache"), f.sprache);
    st.Add(QStringLiteral("ORDER BY Beschaffungsart, Systematikgruppe, Auflage"));
    return st;
}

TQVPrintStatement LernmittelpaketeStatement(int paketNr)
{
    TQVPrintStatement st;
    st.Add(QStringLiteral("SELECT p.*, l.*, t.*"));
    st.Add(QStringLiteral("FROM LMP_TID p"));
    st.Add(QStringLiteral("JOIN LMP l ON (p.LMPaket=l.Nr)"));
    st.Add(QStringLiteral("JOIN Titel t ON (p.TID=t.ID)"));
    // Package 0 counts as a number here; only a negative number lists every package.
    if (paketNr >= 0) {
        st.Add(QStringLiteral("WHERE p.LMPaket=:PaketNr"));
        st.SetParam(QStringLiteral("PaketNr"), paketNr);
    }
    st.Add(QStringLiteral("ORDER BY l.Gruppe, p.LMPaket, t.Beschaffungsart, t.Systematikgruppe"));
    return st;
}

TQVPrintStatement LernmittellistenStatement(int paketNr)
{
    TQVPrintStatement st;
    st.Add(QStringLiteral("SELECT p.*, m.*, t.*"));
    st.Add(QStringLiteral("FROM LMP_TID p"));
    st.Add(QStringLiteral("JOIN LMP m ON (p.LMPaket=m.Nr)"));
    st.Add(QStringLiteral("JOIN Titel t ON (p.TID=t.ID)"));
    // Here the package must be above 0. With no WHERE written yet, the condition joins the last
    // join's ON clause, which for an inner join drops the same rows a WHERE would.
    if (paketNr > 0) {
        st.Add(QStringLiteral("AND p.LMPaket=:PaketNr"));
        st.SetParam(QStringLiteral("PaketNr"), paketNr);
    }
    st.Add(QStringLiteral("ORDER BY m.Gruppe, p.LMPaket, t.Beschaffungsart, t.Systematikgruppe"));
    return st;
}

TQVPrintStatement DatenblattTitelStatement(int titelID)
{
    TQVPrintStatement st;
    st.Add(QStringLiteral("SELECT t.ID AS TID, t.Titel, t.Untertitel, t.Reihe, t.Verfasser, t.Medienart, "
                          "t.Systematikgruppe"));
    st.Add(QStringLiteral(", t.Leihdauer, t.Beschaffungsart, t.Bestellnummer, t.Jahrgang_Von, t.Jahrgang_Bis, "
                          "t.VerlagID, t.Erscheinungsjahr"));
    st.Add(QStringLiteral(", t.Bild, t.Bemerkung, t.Fachbereich, t.Sprache"));
    st.Add(QStringLiteral(", t.Kaufpreis, t.Verleihpreis"));
    st.Add(QStringLiteral(", b.TitelID, b.ID, b.Preis, b.Auflage, b.StandortID, b.Zugangsdatum, b.Abgangsdatum, "
                          "b.ANZ_Ausleihen, b.BenutzerID, b.Zustand, b.Status"));
    st.Add(QStringLiteral("FROM Titel t"));
    // A title without copies still gives one row, with the copy columns null; a negative titelID
    // lists every title.
    st.Add(QStringLiteral("LEFT JOIN Bestand b ON (t.ID=b.TitelID)"));
    if (titelID >= 0) {
        st.Add(QStringLiteral("WHERE (t.ID=:TID)"));
        st.SetParam(QStringLiteral("TID"), titelID);
    }
    // TID is the alias from the select list, so the rows of one title stay together, ordered by
    // copy.
    st.Add(QStringLiteral("ORDER BY TID, b.ID"));
    return st;
}

QList<int> ExemplarEinzelnummern(const QString &text)
{
    // The first entry always yields one number, -1 when it is unreadable; later entries are kept
    // only when readable and not negative. Example: "12, x, -3, 15" gives 12 and 15, while "x, 3"
    // gives -1 and 3.
    QList<int> out;
    const QStringList items = text.split(QLatin1Char(','));
    for (int i = 0; i < items.size(); ++i) {
        bool ok = false;
        const int n = items.at(i).trimmed().toInt(&ok);
        if (i == 0)
            out << (ok ? n : -1);
        else if (ok && n >= 0)
            out << n;
    }
    return out;
}

TQVPrintStatement DatenblattLMExemplarStatement(const TQVExemplarAuswahl &a, const TQVReportLendingValues &lending)
{
    TQVPrintStatement st;
    st.Add(QStringLiteral("SELECT a.Datum, a.Vorgang, a.BenutzerID, a.ExemplarID"));
    st.Add(QStringLiteral(", b.*, b.ID AS LMNr"));
    st.Add(BarcodeColumnLine(QStringLiteral("b.ID"), TQVBarcodeKind::Exemplar));
    st.Add(QStringLiteral(", t.*, t.ID AS TID"));
    st.Add(QStringLiteral(", s.Name, s.Vorname, s.Klasse, s.PLZ, s.Strasse, s.Ort"));
    st.Add(QStringLiteral("FROM Bestand b"));
    // The lending log is left-joined, so a copy gets one row per log entry, or one row with null
    // log columns when it was never lent. The pupil join is left as well, so entries of a removed
    // pupil stay.
    st.Add(QStringLiteral("LEFT JOIN Ausleihe a ON (b.ID=a.ExemplarID)"));
    st.Add(QStringLiteral("LEFT JOIN Benutzer s ON (a.BenutzerID=s.ID)"));
    st.Add(QStringLiteral("JOIN Titel t ON (b.TitelID=t.ID)"));
    st.Add(QStringLiteral("WHERE b.ID IS NOT NULL"));
    // Since the list text is not blank, ExemplarEinzelnummern returns at least one number and the
    // OR group is never empty; each number gets its own parameter LMNr1, LMNr2 and so on.
    if (!a.einzelnummern.trimmed().isEmpty()) {
        const QList<int> numbers = ExemplarEinzelnummern(a.einzelnummern);
        QStringList terms;
        for (int i = 0; i < numbers.size(); ++i) {
            const QString name = QStringLiteral("LMNr%1").arg(i + 1);
            terms << QStringLiteral("(b.ID=:%1)").arg(name);
            st.SetParam(name, numbers.at(i));
        }
        st.Add(QStringLiteral("AND (") + terms.join(QStringLiteral(" OR ")) + QLatin1Char(')'));
    } else if (a.von < a.bis) {
        st.Add(QStringLiteral("AND (b.ID BETWEEN :LMNrVon AND :LMNrBis)"));
    } else if (a.von >= 0) {
        st.Add(QStringLiteral("AND (b.ID=:LMNrVon)"));
    }
    if (a.titelID >= 0)
        st.Add(QStringLiteral("AND (b.TitelID=:TID)"));
    st.Add(QStringLiteral("ORDER BY LMNr, a.Datum, a.Vorgang"));
    st.SetParam(QStringLiteral("LMNrVon"), a.von);
    st.SetParam(QStringLiteral("LMNrBis"), a.bis);
    st.SetParam(QStringLiteral("TID"), a.titelID);
    SetBarcodePrefixes(st, lending);
    return st;
}

namespace {

// The title conditions of the stock summary and the list of copies (titles joined as t).
void AddBestandTitelFilter(TQVPrintStatement &st, const TQVTitelFilter &f)
{
    // These are the same filters as the title directory, but on the joined title t and with other
    // parameter names (Stufe, Verlag); there is no location or series filter here.
    AddText(st, QStringLiteral("t.Schulform"), QStringLiteral("Schulform"), f.schulform);
    if (f.jahrgang >= 0) {
        st.Add(QStringLiteral("AND (t.Jahrgang_Von=:Stufe)"));
        st.SetParam(QStringLiteral("Stufe"), f.jahrgang);
    }
    AddBeschaffungsart(st, QStringLiteral("t.Beschaffungsart"), f.beschaffungsart);
    AddText(st, QStringLiteral("t.VerlagID"), QStringLiteral("Verlag"), f.verlagID);
    AddText(st, QStringLiteral("t.Fachbereich"), QStringLiteral("Fachbereich"), f.fachbereich);
    AddText(st, QStringLiteral("t.Medienart"), QStringLiteral("Medienart"), f.medienart);
    AddText(st, QStringLiteral("t.Sprache"), QStringLiteral("Sprache"), f.sprache);
}

} // namespace

TQVPrintStatement BestandsuebersichtStatement(const TQVTitelFilter &f)
{
    // One row per title and edition. The per-copy columns of a row (copy number, status, lending
    // count) stand for one copy of the group: the highest. The lending counts are counted by
    // value: L0 never lent, L1 once, L2 twice, L3 three times or more.
    TQVPrintStatement st;
    st.Add(QStringLiteral("SELECT b.TitelID, t.ID, t.Titel, MAX(b.ANZ_Ausleihen) AS ANZ_Ausleihen, "
                          "t.Systematikgruppe, t.Bestellnummer, t.Beschaffungsart, t.Jahrgang_Von, "
                          "COUNT(b.ID) AS Anzahl, MAX(b.ID) AS ID, b.Auflage, MAX(b.Status) AS Status, "
                          "t.ANZ_Bestand, t.ANZ_Ausleihe, t.ANZ_Bestellungen"));
    st.Add(QStringLiteral(", SUM(CASE WHEN b.Status = 'V' THEN 1 ELSE 0 END) AS V"));
    st.Add(QStringLiteral(", SUM(CASE WHEN b.Status = 'L' THEN 1 ELSE 0 END) AS L"));
    // With COALESCE a copy whose count was never set counts as never lent; in L1 to L3 a null
    // count matches nothing. Example: the counts 0, null, 1 and 4 give L0 2, L1 1, L2 0 and L3 1.
    st.Add(QStringLiteral(", SUM(CASE WHEN COALESCE(b.ANZ_Ausleihen, 0) <= 0 THEN 1 ELSE 0 END) AS L0"));
    st.Add(QStringLiteral(", SUM(CASE WHEN b.ANZ_Ausleihen = 1 THEN 1 ELSE 0 END) AS L1"));
    st.Add(QStringLiteral(", SUM(CASE WHEN b.ANZ_Ausleihen = 2 THEN 1 ELSE 0 END) AS L2"));
    st.Add(QStringLiteral(", SUM(CASE WHEN b.ANZ_Ausleihen >= 3 THEN 1 ELSE 0 END) AS L3"));
    st.Add(QStringLiteral("FROM Bestand b"));
    st.Add(QStringLiteral("JOIN Titel t ON (b.TitelID=t.ID)"));
    // IS DISTINCT FROM keeps copies whose status is null, which a plain <> would drop; copies with
    // status "A" are left out of the summary.
    st.Add(QStringLiteral("WHERE (b.Status IS DISTINCT FROM :StatusA)"));
    st.SetParam(QStringLiteral("StatusA"), QStringLiteral("A"));
    // Title 0 is not filtered on here, while the list of copies filters from 0 on.
    if (f.titelID > 0) {
        st.Add(QStringLiteral("AND (b.TitelID=:TID)"));
        st.SetParam(QStringLiteral("TID"), f.titelID);
    }
    AddBestandTitelFilter(st, f);
    // b.Auflage is part of the grouping, so each edition of a title is its own row; the title
    // columns are grouped so that they can be selected.
    st.Add(QStringLiteral("GROUP BY t.Systematikgruppe, b.TitelID, b.Auflage, t.ID, t.Titel, t.Bestellnummer, "
                          "t.Beschaffungsart, t.Jahrgang_Von, t.ANZ_Bestand, t.ANZ_Ausleihe, t.ANZ_Bestellungen"));
    // Within a title, the highest edition number comes first.
    st.Add(QStringLiteral("ORDER BY t.Systematikgruppe, b.TitelID, b.Auflage DESC"));
    return st;
}

TQVPrintStatement BestandslisteStatement(const TQVBestandslisteFilter &f)
{
    TQVPrintStatement st;
    st.Add(QStringLiteral("SELECT b.TitelID, t.Titel, t.Systematikgruppe, t.Bestellnummer, t.Beschaffungsart, "
                          "t.Jahrgang_Von, t.VerlagID, b.ID, b.Preis, b.Auflage, b.StandortID, b.Zugangsdatum, "
                          "b.ANZ_Ausleihen, b.BenutzerID, b.Zustand, b.Status"));
    st.Add(QStringLiteral("FROM Bestand b"));
    st.Add(QStringLiteral("JOIN Titel t ON (b.TitelID=t.ID)"));
    // A title ID of 0 or more opens the WHERE; otherwise "b.ID IS NOT NULL" provides the WHERE
    // that the AND filters need.
    if (f.titel.titelID >= 0) {
        st.Add(QStringLiteral("WHERE (b.TitelID=:TID)"));
        st.SetParam(QStringLiteral("TID"), f.titel.titelID);
    } else {
        st.Add(QStringLiteral("WHERE (b.ID IS NOT NULL)"));
    }
    AddBestandTitelFilter(st, f.titel);
    // A chosen status is matched exactly, "A" included. Without a status every copy except those
    // with status "A" is listed, copies with a null status included.
    if (FilterApplies(f.status)) {
        st.Add(QStringLiteral("AND (b.Status=:Status)"));
        st.SetParam(QStringLiteral("Status"), f.status);
    } else {
        st.Add(QStringLiteral("AND (b.Status IS DISTINCT FROM :StatusA)"));
        st.SetParam(QStringLiteral("StatusA"), QStringLiteral("A"));
    }
    if (f.auflage >= 0) {
        st.Add(QStringLiteral("AND (b.Auflage=:Auflage)"));
        st.SetParam(QStringLiteral("Auflage"), f.auflage);
    }
    if (f.ausleihen >= 0) {
        // With COALESCE, a filter of 0 also finds copies whose count was never set.
        st.Add(QStringLiteral("AND (COALESCE(b.ANZ_Ausleihen, 0)=:ANZAusleihen)"));
        st.SetParam(QStringLiteral("ANZAusleihen"), f.ausleihen);
    }
    AddText(st, QStringLiteral("b.StandortID"), QStringLiteral("Standort"), f.standort);
    // With sortAusleihen the most-lent copies of each title come first.
    if (f.sortAusleihen)
        st.Add(QStringLiteral("ORDER BY t.Systematikgruppe, b.TitelID, b.ANZ_Ausleihen DESC, b.ID"));
    else
        st.Add(QStringLiteral("ORDER BY t.Systematikgruppe, b.TitelID, b.ID"));
    return st;
}

TQVPrintStatement InventurlisteStatement()
{
    TQVPrintStatement st;
    st.Add(QStringLiteral("SELECT ID, Systematikgruppe, Titel, Bestellnummer, Beschaffungsart, VerlagID, "
                          "ANZ_Bestand, ANZ_Ausleihe"));
    st.Add(QStringLiteral("FROM Titel"));
    // Only titles of purchase kind "A" are listed.
    st.Add(QStringLiteral("WHERE Beschaffungsart=:Beschaffungsart"));
    st.Add(QStringLiteral("ORDER BY Systematikgruppe, ID"));
    st.SetParam(QStringLiteral("Beschaffungsart"), QStringLiteral("A"));
    return st;
}

TQVPrintStatement ZugangslisteStatement(const QDate &from, const QDate &to)
{
    TQVPrintStatement st;
    st.Add(QStringLiteral("SELECT t.Titel, t.Systematikgruppe, t.Bestellnummer"));
    st.Add(QStringLiteral(", b.ID, b.TitelID, b.SNR1, b.SNR2, b.StandortID, b.Zugangsdatum, b.Preis, "
                          "b.BestellscheinNr"));
    st.Add(QStringLiteral("FROM Bestand b"));
    st.Add(QStringLiteral("JOIN Titel t ON (b.TitelID=t.ID)"));
    // BETWEEN includes both end days; the routines fill in missing ends before this is called.
    st.Add(QStringLiteral("WHERE (b.Zugangsdatum BETWEEN :ADatum AND :EDatum)"));
    st.Add(QStringLiteral("ORDER BY b.Zugangsdatum, b.ID"));
    st.SetParam(QStringLiteral("ADatum"), from);
    st.SetParam(QStringLiteral("EDatum"), to);
    return st;
}

TQVPrintStatement AbgangslisteStatement(const QDate &from, const QDate &to)
{
    TQVPrintStatement st;
    st.Add(QStringLiteral("SELECT b.TitelID, t.Titel, t.Systematikgruppe, t.Bestellnummer, b.ID, b.StandortID, "
                          "b.Zugangsdatum, b.Abgangsdatum, b.ANZ_Ausleihen, b.Zustand, b.Preis"));
    st.Add(QStringLiteral("FROM Bestand b"));
    st.Add(QStringLiteral("JOIN Titel t ON (b.TitelID=t.ID)"));
    st.Add(QStringLiteral("WHERE (b.Abgangsdatum BETWEEN :ADatum AND :EDatum)"));
    st.Add(QStringLiteral("ORDER BY b.Abgangsdatum, b.ID"));
    st.SetParam(QStringLiteral("ADatum"), from);
    st.SetParam(QStringLiteral("EDatum"), to);
    return st;
}

TQVPrintStatement BestellscheinStatement(int bestellungID)
{
    TQVPrintStatement st;
    // The line total is Einzelpreis times Anzahl, computed by the database for each order line.
    // The aliases reuse the title column names ANZ_Bestellungen and Kaufpreis.
    st.Add(QStringLiteral("SELECT d.Anzahl AS ANZ_Bestellungen, d.ID, d.TID, d.Titel, d.Einzelpreis AS Kaufpreis, "
                          "(d.Einzelpreis*d.Anzahl) AS Gesamtpreis"));
    st.Add(QStringLiteral(", t.Systematikgruppe, t.VerlagID, t.Bestellnummer, t.Verfasser"));
    st.Add(QStringLiteral("FROM LMBestelldaten d"));
    st.Add(QStringLiteral("JOIN Titel t ON (d.TID=t.ID)"));
    st.Add(QStringLiteral("WHERE d.Bestellung_ID=:BestellungID"));
    // Lines are grouped by publisher, then by their position on the order.
    st.Add(QStringLiteral("ORDER BY t.VerlagID, d.DPos, d.ID"));
    st.SetParam(QStringLiteral("BestellungID"), bestellungID);
    return st;
}

// ---------------------------------------------------------------------------------------------
// Templates

TQVReportTemplate LernmittelverzeichnisTemplate(const QString &art)
{
    // Only the exact text "Bild" selects the version with pictures; any other art gets the plain
    // directory.
    if (art == QLatin1String("Bild"))
        return {TemplateFilePath(TQVFormsFolder::Lernmittellisten,
                                 QStringLiteral("Lernmittelverzeichnis mit Bildern.fr3")),
                QStringLiteral("FR3_LernmittelverzeichnisBild"), QString()};
    return {TemplateFilePath(TQVFormsFolder::Lernmittellisten, QStringLiteral("Lernmittelverzeichnis.fr3")),
            QStringLiteral("FR3_Lernmittelverzeichnis"), QString()};
}

TQVReportTemplate LernmittellistenTemplate(const QString &reportName)
{
    const auto builtin = [](const char *file, const char *res) {
        return TQVReportTemplate{TemplateFilePath(TQVFormsFolder::Lernmittellisten, QString::fromUtf8(file)),
                                 QString::fromLatin1(res), QString()};
    };
    // An empty name or one of the three known names maps to a built-in file and resource. Any
    // other name is taken as a file name in Lernmittellisten, with no resource and no title.
    if (reportName.isEmpty() || reportName == QLatin1String("Lernmittelliste"))
        return builtin("Lernmittelliste.fr3", "FR3_Lernmittelliste");
    if (reportName == QLatin1String("Lernmittelliste Einzelausleihe"))
        return builtin("Lernmittelliste Einzelausleihe.fr3", "FR3_Lernmittelliste_Einzelausleihe");
    if (reportName == QLatin1String("Lernmittelliste Paketausleihe"))
        return builtin("Lernmittelliste Paketausleihe.fr3", "FR3_Lernmittelliste_Paketausleihe");
    return {TemplateFilePath(TQVFormsFolder::Lernmittellisten, reportName), QString(), QString()};
}

bool IsSchuelerLernmittelliste(const QString &reportName)
{
    // Any name containing "Schueler" or "Schüler" counts, wherever it stands in the name.
    return reportName.startsWith(QStringLiteral("Lernmittelliste Schüler")) ||
           reportName.contains(QStringLiteral("Schueler")) || reportName.contains(QStringLiteral("Schüler"));
}

TQVReportTemplate BestellscheinTemplate(const QString &formName)
{
    const auto builtin = [](const char *file, const char *res, const char *title) {
        return TQVReportTemplate{TemplateFilePath(TQVFormsFolder::Lernmittelbestellung, QString::fromUtf8(file)),
                                 QString::fromLatin1(res), QString::fromUtf8(title)};
    };
    // An unknown form name is taken as a file name in the order folder and gets the general title
    // "Lernmittelbestellschein".
    if (formName.isEmpty() || formName == QLatin1String("Lernmittel-Bestellschein A"))
        return builtin("Lernmittelbestellschein A.fr3", "FR3_LernmittelbestellscheinA", "Lernmittelbestellschein A");
    if (formName == QLatin1String("Lernmittel-Bestellschein B"))
        return builtin("Lernmittelbestellschein B.fr3", "FR3_LernmittelbestellscheinB", "Lernmittelbestellschein B");
    if (formName == QLatin1String("Lernmittel-Bestellschein NI"))
        return builtin("Lernmittelbestellschein NI.fr3", "FR3_LernmittelbestellscheinNI",
                       "Lernmittelbestellschein Nds.");
    return {TemplateFilePath(TQVFormsFolder::Lernmittelbestellung, formName), QString(),
            QStringLiteral("Lernmittelbestellschein")};
}

void DefaultListPeriod(QDate &from, QDate &to, const QDate &today)
{
    // Only missing ends are filled: a missing start becomes the start of the school year
    // containing today, a missing end becomes today. A given range is left as it is, even with its
    // start after its end.
    if (!from.isValid())
        from = SchoolYearStart(today);
    if (!to.isValid())
        to = today;
}

// ---------------------------------------------------------------------------------------------
// Prompts

IStockReportPrompts::~IStockReportPrompts() = default;

namespace {
std::unique_ptr<IStockReportPrompts> &promptsSlot()
{
    // The slot is a function-local static, created once on first use and kept until the program
    // ends; all three prompt functions share it.
    static std::unique_ptr<IStockReportPrompts> p;
    return p;
}
} // namespace

IStockReportPrompts &StockReportPrompts()
{
    // The dialog implementation is created lazily on the first request. After
    // SetStockReportPrompts with a null pointer, the next call creates it again.
    if (!promptsSlot())
        promptsSlot() = CreateStockReportDialogs();
    return *promptsSlot();
}

void SetStockReportPrompts(std::unique_ptr<IStockReportPrompts> prompts)
{
    // Replaces the current prompts and destroys the old object, so references obtained from
    // earlier StockReportPrompts calls must not be used afterwards.
    promptsSlot() = std::move(prompts);
}

// ---------------------------------------------------------------------------------------------
// Routines

namespace {

const QString kCaption = QStringLiteral("Formular ");

void Preview(const TQVPrintStatement &st, const TQVReportTemplate &t)
{
    // A template without a title leaves ReportState().AuswahlTitel as the last routine set it.
    if (!t.title.isEmpty())
        ReportState().AuswahlTitel = t.title;
    RunPrintQueryPreview(st, kCaption, t.file, t.resource);
}

} // namespace

void PrintLernmittelverzeichnis(const QString &art)
{
    // The template is chosen before the filter dialog; asking for the filter has no cancel result,
    // so the preview always runs.
    const TQVReportTemplate t = LernmittelverzeichnisTemplate(art);
    const TQVTitelFilter f = StockReportPrompts().AskLernmittelverzeichnis();
    Preview(LernmittelverzeichnisStatement(f), t);
}

void PrintLernmittelpakete(int paketNr)
{
    // A package number of 0 or below is handed to the prompt as -1. The prompt's answer replaces
    // the argument, and an empty answer cancels.
    const std::optional<int> paket =
        StockReportPrompts().AskPaket(QStringLiteral("Lernmittelpakete"), paketNr > 0 ? paketNr : -1);
    if (!paket)
        return;
    Preview(LernmittelpaketeStatement(*paket), {QString(), QStringLiteral("FR3_Lernmittelpakete"), QString()});
}

void PrintLernmittellisten(const QString &reportName, int paketNr)
{
    SetPrintMenuNode(QStringLiteral("Lernmittellisten"));
    // Pupil lists go to the registered routine "PrintLernmittellisteSchueler" with number -1, so
    // its selection dialog opens; if no such routine is registered, the not-available message is
    // shown.
    if (IsSchuelerLernmittelliste(reportName)) {
        TQVReportCall call;
        call.routine = QStringLiteral("PrintLernmittellisteSchueler");
        call.text = reportName;
        call.number = -1;
        if (!TQVReportRoutines::Run(call))
            ShowNotAvailable(nullptr, reportName);
        return;
    }
    const TQVReportTemplate t = LernmittellistenTemplate(reportName);
    const std::optional<int> paket =
        StockReportPrompts().AskPaket(QStringLiteral("Lernmittellisten"), paketNr > 0 ? paketNr : -1);
    if (!paket)
        return;
    Preview(LernmittellistenStatement(*paket), t);
}

void PrintDatenblattTitel(int titelID)
{
    // Only a negative ID asks for a title; an ID of 0 or more is used as given.
    if (titelID < 0) {
        const std::optional<int> titel = StockReportPrompts().AskTitel(QStringLiteral("Datenblatt Titel"));
        if (!titel)
            return;
        titelID = *titel;
    }
    Preview(DatenblattTitelStatement(titelID),
            {QString(), QStringLiteral("FR3_Datenblatt_Titel"), QStringLiteral("Kornalis")});
}

void PrintDatenblattLMExemplar(int exemplarID)
{
    TQVExemplarAuswahl a;
    // A given copy sets von and bis to the same value, so DatenblattLMExemplarStatement takes its
    // single-copy branch. Example: 120 lists copy 120 with all its log entries.
    if (exemplarID >= 0) {
        a.von = exemplarID;
        a.bis = exemplarID;
    } else {
        const std::optional<TQVExemplarAuswahl> chosen =
            StockReportPrompts().AskExemplare(QStringLiteral("Datenblatt Lernmittelexemplar"));
        if (!chosen)
            return;
        a = *chosen;
    }
    Preview(DatenblattLMExemplarStatement(a, TQVReportSources::LendingValues()),
            {QString(), QStringLiteral("FR3_Datenblatt_LMExemplar"), QStringLiteral("Kornalis")});
}

void PrintBestandsuebersicht()
{
    const TQVTitelFilter f = StockReportPrompts().AskBestandsuebersicht();
    // The report title carries today's date as dd.MM.yyyy.
    Preview(BestandsuebersichtStatement(f),
            {QString(), QStringLiteral("FR3_Lernmittelbestandsuebersicht"),
             QStringLiteral("Lernmittelbestand (") + QDate::currentDate().toString(QStringLiteral("dd.MM.yyyy")) +
                 QLatin1Char(')')});
}

void PrintBestandsliste()
{
    const TQVBestandslisteFilter f = StockReportPrompts().AskBestandsliste();
    Preview(BestandslisteStatement(f), {QString(), QStringLiteral("FR3_Lernmittelbestandsliste"), QString()});
}

void PrintInventurliste()
{
    Preview(InventurlisteStatement(),
            {QString(), QStringLiteral("FR3_Lernmittelinventurliste"), QStringLiteral("Inventurliste ")});
}

void PrintZugangsliste(const QDate &from, const QDate &to)
{
    QDate a = from, e = to;
    // Missing ends of the caller's range get their defaults before the period dialog shows them;
    // cancelling ends the routine without a preview.
    DefaultListPeriod(a, e, QDate::currentDate());
    if (!StockReportPrompts().AskPeriod(a, e, QStringLiteral("Kornalis: Zugangsliste")))
        return;
    Preview(ZugangslisteStatement(a, e),
            {QString(), QStringLiteral("FR3_Lernmittelzugangsliste"), QStringLiteral("Lernmittelzugänge ")});
}

void PrintAbgangsliste(const QDate &from, const QDate &to)
{
    QDate a = from, e = to;
    DefaultListPeriod(a, e, QDate::currentDate());
    if (!StockReportPrompts().AskPeriod(a, e, QStringLiteral("Kornalis: Abgangsliste")))
        return;
    Preview(AbgangslisteStatement(a, e),
            {QString(), QStringLiteral("FR3_Lernmittelabgangsliste"), QStringLiteral("Lernmittelabgänge ")});
}

void PrintBestellschein(int bestellungID, const QString &formName)
{
    const TQVReportTemplate t = BestellscheinTemplate(formName);
    if (bestellungID < 0) {
        // Without an order ID, the last order number preselects the dialog; a database error while
        // reading it leaves 0 as the start value.
        int last = 0;
        try {
            last = LastOrderNumber();
        } catch (const kx::db::FbError &) {
            last = 0;
        }
        const std::optional<int> chosen = StockReportPrompts().AskBestellung(last);
        if (!chosen)
            return;
        bestellungID = *chosen;
    }
    // The order's header for the variables of the form (supplier, dates, discount, years)
    if (LendingParams) {
        // The header is loaded only when LendingParams exists. A database error here is swallowed,
        // and the preview still runs.
        try {
            LendingParams->GetBestelldaten(bestellungID);
        } catch (const kx::db::FbError &) {
            // the form then shows no header values; its lines are read below
        }
    }
    Preview(BestellscheinStatement(bestellungID), t);
}

void RegisterStockReportRoutines()
{
    using R = TQVReportRoutines;
    // Each entry maps a routine name to a lambda passing the call fields it needs: text as art,
    // report or form name; number as package, title, copy or order ID; from and to as the list
    // period.
    R::Register(QStringLiteral("PrintLernmittelverzeichnis"),
                [](const TQVReportCall &c) { PrintLernmittelverzeichnis(c.text); });
    R::Register(QStringLiteral("PrintLernmittelpakete"),
                [](const TQVReportCall &c) { PrintLernmittelpakete(c.number); });
    R::Register(QStringLiteral("PrintLernmittellisten"),
                [](const TQVReportCall &c) { PrintLernmittellisten(c.text, c.number); });
    R::Register(QStringLiteral("PrintDatenblattTitel"),
                [](const TQVReportCall &c) { PrintDatenblattTitel(c.number); });
    R::Register(QStringLiteral("PrintDatenblattLMExemplar"),
                [](const TQVReportCall &c) { PrintDatenblattLMExemplar(c.number); });
    R::Register(QStringLiteral("PrintBestandsuebersicht"), [](const TQVReportCall &) { PrintBestandsuebersicht(); });
    R::Register(QStringLiteral("PrintBestandsliste"), [](const TQVReportCall &) { PrintBestandsliste(); });
    R::Register(QStringLiteral("PrintInventurliste"), [](const TQVReportCall &) { PrintInventurliste(); });
    R::Register(QStringLiteral("PrintZugangsliste"),
                [](const TQVReportCall &c) { PrintZugangsliste(c.from, c.to); });
    R::Register(QStringLiteral("PrintAbgangsliste"),
                [](const TQVReportCall &c) { PrintAbgangsliste(c.from, c.to); });
    R::Register(QStringLiteral("PrintBestellschein"),
                [](const TQVReportCall &c) { PrintBestellschein(c.number, c.text); });
}
