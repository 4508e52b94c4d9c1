// The started program on a read-only school: no command that writes to the school can be
// reached through the menus or the navigation bar, the windows that only show stay usable, and
// a window that remembers its choices in the school closes without a message.

#include "app/fmain.h"
#include "app/qvnavbar.h"
#include "app/startup.h"
#include "base/qvfile.h"
#include "domain/data.h"
#include "domain/qvprog.h"
#include "support/dialogscript.h"
#include "support/testsupport.h"
#include "support_app.h"
#include "support_fb.h"
#include "ui/services/pupilservices.h"
#include "ui/services/services.h"

#include <QtCore/QDir>
#include <QtCore/QTemporaryDir>
#include <QtGui/QAction>
#include <QtTest/QTest>
#include <QtWidgets/QMenu>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QTreeWidget>

namespace {

// Every command of the main window that changes the school's data, with its menu text.
const QList<std::pair<const char *, const char *>> kWriting = {
    {"mnuDeleteTitel", "Lernmittel löschen / ausmustern..."},
    {"mnuBerechnenLMBestand", "Lernmittelbestand für alle Titel neu berechnen"},
    {"mnuAusleihentgelteBerechnen", "Leihgebühr für alle Titel neu berechnen"},
    {"mnuLMBedarf", "Lernmittel Bedarfsermittlung..."},
    {"mnuLMBestellung", "Lernmittel Bestellung..."},
    {"mnuLMZugang", "Lernmittel Zugang..."},
    {"mnuLMAusmustern", "Lernmittel Abgang..."},
    {"mnuVersetzung", "Versetzung/Abgang..."},
    {"mnuDeleteSchueler", "Schüler löschen..."},
    {"mnuSchuelerdatenUpdate", "Schülerdaten ändern..."},
    {"mnuDeleteTeilnahme", "Bei allen Schülern \"Teilnahme an Ausleihe\" entfernen"},
    {"mnuMarkAllTeilnahme", "Bei allen Schülern \"Teilnahme an Ausleihe\" ankreuzen"},
    {"mnuDelMarkBankeinzug", "Bei allen Schülern Markierung \"Bankeinzug\" entfernen"},
    {"Kontostndezurcksetzen1", "Alle Schülerkontostände auf \"0\" zurücksetzen"},
    {"mnuKontostandBerechnen", "Alle Schülerkontostände neu berechnen"},
    {"mnuMBezahltDelete", "Bei allen Schülern Markierung \"Bezahlt\" entfernen"},
    {"mnuAlleBankeinzugBezahlt", "Alle Bankeinzugteilnehmer auf \"Bezahlt\" setzen"},
    {"mnuEntgeltzahlung100", "Bei allen Schülern Entgeltzahlung auf 100% setzen"},
    {"pmnuEntgeltzahlung0", "Bei allen Schülern Entgeltzahlung auf 0% setzen"},
    {"mnuLMZuordnung", "Lernmittel Schülern zuordnen..."},
    {"mnuLMBedarf2", "Lernmittel Bedarfsermittlung..."},
    {"acAusleihe", "Ausleihe..."},
    {"acRueckgabe", "Rückgabe..."},
    {"mnuSchnellAusleihe", "Schnellausleihe..."},
    {"mnuSchnellRueckgabe", "Schnellrückgabe..."},
    {"mnuVorbestellungenDelete", "Alle Vorbestellungen löschen"},
    {"mnuDeleteAusleihe", "Alle Ausleihvorgänge löschen"},
    {"mnuOptionsAusleihe", "Einstellungen..."},
    {"mnuKontoBuchen", "Neue Buchung eingeben..."},
    {"mnuKontoDelete", "Buchung löschen"},
    {"mnuKontoStorno", "Buchung stornieren"},
    {"mnuLMKontoBuchungenDel", "Alte Buchungen löschen..."},
    {"mnuKontoOptions", "Einstellungen..."},
    {"mnuSchuelerdatenImport", "Schülerdaten importieren..."},
    {"mnuImportSchuelerTabelle", "Schülerdaten aus Tabelle importieren..."},
    {"mnuImportSchuelerFotos", "Schülerfotos importieren..."},
    {"mnuImportTitel", "Titel aus dBase-Datei einlesen..."},
    {"pmnuImportTitelTabelle", "Titel aus Tabelle einlesen..."},
    {"mnuImportBuchungsdaten", "Buchungsdaten aus Onlinebanking einlesen..."},
    {"mnuImportSchuelerQVSAustausch", "Schülerdaten aus QVS Austauschdatei einlesen..."},
    {"acSchuldaten", "&Schuldaten..."},
    {"acProgOptions", "Schuldaten und Programmeinstellungen..."},
    {"mnuUpdates", "Updates..."},
};

// Windows that show the school and refuse or leave out their changes themselves, with the page
// whose menu holds them.
const QList<std::pair<const char *, const char *>> kShowing = {
    {"acDatenblatt", "Lernmittel"},   {"acBenutzer", "Schüler"},          {"acPrint", "Lernmittel"},
    {"acBackup", "Lernmittel"},       {"mnuLMPakete", "Ausleihe"},        {"mnuVorbestellungen", "Ausleihe"},
    {"mnuUAusleihen", "Ausleihe"},    {"mnuUErsatzpflicht", "Ausleihe"}, {"acVerlage", "Lernmittel"},
    {"acLieferanten", "Lernmittel"},  {"mnuStatistik", "Lernmittel"}};

// The navigation items that lead to a writing command.
const QStringList kWritingNav = {"Lernmittel/Zugang", "Lernmittel/Abgang", "Lernmittel/Bedarf",
                                 "Lernmittel/Bestellung", "Konto/Buchung", "Konto/Übersicht",
                                 "Ausleihe/Ausleihe", "Ausleihe/Rückgabe"};

} // namespace

