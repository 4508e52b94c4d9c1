/*
 * Builds the text-block list report in code and lays it out over a list of rows.
 * TextBlockListTemplate defines five bands: page header, a column-head band that repeats on each
 * page, one stretching data row per block, a closing rule and the page footer.
 * PrepareTextBlockList turns each row into four values with TextBlockListRow and loads them into
 * an in-memory data set registered as "TB", the name the data band reads. It then answers the
 * bracketed names in the template through TextBlockListVariable, so the row columns and the
 * variable names must stay in step with the template's fields. The last two functions are small
 * helpers for the preview dialog.
 */
#include "reports/textblocks/textblockprint.h"

#include "base/textblocktext.h"
#include "reports/engine/reportdatasource.h"
#include "reports/engine/reportengine.h"

using namespace kxreport;

namespace {

// Printable width in mm: A4's 210 less the template's 15 mm left and 10 mm right margins. The
// right-aligned cells and the full-width rules end at this x.
constexpr double kWidth = 185; // 210 - 15 - 10

// Sets only kind, name, rectangle (mm, relative to the band), text, font size, weight and
// alignment; every other ReportObject member keeps its default.
ReportObject text(const QString &name, const QRectF &rect, const QString &content, double sizePt, bool bold = false,
                  HAlign align = HAlign::Left)
{
    ReportObject o;
    o.kind = ObjectKind::Text;
    o.name = name;
    o.rect = rect;
    o.text = content;
    o.font.sizePt = sizePt;
    o.font.bold = bold;
    o.hAlign = align;
    return o;
}

// A zero height gives a horizontal rule and a zero width a vertical one, e.g. (0, 5.8, 185, 0) is
// the line under the column heads.
ReportObject rule(const QString &name, double x, double y, double width, double height, double penMm)
{
    ReportObject o;
    o.kind = ObjectKind::Line;
    o.name = name;
    o.rect = QRectF(x, y, width, height);
    o.penWidthMm = penMm;
    return o;
}

} // namespace

ReportTemplate TextBlockListTemplate()
{
    ReportTemplate t;
    t.name = QStringLiteral("Textbausteine");
    t.page.marginLeftMm = 15;
    t.page.marginRightMm = 10;
    t.page.marginTopMm = 10;
    t.page.marginBottomMm = 10;

    Band header;
    header.type = BandType::PageHeader;
    header.name = QStringLiteral("PageHeader");
    header.heightMm = 11;
    // Title cell spans 0 to 130 mm and the program name fills the rest, 185 - 130 = 55 mm,
    // right-aligned.
    header.objects.push_back(
        text(QStringLiteral("MemoTitel"), QRectF(0, 0, 130, 9), QStringLiteral("Textbausteine  [TB.ABereich]"), 14));
    header.objects.push_back(text(QStringLiteral("MemoPName"), QRectF(130, 1, kWidth - 130, 7), QStringLiteral("[PName]"),
                                  10, true, HAlign::Right));
    t.bands.push_back(header);

    Band heads;
    heads.type = BandType::DataHeader;
    heads.name = QStringLiteral("Header");
    // Ties these heads to the data band named "Textbausteine" below, so that repeatOnNewPage
    // reprints them above the rows of each new page.
    heads.dataBand = QStringLiteral("Textbausteine");
    heads.repeatOnNewPage = true;
    heads.heightMm = 6;
    heads.objects.push_back(text(QStringLiteral("MemoKopfKZ"), QRectF(0, 0, 25, 5.5), QStringLiteral("Kürzel"), 9, true));
    heads.objects.push_back(text(QStringLiteral("MemoKopfText"), QRectF(25, 0, 135, 5.5), QStringLiteral("Text"), 9, true));
    // At x 160 and 25 mm wide, this head covers both the 20 mm area cell and the 5 mm rating cell
    // of the data row.
    heads.objects.push_back(text(QStringLiteral("MemoKopfBereich"), QRectF(160, 0, 25, 5.5),
                                 QStringLiteral("[TBGruppenbezeichnung]"), 9, true));
    heads.objects.push_back(rule(QStringLiteral("LineKopf"), 0, 5.8, kWidth, 0, 0.2));
    t.bands.push_back(heads);

    Band data;
    data.type = BandType::MasterData;
    data.name = QStringLiteral("Textbausteine");
    // Must equal the name PrepareTextBlockList registers the MemoryDataSource under, or the band
    // has no rows.
    data.dataSet = QStringLiteral("TB");
    data.heightMm = 5.5;
    data.stretch = true;
    const struct
    {
        const char *name;
        const char *field;
        double x, width;
    } cells[] = {{"MemoKZ", "[TB.KZ]", 0, 25},
                 {"MemoText", "[TB.Text]", 25, 135},
                 {"MemoBereich", "[TB.Bereich]", 160, 20},
                 {"MemoWertung", "[TB.Wertung]", 180, 5}};
    for (const auto &c : cells) {
        ReportObject o = text(QString::fromLatin1(c.name), QRectF(c.x, 0, c.width, 5.5), QString::fromLatin1(c.field), 9);
        // the text grows; the other cells and the rules take the row's final height
        o.stretch = QLatin1String(c.name) == QLatin1String("MemoText") ? StretchMode::Actual : StretchMode::Max;
        // A thin 0.1 mm frame on all four sides of every cell draws the table grid.
        o.frame.left = o.frame.right = o.frame.top = o.frame.bottom = true;
        o.frame.widthMm = 0.1;
        data.objects.push_back(o);
    }
    // Each element is taken by value, so setting stretch changes the copy that is pushed. The 0.4
    // mm rules at x 0 and kWidth give the table a heavier outer edge than the cell frames.
    for (ReportObject line : {rule(QStringLiteral("LineLinks"), 0, 0, 0, 5.5, 0.4),
                              rule(QStringLiteral("LineRechts"), kWidth, 0, 0, 5.5, 0.4)}) {
        line.stretch = StretchMode::Max;
        data.objects.push_back(line);
    }
    t.bands.push_back(data);

    Band columnFooter;
    columnFooter.type = BandType::ColumnFooter;
    columnFooter.name = QStringLiteral("ColumnFooter");
    columnFooter.heightMm = 2;
    // Closes the table with a 0.4 mm rule below the last row of each page.
    columnFooter.objects.push_back(rule(QStringLiteral("LineFuss"), 0, 0, kWidth, 0, 0.4));
    t.bands.push_back(columnFooter);

    Band footer;
    footer.type = BandType::PageFooter;
    footer.name = QStringLiteral("PageFooter");
    footer.heightMm = 6;
    footer.objects.push_back(text(QStringLiteral("MemoSammlung"), QRectF(0, 1, 120, 5),
                                  QStringLiteral("Bausteinsammlung Nr. [TBBausteinsammlung]"), 8));
    // Page number cell from 120 mm to kWidth (65 mm wide), right-aligned.
    footer.objects.push_back(text(QStringLiteral("MemoSeite"), QRectF(120, 1, kWidth - 120, 5),
                                  QStringLiteral("Seite [Page]"), 8, false, HAlign::Right));
    t.bands.push_back(footer);
    return t;
}

