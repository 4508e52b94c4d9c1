// What one position of quick lending and quick return costs on a large generated school (2,700
// pupils, so that a grade has 300; 3,000 titles, 60,000 copies, 300,000 lending-log rows), beside
// a desk booking (the booking class TQVLendingBookings, one copy per call, as the desks book) and
// the raw floor (the same rows written by hand in one transaction each: log row, copy, title
// counter and, for lending, the pupil's number of lendings). Three runs through the windows'
// rules (TQVSchnellAusleihe, TQVSchnellRueckgabe: the selection, every position one booking,
// the booked rows into the open tables, the closing message): one title lent to a class of 30,
// one title lent to a grade of 300, and the class's copies taken back. The three ways take
// turns position by position (the floor and the desk booking run between two positions of the
// run), so that they meet the same load of a shared machine. Median per booking, and the run's
// mean including its selection and refresh; once with the embedded engine and once through a
// local Firebird server. Forced writes are on, as in the program; "async" switches them off.
// The last line gives the factors against the desk booking.
//
//     cmake --build build/default --target bench_quicklending && build/default/bench/bench_quicklending [async]

#include "benchsupport.h"
#include "domain/data.h"
#include "domain/lending/lendingbookings.h"
#include "domain/qvkornalis.h"
#include "domain/qvprog.h"
#include "domain/serverlogin.h"
#include "domain/workconnection.h"
#include "firebird/fbconnection.h"
#include "firebird/fbquery.h"
#include "firebird/fbtransaction.h"
#include "firebird/schoolcreate.h"
#include "lending/schnellausleihe.h"
#include "lending/schnellrueckgabe.h"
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

// Available copies to book by hand and pupils to lend them to (outside the runs' classes).
struct Pool
{
    QList<int> copies;
    QList<int> pupils;
    int next = 0;
};

Pool pickPool(FbConnection &db, int count, int title)
{
    Pool p;
    FbQuery c(db, QStringLiteral("SELECT FIRST :n ID FROM Bestand WHERE Status='V' AND TitelID<>:t ORDER BY ID"));
    c.setParam(QStringLiteral("n"), count);
    c.setParam(QStringLiteral("t"), title);
    c.open();
    for (; !c.eof(); c.next())
        p.copies << c.field(0).asInt();
    FbQuery q(db, QStringLiteral("SELECT FIRST 200 ID FROM Benutzer WHERE Stufe=13 ORDER BY ID"));
    q.open();
    for (; !q.eof(); q.next())
        p.pupils << q.field(0).asInt();
    return p;
}

// The floor: the rows of a lending and of a return by hand, one transaction each.
class RawSql
{
public:
    explicit RawSql(FbConnection &db)
        : m_db(db),
          m_log(db, QStringLiteral("INSERT INTO Ausleihe (Vorgang, Datum, BenutzerID, ExemplarID) "
                                   "VALUES (:v, :d, :b, :e)")),
          m_out(db, QStringLiteral("UPDATE Bestand SET BenutzerID=:b, Ausleihdatum=:d, Status='L', "
                                   "ANZ_Ausleihen=ANZ_Ausleihen+1 WHERE ID=:e")),
          m_in(db, QStringLiteral("UPDATE Bestand SET Ausleihdatum=NULL, GRDatum=NULL, BenutzerID=NULL, "
                                  "Status='V', Zustand='B' WHERE ID=:e")),
          m_title(db, QStringLiteral("UPDATE Titel SET ANZ_Ausleihe=ANZ_Ausleihe+:n "
                                     "WHERE ID=(SELECT TitelID FROM Bestand WHERE ID=:e)")),
          m_pupil(db, QStringLiteral("UPDATE Benutzer SET Ausleihen=COALESCE(Ausleihen, 0)+1 WHERE ID=:b"))
    {
    }
    double lend(int copy, int pupil)
    {
        QElapsedTimer t;
        t.start();
        FbTransaction tx(m_db);
        m_out.setParams({{QStringLiteral("b"), pupil}, {QStringLiteral("d"), kDate}, {QStringLiteral("e"), copy}});
        m_out.exec();
        m_pupil.setParams({{QStringLiteral("b"), pupil}});
        m_pupil.exec();
        m_title.setParams({{QStringLiteral("n"), 1}, {QStringLiteral("e"), copy}});
        m_title.exec();
        m_log.setParams({{QStringLiteral("v"), QStringLiteral("A")},
                         {QStringLiteral("d"), kDate},
                         {QStringLiteral("b"), pupil},
                         {QStringLiteral("e"), copy}});
        m_log.exec();
        tx.commit();
        m_holder.insert(copy, pupil);
        return msOf(t.nsecsElapsed());
    }
    double back(int copy)
    {
        QElapsedTimer t;
        t.start();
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
        return msOf(t.nsecsElapsed());
    }

private:
    FbConnection &m_db;
    FbQuery m_log, m_out, m_in, m_title, m_pupil;
    QHash<int, int> m_holder;
};

