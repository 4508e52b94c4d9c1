// The package windows of the started program on the sample school "Musterschule", reached as
// the user reaches them: "Lernmittelpakete zusammenstellen" (the standard packages 1 to 13, a
// package edited in the data dialog, the title index rebuilt on "Schließen", prices shown with
// two decimals), the package assignment (a class gets a package; the main window's pupil
// table shows it; the note on the balances on closing) and the pre-orders from the menu (a
// pupil found by name, a list of titles) and from the pupil form (the pupil loaded at once); a
// list or package that books nothing, or only part, says which titles were not pre-ordered and
// why.

#include "app/fmain.h"
#include "app/startup.h"
#include "domain/data.h"
#include "domain/qvkornalis.h"
#include "firebird/fbconnection.h"
#include "firebird/fbmodel.h"
#include "firebird/fbquery.h"
#include "firebird/fbtable.h"
#include "lending/fLMPaketDaten.h"
#include "lending/fLMPakete.h"
#include "lending/fLMZuordnung.h"
#include "lending/fVorbestellungen.h"
#include "pupils/fBenutzer.h"
#include "support/dialogscript.h"
#include "support/testsupport.h"
#include "support_app.h"
#include "support_rows.h"

#include <QtCore/QScopeGuard>
#include <QtCore/QTemporaryDir>
#include <QtCore/QTimer>
#include <QtGui/QAction>
#include <QtTest/QTest>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QTableView>
#include <QtWidgets/QTableWidget>

namespace {

// Returns the connection object held by dmData, so the checks below read from the same database
// that the program's windows write to.
kx::db::FbConnection &db()
{
    return dmData->DataBase();
}

// Reads the first value of a query, with named parameters bound from `params`. Callers convert the
// result with toInt() or toString(). Queries without parameters leave the map empty.
QVariant value(const QString &sql, const QVariantMap &params = {})
{
    return db().selectValue(sql, params);
}

// Finds a child widget by its object name and yields nullptr when no child has that name. Callers
// dereference the result without a check, so every name passed here must match a widget in the
// form.
template <class T>
T *Child(QWidget *w, const char *name)
{
    return w->findChild<T *>(QString::fromLatin1(name));
}

// Runs `steps` from the dialog's own event loop (what they open reaches the script); the
// dialog is closed when a step fails.
void InDialog(QWidget *d, const std::function<void()> &steps, const std::function<void()> &close)
{
    // A zero-delay timer with `d` as its context fires only once the dialog's own modal loop is
    // running, so anything `steps` opens is met by the script's next step. The timer is dropped if
    // `d` is gone before it fires. A failing QVERIFY returns from `steps`, and the guard still
    // runs `close`, so the dialog never stays open and blocks the test.
    QTimer::singleShot(0, d, [steps, close] {
        auto closing = qScopeGuard(close);
        steps();
    });
}

} // namespace

// One started program on the sample school serves all slots. It starts in initTestCase and ends in
// cleanupTestCase, so database changes from one slot (edited packages, assignments, pre-orders)
// are still there in the slots that run after it.
class TestPackageWindows : public QObject
{
    Q_OBJECT

    kxapptest::ProgramWithOnlySchool m_app;

    // Finds a main-window action by object name and triggers it. Each test reads its results right
    // after this call, so the action's whole handling, including every modal window the script
    // drives, has finished by the time trigger returns. A failed QVERIFY here leaves only this
    // helper; the failure is still recorded.
    void trigger(const char *action)
    {
        QAction *a = m_app->MainWindow()->findChild<QAction *>(QString::fromLatin1(action));
        QVERIFY(a);
        QVERIFY(a->isEnabled());
        a->trigger();
    }

private slots:
    // Every slot needs the running program; if start fails, QtTest skips the test functions.
    void initTestCase()
    {
        QVERIFY(m_app.start());
    }
    void cleanupTestCase() { m_app.end(); }

