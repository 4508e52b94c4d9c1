#include "ui/widgethelpers.h"

#include <QtWidgets/QComboBox>

void AddComboTextToItems(QComboBox *box)
{
    if (!box)
        return;
    const QString text = box->currentText();
    if (!text.isEmpty() && box->findText(text, Qt::MatchExactly | Qt::MatchCaseSensitive) < 0)
        box->addItem(text);
}
