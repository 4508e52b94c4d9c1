// The tools of the title data sheet on a real school database: the fields a copied title
// takes over, merging a title entered twice (its copies move, it is deleted, the target is
// recounted; a merge into itself or into a missing title changes nothing), and taking back or
// retiring every lent copy of a title at once.

#include "catalog/titletools.h"
#include "domain/data.h"
#include "domain/qvkornalis.h"
#include "domain/qvlmpakete.h"
#include "firebird/fbconnection.h"
#include "firebird/fbquery.h"
#include "support_catalog.h"
#include "support_rows.h"

#include <QtTest/QTest>

using kx::db::FbConnection;
using kxcattest::db;
using kxcattest::counters;
using kxcattest::value;

namespace {

// Describes one copy as "Status/Zustand/BenutzerID/ANZ_Ausleihen", or as "-" when no Bestand row
// has that ID. A missing condition reads as empty and a missing borrower as 0, so copy 4 in
// returnAllLent, which has no condition, reads "L//<pupil>/2".
QString copyRow(int id)
{
    const QVariantMap p{{QStringLiteral("c"), id}};
    // An invalid QVariant here means the row is absent, which tells a removed copy apart from one
    // whose fields are merely empty.
    const QVariant s = value(QStringLiteral("SELECT Status FROM Bestand WHERE ID=:c"), p);
    if (!s.isValid())
        return QStringLiteral("-");
    return s.toString() + u'/' + value(QStringLiteral("SELECT COALESCE(Zustand, '') FROM Bestand WHERE ID=:c"), p).toString() +
           u'/' + value(QStringLiteral("SELECT COALESCE(BenutzerID, 0) FROM Bestand WHERE ID=:c"), p).toString() + u'/' +
           value(QStringLiteral("SELECT ANZ_Ausleihen FROM Bestand WHERE ID=:c"), p).toString();
}

} // namespace

class TestTitleTools : public QObject
{
    Q_OBJECT

    kxcattest::School m_school;
    // ID of the pupil that init creates before each test; the tests use it as borrower, as
    // pre-ordering pupil and in log rows.
    int m_pupil = 0;

private slots:
    // Opens the test school database once for all tests; if that fails, the reason written into
    // why is shown with the failed check.
    void initTestCase()
    {
        QString why;
        QVERIFY2(m_school.open(QStringLiteral("Titelwerkzeuge"), &why), qPrintable(why));
    }

    void init()
    {
        // Empties every table the tests write, so each test starts from the same state; the pupil
        // is then created again before each test.
        for (const char *t : {"Ausleihe", "Vorbestellungen", "LMBestelldaten", "Bestand", "Titel", "Benutzer"})
            db().execute(QStringLiteral("DELETE FROM %1").arg(QLatin1String(t)));
        m_pupil = kxrows::pupil(QStringLiteral("Leser")).insert(db());
    }

    // Every copied field is given its own name as its value, then both prices are set as Money.
    // Kaufpreis must come through with its Money value, Verleihpreis must never appear, and a null
    // Kaufpreis must be left out rather than copied as empty.
    void copiedValues()
    {
        QVariantMap current;
        for (const QString &f : TQVTitleTools::CopiedFields())
            current.insert(f, f);
        current.insert(QStringLiteral("Kaufpreis"), QVariant::fromValue(Money::fromCents(2490)));
        current.insert(QStringLiteral("Verleihpreis"), QVariant::fromValue(Money::fromCents(800)));
        const QVariantMap values = TQVTitleTools::CopiedValues(current);
        // The result holds 16 entries; the extra Verleihpreis key in the input adds none.
        QCOMPARE(values.size(), 16);
        QVERIFY(!values.contains(QStringLiteral("Verleihpreis")));
        QCOMPARE(values.value(QStringLiteral("Kaufpreis")).value<Money>(), Money::fromCents(2490));
        current.insert(QStringLiteral("Kaufpreis"), QVariant());
        QVERIFY(!TQVTitleTools::CopiedValues(current).contains(QStringLiteral("Kaufpreis")));
        // MergeTarget reads the typed target TID: surrounding spaces are ignored, while text that
        // is not a number and negative numbers both give -1.
        QCOMPARE(TQVTitleTools::MergeTarget(QStringLiteral(" 12 ")), 12);
        QCOMPARE(TQVTitleTools::MergeTarget(QStringLiteral("zwölf")), -1);
        QCOMPARE(TQVTitleTools::MergeTarget(QStringLiteral("-3")), -1);
    }

