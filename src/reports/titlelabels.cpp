#include "reports/titlelabels.h"

#include "domain/qvprog.h"
#include "reports/printdialoglists.h"
#include "reports/qvreportsource.h"
#include "reports/reportsources.h"
#include "ui/services/reportservices.h"
#include "ui/services/services.h"

#include <QtCore/QDir>
#include <QtCore/QFileInfo>

TQVPrintStatement TitleLabelStatement(int titelID, int von, int bis, const TQVReportLendingValues &lending)
{
    TQVPrintStatement st;
    st.Add(QStringLiteral("SELECT e.*"));
    st.Add(BarcodeColumnLine(QStringLiteral("e.ID"), TQVBarcodeKind::Exemplar));
    st.Add(QStringLiteral(", t.ID AS \"TID\", t.Titel, t.Untertitel, t.Systematikgruppe, t.Bestellnummer"));
    st.Add(QStringLiteral("FROM Bestand e, Titel t"));
    if (bis < 0) {
        st.Add(QStringLiteral("WHERE (e.ID=:LMIDVon)"));
    } else {
        st.Add(QStringLiteral("WHERE (e.ID BETWEEN :LMIDVon AND :LMIDBis)"));
        st.SetParam(QStringLiteral("LMIDBis"), bis);
    }
    st.SetParam(QStringLiteral("LMIDVon"), von);
    if (titelID >= 0) {
        st.Add(QStringLiteral("AND (e.TitelID=:TID)"));
        st.SetParam(QStringLiteral("TID"), titelID);
    }
    st.Add(QStringLiteral("AND (e.Status IS DISTINCT FROM :StatusA)"));
    st.Add(QStringLiteral("AND (e.TitelID=t.ID)"));
    st.Add(QStringLiteral("ORDER BY e.ID"));
    st.SetParam(QStringLiteral("StatusA"), QStringLiteral("A"));
    SetBarcodePrefixes(st, lending);
    return st;
}

void PrintEtikettenTitel(int titelID, int exemplarID)
{
    IReportServices &reports = TQVServices::Reports();
    QString templateFile;
    {
        const std::unique_ptr<IFormularAuswahlDialog> chooser = reports.CreateFormularAuswahl(nullptr);
        if (!chooser)
            return;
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
    if (!range->Execute(QFileInfo(templateFile).fileName(), titelID, std::max(0, exemplarID), 999999))
        return;
    const TQVPrintStatement st =
        TitleLabelStatement(PrintDialogNumber(range->titelIDText()), PrintDialogNumber(range->idVonText()),
                            PrintDialogNumber(range->idBisText()), TQVReportSources::LendingValues());
    QString error;
    // a statement that cannot be opened counts as no rows
    const std::unique_ptr<TQVReportSource> rows = OpenPrintStatement(st, &error);
    if (!rows || rows->rowCount() == 0) {
        ShowPlainMessage(QStringLiteral("Keine passenden Daten vorhanden."));
        return;
    }
    if (QFileInfo(templateFile).suffix().compare(QLatin1String("fr3"), Qt::CaseInsensitive) == 0)
        PreviewReportRows(QStringLiteral("Formular "), templateFile, rows.get(), QString());
}
