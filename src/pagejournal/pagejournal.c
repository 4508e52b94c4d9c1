// The page journal of the engine's database files (pagejournal.h).
#define _GNU_SOURCE
#include "pagejournal.h"

#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <pthread.h>
#include <stdarg.h>
#include <stdatomic.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#define PJ_EXPORT __attribute__((visibility("default")))

// A journal is a row of slots, each a header and room for the largest page; a write takes a
// free slot for as long as it runs.
enum {
    kSlots = 32,
    kHeaderSize = 64,
    kMaxPage = 32768,
    kStride = kHeaderSize + kMaxPage,
    kMaxDescriptor = 16384,
};
static const uint32_t kMagic = 0x4a50584bu; // "KXPJ"
static const uint32_t kVersion = 1;

struct header
{
    uint32_t magic;
    uint32_t length;
    uint64_t sequence;
    uint64_t offset;
    uint64_t check; // of the header with check 0, then the page
    uint64_t device;
    uint64_t inode;
    // when the file was made: an inode number is handed out again once its file is deleted
    // (a school put back from a backup), the time of birth is not (0 where the file system
    // keeps none)
    int64_t birthSeconds;
    uint32_t birthNanoseconds;
    uint32_t version;
};
_Static_assert(sizeof(struct header) == kHeaderSize, "the header's size is part of the file's layout");

// A database file this process has open for writing.
struct dbfile
{
    dev_t device;
    ino_t inode;
    int64_t birthSeconds;
    uint32_t birthNanoseconds;
    int journal; // -1: none (not owned, or none could be made)
    char *slots; // the journal mapped: its slots are written without a system call
    int opened;  // descriptors of this process on the file
    char journalPath[PATH_MAX];
    pthread_mutex_t mutex;
    pthread_cond_t freed;
    uint32_t busy; // slots in use
    uint64_t sequence;
    struct dbfile *next;
};

static pthread_mutex_t g_mutex = PTHREAD_MUTEX_INITIALIZER; // the list and the table
static struct dbfile *g_files;                               // never freed: a writer may still look
static struct dbfile *_Atomic g_byDescriptor[kMaxDescriptor];

// ---------------------------------------------------------------------------------------------
// The calls beneath

typedef int (*open_fn)(const char *, int, ...);
typedef ssize_t (*pwrite_fn)(int, const void *, size_t, off_t);
typedef int (*close_fn)(int);
typedef int (*dup2_fn)(int, int);
typedef int (*dup3_fn)(int, int, int);

static open_fn g_open64;
static pwrite_fn g_pwrite64;
static close_fn g_close;
static dup2_fn g_dup2;
static dup3_fn g_dup3;
static pthread_once_t g_resolved = PTHREAD_ONCE_INIT;

static void resolve(void)
{
    g_open64 = (open_fn)dlsym(RTLD_NEXT, "open64");
    g_pwrite64 = (pwrite_fn)dlsym(RTLD_NEXT, "pwrite64");
    g_close = (close_fn)dlsym(RTLD_NEXT, "close");
    g_dup2 = (dup2_fn)dlsym(RTLD_NEXT, "dup2");
    g_dup3 = (dup3_fn)dlsym(RTLD_NEXT, "dup3");
}

__attribute__((constructor)) static void resolveEarly(void)
{
    pthread_once(&g_resolved, resolve);
}

static int realOpen(const char *path, int flags, mode_t mode)
{
    pthread_once(&g_resolved, resolve);
    if (g_open64)
        return g_open64(path, flags, mode);
    return (int)syscall(SYS_openat, AT_FDCWD, path, flags, mode);
}

static ssize_t realPwrite(int fd, const void *buf, size_t n, off_t offset)
{
    pthread_once(&g_resolved, resolve);
    if (g_pwrite64)
        return g_pwrite64(fd, buf, n, offset);
    return (ssize_t)syscall(SYS_pwrite64, fd, buf, n, offset);
}

static int realClose(int fd)
{
    pthread_once(&g_resolved, resolve);
    if (g_close)
        return g_close(fd);
    return (int)syscall(SYS_close, fd);
}

