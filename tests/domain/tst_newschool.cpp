// A new school appears complete or not at all: the opening refuses names that the creation
// of a school refuses, a school is built in a hidden staging folder and moved into place when
// complete, and a creation killed at any moment never leaves a listed school that cannot be
// opened (what it left behind is removed at the next listing). The test binary starts itself
// as the creating program.

#include "base/qvfile.h"
#include "domain/data.h"
#include "domain/qvprog.h"
#include "domain/schoolchoice.h"
#include "domain/serverlogin.h"
#include "firebird/fbconnection.h"
#include "firebird/fbengine.h"
#include "firebird/schema.h"
#include "firebird/schoolcreate.h"
#include "support_dm.h"
#include "support_prompts.h"
#include "support_fb.h"

#include <QtCore/QDir>
#include <QtCore/QElapsedTimer>
#include <QtCore/QProcess>
#include <QtCore/QRandomGenerator>
#include <QtTest/QTest>
#include <QtCore/QCoreApplication>

#include <cstdio>
#include <sys/stat.h>

using namespace kx::db;
using kxdmtest::Globals;
using kxtest::RecordingPrompts;

namespace {

// Child: creates one school the way the program does, after telling the parent it starts.
// "dialog": the name dialog's creation; "open": the opening of a school that is not there
// yet; "sample": the sample school of an empty data folder.
int creatorMain(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QString mode = QString::fromLocal8Bit(argv[2]);
    const QString dataDir = QString::fromLocal8Bit(argv[3]);
    const QString name = QString::fromLocal8Bit(argv[4]);
    Globals g;
    if (!g.isValid())
        return 2;
    ProgEnv->FDataDir = IncludeSlash(dataDir);
    dmData->NewDatabaseOptions = FbCreateOptions(); // as the program: forced writes on
    std::printf("started\n");
    std::fflush(stdout);
    bool ok = false;
    if (mode == QLatin1String("dialog"))
        ok = CreateSchoolDatabase(dataDir, name).ok();
    else if (mode == QLatin1String("sample"))
        ok = CreateSampleSchool(dataDir).ok();
    else if (mode == QLatin1String("open"))
        ok = Globals::openLocal(name);
    return ok ? 0 : 1;
}

// Why a listed school of the data folder cannot be opened; empty when every one can.
QStringList brokenListedSchools(const QString &dataDir)
{
    TQVDBSelectModel model(dataDir);
    QStringList broken;
    for (const QString &name : model.fill().entries) {
        const QString file = SchoolDatabaseFile(QDir(dataDir).filePath(name));
        try {
            FbConnection db;
            db.attachLocal(file);
            SchemaManager schema(db);
            if (!schema.missingTables().isEmpty() || schema.upgradeNeeded())
                broken << name + QStringLiteral(": Schema unvollständig");
        } catch (const std::exception &e) {
            broken << name + QStringLiteral(": ") + QString::fromLocal8Bit(e.what());
        }
    }
    return broken;
}

QStringList stagingFolders(const QString &dataDir)
{
    return QDir(dataDir).entryList({SchoolStagingPrefix() + u'*'}, QDir::Dirs | QDir::Hidden);
}

} // namespace

class TestNewSchool : public QObject
{
    Q_OBJECT

    std::unique_ptr<Globals> m_g;
    QTemporaryDir m_work;

    // Starts a creator child. Its temporary folders lie in the test's own, so that a killed
    // child leaves nothing behind elsewhere.
    void startCreator(QProcess &child, const QString &mode, const QString &dataDir, const QString &name)
    {
        const QString tmp = m_work.filePath(QStringLiteral("tmp"));
        QDir().mkpath(tmp);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("TMPDIR"), tmp);
        child.setProcessEnvironment(env);
        child.start(QCoreApplication::applicationFilePath(),
                    {QStringLiteral("--create"), mode, dataDir, name});
    }

    // Runs a creator child to its end; returns how long the creation took.
    qint64 createFully(const QString &mode, const QString &dataDir, const QString &name)
    {
        QProcess child;
        startCreator(child, mode, dataDir, name);
        if (!child.waitForReadyRead(60000))
            return -1;
        QElapsedTimer t;
        t.start();
        if (!child.waitForFinished(120000) || child.exitCode() != 0)
            return -1;
        return t.elapsed();
    }

