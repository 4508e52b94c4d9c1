// The data module's routines for copies and titles on a real school database: retiring one
// copy (every result code), retiring and deleting by title and number range, worn-out copies,
// the recount of the stock counters, need, pre-orders, the package-title query, the copy data
// sheet and the closing backup.

#include "domain/data.h"
#include "domain/dmdataservice.h"
#include "domain/qvkornalis.h"
#include "domain/qvprog.h"
#include "firebird/fbconnection.h"
#include "firebird/fbquery.h"
#include "firebird/fbtable.h"
#include "support_dm.h"
#include "support_prompts.h"
#include "support_rows.h"

#include <QtCore/QDir>

#include <QtTest/QTest>
#include <tuple>
#include <utility>

using namespace kx::db;
using kxdmtest::Globals;
using kxtest::RecordingPrompts;

namespace {

// Name of the one school that every test works on; initTestCase opens it, and the failure triggers
// are added to the database file under its folder.
const QString kSchool = QStringLiteral("Kopien");

// Shortcut to the data module's connection. It works only while dmData has the school open, which
// is between the second open in initTestCase and cleanupTestCase.
FbConnection &db()
{
    return dmData->DataBase();
}

// Runs one statement with named parameters on the module's connection. The tests use it for rows
// that the kxrows builders do not make and for switching the failure trigger.
void exec(const QString &sql, const QVariantMap &params = {})
{
    db().execute(sql, params);
}

// A title whose counters are deliberately wrong, so that only a recount puts them right.
void addTitle(int id, const QVariant &jahrgangVon = QVariant(), const QString &art = QStringLiteral("A"))
{
    // Both counters start at 99, so an expected "99/99" in the tables below means no recount
    // reached that title, while any other pair was written by a recount.
    kxrows::title(QStringLiteral("Titel %1").arg(id))
        .id(id)
        .set(QStringLiteral("Jahrgang_Von"), jahrgangVon)
        .set(QStringLiteral("Beschaffungsart"), art)
        .set(QStringLiteral("ANZ_Bestand"), 99)
        .set(QStringLiteral("ANZ_Ausleihe"), 99)
        .insert(db());
}

// A copy in condition "B"; one with a borrower was lent on 02.09.2024. An invalid status
// stores none.
void addCopy(int id, int tid, const QVariant &status, const QVariant &benutzer = QVariant(),
             const QVariant &ausleihen = 0)
{
    // An invalid benutzer gives no borrower and no lending date. The lending counter defaults to
    // 0, and passing an invalid QVariant leaves it empty, as copy 5 of ausmusternNachMaxAusleihen
    // needs.
    kxrows::copy(tid, status)
        .id(id)
        .set(QStringLiteral("BenutzerID"), benutzer)
        .set(QStringLiteral("Ausleihdatum"), benutzer.isValid() ? QVariant(QDate(2024, 9, 2)) : QVariant())
        .set(QStringLiteral("Zustand"), QStringLiteral("B"))
        .set(QStringLiteral("ANZ_Ausleihen"), ausleihen)
        .insert(db());
}

// Snapshot of one Bestand row. When the ID is absent, exists stays false and every other field
// stays empty, which lets a test tell a deleted copy from a copy without status.
struct CopyRow
{
    bool exists = false;
    QString status, zustand;
    QVariant benutzer;
    QDate ausleihdatum, abgangsdatum;
};

// Reads the row straight from the connection after the routine under test has run. A NULL status
// comes back as an empty string, which copyWithoutStatus relies on.
CopyRow copy(int id)
{
    FbQuery q(db(),
              QStringLiteral("SELECT Status, Zustand, BenutzerID, Ausleihdatum, Abgangsdatum FROM Bestand"
                             " WHERE ID=:id"));
    q.setParam(QStringLiteral("id"), id);
    q.open();
    CopyRow r;
    if (q.eof())
        return r;
    r.exists = true;
    r.status = q.field(0).asString();
    r.zustand = q.field(1).asString();
    r.benutzer = q.field(2).variant();
    r.ausleihdatum = q.field(3).asDate();
    r.abgangsdatum = q.field(4).asDate();
    return r;
}

// Joins the statuses in the order given, with "-" for a missing row and an empty field for a NULL
// status. For example, ids {1, 2, 3} with only copy 2 retired and 1 and 3 without status give
// ",A,".
QString statuses(const QList<int> &ids)
{
    QStringList out;
    for (int id : ids) {
        const CopyRow r = copy(id);
        out << (r.exists ? r.status : QStringLiteral("-"));
    }
    return out.join(u',');
}

// "ANZ_Bestand/ANZ_Ausleihe" of a title.
QString stockCounters(int tid)
{
    // Stock counts available and lent copies and the second counter counts lent ones, as the
    // tables below show. One available and two lent copies recount to "3/2", and a retired copy
    // adds nothing.
    FbQuery q(db(), QStringLiteral("SELECT ANZ_Bestand, ANZ_Ausleihe FROM Titel WHERE ID=:id"));
    q.setParam(QStringLiteral("id"), tid);
    q.open();
    return q.field(0).asString() + u'/' + q.field(1).asString();
}

// Makes every update of the table fail (trigger of initTestCase), until failUpdates(table, false).
void failUpdates(const QString &table, bool on)
{
    // The trigger compares the stored name with the upper-case table name, so callers pass
    // "BESTAND" or "TITEL". init empties KX_TEST_FAIL before each test, so a switch left on does
    // not carry over.
    if (on)
        exec(QStringLiteral("INSERT INTO KX_TEST_FAIL (TAB) VALUES (:t)"), {{QStringLiteral("t"), table}});
    else
        exec(QStringLiteral("DELETE FROM KX_TEST_FAIL WHERE TAB=:t"), {{QStringLiteral("t"), table}});
}

} // namespace

