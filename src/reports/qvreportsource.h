#pragma once
// The data a report runs over: a copy of the rows of a query or table of the data layer, held
// in memory so that the report engine can lay the report out twice and look back at rows.
//
// Field names are compared without regard to case and the first column of a name wins (a
// statement such as "p.*, l.*, t.*" delivers several ID columns); a German name with umlauts
// also finds its physical ASCII column (Rückgabedatum -> RUECKGABEDATUM). NUMERIC and DECIMAL
// columns are handed to the engine as Money (four decimals; more decimals, as of a product
// of amounts, rounded half away from zero).

#include "reports/engine/reportdatasource.h"

#include <QtCore/QList>
#include <QtCore/QStringList>
#include <QtCore/QVariant>

#include <memory>

namespace kx::db {
class FbQuery;
class FbTable;
struct FbRowSet;
} // namespace kx::db

class TQVReportSource : public kxreport::ReportDataSource
{
public:
    // No data set (absent or closed): no fields, no rows.
    TQVReportSource();
    ~TQVReportSource() override;

    // The rows the query fetched; a closed query gives an empty source. The query may be
    // closed or reused afterwards.
    static std::unique_ptr<TQVReportSource> FromQuery(const kx::db::FbQuery &query);
    static std::unique_ptr<TQVReportSource> FromTable(const kx::db::FbTable &table);
    // Rows given by the caller (tests, data computed in the program).
    static std::unique_ptr<TQVReportSource> FromRows(const QStringList &fields,
                                                     const QList<QVariantList> &rows);

    // Whether the source came from an open data set (the runner moves it to its first row).
    bool isOpen() const { return m_open; }

    int rowCount() const override;
    bool first() override;
    bool next() override;
    bool eof() const override;
    int currentRow() const override;
    bool seek(int row) override;
    QVariant value(const QString &fieldName) const override;
    bool hasField(const QString &fieldName) const override;
    QStringList fieldNames() const override;

private:
    explicit TQVReportSource(std::shared_ptr<const kx::db::FbRowSet> rows);

    std::shared_ptr<const kx::db::FbRowSet> m_rows;
    bool m_open = false;
    int m_cur = -1;
};
