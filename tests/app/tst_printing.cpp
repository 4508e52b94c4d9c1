// Printing in the started program through the machine's print system, here one of the test's
// own (a cupsd on 127.0.0.1, support_print.h; the machine's print system is never asked): the
// loan slips of a class from the report preview and a reminder from the letter window, each
// through the real print dialog. A queue that takes jobs gets the job; a queue that refuses
// jobs (cupsreject) is said in German, no job is made and the window stays open; with no
// printer at all (the only one removed, or the print system stopped) no print dialog opens,
// the message is the direct-debit note's one and no file is written to the home folder.

#include "app/fmain.h"
#include "documents/fQVWPTReportQY.h"
#include "reports/fKlassenSelect.h"
#include "reports/fQVPreviewFR.h"
#include "reports/formularprint.h"
#include "support/dialogscript.h"
#include "support/testsupport.h"
#include "support_app.h"
#include "support_print.h"

#include <QtCore/QDirIterator>
#include <QtCore/QScopeGuard>
#include <QtCore/QTemporaryDir>
#include <QtCore/QTimer>
#include <QtPrintSupport/QPrintDialog>
#include <QtTest/QTest>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QDialogButtonBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QMessageBox>
#include <QtWidgets/QPushButton>

namespace {

// The PDF files below a folder.
QStringList PdfFilesBelow(const QString &dir)
{
    QStringList out;
    QDirIterator it(dir, {QStringLiteral("*.pdf"), QStringLiteral("*.PDF")}, QDir::Files | QDir::Hidden,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        out << it.next();
    return out;
}

// What the print system does when the user prints.
enum class Queue
{
    Takes,    // the default printer takes jobs
    Refuses,  // cupsreject
    Removed,  // the only printer removed
    Stopped,  // the print system does not run
};

} // namespace

class TestPrinting : public QObject
{
    Q_OBJECT

    kxapptest::ProgramWithOnlySchool m_app;

    // Sets the print system's state for a case.
    static bool Prepare(kxprinttest::PrintSystem &system, Queue queue)
    {
        switch (queue) {
        case Queue::Takes:
            return true;
        case Queue::Refuses:
            return system.admin(QStringLiteral("cupsreject"), {QStringLiteral("Buero")});
        case Queue::Removed:
            return system.admin(QStringLiteral("lpadmin"), {QStringLiteral("-x"), QStringLiteral("Buero")});
        case Queue::Stopped:
            system.stop();
            return true;
        }
        return false;
    }

    // The print dialog's step: the default printer of the print system is offered; "Drucken".
    static kxtest::DialogScript::Step PrintDialogStep(QString *offered)
    {
        return [offered](QWidget *d) {
            QVERIFY2(qobject_cast<QPrintDialog *>(d), qPrintable(d->metaObject()->className()));
            if (auto *printers = d->findChild<QComboBox *>(QStringLiteral("printers")))
                *offered = printers->currentText();
            d->findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Ok)->click();
        };
    }

