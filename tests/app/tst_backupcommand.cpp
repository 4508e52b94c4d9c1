// "Daten&sicherung..." in the started program: the main window closes the open school and
// shows the backup dialog registered at start-up, whose " Sichern" writes the archive with the
// program's own name prefix and backup code into the data folder's "Backup"; the archive brings
// the school back after its data was lost.

#include "app/fmain.h"
#include "domain/backup/zipbackup.h"
#include "domain/data.h"
#include "ui/fQVDBBackup.h"
#include "base/qvfile.h"
#include "domain/qvprog.h"
#include "support/dialogscript.h"
#include "support/testsupport.h"
#include "support_app.h"
#include "support_dm.h"

#include <QtCore/QTemporaryDir>
#include <QtGui/QAction>
#include <QtTest/QTest>
#include <QtWidgets/QPushButton>

#include <zip.h>

class TestBackupCommand : public QObject
{
    Q_OBJECT

    QTemporaryDir m_home;
    QTemporaryDir m_prog;

private slots:
    void initTestCase()
    {
        QVERIFY(m_home.isValid() && m_prog.isValid());
        kxdmtest::QuietPlatformWarnings();
        kxtest::redirectHome(m_home.path());
    }

    void backupOfTheOpenSchoolInTheStartedProgram()
    {
        const auto ctx = kxapptest::StartProgram(m_prog.path());
        QVERIFY(ctx);
        QVERIFY(dmData && dmData->Hooks.BackupDialog);
        {
            QStringList choice;
            QVERIFY2(kxapptest::ChooseOnlySchool(*ctx, &choice), qPrintable(choice.join(u'\n')));
        }
        const QString school = ProgEnv->FAFileName;
        const QString dbFile = TdmData::DatabaseFile(IncludeSlash(ProgEnv->DataDir()) + school);
        const int pupils = dmData->DataBase().selectValue(QStringLiteral("SELECT COUNT(*) FROM BENUTZER")).toInt();
        QVERIFY(pupils > 0);

        QString archive;
        QStringList pages;
        bool stillOpen = true;
        {
            kxtest::DialogScript script;
            script
                .then([&](QWidget *w) {
                    auto *dialog = qobject_cast<TfrmQVDBBackup *>(w);
                    if (!dialog) {
                        qobject_cast<QDialog *>(w)->reject();
                        return;
                    }
                    stillOpen = dmData->DataBase().isConnected();
                    for (int p = 0; p < 5; ++p)
                        if (dialog->pageVisible(TQVDBBackupPages::Page(p)))
                            pages << QString::number(p);
                    pages << QStringLiteral("current %1").arg(int(dialog->currentPage()));
                    dialog->AskSaveFile = [](QWidget *, const QString &, const QString &start,
                                             const QString &, const QString &) { return start; };
                    // the backup runs from a later event, so that the script answers its report
                    QTimer::singleShot(0, dialog, [&archive, dialog] {
                        dialog->ManualBackup();
                        archive = dialog->lastBackupFile();
                        dialog->findChild<QPushButton *>(QStringLiteral("btSchliessen"))->click();
                    });
                })
                .press(QStringLiteral("OK"));
            ctx->MainWindow()->findChild<QAction *>(QStringLiteral("acBackup"))->trigger();
            QCOMPARE(script.count(), 2);
            QVERIFY2(script.find(QStringLiteral("Datensicherung durchgeführt")) == 1,
                     qPrintable(script.text(1)));
        }
        QVERIFY(!stillOpen);
        QCOMPARE(pages, (QStringList{QStringLiteral("0"), QStringLiteral("1"), QStringLiteral("2"),
                                     QStringLiteral("4"), QStringLiteral("current 0")}));
        QVERIFY(!archive.isEmpty());
        QCOMPARE(QFileInfo(archive).absolutePath() + u'/', IncludeSlash(ProgEnv->DataDir()) + QStringLiteral("Backup/"));
        QVERIFY2(QFileInfo(archive).fileName().startsWith(QStringLiteral("KOX_") + school + u'_'), qPrintable(archive));
        const TQVZipBackupInfo info = TQVZipBackup::Inspect(archive);
        QCOMPARE(info.comment, QByteArray("qvs_lernmittel"));
        QCOMPARE(info.schoolName, school);

        // the pupils' names are lost; the archive brings them back
        {
            kx::db::FbConnection db(QStringLiteral("Test"), QStringLiteral("Test"));
            db.attachLocal(dbFile);
            db.execute(QStringLiteral("UPDATE BENUTZER SET NAME = 'verloren'"));
        }
        const TQVRestoreOutcome r = TQVZipBackup::Restore(archive, ProgEnv->DataDir(), "qvs_lernmittel");
        QVERIFY2(r.status == TQVRestoreStatus::Done, qPrintable(r.error));
        kx::db::FbConnection db(QStringLiteral("Test"), QStringLiteral("Test"));
        db.attachLocal(dbFile);
        QCOMPARE(db.selectValue(QStringLiteral("SELECT COUNT(*) FROM BENUTZER")).toInt(), pupils);
        QCOMPARE(db.selectValue(QStringLiteral("SELECT COUNT(*) FROM BENUTZER WHERE NAME = 'verloren'")).toInt(), 0);
    }
};

QTEST_MAIN(TestBackupCommand)
#include "tst_backupcommand.moc"
