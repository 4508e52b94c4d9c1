/*
 * Lays out a report template over data sources into prepared pages. compile() parses every
 * expression and text, links the bands to one another and gives each aggregate an accumulator id.
 * A run then starts the first page, runs every master data band with its groups, rows, children
 * and detail bands, prints the summary and finishes the last page. Pages wait in a queue until
 * flush() hands them to the page sink. Snapshots of the layout state pin the pages they may return
 * to, so that a keep-together group, a kept row or headers left alone at a page's bottom can be
 * undone and laid out again on a new page. A total page count is either filled in per section as
 * pages leave, or taken from a first pass into a sink that keeps nothing.
 */
#include "reports/engine/reportengine.h"

#include "reports/engine/reportbarcode.h"
#include "reports/engine/reportexpr.h"
#include "reports/engine/reporttext.h"

#include <QtCore/QSet>
#include <QtGui/QImage>

#include <algorithm>
#include <climits>
#include <deque>
#include <map>
#include <stdexcept>

namespace kxreport {

namespace {

// Tolerance for comparisons of millimetre positions: whether a band fits, whether an object lies
// above another one, where a split cuts.
constexpr double kEps = 0.01;     // mm
// Splitting a band is only tried when at least this much room is left; otherwise the whole band
// moves to the next page.
constexpr double kMinSplitMm = 4; // a split band leaves at least this much on the page
// Bound images larger than this are not decoded; a warning is noted once for the object instead.
constexpr qint64 kMaxImageBytes = 50 * 1024 * 1024;
// Stands for the total page count of a section in a text until the section has ended (a
// Unicode noncharacter: it never occurs in real text).
constexpr char16_t kTotalPagesMark = 0xFDD0;

// Keeps the QString message next to the std::string so that run() can report the German text with
// all its characters.
class LayoutError : public std::runtime_error
{
public:
    explicit LayoutError(const QString &m) : std::runtime_error(m.toStdString()), message(m) {}
    QString message;
};

// An object ready to print: its parsed text template, its visibility condition, the expression of
// a barcode or check box, and an embedded picture decoded once at compile time.
struct CObj
{
    const ReportObject *o = nullptr;
    std::shared_ptr<TextTemplate> text;
    ExprPtr visible;
    ExprPtr expr;
    QImage staticImage;
};

// A band with its parsed expressions and its relations to other bands, all given as indices into
// Impl::bands and filled in by compile().
struct CBand
{
    const Band *b = nullptr;
    int idx = -1;
    ExprPtr visible;
    ExprPtr condition;
    std::vector<CObj> objs;
    std::vector<int> children;
    std::vector<int> groups;  // data band: its group headers, outer to inner
    int groupFooter = -1;     // group header: its footer
    std::vector<int> details; // data band: its detail bands
    int dataHeader = -1;
    int dataFooter = -1;
    int dataBand = -1; // the data band whose row this band shows (-1: report level)
    int root = -1;     // the first non-child band up the parent chain
    bool body = false; // counts as page content
    // Ids of the aggregates that take a value from each row of this data band.
    std::vector<int> rowAggs;
};

// Where and when one aggregate counts. node points into an expression tree held by a CBand or
// CObj, so it is valid only while the compiled bands are. resetBand is the group header or data
// band whose opening or run clears the accumulator.
struct AggDef
{
    ExprNode *node = nullptr;
    int dataBand = -1;
    enum class Reset
    {
        Never,
        Group,
        Run,
        Page
    } reset = Reset::Never;
    int resetBand = -1;
};

// rows counts every row that was fed, values only the rows whose argument was not null. Count
// without an argument reports rows, Sum of no values reports 0, and Avg of no values reports null.
struct AggAcc
{
    Value sum;
    Value min, max;
    qint64 rows = 0;
    qint64 values = 0;
};

// Everything that laying out changes and that a rollback must undo; snapshots copy it whole.
struct State
{
    // The absolute number of the current page, -1 before the first one.
    int page = -1;
    // The next free vertical position, in millimetres from the paper's top.
    double y = 0;
    // How far down body bands may reach: above the page footer and the column footer.
    double bodyBottom = 0;
    bool pageHasBody = false; // a body band (not a repeated header) is on the page
    int pageNo = 0;           // Page: number within the page-number section
    int section = -1;
    int sectionCount = 0;     // sections begun (the pages of each are counted outside the state)
    int sectionPageCount = 0; // pages of the current section
    // Each placed band instance gets the next id, and it is written into all of that instance's
    // items.
    int nextParentId = 1;
    std::vector<AggAcc> accs;
    QHash<int, int> lineNo;      // Line#: row within the current group
    QHash<int, int> lineThrough; // LineThrough#: row within the whole run
    std::vector<int> repeat;     // headers repeated after a page break, outer first
    // The page the last put() went to, so that printRow and the orphan check can see where a band
    // landed.
    int lastPlacedPage = -1;
    // The firstLabel offset is used by the first label run of a pass only; later runs start at
    // position 0.
    bool firstLabelUsed = false;
};

// The pages that snapshots may still roll back to: nothing from the lowest pinned page on
// may leave the engine.
class PinSet
{
public:
    // Counts per page, because several live snapshots may pin the same page.
    void add(int page) { ++m_count[page]; }
    void remove(int page)
    {
        auto it = m_count.find(page);
        if (it != m_count.end() && --it->second == 0)
            m_count.erase(it);
    }
    // INT_MAX when nothing is pinned, so that flush() is then bounded only by the current page.
    int lowest() const { return m_count.empty() ? INT_MAX : m_count.begin()->first; }
    void clear() { m_count.clear(); }

private:
    std::map<int, int> m_count;
};

// The state before a band or group was laid out, to lay it out again on a new page. While a
// snapshot lives, its page is pinned: it and the pages after it stay in the engine.
struct Snapshot
{
    // pageCount is the number of pages that existed, itemCount the number of items on the last
    // one, and warnings the number of warnings, all at snapshot time.
    State st;
    size_t pageCount = 0;
    size_t itemCount = 0;
    qsizetype warnings = 0;

    Snapshot() = default;
    // The copy pins the same page once more, so each live snapshot holds one count and each
    // destructor removes exactly one.
    Snapshot(const Snapshot &o)
        : st(o.st), pageCount(o.pageCount), itemCount(o.itemCount), warnings(o.warnings), m_pins(o.m_pins),
          m_pinned(o.m_pinned)
    {
        if (m_pins)
            m_pins->add(m_pinned);
    }
    // Moving hands the pin over; the emptied source no longer releases anything.
    Snapshot(Snapshot &&o) noexcept
        : st(std::move(o.st)), pageCount(o.pageCount), itemCount(o.itemCount), warnings(o.warnings),
          m_pins(o.m_pins), m_pinned(o.m_pinned)
    {
        o.m_pins = nullptr;
    }
    // Copies into a temporary that takes its own pin, then move-assigns it, which releases this
    // object's old pin.
    Snapshot &operator=(const Snapshot &o)
    {
        if (this != &o) {
            Snapshot copy(o);
            *this = std::move(copy);
        }
        return *this;
    }
    Snapshot &operator=(Snapshot &&o) noexcept
    {
        if (this != &o) {
            release();
            st = std::move(o.st);
            pageCount = o.pageCount;
            itemCount = o.itemCount;
            warnings = o.warnings;
            m_pins = o.m_pins;
            m_pinned = o.m_pinned;
            o.m_pins = nullptr;
        }
        return *this;
    }
    ~Snapshot() { release(); }

    // Releases any earlier pin first, so reusing a snapshot object does not leave a count behind.
    void pin(PinSet *pins, int page)
    {
        release();
        m_pins = pins;
        m_pinned = page;
        m_pins->add(page);
    }
    // Can be called twice: m_pins is null afterwards, so the second call does nothing.
    void release()
    {
        if (m_pins)
            m_pins->remove(m_pinned);
        m_pins = nullptr;
    }

private:
    PinSet *m_pins = nullptr;
    int m_pinned = -1;
};

// Takes the pages of a counting pass and keeps none.
class DiscardingPageSink : public PageSink
{
public:
    // Used for the first pass of a two-pass run: only sectionPages is kept from that pass, and
    // every page is dropped here.
    bool addPage(PreparedPage &&, QString *) override { return true; }
};

// A band evaluated once; its item rectangles are relative to the band's top-left corner until
// put() moves them onto the page.
struct BandInstance
{
    int band = -1;
    double height = 0;
    std::vector<PreparedItem> items;
};

// A data band without its own data set name reads the data set named like the band.
QString dataSetNameOf(const Band &b)
{
    return b.dataSet.isEmpty() ? b.name : b.dataSet;
}

// Names an object for messages by its name, or by its kind when it has none.
QString objectLabel(const ReportObject &o, const Band &b)
{
    return o.name.isEmpty() ? QStringLiteral("%1 im Band „%2“").arg(ObjectKindName(o.kind), b.name)
                            : QStringLiteral("„%1“ im Band „%2“").arg(o.name, b.name);
}

} // namespace

struct ReportEngine::Impl
{
    ReportTemplate tmpl;
    // Keys are lower-cased by setDataSource, so that source() finds a data set whatever the case
    // of its name.
    QHash<QString, ReportDataSource *> sources;
    VariableResolver resolver;
    RowHandler rowHandler;
    DetailFeeder feeder;
    QDateTime now;
    // The position on the first label sheet where the first label goes, counted in the sheet's
    // fill order.
    int firstLabel = 0;
    // newPage() aborts the run with an error rather than start a page beyond this count.
    int maxPages = 20000;

