/*
 * Shows the pupils who hold lent copies in one grid and the chosen pupil's copies in a second
 * grid, while m_rules (TQVUebersichtAusleihen) holds the data and carries out every action. Each
 * button, menu entry, key and filter change goes through run(), which does nothing until execute()
 * has opened the rules and set m_open. Otherwise run() passes the step to RunDeskStep and then
 * calls sync(), which rebuilds both grids and the labels from the fields of m_rules. While sync()
 * runs, m_syncing is set, so the currentCellChanged signals that the rebuild raises are not fed
 * back into the rules.
 */
#include "lending/fUebersichtAusleihen.h"

#include "domain/prompts.h"
#include "lending/deskwidgets.h"
#include "ui/taskdialog.h"
#include "ui_fUebersichtAusleihen.h"

#include <QtGui/QKeyEvent>
#include <QtWidgets/QHeaderView>
#include <QtWidgets/QLayout>
#include <QtWidgets/QMenu>

namespace {

// Returns a new item that has no owner; the grid takes ownership once setItem stores it.
QTableWidgetItem *cell(const QString &text, bool centred)
{
    auto *item = new QTableWidgetItem(text);
    if (centred)
        item->setTextAlignment(Qt::AlignCenter);
    return item;
}

} // namespace

TfrmUebersichtAusleihen::TfrmUebersichtAusleihen(QWidget *owner)
    : QDialog(owner), ui(std::make_unique<Ui::TfrmUebersichtAusleihen>())
{
    ui->setupUi(this);
    // never smaller than its contents (its buttons and the sums below the copies): the size it
    // takes over from the main window may be less
    layout()->setSizeConstraint(QLayout::SetMinimumSize);
    m_rules.owner = this;
    // the question of the bulk return: four command links, "Abbrechen" the default
    m_rules.askBulkReturn = [this](const QString &heading, const QString &content,
                                   const QStringList &captions) {
        Prompts().Beep();
        TQVTaskDialog dialog(this);
        dialog.setIconKind(TQVTaskDialog::IconKind::Question);
        dialog.setInstruction(heading);
        dialog.setContent(content);
        dialog.setCommandLinks(captions, int(captions.size()));
        // The result of the task dialog goes back unchanged to the rules, which read the user's
        // choice from it.
        return dialog.execute();
    };

    ui->sgBenutzer->setColumnCount(2);
    ui->sgBenutzer->setHorizontalHeaderLabels({QStringLiteral("SID"), QStringLiteral("Schüler")});
    ui->sgBenutzer->setColumnHidden(0, true); // the pupil's ID: kept in the row, not shown
    ui->sgBenutzer->horizontalHeader()->setStretchLastSection(true);
    ui->sgBenutzer->verticalHeader()->setVisible(false);
    ui->sgLernmittel->setColumnCount(5);
    ui->sgLernmittel->setHorizontalHeaderLabels({QStringLiteral("Lernmittel-Nr."), QStringLiteral("Titel"),
                                                 QStringLiteral("Leihdatum"), QStringLiteral("Leihdauer"),
                                                 QStringLiteral("TitelID")});
    // Column 4 stores the title ID in each row, but it is never shown.
    ui->sgLernmittel->setColumnHidden(4, true);
    // the title takes the room the numbers and dates leave, so that the due dates stay in view
    ui->sgLernmittel->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    ui->sgLernmittel->horizontalHeader()->setSectionResizeMode(1, QHeaderView::Stretch);
    ui->sgLernmittel->verticalHeader()->setVisible(false);

    m_pmnuPrint = new QMenu(this);
    m_pmnuPrint->setObjectName(QStringLiteral("pmnuPrint"));
    const QStringList slips{QStringLiteral("Leihschein"), QStringLiteral("Leihschein Einzelausleihe"),
                            QStringLiteral("Leihschein Paketausleihe")};
    // kind is the position in the menu, from 0 to 2, which are the same values that F9, F8 and F7
    // pass in keyReleaseEvent.
    for (int kind = 0; kind < slips.size(); ++kind)
        m_pmnuPrint->addAction(slips.at(kind), this,
                               [this, kind] { run([this, kind] { m_rules.PrintLeihschein(kind); }); });
    m_pmnuPrintLMMahnung = new QMenu(this);
    m_pmnuPrintLMMahnung->setObjectName(QStringLiteral("pmnuPrintLMMahnung"));
    // Four entries: v = 0 gives the plain caption, and v = 2 gives "Formular LM-Rückgabe Mahnung
    // 2"; v is passed unchanged to PrintMahnung.
    for (int v = 0; v <= 3; ++v) {
        const QString caption = QStringLiteral("Formular LM-Rückgabe Mahnung") +
                                (v > 0 ? QStringLiteral(" ") + QString::number(v) : QString());
        m_pmnuPrintLMMahnung->addAction(caption, this,
                                        [this, v] { run([this, v] { m_rules.PrintMahnung(v); }); });
    }

    // activated fires only on a user's choice. The chosen text is copied into the rules before the
    // pupil list is reloaded.
    connect(ui->eFilterKlasse, &QComboBox::activated, this, [this] {
        m_rules.eFilterKlasse = ui->eFilterKlasse->currentText();
        run([this] { m_rules.LoadPupils(); });
    });
    connect(ui->eFilterTID, &QComboBox::activated, this, [this] {
        m_rules.eFilterTID = ui->eFilterTID->currentText();
        run([this] { m_rules.LoadPupils(); });
    });
    // toggled also fires when the box is changed from code, which is why execute() blocks this box
    // while it resets it.
    connect(ui->cbSchuelerLeihdauerUeberschritten, &QCheckBox::toggled, this, [this](bool on) {
        m_rules.cbSchuelerLeihdauerUeberschritten = on;
        run([this] { m_rules.LoadPupils(); });
    });
    // Only the new row is used. The handler does nothing during sync (where setCurrentCell would
    // otherwise call back) and when the row is already the rules' pupilRow, so choosing the same
    // pupil again does not reload the list.
    connect(ui->sgBenutzer, &QTableWidget::currentCellChanged, this, [this](int row) {
        if (m_syncing || row == m_rules.pupilRow)
            return;
        run([this, row] { m_rules.selectPupil(row); });
    });
    // The copy row is only recorded, with no step and no redraw. A row of -1, which is reported
    // when the grid loses its current cell, is ignored.
    connect(ui->sgLernmittel, &QTableWidget::currentCellChanged, this, [this](int row) {
        if (!m_syncing && row >= 0)
            m_rules.copyRow = row;
    });
    // copyRow is set before ShowCopy runs, so the copy that was double-clicked is the one shown.
    connect(ui->sgLernmittel, &QTableWidget::cellDoubleClicked, this, [this](int row) {
        m_rules.copyRow = row;
        run([this] { m_rules.ShowCopy(); });
    });
    connect(ui->btExemplardaten, &QPushButton::clicked, this,
            [this] { run([this] { m_rules.ShowCopy(); }); });
    connect(ui->btRueckgabe, &QPushButton::clicked, this, [this] { run([this] { m_rules.ReturnOne(); }); });
    connect(ui->btRueckgabeAlle, &QPushButton::clicked, this,
            [this] { run([this] { m_rules.ReturnAll(); }); });
    // Both print buttons only open their menus; the menu entries go through run().
    connect(ui->btLeihschein, &QPushButton::clicked, this, [this] { popup(m_pmnuPrint); });
    connect(ui->btBriefMahnung, &QPushButton::clicked, this, [this] { popup(m_pmnuPrintLMMahnung); });
    connect(ui->btLeihvertrag, &QPushButton::clicked, this,
            [this] { run([this] { m_rules.PrintLeihvertrag(false); }); });
    connect(ui->btLeihvertragAlle, &QPushButton::clicked, this,
            [this] { run([this] { m_rules.PrintLeihvertrag(true); }); });
    connect(ui->btPrint, &QPushButton::clicked, this, [this] { run([this] { m_rules.PrintList(); }); });
    // Closing accepts the dialog, so execute() returns true.
    connect(ui->btClose, &QPushButton::clicked, this, &QDialog::accept);
}