    void merge()
    {
        // The old title has three copies (V, L lent to m_pupil, A) and stored counts 2/1; the
        // target has one copy of its own and counts 1/0.
        const int old = kxrows::title(QStringLiteral("Atlas")).set({"ANZ_Bestand", "ANZ_Ausleihe"}, {2, 1}).insert(db());
        const int target = kxrows::title(QStringLiteral("Atlas (neu)")).set({"ANZ_Bestand", "ANZ_Ausleihe"}, {1, 0}).insert(db());
        kxrows::copy(old, QStringLiteral("V")).id(1).insert(db());
        kxrows::copy(old, QStringLiteral("L")).id(2).set(QStringLiteral("BenutzerID"), m_pupil).insert(db());
        kxrows::copy(old, QStringLiteral("A")).id(3).insert(db());
        kxrows::copy(target, QStringLiteral("V")).id(4).insert(db());

        // into itself: refused, the title and its copies stay
        QCOMPARE(TQVTitleTools::Merge(db(), old, old).outcome, TQVMergeResult::SameTitle);
        // into a title that does not exist: nothing changes
        QCOMPARE(TQVTitleTools::Merge(db(), old, 9999).outcome, TQVMergeResult::NoSuchTitle);
        // Checked after both refused calls: the old title and all three of its copies are still
        // there.
        QVERIFY(value(QStringLiteral("SELECT 1 FROM Titel WHERE ID=:t"), {{QStringLiteral("t"), old}}).isValid());
        QCOMPARE(value(QStringLiteral("SELECT COUNT(*) FROM Bestand WHERE TitelID=:t"), {{QStringLiteral("t"), old}}).toInt(), 3);

        // moved counts only the old title's three copies, not the target's own copy 4; afterwards
        // the target holds all four.
        const TQVMergeResult r = TQVTitleTools::Merge(db(), old, target);
        QCOMPARE(r.outcome, TQVMergeResult::Merged);
        QCOMPARE(r.moved, 3);
        QVERIFY(!value(QStringLiteral("SELECT 1 FROM Titel WHERE ID=:t"), {{QStringLiteral("t"), old}}).isValid());
        QCOMPARE(value(QStringLiteral("SELECT COUNT(*) FROM Bestand WHERE TitelID=:t"), {{QStringLiteral("t"), target}}).toInt(), 4);
        QCOMPARE(counters(target), QStringLiteral("3/1"));
        // The message names both TIDs. %1 appears twice, so both places get the old ID from the
        // first arg().
        QCOMPARE(TQVTitleTools::MergeDoneText(old, target),
                 QStringLiteral("TID %1 wurde gelöscht.<br>Alle Exemplare sind jetzt unter der TID %2 gespeichert.<br><br>"
                                "Wenn der Titel mit der alten TID %1 in Lernmittelpaketen verwendet wurde, müssen Sie die "
                                "entsprechenden Pakete von Hand anpassen.")
                     .arg(old)
                     .arg(target));
    }

