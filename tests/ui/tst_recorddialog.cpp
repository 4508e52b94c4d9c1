// The record dialog on a real school database: the key scheme, the binder's automatic edit,
// saving before a move, the shared cursor, and the close question answered every way
// (including a save the table rules refuse, which must keep the window open).

#include "domain/data.h"
#include "domain/qvkornalis.h"
#include "domain/qvlmpakete.h"
#include "domain/qvprog.h"
#include "firebird/fbtable.h"
#include "support/dialogscript.h"
#include "support_dm.h"
#include "support_prompts.h"
#include "ui/recorddialog.h"

#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QMessageBox>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QVBoxLayout>

using kx::db::FbTable;
using kxdmtest::Globals;
using kxtest::DialogScript;
using kxtest::RecordingPrompts;
using Action = TQVRecordKeyAction;
using State = TQVRecordBinder::State;


namespace {

// A small register form on the supplier table.
class SupplierForm : public TQVRecordDialog
{
public:
    explicit SupplierForm(QWidget *parent = nullptr) : TQVRecordDialog(parent)
    {
        // Widgets are created in the order edID, edName, memo, and Qt's default focus chain
        // follows that order; enterMovesExceptInMemo depends on it when Enter moves focus from
        // edID to edName.
        auto *lay = new QVBoxLayout(this);
        lay->addWidget(edID = new QLineEdit(this));
        lay->addWidget(edName = new QLineEdit(this));
        lay->addWidget(memo = new QPlainTextEdit(this));
        // The binder gets its table before the bind calls, because the bind calls name fields of
        // that table: ID, Name1 and Bemerkung.
        binder().setTable(dmData->tbLieferanten);
        bindText(edID, QStringLiteral("ID"));
        bindText(edName, QStringLiteral("Name1"));
        bindMemo(memo, QStringLiteral("Bemerkung"));
    }
    QLineEdit *edID;
    QLineEdit *edName;
    QPlainTextEdit *memo;
    // The two counters below are written only by the overrides further down and are read by the
    // tests to see whether the dialog reached those hooks.
    int newRecordShown = 0;
    int searches = 0;

protected:
    // The dialog calls this hook for a new-record request. It is counted on every call, so
    // refusedSaveKeepsRowAndEdit sees 2 after a second F4 even though no second row is added.
    // Focusing edID puts the cursor on the key field.
    void showNewRecordInput() override
    {
        ++newRecordShown;
        edID->setFocus();
    }
    // F7 reaches this hook, and f7AsksForSearch expects exactly one call per key press.
    void searchRequested() override { ++searches; }
};

// A script step that answers a message box with the given button and keeps its title and text.
DialogScript::Step answerMessageBox(QMessageBox::StandardButton button, QString *seen)
{
    // The message box reaches the step as a plain QWidget. If the cast fails, QVERIFY2 marks the
    // test failed and returns from the lambda only, so no button is clicked. The seen pointer must
    // outlive the script run.
    return [button, seen](QWidget *w) {
        auto *box = qobject_cast<QMessageBox *>(w);
        QVERIFY2(box, qPrintable(w->windowTitle()));
        *seen = box->windowTitle() + QStringLiteral(" | ") + box->text();
        box->button(button)->click();
    };
}

// Reads Name1 with SQL straight from the database rather than from the table's current row, so it
// shows only what a save actually committed.
QString storedName(const QString &id)
{
    return dmData->DataBase()
        .selectValue(QStringLiteral("SELECT Name1 FROM Lieferanten WHERE ID = :id"), {{QStringLiteral("id"), id}})
        .toString();
}

} // namespace

class TestRecordDialog : public QObject
{
    Q_OBJECT

    std::unique_ptr<Globals> m_g;

