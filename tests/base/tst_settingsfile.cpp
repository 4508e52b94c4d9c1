// Settings files that several runs of the program change at once, damaged settings files, and
// runs killed while they save their settings. Real processes (children started from this test's
// own program file) change the files; a kill is strace's, at the n-th call of one kind a save
// makes to the file system (a write, a rename, ...), for every kind and every n until a save
// gets through.

#include "base/inifile.h"
#include "base/leftovers.h"
#include "base/settingsfile.h"
#include "support/testsupport.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QDirIterator>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QProcess>
#include <QtCore/QSettings>
#include <QtCore/QStandardPaths>
#include <QtCore/QTemporaryDir>
#include <QtTest/QTest>

#include <cstdio>

namespace {

const char kWriterArg[] = "--einstellungen-schreiben";
const char kSaveArg[] = "--einstellungen-speichern";

// The password line a settings file holds; no copy of it may leave the settings' folder.
const QString kPasswordHash =
    QStringLiteral("pbkdf2-sha256$120000$S4lzUnd3rPf3ff3r$GeheimerHashDenNurDieEinstellungenKennen");

// A child: `count` changes of its own keys in section `name`, each saved on its own (the
// settings file: TQVSettingsFile; the ini file: TIniFile, two keys through one object as the
// program's portable settings are written).
int writerMain(const QString &kind, const QString &file, const QString &name, int count)
{
    for (int i = 1; i <= count; ++i) {
        QString error;
        if (kind == u"ini") {
            TIniFile ini(file);
            if (!ini.WriteString(name, QStringLiteral("Nr%1").arg(i), QString::number(i)) ||
                !ini.WriteString(name, QStringLiteral("Zahl"), QString::number(i))) {
                std::fprintf(stderr, "%s\n", qPrintable(ini.WriteErrorText()));
                return 1;
            }
            continue;
        }
        TQVSettingsFile s(file);
        s.setValue(name + QStringLiteral("/Nr%1").arg(i), i);
        s.setValue(name + QStringLiteral("/Zahl"), i);
        if (!s.commit(&error)) {
            std::fprintf(stderr, "%s\n", qPrintable(error));
            return 1;
        }
    }
    return 0;
}

// A child that saves the program password and one more value; "gespeichert" when it got through.
int saveMain(const QString &file)
{
    TQVSettingsFile s(file);
    s.setOwnerOnly(true);
    s.setValue(QStringLiteral("Programm/PWProg"), kPasswordHash);
    s.setValue(QStringLiteral("Datei/Datenbank"), QStringLiteral("Gymnasium Süd"));
    QString error;
    if (!s.commit(&error)) {
        std::printf("%s\n", qPrintable(error));
        return 1;
    }
    std::printf("gespeichert\n");
    return 0;
}

QByteArray readFile(const QString &file)
{
    QFile f(file);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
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

// The files below `folder` (links not followed) whose bytes hold `text`.
QStringList filesHolding(const QString &folder, const QString &text)
{
    QStringList found;
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System | QDir::NoSymLinks,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString f = it.next();
        if (readFile(f).contains(text.toUtf8()))
            found << f;
    }
    return found;
}

struct Notice
{
    QString heading, text;
};
QList<Notice> g_notices;

} // namespace

class TestSettingsFile : public QObject
{
    Q_OBJECT

    QTemporaryDir m_tmp;

private slots:
    void initTestCase()
    {
        QVERIFY(m_tmp.isValid());
        // a temporary folder of the test's own, for this process and its children
        QVERIFY(QDir().mkpath(m_tmp.filePath(QStringLiteral("tmp"))));
        qputenv("TMPDIR", QFile::encodeName(m_tmp.filePath(QStringLiteral("tmp"))));
        SetSettingsNotice([](const QString &heading, const QString &text) { g_notices.append({heading, text}); });
    }
    void cleanupTestCase() { SetSettingsNotice(nullptr); }

