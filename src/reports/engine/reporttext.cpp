#include "reports/engine/reporttext.h"

#include "ui/fontmap.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QHash>
#include <QtGui/QFontMetricsF>
#include <QtGui/QImage>
#include <QtGui/QTextLayout>

namespace kxreport {

namespace {

constexpr double kRefDpi = 1200.0;
constexpr double kMmPerRefPx = 25.4 / kRefDpi;

QPaintDevice *referenceDevice()
{
    static QImage img = [] {
        QImage i(4, 4, QImage::Format_ARGB32);
        const int dpm = qRound(kRefDpi / 0.0254);
        i.setDotsPerMeterX(dpm);
        i.setDotsPerMeterY(dpm);
        return i;
    }();
    return &img;
}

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
    if (cache.isEmpty())
        qAddPostRoutine(clearMetricsCache);
    const QString key = fontKey(spec);
    auto it = cache.find(key);
    if (it == cache.end())
        it = cache.insert(key, QFontMetricsF(MakeReportFont(spec), referenceDevice()));
    return *it;
}

} // namespace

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

std::vector<TextLine> WrapReportText(const QString &text, const FontSpec &font, double widthMm, bool wordWrap)
{
    std::vector<TextLine> out;
    QString norm = text;
    norm.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    norm.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    const QStringList paragraphs = norm.split(QLatin1Char('\n'));
    const QFont qf = MakeReportFont(font);
    const double widthPx = qMax(0.0, widthMm / kMmPerRefPx);
    for (const QString &par : paragraphs) {
        if (!wordWrap || par.isEmpty()) {
            out.push_back({par, true});
            continue;
        }
        QTextLayout layout(par, qf, referenceDevice());
        QTextOption opt;
        opt.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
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

} // namespace kxreport
