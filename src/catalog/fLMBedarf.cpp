/*
 * Fills the three grids of the needs dialog. execute() resets the title flag and shows the package
 * counts, the expected income and the pre-orders under a busy cursor and a wait window, then runs
 * the modal loop. A database error in any of these steps skips the steps after it and shows one
 * message. CalcLMtitel() computes the title needs from the package rows kept in m_counts. It does
 * so once per opening: when the title page is shown, or before ordering or printing. Bestellung()
 * turns those needs into order requests and creates a single order through
 * TQVBestellung::CreateOrder.
 */
#include "catalog/fLMBedarf.h"
#include "domain/dataerror.h"

#include "base/qvtext.h"
#include "catalog/gridprint.h"
#include "domain/data.h"
#include "domain/prompts.h"
#include "domain/qvkornalis.h"
#include "firebird/fberror.h"
#include "ui/qvmessages.h"
#include "ui_fLMBedarf.h"

#include <QtWidgets/QHeaderView>

using kx::db::FbError;

namespace {

// The new item has no owner until setItem hands it to the table; vertical centring is added to
// every horizontal alignment.
QTableWidgetItem *cell(const QString &text, Qt::Alignment align)
{
    auto *item = new QTableWidgetItem(text);
    item->setTextAlignment(align | Qt::AlignVCenter);
    return item;
}

const Qt::Alignment kNumber = Qt::AlignHCenter;
const Qt::Alignment kText = Qt::AlignLeft;
const Qt::Alignment kMoney = Qt::AlignRight;

// Title and systematics are joined with a line break; word wrap and content-sized rows let both
// lines show.
QString titleCell(const QString &titel, const QString &systematik)
{
    return JoinTexts(titel, systematik, QStringLiteral("\n"));
}

// stretch is the column that takes the spare width: 0 for the package column, 1 for the title
// columns.
void setupGrid(QTableWidget *grid, const QStringList &headers, int stretch)
{
    grid->setColumnCount(int(headers.size()));
    grid->setHorizontalHeaderLabels(headers);
    grid->verticalHeader()->hide();
    grid->horizontalHeader()->setSectionResizeMode(stretch, QHeaderView::Stretch);
    // rows grow to their content, also when the window is resized
    grid->verticalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    grid->setWordWrap(true);
}

} // namespace

TfrmLMBedarf::TfrmLMBedarf(QWidget *parent) : QDialog(parent), m_ui(std::make_unique<Ui::TfrmLMBedarf>())
{
    m_ui->setupUi(this);
    Ui::TfrmLMBedarf &u = *m_ui;
    setupGrid(u.sgLMP, {QStringLiteral("LM-Paket"), QStringLiteral("Anzahl")}, 0);
    setupGrid(u.sgVorbestellungen, {QStringLiteral("TID"), QStringLiteral("Titel"), QStringLiteral("Anzahl")}, 1);
    setupGrid(u.sgLMT,
              {QStringLiteral("TID"), QStringLiteral("Titel"), QStringLiteral("Anzahl"), QStringLiteral("Bestand"),
               QStringLiteral("Bedarf"), QStringLiteral("Kaufpreis")},
              1);
    connect(u.btClose, &QPushButton::clicked, this, &QDialog::accept);
    connect(u.btDrucken, &QPushButton::clicked, this, [this] { Drucken(); });
    connect(u.btBestellung, &QPushButton::clicked, this, [this] { Bestellung(); });
    // Switching to the title page starts the computation; the flag in CalcLMtitel stops repeats on
    // later switches.
    connect(u.pcSeiten, &QTabWidget::currentChanged, this, [this] {
        if (m_ui->pcSeiten->currentWidget() == m_ui->tsLMTitel)
            CalcLMtitel();
    });
}

TfrmLMBedarf::~TfrmLMBedarf() = default;

bool TfrmLMBedarf::execute()
{
    Ui::TfrmLMBedarf &u = *m_ui;
    const QString schuljahr = LendingParams ? LendingParams->LMASchuljahr : QString();
    // Reset on each opening, so the title needs are recomputed from the package counts of this
    // opening.
    m_calcTitel = false;
    u.lbHeader->setText(QStringLiteral("Lernmittelbedarf ") + schuljahr);
    u.pcSeiten->setTabText(u.pcSeiten->indexOf(u.tsVorbestellungen), QStringLiteral("Vorbestellungen ") + schuljahr);
    u.pcSeiten->setCurrentWidget(u.tsLMPakete);
    {
        TQVBusy busy;
        TQVWaitWindow wait(QStringLiteral("Lernmittelbedarf wird berechnet"));
        try {
            showPackages();
            u.lbEinnahmen->setText(TQVBedarf::IncomeText(TQVBedarf::ExpectedIncome(dmData->DataBase())));
            showPreOrders();
        } catch (const FbError &e) {
            // The wait prompt is hidden before the message, while the TQVWaitWindow object is
            // still in scope.
            Prompts().WaitHide();
            ShowTaskMessage(this, QStringLiteral("Fehler"), DataReadErrorContent(e), QStringLiteral("W"));
        }
    }
    return exec() == QDialog::Accepted;
}

