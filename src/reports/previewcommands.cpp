/*
 * Carries out the preview window's page removal, PDF export and printing on a prepared report.
 * Each command returns whether it did anything, and reports a failure in a message box instead of
 * to the caller.
 */
#include "reports/previewcommands.h"

#include "base/qvfile.h"
#include "reports/engine/reportprepared.h"
#include "reports/engine/reportpreview.h"
#include "reports/engine/reportrender.h"
#include "ui/printsystem.h"
#include "ui/qvfiledesktop.h"
#include "ui/qvmessages.h"

#include <QtPrintSupport/QPrinter>
#include <QtWidgets/QFileDialog>

bool DeleteShownPage(kxreport::PreparedReport &report, kxreport::ReportPreviewWidget &preview)
{
    // A one-page report keeps its page, so the preview is never left without a page.
    if (report.pageCount() < 2)
        return false;
    const int page = preview.currentPage();
    if (!report.deletePage(page))
        return false;
    preview.refresh();
    // After removing, e.g., the last of three pages (index 2), pageCount is 2 and the preview
    // moves to index 1. Otherwise it stays at the same index, which now shows the page that
    // followed.
    preview.setCurrentPage(qMin(page, report.pageCount() - 1));
    return true;
}

bool ExportPreviewPdf(QWidget *owner, const kxreport::PreparedReport &report, const QString &fileName,
                      const QString &title, const std::function<QString(const QString &proposed)> &pickFile,
                      const std::function<void(const QString &file)> &open)
{
    const QString proposed = JoinPath(GetFileDialogDir(), fileName);
    // The injected picker lets the export run without the dialog. An empty file name from either
    // source means cancelled.
    const QString file = pickFile ? pickFile(proposed)
                                  : QFileDialog::getSaveFileName(owner, QStringLiteral("PDF"), proposed,
                                                                 QStringLiteral("PDF-Dateien (*.pdf)"));
    if (file.isEmpty())
        return false;
    QString error;
    if (!kxreport::ExportPdf(report, file, title, report.creator, &error)) {
        ShowTaskMessage(owner, QStringLiteral("PDF"), error.toHtmlEscaped(), QStringLiteral("E"));
        return false;
    }
    if (open)
        open(file);
    else
        OpenWithDesktop(file, owner);
    return true;
}

bool PrintPreviewReport(QWidget *owner, const kxreport::PreparedReport &report)
{
    QPrinter printer(QPrinter::HighResolution);
    printer.setDocName(report.title);
    if (!AskForPrinter(owner, printer))
        return false;
    const QString what = QStringLiteral("Der Ausdruck");
    TQVPrintSystemJob job(printer);
    QString error;
    // The three steps run in order and stop at the first failure, so the error shown is the one
    // from the step that failed.
    if (!job.ready(what, &error) || !kxreport::PrintReport(report, printer, &error) || !job.submit(what, &error)) {
        ShowPrintFailure(owner, QStringLiteral("Drucken"), error);
        return false;
    }
    return true;
}
