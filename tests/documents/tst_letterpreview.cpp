// The letter preview on the sample school: template choice, the statement and the report query,
// the rows with their pupils, navigation, the own letterhead, printing the current letter and
// the serial print into one job or one job per letter, and failures that end a print job.

#include "domain/data.h"
#include "firebird/fbquery.h"
#include "domain/progdatadb.h"
#include "domain/qveinstellungen.h"
#include "domain/qvkornalis.h"
#include "domain/qvlmpakete.h"
#include "firebird/schoolcreate.h"
#include "documents/fQVWPTReportPrint.h"
#include "documents/fQVWPTReportQY.h"
#include "documents/qvbrief.h"
#include "wp/wpfields.h"
#include "wp/wpformat.h"
#include "pupils/qvschueler.h"
#include "pupils/qvschule.h"
#include "support/dialogscript.h"
#include "support_dm.h"
#include "support_documents.h"

#include <QtCore/QTemporaryDir>
#include <QtGui/QTextCursor>
#include <QtGui/QTextDocument>
#include <QtPrintSupport/QPrinter>
#include <QtTest/QTest>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QProgressBar>
#include <QtWidgets/QRadioButton>
#include <QtWidgets/QToolButton>

using namespace kxdoctest;

namespace {

// kThree selects the first three users of the class given by :Klasse, ordered by ID.
const QString kThree = QStringLiteral("SELECT FIRST 3 * FROM Benutzer WHERE Klasse=:Klasse ORDER BY ID");

// FieldTextOf returns the text of the first field with that exact name, or the marker "<kein
// Feld>" when the document has none.
QString FieldTextOf(kxwp::Document &doc, const QString &name)
{
    for (const kxwp::FieldRange &f : kxwp::FindFields(doc.body())) {
        if (f.name == name)
            return kxwp::FieldText(doc.body(), f);
    }
    return QStringLiteral("<kein Feld>");
}

// LetterTemplate builds a letter whose body reads "marker: " followed by the first-name and
// surname fields, with "Kopf der Vorlage" in the first-page header. It returns the letter saved in
// the native format.
QByteArray LetterTemplate(const QString &marker)
{
    kxwp::Document doc;
    QTextCursor c(doc.body());
    c.insertText(marker + QStringLiteral(": "));
    kxwp::InsertField(c, QStringLiteral("Vorname@schueler"));
    c.insertText(QStringLiteral(" "));
    kxwp::InsertField(c, QStringLiteral("Name@schueler"));
    QTextCursor h(doc.ensurePart(kxwp::Part::FirstHeader));
    h.insertText(QStringLiteral("Kopf der Vorlage"));
    return kxwp::SaveNative(doc);
}

// Child finds a named child widget of type W and ends the whole run with qFatal if it is missing,
// so later calls never get null.
template <class W> W *Child(QWidget &w, const char *name)
{
    W *c = w.findChild<W *>(QLatin1String(name));
    if (!c)
        qFatal("no %s", name);
    return c;
}

// A printer whose job fails when the second page is begun.
// A printer that refuses every new page. The print run owns it and frees it when it returns,
// so it reports through *activeAtEnd whether a painter was still active on it at that moment.
class FailingPrinter : public QPrinter
{
public:
    explicit FailingPrinter(int *activeAtEnd) : QPrinter(QPrinter::HighResolution), m_activeAtEnd(activeAtEnd) {}
    // The destructor writes 1 or 0. The caller's initial value stays only if the printer is never
    // destroyed.
    ~FailingPrinter() override { *m_activeAtEnd = paintingActive() ? 1 : 0; }
    bool newPage() override { return false; }

private:
    int *m_activeAtEnd;
};

// PdfPrinter creates a high-resolution printer that writes a PDF to the given file.
std::unique_ptr<QPrinter> PdfPrinter(const QString &file)
{
    auto p = std::make_unique<QPrinter>(QPrinter::HighResolution);
    p->setOutputFormat(QPrinter::PdfFormat);
    p->setOutputFileName(file);
    return p;
}

} // namespace

// The tests share the sample school database and the global objects created once in initTestCase.
// init resets the letterhead option and the report query before each test.
class TestLetterPreview : public QObject
{
    Q_OBJECT

