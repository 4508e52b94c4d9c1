#pragma once
// The dialog "Schule auswählen": the local schools of the data folder and the network school.
// Its rules live in TQVDBSelectModel (domain/schoolchoice.h); the dialog only wires them. Opening
// the chosen school is the data module's job: it reads choice() after execute().

#include "domain/schoolchoice.h"

#include <QtWidgets/QDialog>

namespace Ui {
class TfrmDBSelect;
}
class QTreeWidgetItem;

class TfrmDBSelect : public QDialog
{
    Q_OBJECT
public:
    explicit TfrmDBSelect(QWidget *parent = nullptr);
    ~TfrmDBSelect() override;

    // The folder whose sub-folders are the local schools (the data folder).
    QString FDBDirLokal;
    // The school used last: selected when the list opens (a school created in the dialog is
    // selected once it is made).
    QString FLastSchool;

    // Whether the left panel with "Lokal" and " Netzwerk" is shown: true when the program starts,
    // not stored; the local list's context menu toggles it.
    static bool LeftPanelShown;

    // The server login data the network page uses: by default the program's stored login data
    // (domain/serverlogin.h) and its login dialog; SetDefaultNetworkHooks replaces them for every later
    // dialog, setNetworkHooks for this one.
    static void SetDefaultNetworkHooks(const TQVNetworkLoginHooks &hooks);
    void setNetworkHooks(const TQVNetworkLoginHooks &hooks) { m_hooks = hooks; }

    // Shows the dialog. An empty data folder first gets the sample school. True when closed with
    // OK; choice() then names the school. Otherwise the choice is empty.
    bool execute();
    const TQVSchoolChoice &choice() const { return m_model.choice(); }

    // The pages (for callers and tests).
    TQVDBSelectPage page() const;
    void showPage(TQVDBSelectPage page);

private:
    void applyLeftPanel();
    void fillTree(const QString &preferred);
    void localSelectionChanged();
    void acceptLocal();
    void acceptNetwork();
    void newSchool();
    void editNetworkLogin();

    Ui::TfrmDBSelect *ui;
    TQVDBSelectModel m_model;
    TQVNetworkLoginHooks m_hooks;
    bool m_filling = false;
};

// Creates the sample school "Musterschule" in the data folder (the data folder first when it is
// missing). A failure shows "Fehler: Musterformulare" with the error's text (kind "W").
// True when the sample school was created.
bool DBCreateMusterdaten(QWidget *owner, const QString &dataDir);

// Runs the choice dialog on the data folder, the school used last (ProgEnv) selected, and returns
// the choice (empty when cancelled).
TQVSchoolChoice SelectSchool(QWidget *owner, const QString &dataDir);
