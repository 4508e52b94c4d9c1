#pragma once
// The printer helpers of the letters: the name of the printer the program prints on and its
// unprintable margins. Neither ever fails: without a printer the name is empty and the margins
// are 0.

#include <QtCore/QMarginsF>
#include <QtCore/QString>

#include <functional>
#include <optional>

// The unprintable margins of the current printer in centimetres.
struct TPrinterOffsets
{
    double Left = 0;
    double Right = 0;
    double Top = 0;
    double Bottom = 0;
};

// What the helpers read of a printer.
struct TQVPrinterFacts
{
    QString name;
    QMarginsF unprintablePoints; // left, top, right, bottom in points (1/72 inch)
};

QString GetCurrentPrinterName();
TPrinterOffsets GetPrinterOffsets();

// The margins of the printer's facts in centimetres.
TPrinterOffsets PrinterOffsetsOf(const TQVPrinterFacts &facts);

// Where the facts come from: by default the system's default printer (none: no value).
// Tests set their own printer; an empty function restores the default.
void SetPrinterFactsSource(std::function<std::optional<TQVPrinterFacts>()> source);
