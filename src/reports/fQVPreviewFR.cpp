/*
 * Runs a report and shows its pages in a preview. PrepareRun loads and binds the template through
 * a TQVReportRun, spools the pages into a PageSpool held in m_report, and hands that to
 * frxPreview1; the buttons then print, export to PDF or XLSX, or close. A wait cursor and info are
 * shown from construction until EndWait, which m_waiting lets take effect once only. Clicks on
 * items can toggle check boxes or edit texts in the prepared pages. The printer, file and memo
 * dialogs go through member handlers set in the constructor.
 */
#include "reports/fQVPreviewFR.h"

#include "ui_fQVPreviewFR.h"

#include "reports/designer/fReportDesigner.h"

#include "base/qvfile.h"
#include "ui/qvmessages.h"
#include "domain/qvprog.h"
#include "reports/engine/reportprepared.h"
#include "reports/engine/reportrender.h"
#include "reports/engine/reportspool.h"
#include "reports/engine/reportxlsx.h"
#include "reports/fFREditTextfeld.h"
#include "ui/printsystem.h"
#include "ui/qvfiledesktop.h"
#include "ui/screenfit.h"

#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtGui/QWheelEvent>
#include <QtPrintSupport/QPrinter>
#include <QtWidgets/QApplication>
#include <QtWidgets/QFileDialog>
#include <QtWidgets/QMenu>
#include <QtWidgets/QScrollBar>

using namespace kxreport;

namespace {

const QString kCaption = QStringLiteral("Druckvorschau");

// Empty while ProgEnv is null; used as the creator of print jobs and PDF files.
QString ProductName()
{
    return ProgEnv ? ProgEnv->PName : QString();
}

} // namespace

TfrmPreviewFR::TfrmPreviewFR(QWidget *parent) : QDialog(parent), ui(new Ui::TfrmPreviewFR)
{
    ui->setupUi(this);
    FitWindowToScreen(this); // a large window on a small screen
    // The override cursor pushed here is popped in EndWait, which m_waiting keeps to a single pop.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    ShowWaitInfo(QStringLiteral("Formular wird geladen"));
    m_waiting = true;

    pmnuVorschau = new QMenu(this);
    pmnuVorschau->setObjectName(QStringLiteral("pmnuVorschau"));
    // UpdateStatus enables this entry as the first action of the menu, so it must stay the first
    // one added.
    QAction *del = pmnuVorschau->addAction(QStringLiteral("aktuelle Seite löschen"));
    del->setObjectName(QStringLiteral("mnuSeiteLoeschen"));
    connect(del, &QAction::triggered, this, &TfrmPreviewFR::DeleteCurrentPage);

    connect(ui->btClose, &QToolButton::clicked, this, &QDialog::reject);
    connect(ui->btPrint, &QToolButton::clicked, this, &TfrmPreviewFR::PrintClick);
    connect(ui->btPDF, &QToolButton::clicked, this, &TfrmPreviewFR::PdfClick);
    connect(ui->btExport, &QToolButton::clicked, this, &TfrmPreviewFR::ExportClick);
    connect(ui->btTextEdit, &QToolButton::toggled, this, &TfrmPreviewFR::TextEditToggled);
    connect(ui->btZoom100, &QToolButton::clicked, this, [this] {
        ui->frxPreview1->setZoomMode(ReportPreviewWidget::ZoomMode::Percent);
        ui->frxPreview1->setZoomPercent(100);
    });
    connect(ui->btZoomWidth, &QToolButton::clicked, this,
            [this] { ui->frxPreview1->setZoomMode(ReportPreviewWidget::ZoomMode::PageWidth); });
    connect(ui->btZoomPage, &QToolButton::clicked, this,
            [this] { ui->frxPreview1->setZoomMode(ReportPreviewWidget::ZoomMode::WholePage); });
    connect(ui->frxPreview1, &ReportPreviewWidget::itemClicked, this, &TfrmPreviewFR::ItemClicked);
    connect(ui->frxPreview1, &ReportPreviewWidget::pageContextMenuRequested, this,
            &TfrmPreviewFR::PageContextMenu);

    // The printer, save-file, open and memo dialogs are reached only through these handlers, and
    // every caller checks that a handler is set before using it.
    AskPrinter = [this](QPrinter &printer) { return AskForPrinter(this, printer); };
    AskSaveFile = [this](const QString &caption, const QString &suggested, const QString &filter) {
        return QFileDialog::getSaveFileName(this, caption, suggested, filter);
    };
    OpenFile = [this](const QString &file) { OpenWithDesktop(file, this); };
    // Returns false on cancel and leaves text untouched; only OK writes the edited text back.
    EditMemo = [this](const QString &title, QString &text) {
        TfrmFREditTextfeld dlg(this);
        dlg.setTitle(title);
        dlg.setText(text);
        if (!dlg.execute())
            return false;
        text = dlg.text();
        return true;
    };
}

