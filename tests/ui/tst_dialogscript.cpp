// The test scripts that answer modal dialogs: two scripts alive at once never take each
// other's dialog, and a dialog that a command queued is seen before the check that follows.
#include "support/dialogscript.h"

#include <QtTest/QTest>
#include <QtWidgets/QDialog>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QPushButton>

namespace {

// A modal dialog with one button per caption; exec() returns the position of the button
// pressed (1, 2, ...), 0 when it was closed otherwise.
int AskWithButtons(const QString &title, const QStringList &captions,
                   const std::function<void()> &whileOpen = {})
{
    QDialog dialog;
    dialog.setWindowTitle(title);
    auto *row = new QHBoxLayout(&dialog);
    for (int i = 0; i < captions.size(); ++i) {
        auto *button = new QPushButton(captions.at(i), &dialog);
        row->addWidget(button);
        QObject::connect(button, &QPushButton::clicked, &dialog, [&dialog, i, whileOpen] {
            if (whileOpen)
                whileOpen();
            dialog.done(i + 1);
        });
    }
    return dialog.exec();
}

} // namespace

class TestDialogScript : public QObject
{
    Q_OBJECT

private slots:
    // A script whose steps are all used stays alive until the end of its scope; a script made
    // after it for the next dialog answers that dialog, not the first one (which would fail it
    // as "not expected"). The first script was started first, so its timer is due first.
    void aFinishedScriptLeavesTheNextDialogToTheNewerOne()
    {
        kxtest::DialogScript first;
        first.press(QStringLiteral("Eins"));
        QCOMPARE(AskWithButtons(QStringLiteral("Erste Frage"), {QStringLiteral("Eins"), QStringLiteral("Zwei")}), 1);
        QCOMPARE(first.count(), 1);

        kxtest::DialogScript second;
        second.press(QStringLiteral("Zwei"));
        QCOMPARE(AskWithButtons(QStringLiteral("Zweite Frage"), {QStringLiteral("Eins"), QStringLiteral("Zwei")}), 2);
        QCOMPARE(first.count(), 1);
        QCOMPARE(second.count(), 1);
        QCOMPARE(second.text(0), QStringLiteral("Zweite Frage"));
    }

    // A script made inside a step of another answers the dialogs opened there; when it is gone
    // the outer script answers the next dialog with its next step.
    void aScriptMadeInsideAStepAnswersUntilItIsGone()
    {
        kxtest::DialogScript outer;
        outer.then([](QWidget *dialog) {
            auto *button = dialog->findChild<QPushButton *>();
            QVERIFY(button);
            button->click();
        });
        outer.press(QStringLiteral("Danach"));

        int inner = -1;
        int innerCount = -1;
        const int answer = AskWithButtons(QStringLiteral("Außen"), {QStringLiteral("Weiter")}, [&] {
            kxtest::DialogScript nested;
            nested.press(QStringLiteral("Innen"));
            inner = AskWithButtons(QStringLiteral("Innere Frage"), {QStringLiteral("Innen")});
            innerCount = nested.count();
        });
        QCOMPARE(answer, 1);
        QCOMPARE(inner, 1);
        QCOMPARE(innerCount, 1);
        QCOMPARE(outer.count(), 1);

        QCOMPARE(AskWithButtons(QStringLiteral("Letzte Frage"), {QStringLiteral("Danach")}), 1);
        QCOMPARE(outer.count(), 2);
        QCOMPARE(outer.text(1), QStringLiteral("Letzte Frage"));
    }

    // What a command queued for later runs before the check that follows RunQueuedWork, with the
    // script watching: a dialog it opens is seen (here answered) then, not after a guessed wait.
    void queuedWorkRunsBeforeTheCheck()
    {
        kxtest::DialogScript script;
        script.press(QStringLiteral("Gut"));
        int answer = -1;
        QMetaObject::invokeMethod(
            qApp, [&answer] { answer = AskWithButtons(QStringLiteral("Später"), {QStringLiteral("Gut")}); },
            Qt::QueuedConnection);
        QCOMPARE(script.count(), 0);
        kxtest::RunQueuedWork();
        QCOMPARE(answer, 1);
        QCOMPARE(script.count(), 1);
        QCOMPARE(script.text(0), QStringLiteral("Später"));
    }
};

QTEST_MAIN(TestDialogScript)
#include "tst_dialogscript.moc"
