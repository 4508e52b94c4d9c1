// The fee-account windows of the started program on the sample school, as a user meets them:
// a series of bookings from "Neue Buchung eingeben..." (pupil by number and Enter, a pupil that
// does not exist refused), a payment from the pupil form, a booking changed through
// "Buchungsdaten anzeigen..." keeping its kind, the replacement claims with their payment, the
// booking import of a bank's CSV file (a refused row staying current), the account overview and the
// direct-debit export with its viewer. Balances, paid marks and files are checked in the database and on
// disk.

#include "app/fmain.h"
#include "base/dtaus.h"
#include "domain/accountoperations.h"
#include "domain/data.h"
#include "domain/dataservices.h"
#include "domain/qveinstellungen.h"
#include "domain/qvkornalis.h"
#include "domain/qvprog.h"
#include "firebird/fbconnection.h"
#include "firebird/fbquery.h"
#include "firebird/fbtable.h"
#include "lending/fDTAExport.h"
#include "lending/fErsatzpflicht.h"
#include "lending/fImportBuchungen.h"
#include "lending/fKontoUebersicht.h"
#include "lending/fLMKontoBuchung.h"
#include "pupils/fBenutzer.h"
#include "pupils/fSuchenBenutzer.h"
#include "reports/fPrintKontoauszug.h"
#include "support/dialogscript.h"
#include "support/testsupport.h"
#include "support_app.h"
#include "support_rows.h"
#include "ui/services/services.h"

#include <QtCore/QFile>
#include <QtCore/QScopeGuard>
#include <QtCore/QTemporaryDir>
#include <QtCore/QTimer>
#include <QtGui/QAction>
#include <QtTest/QTest>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QFileDialog>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QTableView>
#include <QtWidgets/QTableWidget>

using namespace kx::db;

namespace {

// Searches the whole tree below w by object name. A missing child is only logged and comes back as
// null, so a wrong name shows in the log before the null is used.
template <class T> T *Child(QWidget *w, const char *name)
{
    T *c = w->findChild<T *>(QString::fromLatin1(name));
    if (!c)
        qWarning("no child %s", name);
    return c;
}

// The connection of the started program's data module, so the tests read and write the same data
// the windows show.
FbConnection &db()
{
    return dmData->DataBase();
}

// Parses an amount written the German way, e.g. M("12,50") is twelve euros fifty; used only for
// literals the tests write themselves.
Money M(const char *german)
{
    return Money::parse(QString::fromUtf8(german)).value();
}

// One value of a query, with the named parameters such as :ID bound from params.
QVariant value(const QString &sql, const QVariantMap &params = {})
{
    return db().selectValue(sql, params);
}

// Reads the stored balance straight from the database, not from the main window's table, so it
// sees a booking as soon as it is written.
Money balanceOf(int id)
{
    return FbValue(value(QStringLiteral("SELECT Kontostand FROM Benutzer WHERE ID=:ID"),
                         {{QStringLiteral("ID"), id}}))
        .asMoney();
}

// A NULL in LMA_Bezahlt reads as false.
bool paidOf(int id)
{
    return value(QStringLiteral("SELECT LMA_Bezahlt FROM Benutzer WHERE ID=:ID"),
                 {{QStringLiteral("ID"), id}})
        .toBool();
}

// The balance the main window's pupil table shows (read once, kept until refreshed).
Money shownBalanceOf(int id)
{
    // -1 stands for a table that is not open or a pupil it does not hold; no test expects that
    // value, so such a case fails the comparison instead of passing as zero.
    if (!dmData->tbBenutzer->isActive() || !dmData->tbBenutzer->locateKey(id))
        return Money::parse(QStringLiteral("-1")).value();
    return dmData->tbBenutzer->field(QStringLiteral("Kontostand")).asMoney();
}

// For COUNT(*) and other queries that give one integer.
int count(const QString &sql, const QVariantMap &params = {})
{
    return value(sql, params).toInt();
}

// Types text into a field as keys, replacing what it holds.
void type(QLineEdit *edit, const QString &text)
{
    // Selecting all and one Backspace empty the field through the keyboard, so the widget's key
    // handling and change signals run as they do for a user; then the text is typed key by key.
    edit->selectAll();
    QTest::keyClick(edit, Qt::Key_Backspace);
    QTest::keyClicks(edit, text);
}

// Picks the file in the file dialog of the step.
kxtest::DialogScript::Step pickFile(const QString &path)
{
    // The step gets whatever dialog opens next; anything that is not a file dialog is rejected, so
    // the program does not stay blocked on it.
    return [path](QWidget *w) {
        auto *fd = qobject_cast<QFileDialog *>(w);
        if (!fd) {
            qobject_cast<QDialog *>(w)->reject();
            return;
        }
        kxtest::ChooseInFileDialog(fd, path);
    };
}

// Closes the next dialog, e.g. a message box, as accepted.
kxtest::DialogScript::Step accept()
{
    return [](QWidget *w) { qobject_cast<QDialog *>(w)->accept(); };
}

} // namespace

