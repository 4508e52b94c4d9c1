// The pupil form on the data module's pupil table of an opened school: new pupils typed in and
// saved, a duplicate refused, the save rules of the table (leavers, bank numbers), unreadable
// typed values refused, browsing with the keys, "Alle" through the form, pictures from files,
// the read-only school and the question when the form closes with a pending edit.

#include "domain/data.h"
#include "domain/dbstatus.h"
#include "domain/qvkornalis.h"
#include "domain/qvprog.h"
#include "firebird/fbconnection.h"
#include "firebird/fbquery.h"
#include "firebird/fbtable.h"
#include "pupils/fBenutzer.h"
#include "pupils/qvschule.h"
#include "support/dialogscript.h"
#include "support_dm.h"
#include "support_prompts.h"
#include "support_rows.h"

#include <QtCore/QTemporaryDir>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QTabWidget>
#include <QtWidgets/QTableWidget>

using namespace kx::db;
using kxdmtest::Globals;
using kxtest::DialogScript;
using kxtest::RecordingPrompts;

namespace {

// Each test builds a TfrmBenutzer over the data module's shared pupil table and checks its effects
// both on the form's controls and in the database through value(). The Globals object, the global
// lending and school parameters and the opened local school live for the whole run. init only
// empties the tables, resets the switches a test may have turned on and refreshes the table. A
// test writes its rows with kxrows straight into the database, then refreshes the table and
// locates the pupil before calling Prepare, and the form then shows that pupil. The table's
// messages go to a RecordingPrompts, the form's messages are answered by a DialogScript with
// scripted button presses, and the form's choice question can be replaced through AskChoice.
FbConnection &db()
{
    return dmData->DataBase();
}

// Reads one value from the school database; an optional map supplies named parameters.
QVariant value(const QString &sql, const QVariantMap &p = {})
{
    return db().selectValue(sql, p);
}

// Sets focus first and, in a line edit, selects everything, so the typed text replaces the old
// content instead of being appended. keyClicks sends real key events, so the form reacts as it
// would to typing. A combo box's text is typed through its line edit.
void type(QWidget *w, const QString &text)
{
    w->setFocus();
    if (auto *e = qobject_cast<QLineEdit *>(w))
        e->selectAll();
    QTest::keyClicks(w, text);
}

// The controls of the form the tests look at, by their component names.
struct Controls
{
    // form is declared before the control pointers, and members initialise in declaration order,
    // so every get() below already finds the form; the pointers must stay after it.
    explicit Controls(QWidget &f) : form(f) {}
    // Looks up a child by its object name. A missing one aborts the whole run with its name,
    // instead of failing later on a null pointer.
    template <class T> T *get(const char *name) const
    {
        T *w = form.findChild<T *>(QString::fromLatin1(name));
        if (!w)
            qFatal("control %s missing", name);
        return w;
    }
    QWidget &form;
    QLabel *lbHeader = get<QLabel>("lbHeader");
    QLabel *lbHeaderSID = get<QLabel>("lbHeaderSID");
    QWidget *pnlHeader = get<QWidget>("pnlHeader");
    QTabWidget *pgcBenutzer = get<QTabWidget>("pgcBenutzer");
    QWidget *tbsDaten = get<QWidget>("tbsDaten");
    QWidget *tbsBuch = get<QWidget>("tbsBuch");
    QWidget *tbsKonto = get<QWidget>("tbsKonto");
    QWidget *tbsVorbestellungen = get<QWidget>("tbsVorbestellungen");
    QLineEdit *edName = get<QLineEdit>("edName");
    QLineEdit *edVorname = get<QLineEdit>("edVorname");
    QLineEdit *edGeburtsdatum = get<QLineEdit>("edGeburtsdatum");
    QLineEdit *edOrt = get<QLineEdit>("edOrt");
    QLineEdit *edEntgelt = get<QLineEdit>("edEntgelt");
    QComboBox *cbGeschlecht = get<QComboBox>("cbGeschlecht");
    QComboBox *cbStufe = get<QComboBox>("cbStufe");
    QComboBox *cbKlasse = get<QComboBox>("cbKlasse");
    QComboBox *cbZahlbetrag = get<QComboBox>("cbZahlbetrag");
    QTableWidget *grdLeihexemplare = get<QTableWidget>("grdLeihexemplare");
    QLabel *lbLeihSumme = get<QLabel>("lbLeihSumme");
    QPushButton *btExemplar = get<QPushButton>("btExemplar");
    QPushButton *btAusleihe = get<QPushButton>("btAusleihe");
    QPushButton *btRueckgabe = get<QPushButton>("btRueckgabe");
    QPushButton *btZahlung = get<QPushButton>("btZahlung");
    QPushButton *btSchliessen = get<QPushButton>("btSchliessen");
};

} // namespace

