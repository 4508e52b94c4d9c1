/*
 * Paints a five-pointed gold star with a darker outline, antialiased, on a transparent square
 * pixmap of the given size.
 */
#include "documents/textblocks/textblockicons.h"

#include <QtCore/QtMath>
#include <QtGui/QPainter>
#include <QtGui/QPolygonF>

QPixmap TextBlockStarPixmap(int size)
{
    QPixmap pm(size, size);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    QPolygonF star;
    const QPointF c(size / 2.0, size / 2.0 + 0.5);
    const double outer = size / 2.0 - 0.5;
    const double inner = outer * 0.45;
    // Ten points alternate between the outer and inner radius, starting straight up and stepping
    // 36 degrees; size 16 gives radii 7.5 and 3.375.
    for (int i = 0; i < 10; ++i) {
        const double r = i % 2 == 0 ? outer : inner;
        const double a = -M_PI / 2 + i * M_PI / 5;
        star << QPointF(c.x() + r * std::cos(a), c.y() + r * std::sin(a));
    }
    p.setPen(QPen(QColor(0xB0, 0x80, 0x00), 0.8));
    p.setBrush(QColor(0xFF, 0xD7, 0x00));
    p.drawPolygon(star);
    return pm;
}