// One program with only the sample school is started for all slots. Qt Test runs the slots in
// declaration order on the same database, so later tests build on earlier ones: the balance of
// m_pupil carries over from one test to the next.
class TestAccountWindows : public QObject
{
    Q_OBJECT

    kxapptest::ProgramWithOnlySchool m_app;
    // Holds the CSV files and the direct-debit file the tests write; removed together with the
    // test object.
    QTemporaryDir m_files;
    int m_pupil = -1; // a pupil of class "9z" owing 30,00

    // Menu actions are found by object name under the main window; trigger() runs the same handler
    // as choosing the menu entry.
    QAction *action(const char *name) { return Child<QAction>(m_app->MainWindow(), name); }

    // Inserts a pupil of class 9z with a fee of 30,00, registered, zero balance and unpaid.
    // Entries in more override these or add columns, e.g. {Klasse: 9y}. Returns the new ID.
    int addPupil(const QString &name, const QVariantMap &more = {})
    {
        kxrows::Row row = kxrows::pupil(name).set(
            {"Vorname", "Klasse", "LMA_Entgelt", "LMA_Zahlbetrag", "LMA_Anmeldung", "Kontostand",
             "LMA_Bezahlt"},
            {"Tilda", "9z", QVariant::fromValue(M("30,00")), 100, true, QVariant::fromValue(Money()), false});
        row.set(more);
        const int id = row.insert(db());
        TQVServices::Data().RefreshBenutzer(); // the main window's pupils list it
        return id;
    }

private slots:
    // A failed check here ends the whole run, since every test below needs the program and
    // m_pupil.
    void initTestCase()
    {
        QVERIFY(m_files.isValid());
        QVERIFY(m_app.start());
        m_pupil = addPupil(QStringLiteral("Tessendorf"));
    }

    void cleanupTestCase()
    {
        // Cleared before the program ends: the hook set in the direct-debit test captures a local
        // list by reference and must not be called after that test.
        SetDtaPrintHook({});
        m_app.end();
    }

    void seriesOfBookingsFromTheMenu()
    {
        // Counting the rows before makes the check independent of the bookings the sample school
        // already has.
        const int before = count(QStringLiteral("SELECT COUNT(*) FROM Konto"));
        QString personShown;
        QString buchenBefore;
        // Each then() step handles the next dialog that opens, in order; afterwards count() and
        // text(i) tell how many dialogs came and what they said.
        kxtest::DialogScript script;
        script.then([&](QWidget *d) {
            QVERIFY(qobject_cast<TfrmLMKontoBuchung *>(d));
            // The booking window is modal, so its steps are queued on its own event loop with
            // singleShot(0). They run after exec() has started, and any message box they open
            // reaches the script as the next dialog.
            QTimer::singleShot(0, d, [&, d] {
                // Whatever check fails inside the lambda, the guard closes the window, so exec()
                // returns and the test does not hang.
                const auto close = qScopeGuard([d] { Child<QPushButton>(d, "btnClose")->click(); });
                auto *konto = Child<QComboBox>(d, "eKonto");
                auto *kategorie = Child<QComboBox>(d, "eKategorie");
                auto *nr = Child<QLineEdit>(d, "eBenutzerID");
                auto *betrag = Child<QLineEdit>(d, "eBetrag");
                auto *buchen = Child<QPushButton>(d, "btBuchen");
                // Account index 1; the bookings checked below carry Konto=1.
                konto->setCurrentIndex(1);
                kategorie->setCurrentIndex(kategorie->findText(QStringLiteral("Ausleihentgelt")));
                QCOMPARE(Child<QLabel>(d, "lbBuchung")->text(), QStringLiteral("<b>Einnahme</b>"));
                type(nr, QString::number(m_pupil));
                // Enter looks up the pupil. personShown keeps the name line, and buchenBefore
                // records whether booking was possible before an amount was typed; "aus" is
                // expected.
                QTest::keyClick(nr, Qt::Key_Return);
                personShown = Child<QLineEdit>(d, "ePerson")->text();
                buchenBefore = buchen->isEnabled() ? QStringLiteral("an") : QStringLiteral("aus");
                type(betrag, QStringLiteral("12,50"));
                // With a pupil and an amount given, the button has to be enabled.
                QVERIFY(buchen->isEnabled());
                buchen->click();
                // the next of the series: account, category and kind stay
                QCOMPARE(konto->currentIndex(), 1);
                QCOMPARE(betrag->text(), QStringLiteral("0,00"));
                type(nr, QString::number(m_pupil));
                QTest::keyClick(nr, Qt::Key_Return);
                type(betrag, QStringLiteral("17,50"));
                buchen->click();
                // a number typed without Enter that names no pupil
                type(nr, QStringLiteral("999999"));
                type(Child<QLineEdit>(d, "eBuchungstext"), QStringLiteral("Entgelt"));
                type(betrag, QStringLiteral("5,00"));
                // No Enter was pressed, so the number is checked only when booking. The refusal is
                // a message box, which the second step answers.
                buchen->click();
            });
        });
        script.then(accept()); // "Schüler nicht vorhanden"
        // Zero before the menu is used, so the check at the end shows that the main window
        // refreshed its table.
        QCOMPARE(shownBalanceOf(m_pupil), Money());
        action("mnuKontoBuchen")->trigger();
        // Two dialogs: the booking window and the one refusal.
        QCOMPARE(script.count(), 2);
        QVERIFY2(script.text(1).contains(QStringLiteral("Schüler SID 999999 wurde nicht gefunden")),
                 qPrintable(script.text(1)));
        // The name line is surname, first name, class in brackets, then "S" and the ID, e.g.
        // "Tessendorf, Tilda (9z)   S 1" for ID 1.
        QCOMPARE(personShown, QStringLiteral("Tessendorf, Tilda (9z)   S %1").arg(m_pupil));
        QCOMPARE(buchenBefore, QStringLiteral("aus"));
        // Only the two accepted bookings are stored; the refused one leaves no row.
        QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM Konto")), before + 2);
        // No booking text was typed for these two, so each stores its category's name as its text.
        QCOMPARE(
            count(QStringLiteral("SELECT COUNT(*) FROM Konto WHERE BenutzerID=:P AND Konto=1 AND Art='E' AND "
                                 "Kategorie='Ausleihentgelt' AND Buchungstext='Ausleihentgelt'"),
                  {{QStringLiteral("P"), m_pupil}}),
            2);
        // 12,50 + 17,50 = 30,00 meets the fee of 30,00, so the pupil now counts as paid.
        QCOMPARE(balanceOf(m_pupil), M("30,00"));
        QVERIFY(paidOf(m_pupil));
        QCOMPARE(shownBalanceOf(m_pupil), M("30,00")); // the main window shows the new balance
    }

