// The catalogue tools in the started program on the sample school "Musterschule", each reached
// from the main window's menu (or the title data sheet) and used as a librarian does at the end
// of a school year: retiring copies by scanned barcode and by number, retiring a range in the
// deletion window, a new order with a line and its receipt as a stock addition, printing the
// order form (the lending school year stays), the needs of the coming year turned into an
// order, the title sheet's copy, merge, "Alle" and labels, and the titles exported to
// "LM_Titel.dbf", read back through the dBase import, and pasted as a table twice. With
// KX_KEEP_REPORT_OUTPUT set to a folder, a picture of every window is saved there.

#include "app/fmain.h"
#include "app/startup.h"
#include "catalog/fDatenblatt.h"
#include "catalog/fImportTitelDBase.h"
#include "catalog/fImportTitelTabelle.h"
#include "catalog/fLMAusmusterung.h"
#include "catalog/fLMBedarf.h"
#include "catalog/fLMBestellung.h"
#include "catalog/fLernmittelLoeschen.h"
#include "domain/data.h"
#include "domain/qveinstellungen.h"
#include "domain/qvkornalis.h"
#include "domain/qvprog.h"
#include "firebird/fbconnection.h"
#include "firebird/fbtable.h"
#include "support/dialogscript.h"
#include "support/testsupport.h"
#include "support_app.h"
#include "support_rows.h"
#include "reports/engine/reportspool.h"
#include "reports/fQVPreviewFR.h"

#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtCore/QTemporaryDir>
#include <QtGui/QAction>
#include <QtGui/QClipboard>
#include <QtGui/QGuiApplication>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QInputDialog>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QListWidget>
#include <QtWidgets/QMenu>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QTabWidget>
#include <QtWidgets/QTableWidget>
#include <QtWidgets/QToolButton>
#include <QtWidgets/QTreeWidget>

namespace {

// Looks a control up by object name and stops the whole run with qFatal when it is missing, so a
// renamed control ends the tests with its name printed rather than with a null pointer used in a
// later step.
template <typename T> T *child(QWidget *w, const QString &name)
{
    // findChild searches every descendant, not only direct children, so controls placed inside
    // panels, tab pages or group boxes are found too.
    T *c = w->findChild<T *>(name);
    if (!c)
        qFatal("no control %s", qPrintable(name));
    return c;
}

// Clicks the button once the dialog script's step has returned (it opens a dialog of its own).
void pressLater(QWidget *dialog, const QString &name)
{
    // The button is looked up now, while the step is still running, so a missing button aborts at
    // once; only the click itself waits for the event loop.
    QMetaObject::invokeMethod(child<QPushButton>(dialog, name), &QPushButton::click, Qt::QueuedConnection);
}

// Triggers the menu item of a window once the step has returned.
void triggerLater(QWidget *dialog, const QString &name)
{
    // The action is resolved here, before the step returns, so a missing name aborts while the
    // current window is still the one named in the message.
    QAction *a = dialog->findChild<QAction *>(name);
    if (!a)
        qFatal("no action %s", qPrintable(name));
    // Queued like pressLater, so the window or message the action opens appears after the step has
    // handed control back.
    QMetaObject::invokeMethod(a, &QAction::trigger, Qt::QueuedConnection);
}

// Saves a picture of a window only when KX_KEEP_REPORT_OUTPUT is set; the file is "<name>.png" in
// that folder.
void keepPicture(QWidget *w, const QString &name)
{
    // An unset variable reads as an empty string, so unset and set-but-empty both skip the
    // picture.
    const QString keep = qEnvironmentVariable("KX_KEEP_REPORT_OUTPUT");
    if (!keep.isEmpty())
        w->grab().save(QDir(keep).filePath(name + QStringLiteral(".png")));
}

// All SQL in the tests below runs on the connection the program's own windows use, so the checks
// read the rows those windows wrote.
kx::db::FbConnection &db()
{
    return dmData->DataBase();
}

// Returns the single value of a query; named parameters come from the map, which defaults to empty
// for queries without any.
QVariant value(const QString &sql, const QVariantMap &p = {})
{
    return db().selectValue(sql, p);
}

// Reads the one-letter status of a copy. The tests use 'V' to pick available copies and 'L' to
// pick lent ones, and expect 'A' after a copy is retired.
QString statusOf(int copy)
{
    return value(QStringLiteral("SELECT Status FROM Bestand WHERE ID=:c"), {{QStringLiteral("c"), copy}}).toString();
}

} // namespace

// One program is started for all test functions and they share its database, so each function's
// changes are still there for the ones after it; Qt runs the private slots in the order they are
// declared.
class TestCatalogTools : public QObject
{
    Q_OBJECT

    kxapptest::ProgramWithOnlySchool m_app;
    // Holds the exported dBase file; QTemporaryDir removes the folder when the test object is
    // destroyed.
    QTemporaryDir m_files;
    // Set in initTestCase once the program runs and cleared before it ends.
    TfrmMain *m_win = nullptr;

    QAction *action(const QString &name) const { return m_win->findChild<QAction *>(name); }

    // The condition is appended to the query as raw SQL. MIN over no matching rows yields NULL,
    // which toInt turns into 0.
    int firstCopy(const QString &where)
    {
        return value(QStringLiteral("SELECT MIN(ID) FROM Bestand WHERE ") + where).toInt();
    }

private slots:
    void initTestCase()
    {
        // Checked first so a failed temporary folder stops the run before the program starts.
        QVERIFY(m_files.isValid());
        // The main window is taken only after start() succeeded.
        QVERIFY(m_app.start());
        m_win = m_app->MainWindow();
        // Every expectation below, such as the prices and the closed sample order, assumes the
        // sample school's data.
        QCOMPARE(ProgEnv->FAFileName, QStringLiteral("Musterschule"));
    }

