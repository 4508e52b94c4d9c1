// What one booking costs through the data module, beside the raw floor, at school sizes from a
// quarter to four times the large generated school (2,000 pupils, 3,000 titles, 60,000 copies,
// 300,000 lending-log rows at 1): the retirement of a copy (TdmData::LMAusmustern: the change,
// the recount of its title and the refresh of the copy's and the title's rows in the open
// shared tables) and, as the floor, the three statements of a booking typed by hand in one
// transaction (the copy, a lending-log row, the title counter); beside it the retirement's own
// two statements (the copy, the title counter) as a second, lower floor. The two take turns, booking by
// booking, so that they meet the same load of a shared machine; the figures are medians. Then a
// lending and a return as a desk books them (BookAndShow with the desk's statements kept
// prepared: the booking class, the booked rows read inside its transaction and put into the
// open tables), against the same three-statement floor.
//
//     cmake --build build/default --target bench_bookings
//     build/default/bench/bench_bookings [--factors 0.25,0.5,1,2,4] [--count 200]

#include "benchsupport.h"
#include "domain/copyoperations.h"
#include "domain/data.h"
#include "domain/dbstatus.h"
#include "domain/lending/lendingbookings.h"
#include "domain/qveinstellungen.h"
#include "domain/qvkornalis.h"
#include "domain/qvprog.h"
#include "domain/serverlogin.h"
#include "firebird/fbconnection.h"
#include "firebird/fbengine.h"
#include "firebird/fbquery.h"
#include "firebird/fbtable.h"
#include "firebird/fbtransaction.h"
#include "lending/deskinput.h"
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

const QDate kDate(2026, 9, 7);

double msSince(const QElapsedTimer &t)
{
    return double(t.nsecsElapsed()) / 1.0e6;
}

struct Copy
{
    int id;
    int title;
};

// Available copies spread over the titles.
QList<Copy> pickCopies(FbConnection &db, int count)
{
    QList<Copy> all;
    FbQuery q(db,
              QStringLiteral(
                  "SELECT ID, TitelID FROM Bestand WHERE Status='V' AND TitelID IS NOT NULL ORDER BY ID"));
    q.open();
    for (; !q.eof(); q.next())
        all.append({q.field(0).asInt(), q.field(1).asInt()});
    QList<Copy> out;
    const int step = std::max<int>(1, int(all.size()) / std::max(1, count));
    for (int i = 0; i < all.size() && out.size() < count; i += step)
        out << all.at(i);
    return out;
}

// The floor: the three statements of a booking, prepared once, in one transaction each.
class Floor
{
public:
    explicit Floor(FbConnection &db)
        : m_db(db),
          m_copy(db, QStringLiteral(
                         "UPDATE Bestand SET Status='A', Zustand='S', Abgangsdatum=:d, BenutzerID=NULL, "
                         "Ausleihdatum=NULL WHERE ID=:id")),
          m_log(db, QStringLiteral("INSERT INTO Ausleihe (Datum, Vorgang, BenutzerID, ExemplarID, TitelID) "
                                   "VALUES (:d, 'R', 1, :id, :t)")),
          m_title(db, QStringLiteral("UPDATE Titel SET ANZ_Bestand=ANZ_Bestand-1 WHERE ID=:t"))
    {
    }
    // withLog false: the retirement's own two statements (the copy and the title counter)
    void book(const Copy &c, bool withLog = true)
    {
        FbTransaction tx(m_db);
        m_copy.setParam(QStringLiteral("d"), kDate);
        m_copy.setParam(QStringLiteral("id"), c.id);
        m_copy.exec();
        if (withLog) {
            m_log.setParam(QStringLiteral("d"), kDate);
            m_log.setParam(QStringLiteral("id"), c.id);
            m_log.setParam(QStringLiteral("t"), c.title);
            m_log.exec();
        }
        m_title.setParam(QStringLiteral("t"), c.title);
        m_title.exec();
        tx.commit();
    }

private:
    FbConnection &m_db;
    FbQuery m_copy, m_log, m_title;
};

