#pragma once
// Small helpers on widgets.

#include <QtCore/QString>
#include <QtCore/Qt>

class QComboBox;
class QTableWidgetItem;

// Adds the box's typed text to its items when it is not empty and not yet listed.
void AddComboTextToItems(QComboBox *box);

// A new cell of a table grid with its text and alignment (the grid takes it over).
QTableWidgetItem *NewGridCell(const QString &text, Qt::Alignment align = Qt::AlignLeft | Qt::AlignVCenter);
