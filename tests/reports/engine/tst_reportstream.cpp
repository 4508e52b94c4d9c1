// Streamed layout: pages leave the engine as soon as nothing can change them any more. What a
// reader sees must not depend on it: page totals per slip or per report, headers repeated on
// continuation pages, groups moved whole to the next page, label sheets, the PDF file, the
// workbook and the changes made in the preview.

#include "support/testsupport.h"

#include "reports/engine/reportengine.h"
#include "reports/engine/reportrender.h"
#include "reports/engine/reportxlsx.h"

#include <QtCore/QTemporaryDir>
#include <QtTest/QTest>

using namespace kxreport;

namespace {

std::unique_ptr<ReportTemplate> parse(const QString &body)
{
    const QString xml = QStringLiteral("<KornalisReport version=\"1\"><Page paper=\"custom\" width=\"100\" "
                                       "height=\"100\" marginLeft=\"10\" marginTop=\"10\" marginRight=\"10\" "
                                       "marginBottom=\"10\"/>") +
                        body + QStringLiteral("</KornalisReport>");
    QString err;
    auto t = ParseReportTemplate(xml.toUtf8(), QStringLiteral("stream.fr3"), &err);
    if (!t)
        qWarning("%s", qPrintable(err));
    return t;
}

// Pupils with their lent copies: one row per copy, sorted by pupil.
MemoryDataSource slipRows(const QList<int> &copiesPerPupil)
{
    MemoryDataSource ds({QStringLiteral("SID"), QStringLiteral("Name"), QStringLiteral("Titel")});
    for (int p = 0; p < copiesPerPupil.size(); ++p)
        for (int i = 1; i <= copiesPerPupil[p]; ++i)
            ds.addRow({p + 1, QStringLiteral("Kind %1").arg(p + 1), QStringLiteral("Titel %1").arg(i)});
    return ds;
}

// A loan slip: a group per pupil on pages of its own, numbered per pupil, the header repeated
// on every page; body 70 mm = header + six rows. The footer text is given by the test.
QString slipBands(const QString &footer)
{
    return QStringLiteral(R"(
        <Band name="GroupHeaderSchueler" type="groupHeader" height="10" dataBand="L"
              condition="&lt;L.SID&gt;" startNewPage="true" resetPageNumbers="true" repeatOnNewPage="true">
          <Text name="MemoSchueler" left="0" top="0" width="80" height="10">Leihschein [&lt;L.Name&gt;]</Text></Band>
        <Band name="L" type="masterData" height="10">
          <Text name="MemoTitel" left="0" top="0" width="80" height="10">[&lt;L.Titel&gt;]</Text></Band>
        <Band name="Fuss" type="pageFooter" height="10">
          <Text name="MemoSeite" left="0" top="0" width="80" height="10">%1</Text></Band>)")
        .arg(footer);
}

QString textOf(const PreparedPage &page, const QString &name)
{
    for (const PreparedItem &it : page.items)
        if (it.name == name)
            return it.text;
    return QString();
}

// Keeps the pages it gets and checks that they come in order, each once, complete.
class RecordingSink : public PageSink
{
public:
    bool addPage(PreparedPage &&page, QString *error) override
    {
        if (failAt == int(pages.size()) + 1) {
            *error = QStringLiteral("Der Drucker ist nicht bereit.");
            return false;
        }
        pages.push_back(std::move(page));
        return true;
    }
    std::vector<PreparedPage> pages;
    int failAt = 0;
};

} // namespace

