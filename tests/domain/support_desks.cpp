/*
 * Runs both sides of the desk tests. A desk is a child process running DeskMain: it opens the
 * school, prints "ready", then reads one command per stdin line and writes one answer line per
 * command to stdout. RaceSchool keeps the test's own school: it creates the school locally, hands
 * the file to a test Firebird server and reopens it through that server. Desk drives one child
 * process through QProcess, sending commands and reading the answers. Both sides share the global
 * data module dmData and the LendingParams pointer, which each side creates when it opens the
 * school and deletes when it closes it.
 */
#include "support_desks.h"

#include "base/childprocess.h"
#include "domain/data.h"
#include "domain/lending/bulkbookings.h"
#include "domain/lending/lendingbookings.h"
#include "domain/serverlogin.h"
#include "domain/qvkornalis.h"
#include "domain/qvprog.h"
#include "support_dm.h"
#include "support_fb.h"
#include "support_prompts.h"

#include "firebird/fbconnection.h"
#include "firebird/fberror.h"
#include "firebird/fbservices.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QElapsedTimer>

#include <cstdio>
#include <signal.h>
#include <sys/resource.h>
#include <iostream>
#include <string>

namespace kxdesktest {

namespace {
// argv[1] marks a desk start; launch passes it first, followed by the four values DeskMain reads.
const char *kDeskArg = "--desk";
// Empty unless SetDeskCommands ran; runCommand asks it only about commands it does not handle
// itself.
std::function<QString(const QString &)> g_commands;

// The first word of the line picks the routine and the second is read as the id; a missing or
// non-numeric id becomes 0.
QString runCommand(kxtest::RecordingPrompts &log, const QString &line)
{
    const QString op = line.section(u' ', 0, 0);
    const int id = line.section(u' ', 1, 1).toInt();
    // Counts the prompts shown so far, so the loop at the end looks only at messages shown while
    // this command ran.
    const qsizetype before = log.shown().size();
    QString result;
    if (op == QLatin1String("S")) {
        log.choose(1); // "Buchung stornieren"
        result = dmData->StornoBuchung(id) ? QStringLiteral("1") : QStringLiteral("0");
    } else if (op == QLatin1String("D")) {
        log.choose(1); // "Buchung löschen"
        result = dmData->DeleteBuchung(id) ? QStringLiteral("1") : QStringLiteral("0");
    } else if (op == QLatin1String("R") || op == QLatin1String("C")) {
        // "R" and "C" differ only in the last argument, which is true for "C"; the date and the
        // "S" are the same for both.
        result = QString::number(
            dmData->LMAusmustern(id, QDate(2025, 6, 30), QStringLiteral("S"), op == QLatin1String("C")));
    } else if (op == QLatin1String("L")) {
        const int pupil = line.section(u' ', 2, 2).toInt();
        result = QString::number(
            int(TQVLendingBookings(dmData->DataBase()).Lend(id, pupil, QDate(2025, 8, 18)).outcome));
    } else if (op == QLatin1String("G")) {
        result = QString::number(int(TQVLendingBookings(dmData->DataBase())
                                         .Return(id, QDate(2026, 6, 26), QStringLiteral("B"))
                                         .outcome));
    } else if (op == QLatin1String("B")) {
        // "B <title> <from> <to>": the available copies of the title in the range
        result = QString::number(dmData->LMTitelExemplareAusmustern(
            id, QStringLiteral("S"), line.section(u' ', 2, 2).toInt(), line.section(u' ', 3, 3).toInt()));
    } else if (op == QLatin1String("Q")) {
        TQVQuickLendingFilter f;
        f.titleID = id;
        f.klasse = line.section(u' ', 2, 2);
        f.participantsOnly = false;
        const TQVQuickLendingSelection sel = QuickLendingSelection(dmData->DataBase(), f);
        TQVBulkOptions options;
        // Flushed after each booking so the parent's waitForErrorLines sees each line while
        // BulkLend is still running.
        options.booked = [](const BookingResult &r) {
            std::fprintf(stderr, "booked %d\n", r.copyID);
            std::fflush(stderr);
        };
        const TQVBulkOutcome out =
            BulkLend(dmData->DataBase(), sel.pupils, sel.copies, QDate(2025, 8, 18), QDate(), options);
        // For example, three bookings with nothing skipped and copies left give "3 3 0 0".
        result = QStringLiteral("%1 %2 %3 %4")
                     .arg(out.booked)
                     .arg(out.copiesTaken)
                     .arg(out.problems.size())
                     .arg(out.outOfCopies ? 1 : 0);
        if (out.error)
            result += QStringLiteral(" | ") + out.error->message();
    } else {
        // A null result, whether from the handler or because there is none, becomes "? " plus the
        // line, e.g. "X 5" -> "? X 5". An empty but non-null result passes through as an empty
        // answer.
        result = g_commands ? g_commands(line) : QString();
        if (result.isNull())
            result = QStringLiteral("? ") + line;
    }
    for (qsizetype i = before; i < log.shown().size(); ++i) {
        const kxtest::Shown &s = log.shown().at(i);
        if (s.heading == QLatin1String("Datenfehler"))
            result += QStringLiteral(" | Datenfehler: ") + s.text + u' ' + s.detail;
    }
    return result;
}

} // namespace

void SetDeskCommands(std::function<QString(const QString &line)> handler)
{
    g_commands = std::move(handler);
}

bool IsDeskCall(int argc, char **argv)
{
    // Six arguments: the program, "--desk", data folder, school, port and password.
    return argc >= 6 && qstrcmp(argv[1], kDeskArg) == 0;
}

// argv: --desk <data folder> <school or alias> <port> <password>
int DeskMain(int argc, char **argv)
{
    // a desk a test ends as a crash would writes no core file
    const rlimit noCore{0, 0};
    ::setrlimit(RLIMIT_CORE, &noCore);
    QCoreApplication app(argc, argv);
    const QString dataDir = QString::fromLocal8Bit(argv[2]);
    const QString school = QString::fromLocal8Bit(argv[3]);
    const int port = QByteArray(argv[4]).toInt();
    const QString password = QString::fromLocal8Bit(argv[5]);

    kxdmtest::Globals globals;
    if (!globals.isValid()) {
        std::printf("failed: no folders\n");
        return 2;
    }
    LendingParams = new TQVKornalis();
    LendingParams->LMABeginn = kPeriodStart;
    ProgEnv->FDataDir = dataDir;
    bool opened = false;
    {
        kxtest::RecordingPrompts log;
        // The log is scoped to the opening, so a failure reports only the prompts shown while
        // opening, joined onto one line.
        opened = port > 0 ? kxdmtest::Globals::openThroughServer(school, port, password) : kxdmtest::Globals::openLocal(school);
        if (!opened) {
            std::printf("failed: %s\n", qPrintable(log.dump().replace(u'\n', u' ')));
            std::fflush(stdout);
            return 2;
        }
    }
    // Desk::start waits for exactly this line. stdout is a pipe here, so without the flush the
    // line could stay in the buffer.
    std::printf("ready\n");
    std::fflush(stdout);

    kxtest::RecordingPrompts log;
    std::string line;
    // The loop ends on "end" or when stdin is closed.
    while (std::getline(std::cin, line)) {
        const QString command = QString::fromStdString(line).trimmed();
        if (command == QLatin1String("end"))
            break;
        // Newlines are replaced so that each answer stays one line, since the parent reads one
        // line per command.
        const QString result = runCommand(log, command).replace(u'\n', u' ');
        std::printf("%s\n", result.toUtf8().constData());
        std::fflush(stdout);
    }
    dmData->DBClose();
    delete LendingParams;
    LendingParams = nullptr;
    return 0;
}

RaceSchool::RaceSchool(const QString &school, const QString &alias, const QString &serverPassword)
    : m_school(school), m_alias(alias), m_password(serverPassword)
{
}

RaceSchool::~RaceSchool()
{
    // m_globals is set first in open(), so close() also runs after an open() that failed later on.
    if (m_globals)
        close();
}

bool RaceSchool::open()
{
    m_globals = std::make_unique<kxdmtest::Globals>();
    if (!m_globals->isValid()) {
        m_error = QStringLiteral("no temporary folders");
        return false;
    }
    LendingParams = new TQVKornalis();
    LendingParams->LMABeginn = kPeriodStart;
    {
        kxtest::RecordingPrompts log;
        if (!kxdmtest::Globals::openLocal(m_school)) {
            m_error = QStringLiteral("the school was not made: ") + log.dump();
            return false;
        }
    }
    // The file is released before the server starts, because only one process may have it open.
    dmData->DBClose();
    m_server = std::make_unique<kxdmtest::Server>();
    QString error;
    if (!m_server->start(m_alias, TdmData::DatabaseFile(m_globals->schoolDir(m_school)), m_password,
                         &error)) {
        m_error = QStringLiteral("Firebird server: ") + error;
        return false;
    }
    return openServed();
}

bool RaceSchool::openServed()
{
    kxtest::RecordingPrompts log;
    if (!kxdmtest::Globals::openThroughServer(m_alias, m_server->port(), m_password)) {
        m_error = QStringLiteral("the school did not open through the server: ") + log.dump();
        return false;
    }
    return true;
}

// Needs a successful open(): m_globals and m_server are dereferenced even when remote is false. A
// port of 0 makes the desk open the school locally.
DeskTarget RaceSchool::target(bool remote) const
{
    DeskTarget t;
    t.dataDir = m_globals->dataDir();
    t.school = remote ? m_alias : m_school;
    t.port = remote ? m_server->port() : 0;
    t.password = m_password;
    return t;
}

void RaceSchool::leave()
{
    dmData->DBClose();
}

bool RaceSchool::enter()
{
    // The local connection lives only inside the try block, so the file is free again before
    // openServed attaches through the server.
    try {
        kx::db::FbConnection prepare;
        prepare.attachLocal(TdmData::DatabaseFile(m_globals->schoolDir(m_school)));
    } catch (const kx::db::FbError &e) {
        m_error = QStringLiteral("the school did not open locally: ") + e.message();
        return false;
    }
    return openServed();
}

QString RaceSchool::close()
{
    if (!m_globals)
        return QString();
    // The order matters: close the database, stop the server, then validate the file once nothing
    // holds it any more, then free the globals.
    dmData->DBClose();
    if (m_server)
        m_server->stop();
    m_server.reset();
    // every committed change of the desks left a sound database
    const QString errors =
        kxfbtest::ValidationErrors(TdmData::DatabaseFile(m_globals->schoolDir(m_school))).join(u'\n');
    delete LendingParams;
    LendingParams = nullptr;
    m_globals.reset();
    return errors;
}

Desk::~Desk()
{
    // Kills a desk that is still running at destruction and waits at most 5 s for it to end.
    if (m_process.state() != QProcess::NotRunning) {
        m_process.kill();
        m_process.waitForFinished(5000);
    }
}

bool Desk::launch(const DeskTarget &target, QString *error)
{
    // Separate channels keep answers on stdout and the "booked" progress lines on stderr, so the
    // two never mix.
    m_process.setProcessChannelMode(QProcess::SeparateChannels);
    PrepareChildProcess(m_process);
    m_process.start(QCoreApplication::applicationFilePath(),
                    {QString::fromLatin1(kDeskArg), target.dataDir, target.school, QString::number(target.port),
                     target.password});
    if (!m_process.waitForStarted(10000)) {
        *error = m_process.errorString();
        return false;
    }
    return true;
}

bool Desk::start(const DeskTarget &target, QString *error)
{
    if (!launch(target, error))
        return false;
    // Anything other than "ready" (e.g. a "failed: ..." line, or empty after a crash) is reported
    // together with the desk's stderr.
    const QString first = readLine(60000);
    if (first != QLatin1String("ready")) {
        *error = QStringLiteral("desk did not open the school: ") + first +
                 QString::fromLocal8Bit(m_process.readAllStandardError());
        return false;
    }
    return true;
}

void Desk::send(const QString &command)
{
    m_process.write(command.toUtf8() + '\n');
    m_process.waitForBytesWritten(10000);
}

QString Desk::answer()
{
    return readLine(60000);
}

// Polls in 100 ms steps. If the desk has ended or the timeout passes, it returns whatever partial
// output is there, possibly empty, instead of a full line.
QString Desk::readLine(int timeoutMs)
{
    QElapsedTimer t;
    t.start();
    while (!m_process.canReadLine()) {
        if (m_process.state() == QProcess::NotRunning || t.elapsed() > timeoutMs)
            return QString::fromUtf8(m_process.readAllStandardOutput()).trimmed();
        m_process.waitForReadyRead(100);
    }
    return QString::fromUtf8(m_process.readLine()).trimmed();
}

bool Desk::finish(QString *error)
{
    send(QStringLiteral("end"));
    // Closing the write channel also gives the desk end-of-file, in case it never reads "end".
    m_process.closeWriteChannel();
    // Fails on a timeout, a crash or a non-zero exit code, such as DeskMain's 2.
    if (!m_process.waitForFinished(60000) || m_process.exitStatus() != QProcess::NormalExit ||
        m_process.exitCode() != 0) {
        *error = QString::fromLocal8Bit(m_process.readAllStandardError());
        return false;
    }
    return true;
}

bool Desk::waitForErrorLines(const QString &prefix, int count, int timeoutMs)
{
    QElapsedTimer t;
    t.start();
    // Prefixing both the pattern and the buffer with '\n' counts only matches at line starts, the
    // first line included. For example, "booked 4\nbooked 7\n" with the prefix "booked" counts 2.
    // m_stderr keeps growing across calls, so the counts are cumulative.
    const QByteArray wanted = '\n' + prefix.toUtf8();
    for (;;) {
        m_stderr += m_process.readAllStandardError();
        if (('\n' + m_stderr).count(wanted) >= count)
            return true;
        if (m_process.state() == QProcess::NotRunning || t.elapsed() > timeoutMs)
            return false;
        m_process.waitForReadyRead(50);
    }
}

void Desk::kill(int signal)
{
    // SIGKILL, or a process with no id, goes through QProcess; any other signal is sent directly
    // to the process id.
    if (signal == SIGKILL || m_process.processId() <= 0)
        m_process.kill();
    else
        ::kill(pid_t(m_process.processId()), signal);
    // Until the process is gone and reaped: the engine takes a killed desk's locks over only
    // once its process no longer exists, and a process not reaped yet still does.
    m_process.waitForFinished(-1);
}

} // namespace kxdesktest
