/*
 * Open and Select set the chosen entry of the year list, and compute turns that entry into the
 * calendar year's period and the category sums. "<Auswahl>", or any entry that is not a year,
 * hides the grid.
 */
#include "lending/kontouebersicht.h"

#include "base/qvdate.h"

void TQVKontoUebersicht::Open(const QStringList &years, const QDate &today)
{
    jahre = QStringList{AuswahlText()} + years;
    von = bis = QDate();
    // The placeholder is chosen when the current year is not in the list (indexOf gives -1).
    const int i = int(jahre.indexOf(QString::number(today.year())));
    current = i > 0 ? i : 0;
    compute();
}

void TQVKontoUebersicht::Select(int index)
{
    current = index >= 0 && index < jahre.size() ? index : 0;
    compute();
}

void TQVKontoUebersicht::compute()
{
    rows.clear();
    bool ok = false;
    const int year = current < jahre.size() ? jahre.at(current).toInt(&ok) : 0;
    const QDate first(year, 1, 1);
    // For "<Auswahl>", toInt fails, so the grid is hidden and von and bis keep the last year
    // shown.
    if (!ok || !first.isValid()) {
        gridVisible = false;
        periodText.clear();
        return;
    }
    von = first;
    bis = QDate(year, 12, 31);
    periodText = DateToText(von, QStringLiteral("dd.mm.yyyy")) + QStringLiteral(" - ") +
                 DateToText(bis, QStringLiteral("dd.mm.yyyy"));
    gridVisible = true;
    if (m_db)
        rows = CategorySums(*m_db, von, bis);
}
