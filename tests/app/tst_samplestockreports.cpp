// The title and stock reports in the started program on the sample school "Musterschule": the
// new school's forms folder holds the label sheets, ID cards, title lists and order forms, each
// of which opens in the preview; every title and stock report of the print menu runs from its
// menu entry into the preview, from which it is saved as PDF and as xlsx.

#include "app/fmain.h"
#include "app/startup.h"
#include "domain/data.h"
#include "firebird/fbconnection.h"
#include "firebird/fbquery.h"
#include "domain/qvprog.h"
#include "ui/services/reportservices.h"
#include "ui/services/services.h"
#include "reports/catalog_stock.h"
#include "reports/engine/reportprepared.h"
#include "reports/engine/reportrender.h"
#include "reports/engine/reportspool.h"
#include "reports/fQVPreviewFR.h"
#include "reports/formularprint.h"
#include "reports/qvreportsource.h"
#include "reports/reportsources.h"
#include "support/dialogscript.h"
#include "support/testsupport.h"
#include "support_app.h"

#include <QtCore/QTemporaryDir>
#include <QtTest/QTest>

using namespace kxreport;

namespace {

// What the preview of one report showed and wrote.
struct Outcome
{
    // Page count of the prepared report; a value above 0 is required.
    int pages = 0;
    // The engine's warnings plus a "no preview" note when another dialog opened instead.
    QStringList warnings;
    // Text items of page 1 only, one per line, searched for the expected text.
    QString firstPageText;
    bool pdf = false;
    bool xlsx = false;
};

// An xlsx file is a zip container: it must open, start with "PK" and exceed 1000 bytes. A missing
// file fails at open.
bool IsZipFile(const QString &file)
{
    QFile f(file);
    return f.open(QIODevice::ReadOnly) && f.read(2) == "PK" && f.size() > 1000;
}

// Same test for a PDF: the "%PDF-" header and more than 1000 bytes.
bool IsPdfFile(const QString &file)
{
    QFile f(file);
    return f.open(QIODevice::ReadOnly) && f.read(5) == "%PDF-" && f.size() > 1000;
}

} // namespace

// m_app starts the program and opens the sample school once in initTestCase. Every row of every
// test runs on that same open school until cleanupTestCase ends it.
class TestSampleStockReports : public QObject
{
    Q_OBJECT

    kxapptest::ProgramWithOnlySchool m_app;
    QTemporaryDir m_out;

    QString KeepDir() const { return qEnvironmentVariable("KX_KEEP_REPORT_OUTPUT"); }

