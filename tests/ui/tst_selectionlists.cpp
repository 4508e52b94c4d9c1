// Selection lists on a real school database: seeding, lookups, fillers, the edit dialog's save
// and the rules of the edit and select dialogs.

#include "domain/auswahldatenrules.h"
#include "ui/fDLGAuswahldatenDBEdit.h"
#include "ui/fDLGAuswahldatenDBSelect.h"
#include "domain/progdatadb.h"
#include "domain/qveinstellungen.h"
#include "firebird/fbconnection.h"
#include "firebird/fbquery.h"
#include "support/dialogscript.h"
#include "support_prompts.h"
#include "support_school.h"

#include <QtCore/QTimer>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QHeaderView>
#include <QtWidgets/QTableWidget>

using namespace kx::db;

namespace {

// Builds a ListEntry from code, label and position. The position defaults to 0, so a list built
// without positions puts every row at 0, and listRows then orders those rows by code and ID.
ListEntry E(const QString &code, const QString &label, int pos = 0)
{
    ListEntry e;
    e.code = code;
    e.label = label;
    e.pos = pos;
    return e;
}

} // namespace

// All tests share one school database, created once in initTestCase, and one options store. Each
// test therefore rebuilds the categories it reads with setList before it checks them, instead of
// relying on rows left by earlier tests.
class TestSelectionLists : public QObject
{
    Q_OBJECT

    FbConnection m_db;
    // Pointed at m_db in initTestCase, installed as the global OptionsStore there and unset again
    // in cleanupTestCase.
    TQVOptions m_store;
    // Recreated before each test and dropped after it, so beep and box counts start at zero. Tests
    // that seed during their setup call clear() so only the prompts under test are counted.
    std::unique_ptr<kxtest::RecordingPrompts> m_prompts; // the domain's beeps and boxes

    // Counts a category's rows straight from EINSTELLUNGEN, without going through the store, so a
    // check does not rely on the lookup code it is testing.
    int rows(const QString &kategorie)
    {
        return m_db
            .selectValue(QStringLiteral("SELECT COUNT(*) FROM EINSTELLUNGEN WHERE KATEGORIE = :k"),
                         {{QStringLiteral("k"), kategorie}})
            .toInt();
    }
    // "code=label@pos" of every row of a category, in list order.
    QStringList listRows(const QString &kategorie)
    {
        // Orders by POS, then NAME, then ID, so equal positions fall back to code order. For
        // example, rows b@2, z@1 and a@1 come out as a@1, z@1, b@2.
        FbQuery q(m_db, QStringLiteral("SELECT NAME, VS, POS FROM EINSTELLUNGEN WHERE KATEGORIE = :k"
                                       " ORDER BY POS, NAME, ID"));
        q.setParam(QStringLiteral("k"), kategorie);
        q.open();
        QStringList out;
        for (; !q.eof(); q.next())
            out << q.field(0).asString() + u'=' + q.field(1).asString() + u'@' + q.field(2).asString();
        return out;
    }
    // Writes only category, code, label and position; every other column keeps what the table
    // gives it.
    void insert(const QString &kategorie, const QString &code, const QString &label, int pos)
    {
        m_db.execute(
            QStringLiteral("INSERT INTO EINSTELLUNGEN (KATEGORIE, NAME, VS, POS) VALUES (:k, :n, :v, :p)"),
            {{QStringLiteral("k"), kategorie},
             {QStringLiteral("n"), code},
             {QStringLiteral("v"), label},
             {QStringLiteral("p"), pos}});
    }
    // Replaces a category: it deletes all its rows, then inserts the entries in the given order.
    // An empty entry list leaves the category with no rows, which the seeding tests use to mark a
    // list as unseeded.
    void setList(const QString &kategorie, const QList<ListEntry> &entries)
    {
        m_db.execute(QStringLiteral("DELETE FROM EINSTELLUNGEN WHERE KATEGORIE = :k"),
                     {{QStringLiteral("k"), kategorie}});
        for (const ListEntry &e : entries)
            insert(kategorie, e.code, e.label, e.pos);
    }

private slots:
    // Creates the school database, connects the store to m_db with an open check that always
    // reports true, and publishes the store as the global OptionsStore.
    void initTestCase()
    {
        kxschooltest::createSchool(m_db, QStringLiteral("lists"));
        m_store.Setup([this]() { return &m_db; });
        m_store.DBOpenCheck = []() { return true; };
        OptionsStore = &m_store;
    }

    // Unsets the global pointer, so it does not outlive m_store, which is destroyed with the test
    // object.
    void cleanupTestCase() { OptionsStore = nullptr; }

    void init() { m_prompts = std::make_unique<kxtest::RecordingPrompts>(); }
    void cleanup() { m_prompts.reset(); }

