#pragma once
// Shared bits of the benchmarks that run beside a raw floor: peak memory of the process,
// scale factors from the command line, medians, the school record of the prints.

#include "reports/reportsources.h"

#include <QtCore/QByteArray>
#include <QtCore/QElapsedTimer>
#include <QtCore/QList>
#include <QtCore/QString>

#include <memory>

#include <vector>

class TQVAppContext;
namespace kx::db {
class FbConnection;
}

namespace kxbench {

// Returns freed heap memory to the system and resets the peak resident memory of the process
// (VmHWM) to the current one, so that the next reading is the peak of what runs in between. False where the
// kernel does not allow it.
bool ResetPeakMemory();
// The peak resident memory since the start or the last reset, in KiB.
long PeakMemoryKb();
// The resident memory now, in KiB.
long CurrentMemoryKb();

// "--factors 0.25,1,4": the sizes the benchmark runs at; without (or with no valid factor) the
// benchmark's own default, else 0.25, 0.5, 1, 2, 4.
QList<double> FactorsFromArgs(int argc, char **argv, const QList<double> &byDefault = {0.25, 0.5, 1, 2, 4});
// Points HOME, the XDG folders and (unless KX_FIREBIRD_ROOT is set) the engine root into the
// folder, so that a run touches nothing of the user's, and configures the engine there.
void UseTemporaryHome(const QString &folder);
// The value after a flag ("--repeat 3"), or the fallback.
QByteArray ArgValue(int argc, char **argv, const char *flag, const QByteArray &fallback = QByteArray());

double Median(std::vector<double> values);

// Sends Qt's messages to stderr, leaving out debug lines and the platform plugin's notes.
void InstallQuietMessageHandler();
// Opens the school `alias` through the Firebird server on 127.0.0.1:port as SYSDBA with the
// data module (DBOpen), as a workstation of the school network does; false with what the opening
// said.
bool OpenThroughServer(int port, const QString &alias, const QString &password, QString *error);
// Milliseconds since the timer started.
double MsSince(const QElapsedTimer &timer);
// The program started as "kornalis" starts (no administrator prompt) with its data folder
// (created); null with a message on stderr when it did not start.
std::unique_ptr<TQVAppContext> StartProgram(const QString &dataDir);

// A class of the lending benchmarks: the first `pupils` pupils of grade 9 made the class `name`
// (registered for lending) and a new title with `copies` copies on the shelf.
struct BenchClass
{
    QList<int> pupils;
    int title = -1;
    QList<int> copies;
};
BenchClass MakeClassWithTitle(kx::db::FbConnection &db, const QString &name, int pupils = 30, int copies = 40);

// The school record of the benchmarks' prints: a name and an address, placeholders left as
// they are.
class PrintSchool : public IReportSchoolRecord
{
public:
    QString GetFieldText(const QString &, const QString &oldText, const QString &) override { return oldText; }
    TQVReportSchoolFields Fields() const override;
};

// Processor time of the whole process so far, in milliseconds. Less disturbed by other work
// on a shared machine than the wall clock, so the ratios are taken from it.
double CpuMs();

// Times of named steps at several scale factors, printed as a table: each time with its growth
// from the scale before, and the time at the largest scale against the time at 1 (or at the
// smallest scale where 1 was not run). A floor row (the raw statement of the same work) may be
// named for a step; its ratio to the floor is printed beside it.
class ScaleTable
{
public:
    void add(const QString &step, double factor, double ms);
    // `floorStep` is the step whose times are the raw floor of `step`.
    void setFloor(const QString &step, const QString &floorStep);
    void print() const;

private:
    struct Cell {
        double factor;
        double ms;
    };
    QList<QString> m_steps;
    QList<QList<Cell>> m_cells;
    QList<QPair<QString, QString>> m_floors;
};

} // namespace kxbench
