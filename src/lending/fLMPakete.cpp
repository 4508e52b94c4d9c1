/*
 * Lists the packages of the rules' table in a grid and offers editing, standard packages, printing
 * and the additional functions. execute opens the rules (read-only when the program environment
 * says so), sets up columns and formatters, and keeps the table's current row and the grid's
 * current row in step in both directions. After the modal loop it detaches the model and returns
 * what Schliessen returns. Editing opens TfrmLMPaketDaten on the same rules object, so the grid
 * follows whatever row the edit dialog leaves current. Each print item calls VorDemDrucken before
 * its report routine.
 */
#include "lending/fLMPakete.h"

#include "domain/qvprog.h"
#include "firebird/fbmodel.h"
#include "firebird/fbtable.h"
#include "ui/services/reportservices.h"
#include "ui/services/services.h"
#include "lending/fLMPaketDaten.h"
#include "ui_fLMPakete.h"
#include "ui/screenfit.h"

#include <QtWidgets/QHeaderView>
#include <QtWidgets/QMenu>

using kx::db::FbTable;
using kx::db::FbTableModel;

TfrmLMPakete::TfrmLMPakete(QWidget *owner) : QDialog(owner), ui(std::make_unique<Ui::TfrmLMPakete>())
{
    ui->setupUi(this);
    // The dialog parents the model; the table is attached only in execute and detached when it
    // ends.
    m_model = new FbTableModel(this);
    ui->dgLMP->setModel(m_model);
    ui->dgLMP->verticalHeader()->hide();
    ui->dgLMP->horizontalHeader()->setStretchLastSection(false);

    m_print = new QMenu(this);
    m_print->setObjectName(QStringLiteral("pmnuPrint"));
    // Each item routes through print(), so every report runs after VorDemDrucken and receives the
    // current package number.
    const auto printItem = [this](const QString &caption, const QString &name, std::function<void(int)> routine) {
        QAction *a = m_print->addAction(caption);
        a->setObjectName(name);
        connect(a, &QAction::triggered, this, [this, routine] { print(routine); });
    };
    printItem(QStringLiteral("Lernmittelpakete"), QStringLiteral("mnuDruckPakete"),
              [](int nr) { TQVServices::Reports().PrintLernmittelpakete(nr); });
    printItem(QStringLiteral("Lernmittellisten"), QStringLiteral("mnuDruckListen"),
              [](int nr) { TQVServices::Reports().PrintLernmittellistenPaket(QString(), nr); });
    printItem(QStringLiteral("Lernmittellisten Einzelausleihe"), QStringLiteral("mnuDruckEinzel"), [](int nr) {
        TQVServices::Reports().PrintLernmittellistenPaket(QStringLiteral("Lernmittelliste Einzelausleihe"), nr);
    });
    printItem(QStringLiteral("Lernmittellisten Paketausleihe"), QStringLiteral("mnuDruckPaketausleihe"), [](int nr) {
        TQVServices::Reports().PrintLernmittellistenPaket(QStringLiteral("Lernmittelliste Paketausleihe"), nr);
    });
    // The two items that follow ignore the package number and pass -1 to their report.
    printItem(QStringLiteral("Lernmittellisten für Schüler"), QStringLiteral("mnuDruckSchueler"),
              [](int) { TQVServices::Reports().PrintLernmittellisteSchueler(QString(), -1); });
    printItem(QStringLiteral("Leihscheinvordruck nach LM-Paket"), QStringLiteral("mnuDruckLeihschein"),
              [](int) { TQVServices::Reports().PrintLeihscheinvordruckLMPaket(-1); });

    m_zusatz = new QMenu(this);
    m_zusatz->setObjectName(QStringLiteral("pmnuDaten"));
    QAction *aktualisieren = m_zusatz->addAction(QStringLiteral("LM-Pakete aktualisieren"));
    aktualisieren->setObjectName(QStringLiteral("mnuAktualisieren"));
    m_alte = m_zusatz->addAction(QStringLiteral("LM-Pakete aus alter Programmversion übernehmen"));
    m_alte->setObjectName(QStringLiteral("mnuAlteUebernehmen"));
    connect(aktualisieren, &QAction::triggered, this, [this] { m_rules.Aktualisieren(); });
    connect(m_alte, &QAction::triggered, this, [this] { m_rules.AlteUebernehmen(); });
    // the old file's item only while the file is there
    connect(m_zusatz, &QMenu::aboutToShow, this, [this] { m_alte->setVisible(TQVLMPaketeWindow::AltdateiVorhanden()); });

    connect(ui->btBearbeiten, &QPushButton::clicked, this, &TfrmLMPakete::bearbeiten);
    connect(ui->dgLMP, &QTableView::doubleClicked, this, &TfrmLMPakete::bearbeiten);
    connect(ui->btStandard, &QPushButton::clicked, this, [this] {
        m_rules.StandardPakete();
        syncCurrent();
    });
    // A negative y of the menu's height places the menu's bottom edge at the button's top, so it
    // opens above the button.
    connect(ui->btDrucken, &QPushButton::clicked, this,
            [this] { m_print->popup(ui->btDrucken->mapToGlobal(QPoint(0, -m_print->sizeHint().height()))); });
    connect(ui->btZusatz, &QPushButton::clicked, this,
            [this] { showZusatz(ui->btZusatz->mapToGlobal(QPoint(0, ui->btZusatz->height()))); });
    // The grid's context menu opens at the click position, which is mapped from viewport
    // coordinates to the screen.
    connect(ui->dgLMP, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &pos) { showZusatz(ui->dgLMP->viewport()->mapToGlobal(pos)); });
    connect(ui->btClose, &QPushButton::clicked, this, &QDialog::accept);
}

