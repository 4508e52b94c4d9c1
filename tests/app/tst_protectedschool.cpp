// A school protected by a database password in the started program: "Datensicherung" ->
// "Sichern" backs it up right after it was opened with its password, and the archive holds the
// school encrypted; "Wiederherstellen" of that archive in a run that was not given the
// password asks for it ("Datenbankkennwort"), again after a wrong one, and a cancelled prompt
// restores nothing.

#include "app/fmain.h"
#include "base/qvfile.h"
#include "domain/backup/zipbackup.h"
#include "domain/data.h"
#include "domain/dbpassword.h"
#include "domain/qvprog.h"
#include "firebird/fbconnection.h"
#include "firebird/fbdbcrypt.h"
#include "support/dialogscript.h"
#include "support/testsupport.h"
#include "support_app.h"
#include "support_dm.h"
#include "ui/fQVDBBackup.h"

#include <QtCore/QTemporaryDir>
#include <QtGui/QAction>
#include <QtTest/QTest>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QTabBar>
#include <QtWidgets/QTabWidget>
#include <QtWidgets/QTreeWidget>

#include <zip.h>

using kx::db::FbConnection;
using kx::db::FbDatabaseCrypt;

namespace {

const QString kPassword = QStringLiteral("Geheim-1");
const QString kName = QStringLiteral("Quittenbaumer");

// The content of one entry of the archive.
QByteArray archiveEntry(const QString &archive, const QString &name)
{
    int err = 0;
    zip_t *za = zip_open(QFile::encodeName(archive).constData(), ZIP_RDONLY, &err);
    if (!za)
        return QByteArray();
    QByteArray data;
    zip_stat_t st;
    zip_stat_init(&st);
    if (zip_stat(za, name.toUtf8().constData(), 0, &st) == 0) {
        if (zip_file_t *f = zip_fopen(za, name.toUtf8().constData(), 0)) {
            data.resize(qsizetype(st.size));
            if (zip_fread(f, data.data(), st.size) != zip_int64_t(st.size))
                data.clear();
            zip_fclose(f);
        }
    }
    zip_discard(za);
    return data;
}

QByteArray fileBytes(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A new run of the program knows no database password yet.
void forgetPasswords()
{
    FbDatabaseCrypt::clearPasswords();
    ProgEnv->Password.clear();
}

// A value of the protected school, read with its password, which is forgotten again.
QVariant protectedValue(const QString &dbFile, const QString &sql)
{
    FbDatabaseCrypt::addPassword(kPassword);
    QVariant v;
    {
        FbConnection db(QStringLiteral("Test"), QStringLiteral("Test"));
        db.attachLocal(dbFile);
        v = db.selectValue(sql);
    }
    FbDatabaseCrypt::removePassword(kPassword);
    return v;
}

} // namespace

class TestProtectedSchool : public QObject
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