// Writes or reads all of it (a regular file may answer with less).
static int transferAll(int fd, char *p, size_t n, off_t offset, int writing)
{
    while (n > 0) {
        const ssize_t done = writing ? realPwrite(fd, p, n, offset) : pread(fd, p, n, offset);
        if (done < 0 && errno == EINTR)
            continue;
        if (done <= 0)
            return -1;
        p += done;
        n -= (size_t)done;
        offset += done;
    }
    return 0;
}

static int writeAll(int fd, const void *buf, size_t n, off_t offset)
{
    return transferAll(fd, (char *)buf, n, offset, 1);
}

static int readAll(int fd, void *buf, size_t n, off_t offset)
{
    return transferAll(fd, buf, n, offset, 0);
}

// ---------------------------------------------------------------------------------------------
// Checksums
//
// A marked slot is whole (its mark is stored after the copy), so the check guards against what
// the journal's own pages can show after the machine went down (the kernel writes them back in
// any order): a mark whose page is of another write. Four lanes of a multiply-and-rotate hash,
// a few microseconds for a page.

static inline uint64_t rotl(uint64_t x, int r)
{
    return (x << r) | (x >> (64 - r));
}

static uint64_t hashOf(uint64_t seed, const void *data, size_t n)
{
    static const uint64_t p1 = 0x9e3779b185ebca87ull, p2 = 0xc2b2ae3d27d4eb4full;
    uint64_t lane[4] = {seed + p1, seed + p2, seed, seed - p1};
    const unsigned char *p = data;
    uint64_t w[4];
    while (n >= 32) {
        memcpy(w, p, 32);
        for (int i = 0; i < 4; ++i)
            lane[i] = rotl(lane[i] + w[i] * p2, 31) * p1;
        p += 32;
        n -= 32;
    }
    uint64_t h = rotl(lane[0], 1) + rotl(lane[1], 7) + rotl(lane[2], 12) + rotl(lane[3], 18);
    while (n > 0) {
        h = rotl(h ^ (*p++ * p1), 11) * p2;
        --n;
    }
    h ^= h >> 33;
    h *= p2;
    h ^= h >> 29;
    return h;
}

static uint64_t entryCheck(struct header h, const void *page)
{
    h.check = 0;
    return hashOf(hashOf(0, &h, sizeof h), page, h.length);
}

// ---------------------------------------------------------------------------------------------
// Which files and writes

static int isDatabasePath(const char *path)
{
    const size_t n = path ? strlen(path) : 0;
    return n > 4 && strcasecmp(path + n - 4, ".fdb") == 0;
}

static int isPageWrite(size_t n, off_t offset)
{
    // a page of 4 KiB lies in one memory page and is written whole or not at all
    return (n == 8192 || n == 16384 || n == 32768) && offset >= 0 && offset % (off_t)n == 0;
}

static int journalPathOf(const char *path, char *out)
{
    const size_t n = strlen(path);
    if (n + sizeof KX_PAGEJOURNAL_SUFFIX > PATH_MAX)
        return -1;
    memcpy(out, path, n);
    memcpy(out + n, KX_PAGEJOURNAL_SUFFIX, sizeof KX_PAGEJOURNAL_SUFFIX);
    return 0;
}

// The time of birth of the open file `fd` (zero where the file system keeps none).
static void birthOf(int fd, int64_t *seconds, uint32_t *nanoseconds)
{
    struct statx sx;
    *seconds = 0;
    *nanoseconds = 0;
    if (statx(fd, "", AT_EMPTY_PATH, STATX_BTIME, &sx) == 0 && (sx.stx_mask & STATX_BTIME)) {
        *seconds = sx.stx_btime.tv_sec;
        *nanoseconds = sx.stx_btime.tv_nsec;
    }
}

// ---------------------------------------------------------------------------------------------
// Writing back what a killed process left

struct entry
{
    struct header h;
    char *page;
};

