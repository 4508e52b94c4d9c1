/*
 * Checks the program environment TQVProg and its helpers against a temporary home and program
 * folder: name and folder rules, portable detection through setup.ini, loading and saving settings
 * either in the user settings or in the portable kornalis.ini, the TIniFile reader and writer,
 * password hashing with the program and administrator password prompts, the update-restart
 * argument, numbered program messages and window placement clamping. `init` gives each test a new
 * empty program folder and empties the user settings. `newEnv` repeats the startup order, version
 * info first and then the portable check, whose result later loads and saves consult. Prompts are
 * captured by RecordingPrompts, which can queue typed answers.
 */
#include "base/inifile.h"
#include "base/qvfile.h"
#include "domain/progsettings.h"
#include "domain/qvprog.h"
#include "domain/qvprogmessages.h"

#include "support_prompts.h"

#include <QtCore/QSettings>
#include <QtCore/QStandardPaths>
#include <QtCore/QTemporaryDir>
#include <QtTest/QTest>

#include "support/testsupport.h"

namespace {

// A failed open stops only this helper through QVERIFY; the test records the failure.
void writeFile(const QString &path, const QByteArray &data)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(data);
}

// A missing file reads as an empty array, so the comparisons that follow fail instead of erroring.
QByteArray readFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

class TestQVProg : public QObject
{
    Q_OBJECT

    QTemporaryDir m_home;
    // Recreated in every `init`, so setup.ini and kornalis.ini written by one test never reach the
    // next.
    std::unique_ptr<QTemporaryDir> m_prog;

    // A started environment whose program folder is the test's temporary program folder.
    std::unique_ptr<TQVProg> newEnv()
    {
        // The program file "kornalis" inside the temporary folder: ProgDir becomes that folder
        // with a trailing slash and ProgIniFile becomes kornalis.ini beside it.
        auto env = std::make_unique<TQVProg>(m_prog->filePath(QStringLiteral("kornalis")));
        env->GetVersionInfo();
        // The portable check has to be stored here because LoadProgSettings and SaveProgSettings
        // choose between ini file and user settings by PPortableVersion.
        env->PPortableVersion = env->CheckPPortableVersion();
        return env;
    }
    QString progDir() const { return m_prog->path() + u'/'; }
    // PV=1 in section SETUP is enough to make the program portable, as portableDetection shows.
    void makePortable() { writeFile(m_prog->filePath(QStringLiteral("setup.ini")), "[SETUP]\r\nPV=1\r\n"); }
    // Non-portable default data folder as it appears under the redirected home.
    QString defaultDataDir() const
    {
        return m_home.filePath(QStringLiteral("data")) + QStringLiteral("/Quorvel Software/QVS Kornalis/");
    }
    // A fresh environment each time; the returned QSettings writes its changes when it is
    // destroyed.
    std::unique_ptr<QSettings> userSettings() { return newEnv()->UserSettings(); }

private slots:
    void initTestCase()
    {
        // Never touch the real user's settings or folders.
        QVERIFY(m_home.isValid());
        // Must happen before any QSettings is made, so every settings file lands in m_home.
        kxtest::redirectHome(m_home.path());
    }

    void init()
    {
        m_prog = std::make_unique<QTemporaryDir>();
        QVERIFY(m_prog->isValid());
        // Values left by an earlier test would otherwise be loaded as stored settings.
        auto s = userSettings();
        s->clear();
        s->sync();
    }

    void settingsStayInTestHome() { QVERIFY(userSettings()->fileName().startsWith(m_home.path())); }

    void identityAndFolders()
    {
        auto env = newEnv();
        QCOMPARE(env->PName, QStringLiteral("QVS Kornalis"));
        QCOMPARE(env->PCode, QStringLiteral("QVSKOXA1"));
        QVERIFY(!env->PVersion.isEmpty());
        QCOMPARE(env->ProgDir(), progDir());
        QCOMPARE(env->ProgIniFile(), progDir() + QStringLiteral("kornalis.ini"));
        QCOMPARE(env->DBSessionName, QStringLiteral("QV_Session"));
        QCOMPARE(env->DBDataBaseName, QStringLiteral("QV_DataBase"));
        // A set backup folder gets a trailing slash; an empty one stays empty rather than becoming
        // "/".
        env->SetBackupDir(QStringLiteral("/srv/sicherung"));
        QCOMPARE(env->BackupDir(), QStringLiteral("/srv/sicherung/"));
        env->SetBackupDir(QString());
        QCOMPARE(env->BackupDir(), QString());
    }

