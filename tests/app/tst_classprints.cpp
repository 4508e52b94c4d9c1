// Every entry of the print menu that prints for one chosen class, as the school office runs it in
// the started program on the sample school "Musterschule": the entry chosen in the print menu,
// the class chosen in the entry's dialog, the preview saved as a PDF file (a letter printed into
// one); every page of that PDF names the class. Whatever report ran before, and whether the
// dialog keeps the classes apart or not, a printout for one class says which class it is.

#include "app/fmain.h"
#include "app/startup.h"
#include "documents/fQVWPTReportPrint.h"
#include "documents/fQVWPTReportQY.h"
#include "documents/wptreportrun.h"
#include "domain/qvprog.h"
#include "reports/fKlassenSelect.h"
#include "reports/fPrintAusleihenTitel.h"
#include "reports/fPrintLernmittellisteSchueler.h"
#include "reports/fPrintTeilnehmerliste.h"
#include "reports/fQVPreviewFR.h"
#include "reports/fSchuelerlisteAuswahl.h"
#include "reports/printmenu.h"
#include "reports/reportstate.h"
#include "support/dialogscript.h"
#include "support/testsupport.h"
#include "support_app.h"
#include "support_documents.h"

#include <QtCore/QRegularExpression>
#include <QtCore/QTemporaryDir>
#include <QtPrintSupport/QPrinter>
#include <QtTest/QTest>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QMessageBox>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QRadioButton>
#include <QtWidgets/QToolButton>

namespace {

// The entries of the pupils' groups that print for no chosen class: title lists, all pupils'
// pre-orders, the lending log of a period, the claims and the account reports of the whole
// school, and the letters whose statement selects the pupils itself.
const QStringList kNotPerClass = {
    QStringLiteral("Ausleihe / Lernmittelpakete"),
    QStringLiteral("Ausleihe / Vorbestellungen - Übersicht"),
    QStringLiteral("Ausleihe / Vorbestellungen - Liste nach Schülern"),
    QStringLiteral("Ausleihe / Vorbestellungen - Gebührenliste nach Klassen"),
    QStringLiteral("Ausleihe / Ausleihprotokoll"),
    QStringLiteral("Ausleihe / Liste Ersatzansprüche"),
    QStringLiteral("Lernmittellisten / Lernmittelliste"),
    QStringLiteral("Lernmittellisten / Lernmittelliste Einzelausleihe"),
    QStringLiteral("Lernmittellisten / Lernmittelliste Paketausleihe"),
    QStringLiteral("Lernmittelkonto / Kontoübersicht"),
    QStringLiteral("Lernmittelkonto / Kontoauszug"),
    QStringLiteral("Lernmittelkonto / Kontoauszug Schüler"),
    QStringLiteral("Lernmittelkonto / Liste Ersatzansprüche"),
    QStringLiteral("Briefe und Drucksachen / Lernmittel-Rückgabe Mahnung"),
    QStringLiteral("Briefe und Drucksachen / Lernmittel-Ersatz"),
    QStringLiteral("Briefe und Drucksachen / Lernmittel-Ersatz 1"),
};

// The groups whose entries print pupils (the others print titles, copies and orders).
const QStringList kPupilGroups = {
    QStringLiteral("Ausleihe"), QStringLiteral("Lernmittellisten"), QStringLiteral("Lernmittelkonto"),
    QStringLiteral("Schülerformulare - Listen und Etiketten"), QStringLiteral("Briefe und Drucksachen")};

// The class of the sample school an entry is printed for: one whose pupils have what the report
// lists (the overdue copy is a pupil's of 6a, the pre-orders are 5b's, the direct-debit payers
// are in 10a).
QString ClassFor(const QString &entry)
{
    if (entry == u"Liste verspätete Rückgaben")
        return QStringLiteral("6a");
    if (entry == u"Lernmittelrechnungen nach Vorbestellungen")
        return QStringLiteral("5b");
    if (entry == u"Schülerliste Kontodaten Bankeinzug")
        return QStringLiteral("10a");
    return QStringLiteral("5a");
}

void ChooseClass(QComboBox *list, const QString &klasse)
{
    QVERIFY2(list, "no class list");
    const int i = list->findText(klasse);
    QVERIFY2(i >= 0, qPrintable(klasse));
    list->setCurrentIndex(i);
}

// What one run showed and printed.
struct Run
{
    QStringList shown; // the dialogs and messages on the way
    bool classAsked = false;
    QString pdf; // the PDF file written, empty when none
};

} // namespace

class TestClassPrints : public QObject
{
    Q_OBJECT

    kxapptest::ProgramWithOnlySchool m_app;
    QTemporaryDir m_out;