    std::unique_ptr<kxdmtest::Globals> m_globals;
    QTemporaryDir m_out;
    QString m_template;

private slots:
    // The sample school is created and opened before the global objects that the preview reads are
    // created. Lending parameters and school data are loaded next. Finally the template Brief.tbv
    // with the marker "Datei" is written for the tests.
    void initTestCase()
    {
        QVERIFY(m_out.isValid());
        m_globals = std::make_unique<kxdmtest::Globals>();
        QVERIFY(m_globals->isValid());
        kxdmtest::QuietPlatformWarnings();
        QVERIFY(CreateSampleSchool(m_globals->dataDir()).ok());
        QVERIFY(kxdmtest::Globals::openLocal(QStringLiteral("Musterschule")));
        CurrentPupil = new TQVSchueler();
        SchoolData = new TQVSchule();
        LendingParams = new TQVKornalis();
        PackageList = new TQVLMPakete();
        CurrentCopy = new TQVLernmittelexemplar();
        LetterData = new TQVBrief();
        LendingParams->LoadData();
        LoadSchuldaten(m_globals->schoolDir(QStringLiteral("Musterschule")));
        m_template = m_out.filePath(QStringLiteral("Brief.tbv"));
        QFile f(m_template);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(LetterTemplate(QStringLiteral("Datei")));
    }

    void cleanupTestCase()
    {
        // Each global is deleted and set to null so that no dangling pointer remains. The database
        // globals are released last, after the objects that use them.
        for (auto **p : {&LetterData})
            delete *p, *p = nullptr;
        delete CurrentCopy;
        CurrentCopy = nullptr;
        delete PackageList;
        PackageList = nullptr;
        delete LendingParams;
        LendingParams = nullptr;
        delete SchoolData;
        SchoolData = nullptr;
        delete CurrentPupil;
        CurrentPupil = nullptr;
        m_globals.reset();
    }

    void init()
    {
        // Each test starts with the own-letterhead option off and the report query closed.
        ProgDataDB().EigenerFormularkopf = false;
        dmData->QYPrint->close();
    }

    // A resource name wins over the template file: the title shows the resource and the body its
    // text. Without a resource the file name is shown. With a missing file and no resource,
    // Prepare still succeeds and the title falls back to "Vorschau".
    void resourceWinsOverAFile()
    {
        TfrmQVWPTReportQY frm;
        QVERIFY(frm.Prepare(m_template, kThree, {{QStringLiteral("Klasse"), QStringLiteral("5a")}},
                            QStringLiteral("TBV_Leihvertrag")));
        QCOMPARE(frm.windowTitle(), QStringLiteral("Textverarbeitung - [TBV_Leihvertrag]"));
        QVERIFY(kxwp::DocumentPlainText(frm.Run().Document())
                    .contains(QStringLiteral("Leihvertrag über ein mobiles Endgerät")));
        TfrmQVWPTReportQY fromFile;
        QVERIFY(fromFile.Prepare(m_template, QString(), {}, QString()));
        QCOMPARE(fromFile.windowTitle(), QStringLiteral("Textverarbeitung - [Brief.tbv]"));
        TfrmQVWPTReportQY none;
        QVERIFY(none.Prepare(m_out.filePath(QStringLiteral("fehlt.tbv")), QString(), {}, QString()));
        QCOMPARE(none.windowTitle(), QStringLiteral("Vorschau"));
    }

    void rowsNavigationAndMerge()
    {
        TfrmQVWPTReportQY frm;
        QVERIFY(
            frm.Prepare(m_template, kThree, {{QStringLiteral("Klasse"), QStringLiteral("5a")}}, QString()));
        TQVWPTReportRun &run = frm.Run();
        // The status line counts the selected rows.
        QCOMPARE(run.RecordCount(), 3);
        QCOMPARE(frm.StatusMessage(), QStringLiteral("3 Schüler ausgewählt"));
        QStringList names;
        for (int i = 0; i < 3; ++i) {
            names << FieldTextOf(run.Document(), QStringLiteral("Vorname@schueler")) + u' ' +
                         FieldTextOf(run.Document(), QStringLiteral("Name@schueler"));
            // Prior is hidden on the first row and Next on the last, while the name label shows "
            // 5a  [SID n]" with n = i + 1.
            QCOMPARE(Child<QToolButton>(frm, "btPrior")->isVisibleTo(&frm), i > 0);
            QCOMPARE(Child<QToolButton>(frm, "btNext")->isVisibleTo(&frm), i < 2);
            QVERIFY(Child<QLabel>(frm, "lbName")->isVisibleTo(&frm));
            QVERIFY2(
                Child<QLabel>(frm, "lbName")->text().endsWith(QStringLiteral("  5a  [SID %1]").arg(i + 1)),
                qPrintable(Child<QLabel>(frm, "lbName")->text()));
            frm.NextClick(true);
        }
        QCOMPARE(names, QStringList({QStringLiteral("Sofia Braun"), QStringLiteral("Finn Frank"),
                                     QStringLiteral("Emma Schneider")}));
        // The third NextClick(true) at the last row stays at row 2, so one step back lands on row
        // 1. CurrentPupil follows the row: Finn Frank.
        frm.NextClick(false);
        QCOMPARE(run.RecNo(), 1);
        QCOMPARE(CurrentPupil->Name, QStringLiteral("Frank"));
    }

