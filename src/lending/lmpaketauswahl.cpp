/*
 * Lets the user pick one textbook package. Open loads every package from LMP, ordered by number,
 * and chooses the start row. SetCurrent loads the titles of the chosen package through the
 * connection stored by Open. Auswahl and Result report the chosen package number.
 */
#include "lending/lmpaketauswahl.h"

#include "domain/prompts.h"
#include "firebird/fbconnection.h"
#include "firebird/fberror.h"
#include "firebird/fbquery.h"

using kx::db::FbError;
using kx::db::FbQuery;

const QStringList &TQVLMPaketAuswahl::PaketColumns()
{
    static const QStringList columns{QStringLiteral("Paket-Nr."), QStringLiteral("Kurzbezeichnung"),
                                     QStringLiteral("Kaufpreis"), QStringLiteral("Leihgebühr"),
                                     QStringLiteral("Beschreibung")};
    return columns;
}

TQVLMPaketAuswahl::TQVLMPaketAuswahl() = default;

QString TQVLMPaketAuswahl::cancelCaption() const
{
    return m_viewOnly ? QStringLiteral("Schließen") : QStringLiteral("Abbrechen");
}

// All state is reset before loading. A failed Open therefore leaves no packages, no titles,
// current -1 and the error text for the caller to show.
bool TQVLMPaketAuswahl::Open(kx::db::FbConnection *db, int vorgabeNr, bool feeManagementOff)
{
    m_db = db;
    feeHidden = feeManagementOff;
    pakete.clear();
    titel.clear();
    current = -1;
    error.clear();
    const QString openError = QStringLiteral("Fehler beim Öffnen der Lernmittelpakete");
    if (!m_db) {
        error = openError;
        return false;
    }
    try {
        FbQuery q(*m_db);
        q.addSql(QStringLiteral("SELECT NR, KZ, Beschreibung, KPreis, LPreis"));
        q.addSql(QStringLiteral("FROM LMP"));
        q.addSql(QStringLiteral("ORDER BY NR"));
        q.open();
        for (; !q.eof(); q.next()) {
            TQVPaketRow r;
            r.nr = q.field(QStringLiteral("NR")).asInt();
            r.kz = q.field(QStringLiteral("KZ")).asString();
            r.beschreibung = q.field(QStringLiteral("Beschreibung")).asString();
            r.kPreis = q.field(QStringLiteral("KPreis")).asMoney();
            r.lPreis = q.field(QStringLiteral("LPreis")).asMoney();
            pakete << r;
        }
    } catch (const FbError &) {
        pakete.clear();
        error = openError;
        return false;
    }
    // The start row is the package numbered vorgabeNr when it is found, otherwise the first row,
    // or -1 when there are no packages. For example, vorgabeNr 7 with packages 3, 7 and 9 gives
    // row 1.
    int start = pakete.isEmpty() ? -1 : 0;
    if (vorgabeNr >= 0) {
        for (int i = 0; i < pakete.size(); ++i) {
            if (pakete.at(i).nr == vorgabeNr) {
                start = i;
                break;
            }
        }
    }
    SetCurrent(start);
    return true;
}

// An out-of-range row gives no selection and an empty title list.
void TQVLMPaketAuswahl::SetCurrent(int row)
{
    current = row >= 0 && row < pakete.size() ? row : -1;
    loadTitel();
}

void TQVLMPaketAuswahl::loadTitel()
{
    titel.clear();
    if (current < 0 || !m_db)
        return;
    try {
        FbQuery q(*m_db);
        q.addSql(QStringLiteral("SELECT t.ID AS TID, t.Titel FROM LMP_TID l JOIN Titel t ON (l.TID=t.ID)"));
        q.addSql(QStringLiteral("WHERE l.LMPaket=:LMPaket"));
        q.setParam(QStringLiteral("LMPaket"), pakete.at(current).nr);
        q.open();
        for (; !q.eof(); q.next())
            titel << TQVPaketTitelRow{q.field(QStringLiteral("TID")).asInt(), q.field(QStringLiteral("Titel")).asString()};
    } catch (const FbError &) {
        titel.clear();
        Prompts().Sound(QStringLiteral("signal"));
    }
}

int TQVLMPaketAuswahl::Auswahl() const
{
    return current >= 0 ? pakete.at(current).nr : -1;
}

// Cancelling always gives -1, and so does OK with no package chosen.
int TQVLMPaketAuswahl::Result(bool closedWithOk) const
{
    return closedWithOk ? Auswahl() : -1;
}
