/*
 * Implements a read-only grid model whose rows come either from a live table object or from a
 * fetched row set, never both at once. setTable and setRowSet each reset the model, drop the
 * previous signal connections and rebuild m_map, which maps shown columns to source columns. The
 * table's signals keep the row count in step. A table whose keys are read on demand leaves the
 * count at -1 until count() first asks for it. data() finds the source column through m_map, reads
 * the cell through raw(), and turns it into German text unless a formatter is set for that column
 * name.
 */
#include "firebird/fbmodel.h"

#include "firebird/fbconnection.h"
#include "firebird/fbquery.h"
#include "firebird/fberror.h"
#include "firebird/fbtable.h"

#include <QtCore/QLocale>

namespace kx::db {

namespace {

const QLocale &german()
{
    static const QLocale l(QLocale::German, QLocale::Germany);
    return l;
}

// Trailing zeros beyond two places are dropped first. For example, units 123450000 at scale 5
// becomes 123450 at scale 2, so plain is "1234.50" and the result is "1.234,50". The minus sign is
// split off so that grouping counts only the digits.
QString germanDecimal(const FbDecimal &d)
{
    // at least two places, more only when the value has them
    int scale = d.scale;
    qint64 units = d.units;
    while (scale > 2 && units % 10 == 0) {
        units /= 10;
        --scale;
    }
    const QString plain = FbDecimal(units, scale).toString(); // "-1234.50"
    const bool negative = plain.startsWith(QLatin1Char('-'));
    const QString body = negative ? plain.mid(1) : plain;
    const QString intPart = body.section(QLatin1Char('.'), 0, 0);
    QString fracPart = body.section(QLatin1Char('.'), 1);
    // A scale below two gives a short or empty fraction, so "12" becomes "12,00" and "12.5"
    // becomes "12,50".
    while (fracPart.size() < 2)
        fracPart += QLatin1Char('0');
    QString grouped;
    // A dot goes before each digit whose distance from the end is a multiple of three. For
    // "1234567" that gives "1.234.567".
    for (int i = 0; i < intPart.size(); ++i) {
        if (i > 0 && (intPart.size() - i) % 3 == 0)
            grouped += QLatin1Char('.');
        grouped += intPart.at(i);
    }
    return (negative ? QStringLiteral("-") : QString()) + grouped + QLatin1Char(',') + fracPart;
}

} // namespace

FbTableModel::FbTableModel(QObject *parent) : QAbstractTableModel(parent) {}

QString FbTableModel::displayText(const FbColumn &column, const QVariant &v)
{
    if (!v.isValid() || v.isNull())
        return QString();
    // A BLOB that arrives as a string shows only its first line. Any other BLOB value shows a
    // placeholder, so the content is never put into a grid cell.
    if (column.type == FbType::TextBlob || column.type == FbType::BinaryBlob) {
        if (v.typeId() == QMetaType::QString)
            return v.toString().section(QLatin1Char('\n'), 0, 0);
        return column.type == FbType::TextBlob ? QStringLiteral("(Memo)") : QStringLiteral("(Blob)");
    }
    // FbDecimal and Money are checked before the switch because qMetaTypeId<T>() is not a constant
    // that could serve as a case label.
    if (v.typeId() == qMetaTypeId<FbDecimal>())
        return germanDecimal(v.value<FbDecimal>());
    if (v.typeId() == qMetaTypeId<Money>())
        return germanDecimal(FbDecimal::fromMoney(v.value<Money>()));
    switch (v.typeId()) {
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::Short:
        return QString::number(v.toLongLong());
    case QMetaType::Double:
        // Doubles always get two places with German separators, so 1234.5 shows as "1.234,50".
        return german().toString(v.toDouble(), 'f', 2);
    case QMetaType::QDate:
        return v.toDate().toString(QStringLiteral("dd.MM.yyyy"));
    case QMetaType::QTime:
        return v.toTime().toString(QStringLiteral("hh:mm:ss"));
    case QMetaType::QDateTime: {
        const QDateTime dt = v.toDateTime();
        return dt.date().toString(QStringLiteral("dd.MM.yyyy")) + QLatin1Char(' ') +
               dt.time().toString(QStringLiteral("hh:mm"));
    }
    // The text stays empty so that a boolean column shows only the check state that data() gives
    // for FbType::Boolean columns.
    case QMetaType::Bool:
        return QString();
    case QMetaType::QByteArray:
        return QStringLiteral("(Blob)");
    default:
        return v.toString();
    }
}

void FbTableModel::setTable(FbTable *table)
{
    beginResetModel();
    // The old table's signals are cut before switching, so they can no longer change this model's
    // count.
    for (const auto &c : std::as_const(m_connections))
        disconnect(c);
    m_connections.clear();
    // Table mode and row-set mode exclude each other, and sourceColumns() prefers m_table.
    m_rows.reset();
    m_table = table;
    m_rowCount = tableCount();
    if (table) {
        // A full reset of the table may change both its rows and its columns, so both are taken
        // anew.
        m_connections << connect(table, &FbTable::rowsReset, this, [this] {
            beginResetModel();
            m_rowCount = tableCount();
            rebuildColumns();
            endResetModel();
        });
        m_connections << connect(table, &FbTable::rowChanged, this, [this](int row) {
            if (row >= 0 && row < m_rowCount) // not counted yet (-1): nobody shows a row
                emit dataChanged(index(row, 0), index(row, columnCount() - 1));
        });
        m_connections << connect(table, &FbTable::rowInserted, this, [this](int row) {
            if (m_rowCount < 0)
                return; // counted when first asked, the new row included
            beginInsertRows(QModelIndex(), row, row);
            ++m_rowCount;
            endInsertRows();
        });
        // While the count is still -1, a removal is ignored for the same reason as an insertion.
        m_connections << connect(table, &FbTable::rowRemoved, this, [this](int row) {
            if (m_rowCount < 0)
                return;
            beginRemoveRows(QModelIndex(), row, row);
            --m_rowCount;
            endRemoveRows();
        });
        // m_table is a QPointer and is null by now. The count is set to 0 and the column map is
        // cleared so that no index points into columns that are gone.
        m_connections << connect(table, &QObject::destroyed, this, [this] {
            beginResetModel();
            m_rowCount = 0;
            m_map.clear();
            endResetModel();
        });
    }
    rebuildColumns();
    endResetModel();
}

int FbTableModel::tableCount() const
{
    // A table whose keys are read on demand is counted when the count is first asked for.
    if (!m_table)
        return 0;
    return m_table->keysPending() ? -1 : m_table->recordCount();
}

int FbTableModel::count() const
{
    // m_rowCount is mutable, so this const getter can count an on-demand table the first time a
    // view asks.
    if (m_rowCount < 0) {
        try {
            m_rowCount = m_table ? m_table->recordCount() : 0;
        } catch (const FbError &) {
            m_rowCount = 0; // a read that fails shows no rows instead of ending the program
        }
    }
    return m_rowCount;
}

void FbTableModel::setRowSet(std::shared_ptr<const FbRowSet> rows)
{
    beginResetModel();
    for (const auto &c : std::as_const(m_connections))
        disconnect(c);
    m_connections.clear();
    // Clearing m_table makes sourceColumns() and raw() read from the row set.
    m_table = nullptr;
    m_rows = std::move(rows);
    m_rowCount = m_rows ? int(m_rows->rows.size()) : 0;
    rebuildColumns();
    endResetModel();
}

void FbTableModel::load(FbConnection &connection, const QString &sql, const QVariantMap &params)
{
    FbQuery q(connection, sql);
    q.setParams(params);
    q.open(FbFetch::All);
    // The model is reset only after the query has been opened and all of its rows fetched.
    setRowSet(q.rowSet());
}

void FbTableModel::clear()
{
    setRowSet(nullptr);
}

void FbTableModel::setVisibleColumns(const QStringList &names)
{
    beginResetModel();
    m_visible = names;
    rebuildColumns();
    endResetModel();
}

void FbTableModel::setHeader(const QString &columnName, const QString &text)
{
    // Keys are upper-cased here, and headerData() and data() upper-case the names they look up, so
    // names match whatever their case.
    m_headers.insert(columnName.toUpper(), text);
    if (columnCount() > 0)
        emit headerDataChanged(Qt::Horizontal, 0, columnCount() - 1);
}

void FbTableModel::setFormatter(const QString &columnName, Formatter formatter)
{
    m_formatters.insert(columnName.toUpper(), std::move(formatter));
}

const QList<FbColumn> &FbTableModel::sourceColumns() const
{
    // A static empty list gives a reference that outlives the call when no source is set.
    static const QList<FbColumn> none;
    if (m_table)
        return m_table->columns();
    return m_rows ? m_rows->columns : none;
}

void FbTableModel::rebuildColumns()
{
    m_map.clear();
    const QList<FbColumn> &cols = sourceColumns();
    // An empty list shows every source column in source order.
    if (m_visible.isEmpty()) {
        for (int i = 0; i < cols.size(); ++i)
            m_map << i;
        return;
    }
    const QHash<QString, int> idx = FbColumnIndex(cols);
    // Names that are not found are skipped. For example, ["NAME", "X", "ID"] without a column X
    // maps to the source indexes of NAME and ID only. A name given twice shows its column twice.
    for (const QString &n : std::as_const(m_visible)) {
        const int c = FbFindColumn(cols, idx, n);
        if (c >= 0)
            m_map << c;
    }
}

QString FbTableModel::columnName(int column) const
{
    if (column < 0 || column >= m_map.size())
        return QString();
    return sourceColumns().at(m_map.at(column)).name;
}

QVariant FbTableModel::raw(int row, int sourceColumn) const
{
    // count() may trigger the first count of an on-demand table.
    if (row < 0 || row >= count())
        return QVariant();
    if (m_table) {
        const QList<FbColumn> &cols = m_table->columns();
        const FbColumn &c = cols.at(sourceColumn);
        // A row is read when it is first shown; a read that fails (the connection broke) shows
        // an empty cell instead of ending the program in the middle of a paint.
        try {
            if (c.type == FbType::TextBlob || c.type == FbType::BinaryBlob) {
                // never read a BLOB for a grid: show whether there is one
                return m_table->storedCell(row, sourceColumn);
            }
            return m_table->cell(row, sourceColumn);
        } catch (const FbError &) {
            return QVariant();
        }
    }
    return m_rows->rows.at(row).value(sourceColumn);
}

QVariant FbTableModel::value(int row, const QString &columnName) const
{
    const QList<FbColumn> &cols = sourceColumns();
    // The column index is built anew on each call.
    const int c = FbFindColumn(cols, FbColumnIndex(cols), columnName);
    return c < 0 ? QVariant() : raw(row, c);
}

int FbTableModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : count();
}

int FbTableModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_map.size());
}

QVariant FbTableModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.column() >= m_map.size())
        return QVariant();
    const int sc = m_map.at(index.column());
    const FbColumn &col = sourceColumns().at(sc);
    switch (role) {
    case Qt::DisplayRole: {
        const QVariant v = raw(index.row(), sc);
        const auto f = m_formatters.constFind(col.name.toUpper());
        // A set, non-empty formatter replaces the default German text entirely.
        if (f != m_formatters.constEnd() && f.value())
            return f.value()(col.name, v);
        return displayText(col, v);
    }
    case Qt::EditRole:
        return raw(index.row(), sc);
    case Qt::CheckStateRole: {
        if (col.type != FbType::Boolean)
            return QVariant();
        const QVariant v = raw(index.row(), sc);
        // A null value converts to false and therefore shows as Unchecked.
        return v.toBool() ? Qt::Checked : Qt::Unchecked;
    }
    case Qt::TextAlignmentRole:
        switch (col.type) {
        case FbType::SmallInt:
        case FbType::Integer:
        case FbType::BigInt:
        case FbType::Decimal:
        case FbType::Double:
            // Numeric columns are right-aligned. Every other type leaves alignment to the view.
            return int(Qt::AlignRight | Qt::AlignVCenter);
        default:
            return QVariant();
        }
    default:
        return QVariant();
    }
}

QVariant FbTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return QAbstractTableModel::headerData(section, orientation, role);
    const QString name = columnName(section);
    // Without a header text set by setHeader, the source column name is shown.
    return m_headers.value(name.toUpper(), name);
}

Qt::ItemFlags FbTableModel::flags(const QModelIndex &index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    // No ItemIsEditable flag is given: the model only displays values.
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable;
}

} // namespace kx::db