    // Runs the entry through the main window's print menu; every dialog on the way is answered
    // as the office does for one class.
    Run PrintForClass(const QString &group, const QString &entry, const QString &klasse, bool klassenTrennen)
    {
        Run run;
        const QString pdf = m_out.filePath(QStringLiteral("%1 %2.pdf").arg(group, entry).replace(u'/', u'_'));
        QFile::remove(pdf);
        kxtest::DialogScript script;
        script.then([&](QWidget *d) {
            if (!kxapptest::ChooseInPrintMenu(d, group, entry))
                run.shown << QStringLiteral("nicht im Druckmenü");
        });
        for (int step = 0; step < 3; ++step) {
            script.then([&](QWidget *d) {
                if (auto *box = qobject_cast<QMessageBox *>(d)) {
                    box->accept();
                } else if (qobject_cast<TfrmKlassenSelect *>(d) ||
                           qobject_cast<TfrmSchuelerlisteAuswahl *>(d) ||
                           qobject_cast<TfrmPrintLernmittellisteSchueler *>(d)) {
                    run.classAsked = true;
                    d->findChild<QRadioButton *>(QStringLiteral("rbKlasse"))->click();
                    ChooseClass(d->findChild<QComboBox *>(QStringLiteral("cbKlassen")), klasse);
                    d->findChild<QPushButton *>(QStringLiteral("btnOK"))->click();
                } else if (qobject_cast<TfrmPrintTeilnehmerliste *>(d)) {
                    run.classAsked = true;
                    ChooseClass(d->findChild<QComboBox *>(QStringLiteral("cbKlassen")), klasse);
                    d->findChild<QCheckBox *>(QStringLiteral("cbKlassenTrennen"))->setChecked(klassenTrennen);
                    d->findChild<QPushButton *>(QStringLiteral("btnOK"))->click();
                } else if (qobject_cast<TfrmPrintAusleihenTitel *>(d)) {
                    run.classAsked = true;
                    ChooseClass(d->findChild<QComboBox *>(QStringLiteral("cbKlasse")), klasse);
                    d->findChild<QPushButton *>(QStringLiteral("btnOK"))->click();
                } else if (auto *preview = qobject_cast<TfrmPreviewFR *>(d)) {
                    // "PDF": the file dialog answered with the test's file
                    preview->AskSaveFile = [&](const QString &, const QString &, const QString &) {
                        return pdf;
                    };
                    preview->OpenFile = [&](const QString &file) { run.pdf = file; };
                    preview->findChild<QToolButton *>(QStringLiteral("btPDF"))->click();
                } else if (auto *letters = qobject_cast<TfrmQVWPTReportQY *>(d)) {
                    // "Drucken": the serial print of every letter into one job, a PDF file
                    letters->Run().MakePrinter = [&] {
                        auto p = std::make_unique<QPrinter>(QPrinter::HighResolution);
                        p->setOutputFormat(QPrinter::PdfFormat);
                        p->setOutputFileName(pdf);
                        return p;
                    };
                    letters->AskPrintRange = [](TfrmQVWPTReportPrint &range) {
                        range.findChild<QRadioButton *>(QStringLiteral("rbAll"))->setChecked(true);
                        range.findChild<QCheckBox *>(QStringLiteral("cbPrintjob"))->setChecked(true);
                        return true;
                    };
                    letters->findChild<QAbstractButton *>(QStringLiteral("btPrint"))->click();
                    if (QFileInfo(pdf).size() > 0)
                        run.pdf = pdf;
                    letters->reject();
                } else {
                    qobject_cast<QDialog *>(d)->reject();
                }
            });
        }
        m_app->MainWindow()->findChild<QAction *>(QStringLiteral("acPrint"))->trigger();
        run.shown += script.texts(); // the dialogs' and messages' texts
        return run;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_out.isValid());
        QVERIFY(m_app.start());
    }

    void cleanupTestCase() { m_app.end(); }

    // Each row starts from the state of a program that has printed nothing yet.
    void init() { ReportState() = TQVReportState(); }

    void everyPrintForOneClassNamesIt_data()
    {
        QTest::addColumn<QString>("group");
        QTest::addColumn<QString>("entry");
        QTest::addColumn<bool>("klassenTrennen"); // the participant list's "Klassen trennen"
        TQVPrintMenu menu;
        menu.Build(ProgEnv->TemplateDir());
        QStringList listed;
        for (int i = 0; i < menu.Count(); ++i) {
            const TQVPrintMenuNode &n = menu.Nodes().at(i);
            if (n.kind == TQVPrintMenuKind::Group)
                continue;
            const QString group = menu.GroupName(i);
            const QString row = group + QStringLiteral(" / ") + n.text;
            listed << row;
            if (!kPupilGroups.contains(group) || kNotPerClass.contains(row))
                continue;
            QTest::newRow(qPrintable(row)) << group << n.text << true;
            if (n.text == u"Schülerliste Teilnehmer an Ausleihe")
                QTest::newRow(qPrintable(row + QStringLiteral(" (Klassen nicht trennen)")))
                    << group << n.text << false;
        }
        for (const QString &row : kNotPerClass)
            QVERIFY2(listed.contains(row), qPrintable(row));
    }

    void everyPrintForOneClassNamesIt()
    {
        QFETCH(QString, group);
        QFETCH(QString, entry);
        QFETCH(bool, klassenTrennen);
        const QString klasse = ClassFor(entry);
        const Run run = PrintForClass(group, entry, klasse, klassenTrennen);
        QVERIFY2(run.classAsked, qPrintable(run.shown.join(u'|')));
        QVERIFY2(!run.pdf.isEmpty(), qPrintable(run.shown.join(u'|')));
        const QStringList pages = kxdoctest::PdfPageTexts(run.pdf);
        QVERIFY2(!pages.isEmpty(), qPrintable(run.pdf));
        const QRegularExpression named(
            QStringLiteral("(^|[^\\w])%1($|[^\\w])").arg(QRegularExpression::escape(klasse)));
        for (int p = 0; p < pages.size(); ++p)
            QVERIFY2(pages.at(p).contains(named),
                     qPrintable(QStringLiteral("Seite %1 nennt die Klasse %2 nicht:\n%3")
                                    .arg(p + 1)
                                    .arg(klasse, pages.at(p).left(400))));
    }
};

QTEST_MAIN(TestClassPrints)
#include "tst_classprints.moc"
