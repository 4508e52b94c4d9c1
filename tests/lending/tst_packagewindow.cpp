// The rules of the package window and its data dialog on a real school: the standard packages
// 1 to 13 (a grade without titles keeps its package), the flag that the title index must be
// rebuilt (set by writing and by deleting a package, cleared by each rebuild; the rebuild on
// "Schließen" and before printing, none on other ways of closing), the refusals of a duplicate
// or too small package number, the prices from the titles (only sums above 0,01), deleting a
// package that pupils still have, the item for the old package file, and the data dialog
// driven as a user edits a package.

#include "domain/data.h"
#include "domain/qvkornalis.h"
#include "domain/qvlmpakete.h"
#include "domain/qvprog.h"
#include "firebird/fbconnection.h"
#include "firebird/fbquery.h"
#include "firebird/fbtable.h"
#include "lending/fLMPaketDaten.h"
#include "lending/lmpaketewindow.h"
#include "support/dialogscript.h"
#include "support_dm.h"
#include "support_prompts.h"
#include "support_rows.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QTimer>
#include <QtTest/QTest>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QToolButton>

using namespace kx::db;
using kxdmtest::Globals;

namespace {

const QString kSchool = QStringLiteral("Paketfenster");

// Returns the connection held by the global data module, so it is only usable between openLocal in
// initTestCase and DBClose in cleanupTestCase.
FbConnection &db()
{
    return dmData->DataBase();
}

// Returns the first column of the first row via selectValue; the slots use it for row counts and
// for the ID that locateKey needs.
QVariant value(const QString &sql, const QVariantMap &params = {})
{
    return db().selectValue(sql, params);
}

// The title index of a package: "TID" or "(TID)" for a carried-over volume, in TID order.
QString index(int nr)
{
    QStringList out;
    // Ordering by TID makes the result independent of insert order, e.g. rows (7, true) and (4,
    // false) give "4,(7)"; a package with no index rows gives an empty string, which is what a
    // deleted package is compared against.
    FbQuery q(db(), QStringLiteral("SELECT TID, MV FROM LMP_TID WHERE LMPaket=:nr ORDER BY TID"));
    q.setParam(QStringLiteral("nr"), nr);
    q.open();
    for (; !q.eof(); q.next())
        out << (q.field(1).asBool() ? QStringLiteral("(%1)") : QStringLiteral("%1")).arg(q.field(0).asInt());
    return out.join(u',');
}

// One LMP row as TIDS|KPreis|LPreis|Stufe|KZ|Bemerkung, so "1||1,00||Alt|" reads TIDS 1, no
// purchase price, lending price 1,00, no grade, KZ Alt, no remark; a missing row gives "<keins>".
QString package(int nr)
{
    FbQuery q(db(), QStringLiteral("SELECT TIDS, KPreis, LPreis, Stufe, KZ, Bemerkung FROM LMP WHERE NR=:nr"));
    q.setParam(QStringLiteral("nr"), nr);
    q.open();
    if (q.eof())
        return QStringLiteral("<keins>");
    // A null price becomes an empty field rather than "0,00", so a price the code never wrote can
    // be told apart from a zero.
    const auto money = [](const FbValue &v) { return v.isNull() ? QString() : v.asMoney().toString(); };
    return QStringList{q.field(0).asString(), money(q.field(1)), money(q.field(2)), q.field(3).asString(),
                       q.field(4).asString(), q.field(5).asString()}
        .join(u'|');
}

} // namespace

// One school is opened for the whole run and the four titles stay for every slot; init empties LMP
// and LMP_TID so each slot starts without packages.
class TestPackageWindow : public QObject
{
    Q_OBJECT

