// The program in a session whose locale is no UTF-8 one: LANG=C with neither LC_ALL nor
// LC_CTYPE, as on a machine where the German locale was never generated (the C library then
// falls back to C). The database engine turns every file name into the process's character set
// before it opens the file: a school whose path holds an umlaut could not be opened there, a
// school "Müllerschule" was listed though every opening failed, and under a home like "jürgen"
// (engine root, data folder and every school below it) not even the sample school could be
// made. The started program makes the sample school, makes "Müllerschule" through "Schule
// auswählen" > "Neu", opens, closes and opens it again, backs it up and restores it (the ZIP
// backup of the backup dialog, the engine backup), under a home with an umlaut and under one
// without. A creation the engine cannot finish (its character type forced back to C) names the
// reason, and neither the list nor the data folder keeps anything of it.
//
// The test binary starts itself as the program ("--program <mode>").

#include "app/fmain.h"
#include "base/qvfile.h"
#include "domain/backup/zipbackup.h"
#include "domain/data.h"
#include "domain/qvprog.h"
#include "firebird/fbconnection.h"
#include "firebird/fbengine.h"
#include "firebird/schoolcreate.h"
#include "support/dialogscript.h"
#include "support/testsupport.h"
#include "support_app.h"
#include "support_dm.h"
#include "ui/qvmessages.h"

#include <QtCore/QDir>
#include <QtCore/QProcess>
#include <QtCore/QTemporaryDir>
#include <QtGui/QAction>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QTreeWidget>

#include <clocale>
#include <cstdio>