    // compiled
    std::vector<CBand> bands;
    std::vector<AggDef> aggs;
    int title = -1, pageHeader = -1, pageFooter = -1, columnHeader = -1, columnFooter = -1, summary = -1;
    std::vector<int> masters;
    TotalPagesMode totalsMode = TotalPagesMode::None;

    // run
    PageSink *sink = nullptr;
    // Page p is open[p - flushed] as long as p has not been flushed.
    std::deque<PreparedPage> open; // pages not handed on yet; the first is page `flushed`
    std::deque<int> openSection;   // the page-number section of each of them
    int flushed = 0;               // pages handed to the sink
    // The most pages held at once during the last run, as reported by peakHeldPages().
    int peakHeld = 0;
    PinSet pins;
    bool deferTotals = false; // totals of sections are filled in when a section ends
    QStringList warnings;
    State st;
    int pass = 0;
    std::vector<int> totalPages; // per section, from the first pass
    // Pages per section. Only the last entry changes while laying out, so a snapshot keeps
    // just the number of sections and the last count (State::sectionCount, sectionPageCount).
    std::vector<int> sectionPages;
    QSet<QString> noted;
    QStringList notedKeys; // the key of each warning, in the order of `warnings`
    // Slot 0 holds Code 39 patterns, slot 1 the others. A key is the payload, followed by a \x01
    // when a check digit is asked for. Failed encodings are cached too, so the same payload is not
    // encoded again.
    QHash<QString, BarcodePattern> barcodeCache[2];
    // The data band whose row counters Line# and LineThrough# read; it is set before each
    // evaluation.
    int evalDataBand = -1;
    QSizeF pageSize;

    // Forwards the evaluator's lookups of variables, fields, system values and aggregates to this
    // Impl.
    class Ctx : public EvalContext
    {
    public:
        explicit Ctx(Impl &impl) : d(impl) {}
        Value variable(const QString &name) override { return d.variable(name); }
        Value field(const QString &dataSet, const QString &field) override { return d.field(dataSet, field); }
        Value system(SystemValue v) override { return d.system(v); }
        Value aggregate(const ExprNode &node) override { return d.aggregateValue(node); }

    private:
        Impl &d;
    };

    // --- names ------------------------------------------------------------------------

    ReportDataSource *source(const QString &name) const { return sources.value(name.toLower(), nullptr); }

    // One warning per key and pass. The keys are kept in the order of the warnings, so that
    // restore() can drop the warnings added after a snapshot and let them be noted again.
    void note(const QString &key, const QString &message)
    {
        if (noted.contains(key))
            return;
        noted.insert(key);
        warnings << message;
        notedKeys << key;
    }

    // A text that does not fit its box is reported (once per object and run), never cut off
    // silently: lines below the box's bottom (which the renderer cuts), a line wider than the
    // box (it runs into its neighbours or off the paper), a word wider than the box (broken
    // inside). `measure`: the lines' widths are checked too (texts without word wrap, texts
    // whose box was narrowed after wrapping).
    void checkFit(const PreparedItem &it, const QString &bandName, bool measure)
    {
        // a page total still to come is checked once it is filled in
        if (it.kind != PreparedItem::Kind::Text || it.lines.empty() || it.text.contains(QChar(kTotalPagesMark)))
            return;
        // The key is the band and object name, lower-cased, so a misfit is reported once per
        // object, whichever row caused it.
        const QString key = QStringLiteral("fit:%1.%2").arg(bandName, it.name).toLower();
        if (noted.contains(key))
            return;
        QString why;
        switch (CheckTextFit(it.lines, it.font, it.rect, it.paddingMm, it.vAlign, measure)) {
        case TextMisfit::None:
            return;
        case TextMisfit::TooHigh:
            why = QStringLiteral("ist höher als sein Feld und wird abgeschnitten");
            break;
        case TextMisfit::BrokenWord:
            why = QStringLiteral("enthält ein Wort, das breiter als sein Feld ist");
            break;
        case TextMisfit::TooWide:
            why = QStringLiteral("ist breiter als sein Feld");
            break;
        }
        // Line breaks become blanks; a text longer than 50 characters is shortened to 49 plus an
        // ellipsis.
        QString shown = it.text;
        shown.replace(QLatin1Char('\r'), QLatin1Char(' ')).replace(QLatin1Char('\n'), QLatin1Char(' '));
        if (shown.size() > 50)
            shown = shown.left(49) + QChar(0x2026);
        const QString object = it.name.isEmpty() ? QStringLiteral("Ein Text") : QStringLiteral("„%1“").arg(it.name);
        note(key, QStringLiteral("%1 im Band „%2“: Der Text „%3“ %4.").arg(object, bandName, shown, why));
    }

    // Asks the resolver first. An EvalError from it passes through, so that the expression's error
    // is reported. Any other exception prints as empty text, and an empty optional falls through
    // to a DataSet.Field lookup. A name found nowhere is noted once and prints as a null value.
    Value variable(const QString &name)
    {
        if (resolver) {
            std::optional<Value> v;
            try {
                v = resolver(name);
            } catch (const EvalError &) {
                throw;
            } catch (const std::exception &) {
                return Value::text(QString());
            }
            if (v)
                return *v;
        }
        // With dot > 0, a name such as "Kurs.Titel" looks up field "Titel" in data set "Kurs"; a
        // name that starts with a dot is not split.
        const int dot = name.indexOf(QLatin1Char('.'));
        if (dot > 0) {
            ReportDataSource *ds = source(name.left(dot));
            const QString f = name.mid(dot + 1);
            if (ds && ds->hasField(f))
                return Value::fromVariant(ds->value(f));
        }
        note(QStringLiteral("var:") + name.toLower(),
             QStringLiteral("Der Name „%1“ ist unbekannt; er wird leer gedruckt.").arg(name));
        return Value();
    }

    // An unknown data set or field is noted once per name pair and gives a null value, so the
    // report still prints.
    Value field(const QString &dataSet, const QString &f)
    {
        ReportDataSource *ds = source(dataSet);
        if (!ds || !ds->hasField(f)) {
            note(QStringLiteral("field:%1.%2").arg(dataSet, f).toLower(),
                 QStringLiteral("Das Datenfeld „%1.%2“ ist unbekannt; es wird leer gedruckt.")
                     .arg(dataSet, f));
            return Value();
        }
        return Value::fromVariant(ds->value(f));
    }

    // setNow() fixes Date, Time and Now for a run, which makes the output repeatable; without it
    // the current time is read at each use.
    QDateTime clock() const { return now.isValid() ? now : QDateTime::currentDateTime(); }

    Value system(SystemValue v)
    {
        switch (v) {
        case SystemValue::Page:
            return Value::integer(st.pageNo);
        case SystemValue::TotalPages:
            // In the second pass of a two-pass run the section's count from the first pass is
            // used; otherwise the section's pages so far.
            if (pass == 2 && st.section >= 0 && st.section < int(totalPages.size()))
                return Value::integer(totalPages[st.section]);
            return Value::integer(st.section >= 0 ? sectionPages[size_t(st.section)] : 0);
        case SystemValue::Date:
            return Value::date(clock().date());
        case SystemValue::Time:
            return Value::text(clock().time().toString(QStringLiteral("hh:mm:ss")));
        case SystemValue::Now:
            return Value::dateTime(clock());
        case SystemValue::Line:
            // The row number within the current group of the evaluating data band; 0 when that
            // band has printed no row yet.
            return Value::integer(st.lineNo.value(evalDataBand, 0));
        case SystemValue::LineThrough:
            return Value::integer(st.lineThrough.value(evalDataBand, 0));
        }
        return Value();
    }

    Value aggregateValue(const ExprNode &node)
    {
        // An id outside the accumulators, as for a node that compile() did not register, gives
        // null.
        if (node.aggregateId < 0 || node.aggregateId >= int(st.accs.size()))
            return Value();
        const AggAcc &a = st.accs[node.aggregateId];
        switch (node.aggregate) {
        case AggregateKind::Sum:
            return a.values ? a.sum : Value::integer(0);
        case AggregateKind::Count:
            return Value::integer(node.args.empty() ? a.rows : a.values);
        case AggregateKind::Min:
            return a.min;
        case AggregateKind::Max:
            return a.max;
        case AggregateKind::Avg:
            return a.values ? DivideNumbers(a.sum, Value::integer(a.values)) : Value();
        }
        return Value();
    }

    // --- compiling --------------------------------------------------------------------

    ExprPtr compileExpr(const QString &text, const QString &what, const QString &owner)
    {
        if (text.trimmed().isEmpty())
            return nullptr;
        QString err;
        ExprPtr e = ParseExpression(text, &err);
        if (!e)
            throw LayoutError(QStringLiteral("%1 von %2 ist fehlerhaft: %3").arg(what, owner, err));
        return e;
    }

