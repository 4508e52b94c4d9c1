#pragma once
// Text measurement for layout and rendering. Lines are broken once, at layout, with
// unhinted font metrics of a 1200 dpi reference device, so that screen, printer, PDF and
// the text dump all show the same lines.

#include "reports/engine/reporttemplate.h"

#include <QtGui/QFont>

#include <vector>

namespace kxreport {

struct TextLine
{
    QString text;
    bool endsParagraph = true;
    bool brokenWord = false; // the line ends inside a word that is wider than the box
};

// The font for a font spec (point size, no hinting, kerning off for stable widths).
QFont MakeReportFont(const FontSpec &spec);

// Breaks a text into lines for a width in millimetres. CR LF, a lone CR and LF all end a
// paragraph. Without word wrap only the paragraph breaks make lines. A word wider than the width
// is broken inside (marked `brokenWord`) unless breakWords is false; it then stays whole on its
// line, wider than the width.
std::vector<TextLine> WrapReportText(const QString &text, const FontSpec &font, double widthMm, bool wordWrap,
                                     bool breakWords = true);

// Why the lines of a text do not fit their box: a line lies below the box's bottom (or above
// its top), a word is broken inside, or (when the widths are measured: texts without word wrap,
// boxes narrowed after wrapping) a line is wider than the box. 0.5 mm below the box and 0.3 mm
// beside it count as inside, as the renderer allows.
enum class TextMisfit
{
    None,
    TooHigh,
    BrokenWord,
    TooWide
};
TextMisfit CheckTextFit(const std::vector<TextLine> &lines, const FontSpec &font, const QRectF &box,
                        double paddingMm, VAlign align, bool measure);

// The lines of a text in its box as the object's `fit` asks (TextFit): the text at its own size
// when it fits; with Shrink the largest size down to minSizePt (in steps of 0.5 pt) at which it
// fits; otherwise (Cut, or Shrink at the smallest size) the lines that fit the box's height,
// each line cut at the box's width, and a cut line ending with "…". `cut` tells whether
// anything of the text was left out.
struct FittedText
{
    std::vector<TextLine> lines;
    FontSpec font;
    bool cut = false;
};
FittedText FitReportText(const QString &text, const FontSpec &font, const QRectF &box, double paddingMm,
                         VAlign align, bool wordWrap, TextFit fit, double minSizePt);

// The start of a single-line text that fits a width, ending with "…" (the text itself when it
// fits).
QString ElideReportText(const QString &text, const FontSpec &font, double widthMm);

// Height of one line (line spacing) and the ascent, in millimetres.
double ReportLineHeightMm(const FontSpec &font);
double ReportAscentMm(const FontSpec &font);
// The top of the first of `lines` lines of a text in its box, by its vertical alignment (mm).
double ReportFirstLineTopMm(const QRectF &box, double paddingMm, VAlign align, size_t lines, const FontSpec &font);
// Width of a single-line text in millimetres.
double ReportTextWidthMm(const QString &text, const FontSpec &font);

} // namespace kxreport
