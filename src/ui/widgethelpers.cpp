/*
 * Small helpers for Qt widgets. They keep a combo box's typed text among its items, create table
 * cells, and widen header sections to their headings' size hint.
 */
#include "ui/widgethelpers.h"

#include <QtWidgets/QComboBox>
#include <QtWidgets/QHeaderView>
#include <QtWidgets/QTableWidgetItem>

void AddComboTextToItems(QComboBox *box)
{
    if (!box)
        return;
    const QString text = box->currentText();
    // The match is exact and case sensitive, so "abc" is added even when "ABC" is listed. A null
    // box or empty text changes nothing.
    if (!text.isEmpty() && box->findText(text, Qt::MatchExactly | Qt::MatchCaseSensitive) < 0)
        box->addItem(text);
}

QTableWidgetItem *NewGridCell(const QString &text, Qt::Alignment align)
{
    auto *item = new QTableWidgetItem(text);
    item->setTextAlignment(align);
    return item;
}

int HeadingWidth(const QHeaderView *header, int section)
{
    return header->sectionSizeHint(section);
}

void WidenColumnsToHeadings(QHeaderView *header)
{
    // Hidden sections are skipped, and columns are only ever widened, never narrowed.
    for (int i = 0; i < header->count(); ++i) {
        if (header->isSectionHidden(i))
            continue;
        const int need = HeadingWidth(header, i);
        if (header->sectionSize(i) < need)
            header->resizeSection(i, need);
    }
}
