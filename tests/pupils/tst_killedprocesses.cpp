// Program processes of one machine on one local school, each with the embedded engine and the
// machine's one lock folder: three book in a loop (lend and take back; two of them compete for
// the same ten copies) while a fourth is killed (SIGKILL) or crashes (SIGABRT) at a random
// moment of its work, again and again: while it books copies of the same title, runs a quick lending of a class,
// runs the year-end promotion on a copy of the school (another database, the same lock folder)
// or opens the school. A process killed inside the engine may leave any of the engine's shared
// mutexes held (the lock table's, the event of a lock owner or of a process, the user mapping's)
// or its locks in the lock table. After every kill each booking process books again within
// seconds; at the end no booking has waited 10 s, every booking a process reported is in the
// school's lending log, every copy's status agrees with the bookings, and the engine's
// validation of the school is clean.

#include "domain/data.h"
#include "domain/lending/lendingbookings.h"
#include "firebird/fbconnection.h"
#include "firebird/fbquery.h"
#include "firebird/fbservices.h"
#include "pupils/versetzung.h"
#include "support/watchdog.h"
#include "support_desks.h"
#include "support_dm.h"
#include "support_fb.h"
#include "support_rows.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDateTime>
#include <QtCore/QDir>
#include <QtCore/QElapsedTimer>
#include <QtCore/QFile>
#include <QtCore/QHash>
#include <QtCore/QRandomGenerator>
#include <QtCore/QTemporaryDir>
#include <QtCore/QThread>
#include <QtTest/QTest>

#include <algorithm>
#include <csignal>
#include <memory>
#include <vector>

using namespace kx::db;
using kxdesktest::Desk;
using kxdesktest::DeskTarget;

namespace {

const QString kSchool = QStringLiteral("Dauerbetrieb");
const QString kCopySchool = QStringLiteral("Dauerbetrieb Kopie");
const QString kAlias = QStringLiteral("dauerbetrieb");
const QString kServerPassword = QStringLiteral("Killed-Process-7");
const QString kQuickClass = QStringLiteral("8q");
constexpr int kKills = 40;
constexpr int kKillWindowMs = 300;
// The longest a booking may take, kills around it included.
constexpr qint64 kLongestBookingMs = 10000;
// A booking process that has not finished one booking begun after a kill within this time
// stands still (it would wait for ever): the stacks show where.
constexpr int kStallMs = 60000;
const QDate kLendDate(2025, 8, 18);
const QDate kReturnDate(2026, 6, 26);

FbConnection &db()
{
    return dmData->DataBase();
}

// One booking a process wrote to its log: "<A|R> <copy> <outcome> <log row> <began ms> <took ms>".
struct Logged
{
    QChar kind;
    int copy = 0;
    int outcome = -1;
    int logID = -1;
    qint64 began = 0;
    qint64 took = 0;
    bool booked() const { return outcome == int(BookingOutcome::Booked); }
};

QList<Logged> readLog(const QString &file)
{
    QList<Logged> rows;
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly))
        return rows;
    for (const QByteArray &line : f.readAll().split('\n')) {
        const QList<QByteArray> p = line.trimmed().split(' ');
        if (p.size() != 6)
            continue; // the line being written
        rows << Logged{QChar::fromLatin1(p.at(0).at(0)), p.at(1).toInt(), p.at(2).toInt(), p.at(3).toInt(),
                       p.at(4).toLongLong(), p.at(5).toLongLong()};
    }
    return rows;
}

