// What one booking at the desks costs on a large generated school (2,000 pupils, 3,000 titles,
// 60,000 copies, 300,000 lending-log rows): 1,000 lendings and 1,000 returns, each through the
// booking class (TQVLendingBookings), through the desks' rules (TQVAusleiheDesk: copy field,
// lookup, booking and the reload of the pupil's list; TQVRueckgabeDesk: lookup and booking),
// and as the floor the same three statements typed by hand in one transaction each (log row,
// copy, title counter +1). Median per booking, once with the embedded engine and once through
// a local Firebird server. The school has forced writes on, as the program's.
//
//     cmake --build build/default --target bench_desks && build/default/bench/bench_desks [count]

#include "benchsupport.h"
#include "core/db/fbconnection.h"
#include "core/db/fbengine.h"
#include "core/db/fbquery.h"
#include "core/db/fbtransaction.h"
#include "core/lending/lendingbookings.h"
#include "core/qvkornalis.h"
#include "core/qvmessages.h"
#include "core/workconnection.h"
#include "lending/ausleihedesk.h"
#include "lending/rueckgabedesk.h"
#include "schoolgenerator.h"
#include "support_dm.h"

#include <QtCore/QElapsedTimer>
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

struct Figures
{
    double lend = 0;
    double back = 0;
    int failed = 0;
};

Figures viaBookings(FbConnection &db, const Work &w)
{
    std::vector<double> lend, back;
    Figures f;
    TQVLendingBookings b(db);
    for (int i = 0; i < w.copies.size(); ++i) {
        QElapsedTimer t;
        t.start();
        f.failed += b.Lend(w.copies[i], w.pupils[i % w.pupils.size()], kDate).booked() ? 0 : 1;
        lend.push_back(msSince(t));
    }
    for (int copy : w.copies) {
        QElapsedTimer t;
        t.start();
        f.failed += b.Return(copy, kDate.addDays(300), QStringLiteral("B")).booked() ? 0 : 1;
        back.push_back(msSince(t));
    }
    f.lend = kxbench::Median(lend);
    f.back = kxbench::Median(back);
    return f;
}

Figures viaDesks(const Work &w)
{
    std::vector<double> lend, back;
    Figures f;
    TQVAusleiheDesk a;
    a.showMessage = [&f](const QString &, const QString &, const QString &, const QString &) { ++f.failed; };
    a.playSound = [](const QString &) {};
    a.open(-1);
    // ten copies per pupil, as at the start of a school year
    for (int i = 0; i < w.copies.size(); ++i) {
        if (i % 10 == 0) {
            a.edBenutzerNr = QString::number(w.pupils[(i / 10) % w.pupils.size()]);
            a.pupilEnter();
        }
        QElapsedTimer t;
        t.start();
        a.copyKey();
        a.edBuchNr = LendingParams->LMIDToBarcodeStr(w.copies[i]);
        a.copyEnter();
        lend.push_back(msSince(t));
    }
    TQVRueckgabeDesk r;
    r.showMessage = a.showMessage;
    r.playSound = a.playSound;
    r.open(-1);
    r.eZustand = QStringLiteral("B=Brauchbar");
    for (int copy : w.copies) {
        QElapsedTimer t;
        t.start();
        r.copyKey();
        r.edBuchNr = LendingParams->LMIDToBarcodeStr(copy);
        r.copyEnter();
        back.push_back(msSince(t));
    }
    f.lend = kxbench::Median(lend);
    f.back = kxbench::Median(back);
    return f;
}

// The floor: the statements of a lending and of a return by hand, one transaction each.
Figures rawSql(FbConnection &db, const Work &w)
{
    std::vector<double> lend, back;
    Figures f;
    FbQuery log(db,
                QStringLiteral(
                    "INSERT INTO Ausleihe (Vorgang, Datum, BenutzerID, ExemplarID) VALUES (:v, :d, :b, :e)"));
    FbQuery out(db, QStringLiteral("UPDATE Bestand SET BenutzerID=:b, Ausleihdatum=:d, Status='L', "
                                   "ANZ_Ausleihen=ANZ_Ausleihen+1 WHERE ID=:e"));
    FbQuery in(
        db, QStringLiteral("UPDATE Bestand SET Ausleihdatum=NULL, GRDatum=NULL, BenutzerID=NULL, Status='V', "
                           "Zustand='B' WHERE ID=:e"));
    FbQuery title(db, QStringLiteral("UPDATE Titel SET ANZ_Ausleihe=ANZ_Ausleihe+:n WHERE ID=(SELECT TitelID "
                                     "FROM Bestand WHERE ID=:e)"));
    QList<int> holders;
    for (int i = 0; i < w.copies.size(); ++i) {
        const int pupil = w.pupils[i % w.pupils.size()];
        holders << pupil;
        QElapsedTimer t;
        t.start();
        FbTransaction tx(db);
        log.setParams({{QStringLiteral("v"), QStringLiteral("A")},
                       {QStringLiteral("d"), kDate},
                       {QStringLiteral("b"), pupil},
                       {QStringLiteral("e"), w.copies[i]}});
        log.exec();
        out.setParams(
            {{QStringLiteral("b"), pupil}, {QStringLiteral("d"), kDate}, {QStringLiteral("e"), w.copies[i]}});
        out.exec();
        title.setParams({{QStringLiteral("n"), 1}, {QStringLiteral("e"), w.copies[i]}});
        title.exec();
        tx.commit();
        lend.push_back(msSince(t));
    }
    for (int i = 0; i < w.copies.size(); ++i) {
        QElapsedTimer t;
        t.start();
        FbTransaction tx(db);
        in.setParams({{QStringLiteral("e"), w.copies[i]}});
        in.exec();
        log.setParams({{QStringLiteral("v"), QStringLiteral("R")},
                       {QStringLiteral("d"), kDate.addDays(300)},
                       {QStringLiteral("b"), holders[i]},
                       {QStringLiteral("e"), w.copies[i]}});
        log.exec();
        title.setParams({{QStringLiteral("n"), -1}, {QStringLiteral("e"), w.copies[i]}});
        title.exec();
        tx.commit();
        back.push_back(msSince(t));
    }
    f.lend = kxbench::Median(lend);
    f.back = kxbench::Median(back);
    return f;
}

