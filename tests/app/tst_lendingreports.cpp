// The lending, account and pupil-form reports in the started program on the sample school
// "Musterschule": the forms folder of the new school holds every template of these families and
// each loads; every report routine runs through the print menu's dispatcher on the school's data
// (dialogs answered as a user would) into a prepared report that exports to PDF and xlsx; the
// letter runs of the print menu merge their letters over the pupils their statements select and
// print them into one PDF job.

#include "app/fmain.h"
#include "app/startup.h"
#include "documents/fQVWPTReportPrint.h"
#include "documents/fQVWPTReportQY.h"
#include "wp/wpprint.h"
#include "domain/data.h"
#include "domain/qvprog.h"
#include "firebird/fbconnection.h"
#include "reports/engine/reportprepared.h"
#include "reports/engine/reportrender.h"
#include "reports/engine/reporttemplate.h"
#include "reports/engine/reportxlsx.h"
#include "reports/fKlassenSelect.h"
#include "reports/formularprint.h"
#include "reports/qvreportsource.h"
#include "reports/reportrunner.h"
#include "reports/reportstate.h"
#include "support/dialogscript.h"
#include "support/testsupport.h"
#include "support_app.h"
#include "support_documents.h"

#include <QtCore/QTemporaryDir>
#include <QtPrintSupport/QPrinter>
#include <QtTest/QTest>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QMessageBox>
#include <QtWidgets/QPushButton>

using namespace kxreport;

namespace {

// What the preview received and what came of it.
struct Outcome
{
    int calls = 0;
    int rows = 0;
    int pages = 0;
    QString error;
    QString templateUsed;
    QStringList texts;
};

// What a letter run showed and printed.
struct LetterOutcome
{
    int previews = 0;
    QStringList pupils;    // the name line of each letter
    QString firstLetter;   // the merged text of the first letter
    int pdfPages = -1;     // pages of the serial print
    QString error;
};

} // namespace

class TestLendingReports : public QObject
{
    Q_OBJECT

    kxapptest::ProgramWithOnlySchool m_app;
    QTemporaryDir m_out;
    Outcome m_last;

    // Runs a routine of the dispatcher; each dialog is answered: the print scope is cancelled
    // (all pupils), every other dialog confirmed with its start values; a message box is kept.
    Outcome Run(const QString &routine, const TQVReportCall &call, QStringList *messages)
    {
        m_last = Outcome();
        kxtest::DialogScript script;
        kxapptest::AnswerWithStartValues(script, messages);
        TQVReportCall c = call;
        c.routine = routine;
        TQVReportRoutines::Run(c);
        return m_last;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_out.isValid());
        QVERIFY(m_app.start());