    void paymentFromThePupilForm()
    {
        kxtest::DialogScript script;
        // Four dialogs in order: the search, the pupil form, the booking window opened from the
        // form, and the form again after that window closes.
        script
            .then([&](QWidget *d) {
                auto *search = qobject_cast<TfrmSuchenBenutzer *>(d);
                QVERIFY(search);
                search->SetSuchtext(QStringLiteral("Tessend"));
                // The first match of the search text is taken.
                search->SelectRow(0);
                Child<QPushButton>(d, "btOK")->click();
            })
            .then([&](QWidget *d) {
                QVERIFY(qobject_cast<TfrmBenutzer *>(d));
                // Clicked from the form's own loop, so the booking window it opens reaches the
                // script.
                QTimer::singleShot(0, d, [d] { Child<QPushButton>(d, "btZahlung")->click(); });
            })
            .then([&](QWidget *d) {
                QVERIFY(qobject_cast<TfrmLMKontoBuchung *>(d));
                QTimer::singleShot(0, d, [d] {
                    // the pupil is fixed: no search, the number field closed
                    QVERIFY(!Child<QWidget>(d, "pnBenutzerSuchen")->isVisible());
                    QVERIFY(!Child<QLineEdit>(d, "eBenutzerID")->isEnabled());
                    // Account 0 this time; the check below looks for a Konto=0 row.
                    Child<QComboBox>(d, "eKonto")->setCurrentIndex(0);
                    type(Child<QLineEdit>(d, "eBetrag"), QStringLiteral("2,00"));
                    QTest::keyClick(Child<QLineEdit>(d, "eBetrag"), Qt::Key_Return);
                    Child<QPushButton>(d, "btBuchen")->click();
                    Child<QPushButton>(d, "btnClose")->click();
                });
            })
            .then([&](QWidget *d) {
                // the form again, showing the new balance
                QVERIFY(qobject_cast<TfrmBenutzer *>(d));
                QTimer::singleShot(0, d, [d] { Child<QPushButton>(d, "btSchliessen")->click(); });
            });
        // Opens the search modally and returns only after the chain of four windows has closed.
        m_app->MainWindow()->SuchenSchueler(m_app->MainWindow());
        QCOMPARE(script.count(), 4);
        // The 30,00 of the first test plus 2,00 gives 32,00, so this test has to run after that
        // one.
        QCOMPARE(balanceOf(m_pupil), M("32,00"));
        QCOMPARE(
            count(QStringLiteral("SELECT COUNT(*) FROM Konto WHERE BenutzerID=:P AND Konto=0 AND Betrag=2"),
                  {{QStringLiteral("P"), m_pupil}}),
            1);
    }

