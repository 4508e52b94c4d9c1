#pragma once
// The raw floor of the benchmarks that compare the program with the engine itself: a
// connection through Firebird's own OO API (no data layer), statements prepared and run with
// literal values, rows fetched into the engine's message buffer and nothing else. What a
// figure of the program costs beyond this floor is the program's own cost.
//
//     RawFloor raw;
//     raw.attach(file);                    // embedded engine, as the program opens a school
//     raw.begin();                         // one read-only read-committed transaction
//     int rows = raw.fetchAll("SELECT ID FROM TITEL ORDER BY TITEL, ID");
//     raw.commit();
//     raw.detach();
//
// Errors throw std::runtime_error with the engine's text.

#include <QtCore/QList>
#include <QtCore/QString>

#include <memory>

namespace kx::db {
struct FbLoggedStatement;
}

class RawFloor
{
public:
    RawFloor();
    ~RawFloor();
    RawFloor(const RawFloor &) = delete;
    RawFloor &operator=(const RawFloor &) = delete;

    void attach(const QString &databaseFile);
    void detach();
    void begin();
    // A read-write read-committed transaction (for the floors of bookings).
    void beginWrite();
    void commit();
    // Runs a SELECT and fetches every row; returns the number of rows. Inside the open
    // transaction, or in a read-only one of its own.
    int fetchAll(const QString &sql);
    // The first column of the first row as a whole number (COUNT(*), MIN, ...); 0 for none.
    qint64 fetchNumber(const QString &sql);
    // Runs one statement that changes rows (UPDATE, INSERT, DELETE): inside the open write
    // transaction (beginWrite), else in a read-write transaction of its own (read committed,
    // waiting for locks), committed at once; returns the rows changed.
    qint64 execute(const QString &sql);
    // Runs what the program ran (an FbStatementLog's statements), the bound values written as
    // literals, in the open transaction or one read-only transaction of its own: a statement
    // is prepared once per call, each cursor fetches as many rows as the program fetched from
    // it. Returns the rows fetched.
    int replay(const QList<kx::db::FbLoggedStatement> &statements);
    // A statement's text with its values written as literals in place of the "?".
    static QString withLiterals(const kx::db::FbLoggedStatement &statement);

private:
    struct Private;
    std::unique_ptr<Private> p;
};