namespace {

const QString kNewSchool = QStringLiteral("Müllerschule");

template <class T> T *child(QWidget *w, const char *name)
{
    return w->findChild<T *>(QLatin1String(name));
}

void say(const char *key, const QString &value)
{
    std::printf("%s=%s\n", key, QString(value).replace(u'\n', u' ').toUtf8().constData());
    std::fflush(stdout);
}

// Types the text as keys (QTest::keyClicks takes only ASCII).
void typeKeys(QWidget *input, const QString &text)
{
    for (const QChar c : text)
        QTest::sendKeyEvent(QTest::Click, input, Qt::Key(c.toUpper().unicode()), QString(c), Qt::NoModifier);
}

QStringList entries(QTreeWidget *tree)
{
    QStringList names;
    for (int i = 0; i < tree->topLevelItemCount(); ++i)
        names << tree->topLevelItem(i)->text(0);
    return names;
}

// "Schule auswählen" of the main window; in the choice dialog `choose` picks the school (or,
// with `create`, first makes it with "Neu"), every other dialog is noted and closed. Whether the
// school is open afterwards; the dialogs' texts and the lists the choice showed go to *shown.
bool chooseSchool(const TQVAppContext &ctx, const QString &choose, bool create, QStringList *shown)
{
    kxtest::DialogScript script;
    bool asked = false;
    const auto step = [&](QWidget *d) {
        if (d->inherits("TfrmDBSelect")) {
            auto *tree = child<QTreeWidget>(d, "tvLokal");
            shown->append(QStringLiteral("Liste: ") + entries(tree).join(u','));
            if (create && !asked) {
                asked = true;
                QMetaObject::invokeMethod(child<QPushButton>(d, "btnNeu"), &QPushButton::click,
                                          Qt::QueuedConnection);
                return;
            }
            const QList<QTreeWidgetItem *> found = tree->findItems(choose, Qt::MatchExactly);
            if (found.isEmpty()) {
                QTest::mouseClick(child<QPushButton>(d, "btnAbbrechenLokal"), Qt::LeftButton);
                return;
            }
            tree->setCurrentItem(found.first());
            found.first()->setSelected(true);
            QTest::mouseClick(child<QPushButton>(d, "btnOKLokal"), Qt::LeftButton);
        } else if (d->inherits("TfrmDBNew")) {
            typeKeys(child<QLineEdit>(d, "edName"), choose);
            QTest::mouseClick(child<QPushButton>(d, "btnWeiter"), Qt::LeftButton);
        } else {
            qobject_cast<QDialog *>(d)->reject(); // a message: noted, then closed
        }
    };
    for (int i = 0; i < 6; ++i)
        script.then(step);
    QTest::mouseClick(child<QPushButton>(ctx.MainWindow(), "btAuswahlSchule"), Qt::LeftButton);
    for (const QString &t : script.texts())
        if (!t.startsWith(QStringLiteral(" Schule auswählen")) &&
            !t.startsWith(QStringLiteral("Neue Schule")))
            shown->append(t);
    return dmData->State().open && ProgEnv->FAFileName == choose;
}

QString publisherPlace()
{
    return dmData->DataBase()
        .selectValue(QStringLiteral("SELECT ORT FROM VERLAGE WHERE ID = 'Bücherwurm'"))
        .toString();
}

// The place of the school's publisher changed behind the program's back (the data a backup
// must bring back).
bool losePublisherPlace(const QString &school)
{
    kx::db::FbConnection db(QStringLiteral("Test"), QStringLiteral("Test"));
    db.attachLocal(TdmData::DatabaseFile(IncludeSlash(ProgEnv->DataDir()) + school));
    return db.execute(QStringLiteral("UPDATE VERLAGE SET ORT = 'verloren'")) == 1;
}

// The program of the session. Mode "all": the sample school, "Müllerschule" made, opened,
// closed, opened again, backed up and restored both ways. Mode "c-engine": the engine's
// character type is forced back to C once it runs, then the sample school and "Müllerschule".
// Every outcome is a line "key=value".
int programMain(int argc, char **argv)
{
    QApplication app(argc, argv);
    const QString mode = QString::fromLatin1(argv[2]);
    kxdmtest::QuietPlatformWarnings();
    const auto ctx = kxapptest::StartProgram(QDir::homePath() + QStringLiteral("/prog"));
    if (!ctx)
        return 2;
    SetSoundEnabled(false);
    if (mode == QLatin1String("c-engine")) {
        kx::db::FbEngine::master();
        std::setlocale(LC_CTYPE, "C");
    }
    say("ctype", QString::fromLatin1(std::setlocale(LC_CTYPE, nullptr)));
    say("datadir", ProgEnv->DataDir());

    QStringList shown;
    say("sample", kxapptest::ChooseOnlySchool(*ctx, &shown) ? ProgEnv->FAFileName : QString());
    say("sample_shown", shown.join(QStringLiteral(" | ")));

    shown.clear();
    const bool created = chooseSchool(*ctx, kNewSchool, true, &shown);
    say("new", created ? QStringLiteral("1") : QStringLiteral("0"));
    say("new_shown", shown.join(QStringLiteral(" | ")));
    say("folders",
        QDir(ProgEnv->DataDir()).entryList(QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot).join(u','));
    if (!created || mode != QLatin1String("all"))
        return 0;

    dmData->DataBase().execute(QStringLiteral("INSERT INTO VERLAGE (ID, ORT) VALUES ('Bücherwurm', 'Köln')"));
    ctx->MainWindow()->findChild<QAction *>(QStringLiteral("mnuDBClose"))->trigger();
    say("closed", dmData->State().open ? QStringLiteral("0") : QStringLiteral("1"));
    shown.clear();
    say("reopened", chooseSchool(*ctx, kNewSchool, false, &shown) ? publisherPlace() : QString());
    say("reopen_shown", shown.join(QStringLiteral(" | ")));

    // the ZIP backup of the backup dialog (which closes the school), then its restore
    QString archive;
    {
        kxtest::DialogScript script;
        script
            .then(kxapptest::SaveZipBackupStep(&archive))
            .then([](QWidget *d) { qobject_cast<QDialog *>(d)->accept(); });
        ctx->MainWindow()->findChild<QAction *>(QStringLiteral("acBackup"))->trigger();
        say("zip_shown", script.texts().mid(1).join(QStringLiteral(" | ")));
    }
    say("zip", archive.isEmpty() || !QFileInfo(archive).isFile() ? QString() : QFileInfo(archive).fileName());
    if (!archive.isEmpty() && losePublisherPlace(kNewSchool)) {
        const TQVRestoreOutcome r = TQVZipBackup::Restore(archive, ProgEnv->DataDir(), "qvs_lernmittel");
        say("zip_restore", r.status == TQVRestoreStatus::Done ? QStringLiteral("done") : r.error);
    }
    shown.clear();
    say("zip_restored", chooseSchool(*ctx, kNewSchool, false, &shown) ? publisherPlace() : QString());
    say("zip_restored_shown", shown.join(QStringLiteral(" | ")));

    // the engine backup ".bkp" of the open school and its restore over the school
    const QString backupDir = IncludeSlash(ProgEnv->DataDir()) + QStringLiteral("Backup/");
    const bool engineBackup = dmData->DataBaseBackup();
    const QStringList bkp = QDir(backupDir).entryList({QStringLiteral("*.bkp")}, QDir::Files);
    say("bkp", engineBackup ? bkp.join(u',') : QString());
    dmData->DBClose();
    if (bkp.size() == 1 && losePublisherPlace(kNewSchool)) {
        kxtest::DialogScript script;
        script.press(QStringLiteral("Datenbank wiederherstellen"));
        say("bkp_restore", dmData->DataBaseRestore(backupDir + bkp.first()) ? QStringLiteral("done")
                                                                            : script.texts().join(u'|'));
    }
    shown.clear();
    say("bkp_restored", chooseSchool(*ctx, kNewSchool, false, &shown) ? publisherPlace() : QString());
    say("bkp_restored_shown", shown.join(QStringLiteral(" | ")));
    dmData->DBClose();
    return 0;
}

} // namespace

