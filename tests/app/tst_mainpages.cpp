// The main window's pages on a real school database: the grids' columns, the filters of the
// titles and pupils pages, the sort orders, the searches, the bookings of a year and the lending
// log of a day.

#include "app/pages/pagedata.h"
#include "app/pages/pagefilters.h"
#include "app/pages/pagegrid.h"
#include "firebird/fbconnection.h"
#include "firebird/fbquery.h"
#include "firebird/fbtable.h"
#include "firebird/schemadefs.h"
#include "support_rows.h"
#include "support_school.h"

#include <QtTest/QTest>

using namespace kx::db;

namespace {

// Collects the ID of every row in the table's current order, so the result reflects whatever
// filter and index the table has at that moment. The tests compare it against expected ID lists.
QList<int> ids(FbTable &t)
{
    QList<int> result;
    // Runs to recordCount(), so the result is empty when a filter leaves no rows.
    for (int row = 0; row < t.recordCount(); ++row)
        result << t.cell(row, t.fieldIndex(QStringLiteral("ID"))).toInt();
    return result;
}

// Gives the table's current row position for an ID, or -1 when the ID is filtered out or absent.
// The model tests need this because the row order depends on the table's state.
int rowOf(FbTable &t, int id)
{
    return int(ids(t).indexOf(id));
}

} // namespace

// All test functions share one school database and two open tables. init() puts the filter and
// index back before each test, so no test depends on the one before it.
class TestMainPages : public QObject
{
    Q_OBJECT

