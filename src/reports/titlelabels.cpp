/*
 * Prints barcode labels for the copies of one title. PrintEtikettenTitel runs the steps in order
 * and returns at any cancel: template chooser, copy-range dialog, statement, warning about
 * unreachable numbers, opening the rows, then preview. TitleLabelStatement builds the query over
 * copies joined with their title. CopiesBeyondLabels separately looks up copies numbered above
 * kMaxLabelNumber, and BeyondLabelsText words them into the warning.
 */
#include "reports/titlelabels.h"

#include "domain/data.h"
#include "domain/qvprog.h"
#include "firebird/fbquery.h"
#include "ui/qvmessages.h"
#include "reports/fQVPreviewFR.h"
#include "ui/taskdialog.h"
#include "reports/printdialoglists.h"
#include "reports/qvreportsource.h"
#include "reports/reportsources.h"
#include "ui/services/reportservices.h"
#include "ui/services/services.h"

#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtWidgets/QApplication>

TQVPrintStatement TitleLabelStatement(int titelID, int von, int bis, const TQVReportLendingValues &lending)
{
    TQVPrintStatement st;
    st.Add(QStringLiteral("SELECT e.*"));
    st.Add(BarcodeColumnLine(QStringLiteral("e.ID"), TQVBarcodeKind::Exemplar));
    st.Add(QStringLiteral(", t.ID AS \"TID\", t.Titel, t.Untertitel, t.Systematikgruppe, t.Bestellnummer"));
    st.Add(QStringLiteral("FROM Bestand e, Titel t"));
    // A negative bis selects the single copy von, e.g. von 120 with bis -1 gives e.ID=120;
    // otherwise both ends of the range are inclusive.
    if (bis < 0) {
        st.Add(QStringLiteral("WHERE (e.ID=:LMIDVon)"));
    } else {
        st.Add(QStringLiteral("WHERE (e.ID BETWEEN :LMIDVon AND :LMIDBis)"));
        st.SetParam(QStringLiteral("LMIDBis"), bis);
    }
    st.SetParam(QStringLiteral("LMIDVon"), von);
    // A negative titelID leaves the title unrestricted.
    if (titelID >= 0) {
        st.Add(QStringLiteral("AND (e.TitelID=:TID)"));
        st.SetParam(QStringLiteral("TID"), titelID);
    }
    // IS DISTINCT FROM also keeps copies whose Status is NULL, which a plain <> would drop.
    st.Add(QStringLiteral("AND (e.Status IS DISTINCT FROM :StatusA)"));
    // The join is made in WHERE because FROM lists both tables with a comma.
    st.Add(QStringLiteral("AND (e.TitelID=t.ID)"));
    st.Add(QStringLiteral("ORDER BY e.ID"));
    st.SetParam(QStringLiteral("StatusA"), QStringLiteral("A"));
    SetBarcodePrefixes(st, lending);
    return st;
}

QList<int> CopiesBeyondLabels(int titelID)
{
    QList<int> out;
    // Without a data module or a connection, the result is an empty list, the same as "no such
    // copies", so no warning is shown.
    if (!dmData || !dmData->DataBase().isConnected())
        return out;
    try {
        kx::db::FbQuery q(dmData->DataBase());
        // Fetches eleven rows, one more than BeyondLabelsText lists, so that it can tell when more
        // than ten exist.
        q.addSql(QStringLiteral("SELECT FIRST 11 ID FROM Bestand WHERE (ID > :MaxNr)"));
        if (titelID >= 0) {
            q.addSql(QStringLiteral("AND (TitelID=:TID)"));
            q.setParam(QStringLiteral("TID"), titelID);
        }
        q.addSql(QStringLiteral("AND (Status IS DISTINCT FROM :StatusA) ORDER BY ID"));
        q.setParam(QStringLiteral("MaxNr"), kMaxLabelNumber);
        q.setParam(QStringLiteral("StatusA"), QStringLiteral("A"));
        q.open();
        for (; !q.eof(); q.next())
            out << q.field(0).asInt();
    } catch (const kx::db::FbError &) {
        // A database error also gives an empty list, so the caller skips the warning instead of
        // failing the print.
        out.clear();
    }
    return out;
}

