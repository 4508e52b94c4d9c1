#pragma once
// The main window: menus, the page control `pgc` with its start page, the status bar. This is the
// window's frame; the database pages, the navigation bar and most commands hook in here later.

#include <QtWidgets/QMainWindow>

#include <memory>

namespace Ui {
class TfrmMain;
}
class QLabel;

class TfrmMain : public QMainWindow
{
    Q_OBJECT
public:
    explicit TfrmMain(QWidget *parent = nullptr);
    ~TfrmMain() override;

    // Creation steps that may end the program: placement and program settings, the program
    // password (asked a second time when set), the start page. False: the password was refused
    // and the program must end without showing the window.
    bool FormCreate();

    // Shows the state of the school database in caption, menus and status bar.
    void ShowDBStatus();

    // The closing rules: closing backup, "Programm wird beendet", saving settings and placement.
    // False keeps the program running.
    bool FormCloseQuery();

protected:
    void closeEvent(QCloseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private slots:
    void acDBSelectExecute();
    void acProgEndExecute();
    void mnuDektopIconClick();
    void mnuQVSInternetseiteClick();
    void acHelpInfoExecute();

private:
    // The closing backup of a local database when AutoBackup is on; false keeps the program
    // running. The backup dialog of the data module hooks in here; with no database open there is
    // nothing to back up.
    bool RunClosingBackup();
    // Closes the open school database before the settings are saved (data module, later).
    void CloseDatabase();

    std::unique_ptr<Ui::TfrmMain> ui;
    QList<QLabel *> m_statusPanels;
};
