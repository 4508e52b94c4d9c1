#include "sharetool/serverwatch.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <iterator>
#include <dirent.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#ifndef SYS_pidfd_open
#define SYS_pidfd_open 434
#endif
#ifndef SYS_pidfd_send_signal
#define SYS_pidfd_send_signal 424
#endif
#ifndef SYS_close_range
#define SYS_close_range 436
#endif
#ifndef SYS_pidfd_getfd
#define SYS_pidfd_getfd 438
#endif

namespace kx::sharetool {

// Everything in this namespace runs in the forked watch as well: system calls and plain memory
// only, no allocation, no locks.
namespace {

qint64 nowMs()
{
    timespec t{};
    ::clock_gettime(CLOCK_MONOTONIC, &t);
    return qint64(t.tv_sec) * 1000 + t.tv_nsec / 1000000;
}

void sleepMs(int ms)
{
    timespec t{ms / 1000, long(ms % 1000) * 1000000};
    while (::nanosleep(&t, &t) != 0 && errno == EINTR) {
    }
}

int signalProcess(int handle, int sig)
{
    return int(::syscall(SYS_pidfd_send_signal, handle, sig, nullptr, 0));
}

// Appends text to buf (size cap, always terminated); false when it does not fit.
bool append(char *buf, size_t cap, size_t &len, const char *text)
{
    for (; *text; ++text) {
        if (len + 1 >= cap)
            return false;
        buf[len++] = *text;
    }
    buf[len] = '\0';
    return true;
}

// The number a file name of /proc/<pid>/fd stands for; -1 for "." and "..".
int fdNumber(const char *name)
{
    if (*name < '0' || *name > '9')
        return -1;
    int n = 0;
    for (; *name >= '0' && *name <= '9'; ++name) {
        if (n > 100000000)
            return -1;
        n = n * 10 + (*name - '0');
    }
    return *name ? -1 : n;
}

// True when the copy of a socket is one end of a TCP connection (not a listening socket).
bool isTcpConnection(int fd)
{
    int value = 0;
    socklen_t len = sizeof value;
    if (::getsockopt(fd, SOL_SOCKET, SO_DOMAIN, &value, &len) != 0 || (value != AF_INET && value != AF_INET6))
        return false;
    len = sizeof value;
    if (::getsockopt(fd, SOL_SOCKET, SO_TYPE, &value, &len) != 0 || value != SOCK_STREAM)
        return false;
    len = sizeof value;
    return ::getsockopt(fd, SOL_SOCKET, SO_ACCEPTCONN, &value, &len) == 0 && value == 0;
}

} // namespace

int CutServerConnections(const TQVServerEndPlan &plan, int handle)
{
    if (handle < 0)
        return -1;
    char path[256];
    size_t len = 0;
    if (!append(path, sizeof path, len, plan.procDir.constData()) || !append(path, sizeof path, len, "/fd"))
        return -1;
    const int dir = ::open(path, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0)
        return -1;
    int cut = 0;
    bool taken = false;
    alignas(8) char entries[4096];
    for (;;) {
        const long n = ::syscall(SYS_getdents64, dir, entries, sizeof entries);
        if (n <= 0)
            break;
        for (long pos = 0; pos < n;) {
            const auto *e = reinterpret_cast<const dirent64 *>(entries + pos);
            pos += e->d_reclen;
            const int target = fdNumber(e->d_name);
            if (target < 0)
                continue;
            size_t flen = len;
            char link[64];
            if (!append(path, sizeof path, flen, "/") || !append(path, sizeof path, flen, e->d_name))
                continue;
            const ssize_t l = ::readlinkat(AT_FDCWD, path, link, sizeof link - 1);
            path[len] = '\0';
            if (l < 7 || std::memcmp(link, "socket:", 7) != 0)
                continue;
            const int copy = int(::syscall(SYS_pidfd_getfd, handle, target, 0u));
            if (copy < 0)
                continue;
            taken = true;
            // A copy shares the connection with the server: shut down, it ends for both.
            if (isTcpConnection(copy) && ::shutdown(copy, SHUT_RDWR) == 0)
                ++cut;
            ::close(copy);
        }
    }
    ::close(dir);
    return taken || cut ? cut : -1;
}

namespace {

[[noreturn]] void runWatch(const TQVServerEndPlan &plan, int tool, int server, int folderLock, int graceMs)
{
    // Out of the tool's session (a signal to its process group does not end the watch), and
    // without its files: the one-copy lock and the sockets (the tool's login that keeps the
    // school open among them) must end with the tool, not with the watch. The server folder's
    // lock stays with the watch until the server has ended: a tool that crashed keeps its folder
    // until its server is gone.
    ::setsid();
    int kept[3] = {tool, server, folderLock};
    std::sort(std::begin(kept), std::end(kept));
    bool closed = true;
    int from = 0;
    for (int fd : kept) {
        if (fd < 0)
            continue;
        if (fd > from && ::syscall(SYS_close_range, unsigned(from), unsigned(fd) - 1, 0u) != 0)
            closed = false;
        from = fd + 1;
    }
    if (!closed || ::syscall(SYS_close_range, unsigned(from), ~0u, 0u) != 0) {
        rlimit files{};
        const int last = ::getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur < 65536 ? int(files.rlim_cur)
                                                                                           : 65536;
        for (int fd = 0; fd < last; ++fd) {
            if (fd != tool && fd != server && fd != folderLock)
                ::close(fd);
        }
    }
    pollfd ends[2] = {{tool, POLLIN, 0}, {server, POLLIN, 0}};
    while (::poll(ends, 2, -1) < 0 && errno == EINTR) {
    }
    if (!(ends[1].revents & POLLIN))
        EndServerProcess(plan, server, graceMs, 1000, true);
    ::_exit(0);
}

} // namespace

TQVServerEndPlan ServerEndPlan(qint64 pid)
{
    TQVServerEndPlan plan;
    plan.pid = pid_t(pid);
    plan.procDir = QByteArrayLiteral("/proc/") + QByteArray::number(pid);
    return plan;
}

int OpenProcessHandle(pid_t pid)
{
    return pid > 0 ? int(::syscall(SYS_pidfd_open, pid, 0)) : -1;
}

bool ProcessHandleEnded(int handle, int timeoutMs)
{
    if (handle < 0)
        return true;
    const qint64 deadline = nowMs() + timeoutMs;
    for (;;) {
        pollfd p{handle, POLLIN, 0};
        const qint64 left = deadline - nowMs();
        const int r = ::poll(&p, 1, left > 0 ? int(left) : 0);
        if (r > 0)
            return true;
        if (r == 0 || errno != EINTR)
            return false;
    }
}

bool EndServerProcess(const TQVServerEndPlan &plan, int handle, int graceMs, int waitStepMs,
                      bool cutConnections, void (*waiting)(void *), void *context)
{
    if (ProcessHandleEnded(handle, 0))
        return true;
    signalProcess(handle, SIGTERM);
    for (const qint64 graceEnd = nowMs() + graceMs; nowMs() < graceEnd;) {
        const qint64 left = graceEnd - nowMs();
        if (ProcessHandleEnded(handle, int(left < waitStepMs ? left : waitStepMs)))
            return true;
        if (waiting)
            waiting(context);
    }
    if (cutConnections)
        CutServerConnections(plan, handle);
    signalProcess(handle, SIGKILL);
    return ProcessHandleEnded(handle, 5000);
}

pid_t StartServerWatch(const TQVServerEndPlan &plan, int graceMs, int folderLock)
{
    const int tool = OpenProcessHandle(::getpid());
    const int server = OpenProcessHandle(plan.pid);
    if (tool < 0 || server < 0) {
        if (tool >= 0)
            ::close(tool);
        if (server >= 0)
            ::close(server);
        return 0;
    }
    const pid_t watch = ::fork();
    if (watch == 0)
        runWatch(plan, tool, server, folderLock, graceMs);
    ::close(tool);
    ::close(server);
    return watch > 0 ? watch : 0;
}

void ReapServerWatch(pid_t &watch)
{
    if (watch <= 0)
        return;
    // It ends right after its server; one that does not (stopped by someone) is ended: it runs
    // no engine code.
    for (int waited = 0;; waited += 10) {
        const pid_t r = ::waitpid(watch, nullptr, WNOHANG);
        if (r == watch || (r < 0 && errno != EINTR))
            break;
        if (waited == 5000)
            ::kill(watch, SIGKILL);
        sleepMs(10);
    }
    watch = 0;
}

} // namespace kx::sharetool
