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
// paragraph. Without word wrap only the paragraph breaks make lines.
std::vector<TextLine> WrapReportText(const QString &text, const FontSpec &font, double widthMm,
                                     bool wordWrap);

// Height of one line (line spacing) and the ascent, in millimetres.
double ReportLineHeightMm(const FontSpec &font);
double ReportAscentMm(const FontSpec &font);
// The top of the first of `lines` lines of a text in its box, by its vertical alignment (mm).
double ReportFirstLineTopMm(const QRectF &box, double paddingMm, VAlign align, size_t lines, const FontSpec &font);
// Width of a single-line text in millimetres.
double ReportTextWidthMm(const QString &text, const FontSpec &font);

} // namespace kxreport