    // Builds the standard packages and then edits the package of the lowest grade. The expected
    // values come from Titel: `grades` counts the distinct lowest grades from 1 to 13, and after
    // "btStandard" exactly that many packages in 1..13 must carry a remark.
    void packagesFromTheMenu()
    {
        const int grades = value(QStringLiteral("SELECT COUNT(DISTINCT Jahrgang_Von) FROM Titel"
                                                " WHERE Jahrgang_Von BETWEEN 1 AND 13"))
                               .toInt();
        QVERIFY(grades > 0);
        // The lowest grade that has titles. Its package is the one chosen in the grid and edited.
        const int grade = value(QStringLiteral("SELECT MIN(Jahrgang_Von) FROM Titel WHERE Jahrgang_Von >= 1")).toInt();
        // The IDs of that grade's titles, comma-joined in ID order. For IDs 3, 7 and 12 this gives
        // "3,7,12", which is the list the data dialog must show in edTIDS.
        const QString gradeTitles =
            [&] {
                QStringList ids;
                kx::db::FbQuery q(db(), QStringLiteral("SELECT ID FROM Titel WHERE Jahrgang_Von=:g ORDER BY ID"));
                q.setParam(QStringLiteral("g"), grade);
                q.open();
                for (; !q.eof(); q.next())
                    ids << q.field(0).asString();
                return ids.join(u',');
            }();
        // The highest title ID, which is appended to the package's list in parentheses.
        const int someTitle = value(QStringLiteral("SELECT MAX(ID) FROM Titel")).toInt();

        QString heading;
        kxtest::DialogScript script;
        script.then([&](QWidget *d) {
            QVERIFY(qobject_cast<TfrmLMPakete *>(d));
            InDialog(
                d,
                [&, d] {
                    heading = d->windowTitle();
                    // Building the standard packages asks first. The scripted press "Pakete 1-13
                    // erstellen" answers that question, and only then is the grid read.
                    Child<QPushButton>(d, "btStandard")->click();
                    // the package of the lowest grade chosen in the grid, then " Pakete bearbeiten"
                    auto *grid = Child<QTableView>(d, "dgLMP");
                    int row = -1;
                    for (int r = 0; r < grid->model()->rowCount(); ++r) {
                        // Column 0 holds the package number. If several rows matched, the last one
                        // would be kept.
                        if (grid->model()->index(r, 0).data().toString() == QString::number(grade))
                            row = r;
                    }
                    QVERIFY(row >= 0);
                    // Column 1 is chosen so that a cell of the row becomes current; btBearbeiten
                    // acts on the current row.
                    grid->setCurrentIndex(grid->model()->index(row, 1));
                    Child<QPushButton>(d, "btBearbeiten")->click();
                },
                [d] { Child<QPushButton>(d, "btClose")->click(); });
        });
        script.press(QStringLiteral("Pakete 1-13 erstellen"));
        // a window opened over another one is closed from the script's own step, so that the
        // script never sees the window below between the two
        script.then([&](QWidget *d) {
            // The guard closes the data dialog even when a check below fails. Closing it returns
            // control to the package window, which then runs its own close step.
            const auto closing = qScopeGuard([d] { Child<QPushButton>(d, "btClose")->click(); });
            QVERIFY(qobject_cast<TfrmLMPaketDaten *>(d));
            QCOMPARE(Child<QLineEdit>(d, "edNr")->text(), QString::number(grade));
            QCOMPARE(Child<QLineEdit>(d, "edTIDS")->text(), gradeTitles);
            auto *kz = Child<QLineEdit>(d, "edKZ");
            // keyClicks appends, so the KZ check at the end only holds if edKZ starts empty for
            // this package.
            QTest::keyClicks(kz, QStringLiteral("Stufe %1").arg(grade));
            auto *tids = Child<QLineEdit>(d, "edTIDS");
            tids->selectAll();
            // selectAll makes the typed text replace the list. With "3,7" and a highest ID of 40
            // the field becomes "3,7,(40)". The parenthesised title is the one that must end up
            // with MV set in LMP_TID.
            QTest::keyClicks(tids, QStringLiteral("%1,(%2)").arg(gradeTitles).arg(someTitle));
            Child<QPushButton>(d, "btPost")->click();
        });
        trigger("mnuLMPakete");
        // Three dialogs are expected: the package window, the question answered by the press, and
        // the data dialog. On a mismatch, the texts of all dialogs the script saw are printed.
        QVERIFY2(script.count() == 3, qPrintable(script.texts().join(u'\n')));
        // The window title was recorded while the window was open, because the window is gone when
        // trigger returns.
        QCOMPARE(heading, QStringLiteral("Lernmittelausleihe"));
        QCOMPARE(value(QStringLiteral("SELECT COUNT(*) FROM LMP WHERE NR BETWEEN 1 AND 13 AND Bemerkung IS NOT NULL"))
                     .toInt(),
                 grades);
        // KZ must be exactly the typed text, which shows that btPost stored it.
        QCOMPARE(value(QStringLiteral("SELECT KZ FROM LMP WHERE NR=:g"), {{"g", grade}}).toString(),
                 QStringLiteral("Stufe %1").arg(grade));
        // closed with "Schließen": the title index holds the edited list, the carried-over title marked
        QCOMPARE(value(QStringLiteral("SELECT COUNT(*) FROM LMP_TID WHERE LMPaket=:g AND TID=:t AND MV"),
                       {{"g", grade}, {"t", someTitle}})
                     .toInt(),
                 1);
    }