// The floor of a lending and a return: the copy, the log row, the title counter.
class LendFloor
{
public:
    explicit LendFloor(FbConnection &db)
        : m_db(db),
          m_lend(db, QStringLiteral("UPDATE Bestand SET Status='L', BenutzerID=:p, Ausleihdatum=:d, "
                                    "ANZ_Ausleihen=COALESCE(ANZ_Ausleihen, 0)+1 WHERE ID=:id")),
          m_back(db, QStringLiteral("UPDATE Bestand SET Status='V', Zustand='B', BenutzerID=NULL, "
                                    "Ausleihdatum=NULL WHERE ID=:id")),
          m_log(db, QStringLiteral("INSERT INTO Ausleihe (Datum, Vorgang, BenutzerID, ExemplarID, TitelID) "
                                   "VALUES (:d, :v, :p, :id, :t)")),
          m_title(db, QStringLiteral("UPDATE Titel SET ANZ_Ausleihe=ANZ_Ausleihe+:n WHERE ID=:t"))
    {
    }
    void book(const Copy &c, int pupil, bool lend)
    {
        FbTransaction tx(m_db);
        FbQuery &copy = lend ? m_lend : m_back;
        if (lend) {
            copy.setParam(QStringLiteral("p"), pupil);
            copy.setParam(QStringLiteral("d"), kDate);
        }
        copy.setParam(QStringLiteral("id"), c.id);
        copy.exec();
        m_log.setParam(QStringLiteral("d"), kDate);
        m_log.setParam(QStringLiteral("v"), lend ? QStringLiteral("A") : QStringLiteral("R"));
        m_log.setParam(QStringLiteral("p"), pupil);
        m_log.setParam(QStringLiteral("id"), c.id);
        m_log.setParam(QStringLiteral("t"), c.title);
        m_log.exec();
        m_title.setParam(QStringLiteral("n"), lend ? 1 : -1);
        m_title.setParam(QStringLiteral("t"), c.title);
        m_title.exec();
        tx.commit();
    }

private:
    FbConnection &m_db;
    FbQuery m_lend, m_back, m_log, m_title;
};

QList<int> pupilsOf(FbConnection &db)
{
    QList<int> out;
    FbQuery q(db, QStringLiteral("SELECT ID FROM Benutzer WHERE Klasse IS DISTINCT FROM '<AB>' ORDER BY ID"));
    q.open();
    for (; !q.eof(); q.next())
        out << q.field(0).asInt();
    return out;
}

void quietHandler(QtMsgType type, const QMessageLogContext &, const QString &message)
{
    if (type != QtDebugMsg && !message.contains(QLatin1String("This plugin does not support")))
        std::fprintf(stderr, "%s\n", qPrintable(message));
}

} // namespace

