#include "domain/dbpassword.h"

#include "base/filewriter.h"

#include "domain/data.h"
#include "domain/prompts.h"
#include "domain/qvprog.h"
#include "firebird/fbconnection.h"
#include "firebird/fbdbcrypt.h"
#include "firebird/fberror.h"
#include "firebird/fbrawpages.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>

using namespace kx::db;

bool SessionPassword(const QString &databaseName)
{
    if (!ProgEnv)
        return false;
    TQVProg &env = *ProgEnv;
    FbDatabaseCrypt::addPassword(env.DefaultPW);
    FbDatabaseCrypt::addPassword(env.Password);
    Prompts().WaitHide();
    const QString typed = databaseName.isEmpty() ? env.GetDBPassword() : Prompts().DBPassword(databaseName);
    if (typed.isEmpty())
        return false;
    FbDatabaseCrypt::addPassword(typed);
    env.Password = typed;
    return true;
}

void AttachAsking(const std::function<void()> &attach, const QString &databaseName)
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
            if (!SessionPassword(databaseName))
                throw;
            asked = true;
        }
    }
}

namespace {

// A change to a new password decrypts the school before it encrypts it with the new key (the
// engine cannot change the key of an encrypted database): while it runs, the pages done so far
// lie in the file in the clear. So that a change stopped half-way (the program killed, the
// computer switched off) is not left like that, the new key name (a salt and a check value,
// never the password) is written into the school folder before the change begins and removed
// when it is done; the next opening finds it and finishes the change.
QString changeMarkerFile(const QString &databaseFile)
{
    return QFileInfo(databaseFile).absoluteDir().filePath(QStringLiteral(".kennwortwechsel"));
}

QString readChangeMarker(const QString &databaseFile)
{
    QFile f(changeMarkerFile(databaseFile));
    if (!f.open(QIODevice::ReadOnly))
        return QString();
    return QString::fromLatin1(f.read(256)).trimmed();
}

bool writeChangeMarker(const QString &databaseFile, const QString &keyName)
{
    return WriteFileWhole(changeMarkerFile(databaseFile), keyName.toLatin1() + '\n');
}

void reportProgress(qint64 done, qint64 total)
{
    Prompts().WaitProgress(int(done), int(total));
}

// Lets the engine finish an encryption run it had begun, under the wait window.
void finishEncryptionRun(FbConnection &db)
{
    TQVWaitWindow wait(QStringLiteral("Datenbank wird verschlüsselt ..."));
    FbDatabaseCrypt::finishRun(db, reportProgress);
}

// Overwrites the free pages of the school (FbDatabaseCrypt::scrubFreePages) under the wait window.
void scrubUnderWaitWindow(FbConnection &db)
{
    TQVWaitWindow wait(QStringLiteral("Freie Bereiche der Datenbank werden überschrieben ..."));
    FbDatabaseCrypt::scrubFreePages(db, reportProgress);
}

// An encryption ends with the free pages of the school overwritten; a program stopped before that
// was done left the table that does it, and the pages the engine had given up hold what they
// held, in the clear. The scrub is done now; a school that is not encrypted only loses the table.
// True when pages were overwritten.
bool finishScrub(FbConnection &db)
{
    if (!FbDatabaseCrypt::scrubPending(db))
        return false;
    const bool encrypted = FbDatabaseCrypt::state(db).encrypted;
    scrubUnderWaitWindow(db);
    return encrypted;
}

// Whether pages of the school's file show data in the clear although the school is encrypted and
// no scrub is pending: left by an encryption that did not yet overwrite the free pages (an older
// version of the program). Local schools only (empty databaseFile: false).
bool pagesLeftInTheClear(const QString &databaseFile)
{
    if (databaseFile.isEmpty())
        return false;
    const FbRawPageScan scan = FbRawPages::scanFile(databaseFile);
    return scan.ok() && !scan.readable.isEmpty();
}

// The engine encrypts or decrypts a school page by page in a thread of its own, which works only
// while the school is open. A program stopped before that thread was done (killed, switched off,
// or closed at once after an opening) leaves a school whose header asks for the password while
// the pages not reached yet lie in the file as they were: in the clear after an interrupted
// encryption. The engine takes the work up again at the next attach; the school is not used
// before it is done, and its free pages are overwritten, and the user is told. An encrypted local
// school whose file still shows pages in the clear has its free pages overwritten too.
void finishInterruptedRun(FbConnection &db, const QString &databaseFile)
{
    const FbCryptState st = FbDatabaseCrypt::state(db);
    // (a run with few pages left may have ended since the attach took it up)
    const bool interrupted = st.inProgress || db.cryptRunLeftAtOpening();
    if (st.inProgress) {
        TQVWaitWindow wait(st.encrypted ? QStringLiteral("Verschlüsselung der Datenbank wird abgeschlossen ...")
                                        : QStringLiteral("Entfernen des Datenbankkennworts wird abgeschlossen ..."));
        FbDatabaseCrypt::finishRun(db, reportProgress);
    }
    bool scrubbed = finishScrub(db);
    bool remnants = false;
    if (!scrubbed && st.encrypted && pagesLeftInTheClear(databaseFile)) {
        scrubUnderWaitWindow(db);
        scrubbed = true;
        remnants = !interrupted;
    }
    if (remnants)
        Prompts().Message(QStringLiteral("Verschlüsselung der Datenbank"),
                          QStringLiteral("Die Datenbankdatei enthielt noch unverschlüsselte Reste gelöschter Daten. "
                                         "Sie wurden jetzt überschrieben; alle Daten werden verschlüsselt "
                                         "gespeichert."),
                          QStringLiteral("I"), QString());
    else if (st.encrypted && (interrupted || scrubbed))
        Prompts().Message(QStringLiteral("Verschlüsselung der Datenbank"),
                          QStringLiteral("Die Verschlüsselung der Datenbank wurde beim letzten Mal unterbrochen, "
                                         "bevor alle Daten verschlüsselt waren. Sie wurde jetzt abgeschlossen; alle "
                                         "Daten werden verschlüsselt gespeichert."),
                          QStringLiteral("I"), QString());
    else if (interrupted)
        Prompts().Message(QStringLiteral("Entfernen des Datenbankkennworts"),
                          QStringLiteral("Das Entfernen des Datenbankkennworts wurde beim letzten Mal unterbrochen, "
                                         "bevor alle Daten entschlüsselt waren. Es wurde jetzt abgeschlossen; die "
                                         "Datenbank ist nicht mehr durch ein Kennwort geschützt."),
                          QStringLiteral("I"), QString());
}

} // namespace

