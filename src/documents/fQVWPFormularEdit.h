#pragma once
// The form-document editor ("Formular bearbeiten"): letter templates, loan contracts and other
// form documents edited on their pages, with merge fields, form fields, check boxes, choice
// texts, automatic text fields and document variables (the page marks "HG", "RM", "RM4",
// "FLZMK", "ADF", "Vorschrift") that the letter preview fills and paints later.
//
// Saving follows the file's extension (".rtf" RTF, ".htm"/".html" HTML, ".txt" text, any
// other our format) and writes the file completely or not at all.

#include "ui/services/documentservices.h"
#include "wp/wpdocument.h"

#include <QtCore/QPointer>
#include <QtWidgets/QDialog>

#include <functional>

class QAction;
class QLabel;
class QMenu;
class QMenuBar;
class QPrinter;
class TfrmWPDatenfeld;
class TfrmWPFormularfeld;
class TfrmWPAnkreuzfeld;

namespace Ui {
class TfrmQVWPFormularEdit;
}

// ---- rules of the editor
// The filters of the open and the save dialog (Qt's ";;" form).
QString FormularOpenFilter();
QString FormularSaveFilter();
QString FormularInsertFilter();
// The save dialog's filter (from 1) for a file: ".TBV" 2, ".RTF" 3, ".TXT" 4, ".HTM"/".HTML" 5,
// ".KAZ" 6, ".KAL" 7, ".VXL" 8, anything else 1.
int FormularSaveFilterIndex(const QString &fileName);
// The extension a typed name without one gets under the save dialog's filter (from 1).
QString FormularFilterExtension(int filterIndex);
// "Formular bearbeiten  [Brief.tbv]", or "Formular bearbeiten [Neu]" without a file name.
QString FormularEditCaption(const QString &fileName);
// The keywords of "Einfügen > Textfeld": caption, keyword.
const QList<std::pair<QString, QString>> &TextFieldKeywords();

class TfrmQVWPFormularEdit : public QDialog
{
    Q_OBJECT
public:
    explicit TfrmQVWPFormularEdit(QWidget *parent = nullptr);
    ~TfrmQVWPFormularEdit() override;

    // Loads the file (a missing one is reported, the editor then starts empty; "Neu" or an
    // empty name starts with an empty sheet) and shows the editor modally.
    bool execute(const QString &aFile, const QString &aTemplateDir);

    // Loads a document file; false when it could not be read (the reason was shown, the
    // editor holds an empty document).
    bool LoadFormular(const QString &file);
    void RefreshEditorView();
    void RefreshStatusBar();
    // Asks whether to save a modified document: true means go on.
    bool AskSaveChanges();

    // The commands of the menus (also reached through the actions by their object names).
    void NewClick();
    void OpenClick();
    bool SaveClick();
    bool SaveAsClick();
    void PrintClick();
    void SaveToDBClick();
    void InsertFileClick();
    void LineClick();
    void HelpClick();
    void ShowDatenfeld();
    void ShowFormularfeld();
    void ShowAnkreuzfeld();

    kxwp::Document &Document() { return m_doc; }
    QString TemplateDir() const { return m_templateDir; }
    QString StatusText(int panel) const;

    // Replaceable file and printer dialogs (tests): the chosen file (empty: cancelled).
    std::function<QString(const QString &title, const QString &startPath, const QString &filter, int filterIndex)>
        AskSaveFile;
    std::function<QString(const QString &title, const QString &startDir, const QString &filter)> AskOpenFile;
    std::function<bool(QPrinter &printer)> AskPrinter;

    Ui::TfrmQVWPFormularEdit *ui;
    QMenuBar *menuBar = nullptr;

protected:
    void closeEvent(QCloseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

public slots:
    void reject() override;

private:
    void buildMenus();
    QAction *addAction(QMenu *menu, const char *name, const QString &caption, const std::function<void()> &run,
                       const QKeySequence &key = QKeySequence());
    void edited();
    bool saveTo(const QString &path);
    void withCursor(const std::function<bool(QTextCursor &)> &change);
    void insertTextObject(const QString &keyword);
    bool objectClicked(const kxwp::TextObjectInfo &object, Qt::MouseButton button);
    void showChoicePopup();
    void toggleCharFormat(int which);
    void freeFieldWindows();

    kxwp::Document m_doc;
    QString m_templateDir;
    QLabel *m_panels[3] = {};
    QPointer<TfrmWPDatenfeld> m_datenfeld;
    QPointer<TfrmWPFormularfeld> m_formularfeld;
    QPointer<TfrmWPAnkreuzfeld> m_ankreuzfeld;
    int m_choicePos = -1; // the choice text under the last mouse press
    QPoint m_choicePoint;  // where it was pressed (screen)
};

// The service's face of the editor.
class TQVFormularEditDialog : public IFormularEditDialog
{
public:
    explicit TQVFormularEditDialog(QWidget *owner) : m_owner(owner) {}
    bool execute(const QString &aFile, const QString &aTemplateDir) override;

private:
    QWidget *m_owner;
};
