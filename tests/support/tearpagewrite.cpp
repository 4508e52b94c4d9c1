// Linked into a test program after the page journal (src/pagejournal) to cut a database page's
// write short, as two things do to a school: the kernel copies a write into its page cache one
// memory page (4 KiB) at a time and stops between two of them once the process is being killed,
// so that a page of 16 KiB is left with its first part new and the rest as it was; and a machine
// that loses its power while a page is written keeps what the disk had of it (a disk promises
// whole writes of 4 KiB or 512 bytes, not of 16 KiB) and nothing that was not yet synced.
//
// Where that happens is chance (a few times in hundreds of kills); here it is chosen:
//
//  - KX_TEAR_PAGE_WRITE=<n>: the process writes the first part of its n-th page write to a
//    database file (".fdb", 8 KiB and more) and kills itself.
//  - KX_POWER_CUT_PAGE_WRITE=<n>: the same write, as a power cut leaves it. From its start the
//    process keeps, for the database files and the page journals it writes (".fdb",
//    ".seitenjournal"), what is on the disk: the content of every 4 KiB block as of the file's
//    last sync before the first write since (fsync, fdatasync, a write through O_DSYNC or
//    RWF_DSYNC, msync), its size then, what a shared mapping of it held then, and whether its
//    name is there (a file made or removed is so on the disk once its folder is synced). At the
//    cut every file is put back to that, the first part of the page is written, and the process
//    kills itself.
//
// Without the variables nothing changes. Plain C library calls only; never instrumented.

#include <dirent.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <limits.h>
#include <pthread.h>
#include <signal.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/types.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr off_t kBlock = 4096;
constexpr int kMaxDescriptor = 16384;

// ---------------------------------------------------------------------------------------------
// The calls beneath

template <typename F>
F next(const char *name)
{
    return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}

using open_fn = int (*)(const char *, int, ...);
using pwrite_fn = ssize_t (*)(int, const void *, size_t, off_t);
using pwritev_fn = ssize_t (*)(int, const struct iovec *, int, off_t);
using pwritev2_fn = ssize_t (*)(int, const struct iovec *, int, off_t, int);
using write_fn = ssize_t (*)(int, const void *, size_t);
using writev_fn = ssize_t (*)(int, const struct iovec *, int);
using ftruncate_fn = int (*)(int, off_t);
using fd_fn = int (*)(int);
using msync_fn = int (*)(void *, size_t, int);
using mmap_fn = void *(*)(void *, size_t, int, int, int, off_t);
using munmap_fn = int (*)(void *, size_t);
using unlink_fn = int (*)(const char *);
using unlinkat_fn = int (*)(int, const char *, int);
using sync_fn = void (*)();

struct Beneath
{
    open_fn open64 = next<open_fn>("open64");
    pwrite_fn pwrite64 = next<pwrite_fn>("pwrite64");
    pwritev_fn pwritev64 = next<pwritev_fn>("pwritev64");
    pwritev2_fn pwritev64v2 = next<pwritev2_fn>("pwritev64v2");
    write_fn write = next<write_fn>("write");
    writev_fn writev = next<writev_fn>("writev");
    ftruncate_fn ftruncate64 = next<ftruncate_fn>("ftruncate64");
    fd_fn fsync = next<fd_fn>("fsync");
    fd_fn fdatasync = next<fd_fn>("fdatasync");
    fd_fn syncfs = next<fd_fn>("syncfs");
    fd_fn close = next<fd_fn>("close");
    msync_fn msync = next<msync_fn>("msync");
    mmap_fn mmap64 = next<mmap_fn>("mmap64");
    munmap_fn munmap = next<munmap_fn>("munmap");
    unlink_fn unlink = next<unlink_fn>("unlink");
    unlinkat_fn unlinkat = next<unlinkat_fn>("unlinkat");
    sync_fn sync = next<sync_fn>("sync");
};

