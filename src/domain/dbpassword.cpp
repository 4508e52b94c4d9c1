#include "domain/dbpassword.h"

#include "domain/data.h"
#include "domain/prompts.h"
#include "domain/qvprog.h"
#include "firebird/fbconnection.h"
#include "firebird/fbdbcrypt.h"
#include "firebird/fberror.h"

#include <QtCore/QFileInfo>

using namespace kx::db;

bool SessionPassword()
{
    if (!ProgEnv)
        return false;
    TQVProg &env = *ProgEnv;
    FbDatabaseCrypt::addPassword(env.DefaultPW);
    FbDatabaseCrypt::addPassword(env.Password);
    Prompts().WaitHide();
    const QString typed = env.GetDBPassword();
    if (typed.isEmpty())
        return false;
    FbDatabaseCrypt::addPassword(typed);
    env.Password = typed;
    return true;
}

void AttachAsking(const std::function<void()> &attach)
{
    bool asked = false;
    for (;;) {
        try {
            attach();
            return;
        } catch (const FbError &e) {
            if (!FbDatabaseCrypt::isPasswordError(e))
                throw;
            if (asked) {
                // the typed password was wrong: it is not offered again
                if (ProgEnv) {
                    FbDatabaseCrypt::removePassword(ProgEnv->Password);
                    ProgEnv->Password.clear();
                }
                Prompts().Message(QStringLiteral("Kennwort ungültig"),
                                  QStringLiteral("Das eingegebene Datenbankkennwort ist falsch. Bitte "
                                                 "versuchen Sie es noch einmal."),
                                  QStringLiteral("W"), QString());
            }
            if (!SessionPassword())
                throw;
            asked = true;
        }
    }
}

bool DBSetPassword(const QString &NewPassword, const QString &schoolFolder)
{
    if (!ProgEnv)
        return false;
    TQVProg &env = *ProgEnv;
    const QString failHeading = QStringLiteral("Fehler Passwortänderung");
    if (dmData)
        dmData->DBClose();
    const QString file = TdmData::DatabaseFile(schoolFolder);
    if (schoolFolder.isEmpty() || !QFileInfo(file).isFile()) {
        Prompts().Message(failHeading,
                          QStringLiteral("Das Datenbankkennwort kann nur für eine Schule dieses Rechners "
                                         "geändert werden."),
                          QStringLiteral("E"), QString());
        return false;
    }
    // the passwords the school may be encrypted with now, and the new one for the engine
    FbDatabaseCrypt::addPassword(env.DefaultPW);
    FbDatabaseCrypt::addPassword(env.Password);
    FbDatabaseCrypt::addPassword(NewPassword);
    QString error;
    {
        TQVWaitWindow wait(NewPassword.isEmpty() ? QStringLiteral("Datenbankkennwort wird entfernt ...")
                                                 : QStringLiteral("Datenbank wird verschlüsselt ..."));
        try {
            FbConnection db(QStringLiteral("SESSION_PASSWORD"), QStringLiteral("QV_DataBase"));
            AttachAsking([&] { db.attachLocal(file); });
            FbDatabaseCrypt::setPassword(db, NewPassword, [](qint64 done, qint64 total) {
                Prompts().WaitProgress(int(done), int(total));
            });
        } catch (const FbError &e) {
            error = e.gdsCode() == 0                    ? e.message()
                    : FbDatabaseCrypt::isPasswordError(e) ? FbDatabaseCrypt::passwordErrorText()
                                                          : FbErrorUserText(e) + QStringLiteral("<br><br>") +
                                                                FbErrorDetailText(e).toHtmlEscaped();
        }
    }
    if (!error.isEmpty()) {
        Prompts().Message(failHeading, error, QStringLiteral("E"), QString());
        return false;
    }
    env.Password = NewPassword;
    Prompts().Box(NewPassword.isEmpty()
                      ? QStringLiteral("Das Datenbankkennwort wurde entfernt.")
                      : QStringLiteral("Das Datenbankkennwort wurde geändert. Daten werden verschlüsselt "
                                       "gespeichert."));
    return true;
}
