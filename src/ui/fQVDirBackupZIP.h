#pragma once
// The closing backup offered before the program ends and before bulk deletions: " Sichern"
// writes the ZIP backup of the open school into the backup folder (TQVZipBackup, the closing
// list of extensions) with the progress of the current file and of the whole archive, which
// "Abbrechen" stops; "ohne Sicherung weiter" goes on without one. Closing the window otherwise
// stops the operation that offered the backup.

#include "domain/backup/zipbackup.h"

#include <QtWidgets/QDialog>

#include <functional>

class QProgressBar;

namespace Ui {
class TfrmQVDirBackupZIP;
}

// Ties a backup, test or restore to two progress bars and a cancel flag: every progress report
// sets the bars and lets the window process pending events, so that "Abbrechen" can be pressed.
TQVBackupMonitor BackupProgressMonitor(QProgressBar *file, QProgressBar *total, const bool *cancelFlag);

class TfrmQVDirBackupZIP : public QDialog
{
    Q_OBJECT
public:
    explicit TfrmQVDirBackupZIP(QWidget *parent = nullptr);
    ~TfrmQVDirBackupZIP() override;

    // Shows the dialog for the school `dbName` of the data folder `dataDir`; backupCode is the
    // archive comment. True when the dialog ended with OK: after " Sichern" (also when the
    // backup was cancelled or failed) or "ohne Sicherung weiter".
    bool execute(const QString &dataDir, const QString &dbName, const QString &backupCode);

    // The save dialog used when no backup folder can be made: title, proposed file, filter and
    // default suffix; the chosen file or "" (replaceable for tests).
    std::function<QString(QWidget *owner, const QString &title, const QString &startFile, const QString &filter,
                          const QString &suffix)>
        AskFile;

    // The file of the last backup run ("" when none was written).
    QString lastFile() const { return m_lastFile; }
    const TQVBackupOutcome &lastOutcome() const { return m_outcome; }

    // The folder of the closing backup: BackupDir when that folder exists, else the data folder
    // + "Backup/"; empty (none) when that is the program folder.
    static QString ClosingBackupFolder(const QString &backupDir, const QString &dataDir, const QString &progDir);

protected:
    void reject() override;

private:
    void btSichernClick();
    void setRunning(bool running);

    Ui::TfrmQVDirBackupZIP *ui;
    QString m_dataDir;
    QString m_dbName;
    QString m_code;
    QString m_lastFile;
    TQVBackupOutcome m_outcome;
    bool m_cancel = false;
    bool m_running = false;
};