const Beneath &beneath()
{
    static const Beneath b;
    return b;
}

long variable(const char *name)
{
    const char *v = getenv(name);
    return v ? atol(v) : 0L;
}

// Read when the library is started, after the C library: a call of the sanitizers' start before
// it finds no environment yet.
long g_tearAt = 0;
long g_powerCutAt = 0;

__attribute__((constructor)) void readVariables()
{
    g_tearAt = variable("KX_TEAR_PAGE_WRITE");
    g_powerCutAt = variable("KX_POWER_CUT_PAGE_WRITE");
}

long tearAt()
{
    return g_tearAt;
}

long powerCutAt()
{
    return g_powerCutAt;
}

std::atomic<long> g_pageWrites{0};

bool endsWith(const char *path, size_t n, const char *ending)
{
    const size_t e = strlen(ending);
    return n > e && strncasecmp(path + n - e, ending, e) == 0;
}

bool isDatabasePath(const char *path, size_t n)
{
    return endsWith(path, n, ".fdb");
}

bool isDatabaseFile(int fd)
{
    char link[64];
    char path[PATH_MAX];
    snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    const ssize_t n = readlink(link, path, sizeof path - 1);
    return n > 0 && isDatabasePath(path, size_t(n));
}

bool isPageWrite(int fd, size_t n)
{
    return n >= 8192 && n % 4096 == 0 && isDatabaseFile(fd);
}

// The first 4 KiB parts of a cut page: at least one and not all.
size_t partsWritten(long at, size_t n)
{
    return size_t(1 + at % long(n / 4096 - 1)) * 4096;
}

// ---------------------------------------------------------------------------------------------
// What is on the disk (KX_POWER_CUT_PAGE_WRITE)

struct Kept
{
    off_t offset;
    std::vector<char> bytes;
};

struct File
{
    dev_t device = 0;
    ino_t inode = 0;
    int fd = -1; // a descriptor of our own (an open file description of its own: no lock shared)
    off_t durableSize = 0;
    std::map<off_t, std::vector<char>> blocks; // block number -> its content on the disk
    std::vector<Kept> mapped;                  // ranges of shared mappings: their content on the disk
    bool created = false;                      // made here, its folder not synced since
    bool gone = false;                         // removed while its making was not on the disk
    std::string path;
    dev_t folderDevice = 0;
    ino_t folderInode = 0;
};

struct Removed
{
    std::string path;
    std::string kept; // a second name that keeps the file until its folder is synced
    dev_t folderDevice;
    ino_t folderInode;
};

struct Mapping
{
    char *address;
    size_t length;
    off_t offset;
    File *file;
};

pthread_mutex_t g_mutex = PTHREAD_MUTEX_INITIALIZER;
std::vector<std::unique_ptr<File>> g_files;
std::atomic<File *> g_byDescriptor[kMaxDescriptor];
std::vector<Removed> g_removed;
std::vector<Mapping> g_mappings;
long g_keptNames = 0;

struct Locked
{
    Locked() { pthread_mutex_lock(&g_mutex); }
    ~Locked() { pthread_mutex_unlock(&g_mutex); }
};

bool isKeptPath(const char *path)
{
    const size_t n = strlen(path);
    return isDatabasePath(path, n) || endsWith(path, n, ".seitenjournal");
}

File *fileOfDescriptor(int fd)
{
    return powerCutAt() > 0 && fd >= 0 && fd < kMaxDescriptor ? g_byDescriptor[fd].load() : nullptr;
}

bool folderOf(const char *path, struct stat *st)
{
    std::string folder(path);
    const size_t slash = folder.rfind('/');
    folder = slash == std::string::npos ? std::string(".") : slash == 0 ? std::string("/") : folder.substr(0, slash);
    return ::stat(folder.c_str(), st) == 0;
}

off_t sizeOf(int fd)
{
    struct stat st;
    return fstat(fd, &st) == 0 ? st.st_size : 0;
}

