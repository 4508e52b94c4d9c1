#pragma once
// Lengths of the word-processor layer.
//
// Documents, page setups and files measure in twips (1/1440 inch). The texts themselves are laid
// out in layout units of 1/96 inch, the unit in which QTextDocument reads its formats' lengths
// (margins, tab stops, table borders and widths, picture sizes): the layout device below reports
// 96 dots per inch, and the texts use the fonts' design metrics, so a laid-out document is the
// same on every screen and printer. Painting scales by the device's resolution / 96.

#include <QtGui/QPaintDevice>

namespace kxwp {

// Twips per centimetre, as the letter routines count them.
inline constexpr double TwipsPerCm = 566.929;
inline constexpr int TwipsPerInch = 1440;

// Centimetres to twips, rounded half to even (2.5 -> 2, 3.5 -> 4).
int CmToTwips(double cm);
double TwipsToCm(double twips);
// Twips to device pixels at dpi: twips * dpi / 1440, rounded half away from zero.
int TwipsToPixels(int twips, int dpi);
// A length in centimetres as device pixels: CmToTwips, then TwipsToPixels.
int CmToPixels(double cm, int dpi);
// Millimetres and points as twips.
inline constexpr double TwipsPerMm = TwipsPerCm / 10.0;
inline constexpr int TwipsPerPoint = 20;

// Layout units per inch (the device below).
inline constexpr int LayoutDpi = 96;
inline constexpr double TwipsToLayout(double twips)
{
    return twips * LayoutDpi / TwipsPerInch;
}
inline constexpr double LayoutToTwips(double units)
{
    return units * TwipsPerInch / LayoutDpi;
}
inline double CmToLayout(double cm)
{
    return TwipsToLayout(CmToTwips(cm));
}
inline double LayoutToCm(double units)
{
    return LayoutToTwips(units) / TwipsPerCm;
}

// The device every document of this layer is laid out on (96 dpi, no painting).
QPaintDevice &LayoutDevice();

} // namespace kxwp