class TestBenutzerDialog : public QObject
{
    Q_OBJECT

    std::unique_ptr<Globals> m_g;
    // Holds the picture file written in pictureFromAFile; its folder path also serves as a path
    // that is no file.
    QTemporaryDir m_files;

    // The table the form edits; tests check its editing state to see whether a save or a drop
    // happened.
    FbTable &table() { return *dmData->tbBenutzer; }

private slots:
    void initTestCase()
    {
        kxdmtest::QuietPlatformWarnings();
        m_g = std::make_unique<Globals>();
        QVERIFY(m_g->isValid());
        LendingParams = new TQVKornalis();
        SchoolData = new TQVSchule();
        QVERIFY(Globals::openLocal(QStringLiteral("Formular")));
    }

    void cleanupTestCase()
    {
        // Teardown runs in reverse: the database is closed before the parameter objects are
        // deleted, and each global pointer is reset to null.
        dmData->DBClose();
        delete SchoolData;
        SchoolData = nullptr;
        delete LendingParams;
        LendingParams = nullptr;
        m_g.reset();
    }

    void init()
    {
        // An edit left open by a failed test is dropped, so it cannot be saved into the next
        // test's data.
        if (table().isEditing())
            table().cancel();
        // Dependent tables go first: loans and copies before titles, accounts before pupils.
        for (const char *t : {"Ausleihe", "Bestand", "Titel", "Konto", "Benutzer"})
            db().execute(QStringLiteral("DELETE FROM %1").arg(QLatin1String(t)));
        // readOnlySchoolAndFeesOff turns these switches on; resetting them here keeps that test's
        // state out of the others.
        ProgEnv->ReadOnly = false;
        LendingParams->LMAEntgeltverwaltungAUS = false;
        LendingParams->KontoCheck = false;
        // Without the refresh the table would still hold the pupils deleted above.
        table().setFilter(QString());
        table().refresh();
    }

    // A new pupil typed in and saved is stored with the table's defaults; the same pupil a
    // second time is refused and not stored.
    void newPupilAndDuplicate()
    {
        TfrmBenutzer form;
        form.Prepare(false);
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        const Controls c(form);
        const Controls *ui = &c;
        // The second round types the same pupil again to test the duplicate check. The prompts and
        // the script are new each round, so their counts are per round.
        for (int round = 0; round < 2; ++round) {
            RecordingPrompts prompts; // the table's rules
            DialogScript script;      // the form's own messages
            form.NeuerSchueler();
            QCOMPARE(ui->lbHeader->text(), QStringLiteral("Neuer Schüler"));
            // The books page stays hidden while the pupil is new and appears once the pupil is
            // saved.
            QVERIFY(!ui->pgcBenutzer->isTabVisible(ui->pgcBenutzer->indexOf(ui->tbsBuch)));
            type(ui->edName, QStringLiteral("Albers"));
            type(ui->edVorname, QStringLiteral("Anna"));
            type(ui->edGeburtsdatum, QStringLiteral("05.08.2011"));
            // the user picks "W" in the box
            ui->cbGeschlecht->setCurrentIndex(ui->cbGeschlecht->findText(QStringLiteral("W")));
            // setCurrentIndex emits no activated signal, so the user's choice is completed by
            // emitting textActivated as the box would.
            emit ui->cbGeschlecht->textActivated(QStringLiteral("W"));
            // F9 saves the pending edit; afterwards the table is no longer editing.
            QTest::keyClick(ui->edVorname, Qt::Key_F9);
            if (round == 0) {
                QVERIFY2(prompts.shown().isEmpty(), qPrintable(prompts.dump()));
                QCOMPARE(script.count(), 0);
                QVERIFY(!table().isEditing());
                // The header holds surname, first name and two trailing blanks; the freshly saved
                // pupil gets a red header.
                QCOMPARE(ui->lbHeader->text(), QStringLiteral("Albers, Anna  "));
                QVERIFY(ui->lbHeaderSID->text().startsWith(QStringLiteral("SID ")));
                QCOMPARE(ui->pnlHeader->palette().color(QPalette::Window), QColor(255, 0, 0));
                QVERIFY(ui->pgcBenutzer->isTabVisible(ui->pgcBenutzer->indexOf(ui->tbsBuch)));
            } else {
                QCOMPARE(script.count(), 0);
                // The second save is refused by the table's rule with one message box naming the
                // pupil, and the form adds no message of its own.
                QCOMPARE(prompts.kinds(), QStringList{QStringLiteral("box")});
                QVERIFY2(prompts.shown().at(0).text.contains(QStringLiteral("Albers")),
                         qPrintable(prompts.dump()));
                QVERIFY(!table().isEditing());
            }
        }
        form.hide();
        // Only the first round stored a row, with the payment of 100 coming from the table's
        // defaults.
        QCOMPARE(value(QStringLiteral("SELECT COUNT(*) FROM Benutzer")).toInt(), 1);
        QCOMPARE(value(QStringLiteral("SELECT Geburtsdatum FROM Benutzer")).toDate(), QDate(2011, 8, 5));
        QCOMPARE(value(QStringLiteral("SELECT LMA_Zahlbetrag FROM Benutzer")).toInt(), 100);
        QCOMPARE(value(QStringLiteral("SELECT Geschlecht FROM Benutzer")).toString(), QStringLiteral("W"));
    }

