/*
 * Lets the user pick a template file from a folder tree and previews the current one read-only.
 * execute fills the top level from Directory. Folders get a placeholder child and are read only
 * when expanded. Each change of the current item sets FileName and the OK button through
 * selectionChanged, while m_previewEnabled switches that off whenever the tree is rebuilt.
 * FileName ends as the full path with FileExtension, "Neu" for an empty sheet, or empty after
 * cancel. TQVFormularsammlungDialog owns one window and passes its settings through.
 */
#include "documents/fWPTextFormularsammlung.h"

#include "ui_fWPTextFormularsammlung.h"

#include "documents/qvwpt.h"
#include "wp/wpformat.h"

#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtWidgets/QStyle>

namespace {

constexpr int kPlaceholderRole = Qt::UserRole + 1; // true on the "Leeres Blatt" child
constexpr int kFolderRole = Qt::UserRole + 2;      // true on folder nodes
const QString kEmptySheet = QStringLiteral("Leeres Blatt");

void SortNoCase(QStringList &list)
{
    std::sort(list.begin(), list.end(),
              [](const QString &a, const QString &b) { return a.compare(b, Qt::CaseInsensitive) < 0; });
}

} // namespace

// Lists the template base names and the subfolders of one folder, each list sorted with case
// ignored; a missing folder gives both lists empty. The base name drops only the last extension,
// so "Brief.alt.tbv" with extension "tbv" is listed as "Brief.alt". A folder named ANPASSEN, in
// any case, is hidden only on the top level.
TQVFormularFolder ListFormularFolder(const QString &folder, const QString &extension, bool topLevel)
{
    TQVFormularFolder result;
    const QDir dir(folder);
    if (!dir.exists())
        return result;
    const QString pattern = QStringLiteral("*.") + extension;
    for (const QString &name : dir.entryList({pattern}, QDir::Files))
        result.templates << name.left(name.lastIndexOf(u'.'));
    for (const QString &name : dir.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        if (topLevel && name.compare(QStringLiteral("ANPASSEN"), Qt::CaseInsensitive) == 0)
            continue;
        result.folders << name;
    }
    SortNoCase(result.templates);
    SortNoCase(result.folders);
    return result;
}