// Each test builds its own titles and copies, because init empties the tables first. The failure
// triggers are created once, in initTestCase.
class TestDmCopies : public QObject
{
    Q_OBJECT

    std::unique_ptr<Globals> m_g;
    // Lending parameters that the data module reads through the global LendingParams pointer;
    // preOrders sets their school year.
    TQVKornalis m_params;

private slots:
    void initTestCase()
    {
        m_g = std::make_unique<Globals>();
        QVERIFY(m_g->isValid());
        LendingParams = &m_params;
        // The school is opened and closed again before the schema change, which runs over a
        // connection of its own; after that the school is opened once more for the tests.
        QVERIFY(Globals::openLocal(kSchool));
        QVERIFY(dmData->DBClose());
        {
            // Failing updates on demand: a row in KX_TEST_FAIL makes the table's updates raise.
            FbConnection c(QStringLiteral("Test"), QStringLiteral("Test"));
            c.attachLocal(TdmData::DatabaseFile(m_g->schoolDir(kSchool)));
            c.execute(QStringLiteral("CREATE TABLE KX_TEST_FAIL (TAB VARCHAR(31))"));
            c.execute(QStringLiteral("CREATE EXCEPTION KX_TEST_FEHLER 'Testfehler'"));
            // One trigger per table fires on both UPDATE and DELETE. This lets the same switch
            // make a recount, a retirement or a deletion raise KX_TEST_FEHLER, as the "delete
            // fails" row of bulkFailureChangesNothing uses.
            for (const char *table : {"BESTAND", "TITEL"}) {
                c.execute(QStringLiteral("CREATE TRIGGER KX_TEST_%1 FOR %1 BEFORE UPDATE OR DELETE AS BEGIN"
                                         " IF (EXISTS (SELECT 1 FROM KX_TEST_FAIL WHERE TAB = '%1'))"
                                         " THEN EXCEPTION KX_TEST_FEHLER; END")
                              .arg(QLatin1String(table)));
            }
            // The side connection is detached before the school is opened again through the data
            // module.
            c.detach();
        }
        QVERIFY(Globals::openLocal(kSchool));
    }

    void cleanupTestCase()
    {
        dmData->DBClose();
        // LendingParams points at m_params, a member of this object, so it is cleared before the
        // object goes away.
        LendingParams = nullptr;
        m_g.reset();
    }

    void init()
    {
        // KX_TEST_FAIL comes first in the list. A switch still set from an earlier failed test
        // would otherwise make the deletes from Bestand and Titel raise.
        for (const char *t :
             {"KX_TEST_FAIL", "Bestand", "Titel", "Benutzer", "Vorbestellungen", "LMP", "LMP_TID"})
            exec(QStringLiteral("DELETE FROM %1").arg(QLatin1String(t)));
        // Reset on every test, because gesamtNeuBerechnen and autoBackupNotOffered switch
        // read-only on and do not switch it back themselves.
        ProgEnv->ReadOnly = false;
    }

    // ---- retiring one copy

    void lmAusmustern_data()
    {
        // The result codes, as these rows show: 0 retired, 1 no such copy, 2 already retired and
        // held by nobody, 3 lent and refused without a claim, 8 already retired with a claim. Only
        // result 0 recounts the title, so every other row expects "99/99".
        QTest::addColumn<int>("copyId");
        QTest::addColumn<bool>("claim");
        QTest::addColumn<int>("result");
        QTest::addColumn<QString>("status");
        QTest::addColumn<QVariant>("benutzer");
        QTest::addColumn<QString>("counters");

        // title 1: 10 available, 11 and 14 lent to pupil 5, 12 retired, 13 retired with a claim
        QTest::newRow("available, no claim") << 10 << false << 0 << "A" << QVariant() << "2/2";
        QTest::newRow("available, claim flag keeps no borrower")
            << 10 << true << 0 << "A" << QVariant() << "2/2";
        // With a claim, the copy becomes "A" but keeps borrower 5. Copy 10 stays available and 14
        // stays lent, which recounts to "2/1".
        QTest::newRow("lent, claim keeps the borrower") << 11 << true << 0 << "A" << QVariant(5) << "2/1";
        // the lending would vanish: the return desk takes the copy back first
        QTest::newRow("lent, no claim is refused") << 11 << false << 3 << "L" << QVariant(5) << "99/99";
        QTest::newRow("retired, held by nobody") << 12 << false << 2 << "A" << QVariant() << "99/99";
        QTest::newRow("retired with a claim") << 13 << false << 8 << "A" << QVariant(5) << "99/99";
        QTest::newRow("no such copy") << 77 << false << 1 << "" << QVariant() << "99/99";
    }

