/*
 * Presents one table of the engine as an ordered, navigable and editable set of rows.
 * loadStructure takes the columns from a prepared SELECT * and the key from the primary key,
 * unless key fields were given. open and refresh then read only the key values in the sort order
 * (or, without a key, every row); whole rows are filled in blocks by their keys when first asked
 * for (ensureRow, fetchRows), and a hash from key to row number (findKey) is built on first use
 * and shifted as rows come and go. Editing works on a buffer: edit rereads the row, post writes
 * only the modified columns guarded by the record version read, and applyRows merges rows changed
 * elsewhere, placing them with probesBefore and placeOf. FbSortOrders is a mutex-guarded registry,
 * shared by all tables, of named ORDER BY texts per table.
 */
#include "firebird/fbtable.h"

#include "firebird/fbconnection.h"
#include "firebird/fbprivate.h"
#include "firebird/fbquery.h"
#include "firebird/fbtransaction.h"

#include <QtCore/QMutex>
#include <QtCore/QRegularExpression>
#include <QtCore/QSet>

#include <optional>

namespace kx::db {

// ---------------------------------------------------------------------------------------
// Sort orders

namespace {

// Guards g_orders; every FbSortOrders function takes it, so orders can be registered and looked up
// from any thread.
QMutex g_ordersMutex;
// Keys are physical table names and trimmed, upper-cased index names; values are ORDER BY texts
// that passed the check in registerOrder.
QHash<QString, QHash<QString, QString>> g_orders; // TABLE -> IXNAME -> ORDER BY

// Names that differ only in case or surrounding blanks give the same physical name, which is how
// tables and registry entries are matched.
QString physicalName(const QString &name)
{
    return AsciiIdentifier(name.trimmed()).toUpper();
}

// The engine matches double-quoted identifiers by exact case, which is why callers pass the
// upper-case physical name or a name taken from the engine's own column list.
QString quoted(const QString &physical)
{
    return QLatin1Char('"') + physical + QLatin1Char('"');
}

// Equality across the types a key or sort value may arrive in. Invalid values equal only each
// other; two whole-number types compare as 64-bit integers, so Int 5 equals LongLong 5; if either
// side is FbDecimal or Money both are compared as decimals; if either is a string both are
// compared as strings; everything else uses QVariant's own comparison.
bool sameValue(const QVariant &a, const QVariant &b)
{
    if (!a.isValid() || !b.isValid())
        return a.isValid() == b.isValid();
    const bool an = a.typeId() == QMetaType::Int || a.typeId() == QMetaType::LongLong ||
                    a.typeId() == QMetaType::Short || a.typeId() == QMetaType::UInt;
    const bool bn = b.typeId() == QMetaType::Int || b.typeId() == QMetaType::LongLong ||
                    b.typeId() == QMetaType::Short || b.typeId() == QMetaType::UInt;
    if (an && bn)
        return a.toLongLong() == b.toLongLong();
    if (a.typeId() == qMetaTypeId<FbDecimal>() || b.typeId() == qMetaTypeId<FbDecimal>() ||
        a.typeId() == qMetaTypeId<Money>() || b.typeId() == qMetaTypeId<Money>())
        return FbValue(a).asDecimal() == FbValue(b).asDecimal();
    if (a.typeId() == QMetaType::QString || b.typeId() == QMetaType::QString)
        return FbValue(a).asString() == FbValue(b).asString();
    return a == b;
}

// A text form of a key value that is equal for equal values of different numeric types.
QString keyText(const QVariantList &key)
{
    // Each value is followed by a separator and a null or invalid value adds a marker of its own,
    // so the keys ("1","23") and ("12","3") give different texts and a null differs from an empty
    // string.
    QString out;
    for (const QVariant &v : key) {
        if (!v.isValid() || v.isNull()) {
            out += QLatin1String("\x01");
        } else {
            switch (v.typeId()) {
            case QMetaType::Int:
            case QMetaType::LongLong:
            case QMetaType::Short:
            case QMetaType::UInt:
                out += QString::number(v.toLongLong());
                break;
            default:
                if (v.typeId() == qMetaTypeId<FbDecimal>() || v.typeId() == qMetaTypeId<Money>()) {
                    FbDecimal d = FbValue(v).asDecimal();
                    // Trailing zeros of the scale are dropped, so equal decimals of different
                    // scale give one text: units 150 at scale 2 becomes units 15 at scale 1, the
                    // same as 1.5 read with scale 1.
                    while (d.scale > 0 && d.units % 10 == 0) {
                        d.units /= 10;
                        --d.scale;
                    }
                    out += d.toString();
                } else {
                    out += FbValue(v).asString();
                }
            }
        }
        out += QLatin1Char('\x1f');
    }
    return out;
}

// Blob columns are the ones selectList reads only as a null marker while lazyBlobs is on.
bool isBlob(const FbColumn &c)
{
    return c.type == FbType::TextBlob || c.type == FbType::BinaryBlob;
}

// Raised wherever the stored row no longer matches the one the table holds: a version that
// differs, no row found on a reread, or an UPDATE or DELETE that touched no row.
FbError recordChanged()
{
    return FbError(FbErrorKind::RecordChanged,
                   QStringLiteral("Der Datensatz wurde von einem anderen Benutzer geändert."));
}

} // namespace

// Each comma-separated part must be a single column name, quoted or not, with an optional COLLATE,
// direction and NULLS FIRST or LAST; anything else, such as UPPER(NAME) or a subquery, throws
// before the registry is touched. This lets the stored text be pasted into an ORDER BY as it is.
// "NAME COLLATE X DESC, ID" passes; a comma inside a quoted name splits the part and fails.
void FbSortOrders::registerOrder(const QString &table, const QString &indexName, const QString &orderBy)
{
    static const QRegularExpression item(
        QStringLiteral("^\\s*(\"?[A-Za-z_][A-Za-z0-9_$]*\"?)(\\s+COLLATE\\s+[A-Za-z_][A-Za-z0-9_$]*)?"
                       "(\\s+(ASC|ASCENDING|DESC|DESCENDING))?(\\s+NULLS\\s+(FIRST|LAST))?\\s*$"),
        QRegularExpression::CaseInsensitiveOption);
    const QStringList parts = orderBy.split(QLatin1Char(','));
    for (const QString &part : parts) {
        if (!item.match(AsciiIdentifier(part)).hasMatch())
            throw FbError(FbErrorKind::InvalidValue,
                          QStringLiteral("Ungültige Sortierfolge: %1").arg(orderBy));
    }
    QMutexLocker lock(&g_ordersMutex);
    // Registering a second order under the same index name replaces the first; the lookups in
    // orderBy and indexNames normalize the names the same way.
    g_orders[physicalName(table)].insert(indexName.trimmed().toUpper(), AsciiIdentifier(orderBy.trimmed()));
}

// nullopt when either the table or the index name is unknown; setIndexName turns that into an
// error.
std::optional<QString> FbSortOrders::orderBy(const QString &table, const QString &indexName)
{
    QMutexLocker lock(&g_ordersMutex);
    const auto t = g_orders.constFind(physicalName(table));
    if (t == g_orders.constEnd())
        return std::nullopt;
    const auto o = t->constFind(indexName.trimmed().toUpper());
    if (o == t->constEnd())
        return std::nullopt;
    return o.value();
}

QStringList FbSortOrders::indexNames(const QString &table)
{
    QMutexLocker lock(&g_ordersMutex);
    // An unknown table gives an empty list; the names come in the hash's order, not sorted.
    return g_orders.value(physicalName(table)).keys();
}

// Drops the orders of all tables; a table that already chose an order keeps the text setIndexName
// copied from here.
void FbSortOrders::clear()
{
    QMutexLocker lock(&g_ordersMutex);
    g_orders.clear();
}

// ---------------------------------------------------------------------------------------
// FbRecordView

FbValue FbRecordView::field(const QString &name) const
{
    // Calculated fields get a view on the row they are computed for; a negative row makes fieldAt
    // read the current row, its edit buffer included.
    const int c = m_table.fieldIndex(name);
    if (c < 0)
        throw FbError(FbErrorKind::UnknownObject, QStringLiteral("Feld %1 gibt es nicht").arg(name));
    return m_table.fieldAt(m_row, c);
}

// ---------------------------------------------------------------------------------------
// FbTable

struct FbTable::Private
{
    // Connection state the statements and transactions of this table run on; a non-empty txStack
    // means a caller's transaction is open and readRows and applyRows run inside it.
    std::shared_ptr<FbConnectionState> st;
    QString table; // physical name
    // Physical names, either from setKeyFields or, when none were given, read from the primary key
    // by loadStructure.
    QStringList keyFields;
    // Set only by a non-empty setKeyFields; then loadStructure does not ask the catalog for the
    // key.
    bool keyExplicit = false;
    // While true, blob columns are read as a small marker and their contents fetched by
    // fetchLazyBlob when a value is first asked for.
    bool lazyBlobs = true;
    bool keysOnDemand = false;
    // Keys on demand: the keys are not read yet; pendingKey names the row to be current then.
    bool keysPending = false;
    QVariantList pendingKey;
    // Calculated fields follow the table columns in columns: the calculator of column c is calcs[c
    // - tableColCount()].
    QList<QPair<QString, Calculator>> calcs;
    QString indexName;
    // The ORDER BY text copied from the registry by setIndexName; empty means sorted by the key
    // alone.
    QString orderBy;
    // Pasted into the statements as SQL text inside parentheses; its parameters come from
    // filterParams by name.
    QString filter;
    QVariantMap filterParams;

