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
// This library stands between the engine and the system: before a page of a database file
// (".fdb", opened for writing) goes to the file, its image is copied into the file's page
// journal beside it ("<file>.seitenjournal", mapped into memory) and marked, and the mark is
// taken off again once the page is written. A process killed in between leaves the mark; the
// next process that opens the database file for writing (the engine at its opening, whichever
// program or server it runs in) writes every marked image to its place before the engine reads
// a page, and a page is whole again. A copy killed before its mark leaves no entry: its page was
// not touched yet.
//
// One process writes a database file at a time (the engine's own rule): it holds an exclusive
// flock on the journal while it has the file open, and only a process that gets that lock
// writes the marked images back. A clean last close removes the journal. The journal has the
// database file's mode and group: it holds the same pages, encrypted where the file is.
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

// The path of this library as it was loaded, for LD_PRELOAD; NULL when unknown.
const char *kx_pagejournal_library(void);

#ifdef __cplusplus
}
#endif
