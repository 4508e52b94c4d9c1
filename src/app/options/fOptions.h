#pragma once
// The options dialog " Schuldaten und Programmeinstellungen": six pages over the school record,
// the lending parameters, the letter lines, the administrator password, the remarks and the
// copy-number counter. The rules are in TQVOptionsRules; this class only wires the widgets.

#include "app/options/optionsrules.h"
#include "ui/services/coredialogs.h"

#include <QtWidgets/QDialog>

#include <memory>

namespace Ui {
class TfrmOptions;
}

class TfrmOptions : public QDialog
{
    Q_OBJECT
public:
    explicit TfrmOptions(QWidget *parent = nullptr);
    ~TfrmOptions() override;

    // Loads every page from the open school and shows the dialog modally. True when it was
    // closed with OK (everything stored), false when cancelled (nothing stored). Errors of the
    // database while loading reach the caller (kx::db::FbError).
    bool execute();

    // The page control; the caller may choose the first page before execute().
    class QTabWidget *pgcOptions() const;
    void SelectPage(TQVOptionsPage page);

    // What the controls show, and showing values (tests and the buttons use them).
    TQVOptionsValues values() const;
    void setValues(const TQVOptionsValues &v);
    TQVOptionsRules &rules() { return m_rules; }

    // The buttons' commands.
    void Standardwerte();
    void ZaehlerstandAendern();
    // OK: stores everything; false (dialog stays open) after a failure, which was shown.
    bool Speichern();

private:
    void fillInfo();
    void selectSchulformen();
    void editList(int index);
    // Copies the controls into the records (not stored) before an account routine runs.
    void applyForAccounts();
    bool eventFilter(QObject *watched, QEvent *event) override;

    std::unique_ptr<Ui::TfrmOptions> ui;
    TQVOptionsRules m_rules;
    QString m_schulformenLoaded; // the record's value, put back by "{EMPTY}"
    bool m_pwLeeren = false;
};