    void portableDetection_data()
    {
        QTest::addColumn<QByteArray>("setupIni");
        QTest::addColumn<bool>("portable");
        QTest::newRow("no file") << QByteArray() << false;
        QTest::newRow("PV=1") << QByteArray("[SETUP]\r\nPV=1\r\n") << true;
        // Section and key names match regardless of case, and blanks around name and value are
        // ignored.
        QTest::newRow("names in other case, blanks") << QByteArray("[setup]\npv = 1 \n") << true;
        QTest::newRow("PV=2") << QByteArray("[SETUP]\nPV=2\n") << false;
        QTest::newRow("PV not a number") << QByteArray("[SETUP]\nPV=ja\n") << false;
        // PV counts only inside [SETUP]; the same key in another section does not make the program
        // portable.
        QTest::newRow("PV in another section") << QByteArray("[OTHER]\nPV=1\n[SETUP]\n") << false;
    }
    void portableDetection()
    {
        QFETCH(QByteArray, setupIni);
        QFETCH(bool, portable);
        if (!setupIni.isEmpty())
            writeFile(m_prog->filePath(QStringLiteral("setup.ini")), setupIni);
        auto env = newEnv();
        QCOMPARE(env->CheckPPortableVersion(), portable);
        QVERIFY(LoadProgSettings(*env));
        // Portable runs keep their data in "Daten/" under the program folder; otherwise the
        // default folder in the home is used.
        QCOMPARE(env->DataDir(), portable ? progDir() + QStringLiteral("Daten/") : defaultDataDir());
        QCOMPARE(env->DefaultDataDir(), portable ? progDir() + QStringLiteral("Daten/") : defaultDataDir());
    }

