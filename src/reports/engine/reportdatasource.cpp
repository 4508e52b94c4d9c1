/*
 * Provides the default seek, which walks forward from the first row, and the in-memory source. The
 * in-memory cursor m_cur is -1 before first(), a row index while on a row, and equal to rowCount
 * once past the end.
 */
#include "reports/engine/reportdatasource.h"

namespace kxreport {

// Costs one first() and row next() calls, and fails as soon as a step runs out of rows.
bool ReportDataSource::seek(int row)
{
    if (row < 0 || !first())
        return false;
    for (int i = 0; i < row; ++i)
        if (!next())
            return false;
    return true;
}

// When two names differ only in case, the first column wins: fields Name and NAME both map "name"
// to column 0.
void MemoryDataSource::setFields(const QStringList &fields)
{
    m_fields = fields;
    m_index.clear();
    for (int i = 0; i < fields.size(); ++i) {
        const QString key = fields.at(i).toLower();
        if (!m_index.contains(key))
            m_index.insert(key, i);
    }
}

void MemoryDataSource::addRow(const QVariantList &values)
{
    m_rows.append(values);
}

void MemoryDataSource::clearRows()
{
    m_rows.clear();
    m_cur = -1;
}

void MemoryDataSource::setRows(const QList<QVariantList> &rows)
{
    m_rows = rows;
    m_cur = -1;
}

bool MemoryDataSource::first()
{
    m_cur = 0;
    return !m_rows.isEmpty();
}

// Stops counting at rowCount, so further calls past the end keep eof() true.
bool MemoryDataSource::next()
{
    if (m_cur < int(m_rows.size()))
        ++m_cur;
    return m_cur < int(m_rows.size());
}

// An out-of-range row leaves the cursor where it was.
bool MemoryDataSource::seek(int row)
{
    if (row < 0 || row >= int(m_rows.size()))
        return false;
    m_cur = row;
    return true;
}

QVariant MemoryDataSource::value(const QString &fieldName) const
{
    if (eof())
        return QVariant();
    const auto it = m_index.constFind(fieldName.toLower());
    if (it == m_index.constEnd())
        return QVariant();
    const QVariantList &row = m_rows.at(m_cur);
    // A row shorter than the field list gives an invalid value for the missing columns.
    return *it < row.size() ? row.at(*it) : QVariant();
}

bool MemoryDataSource::hasField(const QString &fieldName) const
{
    return m_index.contains(fieldName.toLower());
}

} // namespace kxreport