    template <typename F> void forEachExpr(CBand &cb, F fn)
    {
        fn(cb.visible);
        fn(cb.condition);
        for (CObj &o : cb.objs) {
            fn(o.visible);
            fn(o.expr);
            if (o.text)
                for (auto &p : o.text->parts)
                    fn(p.expr);
        }
    }

    int bandIndex(const QString &name) const
    {
        for (int i = 0; i < int(bands.size()); ++i)
            if (bands[i].b->name.compare(name, Qt::CaseInsensitive) == 0)
                return i;
        return -1;
    }

    // Builds the compiled bands in three steps: objects and expressions, then the relations
    // between bands, then roots and aggregates. The lookups below use bandIndex() results directly
    // as indices, so they rely on validate() having accepted the named master, data band, group
    // and parent bands.
    void compile()
    {
        QString verr;
        if (!tmpl.validate(&verr))
            throw LayoutError(verr);
        bands.clear();
        aggs.clear();
        masters.clear();
        title = pageHeader = pageFooter = columnHeader = columnFooter = summary = -1;
        // The page size is taken once here; layout and new pages use this copy.
        pageSize = tmpl.page.sizeMm();
        const int n = int(tmpl.bands.size());
        // cb.b and co.o point into tmpl's vectors, so the template must not change between
        // compile() and the end of a run.
        bands.resize(n);
        for (int i = 0; i < n; ++i) {
            CBand &cb = bands[i];
            cb.b = &tmpl.bands[i];
            cb.idx = i;
            const QString owner = QStringLiteral("Band „%1“").arg(cb.b->name);
            cb.visible = compileExpr(cb.b->visibleExpr, QStringLiteral("Die Sichtbarkeitsbedingung"), owner);
            cb.condition = compileExpr(cb.b->condition, QStringLiteral("Die Gruppenbedingung"), owner);
            for (const ReportObject &o : cb.b->objects) {
                CObj co;
                co.o = &o;
                const QString on = objectLabel(o, *cb.b);
                co.visible = compileExpr(o.visibleExpr, QStringLiteral("Die Sichtbarkeitsbedingung"), on);
                // Only barcodes and check boxes evaluate an expression; texts use their parsed
                // text template instead.
                if (o.kind == ObjectKind::Barcode || o.kind == ObjectKind::CheckBox)
                    co.expr = compileExpr(o.expression, QStringLiteral("Der Ausdruck"), on);
                if (o.kind == ObjectKind::Text) {
                    QString err;
                    co.text = ParseTextTemplate(o.text, &err);
                    if (!co.text)
                        throw LayoutError(QStringLiteral("Der Text von %1 ist fehlerhaft: %2").arg(on, err));
                }
                // An embedded picture is decoded once for the whole run; a picture that cannot be
                // read stops the run with an error.
                if (o.kind == ObjectKind::Picture && !o.imageData.isEmpty()) {
                    co.staticImage = QImage::fromData(o.imageData);
                    if (co.staticImage.isNull())
                        throw LayoutError(
                            QStringLiteral("Das Bild von %1 kann nicht gelesen werden.").arg(on));
                }
                cb.objs.push_back(std::move(co));
            }
            // Each of these band types may occur once; a second band of the same type aborts
            // compiling.
            auto single = [&](int &slot) {
                if (slot >= 0)
                    throw LayoutError(QStringLiteral("Das Formular hat mehr als ein Band vom Typ „%1“.")
                                          .arg(BandTypeName(cb.b->type)));
                slot = i;
            };
            switch (cb.b->type) {
            case BandType::ReportTitle:
                single(title);
                break;
            case BandType::PageHeader:
                single(pageHeader);
                break;
            case BandType::PageFooter:
                single(pageFooter);
                break;
            case BandType::ColumnHeader:
                single(columnHeader);
                break;
            case BandType::ColumnFooter:
                single(columnFooter);
                break;
            case BandType::ReportSummary:
                single(summary);
                break;
            case BandType::MasterData:
                masters.push_back(i);
                break;
            default:
                break;
            }
        }
        // Links each band to the band it names: details and group headers to their data band, a
        // footer to its group, children to their parent.
        for (int i = 0; i < n; ++i) {
            CBand &cb = bands[i];
            const Band &b = *cb.b;
            switch (b.type) {
            case BandType::DetailData:
                bands[bandIndex(b.master)].details.push_back(i);
                break;
            case BandType::GroupHeader:
                bands[bandIndex(b.dataBand)].groups.push_back(i);
                break;
            case BandType::GroupFooter: {
                CBand &g = bands[bandIndex(b.group)];
                if (g.groupFooter >= 0)
                    throw LayoutError(
                        QStringLiteral("Der Gruppenkopf „%1“ hat mehr als einen Gruppenfuß.").arg(g.b->name));
                g.groupFooter = i;
                break;
            }
            case BandType::DataHeader:
                bands[bandIndex(b.dataBand)].dataHeader = i;
                break;
            case BandType::DataFooter:
                bands[bandIndex(b.dataBand)].dataFooter = i;
                break;
            case BandType::Child:
                bands[bandIndex(b.parent)].children.push_back(i);
                break;
            default:
                break;
            }
        }
        // the detail chains must not loop back
        for (int i = 0; i < n; ++i) {
            int cur = i, steps = 0;
            while (bands[cur].b->type == BandType::DetailData && steps++ < n + 1)
                cur = bandIndex(bands[cur].b->master);
            if (steps > n)
                throw LayoutError(
                    QStringLiteral("Die Detailbänder um „%1“ bilden einen Kreis.").arg(bands[i].b->name));
        }
        // A child band takes its data band and body status from the first band up its parent chain
        // that is not a child. Titles and page or column bands stay at report level and are not
        // body content.
        for (int i = 0; i < n; ++i) {
            CBand &cb = bands[i];
            int r = i;
            while (bands[r].b->type == BandType::Child)
                r = bandIndex(bands[r].b->parent);
            cb.root = r;
            const Band &rb = *bands[r].b;
            switch (rb.type) {
            case BandType::MasterData:
            case BandType::DetailData:
                cb.dataBand = r;
                cb.body = true;
                break;
            case BandType::GroupHeader:
            case BandType::DataHeader:
            case BandType::DataFooter:
                cb.dataBand = bandIndex(rb.dataBand);
                cb.body = true;
                break;
            case BandType::GroupFooter:
                cb.dataBand = bandIndex(bands[bandIndex(rb.group)].b->dataBand);
                cb.body = true;
                break;
            case BandType::ReportSummary:
                cb.body = true;
                break;
            default:
                break;
            }
        }
        // Decided once the relations are known, because allowSplit and label settings of the bands
        // count too.
        totalsMode = totalPagesModeOf();
        // aggregates
        for (int i = 0; i < n; ++i) {
            CBand &cb = bands[i];
            forEachExpr(cb, [&](const ExprPtr &e) {
                if (!e)
                    return;
                std::vector<ExprNode *> found;
                CollectAggregates(e, found);
                for (ExprNode *node : found) {
                    std::vector<ExprNode *> inner;
                    for (const ExprPtr &a : node->args)
                        CollectAggregates(a, inner);
                    if (!inner.empty())
                        throw LayoutError(
                            QStringLiteral("Im Band „%1“ steht eine Summe innerhalb einer Summe.")
                                .arg(cb.b->name));
                    AggDef def;
                    def.node = node;
                    if (!node->field.isEmpty()) {
                        def.dataBand = bandIndex(node->field);
                        if (def.dataBand < 0 || (bands[def.dataBand].b->type != BandType::MasterData &&
                                                 bands[def.dataBand].b->type != BandType::DetailData))
                            throw LayoutError(QStringLiteral("%1 im Band „%2“ nennt kein Datenband („%3“).")
                                                  .arg(node->name, cb.b->name, node->field));
                    } else {
                        def.dataBand =
                            cb.dataBand >= 0 ? cb.dataBand : (masters.empty() ? -1 : masters.front());
                        if (def.dataBand < 0)
                            throw LayoutError(
                                QStringLiteral("%1 im Band „%2“: das Formular hat kein Datenband.")
                                    .arg(node->name, cb.b->name));
                    }
                    // When the accumulator is cleared depends on the root band. In a group header
                    // or footer it is cleared when that group opens; in a data header or footer,
                    // when the data band's run starts; in page or column bands, on each new page;
                    // in a data band, with its innermost group, else with its run. Titles and
                    // summaries never clear it.
                    const CBand &rootBand = bands[cb.root];
                    switch (rootBand.b->type) {
                    case BandType::GroupHeader:
                        def.reset = AggDef::Reset::Group;
                        def.resetBand = cb.root;
                        break;
                    case BandType::GroupFooter:
                        def.reset = AggDef::Reset::Group;
                        def.resetBand = bandIndex(rootBand.b->group);
                        break;
                    case BandType::DataHeader:
                    case BandType::DataFooter:
                        def.reset = AggDef::Reset::Run;
                        def.resetBand = bandIndex(rootBand.b->dataBand);
                        break;
                    case BandType::PageHeader:
                    case BandType::PageFooter:
                    case BandType::ColumnHeader:
                    case BandType::ColumnFooter:
                        def.reset = AggDef::Reset::Page;
                        break;
                    case BandType::MasterData:
                    case BandType::DetailData:
                        if (!rootBand.groups.empty()) {
                            def.reset = AggDef::Reset::Group;
                            def.resetBand = rootBand.groups.back();
                        } else {
                            def.reset = AggDef::Reset::Run;
                            def.resetBand = cb.root;
                        }
                        break;
                    default:
                        def.reset = AggDef::Reset::Never;
                        break;
                    }
                    node->aggregateId = int(aggs.size());
                    // The data band named by the aggregate feeds it row by row through
                    // accumulate().
                    bands[def.dataBand].rowAggs.push_back(node->aggregateId);
                    aggs.push_back(def);
                }
            });
        }
    }

