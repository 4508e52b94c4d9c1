#pragma once
// The picker of a letter or loan-contract template (" Formular auswählen"): a tree of the
// templates and folders below a root folder, filled lazily when a folder is opened, with a
// read-only preview of the selected template. "Leeres Blatt" (the button, or the placeholder
// node of a folder) chooses an empty sheet: the result "Neu".

#include "ui/services/documentservices.h"
#include "wp/wpdocument.h"

#include <QtCore/QStringList>
#include <QtWidgets/QDialog>

class QTreeWidgetItem;

namespace Ui {
class TfrmWPTextFormularsammlung;
}

// What a folder of the tree shows: the templates ("*.<ext>", each without its extension) and
// the subfolders, each list sorted without regard to case. At the top level a folder named
// "ANPASSEN" (any case) is left out.
struct TQVFormularFolder
{
    QStringList templates;
    QStringList folders;
};
TQVFormularFolder ListFormularFolder(const QString &folder, const QString &extension, bool topLevel);

class TfrmWPTextFormularsammlung : public QDialog
{
    Q_OBJECT
public:
    explicit TfrmWPTextFormularsammlung(QWidget *parent = nullptr);
    ~TfrmWPTextFormularsammlung() override;

    QString Directory;              // the root folder
    QString FileExtension = QStringLiteral("tbv");
    QString FileName;               // the result: full path, "Neu", or empty after cancel

    // Fills the tree, selects the first node and shows the window modally.
    bool execute();

    Ui::TfrmWPTextFormularsammlung *ui;

private:
    void fill(QTreeWidgetItem *parent, const QString &folder, bool topLevel);
    QString nodePath(const QTreeWidgetItem *item) const;
    void selectionChanged();
    void expanding(QTreeWidgetItem *item);

    kxwp::Document m_preview;
    bool m_previewEnabled = false;
};

// The service's face of the picker.
class TQVFormularsammlungDialog : public IFormularsammlungDialog
{
public:
    explicit TQVFormularsammlungDialog(QWidget *owner);
    ~TQVFormularsammlungDialog() override;
    void setDirectory(const QString &directory) override;
    void setFileExtension(const QString &extension) override;
    void setFormularkopfVisible(bool visible) override;
    bool execute() override;
    QString fileName() const override;

private:
    std::unique_ptr<TfrmWPTextFormularsammlung> m_form;
};