// Runs against one started program whose school is reopened read-only in initTestCase. QtTest
// calls the slots in declaration order, and every test after that uses the main window and the
// open read-only school it leaves behind.
class TestReadOnlySchool : public QObject
{
    Q_OBJECT

    kxapptest::ProgramWithOnlySchool m_app;
    // Main window of the started program, set in initTestCase; it stays null if start fails, so
    // every later lookup depends on that step.
    TfrmMain *m_win = nullptr;
    // Texts of the dialogs answered while the school was reopened, kept only to explain a failed
    // read-only check.
    QStringList m_opening;

    // Whether the user can reach the command: it and every menu on its way are enabled.
    static bool reachable(QAction *action)
    {
        // A missing action counts as unreachable, so a null from the lookup cannot pass as
        // reachable.
        if (!action || !action->isEnabled())
            return false;
        // Of the action's associated objects only menus matter; each menu is followed upward
        // through its own menu action. For example, an enabled command in a menu whose menu action
        // is disabled yields false.
        for (QObject *o : action->associatedObjects()) {
            if (auto *menu = qobject_cast<QMenu *>(o)) {
                if (!reachable(menu->menuAction()))
                    return false;
            }
        }
        // The recursion ends when no containing menu is left, as for a menu directly in the menu
        // bar, which is not a QMenu.
        return true;
    }
    // Looks the action up by object name anywhere below the main window; returns nullptr when none
    // has that name.
    QAction *action(const char *name) const { return m_win->findChild<QAction *>(QLatin1String(name)); }

private slots:
    void initTestCase()
    {
        QVERIFY(m_app.start());
        m_win = m_app->MainWindow();
        // The file name is built from the data folder and the program's file name; checking it
        // exists keeps the read-only flag from landing on a wrong path.
        const QString file = TdmData::DatabaseFile(IncludeSlash(ProgEnv->DataDir()) + ProgEnv->FAFileName);
        QVERIFY2(QFileInfo::exists(file), qPrintable(file));
        // The school is closed first so that the file is not in use when its read-only flag is set
        // and then opened again.
        action("mnuDBClose")->trigger();
        QVERIFY(!ProgEnv->DBOpen);
        kxfbtest::setReadOnly(file, true);

        // Answers the dialogs in the order they appear: the first selects the single local school
        // and confirms it, and the next one is closed with its OK button.
        kxtest::DialogScript choice;
        choice
            .then([](QWidget *d) {
                auto *tree = d->findChild<QTreeWidget *>(QStringLiteral("tvLokal"));
                // Exactly one local school is expected, so selecting item 0 cannot pick a
                // different school.
                QVERIFY(tree && tree->topLevelItemCount() == 1);
                tree->topLevelItem(0)->setSelected(true);
                d->findChild<QPushButton *>(QStringLiteral("btnOKLokal"))->click();
            })
            .press(QStringLiteral("OK"));
        // The click starts the opening, and the script answers the dialogs that appear while it
        // runs.
        m_win->findChild<QPushButton *>(QStringLiteral("btAuswahlSchule"))->click();
        m_opening = choice.texts();
        // Both flags are required: an open school that is not read-only would make the later
        // checks meaningless.
        QVERIFY2(ProgEnv->DBOpen && ProgEnv->ReadOnly, qPrintable(m_opening.join(u'\n')));
    }

