#pragma once
// Several desks on one school: each desk is a child process (the test binary started again
// with "--desk") that opens the school through the data module, as the program does, through a
// Firebird server (or locally, when it is the only one), and runs the data module's routines one
// command at a time.
// The test sends the same round to every desk and waits for all answers before the next
// round, so the desks meet on the same rows again and again.
//
// Commands (one line each, the answer is one line):
//   "S <booking>"  StornoBuchung, answering its question      -> "1" / "0"
//   "D <booking>"  DeleteBuchung, answering its question      -> "1" / "0"
//   "R <copy>"     LMAusmustern without replacement claim      -> the result code
//   "C <copy>"     LMAusmustern with replacement claim         -> the result code
//   "L <copy> <pupil>"  lending booking (TQVLendingBookings)   -> the BookingOutcome number
//   "G <copy>"     return booking with condition "B"           -> the BookingOutcome number
//   "B <title> <from> <to>"  LMTitelExemplareAusmustern        -> the number retired, -1
//   "Q <title> <class>"  quick lending of the title to the class (QuickLendingSelection and
//                  BulkLend, every participant), writing "booked <copy>" to stderr after each
//                  booking -> "<booked> <copies skipped> <pupils skipped> <out of copies 0/1>"
// A "Datenfehler" message shown meanwhile is appended: "0 | Datenfehler: <text>".

#include <QtCore/QDate>
#include <QtCore/QProcess>
#include <QtCore/QString>

#include <csignal>
#include <functional>
#include <memory>

namespace kxdmtest {
class Globals;
class Server;
} // namespace kxdmtest

namespace kxdesktest {

// The start of the booking period every desk and the test use.
inline const QDate kPeriodStart(2024, 8, 1);

struct DeskTarget
{
    QString dataDir; // local: the data folder of the school
    QString school;  // local: the school's folder name; remote: the server's alias
    int port = 0;    // > 0: open through the server on 127.0.0.1 with SYSDBA
    QString password;
};

// In main(): true when the binary was started as a desk; then return DeskMain(argc, argv).
bool IsDeskCall(int argc, char **argv);
// Commands of a test's own, set in main() before DeskMain: the handler answers every command
// line the desk does not know (a null text: unknown).
void SetDeskCommands(std::function<QString(const QString &line)> handler);
int DeskMain(int argc, char **argv);

// The school the desks meet on: created by the test's data module as a local school (with the
// test's lending parameters), then served by a Firebird server of the test on 127.0.0.1 and
// opened by the test's data module through it as a network school (SYSDBA), as a desk opens it:
// the test sets its rows up and checks them through the server. A school file is open in one
// process at a time; while the server has it, no process opens it locally, the test's neither.
class RaceSchool
{
public:
    RaceSchool(const QString &school, const QString &alias, const QString &serverPassword);
    ~RaceSchool();
    RaceSchool(const RaceSchool &) = delete;
    RaceSchool &operator=(const RaceSchool &) = delete;

    // Creates the school, starts the server and opens the school through it; false with the
    // reason in error() when one of them failed.
    bool open();
    QString error() const { return m_error; }
    // Where a desk opens the school: through the server, or locally (only while nothing else has
    // it open: after leave(), and one desk at a time).
    DeskTarget target(bool remote) const;
    // The test's data module closes the school: the server lets the file go, so that a desk can
    // open it locally.
    void leave();
    // The test's data module opens the school through the server again. First this process opens
    // it locally for a moment, as the network-share tool does before it serves a school: that
    // opening cleans up what a killed local desk left. False with the reason in error().
    bool enter();
    // Closes the school and stops the server; the database's validation report when it names an
    // error, else empty.
    QString close();

private:
    bool openServed();
    QString m_school, m_alias, m_password, m_error;
    std::unique_ptr<kxdmtest::Globals> m_globals;
    std::unique_ptr<kxdmtest::Server> m_server;
};

class Desk
{
public:
    Desk() = default;
    ~Desk();
    Desk(const Desk &) = delete;
    Desk &operator=(const Desk &) = delete;

    // Starts the desk and waits until it has opened the school. False with the reason.
    bool start(const DeskTarget &target, QString *error);
    // Starts the desk without waiting: it is opening the school when this returns. False with
    // the reason when the process did not start.
    bool launch(const DeskTarget &target, QString *error);
    void send(const QString &command);
    // The process's id (0 when it does not run).
    qint64 processId() const { return m_process.processId(); }
    // The answer to the last command (empty after a timeout or when the desk ended).
    QString answer();
    // Ends the desk; false with its output when it did not end cleanly.
    bool finish(QString *error);
    // Waits until the desk has written `count` lines beginning with `prefix` to stderr.
    bool waitForErrorLines(const QString &prefix, int count, int timeoutMs);
    // Ends the desk at once, whatever it is doing: killed (SIGKILL), or as a crash ends it
    // (SIGABRT, SIGSEGV: no handler of the desk runs).
    void kill(int signal = SIGKILL);

private:
    QString readLine(int timeoutMs);
    QProcess m_process;
    QByteArray m_stderr;
};

} // namespace kxdesktest