    // Gives every test the same starting point: three rows Alpha, Beta and Gamma, each named "Name
    // " plus its ID, with the cursor on Alpha. Tests rely on that when they expect "Name Alpha"
    // right after show().
    void resetRows()
    {
        FbTable &t = *dmData->tbLieferanten;
        // A pending edit left by an earlier test is cancelled first, so it cannot be carried into
        // the fresh rows.
        if (t.isEditing())
            t.cancel();
        dmData->DataBase().execute(QStringLiteral("DELETE FROM Lieferanten"));
        for (const char *id : {"Alpha", "Beta", "Gamma"})
            dmData->DataBase().execute(QStringLiteral("INSERT INTO Lieferanten (ID, Name1) VALUES (:id, :n)"),
                                       {{QStringLiteral("id"), QString::fromLatin1(id)},
                                        {QStringLiteral("n"), QStringLiteral("Name ") + QString::fromLatin1(id)}});
        // The rows were changed with direct SQL, not through the table, so the table must re-read
        // them before first() puts the cursor on Alpha.
        t.refresh();
        t.first();
    }

private slots:
    // Setup order matters here. The Globals object must be valid before the domain globals
    // LendingParams and PackageList are created. RecordingPrompts spans the database open and
    // requires that no prompt appeared. The supplier table is opened once and shared by every
    // test.
    void initTestCase()
    {
        kxdmtest::QuietPlatformWarnings();
        m_g = std::make_unique<Globals>();
        QVERIFY(m_g->isValid());
        LendingParams = new TQVKornalis();
        PackageList = new TQVLMPakete();
        RecordingPrompts prompts;
        QVERIFY(Globals::openLocal(QStringLiteral("Formular")));
        QVERIFY2(prompts.shown().isEmpty(), qPrintable(prompts.dump()));
        dmData->tbLieferanten->open();
    }

    // Teardown runs in reverse: the database is closed before the globals it may use are deleted,
    // and Globals goes last.
    void cleanupTestCase()
    {
        dmData->DBClose();
        delete PackageList;
        PackageList = nullptr;
        delete LendingParams;
        LendingParams = nullptr;
        m_g.reset();
    }

    // QtTest runs init before each test function and before each data row, so every case starts
    // from resetRows.
    void init() { resetRows(); }

    // Rows of a pure decision table: key, modifiers, binder state and focus kind map to one
    // action. F8 while inserting and F9 while browsing are swallowed. Escape closes only in
    // Browse. Enter is NextControl unless focus is in a memo or a list. Page keys do nothing in a
    // combo or with Ctrl.
    void keySchemeDecides_data()
    {
        // Key and modifiers are stored as int columns and turned back into Qt::KeyboardModifiers
        // in keySchemeDecides.
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<State>("state");
        QTest::addColumn<TQVRecordFocus>("focus");
        QTest::addColumn<Action>("action");
        const int none = Qt::NoModifier;
        const auto other = TQVRecordFocus::Other;
        QTest::newRow("F4 browsing") << int(Qt::Key_F4) << none << State::Browse << other << Action::NewRecord;
        QTest::newRow("F4 editing") << int(Qt::Key_F4) << none << State::Edit << other << Action::NewRecord;
        QTest::newRow("F7") << int(Qt::Key_F7) << none << State::Edit << other << Action::Search;
        QTest::newRow("F8 browsing") << int(Qt::Key_F8) << none << State::Browse << other << Action::Edit;
        QTest::newRow("F8 inserting") << int(Qt::Key_F8) << none << State::Insert << other << Action::Swallow;
        QTest::newRow("F9 editing") << int(Qt::Key_F9) << none << State::Edit << other << Action::Save;
        QTest::newRow("F9 inserting") << int(Qt::Key_F9) << none << State::Insert << other << Action::Save;
        QTest::newRow("F9 browsing") << int(Qt::Key_F9) << none << State::Browse << other << Action::Swallow;
        QTest::newRow("Esc browsing") << int(Qt::Key_Escape) << none << State::Browse << other << Action::Close;
        QTest::newRow("Esc editing") << int(Qt::Key_Escape) << none << State::Edit << other << Action::Swallow;
        QTest::newRow("Esc inserting") << int(Qt::Key_Escape) << none << State::Insert << other << Action::Swallow;
        QTest::newRow("Enter in edit") << int(Qt::Key_Return) << none << State::Edit << other << Action::NextControl;
        QTest::newRow("keypad Enter") << int(Qt::Key_Enter) << none << State::Browse << other << Action::NextControl;
        QTest::newRow("Enter in memo") << int(Qt::Key_Return) << none << State::Edit << TQVRecordFocus::Memo << Action::None;
        QTest::newRow("Enter in list") << int(Qt::Key_Return) << none << State::Browse << TQVRecordFocus::List << Action::None;
        QTest::newRow("PgDn") << int(Qt::Key_PageDown) << none << State::Browse << other << Action::NextRecord;
        QTest::newRow("PgUp") << int(Qt::Key_PageUp) << none << State::Edit << other << Action::PriorRecord;
        QTest::newRow("PgDn in combo") << int(Qt::Key_PageDown) << none << State::Browse << TQVRecordFocus::Combo << Action::None;
        QTest::newRow("Ctrl+PgDn") << int(Qt::Key_PageDown) << int(Qt::ControlModifier) << State::Browse << other << Action::None;
        QTest::newRow("letter") << int(Qt::Key_A) << none << State::Browse << other << Action::None;
    }

