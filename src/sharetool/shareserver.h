#pragma once
// The network-share tool's server: a private Firebird server over one school database.
//
// Start:
//   1. the tool's configuration folder is the server's Firebird root (ShareConfigDir()), this
//      tool's alone while it serves from it: its lock (shareinstance.h) is taken before anything
//      in it is written; while another tool holds it, nothing is served and nothing there
//      changes;
//      firebird.conf comes from the engine configuration of the program (ServerMode = Super,
//      wire encryption required, Srp), with DatabaseAccess = None: only the alias "QVS
//      Kornalis" in databases.conf can be opened, no other file; firebird-server.conf holds the
//      port, the events port (port + 1) and the bind address; the security database (the
//      server's users) lives there too and cannot be reached through the network; the server's
//      lock folder ("sperren") and its temporary folder ("temp") are folders of the root;
//   2. the engine's administrator SYSDBA gets a new random password, kept only in memory;
//   3. when the school has an administrator password, AdminGate asks for it; the school is
//      opened here by this process's engine, so a program of this machine that has it open
//      refuses the start (a school file is open in one engine process at a time);
//   4. what only an administrator may do on the school is done with this process's engine:
//      missing tables, indexes and triggers made, an outdated layout upgraded (a school owned by
//      the server user is not served); what a killed program left is cleaned up by that first
//      opening (firebird/fbrecovery.h);
//   5. the server user "QVS Kornalis" is created anew with the typed password and gets the
//      plain role NetworkSchoolRole() of the school, which holds every right on the school's
//      objects and nothing beyond (deskrights.h); the user list only SYSDBA changes;
//   6. the server program runs as a child process of the tool that dies with it, with the same
//      root and its own lock folder, confined to write only where it must (serverconfine.h); it
//      counts as started once SYSDBA can log in through the port.
// While it runs, the tool holds the lock of the server folder and keeps that SYSDBA login: the
// server then has the school open, and no program of this machine can open it beside the server
// (only as a network school, through it). Both go when the server has ended or the start failed.
//
// Stop first makes the server idle (the server user dropped, every other attachment in the
// server closed), then asks it to end; when it has not ended after StopTimeoutMs it is killed
// (serverwatch.h). A watch process ends the server the same way when the tool ends without
// stopping it (a crash).

#include <QtCore/QList>
#include <QtCore/QObject>
#include <QtCore/QProcess>
#include <QtCore/QString>
#include <QtCore/QVariant>

#include <functional>
#include <memory>

#include <sys/types.h>

namespace kx::db {
class FbConnection;
struct FbRemoteLogin;
}

namespace kx::sharetool {

class TQVLockFile;

struct TQVShareSettings
{
    QString dbFolder;    // the school database's folder (command line)
    int port = 12005;    // the events port is port + 1
    QString password;    // the server user's password, as typed
    QString bindAddress; // empty: every network interface (tests: "127.0.0.1")
    QString configDir;   // empty: ShareConfigDir()
};

// A message for the window: title, rich text, kind "W" / "E" / "I".
struct TQVShareMessage
{
    QString title;
    QString text;
    QString kind;
};

// The server's SYSDBA password at each start: random, kept only in the tool's memory.
QString NewServerPassword();

struct TQVShareStartResult
{
    bool started = false;
    bool passwordMissing = false; // no usable password typed: the hint is the only message
    bool refused = false;         // the administrator password was not given (the gate told why)
    // In order: warnings of steps after which the start went on, and the error that ended it.
    QList<TQVShareMessage> messages;
};

class TQVShareServer : public QObject
{
    Q_OBJECT
public:
    explicit TQVShareServer(QObject *parent = nullptr);
    ~TQVShareServer() override; // ends a running server

    // Asked with the stored form of the school's administrator password when it has one;
    // true lets the start go on. Unset: the start is refused.
    std::function<bool(const QString &storedPassword)> AdminGate;
    // The start waits for the server to answer on its port as long as it is alive and gets on:
    // it fails when the server has used no processor time and read or written nothing for
    // StartTimeoutMs (it hangs), and in any case after StartLimitMs. A slow machine, even one
    // loaded far beyond its cores, only makes the start take longer.
    int StartTimeoutMs = 15000;
    int StartLimitMs = 300000;
    int StopTimeoutMs = 10000; // until a server that was asked to end is killed
    // Called about every 200 ms while Stop waits for a server that did not end at once (the
    // window keeps its wait window painted).
    std::function<void()> StopWaiting;
    // Called about every 100 ms while Start waits for the server to answer.
    std::function<void()> StartWaiting;
    // The server program; empty: FbEngine::serverProgram().
    QString ServerProgram;

    TQVShareStartResult Start(const TQVShareSettings &settings);
    bool IsRunning() const;
    qint64 ServerPid() const;
    int Port() const { return m_port; }
    QString ConfigDir() const { return m_root; }
    QString DatabaseFile() const { return m_file; }

    // The sessions connected through the server, the tool's own question not counted;
    // -1 when the server cannot be asked.
    int ConnectedSessions();
    // Ends the server (nothing happens when none runs). False with a reason when the process
    // could not be ended.
    bool Stop(QString *error = nullptr);

signals:
    // The server process ended: stopped, or ended by itself.
    void Stopped();

private:
    void processEnded();
    bool activate(const TQVShareSettings &settings, TQVShareStartResult &result);
    bool checkAdminPassword(TQVShareStartResult &result);
    // Attaches the school with the embedded engine. An encrypted school asks once for its
    // database password (the prompt names the school); the password stays in this process's
    // memory for the server's run, so that the tool's own attachments open it too. Throws the
    // refusal when the user cancels.
    void attachSchool(kx::db::FbConnection &db);
    bool prepareSchool(TQVShareStartResult &result);
    void createUser(const TQVShareSettings &settings, TQVShareStartResult &result);
    bool launch(const TQVShareSettings &settings, TQVShareStartResult &result);
    bool sysdbaLogin(int timeoutSeconds, QString *error, bool *foreign);
    kx::db::FbRemoteLogin sysdbaLoginData(int timeoutSeconds) const;

    // The server folder is this tool's (its lock taken) or the start is refused with the reason.
    bool claimFolder(TQVShareStartResult &result);
    // Lets go of the server folder (the server has ended, or its start failed).
    void releaseFiles();
    // A folder of the root, this user's alone; fresh: made anew (empty).
    QString ownFolder(const QString &name, bool fresh = false);
    void closeSessions();
    void endServer();
    void reapWatch();

    // Owned, but let go on purpose when the server could not be ended as the tool ends: QProcess
    // would wait for it; the watch sees it end.
    std::unique_ptr<QProcess> m_process;
    pid_t m_watch = 0; // the watch process of the running server
    std::unique_ptr<TQVLockFile> m_folderLock; // held while serving from m_root
    QString m_root;
    QString m_tempDir; // the server's temporary files
    QString m_lockDir; // the server's lock folder
    // SYSDBA's login through the port while the server serves: the server keeps the school open
    std::unique_ptr<kx::db::FbConnection> m_holder;
    QVariant m_holderId;
    QString m_file;
    QString m_host;
    QString m_sysdbaPassword; // random per start, never written anywhere
    QString m_schoolName;     // the school folder's name (the password prompt names it)
    int m_port = 0;
};

} // namespace kx::sharetool
