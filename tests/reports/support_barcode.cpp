#include "support_barcode.h"

#include <QtCore/QHash>

#include <algorithm>
#include <vector>

// Code 39 patterns: nine elements (bar, space, ...), a set bit for a wide element.
static const QHash<int, QChar> &code39Table()
{
    static const QHash<int, QChar> t = {
        {0x034, QLatin1Char('0')}, {0x121, QLatin1Char('1')}, {0x061, QLatin1Char('2')},
        {0x160, QLatin1Char('3')}, {0x031, QLatin1Char('4')}, {0x130, QLatin1Char('5')},
        {0x070, QLatin1Char('6')}, {0x025, QLatin1Char('7')}, {0x124, QLatin1Char('8')},
        {0x064, QLatin1Char('9')}, {0x04C, QLatin1Char('I')}, {0x094, QLatin1Char('*')}};
    return t;
}

// Reads a Code 39 symbol from one scan line of an image, as a scanner would: widths of
// the dark and light runs, narrow or wide by the middle of the widths of each character.
QString DecodeCode39(const QImage &img, int y, int x0, int x1)
{
    std::vector<int> runs;
    bool dark = false;
    int len = 0;
    bool started = false;
    for (int x = x0; x < x1; ++x) {
        const bool d = qGray(img.pixel(x, y)) < 128;
        if (!started) {
            if (!d)
                continue;
            started = true;
            dark = true;
            len = 0;
        }
        if (d == dark) {
            ++len;
            continue;
        }
        runs.push_back(len);
        dark = d;
        len = 1;
    }
    if (started && dark)
        runs.push_back(len);
    QString out;
    for (size_t i = 0; i + 9 <= runs.size(); i += 10) {
        const auto [mn, mx] = std::minmax_element(runs.begin() + i, runs.begin() + i + 9);
        const double mid = (*mn + *mx) / 2.0;
        int code = 0;
        for (int k = 0; k < 9; ++k)
            code = (code << 1) | (runs[i + k] > mid ? 1 : 0);
        out += code39Table().value(code, QLatin1Char('?'));
    }
    return out;
}
