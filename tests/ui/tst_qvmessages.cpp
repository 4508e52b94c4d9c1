/*
 * Exercises the message, question, sound, wait-window, password, date-range and about-box helpers
 * through Qt Test, where each private slot is a test and each _data slot supplies its rows. The
 * helpers that open a modal dialog block until it closes, so a test first arms onNextDialog with a
 * lambda that inspects and answers the dialog, then calls the helper, then checks what the lambda
 * recorded and what the helper returned. Arming must come first, because the call does not return
 * while the dialog is open. cleanup resets the global state the tests share after each one: the
 * wait window, the playing sound, the sound switch and the override cursors.
 */
#include "base/daterangepreset.h"
#include "base/version.h"
#include "ui/fQVDateSelect.h"
#include "ui/fQVWaitInfo.h"
#include "ui/qvmessages.h"
#include "ui/taskdialog.h"
#include "resources/resources.h"
#include "support/dialogscript.h"
#include "support/testsupport.h"

#include <QtMultimedia/QSoundEffect>
#include <QtCore/QTimer>
#include <QtTest/QTest>
#include <QtWidgets/QDateEdit>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QMenu>
#include <QtWidgets/QPushButton>

#include <functional>

namespace {

// Runs `action` on the next modal dialog as soon as it is shown. A dialog that is still
// open a while later is closed by force, so that a failing check cannot hang the test run.
void onNextDialog(std::function<void(QDialog *)> action)
{
    // Parented to qApp so it outlives this function. It polls every 5 ms because the dialog is not
    // yet on screen when onNextDialog returns; the timer fires inside the event loop that the
    // blocking helper runs while its dialog is open.
    auto *timer = new QTimer(qApp);
    timer->setInterval(5);
    QObject::connect(timer, &QTimer::timeout, timer, [timer, action]() {
        // Before the dialog is shown there may be no modal widget, or one that is still hidden.
        // Returning here keeps the timer polling.
        auto *dialog = qobject_cast<QDialog *>(QApplication::activeModalWidget());
        if (!dialog || !dialog->isVisible())
            return;
        // Stopped before the action runs so that events processed during the action cannot fire
        // the lambda a second time on the same dialog. deleteLater is used because the timer is
        // still delivering the signal that runs this lambda.
        timer->stop();
        timer->deleteLater();
        // QPointer turns null once the dialog object is destroyed, so the fallback below only
        // touches a dialog that still exists.
        QPointer<QDialog> guard(dialog);
        // The fallback is armed before the action, so an action whose check fails and returns
        // early still gets its dialog closed after ten seconds.
        QTimer::singleShot(10000, qApp, [guard]() {
            if (guard) {
                qWarning("dialog left open by the test, closing it");
                guard->done(QDialog::Rejected);
            }
        });
        action(dialog);
    });
    timer->start();
}

// A key press sent the way the user's would arrive: to the focused widget of the dialog,
// travelling up to the dialog when that widget does not take it.
void pressKey(QDialog *dialog, Qt::Key key)
{
    // focusWidget() is null when nothing in the dialog has focus, so the dialog itself receives
    // the key.
    QWidget *target = dialog->focusWidget() ? dialog->focusWidget() : dialog;
    QTest::keyClick(target, key);
}

// Positions are 1-based, matching the numbers that AskTaskChoice and AskTaskMultiChoice return.
// The result is nullptr when the dialog is not a TQVTaskDialog or the position lies outside
// 1..buttons().size(); for example, position 3 on a two-button question gives nullptr.
QPushButton *buttonAt(QDialog *dialog, int position)
{
    auto *task = qobject_cast<TQVTaskDialog *>(dialog);
    if (!task || position < 1 || position > task->buttons().size())
        return nullptr;
    return task->buttons().at(position - 1);
}

// Captions separated by '|', the form AskTaskMultiChoice takes. With three buttons the expected
// answers are 1, 2 and 3, and Abbrechen is last.
const QString kLernmittelButtons =
    QStringLiteral("Alle Lernmittel zurücknehmen|Alle Lernmittel ausmustern (Schaden/Verlust)|Abbrechen");

} // namespace

class TestQVMessages : public QObject
{
    Q_OBJECT
private slots:
    // Qt Test calls this after every test function and after each data row, so state left by one
    // case cannot leak into the next. Sound is switched back on because soundSwitchOffPlaysNothing
    // turns it off. Override cursors form a stack, so they are popped until none is left;
    // messageClosesWaitWindowAndResetsCursor pushes two.
    void cleanup()
    {
        HideWaitInfo();
        StopWaveResource();
        SetSoundEnabled(true);
        while (QApplication::overrideCursor())
            QApplication::restoreOverrideCursor();
    }

    // ---- task messages -------------------------------------------------------------------

