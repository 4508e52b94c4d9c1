/*
 * Shows a frameless package chooser: one grid lists the packages held by TQVLMPaketAuswahl, a
 * second lists the titles of the current package. A row change in the package grid goes into the
 * rules via SetCurrent, and then only the title grid is redrawn. Execute opens the rules, fills
 * both grids, runs the modal loop and returns what the rules' Result gives for the accepted flag.
 * setViewOnly must come before Execute to shape the buttons.
 */
#include "lending/fLMPaketAuswahl.h"

#include "base/qvtext.h"
#include "domain/prompts.h"
#include "domain/qvkornalis.h"
#include "domain/workconnection.h"
#include "ui/widgethelpers.h"
#include "ui_fLMPaketAuswahl.h"

#include <QtWidgets/QHeaderView>

TfrmLMPaketAuswahl::TfrmLMPaketAuswahl(QWidget *owner)
    : QDialog(owner, Qt::Dialog | Qt::FramelessWindowHint), ui(std::make_unique<Ui::TfrmLMPaketAuswahl>())
{
    ui->setupUi(this);
    // The border comes from the style sheet because the window has no frame.
    setStyleSheet(QStringLiteral("QDialog#TfrmLMPaketAuswahl { border: 1px solid palette(dark); }"));
    ui->dgDaten->setColumnCount(int(TQVLMPaketAuswahl::PaketColumns().size()));
    ui->dgDaten->setHorizontalHeaderLabels(TQVLMPaketAuswahl::PaketColumns());
    ui->dgDaten->verticalHeader()->setVisible(false);
    ui->dgDaten->horizontalHeader()->setStretchLastSection(true);
    ui->dbgTitel->setColumnCount(2);
    ui->dbgTitel->setHorizontalHeaderLabels({QStringLiteral("TID"), QStringLiteral("Titel")});
    ui->dbgTitel->verticalHeader()->setVisible(false);
    ui->dbgTitel->horizontalHeader()->setStretchLastSection(true);

    connect(ui->btnClose, &QPushButton::clicked, this, &QDialog::accept);
    connect(ui->btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    // A double-click in either grid accepts, like OK.
    connect(ui->dgDaten, &QTableWidget::cellDoubleClicked, this, [this](int, int) { accept(); });
    connect(ui->dbgTitel, &QTableWidget::cellDoubleClicked, this, [this](int, int) { accept(); });
    // Moves within the same row, and onto the row the rules already hold, are ignored, so the
    // titles are reloaded only for a real change.
    connect(ui->dgDaten, &QTableWidget::currentCellChanged, this, [this](int row, int, int previous, int) {
        if (row == previous || row == m_rules.current)
            return;
        m_rules.SetCurrent(row);
        syncTitel();
    });
}

TfrmLMPaketAuswahl::~TfrmLMPaketAuswahl() = default;

// The rules decide whether OK is visible and what the cancel button says. In view-only mode,
// cancel becomes the default button, so Enter closes.
void TfrmLMPaketAuswahl::setViewOnly(bool viewOnly)
{
    m_rules.setViewOnly(viewOnly);
    ui->btnClose->setVisible(m_rules.okVisible());
    ui->btnCancel->setText(m_rules.cancelCaption());
    ui->btnCancel->setDefault(viewOnly);
}

int TfrmLMPaketAuswahl::Execute(int vorgabeNr)
{
    // Without LendingParams, fee management counts as on.
    const bool feeOff = LendingParams && LendingParams->LMAEntgeltverwaltungAUS;
    if (!m_rules.Open(WorkConnectionOrNull(), vorgabeNr, feeOff)) {
        // the window still opens, empty
        Prompts().Box(m_rules.error);
    }
    sync();
    const bool ok = exec() == QDialog::Accepted;
    // The accepted flag goes to Result, so accepting and cancelling can return different values.
    return m_rules.Result(ok);
}

void TfrmLMPaketAuswahl::sync()
{
    // Signals are blocked while rows are rebuilt and the current cell is set, so
    // currentCellChanged does not call SetCurrent during the rebuild.
    const QSignalBlocker block(ui->dgDaten);
    ui->dgDaten->setRowCount(int(m_rules.pakete.size()));
    const Qt::Alignment right = Qt::AlignRight | Qt::AlignVCenter;
    for (int r = 0; r < m_rules.pakete.size(); ++r) {
        const TQVPaketRow &p = m_rules.pakete.at(r);
        ui->dgDaten->setItem(r, 0, NewGridCell(QString::number(p.nr), Qt::AlignCenter));
        ui->dgDaten->setItem(r, 1, NewGridCell(p.kz));
        ui->dgDaten->setItem(r, 2, NewGridCell(CurrencyToText(p.kPreis), right));
        ui->dgDaten->setItem(r, 3, NewGridCell(CurrencyToText(p.lPreis), right));
        ui->dgDaten->setItem(r, 4, NewGridCell(p.beschreibung));
    }
    ui->dgDaten->resizeColumnsToContents();
    // The fee column is hidden when the rules say so.
    ui->dgDaten->setColumnHidden(TQVLMPaketAuswahl::kFeeColumn, m_rules.feeHidden);
    // The rules' current row is restored; -1 leaves no row current.
    if (m_rules.current >= 0)
        ui->dgDaten->setCurrentCell(m_rules.current, 0);
    syncTitel();
}

void TfrmLMPaketAuswahl::syncTitel()
{
    ui->dbgTitel->setRowCount(int(m_rules.titel.size()));
    for (int r = 0; r < m_rules.titel.size(); ++r) {
        ui->dbgTitel->setItem(r, 0, NewGridCell(QString::number(m_rules.titel.at(r).tid), Qt::AlignCenter));
        ui->dbgTitel->setItem(r, 1, NewGridCell(m_rules.titel.at(r).titel));
    }
    // Only the TID column is fitted; the title column stretches as the last section.
    ui->dbgTitel->resizeColumnToContents(0);
}
