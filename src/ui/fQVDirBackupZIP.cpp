/*
 * Runs the closing ZIP backup of a data folder from a dialog. execute stores the folder, school
 * name and archive code, then runs the dialog. btSichernClick picks the target file: the closing
 * backup folder, or else a save dialog through AskFile. It then switches the dialog into its
 * running state, writes the archive through TQVZipBackup::Write with a monitor that feeds two
 * progress bars and polls the cancel flag, and shows the outcome before accepting. setRunning and
 * reject together keep the dialog open while the archive is written.
 */
#include "ui/fQVDirBackupZIP.h"
#include "ui_fQVDirBackupZIP.h"

#include "base/qvfile.h"
#include "base/version.h"
#include "domain/data.h"
#include "ui/qvmessages.h"
#include "domain/qvprog.h"
#include "domain/backup/backuprules.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtGui/QGuiApplication>
#include <QtWidgets/QFileDialog>
#include <QtWidgets/QMessageBox>
#include <QtWidgets/QProgressBar>
#include <QtWidgets/QTabBar>

TQVBackupMonitor BackupProgressMonitor(QProgressBar *file, QProgressBar *total, const bool *cancelFlag)
{
    TQVBackupMonitor m;
    // Either bar may be null and is then skipped. The first value is the current file's
    // percentage, the second the whole archive's.
    m.progress = [file, total](int filePercent, int totalPercent) {
        if (file)
            file->setValue(filePercent);
        if (total)
            total->setValue(totalPercent);
        QCoreApplication::processEvents();
    };
    // Events are processed before the flag is read, so a pending Abbrechen click has already set
    // m_cancel. A null flag never cancels.
    m.cancelRequested = [cancelFlag] {
        QCoreApplication::processEvents();
        return cancelFlag && *cancelFlag;
    };
    return m;
}

TfrmQVDirBackupZIP::TfrmQVDirBackupZIP(QWidget *parent) : QDialog(parent), ui(new Ui::TfrmQVDirBackupZIP)
{
    ui->setupUi(this);
    const QString program =
        ProgEnv && !ProgEnv->PName.isEmpty() ? ProgEnv->PName : QStringLiteral(KX_PRODUCT_NAME);
    setWindowTitle(QStringLiteral(" ") + program + QStringLiteral(" - Datensicherung"));
    // With the tab bar hidden, the user cannot switch the pages of pcBackup.
    ui->pcBackup->tabBar()->hide();
    // Starts idle: progress widgets and Abbrechen are hidden, Sichern and Weiter are enabled.
    setRunning(false);
    connect(ui->btSichern, &QPushButton::clicked, this, [this] { btSichernClick(); });
    connect(ui->btWeiter, &QPushButton::clicked, this, &QDialog::accept);
    connect(ui->btAbbrechen, &QPushButton::clicked, this, [this] { m_cancel = true; });
    // The default uses a save-mode file dialog whose default suffix is appended to a name typed
    // without one. Cancelling yields an empty string, which btSichernClick treats as no file.
    AskFile = [](QWidget *owner, const QString &title, const QString &startFile, const QString &filter,
                 const QString &suffix) {
        QFileDialog dialog(owner, title, startFile, filter);
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.setDefaultSuffix(suffix);
        dialog.selectFile(startFile);
        return dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty() ? dialog.selectedFiles().first()
                                                                                        : QString();
    };
}

TfrmQVDirBackupZIP::~TfrmQVDirBackupZIP()
{
    delete ui;
}

bool TfrmQVDirBackupZIP::execute(const QString &dataDir, const QString &dbName, const QString &backupCode)
{
    m_dataDir = dataDir;
    m_dbName = dbName;
    m_code = backupCode;
    ui->lbDBName->setText(dbName);
    return exec() == QDialog::Accepted;
}

QString TfrmQVDirBackupZIP::ClosingBackupFolder(const QString &backupDir, const QString &dataDir,
                                                const QString &progDir)
{
    const QString folder = TQVZipBackup::DefaultBackupFolder(backupDir, dataDir);
    // Paths are compared after cleanPath, so "C:/Prog/" and "C:/Prog" count as the same folder and
    // no backup folder is used.
    if (!progDir.isEmpty() && QDir::cleanPath(folder) == QDir::cleanPath(progDir))
        return QString();
    return folder;
}

