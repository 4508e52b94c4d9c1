/*
 * Runs templates chosen by the user from the forms folders and the letters folder.
 * PrintFormularVorlage finds which forms folder holds the template, asks the matching selection
 * dialog, and builds the statement for that kind (pupils, copy labels, loan slips or material
 * lists). It then opens the rows and previews .fr3 templates. PrintBriefVorlage derives a letter
 * kind from the file name, builds a pupil statement for it and hands the SQL and its parameters to
 * the report service. Both are reachable by name through RegisterUserTemplateRoutines. ReportState
 * carries the chosen class between calls, and kAbbrechen marks a cancelled selection.
 */
#include "reports/usertemplates.h"

#include "domain/data.h"
#include "firebird/fbtable.h"
#include "ui/qvmessages.h"
#include "ui/services/reportservices.h"
#include "ui/services/services.h"
#include "reports/catalog_lending.h"
#include "reports/fSchuelerlisteAuswahl.h"
#include "reports/printdialoglists.h"
#include "reports/qvreportsource.h"
#include "reports/reportroutines.h"
#include "reports/reportstate.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QFileInfo>

namespace {

// Klasse value that BriefStatement excludes when a material list covers all pupils.
const QString kAbgang = QStringLiteral("<AB>");
// Written to ReportState().AuswahlKlasse when a pupil selection dialog is cancelled.
const QString kAbbrechen = QStringLiteral("Abbrechen");

// A field of the current row of one of the data module's shared tables, when it has one.
kx::db::FbValue CurrentField(kx::db::FbTable *table, const QString &field)
{
    // Reads only when the table is open, not empty and on a valid record. Any std::exception gives
    // a null value, so callers test isNull instead of catching.
    try {
        if (table && table->isActive() && !table->isEmpty() && table->recNo() >= 0)
            return table->field(field);
    } catch (const std::exception &) {
    }
    return kx::db::FbValue();
}

} // namespace

TQVFormularVorlage FindFormularVorlage(const QString &templateName)
{
    const QList<QPair<QString, TQVVorlagenArt>> folders = {
        {TQVFormsFolder::Schueler, TQVVorlagenArt::Schueler},
        {TQVFormsFolder::Lernmittel, TQVVorlagenArt::Lernmittel},
        {TQVFormsFolder::Leihscheine, TQVVorlagenArt::Leihscheine},
        {TQVFormsFolder::Lernmittellisten, TQVVorlagenArt::Lernmittellisten},
    };
    // The first folder holding the file wins, in this order, e.g. a name present in both Schueler
    // and Lernmittel is treated as a pupil form.
    for (const auto &f : folders) {
        const QString file = ExistingTemplateFile(f.first, templateName);
        if (!file.isEmpty())
            return {f.second, file};
    }
    // When no folder has the file, PrintFormularVorlage sees art Keine and does nothing.
    return {};
}

TQVPrintStatement PupilFormStatement(const TQVReportLendingValues &lending)
{
    TQVPrintStatement st;
    st.Add(QStringLiteral("SELECT Benutzer.*"));
    // The barcode column uses the unqualified ID because Benutzer is the only table in FROM.
    st.Add(BarcodeColumnLine(QStringLiteral("ID"), TQVBarcodeKind::Schueler));
    st.Add(QStringLiteral("FROM Benutzer"));
    SetBarcodePrefixes(st, lending);
    return st;
}