static int bySequence(const void *a, const void *b)
{
    const uint64_t x = ((const struct entry *)a)->h.sequence, y = ((const struct entry *)b)->h.sequence;
    return x < y ? -1 : x > y;
}

// Writes every marked image of `journal` to the database file `db` (the file of `dbStat`) and
// takes the marks off. Images of another file (a school put back from a backup has a new
// inode) are dropped.
static int writeBack(int journal, int db, const struct stat *dbStat)
{
    struct stat js;
    if (fstat(journal, &js) != 0)
        return -1;
    int64_t birthSeconds;
    uint32_t birthNanoseconds;
    birthOf(db, &birthSeconds, &birthNanoseconds);
    const long slots = (long)(js.st_size / kStride) + (js.st_size % kStride >= kHeaderSize);
    struct entry found[kSlots];
    int count = 0;
    int result = 0;
    for (long s = 0; s < slots && s < kSlots; ++s) {
        struct header h;
        if (readAll(journal, &h, sizeof h, (off_t)s * kStride) != 0 || h.magic != kMagic)
            continue;
        int valid = h.version == kVersion && isPageWrite(h.length, (off_t)h.offset) &&
                    h.device == (uint64_t)dbStat->st_dev && h.inode == (uint64_t)dbStat->st_ino &&
                    h.birthSeconds == birthSeconds && h.birthNanoseconds == birthNanoseconds;
        char *page = valid ? malloc(h.length) : NULL;
        valid = page && readAll(journal, page, h.length, (off_t)s * kStride + kHeaderSize) == 0 &&
                entryCheck(h, page) == h.check;
        if (valid) {
            found[count].h = h;
            found[count].page = page;
            ++count;
        } else {
            free(page);
        }
    }
    qsort(found, (size_t)count, sizeof found[0], bySequence);
    for (int i = 0; i < count; ++i) {
        if (writeAll(db, found[i].page, found[i].h.length, (off_t)found[i].h.offset) != 0)
            result = -1;
        free(found[i].page);
    }
    if (result == 0 && count > 0 && fdatasync(db) != 0)
        result = -1;
    if (result != 0)
        return -1; // the marks stay: the next opening tries again
    const uint32_t none = 0;
    for (long s = 0; s < slots && s < kSlots; ++s) {
        uint32_t magic = 0;
        if (readAll(journal, &magic, sizeof magic, (off_t)s * kStride) == 0 && magic != 0 &&
            writeAll(journal, &none, sizeof none, (off_t)s * kStride) != 0)
            result = -1;
    }
    return result;
}

// Makes the journal of a database file: as open as the file, no more (the creation took the
// umask off), in the file's group where the user may give it; -1 with EEXIST when it is there.
static int makeJournal(const char *journalPath, const struct stat *dbStat)
{
    const int j = realOpen(journalPath, O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, dbStat->st_mode & 0666);
    if (j >= 0) {
        if (fchown(j, (uid_t)-1, dbStat->st_gid) != 0) {
            // a group the user is not in: the journal keeps the user's own group
        }
        (void)!fchmod(j, dbStat->st_mode & 0666);
    }
    return j;
}

// Opens (or makes) the journal of the database file and takes its lock; -1 when a live process
// has it or none can be had.
static int takeJournal(const char *journalPath, const struct stat *dbStat, int mayCreate)
{
    for (int attempt = 0; attempt < 4; ++attempt) {
        int j = realOpen(journalPath, O_RDWR | O_CLOEXEC | O_NOFOLLOW, 0);
        if (j < 0 && errno == ENOENT && mayCreate) {
            j = makeJournal(journalPath, dbStat);
            if (j < 0 && errno == EEXIST)
                continue;
        }
        if (j < 0)
            return -1;
        struct stat js, now;
        // a journal of another owner is not written back, nor anything but a plain file
        if (fstat(j, &js) != 0 || !S_ISREG(js.st_mode) || (js.st_uid != dbStat->st_uid && js.st_uid != geteuid())) {
            realClose(j);
            errno = EPERM;
            return -1;
        }
        if (flock(j, LOCK_EX | LOCK_NB) != 0) {
            realClose(j);
            errno = EBUSY;
            return -1;
        }
        // removed by its last owner between the opening and the lock: take the new one
        if (stat(journalPath, &now) != 0 || now.st_ino != js.st_ino || now.st_dev != js.st_dev) {
            realClose(j);
            continue;
        }
        return j;
    }
    errno = EAGAIN;
    return -1;
}