int main(int argc, char **argv)
{
    qInstallMessageHandler(quietHandler);
    QCoreApplication app(argc, argv);
    const QList<double> factors = kxbench::FactorsFromArgs(argc, argv);
    const int count = std::max(10, kxbench::ArgValue(argc, argv, "--count", "200").toInt());

    QTemporaryDir dir;
    kxbench::UseTemporaryHome(dir.path());

    const QString dataDir = dir.filePath(QStringLiteral("daten")) + u'/';
    QDir().mkpath(dir.filePath(QStringLiteral("prog")));
    ProgEnv = new TQVProg(dir.filePath(QStringLiteral("prog/kornalis")));
    ProgEnv->GetVersionInfo();
    ProgEnv->FDataDir = dataDir;
    DBStatus = new TQVDBStatus();
    OptionsStore = new TQVOptions();
    LendingParams = new TQVKornalis();
    dmData = new TdmData();
    DBServerLogin.SessionKind = QStringLiteral("L");

    std::printf("%-7s %7s %7s %8s | %-26s | %s\n", "factor", "titles", "copies", "log rows",
                "retire: module / floor ms", "ratio (target <= 1.3)");
    QString ratios;
    for (double f : factors) {
        SchoolGeneratorSizes sizes;
        sizes.pupils = std::max(10, int(sizes.pupils * f));
        sizes.titles = std::max(10, int(sizes.titles * f));
        sizes.copies = std::max(100, int(sizes.copies * f));
        sizes.lendingLog = std::max(100, int(sizes.lendingLog * f));
        sizes.bookings = std::max(10, int(sizes.bookings * f));
        const QString school = QStringLiteral("Schule_%1").arg(int(f * 100));
        SchoolGenerator gen(sizes);
        const GeneratedSchool gs = gen.createSchool(dataDir, school);
        if (!gs.ok) {
            std::fprintf(stderr, "%s\n", qPrintable(gs.error));
            return 1;
        }
        ProgEnv->FAFileName = school;
        ProgEnv->FDataBase = school;
        ProgEnv->TitelIndexName = QStringLiteral("ixTitel");
        if (!dmData->DBOpen()) {
            std::fprintf(stderr, "DBOpen failed\n");
            return 1;
        }
        FbConnection &db = dmData->DataBase();
        const QList<Copy> copies = pickCopies(db, 4 * count);
        Floor floor(db);
        std::vector<double> module, raw, rawTwo, operation;
        int failed = 0;
        for (int i = 0; i + 3 < copies.size(); i += 4) {
            QElapsedTimer t;
            t.start();
            failed += dmData->LMAusmustern(copies.at(i).id, kDate, QStringLiteral("S"), false) == 0 ? 0 : 1;
            module.push_back(msSince(t));
            t.restart();
            floor.book(copies.at(i + 1));
            raw.push_back(msSince(t));
            t.restart();
            floor.book(copies.at(i + 2), false);
            rawTwo.push_back(msSince(t));
            t.restart();
            failed += ChangeCopies(db, TQVCopySelection::Copy(copies.at(i + 3).id),
                                   TQVCopyChange::RetireAs(QStringLiteral("S"), kDate))
                              .done()
                          ? 0
                          : 1;
            operation.push_back(msSince(t));
        }
        const double m = kxbench::Median(module);
        const double r = kxbench::Median(raw);
        const double r2 = kxbench::Median(rawTwo);
        std::printf(
            "%-7.2f %7d %7d %8d | %11.2f / %-12.2f | %.2fx%s   (two-statement floor %.2f ms: %.2fx)\n", f,
            sizes.titles, sizes.copies, sizes.lendingLog, m, r, r > 0 ? m / r : 0.0,
            failed ? " (failures!)" : "", r2, r2 > 0 ? m / r2 : 0.0);
        std::printf("        the operation alone (ChangeCopies, no rows read again): %.2f ms\n",
                    kxbench::Median(operation));

        // Lending and return as a desk books them (BookAndShow: the booking class, the booked
        // rows read inside its transaction and put into the open tables after the commit, the
        // desk's statements kept prepared), against the three-statement floor.
        const QList<Copy> lendCopies = pickCopies(db, 2 * count);
        const QList<int> pupils = pupilsOf(db);
        LendFloor lendFloor(db);
        TQVDeskStatements deskStatements;
        deskStatements.begin();
        std::vector<double> lendModule, lendRaw, backModule, backRaw;
        for (int pass = 0; pass < 2; ++pass) {
            const bool lend = pass == 0;
            for (int i = 0; i + 1 < lendCopies.size(); i += 2) {
                const int pupil = pupils.at((i / 2) % pupils.size());
                QElapsedTimer t;
                t.start();
                const int copy = lendCopies.at(i).id;
                const BookingResult b = BookAndShow([&](TQVLendingBookings &bookings) {
                    return lend ? bookings.Lend(copy, pupil, kDate) : bookings.Return(copy, kDate, QStringLiteral("B"));
                });
                (lend ? lendModule : backModule).push_back(msSince(t));
                failed += b.booked() ? 0 : 1;
                t.restart();
                lendFloor.book(lendCopies.at(i + 1), pupil, lend);
                (lend ? lendRaw : backRaw).push_back(msSince(t));
            }
        }
        deskStatements.end();
        const double lm = kxbench::Median(lendModule), lr = kxbench::Median(lendRaw);
        const double bm = kxbench::Median(backModule), br = kxbench::Median(backRaw);
        std::printf("        lend:   %.2f / %.2f ms  %.2fx     return: %.2f / %.2f ms  %.2fx%s\n", lm, lr,
                    lr > 0 ? lm / lr : 0.0, bm, br, br > 0 ? bm / br : 0.0, failed ? " (failures!)" : "");
        std::fflush(stdout);
        dmData->DBClose();
        ratios += QStringLiteral(" %1x retire %2 lend %3 return %4")
                      .arg(f)
                      .arg(r > 0 ? m / r : 0.0, 0, 'f', 2)
                      .arg(lr > 0 ? lm / lr : 0.0, 0, 'f', 2)
                      .arg(br > 0 ? bm / br : 0.0, 0, 'f', 2);
    }
    delete dmData;
    dmData = nullptr;
    std::printf("ratio to the raw floor:%s\n", qPrintable(ratios));
    return 0;
}