    void dataFolderRule_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("folderA");
        QTest::addColumn<QString>("expected"); // "<default>", "<prog>", "<docs>" or a path
        // Rows map a folder code to a data folder: S and empty give the default, P the program
        // folder, E the documents folder, A the folder in FDataDirA. A without a folder falls back
        // to the default, and an unknown code leaves DataDir as it was, here still empty.
        QTest::newRow("empty") << ""
                               << ""
                               << "<default>";
        QTest::newRow("S") << "S"
                           << ""
                           << "<default>";
        QTest::newRow("P") << "P"
                           << ""
                           << "<prog>";
        QTest::newRow("E") << "E"
                           << ""
                           << "<docs>";
        QTest::newRow("A") << "A"
                           << "/srv/schulen"
                           << "/srv/schulen/";
        QTest::newRow("A with slash") << "A"
                                      << "/srv/schulen/"
                                      << "/srv/schulen/";
        QTest::newRow("A without a folder") << "A"
                                            << ""
                                            << "<default>";
        QTest::newRow("unknown code keeps the folder") << "X"
                                                       << ""
                                                       << "";
    }
    void dataFolderRule()
    {
        QFETCH(QString, code);
        QFETCH(QString, folderA);
        QFETCH(QString, expected);
        auto env = newEnv();
        env->DataDirCode = code;
        env->FDataDirA = folderA;
        // DataDirCode and FDataDirA are only turned into DataDir by this call, so it must follow
        // both assignments.
        env->ApplyDataDirCode();
        if (expected == u"<default>")
            expected = defaultDataDir();
        else if (expected == u"<prog>")
            expected = progDir() + QStringLiteral("Daten/");
        else if (expected == u"<docs>")
            expected = GetMyDocumentsDir() + QStringLiteral("/QVS Kornalis/");
        QCOMPARE(env->DataDir(), expected);
    }

    void checkDataDirCreatesFolder()
    {
        auto env = newEnv();
        env->DataDirCode = QStringLiteral("A");
        env->FDataDirA = m_prog->filePath(QStringLiteral("a/b/c"));
        env->ApplyDataDirCode();
        // CheckDataDir creates the missing folders a, b and c in one go.
        QVERIFY(env->CheckDataDir(false));
        QVERIFY(QFileInfo(env->DataDir()).isDir());
    }

    void userSettingsRoundTrip()
    {
        auto env = newEnv();
        env->DataDirCode = QStringLiteral("A");
        // Blanks and non-ASCII letters in the folder and a backslash in the backup folder must
        // survive the round trip unchanged; the backup folder only gains its trailing slash.
        env->FDataDirA = QStringLiteral("/srv/Schulen Müller");
        env->FAFileName = QStringLiteral("Grundschule Süd");
        env->SetBackupDir(QStringLiteral("/srv/Backup\\alt"));
        env->TitelIndexName = QStringLiteral("ixVerlag");
        env->BenutzerIndexName = QStringLiteral("ixKlasse");
        env->KontoIndexName = QStringLiteral("ixDatum");
        env->AutoBackup = false;
        env->LMNrSuchFeld = 1;
        QString error;
        QVERIFY2(SaveProgSettings(*env, &error), qPrintable(error));
        // Switches and numbers are kept as decimal text.
        QCOMPARE(userSettings()->value(QStringLiteral("Programm/AutoBackup")).toString(),
                 QStringLiteral("0"));

        // A second environment sees only what was written to disk; PBackupCode and PBackupProgCode
        // come out the same without being set here.
        auto back = newEnv();
        QVERIFY(LoadProgSettings(*back, &error));
        QCOMPARE(back->DataDirCode, QStringLiteral("A"));
        QCOMPARE(back->DataDir(), QStringLiteral("/srv/Schulen Müller/"));
        QCOMPARE(back->FAFileName, QStringLiteral("Grundschule Süd"));
        QCOMPARE(back->BackupDir(), QStringLiteral("/srv/Backup\\alt/"));
        QCOMPARE(back->TitelIndexName, QStringLiteral("ixVerlag"));
        QCOMPARE(back->BenutzerIndexName, QStringLiteral("ixKlasse"));
        QCOMPARE(back->AutoBackup, false);
        QCOMPARE(back->LMNrSuchFeld, 1);
        QCOMPARE(back->PBackupCode, QStringLiteral("qvs_lernmittel"));
        QCOMPARE(back->PBackupProgCode, QStringLiteral("KOX_"));
    }

    void settingsDefaults()
    {
        auto env = newEnv();
        // Loading resets ReadOnly to false instead of keeping the value the environment held
        // before.
        env->ReadOnly = true;
        QVERIFY(LoadProgSettings(*env));
        QCOMPARE(env->ReadOnly, false);
        QCOMPARE(env->AutoBackup, true);
        QCOMPARE(env->LMNrSuchFeld, 0);
        QCOMPARE(env->TitelIndexName, QString());
        // With nothing stored, the pupil index defaults to ixName and the account index to
        // ixDatum, while the title index stays empty.
        QCOMPARE(env->BenutzerIndexName, QStringLiteral("ixName"));
        QCOMPARE(env->KontoIndexName, QStringLiteral("ixDatum"));
        QCOMPARE(env->BackupDir(), QString());
        QCOMPARE(env->DataDir(), defaultDataDir());
    }

    void legacyDataFolderName()
    {
        {
            // The inner block ends the QSettings object so both values are on disk before newEnv
            // reads them.
            auto s = userSettings();
            s->setValue(QStringLiteral("Datei/DO"), QStringLiteral("A"));
            // The older key Datenordner is still read when DatenordnerA is missing.
            s->setValue(QStringLiteral("Datei/Datenordner"), QStringLiteral("/alt/daten"));
        }
        auto env = newEnv();
        QVERIFY(LoadProgSettings(*env));
        QCOMPARE(env->DataDir(), QStringLiteral("/alt/daten/"));

        // The newer name wins when both exist.
        userSettings()->setValue(QStringLiteral("Datei/DatenordnerA"), QStringLiteral("/neu/daten"));
        auto env2 = newEnv();
        QVERIFY(LoadProgSettings(*env2));
        QCOMPARE(env2->DataDir(), QStringLiteral("/neu/daten/"));
    }

    void pupilDateIndexReadAsName_data()
    {
        QTest::addColumn<bool>("portable");
        QTest::newRow("user settings") << false;
        QTest::newRow("portable ini") << true;
    }
    // ixDatum stored as the pupil index is read as ixName, both from the user settings and from
    // the portable ini.
    void pupilDateIndexReadAsName()
    {
        QFETCH(bool, portable);
        if (portable) {
            makePortable();
            writeFile(m_prog->filePath(QStringLiteral("kornalis.ini")),
                      "[Datei]\r\nTBBenutzerIndex=ixDatum\r\n");
        } else {
            userSettings()->setValue(QStringLiteral("Datei/TBBenutzerIndex"), QStringLiteral("ixDatum"));
        }
        auto env = newEnv();
        QVERIFY(LoadProgSettings(*env));
        QCOMPARE(env->BenutzerIndexName, QStringLiteral("ixName"));
    }

    void portableSettings()
    {
        // setup.ini makes this run portable, so the user settings written below must have no
        // effect on loading.
        makePortable();
        {
            auto s = userSettings();
            s->setValue(QStringLiteral("Datei/DO"), QStringLiteral("E"));
            s->setValue(QStringLiteral("Datei/Datenbank"), QStringLiteral("Aus den Benutzereinstellungen"));
            s->setValue(QStringLiteral("Datei/TBTitelIndex"), QStringLiteral("ixTitel"));
        }
        writeFile(m_prog->filePath(QStringLiteral("kornalis.ini")),
                  "; Einstellungen\r\n[Datei]\r\nDatenbank=Realschule\r\nBackupordner=E:\\Sicherung\r\n"
                  "[Programm]\r\nAutoBackup=0\r\nLMNrSuchFeld=1\r\n[DB]\r\nDBServer=192.168.0.5\r\n");
        auto env = newEnv();
        QVERIFY(env->PPortableVersion);
        QVERIFY(LoadProgSettings(*env));
        // The registry's folder choice is ignored; the ini values replace the user settings.
        QCOMPARE(env->DataDirCode, QStringLiteral("P"));
        QCOMPARE(env->DataDir(), progDir() + QStringLiteral("Daten/"));
        // Loading a portable run creates the Daten folder itself.
        QVERIFY(QFileInfo(env->DataDir()).isDir());
        QCOMPARE(env->FAFileName, QStringLiteral("Realschule"));
        QCOMPARE(env->BackupDir(), QStringLiteral("E:\\Sicherung/"));
        // The user settings held ixTitel; the portable ini has no such key, so the ini default
        // wins.
        QCOMPARE(env->TitelIndexName, QString()); // read again from the ini file with its default
        QCOMPARE(env->AutoBackup, false);
        QCOMPARE(env->LMNrSuchFeld, 1);

        env->FAFileName = QStringLiteral("Gymnasium Nord");
        env->TitelIndexName = QStringLiteral("ixSystematik");
        env->AutoBackup = true;
        QVERIFY(SaveProgSettings(*env));
        // Read fresh from disk, so this checks what SaveProgSettings wrote, not what the
        // environment holds.
        const TIniFile ini(env->ProgIniFile());
        QCOMPARE(ini.ReadString(QStringLiteral("Datei"), QStringLiteral("Datenbank")),
                 QStringLiteral("Gymnasium Nord"));
        QCOMPARE(ini.ReadString(QStringLiteral("Datei"), QStringLiteral("TBTitelIndex")),
                 QStringLiteral("ixSystematik"));
        QCOMPARE(ini.ReadString(QStringLiteral("Programm"), QStringLiteral("AutoBackup")),
                 QStringLiteral("1"));
        // Neither the folder choice nor anything else goes to the ini file; other sections stay.
        QVERIFY(!ini.ValueExists(QStringLiteral("Datei"), QStringLiteral("DO")));
        QCOMPARE(ini.ReadString(QStringLiteral("DB"), QStringLiteral("DBServer")),
                 QStringLiteral("192.168.0.5"));
        // The comment line at the head of the ini file is kept when the file is rewritten.
        QVERIFY(readFile(ini.FileName()).startsWith("; Einstellungen"));
        // The user settings are left alone.
        QCOMPARE(userSettings()->value(QStringLiteral("Datei/Datenbank")).toString(),
                 QStringLiteral("Aus den Benutzereinstellungen"));
    }

    // Two runs of the program: each saves only what it changed itself, so the other's change of
    // another setting stays.
    void savingKeepsAnotherRunsChange_data()
    {
        QTest::addColumn<bool>("portable");
        QTest::newRow("user settings") << false;
        QTest::newRow("portable ini") << true;
    }
    // Both runs load before either saves. The second saves the backup folder and the first then
    // saves the title index. Both changes survive because each save writes only values that differ
    // from what that run loaded, not its whole copy.
    void savingKeepsAnotherRunsChange()
    {
        QFETCH(bool, portable);
        if (portable) {
            makePortable();
            writeFile(m_prog->filePath(QStringLiteral("kornalis.ini")), "[Datei]\r\nBackupordner=/alt\r\n");
        }
        auto first = newEnv();
        QVERIFY(LoadProgSettings(*first));
        auto second = newEnv();
        QVERIFY(LoadProgSettings(*second));
        second->SetBackupDir(QStringLiteral("/srv/Sicherung"));
        QString error;
        QVERIFY2(SaveProgSettings(*second, &error), qPrintable(error));
        first->TitelIndexName = QStringLiteral("ixVerlag");
        QVERIFY2(SaveProgSettings(*first, &error), qPrintable(error));

        auto back = newEnv();
        QVERIFY(LoadProgSettings(*back));
        QCOMPARE(back->BackupDir(), QStringLiteral("/srv/Sicherung/"));
        QCOMPARE(back->TitelIndexName, QStringLiteral("ixVerlag"));
    }

    // A damaged user settings file, met by the program's reading or saving of its settings: it
    // is kept beside the file, the user is told once, and the settings are saved from then on.
    void damagedUserSettingsAreWrittenAnew_data()
    {
        QTest::addColumn<bool>("loading");
        QTest::newRow("saving") << false;
        QTest::newRow("loading") << true;
    }
    void damagedUserSettingsAreWrittenAnew()
    {
        QFETCH(bool, loading);
        kxtest::RecordingPrompts prompts;
        // The file name is fetched before the file is overwritten with damaged text that ends in
        // the middle of a key.
        const QString file = userSettings()->fileName();
        const QByteArray damaged("[Datei]\nDatenbank=Realschule\n[Programm]\nLMNrSuchFeld=1\nAutoBa");
        writeFile(file, damaged);
        auto env = newEnv();
        QString error;
        if (loading) {
            // Loading still takes the readable values from the damaged file.
            QVERIFY2(LoadProgSettings(*env, &error), qPrintable(error));
            QCOMPARE(env->FAFileName, QStringLiteral("Realschule"));
            QCOMPARE(env->LMNrSuchFeld, 1);
        } else {
            env->FAFileName = QStringLiteral("Gesamtschule");
            QVERIFY2(SaveProgSettings(*env, &error), qPrintable(error));
        }
        // One warning with this heading, and its text quotes the damaged part "AutoBa".
        QCOMPARE(prompts.headings(), QStringList{QStringLiteral("Einstellungen beschädigt")});
        QCOMPARE(prompts.kinds(), QStringList{QStringLiteral("W")});
        QVERIFY2(prompts.shown().at(0).text.contains(QStringLiteral("AutoBa")), qPrintable(prompts.dump()));
        // The damaged bytes are kept unchanged in a copy with the suffix ".beschädigt".
        QCOMPARE(readFile(file + QStringLiteral(".beschädigt")), damaged);

        env->AutoBackup = false;
        QVERIFY2(SaveProgSettings(*env, &error), qPrintable(error));
        // The second save writes the file anew without another warning.
        QCOMPARE(prompts.shown().size(), 1);
        auto back = newEnv();
        QVERIFY(LoadProgSettings(*back));
        QCOMPARE(back->FAFileName, loading ? QStringLiteral("Realschule") : QStringLiteral("Gesamtschule"));
        if (loading) // a run that never read its settings writes all of them when it saves
            QCOMPARE(back->LMNrSuchFeld, 1);
        QCOMPARE(back->AutoBackup, false);
        // The copy lies in m_home, which lasts for all tests, so it is removed here.
        QFile::remove(file + QStringLiteral(".beschädigt"));
    }

    void iniRoundTrip()
    {
        const QString file = m_prog->filePath(QStringLiteral("test.ini"));
        // The file has comments, a blank line and two sections with CRLF line ends, to show what a
        // write keeps.
        writeFile(file,
                  "; Kommentar oben\r\n[Datei]\r\nDatenbank=Alt\r\n\r\n; Ende Datei\r\n[DB]\r\nDBName=x\r\n");
        {
            TIniFile ini(file);
            // Section "datei" matches the existing [Datei], so the new key goes into that section;
            // backslashes are written as they are.
            QVERIFY(ini.WriteString(QStringLiteral("datei"), QStringLiteral("Backupordner"),
                                    QStringLiteral("D:\\Daten\\Backup\\")));
            // Key "DATENBANK" replaces the existing Datenbank=Alt, so the old line disappears.
            QVERIFY(ini.WriteString(QStringLiteral("Datei"), QStringLiteral("DATENBANK"),
                                    QStringLiteral("Grundschule Müllerstraße")));
            // Section Neu does not exist yet and is added to the file.
            QVERIFY(ini.WriteInteger(QStringLiteral("Neu"), QStringLiteral("Zahl"), -42));
            QVERIFY(ini.WriteBool(QStringLiteral("Neu"), QStringLiteral("Schalter"), true));
        }
        const QByteArray raw = readFile(file);
        // Values are stored literally, and the new key sits in its own section.
        QVERIFY(raw.contains("Backupordner=D:\\Daten\\Backup\\\r\n"));
        // The new key sits in [Datei], before [DB], not at the end of the file.
        QVERIFY(raw.indexOf("Backupordner=") < raw.indexOf("[DB]"));
        QVERIFY(raw.contains("; Kommentar oben\r\n"));
        QVERIFY(raw.contains("; Ende Datei\r\n"));
        QVERIFY(raw.contains("DBName=x"));
        QVERIFY(!raw.contains("Datenbank=Alt"));

        const TIniFile back(file);
        QCOMPARE(back.ReadString(QStringLiteral("Datei"), QStringLiteral("Backupordner")),
                 QStringLiteral("D:\\Daten\\Backup\\"));
        // Reading also ignores the case of section and key names.
        QCOMPARE(back.ReadString(QStringLiteral("DATEI"), QStringLiteral("datenbank")),
                 QStringLiteral("Grundschule Müllerstraße"));
        QCOMPARE(back.ReadInteger(QStringLiteral("Neu"), QStringLiteral("Zahl"), 0), -42);
        QCOMPARE(back.ReadBool(QStringLiteral("Neu"), QStringLiteral("Schalter"), false), true);
        QCOMPARE(back.ReadString(QStringLiteral("Neu"), QStringLiteral("Fehlt"), QStringLiteral("def")),
                 QStringLiteral("def"));
        // Sections are listed in file order, with the spelling used in the file.
        QCOMPARE(back.ReadSections(),
                 (QStringList{QStringLiteral("Datei"), QStringLiteral("DB"), QStringLiteral("Neu")}));
    }

    void iniOldEightBitFile()
    {
        const QString file = m_prog->filePath(QStringLiteral("alt.ini"));
        // An older file in an eight-bit encoding, with a value in double quotes.
        writeFile(file, "[Datei]\nDatenbank=Sch\xfc"
                        "lerhilfe Stra\xdf"
                        "e\nWert=\"in Anf\xfchrungszeichen\"\n");
        TIniFile ini(file);
        QCOMPARE(ini.ReadString(QStringLiteral("Datei"), QStringLiteral("Datenbank")),
                 QStringLiteral("Schülerhilfe Straße"));
        // The surrounding quotes are removed when the value is read.
        QCOMPARE(ini.ReadString(QStringLiteral("Datei"), QStringLiteral("Wert")),
                 QStringLiteral("in Anführungszeichen"));
        // Rewritten as UTF-8 without losing the other values.
        QVERIFY(ini.WriteString(QStringLiteral("Datei"), QStringLiteral("Neu"), QStringLiteral("ä")));
        // Any write rewrites the whole file as UTF-8, including values that were not changed.
        QVERIFY(readFile(file).contains("Datenbank=Sch\xc3\xbclerhilfe"));
    }

    void passwordHash()
    {
        // The stored form has four parts separated by "$": the scheme name, an iteration count of
        // at least 100000, then two more parts; the password itself never appears.
        const QString stored = TQVProg::HashPassword(QStringLiteral("Geheim#1"));
        const QStringList parts = stored.split(u'$');
        QCOMPARE(parts.size(), 4);
        QCOMPARE(parts[0], QStringLiteral("pbkdf2-sha256"));
        QVERIFY(parts[1].toInt() >= 100000);
        QVERIFY(!stored.contains(QStringLiteral("Geheim")));
        // A fresh salt each time.
        QVERIFY(TQVProg::HashPassword(QStringLiteral("Geheim#1")) != stored);

        bool legacy = true;
        // A hashed value sets the legacy flag to false.
        QVERIFY(TQVProg::VerifyPassword(stored, QStringLiteral("Geheim#1"), &legacy));
        QVERIFY(!legacy);
        // Checks are exact: a different case, an empty input or a trailing blank are all refused.
        QVERIFY(!TQVProg::VerifyPassword(stored, QStringLiteral("geheim#1")));
        QVERIFY(!TQVProg::VerifyPassword(stored, QString()));
        QVERIFY(!TQVProg::VerifyPassword(stored, QStringLiteral("Geheim#1 ")));
    }

    void passwordStoredForms_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("accepted");
        QTest::addColumn<bool>("legacy");
        // A value without the hash scheme counts as old clear text and is compared exactly, with
        // legacy set even when refused. An empty value, a damaged hash, an out-of-range iteration
        // count or a missing part is refused with legacy false.
        QTest::newRow("empty stored value never matches") << ""
                                                          << "" << false << false;
        QTest::newRow("old clear-text entry") << "lehrer"
                                              << "lehrer" << true << true;
        QTest::newRow("old clear-text entry, other case") << "lehrer"
                                                          << "Lehrer" << false << true;
        QTest::newRow("damaged hash") << "pbkdf2-sha256$120000$@@@$@@@"
                                      << "x" << false << false;
        QTest::newRow("too few iterations") << "pbkdf2-sha256$1$c2FsdHNhbHRzYWx0c2FsdA==$"
                                               "AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA="
                                            << "x" << false << false;
        QTest::newRow("too many iterations") << "pbkdf2-sha256$2000000000$c2FsdHNhbHRzYWx0c2FsdA==$"
                                                "AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA="
                                             << "x" << false << false;
        QTest::newRow("missing part") << "pbkdf2-sha256$120000$c2FsdA=="
                                      << "x" << false << false;
    }
    void passwordStoredForms()
    {
        QFETCH(QString, stored);
        QFETCH(QString, typed);
        QFETCH(bool, accepted);
        QFETCH(bool, legacy);
        // Starts with the opposite of the expected flag, so a match proves VerifyPassword wrote
        // the flag in each row.
        bool isLegacy = !legacy;
        QCOMPARE(TQVProg::VerifyPassword(stored, typed, &isLegacy), accepted);
        QCOMPARE(isLegacy, legacy);
    }

    void programPasswordGate()
    {
        auto env = newEnv();
        kxtest::RecordingPrompts prompts;
        // No program password set: CheckPWProg passes without any prompt.
        QVERIFY(env->CheckPWProg()); // none set: no question
        QVERIFY2(prompts.shown().isEmpty(), qPrintable(prompts.dump()));

        // In a non-portable run the hashed password goes to Programm/PWProg in the user settings.
        QVERIFY(env->SetProgramPassword(QStringLiteral("Ausleihe")));
        QVERIFY(userSettings()
                    ->value(QStringLiteral("Programm/PWProg"))
                    .toString()
                    .startsWith(QStringLiteral("pbkdf2-sha256$")));
        // Queues the answer that the next password prompt returns.
        prompts.type(QStringLiteral("Ausleihe"));
        QVERIFY(env->CheckPWProg());
        QCOMPARE(prompts.kinds(), QStringList{QStringLiteral("password")});
        QCOMPARE(prompts.shown().at(0).heading, QStringLiteral("Programmkennwort"));

        prompts.clear();
        // A wrong-case answer fails, and a password prompt followed by a message box is shown.
        prompts.type(QStringLiteral("ausleihe"));
        QVERIFY(!env->CheckPWProg());
        QCOMPARE(prompts.kinds(), (QStringList{QStringLiteral("password"), QStringLiteral("box")}));
        QVERIFY2(prompts.shown().at(1).text.contains(QStringLiteral(
                     "Sie haben ein ungültiges Kennwort eingegeben\nund dürfen das Programm nicht verwenden.")),
                 qPrintable(prompts.dump()));
    }

    void programPasswordOldClearTextIsReplaced()
    {
        // An old clear-text password is accepted once and at the same time replaced by a hash of
        // the same password.
        userSettings()->setValue(QStringLiteral("Programm/PWProg"), QStringLiteral("alt"));
        auto env = newEnv();
        kxtest::RecordingPrompts prompts;
        prompts.type(QStringLiteral("alt"));
        QVERIFY(env->CheckPWProg());
        const QString stored = userSettings()->value(QStringLiteral("Programm/PWProg")).toString();
        QVERIFY(stored.startsWith(QStringLiteral("pbkdf2-sha256$")));
        QVERIFY(TQVProg::VerifyPassword(stored, QStringLiteral("alt")));
    }

    void programPasswordPortableIni()
    {
        makePortable();
        auto env = newEnv();
        // In a portable run the hash goes only into kornalis.ini; the user settings stay empty and
        // LoadPWProg reads the same value back.
        QVERIFY(env->SetProgramPassword(QStringLiteral("stick")));
        QVERIFY(TIniFile(env->ProgIniFile())
                    .ReadString(QStringLiteral("Programm"), QStringLiteral("PWProg"))
                    .startsWith(QStringLiteral("pbkdf2-sha256$")));
        QVERIFY(userSettings()->value(QStringLiteral("Programm/PWProg")).toString().isEmpty());
        auto again = newEnv();
        again->LoadPWProg();
        QCOMPARE(again->PWProg, env->PWProg);
    }

    void adminGateAsksOncePerRun()
    {
        auto env = newEnv();
        kxtest::RecordingPrompts prompts;
        // Counts password prompts and checks that each one carries the administrator heading.
        const auto asked = [&] {
            int n = 0;
            for (const kxtest::Shown &s : prompts.shown()) {
                if (s.kind == QStringLiteral("password")) {
                    // QCOMPARE returns from its function on failure, so it sits in its own void
                    // lambda inside this int-returning one.
                    [&] { QCOMPARE(s.heading, QStringLiteral("Administratorkennwort")); }();
                    ++n;
                }
            }
            return n;
        };
        const auto refusals = [&] { return prompts.kinds().count(QStringLiteral("W")); };
        QVERIFY(env->CheckPWAdmin()); // none set
        QCOMPARE(asked(), 0);

        env->SetPWAdmin(TQVProg::HashPassword(QStringLiteral("Chef")));
        // Two wrong answers are queued; each refusal shows a warning and leaves nothing
        // remembered.
        prompts.type(QStringLiteral("chef")).type(QStringLiteral("chef"));
        QVERIFY(!env->CheckPWAdmin());
        QVERIFY(!env->CheckPWAdmin()); // asks again after a wrong answer
        QCOMPARE(asked(), 2);
        QCOMPARE(refusals(), 2);
        const kxtest::Shown &refused = prompts.shown().at(1);
        QVERIFY2((refused.heading + refused.text).contains(QStringLiteral("Kennwort ungültig")),
                 qPrintable(prompts.dump()));

        prompts.type(QStringLiteral("Chef"));
        QVERIFY(env->CheckPWAdmin());
        // The accepted answer is kept in PWAdminTMP, and later checks in the same run pass without
        // a prompt.
        QCOMPARE(env->PWAdminTMP, QStringLiteral("Chef"));
        QVERIFY(env->CheckPWAdmin()); // remembered for the rest of the run: not asked
        QVERIFY(env->CheckPWAdmin());
        QCOMPARE(asked(), 3);

        // A changed administrator password is asked again.
        env->SetPWAdmin(TQVProg::HashPassword(QStringLiteral("Neu")));
        prompts.type(QStringLiteral("Neu"));
        QVERIFY(env->CheckPWAdmin());
        QCOMPARE(asked(), 4);
        QCOMPARE(refusals(), 2);
    }

    void updateArgument_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<bool>("admin");
        QTest::addColumn<bool>("restart");
        // A restart is detected only for an admin whose first argument after the program contains
        // "UPDATE" in upper case; lower case, a later argument or no argument do not count.
        QTest::newRow("admin, UPDATE") << QStringList{"kornalis", "UPDATE"} << true << true;
        QTest::newRow("admin, contains UPDATE") << QStringList{"kornalis", "/UPDATE=1"} << true << true;
        QTest::newRow("not admin") << QStringList{"kornalis", "UPDATE"} << false << false;
        QTest::newRow("lower case") << QStringList{"kornalis", "update"} << true << false;
        QTest::newRow("second argument") << QStringList{"kornalis", "x", "UPDATE"} << true << false;
        QTest::newRow("no argument") << QStringList{"kornalis"} << true << false;
    }
    void updateArgument()
    {
        QFETCH(QStringList, args);
        QFETCH(bool, admin);
        QFETCH(bool, restart);
        QCOMPARE(IsUpdateRestart(args, admin), restart);
    }

    void programMessages_data()
    {
        QTest::addColumn<int>("number");
        QTest::addColumn<QString>("heading");
        // Errors and hints carry their number in the heading; 110 and 111 share one heading.
        QTest::newRow("100") << 100 << "Datenbank kann nicht angelegt werden (Fehler 100)";
        QTest::newRow("110") << 110 << "Datenbankupdate erforderlich";
        QTest::newRow("111") << 111 << "Datenbankupdate erforderlich";
        QTest::newRow("112") << 112 << "Datenbankupdate ausgeführt";
        QTest::newRow("120") << 120 << "Datenbank schreibgeschützt (Hinweis 120)";
        QTest::newRow("130") << 130 << "Dateneingabe gesperrt (Hinweis 130)";
        QTest::newRow("200") << 200 << "Datenbank kann nicht geöffnet werden (Fehler 200)";
        QTest::newRow("201") << 201 << "Datenordner kann nicht angelegt werden (Fehler 201)";
        QTest::newRow("400") << 400 << "Achtung Musterdaten (Hinweis 400)";
        QTest::newRow("500") << 500 << "Hinweis \"Programm starten\"";
        QTest::newRow("510") << 510 << "Kennwort ungültig";
    }
    void programMessages()
    {
        QFETCH(int, number);
        QFETCH(QString, heading);
        // Default values are enough to check that every known number gives a heading and a text.
        const auto msg = ProgramMessage(number, {});
        QVERIFY(msg.has_value());
        QCOMPARE(msg->heading, heading);
        QVERIFY(!msg->text.isEmpty());
    }

    void programMessageTexts()
    {
        TQVProgramMessageValues v;
        // The angle brackets show that inserted values are HTML-escaped, as "&lt;neu&gt;" in texts
        // 200 and 201.
        v.dataDir = QStringLiteral("/srv/Daten <neu>/");
        v.dataBase = QStringLiteral("Grundschule");
        v.progName = QStringLiteral("QVS Kornalis");
        v.firstArg = QStringLiteral("/home/a/zeugnis.qvz");

        QCOMPARE(ProgramMessage(510, v)->text,
                 QStringLiteral("Sie haben ein ungültiges Administratorkennwort eingegeben und dürfen die "
                                "gewünschte Funktion nicht ausführen.<br><br>Bitte wenden Sie sich an den "
                                "Administrator."));
        QCOMPARE(
            ProgramMessage(112, v)->text,
            QStringLiteral("Das automatische Datenbankupdate wurde ausgeführt.<br><br>Sie können die "
                           "Datenbank jetzt über \"Datei>Schule auswählen\" öffnen und weiterarbeiten."));
        QCOMPARE(ProgramMessage(201, v)->text,
                 QStringLiteral(
                     "Der ausgewählte Datenordner \"/srv/Daten &lt;neu&gt;/\" kann nicht angelegt "
                     "werden, da Sie keine Zugriffsrechte für diesen Ordner besitzen.<br><br>Wenden Sie "
                     "sich an den Administrator oder installieren Sie das Programm neu und wählen Sie "
                     "dabei im Installationsprogramm die Installationsart \"Standardinstallation auf "
                     "Festplatte\"."));
        QVERIFY(ProgramMessage(200, v)->text.startsWith(QStringLiteral(
            "Die ausgewählte Datenbank \"Grundschule\" wurde nicht gefunden, ist beschädigt")));
        QVERIFY(ProgramMessage(200, v)->text.endsWith(
            QStringLiteral("aktueller Datenordner:<br><br>/srv/Daten &lt;neu&gt;/")));
        QVERIFY(ProgramMessage(500, v)->text.startsWith(
            QStringLiteral("Sie haben QVS Kornalis durch Doppelklick auf die Datei \"/home/a/zeugnis.qvz\" "
                           "gestartet.<br><br>")));
        // The missing line break before the second "oder" is part of the text.
        QVERIFY(ProgramMessage(100, v)->text.contains(
            QStringLiteral("(z.B. den vom Programm vorgegebenen Standardordner)oder<br>Installieren Sie")));
    }

    void unknownProgramMessageShowsNothing()
    {
        // Numbers without a message, such as 999 and 0, give no value, and showing one opens no
        // prompt.
        QVERIFY(!ProgramMessage(999, {}).has_value());
        QVERIFY(!ProgramMessage(0, {}).has_value());
        kxtest::RecordingPrompts prompts;
        ShowProgramMessage(999);
        QVERIFY2(prompts.shown().isEmpty(), qPrintable(prompts.dump()));
    }

    void placementClamp_data()
    {
        QTest::addColumn<QRect>("stored");
        QTest::addColumn<bool>("minimized");
        QTest::addColumn<QRect>("expected");
        QTest::addColumn<bool>("maximized");
        // Off-screen positions are pulled to 0 on that axis and keep their size. A window only 40
        // pixels wide or high, one wider than the screen or a minimized one becomes maximized over
        // the whole screen rect.
        const QRect screen(0, 0, 1920, 1080);
        QTest::newRow("inside") << QRect(100, 80, 800, 600) << false << QRect(100, 80, 800, 600) << false;
        QTest::newRow("left beyond the screen")
            << QRect(3000, 80, 800, 600) << false << QRect(0, 80, 800, 600) << false;
        QTest::newRow("negative left and top")
            << QRect(-20, -5, 800, 600) << false << QRect(0, 0, 800, 600) << false;
        QTest::newRow("top below the screen")
            << QRect(10, 2000, 800, 600) << false << QRect(10, 0, 800, 600) << false;
        QTest::newRow("40 pixels wide") << QRect(100, 80, 40, 600) << false << screen << true;
        QTest::newRow("40 pixels high") << QRect(100, 80, 800, 40) << false << screen << true;
        QTest::newRow("wider than the screen") << QRect(0, 0, 2500, 600) << false << screen << true;
        QTest::newRow("minimized") << QRect(100, 80, 800, 600) << true << screen << true;
    }
    void placementClamp()
    {
        QFETCH(QRect, stored);
        QFETCH(bool, minimized);
        QFETCH(QRect, expected);
        QFETCH(bool, maximized);
        // The same 1920×1080 screen as the `screen` rect used in the data rows.
        const TQVWindowPlacement p = ClampWindowPlacement(stored, minimized, QRect(0, 0, 1920, 1080));
        QCOMPARE(p.geometry, expected);
        QCOMPARE(p.maximized, maximized);
    }
};

QTEST_GUILESS_MAIN(TestQVProg)
#include "tst_qvprog.moc"