    // What names the merged title moves with its copies: order lines, the lending log and
    // pre-orders (a pupil who pre-ordered both titles for a year keeps one); rows of other
    // titles and every other column stay as they were.
    void mergeMovesOrderLinesPreOrdersAndLog()
    {
        const int old = kxrows::title(QStringLiteral("Atlas")).insert(db());
        const int target = kxrows::title(QStringLiteral("Atlas (neu)")).insert(db());
        const int other = kxrows::title(QStringLiteral("Lesebuch")).insert(db());
        const int second = kxrows::pupil(QStringLiteral("Zweiter")).insert(db());
        // All order lines share Bestellung_ID 1 and the text Atlas, so only TID tells the moved
        // line from the kept one. Einzelpreis is passed as text and read back with four decimals,
        // 19.9000.
        auto line = [](int tid, int anzahl) {
            return kxrows::Row(QStringLiteral("LMBestelldaten"))
                .set({"Bestellung_ID", "TID", "Titel", "Anzahl", "Einzelpreis"},
                     {1, tid, QStringLiteral("Atlas"), anzahl, QStringLiteral("19.90")})
                .insert(db());
        };
        const int moved = line(old, 4);
        const int kept = line(other, 2);
        auto preOrder = [](int pid, int tid, int year) {
            return kxrows::Row(QStringLiteral("Vorbestellungen"))
                .set({"Schuljahr", "PID", "TID", "Art"}, {year, pid, tid, 1})
                .insert(db());
        };
        // m_pupil/old/2025 and second/old/2024 have no twin on the target and move.
        // second/old/2025 duplicates second/target/2025, so only one of the two rows remains.
        // second/other/2025 is left untouched.
        preOrder(m_pupil, old, 2025);
        preOrder(second, old, 2025);
        preOrder(second, target, 2025);
        preOrder(second, old, 2024);
        preOrder(second, other, 2025);
        // Three log rows, two of them for old, so the merge is expected to rewrite exactly two.
        for (int tid : {old, old, other})
            kxrows::logRow(QStringLiteral("A")).set({"BenutzerID", "TitelID"}, {m_pupil, tid}).insert(db());

        const TQVMergeResult r = TQVTitleTools::Merge(db(), old, target);
        QCOMPARE(r.outcome, TQVMergeResult::Merged);
        QCOMPARE(r.orderLines, 1);
        // Only the two pre-orders that move are counted; the duplicate that disappears is not, and
        // the five rows become four.
        QCOMPARE(r.preOrders, 2);
        QCOMPARE(r.logRows, 2);
        // Reads a query's result as one string per row, with cells joined by '/', so a whole table
        // compares in one QCOMPARE; the ORDER BY of each query fixes the row order.
        auto rows = [](const QString &sql) {
            QStringList out;
            kx::db::FbQuery q(db(), sql);
            q.open();
            for (; !q.eof(); q.next()) {
                QStringList cells;
                for (int i = 0; i < q.columns().size(); ++i)
                    cells << q.field(i).asString();
                out << cells.join(u'/');
            }
            return out;
        };
        const QString t = QString::number(target), o = QString::number(other);
        // Both lines keep their ID, Bestellung_ID, title text, count and price; only the TID of
        // the old title's line changes.
        QCOMPARE(rows(QStringLiteral("SELECT ID, Bestellung_ID, TID, Titel, Anzahl, Einzelpreis FROM LMBestelldaten "
                                     "ORDER BY ID")),
                 (QStringList{QStringLiteral("%1/1/%2/Atlas/4/19.9000").arg(moved).arg(t),
                              QStringLiteral("%1/1/%2/Atlas/2/19.9000").arg(kept).arg(o)}));
        const QString p1 = QString::number(m_pupil), p2 = QString::number(second);
        QCOMPARE(rows(QStringLiteral("SELECT PID, Schuljahr, TID FROM Vorbestellungen ORDER BY PID, Schuljahr, TID")),
                 (QStringList{p1 + QStringLiteral("/2025/") + t, p2 + QStringLiteral("/2024/") + t,
                              p2 + QStringLiteral("/2025/") + t, p2 + QStringLiteral("/2025/") + o}));
        QCOMPARE(rows(QStringLiteral("SELECT BenutzerID, TitelID FROM Ausleihe ORDER BY TitelID, ID")),
                 (QStringList{p1 + u'/' + t, p1 + u'/' + t, p1 + u'/' + o}));
    }

    // A merge whose title delete fails moves no copy either.
    void failedMergeMovesNothing()
    {
        const int old = kxrows::title(QStringLiteral("Atlas")).insert(db());
        const int target = kxrows::title(QStringLiteral("Atlas 2")).insert(db());
        kxrows::copy(old, QStringLiteral("V")).id(1).insert(db());
        kxrows::Row(QStringLiteral("LMBestelldaten")).set({"Bestellung_ID", "TID"}, {1, old}).insert(db());
        // A trigger that raises an exception on any delete from Titel makes the title delete fail,
        // so the test sees whether the copy and order-line changes are undone along with it.
        db().execute(QStringLiteral("CREATE EXCEPTION KX_BLEIBT 'bleibt'"));
        db().execute(QStringLiteral("CREATE TRIGGER KX_TEST_BLEIBT FOR Titel BEFORE DELETE AS BEGIN EXCEPTION KX_BLEIBT; END"));
        const TQVMergeResult r = TQVTitleTools::Merge(db(), old, target);
        // The trigger and exception are dropped before any check. A failing QCOMPARE returns from
        // the test at once, and otherwise they would stay and block the DELETE FROM Titel in the
        // next init.
        db().execute(QStringLiteral("DROP TRIGGER KX_TEST_BLEIBT"));
        db().execute(QStringLiteral("DROP EXCEPTION KX_BLEIBT"));
        QCOMPARE(r.outcome, TQVMergeResult::Failed);
        QVERIFY(r.error);
        // Copy 1 and the order line still name the old title, so none of the merge's changes were
        // kept.
        QCOMPARE(value(QStringLiteral("SELECT TitelID FROM Bestand WHERE ID=1")).toInt(), old);
        QCOMPARE(value(QStringLiteral("SELECT TID FROM LMBestelldaten")).toInt(), old);
    }

