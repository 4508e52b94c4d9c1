// The copy data sheet and the copy search on a real school database: look-up by number, copy
// barcode and serial number, an empty search that must find nothing, the price shown and
// written back, the return date, counters after a status change, the history with a return
// row without pupil, view-only saving and the reload after retiring.

#include "catalog/catalogdialogs.h"
#include "catalog/fBestandDaten.h"
#include "catalog/fSuchenLMExemplar.h"
#include "domain/data.h"
#include "domain/qvkornalis.h"
#include "domain/qvlmpakete.h"
#include "domain/qvprog.h"
#include "firebird/fbconnection.h"
#include "firebird/fbtable.h"
#include "support/dialogscript.h"
#include "support_dm.h"
#include "support_prompts.h"
#include "support_rows.h"
#include "ui/services/services.h"

#include <QtTest/QTest>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QTabWidget>
#include <QtWidgets/QTableWidget>

using kx::db::FbConnection;
using kxdmtest::Globals;
using kxtest::DialogScript;
using kxtest::RecordingPrompts;

namespace {

// Shorthand for the global data module's connection, which initTestCase opens.
FbConnection &db()
{
    return dmData->DataBase();
}

// Finds a descendant widget by its object name and type.
template <typename T>
T *child(QWidget &w, const char *name)
{
    return w.findChild<T *>(QString::fromLatin1(name));
}

// Retiring through the data module, as the retire window does.
class RetiringCatalog : public TQVCatalogDialogs
{
public:
    // Counts its calls and retires the copy through the data module with today's date. A return
    // value of 0 from LMAusmustern counts as success.
    bool LMAusmusterung(QWidget *, int exemplarID) override
    {
        ++calls;
        return dmData->LMAusmustern(exemplarID, QDate::currentDate(), QStringLiteral("S"), false) == 0;
    }
    int calls = 0;
};

// expr is spliced into the SQL text, so it may be any column expression; only id is bound. The
// result is read as text, so dates come out as "yyyy-MM-dd".
QString copyValue(int id, const QString &expr)
{
    return db().selectValue(QStringLiteral("SELECT %1 FROM Bestand WHERE ID = :id").arg(expr), {{"id", id}}).toString();
}

} // namespace

class TestCopySheet : public QObject
{
    Q_OBJECT

    std::unique_ptr<Globals> m_g;
    // ID of the title that init inserts again before each test.
    int m_tid = -1;

private slots:
    // The global objects are created before openLocal. RecordingPrompts captures every prompt
    // shown while opening, and the test requires that there be none.
    void initTestCase()
    {
        kxdmtest::QuietPlatformWarnings();
        m_g = std::make_unique<Globals>();
        QVERIFY(m_g->isValid());
        LendingParams = new TQVKornalis();
        PackageList = new TQVLMPakete();
        CurrentCopy = new TQVLernmittelexemplar();
        RecordingPrompts prompts;
        QVERIFY(Globals::openLocal(QStringLiteral("Exemplare")));
        QVERIFY2(prompts.shown().isEmpty(), qPrintable(prompts.dump()));
        LendingParams->LoadData();
        // Set after LoadData, so this value overrides the loaded one.
        LendingParams->KennungSchule = 7;
    }

    // Closes the database before deleting the global objects and sets each pointer to null after
    // deleting it.
    void cleanupTestCase()
    {
        TQVServices::ResetAll();
        dmData->DBClose();
        delete CurrentCopy;
        CurrentCopy = nullptr;
        delete PackageList;
        PackageList = nullptr;
        delete LendingParams;
        LendingParams = nullptr;
        m_g.reset();
    }

