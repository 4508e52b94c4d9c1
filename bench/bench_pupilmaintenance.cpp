// The year-end promotion, the deletion of one class and the bulk change of one pupil field on
// the generated school, its pupils regrouped into classes of 30 (grades 5 to 13: 72 classes at
// 1, 270 at 4, 1,071 at 16), each beside the same statements typed by hand and prepared once
// (the raw floor):
//   promotion   as the dialog runs it (TQVVersetzungRules::Ausfuehren): the highest grade leaves
//               through the shared leaver update, class by class, every other class moves up,
//               from the highest grade down; it grows with the number of classes;
//   deletion    one class of 30 with its copies, lending log and pre-orders
//               (TQVSchuelerLoeschen::Klasse): the same work at every size;
//   bulk change "Zahlung %" for a class of 1,000 pupils (TQVBenutzerdatenUpdate::Ausfuehren).
// Each run is one transaction that is rolled back afterwards, so every run starts from the same
// school; module and floor take turns, run by run; the figures are medians of the process's
// processor time (wall clock beside them), printed as a table with each time's growth from the
// size before. Below it, the engine's counters of one promotion (the attachment's MON$IO_STATS
// and MON$RECORD_STATS, read through a second connection) per class: pages read from the file,
// pages fetched from the cache, pages marked, records read through an index and in table order.
//
//     cmake --build build/default --target bench_pupilmaintenance
//     build/default/bench/bench_pupilmaintenance [--factors 0.25,1,4,16] [--repeat 7]
//                                                [--only promotion|deletion|bulk]
//
// Generating the school at 16 takes minutes: KX_BENCH_SCHOOL_CACHE=<folder> keeps each size.

#include "benchsupport.h"
#include "domain/pupilleavers.h"
#include "firebird/fbconnection.h"
#include "firebird/fbquery.h"
#include "firebird/fbtransaction.h"
#include "pupils/benutzerdatenupdate.h"
#include "pupils/schuelerloeschen.h"
#include "pupils/versetzung.h"
#include "schoolgenerator.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QElapsedTimer>
#include <QtCore/QTemporaryDir>

#include <cstdio>
#include <vector>

#include <sys/resource.h>

using namespace kx::db;

namespace {

const QDate kLeaving(2026, 7, 15);
const int kClassSize = 30;

struct Timing
{
    std::vector<double> cpu, wall, sys;
    void add(double c, double w, double s)
    {
        cpu.push_back(c);
        wall.push_back(w);
        sys.push_back(s);
    }
};

// Processor time the process spent in the kernel so far, in milliseconds (reading and writing
// pages, temporary files).
double SystemMs()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return double(u.ru_stime.tv_sec) * 1e3 + double(u.ru_stime.tv_usec) / 1e3;
}

// The engine's counters of one attachment.
struct Counters
{
    qint64 reads = 0, writes = 0, fetches = 0, marks = 0; // pages
    qint64 seqReads = 0, idxReads = 0, updates = 0, deletes = 0, backouts = 0, purges = 0, expunges = 0,
           backversionReads = 0; // records

    Counters operator-(const Counters &o) const
    {
        return {reads - o.reads,     writes - o.writes,     fetches - o.fetches,
                marks - o.marks,     seqReads - o.seqReads, idxReads - o.idxReads,
                updates - o.updates, deletes - o.deletes,   backouts - o.backouts,
                purges - o.purges,   expunges - o.expunges, backversionReads - o.backversionReads};
    }
};

// Reads the counters of attachment `id` through the connection `monitor` (each read in a
// transaction of its own, so it sees the numbers of now).
Counters readCounters(FbConnection &monitor, qint64 id)
{
    FbQuery q(
        monitor,
        QStringLiteral("SELECT io.MON$PAGE_READS, io.MON$PAGE_WRITES, io.MON$PAGE_FETCHES, io.MON$PAGE_MARKS,"
                       " r.MON$RECORD_SEQ_READS, r.MON$RECORD_IDX_READS, r.MON$RECORD_UPDATES,"
                       " r.MON$RECORD_DELETES, r.MON$RECORD_BACKOUTS, r.MON$RECORD_PURGES,"
                       " r.MON$RECORD_EXPUNGES, r.MON$BACKVERSION_READS"
                       " FROM MON$ATTACHMENTS a JOIN MON$IO_STATS io ON io.MON$STAT_ID = a.MON$STAT_ID"
                       " JOIN MON$RECORD_STATS r ON r.MON$STAT_ID = a.MON$STAT_ID"
                       " WHERE a.MON$ATTACHMENT_ID = :id"));
    q.setParam(QStringLiteral("id"), id);
    q.open();
    Counters c;
    if (q.eof())
        return c;
    qint64 *fields[] = {&c.reads,   &c.writes,  &c.fetches,  &c.marks,  &c.seqReads, &c.idxReads,
                        &c.updates, &c.deletes, &c.backouts, &c.purges, &c.expunges, &c.backversionReads};
    for (int i = 0; i < 12; ++i)
        *fields[i] = q.field(i).asInt64();
    return c;
}