    // A total printed as a plain "[TotalPages]" in a text of fixed size can be filled in
    // after its section has ended; any other use (in a condition, a calculation, a format,
    // a stretching or splitting text) needs the count of a first pass. Sections are short
    // only when groups number their own pages; otherwise the whole report is one section.
    TotalPagesMode totalPagesModeOf() const
    {
        // For example, "Seite [Page] von [TotalPages]" in a text of fixed size stays plain, while
        // a format on that text, or TotalPages inside a calculation or a visibility condition,
        // forces two passes.
        bool used = false;
        bool plain = true;
        bool sections = false;
        const auto uses = [](const ExprPtr &e) { return e && UsesSystemValue(e, SystemValue::TotalPages); };
        for (const CBand &cb : bands) {
            const Band &b = *cb.b;
            if (b.type == BandType::GroupHeader && b.resetPageNumbers)
                sections = true;
            if (uses(cb.visible) || uses(cb.condition))
                used = plain = false;
            for (const CObj &co : cb.objs) {
                if (uses(co.visible) || uses(co.expr))
                    used = plain = false;
                if (!co.text)
                    continue;
                for (const TextTemplate::Part &p : co.text->parts) {
                    if (!uses(p.expr))
                        continue;
                    used = true;
                    if (!isTotalPages(*p.expr) || co.o->stretch != StretchMode::None ||
                        co.o->format.kind != DisplayFormat::Kind::None || b.allowSplit || b.labels.enabled)
                        plain = false;
                }
            }
        }
        if (!used)
            return TotalPagesMode::None;
        // A plain use without page-number sections still takes two passes: deferred filling is
        // chosen only when groups reset page numbers.
        return plain && sections ? TotalPagesMode::PerSection : TotalPagesMode::TwoPasses;
    }

    // --- evaluation -------------------------------------------------------------------

    Value eval(const ExprPtr &e, const CBand &cb, const QString &what)
    {
        // An EvalError becomes a LayoutError that names the band and what was being evaluated.
        Ctx ctx(*this);
        try {
            return Evaluate(*e, ctx);
        } catch (const EvalError &err) {
            throw LayoutError(
                QStringLiteral("Fehler in %1 des Bandes „%2“: %3").arg(what, cb.b->name, err.message()));
        }
    }

    // The band's fixed visible flag is checked before its condition; evalDataBand is set first, so
    // that Line# in the condition reads this band's counters.
    bool bandVisible(const CBand &cb)
    {
        evalDataBand = cb.dataBand;
        if (!cb.b->visible)
            return false;
        return !cb.visible || eval(cb.visible, cb, QStringLiteral("der Sichtbarkeitsbedingung")).asBool();
    }

    // Picks how a value is printed. A format that does not suit the value falls back to its plain
    // text. A Number format also accepts text that ParseFixedText reads as a number.
    QString formatValue(const Value &v, const DisplayFormat &f)
    {
        switch (f.kind) {
        case DisplayFormat::Kind::None:
            break;
        case DisplayFormat::Kind::Number:
            if (v.isNumber())
                return FormatNumberPattern(v, f.pattern);
            if (v.isText() && ParseFixedText(v.asString()))
                return FormatNumberPattern(Value::decimalRaw(*ParseFixedText(v.asString())), f.pattern);
            break;
        case DisplayFormat::Kind::Date:
            if (v.type() == Value::Type::Date || v.type() == Value::Type::DateTime)
                return FormatDateTimePattern(v.asDateTime(), f.pattern);
            break;
        case DisplayFormat::Kind::Money:
            if (v.isNumber())
                return FormatMoneyGerman(v.fixedRaw());
            break;
        case DisplayFormat::Kind::Amount:
            if (v.isNumber())
                return FormatAmountGerman(v.fixedRaw());
            break;
        }
        return v.toText();
    }

    // Joins literal parts and formatted expression results. With deferred totals, a part that is
    // TotalPages alone becomes a mark, which fillTotals() replaces when the page leaves the
    // engine.
    QString evalText(const CObj &co, const CBand &cb)
    {
        QString s;
        Ctx ctx(*this);
        for (const TextTemplate::Part &p : co.text->parts) {
            if (!p.expr) {
                s += p.literal;
                continue;
            }
            if (deferTotals && isTotalPages(*p.expr)) {
                s += QChar(kTotalPagesMark);
                continue;
            }
            try {
                s += formatValue(Evaluate(*p.expr, ctx), co.o->format);
            } catch (const EvalError &err) {
                throw LayoutError(QStringLiteral("Fehler im Ausdruck „[%1]“ von %2: %3")
                                      .arg(p.source, objectLabel(*co.o, *cb.b), err.message()));
            }
        }
        return s;
    }

    // An object's own data set wins; otherwise it is the data set of the band's data band, or
    // empty at report level.
    QString boundDataSet(const CObj &co, const CBand &cb) const
    {
        if (!co.o->dataSet.isEmpty())
            return co.o->dataSet;
        return cb.dataBand >= 0 ? dataSetNameOf(*bands[cb.dataBand].b) : QString();
    }

    // An unknown data set or field is noted once per pair and gives an invalid value, which a
    // picture or barcode then skips.
    QVariant boundValue(const CObj &co, const CBand &cb)
    {
        const QString dsName = boundDataSet(co, cb);
        ReportDataSource *ds = source(dsName);
        if (!ds || !ds->hasField(co.o->dataField)) {
            note(QStringLiteral("bound:%1.%2").arg(dsName, co.o->dataField).toLower(),
                 QStringLiteral("%1 ist an das unbekannte Datenfeld „%2.%3“ gebunden.")
                     .arg(objectLabel(*co.o, *cb.b), dsName, co.o->dataField));
            return QVariant();
        }
        return ds->value(co.o->dataField);
    }