    FbConnection m_db;
    std::unique_ptr<FbTable> m_titel;
    std::unique_ptr<FbTable> m_benutzer;

private slots:
    void initTestCase()
    {
        // Creates the school with the name "seiten". Every row below is inserted into this
        // connection before the tables are opened at the end.
        kxschooltest::createSchool(m_db, QStringLiteral("seiten"));
        kx::schema::RegisterSortOrders();

        // Titles: school form, first grade, procurement kind and lending period, with the empty
        // values a title may have.
        const QStringList titleColumns = {"ID",          "Systematikgruppe", "VerlagID",  "Schulform",
                                          "Jahrgang_Von", "Beschaffungsart", "Leihdauer", "Kaufpreis",
                                          "Verleihpreis", "ANZ_Bestand"};
        // Each pair is a title's text plus values in the order of titleColumns. Title 5 has only
        // its ID, so it is the title with all values empty. Title 6 is in lower case, and the
        // expected title order puts it between "Deutsch ohne Art" and "Kopiergeld".
        const QList<QPair<QString, QVariantList>> titles = {
            {"Mathematik 5", {1, "MA 05", "Klett", "GY", 5, "A", 1, "24.95", "2.5", 3}},
            {"Mathe Arbeitsheft", {2, "MA 01", "Cornelsen", "GY", 5, "K", QVariant(), "7.99", QVariant(), 0}},
            {"Kopiergeld", {3, "ZZ", QVariant(), "GY", 6, "Z", QVariant(), QVariant(), QVariant(), 0}},
            {"Atlas", {4, "EK 01", "Westermann", "RS", 7, "A", 4, "39.00", "4.00", 1}},
            {"Deutsch ohne Art", {5, QVariant(), QVariant(), QVariant(), QVariant(), QVariant(), QVariant(),
                                  QVariant(), QVariant(), 0}},
            {"englisch 6", {6, "EN 06", "Klett", "GY", 6, "A", 2, "19.50", "1.00", 0}},
        };
        // Each row is built from the column names and values, then inserted.
        for (const auto &t : titles)
            kxrows::title(t.first).set(titleColumns, t.second).insert(m_db);

        // Pupils: a leaver, one without a class and one whose participation is empty.
        const QStringList pupilColumns = {"ID",          "Vorname",        "Klasse",        "Schulform",
                                          "Stufe",       "LMA_Anmeldung",  "LMA_Bezahlt",   "LMA_Zahlbetrag",
                                          "Lernmittelpaket"};
        // Pupil 3 has the class "<AB>", which marks a leaver. Pupil 4 has no first name and no
        // class. Pupil 5 has an empty LMA_Anmeldung, and the filter tests expect it to count as
        // not taking part.
        const QList<QPair<QString, QVariantList>> pupils = {
            {"Müller", {1, "Anna", "5a", "GY", 5, true, true, 100, 2}},
            {"Schmidt", {2, "Ben", "5b", "GY", 5, false, false, 50, QVariant()}},
            {"Abgang", {3, "Carla", "<AB>", "GY", QVariant(), false, false, QVariant(), QVariant()}},
            {"Ohneklasse", {4, QVariant(), QVariant(), "RS", 7, true, false, 0, QVariant()}},
            {"Zeta", {5, "Emil", "10a", "RS", 10, QVariant(), QVariant(), QVariant(), QVariant()}},
        };
        for (const auto &p : pupils)
            kxrows::pupil(p.first).set(pupilColumns, p.second).insert(m_db);

        // Copies and the lending log; pupil 99 has been deleted since.
        kxrows::copy(1, "L").id(1).set({"Zustand", "ANZ_Ausleihen", "SNR1"}, {"N", 3, "SN-100"}).insert(m_db);
        // Copy 2 belongs to title 4. The lending log tests expect it as "Atlas" with state "B" and
        // 7 loans.
        kxrows::copy(4, "V").id(2).set({"Zustand", "ANZ_Ausleihen"}, {"B", 7}).insert(m_db);
        const QStringList logColumns = {"ID", "Datum", "BenutzerID", "ExemplarID", "TitelID"};
        // The first value is the process letter that lendingLog asks for ("A" or "R"). Entry 2
        // points at pupil 99, who has no row. Entry 5 lies one day before 1 September, so it must
        // not appear on that day.
        const QList<QPair<QString, QVariantList>> entries = {
            {"A", {1, QDate(2026, 9, 1), 1, 1, 1}},  {"A", {2, QDate(2026, 9, 1), 99, 2, 4}},
            {"R", {3, QDate(2026, 9, 1), 2, 2, 4}},  {"A", {4, QDate(2026, 9, 2), 4, 1, 1}},
            {"A", {5, QDate(2026, 8, 31), 5, 2, 4}},
        };
        for (const auto &e : entries)
            kxrows::logRow(e.first).set(logColumns, e.second).insert(m_db);

        // Bookings around the turn of a year, one of them cancelled.
        struct Booking
        {
            // The ID given to the booking row.
            int id;
            QDate datum;
            const char *text;
            // Kept as a QVariant so a booking can have no pupil, as booking 3 does.
            QVariant pupil;
            // The booking kind: "E", "A" or "S". The cancelled booking is "S".
            const char *art;
            // The amount as plain text. Money::parsePlain turns it into money. Booking 2's
            // "0.0001" is expected to show as "0,00".
            const char *betrag;
        };
        // Only bookings 2, 3 and 4 fall in 2026. Booking 1 is on 31 December 2025 and booking 5 on
        // 1 January 2027, so they check both edges of the year.
        const QList<Booking> bookings = {
            {1, QDate(2025, 12, 31), "Gebühr 2025", 1, "E", "10.00"},
            {2, QDate(2026, 1, 1), "Gebühr Neujahr", 1, "E", "0.0001"},
            {3, QDate(2026, 3, 1), "Einkauf", QVariant(), "A", "5.50"},
            {4, QDate(2026, 6, 1), "Storniert", 2, "S", "100.00"},
            {5, QDate(2027, 1, 1), "Gebühr 2027", 2, "E", "12.00"},
        };
        for (const Booking &b : bookings)
            kxrows::booking(b.pupil, QString::fromUtf8(b.art), *Money::parsePlain(QString::fromUtf8(b.betrag)), b.datum)
                .id(b.id)
                .set({"Kategorie", "Buchungstext"}, {"LG", QString::fromUtf8(b.text)})
                .insert(m_db);

        // Both tables stay open for the whole run. Every test filters, sorts and moves these same
        // objects.
        m_titel = std::make_unique<FbTable>(m_db, QStringLiteral("Titel"));
        m_benutzer = std::make_unique<FbTable>(m_db, QStringLiteral("Benutzer"));
        m_titel->open();
        m_benutzer->open();
    }