    std::unique_ptr<Globals> m_g;
    // Installed as the global LendingParams for the run; init resets MJTIDAlleStufen before each
    // slot.
    TQVKornalis m_params;
    // Title IDs in insert order: [0] Lesebuch 6, [1] Mathematik 6, [2] Arbeitsheft 6, [3] Atlas.
    QList<int> m_t;

private slots:
    void initTestCase()
    {
        kxdmtest::QuietPlatformWarnings();
        m_g = std::make_unique<Globals>();
        QVERIFY(m_g->isValid());
        LendingParams = &m_params;
        QVERIFY(Globals::openLocal(kSchool));
        // The column order must match the value lists below: grade from, grade to, acquisition
        // type, purchase price, lending price.
        const QStringList cols{"Jahrgang_Von", "Jahrgang_Bis", "Beschaffungsart", "Kaufpreis", "Verleihpreis"};
        m_t << kxrows::title(QStringLiteral("Lesebuch 6")).set(cols, {6, 6, "A", "20.00", "5.00"}).insert(db());
        // Runs from grade 6 to 7, yet the grade 7 standard package holds only the atlas while init
        // sets MJTIDAlleStufen to false.
        m_t << kxrows::title(QStringLiteral("Mathematik 6")).set(cols, {6, 7, "A", "30.50", "7.25"}).insert(db());
        // Type K with no lending price: it adds 9,90 to a purchase sum and nothing to a lending
        // fee sum.
        m_t << kxrows::title(QStringLiteral("Arbeitsheft 6")).set(cols, {6, 6, "K", "9.90", QVariant()}).insert(db());
        m_t << kxrows::title(QStringLiteral("Atlas")).set(cols, {7, 9, "A", "40.00", "4.00"}).insert(db());
    }
    void cleanupTestCase()
    {
        dmData->DBClose();
        LendingParams = nullptr;
        m_g.reset();
    }
    void init()
    {
        // Resets the read-only switch so every slot starts writable.
        ProgEnv->ReadOnly = false;
        m_params.MJTIDAlleStufen = false;
        db().execute(QStringLiteral("DELETE FROM LMP"));
        // The index table is emptied as well, since its rows would otherwise outlive the packages
        // deleted above.
        db().execute(QStringLiteral("DELETE FROM LMP_TID"));
    }

    void standardPackagesOfTheGrades()
    {
        // grade 5 has no titles: its package stays as the school made it
        db().execute(QStringLiteral("INSERT INTO LMP (NR, KZ, TIDS, LPreis) VALUES (5, 'Eigenes', '99', 12)"));
        // An existing grade 6 package, so a refused rebuild can be seen to leave it unchanged.
        db().execute(QStringLiteral("INSERT INTO LMP (NR, KZ, TIDS, LPreis) VALUES (6, 'Alt', '1', 1)"));
        TQVLMPaketeWindow w;
        QVERIFY(w.Open(false));
        {
            kxtest::RecordingPrompts prompts;
            // The second answer refuses the confirmation: StandardPakete returns false and package
            // 6 is untouched.
            prompts.choose(2);
            QVERIFY(!w.StandardPakete());
            QCOMPARE(package(6), QStringLiteral("1||1,00||Alt|"));
        }
        kxtest::RecordingPrompts prompts;
        prompts.choose(1);
        // With the first answer the grade 6 package becomes titles 0, 1 and 2 with purchase 20,00
        // + 30,50 + 9,90 = 60,40 and lending 5,00 + 7,25 = 12,25; the old KZ "Alt" is cleared and
        // a remark is written.
        QVERIFY(w.StandardPakete());
        QCOMPARE(prompts.headings(), QStringList{"Lernmittelpakete 1-13 erstellen"});
        QCOMPARE(prompts.waitTexts(), QStringList{"Lernmittelpakete erzeugen"});
        QCOMPARE(prompts.beeps(), 1);
        QVERIFY(!prompts.waitVisible());
        QCOMPARE(package(5), QStringLiteral("99||12,00||Eigenes|"));
        // the lending fee counts the lent titles only
        QCOMPARE(package(6), QStringLiteral("%1,%2,%3|60,40|12,25|6||Standardpaket mit allen Lernmitteln der "
                                            "Jahrgangsstufe 6")
                                 .arg(m_t[0])
                                 .arg(m_t[1])
                                 .arg(m_t[2]));
        QCOMPARE(package(7), QStringLiteral("%1|40,00|4,00|7||Standardpaket mit allen Lernmitteln der Jahrgangsstufe 7")
                                 .arg(m_t[3]));
        // Three packages: grades 6 and 7 from the titles plus the school's own grade 5; no other
        // grade in 1 to 13 gets a package.
        QCOMPARE(value(QStringLiteral("SELECT COUNT(*) FROM LMP")).toInt(), 3);
        QCOMPARE(index(6), QStringLiteral("%1,%2,%3").arg(m_t[0]).arg(m_t[1]).arg(m_t[2]));
        QCOMPARE(index(5), QStringLiteral("99"));
        // The index already matches after the standard packages, so no rebuild is pending.
        QVERIFY(!w.DataChanged());
        // the window's table shows them
        QCOMPARE(w.Table()->recordCount(), 3);
    }