    // "Alle": every lent copy of the title back (V, condition B) or retired (A, S, today),
    // without borrower, no log row, the lending counts unchanged; other titles untouched.
    void returnAllLent_data()
    {
        QTest::addColumn<bool>("retire");
        QTest::addColumn<QString>("lent");
        QTest::addColumn<QString>("counters");
        // Per row: the expected copyRow text of each formerly lent copy and the expected counters
        // of the title. In both cases the lending count 4 stays and the borrower becomes 0.
        QTest::newRow("take back") << false << "V/B/0/4" << "3/0";
        QTest::newRow("retire") << true << "A/S/0/4" << "1/0";
    }

    void returnAllLent()
    {
        QFETCH(bool, retire);
        QFETCH(QString, lent);
        QFETCH(QString, counters);
        // ANZ_Bestand 3 and ANZ_Ausleihe 2 match three copies, two of them lent. The second title,
        // with its own lent copy 4, checks that only the given TID is touched.
        const int tid = kxrows::title(QStringLiteral("Atlas")).set({"ANZ_Bestand", "ANZ_Ausleihe"}, {3, 2}).insert(db());
        const int other = kxrows::title(QStringLiteral("Duden")).set({"ANZ_Bestand", "ANZ_Ausleihe"}, {1, 1}).insert(db());
        for (int id : {1, 2})
            kxrows::copy(tid, QStringLiteral("L"))
                .id(id)
                .set({"BenutzerID", "ANZ_Ausleihen", "Zustand"}, {m_pupil, 4, "N"})
                .insert(db());
        kxrows::copy(tid, QStringLiteral("V")).id(3).set({"ANZ_Ausleihen", "Zustand"}, {1, "N"}).insert(db());
        kxrows::copy(other, QStringLiteral("L")).id(4).set({"BenutzerID", "ANZ_Ausleihen"}, {m_pupil, 2}).insert(db());

        // A fixed date is passed so that the retire case can compare Abgangsdatum exactly.
        const TQVReturnAllResult r = TQVTitleTools::ReturnAllLent(db(), tid, retire, QDate(2026, 7, 1));
        QVERIFY(r.ok);
        QCOMPARE(r.count, 2);
        QCOMPARE(copyRow(1), lent);
        QCOMPARE(copyRow(2), lent);
        // Copy 3 was not lent, so neither its status nor its condition N changes.
        QCOMPARE(copyRow(3), QStringLiteral("V/N/0/1"));
        QCOMPARE(copyRow(4), QStringLiteral("L//%1/2").arg(m_pupil));
        // Taking back sets no Abgangsdatum, so the NULL column reads as an invalid date, which
        // equals QDate().
        QCOMPARE(value(QStringLiteral("SELECT Abgangsdatum FROM Bestand WHERE ID=1")).toDate(),
                 retire ? QDate(2026, 7, 1) : QDate());
        QCOMPARE(kxcattest::counters(tid), counters);
        QCOMPARE(kxcattest::counters(other), QStringLiteral("1/1"));
        QCOMPARE(value(QStringLiteral("SELECT COUNT(*) FROM Ausleihe")).toInt(), 0);
        // a title without lent copies: nothing to change, still fine
        const TQVReturnAllResult none = TQVTitleTools::ReturnAllLent(db(), tid, retire);
        QVERIFY(none.ok);
        QCOMPARE(none.count, 0);
    }
};

QTEST_GUILESS_MAIN(TestTitleTools)
#include "tst_titletools.moc"
