/*
 * Shows the statistics window: five counts, the registered pupils per payment percentage and the
 * account sums for the period in the two date fields. Every figure comes from a TQVStatistik that
 * Refresh builds on the report connection each time, reading everything again. Setup sets both
 * dates with m_loading raised, so the two dateChanged signals don't each start a refresh, and then
 * refreshes once. execute calls Setup before showing the dialog modally.
 */
#include "reports/statistics/fStatistik.h"
#include "domain/dataerror.h"

#include "ui_fStatistik.h"

#include "firebird/fbconnection.h"
#include "firebird/fberror.h"
#include "domain/qvkornalis.h"
#include "ui/qvmessages.h"
#include "reports/reportsources.h"

#include <QtWidgets/QHeaderView>

namespace {

// The zero date of the older program: the period then covers every booking.
const QDate kNullDate(1899, 12, 30);

// clearContents keeps the headers and column setup; the row count is at least 1, so an empty
// result shows one blank row. Text goes to textColumn and the value to the next column.
void FillGrid(QTableWidget *grid, const QList<TQVStatistik::Zeile> &rows, int textColumn)
{
    grid->clearContents();
    // no rows: one empty row below the header
    grid->setRowCount(qMax(1, int(rows.size())));
    for (int r = 0; r < rows.size(); ++r) {
        auto *text = new QTableWidgetItem(rows.at(r).text);
        auto *wert = new QTableWidgetItem(rows.at(r).wert);
        grid->setItem(r, textColumn, text);
        grid->setItem(r, textColumn + 1, wert);
    }
}

} // namespace

TfrmStatistik::TfrmStatistik(QWidget *parent) : QDialog(parent), ui(new Ui::TfrmStatistik)
{
    ui->setupUi(this);
    setFixedSize(size());
    for (QDateEdit *d : {ui->eADatum, ui->eEDatum}) {
        // The minimum date lets the zero date be displayed when no period start is known.
        d->setMinimumDate(kNullDate);
        connect(d, &QDateEdit::dateChanged, this, [this](const QDate &) {
            if (!m_loading)
                Refresh();
        });
    }
    // Column 0 of the account grid is hidden and zero-width, so FillGrid writes the category and
    // sum into columns 1 and 2.
    ui->sgKonto->setColumnWidth(0, 0);
    ui->sgKonto->setColumnHidden(0, true);
    ui->sgKonto->horizontalHeader()->setSectionResizeMode(1, QHeaderView::Stretch);
    ui->sgKonto->horizontalHeaderItem(2)->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
    ui->sgZahlung->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
    ui->sgZahlung->horizontalHeaderItem(1)->setTextAlignment(Qt::AlignCenter);
    connect(ui->btnOK, &QPushButton::clicked, this, &QDialog::accept);
}

TfrmStatistik::~TfrmStatistik()
{
    delete ui;
}

void TfrmStatistik::Setup(const QDate &from, const QDate &to)
{
    m_loading = true;
    // An invalid start date becomes the zero date; e.g. without lending parameters execute passes
    // QDate(), and the period starts at kNullDate.
    ui->eADatum->setDate(from.isValid() ? from : kNullDate);
    ui->eEDatum->setDate(to);
    m_loading = false;
    Refresh();
}

bool TfrmStatistik::execute()
{
    Setup(LendingParams ? LendingParams->LMABeginn : QDate(), QDate::currentDate());
    return exec() == QDialog::Accepted;
}

void TfrmStatistik::Refresh()
{
    kx::db::FbConnection *db = TQVReportSources::Connection();
    // Without an open connection the window keeps everything it showed before.
    if (!db || !db->isConnected())
        return;
    TQVStatistik s(*db);
    const TQVStatistik::Counts counts = s.ReadCounts();
    QLineEdit *edits[] = {ui->eTitel, ui->eExemplare, ui->eAusgeliehen, ui->eSchueler, ui->eTeilnehmer};
    for (int i = 0; i < TQVStatistik::CountCount; ++i) {
        // A count that failed is empty here and leaves its field's previous text.
        if (counts[i])
            edits[i]->setText(QString::number(*counts[i]));
    }
    ui->lbEA->setText(QStringLiteral("Buchungen"));
    try {
        FillGrid(ui->sgZahlung, s.Zahlungen(), 0);
        // FillGrid creates fresh items, so the alignment has to be set on each item after every
        // fill.
        for (int r = 0; r < ui->sgZahlung->rowCount(); ++r) {
            if (QTableWidgetItem *it = ui->sgZahlung->item(r, 1))
                it->setTextAlignment(Qt::AlignCenter);
        }
        FillGrid(ui->sgKonto, s.Kontosummen(ui->eADatum->date(), ui->eEDatum->date()), 1);
        for (int r = 0; r < ui->sgKonto->rowCount(); ++r) {
            if (QTableWidgetItem *it = ui->sgKonto->item(r, 2))
                it->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
        }
    } catch (const kx::db::FbError &e) {
        // Only the list queries throw, since the counts catch their own errors; a failure in
        // Zahlungen also skips the account sums.
        ShowTaskMessage(this, QStringLiteral("Statistik"), DataReadErrorContent(e), QStringLiteral("W"),
                        QStringLiteral("error"));
    }
}