void ForgetPasswordChange(const QString &databaseFile)
{
    QFile::remove(changeMarkerFile(databaseFile));
}

bool FinishPasswordChange(FbConnection &db, const QString &databaseFile, const QString &databaseName)
{
    const QString keyName = databaseFile.isEmpty() ? QString() : readChangeMarker(databaseFile);
    if (keyName.isEmpty()) {
        finishInterruptedRun(db, databaseFile);
        return true;
    }
    const QString heading = QStringLiteral("Änderung des Datenbankkennworts");
    const FbCryptState st = FbDatabaseCrypt::state(db);
    if (st.encrypted && st.keyName != keyName) {
        // stopped before the old key was given up: the old password stays
        if (st.inProgress)
            finishEncryptionRun(db);
        finishScrub(db);
        ForgetPasswordChange(databaseFile);
        Prompts().Message(heading,
                          QStringLiteral("Die Änderung des Datenbankkennworts wurde beim letzten Mal abgebrochen, "
                                         "bevor Daten verändert wurden. Es gilt weiterhin das bisherige "
                                         "Datenbankkennwort."),
                          QStringLiteral("I"), QString());
        return true;
    }
    if (!st.encrypted) {
        // the school is (partly) decrypted: it is encrypted again with the new password, which
        // the user types; only the password the change began with is taken
        Prompts().Message(heading,
                          QStringLiteral("Die Änderung des Datenbankkennworts wurde beim letzten Mal "
                                         "unterbrochen, bevor die Daten wieder verschlüsselt waren.<br><br>"
                                         "Bitte geben Sie jetzt das <b>neue</b> Datenbankkennwort ein. Die "
                                         "Daten werden damit verschlüsselt, bevor die Datenbank geöffnet wird."),
                          QStringLiteral("W"), QString());
        QString typed;
        for (;;) {
            Prompts().WaitHide();
            typed = Prompts().DBPassword(databaseName);
            if (typed.isEmpty()) {
                Prompts().Message(heading,
                                  QStringLiteral("Die Datenbank wird erst geöffnet, wenn die Änderung des "
                                                 "Datenbankkennworts abgeschlossen ist."),
                                  QStringLiteral("E"), QString());
                return false;
            }
            if (FbDatabaseCrypt::matchesKeyName(typed, keyName))
                break;
            Prompts().Message(QStringLiteral("Kennwort ungültig"),
                              QStringLiteral("Das eingegebene Kennwort ist nicht das neue Datenbankkennwort. Bitte "
                                             "versuchen Sie es noch einmal."),
                              QStringLiteral("W"), QString());
        }
        FbDatabaseCrypt::addPassword(typed);
        {
            TQVWaitWindow wait(QStringLiteral("Datenbank wird verschlüsselt ..."));
            FbDatabaseCrypt::setPassword(db, typed, reportProgress, keyName);
        }
        if (ProgEnv)
            ProgEnv->Password = typed;
    } else {
        // the new key is set: the engine goes on encrypting with it
        finishEncryptionRun(db);
        finishScrub(db);
    }
    ForgetPasswordChange(databaseFile);
    Prompts().Message(heading,
                      QStringLiteral("Die beim letzten Mal unterbrochene Änderung des Datenbankkennworts wurde "
                                     "abgeschlossen. Daten werden verschlüsselt gespeichert; es gilt das neue "
                                     "Datenbankkennwort."),
                      QStringLiteral("I"), QString());
    return true;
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
            if (!FinishPasswordChange(db, file, QFileInfo(schoolFolder).fileName()))
                return false;
            QString keyName;
            if (!NewPassword.isEmpty() && FbDatabaseCrypt::state(db).encrypted) {
                // a change to a new password: the next opening finishes it should it stop
                keyName = FbDatabaseCrypt::newKeyName(NewPassword);
                if (keyName.isEmpty() || !writeChangeMarker(file, keyName))
                    throw FbError(FbErrorKind::Other,
                                  QStringLiteral("Im Ordner der Datenbank kann nicht vermerkt werden, dass das "
                                                 "Kennwort geändert wird. Das Datenbankkennwort wurde nicht "
                                                 "geändert."));
            }
            FbDatabaseCrypt::setPassword(db, NewPassword, reportProgress, keyName);
            if (!keyName.isEmpty())
                ForgetPasswordChange(file);
        } catch (const FbError &e) {
            error = e.gdsCode() == 0                    ? e.message()
                    : FbDatabaseCrypt::isPasswordError(e) ? FbDatabaseCrypt::passwordErrorText()
                                                          : FbErrorUserText(e) + QStringLiteral("<br><br>") +
                                                                FbErrorDetailText(e).toHtmlEscaped();
        }
    }
    if (error.isEmpty() && !NewPassword.isEmpty()) {
        // the school is closed now: its file, as anyone can read it, shows no page in the clear
        const FbRawPageScan scan = FbRawPages::scanFile(file);
        if (!scan.ok() || !scan.readable.isEmpty()) {
            env.Password = NewPassword;
            error = scan.ok() ? QStringLiteral("Das Datenbankkennwort wurde gesetzt, aber die Datenbankdatei ist "
                                               "nicht vollständig verschlüsselt: %1 Seiten liegen unverschlüsselt vor.")
                                    .arg(scan.readable.size())
                              : QStringLiteral("Das Datenbankkennwort wurde gesetzt, aber die Datenbankdatei kann "
                                               "nicht geprüft werden.<br><br>") + scan.error.toHtmlEscaped();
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
