/*
 * Shows the settings print in a modal preview dialog with printing, PDF export, three zoom levels
 * and deletion of the shown page. execute, or ShowEinstellungenPreview through it, first lays the
 * rows out through prepare, which hands the prepared report to the preview widget; the dialog is
 * shown only after that. The dialog owns the report in m_report and gives the preview only a raw
 * pointer, so setReport must follow every change of m_report. updateState recomputes the frame
 * colour, the page and row texts and whether a page may be deleted; it runs after preparing, after
 * each page change and after each deletion.
 */
#include "reports/settings/fQVAuswahldatenDBPrint.h"

#include "base/qvfile.h"
#include "reports/previewcommands.h"
#include "ui/qvmessages.h"
#include "ui/taskdialog.h"
#include "reports/engine/reportpreview.h"
#include "reports/engine/reportrender.h"

#include "ui_fQVAuswahldatenDBPrint.h"
#include "ui/screenfit.h"

#include <QtWidgets/QLabel>
#include <QtWidgets/QMenu>

using kxreport::ReportPreviewWidget;

TfrmQVAuswahldatenDBPrint::TfrmQVAuswahldatenDBPrint(QWidget *parent)
    : QDialog(parent), ui(new Ui::TfrmQVAuswahldatenDBPrint)
{
    ui->setupUi(this);
    FitWindowToScreen(this); // a large window on a small screen
    // The preview is created in code and placed into the layout of the designer's panel.
    m_preview = new ReportPreviewWidget(ui->pnPreview);
    m_preview->setObjectName(QStringLiteral("Preview"));
    ui->layPreview->addWidget(m_preview);
    m_pages = new QLabel(this);
    m_count = new QLabel(this);
    ui->StatusBar->addWidget(m_pages, 1);
    ui->StatusBar->addWidget(m_count, 1);

    connect(ui->btSchliessen, &QPushButton::clicked, this, &QDialog::reject);
    connect(ui->btZoom100, &QPushButton::clicked, this, [this]() { m_preview->setZoomPercent(100); });
    connect(ui->btZoomSeitenbreite, &QPushButton::clicked, this,
            [this]() { m_preview->setZoomMode(ReportPreviewWidget::ZoomMode::PageWidth); });
    connect(ui->btZoomGanzeSeite, &QPushButton::clicked, this,
            [this]() { m_preview->setZoomMode(ReportPreviewWidget::ZoomMode::WholePage); });
    // A successful export closes the dialog as accepted; when exportPdf returns false, as it does
    // without a report, the dialog stays open.
    connect(ui->btPDF, &QPushButton::clicked, this, [this]() {
        if (exportPdf())
            accept();
    });
    // Without a prepared report there is nothing to print; a completed print closes the dialog as
    // accepted.
    connect(ui->btDrucken, &QPushButton::clicked, this, [this]() {
        if (!m_report)
            return;
        if (PrintPreviewReport(this, *m_report))
            accept();
    });
    connect(ui->acSeiteLoeschen, &QAction::triggered, this, &TfrmQVAuswahldatenDBPrint::deleteCurrentPage);
    // The context menu holds only the page-delete action, whose enabled state updateState keeps in
    // step with the page count.
    connect(m_preview, &ReportPreviewWidget::pageContextMenuRequested, this, [this](int, const QPoint &pos) {
        QMenu menu(this);
        menu.addAction(ui->acSeiteLoeschen);
        menu.exec(pos);
    });
    connect(m_preview, &ReportPreviewWidget::currentPageChanged, this, [this](int) { updateState(); });
}

TfrmQVAuswahldatenDBPrint::~TfrmQVAuswahldatenDBPrint()
{
    delete ui;
}

bool TfrmQVAuswahldatenDBPrint::prepare(const QList<TQVEinstellungRow> &rows,
                                        const TQVEinstellungenPrintInfo &info, QString *error)
{
    m_report = PrepareEinstellungenReport(rows, info, error);
    // m_rows counts the input rows, not laid-out ones, so the row count is shown even when layout
    // failed.
    m_rows = int(rows.size());
    m_preview->setReport(m_report.get());
    m_preview->setZoomMode(ReportPreviewWidget::ZoomMode::PageWidth);
    updateState();
    return m_report != nullptr;
}

void TfrmQVAuswahldatenDBPrint::updateState()
{
    // No report counts as zero pages and leaves the page text empty; currentPage is zero-based,
    // e.g. index 1 of 3 pages shows "Seite 2 von 3".
    const int pages = m_report ? m_report->pageCount() : 0;
    m_preview->setActiveFrameColor(EinstellungenFrameColor(pages));
    m_pages->setText(pages ? QStringLiteral("Seite %1 von %2").arg(m_preview->currentPage() + 1).arg(pages)
                           : QString());
    m_count->setText(EinstellungenCountText(m_rows));
    // Deletion needs at least two pages, so the last remaining page can never be removed.
    ui->acSeiteLoeschen->setEnabled(pages > 1);
}

QString TfrmQVAuswahldatenDBPrint::statusText() const
{
    return m_count->text();
}

bool TfrmQVAuswahldatenDBPrint::deleteCurrentPage()
{
    // The state is refreshed only when DeleteShownPage actually removed the shown page.
    if (!m_report || !DeleteShownPage(*m_report, *m_preview))
        return false;
    updateState();
    return true;
}

bool TfrmQVAuswahldatenDBPrint::exportPdf()
{
    if (!m_report)
        return false;
    return ExportPreviewPdf(this, *m_report, QStringLiteral("Einstellungen.pdf"), QStringLiteral("Einstellungen"), PdfFileDialog, OpenFile);
}

bool TfrmQVAuswahldatenDBPrint::execute(const QList<TQVEinstellungRow> &rows)
{
    QString error;
    // The report is prepared before exec, so a failed layout shows its error and the dialog never
    // opens.
    if (!prepare(rows, CurrentEinstellungenPrintInfo(), &error)) {
        ShowTaskMessage(this, QStringLiteral("Druckvorschau"), error.toHtmlEscaped(), QStringLiteral("E"));
        return false;
    }
    setWindowState(windowState() | Qt::WindowMaximized);
    // The result of exec is ignored; true only means the report could be laid out.
    exec();
    return true;
}

void ShowEinstellungenPreview(const QList<TQVEinstellungRow> &rows)
{
    // The result of execute is not needed here because execute already showed any error.
    TfrmQVAuswahldatenDBPrint dialog(DialogOwnerWindow(nullptr));
    dialog.execute(rows);
}
