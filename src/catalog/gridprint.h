#pragma once
// A grid that prints itself: its title, the column headers and the cells as a table on pages
// of A4, shown first in the print preview (printing and PDF from there).

#include <QtCore/QList>
#include <QtCore/QString>
#include <QtCore/QStringList>

class QTableWidget;
class QWidget;

// The page's text: the title, then a table of the headers and rows (HTML, every text escaped;
// a cell's line breaks stay line breaks). alignments: per column Qt::Alignment flags.
QString GridPrintHtml(const QString &title, const QStringList &headers, const QList<QStringList> &rows,
                      const QList<int> &alignments = {});
// The headers, cells and alignments of the grid.
void GridContents(const QTableWidget &grid, QStringList *headers, QList<QStringList> *rows, QList<int> *alignments);
// Shows the print preview of the grid (modal).
void PrintGrid(QWidget *owner, const QString &title, const QTableWidget &grid);