// The content of block b on the disk now: what the file holds below its size on the disk (no
// write since the last sync changed it: the first write saves it), zeros beyond.
std::vector<char> contentOnDisk(File *f, off_t b)
{
    std::vector<char> bytes(size_t(kBlock), 0);
    const off_t from = b * kBlock;
    if (from < f->durableSize) {
        const size_t n = size_t(std::min(kBlock, f->durableSize - from));
        (void)!pread(f->fd, bytes.data(), n, from);
    }
    return bytes;
}

void keepBlocks(File *f, off_t offset, size_t n)
{
    if (n == 0)
        return;
    for (off_t b = offset / kBlock; b <= (offset + off_t(n) - 1) / kBlock; ++b) {
        if (!f->blocks.count(b))
            f->blocks.emplace(b, contentOnDisk(f, b));
    }
}

// The range [offset, offset + n) of the file is on the disk as the file holds it now.
void onDisk(File *f, off_t offset, size_t n)
{
    if (n == 0)
        return;
    for (off_t b = offset / kBlock; b <= (offset + off_t(n) - 1) / kBlock; ++b)
        f->blocks.erase(b);
    f->durableSize = std::max(f->durableSize, std::min(sizeOf(f->fd), offset + off_t(n)));
}

void keepMapping(Mapping &m)
{
    Kept k{m.offset, std::vector<char>(m.length, 0)};
    const off_t size = sizeOf(m.file->fd);
    if (m.offset < size)
        (void)!pread(m.file->fd, k.bytes.data(), size_t(std::min<off_t>(off_t(m.length), size - m.offset)), m.offset);
    // where a write since the last sync changed it, the disk has the block as it was
    for (const auto &[b, bytes] : m.file->blocks) {
        const off_t from = std::max(b * kBlock, m.offset), to = std::min((b + 1) * kBlock, m.offset + off_t(m.length));
        if (from < to)
            memcpy(k.bytes.data() + (from - m.offset), bytes.data() + (from - b * kBlock), size_t(to - from));
    }
    m.file->mapped.push_back(std::move(k));
}

// Everything of the file is on the disk (fsync, fdatasync).
void allOnDisk(File *f)
{
    f->blocks.clear();
    f->mapped.clear();
    f->durableSize = sizeOf(f->fd);
    for (Mapping &m : g_mappings) {
        if (m.file == f)
            keepMapping(m);
    }
}

void folderSynced(dev_t device, ino_t inode)
{
    for (auto &f : g_files) {
        if (f->created && f->folderDevice == device && f->folderInode == inode)
            f->created = false;
    }
    for (auto it = g_removed.begin(); it != g_removed.end();) {
        if (it->folderDevice == device && it->folderInode == inode) {
            (void)beneath().unlink(it->kept.c_str());
            it = g_removed.erase(it);
        } else {
            ++it;
        }
    }
}

File *fileOf(const struct stat &st)
{
    for (auto &f : g_files) {
        if (!f->gone && f->device == st.st_dev && f->inode == st.st_ino)
            return f.get();
    }
    return nullptr;
}

void opened(int fd, const char *path, bool made)
{
    struct stat st;
    if (fd < 0 || fd >= kMaxDescriptor || fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))
        return;
    Locked lock;
    File *f = fileOf(st);
    if (f && made)
        f->gone = true; // the inode number of a file gone before
    if (!f || made) {
        auto file = std::make_unique<File>();
        file->device = st.st_dev;
        file->inode = st.st_ino;
        char own[64];
        snprintf(own, sizeof own, "/proc/self/fd/%d", fd);
        file->fd = beneath().open64(own, O_RDWR | O_CLOEXEC);
        file->durableSize = made ? 0 : st.st_size;
        file->created = made;
        file->path = path;
        struct stat folder;
        if (folderOf(path, &folder)) {
            file->folderDevice = folder.st_dev;
            file->folderInode = folder.st_ino;
        }
        f = file.get();
        g_files.push_back(std::move(file));
    }
    g_byDescriptor[fd] = f;
}

