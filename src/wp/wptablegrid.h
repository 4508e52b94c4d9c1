#pragma once

#include <QList>

class QTextTable;

namespace kxwp {

// A table's columns form a grid: the union of the cell borders of all its rows. A cell with a
// width of its own spans the grid columns between its borders, so rows may have borders of their
// own while Qt keeps one width per grid column.

// The grid columns' widths in layout units: the fixed widths when every column has one, otherwise
// the widths as laid out now.
QList<qreal> GridColumnWidths(QTextTable *table);
// Gives the grid columns these fixed widths (layout units).
void SetGridColumnWidths(QTextTable *table, const QList<qreal> &widths);

// Moves the right border of the cell at (row, column) so that the cell gets `width` layout units;
// its right neighbour in the row starts at the new border and ends where it ended (the cell
// keeps at least `minWidth`, so does the neighbour). The borders of every other row stay. The
// last cell of a row moves the table's right edge. A border that is not yet a grid border splits
// the grid column under it; grid borders that no row needs any more are merged away afterwards.
// The cell remembers its width (PropCellWidth). The caller brackets it in one edit block.
// Returns false (and changes nothing) for a cell outside the table.
bool SetCellWidth(QTextTable *table, int row, int column, qreal width, qreal minWidth);

// Cells keep their order along a row while SetCellWidth moves them in the grid: the cell's
// number counted along its row (cells reaching down from a row above included), and the grid
// column of the row's cell with that number.
int CellNumberInRow(QTextTable *table, int row, int column);
int CellColumnInRow(QTextTable *table, int row, int number);

// Turns the widths that cells of older files only remembered (PropCellWidth) into the grid form,
// for the tables whose columns all have fixed widths; other tables stay as they are.
void ApplyRememberedCellWidths(QTextTable *table);

} // namespace kxwp