// Runs prepare and then work inside a transaction that is rolled back, and times the work;
// with a monitor, *counters gets what the work cost the engine.
template <class Prepare, class Work>
void timed(FbConnection &db, Timing &timing, Prepare prepare, Work work, FbConnection *monitor = nullptr,
           qint64 attachment = 0, Counters *counters = nullptr)
{
    FbTransaction tx(db);
    prepare();
    const Counters before = monitor ? readCounters(*monitor, attachment) : Counters();
    const double c0 = kxbench::CpuMs();
    const double s0 = SystemMs();
    QElapsedTimer t;
    t.start();
    work();
    timing.add(kxbench::CpuMs() - c0, double(t.nsecsElapsed()) / 1e6, SystemMs() - s0);
    if (monitor && counters)
        *counters = readCounters(*monitor, attachment) - before;
}

// The generated school's pupils come grade by grade in the order of their IDs; each grade is
// cut into classes of 30 in that order ("5aa", "5ab", ...; the last class of a grade may be
// smaller). Committed; the old versions of the rows are collected before any run.
void regroupIntoClassesOf30(FbConnection &db)
{
    struct Grade
    {
        int stufe, first, last;
    };
    QList<Grade> grades;
    {
        FbQuery q(db,
                  QStringLiteral("SELECT Stufe, MIN(ID), MAX(ID) FROM Benutzer GROUP BY Stufe ORDER BY 1"));
        q.open();
        for (; !q.eof(); q.next())
            grades << Grade{q.field(0).asInt(), q.field(1).asInt(), q.field(2).asInt()};
    }
    {
        FbTransaction tx(db);
        FbQuery u(db, QStringLiteral("UPDATE Benutzer SET Klasse=:k WHERE ID BETWEEN :lo AND :hi"));
        for (const Grade &g : std::as_const(grades)) {
            for (int i = 0; g.first + i * kClassSize <= g.last; ++i) {
                const QString name = QString::number(g.stufe) + QChar(u'a' + i / 26) + QChar(u'a' + i % 26);
                u.setParam(QStringLiteral("k"), name);
                u.setParam(QStringLiteral("lo"), g.first + i * kClassSize);
                u.setParam(QStringLiteral("hi"), g.first + (i + 1) * kClassSize - 1);
                u.exec();
            }
        }
        tx.commit();
    }
    // reading every row collects the versions the regrouping left behind
    db.selectValue(QStringLiteral("SELECT COUNT(*) FROM Benutzer WHERE Bemerkung IS NULL OR Klasse IS NULL"));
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
    const QList<double> factors = kxbench::FactorsFromArgs(argc, argv, {0.25, 1, 4, 16});
    const int repeat = std::max(3, kxbench::ArgValue(argc, argv, "--repeat", "7").toInt());
    const QByteArray only = kxbench::ArgValue(argc, argv, "--only");
    auto runs = [&only](const char *step) { return only.isEmpty() || only == step; };

    QTemporaryDir dir;
    kxbench::UseTemporaryHome(dir.path());
    const QString dataDir = dir.filePath(QStringLiteral("daten")) + u'/';
    QDir().mkpath(dataDir);

    kxbench::ScaleTable table;
    const QString promotionStep = QStringLiteral("promotion (all classes)");
    const QString promotionFloor = QStringLiteral("promotion floor");
    const QString deletionStep = QStringLiteral("deletion of one class of 30");
    const QString deletionFloor = QStringLiteral("deletion floor");
    const QString bulkStep = QStringLiteral("bulk change (1,000 pupils)");
    const QString bulkFloor = QStringLiteral("bulk change floor");
    table.setFloor(promotionStep, promotionFloor);
    table.setFloor(deletionStep, deletionFloor);
    table.setFloor(bulkStep, bulkFloor);
    QStringList counterLines;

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
        FbConnection monitor(QStringLiteral("Monitor"));
        monitor.attachLocal(gs.databaseFile);
        const qint64 attachment =
            db.selectValue(QStringLiteral("SELECT CURRENT_CONNECTION FROM RDB$DATABASE")).toLongLong();
        regroupIntoClassesOf30(db);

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
        // the class deleted: the first of grade 8, in the middle of the pupils
        const QString deleted = QStringLiteral("8aa");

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
        auto runPromotionFloor = [&] {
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
        FbQuery pupilsOf(db, QStringLiteral("SELECT ID FROM Benutzer WHERE Klasse=:Klasse"));
        FbQuery lentTitles(db, QStringLiteral("SELECT DISTINCT TitelID FROM Bestand WHERE BenutzerID=:PID "
                                              "AND Status='L' AND TitelID IS NOT NULL"));
        FbQuery retire(db, QStringLiteral("UPDATE Bestand SET Status='A', Zustand='S', Abgangsdatum=:Datum, "
                                          "BenutzerID=NULL, Ausleihdatum=NULL WHERE BenutzerID=:PID AND "
                                          "Status='L'"));
        FbQuery release(db, QStringLiteral("UPDATE Bestand SET BenutzerID=NULL WHERE BenutzerID=:PID"));
        FbQuery log(db, QStringLiteral("DELETE FROM Ausleihe WHERE BenutzerID=:PID"));
        FbQuery preOrders(db, QStringLiteral("DELETE FROM Vorbestellungen WHERE PID=:PID"));
        FbQuery dropClass(db, QStringLiteral("DELETE FROM Benutzer WHERE Klasse=:Klasse"));
        FbQuery recount(db,
                        QStringLiteral("UPDATE Titel t SET ANZ_Bestand = (SELECT COUNT(b.ID) FROM Bestand b"
                                       " WHERE (b.TitelID = t.ID) AND (b.Status IN ('V', 'L'))),"
                                       " ANZ_Ausleihe = (SELECT COUNT(b.ID) FROM Bestand b"
                                       " WHERE (b.TitelID = t.ID) AND (b.Status = 'L')) WHERE t.ID = :TID"));
        auto runDeletionFloor = [&] {
            QList<int> ids;
            pupilsOf.setParam(QStringLiteral("Klasse"), deleted);
            pupilsOf.open();
            for (; !pupilsOf.eof(); pupilsOf.next())
                ids << pupilsOf.field(0).asInt();
            pupilsOf.close();
            QList<int> titles;
            for (int id : std::as_const(ids)) {
                lentTitles.setParam(QStringLiteral("PID"), id);
                lentTitles.open();
                for (; !lentTitles.eof(); lentTitles.next())
                    titles << lentTitles.field(0).asInt();
                lentTitles.close();
                retire.setParam(QStringLiteral("Datum"), kLeaving);
                retire.setParam(QStringLiteral("PID"), id);
                retire.exec();
                for (FbQuery *q : {&release, &log, &preOrders}) {
                    q->setParam(QStringLiteral("PID"), id);
                    q->exec();
                }
            }
            dropClass.setParam(QStringLiteral("Klasse"), deleted);
            dropClass.exec();
            std::sort(titles.begin(), titles.end());
            titles.erase(std::unique(titles.begin(), titles.end()), titles.end());
            for (int t : std::as_const(titles)) {
                recount.setParam(QStringLiteral("TID"), t);
                recount.exec();
            }
        };
        FbQuery bulk(db, QStringLiteral("UPDATE Benutzer SET LMA_Zahlbetrag=:Wert WHERE Klasse=:Klasse"));

        kxbench::ResetPeakMemory();
        const long memoryBefore = kxbench::CurrentMemoryKb();
        Timing promotionModule, promotionRaw, deletionModule, deletionRaw, bulkModule, bulkRaw;
        Counters promotionCounters, floorCounters, deletionCounters;
        // processor time at each row's end (the rows' progress), of the last promotion run
        std::vector<double> stamps;
        qint64 moved = 0, removed = 0, changed = 0;
        for (int i = 0; i < repeat; ++i) {
            if (runs("promotion")) {
                timed(
                    db, promotionModule, nothing,
                    [&] {
                        stamps.clear();
                        const TQVVersetzungErgebnis r = TQVVersetzungRules::Ausfuehren(
                            db, rows, kLeaving, [&](int, int) { stamps.push_back(kxbench::CpuMs()); });
                        moved = r.ok ? r.versetzt + r.abgaenger : -1;
                    },
                    &monitor, attachment, &promotionCounters);
                timed(db, promotionRaw, nothing, runPromotionFloor, &monitor, attachment, &floorCounters);
            }
            if (runs("deletion")) {
                timed(
                    db, deletionModule, nothing,
                    [&] {
                        const TQVLoeschErgebnis r = TQVSchuelerLoeschen::Klasse(db, deleted, kLeaving);
                        removed = r.done() ? r.geloescht : -1;
                    },
                    &monitor, attachment, &deletionCounters);
                timed(db, deletionRaw, nothing, runDeletionFloor);
            }
            if (!runs("bulk"))
                continue;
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
        auto add = [&](const QString &step, const Timing &t) {
            if (!t.cpu.empty())
                table.add(step, f, kxbench::Median(t.cpu));
        };
        add(promotionStep, promotionModule);
        add(promotionFloor, promotionRaw);
        add(deletionStep, deletionModule);
        add(deletionFloor, deletionRaw);
        add(bulkStep, bulkModule);
        add(bulkFloor, bulkRaw);

        QVariantList cache;
        {
            FbQuery q(db,
                      QStringLiteral("SELECT MON$PAGE_BUFFERS, MON$PAGE_SIZE, MON$PAGES FROM MON$DATABASE"));
            q.open();
            for (int i = 0; i < 3; ++i)
                cache << q.field(i).asInt64();
        }
        std::printf(
            "%-5.2f %6d pupils, %4d classes, %lld pupils moved, %lld deleted, %lld changed; "
            "kernel ms of the promotion %.1f / %.1f; wall ms: promotion %.1f / %.1f, deletion %.1f / "
            "%.1f, bulk %.1f / %.1f; "
            "cache %d pages of %d bytes, file %lld pages; memory %ld MiB before the runs, peak %ld MiB\n",
            f, sizes.pupils, int(klassen.size()), static_cast<long long>(moved),
            static_cast<long long>(removed), static_cast<long long>(changed),
            kxbench::Median(promotionModule.sys), kxbench::Median(promotionRaw.sys),
            kxbench::Median(promotionModule.wall), kxbench::Median(promotionRaw.wall),
            kxbench::Median(deletionModule.wall), kxbench::Median(deletionRaw.wall),
            kxbench::Median(bulkModule.wall), kxbench::Median(bulkRaw.wall), cache.value(0).toInt(),
            cache.value(1).toInt(), cache.value(2).toLongLong(), memoryBefore / 1024,
            kxbench::PeakMemoryKb() / 1024);
        std::fflush(stdout);
        const double n = std::max<qsizetype>(1, klassen.size());
        auto line = [&](const char *what, const Counters &c, double n) {
            counterLines << QString::asprintf(
                "%-5.2f %-10s per class: %8.1f reads %7.1f writes %9.1f fetches %7.1f marks | "
                "records: %7.1f indexed %8.1f sequential %6.1f updated/deleted %5.1f purged %5.1f back "
                "versions read",
                f, what, c.reads / n, c.writes / n, c.fetches / n, c.marks / n, c.idxReads / n,
                c.seqReads / n, (c.updates + c.deletes) / n, (c.purges + c.expunges) / n,
                c.backversionReads / n);
        };
        if (stamps.size() > 4) {
            // the classes promoted (the run's second half): does a class cost more late in the
            // run, when the transaction holds many changes, than early?
            std::vector<double> perClass;
            const size_t half = stamps.size() / 2;
            for (size_t i = half + 1; i < stamps.size(); ++i) {
                // the second half runs the rows from the last one up
                if (rows.at(qsizetype(rows.size() - 1 - (i - half))).vs)
                    perClass.push_back(stamps[i] - stamps[i - 1]);
            }
            const size_t fifth = std::max<size_t>(1, perClass.size() / 5);
            counterLines << QString::asprintf("%-5.2f promotion  ms per class: %.3f over the first fifth of "
                                              "the classes, %.3f over the last",
                                              f,
                                              kxbench::Median({perClass.begin(), perClass.begin() + fifth}),
                                              kxbench::Median({perClass.end() - fifth, perClass.end()}));
        }
        line("promotion", promotionCounters, n);
        line("floor", floorCounters, n);
        line("deletion", deletionCounters, 1);
        monitor.detach();
        db.detach();
    }
    table.print();
    std::printf("\nengine counters of the last promotion run (pages and records per class)\n");
    for (const QString &l : std::as_const(counterLines))
        std::printf("%s\n", qPrintable(l));
    return 0;
}
