/*
 * Previews the text block list in a modal dialog with three filter boxes (collection, area, rating
 * 0 to 9) above the report, plus printing, PDF export, zoom and page deletion. The boxes and the
 * global TextBlockStore mirror each other. fillFilters copies the store's collection, area and
 * rating into the boxes with their signals blocked. runList copies the boxes back into the store,
 * reads the rows with the store's filter and lays out a new report. prepare runs these two in that
 * order; choosing a collection first reloads the store's areas. The dialog owns the report, and
 * the preview only gets its pointer.
 */
#include "reports/textblocks/fTBPreviewFR.h"
#include "domain/dataerror.h"

#include "base/qvfile.h"
#include "reports/previewcommands.h"
#include "domain/qvprog.h"
#include "firebird/fberror.h"
#include "reports/engine/reportpreview.h"
#include "reports/engine/reportrender.h"
#include "ui/qvmessages.h"
#include "ui/taskdialog.h"

#include "ui_fTBPreviewFR.h"
#include "ui/screenfit.h"

#include <QtCore/QSignalBlocker>
#include <QtWidgets/QLabel>
#include <QtWidgets/QMenu>

using kxreport::ReportPreviewWidget;

namespace {

// "<alle>" is the first area entry and means no area filter; runList recognises it by its index 0,
// not by its text.
const QString &alle()
{
    static const QString s = QStringLiteral("<alle>");
    return s;
}

// Without ProgEnv the program name and version stay empty. Group label, area and collection are
// read from the store's current state, so runList writes them there before calling this.
TQVTextBlockListInfo currentInfo()
{
    TQVTextBlockListInfo info;
    if (ProgEnv) {
        info.programName = ProgEnv->PName;
        info.programVersion = ProgEnv->PVersion;
    }
    info.gruppenbezeichnung = TextBlockStore->Gruppenbezeichnung;
    info.area = TextBlockStore->ABereich;
    info.collection = TextBlockStore->ASammlungID;
    info.heute = QDate::currentDate();
    return info;
}

} // namespace

TfrmTBPreviewFR::TfrmTBPreviewFR(QWidget *parent) : QDialog(parent), ui(new Ui::TfrmTBPreviewFR)
{
    ui->setupUi(this);
    FitWindowToScreen(this); // a large window on a small screen
    m_preview = new ReportPreviewWidget(ui->pnPreview);
    m_preview->setObjectName(QStringLiteral("frxPreview1"));
    ui->layPreview->addWidget(m_preview);
    m_panel0 = new QLabel(this);
    m_panel1 = new QLabel(this);
    ui->StatusBar->addWidget(m_panel0, 1);
    ui->StatusBar->addWidget(m_panel1, 1);
    // The rating box holds 0 to 9 in order, so its index equals the rating; fillFilters and
    // runList rely on that.
    for (int i = 0; i <= 9; ++i)
        ui->cbTBWertung->addItem(QString::number(i));

    connect(ui->btSchliessen, &QPushButton::clicked, this, &QDialog::reject);
    connect(ui->btZoom100, &QPushButton::clicked, this, [this]() { m_preview->setZoomPercent(100); });
    connect(ui->btZoomSeitenbreite, &QPushButton::clicked, this,
            [this]() { m_preview->setZoomMode(ReportPreviewWidget::ZoomMode::PageWidth); });
    connect(ui->btZoomGanzeSeite, &QPushButton::clicked, this,
            [this]() { m_preview->setZoomMode(ReportPreviewWidget::ZoomMode::WholePage); });
    connect(ui->btPDF, &QPushButton::clicked, this, [this]() {
        if (exportPdf())
            accept();
    });
    connect(ui->btDrucken, &QPushButton::clicked, this, [this]() {
        // Printing is refused for a missing report and also for one with zero pages.
        if (!m_report || m_report->pageCount() == 0)
            return;
        if (PrintPreviewReport(this, *m_report))
            accept();
    });
    connect(ui->acSeiteLoeschen, &QAction::triggered, this, &TfrmTBPreviewFR::deleteCurrentPage);
    connect(m_preview, &ReportPreviewWidget::pageContextMenuRequested, this, [this](int, const QPoint &pos) {
        QMenu menu(this);
        menu.addAction(ui->acSeiteLoeschen);
        menu.exec(pos);
    });
    connect(m_preview, &ReportPreviewWidget::currentPageChanged, this, [this](int) { updateState(); });
    // a click on the collection refreshes the areas first; any filter runs the list again
    connect(ui->cbSammlung, &QComboBox::activated, this, [this](int) {
        bool ok = false;
        const int n = ui->cbSammlung->currentText().toInt(&ok);
        TextBlockStore->ASammlungID = ok ? n : 1;
        TextBlockStore->SetFachbereiche();
        fillFilters();
        runList();
    });
    connect(ui->cbBereich, &QComboBox::activated, this, [this](int) { runList(); });
    connect(ui->cbTBWertung, &QComboBox::activated, this, [this](int) { runList(); });
}

