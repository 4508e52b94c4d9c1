/*
 * Turns a typed search text into pupil hits: a text that converts to a non-negative number selects
 * the pupil with that ID, and any other text lists the pupils whose surname starts with it.
 */
#include "pupils/schuelersuche.h"

#include "base/barcode.h"
#include "firebird/fbconnection.h"
#include "firebird/fbquery.h"
#include "pupils/qvschueler.h"

using namespace kx::db;

int TQVSchuelerSuche::SuchNummer(const QString &text)
{
    const QString t = text.trimmed();
    return t.isEmpty() ? -1 : SchuelerBarcodeStrToNr(t);
}

QList<TQVSchuelerTreffer> TQVSchuelerSuche::Suche(FbConnection &db, const QString &text)
{
    QList<TQVSchuelerTreffer> result;
    const QString t = text.trimmed();
    if (t.isEmpty())
        return result;
    // t is already trimmed here; a negative result from the conversion sends the text to the
    // surname search.
    const int nr = SuchNummer(t);
    // Missing first names or classes must not blank the whole line of the list.
    FbQuery q(db);
    // In SQL one NULL operand makes the whole || chain NULL, so each part is coalesced: a NULL
    // Vorname gives "Name,  5a" instead of an empty line.
    q.addSql(QStringLiteral("SELECT ID, Name, Vorname, Klasse, (COALESCE(Name, '') || ', ' || "
                            "COALESCE(Vorname, '') || ' ' || COALESCE(Klasse, '')) AS Eintrag"));
    q.addSql(QStringLiteral("FROM ") + PupilTableName());
    if (nr < 0) {
        // The surname begins with the text as typed; no character of it is a wildcard.
        q.addSql(QStringLiteral("WHERE Name STARTING WITH :Text ORDER BY Name, Vorname, ID"));
        q.setParam(QStringLiteral("Text"), t);
    } else {
        q.addSql(QStringLiteral("WHERE ID = :ID"));
        q.setParam(QStringLiteral("ID"), nr);
    }
    q.open();
    while (!q.eof()) {
        TQVSchuelerTreffer r;
        r.ID = q.field(QStringLiteral("ID")).asInt();
        r.Name = q.field(QStringLiteral("Name")).asString();
        r.Vorname = q.field(QStringLiteral("Vorname")).asString();
        r.Klasse = q.field(QStringLiteral("Klasse")).asString();
        r.Eintrag = q.field(QStringLiteral("Eintrag")).asString();
        result << r;
        q.next();
    }
    return result;
}

QString TQVSchuelerSuche::NamensZeile(const TQVSchuelerTreffer &t)
{
    // Two blanks stand before the class here, one in the SQL-built Eintrag.
    return t.Name + QStringLiteral(", ") + t.Vorname + QStringLiteral("  ") + t.Klasse;
}
