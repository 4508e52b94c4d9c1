/*
 * Writes the rows of one lending or one return by hand through five queries prepared once in the
 * constructor. Each call runs in its own transaction, committed at the end of the call. lend marks
 * the copy lent and counts it up on the copy, the pupil and the title before logging 'A'. back
 * frees the copy, logs 'R' and counts the title down, leaving the pupil's counter as it is.
 */
#include "rawbookings.h"

#include "firebird/fbconnection.h"
#include "firebird/fbtransaction.h"

using namespace kx::db;

namespace kxbench {

// The title's counter is found through a subquery on the copy's TitelID, so callers pass only the
// copy; `n` carries the sign, +1 on lending and -1 on return.
RawBookings::RawBookings(FbConnection &db)
    : m_db(db), m_log(db, QStringLiteral("INSERT INTO Ausleihe (Vorgang, Datum, BenutzerID, ExemplarID) "
                                         "VALUES (:v, :d, :b, :e)")),
      m_out(db, QStringLiteral("UPDATE Bestand SET BenutzerID=:b, Ausleihdatum=:d, Status='L', "
                               "ANZ_Ausleihen=ANZ_Ausleihen+1 WHERE ID=:e")),
      m_in(db, QStringLiteral("UPDATE Bestand SET Ausleihdatum=NULL, GRDatum=NULL, BenutzerID=NULL, "
                              "Status='V', Zustand='B' WHERE ID=:e")),
      m_title(db, QStringLiteral("UPDATE Titel SET ANZ_Ausleihe=ANZ_Ausleihe+:n "
                                 "WHERE ID=(SELECT TitelID FROM Bestand WHERE ID=:e)")),
      m_pupil(db, QStringLiteral("UPDATE Benutzer SET Ausleihen=COALESCE(Ausleihen, 0)+1 WHERE ID=:b"))
{
}

void RawBookings::lend(int copy, int pupil, const QDate &day)
{
    FbTransaction tx(m_db);
    m_out.setParams({{QStringLiteral("b"), pupil}, {QStringLiteral("d"), day}, {QStringLiteral("e"), copy}});
    m_out.exec();
    m_pupil.setParams({{QStringLiteral("b"), pupil}});
    m_pupil.exec();
    m_title.setParams({{QStringLiteral("n"), 1}, {QStringLiteral("e"), copy}});
    m_title.exec();
    m_log.setParams({{QStringLiteral("v"), QStringLiteral("A")},
                     {QStringLiteral("d"), day},
                     {QStringLiteral("b"), pupil},
                     {QStringLiteral("e"), copy}});
    m_log.exec();
    tx.commit();
}

void RawBookings::back(int copy, int pupil, const QDate &day)
{
    FbTransaction tx(m_db);
    // A return always sets the copy's status to 'V' and its condition to 'B', whatever they were
    // before.
    m_in.setParams({{QStringLiteral("e"), copy}});
    m_in.exec();
    m_log.setParams({{QStringLiteral("v"), QStringLiteral("R")},
                     {QStringLiteral("d"), day},
                     {QStringLiteral("b"), pupil},
                     {QStringLiteral("e"), copy}});
    m_log.exec();
    m_title.setParams({{QStringLiteral("n"), -1}, {QStringLiteral("e"), copy}});
    m_title.exec();
    tx.commit();
}

} // namespace kxbench
