#include "base/childprocess.h"

#include "base/errortexts.h"

#include <QtCore/QByteArray>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QProcess>
#include <QtCore/QSocketNotifier>
#include <QtCore/QStandardPaths>
#include <QtCore/QTimer>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#ifndef SYS_close_range
#define SYS_close_range 436
#endif
#ifndef SYS_pidfd_open
#define SYS_pidfd_open 434
#endif
#ifndef CLOSE_RANGE_CLOEXEC
#define CLOSE_RANGE_CLOEXEC (1U << 2)
#endif

extern char **environ;

void MarkDescriptorsCloseOnExec() noexcept
{
    // kernel 5.11 and later; older kernels (and seccomp filters that refuse it) get the loop
    if (::syscall(SYS_close_range, 3u, ~0u, CLOSE_RANGE_CLOEXEC) == 0)
        return;
    rlimit files{};
    const rlim_t last = ::getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur != RLIM_INFINITY
                            ? files.rlim_cur
                            : rlim_t(1) << 20;
    for (rlim_t fd = 3; fd < last; ++fd)
        ::fcntl(int(fd), F_SETFD, FD_CLOEXEC); // EBADF for a number that is not open
}

void PrepareChildProcess(QProcess &process, std::function<void()> more)
{
    process.setChildProcessModifier([more = std::move(more)] {
        if (more)
            more();
        MarkDescriptorsCloseOnExec();
    });
}

namespace {

// What a child of a detached start tells the caller through its pipe.
struct Report
{
    qint64 pid;
    int error;
};

void report(int fd, qint64 pid, int error)
{
    const Report r{pid, error};
    while (::write(fd, &r, sizeof r) < 0 && errno == EINTR) {
    }
}

// The program and its arguments as execve takes them, made before the fork.
struct ExecLine
{
    std::vector<QByteArray> args;
    std::vector<char *> argv;
    QByteArray dir;

    ExecLine(const QString &executable, const QStringList &arguments, const QString &workDir)
    {
        args.push_back(QFile::encodeName(executable));
        for (const QString &a : arguments)
            args.push_back(QFile::encodeName(a));
        for (QByteArray &a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        if (!workDir.isEmpty())
            dir = QFile::encodeName(workDir);
    }
};

// The program's process from the fork on: system calls only (the other threads of this process
// are gone, and whatever lock one of them held stays locked in the copy). A failure goes to
// reportFd: the program's error, or pid -1 for the folder.
[[noreturn]] void execProgram(const ExecLine &line, int reportFd)
{
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    for (int sig = 1; sig < NSIG; ++sig) {
        if (sig != SIGKILL && sig != SIGSTOP)
            ::signal(sig, SIG_DFL); // an ignored signal would stay ignored after exec
    }
    if (!line.dir.isEmpty() && ::chdir(line.dir.constData()) != 0) {
        report(reportFd, -1, errno); // -1: the folder, not the program
        ::_exit(127);
    }
    MarkDescriptorsCloseOnExec();
    ::execve(line.argv[0], line.argv.data(), environ);
    report(reportFd, 0, errno);
    ::_exit(127);
}

// Reads the children's reports until the pipe ends: once the program was executed
// (close-on-exec) or its process gave up.
void readReports(int fd, qint64 *pid, int *error, bool *folder)
{
    for (;;) {
        Report r{};
        const ssize_t n = ::read(fd, &r, sizeof r);
        if (n < 0 && errno == EINTR)
            continue;
        if (n != ssize_t(sizeof r))
            break;
        if (r.pid > 0)
            *pid = r.pid;
        if (r.error != 0)
            *error = r.error;
        *folder = *folder || r.pid < 0;
    }
}

void waitForChild(pid_t pid, int *status)
{
    while (::waitpid(pid, status, 0) < 0 && errno == EINTR) {
    }
}

// Watches a started child of this process until it ends, reaps it and reports how it ended.
// The kernel tells through a pidfd; where it has none (before Linux 5.3), the child is looked
// at ten times a second.
class ProgramWatch : public QObject
{
public:
    ProgramWatch(pid_t pid, std::function<void(const TQVProgramEnd &)> ended, QObject *parent)
        : QObject(parent), m_pid(pid), m_ended(std::move(ended))
    {
        m_fd = int(::syscall(SYS_pidfd_open, pid, 0)); // close-on-exec by itself
        if (m_fd >= 0) {
            m_notifier = new QSocketNotifier(qintptr(m_fd), QSocketNotifier::Read, this);
            connect(m_notifier, &QSocketNotifier::activated, this, [this] { look(); });
        } else {
            m_timer = new QTimer(this);
            m_timer->setInterval(100);
            connect(m_timer, &QTimer::timeout, this, [this] { look(); });
            m_timer->start();
        }
    }
    ~ProgramWatch() override
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }

private:
    void look()
    {
        int status = 0;
        pid_t r;
        do
            r = ::waitpid(m_pid, &status, WNOHANG);
        while (r < 0 && errno == EINTR);
        if (r == 0)
            return; // it still runs
        if (m_notifier)
            m_notifier->setEnabled(false);
        if (m_timer)
            m_timer->stop();
        deleteLater(); // after the report: a message it shows is answered first
        if (r != m_pid)
            return; // reaped elsewhere: how it ended is not known here
        TQVProgramEnd end;
        if (WIFSIGNALED(status))
            end.signal = WTERMSIG(status);
        else
            end.exitCode = WEXITSTATUS(status);
        if (m_ended)
            m_ended(end);
    }