    // Qt Test calls this before each test function. Clearing the filter and the index gives every
    // test all rows in the table's default order.
    void init()
    {
        m_titel->clearFilter();
        m_titel->setIndexName(QString());
        m_benutzer->clearFilter();
        m_benutzer->setIndexName(QString());
    }

    // ---- filters

    void titleFilter_data()
    {
        QTest::addColumn<QString>("schulform");
        QTest::addColumn<int>("stufe");
        // Each letter in this string switches one check box off. A title's procurement kind
        // decides which box keeps it.
        QTest::addColumn<QString>("unchecked"); // letters of the check boxes off: A, K, Z, M
        QTest::addColumn<QList<int>>("expected");
        // A grade of -1 sets no grade filter, and "<alle>" sets no school form filter.
        QTest::newRow("everything") << "<alle>" << -1 << "" << QList<int>{1, 2, 3, 4, 5, 6};
        QTest::newRow("empty school form means all") << "" << -1 << "" << QList<int>{1, 2, 3, 4, 5, 6};
        // Titles 4 (RS) and 5 (no school form) drop out.
        QTest::newRow("school form") << "GY" << -1 << "" << QList<int>{1, 2, 3, 6};
        // "<ALLE>" must behave like "<alle>". Only titles 1 and 2 start at grade 5.
        QTest::newRow("grade, any case of <alle>") << "<ALLE>" << 5 << "" << QList<int>{1, 2};
        // Among the GY titles of grade 5, title 2 is the purchase (K), so only title 1 is left.
        QTest::newRow("school form, grade, no purchase") << "GY" << 5 << "K" << QList<int>{1};
        // Title 3 is the only title of kind Z.
        QTest::newRow("no additional titles") << "<alle>" << -1 << "Z" << QList<int>{1, 2, 4, 5, 6};
        // Titles without a lending period are not titles for several years.
        QTest::newRow("no multi-year titles") << "<alle>" << -1 << "M" << QList<int>{1, 2, 3, 5};
        // A title without a procurement kind is none of the three kinds.
        QTest::newRow("all boxes off") << "<alle>" << -1 << "AKZM" << QList<int>{5};
        // The whole text with its quotes must be matched as one school form value. It matches
        // nothing, and the filter must still be accepted.
        QTest::newRow("quote in the school form") << "GY' OR 'A'='A" << -1 << "" << QList<int>{};
    }

    void titleFilter()
    {
        QFETCH(QString, schulform);
        QFETCH(int, stufe);
        QFETCH(QString, unchecked);
        QFETCH(QList<int>, expected);
        // Each flag is on unless its letter appears in the unchecked string.
        TQVTitelAuswahl a;
        a.ausleihe = !unchecked.contains(u'A');
        a.kauf = !unchecked.contains(u'K');
        a.zusatz = !unchecked.contains(u'Z');
        a.mehrjahrestitel = !unchecked.contains(u'M');
        QString error;
        // On failure ApplyPageFilter fills error, and QVERIFY2 prints it.
        QVERIFY2(ApplyPageFilter(*m_titel, TitelFilter(schulform, stufe, a), &error), qPrintable(error));
        QCOMPARE(ids(*m_titel), expected);
    }

