/*
 * The print menu dialog mirrors the nodes of a TQVPrintMenu in a QTreeWidget: Setup builds the
 * menu from the forms folder, creates one item per node with the node index stored under
 * kNodeRole, and selects the start node. Choosing an item records the report and group name of its
 * node and opens a closed group. m_openedByClick, together with the event filter on the tree's
 * viewport, keeps a double click from closing the group that its own first click opened.
 * PrintClick accepts the dialog only when the menu allows it for the selected node.
 */
#include "reports/fPrint.h"

#include "ui_fPrint.h"

#include "domain/qvprog.h"

#include <QtGui/QMouseEvent>
#include <QtWidgets/QStyle>

namespace {

QIcon KindIcon(const QStyle *style, TQVPrintMenuKind kind)
{
    switch (kind) {
    case TQVPrintMenuKind::Group:
        return style->standardIcon(QStyle::SP_DirIcon);
    case TQVPrintMenuKind::Report:
        return style->standardIcon(QStyle::SP_FileDialogDetailedView);
    case TQVPrintMenuKind::ReportTemplate:
        return style->standardIcon(QStyle::SP_FileIcon);
    case TQVPrintMenuKind::LetterTemplate:
        return style->standardIcon(QStyle::SP_FileDialogContentsView);
    }
    return QIcon();
}

// Holds the node's index in m_menu.Nodes(), so that each item leads back to its menu node.
constexpr int kNodeRole = Qt::UserRole + 1;

} // namespace

TfrmPrint::TfrmPrint(QWidget *parent) : QDialog(parent), ui(new Ui::TfrmPrint)
{
    ui->setupUi(this);
    setFixedSize(size());
    connect(ui->tvFormu, &QTreeWidget::currentItemChanged, this,
            [this](QTreeWidgetItem *current, QTreeWidgetItem *) { NodeChosen(current); });
    // A group opens when it is chosen, so the view's own toggle on a double click would close
    // the group the double click's first click has just opened.
    ui->tvFormu->setExpandsOnDoubleClick(false);
    connect(ui->tvFormu, &QTreeWidget::itemDoubleClicked, this,
            [this](QTreeWidgetItem *item, int) { NodeDoubleClicked(item); });
    ui->tvFormu->viewport()->installEventFilter(this);
    connect(ui->btPrint, &QPushButton::clicked, this, &TfrmPrint::PrintClick);
    connect(ui->btnClose, &QPushButton::clicked, this, &QDialog::reject);
}

TfrmPrint::~TfrmPrint()
{
    delete ui;
}

void TfrmPrint::Setup(const QString &aNodeText, const QString &formsDir)
{
    setWindowTitle(QStringLiteral(" Drucken"));
    m_formular.clear();
    m_kategorie.clear();
    ui->btPrint->setEnabled(false);
    m_formularDir = formsDir;
    m_menu.Build(formsDir);

    m_openedByClick = nullptr;
    ui->tvFormu->clear();
    m_items.clear();
    const auto &nodes = m_menu.Nodes();
    for (int i = 0; i < nodes.size(); ++i) {
        const TQVPrintMenuNode &n = nodes.at(i);
        // A child's item is looked up in m_items by its parent's index, so every parent node must
        // come before its children in Nodes().
        auto *item = n.parent < 0 ? new QTreeWidgetItem(ui->tvFormu) : new QTreeWidgetItem(m_items.at(n.parent));
        item->setText(0, n.text);
        item->setIcon(0, KindIcon(style(), n.kind));
        item->setData(0, kNodeRole, i);
        m_items << item;
    }
    SelectNode(m_menu.StartNode(aNodeText));
}

bool TfrmPrint::execute(const QString &aNodeText)
{
    Setup(aNodeText, ProgEnv ? ProgEnv->TemplateDir() : QString());
    ui->tvFormu->setFocus();
    const bool ok = exec() == QDialog::Accepted;
    // A true result needs both acceptance and a non-empty report name.
    return ok && !m_formular.isEmpty();
}

int TfrmPrint::SelectedNode() const
{
    QTreeWidgetItem *item = ui->tvFormu->currentItem();
    return item ? item->data(0, kNodeRole).toInt() : -1;
}

void TfrmPrint::SelectNode(int node)
{
    if (node < 0 || node >= m_items.size()) {
        ui->tvFormu->setCurrentItem(nullptr);
        return;
    }
    QTreeWidgetItem *item = m_items.at(node);
    // Only the direct parent is expanded; a deeper node stays hidden under a closed grandparent.
    if (item->parent())
        item->parent()->setExpanded(true);
    ui->tvFormu->setCurrentItem(item);
    ui->tvFormu->scrollToItem(item);
}

void TfrmPrint::NodeChosen(QTreeWidgetItem *item)
{
    if (!item)
        return;
    const int node = item->data(0, kNodeRole).toInt();
    m_formular = m_menu.ReportName(node);
    m_kategorie = m_menu.GroupName(node);
    // For example, choosing a closed group opens it and remembers it, so the double click that
    // began with this click leaves it open.
    if (m_menu.HasChildren(node) && !item->isExpanded()) {
        item->setExpanded(true);
        m_openedByClick = item;
    }
    ui->btPrint->setEnabled(!m_formular.isEmpty());
}

void TfrmPrint::NodeDoubleClicked(QTreeWidgetItem *item)
{
    const bool openedByItsFirstClick = item == m_openedByClick;
    m_openedByClick = nullptr;
    // Items without children are left alone; a group that was already current when the double
    // click began is toggled.
    if (!item || item->childCount() == 0 || openedByItsFirstClick)
        return;
    item->setExpanded(!item->isExpanded());
}

bool TfrmPrint::eventFilter(QObject *watched, QEvent *event)
{
    // A click begins anew: only the first click of a double click may have opened its group (the
    // press that Qt sends again for the double click's second click is part of it).
    if (watched == ui->tvFormu->viewport() && event->type() == QEvent::MouseButtonPress &&
        !(static_cast<QMouseEvent *>(event)->flags() & Qt::MouseEventCreatedDoubleClick))
        m_openedByClick = nullptr;
    return QDialog::eventFilter(watched, event);
}

void TfrmPrint::PrintClick()
{
    if (!m_menu.PrintCloses(SelectedNode()))
        return;
    accept();
}
