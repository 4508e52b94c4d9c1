// The network-share tool's server on loopback: a real Firebird server started by the tool's
// server logic over the sample school, and the main program's data module in a second process
// that opens it as a network school.
//
// The test binary starts itself as the other processes: "--school" makes a school, "--desk"
// is a main program on the network school, "--tool" is a tool that serves a school until it
// is told to end (or killed).

#include "base/childprocess.h"
#include "domain/data.h"
#include "firebird/fbconnection.h"
#include "firebird/fbdbcrypt.h"
#include "firebird/fbengine.h"
#include "firebird/fberror.h"
#include "firebird/fbservices.h"
#include "firebird/fbtable.h"
#include "domain/serverlogin.h"
#include "domain/qvprog.h"
#include "firebird/schoolcreate.h"
#include "sharetool/serverwatch.h"
#include "sharetool/shareinstance.h"
#include "sharetool/shareserver.h"
#include "sharetool/sharesettings.h"
#include "support/testsupport.h"
#include "support_dm.h"
#include "support_fb.h"
#include "support_prompts.h"
#include "support_share.h"

#include <QtCore/QDir>
#include <QtCore/QElapsedTimer>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QProcess>
#include <QtCore/QTemporaryDir>
#include <QtNetwork/QTcpServer>
#include <QtTest/QSignalSpy>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>

#include <csignal>
#include <cstdio>
#include <optional>
#include <grp.h>
#include <iostream>
#include <string>
#include <unistd.h>

using namespace kx::db;
using namespace kx::sharetool;

namespace {

const QString kPassword = QStringLiteral("Ausleihe-2026");

// A main program on the network school with the server login data "QVS Kornalis": it lends a
// copy to a pupil through the shared copy table, then stays connected until a line arrives.
int deskMain(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    kxdmtest::QuietPlatformWarnings();
    kxdmtest::Globals globals;
    DBServerLogin.SessionKind = QStringLiteral("R");
    DBServerLogin.Server = QStringLiteral("127.0.0.1");
    DBServerLogin.Port = QByteArray(argv[2]).toInt();
    DBServerLogin.DBName = ShareDatabaseName();
    DBServerLogin.DBUser = ShareUserName();
    DBServerLogin.DBPassword = QString::fromLocal8Bit(argv[3]);
    ProgEnv->FAFileName = DBServerLogin.DBName;
    ProgEnv->FDataBase = DBServerLogin.DBName;
    {
        kxtest::RecordingPrompts log; // what a failed opening shows
        if (!dmData->DBOpen()) {
            std::printf("open=0\nshown=%s\n", qPrintable(log.dump().replace(u'\n', u' ')));
            std::fflush(stdout);
            return 0;
        }
    }
    FbConnection &db = dmData->DataBase();
    const int copy = db.selectValue(QStringLiteral("SELECT MIN(ID) FROM BESTAND WHERE STATUS = 'V'")).toInt();
    const int pupil = db.selectValue(QStringLiteral("SELECT MIN(ID) FROM BENUTZER")).toInt();
    kx::db::FbTable &copies = *dmData->tbBestand;
    copies.refresh();
    if (!copies.locateKey(copy))
        return 3;
    copies.edit();
    copies.setValue(QStringLiteral("Status"), QStringLiteral("L"));
    copies.setValue(QStringLiteral("BenutzerID"), pupil);
    copies.setValue(QStringLiteral("Ausleihdatum"), QDate::currentDate());
    copies.post();
    std::printf(
        "open=1\ncopy=%d\npupil=%d\nrole=%s\n", copy, pupil,
        qPrintable(db.selectValue(QStringLiteral("SELECT CURRENT_ROLE FROM RDB$DATABASE")).toString()));
    std::fflush(stdout);
    std::string line;
    std::getline(std::cin, line);
    dmData->DBClose();
    return 0;
}

// A tool serving a school until a line arrives (then it ends without stopping the server
// itself) or it is killed. With "deaf" its server never answers SIGTERM; with "wait" it starts
// the server only when a first line arrives, after it said "waiting".
int toolMain(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    TQVShareServer server;
    const TQVShareSettings s = kxsharetest::LocalShareSettings(
        QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]), QByteArray(argv[4]).toInt(), kPassword);
    const QByteArray how = argc >= 6 ? QByteArray(argv[5]) : QByteArray();
    if (how == "wait") {
        std::printf("waiting\n");
        std::fflush(stdout);
        std::string go;
        std::getline(std::cin, go);
    }
    std::optional<kxsharetest::DeafServerStart> deaf;
    if (how == "deaf")
        deaf.emplace();
    const TQVShareStartResult r = server.Start(s);
    deaf.reset();
    if (!r.started) {
        std::printf("failed\n");
        for (const TQVShareMessage &m : r.messages)
            std::printf("message=%s %s: %s\n", qPrintable(m.kind), qPrintable(m.title),
                        qPrintable(QString(m.text).replace(u'\n', u' ')));
        std::fflush(stdout);
        return 2;
    }
    std::printf("pid=%lld\n", server.ServerPid());
    std::fflush(stdout);
    std::string line;
    std::getline(std::cin, line);
    return 0;
}