    // Evaluates a band's objects into an instance positioned at (0,0), `width` wide.
    BandInstance evaluate(const CBand &cb, double fixedHeight = -1)
    {
        evalDataBand = cb.dataBand;
        BandInstance inst;
        inst.band = cb.idx;
        const Band &b = *cb.b;
        struct Grown
        {
            QRectF orig;
            double grow = 0;
            double shift = 0;
            int item = -1;
            const ReportObject *obj = nullptr;
        };
        std::vector<Grown> geo;
        for (const CObj &co : cb.objs) {
            const ReportObject &o = *co.o;
            // A statically hidden object is skipped before its condition is evaluated, so its
            // expressions are never run.
            if (!o.visible)
                continue;
            if (co.visible &&
                !eval(co.visible, cb, QStringLiteral("der Sichtbarkeitsbedingung von ") + objectLabel(o, b))
                     .asBool())
                continue;
            PreparedItem it;
            it.name = o.name;
            it.rect = o.rect;
            it.tag = o.tag;
            double grow = 0;
            switch (o.kind) {
            case ObjectKind::Text: {
                it.kind = PreparedItem::Kind::Text;
                it.text = evalText(co, cb);
                it.font = o.font;
                it.hAlign = o.hAlign;
                it.vAlign = o.vAlign;
                it.wordWrap = o.wordWrap;
                it.paddingMm = o.paddingMm;
                it.frame = o.frame;
                it.fill = o.fill;
                // a text that grows needs no fitting
                it.fit = o.stretch == StretchMode::None ? o.fit : TextFit::None;
                it.minFontSizePt = o.minFontSizePt;
                it.fitSizePt = o.font.sizePt;
                LayOutItemText(it);
                if (o.stretch != StretchMode::None) {
                    // With 3 lines of 4 mm and 1 mm padding above and below, the content is 14 mm;
                    // in a 10 mm box, grow is 4.
                    const double content = it.lines.size() * ReportLineHeightMm(o.font) + 2 * o.paddingMm;
                    grow = std::max(0.0, content - o.rect.height());
                }
                break;
            }
            case ObjectKind::Picture: {
                it.kind = PreparedItem::Kind::Image;
                it.pictureMode = o.pictureMode;
                if (!o.dataField.isEmpty()) {
                    const QVariant v = boundValue(co, cb);
                    const QByteArray data = v.toByteArray();
                    // An empty bound value prints nothing and is not reported.
                    if (data.isEmpty())
                        continue;
                    // An image that is too large or cannot be decoded is noted once per object
                    // name and left out.
                    if (data.size() > kMaxImageBytes || (it.image = QImage::fromData(data)).isNull()) {
                        note(QStringLiteral("img:") + o.name,
                             QStringLiteral("Ein Bild für %1 kann nicht gelesen werden.")
                                 .arg(objectLabel(o, b)));
                        continue;
                    }
                } else {
                    it.image = co.staticImage;
                }
                if (it.image.isNull())
                    continue;
                break;
            }
            case ObjectKind::Barcode: {
                it.kind = PreparedItem::Kind::Barcode;
                QString payload;
                if (!o.dataField.isEmpty())
                    payload = Value::fromVariant(boundValue(co, cb)).toText();
                else if (co.expr)
                    payload =
                        eval(co.expr, cb, QStringLiteral("dem Ausdruck von ") + objectLabel(o, b)).toText();
                payload = payload.trimmed();
                if (payload.isEmpty())
                    continue;
                auto &cache = barcodeCache[o.barcodeType == BarcodeType::Code39 ? 0 : 1];
                const QString key = payload + (o.checkDigit ? QStringLiteral("\x01") : QString());
                auto hit = cache.constFind(key);
                if (hit == cache.constEnd()) {
                    QString err;
                    BarcodePattern p = EncodeBarcode(o.barcodeType, payload, o.checkDigit, &err);
                    if (!p.isValid())
                        note(QStringLiteral("bc:") + payload,
                             QStringLiteral("%1: %2").arg(objectLabel(o, b), err));
                    hit = cache.insert(key, p);
                }
                // A failed pattern is left out each time; its warning was noted when it first went
                // into the cache.
                if (!hit->isValid())
                    continue;
                it.barcode = *hit;
                it.showText = o.showText;
                it.moduleWidthMm = o.moduleWidthMm;
                it.font = o.font;
                break;
            }
            case ObjectKind::Line:
                it.kind = PreparedItem::Kind::Line;
                it.penWidthMm = o.penWidthMm;
                it.penColor = o.penColor;
                break;
            case ObjectKind::Rect:
                it.kind = PreparedItem::Kind::Rect;
                it.penWidthMm = o.penWidthMm;
                it.penColor = o.penColor;
                it.fill = o.fill;
                break;
            case ObjectKind::CheckBox:
                it.kind = PreparedItem::Kind::CheckBox;
                it.penWidthMm = o.penWidthMm;
                it.penColor = o.penColor;
                it.checked =
                    co.expr
                        ? eval(co.expr, cb, QStringLiteral("dem Ausdruck von ") + objectLabel(o, b)).asBool()
                        : o.checked;
                break;
            }
            // Keeps the normalised original rectangle, so lines drawn upwards compare by their
            // real top and bottom.
            geo.push_back({o.rect.normalized(), grow, 0, int(inst.items.size()), &o});
            inst.items.push_back(std::move(it));
        }
        // stretched objects push the objects below them down
        std::vector<int> order(geo.size());
        for (size_t i = 0; i < geo.size(); ++i)
            order[i] = int(i);
        // Sorted by top; objects with the same top keep their template order.
        std::stable_sort(order.begin(), order.end(),
                         [&](int a, int c) { return geo[a].orig.top() < geo[c].orig.top(); });
        // An object moves down by the largest shift plus growth of the earlier objects that end at
        // or above its top. A memo from 0 to 10 mm that grows 4 mm moves an object at 10 mm down
        // by 4, and that object's shift moves everything below it in turn. An object beside the
        // memo that starts at 2 mm does not move.
        for (size_t k = 0; k < order.size(); ++k) {
            Grown &g = geo[order[k]];
            for (size_t j = 0; j < k; ++j) {
                const Grown &above = geo[order[j]];
                if (above.grow > 0 || above.shift > 0) {
                    if (above.orig.bottom() <= g.orig.top() + kEps)
                        g.shift = std::max(g.shift, above.shift + above.grow);
                }
            }
            PreparedItem &it = inst.items[g.item];
            it.rect.translate(0, g.shift);
            it.rect.setHeight(it.rect.height() + g.grow);
        }
        // Labels pass their fixed height. Otherwise a stretching band grows to the lowest bottom
        // of a grown or moved object, but never shrinks below its template height.
        double height = fixedHeight >= 0 ? fixedHeight : b.heightMm;
        if (fixedHeight < 0 && b.stretch) {
            for (const Grown &g : geo)
                if (g.grow > 0 || g.shift > 0)
                    height = std::max(height, g.orig.bottom() + g.shift + g.grow);
        }
        for (const Grown &g : geo) {
            PreparedItem &it = inst.items[g.item];
            const ReportObject &o = *g.obj;
            // In a band that cannot grow, a grown or moved item is cut at the band's bottom, never
            // to a negative height.
            if ((g.grow > 0 || g.shift > 0) && it.rect.bottom() > height)
                it.rect.setBottom(std::max(it.rect.top(), height)); // clipped by a band of fixed height
            // Max-stretched objects, and Actual-stretched lines and rectangles, reach down to the
            // band's bottom; a horizontal line, with a height of 0, stays as it is.
            const bool toBand =
                o.stretch == StretchMode::Max || (o.stretch == StretchMode::Actual &&
                                                  (o.kind == ObjectKind::Line || o.kind == ObjectKind::Rect));
            if (toBand && it.rect.bottom() < height && (o.kind != ObjectKind::Line || o.rect.height() > 0))
                it.rect.setBottom(height);
            // Widths are measured only without word wrap; wrapped texts are checked for height and
            // broken words.
            if (o.kind == ObjectKind::Text)
                checkFit(it, b.name, !o.wordWrap);
        }
        inst.height = height;
        return inst;
    }

    // --- pages ------------------------------------------------------------------------

    double marginLeft() const { return tmpl.page.marginLeftMm; }
    // The width between the left and right margins.
    double bodyWidth() const { return pageSize.width() - tmpl.page.marginLeftMm - tmpl.page.marginRightMm; }

    // Moves the instance's items to page position x,y on the current page under one new parent id,
    // and leaves the instance empty. Only body bands mark the page as holding body content.
    void put(BandInstance &inst, double x, double y, bool body)
    {
        PreparedPage &page = open[size_t(st.page - flushed)];
        const int pid = st.nextParentId++;
        for (PreparedItem &it : inst.items) {
            it.rect.translate(x, y);
            it.parentId = pid;
            page.items.push_back(std::move(it));
        }
        inst.items.clear();
        st.lastPlacedPage = st.page;
        if (body)
            st.pageHasBody = true;
    }

    // A page reset clears every page aggregate, whatever its band; the other kinds clear only the
    // aggregates bound to that band.
    void resetAccs(AggDef::Reset kind, int band)
    {
        for (size_t i = 0; i < aggs.size(); ++i)
            if (aggs[i].reset == kind && (kind == AggDef::Reset::Page || aggs[i].resetBand == band))
                st.accs[i] = AggAcc();
    }

    // pageScope selects either the page aggregates or all the others. printRow feeds the others
    // before the band is evaluated, so a band's own sums include its row, and feeds the page ones
    // after placement, so the row counts on the page it landed on: newPage() has already cleared
    // them. A null argument counts in rows but not in values.
    void accumulate(int dataBand, bool pageScope)
    {
        const CBand &cb = bands[dataBand];
        Ctx ctx(*this);
        evalDataBand = dataBand;
        for (int id : cb.rowAggs) {
            const AggDef &def = aggs[id];
            if ((def.reset == AggDef::Reset::Page) != pageScope)
                continue;
            AggAcc &a = st.accs[id];
            ++a.rows;
            if (def.node->args.empty())
                continue;
            Value v;
            try {
                v = Evaluate(*def.node->args[0], ctx);
                if (v.isNull())
                    continue;
                if (def.node->aggregate == AggregateKind::Sum || def.node->aggregate == AggregateKind::Avg)
                    a.sum = AddNumbers(a.sum, v);
                else if (def.node->aggregate == AggregateKind::Min &&
                         (a.min.isNull() || CompareValues(v, a.min) < 0))
                    a.min = v;
                else if (def.node->aggregate == AggregateKind::Max &&
                         (a.max.isNull() || CompareValues(v, a.max) > 0))
                    a.max = v;
            } catch (const EvalError &err) {
                throw LayoutError(QStringLiteral("Fehler in %1 über das Band „%2“: %3")
                                      .arg(def.node->name, cb.b->name, err.message()));
            }
            ++a.values;
        }
    }

    // Header, title and footer bands are never broken across pages and do not count as body; their
    // children follow directly below.
    void printFrameBand(int idx, double y)
    {
        const CBand &cb = bands[idx];
        if (!bandVisible(cb))
            return;
        BandInstance inst = evaluate(cb);
        put(inst, marginLeft(), y, false);
        st.y = y + inst.height;
        for (int c : cb.children)
            printFrameBand(c, st.y);
    }

    // Reserves only the fixed height of a band that is not statically hidden; its visibility
    // condition is not evaluated here.
    double frameHeight(int idx) const
    {
        return idx >= 0 && bands[idx].b->visible ? bands[idx].b->heightMm : 0;
    }

