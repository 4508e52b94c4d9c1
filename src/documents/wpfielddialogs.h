#pragma once
// The field and editor dialogs of the form-document editor.
//
// Three tool windows insert at the caret of the editor's page view and may be used again and
// again ("Einfügen"; "Schließen" or Escape closes): data fields (" Datenfeld einfügen"), form
// fields (" Formularfeld einfügen") and check boxes (" Ankreuzfeld einfügen"). Beside them the
// small modal dialogs of the editor's menus: a choice text ("Link einfügen"), line and page
// breaks ("Zeilen- und Seitenumbruch"), a document variable (" Dokumentvariable einfügen") and
// the table properties ("Tabelleneigenschaften"). The rules are plain functions the tests call.

#include "documents/qvwpt.h"

#include <QtWidgets/QDialog>

class QComboBox;
class QLabel;
class QLineEdit;
class QCheckBox;
class QDoubleSpinBox;
namespace kxwp {
class PageView;
}

// ---- rules

// The name of a data field: name + "@" + source (both trimmed), "Feld" when the name is empty.
QString DatenfeldName(const QString &name, const QString &source);
// The name of a form field: the trimmed text, "Feld" when it is empty.
QString FormularfeldName(const QString &text);
// The check-box kinds in their order: caption, object name, source text.
struct TQVAnkreuzfeldKind
{
    QString caption;
    QString objectName;
    QString source;
};
const QList<TQVAnkreuzfeldKind> &AnkreuzfeldKinds();
// The source text of a check box of the kind (by caption) with an optional field name.
QString AnkreuzfeldSource(const TQVAnkreuzfeldKind &kind, const QString &fieldName);

// Inserts at the view's caret (nothing while it is read-only); true when something was inserted.
bool InsertDatenfeld(kxwp::PageView *view, const QString &name);
bool InsertFormularfeld(kxwp::PageView *view, const QString &name);
bool InsertAnkreuzfeld(kxwp::PageView *view, const TQVAnkreuzfeldKind &kind, const QString &fieldName);

// ---- the tool windows

class TfrmWPDatenfeld : public QDialog
{
    Q_OBJECT
public:
    TfrmWPDatenfeld(QWidget *owner, kxwp::PageView *aWPT);
    void ListFelder();
    void Einfuegen();
    QComboBox *cbDatenquelle = nullptr;
    QComboBox *cbFeldname = nullptr;
    QLabel *lbFeldname = nullptr;

private:
    void showName();
    kxwp::PageView *m_wpt;
};

class TfrmWPFormularfeld : public QDialog
{
    Q_OBJECT
public:
    TfrmWPFormularfeld(QWidget *owner, kxwp::PageView *aWPT);
    void Einfuegen();
    QComboBox *cbFeldname = nullptr;

private:
    kxwp::PageView *m_wpt;
};

class TfrmWPAnkreuzfeld : public QDialog
{
    Q_OBJECT
public:
    TfrmWPAnkreuzfeld(QWidget *owner, kxwp::PageView *aWPT);
    void Einfuegen();
    QComboBox *cbFormatAKF = nullptr;
    QLineEdit *eFeldName = nullptr;

private:
    kxwp::PageView *m_wpt;
};

// ---- the modal dialogs

class TfrmQVWPTHyperlink : public QDialog
{
    Q_OBJECT
public:
    explicit TfrmQVWPTHyperlink(QWidget *owner);
    // True for OK with both texts given.
    bool execute();
    QString LinkText() const;
    QString LinkURL() const;
    QLineEdit *edLinkText = nullptr;
    QLineEdit *edLinkURL = nullptr;
};

class TfrmQVWPTAbsatzkontrolle : public QDialog
{
    Q_OBJECT
public:
    explicit TfrmQVWPTAbsatzkontrolle(QWidget *owner);
    // Reads the settings of the document and the caret's paragraph, applies them on OK.
    bool execute(kxwp::Document &doc, QTextCursor &cursor);
    QCheckBox *cbAKOrphans = nullptr;
    QCheckBox *cbAKKeepN = nullptr;
    QCheckBox *cbAKKeep = nullptr;
};

class TfrmQVWPRTFVariableSet : public QDialog
{
    Q_OBJECT
public:
    explicit TfrmQVWPRTFVariableSet(QWidget *owner);
    bool execute();
    QLineEdit *edName = nullptr;
    QLineEdit *edWert = nullptr;
};

// The pictures a form background may use: "<kein>", then the names of the "*.bmp", "*.wmf" and
// "*.jpg" files of the document's folder, then those of the image folder (duplicates kept).
QStringList WatermarkPictures(const QString &documentFolder, const QString &imageFolder);

// " Formularhintergrund": the background picture "HG" (name;X;Y;B;H in 1/10 mm) and the page
// frame "RM4" (left;top;right;bottom in 1/10 mm, emptied when any distance is 0 or less).
class TfrmQVWPTWatermark : public QDialog
{
    Q_OBJECT
public:
    explicit TfrmQVWPTWatermark(QWidget *owner);
    // Reads "HG" and "RM4" of the document, writes them on OK.
    bool Execute(kxwp::Document &doc, const QString &aImageDir);
    QComboBox *eWasserzeichenFile = nullptr;
    QLineEdit *eWasserzeichenX = nullptr, *eWasserzeichenY = nullptr, *eWasserzeichenB = nullptr,
              *eWasserzeichenH = nullptr;
    QLineEdit *eRandL = nullptr, *eRandO = nullptr, *eRandR = nullptr, *eRandU = nullptr;
};

class TfrmQVWPTTabelleneigenschaften : public QDialog
{
    Q_OBJECT
public:
    explicit TfrmQVWPTTabelleneigenschaften(QWidget *owner);
    // Shows the properties of the cursor's table; applies them on OK.
    bool execute(QTextCursor &cursor);
    // A cell width entered changes only the cells, not their columns.
    bool resizeOneCell = false;
    QDoubleSpinBox *eRowHeight = nullptr;
    QComboBox *cbRowheightFormat = nullptr;
    QDoubleSpinBox *eCellWidth = nullptr;
    QComboBox *cbVertAlign = nullptr;
    QDoubleSpinBox *eTableWidth = nullptr;
    QComboBox *cbTableAlign = nullptr;
};