    void cleanupTestCase()
    {
        // Cleared first because the window belongs to the program that end() shuts down.
        m_win = nullptr;
        m_app.end();
    }

    void init()
    {
        // init runs before each test function; this check stops a function early if an earlier one
        // left the data module without an open database.
        QVERIFY(dmData && dmData->State().open);
        // Reset before every function so none depends on what an earlier one left in this setting.
        ProgEnv->SetPWAdmin(QString());
    }

    // "Lernmittel Abgang...": a scanned copy barcode of the school is retired at once; a lent
    // copy typed by number and Space is refused with the reason, and the input is emptied.
    void retireWindow()
    {
        // The lowest available copy becomes the scanned one; MIN keeps the choice the same from
        // run to run.
        const int available = firstCopy(QStringLiteral("Status='V'"));
        // The lowest lent copy is the one that must be refused.
        const int lent = firstCopy(QStringLiteral("Status='L'"));
        // The barcode text of the available copy, typed in as a scanner would send it.
        const QString barcode = LendingParams->LMIDToBarcodeStr(available);
        // Filled inside the steps and compared only after trigger() returns, since a failed
        // QVERIFY inside a lambda only leaves that lambda.
        QString header, zustand, afterRefusal;
        kxtest::DialogScript dialogs;
        dialogs
            .then([&](QWidget *d) {
                QVERIFY(qobject_cast<TfrmLMAusmusterung *>(d));
                zustand = child<QComboBox>(d, QStringLiteral("cbZustand"))->currentText();
                auto *input = child<QLineEdit>(d, QStringLiteral("eLernmittelID"));
                QTest::keyClicks(input, barcode);
                QTest::keyClick(input, Qt::Key_Return); // the scanner's Enter: retired at once
                // Read right after the Return, when the header names the copy just retired.
                header = child<QLabel>(d, QStringLiteral("lbHeader"))->text();
                QTest::keyClicks(input, QString::number(lent));
                QTest::keyClick(input, Qt::Key_A); // no digit: the input is emptied
                QVERIFY(input->text().isEmpty());
                // Typed again after the input was emptied, this time to be sent with Space.
                QTest::keyClicks(input, QString::number(lent));
                keepPicture(d, QStringLiteral("lernmittel-abgang"));
                // Space is queued so the refusal message opens after this step returns; the
                // script's press("OK") step answers it.
                QMetaObject::invokeMethod(
                    input, [input] { QTest::keyClick(input, Qt::Key_Space); }, Qt::QueuedConnection);
            })
            .press(QStringLiteral("OK"))
            .then([&](QWidget *d) {
                // The header and the input are joined with "|" so one comparison covers both the
                // error text and the emptied input.
                afterRefusal = child<QLabel>(d, QStringLiteral("lbHeader"))->text() + u'|' +
                               child<QLineEdit>(d, QStringLiteral("eLernmittelID"))->text();
                child<QPushButton>(d, QStringLiteral("btClose"))->click();
            });
        action(QStringLiteral("mnuLMAusmustern"))->trigger();
        // Three steps are chained: the window, the refusal message, and the window again after it.
        QCOMPARE(dialogs.count(), 3);
        QCOMPARE(zustand, QStringLiteral("S=Schaden"));
        QCOMPARE(header, QStringLiteral("Abgang LM %1").arg(available));
        QCOMPARE(statusOf(available), QStringLiteral("A"));
        // text(1) is the second step's dialog, the refusal message.
        QVERIFY2(dialogs.text(1).contains(QStringLiteral("Lernmittel %1 ist zur Zeit ausgeliehen. Bitte zunächst Rückgabe "
                                                         "verbuchen.")
                                              .arg(lent)),
                 qPrintable(dialogs.text(1)));
        // The two spaces are part of the expected header, and nothing after "|" means the input
        // was emptied.
        QCOMPARE(afterRefusal, QStringLiteral("Fehler LM  %1|").arg(lent));
        // The refusal left the lent copy's status untouched.
        QCOMPARE(statusOf(lent), QStringLiteral("L"));
    }

