/*
 * Edits and look-ups on prepared pages. After a text change, the item's lines are broken again
 * through LayOutItemText. Check boxes toggle either alone or within a tag group. Hit tests run
 * from the last item back to the first, and name searches ignore case. The PreparedReport methods
 * check the page index and pass the page to the free functions, which check the item index and
 * kind; a successful edit sets the page's modified flag. dump writes each item on its own line,
 * with millimetres to one decimal.
 */
#include "reports/engine/reportprepared.h"

namespace kxreport {

namespace {

// Formats millimetres with one decimal, for example 12.34 becomes "12.3".
QString mm(double v)
{
    return QString::number(v, 'f', 1);
}

// Writes "left,top widthxheight"; a rect at 10,20 sized 50x5 gives "10.0,20.0 50.0x5.0".
QString rectText(const QRectF &r)
{
    return QStringLiteral("%1,%2 %3x%4").arg(mm(r.left()), mm(r.top()), mm(r.width()), mm(r.height()));
}

} // namespace

void LayOutItemText(PreparedItem &it)
{
    // Without fitting, the font stays as it is and the lines wrap into the width less the padding
    // on both sides, for example 40 - 2 * 0.5 = 39 mm.
    if (it.fit == TextFit::None) {
        it.lines = WrapReportText(it.text, it.font, it.rect.width() - 2 * it.paddingMm, it.wordWrap);
        return;
    }
    FontSpec own = it.font;
    if (it.fitSizePt > 0)
        own.sizePt = it.fitSizePt;
    FittedText f =
        FitReportText(it.text, own, it.rect, it.paddingMm, it.vAlign, it.wordWrap, it.fit, it.minFontSizePt);
    it.font = f.font;
    it.lines = std::move(f.lines);
}

bool SetPageItemText(PreparedPage &page, int item, const QString &text)
{
    // An index out of range, or an item that is not text, changes nothing and does not mark the
    // page.
    if (item < 0 || item >= int(page.items.size()))
        return false;
    PreparedItem &it = page.items[size_t(item)];
    if (it.kind != PreparedItem::Kind::Text)
        return false;
    it.text = text;
    // The new text is laid out at once, so `lines` (what is drawn and dumped) matches `text`.
    LayOutItemText(it);
    page.modified = true;
    return true;
}

bool TogglePageCheckBox(PreparedPage &page, int item)
{
    if (item < 0 || item >= int(page.items.size()))
        return false;
    auto &items = page.items;
    PreparedItem &box = items[size_t(item)];
    if (box.kind != PreparedItem::Kind::CheckBox)
        return false;
    // The old state is saved first because the group clearing below also clears this box. Clicking
    // a ticked grouped box therefore leaves the whole group unticked.
    const bool was = box.checked;
    // Only boxes with the same tag and the same parentId form a group. A box with the same tag in
    // another band instance keeps its state, and a tag of 0 or below flips only this box.
    if (box.tag > 0) {
        for (PreparedItem &o : items)
            if (o.kind == PreparedItem::Kind::CheckBox && o.tag == box.tag && o.parentId == box.parentId)
                o.checked = false;
    }
    box.checked = !was;
    page.modified = true;
    return true;
}

int PageHitTest(const PreparedPage &page, const QPointF &p)
{
    const auto &items = page.items;
    // The search runs backwards because later items are drawn over earlier ones, so the last item
    // containing the point is the one on top. Line items are never hit.
    for (int i = int(items.size()) - 1; i >= 0; --i) {
        const PreparedItem &it = items[size_t(i)];
        if (it.kind == PreparedItem::Kind::Line)
            continue;
        // normalized handles negative sizes. The 0.3 mm margin lets thin items be hit: a 0-wide
        // rect at x=10 still contains x=10.2.
        if (it.rect.normalized().adjusted(-0.3, -0.3, 0.3, 0.3).contains(p))
            return i;
    }
    return -1;
}

std::vector<int> FindPageItems(const PreparedPage &page, const QString &objectName)
{
    std::vector<int> out;
    const auto &items = page.items;
    // Items with an empty name never match, not even when objectName is empty.
    for (int i = 0; i < int(items.size()); ++i)
        if (!items[size_t(i)].name.isEmpty() && items[size_t(i)].name.compare(objectName, Qt::CaseInsensitive) == 0)
            out.push_back(i);
    return out;
}

QSizeF PreparedReport::pageSize(int page) const
{
    // An invalid index gives an empty size.
    return page >= 0 && page < pageCount() ? pages[size_t(page)].sizeMm : QSizeF();
}

// The returned pointer points into `pages`, so it stays usable only while that page is neither
// erased nor moved by the vector growing.
std::shared_ptr<const PreparedPage> PreparedReport::page(int page) const
{
    if (page < 0 || page >= pageCount())
        return nullptr;
    // not owned: the page lives in the report
    return std::shared_ptr<const PreparedPage>(std::shared_ptr<void>(), &pages[size_t(page)]);
}

bool PreparedReport::deletePage(int page)
{
    if (page < 0 || page >= pageCount())
        return false;
    // Every later page moves down one index.
    pages.erase(pages.begin() + page);
    return true;
}

bool PreparedReport::setItemText(int page, int item, const QString &text)
{
    // The index check comes first, so `pages` is never indexed out of range.
    return page >= 0 && page < pageCount() && SetPageItemText(pages[size_t(page)], item, text);
}

int PreparedReport::replaceText(const QString &objectName, const QString &text, int page)
{
    int count = 0;
    for (int p = 0; p < pageCount(); ++p) {
        // Any negative page means every page.
        if (page >= 0 && p != page)
            continue;
        // findItems matches items of every kind by name, but setItemText refuses non-text items.
        // With a text and a rect both named "Sum", the count is 1.
        for (int i : findItems(p, objectName))
            if (setItemText(p, i, text))
                ++count;
    }
    return count;
}

bool PreparedReport::toggleCheckBox(int page, int item)
{
    return page >= 0 && page < pageCount() && TogglePageCheckBox(pages[size_t(page)], item);
}

int PreparedReport::hitTest(int page, const QPointF &p) const
{
    return page >= 0 && page < pageCount() ? PageHitTest(pages[size_t(page)], p) : -1;
}

std::vector<int> PreparedReport::findItems(int page, const QString &objectName) const
{
    return page >= 0 && page < pageCount() ? FindPageItems(pages[size_t(page)], objectName) : std::vector<int>();
}

QString PreparedReport::dump() const
{
    QString out;
    for (int p = 0; p < pageCount(); ++p) {
        const PreparedPage &pg = pages[p];
        out +=
            QStringLiteral("page %1 (%2x%3)\n").arg(p + 1).arg(mm(pg.sizeMm.width()), mm(pg.sizeMm.height()));
        for (const PreparedItem &it : pg.items) {
            // "-" stands in for an empty name so that the fields of the line stay apart.
            const QString name = it.name.isEmpty() ? QStringLiteral("-") : it.name;
            switch (it.kind) {
            case PreparedItem::Kind::Text: {
                // The laid-out lines are shown joined by "|" instead of the raw text, so the
                // wrapping is visible: "Hello|world".
                QStringList ls;
                for (const TextLine &l : it.lines)
                    ls << l.text;
                out += QStringLiteral("  text %1 @%2 \"%3\"\n")
                           .arg(name, rectText(it.rect), ls.join(QStringLiteral("|")));
                break;
            }
            case PreparedItem::Kind::Line:
                out += QStringLiteral("  line %1 @%2\n").arg(name, rectText(it.rect));
                break;
            case PreparedItem::Kind::Rect:
                out += QStringLiteral("  rect %1 @%2\n").arg(name, rectText(it.rect));
                break;
            case PreparedItem::Kind::Image:
                out += QStringLiteral("  image %1 @%2 %3x%4px\n")
                           .arg(name, rectText(it.rect))
                           .arg(it.image.width())
                           .arg(it.image.height());
                break;
            case PreparedItem::Kind::Barcode:
                out += QStringLiteral("  barcode %1 @%2 \"%3\" %4 modules\n")
                           .arg(name, rectText(it.rect), it.barcode.text)
                           .arg(it.barcode.totalModules);
                break;
            case PreparedItem::Kind::CheckBox:
                out += QStringLiteral("  check %1 @%2 %3 tag %4\n")
                           .arg(name, rectText(it.rect),
                                it.checked ? QStringLiteral("[x]") : QStringLiteral("[ ]"))
                           .arg(it.tag);
                break;
            }
        }
    }
    return out;
}

} // namespace kxreport
