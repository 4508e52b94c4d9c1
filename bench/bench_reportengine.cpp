// Report engine benchmark: 800 two-page loan slips (master: pupils, detail: their copies
// fed per pupil through the detail callback; two barcodes per slip; "Seite x von y" per
// slip, filled in as each slip ends) laid out and streamed into one PDF file.
// Prints pages per second and the peak memory of the process.
//
//   cmake --build build/default --target bench_reportengine && build/default/bench/bench_reportengine [slips]
//   [--png FILE]  also writes the first page as an image, to look at

#include "reports/engine/reportengine.h"
#include "reports/engine/reportrender.h"

#include <QtCore/QElapsedTimer>
#include <QtCore/QTemporaryDir>
#include <QtGui/QGuiApplication>

#include <sys/resource.h>

#include <cstdio>

using namespace kxreport;

namespace {

const char *const kSlip = R"(<KornalisReport version="1" name="Leihschein">
  <Page paper="A4" marginLeft="15" marginTop="12" marginRight="12" marginBottom="12"/>
  <Band name="GroupHeaderSchueler" type="groupHeader" height="52" dataBand="Schueler" condition="&lt;Schueler.ID&gt;"
        startNewPage="true" resetPageNumbers="true">
    <Text name="MemoSchule" left="0" top="0" width="100" height="22" fontSize="9">[Leihschein.Schulstempel]</Text>
    <Text name="MemoTitel" left="0" top="24" width="120" height="9" fontSize="16" bold="true">Leihschein [Leihschein.Schuljahr]</Text>
    <Barcode name="BarcodeS" left="128" top="0" width="55" height="16" field="BarcodeS"/>
    <Text name="MemoName" left="0" top="36" width="120" height="6" fontSize="11" bold="true">[&lt;Schueler.Name&gt;], [&lt;Schueler.Vorname&gt;]</Text>
    <Text name="MemoKlasse" left="128" top="36" width="55" height="6" align="right">Klasse [&lt;Schueler.Klasse&gt;]</Text>
    <Line left="0" top="50" width="183" height="0" penWidth="0.3"/>
  </Band>
  <Band name="Schueler" type="masterData" height="1"/>
  <Band name="KopfTitel" type="dataHeader" height="7" dataBand="Lernmittel" repeatOnNewPage="true">
    <Text left="0" top="0" width="12" height="7" bold="true" frame="bottom">Nr.</Text>
    <Text left="12" top="0" width="120" height="7" bold="true" frame="bottom">Titel</Text>
    <Text left="132" top="0" width="25" height="7" bold="true" frame="bottom">Exemplar</Text>
    <Text left="157" top="0" width="26" height="7" bold="true" align="right" frame="bottom">Leihpreis</Text>
  </Band>
  <Band name="Lernmittel" type="detailData" height="7" master="Schueler" stretch="true">
    <Text name="MemoNr" left="0" top="0" width="12" height="7">[Line#]</Text>
    <Text name="MemoTitelangabe" left="12" top="0" width="120" height="7" stretch="true">[&lt;Lernmittel.Titel&gt;]</Text>
    <Text name="MemoLMNr" left="132" top="0" width="25" height="7">[&lt;Lernmittel.LMNr&gt;]</Text>
    <Text name="MemoPreis" left="157" top="0" width="26" height="7" align="right" format="money">[Money(&lt;Lernmittel.Leihpreis&gt;)]</Text>
  </Band>
  <Band name="FussTitel" type="dataFooter" height="34" dataBand="Lernmittel">
    <Line left="0" top="1" width="183" height="0" penWidth="0.3"/>
    <Text name="MemoSumme" left="100" top="2" width="83" height="6" align="right" bold="true">Summe: [FormatMoney(SUM(Money(&lt;Lernmittel.Leihpreis&gt;)))]</Text>
    <Text name="MemoHinweis" left="0" top="10" width="120" height="12" fontSize="8">Die Lernmittel sind pfleglich zu behandeln und bis zum [Leihschein.Rueckgabedatum] zurückzugeben.</Text>
    <Barcode name="BarcodeRueckgabe" left="128" top="10" width="55" height="16" field="BarcodeS" dataSet="Schueler"/>
    <Text left="0" top="26" width="80" height="6" frame="top">Unterschrift</Text>
  </Band>
  <Band name="Fuss" type="pageFooter" height="6">
    <Text name="MemoSeite" left="0" top="0" width="183" height="6" align="center" fontSize="8">Seite [Page] von [TotalPages]</Text>
  </Band>
</KornalisReport>)";

long peakKb()
{
    rusage ru{};
    getrusage(RUSAGE_SELF, &ru);
    return ru.ru_maxrss;
}

} // namespace