class TestReportStream : public QObject
{
    Q_OBJECT

private slots:
    // Expected footers per pupil: "Seite n von m" where m is the pupil's own page count.
    void totalsPerSlipAreFilledInWhenTheSlipEnds_data()
    {
        QTest::addColumn<QList<int>>("copies");
        QTest::addColumn<QStringList>("footers");
        QTest::addColumn<QList<int>>("pupils"); // whose header each page shows
        QTest::newRow("one page each")
            << QList<int>{2, 3} << QStringList{"Seite 1 von 1", "Seite 1 von 1"} << QList<int>{1, 2};
        QTest::newRow("long slip between short ones")
            << QList<int>{1, 14, 2}
            << QStringList{"Seite 1 von 1", "Seite 1 von 3", "Seite 2 von 3", "Seite 3 von 3",
                           "Seite 1 von 1"}
            << QList<int>{1, 2, 2, 2, 3};
        QTest::newRow("last slip is the long one")
            << QList<int>{3, 7} << QStringList{"Seite 1 von 1", "Seite 1 von 2", "Seite 2 von 2"}
            << QList<int>{1, 2, 2};
    }

    void totalsPerSlipAreFilledInWhenTheSlipEnds()
    {
        QFETCH(QList<int>, copies);
        QFETCH(QStringList, footers);
        QFETCH(QList<int>, pupils);
        auto t = parse(slipBands(QStringLiteral("Seite [Page] von [TotalPages]")));
        QVERIFY(t);
        MemoryDataSource ds = slipRows(copies);
        ReportEngine engine(*t);
        engine.setDataSource(QStringLiteral("L"), &ds);
        RecordingSink sink;
        QString err;
        QVERIFY2(engine.run(sink, &err), qPrintable(err));
        QCOMPARE(engine.totalPagesMode(), TotalPagesMode::PerSection);
        QStringList seen, heads, expectedHeads;
        for (int p : pupils)
            expectedHeads << QStringLiteral("Leihschein Kind %1").arg(p);
        for (const PreparedPage &page : sink.pages) {
            seen << textOf(page, QStringLiteral("MemoSeite"));
            heads << textOf(page, QStringLiteral("MemoSchueler"));
            for (const PreparedItem &it : page.items) {
                for (const TextLine &line : it.lines)
                    QVERIFY2(!line.text.contains(QChar(0xFDD0)), qPrintable(it.name)); // no stand-in left
            }
        }
        QCOMPARE(seen, footers);
        QCOMPARE(heads, expectedHeads); // the header repeated on every page of its pupil
        QCOMPARE(engine.pageCount(), int(footers.size()));
        // only the slip being laid out waits for its total, never the whole report
        QVERIFY2(engine.peakHeldPages() <= 4, qPrintable(QString::number(engine.peakHeldPages())));
    }

    // A total that a calculation or condition uses cannot wait for the end of its section: a
    // first pass counts the pages (keeping none), the second prints them.
    void totalsInCalculationsAreCountedFirst_data()
    {
        QTest::addColumn<QString>("footer");
        QTest::addColumn<QStringList>("footers");
        QTest::newRow("condition on the last page")
            << QStringLiteral("[IIF(Page = TotalPages, 'Ende', 'weiter')]")
            << QStringList{"Ende", "weiter", "weiter", "Ende"};
        QTest::newRow("pages still to come") << QStringLiteral("noch [TotalPages - Page]")
                                             << QStringList{"noch 0", "noch 2", "noch 1", "noch 0"};
    }

    void totalsInCalculationsAreCountedFirst()
    {
        QFETCH(QString, footer);
        QFETCH(QStringList, footers);
        auto t = parse(slipBands(footer));
        QVERIFY(t);
        MemoryDataSource ds = slipRows({2, 14});
        ReportEngine engine(*t);
        engine.setDataSource(QStringLiteral("L"), &ds);
        RecordingSink sink;
        QString err;
        QVERIFY2(engine.run(sink, &err), qPrintable(err));
        QCOMPARE(engine.totalPagesMode(), TotalPagesMode::TwoPasses);
        QStringList seen;
        for (const PreparedPage &page : sink.pages)
            seen << textOf(page, QStringLiteral("MemoSeite"));
        QCOMPARE(seen, footers);
        QVERIFY(engine.peakHeldPages() <= 4);
    }

