/*
 * Edits one category's selection list in a grid whose rows mirror TQVAuswahldatenEditRules. Each
 * command changes the rules first and then rebuilds the whole grid with fillGrid. fillGrid sets
 * m_filling, so the grid's own signals are not written back. Cell edits and row drags go the other
 * way, from the grid into the rules. execute loads the category from OptionsStore and runs the
 * dialog. After exec it calls SaveData, which writes only when the rules report a change.
 */
#include "ui/fDLGAuswahldatenDBEdit.h"

#include "domain/qveinstellungen.h"
#include "ui/qvmessages.h"

#include "ui/taskdialog.h"
#include "ui_fDLGAuswahldatenDBEdit.h"

#include <QtGui/QCloseEvent>
#include <QtGui/QKeyEvent>
#include <QtWidgets/QHeaderView>
#include <QtWidgets/QMenu>
#include <QtWidgets/QMessageBox>

TfrmDLGAuswahldatenDBEdit::TfrmDLGAuswahldatenDBEdit(QWidget *parent)
    : QDialog(parent), ui(new Ui::TfrmDLGAuswahldatenDBEdit)
{
    ui->setupUi(this);
    QPalette grey = ui->pnTop->palette();
    grey.setColor(QPalette::Window, QColor(0xd8, 0xd8, 0xd8));
    ui->pnTop->setPalette(grey);

    QTableWidget *sg = ui->sgDaten;
    sg->setColumnWidth(0, 24);
    sg->setColumnWidth(1, 120);
    // rows are dragged by their header
    sg->verticalHeader()->setVisible(true);
    sg->verticalHeader()->setSectionsMovable(true);
    // The filter catches Enter on the grid to move between cells and append rows.
    sg->installEventFilter(this);

    auto *menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("pmTools"));
    for (QAction *a :
         {ui->acSortKZ, ui->acSortBezeichnung, ui->acListeLoeschen, ui->acVorgabedaten, ui->acDrucken}) {
        menu->addAction(a);
        sg->addAction(a);
    }
    ui->btTools->setMenu(menu);

    connect(ui->acSortKZ, &QAction::triggered, this, &TfrmDLGAuswahldatenDBEdit::sortByCode);
    connect(ui->acSortBezeichnung, &QAction::triggered, this, &TfrmDLGAuswahldatenDBEdit::sortByLabel);
    connect(ui->acListeLoeschen, &QAction::triggered, this, &TfrmDLGAuswahldatenDBEdit::clearList);
    connect(ui->acDrucken, &QAction::triggered, this, &TfrmDLGAuswahldatenDBEdit::printList);
    connect(ui->btPlus, &QToolButton::clicked, this, &TfrmDLGAuswahldatenDBEdit::insertRow);
    connect(ui->btMinus, &QToolButton::clicked, this, &TfrmDLGAuswahldatenDBEdit::removeRow);
    connect(ui->btSchliessen, &QPushButton::clicked, this, &QDialog::accept);
    connect(sg, &QTableWidget::cellChanged, this, [this](int row, int column) {
        // setItem emits cellChanged too, so edits are copied into the rules only outside a
        // rebuild.
        if (!m_filling)
            m_rules.setCell(row, column, ui->sgDaten->item(row, column)->text());
    });
    connect(sg->verticalHeader(), &QHeaderView::sectionMoved, this,
            [this](int, int oldVisual, int newVisual) {
                if (m_filling)
                    return;
                // The rules take the new order first, then the grid is rebuilt with the moved row
                // current.
                m_rules.moveRow(oldVisual, newVisual);
                fillGrid(newVisual);
            });
}

TfrmDLGAuswahldatenDBEdit::~TfrmDLGAuswahldatenDBEdit()
{
    delete ui;
}

QTableWidget *TfrmDLGAuswahldatenDBEdit::grid() const
{
    return ui->sgDaten;
}

int TfrmDLGAuswahldatenDBEdit::currentRow() const
{
    return ui->sgDaten->currentRow();
}

void TfrmDLGAuswahldatenDBEdit::fillGrid(int currentRow, int currentColumn)
{
    m_filling = true;
    QTableWidget *sg = ui->sgDaten;
    QHeaderView *vh = sg->verticalHeader();
    // the header's visual order goes back to the model order: the rules hold the order
    for (int logical = 0; logical < vh->count(); ++logical) {
        const int visual = vh->visualIndex(logical);
        if (visual != logical)
            vh->moveSection(visual, logical);
    }
    sg->setRowCount(m_rules.rowCount());
    for (int r = 0; r < m_rules.rowCount(); ++r) {
        auto *fixed = new QTableWidgetItem();
        // The first column is enabled only: it cannot be edited or selected.
        fixed->setFlags(Qt::ItemIsEnabled);
        sg->setItem(r, 0, fixed);
        sg->setItem(r, TQVAuswahldatenEditRules::ColCode, new QTableWidgetItem(m_rules.rows().at(r).code));
        sg->setItem(r, TQVAuswahldatenEditRules::ColLabel, new QTableWidgetItem(m_rules.rows().at(r).label));
    }
    // The wanted row is clamped into the list, e.g. removing row 5 of 6 leaves 5 rows and the
    // cursor on row 4.
    sg->setCurrentCell(qBound(0, currentRow, m_rules.rowCount() - 1), currentColumn);
    m_filling = false;
}

