/*
 * Shows the account overview: the sum for each category of a chosen year in a two-column grid,
 * with a print button. Every action that touches the rules object, opening or choosing a year,
 * goes through run(). run() catches database errors, shows them, and then redraws the widgets from
 * the rules object's fields: years, current index, period text, grid visibility and rows. The
 * dialog holds no state of its own besides the rules object.
 */
#include "lending/fKontoUebersicht.h"

#include "base/qvtext.h"
#include "domain/dataerror.h"
#include "domain/dataservices.h"
#include "domain/prompts.h"
#include "domain/workconnection.h"
#include "ui/services/reportservices.h"
#include "ui/services/services.h"
#include "ui_fKontoUebersicht.h"

#include <QtWidgets/QHeaderView>

TfrmKontoUebersicht::TfrmKontoUebersicht(QWidget *owner)
    : QDialog(owner), ui(std::make_unique<Ui::TfrmKontoUebersicht>()), m_rules(WorkConnectionOrNull())
{
    ui->setupUi(this);
    ui->sgDaten->setColumnCount(2);
    ui->sgDaten->setHorizontalHeaderLabels({QStringLiteral("Kategorie"), QStringLiteral("Summe")});
    ui->sgDaten->verticalHeader()->setVisible(false);
    ui->sgDaten->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
    // Choosing a year beeps, then hands the index to the rules object inside run(), so a database
    // error is shown and the widgets are still redrawn.
    connect(ui->cbKontoAuswahlJahr, &QComboBox::activated, this, [this](int index) {
        Prompts().Beep();
        run([this, index] { m_rules.Select(index); });
    });
    connect(ui->btDrucken, &QPushButton::clicked, this,
            [this] { TQVServices::Reports().PrintKontouebersicht(m_rules.von, m_rules.bis); });
    connect(ui->btClose, &QPushButton::clicked, this, &QDialog::accept);
}

TfrmKontoUebersicht::~TfrmKontoUebersicht() = default;

// The geometry is ignored; the dialog keeps the placement Qt gives it.
void TfrmKontoUebersicht::setPlacement(const QRect &)
{
}

bool TfrmKontoUebersicht::execute()
{
    QStringList years;
    // Reading the years and opening share one step. If reading throws, Open is not reached and the
    // dialog still opens with whatever the rules held.
    run([&] {
        years = TQVServices::Data().SetKontoJahre();
        m_rules.Open(years, QDate::currentDate());
    });
    return exec() == QDialog::Accepted;
}

void TfrmKontoUebersicht::run(const std::function<void()> &step)
{
    try {
        step();
    } catch (const kx::db::FbError &e) {
        ShowDataError(e, QStringLiteral("Die Buchungen konnten nicht gelesen werden."));
    }
    // sync runs whether or not the step threw an FbError; any other exception passes through and
    // skips it.
    sync();
}

void TfrmKontoUebersicht::sync()
{
    {
        const QSignalBlocker block(ui->cbKontoAuswahlJahr);
        // The list is rebuilt only when its count differs from the rules' years, so a plain
        // selection keeps the existing items.
        if (ui->cbKontoAuswahlJahr->count() != m_rules.jahre.size()) {
            ui->cbKontoAuswahlJahr->clear();
            ui->cbKontoAuswahlJahr->addItems(m_rules.jahre);
        }
        ui->cbKontoAuswahlJahr->setCurrentIndex(m_rules.current);
    }
    ui->lbZeitraum->setText(m_rules.periodText);
    ui->sgDaten->setVisible(m_rules.gridVisible);
    // Every sync replaces all cells with new items, and the row count follows the rules' rows.
    ui->sgDaten->setRowCount(int(m_rules.rows.size()));
    for (int i = 0; i < m_rules.rows.size(); ++i) {
        const TQVCategorySum &r = m_rules.rows.at(i);
        ui->sgDaten->setItem(i, 0, new QTableWidgetItem(r.kategorie));
        auto *sum = new QTableWidgetItem(CurrencyToText(r.summe, true, true));
        sum->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
        ui->sgDaten->setItem(i, 1, sum);
    }
}
