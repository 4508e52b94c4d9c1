// Package assignment and fees on a real school: which pupils each filter reaches (leavers never,
// values with quotes only as values), the pupil's own fee at the payment percentage as the
// database stores it, the package's own fee, the questions, refusals, counts and the closing
// note of the window's rules, a pupil row held by another desk (nothing changes), the two
// resets, and the pre-orders made from the assigned packages (once, lent titles only, a cancel
// leaves nothing).

#include "base/lendingvalues.h"
#include "domain/data.h"
#include "domain/qvkornalis.h"
#include "domain/qvlmpakete.h"
#include "domain/qvprog.h"
#include "firebird/fbconnection.h"
#include "firebird/fbquery.h"
#include "firebird/fbtransaction.h"
#include "lending/lmzuordnung.h"
#include "support_dm.h"
#include "support_prompts.h"
#include "support_rows.h"

#include <QtCore/QScopeGuard>
#include <QtTest/QTest>

using namespace kx::db;
using kxdmtest::Globals;

namespace {

// Every helper and test goes through this one connection, so all reads and writes hit the local
// database that initTestCase opens.
FbConnection &db()
{
    return dmData->DataBase();
}

// Runs a single-value select with named parameters. The tests use it for counts and for one field
// of one pupil row.
QVariant value(const QString &sql, const QVariantMap &params = {})
{
    return db().selectValue(sql, params);
}

// The where text is pasted into the statement, so callers pass only fixed test conditions. Sorting
// by Name lets the result be compared directly with the expected lists, which are written in name
// order.
QStringList names(const QString &where)
{
    QStringList out;
    FbQuery q(db(), QStringLiteral("SELECT Name FROM Benutzer WHERE ") + where + QStringLiteral(" ORDER BY Name"));
    q.open();
    for (; !q.eof(); q.next())
        out << q.field(0).asString();
    return out;
}

// Reads the stored fee scaled to four decimals and renders it as plain text, or as "NULL" for an
// empty column. This lets the fee rows give expectations such as "20.0000" or "4.0755" as strings.
QString stored(const QVariant &v)
{
    return v.isNull() ? QStringLiteral("NULL") : Money::fromRaw(FbValue(v).asScaled(4)).toPlainString();
}

} // namespace

// All test functions share one local database and the pupils that initTestCase inserts. Qt runs
// the slots in declaration order, and init clears the package and fee columns before each one.
class TestPackageAssignment : public QObject
{
    Q_OBJECT

    std::unique_ptr<Globals> m_g;
    // Installed as LendingParams for the whole run; init sets its school year before every test.
    TQVKornalis m_params;
    // Counter that gives each fee data row its own class, F1, F2 and so on, so that row's filter
    // reaches only the pupil inserted for it.
    int m_feeRow = 0;