    // ---- seeding

    void newSchoolGetsTheSeededLists()
    {
        // Empties every category, so all nine lists count as unseeded and each one must be filled.
        m_db.execute(QStringLiteral("DELETE FROM EINSTELLUNGEN"));
        // SeedSelectionLists returns the categories it filled, in the order it filled them.
        const QStringList seeded = SeedSelectionLists();
        QCOMPARE(seeded, (QStringList{"STAAT", "RELIGION", "FACH-RE", "FACH-FS", "FACH-HS", "SCHULFORM",
                                      "ABSCHLUSS", "KT-KATEGORIE", "MEDIENART"}));
        const QList<QPair<QString, int>> counts{{"STAAT", 253},   {"RELIGION", 7},     {"FACH-RE", 7},
                                                {"FACH-FS", 4},   {"FACH-HS", 18},     {"SCHULFORM", 33},
                                                {"ABSCHLUSS", 8}, {"KT-KATEGORIE", 6}, {"MEDIENART", 8}};
        for (const auto &c : counts)
            QVERIFY2(rows(c.first) == c.second, qPrintable(c.first + u' ' + QString::number(rows(c.first))));
        // Nine beeps for nine lists, although STAAT alone writes 253 rows.
        QCOMPARE(m_prompts->beeps(), 9); // one per list, not one per row

        // MEDIENART: the line "DVD;DVD" is not seeded and leaves its position free
        QCOMPARE(listRows(QStringLiteral("MEDIENART")),
                 (QStringList{"B=Buch@0", "EB=E-Book@1", "Z=Zeitschrift@2", "CD=CD-ROM@3", "WK=Werkzeug@4",
                              "SP=Spiel@5", "MP3=MP3-Datei@7", "LB=Loseblattsammlung@8"}));
        // The first STAAT row is at position 0 and the last at 252, which matches its 253 rows.
        QCOMPARE(listRows(QStringLiteral("STAAT")).first(), QStringLiteral("DE=Deutschland@0"));
        QCOMPARE(listRows(QStringLiteral("STAAT")).last(),
                 QStringLiteral("*EU=sonstige europäische Staaten@252"));
        // imported rows: Aktiv true, Statistik 0, TYP empty
        QCOMPARE(m_db.selectValue(QStringLiteral("SELECT COUNT(*) FROM EINSTELLUNGEN WHERE AKTIV IS NOT TRUE"
                                                 " OR STATISTIK <> 0 OR TYP IS NOT NULL"))
                     .toInt(),
                 0);
    }

    // The first seed call fills every list, whatever earlier tests left behind. MEDIENART is then
    // emptied and RELIGION is replaced by one custom row. The next call may seed only the empty
    // list and must keep the custom row.
    void emptiedListIsSeededAgainAndFilledListIsLeftAlone()
    {
        SeedSelectionLists();
        m_prompts->clear();
        setList(QStringLiteral("MEDIENART"), {});
        setList(QStringLiteral("RELIGION"), {E(QStringLiteral("XY"), QStringLiteral("Eigene"), 1)});
        // Only MEDIENART is returned, because a category with at least one row counts as filled.
        QCOMPARE(SeedSelectionLists(), QStringList{QStringLiteral("MEDIENART")});
        QCOMPARE(rows(QStringLiteral("MEDIENART")), 8);
        QCOMPARE(listRows(QStringLiteral("RELIGION")), QStringList{QStringLiteral("XY=Eigene@1")});
        // One beep for the single list that was seeded again.
        QCOMPARE(m_prompts->beeps(), 1);
        // A third call finds every list filled and returns an empty list.
        QVERIFY(SeedSelectionLists().isEmpty()); // nothing left to seed
    }

    // Two lists are emptied, and any insert whose Name is GR is made to fail. The test then checks
    // that seeding, started through LoadProgDataDB, reports the failure once and writes nothing
    // for either list.
    void failedSeedingIsReportedAndLeavesThatListEmpty()
    {
        SeedSelectionLists();
        setList(QStringLiteral("FACH-FS"), {});
        setList(QStringLiteral("MEDIENART"), {});
        // Makes inserts into Einstellungen with Name GR fail until removeFailingInsert runs.
        kxschooltest::failInsertsWhere(m_db, QStringLiteral("Einstellungen"), QStringLiteral("Name"),
                                       QStringLiteral("GR"));
        m_prompts->clear();
        // Seeding is reached through the program data load here, so the test covers the message
        // that load shows as well.
        LoadProgDataDB();
        const QStringList messages = m_prompts->texts(QStringLiteral("box"));
        // The trigger is removed before any assert, so a failing QCOMPARE cannot leave it active
        // for later tests.
        kxschooltest::removeFailingInsert(m_db, QStringLiteral("Einstellungen"));
        QCOMPARE(messages, QStringList{QStringLiteral("Fehler beim Laden der Auswahldaten")});
        QCOMPARE(rows(QStringLiteral("FACH-FS")), 0);   // rolled back as a whole, not half a list
        QCOMPARE(rows(QStringLiteral("MEDIENART")), 0); // the first error ends the seeding
        // Both lists are still empty, so the next seed call fills them again, in seeding order.
        QCOMPARE(SeedSelectionLists(), (QStringList{"FACH-FS", "MEDIENART"}));
    }

