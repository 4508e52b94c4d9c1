// The balance of the accounts from the kept day sums against the sum over every booking, and
// what the trigger that keeps the sums adds to a booking, at school sizes from a quarter to four
// times the large generated school (20,000 bookings over 1,600 days and two accounts at 1):
// - the balance of all accounts up to today: the old query over Konto against AccountBalance
//   on the kept sums (medians of --runs runs each, taking turns);
// - a booking (one INSERT into Konto in a transaction of its own, committed, with the forced
//   writes of a school) with the trigger switched on and off, in alternating blocks;
// - the merge of the kept sums after the bookings the run added (the opening's step);
// - the first opening of a school without the sums: table, index, filling and trigger.
//
//     cmake --build build/default --target bench_accountbalance
//     build/default/bench/bench_accountbalance [--factors 0.25,1,4] [--runs 9] [--count 200]

#include "benchsupport.h"
#include "domain/accountoperations.h"
#include "firebird/fbconnection.h"
#include "firebird/fbengine.h"
#include "firebird/fbquery.h"
#include "firebird/schema.h"
#include "schoolgenerator.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QElapsedTimer>
#include <QtCore/QStandardPaths>
#include <QtCore/QTemporaryDir>

#include <cstdio>
#include <vector>

using namespace kx::db;

namespace {

double msSince(const QElapsedTimer &t)
{
    return double(t.nsecsElapsed()) / 1.0e6;
}

void quietHandler(QtMsgType type, const QMessageLogContext &, const QString &msg)
{
    if (type >= QtCriticalMsg)
        std::fprintf(stderr, "%s\n", qPrintable(msg));
}

// The balance as the program summed it before the kept sums.
Money bookedBalance(FbConnection &db, const QDate &date)
{
    FbQuery q(db, QStringLiteral("SELECT SUM(CASE WHEN Art='E' THEN Betrag ELSE -Betrag END) FROM Konto"
                                 " WHERE Art IN ('E','A') AND Datum<=:Datum"));
    q.setParam(QStringLiteral("Datum"), date);
    q.open();
    return q.field(0).asMoney();
}

double book(FbConnection &db, int n)
{
    QElapsedTimer t;
    t.start();
    db.execute(QStringLiteral("INSERT INTO Konto (Konto, Datum, Buchungstext, Art, Betrag)"
                              " VALUES (1, CURRENT_DATE, :Text, 'E', 12.5)"),
               {{QStringLiteral("Text"), QStringLiteral("Messung %1").arg(n)}});
    return msSince(t);
}

} // namespace

int main(int argc, char **argv)
{
    qInstallMessageHandler(quietHandler);
    QCoreApplication app(argc, argv);
    const QList<double> factors = kxbench::FactorsFromArgs(argc, argv);
    const int runs = std::max(1, kxbench::ArgValue(argc, argv, "--runs", "9").toInt());
    const int count = std::max(20, kxbench::ArgValue(argc, argv, "--count", "200").toInt());

    QTemporaryDir dir;
    kxbench::UseTemporaryHome(dir.path());
    const QString dataDir = dir.filePath(QStringLiteral("daten")) + u'/';
    QDir().mkpath(dataDir);

    std::printf("%-7s %8s %10s | %-24s | %-26s | %-9s | %s\n", "factor", "bookings", "kept rows",
                "balance: Konto / kept ms", "booking: trigger on / off", "merge ms", "first fill ms");
    QString ratios;
    for (double f : factors) {
        // only the bookings matter here; the other tables stay small
        SchoolGeneratorSizes sizes = SchoolGeneratorSizes::Scaled(f);
        sizes.titles = 10;
        sizes.copies = 100;
        sizes.lendingLog = 100;
        const GeneratedSchool gs =
            SchoolGenerator(sizes).createSchool(dataDir, QStringLiteral("Schule_%1").arg(int(f * 100)));
        if (!gs.ok) {
            std::fprintf(stderr, "%s\n", qPrintable(gs.error));
            return 1;
        }
        FbConnection db;
        db.attachLocal(gs.databaseFile);
        if (!KeptBalanceUsable(db)) {
            std::fprintf(stderr, "the generated school has no kept sums\n");
            return 1;
        }
        const qint64 keptRows = KeptBalanceSize(db).rows;
        const QDate today = QDate::currentDate();

        std::vector<double> booked, kept;
        for (int r = 0; r < runs; ++r) {
            QElapsedTimer t;
            t.start();
            const Money a = bookedBalance(db, today);
            booked.push_back(msSince(t));
            t.restart();
            const Money b = AccountBalance(db, today, -1);
            kept.push_back(msSince(t));
            if (a != b) {
                std::fprintf(stderr, "the balances differ: %s / %s\n", qPrintable(a.toString()),
                             qPrintable(b.toString()));
                return 1;
            }
        }

        std::vector<double> on, off;
        const int block = 10;
        for (int n = 0; n < count; n += 2 * block) {
            for (int i = 0; i < block; ++i)
                on.push_back(book(db, n + i));
            db.execute(QStringLiteral("ALTER TRIGGER KONTO_SALDO INACTIVE"));
            for (int i = 0; i < block; ++i)
                off.push_back(book(db, n + block + i));
            db.execute(QStringLiteral("ALTER TRIGGER KONTO_SALDO ACTIVE"));
        }
        // (the sums now lack the bookings made while the trigger was off: the school is thrown
        // away, only the merge's cost is measured)
        QElapsedTimer t;
        t.start();
        MergeKeptBalances(db);
        const double merge = msSince(t);

        // an existing school without the sums: what its first opening adds (table, index, the
        // filling from every booking and the trigger)
        db.execute(QStringLiteral("DROP TRIGGER KONTO_SALDO"));
        db.execute(QStringLiteral("DROP TABLE KontoSaldo"));
        t.restart();
        SchemaManager(db).createMissing();
        const double fill = msSince(t);

        std::printf("%-7.2f %8d %10lld | %10.2f / %-11.2f | %11.2f / %-12.2f | %9.1f | %.1f\n", f, sizes.bookings,
                    static_cast<long long>(keptRows), kxbench::Median(booked), kxbench::Median(kept),
                    kxbench::Median(on), kxbench::Median(off), merge, fill);
        std::fflush(stdout);
        ratios += QStringLiteral(" %1x %2 / %3").arg(f).arg(kxbench::Median(kept) / std::max(0.001, kxbench::Median(booked)), 0, 'f', 2).arg(kxbench::Median(on) / std::max(0.001, kxbench::Median(off)), 0, 'f', 2);
    }
    std::printf("ratio balance from the kept sums / summing the bookings, booking with the sums' trigger / "
                "without:%s\n",
                qPrintable(ratios));
    return 0;
}
