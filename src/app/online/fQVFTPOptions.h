#pragma once
// The picture upload "Bilder veröffentlichen" (TfrmQVFTPOptions): the name of the new folder on
// the server, the FTP access data of FtpSettings, and the upload of every picture of a local
// folder over FTPS. The rules are in app/online/pictureupload.h.

#include <QtWidgets/QDialog>

namespace Ui {
class TfrmQVFTPOptions;
}

class TfrmQVFTPOptions : public QDialog
{
    Q_OBJECT
public:
    explicit TfrmQVFTPOptions(QWidget *parent = nullptr);
    ~TfrmQVFTPOptions() override;

    // uploadDir: the local folder whose pictures go up. True when closed with " Schließen"
    // (the edits are then copied into FtpSettings).
    bool execute(const QString &uploadDir);

    void btPublishClick();

private:
    void eUploadDirEdited(const QString &text);
    void copyToSettings();

    Ui::TfrmQVFTPOptions *ui;
    QString FUploadDir;
};

// FtpSettings' dialog: loads the settings, runs the dialog for uploadDir and saves them when it
// was closed with " Schließen".
void DLGFTPOptions(QWidget *owner, const QString &uploadDir);
