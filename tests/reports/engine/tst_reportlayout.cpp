// Layout of report templates into prepared pages: pages, headers and footers, page
// numbers, groups, master/detail, stretching, keep-together, label sheets, aggregates, and
// the changes the preview makes to prepared pages.

#include "reports/engine/reportengine.h"
#include "reports/engine/reporttext.h"

#include <QtTest/QTest>

using namespace kxreport;

namespace {

// Wraps a band list in a report root. When no page is given it adds a 100 x 100 mm custom page
// with 10 mm margins on every side, which leaves the 80 x 80 mm body most tests reckon with. It
// returns null when parsing fails and logs the parser's message, so each caller checks the result
// with QVERIFY before using it.
std::unique_ptr<ReportTemplate> parse(const QString &body, const QString &page = QString())
{
    const QString xml =
        QStringLiteral("<KornalisReport version=\"1\">") +
        (page.isEmpty() ? QStringLiteral("<Page paper=\"custom\" width=\"100\" height=\"100\" "
                                         "marginLeft=\"10\" marginTop=\"10\" marginRight=\"10\" "
                                         "marginBottom=\"10\"/>")
                        : page) +
        body + QStringLiteral("</KornalisReport>");
    QString err;
    // The file name passed with the bytes only labels the parse. err receives the parser's message
    // when t comes back null.
    auto t = ParseReportTemplate(xml.toUtf8(), QStringLiteral("test.fr3"), &err);
    if (!t)
        qWarning("%s", qPrintable(err));
    return t;
}

// Texts of a page in reading order (top, then left).
QStringList pageTexts(const PreparedPage &page)
{
    // Only text items are collected, so lines, rects, barcodes and check boxes never appear in the
    // lists the tests compare.
    std::vector<const PreparedItem *> items;
    for (const PreparedItem &it : page.items)
        if (it.kind == PreparedItem::Kind::Text)
            items.push_back(&it);
    // Tops within 0.01 mm count as one row and are then ordered left to right. stable_sort keeps
    // the page's own item order for items at the same spot. Example: a 10 mm row with "1. Titel 1"
    // at left 10 and its price at left 60 yields the title first.
    std::stable_sort(items.begin(), items.end(), [](const PreparedItem *a, const PreparedItem *b) {
        if (qAbs(a->rect.top() - b->rect.top()) > 0.01)
            return a->rect.top() < b->rect.top();
        return a->rect.left() < b->rect.left();
    });
    QStringList out;
    for (const PreparedItem *it : items)
        out << it->text;
    return out;
}

// Returns the nth item, counted from 0, whose name matches exactly. nth is decremented only on a
// match, so nth = 1 skips the first match and returns the second. Returns null when there are
// fewer matches, which the tests catch with QVERIFY.
const PreparedItem *item(const PreparedPage &page, const QString &name, int nth = 0)
{
    for (const PreparedItem &it : page.items)
        if (it.name == name && nth-- == 0)
            return &it;
    return nullptr;
}

// Calls prepare and logs its error text on failure. The null result is returned, so the caller's
// QVERIFY fails with the message already printed.
std::unique_ptr<PreparedReport> run(ReportEngine &engine)
{
    QString err;
    auto rep = engine.prepare(&err);
    if (!rep)
        qWarning("prepare: %s", qPrintable(err));
    return rep;
}

// Builds rows Nr = 1..n with Betrag = Nr / 2; for example, n = 3 gives (1, 0.5), (2, 1), (3, 1.5).
// The aggregate and page-count tests rely on these values.
MemoryDataSource numbers(int n)
{
    MemoryDataSource ds({QStringLiteral("Nr"), QStringLiteral("Betrag")});
    for (int i = 1; i <= n; ++i)
        ds.addRow({i, double(i) / 2});
    return ds;
}

// Pupils with their lent copies: one row per copy, sorted by pupil.
MemoryDataSource slipRows(const QList<QPair<QString, int>> &pupils)
{
    MemoryDataSource ds({QStringLiteral("SID"), QStringLiteral("Name"), QStringLiteral("Titel"),
                         QStringLiteral("Leihpreis")});
    // Each pupil gets the next SID starting at 101, so a group condition on SID changes exactly
    // when the pupil changes. Leihpreis is the string "i.25", e.g. "1.25" for the first copy, and
    // the templates turn it into money with Money().
    int sid = 100;
    for (const auto &p : pupils) {
        ++sid;
        for (int i = 1; i <= p.second; ++i)
            ds.addRow({sid, p.first, QStringLiteral("Titel %1").arg(i), QStringLiteral("%1.25").arg(i)});
    }
    return ds;
}

} // namespace

// Each private slot lays out a small template from parse against an in-memory data source, then
// checks the prepared pages, texts, positions or warnings. Each _data slot feeds the slot of the
// same name, one row per run.
class TestReportLayout : public QObject
{
    Q_OBJECT

