// A disk that runs full, on a small file system of the test's own (a tmpfs it mounts): a
// booking, the exports, a new school, a ZIP backup and an engine backup each say in German that
// the disk is full and which folder, and an export or backup written under the name of an older
// one leaves that one as it was.

#include "base/diskfull.h"
#include "base/money.h"
#include "domain/accounts/dtaexport.h"
#include "domain/backup/zipbackup.h"
#include "domain/data.h"
#include "domain/dataerror.h"
#include "domain/dataexports.h"
#include "domain/lending/lendingbookings.h"
#include "domain/qvprog.h"
#include "firebird/fbconnection.h"
#include "firebird/fberror.h"
#include "firebird/enginebackup.h"
#include "firebird/fbtable.h"
#include "firebird/schoolcreate.h"
#include "pagejournal/pagejournal.h"
#include "support/testsupport.h"
#include "support_dm.h"
#include "support_rows.h"

#include <QtCore/QCryptographicHash>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QRandomGenerator>
#include <QtTest/QTest>

using namespace kx::db;
using kxdmtest::Globals;

namespace {

const QByteArray kCode = QByteArrayLiteral("qvs_lernmittel");

FbConnection &db()
{
    return dmData->DataBase();
}

// A desk lends the copy to the pupil and takes it back again and again until a booking fails (or
// 100,000 rounds): that booking's result, and how many were booked before.
BookingResult bookUntilFailure(int copy, int pupil, int *booked = nullptr)
{
    TQVLendingBookings bookings(db());
    for (int i = 0; i < 100000; ++i) {
        BookingResult r = bookings.Lend(copy, pupil, QDate(2025, 8, 18));
        if (r.booked())
            r = bookings.Return(copy, QDate(2025, 8, 19), QStringLiteral("N"));
        if (!r.booked())
            return r;
        if (booked)
            ++*booked;
    }
    return {};
}

// The names in a folder (hidden ones too), but the disk's filling.
QStringList entriesOf(const QString &folder)
{
    QStringList names = QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    names.removeAll(QStringLiteral("fuellung"));
    return names;
}

} // namespace

class TestDiskFull : public QObject
{
    Q_OBJECT

    std::unique_ptr<Globals> m_g;
    const QString m_school = QStringLiteral("Lindenschule");

private slots:
    void initTestCase()
    {
        kxdmtest::QuietPlatformWarnings();
        m_g = std::make_unique<Globals>();
        QVERIFY(m_g->isValid());
        QVERIFY(Globals::openLocal(m_school));
        for (int i = 0; i < 30; ++i) {
            const int pupil = kxrows::pupil(QStringLiteral("Meier %1").arg(i))
                                  .set(QStringLiteral("Klasse"), QStringLiteral("5a"))
                                  .insert(db());
            kxrows::booking(pupil, QStringLiteral("E"), Money::fromCents(1250), QDate(2024, 9, 2)).insert(db());
        }
        QVERIFY(dmData->DBClose());
    }

    void cleanup()
    {
        dmData->DBClose();
        ProgEnv->FDataDir = m_g->dataDir();
    }

    void cleanupTestCase() { m_g.reset(); }

    // A desk books again and again on a school whose disk is full, until the database needs
    // room it cannot get: the booking fails, nothing of it is written, and the desk's message
    // says that the disk is full, in the school's folder.
    void bookingOnAFullDisk()
    {
        kxtest::SmallDisk disk(32 * 1024 * 1024);
        QVERIFY2(disk.isValid(), qPrintable(disk.error()));
        ProgEnv->FDataDir = disk.path() + QStringLiteral("/");
        QVERIFY(Globals::openLocal(QStringLiteral("Klein")));
        const int title = kxrows::title(QStringLiteral("Atlas")).insert(db());
        const int copy = kxrows::copy(title, QStringLiteral("V")).insert(db());
        const int pupil = kxrows::pupil(QStringLiteral("Berg")).insert(db());
        QVERIFY(disk.fill());
        const BookingResult failed = bookUntilFailure(copy, pupil);
        QVERIFY2(failed.error, "the database never needed more room");
        QCOMPARE(int(failed.outcome), int(BookingOutcome::Failed));
        QCOMPARE(failed.error->kind(), FbErrorKind::DiskFull);
        const QString expected = DiskFullText(disk.path() + QStringLiteral("/Klein"));
        QCOMPARE(FbErrorUserText(*failed.error), expected);
        QVERIFY2(DataErrorContent(*failed.error).startsWith(expected.toHtmlEscaped()),
                 qPrintable(DataErrorContent(*failed.error)));
    }

