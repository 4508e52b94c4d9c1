/*
 * Writes a prepared report into an Excel workbook with libxlsxwriter, turning positioned texts
 * into a grid. Each non-empty text and each ticked check box becomes a Cell holding its page and
 * rectangle; left edges of all pages are clustered into shared columns, tops are clustered per
 * page, and pages are stacked one below another in row numbers. Cells that land on one grid
 * position are joined, then column widths, row heights, cell values with their cached formats, and
 * page set-up follow. The workbook goes to a staged file that is committed only after it closed
 * without error.
 */
#include "reports/engine/reportxlsx.h"

#include "base/errortexts.h"
#include "base/filewriter.h"
#include "base/xlsxsheet.h"

#include <QtCore/QFileInfo>
#include <QtCore/QHash>
#include <QtCore/QRegularExpression>

#include <xlsxwriter.h>

#include <cerrno>

#include <algorithm>
#include <map>

namespace kxreport {

namespace {

// Left edges closer than this join one column; also the tolerance when a text spans further
// columns.
constexpr double kColumnSnapMm = 2.0;
constexpr double kRowSnapMm = 1.5;

// row and col are set only after clustering; style copies only font and alignment from the item.
struct Cell
{
    int page = 0;
    double top = 0;
    double left = 0;
    double right = 0;
    // the look of the text (font, alignment): the pages themselves may be read one at a time
    PreparedItem style;
    bool shown = true; // false: joined into another cell
    QString text;
    int row = 0;
    int col = 0;
};

// Cluster starts of sorted positions: a new cluster begins more than `snap` after the last.
std::vector<double> clusters(std::vector<double> v, double snap)
{
    std::sort(v.begin(), v.end());
    std::vector<double> out;
    for (double x : v)
        if (out.empty() || x - out.back() > snap)
            out.push_back(x);
    return out;
}

// The last start at or before x, the tiny epsilon keeping an exact start in its own cluster; with
// starts 10, 13, 20, x 12 gives 0 and x 13 gives 1. A position before the first start gives 0.
int clusterIndex(const std::vector<double> &starts, double x)
{
    auto it = std::upper_bound(starts.begin(), starts.end(), x + 1e-9);
    return std::max(0, int(it - starts.begin()) - 1);
}

// German amounts ("1.234,50", "-3,00 €") are written as numbers.
bool germanAmount(const QString &text, double &value, bool &money)
{
    // Exactly two decimals are required, dots only in groups of three, an optional euro sign:
    // "1.234,50 €" gives 1234.5 as money, "-3,00" gives -3, "1234,5" is left as text.
    static const QRegularExpression re(
        QStringLiteral("^(-?)(\\d{1,3}(?:\\.\\d{3})*|\\d+),(\\d{2})(\\s?€)?$"));
    const QString t = QString(text).replace(QChar(0x00A0), QLatin1Char(' ')).trimmed();
    const auto m = re.match(t);
    if (!m.hasMatch())
        return false;
    QString digits = m.captured(2);
    digits.remove(QLatin1Char('.'));
    value = QString(digits + QLatin1Char('.') + m.captured(3)).toDouble();
    if (!m.captured(1).isEmpty())
        value = -value;
    money = !m.captured(4).isEmpty();
    return true;
}

// Formats are keyed by every attribute they set, so equal styles share one workbook format; the
// workbook owns the returned pointers. numKind 0 is text, 1 an amount, 2 a euro amount.
class FormatCache
{
public:
    explicit FormatCache(lxw_workbook *wb) : m_wb(wb) {}

