#include "ui/widgethelpers.h"

#include <QtWidgets/QComboBox>
#include <QtWidgets/QTableWidgetItem>

void AddComboTextToItems(QComboBox *box)
{
    if (!box)
        return;
    const QString text = box->currentText();
    if (!text.isEmpty() && box->findText(text, Qt::MatchExactly | Qt::MatchCaseSensitive) < 0)
        box->addItem(text);
}

QTableWidgetItem *NewGridCell(const QString &text, Qt::Alignment align)
{
    auto *item = new QTableWidgetItem(text);
    item->setTextAlignment(align);
    return item;
}
