// What one booking at the desks costs on a large generated school (2,000 pupils, 3,000 titles,
// 60,000 copies, 300,000 lending-log rows): 1,000 lendings and 1,000 returns, each through the
// booking class (TQVLendingBookings), through the desks' rules (TQVAusleiheDesk: copy field,
// lookup, booking, the refresh of the open tables and the reload of the pupil's list;
// TQVRueckgabeDesk: lookup, booking and refresh), and as the floor the same three statements
// typed by hand in one transaction each (log row, copy, title counter +1). The three take
// turns, booking by booking, so that they meet the same load of a shared machine. Median per
// booking, once with the embedded engine and once through a local Firebird server. The school
// is opened as the program opens it (TdmData::DBOpen: the copy, title and pupil tables open, so
// that the desks refresh their booked rows) and has forced writes on, as the program's. Beside
// each line: the statements prepared per booking.
//
// With "async" the school runs without forced writes: the figures then show what the
// statements cost beside the disk's synchronous write, which dominates on a busy machine.
//
//     cmake --build build/default --target bench_desks && build/default/bench/bench_desks [count] [async]

#include "benchsupport.h"
#include "firebird/fbconnection.h"
#include "firebird/fbengine.h"
#include "firebird/fbquery.h"
#include "firebird/fbtransaction.h"
#include "firebird/schoolcreate.h"
#include "domain/lending/lendingbookings.h"
#include "domain/qvkornalis.h"
#include "ui/qvmessages.h"
#include "domain/workconnection.h"
#include "lending/ausleihedesk.h"
#include "lending/rueckgabedesk.h"
#include "schoolgenerator.h"
#include "support_dm.h"
#include "domain/data.h"
#include "domain/qvprog.h"
#include "domain/serverlogin.h"
#include "support_prompts.h"

#include <QtCore/QElapsedTimer>
#include <QtCore/QHash>
#include <QtCore/QStandardPaths>
#include <QtCore/QTemporaryDir>
#include <QtWidgets/QApplication>

#include <cstdio>
#include <functional>
#include <vector>

using namespace kx::db;