    // "Seite n von m" over a whole list without groups: counted first, then streamed; the
    // pages never pile up in the engine.
    void longListStreamsWithItsTotal()
    {
        auto t = parse(QStringLiteral(R"(
            <Band name="L" type="masterData" height="10">
              <Text name="MemoTitel" left="0" top="0" width="80" height="10">[&lt;L.Titel&gt;]</Text></Band>
            <Band name="Fuss" type="pageFooter" height="10">
              <Text name="MemoSeite" left="0" top="0" width="80" height="10">Seite [Page] von [TotalPages]</Text></Band>)"));
        QVERIFY(t);
        MemoryDataSource ds = slipRows({700}); // seven rows a page: 100 pages
        ReportEngine engine(*t);
        engine.setDataSource(QStringLiteral("L"), &ds);
        RecordingSink sink;
        QString err;
        QVERIFY2(engine.run(sink, &err), qPrintable(err));
        QCOMPARE(engine.totalPagesMode(), TotalPagesMode::TwoPasses);
        QCOMPARE(int(sink.pages.size()), 100);
        QCOMPARE(textOf(sink.pages[0], QStringLiteral("MemoSeite")), QStringLiteral("Seite 1 von 100"));
        QCOMPARE(textOf(sink.pages[99], QStringLiteral("MemoSeite")), QStringLiteral("Seite 100 von 100"));
        QVERIFY2(engine.peakHeldPages() <= 2, qPrintable(QString::number(engine.peakHeldPages())));
    }

    // A group that is kept together goes back to its start and moves to the next page; the
    // page it left must not have been handed on before.
    void groupKeptTogetherMovesAfterItsStartWasLaidOut()
    {
        auto t = parse(QStringLiteral(R"(
            <Band name="GK" type="groupHeader" height="10" dataBand="L" condition="&lt;L.SID&gt;" keepTogether="true" repeatOnNewPage="true">
              <Text name="MemoName" left="0" top="0" width="80" height="10">[&lt;L.Name&gt;]</Text></Band>
            <Band name="L" type="masterData" height="10">
              <Text name="MemoTitel" left="0" top="0" width="80" height="10">[&lt;L.Titel&gt;]</Text></Band>)"));
        QVERIFY(t);
        // 80 mm a page. Kind 1: 40 mm; Kind 2 needs 50 mm and moves whole to page 2; Kind 3
        // needs more than a page, starts on page 3 and continues under its repeated header.
        MemoryDataSource ds = slipRows({3, 4, 9});
        ReportEngine engine(*t);
        engine.setDataSource(QStringLiteral("L"), &ds);
        RecordingSink sink;
        QString err;
        QVERIFY2(engine.run(sink, &err), qPrintable(err));
        QCOMPARE(int(sink.pages.size()), 4);
        auto names = [&](int p) {
            QStringList out;
            for (const PreparedItem &it : sink.pages[size_t(p)].items)
                if (it.name == QLatin1String("MemoName"))
                    out << it.text;
            return out;
        };
        QCOMPARE(names(0), QStringList{"Kind 1"});
        QCOMPARE(int(sink.pages[0].items.size()), 4);
        QCOMPARE(names(1), QStringList{"Kind 2"});
        QCOMPARE(int(sink.pages[1].items.size()), 5);
        QCOMPARE(names(2), QStringList{"Kind 3"});
        QCOMPARE(names(3), QStringList{"Kind 3"}); // repeated above the rest of its rows
        QCOMPARE(int(sink.pages[3].items.size()), 1 + 2);
    }

    void labelSheetsStreamSheetBySheet()
    {
        auto t = parse(QStringLiteral(R"(
            <Band name="Etiketten" type="masterData" height="20">
              <Labels columns="2" rows="4" width="40" height="20" gapX="0" gapY="0" left="10" top="10" order="across"/>
              <Text name="MemoNr" left="1" top="1" width="30" height="6">Nr. [&lt;Etiketten.Titel&gt;]</Text></Band>
            <Band name="Fuss" type="pageFooter" height="5">
              <Text name="MemoSeite" left="0" top="0" width="80" height="5">Bogen [Page] von [TotalPages]</Text></Band>)"));
        QVERIFY(t);
        MemoryDataSource ds = slipRows({20}); // 8 labels a sheet: 3 sheets
        ReportEngine engine(*t);
        engine.setDataSource(QStringLiteral("Etiketten"), &ds);
        engine.setFirstLabel(2);
        RecordingSink sink;
        QString err;
        QVERIFY2(engine.run(sink, &err), qPrintable(err));
        QCOMPARE(int(sink.pages.size()), 3);
        QStringList labels;
        for (const PreparedPage &page : sink.pages)
            for (const PreparedItem &it : page.items)
                if (it.name == QLatin1String("MemoNr"))
                    labels << it.text;
        QCOMPARE(labels.size(), 20);
        QCOMPARE(labels.first(), QStringLiteral("Nr. Titel 1"));
        QCOMPARE(labels.last(), QStringLiteral("Nr. Titel 20"));
        QCOMPARE(textOf(sink.pages[2], QStringLiteral("MemoSeite")), QStringLiteral("Bogen 3 von 3"));
        // the first sheet starts at its third label
        const PreparedItem *first = nullptr;
        for (const PreparedItem &it : sink.pages[0].items)
            if (it.name == QLatin1String("MemoNr") && !first)
                first = &it;
        QVERIFY(first);
        QCOMPARE(first->rect.topLeft(), QPointF(11, 31));
    }

    // A sink that fails stops the run with its own message; the pages before stay with it.
    void failingSinkStopsTheRun()
    {
        auto t = parse(slipBands(QStringLiteral("Seite [Page] von [TotalPages]")));
        QVERIFY(t);
        MemoryDataSource ds = slipRows({1, 1, 1, 1, 1});
        ReportEngine engine(*t);
        engine.setDataSource(QStringLiteral("L"), &ds);
        RecordingSink sink;
        sink.failAt = 3;
        QString err;
        QVERIFY(!engine.run(sink, &err));
        QCOMPARE(err, QStringLiteral("Der Drucker ist nicht bereit."));
        QCOMPARE(int(sink.pages.size()), 2);
    }

    void streamedPdfHasEveryPage()
    {
        auto t = parse(slipBands(QStringLiteral("Seite [Page] von [TotalPages]")));
        QVERIFY(t);
        MemoryDataSource ds = slipRows({1, 14, 2});
        ReportEngine engine(*t);
        engine.setDataSource(QStringLiteral("L"), &ds);
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("Leihscheine.pdf"));
        PdfPageSink pdf(file, QStringLiteral("Leihschein"), QStringLiteral("QVS Kornalis"));
        QString err;
        QVERIFY2(engine.run(pdf, &err), qPrintable(err));
        QVERIFY(!QFile::exists(file)); // nothing appears before the file is complete
        QVERIFY2(pdf.finish(&err), qPrintable(err));
        QFile f(file);
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QByteArray bytes = f.readAll();
        QVERIFY(bytes.startsWith("%PDF-1.6"));
        QCOMPARE(bytes.count("/Type /Page\n") + bytes.count("/Type /Page\r") + bytes.count("/Type /Page "),
                 qsizetype(5));
    }

    // A run that fails half-way leaves the PDF file that was there before.
    void abandonedPdfKeepsTheOldFile()
    {
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("Liste.pdf"));
        {
            QFile old(file);
            QVERIFY(old.open(QIODevice::WriteOnly));
            old.write("alte Liste");
        }
        auto t = parse(slipBands(QStringLiteral("Seite [Page] von [TotalPages]")) +
                       QStringLiteral(R"(<Band name="Summe" type="reportSummary" height="5">
                         <Text name="MemoFehler" left="0" top="0" width="80" height="5">[1 div 0]</Text></Band>)"));
        QVERIFY(t);
        MemoryDataSource ds = slipRows({3, 3});
        ReportEngine engine(*t);
        engine.setDataSource(QStringLiteral("L"), &ds);
        QString err;
        {
            PdfPageSink pdf(file, QStringLiteral("Liste"), QStringLiteral("QVS Kornalis"));
            QVERIFY(!engine.run(pdf, &err));
            QVERIFY2(err.contains(QStringLiteral("MemoFehler")), qPrintable(err));
        }
        QFile f(file);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), QByteArray("alte Liste"));
    }

