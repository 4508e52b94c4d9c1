// Network access against a real Firebird server started by the test on 127.0.0.1 from the
// test's own engine root (as the network-share tool runs it), and the services API. While the
// server has the database attached, no other process can open its file, this one neither.

#include "base/childprocess.h"
#include "firebird/fbconnection.h"
#include "firebird/fbengine.h"
#include "firebird/fberror.h"
#include "firebird/fbquery.h"
#include "firebird/fbservices.h"
#include "support_fb.h"

#include <QtCore/QDeadlineTimer>
#include <QtCore/QFileInfo>
#include <QtCore/QProcess>
#include <QtCore/QTemporaryDir>
#include <QtNetwork/QTcpServer>
#include <QtNetwork/QTcpSocket>
#include <QtTest/QTest>

#include <csignal>
#include <fcntl.h>
#include <memory>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

using namespace kx::db;

namespace {

// Something on a port that answers every connection request of the client with the wire
// protocol's rejection (op_reject), as a server does that cannot take the connection yet.
class RejectingServer
{
public:
    RejectingServer()
    {
        m_listener.listen(QHostAddress::LocalHost, 0);
        m_fd = int(m_listener.socketDescriptor());
        ::fcntl(m_fd, F_SETFL, ::fcntl(m_fd, F_GETFL) & ~O_NONBLOCK); // accept waits for the client
        m_thread = std::thread([fd = m_fd] {
            const int conn = ::accept(fd, nullptr, nullptr);
            if (conn < 0)
                return;
            char request[512];
            if (::read(conn, request, sizeof request) > 0) {
                const unsigned char reject[4] = {0, 0, 0, 4}; // op_reject, XDR
                [[maybe_unused]] const ssize_t n = ::write(conn, reject, sizeof reject);
            }
            ::close(conn);
        });
    }
    ~RejectingServer()
    {
        ::shutdown(m_fd, SHUT_RDWR); // ends a pending accept
        m_thread.join();
    }
    int port() const { return m_listener.serverPort(); }

private:
    QTcpServer m_listener;
    int m_fd = -1;
    std::thread m_thread;
};

const QString kUser = QStringLiteral("KORNALIS");
const QString kPassword = QStringLiteral("Ausleihe-7");

} // namespace

class TestFbRemote : public QObject
{
    Q_OBJECT

    QString m_root;
    QString m_dbPath;
    int m_port = 0;
    QProcess m_server;
    QTemporaryDir m_serverLocks; // the server's lock folder: it shares no engine memory with this process

    FbRemoteLogin login(const QString &password = kPassword) const
    {
        FbRemoteLogin l;
        l.host = QStringLiteral("127.0.0.1");
        l.port = m_port;
        l.database = QStringLiteral("schule");
        l.user = kUser;
        l.password = password;
        l.connectTimeoutSeconds = 5;
        return l;
    }