// Gives the journal up after the last close of its file: removed when nothing is marked in it
// (it never is while no write runs), then closed, which drops the lock.
static void dropJournal(struct dbfile *f)
{
    pthread_mutex_lock(&f->mutex);
    while (f->busy != 0)
        pthread_cond_wait(&f->freed, &f->mutex);
    const int j = f->journal;
    f->journal = -1;
    char *slots = f->slots;
    f->slots = NULL;
    pthread_mutex_unlock(&f->mutex);
    if (j < 0)
        return;
    munmap(slots, (size_t)kSlots * kStride);
    struct stat js, now;
    if (fstat(j, &js) == 0 && stat(f->journalPath, &now) == 0 && now.st_ino == js.st_ino && now.st_dev == js.st_dev)
        (void)unlink(f->journalPath); // refused to a confined server: the file then stays, empty
    realClose(j);
}

// Maps the journal's slots. A page's copy is then a copy in memory, the kernel's own page of the
// file: it stays when the process is killed, and it costs no system call. The slots are written
// with zeros first, not left as holes: a store into a hole of a full disk would kill the process.
static char *mapSlots(int journal)
{
    const off_t size = (off_t)kSlots * kStride;
    struct stat js;
    if (fstat(journal, &js) != 0)
        return NULL;
    if (js.st_size < size) {
        static const char zeros[65536];
        for (off_t at = js.st_size; at < size; at += (off_t)sizeof zeros) {
            const size_t n = (size_t)(size - at < (off_t)sizeof zeros ? size - at : (off_t)sizeof zeros);
            if (writeAll(journal, zeros, n, at) != 0)
                return NULL;
        }
    }
    void *at = mmap(NULL, (size_t)size, PROT_READ | PROT_WRITE, MAP_SHARED, journal, 0);
    return at == MAP_FAILED ? NULL : at;
}

// ---------------------------------------------------------------------------------------------
// The descriptors of database files

static struct dbfile *fileOf(const struct stat *st)
{
    for (struct dbfile *f = g_files; f; f = f->next) {
        if (f->device == st->st_dev && f->inode == st->st_ino)
            return f;
    }
    return NULL;
}

// A descriptor of a database file opened for writing: the file's journal is taken (what a killed
// writer left is written back first) unless this process has it already.
static void track(int fd, const char *path)
{
    struct stat st;
    if (fd < 0 || fd >= kMaxDescriptor || fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))
        return;
    const int saved = errno;
    pthread_mutex_lock(&g_mutex);
    struct dbfile *f = fileOf(&st);
    if (!f) {
        f = calloc(1, sizeof *f);
        if (!f) {
            pthread_mutex_unlock(&g_mutex);
            errno = saved;
            return;
        }
        f->device = st.st_dev;
        f->inode = st.st_ino;
        f->journal = -1;
        pthread_mutex_init(&f->mutex, NULL);
        pthread_cond_init(&f->freed, NULL);
        f->next = g_files;
        g_files = f;
    }
    if (f->opened == 0)
        birthOf(fd, &f->birthSeconds, &f->birthNanoseconds); // the inode may be of a new file now
    if (f->opened == 0 && f->journal < 0 && journalPathOf(path, f->journalPath) == 0) {
        const int j = takeJournal(f->journalPath, &st, 1);
        char *slots = j >= 0 ? mapSlots(j) : NULL;
        if (slots && writeBack(j, fd, &st) == 0) {
            f->journal = j;
            f->slots = slots;
        } else if (j >= 0) {
            // no journal to be had: the file is written as it would be without one
            if (slots)
                munmap(slots, (size_t)kSlots * kStride);
            realClose(j);
        }
    }
    ++f->opened;
    atomic_store_explicit(&g_byDescriptor[fd], f, memory_order_release);
    pthread_mutex_unlock(&g_mutex);
    errno = saved;
}

