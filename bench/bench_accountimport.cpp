// The booking import and the direct-debit file on the large generated school (2,000 pupils,
// 20,000 bookings at 1), each beside a raw floor in the same process, taking turns run by run:
// - importing 5,000 bank bookings from a CSV file: the program reads the file with its CSV
//   reader (header and aliases, German amounts) and books every row in one transaction
//   (TakeOverBookings: a look-up for a booking it repeats, the insert, then the balance and
//   paid mark of every pupil it touched); the floor splits the lines by hand and runs, through
//   Firebird's own API with literal values, the same look-up and insert per row and one
//   balance update per pupil, in one transaction;
// - writing a DTAUS file of 2,000 direct debits: the program selects the pupils
//   (LoadDtaSelection), builds the file (DTAUS writer with its checks and character
//   conversion) and writes it whole; the floor fetches the same rows through the raw API and
//   formats fixed records with snprintf into a file.
// Figures are medians of processor time (the embedded engine runs in this process); the last
// line holds the two ratios program / floor.
//
//     cmake --build build/default --target bench_accountimport
//     build/default/bench/bench_accountimport [--runs 5] [--factor 1]

#include "base/bookingreader.h"
#include "benchsupport.h"
#include "domain/accounts/bookingimport.h"
#include "domain/accounts/dtaexport.h"
#include "firebird/fbconnection.h"
#include "firebird/fbquery.h"
#include "rawfloor.h"
#include "schoolgenerator.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QElapsedTimer>
#include <QtCore/QFile>
#include <QtCore/QRandomGenerator>
#include <QtCore/QSet>
#include <QtCore/QTemporaryDir>

#include <cstdio>
#include <vector>

using namespace kx::db;

