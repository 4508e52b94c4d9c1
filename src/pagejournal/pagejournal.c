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
#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/uio.h>
#include <unistd.h>

#define PJ_EXPORT __attribute__((visibility("default")))

// The journal's layout: a file header, then a ring of slots, each an entry's header and room for
// the largest page. The write with sequence number s takes slot s % kSlots; at most
// kMostInFlight writes run at once, fewer than there are slots (see currentEntries).
enum {
    kFileHeaderSize = 4096,
    kSlots = 40,
    kMostInFlight = 32,
    kEntryHeaderSize = 1024,
    kMaxPage = 32768,
    // the file keeps whole what it writes in parts of this size: a disk's sector
    kSector = 512,
    kStride = kEntryHeaderSize + kMaxPage,
    kJournalSize = kFileHeaderSize + kSlots * kStride,
    kMaxDescriptor = 16384,
    // the journal of the second release: the same ring with entry headers of 512 bytes that
    // keep nothing of what the file held before the write
    kSecondEntryHeaderSize = 512,
    kSecondStride = kSecondEntryHeaderSize + kMaxPage,
    // the journal of the first release: 32 slots of a 64-byte header and a page, no file header;
    // an entry was in flight while its mark (the magic) was set
    kOldSlots = 32,
    kOldHeaderSize = 64,
    kOldStride = kOldHeaderSize + kMaxPage,
    kOldJournalSize = kOldSlots * kOldStride,
};
static const uint32_t kMagic = 0x4a50584bu; // "KXPJ"
static const uint32_t kOldVersion = 1;
static const uint32_t kSecondVersion = 2;
static const uint32_t kVersion = 3;
static const char kFileMagic[8] = {'K', 'X', 'P', 'J', 'O', 'U', 'R', 'N'};

struct fileheader
{
    char magic[8];
    uint32_t version;
    uint32_t slots;
    uint32_t stride;
    uint32_t entryHeaderSize;
    uint64_t check; // of the header with check 0
};

struct header
{
    uint32_t magic;
    uint32_t length;
    uint64_t sequence;
    uint64_t offset;
    uint64_t check; // of the entry's header with check 0, then the page
    uint64_t device;
    uint64_t inode;
    // when the file was made: an inode number is handed out again once its file is deleted
    // (a school put back from a backup), the time of birth is not (0 where the file system
    // keeps none)
    int64_t birthSeconds;
    uint32_t birthNanoseconds;
    uint32_t version;
};
_Static_assert(sizeof(struct header) == 64, "the header's size is part of the file's layout");

// An entry's header: the page's place and identity, the writes that were running when it was
// made (their sequence numbers), and what the file held at the page's place before the write: a
// check of each of its sectors. The second release's header ends after `inFlight` (its
// `beforeKnown` is 0).
struct entryheader
{
    struct header h;
    uint32_t inFlightCount;
    uint32_t beforeKnown; // 1: `before` holds the checks of the sectors before the write
    uint64_t inFlight[kMostInFlight];
    uint64_t before[kMaxPage / kSector];
    char padding[kEntryHeaderSize - sizeof(struct header) - 8 - 8 * kMostInFlight - 8 * (kMaxPage / kSector)];
};
_Static_assert(sizeof(struct entryheader) == kEntryHeaderSize, "an entry's header fills its place");
_Static_assert(offsetof(struct entryheader, before) <= kSecondEntryHeaderSize,
               "the second release's entry header is the start of this one");
_Static_assert(kJournalSize == KX_PAGEJOURNAL_BYTES, "the journal's size as the header names it");

// A database file this process has open for writing.
struct dbfile
{
    dev_t device;
    ino_t inode;
    int64_t birthSeconds;
    uint32_t birthNanoseconds;
    int journal;  // -1: none (see gap)
    int gap;      // why there is none (KX_PAGEJOURNAL_...), with the system's error in gapError
    int gapError;
    int durable;  // the journal's room and name are on the disk (synced)
    int opened;   // descriptors of this process on the file
    char journalPath[PATH_MAX];
    pthread_mutex_t mutex;
    pthread_cond_t freed;
    uint32_t inFlight;           // writes running
    uint64_t slotSequence[kSlots]; // the sequence number of the write running in each slot, 0: free
    uint64_t sequence;
    struct dbfile *next;
};

static pthread_mutex_t g_mutex = PTHREAD_MUTEX_INITIALIZER; // the list and the table
static struct dbfile *g_files;                               // never freed: a writer may still look
static struct dbfile *_Atomic g_byDescriptor[kMaxDescriptor];
// the descriptor writes through to the disk (O_DSYNC, the engine's forced writes)
static _Atomic unsigned char g_syncedDescriptor[kMaxDescriptor];
static atomic_int g_syncImages = 1;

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