static void untrack(int fd)
{
    pthread_mutex_lock(&g_mutex);
    struct dbfile *f = atomic_exchange_explicit(&g_byDescriptor[fd], NULL, memory_order_acq_rel);
    if (f && --f->opened == 0)
        dropJournal(f);
    pthread_mutex_unlock(&g_mutex);
}

static ssize_t journaledWrite(struct dbfile *f, int fd, const void *buf, size_t n, off_t offset)
{
    // (the descriptor is the file's: every close and every dup onto it passes here; no fstat
    // for each write, which costs a quarter of a forced write)
    pthread_mutex_lock(&f->mutex);
    if (f->journal < 0) {
        pthread_mutex_unlock(&f->mutex);
        return realPwrite(fd, buf, n, offset);
    }
    while (f->busy == (uint32_t)-1 >> (32 - kSlots))
        pthread_cond_wait(&f->freed, &f->mutex);
    int slot = 0;
    while (f->busy & (1u << slot))
        ++slot;
    f->busy |= 1u << slot;
    const uint64_t sequence = ++f->sequence;
    char *at = f->slots + (size_t)slot * kStride;
    pthread_mutex_unlock(&f->mutex);

    struct header h;
    memset(&h, 0, sizeof h);
    h.magic = kMagic;
    h.version = kVersion;
    h.sequence = sequence;
    h.offset = (uint64_t)offset;
    h.length = (uint32_t)n;
    h.device = (uint64_t)f->device;
    h.inode = (uint64_t)f->inode;
    h.birthSeconds = f->birthSeconds;
    h.birthNanoseconds = f->birthNanoseconds;
    h.check = entryCheck(h, buf);
    // the page, the header, and last its mark: a process killed before the mark leaves no
    // entry, one killed after it a whole one
    _Atomic uint32_t *mark = (_Atomic uint32_t *)(void *)at;
    atomic_store_explicit(mark, 0, memory_order_relaxed);
    memcpy(at + kHeaderSize, buf, n);
    memcpy(at + sizeof h.magic, (const char *)&h + sizeof h.magic, sizeof h - sizeof h.magic);
    atomic_store_explicit(mark, kMagic, memory_order_release);
    const ssize_t written = realPwrite(fd, buf, n, offset);
    const int writeError = errno;
    // the page is written (or its write failed while the process lives on): no mark stays
    atomic_store_explicit(mark, 0, memory_order_release);
    pthread_mutex_lock(&f->mutex);
    f->busy &= ~(1u << slot);
    pthread_cond_signal(&f->freed);
    pthread_mutex_unlock(&f->mutex);
    errno = writeError;
    return written;
}

static ssize_t interposedWrite(int fd, const void *buf, size_t n, off_t offset)
{
    struct dbfile *f = fd >= 0 && fd < kMaxDescriptor ? atomic_load_explicit(&g_byDescriptor[fd], memory_order_acquire) : NULL;
    if (f && isPageWrite(n, offset))
        return journaledWrite(f, fd, buf, n, offset);
    return realPwrite(fd, buf, n, offset);
}

static int interposedOpen(const char *path, int flags, mode_t mode)
{
    const int fd = realOpen(path, flags, mode);
    if (fd >= 0 && (flags & O_ACCMODE) != O_RDONLY && (flags & O_PATH) == 0 && isDatabasePath(path))
        track(fd, path);
    return fd;
}

// ---------------------------------------------------------------------------------------------
// The interposed calls

PJ_EXPORT int open64(const char *path, int flags, ...)
{
    mode_t mode = 0;
    if ((flags & O_CREAT) || (flags & O_TMPFILE) == O_TMPFILE) {
        va_list args;
        va_start(args, flags);
        mode = (mode_t)va_arg(args, int);
        va_end(args);
    }
    return interposedOpen(path, flags, mode);
}

