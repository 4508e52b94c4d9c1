// The statements of the title and stock reports on a real Firebird database: the stock summary
// groups by title and edition and counts lendings by value (a copy lent 12 times is no "once"
// copy, a copy without a count is "never"), copies without a status are not taken for retired,
// the purchase-kind filter "K" takes "K" and "S" but nothing else, "<Alle>" and empty texts
// apply no filter, the copy selection of the copy data sheet (single numbers, ranges), and the
// routines hand their rows, template and title to the preview.

#include "firebird/fbconnection.h"
#include "firebird/fbquery.h"
#include "reports/catalog_stock.h"
#include "reports/formularprint.h"
#include "reports/qvreportsource.h"
#include "reports/reportroutines.h"
#include "reports/reportstate.h"
#include "support/dialogscript.h"
#include "support_reportdb.h"
#include "support_rows.h"

#include <QtTest/QTest>

namespace {

struct Row
{
    QVariantMap v;
    int i(const char *f) const { return v.value(QString::fromLatin1(f).toUpper()).toInt(); }
    QString s(const char *f) const { return v.value(QString::fromLatin1(f).toUpper()).toString(); }
};

QList<Row> Rows(kx::db::FbConnection &db, const TQVPrintStatement &st)
{
    kx::db::FbQuery q(db);
    st.ApplyTo(q);
    q.open();
    QList<Row> out;
    for (; !q.eof(); q.next()) {
        Row r;
        for (const QString &name : q.fieldNames()) {
            if (!r.v.contains(name.toUpper())) // the first of two equal names wins
                r.v.insert(name.toUpper(), q.field(name).isNull() ? QVariant() : QVariant(q.field(name).asString()));
        }
        out << r;
    }
    return out;
}

QList<int> Ints(const QList<Row> &rows, const char *field)
{
    QList<int> out;
    for (const Row &r : rows)
        out << r.i(field);
    return out;
}

// Answers the routines' questions with fixed values and keeps what was asked.
class FixedPrompts : public IStockReportPrompts
{
public:
    TQVTitelFilter titel;
    TQVBestandslisteFilter liste;
    std::optional<int> paket = -1;
    std::optional<int> titelID = -1;
    std::optional<TQVExemplarAuswahl> exemplare;
    bool period = true;
    QDate from{2000, 1, 1}, to{2100, 1, 1};
    std::optional<int> bestellung;
    QStringList asked;

    TQVTitelFilter AskLernmittelverzeichnis() override { asked << "Lernmittelverzeichnis"; return titel; }
    TQVTitelFilter AskBestandsuebersicht() override { asked << "Bestandsuebersicht"; return titel; }
    TQVBestandslisteFilter AskBestandsliste() override { asked << "Bestandsliste"; return liste; }
    std::optional<int> AskPaket(const QString &heading, int preset) override
    {
        asked << heading + QStringLiteral(":%1").arg(preset);
        return paket;
    }
    std::optional<int> AskTitel(const QString &heading) override { asked << heading; return titelID; }
    std::optional<TQVExemplarAuswahl> AskExemplare(const QString &heading) override
    {
        asked << heading;
        return exemplare;
    }
    bool AskPeriod(QDate &a, QDate &e, const QString &title) override
    {
        asked << title + QLatin1Char(' ') + a.toString(Qt::ISODate) + QLatin1Char(' ') + e.toString(Qt::ISODate);
        a = from;
        e = to;
        return period;
    }
    std::optional<int> AskBestellung(int proposed) override
    {
        asked << QStringLiteral("Bestellung:%1").arg(proposed);
        return bestellung ? bestellung : std::optional<int>(proposed);
    }
};

} // namespace

class TestStockReports : public QObject
{
    Q_OBJECT

    std::unique_ptr<kx::db::FbConnection> m_db;
    FixedPrompts *m_prompts = nullptr;