    // Inserts a package row whose TIDS column holds the comma-separated title ids, with the price
    // passed as text.
    void addPackage(int nr, const QString &tids, const char *lpreis)
    {
        db().execute(QStringLiteral("INSERT INTO LMP (NR, TIDS, LPreis) VALUES (:nr, :tids, :lp)"),
                     {{"nr", nr}, {"tids", tids}, {"lp", QString::fromLatin1(lpreis)}});
    }

private slots:
    void initTestCase()
    {
        kxdmtest::QuietPlatformWarnings();
        m_g = std::make_unique<Globals>();
        QVERIFY(m_g->isValid());
        LendingParams = &m_params;
        // QVERIFY returns from the slot on failure, so none of the pupils below are inserted
        // unless the database opened.
        QVERIFY(Globals::openLocal(QStringLiteral("Paketzuordnung")));
        // the pupils of the filters: school form, grade, class, group, course, languages,
        // inclusion; two who left (one only by the class of an older program)
        const QStringList cols{"Schulform", "Stufe", "Klasse", "Lerngruppe", "Religionsunterricht", "Fremdsprachen",
                               "MIK", "Status", "LMA_Zahlbetrag"};
        // Dora and Frieda share class "<AB>", and only Dora has a Status. No filter row reaches
        // either of them, so that class alone keeps Frieda out. Emil has only a school form, and
        // every pupil pays 100 percent.
        const QList<QPair<QString, QVariantList>> pupils{
            {"Adam", {"GY", 7, "7a", "G1", "ER", "E,F", false, QVariant(), 100}},
            {"Berta", {"GY", 7, "7b", "G2", "KR", "E,L", true, QVariant(), 100}},
            {"Cem", {"RS", 8, "8a", "G1", "ER", "F", false, QVariant(), 100}},
            {"Dora", {"GY", 7, "<AB>", "G1", "ER", "E", false, "A", 100}},
            {"Emil", {"GY", QVariant(), QVariant(), QVariant(), QVariant(), QVariant(), QVariant(), QVariant(), 100}},
            {"Frieda", {"GY", 7, "<AB>", "G1", "ER", "E", false, QVariant(), 100}},
            {"Gül", {"GY", 9, "9a", "G3", "PP", "EN", false, QVariant(), 100}},
        };
        // Each value list must have one entry per column in cols, in the same order.
        for (const auto &p : pupils)
            kxrows::pupil(p.first).set(cols, p.second).insert(db());
        // Package 7 costs 30.00. The window test expects this shown as "30,00 €", and the package
        // fee test expects 50 percent of it, 1500 cents.
        addPackage(7, QStringLiteral("1,2"), "30.00");
    }
    void cleanupTestCase()
    {
        // The database is closed while LendingParams still points at m_params; only then are the
        // globals dropped.
        dmData->DBClose();
        LendingParams = nullptr;
        m_g.reset();
    }
    // Every test starts writable, in school year 2026/2027, with no package and no fee on any
    // pupil. The pre-order test depends on this year, expecting the question about 2026/2027 and
    // rows with Schuljahr 2026.
    void init()
    {
        ProgEnv->ReadOnly = false;
        m_params.LMASchuljahr = QStringLiteral("2026/2027");
        db().execute(QStringLiteral("UPDATE Benutzer SET Lernmittelpaket=NULL, LMA_Entgelt=NULL"));
    }

    // An empty string, grade 0 or false means that field sets no condition. Each row lists the
    // expected names in the order names() returns them.
    void filtersReachTheirPupils_data()
    {
        QTest::addColumn<QString>("schulform");
        QTest::addColumn<int>("stufe");
        QTest::addColumn<QString>("klasse");
        QTest::addColumn<QString>("gruppe");
        QTest::addColumn<QString>("religion");
        QTest::addColumn<QString>("fremdsprache");
        QTest::addColumn<bool>("mik");
        QTest::addColumn<QStringList>("reached");
        // The five pupils who are not leavers; Dora and Frieda are missing from every row.
        const QStringList all{"Adam", "Berta", "Cem", "Emil", "Gül"};
        QTest::newRow("all but the leavers") << "" << 0 << "" << "" << "" << "" << false << all;
        QTest::newRow("school form") << "RS" << 0 << "" << "" << "" << "" << false << QStringList{"Cem"};
        QTest::newRow("grade") << "" << 7 << "" << "" << "" << "" << false << QStringList{"Adam", "Berta"};
        QTest::newRow("class") << "" << 0 << "7a" << "" << "" << "" << false << QStringList{"Adam"};
        QTest::newRow("leavers' class reaches nobody") << "" << 0 << "<AB>" << "" << "" << "" << false << QStringList{};
        QTest::newRow("group") << "" << 0 << "" << "G1" << "" << "" << false << QStringList{"Adam", "Cem"};
        QTest::newRow("course, trimmed") << "" << 0 << "" << "" << " KR " << "" << false << QStringList{"Berta"};
        // The language is matched anywhere in the text, so Gül's "EN" is reached along with "E,F"
        // and "E,L".
        QTest::newRow("language anywhere in the text")
            << "" << 0 << "" << "" << "" << "E" << false << QStringList{"Adam", "Berta", "Gül"};
        // Trimmed to "L", which is found after the comma in Berta's "E,L".
        QTest::newRow("language after a comma") << "" << 0 << "" << "" << "" << " L " << false << QStringList{"Berta"};
        QTest::newRow("inclusion pupils") << "" << 0 << "" << "" << "" << "" << true << QStringList{"Berta"};
        QTest::newRow("grade and group") << "" << 7 << "" << "G2" << "" << "" << false << QStringList{"Berta"};
        // These two rows expect the quote and the text after it to be compared as part of the
        // value, so they reach nobody.
        QTest::newRow("a quote is a value") << "" << 0 << "" << "" << "" << "E' OR 'x'='x" << false << QStringList{};
        QTest::newRow("class with a quote") << "" << 0 << "7a' OR Name<>'" << "" << "" << "" << false << QStringList{};
        // A value longer than the column must still give an empty result and a count of 0.
        QTest::newRow("language longer than the column")
            << "" << 0 << "" << "" << "" << "EEEEEEEEEEEEEEEEEEEEE" << false << QStringList{};
    }
    // The return value must equal the number of pupils reached. The second names() check catches
    // any pupil given some other package, and init guarantees none had one before.
    void filtersReachTheirPupils()
    {
        QFETCH(QString, schulform);
        QFETCH(int, stufe);
        QFETCH(QString, klasse);
        QFETCH(QString, gruppe);
        QFETCH(QString, religion);
        QFETCH(QString, fremdsprache);
        QFETCH(bool, mik);
        QFETCH(QStringList, reached);
        const TQVZuordnungFilter f{schulform, stufe, klasse, gruppe, religion, fremdsprache, mik};
        const qint64 changed = LMPaketZuordnen(db(), f, 7, Money());
        QCOMPARE(names(QStringLiteral("Lernmittelpaket = 7")), reached);
        QCOMPARE(changed, qint64(reached.size()));
        QCOMPARE(names(QStringLiteral("Lernmittelpaket IS NOT NULL")), reached);
    }

