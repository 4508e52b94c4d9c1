// Laying out a letter whose text flows around pictures, beside its raw floor, in one process.
//
// A document of numbered paragraphs (about 3 pages × factor) is laid out again after each
// change, as the editor does after every key. Each size runs two ways, in turn:
//   floor    the same document without pictures: Qt lays the body out anew and the pages are
//            cut (Document::invalidateLayout, PageLayout::update);
//   wrap     with an anchored picture (text on both sides) in every fifth paragraph and a
//            picture fixed on every page with wrap: Qt's layout, then the paragraphs beside the
//            pictures laid out again and the pages cut until they stay.
// Printed per size: pages, processor milliseconds per layout of each, and the wrap's cost over
// the floor's. The last line gives that ratio at the largest size.
//
//   cmake --build build/default --target bench_wpwrap
//   build/default/bench/bench_wpwrap [--factors 0.5,1,4,16] [--repeat 20]

#include "benchsupport.h"

#include "wp/wpdocument.h"
#include "wp/wplayout.h"
#include "wp/wpunits.h"

#include <QtCore/QBuffer>
#include <QtGui/QImage>
#include <QtGui/QTextCursor>
#include <QtGui/QTextDocument>
#include <QtWidgets/QApplication>

#include <cstdio>

using namespace kxbench;
using namespace kxwp;

namespace {

void Build(Document &doc, int paragraphs, bool pictures)
{
    QTextCursor c(doc.body());
    const QString words =
        QStringLiteral("Die Schule verleiht die Lernmittel zu Beginn des Schuljahres an alle "
                       "Schülerinnen und Schüler, die am Verfahren teilnehmen. ");
    QList<int> anchors;
    for (int i = 0; i < paragraphs; ++i) {
        if (i > 0)
            c.insertBlock();
        if (i % 5 == 0)
            anchors << c.position();
        c.insertText(QStringLiteral("Absatz %1: ").arg(i + 1) + words.repeated(3));
    }
    if (!pictures)
        return;
    QImage picture(QSize(40, 30), QImage::Format_RGB32);
    picture.fill(Qt::darkGreen);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    picture.save(&buffer, "PNG");
    const QString name = doc.addImage(bytes);
    // 3 x 2 cm beside every fifth paragraph, 4 x 3 cm low on every page
    for (int anchor : anchors)
        doc.pageObjects << PageObject{name,         0,
                                      CmToTwips(6), CmToTwips(0.2),
                                      CmToTwips(3), CmToTwips(2),
                                      false,        Placement::ParagraphWrap,
                                      anchor};
    const PageObject everyPage{name,         0,     CmToTwips(12),      CmToTwips(20), CmToTwips(4),
                               CmToTwips(3), false, Placement::PageWrap};
    doc.pageObjects << everyPage;
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    InstallQuietMessageHandler();
    const QList<double> factors = FactorsFromArgs(argc, argv, {0.5, 1, 4, 16});
    const int repeat = qMax(1, ArgValue(argc, argv, "--repeat", "20").toInt());
    std::printf("%8s %6s %12s %12s %8s\n", "factor", "pages", "floor ms", "wrap ms", "ratio");
    double lastRatio = 0;
    for (double factor : factors) {
        const int paragraphs = qMax(5, int(std::lround(24 * factor)));
        Document plain, wrapped;
        Build(plain, paragraphs, false);
        Build(wrapped, paragraphs, true);
        PageLayout floorLayout(plain), wrapLayout(wrapped);
        std::vector<double> floorMs, wrapMs;
        // interleaved, so that the machine's other work falls on both alike
        for (int r = 0; r < repeat; ++r) {
            double t = CpuMs();
            plain.invalidateLayout();
            floorLayout.update();
            floorMs.push_back(CpuMs() - t);
            t = CpuMs();
            wrapped.invalidateLayout();
            wrapLayout.update();
            wrapMs.push_back(CpuMs() - t);
        }
        const double f = Median(floorMs), w = Median(wrapMs);
        lastRatio = f > 0 ? w / f : 0;
        std::printf("%8.2f %6d %12.2f %12.2f %8.2f\n", factor, wrapLayout.pageCount(), f, w, lastRatio);
    }
    std::printf("wrap over floor at the largest size: %.2f\n", lastRatio);
    return 0;
}