void print(const char *mode, const char *what, const Figures &f, const Figures &floor)
{
    std::printf("%-10s %-24s lend %7.2f ms (%4.2fx)   return %7.2f ms (%4.2fx)%s\n", mode, what, f.lend,
                floor.lend > 0 ? f.lend / floor.lend : 0.0, f.back,
                floor.back > 0 ? f.back / floor.back : 0.0,
                f.failed ? qPrintable(QStringLiteral("   %1 FAILED").arg(f.failed)) : "");
}

void runAll(const char *mode, FbConnection &db, int count)
{
    SetWorkConnectionProvider([&db] { return &db; });
    // three separate sets of copies, so that no set books copies another set moved
    const Work all = pickWork(db, 3 * count);
    Work a{all.copies.mid(0, count), all.pupils};
    Work b{all.copies.mid(count, count), all.pupils};
    Work c{all.copies.mid(2 * count, count), all.pupils};
    const Figures floor = rawSql(db, c);
    const Figures bookings = viaBookings(db, a);
    const Figures desks = viaDesks(b);
    print(mode, "raw SQL (floor)", floor, floor);
    print(mode, "booking class", bookings, floor);
    print(mode, "desk rules", desks, floor);
    SetWorkConnectionProvider({});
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
    const int count = argc > 1 ? std::max(10, QString::fromLocal8Bit(argv[1]).toInt()) : 1000;

    QTemporaryDir dir;
    qputenv("HOME", QFile::encodeName(dir.path()));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(dir.filePath(QStringLiteral("config"))));
    qputenv("XDG_DATA_HOME", QFile::encodeName(dir.filePath(QStringLiteral("xdgdata"))));
    QStandardPaths::setTestModeEnabled(true);
    if (qEnvironmentVariableIsEmpty("KX_FIREBIRD_ROOT"))
        qputenv("KX_FIREBIRD_ROOT", QFile::encodeName(dir.filePath(QStringLiteral("fbroot"))));
    FbEngine::ensureConfigured();
    SetSoundEnabled(false);
    LendingParams = new TQVKornalis();
    LendingParams->BarcodescannerVerwenden = true;
    LendingParams->MaxAusleihen = 0;

    const QString dataDir = dir.filePath(QStringLiteral("daten")) + u'/';
    QElapsedTimer t;
    t.start();
    SchoolGenerator gen;
    const GeneratedSchool gs = gen.createSchool(dataDir, QStringLiteral("Grossschule"));
    if (!gs.ok) {
        std::fprintf(stderr, "%s\n", qPrintable(gs.error));
        return 1;
    }
    std::printf("%-40s %10.0f ms\n", "generate the school", msSince(t));
    std::printf("%d lendings and %d returns per line; median per booking; factor against the floor\n", count,
                count);

    {
        FbConnection db;
        db.attachLocal(gs.databaseFile);
        runAll("embedded", db, count);
    }
    {
        kxdmtest::Server server;
        QString error;
        if (!server.start(QStringLiteral("grossschule"), gs.databaseFile, QStringLiteral("Bench-Desks-1"),
                          &error)) {
            std::fprintf(stderr, "Firebird server: %s\n", qPrintable(error));
            return 1;
        }
        FbConnection db;
        FbRemoteLogin login;
        login.port = server.port();
        login.database = QStringLiteral("grossschule");
        login.user = QStringLiteral("SYSDBA");
        login.password = QStringLiteral("Bench-Desks-1");
        db.attachRemote(login);
        runAll("server", db, count);
        db.detach();
        server.stop();
    }
    delete LendingParams;
    LendingParams = nullptr;
    return 0;
}
