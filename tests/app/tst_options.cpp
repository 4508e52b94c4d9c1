// The options dialog and the maintenance commands as the started program runs them: the
// application context (as "kornalis" starts it) on a real school. Every page loads from and
// saves to the school's records; Cancel stores nothing; a failure during OK leaves everything
// as it was; "Standardwerte"; the administrator password as a hash; the copy-number counter
// while another workstation is connected; the counts of "Info"; the maintenance commands
// behind the main window's menu items with their questions and confirmations.

#include "app/fmain.h"
#include "app/options/fOptions.h"
#include "app/options/optionsrules.h"
#include "app/startup.h"
#include "domain/data.h"
#include "firebird/fbconnection.h"
#include "firebird/fbtable.h"
#include "domain/progdatadb.h"
#include "domain/qveinstellungen.h"
#include "domain/qvkornalis.h"
#include "domain/qvprog.h"
#include "pupils/qvschule.h"
#include "support/dialogscript.h"
#include "support/testsupport.h"
#include "support_app.h"
#include "support_dm.h"
#include "support_rows.h"

#include <QtCore/QDir>
#include <QtCore/QScopeGuard>
#include <QtCore/QTemporaryDir>
#include <QtGui/QAction>
#include <QtTest/QTest>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QSpinBox>
#include <QtWidgets/QTabBar>
#include <QtWidgets/QTabWidget>
#include <QtWidgets/QTableWidget>

namespace {

const QString kSchool = QStringLiteral("Optionenschule");

// Reads a stored option with "<fehlt>" as the default, so a missing entry never compares equal to
// a value that was stored empty; the school year test relies on this when it expects an empty
// string.
QString stored(const char *kategorie, const char *name)
{
    return OptionsStore->ReadDBString(QString::fromUtf8(kategorie), QString::fromUtf8(name), QStringLiteral("<fehlt>"));
}

// Looks a control up by object name; a missing one ends the whole run with qFatal instead of
// failing one test, because every caller dereferences the result at once.
template<typename T>
T *child(QWidget *w, const QString &name)
{
    T *c = w->findChild<T *>(name);
    if (!c)
        qFatal("no control %s", qPrintable(name));
    return c;
}

// Writes column 1 of the given row of the table "sgSchuldaten"; the tests use row 6 for the town,
// and the row's item must already exist or the call dereferences null.
void setCell(QWidget *dialog, int row, const QString &text)
{
    child<QTableWidget>(dialog, QStringLiteral("sgSchuldaten"))->item(row, 1)->setText(text);
}

// Clicks at once, inside the current dialog step, so it fits only buttons whose click shows no
// further message, such as OK and Cancel that just close the dialog.
void press(QWidget *dialog, const QString &name)
{
    child<QPushButton>(dialog, name)->click();
}

// Clicks the button once the dialog script's step has returned. A button that opens a message
// of its own must not be clicked inside the step: the step runs in the script's timer, which Qt
// does not run again while it is busy, so the message would never be answered.
void pressLater(QWidget *dialog, const QString &name)
{
    // The click is posted to the event loop and runs after the step has returned, when the script
    // can answer the message it opens.
    QMetaObject::invokeMethod(child<QPushButton>(dialog, name), &QPushButton::click, Qt::QueuedConnection);
}

} // namespace

// The slots run in declaration order on one shared school: tests that add rows delete them again,
// because later tests count rows and expect, for example, exactly one pupil or no copies.
class TestOptions : public QObject
{
    Q_OBJECT

    QTemporaryDir m_home;
    // Declared before m_ctx, so the home and program folders outlive the program context, which is
    // destroyed first.
    QTemporaryDir m_prog;
    std::unique_ptr<TQVAppContext> m_ctx;
    // The main window whose actions the tests trigger; it belongs to m_ctx and is cleared before
    // the context is destroyed.
    TfrmMain *m_win = nullptr;

    // Returns nullptr for an unknown name, and triggering that crashes, so the names must match
    // the main window's actions exactly.
    QAction *action(const QString &name) const { return m_win->findChild<QAction *>(name); }
    // Runs on the connection of the school the program has open, so after a reopen it still
    // reaches the current database.
    void exec(const QString &sql) { db().execute(sql); }
    static kx::db::FbConnection &db() { return dmData->DataBase(); }
    // Reads the first column of the first row as an integer; used both for COUNT(*) and for single
    // column values such as a price in cents.
    qint64 count(const QString &sql) { return dmData->DataBase().selectValue(sql).toLongLong(); }

    // Opens the school again, as the program does at the next start: what is stored, not what
    // is in memory.
    void reopen()
    {
        // The script has no steps and only takes the messages that closing and opening may show;
        // their texts become the failure message if the opening fails.
        kxtest::DialogScript dialogs;
        QVERIFY(dmData->DBClose());
        QVERIFY2(dmData->DBOpen(), qPrintable(dialogs.texts().join(u'\n')));
    }

private slots:
    // Starts the program in its own folders, creates the school, adds the test's failure triggers
    // to its database and opens it again from the menu, as a user would.
    void initTestCase()
    {
        m_ctx = kxapptest::StartProgramInOwnHome(m_home, m_prog);
        QVERIFY(m_ctx);
        m_win = m_ctx->MainWindow();
        {
            // Catches the messages that creating the school may show.
            kxtest::DialogScript dialogs;
            QVERIFY(kxapptest::CreateSchool(kSchool));
            // The school is closed in the program before the test's own connection changes its
            // schema; it is opened again from the menu afterwards.
            QVERIFY(dmData->DBClose());
            // Failing settings writes on demand: a row in KX_TEST_FAIL makes every write of the
            // lending fund's BIC raise.
            kx::db::FbConnection c(QStringLiteral("Test"), QStringLiteral("Test"));
            // A second connection attached straight to the school's database file, beside the
            // program's own data module.
            c.attachLocal(TdmData::DatabaseFile(QDir(ProgEnv->DataDir()).filePath(kSchool)));
            // Empty by default, so the trigger below does nothing; one row in it arms the failure
            // for the rest of the test that inserted it.
            c.execute(QStringLiteral("CREATE TABLE KX_TEST_FAIL (TAB VARCHAR(31))"));
            c.execute(QStringLiteral("CREATE EXCEPTION KX_SPEICHERN 'Speichern verweigert'"));
            // Fires only for the option named LMKontoBIC, so a save fails just when the dialog
            // writes the lending fund's BIC, which happens late in the save.
            c.execute(QStringLiteral("CREATE TRIGGER KX_EINSTELLUNGEN_FAIL FOR EINSTELLUNGEN BEFORE INSERT OR UPDATE AS"
                                     " BEGIN IF (NEW.NAME = 'LMKontoBIC' AND EXISTS (SELECT 1 FROM KX_TEST_FAIL))"
                                     " THEN EXCEPTION KX_SPEICHERN; END"));
            // A title that another workstation holds: every change of it fails.
            c.execute(QStringLiteral("CREATE TRIGGER KX_TITEL_GESPERRT FOR TITEL BEFORE UPDATE AS"
                                     " BEGIN IF (OLD.TITEL = 'Gesperrt') THEN EXCEPTION KX_SPEICHERN; END"));
            // Detached before the program opens the school again from the menu.
            c.detach();
        }
        QStringList dialogs;
        // The dialogs shown while opening are collected, so a failure reports their texts.
        QVERIFY2(kxapptest::OpenSchoolFromMenu(*m_ctx, kSchool, &dialogs), qPrintable(dialogs.join(u'\n')));
    }

    void cleanupTestCase()
    {
        // Cleared first because the window belongs to the context that is reset next.
        m_win = nullptr;
        m_ctx.reset();
    }