    void oneRowHidesNavigationAndPrintsDirectly()
    {
        TfrmQVWPTReportQY frm;
        // The parameter is given as "id" while the statement uses :ID, so parameter names match
        // regardless of case.
        QVERIFY(frm.Prepare(m_template, QStringLiteral("SELECT * FROM Benutzer WHERE ID=:ID"),
                            {{QStringLiteral("id"), 2}}, QString()));
        QVERIFY(!Child<QToolButton>(frm, "btNext")->isVisibleTo(&frm));
        QVERIFY(!Child<QToolButton>(frm, "btPrior")->isVisibleTo(&frm));
        QVERIFY(!Child<QLabel>(frm, "lbName")->isVisibleTo(&frm));
        bool rangeAsked = false;
        const QString pdf = m_out.filePath(QStringLiteral("einzeln.pdf"));
        frm.AskPrintRange = [&](TfrmQVWPTReportPrint &) { return rangeAsked = true; };
        frm.AskPrinter = [&](QPrinter &p) {
            p.setOutputFormat(QPrinter::PdfFormat);
            p.setOutputFileName(pdf);
            return true;
        };
        // With a single row, printing skips the range dialog and goes straight to the printer,
        // giving a one-page PDF. The print button is enabled again afterwards.
        frm.PrintClick();
        QVERIFY(!rangeAsked);
        QCOMPARE(PdfPageCount(pdf), 1);
        QVERIFY(Child<QPushButton>(frm, "btPrint")->isEnabled());
    }

    void serialPrint_data()
    {
        QTest::addColumn<bool>("oneJob");
        QTest::newRow("one job") << true;
        QTest::newRow("a job per letter") << false;
    }

    void serialPrint()
    {
        QFETCH(bool, oneJob);
        TfrmQVWPTReportQY frm;
        QVERIFY(
            frm.Prepare(m_template, kThree, {{QStringLiteral("Klasse"), QStringLiteral("5a")}}, QString()));
        // Moving to row 1 first shows that the range dialog preselects the current letter and that
        // serial printing still starts at row 0.
        frm.NextClick(true);
        QStringList files;
        // MakePrinter is called once per print job, so the number of files shows how many jobs
        // were opened.
        frm.Run().MakePrinter = [&] {
            files << m_out.filePath(QStringLiteral("serie-%1-%2.pdf").arg(oneJob).arg(files.size()));
            return PdfPrinter(files.last());
        };
        QString allCaption;
        frm.AskPrintRange = [&](TfrmQVWPTReportPrint &d) {
            // the current letter is preselected, the job box shows with the serial print
            if (!Child<QRadioButton>(d, "rbAktuell")->isChecked() ||
                Child<QCheckBox>(d, "cbPrintjob")->isVisibleTo(&d))
                return false;
            allCaption = Child<QRadioButton>(d, "rbAll")->text();
            Child<QRadioButton>(d, "rbAll")->setChecked(true);
            // The job check box appears only once "all" is chosen, and it decides between one job
            // and one job per letter.
            if (!Child<QCheckBox>(d, "cbPrintjob")->isVisibleTo(&d))
                return false;
            Child<QCheckBox>(d, "cbPrintjob")->setChecked(oneJob);
            return true;
        };
        frm.PrintClick();
        QCOMPARE(allCaption, QStringLiteral("Seriendruck für alle 3 Schüler"));
        // One job writes a single file, and a job per letter writes three. In both cases the three
        // letters make three pages in total.
        QCOMPARE(files.size(), oneJob ? 1 : 3);
        int pages = 0;
        for (const QString &f : files)
            pages += PdfPageCount(f);
        QCOMPARE(pages, 3);
        // back at the first row, markers as before
        QCOMPARE(frm.Run().RecNo(), 0);
        QCOMPARE(FieldTextOf(frm.Run().Document(), QStringLiteral("Vorname@schueler")),
                 QStringLiteral("Sofia"));
        QVERIFY(!frm.Run().Document().showFieldMarkers());
        QVERIFY(Child<QProgressBar>(frm, "pgBar")->isHidden());
        QVERIFY(Child<QToolButton>(frm, "btNext")->isVisibleTo(&frm));
    }

