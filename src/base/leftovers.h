#pragma once
// What a program run leaves behind when it is killed, and its removal at the next start.
//
// Temporary folders and files of a run in the system's temporary folder (the staging of an
// import, the work folder of a backup, a print preview's spool) are named
// "kornalis-<kind>-<pid>-s<start>-XXXXXX" (RunTempTemplate): <kind> one of the program's own
// kinds, <pid> the process and <start> the moment it started (clock ticks after the system's
// start), so that a later process that got the same id is never taken for the run, and XXXXXX
// six random letters or digits. A name the user gives a file of his own never has this form.
//
// Everything else a run writes for a moment (the file writer's ".<name>.kx-XXXXXX" beside its
// target, a settings file's work folder and its lock file) is noted in the run's list
// "kornalis-liste-<pid>-s<start>" in the temporary folder before it is created and forgotten
// once it is gone. The list, a file of the user's alone that begins with its own first line,
// also keeps what the file writer must finish or undo when the run is killed half-way: a file
// with several names (hard links) written in its place, and files put in place together.
// The list goes when nothing of the run is noted any more.
//
// Whether a run still works is read from its life file "kornalis-lauf-<pid>-s<start>": made in
// the temporary folder before anything else of the run lies there and held locked (flock) while
// the run lives, removed when it ends normally. A process number alone says nothing of a program
// in another PID namespace (a container, a sandbox) that shares the temporary folder; the lock of
// the file is the same for everybody. A run of an earlier version, without one, is told by its
// process number and start.
//
// At the next start RemoveLeftoversOfEndedRuns acts for every run of the user whose process
// ended: it finishes or undoes the writing the run's list names, removes the temporary files and
// folders it names, frees its lock files, and removes the run's temporary folders and files of
// the form above. What a run that still works holds is never touched, nor anything else.

#include <QtCore/QString>
#include <QtCore/QStringList>

// "<temporary folder>/kornalis-<kind>-<pid>-s<start>-XXXXXX": the template for a QTemporaryDir
// or a QTemporaryFile of this run; kind is one of "import", "sicherung", "bkp", "lernfelder",
// "vorschau", "download", "druck", "sperren" (the database engine's lock folder of the run).
QString RunTempTemplate(const QString &kind);

// Notes a temporary file or folder of this run (outside its temporary folders) before it is
// created, and forgets it again once it is renamed or removed. Only names of the file writer's
// form (".<name>.kx-XXXXXX") are ever removed for an ended run.
void NoteRunTempFile(const QString &path);
void ForgetRunTempFile(const QString &path);

// Notes a lock file (QLockFile) before it is taken, and forgets it once it is given back. An
// ended run's lock file is removed at the next start unless a living process holds it.
void NoteRunLockFile(const QString &path);
void ForgetRunLockFile(const QString &path);

// What the file writer notes while it replaces files (base/filewriter.h, base/fileswap.h).
namespace kxrun {
// A new group of files put in place together (never 0; 0 stands for a file on its own).
int NewGroup();
// A target written in its place: `fresh` holds the new content whole (synced), `old` the old
// content. An ended run's unfinished write is finished from `fresh` (its group was done, or it
// had none) or undone from `old` (its group was not done).
void NoteInPlace(int group, const QString &target, const QString &fresh, const QString &old);
// The write in place is over (written, or the old content is back).
void InPlaceFinished(const QString &target);
// A move of a group: the target is set aside as `aside` (empty when there is no target yet),
// then `staged` takes its name.
void NoteMove(int group, const QString &staged, const QString &target, const QString &aside);
// The group's new files stay (the files set aside may go); then the group is over.
void GroupDone(int group);
void GroupEnded(int group);
// Writes the content of `from` over `target` in its place (the same file: all its names see the
// new content), with the room for it taken first; false with the system's error number.
bool CopyIntoPlace(const QString &from, const QString &target, int *systemError);
} // namespace kxrun

// Acts for the ended runs of this user (see above) in the system's temporary folder, or in
// tempDir when it is given; returns the files and folders it removed. It also removes the
// copies of settings files that earlier versions of the program made in the shared-memory folder
// (or the temporary folder) and left when they were killed: "kornalis-einstellungen-XXXXXX",
// its "-pruefen" link and their lock and save files, of this user. They hold what the settings
// held (a password's hash); no version of today makes them, and a version that did fails its
// save when its copy is gone, so none of them is still needed.
QStringList RemoveLeftoversOfEndedRuns(const QString &tempDir = QString(),
                                       const QString &sharedMemoryDir = QStringLiteral("/dev/shm"));