class TestAnyLocale : public QObject
{
    Q_OBJECT

    QTemporaryDir m_work;

    // The program of the user `user` in a session with LANG=C and no other locale setting: its
    // home, XDG folders, temporary folder and program folder below the user's folder, the
    // engine root the program's own below the home.
    QString runProgram(const QString &user, const QString &mode)
    {
        const QString home = m_work.filePath(user);
        QDir().mkpath(home + QStringLiteral("/prog"));
        QProcessEnvironment env = kxtest::userEnvironment(home, kxtest::cLocaleEnvironment());
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        QProcess program;
        program.setProcessEnvironment(env);
        program.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--program"), mode});
        program.waitForFinished(240000);
        const QString out = QString::fromUtf8(program.readAllStandardOutput());
        if (program.exitStatus() != QProcess::NormalExit || program.exitCode() != 0)
            return out + QStringLiteral("\nexit=%1\n").arg(program.exitCode()) +
                   QString::fromUtf8(program.readAllStandardError());
        return out;
    }

private slots:
    void initTestCase() { QVERIFY(m_work.isValid()); }

    void everySchoolOpensOutsideAUtf8Locale_data()
    {
        QTest::addColumn<QString>("user");
        QTest::newRow("home with an umlaut") << QStringLiteral("jürgen");
        QTest::newRow("school name with an umlaut") << QStringLiteral("juergen");
    }
    void everySchoolOpensOutsideAUtf8Locale()
    {
        QFETCH(QString, user);
        const QString out = runProgram(user, QStringLiteral("all"));
        const auto value = [&out](const char *key) { return kxtest::valueOfLine(out, QLatin1String(key)); };
        QVERIFY2(value("datadir").startsWith(m_work.filePath(user)), qPrintable(out));
        QVERIFY2(value("sample") == SampleSchoolName(), qPrintable(out));
        QVERIFY2(value("new") == QLatin1String("1"), qPrintable(out));
        QCOMPARE(value("new_shown"),
                 QStringLiteral("Liste: Musterschule | Liste: Müllerschule,Musterschule"));
        QCOMPARE(value("closed"), QStringLiteral("1"));
        QVERIFY2(value("reopened") == QStringLiteral("Köln"), qPrintable(out));
        QVERIFY2(value("zip").startsWith(QStringLiteral("KOX_Müllerschule_")), qPrintable(out));
        QVERIFY2(value("zip_shown").contains(QStringLiteral("Datensicherung durchgeführt")), qPrintable(out));
        QVERIFY2(value("zip_restore") == QLatin1String("done"), qPrintable(out));
        QVERIFY2(value("zip_restored") == QStringLiteral("Köln"), qPrintable(out));
        QVERIFY2(value("bkp").endsWith(QLatin1String(".bkp")), qPrintable(out));
        QVERIFY2(value("bkp_restore") == QLatin1String("done"), qPrintable(out));
        QVERIFY2(value("bkp_restored") == QStringLiteral("Köln"), qPrintable(out));
    }

    // The engine's character type forced back to C: "Müllerschule" cannot be made. The message
    // says why ("Fehler 100" with the reason in German, not a refused change), the list keeps
    // only the sample school, and the data folder holds nothing of the creation.
    void creationTheEngineCannotFinishLeavesNothing()
    {
        const QString out = runProgram(QStringLiteral("carla"), QStringLiteral("c-engine"));
        const auto value = [&out](const char *key) { return kxtest::valueOfLine(out, QLatin1String(key)); };
        QVERIFY2(value("ctype") == QLatin1String("C"), qPrintable(out));
        QVERIFY2(value("sample") == SampleSchoolName(), qPrintable(out));
        QCOMPARE(value("new"), QStringLiteral("0"));
        // the choice before and after "Neu", then the one message
        const QStringList shown = value("new_shown").split(QStringLiteral(" | "));
        QCOMPARE(shown.size(), 3);
        QCOMPARE(shown.mid(0, 2),
                 (QStringList{QStringLiteral("Liste: Musterschule"), QStringLiteral("Liste: Musterschule")}));
        const QString message = shown.at(2);
        for (const QString &part :
             {QStringLiteral("Fehler 100"), QStringLiteral("Die Datenbank konnte nicht angelegt werden."),
              QStringLiteral("Der Pfad der Datenbankdatei enthält Zeichen (zum Beispiel Umlaute)")})
            QVERIFY2(message.contains(part), qPrintable(message));
        QVERIFY2(!message.contains(QStringLiteral("Änderung")), qPrintable(message));
        QCOMPARE(value("folders"), SampleSchoolName());
    }
};

int main(int argc, char **argv)
{
    if (argc >= 3 && qstrcmp(argv[1], "--program") == 0)
        return programMain(argc, argv);
    QApplication app(argc, argv);
    TestAnyLocale test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_anylocale.moc"
