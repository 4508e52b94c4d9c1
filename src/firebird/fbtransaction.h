#pragma once
// An explicit transaction (RAII): rolled back in its destructor unless committed.
//
// While it is open, every statement, query and table of its connection joins it. A second
// FbTransaction on the same connection nests as a savepoint: its commit releases the
// savepoint, its rollback (or destructor) undoes only its own part; the isolation of the
// outer transaction holds.
//
//     FbTransaction tx(conn);                  // read committed, read-write, lock timeout
//     conn.execute("DELETE FROM BESTAND WHERE TITELID = :t", {{"t", tid}});
//     table.remove();                           // joins tx
//     tx.commit();                              // or: destructor rolls everything back

#include <memory>

namespace Firebird {
class ITransaction;
}

namespace kx::db {

class FbConnection;
struct FbConnectionState;

enum class FbIsolation
{
    ReadCommittedReadOnly, // browsing: sees committed data, never waits, takes no locks
    ReadCommitted,         // writing: sees the latest committed data
    Concurrency,           // snapshot: one consistent view for the whole transaction
};

class FbTransaction
{
public:
    // lockTimeoutSeconds < 0: the connection's lock timeout; 0: do not wait for locks.
    explicit FbTransaction(FbConnection &connection, FbIsolation isolation = FbIsolation::ReadCommitted,
                           int lockTimeoutSeconds = -1);
    // Internal: the same on the connection's shared state (for objects of the layer).
    FbTransaction(const std::shared_ptr<FbConnectionState> &state, FbIsolation isolation,
                  int lockTimeoutSeconds);
    ~FbTransaction();
    FbTransaction(const FbTransaction &) = delete;
    FbTransaction &operator=(const FbTransaction &) = delete;

    void commit();
    void rollback(); // never throws
    bool isActive() const;
    bool isNested() const { return m_savepoint != 0; }
    FbIsolation isolation() const { return m_isolation; }

    // Internal: the engine handle (the outermost transaction's for a nested one).
    Firebird::ITransaction *handle() const;

private:
    friend class FbConnection;
    void abandon(); // the connection went away
    std::shared_ptr<FbConnectionState> m_state;
    Firebird::ITransaction *m_tra = nullptr;
    FbIsolation m_isolation;
    int m_savepoint = 0; // > 0: nested, savepoint number
    bool m_active = false;
};

} // namespace kx::db