namespace {

const QDate kDate(2026, 9, 7);

double msSince(const QElapsedTimer &t)
{
    return double(t.nsecsElapsed()) / 1.0e6;
}

// Available copies (one per title as far as they go, so that titles are not all the same) and
// pupils to lend them to.
struct Work
{
    QList<int> copies;
    QList<int> pupils;
};

Work pickWork(FbConnection &db, int count)
{
    Work w;
    FbQuery c(db, QStringLiteral("SELECT FIRST :n ID FROM Bestand WHERE Status='V' ORDER BY ID"));
    c.setParam(QStringLiteral("n"), count);
    c.open();
    for (; !c.eof(); c.next())
        w.copies << c.field(0).asInt();
    FbQuery p(db, QStringLiteral("SELECT ID FROM Benutzer WHERE Klasse IS DISTINCT FROM '<AB>' ORDER BY ID"));
    p.open();
    for (; !p.eof(); p.next())
        w.pupils << p.field(0).asInt();
    return w;
}

// Statements the engine prepared on the connection so far.
FbConnection *g_db = nullptr;
qint64 prepares()
{
    return g_db ? g_db->statementCacheStats().prepares : 0;
}

// Times one booking and counts the statements it prepared.
class Measure
{
public:
    Measure() : m_prepares(prepares()) { m_t.start(); }
    void into(std::vector<double> &times, qint64 &prepared)
    {
        times.push_back(msSince(m_t));
        prepared += prepares() - m_prepares;
    }

private:
    QElapsedTimer m_t;
    qint64 m_prepares;
};

struct Figures
{
    std::vector<double> lend, back;
    qint64 lendPrepares = 0, backPrepares = 0;
    int failed = 0;
    double lendMs() const { return kxbench::Median(lend); }
    double backMs() const { return kxbench::Median(back); }
};

// The three ways of booking, one booking each per call, so that they run interleaved and meet
// the same load of a shared machine.
class BookingClass
{
public:
    explicit BookingClass(FbConnection &db) : m_b(db) {}
    void lend(int copy, int pupil, Figures &f)
    {
        Measure m;
        f.failed += m_b.Lend(copy, pupil, kDate).booked() ? 0 : 1;
        m.into(f.lend, f.lendPrepares);
    }
    void back(int copy, Figures &f)
    {
        Measure m;
        f.failed += m_b.Return(copy, kDate.addDays(300), QStringLiteral("B")).booked() ? 0 : 1;
        m.into(f.back, f.backPrepares);
    }

private:
    TQVLendingBookings m_b;
};

// Every message a desk shows is a booking that failed; sounds play nowhere.
class CountingPrompts : public kxtest::RecordingPrompts
{
public:
    explicit CountingPrompts(Figures &f) : m_f(f) {}
    void Message(const QString &, const QString &, const QString &, const QString &, const QString &) override
    {
        ++m_f.failed;
    }
    void Sound(const QString &) override {}

private:
    Figures &m_f;
};

// The desk's booking in its steps.
struct Steps
{
    std::vector<double> lookup, book;
    int failed = 0;
};

class DeskRules
{
public:
    explicit DeskRules(Figures &f) : m_prompts(f)
    {
        for (TQVAusleiheDesk *a : {&m_a, &m_sa})
            a->open(-1);
        for (TQVRueckgabeDesk *r : {&m_r, &m_sr}) {
            r->open(-1);
            r->eZustand = QStringLiteral("B=Brauchbar");
        }
    }
    // Ten copies per pupil, as at the start of a school year; the pupil is loaded outside the
    // timing.
    void lend(int i, int copy, int pupil, Figures &f)
    {
        if (i % 10 == 0) {
            m_a.edBenutzerNr = QString::number(pupil);
            m_a.pupilEnter();
        }
        Measure m;
        m_a.copyKey();
        m_a.edBuchNr = LendingParams->LMIDToBarcodeStr(copy);
        m_a.copyEnter();
        m.into(f.lend, f.lendPrepares);
        f.failed += m_a.lastBooking.booked() ? 0 : 1;
    }
    // The same in its steps (the scanned label read as its number): the copy's lookup, then
    // the booking with the reads of the open tables' rows and of the pupil's list.
    // A desk of its own, lending to other pupils.
    void lendSteps(int i, int copy, int pupil, Steps &s)
    {
        if (i % 10 == 0) {
            m_sa.edBenutzerNr = QString::number(pupil);
            m_sa.pupilEnter();
        }
        m_sa.copyKey();
        m_sa.edBuchNr = QString::number(copy);
        QElapsedTimer t;
        t.start();
        m_sa.LoadExemplar();
        s.lookup.push_back(msSince(t));
        t.restart();
        m_sa.BookAusleihe();
        s.book.push_back(msSince(t));
        s.failed += m_sa.lastBooking.booked() ? 0 : 1;
    }
    void backSteps(int copy, Steps &s)
    {
        m_sr.copyKey();
        m_sr.edBuchNr = QString::number(copy);
        QElapsedTimer t;
        t.start();
        m_sr.LoadExemplar();
        s.lookup.push_back(msSince(t));
        t.restart();
        m_sr.BookRueckgabe();
        s.book.push_back(msSince(t));
        s.failed += m_sr.lastBooking.booked() ? 0 : 1;
    }
    void back(int copy, Figures &f)
    {
        Measure m;
        m_r.copyKey();
        m_r.edBuchNr = LendingParams->LMIDToBarcodeStr(copy);
        m_r.copyEnter();
        m.into(f.back, f.backPrepares);
        f.failed += m_r.lastBooking.booked() ? 0 : 1;
    }

private:
    CountingPrompts m_prompts; // registered while the desks work
    TQVAusleiheDesk m_a, m_sa;
    TQVRueckgabeDesk m_r, m_sr;
};

// The floor: the statements of a lending and of a return by hand, one transaction each.
class RawSql
{
public:
    explicit RawSql(FbConnection &db)
        : m_db(db),
          m_log(db,
                QStringLiteral(
                    "INSERT INTO Ausleihe (Vorgang, Datum, BenutzerID, ExemplarID) VALUES (:v, :d, :b, :e)")),
          m_out(db, QStringLiteral("UPDATE Bestand SET BenutzerID=:b, Ausleihdatum=:d, Status='L', "
                                   "ANZ_Ausleihen=ANZ_Ausleihen+1 WHERE ID=:e")),
          m_in(db, QStringLiteral(
                       "UPDATE Bestand SET Ausleihdatum=NULL, GRDatum=NULL, BenutzerID=NULL, Status='V', "
                       "Zustand='B' WHERE ID=:e")),
          m_title(db, QStringLiteral("UPDATE Titel SET ANZ_Ausleihe=ANZ_Ausleihe+:n "
                                     "WHERE ID=(SELECT TitelID FROM Bestand WHERE ID=:e)"))
    {
    }
    void lend(int copy, int pupil, Figures &f)
    {
        Measure m;
        FbTransaction tx(m_db);
        m_log.setParams({{QStringLiteral("v"), QStringLiteral("A")},
                         {QStringLiteral("d"), kDate},
                         {QStringLiteral("b"), pupil},
                         {QStringLiteral("e"), copy}});
        m_log.exec();
        m_out.setParams(
            {{QStringLiteral("b"), pupil}, {QStringLiteral("d"), kDate}, {QStringLiteral("e"), copy}});
        m_out.exec();
        m_title.setParams({{QStringLiteral("n"), 1}, {QStringLiteral("e"), copy}});
        m_title.exec();
        tx.commit();
        m.into(f.lend, f.lendPrepares);
        m_holder.insert(copy, pupil);
    }
    void back(int copy, Figures &f)
    {
        Measure m;
        FbTransaction tx(m_db);
        m_in.setParams({{QStringLiteral("e"), copy}});
        m_in.exec();
        m_log.setParams({{QStringLiteral("v"), QStringLiteral("R")},
                         {QStringLiteral("d"), kDate.addDays(300)},
                         {QStringLiteral("b"), m_holder.value(copy)},
                         {QStringLiteral("e"), copy}});
        m_log.exec();
        m_title.setParams({{QStringLiteral("n"), -1}, {QStringLiteral("e"), copy}});
        m_title.exec();
        tx.commit();
        m.into(f.back, f.backPrepares);
    }

private:
    FbConnection &m_db;
    FbQuery m_log, m_out, m_in, m_title;
    QHash<int, int> m_holder;
};

// The ratios of each way of booking to the floor, for the last line.
QString g_ratios;

void print(const char *mode, const char *what, const Figures &f, const Figures &floor)
{
    const double lf = floor.lendMs(), bf = floor.backMs();
    const auto per = [](qint64 prepared, const std::vector<double> &times) {
        return times.empty() ? 0.0 : double(prepared) / double(times.size());
    };
    std::printf("%-10s %-24s lend %7.2f ms (%4.2fx)   return %7.2f ms (%4.2fx)   prepared %4.1f / %4.1f%s\n",
                mode, what, f.lendMs(), lf > 0 ? f.lendMs() / lf : 0.0, f.backMs(), bf > 0 ? f.backMs() / bf : 0.0,
                per(f.lendPrepares, f.lend), per(f.backPrepares, f.back),
                f.failed ? qPrintable(QStringLiteral("   %1 FAILED").arg(f.failed)) : "");
    std::fflush(stdout);
}

void runAll(const char *mode, int count)
{
    FbConnection &db = dmData->DataBase();
    g_db = &db;
    // four sets of copies, one per way of booking and one for the desk's steps, booked in turns
    const Work w = pickWork(db, 4 * count);
    if (w.copies.size() < 4 * count || w.pupils.isEmpty()) {
        std::printf("%s: not enough available copies\n", mode);
        return;
    }
    Figures floor, bookings, desks;
    RawSql raw(db);
    BookingClass cls(db);
    DeskRules rules(desks);
    Steps lendSteps, backSteps;
    for (int i = 0; i < count; ++i) {
        const int pupil = w.pupils[(i / 10) % w.pupils.size()];
        raw.lend(w.copies[4 * i], pupil, floor);
        cls.lend(w.copies[4 * i + 1], pupil, bookings);
        rules.lend(i, w.copies[4 * i + 2], pupil, desks);
        rules.lendSteps(i, w.copies[4 * i + 3], w.pupils[(i / 10 + 100) % w.pupils.size()], lendSteps);
    }
    for (int i = 0; i < count; ++i) {
        raw.back(w.copies[4 * i], floor);
        cls.back(w.copies[4 * i + 1], bookings);
        rules.back(w.copies[4 * i + 2], desks);
        rules.backSteps(w.copies[4 * i + 3], backSteps);
    }
    print(mode, "raw SQL (floor)", floor, floor);
    print(mode, "booking class", bookings, floor);
    print(mode, "desk rules", desks, floor);
    g_ratios += QStringLiteral(" %1: class %2 / %3, desk %4 / %5;")
                    .arg(QLatin1String(mode))
                    .arg(bookings.lendMs() / std::max(0.001, floor.lendMs()), 0, 'f', 2)
                    .arg(bookings.backMs() / std::max(0.001, floor.backMs()), 0, 'f', 2)
                    .arg(desks.lendMs() / std::max(0.001, floor.lendMs()), 0, 'f', 2)
                    .arg(desks.backMs() / std::max(0.001, floor.backMs()), 0, 'f', 2);
    std::printf("%-10s %-24s lend %7.2f + %.2f ms        return %7.2f + %.2f ms%s\n", mode,
                "  steps: lookup + book", kxbench::Median(lendSteps.lookup), kxbench::Median(lendSteps.book),
                kxbench::Median(backSteps.lookup), kxbench::Median(backSteps.book),
                lendSteps.failed + backSteps.failed ? "   FAILED" : "");
    g_db = nullptr;
}

void quietHandler(QtMsgType type, const QMessageLogContext &, const QString &message)
{
    if (type != QtDebugMsg && !message.contains(QLatin1String("does not support")))
        std::fprintf(stderr, "%s\n", qPrintable(message));
}

} // namespace

