#include "support_dm.h"

#include "base/childprocess.h"
#include "domain/data.h"
#include "domain/dbstatus.h"
#include "domain/serverlogin.h"
#include "domain/qveinstellungen.h"
#include "domain/qvprog.h"
#include "firebird/fbconnection.h"
#include "firebird/fbengine.h"
#include "firebird/fberror.h"
#include "firebird/fbservices.h"
#include "domain/qvkornalis.h"
#include "domain/qvlmpakete.h"
#include "support_prompts.h"
#include "support_fb.h"

#include <QtCore/QDir>
#include <QtCore/QElapsedTimer>
#include <QtCore/QStandardPaths>
#include <QtCore/QThread>
#include <QtNetwork/QTcpServer>
#include <QtNetwork/QTcpSocket>

namespace kxdmtest {

namespace {
QtMessageHandler g_previousHandler = nullptr;
void quietHandler(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (message.contains(QLatin1String("This plugin does not support")) ||
        message.contains(QLatin1String("PulseAudio")) || message.contains(QLatin1String("No audio device")))
        return;
    if (g_previousHandler)
        g_previousHandler(type, context, message);
}
} // namespace

void QuietPlatformWarnings()
{
    QtMessageHandler previous = qInstallMessageHandler(quietHandler);
    if (previous != quietHandler)
        g_previousHandler = previous;
}

// ---------------------------------------------------------------------------------------------
// Globals

Globals::Globals()
{
    if (!m_home.isValid())
        return;
    qputenv("HOME", QFile::encodeName(m_home.path()));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_home.filePath(QStringLiteral("config"))));
    qputenv("XDG_DATA_HOME", QFile::encodeName(m_home.filePath(QStringLiteral("xdgdata"))));
    QStandardPaths::setTestModeEnabled(true);
    kxfbtest::configureEngine();
    QDir().mkpath(m_home.filePath(QStringLiteral("prog")));
    QDir().mkpath(m_home.filePath(QStringLiteral("daten")));

    ProgEnv = new TQVProg(programFile());
    ProgEnv->GetVersionInfo();
    ProgEnv->FDataDir = dataDir();
    DBStatus = new TQVDBStatus();
    OptionsStore = new TQVOptions();
    dmData = new TdmData();
    dmData->NewDatabaseOptions = kxfbtest::fastCreate();
    DBServerLogin = TDBServerLogin();
    DBServerLogin.SessionKind = QStringLiteral("L");
    m_valid = true;
}

Globals::~Globals()
{
    delete dmData;
    dmData = nullptr;
    delete OptionsStore;
    OptionsStore = nullptr;
    delete DBStatus;
    DBStatus = nullptr;
    delete ProgEnv;
    ProgEnv = nullptr;
}

QString Globals::dataDir() const
{
    return m_home.filePath(QStringLiteral("daten")) + u'/';
}

QString Globals::schoolDir(const QString &name) const
{
    return dataDir() + name;
}

QString Globals::programFile() const
{
    return m_home.filePath(QStringLiteral("prog/kornalis"));
}

bool Globals::openLocalSilently(const QString &name, QString *why)
{
    LendingParams = new TQVKornalis();
    PackageList = new TQVLMPakete();
    kxtest::RecordingPrompts prompts;
    if (!openLocal(name)) {
        *why = QStringLiteral("DBOpen failed\n") + prompts.dump();
        return false;
    }
    *why = prompts.dump();
    return prompts.shown().isEmpty();
}

bool Globals::openThroughServer(const QString &alias, int port, const QString &password)
{
    DBServerLogin.SessionKind = QStringLiteral("R");
    DBServerLogin.Server = QStringLiteral("127.0.0.1");
    DBServerLogin.Port = port;
    DBServerLogin.DBName = alias;
    DBServerLogin.DBUser = QStringLiteral("SYSDBA");
    DBServerLogin.DBPassword = password;
    ProgEnv->FAFileName = alias;
    ProgEnv->FDataBase = alias;
    return dmData->DBOpen();
}

bool Globals::openLocal(const QString &name)
{
    DBServerLogin.SessionKind = QStringLiteral("L");
    ProgEnv->FAFileName = name;
    ProgEnv->FDataBase = name;
    return dmData->DBOpen();
}

// ---------------------------------------------------------------------------------------------
// Server