    void backupAndRestoreWithThePassword()
    {
        const auto ctx = kxapptest::StartProgramWithOnlySchool(m_prog.path());
        QVERIFY(ctx);
        QVERIFY(FbDatabaseCrypt::isAvailable());
        const QString school = ProgEnv->FAFileName;
        const QString dbFile = TdmData::DatabaseFile(IncludeSlash(ProgEnv->DataDir()) + school);
        const int pupils = dmData->DataBase().selectValue(QStringLiteral("SELECT COUNT(*) FROM BENUTZER")).toInt();
        QVERIFY(pupils > 0);
        dmData->DataBase().execute(
            QStringLiteral("UPDATE BENUTZER SET NAME = '%1' WHERE ID = (SELECT MIN(ID) FROM BENUTZER)").arg(kName));

        // the school gets its password (the school is closed for it)
        {
            kxtest::DialogScript script;
            script.press(QStringLiteral("OK"));
            QVERIFY(DBSetPassword(kPassword, IncludeSlash(ProgEnv->DataDir()) + school));
        }
        QVERIFY(!fileBytes(dbFile).contains(kName.toUtf8()));

        // a new run opens it with its password
        forgetPasswords();
        {
            kxtest::DialogScript script;
            script
                .then([](QWidget *d) {
                    auto *tree = d->findChild<QTreeWidget *>(QStringLiteral("tvLokal"));
                    QVERIFY(tree && tree->topLevelItemCount() == 1);
                    tree->topLevelItem(0)->setSelected(true);
                    d->findChild<QPushButton *>(QStringLiteral("btnOKLokal"))->click();
                })
                .answer(kPassword);
            ctx->MainWindow()->findChild<QPushButton *>(QStringLiteral("btAuswahlSchule"))->click();
            QVERIFY2(ProgEnv->DBOpen, qPrintable(script.texts().join(u'\n')));
            QVERIFY2(script.find(QStringLiteral("Datenbankkennwort")) == 1, qPrintable(script.texts().join(u'\n')));
        }

        // "Sichern" right afterwards: the archive holds the school, encrypted
        QString archive;
        {
            kxtest::DialogScript script;
            script
                .then(kxapptest::SaveZipBackupStep(&archive))
                .press(QStringLiteral("OK"));
            ctx->MainWindow()->findChild<QAction *>(QStringLiteral("acBackup"))->trigger();
            QVERIFY2(script.find(QStringLiteral("Datensicherung durchgeführt")) == 1,
                     qPrintable(script.texts().join(u'\n')));
            QCOMPARE(script.count(), 2);
        }
        QVERIFY(!archive.isEmpty());
        const QByteArray stored = archiveEntry(archive, school + QStringLiteral("/schule.fdb"));
        QVERIFY(stored.size() > 100000);
        QVERIFY(!stored.contains(kName.toUtf8()));

        // the school is changed after the backup
        FbDatabaseCrypt::addPassword(kPassword);
        {
            FbConnection db(QStringLiteral("Test"), QStringLiteral("Test"));
            db.attachLocal(dbFile);
            db.execute(QStringLiteral("UPDATE BENUTZER SET NAME = 'verloren'"));
        }

        // "Wiederherstellen" in a run that does not know the password: it is asked for; a
        // cancelled prompt restores nothing, a wrong password is refused and asked again
        struct Round
        {
            QStringList answers; // typed into the password prompts; empty: "Abbrechen"
            QString outcome;
        };
        const QList<Round> rounds{
            {{QString()}, QStringLiteral("Wiederherstellung abgebrochen")},
            {{QStringLiteral("falsch"), kPassword}, QStringLiteral("Wiederherstellung ausgeführt")},
        };
        for (const Round &round : rounds) {
            forgetPasswords();
            const QByteArray before = fileBytes(dbFile);
            kxtest::DialogScript script;
            script
                .then([&](QWidget *w) {
                    auto *dialog = qobject_cast<TfrmQVDBBackup *>(w);
                    if (!dialog) {
                        qobject_cast<QDialog *>(w)->reject();
                        return;
                    }
                    dialog->AskOpenFile = [&](QWidget *, const QString &, const QString &, const QString &) {
                        return archive;
                    };
                    QTimer::singleShot(0, dialog, [&script, dialog] {
                        const auto busy = script.working(dialog);
                        QTabBar *bar = dialog->findChild<QTabWidget *>(QStringLiteral("pcBackup"))->tabBar();
                        QTest::mouseClick(bar, Qt::LeftButton, Qt::NoModifier,
                                          bar->tabRect(TQVDBBackupPages::Wiederherstellen).center());
                        QTest::mouseClick(dialog->findChild<QPushButton *>(QStringLiteral("btWiederherstellen")),
                                          Qt::LeftButton);
                        QTest::mouseClick(dialog->findChild<QPushButton *>(QStringLiteral("btSchliessen")),
                                          Qt::LeftButton);
                    });
                })
                .press(QStringLiteral("Datenbank wiederherstellen"));
            for (int i = 0; i < round.answers.size(); ++i) {
                if (round.answers.at(i).isEmpty())
                    script.press(QStringLiteral("Abbrechen"));
                else
                    script.answer(round.answers.at(i));
                if (i + 1 < round.answers.size())
                    script.press(QStringLiteral("OK")); // "Kennwort ungültig"
            }
            script.press(QStringLiteral("OK"));
            ctx->MainWindow()->findChild<QAction *>(QStringLiteral("acBackup"))->trigger();
            const QString seen = script.texts().join(QStringLiteral("\n---\n"));
            QVERIFY2(script.find(QStringLiteral("Datenbankkennwort")) == 2, qPrintable(seen));
            QVERIFY2(script.find(round.outcome) == script.count() - 1, qPrintable(seen));
            if (round.answers.size() > 1)
                QVERIFY2(script.find(QStringLiteral("Kennwort ungültig")) == 3, qPrintable(seen));
            QVERIFY2(!seen.contains(QStringLiteral("crypt")), qPrintable(seen));
            if (round.outcome == QStringLiteral("Wiederherstellung abgebrochen"))
                QCOMPARE(fileBytes(dbFile), before);
        }
        // the school of the archive, still encrypted
        QVERIFY(!fileBytes(dbFile).contains(kName.toUtf8()));
        forgetPasswords();
        QCOMPARE(protectedValue(dbFile, QStringLiteral("SELECT COUNT(*) FROM BENUTZER WHERE NAME = 'verloren'")).toInt(),
                 0);
        QCOMPARE(protectedValue(dbFile, QStringLiteral("SELECT COUNT(*) FROM BENUTZER")).toInt(), pupils);
    }
};

QTEST_MAIN(TestProtectedSchool)
#include "tst_protectedschool.moc"