    void keySchemeDecides()
    {
        QFETCH(int, key);
        QFETCH(int, modifiers);
        QFETCH(State, state);
        QFETCH(TQVRecordFocus, focus);
        QFETCH(Action, action);
        // Decide is checked as a static function, with no dialog or widget involved.
        QCOMPARE(TQVRecordKeyScheme::Decide(key, Qt::KeyboardModifiers(modifiers), state, focus), action);
    }

    // Typing starts the edit; the row, not a copy, takes the value; cancel shows the old value.
    void typingStartsEditAndCancelRestoresInput()
    {
        SupplierForm f;
        f.show();
        QCOMPARE(f.edName->text(), QStringLiteral("Name Alpha"));
        QCOMPARE(f.binder().state(), State::Browse);
        f.edName->setFocus();
        // selectAll makes the typed text replace the old name, so the row must hold exactly "Neu".
        f.edName->selectAll();
        QTest::keyClicks(f.edName, QStringLiteral("Neu"));
        QCOMPARE(f.binder().state(), State::Edit);
        // The value is read from the shared table row, not from the widget, which shows that the
        // binder writes each keystroke into the row.
        QCOMPARE(dmData->tbLieferanten->value(QStringLiteral("Name1")).toString(), QStringLiteral("Neu"));
        f.binder().cancel();
        QCOMPARE(f.binder().state(), State::Browse);
        QCOMPARE(f.edName->text(), QStringLiteral("Name Alpha"));
        // After cancel the input shows the old name again, and the database never held "Neu".
        QCOMPARE(storedName(QStringLiteral("Alpha")), QStringLiteral("Name Alpha"));
    }

    // A read-only form does not start editing, and its input falls back to the stored value.
    void readOnlyFormKeepsRow()
    {
        SupplierForm f;
        // Read-only is set before show, so the first keystroke must already be refused.
        f.binder().setReadOnly(true);
        f.show();
        f.edName->setFocus();
        QTest::keyClicks(f.edName, QStringLiteral("x"));
        QCOMPARE(f.binder().state(), State::Browse);
        QCOMPARE(f.edName->text(), QStringLiteral("Name Alpha"));
        // handleKey may either report F4 as unhandled or handle it, as long as the state stays
        // Browse; either way showNewRecordInput must not run.
        QVERIFY(!f.handleKey(Qt::Key_F4) || f.binder().state() == State::Browse);
        QCOMPARE(f.newRecordShown, 0);
    }