        // the preview of every routine: the runner lays the rows out and exports them
        TQVReportRoutines::SetPreviewHook([this](const QString &, const QString &file, TQVReportSource *rows,
                                                 const QString &res) {
            ++m_last.calls;
            m_last.rows = rows ? rows->rowCount() : 0;
            TQVReportRun run(rows);
            QString error;
            if (run.Load(file, res, &error) != TQVReportRun::LoadResult::Loaded) {
                m_last.error = QStringLiteral("Laden: ") + error;
                return;
            }
            m_last.templateUsed = run.TemplateSource() == TQVTemplateChoice::Source::File ? file : res;
            if (!run.Bind(&error)) {
                m_last.error = QStringLiteral("Binden: ") + error;
                return;
            }
            std::unique_ptr<PreparedReport> rep = run.Prepare(&error);
            if (!rep) {
                m_last.error = QStringLiteral("Aufbereiten: ") + error;
                return;
            }
            m_last.pages = rep->pageCount();
            m_last.texts = kxapptest::ReportTexts(rep->pages);
            const QString base = m_out.filePath(QString::number(m_last.calls) + QStringLiteral("-out"));
            if (!ExportPdf(*rep, base + QStringLiteral(".pdf"), rep->title, QStringLiteral("Kornalis"), &error))
                m_last.error = QStringLiteral("PDF: ") + error;
            else if (!ExportXlsx(*rep, base + QStringLiteral(".xlsx"), &error))
                m_last.error = QStringLiteral("xlsx: ") + error;
            else if (QFileInfo(base + QStringLiteral(".pdf")).size() == 0 || QFileInfo(base + QStringLiteral(".xlsx")).size() == 0)
                m_last.error = QStringLiteral("leere Ausgabe");
            const QString keep = qEnvironmentVariable("KX_KEEP_REPORT_OUTPUT");
            if (!keep.isEmpty() && rep->pageCount() > 0)
                RenderPageImage(rep->pages[0], 150.0 / 25.4)
                    .save(QDir(keep).filePath(QFileInfo(m_last.templateUsed).completeBaseName() + QStringLiteral(".png")));
        });
    }

    void cleanupTestCase()
    {
        TQVReportRoutines::SetPreviewHook({});
        m_app.end();
    }

    // Every row starts from the state of a program that has printed nothing yet, so no row
    // depends on the rows before it.
    void init() { ReportState() = TQVReportState(); }

    // A new school's forms folder holds every template of these families, and each loads.
    void formsFolderHoldsEveryTemplate_data()
    {
        QTest::addColumn<QString>("file");
        const char *files[] = {
            "Leihscheine/Leihschein.fr3", "Leihscheine/Leihschein mit Barcode.fr3",
            "Leihscheine/Leihschein Einzelausleihe.fr3", "Leihscheine/Leihschein Paketausleihe.fr3",
            "Leihscheine/Leihscheinvordruck nach LMPaket.fr3", "Lernmittellisten/Lernmittelliste.fr3",
            "Lernmittellisten/Lernmittelliste Einzelausleihe.fr3", "Lernmittellisten/Lernmittelliste Paketausleihe.fr3",
            "Lernmittellisten/Lernmittelliste Schueler Einzelausleihe.fr3",
            "Lernmittellisten/Lernmittelliste Schueler Paketausleihe.fr3",
            "Lernmittelrechnungen/Gebührenbescheid Paketausleihe.fr3",
            "Lernmittelrechnungen/Lernmittelrechnung nach Vorbestellungen.fr3",
            "Lernmittelrechnungen/Lernmittelrechnung Paketausleihe.fr3",
            "Lernmittelbestellung/Lernmittelbestellschein A.fr3", "Lernmittelbestellung/Lernmittelbestellschein B.fr3",
            "Lernmittelbestellung/Lernmittelbestellschein NI.fr3", "Schueler/Adressenliste.fr3", "Schueler/Checkliste.fr3",
            "Schueler/Klassenbogen Schüler mit Barcode für Ausleihe.fr3", "Schueler/Namensliste Schüler.fr3",
            "Schueler/Organisationsliste.fr3", "Schueler/Organisationsliste quer.fr3",
            "Schueler/Schülerliste mit Schülerfotos.fr3", "Schueler/Telefonliste.fr3",
            "Schueler/Überweisungsformular Lernmittelentgelt.fr3",
            "Schueler/Überweisungsformular SEPA Lernmittelentgelt.fr3",
        };
        for (const char *f : files)
            QTest::newRow(f) << QString::fromUtf8(f);
    }
    void formsFolderHoldsEveryTemplate()
    {
        QFETCH(QString, file);
        const QString path = ProgEnv->TemplateDir() + file;
        QVERIFY2(QFileInfo(path).isFile(), qPrintable(path));
        QString error;
        QVERIFY2(LoadReportTemplate(path, &error), qPrintable(error));
    }

    // Every routine on the sample school: rows, pages, PDF and xlsx, no error.
    void everyReportRuns_data()
    {
        QTest::addColumn<QString>("routine");
        QTest::addColumn<int>("number");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expect"); // a text the report must show
        const auto row = [](const char *tag, const char *routine, int number, const char *text, const char *expect) {
            QTest::newRow(tag) << QString::fromUtf8(routine) << number << QString::fromUtf8(text) << QString::fromUtf8(expect);
        };
        row("Leihschein mit Barcode", "PrintLeihscheinBarcode", -1, "", "Leihschein für Lernmittel");
        row("Leihschein Einzelausleihe", "PrintLeihscheinEinzelausleihe", -1, "", "Leihschein – Einzelausleihe");
        row("Leihschein Paketausleihe", "PrintLeihscheinPaketausleihe", -1, "", "Leihschein – Paketausleihe");
        row("Leihscheinvordruck", "PrintLeihscheinvordruckLMPaket", -1, "", "Leihschein");
        row("Lernmittelliste Schüler", "PrintLernmittellisteSchueler", -1, "", "Lernmittelliste");
        row("Ausleihen Schüler", "PrintAusleihenSchueler", 0, "", "Ausgeliehene Lernmittel");
        row("Ausleihen Schüler KF", "PrintAusleihenSchuelerKF", 0, "", "Klasse 5a");
        row("Ausleihen Titel", "PrintAusleihenTitel", -1, "", "Exemplare ausgeliehen");
        // the geography book that a pupil of 6a did not give back last July
        row("Verspätete Rückgaben", "PrintVerspaeteteRueckgaben", 0, "", "Weltblick Erdkunde 5");
        // the lost atlas of class 7b
        row("Ersatzansprüche", "PrintErsatzansprueche", -1, "<alle>", "Schulatlas Kontinente");
        row("Ausleihprotokoll", "PrintAusleihprotokoll", 0, "", "Buchungen vom");
        row("Ausleihprotokoll Schüler", "PrintAusleihprotokollSchueler", -1, "", "Ausleihprotokoll");
        row("Schüleretiketten", "PrintSchuelerEtikettenAusleihe", 0, "", "Klasse 5a");
        row("Teilnehmerliste", "PrintTeilnehmerliste", 0, "", "Teilnehmer");
        row("Kontoübersicht", "PrintKontouebersicht", 0, "", "Saldo des Zeitraums");
        row("Kontoauszug", "PrintKontoauszug", 0, "", "Anfangsbestand");
        row("Kontoauszug Schüler", "PrintKontoauszugSchueler", -1, "", "Zahlungsübersicht");
        // the bank data of the first direct-debit payer of class 10a
        row("Lastschrift Kontodaten", "PrintTeilnehmerlisteKontodaten", 0, "", "DE75902700330007692276");
        row("Vorbestellungen Übersicht", "PrintVorbestellungenUebersicht", 0, "", "Passerelle 1");
        row("Vorbestellungen Liste", "PrintVorbestellungenListe", 0, "", "Passerelle 1");
        row("Vorbestellungen Klassenliste", "PrintVorbestellungenKlassenliste", 0, "", "Klasse 5b");
        row("Rechnung Vorbestellungen", "PrintLMRechnungVorbestellungen", -2, "", "Rechnungsbetrag:");
        row("Rechnung Paketausleihe", "PrintLMRechnungPaketausleihe", -2, "", "Lernmittelrechnung für das Schuljahr 2026/2027");
        row("Gebührenbescheid", "PrintGebuehrenbescheidPaketausleihe", -2, "", "Gebührenbescheid Lernmittelausleihe 2026/2027");
        row("Adressenliste", "PrintFormularVorlage", 0, "Adressenliste.fr3", "Adressenliste");
        row("Checkliste", "PrintFormularVorlage", 0, "Checkliste.fr3", "Checkliste");
        row("Klassenbogen", "PrintFormularVorlage", 0, "Klassenbogen Schüler mit Barcode für Ausleihe.fr3", "Klassenbogen");
        row("Namensliste", "PrintFormularVorlage", 0, "Namensliste Schüler.fr3", "Namensliste");
        row("Organisationsliste", "PrintFormularVorlage", 0, "Organisationsliste.fr3", "100 %");
        row("Organisationsliste quer", "PrintFormularVorlage", 0, "Organisationsliste quer.fr3", "100 %");
        row("Schülerfotos", "PrintFormularVorlage", 0, "Schülerliste mit Schülerfotos.fr3", "Schülerliste mit Fotos");
        row("Telefonliste", "PrintFormularVorlage", 0, "Telefonliste.fr3", "Telefonliste");
        row("Überweisung", "PrintFormularVorlage", 0, "Überweisungsformular Lernmittelentgelt.fr3", "Überweisungsauftrag");
        row("Überweisung SEPA", "PrintFormularVorlage", 0, "Überweisungsformular SEPA Lernmittelentgelt.fr3", "SEPA-Überweisung");
        row("Leihschein Vorlage", "PrintFormularVorlage", 0, "Leihschein Paketausleihe.fr3", "Leihschein – Paketausleihe");
        // copy labels of the forms folder "Lernmittel" (the copy selection's start values) and a
        // title list of "Lernmittellisten"
        row("Etiketten Vorlage", "PrintFormularVorlage", 0, "Lernmittel-Etiketten 97x42mm (DIN A4-Bogen).fr3",
            "Sprachwerkstatt Deutsch 5");
        row("Lernmittelliste Vorlage", "PrintFormularVorlage", 0, "Lernmittelliste Einzelausleihe.fr3",
            "Bitte kreuzen Sie");
    }
    void everyReportRuns()
    {
        QFETCH(QString, routine);
        QFETCH(int, number);
        QFETCH(QString, text);
        QFETCH(QString, expect);
        TQVReportCall call;
        call.number = number;
        call.text = text;
        QStringList messages;
        const Outcome o = Run(routine, call, &messages);
        QVERIFY2(o.calls == 1, qPrintable(messages.join(u'\n')));
        QVERIFY2(o.error.isEmpty(), qPrintable(o.error));
        QVERIFY2(o.rows > 0 && o.pages > 0, qPrintable(o.templateUsed));
        QVERIFY2(o.texts.join(u'\n').contains(expect), qPrintable(o.texts.mid(0, 30).join(u'|')));
    }

    // The letters of "Briefe und Drucksachen" through the print menu: the template's name
    // chooses the pupils; the letter preview merges one letter per pupil, and the serial print
    // puts them into one PDF job.
    void everyLetterRuns_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("klasse");  // the class chosen in a print scope, else empty
        QTest::addColumn<QStringList>("pupils"); // the first name lines, in order
        QTest::addColumn<int>("count");
        QTest::addColumn<QString>("shows"); // a text of the first letter
        const auto row = [](const char *tag, const char *file, const char *klasse, const QStringList &pupils,
                            int count, const char *shows) {
            QTest::newRow(tag) << QString::fromUtf8(file) << QString::fromUtf8(klasse) << pupils << count
                               << QString::fromUtf8(shows);
        };
        row("Mahnung", "Lernmittel-Rückgabe Mahnung.tbv", "", {QStringLiteral("Krüger, Nele  6a  [SID 41]")}, 1,
            "Weltblick Erdkunde 5");
        row("Ersatz", "Lernmittel-Ersatz.tbv", "", {QStringLiteral("Hoffmann, Finn  7b  [SID 97]")}, 1,
            "Schulatlas Kontinente");
        row("Ersatz 1", "Lernmittel-Ersatz 1.tbv", "", {QStringLiteral("Hoffmann, Finn  7b  [SID 97]")}, 1,
            "Schulatlas Kontinente");
        row("Gebührenbescheid", "Lernmittelausleihe Gebührenbescheid.tbv", "5a",
            {QStringLiteral("Braun, Sofia  5a  [SID 1]")}, 14, "5a");
        row("Elternbrief", "Allgemeiner Elternbrief.tbv", "", {}, -1, "");
    }
    void everyLetterRuns()
    {
        QFETCH(QString, file);
        QFETCH(QString, klasse);
        QFETCH(QStringList, pupils);
        QFETCH(int, count);
        QFETCH(QString, shows);
        QVERIFY2(QFileInfo::exists(ProgEnv->TemplateDir() + QStringLiteral("Briefe und Drucksachen/") + file),
                 qPrintable(file));
        LetterOutcome o;
        QStringList messages;
        const QString pdf = m_out.filePath(QFileInfo(file).completeBaseName() + QStringLiteral(".pdf"));
        kxtest::DialogScript script;
        for (int i = 0; i < 3; ++i) {
            script.then([&](QWidget *d) {
                if (auto *box = qobject_cast<QMessageBox *>(d)) {
                    messages << box->text();
                    box->accept();
                } else if (qobject_cast<TfrmKlassenSelect *>(d)) {
                    if (klasse.isEmpty()) {
                        qobject_cast<QDialog *>(d)->reject();
                        return;
                    }
                    kxapptest::ChooseClassInPrintScope(d, klasse);
                } else if (auto *frm = qobject_cast<TfrmQVWPTReportQY *>(d)) {
                    ++o.previews;
                    TQVWPTReportRun &run = frm->Run();
                    for (int r = 0; r < run.RecordCount(); ++r) {
                        o.pupils << run.NameLabel();
                        if (r == 0) {
                            o.firstLetter = run.Document().body()->toPlainText();
                            kxdoctest::KeepImage(kxwp::RenderPageImage(run.Document(), 0, 150, false, run.PageHook()),
                                                 QFileInfo(file).completeBaseName() + QStringLiteral(".png"));
                        }
                        frm->NextClick(true);
                    }
                    run.MakePrinter = [&] {
                        auto p = std::make_unique<QPrinter>(QPrinter::HighResolution);
                        p->setOutputFormat(QPrinter::PdfFormat);
                        p->setOutputFileName(pdf);
                        return p;
                    };
                    if (run.PrintSerial(true, {}, &o.error))
                        o.pdfPages = kxdoctest::PdfPageCount(pdf);
                    frm->reject();
                } else {
                    // the pupil-list dialog of a general letter: its start values
                    messages << d->windowTitle();
                    QPushButton *ok = d->findChild<QPushButton *>(QStringLiteral("btnOK"));
                    if (ok)
                        ok->click();
                    else
                        qobject_cast<QDialog *>(d)->reject();
                }
            });
        }
        PrintReportByName(file, QStringLiteral("Briefe und Drucksachen"), true);
        QVERIFY2(o.previews == 1, qPrintable(messages.join(u'\n')));
        QVERIFY2(o.error.isEmpty(), qPrintable(o.error));
        QVERIFY2(!o.pupils.isEmpty(), qPrintable(messages.join(u'\n')));
        if (count >= 0)
            QCOMPARE(o.pupils.size(), count);
        QCOMPARE(o.pupils.mid(0, int(pupils.size())), pupils);
        QVERIFY2(o.firstLetter.contains(shows), qPrintable(o.firstLetter));
        // one letter per pupil at least, nothing left of the merge fields' names
        QVERIFY2(o.pdfPages >= o.pupils.size(), qPrintable(QString::number(o.pdfPages)));
    }

    // The pupil's title list names the package by its short name; a short name that only
    // repeats the number ("Paket 7", the sample school's) is not printed twice, and a package
    // without one prints no empty line.
    void packageShortNameOnThePupilsTitleList_data()
    {
        QTest::addColumn<QVariant>("kz");
        QTest::addColumn<QString>("line"); // the text under the pupil's name, empty for none
        QTest::newRow("own short name") << QVariant(QStringLiteral("Sprachenzweig")) << "Lernmittelpaket 7: Sprachenzweig";
        QTest::newRow("number repeated") << QVariant(QStringLiteral("Paket 7")) << "";
        QTest::newRow("no short name") << QVariant() << "";
    }
    void packageShortNameOnThePupilsTitleList()
    {
        QFETCH(QVariant, kz);
        QFETCH(QString, line);
        kx::db::FbConnection &db = dmData->DataBase();
        const QString before = db.selectValue(QStringLiteral("SELECT KZ FROM LMP WHERE Nr = 7")).toString();
        db.execute(QStringLiteral("UPDATE LMP SET KZ = :kz WHERE Nr = 7"), {{QStringLiteral("kz"), kz}});
        TQVReportCall call;
        call.number = 101; // Mats Albrecht, 7b, package 7
        QStringList messages;
        const Outcome o = Run(QStringLiteral("PrintLernmittellisteSchueler"), call, &messages);
        db.execute(QStringLiteral("UPDATE LMP SET KZ = :kz WHERE Nr = 7"), {{QStringLiteral("kz"), before}});
        QVERIFY2(o.calls == 1 && o.error.isEmpty(), qPrintable(o.error + messages.join(u'\n')));
        const QStringList packageLines = o.texts.filter(QStringLiteral("Lernmittelpaket 7"));
        QCOMPARE(packageLines, line.isEmpty() ? QStringList() : QStringList{line});
        QVERIFY(!o.texts.join(u'\n').contains(QStringLiteral("Paket 7 Paket 7")));
        QVERIFY2(o.texts.contains(QStringLiteral("7b")), "the class box of the pupil");
    }
};

QTEST_MAIN(TestLendingReports)
#include "tst_lendingreports.moc"
