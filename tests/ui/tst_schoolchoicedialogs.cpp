// The dialogs of choosing and creating a school: the choice dialog, the name dialog with its
// typed and pasted input, DBNew with its messages, and the password-twice dialog.

#include "ui/fDBNew.h"
#include "ui/fDBSelect.h"
#include "ui/fQVPasswordSet.h"
#include "ui/qvmessages.h"
#include "firebird/schoolcreate.h"
#include "support_fb.h"

#include <QtCore/QDir>
#include <QtCore/QTemporaryDir>
#include <QtCore/QTimer>
#include <QtGui/QClipboard>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QStackedWidget>
#include <QtWidgets/QToolButton>
#include <QtWidgets/QTreeWidget>

#include <deque>
#include <functional>

namespace {

// Runs one step per modal dialog that opens, in order; a dialog without a step fails the test
// (and is closed, so that the test ends). Records the texts of every dialog it met.
class DialogSteps
{
public:
    using Step = std::function<void(QDialog *)>;

    // The timer is polled by whatever event loop is running, including the nested loop of a modal
    // exec, so the steps object must exist before the dialog is executed and must stay in scope
    // until it returns.
    DialogSteps()
    {
        // Polls every 10 ms; a dialog that stays open for more than 300 further ticks after its
        // step, about 3 seconds, counts as stuck.
        m_timer.setInterval(10);
        // The timer is the context object, so the connection goes away with this DialogSteps and
        // tick is never called on a destroyed object.
        QObject::connect(&m_timer, &QTimer::timeout, &m_timer, [this] { tick(); });
        m_timer.start();
    }
    // Appends to the queue and returns the object for chaining; steps can be added after an
    // earlier execute has returned, as the password test does for its second run.
    DialogSteps &then(Step step)
    {
        m_steps.push_back(std::move(step));
        return *this;
    }
    // One entry per dialog met, in order: the window title, then the text of each label, joined by
    // newlines; tests match substrings of these entries.
    QStringList texts;

private:
    // Only the current modal widget is looked at; a modal widget that is not a QDialog is treated
    // like no dialog at all.
    void tick()
    {
        auto *d = qobject_cast<QDialog *>(QApplication::activeModalWidget());
        if (!d || !d->isVisible()) {
            m_last = nullptr; // the same dialog object may be shown again later
            return;
        }
        // The same dialog as at the last tick: its step has already run, so only the wait count
        // grows.
        if (d == m_last) {
            // a step that failed half-way leaves its dialog open: the test fails, and the
            // dialog is closed so that it ends
            if (++m_waited > 300) {
                // qFail records the failure with this file and line; rejecting afterwards lets the
                // dialog's exec return, so the test function can finish.
                QTest::qFail("Dialog still open after its step", __FILE__, __LINE__);
                d->reject();
            }
            return;
        }
        // Remembering the dialog keeps its step from running a second time while it stays shown.
        m_last = d;
        m_waited = 0;
        // the same dialog object may be run again at once (without an idle tick between)
        QObject::connect(d, &QDialog::finished, &m_timer, [this] { m_last = nullptr; },
                         Qt::SingleShotConnection);
        // The texts are collected before the queue is checked, so an unexpected dialog is still
        // recorded and named in the failure message.
        QStringList parts{d->windowTitle()};
        for (QLabel *l : d->findChildren<QLabel *>())
            parts << l->text();
        texts << parts.join(u'\n');
        // More dialogs than steps: the test fails with the dialog's texts, and the dialog is
        // rejected.
        if (m_steps.empty()) {
            QTest::qFail(qPrintable(QStringLiteral("Dialog not expected: ") + texts.last()), __FILE__, __LINE__);
            d->reject();
            return;
        }
        // The step is copied and popped before it runs, so the queue already points at the next
        // step whatever this step does.
        Step step = m_steps.front();
        m_steps.pop_front();
        step(d);
    }
    QTimer m_timer;
    // QPointer turns null if the dialog is deleted, so a freed dialog is never mistaken for the
    // last one.
    QPointer<QDialog> m_last;
    // Ticks spent on the current dialog since its step ran; reset to 0 for each new dialog.
    int m_waited = 0;
    std::deque<Step> m_steps;
};

// Looks up a descendant by object name and stops the whole run with qFatal when it is missing, so
// a renamed widget shows up at once instead of as a null dereference.
template <typename T> T *child(QWidget *w, const char *name)
{
    T *c = w->findChild<T *>(QLatin1String(name));
    if (!c)
        qFatal("no child %s", name);
    return c;
}

// Goes through QAbstractButton::click, which does nothing on a disabled button; one test relies on
// that.
void click(QWidget *w, const char *name)
{
    child<QAbstractButton>(w, name)->click();
}

} // namespace

