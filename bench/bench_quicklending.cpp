// What one position of quick lending and quick return costs on a large generated school (2,700
// pupils, so that a grade has 300; 3,000 titles, 60,000 copies, 300,000 lending-log rows), beside
// a desk booking (the booking class TQVLendingBookings, one copy per call, as the desks book; when
// lending, copies of a title as large as the run's, since a booking recounts its title) and
// the raw floor (the same rows written by hand in one transaction each: log row, copy, title
// counter and, for lending, the pupil's number of lendings). The runs go through the windows'
// rules (TQVSchnellAusleihe, TQVSchnellRueckgabe: the selection, every position one booking, the
// booked rows into the open tables, the closing message): one title lent to five classes of 30
// (their samples pooled), one title lent to a grade of 300, and every lent copy of a class of 30
// taken back. The three ways take turns position by position (the floor and the desk booking run
// between two positions of the run), so that they meet the same load of a shared machine.
// Median per booking; "run mean" is the run's whole time (selection, refresh and message
// included) per position. Once with the embedded engine and once through a local Firebird
// server. Forced writes are on, as in the program; "async" switches them off. The last line
// gives the factors against the desk booking (the goal: 1.2x or less).
//
//     cmake --build build/default --target bench_quicklending
//     build/default/bench/bench_quicklending [async]

#include "benchsupport.h"
#include "domain/data.h"
#include "domain/lending/lendingbookings.h"
#include "domain/qvkornalis.h"
#include "domain/qvprog.h"
#include "domain/workconnection.h"
#include "firebird/fbconnection.h"
#include "firebird/fbquery.h"
#include "firebird/fbtransaction.h"
#include "firebird/schoolcreate.h"
#include "lending/schnellausleihe.h"
#include "lending/schnellrueckgabe.h"
#include "rawbookings.h"
#include "schoolgenerator.h"
#include "support_dm.h"
#include "support_prompts.h"
#include "ui/qvmessages.h"

#include <QtCore/QElapsedTimer>
#include <QtWidgets/QApplication>

#include <cstdio>
#include <vector>

using namespace kx::db;

