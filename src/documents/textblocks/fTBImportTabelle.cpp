/*
 * Provides a grid of 100 rows and four columns where text blocks are typed or pasted, then writes
 * them to the store. Columns can be reordered by dragging, so every step finds the code, area,
 * text and rating columns by their header texts through findColumns, not by position. m_filling
 * silences the cellChanged handler while the code itself writes cells. takeOver turns the grid,
 * via TBTableRows, into import rows and hands them to the store's ImportRows for the current
 * collection and group. Execute restores the header labels and the column order but leaves cell
 * contents as they are.
 */
#include "documents/textblocks/fTBImportTabelle.h"

#include "base/delimitedtext.h"
#include "base/textblockfiles.h"
#include "base/textblocktext.h"
#include "domain/textblocks/textblockstore.h"
#include "firebird/fberror.h"
#include "ui/qvmessages.h"

#include "ui_fTBImportTabelle.h"

#include <QtGui/QClipboard>
#include <QtGui/QGuiApplication>
#include <QtWidgets/QHeaderView>
#include <QtWidgets/QMenu>

namespace {

// Starting row count; a paste can add rows beyond it.
constexpr int kRows = 100;

} // namespace

TfrmTBImportTabelle::TfrmTBImportTabelle(QWidget *parent) : QDialog(parent), ui(new Ui::TfrmTBImportTabelle)
{
    ui->setupUi(this);
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    ui->sgTabelle->setColumnCount(4);
    ui->sgTabelle->setRowCount(kRows);
    ui->sgTabelle->horizontalHeader()->setSectionsMovable(true);
    // Rows can be dragged too; cells() and takeOver read rows in logical order, not in the order
    // shown.
    ui->sgTabelle->verticalHeader()->setSectionsMovable(true);
    // Logical column 2 holds the Text label set in Execute, and it takes the spare width wherever
    // it is dragged.
    ui->sgTabelle->horizontalHeader()->setSectionResizeMode(2, QHeaderView::Stretch);

    // Remembers the last area typed in NewCode. When a code is entered in a row, that row's area
    // cell is set to NewCode, overwriting it, so following blocks inherit the area; e.g. area X
    // typed in row 0 and then code k in row 1 puts X into row 1's area.
    connect(ui->sgTabelle, &QTableWidget::cellChanged, this, [this](int row, int column) {
        if (m_filling)
            return;
        const TQVTBTableColumns c = findColumns();
        const QTableWidgetItem *item = ui->sgTabelle->item(row, column);
        const QString value = item ? item->text() : QString();
        if (column == c.area) {
            NewCode = value;
        } else if (column == c.code && !value.isEmpty() && !NewCode.isEmpty()) {
            // Without m_filling, writing the area cell would re-enter this handler as an area
            // edit.
            m_filling = true;
            ui->sgTabelle->setItem(row, c.area, new QTableWidgetItem(NewCode));
            m_filling = false;
        }
    });
    auto askPaste = [this] {
        // Pastes only when AskTaskChoice returns 1; any other answer leaves the grid untouched.
        if (AskTaskChoice(
                this, QStringLiteral("Textbausteine aus Zwischenablage einfügen"),
                QStringLiteral("Über diese Funktion lassen sich Textbausteine, die in Tabellenform vorliegen über die "
                               "Windows-Zwischenablage aus anderen Programmen übernehmen.Dazu müssen Sie die anderen "
                               "Bausteine in einem Tabellenkalkulationsprogramm öffnen, dort alle Bausteine markieren "
                               "und in die Zwischenablage kopieren.Nach Klick auf \"Einfügen\" werden sie an dieser "
                               "Stellen aus der Zwischenablage übernommen.<br><br>Die Reihenfolge und Anzahl der "
                               "Tabellenspalten muss in beiden Programmen übereinstimmen.Die Spaltenreihenfolge können "
                               "Sie im Schnelleingabefenster durch Verschieben mit gedrückter Maustaste ändern."),
                QStringLiteral("Inhalt aus Zwischenablage übernehmen"), QStringLiteral("Abbrechen")) == 1)
            pasteClipboard();
    };
    // The button and the context-menu action share the same confirmation and paste.
    connect(ui->btEinfuegen, &QPushButton::clicked, this, askPaste);
    connect(ui->acEinfuegen, &QAction::triggered, this, askPaste);
    connect(ui->acBereichFuerAlle, &QAction::triggered, this, [this] {
        const TQVTBTableColumns c = findColumns();
        // The title shows the area of row 0, the same cell areaForAll copies.
        const QTableWidgetItem *first = ui->sgTabelle->item(0, c.area);
        const QString area = first ? first->text() : QString();
        if (AskTaskChoice(this, QStringLiteral("Bereich [") + area + QStringLiteral("] für alle eintragen"),
                          QStringLiteral("Alle Bausteine werden dem Bereich zugeordnet, der beim 1. Baustein "
                                         "eingetragen ist."),
                          QStringLiteral("Bereich für alle eintragen"), QStringLiteral("Abbrechen")) == 1)
            areaForAll();
    });
    connect(ui->sgTabelle, &QWidget::customContextMenuRequested, this, [this](const QPoint &pos) {
        QMenu menu(this);
        menu.addAction(ui->acEinfuegen);
        menu.addAction(ui->acBereichFuerAlle);
        menu.exec(ui->sgTabelle->viewport()->mapToGlobal(pos));
    });
    connect(ui->btUebernehmen, &QPushButton::clicked, this, [this] {
        if (AskTaskChoice(this, QStringLiteral("Textbausteine übernehmen"),
                          QStringLiteral("Die in dieser Tabelle eingetragenen Textbausteine werden in die eigene "
                                         "Textbausteinsammlung übernommen.<br><br>Falls Bausteine mit gleichem Kürzel "
                                         "darin bereits vorhanden sind, werden diese aktualisiert. Neue Bausteine "
                                         "werden zusätzlich eingefügt."),
                          QStringLiteral("Übernehmen"), QStringLiteral("Abbrechen")) == 1)
            takeOver();
    });
    connect(ui->btFertig, &QPushButton::clicked, this, &QDialog::accept);
    connect(ui->btHilfe, &QPushButton::clicked, this, [this] {
        ShowTaskMessage(
            this, QStringLiteral("Textbaustein-Schnelleingabe"),
            QStringLiteral("In diesem Fenster können Sie neue Textbausteine direkt in eine leere Tabelle eintragen und "
                           "damit die Eingabe beschleunigen.<br><br>Nach Betätigen der ENTER-Taste springt der Cursor "
                           "sofort ins nächste Feld.<br><br>Über die rechte Maustaste lässt sich innerhalb der "
                           "Tabelle ein Menü mit zusätzlichen Funktionen einblenden.<br><br>Durch Kopieren und "
                           "Einfügen über die Windows-Zwischenablage lassen sich Bausteine, die in Tabellenform "
                           "vorliegen aus anderen Programmen übernehmen. (z.B. aus Excel-Tabellen)<br><br>Die "
                           "Reihenfolge der Tabellenspalten lässt sich durch verschieben bei gedrückter Maustaste "
                           "verschieben (evtl. notwendig vor Einfügen)<br><br>Die Spalten \"Kürzel\" und \"Text\" "
                           "müssen eingetragen werden, alle anderen sind freiwillig<br><br>Am Ende lassen sich die "
                           "neuen Bausteine durch Klick auf \"Übernehmen\" in die eigene Bausteinsammlung "
                           "übernehmen."),
            QStringLiteral("I"));
    });
}