    lxw_format *get(const PreparedItem &it, bool wrap, int numKind)
    {
        const QString key = QStringLiteral("%1|%2|%3|%4|%5|%6|%7")
                                .arg(it.font.bold)
                                .arg(it.font.italic)
                                .arg(it.font.sizePt)
                                .arg(int(it.hAlign))
                                .arg(wrap)
                                .arg(numKind)
                                .arg(int(it.vAlign));
        auto found = m_cache.constFind(key);
        if (found != m_cache.constEnd())
            return *found;
        lxw_format *f = workbook_add_format(m_wb);
        if (it.font.bold)
            format_set_bold(f);
        if (it.font.italic)
            format_set_italic(f);
        // The size is kept between 1 and 409 points.
        format_set_font_size(f, std::clamp(it.font.sizePt, 1.0, 409.0));
        format_set_font_name(f, "Arial");
        switch (it.hAlign) {
        case HAlign::Center:
            format_set_align(f, LXW_ALIGN_CENTER);
            break;
        case HAlign::Right:
            format_set_align(f, LXW_ALIGN_RIGHT);
            break;
        default:
            break;
        }
        format_set_align(f, it.vAlign == VAlign::Center   ? LXW_ALIGN_VERTICAL_CENTER
                            : it.vAlign == VAlign::Bottom ? LXW_ALIGN_VERTICAL_BOTTOM
                                                          : LXW_ALIGN_VERTICAL_TOP);
        if (wrap)
            format_set_text_wrap(f);
        if (numKind == 1)
            format_set_num_format(f, "#,##0.00");
        else if (numKind == 2)
            format_set_num_format(f, "#,##0.00 \"€\"");
        m_cache.insert(key, f);
        return f;
    }

private:
    lxw_workbook *m_wb;
    QHash<QString, lxw_format *> m_cache;
};

} // namespace

bool ExportXlsx(const PageSource &report, const QString &fileName, QString *error)
{
    auto fail = [&](const QString &why) {
        if (error)
            *error = QStringLiteral("Die Excel-Datei „%1“ kann nicht geschrieben werden: %2")
                         .arg(QFileInfo(fileName).fileName(), why);
        return false;
    };

    std::vector<Cell> cells;
    std::vector<double> lefts;
    double maxRight = 0;
    // Indexed by page; used later to end the last row of each page.
    std::vector<double> pageHeights(size_t(report.pageCount()), 0.0);
    for (int p = 0; p < report.pageCount(); ++p) {
        const std::shared_ptr<const PreparedPage> page = report.page(p);
        if (!page)
            return fail(QStringLiteral("Seite %1 der Druckvorschau kann nicht gelesen werden.").arg(p + 1));
        pageHeights[size_t(p)] = page->sizeMm.height();
        for (const PreparedItem &it : page->items) {
            QString text;
            if (it.kind == PreparedItem::Kind::Text) {
                QStringList ls;
                for (const TextLine &l : it.lines)
                    ls << l.text;
                text = ls.join(QLatin1Char('\n'));
                // keep the paragraphs, not the wrapped lines
                QStringList paras;
                QString cur;
                // Wrapped lines of one paragraph are joined with spaces, paragraphs with line
                // breaks: lines "Hello", "world" (ends paragraph), "Next" give "Hello world" and
                // "Next".
                for (const TextLine &l : it.lines) {
                    cur += (cur.isEmpty() ? QString() : QStringLiteral(" ")) + l.text;
                    if (l.endsParagraph) {
                        paras << cur;
                        cur.clear();
                    }
                }
                if (!cur.isEmpty())
                    paras << cur;
                text = paras.join(QLatin1Char('\n'));
            } else if (it.kind == PreparedItem::Kind::CheckBox && it.checked) {
                text = QStringLiteral("X");
            }
            // Texts of only spaces make no cell at all.
            if (text.trimmed().isEmpty())
                continue;
            const QRectF r = it.rect.normalized();
            Cell c;
            c.page = p;
            c.top = r.top();
            c.left = r.left();
            c.right = r.right();
            c.style.font = it.font;
            c.style.hAlign = it.hAlign;
            c.style.vAlign = it.vAlign;
            c.text = text;
            cells.push_back(c);
            lefts.push_back(r.left());
            maxRight = std::max(maxRight, r.right());
        }
    }

    const std::vector<double> cols = clusters(lefts, kColumnSnapMm);
    // rows per page
    std::vector<std::vector<double>> pageRows(report.pageCount());
    {
        std::vector<std::vector<double>> tops(report.pageCount());
        for (const Cell &c : cells)
            tops[c.page].push_back(c.top);
        for (int p = 0; p < report.pageCount(); ++p)
            pageRows[p] = clusters(tops[p], kRowSnapMm);
    }
    // Prefix sums of the row counts; an empty page still takes one row, so each page starts on a
    // row of its own.
    std::vector<int> pageFirstRow(report.pageCount() + 1, 0);
    for (int p = 0; p < report.pageCount(); ++p)
        pageFirstRow[p + 1] = pageFirstRow[p] + std::max<int>(1, int(pageRows[p].size()));
    // Checked before any file is created, so nothing is written for such a report.
    if (pageFirstRow.back() > 1000000)
        return fail(QStringLiteral("Der Bericht hat zu viele Zeilen."));

    std::map<std::pair<int, int>, int> occupied; // (row, col) -> cell index
    for (int i = 0; i < int(cells.size()); ++i) {
        Cell &c = cells[i];
        // Rows are counted per page and shifted by the page's first row; columns are shared by all
        // pages.
        c.row = pageFirstRow[c.page] + clusterIndex(pageRows[c.page], c.top);
        c.col = clusterIndex(cols, c.left);
        auto key = std::make_pair(c.row, c.col);
        auto hit = occupied.find(key);
        if (hit != occupied.end()) {
            // two texts in one cell: joined
            Cell &o = cells[hit->second];
            // The later text is appended with a space and the right edge widened, so the joined
            // cell may still span the columns to its right.
            o.text += QLatin1Char(' ') + c.text;
            o.right = std::max(o.right, c.right);
            c.shown = false;
            continue;
        }
        occupied[key] = i;
    }

    // the workbook is written beside the target under a name of its own and put in place once
    // it is on the disk
    TQVFileWriter staged(fileName);
    if (!staged.create())
        return fail(staged.reasonText());
    const QByteArray path = QFile::encodeName(staged.tempFileName());
    lxw_workbook_options options = {};
    // Constant-memory mode writes each row to disk as the next one starts; cells here come in item
    // order and merges follow, so the whole sheet is kept in memory.
    options.constant_memory = LXW_FALSE;
    options.tmpdir = nullptr;
    lxw_workbook *wb = workbook_new_opt(path.constData(), &options);
    if (!wb)
        return fail(QStringLiteral("Die Datei kann nicht angelegt werden."));
    lxw_worksheet *ws = workbook_add_worksheet(wb, "Bericht");
    if (!ws) {
        // Closed so that the workbook is freed; the staged file is never committed.
        workbook_close(wb);
        return fail(QStringLiteral("Das Tabellenblatt kann nicht angelegt werden."));
    }
    FormatCache formats(wb);

    // geometry of the sheet: columns from the snapped left edges, rows from the tops
    for (int c = 0; c < int(cols.size()); ++c) {
        // Each column reaches to the next column's start; the last one reaches to the rightmost
        // text edge, or 10 mm past its start when that lies further right.
        const double right = c + 1 < int(cols.size()) ? cols[c + 1] : std::max(maxRight, cols[c] + 10);
        const double mm = std::max(2.0, right - cols[c]);
        // Column widths are in the library's character units: 19 mm gives 10.
        worksheet_set_column(ws, lxw_col_t(c), lxw_col_t(c), mm / 1.9, nullptr);
    }
    for (int p = 0; p < report.pageCount(); ++p) {
        const auto &rows = pageRows[p];
        const double pageBottom = pageHeights[size_t(p)];
        for (int r = 0; r < int(rows.size()); ++r) {
            // Each row reaches to the next top; the last row of a page gets 8 mm at most and ends
            // no lower than the page's bottom. A 5 mm gap gives about 14.2 pt, kept between 6 and
            // 409 pt.
            const double next = r + 1 < int(rows.size()) ? rows[r + 1] : std::min(pageBottom, rows[r] + 8);
            const double pt = std::clamp((next - rows[r]) * 72.0 / 25.4, 6.0, 409.0);
            worksheet_set_row(ws, lxw_row_t(pageFirstRow[p] + r), pt, nullptr);
        }
    }

    for (const Cell &c : cells) {
        if (!c.shown)
            continue;
        // the text may span the following columns while they are empty in its row
        int lastCol = c.col;
        // A column is added while its start lies more than the snap distance left of the text's
        // right edge and no cell of the same row starts there.
        while (lastCol + 1 < int(cols.size()) && cols[lastCol + 1] < c.right - kColumnSnapMm &&
               !occupied.count(std::make_pair(c.row, lastCol + 1)))
            ++lastCol;
        double value = 0;
        bool money = false;
        // Only a single-line text can become a number; a multi-line text gets a wrapping format
        // instead.
        const bool numeric = !c.text.contains(QLatin1Char('\n')) && germanAmount(c.text, value, money);
        lxw_format *f =
            formats.get(c.style, c.text.contains(QLatin1Char('\n')), numeric ? (money ? 2 : 1) : 0);
        const QByteArray utf8 = c.text.toUtf8();
        lxw_error rc;
        if (lastCol > c.col) {
            // The merge writes an empty text over the range; the value is then written into its
            // first cell with the same format.
            rc = worksheet_merge_range(ws, lxw_row_t(c.row), lxw_col_t(c.col), lxw_row_t(c.row),
                                       lxw_col_t(lastCol), "", f);
            if (rc == LXW_NO_ERROR)
                rc = numeric ? worksheet_write_number(ws, lxw_row_t(c.row), lxw_col_t(c.col), value, f)
                             : worksheet_write_string(ws, lxw_row_t(c.row), lxw_col_t(c.col),
                                                      utf8.constData(), f);
        } else {
            rc = numeric
                     ? worksheet_write_number(ws, lxw_row_t(c.row), lxw_col_t(c.col), value, f)
                     : worksheet_write_string(ws, lxw_row_t(c.row), lxw_col_t(c.col), utf8.constData(), f);
        }
        if (rc != LXW_NO_ERROR) {
            // Any failed write ends the export; the staged file stays uncommitted.
            workbook_close(wb);
            return fail(XlsxFailureText(rc));
        }
    }

    // page set-up: the paper of the first page, one page wide, a break before every page
    if (report.pageCount() > 0) {
        const QSizeF s = report.pageSize(0);
        if (s.width() > s.height())
            worksheet_set_landscape(ws);
        // The paper is set only for A4 in either orientation, within 1 mm; otherwise the library's
        // default is kept.
        if (qAbs(std::min(s.width(), s.height()) - 210) < 1 &&
            qAbs(std::max(s.width(), s.height()) - 297) < 1)
            worksheet_set_paper(ws, 9);
    }
    // One page wide and any number of pages tall.
    worksheet_fit_to_pages(ws, 1, 0);
    std::vector<lxw_row_t> breaks;
    // Each page from the second on breaks before its first row; the count is capped at the
    // library's maximum.
    for (int p = 1; p < report.pageCount() && breaks.size() < LXW_BREAKS_MAX; ++p)
        breaks.push_back(lxw_row_t(pageFirstRow[p]));
    if (!breaks.empty()) {
        // The list passed to the library ends with a zero entry.
        breaks.push_back(0);
        worksheet_set_h_pagebreaks(ws, breaks.data());
    }

    // Cleared so that an error number read after a failed close comes from the close itself.
    errno = 0;
    const lxw_error rc = lxw_error(XlsxCloseWorkbook(wb));
    if (rc != LXW_NO_ERROR) // the library's text names its zip step only; the system says why
        return fail(XlsxFailureText(rc, errno, fileName));
    // Only here does the staged file take the target's name.
    if (!staged.commit())
        return fail(staged.reasonText());
    return true;
}

} // namespace kxreport
