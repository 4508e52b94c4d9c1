// A school whose database file is damaged (one row of the pupils' table broken in the raw file,
// as a program killed in the middle of a bulk change can leave it): the opening says so in
// German, names the data that cannot be read and the school's last ZIP backup with its date and
// what a restore would lose, and on the user's choice restores it (the damaged file kept aside)
// and opens the school from it (with the damaged file's owner, group and permissions); without
// a backup it says so and what the office can do. The repair removes no rows and says so,
// pointing to the backup; the process still opens other schools afterwards.

#include "domain/backup/backuprules.h"
#include "domain/backup/zipbackup.h"
#include "domain/data.h"
#include "domain/qvprog.h"
#include "firebird/fbconnection.h"
#include "firebird/fberror.h"
#include "firebird/schema.h"
#include "support_damage.h"
#include "support_dm.h"
#include "support_prompts.h"
#include "support_rows.h"
#include "support/testsupport.h"

#include <QtCore/QCryptographicHash>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QScopeGuard>
#include <QtTest/QTest>

#include <sys/stat.h>
#include <unistd.h>

using kxdmtest::Globals;

namespace {

const QString kSchool = QStringLiteral("Kaputt");
const QString kHeading = QStringLiteral("Die Datenbankdatei der Schule ist beschädigt");

QByteArray fileHash(const QString &file)
{
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    QCryptographicHash h(QCryptographicHash::Sha256);
    h.addData(&f);
    return h.result();
}

int pupils()
{
    return dmData->DataBase().selectValue(QStringLiteral("SELECT COUNT(*) FROM BENUTZER")).toInt();
}

} // namespace

class TestDamagedSchool : public QObject
{
    Q_OBJECT

    std::unique_ptr<Globals> m_globals;

    QString schoolDir() const { return m_globals->schoolDir(kSchool); }
    QString databaseFile() const { return TdmData::DatabaseFile(schoolDir()); }
    QString backupFolder() const { return m_globals->dataDir() + QStringLiteral("Backup/"); }

    // The school with three pupils, optionally a ZIP backup of it made at `when` (its name
    // carries that time), then two pupils more, closed, and a row of its pupils broken.
    QString makeDamagedSchool(bool withBackup, const QDateTime &when)
    {
        QString archive;
        if (!Globals::openLocal(kSchool))
            return QString();
        for (int i = 0; i < 3; ++i)
            kxrows::pupil(QStringLiteral("Vorher %1").arg(i)).insert(dmData->DataBase());
        if (withBackup) {
            QDir().mkpath(backupFolder());
            archive = backupFolder() + TQVZipBackup::ArchiveFileName(ProgEnv->PBackupProgCode, kSchool, when);
            const TQVBackupOutcome out =
                TQVZipBackup::Write(m_globals->dataDir(), kSchool, archive, TQVZipBackup::ManualExtensions(),
                                    ProgEnv->PBackupCode.toLatin1());
            if (out.status != TQVBackupStatus::Done)
                return QString();
        }
        for (int i = 0; i < 2; ++i)
            kxrows::pupil(QStringLiteral("Nachher %1").arg(i)).insert(dmData->DataBase());
        dmData->DBClose();
        QString error;
        if (!kxfbtest::BreakFirstRowOfTable(databaseFile(), QStringLiteral("BENUTZER"), &error))
            qWarning("%s", qPrintable(error));
        return withBackup ? archive : QStringLiteral("-");
    }

    QStringList keptFiles() const
    {
        return QDir(schoolDir()).entryList({QStringLiteral("schule.fdb.beschaedigt-*")}, QDir::Files);
    }

private slots:
    void init()
    {
        m_globals = std::make_unique<Globals>();
        QVERIFY(m_globals->isValid());
        QVERIFY(Globals::openLocal(QStringLiteral("Andere")));
        dmData->DBClose();
    }

    void cleanup()
    {
        dmData->DBClose();
        m_globals.reset();
    }