    void cleanupTestCase() { m_app.end(); }

    void noWritingCommandCanBeReached_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("text");
        // One row per listed command, named after its object name; the menu text is read as UTF-8
        // because of its umlauts.
        for (const auto &[name, text] : kWriting)
            QTest::newRow(name) << QString::fromLatin1(name) << QString::fromUtf8(text);
    }
    void noWritingCommandCanBeReached()
    {
        QFETCH(QString, name);
        QFETCH(QString, text);
        // every page once, as the user moves through them: the page loaders show their menus
        for (const QString &panel : {QStringLiteral("Lernmittel"), QStringLiteral("Schüler"),
                                     QStringLiteral("Konto"), QStringLiteral("Ausleihe")}) {
            // Each page switch runs that page's loader, which changes its menus, so the action is
            // looked up and tested again on every page.
            m_win->NavBar()->setOpenPanel(m_win->NavBar()->panelIndex(panel));
            auto *a = m_win->findChild<QAction *>(name);
            QVERIFY(a);
            // Comparing the text makes sure the object name still belongs to the listed command.
            QCOMPARE(a->text(), text);
            QVERIFY2(!reachable(a), qPrintable(panel + QStringLiteral(": ") + text));
        }
    }

    void showingWindowsAndNavigation()
    {
        for (const auto &[name, panel] : kShowing) {
            // The page holding the command's menu is opened first, since its menu is only set up
            // when that page is shown.
            m_win->NavBar()->setOpenPanel(m_win->NavBar()->panelIndex(QString::fromUtf8(panel)));
            QVERIFY2(reachable(action(name)), name);
        }
        // Each item is split at the slash, so "Konto/Buchung" checks item "Buchung" on page
        // "Konto".
        for (const QString &item : kWritingNav)
            QVERIFY2(!m_win->NavBar()->isItemVisible(item.section(u'/', 0, 0), item.section(u'/', 1)),
                     qPrintable(item));
        // Two items that only show data must stay visible, so the hidden checks above cannot pass
        // just because the whole bar is empty.
        QVERIFY(m_win->NavBar()->isItemVisible(QStringLiteral("Lernmittel"), QStringLiteral("Daten")));
        QVERIFY(m_win->NavBar()->isItemVisible(QStringLiteral("Ausleihe"), QStringLiteral("Übersicht")));
    }

    void theImportWindowClosesWithoutAMessage()
    {
        // the window remembers its source and folder in the school: a read-only one keeps its own
        kxtest::DialogScript dialogs;
        // Closes the import window with its own button as soon as it opens.
        dialogs.then([](QWidget *d) { d->findChild<QPushButton *>(QStringLiteral("btClose"))->click(); });
        TQVServices::Pupils().ShowSchuelerImport(m_win, QString());
        // Exactly one dialog text means the import window was the only window, and no message
        // followed its closing.
        QCOMPARE(dialogs.texts().size(), 1);
        // Closing must not have closed the school.
        QVERIFY2(ProgEnv->DBOpen, "the school is still open");
    }
};

// Generates the test program's main function; the moc include is needed because the class with
// Q_OBJECT is declared in this source file.
QTEST_MAIN(TestReadOnlySchool)
#include "tst_readonlyschool.moc"
