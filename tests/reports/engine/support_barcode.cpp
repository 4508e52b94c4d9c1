#include "support_barcode.h"

#include "reports/engine/reportprepared.h"
#include "reports/engine/reportrender.h"

#include <QtCore/QHash>
#include <QtGui/QPainter>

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

QStringList ScanBarcodes(const kxreport::PreparedPage &page, const QString &objectName)
{
    // each symbol is drawn alone into an image of its own rectangle (1 mm around it)
    using kxreport::PreparedItem;
    const double dpm = 20;
    QStringList out;
    for (const PreparedItem &it : page.items) {
        if (it.kind != PreparedItem::Kind::Barcode || it.name.compare(objectName, Qt::CaseInsensitive) != 0)
            continue;
        kxreport::PreparedPage one = page;
        one.items = {it};
        const QRectF area = it.rect.adjusted(-1, -1, 1, 1);
        QImage img(qRound(area.width() * dpm), qRound(area.height() * dpm), QImage::Format_RGB32);
        img.fill(Qt::white);
        QPainter p(&img);
        p.translate(-area.left() * dpm, -area.top() * dpm);
        kxreport::RenderPage(p, one, QRectF(0, 0, page.sizeMm.width() * dpm, page.sizeMm.height() * dpm));
        p.end();
        const int y = qRound((it.rect.top() - area.top() + it.rect.height() * 0.3) * dpm);
        out << DecodeCode39(img, y, 0, img.width());
    }
    return out;
}