    static void Cases()
    {
        QTest::addColumn<int>("queue"); // Queue
        QTest::addColumn<bool>("dialog");   // the print dialog opens
        QTest::addColumn<QString>("message"); // the beginning of the message, empty: none
        QTest::newRow("queue takes the job") << int(Queue::Takes) << true << QString();
        QTest::newRow("queue refuses jobs (cupsreject)")
            << int(Queue::Refuses) << true << QStringLiteral("Der Drucker „Buero“ nimmt zur Zeit keine Druckaufträge an");
        QTest::newRow("the only printer removed")
            << int(Queue::Removed) << false << QStringLiteral("Es ist kein Standarddrucker eingerichtet.");
        QTest::newRow("print system stopped")
            << int(Queue::Stopped) << false << QStringLiteral("Es ist kein Standarddrucker eingerichtet.");
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_app.start());
    }

    void cleanupTestCase() { m_app.end(); }

    // The print menu's "Leihschein" for class 5a, printed from the preview.
    void loanSlipsFromThePreview_data() { Cases(); }
    void loanSlipsFromThePreview()
    {
        QFETCH(int, queue);
        QFETCH(bool, dialog);
        QFETCH(QString, message);
        kxprinttest::PrintSystem system;
        QVERIFY2(system.started(), qPrintable(system.error()));
        QVERIFY2(Prepare(system, Queue(queue)), qPrintable(system.error()));

        kxtest::DialogScript script;
        bool previewStayed = false;
        QString offered;
        script
            .then([](QWidget *d) {
                kxapptest::ChooseClassInPrintScope(d, QStringLiteral("5a"));
            })
            .then([&](QWidget *d) {
                auto *preview = qobject_cast<TfrmPreviewFR *>(d);
                if (!preview) {
                    qobject_cast<QDialog *>(d)->reject();
                    return;
                }
                QTimer::singleShot(0, d, [&, preview] {
                    const auto busy = script.working(preview);
                    preview->findChild<QAbstractButton *>(QStringLiteral("btPrint"))->click();
                    kxtest::RunQueuedWork();
                    previewStayed = preview->isVisible();
                    if (previewStayed)
                        preview->findChild<QAbstractButton *>(QStringLiteral("btClose"))->click();
                });
            });
        if (dialog)
            script.then(PrintDialogStep(&offered));
        if (!message.isEmpty())
            script.press(QStringLiteral("OK"));
        PrintReportByName(QStringLiteral("Leihschein"), QStringLiteral("Ausleihe"), true);

        QCOMPARE(script.count(), 2 + int(dialog) + int(!message.isEmpty()));
        if (dialog)
            QCOMPARE(offered, QStringLiteral("Buero"));
        const QList<kxprinttest::PrintSystem::Job> jobs = system.jobs();
        if (message.isEmpty()) {
            QVERIFY(!previewStayed);
            QCOMPARE(jobs.size(), 1);
            QCOMPARE(jobs.at(0).printer, QStringLiteral("Buero"));
            QVERIFY2(jobs.at(0).document.startsWith("%PDF-"), jobs.at(0).document.left(20).constData());
        } else {
            const QString shown = script.text(script.count() - 1);
            QVERIFY2(shown.contains(message) && shown.contains(QStringLiteral("Der Ausdruck wurde nicht gedruckt.")),
                     qPrintable(shown));
            QVERIFY(previewStayed);
            QCOMPARE(jobs.size(), 0);
        }
        const QStringList written = PdfFilesBelow(m_app.home());
        QVERIFY2(written.isEmpty(), qPrintable(written.join(u'\n')));
    }

    // The reminder of the letters ("Briefe und Drucksachen"), one letter, printed from the
    // letter window.
    void reminderFromTheLetterWindow_data() { Cases(); }
    void reminderFromTheLetterWindow()
    {
        QFETCH(int, queue);
        QFETCH(bool, dialog);
        QFETCH(QString, message);
        kxprinttest::PrintSystem system;
        QVERIFY2(system.started(), qPrintable(system.error()));
        QVERIFY2(Prepare(system, Queue(queue)), qPrintable(system.error()));

        kxtest::DialogScript script;
        int letterWindows = 0;
        int printDialogs = 0;
        bool windowStayed = false;
        QString offered;
        QStringList messages;
        // the dialogs of the letter's run come in an order of their own: each step takes any
        const auto anyDialog = [&](QWidget *d) {
            if (qobject_cast<QPrintDialog *>(d)) {
                ++printDialogs;
                PrintDialogStep(&offered)(d);
            } else if (qobject_cast<TfrmKlassenSelect *>(d)) {
                qobject_cast<QDialog *>(d)->reject(); // every pupil the letter selects
            } else if (auto *letter = qobject_cast<TfrmQVWPTReportQY *>(d)) {
                ++letterWindows;
                QTimer::singleShot(0, d, [&, letter] {
                    const auto busy = script.working(letter);
                    const auto close = qScopeGuard([letter] { letter->reject(); });
                    letter->findChild<QAbstractButton *>(QStringLiteral("btPrint"))->click();
                    kxtest::RunQueuedWork();
                    windowStayed = letter->isVisible();
                });
            } else if (qobject_cast<QMessageBox *>(d)) {
                qobject_cast<QDialog *>(d)->accept(); // a notice of the letter's run
            } else {
                // a task message: read and confirmed
                QStringList texts{d->windowTitle()};
                for (const QLabel *label : d->findChildren<QLabel *>())
                    texts << label->text();
                messages << texts.join(u'\n');
                for (QPushButton *button : d->findChildren<QPushButton *>()) {
                    if (button->text().remove(u'&') == u"OK") {
                        button->click();
                        return;
                    }
                }
                qobject_cast<QDialog *>(d)->reject();
            }
        };
        for (int i = 0; i < 5; ++i)
            script.then(anyDialog);
        PrintReportByName(QStringLiteral("Lernmittel-Rückgabe Mahnung.tbv"), QStringLiteral("Briefe und Drucksachen"),
                          true);
        QCOMPARE(letterWindows, 1);
        QVERIFY(windowStayed); // the letter window is closed by its own button only
        QCOMPARE(printDialogs, int(dialog));
        if (dialog)
            QCOMPARE(offered, QStringLiteral("Buero"));
        const QList<kxprinttest::PrintSystem::Job> jobs = system.jobs();
        if (message.isEmpty()) {
            QCOMPARE(jobs.size(), 1);
            QCOMPARE(jobs.at(0).title, QStringLiteral("QVS Dokument"));
            QVERIFY2(jobs.at(0).document.startsWith("%PDF-"), jobs.at(0).document.left(20).constData());
            QVERIFY2(messages.isEmpty(), qPrintable(messages.join(u'\n')));
        } else {
            QCOMPARE(messages.size(), 1);
            QVERIFY2(messages.at(0).contains(message) &&
                         messages.at(0).contains(QStringLiteral("Der Brief wurde nicht gedruckt.")),
                     qPrintable(messages.at(0)));
            QCOMPARE(jobs.size(), 0);
        }
        const QStringList written = PdfFilesBelow(m_app.home());
        QVERIFY2(written.isEmpty(), qPrintable(written.join(u'\n')));
    }
};

QTEST_MAIN(TestPrinting)
#include "tst_printing.moc"