    // Each line is split at "=". "=ohne Kürzel" has no code and is skipped, but it still uses up
    // index 1, so b lands at 2 and c at 3. "b=" keeps an empty label, and "c=c" is stored with an
    // empty label because its label equals its code.
    void importFromLinesOfCodeAndLabel()
    {
        const int written =
            m_store.AuswahldatenImportFromStringList({QStringLiteral("a=Ah"), QStringLiteral("=ohne Kürzel"),
                                                      QStringLiteral("b="), QStringLiteral("c=c")},
                                                     QStringLiteral("IMPORT"));
        // Three of the four lines are written; the one without a code is not counted.
        QCOMPARE(written, 3);
        QCOMPARE(listRows(QStringLiteral("IMPORT")), (QStringList{"a=Ah@0", "b=@2", "c=@3"}));
        // Importing makes no beep, unlike seeding, which beeps once per list.
        QCOMPARE(m_prompts->beeps(), 0);
    }

    // ---- lookups and fillers

    void lookups_data()
    {
        // byCode picks GetBezeichnungFromName (code to label); otherwise GetNameFromBezeichnung
        // (label to code) is tested.
        QTest::addColumn<bool>("byCode");
        QTest::addColumn<QString>("kategorie");
        QTest::addColumn<QString>("argument");
        QTest::addColumn<QString>("expected");
        QTest::newRow("label of a code") << true << "L"
                                         << "B"
                                         << "Brauchbar";
        QTest::newRow("code with blanks") << true << "L"
                                          << "GYM SEK I"
                                          << "Gymnasium Sekundarbereich I";
        QTest::newRow("missing code gives the code") << true << "L"
                                                     << "Q"
                                                     << "Q";
        QTest::newRow("category without rows") << true << "LEER"
                                               << "B"
                                               << "B";
        // Lowercase b does not match the stored B, so the argument comes back unchanged.
        QTest::newRow("code compared with case") << true << "L"
                                                 << "b"
                                                 << "b";
        // D is inserted twice, first at position 3 and then at position 0. The expected label is
        // the first one inserted, even though its position is higher.
        QTest::newRow("twice typed code: first label") << true << "L"
                                                       << "D"
                                                       << "Doppelt eins";
        // A matching code with an empty label gives the empty label, not the code.
        QTest::newRow("entry without label") << true << "L"
                                             << "OHNE"
                                             << "";
        QTest::newRow("code of a label") << false << "L"
                                         << "Schaden"
                                         << "S";
        QTest::newRow("missing label gives the label") << false << "L"
                                                       << "Unbekannt"
                                                       << "Unbekannt";
        // A 300-character label that matches no row comes back unchanged.
        QTest::newRow("over-long label") << false << "L" << QString(300, u'x') << QString(300, u'x');
    }

    void lookups()
    {
        QFETCH(bool, byCode);
        QFETCH(QString, kategorie);
        QFETCH(QString, argument);
        QFETCH(QString, expected);
        // List L is rebuilt for every data row, so each lookup sees the same six rows.
        setList(QStringLiteral("L"),
                {E("B", "Brauchbar", 1), E("S", "Schaden", 2), E("D", "Doppelt eins", 3),
                 E("D", "Doppelt zwei", 0), E("GYM SEK I", "Gymnasium Sekundarbereich I", 4),
                 E("OHNE", QString(), 5)});
        setList(QStringLiteral("LEER"), {});
        const QString got = byCode ? m_store.GetBezeichnungFromName(kategorie, argument)
                                   : m_store.GetNameFromBezeichnung(kategorie, argument);
        QCOMPARE(got, expected);
    }