    void pupilFilter_data()
    {
        QTest::addColumn<QString>("schulform");
        QTest::addColumn<int>("stufe");
        QTest::addColumn<bool>("nurTeilnehmer");
        QTest::addColumn<QString>("klasse");
        QTest::addColumn<QList<int>>("expected");
        // A pupil without a class has not left the school.
        QTest::newRow("<alle>: all but the leavers")
            << "<alle>" << 0 << false << "<alle>" << QList<int>{1, 2, 4, 5};
        // With "<AB>", only the leaver is listed.
        QTest::newRow("<AB>: the leavers") << "" << 0 << false << "<AB>" << QList<int>{3};
        // An empty class sets no class filter, so the leaver appears too.
        QTest::newRow("no class: everybody") << "" << 0 << false << "" << QList<int>{1, 2, 3, 4, 5};
        // Only pupils 1 and 4 have LMA_Anmeldung set. Pupil 5 with an empty value is left out.
        QTest::newRow("participants of <alle>") << "<alle>" << 0 << true << "<alle>" << QList<int>{1, 4};
        QTest::newRow("one class") << "" << 0 << false << "5a" << QList<int>{1};
        QTest::newRow("school form, <ALLE> in capitals")
            << "RS" << 0 << false << "<ALLE>" << QList<int>{4, 5};
        // Pupil 3 has no grade, so a grade of 5 keeps only pupils 1 and 2.
        QTest::newRow("grade") << "<alle>" << 5 << false << "" << QList<int>{1, 2};
        QTest::newRow("quote in the class") << "" << 0 << false << "5a' OR 'x'='x" << QList<int>{};
        // The class text must not cause an error. It simply finds no pupil.
        QTest::newRow("class longer than the column")
            << "" << 0 << false << QString(40, u'x') << QList<int>{};
    }

    void pupilFilter()
    {
        QFETCH(QString, schulform);
        QFETCH(int, stufe);
        QFETCH(bool, nurTeilnehmer);
        QFETCH(QString, klasse);
        QFETCH(QList<int>, expected);
        QString error;
        QVERIFY2(
            ApplyPageFilter(*m_benutzer, SchuelerFilter(schulform, stufe, nurTeilnehmer, klasse), &error),
            qPrintable(error));
        QCOMPARE(ids(*m_benutzer), expected);
    }

    // A filter that the database refuses must not leave the previous filter in place. The table
    // ends up with no filter and all five pupils.
    void refusedFilterShowsAllRows()
    {
        // Narrows the table to class 5a first, so the reset to all rows can be seen.
        ApplyPageFilter(*m_benutzer, SchuelerFilter(QString(), 0, false, QStringLiteral("5a")));
        QCOMPARE(m_benutzer->recordCount(), 1);
        QString error;
        QVERIFY(
            !ApplyPageFilter(*m_benutzer, TQVPageFilter{QStringLiteral("(GIBTESNICHT = 1)"), {}}, &error));
        QVERIFY(!error.isEmpty());
        QVERIFY(m_benutzer->filter().isEmpty());
        QCOMPARE(m_benutzer->recordCount(), 5);
    }

    // ---- sort orders

    void sortOrders_data()
    {
        QTest::addColumn<bool>("titles");
        QTest::addColumn<QString>("action");
        QTest::addColumn<QList<int>>("expected");
        // Empty values come first.
        QTest::newRow("Titel-ID") << true << "mnuSortTitelNr" << QList<int>{1, 2, 3, 4, 5, 6};
        // Title 5 has no Systematikgruppe, so it comes first. The rest follow in text order: EK
        // 01, EN 06, MA 01, MA 05, ZZ.
        QTest::newRow("Systematik") << true << "mnuSortSystematik" << QList<int>{5, 4, 6, 2, 1, 3};
        QTest::newRow("Titel") << true << "mnuSortTitel" << QList<int>{4, 5, 6, 3, 2, 1};
        // Where the key is equal, the expected lists follow title order. For example, 5 comes
        // before 3 (both with no publisher), and 6 "englisch 6" comes before 1 "Mathematik 5"
        // (both Klett).
        QTest::newRow("Verlag") << true << "mnuSortVerlag" << QList<int>{5, 3, 2, 6, 1, 4};
        // Title 5 has no grade. Then come grade 5 (titles 2, 1), grade 6 (6, 3) and grade 7 (4).
        QTest::newRow("Jahrgangsstufe") << true << "mnuSortJahrgangstufe" << QList<int>{5, 2, 1, 6, 3, 4};
        QTest::newRow("SID") << false << "mnuSchuelerSortID" << QList<int>{1, 2, 3, 4, 5};
        QTest::newRow("Name") << false << "mnuSchuelerSortName" << QList<int>{3, 1, 4, 2, 5};
        // The expected order matches the grades: no grade (3), then 5 (1, 2), 7 (4), 10 (5). Plain
        // text order would put "10a" before "5a".
        QTest::newRow("Klasse") << false << "mnuSchuelerSortKlasse" << QList<int>{3, 1, 2, 4, 5};
    }

