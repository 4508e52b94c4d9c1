#include "domain/copyoperations.h"

#include "domain/lending/lendingbookings.h"

#include "firebird/fbconnection.h"
#include "firebird/fbquery.h"
#include "firebird/fbtransaction.h"

#include <algorithm>

using namespace kx::db;

namespace {

const QString kStatusV = QStringLiteral("V"); // available
const QString kStatusL = QStringLiteral("L"); // lent
const QString kStatusA = QStringLiteral("A"); // retired

// The WHERE clause of a selection of many copies, its parameters in params.
QString whereOf(const TQVCopySelection &sel, const TQVCopyChange &change, QVariantMap &params)
{
    QString sql;
    if (sel.kind == TQVCopySelection::WornOut) {
        sql = QStringLiteral("WHERE ANZ_Ausleihen>=:MaxAusleihen");
        params.insert(QStringLiteral("MaxAusleihen"), sel.maxLendings);
    } else {
        sql = QStringLiteral("WHERE ID>-1");
        if (sel.titleID >= 0) {
            sql += QStringLiteral(" AND (TitelID=:TID)");
            params.insert(QStringLiteral("TID"), sel.titleID);
        }
        if (sel.from >= 0) {
            sql += QStringLiteral(" AND (ID BETWEEN :LMNrVon AND :LMNRBis)");
            params.insert(QStringLiteral("LMNrVon"), sel.from);
            params.insert(QStringLiteral("LMNRBis"), std::max(sel.from, sel.to));
        }
    }
    if (change.kind == TQVCopyChange::Retire) {
        sql += QStringLiteral(" AND (Status=:StatusV)");
        params.insert(QStringLiteral("StatusV"), kStatusV);
    } else {
        sql += QStringLiteral(" AND (Status IS DISTINCT FROM :StatusL)");
        params.insert(QStringLiteral("StatusL"), kStatusL);
    }
    return sql;
}

QDate dateOf(const TQVCopyChange &change)
{
    return change.date.isValid() ? change.date : QDate::currentDate();
}

// One copy: the copy, then its title, are locked before anything is counted, so a desk that
// moves another copy of the title meanwhile makes this run fail with a conflict (and it runs
// again after that desk's commit); a later one waits.
void changeOne(FbConnection &db, const TQVCopySelection &sel, const TQVCopyChange &change, TQVCopyResult &r)
{
    FbQuery q(db);
    q.addSql(QStringLiteral("Select ID, Status, TitelID, BenutzerID"));
    q.addSql(QStringLiteral("FROM bestand"));
    q.addSql(QStringLiteral("WHERE ID=:LMNr WITH LOCK"));
    q.setParam(QStringLiteral("LMNr"), sel.copyID);
    q.open();
    if (q.eof()) {
        r.outcome = TQVCopyResult::NoSuchCopy;
        return;
    }
    const QString status = q.field(QStringLiteral("Status")).asString();
    const FbValue titel = q.field(QStringLiteral("TitelID"));
    const int titleID = titel.isNull() ? -1 : titel.asInt();
    if (change.kind == TQVCopyChange::Retire && status == kStatusA) {
        r.outcome = q.field(QStringLiteral("BenutzerID")).asInt() > 0 ? TQVCopyResult::RetiredWithClaim
                                                                      : TQVCopyResult::AlreadyRetired;
        return;
    }
    q.close();
    r.outcome = TQVCopyResult::Done;
    if (change.kind == TQVCopyChange::Delete && status == kStatusL)
        return; // a lent copy is never deleted
    LockTitleRow(db, titleID);

    qint64 changed = 0;
    if (change.kind == TQVCopyChange::Retire) {
        // the statement the desks' bookings share: it carries the status found under the lock
        changed = RetireCopyRow(db, sel.copyID, status, change.condition, dateOf(change), change.claim);
    } else {
        FbQuery u(db, QStringLiteral("DELETE FROM Bestand WHERE ID=:LMNr AND Status IS NOT DISTINCT FROM :Erwartet"));
        u.setParam(QStringLiteral("LMNr"), sel.copyID);
        u.setParam(QStringLiteral("Erwartet"), status.isEmpty() ? QVariant() : QVariant(status));
        changed = u.exec();
    }
    if (changed != 1)
        throw FbError(FbErrorKind::RecordChanged, QStringLiteral("Das Exemplar wurde inzwischen verändert."));
    r.count = 1;
    r.copies = {sel.copyID};
    if (titleID >= 0) {
        r.titles = {titleID};
        RecountTitleCounters(db, &r.titles);
    }
}

// Many copies, in a snapshot: the copies read first are exactly those the statement changes (a
// desk that changed one of them after the snapshot began makes the statement fail with a
// conflict, and the run starts again), so the titles recounted are exactly the touched ones.
void changeMany(FbConnection &db, const TQVCopySelection &sel, const TQVCopyChange &change, TQVCopyResult &r)
{
    QVariantMap params;
    const QString where = whereOf(sel, change, params);
    {
        FbQuery q(db);
        q.addSql(QStringLiteral("SELECT ID, TitelID FROM Bestand"));
        q.addSql(where);
        q.setParams(params);
        q.open();
        for (; !q.eof(); q.next()) {
            r.copies << q.field(0).asInt();
            const FbValue tid = q.field(1);
            if (!tid.isNull())
                r.titles << tid.asInt();
        }
        std::sort(r.titles.begin(), r.titles.end());
        r.titles.erase(std::unique(r.titles.begin(), r.titles.end()), r.titles.end());
    }
    FbQuery u(db);
    if (change.kind == TQVCopyChange::Retire) {
        u.addSql(QStringLiteral("Update bestand"));
        u.addSql(QStringLiteral("SET Status=:StatusA"));
        u.addSql(QStringLiteral(", Zustand=:Zustand"));
        u.addSql(QStringLiteral(", Abgangsdatum=:Datum"));
        u.addSql(QStringLiteral(", BenutzerID = NULL, Ausleihdatum= NULL"));
        u.addSql(where);
        u.setParams(params);
        u.setParam(QStringLiteral("StatusA"), kStatusA);
        u.setParam(QStringLiteral("Zustand"), change.condition);
        u.setParam(QStringLiteral("Datum"), dateOf(change));
    } else {
        u.addSql(QStringLiteral("DELETE FROM Bestand"));
        u.addSql(where);
        u.setParams(params);
    }
    r.count = int(u.exec());
    r.allTitles = sel.kind == TQVCopySelection::WornOut;
    RecountTitleCounters(db, r.allTitles ? nullptr : &r.titles);
    r.outcome = TQVCopyResult::Done;
}

} // namespace