    // Empties the lending log and copies before the pupils and titles they point to, then inserts
    // the same rows again, so each test starts from this fixed set.
    void init()
    {
        ProgEnv->ReadOnly = false;
        db().execute(QStringLiteral("DELETE FROM Ausleihe"));
        db().execute(QStringLiteral("DELETE FROM Bestand"));
        db().execute(QStringLiteral("DELETE FROM Benutzer"));
        db().execute(QStringLiteral("DELETE FROM Titel"));
        m_tid = kxrows::title(QStringLiteral("Deutsch 7"))
                    .set({"Systematikgruppe", "VerlagID", "Kaufpreis", "Leihdauer", "ANZ_Bestand", "ANZ_Ausleihe"},
                         {"D7", "Westermann", "24.9", 2, 3, 1})
                    .insert(db());
        kxrows::pupil(QStringLiteral("Meier")).id(5).set({"Vorname", "Klasse"}, {"Lena", "7a"}).insert(db());
        // 815 lent to pupil 5, 816 available with an empty (not NULL) serial, 817 with a second serial
        kxrows::copy(m_tid, QStringLiteral("L"))
            .id(815)
            .set({"Preis", "BenutzerID", "Ausleihdatum", "GRDatum", "ANZ_Ausleihen", "SNR1"},
                 {0, 5, QDate(2026, 8, 20), QDate(2027, 7, 15), 2, "SN-815"})
            .insert(db());
        kxrows::copy(m_tid, QStringLiteral("V")).id(816).set(QStringLiteral("Preis"), "19.5").insert(db());
        // the builder stores an empty text as NULL: the empty serial is written on its own
        db().execute(QStringLiteral("UPDATE Bestand SET SNR1 = '' WHERE ID = 816"));
        kxrows::copy(m_tid, QStringLiteral("V")).id(817).set(QStringLiteral("SNR2"), "gerät-9").insert(db());
        const auto logRow = [](const QDate &datum, const QString &vorgang, const QVariant &pupil) {
            kxrows::logRow(vorgang).set({"Datum", "BenutzerID", "ExemplarID"}, {datum, pupil, 815}).insert(db());
        };
        logRow(QDate(2025, 8, 20), QStringLiteral("A"), 5);
        logRow(QDate(2026, 7, 1), QStringLiteral("R"), QVariant());
        logRow(QDate(2026, 8, 20), QStringLiteral("A"), 5);
        // The data module's tables are refreshed so that they see the rows written by plain SQL
        // above.
        dmData->tbBestand->refresh();
        dmData->tbTitel->refresh();
    }

    // A found value of −1 means the search must leave the sheet without a copy.
    void lookUp_data()
    {
        QTest::addColumn<QString>("search");
        QTest::addColumn<int>("found");
        QTest::newRow("number") << QStringLiteral("816") << 816;
        QTest::newRow("barcode") << QStringLiteral("407000815") << 815;
        QTest::newRow("serial") << QStringLiteral("SN-815") << 815;
        // The surrounding blanks are trimmed before the serial number is matched.
        QTest::newRow("second serial") << QStringLiteral(" gerät-9 ") << 817;
        QTest::newRow("unknown number") << QStringLiteral("999") << -1;
        QTest::newRow("empty") << QString() << -1;
        QTest::newRow("blank") << QStringLiteral("   ") << -1;
    }

    // An empty or blank search must not find the copy whose serial number is an empty text.
    void lookUp()
    {
        QFETCH(QString, search);
        QFETCH(int, found);
        TfrmBestandDaten f;
        QTimer::singleShot(0, &f, [&] {
            f.SuchenExemplar(search);
            f.reject();
        });
        // The sheet opens on 816. The single shot then runs the search inside its event loop and
        // rejects, and LMNr() reports what the search found.
        f.execute(816, QString(), true);
        QCOMPARE(f.LMNr(), found);
        auto *header = child<QLabel>(f, "lbHeader");
        // A failed search clears the header back to its bare label and hides the tabs, even though
        // 816 was shown before.
        if (found < 0) {
            QCOMPARE(header->text(), QStringLiteral("Lernmittel-Nr."));
            QVERIFY(!child<QTabWidget>(f, "pcDaten")->isVisible());
        } else {
            QCOMPARE(header->text(), QStringLiteral("Lernmittel-Nr.  %1    [TID %2]").arg(found).arg(m_tid));
        }
    }

