#pragma once
// Data sets that feed the report engine. The engine knows nothing of the database: the
// runner wraps its query result (best copied into memory) in a ReportDataSource.

#include <QtCore/QHash>
#include <QtCore/QList>
#include <QtCore/QStringList>
#include <QtCore/QVariant>

namespace kxreport {

class ReportDataSource
{
public:
    virtual ~ReportDataSource() = default;

    // Number of rows; the engine also works with sources that only move forward, but
    // two-pass reports (TotalPages) and keep-together groups need first()/seek().
    virtual int rowCount() const = 0;
    // Moves to the first row; false when there is none.
    virtual bool first() = 0;
    // Moves to the next row; false when the end is passed.
    virtual bool next() = 0;
    // True when there is no current row (empty, or past the last row).
    virtual bool eof() const = 0;
    // The current row (0-based), -1 without one.
    virtual int currentRow() const = 0;
    // Moves to a row; the default walks from the first row.
    virtual bool seek(int row);
    // The value of a field of the current row; the name is compared without regard to
    // case and the first field of that name wins. Invalid QVariant when there is no such
    // field or no current row.
    virtual QVariant value(const QString &fieldName) const = 0;
    virtual bool hasField(const QString &fieldName) const = 0;
    virtual QStringList fieldNames() const = 0;
};

// Rows held in memory (tests, and the runner's copy of a query result).
class MemoryDataSource : public ReportDataSource
{
public:
    MemoryDataSource() = default;
    explicit MemoryDataSource(const QStringList &fields) { setFields(fields); }

    void setFields(const QStringList &fields);
    void addRow(const QVariantList &values);
    void clearRows();
    // Replaces the rows at once (the detail set of the next master row).
    void setRows(const QList<QVariantList> &rows);

    int rowCount() const override { return int(m_rows.size()); }
    bool first() override;
    bool next() override;
    bool eof() const override { return m_cur < 0 || m_cur >= int(m_rows.size()); }
    int currentRow() const override { return eof() ? -1 : m_cur; }
    bool seek(int row) override;
    QVariant value(const QString &fieldName) const override;
    bool hasField(const QString &fieldName) const override;
    QStringList fieldNames() const override { return m_fields; }

private:
    QStringList m_fields;
    QHash<QString, int> m_index; // lower-cased name -> first column
    QList<QVariantList> m_rows;
    int m_cur = -1;
};

} // namespace kxreport