    // "Lernmittel löschen / ausmustern..." on the current title: a range of its copies retired
    // after the question; the report counts them; the lent ones stay; the title is recounted.
    void deletionWindowRetiresARange()
    {
        // The lowest title that still has at least two available copies; FIRST 1 is Firebird's row
        // limit.
        const int tid = value(QStringLiteral("SELECT FIRST 1 TitelID FROM Bestand WHERE Status='V' GROUP BY TitelID "
                                             "HAVING COUNT(*) >= 2 ORDER BY TitelID"))
                            .toInt();
        // Made the current title because the window opens on the current title.
        QVERIFY(dmData->tbTitel->locateKey(tid));
        const QVariantMap t{{QStringLiteral("t"), tid}};
        // The range runs from the title's lowest to its highest copy ID whatever the status, so
        // lent copies fall inside it and must be skipped.
        const int from = value(QStringLiteral("SELECT MIN(ID) FROM Bestand WHERE TitelID=:t"), t).toInt();
        const int to = value(QStringLiteral("SELECT MAX(ID) FROM Bestand WHERE TitelID=:t"), t).toInt();
        // Only available copies count as retired in the report.
        const int expected =
            value(QStringLiteral("SELECT COUNT(*) FROM Bestand WHERE TitelID=:t AND Status='V'"), t).toInt();
        // After retiring, the stored count must equal the lent copies; for example 3 available and
        // 1 lent give "3 Exemplare ausgemustert" and ANZ_Bestand 1.
        const int lent = value(QStringLiteral("SELECT COUNT(*) FROM Bestand WHERE TitelID=:t AND Status='L'"), t).toInt();
        QString label, choice;
        kxtest::DialogScript dialogs;
        dialogs
            .then([&](QWidget *d) {
                QVERIFY(qobject_cast<TfrmLernmittelLoeschen *>(d));
                // The window's title is the school's name, as checked in initTestCase.
                QCOMPARE(d->windowTitle(), QStringLiteral("Musterschule"));
                label = child<QLabel>(d, QStringLiteral("lbTitelLoeschen"))->text();
                choice = child<QComboBox>(d, QStringLiteral("cbAuswahlTID"))->currentText();
                QTest::keyClicks(child<QLineEdit>(d, QStringLiteral("eLMNrVon")), QString::number(from));
                QTest::keyClicks(child<QLineEdit>(d, QStringLiteral("eLMNrBis")), QString::number(to));
                keepPicture(d, QStringLiteral("lernmittel-loeschen"));
                // Opens the question answered by "Exemplare ausmustern"; then the report is closed
                // with OK and the window with btClose.
                pressLater(d, QStringLiteral("btBereichAusmustern"));
            })
            .press(QStringLiteral("Exemplare ausmustern"))
            .press(QStringLiteral("OK"))
            .then([](QWidget *d) { child<QPushButton>(d, QStringLiteral("btClose"))->click(); });
        action(QStringLiteral("mnuDeleteTitel"))->trigger();
        QCOMPARE(dialogs.count(), 4);
        QCOMPARE(label, QStringLiteral("Lernmitteltitel löschen (TID %1)").arg(tid));
        QCOMPARE(choice, QString::number(tid));
        // text(1) is the question and names both range ends and the title.
        QVERIFY2(dialogs.text(1).contains(QStringLiteral("Lernmittel-Nr: %1 - %2<br>Titel:   TID %3").arg(from).arg(to).arg(tid)),
                 qPrintable(dialogs.text(1)));
        QVERIFY2(dialogs.text(2).contains(QStringLiteral("%1 Exemplare ausgemustert").arg(expected)),
                 qPrintable(dialogs.text(2)));
        QCOMPARE(value(QStringLiteral("SELECT COUNT(*) FROM Bestand WHERE TitelID=:t AND Status='V'"), t).toInt(), 0);
        QCOMPARE(value(QStringLiteral("SELECT ANZ_Bestand FROM Titel WHERE ID=:t"), t).toInt(), lent);
        // Checks the title table the program holds in memory, not only the database row.
        QCOMPARE(dmData->tbTitel->field(QStringLiteral("ANZ_Bestand")).asInt(), lent); // the grid shows it
    }

    // "Bereich ausmustern" with both number fields left empty takes every available copy of the
    // title: the question says so instead of naming a copy number -1, and every available copy
    // is retired after it; the lent ones stay.
    void deletionWindowWithoutNumbersAsksForEveryAvailableCopy()
    {
        // Sorted descending here; the title used by the previous function no longer has available
        // copies, so it cannot be picked again.
        const int tid =
            value(QStringLiteral("SELECT FIRST 1 TitelID FROM Bestand WHERE Status='V' GROUP BY TitelID "
                                 "HAVING COUNT(*) >= 2 ORDER BY TitelID DESC"))
                .toInt();
        QVERIFY(dmData->tbTitel->locateKey(tid));
        const QVariantMap t{{QStringLiteral("t"), tid}};
        const int available =
            value(QStringLiteral("SELECT COUNT(*) FROM Bestand WHERE TitelID=:t AND Status='V'"), t).toInt();
        const int lent =
            value(QStringLiteral("SELECT COUNT(*) FROM Bestand WHERE TitelID=:t AND Status='L'"), t).toInt();
        kxtest::DialogScript dialogs;
        dialogs
            .then([&](QWidget *d) {
                // Both number fields start empty when the window opens, which is the case this
                // function covers.
                QVERIFY(child<QLineEdit>(d, QStringLiteral("eLMNrVon"))->text().isEmpty());
                QVERIFY(child<QLineEdit>(d, QStringLiteral("eLMNrBis"))->text().isEmpty());
                pressLater(d, QStringLiteral("btBereichAusmustern"));
            })
            .press(QStringLiteral("Exemplare ausmustern"))
            .press(QStringLiteral("OK"))
            .then([](QWidget *d) { child<QPushButton>(d, QStringLiteral("btClose"))->click(); });
        action(QStringLiteral("mnuDeleteTitel"))->trigger();
        QCOMPARE(dialogs.count(), 4);
        QVERIFY2(dialogs.text(1).contains(
                     QStringLiteral("<B>Alle verfügbaren Exemplare<br>Titel:   TID %1</B>").arg(tid)),
                 qPrintable(dialogs.text(1)));
        // text(1) is the question; it must not show "-1" anywhere.
        QVERIFY2(!dialogs.text(1).contains(QStringLiteral("-1")), qPrintable(dialogs.text(1)));
        // The report's count equals every available copy counted before.
        QVERIFY2(dialogs.text(2).contains(QStringLiteral("%1 Exemplare ausgemustert").arg(available)),
                 qPrintable(dialogs.text(2)));
        QCOMPARE(
            value(QStringLiteral("SELECT COUNT(*) FROM Bestand WHERE TitelID=:t AND Status='V'"), t).toInt(),
            0);
        QCOMPARE(
            value(QStringLiteral("SELECT COUNT(*) FROM Bestand WHERE TitelID=:t AND Status='L'"), t).toInt(),
            lent);
    }