    // Runs before each test: the school must be open (the counter failure test reopens it in a
    // scope guard), and the administrator password is cleared so bulk commands do not ask for it.
    void init()
    {
        QVERIFY(dmData && dmData->State().open);
        ProgEnv->SetPWAdmin(QString());
    }

    // Changes controls on several pages, presses OK, and checks the values after a reopen, so what
    // is compared is what was stored, not what the dialog left in memory.
    void okStoresEveryPageThroughTheMenu()
    {
        kxtest::DialogScript dialogs;
        dialogs.then([](QWidget *d) {
            QVERIFY(qobject_cast<TfrmOptions *>(d));
            child<QComboBox>(d, QStringLiteral("eSchuljahr"))->setCurrentText(QStringLiteral("2024/2025"));
            // Index 1 is the second half-year, stored as Halbjahr 2.
            child<QComboBox>(d, QStringLiteral("eHalbjahr"))->setCurrentIndex(1);
            child<QComboBox>(d, QStringLiteral("cbBundesland"))->setCurrentText(QStringLiteral("HB"));
            setCell(d, 6, QStringLiteral("Bremen"));                // Ort
            setCell(d, TQVOptionsRules::ZeileStufeVon, QStringLiteral("x")); // not a number: 1
            setCell(d, TQVOptionsRules::ZeileStufeBis, QStringLiteral("10"));
            setCell(d, TQVOptionsRules::ZeileGruppe, QStringLiteral("Kurs"));
            child<QLineEdit>(d, QStringLiteral("eSchulkennung"))->setText(QStringLiteral("42"));
            child<QComboBox>(d, QStringLiteral("cbBezeichnungLeihpreis"))->setCurrentText(QStringLiteral("Leihgebühr"));
            child<QComboBox>(d, QStringLiteral("eAusleihperiodeSJ"))->setCurrentText(QStringLiteral("2025/2026"));
            child<QLineEdit>(d, QStringLiteral("eAusleihperiodeA"))->setText(QStringLiteral("01.08.2025"));
            child<QLineEdit>(d, QStringLiteral("eAusleihperiodeE"))->setText(QStringLiteral("31.07.2026"));
            // An empty payment date is stored as an invalid date, not as some default.
            child<QLineEdit>(d, QStringLiteral("eZahlungstermin"))->clear();
            child<QSpinBox>(d, QStringLiteral("eEntgeldProzentsatzE"))->setValue(30);
            child<QSpinBox>(d, QStringLiteral("eMaxAusleihen"))->setValue(7);
            child<QLineEdit>(d, QStringLiteral("eIBAN"))->setText(QStringLiteral("DE02120300000000202051"));
            child<QLineEdit>(d, QStringLiteral("eBriefkopfZ1"))->setText(QStringLiteral("Schule am Deich"));
            child<QPlainTextEdit>(d, QStringLiteral("eBriefPostanschrift"))->setPlainText(QStringLiteral("Deich 1\n28195 Bremen"));
            child<QComboBox>(d, QStringLiteral("cbBriefUnterschrift"))->setCurrentText(QStringLiteral("Die Konrektorin"));
            child<QCheckBox>(d, QStringLiteral("eLMKontoAUS"))->setChecked(true);
            child<QPlainTextEdit>(d, QStringLiteral("eBemerkungen"))->setPlainText(QStringLiteral("Neue Bücher ab Mai"));
            press(d, QStringLiteral("btOK"));
        });
        // The dialog is modal: the script's step fills it in and presses OK before trigger
        // returns.
        action(QStringLiteral("acProgOptions"))->trigger();
        QCOMPARE(dialogs.count(), 1);

        // Reloads from the database, so the values below come from storage.
        reopen();
        QCOMPARE(stored("Schule", "Schuljahr"), QStringLiteral("2024/2025"));
        QCOMPARE(SchoolData->Halbjahr, 2);
        QCOMPARE(SchoolData->bundesland, QStringLiteral("HB"));
        QCOMPARE(SchoolData->ort, QStringLiteral("Bremen"));
        QCOMPARE(SchoolData->StufeVon, 1);
        QCOMPARE(SchoolData->StufeBis, 10);
        QCOMPARE(SchoolData->Gruppenbezeichnung, QStringLiteral("Kurs"));
        QCOMPARE(SchoolData->BriefkopfZ1, QStringLiteral("Schule am Deich"));
        QCOMPARE(SchoolData->BriefPostanschrift, QStringLiteral("Deich 1\n28195 Bremen"));
        QCOMPARE(SchoolData->BriefUnterschrift, QStringLiteral("Die Konrektorin"));
        QCOMPARE(LendingParams->KennungSchule, 42);
        QCOMPARE(LendingParams->BezeichnungLeihpreis, QStringLiteral("Leihgebühr"));
        QCOMPARE(LendingParams->LMASchuljahr, QStringLiteral("2025/2026"));
        QCOMPARE(LendingParams->LMABeginn, QDate(2025, 8, 1));
        QCOMPARE(LendingParams->LMAEnde, QDate(2026, 7, 31));
        QVERIFY(!LendingParams->LMAZahlungstermin.isValid());
        QCOMPARE(LendingParams->EntgeltfaktorE, 30);
        QCOMPARE(LendingParams->MaxAusleihen, 7);
        QCOMPARE(LendingParams->LMKontoIBAN, QStringLiteral("DE02120300000000202051"));
        QVERIFY(LendingParams->LMKontoAUS);
        QCOMPARE(stored("Schule", "Bemerkung"), QStringLiteral("Neue Bücher ab Mai"));
    }

