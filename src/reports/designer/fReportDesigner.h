#pragma once
// The report designer's window: the page of one template with its bands and objects on a canvas
// in millimetres, the tree of bands and objects, the inspector of the selection, the data fields
// and report variables to insert, and the commands (new template, save, save under a new name
// in the forms folder, preview with the school's data, undo and redo, insert, align, same size,
// clipboard, grid and zoom). The rules live in TQVReportDesign (reportdesign.h) and the property table
// (designerproperties.h); this window wires them.
//
//     TfrmReportDesigner frm(owner);
//     if (frm.Open(file))   // a German message naming the file and the line when it fails
//         frm.exec();

#include "reports/designer/reportdesign.h"

#include <QtWidgets/QDialog>

#include <functional>
#include <memory>

class QAction;
class QComboBox;
class QCheckBox;
class QDoubleSpinBox;
class QGraphicsScene;
class QTreeWidgetItem;
class TQVDesignCanvas;

namespace Ui {
class TfrmReportDesigner;
}

class TfrmReportDesigner : public QDialog
{
    Q_OBJECT
public:
    explicit TfrmReportDesigner(QWidget *parent = nullptr);
    ~TfrmReportDesigner() override;

    // Loads the template; false (after the message) when it cannot be read; nothing changes then.
    bool Open(const QString &file);
    // The forms folder that "Speichern unter" keeps to (the open school's by default).
    void SetTemplateDir(const QString &dir) { m_templateDir = dir; }

    TQVReportDesign &Design() { return m_design; }
    TQVDesignCanvas *Canvas() const { return m_canvas; }
    QAction *Action(const QString &objectName) const;

    // The commands (also the tests' way in, as the toolbar's buttons call them).
    void NewClick();
    bool SaveClick();
    bool SaveAsClick();
    void PreviewClick();
    void InsertObject(kxreport::ObjectKind kind);
    void InsertPicture();
    void SetZoom(double factor);

    // Replaceable dialogs (tests): the file of a new picture, the file name for "Speichern
    // unter", and the preview run (template file, folder of the forms folder).
    std::function<QString()> AskImageFile;
    std::function<QString(const QString &folder)> AskSaveFile;
    std::function<void(const QString &file, const QString &folder)> RunPreview;

    Ui::TfrmReportDesigner *ui;

protected:
    void reject() override;

private:
    void BuildActions();
    void RebuildTree();
    void SyncTreeSelection();
    void RebuildInspector();
    void RefreshInspector();
    void FillDataTree();
    void ShowNewDocument();
    void InsertField(const QString &text);
    void UpdateStatus();
    void UpdateTitle();
    bool AskSaveChanges();
    void ShowError(const QString &text);
    int TargetBand() const;
    QString ReadName(const QList<TQVDesignRef> &refs) const;
    void PageSettingsClick();
    QString FormsSubfolder() const;
    QString ShownName() const;

    TQVReportDesign m_design;
    TQVDesignCanvas *m_canvas = nullptr;
    QString m_templateDir;
    // the folder of the last template opened or saved: a new template is saved and previewed
    // there
    QString m_folder;
    QComboBox *m_zoom = nullptr;
    QCheckBox *m_snap = nullptr;
    QDoubleSpinBox *m_grid = nullptr;
    bool m_syncing = false;
    std::vector<std::function<void()>> m_refreshers;
    QList<TQVDesignRef> m_inspected;
};