    // "Lernmittel Bestellung...": the closed sample order shows no add area; a new order gets
    // the next number, a title line, and its receipt through the stock addition (preset with
    // the open quantity) books on that line; printing the order form leaves the lending school
    // year as it was.
    void orderAndReceipt()
    {
        // The in-memory lending year and the stored setting are both kept to show that printing
        // the order form changes neither.
        const QString lendingYear = LendingParams->LMASchuljahr;
        const QVariant storedYear = value(QStringLiteral("SELECT VS FROM Einstellungen WHERE Kategorie='Kornalis' AND "
                                                         "Name='Schuljahr'"));
        // A fixed sample title; the expected sum of 149,75 is 5 copies at its price of 29,95.
        const int tid = 2;
        const QVariantMap t{{QStringLiteral("t"), tid}};
        const int stockBefore = value(QStringLiteral("SELECT ANZ_Bestand FROM Titel WHERE ID=:t"), t).toInt();
        // The window opens on the newest order, which in the sample data is closed.
        const int lastOrder = value(QStringLiteral("SELECT MAX(ID) FROM LMBestellungen")).toInt();
        // Starts true so the check fails if the first step never runs.
        bool addAreaOfClosedOrder = true;
        int formPages = 0;
        // Both start false so they prove something only if the step reached them.
        bool closing = false, reopening = false;
        QString heading, newHeading, zugang, preset, sum;
        kxtest::DialogScript dialogs;
        dialogs
            .then([&](QWidget *d) {
                QVERIFY(qobject_cast<TfrmLMBestellung *>(d));
                heading = child<QLabel>(d, QStringLiteral("lbHeader"))->text();
                addAreaOfClosedOrder = child<QWidget>(d, QStringLiteral("pnHinzufuegen"))->isVisible();
                // Leads to the "Bestellung anlegen" question and then the confirmation naming the
                // new order number.
                pressLater(d, QStringLiteral("btNeu"));
            })
            .press(QStringLiteral("Bestellung anlegen"))
            .press(QStringLiteral("OK"))
            .then([&](QWidget *d) {
                newHeading = child<QLabel>(d, QStringLiteral("lbHeader"))->text();
                // A line for the title with quantity 5; after btHinzufuegen the grid must hold
                // exactly that one line.
                QTest::keyClicks(child<QLineEdit>(d, QStringLiteral("eTID")), QString::number(tid));
                QTest::keyClicks(child<QLineEdit>(d, QStringLiteral("eAnzahl")), QStringLiteral("5"));
                child<QPushButton>(d, QStringLiteral("btHinzufuegen"))->click();
                auto *lines = child<QTableWidget>(d, QStringLiteral("sgBestelldaten"));
                QCOMPARE(lines->rowCount(), 1);
                sum = child<QLabel>(d, QStringLiteral("lbSumme"))->text();
                // closing the order hides the add area and the receipt; reopening shows them
                auto *closed = child<QCheckBox>(d, QStringLiteral("cbME"));
                // The first click closes the order and the second reopens it, leaving the order
                // open for the receipt.
                closed->click();
                closing = !child<QWidget>(d, QStringLiteral("pnHinzufuegen"))->isVisible() &&
                          !child<QPushButton>(d, QStringLiteral("btZugang"))->isVisible();
                closed->click();
                reopening = child<QWidget>(d, QStringLiteral("pnHinzufuegen"))->isVisible() &&
                            child<QPushButton>(d, QStringLiteral("btZugang"))->isVisible();
                // The new line is selected before the receipt is opened.
                lines->selectRow(0);
                keepPicture(d, QStringLiteral("lernmittel-bestellung"));
                // Opens the stock addition window, the next step, where the quantity is read.
                pressLater(d, QStringLiteral("btZugang"));
            })
            .then([&](QWidget *d) {
                preset = child<QLineEdit>(d, QStringLiteral("eAnzahl"))->text();
                // Books the receipt, confirmed with "Lernmittel aufnehmen".
                pressLater(d, QStringLiteral("btZugang"));
            })
            .press(QStringLiteral("Lernmittel aufnehmen"))
            .then([&](QWidget *d) {
                // Column 7 of the order line shows the quantity received.
                zugang = child<QTableWidget>(d, QStringLiteral("sgBestelldaten"))->item(0, 7)->text();
                // Prints the order form from the window's menu; its preview is the next step.
                triggerLater(d, QStringLiteral("mnuBestellscheinA"));
            })
            .then([&](QWidget *d) { // the order form's preview
                auto *preview = qobject_cast<TfrmPreviewFR *>(d);
                // Zero when the window is not a preview or has no pages, so the later check fails.
                formPages = preview && preview->Pages() ? preview->Pages()->pageCount() : 0;
                // Rejecting closes the preview without printing.
                qobject_cast<QDialog *>(d)->reject();
            })
            .then([](QWidget *d) { child<QPushButton>(d, QStringLiteral("btClose"))->click(); });
        action(QStringLiteral("mnuLMBestellung"))->trigger();
        // Nine steps are chained above; each press is one message box between the windows.
        QCOMPARE(dialogs.count(), 9);
        QCOMPARE(heading, QStringLiteral("Lernmittelbestellung Nr. %1   (abgeschlossen)").arg(lastOrder));
        QVERIFY(!addAreaOfClosedOrder);
        const int order = value(QStringLiteral("SELECT MAX(ID) FROM LMBestellungen")).toInt();
        // The new order has a higher ID than the closed one.
        QVERIFY(order > lastOrder);
        QCOMPARE(newHeading, QStringLiteral("Lernmittelbestellung Nr. %1").arg(order));
        QVERIFY2(dialogs.text(2).contains(QStringLiteral("Die Bestellung Nr. \"%1\" wurde neu angelegt.").arg(order)),
                 qPrintable(dialogs.text(2)));
        QVERIFY2(sum.startsWith(QStringLiteral("Endsumme:  149,75 € - ")), qPrintable(sum)); // 5 x 29,95
        QVERIFY(closing && reopening);
        QCOMPARE(preset, QStringLiteral("5"));
        QCOMPARE(zugang, QStringLiteral("5"));
        QVERIFY(formPages > 0);
        // The receipt is booked on the order line and also raises the title's stock by the same 5.
        QCOMPARE(value(QStringLiteral("SELECT Anzahl_Eingang FROM LMBestelldaten WHERE Bestellung_ID=:o"),
                       {{QStringLiteral("o"), order}})
                     .toInt(),
                 5);
        QCOMPARE(value(QStringLiteral("SELECT ANZ_Bestand FROM Titel WHERE ID=:t"), t).toInt(), stockBefore + 5);
        // Both the in-memory year and the stored setting are unchanged after printing.
        QCOMPARE(LendingParams->LMASchuljahr, lendingYear);
        QCOMPARE(value(QStringLiteral("SELECT VS FROM Einstellungen WHERE Kategorie='Kornalis' AND Name='Schuljahr'")),
                 storedYear);
    }

