#include "base/childprocess.h"

#include "base/errortexts.h"

#include <QtCore/QByteArray>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QProcess>
#include <QtCore/QStandardPaths>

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

// What a child of StartDetachedProgram tells the caller through its pipe.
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

} // namespace

TQVDetachedStart StartDetachedProgram(const QString &program, const QStringList &arguments, const QString &workDir)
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

    // Qt 6.4's QProcess::startDetached does not run a child-process modifier, so the detached
    // start is our own: everything the children need is made here, before the fork.
    const QString executable = program.contains(u'/') ? program : QStandardPaths::findExecutable(program);
    if (executable.isEmpty()) {
        result.error = ENOENT;
        result.message =
            QStringLiteral("Das Programm „%1“ ist auf diesem Computer nicht installiert.").arg(program);
        return result;
    }
    std::vector<QByteArray> args;
    args.push_back(QFile::encodeName(executable));
    for (const QString &a : arguments)
        args.push_back(QFile::encodeName(a));
    std::vector<char *> argv;
    for (QByteArray &a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    const QByteArray dir = workDir.isEmpty() ? QByteArray() : QFile::encodeName(workDir);

    int pipe[2];
    if (::pipe2(pipe, O_CLOEXEC) != 0)
        return refused(errno, QString());

    const pid_t middle = ::fork();
    if (middle == 0) {
        // From here on system calls only: the other threads of this process are gone, and
        // whatever lock one of them held stays locked in the copy.
        ::close(pipe[0]);
        ::setsid(); // its own session: a signal to the program's process group does not reach it
        const pid_t child = ::fork();
        if (child == 0) {
            sigset_t none;
            sigemptyset(&none);
            ::sigprocmask(SIG_SETMASK, &none, nullptr);
            for (int sig = 1; sig < NSIG; ++sig) {
                if (sig != SIGKILL && sig != SIGSTOP)
                    ::signal(sig, SIG_DFL); // an ignored signal would stay ignored after exec
            }
            if (!dir.isEmpty() && ::chdir(dir.constData()) != 0) {
                report(pipe[1], -1, errno); // -1: the folder, not the program
                ::_exit(127);
            }
            MarkDescriptorsCloseOnExec();
            ::execve(argv[0], argv.data(), environ);
            report(pipe[1], 0, errno);
            ::_exit(127);
        }
        report(pipe[1], child > 0 ? child : 0, child > 0 ? 0 : errno);
        ::_exit(0);
    }
    const int forkError = errno;
    ::close(pipe[1]);
    if (middle < 0) {
        ::close(pipe[0]);
        return refused(forkError, QString());
    }
    // The pipe ends once the program was executed (close-on-exec) or its child gave up.
    qint64 pid = 0;
    int error = 0;
    bool folder = false;
    for (;;) {
        Report r{};
        const ssize_t n = ::read(pipe[0], &r, sizeof r);
        if (n < 0 && errno == EINTR)
            continue;
        if (n != ssize_t(sizeof r))
            break;
        if (r.pid > 0)
            pid = r.pid;
        if (r.error != 0)
            error = r.error;
        folder = folder || r.pid < 0;
    }
    ::close(pipe[0]);
    while (::waitpid(middle, nullptr, 0) < 0 && errno == EINTR) {
    }
    if (error != 0 || pid <= 0)
        return refused(error != 0 ? error : ECHILD, folder ? workDir : executable);
    result.pid = pid;
    return result;
}