namespace {

const QDate kPeriodStart(2026, 8, 1);
const int kImportRows = 5000;

// A bank's CSV export: a title line, the header, 5,000 bookings of random pupils.
QByteArray makeCsv(const QList<int> &pupils)
{
    QRandomGenerator rnd(20261214);
    QByteArray csv = "Umsätze Girokonto Schule\nBuchungstag;Auftraggeber;Verwendungszweck;Betrag;SID;BelegNr\n";
    for (int i = 0; i < kImportRows; ++i) {
        const QDate d = QDate(2026, 9, 1).addDays(i % 90);
        const int pupil = pupils.at(rnd.bounded(int(pupils.size())));
        const int cents = 500 + rnd.bounded(4000);
        csv += d.toString(QStringLiteral("dd.MM.yyyy")).toLatin1() + ";Eltern " + QByteArray::number(pupil) +
               ";Entgelt Lernmittel;" + QByteArray::number(cents / 100) + ',' +
               QByteArray::number(cents % 100).rightJustified(2, '0') + " EUR;" + QByteArray::number(pupil) +
               ";KA-" + QByteArray::number(i / 50) + '\n';
    }
    return csv;
}

// What a run added goes again, and the balances are those of the bookings before it.
void resetImport(FbConnection &db, int lastID)
{
    db.execute(QStringLiteral("DELETE FROM Konto WHERE ID > :ID"), {{QStringLiteral("ID"), lastID}});
    db.execute(QStringLiteral("UPDATE Benutzer SET Kontostand=0, LMA_Bezahlt=FALSE"));
}

double programImport(FbConnection &db, const QString &csv, int *taken)
{
    const double start = kxbench::CpuMs();
    const TQVBookingReadResult read = CreateCsvBookingReader()->read(csv, {});
    QList<TQVImportRow> rows;
    rows.reserve(read.rows.size());
    for (int i = 0; i < read.rows.size(); ++i) {
        TQVImportRow r;
        r.index = i;
        r.rowNumber = i + 1;
        r.row = &read.rows.at(i);
        r.person = read.rows.at(i).eName;
        r.buchungstext = read.rows.at(i).buchungstext;
        r.kategorie = QStringLiteral("Ausleihentgelt");
        rows << r;
    }
    const TQVImportResult r = TakeOverBookings(db, rows, 1, kPeriodStart);
    *taken = r.taken;
    return kxbench::CpuMs() - start;
}

double floorImport(RawFloor &raw, const QString &csv, int *taken)
{
    const double start = kxbench::CpuMs();
    QFile f(csv);
    f.open(QIODevice::ReadOnly);
    const QByteArray data = f.readAll();
    const QList<QByteArray> lines = data.split('\n');
    raw.beginWrite();
    QSet<int> pupils;
    int n = 0;
    for (int i = 2; i < lines.size(); ++i) {
        const QList<QByteArray> c = lines.at(i).split(';');
        if (c.size() < 6)
            continue;
        const QByteArray &d = c.at(0);
        const QByteArray date = d.mid(6, 4) + '-' + d.mid(3, 2) + '-' + d.mid(0, 2);
        QByteArray amount = c.at(3).left(c.at(3).indexOf(' '));
        amount.replace(',', '.');
        const QByteArray pupil = c.at(4);
        const QString where = QStringLiteral("Datum='%1' AND Betrag=%2 AND Art='E' AND BenutzerID=%3 AND "
                                             "UPPER(Belegnummer)=UPPER('%4') AND UPPER(Buchungstext)=UPPER('%5')")
                                  .arg(QLatin1String(date), QLatin1String(amount), QLatin1String(pupil),
                                       QLatin1String(c.at(5)), QString::fromUtf8(c.at(2)));
        raw.fetchNumber(QStringLiteral("SELECT FIRST 1 ID FROM Konto WHERE ") + where);
        raw.execute(QStringLiteral("INSERT INTO Konto (Konto, Datum, Belegnummer, Buchungstext, Art, Betrag, BenutzerID,"
                                   " Person, Kategorie) VALUES (1, '%1', '%2', '%3', 'E', %4, %5, '%6', "
                                   "'Ausleihentgelt')")
                        .arg(QLatin1String(date), QLatin1String(c.at(5)), QString::fromUtf8(c.at(2)),
                             QLatin1String(amount), QLatin1String(pupil), QString::fromUtf8(c.at(1))));
        pupils.insert(pupil.toInt());
        ++n;
    }
    for (int p : std::as_const(pupils))
        raw.execute(QStringLiteral("UPDATE Benutzer SET Kontostand=(SELECT COALESCE(SUM(IIF(Art='E', Betrag, -Betrag)),"
                                   " 0) FROM Konto WHERE BenutzerID=%1 AND Art IN ('E','A') AND Datum>='2026-08-01'),"
                                   " LMA_Bezahlt=FALSE WHERE ID=%1")
                        .arg(p));
    raw.commit();
    *taken = n;
    return kxbench::CpuMs() - start;
}

double programDtaus(FbConnection &db, const QString &file, int *bookings)
{
    const double start = kxbench::CpuMs();
    const QList<TQVDtaPupil> pupils = LoadDtaSelection(db, QStringLiteral("<alle>"));
    const TQVDtaFile dta = BuildDtaFile(pupils, {QStringLiteral("Schule am Park"), 7300125, 90050011},
                                        QDate(2026, 12, 14));
    QString error;
    WriteDtaFile(file, dta.data, &error);
    *bookings = dta.bookings;
    return kxbench::CpuMs() - start;
}

double floorDtaus(RawFloor &raw, const QString &file, int *bookings)
{
    const double start = kxbench::CpuMs();
    raw.begin();
    const int rows = raw.fetchAll(QStringLiteral(
        "SELECT s.ID, s.Name, s.Vorname, s.Kontoinhaber, s.Kontonummer, s.BLZ, s.Lernmittelpaket, s.LMA_Entgelt,"
        " s.LMA_Zahlbetrag, s.Kontostand, p.LPreis FROM Benutzer s LEFT JOIN LMP p ON (p.NR=s.Lernmittelpaket)"
        " WHERE (s.Bankeinzug=TRUE) AND (s.LMA_Bezahlt IS DISTINCT FROM TRUE) ORDER BY s.ID"));
    raw.commit();
    QByteArray out;
    out.reserve(128 * 2 + 256 * rows);
    char buf[260];
    std::snprintf(buf, sizeof buf, "0128ALK%08d00000000%-27s%s    %010lld%010d%48s1", 90050011, "SCHULE AM PARK",
                  "141226", 7300125LL, 0, "");
    out.append(buf, 128);
    for (int i = 0; i < rows; ++i) {
        std::snprintf(buf, sizeof buf,
                      "0245C00000000%08d%010d0000000000000050000 00000000000%08d%010d%011d   %-27s        "
                      "%-27s%-27s1  0202%-27s02%-27s           ",
                      37050198, 1000000 + i, 90050011, 7300125, 3000, "ELTERN", "SCHULE AM PARK", "LERNMITTELAUSLEIHE",
                      "S 1", "NAME VORNAME");
        out.append(buf, 256);
    }
    std::snprintf(buf, sizeof buf, "0128E     %07d0000000000000%017d%017d%013d%51s", rows, 0, 0, 0, "");
    out.append(buf, 128);
    QFile f(file);
    f.open(QIODevice::WriteOnly | QIODevice::Truncate);
    f.write(out);
    f.close();
    *bookings = rows;
    return kxbench::CpuMs() - start;
}

} // namespace

