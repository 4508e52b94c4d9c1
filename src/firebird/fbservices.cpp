/*
 * Runs the engine's service actions in this process or on a server. Each FbServices method fills a
 * start block through Spb with one action and its options, with its file names passed through
 * absolute(), and hands it to runService. runServiceOnce attaches to the service manager with the
 * login's user, password and role. It then starts the action and queries its output until the
 * service reports no more, giving each line to progress as it arrives. A local run first calls
 * FbEngine::requireLockDir, and turns a refusal over a file in use into FbFileInUseError naming
 * the absolute path.
 */
#include "firebird/fbservices.h"

#include "firebird/fbconnection.h"
#include "firebird/fbfileuse.h"
#include "firebird/fbprivate.h"

#include <QtCore/QDir>
#include <QtCore/QFileInfo>

#include <ibase.h>

namespace kx::db {

using detail::Status;

namespace {

// Owns one engine parameter-block builder of the given kind (attach or start). Each insert checks
// its status and throws on failure, and the destructor disposes the builder, so copies are
// forbidden to keep one owner.
class Spb
{
public:
    explicit Spb(unsigned kind)
    {
        Status s;
        m_b = FbEngine::util()->getXpbBuilder(s.get(), kind, nullptr, 0);
        s.check();
    }
    ~Spb() { m_b->dispose(); }
    Spb(const Spb &) = delete;
    Spb &operator=(const Spb &) = delete;
    void tag(unsigned char t)
    {
        Status s;
        m_b->insertTag(s.get(), t);
        s.check();
    }
    void str(unsigned char t, const QString &v)
    {
        Status s;
        m_b->insertString(s.get(), t, v.toUtf8().constData());
        s.check();
    }
    void num(unsigned char t, int v)
    {
        Status s;
        m_b->insertInt(s.get(), t, v);
        s.check();
    }
    unsigned length()
    {
        Status s;
        return m_b->getBufferLength(s.get());
    }
    const unsigned char *data()
    {
        Status s;
        return m_b->getBuffer(s.get());
    }

private:
    Firebird::IXpbBuilder *m_b = nullptr;
};

// Attaches to the service manager, starts one action and collects its output lines.
QStringList runServiceOnce(const FbServiceLogin &login, Spb &action, const FbServices::Progress &progress)
{
    Spb attach(Firebird::IXpbBuilder::SPB_ATTACH);
    // An empty user falls back to SYSDBA; password and role are added only when set, so an empty
    // one is never sent.
    attach.str(isc_spb_user_name, login.user.isEmpty() ? QStringLiteral("SYSDBA") : login.user);
    if (!login.password.isEmpty())
        attach.str(isc_spb_password, login.password);
    if (!login.role.isEmpty())
        attach.str(isc_spb_sql_role_name, login.role);
    // the file names of the actions are UTF-8, whatever the process's character set
    attach.tag(isc_spb_utf8_filename);
    // An empty host means the embedded service manager; otherwise host and port are joined, e.g.
    // "srv/3050:service_mgr".
    const QByteArray name =
        login.host.isEmpty() ? QByteArray("service_mgr")
                             : QStringLiteral("%1/%2:service_mgr").arg(login.host).arg(login.port).toUtf8();
    Status s;
    Firebird::IService *svc =
        FbEngine::provider()->attachServiceManager(s.get(), name.constData(), attach.length(), attach.data());
    s.check();

    // From the attach on, svc must be given back on every path: the catch releases it before
    // rethrowing, the normal end detaches it.
    QStringList lines;
    try {
        svc->start(s.get(), action.length(), action.data());
        s.check();
        // Each query asks for one item only: the next output line of the started action.
        const unsigned char items[] = {isc_info_svc_line};
        QByteArray buf(32768, '\0');
        for (;;) {
            svc->query(s.get(), 0, nullptr, sizeof items, items, unsigned(buf.size()),
                       reinterpret_cast<unsigned char *>(buf.data()));
            s.check();
            const unsigned char *p = reinterpret_cast<const unsigned char *>(buf.constData());
            const unsigned char *end = p + buf.size();
            bool gotLine = false;
            bool more = false;
            // A reply is a row of items: one item byte, then for a line two length bytes and the
            // UTF-8 text; isc_info_end closes it.
            while (p < end && *p != isc_info_end) {
                const unsigned char item = *p++;
                if (item == isc_info_svc_line) {
                    if (p + 2 > end)
                        break;
                    // The length comes low byte first: bytes 0x05 0x01 give 5 + 256 = 261.
                    const int len = p[0] | (p[1] << 8);
                    p += 2;
                    // An empty line, or one longer than the rest of the buffer, is not taken; the
                    // skip past it then ends the parse.
                    if (len > 0 && p + len <= end) {
                        const QString line = QString::fromUtf8(reinterpret_cast<const char *>(p), len);
                        lines << line;
                        if (progress)
                            progress(line);
                        gotLine = true;
                    }
                    p += len;
                } else if (item == isc_info_truncated || item == isc_info_svc_timeout ||
                           item == isc_info_data_not_ready) {
                    more = true;
                } else {
                    // Any other item ends parsing this reply.
                    break;
                }
            }
            // A reply with neither a line nor a sign of more output means the action has ended.
            if (!gotLine && !more)
                break;
        }
    } catch (...) {
        svc->release();
        throw;
    }
    // A detach that fails still gives the handle back through release.
    svc->detach(s.get());
    if (s.failed())
        svc->release();
    return lines;
}

// Declared here because runService uses it before its definition below.
QString absolute(const QString &path);

// The same; a local service refused because another process has the file open says who.
QStringList runService(const FbServiceLogin &login, Spb &action, const FbServices::Progress &progress,
                       const QString &database = QString())
{
    // A server's service runs as it is: the lock folder and the file-in-use translation concern
    // only the embedded engine.
    if (!login.host.isEmpty())
        return runServiceOnce(login, action, progress);
    FbEngine::requireLockDir();
    try {
        return runServiceOnce(login, action, progress);
    } catch (const FbError &e) {
        // Only a call that names a database and whose error passes FbErrorIsFileInUse is
        // rewritten; all others pass unchanged.
        if (database.isEmpty() || !FbErrorIsFileInUse(e))
            throw;
        throw FbFileInUseError(absolute(database), e);
    }
}

// Examples: "srv:/data/x.fdb" stays (a colon, no leading slash); "/a:b/x.fdb" and "x.fdb" go on to
// be made absolute.
QString absolute(const QString &path)
{
    // a server path or alias stays as it is; a local file gets its absolute path
    if (path.contains(QLatin1Char(':')) && !path.startsWith(QLatin1Char('/')))
        return path;
    // so does an alias of databases.conf ("QVS Kornalis"), a name without a folder that is no
    // file here: a root that opens aliases only refuses every path
    if (!path.contains(QLatin1Char('/')) && FbEngine::isValidAlias(path) && !QFileInfo::exists(path))
        return path;
    // cleanPath removes "." and ".." parts: "data/../x.fdb" in /home/u gives /home/u/x.fdb.
    return QDir::cleanPath(QFileInfo(path).absoluteFilePath());
}

} // namespace

FbServices::FbServices(FbServiceLogin login) : m_login(std::move(login)) {}

void FbServices::backup(const QString &database, const QString &backupFile, const Progress &progress)
{
    Spb a(Firebird::IXpbBuilder::SPB_START);
    a.tag(isc_action_svc_backup);
    a.str(isc_spb_dbname, absolute(database));
    a.str(isc_spb_bkp_file, absolute(backupFile));
    // Verbose output is asked for only when a progress callback takes the lines.
    if (progress)
        a.tag(isc_spb_verbose);
    // The database is passed so that a file-in-use refusal can name it.
    runService(m_login, a, progress, database);
}

void FbServices::restore(const QString &backupFile, const QString &database, bool replace,
                         const Progress &progress)
{
    Spb a(Firebird::IXpbBuilder::SPB_START);
    a.tag(isc_action_svc_restore);
    a.str(isc_spb_bkp_file, absolute(backupFile));
    a.str(isc_spb_dbname, absolute(database));
    // replace picks the option that overwrites an existing target; otherwise the create option is
    // sent.
    a.num(isc_spb_options, replace ? isc_spb_res_replace : isc_spb_res_create);
    if (progress)
        a.tag(isc_spb_verbose);
    runService(m_login, a, progress, database);
}

void FbServices::nbackup(const QString &database, const QString &copyFile)
{
    Spb a(Firebird::IXpbBuilder::SPB_START);
    a.tag(isc_action_svc_nbak);
    a.str(isc_spb_dbname, absolute(database));
    a.str(isc_spb_nbk_file, absolute(copyFile));
    // Level 0 asks for a full copy of the database.
    a.num(isc_spb_nbk_level, 0);
    runService(m_login, a, {}, database);
}

void FbServices::nrestore(const QString &copyFile, const QString &database)
{
    Spb a(Firebird::IXpbBuilder::SPB_START);
    a.tag(isc_action_svc_nrest);
    a.str(isc_spb_nbk_file, absolute(copyFile));
    a.str(isc_spb_dbname, absolute(database));
    runService(m_login, a, {}, database);
}

QStringList FbServices::validate(const QString &database)
{
    Spb a(Firebird::IXpbBuilder::SPB_START);
    a.tag(isc_action_svc_repair);
    a.str(isc_spb_dbname, absolute(database));
    // Both flags together ask for the full validation; the report lines are returned, and an
    // FbError that isValidationFinding recognises means it ended with findings.
    a.num(isc_spb_options, isc_spb_rpr_validate_db | isc_spb_rpr_full);
    return runService(m_login, a, {}, database);
}

bool FbServices::isValidationFinding(const FbError &error)
{
    // message 24 of the validation tool's messages: "Summary of validation errors"
    constexpr long kValidationSummary = 335740952L;
    // Tests whether the error carries this code, via hasGdsCode.
    return error.hasGdsCode(kValidationSummary);
}

QStringList FbServices::validateOnline(const QString &database)
{
    Spb a(Firebird::IXpbBuilder::SPB_START);
    a.tag(isc_action_svc_validate);
    a.str(isc_spb_dbname, absolute(database));
    // The online validation takes the database name only, without options.
    return runService(m_login, a, {}, database);
}

void FbServices::sweep(const QString &database)
{
    Spb a(Firebird::IXpbBuilder::SPB_START);
    a.tag(isc_action_svc_repair);
    a.str(isc_spb_dbname, absolute(database));
    a.num(isc_spb_options, isc_spb_rpr_sweep_db);
    runService(m_login, a, {}, database);
}

QStringList FbServices::statistics(const QString &database)
{
    Spb a(Firebird::IXpbBuilder::SPB_START);
    a.tag(isc_action_svc_db_stats);
    a.str(isc_spb_dbname, absolute(database));
    // Asks for the data-page statistics along with the header.
    a.num(isc_spb_options, isc_spb_sts_data_pages);
    return runService(m_login, a, {}, database);
}

bool FbServices::isUsablePassword(const QString &password)
{
    // Only the first character counts: "-abc" is refused, while "a-bc" and an empty password pass.
    return !password.startsWith(QLatin1Char('-'));
}

namespace {

void checkPassword(const QString &password)
{
    if (!FbServices::isUsablePassword(password))
        throw FbError(FbErrorKind::InvalidValue,
                      QStringLiteral("Ein Kennwort der Datenbankbenutzer darf nicht mit einem Minuszeichen (-) "
                                     "beginnen."));
}

} // namespace

void FbServices::addUser(const QString &user, const QString &password, bool admin)
{
    // Checked before any builder or service call, so a refused password never reaches the service
    // manager.
    checkPassword(password);
    Spb a(Firebird::IXpbBuilder::SPB_START);
    a.tag(isc_action_svc_add_user);
    a.str(isc_spb_sec_username, user);
    a.str(isc_spb_sec_password, password);
    // The admin option is added only for an administrator; otherwise it is left out.
    if (admin)
        a.num(isc_spb_sec_admin, 1);
    // No database is named, so a refusal here stays the service's own error.
    runService(m_login, a, {});
}

void FbServices::changePassword(const QString &user, const QString &password)
{
    checkPassword(password);
    Spb a(Firebird::IXpbBuilder::SPB_START);
    a.tag(isc_action_svc_modify_user);
    a.str(isc_spb_sec_username, user);
    a.str(isc_spb_sec_password, password);
    runService(m_login, a, {});
}

void FbServices::deleteUser(const QString &user)
{
    Spb a(Firebird::IXpbBuilder::SPB_START);
    a.tag(isc_action_svc_delete_user);
    a.str(isc_spb_sec_username, user);
    runService(m_login, a, {});
}

// Resolves the configured root and its security database file. A missing file is created as a
// plain database (8192-byte pages, no German collation), detached, and then given SYSDBA through
// the embedded services; an existing one only has SYSDBA's password changed.
void FbServices::ensureSecurityDatabase(const QString &sysdbaPassword)
{
    const QString root = FbEngine::ensureConfigured(FbEngine::root());
    const QString file = FbEngine::securityDatabase(root);
    if (!QFileInfo::exists(file)) {
        FbConnection c;
        FbCreateOptions o;
        o.pageSize = 8192;
        o.germanCollation = false;
        c.createDatabase(file, o);
        // The new file is detached before the service call runs on it.
        c.detach();
        FbServices().addUser(QStringLiteral("SYSDBA"), sysdbaPassword, true);
    } else {
        FbServices().changePassword(QStringLiteral("SYSDBA"), sysdbaPassword);
    }
}

} // namespace kx::db