    void changedBookingKeepsItsKind()
    {
        // an income of a category that is no fee: it opens as an income and stays one
        const Money before = balanceOf(m_pupil);
        // Inserted directly into the table, past the windows. For example, with 32,00 before and
        // this 3,00 changed to 4,00 below, the sum of the bookings is 36,00, which the check
        // expects; adding 4,00 on top of 3,00 would not give that.
        const int id = kxrows::booking(m_pupil, QStringLiteral("E"), M("3,00"), QDate::currentDate())
                           .set({"Kategorie", "Buchungstext", "Konto"}, {"Sonstiges", "Spende", 1})
                           .insert(db());
        // ShowKonto fills the main window's booking grid. Rows are selected one by one until the
        // program's current booking is the inserted one, because the menu action opens the current
        // booking.
        m_app->MainWindow()->ShowKonto();
        auto *grid = Child<QTableView>(m_app->MainWindow(), "dgKonto");
        int row = -1;
        for (int r = 0; r < grid->model()->rowCount(); ++r) {
            grid->selectRow(r);
            if (TQVServices::Data().CurrentBuchungID() == id) {
                row = r;
                break;
            }
        }
        // Fails if the grid does not list the inserted booking.
        QVERIFY(row >= 0);
        QString kindShown;
        kxtest::DialogScript script;
        script.then([&](QWidget *d) {
            QTimer::singleShot(0, d, [&, d] {
                kindShown = Child<QLabel>(d, "lbBuchung")->text();
                type(Child<QLineEdit>(d, "eBetrag"), QStringLiteral("4,00"));
                Child<QPushButton>(d, "btBuchen")->click();
                Child<QPushButton>(d, "btnClose")->click();
            });
        });
        // Opens the selected booking; the window's steps run queued, as in the first test.
        action("mnuKontoBuchungsdaten")->trigger();
        QCOMPARE(script.count(), 1);
        QCOMPARE(kindShown, QStringLiteral("<b>Einnahme</b>"));
        QCOMPARE(value(QStringLiteral("SELECT Art FROM Konto WHERE ID=:ID"), {{QStringLiteral("ID"), id}})
                     .toString(),
                 QStringLiteral("E"));
        // the balance is what the bookings sum to, not the old amount added again
        QCOMPARE(balanceOf(m_pupil), before + M("4,00"));
        // PupilBalance recomputes the balance from the bookings since the lending period's start,
        // so the stored and the computed balance must agree.
        QCOMPARE(balanceOf(m_pupil), PupilBalance(db(), m_pupil, LendingParams->LMABeginn));
    }

    void claimsAreListedPaidAndCleared()
    {
        const int claimant =
            addPupil(QStringLiteral("Ersatz"), {{QStringLiteral("Klasse"), QStringLiteral("9y")}});
        const int tid = kxrows::title(QStringLiteral("Weltatlas"))
                            .set(QStringLiteral("Kaufpreis"), M("20,00"))
                            .insert(db());
        // The lost copy was lent three times, the damaged one never; both are held by the claimant
        // of class 9y.
        const int lost = kxrows::copy(tid, QStringLiteral("A"))
                             .set({"BenutzerID", "ANZ_Ausleihen", "Zustand"}, {claimant, 3, "V"})
                             .insert(db());
        const int damaged = kxrows::copy(tid, QStringLiteral("A"))
                                .set({"BenutzerID", "ANZ_Ausleihen", "Zustand"}, {claimant, 0, "S"})
                                .insert(db());
        QString sums;
        int claimRows = -1;
        kxtest::DialogScript script;
        script.then([&](QWidget *d) {
            QVERIFY(qobject_cast<TfrmErsatzpflicht *>(d));
            QTimer::singleShot(0, d, [&, d] {
                auto *klasse = Child<QComboBox>(d, "eFilterKlasse");
                klasse->setCurrentIndex(klasse->findText(QStringLiteral("9y")));
                // setCurrentIndex does not emit activated, so it is emitted by hand to make the
                // window apply the filter.
                emit klasse->activated(klasse->currentIndex());
                QCOMPARE(Child<QTableWidget>(d, "sgBenutzer")->rowCount(), 1);
                // The claims list shows the claimant's copies, expected two.
                claimRows = Child<QTableWidget>(d, "sgLernmittel")->rowCount();
                sums = Child<QLabel>(d, "lbSUMPreis")->text();
                // Opens the payment dialog modally; the check after it runs once that dialog is
                // closed.
                Child<QPushButton>(d, "btZahlung")->click();
                // paid: the pupil has no claims left
                QCOMPARE(Child<QTableWidget>(d, "sgBenutzer")->rowCount(), 0);
                Child<QPushButton>(d, "btClose")->click();
            });
        });
        QString paymentPupil;
        script.then([&](QWidget *d) {
            QVERIFY(qobject_cast<TfrmErsatzpflichtZahlungBuchen *>(d));
            // from the dialog's own loop: the question it opens reaches the script
            QTimer::singleShot(0, d, [&, d] {
                auto *betrag = Child<QLineEdit>(d, "eBetrag");
                paymentPupil = Child<QLineEdit>(d, "eBenutzerID")->text();
                type(betrag, QStringLiteral("1,00"));
                Child<QPushButton>(d, "btBuchen")->click(); // below the value: the question comes
                // still the payment dialog: a point as the decimal sign is read as such
                type(betrag, QStringLiteral("25.00"));
                Child<QPushButton>(d, "btBuchen")->click();
            });
        });
        // "Nein" refuses to book the amount below the value, so the 1,00 is not stored and the
        // dialog stays open for the second try.
        script.press(QStringLiteral("Nein"));
        // Zero before, so the final check shows that the main window refreshed after the payment.
        QCOMPARE(shownBalanceOf(claimant), Money());
        action("mnuUErsatzpflicht")->trigger();
        QCOMPARE(claimRows, 2);
        // 20,00 after three lendings at the sample school's 25 % is worth 5,00, the other 20,00
        QCOMPARE(sums, QStringLiteral("Summe Kaufpreis: 40,00 €   Zeitwert:  25,00 €"));
        // Three dialogs: the claims window, the payment, and the question about the amount.
        QCOMPARE(script.count(), 3);
        // The payment dialog opens with the claimant's number already filled in.
        QCOMPARE(paymentPupil, QString::number(claimant));
        QVERIFY2(script.text(2).contains(QStringLiteral("entspricht nicht dem berechneten Zeitwert")),
                 qPrintable(script.text(2)));
        // Only the 25,00 payment is stored, as an income of category LM-Ersatz with the SID in its
        // Person text.
        QCOMPARE(count(QStringLiteral(
                           "SELECT COUNT(*) FROM Konto WHERE BenutzerID=:P AND Kategorie='LM-Ersatz' AND "
                           "Betrag=25 AND Art='E' AND Person LIKE '%SID: %'"),
                       {{QStringLiteral("P"), claimant}}),
                 1);
        // Both copies lose their borrower and get status 'A'.
        QCOMPARE(count(QStringLiteral(
                           "SELECT COUNT(*) FROM Bestand WHERE ID IN (:A, :B) AND BenutzerID IS NULL AND "
                           "Status='A'"),
                       {{QStringLiteral("A"), lost}, {QStringLiteral("B"), damaged}}),
                 2);
        // The claimant started at zero, so the single payment of 25,00 is the whole balance.
        QCOMPARE(balanceOf(claimant), M("25,00"));
        QCOMPARE(shownBalanceOf(claimant), M("25,00")); // the main window shows the payment
    }