    // The row is written directly with Money values and then read back through the package
    // window's grid, so only the display's formatting is checked.
    void packageGridShowsMoneyWithTwoDecimals()
    {
        // a fee summed from title fees typed with four decimals is stored with them
        const int nr = value(QStringLiteral("SELECT MAX(NR) FROM LMP")).toInt() + 1;
        kx::db::FbQuery ins(db(), QStringLiteral("INSERT INTO LMP (NR, KZ, TIDS, KPreis, LPreis)"
                                                 " VALUES (:nr, 'Geld', '1', :k, :l)"));
        ins.setParam(QStringLiteral("nr"), nr);
        // Money::parse takes a decimal comma. "1234,5" must appear as "1.234,50" (thousands dot,
        // two decimals), and "10,0001" must appear as "10,00", with the fourth decimal not shown.
        ins.setMoney(QStringLiteral("k"), Money::parse(QStringLiteral("1234,5")).value());
        ins.setMoney(QStringLiteral("l"), Money::parse(QStringLiteral("10,0001")).value());
        ins.exec();
        // The guard deletes the row when the test leaves, even after a failure, so later slots see
        // no extra package in the grid or in MAX(NR).
        const auto drop = qScopeGuard([nr] {
            db().execute(QStringLiteral("DELETE FROM LMP WHERE NR=:nr"), {{"nr", nr}});
        });

        QStringList shown;
        kxtest::DialogScript script;
        script.then([&](QWidget *d) {
            InDialog(
                d,
                [&, d] {
                    auto *grid = Child<QTableView>(d, "dgLMP");
                    const QAbstractItemModel *m = grid->model();
                    for (int r = 0; r < m->rowCount(); ++r) {
                        // Only the inserted row is collected, with all of its columns. The
                        // expected list therefore also fixes the grid at exactly five columns in
                        // this order.
                        if (m->index(r, 0).data().toString() != QString::number(nr))
                            continue;
                        for (int c = 0; c < m->columnCount(); ++c)
                            shown << m->index(r, c).data().toString();
                    }
                },
                [d] { Child<QPushButton>(d, "btClose")->click(); });
        });
        trigger("mnuLMPakete");
        QCOMPARE(shown, (QStringList{QString::number(nr), QStringLiteral("Geld"), QStringLiteral("1"),
                                     QStringLiteral("1.234,50"), QStringLiteral("10,00")}));
    }

