#pragma once
// Whole-database encryption of school databases with a password.
//
// The engine encrypts every page of an encrypted school with our plugin (src/dbcrypt), which
// the engine root registers (FbEngine). The password never reaches a file: the program keeps
// the passwords typed in this run in memory and hands them to the engine at every attach
// through the client's key callback; the database's header holds only a random salt and a
// check value (src/dbcrypt/dbcryptkey.h). A file encrypted this way cannot be read without
// the password, neither by the program nor by the engine's own tools; attaching it without a
// matching password fails with an error that isPasswordError() recognises.
//
// Encrypting and decrypting run in the engine's background thread after the statement has
// committed; FbDatabaseCrypt::setPassword waits for the end and reports progress. A process
// that ends meanwhile leaves a database that opens: the engine goes on at the next attach.
//
// The engine's crypt thread rewrites the pages up to the last page in use only: pages the
// database has given up (deleted rows, dropped indexes) keep their old content in the clear,
// above all those beyond the last page in use. Every change that ends with an encrypted database
// therefore ends with a scrub: the engine itself overwrites every free page with encrypted
// random bytes (scrubFreePages).

#include <QtCore/QString>

#include <functional>

namespace Firebird {
class ICryptKeyCallback;
}

namespace kx::db {

class FbConnection;
class FbError;

struct FbCryptState
{
    bool encrypted = false;  // the database is (or is being) encrypted
    bool inProgress = false; // the engine is still encrypting or decrypting pages
    QString keyName;         // the key name in the header (empty when none)
};

class FbDatabaseCrypt
{
public:
    // The plugin module the engine loads ($KX_DBCRYPT_PLUGIN, beside the program, or the
    // build's); empty when none exists (then no school can be encrypted or opened encrypted).
    static QString pluginModule();
    static bool isAvailable() { return !pluginModule().isEmpty(); }

    // The database passwords of this run (in memory only). Passwords added before an attach
    // are offered to the engine at that attach; empty texts are ignored.
    static void addPassword(const QString &password);
    static void removePassword(const QString &password);
    static void clearPasswords();
    static bool knowsPassword(const QString &password);

    // Whether the engine refused a database because its password is missing or wrong.
    static bool isPasswordError(const FbError &error);
    // The German text for such a refusal.
    static QString passwordErrorText();

    // The encryption state of the attached database.
    static FbCryptState state(FbConnection &db);
    // Whether the header of the database file that nobody has open names an encryption or
    // decryption that has not ended (its flag "crypt process"), read from the file.
    static bool runLeftInFile(const QString &file);

    // Encrypts the attached local database with the password, or decrypts it when the
    // password is empty; a database encrypted with another password is decrypted first.
    // The new password (and the current one) must have been added before the attach.
    // Waits until the engine is done and, when a password was set, overwrites the free pages
    // (scrubFreePages); progress(done, total) gets the pages done so far (each pass, the
    // decryption, the encryption and the scrub, counts on from the one before). Throws FbError.
    // keyName: the key name to encrypt with (newKeyName of the password), e.g. one chosen
    // before an earlier run of the same change was stopped; empty: a new one.
    static void setPassword(FbConnection &db, const QString &password,
                            const std::function<void(qint64 done, qint64 total)> &progress = {},
                            const QString &keyName = QString());

    // A new key name for the password (a fresh salt and the password's check value; never
    // the password); empty when none can be made.
    static QString newKeyName(const QString &password);
    // Whether the password is the one the key name was made for.
    static bool matchesKeyName(const QString &password, const QString &keyName);

    // Waits until an encryption or decryption that a stopped process left unfinished, and
    // that the engine took up again at the attach, is done; progress(done, total) gets the
    // part of the pages done so far. Throws FbError.
    static void finishRun(FbConnection &db, const std::function<void(qint64 done, qint64 total)> &progress = {});

    // The free pages of an encrypted database are overwritten with encrypted random bytes: a
    // table of the fixed name kScrubTable is filled with blobs of random bytes, which the engine
    // writes to the lowest free pages first, until the engine has had to grow the file (then
    // every page the file had before was taken, and written encrypted); the table is dropped
    // then, and its pages become free holding ciphertext. setPassword does it when it has
    // encrypted; the table is made before the engine's work begins, so a scrub that did not
    // end (the program stopped anywhere from the encryption on) is seen at the next opening
    // (scrubPending) and done then. A database that is not encrypted only loses the table.
    // progress(done, total) gets the pages written (an estimate of the free pages as total).
    // Throws FbError.
    static constexpr const char *kScrubTable = "KX_FREISEITEN";
    static bool scrubPending(FbConnection &db);
    static void scrubFreePages(FbConnection &db, const std::function<void(qint64 done, qint64 total)> &progress = {});

    // Internal: the callback the engine's dispatcher asks at every attach (FbEngine).
    static Firebird::ICryptKeyCallback *keyCallback();
};

} // namespace kx::db
