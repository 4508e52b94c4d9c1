#pragma once
// Linear barcodes through libzint: the module pattern of a payload.

#include "reports/engine/reporttemplate.h"

#include <QtCore/QString>
#include <QtCore/QVector>

namespace kxreport {

struct BarcodePattern
{
    // Widths of the alternating bars and spaces, starting with a bar, in narrow modules.
    // Code 39 wide elements are drawn three modules wide (ratio 3:1).
    QVector<quint8> runs;
    int totalModules = 0;
    QString text; // the human-readable text (the payload itself)
    bool isValid() const { return totalModules > 0; }
};

// Encodes a payload. Code 39 has no check character unless asked for; its payload must
// consist of digits, capital letters and - . $ / + % and blank. An empty payload gives an
// empty pattern without error; invalid data gives an empty pattern and a German message.
BarcodePattern EncodeBarcode(BarcodeType type, const QString &payload, bool checkDigit, QString *error);

} // namespace kxreport
