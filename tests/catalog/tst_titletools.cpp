// The tools of the title data sheet on a real school database: the fields a copied title
// takes over, merging a title entered twice (its copies move, it is deleted, the target is
// recounted; a merge into itself or into a missing title changes nothing), and taking back or
// retiring every lent copy of a title at once.

#include "catalog/titletools.h"
#include "domain/data.h"
#include "domain/qvkornalis.h"
#include "domain/qvlmpakete.h"
#include "firebird/fbconnection.h"
#include "support_catalog.h"
#include "support_rows.h"

#include <QtTest/QTest>

using kx::db::FbConnection;
using kxcattest::db;
using kxcattest::counters;
using kxcattest::value;

namespace {

QString copyRow(int id)
{
    const QVariantMap p{{QStringLiteral("c"), id}};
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
    int m_pupil = 0;

private slots:
    void initTestCase()
    {
        QString why;
        QVERIFY2(m_school.open(QStringLiteral("Titelwerkzeuge"), &why), qPrintable(why));
    }

    void init()
    {
        for (const char *t : {"Ausleihe", "Bestand", "Titel", "Benutzer"})
            db().execute(QStringLiteral("DELETE FROM %1").arg(QLatin1String(t)));
        m_pupil = kxrows::pupil(QStringLiteral("Leser")).insert(db());
    }

    void copiedValues()
    {
        QVariantMap current;
        for (const QString &f : TQVTitleTools::CopiedFields())
            current.insert(f, f);
        current.insert(QStringLiteral("Kaufpreis"), QVariant::fromValue(Money::fromCents(2490)));
        current.insert(QStringLiteral("Verleihpreis"), QVariant::fromValue(Money::fromCents(800)));
        const QVariantMap values = TQVTitleTools::CopiedValues(current);
        QCOMPARE(values.size(), 16);
        QVERIFY(!values.contains(QStringLiteral("Verleihpreis")));
        QCOMPARE(values.value(QStringLiteral("Kaufpreis")).value<Money>(), Money::fromCents(2490));
        current.insert(QStringLiteral("Kaufpreis"), QVariant());
        QVERIFY(!TQVTitleTools::CopiedValues(current).contains(QStringLiteral("Kaufpreis")));
        QCOMPARE(TQVTitleTools::MergeTarget(QStringLiteral(" 12 ")), 12);
        QCOMPARE(TQVTitleTools::MergeTarget(QStringLiteral("zwölf")), -1);
        QCOMPARE(TQVTitleTools::MergeTarget(QStringLiteral("-3")), -1);
    }

    void merge()
    {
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
        QVERIFY(value(QStringLiteral("SELECT 1 FROM Titel WHERE ID=:t"), {{QStringLiteral("t"), old}}).isValid());
        QCOMPARE(value(QStringLiteral("SELECT COUNT(*) FROM Bestand WHERE TitelID=:t"), {{QStringLiteral("t"), old}}).toInt(), 3);

        const TQVMergeResult r = TQVTitleTools::Merge(db(), old, target);
        QCOMPARE(r.outcome, TQVMergeResult::Merged);
        QCOMPARE(r.moved, 3);
        QVERIFY(!value(QStringLiteral("SELECT 1 FROM Titel WHERE ID=:t"), {{QStringLiteral("t"), old}}).isValid());
        QCOMPARE(value(QStringLiteral("SELECT COUNT(*) FROM Bestand WHERE TitelID=:t"), {{QStringLiteral("t"), target}}).toInt(), 4);
        QCOMPARE(counters(target), QStringLiteral("3/1"));
        QCOMPARE(TQVTitleTools::MergeDoneText(old, target),
                 QStringLiteral("TID %1 wurde gelöscht.<br>Alle Exemplare sind jetzt unter der TID %2 gespeichert.<br><br>"
                                "Wenn der Titel mit der alten TID %1 in Lernmittelpaketen verwendet wurde, müssen Sie die "
                                "entsprechenden Pakete von Hand anpassen.")
                     .arg(old)
                     .arg(target));
    }

    // A merge whose title delete fails moves no copy either.
    void failedMergeMovesNothing()
    {
        const int old = kxrows::title(QStringLiteral("Atlas")).insert(db());
        const int target = kxrows::title(QStringLiteral("Atlas 2")).insert(db());
        kxrows::copy(old, QStringLiteral("V")).id(1).insert(db());
        db().execute(QStringLiteral("CREATE EXCEPTION KX_BLEIBT 'bleibt'"));
        db().execute(QStringLiteral("CREATE TRIGGER KX_TEST_BLEIBT FOR Titel BEFORE DELETE AS BEGIN EXCEPTION KX_BLEIBT; END"));
        const TQVMergeResult r = TQVTitleTools::Merge(db(), old, target);
        db().execute(QStringLiteral("DROP TRIGGER KX_TEST_BLEIBT"));
        db().execute(QStringLiteral("DROP EXCEPTION KX_BLEIBT"));
        QCOMPARE(r.outcome, TQVMergeResult::Failed);
        QVERIFY(r.error);
        QCOMPARE(value(QStringLiteral("SELECT TitelID FROM Bestand WHERE ID=1")).toInt(), old);
    }

    // "Alle": every lent copy of the title back (V, condition B) or retired (A, S, today),
    // without borrower, no log row, the lending counts unchanged; other titles untouched.
    void returnAllLent_data()
    {
        QTest::addColumn<bool>("retire");
        QTest::addColumn<QString>("lent");
        QTest::addColumn<QString>("counters");
        QTest::newRow("take back") << false << "V/B/0/4" << "3/0";
        QTest::newRow("retire") << true << "A/S/0/4" << "1/0";
    }

    void returnAllLent()
    {
        QFETCH(bool, retire);
        QFETCH(QString, lent);
        QFETCH(QString, counters);
        const int tid = kxrows::title(QStringLiteral("Atlas")).set({"ANZ_Bestand", "ANZ_Ausleihe"}, {3, 2}).insert(db());
        const int other = kxrows::title(QStringLiteral("Duden")).set({"ANZ_Bestand", "ANZ_Ausleihe"}, {1, 1}).insert(db());
        for (int id : {1, 2})
            kxrows::copy(tid, QStringLiteral("L"))
                .id(id)
                .set({"BenutzerID", "ANZ_Ausleihen", "Zustand"}, {m_pupil, 4, "N"})
                .insert(db());
        kxrows::copy(tid, QStringLiteral("V")).id(3).set({"ANZ_Ausleihen", "Zustand"}, {1, "N"}).insert(db());
        kxrows::copy(other, QStringLiteral("L")).id(4).set({"BenutzerID", "ANZ_Ausleihen"}, {m_pupil, 2}).insert(db());

        const TQVReturnAllResult r = TQVTitleTools::ReturnAllLent(db(), tid, retire, QDate(2026, 7, 1));
        QVERIFY(r.ok);
        QCOMPARE(r.count, 2);
        QCOMPARE(copyRow(1), lent);
        QCOMPARE(copyRow(2), lent);
        QCOMPARE(copyRow(3), QStringLiteral("V/N/0/1"));
        QCOMPARE(copyRow(4), QStringLiteral("L//%1/2").arg(m_pupil));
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