    // What another workstation (or an earlier save) stored is what every page shows.
    void everyPageShowsWhatIsStored()
    {
        const QString schule = QStringLiteral("Schule");
        const QString k = QStringLiteral("Kornalis");
        TQVOptions &o = *OptionsStore;
        // Writes directly to the store, as another workstation would, then reopens so the dialog
        // loads freshly read values.
        o.WriteDBString(schule, QStringLiteral("Schuljahr"), QStringLiteral("2023/2024"));
        o.WriteDBInteger(schule, QStringLiteral("Halbjahr"), 2);
        o.WriteDBString(schule, QStringLiteral("Bundesland"), QStringLiteral("BY"));
        o.WriteDBString(schule, QStringLiteral("Schulformen"), QStringLiteral("GY"));
        o.WriteDBString(schule, QStringLiteral("Ort"), QStringLiteral("München"));
        o.WriteDBInteger(schule, QStringLiteral("StufeVon"), 5);
        o.WriteDBInteger(schule, QStringLiteral("StufeBis"), 12);
        o.WriteDBString(schule, QStringLiteral("Gruppenbezeichnung"), QStringLiteral("Lerngruppe"));
        o.WriteDBString(schule, QStringLiteral("BriefUnterschrift"), QStringLiteral("Der Rektor"));
        o.WriteDBString(schule, QStringLiteral("Bemerkung"), QStringLiteral("Hinweis"));
        o.WriteDBString(QStringLiteral("BRIEF"), QStringLiteral("BriefkopfZ2"), QStringLiteral("Gymnasium"));
        o.WriteDBString(QStringLiteral("BRIEF"), QStringLiteral("Adresszeile"), QStringLiteral("Gymnasium, Weg 1"));
        o.WriteDBInteger(k, QStringLiteral("Schulkennung"), 7);
        o.WriteDBString(k, QStringLiteral("BZLeihpreis"), QStringLiteral("Leihpreis"));
        o.WriteDBString(k, QStringLiteral("Schuljahr"), QStringLiteral("2023/2024"));
        o.WriteDBDateTime(k, QStringLiteral("Anfang"), QDateTime(QDate(2023, 8, 1), QTime(0, 0)));
        // An empty date/time is stored here, so the return date field must show nothing.
        o.WriteDBDateTime(k, QStringLiteral("Rueckgabetermin"), QDateTime());
        o.WriteDBInteger(k, QStringLiteral("Entgeltfaktor"), 35);
        o.WriteDBInteger(k, QStringLiteral("EntgeltfaktorM"), 45);
        o.WriteDBInteger(k, QStringLiteral("Abschreibungssatz"), 20);
        o.WriteDBInteger(k, QStringLiteral("AnzahlAusleihen"), 4);
        o.WriteDBInteger(k, QStringLiteral("LMErsatzZahlungsziel"), 21);
        o.WriteDBString(k, QStringLiteral("LMKontoBIC"), QStringLiteral("BYLADEM1001"));
        // Stored as KontoverwaltungAUS and shown as LMKontoAUS, just as ScannerAutoRgb becomes
        // ScannerDirektBuchen.
        o.WriteDBBool(k, QStringLiteral("KontoverwaltungAUS"), true);
        o.WriteDBBool(k, QStringLiteral("Kontocheck"), false);
        o.WriteDBBool(k, QStringLiteral("ScannerAutoRgb"), false);
        o.WriteDBBool(k, QStringLiteral("ADTLeihschein"), false);
        o.WriteDBBool(k, QStringLiteral("MJTitelAlleStufen"), true);
        reopen();

        TQVOptionsValues v;
        QStringList shown;
        kxtest::DialogScript dialogs;
        dialogs.then([&v, &shown](QWidget *d) {
            // values() takes the state of every control at once; the texts collected next check
            // how some of them are shown.
            v = qobject_cast<TfrmOptions *>(d)->values();
            shown << child<QComboBox>(d, QStringLiteral("eHalbjahr"))->currentText()
                  << child<QLabel>(d, QStringLiteral("lbBundesland"))->text()
                  << child<QLineEdit>(d, QStringLiteral("eAusleihperiodeA"))->text()
                  << child<QLineEdit>(d, QStringLiteral("eRueckgabetermin"))->text()
                  << QString::number(child<QPushButton>(d, QStringLiteral("btLMNrAutoIncAendern"))->isHidden());
            // Cancel, so loading the dialog stores nothing.
            press(d, QStringLiteral("btCancel"));
        });
        action(QStringLiteral("acProgOptions"))->trigger();
        QCOMPARE(dialogs.count(), 1);

        QCOMPARE(v.Schuljahr, QStringLiteral("2023/2024"));
        QCOMPARE(v.Halbjahr, 2);
        QCOMPARE(v.Bundesland, QStringLiteral("BY"));
        QCOMPARE(v.Schulformen, QStringLiteral("GY"));
        QCOMPARE(v.Schuldaten.value(6), QStringLiteral("München"));
        QCOMPARE(v.Schuldaten.value(TQVOptionsRules::ZeileStufeVon), QStringLiteral("5"));
        QCOMPARE(v.Schuldaten.value(TQVOptionsRules::ZeileStufeBis), QStringLiteral("12"));
        QCOMPARE(v.Schuldaten.value(TQVOptionsRules::ZeileGruppe), QStringLiteral("Lerngruppe"));
        QCOMPARE(v.BriefUnterschrift, QStringLiteral("Der Rektor"));
        QCOMPARE(v.BriefkopfZ2, QStringLiteral("Gymnasium"));
        QCOMPARE(v.BriefAdresszeile, QStringLiteral("Gymnasium, Weg 1"));
        QCOMPARE(v.Bemerkungen, QStringLiteral("Hinweis"));
        QCOMPARE(v.Schulkennung, 7);
        QCOMPARE(v.BezeichnungLeihpreis, QStringLiteral("Leihpreis"));
        QCOMPARE(v.LMASchuljahr, QStringLiteral("2023/2024"));
        QCOMPARE(v.LMABeginn, QDate(2023, 8, 1));
        QVERIFY(!v.LMARueckgabetermin.isValid());
        QCOMPARE(v.EntgeltfaktorE, 35);
        QCOMPARE(v.EntgeltfaktorM, 45);
        QCOMPARE(v.Abschreibungssatz, 20);
        QCOMPARE(v.MaxAusleihen, 4);
        QCOMPARE(v.LMAErsatzZahlungsziel, 21);
        QCOMPARE(v.LMKontoBIC, QStringLiteral("BYLADEM1001"));
        QVERIFY(v.LMKontoAUS);
        QVERIFY(!v.KontoCheck);
        QVERIFY(!v.ScannerDirektBuchen);
        QVERIFY(!v.LMAusleihdatumImLeihschein);
        QVERIFY(v.MJTIDAlleStufen); // the hidden switch is loaded too
        QVERIFY(v.PWAdmin.isEmpty());
        // The state label shows the full name that GetBundeslandName gives for the stored code,
        // not the code itself.
        QCOMPARE(shown, (QStringList{QStringLiteral("2. Halbjahr"), GetBundeslandName(QStringLiteral("BY")),
                                     QStringLiteral("01.08.2023"), QString(), QStringLiteral("1")}));
    }

    // "Schulkennung" takes two digits: a value typed out of range becomes 0 while typing and is
    // stored as 0, never cut to another valid code that would go into every copy barcode.
    void schoolCodeTypedOutOfRangeBecomesZero()
    {
        // Starts from a valid code, so the later 0 can only come from the typing.
        OptionsStore->WriteDBInteger(QStringLiteral("Kornalis"), QStringLiteral("Schulkennung"), 42);
        reopen();
        QCOMPARE(LendingParams->KennungSchule, 42);
        QStringList shown;
        kxtest::DialogScript dialogs;
        dialogs.then([&shown](QWidget *d) {
            auto *pages = child<QTabWidget>(d, QStringLiteral("pgcOptions"));
            QTabBar *bar = pages->tabBar();
            const int page = pages->indexOf(child<QWidget>(d, QStringLiteral("tsZusatzdaten")));
            // Clicks the tab so the "Zusatzdaten" page is current and the field can take real
            // keyboard input.
            QTest::mouseClick(bar, Qt::LeftButton, Qt::NoModifier, bar->tabRect(page).center());
            auto *field = child<QLineEdit>(d, QStringLiteral("eSchulkennung"));
            shown << field->text();
            QTest::mouseClick(field, Qt::LeftButton);
            // Ctrl+A selects the old text, so the keys typed next replace it.
            QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
            QTest::keyClicks(field, QStringLiteral("10"));
            shown << field->text();
            // Appending "0" makes 100, three digits: the field turns it into 0, not into 10 or 99.
            QTest::keyClicks(field, QStringLiteral("0"));
            shown << field->text();
            press(d, QStringLiteral("btOK"));
        });
        action(QStringLiteral("acProgOptions"))->trigger();
        QCOMPARE(dialogs.count(), 1);
        QCOMPARE(shown, (QStringList{QStringLiteral("42"), QStringLiteral("10"), QStringLiteral("0")}));
        reopen();
        QCOMPARE(LendingParams->KennungSchule, 0);
        // Read with -1 as the default, so 0 proves a stored 0 and not a missing entry.
        QCOMPARE(OptionsStore->ReadDBInteger(QStringLiteral("Kornalis"), QStringLiteral("Schulkennung"), -1), 0);
    }

