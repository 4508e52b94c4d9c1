// Printing through the machine's print system, against a print system of the test's own (cupsd
// on 127.0.0.1, support_print.h): a job reaches the printer's queue with its title and the pages
// as PDF; a queue that refuses jobs and a printer removed after the print dialog are said in
// German with the print system's own text as the detail, and no job is made; without any
// printer (none set up, or the print system stopped) no print dialog opens, the job says so,
// and no file is written anywhere; a PDF file the user chose is written by the printer itself.

#include "support/dialogscript.h"
#include "support/testsupport.h"
#include "support_print.h"
#include "ui/printsystem.h"

#include <QtCore/QDirIterator>
#include <QtCore/QTemporaryDir>
#include <QtGui/QPainter>
#include <QtPrintSupport/QPrinter>
#include <QtTest/QTest>

namespace {

// Paints one page with a line of text; false when the printer could not be opened.
bool PaintPage(QPrinter &printer, const QString &text)
{
    QPainter p;
    if (!p.begin(&printer))
        return false;
    p.drawText(QPointF(200, 400), text);
    return p.end();
}

// Every file below a folder.
QStringList FilesBelow(const QString &dir)
{
    QStringList out;
    QDirIterator it(dir, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext())
        out << it.next();
    return out;
}

} // namespace

class TestPrintSystem : public QObject
{
    Q_OBJECT

    QTemporaryDir m_home;

private slots:
    void initTestCase()
    {
        QVERIFY(m_home.isValid());
        kxtest::redirectHome(m_home.path());
    }

    void jobReachesTheQueue()
    {
        kxprinttest::PrintSystem system;
        QVERIFY2(system.started(), qPrintable(system.error()));
        QVERIFY(PrintSystemHasPrinter());
        QPrinter printer(QPrinter::HighResolution);
        QCOMPARE(printer.printerName(), QStringLiteral("Buero"));
        printer.setDocName(QStringLiteral("Leihschein 5a"));
        TQVPrintSystemJob job(printer);
        QString error;
        QVERIFY2(job.ready(QStringLiteral("Der Ausdruck"), &error), qPrintable(error));
        QVERIFY(PaintPage(printer, QStringLiteral("Leihschein")));
        QVERIFY2(job.submit(QStringLiteral("Der Ausdruck"), &error), qPrintable(error));
        const QList<kxprinttest::PrintSystem::Job> jobs = system.jobs();
        QCOMPARE(jobs.size(), 1);
        QCOMPARE(jobs.at(0).printer, QStringLiteral("Buero"));
        QCOMPARE(jobs.at(0).title, QStringLiteral("Leihschein 5a"));
        QVERIFY2(jobs.at(0).document.startsWith("%PDF-"), jobs.at(0).document.left(20).constData());
        QCOMPARE(FilesBelow(m_home.path()), QStringList());
    }

    // The print system does not take the job: the reason in German, the print system's text as
    // the detail, and no job.
    void refusedJobs_data()
    {
        QTest::addColumn<QString>("tool");
        QTest::addColumn<QString>("cause");
        QTest::newRow("queue refuses jobs (cupsreject)")
            << "cupsreject" << "Der Drucker „Buero“ nimmt zur Zeit keine Druckaufträge an";
        QTest::newRow("printer removed after the print dialog (lpadmin -x)")
            << "lpadmin" << "Den Drucker „Buero“ gibt es im Drucksystem nicht mehr.";
    }
    void refusedJobs()
    {
        QFETCH(QString, tool);
        QFETCH(QString, cause);
        kxprinttest::PrintSystem system;
        QVERIFY2(system.started(), qPrintable(system.error()));
        QPrinter printer(QPrinter::HighResolution);
        QCOMPARE(printer.printerName(), QStringLiteral("Buero"));
        QVERIFY2(system.admin(tool, tool == u"lpadmin" ? QStringList{QStringLiteral("-x"), QStringLiteral("Buero")}
                                                         : QStringList{QStringLiteral("Buero")}),
                 qPrintable(system.error()));
        TQVPrintSystemJob job(printer);
        QString error;
        QVERIFY2(job.ready(QStringLiteral("Der Ausdruck"), &error), qPrintable(error));
        QVERIFY(PaintPage(printer, QStringLiteral("Leihschein")));
        QVERIFY(!job.submit(QStringLiteral("Der Ausdruck"), &error));
        const QStringList lines = error.split(u'\n');
        QCOMPARE(lines.size(), 3);
        QVERIFY2(lines.at(0).startsWith(cause), qPrintable(error));
        QCOMPARE(lines.at(1), QStringLiteral("Der Ausdruck wurde nicht gedruckt."));
        QVERIFY2(lines.at(2).startsWith(QStringLiteral("Meldung des Drucksystems: ")), qPrintable(error));
        QCOMPARE(system.jobs().size(), 0);
        QCOMPARE(FilesBelow(m_home.path()), QStringList());
    }

    // No printer at all: no print dialog opens (its only choice would write a PDF file the user
    // did not choose), the job says what the direct-debit note says, and no file is written.
    void withoutAnyPrinter_data()
    {
        QTest::addColumn<bool>("stopped");
        QTest::newRow("the only printer removed") << false;
        QTest::newRow("print system stopped") << true;
    }
    void withoutAnyPrinter()
    {
        QFETCH(bool, stopped);
        kxprinttest::PrintSystem system;
        QVERIFY2(system.started(), qPrintable(system.error()));
        if (stopped)
            system.stop();
        else
            QVERIFY2(system.admin(QStringLiteral("lpadmin"), {QStringLiteral("-x"), QStringLiteral("Buero")}),
                     qPrintable(system.error()));
        QVERIFY(!PrintSystemHasPrinter());
        QPrinter printer(QPrinter::HighResolution);
        printer.setDocName(QStringLiteral("Leihschein 5a"));
        {
            kxtest::DialogScript none; // a print dialog would fail the test
            QVERIFY(AskForPrinter(nullptr, printer));
            kxtest::RunQueuedWork();
            QCOMPARE(none.count(), 0);
        }
        TQVPrintSystemJob job(printer);
        QString error;
        QVERIFY(!job.ready(QStringLiteral("Der Begleitzettel"), &error));
        QCOMPARE(error, QStringLiteral("Es ist kein Standarddrucker eingerichtet. Der Begleitzettel wurde nicht gedruckt."));
        QCOMPARE(FilesBelow(m_home.path()), QStringList());
    }

    // "In PDF-Datei drucken" of the print dialog: the printer writes the file the user chose.
    void pdfFileTheUserChose()
    {
        kxprinttest::PrintSystem system;
        QVERIFY2(system.started(), qPrintable(system.error()));
        QTemporaryDir out;
        const QString file = out.filePath(QStringLiteral("gewählt.pdf"));
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(file);
        TQVPrintSystemJob job(printer);
        QString error;
        QVERIFY2(job.ready(QStringLiteral("Der Ausdruck"), &error), qPrintable(error));
        QVERIFY(PaintPage(printer, QStringLiteral("Leihschein")));
        QVERIFY2(job.submit(QStringLiteral("Der Ausdruck"), &error), qPrintable(error));
        QVERIFY(QFileInfo(file).size() > 500);
        QCOMPARE(system.jobs().size(), 0);
    }
};

QTEST_MAIN(TestPrintSystem)
#include "tst_printsystem.moc"
