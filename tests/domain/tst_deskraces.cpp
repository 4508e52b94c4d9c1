// Two desks (two processes of the data module) on one school served by a Firebird server meet on
// the same rows round after round: cancelling and deleting bookings of the same pupil must leave
// the exact balance, and retiring different copies of the same title must keep every change and
// exact counters. Afterwards the database validates clean. Without a server the school is open at
// one desk at a time: a second desk is refused until the first has closed it.

#include "base/money.h"
#include "domain/data.h"
#include "domain/lending/lendingbookings.h"
#include "domain/qvkornalis.h"
#include "domain/qvprog.h"
#include "firebird/fbconnection.h"
#include "firebird/fbquery.h"
#include "support_desks.h"
#include "support_dm.h"
#include "support_rows.h"

#include <QtTest/QTest>
#include <QtCore/QCoreApplication>

using namespace kx::db;
using kxdesktest::Desk;
using kxdesktest::DeskTarget;

namespace {

const int kRounds = 200;
const QString kSchool = QStringLiteral("Wettlauf");
const QString kAlias = QStringLiteral("wettlauf");
const QString kServerPassword = QStringLiteral("Desk-Race-7");

FbConnection &db()
{
    return dmData->DataBase();
}

Money M(const char *german)
{
    return Money::parse(QString::fromUtf8(german)).value();
}

// An income paid by the parents ("Eltern") on 02.09.2024.
int addBooking(int pupil, Money betrag, const QString &text)
{
    return kxrows::booking(pupil, QStringLiteral("E"), betrag, QDate(2024, 9, 2))
        .set(QStringLiteral("Buchungstext"), text)
        .set(QStringLiteral("Person"), QStringLiteral("Eltern"))
        .insert(db());
}

} // namespace

class TestDeskRaces : public QObject
{
    Q_OBJECT

    kxdesktest::RaceSchool m_school{kSchool, kAlias, kServerPassword};
    int m_series = 0;

    // Two desks on the school through the server.
    bool startDesks(Desk &a, Desk &b, QString *error)
    {
        const DeskTarget t = m_school.target(true);
        return a.start(t, error) && b.start(t, error);
    }

