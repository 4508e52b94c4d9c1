// The GUI-free operations behind the data module's copy and booking routines on a real school
// database: what they report back, that a forced failure leaves everything as it was and
// shows nothing, that they join a caller's transaction; and that the data module's routines
// read again only the rows they changed in the open shared tables.

#include "domain/accountoperations.h"
#include "domain/copyoperations.h"
#include "domain/data.h"
#include "domain/qvkornalis.h"
#include "firebird/fbconnection.h"
#include "firebird/fbquery.h"
#include "firebird/fbtable.h"
#include "firebird/fbtransaction.h"
#include "support_dm.h"
#include "support_rows.h"
#include "support_prompts.h"

#include <QtTest/QSignalSpy>
#include <QtTest/QSignalSpy>
#include <QtTest/QTest>

#include <algorithm>


using namespace kx::db;
using kxdmtest::Globals;
using kxtest::RecordingPrompts;

namespace {

// The school whose local database every test opens. initTestCase adds the failure table, the
// exception and the triggers to this database.
const QString kSchool = QStringLiteral("Operationen");
// The start of the lending period. init stores it in m_params.LMABeginn. A booking dated a day
// earlier counts as outside the period: that data row expects no stored balance.
const QDate kBeginn(2024, 8, 1);

// Every helper goes through the data module's own connection, so the checks see the same rows, and
// the same open transaction, as the routines under test.
FbConnection &db()
{
    return dmData->DataBase();
}

void exec(const QString &sql, const QVariantMap &params = {})
{
    db().execute(sql, params);
}

// This returns an invalid or null variant when no row matches. statuses() and the booking test
// both map that case to "-" to mark a deleted row.
QVariant value(const QString &sql, const QVariantMap &params = {})
{
    return db().selectValue(sql, params);
}

// A title whose counters are deliberately wrong, so that only a recount puts them right.
void addTitle(int id)
{
    // The counters start at 99/99, so any other value proves that a recount ran. For example,
    // recounting title 1 from the initial stock gives "2/1".
    kxrows::title(QStringLiteral("Titel %1").arg(id))
        .id(id)
        .set({"ANZ_Bestand", "ANZ_Ausleihe"}, {99, 99})
        .insert(db());
}

void addCopy(int id, int tid, const QString &status, const QVariant &pupil = QVariant(), int lendings = 0)
{
    // A default pupil leaves BenutzerID null. The lending count fills ANZ_Ausleihen, which the
    // worn-out selection reads: copies 1 and 5 have 5 and 9.
    kxrows::copy(tid, status).id(id).set({"BenutzerID", "ANZ_Ausleihen"}, {pupil, lendings}).insert(db());
}

void addPupil(int id, const QString &name)
{
    // The balance starts at 0, so a nonzero Kontostand can only come from a recalculation by the
    // code under test.
    kxrows::pupil(name).id(id).set({"Vorname", "Kontostand"}, {"Vorname", 0}).insert(db());
}

int addBooking(int pupil, const QString &art, const char *amount, const QDate &date)
{
    // A pupil of 0 or less gives a booking with a null BenutzerID. The amount is written with a
    // decimal comma, and .value() expects it to parse. The returned id is what the tests use to
    // find or change the booking.
    return kxrows::booking(pupil > 0 ? QVariant(pupil) : QVariant(), art,
                           Money::parse(QString::fromLatin1(amount)).value(), date)
        .set(QStringLiteral("Buchungstext"), "Entgelt")
        .insert(db());
}

// The statuses of copies 1..6 ("-" for a deleted one).
QString statuses()
{
    QStringList out;
    for (int id = 1; id <= 6; ++id) {
        const QVariant s =
            value(QStringLiteral("SELECT Status FROM Bestand WHERE ID=:id"), {{QStringLiteral("id"), id}});
        // A copy that no longer exists shows as "-". Before any change the initial stock reads
        // "V,L,A,V,V,A".
        out << (s.isValid() && !s.isNull() ? s.toString() : QStringLiteral("-"));
    }
    return out.join(u',');
}

// "ANZ_Bestand/ANZ_Ausleihe" of titles 1 and 2.
QString stockCounters()
{
    QStringList out;
    for (int tid : {1, 2}) {
        // Only titles 1 and 2 are read, in that order, joined with a space. The initial stock
        // reads "99/99 99/99".
        FbQuery q(db(), QStringLiteral("SELECT ANZ_Bestand, ANZ_Ausleihe FROM Titel WHERE ID=:id"));
        q.setParam(QStringLiteral("id"), tid);
        q.open();
        out << q.field(0).asString() + u'/' + q.field(1).asString();
    }
    return out.join(u' ');
}

// Title 1: copies 1 available (lent 5 times), 2 lent to pupil 7, 3 retired; title 2: copies 4
// available, 5 available (lent 9 times), 6 retired with a claim of pupil 7.
void addStock()
{
    addTitle(1);
    addTitle(2);
    // The expected counters follow this layout. Title 1 has copy 1 available, copy 2 lent and copy
    // 3 retired, so its recount gives 2/1. Title 2 has two available copies and one retired, so
    // retiring copies 4 and 5 leaves 0/0.
    addCopy(1, 1, QStringLiteral("V"), QVariant(), 5);
    addCopy(2, 1, QStringLiteral("L"), 7);
    addCopy(3, 1, QStringLiteral("A"));
    addCopy(4, 2, QStringLiteral("V"));
    addCopy(5, 2, QStringLiteral("V"), QVariant(), 9);
    addCopy(6, 2, QStringLiteral("A"), 7);
}

// Makes every update and delete of the table fail (trigger of initTestCase) while it lives.
class FailingTable
{
public:
    explicit FailingTable(const QString &table) : m_table(table)
    {
        // An empty name changes nothing. Any other name must match the upper-case literal in the
        // trigger text ("BESTAND", "TITEL", "BENUTZER"), or no trigger fires.
        if (!m_table.isEmpty())
            exec(QStringLiteral("INSERT INTO KX_TEST_FAIL (TAB) VALUES (:t)"),
                 {{QStringLiteral("t"), m_table}});
    }
    ~FailingTable()
    {
        // Removing the row ends the failure. The tests close this object's scope before they check
        // anything, and init also empties KX_TEST_FAIL.
        if (!m_table.isEmpty())
            exec(QStringLiteral("DELETE FROM KX_TEST_FAIL WHERE TAB=:t"), {{QStringLiteral("t"), m_table}});
    }

private:
    QString m_table;
};

// Every reset, changed and removed row of one shared table.
struct TableSpy
{
    // The spies count only signals sent after construction. The tests therefore build them after
    // their own refresh(), so the refresh's reset is not counted.
    explicit TableSpy(FbTable *t)
        : resets(t, &FbTable::rowsReset), changed(t, &FbTable::rowChanged), removed(t, &FbTable::rowRemoved)
    {
    }
    QSignalSpy resets, changed, removed;
};

// A row of a shared table as it is shown, against the stored row.
void compareShownWithStored(FbTable *table, const QString &tableName, int id, const QString &field)
{
    QVERIFY2(table->locateKey(id), qPrintable(QStringLiteral("%1 %2 not shown").arg(tableName).arg(id)));
    // Field and table names are pasted into the SQL text; only the id is bound as a parameter.
    // locateKey above also moves the table's current row, which field() then reads.
    const QVariant stored = value(QStringLiteral("SELECT %1 FROM %2 WHERE ID=:id").arg(field, tableName),
                                  {{QStringLiteral("id"), id}});
    // Both sides go through asString so that a stored value and a shown value of different variant
    // types still compare equal.
    QCOMPARE(table->field(field).asString(), FbValue(stored).asString());
}

} // namespace