    void exec(const QString &sql) { m_db->execute(sql); }

private slots:
    void initTestCase()
    {
        m_db = kxreporttest::CreateSchool(QStringLiteral("stock"));
        TQVReportSources::SetConnectionProvider([this] { return m_db.get(); });
        TQVReportSources::SetLendingValuesProvider([] { return kxreporttest::SchoolLending(); });
        // Titles 900 (lending, two editions), 901 (bought, "K"), 902 (bought, older code "S"),
        // 903 (additional material "Z"); the copies of title 900 with their lending counts.
        const QStringList titleColumns = {"ID",       "Beschaffungsart", "VerlagID",
                                          "Systematikgruppe", "Auflage", "Schulform", "Jahrgang_Von"};
        const QList<QPair<QString, QVariantList>> titles = {
            {"Atlas", {900, "A", "Weltblick", "EK 05", 1, "GY", 5}},
            {"Arbeitsheft K", {901, "K", "Weltblick", "EK 06", 1, "GY", 6}},
            {"Arbeitsheft S", {902, "S", "Weltblick", "EK 07", 1, "RS", 7}},
            {"Zusatzheft", {903, "Z", "Weltblick", "EK 08", 1, "GY", 8}},
            {"Anderer Verlag K", {904, "K", "Nordlicht", "EK 09", 1, "GY", 9}},
        };
        for (const auto &t : titles)
            kxrows::title(t.first).set(titleColumns, t.second).insert(*m_db);
        // edition 1: lent 0, 1, 2, 3, 12 times and once without a count; one retired copy and
        // one copy without a status; edition 2: one copy
        const QList<QVariantList> copies = {
            {9001, 1, "V", 0}, {9002, 1, "L", 1}, {9003, 1, "V", 2},         {9004, 1, "L", 3},
            {9005, 1, "V", 12}, {9006, 1, "V", QVariant()}, {9007, 1, "A", 1}, {9008, 1, QVariant(), 1},
            {9010, 2, "V", 0},
        };
        for (const QVariantList &c : copies)
            kxrows::copy(900, c[2]).set({"ID", "Auflage", "ANZ_Ausleihen"}, {c[0], c[1], c[3]}).insert(*m_db);
    }

    void cleanupTestCase()
    {
        SetStockReportPrompts(nullptr);
        TQVReportRoutines::SetPreviewHook(nullptr);
        TQVReportSources::ResetAll();
        m_db.reset();
    }

    void init()
    {
        auto p = std::make_unique<FixedPrompts>();
        m_prompts = p.get();
        SetStockReportPrompts(std::move(p));
    }

    // One row per title and edition; per-copy columns are aggregated, so Firebird accepts the
    // grouping; L0..L3 count by value (3 = three or more); a copy without status counts.
    void stockSummaryGroupsAndCountsLendingsByValue()
    {
        TQVTitelFilter f;
        f.titelID = 900;
        const QList<Row> rows = Rows(*m_db, BestandsuebersichtStatement(f));
        QCOMPARE(rows.size(), 2);
        const Row &e2 = rows.at(0); // edition 2 first (editions descending)
        const Row &e1 = rows.at(1);
        QCOMPARE(e2.i("Auflage"), 2);
        QCOMPARE(e2.i("Anzahl"), 1);
        QCOMPARE(e1.i("Auflage"), 1);
        // 9001..9006 and 9008 (no status is not "retired"); 9007 is retired
        QCOMPARE(e1.i("Anzahl"), 7);
        QCOMPARE(e1.i("V"), 4);
        QCOMPARE(e1.i("L"), 2);
        QCOMPARE(e1.i("L0"), 2); // 0 and no count
        QCOMPARE(e1.i("L1"), 2); // 9002 and 9008; not the copy lent 12 times
        QCOMPARE(e1.i("L2"), 1);
        QCOMPARE(e1.i("L3"), 2); // 3 and 12
        QCOMPARE(e1.s("Titel"), QStringLiteral("Atlas"));
    }

