// A damaged school met the way the office meets it: the started program, "Schule auswählen",
// a school whose pupils' table cannot be read (a row broken in the raw file). The task dialog
// says so in German with the school's last backup and its date; "Sicherung wiederherstellen"
// and the restore's own question bring the school back from it, and the main window shows it
// with the backup's pupils.

#include "app/fmain.h"
#include "domain/backup/zipbackup.h"
#include "domain/data.h"
#include "domain/qvprog.h"
#include "domain/schoolchoice.h"
#include "domain/serverlogin.h"
#include "firebird/fbtable.h"
#include "support/dialogscript.h"
#include "support/testsupport.h"
#include "support_app.h"
#include "support_damage.h"
#include "support_dm.h"
#include "support_rows.h"

#include <QtCore/QDir>
#include <QtCore/QTemporaryDir>
#include <QtGui/QAction>
#include <QtTest/QTest>

namespace {
const QString kSchool = QStringLiteral("Kaputt");
}

class TestDamagedSchoolWindow : public QObject
{
    Q_OBJECT

    QTemporaryDir m_home;
    QTemporaryDir m_prog;
    std::unique_ptr<TQVAppContext> m_ctx;

private slots:
    void initTestCase()
    {
        m_ctx = kxapptest::StartProgramInOwnHome(m_home, m_prog);
        QVERIFY(m_ctx);
    }

    void cleanupTestCase() { m_ctx.reset(); }

    void damagedSchoolIsRestoredFromItsBackupInTheOpening()
    {
        QString archive;
        {
            kxtest::DialogScript dialogs; // whatever the first opening has to say
            QVERIFY(kxapptest::CreateSchool(kSchool));
            for (const char *name : {"Abel", "Berg", "Cramer"})
                kxrows::pupil(QString::fromLatin1(name)).insert(dmData->DataBase());
            const QString folder = IncludeSlash(ProgEnv->DataDir()) + QStringLiteral("Backup/");
            QVERIFY(QDir().mkpath(folder));
            archive = folder + TQVZipBackup::ArchiveFileName(ProgEnv->PBackupProgCode, kSchool,
                                                             QDateTime(QDate(2026, 12, 3), QTime(9, 15)));
            QCOMPARE(TQVZipBackup::Write(ProgEnv->DataDir(), kSchool, archive, TQVZipBackup::ManualExtensions(),
                                         ProgEnv->PBackupCode.toLatin1())
                         .status,
                     TQVBackupStatus::Done);
            kxrows::pupil(QStringLiteral("Danach")).insert(dmData->DataBase());
            QVERIFY(dmData->DBClose());
        }
        QString error;
        QVERIFY2(kxfbtest::BreakFirstRowOfTable(TdmData::DatabaseFile(IncludeSlash(ProgEnv->DataDir()) + kSchool),
                                                QStringLiteral("BENUTZER"), &error),
                 qPrintable(error));

        dmData->Hooks.SelectDialog = [](const QString &) {
            ApplySchoolChoice(TQVSchoolChoice::local(ProgEnv->DataDir(), kSchool), DBServerLogin);
            return true;
        };
        kxtest::DialogScript dialogs;
        dialogs.press(QStringLiteral("Sicherung wiederherstellen"))
            .press(QStringLiteral("Datenbank wiederherstellen"))
            .press(QStringLiteral("OK"));
        m_ctx->MainWindow()->findChild<QAction *>(QStringLiteral("acDBSelect"))->trigger();
        kxtest::RunQueuedWork();
        QCOMPARE(dialogs.count(), 3);

        const QString offer = dialogs.text(0);
        QVERIFY2(offer.contains(QStringLiteral("Die Datenbankdatei der Schule ist beschädigt")), qPrintable(offer));
        QVERIFY2(offer.contains(QStringLiteral("die Schülerdaten (Tabelle BENUTZER)")), qPrintable(offer));
        QVERIFY2(offer.contains(QFileInfo(archive).fileName()), qPrintable(offer));
        QVERIFY2(offer.contains(QStringLiteral("03.12.2026, 09:15 Uhr")), qPrintable(offer));
        QVERIFY2(dialogs.text(2).contains(QStringLiteral("Wiederherstellung ausgeführt")), qPrintable(dialogs.text(2)));

        QVERIFY(dmData->State().open);
        QCOMPARE(dmData->State().name, kSchool);
        QCOMPARE(dmData->tbBenutzer->recordCount(), 3);
    }
};

QTEST_MAIN(TestDamagedSchoolWindow)
#include "tst_damagedschoolwindow.moc"
