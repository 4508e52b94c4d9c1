// Two bulk runs of the catalogue on the large generated school (3,000 titles, 60,000 copies),
// each beside the same work typed by hand in one transaction:
//
// - retiring a range of 2,000 available copies over every title as the deletion window does
//   (ChangeCopies: the copies of the range read, changed in blocks of kCopyBlockSize with the
//   wait window's chance to stop between blocks, every touched title recounted) against one
//   UPDATE over the whole range and the recount of the same titles;
// - importing 3,000 titles from a dBase IV file, half of them new and half updating existing
//   titles, as the dBase import does (TQVTitleDbfImport: the file read and checked whole, the
//   titles matched by their text, each row under a savepoint, texts cut to their columns)
//   against reading the file by field position and running one prepared INSERT or UPDATE per
//   record after one SELECT of the existing titles.
//
// Each run is one transaction that is rolled back afterwards, so every run starts from the same
// school; module and floor take turns; the figures are medians of the process's processor time
// (wall clock beside them).
//
//     cmake --build build/default --target bench_catalogtools
//     build/default/bench/bench_catalogtools [--factors 1] [--repeat 9]

#include "base/dbase/dbasefile.h"
#include "benchsupport.h"
#include "catalog/titledbase.h"
#include "domain/copyoperations.h"
#include "domain/lending/lendingbookings.h"
#include "firebird/fbconnection.h"
#include "firebird/fbquery.h"
#include "firebird/fbtransaction.h"
#include "schoolgenerator.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QElapsedTimer>
#include <QtCore/QHash>
#include <QtCore/QTemporaryDir>

#include <cstdio>
#include <vector>

using namespace kx::db;