TQVPrintStatement CopyLabelStatement(int titelID, int von, int bis, const QString &einzelnummern,
                                     const TQVReportLendingValues &lending)
{
    TQVPrintStatement st;
    st.Add(QStringLiteral("SELECT b.*"));
    st.Add(BarcodeColumnLine(QStringLiteral("b.ID"), TQVBarcodeKind::Exemplar));
    st.Add(QStringLiteral(", t.ID AS \"TID\", t.Titel, t.Untertitel, t.Systematikgruppe, t.Bestellnummer"));
    st.Add(QStringLiteral("FROM Bestand b"));
    st.Add(QStringLiteral("JOIN Titel t ON (b.TitelID=t.ID)"));
    // Keeps only six-digit copy numbers, the ones a label barcode can hold.
    st.Add(QStringLiteral("WHERE b.ID<1000000"));
    const QStringList items = einzelnummern.split(QLatin1Char(','));
    if (!einzelnummern.trimmed().isEmpty()) {
        st.Add(QStringLiteral("AND ("));
        st.Add(QStringLiteral("(b.ID=:LMNr0)"));
        // The first item is always bound. Each later item whose number is negative is skipped, and
        // parameter names keep the item's index, e.g. LMNr0 and LMNr2 when the second item is
        // skipped.
        st.SetParam(QStringLiteral("LMNr0"), PrintDialogNumber(items.first()));
        for (int i = 1; i < items.size(); ++i) {
            const int nr = PrintDialogNumber(items.at(i));
            if (nr < 0)
                continue;
            const QString name = QStringLiteral("LMNr%1").arg(i);
            st.Add(QStringLiteral("OR (b.ID=:%1)").arg(name));
            st.SetParam(name, nr);
        }
        st.Add(QStringLiteral(")"));
    } else if (von < bis) {
        st.Add(QStringLiteral("AND (b.ID BETWEEN :LMIDVon AND :LMIDBis)"));
        st.SetParam(QStringLiteral("LMIDVon"), von);
        st.SetParam(QStringLiteral("LMIDBis"), bis);
    } else if (von >= 0) {
        st.Add(QStringLiteral("AND (b.ID=:LMIDVon)"));
        st.SetParam(QStringLiteral("LMIDVon"), von);
    }
    if (titelID >= 0) {
        st.Add(QStringLiteral("AND (b.TitelID=:TID)"));
        st.SetParam(QStringLiteral("TID"), titelID);
    }
    // NULL statuses are kept, as in TitleLabelStatement.
    st.Add(QStringLiteral("AND (b.Status IS DISTINCT FROM :StatusA)"));
    st.Add(QStringLiteral("ORDER BY b.ID"));
    st.SetParam(QStringLiteral("StatusA"), QStringLiteral("A"));
    SetBarcodePrefixes(st, lending);
    return st;
}

TQVPrintStatement LernmittellistenVorlageStatement()
{
    TQVPrintStatement st;
    st.Add(QStringLiteral("SELECT p.*, m.*, t.*"));
    st.Add(QStringLiteral("FROM LMP_TID p"));
    st.Add(QStringLiteral("JOIN LMP m ON (p.LMPaket=m.Nr)"));
    st.Add(QStringLiteral("JOIN Titel t ON (p.TID=t.ID)"));
    // Groups rows by package group and package, then by acquisition type, classification group and
    // title.
    st.Add(QStringLiteral("ORDER BY m.Gruppe, p.LMPaket, t.Beschaffungsart, t.Systematikgruppe, t.ID"));
    return st;
}

TQVBriefArt BriefArtFromFileName(const QString &templateName)
{
    // Backslashes become slashes so that fileName strips Windows-style folders on every platform.
    const QString name = QFileInfo(QString(templateName).replace(QLatin1Char('\\'), QLatin1Char('/'))).fileName();
    // The first match wins, so the order matters: a name containing both "Lernmittel-Ersatz" and
    // "Lernmittelliste" is an Ersatz letter. Allgemein needs the .TBV suffix, compared
    // case-insensitively, and only applies when no special name matched.
    if (name.contains(QStringLiteral("Lernmittel-Rückgabe Mahnung")))
        return TQVBriefArt::Mahnung;
    if (name.contains(QLatin1String("Lernmittel-Ersatz")))
        return TQVBriefArt::Ersatz;
    if (name.contains(QLatin1String("Lernmittelliste")))
        return TQVBriefArt::Lernmittelliste;
    if (name.contains(QStringLiteral("Gebührenbescheid")) || name.contains(QStringLiteral("Überweisung")))
        return TQVBriefArt::Gebuehrenbescheid;
    if (name.toUpper().endsWith(QLatin1String(".TBV")))
        return TQVBriefArt::Allgemein;
    return TQVBriefArt::Keine;
}

