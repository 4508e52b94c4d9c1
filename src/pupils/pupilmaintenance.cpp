#include "pupils/pupilmaintenance.h"

#include "domain/data.h"
#include "domain/qvprog.h"
#include "domain/workconnection.h"
#include "firebird/fbconnection.h"
#include "ui/qvmessages.h"

#include <QtCore/QFileInfo>
#include <QtWidgets/QPushButton>

bool PupilDataReadOnly()
{
    if (ProgEnv && ProgEnv->ReadOnly)
        return true;
    return dmData && dmData->State().readOnly;
}

kx::db::FbConnection *PupilDataConnection()
{
    kx::db::FbConnection *db = WorkConnectionOrNull();
    return db && db->isConnected() ? db : nullptr;
}

QString PupilDataProgramName()
{
    return ProgEnv && !ProgEnv->PName.isEmpty() ? ProgEnv->PName : QStringLiteral("QVS Kornalis");
}

void SetupBackupButton(QPushButton *button, QWidget *owner)
{
    button->setToolTip(QStringLiteral(
        "Vor jeder größeren Änderung sollten Sie zur Sicherheit eine aktuelle Datensicherung anlegen"));
    // a network school is backed up on the server's machine
    button->setVisible(!(dmData && dmData->State().network));
    QObject::connect(button, &QPushButton::clicked, owner, [owner] { RunPupilDataBackup(owner); });
}

bool RunPupilDataBackup(QWidget *owner)
{
    // These windows are reached with the administrator's password, so the backup window is
    // offered also where a password is set (the closing backup leaves it out there).
    const bool local = dmData && ProgEnv && !dmData->State().network && !ProgEnv->FAFileName.isEmpty() &&
                       !ProgEnv->DataDir().isEmpty() && QFileInfo(ProgEnv->DataDir()).isDir();
    if (!local || !dmData->Hooks.ClosingBackupDialog) {
        ShowTaskMessage(
            owner, QStringLiteral("Datensicherung"),
            QStringLiteral("Eine Datensicherung ist hier nicht möglich: es ist keine Schule dieses "
                           "Rechners geöffnet."),
            QStringLiteral("W"));
        return false;
    }
    dmData->Hooks.ClosingBackupDialog(ProgEnv->DataDir(), ProgEnv->FAFileName);
    return true;
}