std::optional<QString> TextBlockListVariable(const QString &name, const TQVTextBlockListInfo &info)
{
    // Case-insensitive match, so "pname" and "PNAME" both resolve to the program name.
    auto is = [&name](const char *n) { return name.compare(QLatin1String(n), Qt::CaseInsensitive) == 0; };
    if (is("Datum"))
        return info.heute.toString(QStringLiteral("dd.MM.yyyy"));
    if (is("Jahr"))
        return info.heute.toString(QStringLiteral("yyyy"));
    if (is("Monat"))
        return info.heute.toString(QStringLiteral("MM"));
    if (is("PName"))
        return info.programName;
    if (is("PVersion"))
        return info.programVersion;
    if (is("TBGruppenbezeichnung"))
        return info.gruppenbezeichnung;
    if (is("TBBausteinsammlung"))
        return QString::number(info.collection);
    if (is("TB.ABereich"))
        return info.area;
    // Yields an empty string instead of nullopt, so the name is answered here and never looked up
    // among the row's fields.
    if (is("TB.DataFile"))
        return QString();
    return std::nullopt;
}

QVariantList TextBlockListRow(const TQVTextBlockRow &row)
{
    // Order must match the column list in PrepareTextBlockList (KZ, Text, Bereich, Wertung). A
    // rating of 3 gives "3", while 0 or below gives an empty cell.
    return {row.code, TextBlockListText(row.code, row.text, row.format), row.area,
            row.rating > 0 ? QString::number(row.rating) : QString()};
}

std::unique_ptr<PreparedReport> PrepareTextBlockList(const QList<TQVTextBlockRow> &rows,
                                                     const TQVTextBlockListInfo &info, QString *error)
{
    // These column names are what "[TB.KZ]", "[TB.Text]" and the other data-band fields resolve
    // against.
    MemoryDataSource data({QStringLiteral("KZ"), QStringLiteral("Text"), QStringLiteral("Bereich"),
                           QStringLiteral("Wertung")});
    for (const TQVTextBlockRow &r : rows)
        data.addRow(TextBlockListRow(r));
    // The engine holds a pointer to the local data source, and the resolver captures info by
    // reference. Both stay valid only because prepare runs before this function returns.
    ReportEngine engine(TextBlockListTemplate());
    engine.setDataSource(QStringLiteral("TB"), &data);
    engine.setVariableResolver([&info](const QString &name) -> std::optional<Value> {
        if (const std::optional<QString> v = TextBlockListVariable(name, info))
            return Value::text(*v);
        return std::nullopt; // a field of the row
    });
    // Returns null on failure, with the engine's message in *error. Title and creator are set only
    // on a report that was laid out.
    std::unique_ptr<PreparedReport> report = engine.prepare(error);
    if (report) {
        report->title = QStringLiteral("Textbausteinsammlung");
        report->creator = info.programName;
    }
    return report;
}

QStringList TextBlockListCollections(const QStringList &sammlungen)
{
    QStringList list = sammlungen;
    // "1" is added first only when missing, e.g. {"3","5"} becomes {"1","3","5"}; in {"2","1"} the
    // "1" keeps its place.
    if (!list.contains(QStringLiteral("1")))
        list.prepend(QStringLiteral("1"));
    return list;
}

QColor TextBlockListFrameColor(int pageCount)
{
    // Only a count of exactly 1 gives navy; 0 pages or more than one gives red.
    return pageCount == 1 ? QColor(0, 0, 0x80) : QColor(Qt::red);
}
