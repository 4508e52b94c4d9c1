#include "domain/lending/lendingbookings.h"

#include "firebird/fbconnection.h"
#include "firebird/fbquery.h"
#include "firebird/fbvalue.h"
#include "base/lendingtexts.h"

using namespace kx::db;

namespace {

// Every booking is one statement on the server (EXECUTE BLOCK): it locks the copy, decides on
// the status it finds, locks the title, writes the log row and the copy and recounts the
// title, and hands back what it found as its one row (a block with RETURNS is a selectable
// statement: every way out passes SUSPEND). One round trip instead of one per step matters most
// through a server; the desks keep the statement prepared between bookings.
//
// Outcome of a booking block.
enum BlockOutcome
{
    kBooked = 0,
    kNoCopy = 1,
    kNoPupil = 2,
    kLent = 3,
    kRetired = 4,
    kNotLent = 5,
    kHoldsTitle = 6,
    kLockSkipped = 7,
};

// The opening of every booking block: the copy locked and read into TitleID, Holder, Found and
// Lendings; a copy that does not exist ends the block with kNoCopy. Firebird 3's SELECT ... WITH
// LOCK under READ COMMITTED passes over a row that another transaction changed and committed
// between the read and the lock, as if it were not there (seen with a quick lending run and a
// desk lending the same copies); such a copy still exists, and the block ends with kLockSkipped,
// which runs the booking again (a conflict) instead of calling the copy unknown. TxNr is the
// booking's transaction, the mark of the rows it writes (TQVLendingBookings::Confirm).
const QString kBlockHead = QStringLiteral(
    "RETURNS (Outcome INTEGER, TitleID INTEGER, Holder INTEGER, Found VARCHAR(3), Lendings INTEGER,"
    " Changed INTEGER, LogID INTEGER, TxNr BIGINT)\n"
    "AS\n"
    "DECLARE Exists_ SMALLINT = 0;\n"
    "DECLARE Locked INTEGER;\n"
    "BEGIN\n"
    "  Outcome = 1;\n"
    "  Changed = 0;\n"
    "  TxNr = CURRENT_TRANSACTION;\n"
    "  SELECT 1, TitelID, BenutzerID, Status, ANZ_Ausleihen FROM Bestand WHERE ID = :Copy WITH LOCK\n"
    "    INTO :Exists_, :TitleID, :Holder, :Found, :Lendings;\n"
    "  IF (Exists_ = 0) THEN BEGIN\n"
    "    IF (EXISTS (SELECT ID FROM Bestand WHERE ID = :Copy)) THEN Outcome = 7;\n"
    "    SUSPEND; EXIT;\n"
    "  END\n");

// The title's lock, taken after the copy's (the order every routine that moves copies keeps).
const QString kLockTitle =
    QStringLiteral("  IF (TitleID IS NOT NULL) THEN\n"
                   "    SELECT ID FROM Titel WHERE ID = :TitleID WITH LOCK INTO :Locked;\n");

// The recount of the booked copy's title, the last step of every booking block.
QString recountInBlock()
{
    return QStringLiteral("  IF (TitleID IS NOT NULL) THEN\n    ") +
           RecountTitleCountersSql(QStringLiteral("t.ID = :TitleID")) + QStringLiteral(";\n");
}

// The block's results.
struct BlockResult
{
    int outcome = kNoCopy;
    int titleID = -1;
    int holder = -1;
    QString found;
    int lendings = 0;
    qint64 changed = 0;
    int logID = -1;
    qint64 transaction = -1;
};

BlockResult runBlock(FbQuery &q)
{
    q.open();
    BlockResult b;
    if (q.eof())
        throw FbError(FbErrorKind::SqlError, QStringLiteral("Die Buchung lieferte kein Ergebnis."));
    b.outcome = q.field(QStringLiteral("Outcome")).asInt();
    if (b.outcome == kLockSkipped) {
        q.close();
        throw FbError(FbErrorKind::RecordLocked,
                      QStringLiteral("Das Exemplar wurde gerade von einer anderen Buchung geändert."));
    }
    const FbValue tid = q.field(QStringLiteral("TitleID"));
    b.titleID = tid.isNull() ? -1 : tid.asInt();
    const FbValue holder = q.field(QStringLiteral("Holder"));
    b.holder = holder.isNull() ? -1 : holder.asInt();
    b.found = q.field(QStringLiteral("Found")).asString();
    b.lendings = q.field(QStringLiteral("Lendings")).asInt(); // NULL reads 0
    b.changed = q.field(QStringLiteral("Changed")).asInt();
    const FbValue log = q.field(QStringLiteral("LogID"));
    b.logID = log.isNull() ? -1 : log.asInt();
    b.transaction = q.field(QStringLiteral("TxNr")).asInt64();
    q.close();
    return b;
}

QVariant dateOrNull(const QDate &d)
{
    return d.isValid() ? QVariant(d) : QVariant();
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

// Runs one booking through the retry helper and turns engine errors into the result. A
// connection that breaks once the work is done (while it is committed) leaves it Unconfirmed:
// the server may have saved it.
template <typename Work>
BookingResult run(FbConnection &db, FbRetryStats &stats, BookingResult base, Work work)
{
    BookingResult result = base;
    stats = FbRetryStats();
    bool committing = false;
    try {
        FbRunWithRetry(
            db,
            [&] {
                result = base; // every run decides afresh
                committing = false;
                work(result);
                committing = true;
            },
            FbRetryOptions(), &stats);
    } catch (const FbError &e) {
        if (committing && result.booked() &&
            (e.kind() == FbErrorKind::ConnectionLost || e.kind() == FbErrorKind::NoConnection)) {
            result.outcome = BookingOutcome::Unconfirmed;
            result.error = e;
            return result;
        }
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

TQVLendingBookings::TQVLendingBookings(FbConnection &db) : m_db(db), m_reuse(db) {}

void TQVLendingBookings::setBeforeCommit(std::function<void(const BookingResult &)> beforeCommit)
{
    m_beforeCommit = std::move(beforeCommit);
}

void TQVLendingBookings::booked(BookingResult &r) const
{
    r.outcome = BookingOutcome::Booked;
    if (m_beforeCommit)
        m_beforeCommit(r);
}

BookingResult TQVLendingBookings::Lend(int copyID, int pupilID, const QDate &date,
                                       const QDate &fixedReturnDate)
{
    BookingResult base;
    base.kind = BookingKind::Lend;
    base.copyID = copyID;
    base.pupilID = pupilID;
    if (copyID <= 0 || pupilID <= 0) {
        base.outcome = copyID <= 0 ? BookingOutcome::NoSuchCopy : BookingOutcome::NoSuchPupil;
        return base;
    }
    // Without a return date the copy keeps the GRDatum it had. Quick lending also refuses a
    // pupil holding the title (read through the pupil's few copies, not the title's many) and
    // raises the pupil's number of lendings.
    const auto blockFor = [](bool quick) -> QString {
        QString sql = QStringLiteral("EXECUTE BLOCK (Copy INTEGER = :ExemplarID, Pupil INTEGER = :BenutzerID,"
                                     " D DATE = :Datum, GR DATE = :GRDatum)\n") +
                      kBlockHead +
                      QStringLiteral("  IF (Found = 'L') THEN BEGIN Outcome = 3; SUSPEND; EXIT; END\n"
                                     "  IF (Found = 'A') THEN BEGIN Outcome = 4; SUSPEND; EXIT; END\n"
                                     "  IF (NOT EXISTS (SELECT ID FROM Benutzer WHERE ID = :Pupil)) THEN\n"
                                     "    BEGIN Outcome = 2; SUSPEND; EXIT; END\n") +
                      kLockTitle;
        if (quick)
            sql += QStringLiteral("  IF (EXISTS (SELECT ID FROM Bestand WHERE (BenutzerID = :Pupil)"
                                  " AND (TitelID + 0 = :TitleID) AND (Status = 'L'))) THEN\n"
                                  "    BEGIN Outcome = 6; SUSPEND; EXIT; END\n");
        sql += QStringLiteral("  INSERT INTO Ausleihe (Vorgang, Datum, BenutzerID, ExemplarID)"
                              " VALUES ('A', :D, :Pupil, :Copy) RETURNING ID INTO :LogID;\n"
                              "  UPDATE Bestand SET BenutzerID = :Pupil, AusleihDatum = :D,"
                              " GRDatum = COALESCE(:GR, GRDatum), Status = 'L',"
                              " ANZ_Ausleihen = COALESCE(ANZ_Ausleihen, 0) + 1\n"
                              "    WHERE (ID = :Copy) AND (Status IS NOT DISTINCT FROM :Found);\n"
                              "  Changed = ROW_COUNT;\n");
        if (quick)
            sql += QStringLiteral(
                "  UPDATE Benutzer SET Ausleihen = COALESCE(Ausleihen, 0) + 1 WHERE (ID = :Pupil);\n");
        return sql + recountInBlock() + QStringLiteral("  Outcome = 0;\n  SUSPEND;\nEND");
    };
    static const QString sqlDesk = blockFor(false);
    static const QString sqlQuick = blockFor(true);
    const QString &sql = m_quickLending ? sqlQuick : sqlDesk;
    return run(m_db, m_stats, base, [&](BookingResult &r) {
        FbQuery q(m_db, sql);
        q.setParam(QStringLiteral("ExemplarID"), copyID);
        q.setParam(QStringLiteral("BenutzerID"), pupilID);
        q.setParam(QStringLiteral("Datum"), dateOrNull(date));
        q.setParam(QStringLiteral("GRDatum"), dateOrNull(fixedReturnDate));
        const BlockResult b = runBlock(q);
        if (b.outcome == kNoCopy) {
            r.outcome = BookingOutcome::NoSuchCopy;
            return;
        }
        r.titleID = b.titleID;
        r.status = b.found;
        r.logID = b.logID;
        r.transaction = b.transaction;
        switch (b.outcome) {
        case kLent:
            r.outcome = BookingOutcome::AlreadyLent;
            r.holder = holderText(m_db, b.holder);
            return;
        case kRetired:
            r.outcome = BookingOutcome::Retired;
            return;
        case kNoPupil:
            r.outcome = BookingOutcome::NoSuchPupil;
            return;
        case kHoldsTitle:
            r.outcome = BookingOutcome::HoldsTitle;
            return;
        default:
            break;
        }
        expectCopyChanged(b.changed);
        booked(r);
    });
}

BookingResult TQVLendingBookings::Return(int copyID, const QDate &date, const QString &condition,
                                         ReturnKind kind)
{
    BookingResult base;
    base.kind = BookingKind::Return;
    base.copyID = copyID;
    if (copyID <= 0) {
        base.outcome = BookingOutcome::NoSuchCopy;
        return base;
    }
    // One text per kind of return.
    const auto blockFor = [](ReturnKind k) -> QString {
        QString sql = QStringLiteral("EXECUTE BLOCK (Copy INTEGER = :ExemplarID, D DATE = :Datum,"
                                     " Gone DATE = :AbDatum, Cond VARCHAR(3) = :Zustand)\n") +
                      kBlockHead +
                      QStringLiteral("  IF (Found IS DISTINCT FROM 'L') THEN BEGIN Outcome = 5; SUSPEND; EXIT; END\n") +
                      kLockTitle;
        if (k == ReturnKind::Retire || k == ReturnKind::RetireWithClaim)
            sql += QStringLiteral("  ") +
                   RetireCopySql(k == ReturnKind::RetireWithClaim, QStringLiteral(":Copy"),
                                 QStringLiteral("'L'"), QStringLiteral(":Cond"), QStringLiteral(":Gone")) +
                   QStringLiteral(";\n");
        else
            sql += QStringLiteral("  UPDATE Bestand SET Ausleihdatum = NULL, GRDatum = NULL, BenutzerID = NULL,"
                                  " Status = 'V', Zustand = :Cond\n"
                                  "    WHERE (ID = :Copy) AND (Status = 'L');\n");
        sql += QStringLiteral("  Changed = ROW_COUNT;\n"
                              "  INSERT INTO Ausleihe (Vorgang, Datum, BenutzerID, ExemplarID)"
                              " VALUES ('R', :D, IIF(:Holder > 0, :Holder, NULL), :Copy) RETURNING ID INTO :LogID;\n");
        if (k == ReturnKind::RetireAfterMaxLendings)
            sql += QStringLiteral("  ") +
                   RetireCopySql(false, QStringLiteral(":Copy"), QStringLiteral("'V'"), QStringLiteral("'B'"),
                                 QStringLiteral(":Gone")) +
                   QStringLiteral(";\n");
        return sql + recountInBlock() + QStringLiteral("  Outcome = 0;\n  SUSPEND;\nEND");
    };
    static const QString sqlPlain = blockFor(ReturnKind::Plain);
    static const QString sqlRetire = blockFor(ReturnKind::Retire);
    static const QString sqlClaim = blockFor(ReturnKind::RetireWithClaim);
    static const QString sqlAfterMax = blockFor(ReturnKind::RetireAfterMaxLendings);
    const QString &sql = kind == ReturnKind::Retire            ? sqlRetire
                         : kind == ReturnKind::RetireWithClaim ? sqlClaim
                         : kind == ReturnKind::RetireAfterMaxLendings ? sqlAfterMax
                                                                      : sqlPlain;
    return run(m_db, m_stats, base, [&](BookingResult &r) {
        FbQuery q(m_db, sql);
        q.setParam(QStringLiteral("ExemplarID"), copyID);
        q.setParam(QStringLiteral("Datum"), dateOrNull(date));
        q.setParam(QStringLiteral("AbDatum"), date.isValid() ? date : QDate::currentDate());
        q.setParam(QStringLiteral("Zustand"), condition);
        const BlockResult b = runBlock(q);
        if (b.outcome == kNoCopy) {
            r.outcome = BookingOutcome::NoSuchCopy;
            return;
        }
        r.titleID = b.titleID;
        r.pupilID = b.holder;
        r.status = b.found;
        r.lendings = b.lendings;
        r.logID = b.logID;
        r.transaction = b.transaction;
        if (b.outcome == kNotLent) {
            r.outcome = BookingOutcome::NotLent;
            return;
        }
        expectCopyChanged(b.changed);
        booked(r);
    });
}

BookingResult TQVLendingBookings::Undo(int copyID, int pupilID)
{
    BookingResult base;
    base.kind = BookingKind::Undo;
    base.copyID = copyID;
    if (copyID <= 0) {
        base.outcome = BookingOutcome::NoSuchCopy;
        return base;
    }
    // Pupil < 0: lent to anybody.
    static const QString sql =
        QStringLiteral("EXECUTE BLOCK (Copy INTEGER = :ExemplarID, Pupil INTEGER = :BenutzerID)\n") + kBlockHead +
        QStringLiteral("  IF (Found IS DISTINCT FROM 'L' OR (Pupil >= 0 AND Holder IS DISTINCT FROM Pupil)) THEN\n"
                       "    BEGIN Outcome = 5; SUSPEND; EXIT; END\n") +
        kLockTitle +
        QStringLiteral("  UPDATE Bestand SET BenutzerID = NULL, AusleihDatum = NULL, Status = 'V',"
                       " ANZ_Ausleihen = IIF(COALESCE(ANZ_Ausleihen, 0) > 0, ANZ_Ausleihen - 1, 0)\n"
                       "    WHERE (ID = :Copy) AND (Status = 'L');\n"
                       "  Changed = ROW_COUNT;\n") +
        recountInBlock() + QStringLiteral("  Outcome = 0;\n  SUSPEND;\nEND");
    return run(m_db, m_stats, base, [&](BookingResult &r) {
        FbQuery q(m_db, sql);
        q.setParam(QStringLiteral("ExemplarID"), copyID);
        q.setParam(QStringLiteral("BenutzerID"), pupilID);
        const BlockResult b = runBlock(q);
        if (b.outcome == kNoCopy) {
            r.outcome = BookingOutcome::NoSuchCopy;
            return;
        }
        r.titleID = b.titleID;
        r.pupilID = b.holder;
        r.status = b.found;
        r.transaction = b.transaction;
        if (b.outcome == kNotLent) {
            r.outcome = BookingOutcome::NotLent;
            return;
        }
        expectCopyChanged(b.changed);
        booked(r);
    });
}

BookingResult TQVLendingBookings::Confirm(const BookingResult &unconfirmed)
{
    BookingResult r = unconfirmed;
    // The mark is the booking's transaction: a record version carries the number of the
    // transaction that wrote it (RDB$RECORD_VERSION), and the engine writes the next transaction
    // number to the database's header page before it hands a number out to a transaction that
    // writes, so no transaction after a restart gets the number of one the dead server ran. The
    // log row's ID is no such mark: an identity value handed out by a transaction that died
    // uncommitted is handed out again after the restart, and another desk's booking may hold it.
    const QVariant pupil = r.pupilID > 0 ? QVariant(r.pupilID) : QVariant();
    bool saved = false; // without a mark nothing tells it was saved
    if (r.transaction >= 0 && r.kind != BookingKind::Undo) {
        saved = r.logID >= 0 &&
                m_db.selectValue(QStringLiteral("SELECT 1 FROM Ausleihe WHERE (ID = :ID) AND (ExemplarID = :ExemplarID)"
                                                " AND (Vorgang = :Vorgang) AND (BenutzerID IS NOT DISTINCT FROM :BenutzerID)"
                                                " AND (RDB$RECORD_VERSION = :TxNr)"),
                                 {{QStringLiteral("ID"), r.logID},
                                  {QStringLiteral("ExemplarID"), r.copyID},
                                  {QStringLiteral("Vorgang"), r.kind == BookingKind::Lend ? QStringLiteral("A")
                                                                                        : QStringLiteral("R")},
                                  {QStringLiteral("BenutzerID"), pupil},
                                  {QStringLiteral("TxNr"), r.transaction}})
                    .isValid();
    } else if (r.transaction >= 0) {
        // An undo writes no log row: the copy's row as the undo's transaction left it. Lent again
        // since (by another desk), the row is another transaction's and the undo reads as not
        // saved although it was: the safe side, for the user then looks at the copy and finds it
        // as it is, while an undo reported as saved that is not would go unnoticed.
        saved = m_db.selectValue(QStringLiteral("SELECT 1 FROM Bestand WHERE (ID = :ID) AND (RDB$RECORD_VERSION = :TxNr)"
                                                " AND ((Status IS DISTINCT FROM 'L')"
                                                " OR (BenutzerID IS DISTINCT FROM :BenutzerID))"),
                                 {{QStringLiteral("ID"), r.copyID},
                                  {QStringLiteral("TxNr"), r.transaction},
                                  {QStringLiteral("BenutzerID"), pupil}})
                    .isValid();
    }
    r.outcome = saved ? BookingOutcome::Booked : BookingOutcome::Failed;
    if (saved)
        r.error.reset();
    return r;
}

// ---------------------------------------------------------------------------------------------

QString RecountTitleCountersSql(const QString &where)
{
    QString sql = QStringLiteral("UPDATE Titel t"
                                 " SET ANZ_Bestand = (SELECT COUNT(b.ID) FROM Bestand b"
                                 " WHERE (b.TitelID = t.ID) AND (b.Status IN ('V', 'L'))),"
                                 " ANZ_Ausleihe = (SELECT COUNT(b.ID) FROM Bestand b"
                                 " WHERE (b.TitelID = t.ID) AND (b.Status = 'L'))");
    if (!where.isEmpty())
        sql += QStringLiteral(" WHERE ") + where;
    return sql;
}

void RecountTitleCounters(FbConnection &db, const QList<int> *titles)
{
    if (!titles) {
        FbQuery q(db, RecountTitleCountersSql(QString()));
        q.exec();
        return;
    }
    FbQuery q(db, RecountTitleCountersSql(QStringLiteral("t.ID = :TID")));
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

QString RetireCopySql(bool claim, const QString &copy, const QString &expectedStatus, const QString &condition,
                      const QString &date)
{
    QString sql = QStringLiteral("UPDATE Bestand SET Status = 'A'");
    if (!claim)
        sql += QStringLiteral(", BenutzerID = NULL, Ausleihdatum = NULL");
    sql += QStringLiteral(", Zustand = %1, Abgangsdatum = %2 WHERE (ID = %3) AND (Status IS NOT DISTINCT FROM %4)")
               .arg(condition, date, copy, expectedStatus);
    return sql;
}

qint64 RetireCopyRow(FbConnection &db, int copyID, const QString &expectedStatus, const QString &condition,
                     const QDate &date, bool claim)
{
    FbQuery u(db, RetireCopySql(claim, QStringLiteral(":LMNr"), QStringLiteral(":Erwartet"),
                                QStringLiteral(":Zustand"), QStringLiteral(":AbDatum")));
    u.setParam(QStringLiteral("Zustand"), condition);
    u.setParam(QStringLiteral("AbDatum"), date.isValid() ? date : QDate::currentDate());
    u.setParam(QStringLiteral("LMNr"), copyID);
    u.setParam(QStringLiteral("Erwartet"), expectedStatus.isEmpty() ? QVariant() : QVariant(expectedStatus));
    return u.exec();
}