namespace {

constexpr int kRangeCopies = 2000;
constexpr int kImportTitles = 3000;

struct Timing
{
    std::vector<double> cpu, wall;
};

template <class Work> void timed(FbConnection &db, Timing &timing, Work work)
{
    FbTransaction tx(db); // rolled back: every run starts from the same school
    const double c0 = kxbench::CpuMs();
    QElapsedTimer t;
    t.start();
    work();
    timing.cpu.push_back(kxbench::CpuMs() - c0);
    timing.wall.push_back(double(t.nsecsElapsed()) / 1e6);
}

// The lowest and highest number of a run of kRangeCopies available copies.
std::pair<int, int> rangeOfAvailableCopies(FbConnection &db)
{
    FbQuery q(db, QStringLiteral("SELECT ID FROM Bestand WHERE Status='V' ORDER BY ID"));
    q.open();
    QList<int> ids;
    for (; !q.eof(); q.next())
        ids << q.field(0).asInt();
    const int start = int(ids.size()) / 4;
    const int end = std::min<int>(start + kRangeCopies, int(ids.size())) - 1;
    return {ids.at(start), ids.at(end)};
}

// An "LM_Titel.dbf" of kImportTitles titles: every other one the text of an existing title
// (an update), the rest new.
bool writeImportFile(FbConnection &db, const QString &file)
{
    QStringList existing;
    {
        FbQuery q(db, QStringLiteral("SELECT Titel FROM Titel ORDER BY ID"));
        q.open();
        for (; !q.eof(); q.next())
            existing << q.field(0).asString();
    }
    QList<TDbfField> fields;
    for (const auto &[name, column] : TQVTitleDbfExport::Columns()) {
        if (name == QLatin1String("Auflage") || name == QLatin1String("Jahr") || name.startsWith(QLatin1String("Stufe")) ||
            name.startsWith(QLatin1String("Alter")) || name == QLatin1String("Bestand"))
            fields << TDbfField::numeric(name);
        else if (name.endsWith(QLatin1String("preis")))
            fields << TDbfField::floating(name);
        else
            fields << TDbfField::character(name, name == QLatin1String("Titel") ? 250 : 40);
    }
    TDbfWriteOptions o;
    o.codePage = 850;
    o.languageDriver = 0x10;
    TDbfWriter w;
    if (!w.create(file, fields, o))
        return false;
    for (int i = 0; i < kImportTitles; ++i) {
        const QString titel = i % 2 == 0 && i / 2 < existing.size() ? existing.at(i / 2)
                                                                     : QStringLiteral("Neuer Titel Nr. %1").arg(i);
        w.beginRecord();
        w.setText(QStringLiteral("Titel"), titel);
        w.setText(QStringLiteral("Untertitel"), QStringLiteral("Übungen und Lösungen"));
        w.setText(QStringLiteral("Systematik"), QStringLiteral("FA %1").arg(i % 97));
        w.setText(QStringLiteral("BestellNr"), QStringLiteral("978-3-%1").arg(100000 + i));
        w.setText(QStringLiteral("Verfasser"), QStringLiteral("Autorin %1").arg(i % 300));
        w.setText(QStringLiteral("Verlag"), QStringLiteral("Verlag %1").arg(i % 40));
        w.setNumber(QStringLiteral("Auflage"), 1 + i % 5);
        w.setNumber(QStringLiteral("Jahr"), 2015 + i % 10);
        w.setText(QStringLiteral("Ort"), QStringLiteral("Düsseldorf"));
        w.setMoney(QStringLiteral("Kaufpreis"), Money::fromCents(1500 + i % 2000));
        w.setMoney(QStringLiteral("Leihpreis"), Money::fromCents(500 + i % 700));
        w.setText(QStringLiteral("Schulform"), QStringLiteral("GY"));
        w.setNumber(QStringLiteral("Stufe_Von"), 5 + i % 8);
        w.setNumber(QStringLiteral("Stufe_Bis"), 5 + i % 8);
        w.setText(QStringLiteral("Sprache"), QStringLiteral("DE"));
        w.setText(QStringLiteral("Medienart"), QStringLiteral("B"));
        w.setText(QStringLiteral("Fach"), QStringLiteral("F%1").arg(i % 12));
        if (!w.postRecord())
            return false;
    }
    return w.finish();
}

// The floor of the import: the file read by position, one SELECT of the titles, one prepared
// statement per record.
int importFloor(FbConnection &db, const QString &file)
{
    TDbfReader r;
    if (!r.open(file))
        return -1;
    r.setCodePage(850);
    QHash<QString, int> byTitle;
    {
        FbQuery q(db, QStringLiteral("SELECT ID, Titel FROM Titel ORDER BY ID"));
        q.open();
        for (; !q.eof(); q.next())
            byTitle.insert(q.field(1).asString().toCaseFolded(), q.field(0).asInt());
    }
    const QString columns = QStringLiteral(
        "Titel, Untertitel, Systematikgruppe, Bestellnummer, Verfasser, VerlagID, Auflage, Erscheinungsjahr, "
        "Erscheinungsort, Kaufpreis, Verleihpreis, Schulform, Jahrgang_Von, Jahrgang_Bis, Sprache, Medienart, "
        "Fachbereich, Beschaffungsart, Wahltitel, Einfuehrungsdatum");
    FbQuery ins(db, QStringLiteral("INSERT INTO Titel (%1, ANZ_Bestand, ANZ_Ausleihe, ANZ_Bestellungen) VALUES "
                                   "(:v0, :v1, :v2, :v3, :v4, :v5, :v6, :v7, :v8, :v9, :v10, :v11, :v12, :v13, :v14, "
                                   ":v15, :v16, :v17, :v18, :v19, 0, 0, 0) RETURNING ID")
                        .arg(columns));
    QStringList sets;
    int c = 0;
    for (const QString &col : columns.split(QStringLiteral(", ")))
        sets << QStringLiteral("%1 = :v%2").arg(col).arg(c++);
    FbQuery upd(db, QStringLiteral("UPDATE Titel SET %1 WHERE ID = :ID").arg(sets.join(QStringLiteral(", "))));
    const int fTitel = r.fieldIndex(QStringLiteral("Titel"));
    const QList<int> textFields{r.fieldIndex(QStringLiteral("Untertitel")), r.fieldIndex(QStringLiteral("Systematik")),
                                r.fieldIndex(QStringLiteral("BestellNr")),  r.fieldIndex(QStringLiteral("Verfasser")),
                                r.fieldIndex(QStringLiteral("Verlag"))};
    const QDate today = QDate::currentDate();
    int done = 0;
    while (r.next()) {
        const QString titel = r.text(fTitel);
        const int existing = byTitle.value(titel.toCaseFolded(), -1);
        FbQuery &q = existing >= 0 ? upd : ins;
        q.setParam(QStringLiteral("v0"), titel);
        for (int i = 0; i < textFields.size(); ++i)
            q.setParam(QStringLiteral("v%1").arg(i + 1), r.text(textFields.at(i)));
        q.setParam(QStringLiteral("v6"), int(r.integer(QStringLiteral("Auflage")).value_or(0)));
        q.setParam(QStringLiteral("v7"), int(r.integer(QStringLiteral("Jahr")).value_or(0)));
        q.setParam(QStringLiteral("v8"), r.text(QStringLiteral("Ort")));
        q.setParam(QStringLiteral("v9"), QVariant::fromValue(r.money(QStringLiteral("Kaufpreis")).value_or(Money())));
        q.setParam(QStringLiteral("v10"), QVariant::fromValue(r.money(QStringLiteral("Leihpreis")).value_or(Money())));
        q.setParam(QStringLiteral("v11"), r.text(QStringLiteral("Schulform")));
        q.setParam(QStringLiteral("v12"), int(r.integer(QStringLiteral("Stufe_Von")).value_or(0)));
        q.setParam(QStringLiteral("v13"), int(r.integer(QStringLiteral("Stufe_Bis")).value_or(0)));
        q.setParam(QStringLiteral("v14"), r.text(QStringLiteral("Sprache")));
        q.setParam(QStringLiteral("v15"), r.text(QStringLiteral("Medienart")));
        q.setParam(QStringLiteral("v16"), r.text(QStringLiteral("Fach")));
        q.setParam(QStringLiteral("v17"), QStringLiteral("A"));
        q.setParam(QStringLiteral("v18"), false);
        q.setParam(QStringLiteral("v19"), today);
        if (existing >= 0)
            q.setParam(QStringLiteral("ID"), existing);
        q.exec();
        if (existing < 0)
            byTitle.insert(titel.toCaseFolded(), q.field(0).asInt());
        ++done;
    }
    return done;
}

} // namespace