    void bankBookingsImportedFromCsv()
    {
        const int other = addPupil(QStringLiteral("Importa"));
        const QString csv = m_files.filePath(QStringLiteral("umsaetze.csv"));
        {
            QFile f(csv);
            QVERIFY(f.open(QIODevice::WriteOnly));
            // A title line stands above the header, and one amount is followed by " EUR"; both
            // rows are still taken, as the checks below show. The second row has no SID.
            f.write(QStringLiteral("Kontoumsätze\nBuchungstag;Auftraggeber;Verwendungszweck;Betrag;SID\n"
                                   "03.12.2026;Eltern Importa;Entgelt;30,00 EUR;%1\n"
                                   "04.12.2026;Bank;Kontoführung;-3,50;\n")
                        .arg(other)
                        .toUtf8());
        }
        int previewRows = -1;
        QString taken;
        kxtest::DialogScript script;
        script.then([&](QWidget *d) {
            QVERIFY(qobject_cast<TfrmImportBuchungen *>(d));
            QTimer::singleShot(0, d, [&, d] {
                const auto close = qScopeGuard([d] { Child<QPushButton>(d, "btClose")->click(); });
                // Format index 2 is chosen; the same index is found stored as the default
                // afterwards.
                Child<QComboBox>(d, "cbDatenformat")->setCurrentIndex(2);
                Child<QPushButton>(d, "btImportFileSelect")->click(); // the file is read at once
                QVERIFY(Child<QWidget>(d, "tbsVorschau")->isVisible());
                previewRows = Child<QTableWidget>(d, "dbgDaten")->rowCount();
                // No row is marked yet, so importing all is disabled until btMarkAll is clicked.
                QVERIFY(!Child<QPushButton>(d, "btImportAlle")->isEnabled());
                Child<QPushButton>(d, "btMarkAll")->click();
                Child<QPushButton>(d, "btImportAlle")->click();
                taken = Child<QLabel>(d, "lbImportAnzahl")->text();
            });
        });
        script.then(pickFile(csv));
        script.press(QStringLiteral("Abbrechen")); // the main window offers to recompute every balance
        action("mnuImportBuchungsdaten")->trigger();
        // Three dialogs: the import window, the file dialog, and the question after closing.
        QCOMPARE(script.count(), 3);
        QCOMPARE(previewRows, 2);
        QCOMPARE(taken, QStringLiteral("Übernommen: 2 Datensätze"));
        // the format chosen is kept for the next import
        QCOMPARE(OptionsStore->ReadDBInteger(QStringLiteral("PROGRAMM"), QStringLiteral("ImportFormat"), 4),
                 2);
        QCOMPARE(
            count(QStringLiteral("SELECT COUNT(*) FROM Konto WHERE BenutzerID=:P AND Betrag=30 AND Konto=1"),
                  {{QStringLiteral("P"), other}}),
            1);
        // The negative amount becomes an outgoing booking of 3,50 with the sender as Person.
        QCOMPARE(count(QStringLiteral(
                     "SELECT COUNT(*) FROM Konto WHERE Person='Bank' AND Art='A' AND Betrag=3.5")),
                 1);
        // 30,00 meets the fee of 30,00, so this pupil counts as paid too.
        QCOMPARE(balanceOf(other), M("30,00"));
        QVERIFY(paidOf(other));
    }