    // A school opened on a disk with less room than its page journal needs works as it would
    // without one: the journal the opening could not make whole is not left to take the room,
    // and the desk books until the database has taken all of it.
    void openingWithoutRoomForThePageJournal()
    {
        kxtest::SmallDisk disk(32 * 1024 * 1024);
        QVERIFY2(disk.isValid(), qPrintable(disk.error()));
        ProgEnv->FDataDir = disk.path() + QStringLiteral("/");
        QVERIFY(Globals::openLocal(QStringLiteral("Eng")));
        const int title = kxrows::title(QStringLiteral("Atlas")).insert(db());
        const int copy = kxrows::copy(title, QStringLiteral("V")).insert(db());
        const int pupil = kxrows::pupil(QStringLiteral("Berg")).insert(db());
        QVERIFY(dmData->DBClose());
        QVERIFY(disk.fill(600 * 1024));
        QVERIFY(Globals::openLocal(QStringLiteral("Eng")));
        const QString journal = TdmData::DatabaseFile(dmData->DBDir()) + QStringLiteral(KX_PAGEJOURNAL_SUFFIX);
        QVERIFY2(!QFileInfo::exists(journal), "a journal without room was left beside the school");
        int booked = 0;
        const BookingResult failed = bookUntilFailure(copy, pupil, &booked);
        QVERIFY2(failed.error, "the database never needed more room");
        QCOMPARE(failed.error->kind(), FbErrorKind::DiskFull);
        QVERIFY(!QFileInfo::exists(journal));
        // what was free went to the bookings: less than two of the school's pages are left
        QVERIFY2(disk.freeBytes() < 2 * 16384, qPrintable(QStringLiteral("%1 bytes left free after %2 bookings")
                                                              .arg(disk.freeBytes())
                                                              .arg(booked)));
    }