    void lmAusmustern()
    {
        QFETCH(int, copyId);
        QFETCH(bool, claim);
        QFETCH(int, result);
        QFETCH(QString, status);
        QFETCH(QVariant, benutzer);
        QFETCH(QString, counters);

        addTitle(1);
        addCopy(10, 1, QStringLiteral("V"));
        addCopy(11, 1, QStringLiteral("L"), 5);
        addCopy(14, 1, QStringLiteral("L"), 5);
        addCopy(12, 1, QStringLiteral("A"));
        addCopy(13, 1, QStringLiteral("A"), 5);
        // Taken before the call, so the refused rows can check that nothing moved and the claim
        // row can check that the lending date survives.
        const CopyRow before = copy(copyId);

        const QDate date(2025, 3, 14);
        // On success the date becomes Abgangsdatum and the condition "V" replaces the copy's "B".
        QCOMPARE(dmData->LMAusmustern(copyId, date, QStringLiteral("V"), claim), result);

        const CopyRow after = copy(copyId);
        QCOMPARE(after.status, status);
        QCOMPARE(after.benutzer.isValid() ? after.benutzer.toInt() : -1,
                 benutzer.isValid() ? benutzer.toInt() : -1);
        QCOMPARE(stockCounters(1), counters);
        if (result == 0) {
            QCOMPARE(after.zustand, QStringLiteral("V"));
            QCOMPARE(after.abgangsdatum, date);
            // The lending date stays only when a borrower is kept, as in the claim row; otherwise
            // it is cleared.
            QCOMPARE(after.ausleihdatum, benutzer.isValid() ? before.ausleihdatum : QDate());
        } else if (before.exists) {
            QCOMPARE(after.zustand, before.zustand); // nothing changed
            QCOMPARE(after.abgangsdatum, before.abgangsdatum);
        }
    }

    void lmAusmustern_retireTwiceGivesTheStoredState()
    {
        addTitle(1);
        addCopy(10, 1, QStringLiteral("V"));
        addCopy(11, 1, QStringLiteral("L"), 5);
        QCOMPARE(dmData->LMAusmustern(10, QDate(2025, 1, 1), QStringLiteral("S"), false), 0);
        // A second retirement reports the stored state: 2 for copy 10, which has no borrower, and
        // 8 for copy 11, which keeps borrower 5 as a claim.
        QCOMPARE(dmData->LMAusmustern(10, QDate(2025, 1, 1), QStringLiteral("S"), false), 2);
        QCOMPARE(dmData->LMAusmustern(11, QDate(2025, 1, 1), QStringLiteral("V"), true), 0);
        QCOMPARE(dmData->LMAusmustern(11, QDate(2025, 1, 1), QStringLiteral("V"), true), 8);
        // Both copies are now "A", so nothing counts as stock or as lent.
        QCOMPARE(stockCounters(1), QStringLiteral("0/0"));
    }

    void lmAusmustern_invalidDateIsToday()
    {
        addTitle(1);
        addCopy(10, 1, QStringLiteral("V"));
        // An invalid date falls back to today, and an empty condition is stored as an empty
        // Zustand instead of the copy's "B".
        QCOMPARE(dmData->LMAusmustern(10, QDate(), QString(), false), 0);
        QCOMPARE(copy(10).abgangsdatum, QDate::currentDate());
        QVERIFY(copy(10).zustand.isEmpty());
    }

    // A failure of the copy's update or of the title's recount changes nothing and gives 9.
    void lmAusmustern_failureChangesNothing_data()
    {
        QTest::addColumn<QString>("failingTable");
        QTest::newRow("copy update fails") << "BESTAND";
        QTest::newRow("recount fails") << "TITEL";
    }

    void lmAusmustern_failureChangesNothing()
    {
        QFETCH(QString, failingTable);
        addTitle(1);
        addCopy(11, 1, QStringLiteral("L"), 5);
        // With "TITEL" the copy's own update may go through, but the row still expects copy 11 to
        // stay lent to pupil 5, so the copy change must not outlive a failing recount.
        failUpdates(failingTable, true);
        {
            RecordingPrompts log;
            QCOMPARE(dmData->LMAusmustern(11, QDate(2025, 1, 1), QStringLiteral("V"), true), 9);
            // the failure is reported, naming the copy (no silent result code)
            const kxtest::Shown *shown = log.find(QStringLiteral("Datenfehler"));
            QVERIFY2(shown, qPrintable(log.dump()));
            QVERIFY2(shown->text.contains(QStringLiteral("Das Exemplar 11 konnte nicht ausgemustert werden.")),
                     qPrintable(shown->text));
        }
        failUpdates(failingTable, false);
        const CopyRow r = copy(11);
        QCOMPARE(r.status, QStringLiteral("L"));
        QCOMPARE(r.benutzer.toInt(), 5);
        QCOMPARE(stockCounters(1), QStringLiteral("99/99"));
    }

    // ---- retiring and deleting by title and range

    void titelExemplareAusmustern_data()
    {
        // A tid of -1 means every title, and von and bis of -1 mean no number range. In the rows
        // with a range the result is the number of copies retired, and only available copies are
        // retired.
        QTest::addColumn<int>("tid");
        QTest::addColumn<int>("von");
        QTest::addColumn<int>("bis");
        QTest::addColumn<int>("result");
        QTest::addColumn<QString>("states");   // copies 50, 100, 101, 102, 103, 104
        QTest::addColumn<QString>("counters"); // titles 12 and 13

        // Reversed bounds give 1 and retire nothing, yet title 12 is recounted: 50, 100 and 101
        // are available and 102 is lent, which gives "3/1". Title 13 stays at "99/99".
        QTest::newRow("upper bound below the lower") << 12 << 100 << 50 << 1 << "V,A,V,L,V,A"
                                                     << "3/1 99/99";
        QTest::newRow("whole title") << 12 << -1 << -1 << 3 << "A,A,A,L,V,A"
                                     << "1/1 99/99";
        QTest::newRow("title within a range") << 12 << 100 << 101 << 2 << "V,A,A,L,V,A"
                                              << "2/1 99/99";
        // With no title given, the range 100..104 takes the available copies 100 and 101 of title
        // 12 and 103 of title 13. Title 12 keeps 50 available and 102 lent, giving "2/1".
        QTest::newRow("range over two titles") << -1 << 100 << 104 << 3 << "V,A,A,L,A,A"
                                               << "2/1 0/0";
        // All titles: every available copy of every title, and each title recounted.
        QTest::newRow("all titles without a range") << -1 << -1 << -1 << 4 << "A,A,A,L,A,A"
                                                     << "1/1 0/0";
    }