void TfrmLMBedarf::showPackages()
{
    Ui::TfrmLMBedarf &u = *m_ui;
    // Kept in the member because CalcLMtitel derives the title needs from these rows.
    m_counts = TQVBedarf::PackageCounts(dmData->DataBase());
    u.sgLMP->setRowCount(int(m_counts.rows.size()));
    for (int r = 0; r < m_counts.rows.size(); ++r) {
        u.sgLMP->setItem(r, 0, cell(QString::number(m_counts.rows.at(r).paket), kNumber));
        u.sgLMP->setItem(r, 1, cell(QString::number(m_counts.rows.at(r).anzahl), kNumber));
    }
    u.lbZugeordnet->setText(m_counts.assignedText());
    u.lbTeilnehmer->setText(m_counts.participantsText());
    u.lbHinweis->setText(m_counts.noteText());
    // The note label only takes space when there is a note to show.
    u.lbHinweis->setVisible(!m_counts.noteText().isEmpty());
}

void TfrmLMBedarf::showPreOrders()
{
    Ui::TfrmLMBedarf &u = *m_ui;
    const QList<TQVPreOrderRow> rows =
        TQVBedarf::PreOrders(dmData->DataBase(), TdmData::VorbestellungSchuljahr(0));
    u.sgVorbestellungen->setRowCount(int(rows.size()));
    for (int r = 0; r < rows.size(); ++r) {
        const TQVPreOrderRow &row = rows.at(r);
        u.sgVorbestellungen->setItem(r, 0, cell(QString::number(row.tid), kNumber));
        u.sgVorbestellungen->setItem(r, 1, cell(titleCell(row.titel, row.systematik), kText));
        // A count of zero or less shows as an empty cell.
        u.sgVorbestellungen->setItem(r, 2, cell(row.anzahl > 0 ? QString::number(row.anzahl) : QString(), kNumber));
    }
}

void TfrmLMBedarf::CalcLMtitel()
{
    // The flag is set before computing, so a failed computation also counts as done. The page then
    // shows an empty grid until the next opening.
    if (m_calcTitel)
        return;
    m_calcTitel = true;
    Ui::TfrmLMBedarf &u = *m_ui;
    {
        TQVBusy busy;
        TQVWaitWindow wait(QStringLiteral("Berechnung wird ausgeführt"));
        try {
            m_needs = TQVBedarf::TitleNeeds(dmData->DataBase(), m_counts.rows);
        } catch (const FbError &e) {
            // After an error the grid gets no rows and the sum is computed from an empty list.
            m_needs.clear();
            Prompts().WaitHide();
            ShowTaskMessage(this, QStringLiteral("Fehler"), DataReadErrorContent(e), QStringLiteral("W"));
        }
    }
    u.sgLMT->setRowCount(int(m_needs.size()));
    for (int r = 0; r < m_needs.size(); ++r) {
        const TQVTitleNeed &n = m_needs.at(r);
        u.sgLMT->setItem(r, 0, cell(QString::number(n.tid), kNumber));
        u.sgLMT->setItem(r, 1, cell(titleCell(n.titel, n.systematik), kText));
        u.sgLMT->setItem(r, 2, cell(QString::number(n.need), kNumber));
        u.sgLMT->setItem(r, 3, cell(QString::number(n.stock), kNumber));
        // Titles with nothing to order keep empty quantity and price cells, so only the rows that
        // need an order show numbers.
        const bool order = n.toOrder() > 0;
        u.sgLMT->setItem(r, 4, cell(order ? QString::number(n.toOrder()) : QString(), kNumber));
        u.sgLMT->setItem(r, 5, cell(order ? CurrencyToText(n.cost(), true, true) : QString(), kMoney));
    }
    u.lbSummeKaufpreis->setText(QStringLiteral("Summe Kaufpreis: ") +
                                CurrencyToText(TQVBedarf::TotalCost(m_needs), true, true));
}

int TfrmLMBedarf::Bestellung()
{
    // Makes sure the needs exist, even when the title page was never opened.
    CalcLMtitel();
    const QList<TQVOrderRequest> requests = TQVBedarf::OrderRequests(m_needs);
    if (requests.isEmpty()) {
        ShowTaskMessage(this, QStringLiteral("Lernmittelbestellung"), QStringLiteral("Es ist kein Bedarf für Bestellungen vorhanden."));
        return -1;
    }
    if (AskTaskChoice(this, QStringLiteral("Lernmittelbestellung"), TQVBedarf::OrderQuestionText(),
                      QStringLiteral("Bestellung erzeugen"), QStringLiteral("Abbrechen")) != 1)
        return -1;
    // 12.0 is the discount when no lending parameters are loaded.
    const double rabatt = LendingParams ? LendingParams->BestellungRabatt : 12.0;
    const TQVOrderResult r = TQVBestellung::CreateOrder(dmData->DataBase(), QDate::currentDate(), rabatt, requests);
    if (!r.ok) {
        // The database error text is HTML-escaped because the message content is HTML (it uses
        // <br>).
        ShowTaskMessage(this, QStringLiteral("Fehler LMB 1"),
                        QStringLiteral("Die Bestellung konnte nicht angelegt werden; es wurde nichts gespeichert.<br><br>") +
                            (r.error ? r.error->message().toHtmlEscaped() : QString()),
                        QStringLiteral("W"), QStringLiteral("signal"));
        return -1;
    }
    ShowTaskMessage(this, QStringLiteral("Lernmittelbestellung"), TQVBedarf::OrderDoneText(r.orderID),
                    QStringLiteral("I"), QStringLiteral("signal"));
    // The new order's number is returned; every path that stops earlier returns -1.
    return r.orderID;
}

void TfrmLMBedarf::Drucken()
{
    // The print reads the grid's cells, so the titles must be computed first.
    CalcLMtitel();
    PrintGrid(this, QStringLiteral("Lernmittelbedarf nach Titeln"), *m_ui->sgLMT);
}