    void titleFilters_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("verlag");
        QTest::addColumn<QString>("schulform");
        QTest::addColumn<int>("jahrgang");
        QTest::addColumn<QList<int>>("titles");
        QTest::newRow("K takes K and S of the publisher") << "K" << "Weltblick" << "" << -1 << QList<int>{901, 902};
        QTest::newRow("K of all publishers") << "K" << "<Alle>" << "" << -1 << QList<int>{901, 902, 904};
        QTest::newRow("A lending titles only") << "A" << "" << "" << -1 << QList<int>{900};
        QTest::newRow("other kind exactly") << "Z" << "" << "" << -1 << QList<int>{903};
        QTest::newRow("<Alle> and empty apply no filter")
            << "<Alle>" << "" << "<Alle>" << -1 << QList<int>{900, 901, 902, 903, 904};
        QTest::newRow("school form and grade") << "" << "" << "GY" << 6 << QList<int>{901};
        QTest::newRow("a publisher with a quote matches nothing")
            << "" << "Welt'blick" << "" << -1 << QList<int>{};
    }

    // The same filters in the title catalogue, the stock summary and the list of copies.
    void titleFilters()
    {
        QFETCH(QString, kind);
        QFETCH(QString, verlag);
        QFETCH(QString, schulform);
        QFETCH(int, jahrgang);
        QFETCH(QList<int>, titles);
        TQVTitelFilter f;
        f.beschaffungsart = kind;
        f.verlagID = verlag;
        f.schulform = schulform;
        f.jahrgang = jahrgang;
        // the fixture's own titles are numbered below 900
        auto mine = [](QList<int> ids) {
            ids.removeIf([](int id) { return id < 900; });
            std::sort(ids.begin(), ids.end());
            ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
            return ids;
        };
        QCOMPARE(mine(Ints(Rows(*m_db, LernmittelverzeichnisStatement(f)), "ID")), titles);
        // copies exist for title 900 only
        const QList<int> withCopies = titles.contains(900) ? QList<int>{900} : QList<int>{};
        QCOMPARE(mine(Ints(Rows(*m_db, BestandsuebersichtStatement(f)), "TitelID")), withCopies);
        TQVBestandslisteFilter l;
        l.titel = f;
        QCOMPARE(mine(Ints(Rows(*m_db, BestandslisteStatement(l)), "TitelID")), withCopies);
    }

    void copyListFilters_data()
    {
        QTest::addColumn<QString>("status");
        QTest::addColumn<int>("auflage");
        QTest::addColumn<int>("ausleihen");
        QTest::addColumn<bool>("sort");
        QTest::addColumn<QList<int>>("copies");
        QTest::newRow("all but retired, no status kept")
            << "" << -1 << -1 << false << QList<int>{9001, 9002, 9003, 9004, 9005, 9006, 9008, 9010};
        QTest::newRow("retired only when asked") << "A" << -1 << -1 << false << QList<int>{9007};
        QTest::newRow("lent") << "L" << -1 << -1 << false << QList<int>{9002, 9004};
        QTest::newRow("edition 2") << "" << 2 << -1 << false << QList<int>{9010};
        QTest::newRow("never lent includes no count") << "" << 1 << 0 << false << QList<int>{9001, 9006};
        QTest::newRow("sorted by lendings")
            << "V" << 1 << -1 << true << QList<int>{9005, 9003, 9001, 9006};
    }

    void copyListFilters()
    {
        QFETCH(QString, status);
        QFETCH(int, auflage);
        QFETCH(int, ausleihen);
        QFETCH(bool, sort);
        QFETCH(QList<int>, copies);
        TQVBestandslisteFilter f;
        f.titel.titelID = 900;
        f.status = status;
        f.auflage = auflage;
        f.ausleihen = ausleihen;
        f.sortAusleihen = sort;
        QList<int> got = Ints(Rows(*m_db, BestandslisteStatement(f)), "ID");
        if (!sort)
            std::sort(got.begin(), got.end());
        else // a NULL count sorts after the others (descending); compare the counted ones in order
            QCOMPARE(got.mid(0, 3), copies.mid(0, 3));
        if (!sort)
            QCOMPARE(got, copies);
        else
            QCOMPARE(QSet<int>(got.begin(), got.end()), QSet<int>(copies.begin(), copies.end()));
    }

    void copySheetSelection_data()
    {
        QTest::addColumn<QString>("einzeln");
        QTest::addColumn<int>("von");
        QTest::addColumn<int>("bis");
        QTest::addColumn<int>("titel");
        QTest::addColumn<QList<int>>("copies");
        QTest::newRow("single numbers skip a word") << "9001, x ,9005" << -1 << -1 << -1 << QList<int>{9001, 9005};
        QTest::newRow("a first word is copy -1") << "x,9003" << -1 << -1 << -1 << QList<int>{9003};
        QTest::newRow("single numbers beat the range") << "9002" << 9001 << 9010 << -1 << QList<int>{9002};
        QTest::newRow("range") << "" << 9001 << 9003 << -1 << QList<int>{9001, 9002, 9003};
        QTest::newRow("equal ends: one copy") << "" << 9005 << 9005 << -1 << QList<int>{9005};
        QTest::newRow("reversed ends: the first") << "" << 9007 << 9003 << -1 << QList<int>{9007};
        QTest::newRow("title narrows") << "" << 9001 << 9010 << 999 << QList<int>{};
        QTest::newRow("SQL in the numbers is no number") << "9001) OR (1=1" << -1 << -1 << -1 << QList<int>{};
    }

    void copySheetSelection()
    {
        QFETCH(QString, einzeln);
        QFETCH(int, von);
        QFETCH(int, bis);
        QFETCH(int, titel);
        QFETCH(QList<int>, copies);
        TQVExemplarAuswahl a;
        a.einzelnummern = einzeln;
        a.von = von;
        a.bis = bis;
        a.titelID = titel;
        const TQVPrintStatement st = DatenblattLMExemplarStatement(a, kxreporttest::SchoolLending());
        QVERIFY2(!st.Sql().contains(QStringLiteral("9001")), qPrintable(st.Sql())); // numbers are bound
        QList<int> got = Ints(Rows(*m_db, st), "LMNr");
        got.erase(std::unique(got.begin(), got.end()), got.end());
        QCOMPARE(got, copies);
    }

    // The copy data sheet's barcode: school code 7, copy number padded to six digits.
    void copySheetBarcode()
    {
        TQVExemplarAuswahl a;
        a.von = a.bis = 9004;
        const QList<Row> rows = Rows(*m_db, DatenblattLMExemplarStatement(a, kxreporttest::SchoolLending()));
        QCOMPARE(rows.size(), 1);
        QCOMPARE(rows.at(0).s("BarcodeLM"), QStringLiteral("407009004"));
        QCOMPARE(rows.at(0).s("Titel"), QStringLiteral("Atlas"));
    }

    // A title without copies still gives its data sheet one row.
    void titleSheetOfATitleWithoutCopies()
    {
        const QList<Row> rows = Rows(*m_db, DatenblattTitelStatement(903));
        QCOMPARE(rows.size(), 1);
        QCOMPARE(rows.at(0).i("TID"), 903);
        QVERIFY(!rows.at(0).v.value(QStringLiteral("ID")).isValid());
    }

    void additionsAndRetirementsOfAPeriod()
    {
        exec(QStringLiteral("UPDATE Bestand SET Zugangsdatum = DATE '2025-08-01' WHERE ID = 9001"));
        exec(QStringLiteral("UPDATE Bestand SET Zugangsdatum = DATE '2025-07-31' WHERE ID = 9002"));
        exec(QStringLiteral("UPDATE Bestand SET Abgangsdatum = DATE '2026-01-31' WHERE ID = 9007"));
        const QDate a(2025, 8, 1), e(2026, 1, 31);
        QCOMPARE(Ints(Rows(*m_db, ZugangslisteStatement(a, e)), "ID"), QList<int>{9001});
        QCOMPARE(Ints(Rows(*m_db, AbgangslisteStatement(a, e)), "ID"), QList<int>{9007});
        // an unset period runs from 1 August of the school year to today
        QDate from, to;
        DefaultListPeriod(from, to, QDate(2026, 3, 5));
        QCOMPARE(from, QDate(2025, 8, 1));
        QCOMPARE(to, QDate(2026, 3, 5));
    }

    // The routines: their question, rows, template, resource and title.
    void routinesHandTheirRowsToThePreview()
    {
        QString file, res;
        int rows = -1;
        TQVReportRoutines::SetPreviewHook([&](const QString &, const QString &f, TQVReportSource *r, const QString &n) {
            file = f;
            res = n;
            rows = r->rowCount();
        });
        m_prompts->titel.titelID = 900;
        PrintBestandsuebersicht();
        QCOMPARE(rows, 2);
        QCOMPARE(res, QStringLiteral("FR3_Lernmittelbestandsuebersicht"));
        QVERIFY(ReportState().AuswahlTitel.startsWith(QStringLiteral("Lernmittelbestand (")));

        rows = -1;
        PrintInventurliste();
        QVERIFY(rows > 0);
        QCOMPARE(ReportState().AuswahlTitel, QStringLiteral("Inventurliste "));

        // a cancelled period ends the routine
        rows = -1;
        m_prompts->period = false;
        PrintZugangsliste(QDate(), QDate());
        QCOMPARE(rows, -1);
        QVERIFY(m_prompts->asked.last().startsWith(QStringLiteral("Kornalis: Zugangsliste")));

        // a cancelled package dialog ends the title lists; a user template has no fallback
        m_prompts->paket.reset();
        PrintLernmittellisten(QStringLiteral("Eigene Liste.fr3"), 0);
        QCOMPARE(rows, -1);
        QCOMPARE(m_prompts->asked.last(), QStringLiteral("Lernmittellisten:-1"));
        QCOMPARE(LernmittellistenTemplate(QStringLiteral("Eigene Liste.fr3")).resource, QString());
        QCOMPARE(LernmittelverzeichnisTemplate(QStringLiteral("Bild")).resource,
                 QStringLiteral("FR3_LernmittelverzeichnisBild"));

        // an order number that is not an order shows the no-data message, no preview
        m_prompts->bestellung = 4711;
        {
            kxtest::DialogScript empty;
            empty.press(QStringLiteral("OK"));
            PrintBestellschein(-1, QString());
            QCOMPARE(rows, -1);
            QCOMPARE(empty.count(), 1);
            QVERIFY(empty.text(0).contains(QStringLiteral("Es sind keine zur Auswahl passenden Daten vorhanden.")));
        }
        TQVReportRoutines::SetPreviewHook(nullptr);
    }
};

QTEST_MAIN(TestStockReports)
#include "tst_stockreports.moc"
