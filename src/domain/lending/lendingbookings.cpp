#include "domain/lending/lendingbookings.h"

#include "firebird/fbconnection.h"
#include "firebird/fbquery.h"
#include "firebird/fbvalue.h"
#include "base/lendingtexts.h"

using namespace kx::db;

namespace {

const QString kStatusV = QStringLiteral("V"); // available
const QString kStatusL = QStringLiteral("L"); // lent
const QString kStatusA = QStringLiteral("A"); // retired
const QString kLogLending = QStringLiteral("A");
const QString kLogReturn = QStringLiteral("R");
const QString kConditionAfterMax = QStringLiteral("B");

// The copy's row as found under its lock.
struct LockedCopy
{
    bool found = false;
    int titleID = -1;
    int pupilID = -1;
    QString status;
    int lendings = 0;
};

LockedCopy lockCopy(FbConnection &db, int copyID)
{
    FbQuery q(db);
    q.addSql(QStringLiteral("SELECT TitelID, BenutzerID, Status, ANZ_Ausleihen"));
    q.addSql(QStringLiteral("FROM Bestand"));
    q.addSql(QStringLiteral("WHERE ID=:ID WITH LOCK"));
    q.setParam(QStringLiteral("ID"), copyID);
    q.open();
    LockedCopy c;
    if (q.eof())
        return c;
    c.found = true;
    const FbValue tid = q.field(QStringLiteral("TitelID"));
    c.titleID = tid.isNull() ? -1 : tid.asInt();
    const FbValue pid = q.field(QStringLiteral("BenutzerID"));
    c.pupilID = pid.isNull() ? -1 : pid.asInt();
    c.status = q.field(QStringLiteral("Status")).asString();
    c.lendings = q.field(QStringLiteral("ANZ_Ausleihen")).asInt(); // NULL reads 0
    return c;
}

void writeLog(FbConnection &db, const QString &vorgang, const QDate &date, int pupilID, int copyID)
{
    FbQuery q(db);
    q.addSql(QStringLiteral("INSERT INTO Ausleihe"));
    q.addSql(QStringLiteral("(Vorgang, Datum, BenutzerID, ExemplarID)"));
    q.addSql(QStringLiteral("VALUES (:Vorgang, :Datum, :BenutzerID, :ExemplarID)"));
    q.setParam(QStringLiteral("Vorgang"), vorgang);
    q.setParam(QStringLiteral("Datum"), date);
    q.setParam(QStringLiteral("BenutzerID"), pupilID > 0 ? QVariant(pupilID) : QVariant());
    q.setParam(QStringLiteral("ExemplarID"), copyID);
    q.exec();
}

void recountTitle(FbConnection &db, int titleID)
{
    if (titleID < 0)
        return;
    const QList<int> titles{titleID};
    RecountTitleCounters(db, &titles);
}

QString holderText(FbConnection &db, int pupilID)
{
    if (pupilID < 0)
        return QString();
    FbQuery q(db, QStringLiteral("SELECT Name, Vorname, Klasse FROM Benutzer WHERE ID=:ID"));
    q.setParam(QStringLiteral("ID"), pupilID);
    q.open();
    if (q.eof())
        return QString();
    return BenutzerNameText(q.field(0).asString(), q.field(1).asString(), q.field(2).asString(), pupilID);
}

// Runs one booking through the retry helper and turns engine errors into the result.
template <typename Work>
BookingResult run(FbConnection &db, FbRetryStats &stats, BookingResult base, Work work)
{
    BookingResult result = base;
    stats = FbRetryStats();
    try {
        FbRunWithRetry(
            db,
            [&] {
                result = base; // every run decides afresh
                work(result);
            },
            FbRetryOptions(), &stats);
    } catch (const FbError &e) {
        result = base;
        result.outcome =
            e.kind() == FbErrorKind::ReadOnlyDatabase ? BookingOutcome::ReadOnly : BookingOutcome::Failed;
        result.error = e;
    }
    return result;
}

// The copy's update must change exactly its row: otherwise another desk changed the copy
// between the lock and the update, and the whole booking is undone.
void expectCopyChanged(qint64 changed)
{
    if (changed != 1)
        throw FbError(FbErrorKind::RecordChanged, QStringLiteral("Das Exemplar wurde inzwischen verändert."));
}

} // namespace

TQVLendingBookings::TQVLendingBookings(FbConnection &db) : m_db(db) {}