    // "Lernmittel Bedarfsermittlung...": the packages of the registered pupils, the title page
    // computed when shown, and its missing copies turned into an order.
    void needsBecomeAnOrder()
    {
        // Counted before so exactly one new order can be checked.
        const int orders = value(QStringLiteral("SELECT COUNT(*) FROM LMBestellungen")).toInt();
        QString assigned, sum;
        int titleRows = 0;
        // Starts true so the later check that it was false proves it was read.
        bool computedBefore = true;
        kxtest::DialogScript dialogs;
        dialogs
            .then([&](QWidget *d) {
                auto *f = qobject_cast<TfrmLMBedarf *>(d);
                QVERIFY(f);
                assigned = child<QLabel>(d, QStringLiteral("lbZugeordnet"))->text();
                // Read before the title page is shown, when the titles must not yet be computed.
                computedBefore = f->titlesComputed();
                auto *pages = child<QTabWidget>(d, QStringLiteral("pcSeiten"));
                // Showing the title page is what computes it; the row count and sum are read only
                // after that.
                pages->setCurrentWidget(child<QWidget>(d, QStringLiteral("tsLMTitel")));
                titleRows = child<QTableWidget>(d, QStringLiteral("sgLMT"))->rowCount();
                sum = child<QLabel>(d, QStringLiteral("lbSummeKaufpreis"))->text();
                keepPicture(d, QStringLiteral("lernmittel-bedarf"));
                // Leads to the "Bestellung erzeugen" question and the message naming the order.
                pressLater(d, QStringLiteral("btBestellung"));
            })
            .press(QStringLiteral("Bestellung erzeugen"))
            .press(QStringLiteral("OK"))
            .then([](QWidget *d) { child<QPushButton>(d, QStringLiteral("btClose"))->click(); });
        action(QStringLiteral("mnuLMBedarf"))->trigger();
        QCOMPARE(dialogs.count(), 4);
        QVERIFY(!computedBefore);
        QVERIFY2(assigned.startsWith(QStringLiteral("Zugeordnete Lernmittelpakete:  ")), qPrintable(assigned));
        QVERIFY(titleRows > 0);
        QVERIFY2(sum.startsWith(QStringLiteral("Summe Kaufpreis: ")), qPrintable(sum));
        QCOMPARE(value(QStringLiteral("SELECT COUNT(*) FROM LMBestellungen")).toInt(), orders + 1);
        // The highest ID is taken as the order just made, the one whose number the message must
        // contain.
        const int order = value(QStringLiteral("SELECT MAX(ID) FROM LMBestellungen")).toInt();
        QVERIFY2(dialogs.text(2).contains(QStringLiteral("Bestellung Nr. %1 wurde erzeugt").arg(order)),
                 qPrintable(dialogs.text(2)));
        QVERIFY(value(QStringLiteral("SELECT COUNT(*) FROM LMBestelldaten WHERE Bestellung_ID=:o"),
                      {{QStringLiteral("o"), order}})
                    .toInt() > 0);
    }

