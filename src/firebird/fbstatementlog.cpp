/*
 * Keeps a per-thread chain of statement logs: each new log becomes the thread's current one and
 * remembers the log it hides, and its destructor restores that log, so logs on one thread must end
 * in the reverse order of their creation.
 */
#include "firebird/fbstatementlog.h"

namespace kx::db {

namespace {
thread_local FbStatementLog *t_log = nullptr;
}

FbStatementLog::FbStatementLog() : m_outer(t_log)
{
    // From here on, note() calls made by the layer on this thread go to this log instead of the
    // outer one.
    t_log = this;
}

FbStatementLog::~FbStatementLog()
{
    t_log = m_outer;
}

FbStatementLog *FbStatementLog::current()
{
    return t_log;
}

int FbStatementLog::note(FbLoggedStatement statement)
{
    m_statements.append(std::move(statement));
    // The index is the statement's position in m_statements; clear() empties the list, so indices
    // handed out before it no longer name these statements.
    return int(m_statements.size()) - 1;
}

void FbStatementLog::countFetch(int index)
{
    // An index from before a clear(), or a negative one, is ignored rather than counted.
    if (index >= 0 && index < m_statements.size())
        ++m_statements[index].rowsFetched;
}

} // namespace kx::db
