/*
 * Builds a fixed-width navigation bar out of panels, each a checkable header button with a
 * one-column icon list below it, and reports clicks through its two signals. addPanel and addItem
 * fill the layout; panels and items are then found by caption through panelIndex and findItem,
 * which return the first match. setOpenPanel stores the open index in m_open, and showOpenPanel
 * makes that the one checked header and the one shown list. Visibility calls keep hidden headers'
 * lists hidden. The event filter on each list's viewport keeps item cells as wide as the viewport.
 */
#include "app/qvnavbar.h"

#include <QtCore/QEvent>
#include <QtWidgets/QListWidget>
#include <QtWidgets/QToolButton>
#include <QtWidgets/QVBoxLayout>

namespace {
// kBarWidth fixes the width of the whole bar and, minus 4, the first grid cell width of each list;
// kItemHeight is the height of every item cell.
constexpr int kBarWidth = 108;
constexpr int kItemHeight = 54;
// The rules pick widgets by the object names "navHeader" and "navList" set in addPanel; the
// ":checked" header rule marks the open panel.
const QString kStyle =
    QStringLiteral("TQVNavBar { background: #d5deea; }"
                   "QToolButton#navHeader { border: none; border-bottom: 1px solid #9fb0c8; padding: 4px 6px;"
                   " background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 #f4f7fb, stop:1 #c9d5e6);"
                   " color: #1f3a93; font-weight: bold; text-align: left; }"
                   "QToolButton#navHeader:checked { background: qlineargradient(x1:0, y1:0, x2:0, y2:1,"
                   " stop:0 #fff5cc, stop:1 #f5d76e); }"
                   "QToolButton#navHeader:hover { color: #000000; }"
                   "QListWidget#navList { border: none; background: #eef2f8; font-size: 8pt; }"
                   "QListWidget#navList::item { color: #1a1a1a; border-radius: 4px; padding-top: 4px; }"
                   "QListWidget#navList::item:hover { background: #dce6f5; }"
                   "QListWidget#navList::item:selected { background: #c7d6ef; color: #1a1a1a; }");
} // namespace

TQVNavBar::TQVNavBar(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("IBar"));
    // A plain QWidget subclass paints its style-sheet background, the "TQVNavBar" rule, only with
    // this attribute.
    setAttribute(Qt::WA_StyledBackground);
    setFixedWidth(kBarWidth);
    setStyleSheet(kStyle);
    // Headers and lists are stacked in the order of adding, with no margins or spacing between
    // them.
    m_layout = new QVBoxLayout(this);
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(0);
}

int TQVNavBar::addPanel(const QString &caption, const QString &hint, const QIcon &icon)
{
    Panel p;
    p.caption = caption;
    p.header = new QToolButton(this);
    p.header->setObjectName(QStringLiteral("navHeader"));
    p.header->setText(caption);
    p.header->setToolTip(hint);
    p.header->setIcon(icon);
    p.header->setIconSize(QSize(16, 16));
    p.header->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    p.header->setCheckable(true);
    p.header->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    p.header->setFocusPolicy(Qt::NoFocus);

    p.list = new QListWidget(this);
    p.list->setObjectName(QStringLiteral("navList"));
    // Icon mode with top-to-bottom flow and no wrapping gives a single column of items, each with
    // its icon above its caption.
    p.list->setViewMode(QListView::IconMode);
    p.list->setFlow(QListView::TopToBottom);
    p.list->setWrapping(false);
    p.list->setMovement(QListView::Static);
    p.list->setResizeMode(QListView::Adjust);
    p.list->setIconSize(QSize(32, 32));
    p.list->setGridSize(QSize(kBarWidth - 4, kItemHeight));
    // Lets eventFilter see the viewport's resizes and adjust the grid to its width.
    p.list->viewport()->installEventFilter(this);
    p.list->setWordWrap(true);
    p.list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    p.list->setFrameShape(QFrame::NoFrame);
    // Lists start hidden; only showOpenPanel and setPanelVisible show one.
    p.list->setVisible(false);

    // The index is the panel's position before the append, so the first panel gets 0; the lambdas
    // below capture it.
    const int index = int(m_panels.size());
    m_layout->addWidget(p.header);
    // Only the list gets stretch 1, so the shown list takes all the free height and pushes the
    // headers of later panels to the bottom.
    m_layout->addWidget(p.list, 1);
    connect(p.header, &QToolButton::clicked, this, [this, index]() { setOpenPanel(index); });
    // A click reports the panel's caption and the item's text, and clears the selection so that no
    // item stays highlighted.
    connect(p.list, &QListWidget::itemClicked, this, [this, index](QListWidgetItem *item) {
        const QString panel = m_panels.at(index).caption;
        const QString caption = item->text();
        m_panels.at(index).list->clearSelection();
        emit itemClicked(panel, caption);
    });
    m_panels.append(p);
    return index;
}