    // The fee is the typed amount times the payment percentage, kept to four decimals. For
    // example, 33 percent of 12.35 is 4.0755, and 150 percent of 10 is 15. The typed text is
    // rounded to cents first, so "12,345" becomes 12.35.
    void ownFeeAtThePaymentPercentage_data()
    {
        QTest::addColumn<QVariant>("prozent");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("fee");
        QTest::newRow("full fee is the amount") << QVariant(100) << "40,00" << "40.0000";
        QTest::newRow("half") << QVariant(50) << "40,00" << "20.0000";
        QTest::newRow("a third, four decimals") << QVariant(33) << "12,35" << "4.0755";
        QTest::newRow("nothing to pay") << QVariant(0) << "40" << "0.0000";
        QTest::newRow("above the full fee") << QVariant(150) << "10" << "15.0000";
        QTest::newRow("no percentage, no fee") << QVariant() << "40" << "NULL";
        QTest::newRow("a typed dot is the decimal comma") << QVariant(100) << "12.5" << "12.5000";
        QTest::newRow("to the cent") << QVariant(100) << "12,345" << "12.3500";
        QTest::newRow("empty is 0") << QVariant(100) << "" << "0.0000";
        QTest::newRow("not an amount is 0") << QVariant(50) << "zwölf" << "0.0000";
    }
    // Assigning package 0 with a typed amount sets a hand fee. It also replaces the pupil's
    // package 7 with 0, which the last check confirms.
    void ownFeeAtThePaymentPercentage()
    {
        QFETCH(QVariant, prozent);
        QFETCH(QString, typed);
        QFETCH(QString, fee);
        const QString klasse = QStringLiteral("F%1").arg(++m_feeRow);
        const int id = kxrows::pupil(QStringLiteral("Gebühr"))
                           .set({"Klasse", "LMA_Zahlbetrag", "Lernmittelpaket"}, {klasse, prozent, 7})
                           .insert(db());
        // The guard deletes the extra pupil even when a QCOMPARE returns early, so later rows and
        // tests see only the seven base pupils.
        const auto drop = qScopeGuard([id] { db().execute(QStringLiteral("DELETE FROM Benutzer WHERE ID=:id"), {{"id", id}}); });
        TQVZuordnungFilter f;
        f.klasse = klasse;
        // Exactly one pupil must change, because the class is unique to this row.
        QCOMPARE(LMPaketZuordnen(db(), f, 0, TQVLMZuordnung::Betrag(typed)), qint64(1));
        QCOMPARE(stored(value(QStringLiteral("SELECT LMA_Entgelt FROM Benutzer WHERE ID=:id"), {{"id", id}})), fee);
        // the database's product is the program's rule
        if (!prozent.isNull())
            QCOMPARE(fee, ApplyZahlbetrag(TQVLMZuordnung::Betrag(typed), prozent.toInt()).toPlainString());
        QCOMPARE(value(QStringLiteral("SELECT Lernmittelpaket FROM Benutzer WHERE ID=:id"), {{"id", id}}).toInt(), 0);
    }