    // Saving through the form applies the table's rules: "ab" makes a leaver, blanks leave the
    // account number; an unreadable date is refused and the row stays open.
    void saveRules()
    {
        kxrows::pupil(QStringLiteral("Bauer"))
            .id(5)
            .set({"Vorname", "Klasse", "Stufe", "LMA_Anmeldung", "Bankeinzug", "Kontonummer", "BLZ", "Geburtsdatum"},
                 {"Ben", "7b", 7, true, true, "12 34 56", "250 500 00", QDate(2010, 1, 1)})
            .insert(db());
        table().refresh();
        QVERIFY(table().locateKey(5));
        TfrmBenutzer form;
        form.Prepare(false);
        const Controls c(form);
        const Controls *ui = &c;
        QCOMPARE(ui->cbStufe->currentText(), QStringLiteral("7"));
        {
            DialogScript script;
            // Three answers are queued, one for each message the invalid date causes.
            script.press(QStringLiteral("OK")).press(QStringLiteral("OK")).press(QStringLiteral("OK"));
            type(ui->edGeburtsdatum, QStringLiteral("31.02.2011"));
            QVERIFY(table().isEditing());
            // 31 February is refused on save with one message, and the row stays in edit.
            QVERIFY(!form.Speichern());
            QCOMPARE(script.count(), 1);
            QVERIFY2(script.lines(0).contains(QStringLiteral("Ungültiges Datum")),
                     qPrintable(script.texts().join(QStringLiteral("\n---\n"))));
            QVERIFY(table().isEditing());
            // closing is refused too, so the date is never saved as empty
            form.show();
            QVERIFY(QTest::qWaitForWindowExposed(&form));
            // accept and close each bring one more message, so the count reaches three and the
            // form stays open.
            form.accept();
            QVERIFY(!form.close());
            QVERIFY(form.isVisible());
            QVERIFY2(script.count() == 3, qPrintable(script.texts().join(QStringLiteral("\n---\n"))));
            QVERIFY(table().isEditing());
            // The stored birthday is still the old one.
            QCOMPARE(value(QStringLiteral("SELECT Geburtsdatum FROM Benutzer WHERE ID=5")).toDate(), QDate(2010, 1, 1));
            form.hide();
        }
        type(ui->edGeburtsdatum, QStringLiteral("1.2.2011"));
        // Typed in lower case, "ab" is stored as the leaver class "<AB>" with status A, grade
        // NULL, and registration and direct debit turned off.
        type(ui->cbKlasse->lineEdit(), QStringLiteral("ab"));
        QVERIFY(form.Speichern());
        FbQuery q(db(), QStringLiteral("SELECT Klasse, Status, Stufe, LMA_Anmeldung, Bankeinzug, Kontonummer, BLZ, "
                                       "Geburtsdatum FROM Benutzer WHERE ID=5"));
        q.open();
        QCOMPARE(q.field(QStringLiteral("Klasse")).asString(), QStringLiteral("<AB>"));
        QCOMPARE(q.field(QStringLiteral("Status")).asString(), QStringLiteral("A"));
        QVERIFY(q.field(QStringLiteral("Stufe")).isNull());
        QVERIFY(!q.field(QStringLiteral("LMA_Anmeldung")).asBool());
        QVERIFY(!q.field(QStringLiteral("Bankeinzug")).asBool());
        // Blanks are removed from the account number and the bank code: "12 34 56" becomes
        // "123456".
        QCOMPARE(q.field(QStringLiteral("Kontonummer")).asString(), QStringLiteral("123456"));
        QCOMPARE(q.field(QStringLiteral("BLZ")).asString(), QStringLiteral("25050000"));
        QCOMPARE(q.field(QStringLiteral("Geburtsdatum")).asDate(), QDate(2011, 2, 1));
        // the form shows what was stored, and the typed class is offered from now on
        QCOMPARE(ui->cbKlasse->currentText(), QStringLiteral("<AB>"));
        QVERIFY(ui->cbKlasse->findText(QStringLiteral("<AB>")) >= 0);
    }