    pid_t m_pid;
    int m_fd = -1;
    QSocketNotifier *m_notifier = nullptr;
    QTimer *m_timer = nullptr;
    std::function<void(const TQVProgramEnd &)> m_ended;
};

// The start of a program that may outlive the caller. Qt 6.4's QProcess::startDetached runs no
// child-process modifier, so the start is our own: everything the children need is made here,
// before the fork. Without `watched`, a middle process puts the program in a session of its own
// and ends (the program is then no child of this process); watched, the program's own process
// does that and stays this process's child, and *child is its process.
TQVDetachedStart startProgram(const QString &program, const QStringList &arguments, const QString &workDir,
                              bool watched)
{
    TQVDetachedStart result;
    auto refused = [&](int error, const QString &path) {
        result.error = error;
        result.message = error == ENOEXEC ? QStringLiteral("Die Datei „%1“ ist kein Programm, das auf diesem "
                                                           "Computer ausgeführt werden kann.")
                                                .arg(QDir::toNativeSeparators(path))
                                          : SystemErrorCause(error, path);
        return result;
    };

    const QString executable = program.contains(u'/') ? program : QStandardPaths::findExecutable(program);
    if (executable.isEmpty()) {
        result.error = ENOENT;
        result.message =
            QStringLiteral("Das Programm „%1“ ist auf diesem Computer nicht installiert.").arg(program);
        return result;
    }
    const ExecLine line(executable, arguments, workDir);

    int pipe[2];
    if (::pipe2(pipe, O_CLOEXEC) != 0)
        return refused(errno, QString());

    const pid_t first = ::fork();
    if (first == 0) {
        ::close(pipe[0]);
        ::setsid(); // its own session: a signal to the program's process group does not reach it
        if (watched)
            execProgram(line, pipe[1]);
        const pid_t child = ::fork();
        if (child == 0)
            execProgram(line, pipe[1]);
        report(pipe[1], child > 0 ? child : 0, child > 0 ? 0 : errno);
        ::_exit(0);
    }
    const int forkError = errno;
    ::close(pipe[1]);
    if (first < 0) {
        ::close(pipe[0]);
        return refused(forkError, QString());
    }
    qint64 pid = watched ? first : 0;
    int error = 0;
    bool folder = false;
    readReports(pipe[0], &pid, &error, &folder);
    ::close(pipe[0]);
    if (!watched || error != 0)
        waitForChild(first, nullptr); // the middle process, or the program's that gave up
    if (error != 0 || pid <= 0)
        return refused(error != 0 ? error : ECHILD, folder ? workDir : executable);
    result.pid = pid;
    return result;
}

} // namespace

TQVDetachedStart StartDetachedProgram(const QString &program, const QStringList &arguments, const QString &workDir)
{
    return startProgram(program, arguments, workDir, false);
}

TQVDetachedStart StartWatchedProgram(const QString &program, const QStringList &arguments, QObject *context,
                                     const QString &watchName, std::function<void(const TQVProgramEnd &)> ended)
{
    const TQVDetachedStart started = startProgram(program, arguments, QString(), true);
    if (started.started()) {
        auto *watch = new ProgramWatch(pid_t(started.pid), std::move(ended), context);
        watch->setObjectName(watchName);
    }
    return started;
}
