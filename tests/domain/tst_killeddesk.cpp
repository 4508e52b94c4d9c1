// A desk killed while it holds the engine's shared memory of the lock folder (the lock table,
// the monitoring data, the user mapping, the trace settings) stalls no other desk: a desk that
// was working goes on, a new desk opens the school, a desk through the share tool's server books,
// and the program reads the school, all within the usual waits; the database validates clean.
// The killed desk holds the memory's mutex when it is killed, as a desk killed in the middle of
// a lock request does (the engine's mutexes are not robust, so the system never frees them).

#include "domain/data.h"
#include "domain/lending/lendingbookings.h"
#include "firebird/fbconnection.h"
#include "firebird/fbengine.h"
#include "support_desks.h"
#include "support_dm.h"
#include "support_rows.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtTest/QTest>

#include <fcntl.h>
#include <pthread.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstring>

using namespace kx::db;
using kxdesktest::Desk;

namespace {

const QString kSchool = QStringLiteral("Abgebrochen");
const QString kAlias = QStringLiteral("abgebrochen");
const QString kServerPassword = QStringLiteral("Killed-Desk-5");

FbConnection &db()
{
    return dmData->DataBase();
}

// "H <file name prefix>": takes the mutex in the header of every engine file of the lock folder
// whose name begins so, and keeps it (and the mapping) until the desk ends -> "held <count>".
QString hold(const QString &line)
{
    if (line.section(u' ', 0, 0) != QLatin1String("H"))
        return QString(); // not ours
    const QString prefix = line.section(u' ', 1, 1);
    const QDir dir(FbEngine::lockDir());
    int held = 0;
    for (const QString &name : dir.entryList({prefix + u'*'}, QDir::Files)) {
        const int fd = ::open(QFile::encodeName(dir.filePath(name)).constData(), O_RDWR | O_CLOEXEC);
        if (fd < 0)
            continue;
        void *mapped = ::mmap(nullptr, 4096, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
        ::close(fd);
        if (mapped == MAP_FAILED)
            continue;
        // the engine's header: three 16-bit words and a time stamp, then the mutex
        auto *mutex = reinterpret_cast<pthread_mutex_t *>(static_cast<char *>(mapped) + 16);
        if (::pthread_mutex_lock(mutex) == 0)
            ++held;
    }
    return QStringLiteral("held %1").arg(held);
}

} // namespace

class TestKilledDesk : public QObject
{
    Q_OBJECT

    kxdesktest::RaceSchool m_school{kSchool, kAlias, kServerPassword};
    int m_series = 0;

private slots:
    void initTestCase()
    {
        kxdmtest::QuietPlatformWarnings();
        QVERIFY(m_school.open());
        QVERIFY2(m_school.serverError().isEmpty(), qPrintable(m_school.serverError()));
    }

    void cleanupTestCase()
    {
        const QString errors = m_school.close();
        QVERIFY2(errors.isEmpty(), qPrintable(errors));
    }

    void otherDesksGoOn_data()
    {
        QTest::addColumn<QString>("files");
        QTest::newRow("lock table") << QStringLiteral("fb_lock_");
        QTest::newRow("monitoring") << QStringLiteral("fb12_monitor_");
        QTest::newRow("user mapping") << QStringLiteral("fb_user_mapping");
        QTest::newRow("trace settings") << QStringLiteral("fb12_trace");
    }
    void otherDesksGoOn()
    {
        QFETCH(QString, files);
        const int series = ++m_series;
        const int title = kxrows::title(QStringLiteral("Chemie %1").arg(series)).insert(db());
        QList<int> pupils, copies;
        for (int i = 0; i < 3; ++i) {
            pupils << kxrows::pupil(QStringLiteral("Schülerin %1-%2").arg(series).arg(i)).insert(db());
            copies << kxrows::copy(title, QStringLiteral("V")).insert(db());
        }
        const QString booked = QString::number(int(BookingOutcome::Booked));

        Desk working, killed;
        QString error;
        QVERIFY2(working.start(m_school.target(false), &error), qPrintable(error));
        QVERIFY2(killed.start(m_school.target(false), &error), qPrintable(error));
        killed.send(QStringLiteral("H ") + files);
        const QString held = killed.answer();
        QVERIFY2(held.startsWith(QLatin1String("held ")) && held.mid(5).toInt() > 0, qPrintable(held));
        killed.kill();

        working.send(QStringLiteral("L %1 %2").arg(copies.at(0)).arg(pupils.at(0)));
        QCOMPARE(working.answer(), booked);
        Desk fresh, remote;
        QVERIFY2(fresh.start(m_school.target(false), &error), qPrintable(error));
        fresh.send(QStringLiteral("L %1 %2").arg(copies.at(1)).arg(pupils.at(1)));
        QCOMPARE(fresh.answer(), booked);
        QVERIFY2(remote.start(m_school.target(true), &error), qPrintable(error));
        remote.send(QStringLiteral("L %1 %2").arg(copies.at(2)).arg(pupils.at(2)));
        QCOMPARE(remote.answer(), booked);
        for (Desk *d : {&working, &fresh, &remote})
            QVERIFY2(d->finish(&error), qPrintable(error));

        QCOMPARE(db().selectValue(QStringLiteral("SELECT COUNT(*) FROM Bestand WHERE TitelID=:t AND Status='L'"),
                                  {{QStringLiteral("t"), title}})
                     .toInt(),
                 3);
    }
};

int main(int argc, char **argv)
{
    kxdesktest::SetDeskCommands(hold);
    if (kxdesktest::IsDeskCall(argc, argv))
        return kxdesktest::DeskMain(argc, argv);
    QCoreApplication app(argc, argv);
    TestKilledDesk test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_killeddesk.moc"
