// "Daten&sicherung..." in the started program: the main window closes the open school and
// shows the backup dialog registered at start-up, whose " Sichern" writes the archive with the
// program's own name prefix and backup code into the data folder's "Backup"; the archive brings
// the school back after its data was lost. Every page of the dialog is reached by clicking its
// tab, with and without a school open, and a page change takes the data-folder choice. The
// closing backup at the program's end goes into the same folder; both backups are no more open
// than the school's database (another local user of the machine cannot read them).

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
#include <QtWidgets/QListWidget>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QRadioButton>
#include <QtWidgets/QTabBar>
#include <QtWidgets/QTabWidget>

#include <zip.h>

#include <sys/stat.h>

namespace {

const char *const kPageNames[] = {"Sichern", "Wiederherstellen", "Reparieren", "Kennwort", "Speichern"};

// Clicks the tab of the page as a user does; what the dialog shows then: the current page's
// name, or what went wrong.
QString clickTab(TfrmQVDBBackup *dialog, TQVDBBackupPages::Page page)
{
    QTabBar *bar = dialog->findChild<QTabWidget *>(QStringLiteral("pcBackup"))->tabBar();
    if (!bar->isTabVisible(page))
        return QStringLiteral("%1 nicht sichtbar").arg(QLatin1String(kPageNames[page]));
    QTest::mouseClick(bar, Qt::LeftButton, Qt::NoModifier, bar->tabRect(page).center());
    return QLatin1String(kPageNames[dialog->currentPage()]);
}

// Clicks a radio button on its indicator.
void clickRadio(TfrmQVDBBackup *dialog, const char *name)
{
    auto *button = dialog->findChild<QRadioButton *>(QLatin1String(name));
    QTest::mouseClick(button, Qt::LeftButton, Qt::NoModifier, QPoint(6, button->height() / 2));
}

QString visiblePages(const TfrmQVDBBackup *dialog)
{
    QStringList pages;
    for (int p = 0; p < 5; ++p)
        if (dialog->pageVisible(TQVDBBackupPages::Page(p)))
            pages << QLatin1String(kPageNames[p]);
    return pages.join(u' ');
}

// A backup is no more open than the school's database (0660, the engine's): the owner's and the
// group's. Where the test runs as root, another local user of the machine (not of the
// database's group) cannot read it although every folder on the way is open to him.
bool noMoreOpenThanTheSchool(const QString &backup, const QString &dbFile)
{
    struct stat st = {};
    struct stat db = {};
    if (::stat(QFile::encodeName(backup).constData(), &st) != 0 || ::stat(QFile::encodeName(dbFile).constData(), &db) != 0) {
        qWarning() << "no such file:" << backup << dbFile;
        return false;
    }
    if ((st.st_mode & 0007) != 0 || (st.st_mode & ~db.st_mode & 0777 & ~0700) != 0) {
        qWarning("%s is %o, the school's database %o", qPrintable(backup), st.st_mode & 07777, db.st_mode & 07777);
        return false;
    }
    if (!kxtest::OtherUsers::available())
        return true; // nobody else to ask
    QString said;
    if (!kxtest::openFoldersToOthers(QFileInfo(backup).absolutePath()) ||
        kxtest::readableBy(kxtest::OtherUsers::stranger, {}, backup, &said) || !said.contains(QLatin1String("Permission denied"))) {
        qWarning() << "another user could read" << backup << said;
        return false;
    }
    return true;
}

} // namespace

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
                        QTest::mouseClick(dialog->findChild<QPushButton *>(QStringLiteral("btSichern")),
                                          Qt::LeftButton);
                        archive = dialog->lastBackupFile();
                        QTest::mouseClick(dialog->findChild<QPushButton *>(QStringLiteral("btSchliessen")),
                                          Qt::LeftButton);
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
                                     QStringLiteral("3"), QStringLiteral("4"), QStringLiteral("current 0")}));
        QVERIFY(!archive.isEmpty());
        QCOMPARE(QFileInfo(archive).absolutePath() + u'/', IncludeSlash(ProgEnv->DataDir()) + QStringLiteral("Backup/"));
        QVERIFY2(QFileInfo(archive).fileName().startsWith(QStringLiteral("KOX_") + school + u'_'), qPrintable(archive));
        const TQVZipBackupInfo info = TQVZipBackup::Inspect(archive);
        QCOMPARE(info.comment, QByteArray("qvs_lernmittel"));
        QCOMPARE(info.schoolName, school);
        QVERIFY(noMoreOpenThanTheSchool(archive, dbFile));

        // the pupils' names are lost; the archive brings them back
        {
            kx::db::FbConnection db(QStringLiteral("Test"), QStringLiteral("Test"));
            db.attachLocal(dbFile);
            db.execute(QStringLiteral("UPDATE BENUTZER SET NAME = 'verloren'"));
        }
        const TQVRestoreOutcome r = TQVZipBackup::Restore(archive, ProgEnv->DataDir(), "qvs_lernmittel");
        QVERIFY2(r.status == TQVRestoreStatus::Done, qPrintable(r.error));
        {
            kx::db::FbConnection db(QStringLiteral("Test"), QStringLiteral("Test"));
            db.attachLocal(dbFile);
            QCOMPARE(db.selectValue(QStringLiteral("SELECT COUNT(*) FROM BENUTZER")).toInt(), pupils);
            QCOMPARE(db.selectValue(QStringLiteral("SELECT COUNT(*) FROM BENUTZER WHERE NAME = 'verloren'")).toInt(), 0);
        }

        // the closing backup at the program's end, with the automatic backup switched on: into
        // the same folder, no more open than the school either
        {
            QStringList choice;
            QVERIFY2(kxapptest::ChooseOnlySchool(*ctx, &choice), qPrintable(choice.join(u'\n')));
        }
        ProgEnv->AutoBackup = true;
        const QString backupFolder = QFileInfo(archive).absolutePath();
        QFile::remove(archive);
        {
            kxtest::DialogScript script;
            script
                .then([](QWidget *w) {
                    auto *save = w->findChild<QPushButton *>(QStringLiteral("btSichern"));
                    if (!save) {
                        qobject_cast<QDialog *>(w)->reject();
                        return;
                    }
                    QTimer::singleShot(0, save, &QPushButton::click);
                })
                .press(QStringLiteral("OK"));
            QVERIFY(ctx->MainWindow()->close());
            QVERIFY2(script.count() == 2 && script.find(QStringLiteral("Datensicherung durchgeführt")) == 1,
                     qPrintable(script.texts().join(QStringLiteral("\n---\n"))));
        }
        const QStringList closing = QDir(backupFolder).entryList({QStringLiteral("KOX_*.zip")}, QDir::Files);
        QCOMPARE(closing.size(), 1);
        QCOMPARE(TQVZipBackup::Inspect(backupFolder + u'/' + closing.first()).schoolName, school);
        QVERIFY(noMoreOpenThanTheSchool(backupFolder + u'/' + closing.first(), dbFile));
    }

    // Each tab stays on its page when clicked, with the school open and without one; entering
    // "Reparieren" lists the data folder's schools anew, and a page change takes the data-folder
    // choice of "Speichern" (the pages follow it).
    void everyPageIsReachedByItsTab()
    {
        const auto ctx = kxapptest::StartProgram(m_prog.path());
        QVERIFY(ctx);
        {
            QStringList choice;
            QVERIFY2(kxapptest::ChooseOnlySchool(*ctx, &choice), qPrintable(choice.join(u'\n')));
        }
        const QString school = ProgEnv->FAFileName;
        const QString dataDir = IncludeSlash(ProgEnv->DataDir());
        using P = TQVDBBackupPages;
        QStringList seen;
        auto run = [&](const std::function<void(TfrmQVDBBackup *)> &steps) {
            kxtest::DialogScript script;
            script.then([&](QWidget *w) {
                auto *dialog = qobject_cast<TfrmQVDBBackup *>(w);
                if (!dialog) {
                    qobject_cast<QDialog *>(w)->reject();
                    return;
                }
                steps(dialog);
                QTest::mouseClick(dialog->findChild<QPushButton *>(QStringLiteral("btSchliessen")), Qt::LeftButton);
            });
            ctx->MainWindow()->findChild<QAction *>(QStringLiteral("acBackup"))->trigger();
            QCOMPARE(script.count(), 1);
        };

        run([&](TfrmQVDBBackup *dialog) {
            seen << visiblePages(dialog) << QLatin1String(kPageNames[dialog->currentPage()]);
            for (P::Page page : {P::Wiederherstellen, P::Reparieren, P::Speichern, P::Sichern, P::Reparieren})
                seen << clickTab(dialog, page);
            seen << dialog->listedDatabases().join(u',');
            // a school that appeared meanwhile is listed when "Reparieren" is entered again
            QDir().mkpath(dataDir + QStringLiteral("Neue Schule"));
            seen << clickTab(dialog, P::Speichern) << clickTab(dialog, P::Reparieren)
                 << dialog->listedDatabases().join(u',');
            // the program folder's data folder, taken when the page changes: no school there
            seen << clickTab(dialog, P::Speichern);
            clickRadio(dialog, "rbProgramm");
            seen << clickTab(dialog, P::Reparieren) << dialog->listedDatabases().join(u',') << visiblePages(dialog);
            seen << clickTab(dialog, P::Speichern);
            clickRadio(dialog, "rbStandard");
            seen << clickTab(dialog, P::Wiederherstellen) << visiblePages(dialog);
        });
        QCOMPARE(seen, (QStringList{QStringLiteral("Sichern Wiederherstellen Reparieren Kennwort Speichern"),
                                    QStringLiteral("Sichern"), QStringLiteral("Wiederherstellen"),
                                    QStringLiteral("Reparieren"), QStringLiteral("Speichern"),
                                    QStringLiteral("Sichern"), QStringLiteral("Reparieren"), school,
                                    QStringLiteral("Speichern"), QStringLiteral("Reparieren"),
                                    school + QStringLiteral(",Neue Schule"),
                                    QStringLiteral("Speichern"), QStringLiteral("Reparieren"), QString(),
                                    QStringLiteral("Wiederherstellen Reparieren Speichern"),
                                    QStringLiteral("Speichern"), QStringLiteral("Wiederherstellen"),
                                    QStringLiteral("Sichern Wiederherstellen Reparieren Kennwort Speichern")}));
        QCOMPARE(IncludeSlash(ProgEnv->DataDir()), dataDir);

        // the school was closed for the dialog: the next call has none
        QVERIFY(ProgEnv->FAFileName.isEmpty());
        seen.clear();
        run([&](TfrmQVDBBackup *dialog) {
            seen << visiblePages(dialog) << QLatin1String(kPageNames[dialog->currentPage()]);
            for (P::Page page : {P::Reparieren, P::Speichern, P::Wiederherstellen, P::Speichern})
                seen << clickTab(dialog, page);
        });
        QCOMPARE(seen, (QStringList{QStringLiteral("Wiederherstellen Reparieren Speichern"),
                                    QStringLiteral("Wiederherstellen"), QStringLiteral("Reparieren"),
                                    QStringLiteral("Speichern"), QStringLiteral("Wiederherstellen"),
                                    QStringLiteral("Speichern")}));
        QDir(dataDir + QStringLiteral("Neue Schule")).removeRecursively();
    }
};

QTEST_MAIN(TestBackupCommand)
#include "tst_backupcommand.moc"
