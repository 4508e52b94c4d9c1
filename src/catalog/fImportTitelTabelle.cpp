/*
 * A grid for quick entry of title data: typed in, pasted from the clipboard, copied back, then
 * handed to TQVTitleImport::Run. TQVTitleTable supplies column count, headers, parsing, row limits
 * and every text; this dialog only moves cells between grid, clipboard and import. An event filter
 * turns Enter in the grid into a move to the next cell, and the context menu and buttons call
 * Einfuegen, Kopieren and Uebernehmen. A successful Uebernehmen keeps its result in m_last and
 * shows it in a TfrmImportMessage.
 */
#include "catalog/fImportTitelTabelle.h"

#include "catalog/fImportMessage.h"
#include "domain/data.h"
#include "domain/prompts.h"
#include "domain/qvprog.h"
#include "ui/qvmessages.h"
#include "ui_fImportTitelTabelle.h"

#include <QtGui/QClipboard>
#include <QtGui/QGuiApplication>
#include <QtGui/QKeyEvent>
#include <QtWidgets/QHeaderView>
#include <QtWidgets/QMenu>

TfrmImportTitelTabelle::TfrmImportTitelTabelle(QWidget *parent)
    : QDialog(parent), m_ui(std::make_unique<Ui::TfrmImportTitelTabelle>())
{
    m_ui->setupUi(this);
    QTableWidget *grid = m_ui->sgTitel;
    grid->setColumnCount(TQVTitleTable::kColumns);
    grid->setRowCount(TQVTitleTable::kStartRows);
    grid->setHorizontalHeaderLabels(TQVTitleTable::Headers());
    // Without this, eventFilter never sees the grid's key presses.
    grid->installEventFilter(this);
    // Owned by the dialog and built once, then reused for every right-click.
    m_menu = new QMenu(this);
    m_menu->addAction(QStringLiteral("Daten aus Zwischenablage einfügen"), this, [this] { Einfuegen(); });
    m_menu->addAction(QStringLiteral("Daten in Zwischenablage kopieren"), this, [this] { Kopieren(); });
    // The position arrives in viewport coordinates and is mapped to the screen for exec.
    connect(grid, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &pos) { m_menu->exec(m_ui->sgTitel->viewport()->mapToGlobal(pos)); });
    connect(m_ui->btEinfuegen, &QPushButton::clicked, this, [this] { Einfuegen(); });
    connect(m_ui->btUebernehmen, &QPushButton::clicked, this, [this] { Uebernehmen(); });
    connect(m_ui->btClose, &QPushButton::clicked, this, &QDialog::accept);
    connect(m_ui->btHilfe, &QPushButton::clicked, this, [this] {
        ShowTaskMessage(this, QStringLiteral("Schnelleingabe Titeldaten"), TQVTitleTable::HelpText());
    });
}

TfrmImportTitelTabelle::~TfrmImportTitelTabelle() = default;

bool TfrmImportTitelTabelle::Execute()
{
    // Every run starts at the top-left cell, where a paste then lands unless another cell is
    // picked.
    m_ui->sgTitel->setCurrentCell(0, 0);
    return exec() == QDialog::Accepted;
}