TQVPrintStatement BriefStatement(TQVBriefArt art, const TQVPrintScope &scope, const QDate &today)
{
    TQVPrintStatement st;
    switch (art) {
    case TQVBriefArt::Mahnung:
        // one row per pupil who holds at least one overdue copy
        st.Add(QStringLiteral("SELECT s.* FROM Benutzer s"));
        st.Add(QStringLiteral("WHERE EXISTS (SELECT 1 FROM Bestand b JOIN Titel t ON (b.TitelID=t.ID)"));
        st.Add(QStringLiteral(" WHERE (b.BenutzerID=s.ID) AND (b.Status=:Status) AND (b.BenutzerID>0)"));
        st.Add(QStringLiteral(" AND ("));
        // A copy is overdue if its GRDatum is set and earlier than today, or if its title has a
        // Leihdauer and the loan began more than Leihdauer*365 days ago, e.g. 730 days for
        // Leihdauer 2.
        st.Add(QStringLiteral("  ((b.GRDatum IS NOT NULL) AND (b.GRDatum<:Datum))"));
        st.Add(QStringLiteral("  OR"));
        st.Add(QStringLiteral("  ((t.Leihdauer>0) AND (b.Ausleihdatum+(t.Leihdauer*365)<:Datum))"));
        st.Add(QStringLiteral(" ))"));
        st.Add(QStringLiteral("ORDER BY s.Klasse, s.Name, s.Vorname, s.ID"));
        st.SetParam(QStringLiteral("Status"), QStringLiteral("L"));
        st.SetParam(QStringLiteral("Datum"), today);
        break;
    case TQVBriefArt::Ersatz:
        // one row per pupil who still has a retired copy bound to him
        st.Add(QStringLiteral("SELECT s.* FROM Benutzer s"));
        st.Add(QStringLiteral("WHERE EXISTS (SELECT 1 FROM Bestand b"));
        st.Add(QStringLiteral(" WHERE (b.BenutzerID=s.ID) AND (b.Status=:Status) AND (b.BenutzerID>0))"));
        st.Add(QStringLiteral("ORDER BY s.Klasse, s.Name, s.Vorname, s.ID"));
        st.SetParam(QStringLiteral("Status"), QStringLiteral("A"));
        break;
    case TQVBriefArt::Lernmittelliste:
        st.Add(QStringLiteral("SELECT * FROM Benutzer"));
        // All pupils except those whose Klasse is kAbgang. Other scopes use one of the three WHERE
        // variants (single pupil, class, marked) through AppendScopeCondition.
        if (scope.kind == TQVPrintScope::Kind::All) {
            st.Add(QStringLiteral("WHERE (Klasse IS DISTINCT FROM :KlasseAB)"));
            st.SetParam(QStringLiteral("KlasseAB"), kAbgang);
        } else {
            AppendScopeCondition(st, scope,
                                 {QStringLiteral("WHERE (ID=:SID)"), QStringLiteral("WHERE (Klasse=:Klasse)"),
                                  QStringLiteral("WHERE (M=:Markiert)")});
        }
        // Appended with AND after any of the WHERE variants; it keeps only pupils whose package
        // number is above 0.
        st.Add(QStringLiteral("AND (Lernmittelpaket>:KeinPaket)"));
        AddPupilOrder(st, scope.kind == TQVPrintScope::Kind::Pupil,
                      QStringLiteral("ORDER BY Name, Vorname, ID"));
        st.SetParam(QStringLiteral("KeinPaket"), 0);
        break;
    case TQVBriefArt::Gebuehrenbescheid:
        st.Add(QStringLiteral("SELECT * FROM Benutzer"));
        // With all pupils, and with a class or marked scope, only registered pupils are kept. A
        // single pupil is selected by ID alone, registered or not.
        if (scope.kind == TQVPrintScope::Kind::All) {
            st.Add(QStringLiteral("WHERE (LMA_Anmeldung=:Anmeldung)"));
        } else {
            AppendScopeCondition(
                st, scope,
                {QStringLiteral("WHERE (ID=:SID)"), QStringLiteral("WHERE (Klasse=:Klasse) AND (LMA_Anmeldung=:Anmeldung)"),
                 QStringLiteral("WHERE (M=:Markiert) AND (LMA_Anmeldung=:Anmeldung)")});
        }
        AddPupilOrder(st, scope.kind == TQVPrintScope::Kind::Pupil,
                      QStringLiteral("ORDER BY Klasse, Name, Vorname, ID"));
        st.SetParam(QStringLiteral("Anmeldung"), true);
        break;
    case TQVBriefArt::Allgemein:
        st.Add(QStringLiteral("SELECT * FROM Benutzer"));
        break;
    // Keine yields an empty statement; PrintBriefVorlage returns before using it.
    case TQVBriefArt::Keine:
        break;
    }
    return st;
}