void TQVNavBar::addItem(int panel, const QString &caption, const QString &hint, const QIcon &icon)
{
    // An index out of range adds nothing.
    if (panel < 0 || panel >= m_panels.size())
        return;
    auto *item = new QListWidgetItem(icon, caption, m_panels.at(panel).list);
    item->setToolTip(hint);
    item->setTextAlignment(Qt::AlignHCenter | Qt::AlignTop);
    // Items as wide as the column, so that icon and caption sit in its middle.
    item->setSizeHint(m_panels.at(panel).list->gridSize() - QSize(2, 2));
}

QString TQVNavBar::panelCaption(int index) const
{
    return index >= 0 && index < m_panels.size() ? m_panels.at(index).caption : QString();
}

// Linear search; with duplicate captions the later panel is never found. -1 when no panel matches.
int TQVNavBar::panelIndex(const QString &caption) const
{
    for (int i = 0; i < m_panels.size(); ++i) {
        if (m_panels.at(i).caption == caption)
            return i;
    }
    return -1;
}

// Unknown panel: an empty list. Hidden items are included.
QStringList TQVNavBar::itemCaptions(const QString &panel) const
{
    QStringList captions;
    const int i = panelIndex(panel);
    if (i < 0)
        return captions;
    const QListWidget *list = m_panels.at(i).list;
    for (int r = 0; r < list->count(); ++r)
        captions << list->item(r)->text();
    return captions;
}

QString TQVNavBar::itemHint(const QString &panel, const QString &item) const
{
    const QListWidgetItem *it = findItem(panel, item);
    return it ? it->toolTip() : QString();
}

// Returns the first item of that panel with that text, or null when the panel or the item is
// unknown.
QListWidgetItem *TQVNavBar::findItem(const QString &panel, const QString &item) const
{
    const int i = panelIndex(panel);
    if (i < 0)
        return nullptr;
    const QListWidget *list = m_panels.at(i).list;
    for (int r = 0; r < list->count(); ++r) {
        if (list->item(r)->text() == item)
            return list->item(r);
    }
    return nullptr;
}

// Showing a panel again shows its list only when it is the open panel; hiding the open panel
// leaves m_open unchanged.
void TQVNavBar::setPanelVisible(const QString &panel, bool visible)
{
    const int i = panelIndex(panel);
    if (i < 0)
        return;
    m_panels.at(i).header->setVisible(visible);
    if (!visible)
        m_panels.at(i).list->setVisible(false);
    else if (i == m_open)
        m_panels.at(i).list->setVisible(true);
}

bool TQVNavBar::isPanelVisible(const QString &panel) const
{
    const int i = panelIndex(panel);
    // isHidden reflects only an explicit hide, so the result does not depend on whether the bar
    // itself is on screen.
    return i >= 0 && !m_panels.at(i).header->isHidden();
}

void TQVNavBar::setItemVisible(const QString &panel, const QString &item, bool visible)
{
    if (QListWidgetItem *it = findItem(panel, item))
        it->setHidden(!visible);
}

bool TQVNavBar::isItemVisible(const QString &panel, const QString &item) const
{
    const QListWidgetItem *it = findItem(panel, item);
    return it && !it->isHidden();
}

// An index out of range is ignored; an index in range emits panelOpened even when that panel was
// already open.
void TQVNavBar::setOpenPanel(int index)
{
    if (index < 0 || index >= m_panels.size())
        return;
    m_open = index;
    showOpenPanel();
    emit panelOpened(index, m_panels.at(index).caption);
}

void TQVNavBar::showOpenPanel()
{
    for (int i = 0; i < m_panels.size(); ++i) {
        const Panel &p = m_panels.at(i);
        p.header->setChecked(i == m_open);
        // An open panel whose header is hidden keeps its list hidden.
        p.list->setVisible(i == m_open && !p.header->isHidden());
    }
}

void TQVNavBar::clickItem(const QString &panel, const QString &item)
{
    // Unlike a user click, this neither opens the panel nor touches the selection.
    const QListWidgetItem *it = findItem(panel, item);
    if (it && !it->isHidden() && isPanelVisible(panel))
        emit itemClicked(panel, item);
}

bool TQVNavBar::eventFilter(QObject *watched, QEvent *event)
{
    // The items fill the width the list has: less while its scroll bar is shown.
    if (event->type() == QEvent::Resize) {
        for (const Panel &p : std::as_const(m_panels)) {
            if (p.list->viewport() != watched)
                continue;
            // Example: a viewport 106 wide gives cells of 104 by 54 and items of 102 by 52; the
            // width never goes below 40.
            const QSize grid(qMax(40, p.list->viewport()->width() - 2), kItemHeight);
            // The comparison skips resetting every item's size hint when the width did not change.
            if (grid != p.list->gridSize()) {
                p.list->setGridSize(grid);
                for (int r = 0; r < p.list->count(); ++r)
                    p.list->item(r)->setSizeHint(grid - QSize(2, 2));
            }
        }
    }
    // The event is passed on, so the viewport still handles its resize.
    return QWidget::eventFilter(watched, event);
}
