// The year-end promotion and the bulk change of one pupil field on the large generated school
// (2,000 pupils in 54 classes of grades 5 to 13), each beside the same UPDATE statements typed
// by hand and prepared once: the promotion as the dialog runs it (TQVVersetzungRules::Ausfuehren:
// the highest grade leaves through the shared leaver update, every other class moves up, from
// the highest grade down) and the bulk change of "Zahlung %" for a class of 1,000 pupils
// (TQVBenutzerdatenUpdate::Ausfuehren). Each run is one transaction that is rolled back
// afterwards, so every run starts from the same school; module and floor take turns, run by
// run; the figures are medians of the process's processor time (wall clock beside them).
//
//     cmake --build build/default --target bench_pupilmaintenance
//     build/default/bench/bench_pupilmaintenance [--factors 1] [--repeat 15]

#include "benchsupport.h"
#include "domain/pupilleavers.h"
#include "firebird/fbconnection.h"
#include "firebird/fbquery.h"
#include "firebird/fbtransaction.h"
#include "pupils/benutzerdatenupdate.h"
#include "pupils/versetzung.h"
#include "schoolgenerator.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QElapsedTimer>
#include <QtCore/QTemporaryDir>

#include <cstdio>
#include <vector>

using namespace kx::db;

namespace {

const QDate kLeaving(2026, 7, 15);

struct Timing
{
    std::vector<double> cpu, wall;
    void add(double c, double w)
    {
        cpu.push_back(c);
        wall.push_back(w);
    }
};

// Runs prepare and then work inside a transaction that is rolled back, and times the work.
template <class Prepare, class Work> void timed(FbConnection &db, Timing &timing, Prepare prepare, Work work)
{
    FbTransaction tx(db);
    prepare();
    const double c0 = kxbench::CpuMs();
    QElapsedTimer t;
    t.start();
    work();
    timing.add(kxbench::CpuMs() - c0, double(t.nsecsElapsed()) / 1e6);
}

QStringList classes(FbConnection &db)
{
    QStringList out;
    FbQuery q(db,
              QStringLiteral("SELECT Klasse, MIN(Stufe) FROM Benutzer WHERE Klasse IS DISTINCT FROM '<AB>' "
                             "AND Klasse IS NOT NULL GROUP BY Klasse ORDER BY 2, 1"));
    q.open();
    for (; !q.eof(); q.next())
        out << q.field(0).asString();
    return out;
}

} // namespace

