/*
 * Edits the package window's table one row at a time. The constructor binds each input to a column
 * of the rules' table, wires the navigator buttons to the binder, and fills the prices from the
 * titles through the rules. In read-only mode it disables every changing button. recordShown
 * re-derives the enabled state of save, cancel, delete and both price buttons from the binder; it
 * runs at the start, after each delete and after each price fill, because those change the row
 * behind the binder. Execute runs the dialog modally and then detaches the binder from the table.
 */
#include "lending/fLMPaketDaten.h"

#include "lending/lmpaketewindow.h"
#include "ui_fLMPaketDaten.h"

TfrmLMPaketDaten::TfrmLMPaketDaten(TQVLMPaketeWindow &rules, QWidget *owner)
    : TQVRecordDialog(owner), ui(std::make_unique<Ui::TfrmLMPaketDaten>()), m_rules(rules)
{
    ui->setupUi(this);
    binder().setReadOnly(m_rules.ReadOnly());
    binder().setTable(m_rules.Table());
    bindInteger(ui->edNr, QStringLiteral("NR"));
    bindText(ui->edKZ, QStringLiteral("KZ"));
    bindText(ui->edTIDS, QStringLiteral("TIDS"));
    bindMoney(ui->edLPreis, QStringLiteral("LPREIS"));
    bindMoney(ui->edKPreis, QStringLiteral("KPREIS"));
    bindInteger(ui->edStufe, QStringLiteral("STUFE"));
    bindMemo(ui->meBemerkung, QStringLiteral("BEMERKUNG"));

    connect(ui->btPrior, &QPushButton::clicked, this, [this] { binder().prior(); });
    connect(ui->btNext, &QPushButton::clicked, this, [this] { binder().next(); });
    connect(ui->btInsert, &QPushButton::clicked, this, [this] {
        if (binder().insert())
            showNewRecordInput();
    });
    // Deleting goes through the rules, not the binder. The inputs are then reloaded from whatever
    // row is current afterwards, and the button state is recomputed for it.
    connect(ui->btDelete, &QPushButton::clicked, this, [this] {
        m_rules.Loeschen();
        loadInputs();
        recordShown();
    });
    connect(ui->btPost, &QPushButton::clicked, this, [this] { binder().post(); });
    connect(ui->btCancel, &QPushButton::clicked, this, [this] { binder().cancel(); });
    // Shared by both price buttons; the Preis value picks which price the rules fill from the
    // titles before the inputs are reloaded.
    const auto price = [this](TQVLMPaketeWindow::Preis which) {
        m_rules.PreisAusTiteln(which);
        loadInputs();
        recordShown();
    };
    connect(ui->btLPreis, &QToolButton::clicked, this, [price] { price(TQVLMPaketeWindow::Preis::Leihgebuehr); });
    connect(ui->btKPreis, &QToolButton::clicked, this, [price] { price(TQVLMPaketeWindow::Preis::Kaufpreis); });
    connect(ui->btClose, &QPushButton::clicked, this, &QDialog::close);
    // In read-only mode these stay disabled for the dialog's lifetime, because recordShown returns
    // before touching them.
    for (QWidget *w : {static_cast<QWidget *>(ui->btInsert), static_cast<QWidget *>(ui->btDelete),
                       static_cast<QWidget *>(ui->btPost), static_cast<QWidget *>(ui->btCancel),
                       static_cast<QWidget *>(ui->btLPreis), static_cast<QWidget *>(ui->btKPreis)})
        w->setEnabled(!m_rules.ReadOnly());
    recordShown();
}

TfrmLMPaketDaten::~TfrmLMPaketDaten() = default;

void TfrmLMPaketDaten::Execute()
{
    exec();
    // Once the modal loop ends the binder no longer holds the table; the table itself belongs to
    // the rules passed in.
    binder().setTable(nullptr);
}

void TfrmLMPaketDaten::showNewRecordInput()
{
    ui->edNr->setFocus();
}

void TfrmLMPaketDaten::recordShown()
{
    // The constructor's read-only disabling must not be undone here.
    if (m_rules.ReadOnly())
        return;
    // Save and cancel only make sense with a pending edit. Delete and the price fills need a
    // current row.
    const bool editing = binder().isEditing();
    ui->btPost->setEnabled(editing);
    ui->btCancel->setEnabled(editing);
    ui->btDelete->setEnabled(binder().hasRecord());
    ui->btLPreis->setEnabled(binder().hasRecord());
    ui->btKPreis->setEnabled(binder().hasRecord());
}