    // Page Down / Page Up move the shared table (so the main window follows); a pending edit is
    // saved first; in a combo box the keys stay with the box.
    void browsingWithTheKeys()
    {
        kxrows::pupil(QStringLiteral("Arndt")).id(1).set({"Vorname", "Geschlecht"}, {"Al", "M"}).insert(db());
        kxrows::pupil(QStringLiteral("Brandt")).id(2).set({"Vorname", "Geschlecht"}, {"Bea", "W"}).insert(db());
        table().refresh();
        table().first();
        TfrmBenutzer form;
        form.Prepare(false);
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        // Makes the form the active window, so the key presses reach it as they would for the
        // user.
        QApplication::setActiveWindow(&form);
        const Controls c(form);
        const Controls *ui = &c;
        QCOMPARE(ui->lbHeader->text(), QStringLiteral("Arndt, Al  "));
        // An existing pupil gets the blue header, unlike the red one of the freshly saved pupil.
        QCOMPARE(ui->pnlHeader->palette().color(QPalette::Window), QColor(0, 128, 192));
        type(ui->edOrt, QStringLiteral("Celle"));
        // Page Down saves Arndt's pending place first and then moves to Brandt.
        QTest::keyClick(ui->edOrt, Qt::Key_PageDown);
        QCOMPARE(form.CurrentID(), 2);
        QCOMPARE(ui->edName->text(), QStringLiteral("Brandt"));
        QCOMPARE(value(QStringLiteral("SELECT Ort FROM Benutzer WHERE ID=1")).toString(), QStringLiteral("Celle"));
        ui->cbGeschlecht->setFocus();
        // In the combo box, Page Up is handled by the box, so the record stays at ID 2.
        QTest::keyClick(ui->cbGeschlecht, Qt::Key_PageUp);
        QCOMPARE(form.CurrentID(), 2);
        ui->edOrt->setFocus();
        QTest::keyClick(ui->edOrt, Qt::Key_PageUp);
        QCOMPARE(form.CurrentID(), 1);
        // Back at Arndt, the saved place is shown.
        QCOMPARE(ui->edOrt->text(), QStringLiteral("Celle"));
        form.hide();
    }