QString BeyondLabelsText(const QList<int> &copies)
{
    QStringList numbers;
    // At most ten numbers are listed; with 11 copies, the first ten are shown followed by " und
    // weitere".
    for (int i = 0; i < copies.size() && i < 10; ++i)
        numbers << QString::number(copies.at(i));
    QString list = numbers.join(QStringLiteral(", "));
    if (copies.size() > 10)
        list += QStringLiteral(" und weitere");
    return QStringLiteral("Ein Etikett kann nur Lernmittel-Nummern bis %1 als Barcode tragen (sechs Stellen). Für "
                          "diese Exemplare wird kein Etikett gedruckt:<br><br>Lernmittel-Nr.: <b>%2</b>")
        .arg(kMaxLabelNumber)
        .arg(list);
}

void PrintEtikettenTitel(int titelID, int exemplarID)
{
    IReportServices &reports = TQVServices::Reports();
    QString templateFile;
    {
        // The chooser lives in its own block, so it is destroyed before the range dialog opens.
        const std::unique_ptr<IFormularAuswahlDialog> chooser = reports.CreateFormularAuswahl(nullptr);
        if (!chooser)
            return;
        // Without ProgEnv the root is empty, and the chooser starts at the relative "Lernmittel"
        // path.
        const QString root = ProgEnv ? ProgEnv->TemplateDir() : QString();
        chooser->setRootDir(QDir(root).filePath(TQVFormsFolder::Lernmittel));
        if (!chooser->Execute(QString(), QString()))
            return;
        templateFile = chooser->fileName();
    }
    if (templateFile.isEmpty())
        return;
    const std::unique_ptr<ILernmittellisteAuswahlDialog> range = reports.CreateLernmittellisteAuswahl(nullptr);
    if (!range)
        return;
    range->setHeading(QStringLiteral("Lernmitteletiketten drucken"));
    // Presets: the title, the selected copy (a negative id becomes 0) and 999999 as the upper end.
    if (!range->Execute(QFileInfo(templateFile).fileName(), titelID, std::max(0, exemplarID), 999999))
        return;
    const int tid = PrintDialogNumber(range->titelIDText());
    const int von = PrintDialogNumber(range->idVonText());
    const int bis = PrintDialogNumber(range->idBisText());
    const TQVPrintStatement st = TitleLabelStatement(tid, von, bis, TQVReportSources::LendingValues());
    // the copies the range cannot reach because their numbers have more than six digits
    if (bis >= kMaxLabelNumber) {
        const QList<int> beyond = CopiesBeyondLabels(tid);
        if (!beyond.isEmpty())
            ShowTaskMessage(nullptr, QStringLiteral("Nummern ohne Barcode"), BeyondLabelsText(beyond), QStringLiteral("W"));
    }
    QString error;
    // a statement that cannot be opened counts as no rows
    const std::unique_ptr<TQVReportSource> rows = OpenPrintStatement(st, &error);
    if (!rows || rows->rowCount() == 0) {
        ShowPlainMessage(QStringLiteral("Keine passenden Daten vorhanden."));
        return;
    }
    // A template that is not .fr3 (case-insensitive) prints nothing, without a message, and only
    // after the data check.
    if (QFileInfo(templateFile).suffix().compare(QLatin1String("fr3"), Qt::CaseInsensitive) != 0)
        return;
    // When a preview hook is installed, the rows go through PreviewReportRows instead of the modal
    // dialog below.
    if (TQVReportRoutines::GetPreviewHook()) {
        PreviewReportRows(QStringLiteral("Formular "), templateFile, rows.get(), QString());
        return;
    }
    // over the window it was asked from (the title data sheet), not beside it
    QWidget *owner = QApplication::activeModalWidget();
    // Falls back to DialogOwnerWindow when no modal window is active.
    TfrmPreviewFR preview(owner ? owner : DialogOwnerWindow(nullptr));
    preview.execute(QStringLiteral("Formular "), templateFile, rows.get(), QString());
}
