// The windows the data module reaches through its hooks, connected as the program connects them
// (ConnectDataModuleDialogs): the closing backup and the copy's data sheet.
#include "domain/data.h"
#include "domain/qvkornalis.h"
#include "domain/qvprog.h"
#include "support_dm.h"
#include "ui/datamoduledialogs.h"
#include "ui/fQVDirBackupZIP.h"
#include "ui/services/catalogservices.h"
#include "ui/services/services.h"
#include "ui/taskprompts.h"

#include <QtCore/QDir>
#include <QtCore/QPointer>
#include <QtCore/QTimer>
#include <QtTest/QTest>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QApplication>
#include <QtWidgets/QDialog>
#include <QtWidgets/QLabel>

#include <memory>

using kxdmtest::Globals;

namespace {

// The school's name is opened in initTestCase, and the backup test checks for it in the backup
// window's texts and in the zip file names.
const QString kSchool = QStringLiteral("Dialoge");

// Records the copy data sheets that were asked for.
class FakeCatalog : public TQVCatalogDialogsStub
{
public:
    QStringList *calls = nullptr;
    // Stores each request as "ID|serial|editable" in the list that calls points to, which the test
    // must set first.
    bool BestandDaten(QWidget *, int exemplarID, const QString &serienNr, bool editable) override
    {
        *calls << QStringLiteral("%1|%2|%3").arg(exemplarID).arg(serienNr).arg(editable);
        return true;
    }
};

} // namespace

class TestDataModuleDialogs : public QObject
{
    Q_OBJECT

    std::unique_ptr<Globals> m_g;
    std::unique_ptr<TQVTaskPromptsScope> m_prompts;
    TQVKornalis m_params;

private slots:
    void initTestCase()
    {
        kxdmtest::QuietPlatformWarnings();
        m_g = std::make_unique<Globals>();
        QVERIFY(m_g->isValid());
        m_prompts = std::make_unique<TQVTaskPromptsScope>();
        // The global points at this member, so cleanupTestCase sets it back to null before the
        // test object and its member go away.
        LendingParams = &m_params;
        ConnectDataModuleDialogs(*dmData);
        QVERIFY(Globals::openLocal(kSchool));
    }

    void cleanupTestCase()
    {
        TQVServices::ResetAll();
        dmData->DBClose();
        LendingParams = nullptr;
        m_prompts.reset();
        m_g.reset();
    }

    void copyDataSheetOpensTheCataloguesWindow()
    {
        QStringList calls;
        auto fake = std::make_unique<FakeCatalog>();
        fake->calls = &calls;
        TQVServices::SetCatalog(std::move(fake));
        // The expected record "42||1" is ID 42, an empty serial number and editable true written
        // as 1.
        dmData->ShowExemplardaten(42, true);
        // Removing the fake here keeps later calls from writing through a pointer to this test's
        // local list.
        TQVServices::SetCatalog(nullptr);
        QCOMPARE(calls, QStringList{QStringLiteral("42||1")});
    }

    void autoBackupDialog_data()
    {
        QTest::addColumn<QString>("press"); // empty: the window is closed
        QTest::addColumn<bool>("result");
        QTest::addColumn<bool>("backupWritten");
        QTest::newRow("go on without backup") << "ohne Sicherung weiter" << true << false;
        // With an empty caption the answerer rejects the backup window instead of clicking
        // anything, so the call returns false.
        QTest::newRow("window closed") << "" << false << false;
        QTest::newRow("backup") << " Sichern" << true << true;
    }

    void autoBackupDialog()
    {
        QFETCH(QString, press);
        QFETCH(bool, result);
        QFETCH(bool, backupWritten);
        const QString backupDir = m_g->dataDir() + QStringLiteral("Backup");
        QDir(backupDir).removeRecursively();
        // With no backup directory set, the zip is expected in the data directory's Backup folder,
        // emptied just above so the count starts at zero.
        ProgEnv->SetBackupDir(QString());

        // The button of the backup window is pressed from a later event, so that the messages
        // shown while it runs are answered by the same timer.
        QStringList seen;
        QList<QPointer<QWidget>> handled; // each window is answered once
        QTimer answerer;
        answerer.setInterval(10);
        // The handler runs every 10 ms inside the modal loops that the call below opens, and
        // records the title and label texts of each new modal window.
        connect(&answerer, &QTimer::timeout, this, [&] {
            QWidget *w = QApplication::activeModalWidget();
            if (!w || !w->isVisible() || handled.contains(w))
                return;
            handled << w;
            QStringList texts{w->windowTitle()};
            for (QLabel *l : w->findChildren<QLabel *>())
                texts << l->text();
            seen << texts.join(u'\n');
            auto *dialog = qobject_cast<QDialog *>(w);
            if (qobject_cast<TfrmQVDirBackupZIP *>(w) && press.isEmpty()) {
                dialog->reject();
                return;
            }
            // The backup window gets the row's caption; any other window, such as the completion
            // message, is answered with OK.
            const QString caption = qobject_cast<TfrmQVDirBackupZIP *>(w) ? press : QStringLiteral("OK");
            for (QAbstractButton *b : w->findChildren<QAbstractButton *>()) {
                if (b->isVisible() && b->text() == caption) {
                    // Deferring the click lets this handler return before the button's work, and
                    // any messages it shows, begins.
                    QTimer::singleShot(0, b, &QAbstractButton::click);
                    return;
                }
            }
            // A window with no matching button is rejected, so the test cannot hang on it.
            if (dialog)
                dialog->reject();
        });
        answerer.start();

        // The call blocks while its windows are open; the timer is the only thing that answers
        // them.
        QCOMPARE(dmData->DBAutoBackup(), result);
        QVERIFY(!seen.isEmpty());
        QVERIFY(seen.first().contains(QStringLiteral(" - Datensicherung")));
        QVERIFY(seen.first().contains(kSchool));

        const QStringList files =
            QDir(backupDir).entryList({ProgEnv->PBackupProgCode + kSchool + QStringLiteral("_*.zip")}, QDir::Files);
        QCOMPARE(files.size(), backupWritten ? 1 : 0);
        // The first entry is the backup window; a written backup adds exactly one more, the
        // completion message naming the zip file.
        QVERIFY2(seen.size() == (backupWritten ? 2 : 1), qPrintable(seen.join(QStringLiteral("\n---\n"))));
        if (backupWritten) {
            QVERIFY2(seen.at(1).contains(QStringLiteral("Datensicherung durchgeführt")),
                     qPrintable(seen.at(1)));
            QVERIFY2(seen.at(1).contains(files.first()), qPrintable(seen.at(1)));
        }
        QVERIFY(dmData->State().open); // the school stays open
    }
};

QTEST_MAIN(TestDataModuleDialogs)
#include "tst_datamoduledialogs.moc"