bool TfrmImportTitelTabelle::eventFilter(QObject *watched, QEvent *event)
{
    // Enter moves on to the next cell, as Tab does
    if (watched == m_ui->sgTitel && event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(event);
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            QTableWidget *g = m_ui->sgTitel;
            // Past the last column it wraps to the first column of the next row; with 10 columns,
            // row 2 column 9 goes to row 3 column 0, and the very last cell stays put.
            const int next = g->currentColumn() + 1;
            if (next < g->columnCount())
                g->setCurrentCell(g->currentRow(), next);
            else if (g->currentRow() + 1 < g->rowCount())
                g->setCurrentCell(g->currentRow() + 1, 0);
            // Enter is swallowed in every case, also at the last cell, so it never reaches the
            // grid or the dialog.
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

int TfrmImportTitelTabelle::PasteText(const QString &text, int row, int column, int *pasted)
{
    QTableWidget *g = m_ui->sgTitel;
    const QList<QStringList> rows = TQVTitleTable::ParseClipboard(text);
    // currentRow and currentColumn give -1 without a current cell; that becomes 0.
    row = std::max(0, row);
    // Computed from all parsed rows, and pasted also counts all of them, including those left out.
    const int leftOut = TQVTitleTable::RowsLeftOut(row, int(rows.size()));
    if (pasted)
        *pasted = int(rows.size());
    column = std::max(0, column);
    // The grid grows to fit but never past kMaxRows and never shrinks; pasting 3 rows at row 4
    // needs 7 rows.
    const int needed = std::min<int>(row + int(rows.size()), TQVTitleTable::kMaxRows);
    if (needed > g->rowCount())
        g->setRowCount(needed);
    // Rows past the grid's end and cells past its last column are dropped; pasting at column 2
    // shifts every cell two columns right.
    for (int r = 0; r < rows.size() && row + r < g->rowCount(); ++r) {
        const QStringList &cells = rows.at(r);
        for (int c = 0; c < cells.size() && column + c < g->columnCount(); ++c) {
            // setItem deletes any item already in the cell.
            auto *item = new QTableWidgetItem(cells.at(c));
            // Alignment follows the target column, not the clipboard column.
            if (TQVTitleTable::Centred(column + c))
                item->setTextAlignment(Qt::AlignCenter);
            g->setItem(row + r, column + c, item);
        }
    }
    return leftOut;
}

bool TfrmImportTitelTabelle::Einfuegen()
{
    // Only answer 1 goes on; any other answer leaves the grid and the clipboard untouched.
    if (AskTaskChoice(this, QStringLiteral("Titeldaten aus Zwischenablage einfügen?"), TQVTitleTable::PasteQuestionText(),
                      QStringLiteral("Inhalt aus Zwischenablage übernehmen"), QStringLiteral("Abbrechen")) != 1)
        return false;
    const QString text = QGuiApplication::clipboard()->text();
    int pasted = 0;
    const int leftOut = PasteText(text, m_ui->sgTitel->currentRow(), m_ui->sgTitel->currentColumn(), &pasted);
    // The paste has already happened; this only warns about the rows that did not fit.
    if (leftOut > 0)
        ShowTaskMessage(this, TQVTitleTable::RowsLeftOutHeading(), TQVTitleTable::RowsLeftOutText(pasted, leftOut),
                        QStringLiteral("W"));
    // True whenever the clipboard held text, even if no row fitted.
    return !text.isEmpty();
}

QList<QStringList> TfrmImportTitelTabelle::cells() const
{
    // Cells without an item give empty strings, so every row has exactly columnCount entries.
    QList<QStringList> out;
    const QTableWidget *g = m_ui->sgTitel;
    for (int r = 0; r < g->rowCount(); ++r) {
        QStringList row;
        for (int c = 0; c < g->columnCount(); ++c) {
            const QTableWidgetItem *i = g->item(r, c);
            row << (i ? i->text() : QString());
        }
        out << row;
    }
    return out;
}

void TfrmImportTitelTabelle::Kopieren()
{
    // up to the last row that holds anything
    QList<QStringList> rows = cells();
    // Only trailing rows that are all whitespace go; with rows 0 and 2 filled, rows 0 to 2 are
    // copied, including the empty row 1.
    while (!rows.isEmpty() && rows.last().join(QString()).trimmed().isEmpty())
        rows.removeLast();
    QGuiApplication::clipboard()->setText(TQVTitleTable::ToClipboard(rows));
}

bool TfrmImportTitelTabelle::Uebernehmen()
{
    if (AskTaskChoice(this, QStringLiteral("Titeldaten übernehmen?"), TQVTitleTable::ImportQuestionText(),
                      QStringLiteral("Daten übernehmen"), QStringLiteral("Abbrechen")) != 1)
        return false;
    // An unopened database or read-only mode returns false after the question, with no message.
    if (!dmData || !dmData->State().open || (ProgEnv && ProgEnv->ReadOnly))
        return false;
    // Keeps the grid from being edited while the import reads its cells.
    setEnabled(false);
    {
        TQVWaitWindow wait(QStringLiteral("Titeldaten übernehmen"), true);
        // All grid rows are passed, empty ones included.
        m_last = TQVTitleImport::Run(dmData->DataBase(), TQVTitleTable::Rows(cells()), TQVTitleTable::ImportOptions(),
                                     [](int done, int total, const QString &text) {
                                         Prompts().WaitText(text);
                                         Prompts().WaitProgress(done, total);
                                         return !Prompts().WaitCancelled();
                                     });
    }
    setEnabled(true);
    if (!m_last.ok) {
        ShowTaskMessage(this, QStringLiteral("Datenübernahme"),
                        QStringLiteral("Die Titeldaten konnten nicht übernommen werden; es wurde nichts verändert.<br><br>") +
                            (m_last.error ? m_last.error->message().toHtmlEscaped() : QString()),
                        QStringLiteral("W"));
        return false;
    }
    // Shown modally without a parent; its answer is ignored and Uebernehmen reports success.
    TfrmImportMessage message(nullptr);
    message.setMessage(TQVTitleTable::MessageText(m_last));
    message.setProtocol(m_last.protocol);
    message.execute();
    return true;
}
