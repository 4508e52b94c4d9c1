#pragma once
// The floor of the benchmarks of lending and return: the rows of one lending or one return
// written by hand through the data layer, one transaction each, with no rule of the program's
// (no check, no fee, no desk).

#include "firebird/fbquery.h"

#include <QtCore/QDate>

namespace kx::db {
class FbConnection;
}

namespace kxbench {

class RawBookings
{
public:
    explicit RawBookings(kx::db::FbConnection &db);
    // The copy lent to the pupil on `day`: the copy's row, the pupil's and the title's count,
    // the lending log.
    void lend(int copy, int pupil, const QDate &day);
    // The copy back from the pupil on `day`: the copy's row, the lending log, the title's count.
    void back(int copy, int pupil, const QDate &day);

private:
    kx::db::FbConnection &m_db;
    kx::db::FbQuery m_log, m_out, m_in, m_title, m_pupil;
};

} // namespace kxbench