// "LOOP <log file> <stop file> <pupil> <copy,copy,...>": lends each copy to the pupil and takes it
// back, round after round, until the stop file exists; each booking goes to the log as it ends.
QString bookInALoop(const QString &line)
{
    const QStringList p = line.split(u' ');
    QFile log(p.value(1));
    if (!log.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered))
        return QStringLiteral("no log");
    const QString stop = p.value(2);
    const int pupil = p.value(3).toInt();
    QList<int> copies;
    for (const QString &c : p.value(4).split(u','))
        copies << c.toInt();
    TQVLendingBookings bookings(db());
    qint64 count = 0;
    auto write = [&](char kind, int copy, const BookingResult &r, qint64 began, qint64 took) {
        log.write(QStringLiteral("%1 %2 %3 %4 %5 %6\n")
                      .arg(QChar::fromLatin1(kind))
                      .arg(copy)
                      .arg(int(r.outcome))
                      .arg(r.logID)
                      .arg(began)
                      .arg(took)
                      .toLatin1());
        ++count;
    };
    while (!QFile::exists(stop)) {
        for (int copy : std::as_const(copies)) {
            qint64 began = QDateTime::currentMSecsSinceEpoch();
            QElapsedTimer t;
            t.start();
            const BookingResult lent = bookings.Lend(copy, pupil, kLendDate);
            write('A', copy, lent, began, t.elapsed());
            if (!lent.booked())
                continue;
            began = QDateTime::currentMSecsSinceEpoch();
            t.restart();
            const BookingResult back = bookings.Return(copy, kReturnDate, QStringLiteral("B"));
            write('R', copy, back, began, t.elapsed());
        }
    }
    return QStringLiteral("done %1").arg(count);
}

// "P": the year-end promotion of every class of the open school: "5a" becomes "5ax" and "5ax"
// "5a" again, so that every run has all pupils to move.
QString promoteAll()
{
    FbQuery q(db(), QStringLiteral("SELECT DISTINCT Klasse FROM Benutzer WHERE Klasse IS NOT NULL"));
    q.open();
    QList<TQVVersetzungZeile> rows;
    for (; !q.eof(); q.next()) {
        TQVVersetzungZeile z;
        z.klasse = q.value(QStringLiteral("Klasse")).toString();
        z.neueKlasse = z.klasse.endsWith(u'x') ? z.klasse.chopped(1) : z.klasse + u'x';
        z.mitHaken = true;
        z.vs = true;
        rows << z;
    }
    const TQVVersetzungErgebnis r = TQVVersetzungRules::Ausfuehren(db(), rows, QDate(2025, 7, 31));
    return r.ok ? QStringLiteral("promoted %1").arg(r.versetzt)
                : QStringLiteral("failed ") + (r.error ? r.error->message() : QString());
}

QString deskCommand(const QString &line)
{
    if (line.startsWith(QLatin1String("LOOP ")))
        return bookInALoop(line);
    if (line == QLatin1String("P"))
        return promoteAll();
    return QString();
}

QString joined(const QList<int> &ids)
{
    QStringList t;
    for (int id : ids)
        t << QString::number(id);
    return t.join(u',');
}

QList<int> copiesOf(int title, int count)
{
    QList<int> ids;
    for (int i = 0; i < count; ++i)
        ids << kxrows::copy(title, QStringLiteral("V")).insert(db());
    return ids;
}

// A booking process: a desk running the loop, with its log.
struct Booker
{
    std::unique_ptr<Desk> desk = std::make_unique<Desk>();
    QString log;
    int pupil = 0;
    QList<int> copies;
};

} // namespace

class TestKilledProcesses : public QObject
{
    Q_OBJECT

    kxdesktest::RaceSchool m_school{kSchool, kAlias, kServerPassword};
    QTemporaryDir m_logs;

    // Waits until each booker has finished a booking it began at `since` or later; false (with
    // the stacks printed) when one stands still.
    bool eachBooksAgain(const std::vector<Booker> &bookers, qint64 since, QString *why)
    {
        QElapsedTimer t;
        t.start();
        for (const Booker &b : bookers) {
            for (;;) {
                const QList<Logged> rows = readLog(b.log);
                if (std::any_of(rows.cbegin(), rows.cend(), [&](const Logged &l) { return l.began >= since; }))
                    break;
                if (t.elapsed() > kStallMs) {
                    *why = QStringLiteral("the process of pupil %1 booked nothing for %2 s after a kill")
                               .arg(b.pupil)
                               .arg(kStallMs / 1000);
                    kxtest::PrintStacksNow();
                    return false;
                }
                QTest::qWait(20);
            }
        }
        return true;
    }

private slots:
    void initTestCase()
    {
        kxdmtest::QuietPlatformWarnings();
        QVERIFY(m_logs.isValid());
        QVERIFY(m_school.open());
    }

    void cleanupTestCase()
    {
        const QString errors = m_school.close();
        QVERIFY2(errors.isEmpty(), qPrintable(errors));
    }