void TfrmDLGAuswahldatenDBEdit::LoadData(const QString &AKategorie)
{
    m_kategorie = AKategorie;
    // Without OptionsStore the grid starts empty.
    m_rules.load(OptionsStore ? OptionsStore->AuswahldatenEntries(AKategorie) : QList<ListEntry>());
    fillGrid();
}

bool TfrmDLGAuswahldatenDBEdit::SaveData()
{
    // An unchanged list returns true without touching the database.
    if (!m_rules.modified())
        return true;
    if (!OptionsStore || !OptionsStore->IsDBOpen()) {
        ShowTaskMessage(this, QStringLiteral("Auswahldaten"),
                        AuswahlSaveFailedText(m_kategorie, QStringLiteral("Keine Verbindung zur Datenbank")),
                        QStringLiteral("W"));
        return false;
    }
    ShowWaitInfo(QStringLiteral("Auswahldaten speichern"));
    const AuswahlSaveResult result =
        SaveAuswahldaten(*OptionsStore->Connection(), m_kategorie, m_rules.entriesToSave());
    HideWaitInfo();
    if (!result.ok) {
        ShowTaskMessage(this, QStringLiteral("Auswahldaten"),
                        AuswahlSaveFailedText(m_kategorie, result.error), QStringLiteral("W"));
        return false;
    }
    // The modified flag is cleared only after success, so a failed save is tried again by the next
    // SaveData.
    m_rules.setModified(false);
    return true;
}

bool TfrmDLGAuswahldatenDBEdit::execute(const QString &AKategorie, const QString &ABezeichnung)
{
    ui->lbBezeichnung->setText(ABezeichnung);
    ui->lbKategorie->setText(AKategorie);
    LoadData(AKategorie);
    // m_closedByBox is reset before exec and set only by closeEvent. SaveData runs however exec
    // ended, and its result does not affect the return value.
    m_closedByBox = false;
    exec();
    SaveData();
    return !m_closedByBox;
}

void TfrmDLGAuswahldatenDBEdit::sortByCode()
{
    m_rules.sortByCode();
    fillGrid();
}

void TfrmDLGAuswahldatenDBEdit::sortByLabel()
{
    m_rules.sortByLabel();
    fillGrid();
}

void TfrmDLGAuswahldatenDBEdit::clearList()
{
    // No is the default button, so Enter alone does not empty the list.
    if (QMessageBox::question(this, QStringLiteral("Auswahldaten"),
                              QStringLiteral("Möchten Sie die komplette Liste löschen?"),
                              QMessageBox::Yes | QMessageBox::No, QMessageBox::No) != QMessageBox::Yes)
        return;
    m_rules.clearAll();
    fillGrid();
}

void TfrmDLGAuswahldatenDBEdit::printList()
{
    // Printing runs only after a successful save, so the printed list matches the grid.
    if (!SaveData())
        return;
    if (OptionsStore)
        OptionsStore->AuswahldatenPrint(m_kategorie);
}

void TfrmDLGAuswahldatenDBEdit::insertRow()
{
    const int row = currentRow();
    m_rules.insertBelow(row);
    // The new row comes right below the current one and becomes current.
    fillGrid(row + 1);
}

void TfrmDLGAuswahldatenDBEdit::removeRow()
{
    const int row = currentRow();
    m_rules.removeRow(row);
    // The cursor stays on the same index, clamped when the last row was removed.
    fillGrid(row);
}

void TfrmDLGAuswahldatenDBEdit::closeEvent(QCloseEvent *event)
{
    // The flag is set before the base handler closes the window, so execute sees it once exec
    // returns.
    m_closedByBox = true;
    QDialog::closeEvent(event);
}

bool TfrmDLGAuswahldatenDBEdit::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == ui->sgDaten && event->type() == QEvent::KeyPress) {
        const auto *key = static_cast<QKeyEvent *>(event);
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            // Enter moves on to the next cell; past the last row a new row is appended
            const int row = qMax(0, currentRow());
            const int column = ui->sgDaten->currentColumn();
            // Enter moves right within a row, then to the code column of the next row. In the
            // label column of the last row a row is appended, e.g. with 3 rows, Enter there on row
            // 2 appends row 3 and moves to it.
            if (column < TQVAuswahldatenEditRules::ColLabel) {
                ui->sgDaten->setCurrentCell(row, column + 1);
            } else if (row + 1 < m_rules.rowCount()) {
                ui->sgDaten->setCurrentCell(row + 1, TQVAuswahldatenEditRules::ColCode);
            } else {
                m_rules.appendRow();
                fillGrid(row + 1);
            }
            // The event is consumed, so the table does not handle Enter itself.
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

bool DLGAuswahldatenEdit(const QString &AKategorie, const QString &ABezeichnung)
{
    TfrmDLGAuswahldatenDBEdit dialog(DialogOwnerWindow(nullptr));
    return dialog.execute(AKategorie, ABezeichnung);
}
