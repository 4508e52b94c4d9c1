/*
 * Lets the user tick entries of one category's selection list and returns the text m_rules builds
 * from the ticks. The grid only mirrors m_rules: tick clicks, the all and none buttons and double
 * clicks change the rules, then refreshTicks repaints every row. m_filling is set meanwhile, so
 * the repaint's own itemChanged signals are ignored. execute stores the category, the default code
 * and the multiple-selection flag before LoadData, which depends on all three. Whether the dialog
 * was accepted chooses which result text is returned.
 */
#include "ui/fDLGAuswahldatenDBSelect.h"

#include "domain/qveinstellungen.h"
#include "domain/qvprog.h"

#include "ui/fDLGAuswahldatenDBEdit.h"
#include "ui/taskdialog.h"
#include "ui_fDLGAuswahldatenDBSelect.h"

#include <QtWidgets/QApplication>

TfrmDLGAuswahldatenDBSelect::TfrmDLGAuswahldatenDBSelect(QWidget *parent)
    : QDialog(parent), ui(new Ui::TfrmDLGAuswahldatenDBSelect)
{
    ui->setupUi(this);
    QTableWidget *sg = ui->sg;
    sg->setColumnWidth(0, 20);
    sg->setColumnWidth(1, 70);
    sg->addAction(ui->acListeBearbeiten);
    sg->addAction(ui->acListeDrucken);

    connect(ui->btOK, &QPushButton::clicked, this, &QDialog::accept);
    connect(ui->btAlle, &QPushButton::clicked, this, [this]() {
        m_rules.tickAll();
        refreshTicks();
    });
    connect(ui->btKein, &QPushButton::clicked, this, [this]() {
        m_rules.tickNone();
        refreshTicks();
    });
    connect(sg, &QTableWidget::itemChanged, this, [this](QTableWidgetItem *item) {
        // Only the tick column feeds the rules. setCheckState during a repaint also emits
        // itemChanged, hence the m_filling guard.
        if (m_filling || item->column() != 0)
            return;
        m_rules.setTicked(item->row(), item->checkState() == Qt::Checked);
        refreshTicks();
    });
    connect(sg, &QTableWidget::cellDoubleClicked, this, [this](int row, int) {
        // A double click lets the rules update the ticks and then always closes with OK, so the OK
        // result is returned.
        m_rules.doubleClick(row);
        refreshTicks();
        accept();
    });
    connect(ui->acListeBearbeiten, &QAction::triggered, this, &TfrmDLGAuswahldatenDBSelect::editList);
    connect(ui->acListeDrucken, &QAction::triggered, this, [this]() {
        if (OptionsStore)
            OptionsStore->AuswahldatenPrint(m_kategorie);
    });
}

TfrmDLGAuswahldatenDBSelect::~TfrmDLGAuswahldatenDBSelect()
{
    delete ui;
}

QTableWidget *TfrmDLGAuswahldatenDBSelect::grid() const
{
    return ui->sg;
}

void TfrmDLGAuswahldatenDBSelect::LoadData()
{
    setWindowTitle(QStringLiteral("Auswahl ") + m_kategorie + QStringLiteral("  (Bitte ankreuzen)"));
    // The default code and the multiple-selection flag go to the rules with the entries; an absent
    // OptionsStore gives an empty list.
    m_rules.load(OptionsStore ? OptionsStore->AuswahldatenEntries(m_kategorie) : QList<ListEntry>(),
                 m_vorgabe, m_mehrfach);
    m_filling = true;
    QTableWidget *sg = ui->sg;
    sg->setRowCount(m_rules.count());
    for (int r = 0; r < m_rules.count(); ++r) {
        auto *tick = new QTableWidgetItem();
        tick->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable | Qt::ItemIsSelectable);
        sg->setItem(r, 0, tick);
        sg->setItem(r, 1, new QTableWidgetItem(m_rules.entry(r).code));
        sg->setItem(r, 2, new QTableWidgetItem(m_rules.entry(r).label));
    }
    m_filling = false;
    // The rules decide whether the all and none buttons show, whether "all" is enabled, and
    // whether printing is allowed.
    ui->btAlle->setVisible(m_rules.allNoneVisible());
    ui->btKein->setVisible(m_rules.allNoneVisible());
    ui->btAlle->setEnabled(m_rules.allButtonEnabled());
    ui->acListeDrucken->setEnabled(m_rules.printEnabled());
    refreshTicks();
}

void TfrmDLGAuswahldatenDBSelect::refreshTicks()
{
    m_filling = true;
    QTableWidget *sg = ui->sg;
    // Both counts bound the loop, so rules and grid of different lengths never index past either.
    for (int r = 0; r < m_rules.count() && r < sg->rowCount(); ++r) {
        const bool ticked = m_rules.isTicked(r);
        sg->item(r, 0)->setCheckState(ticked ? Qt::Checked : Qt::Unchecked);
        // A ticked row is bold on yellow in all three columns; an unticked row gets the grid font
        // and the default background back.
        for (int c = 0; c < 3; ++c) {
            QTableWidgetItem *item = sg->item(r, c);
            QFont font = sg->font();
            font.setBold(ticked);
            item->setFont(font);
            item->setBackground(ticked ? QBrush(Qt::yellow) : QBrush());
        }
    }
    m_filling = false;
}

QString TfrmDLGAuswahldatenDBSelect::result(bool accepted) const
{
    return accepted ? m_rules.resultOnOk() : m_rules.resultOnCancel();
}

QString TfrmDLGAuswahldatenDBSelect::execute(const QString &AKategorie, const QString &AVorgabeKZ,
                                             bool AMehrfachauswahl)
{
    m_kategorie = AKategorie;
    m_vorgabe = AVorgabeKZ;
    m_mehrfach = AMehrfachauswahl;
    LoadData();
    // How exec ended chooses between the rules' OK result and its cancel result.
    return result(exec() == QDialog::Accepted);
}

void TfrmDLGAuswahldatenDBSelect::editList()
{
    // A failed admin password check returns without editing or reloading.
    if (ProgEnv && !ProgEnv->CheckPWAdmin())
        return;
    // The EditDialog hook is used when set; otherwise the edit dialog opens only when OptionsStore
    // exists.
    if (EditDialog)
        EditDialog(m_kategorie);
    else if (OptionsStore)
        DLGAuswahldatenEdit(m_kategorie, QString());
    // The list is read again after any edit, so changes show at once.
    LoadData();
}

void TfrmDLGAuswahldatenDBSelect::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    QWidget *active = QApplication::activeWindow();
    // The dialog is placed after the base show, when frameGeometry has its size, and only relative
    // to another active window.
    if (active && active != this)
        move(AuswahlSelectPosition(active->frameGeometry(), frameGeometry().size()));
}

QString DLGAuswahldatenToString(const QString &AKategorie, const QString &AVorgabeKZ, bool AMehrfachauswahl)
{
    TfrmDLGAuswahldatenDBSelect dialog(DialogOwnerWindow(nullptr));
    return dialog.execute(AKategorie, AVorgabeKZ, AMehrfachauswahl);
}