TfrmTBPreviewFR::~TfrmTBPreviewFR()
{
    delete ui;
}

void TfrmTBPreviewFR::fillFilters()
{
    // Signals are blocked while the boxes are cleared and refilled, so none of these changes
    // starts a handler.
    const QSignalBlocker b1(ui->cbSammlung), b2(ui->cbBereich), b3(ui->cbTBWertung);
    TQVTextbausteine &store = *TextBlockStore;
    ui->cbSammlung->clear();
    ui->cbSammlung->addItems(TextBlockListCollections(store.Sammlungen));
    const int s = ui->cbSammlung->findText(QString::number(store.ASammlungID));
    // A collection missing from the list selects the first entry.
    ui->cbSammlung->setCurrentIndex(s >= 0 ? s : 0);
    ui->cbBereich->clear();
    ui->cbBereich->addItem(alle());
    ui->cbBereich->addItems(store.Bereiche);
    // An empty stored area, or one not in the list, selects "<alle>" at index 0.
    const int a = store.ABereich.isEmpty() ? -1 : ui->cbBereich->findText(store.ABereich);
    ui->cbBereich->setCurrentIndex(a >= 0 ? a : 0);
    // The stored rating is clamped to 0..9; e.g. 12 shows as 9, and the next runList stores 9
    // back.
    ui->cbTBWertung->setCurrentIndex(qBound(0, store.AWertung, 9));
}

void TfrmTBPreviewFR::runList()
{
    TQVTextbausteine &store = *TextBlockStore;
    // Index 0 ("<alle>") or no selection (-1) stores an empty area.
    store.ABereich = ui->cbBereich->currentIndex() <= 0 ? QString() : ui->cbBereich->currentText();
    store.AWertung = ui->cbTBWertung->currentIndex();
    bool ok = false;
    const int n = ui->cbSammlung->currentText().toInt(&ok);
    // Same fallback to collection 1 as in the collection handler.
    store.ASammlungID = ok ? n : 1;
    const TQVTextBlockFilter filter = store.CurrentFilter();
    QList<TQVTextBlockRow> rows;
    try {
        rows = store.Rows(filter);
    } catch (const kx::db::FbError &e) {
        // After a read error the list goes on with no rows, so the preview is cleared.
        ShowTaskMessage(this, QStringLiteral("Textbausteinliste"), DataReadErrorContent(e), QStringLiteral("W"));
    }
    m_rows = int(rows.size());
    // The old report is dropped first; with no rows no new one is made and the preview gets null.
    m_report.reset();
    if (!rows.isEmpty()) {
        QString error;
        m_report = PrepareTextBlockList(rows, currentInfo(), &error);
        // A failed layout shows its error and leaves m_report null.
        if (!m_report)
            ShowTaskMessage(this, QStringLiteral("Druckvorschau"), error.toHtmlEscaped(), QStringLiteral("E"));
    }
    m_preview->setReport(m_report.get());
    // Every run resets the zoom to page width.
    m_preview->setZoomMode(ReportPreviewWidget::ZoomMode::PageWidth);
    updateState();
}

void TfrmTBPreviewFR::updateState()
{
    const int pages = m_report ? m_report->pageCount() : 0;
    m_preview->setActiveFrameColor(TextBlockListFrameColor(pages));
    m_panel0->clear();
    // The first panel stays empty; the second shows the rows read, e.g. "12 Textbausteine".
    m_panel1->setText(QString::number(m_rows) + QStringLiteral(" Textbausteine"));
    ui->acSeiteLoeschen->setEnabled(pages > 1);
}

QString TfrmTBPreviewFR::statusText() const
{
    return m_panel1->text();
}

bool TfrmTBPreviewFR::deleteCurrentPage()
{
    if (!m_report || !DeleteShownPage(*m_report, *m_preview))
        return false;
    updateState();
    return true;
}

bool TfrmTBPreviewFR::exportPdf()
{
    // Like printing, the export needs at least one page.
    if (!m_report || m_report->pageCount() == 0)
        return false;
    return ExportPreviewPdf(this, *m_report, QStringLiteral("Textbausteine.pdf"), QStringLiteral("Textbausteinsammlung"), PdfFileDialog, OpenFile);
}

void TfrmTBPreviewFR::prepare()
{
    // The area tooltip uses the store's group label.
    ui->cbBereich->setToolTip(QStringLiteral("Auswahl ") + TextBlockStore->Gruppenbezeichnung);
    fillFilters();
    runList();
}

int TfrmTBPreviewFR::execute()
{
    prepare();
    exec();
    // execute always returns 0; the dialog's result is not used.
    return 0;
}

void TfrmTBPreviewFR::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Focus goes to the preview once the dialog is shown, so keyboard input reaches the report.
    m_preview->setFocus();
}

void ShowTextBlockListPreview()
{
    // Without a text block store the preview does not open.
    if (!TextBlockStore)
        return;
    TfrmTBPreviewFR dialog(DialogOwnerWindow(nullptr));
    dialog.execute();
}