TfrmPreviewFR::~TfrmPreviewFR()
{
    // Restores the cursor if the dialog is destroyed while still waiting.
    EndWait();
    delete ui;
}

void TfrmPreviewFR::EndWait()
{
    if (!m_waiting)
        return;
    m_waiting = false;
    HideWaitInfo();
    QApplication::restoreOverrideCursor();
}

// The wait ends first so the message is not shown under the wait cursor. The text is escaped
// because the message takes markup, and its parent is the caller's window because this dialog may
// never have been shown.
void TfrmPreviewFR::ShowError(const QString &text)
{
    EndWait();
    ShowTaskMessage(parentWidget(), kCaption, text.toHtmlEscaped(), QStringLiteral("W"),
                    QStringLiteral("error"));
}

bool TfrmPreviewFR::PrepareRun(const QString &Title, const QString &aFileName, ReportDataSource *ADataSet,
                               const QString &AResName)
{
    Q_UNUSED(Title);
    setWindowTitle(kCaption);
    m_file = aFileName;
    m_art = TFormularArt::faFormular;
    // The view drops its pages before the old spool is destroyed, so it never points at freed
    // pages.
    ui->frxPreview1->setPages(nullptr);
    m_report.reset();
    m_run = std::make_unique<TQVReportRun>(ADataSet);

    QString error;
    switch (m_run->Load(aFileName, AResName, &error)) {
    // Nothing ends quietly, with only the wait ended; Failed shows the loader's error.
    case TQVReportRun::LoadResult::Nothing:
        EndWait();
        return false;
    case TQVReportRun::LoadResult::Failed:
        ShowError(error);
        return false;
    case TQVReportRun::LoadResult::Loaded:
        break;
    }
    if (!m_run->Bind(&error)) {
        ShowError(error);
        return false;
    }
    // The form kind is taken once binding has succeeded; until then it stays faFormular.
    m_art = m_run->FormularArt();
    // the pages go to a file as they are made; the view reads those it shows
    auto pages = std::make_unique<PageSpool>();
    // m_report is set only when spooling succeeds; UpdateStatus runs either way, so a failure
    // shows zero pages before the error appears.
    if (m_run->Spool(*pages, &error))
        m_report = std::move(pages);
    if (m_report)
        ui->frxPreview1->setPages(m_report.get());
    UpdateStatus();
    if (!m_report) {
        ShowError(error);
        return false;
    }
    return true;
}

bool TfrmPreviewFR::execute(const QString &Title, const QString &aFileName, ReportDataSource *ADataSet,
                            const QString &AResName)
{
    if (!PrepareRun(Title, aFileName, ADataSet, AResName))
        return false;
    const QString overflow = BarcodeOverflowText(m_run->BarcodeOverflowS(), m_run->BarcodeOverflowLM());
    // The overflow text is built from the run's two counts, and the message appears only when the
    // text is non-empty and TakeBarcodeOverflowNotice returns true.
    if (!overflow.isEmpty() && TakeBarcodeOverflowNotice())
        ShowTaskMessage(parentWidget(), QStringLiteral("Nummern ohne Barcode"), overflow, QStringLiteral("W"),
                        QString());
    setWindowState(windowState() | Qt::WindowMaximized);
    ui->frxPreview1->setFocus();
    exec();
    EndWait();
    return false;
}

