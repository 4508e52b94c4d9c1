#pragma once
// The engine's services, run in the program's own process through the embedded service
// manager (or on a server): backup and restore (gbak), validation, sweep, statistics and
// the users of a server's security database.
//
// Running them in-process matters: another process could not open a database that this
// one has open with an incompatible engine setup, and the services of the embedded engine
// share the program's lock folder.

#include <QtCore/QString>
#include <QtCore/QStringList>

#include <functional>

namespace kx::db {

class FbError;

struct FbServiceLogin
{
    QString host; // empty: the embedded service manager of this process
    int port = 3050;
    QString user = QStringLiteral("SYSDBA");
    QString password;
    QString role; // e.g. "RDB$ADMIN" for a non-SYSDBA administrator on a server
};

class FbServices
{
public:
    using Progress = std::function<void(const QString &line)>;

    explicit FbServices(FbServiceLogin login = FbServiceLogin());

    // gbak backup of the database into a file (overwritten). Works while the database is
    // in use. Progress gets gbak's verbose lines.
    void backup(const QString &database, const QString &backupFile, const Progress &progress = {});
    // gbak restore into a new database file (replace: an existing file is overwritten;
    // it must not be in use). A failed restore leaves no half-written target behind only
    // when the target did not exist before: to replace a school safely, restore to a new
    // file and swap the files afterwards.
    void restore(const QString &backupFile, const QString &database, bool replace = false,
                 const Progress &progress = {});
    // Copy of the database file at page level (nbackup level 0) into a file (which must not
    // exist): the engine locks the database file for the copy while its users go on writing
    // (their changes wait in a delta file and are merged afterwards). The copy is not usable as
    // it is; nrestore makes a database of it.
    void nbackup(const QString &database, const QString &copyFile);
    // Makes a new database file (which must not exist) from a copy written by nbackup.
    void nrestore(const QString &copyFile, const QString &database);
    // Full validation (gfix -v -full); needs the database unused by everyone, this process
    // included. It corrects what it can without losing data (pointer pages that do not agree with
    // their data pages, pages nothing uses). Returns the service's report lines.
    QStringList validate(const QString &database);
    // Whether the validation failed because it found damage (the engine's "Summary of validation
    // errors" after its report): it ran to its end then, and made its corrections.
    static bool isValidationFinding(const FbError &error);
    // Online validation: runs while the database is in use; returns the report lines.
    QStringList validateOnline(const QString &database);
    // Garbage collection of the whole database (gfix -sweep). Only on a database whose pointer
    // pages can be trusted: one this process has attached (its first attachment cleaned up what a
    // killed process left, fbrecovery.h), or after FbCleanUpDeadTransactions.
    void sweep(const QString &database);
    // Header and table statistics (gstat -d).
    QStringList statistics(const QString &database);

    // Users of the server's security database (the embedded service manager uses the
    // security database configured in the engine root). The service manager hands the user's
    // data to its user tool as command-line switches, so a password that begins with "-" would
    // be taken for a switch ("invalid switch specified"): such a password is refused with
    // FbErrorKind::InvalidValue before the service is called.
    static bool isUsablePassword(const QString &password);
    void addUser(const QString &user, const QString &password, bool admin = false);
    void changePassword(const QString &user, const QString &password);
    void deleteUser(const QString &user);

    // Creates the security database of the configured engine root when it is missing and
    // gives SYSDBA the password (for the network-share tool's server).
    static void ensureSecurityDatabase(const QString &sysdbaPassword);

private:
    FbServiceLogin m_login;
};

} // namespace kx::db