int main(int argc, char **argv)
{
    kxbench::InstallQuietMessageHandler();
    QCoreApplication app(argc, argv);
    const QList<double> factors = kxbench::FactorsFromArgs(argc, argv, {1.0});
    const int repeat = std::max(3, kxbench::ArgValue(argc, argv, "--repeat", "9").toInt());

    QTemporaryDir dir;
    kxbench::UseTemporaryHome(dir.path());
    const QString dataDir = dir.filePath(QStringLiteral("daten")) + u'/';
    QDir().mkpath(dataDir);

    double lastRange = 0, lastImport = 0;
    std::printf("%-7s %7s | %-38s | %-38s\n", "factor", "titles", "range retire: module / floor ms (cpu)",
                "dBase import: module / floor ms (cpu)");
    for (double f : factors) {
        const SchoolGeneratorSizes sizes = SchoolGeneratorSizes::Scaled(f);
        SchoolGenerator gen(sizes);
        const GeneratedSchool gs = gen.createSchool(dataDir, QStringLiteral("Schule_%1").arg(int(f * 100)));
        if (!gs.ok) {
            std::fprintf(stderr, "%s\n", qPrintable(gs.error));
            return 1;
        }
        FbConnection db;
        db.attachLocal(gs.databaseFile);
        const auto [from, to] = rangeOfAvailableCopies(db);
        const QString file = dir.filePath(QStringLiteral("LM_Titel_%1.dbf").arg(int(f * 100)));
        if (!writeImportFile(db, file)) {
            std::fprintf(stderr, "the import file could not be written\n");
            return 1;
        }

        // the floor of the range: one UPDATE over the whole range, the same titles recounted
        FbQuery touched(db, QStringLiteral("SELECT DISTINCT TitelID FROM Bestand WHERE ID BETWEEN :a AND :b "
                                           "AND Status='V'"));
        FbQuery retire(db, QStringLiteral("UPDATE Bestand SET Status='A', Zustand='A', Abgangsdatum=:d, "
                                          "BenutzerID=NULL, Ausleihdatum=NULL WHERE ID BETWEEN :a AND :b "
                                          "AND Status='V'"));
        auto rangeFloor = [&] {
            touched.setParam(QStringLiteral("a"), from);
            touched.setParam(QStringLiteral("b"), to);
            touched.open();
            QList<int> titles;
            for (; !touched.eof(); touched.next())
                titles << touched.field(0).asInt();
            touched.close();
            retire.setParam(QStringLiteral("a"), from);
            retire.setParam(QStringLiteral("b"), to);
            retire.setParam(QStringLiteral("d"), QDate::currentDate());
            retire.exec();
            RecountTitleCounters(db, &titles);
        };

        Timing rangeModule, rangeRaw, importModule, importRaw;
        int retired = 0, written = 0;
        for (int i = 0; i < repeat; ++i) {
            timed(db, rangeModule, [&] {
                const TQVCopyResult r = ChangeCopies(db, TQVCopySelection::Range(-1, from, to),
                                                     TQVCopyChange::RetireAs(QStringLiteral("A")), {},
                                                     [](int, int) { return true; });
                retired = r.done() ? r.count : -1;
            });
            timed(db, rangeRaw, rangeFloor);
            timed(db, importModule, [&] {
                const TQVTitleDbfImportResult r = TQVTitleDbfImport::Run(db, file, true);
                written = r.import.ok ? r.import.inserted + r.import.updated : -1;
            });
            timed(db, importRaw, [&] { importFloor(db, file); });
        }
        const double rm = kxbench::Median(rangeModule.cpu), rr = kxbench::Median(rangeRaw.cpu);
        const double im = kxbench::Median(importModule.cpu), ir = kxbench::Median(importRaw.cpu);
        lastRange = rr > 0 ? rm / rr : 0;
        lastImport = ir > 0 ? im / ir : 0;
        std::printf("%-7.2f %7d | %8.1f / %-8.1f %.2fx (%d copies) | %8.1f / %-8.1f %.2fx (%d titles)\n", f,
                    sizes.titles, rm, rr, lastRange, retired, im, ir, lastImport, written);
        std::printf("        wall clock: range %.1f / %.1f ms, import %.1f / %.1f ms; %d runs\n",
                    kxbench::Median(rangeModule.wall), kxbench::Median(rangeRaw.wall), kxbench::Median(importModule.wall),
                    kxbench::Median(importRaw.wall), repeat);
        std::fflush(stdout);
        db.detach();
    }
    std::printf("ratio module/floor: range retire %.2fx, dBase import %.2fx (goal <= 1.5x)\n", lastRange, lastImport);
    return 0;
}