    // Sends each desk its command of the round and returns both answers.
    static QStringList round(Desk &a, const QString &ca, Desk &b, const QString &cb)
    {
        a.send(ca);
        b.send(cb);
        return {a.answer(), b.answer()};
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

    void bookingsOfOnePupilKeepTheExactBalance()
    {
        // Each pupil has 10,00 and 5,00 that the desks cancel or delete at the same time, and
        // 2,50 that stays: 17,50 before, exactly 2,50 after.
        const int series = ++m_series;
        QList<int> pupils, first, second;
        for (int r = 0; r < kRounds; ++r) {
            const int pid = kxrows::pupil(QStringLiteral("Schüler %1-%2").arg(series).arg(r))
                                .set(QStringLiteral("Vorname"), QStringLiteral("Konto"))
                                .set(QStringLiteral("Kontostand"), M("17,50"))
                                .insert(db());
            pupils << pid;
            first << addBooking(pid, M("10,00"), QStringLiteral("Entgelt"));
            second << addBooking(pid, M("5,00"), QStringLiteral("Kopiergeld"));
            addBooking(pid, M("2,50"), QStringLiteral("Rest"));
        }

        Desk a, b;
        QString error;
        QVERIFY2(startDesks(a, b, &error), qPrintable(error));
        for (int r = 0; r < kRounds; ++r) {
            // one desk cancels while the other deletes, then the other way round
            const bool even = r % 2 == 0;
            const QStringList answers =
                round(a, (even ? QStringLiteral("S %1") : QStringLiteral("D %1")).arg(first.at(r)), b,
                      (even ? QStringLiteral("D %1") : QStringLiteral("S %1")).arg(second.at(r)));
            QVERIFY2(answers == QStringList({QStringLiteral("1"), QStringLiteral("1")}),
                     qPrintable(QStringLiteral("round %1: %2").arg(r).arg(answers.join(QStringLiteral(" ; ")))));
        }
        QVERIFY2(a.finish(&error), qPrintable(error));
        QVERIFY2(b.finish(&error), qPrintable(error));

        QStringList wrong;
        for (int r = 0; r < kRounds; ++r) {
            const Money stored = FbValue(db().selectValue(QStringLiteral("SELECT Kontostand FROM Benutzer WHERE ID=:ID"),
                                                          {{QStringLiteral("ID"), pupils.at(r)}}))
                                     .asMoney();
            if (stored != M("2,50") || dmData->GetBenutzerkontostand(pupils.at(r)) != M("2,50"))
                wrong << QStringLiteral("%1: %2").arg(pupils.at(r)).arg(stored.toString());
        }
        QVERIFY2(wrong.isEmpty(), qPrintable(QStringLiteral("stale balances: ") + wrong.join(QStringLiteral(", "))));
    }

    void lendingTheSameCopyAtBothDesksBooksItOnce()
    {
        // Per round both desks lend the same copy, each to its own pupil, and then take back
        // another copy of the same title each: exactly one lending per copy, both returns, and
        // counters and log that match the copies.
        const int series = ++m_series;
        const int tid = 100 + series;
        const int base = series * 10000;
        auto pupil = [&](const QString &name) {
            return kxrows::pupil(name).set(QStringLiteral("Vorname"), QStringLiteral("Leser")).insert(db());
        };
        const int pa = pupil(QStringLiteral("Erster %1").arg(series));
        const int pb = pupil(QStringLiteral("Zweiter %1").arg(series));
        kxrows::title(QStringLiteral("Atlas"))
            .id(tid)
            .set(QStringLiteral("ANZ_Bestand"), 0)
            .set(QStringLiteral("ANZ_Ausleihe"), 0)
            .insert(db());
        auto addCopy = [&](int id, const QVariant &borrower) {
            kxrows::copy(tid, borrower.isValid() ? QStringLiteral("L") : QStringLiteral("V"))
                .id(id)
                .set(QStringLiteral("BenutzerID"), borrower)
                .set(QStringLiteral("ANZ_Ausleihen"), 0)
                .insert(db());
        };
        for (int r = 0; r < kRounds; ++r) {
            addCopy(base + 3 * r, QVariant());
            addCopy(base + 3 * r + 1, pa);
            addCopy(base + 3 * r + 2, pb);
        }
        QVERIFY(dmData->LermittelBestandTitelNeuBerechnen(tid));

        Desk a, b;
        QString error;
        QVERIFY2(startDesks(a, b, &error), qPrintable(error));
        const QString booked = QString::number(int(BookingOutcome::Booked));
        const QString lent = QString::number(int(BookingOutcome::AlreadyLent));
        int wonByA = 0;
        for (int r = 0; r < kRounds; ++r) {
            const int copy = base + 3 * r;
            QStringList answers = round(a, QStringLiteral("L %1 %2").arg(copy).arg(pa), b,
                                        QStringLiteral("L %1 %2").arg(copy).arg(pb));
            const bool oneEach =
                (answers == QStringList{booked, lent} || answers == QStringList{lent, booked});
            QVERIFY2(
                oneEach,
                qPrintable(QStringLiteral("round %1: %2").arg(r).arg(answers.join(QStringLiteral(" ; ")))));
            if (answers.first() == booked)
                ++wonByA;
            answers = round(a, QStringLiteral("G %1").arg(copy + 1), b, QStringLiteral("G %1").arg(copy + 2));
            QVERIFY2(
                answers == QStringList({booked, booked}),
                qPrintable(QStringLiteral("round %1: %2").arg(r).arg(answers.join(QStringLiteral(" ; ")))));
        }
        QVERIFY2(a.finish(&error), qPrintable(error));
        QVERIFY2(b.finish(&error), qPrintable(error));

        const QVariantMap t{{QStringLiteral("t"), tid}};
        QCOMPARE(db().selectValue(QStringLiteral("SELECT ANZ_Bestand FROM Titel WHERE ID=:t"), t).toInt(),
                 3 * kRounds);
        QCOMPARE(db().selectValue(QStringLiteral("SELECT ANZ_Ausleihe FROM Titel WHERE ID=:t"), t).toInt(),
                 kRounds);
        QCOMPARE(
            db().selectValue(QStringLiteral("SELECT COUNT(*) FROM Bestand WHERE TitelID=:t AND Status='L' "
                                            "AND BenutzerID=:a"),
                             {{QStringLiteral("t"), tid}, {QStringLiteral("a"), pa}})
                .toInt(),
            wonByA);
        // one "A" row per copy, never two; every copy lent once
        QCOMPARE(db().selectValue(
                         QStringLiteral("SELECT COUNT(*) FROM Ausleihe l JOIN Bestand b ON b.ID=l.ExemplarID "
                                        "WHERE b.TitelID=:t AND l.Vorgang='A'"),
                         t)
                     .toInt(),
                 kRounds);
        QCOMPARE(
            db().selectValue(QStringLiteral("SELECT MAX(ANZ_Ausleihen) FROM Bestand WHERE TitelID=:t"), t)
                .toInt(),
            1);
        QCOMPARE(db().selectValue(
                         QStringLiteral("SELECT COUNT(*) FROM Ausleihe l JOIN Bestand b ON b.ID=l.ExemplarID "
                                        "WHERE b.TitelID=:t AND l.Vorgang='R' AND l.BenutzerID IS NOT NULL"),
                         t)
                     .toInt(),
                 2 * kRounds);
    }

    void retiringCopiesOfOneTitleKeepsEveryChange()
    {
        // One title: per round one available copy is retired at one desk while a lent copy is
        // retired with replacement claim at the other; 7 available and 3 lent copies stay.
        const int series = ++m_series;
        const int tid = 100 + series;
        const int pupil = kxrows::pupil(QStringLiteral("Leser %1").arg(series))
                              .set(QStringLiteral("Vorname"), QStringLiteral("Leser"))
                              .insert(db());
        kxrows::title(QStringLiteral("Atlas"))
            .id(tid)
            .set(QStringLiteral("ANZ_Bestand"), 0)
            .set(QStringLiteral("ANZ_Ausleihe"), 0)
            .insert(db());
        const int base = series * 10000;
        auto addCopy = [&](int id, bool lent) {
            kxrows::copy(tid, lent ? QStringLiteral("L") : QStringLiteral("V"))
                .id(id)
                .set(QStringLiteral("BenutzerID"), lent ? QVariant(pupil) : QVariant())
                .set(QStringLiteral("ANZ_Ausleihen"), 0)
                .insert(db());
        };
        for (int r = 0; r < kRounds; ++r) {
            addCopy(base + 2 * r, false);
            addCopy(base + 2 * r + 1, true);
        }
        for (int i = 0; i < 10; ++i)
            addCopy(base + 2 * kRounds + i, i >= 7);
        QVERIFY(dmData->LermittelBestandTitelNeuBerechnen(tid));

        Desk a, b;
        QString error;
        QVERIFY2(startDesks(a, b, &error), qPrintable(error));
        for (int r = 0; r < kRounds; ++r) {
            const QStringList answers = round(a, QStringLiteral("R %1").arg(base + 2 * r), b,
                                              QStringLiteral("C %1").arg(base + 2 * r + 1));
            QVERIFY2(answers == QStringList({QStringLiteral("0"), QStringLiteral("0")}),
                     qPrintable(QStringLiteral("round %1: %2").arg(r).arg(answers.join(QStringLiteral(" ; ")))));
        }
        QVERIFY2(a.finish(&error), qPrintable(error));
        QVERIFY2(b.finish(&error), qPrintable(error));

        const QVariantMap t{{QStringLiteral("t"), tid}};
        QCOMPARE(db().selectValue(QStringLiteral("SELECT ANZ_Bestand FROM Titel WHERE ID=:t"), t).toInt(), 10);
        QCOMPARE(db().selectValue(QStringLiteral("SELECT ANZ_Ausleihe FROM Titel WHERE ID=:t"), t).toInt(), 3);
        QCOMPARE(db().selectValue(QStringLiteral("SELECT COUNT(*) FROM Bestand WHERE TitelID=:t AND Status='A'"), t)
                     .toInt(),
                 2 * kRounds);
        // the replacement claims kept their borrower, the others were freed
        QCOMPARE(db().selectValue(QStringLiteral("SELECT COUNT(*) FROM Bestand WHERE TitelID=:t AND Status='A' "
                                                 "AND BenutzerID IS NOT NULL"),
                                  t)
                     .toInt(),
                 kRounds);
    }

    // A bulk retirement of a title's copies at one desk while the other retires single copies
    // of the same title: both recount the title, the bulk one is run again after a conflict
    // instead of failing, and the counters end exact.
    void bulkRetirementBesideSingleRetirements()
    {
        const int series = ++m_series;
        const int tid = 100 + series;
        kxrows::title(QStringLiteral("Atlas")).id(tid).set({"ANZ_Bestand", "ANZ_Ausleihe"}, {0, 0}).insert(db());
        // per round: copy base+2r retired alone at one desk, copy base+2r+1 by the range at the other
        const int base = series * 10000;
        for (int i = 0; i < 2 * kRounds + 5; ++i)
            kxrows::copy(tid, QStringLiteral("V")).id(base + i).set(QStringLiteral("ANZ_Ausleihen"), 0).insert(db());
        QVERIFY(dmData->LermittelBestandTitelNeuBerechnen(tid));

        Desk a, b;
        QString error;
        QVERIFY2(startDesks(a, b, &error), qPrintable(error));
        for (int r = 0; r < kRounds; ++r) {
            const int single = base + 2 * r;
            const int ranged = base + 2 * r + 1;
            const QStringList answers = round(a, QStringLiteral("R %1").arg(single), b,
                                              QStringLiteral("B %1 %2 %2").arg(tid).arg(ranged));
            QVERIFY2(
                answers == QStringList({QStringLiteral("0"), QStringLiteral("1")}),
                qPrintable(QStringLiteral("round %1: %2").arg(r).arg(answers.join(QStringLiteral(" ; ")))));
        }
        QVERIFY2(a.finish(&error), qPrintable(error));
        QVERIFY2(b.finish(&error), qPrintable(error));

        const QVariantMap t{{QStringLiteral("t"), tid}};
        QCOMPARE(db().selectValue(QStringLiteral("SELECT ANZ_Bestand FROM Titel WHERE ID=:t"), t).toInt(), 5);
        QCOMPARE(db().selectValue(
                         QStringLiteral("SELECT COUNT(*) FROM Bestand WHERE TitelID=:t AND Status='A'"), t)
                     .toInt(),
                 2 * kRounds);
    }

    // Without a server one desk at a time has the school: a second desk that opens it locally is
    // refused with a message that names the first desk's process and says how several desks
    // work, and it opens the school once the first has closed it.
    void aSecondLocalDeskOpensTheSchoolOnceTheFirstHasClosedIt()
    {
        m_school.leave(); // the server lets the file go
        const DeskTarget local = m_school.target(false);
        Desk first, refused, second;
        QString error;
        QVERIFY2(first.start(local, &error), qPrintable(error));
        QVERIFY(!refused.start(local, &error));
        for (const QString &part : {QStringLiteral("[E] Datenbankfehler: DBOP | Die Datenbank "),
                                    QStringLiteral(" ist bereits in einem anderen Programm geöffnet ("),
                                    QStringLiteral(", Prozess %1 des Benutzers ").arg(first.processId()),
                                    QStringLiteral("geben Sie die Schule mit der Netzwerkfreigabe frei")})
            QVERIFY2(error.contains(part), qPrintable(error));
        QVERIFY2(first.finish(&error), qPrintable(error));
        QVERIFY2(second.start(local, &error), qPrintable(error));
        QVERIFY2(second.finish(&error), qPrintable(error));
        QVERIFY2(m_school.enter(), qPrintable(m_school.error()));
    }
};

int main(int argc, char **argv)
{
    if (kxdesktest::IsDeskCall(argc, argv))
        return kxdesktest::DeskMain(argc, argv);
    QCoreApplication app(argc, argv);
    TestDeskRaces test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_deskraces.moc"
