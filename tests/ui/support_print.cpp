#include "support_print.h"

#include "base/childprocess.h"
#include "support/testsupport.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>

#include <cups/cups.h>

namespace kxprinttest {

namespace {

// Replaces any earlier content of the file and writes the text as UTF-8. It is true only when the
// file opened and every byte was written.
bool writeText(const QString &file, const QString &text)
{
    QFile f(file);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(text.toUtf8()) == text.toUtf8().size();
}

} // namespace

// The environment variable reaches whatever reads the environment, including processes started
// afterwards with this environment. The call below reaches libcups inside this process, so both
// steps are needed.
void UsePrintServer(const QString &server)
{
    qputenv("CUPS_SERVER", server.toUtf8());
    // libcups keeps the server it asked first; told anew, it asks this one from now on
    cupsSetServer(server.toUtf8().constData());
}

PrintSystem::PrintSystem()
{
    // The old server is read before anything can fail, so the destructor can restore it even when
    // cupsd never started. m_hadServer tells an unset variable apart from one set to an empty
    // value, because qgetenv returns an empty array for both.
    m_hadServer = qEnvironmentVariableIsSet("CUPS_SERVER");
    m_oldServer = qgetenv("CUPS_SERVER");
    const QString program = QStringLiteral("/usr/sbin/cupsd");
    // Without the program, nothing is written and m_port stays 0.
    if (!QFileInfo(program).isExecutable()) {
        m_error = QStringLiteral("cupsd is not installed (scripts/packages.txt: cups-daemon)");
        return;
    }
    // The port goes into the Listen line of cupsd.conf and into server(), so it must be known
    // before the files are written.
    m_port = kxtest::freeLocalPort();
    const QDir dir(m_dir.path());
    // These are the folders cups-files.conf names: RequestRoot, its tmp folder, CacheDir, StateDir
    // and the folder of the logs. They must exist before cupsd starts. The results of mkpath are
    // not checked.
    for (const char *sub : {"spool", "spool/tmp", "cache", "state", "log"})
        dir.mkpath(QString::fromLatin1(sub));
    const QString conf = dir.filePath(QStringLiteral("cupsd.conf"));
    const QString files = dir.filePath(QStringLiteral("cups-files.conf"));
    // The && chain stops at the first file that cannot be written. cups-files.conf puts every
    // root, spool, cache, state and log path under the temporary folder. FileDevice Yes allows the
    // file: device of printers.conf. printers.conf defines the default queue Buero with Accepting
    // Yes and State Stopped, so jobs are taken but never leave the spool.
    const bool written =
        writeText(conf, QStringLiteral("Listen 127.0.0.1:%1\nLogLevel warn\nWebInterface No\nBrowsing No\n"
                                       "DefaultAuthType None\n<Location />\n  Order allow,deny\n  Allow all\n"
                                       "</Location>\n<Policy default>\n  <Limit All>\n    Order deny,allow\n"
                                       "  </Limit>\n</Policy>\n")
                            .arg(m_port)) &&
        writeText(files, QStringLiteral("ServerRoot %1\nRequestRoot %1/spool\nCacheDir %1/cache\nStateDir %1/state\n"
                                        "TempDir %1/spool/tmp\nAccessLog %1/log/access_log\nErrorLog "
                                        "%1/log/error_log\nPageLog %1/log/page_log\nFileDevice Yes\n")
                             .arg(m_dir.path())) &&
        writeText(dir.filePath(QStringLiteral("printers.conf")),
                  QStringLiteral("<DefaultPrinter Buero>\nInfo Buero\nDeviceURI file:///dev/null\nState Stopped\n"
                                 "StateMessage Angehalten\nAccepting Yes\nType 4\n</DefaultPrinter>\n"));
    if (!written) {
        m_error = QStringLiteral("cannot write the configuration");
        return;
    }
    // stdout and stderr of cupsd go into one channel.
    m_process.setProcessChannelMode(QProcess::MergedChannels);
    PrepareChildProcess(m_process);
    // -f keeps cupsd in the foreground, so this QProcess stays its process and stop() can end it.
    // -c and -s name the two configuration files written above.
    m_process.start(program, {QStringLiteral("-f"), QStringLiteral("-c"), conf, QStringLiteral("-s"), files});
    // If cupsd has not started within 10 s, QProcess's error text becomes error().
    if (!m_process.waitForStarted(10000)) {
        m_error = m_process.errorString();
        return;
    }
    // An empty result means cupsd listens on the port. Anything else is the reason it does not.
    m_error = kxtest::waitUntilListening(m_process, m_port, QStringLiteral("cupsd"));
    if (!m_error.isEmpty())
        return;
    // Only a daemon that answers becomes the process's server. A failed start leaves clients on
    // the server they had before.
    m_started = true;
    UsePrintServer(server());
}

// The daemon is ended first, then the old server is restored. An earlier value, even an empty one,
// is set again. Without one, the variable is removed and cupsSetServer(nullptr) sends libcups back
// to its default server.
PrintSystem::~PrintSystem()
{
    stop();
    if (m_hadServer) {
        UsePrintServer(QString::fromUtf8(m_oldServer));
    } else {
        qunsetenv("CUPS_SERVER");
        cupsSetServer(nullptr);
    }
}

QString PrintSystem::server() const
{
    return QStringLiteral("127.0.0.1:%1").arg(m_port);
}

// The tool is looked for in /usr/sbin; otherwise the path in /usr/bin is used without a check. The
// "-h" option makes the tool talk to this cupsd whatever the environment says. A run fails if it
// takes more than 120 s, crashes or exits non-zero. error() then holds the tool's name, its merged
// output and QProcess's error text.
bool PrintSystem::admin(const QString &tool, const QStringList &arguments)
{
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    const QString program = QFileInfo::exists(QStringLiteral("/usr/sbin/") + tool) ? QStringLiteral("/usr/sbin/") + tool
                                                                                     : QStringLiteral("/usr/bin/") + tool;
    p.start(program, QStringList{QStringLiteral("-h"), server()} + arguments);
    if (!p.waitForFinished(120000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        m_error = tool + QStringLiteral(": ") + QString::fromLocal8Bit(p.readAll()) + p.errorString();
        return false;
    }
    return true;
}

QList<PrintSystem::Job> PrintSystem::jobs() const
{
    QList<Job> out;
    if (!m_started)
        return out;
    // The connection goes straight to this daemon's port and never encrypts. It blocks, with a 30
    // s timeout. So jobs() asks this cupsd even when CUPS_SERVER now points elsewhere. An object
    // that is not started, or a failed connection, gives an empty list.
    http_t *http = httpConnect2("127.0.0.1", m_port, nullptr, AF_INET, HTTP_ENCRYPTION_NEVER, 1, 30000, nullptr);
    if (!http)
        return out;
    cups_job_t *jobs = nullptr;
    // CUPS_WHICHJOBS_ALL also returns completed and cancelled jobs. The null name selects every
    // queue, and myjobs 0 selects every user's jobs. A negative result runs no iteration.
    const int n = cupsGetJobs2(http, &jobs, nullptr, 0, CUPS_WHICHJOBS_ALL);
    for (int i = 0; i < n; ++i) {
        Job j;
        j.id = jobs[i].id;
        j.printer = QString::fromUtf8(jobs[i].dest);
        j.title = QString::fromUtf8(jobs[i].title);
        // The spool file of a job's first document is "d", then the id padded to five digits, then
        // "-001". Job 7, for example, gives spool/d00007-001. When that file cannot be opened,
        // document stays empty.
        QFile f(QDir(m_dir.path()).filePath(QStringLiteral("spool/d%1-001").arg(j.id, 5, 10, QChar(u'0'))));
        if (f.open(QIODevice::ReadOnly))
            j.document = f.readAll();
        out << j;
    }
    cupsFreeJobs(n, jobs);
    httpClose(http);
    return out;
}

void PrintSystem::stop()
{
    // A process that never started or has already ended is left alone. That is why the destructor
    // can call stop() again after a test did.
    if (m_process.state() == QProcess::NotRunning)
        return;
    // cupsd first gets 60 s to end after SIGTERM. If it has not ended by then, it is killed and
    // gets another 60 s.
    m_process.terminate();
    if (!m_process.waitForFinished(60000)) {
        m_process.kill();
        m_process.waitForFinished(60000);
    }
}

} // namespace kxprinttest
