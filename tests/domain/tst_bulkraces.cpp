// A quick lending run and a desk lending copies of the same title at the same moment, each in a
// process of its own, through a Firebird server: every copy is lent once, the run lends every
// pupil of the class one copy and skips the copies the desk took, the counters of the title and
// the pupils match the copies, and the database validates clean. A run killed in the middle, at
// a desk that has the school alone (locally), leaves every position booked whole or not at all.

#include "domain/data.h"
#include "domain/lending/lendingbookings.h"
#include "domain/qvkornalis.h"
#include "domain/qvprog.h"
#include "firebird/fbconnection.h"
#include "support_desks.h"
#include "support_dm.h"
#include "support_rows.h"

#include <QtCore/QCoreApplication>
#include <QtTest/QTest>

using namespace kx::db;
using kxdesktest::Desk;
using kxdesktest::DeskTarget;

namespace {

const QString kSchool = QStringLiteral("Sammellauf");
const QString kAlias = QStringLiteral("sammellauf");
const QString kServerPassword = QStringLiteral("Bulk-Race-3");

FbConnection &db()
{
    return dmData->DataBase();
}

int count(const QString &sql, const QVariantMap &params)
{
    return db().selectValue(sql, params).toInt();
}

// A class of pupils, other pupils for the desk, and a title with copies on the shelf.
struct Scene
{
    QString klasse;
    int title = -1;
    QList<int> pupils, others, copies;
};

Scene makeScene(int series, int pupils, int others, int copies)
{
    Scene s;
    s.klasse = QStringLiteral("7r%1").arg(series);
    s.title = kxrows::title(QStringLiteral("Biologie %1").arg(series)).insert(db());
    for (int i = 0; i < pupils; ++i)
        s.pupils << kxrows::pupil(QStringLiteral("Klassenkind %1-%2").arg(series).arg(i))
                        .set(QStringLiteral("Klasse"), s.klasse)
                        .insert(db());
    for (int i = 0; i < others; ++i)
        s.others << kxrows::pupil(QStringLiteral("Nachbar %1-%2").arg(series).arg(i))
                        .set(QStringLiteral("Klasse"), QStringLiteral("8n%1").arg(series))
                        .insert(db());
    for (int i = 0; i < copies; ++i)
        s.copies << kxrows::copy(s.title, QStringLiteral("V"))
                        .set(QStringLiteral("ANZ_Ausleihen"), 0)
                        .insert(db());
    return s;
}

} // namespace

class TestBulkRaces : public QObject
{
    Q_OBJECT

    kxdesktest::RaceSchool m_school{kSchool, kAlias, kServerPassword};
    int m_series = 0;

    // The rows agree with each other: one "A" log row per lent copy and none for the others,
    // the title's counters, and each pupil's number of lendings against the copies he holds.
    void verifyConsistent(const Scene &s)
    {
        const QVariantMap t{{QStringLiteral("t"), s.title}};
        const int lent =
            count(QStringLiteral("SELECT COUNT(*) FROM Bestand WHERE TitelID=:t AND Status='L'"), t);
        QCOMPARE(count(QStringLiteral("SELECT ANZ_Ausleihe FROM Titel WHERE ID=:t"), t), lent);
        QCOMPARE(count(QStringLiteral("SELECT ANZ_Bestand FROM Titel WHERE ID=:t"), t), int(s.copies.size()));
        QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM Ausleihe l JOIN Bestand b ON b.ID=l.ExemplarID "
                                      "WHERE b.TitelID=:t AND l.Vorgang='A'"),
                       t),
                 lent);
        QCOMPARE(
            count(QStringLiteral("SELECT COUNT(*) FROM Bestand b WHERE b.TitelID=:t AND b.Status='L' AND "
                                 "NOT EXISTS (SELECT 1 FROM Ausleihe l WHERE l.ExemplarID=b.ID AND "
                                 "l.BenutzerID=b.BenutzerID AND l.Vorgang='A')"),
                  t),
            0);
        QCOMPARE(count(QStringLiteral("SELECT MAX(ANZ_Ausleihen) FROM Bestand WHERE TitelID=:t"), t),
                 lent ? 1 : 0);
        // the class: at most one copy each, and Ausleihen raised exactly for those who got one
        for (int pupil : s.pupils) {
            const QVariantMap p{{QStringLiteral("t"), s.title}, {QStringLiteral("p"), pupil}};
            const int held =
                count(QStringLiteral(
                          "SELECT COUNT(*) FROM Bestand WHERE TitelID=:t AND BenutzerID=:p AND Status='L'"),
                      p);
            QVERIFY2(held <= 1, qPrintable(QStringLiteral("pupil %1 holds %2").arg(pupil).arg(held)));
            QCOMPARE(count(QStringLiteral("SELECT COALESCE(Ausleihen, 0) FROM Benutzer WHERE ID=:p"),
                           {{QStringLiteral("p"), pupil}}),
                     held);
        }
    }