    // Page Down saves the edit, moves the shared cursor and the inputs follow; F9 saves.
    void pageDownSavesAndMovesSharedCursor()
    {
        SupplierForm f;
        f.show();
        f.edName->setFocus();
        QTest::keyClicks(f.edName, QStringLiteral("!"));
        QTest::keyClick(f.edName, Qt::Key_PageDown);
        QCOMPARE(f.binder().state(), State::Browse);
        // No selectAll here, so "!" lands after the existing text; the expected "Name Alpha!" in
        // the database proves PageDown saved before moving.
        QCOMPARE(storedName(QStringLiteral("Alpha")), QStringLiteral("Name Alpha!"));
        QCOMPARE(dmData->tbLieferanten->value(QStringLiteral("ID")).toString(), QStringLiteral("Beta"));
        QCOMPARE(f.edID->text(), QStringLiteral("Beta"));
        // the cursor is the table's: moving it elsewhere shows that row in the form
        dmData->tbLieferanten->last();
        QCOMPARE(f.edID->text(), QStringLiteral("Gamma"));
        QTest::keyClick(f.edName, Qt::Key_PageUp);
        QCOMPARE(f.edID->text(), QStringLiteral("Beta"));
        QTest::keyClicks(f.edName, QStringLiteral("?"));
        QTest::keyClick(f.edName, Qt::Key_F9);
        QCOMPARE(f.binder().state(), State::Browse);
        QCOMPARE(storedName(QStringLiteral("Beta")), QStringLiteral("Name Beta?"));
    }

    // A move whose save the rules refuse stays on the row, still editing.
    void refusedSaveKeepsRowAndEdit()
    {
        // F4 opens a new row with an empty ID. PageDown then tries to save before moving, and the
        // rules refuse it: exactly one prompt, still Insert, typed name kept. Once the ID is
        // filled in, F9 saves the same row.
        SupplierForm f;
        f.show();
        QVERIFY(f.handleKey(Qt::Key_F4));
        QCOMPARE(f.binder().state(), State::Insert);
        QCOMPARE(f.newRecordShown, 1);
        QCOMPARE(f.edID->text(), QString());
        QTest::keyClicks(f.edName, QStringLiteral("Ohne Kurzbezeichnung"));
        // The recorder is created just before the move, so only prompts raised by that save
        // attempt are counted.
        RecordingPrompts prompts; // the rule's refusal
        QTest::keyClick(f.edName, Qt::Key_PageDown);
        QVERIFY2(prompts.shown().size() == 1, qPrintable(prompts.dump()));
        QCOMPARE(f.binder().state(), State::Insert);
        QCOMPARE(f.edName->text(), QStringLiteral("Ohne Kurzbezeichnung"));
        // F4 while inserting adds no second row
        QVERIFY(f.handleKey(Qt::Key_F4));
        QCOMPARE(f.binder().state(), State::Insert);
        QCOMPARE(f.newRecordShown, 2);
        QTest::keyClicks(f.edID, QStringLiteral("Delta"));
        QVERIFY(f.handleKey(Qt::Key_F9));
        QCOMPARE(f.binder().state(), State::Browse);
        QCOMPARE(storedName(QStringLiteral("Delta")), QStringLiteral("Ohne Kurzbezeichnung"));
    }

    // Enter moves on except in the memo, where it is a line break.
    void enterMovesExceptInMemo()
    {
        SupplierForm f;
        f.show();
        f.edID->setFocus();
        QTest::keyClick(f.edID, Qt::Key_Return);
        QCOMPARE(f.focusWidget(), f.edName);
        f.memo->setFocus();
        QTest::keyClicks(f.memo, QStringLiteral("a"));
        QTest::keyClick(f.memo, Qt::Key_Return);
        QTest::keyClicks(f.memo, QStringLiteral("b"));
        QCOMPARE(f.focusWidget(), f.memo);
        // Enter in the memo inserted a newline, and the memo text was written into the row as
        // "a\nb".
        QCOMPARE(dmData->tbLieferanten->value(QStringLiteral("Bemerkung")).toString(), QStringLiteral("a\nb"));
        f.binder().cancel();
    }

