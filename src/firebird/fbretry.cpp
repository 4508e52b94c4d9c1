#include "firebird/fbretry.h"

#include "firebird/fbconnection.h"
#include "firebird/fberror.h"

#include <QtCore/QElapsedTimer>
#include <QtCore/QRandomGenerator>
#include <QtCore/QThread>

namespace kx::db {

namespace {
// How long a run must have waited before its conflict means "the other desk still holds the
// row" rather than "the other desk has just committed".
qint64 heldAfterMs(int timeoutSeconds)
{
    return timeoutSeconds <= 1 ? 500 : qint64(timeoutSeconds - 1) * 1000 - 100;
}
} // namespace

void FbRunWithRetry(FbConnection &db, const std::function<void()> &work, const FbRetryOptions &options,
                    FbRetryStats *stats)
{
    FbRetryStats local;
    FbRetryStats &st = stats ? *stats : local;
    const FbTransaction *outer = db.currentTransaction();
    if (outer && (!options.savepoint || outer->isolation() != FbIsolation::ReadCommitted)) {
        ++st.runs;
        work(); // the caller's transaction decides
        return;
    }
    // the runs of one piece of work are one unit: a run after a conflict reuses the statements
    FbStatementReuse reuse(db);
    // inside the caller's transaction its lock timeout holds
    const int timeout = outer || options.lockTimeoutSeconds < 0 ? db.lockTimeout() : options.lockTimeoutSeconds;
    const int attempts = std::max(1, options.attempts);
    for (int run = 1;; ++run) {
        ++st.runs;
        QElapsedTimer clock;
        clock.start();
        try {
            // a savepoint inside the caller's transaction, else a transaction of its own
            FbTransaction tx(db, options.isolation, options.lockTimeoutSeconds);
            work();
            tx.commit();
            return;
        } catch (const FbError &e) {
            if (!e.isConflict())
                throw;
            ++st.conflicts;
            // Firebird 3 reports a record lock that outlasted the wait as a conflict, too. Its
            // wait ends on a whole-second clock, after more than (timeout - 1) seconds.
            if (timeout > 0 && clock.elapsed() >= heldAfterMs(timeout))
                throw FbError(FbErrorKind::LockTimeout, e.message(), e.gdsCode(), e.gdsCodes(), e.sqlState());
            if (run >= attempts)
                throw;
        }
        // The other desk has committed; a short pause that differs between desks keeps two
        // desks that failed together from meeting again at once.
        QThread::msleep(QRandomGenerator::global()->bounded(1u, 5u * unsigned(run) + 2u));
    }
}

} // namespace kx::db
