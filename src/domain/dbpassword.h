#pragma once
// The database password of a school (whole-database encryption, firebird/fbdbcrypt.h): the
// password prompt when the engine meets a school whose password it was not given, and setting
// or removing the password of a local school.

#include <QtCore/QString>

#include <functional>

// An encrypted school was met whose password the session does not know: hands the passwords
// of this run (ProgEnv->DefaultPW, ProgEnv->Password) to the engine and asks the user for the
// database password (the prompt names ProgEnv->FDataBase). False when the user cancelled
// (empty answer); otherwise the answer is kept in ProgEnv->Password and offered at the next
// attach.
bool SessionPassword();

// Runs an attach; while the engine refuses the school for a missing or wrong password, asks
// for it (SessionPassword; a wrong one is told "Kennwort ungültig" and forgotten) and tries
// again. Rethrows the refusal when the user cancels.
void AttachAsking(const std::function<void()> &attach);

// Encrypts the local school in the folder schoolFolder with NewPassword, or removes the
// encryption when it is empty (a school encrypted with another password is decrypted first).
// The open school (dmData) is closed first and stays closed; the wait window shows the
// progress. Success is told in a plain box ("Das Datenbankkennwort wurde geändert. Daten werden
// verschlüsselt gespeichert." / "Das Datenbankkennwort wurde entfernt."), a failure as
// "Fehler Passwortänderung" (kind "E"); the new password becomes ProgEnv->Password. True on
// success.
bool DBSetPassword(const QString &NewPassword, const QString &schoolFolder);