// Writes an entry's header and its page in one call, through to the disk when `synced`: the
// image is on the disk before the page's own write begins.
static int writeEntry(int journal, const struct entryheader *e, const void *page, size_t n, off_t at, int synced)
{
    struct iovec parts[2] = {{(void *)e, sizeof *e}, {(void *)page, n}};
    const size_t total = sizeof *e + n;
    ssize_t done;
    do
        done = pwritev2(journal, parts, 2, at, synced ? RWF_DSYNC : 0);
    while (done < 0 && errno == EINTR);
    if (done < 0 && synced && (errno == EOPNOTSUPP || errno == EINVAL || errno == ENOSYS)) {
        // a kernel without the flag: the same write, then the file's data synced
        do
            done = pwritev(journal, parts, 2, at);
        while (done < 0 && errno == EINTR);
        if (done == (ssize_t)total && fdatasync(journal) != 0)
            return -1;
    }
    return done == (ssize_t)total ? 0 : -1;
}

// The folder of `path` (".", "/" or the part before the last slash).
static void folderOf(const char *path, char *folder)
{
    const char *slash = strrchr(path, '/');
    if (!slash) {
        strcpy(folder, ".");
    } else if (slash == path) {
        strcpy(folder, "/");
    } else {
        const size_t n = (size_t)(slash - path);
        memcpy(folder, path, n);
        folder[n] = 0;
    }
}

// Syncs the folder that holds `path`: a file made or removed there is then on the disk too.
static void syncFolderOf(const char *path)
{
    char folder[PATH_MAX];
    folderOf(path, folder);
    const int d = realOpen(folder, O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0);
    if (d < 0)
        return; // a confined server may not read the folder: whoever made the journal synced it
    (void)fsync(d);
    realClose(d);
}

// ---------------------------------------------------------------------------------------------
// Checksums
//
// The check of an entry tells whether its header and page are of one whole write: a journal
// write cut short (the process killed inside it, the machine down before it reached the disk)
// leaves a slot whose check fails. Four lanes of a multiply-and-rotate hash, a few microseconds
// for a page.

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

// The check of an entry whose header has `headerSize` bytes (the second release's are shorter).
static uint64_t entryCheck(struct entryheader e, const void *page, size_t headerSize)
{
    e.h.check = 0;
    return hashOf(hashOf(0, &e, headerSize), page, e.h.length);
}

// The check of a sector of a page as the file held it.
static uint64_t sectorCheck(const void *sector)
{
    return hashOf(2, sector, kSector);
}

static uint64_t oldEntryCheck(struct header h, const void *page)
{
    h.check = 0;
    return hashOf(hashOf(0, &h, sizeof h), page, h.length);
}

