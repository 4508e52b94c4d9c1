/*
 * Shows the report templates below RootDir as a tree that is read lazily. Fill adds items, and
 * each folder gets one placeholder child so it can be expanded; Expanded then replaces the
 * children with the folder's real content. Each item carries its kind and path in item data roles.
 * NodeChosen enables OK only on templates, and FileName is the result.
 */
#include "reports/fQVFormularAuswahlFR.h"

#include "ui_fQVFormularAuswahlFR.h"

#include "ui/qvmessages.h"

#include <QtCore/QDir>
#include <QtWidgets/QStyle>

namespace {

// Kind and path are kept in user roles of column 0, and every read of an item goes through them.
constexpr int kKindRole = Qt::UserRole + 1;
constexpr int kPathRole = Qt::UserRole + 2;

TQVFormularEntry::Kind KindOf(const QTreeWidgetItem *item)
{
    return TQVFormularEntry::Kind(item->data(0, kKindRole).toInt());
}

} // namespace

TfrmQVFormularAuswahlFR::TfrmQVFormularAuswahlFR(QWidget *parent)
    : QDialog(parent), ui(new Ui::TfrmQVFormularAuswahlFR)
{
    ui->setupUi(this);
    connect(ui->tvFormu, &QTreeWidget::itemExpanded, this, &TfrmQVFormularAuswahlFR::Expanded);
    connect(ui->tvFormu, &QTreeWidget::currentItemChanged, this,
            [this](QTreeWidgetItem *current, QTreeWidgetItem *) { NodeChosen(current); });
    connect(ui->btOK, &QPushButton::clicked, this, &QDialog::accept);
    connect(ui->btCancel, &QPushButton::clicked, this, &QDialog::reject);
}

TfrmQVFormularAuswahlFR::~TfrmQVFormularAuswahlFR()
{
    delete ui;
}

void TfrmQVFormularAuswahlFR::Fill(QTreeWidgetItem *parent, const QList<TQVFormularEntry> &entries)
{
    for (const TQVFormularEntry &e : entries) {
        auto *item = parent ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(ui->tvFormu);
        item->setText(0, e.text);
        item->setData(0, kKindRole, int(e.kind));
        item->setData(0, kPathRole, e.path);
        switch (e.kind) {
        case TQVFormularEntry::Kind::Folder:
            item->setIcon(0, style()->standardIcon(QStyle::SP_DirIcon));
            // a placeholder child makes the folder expandable; expanding reads it
            Fill(item, {TQVFormularEntry{TQVFormularEntry::Kind::Placeholder,
                                         TQVFormularAuswahl::PlaceholderText(), QString()}});
            break;
        case TQVFormularEntry::Kind::Template:
            item->setIcon(0, style()->standardIcon(QStyle::SP_FileIcon));
            break;
        case TQVFormularEntry::Kind::Placeholder:
            item->setIcon(0, style()->standardIcon(QStyle::SP_MessageBoxInformation));
            break;
        }
    }
}

void TfrmQVFormularAuswahlFR::Expanded(QTreeWidgetItem *item)
{
    // Placeholders and templates have nothing to read; only folders are rebuilt.
    if (!item || KindOf(item) != TQVFormularEntry::Kind::Folder)
        return;
    // Painting is paused while the children are swapped. takeChildren detaches them and qDeleteAll
    // frees them, so the old items, the placeholder included, are gone before the folder is read
    // again from disk.
    ui->tvFormu->setUpdatesEnabled(false);
    const QList<QTreeWidgetItem *> old = item->takeChildren();
    qDeleteAll(old);
    Fill(item, TQVFormularAuswahl::Children(item->data(0, kPathRole).toString()));
    ui->tvFormu->setUpdatesEnabled(true);
}

void TfrmQVFormularAuswahlFR::NodeChosen(QTreeWidgetItem *item)
{
    const bool isTemplate = item && KindOf(item) == TQVFormularEntry::Kind::Template;
    ui->btOK->setEnabled(isTemplate);
    // FileName takes the path of a template only.
    if (isTemplate)
        FileName = item->data(0, kPathRole).toString();
}

void TfrmQVFormularAuswahlFR::Setup(const QString &aNodeText)
{
    ui->btOK->setEnabled(false);
    FileName.clear();
    if (!RootDir.isEmpty() && !RootDir.endsWith(QLatin1Char('/')) && !RootDir.endsWith(QLatin1Char('\\')))
        RootDir += QLatin1Char('/');
    ui->tvFormu->clear();
    // The message does not stop the setup: List is still called and the tree is filled with what
    // it returns.
    if (RootDir.isEmpty() || !QDir(RootDir).exists())
        ShowTaskMessage(this, TQVFormularAuswahl::MissingRootHeading(), TQVFormularAuswahl::MissingRootText(),
                        QStringLiteral("W"), QStringLiteral("signal"));
    Fill(nullptr, TQVFormularAuswahl::List(RootDir));
    if (!aNodeText.isEmpty()) {
        for (int i = 0; i < ui->tvFormu->topLevelItemCount(); ++i) {
            QTreeWidgetItem *item = ui->tvFormu->topLevelItem(i);
            // Every top-level match becomes current in turn, so the last one stays selected; a
            // folder's placeholder child lets it expand, which triggers Expanded.
            if (item->text(0) != aNodeText)
                continue;
            ui->tvFormu->setCurrentItem(item);
            if (item->childCount() > 0)
                item->setExpanded(true);
        }
    }
    ui->tvFormu->setFocus();
    if (ui->tvFormu->topLevelItemCount() > 0)
        ui->tvFormu->scrollToItem(ui->tvFormu->topLevelItem(0), QAbstractItemView::PositionAtTop);
}

bool TfrmQVFormularAuswahlFR::Execute(const QString &aNodeText, const QString &aKlasse)
{
    Q_UNUSED(aKlasse);
    Setup(aNodeText);
    const bool ok = exec() == QDialog::Accepted;
    // A cancel clears FileName, so it holds a path only after OK.
    if (!ok)
        FileName.clear();
    return ok;
}