int trackedOpen(const char *path, int flags, mode_t mode, int (*real)(const char *, int, mode_t))
{
    if (powerCutAt() <= 0 || !path || !isKeptPath(path) || (flags & O_ACCMODE) == O_RDONLY)
        return real(path, flags, mode);
    struct stat before;
    const bool existed = ::stat(path, &before) == 0;
    const int fd = real(path, flags, mode);
    if (fd >= 0) {
        if (flags & O_TRUNC) {
            // not used by the engine nor the journal: taken as everything on the disk
        }
        opened(fd, path, !existed && (flags & O_CREAT));
    }
    return fd;
}

bool syncedDescriptor(int fd)
{
    const int flags = fcntl(fd, F_GETFL);
    return flags >= 0 && (flags & O_DSYNC);
}

// Puts every file back as it is on the disk, writes the first part of the cut page and ends.
[[noreturn]] void powerCut(int fd, const void *buf, size_t n, off_t offset)
{
    for (auto &f : g_files) {
        if (f->gone)
            continue;
        for (const auto &[b, bytes] : f->blocks)
            (void)!beneath().pwrite64(f->fd, bytes.data(), bytes.size(), b * kBlock);
        for (const Kept &k : f->mapped)
            (void)!beneath().pwrite64(f->fd, k.bytes.data(), k.bytes.size(), k.offset);
        (void)!beneath().ftruncate64(f->fd, f->durableSize);
    }
    for (auto &f : g_files) {
        struct stat st;
        if (!f->gone && f->created && ::stat(f->path.c_str(), &st) == 0 && st.st_dev == f->device &&
            st.st_ino == f->inode)
            (void)beneath().unlink(f->path.c_str());
    }
    for (auto it = g_removed.rbegin(); it != g_removed.rend(); ++it)
        (void)rename(it->kept.c_str(), it->path.c_str());
    (void)!beneath().pwrite64(fd, buf, partsWritten(powerCutAt(), n), offset);
    kill(getpid(), SIGKILL);
    _exit(9);
}

template <typename Write>
ssize_t trackedWrite(File *f, int fd, const struct iovec *parts, int count, off_t offset, bool synced, Write write)
{
    size_t n = 0;
    for (int i = 0; i < count; ++i)
        n += parts[i].iov_len;
    Locked lock;
    synced = synced || syncedDescriptor(fd);
    if (!synced)
        keepBlocks(f, offset, n);
    const ssize_t done = write();
    if (done > 0 && synced)
        onDisk(f, offset, size_t(done));
    return done;
}

ssize_t pageWrite(int fd, const void *buf, size_t n, off_t offset)
{
    if (tearAt() > 0 && isPageWrite(fd, n) && ++g_pageWrites == tearAt()) {
        (void)beneath().pwrite64(fd, buf, partsWritten(tearAt(), n), offset);
        kill(getpid(), SIGKILL);
        _exit(9);
    }
    File *f = fileOfDescriptor(fd);
    if (!f)
        return beneath().pwrite64(fd, buf, n, offset);
    if (isPageWrite(fd, n) && ++g_pageWrites == powerCutAt()) {
        pthread_mutex_lock(&g_mutex);
        powerCut(fd, buf, n, offset);
    }
    const struct iovec part{const_cast<void *>(buf), n};
    return trackedWrite(f, fd, &part, 1, offset, false, [&] { return beneath().pwrite64(fd, buf, n, offset); });
}

} // namespace

#define KX_EXPORT extern "C" __attribute__((visibility("default")))

KX_EXPORT ssize_t pwrite64(int fd, const void *buf, size_t n, off_t offset)
{
    return pageWrite(fd, buf, n, offset);
}

