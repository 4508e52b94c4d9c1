/*
 * Wraps a shared row set of the data layer as a report data source with a cursor. The factories
 * take the rows of an open query or table, or build a row set from values the caller gives; a
 * closed data set gives an empty source. The cursor m_cur starts at -1, so every read is empty
 * until first() or seek() moves it. Each value passes through ToReportValue on its way out.
 */
#include "reports/qvreportsource.h"

#include "base/money.h"
#include "firebird/fbquery.h"
#include "firebird/fbrowset.h"
#include "firebird/fbtable.h"

namespace {

// A decimal value is converted to Money at Money::Decimals places. When unitsAt yields no value,
// the result is a null QVariant rather than an amount; every other type is returned unchanged.
QVariant ToReportValue(const QVariant &v)
{
    if (v.metaType() == QMetaType::fromType<kx::db::FbDecimal>()) {
        const std::optional<qint64> raw = v.value<kx::db::FbDecimal>().unitsAt(Money::Decimals);
        if (!raw)
            return QVariant();
        return QVariant::fromValue(Money::fromRaw(*raw));
    }
    return v;
}

} // namespace

TQVReportSource::TQVReportSource() = default;

// m_open is true only when a row set was handed over; the default constructor leaves it false and
// m_rows empty.
TQVReportSource::TQVReportSource(std::shared_ptr<const kx::db::FbRowSet> rows)
    : m_rows(std::move(rows)), m_open(m_rows != nullptr)
{
}

TQVReportSource::~TQVReportSource() = default;

std::unique_ptr<TQVReportSource> TQVReportSource::FromQuery(const kx::db::FbQuery &query)
{
    if (!query.isOpen())
        return std::make_unique<TQVReportSource>();
    return std::unique_ptr<TQVReportSource>(new TQVReportSource(query.rowSet()));
}

std::unique_ptr<TQVReportSource> TQVReportSource::FromTable(const kx::db::FbTable &table)
{
    if (!table.isActive())
        return std::make_unique<TQVReportSource>();
    return std::unique_ptr<TQVReportSource>(new TQVReportSource(table.rowSet()));
}

// Each column gets only a name. A row shorter than the column list is padded with null values, so
// a missing trailing cell reads as null; a longer row is kept as it is.
std::unique_ptr<TQVReportSource> TQVReportSource::FromRows(const QStringList &fields,
                                                           const QList<QVariantList> &rows)
{
    auto set = std::make_shared<kx::db::FbRowSet>();
    QList<kx::db::FbColumn> cols;
    for (const QString &f : fields) {
        kx::db::FbColumn c;
        c.name = f;
        cols << c;
    }
    set->setColumns(cols);
    for (const QVariantList &r : rows) {
        kx::db::FbRow row = r;
        while (row.size() < cols.size())
            row << QVariant();
        set->rows << row;
    }
    return std::unique_ptr<TQVReportSource>(new TQVReportSource(std::move(set)));
}

int TQVReportSource::rowCount() const
{
    return m_rows ? int(m_rows->rows.size()) : 0;
}

bool TQVReportSource::first()
{
    m_cur = 0;
    return !eof();
}

// The cursor stops one past the last row, so further next() calls at the end stay at eof and keep
// returning false.
bool TQVReportSource::next()
{
    if (m_cur < rowCount())
        ++m_cur;
    return !eof();
}

bool TQVReportSource::eof() const
{
    // This is true before the first first() (m_cur is -1), past the end, and always when there are
    // no rows; so first() on an empty source returns false.
    return m_cur < 0 || m_cur >= rowCount();
}

int TQVReportSource::currentRow() const
{
    return eof() ? -1 : m_cur;
}

bool TQVReportSource::seek(int row)
{
    if (row < 0 || row >= rowCount())
        return false;
    m_cur = row;
    return true;
}

QVariant TQVReportSource::value(const QString &fieldName) const
{
    if (!m_rows || eof())
        return QVariant();
    // An unknown field name gives a null QVariant, just as a source without rows or at eof does.
    const int i = m_rows->indexOf(fieldName);
    if (i < 0)
        return QVariant();
    return ToReportValue(m_rows->rows.at(m_cur).value(i));
}

bool TQVReportSource::hasField(const QString &fieldName) const
{
    return m_rows && m_rows->indexOf(fieldName) >= 0;
}

QStringList TQVReportSource::fieldNames() const
{
    QStringList out;
    if (m_rows) {
        for (const kx::db::FbColumn &c : m_rows->columns)
            out << c.name;
    }
    return out;
}
