/*
 * Runs SQL text through a statement taken from the connection's shared state, and keeps either the
 * fetched rows or one live cursor row for navigation. Private holds the text lines, the values
 * bound by upper-case name and by "?" position, the statement and the cursor position (recNo, eof,
 * fetched). The statement is obtained when first needed from the joined text, and handed back
 * whenever the text changes or the query is destroyed. open() and exec() close first, collect the
 * values in the statement's parameter order, and run in the ambient transaction or in one of their
 * own. An open incremental cursor keeps its own transaction until next() reaches the end, close()
 * runs or the connection's detach hook fires.
 */
#include "firebird/fbquery.h"

#include "firebird/fbconnection.h"
#include "firebird/fbprivate.h"

#include <ibase.h>

namespace kx::db {

struct FbQuery::Private
{
    // Shared with the connection and its other queries; the source of statements, transactions and
    // detach hooks.
    std::shared_ptr<FbConnectionState> st;
    QStringList lines;
    std::unique_ptr<FbStatement> stmt;
    // One bound value; keepEmpty carries FbBind::KeepEmpty through to the statement together with
    // the value.
    struct Bound
    {
        QVariant value;
        bool keepEmpty = false;
    };
    QHash<QString, Bound> named;  // upper-case name
    QHash<int, Bound> positional; // n-th "?"
    // Held by shared pointer so rowSet() can hand it out. Each reset or retry puts a fresh set
    // here instead of clearing this one, so a set already handed out keeps its rows.
    std::shared_ptr<FbRowSet> rows = std::make_shared<FbRowSet>();
    // The current row of an incremental cursor; fully fetched queries read rows->rows at recNo
    // instead.
    FbRow current;
    bool open = false;
    bool incremental = false;
    bool eof = true;
    // -1 before the first row; equals the row count after next() runs past the end of fully
    // fetched rows.
    int recNo = -1;
    // Rows read so far: the row count after a full fetch, or the number read from the cursor
    // during an incremental fetch.
    int fetched = 0;
    qint64 affected = 0;
    // The transaction open() started itself; null when the query joined the ambient one.
    Firebird::ITransaction *ownTra = nullptr;

    FbStatement &statement()
    {
        // Built from the lines joined by newlines, so an edit of the text only needs to give the
        // statement back.
        if (!stmt)
            stmt = st->statementFor(lines.join(QLatin1Char('\n')), st);
        return *stmt;
    }

    // The query is done with its statement (new text, destroyed): reused or freed.
    void giveBack() { st->giveBack(std::move(stmt)); }

    // Runs one go of a statement; a statement prepared before (reused) that the engine refuses
    // as stale is prepared again and run once more. Nothing of the failed go stays: the engine
    // undoes a failed statement.
    template <typename Go> void runPrepared(FbStatement &s, Go &&go)
    {
        // Taken before go() runs, because go() prepares the statement; a failure of a statement
        // prepared just now is never retried.
        const bool reused = s.isPrepared();
        try {
            go();
        } catch (const FbError &e) {
            // Any other error, and any error of a statement prepared in this go, goes to the
            // caller unchanged.
            if (!reused || !e.isStaleStatement())
                throw;
            s.release();
            ++st->reprepared;
            // Rows appended by the failed go are dropped, so the retry does not add them a second
            // time.
            rows = std::make_shared<FbRowSet>();
            go();
        }
    }