TfrmWPTextFormularsammlung::TfrmWPTextFormularsammlung(QWidget *parent)
    : QDialog(parent), ui(new Ui::TfrmWPTextFormularsammlung)
{
    ui->setupUi(this);
    ui->cbFormularkopf->setVisible(false);
    ui->wpt->setReadOnly(true);
    ui->wpt->setDocument(&m_preview);
    ui->wpt->setZoomMode(kxwp::PageView::ZoomMode::PageWidth);
    m_preview.setShowFieldMarkers(true);
    connect(ui->tvFormu, &QTreeWidget::currentItemChanged, this, [this] { selectionChanged(); });
    connect(ui->tvFormu, &QTreeWidget::itemExpanded, this, [this](QTreeWidgetItem *item) { expanding(item); });
    connect(ui->tvFormu, &QTreeWidget::itemDoubleClicked, this, [this] {
        if (ui->btOK->isEnabled())
            accept();
    });
    connect(ui->btOK, &QPushButton::clicked, this, &QDialog::accept);
    connect(ui->btCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(ui->btLeeresBlatt, &QPushButton::clicked, this, [this] {
        FileName = QStringLiteral("Neu");
        m_previewEnabled = false; // the selection change of closing must not change the result
        accept();
    });
}

TfrmWPTextFormularsammlung::~TfrmWPTextFormularsammlung()
{
    ui->wpt->setDocument(nullptr);
    delete ui;
}

void TfrmWPTextFormularsammlung::fill(QTreeWidgetItem *parent, const QString &folder, bool topLevel)
{
    const TQVFormularFolder content = ListFormularFolder(folder, FileExtension, topLevel);
    const QIcon fileIcon = style()->standardIcon(QStyle::SP_FileIcon);
    const QIcon dirIcon = style()->standardIcon(QStyle::SP_DirIcon);
    auto add = [&](const QString &text, const QIcon &icon) {
        auto *item = parent ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(ui->tvFormu);
        item->setText(0, text);
        item->setIcon(0, icon);
        return item;
    };
    auto addFolder = [&](const QString &name) {
        QTreeWidgetItem *item = add(name, dirIcon);
        item->setData(0, kFolderRole, true);
        // The placeholder gives the folder an expand arrow before its content is read; expanding
        // replaces it with the real entries.
        auto *placeholder = new QTreeWidgetItem(item);
        placeholder->setText(0, kEmptySheet);
        placeholder->setIcon(0, style()->standardIcon(QStyle::SP_FileDialogNewFolder));
        placeholder->setData(0, kPlaceholderRole, true);
    };
    // The top level lists the templates first; deeper levels the folders first.
    if (topLevel) {
        for (const QString &t : content.templates)
            add(t, fileIcon);
        for (const QString &f : content.folders)
            addFolder(f);
    } else {
        for (const QString &f : content.folders)
            addFolder(f);
        for (const QString &t : content.templates)
            add(t, fileIcon);
    }
}

// Joins the item texts from the top down under Directory. For example, Directory "/f" and item
// "Brief" under "Schule" give "/f/Schule/Brief", to which selectionChanged adds the extension. An
// empty Directory gives a relative path.
QString TfrmWPTextFormularsammlung::nodePath(const QTreeWidgetItem *item) const
{
    QStringList parts;
    for (const QTreeWidgetItem *i = item; i; i = i->parent())
        parts.prepend(i->text(0));
    QString root = Directory;
    if (!root.isEmpty() && !root.endsWith(u'/'))
        root += u'/';
    return root + parts.join(u'/');
}

void TfrmWPTextFormularsammlung::expanding(QTreeWidgetItem *item)
{
    if (!item->data(0, kFolderRole).toBool())
        return;
    const bool wasEnabled = m_previewEnabled;
    // Taking the children away can move the current item, and the selection signal that follows
    // must not load a preview or change FileName. The previous state is restored after the refill.
    m_previewEnabled = false;
    ui->tvFormu->setUpdatesEnabled(false);
    // The folder is read again on every expansion, so files added in the meantime appear.
    qDeleteAll(item->takeChildren());
    fill(item, nodePath(item), false);
    ui->tvFormu->setUpdatesEnabled(true);
    m_previewEnabled = wasEnabled;
}

void TfrmWPTextFormularsammlung::selectionChanged()
{
    if (!m_previewEnabled)
        return;
    QTreeWidgetItem *item = ui->tvFormu->currentItem();
    if (!item)
        return;
    const bool isTemplate = !item->data(0, kFolderRole).toBool() && !item->data(0, kPlaceholderRole).toBool();
    m_preview.clear();
    if (isTemplate) {
        ui->btOK->setEnabled(true);
        // FileName and the OK button are set before the file is tried, so a template that cannot
        // be read can still be chosen, only without a preview.
        FileName = nodePath(item) + u'.' + FileExtension;
        QString error;
        if (QFileInfo::exists(FileName)
            && kxwp::LoadDocumentFile(m_preview, FileName, kxwp::FileFormat::Auto, &error)) {
            WPTInstallTextObjects(m_preview, FileName);
            ui->wpt->setDocument(&m_preview);
            ui->wpt->setVisible(true);
            ui->wpt->setToolTip(QStringLiteral("Vorschau: ") + FileName);
        } else {
            ui->wpt->setVisible(false);
        }
    } else {
        // On a folder, FileName keeps its last value. OK is off, so neither OK nor a double click
        // can accept it.
        ui->btOK->setEnabled(false);
        ui->wpt->setVisible(false);
    }
    // The placeholder is recognised by its text and chosen as a new document ("Neu").
    if (item->text(0) == kEmptySheet) {
        ui->btOK->setEnabled(true);
        FileName = QStringLiteral("Neu");
    }
}

bool TfrmWPTextFormularsammlung::execute()
{
    setWindowTitle(QStringLiteral(" Formular auswählen"));
    ui->btOK->setEnabled(false);
    // The tree is filled with previews off. Selecting the first top item afterwards runs
    // selectionChanged with previews on, so a first template is previewed and chosen at once.
    m_previewEnabled = false;
    ui->tvFormu->clear();
    fill(nullptr, Directory, true);
    m_previewEnabled = true;
    if (ui->tvFormu->topLevelItemCount() > 0) {
        ui->tvFormu->setCurrentItem(ui->tvFormu->topLevelItem(0));
        ui->tvFormu->scrollToTop();
    } else {
        ui->wpt->setVisible(false);
    }
    ui->tvFormu->setFocus();
    const bool ok = exec() == QDialog::Accepted;
    // After cancel, FileName is cleared, so a cancelled choice reads as empty.
    if (!ok)
        FileName.clear();
    return ok;
}

// One window per wrapper, created with the owner as parent and kept until the wrapper is
// destroyed. Each execute rebuilds the tree, but the settings stay.
TQVFormularsammlungDialog::TQVFormularsammlungDialog(QWidget *owner)
    : m_form(std::make_unique<TfrmWPTextFormularsammlung>(owner))
{
}

TQVFormularsammlungDialog::~TQVFormularsammlungDialog() = default;

void TQVFormularsammlungDialog::setDirectory(const QString &directory) { m_form->Directory = directory; }
void TQVFormularsammlungDialog::setFileExtension(const QString &extension) { m_form->FileExtension = extension; }
void TQVFormularsammlungDialog::setFormularkopfVisible(bool visible) { m_form->ui->cbFormularkopf->setVisible(visible); }
bool TQVFormularsammlungDialog::execute() { return m_form->execute(); }
QString TQVFormularsammlungDialog::fileName() const { return m_form->FileName; }