    // The lending and account menus open the dialog on the lending period's page.
    void menuItemsOpenTheirPage_data()
    {
        // Each row names a menu action and the object name of the tab page the dialog must open
        // on.
        QTest::addColumn<QString>("item");
        QTest::addColumn<QString>("page");
        QTest::newRow("Schuldaten und Programmeinstellungen") << "acProgOptions" << "tsSchule";
        QTest::newRow("Ausleihe: Einstellungen") << "mnuOptionsAusleihe" << "tsAusleihe";
        QTest::newRow("Konto: Einstellungen") << "mnuKontoOptions" << "tsAusleihe";
    }
    void menuItemsOpenTheirPage()
    {
        QFETCH(QString, item);
        QFETCH(QString, page);
        QString shown;
        kxtest::DialogScript dialogs;
        dialogs.then([&shown](QWidget *d) {
            // The object name of the page current when the dialog appears.
            shown = child<QTabWidget>(d, QStringLiteral("pgcOptions"))->currentWidget()->objectName();
            press(d, QStringLiteral("btCancel"));
        });
        action(item)->trigger();
        QCOMPARE(dialogs.count(), 1);
        QCOMPARE(shown, page);
    }

    // Each button of "Zusatzdaten" opens the edit dialog of its list with its heading; after
    // the conditions' list the lending parameters' conditions are read again.
    void listButtonsOpenTheirList_data()
    {
        QTest::addColumn<int>("button");
        QTest::addColumn<QString>("list");
        QTest::addColumn<QString>("heading");
        // The buttons are numbered from 1, so row i tests btAuswahl(i+1) against the list name and
        // heading of entry i.
        const QList<TQVOptionsListButton> buttons = TQVOptionsRules::ListButtons();
        // A failed QCOMPARE here stops the data function, so a changed button count fails before
        // any row runs.
        QCOMPARE(buttons.size(), 12);
        for (int i = 0; i < buttons.size(); ++i)
            QTest::addRow("%s", qPrintable(buttons.at(i).label)) << i + 1 << buttons.at(i).list << buttons.at(i).heading;
    }
    void listButtonsOpenTheirList()
    {
        QFETCH(int, button);
        QFETCH(QString, list);
        QFETCH(QString, heading);
        // The dialog is built directly and never executed; only the list button's own dialog goes
        // through the script.
        TfrmOptions dialog(m_win);
        dialog.setValues(dialog.rules().Load());
        // Emptied so that a reload of the conditions afterwards is visible as a non-empty list.
        LendingParams->LMZustaende.clear();
        kxtest::DialogScript dialogs;
        // The list's edit dialog is rejected at once; only its texts are checked.
        dialogs.then([](QWidget *w) { qobject_cast<QDialog *>(w)->reject(); });
        child<QPushButton>(&dialog, QStringLiteral("btAuswahl%1").arg(button))->click();
        QCOMPARE(dialogs.count(), 1);
        // The list name and the heading must each appear as a whole line among the dialog's texts.
        const QStringList texts = dialogs.text(0).split(u'\n');
        QVERIFY2(texts.contains(heading), qPrintable(dialogs.text(0)));
        QVERIFY2(texts.contains(list), qPrintable(dialogs.text(0)));
        // Only the conditions list (LMZUSTAND) reloads the lending parameters' conditions; after
        // every other list they stay empty.
        QCOMPARE(LendingParams->LMZustaende.isEmpty(), list != QLatin1String("LMZUSTAND"));
    }

    void cancelStoresNothing()
    {
        // Stored values before the dialog, compared after Cancel.
        const QString ort = stored("Schule", "Ort");
        const QString iban = stored("Kornalis", "LMKontoIBAN");
        kxtest::DialogScript dialogs;
        dialogs.then([](QWidget *d) {
            setCell(d, 6, QStringLiteral("Anderswo"));
            child<QLineEdit>(d, QStringLiteral("eIBAN"))->setText(QStringLiteral("DE00"));
            child<QLineEdit>(d, QStringLiteral("edPWAdmin"))->setText(QStringLiteral("geheim"));
            press(d, QStringLiteral("btCancel"));
        });
        // execute() returns false when the dialog is cancelled.
        QVERIFY(!TfrmOptions(m_win).execute());
        QCOMPARE(stored("Schule", "Ort"), ort);
        QCOMPARE(stored("Kornalis", "LMKontoIBAN"), iban);
        // Both the password in memory and the stored one stay empty; init cleared the memory value
        // before the test.
        QVERIFY(ProgEnv->PWAdmin.isEmpty());
        QVERIFY(StoredAdminPassword(*OptionsStore).isEmpty());
    }

    // A write late in the save (the lending parameters come last) fails: what was written
    // before it in the same save is gone too, and the password in memory is the stored one.
    void failureDuringOkRollsEverythingBack()
    {
        // Arms the BIC trigger, so this test's save fails when it reaches the BIC.
        exec(QStringLiteral("INSERT INTO KX_TEST_FAIL (TAB) VALUES ('EINSTELLUNGEN')"));
        // The guard disarms the trigger even when a check below fails and returns early, so later
        // saves are not refused.
        const auto cleanup = qScopeGuard([this] { exec(QStringLiteral("DELETE FROM KX_TEST_FAIL")); });
        const QString ort = stored("Schule", "Ort");
        const QString bemerkung = stored("Schule", "Bemerkung");
        // The administrator password is stored under the category DATEI.
        const QString pw = stored("DATEI", "PWAdmin");
        const QString briefkopf = stored("BRIEF", "BriefkopfZ1");
        // -1 as the default, so a missing entry is also noticed.
        const int faktor = OptionsStore->ReadDBInteger(QStringLiteral("Kornalis"), QStringLiteral("Entgeltfaktor"), -1);

        kxtest::DialogScript dialogs;
        dialogs.then([faktor](QWidget *d) {
            setCell(d, 6, QStringLiteral("Nirgendwo"));
            child<QLineEdit>(d, QStringLiteral("eBriefkopfZ1"))->setText(QStringLiteral("Verlorener Kopf"));
            // Picks 17 or 18, whichever differs from the stored factor, so the save really has a
            // changed value to write and to roll back.
            child<QSpinBox>(d, QStringLiteral("eEntgeldProzentsatzE"))->setValue(faktor == 17 ? 18 : 17);
            child<QPlainTextEdit>(d, QStringLiteral("eBemerkungen"))->setPlainText(QStringLiteral("verloren"));
            child<QLineEdit>(d, QStringLiteral("edPWAdmin"))->setText(QStringLiteral("neu"));
            // Writing this field is what raises the database exception.
            child<QLineEdit>(d, QStringLiteral("eBIC"))->setText(QStringLiteral("GENODEF1XXX"));
            // OK opens the error message, so it must be clicked after this step has returned.
            pressLater(d, QStringLiteral("btOK"));
        });
        dialogs.press(QStringLiteral("OK")); // the error message; the dialog stays open
        dialogs.then([](QWidget *d) { press(d, QStringLiteral("btCancel")); });
        QVERIFY(!TfrmOptions(m_win).execute());

        // The second text is the error message shown when OK failed.
        QCOMPARE(dialogs.count(), 3);
        QVERIFY2(dialogs.text(1).contains(QStringLiteral("Fehler beim Speichern der Daten.")), qPrintable(dialogs.text(1)));
        // Every value written earlier in the same save is back to what it was, not only the
        // failing BIC.
        QCOMPARE(stored("Schule", "Ort"), ort);
        QCOMPARE(stored("Schule", "Bemerkung"), bemerkung);
        QCOMPARE(stored("DATEI", "PWAdmin"), pw);
        QCOMPARE(stored("BRIEF", "BriefkopfZ1"), briefkopf);
        QCOMPARE(OptionsStore->ReadDBInteger(QStringLiteral("Kornalis"), QStringLiteral("Entgeltfaktor"), -1), faktor);
        // The new password was not taken into memory, because the save failed.
        QVERIFY(ProgEnv->PWAdmin.isEmpty());
    }