    void titelExemplareAusmustern()
    {
        QFETCH(int, tid);
        QFETCH(int, von);
        QFETCH(int, bis);
        QFETCH(int, result);
        QFETCH(QString, states);
        QFETCH(QString, counters);

        addTitle(12);
        addTitle(13);
        addCopy(50, 12, QStringLiteral("V"));
        addCopy(100, 12, QStringLiteral("V"));
        addCopy(101, 12, QStringLiteral("V"));
        addCopy(102, 12, QStringLiteral("L"), 7);
        addCopy(103, 13, QStringLiteral("V"));
        addCopy(104, 13, QStringLiteral("A"), 7);

        QCOMPARE(dmData->LMTitelExemplareAusmustern(tid, QStringLiteral("S"), von, bis), result);
        QCOMPARE(statuses({50, 100, 101, 102, 103, 104}), states);
        QCOMPARE(stockCounters(12) + u' ' + stockCounters(13), counters);
        if (result > 0) {
            const CopyRow r = copy(100).status == QLatin1String("A") ? copy(100) : copy(101);
            QCOMPARE(r.zustand, QStringLiteral("S"));
            QCOMPARE(r.abgangsdatum, QDate::currentDate());
            QVERIFY(!r.benutzer.isValid());
        }
        QCOMPARE(copy(102).benutzer.toInt(), 7); // a lent copy is never touched
    }

    void titelExemplareDelete_data()
    {
        // The same copy numbers as the retirement test, but here copy 100 is an open claim ("A"
        // with borrower 7) and copy 104 is retired with no borrower. The result is the number of
        // rows deleted.
        QTest::addColumn<int>("tid");
        QTest::addColumn<int>("von");
        QTest::addColumn<int>("bis");
        QTest::addColumn<int>("result");
        QTest::addColumn<QString>("states");   // copies 50, 100, 101, 102, 103, 104
        QTest::addColumn<QString>("counters"); // titles 12 and 13

        // a lent copy and an open replacement claim stay
        QTest::newRow("whole title keeps the lent copy and the claim") << 12 << -1 << -1 << 2 << "-,A,-,L,V,A"
                                                                       << "1/1 99/99";
        QTest::newRow("range over two titles") << -1 << 101 << 104 << 3 << "V,A,-,L,-,-"
                                               << "2/1 0/0";
        // A bis of 0 with von 104 deletes just copy 104. Title 13 then holds only available copy
        // 103, "1/0", and title 12 is not recounted.
        QTest::newRow("single number") << 13 << 104 << 0 << 1 << "V,A,V,L,V,-"
                                       << "99/99 1/0";
        // All titles: every copy that is not lent and that no pupil holds.
        QTest::newRow("all titles without a range") << -1 << -1 << -1 << 4 << "-,A,-,L,-,-"
                                                     << "1/1 0/0";
    }

    void titelExemplareDelete()
    {
        QFETCH(int, tid);
        QFETCH(int, von);
        QFETCH(int, bis);
        QFETCH(int, result);
        QFETCH(QString, states);
        QFETCH(QString, counters);

        addTitle(12);
        addTitle(13);
        addCopy(50, 12, QStringLiteral("V"));
        addCopy(100, 12, QStringLiteral("A"), 7); // an open replacement claim
        addCopy(101, 12, QStringLiteral("V"));
        addCopy(102, 12, QStringLiteral("L"), 7);
        addCopy(103, 13, QStringLiteral("V"));
        addCopy(104, 13, QStringLiteral("A"));

        QCOMPARE(dmData->LMTitelExemplareDelete(tid, von, bis), result);
        QCOMPARE(statuses({50, 100, 101, 102, 103, 104}), states);
        QCOMPARE(stockCounters(12) + u' ' + stockCounters(13), counters);
    }

    // A bulk change that fails is reported and leaves every copy and counter as it was.
    void bulkFailureChangesNothing_data()
    {
        // routine picks the call in the switch below: 0 for the title retirement, 1 for the
        // deletion, anything else for the worn-out retirement. Each failing run must return -1.
        QTest::addColumn<int>("routine");
        QTest::addColumn<QString>("failingTable");
        QTest::newRow("retire, recount fails") << 0 << "TITEL";
        QTest::newRow("delete, recount fails") << 1 << "TITEL";
        QTest::newRow("delete fails") << 1 << "BESTAND";
        QTest::newRow("worn-out, recount fails") << 2 << "TITEL";
    }