    void sortOrders()
    {
        QFETCH(bool, titles);
        QFETCH(QString, action);
        QFETCH(QList<int>, expected);
        // Sort orders are looked up by the menu action's name, the same way the page finds them.
        const QList<TQVSortItem> &items = titles ? TitelSortItems() : SchuelerSortItems();
        QString indexName;
        bool known = false;
        // If more than one item has the same action name, the last one wins.
        for (const TQVSortItem &item : items) {
            if (action == QLatin1String(item.action)) {
                indexName = QLatin1String(item.indexName);
                known = true;
            }
        }
        // Without this check, a misspelled action would leave the index name empty and only test
        // the default order.
        QVERIFY(known);
        FbTable &table = titles ? *m_titel : *m_benutzer;
        table.setIndexName(indexName);
        QCOMPARE(ids(table), expected);
    }

    // Changing the index must keep both the filter (no leaver) and the current pupil.
    void sortKeepsFilterAndCurrentRow()
    {
        // Sets the filter to all pupils except the leaver.
        ApplyPageFilter(*m_benutzer, SchuelerFilter(AlleText(), 0, false, AlleText()));
        QVERIFY(m_benutzer->locateKey(4));
        m_benutzer->setIndexName(QStringLiteral("ixName"));
        // Pupils are in name order with pupil 3 left out.
        QCOMPARE(ids(*m_benutzer), (QList<int>{1, 4, 2, 5}));
        QCOMPARE(m_benutzer->field(QStringLiteral("ID")).asInt(), 4);
    }

    // ---- grids

    void titleColumns()
    {
        TQVGridModel model;
        // The false argument gives the columns with the lending fee shown.
        model.setColumns(TitelColumns(false));
        model.setTable(m_titel.get());
        QStringList headers;
        for (int c = 0; c < model.columnCount(); ++c)
            headers << model.headerData(c, Qt::Horizontal).toString();
        QCOMPARE(headers, (QStringList{"TID", "Systematik", "Titel", "Verlag", "SF", "Stufe", "BArt", "Preis",
                                       "Leihgebühr", "Bestand"}));
        const int row = rowOf(*m_titel, 1);
        // Model texts are fetched by table row, so rowOf finds the title whatever the row order
        // is.
        QCOMPARE(model.text(row, 0), QStringLiteral("1"));
        QCOMPARE(model.text(row, 2), QStringLiteral("Mathematik 5"));
        QCOMPARE(model.text(row, 7), QStringLiteral("24,95")); // exact amounts, two decimals
        QCOMPARE(model.text(row, 8), QStringLiteral("2,50"));
        // Title 3 has no Kaufpreis.
        QCOMPARE(model.text(rowOf(*m_titel, 3), 7), QString()); // no price: empty, not "0,00"
        const auto align = Qt::Alignment(model.data(model.index(row, 7), Qt::TextAlignmentRole).toInt());
        QVERIFY(align.testFlag(Qt::AlignRight));

        // The model follows the table's filter, and the count label its row count.
        ApplyPageFilter(*m_titel, TitelFilter(QStringLiteral("GY"), -1, {}));
        // The model has no filter of its own. It reads the table's rows after the filter changes.
        QCOMPARE(model.rowCount(), 4);
        QCOMPARE(TitelAnzahlText(m_titel->recordCount()), QStringLiteral("4 Lernmitteltitel"));

        // With fee management off (true), the lending fee column gets width 0.
        QCOMPARE(TitelColumns(false).at(8).width, 70);
        QCOMPARE(TitelColumns(true).at(8).width, 0); // no fee management: no lending fee
    }