    void writingAndDeletingMarkTheIndexForRebuilding()
    {
        // TIDS holds a carried-over "(7)" and a non-number "x"; the rebuild keeps the first and
        // drops the second.
        db().execute(QStringLiteral("INSERT INTO LMP (NR, KZ, TIDS) VALUES (20, 'Wahl', '1,4,(7),x,8')"));
        db().execute(QStringLiteral("INSERT INTO LMP (NR, KZ, TIDS) VALUES (21, 'Weg', '3')"));
        // Rebuilds LMP_TID from the TIDS of every package, outside any window.
        TQVLMPakete().FillLMPDaten();
        QCOMPARE(index(20), QStringLiteral("1,4,(7),8"));
        {
            TQVLMPaketeWindow w;
            QVERIFY(w.Open(false));
            QVERIFY(!w.DataChanged());
            FbTable *t = w.Table();
            QVERIFY(t->locateKey(value(QStringLiteral("SELECT ID FROM LMP WHERE NR=20"))));
            t->edit();
            t->setValue(QStringLiteral("TIDS"), QStringLiteral("2,5"));
            QVERIFY(t->post());
            // Posting a change to TIDS sets the rebuild flag.
            QVERIFY(w.DataChanged());
            // before a print the index follows
            w.VorDemDrucken();
            QVERIFY(!w.DataChanged());
            QCOMPARE(index(20), QStringLiteral("2,5"));
            t->edit();
            t->setValue(QStringLiteral("TIDS"), QStringLiteral("6"));
            QVERIFY(t->post());
            // closed other than with "Schließen": the index stays as it was
            QVERIFY(!w.Schliessen(false));
            QCOMPARE(index(20), QStringLiteral("2,5"));
        }
        {
            TQVLMPaketeWindow w;
            QVERIFY(w.Open(false));
            FbTable *t = w.Table();
            QVERIFY(t->locateKey(value(QStringLiteral("SELECT ID FROM LMP WHERE NR=21"))));
            // two pupils still have the package
            kxrows::pupil(QStringLiteral("Hahn")).set("Lernmittelpaket", 21).insert(db());
            kxrows::pupil(QStringLiteral("Huhn")).set("Lernmittelpaket", 21).insert(db());
            kxtest::RecordingPrompts prompts;
            // Answers queue in order: the first delete prompt gets 2 and is refused (flag stays
            // clear), the second gets 1 and deletes.
            prompts.choose(2).choose(1);
            QVERIFY(!w.Loeschen());
            QVERIFY(!w.DataChanged());
            QVERIFY(w.Loeschen());
            QCOMPARE(prompts.headings(), (QStringList{"Lernmittelpaket löschen", "Lernmittelpaket löschen"}));
            QVERIFY2(prompts.shown().last().text.contains(QStringLiteral("Diesem Lernmittelpaket sind noch 2 Schüler "
                                                                          "zugeordnet.")),
                     qPrintable(prompts.shown().last().text));
            QVERIFY(w.DataChanged());
            QCOMPARE(package(21), QStringLiteral("<keins>"));
            // closed with "Schließen": the wait window and the rebuild
            QVERIFY(w.Schliessen(true));
            QCOMPARE(prompts.waitTexts(), QStringList{"Daten der Lernmittelpakete aktualisieren"});
            // The rebuild removes the index rows of the deleted package along with rewriting
            // package 20.
            QCOMPARE(index(21), QString());
            QCOMPARE(index(20), QStringLiteral("6"));
        }
        // init leaves Benutzer alone, so the two pupils are removed here.
        db().execute(QStringLiteral("DELETE FROM Benutzer"));
    }

