#pragma once
// Work on rows that several desks change at the same time (a title's stock counters, a
// pupil's balance, a setting): run it in a transaction of its own and, when the engine
// reports an update conflict with another desk, run it again in a fresh transaction.
//
//     int result = 0;
//     FbRunWithRetry(db, [&] {
//         FbQuery lock(db, "SELECT ID FROM Titel WHERE ID = :t WITH LOCK");  // first: the hot row
//         ...                                                                 // then read and write
//         result = ...;                                                       // set on every run
//     });
//
// The work must be repeatable: it reads what it needs inside and sets its results on every
// run, and it shows nothing (no questions inside a transaction). Taking the lock of the
// shared row first makes every later read of the work see the other desks' committed
// changes: a desk that changed the row meanwhile makes the lock fail with a conflict, and
// the next run starts after its commit.
//
// Isolation: READ COMMITTED with wait and the connection's lock timeout. A desk that holds
// the row is waited for; when it commits, Firebird 3 reports the conflict at once (it does
// not restart the statement), and the next run succeeds. A conflict reported only after
// (nearly) the whole lock timeout means that the other desk still holds the row: it is not run
// again but thrown as LockTimeout (Firebird's wait ends on a whole-second clock, so with a lock
// timeout of 1 s the two cannot be told apart well; the program uses 5 s). A conflict that persists over all runs is thrown as it is
// (RecordLocked). Every other error is thrown at once; nothing of a failed run stays.
//
// Inside a transaction the caller opened, the work runs once within it and errors reach the
// caller, whose own transaction decides (a retry there must start from its beginning). With
// `savepoint` set and a READ COMMITTED transaction of the caller, the work runs under a savepoint
// instead: a conflict undoes the savepoint only and runs the work again (the same pauses, runs
// and lock-timeout rule as above), while the caller's earlier work stays. Each run's statements
// then see the other desks' latest commits, so the next run usually succeeds; a bulk change that
// must stay one transaction retries its single rows this way.

#include "firebird/fbtransaction.h"

#include <functional>

namespace kx::db {

class FbConnection;

struct FbRetryOptions
{
    int attempts = 5; // runs at most, the first included
    FbIsolation isolation = FbIsolation::ReadCommitted;
    int lockTimeoutSeconds = -1; // < 0: the connection's lock timeout; 0: no wait
    // Inside the caller's READ COMMITTED transaction: retry under a savepoint (see above).
    bool savepoint = false;
};

// Counts of one call (for benchmarks and tests).
struct FbRetryStats
{
    int runs = 0;      // runs started
    int conflicts = 0; // runs that ended in a conflict
};

void FbRunWithRetry(FbConnection &db, const std::function<void()> &work,
                    const FbRetryOptions &options = FbRetryOptions(), FbRetryStats *stats = nullptr);

} // namespace kx::db
