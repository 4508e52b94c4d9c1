// What a killed run leaves behind: the staging file of a pupil import and the database engine's
// lock folder in the temporary folder, and the half-written workbook of an Excel export in the
// export folder. A real process is killed while it holds them all; the next start of the
// program removes them, and leaves alone what a run that still works holds.

#include "app/startup.h"
#include "base/xlsxsheet.h"
#include "firebird/fbconnection.h"
#include "firebird/fbengine.h"
#include "pupils/import/pupilstaging.h"
#include "support/testsupport.h"
#include "support_app.h"
#include "support_fb.h"

#include <QtCore/QDir>
#include <QtCore/QDirIterator>
#include <QtCore/QFileInfo>
#include <QtCore/QProcess>
#include <QtCore/QTemporaryDir>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>

#include <cstdio>
#include <sys/resource.h>
#include <iostream>
#include <string>

namespace {

// The run that is killed (or ends when told): has a database open (the engine keeps its lock
// table in the run's lock folder), stages a pupil, fills a large workbook for the export folder,
// says where the staging file and the lock folder are and waits; told "finish" it writes the
// workbook (its temporary file lies beside the target while the archive is packed) and is killed
// while it does: the system lets it write no file larger than a few pages, and its next write
// beyond that ends it with SIGXFSZ. Told anything else it gives the workbook up and ends.
int holderMain(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QString exportFile = QString::fromLocal8Bit(argv[2]);
    kx::db::FbConnection db;
    try {
        db.createDatabase(QString::fromLocal8Bit(argv[3]), kxfbtest::fastCreate());
    } catch (const kx::db::FbError &e) {
        std::printf("error=%s\n", qPrintable(e.message()));
        return 5;
    }
    TQVPupilStaging staging;
    if (!staging.Open() || !staging.BeginAppend())
        return 2;
    staging.AppendRow({{QStringLiteral("Name"), QStringLiteral("Wagner")},
                       {QStringLiteral("Vorname"), QStringLiteral("Pia")},
                       {QStringLiteral("Geburtsdatum"), QStringLiteral("14.03.2015")}});
    staging.EndAppend();
    TXlsxSheet sheet;
    if (!sheet.create(exportFile, QStringLiteral("Schüler")))
        return 3;
    for (int row = 0; row < 150000; ++row) {
        sheet.writeText(row, 0, QStringLiteral("Wagner %1").arg(row));
        sheet.writeText(row, 1, QStringLiteral("Pia %1").arg(row * 7));
        sheet.writeInteger(row, 2, row);
    }
    std::printf("staging=%s\nlocks=%s\nready\n", qPrintable(staging.FileName()),
                qPrintable(kx::db::FbEngine::lockDir()));
    std::fflush(stdout);
    std::string line;
    std::getline(std::cin, line);
    if (line == "finish") {
        const rlimit noCore{0, 0};
        const rlimit fewPages{64 * 1024, 64 * 1024};
        if (::setrlimit(RLIMIT_CORE, &noCore) != 0 || ::setrlimit(RLIMIT_FSIZE, &fewPages) != 0)
            return 4;
        const bool written = sheet.finish(); // the killed run dies in here
        std::printf("finished=%d\n", int(written));
        return 0;
    }
    sheet.abort();
    return 0;
}

// The hidden temporary files beside the export's targets.
QStringList tempFilesIn(const QString &dir)
{
    return QDir(dir).entryList(QStringList{QStringLiteral(".*.tmp"), QStringLiteral(".*.kx-??????")},
                               QDir::Files | QDir::Hidden);
}

// The files the engine keeps in a lock folder.
QStringList lockFilesIn(const QString &dir)
{
    return QDir(dir).entryList(QDir::Files | QDir::Hidden | QDir::System);
}

} // namespace

class TestLeftovers : public QObject
{
    Q_OBJECT

    QTemporaryDir m_home;
    QTemporaryDir m_prog;
    QTemporaryDir m_work;

