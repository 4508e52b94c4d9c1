// The database password of a school: DBSetPassword encrypts the whole school so that its file
// shows none of its names, the opening asks for the password (a wrong one is refused and
// asked again, a cancelled prompt leaves the school closed), and an empty password makes the
// file plain again. A change to a new password that is killed anywhere on its way leaves, after
// the next opening, a school whose file holds none of its texts and that tells the user; so does
// a first password killed while the engine encrypts, and a removal killed while it decrypts
// leaves a plain school that no longer asks. The pages the school's deleted rows were on hold
// none of their names once it has a password, in the file, its backup and the file restored from
// that; a program killed while it overwrites those pages leaves the work to the next opening.

#include "base/qvfile.h"
#include "dbcrypt/dbcryptkey.h"
#include "domain/backup/zipbackup.h"
#include "domain/data.h"
#include "domain/dbpassword.h"
#include "domain/progdatadb.h"
#include "domain/qveinstellungen.h"
#include "domain/qvkornalis.h"
#include "domain/qvprog.h"
#include "domain/serverlogin.h"
#include "firebird/fbconnection.h"
#include "firebird/fbdbcrypt.h"
#include "firebird/fbrawpages.h"
#include "firebird/fbtransaction.h"
#include "firebird/schema.h"
#include "firebird/schoolcreate.h"
#include "support_fb.h"
#include "support_prompts.h"
#include "support_rows.h"
#include "support/testsupport.h"

#include <QtCore/QBuffer>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QProcess>
#include <QtCore/QStandardPaths>
#include <QtCore/QTemporaryDir>
#include <QtTest/QTest>

#include <cstdio>
#include <unistd.h>
#include <functional>

using namespace kx::db;

namespace {

// The environment of the program in the folder home, as the tests and the child process use it.
void setUpProgram(const QString &home)
{
    qputenv("HOME", home.toLocal8Bit());
    qputenv("XDG_CONFIG_HOME", (home + QStringLiteral("/config")).toLocal8Bit());
    qputenv("XDG_DATA_HOME", (home + QStringLiteral("/data")).toLocal8Bit());
    QStandardPaths::setTestModeEnabled(true);
    kxfbtest::configureEngine();
    ProgEnv = new TQVProg(home + QStringLiteral("/prog/kornalis"));
    ProgEnv->FDataDir = home + QStringLiteral("/daten/");
    OptionsStore = new TQVOptions();
    LendingParams = new TQVKornalis();
    dmData = new TdmData();
    ConnectProgDataDB(*dmData);
}

// The prompts of the child that changes the password: its progress goes to the parent, line by
// line ("progress <done> <total>"). With stopAbove set, the child stops where the progress first
// passes that part of the whole (it says "stopped" and waits there to be killed).
class ProgressPrompts : public kxtest::RecordingPrompts
{
public:
    double stopAbove = 0;
    void WaitProgress(int done, int total) override
    {
        std::printf("progress %d %d\n", done, total);
        std::fflush(stdout);
        if (stopAbove > 0 && double(done) > stopAbove * double(total)) {
            std::printf("stopped\n");
            std::fflush(stdout);
            for (;;)
                ::pause();
        }
    }
};

// "--change <home> <school> <password> <new password> [<stop above>]": the program whose session
// knows the school's password changes it to the new one (and stops, see ProgressPrompts).
int changeMain(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    setUpProgram(QString::fromLocal8Bit(argv[2]));
    ProgressPrompts prompts;
    if (argc >= 7)
        prompts.stopAbove = QByteArray(argv[6]).toDouble();
    const QString current = QString::fromLocal8Bit(argv[4]);
    FbDatabaseCrypt::addPassword(current);
    ProgEnv->Password = current;
    const bool ok = DBSetPassword(QString::fromLocal8Bit(argv[5]),
                                  IncludeSlash(ProgEnv->DataDir()) + QString::fromLocal8Bit(argv[3]));
    std::printf("%s\n", ok ? "done" : "failed");
    std::fflush(stdout);
    return ok ? 0 : 1;
}

} // namespace

class TestSchoolPassword : public QObject
{
    Q_OBJECT

    QTemporaryDir m_home;
    kxtest::RecordingPrompts m_prompts;

