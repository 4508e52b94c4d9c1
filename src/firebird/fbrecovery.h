#pragma once
// What a process that ended without committing left in a database, cleaned up before anything can
// make it count.
//
// A transaction that a killed (or crashed, or switched off) process had not committed stays in the
// database as a dead transaction: the versions of the rows it wrote lie on their pages until a
// reader or a sweep removes them, and every reader skips them meanwhile. A sweep visits the data
// pages of every table, removes such versions and then moves the database's oldest interesting
// transaction past the dead ones: from then on every transaction below it counts as committed.
// Firebird 3 skips the data pages that the table's pointer page marks as swept, and a process
// that dies can leave a pointer page marking a page as swept whose rows were changed since (the
// page and its pointer page are written at different moments). The sweep then leaves the dead
// transaction's versions on that page, moves the oldest interesting transaction past it, and they
// become visible as if committed: half of a killed booking (a pupil's lending counter raised
// without its log row). Any sweep does so, the program's own and the one the engine starts by
// itself once enough transactions have passed.
//
// So before a process works on a school it is the first to open, it looks whether such a
// transaction is left (an attachment that collects nothing and starts no sweep). When one is,
// the engine's full validation runs first, with this process alone on the file: it corrects the
// pointer pages from their data pages; then the sweep removes the dead versions and moves the
// oldest interesting transaction on. Only then is the school opened for work. The engine's own
// sweep later finds nothing of the dead transaction left. A school file is open in one engine
// process at a time (fbengine.h), so nobody can die beside the cleanup; a process that dies
// during it leaves the same state for the next one.

#include <QtCore/QList>
#include <QtCore/QPair>
#include <QtCore/QString>
#include <QtCore/QStringList>

#include <functional>

namespace kx::db {

class FbConnection;

// Whether a transaction lies in the database below the oldest running one that neither committed
// nor runs (a process ended without committing it, or rolled back more than the engine undoes
// by itself). Runs two short read-only transactions on db.
bool FbDeadTransactionsLeft(FbConnection &db);

// Whether the last process that had the database file at `file` open for writing ended without
// closing it (killed, crashed): its page journal is still there (pagejournal.h; a clean close
// removes or empties it), of any user who may write the file. Such a process can also have died
// between a data page and its pointer page without leaving a transaction ("Pointer page ... bits
// {0x01 full} are not consistent with data page ... {0x05 full, swept}", "Data page ... is not in
// PP"), which only the validation of the cleanup corrects. False while another process has the file open (its journal is there).
bool FbWriterEndedWithoutClosing(const QString &file);

// The validation that corrects the pointer pages, then the sweep, of a database no attachment of
// this process has open (target: its path or an alias of the root). Throws FbError when the
// validation cannot run (another process has the file open); a sweep that fails is left to the
// next opening.
void FbCleanUpDeadTransactions(const QString &target);

// The indexes the engine's online validation finds corrupt, by the lines it printed: "Relation 130
// (BESTAND)" opens a table, "Index 3 (IX_BESTAND_BENUTZER)" names its indexes, "Error: Index 3 is
// corrupt ..." tells of one. Each as "TABLE" and "INDEX", without repeats.
QList<QPair<QString, QString>> CorruptIndexesIn(const QStringList &validationLines);

// After a cleanup: a process killed while it wrote an index can leave it half written (an entry
// whose row is gone, a page the engine cannot walk: "Index 3 is corrupt on page 200 ... in table
// BESTAND"). The school's rows are whole, so such an index is built anew from them, which loses
// nothing. db is attached to the database (target: its path or alias, for the validation). Returns
// the names of the indexes built anew; errors reach the caller.
QStringList FbMendCorruptIndexes(FbConnection &db, const QString &target);

// A local database file this process writes without its page journal (pagejournal.h): a crash,
// a kill or a power cut while a page is written can then leave the school damaged. `text` (rich
// text) says so in German, why, and what to change; `detail` the system's own text where there is
// one. Both empty while the file is written with its journal, and where this process does not
// have it open for writing (a read-only school, a network school).
struct FbCrashProtectionGap
{
    QString text;
    QString detail;
    bool isGap() const { return !text.isEmpty(); }
};
FbCrashProtectionGap FbCrashProtectionGapOf(const QString &file);

// Told before (true) and after (false) a cleanup runs: it reads the whole school and can take a
// while (the program shows a wait text).
void FbSetCleanUpNotice(std::function<void(bool running)> notice);

} // namespace kx::db