    // "Alle" through the form: the answer decides, the page shows the result.
    void returnAllThroughTheForm()
    {
        kxrows::pupil(QStringLiteral("Cordes")).id(3).set(QStringLiteral("Vorname"), "Cem").insert(db());
        kxrows::title(QStringLiteral("Atlas"))
            .id(1)
            .set({"ANZ_Bestand", "ANZ_Ausleihe", "Leihdauer"}, {5, 2, 1})
            .insert(db());
        for (int id : {11, 12}) {
            kxrows::copy(1, QStringLiteral("L"))
                .id(id)
                .set({"Zustand", "BenutzerID", "Ausleihdatum"}, {"B", 3, QDate::currentDate()})
                .insert(db());
        }
        table().refresh();
        QVERIFY(table().locateKey(3));
        TfrmBenutzer form;
        QStringList asked;
        int answer = 3;
        // Replaces the form's question: it records heading, text and buttons and answers with the
        // test's number, 3 for the first call and 2 for the second.
        form.AskChoice = [&](QWidget *, const QString &heading, const QString &text, const QString &buttons) {
            asked << heading << text << buttons;
            return answer;
        };
        form.Prepare(false);
        const Controls c(form);
        const Controls *ui = &c;
        ui->pgcBenutzer->setCurrentWidget(ui->tbsBuch);
        QCOMPARE(ui->grdLeihexemplare->rowCount(), 2);
        QCOMPARE(ui->grdLeihexemplare->item(0, 0)->text(), QStringLiteral("11"));
        // A loan period of 1 is shown as "1  Jahr", with two blanks.
        QCOMPARE(ui->grdLeihexemplare->item(0, 3)->text(), QStringLiteral("1  Jahr"));
        QVERIFY(ui->lbLeihSumme->text().startsWith(QStringLiteral("Summe Kaufpreis: ")));
        // Answer 3 cancels, so both copies stay lent.
        form.RueckgabeAlle(); // cancelled
        // asked.value gives an empty string if nothing was asked, so the check fails instead of
        // reading past the list.
        QCOMPARE(asked.value(0), QStringLiteral("Lernmittelrückgabe Schüler"));
        QVERIFY(asked.value(1).contains(QStringLiteral("\"Cordes, Cem  \"")));
        QCOMPARE(value(QStringLiteral("SELECT COUNT(*) FROM Bestand WHERE Status='L'")).toInt(), 2);
        answer = 2;
        form.RueckgabeAlle();
        // Answer 2 returns all: both copies come back as available stock, in state S and without a
        // pupil.
        QCOMPARE(value(QStringLiteral("SELECT COUNT(*) FROM Bestand WHERE Status='A' AND Zustand='S' AND "
                                      "BenutzerID IS NULL")).toInt(),
                 2);
        // The title's counts drop by the two returned copies: 5/2 becomes 3/0.
        QCOMPARE(value(QStringLiteral("SELECT ANZ_Bestand || '/' || ANZ_Ausleihe FROM Titel")).toString(),
                 QStringLiteral("3/0"));
        // With nothing lent, the summary says so and the copy button is hidden.
        QCOMPARE(ui->lbLeihSumme->text(), QStringLiteral("Keine Lernmittel ausgeliehen"));
        QVERIFY(ui->btExemplar->isHidden());
    }

    // A picture file is stored as 413 x 531 JPEG; a path that is no file is refused.
    void pictureFromAFile()
    {
        QVERIFY(m_files.isValid());
        kxrows::pupil(QStringLiteral("Dietz")).id(4).set(QStringLiteral("Vorname"), "Dana").insert(db());
        table().refresh();
        QVERIFY(table().locateKey(4));
        const QString file = m_files.filePath(QStringLiteral("foto.png"));
        // An 800 x 600 image saved as PNG, so both size and format differ from what is stored.
        QImage img(800, 600, QImage::Format_RGB32);
        img.fill(Qt::darkGreen);
        QVERIFY(img.save(file));
        TfrmBenutzer form;
        form.Prepare(false);
        QVERIFY(form.BildLaden(file));
        QImage stored;
        QVERIFY(stored.loadFromData(value(QStringLiteral("SELECT Bild FROM Benutzer WHERE ID=4")).toByteArray(), "JPEG"));
        QCOMPARE(stored.size(), QSize(413, 531));
        DialogScript script;
        script.press(QStringLiteral("OK"));
        // A folder is not a picture file, so the call is refused with one message.
        QVERIFY(!form.BildLaden(m_files.path()));
        QCOMPARE(script.count(), 1);
        QVERIFY2(script.lines(0).contains(QStringLiteral("Keine gültige Grafikdatei")),
                 qPrintable(script.texts().join(QStringLiteral("\n---\n"))));
        // Deleting sets the picture back to NULL.
        form.BildLoeschen();
        QVERIFY(value(QStringLiteral("SELECT Bild FROM Benutzer WHERE ID=4")).isNull());
    }

    // "Übernehmen: Elternname = Schülername" writes both parents' names and forms of address
    // and leaves their first names.
    void parentsFromThePupil()
    {
        kxrows::pupil(QStringLiteral("Gerdes")).id(8).set({"Vorname", "EB1Vorname"}, {"Gina", "Paul"}).insert(db());
        table().refresh();
        QVERIFY(table().locateKey(8));
        TfrmBenutzer form;
        form.Prepare(false);
        // Copies the pupil's surname to both parents, with "Herr" and "Frau", and saves at once,
        // so the table is not left editing. Paul stays as the first parent's first name, and the
        // second parent's first name stays NULL.
        form.ElternnameUebernehmen();
        QVERIFY(!table().isEditing());
        FbQuery q(db(), QStringLiteral("SELECT EB1Anrede, EB1Name, EB1Vorname, EB2Anrede, EB2Name, EB2Vorname "
                                       "FROM Benutzer WHERE ID=8"));
        q.open();
        QStringList got;
        // NULL columns read as "-" so they can be compared with the list.
        for (int i = 0; i < 6; ++i)
            got << (q.field(i).isNull() ? QStringLiteral("-") : q.field(i).asString());
        QCOMPARE(got, (QStringList{"Herr", "Gerdes", "Paul", "Frau", "Gerdes", "-"}));
    }