    void packageNumbersTheTableRefuses_data()
    {
        QTest::addColumn<QVariant>("nr");
        QTest::addColumn<QString>("text");
        QTest::newRow("taken") << QVariant(30) << "Die Paket-Nr. <b>30</b> ist bereits vergeben.";
        QTest::newRow("zero") << QVariant(0) << "Die Paket-Nr. muss 1 oder größer sein.";
        QTest::newRow("missing") << QVariant() << "Bitte eine Paket-Nr. eingeben.";
    }
    void packageNumbersTheTableRefuses()
    {
        QFETCH(QVariant, nr);
        QFETCH(QString, text);
        // Package 30 exists before each row, so the "taken" row collides with it.
        db().execute(QStringLiteral("INSERT INTO LMP (NR, KZ) VALUES (30, 'Erstes')"));
        TQVLMPaketeWindow w;
        QVERIFY(w.Open(false));
        FbTable *t = w.Table();
        kxtest::RecordingPrompts prompts;
        QVERIFY(t->append());
        t->setValue(QStringLiteral("NR"), nr);
        t->setValue(QStringLiteral("KZ"), QStringLiteral("Zweites"));
        // The refused post keeps the record in edit mode; only a corrected number saves it.
        QVERIFY(!t->post());
        QVERIFY(t->isEditing()); // the input stays for correcting
        QCOMPARE(prompts.headings(), QStringList{"Lernmittelpaket speichern"});
        QVERIFY2(prompts.shown().first().text.startsWith(text), qPrintable(prompts.shown().first().text));
        t->setValue(QStringLiteral("NR"), 31);
        QVERIFY(t->post());
        // The existing package plus the corrected new one; none of the refused inputs was written.
        QCOMPARE(value(QStringLiteral("SELECT COUNT(*) FROM LMP")).toInt(), 2);
    }

    void pricesFromTheTitles()
    {
        // Package 40 holds title 0 and the carried-over atlas: purchase 20,00 + 40,00 = 60,00,
        // lending 5,00 + 4,00 = 9,00, replacing the stored 1 and 2.
        db().execute(QStringLiteral("INSERT INTO LMP (NR, TIDS, KPreis, LPreis) VALUES (40, :tids, 1, 2)"),
                     {{"tids", QStringLiteral("%1,(%2)").arg(m_t[0]).arg(m_t[3])}});
        // Package 41 holds the workbook and a title ID that does not exist: purchase gives 9,90,
        // while the lending sum is 0 so the stored 4,00 stays and that call returns false.
        db().execute(QStringLiteral("INSERT INTO LMP (NR, TIDS, KPreis, LPreis) VALUES (41, :tids, 3, 4)"),
                     {{"tids", QStringLiteral("%1,999999").arg(m_t[2])}});
        TQVLMPaketeWindow w;
        QVERIFY(w.Open(false));
        FbTable *t = w.Table();
        QVERIFY(t->locateKey(value(QStringLiteral("SELECT ID FROM LMP WHERE NR=40"))));
        QVERIFY(w.PreisAusTiteln(TQVLMPaketeWindow::Preis::Kaufpreis));
        QVERIFY(w.PreisAusTiteln(TQVLMPaketeWindow::Preis::Leihgebuehr));
        // carried-over volumes count, as the title index holds them
        QCOMPARE(package(40).section(u'|', 1, 2), QStringLiteral("60,00|9,00"));
        QVERIFY(w.DataChanged());
        // a title without lending fee and a title that is gone: the fee stays
        QVERIFY(t->locateKey(value(QStringLiteral("SELECT ID FROM LMP WHERE NR=41"))));
        QVERIFY(!w.PreisAusTiteln(TQVLMPaketeWindow::Preis::Leihgebuehr));
        QVERIFY(w.PreisAusTiteln(TQVLMPaketeWindow::Preis::Kaufpreis));
        QCOMPARE(package(41).section(u'|', 1, 2), QStringLiteral("9,90|4,00"));
    }

