#pragma once
// The closing backup offered before the program ends and before bulk deletions: " Sichern"
// writes the engine backup of the open school into the backup folder (TdmData::DataBaseBackup)
// and reports the file; "ohne Sicherung weiter" goes on without one. Closing the window
// otherwise stops the operation that offered the backup.

#include <QtWidgets/QDialog>

#include <functional>

namespace Ui {
class TfrmQVDirBackupZIP;
}

class TfrmQVDirBackupZIP : public QDialog
{
    Q_OBJECT
public:
    explicit TfrmQVDirBackupZIP(QWidget *parent = nullptr);
    ~TfrmQVDirBackupZIP() override;

    // Shows the dialog for the school `dbName` of the data folder `dataDir`. True when the
    // school was backed up or the user chose to go on without a backup.
    bool execute(const QString &dataDir, const QString &dbName);

    // Writes the backup and returns the file written, empty when it failed (its failure has
    // been shown then). By default the data module's engine backup.
    std::function<QString()> BackupRunner;

    // The text of the message after a backup into `file`.
    static QString DoneText(const QString &file);

private:
    void btSichernClick();

    Ui::TfrmQVDirBackupZIP *ui;
    QString m_dataDir;
};