    void readOnlySchoolAndFeesOff()
    {
        kxrows::pupil(QStringLiteral("Ernst")).id(6).set({"Vorname", "Lernmittelpaket"}, {"Eva", 0}).insert(db());
        table().refresh();
        QVERIFY(table().locateKey(6));
        // Both switches are set before the form is built and prepared; init turns them off again.
        ProgEnv->ReadOnly = true;
        LendingParams->LMAEntgeltverwaltungAUS = true;
        TfrmBenutzer form;
        form.Prepare(false);
        const Controls c(form);
        const Controls *ui = &c;
        // The read-only school shows in the title, disables the data page and hides the lending,
        // return and payment buttons. The account and reservations pages are hidden while the
        // books page stays, and with fees off the payment and fee controls are hidden.
        QCOMPARE(form.windowTitle(), QStringLiteral(" Datenblatt Schüler (schreibgeschützt)"));
        QVERIFY(!ui->tbsDaten->isEnabled());
        QVERIFY(ui->btAusleihe->isHidden() && ui->btRueckgabe->isHidden() && ui->btZahlung->isHidden());
        QVERIFY(!ui->pgcBenutzer->isTabVisible(ui->pgcBenutzer->indexOf(ui->tbsKonto)));
        QVERIFY(!ui->pgcBenutzer->isTabVisible(ui->pgcBenutzer->indexOf(ui->tbsVorbestellungen)));
        QVERIFY(ui->pgcBenutzer->isTabVisible(ui->pgcBenutzer->indexOf(ui->tbsBuch)));
        QVERIFY(ui->cbZahlbetrag->isHidden() && ui->edEntgelt->isHidden());
        // Editing is refused, and copying the parents' names writes nothing.
        QVERIFY(!form.Bearbeiten());
        form.ElternnameUebernehmen();
        QVERIFY(!table().isEditing());
        QVERIFY(value(QStringLiteral("SELECT EB1Name FROM Benutzer WHERE ID=6")).isNull());
    }

    // Closing with a pending edit asks; "Abbrechen" drops the edit, "Daten speichern" saves.
    void closingWithAPendingEdit_data()
    {
        QTest::addColumn<QString>("answer");
        QTest::addColumn<QString>("stored");
        // "save" stores the typed place; "drop" leaves it empty.
        QTest::newRow("save") << "Daten speichern"
                              << "Hameln";
        QTest::newRow("drop") << "Abbrechen"
                              << "";
    }
    void closingWithAPendingEdit()
    {
        QFETCH(QString, answer);
        QFETCH(QString, stored);
        kxrows::pupil(QStringLiteral("Fuchs")).id(7).set(QStringLiteral("Vorname"), "Finn").insert(db());
        table().refresh();
        QVERIFY(table().locateKey(7));
        TfrmBenutzer form;
        form.Prepare(false);
        // Each Controls(form) is a fresh lookup of the form's controls; typing into the place
        // leaves a pending edit.
        type(Controls(form).edOrt, QStringLiteral("Hameln"));
        DialogScript script;
        script.press(answer);
        // Closing with the pending edit asks once about saving, and the scripted answer decides
        // the outcome.
        Controls(form).btSchliessen->click();
        QCOMPARE(script.count(), 1);
        QVERIFY2(script.lines(0).contains(QStringLiteral("Speichern")),
                 qPrintable(script.texts().join(QStringLiteral("\n---\n"))));
        // Either answer closes the form as accepted and ends the edit.
        QCOMPARE(form.result(), int(QDialog::Accepted));
        QVERIFY(!table().isEditing());
        // COALESCE turns a NULL place into the empty text the "drop" row expects.
        QCOMPARE(value(QStringLiteral("SELECT COALESCE(Ort, '') FROM Benutzer WHERE ID=7")).toString(), stored);
    }
};

// The form needs a full QApplication for its widgets.
QTEST_MAIN(TestBenutzerDialog)
#include "tst_benutzerdialog.moc"