    // Ends the current page with its footers and opens the next. It starts a new page-number
    // section when asked to or on the first page, clears page aggregates and works out the body's
    // bottom. Then it prints the title on page 0, the page header, the column header and the
    // repeated group and data headers, and hands on the pages that can no longer change.
    void newPage(bool newSection = false)
    {
        if (st.page >= 0)
            finishPage(false);
        // With maxPages at 1, the second call throws, so a run holds at most maxPages pages.
        if (flushed + int(open.size()) >= maxPages)
            throw LayoutError(
                QStringLiteral("Der Bericht würde mehr als %1 Seiten umfassen; die Aufbereitung wurde "
                               "abgebrochen.")
                    .arg(maxPages));
        PreparedPage page;
        page.sizeMm = pageSize;
        open.push_back(std::move(page));
        st.page = flushed + int(open.size()) - 1;
        st.y = tmpl.page.marginTopMm;
        st.pageHasBody = false;
        if (newSection || st.section < 0) {
            ++st.section;
            sectionPages.push_back(0);
            st.sectionCount = int(sectionPages.size());
            st.pageNo = 0;
        }
        ++st.pageNo;
        // sectionPageCount mirrors the last section's count, because a snapshot keeps only that
        // entry.
        st.sectionPageCount = ++sectionPages[size_t(st.section)];
        openSection.push_back(st.section);
        peakHeld = std::max(peakHeld, int(open.size()));
        resetAccs(AggDef::Reset::Page, -1);
        const bool first = st.page == 0;
        st.bodyBottom = pageSize.height() - tmpl.page.marginBottomMm - frameHeight(pageFooter) -
                        frameHeight(columnFooter);
        if (first && title >= 0)
            printFrameBand(title, st.y);
        if (pageHeader >= 0 && (!first || bands[pageHeader].b->printOnFirstPage))
            printFrameBand(pageHeader, st.y);
        if (columnHeader >= 0)
            printFrameBand(columnHeader, st.y);
        // Repeated headers are printed from the list as it stood when the page began.
        const std::vector<int> repeat = st.repeat;
        for (int h : repeat)
            printBody(h, true);
        flush(false);
    }

    // Hands the final pages to the sink: those before the current page and before every
    // page a snapshot may return to; with deferred totals only those of ended sections.
    void flush(bool all)
    {
        // Sends out pages in order up to the lowest pinned page and the current page. With open
        // pages 3 to 7, page 7 current and page 5 pinned, pages 3 and 4 go. With deferred totals,
        // it also stops at the first page of the limit page's section, whose total is not known
        // yet.
        const int end = flushed + int(open.size());
        const int limit = all ? end : std::min(pins.lowest(), st.page);
        const int limitSection =
            all || limit >= end ? INT_MAX : openSection[size_t(std::max(0, limit - flushed))];
        while (flushed < limit && !open.empty()) {
            const int section = openSection.front();
            if (deferTotals && section >= limitSection)
                break;
            PreparedPage page = std::move(open.front());
            open.pop_front();
            openSection.pop_front();
            ++flushed;
            if (deferTotals)
                fillTotals(page, sectionPages[size_t(section)]);
            QString err;
            // A sink that refuses a page aborts the run with its message, or a general one when it
            // gives none.
            if (!sink->addPage(std::move(page), &err))
                throw LayoutError(err.isEmpty() ? QStringLiteral("Die Seiten können nicht ausgegeben werden.")
                                                : err);
        }
    }

    static bool isTotalPages(const ExprNode &e)
    {
        return e.kind == ExprNode::Kind::System && e.system == SystemValue::TotalPages;
    }

    // The name of the band that holds the named object.
    QString bandOfObject(const QString &object) const
    {
        for (const CBand &cb : bands)
            for (const CObj &co : cb.objs)
                if (co.o->name.compare(object, Qt::CaseInsensitive) == 0)
                    return cb.b->name;
        return QString();
    }

    // Fills in the section's final count, then lays out the text again and checks its fit, which
    // checkFit skipped while the mark was in it.
    void fillTotals(PreparedPage &page, int total)
    {
        const QChar mark(kTotalPagesMark);
        for (PreparedItem &it : page.items) {
            if (it.kind != PreparedItem::Kind::Text || !it.text.contains(mark))
                continue;
            it.text.replace(mark, QString::number(total));
            LayOutItemText(it);
            checkFit(it, bandOfObject(it.name), !it.wordWrap);
        }
    }

    // Replaces the current page, which holds no body band yet, by a new one (a new
    // page-number section starts on a fresh page).
    void restartPage(bool newSection)
    {
        const int old = st.page;
        open.pop_back();
        openSection.pop_back();
        st.sectionPageCount = --sectionPages[size_t(st.section)];
        if (sectionPages[size_t(st.section)] == 0 && newSection) {
            sectionPages.pop_back();
            st.sectionCount = int(sectionPages.size());
            --st.section;
        }
        st.page = -1;
        Q_UNUSED(old);
        newPage(newSection);
    }

    // The column footer follows the body directly, and the page footer sits on the bottom margin.
    // The page footer is skipped on the last page unless printOnLastPage is set, and on page 0
    // unless printOnFirstPage is set.
    void finishPage(bool last)
    {
        if (columnFooter >= 0)
            printFrameBand(columnFooter, st.y);
        if (pageFooter >= 0) {
            const Band &f = *bands[pageFooter].b;
            const bool skip = (!last ? false : !f.printOnLastPage) || (st.page == 0 && !f.printOnFirstPage);
            if (!skip)
                printFrameBand(pageFooter, pageSize.height() - tmpl.page.marginBottomMm - f.heightMm);
        }
    }

    // Cuts an instance at height h: the first part stays on this page.
    static void split(BandInstance &in, double h, BandInstance &first, BandInstance &rest)
    {
        first.band = rest.band = in.band;
        first.height = h;
        double restBottom = in.height - h;
        for (PreparedItem &it : in.items) {
            const QRectF r = it.rect.normalized();
            if (r.bottom() <= h + kEps) {
                first.items.push_back(std::move(it));
                continue;
            }
            if (r.top() >= h - kEps) {
                it.rect.translate(0, -h);
                rest.items.push_back(std::move(it));
                continue;
            }
            if (it.kind == PreparedItem::Kind::Text && it.lines.size() > 1) {
                const double lh = ReportLineHeightMm(it.font);
                const int fit = int((h - r.top() - it.paddingMm) / lh);
                if (fit >= 1 && fit < int(it.lines.size())) {
                    PreparedItem tail = it;
                    it.lines.resize(fit);
                    tail.lines.erase(tail.lines.begin(), tail.lines.begin() + fit);
                    QStringList a, c;
                    for (const TextLine &l : it.lines)
                        a << l.text;
                    for (const TextLine &l : tail.lines)
                        c << l.text;
                    it.text = a.join(QLatin1Char('\n'));
                    tail.text = c.join(QLatin1Char('\n'));
                    it.rect.setBottom(h);
                    const double tailH =
                        std::max(r.bottom() - h, tail.lines.size() * lh + 2 * tail.paddingMm);
                    tail.rect = QRectF(r.left(), 0, r.width(), tailH);
                    restBottom = std::max(restBottom, tailH);
                    first.items.push_back(std::move(it));
                    rest.items.push_back(std::move(tail));
                    continue;
                }
            }
            if (it.kind == PreparedItem::Kind::Line || it.kind == PreparedItem::Kind::Rect) {
                PreparedItem tail = it;
                it.rect.setBottom(h);
                tail.rect = QRectF(r.left(), 0, r.width(), r.bottom() - h);
                first.items.push_back(std::move(it));
                rest.items.push_back(std::move(tail));
                continue;
            }
            it.rect.moveTop(0);
            restBottom = std::max(restBottom, it.rect.bottom());
            rest.items.push_back(std::move(it));
        }
        // The rest is at least as tall as the remaining band and as tall as any item moved into
        // it.
        rest.height = restBottom;
    }

    // Places a body band at the current position, breaking pages as needed.
    void placeBody(BandInstance inst, const CBand &cb, bool noBreak)
    {
        // Bounded by the page limit, so that a band that never fits cannot loop without end.
        for (int guard = 0; guard < maxPages + 2; ++guard) {
            const double avail = st.bodyBottom - st.y;
            // Repeated headers (noBreak) are placed wherever the position is and do not count as
            // body content.
            if (noBreak || inst.height <= avail + kEps) {
                put(inst, marginLeft(), st.y, cb.body && !noBreak);
                st.y += inst.height;
                return;
            }
            const bool canSplit = cb.b->allowSplit && avail >= kMinSplitMm;
            if (canSplit) {
                BandInstance first, rest;
                split(inst, avail, first, rest);
                // When nothing falls above the cut, the band is kept whole and moves on as if it
                // could not be split.
                if (!first.items.empty()) {
                    put(first, marginLeft(), st.y, true);
                    st.y += first.height;
                    newPage();
                    inst = std::move(rest);
                    continue;
                }
                inst = std::move(rest.items.empty() ? first : rest);
            }
            // On a page without body content, a new page would not give more room, so the band is
            // printed and cut at the page edge.
            if (!st.pageHasBody) {
                // it does not fit on an empty page either: print it anyway (clipped at the page)
                note(QStringLiteral("page:") + cb.b->name.toLower(),
                     QStringLiteral("Das Band „%1“ ist höher als der Platz einer Seite; was nicht mehr auf "
                                    "die Seite passt, wird abgeschnitten.")
                         .arg(cb.b->name));
                put(inst, marginLeft(), st.y, true);
                st.y += inst.height;
                return;
            }
            newPage();
        }
    }