using CopyList = QList<int>;

class TestDomainOperations : public QObject
{
    Q_OBJECT

    std::unique_ptr<Globals> m_g;
    // Its address goes into the global LendingParams for the whole run. cleanupTestCase clears
    // that pointer before the object goes away.
    TQVKornalis m_params;

private slots:
    void initTestCase()
    {
        kxdmtest::QuietPlatformWarnings();
        m_g = std::make_unique<Globals>();
        QVERIFY(m_g->isValid());
        LendingParams = &m_params;
        QVERIFY(Globals::openLocal(kSchool));
        // The data module's connection is closed while a second connection adds the test schema.
        // It is then reopened so the module works on a database that already holds the triggers.
        QVERIFY(dmData->DBClose());
        {
            // Failing changes on demand: a row in KX_TEST_FAIL makes the table's changes raise.
            FbConnection c(QStringLiteral("Test"), QStringLiteral("Test"));
            c.attachLocal(TdmData::DatabaseFile(m_g->schoolDir(kSchool)));
            c.execute(QStringLiteral("CREATE TABLE KX_TEST_FAIL (TAB VARCHAR(31))"));
            c.execute(QStringLiteral("CREATE EXCEPTION KX_TEST_FEHLER 'Testfehler'"));
            // Each trigger fires before an update or delete, and raises only while KX_TEST_FAIL
            // names its table. Inserts never fail, so the test builders always work.
            for (const char *table : {"BESTAND", "TITEL", "BENUTZER"}) {
                c.execute(QStringLiteral("CREATE TRIGGER KX_TEST_%1 FOR %1 BEFORE UPDATE OR DELETE AS BEGIN"
                                         " IF (EXISTS (SELECT 1 FROM KX_TEST_FAIL WHERE TAB = '%1'))"
                                         " THEN EXCEPTION KX_TEST_FEHLER; END")
                              .arg(QLatin1String(table)));
            }
            c.detach();
        }
        QVERIFY(Globals::openLocal(kSchool));
    }