Server::~Server()
{
    stop();
}

int Server::freePort()
{
    return kxfbtest::ReservePort();
}

kx::db::FbRemoteLogin Server::login() const
{
    kx::db::FbRemoteLogin login;
    login.host = QStringLiteral("127.0.0.1");
    login.port = m_port;
    login.database = m_alias;
    login.user = QStringLiteral("SYSDBA");
    login.password = m_password;
    return login;
}

bool Server::start(const QString &alias, const QString &databaseFile, const QString &sysdbaPassword,
                   QString *error, const QProcessEnvironment &environment, int port)
{
    m_alias = alias;
    m_password = sysdbaPassword;
    const QString root = kx::db::FbEngine::root();
    try {
        kx::db::FbServices::ensureSecurityDatabase(sysdbaPassword);
    } catch (const std::exception &e) {
        *error = QString::fromUtf8(e.what());
        return false;
    }
    m_port = port > 0 ? port : freePort();
    kx::db::FbEngine::writeServerConfig(root, m_port, QStringLiteral("127.0.0.1"));
    kx::db::FbEngine::setDatabaseAlias(root, alias, databaseFile);

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("FIREBIRD"), root);
    // a lock folder of the server's own, made anew at each start as the share tool makes its
    // server's: no engine memory is shared with this process, and nothing a killed server left
    // there is used
    m_lockDir = std::make_unique<QTemporaryDir>(QDir::temp().filePath(QStringLiteral("kx-testserver-XXXXXX")));
    env.insert(QStringLiteral("FIREBIRD_LOCK"), m_lockDir->path());
    env.insert(environment);
    m_process.setProcessEnvironment(env);
    m_process.setProcessChannelMode(QProcess::MergedChannels);
    PrepareChildProcess(m_process); // no school of this process reaches the server
    m_process.start(QStringLiteral("/usr/sbin/firebird"), {});
    if (!m_process.waitForStarted(5000)) {
        *error = m_process.errorString();
        return false;
    }
    // As long as the server lives: on a loaded machine it may take far longer than usual.
    QElapsedTimer t;
    t.start();
    bool listening = false;
    while (!listening && t.elapsed() < 180000) {
        QTcpSocket probe;
        probe.connectToHost(QHostAddress::LocalHost, quint16(m_port));
        if (probe.waitForConnected(200)) {
            probe.disconnectFromHost();
            listening = true;
            break;
        }
        if (m_process.state() != QProcess::Running) {
            *error = QStringLiteral("server ended: ") + QString::fromLocal8Bit(m_process.readAll());
            return false;
        }
        QThread::msleep(50);
    }
    if (!listening) {
        *error = QStringLiteral("server did not listen on port %1").arg(m_port);
        stop();
        return false;
    }
    // The listener accepts before the server has finished starting (its security database,
    // its plugins): on a loaded machine the first logins wait longer than a client's connect
    // timeout or are turned away. The server is ready at its first login, the event the tests
    // wait for, so that a test's own login meets a server that works.
    const kx::db::FbRemoteLogin first = login();
    QString last;
    while (t.elapsed() < 180000 && m_process.state() == QProcess::Running) {
        try {
            kx::db::FbConnection probe;
            probe.attachRemote(first);
            probe.detach();
            return true;
        } catch (const kx::db::FbError &e) {
            last = QString::fromUtf8(e.what());
            if (!e.isConnectionError())
                break;
        }
        QThread::msleep(50);
    }
    *error = QStringLiteral("server did not take a login: %1 %2").arg(last, QString::fromLocal8Bit(m_process.readAll()));
    stop();
    return false;
}

void Server::kill()
{
    if (m_process.state() != QProcess::NotRunning) {
        m_process.kill();
        m_process.waitForFinished(30000);
    }
}

void Server::stop()
{
    if (m_process.state() != QProcess::NotRunning) {
        // A server that still holds the cached attachment of its security database may take
        // many seconds to end by itself; a test server need not end gracefully.
        m_process.terminate();
        if (!m_process.waitForFinished(3000)) {
            m_process.kill();
            m_process.waitForFinished(5000);
        }
    }
    const QString root = kx::db::FbEngine::root();
    if (!root.isEmpty())
        kx::db::FbEngine::removeServerConfig(root);
}

} // namespace kxdmtest