    void pupilColumns()
    {
        TQVGridModel model;
        model.setColumns(SchuelerColumns(false));
        model.setTable(m_benutzer.get());
        const int anna = rowOf(*m_benutzer, 1);
        const int ben = rowOf(*m_benutzer, 2);
        const int dora = rowOf(*m_benutzer, 4);
        // Column 2 joins surname and first name. With no first name only the surname is shown, as
        // for pupil 4.
        QCOMPARE(model.text(anna, 2), QStringLiteral("Müller, Anna"));
        QCOMPARE(model.text(dora, 2), QStringLiteral("Ohneklasse"));
        // Pupil 4 has no class, so the class column is empty.
        QCOMPARE(model.text(dora, 1), QString());
        // Column 3 shows LMA_Zahlbetrag without decimals.
        QCOMPARE(model.text(anna, 3), QStringLiteral("100"));
        // Ticks for participation and payment, no text.
        QVERIFY(model.isTicked(anna, 4));
        QVERIFY(model.isTicked(anna, 6));
        QVERIFY(!model.isTicked(ben, 4));
        // Pupil 4 takes part but has not paid, so columns 4 and 6 differ.
        QVERIFY(model.isTicked(dora, 4));
        QVERIFY(!model.isTicked(dora, 6));
        QCOMPARE(model.text(anna, 4), QString());
        QCOMPARE(SchuelerAnzahlText(m_benutzer->recordCount()), QStringLiteral("5 Schüler"));

        const QList<TQVGridColumn> shown = SchuelerColumns(false);
        const QList<TQVGridColumn> free = SchuelerColumns(true);
        QCOMPARE(shown.at(7).width, 0); // the check-box columns behind the ticks stay hidden
        QCOMPARE(shown.at(8).width, 0);
        QCOMPARE(shown.at(3).width, 60);
        QCOMPARE(shown.at(6).width, 60);
        // SchuelerColumns(true) hides the amount and payment columns by setting their width to 0.
        QCOMPARE(free.at(3).width, 0); // Z% and Bezahlt hidden without fee management
        QCOMPARE(free.at(6).width, 0);
        QCOMPARE(free.at(4).width, 61);
    }

    // ---- searches

    void pupilSearch()
    {
        // The leaver is hidden by the page's filter; the search clears it.
        ApplyPageFilter(*m_benutzer, SchuelerFilter(AlleText(), 0, false, AlleText()));
        // The leaver is outside the page filter. The search finds pupil 3 only because it clears
        // the filter.
        QVERIFY(SucheSchueler(*m_benutzer, 3));
        QVERIFY(m_benutzer->filter().isEmpty());
        QCOMPARE(m_benutzer->field(QStringLiteral("ID")).asInt(), 3);

        QVERIFY(m_benutzer->locateKey(2));
        // A failed search keeps the current pupil from before it.
        QVERIFY(!SucheSchueler(*m_benutzer, 999));
        QCOMPARE(m_benutzer->field(QStringLiteral("ID")).asInt(), 2);
        QCOMPARE(SchuelerNichtGefundenText(999), QStringLiteral("Schüler SID \"999\" nicht gefunden"));
    }

    void titleSearch()
    {
        // Sets title order and the RS filter, so the search below must look past the filter.
        m_titel->setIndexName(QStringLiteral("ixTitel"));
        ApplyPageFilter(*m_titel, TitelFilter(QStringLiteral("RS"), -1, {}));
        // The first title in the current order, whatever the case of the text.
        QVERIFY(SucheTitel(*m_titel, QStringLiteral("MATHE"), {}));
        QCOMPARE(m_titel->field(QStringLiteral("ID")).asInt(), 2);

        // Not found: the school form filter stays cleared, the check boxes still filter.
        TQVTitelAuswahl ohneKauf;
        ohneKauf.kauf = false;
        // The kauf flag is off, so title 2 (K) drops out of the list.
        QVERIFY(!SucheTitel(*m_titel, QStringLiteral("Physik"), ohneKauf));
        // Title order without title 2, and GY titles are back, so no school form filter remains.
        QCOMPARE(ids(*m_titel), (QList<int>{4, 5, 6, 3, 1}));
        // The searched text is escaped as HTML entities in the message.
        QCOMPARE(TitelNichtGefundenText(QStringLiteral("<Physik>")),
                 QStringLiteral("Lernmittel-Titel \"&lt;Physik&gt;\" nicht gefunden"));
    }