    void failingJobIsEnded()
    {
        TfrmQVWPTReportQY frm;
        QVERIFY(
            frm.Prepare(m_template, kThree, {{QStringLiteral("Klasse"), QStringLiteral("5a")}}, QString()));
        int activeAtEnd = -1; // -1: the printer was not freed
        frm.Run().MakePrinter = [&] {
            auto p = std::make_unique<FailingPrinter>(&activeAtEnd);
            p->setOutputFormat(QPrinter::PdfFormat);
            p->setOutputFileName(m_out.filePath(QStringLiteral("abbruch.pdf")));
            return std::unique_ptr<QPrinter>(std::move(p));
        };
        QList<int> progress;
        QString error;
        QVERIFY(!frm.Run().PrintSerial(
            true, [&](int pos, int max) { progress << pos << max; }, &error));
        QCOMPARE(error, QStringLiteral("Eine neue Seite konnte nicht begonnen werden."));
        // A value of 0 means the printer was destroyed with no painter still active on it.
        QVERIFY2(activeAtEnd == 0, "the job was ended");
        QCOMPARE(progress.mid(0, 2), QList<int>({1, 5}));
        // After the failure the run is back at row 0.
        QCOMPARE(frm.Run().RecNo(), 0);
        // printing goes on normally afterwards
        const QString pdf = m_out.filePath(QStringLiteral("danach.pdf"));
        frm.Run().MakePrinter = [&] { return PdfPrinter(pdf); };
        // The failure leaves nothing behind: a second run with a working printer prints all three
        // letters.
        QVERIFY2(frm.Run().PrintSerial(true, {}, &error), qPrintable(error));
        QCOMPARE(PdfPageCount(pdf), 3);
    }

    void statementLeftAloneForPackagesAndWhenEmpty()
    {
        // For an empty statement and for one that is only a comment, the preview uses the report
        // query that is already open, unchanged. Its row count and the status line must match that
        // query.
        for (const QString &sql : {QString(), QStringLiteral("-- LMPaket=5")}) {
            dmData->QYPrint->setSql(
                QStringLiteral("SELECT * FROM Benutzer WHERE Lernmittelpaket=:LMPaket ORDER BY ID"));
            dmData->QYPrint->setParam(QStringLiteral("LMPaket"), 5);
            dmData->QYPrint->open();
            const int rows = dmData->QYPrint->recordCount();
            QVERIFY(rows > 3);
            {
                TfrmQVWPTReportQY frm;
                QVERIFY(frm.Prepare(m_template, sql, {}, QString()));
                QCOMPARE(frm.Run().RecordCount(), rows);
                QCOMPARE(frm.StatusMessage(), QStringLiteral("%1 Schüler ausgewählt").arg(rows));
            }
            // after the preview, the report query is closed
            QVERIFY(!dmData->QYPrint->isOpen());
        }
    }

    void ownLetterhead()
    {
        kxwp::Document head;
        QTextCursor(head.body()).insertText(QStringLiteral("Eigener Briefkopf der Musterschule"));
        // A letterhead document is stored under BRIEFKOPF-WPT / Standardkopf in the native format.
        OptionsStore->WriteDBBLB(QStringLiteral("BRIEFKOPF-WPT"), QStringLiteral("Standardkopf"),
                                 QString::fromUtf8(kxwp::SaveNative(head)));
        auto firstHeader = [&](const QString &resource) {
            TfrmQVWPTReportQY frm;
            if (!frm.Prepare(m_template, QString(), {}, resource))
                return QStringLiteral("<nicht geladen>");
            QTextDocument *h = frm.Run().Document().part(kxwp::Part::FirstHeader);
            return h ? h->toPlainText() : QStringLiteral("<kein Kopf>");
        };
        // option off: the template's own header
        QCOMPARE(firstHeader(QString()), QStringLiteral("Kopf der Vorlage"));
        // option on: the stored letterhead, also for a template without a header of its own
        ProgDataDB().EigenerFormularkopf = true;
        // With the option on, the stored letterhead replaces the template's first header, also for
        // a resource template.
        QCOMPARE(firstHeader(QString()), QStringLiteral("Eigener Briefkopf der Musterschule"));
        QCOMPARE(firstHeader(QStringLiteral("TBV_Leihvertrag")),
                 QStringLiteral("Eigener Briefkopf der Musterschule"));
        // option on, nothing stored (or an old letterhead that cannot be read): the template's own
        OptionsStore->WriteDBBLB(QStringLiteral("BRIEFKOPF-WPT"), QStringLiteral("Standardkopf"), QString());
        // An empty stored value, or one in the older format that does not load, leaves the
        // template's own header in place.
        QCOMPARE(firstHeader(QString()), QStringLiteral("Kopf der Vorlage"));
        OptionsStore->WriteDBBLB(QStringLiteral("BRIEFKOPF-WPT"), QStringLiteral("Standardkopf"),
                                 QStringLiteral("<!WPTools_Format V=518/>alter Kopf"));
        QCOMPARE(firstHeader(QString()), QStringLiteral("Kopf der Vorlage"));
    }