    void escapeClosesOnlyWhenNotEditing()
    {
        SupplierForm f;
        f.show();
        // Typing puts the binder into Edit, in which Escape is swallowed; only after cancel does
        // Escape close the dialog, as Rejected.
        QTest::keyClicks(f.edName, QStringLiteral("x"));
        QTest::keyClick(f.edName, Qt::Key_Escape);
        QVERIFY(f.isVisible());
        f.binder().cancel();
        QTest::keyClick(f.edName, Qt::Key_Escape);
        QVERIFY(!f.isVisible());
        QCOMPARE(f.result(), int(QDialog::Rejected));
    }

    // The answer column holds the button text that DialogScript presses: saving keeps the typed
    // "x", dropping leaves the stored name unchanged.
    void closeQuestion_data()
    {
        QTest::addColumn<QString>("answer");
        QTest::addColumn<QString>("expectedName");
        QTest::newRow("save") << QStringLiteral("Daten speichern") << QStringLiteral("Name Alphax");
        QTest::newRow("drop") << QStringLiteral("Abbrechen") << QStringLiteral("Name Alpha");
    }

    void closeQuestion()
    {
        QFETCH(QString, answer);
        QFETCH(QString, expectedName);
        SupplierForm f;
        f.show();
        QTest::keyClicks(f.edName, QStringLiteral("x"));
        DialogScript script;
        script.press(answer);
        // close() raises the close question; the script answers it, and either answer still lets
        // the window close.
        QVERIFY(f.close());
        QVERIFY(!f.isVisible());
        QCOMPARE(script.count(), 1);
        // The one scripted dialog must show both the save caption and the question; on failure all
        // captured texts are printed.
        QVERIFY2(script.lines(0).contains(QStringLiteral("Speichern")),
                 qPrintable(script.texts().join(QStringLiteral("\n---\n"))));
        QVERIFY2(script.lines(0).contains(QStringLiteral("Möchten Sie die geänderten Daten speichern?")),
                 qPrintable(script.texts().join(QStringLiteral("\n---\n"))));
        QCOMPARE(f.binder().state(), State::Browse);
        QCOMPARE(storedName(QStringLiteral("Alpha")), expectedName);
    }

    // Yes on the message box whose save is refused: the window stays open with the edit.
    void closeWithRefusedSaveStaysOpen()
    {
        // Uses the message-box form of the close question and closes with accept(). The first
        // round answers Yes, but the save is refused: the window stays open in Insert. The second
        // round answers No: the new row is dropped, the dialog closes as Accepted, and the table
        // again holds the three rows from resetRows.
        SupplierForm f;
        f.setCloseQuestion(TQVRecordDialog::CloseQuestion::MessageBox);
        f.show();
        QVERIFY(f.handleKey(Qt::Key_F4));
        QTest::keyClicks(f.edName, QStringLiteral("Neu"));
        QString seen;
        {
            DialogScript script;
            script.then(answerMessageBox(QMessageBox::Yes, &seen));
            RecordingPrompts errors; // the rule's refusal
            f.accept();
            QCOMPARE(script.count(), 1);
            QVERIFY2(errors.shown().size() == 1, qPrintable(errors.dump()));
        }
        QCOMPARE(seen, QStringLiteral("Datenbank | Möchten Sie die geänderten Daten speichern?"));
        QVERIFY(f.isVisible());
        QCOMPARE(f.binder().state(), State::Insert);
        // No drops the new row and closes
        DialogScript script;
        script.then(answerMessageBox(QMessageBox::No, &seen));
        f.accept();
        QCOMPARE(script.count(), 1);
        QVERIFY(!f.isVisible());
        QCOMPARE(f.result(), int(QDialog::Accepted));
        // The count of 3 means the unsaved Insert row never reached the database.
        QCOMPARE(dmData->DataBase().selectValue(QStringLiteral("SELECT COUNT(*) FROM Lieferanten")).toInt(), 3);
    }

    void f7AsksForSearch()
    {
        SupplierForm f;
        f.show();
        QTest::keyClick(f.edName, Qt::Key_F7);
        QCOMPARE(f.searches, 1);
    }
};

QTEST_MAIN(TestRecordDialog)
#include "tst_recorddialog.moc"