    void cleanupTestCase()
    {
        dmData->DBClose();
        LendingParams = nullptr;
        m_g.reset();
    }

    void init()
    {
        // KX_TEST_FAIL is emptied first so that a leftover failure row cannot make the deletes
        // below raise. Bookings and copies go before the pupils and titles they refer to.
        for (const char *t : {"KX_TEST_FAIL", "Konto", "Bestand", "Titel", "Benutzer"})
            exec(QStringLiteral("DELETE FROM %1").arg(QLatin1String(t)));
        m_params.LMABeginn = kBeginn;
        // Dropping any filter and reading again makes each shared table start the test from the
        // emptied database with every row visible.
        for (FbTable *t : {dmData->tbTitel, dmData->tbBestand, dmData->tbBenutzer}) {
            t->clearFilter();
            t->refresh();
        }
    }

    // ---- what a change of copies reports

    void copyChangeReportsWhatItTouched_data()
    {
        QTest::addColumn<TQVCopySelection>("selection");
        QTest::addColumn<TQVCopyChange>("change");
        QTest::addColumn<int>("outcome");
        QTest::addColumn<int>("count");
        QTest::addColumn<CopyList>("copies");
        QTest::addColumn<CopyList>("titles");
        QTest::addColumn<QString>("states");
        QTest::addColumn<QString>("counters");

        // Copies retired by this change are later checked for state "S" and date 2025-03-01, after
        // the data rows below run.
        const TQVCopyChange retire = TQVCopyChange::RetireAs(QStringLiteral("S"), QDate(2025, 3, 1));
        const TQVCopyChange remove = TQVCopyChange::Remove();
        // Copy 1 becomes "A". Title 1 keeps only lent copy 2, so it recounts to 1/1, while title 2
        // keeps its 99/99.
        QTest::newRow("one available copy") << TQVCopySelection::Copy(1) << retire << int(TQVCopyResult::Done)
                                            << 1 << CopyList{1} << CopyList{1} << "A,L,A,V,V,A"
                                            << "1/1 99/99";
        // without a claim the pupil's lending would vanish: refused
        QTest::newRow("one lent copy") << TQVCopySelection::Copy(2) << retire << int(TQVCopyResult::Lent) << 0
                                       << CopyList{} << CopyList{} << "V,L,A,V,V,A"
                                       << "99/99 99/99";
        // The claim flag keeps BenutzerID on the retired copy, as checked further down. Title 1
        // then holds only available copy 1: 1/0.
        QTest::newRow("one lent copy with a claim")
            << TQVCopySelection::Copy(2) << TQVCopyChange::RetireAs(QStringLiteral("S"), QDate(2025, 3, 1), true)
            << int(TQVCopyResult::Done) << 1 << CopyList{2} << CopyList{1} << "V,A,A,V,V,A"
            << "1/0 99/99";
        // Each refusal in these rows reports a count of 0 and leaves every status and counter at
        // the initial values.
        QTest::newRow("one retired copy")
            << TQVCopySelection::Copy(3) << retire << int(TQVCopyResult::AlreadyRetired) << 0 << CopyList{}
            << CopyList{} << "V,L,A,V,V,A"
            << "99/99 99/99";
        QTest::newRow("one copy with a claim")
            << TQVCopySelection::Copy(6) << retire << int(TQVCopyResult::RetiredWithClaim) << 0 << CopyList{}
            << CopyList{} << "V,L,A,V,V,A"
            << "99/99 99/99";
        QTest::newRow("no such copy")
            << TQVCopySelection::Copy(99) << retire << int(TQVCopyResult::NoSuchCopy) << 0 << CopyList{}
            << CopyList{} << "V,L,A,V,V,A"
            << "99/99 99/99";
        // Removing a lent copy still reports Done, but with a count of 0 and nothing deleted.
        QTest::newRow("one lent copy is not deleted")
            << TQVCopySelection::Copy(2) << remove << int(TQVCopyResult::Done) << 0 << CopyList{}
            << CopyList{} << "V,L,A,V,V,A"
            << "99/99 99/99";
        // All of title 2, with no id bounds. Copy 6 is already retired and is skipped, so only
        // copies 4 and 5 change, and title 2 recounts to 0/0.
        QTest::newRow("retire a title")
            << TQVCopySelection::Range(2, -1, -1) << retire << int(TQVCopyResult::Done) << 2 << CopyList{4, 5}
            << CopyList{2} << "V,L,A,A,A,A"
            << "99/99 0/0";
        // Ids 1 to 4 across both titles. Only the available copies 1 and 4 are retired, which
        // gives 1/1 for title 1 and 1/0 for title 2 (copy 5 stays available).
        QTest::newRow("retire a range over two titles")
            << TQVCopySelection::Range(-1, 1, 4) << retire << int(TQVCopyResult::Done) << 2 << CopyList{1, 4}
            << CopyList{1, 2} << "A,L,A,A,V,A"
            << "1/1 1/0";
        // Copies 1 and 3 of title 1 are deleted, while lent copy 2 stays. Title 1 recounts to 1/1.
        QTest::newRow("delete a title")
            << TQVCopySelection::Range(1, -1, -1) << remove << int(TQVCopyResult::Done) << 2 << CopyList{1, 3}
            << CopyList{1} << "-,L,-,V,V,A"
            << "1/1 99/99";
        // A range holding no copy is still Done, with nothing touched.
        QTest::newRow("nothing in the range")
            << TQVCopySelection::Range(1, 50, 60) << remove << int(TQVCopyResult::Done) << 0 << CopyList{}
            << CopyList{} << "V,L,A,V,V,A"
            << "99/99 99/99";
        // A threshold of 5 includes copy 1, which has exactly 5 lendings, and copy 5, which has 9.
        // This selection is the only kind that reports allTitles.
        QTest::newRow("worn-out copies recount every title")
            << TQVCopySelection::WornOutAfter(5) << retire << int(TQVCopyResult::Done) << 2 << CopyList{1, 5}
            << CopyList{1, 2} << "A,L,A,V,A,A"
            << "1/1 1/0";
    }

