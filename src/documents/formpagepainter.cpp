/*
 * Turns a document's variables into marks painted over each page. The static helpers parse the
 * ";"-separated variable values, with unreadable parts falling back to a default or 0, and
 * BackgroundPicture finds the picture file within a single folder. Paint draws in a fixed order
 * (background picture, frames, fold marks, then the screen-only address field, print note and
 * printable area) between a save and a restore of the painter. The Offsets, PrinterName and
 * CurrentDir callbacks are called only while painting. Hook wraps a copy of the painter so that a
 * view can keep calling it.
 */
#include "documents/formpagepainter.h"

#include "wp/fontmap.h"
#include "wp/wpunits.h"

#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtCore/QRegularExpression>
#include <QtGui/QImageReader>
#include <QtGui/QPainter>

using kxwp::CmToPixels;

namespace {

// A number with a decimal comma ("10,5", "21"); nothing for anything else.
std::optional<double> GermanNumber(const QString &text)
{
    // Only an optional sign, digits and at most one comma part pass, so "10.5", "1e3" and "" give
    // nothing and the caller's default is used. "10,5" becomes "10.5" and then 10.5.
    static const QRegularExpression re(QStringLiteral("^\\s*[+-]?\\d+(,\\d+)?\\s*$"));
    if (!re.match(text).hasMatch())
        return std::nullopt;
    QString t = text.trimmed();
    t.replace(u',', u'.');
    bool ok = false;
    const double v = t.toDouble(&ok);
    return ok ? std::optional<double>(v) : std::nullopt;
}

QPair<double, double> TwoNumbers(const QString &value, double a, double b)
{
    // A missing part comes back from value() as an empty string, which GermanNumber rejects. So
    // "12,5" gives (12.5, b) and "" gives (a, b).
    const QStringList parts = value.split(u';');
    return {GermanNumber(parts.value(0)).value_or(a), GermanNumber(parts.value(1)).value_or(b)};
}

} // namespace

// The defaults ask the real printer and the process for their values at each paint, not once at
// construction.
TQVFormPagePainter::TQVFormPagePainter()
    : Offsets([] { return GetPrinterOffsets(); }), PrinterName([] { return GetCurrentPrinterName(); }),
      CurrentDir([] { return QDir::currentPath(); })
{
}

QPair<double, double> TQVFormPagePainter::FoldMarkPositions(const QString &value)
{
    return TwoNumbers(value, 10.5, 21);
}

QPair<double, double> TQVFormPagePainter::AddressFieldPosition(const QString &value)
{
    return TwoNumbers(value, 2, 4.5);
}

int TQVFormPagePainter::IntPart(const QString &value, int index)
{
    bool ok = false;
    // Example: value "100; 200", index 1 gives " 200", which trims to 200. "1,5" or a missing
    // index fails toInt and gives 0.
    const int v = value.split(u';').value(index).trimmed().toInt(&ok);
    return ok ? v : 0;
}

bool TQVFormPagePainter::IsUnsupportedPicture(const QString &fileName)
{
    const QString suffix = QFileInfo(fileName).suffix().toLower();
    return suffix == u"wmf" || suffix == u"emf";
}

QString TQVFormPagePainter::BackgroundPicture(const QString &folder, const QString &value)
{
    // only the file name counts: "..\" and folders in the value lead nowhere
    QString name = value.split(u';').value(0).trimmed();
    // Backslashes become slashes so that QFileInfo strips Windows-style folders on every platform.
    // For example, "..\bilder\logo.png;0;0" is left as "logo.png".
    name.replace(u'\\', u'/');
    name = QFileInfo(name).fileName();
    if (name.isEmpty() || name == u"." || name == u"..")
        return QString();
    const QDir dir(folder);
    if (QFileInfo(dir.filePath(name)).isFile())
        return dir.filePath(name);
    // The exact-case check comes first because it costs one stat; the scan returns the first
    // case-insensitive match in entryList order.
    const QStringList entries = dir.entryList(QDir::Files);
    for (const QString &e : entries) {
        if (e.compare(name, Qt::CaseInsensitive) == 0)
            return dir.filePath(e);
    }
    return QString();
}