    // Assigning a package clears the stored hand fee of 40.00. The fee then comes from the package
    // price at the pupil's percentage: 50 percent of 30.00 is 1500 cents.
    void packageFeeFollowsThePackage()
    {
        const int id = kxrows::pupil(QStringLiteral("Paketkind"))
                           .set({"Klasse", "LMA_Zahlbetrag", "LMA_Entgelt"}, {"P1", 50, "40.00"})
                           .insert(db());
        TQVZuordnungFilter f;
        f.klasse = QStringLiteral("P1");
        // the amount typed for hand fees plays no part with a package
        QCOMPARE(LMPaketZuordnen(db(), f, 7, Money::fromUnits(99)), qint64(1));
        QCOMPARE(value(QStringLiteral("SELECT Lernmittelpaket FROM Benutzer WHERE ID=:id"), {{"id", id}}).toInt(), 7);
        QVERIFY(value(QStringLiteral("SELECT LMA_Entgelt FROM Benutzer WHERE ID=:id"), {{"id", id}}).isNull());
        QCOMPARE(dmData->GetBenutzerEntgeltBetrag(id), Money::fromCents(1500));
        // a package that is not there (any more) reaches nobody
        QCOMPARE(LMPaketZuordnen(db(), f, 99, Money()), qint64(-1));
        QCOMPARE(value(QStringLiteral("SELECT Lernmittelpaket FROM Benutzer WHERE ID=:id"), {{"id", id}}).toInt(), 7);
        db().execute(QStringLiteral("DELETE FROM Benutzer WHERE ID=:id"), {{"id", id}});
    }