    void copyChangeReportsWhatItTouched()
    {
        QFETCH(TQVCopySelection, selection);
        QFETCH(TQVCopyChange, change);
        QFETCH(int, outcome);
        QFETCH(int, count);
        QFETCH(CopyList, copies);
        QFETCH(CopyList, titles);
        QFETCH(QString, states);
        QFETCH(QString, counters);
        addStock();

        RecordingPrompts log;
        // RecordingPrompts records every prompt shown while it lives. An empty log proves the
        // operation asked and showed nothing.
        TQVCopyResult r = ChangeCopies(db(), selection, change);
        QVERIFY2(log.shown().isEmpty(), qPrintable(log.dump())); // the operation shows nothing
        QCOMPARE(int(r.outcome), outcome);
        QVERIFY(!r.error);
        QCOMPARE(r.count, count);
        // Only the copy list is sorted before comparing; the titles list is compared in the order
        // the result gives it.
        std::sort(r.copies.begin(), r.copies.end());
        QCOMPARE(r.copies, copies);
        QCOMPARE(r.titles, titles);
        QCOMPARE(r.allTitles, selection.kind == TQVCopySelection::WornOut);
        QCOMPARE(statuses(), states);
        QCOMPARE(stockCounters(), counters);
        // After sorting, first() is the lowest retired copy. Its state, date and pupil must come
        // from the change.
        if (r.done() && change.kind == TQVCopyChange::Retire && count > 0) {
            FbQuery q(db(),
                      QStringLiteral("SELECT Zustand, Abgangsdatum, BenutzerID FROM Bestand WHERE ID=:id"));
            q.setParam(QStringLiteral("id"), r.copies.first());
            q.open();
            QCOMPARE(q.field(0).asString(), QStringLiteral("S"));
            QCOMPARE(q.field(1).asDate(), QDate(2025, 3, 1));
            QCOMPARE(q.field(2).isNull(), !change.claim);
        }
    }