    // Assigns package 6 to class 5b through the assignment window, then checks the stored result,
    // the message texts and the main window's pupil table.
    void assignmentFromTheMenu()
    {
        const QString klasse = QStringLiteral("5b");
        const int inClass = value(QStringLiteral("SELECT COUNT(*) FROM Benutzer WHERE Klasse=:k"), {{"k", klasse}}).toInt();
        // Pupils outside 5b that already have package 6, counted first so the check afterwards
        // proves that only the chosen class was changed.
        const int otherBefore =
            value(QStringLiteral("SELECT COUNT(*) FROM Benutzer WHERE Lernmittelpaket=6 AND Klasse<>:k"), {{"k", klasse}})
                .toInt();
        QVERIFY(inClass > 0);
        // The lowest pupil ID in the class is looked up afterwards in the main window's pupil
        // table.
        const int pupil = value(QStringLiteral("SELECT MIN(ID) FROM Benutzer WHERE Klasse=:k"), {{"k", klasse}}).toInt();
        // The expected fee label: package 6's LPreis, formatted by asMoney().toString() and
        // followed by " €".
        const QString fee = QStringLiteral("%1 €").arg(
            kx::db::FbValue(value(QStringLiteral("SELECT LPreis FROM LMP WHERE NR=6"))).asMoney().toString());

        QString shownFee;
        kxtest::DialogScript script;
        script.then([&](QWidget *d) {
            QVERIFY(qobject_cast<TfrmLMZuordnung *>(d));
            InDialog(
                d,
                [&, d] {
                    auto *cb = Child<QComboBox>(d, "cbKlasse");
                    // The window opens with all classes selected, and the class is chosen from
                    // that state.
                    QCOMPARE(cb->currentText(), QStringLiteral("<Alle>"));
                    cb->setCurrentIndex(cb->findText(klasse));
                    auto *paket = Child<QLineEdit>(d, "eLMPaket");
                    paket->selectAll();
                    // selectAll lets "6" replace whatever package number the field held before.
                    QTest::keyClicks(paket, QStringLiteral("6"));
                    // The fee amount field stays hidden. The label shows the package's fee
                    // instead, and the database check after the run expects LMA_Entgelt to be
                    // null.
                    QVERIFY(!Child<QLineEdit>(d, "eEntgeltbetrag")->isVisible());
                    shownFee = Child<QLabel>(d, "lbBetrag")->text();
                    Child<QPushButton>(d, "btAusfuehren")->click();
                },
                [d] { Child<QPushButton>(d, "btClose")->click(); });
        });
        // The three presses answer, in order, the confirmation of the run, the result message and
        // the note on the balances.
        script.press(QStringLiteral("LM-Zuordnung ausführen"));
        script.press(QStringLiteral("OK"));
        script.press(QStringLiteral("OK"));
        trigger("mnuLMZuordnung");
        // Four dialogs are expected: the assignment window plus the three answered by the presses.
        QVERIFY2(script.count() == 4, qPrintable(script.texts().join(u'\n')));
        // Index 2 is the result message. For a class of 28 pupils it must say "28 Schüler wurden
        // geändert."
        QVERIFY2(script.text(2).contains(QStringLiteral("Zuordnung der Lernmittelpakete wurde durchgeführt.")) &&
                     script.text(2).contains(QStringLiteral("%1 Schüler wurden geändert.").arg(inClass)),
                 qPrintable(script.text(2)));
        // Index 3 is the note on the balances that appears on closing.
        QVERIFY2(script.text(3).contains(QStringLiteral("Hinweis zum Lernmittelkonto")), qPrintable(script.text(3)));
        QCOMPARE(shownFee, fee);
        // Every pupil of the class has package 6 and no fee stored.
        QCOMPARE(value(QStringLiteral("SELECT COUNT(*) FROM Benutzer WHERE Klasse=:k AND Lernmittelpaket=6"
                                      " AND LMA_Entgelt IS NULL"),
                       {{"k", klasse}})
                     .toInt(),
                 inClass);
        QCOMPARE(value(QStringLiteral("SELECT COUNT(*) FROM Benutzer WHERE Lernmittelpaket=6 AND Klasse<>:k"),
                       {{"k", klasse}})
                     .toInt(),
                 otherBefore);
        // the main window's pupil table shows it
        QVERIFY(dmData->tbBenutzer->locateKey(pupil));
        // The field is read straight after locating the pupil, with no reload, so the run must
        // have refreshed the table that the main window's grid shows.
        QCOMPARE(dmData->tbBenutzer->field(QStringLiteral("Lernmittelpaket")).asInt(), 6);
    }

