#pragma once
// The layout engine: fills a template with data and lays it out into prepared pages.
//
//   ReportEngine engine(*tmpl);                       // a copy the runner may still change
//   engine.reportTemplate().findBand("GroupHeaderKlasse")->condition = "Schueler.LMAnmeldung";
//   engine.setDataSource("Lernmittel", &rows);       // a data band's dataSet, or its name
//   engine.setVariableResolver([](const QString &n) -> std::optional<Value> { … });
//   engine.setRowHandler([](const QString &dataSet, ReportDataSource &ds) { … });
//   engine.setDetailFeeder([](const QString &detailBand) { … requery … });
//   std::unique_ptr<PreparedReport> pages = engine.prepare(&error);
//
// Callbacks may run more than once per row: a report that prints TotalPages is laid out
// twice, and keep-together groups are laid out again on a new page. They must therefore
// not count or change anything beyond loading the row's data.

#include "reports/engine/reportdatasource.h"
#include "reports/engine/reportprepared.h"
#include "reports/engine/reporttemplate.h"
#include "reports/engine/reportvalue.h"

#include <functional>
#include <memory>
#include <optional>

namespace kxreport {

class ReportEngine
{
public:
    // Answers a report variable ("Schueler.Name", "Datum"); nullopt leaves the name to the
    // engine, which then reads "DataSet.Field" of a registered data set or prints nothing
    // (and notes the name in the warnings).
    using VariableResolver = std::function<std::optional<Value>(const QString &name)>;
    // Called whenever a data set has moved to a row (first, next, and when the engine
    // moves back for footers or a second pass).
    using RowHandler = std::function<void(const QString &dataSetName, ReportDataSource &source)>;
    // Called before a detail band prints the rows of the current master row; the runner
    // refills the detail band's data set here. The engine then moves it to its first row.
    using DetailFeeder = std::function<void(const QString &detailBandName)>;

    explicit ReportEngine(ReportTemplate tmpl);
    ~ReportEngine();
    ReportEngine(const ReportEngine &) = delete;
    ReportEngine &operator=(const ReportEngine &) = delete;

    ReportTemplate &reportTemplate();

    // Registers a data set under a name (case ignored); the engine does not own it.
    void setDataSource(const QString &name, ReportDataSource *source);
    void setVariableResolver(VariableResolver resolver);
    void setRowHandler(RowHandler handler);
    void setDetailFeeder(DetailFeeder feeder);
    // "Now" for Date, Time and Now (tests); the clock when unset.
    void setNow(const QDateTime &now);
    // Label sheets: leaves the first labels of the first sheet empty (a partly used sheet).
    void setFirstLabel(int index);
    // Upper bound of pages before the run stops with an error (default 20000).
    void setMaxPages(int pages);

    // Lays the report out. Errors (a template that does not compile, an expression that
    // fails, too many pages) give null and a German message naming the band or object.
    std::unique_ptr<PreparedReport> prepare(QString *error);

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

} // namespace kxreport