int main(int argc, char **argv)
{
    // Set before QGuiApplication is built, so the run needs no display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    int slips = 800;
    QString png;
    // "--png FILE" takes the next argument. Any other argument goes through atoi and is raised to
    // at least 1, so "abc" or a trailing "--png" gives 1 slip.
    for (int i = 1; i < argc; ++i) {
        if (QByteArray(argv[i]) == "--png" && i + 1 < argc)
            png = QString::fromLocal8Bit(argv[++i]);
        else
            slips = std::max(1, atoi(argv[i]));
    }
    // 36 detail rows per pupil, which the comment ties to two pages per slip.
    const int copiesPerSlip = 36; // two pages per slip

    QString err;
    auto tmpl = ParseReportTemplate(QByteArray(kSlip), QStringLiteral("Leihschein.fr3"), &err);
    if (!tmpl) {
        std::fprintf(stderr, "%s\n", qPrintable(err));
        return 1;
    }
    // Example for i = 7: Klasse is 5+7%6 = 6 with 'a'+7%4 = 'd', giving "6d", and BarcodeS is
    // "307" plus 7 padded to six digits, "307000007".
    MemoryDataSource pupils({QStringLiteral("ID"), QStringLiteral("Name"), QStringLiteral("Vorname"),
                             QStringLiteral("Klasse"), QStringLiteral("BarcodeS")});
    for (int i = 1; i <= slips; ++i)
        pupils.addRow({i, QStringLiteral("Mustermann-%1").arg(i), QStringLiteral("Erika"),
                       QStringLiteral("%1%2").arg(5 + i % 6).arg(QChar('a' + i % 4)),
                       QStringLiteral("307%1").arg(i, 6, 10, QLatin1Char('0'))});
    MemoryDataSource copies({QStringLiteral("Titel"), QStringLiteral("LMNr"), QStringLiteral("Leihpreis")});

    ReportEngine engine(*tmpl);
    engine.setDataSource(QStringLiteral("Schueler"), &pupils);
    engine.setDataSource(QStringLiteral("Lernmittel"), &copies);
    // Reads the ID from the pupils source's current row, so it relies on that source being on the
    // slip's master row when the engine calls it. Each call replaces all rows of copies, e.g.
    // pupil 7, copy 3 gets LMNr 703, Leihpreis "4.50" and edition 8 in the title.
    engine.setDetailFeeder([&](const QString &) {
        const int sid = pupils.value(QStringLiteral("ID")).toInt();
        QList<QVariantList> rows;
        for (int c = 0; c < copiesPerSlip; ++c)
            rows.append(
                {QStringLiteral("Mathematik Neue Wege %1 - Schülerbuch, Verlag Westermann").arg(c + 5),
                 sid * 100 + c, QStringLiteral("%1.50").arg(1 + c % 7)});
        copies.setRows(rows);
    });
    // Answers only the three Leihschein variables; any other name returns nullopt and is left to
    // the engine.
    engine.setVariableResolver([](const QString &name) -> std::optional<Value> {
        if (name == QLatin1String("Leihschein.Schulstempel"))
            return Value::text(
                QStringLiteral("Gymnasium am Stadtpark\r\nSchulstraße 1\r\n12345 Musterstadt"));
        if (name == QLatin1String("Leihschein.Schuljahr"))
            return Value::text(QStringLiteral("2025/2026"));
        if (name == QLatin1String("Leihschein.Rueckgabedatum"))
            return Value::text(QStringLiteral("15.07.2026"));
        return std::nullopt;
    });

    // Started before the folder and the sinks are made, so totalMs covers setup, layout, painting
    // and finishing the PDF.
    QElapsedTimer timer;
    timer.start();
    // The folder and the PDF in it are removed when dir goes out of scope, so the PDF size is read
    // before main returns.
    QTemporaryDir dir;
    const QString pdf = dir.filePath(QStringLiteral("Leihscheine.pdf"));
    // streamed: each page goes into the PDF file once it is final
    // the floor: painting the finished pages into the PDF file, timed page by page
    struct FirstPage : PageSink
    {
        // Every page passes through this wrapper to the PDF sink, and the time spent in each paint
        // is added up.
        PdfPageSink &out;
        QImage image;
        bool keepImage = false;
        // Sum over all pages of the nanoseconds spent inside out.paint.
        qint64 paintNs = 0;
        explicit FirstPage(PdfPageSink &o) : out(o) {}
        bool addPage(PreparedPage &&page, QString *error) override
        {
            // pageCount is still 0 only before the first page is painted, so just the first page
            // is rendered, at scale 6. This happens before the paint timer starts: it counts in
            // totalMs but not in paintNs.
            if (keepImage && out.pageCount() == 0)
                image = RenderPageImage(page, 6);
            QElapsedTimer paint;
            paint.start();
            const bool ok = out.paint(page, error);
            paintNs += paint.nsecsElapsed();
            return ok;
        }
    };
    PdfPageSink out(pdf, QStringLiteral("Leihschein"), QStringLiteral("QVS Kornalis"));
    FirstPage sink(out);
    sink.keepImage = !png.isEmpty();
    // finish is called only when run succeeded; either failure leaves its message in err.
    if (!engine.run(sink, &err) || !out.finish(&err)) {
        std::fprintf(stderr, "%s\n", qPrintable(err));
        return 1;
    }
    const qint64 totalMs = timer.elapsed();
    const int pages = engine.pageCount();
    std::printf("slips: %d, pages: %d, barcodes per slip: 2\n", slips, pages);
    std::printf("layout and PDF, streamed: %lld ms; totals %s; at most %d pages held at once\n",
                static_cast<long long>(totalMs),
                engine.totalPagesMode() == TotalPagesMode::PerSection ? "filled in per slip" : "counted first",
                engine.peakHeldPages());
    // E.g. 1600 pages in 4000 ms gives 400.0. A zero elapsed time prints 0.0 instead of dividing.
    std::printf("pages per second: %.1f\n", totalMs > 0 ? pages * 1000.0 / totalMs : 0.0);
    // Whole KiB, truncated by integer division.
    std::printf("PDF size: %lld KiB\n", QFileInfo(pdf).size() / 1024);
    // ru_maxrss is in kilobytes on Linux, so this prints whole MiB.
    std::printf("peak memory: %ld MiB\n", peakKb() / 1024);
    // Saved after totalMs was read, so encoding the image is not timed.
    if (!png.isEmpty())
        sink.image.save(png);
    // E.g. 4000 ms in all with 1000 ms painting gives 4.00: layout and the rest cost three times
    // the painting. It prints 0 when nothing was painted.
    const double paintMs = double(sink.paintNs) / 1.0e6;
    std::printf("ratio layout and PDF / painting the PDF alone: %.2f (%.0f of %lld ms painting)\n",
                paintMs > 0 ? double(totalMs) / paintMs : 0.0, paintMs, static_cast<long long>(totalMs));
    return 0;
}