    void standardValuesSetOnlyTheListedControls()
    {
        TfrmOptions dialog(m_win);
        // Non-default values are saved through the rules, so "Standardwerte" has something to
        // change; a password is set too, to see it removed.
        TQVOptionsValues v = dialog.rules().Load();
        v.EntgeltfaktorE = 12;
        v.EntgeltfaktorM = 13;
        v.Abschreibungssatz = 14;
        v.MaxAusleihen = 15;
        v.LMAErsatzZahlungsziel = 16;
        v.ScannerDirektBuchen = false;
        v.LMAEntgeltverwaltungAUS = v.LMVorbestellungenAUS = v.LMKontoAUS = v.MJTIDAlleStufen = true;
        v.BezeichnungLeihpreis = QStringLiteral("Leihpreis");
        v.LMAusleihdatumImLeihschein = false;
        v.KontoCheck = false;
        v.LMBemerkungImLeihschein = false;
        v.LMKontoBank = QStringLiteral("Sparkasse");
        v.PWAdmin = QStringLiteral("alt");
        QVERIFY(dialog.rules().Save(v));
        QVERIFY(!ProgEnv->PWAdmin.isEmpty());

        // The dialog shows the values just stored.
        dialog.setValues(dialog.rules().Load());
        kxtest::DialogScript dialogs;
        // Answers the confirmation that "Standardwerte" asks before resetting.
        dialogs.press(QStringLiteral("Zurücksetzen"));
        dialog.Standardwerte();
        const TQVOptionsValues d = dialog.values();
        // The defaults of the listed controls: 33, 40, 25, 3 and 14, the scanner switch on, the
        // four AUS switches off, the label "Ausleihentgelt".
        QCOMPARE(d.EntgeltfaktorE, 33);
        QCOMPARE(d.EntgeltfaktorM, 40);
        QCOMPARE(d.Abschreibungssatz, 25);
        QCOMPARE(d.MaxAusleihen, 3);
        QCOMPARE(d.LMAErsatzZahlungsziel, 14);
        QVERIFY(d.ScannerDirektBuchen);
        QVERIFY(!d.LMAEntgeltverwaltungAUS && !d.LMVorbestellungenAUS && !d.LMKontoAUS && !d.MJTIDAlleStufen);
        QCOMPARE(d.BezeichnungLeihpreis, QStringLiteral("Ausleihentgelt"));
        QVERIFY(d.LMAusleihdatumImLeihschein);
        // left alone
        QVERIFY(!d.KontoCheck);
        QVERIFY(!d.LMBemerkungImLeihschein);
        QCOMPARE(d.LMKontoBank, QStringLiteral("Sparkasse"));
        // nothing is stored before OK
        QCOMPARE(OptionsStore->ReadDBInteger(QStringLiteral("Kornalis"), QStringLiteral("Entgeltfaktor"), -1), 12);

        // Speichern stores what the controls now hold, defaults included.
        QVERIFY(dialog.Speichern());
        reopen();
        QCOMPARE(LendingParams->EntgeltfaktorE, 33);
        QVERIFY(!LendingParams->MJTIDAlleStufen);
        QVERIFY(!LendingParams->KontoCheck);
        // "Standardwerte" removes the administrator password
        QVERIFY(ProgEnv->PWAdmin.isEmpty());
        QVERIFY(StoredAdminPassword(*OptionsStore).isEmpty());
    }

    void adminPasswordIsStoredAsHashAndAnEmptyFieldKeepsIt()
    {
        TQVOptionsRules rules;
        TQVOptionsValues v = rules.Load();
        // Load leaves the field empty even while a password is stored.
        QVERIFY(v.PWAdmin.isEmpty()); // the field never shows the stored password
        v.PWAdmin = QStringLiteral("Geheim1");
        QVERIFY(rules.Save(v));
        const QString hash = StoredAdminPassword(*OptionsStore);
        // Neither the clear text nor a case variant of it passes the stored hash check.
        QVERIFY(hash != QStringLiteral("Geheim1"));
        QVERIFY(TQVProg::VerifyPassword(hash, QStringLiteral("Geheim1")));
        QVERIFY(!TQVProg::VerifyPassword(hash, QStringLiteral("geheim1")));

        // Saving with the field left empty keeps the same hash, not an empty one and not a new
        // one.
        TQVOptionsValues again = rules.Load();
        QVERIFY(again.PWAdmin.isEmpty());
        QVERIFY(rules.Save(again));
        QCOMPARE(StoredAdminPassword(*OptionsStore), hash);
        reopen();
        // After reopening, memory holds the hash read from storage.
        QCOMPARE(ProgEnv->PWAdmin, hash);

        TQVOptionsValues none = rules.Load();
        // The clearing switch removes the stored password; an empty field alone never does.
        none.PWAdminLeeren = true;
        QVERIFY(rules.Save(none));
        QVERIFY(StoredAdminPassword(*OptionsStore).isEmpty());

        // a clear-text password an older program left (read where the opening could not
        // replace it) is stored as its hash by the next save, even with an empty field
        ProgEnv->SetPWAdmin(QStringLiteral("Alt-Klartext"));
        // Loads with an empty field and saves, and that is enough to replace the clear text with
        // its hash in storage and in memory.
        QVERIFY(rules.Save(rules.Load()));
        const QString upgraded = StoredAdminPassword(*OptionsStore);
        QVERIFY(upgraded != QStringLiteral("Alt-Klartext"));
        QVERIFY(TQVProg::VerifyPassword(upgraded, QStringLiteral("Alt-Klartext")));
        QCOMPARE(ProgEnv->PWAdmin, upgraded);

        TfrmOptions dialog(m_win);
        // The field hides what is typed into it.
        QCOMPARE(child<QLineEdit>(&dialog, QStringLiteral("edPWAdmin"))->echoMode(), QLineEdit::Password);
    }

    void schoolYearOutsideTheOfferedRangeIsStoredEmpty()
    {
        // For 1 March 2026 the offered school years run from 1999/2000 to 2030/2031.
        const QStringList years = TQVOptionsRules::SchuljahrListe(QDate(2026, 3, 1));
        QCOMPARE(years.first(), QStringLiteral("1999/2000"));
        QCOMPARE(years.last(), QStringLiteral("2030/2031"));

        // A stored year before the offered range.
        OptionsStore->WriteDBString(QStringLiteral("Schule"), QStringLiteral("Schuljahr"), QStringLiteral("1990/1991"));
        TQVOptionsRules rules;
        const TQVOptionsValues v = rules.Load();
        // The out-of-range year is not shown and is saved back as an empty entry, which differs
        // from a missing one.
        QVERIFY(v.Schuljahr.isEmpty());
        QVERIFY(rules.Save(v));
        QCOMPARE(stored("Schule", "Schuljahr"), QString());
    }

    void singleValueRules()
    {
        // Anything outside 0 to 99 becomes 0, both above and below the range.
        QCOMPARE(TQVOptionsRules::ClampSchulkennung(100), 0);
        QCOMPARE(TQVOptionsRules::ClampSchulkennung(-1), 0);
        QCOMPARE(TQVOptionsRules::ClampSchulkennung(99), 99);
        // A non-numeric grade cell falls back to 1 in the "from" row and to 13 in the "to" row; a
        // number is kept as typed.
        QCOMPARE(TQVOptionsRules::StufeZelle(TQVOptionsRules::ZeileStufeVon, QStringLiteral("")), QStringLiteral("1"));
        QCOMPARE(TQVOptionsRules::StufeZelle(TQVOptionsRules::ZeileStufeBis, QStringLiteral("a")), QStringLiteral("13"));
        QCOMPARE(TQVOptionsRules::StufeZelle(TQVOptionsRules::ZeileStufeBis, QStringLiteral("9")), QStringLiteral("9"));
        QCOMPARE(TQVOptionsRules::StufeWert(QStringLiteral("x")), 1);
        QCOMPARE(TQVOptionsRules::ListButtons().size(), 12);
        QCOMPARE(TQVOptionsRules::ListButtons().last().heading, QStringLiteral("Lernmittelkonto Kategorien "));
    }

