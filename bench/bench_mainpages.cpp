// The main window's four pages in the started program, each beside its raw floor (the page's
// own rows read through Firebird's own API, bound values written as literals): the titles
// and pupils pages (their count and the first screen of rows in their order), the bookings
// of a year, the lending log of a day.
//
// For each size of the generated school (the large school times 0.25 ... 4) the school is
// chosen again for every run, as the user does ("Schule auswählen"); then each page is shown
// for the first time (the titles page opens with the school: its figure is the choice less
// the opening; the bookings and lending-log pages with the choice of their newest year) and
// once more (on the year chosen before). Every figure includes the repaint of the window. The
// titles and pupils pages show their rows first at their first show and fill their choosers'
// lists just after: "first" is the page painted with its rows, "+lists" until the lists are in
// too. Floor and program runs alternate, so both see the same load of a shared machine;
// medians. The last line gives the ratios the goals name.
//
//     cmake --build build/default --target bench_mainpages
//     build/default/bench/bench_mainpages [--factors 0.25,1,4] [--runs 7]
//
// KX_BENCH_SCHOOL_CACHE=<folder> keeps the generated schools for the next run.

#include "app/fmain.h"
#include "app/qvnavbar.h"
#include "app/startup.h"
#include "benchsupport.h"
#include "domain/data.h"
#include "domain/qvprog.h"
#include "domain/serverlogin.h"
#include "rawfloor.h"
#include "schoolgenerator.h"

#include <QtCore/QDate>
#include <QtCore/QDir>
#include <QtCore/QElapsedTimer>
#include <QtCore/QStandardPaths>
#include <QtCore/QTemporaryDir>
#include <QtWidgets/QApplication>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QPushButton>

#include <cstdio>
#include <functional>
#include <map>
#include <vector>

using kxbench::Median;

namespace {

double msSince(const QElapsedTimer &t)
{
    return double(t.nsecsElapsed()) / 1.0e6;
}

void quietHandler(QtMsgType type, const QMessageLogContext &, const QString &message)
{
    if (type != QtDebugMsg && !message.contains(QLatin1String("This plugin does not support")))
        std::fprintf(stderr, "%s\n", qPrintable(message));
}

enum Page
{
    Titles,
    Pupils,
    Bookings,
    LendingLog,
    PageCount
};
const char *const kPageNames[PageCount] = {"titles", "pupils", "bookings (a year)", "lending log (a day)"};

// The page's own rows, read raw: what the page must show.
void rawPage(RawFloor &raw, Page page, int year, const QDate &day)
{
    raw.begin();
    switch (page) {
    case Titles:
        raw.fetchNumber(QStringLiteral("SELECT COUNT(*) FROM TITEL"));
        raw.fetchAll(QStringLiteral("SELECT FIRST 40 * FROM TITEL ORDER BY TITEL, ID"));
        break;
    case Pupils:
        raw.fetchNumber(QStringLiteral("SELECT COUNT(*) FROM BENUTZER"));
        raw.fetchAll(QStringLiteral("SELECT FIRST 40 * FROM BENUTZER ORDER BY NAME, VORNAME, ID"));
        break;
    case Bookings:
        raw.fetchAll(QStringLiteral("SELECT Datum, ID, Konto, Kategorie, Buchungstext, BenutzerID, Art, Betrag "
                                    "FROM Konto WHERE Datum >= DATE '%1-01-01' AND Datum < DATE '%2-01-01' "
                                    "ORDER BY Datum, ID")
                         .arg(year)
                         .arg(year + 1));
        break;
    case LendingLog:
        raw.fetchAll(QStringLiteral("SELECT a.ID, a.Datum, a.Vorgang, a.BenutzerID, a.ExemplarID, a.TitelID, "
                                    "b.Zustand, b.ANZ_Ausleihen, b.SNR1, t.Titel, t.Systematikgruppe, s.Name, "
                                    "s.Vorname, s.Klasse FROM Ausleihe a JOIN Bestand b ON a.ExemplarID = b.ID "
                                    "JOIN Titel t ON b.TitelID = t.ID LEFT JOIN Benutzer s ON a.BenutzerID = s.ID "
                                    "WHERE (a.Datum = DATE '%1') AND (a.Vorgang = 'A') ORDER BY a.ID")
                         .arg(day.toString(Qt::ISODate)));
        break;
    default:
        break;
    }
    raw.commit();
}

} // namespace

