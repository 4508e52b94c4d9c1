#include "sharetool/shareserver.h"

#include "base/childprocess.h"
#include "domain/dataerror.h"
#include "firebird/fbconnection.h"
#include "firebird/fbdbcrypt.h"
#include "domain/prompts.h"
#include "firebird/fbengine.h"
#include "firebird/fberror.h"
#include "firebird/fbrecovery.h"
#include "firebird/fbservices.h"
#include "firebird/sqltext.h"
#include "domain/progdatadb.h"
#include "domain/serverlogin.h"
#include "domain/qveinstellungen.h"
#include "firebird/schema.h"
#include "firebird/schoolcreate.h"
#include "pagejournal/pagejournal.h"
#include "sharetool/deskrights.h"
#include "sharetool/serverconfine.h"
#include "sharetool/serverwatch.h"
#include "sharetool/shareinstance.h"
#include "sharetool/sharesettings.h"
#include "ui/taskprompts.h"

#include <QtCore/QDeadlineTimer>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QRandomGenerator>
#include <QtNetwork/QHostAddress>
#include <QtNetwork/QTcpServer>

#include <algorithm>
#include <csignal>
#include <sys/prctl.h>
#include <unistd.h>

using namespace kx::db;

namespace kx::sharetool {

namespace {

QString startErrorTitle()
{
    return QStringLiteral("Fehler beim Starten des Datenbankservers");
}

// An error of the program itself in its own words; an engine error with the German reason
// and the engine's text in the detail line.
QString errorText(const FbError &e)
{
    if (FbDatabaseCrypt::isPasswordError(e))
        return FbDatabaseCrypt::passwordErrorText();
    return e.gdsCode() == 0 ? e.message() : DataErrorContent(e);
}

QString htmlPath(const QString &path)
{
    return QDir::toNativeSeparators(path).toHtmlEscaped();
}

// What a process has done so far: its processor time (all threads, in clock ticks) plus the
// bytes it read and wrote. Grows while the process works, also when it waits for the disk or
// gets the processor only now and then; stays when it hangs. 0 when it cannot be read.
quint64 ProcessActivity(qint64 pid)
{
    quint64 total = 0;
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (stat.open(QIODevice::ReadOnly)) {
        // the fields after the command (which may hold blanks), from field 3 on
        const QByteArray line = stat.readAll();
        const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
        if (fields.size() > 12)
            total += fields.at(11).toULongLong() + fields.at(12).toULongLong(); // utime, stime
    }
    QFile io(QStringLiteral("/proc/%1/io").arg(pid));
    if (io.open(QIODevice::ReadOnly)) {
        for (const QByteArray &l : io.readAll().split('\n')) {
            if (l.startsWith("rchar:") || l.startsWith("wchar:"))
                total += l.mid(6).trimmed().toULongLong();
        }
    }
    return total;
}

} // namespace

// 32 letters and digits (190 bits). Letters and digits only: the engine's user management
// takes a value that begins with "-" for a switch and refuses it.
QString NewServerPassword()
{
    static const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    QString password;
    for (int i = 0; i < 32; ++i)
        password += QLatin1Char(alphabet[QRandomGenerator::system()->bounded(int(sizeof alphabet - 1))]);
    return password;
}

TQVShareServer::TQVShareServer(QObject *parent) : QObject(parent), m_process(std::make_unique<QProcess>())
{
    m_process->setProcessChannelMode(QProcess::MergedChannels);
    connect(m_process.get(), &QProcess::finished, this, [this] { processEnded(); });
}

TQVShareServer::~TQVShareServer()
{
    const bool stopped = Stop();
    m_process->disconnect(this);
    if (stopped) {
        reapWatch();
    } else {
        // Still running although it was killed: QProcess would wait for it as it is destroyed;
        // the watch sees it end.
        (void)m_process.release();
    }
}

bool TQVShareServer::IsRunning() const
{
    return m_process->state() != QProcess::NotRunning;
}

qint64 TQVShareServer::ServerPid() const
{
    return IsRunning() ? m_process->processId() : 0;
}

TQVShareStartResult TQVShareServer::Start(const TQVShareSettings &settings)
{
    TQVShareStartResult result;
    if (IsRunning()) {
        result.started = true;
        return result;
    }
    if (settings.password.isEmpty()) {
        result.passwordMissing = true;
        result.messages << TQVShareMessage{HintTitle(), PasswordMissingText(), QStringLiteral("I")};
        return result;
    }
    if (!FbServices::isUsablePassword(settings.password)) {
        // Refused before anything changes: the server user keeps its former password.
        result.passwordMissing = true;
        result.messages << TQVShareMessage{HintTitle(), PasswordDashText(), QStringLiteral("I")};
        return result;
    }
    if (!activate(settings, result) || !checkAdminPassword(result) || !prepareSchool(result)) {
        releaseFiles();
        return result;
    }
    createUser(settings, result);
    if (!launch(settings, result)) {
        releaseFiles();
        return result;
    }
    result.started = true;
    return result;
}

// The server's root, its configuration, its folders and the security database.
bool TQVShareServer::activate(const TQVShareSettings &settings, TQVShareStartResult &result)
{
    m_root = QDir::cleanPath(settings.configDir.isEmpty() ? ShareConfigDir() : settings.configDir);
    m_file = SchoolDatabaseFile(settings.dbFolder);
    m_schoolName = QFileInfo(QDir::cleanPath(settings.dbFolder)).fileName();
    try {
        if (!QFileInfo(m_file).isFile())
            throw FbError(FbErrorKind::IoError,
                          QStringLiteral("Im Datenbankordner %1 gibt es keine Schuldatenbank.")
                              .arg(htmlPath(settings.dbFolder)));
        if (FbEngine::serverProgram().isEmpty())
            throw FbError(FbErrorKind::Other,
                          QStringLiteral("Das Serverprogramm von Firebird ist nicht installiert "
                                         "(Paket firebird3.0-server)."));
        // The root holds the users' password verifiers: this user's only.
        if (!QDir().mkpath(m_root))
            throw FbError(FbErrorKind::IoError,
                          QStringLiteral("Der Ordner %1 kann nicht angelegt werden.").arg(htmlPath(m_root)));
        if (!claimFolder(result))
            return false;
        QFile::setPermissions(m_root, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

        // The server's temporary (sort) files: a folder of the root, the only one besides its
        // lock folder where the server may make files (serverconfine.h).
        m_tempDir = ownFolder(QStringLiteral("temp"));
        // The server's lock folder: its own, shared with no other process (this tool's engine has
        // one of its own too). What a server killed before left there is of no use: the folder
        // is made anew, no server of this folder runs while the folder's lock is held.
        m_lockDir = ownFolder(QStringLiteral("sperren"), true);

        FbEngineOptions options;
        options.root = m_root;
        options.aliasesOnly = true;
        FbEngine::ensureConfigured(options);
        FbEngine::writeServerConfig(m_root, settings.port, settings.bindAddress, settings.port + 1, m_tempDir);
        FbEngine::writeDatabaseAliases(m_root, {{ShareDatabaseName(), m_file}});
        // The engine's administrator: a new password nobody knows, at every start.
        m_sysdbaPassword = NewServerPassword();
        FbServices::ensureSecurityDatabase(m_sysdbaPassword);
        {
            // only SYSDBA changes the server's users: the desks cannot change the password they share
            FbConnection security;
            security.attachLocalAlias(FbEngine::securityDatabaseAlias(), FbEngine::securityDatabase(m_root));
            GuardUserList(security);
        }
    } catch (const FbError &e) {
        result.messages << TQVShareMessage{startErrorTitle(), errorText(e), QStringLiteral("W")};
        return false;
    }
    return true;
}

// One tool per server folder: the folder holds the alias, the security database with the engine's
// administrator and the share login, and the server's configuration, which every start writes
// anew. A second tool (another session: its one-copy lock is another) would rewrite them under
// a running server, whose desks would then be refused, also after the second had ended. Taken
// before anything in the folder is written; a lock file that cannot be opened refuses too, for
// then nothing tells whether another tool serves from here.
bool TQVShareServer::claimFolder(TQVShareStartResult &result)
{
    m_folderLock = std::make_unique<TQVLockFile>(ServerFolderLockFile(m_root));
    switch (m_folderLock->tryAcquire()) {
    case TQVLockOutcome::Taken:
        return true;
    case TQVLockOutcome::HeldElsewhere:
        result.messages << TQVShareMessage{FolderInUseTitle(), FolderInUseText(m_root), QStringLiteral("E")};
        break;
    case TQVLockOutcome::Unusable:
        result.messages << TQVShareMessage{
            startErrorTitle(), FolderLockFailedText(m_folderLock->fileName(), m_folderLock->error()),
            QStringLiteral("E")};
        break;
    }
    m_folderLock.reset();
    return false;
}

void TQVShareServer::releaseFiles()
{
    m_folderLock.reset();
}

QString TQVShareServer::ownFolder(const QString &name, bool fresh)
{
    const QString dir = QDir(m_root).filePath(name);
    if (fresh)
        QDir(dir).removeRecursively();
    if (!QDir().mkpath(dir))
        throw FbError(FbErrorKind::IoError,
                      QStringLiteral("Der Ordner %1 kann nicht angelegt werden.").arg(htmlPath(dir)));
    QFile::setPermissions(dir, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return dir;
}

void TQVShareServer::attachSchool(FbConnection &db)
{
    bool asked = false;
    QString typed;
    for (;;) {
        try {
            db.attachLocalAlias(ShareDatabaseName(), m_file);
            return;
        } catch (const FbError &e) {
            if (!FbDatabaseCrypt::isPasswordError(e))
                throw;
            if (asked) {
                FbDatabaseCrypt::removePassword(typed);
                Prompts().Message(QStringLiteral("Kennwort ungültig"),
                                  QStringLiteral("Das eingegebene Datenbankkennwort ist falsch. Bitte "
                                                 "versuchen Sie es noch einmal."),
                                  QStringLiteral("W"), QString());
            }
            typed = Prompts().DBPassword(m_schoolName);
            if (typed.isEmpty())
                throw;
            FbDatabaseCrypt::addPassword(typed);
            asked = true;
        }
    }
}

bool TQVShareServer::checkAdminPassword(TQVShareStartResult &result)
{
    QString stored;
    try {
        FbConnection db;
        attachSchool(db);
        TQVOptions store;
        store.SetConnectionProvider([&db] { return &db; });
        store.DBOpenCheck = [&db] { return db.isConnected(); };
        stored = StoredAdminPassword(store);
    } catch (const FbError &e) {
        result.messages << TQVShareMessage{startErrorTitle(), errorText(e), QStringLiteral("W")};
        return false;
    }
    if (stored.isEmpty() || (AdminGate && AdminGate(stored)))
        return true;
    result.refused = true;
    return false;
}

// What only an administrator may do on the school is done here, before the desks come, with the
// engine of this process (SYSDBA): the desks' login has the school's data only. A school that
// belongs to the server user is not served (its owner may do everything with it). What the
// layout lacks is made (the tables always; indexes and triggers while nobody has the school
// open, as the program's opening does); an outdated layout is upgraded as the program does it
// (repair, then optimisation), but only while nobody has the school open; what a program that
// ended without closing the school left is swept away.
bool TQVShareServer::prepareSchool(TQVShareStartResult &result)
{
    const QString title = startErrorTitle();
    try {
        FbConnection db;
        db.attachLocalAlias(ShareDatabaseName(), m_file);
        const QString user = NetworkUserName(ShareUserName()).toUpper();
        if (SchoolOwner(db) == user) {
            result.messages << TQVShareMessage{
                title,
                QStringLiteral("Die Schuldatenbank gehört dem Benutzer %1, mit dem sich die Arbeitsplätze "
                               "anmelden. Als ihr Eigentümer dürfte jeder Arbeitsplatz alles mit ihr tun; sie wird "
                               "deshalb nicht freigegeben.")
                    .arg(user.toHtmlEscaped()),
                QStringLiteral("E")};
            return false;
        }
        if (db.isReadOnly())
            return true;
        // written without its page journal (a file in its place that is not to be used, a folder
        // this user may not make a file in): the server is too; the tool says why and serves
        const FbCrashProtectionGap gap = FbCrashProtectionGapOf(m_file);
        if (gap.isGap())
            result.messages << TQVShareMessage{QStringLiteral("Kein Schutz bei Abstürzen"),
                                               TQVTaskPrompts::WithDetail(gap.text, gap.detail), QStringLiteral("W")};
        SchemaManager schema(db);
        const bool alone = schema.otherAttachments() == 0;
        const SchemaGaps gaps = schema.missingObjects();
        try {
            if (!gaps.tables.isEmpty() || (alone && (!gaps.indexes.isEmpty() || !gaps.triggers.isEmpty())))
                schema.createMissing();
            else if (!gaps.addedTables.isEmpty())
                schema.createMissing(gaps.addedTables);
        } catch (const FbError &e) {
            // the heading of the program's opening step that makes the missing tables
            const QString step = QStringLiteral("TBCR");
            result.messages << TQVShareMessage{QStringLiteral("Datenbankfehler: ") + step, errorText(e),
                                               QStringLiteral("W")};
        }
        if (schema.upgradeNeeded()) {
            if (!alone) {
                result.messages << TQVShareMessage{
                    title,
                    QStringLiteral("Die Schuldatenbank muss auf die Datenbankversion dieses Programms "
                                   "aktualisiert werden. Das geht nur, während sie nirgends geöffnet ist: Bitte "
                                   "schließen Sie die Schule im Programm auf diesem Rechner und starten Sie die "
                                   "Netzwerkfreigabe noch einmal."),
                    QStringLiteral("E")};
                return false;
            }
            schema.DBRepair();
            schema.DBOptimize();
            for (const MaintenanceNotice &n : schema.takeNotices()) {
                if (n.isMessage())
                    result.messages << TQVShareMessage{n.heading, n.text, n.kind};
            }
        }
    } catch (const FbError &e) {
        result.messages << TQVShareMessage{title, errorText(e), QStringLiteral("E")};
        return false;
    }
    return true;
}

void TQVShareServer::createUser(const TQVShareSettings &settings, TQVShareStartResult &result)
{
    try {
        FbServices users; // the embedded service manager of this root: its security database
        try {
            users.deleteUser(NetworkUserName(ShareUserName()));
        } catch (const FbError &) {
            // not there yet
        }
        const QString user = NetworkUserName(ShareUserName());
        users.addUser(user, settings.password);
        if (!IsPlainIdentifier(user))
            throw FbError(FbErrorKind::InvalidValue, QStringLiteral("Ungültiger Benutzername: %1").arg(user));
        FbConnection db;
        db.attachLocalAlias(ShareDatabaseName(), m_file);
        GrantDeskRights(db, user);
    } catch (const FbError &e) {
        result.messages << TQVShareMessage{QStringLiteral("Fehler beim Erstellen der Datenbankbenutzer"),
                                           errorText(e), QStringLiteral("W")};
    }
}

bool TQVShareServer::launch(const TQVShareSettings &settings, TQVShareStartResult &result)
{
    m_port = settings.port;
    m_host = settings.bindAddress.isEmpty() ? QStringLiteral("127.0.0.1") : settings.bindAddress;
    auto fail = [&](const QString &text) {
        result.messages << TQVShareMessage{startErrorTitle(), text, QStringLiteral("E")};
        if (IsRunning())
            endServer();
        return false;
    };
    const QString portTaken =
        QStringLiteral("Der Port %1 wird bereits von einem anderen Programm verwendet. Bitte geben Sie einen "
                       "anderen Port ein.")
            .arg(m_port);
    {
        QTcpServer probe;
        const QHostAddress address = settings.bindAddress.isEmpty() ? QHostAddress(QHostAddress::AnyIPv4)
                                                                    : QHostAddress(settings.bindAddress);
        if (!probe.listen(address, quint16(m_port)))
            return fail(portTaken);
    }

    // this process's engine root and character type (a school path with an umlaut outside a
    // UTF-8 locale), and the server's own lock folder
    m_process->setProcessEnvironment(FbEngine::engineEnvironment(m_lockDir));
    // the confined server may write the page journals of the school and of its security
    // database but not make them (pagejournal.h)
    for (const QString &file : {m_file, FbEngine::securityDatabase(m_root)})
        (void)kx_pagejournal_prepare(QFile::encodeName(file).constData());
    m_process->setWorkingDirectory(m_root);
    m_process->setProgram(ServerProgram.isEmpty() ? FbEngine::serverProgram() : ServerProgram);
    m_process->setArguments({}); // the port comes from the configuration: "-p" would listen everywhere
    const pid_t tool = ::getpid();
    // The server writes only where it must (serverconfine.h): the service manager would write
    // files for any login.
    const TQVServerConfinement confinement =
        ServerConfinement(m_lockDir, m_tempDir, QFileInfo(m_file).absolutePath(),
                          FbEngine::securityDatabase(m_root));
    // The server ends with the tool, also when the tool crashes: nobody would stop it later,
    // and it would keep the port and the school file. Asked to end, not killed: a server that
    // ends by itself rolls back what its desks left open (the watch kills one that does not).
    // Nothing of the tool reaches the server: its own engine's files and the tool's login keep
    // the school open and must end with the tool (base/childprocess.h).
    PrepareChildProcess(*m_process, [tool, confinement] {
        ::prctl(PR_SET_PDEATHSIG, SIGTERM);
        if (::getppid() != tool)
            ::_exit(1);
        if (!ApplyServerConfinement(confinement)) {
            static const char text[] = "Der Datenbankserver kann nicht auf seine Ordner beschränkt werden.\n";
            (void)!::write(STDERR_FILENO, text, sizeof text - 1);
            ::_exit(1);
        }
    });
    m_process->start();
    if (!m_process->waitForStarted(30000))
        return fail(QStringLiteral("Der Datenbankserver kann nicht gestartet werden: %1")
                        .arg(m_process->errorString().toHtmlEscaped()));
    // The parent-death signal alone is not enough: a server that lost its shutdown thread
    // ignores it (serverwatch.h).
    m_watch = StartServerWatch(ServerEndPlan(m_process->processId()), StopTimeoutMs,
                               m_folderLock ? m_folderLock->descriptor() : -1);

    // Waited for as long as the server gets on; each login may take longer than the one before
    // (on a loaded machine the first ones can run out while the server is still busy starting).
    const QDeadlineTimer limit(StartLimitMs);
    QDeadlineTimer stalled(StartTimeoutMs);
    const qint64 pid = m_process->processId();
    quint64 activity = ProcessActivity(pid);
    int loginSeconds = 2;
    for (;;) {
        if (StartWaiting)
            StartWaiting();
        if (!IsRunning()) {
            const QString output = QString::fromLocal8Bit(m_process->readAll()).trimmed();
            return fail(TQVTaskPrompts::WithDetail(
                QStringLiteral("Der Datenbankserver wurde gleich nach dem Start wieder beendet."), output));
        }
        QString error;
        bool foreign = false;
        QDeadlineTimer attempt(loginSeconds * 1000);
        if (sysdbaLogin(loginSeconds, &error, &foreign))
            return true;
        if (foreign)
            return fail(portTaken);
        if (!error.isEmpty())
            return fail(error);
        if (attempt.hasExpired()) // the login ran out of time rather than being turned away
            loginSeconds = std::min(loginSeconds * 2, 30);
        const quint64 now = ProcessActivity(pid);
        if (now != activity) {
            activity = now;
            stalled.setRemainingTime(StartTimeoutMs);
        }
        if (stalled.hasExpired())
            return fail(QStringLiteral("Der Datenbankserver (Prozess %1) läuft, meldet sich aber nicht an Port %2: "
                                       "Er hat seit %3 Sekunden nichts mehr getan und hängt offenbar. Bitte "
                                       "versuchen Sie es noch einmal; hilft das nicht, starten Sie den Rechner "
                                       "neu.")
                            .arg(pid)
                            .arg(m_port)
                            .arg(StartTimeoutMs / 1000));
        if (limit.hasExpired())
            return fail(QStringLiteral("Der Datenbankserver meldet sich auch nach %1 Minuten nicht an Port %2.")
                            .arg(StartLimitMs / 60000)
                            .arg(m_port));
        m_process->waitForFinished(100);
    }
}

FbRemoteLogin TQVShareServer::sysdbaLoginData(int timeoutSeconds) const
{
    FbRemoteLogin login;
    login.host = m_host;
    login.port = m_port;
    login.database = ShareDatabaseName();
    login.user = QStringLiteral("SYSDBA");
    login.password = m_sysdbaPassword;
    login.connectTimeoutSeconds = timeoutSeconds;
    login.keepAliveSeconds = 0;
    return login;
}

// True when SYSDBA logs in through the port. *foreign: another server answers there.
// *error: a failure that waiting does not mend. The login stays while the server serves: the
// server then has the school open, and no program of this machine opens it beside it (the engine
// opens a school file in one process at a time; the server would open it only at a desk's login).
bool TQVShareServer::sysdbaLogin(int timeoutSeconds, QString *error, bool *foreign)
{
    try {
        auto db = std::make_unique<FbConnection>(QStringLiteral("QV_Freigabe"), QStringLiteral("Freigabe"));
        db->attachRemote(sysdbaLoginData(timeoutSeconds));
        m_holderId = db->selectValue(QStringLiteral("SELECT CURRENT_CONNECTION FROM RDB$DATABASE"));
        m_holder = std::move(db);
        return true;
    } catch (const FbError &e) {
        if (e.kind() == FbErrorKind::LoginRefused)
            *foreign = true;
        else if (e.kind() != FbErrorKind::NoConnection && e.kind() != FbErrorKind::ConnectionLost)
            *error = errorText(e);
        return false;
    }
}

int TQVShareServer::ConnectedSessions()
{
    if (!IsRunning())
        return 0;
    try {
        FbConnection db;
        db.attachRemote(sysdbaLoginData(5));
        // the tool's own logins (this question, the one that keeps the school open) are no desks
        return db
            .selectValue(QStringLiteral("SELECT COUNT(*) FROM MON$ATTACHMENTS WHERE MON$SYSTEM_FLAG = 0 "
                                        "AND MON$REMOTE_PROTOCOL IS NOT NULL "
                                        "AND MON$ATTACHMENT_ID <> CURRENT_CONNECTION "
                                        "AND MON$ATTACHMENT_ID IS DISTINCT FROM :holder"),
                         {{QStringLiteral("holder"), m_holderId}})
            .toInt();
    } catch (const FbError &) {
        return -1;
    }
}

bool TQVShareServer::Stop(QString *error)
{
    if (!IsRunning()) {
        releaseFiles();
        return true;
    }
    closeSessions();
    endServer();
    if (IsRunning()) {
        if (error)
            *error = QStringLiteral("Der Datenbankserver (Prozess %1) lässt sich nicht beenden.")
                         .arg(m_process->processId());
        return false;
    }
    return true;
}

// Makes the server idle before it is asked to end: the desks' work is rolled back by the server
// itself, also when it then has to be killed. The server user is dropped first (a desk cannot
// come back while the server ends; every start creates it anew), then every other attachment of
// the server is closed (the tool's own login that kept the school open has ended before). A
// server that cannot be reached is left to the signal.
void TQVShareServer::closeSessions()
{
    m_holder.reset();
    m_holderId = QVariant();
    const QString user = NetworkUserName(ShareUserName());
    try {
        FbConnection db;
        db.attachRemote(sysdbaLoginData(5));
        try {
            if (IsPlainIdentifier(user))
                db.execute(QStringLiteral("DROP USER %1").arg(user));
        } catch (const FbError &) {
            // not there (its creation failed at the start): nobody can log in with it anyway
        }
        db.execute(QStringLiteral("DELETE FROM MON$ATTACHMENTS WHERE MON$ATTACHMENT_ID <> CURRENT_CONNECTION "
                                  "AND MON$SYSTEM_FLAG = 0 AND MON$SERVER_PID = :pid"),
                   {{QStringLiteral("pid"), m_process->processId()}});
        db.detach();
    } catch (const FbError &) {
        // not reachable (ending already, or hung): SIGTERM and the kill still follow
    }
}

void TQVShareServer::endServer()
{
    m_holder.reset();
    // A server that answers SIGTERM ends within a second or two. One that lost its shutdown
    // thread is killed after StopTimeoutMs, its connections cut first (serverwatch.h).
    const TQVServerEndPlan plan = ServerEndPlan(m_process->processId());
    const int handle = OpenProcessHandle(plan.pid);
    auto waiting = [](void *self) {
        auto *server = static_cast<TQVShareServer *>(self);
        if (server->StopWaiting)
            server->StopWaiting();
    };
    EndServerProcess(plan, handle, StopTimeoutMs, 200, true, waiting, this);
    if (handle >= 0)
        ::close(handle);
    m_process->waitForFinished(5000);
}

void TQVShareServer::reapWatch()
{
    ReapServerWatch(m_watch);
}

void TQVShareServer::processEnded()
{
    reapWatch(); // it ends right after its server
    // A server that ended by itself closed its files: the page journals it could not remove go
    // (pagejournal.h). Those of a killed server stay for the next opening, which writes back
    // what it was writing and checks the school first (fbrecovery.h).
    if (!m_file.isEmpty() && m_process->exitStatus() == QProcess::NormalExit && m_process->exitCode() == 0) {
        for (const QString &file : {m_file, FbEngine::securityDatabase(m_root)})
            (void)kx_pagejournal_recover(QFile::encodeName(file).constData());
    }
    releaseFiles();
    m_sysdbaPassword.clear();
    emit Stopped();
}

} // namespace kx::sharetool
