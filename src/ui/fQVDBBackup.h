#pragma once
// The backup dialog: back up the school that was open ("Sichern"), restore a ZIP or engine
// backup ("Wiederherstellen"), repair or delete a school of the data folder ("Reparieren") and
// set or remove the database password of the school that was open ("Kennwort") and choose the
// data and backup folders ("Speichern"). The rules are in domain/backup/backuprules.h; this class wires the
// widgets. While the dialog is shown no school is open (TdmData::DBBackup closed it).

#include "domain/backup/backuprules.h"

#include <QtWidgets/QDialog>

#include <functional>

namespace Ui {
class TfrmQVDBBackup;
}

class TfrmQVDBBackup : public QDialog
{
    Q_OBJECT
public:
    explicit TfrmQVDBBackup(QWidget *parent = nullptr);
    ~TfrmQVDBBackup() override;

    // Shows the dialog for the school that was open (empty: none). True when it was closed with
    // "Schließen": the data-folder choice and the automatic-backup switch are taken then.
    bool execute(const QString &dbName);
    // The parts of execute before and after the dialog is shown (tests drive the dialog
    // between them without showing it modally): the pages, lists and texts for the school; the
    // data-folder choice and the automatic-backup switch taken as by "Schließen".
    bool prepare(const QString &dbName);
    void takeChoices();

    // Replaceable for tests: the file dialogs, the folder browser and opening a folder in the
    // file manager.
    std::function<QString(QWidget *owner, const QString &title, const QString &startFile, const QString &filter,
                          const QString &suffix)>
        AskSaveFile;
    std::function<QString(QWidget *owner, const QString &title, const QString &startFolder, const QString &filter)>
        AskOpenFile;
    std::function<QString(QWidget *owner, const QString &title)> AskFolder;
    std::function<void(const QString &folder)> OpenFolder;

    // ---- the actions (the buttons call them; tests too)
    void ManualBackup();
    void Restore();
    void Repair();
    void Delete();
    // "Kennwort → Ändern": the new password typed twice (TfrmQVPasswordSet "Passwort ändern"),
    // then the school encrypted with it, or decrypted for an empty one (TdmData::DBSetPassword).
    void ChangePassword();
    void ChooseDataDir();
    void ChooseBackupDir();
    void OpenDataDir();
    void OpenBackupDir();

    // state for the tests
    TQVDBBackupState state() const;
    QString selectedDatabase() const;
    void selectDatabase(const QString &name);
    QStringList listedDatabases() const;
    bool pageVisible(TQVDBBackupPages::Page page) const;
    TQVDBBackupPages::Page currentPage() const;
    bool buttonEnabled(const QString &objectName) const;
    QString lastBackupFile() const { return m_lastFile; }

protected:
    void reject() override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // Shows the pages the state allows; showFirst (or a current page that is hidden now) turns
    // to the first page.
    void applyPages(bool showFirst = false);
    void applyDataDirChoice();
    void fillDatabases();
    void refreshTexts();
    void pageChanged(int index);
    void selectionChanged();
    void setRunning(bool running);
    void showMessage(const TQVDBBackupRules::Message &m);

    Ui::TfrmQVDBBackup *ui;
    QString m_dbName;
    bool m_readOnly = false;
    bool m_dataDirChosen = false;
    bool m_cancel = false;
    bool m_running = false;
    bool m_filling = false;
    QString m_lastFile;
};

// The gate before a school is deleted or replaced: true when it has no administrator password
// or the typed one is its own, read from its database (message 510 otherwise). A school whose
// database cannot be read falls back to the program's gate (CheckPWAdmin).
bool CheckSchoolAdmin(const QString &schoolFolder);

// Runs the backup dialog for the school `dbName` (TdmData::Hooks.BackupDialog).
void RunBackupDialog(QWidget *owner, const QString &dbName);
