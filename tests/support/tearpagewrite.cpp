// Linked into a test program after the page journal (src/pagejournal) to do what the kernel does
// to a process killed while it writes a database page: the kernel copies a write into its page
// cache one memory page (4 KiB) at a time and stops between two of them once the process is
// being killed, so that a page of 16 KiB is left with its first part new and the rest as it was.
// Where that happens is chance (a few times in hundreds of kills); here it is chosen: with
// KX_TEAR_PAGE_WRITE=<n> in its environment, the process writes the first part of its n-th page
// write to a database file (".fdb", 8 KiB and more) and kills itself. Without the variable
// nothing changes. Plain C library calls only; never instrumented.

#include <dlfcn.h>
#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>
#include <sys/types.h>
#include <unistd.h>

#include <atomic>

namespace {

using pwrite_fn = ssize_t (*)(int, const void *, size_t, off_t);

std::atomic<long> g_count{0};

long tearAt()
{
    static const long at = [] {
        const char *v = getenv("KX_TEAR_PAGE_WRITE");
        return v ? atol(v) : 0L;
    }();
    return at;
}

bool isDatabaseFile(int fd)
{
    char link[64];
    char path[4096];
    snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    const ssize_t n = readlink(link, path, sizeof path - 1);
    return n > 4 && strncasecmp(path + n - 4, ".fdb", 4) == 0;
}

ssize_t tearing(int fd, const void *buf, size_t n, off_t offset, const char *name)
{
    static pwrite_fn beneath = reinterpret_cast<pwrite_fn>(dlsym(RTLD_NEXT, "pwrite64"));
    (void)name;
    if (tearAt() > 0 && n >= 8192 && n % 4096 == 0 && isDatabaseFile(fd) && ++g_count == tearAt()) {
        // the first 4 KiB parts, at least one and not all
        const size_t parts = 1 + size_t(tearAt()) % (n / 4096 - 1);
        (void)beneath(fd, buf, parts * 4096, offset);
        kill(getpid(), SIGKILL);
        _exit(9);
    }
    return beneath(fd, buf, n, offset);
}

} // namespace

extern "C" __attribute__((visibility("default"))) ssize_t pwrite64(int fd, const void *buf, size_t n, off_t offset)
{
    return tearing(fd, buf, n, offset, "pwrite64");
}

extern "C" __attribute__((visibility("default"))) ssize_t pwrite(int fd, const void *buf, size_t n, off_t offset)
{
    return tearing(fd, buf, n, offset, "pwrite");
}