    // Builds the values in the order of the statement's parameter slots. An unnamed slot ("?")
    // takes the next positional binding, counting from 0; a named slot takes the binding under its
    // upper-case key, so slots sharing a name take the same binding.
    void values(QList<QVariant> &vals, QList<bool> &keep)
    {
        const FbParsedSql &parsed = statement().parsed();
        const QStringList &names = parsed.paramNames;
        vals.reserve(names.size());
        keep.reserve(names.size());
        int pos = 0;
        for (qsizetype i = 0; i < names.size(); ++i) {
            const QString &n = names.at(i);
            const Bound *b = nullptr;
            if (n.isEmpty()) {
                auto it = positional.constFind(pos++);
                if (it != positional.constEnd())
                    b = &it.value();
            } else {
                auto it = named.constFind(parsed.paramKeys.at(i));
                if (it != named.constEnd())
                    b = &it.value();
            }
            // Example: with no binding for the first "?", key 0 is looked up, pos is then 1, and
            // the message names parameter 1; a named slot is shown as ":Name".
            if (!b)
                throw FbError(FbErrorKind::InvalidValue,
                              QStringLiteral("Parameter %1 hat keinen Wert")
                                  .arg(n.isEmpty() ? QString::number(pos) : QLatin1Char(':') + n));
            vals << b->value;
            keep << b->keepEmpty;
        }
    }

    void endOwnTransaction()
    {
        // Removed first, so the connection's detach no longer touches this query.
        st->detachHooks.remove(this);
        if (ownTra)
            detail::commitOrThrow(ownTra);
    }

    // Returns the query to its closed, unpositioned state; the statement and the parameter
    // bindings stay.
    void reset()
    {
        st->detachHooks.remove(this);
        if (stmt)
            stmt->closeCursor();
        if (ownTra)
            detail::rollbackQuietly(ownTra); // read-only: nothing to lose
        rows = std::make_shared<FbRowSet>();
        current.clear();
        open = false;
        incremental = false;
        eof = true;
        recNo = -1;
        fetched = 0;
    }

