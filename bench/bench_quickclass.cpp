// Quick return and quick lending of ONE class of 30 pupils as the school grows: the generator's
// school at each factor (2,000 pupils, 3,000 titles, 60,000 copies at 1), 30 of its pupils made a
// class of their own (they hold about ten copies each, about 300 in all), and the windows' rules
// on it as the office runs them:
//
//   return: selection       QuickReturnSelection of the class (every title)
//   return: class of 30     TQVSchnellRueckgabe::Start (question, selection, one return booking per
//                           copy, the rows into the open tables, the closing message)
//   lending: check          TQVSchnellAusleihe::CheckAuswahl for a title of 40 copies on the shelf
//   lending: class of 30    TQVSchnellAusleihe::Start (check, 30 bookings, check again)
//   lending: window lists   the lists the lending window opens with: the classes and the courses
//                           (TQVSchnellAusleihe::open without the check)
//
// Beside each, its raw floor in the same process: the same rows read or written by hand with
// prepared statements (the class's pupils known beforehand, each looked up by its key; the
// bookings' rows written one transaction per copy), so that the floor touches exactly what the
// work touches. Processor time of the process (the embedded engine included), medians of the
// runs; the table prints every time with its growth from the factor before, the time at the
// largest factor against the time at 1 (the goal for one class: 1.5 or less), and each step's
// ratio to its floor. The selections and the check, a few milliseconds each, are timed over 20
// calls in a row (the time per call is printed). Everything a run books is taken back (or lent again) untimed before the
// next run, so every run meets the same rows.
//
//     cmake --build build/default --target bench_quickclass
//     KX_BENCH_SCHOOL_CACHE=/tmp/schools build/default/bench/bench_quickclass
//     build/default/bench/bench_quickclass --factors 0.25,1,4,16 --runs 5 --async
//
// --async runs the school without forced writes (the bookings' disk syncs cost waiting, not
// processor time; the figures stay the same, the run ends sooner).

#include "benchsupport.h"
#include "domain/data.h"
#include "domain/lending/bulkbookings.h"
#include "domain/lending/lendingbookings.h"
#include "domain/copyoperations.h"
#include "domain/qvkornalis.h"
#include "domain/qvprog.h"
#include "firebird/dbhelpers.h"
#include "firebird/fbconnection.h"
#include "firebird/fbquery.h"
#include "firebird/fbstatementlog.h"
#include "firebird/schoolcreate.h"
#include "lending/schnellausleihe.h"
#include "lending/schnellrueckgabe.h"
#include "rawbookings.h"
#include "schoolgenerator.h"
#include "support_dm.h"
#include "support_prompts.h"
#include "ui/qvmessages.h"

#include <QtWidgets/QApplication>

#include <cstdio>
#include <functional>
#include <vector>

using namespace kx::db;

