// One engine process per school file: a process that wants a file another process holds is
// refused at once, with a German message that names the holder, whatever the environments of the
// two, while the holder is stopped, and across PID namespaces; each process keeps the engine's
// memory in a lock folder of its own, and without one only network schools open.
//
// The test program starts itself as the other processes ("--fb-session"): such a process reads
// commands from its standard input and answers each with one line (see sessionMain).

#include "base/childprocess.h"
#include "base/leftovers.h"
#include "firebird/fbconnection.h"
#include "firebird/fbengine.h"
#include "firebird/fberror.h"
#include "firebird/fbfileuse.h"
#include "firebird/fbservices.h"
#include "firebird/fbtransaction.h"
#include "firebird/schoolcreate.h"
#include "support_fb.h"
#include "support/testsupport.h"

#include <firebird/Interface.h>
#include <ibase.h>

#include <QtCore/QDeadlineTimer>
#include <QtCore/QDir>
#include <QtCore/QElapsedTimer>
#include <QtCore/QFileInfo>
#include <QtCore/QProcess>
#include <QtCore/QRandomGenerator>
#include <QtCore/QRegularExpression>
#include <QtCore/QScopeGuard>
#include <QtCore/QStandardPaths>
#include <QtCore/QTemporaryDir>
#include <QtCore/QThread>
#include <QtTest/QTest>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <memory>
#include <poll.h>
#include <pwd.h>
#include <string>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace kx::db;

namespace {

// ---------------------------------------------------------------------------------------------
// The other process

// Lines of the standard input, also without waiting for one.
class InputLines
{
public:
    // The next line; false at the end of the input, or when `wait` is false and no whole line
    // has come yet.
    bool next(std::string *line, bool wait)
    {
        for (;;) {
            const size_t end = m_buffer.find('\n');
            if (end != std::string::npos) {
                *line = m_buffer.substr(0, end);
                m_buffer.erase(0, end + 1);
                return true;
            }
            if (m_ended)
                return false;
            pollfd p{STDIN_FILENO, POLLIN, 0};
            if (!wait && ::poll(&p, 1, 0) == 0)
                return false;
            char chunk[4096];
            const ssize_t n = ::read(STDIN_FILENO, chunk, sizeof chunk);
            if (n > 0)
                m_buffer.append(chunk, size_t(n));
            else if (n == 0 || errno != EINTR)
                m_ended = true;
        }
    }

private:
    std::string m_buffer;
    bool m_ended = false;
};

void say(const QString &line)
{
    std::printf("%s\n", line.toUtf8().constData());
    std::fflush(stdout);
}

// "refused <kind> <milliseconds> <message in base64>": the message may hold line breaks.
QString refusal(const FbError &e, const QElapsedTimer &attempt)
{
    return QStringLiteral("refused %1 %2 %3")
        .arg(QString::fromLatin1(FbErrorKindName(e.kind())))
        .arg(attempt.elapsed())
        .arg(QString::fromLatin1(e.message().toUtf8().toBase64()));
}

void createCounterSchool(FbConnection &db, const QString &path)
{
    db.createDatabase(path, kxfbtest::fastCreate());
    db.executeScript(QStringLiteral("CREATE TABLE COUNTER (ID INTEGER PRIMARY KEY, N INTEGER NOT NULL);"
                                    "INSERT INTO COUNTER VALUES (1, 0);"
                                    "CREATE TABLE LOG (N INTEGER NOT NULL PRIMARY KEY, WHO INTEGER);"));
}

// One booking: the counter goes up by one and the log gets the row of the new number, in one
// transaction. Returns the new number.
qint64 book(FbConnection &db)
{
    FbTransaction tx(db);
    const qint64 n = db.selectValue(QStringLiteral("SELECT N FROM COUNTER WHERE ID = 1")).toLongLong() + 1;
    db.execute(QStringLiteral("UPDATE COUNTER SET N = :n WHERE ID = 1"), {{QStringLiteral("n"), n}});
    db.execute(QStringLiteral("INSERT INTO LOG (N, WHO) VALUES (:n, :who)"),
               {{QStringLiteral("n"), n}, {QStringLiteral("who"), qint64(::getpid())}});
    tx.commit();
    return n;
}

// The commands, each answered with one line:
//   attach <file>       "attached", or "refused ..." (refusal above)
//   create <file>       "created" (a school with the counter and its log), or "refused ..."
//   validate <file>     "validated" (the engine's validation service ran), or "refused ..."
//   remote <port> <alias> <password>   "counter <n>" read through the server, or "refused ..."
//   book <count>        "booked <n>" after that many bookings on the attached school
//   run                 books until the next command comes, "booked <n>" after each booking
//   detach              "detached"
//   leftovers           "removed <n>": what the program does first at its start, the removal of
//                       what ended runs left in the temporary folder (base/leftovers.h)
// The first line, before any command, once the engine runs: "ready pid=<process id>
// lockdir=<lock folder>". A failed
// booking answers "error <message in base64>" and ends the process with exit code 2. The process
// ends normally at the end of its input.
int sessionMain(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    FbEngine::ensureConfigured(); // as the program does: the root from the environment
    FbEngine::master();           // the engine runs: its lock folder is made
    say(QStringLiteral("ready pid=%1 lockdir=%2").arg(::getpid()).arg(FbEngine::lockDir()));
    FbConnection db;
    InputLines input;
    std::string raw;
    bool pending = false; // the command that ended a run, read already
    while (pending || input.next(&raw, true)) {
        pending = false;
        const QStringList words = QString::fromStdString(raw).split(QLatin1Char(' '));
        const QString command = words.value(0);
        QElapsedTimer attempt;
        attempt.start();
        try {
            if (command == QLatin1String("attach")) {
                db.attachLocal(words.value(1));
                say(QStringLiteral("attached"));
            } else if (command == QLatin1String("create")) {
                createCounterSchool(db, words.value(1));
                say(QStringLiteral("created"));
            } else if (command == QLatin1String("validate")) {
                FbServices().validate(words.value(1));
                say(QStringLiteral("validated"));
            } else if (command == QLatin1String("remote")) {
                FbRemoteLogin login;
                login.port = words.value(1).toInt();
                login.database = words.value(2);
                login.user = QStringLiteral("SYSDBA");
                login.password = words.value(3);
                db.attachRemote(login);
                say(QStringLiteral("counter %1")
                        .arg(db.selectValue(QStringLiteral("SELECT N FROM COUNTER WHERE ID = 1")).toLongLong()));
            } else if (command == QLatin1String("detach")) {
                db.detach();
                say(QStringLiteral("detached"));
            } else if (command == QLatin1String("leftovers")) {
                say(QStringLiteral("removed %1").arg(RemoveLeftoversOfEndedRuns().size()));
            } else if (command == QLatin1String("book")) {
                qint64 n = 0;
                for (int i = 0; i < words.value(1).toInt(); ++i)
                    n = book(db);
                say(QStringLiteral("booked %1").arg(n));
            } else if (command == QLatin1String("run")) {
                while (!(pending = input.next(&raw, false)))
                    say(QStringLiteral("booked %1").arg(book(db)));
            } else {
                say(QStringLiteral("unknown %1").arg(command));
            }
        } catch (const FbError &e) {
            if (command == QLatin1String("book") || command == QLatin1String("run")) {
                say(QStringLiteral("error ") + QString::fromLatin1(e.message().toUtf8().toBase64()));
                return 2;
            }
            say(refusal(e, attempt));
        }
    }
    return 0;
}

// ---------------------------------------------------------------------------------------------
// This side

const int kLongWaitMs = 120000; // only for a process that hangs: every wait below is for an event

QString userName()
{
    const passwd *pw = ::getpwuid(::geteuid());
    return pw ? QString::fromLocal8Bit(pw->pw_name) : QString::number(::geteuid());
}

// The name the system gives the processes of this program (at most 15 bytes).
QString programName()
{
    return QFileInfo(QCoreApplication::applicationFilePath()).fileName().left(15);
}

const QString kHeldElsewhere = QStringLiteral("ist bereits in einem anderen Programm geöffnet");
const QString kUnseenHolder =
    QStringLiteral("ist bereits von einem Programm geöffnet, das von diesem Programm aus nicht zu sehen ist");

// How a message names the holder of the file.
QString namedHolder(qint64 pid)
{
    return QStringLiteral("(„%1“, Prozess %2 des Benutzers „%3“)").arg(programName()).arg(pid).arg(userName());
}

// A refusal as a session process answered it.
struct Refusal
{
    bool refused = false;
    QString kind;
    qint64 ms = -1;
    QString message;
};

Refusal parseRefusal(const QString &answer)
{
    Refusal r;
    const QStringList f = answer.split(QLatin1Char(' '));
    if (f.size() != 4 || f.at(0) != QLatin1String("refused"))
        return r;
    r.refused = true;
    r.kind = f.at(1);
    r.ms = f.at(2).toLongLong();
    r.message = QString::fromUtf8(QByteArray::fromBase64(f.at(3).toLatin1()));
    return r;
}

// A session process (sessionMain), in this PID namespace or in a new one of its own.
class Session
{
public:
    ~Session()
    {
        if (m_process.state() != QProcess::NotRunning) {
            if (m_pid > 0)
                ::kill(pid_t(m_pid), SIGKILL); // also while stopped, also inside a namespace
            m_process.kill();
            m_process.waitForFinished(kLongWaitMs);
        }
    }