KX_EXPORT ssize_t pwrite(int fd, const void *buf, size_t n, off_t offset)
{
    return pageWrite(fd, buf, n, offset);
}

KX_EXPORT ssize_t pwritev64v2(int fd, const struct iovec *parts, int count, off_t offset, int flags)
{
    File *f = fileOfDescriptor(fd);
    if (!f)
        return beneath().pwritev64v2(fd, parts, count, offset, flags);
    return trackedWrite(f, fd, parts, count, offset, (flags & (RWF_DSYNC | RWF_SYNC)) != 0,
                        [&] { return beneath().pwritev64v2(fd, parts, count, offset, flags); });
}

KX_EXPORT ssize_t pwritev2(int fd, const struct iovec *parts, int count, off_t offset, int flags)
{
    return pwritev64v2(fd, parts, count, offset, flags);
}

KX_EXPORT ssize_t pwritev64(int fd, const struct iovec *parts, int count, off_t offset)
{
    File *f = fileOfDescriptor(fd);
    if (!f)
        return beneath().pwritev64(fd, parts, count, offset);
    return trackedWrite(f, fd, parts, count, offset, false, [&] { return beneath().pwritev64(fd, parts, count, offset); });
}

KX_EXPORT ssize_t pwritev(int fd, const struct iovec *parts, int count, off_t offset)
{
    return pwritev64(fd, parts, count, offset);
}

KX_EXPORT ssize_t writev(int fd, const struct iovec *parts, int count)
{
    File *f = fileOfDescriptor(fd);
    if (!f)
        return beneath().writev(fd, parts, count);
    const off_t at = (fcntl(fd, F_GETFL) & O_APPEND) ? sizeOf(fd) : lseek(fd, 0, SEEK_CUR);
    return trackedWrite(f, fd, parts, count, at, false, [&] { return beneath().writev(fd, parts, count); });
}

KX_EXPORT ssize_t write(int fd, const void *buf, size_t n)
{
    File *f = fileOfDescriptor(fd);
    if (!f)
        return beneath().write(fd, buf, n);
    const struct iovec part{const_cast<void *>(buf), n};
    return writev(fd, &part, 1);
}

KX_EXPORT int ftruncate64(int fd, off_t length)
{
    File *f = fileOfDescriptor(fd);
    if (!f)
        return beneath().ftruncate64(fd, length);
    Locked lock;
    if (length < f->durableSize)
        keepBlocks(f, length, size_t(f->durableSize - length));
    return beneath().ftruncate64(fd, length);
}

KX_EXPORT int ftruncate(int fd, off_t length)
{
    return ftruncate64(fd, length);
}

namespace {

int synced(int fd, fd_fn real)
{
    if (powerCutAt() <= 0)
        return real(fd);
    File *f = fileOfDescriptor(fd);
    Locked lock;
    const int r = real(fd);
    struct stat st;
    if (r == 0 && f)
        allOnDisk(f);
    else if (r == 0 && fstat(fd, &st) == 0 && S_ISDIR(st.st_mode))
        folderSynced(st.st_dev, st.st_ino);
    return r;
}

} // namespace

KX_EXPORT int fsync(int fd)
{
    return synced(fd, beneath().fsync);
}

KX_EXPORT int fdatasync(int fd)
{
    return synced(fd, beneath().fdatasync);
}

KX_EXPORT int syncfs(int fd)
{
    if (powerCutAt() <= 0)
        return beneath().syncfs(fd);
    Locked lock;
    const int r = beneath().syncfs(fd);
    for (auto &f : g_files) {
        if (!f->gone)
            allOnDisk(f.get());
        f->created = false;
    }
    for (const Removed &r2 : g_removed)
        (void)beneath().unlink(r2.kept.c_str());
    g_removed.clear();
    return r;
}

KX_EXPORT void sync()
{
    if (powerCutAt() > 0)
        (void)syncfs(-1);
    beneath().sync();
}