TfrmTBImportTabelle::~TfrmTBImportTabelle()
{
    delete ui;
}

QTableWidget *TfrmTBImportTabelle::grid() const
{
    return ui->sgTabelle;
}

TQVTBTableColumns TfrmTBImportTabelle::findColumns() const
{
    // Header texts in logical column order; a column without a header item contributes an empty
    // string.
    QStringList headers;
    for (int i = 0; i < ui->sgTabelle->columnCount(); ++i) {
        const QTableWidgetItem *h = ui->sgTabelle->horizontalHeaderItem(i);
        headers << (h ? h->text() : QString());
    }
    // The returned indices are logical columns; the area column is recognised by the store's
    // Gruppenbezeichnung, which Execute uses as the second label.
    return TBTableColumns(headers, TextBlockStore->Gruppenbezeichnung);
}

QList<QStringList> TfrmTBImportTabelle::cells() const
{
    QList<QStringList> rows;
    // Returns every row, empty ones included, with cells in logical column order; missing items
    // become empty strings.
    for (int r = 0; r < ui->sgTabelle->rowCount(); ++r) {
        QStringList row;
        for (int c = 0; c < ui->sgTabelle->columnCount(); ++c) {
            const QTableWidgetItem *item = ui->sgTabelle->item(r, c);
            row << (item ? item->text() : QString());
        }
        rows << row;
    }
    return rows;
}

