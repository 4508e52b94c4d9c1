// What the start-up clean-up removes: the temporary files and folders of runs that were killed
// (files the writer had beside its targets, the runs' own temporary folders), never those of a
// run that still works, and never a file or folder of the user's own whose name only looks like
// the program's.

#include "base/filewriter.h"
#include "base/leftovers.h"
#include "support/testsupport.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QProcess>
#include <QtCore/QTemporaryDir>
#include <QtTest/QTest>

#include <cstdio>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>
#include <iostream>
#include <string>

namespace {

const char kHolderArg[] = "--halten";

// A run that streams a large file through the writer and holds it unfinished, together with a
// temporary folder of its own; says where they are and waits. Told "fertig" it puts the file in
// place and ends.
int holderMain(const QString &target)
{
    TQVFileWriter out(target);
    QTemporaryDir work(RunTempTemplate(QStringLiteral("sicherung")));
    if (!work.isValid() || !out.open(QIODevice::WriteOnly))
        return 2;
    const QByteArray chunk(64 * 1024, 'k');
    for (int i = 0; i < 32; ++i)
        out.write(chunk);
    std::printf("temp=%s\nwork=%s\nbereit\n", qPrintable(out.tempFileName()), qPrintable(work.path()));
    std::fflush(stdout);
    std::string line;
    std::getline(std::cin, line);
    if (line == "fertig" && !out.commit())
        return 3;
    return 0;
}

bool writePlain(const QString &file, const QByteArray &bytes)
{
    QFile f(file);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size() && f.flush();
}

QStringList entriesOf(const QString &folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
}

} // namespace

class TestRunLeftovers : public QObject
{
    Q_OBJECT

    QTemporaryDir m_tmp;
    QString m_runTemp;

