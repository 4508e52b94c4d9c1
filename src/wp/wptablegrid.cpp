#include "wp/wptablegrid.h"

#include "wp/wpdocument.h"
#include "wp/wpunits.h"

#include <QAbstractTextDocumentLayout>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextDocumentFragment>
#include <QTextTable>

#include <cmath>

namespace kxwp {

namespace {

// borders closer than this to a grid border fall onto it, so no slivers come up
constexpr qreal kSnapTwips = 28; // half a millimetre

QList<qreal> Edges(const QList<qreal> &widths)
{
    QList<qreal> edges{0};
    for (qreal w : widths)
        edges << edges.last() + w;
    return edges;
}

QTextCursor CellContent(const QTextTableCell &cell)
{
    QTextCursor c = cell.firstCursorPosition();
    c.setPosition(cell.lastPosition(), QTextCursor::KeepAnchor);
    return c;
}

// What a cell holds while the grid under it is rebuilt: its format and its text.
struct CellStash
{
    int row = 0, rowSpan = 1, end = 0; // rows and the grid border it ends at
    QTextTableCellFormat format;
    QTextBlockFormat firstBlock; // (its character format is the cell's format)
    QTextDocumentFragment text;
    bool empty = true;
};

CellStash TakeCell(const QTextTableCell &cell)
{
    CellStash s;
    s.row = cell.row();
    s.rowSpan = cell.rowSpan();
    s.end = cell.column() + cell.columnSpan();
    s.format = cell.format().toTableCellFormat();
    const QTextCursor first = cell.firstCursorPosition();
    s.firstBlock = first.blockFormat();
    QTextCursor content = CellContent(cell);
    s.empty = !content.hasSelection();
    if (!s.empty) {
        s.text = content.selection();
        content.removeSelectedText();
    }
    return s;
}

// Puts a stashed cell into an empty cell; a fragment does not carry its first paragraph's
// format, so it is set again.
void PutCell(QTextTableCell cell, const CellStash &s)
{
    QTextCursor content = CellContent(cell);
    content.removeSelectedText(); // merged empty cells leave empty paragraphs
    QTextTableCellFormat f = s.format; // the format carries the spans: keep the new ones
    f.setTableCellRowSpan(cell.rowSpan());
    f.setTableCellColumnSpan(cell.columnSpan());
    cell.setFormat(f);
    QTextCursor c = cell.firstCursorPosition();
    if (!s.empty)
        c.insertFragment(s.text);
    c = cell.firstCursorPosition();
    c.setBlockFormat(s.firstBlock);
}

// Merges a cell with empty cells like QTextTable::mergeCells; an empty cell stays one empty
// paragraph with its formats instead of gaining the others' empty paragraphs.
void MergeCells(QTextTable *table, int row, int column, int rows, int columns)
{
    const QTextTableCell first = table->cellAt(row, column);
    const bool empty = first.firstPosition() == first.lastPosition();
    const QTextBlockFormat bf = first.firstCursorPosition().blockFormat();
    table->mergeCells(row, column, rows, columns);
    if (!empty)
        return;
    const QTextTableCell merged = table->cellAt(row, column);
    QTextCursor content = CellContent(merged);
    content.removeSelectedText(); // the merge may also have kept another cell's paragraph
    QTextCursor c = merged.firstCursorPosition();
    c.setBlockFormat(bf);
}

// The grid column under `x` gets a border at `x`: every cell over it spans one column more.
void SplitGridColumn(QTextTable *table, QList<qreal> &widths, int k, qreal x)
{
    const QList<qreal> edges = Edges(widths);
    table->insertColumns(k + 1, 1);
    for (int r = 0; r < table->rows(); ++r) {
        const QTextTableCell added = table->cellAt(r, k + 1);
        if (added.column() != k + 1)
            continue; // a cell spanning over the new border took it in already
        const QTextTableCell owner = table->cellAt(r, k);
        MergeCells(table, owner.row(), owner.column(), owner.rowSpan(), owner.columnSpan() + 1);
    }
    widths.insert(k + 1, edges.at(k + 1) - x);
    widths[k] = x - edges.at(k);
    SetGridColumnWidths(table, widths);
}

// Grid borders no cell starts at any more are merged away.
void DropUnusedBorders(QTextTable *table, QList<qreal> &widths)
{
    for (int j = table->columns() - 1; j >= 1; --j) {
        bool used = false;
        for (int r = 0; r < table->rows() && !used; ++r)
            used = table->cellAt(r, j).column() == j;
        if (used)
            continue;
        widths[j - 1] += widths.at(j);
        widths.removeAt(j);
        // QTextTable does not rebuild its grid when removing a column only shortens spans, so
        // one cell over the border is split there first and the column takes its piece away
        const QTextTableCell over = table->cellAt(0, j);
        const int column = over.column(), span = over.columnSpan(), rowSpan = over.rowSpan();
        table->splitCell(0, column, rowSpan, j - column);
        table->removeColumns(j, 1);
        if (span - 1 > j - column)
            MergeCells(table, 0, column, rowSpan, span - 1);
    }
    SetGridColumnWidths(table, widths);
}

} // namespace

QList<qreal> GridColumnWidths(QTextTable *table)
{
    const int columns = table->columns();
    const QList<QTextLength> lengths = table->format().columnWidthConstraints();
    bool fixed = lengths.size() == columns;
    for (const QTextLength &l : lengths)
        fixed = fixed && l.type() == QTextLength::FixedLength;
    QList<qreal> widths(columns, -1);
    if (fixed) {
        for (int c = 0; c < columns; ++c)
            widths[c] = lengths.at(c).rawValue();
        return widths;
    }
    // as laid out: a cell's box is its first paragraph's width and the padding on both sides
    QTextDocument *doc = table->document();
    QAbstractTextDocumentLayout *layout = doc->documentLayout();
    const qreal padding = table->format().cellPadding();
    QList<std::tuple<int, int, qreal>> spanning;
    for (int r = 0; r < table->rows(); ++r) {
        for (int c = 0; c < columns; ++c) {
            const QTextTableCell cell = table->cellAt(r, c);
            if (cell.row() != r || cell.column() != c)
                continue;
            const qreal w = layout->blockBoundingRect(doc->findBlock(cell.firstPosition())).width() + 2 * padding;
            if (cell.columnSpan() == 1)
                widths[c] = qMax(widths.at(c), w);
            else
                spanning << std::tuple{c, cell.columnSpan(), w};
        }
    }
    // columns no single cell shows share what their spanning cells leave over
    for (const auto &[c, span, w] : spanning) {
        qreal known = 0;
        int open = 0;
        for (int k = c; k < c + span; ++k) {
            if (widths.at(k) < 0)
                ++open;
            else
                known += widths.at(k);
        }
        for (int k = c; k < c + span && open > 0; ++k) {
            if (widths.at(k) < 0)
                widths[k] = qMax<qreal>(1, (w - known) / open);
        }
    }
    for (qreal &w : widths) {
        if (w < 0)
            w = TwipsToLayout(1440);
    }
    return widths;
}

int CellNumberInRow(QTextTable *table, int row, int column)
{
    int n = 0;
    for (int c = 0; c < column; c = table->cellAt(row, c).column() + table->cellAt(row, c).columnSpan())
        ++n;
    return n;
}

int CellColumnInRow(QTextTable *table, int row, int number)
{
    int c = 0;
    for (int k = 0; k < number && c < table->columns(); ++k)
        c = table->cellAt(row, c).column() + table->cellAt(row, c).columnSpan();
    return c;
}

void SetGridColumnWidths(QTextTable *table, const QList<qreal> &widths)
{
    QList<QTextLength> lengths;
    for (qreal w : widths)
        lengths << QTextLength(QTextLength::FixedLength, w);
    QTextTableFormat tf = table->format();
    tf.setColumnWidthConstraints(lengths);
    table->setFormat(tf);
}

bool SetCellWidth(QTextTable *table, int row, int column, qreal width, qreal minWidth)
{
    if (!table || row < 0 || column < 0 || row >= table->rows() || column >= table->columns())
        return false;
    QTextTableCell cell = table->cellAt(row, column);
    const int number = CellNumberInRow(table, row, column); // finds the cell again afterwards
    const int r0 = cell.row(), rowSpan = cell.rowSpan();
    int c = cell.column();
    const int end = c + cell.columnSpan();
    QList<qreal> widths = GridColumnWidths(table);
    QList<qreal> edges = Edges(widths);
    qreal x = edges.at(c) + qMax(minWidth, width);

    if (end >= table->columns()) {
        // the last cell of its row: the table's right edge moves
        widths.last() = qMax(minWidth, widths.last() + x - edges.last());
        SetGridColumnWidths(table, widths);
        edges = Edges(widths);
    } else {
        // the neighbours right of the border; they must lie within the cell's rows
        int nearestEnd = int(edges.size()) - 1; // the grid border where the first neighbour ends
        for (int r = r0; r < r0 + rowSpan; ++r) {
            const QTextTableCell n = table->cellAt(r, end);
            if (n.row() < r0 || n.row() + n.rowSpan() > r0 + rowSpan)
                return false;
            nearestEnd = qMin(nearestEnd, n.column() + n.columnSpan());
        }
        x = qMin(x, edges.at(nearestEnd) - minWidth);
        if (x <= edges.at(c) || x >= edges.at(nearestEnd))
            return false; // no room for both
        // the border's place in the grid, splitting a grid column when it is not one yet
        // Qt widens a grid column narrower than the padding of a cell over it, so borders
        // that close together fall onto each other as well
        const qreal snap = qMax(TwipsToLayout(kSnapTwips), 2 * table->format().cellPadding() + 1);
        int m = -1;
        for (int j = c + 1; j < nearestEnd; ++j) {
            if (qAbs(edges.at(j) - x) <= snap && (m < 0 || qAbs(edges.at(j) - x) < qAbs(edges.at(m) - x)))
                m = j;
        }
        int border = end;
        if (m < 0) {
            int k = c;
            while (edges.at(k + 1) < x)
                ++k;
            SplitGridColumn(table, widths, k, x);
            edges = Edges(widths);
            m = k + 1;
            if (k < end)
                border = end + 1; // the split lay left of the old border
        }
        if (m != border) {
            // stash the neighbours, then rebuild this band: the cell on [c, m), each neighbour
            // on [m, its end)
            QList<CellStash> neighbours;
            for (int r = r0; r < r0 + rowSpan; ++r) {
                const QTextTableCell n = table->cellAt(r, border);
                if (n.row() == r)
                    neighbours << TakeCell(n);
            }
            cell = table->cellAt(r0, c);
            if (cell.columnSpan() > 1)
                table->splitCell(r0, c, rowSpan, 1);
            for (const CellStash &s : neighbours) {
                if (s.end - border > 1)
                    table->splitCell(s.row, border, s.rowSpan, 1);
            }
            if (m - c > 1)
                MergeCells(table, r0, c, rowSpan, m - c);
            for (const CellStash &s : neighbours) {
                if (s.end - m > 1 || s.rowSpan > 1)
                    table->mergeCells(s.row, m, s.rowSpan, s.end - m);
                PutCell(table->cellAt(s.row, m), s);
            }
        }
        DropUnusedBorders(table, widths);
        edges = Edges(widths);
    }
    // the cell remembers its width
    cell = table->cellAt(r0, CellColumnInRow(table, r0, number));
    c = cell.column();
    QTextTableCellFormat cf = cell.format().toTableCellFormat();
    cf.setProperty(PropCellWidth, int(std::lround(LayoutToTwips(edges.at(c + cell.columnSpan()) - edges.at(c)))));
    cell.setFormat(cf);
    return true;
}

void ApplyRememberedCellWidths(QTextTable *table)
{
    // only tables as earlier versions left them: fixed columns, no merged cells
    const QList<QTextLength> lengths = table->format().columnWidthConstraints();
    if (lengths.size() != table->columns())
        return;
    for (const QTextLength &l : lengths) {
        if (l.type() != QTextLength::FixedLength)
            return;
    }
    QList<std::tuple<int, int, qreal>> own; // row, column, width
    for (int r = 0; r < table->rows(); ++r) {
        for (int c = 0; c < table->columns(); ++c) {
            const QTextTableCell cell = table->cellAt(r, c);
            if (cell.rowSpan() > 1 || cell.columnSpan() > 1)
                return;
            const int twips = cell.format().intProperty(PropCellWidth);
            // the last cell of a row would move the edge of every row: the table keeps its width
            if (twips > 0 && c + 1 < table->columns() &&
                qAbs(TwipsToLayout(twips) - lengths.at(c).rawValue()) > TwipsToLayout(kSnapTwips))
                own.append({r, c, TwipsToLayout(twips)});
        }
    }
    // left to right, so each cell starts where its left neighbour got to
    for (const auto &[row, number, width] : own)
        SetCellWidth(table, row, CellColumnInRow(table, row, number), width, qMin(width, TwipsToLayout(227)));
}

} // namespace kxwp