    // A change that fails anywhere comes back as a result, shows nothing and leaves every copy
    // and counter as it was.
    void copyChangeFailureChangesNothing_data()
    {
        QTest::addColumn<TQVCopySelection>("selection");
        QTest::addColumn<TQVCopyChange>("change");
        QTest::addColumn<QString>("failingTable");

        // The failing table picks the step that breaks. BESTAND breaks the copies' own update or
        // delete, and TITEL breaks the recount that follows.
        const TQVCopyChange retire = TQVCopyChange::RetireAs(QStringLiteral("S"));
        QTest::newRow("one copy, its update") << TQVCopySelection::Copy(1) << retire << "BESTAND";
        QTest::newRow("one copy, the recount") << TQVCopySelection::Copy(1) << retire << "TITEL";
        // -1 for title and both bounds selects every copy, as the transaction test shows when it
        // deletes all four copies that can be removed.
        QTest::newRow("range retire, the recount")
            << TQVCopySelection::Range(-1, -1, -1) << retire << "TITEL";
        QTest::newRow("range delete, the delete")
            << TQVCopySelection::Range(2, -1, -1) << TQVCopyChange::Remove() << "BESTAND";
        QTest::newRow("range delete, the recount")
            << TQVCopySelection::Range(2, -1, -1) << TQVCopyChange::Remove() << "TITEL";
        // A threshold of 1 selects copies 1 and 5, the only ones with lendings.
        QTest::newRow("worn-out, the recount") << TQVCopySelection::WornOutAfter(1) << retire << "TITEL";
    }

    void copyChangeFailureChangesNothing()
    {
        QFETCH(TQVCopySelection, selection);
        QFETCH(TQVCopyChange, change);
        QFETCH(QString, failingTable);
        addStock();
        RecordingPrompts log;
        TQVCopyResult r;
        {
            // The failure lasts only for this call. The checks that follow read through SELECTs,
            // which the triggers never block.
            FailingTable failing(failingTable);
            r = ChangeCopies(db(), selection, change);
        }
        QVERIFY2(log.shown().isEmpty(), qPrintable(log.dump()));
        QCOMPARE(int(r.outcome), int(TQVCopyResult::Failed));
        QVERIFY(r.error);
        QVERIFY2(r.error->message().contains(QStringLiteral("Testfehler")), qPrintable(r.error->message()));
        QCOMPARE(r.count, 0);
        QVERIFY(r.copies.isEmpty());
        // Even when only the recount fails, the copies' statuses come back as they were, so both
        // steps are undone together.
        QCOMPARE(statuses(), QStringLiteral("V,L,A,V,V,A"));
        QCOMPARE(stockCounters(), QStringLiteral("99/99 99/99"));
    }

    // Inside a transaction the caller opened, the change belongs to it: the caller's rollback
    // undoes the copies and the counters together.
    void copyChangeJoinsTheCallersTransaction()
    {
        addStock();
        {
            // The statuses read inside this scope go through the same connection, so they see the
            // uncommitted deletes.
            FbTransaction tx(db());
            const TQVCopyResult r =
                ChangeCopies(db(), TQVCopySelection::Range(-1, -1, -1), TQVCopyChange::Remove());
            QVERIFY(r.done());
            QCOMPARE(r.count, 4);
            // Copies 1, 3, 4 and 5 are gone. Lent copy 2 and copy 6 with its claim stay.
            QCOMPARE(statuses(), QStringLiteral("-,L,-,-,-,A")); // the open claim stays
            tx.rollback();
        }
        QCOMPARE(statuses(), QStringLiteral("V,L,A,V,V,A"));
        QCOMPARE(stockCounters(), QStringLiteral("99/99 99/99"));
    }

    void recountReportsFailure()
    {
        addStock();
        // RecountTitleStock takes a pointer to this list of title ids.
        const QList<int> titles{1};
        {
            FailingTable failing(QStringLiteral("TITEL"));
            const TQVRecountResult r = RecountTitleStock(db(), &titles);
            QVERIFY(!r.ok);
            QVERIFY(r.error);
        }
        QCOMPARE(stockCounters(), QStringLiteral("99/99 99/99"));
        // Once the failure is gone, the same recount works: copies 1 and 2 count for title 1,
        // retired copy 3 does not, and one copy is lent, which gives 2/1.
        QVERIFY(RecountTitleStock(db(), &titles).ok);
        QCOMPARE(stockCounters(), QStringLiteral("2/1 99/99"));
    }

    // ---- what a booking change reports

    void bookingChangeReportsThePupilsBalance_data()
    {
        QTest::addColumn<bool>("cancel");
        QTest::addColumn<QDate>("date");
        QTest::addColumn<int>("pupil");  // of the booking, 0: none
        QTest::addColumn<int>("stored"); // the pupil whose balance was stored, -1: none
        QTest::addColumn<QString>("balance");
        // After deleting or cancelling the 5,00 booking, only the fixed 2,00 booking of pupil 7
        // remains, so the stored balance is 2,00.
        QTest::newRow("delete in the period") << false << kBeginn << 7 << 7 << "2,00";
        QTest::newRow("cancel in the period") << true << kBeginn.addDays(3) << 7 << 7 << "2,00";
        // A booking before the period makes ChangeBooking store no balance and report 0,00.
        QTest::newRow("before the period") << false << kBeginn.addDays(-1) << 7 << -1 << "0,00";
        // A booking without a pupil leaves no balance to store.
        QTest::newRow("no pupil's booking") << true << kBeginn << 0 << -1 << "0,00";
    }