    // The title data sheet: "Titel kopieren" starts a new title with the fields of the current
    // one (dropped again), "Alle" takes every lent copy back, and a duplicate title is merged
    // into it.
    void titleSheetTools()
    {
        // The lowest title with at least one lent copy, so "Alle" has something to take back.
        const int tid = value(QStringLiteral("SELECT FIRST 1 TitelID FROM Bestand WHERE Status='L' ORDER BY TitelID")).toInt();
        const QVariantMap t{{QStringLiteral("t"), tid}};
        // A second title with one available copy under the fixed ID 999990, merged into the first
        // one later.
        const int duplicate = kxrows::title(QStringLiteral("Doppelt eingegeben")).insert(db());
        kxrows::copy(duplicate, QStringLiteral("V")).id(999990).insert(db());
        // The data sheet opens on the current title.
        QVERIFY(dmData->tbTitel->locateKey(tid));
        // Counted after the duplicate was added, so the merge must bring the count down by one.
        const int titles = value(QStringLiteral("SELECT COUNT(*) FROM Titel")).toInt();
        QString copiedTitle, focus;
        kxtest::DialogScript dialogs;
        dialogs
            .then([&](QWidget *d) {
                QVERIFY(qobject_cast<TfrmDatenblatt *>(d));
                triggerLater(d, QStringLiteral("mnuTitelKopieren"));
            })
            .press(QStringLiteral("Titel kopieren"))
            .then([&](QWidget *d) {
                auto *sheet = qobject_cast<TfrmDatenblatt *>(d);
                copiedTitle = child<QLineEdit>(d, QStringLiteral("dbTitel"))->text();
                // Empty when nothing has focus, which then fails the check against "dbAuflage".
                focus = d->focusWidget() ? d->focusWidget()->objectName() : QString();
                sheet->binder().cancel(); // not saved: the user drops it
                // Reloads the data after the dropped copy, then the original title is made current
                // again and shown.
                QVERIFY(sheet->binder().refresh());
                QVERIFY(dmData->tbTitel->locateKey(tid));
                sheet->ShowDatenblatt();
                auto *pages = child<QTabWidget>(d, QStringLiteral("pcSeiten"));
                // The copies page holds btAlle; it leads to the "Alle Lernmittel zurücknehmen"
                // question.
                pages->setCurrentWidget(child<QWidget>(d, QStringLiteral("tsExemplare")));
                pressLater(d, QStringLiteral("btAlle"));
            })
            .press(QStringLiteral("Alle Lernmittel zurücknehmen"))
            .then([&](QWidget *d) {
                // The duplicate becomes the current title, so the merge asks which title to join
                // it into; the answer is tid.
                QVERIFY(dmData->tbTitel->locateKey(duplicate));
                qobject_cast<TfrmDatenblatt *>(d)->binder().refresh();
                triggerLater(d, QStringLiteral("mnuTitelZusammenfuegen"));
            })
            .answer(QString::number(tid))
            .press(QStringLiteral("Titel zusammenfügen"))
            .press(QStringLiteral("OK"))
            .then([](QWidget *d) { child<QPushButton>(d, QStringLiteral("btClose"))->click(); });
        action(QStringLiteral("acDatenblatt"))->trigger();
        // Nine steps; text(7) is the eighth, the message after the merge.
        QCOMPARE(dialogs.count(), 9);
        QCOMPARE(copiedTitle, value(QStringLiteral("SELECT Titel FROM Titel WHERE ID=:t"), t).toString());
        QCOMPARE(focus, QStringLiteral("dbAuflage"));
        QCOMPARE(value(QStringLiteral("SELECT COUNT(*) FROM Bestand WHERE TitelID=:t AND Status='L'"), t).toInt(), 0);
        QVERIFY2(dialogs.text(7).contains(QStringLiteral("TID %1 wurde gelöscht.").arg(duplicate)),
                 qPrintable(dialogs.text(7)));
        QCOMPARE(value(QStringLiteral("SELECT COUNT(*) FROM Titel")).toInt(), titles - 1);
        // The duplicate's copy now belongs to tid.
        QCOMPARE(value(QStringLiteral("SELECT COUNT(*) FROM Bestand WHERE ID=999990 AND TitelID=:t"), t).toInt(), 1);
        // The stored stock count equals the copies with status 'V' or 'L' after both the takeback
        // and the merge.
        QCOMPARE(value(QStringLiteral("SELECT ANZ_Bestand FROM Titel WHERE ID=:t"), t).toInt(),
                 value(QStringLiteral("SELECT COUNT(*) FROM Bestand WHERE TitelID=:t AND Status IN ('V','L')"), t).toInt());
    }

    // "Etiketten" of the title sheet: the label templates of the forms folder's "Lernmittel",
    // the copy range preset with the title, the first copy and 999999, the labels' preview; a
    // copy number a barcode cannot hold is named and printed without one, never cut.
    void labelsFromTheTitleSheet()
    {
        // Copy 1000001 is added to the sample title so the label run meets a number the message
        // must name.
        const int tid = 1;
        kxrows::copy(tid, QStringLiteral("V")).id(1000001).insert(db());
        QVERIFY(dmData->tbTitel->locateKey(tid));
        QStringList range;
        int pages = 0;
        kxtest::DialogScript dialogs;
        dialogs
            .then([](QWidget *d) { triggerLater(d, QStringLiteral("mnuEtiketten")); })
            .then([](QWidget *d) {
                auto *tree = child<QTreeWidget>(d, QStringLiteral("tvFormu"));
                // Picks the template by its shown text; if none matches, the current item stays
                // whatever it was.
                for (int i = 0; i < tree->topLevelItemCount(); ++i) {
                    if (tree->topLevelItem(i)->text(0) == QLatin1String("Lernmittel-Etiketten 97x42mm (DIN A4-Bogen)"))
                        tree->setCurrentItem(tree->topLevelItem(i));
                }
                child<QPushButton>(d, QStringLiteral("btOK"))->click();
            })
            .then([&](QWidget *d) {
                // Read as the window presets them; the check expects the title, "0" and "999999".
                range << child<QLineEdit>(d, QStringLiteral("eTID"))->text()
                      << child<QLineEdit>(d, QStringLiteral("eIDVon"))->text()
                      << child<QLineEdit>(d, QStringLiteral("eIDBis"))->text();
                child<QPushButton>(d, QStringLiteral("btnOK"))->click();
            })
            .press(QStringLiteral("OK")) // "Nummern ohne Barcode"
            .then([&](QWidget *d) {
                // Left at 0 when the window is not a preview, so the page check fails.
                if (auto *preview = qobject_cast<TfrmPreviewFR *>(d))
                    pages = preview->Pages() ? preview->Pages()->pageCount() : 0;
                qobject_cast<QDialog *>(d)->reject();
            })
            .then([](QWidget *d) { child<QPushButton>(d, QStringLiteral("btClose"))->click(); });
        action(QStringLiteral("acDatenblatt"))->trigger();
        // Six steps; text(3) is the message about numbers printed without barcode.
        QCOMPARE(dialogs.count(), 6);
        QCOMPARE(range, (QStringList{QString::number(tid), QStringLiteral("0"), QStringLiteral("999999")}));
        QVERIFY2(dialogs.text(3).contains(QStringLiteral("Lernmittel-Nr.: <b>1000001</b>")), qPrintable(dialogs.text(3)));
        QVERIFY(pages > 0);
    }