    void fillersFollowPositionThenCode()
    {
        // z and a share position 1 and b has 2. Sorting by position and then by code gives a, z,
        // b.
        setList(QStringLiteral("F"), {E("b", "Bee", 2), E("z", "Zett", 1), E("a", "Ah", 1)});
        QStringList s{QStringLiteral("alt")};
        // A null first entry puts an empty string in front. The old content "alt" is replaced, not
        // added to. The call reports success with true.
        QVERIFY(m_store.AuswahldatenSetStringsKZ(s, QStringLiteral("F"), QString()));
        QCOMPARE(s, (QStringList{"", "a", "z", "b"}));
        // KeinLeerstring leaves out the leading entry entirely.
        m_store.AuswahldatenSetStringsKZ(s, QStringLiteral("F"), TQVOptions::KeinLeerstring());
        QCOMPARE(s, (QStringList{"a", "z", "b"}));
        // Any other first entry is put in front of the codes.
        m_store.AuswahldatenSetStringsKZ(s, QStringLiteral("F"), QStringLiteral("<alle>"));
        QCOMPARE(s, (QStringList{"<alle>", "a", "z", "b"}));
        // A first entry that is already a code of the list is not added a second time.
        m_store.AuswahldatenSetStringsKZ(s, QStringLiteral("F"), QStringLiteral("z")); // already there
        QCOMPARE(s, (QStringList{"a", "z", "b"}));
        // The name filler gives labels in the same position-then-code order.
        m_store.AuswahldatenSetStringsName(s, QStringLiteral("F"), QString());
        QCOMPARE(s, (QStringList{"Ah", "Zett", "Bee"}));
        // The combined filler joins code and label with "=", in the same order.
        m_store.AuswahldatenSetStringsKZName(s, QStringLiteral("F"), QString());
        QCOMPARE(s, (QStringList{"a=Ah", "z=Zett", "b=Bee"}));
    }

    // A second store whose open check reports false. Its lookup returns the argument and its
    // filler empties the list instead of reading L.
    void withoutOpenDatabaseLookupsGiveTheirArgument()
    {
        TQVOptions closed;
        closed.Setup([this]() { return &m_db; });
        closed.DBOpenCheck = []() { return false; };
        QCOMPARE(closed.GetBezeichnungFromName(QStringLiteral("L"), QStringLiteral("B")),
                 QStringLiteral("B"));
        QStringList s{QStringLiteral("x")};
        closed.AuswahldatenSetStringsKZ(s, QStringLiteral("L"), TQVOptions::KeinLeerstring());
        QVERIFY(s.isEmpty());
    }

    // ---- the edit dialog

    void editRules()
    {
        // TQVAuswahldatenEditRules holds the edit grid's rows and rules without any widget, so
        // they can be tested directly.
        TQVAuswahldatenEditRules r;
        r.load({});
        QCOMPARE(r.rowCount(), 1); // an empty list shows one empty row
        QVERIFY(!r.modified());
        r.setCell(0, TQVAuswahldatenEditRules::ColCode, QStringLiteral("b"));
        // Setting any cell marks the rules as modified.
        QVERIFY(r.modified());
        r.removeRow(0); // the only row is emptied, not removed
        QCOMPARE(r.rows(), QList<AuswahlEditRow>{AuswahlEditRow()});

        r.load({E("c", "Zeh"), E("a", "Äh"), E("B", "be")});
        // sortByCode gives a, B, c, so case is ignored; a case-sensitive sort would put B before
        // a.
        r.sortByCode();
        QCOMPARE(r.rows(), (QList<AuswahlEditRow>{{"a", "Äh"}, {"B", "be"}, {"c", "Zeh"}}));
        // sortByLabel puts Äh before be, which a plain code-point comparison of "Ä" and "b" would
        // not.
        r.sortByLabel();
        QCOMPARE(r.rows(), (QList<AuswahlEditRow>{{"a", "Äh"}, {"B", "be"}, {"c", "Zeh"}}));
        // Inserts an empty row at index 1, giving a, (empty), B, c. The label is then set on that
        // new row.
        r.insertBelow(0);
        r.setCell(1, TQVAuswahldatenEditRules::ColLabel, QStringLiteral("ohne Kürzel"));
        // Moving row 3 (c) to the top gives c, a, (ohne Kürzel), B.
        r.moveRow(3, 0);
        QCOMPARE(r.rows().first().code, QStringLiteral("c"));
        // Removing row 1 (a) leaves three rows, because a list with more than one row really loses
        // the row.
        r.removeRow(1);
        QCOMPARE(r.rowCount(), 3);

        // saved: POS is the row number from 1; rows without a code are dropped and keep their number
        r.load({E("x", "Iks"), E(" ", "nur Bezeichnung"), E(" y ", QString())});
        const QList<ListEntry> saved = r.entriesToSave();
        QCOMPARE(saved.size(), 2);
        QCOMPARE(saved.at(0), E("x", "Iks", 1));
        QCOMPARE(saved.at(1), E("y", QString(), 3));

        // clearAll leaves one empty row and counts as a change.
        r.clearAll();
        QCOMPARE(r.rowCount(), 1);
        QVERIFY(r.modified());
    }