struct Line
{
    std::vector<double> run, desk, floor;
    double runTotalMs = 0;
    int positions = 0;
    int failed = 0;
    double runMs() const { return kxbench::Median(run); }
    double deskMs() const { return kxbench::Median(desk); }
    double floorMs() const { return kxbench::Median(floor); }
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
    void operator()(int done, int total)
    {
        const qint64 now = m_clock.nsecsElapsed();
        if (done > 0)
            m_line.run.push_back(msOf(now - m_last));
        if (done >= total) // the run's last call after its last position
            return;
        if (m_pool.next < m_pool.copies.size()) {
            const int copy = m_pool.copies.at(m_pool.next);
            const int pupil = m_pool.pupils.at(m_pool.next % m_pool.pupils.size());
            ++m_pool.next;
            if (m_lending) {
                m_line.floor.push_back(m_raw.lend(copy, pupil));
                QElapsedTimer t;
                t.start();
                // the desk lends the copy the floor lent just before, after the floor's return
                m_raw.back(copy);
                t.restart();
                m_line.failed += m_desk.Lend(copy, pupil, kDate).booked() ? 0 : 1;
                m_line.desk.push_back(msOf(t.nsecsElapsed()));
            } else {
                m_raw.lend(copy, pupil); // set up, not timed
                m_line.floor.push_back(m_raw.back(copy));
                m_desk.Lend(copy, pupil, kDate);
                QElapsedTimer t;
                t.start();
                m_line.failed += m_desk.Return(copy, kDate.addDays(300), QStringLiteral("B")).booked() ? 0 : 1;
                m_line.desk.push_back(msOf(t.nsecsElapsed()));
            }
        }
        m_last = m_clock.nsecsElapsed();
    }

private:
    Line &m_line;
    Pool &m_pool;
    RawSql &m_raw;
    TQVLendingBookings &m_desk;
    bool m_lending;
    QElapsedTimer m_clock;
    qint64 m_last = 0;
};

void print(const char *mode, const char *what, const Line &l)
{
    const double desk = l.deskMs(), floor = l.floorMs(), run = l.runMs();
    std::printf("%-9s %-22s %4d positions  run %7.2f ms  desk %7.2f ms  floor %7.2f ms  run/desk %4.2fx  "
                "run/floor %4.2fx  desk/floor %4.2fx  run mean incl. selection %7.2f ms%s\n",
                mode, what, l.positions, run, desk, floor, desk > 0 ? run / desk : 0.0, floor > 0 ? run / floor : 0.0,
                floor > 0 ? desk / floor : 0.0, l.positions ? l.runTotalMs / l.positions : 0.0,
                l.failed ? "   FAILED" : "");
    std::fflush(stdout);
}

struct Result
{
    double lend30 = 0, lend300 = 0, back30 = 0;
};

