#pragma once
// Helpers of the network-share tool's tests: schools made by another process (the engine of a
// test process that runs the tool belongs to the tool's server root), and process checks.

#include "firebird/fbconnection.h"
#include "sharetool/shareserver.h"
#include "sharetool/sharesettings.h"

#include <QtCore/QString>
#include <QtCore/QStringList>

#include <csignal>
#include <pthread.h>

namespace kxsharetest {

// The test binary started with "--school <data folder> <administrator password or "">": makes
// the sample school there, with that administrator password when one is given.
bool IsSchoolCall(int argc, char **argv);
int SchoolMain(int argc, char **argv);

// Runs the test binary again with these arguments and returns its output ("" after 3 minutes).
QString RunSelf(const QStringList &arguments);
// Makes the sample school in dataDir through "--school"; returns its folder ("" on failure).
// A database password given encrypts the school with it.
QString MakeSampleSchool(const QString &dataDir, const QString &adminPassword = QString(),
                         const QString &dbPassword = QString());

// The tool's settings for serving the school folder `dbFolder` on 127.0.0.1:port with the
// password, the tool's own files in configDir.
kx::sharetool::TQVShareSettings LocalShareSettings(const QString &configDir, const QString &dbFolder, int port,
                                                   const QString &password);
// The login of a desk (the typed user name `user`) to the school served on 127.0.0.1:port, in
// the schools' network role, giving up a connection after the seconds given.
kx::db::FbRemoteLogin ShareDeskLogin(int port, const QString &password, int connectTimeoutSeconds,
                                     const QString &user = kx::sharetool::ShareUserName());

// What a server folder holds: the names in it, and its configuration files byte for byte.
QStringList FolderContents(const QString &folder);

// The value of a "key=value" line of a child's output.
QString ValueOf(const QString &output, const QString &key);

// True when the process no longer runs (gone, or a zombie nobody reaped yet).
bool ProcessGone(qint64 pid);
// What a process that should be gone is doing: its command, state and the kernel wait channel
// of each of its threads (for a failure message).
QString ProcessReport(qint64 pid);
// While it lives, this thread blocks SIGTERM and SIGINT. A server started meanwhile inherits
// the mask in every thread and never sees either signal: a Firebird 3 server that lost its
// shutdown thread, every time instead of now and then on a loaded machine.
class DeafServerStart
{
public:
    DeafServerStart()
    {
        sigset_t deaf;
        sigemptyset(&deaf);
        sigaddset(&deaf, SIGTERM);
        sigaddset(&deaf, SIGINT);
        pthread_sigmask(SIG_BLOCK, &deaf, &m_before);
    }
    ~DeafServerStart() { pthread_sigmask(SIG_SETMASK, &m_before, nullptr); }
    DeafServerStart(const DeafServerStart &) = delete;
    DeafServerStart &operator=(const DeafServerStart &) = delete;

private:
    sigset_t m_before;
};

// True when every thread of the process blocks the signal (its SigBlk mask in /proc); false
// when the process is gone or one thread lets the signal in.
bool EveryThreadBlocks(qint64 pid, int signal);
// True when nothing listens on the local port.
bool PortFree(int port);

} // namespace kxsharetest