    // Pre-orders are made for one known pupil, first through the menu window and then through the
    // pupil form. The counts from both passes add up.
    void preOrdersFromTheMenuAndThePupilForm()
    {
        const int pupil = value(QStringLiteral("SELECT MIN(ID) FROM Benutzer WHERE Name='Wagner' AND Vorname='Pia'")).toInt();
        QVERIFY(pupil > 0);
        // The first four characters of the school year, compared as an integer with
        // Vorbestellungen.Schuljahr.
        const QString year = LendingParams->LMASchuljahr.left(4);
        // The first three titles that are lent ('A') at a price above zero. The menu pass books
        // two of them and the form pass books the third.
        const QList<int> lent = [] {
            QList<int> ids;
            kx::db::FbQuery q(db(), QStringLiteral("SELECT FIRST 3 ID FROM Titel WHERE Beschaffungsart='A'"
                                                   " AND Verleihpreis > 0 ORDER BY ID"));
            q.open();
            for (; !q.eof(); q.next())
                ids << q.field(0).asInt();
            return ids;
        }();
        QCOMPARE(lent.size(), 3);
        // Earlier pre-orders of the pupil are removed, so the counts start at zero and no title is
        // reported as already pre-ordered.
        db().execute(QStringLiteral("DELETE FROM Vorbestellungen WHERE PID=:p"), {{"p", pupil}});

        QString pupilLine;
        int rows = -1;
        {
        kxtest::DialogScript script;
        script.then([&](QWidget *d) {
            QVERIFY(qobject_cast<TfrmVorbestellungen *>(d));
            InDialog(
                d,
                [&, d] {
                    QCOMPARE(Child<QLabel>(d, "lbTitel")->text(),
                             QStringLiteral("Vorbestellungen für Lernmittelausleihe ") + LendingParams->LMASchuljahr);
                    auto *search = Child<QLineEdit>(d, "edSuchName");
                    // Typing the name fills the hit table. The row with the pupil's ID is made
                    // current, and Return in the search field loads that pupil.
                    QTest::keyClicks(search, QStringLiteral("Wagner"));
                    auto *hits = Child<QTableWidget>(d, "dgBenutzer");
                    for (int r = 0; r < hits->rowCount(); ++r) {
                        if (hits->item(r, 0)->text() == QString::number(pupil))
                            hits->setCurrentCell(r, 0);
                    }
                    // The pupil line is read after Return; it must begin with the name, two spaces
                    // and the class.
                    QTest::keyClick(search, Qt::Key_Return);
                    pupilLine = Child<QLabel>(d, "lbBenutzer")->text();
                    auto *title = Child<QLineEdit>(d, "edBuchNr");
                    // Both IDs go in one comma-separated entry, for example "12,15", and must
                    // yield two rows.
                    QTest::keyClicks(title, QStringLiteral("%1,%2").arg(lent[0]).arg(lent[1]));
                    QTest::keyClick(title, Qt::Key_Return);
                    rows = Child<QTableWidget>(d, "sgDaten")->rowCount();
                },
                [d] { Child<QPushButton>(d, "btClose")->click(); });
        });
        trigger("mnuVorbestellungen");
        // A count of one means that no message appeared while the two titles were booked.
        QVERIFY2(script.count() == 1, qPrintable(script.texts().join(u'\n')));
        }
        QVERIFY2(pupilLine.startsWith(QStringLiteral("Wagner, Pia  5a")), qPrintable(pupilLine));
        QCOMPARE(rows, 2);
        QCOMPARE(value(QStringLiteral("SELECT COUNT(*) FROM Vorbestellungen WHERE PID=:p AND Schuljahr=:y"),
                       {{"p", pupil}, {"y", year.toInt()}})
                     .toInt(),
                 2);

        // from the pupil form: the pupil is there at once, a title typed, shown and booked with Space
        QVERIFY(dmData->tbBenutzer->locateKey(pupil));
        QStringList seen;
        kxtest::DialogScript form;
        form.then([&](QWidget *d) {
            // The pupil form opens the pre-order window from btVorbestellung, and that window
            // becomes the script's second step. The pupil form is closed with btSchliessen after
            // that step returns.
            QVERIFY(qobject_cast<TfrmBenutzer *>(d));
            InDialog(
                d, [d] { Child<QPushButton>(d, "btVorbestellung")->click(); },
                [d] { Child<QPushButton>(d, "btSchliessen")->click(); });
        });
        form.then([&](QWidget *d) {
            // As in the package test, the window opened on top is closed from within this step.
            const auto closing = qScopeGuard([d] { Child<QPushButton>(d, "btClose")->click(); });
            QVERIFY(qobject_cast<TfrmVorbestellungen *>(d));
            // A hidden search field shows that the pupil was handed over, and edBenutzerNr must
            // already hold the pupil's ID.
            QVERIFY(!Child<QLineEdit>(d, "edSuchName")->isVisible());
            seen << Child<QLineEdit>(d, "edBenutzerNr")->text()
                 << QString::number(Child<QTableWidget>(d, "sgDaten")->rowCount());
            // a third title: Enter shows it, Space books it
            auto *title = Child<QLineEdit>(d, "edBuchNr");
            QTest::keyClicks(title, QString::number(lent[2]));
            QTest::keyClick(title, Qt::Key_Return);
            // section(.., 1) takes everything after the first double space. The result equals the
            // title only if the label holds one such separator.
            seen << Child<QLabel>(d, "lbTitle")->text().section(QStringLiteral("  "), 1);
            // Return only shows the title; Space books it, which raises the rows from two to
            // three.
            QTest::keyClick(title, Qt::Key_Space);
            seen << QString::number(Child<QTableWidget>(d, "sgDaten")->rowCount());
        });
        trigger("acBenutzer");
        // The two expected dialogs are the pupil form and the pre-order window.
        QVERIFY2(form.count() == 2, qPrintable(form.texts().join(u'\n')));
        const QString thirdTitle = value(QStringLiteral("SELECT Titel FROM Titel WHERE ID=:t"), {{"t", lent[2]}}).toString();
        QCOMPARE(seen, (QStringList{QString::number(pupil), QStringLiteral("2"), thirdTitle, QStringLiteral("3")}));
        QCOMPARE(value(QStringLiteral("SELECT COUNT(*) FROM Vorbestellungen WHERE PID=:p AND Schuljahr=:y"),
                       {{"p", pupil}, {"y", year.toInt()}})
                     .toInt(),
                 3);
    }