void TfrmPreviewFR::executeEdit(const QString &aFileName)
{
    // An empty name, or a path that is not a file, only ends the wait.
    if (aFileName.isEmpty() || !QFileInfo(aFileName).isFile()) {
        EndWait();
        return;
    }
    m_file = aFileName;
    TfrmReportDesigner designer(parentWidget());
    const bool opened = designer.Open(aFileName);
    // The wait ends after the designer has opened the file and before its window runs.
    EndWait();
    if (opened)
        designer.exec();
}

void TfrmPreviewFR::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // The wait cursor and info go away once the window is on screen.
    EndWait();
}

void TfrmPreviewFR::wheelEvent(QWheelEvent *event)
{
    // the wheel scrolls the preview wherever the mouse is on the window
    QScrollBar *bar = ui->frxPreview1->verticalScrollBar();
    // One notch is 120 units: with singleStep 20, y = 120 moves up 60 and y = -240 moves down 120;
    // deltas under 120 divide to 0.
    bar->setValue(bar->value() - event->angleDelta().y() / 120 * bar->singleStep() * 3);
    event->accept();
}

void TfrmPreviewFR::UpdateStatus()
{
    // With no report, every status field is derived from zero pages and no warnings.
    const int pages = m_report ? m_report->pageCount() : 0;
    ui->lbStatusSeiten->setText(PreviewPageCountText(pages));
    ui->lbStatusFormular->setText(PreviewFormularText(m_file));
    const QStringList warnings = m_report ? m_report->warnings : QStringList();
    ui->lbStatusHinweise->setText(PreviewWarningsText(warnings));
    ui->lbStatusHinweise->setToolTip(PreviewWarningsToolTip(warnings));
    ui->frxPreview1->setActiveFrameColor(PreviewFrameColor(pages));
    pmnuVorschau->actions().first()->setEnabled(PreviewCanDeletePage(pages));
}

void TfrmPreviewFR::PageContextMenu(int page, const QPoint &globalPos)
{
    // A negative page leaves the current page as it is.
    if (page >= 0)
        ui->frxPreview1->setCurrentPage(page);
    pmnuVorschau->popup(globalPos);
}

void TfrmPreviewFR::DeleteCurrentPage()
{
    // The page count is checked again here because the menu entry's state is refreshed only in
    // UpdateStatus.
    if (!m_report || !PreviewCanDeletePage(m_report->pageCount()))
        return;
    m_report->deletePage(ui->frxPreview1->currentPage());
    // The view is refreshed before UpdateStatus, so the page count and the menu state match the
    // shortened report.
    ui->frxPreview1->refresh();
    UpdateStatus();
}

void TfrmPreviewFR::TextEditToggled(bool down)
{
    // Only switching the mode on shows the notice; switching it off is silent.
    if (!down)
        return;
    ShowTaskMessage(
        this, QStringLiteral("Ausdruck anpassen"),
        QStringLiteral("<b>Der Bearbeitungsmodus wurde aktiviert.</b><br><br>Sie können jetzt kleine "
                       "Änderungen am Ausdruckergebnis vornehmen, indem Sie direkt in der "
                       "Druckvorschau Texte anklicken und ändern.<br><br>Diese Änderung gilt nur für "
                       "den nachfolgenden Druck und wird nicht gespeichert."),
        QStringLiteral("I"), QString());
}

void TfrmPreviewFR::ItemClicked(int page, int item, Qt::KeyboardModifiers modifiers)
{
    const std::shared_ptr<const PreparedPage> shown = m_report ? m_report->page(page) : nullptr;
    // The page must exist and the index must lie within 0..items.size()-1; otherwise the click is
    // ignored.
    if (!shown || item < 0 || item >= int(shown->items.size()))
        return;
    const PreparedItem &it = shown->items[size_t(item)];
    // Ctrl alone means exactly Ctrl, so Ctrl+Shift counts as not pressed.
    const bool ctrlAlone = modifiers == Qt::ControlModifier;
    switch (PreviewClickAction(it, ctrlAlone, ui->btTextEdit->isChecked())) {
    case TQVPreviewClick::ToggleCheckBox:
        m_report->changePage(page, [item](PreparedPage &p) { return TogglePageCheckBox(p, item); });
        ui->frxPreview1->refresh();
        break;
    case TQVPreviewClick::EditMemo: {
        QString text = MemoTextForEditor(it.text);
        // The page changes only when EditMemo is set and the editor was closed with OK.
        if (EditMemo && EditMemo(MemoEditorTitle(it.name), text)) {
            m_report->changePage(page, [item, &text](PreparedPage &p) { return SetPageItemText(p, item, text); });
            ui->frxPreview1->refresh();
        }
        break;
    }
    case TQVPreviewClick::None:
        break;
    }
}