    // "Titel in dBase-Datei speichern..." writes "LM_Titel.dbf"; "Titel aus dBase-Datei
    // einlesen..." reads it back: every title found and updated, none added.
    void exportAndImportTitles()
    {
        // The export goes into the test's temporary folder.
        const QString file = m_files.filePath(QStringLiteral("LM_Titel.dbf"));
        const int titles = value(QStringLiteral("SELECT COUNT(*) FROM Titel")).toInt();
        {
            // Kept in its own block so its lifetime ends before the import's script is created.
            kxtest::DialogScript dialogs;
            // Answers the file question with the path, then confirms the message naming the file.
            dialogs.answer(file).press(QStringLiteral("OK"));
            action(QStringLiteral("mnuExportTitel"))->trigger();
            QCOMPARE(dialogs.count(), 2);
            QVERIFY2(dialogs.text(1).contains(QStringLiteral("'LM_Titel.dbf' im Ordner")), qPrintable(dialogs.text(1)));
        }
        // Checked before the import so a missing file fails here rather than inside the import
        // window.
        QVERIFY(QFileInfo::exists(file));
        QString fileLabel;
        kxtest::DialogScript dialogs;
        dialogs
            .then([&](QWidget *d) {
                QVERIFY(qobject_cast<TfrmImportTitelDBase *>(d));
                // The character set starts as "OEM".
                QCOMPARE(child<QComboBox>(d, QStringLiteral("cbZeichensatz"))->currentText(), QStringLiteral("OEM"));
                // Opens the file selection, answered with the exported file.
                pressLater(d, QStringLiteral("btDateiAuswahl"));
            })
            .answer(file)
            .then([&](QWidget *d) {
                fileLabel = child<QLabel>(d, QStringLiteral("lbDatei"))->text();
                keepPicture(d, QStringLiteral("titel-dbase-import"));
                // Reads the file; the OK step confirms the result message, which is text(3).
                pressLater(d, QStringLiteral("btEinlesen"));
            })
            .press(QStringLiteral("OK"))
            .then([](QWidget *d) { child<QPushButton>(d, QStringLiteral("btClose"))->click(); });
        action(QStringLiteral("mnuImportTitel"))->trigger();
        QCOMPARE(dialogs.count(), 5);
        QCOMPARE(fileLabel, QStringLiteral("LM_Titel.dbf"));
        // Either form of the result message is accepted as long as the count of titles updated
        // equals the count of titles.
        QVERIFY2(dialogs.text(3).contains(QStringLiteral("%1  Datensätze bearbeitet<br>0  Datensätze eingefügt<br>%1  "
                                                         "Datensätze aktualisiert")
                                              .arg(titles)) ||
                     dialogs.text(3).contains(QStringLiteral("%1  Datensätze aktualisiert").arg(titles)),
                 qPrintable(dialogs.text(3)));
        // An unchanged title count means nothing was inserted.
        QCOMPARE(value(QStringLiteral("SELECT COUNT(*) FROM Titel")).toInt(), titles);
    }

