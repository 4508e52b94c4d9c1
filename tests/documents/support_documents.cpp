#include "support_documents.h"

#include <QtCore/QDir>
#include <QtCore/QFile>

namespace kxdoctest {

int PdfPageCount(const QString &file)
{
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray pdf = f.readAll();
    if (!pdf.startsWith("%PDF-"))
        return -1;
    return int(pdf.count("/Type /Page\n") + pdf.count("/Type /Page ") + pdf.count("/Type /Page/") +
               pdf.count("/Type /Page>"));
}

int CountPixelsIn(const QImage &img, const QRect &area, const std::function<bool(QColor)> &test)
{
    const QRect r = area.intersected(img.rect());
    int n = 0;
    for (int y = r.top(); y <= r.bottom(); ++y) {
        for (int x = r.left(); x <= r.right(); ++x) {
            if (test(img.pixelColor(x, y)))
                ++n;
        }
    }
    return n;
}

int CountPixels(const QImage &img, const std::function<bool(QColor)> &test)
{
    return CountPixelsIn(img, img.rect(), test);
}

bool IsRed(QColor c)
{
    return c.red() > 180 && c.green() < 90 && c.blue() < 90;
}

bool IsYellow(QColor c)
{
    return c.red() > 200 && c.green() > 200 && c.blue() < 90;
}

bool IsGreen(QColor c)
{
    return c.green() > 90 && c.red() < 60 && c.blue() < 60;
}

bool IsDark(QColor c)
{
    return c.red() < 110 && c.green() < 110 && c.blue() < 110;
}

void KeepImage(const QImage &img, const QString &name)
{
    const QString keep = qEnvironmentVariable("KX_KEEP_DOCUMENT_OUTPUT");
    if (!keep.isEmpty())
        img.save(QDir(keep).filePath(name));
}

} // namespace kxdoctest
