/*
 * Reads replacement claims (copies in Bestand with Status "A" that still name a pupil in
 * BenutzerID), clears them and books payments for them. The two loaders only read; ClearClaims and
 * PayClaims run their writes through FbRunWithRetry, and both use clearIn, which runs inside
 * whatever transaction that wrapper gives it. PayClaims books the payment first and clears the
 * listed copies only when the booking found the pupil. An FbError becomes a reset result whose
 * outcome stays at its default, Failed, with the error kept.
 */
#include "domain/accounts/claims.h"

#include "base/lendingvalues.h"
#include "base/qvtext.h"
#include "firebird/fbconnection.h"
#include "firebird/fbquery.h"
#include "firebird/fbretry.h"

using namespace kx::db;

namespace {

// Every query here filters on this status, so a copy counts as a claim only while it carries
// exactly this value.
const QString kClaimStatus = QStringLiteral("A");

// Clears the claims inside the caller's transaction; the number cleared.
int clearIn(FbConnection &db, int pupilID, const QList<int> &copies)
{
    // One prepared statement serves every copy: the ID condition is added only when copies are
    // given, and only LMNr changes from pass to pass.
    FbQuery q(db);
    q.addSql(QStringLiteral("UPDATE Bestand SET BenutzerID=NULL, Ausleihdatum=NULL, Rueckgabedatum=NULL"));
    q.addSql(QStringLiteral("WHERE (Status=:Status) AND (BenutzerID=:SID)"));
    // Without a copy list the WHERE matches every claim of the pupil, so an empty list clears them
    // all in one statement.
    if (!copies.isEmpty())
        q.addSql(QStringLiteral("AND (ID=:LMNr)"));
    q.setParam(QStringLiteral("Status"), kClaimStatus);
    q.setParam(QStringLiteral("SID"), pupilID);
    if (copies.isEmpty())
        return int(q.exec());
    int cleared = 0;
    // A copy that is not a claim of this pupil matches nothing and adds 0; copies {12, 15} where
    // only 12 is the pupil's claim give 1.
    for (int copy : copies) {
        q.setParam(QStringLiteral("LMNr"), copy);
        cleared += int(q.exec());
    }
    return cleared;
}

} // namespace

QList<TQVClaimPupil> LoadClaimPupils(FbConnection &db, const QString &klasse, int titelID)
{
    FbQuery q(db);
    q.addSql(QStringLiteral("SELECT s.ID, s.Name, s.Vorname, s.Klasse FROM Benutzer s"));
    // EXISTS lists each pupil once, however many claimed copies they have; the title filter sits
    // inside it and limits which copies count.
    q.addSql(QStringLiteral("WHERE EXISTS (SELECT 1 FROM Bestand b WHERE (b.BenutzerID=s.ID) AND (b.Status=:Status)"));
    if (titelID >= 0)
        q.addSql(QStringLiteral("AND (b.TitelID=:TID)"));
    // The subquery must close after the optional title condition and before the class condition,
    // which applies to the pupil row.
    q.addSql(QStringLiteral(")"));
    if (!klasse.isEmpty())
        q.addSql(QStringLiteral("AND (s.Klasse=:Klasse)"));
    // Birth date and ID break ties between equal names so the order is fixed.
    q.addSql(QStringLiteral("ORDER BY s.Name, s.Vorname, s.Geburtsdatum, s.ID"));
    q.setParam(QStringLiteral("Status"), kClaimStatus);
    if (titelID >= 0)
        q.setParam(QStringLiteral("TID"), titelID);
    if (!klasse.isEmpty())
        q.setParam(QStringLiteral("Klasse"), klasse);
    q.open();
    QList<TQVClaimPupil> pupils;
    for (; !q.eof(); q.next()) {
        TQVClaimPupil p;
        p.id = q.field(0).asInt();
        p.text = q.field(1).asString() + QStringLiteral(", ") + q.field(2).asString() + QStringLiteral("  ") +
                 q.field(3).asString();
        pupils << p;
    }
    return pupils;
}

QList<TQVClaim> LoadClaims(FbConnection &db, int pupilID, int titelID, int abschreibungssatz)
{
    FbQuery q(db);
    q.addSql(QStringLiteral("SELECT b.ID AS LMNr, b.SNR1, b.Zustand, b.ANZ_Ausleihen, t.Titel, t.Kaufpreis"));
    q.addSql(QStringLiteral("FROM Bestand b JOIN Titel t ON (b.TitelID=t.ID)"));
    q.addSql(QStringLiteral("WHERE (b.Status=:Status) AND (b.BenutzerID=:SID)"));
    if (titelID >= 0)
        q.addSql(QStringLiteral("AND (b.TitelID=:TID)"));
    q.addSql(QStringLiteral("ORDER BY LMNr"));
    q.setParam(QStringLiteral("Status"), kClaimStatus);
    q.setParam(QStringLiteral("SID"), pupilID);
    if (titelID >= 0)
        q.setParam(QStringLiteral("TID"), titelID);
    q.open();
    QList<TQVClaim> claims;
    for (; !q.eof(); q.next()) {
        TQVClaim c;
        // Field numbers follow the SELECT list: 0 LMNr, 1 SNR1, 2 Zustand, 3 ANZ_Ausleihen, 4
        // Titel, 5 Kaufpreis.
        c.copyID = q.field(0).asInt();
        c.titel = JoinTexts(q.field(4).asString(), q.field(1).asString(), QStringLiteral(" - "));
        c.zustand = q.field(2).asString();
        c.ausleihen = q.field(3).asInt();
        c.kaufpreis = q.field(5).asMoney();
        c.zeitwert = GetZeitwert(c.ausleihen, c.kaufpreis, abschreibungssatz);
        claims << c;
    }
    return claims;
}

TQVClaimResult ClearClaims(FbConnection &db, int pupilID, const QList<int> &copies)
{
    TQVClaimResult result;
    try {
        // If the wrapper runs the lambda again, cleared is simply overwritten by the later pass.
        FbRunWithRetry(db, [&] { result.cleared = clearIn(db, pupilID, copies); });
        result.outcome = TQVClaimResult::Done;
    } catch (const FbError &e) {
        // Resetting drops a count from an attempt that did not hold, so only the error is
        // reported.
        result = TQVClaimResult();
        result.error = e;
    }
    return result;
}

TQVClaimResult PayClaims(FbConnection &db, const TQVAccountBookingInput &payment, const QList<int> &copies,
                         const QDate &periodStart)
{
    TQVClaimResult result;
    try {
        FbRunWithRetry(db, [&] {
            // Reset at the start of each pass so a repeated run carries no booking or count from
            // an earlier attempt.
            result = TQVClaimResult();
            result.booking = SaveAccountBookingIn(db, payment, periodStart);
            if (result.booking.outcome == TQVAccountBookingResult::NoSuchPupil) {
                result.outcome = TQVClaimResult::NoSuchPupil;
                return; // nothing was written
            }
            // an empty list would clear every claim: the payment covers only what is listed
            result.cleared = copies.isEmpty() ? 0 : clearIn(db, payment.benutzerID, copies);
            result.outcome = TQVClaimResult::Done;
        });
    } catch (const FbError &e) {
        result = TQVClaimResult();
        result.error = e;
    }
    return result;
}

QString ClaimLetterSql()
{
    return QStringLiteral("SELECT s.* FROM Benutzer s WHERE (s.ID=:ID) AND EXISTS (SELECT 1 FROM Bestand b "
                          "WHERE (b.BenutzerID=s.ID) AND (b.Status='A')) ORDER BY s.Klasse, s.Name");
}
