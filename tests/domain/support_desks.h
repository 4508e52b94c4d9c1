#pragma once
// Several desks on one school: each desk is a child process (the test binary started again
// with "--desk") that opens the school through the data module, as the program does, locally
// or through a Firebird server, and runs the data module's routines one command at a time.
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
// A "Datenfehler" message shown meanwhile is appended: "0 | Datenfehler: <text>".

#include <QtCore/QDate>
#include <QtCore/QProcess>
#include <QtCore/QString>

#include <functional>
#include <memory>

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
int DeskMain(int argc, char **argv);
// Commands of a test's own (set in main() before DeskMain): called for a command the list
// above does not know, with the whole line; its answer is the desk's answer.
void SetExtraDeskCommands(std::function<QString(const QString &line)> handler);

class Desk;

// The school two desks race on: opened by the test's own data module (local, with lending
// parameters whose booking period starts at kPeriodStart) and served by a Firebird server on
// 127.0.0.1 as well.
class RaceSchool
{
public:
    RaceSchool();
    ~RaceSchool();
    RaceSchool(const RaceSchool &) = delete;
    RaceSchool &operator=(const RaceSchool &) = delete;

    // In initTestCase: false when the school could not be opened. A server that did not start
    // leaves serverError() set; the rows through the server fail with it.
    bool open(const QString &school, const QString &alias, const QString &sysdbaPassword);
    QString serverError() const { return m_serverError; }
    // Where a desk opens the school.
    DeskTarget target(bool remote) const;
    // Starts two desks on the school, both local or both through the server.
    bool startDesks(bool remote, Desk &a, Desk &b, QString *error) const;
    // In cleanupTestCase: closes the school, stops the server and validates the database file;
    // the validation's report, which names no error when the file is sound.
    QString close();

private:
    struct Private;
    std::unique_ptr<Private> d;
    QString m_serverError;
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
    void send(const QString &command);
    // The answer to the last command (empty after a timeout or when the desk ended).
    QString answer();
    // Ends the desk; false with its output when it did not end cleanly.
    bool finish(QString *error);

private:
    QString readLine(int timeoutMs);
    QProcess m_process;
};

} // namespace kxdesktest