    void bulkFailureChangesNothing()
    {
        QFETCH(int, routine);
        QFETCH(QString, failingTable);
        addTitle(12);
        // Nine lendings each, so LMAusmusternNachMaxAusleihen(3) selects both copies, just as the
        // other two routines do for the whole of title 12.
        addCopy(100, 12, QStringLiteral("V"), QVariant(), 9);
        addCopy(101, 12, QStringLiteral("V"), QVariant(), 9);
        failUpdates(failingTable, true);
        RecordingPrompts log;
        int result = 0;
        switch (routine) {
        case 0:
            result = dmData->LMTitelExemplareAusmustern(12, QStringLiteral("S"), -1, -1);
            break;
        case 1:
            result = dmData->LMTitelExemplareDelete(12, -1, -1);
            break;
        default:
            result = dmData->LMAusmusternNachMaxAusleihen(3);
            break;
        }
        // The switch is cleared before the checks, so an early return from a failing QCOMPARE does
        // not leave it set.
        failUpdates(failingTable, false);
        QCOMPARE(result, -1);
        QVERIFY2(log.find(QStringLiteral("Datenfehler")), qPrintable(log.dump()));
        QCOMPARE(statuses({100, 101}), QStringLiteral("V,V"));
        QCOMPARE(stockCounters(12), QStringLiteral("99/99"));
    }

    void ausmusternNachMaxAusleihen_data()
    {
        // A copy is retired once its lending count reaches the maximum. Copy 2 with 3 lendings
        // goes and copy 1 with 2 stays. Lent copy 4 and copy 5, which has no count, stay as well.
        QTest::addColumn<int>("max");
        QTest::addColumn<int>("result");
        QTest::addColumn<QString>("states");   // copies 1..5
        QTest::addColumn<QString>("counters"); // titles 1 and 2

        // copies: 1 V 2 lendings, 2 V 3, 3 V 5 (title 2), 4 L 5, 5 V no count
        QTest::newRow("three lendings") << 3 << 2 << "V,A,A,L,V"
                                        << "3/1 0/0";
        // A maximum of 0 or below retires nothing, returns 0 and recounts no title.
        QTest::newRow("rule switched off") << 0 << 0 << "V,V,V,L,V"
                                           << "99/99 99/99";
        QTest::newRow("negative maximum") << -1 << 0 << "V,V,V,L,V"
                                          << "99/99 99/99";
    }

    void ausmusternNachMaxAusleihen()
    {
        QFETCH(int, max);
        QFETCH(int, result);
        QFETCH(QString, states);
        QFETCH(QString, counters);
        addTitle(1);
        addTitle(2);
        addTitle(3); // no copies at all: recounted to 0/0 as well
        addCopy(1, 1, QStringLiteral("V"), QVariant(), 2);
        addCopy(2, 1, QStringLiteral("V"), QVariant(), 3);
        addCopy(3, 2, QStringLiteral("V"), QVariant(), 5);
        addCopy(4, 1, QStringLiteral("L"), 8, 5);
        addCopy(5, 1, QStringLiteral("V"), QVariant(), QVariant());

        QCOMPARE(dmData->LMAusmusternNachMaxAusleihen(max), result);
        QCOMPARE(statuses({1, 2, 3, 4, 5}), states);
        QCOMPARE(stockCounters(1) + u' ' + stockCounters(2), counters);
        if (result > 0) {
            QCOMPARE(copy(2).zustand, QStringLiteral("S"));
            QCOMPARE(copy(2).abgangsdatum, QDate::currentDate());
            QCOMPARE(stockCounters(3), QStringLiteral("0/0"));
        }
    }

    // A copy without a status (a row of an older program or an import): it is neither
    // available nor lent, so it is no stock and the bulk retirement of available copies leaves
    // it; retiring it on its own and deleting it (it is not lent) work.
    void copyWithoutStatus()
    {
        addTitle(1);
        addCopy(1, 1, QVariant());
        addCopy(2, 1, QStringLiteral("V"));
        addCopy(3, 1, QVariant());
        // Counting by status "V" skips the two copies with a NULL status, and the recount of title
        // 1 likewise counts only copy 2.
        QCOMPARE(dmData->GetTitelAnzahlLMExemplare(1, QStringLiteral("V")), 1);
        QVERIFY(dmData->LermittelBestandTitelNeuBerechnen(1));
        QCOMPARE(stockCounters(1), QStringLiteral("1/0"));

        // The bulk retirement takes only copy 2, so the result is 1 and the copies without status
        // keep their NULL.
        QCOMPARE(dmData->LMTitelExemplareAusmustern(1, QStringLiteral("S"), -1, -1), 1);
        QCOMPARE(statuses({1, 2, 3}), QStringLiteral(",A,"));
        QCOMPARE(stockCounters(1), QStringLiteral("0/0"));

        RecordingPrompts log;
        // Retired on its own, copy 1 returns 0 without any prompt, and a second call then reports
        // 2.
        QCOMPARE(dmData->LMAusmustern(1, QDate(2025, 1, 2), QStringLiteral("S"), false), 0);
        QVERIFY2(log.shown().isEmpty(), qPrintable(log.dump()));
        QCOMPARE(statuses({1, 2, 3}), QStringLiteral("A,A,"));
        QCOMPARE(copy(1).abgangsdatum, QDate(2025, 1, 2));
        QCOMPARE(dmData->LMAusmustern(1, QDate(2025, 1, 3), QStringLiteral("S"), false), 2); // already retired

        // A range of 3..3 on title 1 deletes copy 3, which has no status.
        QCOMPARE(dmData->LMTitelExemplareDelete(1, 3, 3), 1);
        QCOMPARE(statuses({1, 2, 3}), QStringLiteral("A,A,-"));
        QCOMPARE(stockCounters(1), QStringLiteral("0/0"));
    }

