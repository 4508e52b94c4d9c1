#include "firebird/fblockguard.h"

#include <QtCore/QFile>
#include <QtCore/QtGlobal>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <climits>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>

#include <dirent.h>
#include <fcntl.h>
#include <linux/futex.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace kx::db {

namespace {

// The engine's header: type, header version, version (16 bits each), a time stamp, then the
// mutex (glibc's pthread_mutex_t on x86-64 and the other 64-bit targets: lock word, count,
// owner's thread id, users, kind).
constexpr size_t kHeaderVersionAt = 2;
constexpr uint16_t kHeaderVersion = 1;
constexpr size_t kMutexAt = 16;
constexpr size_t kLockAt = kMutexAt + 0;
constexpr size_t kOwnerAt = kMutexAt + 8;
constexpr size_t kUsersAt = kMutexAt + 12;
constexpr size_t kKindAt = kMutexAt + 16;
constexpr size_t kMutexEnd = kMutexAt + 40;
// glibc's kind of a normal mutex shared between processes (PTHREAD_MUTEX_PSHARED_BIT); a robust
// one has another bit more and is freed by the system
constexpr int kNormalShared = 128;

std::atomic_ref<int> word(unsigned char *base, size_t at)
{
    return std::atomic_ref<int>(*reinterpret_cast<int *>(base + at));
}

// Whether the thread no longer runs: unknown to the system, or ended and not yet reaped.
bool threadEnded(int tid)
{
    if (::kill(tid, 0) != 0 && errno == ESRCH)
        return true;
    char path[64];
    std::snprintf(path, sizeof path, "/proc/%d/stat", tid);
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false; // cannot tell: it may run
    char text[512];
    const ssize_t n = ::read(fd, text, sizeof text - 1);
    ::close(fd);
    if (n <= 0)
        return false;
    text[n] = '\0';
    // "<tid> (<name>) <state> ..."; the name may hold blanks and parentheses
    const char *close = std::strrchr(text, ')');
    return close && close[1] == ' ' && (close[2] == 'Z' || close[2] == 'X');
}

// Frees the file's mutex when a thread that has ended holds it; true when it did.
bool releaseIfAbandoned(const std::string &file)
{
#if !defined(__GLIBC__) || !(defined(__x86_64__) || defined(__aarch64__))
    // another C library or a 32-bit target lays the mutex out otherwise: nothing is touched
    (void)file;
    return false;
#endif
    const int fd = ::open(file.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0)
        return false;
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size < off_t(kMutexEnd)) {
        ::close(fd);
        return false;
    }
    const size_t length = size_t(::sysconf(_SC_PAGESIZE));
    void *mapped = ::mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    ::close(fd);
    if (mapped == MAP_FAILED)
        return false;
    auto *base = static_cast<unsigned char *>(mapped);
    bool released = false;
    uint16_t headerVersion = 0;
    std::memcpy(&headerVersion, base + kHeaderVersionAt, sizeof headerVersion);
    if (headerVersion == kHeaderVersion && word(base, kKindAt).load() == kNormalShared &&
        word(base, kLockAt).load() != 0) {
        const int owner = word(base, kOwnerAt).load();
        // The owner is written after the lock is taken and cleared before it is given back: the
        // same ended owner after the check means it ended holding the mutex, and then nobody
        // else can take it before it is free again. Every running program guards the folder, so
        // two guards may find the same ended owner: only the one that takes the owner's place
        // gives the mutex free (a second one would free it again under its next holder).
        int expected = owner;
        if (owner > 0 && threadEnded(owner) && word(base, kLockAt).load() != 0 &&
            word(base, kOwnerAt).compare_exchange_strong(expected, 0)) {
            std::atomic_ref<int> users = word(base, kUsersAt);
            if (users.load() > 0)
                users.fetch_sub(1);
            word(base, kLockAt).exchange(0);
            // every waiter of every process (a shared futex: no private flag)
            ::syscall(SYS_futex, reinterpret_cast<int *>(base + kLockAt), FUTEX_WAKE, INT_MAX, nullptr, nullptr,
                      0);
            released = true;
            qWarning("Sperrordner: die Sperre von %s hielt der beendete Prozess %d; sie ist wieder frei.",
                     file.c_str(), owner);
        }
    }
    ::munmap(mapped, length);
    return released;
}

// Never destroyed: the thread may still run while the program ends.
struct Guard
{
    std::mutex mutex;
    std::condition_variable changed;
    std::string dir;
    bool running = false;
    bool threadStarted = false;
};
Guard *g_guard = nullptr;
std::once_flag g_guardMade;

Guard &guard()
{
    std::call_once(g_guardMade, [] { g_guard = new Guard; });
    return *g_guard;
}

int releaseIn(const std::string &dir)
{
    int released = 0;
    DIR *d = ::opendir(dir.c_str());
    if (!d)
        return 0;
    while (dirent *e = ::readdir(d)) {
        if (std::strncmp(e->d_name, "fb", 2) == 0 && releaseIfAbandoned(dir + '/' + e->d_name))
            ++released;
    }
    ::closedir(d);
    return released;
}

void run()
{
    Guard &g = guard();
    std::unique_lock<std::mutex> lock(g.mutex);
    for (;;) {
        if (!g.running) {
            g.changed.wait(lock);
            continue;
        }
        const std::string dir = g.dir;
        lock.unlock();
        releaseIn(dir);
        lock.lock();
        g.changed.wait_for(lock, std::chrono::seconds(1));
    }
}

} // namespace

int ReleaseAbandonedEngineMutexes(const QString &lockDir)
{
    return releaseIn(QFile::encodeName(lockDir).toStdString());
}

void StartLockFolderGuard(const QString &lockDir)
{
    Guard &g = guard();
    {
        std::lock_guard<std::mutex> lock(g.mutex);
        g.dir = QFile::encodeName(lockDir).toStdString();
        g.running = true;
        if (!g.threadStarted) {
            g.threadStarted = true;
            std::thread(run).detach();
        }
    }
    g.changed.notify_all();
}

void StopLockFolderGuard()
{
    Guard &g = guard();
    {
        std::lock_guard<std::mutex> lock(g.mutex);
        g.running = false;
    }
    g.changed.notify_all();
}

} // namespace kx::db