TfrmLMPakete::~TfrmLMPakete() = default;

void TfrmLMPakete::setPlacement(const QRect &geometry)
{
    CentreWindowOnScreen(this, geometry);
}

bool TfrmLMPakete::execute()
{
    // Without a program environment the window opens writable.
    const bool readOnly = ProgEnv && ProgEnv->ReadOnly;
    m_rules.Open(readOnly);
    setWindowTitle(m_rules.Caption());
    FbTable *t = m_rules.Table();
    m_model->setTable(t);
    QStringList columns;
    // Each entry pairs a field name with its header; only the money columns get the money cell
    // text formatter.
    for (const auto &c : TQVLMPaketeWindow::Columns()) {
        columns << c.first;
        m_model->setHeader(c.first, c.second);
        if (TQVLMPaketeWindow::IsMoneyColumn(c.first))
            m_model->setFormatter(c.first, &TQVLMPaketeWindow::MoneyCellText);
    }
    m_model->setVisibleColumns(columns);
    ui->dgLMP->resizeColumnsToContents();
    // Standard packages need write access and an open table.
    ui->btStandard->setEnabled(!readOnly && t);
    if (t) {
        // Table to grid goes through syncCurrent, grid to table through moveTo. The recNo check
        // stops the two from echoing each other. The isEditing check keeps a click in the grid
        // from moving away from a pending edit.
        connect(t, &FbTable::currentRowChanged, this, &TfrmLMPakete::syncCurrent);
        connect(ui->dgLMP->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
                [this](const QModelIndex &cur) {
                    FbTable *table = m_rules.Table();
                    if (cur.isValid() && table && table->recNo() != cur.row() && !table->isEditing())
                        table->moveTo(cur.row());
                });
    }
    syncCurrent();
    const bool ok = exec() == QDialog::Accepted;
    // The model is detached before the rules close, so the grid never reads a table the rules have
    // finished with.
    m_model->setTable(nullptr);
    // ok is true only when the dialog was accepted, which btClose does.
    return m_rules.Schliessen(ok);
}

void TfrmLMPakete::syncCurrent()
{
    FbTable *t = m_rules.Table();
    // With no table or a closed table there is no row to follow.
    if (!t || !t->isActive())
        return;
    const int row = t->recNo();
    // Row 3 of the table selects grid row 3, but only if the model has that row and the grid is
    // not already there. Skipping the equal case keeps the grid's currentRowChanged from firing
    // again.
    if (row >= 0 && row < m_model->rowCount() && ui->dgLMP->currentIndex().row() != row)
        ui->dgLMP->setCurrentIndex(m_model->index(row, 0));
}

void TfrmLMPakete::bearbeiten()
{
    if (!m_rules.Table())
        return;
    // The edit dialog works on the same rules by reference; its navigation may move the table, and
    // syncCurrent brings the grid after it.
    TfrmLMPaketDaten dlg(m_rules, this);
    dlg.Execute();
    syncCurrent();
}

void TfrmLMPakete::showZusatz(const QPoint &globalPos)
{
    // Rechecked on every popup from the button or grid; in read-only mode the item may be visible
    // but is disabled.
    m_alte->setVisible(TQVLMPaketeWindow::AltdateiVorhanden());
    m_alte->setEnabled(!m_rules.ReadOnly());
    m_zusatz->popup(globalPos);
}

void TfrmLMPakete::print(const std::function<void(int)> &routine)
{
    m_rules.VorDemDrucken();
    routine(m_rules.CurrentNr());
}
