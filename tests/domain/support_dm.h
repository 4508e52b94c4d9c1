#pragma once
// Helpers of the data module's tests: the program's global objects on temporary folders and a
// Firebird server of the test's own. What a step shows is recorded by kxtest::RecordingPrompts
// (support_prompts.h).

#include <QtCore/QList>
#include <QtCore/QProcess>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtCore/QTemporaryDir>

#include <memory>

namespace kx::db {
struct FbRemoteLogin;
}

namespace kxdmtest {

// Drops the offscreen platform's warnings (the wait window asks to be raised) and those of the
// missing sound device. Call from initTestCase(), after Qt Test installed its own handler.
void QuietPlatformWarnings();

// The global objects ProgEnv, DBStatus, OptionsStore and dmData on temporary folders (home,
// program folder, data folder) and the engine root of the tests.
class Globals
{
public:
    Globals();
    ~Globals();
    Globals(const Globals &) = delete;
    Globals &operator=(const Globals &) = delete;

    bool isValid() const { return m_valid; }
    QString dataDir() const; // with a trailing "/"
    QString schoolDir(const QString &name) const;
    QString programFile() const;

    // Opens a local school of the data folder with DBOpen.
    static bool openLocal(const QString &name);
    // Opens the school a server of the test on 127.0.0.1 serves under alias as a network school,
    // logged in as SYSDBA, with DBOpen.
    static bool openThroughServer(const QString &alias, int port, const QString &password);
    // As a window test starts: makes the lending parameters and the package list, opens the
    // local school and checks that the opening showed and asked nothing. False with what was
    // shown (or that the opening failed) in why.
    static bool openLocalSilently(const QString &name, QString *why);

private:
    QTemporaryDir m_home;
    bool m_valid = false;
};

// A Firebird server of the test on 127.0.0.1, running from the tests' engine root with a lock
// folder of its own. While it has the database attached, no other process opens the file
// locally (this one neither). It serves one alias; SYSDBA has the given password. start()
// returns once the server has taken a first login (SYSDBA on the alias), not when its port
// merely listens.
class Server
{
public:
    Server() = default;
    ~Server();
    // False with a reason when the server could not be started. environment: added to the
    // server's (e.g. a library to preload); port > 0: that port (a server started again where
    // the clients expect it), else one of this process's own.
    bool start(const QString &alias, const QString &databaseFile, const QString &sysdbaPassword,
               QString *error, const QProcessEnvironment &environment = {}, int port = 0);
    bool isRunning() const { return m_process.state() != QProcess::NotRunning; }
    // SYSDBA's login to the alias it serves.
    kx::db::FbRemoteLogin login() const;
    void stop();
    // Ends the server as a crash does (SIGKILL).
    void kill();
    int port() const { return m_port; }
    // The server's process id (0 when it does not run).
    qint64 processId() const { return m_process.processId(); }
    // A local port on which nothing listens, reserved for this test process
    // (kxfbtest::ReservePort).
    static int freePort();

private:
    QProcess m_process;
    int m_port = 0;
    QString m_alias, m_password;
    std::unique_ptr<QTemporaryDir> m_lockDir;
};

} // namespace kxdmtest