// ---------------------------------------------------------------------------------------------
// Routines

void PrintFormularVorlage(const QString &templateName)
{
    const TQVFormularVorlage vorlage = FindFormularVorlage(templateName);
    if (vorlage.art == TQVVorlagenArt::Keine)
        return;
    const QString fileName = QFileInfo(vorlage.file).fileName();
    const TQVReportLendingValues lending = TQVReportSources::LendingValues();
    // Remembers the class of the current pupil record as the preset for the pupil dialog.
    if (dmData && dmData->tbBenutzer && dmData->tbBenutzer->isActive())
        ReportState().AuswahlKlasse = CurrentField(dmData->tbBenutzer, QStringLiteral("Klasse")).asString();
    // The current copy's ID presets the label dialog, or -1 when no copy is current.
    const kx::db::FbValue copy = CurrentField(dmData ? dmData->tbBestand : nullptr, QStringLiteral("ID"));
    const int firstCopy = copy.isNull() ? -1 : copy.asInt();

    TQVPrintStatement st;
    QString heading;
    switch (vorlage.art) {
    case TQVVorlagenArt::Schueler: {
        st = PupilFormStatement(lending);
        TfrmSchuelerlisteAuswahl dlg(nullptr);
        if (!dlg.Execute(fileName, ReportState().AuswahlKlasse, st)) {
            // A cancelled dialog leaves kAbbrechen in the shared class selection instead of a
            // class.
            ReportState().AuswahlKlasse = kAbbrechen;
            return;
        }
        heading = QStringLiteral("Fehler beim Drucken Schülerformulare");
        break;
    }
    case TQVVorlagenArt::Lernmittel: {
        const std::unique_ptr<ILernmittellisteAuswahlDialog> dlg = TQVServices::Reports().CreateLernmittellisteAuswahl(nullptr);
        if (!dlg)
            return;
        dlg->setHeading(QStringLiteral("Lernmitteletiketten drucken"));
        // -1 leaves the title and the upper end without a preset.
        if (!dlg->Execute(fileName, -1, firstCopy, -1))
            return;
        // A non-empty print range of single numbers is passed as einzelnummern and overrides the
        // von/bis range in CopyLabelStatement.
        st = CopyLabelStatement(PrintDialogNumber(dlg->titelIDText()), PrintDialogNumber(dlg->idVonText()),
                                PrintDialogNumber(dlg->idBisText()), dlg->druckbereichText().trimmed(), lending);
        heading = QStringLiteral("Fehler beim Drucken Etiketten");
        break;
    }
    case TQVVorlagenArt::Leihscheine:
        // Loan slips cover the scope the user picks; AuswahlTitel records the kind for the report.
        st = LeihscheinStatement(-1, ReadPrintScope(AskPrintScope(QStringLiteral("Klasse auswählen"), QString())),
                                 lending);
        ReportState().AuswahlTitel = QStringLiteral("Leihschein");
        heading = QStringLiteral("Fehler beim Drucken Leihscheine");
        break;
    case TQVVorlagenArt::Lernmittellisten:
        st = LernmittellistenVorlageStatement();
        heading = QStringLiteral("Fehler beim Drucken Lernmittellisten");
        break;
    case TQVVorlagenArt::Keine:
        return;
    }

    QString error;
    const std::unique_ptr<TQVReportSource> rows = OpenPrintStatement(st, &error);
    // The warning with the escaped error text is followed by the "no data" message as well,
    // because a null source also fails the next check.
    if (!rows)
        ShowTaskMessage(nullptr, heading, error.toHtmlEscaped(), QStringLiteral("W"), QStringLiteral("signal"));
    if (!rows || rows->rowCount() == 0) {
        ShowPlainMessage(QStringLiteral("Keine passenden Daten vorhanden."));
        return;
    }
    // the pupils and loan slips come in class order: a pupil list keeps its class groups
    ReportState().KlassenTrennen = true;
    // Only .fr3 templates (case-insensitive) are previewed; any other suffix ends here without a
    // message.
    if (QFileInfo(vorlage.file).suffix().toLower() == QLatin1String("fr3"))
        PreviewReportRows(QStringLiteral("Formular "), vorlage.file, rows.get(), QString());
}

