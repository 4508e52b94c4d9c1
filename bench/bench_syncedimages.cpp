// What the page journal's images on the disk cost (pagejournal.h): where a school is written with
// forced writes, every page's image is written through to the disk before the page, one more
// synced write for each page the engine writes. Beside it, in the same process and turn by turn
// so that both meet the same load of the machine, the same work with the images written without
// waiting for the disk (the journal as it was before: whole pages after a kill, not after a power
// cut). Wall-clock time, as a synced write costs waiting and no processor time; medians.
//
//   booking          a lending and a return at the desk (TQVLendingBookings): half their time
//   quick lending    a class of 30 gets one title (BulkLend), taken back untimed (BulkReturn)
//   promotion        every class of the school moves on (TQVVersetzungRules::Ausfuehren)
//
// The school is the generator's at each factor (2,000 pupils at 1), with forced writes as every
// school has them. The ratio synced / unsynced is printed for each.
//
//     cmake --build build/default --target bench_syncedimages
//     KX_BENCH_SCHOOL_CACHE=/tmp/schools build/default/bench/bench_syncedimages [--factors 1,16]
//         [--bookings 100] [--runs 5]

#include "benchsupport.h"
#include "domain/data.h"
#include "domain/lending/bulkbookings.h"
#include "domain/lending/lendingbookings.h"
#include "domain/qvkornalis.h"
#include "domain/qvprog.h"
#include "firebird/fbconnection.h"
#include "firebird/fbquery.h"
#include "pagejournal/pagejournal.h"
#include "pupils/versetzung.h"
#include "schoolgenerator.h"
#include "support_dm.h"
#include "support_prompts.h"

#include <QtCore/QElapsedTimer>
#include <QtCore/QFileInfo>
#include <QtWidgets/QApplication>

#include <cstdio>
#include <functional>
#include <vector>

using namespace kx::db;

namespace {

const QDate kDate(2026, 9, 7);
const QString kClass = QStringLiteral("BJ30");

double wallOf(const std::function<void()> &work)
{
    QElapsedTimer t;
    t.start();
    work();
    return kxbench::MsSince(t);
}

struct Pair
{
    std::vector<double> synced, unsynced;
    // runs `work` once in each way, the order changing from turn to turn, and `reset` untimed
    // after each
    void turn(int i, const std::function<void()> &work, const std::function<void()> &reset = {})
    {
        for (int k = 0; k < 2; ++k) {
            const bool sync = (i + k) % 2 == 0;
            kx_pagejournal_set_synced_images(sync ? 1 : 0);
            (sync ? synced : unsynced).push_back(wallOf(work));
            kx_pagejournal_set_synced_images(1);
            if (reset)
                reset();
        }
    }
    void print(const char *what) const
    {
        const double s = kxbench::Median(synced), u = kxbench::Median(unsynced);
        std::printf("  %-16s synced %9.2f ms   unsynced %9.2f ms   ratio %.2fx\n", what, s, u, u > 0 ? s / u : 0.0);
    }
};

// Every class moves: "7a" becomes "7ax" and "7ax" "7a" again.
QList<TQVVersetzungZeile> promotionRows(FbConnection &db)
{
    FbQuery q(db, QStringLiteral("SELECT DISTINCT Klasse FROM Benutzer WHERE Klasse IS NOT NULL"));
    QList<TQVVersetzungZeile> rows;
    for (q.open(); !q.eof(); q.next()) {
        TQVVersetzungZeile z;
        z.klasse = q.field(0).asString();
        z.neueKlasse = z.klasse.endsWith(u'x') ? z.klasse.chopped(1) : z.klasse + u'x';
        z.mitHaken = true;
        z.vs = true;
        rows << z;
    }
    return rows;
}

} // namespace