void TfrmTBImportTabelle::pasteClipboard()
{
    // The clipboard text is split on tabs into rows of cells, the usual form of a copied
    // spreadsheet range.
    const QList<QStringList> table = SplitDelimitedText(QGuiApplication::clipboard()->text(), QStringLiteral("\t"));
    QHeaderView *header = ui->sgTabelle->horizontalHeader();
    // The paste starts at the current row and at the current column's visual position; with no
    // current cell it starts at row 0 and the leftmost shown column.
    const int row0 = qMax(0, ui->sgTabelle->currentRow());
    // Visual positions make pasted columns follow what the user sees: the j-th cell of a row goes
    // to the column shown j places right of the start, mapped back with logicalIndex. E.g. with
    // Text dragged to the front and the start on it, the first pasted cell lands in Text.
    const int visual0 = ui->sgTabelle->currentColumn() < 0 ? 0 : header->visualIndex(ui->sgTabelle->currentColumn());
    m_filling = true;
    // Rows are added but never removed; e.g. current row 95 and 10 pasted rows give 105 rows.
    if (row0 + table.size() > ui->sgTabelle->rowCount())
        ui->sgTabelle->setRowCount(int(row0 + table.size()));
    for (qsizetype i = 0; i < table.size(); ++i) {
        const QStringList &cellsOfRow = table.at(i);
        // Cells past the last shown column are dropped.
        for (qsizetype j = 0; j < cellsOfRow.size() && visual0 + j < ui->sgTabelle->columnCount(); ++j)
            ui->sgTabelle->setItem(int(row0 + i), header->logicalIndex(int(visual0 + j)),
                                   new QTableWidgetItem(cellsOfRow.at(j)));
    }
    // ConvertTableVariables runs on the text cell of every row, not only on the rows pasted now.
    const int text = findColumns().text;
    for (int r = 0; r < ui->sgTabelle->rowCount(); ++r) {
        if (QTableWidgetItem *item = ui->sgTabelle->item(r, text))
            item->setText(ConvertTableVariables(item->text()));
    }
    // Since m_filling was set throughout, the paste never updated NewCode or copied areas into
    // rows.
    m_filling = false;
}

void TfrmTBImportTabelle::areaForAll()
{
    const TQVTBTableColumns c = findColumns();
    // The area of row 0 is the one copied.
    const QTableWidgetItem *first = ui->sgTabelle->item(0, c.area);
    const QString area = first ? first->text() : QString();
    m_filling = true;
    for (int r = 0; r < ui->sgTabelle->rowCount(); ++r) {
        const QTableWidgetItem *text = ui->sgTabelle->item(r, c.text);
        // Only rows with a non-empty text get the area; rows without text keep theirs.
        if (text && !text->text().isEmpty())
            ui->sgTabelle->setItem(r, c.area, new QTableWidgetItem(area));
    }
    m_filling = false;
}

int TfrmTBImportTabelle::takeOver()
{
    TQVTextbausteine &store = *TextBlockStore;
    QList<TQVImportRow> rows;
    // TBTableRows decides which grid rows become blocks and maps their cells through the found
    // columns.
    for (const TQVTBTableRow &r : TBTableRows(cells(), findColumns())) {
        TQVImportRow row;
        row.insert(TextBlockColumn::Code(), r.code);
        row.insert(TextBlockColumn::Text(), r.text);
        row.insert(TextBlockColumn::Area(), r.area);
        row.insert(TextBlockColumn::Rating(), r.rating);
        rows << row;
    }
    TQVTextBlockImportTarget target;
    // A current collection of 0 or less sends the blocks to collection 1.
    target.collection = store.ASammlungID > 0 ? store.ASammlungID : 1;
    target.group = store.AGruppeID;
    // Returns the number of rows the store reports as written.
    return store.ImportRows(rows, target).written;
}

void TfrmTBImportTabelle::Execute()
{
    NewCode.clear();
    // Labels are set anew on each run, so a changed Gruppenbezeichnung of the store is picked up
    // by findColumns.
    ui->sgTabelle->setHorizontalHeaderLabels({QStringLiteral("Kürzel"), TextBlockStore->Gruppenbezeichnung,
                                              QStringLiteral("Text"), QStringLiteral("Wertung")});
    // the columns start in their own order each time
    QHeaderView *header = ui->sgTabelle->horizontalHeader();
    // Moves each logical column in turn to the visual position of the same number; e.g. visual
    // order [2,0,1,3] becomes [0,2,1,3] after column 0 and [0,1,2,3] after column 1.
    for (int logical = 0; logical < 4; ++logical)
        header->moveSection(header->visualIndex(logical), logical);
    exec();
}
