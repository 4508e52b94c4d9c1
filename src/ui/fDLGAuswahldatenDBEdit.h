#pragma once
// The edit dialog of one selection list, "Liste mit Auswahldaten bearbeiten": a grid of codes
// and labels that is saved in one transaction when it was changed, however the dialog closes.
// The rules live in TQVAuswahldatenEditRules; this class mirrors them in the grid.

#include "domain/auswahldatenrules.h"

#include <QtWidgets/QDialog>

class QTableWidget;

namespace Ui {
class TfrmDLGAuswahldatenDBEdit;
}

class TfrmDLGAuswahldatenDBEdit : public QDialog
{
    Q_OBJECT
public:
    explicit TfrmDLGAuswahldatenDBEdit(QWidget *parent = nullptr);
    ~TfrmDLGAuswahldatenDBEdit() override;

    // Edits the list of the category (heading text left, category right in the top bar). True
    // when closed by "Schließen" or Escape, false when the window was closed otherwise; a
    // changed list is saved in both cases.
    bool execute(const QString &AKategorie, const QString &ABezeichnung);

    // Loads the list into the grid (not modified afterwards).
    void LoadData(const QString &AKategorie);
    // Saves the grid when it was changed: true when saved or nothing to save. A failed save
    // shows a warning and leaves the stored list as it was (the grid keeps the edits).
    bool SaveData();

    TQVAuswahldatenEditRules &rules() { return m_rules; }
    QTableWidget *grid() const;
    QString kategorie() const { return m_kategorie; }

    // The tool menu's commands (also on the grid's context menu).
    void sortByCode();
    void sortByLabel();
    // Asks "Möchten Sie die komplette Liste löschen?" and empties the grid on Yes.
    void clearList();
    // Saves the grid, then prints the list.
    void printList();
    void insertRow();
    void removeRow();

protected:
    void closeEvent(QCloseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void fillGrid(int currentRow = 0, int currentColumn = TQVAuswahldatenEditRules::ColCode);
    int currentRow() const;

    Ui::TfrmDLGAuswahldatenDBEdit *ui;
    TQVAuswahldatenEditRules m_rules;
    QString m_kategorie;
    bool m_filling = false;
    bool m_closedByBox = false;
};

// The edit dialog for one list, with a heading text.
bool DLGAuswahldatenEdit(const QString &AKategorie, const QString &ABezeichnung);