void TQVFormPagePainter::Paint(const kxwp::PageHookArgs &args) const
{
    if (!args.painter || !args.document)
        return;
    QPainter &p = *args.painter;
    const kxwp::Document &doc = *args.document;
    const QRect page = args.pageRect;
    const int left = page.left();
    const int top = page.top();
    // right and bottom lie one past the last pixel, unlike QRect::right() and bottom(), so insets
    // are measured from the page's true edge.
    const int right = page.left() + page.width();
    const int bottom = page.top() + page.height();
    // H and V convert centimetres to device pixels per axis, so marks keep their size on screens
    // and printers whose x and y resolutions differ.
    auto H = [&](double cm) { return CmToPixels(cm, args.dpiX); };
    auto V = [&](double cm) { return CmToPixels(cm, args.dpiY); };
    auto line = [&](double x1, double x2, double y) {
        p.drawLine(QPoint(left + H(x1), top + V(y)), QPoint(left + H(x2), top + V(y)));
    };
    // Pen, brush and font are changed freely below; restore() at the end keeps these changes away
    // from whatever draws after the hook.
    p.save();
    p.setBrush(Qt::NoBrush);

    // 1. background picture
    const QString hg = doc.variable(QStringLiteral("HG"));
    if (drawBackground && !hg.isEmpty()) {
        const QString folder = doc.fileName.isEmpty() ? (CurrentDir ? CurrentDir() : QString())
                                                      : QFileInfo(doc.fileName).absolutePath();
        const QString file = BackgroundPicture(folder, hg);
        if (!file.isEmpty() && !IsUnsupportedPicture(file)) {
            QImageReader reader(file); // read anew for every page
            const QImage img = reader.read();
            if (!img.isNull()) {
                // The parts are in 1/10 mm, and dividing by 100 gives cm. For example,
                // "logo.png;200;150;1000;500" places a 10 × 5 cm picture 2 cm from the left and
                // 1.5 cm from the top.
                const double x = IntPart(hg, 1) / 100.0, y = IntPart(hg, 2) / 100.0;
                const double w = IntPart(hg, 3) / 100.0, h = IntPart(hg, 4) / 100.0;
                // from (x1, y1) up to, not including, (x2, y2)
                const QRect target(left + H(x), top + V(y), H(w), V(h));
                // A missing or zero width or height makes an empty target, and then nothing is
                // drawn.
                if (target.width() > 0 && target.height() > 0)
                    p.drawImage(target, img);
            }
        }
    }

    // 2. frames
    if (drawFrames) {
        const QString rm = doc.variable(QStringLiteral("RM"));
        QPen framePen(Qt::black);
        // Roughly 1/60 inch whatever the device resolution, for example 5 px at 300 dpi.
        framePen.setWidth(args.dpiX / 60);
        framePen.setJoinStyle(Qt::MiterJoin);
        if (!rm.isEmpty()) {
            // 1/10 mm times 0.01 gives cm. "RM" = "50" insets the frame 0.5 cm from every edge.
            const double d = IntPart(rm, 0) * 0.01;
            p.setPen(framePen);
            p.drawRect(QRectF(QPointF(left + H(d), top + V(d)), QPointF(right - H(d), bottom - V(d))));
        }
        const QString rm4 = doc.variable(QStringLiteral("RM4"));
        if (!rm4.isEmpty()) {
            const double l = IntPart(rm4, 0) / 100.0, t = IntPart(rm4, 1) / 100.0;
            const double r = IntPart(rm4, 2) / 100.0, b = IntPart(rm4, 3) / 100.0;
            p.setPen(framePen);
            p.drawRect(QRectF(QPointF(left + H(l), top + V(t)), QPointF(right - H(r), bottom - V(b))));
        }
    }

    // 3. fold and punch marks
    const QString flzmk = doc.variable(QStringLiteral("FLZMK"));
    if (drawFoldMarks && !flzmk.isEmpty()) {
        const auto [a, b] = FoldMarkPositions(flzmk);
        // Width 0 is a cosmetic pen: one device pixel wide at any resolution.
        p.setPen(QPen(Qt::black, 0));
        // Each mark is a short horizontal stroke measured from the left page edge, and the punch
        // mark sits slightly further left than the fold marks.
        line(1.0, 1.3, a);
        line(1.0, 1.3, b);
        line(0.8, 1.1, 14.85);
    }

    // 4. on the screen only
    if (args.screen) {
        const QString adf = doc.variable(QStringLiteral("ADF"));
        // The address field is outlined on the first page only (pageIndex 0).
        if (drawAddressField && !adf.isEmpty() && args.pageIndex == 0) {
            const auto [x, y] = AddressFieldPosition(adf);
            p.setPen(QPen(QColor(255, 255, 0), 0));
            p.drawRect(
                QRectF(QPointF(left + H(x), top + V(y)), QPointF(left + H(x) + H(8.5), top + V(y) + V(4.5))));
        }
        const QString note = doc.variable(QStringLiteral("Vorschrift"));
        if (drawPrintNote && !note.isEmpty()) {
            QFont f(kxfont::DrawingFamily(QStringLiteral("Arial")));
            // The pixel size is kept at least 1, because a very low resolution would otherwise
            // round it to 0, which QFont does not accept.
            f.setPixelSize(qMax(1, V(0.3)));
            p.setFont(f);
            p.setPen(QColor(0, 128, 0));
            const QFontMetrics m(f);
            // The baseline is placed at the ascent below bottom − 0.5 cm, so the top of the text
            // sits 0.5 cm above the page's bottom edge.
            p.drawText(QPoint(left + H(0.2), bottom - V(0.5) + m.ascent()), note);
        }
        if (drawPrintableArea) {
            // The footer margin is stored in twips; dividing gives cm, to compare with the printer
            // offsets.
            const double footer = doc.page.footerMargin / kxwp::TwipsPerCm;
            const TPrinterOffsets o = Offsets ? Offsets() : TPrinterOffsets();
            // The area is drawn only when the footer reaches into the unprintable bottom strip,
            // with 0.1 cm to spare. Example: footer 1.0 cm and bottom offset 0.95 cm give 1.05 ≥
            // 1.0, so the area is drawn.
            if (o.Bottom + 0.1 >= footer) {
                QPen dotted(QColor(128, 128, 128), 0, Qt::DotLine);
                p.setPen(dotted);
                p.setBrush(Qt::NoBrush);
                QRectF area;
                // The offsets are in printer (portrait) terms; on a landscape page they are
                // turned, so the page's left takes Top, its top takes Right, its right takes
                // Bottom and its bottom takes Left.
                if (!doc.page.landscape)
                    area = QRectF(QPointF(left + H(o.Left), top + V(o.Top)),
                                  QPointF(right - H(o.Right), bottom - V(o.Bottom)));
                else
                    area = QRectF(QPointF(left + H(o.Top), top + V(o.Right)),
                                  QPointF(right - H(o.Bottom), bottom - V(o.Left)));
                p.drawRect(area);
                QFont f(kxfont::DrawingFamily(QStringLiteral("Arial")));
                f.setPixelSize(qMax(1, V(0.2)));
                p.setFont(f);
                const QString text =
                    QStringLiteral("Druckbereich: ") + (PrinterName ? PrinterName() : QString());
                const QFontMetrics m(f);
                // A yellow box at the page's top-left corner, exactly the size of the label, keeps
                // the red text readable over the page content.
                const QRect box(QPoint(left, top), m.size(0, text));
                p.fillRect(box, QColor(255, 255, 0));
                p.setPen(QColor(255, 0, 0));
                p.drawText(QPoint(left, top + m.ascent()), text);
            }
        }
    }
    p.restore();
}

kxwp::PageHook TQVFormPagePainter::Hook() const
{
    // The hook outlives the painter it came from (a view keeps it for every later paint): it
    // carries its own copy, never a pointer back to this one.
    return [painter = *this](const kxwp::PageHookArgs &args) { painter.Paint(args); };
}
