#pragma once
// Lengths of the word-processor layer. Documents are laid out in twips (1/1440 inch): the
// layout device below reports 1440 dots per inch, so every length of a laid-out document -
// positions, widths, font heights - is a number of twips, whatever device it is painted on
// later. Painting scales by the device's resolution / 1440.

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

// The device every document of this layer is laid out on (1440 dpi, no painting).
QPaintDevice &LayoutDevice();

} // namespace kxwp
