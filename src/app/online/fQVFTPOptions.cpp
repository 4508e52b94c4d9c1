/*
 * Edits the FTP access data of FtpSettings and uploads the pictures of a local folder.
 * DLGFTPOptions loads FtpSettings, and execute copies them into the fields. On an accepted dialog,
 * copyToSettings writes the edits back and DLGFTPOptions saves them. Publishing also copies the
 * edits into FtpSettings first, builds the target from them and the new folder name, runs the
 * upload and reports the outcome in a box. The folder-name field is filtered as the user types.
 */
#include "app/online/fQVFTPOptions.h"

#include "app/online/pictureupload.h"
#include "domain/prompts.h"
#include "domain/qvftp.h"
#include "domain/qvprog.h"
#include "online/onlinesettings.h"
#include "ui_fQVFTPOptions.h"

#include <QtCore/QDir>

TfrmQVFTPOptions::TfrmQVFTPOptions(QWidget *parent) : QDialog(parent), ui(new Ui::TfrmQVFTPOptions)
{
    ui->setupUi(this);
    // textEdited fires only on user input, so the setText inside eUploadDirEdited does not trigger
    // it again.
    connect(ui->eUploadDir, &QLineEdit::textEdited, this, &TfrmQVFTPOptions::eUploadDirEdited);
    connect(ui->btPublish, &QPushButton::clicked, this, &TfrmQVFTPOptions::btPublishClick);
    connect(ui->btClose, &QPushButton::clicked, this, &QDialog::accept);
}

TfrmQVFTPOptions::~TfrmQVFTPOptions()
{
    delete ui;
}

bool TfrmQVFTPOptions::execute(const QString &uploadDir)
{
    // Kept for btPublishClick, which uploads the pictures of this folder.
    FUploadDir = uploadDir;
    ui->eFTPHost->setText(FtpSettings->FTPHost);
    ui->eFTPSubDir->setText(FtpSettings->FTPSubDir);
    ui->eFTPUserID->setText(FtpSettings->FTPUserID);
    ui->eFTPPassword->setText(FtpSettings->FTPPassword);
    ui->eFTPPassive->setChecked(FtpSettings->FTPPassive);
    if (exec() != QDialog::Accepted)
        return false;
    copyToSettings();
    return true;
}

void TfrmQVFTPOptions::copyToSettings()
{
    FtpSettings->FTPHost = ui->eFTPHost->text().trimmed();
    // Host and subdirectory are trimmed, and the subdirectory is also normalized by TQVFtp; user
    // and password are kept exactly as typed.
    FtpSettings->FTPSubDir = TQVFtp::NormalizeSubDir(ui->eFTPSubDir->text().trimmed());
    FtpSettings->FTPUserID = ui->eFTPUserID->text();
    FtpSettings->FTPPassword = ui->eFTPPassword->text();
    FtpSettings->FTPPassive = ui->eFTPPassive->isChecked();
}

void TfrmQVFTPOptions::eUploadDirEdited(const QString &text)
{
    const QString filtered = FilterUploadDirName(text);
    // Equal text means nothing was filtered, and the field is left untouched.
    if (filtered == text)
        return;
    // setText moves the cursor to the end; restoring the old position lets typing continue where
    // it was.
    const int cursor = ui->eUploadDir->cursorPosition();
    ui->eUploadDir->setText(filtered);
    ui->eUploadDir->setCursorPosition(cursor);
}

void TfrmQVFTPOptions::btPublishClick()
{
    // Only the host is checked; user and password may be empty.
    if (ui->eFTPHost->text().trimmed().isEmpty()) {
        Prompts().Box(QStringLiteral("Bitte kontrollieren Sie die Zugangsdaten."));
        ui->eFTPHost->setFocus();
        return;
    }
    if (ui->eUploadDir->text().trimmed().isEmpty()) {
        Prompts().Box(QStringLiteral("Bitte geben Sie zunächst einen Namen für den neuen Bilderordner ein."));
        ui->eUploadDir->setFocus();
        return;
    }
    // Copied before the upload so the target uses the current fields; the edits stay in
    // FtpSettings even if the dialog is then cancelled, but only an accepted dialog makes
    // DLGFTPOptions save them.
    copyToSettings();
    const QList<TQVFtpsItem> items = PictureUploadItems(FUploadDir);
    if (items.isEmpty()) {
        Prompts().Box(QStringLiteral("Im Ordner %1 gibt es keine Bilder zum Hochladen.")
                          .arg(QDir::toNativeSeparators(FUploadDir)));
        return;
    }
    // The folder name goes in as typed, untrimmed; the certificate file comes from the online
    // settings in the program folder.
    const TQVFtpsTarget target = PictureUploadTarget(*FtpSettings, ui->eUploadDir->text(),
                                                     LoadOnlineSettings(ProgEnv->ProgDir()).certificateFile);
    const TQVFtpsResult result = RunPictureUpload(target, items);
    // Each status shows its own box; the two failure cases add UploadFailureText's detail and a
    // warning icon.
    switch (result.status) {
    case TQVFtpsStatus::Done:
        Prompts().Box(QStringLiteral("Datenübertragung abgeschlossen."));
        break;
    case TQVFtpsStatus::ConnectFailed:
        Prompts().Box(QStringLiteral("Fehler beim Verbindungsaufbau. Bitte kontrollieren Sie die Zugangsdaten.\n\n") +
                          UploadFailureText(result),
                      TQVBoxIcon::Warning);
        break;
    case TQVFtpsStatus::TransferFailed:
        Prompts().Box(QStringLiteral("Fehler bei der Datenübertragung\n\n") + UploadFailureText(result),
                      TQVBoxIcon::Warning);
        break;
    case TQVFtpsStatus::Cancelled:
        Prompts().Box(QStringLiteral("Die Datenübertragung wurde abgebrochen."));
        break;
    }
}

void DLGFTPOptions(QWidget *owner, const QString &uploadDir)
{
    // Reloaded before each dialog, and saved only when execute reports an accepted dialog.
    FtpSettings->LoadData(*ProgEnv);
    TfrmQVFTPOptions dialog(owner);
    if (dialog.execute(uploadDir))
        FtpSettings->SaveData(*ProgEnv);
}
