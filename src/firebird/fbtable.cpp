#include "firebird/fbtable.h"

#include "firebird/fbconnection.h"
#include "firebird/fbprivate.h"
#include "firebird/fbquery.h"
#include "firebird/fbtransaction.h"

#include <QtCore/QMutex>
#include <QtCore/QRegularExpression>

#include <optional>

namespace kx::db {

// ---------------------------------------------------------------------------------------
// Sort orders

namespace {

QMutex g_ordersMutex;
QHash<QString, QHash<QString, QString>> g_orders; // TABLE -> IXNAME -> ORDER BY

QString physicalName(const QString &name)
{
    return AsciiIdentifier(name.trimmed()).toUpper();
}

QString quoted(const QString &physical)
{
    return QLatin1Char('"') + physical + QLatin1Char('"');
}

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

bool isBlob(const FbColumn &c)
{
    return c.type == FbType::TextBlob || c.type == FbType::BinaryBlob;
}

FbError recordChanged()
{
    return FbError(FbErrorKind::RecordChanged,
                   QStringLiteral("Der Datensatz wurde von einem anderen Benutzer geändert."));
}

} // namespace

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
    g_orders[physicalName(table)].insert(indexName.trimmed().toUpper(), AsciiIdentifier(orderBy.trimmed()));
}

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
    return g_orders.value(physicalName(table)).keys();
}

void FbSortOrders::clear()
{
    QMutexLocker lock(&g_ordersMutex);
    g_orders.clear();
}

// ---------------------------------------------------------------------------------------
// FbRecordView

FbValue FbRecordView::field(const QString &name) const
{
    const int c = m_table.fieldIndex(name);
    if (c < 0)
        throw FbError(FbErrorKind::UnknownObject, QStringLiteral("Feld %1 gibt es nicht").arg(name));
    return m_table.fieldAt(m_row, c);
}

// ---------------------------------------------------------------------------------------
// FbTable

struct FbTable::Private
{
    std::shared_ptr<FbConnectionState> st;
    QString table; // physical name
    QStringList keyFields;
    bool keyExplicit = false;
    bool lazyBlobs = true;
    QList<QPair<QString, Calculator>> calcs;
    QString indexName;
    QString orderBy;
    QString filter;
    QVariantMap filterParams;

    bool structureLoaded = false;
    QList<FbColumn> tableColumns; // as stored in the rows (record version not included)
    QList<FbColumn> columns;      // tableColumns + calculated fields
    QHash<QString, int> columnIndex;
    QList<int> keyCols;
    int rvCol = -1; // index of RDB$RECORD_VERSION in a row
    std::shared_ptr<FbRowSet> rows = std::make_shared<FbRowSet>();
    mutable QHash<QString, int> keyIndex; // key text -> row, rebuilt after rows moved
    mutable bool keyIndexValid = false;
    std::unique_ptr<FbQuery> browse;
    QString browseSql;
    std::unique_ptr<FbQuery> browseKeys; // the sorted keys (see reload)
    QString browseKeysSql;

    bool active = false;
    int cur = -1;
    bool eof = true;
    bool bof = true;
    State state = State::Inactive;
    FbRow buffer;
    QList<bool> modified;
    QVariantList editKey; // key of the edited row as read
    int insertPos = -1;

    int tableColCount() const { return int(tableColumns.size()); }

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
        items << QStringLiteral("RDB$RECORD_VERSION AS \"KX$RECVER\"");
        return items.join(QStringLiteral(", "));
    }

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
    if (!tableName.isEmpty())
        setTableName(tableName);
}

FbTable::~FbTable()
{
    p->browse.reset();
}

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
}

QString FbTable::tableName() const
{
    return p->table;
}

void FbTable::setKeyFields(const QStringList &fields)
{
    if (p->active)
        throw FbError(FbErrorKind::Other, QStringLiteral("Die Tabelle ist geöffnet."));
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

void FbTable::setLazyBlobs(bool lazy)
{
    if (p->active)
        throw FbError(FbErrorKind::Other, QStringLiteral("Die Tabelle ist geöffnet."));
    p->lazyBlobs = lazy;
    p->browse.reset();
}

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
    if (p->active)
        reload(p->cur >= 0 ? keyOf(p->cur) : QVariantList());
}