    // Starts the process and waits for its first line; false with the reason in *why.
    bool start(const QProcessEnvironment &env, bool ownPidNamespace, QString *why)
    {
        m_process.setProcessEnvironment(env);
        // it ends with the test, also when the test crashes
        PrepareChildProcess(m_process, [] { ::prctl(PR_SET_PDEATHSIG, SIGKILL); });
        const QString self = QCoreApplication::applicationFilePath();
        if (ownPidNamespace)
            m_process.start(QStringLiteral("unshare"), {QStringLiteral("--pid"), QStringLiteral("--fork"),
                                                         QStringLiteral("--kill-child"),
                                                         QStringLiteral("--mount-proc"), self,
                                                         QStringLiteral("--fb-session")});
        else
            m_process.start(self, {QStringLiteral("--fb-session")});
        const QString first = line();
        if (!first.startsWith(QLatin1String("ready "))) {
            *why = QStringLiteral("the process did not start: %1 %2").arg(first, stderrText());
            return false;
        }
        m_lockDir = first.section(QStringLiteral(" lockdir="), 1);
        m_pid = m_process.processId();
        if (ownPidNamespace) {
            // "unshare --fork" waits for its one child, which runs this program: its number here
            QFile children(QStringLiteral("/proc/%1/task/%1/children").arg(m_pid));
            m_pid = children.open(QIODevice::ReadOnly) ? children.readAll().trimmed().toLongLong() : 0;
            if (m_pid <= 0) {
                *why = QStringLiteral("the process in the new PID namespace is not found");
                return false;
            }
        }
        return true;
    }

