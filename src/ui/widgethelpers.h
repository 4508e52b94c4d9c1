#pragma once
// Small helpers on widgets.

#include <QtCore/QString>
#include <QtCore/Qt>

class QComboBox;
class QHeaderView;
class QTableWidgetItem;

// Adds the box's typed text to its items when it is not empty and not yet listed.
void AddComboTextToItems(QComboBox *box);

// A new cell of a table grid with its text and alignment (the grid takes it over).
QTableWidgetItem *NewGridCell(const QString &text, Qt::Alignment align = Qt::AlignLeft | Qt::AlignVCenter);

// The width a column of the header needs to show its whole heading: what the header asks for its
// section (room for the heading in bold, as a header shows the current row's column, which
// also covers the small differences of fonts between machines).
int HeadingWidth(const QHeaderView *header, int section);
// Widens every shown column of the header that is narrower than its heading needs.
void WidenColumnsToHeadings(QHeaderView *header);