    // The copy's missing price shows the title's 24,90; saving another change writes it.
    void priceShownAndWrittenBack()
    {
        // Copy 815 has Preis 0, so the sheet shows the title's Kaufpreis 24.9 as 24,90. After an
        // edit to another field, OK stores that price as 24.9000.
        TfrmBestandDaten f;
        QTimer::singleShot(0, &f, [&] {
            QCOMPARE(child<QLineEdit>(f, "eKaufpreis")->text(), QStringLiteral("24,90"));
            // "(ausgeliehen)" because 815 has status L and is lent to pupil 5.
            QCOMPARE(child<QLabel>(f, "lbStatusText")->text(), QStringLiteral("(ausgeliehen)"));
            QVERIFY(child<QLineEdit>(f, "eGRDatum")->isVisible());
            QVERIFY(!f.DataChanged());
            child<QLineEdit>(f, "eStandort")->setText(QStringLiteral("R12"));
            QVERIFY(f.DataChanged());
            QVERIFY(child<QPushButton>(f, "btSpeichern")->isVisible());
            f.accept();
        });
        QVERIFY(f.execute(815, QString(), true));
        QCOMPARE(copyValue(815, QStringLiteral("CAST(Preis AS VARCHAR(20))")), QStringLiteral("24.9000"));
        QCOMPARE(copyValue(815, QStringLiteral("StandortID")), QStringLiteral("R12"));
        QCOMPARE(copyValue(815, QStringLiteral("GRDatum")), QStringLiteral("2027-07-15"));
        // blank serials are stored as NULL
        QVERIFY(db().selectValue(QStringLiteral("SELECT SNR2 FROM Bestand WHERE ID = 815")).isNull());
    }

    // Status V drops a typed return date; a status changed by hand recounts the title.
    void statusSaveClearsReturnDateAndRecounts()
    {
        TfrmBestandDaten f;
        QTimer::singleShot(0, &f, [&] {
            child<QComboBox>(f, "cbStatus")->setCurrentText(QStringLiteral("V"));
            child<QLineEdit>(f, "eGRDatum")->setText(QStringLiteral("01.09.2027"));
            // SaveExemplar runs directly and the dialog is then rejected, so the write checked
            // below comes from SaveExemplar, not from OK.
            QVERIFY(f.SaveExemplar());
            f.reject();
        });
        f.execute(815, QString(), true);
        QVERIFY(db().selectValue(QStringLiteral("SELECT GRDatum FROM Bestand WHERE ID = 815")).isNull());
        // "3/0": three copies remain counted and, with 815 no longer L, none is lent; the inserted
        // counter of 1 is replaced.
        QCOMPARE(db().selectValue(QStringLiteral("SELECT ANZ_Bestand || '/' || ANZ_Ausleihe FROM Titel WHERE ID = :t"), {{"t", m_tid}})
                     .toString(),
                 QStringLiteral("3/0"));
    }

    // Newest first, numbered "1.", "2.", and the return without pupil is listed; the lending of
    // a pupil who was deleted since is not.
    void historyNewestFirst()
    {
        // Pupil 6 exists only long enough to log a lending and is then deleted. Three rows remain:
        // the two lendings of pupil 5 and the return logged without a pupil.
        kxrows::pupil(QStringLiteral("Abgang")).id(6).insert(db());
        kxrows::logRow(QStringLiteral("A"))
            .set({"Datum", "BenutzerID", "ExemplarID"}, {QDate(2026, 1, 10), 6, 815})
            .insert(db());
        db().execute(QStringLiteral("DELETE FROM Benutzer WHERE ID = 6"));
        TfrmBestandDaten f;
        QTimer::singleShot(0, &f, [&] { f.reject(); });
        // false opens the sheet view-only, as the view-only test below shows.
        f.execute(815, QString(), false);
        auto *g = child<QTableWidget>(f, "sgProtokoll");
        QCOMPARE(g->rowCount(), 3);
        auto row = [g](int r) {
            QStringList cells;
            for (int c = 0; c < 5; ++c)
                cells << (g->item(r, c) ? g->item(r, c)->text() : QString());
            return cells.join(u'|');
        };
        QCOMPARE(row(0), QStringLiteral("1.|20.08.2026|A|5|Meier, Lena"));
        // The return row was logged with a NULL BenutzerID, so both the pupil number and the name
        // are empty.
        QCOMPARE(row(1), QStringLiteral("2.|01.07.2026|R||"));
        QCOMPARE(row(2), QStringLiteral("3.|20.08.2025|A|5|Meier, Lena"));
    }

