/*
 * Tests the program start through TQVAppContext. Each test builds a context over a fresh temporary
 * program folder, calls Start, and checks three things: the outcome, the dialogs captured by
 * kxtest::DialogScript, and the global ProgEnv and OptionsStore. The home directory is redirected
 * once for the whole case, so user settings read and written through TQVProg land under m_home.
 * init clears those settings before every test, and cleanup removes a folder left where the
 * settings file belongs. Dialog answers are queued on the script before Start, or before the click
 * that shows the dialog.
 */
#include "app/fmain.h"
#include "app/startup.h"
#include "domain/qveinstellungen.h"
#include "domain/qvprog.h"

#include "support/dialogscript.h"

#include <QtCore/QSettings>
#include <QtCore/QStandardPaths>
#include <QtCore/QTemporaryDir>
#include <QtTest/QTest>

#include "support/testsupport.h"
#include <QtWidgets/QPushButton>
#include <QtWidgets/QStackedWidget>

class TestStartup : public QObject
{
    Q_OBJECT

    QTemporaryDir m_home;
    // init replaces this before every test, so each test starts with an empty program folder;
    // progFile dereferences it and so needs init to have run.
    std::unique_ptr<QTemporaryDir> m_prog;

    QString progFile() const { return m_prog->filePath(QStringLiteral("kornalis")); }
    // Builds a throwaway TQVProg on the program file and reads its version info before asking for
    // the user settings. Each call returns a new QSettings, and a temporary one used as
    // userSettings()->setValue(...) writes its value when it is destroyed at the end of that
    // statement.
    std::unique_ptr<QSettings> userSettings() const
    {
        TQVProg env(progFile());
        env.GetVersionInfo();
        return env.UserSettings();
    }
    // QVERIFY inside a void helper only returns from the helper, so a failed store is recorded but
    // the calling test carries on.
    void setProgramPassword(const QString &plain)
    {
        TQVProg env(progFile());
        env.GetVersionInfo();
        QVERIFY(env.SetProgramPassword(plain));
    }
    // The default arguments stand for a start with no command-line option. AdminCheck is replaced
    // so the update path depends on the admin flag, not on the rights of whoever runs the test.
    std::unique_ptr<TQVAppContext> context(const QStringList &args = {QStringLiteral("kornalis")},
                                           bool admin = false)
    {
        auto ctx = std::make_unique<TQVAppContext>(args, progFile());
        ctx->AdminCheck = [admin] { return admin; };
        return ctx;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_home.isValid());
        // Redirected before any settings are touched, so no test reads or writes the real user's
        // settings.
        kxtest::redirectHome(m_home.path());
    }

    void init()
    {
        m_prog = std::make_unique<QTemporaryDir>();
        QVERIFY(m_prog->isValid());
        auto s = userSettings();
        s->clear();
        s->sync();
        // Proves the redirection took effect; otherwise clear() above would have wiped settings
        // outside the temporary home.
        QVERIFY(s->fileName().startsWith(m_home.path()));
    }

    void cleanup()
    {
        // A test that left a folder in place of the settings file must not break the next one.
        const QString file = userSettings()->fileName();
        // Only a directory is removed; an ordinary settings file is left for the next init to
        // clear.
        if (QFileInfo(file).isDir())
            QDir(file).removeRecursively();
    }

    void startWithoutPassword()
    {
        // A remembered database is stored so the test can show it is not opened at start.
        userSettings()->setValue(QStringLiteral("Datei/Datenbank"), QStringLiteral("Grundschule"));
        kxtest::DialogScript dialogs;
        auto ctx = context();
        // init cleared the settings, so no program password is set and Start gets through without
        // a single dialog.
        QCOMPARE(ctx->Start(), TQVStartOutcome::Running);
        QCOMPARE(dialogs.count(), 0);
        QVERIFY(ProgEnv);
        QVERIFY(OptionsStore);
        // no school database is open yet: the store answers with defaults
        QCOMPARE(
            OptionsStore->ReadDBString(QStringLiteral("Schule"), QStringLiteral("Name"), QStringLiteral("-")),
            QStringLiteral("-"));

        TfrmMain *w = ctx->MainWindow();
        QVERIFY(w && w->isVisible());
        QCOMPARE(w->windowTitle(), QStringLiteral("QVS Kornalis - [Schule auswählen]"));
        auto *pgc = w->findChild<QStackedWidget *>(QStringLiteral("pgc"));
        QVERIFY(pgc);
        QCOMPARE(pgc->currentWidget()->objectName(), QStringLiteral("tbsStart"));
        auto *button = w->findChild<QPushButton *>(QStringLiteral("btAuswahlSchule"));
        QVERIFY(button && button->isVisible());
        QCOMPARE(button->text(), QStringLiteral("  Schule auswählen"));
        auto *select = w->findChild<QAction *>(QStringLiteral("acDBSelect"));
        QVERIFY(select);
        QCOMPARE(select->text(), QStringLiteral("Schule &auswählen..."));
        // The remembered database is never opened at start.
        QCOMPARE(ProgEnv->FAFileName, QString());
        QCOMPARE(ProgEnv->DBOpen, false);
        // The data folder is built under the redirected home's "data" folder, which again shows
        // the redirection reaches the program environment.
        QCOMPARE(ProgEnv->DataDir(),
                 m_home.filePath(QStringLiteral("data")) + QStringLiteral("/Quorvel Software/QVS Kornalis/"));

        // The button opens the school choice; cancelling it opens nothing.
        dialogs.press(QStringLiteral("Abbrechen"));
        // The "Abbrechen" press was queued before the click, so the school choice it opens is
        // cancelled straight away.
        button->click();
        QVERIFY(dialogs.count() >= 1);
        QVERIFY(dialogs.text(0).contains(QStringLiteral("Schule auswählen")));
        QCOMPARE(ProgEnv->DBOpen, false);
        QCOMPARE(w->windowTitle(), QStringLiteral("QVS Kornalis - [Schule auswählen]"));

        // Destroying the context clears both globals, so a test that holds its context keeps
        // ProgEnv alive only until then.
        ctx.reset();
        QVERIFY(!ProgEnv);
        QVERIFY(!OptionsStore);
    }

    // first is the answer to the start-up prompt, second the answer to the prompt at main window
    // creation, and runs says whether the program ends up running.
    void programPassword_data()
    {
        QTest::addColumn<QString>("first");
        QTest::addColumn<QString>("second");
        QTest::addColumn<bool>("runs");
        QTest::newRow("right answers") << "Lernmittel"
                                       << "Lernmittel" << true;
        QTest::newRow("wrong at start-up") << "lernmittel"
                                           << "" << false;
        QTest::newRow("nothing typed") << ""
                                       << "" << false;
        QTest::newRow("wrong when the main window is created") << "Lernmittel"
                                                               << "falsch" << false;
    }
    void programPassword()
    {
        QFETCH(QString, first);
        QFETCH(QString, second);
        QFETCH(bool, runs);
        setProgramPassword(QStringLiteral("Lernmittel"));

        // Only a right first answer leads to a second prompt, so only then is a second answer
        // queued. For example, "lernmittel" differs in case and counts as wrong.
        const bool firstRight = first == u"Lernmittel";
        kxtest::DialogScript dialogs;
        dialogs.answer(first);
        if (firstRight)
            dialogs.answer(second);
        // The OK press is queued last and is only consumed if the refusal message appears.
        dialogs.press(QStringLiteral("OK")); // the refusal, when it comes

        auto ctx = context();
        const TQVStartOutcome outcome = ctx->Start();
        QCOMPARE(outcome, runs ? TQVStartOutcome::Running : TQVStartOutcome::PasswordRefused);
        QCOMPARE(ctx->MainWindow() != nullptr, runs);
        // Asked twice when right, once more for each prompt until the refusal.
        const int prompts = firstRight ? 2 : 1;
        // Worked examples: "right answers" gives 2 prompts and 2 dialogs. "wrong at start-up"
        // gives 1 prompt plus the refusal, so 2 dialogs. "wrong when the main window is created"
        // gives 2 prompts plus the refusal, so 3 dialogs.
        QCOMPARE(dialogs.count(), runs ? prompts : prompts + 1);
        if (!runs) {
            // The refusal is always the dialog right after the last prompt, at index prompts. Its
            // text as shown carries a newline where refusalText below expects
            // ProgramPasswordRefusedText to return a carriage return.
            QVERIFY(dialogs.text(prompts).contains(
                QStringLiteral("Sie haben ein ungültiges Kennwort eingegeben\nund dürfen das Programm nicht "
                               "verwenden.")));
        }
    }

    void refusalText()
    {
        QCOMPARE(ProgramPasswordRefusedText(),
                 QStringLiteral("Sie haben ein ungültiges Kennwort eingegeben\rund dürfen das Programm nicht "
                                "verwenden."));
    }

    // An update finishes only with the exact upper-case argument and administrator rights; either
    // one missing gives a normal start.
    void updateRestart_data()
    {
        QTest::addColumn<QString>("argument");
        QTest::addColumn<bool>("admin");
        QTest::addColumn<bool>("finished");
        QTest::newRow("administrator") << "UPDATE" << true << true;
        QTest::newRow("not an administrator") << "UPDATE" << false << false;
        QTest::newRow("lower case") << "update" << true << false;
    }
    void updateRestart()
    {
        QFETCH(QString, argument);
        QFETCH(bool, admin);
        QFETCH(bool, finished);
        kxtest::DialogScript dialogs;
        dialogs.press(QStringLiteral("OK"));
        auto ctx = context({QStringLiteral("kornalis"), argument}, admin);
        const TQVStartOutcome outcome = ctx->Start();
        if (finished) {
            QCOMPARE(outcome, TQVStartOutcome::UpdateFinished);
            QVERIFY(!ctx->MainWindow());
            QCOMPARE(dialogs.count(), 1);
            QVERIFY(dialogs.text(0).contains(QStringLiteral("Update ausgeführt")));
            // The message quotes ProgEnv->PVersion, so ProgEnv is still set after an
            // UpdateFinished outcome while the context lives.
            QVERIFY(dialogs.text(0).contains(QStringLiteral("Programmversion ") + ProgEnv->PVersion +
                                             QStringLiteral(" wurde installiert.")));
        } else {
            QCOMPARE(outcome, TQVStartOutcome::Running);
            QVERIFY(ctx->MainWindow());
            QCOMPARE(dialogs.count(), 0);
        }
    }

    void closingSavesSettingsAndPlacement()
    {
        userSettings()->setValue(QStringLiteral("Datei/TBTitelIndex"), QStringLiteral("ixVerlag"));
        auto ctx = context();
        QCOMPARE(ctx->Start(), TQVStartOutcome::Running);
        // Turned off before closing so closing does not run a backup, and the stored value can be
        // checked as "0".
        ProgEnv->AutoBackup = false;
        QVERIFY(ctx->MainWindow()->close());
        auto s = userSettings();
        // A value set before the start survives the save on close unchanged.
        QCOMPARE(s->value(QStringLiteral("Datei/TBTitelIndex")).toString(), QStringLiteral("ixVerlag"));
        QCOMPARE(s->value(QStringLiteral("Programm/AutoBackup")).toString(), QStringLiteral("0"));
        // The main window's placement is stored as bytes under this key; any non-empty value shows
        // it was saved.
        QVERIFY(!s->value(QStringLiteral("Ansicht/frmMain")).toByteArray().isEmpty());
    }

    void unreadableSettingsAreReportedAndStartGoesOn()
    {
        // A folder in place of the settings file can be neither read nor written.
        const QString file = userSettings()->fileName();
        // The settings file is removed first so mkpath can create a directory under its exact
        // name.
        QFile::remove(file);
        QVERIFY(QDir().mkpath(file));
        kxtest::DialogScript dialogs;
        // Two OK presses are queued: one for the load error at start and one for the save error
        // when the window closes.
        dialogs.press(QStringLiteral("OK")).press(QStringLiteral("OK"));
        auto ctx = context();
        QCOMPARE(ctx->Start(), TQVStartOutcome::Running);
        QCOMPARE(dialogs.count(), 1);
        QVERIFY(dialogs.text(0).contains(QStringLiteral("Programmstart")));
        QVERIFY(dialogs.text(0).contains(QStringLiteral("Fehler beim Laden der Programmeinstellungen")));
        QCOMPARE(ctx->MainWindow()->windowTitle(), QStringLiteral("QVS Kornalis - [Schule auswählen]"));

        // Saving fails as well when the program ends: reported, and the window closes all the same.
        QVERIFY(ctx->MainWindow()->close());
        QCOMPARE(dialogs.count(), 2);
        QVERIFY(dialogs.text(1).contains(QStringLiteral("Programm beenden")));
        ctx.reset();
        // The test removes its own folder; cleanup only covers the case where it fails before this
        // point.
        QVERIFY(QDir(file).removeRecursively());
    }
};

QTEST_MAIN(TestStartup)
#include "tst_startup.moc"