int main(int argc, char **argv)
{
    qInstallMessageHandler(quietHandler);
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    const int count = argc > 1 ? std::max(10, QString::fromLocal8Bit(argv[1]).toInt()) : 1000;
    const bool async = argc > 2 && qstrcmp(argv[2], "async") == 0;

    kxdmtest::Globals globals; // the program's objects on temporary folders
    if (!globals.isValid()) {
        std::fprintf(stderr, "no temporary folders\n");
        return 1;
    }
    SetSoundEnabled(false);
    LendingParams = new TQVKornalis();
    LendingParams->BarcodescannerVerwenden = true;
    LendingParams->MaxAusleihen = 0;

    const QString school = QStringLiteral("Grossschule");
    QElapsedTimer t;
    t.start();
    SchoolGenerator gen;
    const GeneratedSchool gs = gen.createSchool(globals.dataDir(), school);
    if (!gs.ok) {
        std::fprintf(stderr, "%s\n", qPrintable(gs.error));
        return 1;
    }
    std::printf("%-40s %10.0f ms\n", "generate the school", msSince(t));
    if (async) {
        SetForcedWrites(gs.databaseFile, false);
        std::printf("forced writes off\n");
    }
    std::printf("%d lendings and %d returns per line; median per booking; factor against the floor\n", count,
                count);

    {
        kxtest::RecordingPrompts opening;
        if (!kxdmtest::Globals::openLocal(school)) {
            std::fprintf(stderr, "DBOpen failed: %s\n", qPrintable(opening.dump()));
            return 1;
        }
    }
    runAll("embedded", count);
    dmData->DBClose();
    {
        kxdmtest::Server server;
        QString error;
        if (!server.start(QStringLiteral("grossschule"), gs.databaseFile, QStringLiteral("Bench-Desks-1"),
                          &error)) {
            std::fprintf(stderr, "Firebird server: %s\n", qPrintable(error));
            return 1;
        }
        kxtest::RecordingPrompts opening;
        if (!kxbench::OpenThroughServer(server.port(), QStringLiteral("grossschule"),
                                        QStringLiteral("Bench-Desks-1"), &error)) {
            std::fprintf(stderr, "%s through the server: %s\n", qPrintable(error),
                         qPrintable(opening.dump()));
            return 1;
        }
        runAll("server", count);
        dmData->DBClose();
        server.stop();
    }
    delete LendingParams;
    LendingParams = nullptr;
    std::printf("ratio to the raw floor (lend / return):%s\n", qPrintable(g_ratios));
    return 0;
}
