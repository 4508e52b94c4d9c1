#pragma once
// The grids of the main window's pages: their column tables (field, header, width, alignment)
// and one read-only item model that shows a shared table, the rows of a query or rows of texts
// through such a column table.
//
// Money columns are shown from the exact amount with two decimals in the German format
// ("1.234,50"), never through a double. Dates read "dd.MM.yyyy". A tick column shows the tick
// image when its boolean field is true.

#include "firebird/fbrowset.h"

#include <QtCore/QAbstractTableModel>
#include <QtCore/QList>
#include <QtCore/QPointer>
#include <QtCore/QStringList>
#include <QtGui/QIcon>

#include <memory>

namespace kx::db {
class FbTable;
}

enum class TQVCellKind
{
    Text,        // the field's value as text
    Money,       // an amount, two decimals
    Tick,        // no text; the tick image when the boolean field `field` is true
    NameVorname, // Name + ", " + Vorname (the comma only with a first name)
};

struct TQVGridColumn
{
    QString field;  // source column (Tick: the boolean field it shows)
    QString header; // header text
    int width = 0;  // pixels; 0: hidden; Stretched: takes the free width
    Qt::Alignment align = Qt::AlignLeft;
    TQVCellKind kind = TQVCellKind::Text;

    static constexpr int Stretched = -1;

    bool operator==(const TQVGridColumn &) const = default;
};

// The four grids. With fee management switched off (LMAEntgeltverwaltungAUS) the columns
// "Leihgebühr", "Z%" and "Bezahlt" get the width 0.
QList<TQVGridColumn> TitelColumns(bool entgeltverwaltungAus);
QList<TQVGridColumn> SchuelerColumns(bool entgeltverwaltungAus);
QList<TQVGridColumn> KontoColumns();
QList<TQVGridColumn> AusleiheColumns(); // the lending log's rows are texts, one per column

class TQVGridModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    explicit TQVGridModel(QObject *parent = nullptr);

    void setColumns(const QList<TQVGridColumn> &columns);
    const QList<TQVGridColumn> &gridColumns() const { return m_columns; }

    // Shows a table object and follows its changes (not owned).
    void setTable(kx::db::FbTable *table);
    // Shows fetched rows (a query's rowSet()).
    void setRowSet(std::shared_ptr<const kx::db::FbRowSet> rows);
    // Shows rows of texts, one text per column.
    void setTextRows(const QList<QStringList> &rows);
    void clear();

    // The image a tick column draws.
    void setTickIcon(const QIcon &icon) { m_tick = icon; }
    // True when the tick column's field is set in that row.
    bool isTicked(int row, int column) const;
    // The display text of a cell.
    QString text(int row, int column) const;

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

private:
    QVariant raw(int row, int sourceColumn) const;
    void mapColumns();
    void detach();

    QList<TQVGridColumn> m_columns;
    QPointer<kx::db::FbTable> m_table;
    std::shared_ptr<const kx::db::FbRowSet> m_rows;
    QList<QStringList> m_texts;
    bool m_textSource = false;
    int m_rowCount = 0;
    QList<int> m_source;  // grid column -> source column (-1: none)
    QList<int> m_vorname; // NameVorname columns: source column of Vorname
    QList<QMetaObject::Connection> m_connections;
    QIcon m_tick;
};