BookingResult TQVLendingBookings::Lend(int copyID, int pupilID, const QDate &date,
                                       const QDate &fixedReturnDate)
{
    BookingResult base;
    base.copyID = copyID;
    base.pupilID = pupilID;
    if (copyID <= 0 || pupilID <= 0) {
        base.outcome = copyID <= 0 ? BookingOutcome::NoSuchCopy : BookingOutcome::NoSuchPupil;
        return base;
    }
    return run(m_db, m_stats, base, [&](BookingResult &r) {
        const LockedCopy c = lockCopy(m_db, copyID);
        if (!c.found) {
            r.outcome = BookingOutcome::NoSuchCopy;
            return;
        }
        r.titleID = c.titleID;
        r.status = c.status;
        if (c.status == kStatusL) {
            r.outcome = BookingOutcome::AlreadyLent;
            r.holder = holderText(m_db, c.pupilID);
            return;
        }
        if (c.status == kStatusA) {
            r.outcome = BookingOutcome::Retired;
            return;
        }
        if (m_db.selectValue(QStringLiteral("SELECT ID FROM Benutzer WHERE ID=:ID"),
                             {{QStringLiteral("ID"), pupilID}})
                .isNull()) {
            r.outcome = BookingOutcome::NoSuchPupil;
            return;
        }
        LockTitleRow(m_db, c.titleID);

        writeLog(m_db, kLogLending, date, pupilID, copyID);
        FbQuery u(m_db);
        u.addSql(QStringLiteral("UPDATE Bestand"));
        u.addSql(QStringLiteral("SET BenutzerID=:BenutzerID"));
        u.addSql(QStringLiteral(", AusleihDatum=:Datum"));
        if (fixedReturnDate.isValid())
            u.addSql(QStringLiteral(", GRDatum=:GRDatum"));
        u.addSql(QStringLiteral(", Status=:Status"));
        u.addSql(QStringLiteral(", ANZ_Ausleihen=COALESCE(ANZ_Ausleihen, 0)+1"));
        u.addSql(QStringLiteral("WHERE (ID=:ExemplarID) AND (Status IS NOT DISTINCT FROM :Erwartet)"));
        u.setParam(QStringLiteral("BenutzerID"), pupilID);
        u.setParam(QStringLiteral("Datum"), date);
        if (fixedReturnDate.isValid())
            u.setParam(QStringLiteral("GRDatum"), fixedReturnDate);
        u.setParam(QStringLiteral("Status"), kStatusL);
        u.setParam(QStringLiteral("ExemplarID"), copyID);
        u.setParam(QStringLiteral("Erwartet"), c.status.isEmpty() ? QVariant() : QVariant(c.status));
        expectCopyChanged(u.exec());
        recountTitle(m_db, c.titleID);
        r.outcome = BookingOutcome::Booked;
    });
}

BookingResult TQVLendingBookings::Return(int copyID, const QDate &date, const QString &condition,
                                         ReturnKind kind)
{
    BookingResult base;
    base.copyID = copyID;
    if (copyID <= 0) {
        base.outcome = BookingOutcome::NoSuchCopy;
        return base;
    }
    return run(m_db, m_stats, base, [&](BookingResult &r) {
        const LockedCopy c = lockCopy(m_db, copyID);
        if (!c.found) {
            r.outcome = BookingOutcome::NoSuchCopy;
            return;
        }
        r.titleID = c.titleID;
        r.pupilID = c.pupilID;
        r.status = c.status;
        r.lendings = c.lendings;
        if (c.status != kStatusL) {
            r.outcome = BookingOutcome::NotLent;
            return;
        }
        LockTitleRow(m_db, c.titleID);

        if (kind == ReturnKind::Retire || kind == ReturnKind::RetireWithClaim) {
            expectCopyChanged(RetireCopyRow(m_db, copyID, kStatusL, condition, date,
                                            kind == ReturnKind::RetireWithClaim));
        } else {
            FbQuery u(m_db);
            u.addSql(QStringLiteral("UPDATE Bestand"));
            u.addSql(QStringLiteral(
                "SET Ausleihdatum=NULL, GRDatum=NULL, BenutzerID=NULL, Status=:Status, Zustand=:Zustand"));
            u.addSql(QStringLiteral("WHERE (ID=:ExemplarID) AND (Status=:Erwartet)"));
            u.setParam(QStringLiteral("Status"), kStatusV);
            u.setParam(QStringLiteral("Zustand"), condition);
            u.setParam(QStringLiteral("ExemplarID"), copyID);
            u.setParam(QStringLiteral("Erwartet"), kStatusL);
            expectCopyChanged(u.exec());
        }
        writeLog(m_db, kLogReturn, date, c.pupilID, copyID);
        if (kind == ReturnKind::RetireAfterMaxLendings)
            RetireCopyRow(m_db, copyID, kStatusV, kConditionAfterMax, date, false);
        recountTitle(m_db, c.titleID);
        r.outcome = BookingOutcome::Booked;
    });
}