// A stand-in for a Firebird server that lost its shutdown thread: it ignores SIGTERM ("polite":
// it ends on SIGTERM with exit code 7).
void endPolitely(int)
{
    ::_exit(7);
}

int standInMain(char **argv)
{
    ::signal(SIGTERM, qstrcmp(argv[2], "polite") == 0 ? endPolitely : SIG_IGN);
    std::printf("ready\n");
    std::fflush(stdout);
    for (;;)
        ::pause();
}

// Starts the stand-in with this argument; false when it did not come up.
bool startStandIn(QProcess &p, const QString &what)
{
    p.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--standin"), what});
    QByteArray out;
    while (!out.contains("ready\n") && p.waitForReadyRead(30000))
        out += p.readAllStandardOutput();
    return out.contains("ready\n");
}

// A tool whose server ignores SIGTERM: it starts the stand-in (no parent-death signal) and the
// watch over it, prints the stand-in's pid and waits to be killed.
int deafToolMain(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QProcess server;
    if (!startStandIn(server, QStringLiteral("deaf")))
        return 2;
    if (StartServerWatch(ServerEndPlan(server.processId()), 300) <= 0)
        return 3;
    std::printf("pid=%lld\n", server.processId());
    std::fflush(stdout);
    std::string line;
    std::getline(std::cin, line);
    return 0;
}

QString messagesOf(const TQVShareStartResult &r)
{
    QStringList out;
    for (const TQVShareMessage &m : r.messages)
        out << m.kind + QStringLiteral(" ") + m.title + QStringLiteral(": ") + m.text;
    return out.join(u'\n');
}

} // namespace

class TestShareServer : public QObject
{
    Q_OBJECT

    QTemporaryDir m_work;
    QString m_school;      // the sample school's folder
    QString m_adminSchool; // a sample school with an administrator password
    TQVShareServer m_server;
    int m_desks = 0; // the homes made for desks of another user

    TQVShareSettings settings(const QString &password = kPassword, const QString &folder = QString()) const
    {
        return kxsharetest::LocalShareSettings(m_work.filePath(QStringLiteral("freigabe")),
                                               folder.isEmpty() ? m_school : folder, kxdmtest::Server::freePort(),
                                               password);
    }

    FbRemoteLogin login(const QString &user = ShareUserName(), const QString &password = kPassword) const
    {
        return kxsharetest::ShareDeskLogin(m_server.Port(), password, 5, user);
    }

