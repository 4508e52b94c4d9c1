#include "firebird/fblockguard.h"

#include "firebird/fbengine.h"

#include <QtCore/QFile>
#include <QtCore/QtGlobal>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <climits>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <linux/futex.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace kx::db {

namespace {

using Clock = std::chrono::steady_clock;

// --- The layouts -------------------------------------------------------------------------------
//
// glibc's pthread_mutex_t on the 64-bit targets: lock word, count, owner's thread id, users,
// kind (40 bytes). The lock word is 0 (free), 1 (taken) or 2 (taken, somebody may wait).
constexpr size_t kMutexLock = 0;
constexpr size_t kMutexOwner = 8;
constexpr size_t kMutexUsers = 12;
constexpr size_t kMutexKind = 16;
constexpr size_t kMutexSize = 40;
// glibc's kind of a normal mutex shared between processes (PTHREAD_MUTEX_PSHARED_BIT): the only
// kind the engine's files hold; a robust one has another bit more and is freed by the system
constexpr int kNormalShared = 128;
// glibc's pthread_cond_t (48 bytes; glibc 2.25 and later): the word at 32 holds the condition's
// own short lock in its two low bits (0 free, 1 taken, 2 taken and somebody waits)
constexpr size_t kCondLockWord = 32;
constexpr size_t kCondSignals = 40; // two words, one per group of waiters: what they sleep on
constexpr size_t kCondSize = 48;

// The engine's header of each of its files (Firebird 3.0): type, header version, the layout
// version of the file's kind (16 bits each), a time stamp, the header's mutex; 80 bytes.
constexpr size_t kHeaderType = 0;
constexpr size_t kHeaderVersionAt = 2;
constexpr size_t kLayoutVersion = 4;
constexpr uint16_t kHeaderVersion = 1;
constexpr size_t kHeaderMutex = 16;
constexpr size_t kHeaderSize = 80;

// The engine's event (a counter, the process that made it, a mutex and a condition): the
// wake-up of a lock owner, the blocking signal of a process, the notices of the user mapping.
constexpr size_t kEventMutex = 8;
constexpr size_t kEventCond = 48;
constexpr size_t kEventSize = 96;

// The kinds of files whose events the guard finds, with the layout version it knows; a file of
// another version has only its header's mutex looked at.
constexpr uint16_t kLockTableType = 0xFF;
constexpr uint16_t kLockTableVersion = 128 + 18; // 64-bit lock table of Firebird 3.0
constexpr uint16_t kEventTableType = 0xFD;
constexpr uint16_t kEventTableVersion = 4;
constexpr uint16_t kMappingType = 0xFA;
constexpr uint16_t kMappingVersion = 1;

// The lock table (fb_lock_<file id>): queues are pairs of 32-bit offsets from the file's start
// (forward, backward) that point at the queue link inside the next block.
constexpr size_t kLhbOwners = 92;    // queue of the owners (own.own_lhb_owners)
constexpr size_t kLhbProcesses = 100; // queue of the processes (prc.prc_lhb_processes)
constexpr size_t kLhbUsed = 144;      // bytes of the table in use
constexpr uint8_t kProcessTag = 7;
constexpr size_t kProcessLink = 8;
constexpr size_t kProcessEvent = 24;
constexpr uint8_t kOwnerTag = 6;
constexpr size_t kOwnerLink = 16;
constexpr size_t kOwnerEvent = 80;

// The event table (fb_event_<file id>): a queue of processes, each with its event.
constexpr size_t kEvhLength = 80;
constexpr size_t kEvhProcesses = 92;
constexpr uint8_t kEventProcessTag = 3;
constexpr size_t kEventProcessTagAt = 4;
constexpr size_t kEventProcessLink = 8;
constexpr size_t kEventProcessEvent = 32;

// The user mapping (fb_user_mapping): a count of process slots, then the slots, each with two
// events (notification, answer).
constexpr size_t kMappingCount = 84;
constexpr size_t kMappingSlots = 1112;
constexpr size_t kMappingSlotSize = 200;

// What the guard reads of a file first (the header of every kind with its sizes), the most it
// reads of one file, and the most blocks it follows in one queue.
constexpr size_t kFirstRead = 4096;
constexpr size_t kMostRead = size_t(64) << 20;
constexpr int kMostBlocks = 1 << 20;

// A mutex or condition held by nobody known (a thread killed between taking the lock word and
// writing its owner, or inside the condition's own lock) is given free only when it stayed so,
// unchanged, this long.
constexpr auto kStuckFor = std::chrono::seconds(2);
constexpr int kStuckPasses = 3;

// --- Reading --------------------------------------------------------------------------------------

// What was read of one file: bytes from its start, never a mapping (a file that shrinks while
// it is read gives fewer bytes, never a fault).
struct Snapshot
{
    std::vector<unsigned char> bytes;