void TfrmQVDirBackupZIP::reject()
{
    // Escape and the window's close button both end in reject, so while the archive is written
    // they do nothing.
    if (m_running)
        return; // a running backup ends through "Abbrechen"
    QDialog::reject();
}

void TfrmQVDirBackupZIP::setRunning(bool running)
{
    m_running = running;
    ui->btSichern->setEnabled(!running);
    ui->btWeiter->setEnabled(!running);
    ui->lbFortschritt->setVisible(running);
    ui->pbDatei->setVisible(running);
    ui->pbGesamt->setVisible(running);
    ui->btAbbrechen->setVisible(running);
    if (running) {
        ui->pbDatei->setValue(0);
        ui->pbGesamt->setValue(0);
        // Each switch into the running state pushes one wait cursor; the idle branch pops it
        // again.
        QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    } else if (QGuiApplication::overrideCursor()) {
        QGuiApplication::restoreOverrideCursor();
    }
}

void TfrmQVDirBackupZIP::btSichernClick()
{
    // Without a program environment, the archive name uses the fixed prefix and
    // ClosingBackupFolder gets empty backup and program folders.
    const QString prefix = ProgEnv ? ProgEnv->PBackupProgCode : QStringLiteral("KOX_");
    const QString name = TQVZipBackup::ArchiveFileName(prefix, m_dbName, QDateTime::currentDateTime());
    QString folder = ClosingBackupFolder(ProgEnv ? ProgEnv->BackupDir() : QString(), m_dataDir,
                                         ProgEnv ? ProgEnv->ProgDir() : QString());
    // The folder is created first; the isDir test below then decides whether it is used directly
    // or the user is asked.
    if (!folder.isEmpty())
        MakeDir(folder);
    QString file;
    if (!folder.isEmpty() && QFileInfo(folder).isDir()) {
        file = IncludeSlash(folder) + name;
    } else if (AskFile) {
        // When no backup folder is known, the proposed file lies in the data folder.
        const QString start = IncludeSlash(folder.isEmpty() ? m_dataDir : folder) + name;
        file = AskFile(this, QStringLiteral("QVS Sicherungsdatei speichern unter"), start,
                       QStringLiteral("QVS Sicherungsdatei (*.zip)"), QStringLiteral("zip"));
    }
    if (file.isEmpty()) {
        QMessageBox::information(this, windowTitle(), QStringLiteral("Datensicherung kann nicht angelegt werden"));
        return; // the dialog stays open
    }

    // Reset before each run, so a cancel from an earlier run does not stop this one.
    m_cancel = false;
    setRunning(true);
    // Any exception from the writer becomes a default outcome with an error text, so
    // setRunning(false) below runs either way.
    try {
        m_outcome = TQVZipBackup::Write(m_dataDir, m_dbName, file, TQVZipBackup::ClosingExtensions(), m_code.toLatin1(),
                                        BackupProgressMonitor(ui->pbDatei, ui->pbGesamt, &m_cancel));
    } catch (...) {
        m_outcome = TQVBackupOutcome();
        m_outcome.error = QStringLiteral("Unbekannter Fehler");
    }
    setRunning(false);
    // Only a finished backup records its file; a cancelled or failed run leaves lastFile empty.
    m_lastFile = m_outcome.status == TQVBackupStatus::Done ? file : QString();
    const QString program =
        ProgEnv && !ProgEnv->PName.isEmpty() ? ProgEnv->PName : QStringLiteral(KX_PRODUCT_NAME);
    if (m_outcome.status == TQVBackupStatus::Done) {
        ShowTaskMessage(this, QStringLiteral("Datensicherung durchgeführt"),
                        TQVDBBackupRules::BackupDoneText(file, m_outcome.fileCount, true), QStringLiteral("I"));
    } else {
        const TQVDBBackupRules::Message m = TQVDBBackupRules::BackupFailure(m_outcome, true);
        ShowTaskMessage(this, m.heading, m.text, m.kind);
    }
    accept(); // OK also after a cancel: the program goes on
}