private slots:
    void initTestCase()
    {
        kxdmtest::QuietPlatformWarnings();
        QVERIFY(m_work.isValid());
        m_g = std::make_unique<Globals>();
        QVERIFY(m_g->isValid());
    }

    void cleanupTestCase() { m_g.reset(); }

    void cleanup() { dmData->DBClose(); }

    // ---- names

    // The opening used to make a school of any name it was given: one with a line break,
    // Cyrillic letters, a reserved folder name or a second letter case of an existing school.
    void openingRefusesNamesTheCreationRulesRefuse_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("line break") << QStringLiteral("Zeile\nUmbruch");
        QTest::newRow("Cyrillic letters") << QStringLiteral("Школа");
        QTest::newRow("reserved Backup") << QStringLiteral("Backup");
        QTest::newRow("reserved in other case") << QStringLiteral("formulare");
        QTest::newRow("hidden") << QStringLiteral("_alt");
        QTest::newRow("hyphen") << QStringLiteral("Schule-Nord");
        QTest::newRow("leading blank") << QStringLiteral(" Realschule");
        QTest::newRow("too long") << QString(41, u'x');
        QTest::newRow("other case of a school") << QStringLiteral("GYMNASIUM");
    }
    void openingRefusesNamesTheCreationRulesRefuse()
    {
        QFETCH(QString, name);
        const QString dataDir = m_g->dataDir();
        if (!SchoolHasDatabase(m_g->schoolDir(QStringLiteral("Gymnasium"))))
            QVERIFY(CreateSchoolDatabase(dataDir, QStringLiteral("Gymnasium"), false).ok());
        const QStringList before = QDir(dataDir).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);

        RecordingPrompts log;
        QVERIFY(!Globals::openLocal(name));
        QVERIFY(!dmData->DataBase().isConnected());
        QVERIFY(!ProgEnv->DBOpen);
        QCOMPARE(ProgEnv->FAFileName, QString());
        const kxtest::Shown *shown = log.find(QStringLiteral("Datenbankfehler: DBOP"));
        QVERIFY2(shown, qPrintable(log.dump()));
        QVERIFY2(shown->text.contains(QLatin1String("keine neue Schule angelegt")), qPrintable(shown->text));
        QCOMPARE(QDir(dataDir).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), before);
    }

    // A school that exists opens whatever its folder is called (an older program or the file
    // manager may have named it), unless no school list would show it.
    void existingSchoolOpensUnlessItsFolderIsHidden_data()
    {
        QTest::addColumn<QString>("folder");
        QTest::addColumn<bool>("opens");
        QTest::newRow("hyphen") << QStringLiteral("Schule-Süd") << true;
        QTest::newRow("Backup") << QStringLiteral("Backup") << false;
    }
    void existingSchoolOpensUnlessItsFolderIsHidden()
    {
        QFETCH(QString, folder);
        QFETCH(bool, opens);
        QVERIFY(CreateSchoolDatabase(m_g->dataDir(), QStringLiteral("Umbenannt"), false).ok());
        QVERIFY(QDir(m_g->dataDir()).rename(QStringLiteral("Umbenannt"), folder));
        RecordingPrompts log;
        QCOMPARE(Globals::openLocal(folder), opens);
        QCOMPARE(log.find(QStringLiteral("Datenbankfehler: DBOP")) != nullptr, !opens);
        dmData->DBClose();
        QVERIFY(DeleteDirTree(m_g->schoolDir(folder)));
    }

    // ---- staging

    // While a creation runs, its staging folder is neither listed nor removed; once the
    // school is complete it is the only trace.
    void runningCreationKeepsItsStagingFolder()
    {
        const QString dataDir = m_work.filePath(QStringLiteral("laufend"));
        QStringList seenWhileRunning;
        int removedWhileRunning = -1;
        mode_t stagingMode = 0;
        const TQVCreateSchoolResult r =
            CreateSchoolFilledBy(dataDir, QStringLiteral("Hauptschule"), [&](FbConnection &) {
                seenWhileRunning = stagingFolders(dataDir);
                struct stat st = {};
                if (seenWhileRunning.size() == 1 &&
                    ::stat(QFile::encodeName(QDir(dataDir).filePath(seenWhileRunning.first())).constData(), &st) == 0)
                    stagingMode = st.st_mode & 07777;
                removedWhileRunning = RemoveInterruptedSchoolCreations(dataDir);
                QCOMPARE(ListSchoolFolders(dataDir), QStringList());
            });
        QVERIFY2(r.ok(), qPrintable(r.message));
        QCOMPARE(seenWhileRunning.size(), 1);
        QCOMPARE(removedWhileRunning, 0);
        QCOMPARE(stagingFolders(dataDir), QStringList());
        QCOMPARE(QDir(dataDir).entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden),
                 QStringList{QStringLiteral("Hauptschule")});
        // the work in the staging folder (the engine's files in it) is its owner's alone; the
        // school's folder has the usual rights of a new folder
        QCOMPARE(stagingMode, mode_t(0700));
        struct stat school = {};
        QCOMPARE(::stat(QFile::encodeName(QDir(dataDir).filePath(QStringLiteral("Hauptschule"))).constData(), &school), 0);
        QCOMPARE(school.st_mode & 07777, NewFolderMode());
    }

    // A staging folder nobody works in any more (its creator was killed) goes at the next
    // listing; it was never listed. The same for the folder of a killed restore.
    void leftoverOfAKilledCreationGoesAtTheNextListing_data()
    {
        QTest::addColumn<QString>("folder");
        QTest::newRow("school creation") << SchoolStagingPrefix() + QStringLiteral("abc123");
        QTest::newRow("restore of an engine backup") << QStringLiteral("_Wiederherstellung-def456");
    }
    void leftoverOfAKilledCreationGoesAtTheNextListing()
    {
        QFETCH(QString, folder);
        const QString dataDir = m_work.filePath(QStringLiteral("rest"));
        const QString leftover = QDir(dataDir).filePath(folder);
        QVERIFY(QDir().mkpath(leftover));
        QFile half(SchoolDatabaseFile(leftover));
        QVERIFY(half.open(QIODevice::WriteOnly));
        half.write(QByteArray(4096, '\0')); // a database file cut off by the kill
        half.close();
        QCOMPARE(ListSchoolFolders(dataDir), QStringList());
        TQVDBSelectModel model(dataDir);
        QCOMPARE(model.fill().entries, QStringList());
        QVERIFY(!QFileInfo::exists(leftover));
    }

    // The creating program is killed at a random moment of its work, nine times for each way a
    // school is made: by the name dialog, by the opening of a new name and as the sample school.
    // Before, 10 of 25 such kills left listed folders that could not be opened. The rounds of
    // one way share a data folder (the sample school, whose name is fixed, has one per round).
    void killedCreationNeverLeavesABrokenSchool_data()
    {
        QTest::addColumn<QString>("mode");
        QTest::newRow("name dialog") << QStringLiteral("dialog");
        QTest::newRow("opening a new name") << QStringLiteral("open");
        QTest::newRow("sample school") << QStringLiteral("sample");
    }
    void killedCreationNeverLeavesABrokenSchool()
    {
        QFETCH(QString, mode);
        const QString measured = m_work.filePath(QStringLiteral("messen-") + mode);
        const qint64 duration = createFully(mode, measured, QStringLiteral("Messung"));
        QVERIFY2(duration >= 0, qPrintable(mode));
        QCOMPARE(brokenListedSchools(measured), QStringList());

        const quint32 seed = QRandomGenerator::global()->generate();
        QRandomGenerator random(seed);
        const QString shared = m_work.filePath(QStringLiteral("getoetet-") + mode);
        for (int round = 0; round < 9; ++round) {
            const QString dataDir = mode == QLatin1String("sample")
                                        ? m_work.filePath(QStringLiteral("muster-%1").arg(round))
                                        : shared;
            const QString name = QStringLiteral("Schule %1").arg(round);
            const int delay = int(random.bounded(quint32(duration + 1)));
            const QString context = QStringLiteral("Runde %1 (%2), nach %3 ms, Startwert %4")
                                        .arg(round)
                                        .arg(mode)
                                        .arg(delay)
                                        .arg(seed);

            QProcess child;
            startCreator(child, mode, dataDir, name);
            QVERIFY2(child.waitForReadyRead(60000), qPrintable(context));
            QTest::qWait(delay);
            if (child.state() != QProcess::NotRunning) { // it may have finished already
                child.kill();
                QVERIFY2(child.waitForFinished(30000), qPrintable(context));
            }

            const QStringList broken = brokenListedSchools(dataDir);
            QVERIFY2(broken.isEmpty(), qPrintable(context + QStringLiteral(": ") + broken.join(u'\n')));
            QVERIFY2(stagingFolders(dataDir).isEmpty(), qPrintable(context));
        }
    }
};

int main(int argc, char **argv)
{
    if (argc >= 5 && qstrcmp(argv[1], "--create") == 0)
        return creatorMain(argc, argv);
    QCoreApplication app(argc, argv);
    TestNewSchool test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_newschool.moc"