TfrmUebersichtAusleihen::~TfrmUebersichtAusleihen() = default;

// An invalid rectangle, such as a default-constructed QRect, keeps the size and place from the
// form.
void TfrmUebersichtAusleihen::setPlacement(const QRect &geometry)
{
    if (geometry.isValid())
        setGeometry(geometry);
}

// m_open is false before execute() and again after exec() returns, so signals raised outside the
// modal run are dropped.
template <typename Step> void TfrmUebersichtAusleihen::run(Step step)
{
    if (!m_open)
        return;
    RunDeskStep(step);
    sync();
}

bool TfrmUebersichtAusleihen::execute()
{
    // open() goes straight to RunDeskStep because run() would drop it: m_open is not yet set.
    RunDeskStep([this] { m_rules.open(); });
    {
        // The blockers keep these setup changes from reaching the handlers connected in the
        // constructor.
        const QSignalBlocker b1(ui->eFilterKlasse), b2(ui->eFilterTID),
            b3(ui->cbSchuelerLeihdauerUeberschritten);
        ui->lbFilterKlasse->setText(m_rules.gruppenLabel);
        ui->eFilterKlasse->addItems(m_rules.klassenFilter);
        ui->eFilterTID->addItems(m_rules.tidFilter);
        ui->cbSchuelerLeihdauerUeberschritten->setChecked(false);
    }
    // m_open is set before the first sync and the modal loop, and it is cleared once exec()
    // returns.
    m_open = true;
    sync();
    const bool ok = exec() == QDialog::Accepted;
    m_open = false;
    return ok;
}