    void openingADamagedSchoolOffersItsLastBackup_data()
    {
        QTest::addColumn<bool>("withBackup");
        QTest::addColumn<int>("choice"); // 1 restore, 2 leave the school closed
        QTest::newRow("backup restored") << true << 1;
        QTest::newRow("backup declined") << true << 2;
        QTest::newRow("no backup") << false << 0;
    }
    void openingADamagedSchoolOffersItsLastBackup()
    {
        QFETCH(bool, withBackup);
        QFETCH(int, choice);
        const QDateTime when(QDate(2026, 12, 1), QTime(14, 30));
        const QString archive = makeDamagedSchool(withBackup, when);
        QVERIFY(!archive.isEmpty());
        const QByteArray damaged = fileHash(databaseFile());

        kxtest::RecordingPrompts prompts;
        if (choice == 1)
            prompts.choose(1).choose(1); // the offer, then the restore's own question
        else if (choice == 2)
            prompts.choose(2);
        ProgEnv->FAFileName = kSchool;
        const bool opened = dmData->DBOpen();

        const kxtest::Shown *offer = prompts.find(kHeading);
        QVERIFY2(offer, qPrintable(prompts.dump()));
        // the cause in the office's words, the engine's text only as the marked last line
        QVERIFY2(offer->text.contains(QStringLiteral("Die Schule <b>Kaputt</b> kann nicht geöffnet werden")),
                 qPrintable(offer->text));
        QVERIFY2(offer->text.contains(QStringLiteral("die Schülerdaten (Tabelle BENUTZER)")), qPrintable(offer->text));
        QVERIFY2(offer->text.contains(QStringLiteral("<small>Meldung der Datenbank (335544333)")),
                 qPrintable(offer->text));
        if (withBackup) {
            QCOMPARE(offer->kind, QStringLiteral("Q"));
            QVERIFY2(offer->text.contains(QFileInfo(archive).fileName()), qPrintable(offer->text));
            QVERIFY2(offer->text.contains(QStringLiteral("gehen alle Änderungen verloren, die seit dem 01.12.2026, "
                                                         "14:30 Uhr gemacht wurden")),
                     qPrintable(offer->text));
        } else {
            QCOMPARE(offer->kind, QStringLiteral("E"));
            QVERIFY2(offer->text.contains(QStringLiteral("keine Datensicherung gefunden")), qPrintable(offer->text));
            QVERIFY2(offer->text.contains(QStringLiteral("Kundenbetreuung")), qPrintable(offer->text));
        }
        QCOMPARE(prompts.pendingAnswers(), 0);

        if (choice == 1) {
            QVERIFY2(opened, qPrintable(prompts.dump()));
            QVERIFY(prompts.find(QStringLiteral("Datenbank aus Sicherungsdatei wiederherstellen?")));
            QVERIFY(prompts.find(QStringLiteral("Wiederherstellung ausgeführt")));
            QCOMPARE(dmData->State().name, kSchool);
            QCOMPARE(pupils(), 3); // the backup's rows: the two added later are lost, as told
            QCOMPARE(dmData->tbBenutzer->recordCount(), 3);
            // the damaged file is kept, whole, under a name that says so
            const QStringList kept = keptFiles();
            QCOMPARE(kept.size(), 1);
            QCOMPARE(fileHash(QDir(schoolDir()).filePath(kept.first())), damaged);
        } else {
            QVERIFY(!opened);
            QVERIFY(!dmData->State().open);
            QCOMPARE(fileHash(databaseFile()), damaged); // neither deleted nor overwritten
            QVERIFY(keptFiles().isEmpty());
        }
        // the process still opens another school
        dmData->DBClose();
        QVERIFY(Globals::openLocal(QStringLiteral("Andere")));
    }

    // The restored school takes the damaged file's place, as any restore over a school does: it
    // gets the damaged file's owner (where the test may give it), group and permissions, not
    // what a new school gets, so that the other members of a group that shares the school still
    // open it.
    void restoredSchoolKeepsOwnerGroupAndModeOfTheDamagedFile_data()
    {
        QTest::addColumn<bool>("otherOwner");
        QTest::addColumn<bool>("sharedGroup");
        QTest::addColumn<int>("mode");
        QTest::newRow("own group, 0660") << false << false << 0660;
        QTest::newRow("shared group, 0660") << false << true << 0660;
        QTest::newRow("another owner, shared group, 0640") << true << true << 0640;
    }
    void restoredSchoolKeepsOwnerGroupAndModeOfTheDamagedFile()
    {
        QFETCH(bool, otherOwner);
        QFETCH(bool, sharedGroup);
        QFETCH(int, mode);
        if ((otherOwner || sharedGroup) && !kxtest::OtherUsers::available())
            QSKIP(kxtest::OtherUsers::skipReason);
        // the usual mask, under which a new school's file would be 0640
        const mode_t mask = ::umask(022);
        const auto restoreMask = qScopeGuard([mask] { ::umask(mask); });
        QVERIFY(!makeDamagedSchool(true, QDateTime(QDate(2026, 12, 1), QTime(14, 30))).isEmpty());
        const uid_t owner = otherOwner ? uid_t(kxtest::OtherUsers::owner) : ::geteuid();
        const gid_t group = sharedGroup ? gid_t(kxtest::OtherUsers::group) : ::getegid();
        const QByteArray file = QFile::encodeName(databaseFile());
        QVERIFY(::chown(file.constData(), owner, group) == 0);
        QVERIFY(::chmod(file.constData(), mode_t(mode)) == 0);

        kxtest::RecordingPrompts prompts;
        prompts.choose(1).choose(1);
        ProgEnv->FAFileName = kSchool;
        QVERIFY2(dmData->DBOpen(), qPrintable(prompts.dump()));
        QVERIFY(prompts.find(QStringLiteral("Wiederherstellung ausgeführt")));
        QCOMPARE(pupils(), 3);
        const QStringList kept = keptFiles();
        QCOMPARE(kept.size(), 1);
        struct stat damaged = {};
        struct stat restored = {};
        QVERIFY(::stat(QFile::encodeName(QDir(schoolDir()).filePath(kept.first())).constData(), &damaged) == 0);
        QVERIFY(::stat(file.constData(), &restored) == 0);
        QCOMPARE(damaged.st_mode & 07777, mode_t(mode));
        QCOMPARE(restored.st_uid, owner);
        QCOMPARE(restored.st_gid, group);
        QCOMPARE(restored.st_mode & 07777, mode_t(mode));
    }

