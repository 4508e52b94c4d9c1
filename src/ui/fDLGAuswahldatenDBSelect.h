#pragma once
// The select dialog of a selection list: the user ticks one entry (single choice) or several
// (multiple choice); the result is the ticked codes joined by ",". The rules live in
// TQVAuswahldatenSelectRules; this class mirrors them in the grid.

#include "domain/auswahldatenrules.h"

#include <QtWidgets/QDialog>

#include <functional>

class QTableWidget;

namespace Ui {
class TfrmDLGAuswahldatenDBSelect;
}

class TfrmDLGAuswahldatenDBSelect : public QDialog
{
    Q_OBJECT
public:
    explicit TfrmDLGAuswahldatenDBSelect(QWidget *parent = nullptr);
    ~TfrmDLGAuswahldatenDBSelect() override;

    // Shows the list of the category with the preset codes ticked. OK: the ticked codes
    // ("{EMPTY}" for a list without entries); cancel: the preset unchanged.
    QString execute(const QString &AKategorie, const QString &AVorgabeKZ, bool AMehrfachauswahl);

    // (Re)loads the list; the ticks are set from the preset again.
    void LoadData();
    // "Liste bearbeiten...": the administrator gate, the edit dialog, then the list again.
    void editList();

    TQVAuswahldatenSelectRules &rules() { return m_rules; }
    QTableWidget *grid() const;
    // The result the dialog gives now for OK or cancel.
    QString result(bool accepted) const;

    // The edit dialog for the category (replaceable for tests; default: the store's).
    std::function<void(const QString &kategorie)> EditDialog;

protected:
    void showEvent(QShowEvent *event) override;

private:
    void refreshTicks();

    Ui::TfrmDLGAuswahldatenDBSelect *ui;
    TQVAuswahldatenSelectRules m_rules;
    QString m_kategorie;
    QString m_vorgabe;
    bool m_mehrfach = false;
    bool m_filling = false;
};

// The select dialog for one list: the chosen codes joined by ",".
QString DLGAuswahldatenToString(const QString &AKategorie, const QString &AVorgabeKZ, bool AMehrfachauswahl);