    void bookingChangeReportsThePupilsBalance()
    {
        QFETCH(bool, cancel);
        QFETCH(QDate, date);
        QFETCH(int, pupil);
        QFETCH(int, stored);
        QFETCH(QString, balance);
        addPupil(7, QStringLiteral("Kind"));
        // This 2,00 booking in the period stays untouched and becomes the expected balance after
        // the change.
        addBooking(7, QStringLiteral("E"), "2,00", kBeginn);
        const int id = addBooking(pupil, QStringLiteral("E"), "5,00", date);
        RecordingPrompts log;
        // kBeginn is passed as the period start. Against it the booking date decides whether a
        // balance is stored.
        const TQVBookingChangeResult r =
            ChangeBooking(db(), id, cancel ? TQVBookingAction::Cancel : TQVBookingAction::Delete, kBeginn);
        QVERIFY2(log.shown().isEmpty(), qPrintable(log.dump()));
        QCOMPARE(int(r.outcome), int(TQVBookingChangeResult::Done));
        QCOMPARE(r.pupilID, stored);
        QCOMPARE(r.balance.toString(), balance);
        const QVariant art =
            value(QStringLiteral("SELECT Art FROM Konto WHERE ID=:id"), {{QStringLiteral("id"), id}});
        // A cancelled booking stays with Art "S"; a deleted one is gone.
        QCOMPARE(art.isValid() && !art.isNull() ? art.toString() : QStringLiteral("-"),
                 cancel ? QStringLiteral("S") : QStringLiteral("-"));
        // The balance written to pupil 7 must match the reported one. Only the delete rows repeat
        // the call below, which must then report NotFound.
        if (stored > 0)
            QCOMPARE(FbValue(value(QStringLiteral("SELECT Kontostand FROM Benutzer WHERE ID=7")))
                         .asMoney()
                         .toString(),
                     balance);
        // a second change finds nothing (deleted), or changes nothing new
        if (!cancel)
            QCOMPARE(int(ChangeBooking(db(), id, TQVBookingAction::Delete, kBeginn).outcome),
                     int(TQVBookingChangeResult::NotFound));
    }

    void bookingChangeFailureChangesNothing()
    {
        addPupil(7, QStringLiteral("Kind"));
        const int id = addBooking(7, QStringLiteral("E"), "5,00", kBeginn);
        TQVBookingChangeResult r;
        {
            // Only storing the pupil's balance fails here. The booking delete runs on a table
            // without a trigger.
            FailingTable failing(QStringLiteral("BENUTZER"));
            r = ChangeBooking(db(), id, TQVBookingAction::Delete, kBeginn);
        }
        QCOMPARE(int(r.outcome), int(TQVBookingChangeResult::Failed));
        QVERIFY(r.error);
        QVERIFY(!r.balanceChanged());
        // The booking row still exists, so the failed balance update also undid the delete.
        QCOMPARE(
            value(QStringLiteral("SELECT COUNT(*) FROM Konto WHERE ID=:id"), {{QStringLiteral("id"), id}})
                .toInt(),
            1);
    }

    // ---- the data module's routines read again only what they changed

    void routinesRefreshOnlyTheChangedRows_data()
    {
        // The routine number selects a branch of the switch: 0 to 3 are copy and title routines, 4
        // deletes a booking and 5 cancels one.
        QTest::addColumn<int>("routine");
        QTest::addColumn<CopyList>("copiesShown"); // copies still shown afterwards
        QTest::newRow("retire one copy") << 0 << CopyList{1, 2, 3, 4, 5, 6};
        QTest::newRow("retire a title's copies") << 1 << CopyList{1, 2, 3, 4, 5, 6};
        // Deleting title 1's copies removes copies 1 and 3 from the shown table without reading it
        // again; lent copy 2 stays.
        QTest::newRow("delete a title's copies") << 2 << CopyList{2, 4, 5, 6};
        QTest::newRow("recount a title") << 3 << CopyList{1, 2, 3, 4, 5, 6};
        QTest::newRow("delete a booking") << 4 << CopyList{1, 2, 3, 4, 5, 6};
        QTest::newRow("cancel a booking") << 5 << CopyList{1, 2, 3, 4, 5, 6};
    }