int main(int argc, char **argv)
{
    kxbench::InstallQuietMessageHandler();
    QCoreApplication app(argc, argv);
    const int runs = std::max(1, kxbench::ArgValue(argc, argv, "--runs", "5").toInt());
    const double factor = kxbench::ArgValue(argc, argv, "--factor", "1").toDouble();

    QTemporaryDir dir;
    kxbench::UseTemporaryHome(dir.path());
    const QString dataDir = dir.filePath(QStringLiteral("daten")) + u'/';
    QDir().mkpath(dataDir);
    const GeneratedSchool gs =
        SchoolGenerator(SchoolGeneratorSizes::Scaled(factor > 0 ? factor : 1)).createSchool(dataDir, QStringLiteral("Grossschule"));
    if (!gs.ok) {
        std::fprintf(stderr, "%s\n", qPrintable(gs.error));
        return 1;
    }
    FbConnection db;
    db.attachLocal(gs.databaseFile);
    // every pupil pays by bank collection and owes 30,00
    db.execute(QStringLiteral("UPDATE Benutzer SET Bankeinzug=TRUE, LMA_Bezahlt=FALSE, Lernmittelpaket=0,"
                              " LMA_Entgelt=30, LMA_Zahlbetrag=100, Kontostand=0, Kontoinhaber='Eltern '||Name,"
                              " Kontonummer=CAST(1000000+ID AS VARCHAR(10)), BLZ='37050198'"));
    QList<int> pupils;
    {
        FbQuery q(db, QStringLiteral("SELECT ID FROM Benutzer ORDER BY ID"));
        q.open();
        for (; !q.eof(); q.next())
            pupils << q.field(0).asInt();
    }
    const int lastID = db.selectValue(QStringLiteral("SELECT MAX(ID) FROM Konto")).toInt();
    const QString csv = dir.filePath(QStringLiteral("umsaetze.csv"));
    {
        QFile f(csv);
        f.open(QIODevice::WriteOnly);
        f.write(makeCsv(pupils));
    }
    RawFloor raw;
    raw.attach(gs.databaseFile);

    std::vector<double> progImport, rawImport, progDta, rawDta;
    int taken = 0;
    int floorTaken = 0;
    int bookings = 0;
    int floorBookings = 0;
    // taking turns, and every other run the floor goes first (the engine's garbage collection
    // of a reset lands on either side alike)
    for (int r = 0; r < runs; ++r) {
        const bool floorFirst = r % 2 == 1;
        if (floorFirst) {
            rawImport.push_back(floorImport(raw, csv, &floorTaken));
            resetImport(db, lastID);
        }
        progImport.push_back(programImport(db, csv, &taken));
        resetImport(db, lastID);
        if (!floorFirst) {
            rawImport.push_back(floorImport(raw, csv, &floorTaken));
            resetImport(db, lastID);
        }
        if (floorFirst)
            rawDta.push_back(floorDtaus(raw, dir.filePath(QStringLiteral("DTAUS1.TXT")), &floorBookings));
        progDta.push_back(programDtaus(db, dir.filePath(QStringLiteral("DTAUS0.TXT")), &bookings));
        if (!floorFirst)
            rawDta.push_back(floorDtaus(raw, dir.filePath(QStringLiteral("DTAUS1.TXT")), &floorBookings));
    }
    raw.detach();
    if (taken != kImportRows || floorTaken != kImportRows || bookings != pupils.size() ||
        floorBookings != pupils.size()) {
        std::fprintf(stderr, "runs differ: import %d / %d, debits %d / %d\n", taken, floorTaken, bookings,
                     floorBookings);
        return 1;
    }
    const double pi = kxbench::Median(progImport);
    const double ri = kxbench::Median(rawImport);
    const double pd = kxbench::Median(progDta);
    const double rd = kxbench::Median(rawDta);
    std::printf("%-34s %10s %10s %7s\n", "median cpu ms", "program", "floor", "ratio");
    std::printf("%-34s %10.1f %10.1f %6.2fx\n", "import 5,000 CSV bank bookings", pi, ri, pi / ri);
    std::printf("%-34s %10.1f %10.1f %6.2fx\n", "DTAUS file of the debits", pd, rd, pd / rd);
    std::printf("ratio import %.2fx  dtaus %.2fx\n", pi / ri, pd / rd);
    return 0;
}