    // The columns come from the prepared statement, so this runs after prepare() in each go.
    void takeColumns() { rows->setColumns(statement().columns()); }
};

FbQuery::FbQuery(FbConnection &connection) : p(std::make_unique<Private>())
{
    p->st = connection.state();
}

FbQuery::FbQuery(FbConnection &connection, const QString &sql) : FbQuery(connection)
{
    setSql(sql);
}

FbQuery::FbQuery(const std::shared_ptr<FbConnectionState> &state, const QString &sql)
    : p(std::make_unique<Private>())
{
    p->st = state;
    if (!sql.isEmpty())
        setSql(sql);
}

FbQuery::~FbQuery()
{
    // Ends any cursor and own transaction before the statement is handed back to the connection
    // state.
    p->reset();
    p->giveBack();
}

void FbQuery::setSql(const QString &sql)
{
    setSql(sql.split(QLatin1Char('\n')));
}

void FbQuery::setSql(const QStringList &lines)
{
    // The old statement may still have an open cursor; close() ends it before the statement is
    // given back. The parameter maps are not touched, so the bindings stay.
    close();
    p->giveBack();
    p->lines = lines;
}

void FbQuery::addSql(const QString &line)
{
    close();
    p->giveBack();
    p->lines << line;
}

void FbQuery::clearSql()
{
    close();
    p->giveBack();
    p->lines.clear();
}

QStringList FbQuery::sqlLines() const
{
    return p->lines;
}

QString FbQuery::sqlText() const
{
    return p->lines.join(QLatin1Char('\n'));
}

QStringList FbQuery::paramNames() const
{
    QStringList out;
    for (const QString &n : p->statement().parsed().paramNames) {
        if (!n.isEmpty() && !out.contains(n, Qt::CaseInsensitive))
            out << n;
    }
    return out;
}

void FbQuery::setParam(const QString &name, const QVariant &value, FbBind bind)
{
    QString key = name.startsWith(QLatin1Char(':')) ? name.mid(1) : name;
    key = key.toUpper();
    // Checked against the parsed statement for the current text. Upper-casing makes names match
    // case-insensitively, with or without the leading colon.
    if (!p->statement().parsed().paramKeys.contains(key))
        throw FbError(FbErrorKind::UnknownObject,
                      QStringLiteral("Parameter :%1 kommt in der Anweisung nicht vor").arg(name));
    p->named.insert(key, {value, bind == FbBind::KeepEmpty});
}

void FbQuery::setParam(int position, const QVariant &value, FbBind bind)
{
    // Not checked against the statement; a position with no matching "?" is never read.
    p->positional.insert(position, {value, bind == FbBind::KeepEmpty});
}

void FbQuery::setParams(const QVariantMap &values)
{
    // Each key goes through the named setParam; an unknown name throws, leaving the keys before it
    // in the map's order bound.
    for (auto it = values.cbegin(); it != values.cend(); ++it)
        setParam(it.key(), it.value());
}

void FbQuery::setNull(const QString &name)
{
    setParam(name, QVariant());
}

void FbQuery::setDecimal(const QString &name, qint64 units, int scale)
{
    setParam(name, QVariant::fromValue(FbDecimal(units, scale)));
}

void FbQuery::setMoney(const QString &name, Money amount)
{
    setParam(name, QVariant::fromValue(amount));
}

void FbQuery::clearParams()
{
    p->named.clear();
    p->positional.clear();
}

void FbQuery::open(FbFetch fetch)
{
    close();
    FbConnectionState &st = *p->st;
    st.attachment();
    FbStatement &s = p->statement();
    QList<QVariant> vals;
    QList<bool> keep;
    p->values(vals, keep);

    // With an ambient transaction the query joins it and never commits it; otherwise the query
    // starts its own.
    Firebird::ITransaction *tra = st.ambient();
    Firebird::ITransaction *own = nullptr;
    try {
        if (!tra) {
            // A prepared statement knows its type; an unprepared one is judged from its text, so
            // this read-only guess is checked again once the statement is prepared.
            const bool ro = s.isPrepared() ? s.type() == isc_info_sql_stmt_select : s.looksLikeSelect();
            own = st.start(ro ? FbIsolation::ReadCommittedReadOnly : FbIsolation::ReadCommitted, -1);
            tra = own;
            s.prepare(tra);
            // The text looked like a SELECT but the prepared type says otherwise, so the read-only
            // transaction is committed and a read-write one runs the statement.
            if (ro && s.type() != isc_info_sql_stmt_select) {
                detail::commitOrThrow(own);
                own = st.start(FbIsolation::ReadCommitted, -1);
                tra = own;
            }
        } else {
            s.prepare(tra);
        }
        p->runPrepared(s, [&] {
            // After runPrepared released a stale statement, it must be prepared again before the
            // retry.
            s.prepare(tra); // again when a stale statement was freed
            p->takeColumns();
            // Cursor statements are fetched. A statement with output but no cursor gives at most
            // one row through execute().
            if (s.returnsRows()) {
                s.openCursor(tra, vals, keep);
                if (fetch == FbFetch::All) {
                    FbRow row;
                    while (s.fetch(tra, row)) {
                        p->rows->rows.append(std::move(row));
                        row = FbRow();
                    }
                    s.closeCursor();
                    // Example: 3 rows fetched give fetched 3, recNo 0 and eof false; no rows give
                    // recNo -1 and eof true.
                    p->fetched = int(p->rows->rows.size());
                    p->recNo = p->rows->rows.isEmpty() ? -1 : 0;
                    p->eof = p->rows->rows.isEmpty();
                } else {
                    p->incremental = true;
                    // The first row is read at once, so eof is known right after open(); an empty
                    // cursor is closed immediately.
                    p->eof = !s.fetch(tra, p->current);
                    p->recNo = p->eof ? -1 : 0;
                    p->fetched = p->eof ? 0 : 1;
                    if (p->eof)
                        s.closeCursor();
                }
            } else if (s.hasOutput()) {
                FbRow row;
                bool got = false;
                p->affected = s.execute(tra, vals, keep, &row, &got);
                if (got)
                    p->rows->rows.append(row);
                p->fetched = int(p->rows->rows.size());
                p->recNo = p->fetched ? 0 : -1;
                p->eof = p->fetched == 0;
            } else {
                throw FbError(FbErrorKind::SqlError,
                              QStringLiteral("Die Anweisung liefert keine Datensätze."));
            }
        });
        // The own transaction is committed at once, unless an incremental cursor still has rows to
        // read.
        if (own && (!p->incremental || p->eof))
            detail::commitOrThrow(own);
        p->ownTra = own;
        p->open = true;
        // While the own transaction is set, the connection's detach runs this hook. The captured
        // Private pointer is valid while the query lives, because reset() removes the hook and the
        // destructor calls reset().
        if (p->ownTra) {
            // the cursor's transaction must end before the connection detaches
            Private *priv = p.get();
            st.detachHooks.insert(priv, [priv] {
                if (priv->stmt)
                    priv->stmt->closeCursor();
                detail::rollbackQuietly(priv->ownTra);
                priv->eof = true;
            });
        }
    } catch (...) {
        // Any failure closes the cursor and rolls back the own transaction before rethrowing; an
        // ambient transaction is left to its owner.
        s.closeCursor();
        detail::rollbackQuietly(own);
        p->ownTra = nullptr;
        throw;
    }
}

qint64 FbQuery::exec()
{
    close();
    FbConnectionState &st = *p->st;
    st.attachment();
    FbStatement &s = p->statement();
    QList<QVariant> vals;
    QList<bool> keep;
    p->values(vals, keep);

    // Set to 0 here, because the lambda may throw before it assigns a count.
    p->affected = 0;
    detail::runInTransaction(st, FbIsolation::ReadCommitted, [&](Firebird::ITransaction *tra) {
        p->runPrepared(s, [&] {
            s.prepare(tra);
            p->takeColumns();
            // A cursor statement's rows are all read, and their number is reported as the rows
            // affected.
            if (s.returnsRows()) {
                s.openCursor(tra, vals, keep);
                FbRow row;
                try {
                    while (s.fetch(tra, row)) {
                        p->rows->rows.append(std::move(row));
                        row = FbRow();
                    }
                } catch (...) {
                    // The cursor is closed before the error leaves, so the statement does not keep
                    // an open cursor.
                    s.closeCursor();
                    throw;
                }
                s.closeCursor();
                p->affected = p->rows->rows.size();
            } else {
                FbRow row;
                bool got = false;
                p->affected = s.execute(tra, vals, keep, &row, &got);
                if (got)
                    p->rows->rows.append(row);
            }
        });
    });
    p->fetched = int(p->rows->rows.size());
    p->recNo = p->fetched ? 0 : -1;
    p->eof = p->fetched == 0;
    // exec() counts as open only when it produced a row, such as returned values the fields can
    // read.
    p->open = p->fetched > 0;
    return p->affected;
}

QString FbQuery::plan()
{
    close();
    FbConnectionState &st = *p->st;
    st.attachment();
    FbStatement &s = p->statement();
    QString out;
    // The statement is prepared but never run, inside a read-only transaction, so asking for a
    // plan changes no data.
    detail::runInTransaction(st, FbIsolation::ReadCommittedReadOnly, [&](Firebird::ITransaction *tra) {
        s.prepare(tra);
        out = s.plan();
    });
    return out;
}

void FbQuery::close()
{
    if (p->ownTra && p->stmt)
        p->stmt->closeCursor();
    p->reset();
}

void FbQuery::unprepare()
{
    close();
    // The statement object is kept; only its preparation is released.
    if (p->stmt)
        p->stmt->release();
}

bool FbQuery::isOpen() const
{
    return p->open;
}

bool FbQuery::eof() const
{
    return p->eof;
}

bool FbQuery::bof() const
{
    // True before the first row (-1) and on it (0).
    return p->recNo <= 0;
}

bool FbQuery::isEmpty() const
{
    return p->fetched == 0;
}

bool FbQuery::next()
{
    if (p->eof)
        return false;
    // For fully fetched rows, moving past the last row clamps recNo to the row count. Example:
    // with 3 rows, recNo 2 becomes 3, eof turns true and next() returns false.
    if (!p->incremental) {
        ++p->recNo;
        if (p->recNo >= p->rows->rows.size()) {
            p->recNo = int(p->rows->rows.size());
            p->eof = true;
        }
        return !p->eof;
    }
    FbConnectionState &st = *p->st;
    // Incremental rows come from the own transaction if open() started one, else from the ambient
    // one; with neither, no fetch is tried and the query ends.
    Firebird::ITransaction *tra = p->ownTra ? p->ownTra : st.ambient();
    FbStatement &s = p->statement();
    bool got = false;
    try {
        got = tra && s.fetch(tra, p->current);
    } catch (...) {
        // A failed fetch ends the cursor and the own transaction, and leaves the query at eof
        // before rethrowing.
        s.closeCursor();
        detail::rollbackQuietly(p->ownTra);
        p->eof = true;
        throw;
    }
    if (!got) {
        p->eof = true;
        p->current.clear();
        s.closeCursor();
        // After the last row, the own transaction is committed and the detach hook removed.
        p->endOwnTransaction();
        return false;
    }
    ++p->recNo;
    ++p->fetched;
    return true;
}

void FbQuery::first()
{
    if (p->incremental) {
        // An incremental query cannot go back; first() is accepted only on the first row or before
        // any row.
        if (p->recNo > 0)
            throw FbError(FbErrorKind::Other,
                          QStringLiteral("Eine schrittweise gelesene Abfrage kann nicht zurück."));
        return;
    }
    p->recNo = p->rows->rows.isEmpty() ? -1 : 0;
    p->eof = p->rows->rows.isEmpty();
}

void FbQuery::moveTo(int row)
{
    if (p->incremental)
        throw FbError(FbErrorKind::Other,
                      QStringLiteral("Eine schrittweise gelesene Abfrage kann nicht springen."));
    const int count = int(p->rows->rows.size());
    // Example: with 3 rows, moveTo(5) or moveTo(-1) sets recNo to 3 and eof to true.
    if (row < 0 || row >= count) {
        p->recNo = count;
        p->eof = true;
        return;
    }
    p->recNo = row;
    p->eof = false;
}

int FbQuery::recordCount() const
{
    // During an incremental read, only the rows read so far are counted.
    return p->incremental ? p->fetched : int(p->rows->rows.size());
}

int FbQuery::recNo() const
{
    return p->recNo;
}

qint64 FbQuery::rowsAffected() const
{
    return p->affected;
}

const QList<FbColumn> &FbQuery::columns() const
{
    return p->rows->columns;
}

QStringList FbQuery::fieldNames() const
{
    QStringList out;
    for (const FbColumn &c : p->rows->columns)
        out << c.name;
    return out;
}

int FbQuery::fieldIndex(const QString &name) const
{
    return p->rows->indexOf(name);
}

bool FbQuery::hasField(const QString &name) const
{
    return fieldIndex(name) >= 0;
}

FbValue FbQuery::field(int index) const
{
    // The index is checked before the position, so a wrong index throws even at eof; a valid index
    // at eof or before the first row gives an empty value.
    if (index < 0 || index >= p->rows->columns.size())
        throw FbError(FbErrorKind::UnknownObject, QStringLiteral("Feldnummer %1 gibt es nicht").arg(index));
    if (p->eof || p->recNo < 0)
        return FbValue();
    const FbRow &row = p->incremental ? p->current : p->rows->rows.at(p->recNo);
    return FbValue(row.value(index));
}

FbValue FbQuery::field(const QString &name) const
{
    const int i = fieldIndex(name);
    if (i < 0)
        throw FbError(FbErrorKind::UnknownObject, QStringLiteral("Feld %1 gibt es nicht").arg(name));
    return field(i);
}

std::shared_ptr<const FbRowSet> FbQuery::rowSet() const
{
    return p->rows;
}

} // namespace kx::db