TQVCopySelection TQVCopySelection::Copy(int copyID)
{
    TQVCopySelection s;
    s.kind = OneCopy;
    s.copyID = copyID;
    return s;
}

TQVCopySelection TQVCopySelection::Range(int titleID, int from, int to)
{
    TQVCopySelection s;
    s.kind = TitleRange;
    s.titleID = titleID;
    s.from = from;
    s.to = to;
    return s;
}

TQVCopySelection TQVCopySelection::WornOutAfter(int maxLendings)
{
    TQVCopySelection s;
    s.kind = WornOut;
    s.maxLendings = maxLendings;
    return s;
}

TQVCopyChange TQVCopyChange::RetireAs(const QString &condition, const QDate &date, bool claim)
{
    TQVCopyChange c;
    c.kind = Retire;
    c.condition = condition;
    c.date = date;
    c.claim = claim;
    return c;
}

TQVCopyChange TQVCopyChange::Remove()
{
    TQVCopyChange c;
    c.kind = Delete;
    return c;
}

TQVCopyResult ChangeCopies(FbConnection &db, const TQVCopySelection &selection, const TQVCopyChange &change,
                           const TQVBeforeCommit &beforeCommit)
{
    TQVCopyResult result;
    FbRetryOptions options;
    if (selection.kind != TQVCopySelection::OneCopy)
        options.isolation = FbIsolation::Concurrency;
    try {
        FbRunWithRetry(
            db,
            [&] {
                // every run starts from nothing: a conflict may have undone the last one
                const kx::db::FbRetryStats stats = result.stats;
                result = TQVCopyResult();
                result.stats = stats;
                if (selection.kind == TQVCopySelection::OneCopy)
                    changeOne(db, selection, change, result);
                else
                    changeMany(db, selection, change, result);
                if (beforeCommit && result.done() && result.count > 0)
                    beforeCommit(result);
            },
            options, &result.stats);
    } catch (const FbError &e) {
        const kx::db::FbRetryStats stats = result.stats;
        result = TQVCopyResult();
        result.stats = stats;
        result.outcome = TQVCopyResult::Failed;
        result.error = e;
    }
    return result;
}

TQVRecountResult RecountTitleStock(FbConnection &db, const QList<int> *titles,
                                   const std::function<void()> &beforeCommit)
{
    TQVRecountResult result;
    try {
        FbRunWithRetry(db, [&] {
            // the titles first, as every routine that moves their copies: the count then
            // includes every change committed before, and a desk changing copies meanwhile waits
            if (titles) {
                for (int tid : *titles)
                    LockTitleRow(db, tid);
            }
            RecountTitleCounters(db, titles);
            if (beforeCommit)
                beforeCommit();
        });
        result.ok = true;
    } catch (const FbError &e) {
        result.error = e;
    }
    return result;
}