    void windowRulesAskCountAndNote()
    {
        TQVLMZuordnung rules;
        // Open fills the class and grade lists from the pupils. "<Alle>" comes first and the
        // leavers' class is left out.
        rules.Open();
        QCOMPARE(rules.klassen.first(), TQVLMZuordnung::Alle());
        QVERIFY(rules.klassen.contains(QStringLiteral("7a")));
        QVERIFY(!rules.klassen.contains(QStringLiteral("<AB>")));
        // Emil's empty grade adds no entry, so only 7, 8 and 9 follow "<Alle>".
        QCOMPARE(rules.stufen, (QStringList{"<Alle>", "7", "8", "9"}));

        // A known package shows its price and hides the hand fee field. Text that names no package
        // shows the field again.
        rules.PaketChanged(QStringLiteral("7"));
        QCOMPARE(rules.lbBetrag, QStringLiteral("30,00 €"));
        QVERIFY(!rules.eEntgeltbetragVisible);
        rules.PaketChanged(QStringLiteral("x"));
        QVERIFY(rules.eEntgeltbetragVisible);
        QCOMPARE(TQVLMZuordnung::EntgeltbetragText(QStringLiteral("12.5")), QStringLiteral("12,5"));

        // the filter of the chosen entries: index 0 is "<Alle>"
        const TQVZuordnungFilter f = rules.Filter(0, int(rules.stufen.indexOf(QStringLiteral("7"))), 0, 0, 0,
                                                  QStringLiteral(" E "), false);
        QCOMPARE(f.stufe, 7);
        QVERIFY(f.klasse.isEmpty());
        QCOMPARE(f.fremdsprache, QStringLiteral("E"));

        {
            // cancelled: nothing changes, no note
            kxtest::RecordingPrompts prompts;
            // Answers the question with the second button. Only that question is recorded, even
            // after Close, and no pupil gets a package.
            prompts.choose(2);
            QVERIFY(!rules.Ausfuehren(f, QStringLiteral("7"), QString()));
            rules.Close();
            QCOMPARE(prompts.kinds(), QStringList{"Q"});
            QCOMPARE(names(QStringLiteral("Lernmittelpaket IS NOT NULL")), QStringList{});
        }
        {
            // a package that does not exist is refused before anything is asked
            kxtest::RecordingPrompts prompts;
            // No answer is prepared, so the only prompt must be the refusal shown under the
            // heading "Lernmittelzuordnung".
            QVERIFY(!rules.Ausfuehren(f, QStringLiteral("12"), QString()));
            QCOMPARE(prompts.headings(), QStringList{"Lernmittelzuordnung"});
            QVERIFY(prompts.shown().first().text.contains(QStringLiteral("Das Lernmittelpaket 12 gibt es nicht.")));
        }
        {
            kxtest::RecordingPrompts prompts;
            // Confirms the question. Grade 7 with language E reaches Adam and Berta, which is 2,
            // because Dora and Frieda are leavers.
            prompts.choose(1);
            QVERIFY(rules.Ausfuehren(f, QStringLiteral("7"), QString()));
            QCOMPARE(rules.lastChanged, qint64(2));
            QCOMPARE(prompts.texts(QStringLiteral("box")),
                     QStringList{"Zuordnung der Lernmittelpakete wurde durchgeführt.\n\n2 Schüler wurden geändert."});
            QCOMPARE(prompts.sounds(), QStringList{"signal"});
            rules.Close();
            // Close shows the account note only after an assignment has gone through.
            QCOMPARE(prompts.headings().last(), QStringLiteral("Hinweis zum Lernmittelkonto"));
            QCOMPARE(names(QStringLiteral("Lernmittelpaket = 7")), (QStringList{"Adam", "Berta"}));
        }
        {
            // In read-only mode both the assignment and the reset refuse with one warning each.
            // Close then adds nothing, so the count stays 2; init makes the next test writable
            // again.
            ProgEnv->ReadOnly = true;
            kxtest::RecordingPrompts prompts;
            TQVLMZuordnung readOnly;
            QVERIFY(!readOnly.Ausfuehren(f, QStringLiteral("0"), QStringLiteral("5")));
            QVERIFY(!readOnly.ZuordnungenLoeschen());
            QCOMPARE(prompts.kinds(), (QStringList{"W", "W"}));
            readOnly.Close();
            QCOMPARE(prompts.shown().size(), 2); // no note without an assignment
        }
    }

    void aHeldPupilRowChangesNothing()
    {
        // Gives all seven pupils package 3, so any partial change would show up in the final
        // count.
        db().execute(QStringLiteral("UPDATE Benutzer SET Lernmittelpaket=3"));
        const int timeout = db().lockTimeout();
        // With a one-second lock timeout, the assignment fails quickly on Cem's row instead of
        // waiting on the other connection.
        db().setLockTimeout(1);
        const auto restore = qScopeGuard([timeout] { db().setLockTimeout(timeout); });
        // another desk changes Cem and has not committed yet
        FbConnection other;
        other.attachLocal(db().target());
        FbTransaction held(other);
        // This update stays uncommitted in the held transaction and keeps Cem's row locked.
        other.execute(QStringLiteral("UPDATE Benutzer SET Vorname='Celal' WHERE Name='Cem'"));

        kxtest::RecordingPrompts prompts;
        prompts.choose(1);
        TQVLMZuordnung rules;
        // The empty filter would reach every non-leaver. Because one row is held, the call fails,
        // shows "Datenfehler", and all seven pupils still have package 3, so the assignment
        // changes all or nothing.
        QVERIFY(!rules.Ausfuehren(TQVZuordnungFilter(), QStringLiteral("7"), QString()));
        QCOMPARE(prompts.headings().last(), QStringLiteral("Datenfehler"));
        QVERIFY(prompts.shown().last().text.contains(QStringLiteral("Schülerdaten sind unverändert")));
        rules.Close();
        QCOMPARE(prompts.headings().last(), QStringLiteral("Datenfehler")); // no note after a failure
        QCOMPARE(names(QStringLiteral("Lernmittelpaket = 3")).size(), 7);
        // Rolling back releases the lock before the next test writes to Benutzer.
        held.rollback();
        other.detach();
    }

