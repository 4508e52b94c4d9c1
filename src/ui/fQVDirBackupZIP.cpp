#include "ui/fQVDirBackupZIP.h"
#include "ui_fQVDirBackupZIP.h"

#include "base/qvfile.h"
#include "base/version.h"
#include "domain/data.h"
#include "ui/qvmessages.h"
#include "domain/qvprog.h"

#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtGui/QGuiApplication>
#include <QtWidgets/QTabBar>

namespace {

// The engine backup file that DataBaseBackup has just written: the newest one of the school.
QString newestBackup(const QString &dbName)
{
    if (!ProgEnv)
        return QString();
    const QString dir = ProgEnv->BackupDir().isEmpty()
                            ? IncludeSlash(ProgEnv->DataDir()) + QStringLiteral("Backup/")
                            : IncludeSlash(ProgEnv->BackupDir());
    const QFileInfoList files = QDir(dir).entryInfoList(
        {QStringLiteral("KOXA_") + dbName + QStringLiteral("_*.bkp")}, QDir::Files, QDir::Time);
    return files.isEmpty() ? QString() : files.first().absoluteFilePath();
}

} // namespace

TfrmQVDirBackupZIP::TfrmQVDirBackupZIP(QWidget *parent) : QDialog(parent), ui(new Ui::TfrmQVDirBackupZIP)
{
    ui->setupUi(this);
    const QString program =
        ProgEnv && !ProgEnv->PName.isEmpty() ? ProgEnv->PName : QStringLiteral(KX_PRODUCT_NAME);
    setWindowTitle(QStringLiteral(" ") + program + QStringLiteral(" - Datensicherung"));
    ui->pcBackup->tabBar()->hide();
    connect(ui->btSichern, &QPushButton::clicked, this, [this] { btSichernClick(); });
    connect(ui->btWeiter, &QPushButton::clicked, this, &QDialog::accept);
    BackupRunner = [] {
        if (!dmData)
            return QString();
        if (!dmData->DataBaseBackup())
            return QString();
        return newestBackup(ProgEnv ? ProgEnv->FDataBase : QString());
    };
}

TfrmQVDirBackupZIP::~TfrmQVDirBackupZIP()
{
    delete ui;
}

bool TfrmQVDirBackupZIP::execute(const QString &dataDir, const QString &dbName)
{
    m_dataDir = dataDir;
    ui->lbDBName->setText(dbName);
    return exec() == QDialog::Accepted;
}

QString TfrmQVDirBackupZIP::DoneText(const QString &file)
{
    const QFileInfo f(file);
    return QStringLiteral("Eine Sicherungsdatei mit dem Namen<br><br><b>") + f.fileName().toHtmlEscaped() +
           QStringLiteral("</b><br><br>") +
           QStringLiteral("wurde im Sicherungsordner gespeichert:<br><br><b>") +
           QDir::toNativeSeparators(f.absolutePath()).toHtmlEscaped() + QStringLiteral("</b>");
}

void TfrmQVDirBackupZIP::btSichernClick()
{
    ui->btSichern->setEnabled(false);
    ui->btWeiter->setEnabled(false);
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    QString file;
    try {
        file = BackupRunner ? BackupRunner() : QString();
    } catch (...) {
        file.clear();
    }
    QGuiApplication::restoreOverrideCursor();
    ui->btSichern->setEnabled(true);
    ui->btWeiter->setEnabled(true);
    if (file.isEmpty())
        return; // the failure was shown; the user may try again or go on without a backup
    ShowTaskMessage(this, QStringLiteral("Datensicherung durchgeführt"), DoneText(file), QStringLiteral("I"));
    accept();
}
