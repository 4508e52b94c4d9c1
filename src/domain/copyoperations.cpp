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
    } else if (sel.kind == TQVCopySelection::Retired) {
        sql = QStringLiteral("WHERE (Status=:StatusA)");
        params.insert(QStringLiteral("StatusA"), kStatusA);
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
        // never a lent copy, never one a pupil still holds (an open replacement claim)
        sql += QStringLiteral(" AND (Status IS DISTINCT FROM :StatusL) AND (BenutzerID IS NULL)");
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
    const bool held = !q.field(QStringLiteral("BenutzerID")).isNull();
    if (change.kind == TQVCopyChange::Retire && status == kStatusA) {
        r.outcome = q.field(QStringLiteral("BenutzerID")).asInt() > 0 ? TQVCopyResult::RetiredWithClaim
                                                                      : TQVCopyResult::AlreadyRetired;
        return;
    }
    if (change.kind == TQVCopyChange::Retire && status == kStatusL && !change.claim) {
        // the pupil's lending would vanish without a trace: the return desk books it first
        r.outcome = TQVCopyResult::Lent;
        return;
    }
    q.close();
    r.outcome = TQVCopyResult::Done;
    if (change.kind == TQVCopyChange::Delete && (status == kStatusL || held))
        return; // a lent copy, or one a pupil still holds, is never deleted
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

// Many copies, in a snapshot: the copies read first are exactly those the statements change (a
// desk that changed one of them after the snapshot began makes a statement fail with a
// conflict, and the run starts again), so the titles recounted are exactly the touched ones.
// The copies are changed in blocks of ascending numbers; between two blocks the progress may
// stop the run, which then keeps (and recounts) what it changed so far.
void changeMany(FbConnection &db, const TQVCopySelection &sel, const TQVCopyChange &change, TQVCopyResult &r,
                const TQVCopyProgress &progress)
{
    QVariantMap params;
    const QString where = whereOf(sel, change, params);
    QList<int> ids;
    QList<int> titleOf;
    {
        FbQuery q(db);
        q.addSql(QStringLiteral("SELECT ID, TitelID FROM Bestand"));
        q.addSql(where);
        q.addSql(QStringLiteral("ORDER BY ID"));
        q.setParams(params);
        q.open();
        for (; !q.eof(); q.next()) {
            ids << q.field(0).asInt();
            const FbValue tid = q.field(1);
            titleOf << (tid.isNull() ? -1 : tid.asInt());
        }
    }
    r.total = int(ids.size());
    FbQuery u(db);
    if (change.kind == TQVCopyChange::Retire) {
        u.addSql(QStringLiteral("Update bestand"));
        u.addSql(QStringLiteral("SET Status=:StatusA"));
        u.addSql(QStringLiteral(", Zustand=:Zustand"));
        u.addSql(QStringLiteral(", Abgangsdatum=:Datum"));
        u.addSql(QStringLiteral(", BenutzerID = NULL, Ausleihdatum= NULL"));
        u.addSql(where);
        u.addSql(QStringLiteral("AND (ID BETWEEN :BlockVon AND :BlockBis)"));
        u.setParams(params);
        u.setParam(QStringLiteral("StatusA"), kStatusA);
        u.setParam(QStringLiteral("Zustand"), change.condition);
        u.setParam(QStringLiteral("Datum"), dateOf(change));
    } else {
        u.addSql(QStringLiteral("DELETE FROM Bestand"));
        u.addSql(where);
        u.addSql(QStringLiteral("AND (ID BETWEEN :BlockVon AND :BlockBis)"));
        u.setParams(params);
    }
    int done = 0;
    if (progress && !progress(0, r.total))
        r.stopped = true;
    while (!r.stopped && done < r.total) {
        const int end = std::min(done + kCopyBlockSize, r.total);
        u.setParam(QStringLiteral("BlockVon"), ids.at(done));
        u.setParam(QStringLiteral("BlockBis"), ids.at(end - 1));
        if (u.exec() != end - done)
            throw FbError(FbErrorKind::RecordChanged, QStringLiteral("Die Exemplare wurden inzwischen verändert."));
        done = end;
        if (progress && done < r.total && !progress(done, r.total))
            r.stopped = true;
    }
    r.count = done;
    r.copies = ids.mid(0, done);
    for (int i = 0; i < done; ++i) {
        if (titleOf.at(i) >= 0)
            r.titles << titleOf.at(i);
    }
    std::sort(r.titles.begin(), r.titles.end());
    r.titles.erase(std::unique(r.titles.begin(), r.titles.end()), r.titles.end());
    r.allTitles = sel.kind == TQVCopySelection::WornOut;
    // retired copies count in no counter: deleting them changes none
    if (sel.kind != TQVCopySelection::Retired)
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

TQVCopySelection TQVCopySelection::RetiredFree()
{
    TQVCopySelection s;
    s.kind = Retired;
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
                           const TQVBeforeCommit &beforeCommit, const TQVCopyProgress &progress)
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
                    changeMany(db, selection, change, result, progress);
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
