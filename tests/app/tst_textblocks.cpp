// The text blocks in the started program on the sample school, reached as the user reaches
// them: "Textbausteine bearbeiten..." opens the table window on the sample collection (the
// rating keys filter it, a new block is typed in the edit dialog whose code field takes only the
// characters of a code and which keeps a font size of 14 but not one of 30, a block is marked,
// deleted after the question and with Ctrl without one); the list print shows the collection; a
// collection is exported to a file and imported again into another collection through the file
// dialogs; a table pasted from the clipboard is taken over; the pupil form inserts blocks into
// its remarks, chosen by code and from the list, with the variables resolved for the pupil; and
// an area is renamed in its dialog.

#include "app/fmain.h"
#include "app/startup.h"
#include "base/textblockfiles.h"
#include "documents/textblocks/fBereichRename.h"
#include "documents/textblocks/fDLGTBExport.h"
#include "documents/textblocks/fDLGTBImport.h"
#include "documents/textblocks/fTBEditEx.h"
#include "documents/textblocks/fTBImportTabelle.h"
#include "documents/textblocks/fTBNummer.h"
#include "documents/textblocks/fTBSelect.h"
#include "documents/textblocks/fTBTabelle.h"
#include "domain/data.h"
#include "domain/textblocks/textblockstore.h"
#include "firebird/fbconnection.h"
#include "firebird/fbquery.h"
#include "firebird/fbtable.h"
#include "pupils/fBenutzer.h"
#include "reports/engine/reportprepared.h"
#include "reports/textblocks/fTBPreviewFR.h"
#include "support/dialogscript.h"
#include "support/menuchoice.h"
#include "support/testsupport.h"
#include "support_app.h"

#include <QtCore/QFile>
#include <QtCore/QScopeGuard>
#include <QtCore/QTemporaryDir>
#include <QtCore/QTimer>
#include <QtGui/QAction>
#include <QtGui/QClipboard>
#include <QtGui/QGuiApplication>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QFileDialog>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QSpinBox>
#include <QtWidgets/QTableWidget>

namespace {

// The database of the started program, reached through dmData. The tests use it to check what the
// user actions wrote.
kx::db::FbConnection &db()
{
    return dmData->DataBase();
}

// Returns the first value of a query. Named parameters are bound from the map; for example, {"A",
// "Arbeitsverhalten"} fills ":A".
QVariant value(const QString &sql, const QVariantMap &params = {})
{
    return db().selectValue(sql, params);
}

// Looks a control up by object name. A missing control ends the whole run through qFatal, because
// every caller would otherwise dereference null.
template <class T> T *Child(QWidget *w, const char *name)
{
    T *c = w->findChild<T *>(QString::fromLatin1(name));
    if (!c)
        qFatal("no control %s", name);
    return c;
}

// Runs `steps` from the dialog's own event loop (what they open reaches the script, and the
// dialog, active again between them, asks the script nothing); the dialog is closed
// afterwards, also when a step fails.
void InDialog(kxtest::DialogScript &script, QWidget *d, const std::function<void()> &steps,
              const std::function<void()> &close)
{
    // A zero timer with d as context runs once the dialog's own exec loop is running, and it is
    // dropped if d is destroyed first. busy is declared after closing, so it is released before
    // close runs. The guard still closes the dialog when a QVERIFY in steps returns early from the
    // lambda.
    QTimer::singleShot(0, d, [&script, d, steps, close] {
        auto closing = qScopeGuard(close);
        auto busy = script.working(d);
        steps();
    });
}

// Empty cells give an empty string, so list positions stay equal to row numbers.
QStringList column(QTableWidget *grid, int col)
{
    QStringList out;
    for (int r = 0; r < grid->rowCount(); ++r)
        out << (grid->item(r, col) ? grid->item(r, col)->text() : QString());
    return out;
}

// Gives -1 when the text is absent; the tests use ">= 0" and "< 0" as present and absent checks.
int rowOf(QTableWidget *grid, int col, const QString &text)
{
    return int(column(grid, col).indexOf(text));
}

} // namespace