    // ---- counting and recounting

    void counting()
    {
        // Title 1 gets grade 5 and Beschaffungsart "K". Copy 5, lent but of title 2, must not
        // count for title 1.
        addTitle(1, 5, QStringLiteral("K"));
        addTitle(2);
        addCopy(1, 1, QStringLiteral("V"));
        addCopy(2, 1, QStringLiteral("L"), 3);
        addCopy(3, 1, QStringLiteral("L"), 4);
        addCopy(4, 1, QStringLiteral("A"), 4);
        addCopy(5, 2, QStringLiteral("L"), 4);
        QCOMPARE(dmData->GetTitelAnzahlLMExemplare(1, QStringLiteral("V")), 1);
        QCOMPARE(dmData->GetTitelAnzahlLMExemplare(1, QStringLiteral("A")), 1);
        // Counts copies 2 and 3, the lent ones of title 1. Retired copy 4 has a borrower but is
        // not counted. Unknown title 9 gives 0 here and an empty Beschaffungsart below.
        QCOMPARE(dmData->GetTitelAusgeliehen(1), 2);
        QCOMPARE(dmData->GetTitelAusgeliehen(9), 0);
        QCOMPARE(dmData->GetLMTitelBeschaffungsart(1), QStringLiteral("K"));
        QCOMPARE(dmData->GetLMTitelBeschaffungsart(9), QString());

        // Recounts title 1 only: copy 1 available and copies 2 and 3 lent give "3/2", while title
        // 2 keeps its "99/99".
        QVERIFY(dmData->LermittelBestandTitelNeuBerechnen(1));
        QCOMPARE(stockCounters(1), QStringLiteral("3/2")); // the retired copy is no stock
        QCOMPARE(stockCounters(2), QStringLiteral("99/99"));
    }

    void setTIDList()
    {
        addTitle(30);
        addTitle(4);
        QStringList list{QStringLiteral("alt")};
        dmData->SetTIDList(list);
        // The old entry "alt" is replaced, not kept, and "<alle>" comes first. The IDs follow in
        // numeric order, so "4" comes before "30", which a string sort would reverse.
        QCOMPARE(list, (QStringList{QStringLiteral("<alle>"), QStringLiteral("4"), QStringLiteral("30")}));
    }

    void gesamtNeuBerechnen_data()
    {
        QTest::addColumn<bool>("mitAbfrage");
        QTest::addColumn<QString>("answer");
        QTest::addColumn<bool>("readOnly");
        QTest::addColumn<bool>("result");
        QTest::addColumn<QStringList>("shown");

        // The heading of the question. The notice after a confirmed recount and the read-only
        // notice are recorded with an empty heading.
        const QString q = QStringLiteral("Lernmittelbestand neu berechnen");
        QTest::newRow("asked, confirmed")
            << true << "Bestand neu berechnen" << false << true << QStringList{q, ""};
        QTest::newRow("asked, cancelled") << true << "Abbrechen" << false << false << QStringList{q};
        QTest::newRow("without question") << false << "" << false << true << QStringList{};
        QTest::newRow("read-only database") << true << "" << true << false << QStringList{""};
    }

    void gesamtNeuBerechnen()
    {
        QFETCH(bool, mitAbfrage);
        QFETCH(QString, answer);
        QFETCH(bool, readOnly);
        QFETCH(bool, result);
        QFETCH(QStringList, shown);

        addTitle(1);
        addTitle(2);
        addCopy(1, 1, QStringLiteral("V"));
        addCopy(2, 1, QStringLiteral("L"), 3);
        ProgEnv->ReadOnly = readOnly;
        RecordingPrompts log;
        if (!answer.isEmpty())
            log.choose(answer == QLatin1String("Abbrechen") ? 2 : 1);
        QCOMPARE(dmData->LernmittelbestandGesamtNeuBerechnen(mitAbfrage), result);
        QCOMPARE(log.headings(), shown);
        // A recount gives title 1 "2/1" (one available, one lent) and title 2, which has no
        // copies, "0/0". A refused run leaves both at "99/99".
        QCOMPARE(stockCounters(1) + u' ' + stockCounters(2),
                 result ? QStringLiteral("2/1 0/0") : QStringLiteral("99/99 99/99"));
        if (readOnly)
            QCOMPARE(log.shown().first().text,
                     QStringLiteral("Die Datenbank ist schreibgeschützt. Veränderungen "
                                    "sind zur Zeit nicht möglich."));
        if (mitAbfrage && !readOnly)
            QCOMPARE(log.shown().first().text,
                     QStringLiteral("Die Bestandszahlen aller Lernmitteltitel werden neu berechnet."));
        if (result && mitAbfrage)
            QCOMPARE(log.shown().last().text,
                     QStringLiteral("Die Bestandszahlen aller Lernmitteltitel wurden neu berechnet."));
    }

    // ---- need and pre-orders