// The three runs on the open school; the run's title gets enough copies first.
Result runAll(const char *mode)
{
    Result res;
    FbConnection &db = dmData->DataBase();
    // a class of 30 and a grade of 300 as one class each, and two titles with copies for them
    db.execute(QStringLiteral("UPDATE Benutzer SET Klasse='Q30', LMA_Anmeldung=TRUE WHERE ID IN "
                              "(SELECT FIRST 30 ID FROM Benutzer WHERE Stufe=12 ORDER BY ID)"));
    db.execute(QStringLiteral("UPDATE Benutzer SET Klasse='Q300', LMA_Anmeldung=TRUE WHERE Stufe=5"));
    int titles[2];
    for (int i = 0; i < 2; ++i) {
        titles[i] = db.selectValue(QStringLiteral("SELECT MAX(ID) + 1 FROM Titel")).toInt();
        db.execute(QStringLiteral("INSERT INTO Titel (ID, Titel, ANZ_Bestand, ANZ_Ausleihe) VALUES (:id, :t, 0, 0)"),
                   {{QStringLiteral("id"), titles[i]},
                    {QStringLiteral("t"), QStringLiteral("Schnellausleihe %1 %2").arg(QString::fromLatin1(mode)).arg(i)}});
        FbTransaction tx(db);
        FbQuery add(db, QStringLiteral("INSERT INTO Bestand (TitelID, Status, ANZ_Ausleihen) VALUES (:t, 'V', 0)"));
        for (int c = 0; c < 330; ++c) {
            add.setParam(QStringLiteral("t"), titles[i]);
            add.exec();
        }
        RecountTitleCounters(db, nullptr);
        tx.commit();
    }
    Pool pool = pickPool(db, 1000, -1);
    RawSql raw(db);
    TQVLendingBookings desk(db);
    kxtest::RecordingPrompts prompts;

    const auto lend = [&](const char *what, int title, const QString &klasse) {
        Line line;
        Interleave between(line, pool, raw, desk, true);
        TQVSchnellAusleihe r;
        r.open(title);
        r.cbKlassen = klasse;
        r.cbTeilnehmer = true;
        r.CheckAuswahl();
        r.onProgress = [&](int done, int total) { between(done, total); };
        prompts.choose(1);
        QElapsedTimer t;
        t.start();
        r.Start();
        line.runTotalMs = msOf(t.nsecsElapsed());
        line.positions = r.lastRun.booked;
        line.failed += r.lastRun.complete() ? 0 : 1;
        print(mode, what, line);
        return line.deskMs() > 0 ? line.runMs() / line.deskMs() : 0.0;
    };
    res.lend30 = lend("lend to a class of 30", titles[0], QStringLiteral("Q30"));
    res.lend300 = lend("lend to a grade of 300", titles[1], QStringLiteral("Q300"));

    Line line;
    Interleave between(line, pool, raw, desk, false);
    TQVSchnellRueckgabe r;
    r.open(-1);
    r.cbKlassen = QStringLiteral("Q30");
    r.mode = TQVQuickReturnMode::Klasse;
    r.onProgress = [&](int done, int total) { between(done, total); };
    prompts.choose(1);
    QElapsedTimer t;
    t.start();
    r.Start();
    line.runTotalMs = msOf(t.nsecsElapsed());
    line.positions = r.lastRun.booked;
    line.failed += r.lastRun.complete() ? 0 : 1;
    print(mode, "return the class of 30", line);
    res.back30 = line.deskMs() > 0 ? line.runMs() / line.deskMs() : 0.0;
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
    embedded = runAll("embedded");
    dmData->DBClose();
    {
        kxdmtest::Server srv;
        QString error;
        if (!srv.start(QStringLiteral("grossschule"), gs.databaseFile, QStringLiteral("Bench-Quick-1"), &error)) {
            std::fprintf(stderr, "Firebird server: %s\n", qPrintable(error));
            return 1;
        }
        DBServerLogin.SessionKind = QStringLiteral("R");
        DBServerLogin.Server = QStringLiteral("127.0.0.1");
        DBServerLogin.Port = srv.port();
        DBServerLogin.DBName = QStringLiteral("grossschule");
        DBServerLogin.DBUser = QStringLiteral("SYSDBA");
        DBServerLogin.DBPassword = QStringLiteral("Bench-Quick-1");
        ProgEnv->FAFileName = QStringLiteral("grossschule");
        ProgEnv->FDataBase = QStringLiteral("grossschule");
        kxtest::RecordingPrompts opening;
        if (!dmData->DBOpen()) {
            std::fprintf(stderr, "DBOpen through the server failed: %s\n", qPrintable(opening.dump()));
            return 1;
        }
        server = runAll("server");
        dmData->DBClose();
        srv.stop();
    }
    delete LendingParams;
    LendingParams = nullptr;
    std::printf("run/desk per booking: embedded lend30 %.2fx lend300 %.2fx return30 %.2fx; server lend30 %.2fx "
                "lend300 %.2fx return30 %.2fx\n",
                embedded.lend30, embedded.lend300, embedded.back30, server.lend30, server.lend300, server.back30);
    return 0;
}