    void start(const TQVShareSettings &s)
    {
        const TQVShareStartResult r = m_server.Start(s);
        QVERIFY2(r.started, qPrintable(messagesOf(r)));
        QVERIFY2(r.messages.isEmpty(), qPrintable(messagesOf(r)));
        QVERIFY(m_server.IsRunning());
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_work.isValid());
        if (FbEngine::serverProgram().isEmpty())
            QSKIP("The Firebird server (package firebird3.0-server) is not installed.");
        // the schools are made by another process: this one's engine is the tool's
        m_school = kxsharetest::MakeSampleSchool(m_work.filePath(QStringLiteral("daten")));
        QVERIFY(!m_school.isEmpty());
        m_adminSchool = kxsharetest::MakeSampleSchool(m_work.filePath(QStringLiteral("daten2")),
                                                      QStringLiteral("Admin-1"));
        QVERIFY(!m_adminSchool.isEmpty());
    }

    void cleanup() { m_server.Stop(); }

    // A main program in another process opens the served school with the typed password and
    // lends a copy; the tool counts it as a connected session while it is there. A desk of
    // another user of the machine, who is not in the engine's group "firebird", works the same:
    // also where older versions left their machine-wide lock folder (/var/tmp/qvs-kornalis-firebird,
    // the superuser's and that group's, 2770), which refused him, or where a folder of that name
    // is another user's alone (0700). The test's copy of such a folder lies where those versions
    // looked for it in a test (KX_TEST_LOCK_DIR).
    void workstationLendsACopyWithTheTypedPassword_data()
    {
        QTest::addColumn<bool>("stranger");
        QTest::addColumn<QString>("oldLockFolder");
        QTest::newRow("the tool's user") << false << QString();
        QTest::newRow("another user, not in the group firebird") << true << QString();
        QTest::newRow("another user, the old machine lock folder (root:firebird 2770)")
            << true << QStringLiteral("machine");
        QTest::newRow("another user, a folder of that name another user's alone (0700)")
            << true << QStringLiteral("private");
    }
    void workstationLendsACopyWithTheTypedPassword()
    {
        QFETCH(bool, stranger);
        QFETCH(QString, oldLockFolder);
        if (stranger && !kxtest::OtherUsers::available())
            QSKIP(kxtest::OtherUsers::skipReason);
        start(settings());
        QVERIFY(m_server.ServerPid() > 0);
        QCOMPARE(m_server.ConnectedSessions(), 0);

        QProcess desk;
        if (stranger) {
            // a user of the machine with a home and a temporary folder of his own
            const QString home = m_work.filePath(QStringLiteral("arbeitsplatz%1").arg(++m_desks));
            QProcessEnvironment env = kxtest::userEnvironment(home);
            for (const QString &own : {home, home + QStringLiteral("/tmp")})
                QVERIFY(kxtest::OtherUsers::give(own, kxtest::OtherUsers::stranger, kxtest::OtherUsers::stranger));
            QVERIFY(kxtest::openFoldersToOthers(home));
            if (!oldLockFolder.isEmpty()) {
                const QString old = m_work.filePath(QStringLiteral("alt%1/qvs-kornalis-firebird").arg(m_desks));
                QVERIFY(QDir().mkpath(QFileInfo(old).path()));
                if (oldLockFolder == QLatin1String("machine")) {
                    const group *engine = ::getgrnam("firebird");
                    if (!engine)
                        QSKIP("The machine has no group firebird (package firebird3.0-server).");
                    QVERIFY(kxfbtest::MakeFolderOf(old, 0, engine->gr_gid, 02770));
                } else {
                    QVERIFY(kxfbtest::MakeFolderOf(old, kxtest::OtherUsers::owner, kxtest::OtherUsers::group, 0700));
                }
                env.insert(QStringLiteral("KX_TEST_LOCK_DIR"), old);
            }
            desk.setProcessEnvironment(env);
            desk.setWorkingDirectory(home);
            PrepareChildProcess(desk, [] { kxtest::OtherUsers::become(kxtest::OtherUsers::stranger); });
        }
        desk.start(QCoreApplication::applicationFilePath(),
                   {QStringLiteral("--desk"), QString::number(m_server.Port()), kPassword});
        QString out;
        while (!out.contains(QLatin1String("role=")) && desk.waitForReadyRead(60000))
            out += QString::fromLocal8Bit(desk.readAllStandardOutput());
        QVERIFY2(kxsharetest::ValueOf(out, QStringLiteral("open")) == QLatin1String("1"),
                 qPrintable(out + desk.readAllStandardError()));
        QCOMPARE(kxsharetest::ValueOf(out, QStringLiteral("role")), NetworkSchoolRole());
        const int copy = kxsharetest::ValueOf(out, QStringLiteral("copy")).toInt();
        const int pupil = kxsharetest::ValueOf(out, QStringLiteral("pupil")).toInt();
        QVERIFY(copy > 0 && pupil > 0);
        QCOMPARE(m_server.ConnectedSessions(), 1);
        {
            // the lending as another desk reads it
            FbConnection second;
            second.attachRemote(login());
            QCOMPARE(m_server.ConnectedSessions(), 2);
            QCOMPARE(
                second
                    .selectValue(QStringLiteral("SELECT STATUS || '/' || BENUTZERID FROM BESTAND WHERE ID = :id"),
                                 {{QStringLiteral("id"), copy}})
                    .toString(),
                QStringLiteral("L/%1").arg(pupil));
        }
        desk.write("end\n");
        QVERIFY(desk.waitForFinished(60000));
        QCOMPARE(desk.exitCode(), 0);
        QTRY_COMPARE_WITH_TIMEOUT(m_server.ConnectedSessions(), 0, 10000);

        // With no desk left the server still has the school open: this machine's engine is
        // refused it, with the server named.
        try {
            FbConnection local;
            local.attachLocalAlias(ShareDatabaseName(), m_server.DatabaseFile());
            QFAIL("the served school was opened beside its server");
        } catch (const FbError &e) {
            QVERIFY2(e.kind() == FbErrorKind::ObjectInUse, e.what());
            QVERIFY2(e.message().startsWith(QStringLiteral("Die Datenbank %1 wird an diesem Computer von einem "
                                                           "Datenbankserver bereitgestellt (Prozess %2 ")
                                                .arg(QDir::toNativeSeparators(m_server.DatabaseFile()))
                                                .arg(m_server.ServerPid())),
                     e.what());
        }
    }

    // A file in the place of the school's page journal that is not to be used (another user's,
    // who may not write the school): the tool serves the school and says that it is not
    // protected against a crash, and which file is in the way; the file stays as it is.
    void servesASchoolWithoutItsJournalAndSaysSo()
    {
        using U = kxtest::OtherUsers;
        if (!U::available())
            QSKIP(U::skipReason);
        const QString school = kxsharetest::MakeSampleSchool(m_work.filePath(QStringLiteral("daten4")));
        QVERIFY(!school.isEmpty());
        const QString journal = SchoolDatabaseFile(school) + QStringLiteral(".seitenjournal");
        const QByteArray strangers("nicht von diesem Programm\n");
        {
            QFile f(journal);
            QVERIFY(f.open(QIODevice::WriteOnly) && f.write(strangers) == strangers.size());
        }
        QVERIFY(U::give(journal, U::stranger, U::stranger));
        const TQVShareStartResult r = m_server.Start(settings(kPassword, school));
        QVERIFY2(r.started, qPrintable(messagesOf(r)));
        QVERIFY(m_server.IsRunning());
        QCOMPARE(r.messages.size(), 1);
        QCOMPARE(r.messages.at(0).title, QStringLiteral("Kein Schutz bei Abstürzen"));
        QCOMPARE(r.messages.at(0).kind, QStringLiteral("W"));
        QVERIFY2(r.messages.at(0).text.contains(QStringLiteral("<b>%1</b>").arg(QDir::toNativeSeparators(journal))),
                 qPrintable(r.messages.at(0).text));
        {
            FbConnection desk;
            desk.attachRemote(login());
            QVERIFY(desk.selectValue(QStringLiteral("SELECT COUNT(*) FROM BESTAND")).toInt() > 0);
        }
        m_server.Stop();
        QFile f(journal);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), strangers);
        QCOMPARE(QFileInfo(journal).ownerId(), uint(U::stranger));
    }

    // An encrypted school: the tool asks once for its password before it serves it (a wrong one
    // is refused and asked again); a workstation opens it only with the password.
    void servesAnEncryptedSchool()
    {
        const QString school = kxsharetest::MakeSampleSchool(m_work.filePath(QStringLiteral("daten3")), QString(),
                                                             QStringLiteral("Schul-Kennwort"));
        QVERIFY(!school.isEmpty());
        {
            kxtest::RecordingPrompts prompts;
            prompts.type(QStringLiteral("falsch")).type(QStringLiteral("Schul-Kennwort"));
            start(settings(kPassword, school));
            QCOMPARE(prompts.kinds(), (QStringList{QStringLiteral("dbpassword"), QStringLiteral("W"),
                                                   QStringLiteral("dbpassword")}));
            QCOMPARE(prompts.shown().value(1).heading, QStringLiteral("Kennwort ungültig"));
        }
        // a workstation that does not know the password is refused; with it, it reads the school
        FbDatabaseCrypt::clearPasswords();
        FbConnection desk;
        try {
            desk.attachRemote(login());
            QFAIL("the encrypted school was served without its password");
        } catch (const FbError &e) {
            QVERIFY2(FbDatabaseCrypt::isPasswordError(e), e.what());
        }
        FbDatabaseCrypt::addPassword(QStringLiteral("Schul-Kennwort"));
        desk.attachRemote(login());
        QVERIFY(desk.selectValue(QStringLiteral("SELECT COUNT(*) FROM TITEL")).toInt() > 0);
    }

    // Names and paths nobody may log in with: the engine's administrator with its well-known
    // or an empty password, the school file by its path, the user list.
    void refusedLogins_data()
    {
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("database");
        QTest::addColumn<int>("kind");
        QTest::newRow("default administrator") << QStringLiteral("SYSDBA") << QStringLiteral("masterkey")
                                               << ShareDatabaseName() << int(FbErrorKind::LoginRefused);
        QTest::newRow("administrator without password")
            << QStringLiteral("SYSDBA") << QString() << ShareDatabaseName() << int(FbErrorKind::LoginRefused);
        QTest::newRow("school file by its path")
            << ShareUserName() << kPassword << QStringLiteral("<file>") << int(FbErrorKind::NoPermission);
        QTest::newRow("user list by its path")
            << ShareUserName() << kPassword << QStringLiteral("<security>") << int(FbErrorKind::NoPermission);
        QTest::newRow("user list by its name")
            << ShareUserName() << kPassword << QStringLiteral("security.db")
            << int(FbErrorKind::NoPermission);
    }
    void refusedLogins()
    {
        QFETCH(QString, user);
        QFETCH(QString, password);
        QFETCH(QString, database);
        QFETCH(int, kind);
        start(settings());
        FbRemoteLogin l = login(user, password);
        if (database == QLatin1String("<file>"))
            l.database = m_server.DatabaseFile();
        else if (database == QLatin1String("<security>"))
            l.database = FbEngine::securityDatabase(m_server.ConfigDir());
        else
            l.database = database;
        FbConnection c;
        try {
            c.attachRemote(l);
            QFAIL("logged in");
        } catch (const FbError &e) {
            QVERIFY2(int(e.kind()) == kind, e.what());
        }
        // the server user itself gets in, and cannot add users to the server
        FbConnection ok;
        ok.attachRemote(login());
        FbServiceLogin svc;
        svc.host = QStringLiteral("127.0.0.1");
        svc.port = m_server.Port();
        svc.user = NetworkUserName(ShareUserName());
        svc.password = kPassword;
        svc.role = NetworkSchoolRole();
        QVERIFY_THROWS_EXCEPTION(
            FbError, FbServices(svc).addUser(QStringLiteral("EINDRINGLING"), QStringLiteral("x")));
    }

    // Every start creates the server user anew: after a restart with another password the old
    // one is refused.
    void restartWithAnotherPasswordRefusesTheOldOne()
    {
        start(settings(QStringLiteral("Erstes-Passwort")));
        FbConnection c;
        c.attachRemote(login(ShareUserName(), QStringLiteral("Erstes-Passwort")));
        c.detach();
        QVERIFY(m_server.Stop());
        QVERIFY(!m_server.IsRunning());

        start(settings(QStringLiteral("Zweites-Passwort")));
        try {
            c.attachRemote(login(ShareUserName(), QStringLiteral("Erstes-Passwort")));
            QFAIL("the old password still works");
        } catch (const FbError &e) {
            QCOMPARE(e.kind(), FbErrorKind::LoginRefused);
        }
        c.attachRemote(login(ShareUserName(), QStringLiteral("Zweites-Passwort")));
        QVERIFY(c.selectValue(QStringLiteral("SELECT COUNT(*) FROM TITEL")).toInt() > 0);
    }

    void portTakenByAnotherProgram()
    {
        QTcpServer other;
        QVERIFY(other.listen(QHostAddress::LocalHost, 0));
        TQVShareSettings s = settings();
        s.port = other.serverPort();
        const TQVShareStartResult r = m_server.Start(s);
        QVERIFY(!r.started);
        QCOMPARE(r.messages.size(), 1);
        QCOMPARE(r.messages.at(0).title, QStringLiteral("Fehler beim Starten des Datenbankservers"));
        QCOMPARE(r.messages.at(0).kind, QStringLiteral("E"));
        QVERIFY2(r.messages.at(0).text.contains(QString::number(s.port)), qPrintable(r.messages.at(0).text));
        QVERIFY(!m_server.IsRunning());
    }

    // The server program as a slow machine starts it: busy for a while before it even begins
    // (the start must wait while it gets on), one that hangs, one that ends at once. The time
    // without progress after which a start gives up is cut to two seconds here.
    void startWaitsForAServerThatGetsOn_data()
    {
        QTest::addColumn<QString>("script");
        QTest::addColumn<bool>("started");
        QTest::addColumn<QString>("message");
        QTest::newRow("busy for six seconds first")
            << QStringLiteral("while [ $SECONDS -lt 6 ]; do :; done\nexec <server>") << true << QString();
        QTest::newRow("hangs") << QStringLiteral("exec sleep 600") << false << QStringLiteral("hängt offenbar");
        QTest::newRow("ends at once") << QStringLiteral("exit 3") << false
                                      << QStringLiteral("gleich nach dem Start wieder beendet");
    }
    void startWaitsForAServerThatGetsOn()
    {
        QFETCH(QString, script);
        QFETCH(bool, started);
        QFETCH(QString, message);
        QFile program(m_work.filePath(QStringLiteral("langsamer-server")));
        QVERIFY(program.open(QIODevice::WriteOnly | QIODevice::Truncate));
        program.write(QStringLiteral("#!/bin/bash\n%1\n")
                          .arg(script.replace(QStringLiteral("<server>"), FbEngine::serverProgram()))
                          .toUtf8());
        program.close();
        QVERIFY(program.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner));
        TQVShareServer server;
        server.ServerProgram = program.fileName();
        server.StartTimeoutMs = 2000;
        int waits = 0;
        server.StartWaiting = [&waits] { ++waits; };
        const TQVShareStartResult r = server.Start(settings());
        QVERIFY2(r.started == started, qPrintable(messagesOf(r)));
        QVERIFY(waits > 0);
        if (started) {
            QVERIFY2(r.messages.isEmpty(), qPrintable(messagesOf(r)));
            FbRemoteLogin l = login();
            l.port = server.Port();
            FbConnection c;
            c.attachRemote(l);
            QVERIFY(c.selectValue(QStringLiteral("SELECT COUNT(*) FROM TITEL")).toInt() > 0);
        } else {
            QCOMPARE(r.messages.size(), 1);
            QCOMPARE(r.messages.at(0).title, QStringLiteral("Fehler beim Starten des Datenbankservers"));
            QVERIFY2(r.messages.at(0).text.contains(message), qPrintable(r.messages.at(0).text));
            QVERIFY(!server.IsRunning());
        }
        QString error;
        QVERIFY2(server.Stop(&error), qPrintable(error));
    }

    void startRefusals_data()
    {
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("folder");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("kind");
        QTest::newRow("no password") << QString() << QString() << QStringLiteral("Hinweis")
                                     << QStringLiteral("I");
        QTest::newRow("folder without a school database")
            << kPassword << QStringLiteral("<empty>")
            << QStringLiteral("Fehler beim Starten des Datenbankservers") << QStringLiteral("W");
        QTest::newRow("password beginning with a minus")
            << QStringLiteral("-Ausleihe") << QString() << QStringLiteral("Hinweis") << QStringLiteral("I");
    }
    void startRefusals()
    {
        QFETCH(QString, password);
        QFETCH(QString, folder);
        QFETCH(QString, title);
        QFETCH(QString, kind);
        if (folder == QLatin1String("<empty>")) {
            folder = m_work.filePath(QStringLiteral("leer"));
            QDir().mkpath(folder);
        }
        const TQVShareStartResult r = m_server.Start(settings(password, folder));
        QVERIFY(!r.started);
        QCOMPARE(r.passwordMissing, kind == QLatin1String("I"));
        QCOMPARE(r.messages.size(), 1);
        QCOMPARE(r.messages.at(0).title, title);
        QCOMPARE(r.messages.at(0).kind, kind);
        if (password.isEmpty())
            QCOMPARE(
                r.messages.at(0).text,
                QStringLiteral(
                    "Bitte vergeben Sie ein eigenes Passwort, um dem Zugang zur Datenbank zu schützen."));
        else if (kind == QLatin1String("I"))
            QCOMPARE(r.messages.at(0).text, PasswordDashText());
        QVERIFY(!m_server.IsRunning());
    }

    // The server folder is one tool's while it serves from it. A second server that would
    // serve from it (another school, port and password) is refused before it writes anything
    // there, and the first goes on serving with its own login; a lock file that cannot be opened
    // refuses too, for then nothing tells whether another tool serves from the folder.
    void startRefusedWhileTheServerFolderIsNotFree_data()
    {
        QTest::addColumn<bool>("serving");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("text");
        QTest::newRow("another server serves from it")
            << true << QStringLiteral("Eine andere Netzwerkfreigabe läuft bereits")
            << QStringLiteral("gibt bereits eine andere Netzwerkfreigabe eine Schule frei, und zwar aus demselben "
                              "Ordner „<folder>“");
        QTest::newRow("a folder in place of its lock file")
            << false << QStringLiteral("Fehler beim Starten des Datenbankservers")
            << QStringLiteral("Die Sperrdatei „<lock>“ der Netzwerkfreigabe kann nicht geöffnet werden. Unter dem "
                              "Namen „<lock>“ gibt es einen Ordner.");
    }
    void startRefusedWhileTheServerFolderIsNotFree()
    {
        QFETCH(bool, serving);
        QFETCH(QString, title);
        QFETCH(QString, text);
        TQVShareSettings second = settings(QStringLiteral("Zweite-Schule-3"), m_adminSchool);
        if (serving) {
            start(settings());
        } else {
            second.configDir = m_work.filePath(QStringLiteral("freigabe-versperrt"));
            QVERIFY(QDir().mkpath(ServerFolderLockFile(second.configDir)));
        }
        const QString folder = second.configDir;
        const QStringList before = kxsharetest::FolderContents(folder);

        TQVShareServer server;
        int asked = 0;
        server.AdminGate = [&asked](const QString &) {
            ++asked;
            return true;
        };
        const TQVShareStartResult r = server.Start(second);
        QVERIFY(!r.started);
        QCOMPARE(r.messages.size(), 1);
        QCOMPARE(r.messages.at(0).title, title);
        QCOMPARE(r.messages.at(0).kind, QStringLiteral("E"));
        const QString expected = QString(text)
                                     .replace(QStringLiteral("<folder>"), folder)
                                     .replace(QStringLiteral("<lock>"), ServerFolderLockFile(folder));
        QVERIFY2(r.messages.at(0).text.contains(expected), qPrintable(r.messages.at(0).text));
        QVERIFY(!server.IsRunning());
        QCOMPARE(asked, 0);
        QCOMPARE(kxsharetest::FolderContents(folder), before);
        QVERIFY(kxsharetest::PortFree(second.port));
        if (serving) {
            FbConnection desk;
            desk.attachRemote(login());
            QVERIFY(desk.selectValue(QStringLiteral("SELECT COUNT(*) FROM TITEL")).toInt() > 0);
            QCOMPARE(m_server.ConnectedSessions(), 1);
        }
    }

    // The SYSDBA password of every start goes through the engine's user management, which
    // takes a value beginning with "-" for a switch: one start in 64 failed with "invalid switch
    // specified" while the password was Base64 text.
    void serverPasswordsSuitTheUserManagement()
    {
        QSet<QString> seen;
        for (int i = 0; i < 5000; ++i) {
            const QString p = NewServerPassword();
            QVERIFY2(FbServices::isUsablePassword(p), qPrintable(p));
            QVERIFY2(p.size() >= 24, qPrintable(p));
            seen.insert(p);
        }
        QCOMPARE(seen.size(), 5000);
    }

    // A school with an administrator password is served only after it was given.
    void administratorPasswordBeforeServing_data()
    {
        QTest::addColumn<bool>("given");
        QTest::newRow("refused") << false;
        QTest::newRow("given") << true;
    }
    void administratorPasswordBeforeServing()
    {
        QFETCH(bool, given);
        QStringList asked;
        m_server.AdminGate = [&](const QString &stored) {
            asked << stored;
            return given && TQVProg::VerifyPassword(stored, QStringLiteral("Admin-1"));
        };
        const TQVShareStartResult r = m_server.Start(settings(kPassword, m_adminSchool));
        m_server.AdminGate = nullptr;
        QCOMPARE(asked.size(), 1);
        QVERIFY(TQVProg::VerifyPassword(asked.at(0), QStringLiteral("Admin-1")));
        QCOMPARE(r.started, given);
        QCOMPARE(r.refused, !given);
        QVERIFY2(r.messages.isEmpty(), qPrintable(messagesOf(r)));
        QCOMPARE(m_server.IsRunning(), given);
        if (!given) {
            // nothing was served: no server answers and the user was not made
            FbConnection c;
            QVERIFY_THROWS_EXCEPTION(FbError, c.attachRemote(login()));
        }
    }

    // However the tool ends, its server ends with it, also one that ignores SIGTERM while a
    // desk is still attached to it.
    void endingTheToolLeavesNoServer_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<bool>("deaf");
        QTest::newRow("tool ends") << QStringLiteral("end") << false;
        QTest::newRow("tool crashes") << QStringLiteral("kill") << false;
        QTest::newRow("tool crashes, server ignores SIGTERM") << QStringLiteral("kill") << true;
    }
    void endingTheToolLeavesNoServer()
    {
        QFETCH(QString, how);
        QFETCH(bool, deaf);
        const int port = kxdmtest::Server::freePort();
        QProcess tool;
        QStringList arguments{QStringLiteral("--tool"), m_work.filePath(QStringLiteral("werkzeug")), m_school,
                              QString::number(port)};
        if (deaf)
            arguments << QStringLiteral("deaf");
        tool.start(QCoreApplication::applicationFilePath(), arguments);
        QString out;
        while (!out.contains(QLatin1Char('\n')) && tool.waitForReadyRead(60000))
            out += QString::fromLocal8Bit(tool.readAllStandardOutput());
        const qint64 pid = kxsharetest::ValueOf(out, QStringLiteral("pid")).toLongLong();
        QVERIFY2(pid > 0, qPrintable(out + tool.readAllStandardError()));
        QVERIFY(!kxsharetest::ProcessGone(pid));
        QCOMPARE(kxsharetest::EveryThreadBlocks(pid, SIGTERM), deaf);
        FbRemoteLogin desk = login();
        desk.port = port;
        FbConnection c;
        c.attachRemote(desk);
        // While the crashed tool's server still runs, its folder is not free: the server's watch
        // keeps the folder's lock until the server has ended. A second tool, started before and
        // waiting, tries as soon as the first one is gone (the watch gives the server the tool's
        // StopTimeoutMs before it kills it).
        QProcess early;
        const bool tryEarly = how == QLatin1String("kill") && deaf;
        if (tryEarly) {
            early.start(QCoreApplication::applicationFilePath(),
                        {arguments.at(0), arguments.at(1), arguments.at(2),
                         QString::number(kxdmtest::Server::freePort()), QStringLiteral("wait")});
            QString waiting;
            while (!waiting.contains(QLatin1String("waiting\n")) && early.waitForReadyRead(60000))
                waiting += QString::fromLocal8Bit(early.readAllStandardOutput());
            QVERIFY2(waiting.contains(QLatin1String("waiting\n")), qPrintable(waiting));
        }
        if (how == QLatin1String("kill")) {
            ::kill(pid_t(tool.processId()), SIGKILL);
        } else {
            tool.write("end\n");
        }
        QVERIFY(tool.waitForFinished(150000));
        if (tryEarly) {
            early.write("go\n");
            early.closeWriteChannel(); // one that serves after all ends at once
            QVERIFY(early.waitForFinished(150000));
            const QString refused = QString::fromLocal8Bit(early.readAllStandardOutput());
            QVERIFY2(refused.contains(QLatin1String("failed")) && refused.contains(FolderInUseTitle()),
                     qPrintable(refused));
        }
        // A tool that ends stops its server first; one that lost its shutdown thread is killed
        // by the watch of the crashed tool.
        QTRY_VERIFY2_WITH_TIMEOUT(kxsharetest::ProcessGone(pid), qPrintable(kxsharetest::ProcessReport(pid)), 150000);
        QTRY_VERIFY_WITH_TIMEOUT(kxsharetest::PortFree(port), 10000);
        QVERIFY_THROWS_EXCEPTION(FbError, c.selectValue(QStringLiteral("SELECT 1 FROM RDB$DATABASE")));

        // the server folder is free for the next tool, however the last one ended
        QProcess next;
        next.start(QCoreApplication::applicationFilePath(), arguments.mid(0, 4));
        out.clear();
        while (!out.contains(QLatin1Char('\n')) && next.waitForReadyRead(60000))
            out += QString::fromLocal8Bit(next.readAllStandardOutput());
        QVERIFY2(kxsharetest::ValueOf(out, QStringLiteral("pid")).toLongLong() > 0,
                 qPrintable(out + next.readAllStandardError()));
        next.write("end\n");
        QVERIFY(next.waitForFinished(150000));
    }

    // How a server that did not end when asked is ended: one that ends on SIGTERM is never
    // killed; one that ignores it is killed once the time it was given has passed.
    void endingAServerThatDoesNotAnswer_data()
    {
        QTest::addColumn<QString>("standIn");
        QTest::newRow("ends on SIGTERM") << QStringLiteral("polite");
        QTest::newRow("ignores SIGTERM") << QStringLiteral("deaf");
    }
    void endingAServerThatDoesNotAnswer()
    {
        QFETCH(QString, standIn);
        QProcess server;
        QVERIFY(startStandIn(server, standIn));
        const TQVServerEndPlan plan = ServerEndPlan(server.processId());
        const int handle = OpenProcessHandle(plan.pid);
        QVERIFY(handle >= 0);
        QElapsedTimer took;
        took.start();
        QVERIFY(EndServerProcess(plan, handle, 1000, 100));
        ::close(handle);
        QVERIFY(server.waitForFinished(10000));
        if (standIn == QLatin1String("polite")) {
            QCOMPARE(server.exitStatus(), QProcess::NormalExit);
            QCOMPARE(server.exitCode(), 7);
        } else {
            QCOMPARE(server.exitStatus(), QProcess::CrashExit);
            QVERIFY2(took.elapsed() >= 1000, qPrintable(QString::number(took.elapsed()))); // its time first
        }
    }

    // A server that lost its shutdown thread ignores the parent-death signal when the tool
    // crashes; the tool's watch ends it.
    void watchEndsTheServerOfACrashedTool()
    {
        QProcess tool;
        tool.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--deaftool")});
        QString out;
        while (!out.contains(QLatin1Char('\n')) && tool.waitForReadyRead(60000))
            out += QString::fromLocal8Bit(tool.readAllStandardOutput());
        const qint64 pid = kxsharetest::ValueOf(out, QStringLiteral("pid")).toLongLong();
        QVERIFY2(pid > 0, qPrintable(out + tool.readAllStandardError()));
        ::kill(pid_t(tool.processId()), SIGKILL);
        QVERIFY(tool.waitForFinished(60000));
        QTRY_VERIFY2_WITH_TIMEOUT(kxsharetest::ProcessGone(pid), qPrintable(kxsharetest::ProcessReport(pid)), 30000);
    }

    // Stopping a server that another program (the desk) still uses ends it; the tool's own
    // server object shows it stopped. A server that lost its shutdown thread ignores SIGTERM and
    // is killed after the tool's StopTimeoutMs; it is made idle first: meanwhile the desk is cut
    // off and cannot log in again. The next start serves again.
    void stopEndsTheServerProcess_data()
    {
        QTest::addColumn<bool>("deaf");
        QTest::newRow("server answers SIGTERM") << false;
        QTest::newRow("server ignores SIGTERM") << true;
    }
    void stopEndsTheServerProcess()
    {
        QFETCH(bool, deaf);
        {
            std::optional<kxsharetest::DeafServerStart> block;
            if (deaf)
                block.emplace();
            start(settings());
        }
        const qint64 pid = m_server.ServerPid();
        QCOMPARE(kxsharetest::EveryThreadBlocks(pid, SIGTERM), deaf);
        QSignalSpy stopped(&m_server, &TQVShareServer::Stopped);
        FbConnection c;
        c.attachRemote(login());
        QCOMPARE(m_server.ConnectedSessions(), 1);
        // Seen at the first wait of the stop, long before a server that ignores SIGTERM is
        // killed: the desk is cut off and cannot log in again.
        QStringList duringStop;
        m_server.StopWaiting = [&] {
            if (!duringStop.isEmpty())
                return;
            try {
                c.selectValue(QStringLiteral("SELECT 1 FROM RDB$DATABASE"));
                duringStop << QStringLiteral("desk attached");
            } catch (const FbError &) {
                duringStop << QStringLiteral("desk cut off");
            }
            try {
                FbConnection again;
                again.attachRemote(login());
                duringStop << QStringLiteral("login accepted");
            } catch (const FbError &e) {
                duringStop << (e.kind() == FbErrorKind::LoginRefused ? QStringLiteral("login refused")
                                                                      : QString::fromUtf8(e.what()));
            }
        };
        QString error;
        const bool ok = m_server.Stop(&error);
        m_server.StopWaiting = nullptr;
        QVERIFY2(ok, qPrintable(error + kxsharetest::ProcessReport(pid)));
        if (deaf)
            QCOMPARE(duringStop, QStringList({QStringLiteral("desk cut off"), QStringLiteral("login refused")}));
        QCOMPARE(stopped.count(), 1);
        QVERIFY(!m_server.IsRunning());
        QVERIFY(kxsharetest::ProcessGone(pid));
        QVERIFY_THROWS_EXCEPTION(FbError, c.selectValue(QStringLiteral("SELECT 1 FROM RDB$DATABASE")));
        QTRY_VERIFY_WITH_TIMEOUT(kxsharetest::PortFree(m_server.Port()), 10000);

        start(settings());
        FbConnection again;
        again.attachRemote(login());
        QVERIFY(again.selectValue(QStringLiteral("SELECT COUNT(*) FROM TITEL")).toInt() > 0);
    }
};

int main(int argc, char **argv)
{
    if (kxsharetest::IsSchoolCall(argc, argv))
        return kxsharetest::SchoolMain(argc, argv);
    if (argc >= 4 && qstrcmp(argv[1], "--desk") == 0)
        return deskMain(argc, argv);
    if (argc >= 5 && qstrcmp(argv[1], "--tool") == 0)
        return toolMain(argc, argv);
    if (argc >= 3 && qstrcmp(argv[1], "--standin") == 0)
        return standInMain(argv);
    if (argc >= 2 && qstrcmp(argv[1], "--deaftool") == 0)
        return deafToolMain(argc, argv);
    QCoreApplication app(argc, argv);
    TestShareServer t;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&t, argc, argv);
}

#include "tst_shareserver.moc"
