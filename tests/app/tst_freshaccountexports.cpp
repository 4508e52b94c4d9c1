// The exports of the main window on a fresh account, whose desktop has not made the documents
// folder yet: each proposes its file in a folder that exists (the home folder), and the file
// proposed, taken as it is, is written and reported, never refused because the folder is missing.
// The exports that ask through the user prompts show the desktop's own file dialog, which gives
// back the proposed file as it is when the user only presses "Speichern" (Qt's own dialog would
// start in another folder when the proposed one is missing): the test stands in for that dialog
// at the prompts and lets every message reach the program's task dialogs.

#include "app/fmain.h"
#include "base/qvfile.h"
#include "domain/prompts.h"
#include "domain/qvprog.h"
#include "support/dialogscript.h"
#include "support/testsupport.h"
#include "support_app.h"

#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtCore/QTemporaryDir>
#include <QtGui/QAction>
#include <QtTest/QTest>
#include <QtWidgets/QFileDialog>
#include <QtWidgets/QLineEdit>

namespace {

// The program's prompts, with the desktop's file dialog answering as the user who presses
// "Speichern" at once: the proposed file.
class DesktopSaveDialog : public IUserPrompts
{
public:
    DesktopSaveDialog() : m_program(RegisteredUserPrompts()) { SetUserPrompts(this); }
    ~DesktopSaveDialog() override { SetUserPrompts(m_program); }

    QStringList proposals;

    void Message(const QString &heading, const QString &text, const QString &kind, const QString &sound,
                 const QString &detail) override
    {
        m_program->Message(heading, text, kind, sound, detail);
    }
    int Choice(const QString &heading, const QString &text, const QString &action, const QString &cancel,
               const QString &sound) override
    {
        return m_program->Choice(heading, text, action, cancel, sound);
    }
    int MultiChoice(const QString &heading, const QString &text, const QString &buttons, const QString &sound) override
    {
        return m_program->MultiChoice(heading, text, buttons, sound);
    }
    void Box(const QString &text, TQVBoxIcon icon, const QString &title) override { m_program->Box(text, icon, title); }
    bool AskYesNo(const QString &text, TQVBoxIcon icon, const QString &title) override
    {
        return m_program->AskYesNo(text, icon, title);
    }
    void WaitShow(const QString &text, bool cancellable) override { m_program->WaitShow(text, cancellable); }
    void WaitText(const QString &text) override { m_program->WaitText(text); }
    void WaitProgress(int done, int total) override { m_program->WaitProgress(done, total); }
    bool WaitCancelled() override { return m_program->WaitCancelled(); }
    void WaitHide() override { m_program->WaitHide(); }
    std::optional<QString> WaitShownText() override { return m_program->WaitShownText(); }
    void WaitPaint() override { m_program->WaitPaint(); }
    void BusyBegin() override { m_program->BusyBegin(); }
    void BusyEnd() override { m_program->BusyEnd(); }
    QString SaveFileName(const QString &, const QString &startFile, const QString &, const QString &) override
    {
        proposals << startFile;
        return startFile;
    }
    QString FolderName(const QString &title, const QString &startFolder) override
    {
        return m_program->FolderName(title, startFolder);
    }
    void Sound(const QString &name) override { m_program->Sound(name); }
    void Beep() override { m_program->Beep(); }
    QString Password(const QString &title, const QString &text) override { return m_program->Password(title, text); }
    QString DBPassword(const QString &databaseName) override { return m_program->DBPassword(databaseName); }

private:
    IUserPrompts *m_program;
};

} // namespace

class TestFreshAccountExports : public QObject
{
    Q_OBJECT

    kxapptest::ProgramWithOnlySchool m_app;

private slots:
    void initTestCase()
    {
        QVERIFY(m_app.start());
        // the account's documents folder is named, but not there
        QVERIFY(!GetMyDocumentsDir().isEmpty());
        QVERIFY(!QFileInfo::exists(GetMyDocumentsDir()));
    }
    void cleanupTestCase() { m_app.end(); }

    void proposedFileIsWritten_data()
    {
        QTest::addColumn<QString>("action");
        QTest::addColumn<bool>("desktopDialog"); // asked through the user prompts
        QTest::addColumn<QString>("reported");
        QTest::newRow("pupils XML") << "mnuExportSchuelerXML" << true << "Eine XML-Datei mit den Daten wurde gespeichert.";
        QTest::newRow("pupils dBase") << "mnuExportSchuelerDBF" << true
                                      << "Eine dBase-Datei mit den Daten wurde gespeichert.";
        QTest::newRow("pupils Excel") << "pmuExportSchuelerXLS" << true << "mit den Daten wurde gespeichert.";
        QTest::newRow("titles Excel") << "mnuExportTitelXLS" << true << "mit den Daten wurde gespeichert.";
        QTest::newRow("bookings Excel") << "mnuExportBuchungenXLS" << true << "mit den Daten wurde gespeichert.";
        QTest::newRow("exchange file") << "mnuExportSchuelerQVSAustausch" << false
                                       << "Die Daten wurden in eine QVS Datenaustauschdatei gespeichert.";
    }
    void proposedFileIsWritten()
    {
        QFETCH(QString, action);
        QFETCH(bool, desktopDialog);
        QFETCH(QString, reported);
        DesktopSaveDialog desktop;
        QString proposed;
        kxtest::DialogScript dialogs;
        if (!desktopDialog) {
            dialogs.then([&](QWidget *d) {
                auto *fd = qobject_cast<QFileDialog *>(d);
                QVERIFY(fd);
                proposed = fd->directory().filePath(fd->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"))->text());
                static_cast<QDialog *>(fd)->accept(); // "Speichern" with the proposal as it is
            });
        }
        dialogs.press(QStringLiteral("OK"));
        QAction *a = m_app->MainWindow()->findChild<QAction *>(action);
        QVERIFY(a);
        a->trigger();
        if (desktopDialog) {
            QCOMPARE(desktop.proposals.size(), 1);
            proposed = desktop.proposals.constFirst();
        }
        const int shown = desktopDialog ? 1 : 2;
        QVERIFY2(dialogs.count() == shown, qPrintable(dialogs.texts().join(QStringLiteral("\n----\n"))));
        QVERIFY2(dialogs.text(shown - 1).contains(reported), qPrintable(dialogs.text(shown - 1)));
        QCOMPARE(QFileInfo(proposed).absoluteDir(), QDir(m_app.home()));
        QVERIFY2(QFileInfo(proposed).isFile(), qPrintable(proposed));
        // no documents folder was made on the way
        QVERIFY(!QFileInfo::exists(GetMyDocumentsDir()));
    }
};

QTEST_MAIN(TestFreshAccountExports)
#include "tst_freshaccountexports.moc"