    // Two runs change keys of their own, each save on its own: every change of both is in the
    // file afterwards, and nothing else is left beside it.
    void twoRunsKeepEveryChange_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("name");
        QTest::newRow("settings file") << QStringLiteral("settings") << QStringLiteral("QVS Kornalis.conf");
        QTest::newRow("ini file") << QStringLiteral("ini") << QStringLiteral("kornalis.ini");
    }
    void twoRunsKeepEveryChange()
    {
        QFETCH(QString, kind);
        QFETCH(QString, name);
        QTemporaryDir dir(m_tmp.filePath(QStringLiteral("XXXXXX")));
        QVERIFY(dir.isValid());
        const QString file = dir.filePath(name);
        const int count = 150;
        const QStringList sections{QStringLiteral("Erster"), QStringLiteral("Zweiter")};
        QList<QProcess *> runs;
        for (const QString &section : sections) {
            auto *p = new QProcess(this);
            p->setProgram(QCoreApplication::applicationFilePath());
            p->setArguments({QString::fromLatin1(kWriterArg), kind, file, section, QString::number(count)});
            p->start();
            QVERIFY(p->waitForStarted());
            runs << p;
        }
        for (QProcess *p : std::as_const(runs)) {
            QVERIFY(p->waitForFinished(300000));
            QVERIFY2(p->exitStatus() == QProcess::NormalExit && p->exitCode() == 0, p->readAllStandardError().constData());
            delete p;
        }
        QStringList lost;
        const TIniFile ini(file);
        for (const QString &section : sections) {
            for (int i = 1; i <= count; ++i) {
                if (ini.ReadString(section, QStringLiteral("Nr%1").arg(i)) != QString::number(i))
                    lost << section + QStringLiteral("/Nr%1").arg(i);
            }
            QCOMPARE(ini.ReadString(section, QStringLiteral("Zahl")), QString::number(count));
        }
        QCOMPARE(lost, QStringList());
        QCOMPARE(entriesOf(dir.path()), QStringList{name});
        QCOMPARE(entriesOf(QDir::tempPath()), QStringList());
    }

    // A damaged settings file: the next save keeps it as it was beside it, writes what could be
    // read with the new value, says once what could not be read, and saves as usual from then on.
    void damagedFileIsKeptAndSavedOver_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QStringList>("kept"); // "Gruppe/Schluessel=Wert" read again afterwards
        QTest::addColumn<QStringList>("said"); // parts of the note
        const QByteArray head = "[Datei]\nDatenbank=Schule Nord\n";
        const QString datenbank = QStringLiteral("Datei/Datenbank=Schule Nord");
        const QString autoBackup = QStringLiteral("Programm/AutoBackup=0");
        static const char picture[] = "\x89PNG\r\n\x1a\n\0\0\0\rIHDR\0\0\x01\x90=\x08\x06\xff\xfe\n";
        QTest::newRow("binary garbage")
            << head + QByteArray(picture, sizeof picture - 1) + "[Programm]\nAutoBackup=0\n"
            << QStringList{datenbank, autoBackup}
            << QStringList{QStringLiteral("Zeilen mit Zeichen, die kein Text sind")};
        // the end of a file the system filled with zeros after a crash
        QTest::newRow("NUL bytes") << head + "Backupordner=/srv/Sicher" + QByteArray(300, '\0')
                                   << QStringList{datenbank}
                                   << QStringList{QStringLiteral("der Wert von \"Backupordner\" im Abschnitt \"Datei\"")};
        QTest::newRow("section without its bracket")
            << QByteArray("[Datei\nDatenbank=Schule Nord\n[Programm]\nAutoBackup=0\n") << QStringList{datenbank, autoBackup}
            << QStringList{QStringLiteral(
                   "Die Zeile \"[Datei\" ohne schließende Klammer wurde als Abschnitt \"Datei\" gelesen.")};
        QTest::newRow("cut inside a key") << head + "[Programm]\nAutoBackup=0\nLMNrSu"
                                          << QStringList{datenbank, autoBackup}
                                          << QStringList{QStringLiteral("\"LMNrSu\" im Abschnitt \"Programm\"")};
    }
    void damagedFileIsKeptAndSavedOver()
    {
        QFETCH(QByteArray, content);
        QFETCH(QStringList, kept);
        QFETCH(QStringList, said);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString file = dir.filePath(QStringLiteral("QVS Kornalis.conf"));
        const QString copy = file + QStringLiteral(".beschädigt");
        QVERIFY(writePlain(file, content));
        g_notices.clear();

        TQVSettingsFile s(file);
        s.setValue(QStringLiteral("DB/DBServer"), QStringLiteral("10.0.0.5"));
        QString error;
        QVERIFY2(s.commit(&error), qPrintable(error));

        QCOMPARE(readFile(copy), content);
        const QSettings back(file, QSettings::IniFormat);
        QCOMPARE(back.status(), QSettings::NoError);
        QCOMPARE(back.value(QStringLiteral("DB/DBServer")).toString(), QStringLiteral("10.0.0.5"));
        for (const QString &k : kept)
            QCOMPARE(back.value(k.section(u'=', 0, 0)).toString(), k.section(u'=', 1));
        QCOMPARE(g_notices.size(), 1);
        QCOMPARE(g_notices.at(0).heading, QStringLiteral("Einstellungen beschädigt"));
        const QString note = g_notices.at(0).text;
        QVERIFY2(note.startsWith(QStringLiteral("Die Einstellungsdatei \"%1\" war beschädigt.").arg(file)), qPrintable(note));
        QVERIFY2(note.contains(QStringLiteral("als \"%1\" daneben").arg(copy)), qPrintable(note));
        for (const QString &part : said)
            QVERIFY2(note.contains(part), qPrintable(note));
        QCOMPARE(s.repairNote(), note);

        // from then on it is saved as any other
        TQVSettingsFile again(file);
        again.setValue(QStringLiteral("DB/DBServerPort"), 3050);
        QVERIFY2(again.commit(&error), qPrintable(error));
        QCOMPARE(g_notices.size(), 1);
        QCOMPARE(again.repairNote(), QString());
        QCOMPARE(QSettings(file, QSettings::IniFormat).value(QStringLiteral("DB/DBServerPort")).toInt(), 3050);
        QCOMPARE(entriesOf(dir.path()), (QStringList{QFileInfo(file).fileName(), QFileInfo(copy).fileName()}));
    }

    // A settings file and an ini file whose name is a link to a file not made yet are written
    // at the link's target, as every other file; the link stays. Where a folder stands in the
    // file's place (or at the end of its link), the message says so in German.
    void linksAndFoldersInTheFilesPlace_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("settings file") << QStringLiteral("conf");
        QTest::newRow("ini file") << QStringLiteral("ini");
    }
    void linksAndFoldersInTheFilesPlace()
    {
        QFETCH(QString, kind);
        QTemporaryDir dir(m_tmp.filePath(QStringLiteral("XXXXXX")));
        QVERIFY(dir.isValid());
        const auto save = [&](const QString &file, QString *error) {
            if (kind == u"ini") {
                TIniFile ini(file);
                const bool ok = ini.WriteString(QStringLiteral("Datei"), QStringLiteral("Datenbank"),
                                                QStringLiteral("Gymnasium Süd"));
                *error = ini.WriteErrorText();
                return ok;
            }
            TQVSettingsFile s(file);
            s.setValue(QStringLiteral("Datei/Datenbank"), QStringLiteral("Gymnasium Süd"));
            return s.commit(error);
        };
        QVERIFY(QDir().mkpath(dir.filePath(QStringLiteral("Einstellungen"))));
        const QString real = dir.filePath(QStringLiteral("Einstellungen/QVS Kornalis.") + kind);
        const QString link = dir.filePath(QStringLiteral("QVS Kornalis.") + kind);
        QVERIFY(QFile::link(QStringLiteral("Einstellungen/QVS Kornalis.") + kind, link));
        QString error;
        QVERIFY2(save(link, &error), qPrintable(error));
        QVERIFY(QFileInfo(link).isSymLink());
        QVERIFY2(readFile(real).contains("Datenbank=Gymnasium S"), readFile(real).constData());
        QVERIFY(save(link, &error)); // and again, now that the file is there
        QCOMPARE(entriesOf(dir.filePath(QStringLiteral("Einstellungen"))), QStringList{QFileInfo(real).fileName()});

        const QString folder = dir.filePath(QStringLiteral("Ordner.") + kind);
        const QString toFolder = dir.filePath(QStringLiteral("Verweis auf einen Ordner.") + kind);
        QVERIFY(QDir().mkpath(folder));
        QVERIFY(QFile::link(folder, toFolder));
        for (const QString &file : {folder, toFolder}) {
            QVERIFY(!save(file, &error));
            QVERIFY2(error.startsWith(QStringLiteral("Die Datei \"%1\" kann nicht geschrieben werden: An ihrer Stelle "
                                                     "steht ein Ordner.").arg(file)),
                     qPrintable(error));
            QVERIFY2(!error.contains(QLatin1String("file to open")), qPrintable(error));
        }
        QCOMPARE(entriesOf(folder), QStringList());
    }

    // A run killed at any moment of saving its settings: no copy of the file (with its password
    // line) is anywhere but in the settings' own folder, the file is the old one or the new one,
    // and the next start removes whatever the run left there (copies, work folders, lock files).
    void aSaveKilledAnywhereLeavesNothing()
    {
        const QString strace = QStandardPaths::findExecutable(QStringLiteral("strace"));
        QVERIFY2(!strace.isEmpty(), "strace is not installed (scripts/packages.txt)");
        QTemporaryDir dir(m_tmp.filePath(QStringLiteral("XXXXXX")));
        QVERIFY(dir.isValid());
        const QString folder = dir.filePath(QStringLiteral("Quorvel Software"));
        const QString tmp = dir.filePath(QStringLiteral("tmp"));
        QVERIFY(QDir().mkpath(folder) && QDir().mkpath(tmp));
        const QString file = folder + QStringLiteral("/QVS Kornalis.conf");
        const QByteArray older = "[Datei]\nDatenbank=Realschule\n[Programm]\nPWProg=" + kPasswordHash.toUtf8() + '\n';
        QProcessEnvironment env = kxtest::tracedEnvironment();
        env.insert(QStringLiteral("TMPDIR"), tmp);
        const QStringList shared{QStringLiteral("/dev/shm"), tmp};
        // the calls that change the file system (a run's start makes few of them); strace counts
        // each kind of call on its own, so each kind is killed at its every call in turn
        const QStringList calls{QStringLiteral("write"),    QStringLiteral("fsync"),  QStringLiteral("fdatasync"),
                                QStringLiteral("rename"),   QStringLiteral("linkat"), QStringLiteral("unlink"),
                                QStringLiteral("mkdir"),    QStringLiteral("fchmod"), QStringLiteral("fchown"),
                                QStringLiteral("pwrite64")};
        int kills = 0;
        for (const QString &call : calls) {
            bool through = false;
            for (int n = 1; !through && n <= 500; ++n) {
                QVERIFY(writePlain(file, older));
                QProcess run;
                run.setProcessEnvironment(env);
                run.start(strace, {QStringLiteral("-f"), QStringLiteral("-o"), QStringLiteral("/dev/null"),
                                   QStringLiteral("-e"), QStringLiteral("trace=") + call, QStringLiteral("-e"),
                                   QStringLiteral("inject=%1:signal=SIGKILL:when=%2").arg(call).arg(n),
                                   QCoreApplication::applicationFilePath(), QString::fromLatin1(kSaveArg), file});
                QVERIFY(run.waitForStarted());
                QVERIFY(run.waitForFinished(120000));
                const QByteArray out = run.readAllStandardOutput();
                through = out.contains("gespeichert");
                if (!through)
                    ++kills;
                QVERIFY2(through || !out.contains('\n'), out.constData()); // a save that failed says why
                const QString at = QStringLiteral("killed at %1 %2").arg(call).arg(n);

                // the password is in the settings' folder only
                for (const QString &s : shared) {
                    const QStringList copies = filesHolding(s, kPasswordHash);
                    QVERIFY2(copies.isEmpty(), qPrintable(at + u' ' + copies.join(u' ')));
                }
                // old or new, whole
                const QSettings now(file, QSettings::IniFormat);
                QCOMPARE(now.status(), QSettings::NoError);
                QCOMPARE(now.value(QStringLiteral("Programm/PWProg")).toString(), kPasswordHash);
                const QString school = now.value(QStringLiteral("Datei/Datenbank")).toString();
                QVERIFY2(school == u"Realschule" || school == u"Gymnasium Süd", qPrintable(at + u' ' + school));
                QVERIFY(!through || school == u"Gymnasium Süd");

                // the next start: nothing of the killed run is left
                RemoveLeftoversOfEndedRuns(tmp, QString());
                QVERIFY2(entriesOf(folder) == QStringList{QStringLiteral("QVS Kornalis.conf")},
                         qPrintable(at + u' ' + entriesOf(folder).join(u' ')));
                QVERIFY2(entriesOf(tmp).isEmpty(), qPrintable(at + u' ' + entriesOf(tmp).join(u' ')));
            }
            QVERIFY2(through, qPrintable(call));
        }
        QVERIFY2(kills > 20, qPrintable(QString::number(kills)));
    }
};

int main(int argc, char **argv)
{
    if (argc >= 6 && qstrcmp(argv[1], kWriterArg) == 0) {
        QCoreApplication app(argc, argv);
        return writerMain(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]),
                          QString::fromLocal8Bit(argv[4]), QString::fromLocal8Bit(argv[5]).toInt());
    }
    if (argc >= 3 && qstrcmp(argv[1], kSaveArg) == 0) {
        QCoreApplication app(argc, argv);
        return saveMain(QString::fromLocal8Bit(argv[2]));
    }
    QCoreApplication app(argc, argv);
    TestSettingsFile test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_settingsfile.moc"