BookingResult TQVLendingBookings::Undo(int copyID, int pupilID)
{
    BookingResult base;
    base.copyID = copyID;
    if (copyID <= 0) {
        base.outcome = BookingOutcome::NoSuchCopy;
        return base;
    }
    return run(m_db, m_stats, base, [&](BookingResult &r) {
        const LockedCopy c = lockCopy(m_db, copyID);
        if (!c.found) {
            r.outcome = BookingOutcome::NoSuchCopy;
            return;
        }
        r.titleID = c.titleID;
        r.pupilID = c.pupilID;
        r.status = c.status;
        if (c.status != kStatusL || (pupilID >= 0 && c.pupilID != pupilID)) {
            r.outcome = BookingOutcome::NotLent;
            return;
        }
        LockTitleRow(m_db, c.titleID);
        FbQuery u(m_db);
        u.addSql(QStringLiteral("UPDATE Bestand"));
        u.addSql(QStringLiteral("SET BenutzerID=NULL"));
        u.addSql(QStringLiteral(", AusleihDatum=NULL"));
        u.addSql(QStringLiteral(", Status=:Status"));
        u.addSql(QStringLiteral(", ANZ_Ausleihen=IIF(COALESCE(ANZ_Ausleihen, 0)>0, ANZ_Ausleihen-1, 0)"));
        u.addSql(QStringLiteral("WHERE (ID=:ExemplarID) AND (Status=:Erwartet)"));
        u.setParam(QStringLiteral("Status"), kStatusV);
        u.setParam(QStringLiteral("ExemplarID"), copyID);
        u.setParam(QStringLiteral("Erwartet"), kStatusL);
        expectCopyChanged(u.exec());
        recountTitle(m_db, c.titleID);
        r.outcome = BookingOutcome::Booked;
    });
}

// ---------------------------------------------------------------------------------------------

void RecountTitleCounters(FbConnection &db, const QList<int> *titles)
{
    FbQuery q(db);
    q.addSql(QStringLiteral("UPDATE Titel t"));
    q.addSql(QStringLiteral("SET ANZ_Bestand=(SELECT COUNT(b.ID) FROM Bestand b"));
    q.addSql(QStringLiteral("  WHERE (b.TitelID=t.ID) AND (b.Status IN (:StatusV, :StatusL)))"));
    q.addSql(QStringLiteral(", ANZ_Ausleihe=(SELECT COUNT(b.ID) FROM Bestand b"));
    q.addSql(QStringLiteral("  WHERE (b.TitelID=t.ID) AND (b.Status=:StatusL))"));
    if (titles)
        q.addSql(QStringLiteral("WHERE t.ID=:TID"));
    q.setParam(QStringLiteral("StatusV"), kStatusV);
    q.setParam(QStringLiteral("StatusL"), kStatusL);
    if (!titles) {
        q.exec();
        return;
    }
    for (int tid : *titles) {
        q.setParam(QStringLiteral("TID"), tid);
        q.exec();
    }
}

void LockTitleRow(FbConnection &db, int titleID)
{
    if (titleID < 0)
        return;
    FbQuery lock(db, QStringLiteral("SELECT ID FROM Titel WHERE ID=:TID WITH LOCK"));
    lock.setParam(QStringLiteral("TID"), titleID);
    lock.open();
    lock.close();
}

qint64 RetireCopyRow(FbConnection &db, int copyID, const QString &expectedStatus, const QString &condition,
                     const QDate &date, bool claim)
{
    FbQuery u(db);
    u.addSql(QStringLiteral("UPDATE bestand"));
    u.addSql(QStringLiteral("SET Status=:Status"));
    if (!claim)
        u.addSql(QStringLiteral(",BenutzerID=NULL, Ausleihdatum=NULL"));
    u.addSql(QStringLiteral(",Zustand=:Zustand, Abgangsdatum=:AbDatum"));
    u.addSql(QStringLiteral("WHERE ID=:LMNr AND Status IS NOT DISTINCT FROM :Erwartet"));
    u.setParam(QStringLiteral("Status"), kStatusA);
    u.setParam(QStringLiteral("Zustand"), condition);
    u.setParam(QStringLiteral("AbDatum"), date.isValid() ? date : QDate::currentDate());
    u.setParam(QStringLiteral("LMNr"), copyID);
    u.setParam(QStringLiteral("Erwartet"), expectedStatus.isEmpty() ? QVariant() : QVariant(expectedStatus));
    return u.exec();
}
