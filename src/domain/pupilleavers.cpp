/*
 * Builds and runs the one leaver UPDATE: a fixed SET part plus the guard that spares existing
 * leavers and NV pupils, then a WHERE addition chosen by the group kind, all run under the retry
 * helper. LeaverClassChoices lists the entries a dialog offers, and OfChoice turns a picked entry
 * back into a group.
 */
#include "domain/pupilleavers.h"

#include "firebird/fbconnection.h"
#include "firebird/fbquery.h"
#include "firebird/fbretry.h"

#include <QtCore/QVariant>

using kx::db::FbConnection;

QString LeaverClass()
{
    return QStringLiteral("<AB>");
}

QString LeaverMarkedClass()
{
    return QStringLiteral("<M>");
}

QStringList LeaverClassChoices(FbConnection &db)
{
    QStringList classes;
    // COALESCE turns NULL into "", so DISTINCT yields a single "" entry for pupils stored with a
    // NULL or an empty class; IS DISTINCT FROM keeps the NULL-class rows that a plain <> would
    // drop.
    kx::db::FbQuery q(db, QStringLiteral("SELECT DISTINCT COALESCE(Klasse, '') AS K FROM Benutzer"
                                         " WHERE Klasse IS DISTINCT FROM :KlasseAB ORDER BY 1"));
    q.setParam(QStringLiteral("KlasseAB"), LeaverClass());
    q.open();
    for (; !q.eof(); q.next())
        classes << q.field(0).asString();
    // Appended after the sorted classes, so it is always the last entry.
    classes << LeaverMarkedClass();
    return classes;
}

TQVLeaverGroup TQVLeaverGroup::OfChoice(const QString &choice)
{
    // Any other text, "" included, is taken as a class.
    return choice == LeaverMarkedClass() ? MarkedPupils() : OfClass(choice);
}

TQVLeaverGroup TQVLeaverGroup::OfClass(const QString &klasse)
{
    TQVLeaverGroup g;
    g.kind = Class;
    g.klasse = klasse;
    return g;
}

TQVLeaverGroup TQVLeaverGroup::MarkedPupils()
{
    TQVLeaverGroup g;
    g.kind = Marked;
    return g;
}

TQVLeaverGroup TQVLeaverGroup::Everybody()
{
    TQVLeaverGroup g;
    g.kind = All;
    return g;
}

TQVLeaverGroup TQVLeaverGroup::OfPupils(const QList<int> &ids)
{
    TQVLeaverGroup g;
    g.kind = Pupils;
    g.ids = ids;
    return g;
}

qint64 MakeLeavers(FbConnection &db, const TQVLeaverGroup &group, const QDate &leavingDate)
{
    QString sql = QStringLiteral(
        "UPDATE Benutzer SET Abgangdatum=:Abgangdatum, Klasse=:NeuKlasse, Status=:StatusNeu, Stufe=NULL, "
        "MAB=TRUE, NV=FALSE, LMA_Entgelt=NULL, Lernmittelpaket=NULL, LMA_Anmeldung=FALSE, LMA_Bezahlt=FALSE, "
        "Bankeinzug=FALSE "
        "WHERE Klasse IS DISTINCT FROM :KlasseAB AND NV IS DISTINCT FROM TRUE");
    QVariantMap params{
        {QStringLiteral("Abgangdatum"), leavingDate.isValid() ? QVariant(leavingDate) : QVariant()},
        {QStringLiteral("NeuKlasse"), LeaverClass()},
        {QStringLiteral("StatusNeu"), QStringLiteral("A")},
        {QStringLiteral("KlasseAB"), LeaverClass()},
    };
    switch (group.kind) {
    case TQVLeaverGroup::Class:
        if (group.klasse.isEmpty()) {
            // an empty class is stored as NULL; older rows may hold a real empty text
            sql += QStringLiteral(" AND (Klasse IS NULL OR Klasse = '')");
        } else {
            sql += QStringLiteral(" AND Klasse=:AltKlasse");
            params.insert(QStringLiteral("AltKlasse"), group.klasse);
        }
        break;
    case TQVLeaverGroup::Marked:
        sql += QStringLiteral(" AND M=TRUE");
        break;
    case TQVLeaverGroup::All:
        break;
    case TQVLeaverGroup::Pupils:
        // PID is bound per ID inside the retry block below.
        sql += QStringLiteral(" AND ID=:PID");
        break;
    }
    qint64 changed = 0;
    kx::db::FbRunWithRetry(db, [&] {
        // Reset at each attempt, so a retried run does not add to the count of a failed one.
        changed = 0;
        if (group.kind != TQVLeaverGroup::Pupils) {
            changed = db.execute(sql, params);
            return;
        }
        // One statement per ID, with the results summed; an empty list runs none and returns 0,
        // and an ID that is already a leaver or is NV adds 0.
        for (int id : group.ids) {
            params.insert(QStringLiteral("PID"), id);
            changed += db.execute(sql, params);
        }
    });
    return changed;
}