int main(int argc, char **argv)
{
    kxbench::InstallQuietMessageHandler();
    QCoreApplication app(argc, argv);
    const QList<double> factors = kxbench::FactorsFromArgs(argc, argv, {1.0});
    const int repeat = std::max(3, kxbench::ArgValue(argc, argv, "--repeat", "15").toInt());

    QTemporaryDir dir;
    kxbench::UseTemporaryHome(dir.path());
    const QString dataDir = dir.filePath(QStringLiteral("daten")) + u'/';
    QDir().mkpath(dataDir);

    double lastPromotion = 0, lastBulk = 0;
    std::printf("%-7s %7s | %-34s | %-34s\n", "factor", "pupils", "promotion: module / floor ms (cpu)",
                "bulk change: module / floor ms (cpu)");
    for (double f : factors) {
        SchoolGeneratorSizes sizes = SchoolGeneratorSizes::Scaled(f);
        const QString school = QStringLiteral("Schule_%1").arg(int(f * 100));
        SchoolGenerator gen(sizes);
        const GeneratedSchool gs = gen.createSchool(dataDir, school);
        if (!gs.ok) {
            std::fprintf(stderr, "%s\n", qPrintable(gs.error));
            return 1;
        }
        FbConnection db;
        db.attachLocal(gs.databaseFile);

        // the promotion's rows: every class moves up, the highest grade leaves
        const QStringList klassen = classes(db);
        QList<TQVVersetzungZeile> rows =
            TQVVersetzungRules::Vorschlaege(klassen, TQVVersetzungRules::SchulformenDerKlassen(db));
        int top = 0;
        for (const QString &k : klassen)
            top = std::max(top, TQVVersetzungRules::KlasseToStufe(k));
        for (TQVVersetzungZeile &z : rows) {
            if (z.istMarkiert())
                continue;
            // every class gets a school form typed, as the statements typed by hand write one
            z.schulform = QStringLiteral("GY");
            z.schulformVorschlag.clear();
            // the dialog offers no boxes from grade 13 on; here that grade leaves
            if (TQVVersetzungRules::KlasseToStufe(z.klasse) == top) {
                z.mitHaken = true;
                z.ab = true;
            } else {
                z.vs = true;
            }
        }
        TQVVersetzungRules::Sortieren(rows);

        // a class of 1,000 pupils for the bulk change, made inside each of its transactions
        const int bulkPupils = std::min(1000, sizes.pupils);
        auto bulkClass = [&] {
            db.execute(QStringLiteral("UPDATE Benutzer SET Klasse='Bench' WHERE ID <= :n"),
                       {{QStringLiteral("n"), bulkPupils}});
        };
        auto nothing = [] {};

        // the floors: the same statements typed by hand, prepared once
        FbQuery leave(
            db, QStringLiteral(
                    "UPDATE Benutzer SET Abgangdatum=:Abgangdatum, Klasse=:NeuKlasse, Status=:StatusNeu, "
                    "Stufe=NULL, MAB=TRUE, NV=FALSE, LMA_Entgelt=NULL, Lernmittelpaket=NULL, "
                    "LMA_Anmeldung=FALSE, LMA_Bezahlt=FALSE, Bankeinzug=FALSE "
                    "WHERE Klasse IS DISTINCT FROM :KlasseAB AND NV IS DISTINCT FROM TRUE AND "
                    "Klasse=:AltKlasse"));
        FbQuery promote(db,
                        QStringLiteral("UPDATE Benutzer SET Klasse=:NeuKlasse, Schulform=:NeuSchulform, "
                                       "Stufe=:NeuStufe, Klassenlehrer=:NeuKlassenlehrer, NV=FALSE "
                                       "WHERE Klasse IS DISTINCT FROM :KlasseAB AND NV IS DISTINCT FROM TRUE "
                                       "AND Klasse=:AltKlasse"));
        FbQuery bulk(db, QStringLiteral("UPDATE Benutzer SET LMA_Zahlbetrag=:Wert WHERE Klasse=:Klasse"));
        auto promotionFloor = [&] {
            for (auto it = rows.crbegin(); it != rows.crend(); ++it) {
                if (!it->ab)
                    continue;
                leave.setParam(QStringLiteral("Abgangdatum"), kLeaving);
                leave.setParam(QStringLiteral("NeuKlasse"), QStringLiteral("<AB>"));
                leave.setParam(QStringLiteral("StatusNeu"), QStringLiteral("A"));
                leave.setParam(QStringLiteral("KlasseAB"), QStringLiteral("<AB>"));
                leave.setParam(QStringLiteral("AltKlasse"), it->klasse);
                leave.exec();
            }
            for (auto it = rows.crbegin(); it != rows.crend(); ++it) {
                if (!it->vs || it->neueKlasse.isEmpty())
                    continue;
                promote.setParam(QStringLiteral("NeuKlasse"), it->neueKlasse);
                promote.setParam(QStringLiteral("NeuSchulform"), it->schulform);
                promote.setParam(QStringLiteral("NeuStufe"), it->stufe.toInt());
                promote.setParam(QStringLiteral("NeuKlassenlehrer"), QVariant());
                promote.setParam(QStringLiteral("KlasseAB"), QStringLiteral("<AB>"));
                promote.setParam(QStringLiteral("AltKlasse"), it->klasse);
                promote.exec();
            }
        };

        Timing promotionModule, promotionRaw, bulkModule, bulkRaw;
        qint64 moved = 0, changed = 0;
        for (int i = 0; i < repeat; ++i) {
            timed(db, promotionModule, nothing, [&] {
                const TQVVersetzungErgebnis r = TQVVersetzungRules::Ausfuehren(db, rows, kLeaving);
                moved = r.ok ? r.versetzt + r.abgaenger : -1;
            });
            timed(db, promotionRaw, nothing, promotionFloor);
            timed(db, bulkModule, bulkClass, [&] {
                const TQVUpdateErgebnis r = TQVBenutzerdatenUpdate::Ausfuehren(
                    db, QStringLiteral("Bench"), QStringLiteral("Zahlung %"), QStringLiteral("80"), kLeaving);
                changed = r.ok ? r.geaendert : -1;
            });
            timed(db, bulkRaw, bulkClass, [&] {
                bulk.setParam(QStringLiteral("Wert"), 80);
                bulk.setParam(QStringLiteral("Klasse"), QStringLiteral("Bench"));
                bulk.exec();
            });
        }
        const double pm = kxbench::Median(promotionModule.cpu), pr = kxbench::Median(promotionRaw.cpu);
        const double bm = kxbench::Median(bulkModule.cpu), br = kxbench::Median(bulkRaw.cpu);
        lastPromotion = pr > 0 ? pm / pr : 0;
        lastBulk = br > 0 ? bm / br : 0;
        std::printf("%-7.2f %7d | %8.1f / %-8.1f %.2fx (%d rows)  | %8.1f / %-8.1f %.2fx (%lld pupils)\n", f,
                    sizes.pupils, pm, pr, lastPromotion, int(moved), bm, br, lastBulk,
                    static_cast<long long>(changed));
        std::printf(
            "        wall clock: promotion %.1f / %.1f ms, bulk change %.1f / %.1f ms; %d classes, %d runs\n",
            kxbench::Median(promotionModule.wall), kxbench::Median(promotionRaw.wall),
            kxbench::Median(bulkModule.wall), kxbench::Median(bulkRaw.wall), int(klassen.size()), repeat);
        std::fflush(stdout);
        db.detach();
    }
    std::printf("ratio module/floor: promotion %.2fx, bulk change %.2fx (goal <= 1.5x)\n", lastPromotion,
                lastBulk);
    return 0;
}