    void editSaveWritesTheListInOneTransaction()
    {
        // STANDORT starts with two rows. These are replaced by three rows that include a duplicate
        // code and an empty label.
        setList(QStringLiteral("STANDORT"), {E("R1", "Raum 1", 0), E("R2", "Raum 2", 1)});
        const QList<ListEntry> neu{E("A", "Archiv", 1), E("A", "Archiv doppelt", 2), E("K", QString(), 3)};
        // SaveAuswahldaten reports success in ok and the database message in error.
        const AuswahlSaveResult ok = SaveAuswahldaten(m_db, QStringLiteral("STANDORT"), neu);
        QVERIFY2(ok.ok, qPrintable(ok.error));
        QCOMPARE(listRows(QStringLiteral("STANDORT")),
                 (QStringList{"A=Archiv@1", "A=Archiv doppelt@2", "K=@3"}));
        // Saved rows are written with TYP 0 and AKTIV set, unlike seeded rows, which have a null
        // TYP.
        QCOMPARE(
            m_db.selectValue(QStringLiteral("SELECT COUNT(*) FROM EINSTELLUNGEN WHERE KATEGORIE = 'STANDORT'"
                                            " AND TYP = 0 AND AKTIV"))
                .toInt(),
            3);
        // a code typed twice is saved twice; the lookup takes the first written
        QCOMPARE(m_store.GetBezeichnungFromName(QStringLiteral("STANDORT"), QStringLiteral("A")),
                 QStringLiteral("Archiv"));

        // a failure after the deletion rolls everything back: the old list stays
        kxschooltest::failInsertsWhere(m_db, QStringLiteral("Einstellungen"), QStringLiteral("Name"),
                                       QStringLiteral("BOOM"));
        // N is inserted before BOOM fails. The rollback removes N as well and restores the deleted
        // rows, so the three rows saved before remain.
        const AuswahlSaveResult failed =
            SaveAuswahldaten(m_db, QStringLiteral("STANDORT"), {E("N", "Neu", 1), E("BOOM", "kaputt", 2)});
        kxschooltest::removeFailingInsert(m_db, QStringLiteral("Einstellungen"));
        QVERIFY(!failed.ok);
        // The error text passes on the database's own message, which contains Testfehler.
        QVERIFY2(failed.error.contains(QStringLiteral("Testfehler")), qPrintable(failed.error));
        QCOMPARE(listRows(QStringLiteral("STANDORT")),
                 (QStringList{"A=Archiv@1", "A=Archiv doppelt@2", "K=@3"}));
    }

    void editDialogWarnsWhenTheSaveFails()
    {
        setList(QStringLiteral("FACHBEREICH"), {E("M", "Mathematik", 1)});
        // The grid shows the code in column 1 and the label in column 2.
        TfrmDLGAuswahldatenDBEdit dialog;
        dialog.LoadData(QStringLiteral("FACHBEREICH"));
        QCOMPARE(dialog.grid()->rowCount(), 1);
        QCOMPARE(dialog.grid()->item(0, 2)->text(), QStringLiteral("Mathematik"));
        // Editing a grid cell updates the rules, so they report a change.
        dialog.grid()->item(0, 1)->setText(QStringLiteral("BOOM"));
        QVERIFY(dialog.rules().modified());

        kxschooltest::failInsertsWhere(m_db, QStringLiteral("Einstellungen"), QStringLiteral("Name"),
                                       QStringLiteral("BOOM"));
        // DialogScript presses OK in the next message box and records that box's text.
        kxtest::DialogScript script;
        script.press(QStringLiteral("OK"));
        // SaveData shows the warning and returns false when the save fails.
        QVERIFY(!dialog.SaveData());
        kxschooltest::removeFailingInsert(m_db, QStringLiteral("Einstellungen"));
        QCOMPARE(script.count(), 1);
        QVERIFY2(script.text(0).contains(QStringLiteral("konnte nicht gespeichert werden")),
                 qPrintable(script.text(0)));
        QVERIFY2(script.text(0).contains(QStringLiteral("Testfehler")), qPrintable(script.text(0)));
        QCOMPARE(listRows(QStringLiteral("FACHBEREICH")), QStringList{QStringLiteral("M=Mathematik@1")});
        // A failed save keeps the modified flag, so after the trigger is removed the same edits
        // save and BOOM replaces M at position 1.
        QVERIFY(dialog.rules().modified()); // the edits are still there to save again
        QVERIFY(dialog.SaveData());
        QCOMPARE(listRows(QStringLiteral("FACHBEREICH")), QStringList{QStringLiteral("BOOM=Mathematik@1")});
    }

