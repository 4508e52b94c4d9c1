#include "wp/wpunits.h"

#include <QtGui/QPaintEngine>

#include <climits>
#include <cmath>

namespace kxwp {

int CmToTwips(double cm)
{
    const double t = cm * TwipsPerCm;
    if (!std::isfinite(t) || std::fabs(t) > double(INT_MAX / 2))
        return 0;
    return int(std::nearbyint(t)); // the default rounding mode: half to even
}

double TwipsToCm(double twips)
{
    return twips / TwipsPerCm;
}

int TwipsToPixels(int twips, int dpi)
{
    const qint64 p = qint64(twips) * dpi;
    const qint64 q = TwipsPerInch;
    // half away from zero, like the system's multiply-divide
    return int(p >= 0 ? (p + q / 2) / q : -((-p + q / 2) / q));
}

int CmToPixels(double cm, int dpi)
{
    return TwipsToPixels(CmToTwips(cm), dpi);
}

namespace {

// Reports 96 dpi; documents measure their fonts and objects against it.
class LayoutUnitsDevice : public QPaintDevice
{
public:
    QPaintEngine *paintEngine() const override { return nullptr; }

protected:
    int metric(PaintDeviceMetric m) const override
    {
        switch (m) {
        case PdmDpiX:
        case PdmDpiY:
        case PdmPhysicalDpiX:
        case PdmPhysicalDpiY:
            return LayoutDpi;
        case PdmWidth:
            return 794; // an A4 sheet, for callers that ask
        case PdmHeight:
            return 1123;
        case PdmWidthMM:
            return 210;
        case PdmHeightMM:
            return 297;
        case PdmDepth:
            return 32;
        case PdmNumColors:
            return INT_MAX;
        case PdmDevicePixelRatio:
            return 1;
        case PdmDevicePixelRatioScaled:
            return int(QPaintDevice::devicePixelRatioFScale());
        default:
            return 0;
        }
    }
};

} // namespace

QPaintDevice &LayoutDevice()
{
    static LayoutUnitsDevice device;
    return device;
}

} // namespace kxwp