    // Returns whether the band was visible. startNewPage is left to openGroup() for group headers,
    // and it is ignored for repeated headers and on pages without body content.
    bool printBody(int idx, bool noBreak = false)
    {
        const CBand &cb = bands[idx];
        if (!bandVisible(cb))
            return false;
        if (cb.b->startNewPage && st.pageHasBody && !noBreak && cb.b->type != BandType::GroupHeader)
            newPage();
        BandInstance inst = evaluate(cb);
        placeBody(std::move(inst), cb, noBreak);
        for (int c : cb.children)
            printBody(c, noBreak);
        return true;
    }

    // --- data -------------------------------------------------------------------------

    void notifyRow(const CBand &cb, ReportDataSource &ds)
    {
        if (rowHandler)
            rowHandler(dataSetNameOf(*cb.b), ds);
    }

    // Pins the last existing page, so that flush() keeps it and restore() can cut back to it.
    Snapshot snapshot()
    {
        Snapshot s;
        s.st = st;
        s.pageCount = size_t(flushed) + open.size();
        s.itemCount = open.empty() ? 0 : open.back().items.size();
        s.warnings = warnings.size();
        if (s.pageCount > 0)
            s.pin(&pins, int(s.pageCount) - 1);
        return s;
    }

    // Drops the pages after the snapshot's page and the items added to that page since. It then
    // restores the state, the section counts and the warnings, and frees the dropped warning keys
    // for noting again.
    void restore(const Snapshot &s)
    {
        // the snapshot's page is pinned, so it is still here
        const size_t keep = s.pageCount - size_t(flushed);
        open.resize(keep);
        openSection.resize(keep);
        if (!open.empty())
            open.back().items.resize(s.itemCount);
        st = s.st;
        sectionPages.resize(size_t(st.sectionCount));
        if (!sectionPages.empty())
            sectionPages.back() = st.sectionPageCount;
        while (warnings.size() > s.warnings) {
            warnings.removeLast();
            noted.remove(notedKeys.takeLast());
        }
    }

    // The row handler hears of every return, because the current row has changed under it.
    void seekRow(const CBand &cb, ReportDataSource &ds, int row)
    {
        if (!ds.seek(row))
            throw LayoutError(
                QStringLiteral("Die Datenquelle des Bandes „%1“ kann nicht zu Zeile %2 zurückkehren.")
                    .arg(cb.b->name)
                    .arg(row + 1));
        notifyRow(cb, ds);
    }

    // Prints one row of a data band with its children and details; returns the page
    // its band landed on (-1 when hidden).
    int printRow(int idx, ReportDataSource &)
    {
        const CBand &cb = bands[idx];
        if (!bandVisible(cb))
            return -1;
        ++st.lineNo[idx];
        ++st.lineThrough[idx];
        accumulate(idx, false);
        if (cb.b->startNewPage && st.pageHasBody)
            newPage();
        BandInstance inst = evaluate(cb);
        placeBody(std::move(inst), cb, false);
        const int landed = st.lastPlacedPage;
        accumulate(idx, true);
        for (int c : cb.children)
            printBody(c);
        for (int det : cb.details)
            runData(det);
        return landed;
    }

    // Clears the group's aggregates and restarts Line# of its data band. A header that resets page
    // numbers starts a new section on a fresh page: a new page when the current one holds body
    // content, else the current empty page is replaced.
    void openGroup(int g)
    {
        const CBand &gb = bands[g];
        resetAccs(AggDef::Reset::Group, g);
        st.lineNo[gb.dataBand] = 0;
        if (gb.b->resetPageNumbers) {
            if (st.pageHasBody)
                newPage(true);
            else
                restartPage(true);
        } else if (gb.b->startNewPage && st.pageHasBody) {
            newPage();
        }
        if (printBody(g) && gb.b->repeatOnNewPage)
            st.repeat.push_back(g);
    }

    // The footer is printed before the header leaves the repeat list, so a footer pushed onto a
    // new page comes with its header.
    void closeGroup(int g)
    {
        const CBand &gb = bands[g];
        // the footer still belongs to the group: when it moves to a new page, the group's
        // repeated header comes with it (a page of sums must say whose they are)
        if (gb.groupFooter >= 0)
            printBody(gb.groupFooter);
        auto it = std::find(st.repeat.begin(), st.repeat.end(), g);
        if (it != st.repeat.end())
            st.repeat.erase(it);
    }

    // Prints each row as one label of fixed size on a sheet of columns × rows positions. Labels
    // start on a page without body content, and a full sheet opens a new page.
    void runLabels(int idx, ReportDataSource &ds)
    {
        const CBand &cb = bands[idx];
        const LabelLayout &L = cb.b->labels;
        const int capacity = L.columns * L.rows;
        int index = 0;
        if (!st.firstLabelUsed) {
            st.firstLabelUsed = true;
            index = std::clamp(firstLabel, 0, capacity - 1);
        }
        if (st.pageHasBody)
            newPage();
        double lowest = st.y;
        // The first row is already current from runData(); each further round moves on with next()
        // and tells the row handler through the comma expression.
        for (bool more = true; more; more = ds.next() && (notifyRow(cb, ds), true)) {
            if (!bandVisible(cb))
                continue;
            if (index >= capacity) {
                newPage();
                index = 0;
                lowest = st.y;
            }
            // With 3 columns and 8 rows, index 4 is column 1, row 1 across, and column 0, row 4
            // when filling down first.
            const int col = L.downFirst ? index / L.rows : index % L.columns;
            const int row = L.downFirst ? index % L.rows : index / L.columns;
            const double x = L.leftMm + col * (L.labelWidthMm + L.gapXMm);
            const double y = L.topMm + row * (L.labelHeightMm + L.gapYMm);
            ++st.lineNo[idx];
            ++st.lineThrough[idx];
            accumulate(idx, false);
            BandInstance inst = evaluate(cb, L.labelHeightMm);
            for (PreparedItem &it : inst.items) {
                // labels are cut at their edges
                QRectF r = it.rect;
                if (it.kind != PreparedItem::Kind::Line)
                    it.rect = r.intersected(QRectF(0, 0, L.labelWidthMm, L.labelHeightMm));
                if (it.rect != r) {
                    if (it.kind == PreparedItem::Kind::Text && it.fit != TextFit::None)
                        LayOutItemText(it); // fitted to what is left of its box
                    checkFit(it, cb.b->name, true);
                }
            }
            put(inst, x, y, true);
            accumulate(idx, true);
            lowest = std::max(lowest, y + L.labelHeightMm);
            ++index;
        }
        // Bands after the labels start below the lowest label printed on the last sheet.
        st.y = std::max(st.y, lowest);
    }