    void messageIconByKind_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<TQVTaskDialog::IconKind>("icon");
        QTest::newRow("W") << "W" << TQVTaskDialog::IconKind::Warning;
        QTest::newRow("E") << "E" << TQVTaskDialog::IconKind::Error;
        QTest::newRow("I") << "I" << TQVTaskDialog::IconKind::Information;
        QTest::newRow("lower-case w") << "w" << TQVTaskDialog::IconKind::Information;
        QTest::newRow("lower-case e") << "e" << TQVTaskDialog::IconKind::Information;
        QTest::newRow("empty") << "" << TQVTaskDialog::IconKind::Information;
        QTest::newRow("word Warnung") << "Warnung" << TQVTaskDialog::IconKind::Information;
    }

    void messageIconByKind()
    {
        QFETCH(QString, kind);
        QFETCH(TQVTaskDialog::IconKind, icon);
        // Question is a kind no row expects, and -1 is not a valid count. If the dialog never
        // appears or is not a TQVTaskDialog, these values stay as they are and the comparisons
        // fail.
        TQVTaskDialog::IconKind shown = TQVTaskDialog::IconKind::Question;
        QString title;
        int buttonCount = -1;
        onNextDialog([&](QDialog *d) {
            auto *task = qobject_cast<TQVTaskDialog *>(d);
            if (task) {
                shown = task->iconKind();
                title = task->windowTitle();
                buttonCount = int(task->buttons().size());
            }
            kxtest::pressButtonInNextDialog(QStringLiteral("OK"));
        });
        // The heading is passed as the second argument, but the title comparison below expects
        // KX_PRODUCT_NAME rather than that heading.
        ShowTaskMessage(nullptr, QStringLiteral("Überschrift"), QStringLiteral("Text mit <b>HTML</b>"), kind);
        QCOMPARE(shown, icon);
        QCOMPARE(title, QStringLiteral(KX_PRODUCT_NAME));
        QCOMPARE(buttonCount, 1);
    }

    void messageClosesWaitWindowAndResetsCursor()
    {
        ShowWaitInfo(QStringLiteral("Daten werden geladen..."));
        QVERIFY(WaitInfoVisible());
        // Pushed twice so that the test proves every level of the cursor stack is cleared, not
        // just the top one.
        QApplication::setOverrideCursor(Qt::WaitCursor);
        QApplication::setOverrideCursor(Qt::WaitCursor);

        bool waitVisibleDuringMessage = true;
        bool cursorOverridden = true;
        onNextDialog([&](QDialog *d) {
            // Recorded inside the lambda, while the message is on screen. This proves the wait
            // window and cursor were dealt with before the message appeared, not after it closed.
            waitVisibleDuringMessage = WaitInfoVisible();
            cursorOverridden = QApplication::overrideCursor() != nullptr;
            buttonAt(d, 1)->click();
        });
        ShowTaskMessage(nullptr, QStringLiteral("Fehler"), QStringLiteral("Etwas ging schief."),
                        QStringLiteral("E"));
        QVERIFY(!waitVisibleDuringMessage);
        QVERIFY(!cursorOverridden);
        QVERIFY(!WaitInfoVisible());
    }

    void messageClosesWithEscape()
    {
        onNextDialog([](QDialog *d) { pressKey(d, Qt::Key_Escape); });
        // Empty text with the default kind; the test only needs the dialog to open and close.
        ShowTaskMessage(nullptr, QStringLiteral("Hinweis"), QString());
        // reaching this line is the check: the message did not stay open
    }

    void messagePlaysNamedSound()
    {
        // A message has a single button (messageIconByKind checks the count), so position 1 is its
        // OK.
        onNextDialog([](QDialog *d) { buttonAt(d, 1)->click(); });
        ShowTaskMessage(nullptr, QStringLiteral("Fehler"), QString(), QStringLiteral("E"),
                        QStringLiteral("error"));
        // The lower-case name "error" is reported by its upper-case resource name. It was not
        // asked to loop, so it must not loop.
        QCOMPARE(CurrentWaveResource(), QStringLiteral("ERROR"));
        QVERIFY(!CurrentWaveResourceLoops());
    }

    // ---- questions -----------------------------------------------------------------------

    void choice_data()
    {
        // The cancel button, at position 2, is the default. Return and Enter must choose it. In
        // "Tab Return" focus is moved to the action button by setFocus, not by a Tab key, before
        // Return is pressed.
        QTest::addColumn<QString>("how");
        QTest::addColumn<int>("expected");
        QTest::newRow("action button") << "click 1" << 1;
        QTest::newRow("cancel button") << "click 2" << 2;
        QTest::newRow("Return chooses the default cancel button") << "Return" << 2;
        QTest::newRow("Enter chooses the default cancel button") << "Enter" << 2;
        QTest::newRow("Return with focus on the action button still cancels") << "Tab Return" << 2;
    }

    void choice()
    {
        QFETCH(QString, how);
        QFETCH(int, expected);
        // -1 stays if the lambda never runs, so the comparison with 2 fails.
        int defaultPos = -1;
        TQVTaskDialog::IconKind icon = TQVTaskDialog::IconKind::Information;
        onNextDialog([&](QDialog *d) {
            auto *task = qobject_cast<TQVTaskDialog *>(d);
            defaultPos = task->defaultPosition();
            icon = task->iconKind();
            if (how == QLatin1String("click 1"))
                buttonAt(d, 1)->click();
            else if (how == QLatin1String("click 2"))
                buttonAt(d, 2)->click();
            else if (how == QLatin1String("Return"))
                pressKey(d, Qt::Key_Return);
            else if (how == QLatin1String("Enter"))
                pressKey(d, Qt::Key_Enter);
            else if (how == QLatin1String("Tab Return")) {
                // In a plain QDialog, Return activates an auto-default push button that has focus.
                // This row expects 2 anyway, so the task dialog must still answer with its cancel
                // button.
                buttonAt(d, 1)->setFocus();
                pressKey(d, Qt::Key_Return);
            }
        });
        const int result = AskTaskChoice(nullptr, QStringLiteral("Datensatz löschen?"),
                                         QStringLiteral("Der Datensatz wird <b>endgültig</b> gelöscht."),
                                         QStringLiteral("Löschen"), QStringLiteral("Abbrechen"));
        QCOMPARE(result, expected);
        QCOMPARE(defaultPos, 2);
        // Every two-button choice is shown as a question, whatever kind the message helpers would
        // use.
        QCOMPARE(icon, TQVTaskDialog::IconKind::Question);
    }

    // Escape and the close box mean "Abbrechen" wherever a question offers it, whatever its
    // position; a question without it stays open until one of its buttons is pressed.
    void escapeAndCloseBoxAnswerAbbrechen_data()
    {
        // expected is the 1-based position of Abbrechen, or 0 when the buttons lack it. For 0, the
        // dialog must refuse to close and the lambda then clicks button 1, so the helper returns
        // 1.
        QTest::addColumn<QString>("buttons");
        QTest::addColumn<bool>("closeBox");
        QTest::addColumn<int>("expected");
        QTest::newRow("choice, Escape") << "Weiter|Abbrechen" << false << 2;
        QTest::newRow("choice, close box") << "Weiter|Abbrechen" << true << 2;
        QTest::newRow("three buttons, Escape") << "Speichern|Verwerfen|Abbrechen" << false << 3;
        QTest::newRow("three buttons, close box") << "Speichern|Verwerfen|Abbrechen" << true << 3;
        QTest::newRow("Abbrechen first") << "Abbrechen|Weiter" << false << 1;
        QTest::newRow("without Abbrechen, Escape") << "Ja|Nein" << false << 0;
        QTest::newRow("without Abbrechen, close box") << "Ja|Nein" << true << 0;
    }

    void escapeAndCloseBoxAnswerAbbrechen()
    {
        QFETCH(QString, buttons);
        QFETCH(bool, closeBox);
        QFETCH(int, expected);
        // Two captions are asked through AskTaskChoice. Otherwise the unsplit string goes to
        // AskTaskMultiChoice, so the same table covers both helpers.
        const QStringList captions = buttons.split(u'|');
        bool stillOpen = false;
        int cancelPos = -1;
        onNextDialog([&](QDialog *d) {
            // Read before closing, while the dialog object is certainly alive.
            cancelPos = qobject_cast<TQVTaskDialog *>(d)->cancelPosition();
            if (closeBox)
                d->close();
            else
                pressKey(d, Qt::Key_Escape);
            // Visibility right after the close attempt shows whether the dialog refused it. A
            // refusing dialog gets button 1 clicked, so the helper returns at once instead of
            // waiting for the ten-second fallback.
            stillOpen = d->isVisible();
            if (stillOpen)
                buttonAt(d, 1)->click();
        });
        const int result =
            captions.size() == 2
                ? AskTaskChoice(nullptr, QStringLiteral("Weiter?"), QString(), captions.at(0), captions.at(1))
                : AskTaskMultiChoice(nullptr, QStringLiteral("Weiter?"), QString(), buttons);
        QCOMPARE(cancelPos, expected);
        QCOMPARE(stillOpen, expected == 0);
        // Example: for "Ja|Nein", cancelPos is 0, the dialog stays open, button 1 is clicked and
        // the result is 1. For "Abbrechen|Weiter", Escape answers 1 directly.
        QCOMPARE(result, expected == 0 ? 1 : expected);
    }

    void choiceClosesWaitWindowFirst()
    {
        ShowWaitInfo(QStringLiteral("Bitte warten"));
        bool waitVisible = true;
        onNextDialog([&](QDialog *d) {
            waitVisible = WaitInfoVisible();
            // Position 2 is "Nein", and the return value is not checked here.
            buttonAt(d, 2)->click();
        });
        // The last argument names a sound, played as the question opens.
        AskTaskChoice(nullptr, QStringLiteral("Frage"), QString(), QStringLiteral("Ja"),
                      QStringLiteral("Nein"), QStringLiteral("signal"));
        QVERIFY(!waitVisible);
        // The sound is still reported after the dialog has closed, so it was not stopped along
        // with the dialog.
        QCOMPARE(CurrentWaveResource(), QStringLiteral("SIGNAL"));
    }

    void multiChoice_data()
    {
        QTest::addColumn<QString>("caption");
        QTest::addColumn<int>("expected");
        // Each caption with its 1-based position in kLernmittelButtons.
        QTest::newRow("first") << "Alle Lernmittel zurücknehmen" << 1;
        QTest::newRow("second") << "Alle Lernmittel ausmustern (Schaden/Verlust)" << 2;
        QTest::newRow("Abbrechen") << "Abbrechen" << 3;
    }

    void multiChoice()
    {
        QFETCH(QString, caption);
        QFETCH(int, expected);
        int defaultPos = -1;
        bool openAfterReturn = false;
        onNextDialog([&](QDialog *d) {
            // 0 means the dialog has no default button, unlike the two-button choice, where it is
            // 2.
            defaultPos = qobject_cast<TQVTaskDialog *>(d)->defaultPosition();
            // no default button: Return picks nothing
            pressKey(d, Qt::Key_Return);
            // Checked right after Return: with no default button the dialog must still be open.
            openAfterReturn = d->isVisible();
            kxtest::pressButtonInNextDialog(caption);
        });
        const int result =
            AskTaskMultiChoice(nullptr, QStringLiteral("Schüler hat noch Lernmittel"),
                               QStringLiteral("Was soll mit den Lernmitteln geschehen?"), kLernmittelButtons);
        QCOMPARE(result, expected);
        QCOMPARE(defaultPos, 0);
        QVERIFY(openAfterReturn);
    }

    // ---- sounds --------------------------------------------------------------------------

    void embeddedSoundsDecode_data()
    {
        QTest::addColumn<QString>("file");
        QTest::newRow("signal") << "sounds/signal.wav";
        QTest::newRow("error") << "sounds/error.wav";
    }

    void embeddedSoundsDecode()
    {
        // a missing or unreadable sound would make PlayWaveResource silently play nothing
        QFETCH(QString, file);
        // ResourceExists takes the bare path, while QSoundEffect needs the qrc:/ URL built from
        // the same path.
        QVERIFY(ResourceExists(file));
        QSoundEffect effect;
        effect.setSource(QUrl(QStringLiteral("qrc:/") + file));
        // Loading is asynchronous, so QTRY_VERIFY keeps processing events until the status leaves
        // Loading and Null or its timeout passes. Only Ready, not Error, counts as a decoded
        // sound.
        QTRY_VERIFY(effect.status() != QSoundEffect::Loading && effect.status() != QSoundEffect::Null);
        QCOMPARE(effect.status(), QSoundEffect::Ready);
    }

    void playWaveResource_data()
    {
        // Names are matched regardless of case and reported in upper case. An unknown or empty
        // name plays nothing and reports no loop, even when a loop was requested.
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("loop");
        QTest::addColumn<QString>("playing");
        QTest::newRow("signal") << "signal" << false << "SIGNAL";
        QTest::newRow("ERROR upper case, looping") << "ERROR" << true << "ERROR";
        QTest::newRow("Error mixed case") << "Error" << false << "ERROR";
        QTest::newRow("unknown name") << "fanfare" << false << "";
        QTest::newRow("unknown name, looping") << "fanfare" << true << "";
        QTest::newRow("empty name") << "" << false << "";
    }

    void playWaveResource()
    {
        QFETCH(QString, name);
        QFETCH(bool, loop);
        QFETCH(QString, playing);
        PlayWaveResource(name, loop);
        // what the player queued runs (without an audio device): nothing may crash or block
        kxtest::RunQueuedWork();
        QCOMPARE(CurrentWaveResource(), playing);
        // Looping is reported only when something plays; for example, "fanfare" with loop true
        // gives an empty name and false.
        QCOMPARE(CurrentWaveResourceLoops(), loop && !playing.isEmpty());
    }

    void newSoundReplacesPlayingOne()
    {
        // The looping signal is replaced by error, and the loop flag goes with it.
        PlayWaveResource(QStringLiteral("signal"), true);
        PlayWaveResource(QStringLiteral("error"), false);
        kxtest::RunQueuedWork();
        QCOMPARE(CurrentWaveResource(), QStringLiteral("ERROR"));
        QVERIFY(!CurrentWaveResourceLoops());
        // a name without a sound keeps the one that plays
        PlayWaveResource(QStringLiteral("nichtvorhanden"), false);
        // Still ERROR after the unknown name, so a failed lookup does not stop the current sound.
        QCOMPARE(CurrentWaveResource(), QStringLiteral("ERROR"));
    }

    void soundSwitchOffPlaysNothing()
    {
        PlayWaveResource(QStringLiteral("signal"), true);
        // Switching off also stops the sound already looping, so the current name is empty
        // straight away.
        SetSoundEnabled(false);
        QVERIFY(!SoundEnabled());
        QCOMPARE(CurrentWaveResource(), QString());
        // While switched off, a later request is ignored rather than queued.
        PlayWaveResource(QStringLiteral("error"), false);
        QCOMPARE(CurrentWaveResource(), QString());
    }

    // ---- wait window ---------------------------------------------------------------------

    // One wait window at a time; the one without "Abbrechen" is kept hidden for the next wait
    // (the pages show one at every read), so waits come and go without windows piling up, and a
    // reused window shows neither the progress nor the button of its last use.
    void waitWindowLifecycle()
    {
        // Counts top-level TfrmQVWaitInfo windows. With visibleOnly false it also counts a hidden
        // window kept for reuse.
        auto windows = [](bool visibleOnly) {
            int n = 0;
            const auto tops = QApplication::topLevelWidgets();
            for (QWidget *w : tops)
                n += qobject_cast<TfrmQVWaitInfo *>(w) && (!visibleOnly || w->isVisible()) ? 1 : 0;
            return n;
        };
        // Setting text with no wait in progress must not create or show a window.
        WaitInfoSetText(QStringLiteral("ohne Fenster"));
        QVERIFY(!WaitInfoVisible());
        QCOMPARE(windows(true), 0);

        // Three rounds, so rounds two and three run on a window reused from the round before.
        for (int round = 0; round < 3; ++round) {
            ShowWaitInfo(QStringLiteral("Schritt 1"));
            QVERIFY(WaitInfoVisible());
            QCOMPARE(WaitInfoText(), QStringLiteral("Schritt 1"));
            // A second show while one is visible updates that window instead of opening another.
            ShowWaitInfo(QStringLiteral("Schritt 2"));
            QCOMPARE(windows(true), 1);
            WaitInfoSetText(QStringLiteral("Schritt 3"));
            QCOMPARE(WaitInfoText(), QStringLiteral("Schritt 3"));
            // In rounds two and three, this checks that the progress bar and button left by the
            // previous round's WaitInfoSetProgress are hidden again.
            for (QWidget *w : QApplication::topLevelWidgets()) {
                if (qobject_cast<TfrmQVWaitInfo *>(w) && w->isVisible()) {
                    // nothing left of the last use: no progress bar, no button
                    QVERIFY(w->findChild<QWidget *>(QStringLiteral("pbProgress"))->isHidden());
                    QVERIFY(w->findChild<QWidget *>(QStringLiteral("btAbbrechen"))->isHidden());
                }
            }
            // Sets progress only so that the next round can prove it was reset.
            WaitInfoSetProgress(2, 5);
            HideWaitInfo();
            QVERIFY(!WaitInfoVisible());
            // Hiding also clears the text.
            QCOMPARE(WaitInfoText(), QString());
            // Deferred deletes are flushed so that windows released with deleteLater are gone
            // before counting. At most one hidden window may remain: the one kept for reuse.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            QCOMPARE(windows(true), 0);
            QVERIFY(windows(false) <= 1);
        }
        // a wait with "Abbrechen" has a window of its own, gone when it ends
        ShowWaitInfo(QStringLiteral("Abbrechbar"), true);
        QCOMPARE(windows(true), 1);
        HideWaitInfo();
        // Flushed again, so the cancellable window, deleted later, no longer counts.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCOMPARE(windows(true), 0);
        QVERIFY(windows(false) <= 1);
        HideWaitInfo(); // a second hide does nothing
    }

    void waitWindowPaintsBeforeReturning()
    {
        // The caller goes on with long work without returning to the event loop: the text
        // must have been painted by the time ShowWaitInfo returns.
        struct PaintSpy : QObject
        {
            // Label texts in the order their paint events were seen.
            QStringList painted;
            // Installed on qApp, so it sees events for every object. It records only paints of
            // objects named lbText and returns false, so painting continues normally.
            bool eventFilter(QObject *o, QEvent *e) override
            {
                if (e->type() == QEvent::Paint && o->objectName() == QLatin1String("lbText"))
                    painted << static_cast<QLabel *>(o)->text();
                return false;
            }
        } spy;
        qApp->installEventFilter(&spy);
        ShowWaitInfo(QStringLiteral("Datenbank wird geöffnet"));
        // Copied right after the call, without running the event loop, so a paint that was merely
        // queued would not be in the list.
        const QStringList afterShow = spy.painted;
        WaitInfoSetText(QStringLiteral("Tabellen werden geprüft"));
        const QStringList afterSetText = spy.painted;
        // Removed before any check can return early, and before spy is destroyed at the end of
        // scope; otherwise qApp would keep a filter pointing at a dead object.
        qApp->removeEventFilter(&spy);
        QVERIFY(afterShow.contains(QStringLiteral("Datenbank wird geöffnet")));
        QVERIFY(afterSetText.contains(QStringLiteral("Tabellen werden geprüft")));
    }

    // ---- password prompts ----------------------------------------------------------------

    void passwordPrompt_data()
    {
        // OK and Return return the typed text. Escape and the close box return an empty string.
        QTest::addColumn<QString>("how");
        QTest::addColumn<QString>("expected");
        QTest::newRow("OK button") << "OK"
                                   << "Geheim 1";
        QTest::newRow("Return") << "Return"
                                << "Geheim 1";
        QTest::newRow("Escape") << "Escape"
                                << "";
        QTest::newRow("close box") << "close"
                                   << "";
    }

    void passwordPrompt()
    {
        QFETCH(QString, how);
        QFETCH(QString, expected);
        bool masked = false;
        bool focused = false;
        QString text;
        onNextDialog([&](QDialog *d) {
            auto *ed = d->findChild<QLineEdit *>(QStringLiteral("edKennwort"));
            masked = ed->echoMode() == QLineEdit::Password;
            // The input must already have focus when the dialog opens, so the user can type at
            // once.
            focused = d->focusWidget() == ed;
            text = d->findChild<QLabel *>(QStringLiteral("lbText"))->text();
            // Typed straight into the edit, so the text arrives however focus is set.
            QTest::keyClicks(ed, QStringLiteral("Geheim 1"));
            if (how == QLatin1String("OK"))
                d->findChild<QPushButton *>(QStringLiteral("btOK"))->click();
            else if (how == QLatin1String("Return"))
                pressKey(d, Qt::Key_Return);
            else if (how == QLatin1String("Escape"))
                pressKey(d, Qt::Key_Escape);
            else
                d->close();
        });
        const QString result = ShowPasswordPrompt(QStringLiteral("Administratorkennwort"));
        QCOMPARE(result, expected);
        QVERIFY(masked);
        QVERIFY(focused);
        // The explanation is fixed and does not include the caption passed to ShowPasswordPrompt.
        QCOMPARE(text, QStringLiteral("Die gewünschte Funktion ist nur für Personen mit entsprechender "
                                      "Berechtigung verfügbar. Bitte geben Sie das gültige Kennwort ein."));
    }

    void dbPasswordPrompt_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<QString>("expected");
        // For the Weiter and Abbrechen rows, "bt" + how names the button: btWeiter or btAbbrechen.
        QTest::newRow("Weiter") << "Weiter"
                                << "db-Kennwort";
        QTest::newRow("Return") << "Return"
                                << "db-Kennwort";
        QTest::newRow("Abbrechen") << "Abbrechen"
                                   << "";
        QTest::newRow("close box") << "close"
                                   << "";
    }

    void dbPasswordPrompt()
    {
        QFETCH(QString, how);
        QFETCH(QString, expected);
        QString dbLine;
        onNextDialog([&](QDialog *d) {
            dbLine = d->findChild<QLabel *>(QStringLiteral("lbDatenbank"))->text();
            QTest::keyClicks(d->findChild<QLineEdit *>(QStringLiteral("edKennwort")),
                             QStringLiteral("db-Kennwort"));
            if (how == QLatin1String("Return"))
                pressKey(d, Qt::Key_Return);
            else if (how == QLatin1String("close"))
                d->close();
            else
                d->findChild<QPushButton *>(QStringLiteral("bt") + how)->click();
        });
        QCOMPARE(ShowDBPasswordPrompt(QStringLiteral("<b>Musterschule</b>")), expected);
        // The argument is prefixed with "Datenbank: " and its markup is kept as given.
        QCOMPARE(dbLine, QStringLiteral("Datenbank: <b>Musterschule</b>"));
    }

    // ---- date range ----------------------------------------------------------------------

    void dateRangePreset_data()
    {
        // Woche is the Monday-to-Sunday week before the one containing today; a Monday, a
        // Wednesday and a Sunday of the same week give the same range, also across a year end.
        // Monat follows leap years, including the century rule (2100 has a 28-day February).
        // Quartal is the quarter containing today. "n. Quartal" is a fixed quarter of today's
        // year, whatever today is. Alle starts in 1900 and ends today. An unknown name gives two
        // invalid dates.
        QTest::addColumn<QString>("name");
        QTest::addColumn<QDate>("today");
        QTest::addColumn<QDate>("from");
        QTest::addColumn<QDate>("to");
        QTest::newRow("Heute") << "Heute" << QDate(2024, 2, 29) << QDate(2024, 2, 29) << QDate(2024, 2, 29);
        QTest::newRow("Woche from a Wednesday")
            << "Woche" << QDate(2024, 3, 13) << QDate(2024, 3, 4) << QDate(2024, 3, 10);
        QTest::newRow("Woche from a Monday")
            << "Woche" << QDate(2024, 3, 11) << QDate(2024, 3, 4) << QDate(2024, 3, 10);
        QTest::newRow("Woche from a Sunday")
            << "Woche" << QDate(2024, 3, 17) << QDate(2024, 3, 4) << QDate(2024, 3, 10);
        QTest::newRow("Woche across the new year")
            << "Woche" << QDate(2025, 1, 2) << QDate(2024, 12, 23) << QDate(2024, 12, 29);
        QTest::newRow("Monat February leap year")
            << "Monat" << QDate(2024, 2, 10) << QDate(2024, 2, 1) << QDate(2024, 2, 29);
        QTest::newRow("Monat February common year")
            << "Monat" << QDate(2023, 2, 28) << QDate(2023, 2, 1) << QDate(2023, 2, 28);
        QTest::newRow("Monat February 2100 (no leap year)")
            << "Monat" << QDate(2100, 2, 1) << QDate(2100, 2, 1) << QDate(2100, 2, 28);
        QTest::newRow("Monat April") << "Monat" << QDate(2024, 4, 30) << QDate(2024, 4, 1)
                                     << QDate(2024, 4, 30);
        QTest::newRow("Jahr") << "Jahr" << QDate(2024, 7, 15) << QDate(2024, 1, 1) << QDate(2024, 12, 31);
        QTest::newRow("Quartal on 31 March")
            << "Quartal" << QDate(2024, 3, 31) << QDate(2024, 1, 1) << QDate(2024, 3, 31);
        QTest::newRow("Quartal on 1 April")
            << "Quartal" << QDate(2024, 4, 1) << QDate(2024, 4, 1) << QDate(2024, 6, 30);
        QTest::newRow("Quartal in August")
            << "Quartal" << QDate(2024, 8, 15) << QDate(2024, 7, 1) << QDate(2024, 9, 30);
        QTest::newRow("Quartal on 31 December")
            << "Quartal" << QDate(2024, 12, 31) << QDate(2024, 10, 1) << QDate(2024, 12, 31);
        QTest::newRow("1. Quartal") << "1. Quartal" << QDate(2024, 11, 11) << QDate(2024, 1, 1)
                                    << QDate(2024, 3, 31);
        QTest::newRow("2. Quartal") << "2. Quartal" << QDate(2024, 11, 11) << QDate(2024, 4, 1)
                                    << QDate(2024, 6, 30);
        QTest::newRow("3. Quartal") << "3. Quartal" << QDate(2024, 1, 2) << QDate(2024, 7, 1)
                                    << QDate(2024, 9, 30);
        QTest::newRow("4. Quartal") << "4. Quartal" << QDate(2024, 1, 2) << QDate(2024, 10, 1)
                                    << QDate(2024, 12, 31);
        QTest::newRow("Alle") << "Alle" << QDate(2024, 5, 5) << QDate(1900, 1, 1) << QDate(2024, 5, 5);
        QTest::newRow("unknown preset") << "Gestern" << QDate(2024, 5, 5) << QDate() << QDate();
    }

    void dateRangePreset()
    {
        QFETCH(QString, name);
        QFETCH(QDate, today);
        QFETCH(QDate, from);
        QFETCH(QDate, to);
        // The result is a pair: first is the start and second the end, both inclusive.
        const auto range = DateRangePreset(name, today);
        QCOMPARE(range.first, from);
        QCOMPARE(range.second, to);
    }

    void everyMenuPresetGivesARange()
    {
        const QStringList names = DateRangePresetNames();
        // The menu has exactly ten presets.
        QCOMPARE(names.size(), 10);
        for (const QString &name : names) {
            // Sample days at a year start, on a leap day and at a year end. No menu name may fall
            // into the unknown-name case and give invalid dates.
            for (const QDate &today : {QDate(2024, 1, 1), QDate(2024, 2, 29), QDate(2023, 12, 31)}) {
                const auto range = DateRangePreset(name, today);
                QVERIFY2(range.first.isValid() && range.first <= range.second, qPrintable(name));
            }
        }
    }

    void selectDateRange_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<bool>("confirmed");
        QTest::addColumn<QDate>("from");
        QTest::addColumn<QDate>("to");
        const QDate a(2024, 8, 1);
        const QDate b(2024, 8, 31);
        // Alle ends today, so the expected end is computed with the real current date when the
        // rows are built.
        const QDate today = QDate::currentDate();
        QTest::newRow("OK keeps the caller's range") << "OK" << true << a << b;
        QTest::newRow("Return is OK") << "Return" << true << a << b;
        // Typing 15 into the day section moves only the start to the 15th of the same month; the
        // end stays the caller's.
        QTest::newRow("typed start date") << "type" << true << QDate(2024, 8, 15) << b;
        QTest::newRow("preset Alle from the menu")
            << "Alle" << true << QDate(1900, 1, 1) << DateRangePreset(QStringLiteral("Alle"), today).second;
        QTest::newRow("Abbrechen leaves the dates") << "Abbrechen" << false << a << b;
        // A preset applied in the dialog and then escaped must leave the caller's dates untouched.
        QTest::newRow("Escape leaves the dates, also after a preset") << "Escape" << false << a << b;
    }

    void selectDateRange()
    {
        QFETCH(QString, how);
        QFETCH(bool, confirmed);
        QFETCH(QDate, from);
        QFETCH(QDate, to);
        // Passed by reference to SelectDateRange, which writes them back only when the dialog is
        // confirmed.
        QDate fromDate(2024, 8, 1);
        QDate toDate(2024, 8, 31);
        onNextDialog([&](QDialog *d) {
            auto *start = d->findChild<QDateEdit *>(QStringLiteral("dtAnfangsdatum"));
            if (how == QLatin1String("OK"))
                d->findChild<QPushButton *>(QStringLiteral("btOK"))->click();
            else if (how == QLatin1String("Return"))
                pressKey(d, Qt::Key_Return);
            else if (how == QLatin1String("type")) {
                start->setFocus();
                // Selects the day section so that the typed digits replace the day rather than
                // another part of the date.
                start->setSelectedSection(QDateTimeEdit::DaySection);
                QTest::keyClicks(start, QStringLiteral("15"));
                pressKey(d, Qt::Key_Return);
            } else if (how == QLatin1String("Alle")) {
                // Applied through the dialog's own method rather than the menu, then confirmed
                // with OK.
                qobject_cast<TfrmQVDateSelect *>(d)->applyPreset(QStringLiteral("Alle"));
                d->findChild<QPushButton *>(QStringLiteral("btOK"))->click();
            } else if (how == QLatin1String("Abbrechen"))
                d->findChild<QPushButton *>(QStringLiteral("btAbbrechen"))->click();
            else {
                qobject_cast<TfrmQVDateSelect *>(d)->applyPreset(QStringLiteral("Jahr"));
                pressKey(d, Qt::Key_Escape);
            }
        });
        // Returns true on OK or Return, false on Abbrechen or Escape.
        QCOMPARE(SelectDateRange(fromDate, toDate, QStringLiteral("Ausleihprotokoll Lernmittel")), confirmed);
        QCOMPARE(fromDate, from);
        QCOMPARE(toDate, to);
    }

    void presetMenuSetsBothPickers()
    {
        // Built directly and never shown or executed, so no onNextDialog is needed and the menu
        // can be driven synchronously.
        TfrmQVDateSelect dialog;
        QMenu *menu = dialog.presetMenu();
        QStringList captions;
        QAction *monat = nullptr;
        for (QAction *a : menu->actions()) {
            captions << a->text();
            if (a->text() == QLatin1String("Monat"))
                monat = a;
        }
        // The menu lists the preset names in the same order as DateRangePresetNames.
        QCOMPARE(captions, DateRangePresetNames());
        QVERIFY(monat);
        // trigger() runs its handler synchronously, so both pickers are set once it returns.
        monat->trigger();
        const auto expected = DateRangePreset(QStringLiteral("Monat"), QDate::currentDate());
        QCOMPARE(dialog.findChild<QDateEdit *>(QStringLiteral("dtAnfangsdatum"))->date(), expected.first);
        QCOMPARE(dialog.findChild<QDateEdit *>(QStringLiteral("dtEnddatum"))->date(), expected.second);
    }

    // ---- about box -----------------------------------------------------------------------

    void aboutBoxTitle_data()
    {
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("shown");
        // An empty title falls back to KX_PRODUCT_NAME; any other title is shown as given.
        QTest::newRow("empty title shows the program name") << "" << KX_PRODUCT_NAME;
        QTest::newRow("own title") << "Über das Programm"
                                   << "Über das Programm";
    }

    void aboutBoxTitle()
    {
        QFETCH(QString, title);
        QFETCH(QString, shown);
        QString windowTitle;
        onNextDialog([&](QDialog *d) {
            windowTitle = d->windowTitle();
            d->findChild<QPushButton *>(QStringLiteral("btOK"))->click();
        });
        ShowAboutBox(title);
        QCOMPARE(windowTitle, shown);
    }
};

// QTEST_MAIN supplies main(), creating the application object that the widgets need and running
// every private slot in order. The moc include below is needed because this Q_OBJECT class is
// declared in a .cpp file.
QTEST_MAIN(TestQVMessages)
#include "tst_qvmessages.moc"
