#pragma once
// The filter controls shared by the parameter dialogs of the title catalogue, the stock summary
// and the list of copies, found in the dialog by their object names: the edit "eFilterTitelID",
// the lists "eFilterSchulform" ... "eFilterSprache", and for the list of copies "eFilterStatus",
// "eFilterAuflage", "eFilterAusleihen", "eFilterStandort" and "eSortAusleihen". Each list holds
// the distinct values of its column with "<Alle>" on top; an empty text and "<Alle>" apply no
// filter, a number field that holds no number reads -1.

#include "reports/catalog_stock.h"

#include <QtCore/QList>
#include <QtCore/QString>

#include <QtWidgets/QDialog>

#include <memory>

class QWidget;
class QComboBox;

struct TQVFilterList
{
    const char *control; // object name of the list
    const char *table;   // the column whose distinct values it lists
    const char *field;
};

class TQVFilterForm
{
public:
    TQVFilterForm(QWidget *dialog, QList<TQVFilterList> lists);

    // Fills every list with the distinct values of its column from the open school database
    // (only "<Alle>" when there is none or the values cannot be read), each at "<Alle>".
    void FillLists();
    // Empties the edits, clears every list's selection and unticks the sort box.
    void Clear();

    TQVTitelFilter TitelFilter() const;
    TQVBestandslisteFilter BestandslisteFilter() const;

private:
    QString text(const char *control) const;
    QWidget *m_dialog;
    QList<TQVFilterList> m_lists;
};

// The frame of the three dialogs: " Alle ..." (rbAlle, checked at start) clears every filter and
// hides the groups of filters ("gbTitel", "gbExemplare"), which " Ausgewählte ..." (rbAuswahl)
// shows; "Weiter" (btWeiter, the default button) closes with OK. There is no cancel: the
// routines run with the filters however the dialog was closed.
class TQVPrintFilterDialog : public QDialog
{
    Q_OBJECT
public:
    explicit TQVPrintFilterDialog(QWidget *parent = nullptr);
    ~TQVPrintFilterDialog() override;

    // Fills the lists and shows the dialog; true after "Weiter".
    bool Execute();
    // Fills the lists without showing the dialog (tests).
    void Setup();

    const TQVFilterForm &Form() const { return *m_form; }

protected:
    // After setupUi: the lists of this dialog and their columns.
    void InitFilterDialog(QList<TQVFilterList> lists);

private:
    void UpdateAuswahl();
    std::unique_ptr<TQVFilterForm> m_form;
};