namespace {

const QDate kDate(2026, 9, 7);

double msOf(qint64 ns)
{
    return double(ns) / 1.0e6;
}

// Available copies to book by hand (of one title, or of the generated titles for a title below
// 0) and pupils to lend them to (outside the runs' classes).
struct Pool
{
    QList<int> copies;
    QList<int> pupils;
    int next = 0;
};

Pool pickPool(FbConnection &db, int count, int title)
{
    Pool p;
    FbQuery c(
        db,
        title >= 0
            ? QStringLiteral("SELECT FIRST :n ID FROM Bestand WHERE Status='V' AND TitelID=:t ORDER BY ID")
            : QStringLiteral("SELECT FIRST :n ID FROM Bestand WHERE Status='V' AND TitelID<:t ORDER BY ID"));
    c.setParam(QStringLiteral("n"), count);
    c.setParam(QStringLiteral("t"), title >= 0 ? title : 3001); // the generated titles
    c.open();
    for (; !c.eof(); c.next())
        p.copies << c.field(0).asInt();
    FbQuery q(db, QStringLiteral("SELECT FIRST 200 ID FROM Benutzer WHERE Stufe=13 ORDER BY ID"));
    q.open();
    for (; !q.eof(); q.next())
        p.pupils << q.field(0).asInt();
    return p;
}

// The floor: the rows of a lending and of a return by hand, one transaction each, timed.
class RawSql
{
public:
    explicit RawSql(FbConnection &db) : m_rows(db) {}
    double lend(int copy, int pupil)
    {
        QElapsedTimer t;
        t.start();
        m_rows.lend(copy, pupil, kDate);
        m_holder.insert(copy, pupil);
        return msOf(t.nsecsElapsed());
    }
    double back(int copy)
    {
        QElapsedTimer t;
        t.start();
        m_rows.back(copy, m_holder.value(copy), kDate.addDays(300));
        return msOf(t.nsecsElapsed());
    }

private:
    kxbench::RawBookings m_rows;
    QHash<int, int> m_holder;
};

struct Line
{
    std::vector<double> run, desk, floor;
    double runTotalMs = 0;
    int positions = 0;
    qint64 prepares = 0;  // statements the whole run prepared (runs and the bookings between)
    double refreshMs = 0; // the booked rows read into the open tables once more, afterwards
    int failed = 0;
    double runMs() const { return kxbench::Median(run); }
    double deskMs() const { return kxbench::Median(desk); }
    double floorMs() const { return kxbench::Median(floor); }
    static double mean(const std::vector<double> &v)
    {
        double sum = 0;
        for (double x : v)
            sum += x;
        return v.empty() ? 0.0 : sum / double(v.size());
    }
};

// Between two positions of a run: one floor booking and one desk booking, each timed; the run's
// own time per position is what lies between the calls, without them.
class Interleave
{
public:
    Interleave(Line &line, Pool &pool, RawSql &raw, TQVLendingBookings &desk, bool lending)
        : m_line(line), m_pool(pool), m_raw(raw), m_desk(desk), m_lending(lending)
    {
        m_clock.start();
    }
    // The time spent in the floor's and the desk's bookings (and their set-up) so far.
    double insideMs() const { return msOf(m_inside); }
    void operator()(int done, int total)
    {
        const qint64 now = m_clock.nsecsElapsed();
        if (done > 0)
            m_line.run.push_back(msOf(now - m_last));
        if (done >= total) // the run's last call after its last position
            return;
        if (m_lending || m_pool.next < m_pool.copies.size()) {
            const int copy = m_pool.copies.at(m_pool.next % m_pool.copies.size());
            const int pupil = m_pool.pupils.at(m_pool.next % m_pool.pupils.size());
            ++m_pool.next;
            if (m_lending) {
                // the floor lends the copy, then the desk; each takes it back untimed, so that
                // the title keeps as many lent copies as before
                m_line.floor.push_back(m_raw.lend(copy, pupil));
                m_raw.back(copy);
                QElapsedTimer t;
                t.start();
                m_line.failed += m_desk.Lend(copy, pupil, kDate).booked() ? 0 : 1;
                m_line.desk.push_back(msOf(t.nsecsElapsed()));
                m_desk.Return(copy, kDate, QStringLiteral("B"));
            } else {
                m_raw.lend(copy, pupil); // set up, not timed
                m_line.floor.push_back(m_raw.back(copy));
                m_desk.Lend(copy, pupil, kDate);
                QElapsedTimer t;
                t.start();
                m_line.failed +=
                    m_desk.Return(copy, kDate.addDays(300), QStringLiteral("B")).booked() ? 0 : 1;
                m_line.desk.push_back(msOf(t.nsecsElapsed()));
            }
        }
        m_last = m_clock.nsecsElapsed();
        m_inside += m_last - now;
    }

private:
    Line &m_line;
    Pool &m_pool;
    RawSql &m_raw;
    TQVLendingBookings &m_desk;
    bool m_lending;
    QElapsedTimer m_clock;
    qint64 m_last = 0;
    qint64 m_inside = 0;
};

void print(const char *mode, const char *what, const Line &l)
{
    const double desk = l.deskMs(), floor = l.floorMs(), run = l.runMs();
    std::printf(
        "%-9s %-22s %4d positions  run %7.2f ms  desk %7.2f ms  floor %7.2f ms  run/desk %4.2fx  "
        "run/floor %4.2fx  desk/floor %4.2fx  means: run %7.2f / desk %7.2f / run with selection and message "
        "%7.2f ms  prepared %lld  refresh %6.1f ms%s\n",
        mode, what, l.positions, run, desk, floor, desk > 0 ? run / desk : 0.0, floor > 0 ? run / floor : 0.0,
        floor > 0 ? desk / floor : 0.0, Line::mean(l.run), Line::mean(l.desk),
        l.positions ? l.runTotalMs / l.positions : 0.0, l.prepares, l.refreshMs, l.failed ? "   FAILED" : "");
    std::fflush(stdout);
}

struct Result
{
    double lend30 = 0, lend300 = 0, back = 0;
};

// The three runs on the open school. `grade` and `upper` choose the pupils (each mode its own):
// five classes of 30 from grade `upper` (one run each, their samples pooled), the whole grade
// `grade` (300) as one class, and then every lent copy of the first class of 30 back.
Result runAll(const char *mode, int grade, int upper)
{
    Result res;
    FbConnection &db = dmData->DataBase();
    const QString tag = QString::fromLatin1(mode);
    QStringList classes;
    for (int k = 0; k < 5; ++k) {
        classes << QStringLiteral("Q30-%1-%2").arg(tag).arg(k);
        db.execute(QStringLiteral("UPDATE Benutzer SET Klasse=:k, LMA_Anmeldung=TRUE WHERE ID IN "
                                  "(SELECT FIRST 30 SKIP :skip ID FROM Benutzer WHERE Stufe=:s ORDER BY ID)"),
                   {{QStringLiteral("k"), classes.last()},
                    {QStringLiteral("skip"), 30 * k},
                    {QStringLiteral("s"), upper}});
    }
    const QString gradeClass = QStringLiteral("Q300-") + tag;
    db.execute(QStringLiteral("UPDATE Benutzer SET Klasse=:k, LMA_Anmeldung=TRUE WHERE Stufe=:s"),
               {{QStringLiteral("k"), gradeClass}, {QStringLiteral("s"), grade}});
    // two titles with enough copies on the shelf, and a third as large for the floor and the
    // desk to lend from: a booking recounts its title, which costs by the title's copies
    int titles[3];
    for (int i = 0; i < 3; ++i) {
        titles[i] = db.selectValue(QStringLiteral("SELECT MAX(ID) + 1 FROM Titel")).toInt();
        db.execute(
            QStringLiteral("INSERT INTO Titel (ID, Titel, ANZ_Bestand, ANZ_Ausleihe) VALUES (:id, :t, 0, 0)"),
            {{QStringLiteral("id"), titles[i]},
             {QStringLiteral("t"), QStringLiteral("Schnellausleihe %1 %2").arg(tag).arg(i)}});
        FbTransaction tx(db);
        FbQuery add(
            db, QStringLiteral("INSERT INTO Bestand (TitelID, Status, ANZ_Ausleihen) VALUES (:t, 'V', 0)"));
        for (int c = 0; c < 330; ++c) {
            add.setParam(QStringLiteral("t"), titles[i]);
            add.exec();
        }
        const QList<int> one{titles[i]};
        RecountTitleCounters(db, &one);
        tx.commit();
    }
    Pool large = pickPool(db, 330, titles[2]); // lending: copies of a title as large, used again
    Pool pool = pickPool(db, 1000, -1);        // returns: copies of the school's titles
    RawSql raw(db);
    TQVLendingBookings desk(db);
    kxtest::RecordingPrompts prompts;

    // One run of the rules, timed without the bookings between its positions.
    const auto timeRun = [&](Line &line, Interleave &between, auto &rules) {
        rules.onProgress = [&](int done, int total) { between(done, total); };
        prompts.choose(1);
        const qint64 prepared = db.statementCacheStats().prepares;
        QElapsedTimer t;
        t.start();
        rules.Start();
        line.prepares += db.statementCacheStats().prepares - prepared;
        line.runTotalMs += msOf(t.nsecsElapsed()) - between.insideMs();
        line.positions += rules.lastRun.booked;
        line.failed += rules.lastRun.complete() ? 0 : 1;
        t.restart();
        dmData->RefreshChangedRows(rules.lastRun.changed);
        line.refreshMs += msOf(t.nsecsElapsed());
    };
    const auto lend = [&](Line &line, int title, const QString &klasse) {
        Interleave between(line, large, raw, desk, true);
        TQVSchnellAusleihe r;
        r.open(title);
        r.cbKlassen = klasse;
        r.cbTeilnehmer = true;
        r.CheckAuswahl();
        timeRun(line, between, r);
    };
    Line small, all, back;
    for (const QString &k : std::as_const(classes))
        lend(small, titles[0], k);
    print(mode, "lend to classes of 30", small);
    lend(all, titles[1], gradeClass);
    print(mode, "lend to a grade of 300", all);
    {
        Interleave between(back, pool, raw, desk, false);
        TQVSchnellRueckgabe r;
        r.open(-1);
        r.cbKlassen = classes.first();
        r.mode = TQVQuickReturnMode::Klasse;
        timeRun(back, between, r);
    }
    print(mode, "return a class of 30", back);
    const auto ratio = [](const Line &l) { return l.deskMs() > 0 ? l.runMs() / l.deskMs() : 0.0; };
    res.lend30 = ratio(small);
    res.lend300 = ratio(all);
    res.back = ratio(back);
    prompts.clear();
    return res;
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
    const bool async = argc > 1 && qstrcmp(argv[1], "async") == 0;

    kxdmtest::Globals globals;
    if (!globals.isValid()) {
        std::fprintf(stderr, "no temporary folders\n");
        return 1;
    }
    SetSoundEnabled(false);
    LendingParams = new TQVKornalis();

    const QString school = QStringLiteral("Grossschule");
    QElapsedTimer t;
    t.start();
    SchoolGeneratorSizes sizes;
    sizes.pupils = 2700; // a grade of 300
    SchoolGenerator gen(sizes);
    const GeneratedSchool gs = gen.createSchool(globals.dataDir(), school);
    if (!gs.ok) {
        std::fprintf(stderr, "%s\n", qPrintable(gs.error));
        return 1;
    }
    std::printf("%-40s %10.0f ms\n", "generate the school", msOf(t.nsecsElapsed()));
    if (async) {
        SetForcedWrites(gs.databaseFile, false);
        std::printf("forced writes off\n");
    }
    std::printf("median per booking; run/desk is the goal (1.2x or less)\n");

    Result embedded, server;
    {
        kxtest::RecordingPrompts opening;
        if (!kxdmtest::Globals::openLocal(school)) {
            std::fprintf(stderr, "DBOpen failed: %s\n", qPrintable(opening.dump()));
            return 1;
        }
    }
    embedded = runAll("embedded", 5, 12);
    dmData->DBClose();
    {
        kxdmtest::Server srv;
        QString error;
        if (!srv.start(QStringLiteral("grossschule"), gs.databaseFile, QStringLiteral("Bench-Quick-1"),
                       &error)) {
            std::fprintf(stderr, "Firebird server: %s\n", qPrintable(error));
            return 1;
        }
        kxtest::RecordingPrompts opening;
        if (!kxbench::OpenThroughServer(srv.port(), QStringLiteral("grossschule"),
                                        QStringLiteral("Bench-Quick-1"), &error)) {
            std::fprintf(stderr, "%s through the server: %s\n", qPrintable(error),
                         qPrintable(opening.dump()));
            return 1;
        }
        server = runAll("server", 6, 11);
        dmData->DBClose();
        srv.stop();
    }
    delete LendingParams;
    LendingParams = nullptr;
    std::printf("run/desk per booking: embedded lend30 %.2fx lend300 %.2fx return %.2fx; server lend30 %.2fx "
                "lend300 %.2fx return %.2fx\n",
                embedded.lend30, embedded.lend300, embedded.back, server.lend30, server.lend300, server.back);
    return 0;
}