    // A loan slip: one group per pupil on pages of its own, numbered per pupil, the header
    // repeated on every page of the pupil, the count and sum in the group footer.
    static std::unique_ptr<ReportTemplate> slipTemplate()
    {
        // With the 10 mm page footer the body is 70 mm: the group header plus six 10 mm rows. Page
        // numbers restart with each pupil and TotalPages counts only that pupil's pages, as the
        // next two tests check.
        return parse(QStringLiteral(R"(
            <Band name="GroupHeaderSchueler" type="groupHeader" height="10" dataBand="Lernmittel"
                  condition="&lt;Lernmittel.SID&gt;" startNewPage="true" resetPageNumbers="true" repeatOnNewPage="true">
              <Text name="MemoSchueler" left="0" top="0" width="80" height="10">Leihschein [&lt;Lernmittel.Name&gt;]</Text></Band>
            <Band name="Lernmittel" type="masterData" height="10">
              <Text name="MemoTitel" left="0" top="0" width="50" height="10">[Line#]. [&lt;Lernmittel.Titel&gt;]</Text>
              <Text name="MemoPreis" left="50" top="0" width="30" height="10" align="right" format="money">[Money(&lt;Lernmittel.Leihpreis&gt;)]</Text></Band>
            <Band name="GroupFooterSchueler" type="groupFooter" height="10" group="GroupHeaderSchueler">
              <Text name="MemoSumme" left="0" top="0" width="80" height="10">[COUNT()] Titel, [SUM(Money(&lt;Lernmittel.Leihpreis&gt;))]</Text></Band>
            <Band name="Fuss" type="pageFooter" height="10">
              <Text name="MemoSeite" left="0" top="0" width="80" height="10">Seite [Page] von [TotalPages]</Text></Band>)"));
    }

private slots:
    void listSpansPagesWithHeaderFooterAndPageNumbers()
    {
        auto t = parse(QStringLiteral(R"(
            <Band name="Kopf" type="pageHeader" height="10">
              <Text name="MemoKopf" left="0" top="0" width="80" height="10">Liste</Text></Band>
            <Band name="Liste" type="masterData" height="10">
              <Text name="MemoNr" left="0" top="0" width="30" height="10">Zeile [&lt;Liste.Nr&gt;]</Text></Band>
            <Band name="Fuss" type="pageFooter" height="10">
              <Text name="MemoSeite" left="0" top="0" width="80" height="10">Seite [Page] von [TotalPages]</Text></Band>)"));
        QVERIFY(t);
        MemoryDataSource ds = numbers(25);
        ReportEngine engine(*t);
        engine.setDataSource(QStringLiteral("Liste"), &ds);
        auto rep = run(engine);
        QVERIFY(rep);
        // 100 mm page, 10 mm margins, 10 mm header and footer: six 10 mm rows per page
        QCOMPARE(rep->pageCount(), 5);
        // At six rows per page, four full pages hold 24 rows and row 25 goes to page 5, so page p
        // opens with row p * 6 + 1; for example, page 2 starts with "Zeile 13".
        for (int p = 0; p < 5; ++p) {
            const QStringList texts = pageTexts(rep->pages[p]);
            QCOMPARE(texts.first(), QStringLiteral("Liste"));
            QCOMPARE(texts.last(), QStringLiteral("Seite %1 von 5").arg(p + 1));
            QCOMPARE(texts.at(1), QStringLiteral("Zeile %1").arg(p * 6 + 1));
            // The footer's top is page height minus bottom margin minus footer height, 100 - 10 -
            // 10 = 80 mm. This holds even on page 5, where a single row leaves most of the body
            // empty.
            const PreparedItem *footer = item(rep->pages[p], QStringLiteral("MemoSeite"));
            QVERIFY(footer);
            QCOMPARE(footer->rect.top(), 80.0); // at the bottom margin, not after the rows
        }
        QCOMPARE(pageTexts(rep->pages[4]).size(), 3); // header, row 25, footer
    }

    void groupPerPupilStartsPagesAndCountsPagesPerGroup()
    {
        auto t = slipTemplate();
        QVERIFY(t);
        // body: 100 - 20 margins - 10 footer = 70 mm: header + at most six rows per page
        MemoryDataSource ds =
            slipRows({{QStringLiteral("Adam"), 2}, {QStringLiteral("Berta"), 8}, {QStringLiteral("Cem"), 1}});
        ReportEngine engine(*t);
        engine.setDataSource(QStringLiteral("Lernmittel"), &ds);
        auto rep = run(engine);
        QVERIFY(rep);
        // Adam needs header, two rows and footer (40 mm) on one page. Berta's header plus six rows
        // fill 70 mm, so her last two rows and footer spill onto a second page. Cem takes one
        // page, making four in all.
        QCOMPARE(rep->pageCount(), 4);
        // Prices print in German money format, with a decimal comma and a non-breaking space
        // before the euro sign. Adam's sum is 1.25 + 2.25 = 3.50.
        QCOMPARE(pageTexts(rep->pages[0]),
                 QStringList({QStringLiteral("Leihschein Adam"), QStringLiteral("1. Titel 1"),
                              QStringLiteral("1,25\u00A0€"), QStringLiteral("2. Titel 2"),
                              QStringLiteral("2,25\u00A0€"), QStringLiteral("2 Titel, 3,50\u00A0€"),
                              QStringLiteral("Seite 1 von 1")}));
        // Berta needs two pages; her header repeats and her page numbers run 1..2 of 2
        const QStringList b1 = pageTexts(rep->pages[1]);
        const QStringList b2 = pageTexts(rep->pages[2]);
        QCOMPARE(b1.first(), QStringLiteral("Leihschein Berta"));
        QCOMPARE(b1.last(), QStringLiteral("Seite 1 von 2"));
        QCOMPARE(b2.first(), QStringLiteral("Leihschein Berta"));
        // Line# keeps counting through the group across the page break, so Berta's second page
        // resumes at 7, not 1.
        QCOMPARE(b2.at(1), QStringLiteral("7. Titel 7"));
        QVERIFY(b2.contains(QStringLiteral("8 Titel, 38,00\u00A0€"))); // 1.25 + ... + 8.25
        QCOMPARE(b2.last(), QStringLiteral("Seite 2 von 2"));
        QCOMPARE(pageTexts(rep->pages[3]).last(), QStringLiteral("Seite 1 von 1"));
        QVERIFY(pageTexts(rep->pages[3]).contains(QStringLiteral("1 Titel, 1,25\u00A0€")));
    }

    void groupFooterOnAPageOfItsOwnKeepsTheRepeatedHeader()
    {
        auto t = slipTemplate();
        QVERIFY(t);
        // Dora's header and six rows fill her first page; her footer continues on a second
        // page, which must still say whose slip it is
        MemoryDataSource ds = slipRows({{QStringLiteral("Dora"), 6}, {QStringLiteral("Emil"), 1}});
        ReportEngine engine(*t);
        engine.setDataSource(QStringLiteral("Lernmittel"), &ds);
        auto rep = run(engine);
        QVERIFY(rep);
        // Dora's six copies sum to 1.25 + 2.25 + ... + 6.25 = 21 + 1.50 = 22.50. Only her footer
        // goes to page 2, and Emil starts page 3 because the group header starts a new page.
        QCOMPARE(rep->pageCount(), 3);
        QCOMPARE(pageTexts(rep->pages[1]),
                 QStringList({QStringLiteral("Leihschein Dora"), QStringLiteral("6 Titel, 22,50\u00A0€"),
                              QStringLiteral("Seite 2 von 2")}));
        QCOMPARE(pageTexts(rep->pages[2]).first(), QStringLiteral("Leihschein Emil"));
    }

    void groupFootersSeeTheLastRowOfTheirGroup()
    {
        // The header and data bands have no objects, so only the footer prints. The expected texts
        // show the footer is evaluated while the source still stands on the group's last row:
        // Titel 2 for Adam's two copies and Titel 3 for Berta's three.
        auto t = parse(QStringLiteral(R"(
            <Band name="GK" type="groupHeader" height="5" dataBand="L" condition="&lt;L.Name&gt;"/>
            <Band name="L" type="masterData" height="5"/>
            <Band name="GF" type="groupFooter" height="5" group="GK">
              <Text name="MemoEnde" left="0" top="0" width="80" height="5">Ende [&lt;L.Name&gt;] [&lt;L.Titel&gt;]</Text></Band>)"));
        QVERIFY(t);
        MemoryDataSource ds = slipRows({{QStringLiteral("Adam"), 2}, {QStringLiteral("Berta"), 3}});
        ReportEngine engine(*t);
        engine.setDataSource(QStringLiteral("L"), &ds);
        auto rep = run(engine);
        QVERIFY(rep);
        // Both 5 mm footers fit the 80 mm body with nothing else printed, so page 0 holds exactly
        // these two texts.
        QCOMPARE(pageTexts(rep->pages[0]),
                 QStringList({QStringLiteral("Ende Adam Titel 2"), QStringLiteral("Ende Berta Titel 3")}));
    }

    void runnerReplacesGroupConditionAndHidesObject()
    {
        auto t = parse(QStringLiteral(R"(
            <Band name="GroupHeaderKlasse" type="groupHeader" height="5" dataBand="Schueler" condition="&lt;Schueler.Klasse&gt;">
              <Text name="MemoKlasse" left="0" top="0" width="40" height="5">Klasse [&lt;Schueler.Klasse&gt;]</Text>
              <Text name="MemoGruppe" left="40" top="0" width="40" height="5">Gruppe</Text></Band>
            <Band name="Schueler" type="masterData" height="5"/>)"));
        QVERIFY(t);
        // Three rows with three different classes change the original condition three times, so
        // three group headers print, each with one "Gruppe".
        MemoryDataSource ds({QStringLiteral("Klasse"), QStringLiteral("Anmeldung")});
        ds.addRow({QStringLiteral("5a"), true});
        ds.addRow({QStringLiteral("5b"), true});
        ds.addRow({QStringLiteral("6a"), false});
        {
            // The inner block runs the unchanged template before the edits below. The source is
            // registered as "schueler" while the band is named "Schueler", so getting three groups
            // shows that the source lookup ignores case.
            ReportEngine engine(*t);
            engine.setDataSource(QStringLiteral("schueler"), &ds);
            auto rep = run(engine);
            QVERIFY(rep);
            QCOMPARE(pageTexts(rep->pages[0]).count(QStringLiteral("Gruppe")), 3);
        }
        ReportEngine engine(*t);
        engine.setDataSource(QStringLiteral("Schueler"), &ds);
        // Band and object lookups by name also ignore case here. The new condition is a bare name
        // without angle brackets, and the resolver set below answers it during the run.
        engine.reportTemplate().findBand(QStringLiteral("groupheaderklasse"))->condition =
            QStringLiteral("Schueler.LMAnmeldung");
        engine.reportTemplate().findObject(QStringLiteral("memoklasse"))->visible = false;
        // The resolver reads Anmeldung from the row the source stands on and returns nullopt for
        // every other name. The values true, true, false change once, so two group headers print;
        // with MemoKlasse hidden, each shows only "Gruppe".
        engine.setVariableResolver([&](const QString &name) -> std::optional<Value> {
            if (name == QLatin1String("Schueler.LMAnmeldung"))
                return Value::fromVariant(ds.value(QStringLiteral("Anmeldung")));
            return std::nullopt;
        });
        auto rep = run(engine);
        QVERIFY(rep);
        QCOMPARE(pageTexts(rep->pages[0]), QStringList({QStringLiteral("Gruppe"), QStringLiteral("Gruppe")}));
    }

    void masterDetailFedPerMasterRow()
    {
        // The detail band names its master band and its own data set. The data footer belongs to
        // the detail band, so COUNT(Lernmittelpaket) counts the detail rows printed for the
        // current master row.
        auto t = parse(QStringLiteral(R"(
            <Band name="Schueler" type="masterData" height="5">
              <Text name="MemoName" left="0" top="0" width="80" height="5">[&lt;Schueler.Name&gt;]</Text></Band>
            <Band name="Lernmittelpaket" type="detailData" height="5" master="Schueler" dataSet="Titel">
              <Text name="MemoTitel" left="5" top="0" width="75" height="5">[Line#] [&lt;Titel.Titel&gt;]</Text></Band>
            <Band name="PaketFuss" type="dataFooter" height="5" dataBand="Lernmittelpaket">
              <Text name="MemoAnzahl" left="5" top="0" width="75" height="5">[COUNT(Lernmittelpaket)] Titel</Text></Band>)"));
        QVERIFY(t);
        // Lernmittelpaket holds each pupil's number of titles; Cem's null value means he has none.
        MemoryDataSource pupils({QStringLiteral("Name"), QStringLiteral("Lernmittelpaket")});
        pupils.addRow({QStringLiteral("Adam"), 1});
        pupils.addRow({QStringLiteral("Berta"), 2});
        pupils.addRow({QStringLiteral("Cem"), QVariant()});
        MemoryDataSource titles({QStringLiteral("Titel")});
        QStringList fed;
        ReportEngine engine(*t);
        engine.setDataSource(QStringLiteral("Schueler"), &pupils);
        engine.setDataSource(QStringLiteral("Titel"), &titles);
        // Called with the detail band's name once per master row; the check on fed expects three
        // calls for three pupils. It refills titles from the master's current row before the
        // detail band reads them. A null package becomes -1, so the loop adds no rows and Cem's
        // detail stays empty.
        engine.setDetailFeeder([&](const QString &band) {
            fed << band;
            const int package = pupils.value(QStringLiteral("Lernmittelpaket")).isNull()
                                    ? -1
                                    : pupils.value(QStringLiteral("Lernmittelpaket")).toInt();
            QList<QVariantList> rows;
            for (int i = 1; i <= package; ++i)
                rows.append({QStringLiteral("Paket %1 Titel %2").arg(package).arg(i)});
            titles.setRows(rows);
        });
        auto rep = run(engine);
        QVERIFY(rep);
        QCOMPARE(fed, QStringList(3, QStringLiteral("Lernmittelpaket")));
        // Line# restarts at 1 for each master row. Cem, with no detail rows, gets neither detail
        // lines nor a "0 Titel" footer.
        QCOMPARE(pageTexts(rep->pages[0]),
                 QStringList({QStringLiteral("Adam"), QStringLiteral("1 Paket 1 Titel 1"),
                              QStringLiteral("1 Titel"), QStringLiteral("Berta"),
                              QStringLiteral("1 Paket 2 Titel 1"), QStringLiteral("2 Paket 2 Titel 2"),
                              QStringLiteral("2 Titel"), QStringLiteral("Cem")}));
    }

    void stretchingTextPushesFollowingObjects()
    {
        // The 12 mm band may stretch. MemoLang grows with its text, and MemoDaneben, with stretch
        // "max", follows the band's final height. MemoDarunter sits 1 mm below MemoLang's design
        // bottom (top 7 against 0 + 6), so it is pushed down when MemoLang grows.
        auto t = parse(QStringLiteral(R"(
            <Band name="L" type="masterData" height="12" stretch="true">
              <Text name="MemoLang" left="0" top="0" width="40" height="6" stretch="true">[&lt;L.Text&gt;]</Text>
              <Text name="MemoDaneben" left="45" top="0" width="30" height="6" frame="all" stretch="max">rechts</Text>
              <Text name="MemoDarunter" left="0" top="7" width="40" height="5">darunter</Text></Band>
            <Band name="Fuss" type="reportSummary" height="5">
              <Text name="MemoEnde" left="0" top="0" width="40" height="5">Ende</Text></Band>)"));
        QVERIFY(t);
        MemoryDataSource ds({QStringLiteral("Text")});
        ds.addRow({QStringLiteral("kurz")});
        ds.addRow({QStringLiteral(
            "ein langer Text, der über mehrere Zeilen umbrochen werden muss, weil er nicht in "
            "eine Zeile von vier Zentimetern passt")});
        ReportEngine engine(*t);
        engine.setDataSource(QStringLiteral("L"), &ds);
        auto rep = run(engine);
        QVERIFY(rep);
        const PreparedPage &p = rep->pages[0];
        const PreparedItem *shortMemo = item(p, QStringLiteral("MemoLang"), 0);
        const PreparedItem *longMemo = item(p, QStringLiteral("MemoLang"), 1);
        const PreparedItem *below0 = item(p, QStringLiteral("MemoDarunter"), 0);
        const PreparedItem *below1 = item(p, QStringLiteral("MemoDarunter"), 1);
        const PreparedItem *side1 = item(p, QStringLiteral("MemoDaneben"), 1);
        const PreparedItem *end = item(p, QStringLiteral("MemoEnde"));
        QVERIFY(shortMemo && longMemo && below0 && below1 && side1 && end);
        QCOMPARE(shortMemo->rect.height(), 6.0); // short text keeps the design height
        QCOMPARE(below0->rect.top() - shortMemo->rect.top(), 7.0);
        QVERIFY(longMemo->lines.size() >= 3);
        // The expected height is the number of wrapped lines times the font's line height plus 1
        // mm; for example, three lines of height h give 3h + 1. The check allows 0.001 mm of
        // rounding.
        const double grown = longMemo->lines.size() * ReportLineHeightMm(longMemo->font) + 1.0;
        QVERIFY(qAbs(longMemo->rect.height() - grown) < 0.001);
        // the object below keeps its 1 mm gap under the grown text
        QVERIFY(qAbs(below1->rect.top() - longMemo->rect.bottom() - 1.0) < 0.001);
        // the band grew with it: the next band starts under the pushed object
        QVERIFY(qAbs(end->rect.top() - below1->rect.bottom()) < 0.001);
        // the neighbour cell stretched to the band's height
        QVERIFY(qAbs(side1->rect.bottom() - below1->rect.bottom()) < 0.001);
    }

    void keepTogetherMovesBandAndSplitAllowsBreak_data()
    {
        QTest::addColumn<bool>("allowSplit");
        QTest::newRow("kept together") << false;
        QTest::newRow("split allowed") << true;
    }

    void keepTogetherMovesBandAndSplitAllowsBreak()
    {
        QFETCH(bool, allowSplit);
        // The text has no padding and the band may stretch, so a row of n lines is n line heights
        // tall. allowSplit decides whether a row that no longer fits may be broken over the page.
        auto t = parse(QStringLiteral(R"(
            <Band name="L" type="masterData" height="5" stretch="true" allowSplit="%1">
              <Text name="MemoText" left="0" top="0" width="80" height="5" padding="0" stretch="true">[&lt;L.Text&gt;]</Text></Band>)")
                           .arg(allowSplit ? QStringLiteral("true") : QStringLiteral("false")));
        QVERIFY(t);
        MemoryDataSource ds({QStringLiteral("Text")});
        for (int i = 0; i < 12; ++i) // 60 mm of one-line rows on an 80 mm body
            ds.addRow({QStringLiteral("Zeile %1").arg(i + 1)});
        QStringList lines;
        for (int i = 0; i < 12; ++i)
            lines << QStringLiteral("Absatz %1").arg(i + 1);
        // The 13th row is one text of twelve lines joined by newlines. The page count of two shows
        // it does not fit the 20 mm left after the twelve 5 mm rows.
        ds.addRow({lines.join(QLatin1Char('\n'))});
        ReportEngine engine(*t);
        engine.setDataSource(QStringLiteral("L"), &ds);
        auto rep = run(engine);
        QVERIFY(rep);
        QCOMPARE(rep->pageCount(), 2);
        const QStringList first = pageTexts(rep->pages[0]);
        const QStringList second = pageTexts(rep->pages[1]);
        // Kept together, the whole paragraph moves to page 2 and page 1 ends with the twelve short
        // rows. Split, page 1 holds the first lines as a 13th text and page 2 the rest, starting
        // at the 10 mm top margin; the two parts joined by a newline give back the full text.
        if (!allowSplit) {
            QCOMPARE(first.size(), 12);
            QCOMPARE(second, QStringList({lines.join(QLatin1Char('\n'))}));
        } else {
            QCOMPARE(first.size(), 13);
            QVERIFY(first.last().startsWith(QStringLiteral("Absatz 1\nAbsatz 2")));
            const QString all = first.last() + QLatin1Char('\n') + second.first();
            QCOMPARE(all, lines.join(QLatin1Char('\n')));
            QCOMPARE(item(rep->pages[1], QStringLiteral("MemoText"))->rect.top(), 10.0);
        }
    }

    void keepTogetherGroupMovesToNextPage()
    {
        auto t = parse(QStringLiteral(R"(
            <Band name="GK" type="groupHeader" height="10" dataBand="L" condition="&lt;L.Name&gt;" keepTogether="true">
              <Text name="MemoName" left="0" top="0" width="80" height="10">[&lt;L.Name&gt;]</Text></Band>
            <Band name="L" type="masterData" height="10">
              <Text name="MemoTitel" left="0" top="0" width="80" height="10">[&lt;L.Titel&gt;]</Text></Band>)"));
        QVERIFY(t);
        // Adam fills 40 of 80 mm; Berta needs 50 mm and moves to page 2 whole
        MemoryDataSource ds =
            slipRows({{QStringLiteral("Adam"), 3}, {QStringLiteral("Berta"), 4}, {QStringLiteral("Cem"), 1}});
        // Each group is 10 mm of header plus 10 mm per copy. After Berta moves, Cem's 20 mm fits
        // below her on page 2 (50 + 20 = 70 of 80 mm), so there are two pages.
        ReportEngine engine(*t);
        engine.setDataSource(QStringLiteral("L"), &ds);
        int calls = 0;
        // Counts the row handler's calls. Eight copies give at least eight; more are allowed
        // because moving Berta's group makes the layout go back over rows it has already handled.
        engine.setRowHandler([&](const QString &, ReportDataSource &) { ++calls; });
        auto rep = run(engine);
        QVERIFY(rep);
        QCOMPARE(rep->pageCount(), 2);
        QCOMPARE(pageTexts(rep->pages[0]).first(), QStringLiteral("Adam"));
        // Page 1 holds Adam's header and three rows, four texts in all, and the 40 mm below stay
        // empty.
        QCOMPARE(pageTexts(rep->pages[0]).size(), 4);
        QCOMPARE(pageTexts(rep->pages[1]),
                 QStringList({QStringLiteral("Berta"), QStringLiteral("Titel 1"), QStringLiteral("Titel 2"),
                              QStringLiteral("Titel 3"), QStringLiteral("Titel 4"), QStringLiteral("Cem"),
                              QStringLiteral("Titel 1")}));
        QVERIFY(calls >= 8);
    }

    void groupHeaderIsNotLeftAloneAtPageBottom()
    {
        auto t = parse(QStringLiteral(R"(
            <Band name="GK" type="groupHeader" height="10" dataBand="L" condition="&lt;L.Name&gt;">
              <Text name="MemoName" left="0" top="0" width="80" height="10">[&lt;L.Name&gt;]</Text></Band>
            <Band name="L" type="masterData" height="10">
              <Text name="MemoTitel" left="0" top="0" width="80" height="10">[&lt;L.Titel&gt;]</Text></Band>)"));
        QVERIFY(t);
        // Adam: header + 6 rows = 70 mm; Berta's header would sit alone in the last 10 mm
        MemoryDataSource ds = slipRows({{QStringLiteral("Adam"), 6}, {QStringLiteral("Berta"), 2}});
        ReportEngine engine(*t);
        engine.setDataSource(QStringLiteral("L"), &ds);
        auto rep = run(engine);
        QVERIFY(rep);
        // Page 1 ends after Adam's seven texts (header and six rows), so page 2 opens with Berta's
        // header followed by her rows.
        QCOMPARE(rep->pageCount(), 2);
        QCOMPARE(pageTexts(rep->pages[0]).size(), 7);
        QCOMPARE(pageTexts(rep->pages[1]).first(), QStringLiteral("Berta"));
    }

    void labelSheetGeometryIsExact_data()
    {
        QTest::addColumn<bool>("down");
        QTest::addColumn<int>("firstLabel");
        QTest::newRow("across") << false << 0;
        QTest::newRow("down") << true << 0;
        QTest::newRow("across, first three used") << false << 3;
    }

    void labelSheetGeometryIsExact()
    {
        QFETCH(bool, down);
        QFETCH(int, firstLabel);
        // 97 x 42.3 mm labels, 2 x 7 on A4
        auto t = parse(QStringLiteral(R"(
            <Band name="Etiketten" type="masterData" height="42.3">
              <Labels columns="2" rows="7" width="97" height="42.3" gapX="2.5" gapY="0" left="5.75" top="0.35" order="%1"/>
              <Text name="MemoNr" left="3" top="4" width="60" height="6">Nr. [&lt;Etiketten.Nr&gt;]</Text>
              <Text name="MemoZuBreit" left="90" top="40" width="20" height="6">x</Text></Band>)")
                           .arg(down ? QStringLiteral("down") : QStringLiteral("across")),
                       QStringLiteral("<Page paper=\"A4\" marginLeft=\"0\" marginTop=\"0\" marginRight=\"0\" "
                                      "marginBottom=\"0\"/>"));
        QVERIFY(t);
        MemoryDataSource ds = numbers(16);
        ReportEngine engine(*t);
        engine.setDataSource(QStringLiteral("Etiketten"), &ds);
        // The first firstLabel cells of the first sheet are left empty, so label n goes to cell
        // index n + firstLabel, counted across all sheets.
        engine.setFirstLabel(firstLabel);
        auto rep = run(engine);
        QVERIFY(rep);
        QCOMPARE(rep->pageCount(), firstLabel > 0 ? 2 : 2);
        QCOMPARE(rep->pages[0].sizeMm, QSizeF(210, 297));
        // A sheet has 2 x 7 = 14 cells; the column pitch is 97 + 2.5 = 99.5 mm and the row pitch
        // 42.3 mm. Across, cell c lies in column c % 2 and row c / 2; down, in column c / 7 and
        // row c % 7. Example, down, n = 8: cell 8 is column 1, row 1, so MemoNr's left is 5.75 +
        // 99.5 + 3 = 108.25 and its top 0.35 + 42.3 + 4 = 46.65.
        for (int n = 0; n < 16; ++n) {
            const int index = n + firstLabel;
            const int page = index / 14;
            const int cell = index % 14;
            const int col = down ? cell / 7 : cell % 2;
            const int row = down ? cell % 7 : cell / 2;
            const PreparedItem *memo =
                item(rep->pages[page], QStringLiteral("MemoNr"), page == 0 ? n : n - (14 - firstLabel));
            QVERIFY(memo);
            QCOMPARE(memo->text, QStringLiteral("Nr. %1").arg(n + 1));
            QVERIFY(qAbs(memo->rect.left() - (5.75 + col * 99.5 + 3)) < 1e-9);
            QVERIFY(qAbs(memo->rect.top() - (0.35 + row * 42.3 + 4)) < 1e-9);
            QCOMPARE(memo->rect.size(), QSizeF(60, 6));
            // an object that reaches over the label's edge is cut at the edge
            const PreparedItem *wide =
                item(rep->pages[page], QStringLiteral("MemoZuBreit"), page == 0 ? n : n - (14 - firstLabel));
            // MemoZuBreit spans 90 to 110 mm across a 97 mm label and 40 to 46 mm down a 42.3 mm
            // label, so both its right and its bottom edge end at the label's edge.
            QVERIFY(qAbs(wide->rect.right() - (5.75 + col * 99.5 + 97)) < 1e-9);
            QVERIFY(qAbs(wide->rect.bottom() - (0.35 + row * 42.3 + 42.3)) < 1e-9);
        }
    }

    void aggregatesOverBandGroupPageAndReport()
    {
        // Nr div 4 divides whole numbers: 1..3 give 0, 4..7 give 1 and 8..10 give 2, so there are
        // three groups. In the data band, SUM without a band is a running total; in the group
        // footer it covers the group. In the summary, COUNT(L) and SUM(..., L) cover all L rows,
        // and COUNT() in the page footer counts that page's rows.
        auto t = parse(QStringLiteral(R"(
            <Band name="GK" type="groupHeader" height="5" dataBand="L" condition="&lt;L.Nr&gt; div 4"/>
            <Band name="L" type="masterData" height="5">
              <Text name="MemoLauf" left="0" top="0" width="40" height="5">[SUM(&lt;L.Betrag&gt;)]</Text></Band>
            <Band name="GF" type="groupFooter" height="5" group="GK">
              <Text name="MemoGruppe" left="0" top="0" width="80" height="5">[SUM(&lt;L.Betrag&gt;)]|[MIN(&lt;L.Nr&gt;)]|[MAX(&lt;L.Nr&gt;)]|[AVG(&lt;L.Nr&gt;)]</Text></Band>
            <Band name="Summe" type="reportSummary" height="5">
              <Text name="MemoGesamt" left="0" top="0" width="80" height="5">[COUNT(L)]|[SUM(&lt;L.Betrag&gt;, L)]</Text></Band>
            <Band name="Fuss" type="pageFooter" height="5">
              <Text name="MemoSeite" left="0" top="0" width="80" height="5">[COUNT()]</Text></Band>)"));
        QVERIFY(t);
        MemoryDataSource ds = numbers(10); // groups 1-3, 4-7, 8-10; Betrag = Nr / 2
        ReportEngine engine(*t);
        engine.setDataSource(QStringLiteral("L"), &ds);
        auto rep = run(engine);
        QVERIFY(rep);
        QStringList groups, running;
        for (const PreparedPage &p : rep->pages)
            for (const PreparedItem &it : p.items) {
                if (it.name == QLatin1String("MemoGruppe"))
                    groups << it.text;
                if (it.name == QLatin1String("MemoLauf"))
                    running << it.text;
            }
        // Group sums are 0.5 + 1 + 1.5 = 3, then 2 + 2.5 + 3 + 3.5 = 11 with average Nr (4 + 5 + 6
        // + 7) / 4 = 5.5, then 4 + 4.5 + 5 = 13.5 with average 9. Numbers print with a decimal
        // comma and no trailing zeros.
        QCOMPARE(groups, QStringList({QStringLiteral("3|1|3|2"), QStringLiteral("11|4|7|5,5"),
                                      QStringLiteral("13,5|8|10|9")}));
        // running totals restart with every group
        QCOMPARE(running.mid(0, 4), QStringList({QStringLiteral("0,5"), QStringLiteral("1,5"),
                                                 QStringLiteral("3"), QStringLiteral("2")}));
        // The summary counts all ten rows and sums Betrag to (1 + ... + 10) / 2 = 55 / 2 = 27.5.
        QCOMPARE(item(rep->pages.back(), QStringLiteral("MemoGesamt"))->text, QStringLiteral("10|27,5"));
        // rows per page in the page footer: 13 group and data bands of 5 mm fit on 75 mm
        int rowsOnPages = 0;
        for (const PreparedPage &p : rep->pages)
            rowsOnPages += item(p, QStringLiteral("MemoSeite"))->text.toInt();
        // Summing the footers' counts over all pages counts each of the ten rows once, however the
        // pages split.
        QCOMPARE(rowsOnPages, 10);
    }

    void masterRowWithNewPageGetsOnePagePerRow()
    {
        // With startNewPage on the data band, the expected texts show that row 1 shares page 1
        // with the title and no empty page precedes it. Each later row starts a page of its own,
        // so three rows make three pages and the title appears only on the first.
        auto t = parse(QStringLiteral(R"(
            <Band name="Titel" type="reportTitle" height="5">
              <Text name="MemoTitel" left="0" top="0" width="40" height="5">Bescheide</Text></Band>
            <Band name="L" type="masterData" height="20" startNewPage="true">
              <Text name="MemoNr" left="0" top="0" width="40" height="5">Bescheid [&lt;L.Nr&gt;]</Text></Band>)"));
        QVERIFY(t);
        MemoryDataSource ds = numbers(3);
        ReportEngine engine(*t);
        engine.setDataSource(QStringLiteral("L"), &ds);
        auto rep = run(engine);
        QVERIFY(rep);
        QCOMPARE(rep->pageCount(), 3);
        QCOMPARE(pageTexts(rep->pages[0]),
                 QStringList({QStringLiteral("Bescheide"), QStringLiteral("Bescheid 1")}));
        QCOMPARE(pageTexts(rep->pages[2]), QStringList({QStringLiteral("Bescheid 3")}));
    }

    void failingExpressionStopsWithMessageNamingObject()
    {
        // For Nr = 2 the divisor is 2 - 2 = 0; rows 1 and 3 would evaluate normally.
        auto t = parse(QStringLiteral(R"(
            <Band name="L" type="masterData" height="5">
              <Text name="MemoQuote" left="0" top="0" width="40" height="5">[&lt;L.Betrag&gt; / (&lt;L.Nr&gt; - 2)]</Text></Band>)"));
        QVERIFY(t);
        MemoryDataSource ds = numbers(3);
        ReportEngine engine(*t);
        engine.setDataSource(QStringLiteral("L"), &ds);
        QString err;
        // prepare returns null for the whole run. Its message quotes the object's name in German
        // quotation marks and names the division by zero.
        QVERIFY(!engine.prepare(&err));
        QVERIFY2(err.contains(QStringLiteral("„MemoQuote“")) &&
                     err.contains(QStringLiteral("Division durch Null")),
                 qPrintable(err));
    }

    void unknownNamesPrintEmptyAndAreNoted()
    {
        // The three lookups are an unknown variable, a field of an unregistered source, and L.Nr
        // written without angle brackets; the first two print as empty text.
        auto t = parse(QStringLiteral(R"(
            <Band name="Titel" type="reportTitle" height="5">
              <Text name="MemoX" left="0" top="0" width="80" height="5">a[Gibt.EsNicht]b[&lt;Keine.Quelle&gt;]c[L.Nr]</Text></Band>
            <Band name="L" type="masterData" height="5"/>)"));
        QVERIFY(t);
        MemoryDataSource ds = numbers(1);
        // Moves the source to its first row before the run, so L.Nr read in the title band yields
        // 1.
        ds.first();
        ReportEngine engine(*t);
        engine.setDataSource(QStringLiteral("L"), &ds);
        auto rep = run(engine);
        QVERIFY(rep);
        QCOMPARE(item(rep->pages[0], QStringLiteral("MemoX"))->text, QStringLiteral("abc1"));
        // One warning per unknown name makes two here; L.Nr resolves and adds none.
        QCOMPARE(rep->warnings.size(), 2);
        QVERIFY(rep->warnings.join(QLatin1Char(' ')).contains(QStringLiteral("„Gibt.EsNicht“")));
    }

    // A text that does not fit its box is listed in the warnings of the run, once per object,
    // naming the object, its band and the text; texts that fit give none.
    void textsThatDoNotFitAreReported_data()
    {
        QTest::addColumn<QString>("object");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("why"); // empty: fits
        // This is the template for one text object: %1 is the width, %2 the height, %3 extra
        // attributes and %4 the content. Each arg fills the lowest remaining placeholder, so
        // arg(40).arg(5) sets width and height, and the two-string arg fills %3 and %4 together.
        const QString box = QStringLiteral(R"(<Text name="Memo" left="0" top="0" width="%1" height="%2" %3>%4</Text>)");
        // Rows that must give no warning leave both the expected text and the reason empty.
        QTest::newRow("fits") << box.arg(40).arg(5).arg(QString(), QStringLiteral("B-2025-041")) << "" << "";
        // Without word wrap, the ten characters stay on one line that is wider than the 12 mm box.
        QTest::newRow("line wider than its column")
            << box.arg(12).arg(5).arg(QStringLiteral("wordWrap=\"false\""), QStringLiteral("B-2025-041"))
            << "B-2025-041" << "ist breiter als sein Feld";
        // With wrapping on, a single word wider than 12 mm has to be broken inside the word, which
        // counts as a misfit even though 15 mm of height is available.
        QTest::newRow("word broken inside")
            << box.arg(12).arg(15).arg(QString(), QStringLiteral("Kontoauszugsnummer")) << "Kontoauszugsnummer"
            << "enthält ein Wort, das breiter als sein Feld ist";
        // Six words wrapped in a 20 mm column need more lines than a 5 mm box shows, so the lower
        // lines are cut off.
        QTest::newRow("lines below the box")
            << box.arg(20).arg(5).arg(QString(), QStringLiteral("eins zwei drei vier fünf sechs"))
            << "eins zwei drei vier fünf sechs" << "ist höher als sein Feld und wird abgeschnitten";
        // The same text with stretch lets the box grow to hold all its lines, so no warning is
        // expected.
        QTest::newRow("stretched box holds its lines")
            << box.arg(20).arg(5).arg(QStringLiteral("stretch=\"true\""), QStringLiteral("eins zwei drei vier fünf sechs"))
            << "" << "";
        // The message quotes only the first part of a long text, ending in "…", while the object
        // itself keeps the whole list.
        QTest::newRow("a long copy list is shortened for the message")
            << box.arg(30).arg(5).arg(QStringLiteral("wordWrap=\"false\""),
                                      QStringLiteral("BI 05 01 (55), DE 05 01 (1), EK 05 01 (74), EN 05 01 (37), "
                                                     "GE 05 01 (91)"))
            << QStringLiteral("BI 05 01 (55), DE 05 01 (1), EK 05 01 (74), EN 05…") << "ist breiter als sein Feld";
    }

    void textsThatDoNotFitAreReported()
    {
        QFETCH(QString, object);
        QFETCH(QString, text);
        QFETCH(QString, why);
        // the band stretches, so only the box decides
        auto t = parse(QStringLiteral(R"(<Band name="L" type="masterData" height="20" stretch="true">%1</Band>)").arg(object));
        QVERIFY(t);
        MemoryDataSource ds = numbers(3);
        ReportEngine engine(*t);
        engine.setDataSource(QStringLiteral("L"), &ds);
        auto rep = run(engine);
        QVERIFY(rep);
        if (why.isEmpty()) {
            QVERIFY2(rep->warnings.isEmpty(), qPrintable(rep->warnings.join(u'\n')));
            return;
        }
        // Each of the three rows prints the same object, yet exactly one warning is expected, so a
        // misfit is reported once per object rather than per row. The message names the object,
        // its band, the text and the reason.
        QCOMPARE(rep->warnings,
                 QStringList{QStringLiteral("„Memo“ im Band „L“: Der Text „%1“ %2.").arg(text, why)});
    }

    // Also a text cut at a label's edge, the page number of a footer filled in once the section
    // has ended, and a text of a group that keep-together moved to the next page (the layout
    // went back; the warning stays).
    void textsThatDoNotFitInLabelsFootersAndMovedGroups()
    {
        // The labels are 40 mm wide. MemoRand reaches 30 + 20 = 50 mm and is cut at 40, which
        // counts as a misfit, while MemoGut fits. Three labels still give only one warning.
        auto labels = parse(QStringLiteral(R"(
            <Band name="Etiketten" type="masterData" height="20">
              <Labels columns="2" rows="2" width="40" height="20" gapX="0" gapY="0" left="0" top="0"/>
              <Text name="MemoRand" left="30" top="2" width="20" height="5" wordWrap="false">Schulzentrum</Text>
              <Text name="MemoGut" left="2" top="2" width="20" height="5">Nr. 1</Text></Band>)"));
        QVERIFY(labels);
        MemoryDataSource ds = numbers(3);
        ReportEngine le(*labels);
        le.setDataSource(QStringLiteral("Etiketten"), &ds);
        auto rep = run(le);
        QVERIFY(rep);
        QCOMPARE(rep->warnings.size(), 1);
        QVERIFY2(rep->warnings.first().startsWith(QStringLiteral("„MemoRand“ im Band „Etiketten“")),
                 qPrintable(rep->warnings.first()));

        // Each Nr starts a new page and restarts numbering, so both pages read "Seite 1 von 1".
        // The expected warning shows that the width check runs on this filled-in text against the
        // 14 mm box, and that two pages still give one warning.
        auto footer = parse(QStringLiteral(R"(
            <Band name="GK" type="groupHeader" height="10" dataBand="L" condition="&lt;L.Nr&gt;" startNewPage="true" resetPageNumbers="true"/>
            <Band name="L" type="masterData" height="10"/>
            <Band name="Fuss" type="pageFooter" height="5">
              <Text name="MemoSeite" left="0" top="0" width="14" height="5" wordWrap="false">Seite [Page] von [TotalPages]</Text></Band>)"));
        QVERIFY(footer);
        MemoryDataSource rows = numbers(2);
        ReportEngine fe(*footer);
        fe.setDataSource(QStringLiteral("L"), &rows);
        rep = run(fe);
        QVERIFY(rep);
        QCOMPARE(rep->warnings,
                 QStringList{QStringLiteral("„MemoSeite“ im Band „Fuss“: Der Text „Seite 1 von 1“ ist breiter als sein Feld.")});

        // Only Berta's rows get the long title, which is wider than the 30 mm box without wrap.
        // keepTogether moves her 50 mm group to page 2 after the layout has tried it on page 1.
        // The single expected warning shows that the first attempt's warning is neither lost nor
        // doubled.
        auto moved = parse(QStringLiteral(R"(
            <Band name="GK" type="groupHeader" height="10" dataBand="L" condition="&lt;L.Name&gt;" keepTogether="true">
              <Text name="MemoName" left="0" top="0" width="80" height="10">[&lt;L.Name&gt;]</Text></Band>
            <Band name="L" type="masterData" height="10">
              <Text name="MemoTitel" left="0" top="0" width="30" height="10" wordWrap="false">[IIF(&lt;L.Name&gt; = 'Berta', 'Berta hat ein sehr langes Buch', 'kurz')]</Text></Band>)"));
        QVERIFY(moved);
        MemoryDataSource slips = slipRows({{QStringLiteral("Adam"), 3}, {QStringLiteral("Berta"), 4}});
        ReportEngine me(*moved);
        me.setDataSource(QStringLiteral("L"), &slips);
        rep = run(me);
        QVERIFY(rep);
        QCOMPARE(rep->pageCount(), 2);
        QCOMPARE(rep->warnings.size(), 1);
        QVERIFY2(rep->warnings.first().startsWith(QStringLiteral("„MemoTitel“ im Band „L“")),
                 qPrintable(rep->warnings.first()));
    }

    // A text with `fit` that does not fit its box is printed smaller ("shrink", down to its
    // smallest size) and then cut visibly ("…"); it is no warning. Every line lies in the box,
    // and the item keeps the whole text.
    void textsAreFittedToTheirBoxes_data()
    {
        QTest::addColumn<QString>("attributes");
        QTest::addColumn<QString>("text");
        QTest::addColumn<double>("width");
        QTest::addColumn<double>("height");
        QTest::addColumn<double>("size");   // the size drawn
        QTest::addColumn<QString>("lines"); // the lines drawn, joined by "|"
        // The surname is 40 characters long. The template below sets 8.5 pt, so a row expecting
        // 8.5 means the text was not shrunk.
        const QString name = QStringLiteral("Schröder-Wüstenhagen-Von-Der-Heydt-Löwen");
        const QString title =
            QStringLiteral("Mathematik für Gymnasien und Gesamtschulen, Arbeitsbuch mit Lösungen");
        QTest::newRow("fits at its own size") << "fit=\"shrink\" wordWrap=\"false\""
                                              << "Braun" << 60.0 << 5.4 << 8.5 << "Braun";
        QTest::newRow("surname of 40 characters made smaller")
            << "fit=\"shrink\" wordWrap=\"false\"" << name << 60.0 << 5.4 << 8.0 << name;
        // minFontSize stops shrinking at 7 pt. The title is still wider than 50 mm at that size,
        // so it is cut with "…" after the last characters that fit.
        QTest::newRow("title cut at the smallest size")
            << "fit=\"shrink\" minFontSize=\"7\" wordWrap=\"false\"" << title << 50.0 << 5.4 << 7.0
            << "Mathematik für Gymnasien und Gesamtsc…";
        QTest::newRow("cut at its own size")
            << "fit=\"cut\" wordWrap=\"false\"" << name << 30.0 << 5.4 << 8.5 << "Schröder-Wüstenh…";
        QTest::newRow("wrapped title made smaller to two lines")
            << "fit=\"shrink\"" << title << 60.0 << 6.0 << 7.0
            << "Mathematik für Gymnasien und Gesamtschulen,|Arbeitsbuch mit Lösungen";
        // With minFontSize 8 no shrinking happens. The wrapped title gives more lines than 8 mm
        // hold, so the last line that fits ends in "…" and the rest is dropped.
        QTest::newRow("wrapped title cut after the last line that fits")
            << "fit=\"shrink\" minFontSize=\"8\"" << title << 40.0 << 8.0 << 8.0
            << "Mathematik für Gymnasien|und Gesamtschulen,…";
        // With fit="cut", a word wider than its 12 mm box ends in "…" instead of being broken over
        // several lines, unlike the matching warning row above.
        QTest::newRow("a word wider than its box is cut, not broken")
            << "fit=\"cut\""
            << "Kontoauszugsnummer" << 12.0 << 15.0 << 8.5 << "Konto…";
    }

    void textsAreFittedToTheirBoxes()
    {
        QFETCH(QString, attributes);
        QFETCH(QString, text);
        QFETCH(double, width);
        QFETCH(double, height);
        QFETCH(double, size);
        QFETCH(QString, lines);
        // The page is 100 x 40 mm without margins, so the 20 mm band fits. fontSize 8.5 is the
        // starting size every row is measured against.
        auto t = parse(QStringLiteral(R"(<Band name="L" type="masterData" height="20">
            <Text name="Memo" left="0" top="0" width="%1" height="%2" fontSize="8.5" %3>[&lt;L.Text&gt;]</Text></Band>)")
                           .arg(width)
                           .arg(height)
                           .arg(attributes),
                       QStringLiteral("<Page paper=\"custom\" width=\"100\" height=\"40\" marginLeft=\"0\" "
                                      "marginTop=\"0\" marginRight=\"0\" marginBottom=\"0\"/>"));
        QVERIFY(t);
        MemoryDataSource ds({QStringLiteral("Text")});
        ds.addRow({text});
        ReportEngine engine(*t);
        engine.setDataSource(QStringLiteral("L"), &ds);
        auto rep = run(engine);
        QVERIFY(rep);
        // Fitting takes the place of a warning, so no row may report a misfit.
        QVERIFY2(rep->warnings.isEmpty(), qPrintable(rep->warnings.join(u'\n')));
        const PreparedItem *it = item(rep->pages[0], QStringLiteral("Memo"));
        QVERIFY(it);
        // The item keeps the full source text even when its drawn lines are shortened.
        QCOMPARE(it->text, text);
        QCOMPARE(it->font.sizePt, size);
        QStringList drawn;
        for (const TextLine &l : it->lines) {
            drawn << l.text;
            // Each drawn line must fit the box's inner width, the box width minus padding on both
            // sides, with 0.3 mm of slack.
            QVERIFY2(ReportTextWidthMm(l.text, it->font) <= width - 2 * it->paddingMm + 0.3,
                     qPrintable(l.text));
        }
        QCOMPARE(drawn.join(u'|'), lines);
        // The fitted lines, checked against the item's rect, padding and vertical alignment, must
        // report no misfit.
        QCOMPARE(CheckTextFit(it->lines, it->font, it->rect, it->paddingMm, it->vAlign, true),
                 TextMisfit::None);

        // a text edited in the preview is fitted again from the text's own size
        QVERIFY(rep->setItemText(0, int(it - rep->pages[0].items.data()), QStringLiteral("Nele")));
        QCOMPARE(it->font.sizePt, 8.5);
        QCOMPARE(it->lines.size(), size_t(1));
        QCOMPARE(it->lines[0].text, QStringLiteral("Nele"));
    }

    // Without `fit` a text that does not fit stays as it is (and is a warning); a text that
    // grows with its content is never fitted.
    void textsWithoutFitAreLeftAsTheyAre()
    {
        // MemoOhne is a 20 mm box with no wrap and no fit, so it stays at 10 pt and gives the one
        // warning. MemoWaechst has both stretch and fit="shrink"; it keeps 10 pt, wraps over
        // several lines and grows past its 5 mm.
        auto t = parse(QStringLiteral(R"(<Band name="L" type="masterData" height="20" stretch="true">
            <Text name="MemoOhne" left="0" top="0" width="20" height="5" wordWrap="false">Schröder-Wüstenhagen</Text>
            <Text name="MemoWaechst" left="30" top="0" width="20" height="5" stretch="true" fit="shrink">eins zwei drei vier fünf sechs</Text></Band>)"));
        QVERIFY(t);
        MemoryDataSource ds = numbers(1);
        ReportEngine engine(*t);
        engine.setDataSource(QStringLiteral("L"), &ds);
        auto rep = run(engine);
        QVERIFY(rep);
        // Only MemoOhne is reported, so a stretching text that grows to hold its lines gives no
        // warning.
        QCOMPARE(rep->warnings.size(), 1);
        QVERIFY2(rep->warnings.first().startsWith(QStringLiteral("„MemoOhne“")),
                 qPrintable(rep->warnings.first()));
        QCOMPARE(item(rep->pages[0], QStringLiteral("MemoOhne"))->font.sizePt, 10.0);
        const PreparedItem *grows = item(rep->pages[0], QStringLiteral("MemoWaechst"));
        QCOMPARE(grows->font.sizePt, 10.0);
        QVERIFY(grows->lines.size() > 1 && grows->rect.height() > 5);
    }

    void preparedPagesCanBeChanged()
    {
        // CheckJa and CheckNein share tag 1, which ties them together within a row: ticking one
        // clears the other in that row. CheckFrei has no tag. CheckJa's expression ticks it only
        // in row 1.
        auto t = parse(QStringLiteral(R"(
            <Band name="L" type="masterData" height="10">
              <Text name="MemoName" left="0" top="0" width="40" height="10">[&lt;L.Nr&gt;]</Text>
              <CheckBox name="CheckJa" left="50" top="0" width="4" height="4" tag="1" expression="&lt;L.Nr&gt; = 1"/>
              <CheckBox name="CheckNein" left="60" top="0" width="4" height="4" tag="1"/>
              <CheckBox name="CheckFrei" left="70" top="0" width="4" height="4"/></Band>)"));
        QVERIFY(t);
        MemoryDataSource ds = numbers(14);
        ReportEngine engine(*t);
        engine.setDataSource(QStringLiteral("L"), &ds);
        auto rep = run(engine);
        QVERIFY(rep);
        // Fourteen 10 mm rows on the 80 mm body put eight on page 0 and six on page 1.
        QCOMPARE(rep->pageCount(), 2);
        PreparedPage &p = rep->pages[0];
        // findItems matches names regardless of case and returns indexes in page order, so index 1
        // of CheckJa is row 2's box, which starts unticked.
        const int ja = rep->findItems(0, QStringLiteral("checkja"))[0];
        const int nein = rep->findItems(0, QStringLiteral("CheckNein"))[0];
        const int ja2 = rep->findItems(0, QStringLiteral("CheckJa"))[1];
        const int frei = rep->findItems(0, QStringLiteral("CheckFrei"))[0];
        QVERIFY(p.items[ja].checked);
        // ticking "Nein" clears "Ja" of the same row, not the boxes of other rows
        QVERIFY(rep->toggleCheckBox(0, ja2));
        QVERIFY(rep->toggleCheckBox(0, nein));
        QVERIFY(!p.items[ja].checked && p.items[nein].checked && p.items[ja2].checked);
        // clicking a ticked box of a group leaves the group clear
        QVERIFY(rep->toggleCheckBox(0, nein));
        QVERIFY(!p.items[ja].checked && !p.items[nein].checked);
        // boxes without a tag toggle on their own
        QVERIFY(rep->toggleCheckBox(0, frei));
        QVERIFY(rep->toggleCheckBox(0, ja));
        QVERIFY(p.items[frei].checked && p.items[ja].checked);
        QVERIFY(p.modified);
        // Toggling returns false for an item that is not a check box.
        QVERIFY(!rep->toggleCheckBox(0, rep->findItems(0, QStringLiteral("MemoName"))[0]));

        // hit test finds the box under a point
        QCOMPARE(rep->hitTest(0, p.items[frei].rect.center()), frei);
        // The point (5, 95) lies in the page's bottom-left margin, where no item sits, so the
        // result is -1.
        QCOMPARE(rep->hitTest(0, QPointF(5, 95)), -1);

        // texts keep their line breaks and are broken again within the object
        QCOMPARE(rep->replaceText(QStringLiteral("memoname"), QStringLiteral("Max\r\nMuster"), 0), 8);
        QCOMPARE(p.items[rep->findItems(0, QStringLiteral("MemoName"))[0]].lines.size(), size_t(2));
        QCOMPARE(p.items[rep->findItems(0, QStringLiteral("MemoName"))[0]].text,
                 QStringLiteral("Max\r\nMuster"));
        QCOMPARE(pageTexts(rep->pages[1]).first(), QStringLiteral("9"));

        // Deleting page 0 moves the former page 1 to index 0. Index 3 does not exist, so that call
        // fails.
        QVERIFY(rep->deletePage(0));
        QCOMPARE(rep->pageCount(), 1);
        QCOMPARE(pageTexts(rep->pages[0]).first(), QStringLiteral("9"));
        QVERIFY(!rep->deletePage(3));
    }

    void goldenDumpOfSmallForm()
    {
        // The dump gives page coordinates, adding the 10 mm margins, so MemoTitel at 0,0 appears
        // at 10,10. The 8 mm title band puts row 1 at 18 and row 2 at 18 + 6 = 24, and objects
        // without a name print "-".
        auto t = parse(QStringLiteral(R"X(
            <Band name="Titel" type="reportTitle" height="8">
              <Text name="MemoTitel" left="0" top="0" width="80" height="8" fontSize="14" bold="true">Ausleihe</Text>
              <Line left="0" top="7.5" width="80" height="0"/></Band>
            <Band name="L" type="masterData" height="6">
              <Text name="MemoNr" left="0" top="0" width="20" height="6" frame="all">[&lt;L.Nr&gt;]</Text>
              <Rect left="20" top="0" width="60" height="6"/>
              <Barcode name="BarcodeLM" left="25" top="0.5" width="50" height="5" expression="'4' + FormatFloat('00000000', &lt;L.Nr&gt;)" showText="false"/>
              <CheckBox name="CheckX" left="76" top="1" width="4" height="4" expression="&lt;L.Nr&gt; mod 2 = 0"/></Band>)X"));
        QVERIFY(t);
        MemoryDataSource ds = numbers(2);
        ReportEngine engine(*t);
        engine.setDataSource(QStringLiteral("L"), &ds);
        auto rep = run(engine);
        QVERIFY(rep);
        // The barcode text is "4" followed by Nr padded to eight digits. CheckX is ticked only for
        // even Nr, so row 2 shows [x], and a box without a tag prints tag 0.
        const QString expected =
            QStringLiteral("page 1 (100.0x100.0)\n"
                           "  text MemoTitel @10.0,10.0 80.0x8.0 \"Ausleihe\"\n"
                           "  line - @10.0,17.5 80.0x0.0\n"
                           "  text MemoNr @10.0,18.0 20.0x6.0 \"1\"\n"
                           "  rect - @30.0,18.0 60.0x6.0\n"
                           "  barcode BarcodeLM @35.0,18.5 50.0x5.0 \"400000001\" 175 modules\n"
                           "  check CheckX @86.0,19.0 4.0x4.0 [ ] tag 0\n"
                           "  text MemoNr @10.0,24.0 20.0x6.0 \"2\"\n"
                           "  rect - @30.0,24.0 60.0x6.0\n"
                           "  barcode BarcodeLM @35.0,24.5 50.0x5.0 \"400000002\" 175 modules\n"
                           "  check CheckX @86.0,25.0 4.0x4.0 [x] tag 0\n");
        QCOMPARE(rep->dump(), expected);
    }

    void tooManyPagesStopsWithMessage()
    {
        // Two 40 mm bands fit the 80 mm body, so 50 rows need 25 pages. That exceeds the limit of
        // 10 set below, so prepare fails with a message naming the limit.
        auto t = parse(QStringLiteral(R"(<Band name="L" type="masterData" height="40"/>)"));
        QVERIFY(t);
        MemoryDataSource ds = numbers(50);
        ReportEngine engine(*t);
        engine.setDataSource(QStringLiteral("L"), &ds);
        engine.setMaxPages(10);
        QString err;
        QVERIFY(!engine.prepare(&err));
        QVERIFY2(err.contains(QStringLiteral("mehr als 10 Seiten")), qPrintable(err));
    }
};

// QTEST_MAIN creates the application that runs each private slot. The moc include provides the
// meta-object code for the Q_OBJECT class defined in this .cpp.
QTEST_MAIN(TestReportLayout)
#include "tst_reportlayout.moc"
