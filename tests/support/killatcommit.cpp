// Preloaded into a Firebird server by a test (LD_PRELOAD) to kill it at the commit of a
// transaction that changed rows: the variable KX_KILL_AT_COMMIT names a file the test writes
// while the server runs. A commit writes the pages the transaction changed, then the
// transaction inventory page, whose write makes it final. At such a page write after a data
// page was written, the file is read:
//   "before"  the server kills itself instead of writing it: the transaction is not committed;
//   "after"   the page is written, and the server kills itself at its next network send: the
//             commit is saved, but its client never hears so.
// Anything else (or no file) changes nothing; the commits of transactions that only read (they
// write the inventory page alone) never count.

#include <dlfcn.h>
#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <string.h>
#include <sys/socket.h>
#include <sys/types.h>
#include <unistd.h>

namespace {

// page types, in a page's first byte
constexpr unsigned char kTransactionInventoryPage = 3;
constexpr unsigned char kDataPage = 5;

volatile sig_atomic_t g_dataWritten = 0;
volatile sig_atomic_t g_committed = 0;

// The control file's first word.
void readMode(char *mode, size_t size)
{
    mode[0] = '\0';
    const char *file = getenv("KX_KILL_AT_COMMIT");
    if (!file)
        return;
    const int fd = open(file, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return;
    const ssize_t n = read(fd, mode, size - 1);
    close(fd);
    mode[n > 0 ? n : 0] = '\0';
    for (char *c = mode; *c; ++c) {
        if (*c == '\n' || *c == ' ') {
            *c = '\0';
            break;
        }
    }
}

} // namespace

extern "C" ssize_t pwrite64(int fd, const void *buf, size_t count, off_t offset)
{
    using Real = ssize_t (*)(int, const void *, size_t, off_t);
    static Real real = reinterpret_cast<Real>(dlsym(RTLD_NEXT, "pwrite64"));
    const unsigned char type = count > 0 ? static_cast<const unsigned char *>(buf)[0] : 0;
    if (type == kDataPage)
        g_dataWritten = 1;
    if (type == kTransactionInventoryPage && g_dataWritten) {
        g_dataWritten = 0;
        char mode[32];
        readMode(mode, sizeof mode);
        if (strcmp(mode, "before") == 0)
            raise(SIGKILL);
        if (strcmp(mode, "after") == 0)
            g_committed = 1;
    }
    return real(fd, buf, count, offset);
}

extern "C" ssize_t send(int fd, const void *buf, size_t len, int flags)
{
    using Real = ssize_t (*)(int, const void *, size_t, int);
    static Real real = reinterpret_cast<Real>(dlsym(RTLD_NEXT, "send"));
    if (g_committed)
        raise(SIGKILL);
    return real(fd, buf, len, flags);
}