void PrintBriefVorlage(const QString &templateName)
{
    const QString file = TemplateFilePath(TQVFormsFolder::BriefeUndDrucksachen, templateName);
    // Lets pending events be handled before the scope dialogs and printing start.
    QCoreApplication::processEvents();
    const TQVBriefArt art = BriefArtFromFileName(templateName);
    TQVPrintStatement st;
    switch (art) {
    case TQVBriefArt::Mahnung:
    case TQVBriefArt::Ersatz:
        // These kinds ask for no scope; BriefStatement ignores it for them and uses today's date
        // for the overdue test.
        st = BriefStatement(art, TQVPrintScope(), QDate::currentDate());
        break;
    case TQVBriefArt::Lernmittelliste:
        st = BriefStatement(art, ReadPrintScope(AskPrintScope(QStringLiteral("Lernmittelliste"), QString())),
                            QDate::currentDate());
        break;
    case TQVBriefArt::Gebuehrenbescheid:
        st = BriefStatement(art, ReadPrintScope(AskPrintScope(QStringLiteral("Schüler auswählen"), QString())),
                            QDate::currentDate());
        break;
    case TQVBriefArt::Allgemein: {
        st = BriefStatement(art, TQVPrintScope(), QDate::currentDate());
        TfrmSchuelerlisteAuswahl dlg(nullptr);
        dlg.SetHeading(QStringLiteral("Briefe und Drucksachen"));
        // The dialog gets the statement built just above; cancelling stores kAbbrechen as the
        // selected class.
        if (!dlg.Execute(QStringLiteral("- Textverarbeitung"), ReportState().AuswahlKlasse, st)) {
            ReportState().AuswahlKlasse = kAbbrechen;
            return;
        }
        break;
    }
    case TQVBriefArt::Keine:
        return;
    }
    // The report service receives the template path, the statement's SQL and its bound parameters
    // separately.
    TQVServices::Reports().PrintWPTReportQY(file, st.Sql(), st.BoundParams(), QString());
}

void RegisterUserTemplateRoutines()
{
    // The registered name is the routine's key; the call's text carries the template name.
    TQVReportRoutines::Register(QStringLiteral("PrintFormularVorlage"),
                                [](const TQVReportCall &c) { PrintFormularVorlage(c.text); });
    TQVReportRoutines::Register(QStringLiteral("PrintBriefVorlage"),
                                [](const TQVReportCall &c) { PrintBriefVorlage(c.text); });
}