QString FbTable::indexName() const
{
    return p->indexName;
}

void FbTable::setFilter(const QString &whereClause, const QVariantMap &params)
{
    p->filter = whereClause.trimmed();
    p->filterParams = params;
    p->browse.reset();
    if (p->active)
        reload(p->cur >= 0 ? keyOf(p->cur) : QVariantList());
}

void FbTable::clearFilter()
{
    setFilter(QString());
}

QString FbTable::filter() const
{
    return p->filter;
}

void FbTable::loadStructure()
{
    if (p->structureLoaded)
        return;
    if (p->table.isEmpty())
        throw FbError(FbErrorKind::UnknownObject, QStringLiteral("Kein Tabellenname"));
    {
        FbStatement probe(p->st, QStringLiteral("SELECT * FROM %1").arg(quoted(p->table)));
        detail::runInTransaction(*p->st, FbIsolation::ReadCommittedReadOnly,
                                 [&](Firebird::ITransaction *tra) { probe.prepare(tra); });
        p->tableColumns = probe.columns();
    }
    if (!p->keyExplicit) {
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
        const int c = FbFindColumn(p->tableColumns, tIndex, k);
        if (c < 0)
            throw FbError(FbErrorKind::UnknownObject,
                          QStringLiteral("Schlüsselfeld %1 gibt es nicht").arg(k));
        p->keyCols << c;
    }
    p->rvCol = p->tableColCount();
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
    p->active = true;
    p->state = State::Browse;
    try {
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
    if (beforeClose)
        beforeClose(*this);
    p->state = State::Inactive;
    p->active = false;
    p->rows = std::make_shared<FbRowSet>();
    p->cur = -1;
    p->eof = p->bof = true;
    p->buffer.clear();
    p->browse.reset();
    emit rowsReset();
    emit stateChanged();
}

bool FbTable::isActive() const
{
    return p->active;
}

void FbTable::reload(const QVariantList &keepKey)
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
    const QString where = p->filter.isEmpty() ? QString() : QStringLiteral(" WHERE (%1)").arg(p->filter);
    // The engine sorts whole rows: for the wide tables of a school it would copy every row
    // into its sort buffers. With a key, only the keys are sorted, and the rows are read in
    // table order and put into the sorted order here.
    const bool keySort = !order.isEmpty() && !p->keyCols.isEmpty();
    QString sql = QStringLiteral("SELECT %1 FROM %2").arg(p->selectList(), quoted(p->table)) + where;
    if (!order.isEmpty() && !keySort)
        sql += QStringLiteral(" ORDER BY ") + order;
    if (!p->browse || p->browseSql != sql) {
        p->browse = std::make_unique<FbQuery>(p->st, sql);
        p->browseSql = sql;
    }
    QList<FbRow> keysInOrder;
    if (keySort) {
        const QString keySql = QStringLiteral("SELECT %1 FROM %2").arg(keyNames.join(QStringLiteral(", ")),
                                                                       quoted(p->table)) +
                               where + QStringLiteral(" ORDER BY ") + order;
        if (!p->browseKeys || p->browseKeysSql != keySql) {
            p->browseKeys = std::make_unique<FbQuery>(p->st, keySql);
            p->browseKeysSql = keySql;
        }
        p->browseKeys->setParams(p->filterParams);
        p->browseKeys->open(FbFetch::All);
        keysInOrder = p->browseKeys->rowSet()->rows;
        p->browseKeys->close();
    }
    p->browse->setParams(p->filterParams);
    p->browse->open(FbFetch::All);
    auto rows = std::make_shared<FbRowSet>();
    rows->setColumns(p->columns);
    if (keySort) {
        const QList<FbRow> &read = p->browse->rowSet()->rows;
        QHash<QString, int> byKey;
        byKey.reserve(read.size());
        for (int i = 0; i < read.size(); ++i) {
            QVariantList key;
            for (int c : std::as_const(p->keyCols))
                key << read.at(i).value(c);
            byKey.insert(keyText(key), i);
        }
        QList<bool> used(read.size(), false);
        rows->rows.reserve(read.size());
        for (const FbRow &k : std::as_const(keysInOrder)) {
            const int i = byKey.value(keyText(k), -1);
            if (i >= 0 && !used.at(i)) {
                used[i] = true;
                rows->rows.append(read.at(i));
            }
        }
        // rows another user added between both reads come last
        for (int i = 0; i < read.size(); ++i)
            if (!used.at(i))
                rows->rows.append(read.at(i));
    } else {
        rows->rows = p->browse->rowSet()->rows;
    }
    p->browse->close();
    p->rows = rows;
    p->keyIndexValid = false;

    int row = keepKey.isEmpty() ? -1 : findKey(keepKey);
    if (row < 0)
        row = p->rows->rows.isEmpty() ? -1 : std::clamp(p->cur, 0, int(p->rows->rows.size()) - 1);
    emit rowsReset();
    setCurrent(row);
    p->eof = p->bof = p->rows->rows.isEmpty();
}