    void need()
    {
        addTitle(1, 7);
        addTitle(2, QVariant()); // no grade
        addTitle(3, 8);
        int id = 0;
        // Package 7 has three pupils registered, one not registered and one with a NULL
        // registration. One pupil has no package and is counted nowhere.
        for (const auto &[paket, angemeldet] :
             std::initializer_list<std::pair<QVariant, QVariant>>{{7, true},
                                                                  {7, true},
                                                                  {7, true},
                                                                  {7, false},
                                                                  {7, QVariant()},
                                                                  {8, true},
                                                                  {QVariant(), true}}) {
            kxrows::pupil(QStringLiteral("S"))
                .id(++id)
                .set(QStringLiteral("Lernmittelpaket"), paket)
                .set(QStringLiteral("LMA_Anmeldung"), angemeldet)
                .insert(db());
        }
        // Only pupils with a true LMA_Anmeldung count, so package 7 gives 3, package 8 gives 1 and
        // the unknown package 9 gives 0.
        QCOMPARE(dmData->GetLMPaketBedarf(7), 3);
        QCOMPARE(dmData->GetLMPaketBedarf(8), 1);
        QCOMPARE(dmData->GetLMPaketBedarf(9), 0);

        // The titles were inserted over the connection, and tbTitel is refreshed before locateKey
        // is used on them.
        dmData->tbTitel->refresh();
        QVERIFY(dmData->tbTitel->locateKey(1));
        // With -1 the need comes from the located title's Jahrgang_Von as a package number. Title
        // 1 has grade 7, so it gets package 7's 3 pupils. In these calls any other argument gives
        // 0.
        QCOMPARE(dmData->GetTitelBedarf(-1), 3);
        QCOMPARE(dmData->GetTitelBedarf(1), 0); // only -1 asks
        QCOMPARE(dmData->GetTitelBedarf(5), 0);
        QVERIFY(dmData->tbTitel->locateKey(2));
        // Title 2 has no grade and gets no need. Title 3, with grade 8, gets package 8's single
        // pupil.
        QCOMPARE(dmData->GetTitelBedarf(-1), 0);
        QVERIFY(dmData->tbTitel->locateKey(3));
        QCOMPARE(dmData->GetTitelBedarf(-1), 1);
    }

    void preOrders_data()
    {
        QTest::addColumn<QString>("schuljahr"); // the lending parameters' school year
        QTest::addColumn<int>("asj");
        QTest::addColumn<int>("count7");
        QTest::addColumn<bool>("pupil1"); // pupil 1 pre-ordered title 7
        QTest::addColumn<bool>("pupil3");

        // A year of 0 takes the first number of LMASchuljahr, here 2022. That matches the
        // pre-orders of pupils 1 and 2 for title 7, but not pupil 3's order from 2021.
        QTest::newRow("current year 2022/23") << "2022/2023" << 0 << 2 << true << false;
        // A year that is given wins over the parameter, so only pupil 3's order from 2021 counts.
        QTest::newRow("year given") << "2022/2023" << 2021 << 1 << false << true;
        QTest::newRow("current year 2021/22") << "2021/2022" << 0 << 1 << false << true;
        // A school year that does not start with a number finds no pre-order at all.
        QTest::newRow("school year not a number") << "Sj. 2022" << 0 << 0 << false << false;
    }

    void preOrders()
    {
        QFETCH(QString, schuljahr);
        QFETCH(int, asj);
        QFETCH(int, count7);
        QFETCH(bool, pupil1);
        QFETCH(bool, pupil3);

        const QString ins =
            QStringLiteral("INSERT INTO Vorbestellungen (Schuljahr, PID, TID) VALUES (:sj, :p, :t)");
        for (const auto &[sj, pid, tid] : std::initializer_list<std::tuple<int, int, int>>{
                 {2022, 1, 7}, {2022, 2, 7}, {2021, 3, 7}, {2022, 1, 8}}) {
            exec(ins, {{QStringLiteral("sj"), sj}, {QStringLiteral("p"), pid}, {QStringLiteral("t"), tid}});
        }
        m_params.LMASchuljahr = schuljahr;
        QCOMPARE(dmData->AnzLMTitelVorbestellungen(7, asj), count7);
        QCOMPARE(dmData->LMTitelIsVorbestellt(7, 1, asj), pupil1);
        QCOMPARE(dmData->LMTitelIsVorbestellt(7, 3, asj), pupil3);
        QCOMPARE(dmData->LMTitelIsVorbestellt(9, 1, asj), false);
    }

    // ---- package titles