    // The next line of the output (without its end); empty when none came while the process ran.
    QString line()
    {
        QDeadlineTimer deadline(kLongWaitMs);
        while (!m_process.canReadLine()) {
            if (m_process.state() == QProcess::NotRunning || deadline.hasExpired())
                return QString();
            m_process.waitForReadyRead(int(qMax<qint64>(1, deadline.remainingTime())));
        }
        return QString::fromUtf8(m_process.readLine()).chopped(1);
    }

    void send(const QString &command) { m_process.write(command.toUtf8() + '\n'); }

    QString ask(const QString &command)
    {
        send(command);
        return line();
    }

    // Waits for `count` more bookings of a run; false when another line came (an error).
    bool waitForBookings(int count, QString *last)
    {
        for (int i = 0; i < count; ++i) {
            *last = line();
            if (!last->startsWith(QLatin1String("booked ")))
                return false;
            m_lastBooked = last->section(u' ', 1).toLongLong();
        }
        return true;
    }

    // Ends a run: the bookings reported until then and the last number booked; false when the
    // run did not end with a booking.
    bool endRun(qint64 *lastBooked, QString *last)
    {
        send(QStringLiteral("detach"));
        // the last one read so far counts too: a busy machine may run no booking after it
        *lastBooked = m_lastBooked;
        for (;;) {
            *last = line();
            if (*last == QLatin1String("detached"))
                return true;
            if (!last->startsWith(QLatin1String("booked ")))
                return false;
            *lastBooked = m_lastBooked = last->section(u' ', 1).toLongLong();
        }
    }

    // Closes the input, so that the process ends normally; its exit code (-1: it did not end
    // by itself).
    int finish()
    {
        m_process.closeWriteChannel();
        if (!m_process.waitForFinished(kLongWaitMs) || m_process.exitStatus() != QProcess::NormalExit)
            return -1;
        return m_process.exitCode();
    }

    QString stderrText() { return QString::fromLocal8Bit(m_process.readAllStandardError()); }

    // The process that runs the program, by its number in this PID namespace.
    qint64 pid() const { return m_pid; }
    QString lockDir() const { return m_lockDir; }

private:
    QProcess m_process;
    qint64 m_lastBooked = 0; // the number of the last booking a line reported
    qint64 m_pid = 0;
    QString m_lockDir;
};

// The counter and the log of a school: every booking whole means the counter equals the number
// of log rows and the last number logged.
struct Bookings
{
    qint64 counter = -1;
    qint64 rows = -1;
    qint64 last = -1;
};

Bookings bookingsIn(const QString &path)
{
    FbConnection db;
    db.attachLocal(path);
    Bookings b;
    b.counter = db.selectValue(QStringLiteral("SELECT N FROM COUNTER WHERE ID = 1")).toLongLong();
    b.rows = db.selectValue(QStringLiteral("SELECT COUNT(*) FROM LOG")).toLongLong();
    b.last = db.selectValue(QStringLiteral("SELECT COALESCE(MAX(N), 0) FROM LOG")).toLongLong();
    return b;
}

QString newSchool(const QString &name)
{
    const QString path = kxfbtest::newDatabasePath(name);
    FbConnection db;
    createCounterSchool(db, path);
    return path;
}

// Runs sql in a transaction of an attachment of its own to the file (this process has it open)
// that keeps no undo log, rolls it back and detaches: the engine cannot undo it and marks it dead.
// Returns its number; 0 when it could not be run.
qint64 leaveDeadTransaction(const QString &file, const char *sql)
{
    using namespace Firebird;
    kxfbtest::RawAttachment att(file);
    if (!att.attached())
        return 0;
    IStatus *raw = FbEngine::master()->getStatus();
    qint64 number = 0;
    try {
        ThrowStatusWrapper status(raw);
        const unsigned char tpb[] = {isc_tpb_version3, isc_tpb_write, isc_tpb_read_committed, isc_tpb_rec_version,
                                     isc_tpb_nowait, isc_tpb_no_auto_undo};
        ITransaction *tra = att.get()->startTransaction(&status, sizeof tpb, tpb);
        const unsigned char items[] = {isc_info_tra_id};
        unsigned char answer[32] = {};
        tra->getInfo(&status, sizeof items, items, sizeof answer, answer);
        if (answer[0] == isc_info_tra_id) {
            const int length = answer[1] | (answer[2] << 8);
            number = qint64(isc_portable_integer(answer + 3, short(length)));
        }
        att.get()->execute(&status, tra, 0, sql, 3, nullptr, nullptr, nullptr, nullptr);
        tra->rollback(&status);
    } catch (const FbException &) {
        number = 0;
    }
    raw->dispose();
    return number; // (the attachment goes with `att`)
}

// Whether this process may move processes into PID namespaces of their own; *why says why not.
bool canUnsharePids(QString *why)
{
    if (::geteuid() != 0) {
        *why = QStringLiteral("Only the superuser can start a process in a PID namespace of its own");
        return false;
    }
    if (QStandardPaths::findExecutable(QStringLiteral("unshare")).isEmpty()) {
        *why = QStringLiteral("unshare (package util-linux) is not installed");
        return false;
    }
    QProcess probe;
    probe.start(QStringLiteral("unshare"),
                {QStringLiteral("--pid"), QStringLiteral("--fork"), QStringLiteral("--mount-proc"),
                 QStringLiteral("true")});
    if (!probe.waitForFinished(kLongWaitMs) || probe.exitStatus() != QProcess::NormalExit || probe.exitCode() != 0) {
        *why = QStringLiteral("unshare --pid --fork --mount-proc does not work here: %1")
                   .arg(QString::fromLocal8Bit(probe.readAllStandardError()).trimmed());
        return false;
    }
    return true;
}

} // namespace

