#pragma once
// The database password of a school (whole-database encryption, firebird/fbdbcrypt.h): the
// password prompt when the engine meets a school whose password it was not given, and setting
// or removing the password of a local school.

#include <QtCore/QString>

#include <functional>

namespace kx::db {
class FbConnection;
}

// An encrypted school was met whose password the session does not know: hands the passwords
// of this run (ProgEnv->DefaultPW, ProgEnv->Password) to the engine and asks the user for the
// database password (the prompt names databaseName, or ProgEnv->FDataBase when it is empty).
// False when the user cancelled (empty answer); otherwise the answer is kept in
// ProgEnv->Password and offered at the next attach.
bool SessionPassword(const QString &databaseName = QString());

// Runs an attach; while the engine refuses the school for a missing or wrong password, asks
// for it (SessionPassword; a wrong one is told "Kennwort ungültig" and forgotten) and tries
// again. Rethrows the refusal when the user cancels. databaseName as for SessionPassword.
void AttachAsking(const std::function<void()> &attach, const QString &databaseName = QString());

// A change to a new password that an earlier run began and did not finish (the program was
// stopped) is finished on the attached local school db: when its data was being decrypted the
// user is told and asked for the new password (only the one the change began with is taken;
// a wrong one is told and asked again) and the school is encrypted with it; the user is told
// that the change was finished, or that it never began. Any other encryption or decryption the
// engine has not finished (a first password set, or one removed, by a program stopped before the
// engine was done) is finished under the wait window, and the user is told: once a school asks
// for a password, none of its data lies in the file in the clear. databaseFile is empty for a
// network school (only the engine's unfinished work is looked at then). False when the user
// cancelled (the school must not be opened then). Nothing happens when nothing was left
// unfinished. Throws FbError.
bool FinishPasswordChange(kx::db::FbConnection &db, const QString &databaseFile, const QString &databaseName);

// Forgets an unfinished password change of the database file (its school was replaced, e.g.
// by a restore).
void ForgetPasswordChange(const QString &databaseFile);

// Encrypts the local school in the folder schoolFolder with NewPassword, or removes the
// encryption when it is empty (a school encrypted with another password is decrypted first;
// should that change stop half-way, the next opening finishes it: FinishPasswordChange).
// The open school (dmData) is closed first and stays closed; the wait window shows the
// progress. Success is told in a plain box ("Das Datenbankkennwort wurde geändert. Daten werden
// verschlüsselt gespeichert." / "Das Datenbankkennwort wurde entfernt."), a failure as
// "Fehler Passwortänderung" (kind "E"); the new password becomes ProgEnv->Password. True on
// success.
bool DBSetPassword(const QString &NewPassword, const QString &schoolFolder);
