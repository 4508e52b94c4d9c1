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
// Streaming: run(sink) hands every page to the sink as soon as it is final (nothing laid out
// later can change it), so a report of any length is written to a PDF file or a printer
// with the memory of a few pages (PagedDeviceSink in reportrender.h). prepare() is run()
// into a sink that keeps every page.
//
// "TotalPages": when every use of it is a plain "[TotalPages]" in a text of fixed size and
// the report numbers its pages per group (resetPageNumbers), the pages of one group are
// held until the group ends and then get their total; otherwise a first pass counts the
// pages without keeping any, and the second pass prints them.
//
// Callbacks may run more than once per row: a report that prints TotalPages may be laid out
// twice (see below), and keep-together groups are laid out again on a new page. They must therefore
// not count or change anything beyond loading the row's data.

#include "reports/engine/reportdatasource.h"
#include "reports/engine/reportprepared.h"
#include "reports/engine/reporttemplate.h"
#include "reports/engine/reportvalue.h"

#include <functional>
#include <memory>
#include <optional>

namespace kxreport {

// Receives the pages of a run in order, each once it is final.
class PageSink
{
public:
    virtual ~PageSink() = default;
    // Takes a finished page. False stops the run; *error then holds the German reason.
    virtual bool addPage(PreparedPage &&page, QString *error) = 0;
};

// Keeps every page in a prepared report (for the preview and its changes).
class CollectingPageSink : public PageSink
{
public:
    explicit CollectingPageSink(PreparedReport &report) : m_report(report) {}
    bool addPage(PreparedPage &&page, QString *) override
    {
        m_report.pages.push_back(std::move(page));
        return true;
    }

private:
    PreparedReport &m_report;
};

// How a run found the total page counts ("TotalPages").
enum class TotalPagesMode
{
    None,       // the report prints no total: one pass
    PerSection, // one pass; the pages of a numbering section wait for their total
    TwoPasses   // a first pass counts the pages, the second prints them
};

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

    // Lays the report out and hands each page to the sink as soon as it is final. False and
    // a German message on the same errors as prepare() or when the sink refuses a page;
    // pages handed over before the error stay with the sink.
    bool run(PageSink &sink, QString *error);
    // Notes of the last run (unknown names, unreadable pictures, bad barcode data).
    QStringList warnings() const;
    // Pages the last run handed to its sink.
    int pageCount() const;
    // How the last run counted its total pages.
    TotalPagesMode totalPagesMode() const;
    // The most pages the last run held at once before handing them on (tests, benchmarks).
    int peakHeldPages() const;

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

} // namespace kxreport