    // Starts a holder run with its own export target and database; its output up to "ready".
    QString startHolder(QProcess &p, const QString &exportFile, const QString &databaseFile)
    {
        p.setProgram(QCoreApplication::applicationFilePath());
        p.setArguments({QStringLiteral("--holder"), exportFile, databaseFile});
        p.setProcessChannelMode(QProcess::SeparateChannels);
        p.start();
        QString out;
        while (!out.contains(QLatin1String("ready\n")) && p.waitForReadyRead(60000))
            out += QString::fromLocal8Bit(p.readAllStandardOutput());
        return out;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_home.isValid() && m_prog.isValid() && m_work.isValid());
        kxtest::redirectHome(m_home.path());
        // a temporary folder of this test's own: the runs of other tests are none of its business
        const QString temp = m_work.filePath(QStringLiteral("tmp"));
        QVERIFY(QDir().mkpath(temp));
        qputenv("TMPDIR", QFile::encodeName(temp));
        QCOMPARE(QDir::tempPath(), temp);
    }

    void aKilledRunsPupilDataGoesAtTheNextStart()
    {
        const QString exportDir = m_work.filePath(QStringLiteral("Export"));
        QVERIFY(QDir().mkpath(exportDir));

        QProcess killed;
        const QString killedOut = startHolder(killed, exportDir + QStringLiteral("/Schueler.xlsx"),
                                              m_work.filePath(QStringLiteral("getoetet.fdb")));
        QVERIFY2(killedOut.contains(QLatin1String("ready\n")), qPrintable(killedOut + killed.readAllStandardError()));
        const QString killedStaging = kxtest::valueOfLine(killedOut, QStringLiteral("staging"));
        const QString killedFolder = QFileInfo(killedStaging).absolutePath();
        const QString killedLocks = kxtest::valueOfLine(killedOut, QStringLiteral("locks"));
        // the engine's lock folder: the run's own, in the temporary folder, and in use
        QCOMPARE(QFileInfo(killedLocks).absolutePath(), QDir::tempPath());
        QVERIFY2(!lockFilesIn(killedLocks).isEmpty(), qPrintable(killedLocks));

        // the staged names and birth dates are the user's alone: the folder and the file
        QCOMPARE(QFileInfo(killedFolder).permissions() & ~(QFile::ReadUser | QFile::WriteUser | QFile::ExeUser),
                 QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        QCOMPARE(QFileInfo(killedStaging).permissions() & ~(QFile::ReadUser | QFile::WriteUser),
                 QFile::ReadOwner | QFile::WriteOwner);
        // killed while it packs the workbook: its temporary file beside the target is there
        killed.write("finish\n");
        QVERIFY(killed.waitForFinished(120000));
        QCOMPARE(killed.exitStatus(), QProcess::CrashExit);
        QCOMPARE(killed.readAllStandardOutput(), QByteArray()); // it never came out of the packing
        const QStringList killedTemp = tempFilesIn(exportDir);
        QCOMPARE(killedTemp.size(), 1);
        QVERIFY(QFileInfo::exists(killedStaging));
        QVERIFY(!lockFilesIn(killedLocks).isEmpty());
        QCOMPARE(tempFilesIn(exportDir), killedTemp);

        // a run that still works: another process, and this one's own staging
        QProcess living;
        const QString livingOut = startHolder(living, exportDir + QStringLiteral("/Klasse5a.xlsx"),
                                              m_work.filePath(QStringLiteral("lebend.fdb")));
        QVERIFY2(livingOut.contains(QLatin1String("ready\n")), qPrintable(livingOut + living.readAllStandardError()));
        const QString livingStaging = kxtest::valueOfLine(livingOut, QStringLiteral("staging"));
        const QString livingLocks = kxtest::valueOfLine(livingOut, QStringLiteral("locks"));
        const QStringList livingLockFiles = lockFilesIn(livingLocks);
        QVERIFY2(!livingLockFiles.isEmpty(), qPrintable(livingLocks));
        TQVPupilStaging own;
        QVERIFY(own.Open());
        const QStringList livingLists = QDir(QDir::tempPath()).entryList(
            {QStringLiteral("kornalis-liste-%1-s*").arg(living.processId())}, QDir::Files | QDir::Hidden);
        QCOMPARE(livingLists.size(), 1);
        const QString livingList = QDir(QDir::tempPath()).filePath(livingLists.at(0));

        {
            const auto ctx = kxapptest::StartProgram(m_prog.path());
            QVERIFY(ctx);
        }
        QVERIFY2(!QFileInfo::exists(killedFolder), qPrintable(killedFolder));
        QVERIFY2(!QFileInfo::exists(killedLocks), qPrintable(killedLocks));
        for (const QString &f : killedTemp)
            QVERIFY2(!tempFilesIn(exportDir).contains(f), qPrintable(f));
        QVERIFY(QFileInfo::exists(livingStaging));
        QVERIFY(QFileInfo::exists(livingList));
        for (const QString &f : livingLockFiles)
            QVERIFY2(lockFilesIn(livingLocks).contains(f), qPrintable(f));
        QVERIFY(QFileInfo::exists(own.FileName()));
        // a program that opened no school has made no lock folder of its own
        QCOMPARE(kx::db::FbEngine::lockDir(), QString());

        // the living run ends by itself and takes its files along, its lock folder too; nothing of
        // it is left
        living.write("\n");
        living.closeWriteChannel();
        QVERIFY(living.waitForFinished(30000));
        QCOMPARE(living.exitCode(), 0);
        own.Close();
        QCOMPARE(tempFilesIn(exportDir), QStringList{});
        // only the life file of this process, whose run still works
        QCOMPARE(QDir(QDir::tempPath()).entryList(QStringList{QStringLiteral("kornalis-*")},
                                                  QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                 QDir(QDir::tempPath())
                     .entryList({QStringLiteral("kornalis-lauf-%1-s*").arg(QCoreApplication::applicationPid())},
                                QDir::Files));
    }
};

int main(int argc, char **argv)
{
    if (argc >= 4 && qstrcmp(argv[1], "--holder") == 0)
        return holderMain(argc, argv);
    QApplication app(argc, argv);
    TestLeftovers test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_leftovers.moc"
