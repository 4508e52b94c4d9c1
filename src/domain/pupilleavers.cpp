#include "domain/pupilleavers.h"

#include "firebird/fbconnection.h"
#include "firebird/fbquery.h"
#include "firebird/fbtransaction.h"

using namespace kx::db;

QStringList LeaverClassChoices(FbConnection &db)
{
    QStringList classes;
    FbQuery q(db, QStringLiteral("SELECT DISTINCT COALESCE(Klasse, '') AS K FROM Benutzer"
                                 " WHERE Klasse IS DISTINCT FROM '<AB>' ORDER BY 1"));
    q.open();
    for (; !q.eof(); q.next())
        classes << q.field(0).asString();
    classes << LeaverMarkedClass();
    return classes;
}

int MarkPupilsAsLeavers(FbConnection &db, const QString &klasse, const QDate &date)
{
    QString which;
    QVariantMap params{{QStringLiteral("Abgangdatum"), date}};
    if (klasse == LeaverMarkedClass()) {
        which = QStringLiteral("M = TRUE");
    } else if (klasse.isEmpty()) {
        which = QStringLiteral("(Klasse IS NULL OR Klasse = '')");
    } else {
        which = QStringLiteral("Klasse = :AltKlasse");
        params.insert(QStringLiteral("AltKlasse"), klasse);
    }
    FbTransaction tx(db);
    FbQuery q(db);
    q.addSql(QStringLiteral("UPDATE Benutzer SET Abgangdatum = :Abgangdatum, Klasse = '<AB>', NV = FALSE,"));
    q.addSql(QStringLiteral(" Status = 'A', MAB = TRUE, LMA_Entgelt = NULL, Stufe = NULL, Lernmittelpaket = NULL,"));
    q.addSql(QStringLiteral(" LMA_Anmeldung = FALSE, LMA_Bezahlt = FALSE, Bankeinzug = FALSE"));
    q.addSql(QStringLiteral("WHERE ") + which + QStringLiteral(" AND NV IS DISTINCT FROM TRUE"));
    q.setParams(params);
    const qint64 n = q.exec();
    tx.commit();
    return int(n);
}
