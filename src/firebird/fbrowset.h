#pragma once
// Column descriptions and fetched rows, shared by queries, tables and item models.

#include "firebird/fbvalue.h"

#include <QtCore/QHash>
#include <QtCore/QList>
#include <QtCore/QString>
#include <QtCore/QVariant>

namespace kx::db {

enum class FbType
{
    Unknown,
    Null,
    Text,  // CHAR/VARCHAR (CHAR read without its padding)
    Bytes, // CHAR/VARCHAR CHARACTER SET OCTETS
    SmallInt,
    Integer,
    BigInt,
    Decimal, // NUMERIC/DECIMAL (scale > 0)
    Double,  // FLOAT/DOUBLE PRECISION
    Date,
    Time,
    Timestamp,
    Boolean,
    TextBlob,
    BinaryBlob,
};

struct FbColumn
{
    QString name;     // alias (the field name for plain columns), as the engine reports it
    QString relation; // table of the column, if any
    QString field;    // column name in its table, if any
    FbType type = FbType::Unknown;
    int scale = 0;      // decimal places (positive) for Decimal
    int charLength = 0; // characters for Text, bytes for Bytes
    bool nullable = true;
};

// Looks up a column by name, ignoring case; a German name with umlauts also finds its
// physical ASCII form (Rückgabedatum -> RUECKGABEDATUM). -1 when not found.
int FbFindColumn(const QList<FbColumn> &columns, const QHash<QString, int> &index, const QString &name);
QHash<QString, int> FbColumnIndex(const QList<FbColumn> &columns);

using FbRow = QList<QVariant>;

struct FbRowSet
{
    QList<FbColumn> columns;
    QHash<QString, int> index; // upper-case name -> column
    QList<FbRow> rows;

    void setColumns(QList<FbColumn> cols)
    {
        columns = std::move(cols);
        index = FbColumnIndex(columns);
    }
    int indexOf(const QString &name) const { return FbFindColumn(columns, index, name); }
};

} // namespace kx::db