    // A holder run; its output up to "bereit".
    QString startHolder(QProcess &p, const QString &target)
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("TMPDIR"), m_runTemp);
        p.setProcessEnvironment(env);
        p.setProgram(QCoreApplication::applicationFilePath());
        p.setArguments({QString::fromLatin1(kHolderArg), target});
        p.start();
        QString out;
        while (!out.contains(QLatin1String("bereit\n")) && p.waitForReadyRead(60000))
            out += QString::fromLocal8Bit(p.readAllStandardOutput());
        return out;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_tmp.isValid());
        m_runTemp = m_tmp.filePath(QStringLiteral("tmp"));
        QVERIFY(QDir().mkpath(m_runTemp));
    }

    // Files and folders of the user's own in the temporary folder whose names begin as the
    // program's: none of them goes, whatever number follows the word.
    void theUsersOwnFilesStay()
    {
        const QString dir = m_tmp.filePath(QStringLiteral("eigene"));
        QVERIFY(QDir().mkpath(dir + QStringLiteral("/kornalis-import-2024-Klasse")));
        QVERIFY(QDir().mkpath(dir + QStringLiteral("/kornalis-bericht-9999999-Klasse")));
        QVERIFY(writePlain(dir + QStringLiteral("/kornalis-import-2024-Klasse/5a.csv"), "Name;Vorname\n"));
        const QStringList files{QStringLiteral("kornalis-schueler-2024-25.xlsx"),
                                QStringLiteral("kornalis-bericht-2024-12-15.pdf"),
                                QStringLiteral("kornalis-export-2024-Klasse5a.csv"),
                                // a number no process can have (the system's highest is lower)
                                QStringLiteral("kornalis-export-9999999-Klasse5a.csv"),
                                QStringLiteral("kornalis-import-9999999-Abcdef"),
                                QStringLiteral("kornalis-liste-2024"),
                                QStringLiteral("kornalis-liste-2024-s17"),
                                QStringLiteral("kornalis-sicherung-2024-s17-Abcdef.zip")};
        for (const QString &f : files)
            QVERIFY(writePlain(dir + u'/' + f, "+/etc/hostname\n"));
        QStringList all = files;
        all << QStringLiteral("kornalis-import-2024-Klasse") << QStringLiteral("kornalis-bericht-9999999-Klasse");
        all.sort();

        QCOMPARE(RemoveLeftoversOfEndedRuns(dir, QString()), QStringList());
        QCOMPARE(entriesOf(dir), all);
        QCOMPARE(entriesOf(dir + QStringLiteral("/kornalis-import-2024-Klasse")), QStringList{QStringLiteral("5a.csv")});
    }

    // The copies of settings files that earlier versions made in the shared-memory folder (and the
    // temporary folder) and left when killed hold a password's hash: they go at the next start,
    // with their check links and lock files; the user's own files of similar names stay.
    void settingsCopiesOfEarlierVersionsGo()
    {
        const QString shm = m_tmp.filePath(QStringLiteral("shm"));
        const QString tmp = m_tmp.filePath(QStringLiteral("tmp-alt"));
        QVERIFY(QDir().mkpath(shm));
        QVERIFY(QDir().mkpath(tmp));
        const QByteArray settings = "[Programm]\nPWProg=pbkdf2$abc\n";
        const QStringList copies{QStringLiteral("kornalis-einstellungen-a1B2c3"),
                                 QStringLiteral("kornalis-einstellungen-a1B2c3-pruefen"),
                                 QStringLiteral("kornalis-einstellungen-a1B2c3.lock"),
                                 QStringLiteral("kornalis-einstellungen-Zz9yX8.Qw3eR4")};
        const QStringList own{QStringLiteral("kornalis-einstellungen-2024.txt"),
                              QStringLiteral("kornalis-einstellungen-Sicherung"),
                              QStringLiteral("meine-einstellungen-a1B2c3")};
        for (const QString &folder : {shm, tmp}) {
            for (const QString &f : copies + own)
                QVERIFY(writePlain(folder + u'/' + f, settings));
        }
        QStringList expected;
        for (const QString &folder : {tmp, shm}) {
            for (const QString &f : copies)
                expected << folder + u'/' + f;
        }
        QStringList removed = RemoveLeftoversOfEndedRuns(tmp, shm);
        removed.sort();
        expected.sort();
        QCOMPARE(removed, expected);
        QStringList ownSorted = own;
        ownSorted.sort();
        QCOMPARE(entriesOf(shm), ownSorted);
        QCOMPARE(entriesOf(tmp), ownSorted);
    }

    // A run is told by its life file, which it holds locked while it works: a run of another PID
    // namespace (a program in a container sharing the temporary folder) has a number here that
    // belongs to nobody or to another process, and its things stay while it works; once its life
    // file is free they go, the life file too. A run without one (an earlier version) is told by
    // its number.
    void aRunIsToldByItsLifeFile_data()
    {
        QTest::addColumn<QString>("mark");
        QTest::addColumn<bool>("lifeFile");
        QTest::addColumn<bool>("held");
        QTest::addColumn<bool>("stays");
        // pid 1 runs here, but not since that start; 9999999 is no process at all
        QTest::newRow("held, its number another process's") << "1-s5" << true << true << true;
        QTest::newRow("held, its number nobody's") << "9999999-s5" << true << true << true;
        QTest::newRow("free") << "1-s5" << true << false << false;
        QTest::newRow("no life file, its number nobody's") << "9999999-s5" << false << false << false;
    }
    void aRunIsToldByItsLifeFile()
    {
        QFETCH(QString, mark);
        QFETCH(bool, lifeFile);
        QFETCH(bool, held);
        QFETCH(bool, stays);
        QTemporaryDir root(m_tmp.filePath(QStringLiteral("lauf-XXXXXX")));
        QVERIFY(root.isValid());
        const QString folder = root.filePath(QStringLiteral("kornalis-sperren-%1-Abc123").arg(mark));
        const QString list = root.filePath(QStringLiteral("kornalis-liste-%1").arg(mark));
        const QString life = root.filePath(QStringLiteral("kornalis-lauf-%1").arg(mark));
        QVERIFY(QDir().mkpath(folder));
        QVERIFY(writePlain(folder + QStringLiteral("/fb_init"), ""));
        QVERIFY(writePlain(list, "# kornalis: Dateien eines Laufs\n"));
        int fd = -1;
        if (lifeFile) {
            QVERIFY(writePlain(life, ""));
            if (held) {
                fd = ::open(QFile::encodeName(life).constData(), O_RDONLY | O_CLOEXEC);
                QVERIFY(fd >= 0 && ::flock(fd, LOCK_SH) == 0);
            }
        }
        const QStringList removed = RemoveLeftoversOfEndedRuns(root.path(), QString());
        if (fd >= 0)
            ::close(fd);
        QCOMPARE(QFileInfo::exists(folder), stays);
        QCOMPARE(QFileInfo::exists(list), stays);
        QCOMPARE(QFileInfo::exists(life), lifeFile && stays);
        QCOMPARE(removed.isEmpty(), stays);
    }

    // A killed run's unfinished file beside its target and its temporary folder go at the next
    // start; those of a run that still works stay until it ends, and then nothing is left.
    void aKilledRunsFilesGoALivingRunsStay()
    {
        const QString exportDir = m_tmp.filePath(QStringLiteral("Export"));
        QVERIFY(QDir().mkpath(exportDir));

        QProcess killed;
        const QString killedOut = startHolder(killed, exportDir + QStringLiteral("/Schueler.csv"));
        QVERIFY2(killedOut.contains(QLatin1String("bereit\n")), qPrintable(killedOut + killed.readAllStandardError()));
        QProcess living;
        const QString livingOut = startHolder(living, exportDir + QStringLiteral("/Klasse5a.csv"));
        QVERIFY2(livingOut.contains(QLatin1String("bereit\n")), qPrintable(livingOut + living.readAllStandardError()));
        const QString killedTemp = kxtest::valueOfLine(killedOut, QStringLiteral("temp"));
        const QString livingTemp = kxtest::valueOfLine(livingOut, QStringLiteral("temp"));
        QVERIFY(QFileInfo(killedTemp).absolutePath() == exportDir && QFileInfo::exists(killedTemp));
        killed.kill();
        QVERIFY(killed.waitForFinished(30000));

        const QStringList removed = RemoveLeftoversOfEndedRuns(m_runTemp, QString());
        QVERIFY2(removed.contains(killedTemp), qPrintable(removed.join(u' ')));
        QVERIFY(!QFileInfo::exists(killedTemp));
        QVERIFY(!QFileInfo::exists(kxtest::valueOfLine(killedOut, QStringLiteral("work"))));
        QVERIFY(QFileInfo::exists(livingTemp));
        QVERIFY(QFileInfo::exists(kxtest::valueOfLine(livingOut, QStringLiteral("work"))));

        living.write("fertig\n");
        living.closeWriteChannel();
        QVERIFY(living.waitForFinished(30000));
        QCOMPARE(living.exitCode(), 0);
        QCOMPARE(entriesOf(exportDir), QStringList{QStringLiteral("Klasse5a.csv")});
        QCOMPARE(entriesOf(m_runTemp), QStringList());
    }
};

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc >= 3 && qstrcmp(argv[1], kHolderArg) == 0)
        return holderMain(QString::fromLocal8Bit(argv[2]));
    TestRunLeftovers test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_runleftovers.moc"