    // Every export into a folder of a full disk, over an older export of the name: the disk
    // without any room, and with room for the first part of the file only (the workbooks are
    // smaller than that part).
    void exportsOnAFullDisk_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<qint64>("room");
        for (const auto &[name, kind] : {std::pair{"pupils as XML", "xml"}, std::pair{"pupils as dBase", "dbf"},
                                         std::pair{"pupils as Excel", "xlsx"}, std::pair{"bookings as Excel", "buchungen"},
                                         std::pair{"titles as Excel", "titel"}, std::pair{"bank collection", "dta"}}) {
            QTest::addRow("%s, no room", name) << QString::fromLatin1(kind) << qint64(0);
            if (QByteArray(kind) != "xlsx" && QByteArray(kind) != "buchungen" && QByteArray(kind) != "titel")
                QTest::addRow("%s, room for a part", name) << QString::fromLatin1(kind) << qint64(6 * 1024);
        }
    }
    void exportsOnAFullDisk()
    {
        QFETCH(QString, kind);
        QFETCH(qint64, room);
        kxtest::SmallDisk disk(4 * 1024 * 1024);
        QVERIFY2(disk.isValid(), qPrintable(disk.error()));
        const QString folder = disk.path() + QStringLiteral("/Export");
        QVERIFY(QDir().mkpath(folder));
        QVERIFY(Globals::openLocal(m_school));
        dmData->tbBenutzer->refresh();
        const QString suffix = kind == QLatin1String("xml") || kind == QLatin1String("dbf") || kind == QLatin1String("dta")
                                   ? kind
                                   : QStringLiteral("xlsx");
        const QString file = folder + QStringLiteral("/ausgabe.") + suffix;
        const auto write = [&](int copies) {
            TExportResult r;
            if (kind == QLatin1String("xml"))
                r = WriteSchuelerXML(db(), *dmData->tbBenutzer, file, QStringLiteral("Kornalis"), QStringLiteral("1"));
            else if (kind == QLatin1String("dbf"))
                r = WriteSchuelerDBF(*dmData->QYAuswahl, file);
            else if (kind == QLatin1String("xlsx"))
                r = WriteSchuelerXLSX(*dmData->QYAuswahl, file, BarcodeKennung());
            else if (kind == QLatin1String("buchungen"))
                r = WriteBuchungenXLSX(*dmData->QYAuswahl, file);
            else if (kind == QLatin1String("titel"))
                r = WriteTitelXLSX(*dmData->tbTitel, file);
            else
                r.ok = WriteDtaFile(file, QByteArray(copies * 1024, 'A'), &r.error);
            return r;
        };
        TExportResult older = write(1);
        QVERIFY2(older.ok, qPrintable(older.error));
        const QByteArray hash = kxtest::fileHash(file);
        QVERIFY(disk.fill(room));

        const TExportResult r = write(64);
        QVERIFY(!r.ok);
        QVERIFY2(r.error.contains(DiskFullText(folder)), qPrintable(r.error));
        QCOMPARE(kxtest::fileHash(file), hash);
        QCOMPARE(entriesOf(folder), QStringList{QFileInfo(file).fileName()}); // nothing half-written beside it
    }

    // A new school in a data folder on a full disk: nothing is left behind.
    void newSchoolOnAFullDisk()
    {
        kxtest::SmallDisk disk(8 * 1024 * 1024);
        QVERIFY2(disk.isValid(), qPrintable(disk.error()));
        QVERIFY(disk.fill(64 * 1024)); // room for the folders, not for the database
        const TQVCreateSchoolResult r = CreateSchoolDatabase(disk.path(), QStringLiteral("Neue Schule"));
        QCOMPARE(int(r.status), int(TQVCreateSchoolStatus::DatabaseFailed));
        QCOMPARE(r.message, DiskFullText(disk.path()));
        QCOMPARE(entriesOf(disk.path()).filter(QStringLiteral("Schule")), QStringList());
        QCOMPARE(entriesOf(disk.path()).filter(QStringLiteral("_Neuanlage")), QStringList());
    }

    // A backup under the name of an older archive on a disk that runs full while it writes:
    // the older archive stays as it was and nothing else is left; with room again the new
    // archive takes its place.
    void backupOverAnOlderArchiveOnAFullDisk()
    {
        kxtest::SmallDisk disk(24 * 1024 * 1024);
        QVERIFY2(disk.isValid(), qPrintable(disk.error()));
        const QString archive = disk.path() + QStringLiteral("/KOX_Lindenschule.zip");
        const auto write = [&] {
            return TQVZipBackup::Write(m_g->dataDir(), m_school, archive, TQVZipBackup::ManualExtensions(), kCode);
        };
        TQVBackupOutcome first = write();
        QCOMPARE(int(first.status), int(TQVBackupStatus::Done));
        const QByteArray older = kxtest::fileHash(archive);
        // the school has grown since: the new archive needs more room than is left
        QFile grown(m_g->schoolDir(m_school) + QStringLiteral("/Dokumente.txt"));
        QVERIFY(grown.open(QIODevice::WriteOnly));
        QByteArray text;
        for (int i = 0; i < 20000; ++i)
            text += QByteArray::number(i * 7919) + " Schulbuch " + QByteArray::number(i) + '\n';
        grown.write(text);
        grown.close();
        QVERIFY(disk.fill(QFileInfo(archive).size() / 2));

        const TQVBackupOutcome full = write();
        QCOMPARE(int(full.status), int(TQVBackupStatus::Failed));
        QCOMPARE(full.error, DiskFullText(archive));
        QCOMPARE(kxtest::fileHash(archive), older);
        QString error;
        QVERIFY2(TQVZipBackup::Test(archive, &error), qPrintable(error));
        QCOMPARE(entriesOf(disk.path()), QStringList{QStringLiteral("KOX_Lindenschule.zip")});

        disk.empty();
        const TQVBackupOutcome again = write();
        QCOMPARE(int(again.status), int(TQVBackupStatus::Done));
        QVERIFY(kxtest::fileHash(archive) != older);
        QVERIFY2(TQVZipBackup::Test(archive, &error), qPrintable(error));
        QCOMPARE(entriesOf(disk.path()), QStringList{QStringLiteral("KOX_Lindenschule.zip")});
        QFile::remove(grown.fileName());
    }

    // The engine backup under the name of an older one on a disk without room for it.
    void engineBackupOverAnOlderOneOnAFullDisk()
    {
        kxtest::SmallDisk disk(4 * 1024 * 1024);
        QVERIFY2(disk.isValid(), qPrintable(disk.error()));
        const QString bkp = disk.path() + QStringLiteral("/KOXA_Lindenschule.bkp");
        const QString fbk = m_g->dataDir() + QStringLiteral("gbak.fbk");
        const auto fbkOf = [&](int bytes) {
            QByteArray data(bytes, Qt::Uninitialized);
            for (char &c : data)
                c = char(QRandomGenerator::global()->generate()); // nothing to compress
            QFile f(fbk);
            return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(data) == bytes;
        };
        TQVEngineBackupInfo info;
        info.description = QStringLiteral("Lindenschule");
        info.created = QDateTime::currentDateTime();
        QString error;
        QVERIFY(fbkOf(64 * 1024));
        QVERIFY2(TQVEngineBackupFile::Write(bkp, fbk, info, QString(), &error), qPrintable(error));
        const QByteArray older = kxtest::fileHash(bkp);
        QVERIFY(fbkOf(2 * 1024 * 1024));
        QVERIFY(disk.fill(512 * 1024));
        QVERIFY(!TQVEngineBackupFile::Write(bkp, fbk, info, QString(), &error));
        QCOMPARE(error, DiskFullText(bkp));
        QCOMPARE(kxtest::fileHash(bkp), older);
        QCOMPARE(entriesOf(disk.path()), QStringList{QStringLiteral("KOXA_Lindenschule.bkp")});
        QFile::remove(fbk);
    }
};

QTEST_GUILESS_MAIN(TestDiskFull)
#include "tst_diskfull.moc"