    // Starts the server from the engine root, with a lock folder of its own, and waits until it
    // takes a first login; false with the reason.
    bool startServer(QString *why)
    {
        m_server.setProcessEnvironment(FbEngine::engineEnvironment(m_serverLocks.path()));
        m_server.setProcessChannelMode(QProcess::MergedChannels);
        // the server ends with the test process, also when the test crashes
        PrepareChildProcess(m_server, [] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
        m_server.start(QStringLiteral("/usr/sbin/firebird"), {});
        if (!m_server.waitForStarted()) {
            *why = m_server.errorString();
            return false;
        }
        // as long as the server lives: on a busy machine it may take far longer than usual
        bool listening = false;
        const QDeadlineTimer started(180000);
        while (!listening && !started.hasExpired() && m_server.state() == QProcess::Running) {
            QTcpSocket probe;
            probe.connectToHost(QHostAddress::LocalHost, quint16(m_port));
            listening = probe.waitForConnected(100);
            if (!listening)
                QTest::qWait(100);
        }
        if (!listening) {
            *why = QStringLiteral("not listening: ") + QString::fromLocal8Bit(m_server.readAll());
            return false;
        }
        // The listener accepts before the server has finished starting; on a loaded machine the
        // first logins are turned away until then. Wait for the first real login while the
        // server process is alive: that is the event "ready", not a second try of a test.
        QDeadlineTimer ready(180000);
        while (!ready.hasExpired() && m_server.state() == QProcess::Running) {
            try {
                FbConnection first;
                first.attachRemote(login());
                return true;
            } catch (const FbError &e) {
                *why = QString::fromUtf8(e.what());
                if (!e.isConnectionError())
                    return false;
                QTest::qWait(100);
            }
        }
        *why += QLatin1Char('\n') + QString::fromLocal8Bit(m_server.readAll());
        return false;
    }

    void stopServer()
    {
        if (m_server.state() != QProcess::NotRunning) {
            m_server.terminate();
            if (!m_server.waitForFinished(10000)) {
                m_server.kill();
                m_server.waitForFinished(5000);
            }
        }
    }

private slots:
    void initTestCase()
    {
        if (!QFileInfo(QStringLiteral("/usr/sbin/firebird")).isExecutable())
            QSKIP("The Firebird server (package firebird3.0-server) is not installed.");
        m_root = kxfbtest::configureEngine();
        FbServices::ensureSecurityDatabase(QStringLiteral("Sysdba-Test-1"));
        FbServices().addUser(kUser, kPassword);

        m_dbPath = kxfbtest::newDatabasePath(QStringLiteral("remote"));
        {
            FbConnection local; // closed before the server opens the file
            local.createDatabase(m_dbPath, kxfbtest::fastCreate());
            local.executeScript(QStringLiteral("CREATE TABLE T (ID INTEGER PRIMARY KEY, NAME VARCHAR(40));"
                                               "INSERT INTO T VALUES (1, 'Müller');"
                                               "GRANT SELECT, INSERT ON T TO KORNALIS;"));
        }
        FbEngine::setDatabaseAlias(m_root, QStringLiteral("schule"), m_dbPath);

        m_port = kxfbtest::ReservePort();
        QVERIFY(m_port > 0);
        FbEngine::writeServerConfig(m_root, m_port, QStringLiteral("127.0.0.1"));
        QString why;
        QVERIFY2(startServer(&why), qPrintable(why));
    }

    void cleanupTestCase()
    {
        stopServer();
        if (!m_root.isEmpty())
            FbEngine::removeServerConfig(m_root);
    }

    // A remote connection reads and writes what the user was granted. While it is attached, the
    // server has the file: a local attachment of it is refused, and the German message says that
    // a database server of this computer provides it.
    void servedFileIsQueriedRemotelyAndRefusedLocally()
    {
        FbConnection remote;
        remote.attachRemote(login());
        QVERIFY(remote.isRemote());
        QCOMPARE(
            remote
                .selectValue(QStringLiteral("SELECT NAME FROM T WHERE ID = :id"), {{QStringLiteral("id"), 1}})
                .toString(),
            QStringLiteral("Müller"));
        remote.execute(QStringLiteral("INSERT INTO T (ID, NAME) VALUES (:id, :n)"),
                       {{QStringLiteral("id"), 2}, {QStringLiteral("n"), QStringLiteral("Öztürk")}});
        QCOMPARE(remote.selectValue(QStringLiteral("SELECT NAME FROM T WHERE ID = 2")).toString(),
                 QStringLiteral("Öztürk"));
        try {
            remote.execute(QStringLiteral("DELETE FROM T")); // not granted
            QFAIL("delete allowed");
        } catch (const FbError &e) {
            QCOMPARE(e.kind(), FbErrorKind::NoPermission);
        }

        FbConnection local;
        try {
            local.attachLocal(m_dbPath);
            QFAIL("the served file was attached locally");
        } catch (const FbError &e) {
            QCOMPARE(e.kind(), FbErrorKind::ObjectInUse);
            const QString provided =
                QStringLiteral(
                    "Die Datenbank %1 wird an diesem Computer von einem Datenbankserver bereitgestellt "
                    "(Prozess %2 des Benutzers ")
                    .arg(m_dbPath)
                    .arg(m_server.processId());
            QVERIFY2(e.message().startsWith(provided), e.what());
        }
        QVERIFY(!local.isConnected());
    }

    // An alias that names another file opens the new file at once, also when it changes again
    // and again within one second (the network-share tool serving one school after another
    // from the same root): the engine notices a changed databases.conf by its modification
    // time in whole seconds.
    void changedAliasOpensTheNewFileAtOnce()
    {
        const QStringList names{QStringLiteral("erste"), QStringLiteral("zweite"), QStringLiteral("dritte")};
        QStringList files;
        for (const QString &name : names) {
            files << kxfbtest::newDatabasePath(name);
            FbConnection db;
            db.createDatabase(files.last(), kxfbtest::fastCreate());
            db.executeScript(QStringLiteral("CREATE TABLE SCHULE (NAME VARCHAR(10));"
                                            "INSERT INTO SCHULE VALUES ('%1');")
                                 .arg(name));
        }
        for (int i = 0; i < files.size(); ++i) {
            FbEngine::setDatabaseAlias(m_root, QStringLiteral("wechsel"), files.at(i));
            FbConnection db;
            db.attachLocalAlias(QStringLiteral("wechsel"), files.at(i));
            QCOMPARE(db.selectValue(QStringLiteral("SELECT NAME FROM SCHULE")).toString(), names.at(i));
        }
    }

    void connectionFailuresAreClassified_data()
    {
        QTest::addColumn<int>("what");
        QTest::addColumn<int>("kind");
        QTest::newRow("wrong password") << 0 << int(FbErrorKind::LoginRefused);
        QTest::newRow("nobody listening") << 1 << int(FbErrorKind::NoConnection);
        QTest::newRow("unknown database") << 2 << int(FbErrorKind::IoError);
        QTest::newRow("server rejects the connection") << 3 << int(FbErrorKind::NoConnection);
    }
    void connectionFailuresAreClassified()
    {
        QFETCH(int, what);
        QFETCH(int, kind);
        FbRemoteLogin l = login();
        std::unique_ptr<RejectingServer> rejecting;
        if (what == 0) {
            l.password = QStringLiteral("falsch");
        } else if (what == 1) {
            l.port = kxfbtest::ReservePort();
        } else if (what == 2) {
            l.database = QStringLiteral("gibtsnicht");
        } else {
            rejecting = std::make_unique<RejectingServer>();
            l.port = rejecting->port();
        }
        FbConnection c;
        try {
            c.attachRemote(l);
            QFAIL("attached");
        } catch (const FbError &e) {
            QVERIFY2(int(e.kind()) == kind, e.what());
            QVERIFY(e.isConnectionError() || e.kind() == FbErrorKind::IoError);
        }
        QVERIFY(!c.isConnected());
    }

    // The users this process's service manager sets are the server's: a user added logs in, a
    // changed password replaces the former one, a deleted user is refused. A running server keeps
    // their database open after a login, so the users are changed while it is stopped, as the
    // network-share tool sets them up before it starts its server.
    void serverUsersAreManagedInProcess()
    {
        FbServices svc;
        QString why;
        stopServer();
        svc.addUser(QStringLiteral("AUSHILFE"), QStringLiteral("Erst-1"));
        QVERIFY2(startServer(&why), qPrintable(why));
        FbRemoteLogin l = login(QStringLiteral("Erst-1"));
        l.user = QStringLiteral("aushilfe");
        FbConnection c;
        c.attachRemote(l);
        c.detach();
        stopServer();
        svc.changePassword(QStringLiteral("AUSHILFE"), QStringLiteral("Zweit-2"));
        QVERIFY2(startServer(&why), qPrintable(why));
        QVERIFY_THROWS_EXCEPTION(FbError, c.attachRemote(l));
        l.password = QStringLiteral("Zweit-2");
        c.attachRemote(l);
        c.detach();
        stopServer();
        svc.deleteUser(QStringLiteral("AUSHILFE"));
        QVERIFY2(startServer(&why), qPrintable(why));
        try {
            c.attachRemote(l);
            QFAIL("deleted user logged in");
        } catch (const FbError &e) {
            QCOMPARE(e.kind(), FbErrorKind::LoginRefused);
        }
    }

    // The engine's user management takes a value beginning with "-" for a switch ("invalid
    // switch specified"): such a password is refused in German and the user keeps the former
    // one; a minus further on is an ordinary character.
    void passwordBeginningWithMinusIsRefused()
    {
        FbServices svc;
        try {
            svc.addUser(QStringLiteral("AUSHILFE"), QStringLiteral("-Erst-1"));
            QFAIL("added");
        } catch (const FbError &e) {
            QCOMPARE(e.kind(), FbErrorKind::InvalidValue);
            QVERIFY2(e.message().contains(QStringLiteral("Minuszeichen")), e.what());
        }
        QString why;
        stopServer();
        svc.addUser(QStringLiteral("AUSHILFE"), QStringLiteral("Erst-1"));
        QVERIFY2(startServer(&why), qPrintable(why));
        QVERIFY_THROWS_EXCEPTION(FbError, svc.changePassword(QStringLiteral("AUSHILFE"), QStringLiteral("--x")));
        FbRemoteLogin l = login(QStringLiteral("Erst-1"));
        l.user = QStringLiteral("AUSHILFE");
        FbConnection c;
        c.attachRemote(l);
        c.detach();
        stopServer();
        svc.changePassword(QStringLiteral("AUSHILFE"), QStringLiteral("Zweit_-2"));
        QVERIFY2(startServer(&why), qPrintable(why));
        l.password = QStringLiteral("Zweit_-2");
        c.attachRemote(l);
        c.detach();
        stopServer();
        svc.deleteUser(QStringLiteral("AUSHILFE"));
        QVERIFY2(startServer(&why), qPrintable(why));
    }

    void backupAndRestoreRoundTrip()
    {
        // in-process services while this process has the database attached (the program backs up
        // the school it has open)
        FbConnection attached;
        attached.attachLocal(m_dbPath);
        QStringList lines;
        const QString backup = kxfbtest::newDatabasePath(QStringLiteral("backup")) + QStringLiteral(".fbk");
        FbServices().backup(m_dbPath, backup, [&](const QString &l) { lines << l; });
        QVERIFY(QFileInfo(backup).size() > 0);
        QVERIFY(!lines.isEmpty());

        const QString restored = kxfbtest::newDatabasePath(QStringLiteral("restored"));
        FbServices().restore(backup, restored);
        FbConnection c;
        c.attachLocal(restored);
        QVERIFY(c.selectValue(QStringLiteral("SELECT COUNT(*) FROM T")).toInt() >= 1);
        QCOMPARE(c.selectValue(QStringLiteral("SELECT NAME FROM T WHERE ID = 1")).toString(),
                 QStringLiteral("Müller"));
        QCOMPARE(c.selectValue(QStringLiteral("SELECT MON$PAGE_SIZE FROM MON$DATABASE")).toInt(), 16384);
        c.detach();

        // restoring onto an existing file without replace fails and leaves it alone
        QVERIFY_THROWS_EXCEPTION(FbError, FbServices().restore(backup, restored));
        c.attachLocal(restored);
        QCOMPARE(c.selectValue(QStringLiteral("SELECT NAME FROM T WHERE ID = 1")).toString(),
                 QStringLiteral("Müller"));
        c.detach();

        QVERIFY_THROWS_EXCEPTION(
            FbError, FbServices().backup(kxfbtest::newDatabasePath(QStringLiteral("none")), backup));
    }

    void maintenanceServices()
    {
        FbServices().sweep(m_dbPath);
        const QStringList online = FbServices().validateOnline(m_dbPath);
        QVERIFY(!online.isEmpty());
        QVERIFY(!FbServices().statistics(m_dbPath).isEmpty());

        // full validation needs the file unused: a copy nobody has open
        const QString copy = kxfbtest::newDatabasePath(QStringLiteral("validate"));
        const QString backup = copy + QStringLiteral(".fbk");
        FbServices().backup(m_dbPath, backup);
        FbServices().restore(backup, copy);
        FbServices().validate(copy);
    }
};

QTEST_GUILESS_MAIN(TestFbRemote)
#include "tst_fbremote.moc"