// Every test that calls a blocking execute or DBNew sets up its DialogSteps first, because the
// call does not return until the dialog closes.
class TestSchoolChoiceDialogs : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // Qt Test calls this slot once, before the first test function.
        kxfbtest::configureEngine();
        SetSoundEnabled(false);
    }

    // ---- password twice

    void passwordOkFollowsBothFields_data()
    {
        // By these rows, OK is enabled only when both texts are equal, compared with case, and two
        // empty fields count as equal.
        QTest::addColumn<QString>("first");
        QTest::addColumn<QString>("second");
        QTest::addColumn<bool>("enabled");
        QTest::newRow("different") << "abc"
                                   << "abd" << false;
        QTest::newRow("same") << "abc"
                              << "abc" << true;
        QTest::newRow("both empty: removes the password") << ""
                                                          << "" << true;
        QTest::newRow("second empty") << "abc"
                                      << "" << false;
        QTest::newRow("case counts") << "abc"
                                     << "ABC" << false;
    }
    void passwordOkFollowsBothFields()
    {
        QFETCH(QString, first);
        QFETCH(QString, second);
        QFETCH(bool, enabled);
        TfrmQVPasswordSet dlg;
        child<QLineEdit>(&dlg, "edPassword1")->setText(first);
        child<QLineEdit>(&dlg, "edPassword2")->setText(second);
        // The dialog is never shown here: the button state has to follow the fields without exec.
        QCOMPARE(child<QPushButton>(&dlg, "btnOK")->isEnabled(), enabled);
        QCOMPARE(child<QLineEdit>(&dlg, "edPassword1")->echoMode(), QLineEdit::Password);
    }

    void passwordDialogReturnsTypedPassword()
    {
        TfrmQVPasswordSet dlg;
        DialogSteps steps;
        steps.then([](QDialog *d) {
            child<QLineEdit>(d, "edPassword1")->setText("Geheim-1");
            child<QLineEdit>(d, "edPassword2")->setText("Geheim-1");
            click(d, "btnOK");
        });
        // execute gives true on OK, and the typed password is then in FPassword; the caption
        // passed in appears among the texts of the first dialog.
        QVERIFY(dlg.execute("Neues Datenbankkennwort"));
        QCOMPARE(dlg.FPassword, QStringLiteral("Geheim-1"));
        QVERIFY(steps.texts.value(0).contains("Neues Datenbankkennwort"));

        // the fields are emptied at every run; cancelling gives false
        steps.then([](QDialog *d) {
            QVERIFY(child<QLineEdit>(d, "edPassword1")->text().isEmpty());
            QVERIFY(child<QLineEdit>(d, "edPassword2")->text().isEmpty());
            click(d, "btnAbbrechen");
        });
        // The same dialog object runs a second time; the finished connection in DialogSteps clears
        // m_last, so the reused dialog gets the next step.
        QVERIFY(!dlg.execute("Neues Datenbankkennwort"));
    }

    // ---- the name dialog

    void nameFieldFiltersTypingAndPasting()
    {
        QTemporaryDir tmp;
        // An existing folder, so typing its name in other case, "gymnasium", must be refused as
        // already existing.
        QVERIFY(QDir(tmp.path()).mkpath("Gymnasium"));
        TfrmDBNew dlg;
        dlg.setDataDir(tmp.path());
        auto *edit = child<QLineEdit>(&dlg, "edName");
        auto *weiter = child<QPushButton>(&dlg, "btnWeiter");
        auto *hint = child<QLabel>(&dlg, "lbHinweis");
        QVERIFY(!weiter->isEnabled());

        // keyClicks sends one key event per character; the hyphen is dropped, so 11 typed
        // characters leave "SchuleNord" with 10.
        QTest::keyClicks(edit, "Schule-Nord");
        QCOMPARE(edit->text(), QStringLiteral("SchuleNord"));
        QVERIFY(weiter->isEnabled());

        edit->clear();
        QApplication::clipboard()->setText(QStringLiteral("../Schule/Süd\n"));
        // Pasting goes through the same filter: "../Schule/Süd\n" keeps only "SchuleSüd"; the
        // umlaut stays, dots, slashes and the newline go.
        edit->paste();
        QCOMPARE(edit->text(), QStringLiteral("SchuleSüd"));
        QCOMPARE(dlg.name(), QStringLiteral("SchuleSüd"));

        edit->clear();
        // 60 characters pasted, 40 kept: the field caps the length of the name.
        QApplication::clipboard()->setText(QString(60, u'x'));
        edit->paste();
        QCOMPARE(edit->text().size(), 40);

        edit->clear();
        QTest::keyClicks(edit, "gymnasium");
        QVERIFY(!weiter->isEnabled());
        QCOMPARE(hint->text(), SchoolNameCheckText(TQVSchoolNameCheck::Exists));

        edit->clear();
        // A name starting with an underscore is refused with some hint; only that the hint is not
        // empty is checked.
        QTest::keyClicks(edit, "_alt");
        QVERIFY(!weiter->isEnabled());
        QVERIFY(!hint->text().isEmpty());
    }

    void dbNewWithGivenNameCreatesTheSchool()
    {
        QTemporaryDir tmp;
        DialogSteps steps;
        steps.then([](QDialog *d) {
            auto *edit = child<QLineEdit>(d, "edName");
            // With a name handed in, the field is disabled and already filled, so only Weiter is
            // needed; the space in "Realschule Süd" is accepted on this path.
            QVERIFY(!edit->isEnabled());
            QCOMPARE(edit->text(), QStringLiteral("Realschule Süd"));
            click(d, "btnWeiter");
        });
        QString created;
        // DBNew returns true, writes the name into created, and the school's database is then
        // found in the subfolder of that name.
        QVERIFY(DBNew(nullptr, tmp.path(), "Realschule Süd", &created));
        QCOMPARE(created, QStringLiteral("Realschule Süd"));
        QVERIFY(SchoolHasDatabase(tmp.filePath("Realschule Süd")));
    }

    void dbNewCancelledOrBadNameCreatesNothing()
    {
        QTemporaryDir tmp;
        {
            DialogSteps steps;
            steps.then([](QDialog *d) {
                QTest::keyClicks(child<QLineEdit>(d, "edName"), "Hauptschule");
                click(d, "btnAbbrechen");
            });
            // Typing a name and cancelling gives false.
            QVERIFY(!DBNew(nullptr, tmp.path()));
        }
        {
            // a name handed in from outside that would leave the data folder
            DialogSteps steps;
            steps.then([](QDialog *d) {
                QVERIFY(!child<QPushButton>(d, "btnWeiter")->isEnabled());
                // "../Ausbruch" would lead out of the data folder, so Weiter stays disabled and
                // the click has no effect.
                click(d, "btnWeiter"); // disabled: nothing happens
                click(d, "btnAbbrechen");
            });
            QVERIFY(!DBNew(nullptr, tmp.path(), "../Ausbruch"));
        }
        // Neither attempt leaves a folder or file behind in the data folder.
        QVERIFY(QDir(tmp.path()).isEmpty());
    }

    void dbNewReportsFehler100()
    {
        QTemporaryDir tmp;
        // A plain file named "Datei" means "Datei/Daten" cannot be made as a folder, so creating
        // the school must fail.
        QFile blocker(tmp.filePath("Datei"));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        const QString dataDir = tmp.filePath("Datei/Daten");
        DialogSteps steps;
        steps
            .then([](QDialog *d) {
                QTest::keyClicks(child<QLineEdit>(d, "edName"), "Grundschule");
                click(d, "btnWeiter");
            })
            .then([](QDialog *d) { d->accept(); });
        QVERIFY(!DBNew(nullptr, dataDir));
        // Two dialogs were met: the name dialog, then the error message that the second step
        // accepts.
        QCOMPARE(steps.texts.size(), 2);
        QVERIFY(steps.texts.at(1).contains("Fehler 100"));
        QVERIFY(steps.texts.at(1).contains("Sie haben keine Berechtigung"));
    }

    // ---- the choice dialog

    void emptyDataFolderGetsTheSampleSchool()
    {
        QTemporaryDir tmp;
        const QString data = tmp.filePath("Daten");
        TfrmDBSelect dlg;
        // The folder "Daten" does not exist yet; the dialog still ends up listing "Musterschule"
        // with a database.
        dlg.FDBDirLokal = data;
        DialogSteps steps;
        steps.then([](QDialog *d) {
            auto *tree = child<QTreeWidget>(d, "tvLokal");
            QCOMPARE(tree->topLevelItemCount(), 1);
            QCOMPARE(tree->topLevelItem(0)->text(0), QStringLiteral("Musterschule"));
            // exactly one entry: nothing selected, OK disabled until the user picks it
            QVERIFY(tree->selectedItems().isEmpty());
            QVERIFY(!child<QPushButton>(d, "btnOKLokal")->isEnabled());
            tree->topLevelItem(0)->setSelected(true);
            QVERIFY(child<QPushButton>(d, "btnOKLokal")->isEnabled());
            click(d, "btnOKLokal");
        });
        QVERIFY(dlg.execute());
        // The local page gives session kind "L", and database is the chosen folder's name.
        QCOMPARE(dlg.choice().sessionKind, QStringLiteral("L"));
        QCOMPARE(dlg.choice().database, QStringLiteral("Musterschule"));
        QVERIFY(SchoolHasDatabase(dlg.choice().folder));
    }

    void sampleSchoolFailureIsReported()
    {
        QTemporaryDir tmp;
        QFile blocker(tmp.filePath("Datei"));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        TfrmDBSelect dlg;
        dlg.FDBDirLokal = tmp.filePath("Datei/Daten");
        DialogSteps steps;
        // The first dialog is the error message, shown before the choice dialog appears.
        steps
            .then([](QDialog *d) { d->accept(); }) // the message
            .then([](QDialog *d) {
                QCOMPARE(child<QTreeWidget>(d, "tvLokal")->topLevelItemCount(), 0);
                QVERIFY(!child<QPushButton>(d, "btnOKLokal")->isEnabled());
                click(d, "btnAbbrechenLokal");
            });
        // With the sample school not created, the list stays empty and cancelling leaves the
        // choice empty.
        QVERIFY(!dlg.execute());
        QCOMPARE(steps.texts.size(), 2);
        QVERIFY(steps.texts.at(0).contains("Fehler: Musterformulare"));
        QVERIFY(dlg.choice().isEmpty());
    }

    void firstOfSeveralSchoolsIsPreselected()
    {
        QTemporaryDir tmp;
        // Of the five folders only two are listed: "Backup", "Formulare" and "_alt" are left out,
        // and the rest are sorted, "Grundschule" before "Gymnasium".
        for (const char *name : {"Backup", "Formulare", "_alt", "Gymnasium", "Grundschule"})
            QVERIFY(QDir(tmp.path()).mkpath(QLatin1String(name)));
        // LeftPanelShown is static and shared by every dialog in the run, so each test that
        // depends on it sets it first.
        TfrmDBSelect::LeftPanelShown = true;
        TfrmDBSelect dlg;
        dlg.FDBDirLokal = tmp.path();
        DialogSteps steps;
        steps.then([](QDialog *d) {
            auto *tree = child<QTreeWidget>(d, "tvLokal");
            QCOMPARE(tree->topLevelItemCount(), 2);
            QCOMPARE(tree->topLevelItem(0)->text(0), QStringLiteral("Grundschule"));
            QCOMPARE(tree->topLevelItem(1)->text(0), QStringLiteral("Gymnasium"));
            QVERIFY(tree->topLevelItem(0)->isSelected());
            QVERIFY(child<QPushButton>(d, "btnOKLokal")->isEnabled());
            // With the left panel shown, the title carries the current page in brackets; with it
            // hidden, as in the network test, it does not.
            QCOMPARE(d->windowTitle(), QStringLiteral(" Schule auswählen  [Lokal]"));
            tree->topLevelItem(1)->setSelected(true);
            tree->topLevelItem(0)->setSelected(false);
            click(d, "btnOKLokal");
        });
        QVERIFY(dlg.execute());
        QCOMPARE(dlg.choice().database, QStringLiteral("Gymnasium"));
        // The chosen folder is given as a cleaned path to the school's subfolder.
        QCOMPARE(dlg.choice().folder, QDir::cleanPath(tmp.filePath("Gymnasium")));
    }

    void cancellingLeavesNothingChosen()
    {
        QTemporaryDir tmp;
        for (const char *name : {"A-Schule", "B-Schule"})
            QVERIFY(QDir(tmp.path()).mkpath(QLatin1String(name)));
        DialogSteps steps;
        steps.then([](QDialog *d) { click(d, "btnAbbrechenLokal"); });
        // SelectSchool runs the choice dialog on the given folder; after cancelling, the choice
        // and its session kind are both empty.
        const TQVSchoolChoice choice = SelectSchool(nullptr, tmp.path());
        QVERIFY(choice.isEmpty());
        QVERIFY(choice.sessionKind.isEmpty());
    }

    void leftPanelToggleAndNetworkPage()
    {
        QTemporaryDir tmp;
        for (const char *name : {"A-Schule", "B-Schule"})
            QVERIFY(QDir(tmp.path()).mkpath(QLatin1String(name)));
        int edits = 0;
        // load gives a stored login without a password, edit fills the password and counts its
        // calls, and save reports success.
        TQVNetworkLoginHooks hooks;
        hooks.load = [] {
            TQVNetworkLogin l;
            l.server = QStringLiteral("127.0.0.1");
            l.port = 12005;
            l.database = QStringLiteral("Kornalis");
            l.user = QStringLiteral("ausleihe");
            return l; // no password yet
        };
        hooks.edit = [&edits](TQVNetworkLogin &l) {
            ++edits;
            l.password = QStringLiteral("geheim");
            return true;
        };
        hooks.save = [](const TQVNetworkLogin &) { return true; };

        // Starts hidden: triggering the menu action shows the panel and also sets the static flag
        // to true.
        TfrmDBSelect::LeftPanelShown = false;
        TfrmDBSelect dlg;
        dlg.FDBDirLokal = tmp.path();
        dlg.setNetworkHooks(hooks);
        DialogSteps steps;
        steps.then([](QDialog *d) {
            QVERIFY(!child<QWidget>(d, "pnLinks")->isVisible());
            QCOMPARE(d->windowTitle(), QStringLiteral(" Schule auswählen"));
            child<QAction>(d, "mnuNetzwerkAnzeigen")->trigger();
            QVERIFY(child<QWidget>(d, "pnLinks")->isVisible());
            QVERIFY(TfrmDBSelect::LeftPanelShown);
            click(d, "btnNetzwerk");
            QCOMPARE(d->windowTitle(), QStringLiteral(" Schule auswählen  [Netzwerk]"));
            QCOMPARE(child<QStackedWidget>(d, "pcSeiten")->currentWidget()->objectName(),
                     QStringLiteral("tsNetzwerk"));
            // The network entry's label is built from the database name that load returned.
            QCOMPARE(child<QTreeWidget>(d, "tvNetzwerk")->topLevelItem(0)->text(0),
                     QStringLiteral("QVS Kornalis (Netzwerk DB)"));
            click(d, "btnOKNetzwerk");
        });
        QVERIFY(dlg.execute());
        // edit ran exactly once, and the password it set is carried in the choice's login.
        QCOMPARE(edits, 1);
        QVERIFY(dlg.choice().isNetwork());
        QCOMPARE(dlg.choice().database, QStringLiteral("Kornalis"));
        QCOMPARE(dlg.choice().login.password, QStringLiteral("geheim"));
        // Restores the static flag, which would otherwise stay as this test left it for any later
        // test in the run.
        TfrmDBSelect::LeftPanelShown = true;
    }
};

// QTEST_MAIN creates the QApplication the dialogs and the clipboard need, and runs each private
// slot as a test function.
QTEST_MAIN(TestSchoolChoiceDialogs)
#include "tst_schoolchoicedialogs.moc"