    void resetsClearAllPupils()
    {
        // Every pupil gets a package, a fee, a balance of 12 and the paid mark, so each reset can
        // be checked against all seven.
        db().execute(QStringLiteral("UPDATE Benutzer SET Lernmittelpaket=7, LMA_Entgelt=5, Kontostand=12,"
                                    " LMA_Bezahlt=TRUE"));
        TQVLMZuordnung rules;
        {
            kxtest::RecordingPrompts prompts;
            prompts.choose(1);
            // Clearing the assignments empties the package and the fee for all seven pupils but
            // leaves the balance at 12.
            QVERIFY(rules.ZuordnungenLoeschen());
            QCOMPARE(rules.lastChanged, qint64(7));
            QCOMPARE(prompts.headings().last(), QStringLiteral("Datenänderung ausgeführt"));
        }
        QCOMPARE(value(QStringLiteral("SELECT COUNT(*) FROM Benutzer WHERE Lernmittelpaket IS NULL AND LMA_Entgelt IS NULL"))
                     .toInt(),
                 7);
        QCOMPARE(value(QStringLiteral("SELECT COUNT(*) FROM Benutzer WHERE Kontostand=12")).toInt(), 7);
        db().execute(QStringLiteral("UPDATE Benutzer SET LMA_Entgelt=5"));
        {
            kxtest::RecordingPrompts prompts;
            prompts.choose(1);
            // Zeroing the balances also clears the fee set again just before, and the note reports
            // all seven pupils.
            QVERIFY(rules.KontostaendeNull());
            QVERIFY(prompts.shown().last().text.contains(QStringLiteral("bei 7 Schülern auf 0 gesetzt")));
        }
        // the paid marks stay
        QCOMPARE(value(QStringLiteral("SELECT COUNT(*) FROM Benutzer WHERE Kontostand=0 AND LMA_Entgelt IS NULL"
                                      " AND LMA_Bezahlt=TRUE"))
                     .toInt(),
                 7);
    }