private slots:
    void initTestCase()
    {
        kxdmtest::QuietPlatformWarnings();
        QVERIFY2(m_school.open(), qPrintable(m_school.error()));
    }

    void cleanupTestCase()
    {
        const QString errors = m_school.close();
        QVERIFY2(errors.isEmpty(), qPrintable(errors));
    }

    void runAndDeskLendTheSameTitle()
    {
        // 40 pupils in the class, 20 pupils of another class at the desk, and exactly enough
        // copies for all of them; the desk lends the lowest copies, which the run wants first.
        const Scene s = makeScene(++m_series, 40, 20, 60);
        Desk run, desk;
        QString error;
        const DeskTarget served = m_school.target(true);
        QVERIFY2(run.start(served, &error), qPrintable(error));
        QVERIFY2(desk.start(served, &error), qPrintable(error));

        run.send(QStringLiteral("Q %1 %2").arg(s.title).arg(s.klasse));
        const QString booked = QString::number(int(BookingOutcome::Booked));
        const QString lent = QString::number(int(BookingOutcome::AlreadyLent));
        int deskBooked = 0;
        for (int i = 0; i < s.others.size(); ++i) {
            desk.send(QStringLiteral("L %1 %2").arg(s.copies.at(i)).arg(s.others.at(i)));
            const QString answer = desk.answer();
            QVERIFY2(answer == booked || answer == lent, qPrintable(answer));
            if (answer == booked)
                ++deskBooked;
        }
        const QString runAnswer = run.answer();
        QVERIFY2(run.finish(&error), qPrintable(error));
        QVERIFY2(desk.finish(&error), qPrintable(error));

        // every pupil of the class got a copy; the run skipped exactly the copies it found lent
        const QStringList parts = runAnswer.split(u' ');
        QVERIFY2(parts.size() == 4, qPrintable(runAnswer));
        QCOMPARE(parts.at(0).toInt(), int(s.pupils.size()));
        QCOMPARE(parts.at(2).toInt(), 0);
        QCOMPARE(parts.at(3).toInt(), 0);
        QVERIFY2(parts.at(1).toInt() <= deskBooked, qPrintable(runAnswer));

        const QVariantMap t{{QStringLiteral("t"), s.title}};
        QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM Bestand WHERE TitelID=:t AND Status='L'"), t),
                 int(s.pupils.size()) + deskBooked);
        QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM Bestand b JOIN Benutzer s ON s.ID=b.BenutzerID "
                                      "WHERE b.TitelID=:t AND b.Status='L' AND s.Klasse=:k"),
                       {{QStringLiteral("t"), s.title}, {QStringLiteral("k"), s.klasse}}),
                 int(s.pupils.size()));
        // each copy lent once: one "A" row at most
        QCOMPARE(
            count(QStringLiteral("SELECT COUNT(*) FROM (SELECT l.ExemplarID FROM Ausleihe l JOIN Bestand b "
                                 "ON b.ID=l.ExemplarID WHERE b.TitelID=:t AND l.Vorgang='A' "
                                 "GROUP BY l.ExemplarID HAVING COUNT(*) > 1)"),
                  t),
            0);
        verifyConsistent(s);
    }

    // Killed after a few bookings at a desk that has the school alone: what it booked is whole
    // (copy, log row, title counters and the pupil's number of lendings together), the rest
    // untouched, once the next opening has cleaned up what it left; a second run lends the rest
    // and nothing twice.
    void killedRunLeavesWholeBookings()
    {
        const Scene s = makeScene(++m_series, 60, 0, 60);
        m_school.leave(); // the server lets the file go
        const DeskTarget local = m_school.target(false);
        Desk run;
        QString error;
        QVERIFY2(run.start(local, &error), qPrintable(error));
        run.send(QStringLiteral("Q %1 %2").arg(s.title).arg(s.klasse));
        QVERIFY(run.waitForErrorLines(QStringLiteral("booked"), 5, 60000));
        run.kill();
        QVERIFY2(m_school.enter(), qPrintable(m_school.error()));
        verifyConsistent(s);
        const QVariantMap t{{QStringLiteral("t"), s.title}};
        const int first =
            count(QStringLiteral("SELECT COUNT(*) FROM Bestand WHERE TitelID=:t AND Status='L'"), t);
        QVERIFY(first >= 5);

        m_school.leave();
        Desk again;
        QVERIFY2(again.start(local, &error), qPrintable(error));
        again.send(QStringLiteral("Q %1 %2").arg(s.title).arg(s.klasse));
        const QString answer = again.answer();
        QVERIFY2(again.finish(&error), qPrintable(error));
        QVERIFY2(m_school.enter(), qPrintable(m_school.error()));
        QCOMPARE(answer, QStringLiteral("%1 0 0 0").arg(s.pupils.size() - first));
        QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM Bestand WHERE TitelID=:t AND Status='L'"), t),
                 int(s.pupils.size()));
        verifyConsistent(s);
    }
};

int main(int argc, char **argv)
{
    if (kxdesktest::IsDeskCall(argc, argv))
        return kxdesktest::DeskMain(argc, argv);
    QCoreApplication app(argc, argv);
    TestBulkRaces test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_bulkraces.moc"