    // The preview step: the pages, a PNG of page 1 when asked for, PDF from the engine and
    // xlsx through the preview's own export.
    kxtest::DialogScript::Step PreviewStep(Outcome &o, const QString &name)
    {
        // o is captured by reference and must stay alive until the step runs; each caller keeps it
        // on the stack around the print call that opens the preview.
        return [this, &o, name](QWidget *d) {
            auto *preview = qobject_cast<TfrmPreviewFR *>(d);
            if (!preview) {
                // A dialog other than the preview is recorded as a warning and rejected, so the
                // empty-warnings check fails and shows its title.
                o.warnings << QStringLiteral("no preview: ") + d->windowTitle();
                qobject_cast<QDialog *>(d)->reject();
                return;
            }
            PreparedReport rep = preview->Pages()->readAll();
            o.pages = rep.pageCount();
            o.warnings += rep.warnings;
            if (o.pages > 0) {
                // Only page 1's text items are joined, each followed by a newline, for the "shows"
                // check.
                for (const PreparedItem &it : rep.pages[0].items) {
                    if (it.kind == PreparedItem::Kind::Text)
                        o.firstPageText += it.text + QLatin1Char('\n');
                }
                if (!KeepDir().isEmpty())
                    RenderPageImage(rep.pages[0], 150.0 / 25.4).save(QDir(KeepDir()).filePath(name + QStringLiteral(".png")));
            }
            const QString pdf = m_out.filePath(name + QStringLiteral(".pdf"));
            QString error;
            // the PDF from the pages as the preview keeps them, read back one at a time
            o.pdf = ExportPdf(*preview->Pages(), pdf, name, QStringLiteral("Kornalis"), &error) && IsPdfFile(pdf);
            const QString xlsx = m_out.filePath(name + QStringLiteral(".xlsx"));
            // The injected path and the no-op OpenFile let ExportClick write the xlsx without a
            // dialog and without opening it.
            preview->AskSaveFile = [xlsx](const QString &, const QString &, const QString &) { return xlsx; };
            preview->OpenFile = [](const QString &) {};
            preview->ExportClick();
            o.xlsx = IsZipFile(xlsx);
        };
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_out.isValid());
        // Starts the program once for the whole class; the open school must be the sample school.
        QVERIFY(m_app.start());
        QCOMPARE(ProgEnv->FAFileName, QStringLiteral("Musterschule"));
    }

    void cleanupTestCase()
    {
        // The prompts are reset before the program ends.
        SetStockReportPrompts(nullptr);
        m_app.end();
    }

    // A fresh AllStockReportPrompts is installed before every test function.
    void init() { SetStockReportPrompts(std::make_unique<kxapptest::AllStockReportPrompts>()); }

    // Each row has a template path below the forms folder and the kind of query that feeds it: 11
    // copy-label sheets, 8 pupil templates, 3 lists and 3 order forms, 25 rows in all.
    void installedTemplateOpensInThePreview_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("sql");
        const QString copies = QStringLiteral("COPIES");
        const QString pupils = QStringLiteral("PUPILS");
        const QString pakete = QStringLiteral("PAKETE");
        const QString order = QStringLiteral("ORDER");
        for (const char *s : {"45x21mm (DIN A4-Bogen)", "45,7x21,2mm (DIN A4-Bogen)", "97x42mm (DIN A4-Bogen)",
                              "99,1x38,1mm (DIN A4-Bogen)", "105x57mm (DIN A4-Bogen)", "105x70mm (DIN A4-Bogen)",
                              "105x148mm (DIN A4-Bogen)", "105x148mm B (DIN A4-Bogen)",
                              "101x54mm (Etikettendrucker)", "89x36mm (Etikettendrucker)",
                              "70x54mm (Etikettendrucker)"}) {
            // For example "Lernmittel/Lernmittel-Etiketten 45x21mm (DIN A4-Bogen).fr3"; the path
            // doubles as the row name.
            const QString f = QStringLiteral("Lernmittel/Lernmittel-Etiketten %1.fr3").arg(QString::fromUtf8(s));
            QTest::newRow(qPrintable(f)) << f << copies;
        }
        for (const char *s : {"Schüler-Etiketten 45x21mm (DIN A4-Bogen)", "Schüler-Etiketten 70x25,4mm (DIN A4-Bogen)",
                              "Schüler-Etiketten 89x36mm (Etikettendrucker)",
                              "Schüler-Etiketten 70x54mm (Etikettendrucker)", "Schülerausweise 85x55mm (01)",
                              "Schülerausweise 85x55mm (02)", "Schülerausweise 85x55mm (03)",
                              "Lernmittelcard 85x54mm für Ausleihe"}) {
            const QString f = QStringLiteral("Schueler/%1.fr3").arg(QString::fromUtf8(s));
            QTest::newRow(qPrintable(f)) << f << pupils;
        }
        for (const char *s : {"Lernmittelliste", "Lernmittelliste Einzelausleihe", "Lernmittelliste Paketausleihe"}) {
            const QString f = QStringLiteral("Lernmittellisten/%1.fr3").arg(QString::fromUtf8(s));
            QTest::newRow(qPrintable(f)) << f << pakete;
        }
        for (const char *s : {"A", "B", "NI"}) {
            const QString f = QStringLiteral("Lernmittelbestellung/Lernmittelbestellschein %1.fr3").arg(QString::fromUtf8(s));
            QTest::newRow(qPrintable(f)) << f << order;
        }
    }

    // The forms folder of the new school holds the template, and it previews on the school.
    void installedTemplateOpensInThePreview()
    {
        QFETCH(QString, file);
        QFETCH(QString, sql);
        const QString path = ProgEnv->TemplateDir() + file;
        QVERIFY2(QFileInfo(path).isFile(), qPrintable(path));

        TQVPrintStatement st;
        // COPIES reads the first 20 copies whose status is not 'A', with their title columns.
        // PUPILS reads the first 20 users outside '<AB>'. PAKETE and ORDER use the statement
        // builders with 0 and 1.
        if (sql == u"COPIES") {
            st.Add(QStringLiteral("SELECT FIRST 20 b.*"));
            // Adds the copy barcode column computed from b.ID.
            st.Add(BarcodeColumnLine(QStringLiteral("b.ID"), TQVBarcodeKind::Exemplar));
            st.Add(QStringLiteral(", t.ID AS TID, t.Titel, t.Untertitel, t.Systematikgruppe, t.Bestellnummer, t.VerlagID"));
            st.Add(QStringLiteral("FROM Bestand b JOIN Titel t ON (b.TitelID=t.ID)"));
            st.Add(QStringLiteral("WHERE (b.Status IS DISTINCT FROM :StatusA) ORDER BY b.ID"));
            st.SetParam(QStringLiteral("StatusA"), QStringLiteral("A"));
        } else if (sql == u"PUPILS") {
            st.Add(QStringLiteral("SELECT FIRST 20 Benutzer.*"));
            st.Add(BarcodeColumnLine(QStringLiteral("Benutzer.ID"), TQVBarcodeKind::Schueler));
            st.Add(QStringLiteral("FROM Benutzer WHERE (Klasse IS DISTINCT FROM :AB) ORDER BY Klasse, Name"));
            st.SetParam(QStringLiteral("AB"), QStringLiteral("<AB>"));
        } else if (sql == u"PAKETE") {
            st = LernmittellistenStatement(0);
        } else {
            st = BestellscheinStatement(1);
        }
        // The barcode prefixes come from the open school's lending values, so the labels carry its
        // school code.
        SetBarcodePrefixes(st, TQVReportSources::LendingValues());
        Outcome o;
        kxtest::DialogScript script;
        // The name is the base name, for example "Lernmittelbestellschein A" for
        // ".../Lernmittelbestellschein A.fr3", and it names the PDF, xlsx and PNG files.
        script.then(PreviewStep(o, QFileInfo(file).completeBaseName()));
        RunPrintQueryPreview(st, QStringLiteral("Formular "), path, QString());
        QCOMPARE(script.count(), 1);
        QVERIFY2(o.pages > 0, qPrintable(script.texts().join(u'\n')));
        QVERIFY2(o.warnings.isEmpty(), qPrintable(o.warnings.join(u'\n')));
        QVERIFY(o.pdf && o.xlsx);
    }

    // Report name, menu group and a text expected on page 1. The group is empty for "Datenblatt
    // Lernmittelexemplar", and the last row names a template file as the report.
    void reportRunsFromTheMenu_data()
    {
        QTest::addColumn<QString>("report");
        QTest::addColumn<QString>("group");
        QTest::addColumn<QString>("shows"); // a text of page 1
        const auto row = [](const char *r, const char *g, const char *s) {
            QTest::newRow(r) << QString::fromUtf8(r) << QString::fromUtf8(g) << QString::fromUtf8(s);
        };
        row("Lernmittelverzeichnis", "Lernmittelbestand", "Sprachwerkstatt Deutsch 5");
        row("Lernmittelverzeichnis (mit Bildern)", "Lernmittelbestand", "Schulatlas Kontinente");
        row("Datenblatt Lernmitteltitel", "Lernmittelbestand", "Sprachwerkstatt Deutsch 5");
        row("Lernmittelpakete", "Lernmittelbestand", "Lernmittelpakete");
        row("Bestandsübersicht", "Lernmittelbestand", "Lernmittelbestand (");
        row("Bestandsliste", "Lernmittelbestand", "Schulatlas Kontinente");
        row("Zugangsliste", "Lernmittelbestand", "Lernmittelzugänge");
        row("Abgangsliste", "Lernmittelbestand", "Abgänge vom 02.09.2026 bis 23.11.2026");
        row("Inventurliste", "Lernmittelbestand", "Inventurliste");
        row("Datenblatt Lernmittelexemplar", "", "Sprachwerkstatt Deutsch 5");
        row("Lernmittelliste", "Lernmittellisten", "Lernmittelliste");
        row("Lernmittelliste Einzelausleihe", "Lernmittellisten", "Bitte kreuzen Sie");
        row("Lernmittelliste Paketausleihe", "Lernmittellisten", "Leihgebühr für das Paket");
        row("Lernmittel-Bestellschein A", "Lernmittelbestellung", "Zahlenreise 5");
        row("Lernmittel-Bestellschein B", "Lernmittelbestellung", "Bridges 1");
        row("Lernmittel-Bestellschein NI", "Lernmittelbestellung", "Niedersachsen");
        row("Lernmittelbestellschein A.fr3", "Lernmittelbestellung", "Schulatlas Kontinente");
    }

    // The menu's entry runs its routine on the open school into the preview, PDF and xlsx.
    void reportRunsFromTheMenu()
    {
        QFETCH(QString, report);
        QFETCH(QString, group);
        QFETCH(QString, shows);
        Outcome o;
        kxtest::DialogScript script;
        // Dots are removed from the file name, so "Lernmittelbestellschein A.fr3" becomes "Bericht
        // Lernmittelbestellschein Afr3".
        script.then(PreviewStep(o, QStringLiteral("Bericht ") + QString(report).remove(u'.')));
        PrintReportByName(report, group, true);
        QVERIFY2(script.count() == 1, qPrintable(script.texts().join(u'\n')));
        QVERIFY2(o.pages > 0, qPrintable(script.texts().join(u'\n')));
        QVERIFY2(o.warnings.isEmpty(), qPrintable(o.warnings.join(u'\n')));
        QVERIFY2(o.firstPageText.contains(shows), qPrintable(o.firstPageText));
        QVERIFY(o.pdf);
        QVERIFY(o.xlsx);
    }

    // The windows of the catalogue print through the report services: the title data sheet of
    // one title, the additions of one booking day and an order form reach the same routines.
    void windowsPrintThroughTheReportServices()
    {
        // A label for the failure output, the call that prints, and a text expected on page 1.
        struct Call
        {
            const char *name;
            std::function<void()> run;
            const char *shows;
        };
        const QList<Call> calls = {
            {"Datenblatt Titel 2", [] { TQVServices::Reports().PrintDatenblattTitel(2); }, "Zahlenreise 5"},
            {"Zugang 10.07.2022", [] { TQVServices::Reports().PrintZugangsliste(QDate(2022, 7, 10), QDate(2022, 7, 10)); },
             "10.07.2022"},
            {"Bestellschein 1", [] { TQVServices::Reports().PrintBestellschein(1, QString()); }, "Bridges 1"},
        };
        // Each call gets a fresh Outcome and script. A failing QVERIFY returns from the test, so
        // later calls are then skipped.
        for (const Call &c : calls) {
            Outcome o;
            kxtest::DialogScript script;
            script.then(PreviewStep(o, QString::fromUtf8(c.name)));
            c.run();
            QVERIFY2(script.count() == 1 && o.pages > 0, qPrintable(QString::fromUtf8(c.name) + u'\n' + script.texts().join(u'\n')));
            QVERIFY2(o.firstPageText.contains(QString::fromUtf8(c.shows)), qPrintable(o.firstPageText));
            QVERIFY(o.pdf && o.xlsx);
        }
    }
};

QTEST_MAIN(TestSampleStockReports)
#include "tst_samplestockreports.moc"