void FbTable::refresh()
{
    if (!p->active)
        return;
    QVariantList key;
    if (p->state == State::Edit)
        key = p->editKey;
    else if (p->cur >= 0)
        key = keyOf(p->cur);
    reload(key);
}

QVariantList FbTable::keyOf(int row) const
{
    QVariantList key;
    if (row < 0 || row >= p->rows->rows.size())
        return key;
    const FbRow &r = p->rows->rows.at(row);
    for (int c : std::as_const(p->keyCols))
        key << r.value(c);
    return key;
}

int FbTable::findKey(const QVariantList &key) const
{
    if (key.size() != p->keyCols.size() || key.isEmpty())
        return -1;
    const auto &rows = p->rows->rows;
    if (!p->keyIndexValid) {
        p->keyIndex.clear();
        p->keyIndex.reserve(rows.size());
        for (int r = int(rows.size()) - 1; r >= 0; --r)
            p->keyIndex.insert(keyText(keyOf(r)), r);
        p->keyIndexValid = true;
    }
    const int r = p->keyIndex.value(keyText(key), -1);
    // a row whose key was changed by post() is found by its new key after the update below
    if (r >= 0 && r < rows.size()) {
        bool match = true;
        for (int i = 0; i < key.size() && match; ++i)
            match = sameValue(rows.at(r).value(p->keyCols.at(i)), key.at(i));
        if (match)
            return r;
    }
    return -1;
}

void FbTable::setCurrent(int row)
{
    const int old = p->cur;
    p->cur = row;
    if (row != old || row < 0)
        emit currentRowChanged(row);
}

// ---- navigation

int FbTable::recordCount() const
{
    return int(p->rows->rows.size());
}

bool FbTable::isEmpty() const
{
    return p->rows->rows.isEmpty();
}

int FbTable::recNo() const
{
    return p->cur;
}

bool FbTable::eof() const
{
    return p->eof;
}

bool FbTable::bof() const
{
    return p->bof;
}

void FbTable::first()
{
    moveTo(0);
    p->bof = true;
}

void FbTable::last()
{
    moveTo(recordCount() - 1);
    p->eof = true;
}

bool FbTable::next()
{
    if (isEditing() && !post())
        return false;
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
    if (isEditing() && !post())
        return;
    if (recordCount() == 0) {
        setCurrent(-1);
        p->eof = p->bof = true;
        return;
    }
    setCurrent(std::clamp(row, 0, recordCount() - 1));
    p->eof = false;
    p->bof = false;
}

bool FbTable::locateKey(const QVariantList &keyValues)
{
    const int r = findKey(keyValues);
    if (r < 0)
        return false;
    moveTo(r);
    return p->cur == r;
}

bool FbTable::locatePrefix(const QString &field, const QString &prefix)
{
    const int c = fieldIndex(field);
    if (c < 0)
        throw FbError(FbErrorKind::UnknownObject, QStringLiteral("Feld %1 gibt es nicht").arg(field));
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
    return FbFindColumn(p->columns, p->columnIndex, name);
}

const QList<FbColumn> &FbTable::columns() const
{
    return p->columns;
}

