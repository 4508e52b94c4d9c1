/*
 * Resolves facts about the current printer. They come from a replaceable source function when one
 * is set, and from the system's default printer otherwise. Any exception becomes "no facts". The
 * printer name and the unprintable margins in centimetres are both derived from these facts, with
 * an empty name and zero margins when there are none.
 */
#include "documents/qvprint.h"

#include <QtPrintSupport/QPrinter>
#include <QtPrintSupport/QPrinterInfo>

namespace {

std::function<std::optional<TQVPrinterFacts>()> &Source()
{
    // A function-local static, built on first use, holds the source that SetPrinterFactsSource
    // installs.
    static std::function<std::optional<TQVPrinterFacts>()> source;
    return source;
}

std::optional<TQVPrinterFacts> SystemPrinter()
{
    const QPrinterInfo info = QPrinterInfo::defaultPrinter();
    if (info.isNull())
        return std::nullopt;
    TQVPrinterFacts facts;
    facts.name = info.printerName();
    // A high-resolution QPrinter for that printer is built only to read the minimum margins of its
    // page layout.
    QPrinter printer(info, QPrinter::HighResolution);
    facts.unprintablePoints = printer.pageLayout().minimumMargins();
    return facts;
}

std::optional<TQVPrinterFacts> Facts()
{
    // The catch turns a throwing test source or printer query into "no printer", so neither public
    // helper ever throws.
    try {
        return Source() ? Source()() : SystemPrinter();
    } catch (...) {
        return std::nullopt;
    }
}

} // namespace

void SetPrinterFactsSource(std::function<std::optional<TQVPrinterFacts>()> source)
{
    Source() = std::move(source);
}

QString GetCurrentPrinterName()
{
    const auto f = Facts();
    return f ? f->name : QString();
}

TPrinterOffsets PrinterOffsetsOf(const TQVPrinterFacts &facts)
{
    // There are 72 points per inch and 2.54 cm per inch. For example, 18 pt × 2.54 / 72 = 0.635
    // cm.
    const double cmPerPoint = 2.54 / 72.0;
    TPrinterOffsets o;
    o.Left = facts.unprintablePoints.left() * cmPerPoint;
    o.Top = facts.unprintablePoints.top() * cmPerPoint;
    o.Right = facts.unprintablePoints.right() * cmPerPoint;
    o.Bottom = facts.unprintablePoints.bottom() * cmPerPoint;
    return o;
}

TPrinterOffsets GetPrinterOffsets()
{
    const auto f = Facts();
    return f ? PrinterOffsetsOf(*f) : TPrinterOffsets();
}