KX_EXPORT int close(int fd)
{
    if (powerCutAt() > 0 && fd >= 0 && fd < kMaxDescriptor && g_byDescriptor[fd].load()) {
        Locked lock;
        g_byDescriptor[fd] = nullptr;
    }
    return beneath().close(fd);
}

KX_EXPORT void *mmap64(void *address, size_t length, int protection, int flags, int fd, off_t offset)
{
    void *at = beneath().mmap64(address, length, protection, flags, fd, offset);
    File *f = fileOfDescriptor(fd);
    if (f && at != MAP_FAILED && (protection & PROT_WRITE) && (flags & MAP_SHARED)) {
        Locked lock;
        g_mappings.push_back(Mapping{static_cast<char *>(at), length, offset, f});
        keepMapping(g_mappings.back());
    }
    return at;
}

KX_EXPORT void *mmap(void *address, size_t length, int protection, int flags, int fd, off_t offset)
{
    return mmap64(address, length, protection, flags, fd, offset);
}

KX_EXPORT int munmap(void *address, size_t length)
{
    if (powerCutAt() > 0) {
        // what was stored through it stays as unsynced as it was (its kept content stays)
        Locked lock;
        g_mappings.erase(std::remove_if(g_mappings.begin(), g_mappings.end(),
                                        [&](const Mapping &m) { return m.address == address; }),
                         g_mappings.end());
    }
    return beneath().munmap(address, length);
}

KX_EXPORT int msync(void *address, size_t length, int flags)
{
    const int r = beneath().msync(address, length, flags);
    if (powerCutAt() > 0 && r == 0 && (flags & MS_SYNC)) {
        Locked lock;
        for (const Mapping &m : g_mappings) {
            if (static_cast<char *>(address) >= m.address && static_cast<char *>(address) < m.address + m.length)
                allOnDisk(m.file); // taken as the whole file: a mapping of the journal is all of it
        }
    }
    return r;
}

namespace {

int removeKept(const char *path, int (*real)(const char *))
{
    struct stat st, folder;
    if (powerCutAt() <= 0 || !isKeptPath(path) || ::lstat(path, &st) != 0 || !S_ISREG(st.st_mode) ||
        !folderOf(path, &folder))
        return real(path);
    Locked lock;
    File *f = fileOf(st);
    if (f && f->created) {
        f->gone = true;
        return real(path);
    }
    // its name stays on the disk until the folder is synced
    const std::string kept = std::string(path) + ".stromausfall-" + std::to_string(++g_keptNames);
    if (link(path, kept.c_str()) != 0)
        return real(path);
    const int r = real(path);
    if (r == 0)
        g_removed.push_back(Removed{path, kept, folder.st_dev, folder.st_ino});
    else
        (void)real(kept.c_str());
    return r;
}

int realUnlink(const char *path)
{
    return beneath().unlink(path);
}

int realOpen(const char *path, int flags, mode_t mode)
{
    return beneath().open64(path, flags, mode);
}

} // namespace

KX_EXPORT int unlink(const char *path)
{
    return removeKept(path, realUnlink);
}

KX_EXPORT int unlinkat(int folder, const char *path, int flags)
{
    if (folder == AT_FDCWD && flags == 0)
        return unlink(path);
    return beneath().unlinkat(folder, path, flags);
}

KX_EXPORT int open64(const char *path, int flags, ...)
{
    mode_t mode = 0;
    if ((flags & O_CREAT) || (flags & O_TMPFILE) == O_TMPFILE) {
        va_list args;
        va_start(args, flags);
        mode = mode_t(va_arg(args, int));
        va_end(args);
    }
    return trackedOpen(path, flags, mode, realOpen);
}

// The C library's open is the same call as open64 (a 64-bit off_t).
KX_EXPORT int open(const char *path, int flags, ...) __attribute__((alias("open64")));