    void killedProcessStallsNoOther_data()
    {
        QTest::addColumn<QString>("work");
        QTest::newRow("booking") << QStringLiteral("booking");
        QTest::newRow("quick lending") << QStringLiteral("quick lending");
        QTest::newRow("promotion") << QStringLiteral("promotion");
        QTest::newRow("opening") << QStringLiteral("opening");
    }
    void killedProcessStallsNoOther()
    {
        QFETCH(QString, work);
        const QString files = QString(work).replace(u' ', u'_'); // commands are split at blanks
        const int title = kxrows::title(QStringLiteral("Mathematik 7")).insert(db());
        const QList<int> contested = copiesOf(title, 10);
        std::vector<Booker> bookers(3);
        for (int i = 0; i < int(bookers.size()); ++i) {
            Booker &b = bookers[i];
            b.pupil = kxrows::pupil(QStringLiteral("Bucher %1").arg(i)).set("Klasse", "7a").insert(db());
            b.copies = i < 2 ? contested : copiesOf(title, 10);
            b.log = m_logs.filePath(QStringLiteral("%1-%2.log").arg(files).arg(i));
        }
        const int killedPupil = kxrows::pupil(QStringLiteral("Abgebrochen")).set("Klasse", "7a").insert(db());
        const QList<int> killedCopies = copiesOf(title, 10);
        // the quick lending: a class of 30, and a title with a copy for each of them per kill
        QList<int> quickTitles;
        if (work == QLatin1String("quick lending")) {
            for (int i = 0; i < 30; ++i)
                kxrows::pupil(QStringLiteral("Schnell %1").arg(i)).set("Klasse", kQuickClass).insert(db());
            for (int k = 0; k < kKills; ++k) {
                quickTitles << kxrows::title(QStringLiteral("Atlas %1").arg(k)).insert(db());
                copiesOf(quickTitles.last(), 30);
            }
        }
        DeskTarget target = m_school.target(false);
        DeskTarget killedTarget = target;
        if (work == QLatin1String("promotion")) {
            // another school file of the same data folder: a copy of this one with 12 classes
            for (int c = 0; c < 12; ++c) {
                for (int i = 0; i < 25; ++i)
                    kxrows::pupil(QStringLiteral("Versetzt %1-%2").arg(c).arg(i))
                        .set("Klasse", QStringLiteral("%1b").arg(5 + c % 8))
                        .insert(db());
            }
            const QString copyDir = QDir(target.dataDir).filePath(kCopySchool);
            QVERIFY(QDir().mkpath(copyDir));
            const QString page = m_logs.filePath(QStringLiteral("kopie.nbk"));
            FbServices().nbackup(TdmData::DatabaseFile(QDir(target.dataDir).filePath(kSchool)), page);
            FbServices().nrestore(page, TdmData::DatabaseFile(copyDir));
            killedTarget.school = kCopySchool;
        }

        QString error;
        const QString stop = m_logs.filePath(files + QStringLiteral(".stop"));
        for (Booker &b : bookers) {
            QVERIFY2(b.desk->start(target, &error), qPrintable(error));
            b.desk->send(QStringLiteral("LOOP %1 %2 %3 %4").arg(b.log, stop).arg(b.pupil).arg(joined(b.copies)));
        }
        QVERIFY2(eachBooksAgain(bookers, 0, &error), qPrintable(error));

        QList<qint64> kills;
        const quint32 seed = QRandomGenerator::global()->generate();
        qInfo("kill moments from seed %u", seed);
        QRandomGenerator moments(seed);
        for (int k = 0; k < kKills; ++k) {
            Desk killed;
            if (work == QLatin1String("opening")) {
                QVERIFY2(killed.launch(killedTarget, &error), qPrintable(error));
            } else {
                QVERIFY2(killed.start(killedTarget, &error), qPrintable(error));
                if (work == QLatin1String("booking"))
                    killed.send(QStringLiteral("LOOP %1 %2 %3 %4")
                                    .arg(m_logs.filePath(QStringLiteral("killed.log")), stop)
                                    .arg(killedPupil)
                                    .arg(joined(killedCopies)));
                else if (work == QLatin1String("quick lending"))
                    killed.send(QStringLiteral("Q %1 %2").arg(quickTitles.at(k)).arg(kQuickClass));
                else
                    killed.send(QStringLiteral("P"));
            }
            QThread::msleep(moments.bounded(kKillWindowMs + 1));
            const qint64 killedAt = QDateTime::currentMSecsSinceEpoch();
            // every other one ends as a crash does
            killed.kill(k % 2 == 0 ? SIGKILL : SIGABRT);
            kills << killedAt;
            QVERIFY2(eachBooksAgain(bookers, killedAt, &error),
                     qPrintable(QStringLiteral("kill %1: ").arg(k + 1) + error));
        }

        QFile(stop).open(QIODevice::WriteOnly);
        for (Booker &b : bookers) {
            QVERIFY2(b.desk->answer().startsWith(QLatin1String("done ")), "a booking process did not end its loop");
            QVERIFY2(b.desk->finish(&error), qPrintable(error));
        }

        // no booking waited long; every booking reported is in the lending log
        QHash<int, int> lentMinusReturned;
        qint64 longest = 0;
        int booked = 0;
        QStringList slow;
        for (const Booker &b : bookers) {
            for (const Logged &l : readLog(b.log)) {
                longest = qMax(longest, l.took);
                if (l.took >= kLongestBookingMs) {
                    // the kills before it, in ms before its begin
                    QStringList before;
                    for (qint64 k : std::as_const(kills)) {
                        if (k <= l.began + l.took && k >= l.began - 30000)
                            before << QString::number(l.began - k);
                    }
                    slow << QStringLiteral("pupil %1 copy %2 at %5: %3 ms, kills %4 ms before")
                                .arg(b.pupil)
                                .arg(l.copy)
                                .arg(l.took)
                                .arg(before.join(u','))
                                .arg(l.began);
                }
                if (!l.booked())
                    continue;
                ++booked;
                lentMinusReturned[l.copy] += l.kind == u'A' ? 1 : -1;
                FbQuery row(db(), QStringLiteral("SELECT ExemplarID, BenutzerID FROM Ausleihe WHERE ID=:id"));
                row.setParam(QStringLiteral("id"), l.logID);
                row.open();
                QVERIFY2(!row.eof(), qPrintable(QStringLiteral("booking %1 of copy %2 is not in the lending log")
                                                    .arg(l.logID)
                                                    .arg(l.copy)));
                QCOMPARE(row.value(QStringLiteral("ExemplarID")).toInt(), l.copy);
                QCOMPARE(row.value(QStringLiteral("BenutzerID")).toInt(), b.pupil);
            }
        }
        qInfo("%d bookings, the longest took %lld ms", booked, longest);
        QVERIFY2(slow.isEmpty(), qPrintable(slow.join(u'\n')));
        // every copy of the booking processes is lent exactly when it was lent more often than
        // taken back
        for (const Booker &b : bookers) {
            for (int copy : b.copies) {
                const QString status =
                    db().selectValue(QStringLiteral("SELECT Status FROM Bestand WHERE ID=:id"), {{QStringLiteral("id"), copy}})
                        .toString();
                const int balance = lentMinusReturned.value(copy);
                QVERIFY2(balance == 0 || balance == 1, qPrintable(QStringLiteral("copy %1").arg(copy)));
                QCOMPARE(status == QLatin1String("L"), balance == 1);
            }
        }
        if (work == QLatin1String("promotion")) {
            // the copy as the program meets it next: opened (which collects what the killed
            // promotions left) and closed again
            Desk next;
            QVERIFY2(next.start(killedTarget, &error), qPrintable(error));
            QVERIFY2(next.finish(&error), qPrintable(error));
            const QStringList errors =
                kxfbtest::ValidationErrors(TdmData::DatabaseFile(QDir(target.dataDir).filePath(kCopySchool)));
            QVERIFY2(errors.isEmpty(), qPrintable(errors.join(u'\n')));
        }
    }
};

int main(int argc, char **argv)
{
    kxdesktest::SetDeskCommands(deskCommand);
    if (kxdesktest::IsDeskCall(argc, argv))
        return kxdesktest::DeskMain(argc, argv);
    QCoreApplication app(argc, argv);
    TestKilledProcesses test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_killedprocesses.moc"