namespace {

const QDate kDate(2026, 9, 7);
const QString kClass = QStringLiteral("QK30");

// The processor time of one call.
double cpuOf(const std::function<void()> &work)
{
    const double start = kxbench::CpuMs();
    work();
    return kxbench::CpuMs() - start;
}

// The selections and the check take a few milliseconds: each is timed over this many calls in
// a row, the time per call taken, so that one busy moment of the machine weighs little.
constexpr int kCalls = 20;
double cpuPerCall(const std::function<void()> &work)
{
    return cpuOf([&] {
               for (int i = 0; i < kCalls; ++i)
                   work();
           }) /
           kCalls;
}

// The keys as bound values of an IN list (":k0, :k1, ...").
QString keyList(const QList<int> &keys)
{
    QStringList names;
    for (int i = 0; i < keys.size(); ++i)
        names << QStringLiteral(":k%1").arg(i);
    return names.join(QStringLiteral(", "));
}
void bindKeys(FbQuery &q, const QList<int> &keys)
{
    for (int i = 0; i < keys.size(); ++i)
        q.setParam(QStringLiteral("k%1").arg(i), keys.at(i));
}

// The least reading of what a class's work touches: the class's pupils known beforehand, their
// copies read through the borrower's index in one statement.
QList<TQVLentCopy> rawLentCopies(FbConnection &db, const QList<int> &pupils)
{
    QList<TQVLentCopy> out;
    FbQuery q(db);
    q.addSql(QStringLiteral("SELECT ID, BenutzerID FROM Bestand WHERE Status='L' AND BenutzerID IN (") +
             keyList(pupils) + u')');
    bindKeys(q, pupils);
    q.open();
    for (; !q.eof(); q.next())
        out << TQVLentCopy{q.field(0).asInt(), q.field(1).asInt()};
    return out;
}

// The check's rows by hand: the title's copies on the shelf, the class's pupils by their keys
// and their lent copies of the title.
int rawLendingCheck(FbConnection &db, const QList<int> &pupils, int title)
{
    int n = 0;
    FbQuery copies(db, QStringLiteral("SELECT ID FROM Bestand WHERE TitelID=:t AND Status='V'"));
    copies.setParam(QStringLiteral("t"), title);
    copies.open();
    for (; !copies.eof(); copies.next())
        ++n;
    FbQuery who(db);
    who.addSql(QStringLiteral("SELECT ID, LMA_Anmeldung FROM Benutzer WHERE ID IN (") + keyList(pupils) +
               u')');
    bindKeys(who, pupils);
    who.open();
    for (; !who.eof(); who.next())
        ++n;
    FbQuery holds(db);
    holds.addSql(QStringLiteral("SELECT BenutzerID FROM Bestand WHERE TitelID=:t AND Status='L' AND BenutzerID IN (") +
                 keyList(pupils) + u')');
    bindKeys(holds, pupils);
    holds.setParam(QStringLiteral("t"), title);
    holds.open();
    for (; !holds.eof(); holds.next())
        ++n;
    return n;
}

} // namespace