// One started program serves every test, so the database and the store carry over between them.
// The export test creates collection 7, and the rename test checks it. Tests reset the store
// fields they change, such as AWertung and ASammlungID.
class TestTextBlocks : public QObject
{
    Q_OBJECT

    kxapptest::ProgramWithOnlySchool m_app;
    // Holds the exported PDF and the text block file for the life of the test case.
    QTemporaryDir m_files;

    void trigger(const char *action)
    {
        QAction *a = m_app->MainWindow()->findChild<QAction *>(QString::fromLatin1(action));
        QVERIFY(a);
        // Checked first because trigger() on a disabled action does nothing, and the test would
        // then wait on dialogs that never come.
        QVERIFY(a->isEnabled());
        a->trigger();
    }

    // Opens the table window from the main window's menu and runs `steps` in it.
    void inTableWindow(kxtest::DialogScript &script, const std::function<void(TfrmTBTabelle *)> &steps)
    {
        // Registers the script's first step, so it must come before the trigger that opens the
        // window. The later script.then steps handle dialogs opened from inside steps. Accepting
        // the window after steps lets trigger return.
        script.then([&script, steps](QWidget *d) {
            auto *window = qobject_cast<TfrmTBTabelle *>(d);
            QVERIFY(window);
            InDialog(
                script, d, [window, steps] { steps(window); }, [d] { qobject_cast<QDialog *>(d)->accept(); });
        });
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_files.isValid());
        QVERIFY(m_app.start());
        QVERIFY(db().tableExists(QStringLiteral("Textbausteine")));
    }
    void cleanupTestCase() { m_app.end(); }

    // Results are collected into locals inside the window and compared once trigger has returned
    // and every dialog has closed.
    void tableWindowFromTheMenu()
    {
        QString caption, status, statusLevel3, typedCode;
        QStringList allCodes, level3Codes;
        bool listedNew = false, starred = false, keptAfterCancel = false, goneAfterQuestion = false,
             goneWithCtrl = false;
        kxtest::DialogScript script;
        inTableWindow(script, [&](TfrmTBTabelle *w) {
            QTableWidget *grid = w->grid();
            caption = w->windowTitle();
            status = w->statusText();
            allCodes = column(grid, 0);
            // the rating keys filter the list
            QTest::keyClick(grid, Qt::Key_3);
            level3Codes = column(grid, 0);
            statusLevel3 = w->statusText();
            QTest::keyClick(grid, Qt::Key_0);
            // a new block, typed in the edit dialog (next step)
            Child<QPushButton>(w, "btNeu")->click();
            listedNew = rowOf(grid, 0, QStringLiteral("Testß1")) >= 0;
            // the list now shows the new block's area and rating; all of them again
            auto *area = Child<QComboBox>(w, "cbBereich");
            // setCurrentIndex alone does not emit activated, so the signal is emitted by hand, as
            // a user's choice would do.
            area->setCurrentIndex(0);
            emit area->activated(0);
            QTest::keyClick(grid, Qt::Key_0);
            // marked: the star, and the mark in the table
            grid->setCurrentCell(rowOf(grid, 0, QStringLiteral("Testß1")), 0);
            Child<QPushButton>(w, "btMarkieren")->click();
            // The mark is read from column 2's user data, where 99 stands for a marked block.
            starred = grid->item(grid->currentRow(), 2)->data(Qt::UserRole).toInt() == 99;
            // Del asks; "Abbrechen" keeps the block, the action deletes it (the key is the
            // window's shortcut, so the window must be the active one, as the user has it)
            const auto pressDelete = [w, grid] {
                w->activateWindow();
                QTRY_VERIFY(w->isActiveWindow());
                QTest::keyClick(grid, Qt::Key_Delete);
            };
            // The first question gets the queued "Abbrechen"; the second, for the reselected
            // block, gets "Textbaustein löschen".
            pressDelete();
            keptAfterCancel = rowOf(grid, 0, QStringLiteral("Testß1")) >= 0;
            grid->setCurrentCell(rowOf(grid, 0, QStringLiteral("Testß1")), 0);
            pressDelete();
            goneAfterQuestion = rowOf(grid, 0, QStringLiteral("Testß1")) < 0;
            // with Ctrl held on the delete button the block goes without a question
            grid->setCurrentCell(rowOf(grid, 0, QStringLiteral("LMS")), 0);
            // The Ctrl modifier skips the question, so only two delete questions are consumed.
            QTest::mouseClick(Child<QPushButton>(w, "btLoeschen"), Qt::LeftButton, Qt::ControlModifier);
            goneWithCtrl = rowOf(grid, 0, QStringLiteral("LMS")) < 0;
        });
        script.then([&](QWidget *d) {
            auto *edit = qobject_cast<TfrmTBEditEx *>(d);
            QVERIFY(edit);
            // The guard saves the block even when a check below fails, so the table step still
            // finds the new block.
            const auto closing = qScopeGuard([d] { Child<QPushButton>(d, "btSpeichern")->click(); });
            QVERIFY(d->windowTitle().startsWith(
                QStringLiteral("Neuen Textbaustein anlegen   [Bausteinsammlung Nr. 1]")));
            auto *code = Child<QLineEdit>(d, "edKuerzel");
            // Worked example: "Test-ß #1" typed becomes "Testß1", because '-', ' ' and '#' are
            // dropped by the code field.
            QTest::keyClicks(code, QStringLiteral("Test-ß #1"));
            typedCode = code->text();
            // Saving stays disabled until there is text; after the variable is inserted it is
            // enabled.
            QVERIFY(!Child<QPushButton>(d, "btSpeichern")->isEnabled());
            auto *text = Child<QPlainTextEdit>(d, "memText");
            QTest::keyClicks(text, QStringLiteral("Neu: "));
            // a variable from the menu goes in at the caret
            QAction *pupils = edit->variableMenu()->actions().first();
            QCOMPARE(pupils->text(), QStringLiteral("Schüler"));
            for (QAction *a : pupils->menu()->actions()) {
                if (a->text() == QStringLiteral("<Er/Sie>"))
                    a->trigger();
            }
            QCOMPARE(text->toPlainText(), QStringLiteral("Neu: <Er/Sie>"));
            QVERIFY(Child<QPushButton>(d, "btSpeichern")->isEnabled());
        });
        script.press(QStringLiteral("Abbrechen"));
        script.press(QStringLiteral("Textbaustein löschen"));
        trigger("mnuEditTextbausteine");
        // Four dialogs: the table window, the edit dialog and the two delete questions. On failure
        // their texts are printed.
        QVERIFY2(script.count() == 4, qPrintable(script.texts().join(u'\n')));
        QCOMPARE(caption, QStringLiteral("Textbausteinsammlung bearbeiten"));
        // the sample collection, filled into the empty table
        const int samples = int(SampleTextBlockRows().size());
        QCOMPARE(allCodes.size(), samples);
        QCOMPARE(
            status,
            QStringLiteral("%1  Textbausteine     [Bausteinsammlung Nr. 1]   QVS Kornalis").arg(samples));
        // Only the codes "3" and "13" are rated 3 in the sample collection, and the status line
        // counts 2.
        QCOMPARE(level3Codes, (QStringList{QStringLiteral("3"), QStringLiteral("13")}));
        QCOMPARE(statusLevel3,
                 QStringLiteral("2  Textbausteine     [Bausteinsammlung Nr. 1]   QVS Kornalis"));
        QCOMPARE(typedCode, QStringLiteral("Testß1"));
        QVERIFY(listedNew);
        QVERIFY(starred);
        QVERIFY(keptAfterCancel);
        QVERIFY(goneAfterQuestion);
        QVERIFY(goneWithCtrl);
        // Index 2 is the first delete question, the one cancelled, which names the new block's
        // code.
        QVERIFY(script.lines(2).contains(
            QStringLiteral("Baustein <B>\"Testß1\"</B><BR>wird aus der Bausteinsammlung Nr. 1 gelöscht.")));
        // The new block was added and then deleted, and "LMS" was deleted, so one fewer than the
        // sample count remains.
        QCOMPARE(value(QStringLiteral("SELECT COUNT(*) FROM Textbausteine")).toInt(), samples - 1);
    }

    // chosen is set in a cancelled edit dialog; next is the size the following dialog opens with.
    // 14 is kept, while 30 falls back to 10.
    void editDialogKeepsAMiddleFontSize_data()
    {
        QTest::addColumn<int>("chosen");
        QTest::addColumn<int>("next");
        QTest::newRow("14 stays") << 14 << 14;
        QTest::newRow("30 does not") << 30 << 10;
    }
    void editDialogKeepsAMiddleFontSize()
    {
        QFETCH(int, chosen);
        QFETCH(int, next);
        int shownNext = 0;
        QString copyCode, copyText;
        kxtest::DialogScript script;
        inTableWindow(script, [&](TfrmTBTabelle *w) {
            w->grid()->setCurrentCell(rowOf(w->grid(), 0, QStringLiteral("2")), 0);
            // Both buttons act on the block with code "2". The edit dialog opens first; the copy
            // dialog that follows shows whether the cancelled size was kept.
            Child<QPushButton>(w, "btBearbeiten")->click();
            Child<QPushButton>(w, "btKopieren")->click();
        });
        script.then([&](QWidget *d) {
            QVERIFY(d->windowTitle().startsWith(QStringLiteral("Textbaustein ")));
            Child<QSpinBox>(d, "seSchriftgroesse")->setValue(chosen);
            Child<QPushButton>(d, "btAbbrechen")->click();
        });
        script.then([&](QWidget *d) {
            // the copy: the same text, an empty code
            shownNext = Child<QSpinBox>(d, "seSchriftgroesse")->value();
            copyCode = Child<QLineEdit>(d, "edKuerzel")->text();
            copyText = Child<QPlainTextEdit>(d, "memText")->toPlainText();
            Child<QPushButton>(d, "btAbbrechen")->click();
        });
        trigger("mnuEditTextbausteine");
        // Three dialogs: the table window, the edit dialog and the copy dialog.
        QVERIFY2(script.count() == 3, qPrintable(script.texts().join(u'\n')));
        QCOMPARE(shownNext, next);
        QCOMPARE(copyCode, QString());
        QVERIFY(copyText.startsWith(QStringLiteral("<Schülervorname> arbeitet meist")));
    }

    void listPrintOfTheCollection()
    {
        QString caption, status;
        int pages = -1;
        bool deletePage = true;
        QStringList collections;
        kxtest::DialogScript script;
        inTableWindow(script, [&](TfrmTBTabelle *w) {
            // the whole collection (the window opens on the area of the block handled last)
            auto *area = Child<QComboBox>(w, "cbBereich");
            // The area index 0 shows the whole collection; key 0 lifts any rating filter left by
            // an earlier test.
            area->setCurrentIndex(0);
            emit area->activated(0);
            QTest::keyClick(w->grid(), Qt::Key_0);
            Child<QPushButton>(w, "btDrucken")->click();
        });
        script.then([&](QWidget *d) {
            auto *preview = qobject_cast<TfrmTBPreviewFR *>(d);
            QVERIFY(preview);
            const auto closing = qScopeGuard([d] { Child<QPushButton>(d, "btSchliessen")->click(); });
            caption = d->windowTitle();
            status = preview->statusText();
            // -1 stands for "no report prepared".
            pages = preview->report() ? preview->report()->pageCount() : -1;
            deletePage = d->findChild<QAction *>(QStringLiteral("acSeiteLoeschen"))->isEnabled();
            auto *box = Child<QComboBox>(d, "cbSammlung");
            for (int i = 0; i < box->count(); ++i)
                collections << box->itemText(i);
            // rating 4 lists only the blocks rated 4
            auto *rating = Child<QComboBox>(d, "cbTBWertung");
            // Index 4 of the rating box lists blocks rated 4, and the sample collection has one
            // such block.
            rating->setCurrentIndex(4);
            emit rating->activated(4);
            QCOMPARE(preview->rowCount(), 1);
            QString file;
            // Replaces the file dialog, so no real dialog opens, and records the name it proposed.
            // OpenFile is emptied so the PDF is not shown.
            preview->PdfFileDialog = [&](const QString &proposed) {
                file = proposed;
                return m_files.filePath(QStringLiteral("Textbausteine.pdf"));
            };
            preview->OpenFile = [](const QString &) {};
            QVERIFY(preview->exportPdf());
            QVERIFY(file.endsWith(QStringLiteral("/Textbausteine.pdf")));
        });
        trigger("mnuEditTextbausteine");
        QVERIFY2(script.count() == 2, qPrintable(script.texts().join(u'\n')));
        QCOMPARE(caption, QStringLiteral(" Textbausteinliste Druckvorschau"));
        const int blocks =
            value(QStringLiteral("SELECT COUNT(*) FROM Textbausteine WHERE SammlungID=1")).toInt();
        // The status counts every block of collection 1 as it stands after the earlier tests, so
        // it is read from the database rather than fixed.
        QCOMPARE(status, QStringLiteral("%1 Textbausteine").arg(blocks));
        QCOMPARE(pages, 1);
        QVERIFY(!deletePage);
        QCOMPARE(collections, QStringList{QStringLiteral("1")});
        QFile pdf(m_files.filePath(QStringLiteral("Textbausteine.pdf")));
        QVERIFY(pdf.open(QIODevice::ReadOnly));
        // A PDF file starts with this header, so the export wrote a real document.
        QVERIFY(pdf.readAll().startsWith("%PDF-"));
        // the filter chosen there stays for the other windows
        QCOMPARE(TextBlockStore->AWertung, 4);
        // Reset because the store is shared, and later windows would otherwise open filtered on
        // rating 4.
        TextBlockStore->AWertung = 0;
    }

    void exportAndImportThroughTheFileDialogs()
    {
        const QString file = m_files.filePath(QStringLiteral("Arbeitsverhalten.tbs"));
        QString importLabel, importCollection;
        QStringList collectionsAfter;
        kxtest::DialogScript script;
        inTableWindow(script, [&](TfrmTBTabelle *w) {
            // Export and import run one after the other in the same step. Their dialogs are steps
            // 2 to 5.
            w->findChild<QAction *>(QStringLiteral("acExport"))->trigger();
            w->findChild<QAction *>(QStringLiteral("acImportDatei"))->trigger();
            for (int i = 0; i < Child<QComboBox>(w, "cbSammlung")->count(); ++i)
                collectionsAfter << Child<QComboBox>(w, "cbSammlung")->itemText(i);
        });
        script.then([&](QWidget *d) {
            // what to export: the area "Arbeitsverhalten" of collection 1
            QVERIFY(qobject_cast<TfrmDLGTBExport *>(d));
            auto *area = Child<QComboBox>(d, "cbBereich");
            area->setCurrentIndex(area->findText(QStringLiteral("Arbeitsverhalten")));
            auto *collection = Child<QComboBox>(d, "cbSammlung");
            collection->setCurrentIndex(collection->findText(QStringLiteral("1")));
            // the file dialog it opens is the script's next step
            QTimer::singleShot(0, d, [d] { Child<QPushButton>(d, "btSpeichern")->click(); });
        });
        script.then([&](QWidget *d) {
            QCOMPARE(d->windowTitle(), QStringLiteral("Textbausteindatei speichern unter..."));
            // The proposed name carries the collection number, here 1.
            QVERIFY(qobject_cast<QFileDialog *>(d)->selectedFiles().first().endsWith(
                QStringLiteral("QVS_Textbausteine-1.qvtbs")));
            kxtest::ChooseInFileDialog(d, file);
        });
        script.then([&](QWidget *d) {
            QCOMPARE(d->windowTitle(), QStringLiteral("Textbausteindatei importieren"));
            kxtest::ChooseInFileDialog(d, file);
        });
        script.then([&](QWidget *d) {
            QVERIFY(qobject_cast<TfrmDLGTBImport *>(d));
            importLabel = Child<QLabel>(d, "lbDatei")->text();
            importCollection = Child<QLineEdit>(d, "edSammlung")->text();
            // Imported into collection 7, so both copies of the area exist side by side; the
            // rename test relies on that.
            Child<QLineEdit>(d, "edSammlung")->setText(QStringLiteral("7"));
            Child<QPushButton>(d, "btWeiter")->click();
        });
        trigger("mnuEditTextbausteine");
        QVERIFY2(script.count() == 5, qPrintable(script.texts().join(u'\n')));
        QFile f(file);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QList<TQVTextBlockRecord> written;
        QVERIFY(ParseTbs(f.readAll(), written, nullptr));
        // The area "Arbeitsverhalten" of collection 1 holds four blocks, and all four are written
        // and imported.
        QCOMPARE(written.size(), 4);
        QCOMPARE(importLabel, QStringLiteral("aus Datei: Arbeitsverhalten.tbs"));
        QCOMPARE(importCollection, QStringLiteral("1"));
        QCOMPARE(value(QStringLiteral("SELECT COUNT(*) FROM Textbausteine WHERE SammlungID=7"
                                      " AND Fachbereich='Arbeitsverhalten'"))
                     .toInt(),
                 4);
        QVERIFY(collectionsAfter.contains(QStringLiteral("7")));
        // The store's current collection is set back to 1 so later tests work on the sample
        // collection.
        TextBlockStore->ASammlungID = 1;
    }

    void aTablePastedFromTheClipboard()
    {
        // The rows are tab-separated as code, area, text and rating. P2's quoted text spans a line
        // break, and P3 has no text. "[Vorname]" becomes the variable "<Schülervorname>" on
        // takeover.
        QGuiApplication::clipboard()->setText(
            QStringLiteral("P1\tM\t[Vorname] liest gern.\t2\nP2\tD\t\"zwei\nZeilen\"\t\nP3\t\t\t1\n"));
        QStringList areas;
        kxtest::DialogScript script;
        inTableWindow(script, [&](TfrmTBTabelle *w) {
            w->findChild<QAction *>(QStringLiteral("acImportTabelle"))->trigger();
        });
        script.then([&](QWidget *d) {
            auto *window = qobject_cast<TfrmTBImportTabelle *>(d);
            QVERIFY(window);
            InDialog(
                script, d,
                [&, window, d] {
                    // The current cell (0,0) gives the insert its starting point. The three
                    // buttons then each ask one queued question.
                    window->grid()->setCurrentCell(0, 0);
                    Child<QPushButton>(d, "btEinfuegen")->click();
                    // The area "M" of the current row is written into every row that has text.
                    d->findChild<QAction *>(QStringLiteral("acBereichFuerAlle"))->trigger();
                    areas = column(window->grid(), 1).mid(0, 3);
                    Child<QPushButton>(d, "btUebernehmen")->click();
                },
                [d] { Child<QPushButton>(d, "btFertig")->click(); });
        });
        script.press(QStringLiteral("Inhalt aus Zwischenablage übernehmen"));
        script.press(QStringLiteral("Bereich für alle eintragen"));
        script.press(QStringLiteral("Übernehmen"));
        trigger("mnuEditTextbausteine");
        // Five dialogs: the table window, the import window and its three questions.
        QVERIFY2(script.count() == 5, qPrintable(script.texts().join(u'\n')));
        // the third row has no text: its area stays empty and it is not taken over
        QCOMPARE(areas, (QStringList{QStringLiteral("M"), QStringLiteral("M"), QString()}));
        QCOMPARE(
            value(QStringLiteral("SELECT Text FROM Textbausteine WHERE KZ='P1' AND SammlungID=1")).toString(),
            QStringLiteral("<Schülervorname> liest gern."));
        QCOMPARE(value(QStringLiteral("SELECT Fachbereich FROM Textbausteine WHERE KZ='P2'")).toString(),
                 QStringLiteral("M"));
        QCOMPARE(value(QStringLiteral("SELECT Text FROM Textbausteine WHERE KZ='P2'")).toString(),
                 QStringLiteral("zwei\nZeilen"));
        // P3 had no text and is not taken over.
        QCOMPARE(value(QStringLiteral("SELECT COUNT(*) FROM Textbausteine WHERE KZ='P3'")).toInt(), 0);
    }

    void pupilFormInsertsBlocksForItsPupil()
    {
        // Makes pupil 7 the current record, so the form opened by acBenutzer shows that pupil.
        QVERIFY(dmData->tbBenutzer->locateKey(7)); // Pia Wagner, grade 5
        QString remarks;
        QStringList codesShown;
        kxtest::DialogScript script;
        script.then([&](QWidget *d) {
            QVERIFY(qobject_cast<TfrmBenutzer *>(d));
            InDialog(
                script, d,
                [&, d] {
                    auto *memo = Child<QPlainTextEdit>(d, "memBemerkung");
                    memo->clear();
                    // by code: "V"
                    {
                        // The context menu is requested through its signal, and NextMenuChoice
                        // picks the named entry when the menu appears.
                        kxtest::NextMenuChoice byCode(QStringLiteral("Textbaustein nach Kürzel einfügen..."));
                        emit memo->customContextMenuRequested(QPoint(5, 5));
                        QVERIFY(byCode.chosen());
                    }
                    // The caret is moved to the end so the separator follows the first inserted
                    // block.
                    memo->moveCursor(QTextCursor::End);
                    memo->insertPlainText(QStringLiteral(" | "));
                    // from the list: two checked, a third double-clicked
                    {
                        kxtest::NextMenuChoice fromList(QStringLiteral("Textbaustein aus Liste einfügen..."));
                        emit memo->customContextMenuRequested(QPoint(5, 5));
                        QVERIFY(fromList.chosen());
                    }
                    remarks = memo->toPlainText();
                },
                [d] { Child<QPushButton>(d, "btSchliessen")->click(); });
        });
        script.then([&](QWidget *d) {
            QVERIFY(qobject_cast<TfrmTBNummer *>(d));
            // A lower-case "v" finds the block listed as "V", and Return confirms it.
            QTest::keyClicks(Child<QLineEdit>(d, "edKuerzel"), QStringLiteral("v"));
            QTest::keyClick(Child<QLineEdit>(d, "edKuerzel"), Qt::Key_Return);
        });
        script.then([&](QWidget *d) {
            QVERIFY(qobject_cast<TfrmTBSelect *>(d));
            auto *grid = Child<QTableWidget>(d, "sgTB");
            codesShown = column(grid, 1);
            // Two blocks are checked and a third is double-clicked. The double click takes the
            // choice over, and the remarks gain three sentences after the separator.
            grid->item(rowOf(grid, 1, QStringLiteral("1")), 0)->setCheckState(Qt::Checked);
            grid->item(rowOf(grid, 1, QStringLiteral("11")), 0)->setCheckState(Qt::Checked);
            const int third = rowOf(grid, 1, QStringLiteral("3"));
            emit grid->cellDoubleClicked(third, 2);
        });
        // Answered when the form closes, so the remarks are saved to the database as well as
        // shown.
        script.press(QStringLiteral("Daten speichern"));
        trigger("acBenutzer");
        // Four dialogs: the pupil form, the code dialog, the list and the save question.
        QVERIFY2(script.count() == 4, qPrintable(script.texts().join(u'\n')));
        QVERIFY(codesShown.contains(QStringLiteral("V")));
        const QString expected = QStringLiteral(
            "Pia wird in die Klasse 6 versetzt. | Pia arbeitet stets konzentriert, selbstständig und "
            "sorgfältig. Pia arbeitet im Allgemeinen ordentlich, lässt sich aber gelegentlich ablenken. "
            "Sie ist hilfsbereit und in der Klassengemeinschaft sehr beliebt.");
        QCOMPARE(remarks, expected);
        QCOMPARE(value(QStringLiteral("SELECT Bemerkung FROM Benutzer WHERE ID=7")).toString(), expected);
    }

    void anAreaRenamedInItsDialog()
    {
        const QString count =
            QStringLiteral("SELECT COUNT(*) FROM Textbausteine WHERE SammlungID=1 AND Fachbereich=:A");
        const int before = value(count, {{QStringLiteral("A"), QStringLiteral("Arbeitsverhalten")}}).toInt();
        QVERIFY(before > 0);
        bool emptyName = true, sameName = true, newName = false;
        QString caption;
        kxtest::DialogScript script;
        inTableWindow(script, [&](TfrmTBTabelle *w) {
            auto *area = Child<QComboBox>(w, "cbBereich");
            const int index = area->findText(QStringLiteral("Arbeitsverhalten"));
            area->setCurrentIndex(index);
            emit area->activated(index);
            w->findChild<QAction *>(QStringLiteral("acBereichUmbenennen"))->trigger();
        });
        script.then([&](QWidget *d) {
            QVERIFY(qobject_cast<TfrmBereichRename *>(d));
            auto *run = Child<QPushButton>(d, "btAusfuehren");
            auto *typed = Child<QLineEdit>(d, "edNeu");
            caption = Child<QLabel>(d, "lbTitel")->text();
            // Each state of the run button is captured before the click. An empty name and the
            // unchanged name keep it disabled.
            emptyName = run->isEnabled();
            QTest::keyClicks(typed, QStringLiteral("Arbeitsverhalten"));
            sameName = run->isEnabled();
            typed->clear();
            // Leading and trailing spaces are allowed: the count below finds the blocks under
            // "Lernverhalten" without them.
            QTest::keyClicks(typed, QStringLiteral(" Lernverhalten "));
            newName = run->isEnabled();
            run->click();
        });
        trigger("mnuEditTextbausteine");
        QVERIFY2(script.count() == 2, qPrintable(script.texts().join(u'\n')));
        QCOMPARE(caption, QStringLiteral("Fachbereich umbenennen"));
        QVERIFY(!emptyName);
        QVERIFY(!sameName);
        QVERIFY(newName);
        QCOMPARE(value(count, {{QStringLiteral("A"), QStringLiteral("Arbeitsverhalten")}}).toInt(), 0);
        // All blocks of the area move to the new name, with none lost or added.
        QCOMPARE(value(count, {{QStringLiteral("A"), QStringLiteral("Lernverhalten")}}).toInt(), before);
        // the other collection keeps its area
        QVERIFY(value(QStringLiteral("SELECT COUNT(*) FROM Textbausteine WHERE SammlungID=7"
                                     " AND Fachbereich='Arbeitsverhalten'"))
                    .toInt() > 0);
    }
};

QTEST_MAIN(TestTextBlocks)
#include "tst_textblocks.moc"