    // Another workstation stays connected while the counter is set; it then adds the next copy.
    void counterSetsTheNextCopyNumberWithAnotherWorkstationConnected()
    {
        // No copies exist, so the copy added later can only get its number from the new counter.
        exec(QStringLiteral("DELETE FROM Bestand"));
        kxrows::title(QStringLiteral("Zählertitel")).id(900).insert(db());
        // A second connection to the same database stands for another workstation that stays
        // attached while the counter is changed.
        kx::db::FbConnection other(QStringLiteral("Platz2"), QStringLiteral("Platz2"));
        other.attachLocal(TdmData::DatabaseFile(dmData->DBDir()));
        // the other workstation works with the copies before and after the change
        QCOMPARE(other.selectValue(QStringLiteral("SELECT COUNT(*) FROM Bestand")).toInt(), 0);

        TfrmOptions dialog(m_win);
        dialog.setValues(dialog.rules().Load());
        auto *field = child<QLineEdit>(&dialog, QStringLiteral("edLMNrAutoIncValue"));
        field->setText(QStringLiteral("5000"));
        kxtest::DialogScript dialogs;
        // Confirms the change, then closes the message that reports it.
        dialogs.press(QStringLiteral("Zählerstand ändern")).press(QStringLiteral("OK"));
        dialog.ZaehlerstandAendern();
        QCOMPARE(dialogs.count(), 2);
        // The counter holds the last number given, so 5000 makes the next copy 5001.
        QVERIFY2(dialogs.text(1).contains(QStringLiteral("Das nächste neue Exemplar erhält die LM-Nr. 5001")),
                 qPrintable(dialogs.text(1)));
        // The field keeps the value typed.
        QCOMPARE(field->text(), QStringLiteral("5000"));

        // The copy is inserted through the other workstation's connection and still gets 5001, so
        // the change reaches connections that were already attached.
        kxrows::copy(900, QStringLiteral("V")).insert(other);
        QCOMPARE(count(QStringLiteral("SELECT MAX(ID) FROM Bestand")), 5001);
        // Detached before cleanup, so only the program's connection remains.
        other.detach();
        exec(QStringLiteral("DELETE FROM Bestand"));
        exec(QStringLiteral("DELETE FROM Titel"));
    }

    // The school is gone when the counter is changed: an error, no confirmation.
    void counterFailureIsReportedWithoutConfirmation()
    {
        TfrmOptions dialog(m_win);
        dialog.setValues(dialog.rules().Load());
        auto *field = child<QLineEdit>(&dialog, QStringLiteral("edLMNrAutoIncValue"));
        auto *button = child<QPushButton>(&dialog, QStringLiteral("btLMNrAutoIncAendern"));
        // The change button stays hidden until a value worth applying is typed: "0" alone leaves
        // it hidden, typing further digits shows it.
        QVERIFY(button->isHidden());
        field->clear();
        QTest::keyClicks(field, QStringLiteral("0"));
        QVERIFY(button->isHidden());
        QTest::keyClicks(field, QStringLiteral("9000"));
        QVERIFY(!button->isHidden());

        // Closing the school makes the counter change fail.
        QVERIFY(dmData->DBClose());
        // The guard reopens the school even if a check fails, so the next test's init finds it
        // open; the script takes any messages of the opening.
        const auto reopenAfter = qScopeGuard([] {
            kxtest::DialogScript dialogs;
            dmData->DBOpen();
        });
        kxtest::DialogScript dialogs;
        // The question is confirmed; the second message is the error, and no success message
        // follows.
        dialogs.press(QStringLiteral("Zählerstand ändern")).press(QStringLiteral("OK"));
        dialog.ZaehlerstandAendern();
        QCOMPARE(dialogs.count(), 2);
        QVERIFY2(dialogs.text(1).contains(QStringLiteral("Zählerstand konnte nicht geändert werden.")),
                 qPrintable(dialogs.text(1)));
        QVERIFY(!dialogs.text(1).contains(QStringLiteral("Zählerstand geändert")));
        // After the failure the button is hidden again.
        QVERIFY(button->isHidden());
    }

    void counterBelowTheHighestCopyNumberIsRefused()
    {
        kxrows::title(QStringLiteral("Zählertitel")).id(901).insert(db());
        // A copy with number 7000 exists, so a counter below it would hand out that number again.
        kxrows::copy(901, QStringLiteral("V")).id(7000).insert(db());
        // Sets the counter through the rules to 7100, above the existing copy.
        QVERIFY(TQVOptionsRules::SetZaehlerstand(7100) == TQVOptionsRules::CounterResult::Changed);

        TfrmOptions dialog(m_win);
        dialog.setValues(dialog.rules().Load());
        // 6999 would make the next copy 7000, which is taken.
        child<QLineEdit>(&dialog, QStringLiteral("edLMNrAutoIncValue"))->setText(QStringLiteral("6999"));
        kxtest::DialogScript dialogs;
        dialogs.press(QStringLiteral("Zählerstand ändern")).press(QStringLiteral("OK"));
        dialog.ZaehlerstandAendern();
        QVERIFY2(dialogs.text(1).contains(QStringLiteral("Zählerstand nicht geändert")), qPrintable(dialogs.text(1)));
        QVERIFY2(dialogs.text(1).contains(QStringLiteral("Die LM-Nr. 7000 ist bereits vergeben.")), qPrintable(dialogs.text(1)));
        // The refused change leaves the counter at 7100 and puts 7100 back into the field.
        QCOMPARE(TQVOptionsRules::Zaehlerstand(), 7100);
        QCOMPARE(child<QLineEdit>(&dialog, QStringLiteral("edLMNrAutoIncValue"))->text(), QStringLiteral("7100"));

        // the next copy would get a number the database cannot hold
        QVERIFY(TQVOptionsRules::SetZaehlerstand(TQVOptionsRules::MaxZaehlerstand + 1) ==
                TQVOptionsRules::CounterResult::Refused);
        QCOMPARE(TQVOptionsRules::Zaehlerstand(), 7100);
        QVERIFY(TQVOptionsRules::SetZaehlerstand(TQVOptionsRules::MaxZaehlerstand) ==
                TQVOptionsRules::CounterResult::Changed);
        kxrows::copy(901, QStringLiteral("V")).insert(db());
        QCOMPARE(count(QStringLiteral("SELECT MAX(ID) FROM Bestand")), TQVOptionsRules::MaxZaehlerstand + 1);
        exec(QStringLiteral("DELETE FROM Bestand"));
        exec(QStringLiteral("DELETE FROM Titel"));
        // Resets the counter, so later tests do not depend on this one's copy numbers.
        QVERIFY(TQVOptionsRules::SetZaehlerstand(0) == TQVOptionsRules::CounterResult::Changed);
    }

