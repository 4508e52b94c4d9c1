/*
 * Fills the data module's hooks with lambdas that open the dialogs, each parented to the task
 * prompts' owner window. Nothing opens here: the dialogs run only when the data module later calls
 * one of the stored hooks.
 */
#include "ui/datamoduledialogs.h"

#include "domain/data.h"
#include "domain/qvprog.h"
#include "domain/schoolchoice.h"
#include "domain/serverlogin.h"
#include "ui/fDBSelect.h"
#include "ui/fQVDBBackup.h"
#include "ui/fQVDirBackupZIP.h"
#include "ui/services/catalogservices.h"
#include "ui/services/services.h"
#include "ui/taskprompts.h"

void ConnectDataModuleDialogs(TdmData &dm)
{
    dm.Hooks.SelectDialog = [](const QString &dataDir) {
        const TQVSchoolChoice choice = SelectSchool(TQVTaskPrompts::Owner(), dataDir);
        // The choice is applied to the server login even when it is empty; the hook then reports
        // false, meaning no school was chosen.
        ApplySchoolChoice(choice, DBServerLogin);
        return !choice.isEmpty();
    };
    dm.Hooks.BackupDialog = [](const QString &dbName) { RunBackupDialog(TQVTaskPrompts::Owner(), dbName); };
    dm.Hooks.ClosingBackupDialog = [](const QString &dataDir, const QString &school) {
        TfrmQVDirBackupZIP dialog(TQVTaskPrompts::Owner());
        // Without a program environment the closing backup gets an empty backup code.
        return dialog.execute(dataDir, school, ProgEnv ? ProgEnv->PBackupCode : QString());
    };
    dm.Hooks.ShowExemplardaten = [](int copyId, bool editable) {
        TQVServices::Catalog().BestandDaten(TQVTaskPrompts::Owner(), copyId, QString(), editable);
    };
}