    void copySearchResolution_data()
    {
        QTest::addColumn<QString>("lmNr");
        QTest::addColumn<QString>("serienNr");
        QTest::addColumn<QString>("titel");
        QTest::addColumn<int>("schulcode");
        QTest::addColumn<int>("art");
        QTest::addColumn<int>("exemplar");
        QTest::addColumn<QString>("text");
        using A = TQVLernmittelSuche::Art;
        // A serial number of blanks only counts as no input.
        QTest::newRow("nothing") << ""
                                 << " "
                                 << "" << 0 << int(A::Keine) << -1 << "";
        QTest::newRow("copy number") << "12"
                                     << ""
                                     << "" << 0 << int(A::Exemplar) << 12 << "12";
        // A copy number takes priority over the serial number and the title.
        QTest::newRow("number wins") << "12"
                                     << "SN-1"
                                     << "Atlas" << 0 << int(A::Exemplar) << 12 << "12";
        QTest::newRow("copy barcode") << "4-05-000012"
                                      << ""
                                      << "" << 5 << int(A::Exemplar) << 12 << "4-05-000012";
        // With school code 5, this number is kept whole as the copy ID.
        QTest::newRow("foreign school's barcode") << "401000012"
                                                  << ""
                                                  << "" << 5 << int(A::Exemplar) << 401000012 << "401000012";
        // Text that is not a number still searches by copy, with no copy ID (-1).
        QTest::newRow("not a number") << "zwölf"
                                      << ""
                                      << "" << 0 << int(A::Exemplar) << -1 << "zwölf";
        // The serial number is trimmed.
        QTest::newRow("serial number") << ""
                                       << " SN-100 "
                                       << "Atlas" << 0 << int(A::Seriennummer) << -1 << "SN-100";
        QTest::newRow("title") << ""
                               << ""
                               << "Ma" << 0 << int(A::Titel) << -1 << "Ma";
    }

    void copySearchResolution()
    {
        QFETCH(QString, lmNr);
        QFETCH(QString, serienNr);
        QFETCH(QString, titel);
        QFETCH(int, schulcode);
        QFETCH(int, art);
        QFETCH(int, exemplar);
        QFETCH(QString, text);
        // Only the school code is set. The resolution compares barcodes against it.
        BarcodeKennung kennung;
        kennung.kennungSchule = schulcode;
        const TQVLernmittelSuche s = LernmittelSuche(lmNr, serienNr, titel, kennung);
        QCOMPARE(int(s.art), art);
        QCOMPARE(s.exemplarID, exemplar);
        QCOMPARE(s.text, text);
    }

    // ---- bookings

    void bookingsOfAYear()
    {
        // A table object on Konto that is not opened here. OpenBuchungen returns the number of
        // bookings in the year.
        FbTable konto(m_db, QStringLiteral("Konto"));
        QCOMPARE(OpenBuchungen(konto, 2026), 3); // the turn of the year on both sides stays out
        TQVGridModel model;
        model.setColumns(KontoColumns());
        model.setTable(&konto);
        QCOMPARE(model.rowCount(), 3);
        // The earliest booking of the year comes first, with its date in dd.MM.yyyy format.
        QCOMPARE(model.text(0, 0), QStringLiteral("01.01.2026"));
        // 0.0001 is shown with two decimals as 0,00.
        QCOMPARE(model.text(0, 7), QStringLiteral("0,00"));
        QCOMPARE(model.text(1, 7), QStringLiteral("5,50"));
        QCOMPARE(model.text(1, 5), QString()); // booking without a pupil
        QCOMPARE(model.text(2, 4), QStringLiteral("Storniert"));
        // The table stands on the last booking (the one the commands act on).
        QCOMPARE(konto.field(QStringLiteral("ID")).asInt(), 4);

        // Another year on the same table; "<Auswählen>" lists nothing.
        QCOMPARE(OpenBuchungen(konto, 2025), 1);
        QCOMPARE(model.rowCount(), 1);
        // "<Auswählen>" gives a year with no bookings. The table is left with no rows and no
        // current record (-1).
        QCOMPARE(OpenBuchungen(konto, KontoJahr(QStringLiteral("<Auswählen>"))), 0);
        QCOMPARE(model.rowCount(), 0);
        QCOMPARE(konto.recNo(), -1);
        QCOMPARE(BuchungenAnzahlText(0), QStringLiteral("0 Buchungen"));
        // 123450 cents shows as "1.234,50 €", with blanks padding the space after the date.
        QCOMPARE(KontostandText(QDate(2026, 9, 1), Money::fromCents(123450)),
                 QStringLiteral("Kontostand am 01.09.2026:     1.234,50 €"));
    }

