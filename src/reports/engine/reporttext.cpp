/*
 * Measures and lays out report text in millimetres against a fixed 1200 dpi reference image, so
 * results do not depend on the screen. WrapReportText breaks text into paragraphs and lines with
 * QTextLayout, CheckTextFit tests those lines against a box, and FitReportText combines the two.
 * FitReportText wraps the text, tries smaller sizes for shrink, then drops the lines below the box
 * and elides the rest with an ellipsis. Font metrics are cached per font spec in a process-wide
 * hash that a Qt post routine empties.
 */
#include "reports/engine/reporttext.h"

#include "wp/fontmap.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QHash>
#include <QtGui/QFontMetricsF>
#include <QtGui/QImage>
#include <QtGui/QTextLayout>

#include <algorithm>
#include <cmath>

namespace kxreport {

namespace {

// One reference pixel is 25.4 / 1200 ≈ 0.0212 mm; every pixel measure below is multiplied by
// kMmPerRefPx to get millimetres.
constexpr double kRefDpi = 1200.0;
constexpr double kMmPerRefPx = 25.4 / kRefDpi;

QPaintDevice *referenceDevice()
{
    // Built once; only the resolution matters, so 4×4 pixels suffice. 1200 dpi gives qRound(1200 /
    // 0.0254) = 47244 dots per metre.
    static QImage img = [] {
        QImage i(4, 4, QImage::Format_ARGB32);
        const int dpm = qRound(kRefDpi / 0.0254);
        i.setDotsPerMeterX(dpm);
        i.setDotsPerMeterY(dpm);
        return i;
    }();
    return &img;
}

// Joins family, size and the three style flags, so equal specs share one cache entry; colour is
// left out because it does not change metrics.
QString fontKey(const FontSpec &f)
{
    return QStringLiteral("%1|%2|%3%4%5")
        .arg(f.family)
        .arg(f.sizePt)
        .arg(f.bold)
        .arg(f.italic)
        .arg(f.underline);
}

QHash<QString, QFontMetricsF> &metricsCache()
{
    static QHash<QString, QFontMetricsF> cache;
    return cache;
}

// The font objects must go before the application does.
void clearMetricsCache()
{
    metricsCache().clear();
}

const QFontMetricsF &metricsFor(const FontSpec &spec)
{
    auto &cache = metricsCache();
    // The routine is registered whenever the cache is found empty, which is on the first lookup,
    // since that same call then inserts an entry.
    if (cache.isEmpty())
        qAddPostRoutine(clearMetricsCache);
    const QString key = fontKey(spec);
    auto it = cache.find(key);
    if (it == cache.end())
        it = cache.insert(key, QFontMetricsF(MakeReportFont(spec), referenceDevice()));
    return *it;
}

} // namespace

// The family goes through kxfont::DrawingFamily; widths come from unhinted outlines without
// kerning.
QFont MakeReportFont(const FontSpec &spec)
{
    QFont f;
    f.setFamilies({kxfont::DrawingFamily(spec.family)});
    f.setPointSizeF(spec.sizePt);
    f.setBold(spec.bold);
    f.setItalic(spec.italic);
    f.setUnderline(spec.underline);
    f.setHintingPreference(QFont::PreferNoHinting);
    f.setKerning(false);
    f.setStyleStrategy(QFont::PreferOutline);
    return f;
}

// CR LF and lone CR both become LF before splitting. Each paragraph yields at least one line, and
// its last line has endsParagraph set. breakWords lets a word longer than the width split
// anywhere; otherwise lines break only at word boundaries.
std::vector<TextLine> WrapReportText(const QString &text, const FontSpec &font, double widthMm, bool wordWrap,
                                     bool breakWords)
{
    std::vector<TextLine> out;
    QString norm = text;
    norm.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    norm.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    const QStringList paragraphs = norm.split(QLatin1Char('\n'));
    const QFont qf = MakeReportFont(font);
    // Width in reference pixels, e.g. 50 mm / 0.0212 ≈ 2362 px; a negative width is clamped to 0.
    const double widthPx = qMax(0.0, widthMm / kMmPerRefPx);
    for (const QString &par : paragraphs) {
        // Without wrapping, or for an empty paragraph, the whole paragraph is one line.
        if (!wordWrap || par.isEmpty()) {
            out.push_back({par, true});
            continue;
        }
        QTextLayout layout(par, qf, referenceDevice());
        QTextOption opt;
        opt.setWrapMode(breakWords ? QTextOption::WrapAtWordBoundaryOrAnywhere : QTextOption::WordWrap);
        layout.setTextOption(opt);
        layout.setCacheEnabled(false);
        layout.beginLayout();
        std::vector<TextLine> lines;
        for (;;) {
            QTextLine line = layout.createLine();
            if (!line.isValid())
                break;
            line.setLineWidth(widthPx);
            const int end = line.textStart() + line.textLength();
            QString t = par.mid(line.textStart(), line.textLength());
            // a break between two letters or digits: a word did not fit the width
            const bool broken = end > 0 && end < par.size() && par.at(end - 1).isLetterOrNumber() &&
                                par.at(end).isLetterOrNumber();
            // Trailing spaces at a break are dropped so they do not count toward the line's width.
            while (t.endsWith(QLatin1Char(' ')))
                t.chop(1);
            lines.push_back({t, false, broken});
        }
        layout.endLayout();
        if (lines.empty())
            lines.push_back({QString(), false});
        lines.back().endsParagraph = true;
        out.insert(out.end(), lines.begin(), lines.end());
    }
    return out;
}

double ReportLineHeightMm(const FontSpec &font)
{
    return metricsFor(font).lineSpacing() * kMmPerRefPx;
}

double ReportAscentMm(const FontSpec &font)
{
    return metricsFor(font).ascent() * kMmPerRefPx;
}

// Center ignores the padding: a box at 0 with height 10 and two 4 mm lines gives 0 + (10 − 8) / 2
// = 1.
double ReportFirstLineTopMm(const QRectF &box, double paddingMm, VAlign align, size_t lines, const FontSpec &font)
{
    const double contentH = double(lines) * ReportLineHeightMm(font);
    if (align == VAlign::Center)
        return box.top() + (box.height() - contentH) / 2;
    if (align == VAlign::Bottom)
        return box.bottom() - paddingMm - contentH;
    return box.top() + paddingMm;
}

double ReportTextWidthMm(const QString &text, const FontSpec &font)
{
    return metricsFor(font).horizontalAdvance(text) * kMmPerRefPx;
}

namespace {
constexpr double kBelowSlackMm = 0.5; // below (or above) the box, as the renderer allows
constexpr double kWidthSlackMm = 0.3;
const QChar kEllipsis(0x2026);
} // namespace

// Empty lines are skipped. For each other line, the checks run in order: height (with 0.5 mm slack
// above and below), then broken word, then width (only when `measure` is set). The first failure
// is returned.
TextMisfit CheckTextFit(const std::vector<TextLine> &lines, const FontSpec &font, const QRectF &box,
                        double paddingMm, VAlign align, bool measure)
{
    const QRectF r = box.normalized();
    const double lh = ReportLineHeightMm(font);
    const double top = ReportFirstLineTopMm(r, paddingMm, align, lines.size(), font);
    const double width = r.width() - 2 * paddingMm;
    for (size_t i = 0; i < lines.size(); ++i) {
        const TextLine &line = lines[i];
        if (line.text.isEmpty())
            continue;
        const double lineTop = top + double(i) * lh;
        if (lineTop + lh > r.bottom() + kBelowSlackMm || lineTop < r.top() - kBelowSlackMm)
            return TextMisfit::TooHigh;
        if (line.brokenWord)
            return TextMisfit::BrokenWord;
        if (measure && ReportTextWidthMm(line.text, font) > width + kWidthSlackMm)
            return TextMisfit::TooWide;
    }
    return TextMisfit::None;
}

// Returns the text unchanged when it fits within widthMm plus 0.3 mm slack.
QString ElideReportText(const QString &text, const FontSpec &font, double widthMm)
{
    const double limit = widthMm + kWidthSlackMm;
    if (ReportTextWidthMm(text, font) <= limit)
        return text;
    // the longest start that fits with the ellipsis (widths grow with the length)
    qsizetype lo = 0, hi = text.size();
    // Binary search over the prefix length; each candidate is trimmed before the ellipsis is
    // added. If no prefix fits, lo stays 0 and the result is "…" alone.
    while (lo < hi) {
        const qsizetype mid = (lo + hi + 1) / 2;
        if (ReportTextWidthMm(QStringView(text).left(mid).trimmed().toString() + kEllipsis, font) <= limit)
            lo = mid;
        else
            hi = mid - 1;
    }
    QString start = text.left(lo);
    // no lone surrogate half at the cut
    if (!start.isEmpty() && start.back().isHighSurrogate())
        start.chop(1);
    return start.trimmed() + kEllipsis;
}

FittedText FitReportText(const QString &text, const FontSpec &font, const QRectF &box, double paddingMm,
                         VAlign align, bool wordWrap, TextFit fit, double minSizePt)
{
    const double width = box.normalized().width() - 2 * paddingMm;
    FittedText out;
    out.font = font;
    out.lines = WrapReportText(text, font, width, wordWrap);
    if (fit == TextFit::None ||
        CheckTextFit(out.lines, font, box, paddingMm, align, true) == TextMisfit::None)
        return out;
    if (fit == TextFit::Shrink) {
        // half points from the size below the text's own down to the smallest, then the smallest
        const double smallest = std::min(minSizePt, font.sizePt);
        std::vector<double> sizes;
        // Half-point steps below the own size: 10 pt gives 9.5 … 6.5, then the minimum 6; 10.3 pt
        // starts at ceil(20.6) / 2 − 0.5 = 10.0.
        for (double size = std::ceil(font.sizePt * 2) / 2 - 0.5; size > smallest + 1e-9; size -= 0.5)
            sizes.push_back(size);
        // When the minimum is not below the own size, no size is tried and the cut happens at the
        // own size.
        if (smallest < font.sizePt)
            sizes.push_back(smallest);
        for (const double size : sizes) {
            FontSpec f = font;
            f.sizePt = size;
            std::vector<TextLine> lines = WrapReportText(text, f, width, wordWrap);
            if (CheckTextFit(lines, f, box, paddingMm, align, true) == TextMisfit::None) {
                out.font = f;
                out.lines = std::move(lines);
                return out;
            }
        }
        // No size fitted, so the cut uses the smallest size.
        out.font.sizePt = smallest;
    }
    // cut: words stay whole, the lines that fit the height, each cut at the width
    out.lines = WrapReportText(text, out.font, width, wordWrap, false);
    // Lines are removed from the end while the rest is too high, but at least one line is always
    // kept.
    while (out.lines.size() > 1 &&
           CheckTextFit(out.lines, out.font, box, paddingMm, align, false) == TextMisfit::TooHigh) {
        out.lines.pop_back();
        out.cut = true;
    }
    for (size_t i = 0; i < out.lines.size(); ++i) {
        TextLine &line = out.lines[i];
        QString t = line.text;
        if (out.cut && i + 1 == out.lines.size())
            t = t.trimmed() + kEllipsis; // the text goes on below the box
        const QString elided = ElideReportText(t, out.font, width);
        if (elided != line.text) {
            // Elision that only restores the original text does not mark the result as cut.
            out.cut = out.cut || elided != t;
            line.text = elided;
        }
        // Each line is now either whole or visibly elided, so none counts as a broken word.
        line.brokenWord = false;
    }
    return out;
}

} // namespace kxreport