    // "Titel aus Tabelle einlesen...": a spreadsheet's 13 columns pasted from the clipboard and
    // taken over; the same paste taken over again updates the titles instead of adding them.
    void tablePasteTwice()
    {
        // Two rows of 13 tab-separated fields; the quoted first field of the second row holds a
        // line break and must stay one cell, and the empty fields keep their columns.
        QGuiApplication::clipboard()->setText(QStringLiteral(
            "Physik Kompakt\tMechanik\tM. Weber\tWestermann\t978-3-14-1\t2\t31,50\tGY\t9\t2\tA\tPH 9\t10,00\n"
            "\"Chemie\nim Alltag\"\t\t\tWestermann\t978-3-14-2\t\t27,00\tGY\t9\t\tA\tCH 9\t\n"));
        const int titles = value(QStringLiteral("SELECT COUNT(*) FROM Titel")).toInt();
        QStringList pasted, firstRun, secondRun;
        kxtest::DialogScript dialogs;
        dialogs
            .then([&](QWidget *d) {
                QVERIFY(qobject_cast<TfrmImportTitelTabelle *>(d));
                // The paste starts at the top left cell.
                child<QTableWidget>(d, QStringLiteral("sgTitel"))->setCurrentCell(0, 0);
                pressLater(d, QStringLiteral("btEinfuegen"));
            })
            .press(QStringLiteral("Inhalt aus Zwischenablage übernehmen"))
            .then([&](QWidget *d) {
                auto *grid = child<QTableWidget>(d, QStringLiteral("sgTitel"));
                QCOMPARE(grid->columnCount(), 13);
                // Reads the first column of both rows and the thirteenth column of the first row.
                pasted << grid->item(0, 0)->text() << grid->item(1, 0)->text() << grid->item(0, 12)->text();
                keepPicture(d, QStringLiteral("titel-tabelle"));
                // Leads to the "Daten übernehmen" question and then the result window with its
                // message and log.
                pressLater(d, QStringLiteral("btUebernehmen"));
            })
            .press(QStringLiteral("Daten übernehmen"))
            .then([&](QWidget *d) {
                firstRun << child<QLabel>(d, QStringLiteral("lbMessage"))->text();
                auto *list = child<QListWidget>(d, QStringLiteral("lbProtokoll"));
                for (int i = 0; i < list->count(); ++i)
                    firstRun << list->item(i)->text();
                // Closing the result window leaves the import window open with the same rows, for
                // the second takeover.
                child<QPushButton>(d, QStringLiteral("btOK"))->click();
            })
            .then([](QWidget *d) { pressLater(d, QStringLiteral("btUebernehmen")); })
            .press(QStringLiteral("Daten übernehmen"))
            .then([&](QWidget *d) {
                secondRun << child<QLabel>(d, QStringLiteral("lbMessage"))->text();
                child<QPushButton>(d, QStringLiteral("btOK"))->click();
            })
            .then([](QWidget *d) { child<QPushButton>(d, QStringLiteral("btClose"))->click(); });
        action(QStringLiteral("pmnuImportTitelTabelle"))->trigger();
        // Nine steps: the import window twice around the first takeover, its result window, and
        // the second takeover with its result.
        QCOMPARE(dialogs.count(), 9);
        QCOMPARE(pasted, (QStringList{QStringLiteral("Physik Kompakt"), QStringLiteral("Chemie\nim Alltag"),
                                      QStringLiteral("10,00")}));
        QCOMPARE(firstRun, (QStringList{QStringLiteral("Datenübernahme aufgeführt.\n\nTitel eingefügt: 2\nTitel aktualisiert: 0"),
                                        QStringLiteral("Physik Kompakt 978-3-14-1:"), QStringLiteral("  - Titel neu eingefügt"),
                                        QStringLiteral("Chemie\nim Alltag 978-3-14-2:"),
                                        QStringLiteral("  - Titel neu eingefügt")}));
        // The second takeover finds both titles and updates them.
        QCOMPARE(secondRun,
                 (QStringList{QStringLiteral("Datenübernahme aufgeführt.\n\nTitel eingefügt: 0\nTitel aktualisiert: 2")}));
        QCOMPARE(value(QStringLiteral("SELECT COUNT(*) FROM Titel")).toInt(), titles + 2);
        // Joins the pasted title's years from and to with its stock count; the stock count of a
        // pasted title is 0.
        QCOMPARE(value(QStringLiteral("SELECT Jahrgang_Von || '-' || Jahrgang_Bis || '/' || ANZ_Bestand FROM Titel WHERE "
                                      "Titel='Physik Kompakt'"))
                     .toString(),
                 QStringLiteral("9-10/0"));
    }

    // A paste of more rows than the table takes (25,000 from its first row; it holds 20,000)
    // keeps the first 20,000 and says that 5,000 were left out.
    void tablePasteBeyondTheLimitSaysSo()
    {
        QStringList lines;
        // 25,000 one-column lines "Titel 1" to "Titel 25000", with a final line break.
        for (int i = 1; i <= 25000; ++i)
            lines << QStringLiteral("Titel %1").arg(i);
        QGuiApplication::clipboard()->setText(lines.join(u'\n') + u'\n');
        int rows = 0;
        QString last;
        kxtest::DialogScript dialogs;
        dialogs
            .then([&](QWidget *d) {
                QVERIFY(qobject_cast<TfrmImportTitelTabelle *>(d));
                // Pasting starts at row 0, so exactly 5,000 lines exceed the 20,000 rows.
                child<QTableWidget>(d, QStringLiteral("sgTitel"))->setCurrentCell(0, 0);
                pressLater(d, QStringLiteral("btEinfuegen"));
            })
            .press(QStringLiteral("Inhalt aus Zwischenablage übernehmen"))
            .press(QStringLiteral("OK"))
            .then([&](QWidget *d) {
                auto *grid = child<QTableWidget>(d, QStringLiteral("sgTitel"));
                rows = grid->rowCount();
                // When the grid has no rows, item(-1, 0) returns null and the text stays empty.
                last = grid->item(rows - 1, 0) ? grid->item(rows - 1, 0)->text() : QString();
                child<QPushButton>(d, QStringLiteral("btClose"))->click();
            });
        action(QStringLiteral("pmnuImportTitelTabelle"))->trigger();
        QCOMPARE(dialogs.count(), 4);
        // text(2) is the warning; its first line is dropped and the rest compared line by line.
        QCOMPARE(dialogs.lines(2).mid(1),
                 (QStringList{QStringLiteral("Nicht alle Zeilen eingefügt"),
                              QStringLiteral("Die Tabelle fasst höchstens 20.000 Zeilen. Von den 25.000 Zeilen aus der "
                                             "Zwischenablage wurden 5.000 nicht eingefügt; sie fehlen in der Tabelle und "
                                             "werden nicht übernommen.<br><br>Fügen Sie die übrigen Zeilen nach der "
                                             "Übernahme in einem zweiten Durchgang ein.")}));
        QCOMPARE(rows, 20000);
        QCOMPARE(last, QStringLiteral("Titel 20000"));
    }
};

// QTEST_MAIN creates the application object and runs the private slots of TestCatalogTools in
// declaration order.
QTEST_MAIN(TestCatalogTools)
#include "tst_catalogtools.moc"