    bool structureLoaded = false;
    QList<FbColumn> tableColumns; // as stored in the rows (record version not included)
    QList<FbColumn> columns;      // tableColumns + calculated fields
    QHash<QString, int> columnIndex;
    // Positions in tableColumns of the key fields, in key order; empty for a table without key,
    // which is then read whole and cannot be changed.
    QList<int> keyCols;
    // Equal to tableColCount(), because selectList puts the record version after all table
    // columns.
    int rvCol = -1; // index of RDB$RECORD_VERSION in a row
    // The rows in the table's order. A table with a key reads only the keys at open() and
    // refresh(); a row's columns are read when it is first asked for, together with its
    // neighbours (an empty row has not been read yet). A table without key is read whole.
    std::shared_ptr<FbRowSet> rows = std::make_shared<FbRowSet>();
    QList<FbRow> keys; // the key values of every row (keyed tables), parallel to rows
    // Key -> row. Built at the first look-up, then kept in step with inserts and deletes.
    bool intKey = false; // one whole-number key column: indexed by its number
    mutable QHash<qint64, int> intIndex;
    mutable QHash<QString, int> textIndex;
    // Cleared whenever rows and keys are replaced as a whole; findKey rebuilds both hashes when it
    // finds it false.
    mutable bool keyIndexValid = false;
    // The statement that reads the keys (or all rows), kept while its SQL text stays the same so
    // it is prepared once.
    std::unique_ptr<FbQuery> browse;
    QString browseSql;
    // Compares a row with a few others in the table's order (probesBefore).
    std::unique_ptr<FbQuery> placer;
    QString placerSql;
    // Statements that read rows by their keys, one per block size.
    mutable QHash<int, std::shared_ptr<FbQuery>> fetchers;
    // When ensureRow is asked for exactly this row the reading is taken as sequential and the next
    // block grows fourfold.
    mutable int nextSequential = -1; // the row after the last block read
    mutable int blockSize = 0;

    bool active = false;
    int cur = -1;
    // eof and bof are both true only when there is no row, or after first, last, next or prior ran
    // into an end.
    bool eof = true;
    bool bof = true;
    State state = State::Inactive;
    // The values being edited or inserted: one slot per table column plus one for the record
    // version.
    FbRow buffer;
    // One flag per table column; post writes only the flagged columns, even when the value set
    // equals the stored one.
    QList<bool> modified;
    QVariantList editKey; // key of the edited row as read
    // Where post puts an inserted row; takeOutRow and putInRow shift it so it keeps pointing
    // between the same neighbours.
    int insertPos = -1;

    int tableColCount() const { return int(tableColumns.size()); }

    // Example, columns ID and NOTE (a text blob) with lazyBlobs: "ID", IIF("NOTE" IS NULL, NULL,
    // 0) AS "NOTE", RDB$RECORD_VERSION AS "KX$RECVER". A stored blob thus arrives as the number 0,
    // which fieldAt tells from real contents by its type.
    QString selectList() const
    {
        QStringList items;
        for (const FbColumn &c : tableColumns) {
            const QString q = quoted(c.name);
            if (lazyBlobs && isBlob(c))
                items << QStringLiteral("IIF(%1 IS NULL, NULL, 0) AS %1").arg(q);
            else
                items << q;
        }
        // The version comes last in every row read through this list, at rvCol, where edit, post
        // and remove compare it.
        items << QStringLiteral("RDB$RECORD_VERSION AS \"KX$RECVER\"");
        return items.join(QStringLiteral(", "));
    }

    // Example, key A, B with prefix "k3_": "A" = :k3_0 AND "B" = :k3_1; bindKey binds the same
    // names, so both must get the same prefix.
    QString keyWhere(const QString &prefix) const
    {
        QStringList parts;
        for (int i = 0; i < keyCols.size(); ++i)
            parts << QStringLiteral("%1 = :%2%3")
                         .arg(quoted(tableColumns.at(keyCols.at(i)).name), prefix)
                         .arg(i);
        return parts.join(QStringLiteral(" AND "));
    }

    void bindKey(FbQuery &q, const QString &prefix, const QVariantList &key) const
    {
        for (int i = 0; i < key.size(); ++i)
            q.setParam(prefix + QString::number(i), key.at(i), FbBind::KeepEmpty);
    }

    // Picks the key columns of a full row in key order; a column the row lacks gives an invalid
    // QVariant.
    FbRow keyFromRow(const FbRow &row) const
    {
        FbRow key;
        key.reserve(keyCols.size());
        for (int c : std::as_const(keyCols))
            key << row.value(c);
        return key;
    }