    void routinesRefreshOnlyTheChangedRows()
    {
        QFETCH(int, routine);
        QFETCH(CopyList, copiesShown);
        addStock();
        addPupil(7, QStringLiteral("Kind"));
        addPupil(8, QStringLiteral("Nachbar"));
        const int booking = addBooking(7, QStringLiteral("E"), "5,00", kBeginn);
        addBooking(7, QStringLiteral("A"), "1,50", kBeginn);
        // The tables are read once after the rows are inserted. From then on only the routine's
        // own targeted updates may change them.
        for (FbTable *t : {dmData->tbTitel, dmData->tbBestand, dmData->tbBenutzer})
            t->refresh();
        TableSpy titel(dmData->tbTitel), bestand(dmData->tbBestand), benutzer(dmData->tbBenutzer);

        RecordingPrompts log;
        switch (routine) {
        case 0:
            // The returned values are compared as the routines give them. Retiring a title's
            // copies returns 1 (only copy 1 is available), and deleting them returns 2 (copies 1
            // and 3).
            QCOMPARE(dmData->LMAusmustern(1, QDate(2025, 3, 1), QStringLiteral("S"), false), 0);
            break;
        case 1:
            QCOMPARE(dmData->LMTitelExemplareAusmustern(1, QStringLiteral("S"), -1, -1), 1);
            break;
        case 2:
            QCOMPARE(dmData->LMTitelExemplareDelete(1, -1, -1), 2);
            break;
        case 3:
            QVERIFY(dmData->LermittelBestandTitelNeuBerechnen(1));
            break;
        default:
            // The booking routines show a choice, and this preselects answer 1 so the routine can
            // go on without a user.
            log.choose(1);
            QVERIFY(routine == 4 ? dmData->DeleteBuchung(booking) : dmData->StornoBuchung(booking));
            break;
        }
        // Any message containing "Datenfehler" counts as a failure of the routine.
        QVERIFY2(!log.find(QStringLiteral("Datenfehler")), qPrintable(log.dump()));
        // no table was read whole
        QCOMPARE(titel.resets.size(), 0);
        QCOMPARE(bestand.resets.size(), 0);
        QCOMPARE(benutzer.resets.size(), 0);

        QList<int> shown;
        // The ids are collected in the table's row order, which must equal the ascending list in
        // the data.
        for (int r = 0; r < dmData->tbBestand->recordCount(); ++r)
            shown << dmData->tbBestand->cell(r, dmData->tbBestand->fieldIndex(QStringLiteral("ID"))).toInt();
        QCOMPARE(shown, copiesShown);
        // Copy routines must update the row of title 1 alone, and booking routines the row of
        // pupil 7 alone. A second changed row would mean that an unrelated row was read again.
        if (routine < 4) {
            QCOMPARE(titel.changed.size(), 1); // title 1, not title 2
            compareShownWithStored(dmData->tbTitel, QStringLiteral("Titel"), 1,
                                   QStringLiteral("ANZ_Bestand"));
            compareShownWithStored(dmData->tbTitel, QStringLiteral("Titel"), 1,
                                   QStringLiteral("ANZ_Ausleihe"));
            for (int id : copiesShown)
                compareShownWithStored(dmData->tbBestand, QStringLiteral("Bestand"), id,
                                       QStringLiteral("Status"));
            QCOMPARE(benutzer.changed.size(), 0);
        } else {
            QCOMPARE(benutzer.changed.size(), 1); // pupil 7, not pupil 8
            compareShownWithStored(dmData->tbBenutzer, QStringLiteral("Benutzer"), 7,
                                   QStringLiteral("Kontostand"));
            // Once the 5,00 booking is removed or cancelled, only pupil 7's 1,50 "A" booking
            // remains, and it shows as -1,50.
            QCOMPARE(dmData->tbBenutzer->field(QStringLiteral("Kontostand")).asMoney().toString(),
                     QStringLiteral("-1,50"));
            QCOMPARE(titel.changed.size(), 0);
        }
    }

