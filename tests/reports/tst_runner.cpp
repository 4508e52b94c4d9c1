// The report runner: which template runs, the binding of the data set to the bands by their
// names, the per-row work, the preview window's texts, clicks and page deletion, and the
// embedded templates on a school database: the loan slip previewed, printed to a PDF printer,
// exported to PDF and xlsx, with its barcodes scanned back to pupil and copy numbers.

#include "support/testsupport.h"
#include "support_barcode.h"
#include "support_reportdb.h"

#include "base/barcode.h"
#include "firebird/fbquery.h"
#include "reports/engine/reportpreview.h"
#include "reports/engine/reportrender.h"
#include "reports/engine/reportspool.h"
#include "reports/fQVPreviewFR.h"
#include "reports/formularprint.h"
#include "reports/qvreportsource.h"
#include "reports/reportrunner.h"
#include "reports/reportstate.h"
#include "support/dialogscript.h"
#include <QtWidgets/QLabel>
#include <QtWidgets/QToolButton>

#include <QtCore/QTemporaryDir>
#include <QtPrintSupport/QPrinter>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>


using namespace kxreport;


namespace {

// Builds a minimal template document with an A4 page around the given band markup; the single
// two-argument arg() call fills %1 with the name and %2 with the body in one pass, so a percent
// sign inside the body is not substituted a second time.
QString Template(const QString &body, const QString &name = QStringLiteral("Test"))
{
    return QStringLiteral(
               "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<KornalisReport version=\"1\" name=\"%1\">"
               "<Page paper=\"A4\"/>%2</KornalisReport>")
        .arg(name, body);
}

// Writes test data to a path, creating the parent folders first, since several tests put templates
// into subfolders such as Formulare/Leihscheine that do not exist in the fresh temporary
// directory.
void WriteFile(const QString &path, const QByteArray &data)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    // A file that cannot be opened is recorded as a test failure here; the data written afterwards
    // would go nowhere.
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(data);
}

// Collects the texts of every text item on a prepared page whose object name matches, ignoring
// case, in the order the page holds them, so a band repeated per row yields one entry per printed
// row.
QStringList Texts(const PreparedPage &page, const QString &objectName)
{
    QStringList out;
    for (const PreparedItem &it : page.items) {
        // Only text items count; barcodes, check boxes and other kinds with the same name are
        // skipped.
        if (it.kind == PreparedItem::Kind::Text && it.name.compare(objectName, Qt::CaseInsensitive) == 0)
            out << it.text;
    }
    return out;
}

// The package titles of a fake school: package 5 two titles, package 7 one; counts the reads.
class PackageServices : public IReportDataServices
{
public:
    // The services the runner tests do not use answer with empty values.
    QString LentCopiesText(int) override { return {}; }
    QString GetLieferantAnschrift(const QString &) override { return {}; }
    Money GetKontostand(int, const QDate &) override { return {}; }
    Money GetLMPaketEntgelt(int, int) override { return {}; }
    // Records every package number asked for in asked, so the tests can count how often the runner
    // reads a package's titles; any package other than 5 or 7 gets an empty source with the same
    // two columns.
    std::unique_ptr<TQVReportSource> LMPaketTiteldaten(int paket) override
    {
        asked << paket;
        QList<QVariantList> rows;
        if (paket == 5)
            rows = {{5, QStringLiteral("Mathematik heute 5")}, {5, QStringLiteral("Deutschbuch 5")}};
        else if (paket == 7)
            rows = {{7, QStringLiteral("Physik 7")}};
        // The column names stay the same for every package, so a template's detail band binds even
        // when the package has no titles.
        return TQVReportSource::FromRows({QStringLiteral("LMPaket"), QStringLiteral("Titel")}, rows);
    }
    QStringList Klassen() override { return {}; }
    // The package numbers asked, in call order, duplicates included.
    QList<int> asked;
};

// Counts the package fees asked.
class FeeServices : public PackageServices
{
public:
    // Computes the fee as the package number in money units scaled by the percentage: package 5 at
    // 100 gives 5,00 €, package 7 at 50 gives 3,50 €. Each call is counted in feeQueries.
    Money GetLMPaketEntgelt(int paket, int prozent) override
    {
        ++feeQueries;
        return Money::fromUnits(paket).mulDiv(prozent, 100);
    }
    int feeQueries = 0;
};

} // namespace

// The test class holds one school database for all its tests, plus a temporary directory for the
// template files they write; the report sources reach the database through the providers set in
// initTestCase.
class TestRunner : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    // Created once in initTestCase and released in cleanupTestCase after the providers that hand
    // it out are reset.
    std::unique_ptr<kx::db::FbConnection> m_db;
    kxreporttest::FakeSchool m_school;

    // Output that a person may want to look at goes to the folder named by KX_KEEP_REPORT_OUTPUT
    // when it is set, otherwise into the temporary directory, which is removed with the test
    // object.
    QString OutputDir()
    {
        const QString keep = qEnvironmentVariable("KX_KEEP_REPORT_OUTPUT");
        return keep.isEmpty() ? m_dir.path() : keep;
    }

    // With KX_KEEP_REPORT_OUTPUT set, the pages are kept as a PDF file there (to look at them).
    void Keep(const PreparedReport &rep, const QString &name)
    {
        // Without the variable this does nothing, so the tests' results never depend on it.
        const QString keep = qEnvironmentVariable("KX_KEEP_REPORT_OUTPUT");
        if (!keep.isEmpty())
            ExportPdf(rep, QDir(keep).filePath(name + QStringLiteral(".pdf")), name, QString(), nullptr);
    }

    // Runs a print statement against the school database: the statement puts its SQL and
    // parameters into the query, the query is opened, and the report source is built from it.
    std::unique_ptr<TQVReportSource> Open(const TQVPrintStatement &st)
    {
        kx::db::FbQuery q(*m_db);
        st.ApplyTo(q);
        q.open();
        return TQVReportSource::FromQuery(q);
    }