    bool has(size_t at, size_t length) const { return at <= bytes.size() && length <= bytes.size() - at; }
    template <typename T> T get(size_t at) const
    {
        T value{};
        if (has(at, sizeof value))
            std::memcpy(&value, bytes.data() + at, sizeof value);
        return value;
    }
};

bool readInto(int fd, Snapshot &s, size_t length)
{
    s.bytes.resize(length);
    size_t done = 0;
    while (done < length) {
        const ssize_t n = ::pread(fd, s.bytes.data() + done, length - done, off_t(done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        done += size_t(n);
    }
    s.bytes.resize(done);
    return done > 0;
}

// Whether the thread no longer runs: unknown to the system, or ended and not yet reaped.
bool threadEnded(int tid)
{
    if (tid <= 0)
        return false;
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

// The events of the file's blocks, as offsets from the file's start.
void eventsOfQueue(const Snapshot &s, size_t head, size_t link, size_t event, int tagAt, uint8_t tag,
                   size_t end, std::vector<size_t> &events)
{
    uint32_t at = s.get<uint32_t>(head);
    for (int n = 0; n < kMostBlocks && at != head; ++n) {
        if (at < link + kHeaderSize || at % 4 != 0)
            return; // not a block of the table: a snapshot taken in the middle of a change
        const size_t block = at - link;
        if (block + event + kEventSize > end || s.get<uint8_t>(block + size_t(tagAt)) != tag)
            return;
        events.push_back(block + event);
        at = s.get<uint32_t>(at);
    }
}

// Every event of a file of a known kind and layout; the header's mutex is looked at apart.
std::vector<size_t> eventsOf(const Snapshot &s)
{
    std::vector<size_t> events;
    const uint16_t type = s.get<uint16_t>(kHeaderType);
    const uint16_t version = s.get<uint16_t>(kLayoutVersion);
    if (type == kLockTableType && version == kLockTableVersion) {
        const size_t end = std::min<size_t>(s.get<uint32_t>(kLhbUsed), s.bytes.size());
        eventsOfQueue(s, kLhbProcesses, kProcessLink, kProcessEvent, 0, kProcessTag, end, events);
        eventsOfQueue(s, kLhbOwners, kOwnerLink, kOwnerEvent, 0, kOwnerTag, end, events);
    } else if (type == kEventTableType && version == kEventTableVersion) {
        const size_t end = std::min<size_t>(s.get<uint32_t>(kEvhLength), s.bytes.size());
        eventsOfQueue(s, kEvhProcesses, kEventProcessLink, kEventProcessEvent, int(kEventProcessTagAt),
                      kEventProcessTag, end, events);
    } else if (type == kMappingType && version == kMappingVersion) {
        const size_t slotCount = s.get<uint32_t>(kMappingCount);
        for (size_t i = 0; i < slotCount && s.has(kMappingSlots + i * kMappingSlotSize, kMappingSlotSize); ++i) {
            events.push_back(kMappingSlots + i * kMappingSlotSize);
            events.push_back(kMappingSlots + i * kMappingSlotSize + kEventSize);
        }
    }
    return events;
}

// --- Giving free ------------------------------------------------------------------------------------

std::atomic_ref<int> wordAt(unsigned char *base, size_t at)
{
    return std::atomic_ref<int>(*reinterpret_cast<int *>(base + at));
}

void wakeAll(unsigned char *word)
{
    // every waiter of every process (a shared futex: no private flag)
    ::syscall(SYS_futex, reinterpret_cast<int *>(word), FUTEX_WAKE, INT_MAX, nullptr, nullptr, 0);
}

// Every sleeper of a condition: those on its own lock and those of both groups of waiters.
void wakeCondition(unsigned char *cond)
{
    wakeAll(cond + kCondLockWord);
    wakeAll(cond + kCondSignals);
    wakeAll(cond + kCondSignals + 4);
}

// Wakes whoever sleeps on these words of the file. The file is mapped for the system call only
// and never read through the mapping: a file that shrinks meanwhile makes the call fail, never
// the process.
void wakeSleepers(int fd, size_t size, const std::vector<size_t> &words)
{
    if (words.empty() || size == 0)
        return;
    void *mapped = ::mmap(nullptr, size, PROT_READ, MAP_SHARED, fd, 0);
    if (mapped == MAP_FAILED)
        return;
    for (size_t at : words) {
        if (at + sizeof(int) <= size)
            wakeAll(static_cast<unsigned char *>(mapped) + at);
    }
    ::munmap(mapped, size);
}

// What the guard may do to one word of a file.
enum class Step
{
    FreeMutexOfEndedOwner, // a mutex whose owner thread has ended
    FreeOwnerlessMutex,    // a taken mutex without owner that stayed so (with these bytes)
    FreeConditionLock,     // a condition's own lock that stayed taken with a waiter
};

struct Action
{
    Step step;
    size_t at;       // the mutex or the condition
    size_t cond = 0; // the condition of an event's mutex (0: none, the header's mutex)
    std::vector<unsigned char> seen; // the bytes the decision was made on
};

// The event's condition after the thread that held the event's mutex has ended. The engine
// wakes an event (eventPost) holding its mutex: lock, count, broadcast, unlock. A thread killed
// inside the broadcast may have left the condition's own lock taken (every later broadcast
// would wait for it for ever) or may have counted its signals without waking the sleepers (a
// waiter without a time limit, such as a process's thread for blocking requests, would sleep
// for ever, and every process would wait for the locks it keeps). Nobody else can be inside a
// broadcast while the mutex is held, so a condition lock that stays taken is the ended thread's;
// waking every sleeper is harmless (a waiter that finds no signal sleeps again).
void repairCondition(unsigned char *cond)
{
    const int word = wordAt(cond, kCondLockWord).load();
    if ((word & 3) != 0) {
        // a waiter that gives up its wait takes the lock for a moment too: only a lock that
        // stays taken with every other byte unchanged is given free
        std::vector<unsigned char> before(cond, cond + kCondSize);
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        int expected = word;
        if (std::memcmp(cond, before.data(), kCondSize) == 0)
            wordAt(cond, kCondLockWord).compare_exchange_strong(expected, word & ~3);
    }
    wakeCondition(cond);
}

// Does the step on the file's memory, mapped for this moment only; true when it gave something
// free. The caller holds the engine's start lock, so that no engine sizes the file anew meanwhile.
bool apply(int fd, const Action &a, const std::string &file)
{
    const size_t length = a.step == Step::FreeConditionLock ? kCondSize
                          : a.cond != 0                     ? a.cond + kCondSize - a.at
                                                            : kMutexSize;
    const size_t page = size_t(::sysconf(_SC_PAGESIZE));
    const size_t from = a.at / page * page;
    const size_t span = a.at + length - from;
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || size_t(st.st_size) < a.at + length)
        return false;
    void *mapped = ::mmap(nullptr, span, PROT_READ | PROT_WRITE, MAP_SHARED, fd, off_t(from));
    if (mapped == MAP_FAILED)
        return false;
    unsigned char *base = static_cast<unsigned char *>(mapped) + (a.at - from);
    bool released = false;
    switch (a.step) {
    case Step::FreeMutexOfEndedOwner: {
        // The owner is written after the lock is taken and cleared before it is given back: the
        // same ended owner after the check means it ended holding the mutex, and then nobody
        // else can take it before it is free again. Every running program guards the folder, so
        // two guards may find the same ended owner: only the one that takes the owner's place
        // gives the mutex free (a second one would free it again under its next holder).
        int owner = 0;
        std::memcpy(&owner, a.seen.data() + kMutexOwner, sizeof owner);
        int expected = owner;
        if (wordAt(base, kMutexKind).load() == kNormalShared && wordAt(base, kMutexLock).load() != 0 &&
            wordAt(base, kMutexOwner).compare_exchange_strong(expected, 0)) {
            std::atomic_ref<int> users = wordAt(base, kMutexUsers);
            if (users.load() > 0)
                users.fetch_sub(1);
            // the condition first, while nobody can broadcast on it
            if (a.cond != 0)
                repairCondition(base + (a.cond - a.at));
            wordAt(base, kMutexLock).exchange(0);
            wakeAll(base + kMutexLock);
            released = true;
            qWarning("Sperrordner: eine Sperre in %s (Stelle %zu) hielt der beendete Thread %d; sie ist wieder "
                     "frei.",
                     file.c_str(), a.at, owner);
        }
        break;
    }
    case Step::FreeOwnerlessMutex: {
        // still the very bytes that stood there for seconds: nobody took or gave it meanwhile
        int expected = 0;
        std::memcpy(&expected, a.seen.data() + kMutexLock, sizeof expected);
        if (std::memcmp(base, a.seen.data(), kMutexSize) == 0) {
            if (a.cond != 0)
                repairCondition(base + (a.cond - a.at));
            if (!wordAt(base, kMutexLock).compare_exchange_strong(expected, 0))
                break;
            wakeAll(base + kMutexLock);
            released = true;
            qWarning("Sperrordner: eine Sperre in %s (Stelle %zu) war ohne Besitzer belegt; sie ist wieder frei.",
                     file.c_str(), a.at);
        }
        break;
    }
    case Step::FreeConditionLock: {
        int expected = 0;
        std::memcpy(&expected, a.seen.data() + kCondLockWord, sizeof expected);
        if (std::memcmp(base, a.seen.data(), kCondSize) == 0 &&
            wordAt(base, kCondLockWord).compare_exchange_strong(expected, expected & ~3)) {
            wakeCondition(base);
            released = true;
            qWarning("Sperrordner: eine Bedingung in %s (Stelle %zu) blieb belegt; sie ist wieder frei.",
                     file.c_str(), a.at);
        }
        break;
    }
    }
    ::munmap(mapped, span);
    return released;
}

// --- One pass over the folder ------------------------------------------------------------------------

// A word seen taken by nobody known: since when, how often, with which bytes.
struct Stuck
{
    Clock::time_point since;
    int passes = 0;
    std::vector<unsigned char> bytes;
};

// (device, inode, offset) of a mutex or condition
using StuckKey = std::tuple<dev_t, ino_t, size_t>;

class Sweep
{
public:
    int pass(const std::string &dir);

private:
    void look(const Snapshot &s, size_t mutexAt, size_t condAt, const struct stat &st,
              std::vector<Action> &actions, std::vector<size_t> &wake);
    bool stuckLongEnough(const StuckKey &key, const std::vector<unsigned char> &bytes);
    int releaseIn(int dirFd, const std::string &dir, const std::string &name, const struct stat &folder);

    std::map<StuckKey, Stuck> m_stuck; // seen taken by nobody known in the last pass
    std::map<StuckKey, Stuck> m_seen;  // ... in this pass
};

bool Sweep::stuckLongEnough(const StuckKey &key, const std::vector<unsigned char> &bytes)
{
    Stuck s;
    const auto old = m_stuck.find(key);
    if (old != m_stuck.end() && old->second.bytes == bytes) {
        s = old->second;
        ++s.passes;
    } else {
        s.since = Clock::now();
        s.passes = 1;
        s.bytes = bytes;
    }
    const bool stuck = s.passes >= kStuckPasses && Clock::now() - s.since >= kStuckFor;
    m_seen[key] = s;
    return stuck;
}

void Sweep::look(const Snapshot &s, size_t mutexAt, size_t condAt, const struct stat &st,
                 std::vector<Action> &actions, std::vector<size_t> &wake)
{
    if (s.has(mutexAt, kMutexSize) && s.get<int>(mutexAt + kMutexKind) == kNormalShared) {
        const int lock = s.get<int>(mutexAt + kMutexLock);
        // A mutex not marked as waited for may still have sleepers that nobody wakes: a thread
        // killed in the middle of giving it back (the lock word cleared, its waiters not yet
        // woken) leaves them asleep, and every later holder, seeing no mark, gives it back
        // without waking anyone. Woken, a waiter tries again and sleeps on only when it must.
        if (lock != 2)
            wake.push_back(mutexAt + kMutexLock);
        const int owner = s.get<int>(mutexAt + kMutexOwner);
        const std::vector<unsigned char> bytes(s.bytes.begin() + long(mutexAt),
                                               s.bytes.begin() + long(mutexAt + kMutexSize));
        if (lock != 0 && owner > 0 && threadEnded(owner))
            actions.push_back({Step::FreeMutexOfEndedOwner, mutexAt, condAt, bytes});
        else if (lock == 2 && owner == 0 &&
                 stuckLongEnough(StuckKey{st.st_dev, st.st_ino, mutexAt}, bytes))
            actions.push_back({Step::FreeOwnerlessMutex, mutexAt, condAt, bytes});
    }
    // the condition's own lock the same way
    if (condAt == 0 || !s.has(condAt, kCondSize))
        return;
    if ((s.get<int>(condAt + kCondLockWord) & 3) != 2) {
        wake.push_back(condAt + kCondLockWord);
        return;
    }
    const std::vector<unsigned char> bytes(s.bytes.begin() + long(condAt), s.bytes.begin() + long(condAt + kCondSize));
    if (stuckLongEnough(StuckKey{st.st_dev, st.st_ino, condAt}, bytes))
        actions.push_back({Step::FreeConditionLock, condAt, 0, bytes});
}

// The engine's start lock (fb_init): an engine takes it alone while it makes or sizes one of its
// files anew (when it is the first to use it), so a file is not cut short while the guard holds
// it shared. -1 when it is busy or not the engine's.
int takeStartLock(int dirFd, const struct stat &folder)
{
    const int fd = ::openat(dirFd, "fb_init", O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return -1;
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || !FbEngine::isTrustedLockFile(st, folder) ||
        ::flock(fd, LOCK_SH | LOCK_NB) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

int Sweep::releaseIn(int dirFd, const std::string &dir, const std::string &name, const struct stat &folder)
{
#if !defined(__GLIBC__) || !(defined(__x86_64__) || defined(__aarch64__))
    // another C library or a 32-bit target lays the mutexes out otherwise: nothing is touched
    return 0;
#endif
    // Only the files of owners the lock-file check trusts (this user, the superuser, the engine's
    // account or group): another user's file is never read or changed, whatever it holds.
    struct stat st;
    if (::fstatat(dirFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode) ||
        !FbEngine::isTrustedLockFile(st, folder) || size_t(st.st_size) < kHeaderSize)
        return 0;
    const int fd = ::openat(dirFd, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return 0;
    struct stat opened;
    Snapshot s;
    std::vector<Action> actions;
    if (::fstat(fd, &opened) == 0 && opened.st_dev == st.st_dev && opened.st_ino == st.st_ino &&
        readInto(fd, s, std::min(kFirstRead, size_t(opened.st_size))) &&
        s.get<uint16_t>(kHeaderVersionAt) == kHeaderVersion) {
        // the used part of a table whose events the guard knows, the header alone otherwise
        const uint16_t type = s.get<uint16_t>(kHeaderType);
        size_t wanted = kHeaderSize;
        if (type == kLockTableType)
            wanted = s.get<uint32_t>(kLhbUsed);
        else if (type == kEventTableType)
            wanted = s.get<uint32_t>(kEvhLength);
        else if (type == kMappingType)
            wanted = kMappingSlots + size_t(s.get<uint32_t>(kMappingCount)) * kMappingSlotSize;
        wanted = std::min({wanted, size_t(opened.st_size), kMostRead});
        if (wanted > s.bytes.size())
            readInto(fd, s, wanted);
        std::vector<size_t> wake;
        look(s, kHeaderMutex, 0, opened, actions, wake);
        for (size_t event : eventsOf(s))
            look(s, event + kEventMutex, event + kEventCond, opened, actions, wake);
        wakeSleepers(fd, size_t(opened.st_size), wake);
    }
    ::close(fd);
    if (actions.empty())
        return 0;

    int released = 0;
    const int startLock = takeStartLock(dirFd, folder);
    if (startLock < 0)
        return 0; // an engine is starting: the next pass looks again
    const int rw = ::openat(dirFd, name.c_str(), O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    struct stat again;
    if (rw >= 0 && ::fstat(rw, &again) == 0 && again.st_dev == st.st_dev && again.st_ino == st.st_ino &&
        FbEngine::isTrustedLockFile(again, folder)) {
        const std::string file = dir + '/' + name;
        for (const Action &a : actions) {
            if (apply(rw, a, file)) {
                ++released;
                m_seen.erase(StuckKey{st.st_dev, st.st_ino, a.at});
            }
        }
    }
    if (rw >= 0)
        ::close(rw);
    ::close(startLock); // gives the start lock back
    return released;
}

int Sweep::pass(const std::string &dir)
{
    int released = 0;
    const int dirFd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (dirFd < 0)
        return 0;
    struct stat folder;
    DIR *d = ::fstat(dirFd, &folder) == 0 ? ::fdopendir(::dup(dirFd)) : nullptr;
    m_seen.clear();
    if (d) {
        while (dirent *e = ::readdir(d)) {
            if (std::strncmp(e->d_name, "fb", 2) == 0 && std::strcmp(e->d_name, "fb_init") != 0)
                released += releaseIn(dirFd, dir, e->d_name, folder);
        }
        ::closedir(d);
    }
    ::close(dirFd);
    // what is no longer seen taken is forgotten
    m_stuck.swap(m_seen);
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

void run()
{
    Guard &g = guard();
    Sweep sweep;
    std::string lastDir;
    std::unique_lock<std::mutex> lock(g.mutex);
    for (;;) {
        if (!g.running) {
            g.changed.wait(lock);
            continue;
        }
        const std::string dir = g.dir;
        lock.unlock();
        if (dir != lastDir)
            sweep = Sweep();
        lastDir = dir;
        sweep.pass(dir);
        lock.lock();
        g.changed.wait_for(lock, std::chrono::milliseconds(500));
    }
}

} // namespace

int ReleaseAbandonedEngineMutexes(const QString &lockDir)
{
    Sweep sweep;
    return sweep.pass(QFile::encodeName(lockDir).toStdString());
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