    void refusedImportRowStaysCurrent()
    {
        // the first row names a pupil who does not exist; the user is told, types the right
        // SID and takes the row again: the payment is booked for that pupil, the donation of
        // the next row stays untouched
        const int payer = addPupil(QStringLiteral("Zahlheim"));
        const QString csv = m_files.filePath(QStringLiteral("abgelehnt.csv"));
        {
            QFile f(csv);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(QByteArray("Buchungstag;Auftraggeber;Verwendungszweck;Betrag;SID\n"
                               "05.12.2026;Eltern Zahlheim;Entgelt;12,00;999999\n"
                               "06.12.2026;Förderverein;Spende;25,00;\n"));
        }
        int rowAfterRefusal = -1;
        QString sidAfterRefusal;
        int rowAfterTaking = -1;
        kxtest::DialogScript script;
        script.then([&](QWidget *d) {
            QVERIFY(qobject_cast<TfrmImportBuchungen *>(d));
            QTimer::singleShot(0, d, [&, d] {
                const auto close = qScopeGuard([d] { Child<QPushButton>(d, "btClose")->click(); });
                Child<QComboBox>(d, "cbDatenformat")->setCurrentIndex(2);
                Child<QPushButton>(d, "btImportFileSelect")->click();
                auto *grid = Child<QTableWidget>(d, "dbgDaten");
                auto *sid = Child<QLineEdit>(d, "DBBenutzerID");
                // The preview starts on its first row.
                QCOMPARE(grid->currentRow(), 0);
                Child<QPushButton>(d, "btImportEinzel")->click(); // refused
                // Row and SID are read right after the refusal, before the correction is typed.
                rowAfterRefusal = grid->currentRow();
                sidAfterRefusal = sid->text();
                type(sid, QString::number(payer));
                // Taking the corrected row moves the cursor on to row 1, the donation, which is
                // never taken.
                Child<QPushButton>(d, "btImportEinzel")->click();
                rowAfterTaking = grid->currentRow();
            });
        });
        script.then(pickFile(csv));
        script.then(accept());                     // "Fehler beim Importieren der Buchungen"
        script.press(QStringLiteral("Abbrechen")); // no recomputation of every balance
        action("mnuImportBuchungsdaten")->trigger();
        // Four dialogs: the import window, the file dialog, the error message and the question on
        // closing; text(2) is the error message.
        QCOMPARE(script.count(), 4);
        QVERIFY2(script.text(2).contains(QStringLiteral("Schüler SID 999999 wurde nicht gefunden")),
                 qPrintable(script.text(2)));
        QCOMPARE(rowAfterRefusal, 0);
        QCOMPARE(sidAfterRefusal, QStringLiteral("999999"));
        QCOMPARE(rowAfterTaking, 1);
        QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM Konto WHERE BenutzerID=:P AND Betrag=12 AND "
                                      "Person='Eltern Zahlheim'"),
                       {{QStringLiteral("P"), payer}}),
                 1);
        // The donation row stayed in the list, and closing the window did not import it.
        QCOMPARE(
            count(QStringLiteral("SELECT COUNT(*) FROM Konto WHERE Betrag=25 AND Person='Förderverein'")), 0);
        QCOMPARE(balanceOf(payer), M("12,00"));
    }

    void accountOverviewOfTheYear()
    {
        QStringList rows;
        QDate printFrom;
        kxtest::DialogScript script;
        script.then([&](QWidget *d) {
            QVERIFY(qobject_cast<TfrmKontoUebersicht *>(d));
            QTimer::singleShot(0, d, [&, d] {
                auto *jahr = Child<QComboBox>(d, "cbKontoAuswahlJahr");
                auto *grid = Child<QTableWidget>(d, "sgDaten");
                // The year list opens on the current year.
                QCOMPARE(jahr->currentText(), QString::number(QDate::currentDate().year()));
                for (int r = 0; r < grid->rowCount(); ++r)
                    rows << grid->item(r, 0)->text() + u'=' + grid->item(r, 1)->text();
                // Printing opens the statement dialog, which the second step handles; it is
                // rejected there, so nothing is printed.
                Child<QPushButton>(d, "btDrucken")->click();
                Child<QPushButton>(d, "btClose")->click();
            });
        });
        script.then([&](QWidget *d) {
            auto *p = qobject_cast<TfrmPrintKontoauszug *>(d);
            QVERIFY(p);
            printFrom = p->DatumVon();
            p->reject();
        });
        action("mnuKontoUebersicht")->trigger();
        QCOMPARE(script.count(), 2);
        // The statement to print starts on the first of January of the current year.
        QCOMPARE(printFrom, QDate(QDate::currentDate().year(), 1, 1));
        // each category's net sum of the year, from the bookings themselves
        const int year = QDate::currentDate().year();
        // Incomes count positive and expenses negative: a category with an income of 25,00 and an
        // expense of 3,50 shows 21,50. Categories come sorted by name, the order the grid is
        // expected to use.
        FbQuery q(db(),
                  QStringLiteral("SELECT Kategorie, SUM(IIF(Art='E', Betrag, -Betrag)) FROM Konto WHERE "
                                 "Art IN ('E','A') AND EXTRACT(YEAR FROM Datum)=:Y GROUP BY Kategorie "
                                 "ORDER BY Kategorie"));
        q.setParam(QStringLiteral("Y"), year);
        q.open();
        QStringList expected;
        for (; !q.eof(); q.next())
            expected << q.field(0).asString() + u'=' + q.field(1).asMoney().toString() + QStringLiteral(" €");
        QCOMPARE(rows, expected);
        // The claims payment of the earlier test has to be among the year's categories.
        QVERIFY(rows.join(u'|').contains(QStringLiteral("LM-Ersatz=")));
    }

    // Days after the file went to the bank, the direct-debit window is opened again only to mark
    // the pupils paid: "Alle "Bezahlt" setzen" is offered without writing a second file, and its
    // question guards it ("Abbrechen" changes nothing, "Ausführen" marks every pupil with bank
    // collection, of any class).
    void directDebitPaidMarkedLaterWithoutAFile()
    {
        const int debtor =
            addPupil(QStringLiteral("Spaeter"), {{QStringLiteral("Klasse"), QStringLiteral("9y")},
                                                 {QStringLiteral("Bankeinzug"), true}});
        const int other =
            addPupil(QStringLiteral("Ohneeinzug"), {{QStringLiteral("Klasse"), QStringLiteral("9y")}});
        // Pupils with bank collection not yet marked paid; IS NOT TRUE counts NULL as well as
        // FALSE.
        const QString unmarked =
            QStringLiteral("SELECT COUNT(*) FROM Benutzer WHERE Bankeinzug=TRUE AND LMA_Bezahlt IS NOT TRUE");
        // At least the new debtor is unmarked, so the button has something to change.
        QVERIFY(count(unmarked) > 0);
        const int before = count(unmarked);
        int afterCancel = -1;
        bool offered = false;
        kxtest::DialogScript script;
        script.then([&](QWidget *d) {
            QVERIFY(qobject_cast<TfrmDTAExport *>(d));
            QTimer::singleShot(0, d, [&, d] {
                auto *mark = Child<QPushButton>(d, "btAlleBezahlt");
                offered = mark->isEnabled();
                // Each click opens the question; the two press steps answer them in turn.
                QTest::mouseClick(mark, Qt::LeftButton); // answered "Abbrechen"
                afterCancel = count(unmarked);
                QTest::mouseClick(mark, Qt::LeftButton); // answered "Ausführen"
                Child<QPushButton>(d, "btClose")->click();
            });
        });
        script.press(QStringLiteral("Abbrechen"));
        script.press(QStringLiteral("Ausführen"));
        script.then(accept()); // "Markierung "Bezahlt" gesetzt"
        action("mnuDTAExport")->trigger();
        // On failure the message lists the text of every dialog that came.
        QVERIFY2(script.count() == 4, qPrintable(script.texts().join(u"\n--\n")));
        QVERIFY(offered);
        QVERIFY2(script.text(1).contains(QStringLiteral("Alle Bankeinzugteilnehmer auf \"Bezahlt\" setzen?")),
                 qPrintable(script.text(1)));
        QCOMPARE(afterCancel, before);
        QCOMPARE(count(unmarked), 0);
        QVERIFY(paidOf(debtor));
        // Only pupils with bank collection are marked: the other one, of the same class 9y, stays
        // unpaid.
        QVERIFY(!paidOf(other));
    }

    void directDebitFileWrittenMarkedAndViewed()
    {
        const int debtor = addPupil(QStringLiteral("Lastschrift"),
                                    {{QStringLiteral("Klasse"), QStringLiteral("9x")},
                                     {QStringLiteral("Bankeinzug"), true},
                                     {QStringLiteral("Kontoinhaber"), QStringLiteral("Jürgen Lastschrift")},
                                     {QStringLiteral("Kontonummer"), QStringLiteral("12 345")},
                                     {QStringLiteral("BLZ"), QStringLiteral("900 500 11")},
                                     {QStringLiteral("Kontostand"), QVariant::fromValue(M("5,00"))}});
        // Has an account holder but no account number or bank code, so this pupil is refused when
        // the file is written.
        addPupil(QStringLiteral("Ohnebank"), {{QStringLiteral("Klasse"), QStringLiteral("9x")},
                                              {QStringLiteral("Bankeinzug"), true},
                                              {QStringLiteral("Kontoinhaber"), QStringLiteral("Eltern")}});
        const QString file = m_files.filePath(QStringLiteral("DTAUS0.TXT"));
        QStringList printed;
        // The hook collects the accompanying slip instead of printing it; cleanupTestCase removes
        // it again.
        SetDtaPrintHook([&](QWidget *, const QString &title, const QString &html, bool) {
            printed << title + u'|' + html;
        });
        QString anzahl, summe;
        int viewerRows = -1;
        QString viewerKind;
        kxtest::DialogScript script;
        script.then([&](QWidget *d) {
            QVERIFY(qobject_cast<TfrmDTAExport *>(d));
            QTimer::singleShot(0, d, [&, d] {
                auto *klasse = Child<QComboBox>(d, "cbKlassen");
                klasse->setCurrentIndex(klasse->findText(QStringLiteral("9x")));
                emit klasse->activated(klasse->currentIndex());
                anzahl = Child<QLineEdit>(d, "eAnzahl")->text();
                summe = Child<QLineEdit>(d, "eSumme")->text();
                // Letters O in place of zeros: the bank code is refused once the file has been
                // chosen, and no file is written.
                type(Child<QLineEdit>(d, "eAuftraggeberBLZ"), QStringLiteral("9005OO11"));
                Child<QPushButton>(d, "btnSaveDTA")->click(); // refused: no file
                type(Child<QLineEdit>(d, "eAuftraggeberBLZ"), QStringLiteral("90050011"));
                Child<QPushButton>(d, "btnSaveDTA")->click();
                // Button1 opens a file for viewing; the third pickFile and the viewer step handle
                // it.
                Child<QPushButton>(d, "Button1")->click();
                Child<QPushButton>(d, "btAlleBezahlt")->click();
                Child<QPushButton>(d, "btClose")->click();
            });
        });
        // Dialogs in order: the file for the refused save and its error; the file again, the error
        // about Ohnebank and the closing message; the file for the viewer and the viewer; then the
        // question and the confirmation of the paid marks. With the window itself that makes ten.
        script.then(pickFile(file));
        script.then(accept()); // the bank code field is no number of 8 digits
        script.then(pickFile(file));
        script.then(accept()); // the pupil without bank data
        script.then(accept()); // the closing message
        script.then(pickFile(file));
        script.then([&](QWidget *d) {
            QVERIFY(qobject_cast<TfrmDTATest *>(d));
            viewerRows = Child<QTableWidget>(d, "sgBuchungen")->rowCount();
            viewerKind = Child<QLineEdit>(d, "eBuchungsart")->text();
            Child<QPushButton>(d, "btClose")->click();
        });
        script.press(QStringLiteral("Ausführen"));
        script.then(accept()); // "Markierung "Bezahlt" gesetzt"
        action("mnuDTAExport")->trigger();
        QVERIFY2(script.count() == 10, qPrintable(script.texts().join(u"\n--\n")));
        QCOMPARE(anzahl, QStringLiteral("2"));
        // The fee less the balance per pupil: 30,00 - 5,00 = 25,00 for the debtor and 30,00 for
        // Ohnebank, 55,00 together.
        QCOMPARE(summe, QStringLiteral("55,00"));
        QVERIFY2(script.text(2).contains(QStringLiteral("Auftraggeber BLZ:")), qPrintable(script.text(2)));
        QVERIFY2(
            script.text(4).contains(QStringLiteral("Ungültige oder unvollständige Bankdaten bei Ohnebank")),
            qPrintable(script.text(4)));
        QVERIFY2(script.text(5).contains(QStringLiteral("unvollständige oder fehlerhafte Daten")),
                 qPrintable(script.text(5)));
        // The slip is printed once, for the one save that succeeded.
        QCOMPARE(printed.size(), 1);
        QVERIFY(printed.first().startsWith(QStringLiteral("Begleitzettel|")));
        // The viewer lists one booking, since Ohnebank was left out of the file.
        QCOMPARE(viewerRows, 1);
        QCOMPARE(viewerKind, QStringLiteral("(Lastschriften)"));

        QFile f(file);
        QVERIFY(f.open(QIODevice::ReadOnly));
        const TDtausFile dta = ReadDtaus(f.readAll());
        QVERIFY2(dta.ok(), qPrintable(dta.error));
        QCOMPARE(dta.sender.name, QStringLiteral("MUSTERSCHULE LERNMITTELAUSL"));
        QCOMPARE(dta.sender.blz, qint64(90050011));
        QCOMPARE(dta.bookings.size(), 1);
        // Names are written to the file in capitals.
        QCOMPARE(dta.bookings.at(0).name, QStringLiteral("JÜRGEN LASTSCHRIFT"));
        // The spaces of the stored "12 345" and "900 500 11" are gone in the file.
        QCOMPARE(dta.bookings.at(0).konto, qint64(12345));
        QCOMPARE(dta.bookings.at(0).blz, qint64(90050011));
        // The debit is the fee less the balance: 30,00 - 5,00 = 25,00.
        QCOMPARE(dta.bookings.at(0).betrag, M("25,00"));
        // The second purpose line carries "S" and the pupil's ID.
        QCOMPARE(dta.bookings.at(0).verwendungszweck.at(1), QStringLiteral("S %1").arg(debtor));
        // every pupil with bank collection is marked paid now
        QCOMPARE(count(QStringLiteral(
                     "SELECT COUNT(*) FROM Benutzer WHERE Bankeinzug=TRUE AND LMA_Bezahlt IS NOT TRUE")),
                 0);
    }
};

// Creates the application object and runs the slots in declaration order.
QTEST_MAIN(TestAccountWindows)
#include "tst_accountwindows.moc"