    // The Schließen button and Escape both make execute return true; the window's close box makes
    // it return false. In all three cases the list is saved.
    void editDialogSavesHoweverItIsClosed_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<bool>("result");
        QTest::newRow("Schließen") << "button" << true;
        QTest::newRow("Escape") << "escape" << true;
        QTest::newRow("close box") << "close" << false;
    }

    void editDialogSavesHoweverItIsClosed()
    {
        QFETCH(QString, how);
        QFETCH(bool, result);
        setList(QStringLiteral("FACHBEREICH"), {E("M", "Mathematik", 1)});
        TfrmDLGAuswahldatenDBEdit dialog;
        // A zero-delay timer runs this inside execute's event loop, after the dialog has loaded
        // the list.
        QTimer::singleShot(0, &dialog, [&]() {
            dialog.grid()->setCurrentCell(0, 1);
            // With row 0 current, insertRow adds row 1 below it, which is then filled in as
            // D/Deutsch.
            dialog.insertRow();
            dialog.grid()->item(1, 1)->setText(QStringLiteral("D"));
            dialog.grid()->item(1, 2)->setText(QStringLiteral("Deutsch"));
            if (how == QLatin1String("button"))
                dialog.findChild<QPushButton *>(QStringLiteral("btSchliessen"))->click();
            else if (how == QLatin1String("escape"))
                QTest::keyClick(&dialog, Qt::Key_Escape);
            else
                dialog.close();
        });
        QCOMPARE(dialog.execute(QStringLiteral("FACHBEREICH"), QStringLiteral("Fachbereiche")), result);
        // The new row is saved at position 2, after M at 1.
        QCOMPARE(listRows(QStringLiteral("FACHBEREICH")), (QStringList{"M=Mathematik@1", "D=Deutsch@2"}));
    }

    void editGridAppendsOnEnterAndMovesDraggedRows()
    {
        setList(QStringLiteral("FACHBEREICH"),
                {E("M", "Mathematik", 1), E("D", "Deutsch", 2), E("E", "Englisch", 3)});
        TfrmDLGAuswahldatenDBEdit dialog;
        dialog.LoadData(QStringLiteral("FACHBEREICH"));
        QTableWidget *grid = dialog.grid();
        // Starts in the code column of the last row, E/Englisch.
        grid->setCurrentCell(2, 1);
        // Return in the code column moves to the label column of the same row without adding a
        // row.
        QTest::keyClick(grid, Qt::Key_Return); // on to the label
        QCOMPARE(grid->currentColumn(), 2);
        QCOMPARE(grid->rowCount(), 3);
        // Return in the label column of the last row appends a row and moves to its code column.
        QTest::keyClick(grid, Qt::Key_Return); // past the last row: a new row
        QCOMPARE(grid->rowCount(), 4);
        QCOMPARE(grid->currentRow(), 3);
        QCOMPARE(grid->currentColumn(), 1);

        // Dragging a header section reorders the grid's own rows. The header is reset afterwards,
        // so visual and logical index agree again.
        grid->verticalHeader()->moveSection(2, 0); // "Englisch" dragged to the top
        QCOMPARE(grid->item(0, 2)->text(), QStringLiteral("Englisch"));
        QCOMPARE(grid->verticalHeader()->visualIndex(0), 0);
        // The row appended above has no code and is dropped. Positions 1 to 3 follow the dragged
        // order E, M, D.
        QVERIFY(dialog.SaveData());
        QCOMPARE(listRows(QStringLiteral("FACHBEREICH")),
                 (QStringList{"E=Englisch@1", "M=Mathematik@2", "D=Deutsch@3"}));
    }

    // ---- the select dialog

    void selectRules_data()
    {
        // preset is a comma-separated list of codes. ok is the expected result on OK; on cancel,
        // preset itself must come back.
        QTest::addColumn<QString>("preset");
        QTest::addColumn<bool>("multiple");
        QTest::addColumn<QString>("action");
        QTest::addColumn<QString>("ok");
        // The unknown code Q is dropped, and only S is ticked.
        QTest::newRow("preset partly unknown") << "S,Q" << true << ""
                                               << "S";
        // With single choice, both preset codes are still ticked. OK returns B, because B comes
        // before V in the list.
        QTest::newRow("single: every preset code ticked, OK gives the first in list order")
            << "V,B" << false << ""
            << "B";
        QTest::newRow("single: ticking unticks the others") << "B" << false << "tick 2"
                                                            << "S";
        QTest::newRow("multiple: ticks add up in list order") << "V" << true << "tick 0"
                                                              << "N,V";
        // Double-clicking row 3 in single choice leaves only V ticked.
        QTest::newRow("double click in single choice") << "B,S" << false << "double 3"
                                                       << "V";
        // In multiple choice a double click adds V to the ticked B.
        QTest::newRow("double click in multiple choice") << "B" << true << "double 3"
                                                         << "B,V";
        QTest::newRow("alle") << "" << true << "all"
                              << "N,B,S,V";
        QTest::newRow("kein") << "N,B" << true << "none"
                              << "";
    }

    void selectRules()
    {
        QFETCH(QString, preset);
        QFETCH(bool, multiple);
        QFETCH(QString, action);
        QFETCH(QString, ok);
        TQVAuswahldatenSelectRules r;
        // The list rows N, B, S and V have indexes 0 to 3, which the tick and double actions use.
        r.load({E("N", "Neu"), E("B", "Brauchbar"), E("S", "Schaden"), E("V", "Verlust")}, preset, multiple);
        // An empty action splits to one empty string, which matches no branch, so only the preset
        // applies.
        const QStringList a = action.split(u' ');
        if (a.at(0) == QLatin1String("tick"))
            r.setTicked(a.at(1).toInt(), true);
        else if (a.at(0) == QLatin1String("double"))
            r.doubleClick(a.at(1).toInt());
        else if (a.at(0) == QLatin1String("all"))
            r.tickAll();
        else if (a.at(0) == QLatin1String("none"))
            r.tickNone();
        QCOMPARE(r.resultOnOk(), ok);
        QCOMPARE(r.resultOnCancel(), preset);
        // The all button is enabled only in multiple choice. The all/none buttons are visible
        // whenever the list has rows.
        QCOMPARE(r.allButtonEnabled(), multiple);
        QVERIFY(r.allNoneVisible());
    }

    // With an empty list, OK returns the marker "{EMPTY}" and cancel returns the preset. The
    // all/none buttons are hidden and printing is off.
    void selectOnEmptyList()
    {
        TQVAuswahldatenSelectRules r;
        r.load({}, QStringLiteral("X"), true);
        QCOMPARE(r.resultOnOk(), QStringLiteral("{EMPTY}"));
        QCOMPARE(r.resultOnCancel(), QStringLiteral("X"));
        QVERIFY(!r.allNoneVisible());
        QVERIFY(!r.printEnabled());
    }

    void selectDialogShowsTheListAndReturnsTheTicks()
    {
        setList(QStringLiteral("FACH-FS"), {E("EN", "Englisch", 0), E("FR", "Französisch", 1)});
        TfrmDLGAuswahldatenDBSelect dialog;
        // Checks run inside execute's event loop: FR comes from the preset, so it is ticked, bold
        // and yellow, while EN is plain. EN is then ticked before OK.
        QTimer::singleShot(0, &dialog, [&]() {
            QCOMPARE(dialog.windowTitle(), QStringLiteral("Auswahl FACH-FS  (Bitte ankreuzen)"));
            QCOMPARE(dialog.grid()->rowCount(), 2);
            QCOMPARE(dialog.grid()->item(1, 0)->checkState(), Qt::Checked);
            QVERIFY(dialog.grid()->item(1, 1)->font().bold());
            QCOMPARE(dialog.grid()->item(1, 1)->background().color(), QColor(Qt::yellow));
            QVERIFY(!dialog.grid()->item(0, 1)->font().bold());
            dialog.grid()->item(0, 0)->setCheckState(Qt::Checked);
            QTest::keyClick(dialog.findChild<QPushButton *>(QStringLiteral("btOK")), Qt::Key_Return);
        });
        // Both ticks come back in list order as "EN,FR".
        QCOMPARE(dialog.execute(QStringLiteral("FACH-FS"), QStringLiteral("FR"), true),
                 QStringLiteral("EN,FR"));

        TfrmDLGAuswahldatenDBSelect cancelled;
        // Escape cancels, so the preset FR comes back unchanged.
        QTimer::singleShot(0, &cancelled, [&]() { QTest::keyClick(&cancelled, Qt::Key_Escape); });
        QCOMPARE(cancelled.execute(QStringLiteral("FACH-FS"), QStringLiteral("FR"), true),
                 QStringLiteral("FR"));
    }

    void selectPlacement()
    {
        // x centres the dialog: 100 + (800 − 400) / 2 = 300. y is 40 below the top of the area.
        QCOMPARE(AuswahlSelectPosition(QRect(100, 50, 800, 600), QSize(400, 300)), QPoint(300, 90));
    }

    // ---- the settings print

    void printRowsLeaveOutTheFileCategory()
    {
        // A row in the DATEI category, written to check that print rows leave this category out.
        m_store.WriteDBString(QStringLiteral("DATEI"), QStringLiteral("PWAdmin"), QStringLiteral("geheim"));
        m_store.WriteDBInteger(QStringLiteral("Kornalis"), QStringLiteral("Entgeltfaktor"), 40);
        // A null category asks for the rows of every category.
        const QList<TQVEinstellungRow> all = m_store.AuswahldatenPrintRows(QString());
        QVERIFY(!all.isEmpty());
        for (const TQVEinstellungRow &r : all)
            QVERIFY(r.kategorie.compare(QLatin1String("DATEI"), Qt::CaseInsensitive) != 0);
        QVERIFY(std::any_of(all.begin(), all.end(), [](const TQVEinstellungRow &r) {
            return r.kategorie == QLatin1String("Kornalis");
        }));
        // Asking for DATEI by name still returns nothing.
        const QList<TQVEinstellungRow> one = m_store.AuswahldatenPrintRows(QStringLiteral("DATEI"));
        QVERIFY(one.isEmpty());

        QList<TQVEinstellungRow> shown;
        // The preview hook captures the rows instead of showing them, and it is reset right after
        // printing.
        m_store.PrintPreview = [&](const QList<TQVEinstellungRow> &rows) { shown = rows; };
        QVERIFY(m_store.AuswahldatenPrint(QStringLiteral("Kornalis")));
        m_store.PrintPreview = nullptr;
        QCOMPARE(shown.size(), 1);
        // The Kornalis entry was written as an integer and prints as "40".
        QCOMPARE(EinstellungBezeichnungText(shown.first()), QStringLiteral("40"));
    }

    void printValueByType_data()
    {
        // Every value field is filled with a different value, so the expected text shows which
        // field each TYP reads.
        QTest::addColumn<QVariant>("typ");
        QTest::addColumn<QString>("expected");
        QTest::newRow("text") << QVariant(0) << "Wort";
        QTest::newRow("integer") << QVariant(1) << "-7";
        QTest::newRow("switch") << QVariant(2) << "X";
        // The float 2.5 prints with a decimal comma, as "2,5".
        QTest::newRow("float") << QVariant(3) << "2,5";
        QTest::newRow("date") << QVariant(4) << "03.02.2024";
        QTest::newRow("long text") << QVariant(6) << "X";
        QTest::newRow("blob") << QVariant(7) << "Wort";
        // A null TYP, as in list entries, prints the text field.
        QTest::newRow("list entry") << QVariant() << "Wort";
    }

    void printValueByType()
    {
        QFETCH(QVariant, typ);
        QFETCH(QString, expected);
        TQVEinstellungRow r;
        r.typ = typ;
        r.vs = QStringLiteral("Wort");
        r.vi = -7;
        r.vb = true;
        r.vf = 2.5;
        r.vdt = QDateTime(QDate(2024, 2, 3), QTime(0, 0));
        QCOMPARE(EinstellungBezeichnungText(r), expected);
        // A false switch and a null date must print as empty text.
        r.vb = false;
        r.vdt = QVariant();
        // Only the switch and date types read these two fields, so only they are checked again.
        if (typ == QVariant(2) || typ == QVariant(4))
            QCOMPARE(EinstellungBezeichnungText(r), QString());
    }

    void printShowsTheOldZeroDateAsNoDate_data()
    {
        // Dates up to and including 1899-12-30 print as no date; later dates print as dd.MM.yyyy.
        QTest::addColumn<QDateTime>("stored");
        QTest::addColumn<QString>("printed");
        QTest::newRow("zero of the old date serials") << QDateTime(QDate(1899, 12, 30), QTime(0, 0)) << "";
        QTest::newRow("before the zero") << QDateTime(QDate(1899, 12, 29), QTime(0, 0)) << "";
        QTest::newRow("the day after") << QDateTime(QDate(1899, 12, 31), QTime(0, 0)) << "31.12.1899";
        QTest::newRow("a return date") << QDateTime(QDate(2027, 7, 9), QTime(0, 0)) << "09.07.2027";
    }
    void printShowsTheOldZeroDateAsNoDate()
    {
        QFETCH(QDateTime, stored);
        QFETCH(QString, printed);
        // The date is written through the store and read back through print rows, so the stored
        // value passes through the same path as a real print.
        m_store.WriteDBDateTime(QStringLiteral("Nulldatum"), QStringLiteral("Rueckgabetermin"), stored);
        const QList<TQVEinstellungRow> rows = m_store.AuswahldatenPrintRows(QStringLiteral("Nulldatum"));
        QCOMPARE(rows.size(), 1);
        QCOMPARE(EinstellungBezeichnungText(rows.first()), printed);
    }
};

// QTEST_MAIN builds the application object the widget tests need, then runs every private slot as
// a test.
QTEST_MAIN(TestSelectionLists)
#include "tst_selectionlists.moc"