int main(int argc, char **argv)
{
    kxbench::InstallQuietMessageHandler();
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    const QList<double> factors = kxbench::FactorsFromArgs(argc, argv, {1, 16});
    const int bookings = std::max(2, kxbench::ArgValue(argc, argv, "--bookings", "100").toInt());
    const int runs = std::max(1, kxbench::ArgValue(argc, argv, "--runs", "5").toInt());

    kxdmtest::Globals globals;
    if (!globals.isValid()) {
        std::fprintf(stderr, "no temporary folders\n");
        return 1;
    }
    LendingParams = new TQVKornalis();
    LendingParams->MaxAusleihen = 0;
    QString ratios;
    for (double f : factors) {
        const QString school = QStringLiteral("Schule_%1").arg(int(f * 100));
        const SchoolGeneratorSizes sizes = SchoolGeneratorSizes::Scaled(f);
        const GeneratedSchool gs = SchoolGenerator(sizes).createSchool(globals.dataDir(), school);
        if (!gs.ok) {
            std::fprintf(stderr, "%s\n", qPrintable(gs.error));
            return 1;
        }
        {
            kxtest::RecordingPrompts opening;
            if (!kxdmtest::Globals::openLocal(school)) {
                std::fprintf(stderr, "DBOpen failed: %s\n", qPrintable(opening.dump()));
                return 1;
            }
        }
        kxtest::RecordingPrompts quiet;
        FbConnection &db = dmData->DataBase();
        const bool journal = QFileInfo::exists(gs.databaseFile + QStringLiteral(KX_PAGEJOURNAL_SUFFIX));
        std::printf("factor %.2f (%d pupils, %d copies), page journal %s\n", f, sizes.pupils, sizes.copies,
                    journal ? "beside the school" : "MISSING");

        // the class and its title of 40 copies on the shelf
        const kxbench::BenchClass theClass = kxbench::MakeClassWithTitle(db, kClass);
        const QList<int> &pupils = theClass.pupils;
        const QList<int> &copies = theClass.copies;
        const int title = theClass.title;

        // ---- a booking at the desk: a lending and its return, the time of one of them
        Pair booking;
        TQVLendingBookings desk(db);
        int failures = 0;
        int next = 0;
        for (int i = 0; i < bookings; ++i) {
            booking.turn(i, [&] {
                const int copy = copies.at(next % copies.size());
                failures += desk.Lend(copy, pupils.at(next % pupils.size()), kDate).booked() ? 0 : 1;
                failures += desk.Return(copy, kDate, QStringLiteral("B")).booked() ? 0 : 1;
                ++next;
            });
        }
        for (std::vector<double> *times : {&booking.synced, &booking.unsynced}) {
            for (double &t : *times)
                t /= 2;
        }

        // ---- a class's quick lending
        Pair quick;
        for (int i = 0; i < runs; ++i) {
            quick.turn(
                i,
                [&] {
                    const TQVBulkOutcome out = BulkLend(db, pupils, copies.mid(0, pupils.size()), kDate, QDate(), {});
                    failures += out.error ? 1 : 0;
                },
                [&] {
                    TQVQuickReturnFilter back;
                    back.mode = TQVQuickReturnMode::Titel;
                    back.titleID = title;
                    BulkReturn(db, QuickReturnSelection(db, back), kDate, QStringLiteral("B"), ReturnKind::Plain, {});
                });
        }

        // ---- the promotion of every class
        Pair promotion;
        const int promotionRuns = f >= 8 ? std::max(1, runs / 2) : runs;
        for (int i = 0; i < promotionRuns; ++i) {
            promotion.turn(i, [&] {
                const TQVVersetzungErgebnis r = TQVVersetzungRules::Ausfuehren(db, promotionRows(db), QDate(2026, 7, 31));
                failures += r.ok ? 0 : 1;
            });
        }

        booking.print("booking");
        quick.print("quick lending");
        promotion.print("promotion");
        if (failures > 0)
            std::printf("  %d bookings failed\n", failures);
        ratios += QStringLiteral(" %1x booking %2 quick %3 promotion %4")
                      .arg(f)
                      .arg(kxbench::Median(booking.synced) / kxbench::Median(booking.unsynced), 0, 'f', 2)
                      .arg(kxbench::Median(quick.synced) / kxbench::Median(quick.unsynced), 0, 'f', 2)
                      .arg(kxbench::Median(promotion.synced) / kxbench::Median(promotion.unsynced), 0, 'f', 2);
        dmData->DBClose();
    }
    std::printf("synced images against unsynced:%s\n", qPrintable(ratios));
    return 0;
}