int main(int argc, char **argv)
{
    kxbench::InstallQuietMessageHandler();
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    const QList<double> factors = kxbench::FactorsFromArgs(argc, argv, {0.25, 1, 4, 16});
    const int runs = std::max(1, kxbench::ArgValue(argc, argv, "--runs", "5").toInt());
    bool async = false;
    for (int i = 1; i < argc; ++i)
        async = async || qstrcmp(argv[i], "--async") == 0;

    kxdmtest::Globals globals;
    if (!globals.isValid()) {
        std::fprintf(stderr, "no temporary folders\n");
        return 1;
    }
    SetSoundEnabled(false);
    LendingParams = new TQVKornalis();
    LendingParams->MaxAusleihen = 0;

    kxbench::ScaleTable table;
    const QString selection = QStringLiteral("return: selection of the class");
    const QString returnRun = QStringLiteral("return: class of 30 (Start)");
    const QString check = QStringLiteral("lending: check (CheckAuswahl)");
    const QString lendRun = QStringLiteral("lending: class of 30 (Start)");
    const QString lists = QStringLiteral("lending: window's class and course lists");
    const QString selectionFloor = QStringLiteral("  floor: the class's lent copies by hand");
    const QString returnFloor = QStringLiteral("  floor: the returns' rows by hand");
    const QString checkFloor = QStringLiteral("  floor: the check's rows by hand");
    const QString lendFloor = QStringLiteral("  floor: the lendings' rows by hand");
    const QString listsFloor = QStringLiteral("  floor: SELECT DISTINCT of both lists");
    const QString skipScan = QStringLiteral("  the class list stepping through the class index");
    table.setFloor(selection, selectionFloor);
    table.setFloor(returnRun, returnFloor);
    table.setFloor(check, checkFloor);
    table.setFloor(lendRun, lendFloor);
    table.setFloor(lists, listsFloor);

    for (double f : factors) {
        const QString school = QStringLiteral("Schule_%1").arg(int(f * 100));
        const SchoolGeneratorSizes sizes = SchoolGeneratorSizes::Scaled(f);
        QElapsedTimer t;
        t.start();
        const GeneratedSchool gs = SchoolGenerator(sizes).createSchool(globals.dataDir(), school);
        if (!gs.ok) {
            std::fprintf(stderr, "%s\n", qPrintable(gs.error));
            return 1;
        }
        std::printf("factor %.2f: school ready in %.0f ms (%d pupils, %d titles, %d copies)\n", f,
                    kxbench::MsSince(t), sizes.pupils, sizes.titles, sizes.copies);
        if (async)
            SetForcedWrites(gs.databaseFile, false);
        {
            kxtest::RecordingPrompts opening;
            if (!kxdmtest::Globals::openLocal(school)) {
                std::fprintf(stderr, "DBOpen failed: %s\n", qPrintable(opening.dump()));
                return 1;
            }
        }
        FbConnection &db = dmData->DataBase();

        // the class: 30 pupils of the middle grade, registered for lending, and a title with 40
        // copies on the shelf for the lending
        const kxbench::BenchClass theClass = kxbench::MakeClassWithTitle(db, kClass);
        const QList<int> &pupils = theClass.pupils;
        const int title = theClass.title;
        const QList<TQVLentCopy> held = rawLentCopies(db, pupils);
        std::printf("factor %.2f: class of %lld pupils holding %lld copies\n", f, qlonglong(pupils.size()),
                    qlonglong(held.size()));

        kxtest::RecordingPrompts prompts;
        kxbench::RawBookings raw(db);
        TQVLendingBookings desk(db);
        std::vector<double> tSel, tSelFloor, tRet, tRetFloor, tCheck, tCheckFloor, tLend, tLendFloor, tLists,
            tListsFloor, tSkip;
        int failures = 0;
        int classStatements = 0;
        for (int run = 0; run < runs; ++run) {
            // ---- quick return
            QList<TQVLentCopy> chosen;
            tSel.push_back(cpuPerCall([&] {
                chosen = QuickReturnSelection(db, {TQVQuickReturnMode::Klasse, kClass, -1, -1, -1});
            }));
            QList<TQVLentCopy> byHand;
            tSelFloor.push_back(cpuPerCall([&] { byHand = rawLentCopies(db, pupils); }));
            if (chosen.size() != held.size() || byHand.size() != held.size())
                ++failures;

            TQVSchnellRueckgabe back;
            back.mode = TQVQuickReturnMode::Klasse;
            back.cbKlassen = kClass;
            back.eKlasseTID = QStringLiteral("<alle>");
            back.dtDate = kDate;
            prompts.clear();
            prompts.choose(1);
            {
                FbStatementLog log;
                tRet.push_back(cpuOf([&] { back.Start(); }));
                if (run == 0) {
                    for (const FbLoggedStatement &s : log.statements())
                        classStatements += s.sql.contains(QLatin1String("s.Klasse="), Qt::CaseInsensitive) ? 1 : 0;
                }
            }
            if (back.lastRun.booked != held.size() || !back.lastRun.complete())
                ++failures;
            // lent again untimed, then the floor takes them back, then lent again
            for (const TQVLentCopy &c : held)
                desk.Lend(c.copyID, c.borrowerID, kDate);
            tRetFloor.push_back(cpuOf([&] {
                for (const TQVLentCopy &c : held)
                    raw.back(c.copyID, c.borrowerID, kDate);
            }));
            for (const TQVLentCopy &c : held)
                desk.Lend(c.copyID, c.borrowerID, kDate);

            // ---- quick lending
            TQVSchnellAusleihe lend;
            tLists.push_back(cpuOf([&] {
                FillDistinctValues(db, QStringLiteral("Benutzer"), QStringLiteral("Klasse"), lend.klassen,
                                   QStringLiteral("<kein Leerstring>"), false);
                FillDistinctValues(db, QStringLiteral("Benutzer"), QStringLiteral("Religionsunterricht"),
                                   lend.religionen, QString(), false);
            }));
            // what a list of the classes alone costs when it steps from class to class through
            // the index led by the class (one index descent per class) instead of reading
            // every pupil; the courses have no index of their own
            QStringList stepped;
            const QString stepping = QStringLiteral(
                "WITH RECURSIVE k (Klasse) AS (SELECT MIN(Klasse) FROM Benutzer UNION ALL "
                "SELECT (SELECT MIN(b.Klasse) FROM Benutzer b WHERE b.Klasse > k.Klasse) "
                "FROM k WHERE k.Klasse IS NOT NULL) SELECT Klasse FROM k WHERE Klasse IS NOT NULL");
            if (run == 0)
                std::printf("factor %.2f: the stepped class list: %s\n", f,
                            qPrintable(FbQuery(db, stepping).plan().simplified()));
            tSkip.push_back(cpuOf([&] {
                FbQuery q(db, stepping);
                q.open();
                for (; !q.eof(); q.next())
                    stepped << q.field(0).asString();
            }));
            if (run == 0 && stepped != lend.klassen)
                std::printf("factor %.2f: the stepped class list differs from the window's\n", f);
            tListsFloor.push_back(cpuOf([&] {
                for (const char *sql : {"SELECT DISTINCT Klasse FROM Benutzer",
                                        "SELECT DISTINCT Religionsunterricht FROM Benutzer"}) {
                    FbQuery q(db, QString::fromLatin1(sql));
                    q.open();
                    for (; !q.eof(); q.next()) {
                    }
                }
            }));
            lend.open(title);
            lend.cbKlassen = kClass;
            lend.cbTeilnehmer = true;
            lend.dtDate = kDate;
            tCheck.push_back(cpuPerCall([&] { lend.CheckAuswahl(); }));
            tCheckFloor.push_back(cpuPerCall([&] { rawLendingCheck(db, pupils, title); }));
            const QList<int> shelf = lend.selection.copies;
            if (lend.selection.pupils.size() != pupils.size())
                ++failures;
            prompts.clear();
            prompts.choose(1);
            tLend.push_back(cpuOf([&] { lend.Start(); }));
            if (lend.lastRun.booked != pupils.size() || !lend.lastRun.complete())
                ++failures;
            for (int i = 0; i < pupils.size(); ++i)
                desk.Return(shelf.at(i), kDate, QStringLiteral("B"));
            tLendFloor.push_back(cpuOf([&] {
                for (int i = 0; i < pupils.size(); ++i)
                    raw.lend(shelf.at(i), pupils.at(i), kDate);
            }));
            for (int i = 0; i < pupils.size(); ++i)
                desk.Return(shelf.at(i), kDate, QStringLiteral("B"));
        }
        table.add(selection, f, kxbench::Median(tSel));
        table.add(selectionFloor, f, kxbench::Median(tSelFloor));
        table.add(returnRun, f, kxbench::Median(tRet));
        table.add(returnFloor, f, kxbench::Median(tRetFloor));
        table.add(check, f, kxbench::Median(tCheck));
        table.add(checkFloor, f, kxbench::Median(tCheckFloor));
        table.add(lendRun, f, kxbench::Median(tLend));
        table.add(lendFloor, f, kxbench::Median(tLendFloor));
        table.add(lists, f, kxbench::Median(tLists));
        table.add(listsFloor, f, kxbench::Median(tListsFloor));
        table.add(skipScan, f, kxbench::Median(tSkip));
        std::printf("factor %.2f: %d runs; the return's Start ran %d statements choosing by the class%s\n", f, runs,
                    classStatements, failures ? "; SOME RUNS DID NOT BOOK EVERYTHING" : "");
        dmData->DBClose();
    }
    table.print();
    delete LendingParams;
    LendingParams = nullptr;
    return 0;
}