void TfrmPreviewFR::PrintClick()
{
    // Without a report, or when the printer dialog is cancelled, the preview just closes.
    if (m_report) {
        QPrinter printer(QPrinter::HighResolution);
        printer.setDocName(m_report->title);
        printer.setCreator(ProductName());
        if (AskPrinter && AskPrinter(printer)) {
            const QString what = QStringLiteral("Der Ausdruck");
            TQVPrintSystemJob job(printer);
            QString error;
            // The three steps run in order and stop at the first failure; all of them share error
            // for the message.
            if (!job.ready(what, &error) || !kxreport::PrintReport(*m_report, printer, &error) ||
                !job.submit(what, &error)) {
                // nothing was printed: the preview stays for another try or the PDF file
                EndWait();
                ShowPrintFailure(this, QStringLiteral("Drucken"), error);
                return;
            }
        }
    }
    accept();
}

namespace {

QString SuggestedPath(const QString &fileName)
{
    // Places the proposed name in the folder that GetFileDialogDir returns.
    return QDir(GetFileDialogDir()).filePath(fileName);
}

} // namespace

QString TfrmPreviewFR::ProposedFileName() const
{
    // a template file that is missing gave way to the embedded one: that one's name
    return PdfProposedFileName(m_art, QFileInfo(m_file).isFile() ? m_file : QString(),
                               m_report ? m_report->title : QString());
}

void TfrmPreviewFR::PdfClick()
{
    if (m_report && AskSaveFile) {
        QString file =
            AskSaveFile(QStringLiteral("PDF-Datei speichern"), SuggestedPath(ProposedFileName()),
                        QStringLiteral("PDF-Dateien (*.pdf)"));
        if (!file.isEmpty()) {
            // A name without any suffix gets .pdf: "Liste" becomes "Liste.pdf", but "Liste.txt" is
            // kept.
            if (QFileInfo(file).suffix().isEmpty())
                file += QStringLiteral(".pdf");
            QString error;
            if (kxreport::ExportPdf(*m_report, file, m_report->title, ProductName(), &error)) {
                if (OpenFile)
                    OpenFile(file);
            } else {
                ShowError(error);
            }
        }
    }
    // The preview closes after the attempt, also when no file was chosen or the export failed.
    accept();
}

void TfrmPreviewFR::ExportClick()
{
    if (m_report && AskSaveFile) {
        // The proposed name keeps its base and switches to .xlsx: "Klassenliste.pdf" gives
        // "Klassenliste.xlsx".
        const QString suggested =
            QFileInfo(ProposedFileName()).completeBaseName() + QStringLiteral(".xlsx");
        QString file = AskSaveFile(QStringLiteral("Exceldatei speichern"), SuggestedPath(suggested),
                                   QStringLiteral("Excel-Arbeitsmappen (*.xlsx)"));
        if (!file.isEmpty()) {
            // The suffix is compared without regard to case, so "Liste.XLSX" is kept and
            // "Liste.csv" becomes "Liste.csv.xlsx".
            if (QFileInfo(file).suffix().compare(QLatin1String("xlsx"), Qt::CaseInsensitive) != 0)
                file += QStringLiteral(".xlsx");
            QString error;
            if (kxreport::ExportXlsx(*m_report, file, &error)) {
                if (OpenFile)
                    OpenFile(file);
            } else {
                ShowError(error);
            }
        }
    }
    accept();
}