    // A retirement that fails leaves the shown rows as they were: nothing of the undone change
    // reaches the tables.
    void failedRetirementShowsNoChangedRow()
    {
        addStock();
        // Only the title and copy tables are watched, because a retirement touches nothing else.
        for (FbTable *t : {dmData->tbTitel, dmData->tbBestand})
            t->refresh();
        TableSpy titel(dmData->tbTitel), bestand(dmData->tbBestand);
        RecordingPrompts log;
        {
            // The recount step fails, so each routine must undo its copy change too and report a
            // failure.
            FailingTable failing(QStringLiteral("TITEL"));
            // 9 is the value LMAusmustern returns in this failure, and -1 is the value for the
            // title routine. Both are compared as they come.
            QCOMPARE(dmData->LMAusmustern(1, QDate(2025, 3, 1), QStringLiteral("S"), false), 9);
            QCOMPARE(dmData->LMTitelExemplareAusmustern(1, QStringLiteral("S"), -1, -1), -1);
        }
        // Each of the two failures is reported with one "W" prompt.
        QCOMPARE(log.texts(QStringLiteral("W")).size(), 2); // both reported
        QCOMPARE(titel.changed.size() + titel.resets.size(), 0);
        QCOMPARE(bestand.changed.size() + bestand.resets.size(), 0);
        compareShownWithStored(dmData->tbBestand, QStringLiteral("Bestand"), 1, QStringLiteral("Status"));
        QCOMPARE(dmData->tbBestand->field(QStringLiteral("Status")).asString(), QStringLiteral("V"));
    }

    // Deleting a copy in the copy table recounts its title and reads that title's row again.
    void deletingACopyRowReadsItsTitlesRowOnly()
    {
        addStock();
        for (FbTable *t : {dmData->tbTitel, dmData->tbBestand})
            t->refresh();
        TableSpy titel(dmData->tbTitel);
        // Copy 4 must be the current row, because remove() deletes the row under the cursor.
        QVERIFY(dmData->tbBestand->locateKey(4));
        RecordingPrompts log;
        // This answers the delete confirmation with yes, which the removal needs before it goes
        // on.
        log.yes();
        QVERIFY(dmData->tbBestand->remove());
        QCOMPARE(titel.resets.size(), 0);
        QCOMPARE(titel.changed.size(), 1);
        compareShownWithStored(dmData->tbTitel, QStringLiteral("Titel"), 2, QStringLiteral("ANZ_Bestand"));
        // Title 2 keeps available copy 5 and retired copy 6, so its stock recounts to 1.
        QCOMPARE(dmData->tbTitel->field(QStringLiteral("ANZ_Bestand")).asInt(), 1);
    }

    // A change of every title or every pupil reads that table once, at the end.
    void bulkOfEveryRowReadsTheTableOnce_data()
    {
        QTest::addColumn<int>("routine");
        QTest::newRow("worn-out copies") << 0;
        QTest::newRow("recount of every title") << 1;
        QTest::newRow("every pupil's balance") << 2;
    }

    void bulkOfEveryRowReadsTheTableOnce()
    {
        QFETCH(int, routine);
        addStock();
        addPupil(7, QStringLiteral("Kind"));
        addPupil(8, QStringLiteral("Nachbar"));
        addBooking(7, QStringLiteral("E"), "5,00", kBeginn);
        for (FbTable *t : {dmData->tbTitel, dmData->tbBestand, dmData->tbBenutzer})
            t->refresh();
        TableSpy titel(dmData->tbTitel), benutzer(dmData->tbBenutzer);
        RecordingPrompts log;
        switch (routine) {
        case 0:
            // Copies 1 and 5 reach the threshold of 5, so 2 copies are retired.
            QCOMPARE(dmData->LMAusmusternNachMaxAusleihen(5), 2);
            break;
        case 1:
            QVERIFY(dmData->LernmittelbestandGesamtNeuBerechnen(false));
            break;
        default:
            log.choose(1);
            // The choice this routine shows is answered with 1, so all balances are recalculated
            // without a user.
            QVERIFY(dmData->SKontostandAlleNeuberechnen());
            break;
        }
        if (routine < 2) {
            // A change to every title reads the title table once, with a single reset, instead of
            // sending one change per row.
            QCOMPARE(titel.resets.size(), 1);
            compareShownWithStored(dmData->tbTitel, QStringLiteral("Titel"), 2,
                                   QStringLiteral("ANZ_Bestand"));
        } else {
            QCOMPARE(benutzer.resets.size(), 1);
            compareShownWithStored(dmData->tbBenutzer, QStringLiteral("Benutzer"), 7,
                                   QStringLiteral("Kontostand"));
            // Pupil 7's balance was stored as 0. The recalculation from his one 5,00 booking sets
            // it to 5,00.
            QCOMPARE(dmData->tbBenutzer->field(QStringLiteral("Kontostand")).asMoney().toString(),
                     QStringLiteral("5,00"));
        }
    }
};

// The tests run without a GUI application. Prompts are not shown on screen but recorded by
// RecordingPrompts.
QTEST_GUILESS_MAIN(TestDomainOperations)
#include "tst_domainoperations.moc"
