#pragma once
// Whole pages for the engine's database files, also when its process is killed while it writes
// one (plain C, no Qt; loaded into every process that runs the engine on a school file).
//
// The kernel copies a write into its page cache one memory page (4 KiB) at a time and stops
// between two of them when the process is being killed: a database page of 16 KiB written by a
// process killed at that instant is left with its first part new and the rest old. Firebird
// keeps no copy of a page it writes, so such a page stays: rows whose heads point at versions
// the new part no longer holds ("Chain for record ... is broken", "cannot find record back
// version"), an index page half of one state and half of another. A school then no longer
// opens.
//
// The machine going down while the engine writes a page (a pulled plug, a power failure, a
// laptop that runs dry) does the same: a disk promises whole writes of 4 KiB or 512 bytes, not of
// a page of 16 KiB, and keeps what the kernel had written of it.
//
// This library stands between the engine and the system: before a page of a database file
// (".fdb", opened for writing) goes to the file, its image goes into the file's page journal
// beside it ("<file>.seitenjournal"), in one write with a header that names the page's place,
// a sequence number, the writes running at that moment, a check of each sector the file held at
// that place before the write, and a check of it all. Where the engine writes the file through
// to the disk (its forced writes, O_DSYNC), the image is on the disk (written with RWF_DSYNC)
// before the page's own write begins: one more synced write for each page. The next process
// that opens the database file for writing (the engine at its opening, whichever program or
// server it runs in, whichever user who may write the school) writes the images of the writes
// that may have been cut short to their places before the engine reads a page, and every page
// is whole again: the last entry whose check holds and the writes that were running when it
// began (see currentEntries in pagejournal.c). An image goes back only where each sector of the
// page is as the write left it or as the file held it before: a page written after the image
// was taken (by whoever opened the school meanwhile, by an engine without this library) is
// never set back. An entry cut short itself fails its check: its page was not touched yet.
//
// One process writes a database file at a time (the engine's own rule): it holds an exclusive
// flock on the journal while it has the file open, and only a process that gets that lock, while
// no engine of another process holds its lock on the database file, writes the images back. A
// clean last close removes the journal (or empties it where the folder does not let it be
// removed). The journal has the database file's mode and group (where the user cannot give it
// that group, the user's own group gets no right to it): it holds the same pages, encrypted
// where the file is. Nothing but a journal of this library that only users who may
// write the database file may change (its owner, the superuser, this user, a member of its group
// where the group may write it) is ever written or used: a file of more than one name (a link to
// the school file or to another file), the database file itself, a file of a user who may not
// write the school, or one that is not a journal stays as it is, and the database file is
// written without a journal (kx_pagejournal_protection says why). A journal that cannot get its
// room (a full disk) is taken back at once.
//
// The interposed calls are open, open64, pwrite, pwrite64, close, dup2 and dup3: the program's
// executables link the library before the C library, and the network-share tool's server gets
// it through LD_PRELOAD (kx_pagejournal_library()).

#ifdef __cplusplus
extern "C" {
#endif

// The name of a database file's page journal is the file's name with this ending.
#define KX_PAGEJOURNAL_SUFFIX ".seitenjournal"

// Writes back what a killed process left in the page journal of the database file at `path`
// and removes the journal, unless a live process has the file open for writing. 0: done (or
// nothing to do), 1: a live process has the file, -1: failed (errno says why).
int kx_pagejournal_recover(const char *path);

// Creates the page journal of the database file at `path` (the file's mode and group) unless
// it is there: for a process that may write the file but make no new file beside it (the
// confined share server). 0: there, -1: failed (errno says why).
int kx_pagejournal_prepare(const char *path);

// Whether the last process that had the database file at `path` open for writing ended without
// closing it: its journal is there, with its layout (an empty one never had a page), no live
// process has it, and it is one this library would use (above). 1 or 0.
int kx_pagejournal_left(const char *path);

// How this process writes the database file at `path`, which it has open for writing: with its
// page journal (KX_PAGEJOURNAL_PROTECTED), or without it, and why; `*error` (may be NULL) the
// system's error where there was one. -1 when this process does not have the file open for
// writing (a read-only school, or none at all).
#define KX_PAGEJOURNAL_PROTECTED 0
// Another file is in the journal's place that is never used: a journal of a user who may not
// write the school, a link, a folder, a file that is no journal, one this user may not read, or
// one this user may not write in a folder that does not let it be replaced.
#define KX_PAGEJOURNAL_IN_THE_WAY 1
// This user may not make a file in the database file's folder.
#define KX_PAGEJOURNAL_FOLDER_CLOSED 2
// The disk has no room for the journal.
#define KX_PAGEJOURNAL_NO_ROOM 3
// Anything else (`*error`).
#define KX_PAGEJOURNAL_FAILED 4
int kx_pagejournal_protection(const char *path, int *error);

// The size of a journal, for messages about its room.
#define KX_PAGEJOURNAL_BYTES 1355776

// For the benchmarks that show what the images on the disk cost: 0 writes them without waiting
// for the disk (as for a file without forced writes), 1 (the default) through to it.
void kx_pagejournal_set_synced_images(int on);

// The path of this library as it was loaded, for LD_PRELOAD; NULL when unknown.
const char *kx_pagejournal_library(void);

#ifdef __cplusplus
}
#endif