    void letterIsDatedToday()
    {
        // The global letter data carries an old date.
        LetterData->Datum = QDate(2020, 1, 1); // a program left running since then
        kxwp::Document doc;
        QTextCursor c(doc.body());
        kxwp::InsertField(c, QStringLiteral("Datum@brief"));
        const QString file = m_out.filePath(QStringLiteral("datum.tbv"));
        QString error;
        QVERIFY(kxwp::SaveDocumentFile(doc, file, kxwp::FileFormat::Auto, &error));
        TfrmQVWPTReportQY frm;
        QVERIFY(frm.Prepare(file, QString(), {}, QString()));
        // Prepare dates the letter anew, so the Datum@brief field shows today's date in dd.MM.yyyy
        // form.
        QCOMPARE(FieldTextOf(frm.Run().Document(), QStringLiteral("Datum@brief")),
                 QDate::currentDate().toString(QStringLiteral("dd.MM.yyyy")));
    }

    void copyAndPupilFromTheRow()
    {
        // one row per lent copy: the pupil by "PID", the copy by "LMNr"
        TfrmQVWPTReportQY frm;
        // With an empty file path the resource template is used. The row's PID column selects the
        // pupil and its LMNr column the copy.
        QVERIFY(
            frm.Prepare(QString(),
                        QStringLiteral("SELECT b.BenutzerID AS PID, b.ID AS LMNr, b.TitelID FROM Bestand b "
                                       "WHERE b.BenutzerID=:ID ORDER BY b.ID"),
                        {{QStringLiteral("ID"), 3}}, QStringLiteral("TBV_Rueckgabebeleg")));
        QVERIFY(frm.Run().RecordCount() >= 2);
        QCOMPARE(CurrentPupil->Vorname, QStringLiteral("Emma"));
        const int first = CurrentCopy->LernmittelNr;
        QCOMPARE(FieldTextOf(frm.Run().Document(), QStringLiteral("LernmittelNr@lernmittel")),
                 QString::number(first));
        // Moving to the next row loads another copy, and the field text follows it.
        frm.NextClick(true);
        QVERIFY(CurrentCopy->LernmittelNr != first);
        QCOMPARE(FieldTextOf(frm.Run().Document(), QStringLiteral("LernmittelNr@lernmittel")),
                 QString::number(CurrentCopy->LernmittelNr));
    }

    void failuresAreShownNotRaised_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("sql");
        QTest::addColumn<QString>("shown");
        // Both failures appear as a message dialog that is answered with OK: a statement naming an
        // unknown table, and a template file in the older format.
        QTest::newRow("broken statement")
            << QString() << QStringLiteral("SELECT * FROM Schuelerinnen")
            << QStringLiteral("Die Daten für das Formular konnten nicht gelesen werden.");
        QTest::newRow("template of another word processor")
            << QStringLiteral("old") << QString() << QStringLiteral("älteren Programmversion");
    }

    void failuresAreShownNotRaised()
    {
        QFETCH(QString, file);
        QFETCH(QString, sql);
        QFETCH(QString, shown);
        QString path = m_template;
        if (file == u"old") {
            path = m_out.filePath(QStringLiteral("alt.tbv"));
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("<!WPTools_Format V=518/>\n<StandardFont wpcss=\"\"/>");
        }
        kxtest::DialogScript script;
        script.press(QStringLiteral("OK"));
        // Exactly one message appears. It must contain the expected text, and the report query
        // must be closed afterwards.
        ExecuteWPTReportQY(path, sql, {}, QString());
        QCOMPARE(script.count(), 1);
        QVERIFY2(script.text(0).contains(shown), qPrintable(script.text(0)));
        QVERIFY(!dmData->QYPrint->isOpen());
    }
};

QTEST_MAIN(TestLetterPreview)
#include "tst_letterpreview.moc"