// The file header of this release's journal, or of the second release's (`second`).
static struct fileheader fileHeader(int second)
{
    struct fileheader f;
    memset(&f, 0, sizeof f);
    memcpy(f.magic, kFileMagic, sizeof f.magic);
    f.version = second ? kSecondVersion : kVersion;
    f.slots = kSlots;
    f.stride = second ? kSecondStride : kStride;
    f.entryHeaderSize = second ? kSecondEntryHeaderSize : kEntryHeaderSize;
    f.check = hashOf(1, &f, sizeof f);
    return f;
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
    // a page of 4 KiB lies in one memory page and one sector of the disk and is written whole
    // or not at all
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
// Whose file is in the journal's place

enum layout { kNotOurs, kEmpty, kCurrent, kSecond, kOld };

static int allZero(int fd, off_t size)
{
    static const char zeros[4096];
    char block[4096];
    for (off_t at = 0; at < size; at += (off_t)sizeof block) {
        const size_t n = (size_t)(size - at < (off_t)sizeof block ? size - at : (off_t)sizeof block);
        if (readAll(fd, block, n, at) != 0 || memcmp(block, zeros, n) != 0)
            return 0;
    }
    return 1;
}

// Whether everybody who may change the file `js` in the journal's place may write the database
// file (`dbStat`) as well: then the journal holds nothing they could not have written into the
// school itself, and whoever opens the school next writes it back. Those are the file's owner,
// its group where the group may write it, and everybody where everybody may. The owner may write
// the school when it is the school's owner, the superuser, this user (who opens the school for
// writing), or a member of the school's group where that group may write the school: the file is
// in that group, which only a member gives a file (or a folder that gives its own group to every
// file made in it, and that only the school's writers may fill: no folder everybody may write).
static int writersMayWriteSchool(const struct stat *js, const struct stat *dbStat, const struct stat *folder)
{
    const int schoolGroupWrites = (dbStat->st_mode & S_IWGRP) != 0;
    const int everybodyWritesSchool = (dbStat->st_mode & S_IWOTH) != 0;
    if ((js->st_mode & S_IWOTH) && !everybodyWritesSchool)
        return 0;
    if ((js->st_mode & S_IWGRP) && !everybodyWritesSchool && !(js->st_gid == dbStat->st_gid && schoolGroupWrites))
        return 0;
    if (js->st_uid == dbStat->st_uid || js->st_uid == 0 || js->st_uid == geteuid() || everybodyWritesSchool)
        return 1;
    return js->st_gid == dbStat->st_gid && schoolGroupWrites && folder && !(folder->st_mode & S_IWOTH);
}

// What the file in the journal's place is: a journal of this library (one with its file header,
// of this release or the second, the layout of the first release, or one whose making was cut
// short before its header: zeros only), or anything else, which is never written nor used. A
// journal is a plain file of one name, never the database file itself, that only users who may
// write the database file may change (writersMayWriteSchool; `folder`: the folder it is in, or
// NULL when that cannot be looked at).
static enum layout layoutOf(int j, const struct stat *js, const struct stat *dbStat, const struct stat *folder)
{
    if (!S_ISREG(js->st_mode) || js->st_nlink != 1 || !writersMayWriteSchool(js, dbStat, folder) ||
        (js->st_dev == dbStat->st_dev && js->st_ino == dbStat->st_ino))
        return kNotOurs;
    if (js->st_size == 0)
        return kEmpty;
    struct fileheader f;
    if (js->st_size >= (off_t)sizeof f && readAll(j, &f, sizeof f, 0) == 0 &&
        memcmp(f.magic, kFileMagic, sizeof f.magic) == 0) {
        for (int second = 0; second <= 1; ++second) {
            const struct fileheader expected = fileHeader(second);
            if (memcmp(&f, &expected, sizeof f) == 0)
                return second ? kSecond : kCurrent;
        }
        return kNotOurs;
    }
    if (js->st_size == kOldJournalSize)
        return kOld;
    return js->st_size <= kJournalSize && allZero(j, js->st_size) ? kEmpty : kNotOurs;
}

// The folder of `path` looked at; NULL when it cannot be.
static const struct stat *folderStat(const char *path, struct stat *out)
{
    char folder[PATH_MAX];
    folderOf(path, folder);
    return stat(folder, out) == 0 ? out : NULL;
}

// ---------------------------------------------------------------------------------------------
// Writing back what a killed process or a machine that went down left

struct found
{
    struct entryheader e;
    char *page;
};

// Pages read from or written to the database file sit on a memory page's start: a descriptor of
// the file the engine opened with O_DIRECT (a page cache of its own of a size that turns the
// system's off) takes nothing else.
enum { kBufferAlignment = 4096 };

static char *pageBuffer(size_t n)
{
    return aligned_alloc(kBufferAlignment, (n + kBufferAlignment - 1) / kBufferAlignment * kBufferAlignment);
}

static int bySequence(const void *a, const void *b)
{
    const uint64_t x = ((const struct found *)a)->e.h.sequence, y = ((const struct found *)b)->e.h.sequence;
    return x < y ? -1 : x > y;
}

static int sameFile(const struct header *h, const struct stat *dbStat, int64_t birthSeconds, uint32_t birthNanoseconds)
{
    return isPageWrite(h->length, (off_t)h->offset) && h->device == (uint64_t)dbStat->st_dev &&
           h->inode == (uint64_t)dbStat->st_ino && h->birthSeconds == birthSeconds &&
           h->birthNanoseconds == birthNanoseconds;
}

// The ring's slots of a journal of this release or of the second (`second`).
static off_t slotAt(long slot, int second)
{
    return kFileHeaderSize + (off_t)slot * (second ? kSecondStride : kStride);
}

// Reads the entry of slot `slot` whose check holds; 0 when there is none.
static int readEntry(int journal, long slot, int second, struct found *out)
{
    const off_t at = slotAt(slot, second);
    const size_t headerSize = second ? kSecondEntryHeaderSize : kEntryHeaderSize;
    memset(&out->e, 0, sizeof out->e);
    out->page = NULL;
    if (readAll(journal, &out->e, headerSize, at) != 0 || out->e.h.magic != kMagic ||
        out->e.h.version != (second ? kSecondVersion : kVersion) || out->e.h.sequence % kSlots != (uint64_t)slot ||
        out->e.inFlightCount > kMostInFlight || !isPageWrite(out->e.h.length, (off_t)out->e.h.offset) ||
        (second && out->e.beforeKnown != 0))
        return 0;
    out->page = pageBuffer(out->e.h.length);
    if (out->page && readAll(journal, out->page, out->e.h.length, at + (off_t)headerSize) == 0 &&
        entryCheck(out->e, out->page, headerSize) == out->e.h.check)
        return 1;
    free(out->page);
    out->page = NULL;
    return 0;
}

// The entries of a journal of this release (or of the second: `second`) to write back, in
// `replay`; their number.
//
// An entry is written (and, where the file is written through to the disk, synced) before its
// page's write begins, and its slot is taken again only by the write kSlots later, once this
// one has ended; at most kMostInFlight < kSlots writes run at once. So the entry of the highest
// sequence number whose check holds (M) is the last write whose image reached the journal: any
// write after it never began its page. M's header names the writes that were running when it
// began; every other write before it had ended, its page was whole on the file (synced where the
// file is), and a later write of the same page by this writer (the engine writes a page once at
// a time) would have begun after M. So M and those running writes whose entries are whole are
// the writes that may have been cut short, and nothing else; whether each one's image still
// belongs on the file is for pageState to tell.
static int currentEntries(int journal, int second, struct found *replay, uint64_t *highest)
{
    *highest = 0;
    // the highest sequence number of an entry whose check holds
    struct found last = {0};
    int haveLast = 0;
    for (long s = 0; s < kSlots; ++s) {
        struct header h;
        if (readAll(journal, &h, sizeof h, slotAt(s, second)) != 0 || h.magic != kMagic)
            continue;
        if (h.sequence > *highest)
            *highest = h.sequence; // numbers go on from here, also past an entry of another file
        if (haveLast && h.sequence <= last.e.h.sequence)
            continue;
        struct found f;
        if (!readEntry(journal, s, second, &f))
            continue;
        free(last.page);
        last = f;
        haveLast = 1;
    }
    if (!haveLast)
        return 0;
    int count = 0;
    for (uint32_t i = 0; i < last.e.inFlightCount; ++i) {
        const uint64_t sequence = last.e.inFlight[i];
        struct found f;
        if (sequence < last.e.h.sequence && readEntry(journal, (long)(sequence % kSlots), second, &f)) {
            if (f.e.h.sequence == sequence)
                replay[count++] = f;
            else
                free(f.page);
        }
    }
    replay[count++] = last;
    return count;
}

// The entries of a journal of the first release: every marked entry was running.
static int oldEntries(int journal, struct found *replay, uint64_t *highest)
{
    int count = 0;
    *highest = 0;
    for (long s = 0; s < kOldSlots; ++s) {
        struct header h;
        if (readAll(journal, &h, sizeof h, (off_t)s * kOldStride) != 0 || h.magic != kMagic || h.version != kOldVersion ||
            !isPageWrite(h.length, (off_t)h.offset))
            continue;
        char *page = pageBuffer(h.length);
        if (page && readAll(journal, page, h.length, (off_t)s * kOldStride + kOldHeaderSize) == 0 &&
            oldEntryCheck(h, page) == h.check) {
            memset(&replay[count].e, 0, sizeof replay[count].e);
            replay[count].e.h = h;
            replay[count].page = page;
            ++count;
            if (h.sequence > *highest)
                *highest = h.sequence;
        } else {
            free(page);
        }
    }
    return count;
}

// Reads `n` bytes of the file at `offset`; what lies beyond the file's end reads as zeros (a
// page the file has not reached yet). -1 on a failure.
static int readPage(int fd, char *out, size_t n, off_t offset)
{
    size_t done = 0;
    while (done < n) {
        const ssize_t got = pread(fd, out + done, n - done, offset + (off_t)done);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return -1;
        if (got == 0)
            break;
        done += (size_t)got;
    }
    memset(out + done, 0, n - done);
    return 0;
}

enum pageState { kImageBelongs, kImageThere, kWrittenSince };

// What the database file holds at the place of the entry `f` now. Each sector as the entry's
// write left it or as the file held it before that write: the write was cut short (or never
// reached the disk), and the image belongs there. Every sector as the write left it: the page is
// whole. Anything else: the page was written after the image was taken (by this writer, by
// whoever opened the school after it was killed, by an engine without this library), and the
// image never goes over it. An entry that keeps nothing of what the file held (of an earlier
// release) is written back unless the page is whole. -1 when the file cannot be read.
static int pageState(int db, const struct found *f, char *onFile)
{
    const size_t n = f->e.h.length;
    if (readPage(db, onFile, n, (off_t)f->e.h.offset) != 0)
        return -1;
    if (memcmp(onFile, f->page, n) == 0)
        return kImageThere;
    if (f->e.h.version != kVersion)
        return kImageBelongs;
    if (!f->e.beforeKnown)
        return kWrittenSince; // nothing to tell a later write by
    for (size_t at = 0; at < n; at += kSector) {
        if (memcmp(onFile + at, f->page + at, kSector) != 0 && sectorCheck(onFile + at) != f->e.before[at / kSector])
            return kWrittenSince;
    }
    return kImageBelongs;
}

// Writes what the journal `journal` (of layout `layout`) holds for the database file `db` (the
// file of `dbStat`) to its places where it still belongs there (pageState), syncs the file, and,
// with `clear`, takes the entries out of the journal (synced: no entry of before may ever be
// written again over what comes now). Images of another file (a school put back from a backup
// has a new inode) are dropped. `*sequence` is the highest sequence number the journal held.
static int writeBack(int journal, enum layout layout, int db, const struct stat *dbStat, int clear, uint64_t *sequence)
{
    *sequence = 0;
    if (layout != kCurrent && layout != kSecond && layout != kOld)
        return 0;
    int64_t birthSeconds;
    uint32_t birthNanoseconds;
    birthOf(db, &birthSeconds, &birthNanoseconds);
    struct found *replay = malloc(sizeof(struct found) * (kMostInFlight + kOldSlots + 1));
    char *onFile = pageBuffer(kMaxPage);
    if (!replay || !onFile) {
        free(replay);
        free(onFile);
        errno = ENOMEM;
        return -1;
    }
    const int count = layout == kOld ? oldEntries(journal, replay, sequence)
                                     : currentEntries(journal, layout == kSecond, replay, sequence);
    qsort(replay, (size_t)count, sizeof replay[0], bySequence);
    int result = 0;
    int written = 0;
    for (int i = 0; i < count; ++i) {
        if (result == 0 && sameFile(&replay[i].e.h, dbStat, birthSeconds, birthNanoseconds)) {
            const int state = pageState(db, &replay[i], onFile);
            if (state < 0) {
                result = -1;
            } else if (state == kImageBelongs) {
                if (writeAll(db, replay[i].page, replay[i].e.h.length, (off_t)replay[i].e.h.offset) != 0)
                    result = -1;
                ++written;
            }
        }
        free(replay[i].page);
    }
    free(replay);
    free(onFile);
    if (result == 0 && written > 0 && fdatasync(db) != 0)
        result = -1;
    if (result != 0 || !clear)
        return result; // (on a failure the entries stay: the next opening tries again)
    // the entries out of the journal (their marks only), on the disk before the engine writes
    // again
    const uint32_t none = 0;
    int cleared = 0;
    const long slots = layout == kOld ? kOldSlots : kSlots;
    for (long s = 0; s < slots; ++s) {
        const off_t at = layout == kOld ? (off_t)s * kOldStride : slotAt(s, layout == kSecond);
        uint32_t magic = 0;
        if (readAll(journal, &magic, sizeof magic, at) == 0 && magic == kMagic) {
            if (writeAll(journal, &none, sizeof none, at) != 0)
                return -1;
            cleared = 1;
        }
    }
    if (cleared && fdatasync(journal) != 0)
        return -1;
    return 0;
}

// ---------------------------------------------------------------------------------------------
// Taking the journal

// Makes the journal of a database file: as open as the file, no more (the creation took the
// umask off), in the file's group where the user may give it (else in the user's own group, which
// gets nothing: its members need not be the file's writers); -1 with EEXIST when it is there.
static int makeJournal(const char *journalPath, const struct stat *dbStat)
{
    const int j = realOpen(journalPath, O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, dbStat->st_mode & 0600);
    if (j >= 0) {
        const int sameGroup = fchown(j, (uid_t)-1, dbStat->st_gid) == 0;
        (void)!fchmod(j, dbStat->st_mode & (sameGroup ? 0666 : 0606));
    }
    return j;
}

// Why a process writes its database file without a journal it took: it could not write it back
// or give it its room (a full disk, or another failure).
static int gapOfWriting(int error)
{
    return error == ENOSPC || error == EDQUOT ? KX_PAGEJOURNAL_NO_ROOM : KX_PAGEJOURNAL_FAILED;
}

// Why a process writes its database file without a journal (pagejournal.h), from the error of a
// failed making (`making`) or opening of the journal.
static int gapOf(int error, int making)
{
    if (gapOfWriting(error) == KX_PAGEJOURNAL_NO_ROOM)
        return KX_PAGEJOURNAL_NO_ROOM;
    if (making && (error == EACCES || error == EPERM || error == EROFS))
        return KX_PAGEJOURNAL_FOLDER_CLOSED;
    if (!making && (error == EACCES || error == EPERM || error == ELOOP || error == EISDIR || error == ENXIO ||
                    error == ENOTDIR))
        return KX_PAGEJOURNAL_IN_THE_WAY;
    return KX_PAGEJOURNAL_FAILED;
}

// Opens (or makes) the journal of a database file and takes its lock; -1 when a live process
// has it (EBUSY), when something else is in its place (EPERM) or none can be had, with `*gap`
// saying why the file goes without it. `*made`: this call made it; `*layout`: what it holds;
// `*readOnly`: this user may read the journal but not write it (one another user who may write
// the school made without the right for its group to write it).
static int takeJournal(const char *journalPath, const struct stat *dbStat, int mayCreate, int *made, enum layout *layout,
                       int *readOnly, int *gap)
{
    *made = 0;
    *readOnly = 0;
    *gap = KX_PAGEJOURNAL_FAILED;
    for (int attempt = 0; attempt < 4; ++attempt) {
        // (no O_NOATIME: a journal of another user)
        const int flags = O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY;
        int j = realOpen(journalPath, O_RDWR | flags, 0);
        int madeNow = 0, readOnlyNow = 0;
        if (j < 0 && errno == EACCES) {
            j = realOpen(journalPath, O_RDONLY | flags, 0);
            readOnlyNow = j >= 0;
            if (j < 0)
                errno = EACCES;
        }
        if (j < 0 && errno == ENOENT && mayCreate) {
            j = makeJournal(journalPath, dbStat);
            if (j < 0 && errno == EEXIST)
                continue;
            if (j < 0) {
                *gap = gapOf(errno, 1);
                return -1;
            }
            madeNow = 1;
        }
        if (j < 0) {
            *gap = gapOf(errno, 0);
            return -1;
        }
        struct stat js, now, folderSeen;
        const struct stat *folder = folderStat(journalPath, &folderSeen);
        if (fstat(j, &js) != 0) {
            *gap = gapOf(errno, 0);
            realClose(j);
            return -1;
        }
        // nothing but a journal of this library is ever written or locked: a link to the
        // database file would be locked against its engine
        if (layoutOf(j, &js, dbStat, folder) == kNotOurs) {
            if (madeNow)
                (void)unlink(journalPath);
            realClose(j);
            *gap = KX_PAGEJOURNAL_IN_THE_WAY;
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
        // what it holds now that no writer can change it
        if (fstat(j, &js) != 0 || (*layout = layoutOf(j, &js, dbStat, folder)) == kNotOurs) {
            realClose(j);
            *gap = KX_PAGEJOURNAL_IN_THE_WAY;
            errno = EPERM;
            return -1;
        }
        *made = madeNow;
        *readOnly = readOnlyNow;
        *gap = KX_PAGEJOURNAL_PROTECTED;
        return j;
    }
    errno = EAGAIN;
    return -1;
}

// Removes the journal at `path` when it is still the file `j` is open on; where the folder does
// not let this user remove it (a confined server, a folder only its owner may change), the
// journal is emptied instead: a journal without pages tells the next opening nothing of a
// writer that ended without closing.
static void removeJournal(int j, const char *path)
{
    struct stat js, now;
    if (fstat(j, &js) == 0 && stat(path, &now) == 0 && now.st_ino == js.st_ino && now.st_dev == js.st_dev &&
        unlink(path) != 0)
        (void)!ftruncate(j, 0);
}

// Gives the room of the current layout to the journal (written with zeros, not left as holes: a
// write into a hole of a full disk would fail) and its file header last, so that a journal cut
// short while it is made holds zeros only. A journal that cannot be made whole is taken back:
// removed when this opening made it, else emptied (the share tool's empty one, or one of an
// earlier release whose entries are written back).
static int prepareRoom(int j, enum layout layout, int made, const char *journalPath)
{
    struct stat js;
    if (fstat(j, &js) != 0)
        return -1;
    if (layout == kCurrent && js.st_size >= kJournalSize)
        return 0;
    static const char zeros[65536];
    int ok = 1;
    for (off_t at = 0; ok && at < kJournalSize; at += (off_t)sizeof zeros) {
        const size_t n = (size_t)(kJournalSize - at < (off_t)sizeof zeros ? kJournalSize - at : (off_t)sizeof zeros);
        ok = writeAll(j, zeros, n, at) == 0;
    }
    const struct fileheader f = fileHeader(0);
    if (ok)
        ok = writeAll(j, &f, sizeof f, 0) == 0;
    if (ok)
        return 0;
    const int saved = errno;
    if (made)
        removeJournal(j, journalPath);
    else
        (void)!ftruncate(j, 0);
    errno = saved;
    return -1;
}

// Gives the journal up after the last close of its file: removed (no write runs), then closed,
// which drops the lock.
static void dropJournal(struct dbfile *f)
{
    pthread_mutex_lock(&f->mutex);
    while (f->inFlight != 0)
        pthread_cond_wait(&f->freed, &f->mutex);
    const int j = f->journal;
    f->journal = -1;
    pthread_mutex_unlock(&f->mutex);
    if (j < 0)
        return;
    removeJournal(j, f->journalPath);
    realClose(j);
}

// Whether another process holds the engine's lock on the database file at `path`: an engine has
// it open now (the engine takes an flock on it; a Super engine an exclusive one, one of another
// mode a shared one), in whatever program, also one without this library. Its pages are its
// own: nothing is written back over them.
static int engineHoldsFile(const char *path)
{
    const int probe = realOpen(path, O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, 0);
    if (probe < 0)
        return 0;
    const int held = flock(probe, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
    realClose(probe); // (and with it the lock it took)
    return held;
}

// The journal of the database file open on `db` (of `dbStat`), at `journalPath`, taken for a
// writer of the file (made where there is none) with what a killed writer left in it written
// back first; -1 with `*gap` when there is none to be had. A journal this user may read but not
// write is written back and replaced by one of this user's own where the folder lets it.
static int takeOver(const char *journalPath, int db, const struct stat *dbStat, int *gap, uint64_t *sequence,
                    enum layout *layoutOut, int *madeOut)
{
    int made = 0, readOnly = 0;
    enum layout layout = kNotOurs;
    *sequence = 0;
    int j = takeJournal(journalPath, dbStat, 1, &made, &layout, &readOnly, gap);
    if (j < 0)
        return -1;
    if (writeBack(j, layout, db, dbStat, !readOnly, sequence) != 0) {
        *gap = gapOfWriting(errno);
        const int saved = errno;
        realClose(j);
        errno = saved;
        return -1;
    }
    if (readOnly) {
        // its images are on the file: out of the way, and one of this user's own in its place
        // (the lock on the removed one is held until then, so nobody writes it back meanwhile)
        if (unlink(journalPath) != 0) {
            realClose(j);
            *gap = KX_PAGEJOURNAL_IN_THE_WAY;
            errno = EACCES;
            return -1;
        }
        const uint64_t highest = *sequence;
        const int mine = takeJournal(journalPath, dbStat, 1, &made, &layout, &readOnly, gap);
        realClose(j);
        if (mine >= 0 && readOnly) {
            realClose(mine);
            *gap = KX_PAGEJOURNAL_IN_THE_WAY;
            errno = EACCES;
            return -1;
        }
        if (mine < 0)
            return -1;
        j = mine;
        *sequence = highest;
    }
    *layoutOut = layout;
    *madeOut = made;
    return j;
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
    const int flags = fcntl(fd, F_GETFL);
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
    if (f->opened == 0 && f->journal < 0) {
        f->gap = KX_PAGEJOURNAL_FAILED;
        f->gapError = 0;
        if (journalPathOf(path, f->journalPath) != 0) {
            f->gapError = ENAMETOOLONG;
        } else if (engineHoldsFile(path)) {
            // another process's engine has the file (this one's will be refused it): its journal
            // and its pages are its own
            f->gapError = EBUSY;
        } else {
            int made = 0;
            enum layout layout = kNotOurs;
            uint64_t sequence = 0;
            const int j = takeOver(f->journalPath, fd, &st, &f->gap, &sequence, &layout, &made);
            if (j < 0) {
                f->gapError = errno;
            } else if (prepareRoom(j, layout, made, f->journalPath) == 0) {
                f->journal = j;
                f->gap = KX_PAGEJOURNAL_PROTECTED;
                f->durable = 0;
                f->sequence = sequence;
                f->inFlight = 0;
                memset(f->slotSequence, 0, sizeof f->slotSequence);
            } else {
                // no journal to be had: the file is written as it would be without one
                f->gapError = errno;
                f->gap = gapOfWriting(errno);
                realClose(j);
            }
        }
    }
    ++f->opened;
    atomic_store_explicit(&g_syncedDescriptor[fd], (unsigned char)(flags >= 0 && (flags & O_DSYNC) != 0),
                          memory_order_relaxed);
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
    // for each write)
    const int synced = atomic_load_explicit(&g_syncedDescriptor[fd], memory_order_relaxed) &&
                       atomic_load_explicit(&g_syncImages, memory_order_relaxed);
    pthread_mutex_lock(&f->mutex);
    if (f->journal < 0) {
        pthread_mutex_unlock(&f->mutex);
        return realPwrite(fd, buf, n, offset);
    }
    if (synced && !f->durable) {
        // the first write through to the disk: the journal's room and its name there first
        if (fdatasync(f->journal) == 0) {
            syncFolderOf(f->journalPath);
            f->durable = 1;
        }
    }
    while (f->inFlight >= kMostInFlight || f->slotSequence[(f->sequence + 1) % kSlots] != 0)
        pthread_cond_wait(&f->freed, &f->mutex);
    const uint64_t sequence = ++f->sequence;
    const int slot = (int)(sequence % kSlots);
    struct entryheader e;
    memset(&e, 0, sizeof e);
    for (int s = 0; s < kSlots; ++s) {
        if (f->slotSequence[s] != 0)
            e.inFlight[e.inFlightCount++] = f->slotSequence[s];
    }
    f->slotSequence[slot] = sequence;
    ++f->inFlight;
    const int journal = f->journal;
    pthread_mutex_unlock(&f->mutex);

    e.h.magic = kMagic;
    e.h.version = kVersion;
    e.h.sequence = sequence;
    e.h.offset = (uint64_t)offset;
    e.h.length = (uint32_t)n;
    e.h.device = (uint64_t)f->device;
    e.h.inode = (uint64_t)f->inode;
    e.h.birthSeconds = f->birthSeconds;
    e.h.birthNanoseconds = f->birthNanoseconds;
    // what the file holds at the page's place before the write (from the cache, where the page
    // was read or written before): the next opening writes the image back only over that or a
    // part of the image, never over a page written after it (pageState)
    char before[kMaxPage] __attribute__((aligned(kBufferAlignment)));
    if (readPage(fd, before, n, offset) == 0) {
        e.beforeKnown = 1;
        for (size_t at = 0; at < n; at += kSector)
            e.before[at / kSector] = sectorCheck(before + at);
    }
    e.h.check = entryCheck(e, buf, sizeof e);
    // the image first, whole (and on the disk where the file's writes go through to it); a
    // journal that failed leaves the page written as it would be without one
    (void)writeEntry(journal, &e, buf, n, slotAt(slot, 0), synced);
    const ssize_t written = realPwrite(fd, buf, n, offset);
    const int writeError = errno;
    pthread_mutex_lock(&f->mutex);
    f->slotSequence[slot] = 0;
    --f->inFlight;
    pthread_cond_broadcast(&f->freed);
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
        const int open = mine && mine->opened > 0;
        pthread_mutex_unlock(&g_mutex);
        const int held = open || engineHoldsFile(path);
        int made = 0, readOnly = 0, gap = 0;
        enum layout layout = kNotOurs;
        const int j = held ? -1 : takeJournal(journalPath, &st, 0, &made, &layout, &readOnly, &gap);
        uint64_t sequence = 0;
        if (held || (j < 0 && errno == EBUSY)) {
            result = 1;
        } else if (j < 0) {
            // gone meanwhile, or not a journal (left as it is)
            result = errno == ENOENT || errno == EPERM ? 0 : -1;
        } else {
            // (one this user may not write keeps its entries where it cannot be removed: each
            // image goes only where it still belongs)
            result = writeBack(j, layout, db, &st, !readOnly, &sequence);
            if (result == 0)
                removeJournal(j, journalPath);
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
    syncFolderOf(journalPath); // the confined server may not sync the folder
    return 0;
}

PJ_EXPORT int kx_pagejournal_left(const char *path)
{
    char journalPath[PATH_MAX];
    struct stat st, js;
    if (!path || journalPathOf(path, journalPath) != 0 || stat(path, &st) != 0)
        return 0;
    const int j = realOpen(journalPath, O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY, 0);
    if (j < 0)
        return 0;
    // a writer had it (an empty one, or one cut short while it was made, never had a page);
    // a live writer holds its lock; anything but a journal is nobody's
    enum layout layout = kNotOurs;
    struct stat folderSeen;
    const struct stat *folder = folderStat(journalPath, &folderSeen);
    const int left = fstat(j, &js) == 0 &&
                     ((layout = layoutOf(j, &js, &st, folder)) == kCurrent || layout == kSecond || layout == kOld) &&
                     flock(j, LOCK_SH | LOCK_NB) == 0;
    realClose(j);
    return left;
}

PJ_EXPORT int kx_pagejournal_protection(const char *path, int *error)
{
    struct stat st;
    if (error)
        *error = 0;
    if (!path || stat(path, &st) != 0)
        return -1;
    pthread_mutex_lock(&g_mutex);
    const struct dbfile *f = fileOf(&st);
    int result = -1;
    if (f && f->opened > 0) {
        result = f->journal >= 0 ? KX_PAGEJOURNAL_PROTECTED : f->gap;
        if (error && f->journal < 0)
            *error = f->gapError;
    }
    pthread_mutex_unlock(&g_mutex);
    return result;
}

PJ_EXPORT void kx_pagejournal_set_synced_images(int on)
{
    atomic_store_explicit(&g_syncImages, on != 0, memory_order_relaxed);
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