void FbTable::fetchLazyBlob(int row, int column) const
{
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

FbValue FbTable::fieldAt(int row, int column) const
{
    if (column < 0 || column >= p->columns.size())
        throw FbError(FbErrorKind::UnknownObject, QStringLiteral("Feldnummer %1 gibt es nicht").arg(column));
    const bool current = row < 0;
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
    if (row < 0 || row >= p->rows->rows.size())
        return FbValue();
    const QVariant &v = p->rows->rows.at(row).at(column);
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
    if (row < 0)
        return QVariant();
    return fieldAt(row, column).variant();
}

void FbTable::setValue(const QString &name, const QVariant &value)
{
    if (!isEditing())
        throw FbError(FbErrorKind::Other,
                      QStringLiteral("Die Tabelle %1 ist nicht im Bearbeitungsmodus.").arg(p->table));
    const int c = fieldIndex(name);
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

void FbTable::edit()
{
    if (!p->active)
        throw FbError(FbErrorKind::Other, QStringLiteral("Die Tabelle ist nicht geöffnet."));
    if (isEditing())
        return;
    if (p->cur < 0)
        throw FbError(FbErrorKind::Other, QStringLiteral("Kein Datensatz zum Bearbeiten."));
    p->requireKey();
    const QVariantList key = keyOf(p->cur);
    bool first = true;
    bool gone = false;
    const bool ok = runWithErrorHook(onEditError, [&] {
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
        const FbRow &cached = p->rows->rows.at(p->cur);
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
    p->buffer = p->rows->rows.at(p->cur);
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

bool FbTable::startInsert(bool atEnd)
{
    if (!p->active)
        throw FbError(FbErrorKind::Other, QStringLiteral("Die Tabelle ist nicht geöffnet."));
    if (isEditing() && !post())
        return false;
    if (beforeInsert && !beforeInsert(*this))
        return false;
    p->requireKey();
    p->buffer = FbRow(p->tableColCount() + 1);
    p->modified = QList<bool>(p->tableColCount(), false);
    p->editKey.clear();
    p->insertPos = atEnd || p->cur < 0 ? recordCount() : p->cur;
    p->state = State::Insert;
    if (onNewRecord)
        onNewRecord(*this);
    emit stateChanged();
    return true;
}

void FbTable::cancel()
{
    if (!isEditing())
        return;
    p->state = State::Browse;
    p->buffer.clear();
    p->modified.clear();
    p->editKey.clear();
    emit stateChanged();
}

bool FbTable::post()
{
    if (!isEditing())
        return true;
    const bool inserting = p->state == State::Insert;
    if (!inserting && !p->modified.contains(true) && !beforePost) {
        cancel();
        return true;
    }
    FbTransaction tx(p->st, FbIsolation::ReadCommitted, -1);
    if (beforePost && !beforePost(*this))
        return false;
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
            const QVariant rv = row >= 0 ? p->rows->rows.at(row).value(p->rvCol) : QVariant();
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
                newKey << (p->modified.at(c) ? p->buffer.at(c) : oldKey.at(i));
            }
        }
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
        const int pos = std::clamp(p->insertPos, 0, recordCount());
        p->rows->rows.insert(pos, fresh);
        p->keyIndexValid = false;
        p->state = State::Browse;
        p->buffer.clear();
        emit rowInserted(pos);
        setCurrent(pos);
    } else {
        int row = findKey(p->editKey);
        if (row < 0)
            row = p->cur;
        if (row >= 0 && row < recordCount()) {
            const QString before = keyText(keyOf(row));
            p->rows->rows[row] = fresh;
            if (keyText(keyOf(row)) != before)
                p->keyIndexValid = false;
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
        q.setParam(QStringLiteral("rv"), p->rows->rows.at(row).value(p->rvCol));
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
    const int row = findKey(key);
    if (row >= 0) {
        p->rows->rows.removeAt(row);
        p->keyIndexValid = false;
        emit rowRemoved(row);
    }
    Q_UNUSED(gone);
    if (recordCount() == 0) {
        setCurrent(-1);
        p->eof = p->bof = true;
    } else {
        setCurrent(std::clamp(row < 0 ? p->cur : row, 0, recordCount() - 1));
    }
    return true;
}

std::shared_ptr<const FbRowSet> FbTable::rowSet() const
{
    return p->rows;
}

} // namespace kx::db