    void infoCountsTheTables()
    {
        // One pupil, two lending entries ("A") and one return ("R"), so the counts below are 1, 2
        // and 1 and every other table is 0.
        kxrows::pupil(QStringLiteral("Abel")).id(1).insert(db());
        kxrows::logRow(QStringLiteral("A")).set(QStringLiteral("Datum"), QDate(2024, 9, 2)).insert(db());
        kxrows::logRow(QStringLiteral("A")).set(QStringLiteral("Datum"), QDate(2024, 9, 2)).insert(db());
        kxrows::logRow(QStringLiteral("R")).set(QStringLiteral("Datum"), QDate(2024, 9, 3)).insert(db());
        QStringList shown;
        for (const TQVOptionsCount &c : TQVOptionsRules::InfoCounts())
            shown << c.label + u'=' + QString::number(c.count);
        // The labels come in the order InfoCounts returns them.
        QCOMPARE(shown, (QStringList{"Schüler=1", "Lernmitteltitel=0", "Lernmittelexemplare=0", "Lieferanten=0",
                                     "Verlage=0", "Buchungen=0", "Ausleihen=2", "Rückgaben=1"}));
        // The database is named after the school.
        QCOMPARE(TQVOptionsRules::InfoDatenbank(), kSchool);
        exec(QStringLiteral("DELETE FROM Ausleihe"));
        exec(QStringLiteral("DELETE FROM Benutzer"));
    }

    // ---- maintenance commands behind the main window's menu items

    void paymentPercentageCommandAsksAndConfirms()
    {
        // A pupil with a payment of 50, so resetting to 0 is visible.
        kxrows::pupil(QStringLiteral("Abel")).id(1).set(QStringLiteral("LMA_Zahlbetrag"), 50).insert(db());
        {
            kxtest::DialogScript dialogs;
            // Confirms the question, then closes the message that reports the change.
            dialogs.press(QStringLiteral("Auf 0 zurücksetzen")).press(QStringLiteral("OK"));
            action(QStringLiteral("pmnuEntgeltzahlung0"))->trigger();
            QCOMPARE(dialogs.count(), 2);
            QVERIFY2(dialogs.text(0).contains(QStringLiteral("Entgeltzahlung auf 0% setzen?")),
                     qPrintable(dialogs.text(0)));
            QVERIFY(dialogs.text(1).contains(QStringLiteral("Datenänderung ausgeführt")));
            QVERIFY2(dialogs.text(1).contains(QStringLiteral("Bei allen Schülern wurde das Feld \"Entgeltzahlung\" auf "
                                                             "0% zurückgesetzt.")),
                     qPrintable(dialogs.text(1)));
            // The payment is now 0.
            QCOMPARE(count(QStringLiteral("SELECT LMA_Zahlbetrag FROM Benutzer WHERE ID=1")), 0);
        }

        // "Abbrechen" changes nothing
        kxtest::DialogScript cancel;
        // The question is answered with "Abbrechen"; no confirmation follows, so the script sees
        // only one dialog.
        cancel.press(QStringLiteral("Abbrechen"));
        action(QStringLiteral("mnuEntgeltzahlung100"))->trigger();
        QCOMPARE(cancel.count(), 1);
        // Still 0: the 100% command changed nothing.
        QCOMPARE(count(QStringLiteral("SELECT LMA_Zahlbetrag FROM Benutzer WHERE ID=1")), 0);
        exec(QStringLiteral("DELETE FROM Benutzer"));
    }

    // Each bulk command asks its question and confirms with its own texts, and changes its rows.
    void bulkCommandsAskAndConfirmWithTheirTexts_data()
    {
        QTest::addColumn<QString>("item");
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("instruction");
        QTest::addColumn<QString>("confirmation");
        QTest::addColumn<QString>("check"); // a count that is 1 afterwards
        // Each row names the menu action, the button that confirms its question, a text of the
        // question, a text of the confirmation and the check.
        QTest::newRow("Teilnahme entfernen")
            << "mnuDeleteTeilnahme" << "Markierungen löschen" << "Alle Teilnahmemarkierungen löschen?"
            << "Bei allen Schülern wurde die Markierung \"Teilnahme an der Ausleihe\" entfernt und der Zahlbetrag "
               "auf 100% gesetzt."
            << "SELECT COUNT(*) FROM Benutzer WHERE LMA_Anmeldung=FALSE AND LMA_Bezahlt=FALSE AND LMA_Zahlbetrag=100";
        QTest::newRow("Teilnahme ankreuzen")
            << "mnuMarkAllTeilnahme" << "Markierungen ankreuzen" << "Alle Teilnahmemarkierungen ankreuzen?"
            << "Bei allen Schülern wurde die Markierung \"Teilnahme an der Ausleihe\" angekreuzt."
            << "SELECT COUNT(*) FROM Benutzer WHERE LMA_Anmeldung";
        QTest::newRow("Bankeinzug entfernen")
            << "mnuDelMarkBankeinzug" << "Markierungen entfernen" << "Markierungen \"Bankeinzug\" entfernen?"
            << "Bei allen Schülern wurde die Markierung \"Bankeinzug\" entfernt."
            << "SELECT COUNT(*) FROM Benutzer WHERE Bankeinzug=FALSE";
        QTest::newRow("Bezahlt entfernen")
            << "mnuMBezahltDelete" << "Markierungen löschen" << "Alle Markierungen \"Bezahlt\" entfernen?"
            << "Bei allen Schülern, die wurde die Markierung \"Bezahlt\" entfernt."
            << "SELECT COUNT(*) FROM Benutzer WHERE LMA_Bezahlt=FALSE";
        QTest::newRow("Bankeinzug bezahlt")
            << "mnuAlleBankeinzugBezahlt" << "Markierungen setzen" << "Alle Bankeinzugteilnehmer auf \"Bezahlt\" setzen"
            << "Bei allen Schülern, die das Entgelt per Bankeinzug bezahlen, wurde die Markierung \"Bezahlt\" "
               "gesetzt.<br>Diese sind damit für die Ausleihe freigegeben."
            << "SELECT COUNT(*) FROM Benutzer WHERE LMA_Bezahlt";
        QTest::newRow("Entgeltzahlung 100")
            << "mnuEntgeltzahlung100" << "Auf 100 zurücksetzen" << "Entgeltzahlung auf 100% setzen?"
            << "Bei allen Schülern wurde das Feld \"Entgeltzahlung\" auf 100% zurückgesetzt."
            << "SELECT COUNT(*) FROM Benutzer WHERE LMA_Zahlbetrag=100";
        // After deleting the lending entries the copy is back in stock ('V'), has no pupil and no
        // return date, the log is empty and the title counts one copy in stock.
        QTest::newRow("Ausleihvorgänge löschen")
            << "mnuDeleteAusleihe" << "Alle Ausleihen löschen" << "Alle Ausleihvorgänge löschen?"
            << "Alle Ausleihvorgänge wurden gelöscht"
            << "SELECT COUNT(*) FROM Bestand WHERE Status='V' AND BenutzerID IS NULL AND GRDatum IS NULL "
               "AND (SELECT COUNT(*) FROM Ausleihe)=0 AND (SELECT ANZ_Bestand FROM Titel)=1";
        // The check only demands that the reservation of 2022 is still there after the command.
        QTest::newRow("Vorbestellungen löschen")
            << "mnuVorbestellungenDelete" << "Alle Vorbestellungen löschen" << "Alle Vorbestellungen löschen?"
            << "Alle Vorbestellungen wurden gelöscht"
            << "SELECT COUNT(*) FROM Vorbestellungen WHERE Schuljahr=2022";
    }
    void bulkCommandsAskAndConfirmWithTheirTexts()
    {
        QFETCH(QString, item);
        QFETCH(QString, button);
        QFETCH(QString, instruction);
        QFETCH(QString, confirmation);
        QFETCH(QString, check);
        // For most commands the pupil's starting values are the opposite of the result, so the
        // check's 1 comes from the command.
        kxrows::pupil(QStringLiteral("Abel"))
            .id(1)
            .set({"LMA_Anmeldung", "LMA_Bezahlt", "LMA_Zahlbetrag", "Bankeinzug"}, {false, true, 50, true})
            .insert(db());
        kxrows::title(QStringLiteral("Ausleihtitel")).id(902).insert(db());
        // Copy 1 of title 902 is lent ('L') to pupil 1 with a return date, matched by a lending
        // entry below.
        kxrows::copy(902, QStringLiteral("L")).id(1).set({"BenutzerID", "GRDatum"}, {1, QDate(2026, 7, 1)}).insert(db());
        kxrows::logRow(QStringLiteral("A"))
            .set({"Datum", "BenutzerID", "ExemplarID"}, {QDate(2025, 9, 1), 1, 1})
            .insert(db());
        exec(QStringLiteral("INSERT INTO Vorbestellungen (Schuljahr, PID, TID) VALUES (2022, 1, 902)"));
        exec(QStringLiteral("INSERT INTO Vorbestellungen (Schuljahr, PID, TID) VALUES (2023, 1, 902)"));
        // The lending school year is set in memory only, for the commands that go by it.
        LendingParams->LMASchuljahr = QStringLiteral("2023/2024");
        // Removes every row this test added, even when a check fails, so the next data row starts
        // empty.
        const auto cleanup = qScopeGuard([this] {
            for (const char *t : {"Ausleihe", "Vorbestellungen", "Bestand", "Titel", "Benutzer"})
                exec(QStringLiteral("DELETE FROM %1").arg(QLatin1String(t)));
        });

        kxtest::DialogScript dialogs;
        // Confirms the command's question with its own button text, then closes the message that
        // reports the change.
        dialogs.press(button).press(QStringLiteral("OK"));
        action(item)->trigger();
        QCOMPARE(dialogs.count(), 2);
        QVERIFY2(dialogs.text(0).contains(instruction), qPrintable(dialogs.text(0)));
        QVERIFY2(dialogs.text(1).contains(QStringLiteral("Datenänderung ausgeführt")), qPrintable(dialogs.text(1)));
        QVERIFY2(dialogs.text(1).contains(confirmation), qPrintable(dialogs.text(1)));
        // Each check is written to give exactly 1 for the single pupil, copy or reservation once
        // the command has run.
        QCOMPARE(count(check), 1);
    }