    // The pages of a database file's bytes that show data in the clear ("number:type").
    static QStringList readablePages(QByteArray bytes)
    {
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::ReadOnly);
        const FbRawPageScan scan = FbRawPages::scan(buffer);
        if (!scan.ok())
            return {scan.error};
        QStringList pages;
        for (const FbRawPage &p : scan.readable)
            pages << QStringLiteral("%1:%2").arg(p.number).arg(p.type);
        return pages;
    }

    // Adds pupils of the names name0, name1, ... to the open school, with first names.
    static void addPupils(const QByteArray &name, int count)
    {
        FbConnection &db = dmData->DataBase();
        FbTransaction tx(db);
        for (int i = 0; i < count; ++i)
            kxrows::pupil(QString::fromLatin1(name) + QString::number(i))
                .set(QStringLiteral("Vorname"), QStringLiteral("Vorname %1").arg(i))
                .insert(db);
        tx.commit();
    }

    // Deletes the pupils of the open school whose names begin with name; the engine gives their
    // pages up (the count reads the table, which collects the deleted rows).
    static void deletePupils(const QByteArray &name)
    {
        FbConnection &db = dmData->DataBase();
        db.execute(QStringLiteral("DELETE FROM BENUTZER WHERE NAME STARTING WITH :n"),
                   {{QStringLiteral("n"), QString::fromLatin1(name)}});
        db.selectValue(QStringLiteral("SELECT COUNT(*) FROM BENUTZER"));
    }

    static QByteArray schoolBytes(const QString &school)
    {
        QFile f(dmData->DatabaseFile(IncludeSlash(ProgEnv->DataDir()) + school));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    // Opens the school as the program does after a new choice: nothing typed is known.
    bool openFresh(const QString &school)
    {
        dmData->DBClose();
        ProgEnv->Password.clear();
        FbDatabaseCrypt::clearPasswords();
        DBServerLogin.SessionKind = QStringLiteral("L");
        ProgEnv->FAFileName = school;
        return dmData->DBOpen();
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_home.isValid());
        setUpProgram(m_home.path());
        QVERIFY(FbDatabaseCrypt::isAvailable());
    }

    void cleanupTestCase()
    {
        dmData->DBClose();
        delete dmData;
        dmData = nullptr;
        delete LendingParams;
        LendingParams = nullptr;
        delete OptionsStore;
        OptionsStore = nullptr;
        delete ProgEnv;
        ProgEnv = nullptr;
    }

    void encryptAskAtOpeningAndRemove()
    {
        const QString school = QStringLiteral("Kennwortschule");
        const QString name = QStringLiteral("Quittenbaumer");
        QVERIFY2(openFresh(school), qPrintable(m_prompts.dump()));
        for (int i = 0; i < 50; ++i)
            kxrows::pupil(name + QString::number(i)).insert(dmData->DataBase());
        QVERIFY(dmData->DBClose());
        QVERIFY(schoolBytes(school).contains(name.toUtf8()));

        m_prompts.clear();
        QVERIFY2(DBSetPassword(QStringLiteral("Geheim-1"), IncludeSlash(ProgEnv->DataDir()) + school),
                 qPrintable(m_prompts.dump()));
        QCOMPARE(m_prompts.texts(QStringLiteral("box")),
                 QStringList{QStringLiteral("Das Datenbankkennwort wurde geändert. Daten werden verschlüsselt "
                                            "gespeichert.")});
        QVERIFY(!m_prompts.progress().isEmpty());
        QCOMPARE(ProgEnv->Password, QStringLiteral("Geheim-1"));
        QVERIFY(!schoolBytes(school).contains(name.toUtf8()));

        // a wrong password is refused and asked again; cancelling leaves the school closed
        m_prompts.clear();
        m_prompts.type(QStringLiteral("falsch"));
        QVERIFY(!openFresh(school));
        QCOMPARE(m_prompts.kinds(), (QStringList{QStringLiteral("dbpassword"), QStringLiteral("W"),
                                                 QStringLiteral("dbpassword"), QStringLiteral("E")}));
        QVERIFY2(m_prompts.shown().value(1).heading == QStringLiteral("Kennwort ungültig"), qPrintable(m_prompts.dump()));
        QVERIFY2(m_prompts.shown().value(3).text.contains(QStringLiteral("Kennwort")), qPrintable(m_prompts.dump()));
        QVERIFY(!ProgEnv->DBOpen);

        // the right one opens it, and the pupils are there
        m_prompts.clear();
        m_prompts.type(QStringLiteral("Geheim-1"));
        QVERIFY2(openFresh(school), qPrintable(m_prompts.dump()));
        QCOMPARE(ProgEnv->Password, QStringLiteral("Geheim-1"));
        QCOMPARE(dmData->DataBase()
                     .selectValue(QStringLiteral("SELECT COUNT(*) FROM BENUTZER WHERE NAME STARTING WITH :n"),
                                  {{QStringLiteral("n"), name}})
                     .toInt(),
                 50);

        // an empty password removes the protection: a plain file that opens without asking
        QVERIFY(dmData->DBClose());
        m_prompts.clear();
        QVERIFY2(DBSetPassword(QString(), IncludeSlash(ProgEnv->DataDir()) + school),
                 qPrintable(m_prompts.dump()));
        QCOMPARE(m_prompts.texts(QStringLiteral("box")),
                 QStringList{QStringLiteral("Das Datenbankkennwort wurde entfernt.")});
        QVERIFY(schoolBytes(school).contains(name.toUtf8()));
        m_prompts.clear();
        QVERIFY2(openFresh(school), qPrintable(m_prompts.dump()));
        QVERIFY2(m_prompts.shown().isEmpty(), qPrintable(m_prompts.dump()));
    }

    // Pupils added and deleted leave their names on pages the engine has given up, which its
    // encryption does not rewrite. Once the school has a password, and again after the password
    // was changed, no page of its file shows a name of a deleted pupil or of one still there: nor
    // does the entry of its ZIP backup, nor the file restored from that backup elsewhere.
    void freePagesOfAProtectedSchoolShowNoName()
    {
        const QString school = QStringLiteral("Loeschschule");
        const QString folder = IncludeSlash(ProgEnv->DataDir()) + school;
        const QByteArray deleted = "Kornelkirscher";
        const QByteArray kept = "Speierlinger";
        QVERIFY2(openFresh(school), qPrintable(m_prompts.dump()));
        addPupils(kept, 40);
        addPupils(deleted, 2000); // on the last pages of the file
        deletePupils(deleted);
        QVERIFY(dmData->DBClose());
        QVERIFY(schoolBytes(school).contains(deleted)); // the fixture leaves names on free pages

        QTemporaryDir elsewhere; // the data folder of another computer
        QVERIFY(elsewhere.isValid());
        for (const QString &password : {QStringLiteral("Speierling-1"), QStringLiteral("Speierling-2")}) {
            m_prompts.clear();
            m_prompts.clearAnswers();
            QVERIFY2(DBSetPassword(password, folder), qPrintable(m_prompts.dump()));
            const QString archive = m_home.filePath(password + QStringLiteral(".zip"));
            const TQVBackupOutcome b =
                TQVZipBackup::Write(ProgEnv->DataDir(), school, archive, {QStringLiteral("*.fdb")}, "qvs_lernmittel");
            QVERIFY2(b.status == TQVBackupStatus::Done, qPrintable(b.error + m_prompts.dump()));
            const QByteArray entry = QString(school + u'/' + SchoolDatabaseFileName()).toUtf8();
            QVERIFY(QDir(elsewhere.path()).removeRecursively() && QDir().mkpath(elsewhere.path()));
            m_prompts.type(password);
            const TQVRestoreOutcome r = TQVZipBackup::Restore(archive, elsewhere.path(), "qvs_lernmittel");
            QVERIFY2(r.status == TQVRestoreStatus::Done, qPrintable(r.error + m_prompts.dump()));
            m_prompts.clearAnswers();
            QFile restored(dmData->DatabaseFile(r.schoolFolder));
            QVERIFY(restored.open(QIODevice::ReadOnly));
            const QList<std::pair<QString, QByteArray>> copies{
                {QStringLiteral("file"), schoolBytes(school)},
                {QStringLiteral("backup"), kxtest::readZipEntry(archive, entry.constData())},
                {QStringLiteral("restored file"), restored.readAll()},
            };
            for (const auto &[what, bytes] : copies) {
                const QString where = password + u' ' + what + QStringLiteral(": ");
                QVERIFY2(bytes.size() > 0, qPrintable(where));
                QVERIFY2(!bytes.contains(deleted) && !bytes.contains(kept),
                         qPrintable(where + QString::number(bytes.count(deleted) + bytes.count(kept)) +
                                    QStringLiteral(" names")));
                QVERIFY2(readablePages(bytes).isEmpty(), qPrintable(where + readablePages(bytes).join(u' ')));
            }
        }
        // the pupils kept are all there
        m_prompts.clear();
        m_prompts.clearAnswers();
        m_prompts.type(QStringLiteral("Speierling-2"));
        QVERIFY2(openFresh(school), qPrintable(m_prompts.dump()));
        QCOMPARE(dmData->DataBase().selectValue(QStringLiteral("SELECT COUNT(*) FROM BENUTZER")).toInt(), 40);
        QVERIFY(dmData->DBClose());
        QCOMPARE(kxfbtest::ValidationErrors(dmData->DatabaseFile(folder)), QStringList());
    }

    // The program is killed while it overwrites the free pages, after its first password and
    // after a change of it: the next opening, typing the password, overwrites them before the
    // school is used and tells the user. The file shows no name then, the engine's validation
    // finds nothing, and the table the work used is gone.
    void killedScrubIsFinishedAtTheOpening()
    {
        const QString school = QStringLiteral("Fuellschule");
        const QString folder = IncludeSlash(ProgEnv->DataDir()) + school;
        const QByteArray name = "Elsbeerenhag";
        QVERIFY2(openFresh(school), qPrintable(m_prompts.dump()));
        addPupils(name, 3000);
        deletePupils(name);
        QVERIFY(dmData->DBClose());
        QVERIFY(schoolBytes(school).contains(name));

        struct Kill
        {
            QString current;
            QString next;
            int passes;      // decryption (a change), encryption, overwriting
            QString heading; // what the opening tells
        };
        const QList<Kill> kills{
            {QString(), QStringLiteral("Elsbeere-1"), 2, QStringLiteral("Verschlüsselung der Datenbank")},
            {QStringLiteral("Elsbeere-1"), QStringLiteral("Elsbeere-2"), 3,
             QStringLiteral("Änderung des Datenbankkennworts")},
        };
        for (const Kill &kill : kills) {
            // stopped once the overwriting has written its first pages
            QProcess child;
            child.start(QCoreApplication::applicationFilePath(),
                        {QStringLiteral("--change"), m_home.path(), school, kill.current, kill.next,
                         QString::number(double(kill.passes - 1) / double(kill.passes))});
            QByteArray out;
            while (!out.contains("stopped") && !out.contains("done") && !out.contains("failed") &&
                   child.waitForReadyRead(120000))
                out += child.readAllStandardOutput();
            child.kill();
            QVERIFY(child.waitForFinished(30000));
            QVERIFY2(out.contains("stopped"), out.constData());

            m_prompts.clear();
            m_prompts.clearAnswers();
            m_prompts.type(kill.next);
            QVERIFY2(openFresh(school), qPrintable(kill.next + u'\n' + m_prompts.dump()));
            const kxtest::Shown *told = m_prompts.find(kill.heading);
            QVERIFY2(told && told->kind == QStringLiteral("I"), qPrintable(kill.next + u'\n' + m_prompts.dump()));
            QVERIFY2(!m_prompts.progress().isEmpty(), qPrintable(m_prompts.dump()));
            QVERIFY(!FbDatabaseCrypt::scrubPending(dmData->DataBase()));
            QVERIFY(FbDatabaseCrypt::state(dmData->DataBase()).encrypted);
            QVERIFY(dmData->DBClose());
            QCOMPARE(ProgEnv->Password, kill.next);
            const QByteArray bytes = schoolBytes(school);
            QCOMPARE(bytes.count(name), 0);
            QVERIFY2(readablePages(bytes).isEmpty(), qPrintable(readablePages(bytes).join(u' ')));
            QCOMPARE(kxfbtest::ValidationErrors(dmData->DatabaseFile(folder)), QStringList());
        }
    }

    // A school the engine encrypted without its free pages being overwritten (as an older version
    // of the program left it) still shows names of deleted pupils: its next opening overwrites
    // them, before the school is used, and tells the user.
    void schoolEncryptedWithoutScrubIsScrubbedAtTheOpening()
    {
        const QString school = QStringLiteral("Altverschluesselt");
        const QString password = QStringLiteral("Mispel-1");
        const QByteArray name = "Mispelbaumer";
        QVERIFY2(openFresh(school), qPrintable(m_prompts.dump()));
        addPupils(name, 3000);
        deletePupils(name);
        QVERIFY(dmData->DBClose());
        const QString file = dmData->DatabaseFile(IncludeSlash(ProgEnv->DataDir()) + school);
        {
            FbDatabaseCrypt::addPassword(password);
            FbConnection db;
            db.attachLocal(file);
            db.execute(QStringLiteral("ALTER DATABASE ENCRYPT WITH \"%1\" KEY \"%2\"")
                           .arg(QLatin1String(kx::dbcrypt::kPluginName), FbDatabaseCrypt::newKeyName(password)));
            FbDatabaseCrypt::finishRun(db);
        }
        QVERIFY(schoolBytes(school).contains(name)); // the fixture shows the fault

        m_prompts.clear();
        m_prompts.clearAnswers();
        m_prompts.type(password);
        QVERIFY2(openFresh(school), qPrintable(m_prompts.dump()));
        const kxtest::Shown *told = m_prompts.find(QStringLiteral("Verschlüsselung der Datenbank"));
        QVERIFY2(told && told->kind == QStringLiteral("I"), qPrintable(m_prompts.dump()));
        QVERIFY(dmData->DBClose());
        const QByteArray bytes = schoolBytes(school);
        QCOMPARE(bytes.count(name), 0);
        QVERIFY2(readablePages(bytes).isEmpty(), qPrintable(readablePages(bytes).join(u' ')));

        // the next opening finds nothing left to do
        m_prompts.clear();
        m_prompts.clearAnswers();
        m_prompts.type(password);
        QVERIFY2(openFresh(school), qPrintable(m_prompts.dump()));
        QVERIFY2(!m_prompts.find(QStringLiteral("Verschlüsselung der Datenbank")), qPrintable(m_prompts.dump()));
        QVERIFY(dmData->DBClose());
    }

    // The routines that open or copy the school file, run on a protected school in a run that
    // was not given its password: each asks for it once and does its work; the school and its
    // backup stay encrypted. A cancelled prompt is a failure told in German.
    void routinesOfAProtectedSchoolAskForThePassword()
    {
        const QString school = QStringLiteral("Pflegeschule");
        const QString name = QStringLiteral("Mirabellenhofer");
        QVERIFY2(openFresh(school), qPrintable(m_prompts.dump()));
        for (int i = 0; i < 20; ++i)
            kxrows::pupil(name + QString::number(i)).insert(dmData->DataBase());
        QVERIFY(dmData->DBClose());
        m_prompts.clear();
        QVERIFY2(DBSetPassword(QStringLiteral("Pflege-1"), IncludeSlash(ProgEnv->DataDir()) + school),
                 qPrintable(m_prompts.dump()));

        const QString folder = IncludeSlash(ProgEnv->DataDir()) + school;
        const QString archive = m_home.filePath(QStringLiteral("pflege.zip"));
        const auto backup = [&]() -> QString {
            const TQVBackupOutcome b = TQVZipBackup::Write(ProgEnv->DataDir(), school, archive,
                                                           TQVZipBackup::ManualExtensions(), "qvs_lernmittel");
            return b.status == TQVBackupStatus::Done ? QString() : b.error + u' ';
        };
        struct Step
        {
            const char *name;
            std::function<QString()> run; // what went wrong; empty when the step did its work
        };
        const QList<Step> steps{
            {"repair", [&] { return dmData->DBRepair(folder).finalMessage(); }},
            {"optimise", [&] { return dmData->DBOptimize(folder).finalMessage(); }},
            {"backup", backup},
            {"upgrade of an older school",
             [&]() -> QString {
                 {
                     FbDatabaseCrypt::addPassword(QStringLiteral("Pflege-1"));
                     FbConnection db;
                     db.attachLocal(dmData->DatabaseFile(folder));
                     SchemaManager(db).setTableVersion(QStringLiteral("Benutzer"), {1, 23});
                     FbDatabaseCrypt::clearPasswords();
                 }
                 openFresh(school); // the upgrade runs and leaves the school closed
                 const QStringList headings = m_prompts.headings();
                 return headings.contains(QStringLiteral("Datenbankupdate ausgeführt")) ? QString()
                                                                                        : headings.join(u'|');
             }},
        };
        for (const Step &step : steps) {
            ProgEnv->Password.clear();
            FbDatabaseCrypt::clearPasswords();
            m_prompts.clear();
            m_prompts.clearAnswers();
            m_prompts.type(QStringLiteral("Pflege-1"));
            const QString failed = step.run();
            QVERIFY2(failed.isEmpty(), qPrintable(QLatin1String(step.name) + u' ' + failed + u'\n' + m_prompts.dump()));
            QCOMPARE(m_prompts.kinds().count(QStringLiteral("dbpassword")), 1);
        }
        QVERIFY(!schoolBytes(school).contains(name.toUtf8()));
        QVERIFY(QFileInfo::exists(archive));

        // an old clear-text administrator password in the school: the opening that would write
        // the file anew keeps it encrypted and clears the mark
        {
            FbDatabaseCrypt::addPassword(QStringLiteral("Pflege-1"));
            FbConnection db;
            db.attachLocal(dmData->DatabaseFile(folder));
            db.execute(QStringLiteral("INSERT INTO EINSTELLUNGEN (KATEGORIE, NAME, TYP, VS)"
                                      " VALUES ('DATEI', 'PWAdmin', 0, 'Klartext-Admin-5')"));
        }
        m_prompts.clear();
        m_prompts.clearAnswers();
        m_prompts.type(QStringLiteral("Pflege-1"));
        QVERIFY2(openFresh(school), qPrintable(m_prompts.dump()));
        QVERIFY(FbDatabaseCrypt::state(dmData->DataBase()).encrypted);
        QVERIFY(!OptionsStore->ReadDBBool(QStringLiteral("DATEI"), QStringLiteral("Bereinigen"), false));
        QVERIFY2(!m_prompts.find(QStringLiteral("Datenbankdatei nicht bereinigt")), qPrintable(m_prompts.dump()));
        QVERIFY(dmData->DBClose());
        QVERIFY(!schoolBytes(school).contains("Klartext-Admin-5"));
        QVERIFY(!schoolBytes(school).contains(name.toUtf8()));

        // the backup's prompt cancelled: no archive, and the reason in German
        QVERIFY(QFile::remove(archive));
        ProgEnv->Password.clear();
        FbDatabaseCrypt::clearPasswords();
        m_prompts.clearAnswers();
        const QString refused = backup();
        QVERIFY2(refused.contains(FbDatabaseCrypt::passwordErrorText()), qPrintable(refused));
        QVERIFY(!QFileInfo::exists(archive));
    }

    // The program is killed while it sets the first password of a plain school, or removes the
    // password, at chosen page writes of the engine's work (strace kills it as it starts its n-th
    // write; the engine's crypt thread and the program's own thread count theirs each). The school
    // is then opened and closed at once, as a user opens it, typing the password when asked. An
    // encryption or removal the kill left unfinished is finished by that opening, before the
    // school is used, and told; afterwards a school that asks for its password holds none of its
    // names in the file, and a school whose password was being removed is plain and no longer asks.
    void killedEncryptionIsFinishedAtTheOpening()
    {
        const QString strace = QStandardPaths::findExecutable(QStringLiteral("strace"));
        QVERIFY2(!strace.isEmpty(), "strace is not installed (scripts/packages.txt)");
        const QByteArray name = "Holunderstrauch";
        const QString plainModel = QStringLiteral("Klartextvorlage");
        const QString secretModel = QStringLiteral("Kennwortvorlage");
        const QString password = QStringLiteral("Holler-7");
        QVERIFY2(openFresh(plainModel), qPrintable(m_prompts.dump()));
        kxrows::insertPupils(dmData->DataBase(), QString::fromLatin1(name), 3000);
        const qint64 pages = dmData->DataBase().selectValue(QStringLiteral("SELECT MON$PAGES FROM MON$DATABASE")).toLongLong();
        QVERIFY(dmData->DBClose());
        const auto copySchool = [&](const QString &from, const QString &to) {
            return QDir().mkpath(IncludeSlash(ProgEnv->DataDir()) + to) &&
                   QFile::copy(dmData->DatabaseFile(IncludeSlash(ProgEnv->DataDir()) + from),
                               dmData->DatabaseFile(IncludeSlash(ProgEnv->DataDir()) + to));
        };
        const int plainCount = int(schoolBytes(plainModel).count(name));
        QVERIFY(plainCount >= 3000);
        QVERIFY(copySchool(plainModel, secretModel));
        m_prompts.clear();
        QVERIFY2(DBSetPassword(password, IncludeSlash(ProgEnv->DataDir()) + secretModel), qPrintable(m_prompts.dump()));
        QCOMPARE(schoolBytes(secretModel).count(name), 0);

        struct Kill
        {
            bool encrypt; // setting the first password, else removing it
            double at;    // the write to kill at, as a part of the school's pages
        };
        const QList<Kill> kills{{true, 0.3}, {true, 0.55}, {false, 0.3}, {false, 0.55}};
        int round = 0;
        int unfinishedEncryptions = 0;
        int unfinishedRemovals = 0;
        for (const Kill &kill : kills) {
            const QString school = QStringLiteral("Abbruch%1").arg(++round);
            QVERIFY(copySchool(kill.encrypt ? plainModel : secretModel, school));
            const int n = qMax(2, int(double(pages) * kill.at));
            QProcess child;
            child.setProcessEnvironment(kxtest::tracedEnvironment());
            child.start(strace, {QStringLiteral("-f"), QStringLiteral("-o"), QStringLiteral("/dev/null"),
                                 QStringLiteral("-e"), QStringLiteral("trace=pwrite64"), QStringLiteral("-e"),
                                 QStringLiteral("inject=pwrite64:signal=SIGKILL:when=%1").arg(n),
                                 QCoreApplication::applicationFilePath(), QStringLiteral("--change"), m_home.path(),
                                 school, kill.encrypt ? QString() : password, kill.encrypt ? password : QString()});
            QVERIFY(child.waitForFinished(120000));
            const QString where = QStringLiteral("%1 killed at write %2: ").arg(kill.encrypt ? "encryption" : "removal").arg(n);
            const int before = int(schoolBytes(school).count(name));
            const bool runInHeader =
                FbDatabaseCrypt::runLeftInFile(dmData->DatabaseFile(IncludeSlash(ProgEnv->DataDir()) + school));

            // a backup made before the next opening holds the school wholly encrypted or wholly
            // plain: the unfinished work is finished before its pages are copied
            {
                const QString copy = school + QStringLiteral("Kopie");
                QVERIFY(copySchool(school, copy));
                const QString archive = m_home.filePath(copy + QStringLiteral(".zip"));
                m_prompts.clear();
                m_prompts.clearAnswers();
                m_prompts.type(password);
                const TQVBackupOutcome b = TQVZipBackup::Write(ProgEnv->DataDir(), copy, archive,
                                                               {QStringLiteral("*.fdb")}, "qvs_lernmittel");
                m_prompts.clearAnswers();
                QVERIFY2(b.status == TQVBackupStatus::Done, qPrintable(where + b.error + m_prompts.dump()));
                const QByteArray entry = QString(copy + u'/' + SchoolDatabaseFileName()).toUtf8();
                const int archived = int(kxtest::readZipEntry(archive, entry.constData()).count(name));
                QVERIFY2(archived == 0 || archived == plainCount,
                         qPrintable(where + QStringLiteral("%1 names in the archive").arg(archived)));
            }

            // opened and closed at once, the password typed when asked
            m_prompts.clear();
            m_prompts.clearAnswers();
            m_prompts.type(password);
            QVERIFY2(openFresh(school), qPrintable(where + m_prompts.dump()));
            const FbCryptState st = FbDatabaseCrypt::state(dmData->DataBase());
            QVERIFY2(!st.inProgress, qPrintable(where + m_prompts.dump()));
            QVERIFY(dmData->DBClose());
            m_prompts.clearAnswers();
            const bool asked = m_prompts.kinds().contains(QStringLiteral("dbpassword"));
            const int after = int(schoolBytes(school).count(name));
            const QString heading = kill.encrypt ? QStringLiteral("Verschlüsselung der Datenbank")
                                                 : QStringLiteral("Entfernen des Datenbankkennworts");
            // the school asked for its password while names lay in the file: the engine had
            // begun and not finished
            if (asked && before > 0) {
                // a removal asks for the password only while its header names it unfinished
                if (!kill.encrypt)
                    QVERIFY2(runInHeader, qPrintable(where + QStringLiteral("no unfinished run in the header")));
                const kxtest::Shown *told = m_prompts.find(heading);
                QVERIFY2(told && told->kind == QStringLiteral("I"), qPrintable(where + m_prompts.dump()));
                QVERIFY2(!m_prompts.progress().isEmpty(), qPrintable(where + m_prompts.dump()));
                ++(kill.encrypt ? unfinishedEncryptions : unfinishedRemovals);
            }
            if (st.encrypted) {
                // asks for its password: none of its names in the clear
                QVERIFY2(asked, qPrintable(where + m_prompts.dump()));
                QVERIFY2(after == 0, qPrintable(where + QString::number(after)));
            } else {
                // plain: every page in the clear, and it opens without asking
                QCOMPARE(after, plainCount);
                m_prompts.clear();
                QVERIFY2(openFresh(school), qPrintable(where + m_prompts.dump()));
                QVERIFY2(m_prompts.shown().isEmpty(), qPrintable(where + m_prompts.dump()));
                QVERIFY(dmData->DBClose());
            }
        }
        // the kills met the engine's work unfinished, both ways
        QVERIFY(unfinishedEncryptions > 0);
        QVERIFY(unfinishedRemovals > 0);
    }

    // The program is killed while it changes the password, at points spread over the whole
    // change (its decryption, the new key, the encryption). After every kill the school is
    // opened as the user opens it, typing the old password and, when asked, the new one: it
    // opens, holds all its rows, says that an unfinished change was finished (or never began),
    // and its file holds none of its texts in the clear.
    void killedPasswordChangeLeavesNoReadableText()
    {
        const QString school = QStringLiteral("Wechselschule");
        const QList<QByteArray> known{"Zwetschgenbaumer", "Rechenwege der Oberstufe", "Leihgebuehr Quittenhain"};
        QVERIFY2(openFresh(school), qPrintable(m_prompts.dump()));
        {
            FbConnection &db = dmData->DataBase();
            FbTransaction tx(db);
            const int tid = kxrows::title(QString::fromLatin1(known.at(1))).insert(db);
            for (int i = 0; i < 3000; ++i) {
                const int pid = kxrows::pupil(QString::fromLatin1(known.at(0)) + QString::number(i))
                                    .set(QStringLiteral("Vorname"), QStringLiteral("Vorname %1").arg(i))
                                    .insert(db);
                if (i % 4 == 0)
                    kxrows::booking(pid, QStringLiteral("E"), Money::fromCents(500), QDate(2025, 9, 1))
                        .set(QStringLiteral("Buchungstext"), QString::fromLatin1(known.at(2)))
                        .insert(db);
            }
            Q_UNUSED(tid);
            tx.commit();
        }
        QVERIFY(dmData->DBClose());
        const auto readable = [&] {
            const QByteArray bytes = schoolBytes(school);
            QStringList found;
            for (const QByteArray &k : known)
                if (bytes.contains(k))
                    found << QString::fromLatin1(k);
            return found;
        };
        QVERIFY(readable().size() == known.size()); // the fixture shows its texts

        m_prompts.clear();
        QVERIFY2(DBSetPassword(QStringLiteral("Kennwort-0"), IncludeSlash(ProgEnv->DataDir()) + school),
                 qPrintable(m_prompts.dump()));
        QCOMPARE(readable(), QStringList());

        const QString marker = IncludeSlash(ProgEnv->DataDir()) + school + QStringLiteral("/.kennwortwechsel");
        const QString heading = QStringLiteral("Änderung des Datenbankkennworts");
        // where to kill: the progress of the change in thousandths of its three passes (0: when
        // it starts; 1000: the old key is given up, the new one not yet set; from 2000 on: the
        // free pages are overwritten)
        const QList<int> killAt{0, 250, 700, 1000, 1300, 1800, 2300};
        QString current = QStringLiteral("Kennwort-0");
        int finished = 0;
        int reencrypted = 0;
        for (int round = 0; round < killAt.size(); ++round) {
            const QString next = QStringLiteral("Kennwort-%1").arg(round + 1);
            QProcess child;
            child.start(QCoreApplication::applicationFilePath(),
                        {QStringLiteral("--change"), m_home.path(), school, current, next});
            QByteArray out;
            bool reached = false;
            while (!reached && child.waitForReadyRead(60000)) {
                out += child.readAllStandardOutput();
                for (const QByteArray &line : out.split('\n')) {
                    const QList<QByteArray> f = line.split(' ');
                    if (f.size() == 3 && f[0] == "progress" && f[1].toLongLong() * 3000 >= killAt[round] * f[2].toLongLong())
                        reached = true;
                }
                if (out.contains("done") || out.contains("failed"))
                    break;
            }
            child.kill();
            QVERIFY(child.waitForFinished(30000));
            const bool unfinished = QFileInfo::exists(marker);

            // the next opening: the user types the old password, and the new one when asked
            m_prompts.clear();
            m_prompts.clearAnswers();
            m_prompts.type(current).type(next).type(next);
            QVERIFY2(openFresh(school), qPrintable(QStringLiteral("round %1:\n").arg(round) + m_prompts.dump()));
            QCOMPARE(dmData->DataBase().selectValue(QStringLiteral("SELECT COUNT(*) FROM BENUTZER")).toInt(), 3000);
            const FbCryptState st = FbDatabaseCrypt::state(dmData->DataBase());
            QVERIFY(st.encrypted && !st.inProgress);
            QVERIFY(!QFileInfo::exists(marker));
            if (unfinished)
                QVERIFY2(m_prompts.find(heading), qPrintable(m_prompts.dump()));
            if (m_prompts.find(heading) && m_prompts.find(heading)->kind == QStringLiteral("W"))
                ++reencrypted; // killed while decrypting: encrypted again with the typed new password
            QVERIFY(dmData->DBClose());
            QVERIFY2(readable().isEmpty(), qPrintable(QStringLiteral("round %1: ").arg(round) + readable().join(u',')));
            if (ProgEnv->Password == next)
                ++finished;
            else
                QCOMPARE(ProgEnv->Password, current);
            current = ProgEnv->Password;
        }
        // the loop reached the change itself, its decryption among it
        QVERIFY(finished > 0);
        QVERIFY(reencrypted > 0);
        // the password the school has is the one it asks for
        m_prompts.clear();
        m_prompts.clearAnswers();
        m_prompts.type(QStringLiteral("falsch"));
        QVERIFY(!openFresh(school));
        m_prompts.clear();
        m_prompts.clearAnswers();
        m_prompts.type(current);
        QVERIFY2(openFresh(school), qPrintable(m_prompts.dump()));
        QVERIFY(dmData->DBClose());
    }
};

int main(int argc, char **argv)
{
    if (argc >= 6 && qstrcmp(argv[1], "--change") == 0)
        return changeMain(argc, argv);
    QCoreApplication app(argc, argv);
    TestSchoolPassword test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}
#include "tst_schoolpassword.moc"