    // A backup written after the damage copies the broken page with it: restored, it cannot be
    // read either, which is said as such (not "no backup"), and it is not offered a second time.
    void aBackupThatIsDamagedTooIsNotOfferedAgain()
    {
        QVERIFY(!makeDamagedSchool(false, {}).isEmpty());
        QVERIFY(QDir().mkpath(backupFolder()));
        const QString archive = backupFolder() + TQVZipBackup::ArchiveFileName(
                                                     ProgEnv->PBackupProgCode, kSchool,
                                                     QDateTime(QDate(2026, 12, 2), QTime(17, 0)));
        QCOMPARE(TQVZipBackup::Write(m_globals->dataDir(), kSchool, archive, TQVZipBackup::ManualExtensions(),
                                     ProgEnv->PBackupCode.toLatin1())
                     .status,
                 TQVBackupStatus::Done);

        kxtest::RecordingPrompts prompts;
        prompts.choose(1).choose(1);
        ProgEnv->FAFileName = kSchool;
        QVERIFY(!dmData->DBOpen());
        QCOMPARE(prompts.headings(), (QStringList{kHeading, QStringLiteral("Datenbank aus Sicherungsdatei wiederherstellen?"),
                                                  QStringLiteral("Wiederherstellung ausgeführt"), kHeading}));
        const kxtest::Shown &again = prompts.shown().last();
        QCOMPARE(again.kind, QStringLiteral("E"));
        QVERIFY2(again.text.contains(QStringLiteral("auch diese kann nicht gelesen werden")), qPrintable(again.text));
        QCOMPARE(keptFiles().size(), 1); // the first damaged file is still there
    }

    void repairOfADamagedSchoolDropsNoRowsAndPointsToTheBackup()
    {
        const QDateTime when(QDate(2026, 11, 20), QTime(8, 5));
        const QString archive = makeDamagedSchool(true, when);
        QVERIFY(!archive.isEmpty());
        kxtest::RecordingPrompts prompts;
        // the steps of the backup dialog's " Reparieren"
        const TQVDBBackupRules::RepairOutcome repaired = TQVDBBackupRules::RunRepair([this](int step) {
            return step < 3 ? dmData->DBRepair(schoolDir()) : dmData->DBOptimize(schoolDir());
        });
        QVERIFY2(!repaired.ok(), qPrintable(prompts.dump()));
        QCOMPARE(repaired.failures,
                 QStringList{QStringLiteral("Schritt 1 von 3 (Reparatur): Die Datenbankdatei ist beschädigt und wurde "
                                            "nicht verändert.")});
        QCOMPARE(TQVDBBackupRules::RepairDoneMessage(kSchool, repaired).heading,
                 QStringLiteral("Datenbankreparatur nicht vollständig"));
        const kxtest::Shown *refusal = prompts.find(QStringLiteral("Datenbankreparatur nicht möglich"));
        QVERIFY2(refusal, qPrintable(prompts.dump()));
        QVERIFY2(refusal->text.contains(QStringLiteral("die Schülerdaten (Tabelle BENUTZER)")), qPrintable(refusal->text));
        QVERIFY2(refusal->text.contains(QStringLiteral("entfernt keine Datensätze")), qPrintable(refusal->text));
        QVERIFY2(refusal->text.contains(QFileInfo(archive).fileName()), qPrintable(refusal->text));
        QVERIFY2(refusal->text.contains(QStringLiteral("20.11.2026, 08:05 Uhr")), qPrintable(refusal->text));
        // one German message, the engine's text only as its marked last line
        QCOMPARE(prompts.headings(), QStringList{QStringLiteral("Datenbankreparatur nicht möglich")});
        QVERIFY2(refusal->text.contains(QStringLiteral("<small>Meldung der Datenbank: ")), qPrintable(refusal->text));

        // and the school still offers its backup, which brings every row of it back
        prompts.clear();
        prompts.choose(1).choose(1);
        ProgEnv->FAFileName = kSchool;
        QVERIFY2(dmData->DBOpen(), qPrintable(prompts.dump()));
        QCOMPARE(pupils(), 3);
    }
};

QTEST_MAIN(TestDamagedSchool)
#include "tst_damagedschool.moc"