    void preOrdersFromPackages()
    {
        // Titles a1, a2 and mv have Beschaffungsart "A", k has "K" and z has "Z".
        const int a1 = kxrows::title(QStringLiteral("Deutsch 7")).set("Beschaffungsart", "A").insert(db());
        const int a2 = kxrows::title(QStringLiteral("Mathematik 7")).set("Beschaffungsart", "A").insert(db());
        const int mv = kxrows::title(QStringLiteral("Atlas")).set("Beschaffungsart", "A").insert(db());
        const int k = kxrows::title(QStringLiteral("Arbeitsheft")).set("Beschaffungsart", "K").insert(db());
        const int z = kxrows::title(QStringLiteral("Zuschuss")).set("Beschaffungsart", "Z").insert(db());
        // The package lists mv in parentheses, a non-number "x", and a1 a second time. Only a1 and
        // a2, each once, must lead to pre-orders.
        addPackage(20, QStringLiteral("%1,%2,(%3),%4,%5,x,%1").arg(a1).arg(a2).arg(mv).arg(k).arg(z), "10");
        // Dora is a leaver but still gets pre-orders. Cem's package 0 gives none.
        db().execute(QStringLiteral("UPDATE Benutzer SET Lernmittelpaket=20 WHERE Name IN ('Adam', 'Dora')"));
        db().execute(QStringLiteral("UPDATE Benutzer SET Lernmittelpaket=0 WHERE Name='Cem'"));
        // Adam has one of them for this year already, and one of an earlier year
        const int adam = value(QStringLiteral("SELECT ID FROM Benutzer WHERE Name='Adam'")).toInt();
        // Adam already has a2 for 2026, with no date. The 2025 row for a1 must stay the only 2025
        // row.
        db().execute(QStringLiteral("INSERT INTO Vorbestellungen (Schuljahr, PID, TID, Art) VALUES (2026, :p, :t, 1)"),
                     {{"p", adam}, {"t", a2}});
        db().execute(QStringLiteral("INSERT INTO Vorbestellungen (Schuljahr, PID, TID, Art) VALUES (2025, :p, :t, 1)"),
                     {{"p", adam}, {"t", a1}});
        // Lists the 2026 pre-orders as name, title, Art and date. The date prints only as "heute"
        // or "-", depending on whether it is set, so the expected list does not depend on today's
        // date.
        const auto preOrders = [&] {
            QStringList out;
            FbQuery q(db(), QStringLiteral("SELECT b.Name, v.TID, v.Art, v.Datum FROM Vorbestellungen v"
                                           " JOIN Benutzer b ON b.ID=v.PID WHERE v.Schuljahr=2026 ORDER BY b.Name, v.TID"));
            q.open();
            for (; !q.eof(); q.next())
                out << QStringLiteral("%1 %2 %3 %4")
                           .arg(q.field(0).asString())
                           .arg(q.field(1).asInt())
                           .arg(q.field(2).asInt())
                           .arg(q.field(3).isNull() ? QStringLiteral("-") : QStringLiteral("heute"));
            return out;
        };

        TQVLMZuordnung rules;
        {
            // "Abbrechen" in the wait window: nothing is written
            kxtest::RecordingPrompts prompts;
            prompts.choose(1);
            // Cancels in the wait window after the first step. Only Adam's existing row remains,
            // so nothing from the partial run is kept.
            prompts.cancelWaitAfter(1);
            QVERIFY(!rules.VorbestellungenErzeugen());
            QVERIFY(rules.lastVorbestellungen.cancelled);
            QCOMPARE(preOrders().size(), 1);
        }
        {
            kxtest::RecordingPrompts prompts;
            prompts.choose(1);
            // Three new rows are expected: a1 for Adam, and a1 and a2 for Dora. Adam's existing a2
            // keeps its empty date.
            QVERIFY(rules.VorbestellungenErzeugen());
            QVERIFY2(prompts.shown().first().text.contains(QStringLiteral("Ausleihe 2026/2027 erzeugen?")),
                     qPrintable(prompts.dump()));
            QVERIFY(prompts.waitTexts().contains(QStringLiteral("Vorbestellung erzeugen SID %1").arg(adam)));
            QCOMPARE(prompts.headings().last(), QStringLiteral("Vorbestellungen erzeugt"));
            QCOMPARE(prompts.shown().last().text,
                     QStringLiteral("3 Vorbestellungen für 2 Schüler mit Lernmittelpaket erzeugt."));
        }
        // lent titles only, no carried-over volume, the leaver too, the earlier year untouched
        QCOMPARE(preOrders(), (QStringList{QStringLiteral("Adam %1 1 heute").arg(a1), QStringLiteral("Adam %1 1 -").arg(a2),
                                           QStringLiteral("Dora %1 1 heute").arg(a1),
                                           QStringLiteral("Dora %1 1 heute").arg(a2)}));
        {
            kxtest::RecordingPrompts prompts;
            prompts.choose(1);
            // A second run finds every pre-order already present and creates none; the total stays
            // at 4.
            QVERIFY(rules.VorbestellungenErzeugen());
            QCOMPARE(rules.lastVorbestellungen.created, 0);
        }
        QCOMPARE(preOrders().size(), 4);
        QCOMPARE(value(QStringLiteral("SELECT COUNT(*) FROM Vorbestellungen WHERE Schuljahr=2025")).toInt(), 1);
        // Removes all pre-orders, including the 2025 row, from the shared database.
        db().execute(QStringLiteral("DELETE FROM Vorbestellungen"));
    }
};

// Builds the test program's main, which runs the private slots in the order they are declared.
QTEST_MAIN(TestPackageAssignment)
#include "tst_packageassignment.moc"
