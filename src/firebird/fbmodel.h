#pragma once
// A read-only item model for grids, over a table object (follows its changes) or over the
// rows of a query (all rows fetched at once).
//
// Display: German formats whatever the machine's locale (numbers "1.234,5", decimals with
// at least two places, dates "dd.MM.yyyy", time stamps "dd.MM.yyyy hh:mm"); booleans as
// check states; BLOB columns of a table as "(Memo)" / "(Blob)" without reading them.
// Qt::EditRole gives the raw value.

#include "firebird/fbrowset.h"

#include <QtCore/QAbstractTableModel>
#include <QtCore/QPointer>
#include <QtCore/QStringList>
#include <QtCore/QVariantMap>

#include <functional>
#include <memory>

namespace kx::db {

class FbConnection;
class FbTable;

class FbTableModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    using Formatter = std::function<QString(const QString &columnName, const QVariant &value)>;

    explicit FbTableModel(QObject *parent = nullptr);

    // Shows a table object and follows its changes (not owned).
    void setTable(FbTable *table);
    // Shows fetched rows (e.g. FbQuery::rowSet() after open()).
    void setRowSet(std::shared_ptr<const FbRowSet> rows);
    // Runs a SELECT, fetches all rows and shows them.
    void load(FbConnection &connection, const QString &sql, const QVariantMap &params = QVariantMap());
    void clear();

    // Columns to show, by name and in this order (empty = all).
    void setVisibleColumns(const QStringList &names);
    void setHeader(const QString &columnName, const QString &text);
    // Display text of a column's values (empty formatter = default).
    void setFormatter(const QString &columnName, Formatter formatter);

    // The source column name of a model column.
    QString columnName(int column) const;
    // The value of a cell by source column name (raw, as Qt::EditRole).
    QVariant value(int row, const QString &columnName) const;

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

    // German display text of a value (used by data()).
    static QString displayText(const FbColumn &column, const QVariant &value);

private:
    void rebuildColumns();
    const QList<FbColumn> &sourceColumns() const;
    QVariant raw(int row, int sourceColumn) const;

    QPointer<FbTable> m_table;
    std::shared_ptr<const FbRowSet> m_rows;
    // -1: a table whose keys are read on demand, not counted yet
    mutable int m_rowCount = 0;
    int tableCount() const;
    int count() const;
    QStringList m_visible;
    QList<int> m_map; // model column -> source column
    QHash<QString, QString> m_headers;
    QHash<QString, Formatter> m_formatters;
    QList<QMetaObject::Connection> m_connections;
};

} // namespace kx::db