    // View-only: the data page is locked and OK writes only the return date.
    void viewOnlySavesReturnDateOnly()
    {
        // In view-only mode Escape ends the dialog and execute still returns true. The return date
        // typed as 31.07.2027 is stored, while the Standort edit is not.
        TfrmBestandDaten f;
        QTimer::singleShot(0, &f, [&] {
            QVERIFY(!child<QWidget>(f, "tsDaten")->isEnabled());
            QVERIFY(f.windowTitle().contains(QStringLiteral("(Nur Anzeige)")));
            child<QLineEdit>(f, "eGRDatum")->setText(QStringLiteral("31.07.2027"));
            child<QLineEdit>(f, "eStandort")->setText(QStringLiteral("nicht gespeichert"));
            QTest::keyClick(child<QLineEdit>(f, "eGRDatum"), Qt::Key_Escape);
        });
        QVERIFY(f.execute(815, QString(), false));
        QCOMPARE(copyValue(815, QStringLiteral("GRDatum")), QStringLiteral("2027-07-31"));
        QVERIFY(db().selectValue(QStringLiteral("SELECT StandortID FROM Bestand WHERE ID = 815")).isNull());
    }

    // After retiring from the sheet it shows the retired copy, and closing writes nothing back.
    void retiringReloadsTheSheet()
    {
        // After SetCatalog the services own the object, and the raw pointer stays usable until
        // SetCatalog replaces it, which is why calls is read before the reset below.
        auto *catalog = new RetiringCatalog;
        TQVServices::SetCatalog(std::unique_ptr<ICatalogDialogs>(catalog));
        TfrmBestandDaten f;
        QTimer::singleShot(0, &f, [&] {
            QVERIFY(child<QPushButton>(f, "btAusmustern")->isVisible());
            child<QPushButton>(f, "btAusmustern")->click();
            // The click reloads the sheet, which now shows status A and hides the retire button.
            QCOMPARE(child<QComboBox>(f, "cbStatus")->currentText(), QStringLiteral("A"));
            QVERIFY(!child<QPushButton>(f, "btAusmustern")->isVisible());
            child<QLineEdit>(f, "eStandort")->setText(QStringLiteral("R1"));
            f.accept();
        });
        QVERIFY(f.execute(816, QString(), true));
        QCOMPARE(catalog->calls, 1);
        QCOMPARE(copyValue(816, QStringLiteral("Status")), QStringLiteral("A"));
        // Abgangsdatum is today because LMAusmusterung passes QDate::currentDate().
        QCOMPARE(copyValue(816, QStringLiteral("Abgangsdatum")), QDate::currentDate().toString(Qt::ISODate));
        // Puts back the plain catalog dialogs so that later tests do not retire through this
        // class.
        TQVServices::SetCatalog(std::make_unique<TQVCatalogDialogs>());
    }

    // Typing into one field of the search empties the other two; the texts come back trimmed.
    void searchDialogKeepsOneText()
    {
        // SuchLMNr is preset into eLMNr. Typing into one field clears the others, Return accepts,
        // and the field values come back trimmed, so " Deutsch " becomes "Deutsch".
        TfrmSuchenLMExemplar s;
        s.SuchLMNr = QStringLiteral("81");
        QTimer::singleShot(0, &s, [&] {
            auto *nr = child<QLineEdit>(s, "eLMNr");
            QCOMPARE(nr->text(), QStringLiteral("81"));
            QTest::keyClicks(child<QLineEdit>(s, "eSerienNr"), QStringLiteral("x"));
            QCOMPARE(nr->text(), QString());
            QTest::keyClicks(child<QLineEdit>(s, "eTitel"), QStringLiteral(" Deutsch "));
            QCOMPARE(child<QLineEdit>(s, "eSerienNr")->text(), QString());
            QTest::keyClick(child<QLineEdit>(s, "eTitel"), Qt::Key_Return);
        });
        QVERIFY(s.execute());
        QCOMPARE(s.SuchLMTitel, QStringLiteral("Deutsch"));
        QCOMPARE(s.SuchLMNr, QString());
        QCOMPARE(s.SuchSerienNr, QString());
    }
};

QTEST_MAIN(TestCopySheet)
#include "tst_copysheet.moc"