int main(int argc, char **argv)
{
    qInstallMessageHandler(quietHandler);
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QStandardPaths::setTestModeEnabled(true);
    QTemporaryDir dir;
    qputenv("HOME", QFile::encodeName(dir.path()));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(dir.filePath(QStringLiteral("config"))));
    qputenv("XDG_DATA_HOME", QFile::encodeName(dir.filePath(QStringLiteral("xdgdata"))));
    qputenv("KX_FIREBIRD_ROOT", QFile::encodeName(dir.filePath(QStringLiteral("fbroot"))));
    QDir().mkpath(dir.filePath(QStringLiteral("prog")));
    qputenv("KX_PROG_DIR", QFile::encodeName(dir.filePath(QStringLiteral("prog"))));
    QApplication app(argc, argv);
    const QList<double> factors = kxbench::FactorsFromArgs(argc, argv, {0.25, 1, 4});
    const int runs = std::max(1, kxbench::ArgValue(argc, argv, "--runs", "7").toInt());

    TQVAppContext ctx({QStringLiteral("kornalis")});
    ctx.AdminCheck = [] { return false; };
    if (ctx.Start() != TQVStartOutcome::Running) {
        std::fprintf(stderr, "the program did not start\n");
        return 1;
    }
    TfrmMain &window = *ctx.MainWindow();
    window.resize(1024, 700);
    const QString dataDir = dir.filePath(QStringLiteral("daten")) + u'/';
    QDir().mkpath(dataDir);
    ProgEnv->FDataDir = dataDir;
    QString chosen;
    dmData->Hooks.SelectDialog = [&chosen](const QString &) {
        DBServerLogin.SessionKind = QStringLiteral("L");
        DBServerLogin.DBName = chosen;
        return true;
    };
    // the end of the opening, to tell it from the titles page that follows
    QElapsedTimer clock;
    clock.start();
    qint64 openedAt = 0;
    QObject::connect(dmData, &TdmData::DBStateChanged, [&] { openedAt = clock.nsecsElapsed(); });
    auto box = [&window](const char *name) { return window.findChild<QComboBox *>(QLatin1String(name)); };
    auto choose = [](QComboBox *b, int index) {
        b->setCurrentIndex(index);
        emit b->activated(index);
    };
    const int panelOf[PageCount] = {0, 1, 2, 3};

    struct Row
    {
        double factor;
        double first[PageCount];
        double complete[PageCount]; // the first show with its choosers' lists
        double chosen[PageCount];   // bookings, lending log: the year chosen on the page
        double later[PageCount];
        double raw[PageCount];
        double choice;
    };
    QList<Row> table;
    for (double f : factors) {
        const QString school = QStringLiteral("Schule_%1").arg(int(f * 100));
        const SchoolGeneratorSizes sizes = SchoolGeneratorSizes::Scaled(f);
        SchoolGenerator gen(sizes);
        QElapsedTimer t;
        t.start();
        const GeneratedSchool gs = gen.createSchool(dataDir, school);
        if (!gs.ok) {
            std::fprintf(stderr, "%s\n", qPrintable(gs.error));
            return 1;
        }
        std::printf("factor %.2f: generated in %.0f ms (%d pupils, %d titles, %d copies, %d log rows, %d bookings)\n",
                    f, msSince(t), sizes.pupils, sizes.titles, sizes.copies, sizes.lendingLog, sizes.bookings);
        std::fflush(stdout);

        chosen = school;
        // the choice: until the page is painted, then until what follows it is in
        double shownAt = 0;
        auto chooseSchool = [&] {
            QElapsedTimer c;
            c.start();
            window.findChild<QPushButton *>(QStringLiteral("btAuswahlSchule"))->click();
            window.repaint();
            shownAt = msSince(c);
            QCoreApplication::processEvents();
            return c;
        };
        chooseSchool(); // the first opening ever installs the templates: not measured
        // the year and the day the bookings and lending-log pages show (the newest of each)
        const QStringList kontoJahre = dmData->SetKontoJahre();
        const int year = kontoJahre.isEmpty() ? QDate::currentDate().year() : kontoJahre.first().toInt();
        const QStringList ausleihJahre = dmData->SetAusleihJahre();
        const int logYear = ausleihJahre.isEmpty() ? QDate::currentDate().year() : ausleihJahre.first().toInt();
        const QStringList tage = dmData->SetAusleihtage(logYear);
        const QDate day = QDate::fromString(tage.value(0) + QString::number(logYear), QStringLiteral("dd.MM.yyyy"));

        std::vector<double> first[PageCount], complete[PageCount], later[PageCount], raw[PageCount], choice,
            chosen[PageCount];
        RawFloor floor;
        floor.attach(gs.databaseFile);
        // first: the page opens, then the user picks the newest year (its bookings, its newest
        // lending day); later: the page opens on the year chosen before
        // first: the page opens (painted as the user sees it), then the user picks the newest
        // year (its bookings, its newest lending day): "chosen" is that choice alone
        double painted = 0, chosenMs = 0;
        auto show = [&](Page page, bool firstShow) {
            QElapsedTimer m;
            m.start();
            window.NavBar()->setOpenPanel(panelOf[page]);
            if (firstShow && (page == Bookings || page == LendingLog)) {
                window.repaint();
                QCoreApplication::processEvents();
                QElapsedTimer c;
                c.start();
                if (page == Bookings)
                    choose(box("cbKontoAuswahlJahr"), 1);
                else
                    choose(box("cbAusleihJahre"), 0);
                window.repaint();
                chosenMs = msSince(c);
            }
            window.repaint();
            painted = msSince(m);
            QCoreApplication::processEvents();
            return msSince(m);
        };
        for (int run = 0; run < runs; ++run) {
            for (int pg = 0; pg < PageCount; ++pg) {
                t.restart();
                rawPage(floor, Page(pg), year, day);
                raw[pg].push_back(msSince(t));
            }
            // the school chosen again: every page starts from nothing
            const qint64 start = clock.nsecsElapsed();
            const QElapsedTimer c = chooseSchool();
            const double total = msSince(c);
            const double opening = double(openedAt - start) / 1.0e6;
            choice.push_back(total);
            first[Titles].push_back(shownAt - opening);
            complete[Titles].push_back(total - opening);
            for (Page pg : {Pupils, Bookings, LendingLog}) {
                complete[pg].push_back(show(pg, true));
                first[pg].push_back(painted);
                chosen[pg].push_back(chosenMs);
            }
            for (Page pg : {Titles, Pupils, Bookings, LendingLog})
                later[pg].push_back(show(pg, false));
        }
        floor.detach();
        Row row{f, {}, {}, {}, {}, {}, Median(choice)};
        for (int pg = 0; pg < PageCount; ++pg) {
            row.first[pg] = Median(first[pg]);
            row.chosen[pg] = pg == Bookings || pg == LendingLog ? Median(chosen[pg]) : 0;
            row.complete[pg] = Median(complete[pg]);
            row.later[pg] = Median(later[pg]);
            row.raw[pg] = Median(raw[pg]);
        }
        table << row;
        for (int pg = 0; pg < PageCount; ++pg)
            std::printf("  %-22s first %7.1f ms  +lists %7.1f ms  later %7.1f ms  year chosen %7.1f ms  floor %7.1f ms\n",
                        kPageNames[pg], row.first[pg], row.complete[pg], row.later[pg], row.chosen[pg], row.raw[pg]);
        std::printf("  %-22s %7.1f ms (opening and titles page)\n", "school chosen", row.choice);
        std::fflush(stdout);
    }
    dmData->DBClose();

    std::printf("\nMain-window pages in the started program beside their raw floor (medians of %d interleaved "
                "runs)\n",
                runs);
    std::printf("%-22s %-7s %9s %9s %9s %9s %9s %7s %7s %7s %8s\n", "page", "factor", "first ms", "+lists", "later ms",
                "chosen ms", "floor ms", "first/", "later/", "chosen/", "growth");
    std::printf("%-22s %-7s %9s %9s %9s %9s %9s %7s %7s %7s %8s\n", "", "", "", "", "", "", "", "floor", "floor", "floor",
                "(first)");
    const auto ratio = [](double ms, double floor) { return floor > 0 ? ms / floor : 0.0; };
    for (int pg = 0; pg < PageCount; ++pg) {
        double at1 = 0;
        for (const Row &r : table)
            if (r.factor == 1.0)
                at1 = r.first[pg];
        for (const Row &r : table) {
            std::printf("%-22s %-7.2f %9.1f %9.1f %9.1f %9.1f %9.2f %7.1f %7.1f %7.1f %8.2f\n", kPageNames[pg], r.factor,
                        r.first[pg], r.complete[pg], r.later[pg], r.chosen[pg], r.raw[pg], ratio(r.first[pg], r.raw[pg]),
                        ratio(r.later[pg], r.raw[pg]), ratio(r.chosen[pg], r.raw[pg]), at1 > 0 ? r.first[pg] / at1 : 0);
        }
    }
    // the goals: the first show of titles and pupils at most 3x its floor at every size; the
    // bookings of a year and the lending log of a day (the page opened on its year, and the
    // year chosen on the page) at most 1.5x at the largest size
    QString last = QStringLiteral("ratio to floor (goals: first show of titles, pupils <= 3; bookings, lending log "
                                  "<= 1.5 at the largest size):");
    for (const Row &r : table)
        for (Page pg : {Titles, Pupils})
            last += QStringLiteral(" %1 %2x %3")
                        .arg(QLatin1String(pg == Titles ? "titles" : "pupils"))
                        .arg(r.factor)
                        .arg(ratio(r.first[pg], r.raw[pg]), 0, 'f', 2);
    if (!table.isEmpty()) {
        const Row &big = table.last();
        for (Page pg : {Bookings, LendingLog})
            last += QStringLiteral(" %1 %2x opened %3 chosen %4")
                        .arg(QLatin1String(pg == Bookings ? "bookings" : "lending-log"))
                        .arg(big.factor)
                        .arg(ratio(big.later[pg], big.raw[pg]), 0, 'f', 2)
                        .arg(ratio(big.chosen[pg], big.raw[pg]), 0, 'f', 2);
    }
    std::printf("\n%s\n", qPrintable(last));
    return 0;
}