    // Runs one data band over its data set with headers, groups, rows and footers. The feeder is
    // called before the source is looked up, so a detail set can be filled for the current master
    // row. A missing source is noted and prints nothing; an empty one prints neither data header
    // nor footer.
    void runData(int idx)
    {
        const CBand &cb = bands[idx];
        const QString dsName = dataSetNameOf(*cb.b);
        if (cb.b->type == BandType::DetailData && feeder)
            feeder(cb.b->name);
        ReportDataSource *src = source(dsName);
        if (!src) {
            note(QStringLiteral("nods:") + dsName.toLower(),
                 QStringLiteral("Das Datenband „%1“ hat keine Datenquelle „%2“; es bleibt leer.")
                     .arg(cb.b->name, dsName));
            return;
        }
        resetAccs(AggDef::Reset::Run, idx);
        st.lineNo[idx] = 0;
        st.lineThrough[idx] = 0;
        if (!src->first())
            return;
        notifyRow(cb, *src);
        if (cb.b->labels.enabled) {
            runLabels(idx, *src);
            return;
        }
        bool dataHeaderRepeats = false;
        if (cb.dataHeader >= 0 && printBody(cb.dataHeader) && bands[cb.dataHeader].b->repeatOnNewPage) {
            st.repeat.push_back(cb.dataHeader);
            dataHeaderRepeats = true;
        }

        const std::vector<int> &groups = cb.groups;
        const int n = int(groups.size());
        std::vector<Value> gval(n);
        // Per group level: the state before a keep-together group opened and its first row, so
        // that the group can be laid out again from a new page. retried allows one such retry per
        // group.
        struct Keep
        {
            Snapshot snap;
            int row = -1;
            bool active = false;
            bool retried = false;
        };
        std::vector<Keep> keeps(n);
        int openFrom = 0;
        bool orphanRetried = false;
        bool rowRetried = false;

        // Each round opens the groups from openFrom inwards, prints one row, applies the orphan
        // and keep-together rules, moves to the next row, finds the outermost group whose value
        // changed and closes the groups from there.
        for (;;) {
            Snapshot openSnap;
            const bool opening = openFrom < n;
            // No snapshot while retrying an orphan: the retry already runs on a fresh page.
            if (opening && !orphanRetried)
                openSnap = snapshot();
            int headerPage = -1;
            for (int lvl = openFrom; lvl < n; ++lvl) {
                const CBand &g = bands[groups[lvl]];
                evalDataBand = idx;
                gval[lvl] = eval(g.condition, g, QStringLiteral("der Gruppenbedingung"));
                if (g.b->keepTogether && !keeps[lvl].retried) {
                    keeps[lvl].snap = snapshot();
                    keeps[lvl].row = src->currentRow();
                    keeps[lvl].active = true;
                }
                openGroup(groups[lvl]);
                headerPage = st.lastPlacedPage;
            }
            const int rowStart = src->currentRow();
            Snapshot rowSnap;
            const bool keepRow = cb.b->keepTogether && !rowRetried;
            if (keepRow)
                rowSnap = snapshot();
            const int landed = printRow(idx, *src);
            // The headers went on one page and the row on a later one, after earlier body content:
            // the headers are laid out again with the row on a new page, once.
            if (opening && !orphanRetried && headerPage >= 0 && landed > headerPage &&
                openSnap.st.pageHasBody) {
                // the group headers would stand alone at the bottom of the page
                restore(openSnap);
                seekRow(cb, *src, rowStart);
                newPage();
                orphanRetried = true;
                continue;
            }
            // A kept-together row that spilled onto another page starts again on a new page, once;
            // the groups are not opened again.
            if (keepRow && st.page > rowSnap.st.page && rowSnap.st.pageHasBody) {
                restore(rowSnap);
                seekRow(cb, *src, rowStart);
                newPage();
                rowRetried = true;
                openFrom = n;
                continue;
            }
            orphanRetried = false;
            rowRetried = false;

            const int prev = src->currentRow();
            const bool hasNext = src->next();
            // changed becomes the outermost level whose condition differs from the row before; it
            // stays n when none differs, and at the end of the data all levels close.
            int changed = n;
            if (hasNext) {
                notifyRow(cb, *src);
                evalDataBand = idx;
                for (int lvl = 0; lvl < n; ++lvl) {
                    const CBand &g = bands[groups[lvl]];
                    if (!eval(g.condition, g, QStringLiteral("der Gruppenbedingung")).sameAs(gval[lvl])) {
                        changed = lvl;
                        break;
                    }
                }
            } else {
                changed = 0;
            }
            if (hasNext && changed >= n) {
                openFrom = n;
                continue;
            }
            // back to the last row of the closing groups for their footers
            seekRow(cb, *src, prev);
            int rollback = -1;
            // Closes from the innermost group outwards. A keep-together group whose footer ended
            // on a later page than its start, after earlier body content, is rolled back, once.
            for (int lvl = n - 1; lvl >= changed; --lvl) {
                closeGroup(groups[lvl]);
                Keep &k = keeps[lvl];
                if (k.active && st.page > k.snap.st.page && k.snap.st.pageHasBody && !k.retried) {
                    rollback = lvl;
                    break;
                }
                k.active = false;
                k.snap.release();
            }
            // Goes back to the group's first row on a new page, forgets the inner levels' keeps
            // and opens the groups again from the rolled-back level.
            if (rollback >= 0) {
                Keep &k = keeps[rollback];
                restore(k.snap);
                seekRow(cb, *src, k.row);
                newPage();
                k.retried = true;
                k.active = false;
                k.snap.release();
                for (int lvl = rollback + 1; lvl < n; ++lvl)
                    keeps[lvl] = Keep();
                openFrom = rollback;
                continue;
            }
            // The next group at these levels may again be rolled back once.
            for (int lvl = changed; lvl < n; ++lvl)
                keeps[lvl].retried = false;
            if (!hasNext)
                break;
            // Back to the row whose group value differed, since the seek above moved to the row
            // before it.
            seekRow(cb, *src, prev + 1);
            openFrom = changed;
        }
        // The data header stops repeating before the data footer prints.
        if (dataHeaderRepeats) {
            auto it = std::find(st.repeat.begin(), st.repeat.end(), cb.dataHeader);
            if (it != st.repeat.end())
                st.repeat.erase(it);
        }
        if (cb.dataFooter >= 0)
            printBody(cb.dataFooter);
    }

    // Each pass starts from a fresh state; newPage(true) starts page-number section 0.
    void runOnce()
    {
        st = State();
        sectionPages.clear();
        st.accs.resize(aggs.size());
        noted.clear();
        newPage(true);
        for (int m : masters)
            runData(m);
        if (summary >= 0)
            printBody(summary);
        finishPage(true);
    }

    // One layout pass into a sink.
    void runPass(PageSink &target, int passNo, bool defer)
    {
        sink = &target;
        pass = passNo;
        deferTotals = defer;
        open.clear();
        openSection.clear();
        flushed = 0;
        pins.clear();
        warnings.clear();
        if (tmpl.hasForeignParts())
            warnings << QStringLiteral("Das Formular „%1“ stammt aus einer neueren Programmversion "
                                       "(Formatversion %2); was diese Version nicht kennt, wird nicht gedruckt.")
                            .arg(tmpl.name)
                            .arg(tmpl.formatVersion);
        runOnce();
        // Sends out all remaining pages, which also fills in any deferred totals.
        flush(true);
    }

    // Drops held pages and pins after success or failure; the sink pointer is cleared so that no
    // call after the run can reach it.
    void endRun()
    {
        sink = nullptr;
        open.clear();
        openSection.clear();
        pins.clear();
    }
};

ReportEngine::ReportEngine(ReportTemplate tmpl) : d(std::make_unique<Impl>())
{
    d->tmpl = std::move(tmpl);
}

ReportEngine::~ReportEngine() = default;

ReportTemplate &ReportEngine::reportTemplate()
{
    return d->tmpl;
}

// A null source removes the data set of that name.
void ReportEngine::setDataSource(const QString &name, ReportDataSource *source)
{
    if (source)
        d->sources.insert(name.toLower(), source);
    else
        d->sources.remove(name.toLower());
}

void ReportEngine::setVariableResolver(VariableResolver resolver)
{
    d->resolver = std::move(resolver);
}

void ReportEngine::setRowHandler(RowHandler handler)
{
    d->rowHandler = std::move(handler);
}

void ReportEngine::setDetailFeeder(DetailFeeder feeder)
{
    d->feeder = std::move(feeder);
}

void ReportEngine::setNow(const QDateTime &now)
{
    d->now = now;
}

// Negative values count as 0; runLabels limits the value to one sheet.
void ReportEngine::setFirstLabel(int index)
{
    d->firstLabel = std::max(0, index);
}

// At least one page is always allowed.
void ReportEngine::setMaxPages(int pages)
{
    d->maxPages = std::max(1, pages);
}

// Collects every page of the run into one prepared report, and copies the warnings after the run
// has finished.
std::unique_ptr<PreparedReport> ReportEngine::prepare(QString *error)
{
    auto result = std::make_unique<PreparedReport>();
    result->title = d->tmpl.name;
    CollectingPageSink collect(*result);
    if (!run(collect, error))
        return nullptr;
    result->warnings = d->warnings;
    return result;
}

// Compiles again on every call. In two-pass mode the first pass goes into a discarding sink only
// to count the pages of each section, and the second pass prints with those counts. Any error
// becomes a message, and endRun() runs in both cases.
bool ReportEngine::run(PageSink &sink, QString *error)
{
    d->peakHeld = 0;
    try {
        d->compile();
        if (d->totalsMode == TotalPagesMode::TwoPasses) {
            DiscardingPageSink count;
            d->runPass(count, 1, false);
            d->totalPages = d->sectionPages;
            d->runPass(sink, 2, false);
        } else {
            d->runPass(sink, 1, d->totalsMode == TotalPagesMode::PerSection);
        }
        d->endRun();
        return true;
    } catch (const LayoutError &e) {
        if (error)
            *error = e.message;
    } catch (const EvalError &e) {
        if (error)
            *error = e.message();
    } catch (const std::bad_alloc &) {
        if (error)
            *error = QStringLiteral("Für den Bericht reicht der Arbeitsspeicher nicht aus.");
    } catch (const std::exception &e) {
        if (error)
            *error = QStringLiteral("Der Bericht kann nicht aufbereitet werden: %1")
                         .arg(QString::fromLocal8Bit(e.what()));
    }
    d->endRun();
    return false;
}

QStringList ReportEngine::warnings() const
{
    return d->warnings;
}

// The pages handed to the sink in the last pass.
int ReportEngine::pageCount() const
{
    return d->flushed;
}

TotalPagesMode ReportEngine::totalPagesMode() const
{
    return d->totalsMode;
}

int ReportEngine::peakHeldPages() const
{
    return d->peakHeld;
}

} // namespace kxreport
