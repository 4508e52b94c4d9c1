#pragma once
// A log of the statements the layer runs, for measuring what a piece of the program asks of the
// engine: while an FbStatementLog is alive, every statement run on its thread is noted with the
// text handed to the engine ("?" for each parameter), the values bound and, for a cursor, the
// rows fetched from it. Nothing is noted (and nothing costs) while no log is alive.
//
//     FbStatementLog log;
//     window.showPage();
//     for (const FbLoggedStatement &s : log.statements()) ...

#include <QtCore/QList>
#include <QtCore/QString>
#include <QtCore/QVariant>

namespace kx::db {

struct FbLoggedStatement
{
    QString sql;            // "?" for every parameter
    QList<QVariant> values; // one per "?"; an empty text bound as NULL is a null QVariant
    bool cursor = false;    // rows were read through a cursor
    int rowsFetched = 0;    // with a cursor: the rows fetched from it
    bool prepared = false;  // the statement was prepared for this run (not taken from the cache)
};

class FbStatementLog
{
public:
    FbStatementLog();
    ~FbStatementLog();
    FbStatementLog(const FbStatementLog &) = delete;
    FbStatementLog &operator=(const FbStatementLog &) = delete;

    const QList<FbLoggedStatement> &statements() const { return m_statements; }
    void clear() { m_statements.clear(); }

    // The log of the calling thread, or nullptr (for the layer).
    static FbStatementLog *current();
    // Notes a statement; returns its index (for countFetch).
    int note(FbLoggedStatement statement);
    void countFetch(int index);

private:
    QList<FbLoggedStatement> m_statements;
    FbStatementLog *m_outer = nullptr;
};

} // namespace kx::db