class TestFbShared : public QObject
{
    Q_OBJECT

    QTemporaryDir m_tmp;
    QProcess m_server;
    QTemporaryDir m_serverLockDir{QDir::temp().filePath(QStringLiteral("kxfbtest-serverlock-XXXXXX"))};
    int m_serverPort = 0;
    const QString m_serverPassword = QStringLiteral("Sysdba-Test-1");
    QString m_readOnlyMount;

    // A folder of the test's own.
    QString folder(const QString &name)
    {
        const QString path = m_tmp.filePath(name);
        QDir().mkpath(path);
        return path;
    }

    // This process's environment, changed as a row says.
    QProcessEnvironment environment(const QString &change)
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        if (change == QLatin1String("home")) // another user's folders and the engine root in them
            return kxtest::userEnvironment(folder(QStringLiteral("home-%1").arg(QRandomGenerator::global()->generate())),
                                           env);
        if (change == QLatin1String("tmpdir"))
            env.insert(QStringLiteral("TMPDIR"), folder(QStringLiteral("tmp-%1").arg(QRandomGenerator::global()->generate())));
        else if (change == QLatin1String("root"))
            env.insert(QStringLiteral("KX_FIREBIRD_ROOT"),
                       folder(QStringLiteral("root-%1").arg(QRandomGenerator::global()->generate())));
        return env;
    }

    // A Firebird server on 127.0.0.1 from the test's engine root with a lock folder of its own (as
    // the share tool runs it), serving the school as "schule". Empty when it runs, else why not.
    QString startServer(const QString &school)
    {
        const QString root = FbEngine::root();
        FbServices::ensureSecurityDatabase(m_serverPassword);
        FbEngine::setDatabaseAlias(root, QStringLiteral("schule"), school);
        m_serverPort = kxfbtest::ReservePort();
        if (m_serverPort <= 0)
            return QStringLiteral("no port left");
        FbEngine::writeServerConfig(root, m_serverPort, QStringLiteral("127.0.0.1"));
        m_server.setProcessEnvironment(FbEngine::engineEnvironment(m_serverLockDir.path()));
        m_server.setProcessChannelMode(QProcess::MergedChannels);
        PrepareChildProcess(m_server, [] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
        m_server.start(FbEngine::serverProgram(), {});
        if (!m_server.waitForStarted(kLongWaitMs))
            return m_server.errorString();
        const QString listening = kxtest::waitUntilListening(m_server, m_serverPort, QStringLiteral("firebird"));
        if (!listening.isEmpty())
            return listening;
        // The listener accepts before the server has finished starting: it is ready at its first
        // login, the event waited for here.
        FbRemoteLogin login;
        login.port = m_serverPort;
        login.database = QStringLiteral("schule");
        login.user = QStringLiteral("SYSDBA");
        login.password = m_serverPassword;
        QString last;
        const QDeadlineTimer ready(180000);
        while (!ready.hasExpired() && m_server.state() == QProcess::Running) {
            try {
                FbConnection first;
                first.attachRemote(login);
                return QString();
            } catch (const FbError &e) {
                if (!e.isConnectionError())
                    return QString::fromUtf8(e.what());
                last = QString::fromUtf8(e.what());
            }
            m_server.waitForReadyRead(100);
        }
        return QStringLiteral("the server took no login: %1 %2").arg(last, QString::fromLocal8Bit(m_server.readAll()));
    }

    // A temporary folder nobody can write: for the superuser, whom the folder's rights do not
    // stop, a file system mounted read-only. Empty with the reason in *why when none can be had.
    QString readOnlyFolder(QString *why)
    {
        if (!m_readOnlyMount.isEmpty())
            return m_readOnlyMount;
        const QString path = folder(QStringLiteral("schreibgeschuetzt"));
        if (::geteuid() == 0) {
            if (::mount("kxfbtest", QFile::encodeName(path).constData(), "tmpfs", MS_RDONLY | MS_NOSUID | MS_NODEV,
                        "size=64k") != 0) {
                *why = QStringLiteral("A read-only file system cannot be mounted: %1")
                           .arg(QString::fromLocal8Bit(std::strerror(errno)));
                return QString();
            }
        } else {
            ::chmod(QFile::encodeName(path).constData(), 0555);
        }
        m_readOnlyMount = path;
        return path;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_tmp.isValid());
        QVERIFY(m_serverLockDir.isValid());
        kxfbtest::configureEngine();
    }

    void cleanupTestCase()
    {
        if (m_server.state() != QProcess::NotRunning) {
            m_server.terminate();
            if (!m_server.waitForFinished(10000)) {
                m_server.kill();
                m_server.waitForFinished(kLongWaitMs);
            }
        }
        if (!FbEngine::root().isEmpty())
            FbEngine::removeServerConfig(FbEngine::root());
        if (!m_readOnlyMount.isEmpty() && ::geteuid() == 0)
            ::umount2(QFile::encodeName(m_readOnlyMount).constData(), MNT_DETACH);
    }

    // Before, processes with another home, temporary folder or engine root each kept locks of
    // their own on the same file and lost one another's updates. Now the file is held by the
    // process that opened it first, whatever the environments: the other is refused at once,
    // told who has it, and gets it once the first has let go.
    void aSecondProcessIsRefusedUntilTheFirstLetsGo_data()
    {
        QTest::addColumn<QString>("change");
        QTest::addColumn<bool>("otherHolds");
        for (const bool otherHolds : {true, false}) {
            const char *who = otherHolds ? "the other process holds" : "this process holds";
            QTest::addRow("same environment, %s", who) << QString() << otherHolds;
            QTest::addRow("other home and engine root, %s", who) << QStringLiteral("home") << otherHolds;
            QTest::addRow("other TMPDIR, %s", who) << QStringLiteral("tmpdir") << otherHolds;
            QTest::addRow("other engine root, %s", who) << QStringLiteral("root") << otherHolds;
        }
    }
    void aSecondProcessIsRefusedUntilTheFirstLetsGo()
    {
        QFETCH(QString, change);
        QFETCH(bool, otherHolds);
        const QString path = newSchool(QStringLiteral("zweiter"));
        Session other;
        QString why;
        QVERIFY2(other.start(environment(change), false, &why), qPrintable(why));
        FbConnection here;
        const int lockTimeoutMs = here.lockTimeout() * 1000; // what a wait for a lock would last

        if (otherHolds) {
            QCOMPARE(other.ask(QStringLiteral("attach ") + path), QStringLiteral("attached"));
            QElapsedTimer attempt;
            attempt.start();
            try {
                here.attachLocal(path);
                QFAIL("the file was opened in a second process");
            } catch (const FbError &e) {
                QVERIFY2(attempt.elapsed() < lockTimeoutMs, qPrintable(QString::number(attempt.elapsed())));
                QCOMPARE(e.kind(), FbErrorKind::ObjectInUse);
                QVERIFY2(e.message().contains(kHeldElsewhere), qPrintable(e.message()));
                QVERIFY2(e.message().contains(namedHolder(other.pid())), qPrintable(e.message()));
            }
            QCOMPARE(other.ask(QStringLiteral("detach")), QStringLiteral("detached"));
            here.attachLocal(path);
            QCOMPARE(here.selectValue(QStringLiteral("SELECT N FROM COUNTER")).toInt(), 0);
        } else {
            here.attachLocal(path);
            const Refusal r = parseRefusal(other.ask(QStringLiteral("attach ") + path));
            QVERIFY(r.refused);
            QVERIFY2(r.ms < lockTimeoutMs, qPrintable(QString::number(r.ms)));
            QCOMPARE(r.kind, QString::fromLatin1(FbErrorKindName(FbErrorKind::ObjectInUse)));
            QVERIFY2(r.message.contains(kHeldElsewhere), qPrintable(r.message));
            QVERIFY2(r.message.contains(namedHolder(QCoreApplication::applicationPid())), qPrintable(r.message));
            here.detach();
            QCOMPARE(other.ask(QStringLiteral("attach ") + path), QStringLiteral("attached"));
        }
        QCOMPARE(other.finish(), 0);
    }

    // A school closed while the engine's own sweep still runs in a thread of this process is
    // given up before the closing returns: the other process gets it at once, and the sweep has
    // ended. A transaction rolled back without its undo log (as one too large for the engine to
    // undo) is left dead in a living process; with sweep interval 1 the next transactions start
    // the engine's sweep, which has all the rows it changed to clean up.
    void aClosedSchoolIsGivenUpAfterTheEnginesOwnSweep()
    {
        const QString path = newSchool(QStringLiteral("sweep"));
        SetSweepInterval(path, 1);
        Session other;
        QString why;
        QVERIFY2(other.start(environment(QString()), false, &why), qPrintable(why));
        FbConnection here;
        here.attachLocal(path);
        {
            FbTransaction tx(here);
            here.execute(QStringLiteral("INSERT INTO LOG (N, WHO) SELECT FIRST 20000 ROW_NUMBER() OVER (), 0 "
                                        "FROM RDB$TYPES a CROSS JOIN RDB$TYPES b"));
            tx.commit();
        }
        const qint64 dead = leaveDeadTransaction(path, "UPDATE LOG SET WHO = 1");
        QVERIFY(dead > 0);
        for (int i = 0; i < 3; ++i) {
            FbTransaction tx(here);
            tx.commit();
        }
        here.detach();
        QCOMPARE(other.ask(QStringLiteral("attach ") + path), QStringLiteral("attached"));
        QCOMPARE(other.ask(QStringLiteral("detach")), QStringLiteral("detached"));
        QCOMPARE(other.finish(), 0);

        // the engine's sweep ran to its end: the dead transaction lies below the oldest interesting
        here.attachLocal(path);
        QVERIFY(here.selectValue(QStringLiteral("SELECT MON$OLDEST_TRANSACTION FROM MON$DATABASE")).toLongLong() > dead);
        QCOMPARE(here.selectValue(QStringLiteral("SELECT COUNT(*) FROM LOG WHERE WHO = 0")).toInt(), 20000);
    }

    // A close that has to wait for the engine tells the notice when the wait begins, again and
    // again while it lasts, and when it ends; a close whose engine lets go of the file with the
    // last attachment tells it nothing. Here an attachment outside the data layer keeps the file
    // in the engine, and the notice lets it go once it was told twice that the wait lasts.
    void aCloseThatWaitsTellsItsNotice()
    {
        const QString path = newSchool(QStringLiteral("wartet"));
        QString told; // B begins, L lasts, E ends
        std::unique_ptr<kxfbtest::RawAttachment> other;
        FbSetEngineWaitNotice([&](FbEngineWait step) {
            told += step == FbEngineWait::Begins ? u'B' : step == FbEngineWait::Lasts ? u'L' : u'E';
            if (told.count(u'L') == 2 && other)
                other->detach();
        });
        const auto unset = qScopeGuard([] { FbSetEngineWaitNotice({}); });
        FbConnection here;
        here.attachLocal(path);
        here.detach();
        QCOMPARE(told, QString());

        here.attachLocal(path);
        other = std::make_unique<kxfbtest::RawAttachment>(path);
        QVERIFY2(other->attached(), qPrintable(other->error()));
        other->detachLateAfter(120000);
        here.detach();
        QVERIFY2(!other->detachedLate(), qPrintable(told));
        // the engine may take a moment more after the detach
        QVERIFY2(QRegularExpression(QStringLiteral("^BL{2,}E$")).match(told).hasMatch(), qPrintable(told));
    }

    // The lock lives on the open file, not on the process that took it: a process that inherited
    // the descriptor holds the school after the taker ended (flock(1) takes the lock and ends,
    // "sleep" keeps it). The refusal names the process that has it, not the one /proc/locks
    // still lists, which is gone.
    void theRefusalNamesTheProcessThatHasTheFileOpen()
    {
        const QString path = newSchool(QStringLiteral("geerbt"));
        QProcess holder;
        PrepareChildProcess(holder, [] { ::prctl(PR_SET_PDEATHSIG, SIGKILL); });
        holder.start(QStringLiteral("sh"),
                     {QStringLiteral("-c"), QStringLiteral("exec 7<>\"$1\"; flock -x 7; echo locked; exec sleep 600"),
                      QStringLiteral("sh"), path});
        QVERIFY(holder.waitForStarted(kLongWaitMs));
        const auto end = qScopeGuard([&holder] {
            holder.kill();
            holder.waitForFinished(kLongWaitMs);
        });
        while (!holder.canReadLine() && holder.state() == QProcess::Running)
            holder.waitForReadyRead(kLongWaitMs);
        QCOMPARE(holder.readLine().trimmed(), QByteArray("locked"));
        FbConnection here;
        try {
            here.attachLocal(path);
            QFAIL("the file was opened although another process holds its lock");
        } catch (const FbError &e) {
            QCOMPARE(e.kind(), FbErrorKind::ObjectInUse);
            QVERIFY2(e.message().contains(kHeldElsewhere), qPrintable(e.message()));
            const QString named = QStringLiteral("(„sleep“, Prozess %1 des Benutzers „%2“)")
                                      .arg(holder.processId())
                                      .arg(userName());
            QVERIFY2(e.message().contains(named), qPrintable(e.message()));
        }
        holder.kill();
        QVERIFY(holder.waitForFinished(kLongWaitMs));
        here.attachLocal(path);
    }

    // A process stopped (SIGSTOP) at any moment of its bookings keeps its file, however long it
    // stays stopped: a second process is refused at once, also after longer than any wait of the
    // engine or of the layer (the lock timeout), and the holder, continued, books on without an
    // error, every booking it reported whole in the file. The lock folder's guard of before gave
    // free a mutex that a stopped process had taken and not yet marked as its own: two processes
    // were inside the engine at once, and glibc ended one on its assertion.
    void aStoppedHolderKeepsEverythingItHolds()
    {
        const QString path = newSchool(QStringLiteral("angehalten"));
        Session holder;
        Session second;
        QString why;
        QVERIFY2(holder.start(QProcessEnvironment::systemEnvironment(), false, &why), qPrintable(why));
        QVERIFY2(second.start(QProcessEnvironment::systemEnvironment(), false, &why), qPrintable(why));
        QCOMPARE(holder.ask(QStringLiteral("attach ") + path), QStringLiteral("attached"));
        holder.send(QStringLiteral("run"));

        const int lockTimeoutMs = FbConnection().lockTimeout() * 1000;
        const quint32 seed = QRandomGenerator::global()->generate();
        QRandomGenerator random(seed);
        const QString context = QStringLiteral("seed %1").arg(seed);
        const int stops = 32;
        const pid_t pid = pid_t(holder.pid());
        QString last;
        for (int stop = 0; stop < stops; ++stop) {
            // the holder goes on: a few more bookings, then a moment within one of them
            QVERIFY2(holder.waitForBookings(1 + int(random.bounded(5)), &last),
                     qPrintable(context + u' ' + last + u' ' + holder.stderrText()));
            QThread::usleep(random.bounded(3000));
            QCOMPARE(::kill(pid, SIGSTOP), 0);
            siginfo_t info{};
            QCOMPARE(::waitid(P_PID, id_t(pid), &info, WSTOPPED | WEXITED | WNOWAIT), 0);
            QCOMPARE(info.si_code, CLD_STOPPED);
            QElapsedTimer stopped;
            stopped.start();
            // every eighth stop lasts longer than the lock timeout
            const bool longStop = stop % 8 == 7;
            for (int attempt = 0; attempt < (longStop ? 2 : 1); ++attempt) {
                if (attempt == 1)
                    QThread::msleep(ulong(qMax<qint64>(0, lockTimeoutMs + 500 - stopped.elapsed())));
                const Refusal r = parseRefusal(second.ask(QStringLiteral("attach ") + path));
                QVERIFY2(r.refused, qPrintable(context));
                QVERIFY2(r.ms < lockTimeoutMs, qPrintable(context + u' ' + QString::number(r.ms)));
                QCOMPARE(r.kind, QString::fromLatin1(FbErrorKindName(FbErrorKind::ObjectInUse)));
                QVERIFY2(r.message.contains(kHeldElsewhere) && r.message.contains(namedHolder(pid)),
                         qPrintable(context + u' ' + r.message));
            }
            if (longStop)
                QVERIFY(stopped.elapsed() > lockTimeoutMs);
            QCOMPARE(::kill(pid, SIGCONT), 0);
        }
        qint64 lastBooked = 0;
        QVERIFY2(holder.endRun(&lastBooked, &last), qPrintable(context + u' ' + last + u' ' + holder.stderrText()));
        QCOMPARE(holder.finish(), 0);
        QCOMPARE(second.finish(), 0);
        QVERIFY(lastBooked > stops);
        const Bookings b = bookingsIn(path);
        QCOMPARE(b.counter, lastBooked);
        QCOMPARE(b.rows, lastBooked);
        QCOMPARE(b.last, lastBooked);
        QCOMPARE(kxfbtest::ValidationErrors(path), QStringList());
    }

    // A process of another PID namespace (a container that shares the file system) and one of this
    // namespace are refused the same file as any two processes: the kernel lists the holder of a
    // namespace below with its number here, so this side names it; from inside, a holder outside
    // cannot be seen, and the message says so. Each goes on with its own work, the refused one on
    // a school of its own beside the holder's bookings: nothing of one is given free or changed
    // by the other. The lock folder's guard of before took a process of another namespace for
    // ended (kill() answers ESRCH) and gave its mutexes free.
    void processesOfTwoPidNamespacesLeaveEachOtherAlone_data()
    {
        QTest::addColumn<bool>("holderInside");
        QTest::newRow("holder in a PID namespace of its own") << true;
        QTest::newRow("refused process in a PID namespace of its own") << false;
    }
    void processesOfTwoPidNamespacesLeaveEachOtherAlone()
    {
        QFETCH(bool, holderInside);
        QString why;
        if (!canUnsharePids(&why))
            QSKIP(qPrintable(why));
        const QString path = newSchool(QStringLiteral("namensraum"));
        const QString own = kxfbtest::newDatabasePath(QStringLiteral("eigene"));
        // a temporary folder of the test's own: a program that starts meanwhile and removes what
        // ended runs left (base/leftovers.h) cannot tell a run of another namespace from an ended one
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("TMPDIR"), folder(QStringLiteral("namensraum-tmp-%1").arg(holderInside)));
        Session holder;
        Session refused;
        QVERIFY2(holder.start(env, holderInside, &why), qPrintable(why));
        QVERIFY2(refused.start(env, !holderInside, &why), qPrintable(why));
        QVERIFY(holder.lockDir() != refused.lockDir());
        QCOMPARE(holder.ask(QStringLiteral("attach ") + path), QStringLiteral("attached"));
        holder.send(QStringLiteral("run"));
        QString last;
        QVERIFY2(holder.waitForBookings(1, &last), qPrintable(last + holder.stderrText()));

        const Refusal r = parseRefusal(refused.ask(QStringLiteral("attach ") + path));
        QVERIFY(r.refused);
        QCOMPARE(r.kind, QString::fromLatin1(FbErrorKindName(FbErrorKind::ObjectInUse)));
        if (holderInside) {
            QVERIFY2(r.message.contains(kHeldElsewhere) && r.message.contains(namedHolder(holder.pid())),
                     qPrintable(r.message));
        } else {
            QVERIFY2(r.message.contains(kUnseenHolder), qPrintable(r.message));
            QVERIFY2(!r.message.contains(QLatin1String("Prozess ")), qPrintable(r.message));
        }

        // the refused process starts as the program does: it removes what ended runs left
        QCOMPARE(refused.ask(QStringLiteral("leftovers")), QStringLiteral("removed 0"));
        QCOMPARE(refused.ask(QStringLiteral("create ") + own), QStringLiteral("created"));
        QCOMPARE(refused.ask(QStringLiteral("book 300")), QStringLiteral("booked 300"));
        QVERIFY2(holder.waitForBookings(1, &last), qPrintable(last + holder.stderrText()));
        // the holder's lock folder is as it made it, with the lock table of its school
        struct stat st = {};
        QCOMPARE(::stat(QFile::encodeName(holder.lockDir()).constData(), &st), 0);
        QCOMPARE(st.st_mode & 07777, mode_t(0700));
        QVERIFY2(QFileInfo::exists(holder.lockDir() + u'/' + kxfbtest::LockFileName(path)),
                 qPrintable(QDir(holder.lockDir()).entryList(QDir::Files).join(u' ')));
        qint64 lastBooked = 0;
        QVERIFY2(holder.endRun(&lastBooked, &last), qPrintable(last + holder.stderrText()));
        QCOMPARE(refused.ask(QStringLiteral("detach")), QStringLiteral("detached"));
        QCOMPARE(holder.finish(), 0);
        QCOMPARE(refused.finish(), 0);

        const Bookings held = bookingsIn(path);
        QCOMPARE(held.counter, lastBooked);
        QCOMPARE(held.rows, lastBooked);
        QCOMPARE(held.last, lastBooked);
        const Bookings beside = bookingsIn(own);
        QCOMPARE(beside.counter, 300);
        QCOMPARE(beside.rows, 300);
        QCOMPARE(kxfbtest::ValidationErrors(path), QStringList());
        QCOMPARE(kxfbtest::ValidationErrors(own), QStringList());
    }

    // Each process keeps the engine's memory in a folder of its own in its temporary folder, which
    // only its user may enter, and removes it when it ends.
    void eachProcessHasALockFolderOfItsOwn()
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        const QString temp = folder(QStringLiteral("gemeinsames-tmp"));
        env.insert(QStringLiteral("TMPDIR"), temp);
        Session first;
        Session second;
        QString why;
        QVERIFY2(first.start(env, false, &why), qPrintable(why));
        QVERIFY2(second.start(env, false, &why), qPrintable(why));
        const QString school = kxfbtest::newDatabasePath(QStringLiteral("sperrordner"));
        QCOMPARE(first.ask(QStringLiteral("create ") + school), QStringLiteral("created"));
        QCOMPARE(second.ask(QStringLiteral("create ") + kxfbtest::newDatabasePath(QStringLiteral("sperrordner"))),
                 QStringLiteral("created"));

        QVERIFY(first.lockDir() != second.lockDir());
        for (Session *s : {&first, &second}) {
            const QFileInfo dir(s->lockDir());
            QCOMPARE(QFileInfo(dir.absolutePath()).canonicalFilePath(), QFileInfo(temp).canonicalFilePath());
            QVERIFY2(dir.fileName().startsWith(QStringLiteral("kornalis-sperren-%1-").arg(s->pid())),
                     qPrintable(dir.fileName()));
            struct stat st = {};
            QCOMPARE(::stat(QFile::encodeName(s->lockDir()).constData(), &st), 0);
            QVERIFY(S_ISDIR(st.st_mode));
            QCOMPARE(st.st_mode & 07777, mode_t(0700));
            QCOMPARE(st.st_uid, ::geteuid());
        }
        // the engine keeps the open school's lock table there, and nowhere else
        QVERIFY(QFileInfo::exists(first.lockDir() + u'/' + kxfbtest::LockFileName(school)));
        QVERIFY(!QFileInfo::exists(second.lockDir() + u'/' + kxfbtest::LockFileName(school)));

        // a process that ends without having opened anything leaves no folder either
        Session idle;
        QVERIFY2(idle.start(env, false, &why), qPrintable(why));
        QVERIFY(QFileInfo(idle.lockDir()).isDir());

        QCOMPARE(first.finish(), 0);
        QCOMPARE(second.finish(), 0);
        QCOMPARE(idle.finish(), 0);
        QVERIFY(!QFileInfo::exists(first.lockDir()));
        QVERIFY(!QFileInfo::exists(second.lockDir()));
        QVERIFY2(!QFileInfo::exists(idle.lockDir()), qPrintable(idle.lockDir()));
    }

    // A process that cannot make its lock folder (its temporary folder cannot be written) opens,
    // creates and checks no local school, and says why; a network school still opens, its engine
    // is the server's.
    void withoutALockFolderOnlyNetworkSchoolsOpen_data()
    {
        QTest::addColumn<QString>("command");
        QTest::addColumn<QString>("answer"); // empty: refused with the lock folder's message
        QTest::newRow("opening a school") << QStringLiteral("attach <school>") << QString();
        QTest::newRow("creating a school") << QStringLiteral("create <school>-neu") << QString();
        QTest::newRow("validating a school") << QStringLiteral("validate <school>") << QString();
        QTest::newRow("opening a network school") << QStringLiteral("remote <port> schule <password>")
                                                  << QStringLiteral("counter 0");
    }
    void withoutALockFolderOnlyNetworkSchoolsOpen()
    {
        QFETCH(QString, command);
        QFETCH(QString, answer);
        QString why;
        const QString readOnly = readOnlyFolder(&why);
        if (readOnly.isEmpty())
            QSKIP(qPrintable(why));
        const QString school = newSchool(QStringLiteral("ohne-sperrordner"));
        if (!answer.isEmpty()) {
            if (!QFileInfo(FbEngine::serverProgram()).isExecutable())
                QSKIP("The Firebird server (package firebird3.0-server) is not installed.");
            const QString failed = startServer(school);
            QVERIFY2(failed.isEmpty(), qPrintable(failed));
        }
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("TMPDIR"), readOnly);
        Session process;
        QVERIFY2(process.start(env, false, &why), qPrintable(why));
        QCOMPARE(process.lockDir(), QString());
        const QString reply = process.ask(command.replace(QLatin1String("<school>"), school)
                                              .replace(QLatin1String("<port>"), QString::number(m_serverPort))
                                              .replace(QLatin1String("<password>"), m_serverPassword));
        if (!answer.isEmpty()) {
            QCOMPARE(reply, answer);
        } else {
            const Refusal r = parseRefusal(reply);
            QVERIFY2(r.refused, qPrintable(reply));
            QCOMPARE(r.kind, QString::fromLatin1(FbErrorKindName(FbErrorKind::IoError)));
            QVERIFY2(r.message.startsWith(QStringLiteral("Der Sperrordner der Datenbank-Engine kann im Ordner für "
                                                         "temporäre Dateien (%1) nicht angelegt werden")
                                              .arg(readOnly)),
                     qPrintable(r.message));
            QVERIFY2(r.message.contains(QLatin1String("Schulen im Netzwerk sind davon nicht betroffen")),
                     qPrintable(r.message));
        }
        QCOMPARE(process.finish(), 0);
        QVERIFY(!QFileInfo::exists(school + QStringLiteral("-neu")));
    }
};

int main(int argc, char **argv)
{
    if (argc >= 2 && qstrcmp(argv[1], "--fb-session") == 0)
        return sessionMain(argc, argv);
    QCoreApplication app(argc, argv);
    TestFbShared test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_fbshared.moc"