    void selectLMPaketTiteldaten()
    {
        addTitle(1, QVariant(), QStringLiteral("K"));
        addTitle(2, QVariant(), QStringLiteral("A"));
        addTitle(3, QVariant(), QStringLiteral("A"));
        // Package 14 links to titles 1 and 2 and to title 99, which does not exist. Package 15
        // links only to title 3, and package 16 has no links.
        exec(QStringLiteral("INSERT INTO LMP (NR, KZ, LPreis) VALUES (14, 'P14', 12.5)"));
        exec(QStringLiteral("INSERT INTO LMP (NR, KZ, LPreis) VALUES (15, 'P15', 3)"));
        exec(QStringLiteral("INSERT INTO LMP (NR, KZ, LPreis) VALUES (16, 'leer', 0)"));
        exec(QStringLiteral("INSERT INTO LMP_TID (LMPaket, TID, MV) VALUES (14, 1, FALSE)"));
        exec(QStringLiteral("INSERT INTO LMP_TID (LMPaket, TID, MV) VALUES (14, 2, TRUE)"));
        exec(QStringLiteral("INSERT INTO LMP_TID (LMPaket, TID, MV) VALUES (15, 3, FALSE)"));
        exec(
            QStringLiteral("INSERT INTO LMP_TID (LMPaket, TID, MV) VALUES (14, 99, FALSE)")); // no such title

        QVERIFY(dmData->SelectLMPaketTiteldaten(14));
        FbQuery *q = dmData->QYLMPaketTiteldaten;
        QStringList rows;
        // One line per row in the form "package title KZ Beschaffungsart MV", with MV written as 1
        // or 0.
        for (q->first(); !q->eof(); q->next())
            rows << QStringLiteral("%1 %2 %3 %4 %5")
                        .arg(q->field(QStringLiteral("LMPaket")).asInt())
                        .arg(q->field(QStringLiteral("TID")).asInt())
                        .arg(q->field(QStringLiteral("KZ")).asString(),
                             q->field(QStringLiteral("Beschaffungsart")).asString())
                        .arg(int(q->field(QStringLiteral("MV")).asBool()));
        // Title 99 has no row, so its link drops out, and package 15's title 3 does not appear.
        // The expected order puts title 2, with MV true, before title 1.
        QCOMPARE(rows, (QStringList{QStringLiteral("14 2 P14 A 1"), QStringLiteral("14 1 P14 K 0")}));

        // Both a package without linked titles and an unknown package make the query report false.
        QVERIFY(!dmData->SelectLMPaketTiteldaten(16)); // a package without titles
        QVERIFY(!dmData->SelectLMPaketTiteldaten(99));
    }

    // ---- copy data sheet and closing backup

    void showExemplardaten()
    {
        QStringList calls;
        // The hook records the copy ID and the editable flag as "ID|1" or "ID|0". Both the
        // module's method and the data service end up in it.
        dmData->Hooks.ShowExemplardaten = [&calls](int copyId, bool editable) {
            calls << QStringLiteral("%1|%2").arg(copyId).arg(editable);
        };
        dmData->ShowExemplardaten(42, true);
        TQVDataModuleService().ShowExemplardaten(7, false);
        // The hook is cleared before the checks, so a failing check cannot leave the capture of
        // calls in place.
        dmData->Hooks.ShowExemplardaten = nullptr;
        QCOMPARE(calls, (QStringList{QStringLiteral("42|1"), QStringLiteral("7|0")}));
        // without the catalogue's window the data service gives the not-available notice
        RecordingPrompts log;
        // With the hook cleared, the service shows a notice headed "Lernmittelexemplar" instead.
        TQVDataModuleService().ShowExemplardaten(7, false);
        QCOMPARE(log.headings(), QStringList{QStringLiteral("Lernmittelexemplar")});
    }

    // The main window reaches the routines through the data service, not the stub's notice.
    void dataService()
    {
        addTitle(1);
        addCopy(1, 1, QStringLiteral("L"), 3);
        TQVDataModuleService service;
        RecordingPrompts log;
        // Without the question the recount runs with no prompt. Lent copy 1 gives title 1 "1/1".
        QVERIFY(service.LernmittelbestandGesamtNeuBerechnen(false));
        QCOMPARE(stockCounters(1), QStringLiteral("1/1"));
        int asked = 0;
        // The closing-backup hook counts its calls and answers false. DBAutoBackup hands that
        // false back through the service after asking exactly once.
        dmData->Hooks.ClosingBackupDialog = [&asked](const QString &, const QString &) {
            ++asked;
            return false;
        };
        const bool goOn = service.DBAutoBackup();
        dmData->Hooks.ClosingBackupDialog = nullptr;
        QVERIFY(!goOn);
        QCOMPARE(asked, 1);
        QVERIFY2(log.shown().isEmpty(), qPrintable(log.dump()));
    }

    void autoBackupNotOffered_data()
    {
        QTest::addColumn<QString>("condition");
        QTest::newRow("read-only database") << "readonly";
        QTest::newRow("no school open") << "noname";
        QTest::newRow("administrator password set") << "pwadmin";
        QTest::newRow("data folder missing") << "nodatadir";
    }

    void autoBackupNotOffered()
    {
        QFETCH(QString, condition);
        // These three settings are saved and restored after the call, before any check, so a
        // failing check cannot leave them changed for later tests. Read-only is put back by init.
        const QString name = ProgEnv->FAFileName;
        const QString pw = ProgEnv->PWAdmin;
        const QString dataDir = ProgEnv->FDataDir;
        if (condition == QLatin1String("readonly"))
            ProgEnv->ReadOnly = true;
        else if (condition == QLatin1String("noname"))
            ProgEnv->FAFileName.clear();
        else if (condition == QLatin1String("pwadmin"))
            ProgEnv->PWAdmin = QStringLiteral("gespeichert");
        else
            ProgEnv->FDataDir = m_g->dataDir() + QStringLiteral("fehlt/");
        int asked = 0;
        dmData->Hooks.ClosingBackupDialog = [&asked](const QString &, const QString &) {
            ++asked;
            return false;
        };
        const bool result = dmData->DBAutoBackup();
        dmData->Hooks.ClosingBackupDialog = nullptr;
        ProgEnv->FAFileName = name;
        ProgEnv->PWAdmin = pw;
        ProgEnv->FDataDir = dataDir;
        // In each of the four conditions DBAutoBackup returns true without calling the
        // closing-backup hook.
        QVERIFY(result);
        QCOMPARE(asked, 0);
    }
};

// Runs the tests without a GUI application. The moc include is needed because the Q_OBJECT class
// is defined in this source file.
QTEST_GUILESS_MAIN(TestDmCopies)
#include "tst_dmcopies.moc"