    // Called by every path that changes rows and by readRows, so a table without key stays
    // read-only.
    void requireKey() const
    {
        if (keyCols.isEmpty())
            throw FbError(
                FbErrorKind::Other,
                QStringLiteral("Die Tabelle %1 hat keinen Schlüssel und kann nicht geändert werden.")
                    .arg(table));
    }
};

FbTable::FbTable(FbConnection &connection, const QString &tableName, QObject *parent)
    : QObject(parent), p(std::make_unique<Private>())
{
    p->st = connection.state();
    // An invalid name makes setTableName throw, and with it the construction.
    if (!tableName.isEmpty())
        setTableName(tableName);
}

FbTable::~FbTable()
{
    p->browse.reset();
    p->placer.reset();
    p->fetchers.clear();
}

// Allowed only while closed. The structure is marked unloaded so the next open reads columns and
// key again, and the prepared statements are dropped because their SQL names the old table; key
// fields set before are kept.
void FbTable::setTableName(const QString &name)
{
    if (p->active)
        throw FbError(FbErrorKind::Other, QStringLiteral("Die Tabelle ist geöffnet."));
    const QString phys = physicalName(name);
    if (!IsPlainIdentifier(phys))
        throw FbError(FbErrorKind::InvalidValue, QStringLiteral("Ungültiger Tabellenname: %1").arg(name));
    p->table = phys;
    p->structureLoaded = false;
    p->browse.reset();
    p->placer.reset();
    p->fetchers.clear();
}

QString FbTable::tableName() const
{
    return p->table;
}

void FbTable::setKeyFields(const QStringList &fields)
{
    if (p->active)
        throw FbError(FbErrorKind::Other, QStringLiteral("Die Tabelle ist geöffnet."));
    // An empty list clears keyExplicit, so the next loadStructure reads the primary key again.
    p->keyFields.clear();
    for (const QString &f : fields)
        p->keyFields << physicalName(f);
    p->keyExplicit = !fields.isEmpty();
    p->structureLoaded = false;
}

QStringList FbTable::keyFields() const
{
    return p->keyFields;
}

void FbTable::setKeysOnDemand(bool onDemand)
{
    if (p->active)
        throw FbError(FbErrorKind::Other, QStringLiteral("Die Tabelle ist geöffnet."));
    // Has an effect only on tables with a key: open reads a keyless table whole in any case.
    p->keysOnDemand = onDemand;
}

bool FbTable::keysOnDemand() const
{
    return p->keysOnDemand;
}

bool FbTable::keysPending() const
{
    // False while closed, even when the flag is still set.
    return p->active && p->keysPending;
}

void FbTable::setLazyBlobs(bool lazy)
{
    if (p->active)
        throw FbError(FbErrorKind::Other, QStringLiteral("Die Tabelle ist geöffnet."));
    // The select list changes with this flag, so every statement built from it is dropped.
    p->lazyBlobs = lazy;
    p->browse.reset();
    p->placer.reset();
    p->fetchers.clear();
}

// Allowed at any time; once the structure is loaded the column is added at once, so fieldIndex
// finds it without reopening. Calculated columns have the type FbType::Unknown.
void FbTable::addCalculatedField(const QString &name, Calculator calc)
{
    p->calcs.append({name, std::move(calc)});
    if (p->structureLoaded) {
        FbColumn c;
        c.name = name;
        c.type = FbType::Unknown;
        p->columns.append(c);
        p->columnIndex = FbColumnIndex(p->columns);
    }
}

// A blank name returns to the key order; an unknown name throws before anything changes. On an
// open table the rows are read again in the new order, keeping the current row by its key.
void FbTable::setIndexName(const QString &indexName)
{
    QString order;
    if (!indexName.trimmed().isEmpty()) {
        const auto o = FbSortOrders::orderBy(p->table, indexName);
        if (!o)
            throw FbError(FbErrorKind::UnknownObject,
                          QStringLiteral("Die Sortierfolge %1 gibt es für die Tabelle %2 nicht.")
                              .arg(indexName, p->table));
        order = *o;
    }
    p->indexName = indexName.trimmed();
    p->orderBy = order;
    p->browse.reset();
    p->placer.reset();
    p->fetchers.clear();
    if (p->active)
        refresh();
}

QString FbTable::indexName() const
{
    return p->indexName;
}

// The clause is not checked here: a wrong clause fails when the keys are read. An open table
// refreshes at once, keeping the current row if it still passes.
void FbTable::setFilter(const QString &whereClause, const QVariantMap &params)
{
    p->filter = whereClause.trimmed();
    p->filterParams = params;
    p->browse.reset();
    p->placer.reset();
    p->fetchers.clear();
    if (p->active)
        refresh();
}

void FbTable::clearFilter()
{
    setFilter(QString());
}

QString FbTable::filter() const
{
    return p->filter;
}

QVariantMap FbTable::filterParams() const
{
    return p->filterParams;
}

// Runs once per structure change. On any throw structureLoaded stays false, so the next open tries
// again; a table without primary key and without given key fields ends with no key columns.
void FbTable::loadStructure()
{
    if (p->structureLoaded)
        return;
    if (p->table.isEmpty())
        throw FbError(FbErrorKind::UnknownObject, QStringLiteral("Kein Tabellenname"));
    {
        // Preparing the SELECT * is enough to learn the columns; it is not executed, and the short
        // read-only transaction is only needed for the prepare.
        FbStatement probe(p->st, QStringLiteral("SELECT * FROM %1").arg(quoted(p->table)));
        detail::runInTransaction(*p->st, FbIsolation::ReadCommittedReadOnly,
                                 [&](Firebird::ITransaction *tra) { probe.prepare(tra); });
        p->tableColumns = probe.columns();
    }
    if (!p->keyExplicit) {
        // The primary key's fields, ordered by their position in the index, so keyFields and
        // keyCols follow the engine's key order.
        FbQuery q(p->st,
                  QStringLiteral("SELECT TRIM(s.RDB$FIELD_NAME) FROM RDB$RELATION_CONSTRAINTS c "
                                 "JOIN RDB$INDEX_SEGMENTS s ON s.RDB$INDEX_NAME = c.RDB$INDEX_NAME "
                                 "WHERE c.RDB$RELATION_NAME = :t AND c.RDB$CONSTRAINT_TYPE = 'PRIMARY KEY' "
                                 "ORDER BY s.RDB$FIELD_POSITION"));
        q.setParam(QStringLiteral("t"), p->table);
        q.open();
        p->keyFields.clear();
        for (; !q.eof(); q.next())
            p->keyFields << q.field(0).asString();
    }
    p->keyCols.clear();
    const QHash<QString, int> tIndex = FbColumnIndex(p->tableColumns);
    for (const QString &k : std::as_const(p->keyFields)) {
        // Each key field must be a real column; otherwise opening fails with the field's name.
        const int c = FbFindColumn(p->tableColumns, tIndex, k);
        if (c < 0)
            throw FbError(FbErrorKind::UnknownObject,
                          QStringLiteral("Schlüsselfeld %1 gibt es nicht").arg(k));
        p->keyCols << c;
    }
    p->rvCol = p->tableColCount();
    p->intKey = p->keyCols.size() == 1 &&
                (p->tableColumns.at(p->keyCols.first()).type == FbType::SmallInt ||
                 p->tableColumns.at(p->keyCols.first()).type == FbType::Integer ||
                 p->tableColumns.at(p->keyCols.first()).type == FbType::BigInt);
    // Fetchers depend on the key columns, which may have changed.
    p->fetchers.clear();
    // Calculated fields are added after the table columns, so the row layout of stored columns
    // stays unchanged.
    p->columns = p->tableColumns;
    for (const auto &calc : std::as_const(p->calcs)) {
        FbColumn c;
        c.name = calc.first;
        c.type = FbType::Unknown;
        p->columns.append(c);
    }
    p->columnIndex = FbColumnIndex(p->columns);
    p->structureLoaded = true;
}

void FbTable::open()
{
    if (p->active)
        return;
    loadStructure();
    // The table counts as open before reading; if reading throws it is closed again and the error
    // goes on to the caller, so a failed open leaves no half-open table.
    p->active = true;
    p->state = State::Browse;
    try {
        // With keys on demand nothing is read here: the first call that needs the rows reads the
        // keys.
        if (p->keysOnDemand && !p->keyCols.isEmpty())
            pendKeys(QVariantList());
        else
            reload(QVariantList());
    } catch (...) {
        p->active = false;
        p->state = State::Inactive;
        throw;
    }
    emit stateChanged();
}

void FbTable::close()
{
    if (!p->active)
        return;
    // The hook runs while the table is still open, so it can read the current row.
    if (beforeClose)
        beforeClose(*this);
    // An edit or insert in progress is dropped without being posted.
    p->state = State::Inactive;
    p->active = false;
    p->keysPending = false;
    p->pendingKey.clear();
    // A new row set rather than clearing the old one: whoever still holds the pointer from rowSet
    // keeps the rows it had.
    p->rows = std::make_shared<FbRowSet>();
    p->keys.clear();
    p->keyIndexValid = false;
    p->intIndex.clear();
    p->textIndex.clear();
    p->cur = -1;
    p->eof = p->bof = true;
    p->buffer.clear();
    p->browse.reset();
    p->placer.reset();
    p->fetchers.clear();
    emit rowsReset();
    emit stateChanged();
}

bool FbTable::isActive() const
{
    return p->active;
}

// Example: orderBy NAME DESC with key ID gives NAME DESC, "ID"; with no order it gives the key
// columns alone, and a keyless table without order gives an empty text, so no ORDER BY is written.
QString FbTable::fullOrderBy() const
{
    QString order = p->orderBy;
    QStringList keyNames;
    for (int c : std::as_const(p->keyCols))
        keyNames << quoted(p->tableColumns.at(c).name);
    if (order.isEmpty()) {
        order = keyNames.join(QStringLiteral(", "));
    } else {
        // the key as last criterion: equal sort values keep a stable order
        const QString upper = order.toUpper();
        for (const QString &k : std::as_const(keyNames)) {
            // A key column counts as present only as a whole word of the upper-cased order, so ID
            // is found in "ID" DESC but not in IDX.
            const QString bare = k.mid(1, k.size() - 2);
            static const QRegularExpression word(QStringLiteral("[A-Z0-9_$]+"));
            bool present = false;
            for (auto it = word.globalMatch(upper); it.hasNext();) {
                if (it.next().captured() == bare) {
                    present = true;
                    break;
                }
            }
            if (!present)
                order += QStringLiteral(", ") + k;
        }
    }
    return order;
}

// The table columns the sort order names (without the key columns appended to it).
QList<int> FbTable::orderColumns() const
{
    // The first word of each part, quotes removed, is looked up: "NAME" COLLATE X DESC gives the
    // column NAME; names that are not table columns are skipped. applyRows compares these columns
    // to decide whether a changed row may keep its place.
    QList<int> out;
    if (p->orderBy.isEmpty())
        return out;
    static const QRegularExpression blank(QStringLiteral("\\s+"));
    const QStringList parts = p->orderBy.split(QLatin1Char(','));
    for (const QString &part : parts) {
        QString name = part.trimmed().section(blank, 0, 0);
        name.remove(QLatin1Char('"'));
        const int c = fieldIndex(name);
        if (c >= 0 && c < p->tableColCount())
            out << c;
    }
    return out;
}

// Reads the keys (or, without key, all rows) under the filter and order, swaps them in, and reads
// the block of rows around the row to keep, all in one read-only transaction. It returns the row
// holding keepKey, else the old current number clamped, else -1 for an empty result: cur 40 with
// 30 rows left gives 29. The current row itself is set by the caller.
int FbTable::loadKeys(const QVariantList &keepKey) const
{
    const QString order = fullOrderBy();
    QStringList keyNames;
    for (int c : std::as_const(p->keyCols))
        keyNames << quoted(p->tableColumns.at(c).name);
    const QString where = p->filter.isEmpty() ? QString() : QStringLiteral(" WHERE (%1)").arg(p->filter);
    // A table with a key reads only its keys in the sorted order (the engine then sorts keys,
    // not whole rows); the rows follow when they are asked for (ensureRow). One statement.
    const bool keyed = !p->keyCols.isEmpty();
    QString sql = QStringLiteral("SELECT %1 FROM %2")
                      .arg(keyed ? keyNames.join(QStringLiteral(", ")) : p->selectList(), quoted(p->table)) +
                  where;
    if (!order.isEmpty())
        sql += QStringLiteral(" ORDER BY ") + order;
    // The prepared statement is reused while the order, filter and select list give the same text.
    if (!p->browse || p->browseSql != sql) {
        p->browse = std::make_unique<FbQuery>(p->st, sql);
        p->browseSql = sql;
    }
    // the keys and the first rows shown in one read-only transaction
    FbTransaction tx(p->st, FbIsolation::ReadCommittedReadOnly, -1);
    p->browse->setParams(p->filterParams);
    p->browse->open(FbFetch::All);
    auto rows = std::make_shared<FbRowSet>();
    rows->setColumns(p->columns);
    QList<FbRow> keys;
    if (keyed) {
        // The result rows hold just the key columns in key order, which is the layout keys needs.
        keys = p->browse->rowSet()->rows;
        // One empty row per key marks it unread; ensureRow reads it when asked.
        rows->rows = QList<FbRow>(keys.size()); // nothing read yet
    } else {
        // Without key the rows are complete and keys stays empty, so findKey and keyOf find
        // nothing in such a table.
        rows->rows = p->browse->rowSet()->rows;
    }
    p->browse->close();
    const std::shared_ptr<FbRowSet> oldRows = p->rows;
    QList<FbRow> oldKeys = std::move(p->keys);
    p->rows = rows;
    p->keys = std::move(keys);
    p->keyIndexValid = false;
    p->intIndex.clear();
    p->textIndex.clear();
    p->nextSequential = -1;

    // The hashes were cleared above, so findKey builds them from the new keys.
    int row = keepKey.isEmpty() ? -1 : findKey(keepKey);
    if (row < 0)
        row = p->rows->rows.isEmpty() ? -1 : std::clamp(p->cur, 0, int(p->rows->rows.size()) - 1);
    // The rows around the current one are read now, so that a table whose rows cannot be
    // read fails here, where its caller reports it, and not later in a grid's paint.
    try {
        ensureRow(row);
        tx.commit();
    } catch (...) {
        // If reading the first rows fails, the rows and keys from before are put back and the
        // error goes on; the table is left as it was.
        p->rows = oldRows;
        p->keys = std::move(oldKeys);
        p->keyIndexValid = false;
        p->intIndex.clear();
        p->textIndex.clear();
        throw;
    }
    return row;
}

void FbTable::reload(const QVariantList &keepKey)
{
    // Cleared first so that the loaded keys are not marked pending again.
    p->keysPending = false;
    const int row = loadKeys(keepKey);
    // Views hear of the new rows before the current row moves, so the row number they get is
    // already valid in them.
    emit rowsReset();
    setCurrent(row);
    p->eof = p->bof = p->rows->rows.isEmpty();
}

// Empties rows and keys without asking the engine; the first call that needs them (recordCount,
// navigation, fieldAt) reads them through ensureKeys with pendingKey as the row to keep.
void FbTable::pendKeys(const QVariantList &keepKey)
{
    auto rows = std::make_shared<FbRowSet>();
    rows->setColumns(p->columns);
    p->rows = rows;
    p->keys.clear();
    p->keyIndexValid = false;
    p->intIndex.clear();
    p->textIndex.clear();
    p->nextSequential = -1;
    p->pendingKey = keepKey;
    p->keysPending = true;
    // Who counts rows is told; the count reads the keys when it is asked for.
    emit rowsReset();
}

// Const because the const getters call it. On failure the pending mark is set again, so the next
// use tries once more with the same key to keep. Unlike reload it emits no signal: pendKeys
// already announced the reset.
void FbTable::ensureKeys() const
{
    if (!p->keysPending || !p->active)
        return;
    p->keysPending = false;
    int row = -1;
    try {
        row = loadKeys(p->pendingKey);
    } catch (...) {
        p->keysPending = true;
        throw;
    }
    p->pendingKey.clear();
    p->cur = row;
    p->eof = p->bof = p->rows->rows.isEmpty();
}

void FbTable::refresh()
{
    if (!p->active)
        return;
    // The row to keep: the edited row by its key as read, else a key still waiting from an earlier
    // pend, else the current row.
    QVariantList key;
    if (p->state == State::Edit)
        key = p->editKey;
    else if (p->keysPending)
        key = p->pendingKey;
    else if (p->cur >= 0)
        key = keyOf(p->cur);
    // A table with keys on demand reads them again at their next use; a row being edited or
    // inserted needs them now.
    if (p->keysOnDemand && !p->keyCols.isEmpty() && p->state == State::Browse)
        pendKeys(key);
    else
        reload(key);
}

// Reads the stored state of the given rows, under the filter, for applyRows: a key with no row in
// the result was deleted or left the filter. Nothing is read while closed, for no keys or while
// keys are pending; more than maxRowsInPlace keys only set all, which makes applyRows refresh. A
// caller's transaction is used when one is open, else a read-only one of its own.
FbFreshRows FbTable::readRows(const QList<QVariantList> &keys) const
{
    FbFreshRows out;
    out.keys = keys;
    // keys not read yet: the rows are read with them, as they are then
    if (!p->active || keys.isEmpty() || p->keysPending)
        return out;
    p->requireKey();
    if (keys.size() > maxRowsInPlace()) {
        out.all = true;
        return out;
    }
    // Parameter names of their own beside the filter's.
    const QString filter = p->filter.isEmpty() ? QString() : QStringLiteral(" AND (%1)").arg(p->filter);
    const QString select = QStringLiteral("SELECT %1 FROM %2 WHERE ").arg(p->selectList(), quoted(p->table));
    const auto take = [&](FbQuery &q) {
        q.open(FbFetch::All);
        out.rows << q.rowSet()->rows;
        q.close();
    };
    std::optional<FbTransaction> own;
    if (p->st->txStack.isEmpty())
        own.emplace(p->st, FbIsolation::ReadCommittedReadOnly, -1);
    if (p->keyCols.size() == 1) {
        // one statement for a batch of keys; a short last batch repeats its last key
        constexpr int batch = 64;
        // Example with 150 keys: n is 64 and three runs cover keys 0-63, 64-127 and 128-149, the
        // last filling slots 22-63 with key 149; the repeated key returns its row once. With 10
        // keys the statement has just 10 places.
        const int n = std::min(batch, int(keys.size()));
        QStringList marks;
        for (int i = 0; i < n; ++i)
            marks << QStringLiteral(":kx_r%1").arg(i);
        FbQuery q(p->st, select +
                             QStringLiteral("%1 IN (%2)")
                                 .arg(quoted(p->tableColumns.at(p->keyCols.first()).name),
                                      marks.join(QStringLiteral(", "))) +
                             filter);
        for (int from = 0; from < keys.size(); from += n) {
            // The filter's parameters are set again before the key parameters on every run of the
            // reused statement.
            q.setParams(p->filterParams);
            for (int i = 0; i < n; ++i) {
                const QVariantList &key = keys.at(std::min(from + i, int(keys.size()) - 1));
                q.setParam(QStringLiteral("kx_r%1").arg(i), key.value(0), FbBind::KeepEmpty);
            }
            take(q);
        }
    } else {
        FbQuery q(p->st, select + p->keyWhere(QStringLiteral("kx_r")) + filter);
        for (const QVariantList &key : keys) {
            // Keys of the wrong width cannot be bound to the key condition and are skipped.
            if (key.size() != p->keyCols.size())
                continue;
            q.setParams(p->filterParams);
            p->bindKey(q, QStringLiteral("kx_r"), key);
            take(q);
        }
    }
    if (own)
        own->commit();
    return out;
}

namespace {
// Thrown inside applyRows to give up merging; the catch refreshes the table instead.
struct PlaceLost // a row a place was compared with is no longer where the table holds it
{
};
} // namespace

// Merges rows read by readRows without reading all keys again. For each distinct key: the row
// being edited is left alone; a key with no fresh row is taken out; a known row is replaced where
// it stands if its place still holds, else taken out and put in where the engine places it; an
// unknown key is put in at its place. Returns true only when it refreshed instead (all, or
// PlaceLost).
bool FbTable::applyRows(const FbFreshRows &read)
{
    if (!p->active || p->keysPending)
        return false;
    if (read.all) {
        refresh();
        return true;
    }
    if (read.keys.isEmpty() || p->keyCols.isEmpty())
        return false;
    QHash<QString, FbRow> fresh;
    // Fresh rows have the full selectList layout, so the key columns sit at keyCols.
    for (const FbRow &r : read.rows)
        fresh.insert(keyText(p->keyFromRow(r)), r);

    // The place of a row in the sort order is asked of the engine (placeOf), all in one
    // read-only transaction, opened only when a place is looked up.
    std::optional<FbTransaction> own;
    const auto engine = [&] {
        if (!own && p->st->txStack.isEmpty())
            own.emplace(p->st, FbIsolation::ReadCommittedReadOnly, -1);
    };
    const QList<int> orderCols = orderColumns();
    // The current row is remembered by key before rows move, to find it again afterwards.
    const QVariantList currentKey = p->cur >= 0 ? keyOf(p->cur) : QVariantList();
    const int currentRow = p->cur;
    // Rows move below, so the next read is not taken as sequential.
    p->nextSequential = -1;
    QSet<QString> seen;
    try {
        for (const QVariantList &key : read.keys) {
            if (key.size() != p->keyCols.size())
                continue;
            const QString text = keyText(key);
            if (seen.contains(text))
                continue;
            seen.insert(text);
            const int row = findKey(key);
            // the row being edited keeps its buffer and the version it started from
            if (row >= 0 && p->state == State::Edit && row == p->cur)
                continue;
            const auto it = fresh.constFind(text);
            if (it == fresh.constEnd()) {
                if (row >= 0)
                    takeOutRow(row);
                continue;
            }
            if (row >= 0) {
                // Where nothing the order depends on changed, the row stays where it is.
                const FbRow &old = p->rows->rows.at(row);
                // sorted by the key, which is the same; or nothing the order uses was written
                bool stays = orderCols.isEmpty() || (read.orderKept && old.isEmpty());
                if (!stays && !old.isEmpty()) {
                    stays = true;
                    for (int c : orderCols)
                        stays = stays && sameValue(old.value(c), it->value(c));
                }
                // Example: row 10 of 20 is compared with rows 9 and 11; it stays if the engine
                // sorts exactly one of them, row 9, before it. Row 0 has only row 1 as neighbour
                // and stays if none sorts before it.
                if (!stays) {
                    // not read yet, or a sort value changed: still between its neighbours?
                    QList<int> neighbours;
                    if (row > 0)
                        neighbours << row - 1;
                    if (row + 1 < recordCount())
                        neighbours << row + 1;
                    engine();
                    // A table of one row has no neighbour, so before is 0 and the row stays.
                    const int before = neighbours.isEmpty() ? 0 : probesBefore(key, neighbours);
                    if (before < 0)
                        throw PlaceLost();
                    stays = before == (row > 0 ? 1 : 0);
                }
                if (stays) {
                    p->rows->rows[row] = *it;
                    emit rowChanged(row);
                    continue;
                }
                // Taken out first, so placeOf searches the table without it.
                takeOutRow(row);
            }
            engine();
            const int pos = placeOf(key);
            if (pos < 0)
                throw PlaceLost();
            putInRow(pos, *it);
        }
        if (own)
            own->commit();
    } catch (const PlaceLost &) {
        // A row compared with is gone or moved meanwhile (another desk): the keys as they are
        // now, once.
        if (own)
            own->commit();
        refresh();
        return true;
    }

    if (p->rows->rows.isEmpty()) {
        setCurrent(-1);
        p->eof = p->bof = true;
        return false;
    }
    // The current row stays the same row; when it went, its neighbour. Its number may have
    // moved with rows taken out or put in before it: those who follow it hear of that too.
    int row = currentKey.isEmpty() ? -1 : findKey(currentKey);
    const bool lost = row < 0;
    if (lost)
        row = std::clamp(currentRow, 0, recordCount() - 1);
    if (lost || row != currentRow) {
        p->cur = row;
        emit currentRowChanged(row);
    }
    // Only reached with at least one row, so neither end is set.
    p->eof = p->bof = false;
    return false;
}

// Keeps keys, key hash, current row and insert position in step: with cur 7 and row 3 taken out,
// cur becomes 6; when the current row itself goes, its number stays and now names the row after
// it.
void FbTable::takeOutRow(int row)
{
    const QVariantList key = p->keys.at(row);
    p->rows->rows.removeAt(row);
    p->keys.removeAt(row);
    keyRemoved(row, key);
    if (p->cur > row)
        --p->cur;
    if (p->state == State::Insert && p->insertPos > row)
        --p->insertPos;
    emit rowRemoved(row);
}

void FbTable::putInRow(int row, const FbRow &values)
{
    p->rows->rows.insert(row, values);
    p->keys.insert(row, p->keyFromRow(values));
    keyInserted(row);
    // Putting a row in at or before the current one pushes the current row down, so it stays the
    // same row.
    if (p->cur >= row)
        ++p->cur;
    if (p->state == State::Insert && p->insertPos >= row)
        ++p->insertPos;
    emit rowInserted(row);
}

namespace {
// Rows a key is compared with in one statement: a place among 60,000 rows takes three.
constexpr int kProbes = 63;
// A composite key needs an AND group per compared row, so a statement compares the key with fewer
// rows than kProbes allows.
constexpr int kCompositeProbes = 15;
} // namespace

// Returns how many of the probe rows the engine sorts before the key, or -1 when the answer does
// not fit what the table holds: the key missing or found twice, a probe missing, or probes in a
// different order. Slot 0 binds the key, slots 1 to probes.size() the probes' keys. Example:
// probes rows 9 and 11 come back as key 9, key, key 11, giving 1.
int FbTable::probesBefore(const QVariantList &key, const QList<int> &probes) const
{
    // SELECT key FROM (SELECT FIRST n * FROM table WHERE key IN (:key, :probe...)) table
    // ORDER BY <the table's order>: the engine sorts these few rows exactly as it sorted the
    // keys (collation, NULLs, the key as last criterion), found by the primary key's index.
    // The rows are found in the inner statement, and the outer one sorts them: asked at once,
    // the engine would walk the whole index of the order (every title for a place among the
    // titles) and keep the few rows it met, a cost that grows with the table.
    const int keyCount = int(p->keyCols.size());
    const int size = keyCount == 1 ? kProbes + 1 : kCompositeProbes + 1;
    // Slot 0 holds the key itself, so there is room for one probe less than the statement has
    // places.
    Q_ASSERT(probes.size() < size);
    QStringList keyNames;
    for (int c : std::as_const(p->keyCols))
        keyNames << quoted(p->tableColumns.at(c).name);
    QStringList terms;
    if (keyCount == 1) {
        QStringList marks;
        for (int i = 0; i < size; ++i)
            marks << QStringLiteral(":k%1_0").arg(i);
        terms << QStringLiteral("%1 IN (%2)").arg(keyNames.first(), marks.join(QStringLiteral(", ")));
    } else {
        for (int i = 0; i < size; ++i)
            terms << QStringLiteral("(%1)").arg(p->keyWhere(QStringLiteral("k%1_").arg(i)));
    }
    const QString sql = QStringLiteral("SELECT %1 FROM (SELECT FIRST %2 * FROM %3 WHERE %4) %3 ORDER BY %5")
                            .arg(keyNames.join(QStringLiteral(", ")))
                            .arg(size)
                            .arg(quoted(p->table), terms.join(QStringLiteral(" OR ")), fullOrderBy());
    if (!p->placer || p->placerSql != sql) {
        p->placer = std::make_unique<FbQuery>(p->st, sql);
        p->placerSql = sql;
    }
    FbQuery &q = *p->placer;
    p->bindKey(q, QStringLiteral("k0_"), key);
    for (int i = 1; i < size; ++i) // unused places repeat the key
        p->bindKey(q, QStringLiteral("k%1_").arg(i), i <= probes.size() ? p->keys.at(probes.at(i - 1)) : key);
    q.open(FbFetch::All);
    const QList<FbRow> order = q.rowSet()->rows;
    q.close();
    // The probes must come back complete and in the order the table holds them.
    const QString keyTextOf = keyText(key);
    // The key's position among the returned rows counts the probes before it; every other row must
    // be the next probe in the table's order.
    int before = -1;
    int next = 0;
    for (const FbRow &r : order) {
        const QString text = keyText(r);
        if (text == keyTextOf) {
            if (before >= 0)
                return -1;
            before = next;
            continue;
        }
        if (next >= probes.size() || text != keyText(p->keys.at(probes.at(next))))
            return -1;
        ++next;
    }
    return next == probes.size() ? before : -1;
}

// Finds the place a key belongs in the held order, comparing it with up to most rows per
// statement, or -1 when a comparison fails. Example with 60,000 rows and one key column: probes at
// every 60000/64th row; with 10 before the key the range becomes rows 9,376 to 10,311 (936 rows),
// the next round narrows it to fewer than 63 rows, and the third compares it with all of them. An
// empty table gives 0.
int FbTable::placeOf(const QVariantList &key) const
{
    const int most = p->keyCols.size() == 1 ? kProbes : kCompositeProbes;
    int lo = 0;
    int hi = recordCount();
    while (lo < hi) {
        const int n = hi - lo;
        QList<int> probes;
        if (n <= most) {
            for (int r = lo; r < hi; ++r)
                probes << r;
        } else {
            for (int j = 0; j < most; ++j)
                probes << lo + int((qint64(j) + 1) * n / (most + 1));
        }
        const int before = probesBefore(key, probes);
        if (before < 0)
            return -1;
        if (n <= most)
            return lo + before;
        // Between the last probe sorted before the key and the first one after it.
        const int newLo = before == 0 ? lo : probes.at(before - 1) + 1;
        const int newHi = before == probes.size() ? hi : probes.at(before);
        lo = newLo;
        hi = newHi;
    }
    return lo;
}

QVariantList FbTable::keyOf(int row) const
{
    // Empty for a number out of range, and for every row of a table without key, where keys is
    // empty.
    if (row < 0 || row >= p->keys.size())
        return QVariantList();
    return p->keys.at(row);
}

namespace {

// The number a whole-number key is indexed by; false for a value that is none.
bool intKeyValue(const QVariant &v, qint64 &out)
{
    // Nulls are not indexed, so a null key cannot be found through intIndex. A string is trimmed
    // first: " 42 " gives 42.
    if (!v.isValid() || v.isNull())
        return false;
    bool ok = false;
    switch (v.typeId()) {
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::Short:
    case QMetaType::UInt:
        out = v.toLongLong();
        return true;
    case QMetaType::QString:
        out = v.toString().trimmed().toLongLong(&ok);
        return ok;
    default:
        out = v.toLongLong(&ok);
        return ok;
    }
}

} // namespace

void FbTable::indexKey(int row) const
{
    // A key already in the hash points to this row afterwards; findKey's build order relies on
    // this.
    const FbRow &key = p->keys.at(row);
    if (p->intKey) {
        qint64 k = 0;
        if (intKeyValue(key.value(0), k))
            p->intIndex.insert(k, row);
    } else {
        p->textIndex.insert(keyText(key), row);
    }
}

// Removes the entry for the key whatever row it pointed to.
void FbTable::unindexKey(const QVariantList &key) const
{
    if (p->intKey) {
        qint64 k = 0;
        if (intKeyValue(key.value(0), k))
            p->intIndex.remove(k);
    } else {
        p->textIndex.remove(keyText(key));
    }
}

void FbTable::shiftIndex(int from, int by) const
{
    // rows at and after `from` moved by `by` places; the hash is not rebuilt
    if (from >= p->keys.size() - (by > 0 ? 1 : 0))
        return;
    if (p->intKey) {
        for (auto it = p->intIndex.begin(); it != p->intIndex.end(); ++it)
            if (it.value() >= from)
                it.value() += by;
    } else {
        for (auto it = p->textIndex.begin(); it != p->textIndex.end(); ++it)
            if (it.value() >= from)
                it.value() += by;
    }
}

void FbTable::keyInserted(int row)
{
    if (!p->keyIndexValid)
        return;
    // Shifted before the new row is indexed, so its own entry is not moved.
    shiftIndex(row, 1);
    indexKey(row);
}

void FbTable::keyRemoved(int row, const QVariantList &key)
{
    if (!p->keyIndexValid)
        return;
    // The removed key leaves the hash before the rows after it move up.
    unindexKey(key);
    shiftIndex(row, -1);
}

// Returns the row holding the key, or -1 for a key of the wrong width, an empty key (every key in
// a table without key columns) or an unknown key. A hash hit is checked value by value with
// sameValue, so an entry whose text matches another value gives -1 rather than a wrong row.
int FbTable::findKey(const QVariantList &key) const
{
    if (key.size() != p->keyCols.size() || key.isEmpty())
        return -1;
    const auto &keys = p->keys;
    if (!p->keyIndexValid) {
        p->intIndex.clear();
        p->textIndex.clear();
        if (p->intKey)
            p->intIndex.reserve(keys.size());
        else
            p->textIndex.reserve(keys.size());
        // from the end, so that of two equal keys the first row wins
        for (int r = int(keys.size()) - 1; r >= 0; --r)
            indexKey(r);
        p->keyIndexValid = true;
    }
    int r = -1;
    if (p->intKey) {
        qint64 k = 0;
        if (!intKeyValue(key.at(0), k))
            return -1;
        r = p->intIndex.value(k, -1);
    } else {
        r = p->textIndex.value(keyText(key), -1);
    }
    if (r >= 0 && r < keys.size()) {
        bool match = true;
        for (int i = 0; i < key.size() && match; ++i)
            match = sameValue(keys.at(r).value(i), key.at(i));
        if (match)
            return r;
    }
    return -1;
}

// ---- reading rows on demand

namespace {

// Rows are read in blocks of these sizes by their keys (WHERE key IN (...)); a block is padded
// with its last key, so that a few prepared statements serve every size. Reading on in the
// same direction makes the next block larger.
constexpr int kBlockSizes[] = {16, 64, 256, 1024};
// A row reached by a jump is read with the 16 rows before it and the 47 after it.
constexpr int kFirstBlock = 64;
constexpr int kMaxCompositeBlock = 64; // (a = .. AND b = ..) OR ...: kept short

} // namespace

// Reads the block that holds row unless it is out of range or read already. Example: asked for row
// 500 out of sequence, rows 484 to 547 are read; row 548 asked next counts as sequential, so 256
// rows from 548 follow, then 1024 (64 for a composite key). Only unread rows of the block are
// fetched.
void FbTable::ensureRow(int row) const
{
    if (row < 0 || row >= p->rows->rows.size() || !p->rows->rows.at(row).isEmpty())
        return;
    const int n = int(p->rows->rows.size());
    int size = kFirstBlock;
    int start = std::max(0, row - kFirstBlock / 4);
    if (row == p->nextSequential) {
        size = std::min(p->blockSize * 4, p->keyCols.size() == 1 ? 1024 : kMaxCompositeBlock);
        start = row;
    }
    size = std::max(size, 1);
    const int end = std::min(n, start + size);
    QList<int> wanted;
    for (int r = start; r < end; ++r)
        if (p->rows->rows.at(r).isEmpty())
            wanted << r;
    fetchRows(wanted);
    // Kept even when every row of the block was read already, so the growth follows the reader's
    // pace.
    p->blockSize = size;
    p->nextSequential = end;
}

// Every unread row, in one read-only transaction; for a large table this reads all of it.
void FbTable::ensureAllRows() const
{
    QList<int> wanted;
    for (int r = 0; r < p->rows->rows.size(); ++r)
        if (p->rows->rows.at(r).isEmpty())
            wanted << r;
    if (wanted.isEmpty())
        return;
    FbTransaction tx(p->st, FbIsolation::ReadCommittedReadOnly, -1);
    fetchRows(wanted);
    tx.commit();
}

// Reads the given rows by key in chunks no wider than the widest statement; a chunk uses the
// smallest block size that holds it and fills the rest with its last key. Example, one key column
// and 100 rows wanted: the 256 statement, slots 100 to 255 repeating the 100th key.
void FbTable::fetchRows(const QList<int> &wanted) const
{
    const int keyCount = int(p->keyCols.size());
    if (wanted.isEmpty() || keyCount == 0)
        return;
    const int maxBlock = keyCount == 1 ? 1024 : kMaxCompositeBlock;
    for (int from = 0; from < wanted.size(); from += maxBlock) {
        const int count = std::min(maxBlock, int(wanted.size()) - from);
        int size = maxBlock;
        for (int b : kBlockSizes) {
            if (b >= count) {
                size = std::min(b, maxBlock);
                break;
            }
        }
        std::shared_ptr<FbQuery> q = p->fetchers.value(size);
        if (!q) {
            QStringList terms;
            if (keyCount == 1) {
                QStringList marks;
                for (int i = 0; i < size; ++i)
                    marks << QStringLiteral(":k%1_0").arg(i);
                terms << QStringLiteral("%1 IN (%2)")
                             .arg(quoted(p->tableColumns.at(p->keyCols.first()).name),
                                  marks.join(QStringLiteral(", ")));
            } else {
                for (int i = 0; i < size; ++i)
                    terms << QStringLiteral("(%1)").arg(p->keyWhere(QStringLiteral("k%1_").arg(i)));
            }
            q = std::make_shared<FbQuery>(p->st, QStringLiteral("SELECT %1 FROM %2 WHERE %3")
                                                     .arg(p->selectList(), quoted(p->table),
                                                          terms.join(QStringLiteral(" OR "))));
            p->fetchers.insert(size, q);
        }
        // Only the real slots are listed, and each hit is erased, so a row the result holds twice
        // is applied once.
        QHash<QString, int> byKey; // key text -> row
        for (int i = 0; i < size; ++i) {
            const int row = wanted.at(from + std::min(i, count - 1));
            p->bindKey(*q, QStringLiteral("k%1_").arg(i), p->keys.at(row));
            if (i < count)
                byKey.insert(keyText(p->keys.at(row)), row);
        }
        q->open(FbFetch::All);
        const auto read = q->rowSet();
        for (const FbRow &r : read->rows) {
            FbRow key;
            for (int c : std::as_const(p->keyCols))
                key << r.value(c);
            const auto it = byKey.constFind(keyText(key));
            if (it == byKey.cend())
                continue;
            const int row = it.value();
            byKey.erase(it);
            if (row < p->rows->rows.size())
                p->rows->rows[row] = r;
        }
        q->close();
        // a row another user deleted meanwhile keeps its key and nothing else; editing it
        // then reports the change
        for (auto it = byKey.cbegin(); it != byKey.cend(); ++it) {
            // A full-width row with only the key set and no version: not empty, so ensureRow does
            // not try it again, while edit finds no stored row and reports the change.
            FbRow gone(p->tableColCount() + 1);
            const FbRow &key = p->keys.at(it.value());
            for (int i = 0; i < keyCount; ++i)
                gone[p->keyCols.at(i)] = key.value(i);
            p->rows->rows[it.value()] = gone;
        }
    }
}

const FbRow &FbTable::rowAt(int row) const
{
    // The row number must be valid: this reads the block if needed, then indexes the list
    // directly.
    ensureRow(row);
    return p->rows->rows.at(row);
}

void FbTable::setCurrent(int row)
{
    const int old = p->cur;
    p->cur = row;
    // Also emitted for -1 when it was -1 already, so listeners hear that no row is current after
    // the table emptied.
    if (row != old || row < 0)
        emit currentRowChanged(row);
}

// ---- navigation

int FbTable::recordCount() const
{
    // Each of these getters first reads keys still pending, so with keys on demand the first
    // question about the rows is what reads them.
    ensureKeys();
    return int(p->rows->rows.size());
}

bool FbTable::isEmpty() const
{
    ensureKeys();
    return p->rows->rows.isEmpty();
}

int FbTable::recNo() const
{
    ensureKeys();
    return p->cur;
}

bool FbTable::eof() const
{
    ensureKeys();
    return p->eof;
}

bool FbTable::bof() const
{
    ensureKeys();
    return p->bof;
}

void FbTable::first()
{
    moveTo(0);
    // Set after moveTo, which clears both ends.
    p->bof = true;
}

void FbTable::last()
{
    // On an empty table this is moveTo(-1), which leaves no current row.
    moveTo(recordCount() - 1);
    p->eof = true;
}

bool FbTable::next()
{
    ensureKeys();
    // A pending edit is posted before moving; if it cannot be posted the table stays on its row.
    if (isEditing() && !post())
        return false;
    // At the last row only eof is set; the current row does not move.
    if (p->cur + 1 >= recordCount()) {
        p->eof = true;
        return false;
    }
    setCurrent(p->cur + 1);
    p->eof = false;
    p->bof = false;
    return true;
}

bool FbTable::prior()
{
    ensureKeys();
    if (isEditing() && !post())
        return false;
    if (p->cur <= 0) {
        p->bof = true;
        return false;
    }
    setCurrent(p->cur - 1);
    p->eof = false;
    p->bof = false;
    return true;
}

void FbTable::moveTo(int row)
{
    ensureKeys();
    if (isEditing() && !post())
        return;
    if (recordCount() == 0) {
        setCurrent(-1);
        p->eof = p->bof = true;
        return;
    }
    // Out-of-range numbers are clamped: 1000 in a table of 10 rows moves to row 9.
    setCurrent(std::clamp(row, 0, recordCount() - 1));
    p->eof = false;
    p->bof = false;
}

bool FbTable::locateKey(const QVariantList &keyValues)
{
    ensureKeys();
    const int r = findKey(keyValues);
    if (r < 0)
        return false;
    moveTo(r);
    // False also when moveTo stayed because the pending edit could not be posted.
    return p->cur == r;
}

// Moves to the first row, in the table's order, whose field starts with the prefix, ignoring case.
// For a text table column in a keyed table the engine names the candidate keys; their rows are
// sorted by number and each is checked with Qt's case-insensitive comparison. Other fields,
// calculated fields and keyless tables are scanned row by row, reading rows as they go. An unknown
// field throws.
bool FbTable::locatePrefix(const QString &field, const QString &prefix)
{
    const int c = fieldIndex(field);
    if (c < 0)
        throw FbError(FbErrorKind::UnknownObject, QStringLiteral("Feld %1 gibt es nicht").arg(field));
    ensureKeys();
    if (!p->keys.isEmpty() && !prefix.isEmpty() && c < p->tableColCount() &&
        p->tableColumns.at(c).type == FbType::Text) {
        // The engine names the candidates, so that the rows need not be read one by one; the
        // first of them in the table's order that really starts with the prefix wins.
        if (p->tableColumns.at(c).charLength > 0 && prefix.size() > p->tableColumns.at(c).charLength)
            return false;
        // The cast gives the parameter the column's length as its type; std::max keeps VARCHAR(0)
        // out when no length is known.
        QString sql = QStringLiteral("SELECT %1 FROM %2 WHERE UPPER(%3) STARTING WITH UPPER(CAST(:KX$PREFIX AS VARCHAR(%4)))");
        QStringList keyNames;
        for (int k : std::as_const(p->keyCols))
            keyNames << quoted(p->tableColumns.at(k).name);
        sql = sql.arg(keyNames.join(QStringLiteral(", ")), quoted(p->table), quoted(p->tableColumns.at(c).name),
                      QString::number(std::max(1, p->tableColumns.at(c).charLength)));
        if (!p->filter.isEmpty())
            sql += QStringLiteral(" AND (%1)").arg(p->filter);
        FbQuery q(p->st, sql);
        q.setParams(p->filterParams);
        q.setParam(QStringLiteral("KX$PREFIX"), prefix);
        q.open(FbFetch::All);
        QList<int> candidates;
        for (const FbRow &k : q.rowSet()->rows) {
            // Keys the table does not hold, such as rows added since its keys were read, are
            // skipped.
            const int r = findKey(k);
            if (r >= 0)
                candidates << r;
        }
        std::sort(candidates.begin(), candidates.end());
        for (int r : std::as_const(candidates)) {
            if (fieldAt(r, c).asString().startsWith(prefix, Qt::CaseInsensitive)) {
                moveTo(r);
                return p->cur == r;
            }
        }
        return false;
    }
    for (int r = 0; r < recordCount(); ++r) {
        if (fieldAt(r, c).asString().startsWith(prefix, Qt::CaseInsensitive)) {
            moveTo(r);
            return p->cur == r;
        }
    }
    return false;
}

// ---- fields

QStringList FbTable::fieldNames() const
{
    QStringList out;
    for (const FbColumn &c : p->columns)
        out << c.name;
    return out;
}

bool FbTable::hasField(const QString &name) const
{
    return fieldIndex(name) >= 0;
}

int FbTable::fieldIndex(const QString &name) const
{
    // -1 for an unknown name, which every caller here checks.
    return FbFindColumn(p->columns, p->columnIndex, name);
}

const QList<FbColumn> &FbTable::columns() const
{
    return p->columns;
}

// Reads one blob by the row's key and stores it in the row, so later reads of that cell need no
// statement. Without a key the row cannot be found again and the cell becomes null; a row gone
// from the table gives an invalid value.
void FbTable::fetchLazyBlob(int row, int column) const
{
    ensureRow(row);
    FbRow &r = p->rows->rows[row];
    const QVariantList key = keyOf(row);
    if (key.isEmpty()) {
        r[column] = QVariant();
        return;
    }
    FbQuery q(p->st, QStringLiteral("SELECT %1 FROM %2 WHERE %3")
                         .arg(quoted(p->tableColumns.at(column).name), quoted(p->table),
                              p->keyWhere(QStringLiteral("k"))));
    p->bindKey(q, QStringLiteral("k"), key);
    q.open();
    r[column] = q.eof() ? QVariant() : q.field(0).variant();
}

// row -1 means the current row, which while editing or inserting is read from the buffer.
// Calculated fields are computed on each call, and an exception in one gives an empty value. In a
// lazy blob column, a valid value that is neither QString nor QByteArray is the marker from
// selectList and is replaced by the stored contents on first read.
FbValue FbTable::fieldAt(int row, int column) const
{
    if (column < 0 || column >= p->columns.size())
        throw FbError(FbErrorKind::UnknownObject, QStringLiteral("Feldnummer %1 gibt es nicht").arg(column));
    const bool current = row < 0;
    ensureKeys();
    if (column >= p->tableColCount()) {
        const auto &calc = p->calcs.at(column - p->tableColCount()).second;
        try {
            return FbValue(calc(FbRecordView(*this, row)));
        } catch (...) {
            return FbValue(); // a calculated field never breaks reading
        }
    }
    const bool lazy = p->lazyBlobs && isBlob(p->tableColumns.at(column));
    if (current && isEditing()) {
        QVariant &v = p->buffer[column];
        // An unmodified marker copied into the buffer by edit is fetched from the stored row; an
        // insert buffer starts without markers.
        if (lazy && !p->modified.at(column) && v.isValid() && v.typeId() != QMetaType::QString &&
            v.typeId() != QMetaType::QByteArray) {
            if (p->state == State::Edit && p->cur >= 0) {
                fetchLazyBlob(p->cur, column);
                v = p->rows->rows.at(p->cur).at(column);
            }
        }
        return FbValue(v);
    }
    if (current)
        row = p->cur;
    // A row out of range gives an empty value, not an error.
    if (row < 0 || row >= p->rows->rows.size())
        return FbValue();
    const QVariant &v = rowAt(row).value(column);
    if (lazy && v.isValid() && v.typeId() != QMetaType::QString && v.typeId() != QMetaType::QByteArray) {
        fetchLazyBlob(row, column);
        return FbValue(p->rows->rows.at(row).at(column));
    }
    return FbValue(v);
}

FbValue FbTable::field(const QString &name) const
{
    const int c = fieldIndex(name);
    if (c < 0)
        throw FbError(FbErrorKind::UnknownObject, QStringLiteral("Feld %1 gibt es nicht").arg(name));
    return fieldAt(-1, c);
}

QVariant FbTable::cell(int row, int column) const
{
    // Unlike fieldAt, a negative row gives an invalid value here, so callers addressing rows by
    // number never see the edit buffer.
    if (row < 0)
        return QVariant();
    return fieldAt(row, column).variant();
}

QVariant FbTable::storedCell(int row, int column) const
{
    if (row < 0 || row >= recordCount() || column < 0 || column >= p->tableColCount())
        return QVariant();
    // The value as held: no calculated field, and a lazy blob stays its marker.
    return rowAt(row).value(column);
}

void FbTable::setValue(const QString &name, const QVariant &value)
{
    if (!isEditing())
        throw FbError(FbErrorKind::Other,
                      QStringLiteral("Die Tabelle %1 ist nicht im Bearbeitungsmodus.").arg(p->table));
    const int c = fieldIndex(name);
    // Only table columns can be set; calculated fields throw like unknown names.
    if (c < 0 || c >= p->tableColCount())
        throw FbError(FbErrorKind::UnknownObject, QStringLiteral("Feld %1 gibt es nicht").arg(name));
    p->buffer[c] = value;
    p->modified[c] = true;
}

void FbTable::clearValue(const QString &name)
{
    setValue(name, QVariant());
}

bool FbTable::isModified(const QString &name) const
{
    const int c = fieldIndex(name);
    return isEditing() && c >= 0 && c < p->modified.size() && p->modified.at(c);
}

// ---- editing

FbTable::State FbTable::state() const
{
    return p->state;
}

// Runs op until it succeeds. When it throws an FbError, the hook chooses: Fail (also without hook)
// rethrows, Abort returns false, any other action runs op again, so op must be safe to repeat.
// Other exceptions pass through.
bool FbTable::runWithErrorHook(const ErrorHook &hook, const std::function<void()> &op)
{
    for (;;) {
        try {
            op();
            return true;
        } catch (const FbError &e) {
            const ErrorAction a = hook ? hook(*this, e) : ErrorAction::Fail;
            if (a == ErrorAction::Fail)
                throw;
            if (a == ErrorAction::Abort)
                return false;
        }
    }
}

// Rereads the current row by key; if it is gone, or its record version differs from the held row,
// the held row is updated and the change is reported through onEditError. A hook asking for a
// retry thus compares against the row just read and succeeds. The buffer then starts from the
// stored values.
void FbTable::edit()
{
    if (!p->active)
        throw FbError(FbErrorKind::Other, QStringLiteral("Die Tabelle ist nicht geöffnet."));
    if (isEditing())
        return;
    ensureKeys();
    if (p->cur < 0)
        throw FbError(FbErrorKind::Other, QStringLiteral("Kein Datensatz zum Bearbeiten."));
    p->requireKey();
    const QVariantList key = keyOf(p->cur);
    bool first = true;
    bool gone = false;
    const bool ok = runWithErrorHook(onEditError, [&] {
        // A retry finding a different row under the current number (the hook may have refreshed)
        // stops with the change report rather than editing that neighbour.
        if (!first && keyOf(p->cur) != key) {
            gone = true; // the row is gone: never edit a neighbour instead
            return;
        }
        first = false;
        // reread the row: the edit starts from the stored version
        FbQuery q(p->st, QStringLiteral("SELECT %1 FROM %2 WHERE %3")
                             .arg(p->selectList(), quoted(p->table), p->keyWhere(QStringLiteral("k"))));
        p->bindKey(q, QStringLiteral("k"), key);
        q.open();
        if (q.eof())
            throw recordChanged();
        const FbRow fresh = q.rowSet()->rows.first();
        // Reads the block if the row was not read yet, so the version compared is a stored one.
        const FbRow &cached = rowAt(p->cur);
        if (!sameValue(fresh.value(p->rvCol), cached.value(p->rvCol))) {
            p->rows->rows[p->cur] = fresh;
            emit rowChanged(p->cur);
            throw recordChanged();
        }
    });
    if (!ok)
        return;
    if (gone)
        throw recordChanged();
    p->buffer = rowAt(p->cur);
    // The extra slot holds the record version, matching the row layout.
    p->buffer.resize(p->tableColCount() + 1);
    p->modified = QList<bool>(p->tableColCount(), false);
    p->editKey = key;
    p->state = State::Edit;
    emit stateChanged();
}

bool FbTable::insert()
{
    return startInsert(false);
}

bool FbTable::append()
{
    return startInsert(true);
}

// Posts a pending edit, lets beforeInsert refuse, then starts an empty buffer with no columns
// marked. Nothing is added to the rows until post. Returns false when posting or the hook refused;
// onNewRecord can fill defaults through setValue.
bool FbTable::startInsert(bool atEnd)
{
    if (!p->active)
        throw FbError(FbErrorKind::Other, QStringLiteral("Die Tabelle ist nicht geöffnet."));
    ensureKeys();
    if (isEditing() && !post())
        return false;
    if (beforeInsert && !beforeInsert(*this))
        return false;
    p->requireKey();
    p->buffer = FbRow(p->tableColCount() + 1);
    p->modified = QList<bool>(p->tableColCount(), false);
    p->editKey.clear();
    // With row 4 current, insert puts the new row at 4 and pushes the old one down; append, or no
    // current row, puts it after the last.
    p->insertPos = atEnd || p->cur < 0 ? recordCount() : p->cur;
    p->state = State::Insert;
    if (onNewRecord)
        onNewRecord(*this);
    emit stateChanged();
    return true;
}

void FbTable::cancel()
{
    // An insert added nothing to the rows, so nothing has to be taken out.
    if (!isEditing())
        return;
    p->state = State::Browse;
    p->buffer.clear();
    p->modified.clear();
    p->editKey.clear();
    emit stateChanged();
}

// Writes the buffer in one transaction: an INSERT of the modified columns returning the key, or an
// UPDATE of the modified columns guarded by the key as read and the record version held.
// beforePost and afterPost run inside that transaction, and the stored row is read back
// afterwards, so values set by the engine reach the table. Returns false when a hook refused or
// aborted.
bool FbTable::post()
{
    if (!isEditing())
        return true;
    const bool inserting = p->state == State::Insert;
    // An edit that changed nothing, without a hook that might change something, ends with no
    // statement at all.
    if (!inserting && !p->modified.contains(true) && !beforePost) {
        cancel();
        return true;
    }
    FbTransaction tx(p->st, FbIsolation::ReadCommitted, -1);
    if (beforePost && !beforePost(*this))
        return false;
    // A beforePost that called cancel leaves no buffer to write.
    if (!isEditing()) // the hook cancelled the row
        return false;

    FbRow fresh;
    const bool ok = runWithErrorHook(onPostError, [&] {
        QStringList cols;
        QVariantList vals;
        for (int c = 0; c < p->tableColCount(); ++c) {
            if (p->modified.at(c)) {
                cols << quoted(p->tableColumns.at(c).name);
                vals << p->buffer.at(c);
            }
        }
        QVariantList newKey;
        if (inserting) {
            QStringList returning;
            for (int c : std::as_const(p->keyCols))
                returning << quoted(p->tableColumns.at(c).name);
            QString sql;
            // Unset columns are not named, so the engine fills them; with none set the row gets
            // only defaults.
            if (cols.isEmpty()) {
                sql = QStringLiteral("INSERT INTO %1 DEFAULT VALUES").arg(quoted(p->table));
            } else {
                QStringList marks;
                for (int i = 0; i < cols.size(); ++i)
                    marks << QStringLiteral(":v%1").arg(i);
                sql = QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                          .arg(quoted(p->table), cols.join(QStringLiteral(", ")),
                               marks.join(QStringLiteral(", ")));
            }
            sql += QStringLiteral(" RETURNING ") + returning.join(QStringLiteral(", "));
            FbQuery q(p->st, sql);
            for (int i = 0; i < vals.size(); ++i)
                q.setParam(QStringLiteral("v%1").arg(i), vals.at(i));
            q.exec();
            for (int i = 0; i < p->keyCols.size(); ++i)
                newKey << q.field(i).variant();
        } else {
            const QVariantList oldKey = p->editKey;
            const int row = findKey(oldKey);
            // The version held is the one edit compared with the stored row; a row no longer held
            // gives a null, which matches no version and so reports the change.
            const QVariant rv = row >= 0 ? rowAt(row).value(p->rvCol) : QVariant();
            // With nothing modified (only beforePost was set) no UPDATE runs; the row is just read
            // back.
            if (!cols.isEmpty()) {
                QStringList sets;
                for (int i = 0; i < cols.size(); ++i)
                    sets << QStringLiteral("%1 = :v%2").arg(cols.at(i)).arg(i);
                FbQuery q(p->st, QStringLiteral("UPDATE %1 SET %2 WHERE %3 AND RDB$RECORD_VERSION = :rv")
                                     .arg(quoted(p->table), sets.join(QStringLiteral(", ")),
                                          p->keyWhere(QStringLiteral("k"))));
                for (int i = 0; i < vals.size(); ++i)
                    q.setParam(QStringLiteral("v%1").arg(i), vals.at(i));
                p->bindKey(q, QStringLiteral("k"), oldKey);
                q.setParam(QStringLiteral("rv"), rv);
                if (q.exec() == 0)
                    throw recordChanged();
            }
            for (int i = 0; i < p->keyCols.size(); ++i) {
                const int c = p->keyCols.at(i);
                // A changed key column gives the new key: editing ID from 7 to 9 rereads the row
                // with ID 9.
                newKey << (p->modified.at(c) ? p->buffer.at(c) : oldKey.at(i));
            }
        }
        if (afterPost)
            afterPost(*this);
        FbQuery q(p->st, QStringLiteral("SELECT %1 FROM %2 WHERE %3")
                             .arg(p->selectList(), quoted(p->table), p->keyWhere(QStringLiteral("k"))));
        p->bindKey(q, QStringLiteral("k"), newKey);
        q.open();
        if (q.eof())
            throw recordChanged();
        fresh = q.rowSet()->rows.first();
    });
    if (!ok)
        return false;
    tx.commit();

    if (inserting) {
        // Rows taken out while editing may have left the position beyond the end.
        const int pos = std::clamp(p->insertPos, 0, recordCount());
        // The new row stays where it was inserted, not where the sort order would put it.
        p->rows->rows.insert(pos, fresh);
        p->keys.insert(pos, p->keyFromRow(fresh));
        keyInserted(pos);
        p->state = State::Browse;
        p->buffer.clear();
        emit rowInserted(pos);
        setCurrent(pos);
    } else {
        int row = findKey(p->editKey);
        if (row < 0)
            row = p->cur;
        if (row >= 0 && row < recordCount()) {
            const FbRow before = p->keys.at(row);
            const FbRow after = p->keyFromRow(fresh);
            p->rows->rows[row] = fresh;
            // The row keeps its place even when its key or sort values changed; only its key entry
            // in the hash moves.
            if (keyText(after) != keyText(before)) {
                if (p->keyIndexValid)
                    unindexKey(before);
                p->keys[row] = after;
                if (p->keyIndexValid)
                    indexKey(row);
            }
        }
        p->state = State::Browse;
        p->buffer.clear();
        if (row >= 0)
            emit rowChanged(row);
        setCurrent(row);
    }
    p->eof = p->bof = false;
    p->editKey.clear();
    emit stateChanged();
    return true;
}

// Deletes the current row, guarded by its key and the version held; a row not held any more counts
// as done. An insert in progress is only cancelled, an edit is dropped before deleting. Returns
// false when beforeDelete refused or the error hook aborted.
bool FbTable::remove()
{
    if (!p->active)
        throw FbError(FbErrorKind::Other, QStringLiteral("Die Tabelle ist nicht geöffnet."));
    if (p->state == State::Insert) {
        cancel();
        return true;
    }
    if (p->state == State::Edit)
        cancel();
    ensureKeys();
    if (p->cur < 0)
        return false;
    p->requireKey();
    const QVariantList key = keyOf(p->cur);
    FbTransaction tx(p->st, FbIsolation::ReadCommitted, -1);
    if (beforeDelete && !beforeDelete(*this))
        return false;
    bool gone = false;
    const bool ok = runWithErrorHook(onEditError, [&] {
        const int row = findKey(key);
        // Looked up on each attempt, since a hook may have refreshed the rows between attempts.
        if (row < 0) { // deleted by another user meanwhile (seen after a refresh): done
            gone = true;
            return;
        }
        // With a hook, one attempt is undone as a whole, so that a retry starts from the row
        // as it was.
        std::optional<FbTransaction> attempt;
        if (afterDelete)
            attempt.emplace(p->st, FbIsolation::ReadCommitted, -1);
        FbQuery q(p->st, QStringLiteral("DELETE FROM %1 WHERE %2 AND RDB$RECORD_VERSION = :rv")
                             .arg(quoted(p->table), p->keyWhere(QStringLiteral("k"))));
        p->bindKey(q, QStringLiteral("k"), key);
        q.setParam(QStringLiteral("rv"), rowAt(row).value(p->rvCol));
        if (q.exec() == 0)
            throw recordChanged();
        if (afterDelete) {
            afterDelete(*this);
            attempt->commit();
        }
    });
    if (!ok)
        return false;
    tx.commit();
    // Looked up again: a hook may have changed the rows while deleting.
    const int row = findKey(key);
    if (row >= 0) {
        p->rows->rows.removeAt(row);
        p->keys.removeAt(row);
        keyRemoved(row, key);
        emit rowRemoved(row);
    }
    Q_UNUSED(gone);
    if (recordCount() == 0) {
        setCurrent(-1);
        p->eof = p->bof = true;
    } else {
        // The row that followed the deleted one takes its number: deleting row 3 of 5 leaves row 3
        // current, and deleting the last row moves to the new last row.
        setCurrent(std::clamp(row < 0 ? p->cur : row, 0, recordCount() - 1));
    }
    return true;
}

// Reads every unread row first; the pointer is the set the table keeps changing, until reload or
// close replace it with a new one.
std::shared_ptr<const FbRowSet> FbTable::rowSet() const
{
    ensureKeys();
    ensureAllRows();
    return p->rows;
}

} // namespace kx::db