    // The lending fees of the titles: a title that cannot be changed is named, the others are
    // changed.
    void lendingFeeCommandNamesTheTitlesItCouldNotChange()
    {
        const QStringList columns = {"Beschaffungsart", "Kaufpreis", "Leihdauer", "Verleihpreis"};
        // A title without a lending fee; the next one has a fee of 1 and is named "Gesperrt", so
        // the trigger created in initTestCase refuses any change to it.
        kxrows::title(QStringLiteral("Frei")).id(903).set(columns, {"A", 10, 1}).insert(db());
        kxrows::title(QStringLiteral("Gesperrt")).id(904).set(columns, {"A", 10, 1, 1}).insert(db());
        const auto cleanup = qScopeGuard([this] { exec(QStringLiteral("DELETE FROM Titel")); });
        // Refreshes the title table, so the command sees the two rows just inserted.
        dmData->tbTitel->refresh();
        // Set in memory only; the question text below shows this factor.
        LendingParams->EntgeltfaktorE = 33;
        kxtest::DialogScript dialogs;
        dialogs.press(QStringLiteral("Leihgebühr berechnen")).press(QStringLiteral("OK"));
        action(QStringLiteral("mnuAusleihentgelteBerechnen"))->trigger();
        QCOMPARE(dialogs.count(), 2);
        QVERIFY2(dialogs.text(0).contains(QStringLiteral("Leihgebühr = 33% vom Kaufpreis")), qPrintable(dialogs.text(0)));
        QVERIFY2(dialogs.text(1).contains(QStringLiteral("Neuberechnung ausgeführt")), qPrintable(dialogs.text(1)));
        QVERIFY2(dialogs.text(1).contains(QStringLiteral("1 Titel konnten nicht geändert werden")), qPrintable(dialogs.text(1)));
        QVERIFY2(dialogs.text(1).contains(QStringLiteral("904 Gesperrt")), qPrintable(dialogs.text(1)));
        // 33% of the purchase price 10 is 3.30, read as 330 cents.
        QCOMPARE(count(QStringLiteral("SELECT CAST(Verleihpreis * 100 AS INTEGER) FROM Titel WHERE ID=903")), 330);
        // The locked title keeps its fee of 1.00, read as 100 cents.
        QCOMPARE(count(QStringLiteral("SELECT CAST(Verleihpreis * 100 AS INTEGER) FROM Titel WHERE ID=904")), 100);
    }

    void oldBookingsCommandAsksAgainAfterAnInvalidDate()
    {
        // bookings of no account, kind or amount: the command goes by the date alone
        kxrows::Row(QStringLiteral("Konto")).set({"Datum", "Buchungstext"}, {QDate(2022, 7, 31), "alt"}).insert(db());
        // A booking one day later than the one above; the command deletes only bookings before the
        // date typed.
        kxrows::Row(QStringLiteral("Konto")).set({"Datum", "Buchungstext"}, {QDate(2022, 8, 1), "bleibt"}).insert(db());
        kxtest::DialogScript dialogs;
        // The first date does not exist, so after its error message the date is asked for again;
        // then the question and the final message follow, five dialogs in all.
        dialogs.answer(QStringLiteral("31.02.2022"))
            .press(QStringLiteral("OK")) // "Ungültiges Datum"
            .answer(QStringLiteral("01.08.2022"))
            .press(QStringLiteral("Buchungen löschen"))
            .press(QStringLiteral("OK"));
        action(QStringLiteral("mnuLMKontoBuchungenDel"))->trigger();
        QCOMPARE(dialogs.count(), 5);
        QVERIFY2(dialogs.text(1).contains(QStringLiteral("Ungültiges Datum")), qPrintable(dialogs.text(1)));
        // The fourth dialog is the question and names the second date typed.
        QVERIFY2(dialogs.text(3).contains(QStringLiteral("Alle Buchungen mit Buchungsdatum vor 01.08.2022")),
                 qPrintable(dialogs.text(3)));
        QVERIFY(dialogs.text(4).contains(QStringLiteral("Alle Buchungen wurden gelöscht")));
        // Only the booking dated the day before 01.08.2022 is gone; the one on that day is kept.
        QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM Konto")), 1);
        QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM Konto WHERE Buchungstext='bleibt'")), 1);
        exec(QStringLiteral("DELETE FROM Konto"));
    }

    void bulkCommandsAskForTheAdministratorPassword()
    {
        // A stored hash makes the bulk commands ask for the password first.
        ProgEnv->SetPWAdmin(TQVProg::HashPassword(QStringLiteral("Chef")));
        // Cleared as well before the command runs.
        ProgEnv->PWAdminTMP.clear();
        kxrows::pupil(QStringLiteral("Abel")).id(1).set(QStringLiteral("LMA_Anmeldung"), false).insert(db());
        kxtest::DialogScript dialogs;
        dialogs.answer(QStringLiteral("falsch")).press(QStringLiteral("OK")); // the prompt, the refusal
        action(QStringLiteral("mnuMarkAllTeilnahme"))->trigger();
        QCOMPARE(dialogs.count(), 2);
        // With the wrong password the command changes nothing.
        QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM Benutzer WHERE LMA_Anmeldung")), 0);
        // Cleared again, so the next test's commands do not ask.
        ProgEnv->SetPWAdmin(QString());
        exec(QStringLiteral("DELETE FROM Benutzer"));
    }
};

// Creates the application object and runs the private slots in the order they are declared.
QTEST_MAIN(TestOptions)
#include "tst_options.moc"