    // One pre-order window runs every case below in order, so the rows carry over from case to
    // case, and each message is checked against its case.
    void preOrderListsSayWhatWasNotBooked()
    {
        // The highest pupil ID outside '<AB>' and not named Wagner, which keeps this pupil apart
        // from the previous slot's pupil.
        const int pupil =
            value(QStringLiteral("SELECT MAX(ID) FROM Benutzer WHERE Klasse<>'<AB>' AND Name<>'Wagner'"))
                .toInt();
        QVERIFY(pupil > 0);
        const int year = LendingParams->LMASchuljahr.left(4).toInt();
        const auto firstOfKind = [](const char *kind) {
            return value(QStringLiteral("SELECT MIN(ID) FROM Titel WHERE Beschaffungsart=:k"),
                         {{"k", QString::fromLatin1(kind)}})
                .toInt();
        };
        const int lent = firstOfKind("A");
        const int bought = firstOfKind("K");
        // the sample school has no consumable ("Z"): one is added
        const int consumed = kxrows::title(QStringLiteral("Arbeitsheft zum Verbrauch"))
                                 .set(QStringLiteral("Beschaffungsart"), "Z")
                                 .insert(db());
        QVERIFY(lent > 0 && bought > 0 && consumed > 0);
        // Taken after the consumable was added, so both this ID and the next one name no title.
        const int missing = value(QStringLiteral("SELECT MAX(ID) FROM Titel")).toInt() + 1;
        // The pupil's earlier pre-orders are removed, so the rows start at zero.
        db().execute(QStringLiteral("DELETE FROM Vorbestellungen WHERE PID=:p"), {{"p", pupil}});

        // the input (a typed list, or empty for the package button with an empty package field),
        // then what the window shows: the confirmation and the pupil's pre-orders
        struct Case
        {
            // The typed title list; empty means the package button with the package field emptied.
            QString input;
            // Whether the confirmation label lbOK is visible after the case.
            bool confirmed;
            // The window's rows after the case, counted over all cases so far.
            int rows;
            QStringList said; // lines of the message, empty: no message
        };
        const QString notLent =
            QStringLiteral(" (vorbestellt werden nur Titel der Beschaffungsart A=Ausleihe)");
        // The traces run as follows. Two missing IDs book nothing. K and Z are both refused. Lent
        // plus bought books one title and names the K title. The lent title twice is already
        // booked from the case before, so the rows stay at 1. An empty package field asks for a
        // number.
        const QList<Case> cases{
            {QStringLiteral("%1,%2").arg(missing).arg(missing + 1),
             false,
             0,
             {QStringLiteral("Titel %1: Einen Titel mit dieser Nummer gibt es nicht.").arg(missing),
              QStringLiteral("Titel %1: Einen Titel mit dieser Nummer gibt es nicht.").arg(missing + 1)}},
            {QStringLiteral("%1,%2").arg(bought).arg(consumed),
             false,
             0,
             {QStringLiteral("Titel %1: Beschaffungsart \"K\"").arg(bought) + notLent,
              QStringLiteral("Titel %1: Beschaffungsart \"Z\"").arg(consumed) + notLent}},
            {QStringLiteral("%1,%2").arg(lent).arg(bought),
             true,
             1,
             {QStringLiteral("1 Titel vorbestellt."),
              QStringLiteral("Titel %1: Beschaffungsart \"K\"").arg(bought) + notLent}},
            {QStringLiteral("%1,%1").arg(lent),
             false,
             1,
             {QStringLiteral("Titel %1: ist bereits vorbestellt.").arg(lent)}},
            {QString(), false, 1, {QStringLiteral("Bitte geben Sie die Nummer eines Lernmittelpakets ein.")}},
        };

        QList<bool> confirmed;
        QList<int> rows;
        kxtest::DialogScript script;
        script.then([&](QWidget *d) {
            QVERIFY(qobject_cast<TfrmVorbestellungen *>(d));
            InDialog(
                d,
                [&, d] {
                    auto *nr = Child<QLineEdit>(d, "edBenutzerNr");
                    QTest::keyClicks(nr, QString::number(pupil));
                    QTest::keyClick(nr, Qt::Key_Return);
                    auto *title = Child<QLineEdit>(d, "edBuchNr");
                    for (const Case &c : cases) {
                        // The package path empties the pupil's package field and presses btLMPaket
                        // instead of typing titles.
                        if (c.input.isEmpty()) {
                            auto *paket = Child<QLineEdit>(d, "eLMPaketNr"); // the pupil's package emptied
                            paket->selectAll();
                            QTest::keyClick(paket, Qt::Key_Backspace);
                            Child<QPushButton>(d, "btLMPaket")->click();
                        } else {
                            // selectAll makes each case replace the previous case's input.
                            title->selectAll();
                            QTest::keyClicks(title, c.input);
                            QTest::keyClick(title, Qt::Key_Return);
                        }
                        confirmed << Child<QLabel>(d, "lbOK")->isVisible();
                        rows << Child<QTableWidget>(d, "sgDaten")->rowCount();
                    }
                },
                [d] { Child<QPushButton>(d, "btClose")->click(); });
        });
        // One accept step for each case that has a message. Every case here has one, so the script
        // holds six steps.
        for (const Case &c : cases) {
            if (!c.said.isEmpty())
                script.then([](QWidget *w) { qobject_cast<QDialog *>(w)->accept(); });
        }
        trigger("mnuVorbestellungen");
        QCOMPARE(rows.size(), cases.size());
        // Step 0 is the pre-order window itself, so the messages follow at indexes 1 and up, in
        // case order.
        int shown = 1;
        for (int i = 0; i < cases.size(); ++i) {
            const Case &c = cases.at(i);
            QVERIFY2(confirmed.at(i) == c.confirmed, qPrintable(c.input));
            QVERIFY2(rows.at(i) == c.rows, qPrintable(c.input));
            if (c.said.isEmpty())
                continue;
            const QString text = script.text(shown++);
            for (const QString &line : c.said)
                QVERIFY2(text.contains(line), qPrintable(c.input + u'\n' + text));
            // "Es wurde kein Titel vorbestellt." must appear exactly when nothing was confirmed.
            // For example, the lent-plus-bought case must not contain it.
            QVERIFY2(text.contains(QStringLiteral("Es wurde kein Titel vorbestellt.")) == !c.confirmed,
                     qPrintable(text));
        }
        // The equality shows that no dialog appeared beyond the messages that were checked.
        QCOMPARE(script.count(), shown);
        // The lent title is booked once, even though it was typed in two cases.
        QCOMPARE(value(QStringLiteral(
                           "SELECT COUNT(*) FROM Vorbestellungen WHERE PID=:p AND Schuljahr=:y AND TID=:t"),
                       {{"p", pupil}, {"y", year}, {"t", lent}})
                     .toInt(),
                 1);
        // Only that one pre-order exists for the pupil; no refused title was stored.
        QCOMPARE(value(QStringLiteral("SELECT COUNT(*) FROM Vorbestellungen WHERE PID=:p"), {{"p", pupil}})
                     .toInt(),
                 1);
    }
};

QTEST_MAIN(TestPackageWindows)
#include "tst_packagewindows.moc"