// The menu's top-left corner is placed its own height above the panel's top-left corner. For
// example, with the panel at global y = 600 and a menu 120 high, the menu opens at y = 480 and
// ends at the panel's top edge.
void TfrmUebersichtAusleihen::popup(QMenu *menu)
{
    // just above the bottom button row of the copy list
    menu->popup(ui->pnBottom->mapToGlobal(QPoint(0, 0)) - QPoint(0, menu->sizeHint().height()));
}

// F9, F8 and F7, handled on release, print slip kinds 0, 1 and 2, matching the entries of the slip
// menu; every other key goes to QDialog.
void TfrmUebersichtAusleihen::keyReleaseEvent(QKeyEvent *event)
{
    switch (event->key()) {
    case Qt::Key_F9:
        run([this] { m_rules.PrintLeihschein(0); });
        return;
    case Qt::Key_F8:
        run([this] { m_rules.PrintLeihschein(1); });
        return;
    case Qt::Key_F7:
        run([this] { m_rules.PrintLeihschein(2); });
        return;
    default:
        QDialog::keyReleaseEvent(event);
    }
}

// m_syncing stays set while both grids are rebuilt, so their currentCellChanged handlers ignore
// the changes that come from the code.
void TfrmUebersichtAusleihen::sync()
{
    m_syncing = true;
    syncPupils();
    syncCopies();
    m_syncing = false;
}

void TfrmUebersichtAusleihen::syncPupils()
{
    QTableWidget *grid = ui->sgBenutzer;
    // at least one (empty) row
    grid->setRowCount(std::max<int>(1, int(m_rules.pupils.size())));
    // clearContents deletes the old items but keeps the row count that was just set.
    grid->clearContents();
    for (int i = 0; i < m_rules.pupils.size(); ++i) {
        grid->setItem(i, 0, cell(QString::number(m_rules.pupils.at(i).id), true));
        grid->setItem(i, 1, cell(m_rules.pupils.at(i).text, false));
    }
    // A pupilRow of -1 leaves no pupil current; otherwise setCurrentCell emits currentCellChanged,
    // which is ignored because m_syncing is set.
    if (m_rules.pupilRow >= 0)
        grid->setCurrentCell(m_rules.pupilRow, 1);
    ui->btPrint->setVisible(m_rules.btPrintVisible);
}

void TfrmUebersichtAusleihen::syncCopies()
{
    QTableWidget *grid = ui->sgLernmittel;
    // Unlike the pupil grid, this grid may end up with zero rows.
    grid->setRowCount(int(m_rules.copies.size()));
    grid->clearContents();
    for (int i = 0; i < m_rules.copies.size(); ++i) {
        const TQVOverviewCopy &c = m_rules.copies.at(i);
        grid->setItem(i, 0, cell(QString::number(c.copyID), true));
        grid->setItem(i, 1, cell(c.titel, false));
        grid->setItem(i, 2, cell(c.leihdatum, true));
        QTableWidgetItem *due = cell(c.leihdauer, true);
        // Overdue loans show their loan period in red and all others in black.
        due->setForeground(c.overdue ? QColor(Qt::red) : QColor(Qt::black));
        grid->setItem(i, 3, due);
        grid->setItem(i, 4, cell(QString::number(c.titleID), false));
    }
    // copyRow is checked against the new row count before it is applied to the grid.
    if (m_rules.copyRow >= 0 && m_rules.copyRow < grid->rowCount())
        grid->setCurrentCell(m_rules.copyRow, 0);
    ui->lbName->setText(m_rules.lbName);
    ui->lbSummeAusleihe->setText(m_rules.lbSummeAusleihe);
    // The letter, slip and return buttons and the copy grid itself are all switched together by
    // copiesEnabled.
    for (QWidget *w : {static_cast<QWidget *>(ui->btBriefMahnung), static_cast<QWidget *>(ui->btLeihschein),
                       static_cast<QWidget *>(ui->btRueckgabe), static_cast<QWidget *>(ui->btRueckgabeAlle),
                       static_cast<QWidget *>(grid)})
        w->setEnabled(m_rules.copiesEnabled);
    ui->pnBottom->setVisible(m_rules.bottomPanel);
    ui->btExemplardaten->setVisible(m_rules.bottomPanel);
}