    void oldPackageFileItem()
    {
        // The old file lives in the directory of the same school opened in initTestCase.
        const QString file = m_g->schoolDir(kSchool) + QStringLiteral("/Lernmittelpakete.dat");
        QFile::remove(file);
        QVERIFY(!TQVLMPaketeWindow::AltdateiVorhanden());
        QFile f(file);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("kein Paket");
        f.close();
        QVERIFY(TQVLMPaketeWindow::AltdateiVorhanden());
        // a damaged file changes nothing
        db().execute(QStringLiteral("INSERT INTO LMP (NR, KZ) VALUES (50, 'Bleibt')"));
        TQVLMPaketeWindow w;
        QVERIFY(w.Open(false));
        kxtest::RecordingPrompts prompts;
        prompts.choose(1);
        // The user agrees, but the file content is not a valid package file, so the import returns
        // false and package 50 keeps its fields.
        QVERIFY(!w.AlteUebernehmen());
        QCOMPARE(prompts.headings().first(), QStringLiteral("Lernmittelpakete Update"));
        QCOMPARE(prompts.texts(QStringLiteral("box")), QStringList{"Ungültiges Format der Lernmittelpaket-Datei"});
        QCOMPARE(package(50), QStringLiteral("||||Bleibt|"));
        QFile::remove(file);
    }

    void readOnlySchool()
    {
        db().execute(QStringLiteral("INSERT INTO LMP (NR, KZ) VALUES (60, 'Nur lesen')"));
        TQVLMPaketeWindow w;
        // Opened read-only: the caption says so and the changing actions below return false
        // without asking anything.
        QVERIFY(w.Open(true));
        QCOMPARE(w.Caption(), QStringLiteral("Lernmittelausleihe (schreibgeschützt)"));
        kxtest::RecordingPrompts prompts;
        QVERIFY(!w.StandardPakete());
        QVERIFY(!w.Loeschen());
        QVERIFY(prompts.shown().isEmpty());
        QCOMPARE(package(60), QStringLiteral("||||Nur lesen|"));
    }

    // The data dialog as the user meets it: typing into the fields starts the edit, the
    // navigator saves, the price button fills the fee from the titles, a new package is added.
    void dataDialogEditsThePackages()
    {
        // The package the dialog starts on, as the check of the shown number below confirms.
        db().execute(QStringLiteral("INSERT INTO LMP (NR, KZ, TIDS) VALUES (70, 'Alt', '1')"));
        TQVLMPaketeWindow w;
        QVERIFY(w.Open(false));
        // The dialog works on the window's table, so its edits reach DataChanged of w.
        TfrmLMPaketDaten dlg(w);
        QString shownNr;
        // Runs once Execute has started the dialog's event loop; the clicks below happen while the
        // dialog is shown.
        QTimer::singleShot(0, &dlg, [&] {
            auto *nr = dlg.findChild<QLineEdit *>(QStringLiteral("edNr"));
            auto *kz = dlg.findChild<QLineEdit *>(QStringLiteral("edKZ"));
            auto *tids = dlg.findChild<QLineEdit *>(QStringLiteral("edTIDS"));
            shownNr = nr->text();
            kz->selectAll();
            QTest::keyClicks(kz, QStringLiteral("Klasse 6"));
            tids->selectAll();
            QTest::keyClicks(tids, QStringLiteral("%1,%2").arg(m_t[0]).arg(m_t[1]));
            dlg.findChild<QPushButton *>(QStringLiteral("btPost"))->click();
            // Fills the lending fee from the two typed titles, 5,00 + 7,25 = 12,25, and leaves the
            // purchase price empty.
            dlg.findChild<QToolButton *>(QStringLiteral("btLPreis"))->click();
            // Appends a record; the number and KZ typed next belong to the new package 71, which
            // is saved before the dialog closes.
            dlg.findChild<QPushButton *>(QStringLiteral("btInsert"))->click();
            QTest::keyClicks(nr, QStringLiteral("71"));
            QTest::keyClicks(kz, QStringLiteral("Neu"));
            QTest::keyClick(&dlg, Qt::Key_F9);
            dlg.findChild<QPushButton *>(QStringLiteral("btClose"))->click();
        });
        dlg.Execute();
        QCOMPARE(shownNr, QStringLiteral("70"));
        // The typed KZ and titles replaced "Alt" and "1"; only the lending fee was filled.
        QCOMPARE(package(70), QStringLiteral("%1,%2||12,25||Klasse 6|").arg(m_t[0]).arg(m_t[1]));
        QCOMPARE(package(71), QStringLiteral("||||Neu|"));
        QVERIFY(w.DataChanged());
    }
};

QTEST_MAIN(TestPackageWindow)
#include "tst_packagewindow.moc"