private slots:
    // Sets up the shared world of all tests: a school database and the three global hooks the
    // report sources use for the connection, the lending values and the school record.
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        m_db = kxreporttest::CreateSchool(QStringLiteral("runner"));
        // The provider captures this, so it hands out whatever m_db holds at the time of the call
        // rather than the pointer at setup time.
        TQVReportSources::SetConnectionProvider([this] { return m_db.get(); });
        TQVReportSources::SetLendingValuesProvider([] { return kxreporttest::SchoolLending(); });
        TQVReportSources::SetSchool(&m_school);
    }

    void cleanupTestCase()
    {
        // The global hooks are cleared before the database goes away, so no provider is left
        // returning the connection once it is destroyed.
        TQVReportSources::ResetAll();
        m_db.reset();
    }

    // Each test starts from a default report state, because several tests set KlassenTrennen or
    // AuswahlTitel on the global state and would otherwise leak that setting into the next test.
    void init() { ReportState() = TQVReportState(); }

    // --- which template runs ----------------------------------------------------------------

    void theEmbeddedTemplatesLoad_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("loan slip") << "FR3_Leihschein";
        QTest::newRow("participant list") << "FR3_TeilnehmerlisteAusleihe";
        QTest::newRow("copy labels, a name with dots and blanks")
            << "Lernmittel-Etiketten 97x42mm (DIN A4-Bogen)";
    }

    // Each embedded template, including one whose name holds dots, blanks and brackets, must be
    // found by its name and parse; on failure the loader's error text is shown.
    void theEmbeddedTemplatesLoad()
    {
        QFETCH(QString, name);
        QString error;
        auto t = LoadReportTemplate(EmbeddedTemplatePath(name), &error);
        QVERIFY2(t, qPrintable(error));
    }

    void templateResolution()
    {
        // The template written here goes into the forms subfolder; WriteFile creates that folder.
        const QString file = m_dir.filePath(QStringLiteral("Formulare/Leihscheine/Leihschein.fr3"));
        WriteFile(file, Template(QStringLiteral("<Band name=\"T\" type=\"reportTitle\"><Text name=\"MemoX\" "
                                                "left=\"0\" top=\"0\" width=\"50\" height=\"8\">Aus dem "
                                                "Formularordner</Text></Band>"),
                                 QStringLiteral("Eigenes Formular"))
                            .toUtf8());
        const QString missing = m_dir.filePath(QStringLiteral("Formulare/Leihscheine/Fehlt.fr3"));

        // the file of the forms folder wins over the embedded template
        TQVReportRun fromFile(nullptr);
        QString error;
        // Load takes the file path first and the embedded name as the fallback; with both given
        // and the file present, the file's own report name is expected.
        QCOMPARE(fromFile.Load(file, QStringLiteral("FR3_Leihschein"), &error),
                 TQVReportRun::LoadResult::Loaded);
        QCOMPARE(fromFile.TemplateSource(), TQVTemplateChoice::Source::File);
        QCOMPARE(fromFile.Template()->name, QStringLiteral("Eigenes Formular"));

        // a missing file: the embedded template
        TQVReportRun fromResource(nullptr);
        // The same embedded name with a path that does not exist must fall back to the embedded
        // template, whose report name differs from the file's.
        QCOMPARE(fromResource.Load(missing, QStringLiteral("FR3_Leihschein"), &error),
                 TQVReportRun::LoadResult::Loaded);
        QCOMPARE(fromResource.TemplateSource(), TQVTemplateChoice::Source::Resource);
        QCOMPARE(fromResource.Template()->name, QStringLiteral("Leihschein"));

        // neither: nothing runs, and nothing is said
        TQVReportRun none(nullptr);
        // Neither a file nor an embedded name yields Nothing rather than Failed, so the caller
        // shows no message; an empty path behaves like a missing one.
        QCOMPARE(none.Load(missing, QString(), &error), TQVReportRun::LoadResult::Nothing);
        QCOMPARE(none.Load(QString(), QString(), &error), TQVReportRun::LoadResult::Nothing);

        // an embedded name the program does not hold
        TQVReportRun unknown(nullptr);
        // An embedded name the program does not hold is a failure, and the error must name it so
        // the user can see which template was asked for.
        QCOMPARE(unknown.Load(missing, QStringLiteral("FR3_GibtEsNicht"), &error),
                 TQVReportRun::LoadResult::Failed);
        QVERIFY2(error.contains(QStringLiteral("FR3_GibtEsNicht")), qPrintable(error));
    }

    // The four cases cover a template root of another format, a document cut off inside a band,
    // binary bytes and an empty file.
    void brokenTemplateFile_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::newRow("another program's template") << QByteArray("<?xml version=\"1.0\"?><TfrxReport/>");
        QTest::newRow("truncated")
            << Template(QStringLiteral("<Band name=\"T\" type=\"reportTitle\">")).toUtf8();
        // The length is given explicitly because the literal holds a zero byte; without it the
        // array would end before that byte.
        QTest::newRow("binary") << QByteArray("PK\x03\x04\x00\x01\x02", 7);
        QTest::newRow("empty") << QByteArray();
    }

    void brokenTemplateFile()
    {
        QFETCH(QByteArray, content);
        // Each data row writes its own file named by its data tag, so the error text can be
        // checked for that exact file name.
        const QString file =
            m_dir.filePath(QStringLiteral("Formulare/Kaputt %1.fr3").arg(QTest::currentDataTag()));
        WriteFile(file, content);
        TQVReportRun run(nullptr);
        QString error;
        // A broken file must not fall back to the embedded template even though an embedded name
        // is given: the result is Failed, not Loaded.
        QCOMPARE(run.Load(file, QStringLiteral("FR3_Leihschein"), &error), TQVReportRun::LoadResult::Failed);
        QVERIFY2(error.contains(QFileInfo(file).fileName()), qPrintable(error));

        // the window: a German task message naming the file, then back to the caller
        kxtest::DialogScript script;
        // The scripted answer is queued before the window runs, so the message box that PrepareRun
        // shows is closed by pressing OK instead of blocking the test.
        script.press(QStringLiteral("OK"));
        TfrmPreviewFR frm;
        // PrepareRun reports the failure by returning false after exactly one message, which must
        // name the file and mention the print preview.
        QVERIFY(
            !frm.PrepareRun(QStringLiteral("Formular "), file, nullptr, QStringLiteral("FR3_Leihschein")));
        QCOMPARE(script.count(), 1);
        QVERIFY2(script.text(0).contains(QFileInfo(file).fileName()), qPrintable(script.text(0)));
        QVERIFY(script.text(0).contains(QStringLiteral("Druckvorschau")));
    }

    void withNeitherTemplateNothingIsShown()
    {
        kxtest::DialogScript script;
        TfrmPreviewFR frm;
        // execute returns false when nothing can be loaded; RunQueuedWork then lets any deferred
        // work run, so a message posted for later would still be counted before the check that
        // none appeared.
        QVERIFY(!frm.execute(QStringLiteral("Formular "), m_dir.filePath(QStringLiteral("fehlt.fr3")),
                             nullptr, QString()));
        kxtest::RunQueuedWork();
        QCOMPARE(script.count(), 0);
        QVERIFY(!frm.isVisible());
    }

    // --- binding ----------------------------------------------------------------------------

    void masterBandPrecedence_data()
    {
        // Each row lists the bands of a template in file order, the art of form the binding must
        // detect and the band expected to receive the rows.
        QTest::addColumn<QStringList>("bands");
        QTest::addColumn<TFormularArt>("art");
        QTest::addColumn<QString>("master");
        using A = TFormularArt;
        // Each pair puts the band of lower precedence first in the file, so the expected master
        // shows that precedence decides, not the order of the bands: Schueler over Lernmittel,
        // Lernmittel over Lernmittelausleihe, that over Lernmitteltitel, that over Buchungen.
        QTest::newRow("pupils before copies")
            << QStringList({"Lernmittel", "Schueler"}) << A::faSchuelerListe << "Schueler";
        // The band name is matched ignoring case, and the master is reported in the template's own
        // spelling.
        QTest::newRow("name in another case")
            << QStringList({"lernmittel"}) << A::faLernMittelliste << "lernmittel";
        QTest::newRow("copies before lendings")
            << QStringList({"Lernmittelausleihe", "Lernmittel"}) << A::faLernMittelliste << "Lernmittel";
        QTest::newRow("lendings before titles") << QStringList({"Lernmitteltitel", "Lernmittelausleihe"})
                                                << A::faLernMittelliste << "Lernmittelausleihe";
        QTest::newRow("titles before bookings")
            << QStringList({"Buchungen", "Lernmitteltitel"}) << A::faLernMittelliste << "Lernmitteltitel";
        QTest::newRow("bookings") << QStringList({"Buchungen"}) << A::faLernMittelliste << "Buchungen";
        // A template with none of the list names binds as a form, with an empty master band.
        QTest::newRow("no list band: a form") << QStringList({"Adressen"}) << A::faFormular << "";
    }

    void masterBandPrecedence()
    {
        QFETCH(QStringList, bands);
        QFETCH(TFormularArt, art);
        QFETCH(QString, master);
        QString body;
        // Every band gets a text named Memo plus the band's name showing that band's Name field,
        // so the page shows which band printed the row.
        for (const QString &b : bands)
            body += QStringLiteral(
                        "<Band name=\"%1\" type=\"masterData\" height=\"6\"><Text name=\"Memo%1\" left=\"0\" "
                        "top=\"0\" width=\"50\" height=\"6\">[&lt;%1.Name&gt;]</Text></Band>")
                        .arg(b);
        const QString file = m_dir.filePath(QStringLiteral("praezedenz-%1.fr3").arg(QTest::currentDataTag()));
        WriteFile(file, Template(body).toUtf8());
        // One row, so the bound band prints Albers once and any other band prints no row.
        auto rows = TQVReportSource::FromRows({QStringLiteral("Name")}, {{QStringLiteral("Albers")}});
        TQVReportRun run(rows.get());
        QString error;
        QCOMPARE(run.Load(file, QString(), &error), TQVReportRun::LoadResult::Loaded);
        QVERIFY2(run.Bind(&error), qPrintable(error));
        QCOMPARE(run.FormularArt(), art);
        QCOMPARE(run.MasterBand(), master);
        auto rep = run.Prepare(&error);
        QVERIFY2(rep, qPrintable(error));
        // only the bound band gets the rows
        if (!master.isEmpty())
            QCOMPARE(Texts(rep->pages[0], QStringLiteral("Memo") + master), QStringList({"Albers"}));
    }

    void reservedNameOnAnotherKindStopsTheRun_data()
    {
        QTest::addColumn<QString>("body");
        QTest::addColumn<QString>("name");
        // Each row gives a reserved name to an object of the wrong kind: a text named Bild, a
        // group header named Schueler, a text named BarcodeLM.
        QTest::newRow("a text named Bild")
            << "<Band name=\"T\" type=\"reportTitle\"><Text name=\"Bild\" left=\"0\" top=\"0\" width=\"9\" "
               "height=\"5\">x</Text></Band>"
            << "Bild";
        QTest::newRow("a group header named Schueler") << "<Band name=\"Schueler\" type=\"groupHeader\" "
                                                          "dataBand=\"L\" condition=\"1\"/><Band name=\"L\" "
                                                          "type=\"masterData\"/>"
                                                       << "Schueler";
        QTest::newRow("a text named BarcodeLM") << "<Band name=\"T\" type=\"reportTitle\"><Text "
                                                   "name=\"BarcodeLM\" left=\"0\" top=\"0\" width=\"9\" "
                                                   "height=\"5\">x</Text></Band>"
                                                << "BarcodeLM";
    }

    void reservedNameOnAnotherKindStopsTheRun()
    {
        QFETCH(QString, body);
        QFETCH(QString, name);
        const QString file = m_dir.filePath(QStringLiteral("falscheart-%1.fr3").arg(QTest::currentDataTag()));
        WriteFile(file, Template(body).toUtf8());
        TQVReportRun run(nullptr);
        QString error;
        // Loading accepts such a template; the wrong kind is only found when the names are bound,
        // so the check belongs to Bind.
        QCOMPARE(run.Load(file, QString(), &error), TQVReportRun::LoadResult::Loaded);
        QVERIFY(!run.Bind(&error));
        // The error must quote the offending name in German quotation marks and name the template
        // file.
        QVERIFY2(error.contains(QStringLiteral("„%1“").arg(name)), qPrintable(error));
        QVERIFY2(error.contains(QFileInfo(file).fileName()), qPrintable(error));
    }

    void barcodesAndPictureReadTheReportsDataSet()
    {
        const QString body =
            QStringLiteral("<Band name=\"Kopf\" type=\"reportTitle\" height=\"20\"><Barcode "
                           "name=\"BarCodeS\" left=\"0\" top=\"0\" "
                           "width=\"50\" height=\"12\" field=\"BarcodeS\"/></Band>"
                           "<Band name=\"Lernmittel\" type=\"masterData\" height=\"15\"><Barcode "
                           "name=\"BarCodeLM\" left=\"0\" "
                           "top=\"0\" width=\"50\" height=\"12\" field=\"BarcodeLM\"/></Band>");
        const QString file = m_dir.filePath(QStringLiteral("barcodes.fr3"));
        WriteFile(file, Template(body).toUtf8());
        // Two rows with the same pupil code; the second row's copy code is null.
        auto rows = TQVReportSource::FromRows({QStringLiteral("BarcodeS"), QStringLiteral("BarcodeLM")},
                                              {{QStringLiteral("307000017"), QStringLiteral("407000815")},
                                               {QStringLiteral("307000017"), QVariant()}});
        TQVReportRun run(rows.get());
        QString error;
        QCOMPARE(run.Load(file, QString(), &error), TQVReportRun::LoadResult::Loaded);
        QVERIFY(run.Bind(&error));
        // The lookup uses a different case from the object's name, so finding it relies on name
        // matching that ignores case; Bind has pointed the barcode at the report's master data
        // set.
        QCOMPARE(run.Template()->findObject(QStringLiteral("BarcodeS"))->dataSet,
                 QString::fromLatin1(kMasterDataSetName));
        auto rep = run.Prepare(&error);
        QVERIFY2(rep, qPrintable(error));
        // The title band prints once, so the pupil barcode appears exactly once even though both
        // rows carry it.
        QCOMPARE(ScanBarcodes(rep->pages[0], QStringLiteral("BarcodeS")), QStringList({"*307000017*"}));
        // an empty barcode column prints no barcode; the report still runs
        QCOMPARE(ScanBarcodes(rep->pages[0], QStringLiteral("BarcodeLM")), QStringList({"*407000815*"}));
    }

    // NUMERIC columns of the data layer reach the engine's fields as money, exactly
    void moneyColumnsPrintAsMoney()
    {
        // One text per row shows the computed price, and the summary adds them up with SUM over
        // the same field.
        const QString body = QStringLiteral(
            "<Band name=\"Lernmittel\" type=\"masterData\" height=\"6\"><Text name=\"MemoPreis\" left=\"0\" "
            "top=\"0\" width=\"50\" height=\"6\">[&lt;Lernmittel.Leihpreis&gt;]</Text></Band>"
            "<Band name=\"Summe\" type=\"reportSummary\" height=\"6\"><Text name=\"MemoSumme\" left=\"0\" "
            "top=\"0\" width=\"50\" height=\"6\">[SUM(&lt;Lernmittel.Leihpreis&gt;)]</Text></Band>");
        const QString file = m_dir.filePath(QStringLiteral("geld.fr3"));
        WriteFile(file, Template(body).toUtf8());
        TQVPrintStatement st;
        // The price is computed in SQL as the title's lending price times the pupil's payment
        // percentage times 0.01, so the column arrives as a numeric value.
        st.Add(QStringLiteral("SELECT t.Verleihpreis*s.LMA_Zahlbetrag*0.01 AS Leihpreis FROM Bestand b"));
        st.Add(QStringLiteral("JOIN Titel t ON (b.TitelID=t.ID) JOIN Benutzer s ON (b.BenutzerID=s.ID)"));
        st.Add(QStringLiteral("WHERE (b.BenutzerID=:SID) ORDER BY b.ID"));
        // Pupil 23 is the same pupil whose loan slip in loanSlipOfAClass shows the same total.
        st.SetParam(QStringLiteral("SID"), 23);
        auto rows = Open(st);
        TQVReportRun run(rows.get());
        QString error;
        QCOMPARE(run.Load(file, QString(), &error), TQVReportRun::LoadResult::Loaded);
        QVERIFY(run.Bind(&error));
        auto rep = run.Prepare(&error);
        QVERIFY2(rep, qPrintable(error));
        // The two prices 6,25 € and 4,00 € add up to the 10,25 € of the summary; the amounts are
        // formatted German style with a no-break space before the euro sign.
        QCOMPARE(Texts(rep->pages[0], QStringLiteral("MemoPreis")),
                 QStringList({"6,25\u00A0€", "4,00\u00A0€"}));
        QCOMPARE(Texts(rep->pages[0], QStringLiteral("MemoSumme")), QStringList({"10,25\u00A0€"}));
    }

    void classGroupingFollowsKlassenTrennen_data()
    {
        // The third pupil's class decides whether the data spans one class or two.
        QTest::addColumn<bool>("klassenTrennen");
        QTest::addColumn<QString>("lastClass"); // the class of the third pupil
        QTest::addColumn<QStringList>("headers");
        // Off with two classes: no class header text is expected, the pupils forming one group of
        // the registered.
        QTest::newRow("off: grouped by registration, class memo hidden") << false << "5b" << QStringList();
        QTest::newRow("on: the template's class groups") << true << "5b" << QStringList({"Klasse 5a", "Klasse 5b"});
        // Off but with all pupils in one class: the class header stays and names that class.
        QTest::newRow("off, all of one class: the class is named") << false << "5a" << QStringList({"Klasse 5a"});
    }

    void classGroupingFollowsKlassenTrennen()
    {
        QFETCH(bool, klassenTrennen);
        QFETCH(QString, lastClass);
        QFETCH(QStringList, headers);
        // The flag lives in the global report state, which init resets before the next test.
        ReportState().KlassenTrennen = klassenTrennen;
        const QString body = QStringLiteral(
            "<Band name=\"GroupHeaderKlasse\" type=\"groupHeader\" height=\"8\" dataBand=\"Schueler\" "
            "condition=\"&lt;Schueler.Klasse&gt;\"><Text name=\"MemoKlasse\" left=\"0\" top=\"0\" "
            "width=\"50\" "
            "height=\"6\">Klasse [&lt;Schueler.Klasse&gt;]</Text></Band>"
            "<Band name=\"Schueler\" type=\"masterData\" height=\"6\"><Text name=\"MemoName\" left=\"0\" "
            "top=\"0\" "
            "width=\"50\" height=\"6\">[Schueler.Name]</Text></Band>"
            "<Band name=\"GroupFooterKlasse\" type=\"groupFooter\" height=\"6\" group=\"GroupHeaderKlasse\">"
            "<Text name=\"MemoAnzahl\" left=\"0\" top=\"0\" width=\"50\" "
            "height=\"6\">[COUNT()]</Text></Band>");
        const QString file = m_dir.filePath(QStringLiteral("klassen.fr3"));
        WriteFile(file, Template(body).toUtf8());
        // Three registered pupils, the first two in class 5a; the third is in 5b or 5a depending
        // on the data row.
        auto rows = TQVReportSource::FromRows(
            {QStringLiteral("Name"), QStringLiteral("Klasse"), QStringLiteral("LMA_Anmeldung")},
            {{QStringLiteral("Albers"), QStringLiteral("5a"), true},
             {QStringLiteral("Becker"), QStringLiteral("5a"), true},
             {QStringLiteral("Conrad"), lastClass, true}});
        TQVReportRun run(rows.get());
        QString error;
        QCOMPARE(run.Load(file, QString(), &error), TQVReportRun::LoadResult::Loaded);
        QVERIFY(run.Bind(&error));
        // The Schueler master band makes this a pupil list.
        QCOMPARE(run.FormularArt(), TFormularArt::faSchuelerListe);
        // The expected condition follows from the headers: where no class header is expected, Bind
        // must have rewritten the group condition to the registration field; otherwise the
        // template's class condition is kept.
        QCOMPARE(run.Template()->findBand(QStringLiteral("GroupHeaderKlasse"))->condition,
                 headers.isEmpty() ? QStringLiteral("Schueler.LMAnmeldung") : QStringLiteral("<Schueler.Klasse>"));
        auto rep = run.Prepare(&error);
        QVERIFY2(rep, qPrintable(error));
        QCOMPARE(Texts(rep->pages[0], QStringLiteral("MemoKlasse")), headers);
        // Counting per group: two class groups give 2 and 1 for 5a and 5b; one group gives 3.
        QCOMPARE(Texts(rep->pages[0], QStringLiteral("MemoAnzahl")),
                 klassenTrennen ? QStringList({"2", "1"}) : QStringList({"3"}));
        // the pupil placeholders answer from the row while no pupil record is registered
        QCOMPARE(Texts(rep->pages[0], QStringLiteral("MemoName")),
                 QStringList({"Albers", "Becker", "Conrad"}));
    }

    void packageDetailListsThePackagesTitles_data()
    {
        // Whether the data set has the Lernmittelpaket column at all.
        QTest::addColumn<bool>("withField");
        QTest::addColumn<QList<int>>("asked");
        QTest::addColumn<QStringList>("titles");
        // Albers and Becker both have package 5 and Conrad has 7, so the titles are read for 5
        // once and for 7 once, though Becker's slip lists package 5's two titles again: 2 + 2 + 1
        // = 5 titles.
        QTest::newRow("package per pupil, read once per change")
            << true << QList<int>({5, 7})
            << QStringList({"Mathematik heute 5", "Deutschbuch 5", "Mathematik heute 5", "Deutschbuch 5",
                            "Physik 7"});
        // Without the column the runner asks for package -1 once; the fake services return no rows
        // for it, so no titles print.
        QTest::newRow("data set without the field: package -1") << false << QList<int>({-1}) << QStringList();
    }

    void packageDetailListsThePackagesTitles()
    {
        QFETCH(bool, withField);
        QFETCH(QList<int>, asked);
        QFETCH(QStringList, titles);
        const QString body = QStringLiteral(
            "<Band name=\"Schueler\" type=\"masterData\" height=\"6\"><Text name=\"MemoName\" left=\"0\" "
            "top=\"0\" "
            "width=\"50\" height=\"6\">[&lt;Schueler.Name&gt;]</Text></Band>"
            "<Band name=\"LERNMITTELPAKET\" type=\"detailData\" master=\"Schueler\" height=\"6\"><Text "
            "name=\"MemoTitel\" left=\"5\" top=\"0\" width=\"50\" "
            "height=\"6\">[Lernmittelpaket.LMTitel]</Text></Band>");
        const QString file = m_dir.filePath(QStringLiteral("paket.fr3"));
        WriteFile(file, Template(body).toUtf8());
        QStringList fields = {QStringLiteral("Name")};
        QList<QVariantList> data = {
            {QStringLiteral("Albers")}, {QStringLiteral("Becker")}, {QStringLiteral("Conrad")}};
        if (withField) {
            fields << QStringLiteral("Lernmittelpaket");
            data = {
                {QStringLiteral("Albers"), 5}, {QStringLiteral("Becker"), 5}, {QStringLiteral("Conrad"), 7}};
        }
        auto rows = TQVReportSource::FromRows(fields, data);
        PackageServices services;
        TQVReportRun run(rows.get());
        // The services are set on the run's variable context before loading, so the package
        // look-ups of this run reach the fake.
        run.VariableContext().services = &services;
        QString error;
        QCOMPARE(run.Load(file, QString(), &error), TQVReportRun::LoadResult::Loaded);
        QVERIFY(run.Bind(&error));
        // The detail band is recognized as the package detail when binding.
        QVERIFY(run.HasPackageDetail());
        auto rep = run.Prepare(&error);
        QVERIFY2(rep, qPrintable(error));
        QCOMPARE(services.asked, asked);
        QCOMPARE(Texts(rep->pages[0], QStringLiteral("MemoTitel")), titles);
    }

    // The same look-up on every row and in both passes reaches the database once per run.
    void lookUpsAreAskedOncePerRun()
    {
        // The text asks for the fee and the page count on every row; [TotalPages] needs the page
        // count.
        const QString body = QStringLiteral(
            "<Band name=\"Schueler\" type=\"masterData\" height=\"6\"><Text name=\"MemoEntgelt\" left=\"0\" "
            "top=\"0\" width=\"50\" height=\"6\">[Schueler.LMEntgelt] [Page]/[TotalPages]</Text></Band>");
        const QString file = m_dir.filePath(QStringLiteral("entgelt.fr3"));
        WriteFile(file, Template(body).toUtf8());
        QList<QVariantList> data;
        // Thirty rows alternate between packages 7 and 5, all at 100 percent; the null LMA_Entgelt
        // leaves the fee to the services, as the query count shows.
        for (int i = 0; i < 30; ++i)
            data.append({i % 2 ? 5 : 7, 100, QVariant()});
        auto rows =
            TQVReportSource::FromRows({QStringLiteral("Lernmittelpaket"), QStringLiteral("LMA_Zahlbetrag"),
                                       QStringLiteral("LMA_Entgelt")},
                                      data);
        FeeServices services;
        TQVReportRun run(rows.get());
        run.VariableContext().services = &services;
        QString error;
        QCOMPARE(run.Load(file, QString(), &error), TQVReportRun::LoadResult::Loaded);
        QVERIFY(run.Bind(&error));
        auto rep = run.Prepare(&error);
        QVERIFY2(rep, qPrintable(error));
        // Row 1 has package 5 at 100 percent, so FeeServices gives 5,00 €; the report fits on one
        // page, hence 1/1.
        QCOMPARE(Texts(rep->pages[0], QStringLiteral("MemoEntgelt")).value(1),
                 QStringLiteral("5,00\u00A0€ 1/1"));
        // Two distinct package and percentage pairs give exactly two queries across all thirty
        // rows and both passes.
        QCOMPARE(services.feeQueries, 2);
        // the next run asks again
        auto again = run.Prepare(&error);
        QVERIFY(again);
        QCOMPARE(services.feeQueries, 4);
    }

    // --- the window's texts and states ---------------------------------------------------

    void statusTexts_data()
    {
        QTest::addColumn<int>("pages");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QColor>("frame");
        QTest::addColumn<bool>("canDelete");
        // One page is singular, dark blue, and cannot be deleted, since the last page stays.
        QTest::newRow("one page") << 1 << " 1  Seite" << QColor(Qt::darkBlue) << false;
        // Several pages are plural, shown in red, and may be deleted.
        QTest::newRow("three pages") << 3 << " 3  Seiten" << QColor(Qt::red) << true;
        // No pages still reads as plural and offers no deletion.
        QTest::newRow("none") << 0 << " 0  Seiten" << QColor(Qt::red) << false;
    }

    void statusTexts()
    {
        QFETCH(int, pages);
        QFETCH(QString, text);
        QFETCH(QColor, frame);
        QFETCH(bool, canDelete);
        // The leading blank and the double blank are part of the expected text.
        QCOMPARE(PreviewPageCountText(pages), text);
        QCOMPARE(PreviewFrameColor(pages), frame);
        QCOMPARE(PreviewCanDeletePage(pages), canDelete);
    }

    void namesShownByTheWindow()
    {
        // Only the file name after the last separator is shown, with dots and blanks kept.
        QCOMPARE(PreviewFormularText(QStringLiteral("/home/schule/Formulare/Leihscheine/Leihschein 2.0.fr3")),
                 QStringLiteral("Formular:  Leihschein 2.0.fr3"));
        // Backslash separators are handled too, whatever platform the test runs on.
        QCOMPARE(PreviewFormularText(QStringLiteral("C:\\Formulare\\Leihschein.fr3")),
                 QStringLiteral("Formular:  Leihschein.fr3"));
        // An empty path leaves just the label.
        QCOMPARE(PreviewFormularText(QString()), QStringLiteral("Formular:  "));
        // Only the final .fr3 suffix is dropped, so the dots inside the name stay.
        QCOMPARE(ReportTemplateName(QStringLiteral("/f/Lernmittel/Etiketten 45.7x21.2mm.fr3")),
                 QStringLiteral("Etiketten 45.7x21.2mm"));
        QCOMPARE(ReportTemplateName(QStringLiteral("Leihschein.fr3")), QStringLiteral("Leihschein"));
        // The default PDF name depends only on the art of form.
        QCOMPARE(PdfDefaultFileName(TFormularArt::faSchuelerListe), QStringLiteral("Schuelerliste.pdf"));
        QCOMPARE(PdfDefaultFileName(TFormularArt::faLernMittelliste), QStringLiteral("Lernmittelliste.pdf"));
        QCOMPARE(PdfDefaultFileName(TFormularArt::faFormular), QStringLiteral("Formular.pdf"));
        // Both occurrences of Memo in the object name appear shortened to M in the expected title.
        QCOMPARE(MemoEditorTitle(QStringLiteral("MemoKlasseMemo")), QStringLiteral("Textfeld:  MKlasseM"));
        // Both CR LF and a lone CR become a single line feed for the editor.
        QCOMPARE(MemoTextForEditor(QStringLiteral("Max\r\nMuster\rStraße")),
                 QStringLiteral("Max\nMuster\nStraße"));
    }

    void clicksOnThePreparedPages()
    {
        // The two boxes with tag 1 form a group whose first box starts ticked; the third box has
        // no tag, and the text's address holds a CR LF line break.
        const QString body = QStringLiteral(
            "<Band name=\"T\" type=\"reportTitle\" height=\"40\">"
            "<CheckBox name=\"CheckJa\" left=\"0\" top=\"0\" width=\"5\" height=\"5\" tag=\"1\" "
            "checked=\"true\"/>"
            "<CheckBox name=\"CheckNein\" left=\"10\" top=\"0\" width=\"5\" height=\"5\" tag=\"1\"/>"
            "<CheckBox name=\"CheckFrei\" left=\"20\" top=\"0\" width=\"5\" height=\"5\"/>"
            "<Text name=\"MemoAnschrift\" left=\"0\" top=\"10\" width=\"80\" height=\"20\">Max "
            "Muster&#13;\nWeg 1</Text>"
            "</Band>");
        const QString file = m_dir.filePath(QStringLiteral("klicks.fr3"));
        WriteFile(file, Template(body).toUtf8());
        TfrmPreviewFR frm;
        // With no data source the template runs as a form of one page.
        QVERIFY(frm.PrepareRun(QStringLiteral("Formular "), file, nullptr, QString()));
        QCOMPARE(frm.windowTitle(), QStringLiteral("Druckvorschau"));
        // the page as the preview holds it now (kept in its file, read back)
        auto shown = [&frm] { return frm.Pages()->page(0); };
        // Each object name occurs once on this page, so the first match is the item.
        auto index = [&](const char *name) { return FindPageItems(*shown(), QString::fromLatin1(name)).at(0); };
        auto checked = [&](const char *name) { return shown()->items[size_t(index(name))].checked; };

        // boxes of one tag: ticking one clears the others; clicking a ticked one clears the group
        frm.ItemClicked(0, index("CheckNein"), Qt::NoModifier);
        QVERIFY(!checked("CheckJa"));
        QVERIFY(checked("CheckNein"));
        QVERIFY(shown()->modified);
        // Clicking the ticked box again clears it, leaving no box of the group ticked.
        frm.ItemClicked(0, index("CheckNein"), Qt::NoModifier);
        QVERIFY(!checked("CheckJa"));
        QVERIFY(!checked("CheckNein"));
        // A box without a tag toggles on its own.
        frm.ItemClicked(0, index("CheckFrei"), Qt::NoModifier);
        QVERIFY(checked("CheckFrei"));

        // a text opens the editor only with Ctrl alone or while btTextEdit is down
        QStringList titles;
        QString shownText;
        // The editor hook records the title and the text it is shown, then replaces the text and
        // accepts.
        frm.EditMemo = [&](const QString &title, QString &text) {
            titles << title;
            shownText = text;
            text = QStringLiteral("Erika Muster\nWeg 2\n37073 Göttingen");
            return true;
        };
        // A plain click and Ctrl with Shift both leave the editor closed; only Ctrl alone opens
        // it.
        frm.ItemClicked(0, index("MemoAnschrift"), Qt::NoModifier);
        frm.ItemClicked(0, index("MemoAnschrift"), Qt::ControlModifier | Qt::ShiftModifier);
        QVERIFY(titles.isEmpty());
        frm.ItemClicked(0, index("MemoAnschrift"), Qt::ControlModifier);
        // The window title shortens the object name the way MemoEditorTitle does.
        QCOMPARE(titles, QStringList({"Textfeld:  MAnschrift"}));
        // The template's CR LF reaches the editor as one line feed.
        QCOMPARE(shownText, QStringLiteral("Max Muster\nWeg 1")); // the line breaks reach the editor
        const auto memo = [&] { return shown()->items[size_t(index("MemoAnschrift"))]; };
        QCOMPARE(memo().text, QStringLiteral("Erika Muster\nWeg 2\n37073 Göttingen"));
        // The new text is split into its three lines on the prepared page.
        QCOMPARE(int(memo().lines.size()), 3); // and stay in the prepared page

        kxtest::DialogScript info;
        // Pressing the edit button shows an information message; OK is queued for it beforehand.
        info.press(QStringLiteral("OK"));
        frm.findChild<QToolButton *>(QStringLiteral("btTextEdit"))->setChecked(true);
        QCOMPARE(info.count(), 1);
        QVERIFY(info.text(0).contains(QStringLiteral("Ausdruck anpassen")));
        QVERIFY(info.text(0).contains(QStringLiteral("Der Bearbeitungsmodus wurde aktiviert.")));
        // With the edit button down, a plain click opens the editor too, the second time in all.
        frm.ItemClicked(0, index("MemoAnschrift"), Qt::NoModifier);
        QCOMPARE(titles.size(), 2);

        // a cancelled editor changes nothing
        frm.EditMemo = [](const QString &, QString &text) {
            text = QStringLiteral("verworfen");
            return false;
        };
        frm.ItemClicked(0, index("MemoAnschrift"), Qt::ControlModifier);
        // The text stays at the previous edit: a cancelled editor's changes are dropped.
        QCOMPARE(memo().text, QStringLiteral("Erika Muster\nWeg 2\n37073 Göttingen"));
    }

    void deletingPages()
    {
        // Each row's band is tall enough that the two rows land on two pages, as the status text
        // confirms.
        const QString body = QStringLiteral(
            "<Band name=\"Schueler\" type=\"masterData\" height=\"200\"><Text name=\"MemoName\" "
            "left=\"0\" top=\"0\" width=\"50\" height=\"6\">[&lt;Schueler.Name&gt;]</Text></Band>");
        const QString file = m_dir.filePath(QStringLiteral("seiten.fr3"));
        WriteFile(file, Template(body).toUtf8());
        auto rows = TQVReportSource::FromRows({QStringLiteral("Name")},
                                              {{QStringLiteral("A")}, {QStringLiteral("B")}});
        TfrmPreviewFR frm;
        QVERIFY(frm.PrepareRun(QStringLiteral("Formular "), file, rows.get(), QString()));
        // The Schueler band makes this a pupil list.
        QCOMPARE(frm.FormularArt(), TFormularArt::faSchuelerListe);
        QCOMPARE(frm.findChild<QLabel *>(QStringLiteral("lbStatusSeiten"))->text(),
                 QStringLiteral(" 2  Seiten"));
        QCOMPARE(frm.findChild<QLabel *>(QStringLiteral("lbStatusFormular"))->text(),
                 QStringLiteral("Formular:  seiten.fr3"));
        // The preview's page index starts at 0, so this selects the second page, the one showing
        // B.
        frm.findChild<kxreport::ReportPreviewWidget *>(QStringLiteral("frxPreview1"))->setCurrentPage(1);
        frm.DeleteCurrentPage();
        QCOMPARE(frm.Pages()->pageCount(), 1);
        // After deleting the second page the remaining page is A's, and the status text switches
        // to the singular.
        QCOMPARE(Texts(*frm.Pages()->page(0), QStringLiteral("MemoName")), QStringList({"A"}));
        QCOMPARE(frm.findChild<QLabel *>(QStringLiteral("lbStatusSeiten"))->text(),
                 QStringLiteral(" 1  Seite"));
        // the last page stays
        frm.DeleteCurrentPage();
        QCOMPARE(frm.Pages()->pageCount(), 1);
    }

    // --- the loan slip on a school ---------------------------------------------------------

    void loanSlipOfAClass()
    {
        // The loan-slip statement for the whole class 5a delivers one row per lent copy: five for
        // its pupils.
        const TQVPrintStatement st = LeihscheinStatement(-1, ReadPrintScope(QStringLiteral("K=5a")),
                                                         TQVReportSources::LendingValues());
        auto rows = Open(st);
        QCOMPARE(rows->rowCount(), 5);

        TfrmPreviewFR frm;
        // The path names a file that is not written, so the embedded loan slip is used.
        const QString file = m_dir.filePath(QStringLiteral("Formulare/Leihscheine/Fehlt.fr3"));
        QVERIFY(
            frm.PrepareRun(QStringLiteral("Formular "), file, rows.get(), QStringLiteral("FR3_Leihschein")));
        QCOMPARE(frm.FormularArt(), TFormularArt::faLernMittelliste);
        PreparedReport rep = frm.Pages()->readAll();
        // Any warning of the run fails the test and is printed.
        QVERIFY2(rep.warnings.isEmpty(), qPrintable(rep.warnings.join(u'\n')));
        // one slip per pupil, each on its own page, the pupils ordered by class and sex
        QCOMPARE(rep.pageCount(), 2);
        QCOMPARE(Texts(rep.pages[0], QStringLiteral("MemoName")), QStringList({"Becker, Ben"}));
        QCOMPARE(Texts(rep.pages[1], QStringLiteral("MemoName")), QStringList({"Albers, Anna"}));
        QCOMPARE(Texts(rep.pages[1], QStringLiteral("MemoSID")), QStringList({"17"}));
        // Albers' three copies are listed in the order the statement delivers them, not by number.
        QCOMPARE(Texts(rep.pages[1], QStringLiteral("MemoLMNr")), QStringList({"816", "817", "815"}));
        // The third title's text holds several CR LF separated lines; only its start is compared,
        // because further lines may follow.
        QVERIFY(Texts(rep.pages[1], QStringLiteral("MemoTitelangabe"))
                    .at(2)
                    .startsWith(QStringLiteral("Mathematik heute 5\r\nWestermann  "
                                               "978-3-507-81234-5\r\nUmschlag eingerissen\r\nAusleihe: "
                                               "26.08.2024    (Leihdauer: 1  Jahr)")));
        // Ben pays 50 percent, so the reduced fee line is expected.
        QCOMPARE(Texts(rep.pages[0], QStringLiteral("MemoZahlung")),
                 QStringList({"Ermäßigtes Entgelt (Z: 50%)"}));
        // The same total as moneyColumnsPrintAsMoney computes for pupil 23, that is Ben.
        QCOMPARE(Texts(rep.pages[0], QStringLiteral("MemoSumme")), QStringList({"10,25\u00A0€"}));
        // Only the first line of the school stamp is compared.
        QCOMPARE(Texts(rep.pages[1], QStringLiteral("MemoSchulstempel")).value(0).section(u'\r', 0, 0),
                 QStringLiteral("Gesamtschule am Hainberg"));
        QCOMPARE(Texts(rep.pages[1], QStringLiteral("MemoSeite")), QStringList({"Seite 1 von 1"}));

        // both barcodes scan back to the pupil and copy numbers through the desk's rules
        BarcodeKennung k;
        // The school code must match the one the codes were printed with, or the copy numbers
        // would not decode.
        k.kennungSchule = 7;
        // Pupil codes are trimmed before decoding; copy codes are decoded as scanned.
        auto strip = [](const QString &scanned) { return TrimBarcodeStr(scanned); };
        const QStringList pupilCodes = ScanBarcodes(rep.pages[1], QStringLiteral("BarcodeS"));
        QCOMPARE(pupilCodes.size(), 1);
        QCOMPARE(SchuelerBarcodeStrToNr(strip(pupilCodes.at(0))), 17);
        QList<int> copies;
        for (const QString &c : ScanBarcodes(rep.pages[1], QStringLiteral("BarcodeLM")))
            copies << LMBarcodeStrToNr(c, k);
        QCOMPARE(copies, QList<int>({816, 817, 815}));
        // Ben's copy 1000001 has seven digits: no barcode, the slip lists it all the same
        QCOMPARE(
            SchuelerBarcodeStrToNr(strip(ScanBarcodes(rep.pages[0], QStringLiteral("BarcodeS")).value(0))),
            23);
        // Of Ben's two copies only the six-digit one gets a barcode, while both numbers are
        // printed as text.
        QCOMPARE(ScanBarcodes(rep.pages[0], QStringLiteral("BarcodeLM")).size(), 1);
        QCOMPARE(Texts(rep.pages[0], QStringLiteral("MemoLMNr")), QStringList({"1000001", "820"}));

        // PDF: named after the report shown (the embedded loan slip, the template file being
        // missing), written, opened afterwards; the window closes
        QString suggested, opened;
        // The save hook records the suggested name and answers with a name without extension, so
        // the check below shows that .pdf is appended.
        frm.AskSaveFile = [&](const QString &, const QString &s, const QString &) {
            suggested = s;
            return QDir(OutputDir()).filePath(QStringLiteral("Leihschein 5a"));
        };
        frm.OpenFile = [&](const QString &f) { opened = f; };
        frm.PdfClick();
        // The suggestion comes from the report shown, the embedded loan slip, not from the missing
        // file's name.
        QCOMPARE(QFileInfo(suggested).fileName(), QStringLiteral("Leihschein.pdf"));
        QCOMPARE(opened, QDir(OutputDir()).filePath(QStringLiteral("Leihschein 5a.pdf")));
        QFile pdf(opened);
        QVERIFY(pdf.open(QIODevice::ReadOnly));
        // A real PDF starts with the %PDF- header.
        QVERIFY(pdf.read(5).startsWith("%PDF-"));
        // Exporting closes the window with Accepted.
        QCOMPARE(frm.result(), int(QDialog::Accepted));
    }

    // Without the preview the runner streams the pages: the same pages as the preview's, the
    // PDF written page by page, the totals of each slip filled in.
    void loanSlipsStreamWithoutThePreview()
    {
        const TQVPrintStatement st = LeihscheinStatement(-1, ReadPrintScope(QStringLiteral("K=5a")),
                                                         TQVReportSources::LendingValues());
        auto rows = Open(st);
        QString err;
        // A report prepared in full, kept after its run is destroyed, to compare the streamed
        // pages with.
        std::unique_ptr<PreparedReport> prepared;
        {
            TQVReportRun run(rows.get());
            QCOMPARE(run.Load(QString(), QStringLiteral("FR3_Leihschein"), &err),
                     TQVReportRun::LoadResult::Loaded);
            QVERIFY(run.Bind(&err));
            prepared = run.Prepare(&err);
            QVERIFY2(prepared, qPrintable(err));
        }
        // A sink that keeps every page handed to it, in order, and never refuses one.
        struct Collect : kxreport::PageSink
        {
            bool addPage(PreparedPage &&page, QString *) override
            {
                pages.push_back(std::move(page));
                return true;
            }
            std::vector<PreparedPage> pages;
        } collect;
        // A fresh run over the same rows; this one streams its pages instead of preparing a
        // report.
        TQVReportRun run(rows.get());
        QCOMPARE(run.Load(QString(), QStringLiteral("FR3_Leihschein"), &err),
                 TQVReportRun::LoadResult::Loaded);
        QVERIFY(run.Bind(&err));
        QVERIFY2(run.Stream(collect, &err), qPrintable(err));
        PreparedReport streamed;
        streamed.pages = std::move(collect.pages);
        // The dumps compare the pages item by item, so the streamed pages must equal the prepared
        // ones exactly.
        QCOMPARE(streamed.dump(), prepared->dump());
        // The page numbering is filled in on the streamed pages as well.
        QCOMPARE(Texts(streamed.pages[1], QStringLiteral("MemoSeite")), QStringList({"Seite 1 von 1"}));

        const QString file = QDir(OutputDir()).filePath(QStringLiteral("Leihscheine 5a gestreamt.pdf"));
        kxreport::PdfPageSink pdf(file, QStringLiteral("Leihschein"), QStringLiteral("QVS Kornalis"));
        // The same run streams a second time, now into a PDF sink; finish must follow the stream
        // before the file is complete, and either failure reports its error.
        QVERIFY2(run.Stream(pdf, &err) && pdf.finish(&err), qPrintable(err));
        // The PDF gets as many pages as the prepared report.
        QCOMPARE(pdf.pageCount(), prepared->pageCount());
        QFile f(file);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QVERIFY(f.read(5).startsWith("%PDF-"));
    }

    void numbersWithoutBarcodeAreNamedOncePerRun_data()
    {
        // The print scope chooses the class, and through it which number, if any, is too long for
        // a barcode.
        QTest::addColumn<QString>("scope");
        QTest::addColumn<QString>("named"); // empty: no notice
        // Class 5a holds copy 1000001, seven digits.
        QTest::newRow("copy of seven digits") << "K=5a"
                                              << "Lernmittel-Nr.: <b>1000001</b>";
        QTest::newRow("pupil of seven digits") << "K=6a"
                                               << "Schüler-ID: <b>1234567</b>";
        // Class 5b has no number longer than six digits, so no notice is shown.
        QTest::newRow("six digits at most") << "K=5b"
                                            << "";
    }
    void numbersWithoutBarcodeAreNamedOncePerRun()
    {
        QFETCH(QString, scope);
        QFETCH(QString, named);
        // The notice is shown once per run of the program; resetting that memory lets each data
        // row see it anew.
        ResetBarcodeOverflowNotice();
        auto rows = Open(LeihscheinStatement(-1, ReadPrintScope(scope), TQVReportSources::LendingValues()));
        QVERIFY(rows->rowCount() > 0);
        // Runs the preview over the same rows and returns every text the dialog script met, the
        // preview window's included.
        const auto preview = [&](kxtest::DialogScript &dialogs) {
            TfrmPreviewFR frm;
            frm.execute(QStringLiteral("Formular "), QString(), rows.get(), QStringLiteral("FR3_Leihschein"));
            return dialogs.texts();
        };
        {
            kxtest::DialogScript dialogs;
            // Answers are queued in the order the dialogs appear: OK for the notice, then
            // Schließen for the preview.
            if (!named.isEmpty())
                dialogs.press(QStringLiteral("OK"));
            dialogs.press(QStringLiteral("Schließen"));
            const QStringList shown = preview(dialogs);
            // With a notice, two texts are expected, the notice first; without one, only the
            // preview.
            QCOMPARE(shown.size(), named.isEmpty() ? 1 : 2);
            if (!named.isEmpty()) {
                QVERIFY2(shown.at(0).contains(QStringLiteral("Nummern ohne Barcode")),
                         qPrintable(shown.at(0)));
                QVERIFY2(shown.at(0).contains(named), qPrintable(shown.at(0)));
            }
            QVERIFY(shown.last().startsWith(QStringLiteral("Druckvorschau")));
        }
        // the same report again in this run: the preview alone
        kxtest::DialogScript again;
        again.press(QStringLiteral("Schließen"));
        QCOMPARE(preview(again).size(), 1);
    }

    void feeLineOfTheSlip_data()
    {
        QTest::addColumn<int>("zahlbetrag");
        QTest::addColumn<QString>("line");
        // 100 percent is the full fee, 50 a reduced fee showing the percentage, and 0 exempts the
        // pupil.
        QTest::newRow("full fee") << 100 << "Ausleihe zum vollen Entgelt";
        QTest::newRow("reduced") << 50 << "Ermäßigtes Entgelt (Z: 50%)";
        QTest::newRow("exempt") << 0 << "Vom Ausleihentgelt befreit";
    }
    void feeLineOfTheSlip()
    {
        QFETCH(int, zahlbetrag);
        QFETCH(QString, line);
        // one lent copy of a pupil without package, as the loan-slip statement delivers it
        auto rows = TQVReportSource::FromRows(
            {QStringLiteral("BenutzerID"), QStringLiteral("Name"), QStringLiteral("Vorname"),
             QStringLiteral("Klasse"), QStringLiteral("Lernmittelpaket"), QStringLiteral("LMA_Zahlbetrag"),
             QStringLiteral("LMA_Entgelt"), QStringLiteral("ID"), QStringLiteral("Titel"),
             QStringLiteral("Leihpreis")},
            {{60, QStringLiteral("Frei"), QStringLiteral("Fiete"), QStringLiteral("5a"), 0, zahlbetrag,
              QVariant::fromValue(Money()), 900, QStringLiteral("Deutschbuch 5"),
              QVariant::fromValue(Money::fromUnits(3).mulDiv(zahlbetrag, 100))}});
        // Any error message is captured by the script, and its texts are printed if PrepareRun
        // fails.
        kxtest::DialogScript dialogs; // an error would show a message
        TfrmPreviewFR frm;
        QVERIFY2(frm.PrepareRun(QStringLiteral("Formular "), QString(), rows.get(),
                                QStringLiteral("FR3_Leihschein")),
                 qPrintable(dialogs.texts().join(u'\n')));
        // One fee line per slip, chosen by the payment percentage.
        QCOMPARE(Texts(*frm.Pages()->page(0), QStringLiteral("MemoZahlung")), QStringList{line});
    }

    void everyPageOfASlipNamesThePupil_data()
    {
        QTest::addColumn<int>("copies");
        QTest::addColumn<int>("pages");
        // Twelve copies fit one sheet; sixteen fit the list but push the sums onto a second page;
        // thirty spread the copies themselves over two pages.
        QTest::newRow("a usual package on one sheet") << 12 << 1;
        QTest::newRow("the sums alone on a second page") << 16 << 2;
        QTest::newRow("copies on two pages") << 30 << 2;
    }
    void everyPageOfASlipNamesThePupil()
    {
        QFETCH(int, copies);
        QFETCH(int, pages);
        QList<QVariantList> lent;
        // Copy numbers run from 2001; the order number's last digit is i modulo 10, so it repeats
        // every ten copies.
        for (int i = 1; i <= copies; ++i)
            lent << QVariantList{70,
                                 QStringLiteral("Lang"),
                                 QStringLiteral("Lea"),
                                 QStringLiteral("7b"),
                                 100,
                                 2000 + i,
                                 QStringLiteral("Titel %1").arg(i),
                                 QStringLiteral("Verlag"),
                                 QStringLiteral("978-3-00-00000%1").arg(i % 10),
                                 QDate(2026, 8, 17),
                                 QDate(2027, 7, 9),
                                 QVariant::fromValue(Money::fromUnits(2))};
        auto rows = TQVReportSource::FromRows(
            {QStringLiteral("BenutzerID"), QStringLiteral("Name"), QStringLiteral("Vorname"),
             QStringLiteral("Klasse"), QStringLiteral("LMA_Zahlbetrag"), QStringLiteral("ID"),
             QStringLiteral("Titel"), QStringLiteral("VerlagID"), QStringLiteral("Bestellnummer"),
             QStringLiteral("Ausleihdatum"), QStringLiteral("GRDatum"), QStringLiteral("Leihpreis")},
            lent);
        kxtest::DialogScript dialogs;
        TfrmPreviewFR frm;
        QVERIFY2(frm.PrepareRun(QStringLiteral("Formular "), QString(), rows.get(),
                                QStringLiteral("FR3_Leihschein")),
                 qPrintable(dialogs.texts().join(u'\n')));
        const PreparedReport rep = frm.Pages()->readAll();
        QCOMPARE(rep.pageCount(), pages);
        int printed = 0;
        for (int p = 0; p < pages; ++p) {
            const PreparedPage &page = rep.pages[size_t(p)];
            // Every page repeats the pupil's name and class and carries its own page number.
            QCOMPARE(Texts(page, QStringLiteral("MemoName")), QStringList{"Lang, Lea"});
            QCOMPARE(Texts(page, QStringLiteral("MemoKlasse")), QStringList{"7b"});
            QCOMPARE(Texts(page, QStringLiteral("MemoSeite")),
                     QStringList{QStringLiteral("Seite %1 von %2").arg(p + 1).arg(pages)});
            // the sums and the signature once, on the last page
            QCOMPARE(Texts(page, QStringLiteral("MemoSumme")).size(), p == pages - 1 ? 1 : 0);
            QCOMPARE(Texts(page, QStringLiteral("LabelUnterschrift2")).size(), p == pages - 1 ? 1 : 0);
            printed += int(Texts(page, QStringLiteral("MemoLMNr")).size());
        }
        // Summed over all pages, every copy is listed exactly once.
        QCOMPARE(printed, copies);
        // The number of copies is stated on the last page.
        QCOMPARE(Texts(rep.pages[size_t(pages - 1)], QStringLiteral("MemoAnzahl")),
                 QStringList{QStringLiteral("Anzahl der Lernmittel: %1").arg(copies)});
    }

    void loanSlipToPrinterAndWorkbook()
    {
        // Only pupil 17, Albers, with no print scope.
        const TQVPrintStatement st =
            LeihscheinStatement(17, TQVPrintScope(), TQVReportSources::LendingValues());
        auto rows = Open(st);

        // print: the print dialog chooses a PDF printer
        const QString printed = m_dir.filePath(QStringLiteral("gedruckt.pdf"));
        {
            TfrmPreviewFR frm;
            QVERIFY(frm.PrepareRun(QStringLiteral("Formular "), QString(), rows.get(),
                                   QStringLiteral("FR3_Leihschein")));
            // The print hook is set after PrepareRun and before the click; it switches the printer
            // to PDF output into a file of the temporary directory and confirms.
            frm.AskPrinter = [&](QPrinter &p) {
                p.setOutputFormat(QPrinter::PdfFormat);
                p.setOutputFileName(printed);
                return true;
            };
            frm.PrintClick();
            QCOMPARE(frm.result(), int(QDialog::Accepted));
        }
        // More than 1000 bytes means pages were written, not just an empty file.
        QVERIFY(QFileInfo(printed).size() > 1000);

        // a cancelled print dialog prints nothing and closes the window all the same
        {
            TfrmPreviewFR frm;
            QVERIFY(frm.PrepareRun(QStringLiteral("Formular "), QString(), rows.get(),
                                   QStringLiteral("FR3_Leihschein")));
            // The cancelled print dialog still leaves the window with Accepted.
            frm.AskPrinter = [](QPrinter &) { return false; };
            frm.PrintClick();
            QCOMPARE(frm.result(), int(QDialog::Accepted));
        }

        // xlsx, written directly
        TfrmPreviewFR frm;
        QVERIFY(frm.PrepareRun(QStringLiteral("Formular "), QString(), rows.get(),
                               QStringLiteral("FR3_Leihschein")));
        QString opened;
        frm.AskSaveFile = [&](const QString &caption, const QString &, const QString &filter) {
            // QCOMPARE and QVERIFY return from the function they are in, which must return void;
            // wrapping them in an immediately called lambda lets the outer lambda still return its
            // file name.
            [&] {
                QCOMPARE(caption, QStringLiteral("Exceldatei speichern"));
                QVERIFY(filter.contains(QLatin1String("*.xlsx")));
            }();
            // The name is given without extension; the expected file ends in .xlsx.
            return QDir(OutputDir()).filePath(QStringLiteral("Leihschein Albers"));
        };
        frm.OpenFile = [&](const QString &f) { opened = f; };
        frm.ExportClick();
        QCOMPARE(QFileInfo(opened).fileName(), QStringLiteral("Leihschein Albers.xlsx"));
        // The workbook is a zip file; its shared strings must hold the pupil's name and the slip's
        // heading.
        const QByteArray shared = kxtest::readZipEntry(opened, "xl/sharedStrings.xml");
        QVERIFY(shared.contains("Albers, Anna"));
        QVERIFY(shared.contains("Leihschein für Lernmittel"));
        QVERIFY(!kxtest::readZipEntry(opened, "xl/worksheets/sheet1.xml").isEmpty());
        // The export button's tool tip must not mention that anything is missing.
        QVERIFY(!frm.findChild<QToolButton *>(QStringLiteral("btExport"))
                     ->toolTip()
                     .contains(QStringLiteral("installiert")));
    }

    // The window shows the pages and, in its status bar, the notes of the run (a text that does
    // not fit its box), each named in the panel's tool tip.
    void previewRunsModally_data()
    {
        // The expected title, page count text and notes text, joined by vertical bars as the timer
        // reads them.
        QTest::addColumn<QString>("file"); // empty: the embedded loan slip
        QTest::addColumn<QString>("seen");
        QTest::addColumn<QString>("notes");
        QTest::newRow("loan slip") << QString() << "Druckvorschau| 1  Seite|" << "";
        const QString file = m_dir.filePath(QStringLiteral("Formulare/Leihscheine/Zu schmal.fr3"));
        // The file is written while the data is set up, so it exists when the row runs; its text
        // is ten wide and does not wrap, so a long title overflows.
        WriteFile(file, Template(QStringLiteral("<Band name=\"Lernmittel\" type=\"masterData\" height=\"6\">"
                                                "<Text name=\"MemoTitel\" left=\"0\" top=\"0\" width=\"10\" "
                                                "height=\"6\" wordWrap=\"false\">[&lt;Lernmittel.Titel&gt;]</Text>"
                                                "</Band>"),
                                 QStringLiteral("Zu schmal"))
                            .toUtf8());
        // The notes label counts one note; the tool tip must start with the object and band names.
        QTest::newRow("a title wider than its column")
            << file << "Druckvorschau| 1  Seite|1 Hinweis zum Formular"
            << "„MemoTitel“ im Band „Lernmittel“: Der Text „";
    }

    void previewRunsModally()
    {
        QFETCH(QString, file);
        QFETCH(QString, seen);
        QFETCH(QString, notes);
        // The loan-slip statement for pupil 42 fills one page in both rows.
        auto rows = Open(LeihscheinStatement(42, TQVPrintScope(), TQVReportSources::LendingValues()));
        QString shown, tip;
        // execute blocks until the window closes, so a timer polls the top-level widgets every 10
        // ms for the visible preview.
        QTimer timer;
        timer.setInterval(10);
        connect(&timer, &QTimer::timeout, this, [&] {
            for (QWidget *w : QApplication::topLevelWidgets()) {
                if (auto *p = qobject_cast<TfrmPreviewFR *>(w); p && p->isVisible()) {
                    // The timer stops first, so the window is read and closed only once.
                    timer.stop();
                    shown = p->windowTitle() + QLatin1Char('|') +
                            p->findChild<QLabel *>(QStringLiteral("lbStatusSeiten"))->text() + QLatin1Char('|') +
                            p->findChild<QLabel *>(QStringLiteral("lbStatusHinweise"))->text();
                    tip = p->findChild<QLabel *>(QStringLiteral("lbStatusHinweise"))->toolTip();
                    // Clicking the close button ends the modal run and lets execute return.
                    p->findChild<QToolButton *>(QStringLiteral("btClose"))->click();
                }
            }
        });
        timer.start();
        TfrmPreviewFR frm;
        // An empty file means the embedded loan slip; with a file, no embedded name is given, so
        // only the file can run. Closing by the button makes execute return false.
        QVERIFY(!frm.execute(QStringLiteral("Formular "), file, rows.get(),
                             file.isEmpty() ? QStringLiteral("FR3_Leihschein") : QString()));
        QCOMPARE(shown, seen);
        // Without notes the tool tip is empty; with notes it must start with the expected text and
        // end with the overflow sentence.
        if (notes.isEmpty())
            QCOMPARE(tip, QString());
        else
            QVERIFY2(tip.startsWith(notes) && tip.endsWith(QStringLiteral("ist breiter als sein Feld.")), qPrintable(tip));
    }

    void participantListOnTheSchool_data()
    {
        QTest::addColumn<bool>("klassenTrennen");
        QTest::addColumn<int>("pages");
        // With classes kept apart, each class group gets its page: three pages for the registered
        // pupils' classes.
        QTest::newRow("one group per class, each on its page") << true << 3;
        QTest::newRow("one group of the registered") << false << 1;
    }

    void participantListOnTheSchool()
    {
        QFETCH(bool, klassenTrennen);
        QFETCH(int, pages);
        ReportState().KlassenTrennen = klassenTrennen;
        // The selection title is global state and is expected back as the list's title.
        ReportState().AuswahlTitel = QStringLiteral("Teilnehmer Lernmittelausleihe");
        TQVPrintStatement st;
        st.Add(QStringLiteral("SELECT * FROM Benutzer"));
        st.Add(QStringLiteral("WHERE (LMA_Anmeldung=:Anmeldung)"));
        st.Add(QStringLiteral("ORDER BY Klasse, Name, Vorname"));
        // Only registered pupils, ordered by class and name: four rows.
        st.SetParam(QStringLiteral("Anmeldung"), true);
        auto rows = Open(st);
        QCOMPARE(rows->rowCount(), 4);
        TfrmPreviewFR frm;
        QVERIFY(frm.PrepareRun(QStringLiteral("Formular "), QString(), rows.get(),
                               QStringLiteral("FR3_TeilnehmerlisteAusleihe")));
        PreparedReport rep = frm.Pages()->readAll();
        QVERIFY2(rep.warnings.isEmpty(), qPrintable(rep.warnings.join(u'\n')));
        Keep(rep, QStringLiteral("Teilnehmerliste %1").arg(QTest::currentDataTag()));
        QCOMPARE(rep.pageCount(), pages);
        QStringList names;
        for (const PreparedPage &p : rep.pages)
            names += Texts(p, QStringLiteral("MemoName"));
        QCOMPARE(names.size(), 4);
        QVERIFY(names.contains(QStringLiteral("Albers, Anna")));
        QCOMPARE(Texts(rep.pages[0], QStringLiteral("MemoTitel")),
                 QStringList({"Teilnehmer Lernmittelausleihe"}));
        // The class text is present exactly when classes are kept apart.
        QCOMPARE(Texts(rep.pages[0], QStringLiteral("MemoKlasse")).isEmpty(), !klassenTrennen);
        QStringList counts;
        for (const PreparedPage &p : rep.pages)
            counts += Texts(p, QStringLiteral("MemoAnzahl"));
        // Sorting makes the comparison independent of page order; the three class groups have 1, 1
        // and 2 pupils.
        counts.sort();
        QCOMPARE(counts, klassenTrennen ? QStringList({"1 Teilnehmer", "1 Teilnehmer", "2 Teilnehmer"})
                                        : QStringList({"4 Teilnehmer"}));
        // Anna has package 5 at 100 %: her fee is the package's; Ben pays 50 % of 15,00
        QStringList fees;
        for (const PreparedPage &p : rep.pages)
            fees += Texts(p, QStringLiteral("MemoEntgelt"));
        // Both amounts need only appear somewhere on the list.
        QVERIFY2(fees.contains(QStringLiteral("30,00\u00A0€")), qPrintable(fees.join(u'|')));
        QVERIFY2(fees.contains(QStringLiteral("15,00\u00A0€")), qPrintable(fees.join(u'|')));
    }

    void copyLabelSheetOnTheSchool()
    {
        TQVPrintStatement st;
        st.Add(QStringLiteral("SELECT b.*"));
        // Adds the barcode column built from the copy id to the select list.
        st.Add(BarcodeColumnLine(QStringLiteral("b.ID"), TQVBarcodeKind::Exemplar));
        st.Add(QStringLiteral(", t.ID AS TID, t.Titel, t.Untertitel, t.Systematikgruppe, t.Bestellnummer"));
        st.Add(QStringLiteral("FROM Bestand b JOIN Titel t ON (b.TitelID=t.ID)"));
        st.Add(QStringLiteral("WHERE (b.Status<>:StatusA)"));
        st.Add(QStringLiteral("ORDER BY b.ID"));
        st.SetParam(QStringLiteral("StatusA"), QStringLiteral("A"));
        // The barcode prefixes come from the lending values and are set as statement parameters
        // before the query opens.
        SetBarcodePrefixes(st, TQVReportSources::LendingValues());
        auto rows = Open(st);
        // Nine copies whose status is not A.
        QCOMPARE(rows->rowCount(), 9);
        TfrmPreviewFR frm;
        QVERIFY(
            frm.PrepareRun(QStringLiteral("Formular "),
                           m_dir.filePath(QStringLiteral("Lernmittel-Etiketten 97x42mm (DIN A4-Bogen).fr3")),
                           rows.get(), QStringLiteral("Lernmittel-Etiketten 97x42mm (DIN A4-Bogen)")));
        PreparedReport rep = frm.Pages()->readAll();
        QVERIFY2(rep.warnings.isEmpty(), qPrintable(rep.warnings.join(u'\n')));
        Keep(rep, QStringLiteral("Etiketten"));
        QCOMPARE(rep.pageCount(), 1);
        // One title per copy, all on the single sheet.
        const std::vector<int> titles = rep.findItems(0, QStringLiteral("MemoTitel"));
        QCOMPARE(int(titles.size()), 9);
        // the second label of the first row, the first of the second row
        QCOMPARE(rep.pages[0].items[size_t(titles[1])].rect.left(), 6.75 + 97 + 2.5 + 3);
        QCOMPARE(rep.pages[0].items[size_t(titles[2])].rect.top(), 0.35 + 42.3 + 5.8);
        BarcodeKennung k;
        k.kennungSchule = 7;
        QList<int> copies;
        for (const QString &c : ScanBarcodes(rep.pages[0], QStringLiteral("BarcodeLM")))
            copies << LMBarcodeStrToNr(c, k);
        // Eight copy codes decode, in id order; 1000001 gets no barcode.
        QCOMPARE(copies, QList<int>({815, 816, 817, 820, 830, 831, 840, 850})); // 1000001: no barcode
    }
};

// Creates the application object the widget tests need and runs every private slot of TestRunner
// in declaration order, initTestCase first and cleanupTestCase last.
QTEST_MAIN(TestRunner)
#include "tst_runner.moc"