    void unwritablePdfSinkNamesTheFile()
    {
        PdfPageSink pdf(QStringLiteral("/nonexistent-folder/Leihscheine.pdf"), QStringLiteral("t"),
                        QStringLiteral("c"));
        auto t = parse(slipBands(QStringLiteral("Seite [Page]")));
        QVERIFY(t);
        MemoryDataSource ds = slipRows({1});
        ReportEngine engine(*t);
        engine.setDataSource(QStringLiteral("L"), &ds);
        QString err;
        QVERIFY(!engine.run(pdf, &err));
        QVERIFY2(err.contains(QStringLiteral("„Leihscheine.pdf“")), qPrintable(err));
    }

    // The workbook of a report whose totals were filled in after each slip shows the totals.
    void workbookShowsTotalsOfEachSlip()
    {
        auto t = parse(slipBands(QStringLiteral("Seite [Page] von [TotalPages]")));
        QVERIFY(t);
        MemoryDataSource ds = slipRows({1, 14});
        ReportEngine engine(*t);
        engine.setDataSource(QStringLiteral("L"), &ds);
        QString err;
        auto rep = engine.prepare(&err);
        QVERIFY2(rep, qPrintable(err));
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("Leihscheine.xlsx"));
        QVERIFY2(ExportXlsx(*rep, file, &err), qPrintable(err));
        const QString strings = QString::fromUtf8(kxtest::readZipEntry(file, "xl/sharedStrings.xml"));
        QVERIFY(strings.contains(QStringLiteral("Seite 1 von 1")));
        QVERIFY(strings.contains(QStringLiteral("Seite 3 von 3")));
        QVERIFY(!strings.contains(QChar(0xFDD0)));
    }

    // The preview changes prepared pages after layout: the texts it edits hold the totals.
    void previewEditsSeeTheFilledInTotals()
    {
        auto t = parse(slipBands(QStringLiteral("Seite [Page] von [TotalPages]")));
        QVERIFY(t);
        MemoryDataSource ds = slipRows({14, 1});
        ReportEngine engine(*t);
        engine.setDataSource(QStringLiteral("L"), &ds);
        QString err;
        auto rep = engine.prepare(&err);
        QVERIFY2(rep, qPrintable(err));
        QCOMPARE(rep->pageCount(), 4);
        const std::vector<int> footer = rep->findItems(1, QStringLiteral("MemoSeite"));
        QCOMPARE(footer.size(), size_t(1));
        const PreparedItem &it = rep->pages[1].items[size_t(footer[0])];
        QCOMPARE(it.text, QStringLiteral("Seite 2 von 3"));
        QCOMPARE(int(it.lines.size()), 1);
        QCOMPARE(it.lines[0].text, QStringLiteral("Seite 2 von 3"));
        QCOMPARE(rep->hitTest(1, it.rect.center()), footer[0]);
        QVERIFY(rep->setItemText(1, footer[0], QStringLiteral("Seite 2 (Kopie)")));
        QVERIFY(rep->deletePage(0));
        QCOMPARE(rep->pageCount(), 3);
        QCOMPARE(textOf(rep->pages[0], QStringLiteral("MemoSeite")), QStringLiteral("Seite 2 (Kopie)"));
        QCOMPARE(textOf(rep->pages[2], QStringLiteral("MemoSeite")), QStringLiteral("Seite 1 von 1"));
    }
};

QTEST_MAIN(TestReportStream)
#include "tst_reportstream.moc"