PJ_EXPORT ssize_t pwrite64(int fd, const void *buf, size_t n, off_t offset)
{
    return interposedWrite(fd, buf, n, offset);
}

// The C library's open and pwrite are the same calls as open64 and pwrite64 (a 64-bit off_t).
_Static_assert(sizeof(off_t) == 8, "open and pwrite are open64 and pwrite64");
PJ_EXPORT int open(const char *path, int flags, ...) __attribute__((alias("open64")));
PJ_EXPORT ssize_t pwrite(int fd, const void *buf, size_t n, off_t offset) __attribute__((alias("pwrite64")));

// A descriptor put over a database file's ends that file's descriptor.
PJ_EXPORT int dup2(int from, int to)
{
    pthread_once(&g_resolved, resolve);
    const int fd = g_dup2 ? g_dup2(from, to) : (int)syscall(SYS_dup2, from, to);
    if (fd >= 0 && from != to && to < kMaxDescriptor && atomic_load_explicit(&g_byDescriptor[to], memory_order_acquire))
        untrack(to);
    return fd;
}

PJ_EXPORT int dup3(int from, int to, int flags)
{
    pthread_once(&g_resolved, resolve);
    const int fd = g_dup3 ? g_dup3(from, to, flags) : (int)syscall(SYS_dup3, from, to, flags);
    if (fd >= 0 && to >= 0 && to < kMaxDescriptor && atomic_load_explicit(&g_byDescriptor[to], memory_order_acquire))
        untrack(to);
    return fd;
}

PJ_EXPORT int close(int fd)
{
    if (fd >= 0 && fd < kMaxDescriptor && atomic_load_explicit(&g_byDescriptor[fd], memory_order_acquire))
        untrack(fd);
    return realClose(fd);
}

// ---------------------------------------------------------------------------------------------
// For the program

PJ_EXPORT int kx_pagejournal_recover(const char *path)
{
    char journalPath[PATH_MAX];
    if (!path || journalPathOf(path, journalPath) != 0) {
        errno = ENAMETOOLONG;
        return -1;
    }
    if (access(journalPath, F_OK) != 0)
        return errno == ENOENT ? 0 : -1;
    const int db = realOpen(path, O_RDWR | O_CLOEXEC, 0);
    if (db < 0)
        return -1;
    struct stat st;
    int result = -1;
    if (fstat(db, &st) == 0) {
        pthread_mutex_lock(&g_mutex);
        struct dbfile *mine = fileOf(&st);
        const int held = mine && mine->opened > 0;
        pthread_mutex_unlock(&g_mutex);
        const int j = held ? -1 : takeJournal(journalPath, &st, 0);
        if (held || (j < 0 && errno == EBUSY)) {
            result = 1;
        } else if (j < 0) {
            result = errno == ENOENT ? 0 : -1;
        } else {
            result = writeBack(j, db, &st);
            if (result == 0)
                (void)unlink(journalPath);
            realClose(j);
        }
    }
    const int saved = errno;
    realClose(db);
    errno = saved;
    return result;
}

PJ_EXPORT int kx_pagejournal_prepare(const char *path)
{
    char journalPath[PATH_MAX];
    struct stat st;
    if (!path || journalPathOf(path, journalPath) != 0) {
        errno = ENAMETOOLONG;
        return -1;
    }
    if (stat(path, &st) != 0)
        return -1;
    const int j = makeJournal(journalPath, &st);
    if (j < 0)
        return errno == EEXIST ? 0 : -1;
    realClose(j);
    return 0;
}

PJ_EXPORT const char *kx_pagejournal_library(void)
{
    static char path[PATH_MAX];
    Dl_info info;
    if (path[0] == 0 && dladdr((void *)&kx_pagejournal_library, &info) && info.dli_fname) {
        char *full = realpath(info.dli_fname, NULL);
        if (full && strlen(full) < sizeof path)
            strcpy(path, full);
        free(full);
    }
    return path[0] ? path : NULL;
}