    // ---- lending log

    void lendingLogDay_data()
    {
        QTest::addColumn<QString>("tag");
        QTest::addColumn<QString>("jahr");
        QTest::addColumn<QDate>("expected");
        // A fixed "today", so the fallback cases do not depend on the day the test runs.
        const QDate today(2026, 12, 13);
        QTest::newRow("day and year") << "01.09."
                                      << "2026" << QDate(2026, 9, 1);
        // A missing day, a missing year or an impossible date each fall back to today.
        QTest::newRow("no day chosen") << ""
                                       << "2026" << today;
        QTest::newRow("no year chosen") << "01.09."
                                        << "" << today;
        QTest::newRow("no such day") << "30.02."
                                     << "2026" << today;
        // 29 February is accepted in the leap year 2024.
        QTest::newRow("leap day") << "29.02."
                                  << "2024" << QDate(2024, 2, 29);
    }

    void lendingLogDay()
    {
        QFETCH(QString, tag);
        QFETCH(QString, jahr);
        QFETCH(QDate, expected);
        // The fixed format holds in any locale.
        const QLocale before;
        // Switches the default locale to English for the call only. It is restored before
        // QCOMPARE, because a failing QCOMPARE returns and would leave the locale changed for
        // later tests.
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        const QDate d = AusleihDatum(tag, jahr, QDate(2026, 12, 13));
        QLocale::setDefault(before);
        QCOMPARE(d, expected);
    }

    void lendingLog_data()
    {
        QTest::addColumn<QDate>("datum");
        QTest::addColumn<QString>("vorgang");
        QTest::addColumn<QList<QStringList>>("expected");
        // Each row has seven strings: process, copy ID, title with serial number, state, loan
        // count, pupil ID, and "Name, Vorname  - class".
        QTest::newRow("lendings of a day")
            << QDate(2026, 9, 1) << "A"
            << QList<QStringList>{{"A", "1", "Mathematik 5 - SN-100", "N", "3", "1", "Müller, Anna  - 5a"},
                                  // the pupil was deleted since: no name
                                  {"A", "2", "Atlas", "B", "7", "99", ""}};
        QTest::newRow("returns of the day")
            << QDate(2026, 9, 1) << "R"
            << QList<QStringList>{{"R", "2", "Atlas", "B", "7", "2", "Schmidt, Ben  - 5b"}};
        QTest::newRow("exactly one") << QDate(2026, 9, 2) << "A"
                                     << QList<QStringList>{
                                            {"A", "1", "Mathematik 5 - SN-100", "N", "3", "4", "Ohneklasse"}};
        // A day with no entries still gives a single row of seven empty strings.
        QTest::newRow("none: one empty row")
            << QDate(2026, 9, 3) << "A" << QList<QStringList>{QStringList(7)};
    }

    void lendingLog()
    {
        QFETCH(QDate, datum);
        QFETCH(QString, vorgang);
        QFETCH(QList<QStringList>, expected);
        FbQuery q(m_db);
        // The log is loaded through q and turned into grid rows.
        const QList<QStringList> rows = AusleiheGridRows(LoadAusleihprotokoll(q, datum, vorgang));
        QCOMPARE(rows, expected);
        // Loading the log must close its query again.
        QVERIFY(!q.isOpen());
    }
};

QTEST_MAIN(TestMainPages)
#include "tst_mainpages.moc"
