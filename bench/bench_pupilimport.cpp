// The pupil import of a CSV file of 2,000 pupils into the large generated school (half of them
// pupils the school has, with changed class, street and telephone, half new), beside its floor,
// in one process, taking turns:
//   import  the program's path: the CSV reader into a fresh staging table, then the take-over of
//           every staged row into the pupil table (matching, defaults, clean-up, save rules, only
//           changed columns written), in one transaction;
//   floor   the same inserts and updates by hand: the values parsed beforehand and the pupils'
//           IDs known, one prepared UPDATE and one prepared INSERT run in one transaction.
// Both run inside an outer transaction that is rolled back, so every run starts from the same
// school and neither pays the commit. Printed: processor milliseconds (median of --repeat runs)
// and, on the last line, the ratio import / floor.
//
//   cmake --build build/default --target bench_pupilimport
//   build/default/bench/bench_pupilimport [--repeat 5] [--pupils 2000]

#include "benchsupport.h"
#include "firebird/fbconnection.h"
#include "firebird/fbquery.h"
#include "firebird/fbtransaction.h"
#include "pupils/import/pupilreaders.h"
#include "pupils/import/pupilstaging.h"
#include "pupils/import/pupiltakeover.h"
#include "schoolgenerator.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QElapsedTimer>
#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>

#include <cstdio>
#include <vector>

using namespace kx::db;

namespace {

void quietHandler(QtMsgType type, const QMessageLogContext &, const QString &msg)
{
    if (type >= QtCriticalMsg)
        std::fprintf(stderr, "%s\n", qPrintable(msg));
}

struct Pupil
{
    int id = 0; // 0: new
    QString name, vorname, geschlecht, klasse, strasse, plz, ort, telefon;
    QDate geburtsdatum;
    int stufe = 0;
};

double wallMs(const QElapsedTimer &t)
{
    return double(t.nsecsElapsed()) / 1.0e6;
}

} // namespace

int main(int argc, char **argv)
{
    qInstallMessageHandler(quietHandler);
    QCoreApplication app(argc, argv);
    const int repeat = std::max(1, kxbench::ArgValue(argc, argv, "--repeat", "5").toInt());
    const int count = std::max(2, kxbench::ArgValue(argc, argv, "--pupils", "2000").toInt());

    QTemporaryDir dir;
    kxbench::UseTemporaryHome(dir.path());
    const QString dataDir = dir.filePath(QStringLiteral("daten")) + u'/';
    QDir().mkpath(dataDir);
    const GeneratedSchool gs = SchoolGenerator().createSchool(dataDir, QStringLiteral("Grossschule"));
    if (!gs.ok) {
        std::fprintf(stderr, "%s\n", qPrintable(gs.error));
        return 1;
    }
    FbConnection db;
    db.attachLocal(gs.databaseFile);

    // half the file: pupils of the school (with a birth date), with changed values
    std::vector<Pupil> pupils;
    {
        FbQuery q(db, QStringLiteral("SELECT ID, Name, Vorname, Geburtsdatum, Geschlecht FROM Benutzer"
                                     " WHERE Vorname IS NOT NULL AND Geburtsdatum > '1900-01-10' ORDER BY ID"));
        q.open();
        QSet<QString> keys;
        for (; !q.eof() && int(pupils.size()) < count / 2; q.next()) {
            Pupil p;
            p.id = q.field(0).asInt();
            p.name = q.field(1).asString();
            p.vorname = q.field(2).asString();
            p.geburtsdatum = q.field(3).asDate();
            const QString key = p.name.toCaseFolded() + u'|' + p.vorname.toCaseFolded() + u'|' + p.geburtsdatum.toString(Qt::ISODate);
            if (keys.contains(key))
                continue; // the first of equal pupils only
            keys.insert(key);
            p.geschlecht = q.field(4).asString().isEmpty() ? QStringLiteral("M") : q.field(4).asString();
            pupils.push_back(p);
        }
    }
    const int updates = int(pupils.size());
    for (int i = 0; int(pupils.size()) < count; ++i) {
        Pupil p;
        p.name = QStringLiteral("Neumann-%1").arg(i, 4, 10, QLatin1Char('0'));
        p.vorname = QStringLiteral("Jörg");
        p.geburtsdatum = QDate(2010, 1, 1).addDays(i % 1500);
        p.geschlecht = i % 2 ? QStringLiteral("W") : QStringLiteral("M");
        pupils.push_back(p);
    }
    for (size_t i = 0; i < pupils.size(); ++i) {
        Pupil &p = pupils[i];
        p.stufe = 5 + int(i % 6);
        p.klasse = QString::number(p.stufe) + QChar(u'a' + int(i % 4));
        p.strasse = QStringLiteral("Lindenstraße %1").arg(i % 97 + 1);
        p.plz = QStringLiteral("30%1").arg(i % 900 + 100);
        p.ort = QStringLiteral("Hannover");
        p.telefon = QStringLiteral("0511 %1").arg(100000 + int(i));
    }
    const QString csv = dir.filePath(QStringLiteral("schueler.csv"));
    {
        QFile f(csv);
        if (!f.open(QIODevice::WriteOnly))
            return 1;
        QString text = QStringLiteral("Name;Vorname;Geburtsdatum;Geschlecht;Klasse;Stufe;Strasse;PLZ;Ort;Telefon\r\n");
        for (const Pupil &p : pupils)
            text += QStringList{p.name, p.vorname, p.geburtsdatum.toString(QStringLiteral("dd.MM.yyyy")), p.geschlecht,
                                p.klasse, QString::number(p.stufe), p.strasse, p.plz, p.ort, p.telefon}
                        .join(u';') +
                    QStringLiteral("\r\n");
        f.write(text.toUtf8());
    }

    TQVPupilImportContext context;
    context.schulformen = QStringLiteral("RS");
    TQVPupilTakeOverOptions options;
    options.columns = PupilImportColumns();
    options.schulformen = QStringLiteral("RS");
    options.programCode = QStringLiteral("QVSKOXA1");
    options.postOptionsSet = true;

    auto runImport = [&]() -> bool {
        FbTransaction outer(db);
        TQVPupilStaging staging;
        if (!staging.Open())
            return false;
        TQVPupilCsvReader reader(context);
        TQVImportRun run;
        staging.BeginAppend();
        reader.Read(csv, staging, run);
        staging.EndAppend();
        const QList<TQVStagingLine> lines = staging.Lines({});
        const TQVPupilTakeOverResult r =
            TakeOverPupils(db, options, int(lines.size()),
                           [&](int i) { return staging.Row(lines.at(i).id, PupilStagingTakeOverColumns()); });
        outer.rollback();
        if (r.inserted + r.updated != count || r.updated != updates) {
            std::fprintf(stderr, "import: %d new, %d updated, %d refused (%s)\n", r.inserted, r.updated, r.refused,
                         qPrintable(r.error + r.detail));
            return false;
        }
        return true;
    };
    auto runFloor = [&]() {
        FbTransaction outer(db);
        {
            FbTransaction tx(db);
            FbQuery upd(db, QStringLiteral("UPDATE Benutzer SET Klasse = :Klasse, Stufe = :Stufe, Strasse = :Strasse,"
                                           " PLZ = :PLZ, Ort = :Ort, Telefon = :Telefon WHERE ID = :ID"));
            FbQuery ins(db, QStringLiteral("INSERT INTO Benutzer (Name, Vorname, Geburtsdatum, Geschlecht, Klasse, Stufe,"
                                           " Strasse, PLZ, Ort, Telefon, Staat, Schulform, M, MAB, MIK, NV, Mahnung,"
                                           " LMA_Anmeldung, LMA_Bezahlt, Bankeinzug, LMA_Zahlbetrag, Lernmittelpaket,"
                                           " LMA_Entgelt, Kontostand, Zugangdatum) VALUES (:Name, :Vorname, :Geburtsdatum,"
                                           " :Geschlecht, :Klasse, :Stufe, :Strasse, :PLZ, :Ort, :Telefon, 'DE', 'RS',"
                                           " FALSE, FALSE, FALSE, FALSE, FALSE, FALSE, FALSE, FALSE, 100, 0, 0, 0,"
                                           " CURRENT_DATE)"));
            for (const Pupil &p : pupils) {
                FbQuery &q = p.id ? upd : ins;
                if (p.id) {
                    q.setParam(QStringLiteral("ID"), p.id);
                } else {
                    q.setParam(QStringLiteral("Name"), p.name);
                    q.setParam(QStringLiteral("Vorname"), p.vorname);
                    q.setParam(QStringLiteral("Geburtsdatum"), p.geburtsdatum);
                    q.setParam(QStringLiteral("Geschlecht"), p.geschlecht);
                }
                q.setParam(QStringLiteral("Klasse"), p.klasse);
                q.setParam(QStringLiteral("Stufe"), p.stufe);
                q.setParam(QStringLiteral("Strasse"), p.strasse);
                q.setParam(QStringLiteral("PLZ"), p.plz);
                q.setParam(QStringLiteral("Ort"), p.ort);
                q.setParam(QStringLiteral("Telefon"), p.telefon);
                q.exec();
            }
            tx.commit();
        }
        outer.rollback();
    };

    std::vector<double> importCpu, floorCpu, importWall, floorWall;
    for (int r = 0; r < repeat; ++r) {
        QElapsedTimer t;
        double c = kxbench::CpuMs();
        t.start();
        if (!runImport())
            return 1;
        importCpu.push_back(kxbench::CpuMs() - c);
        importWall.push_back(wallMs(t));
        c = kxbench::CpuMs();
        t.restart();
        runFloor();
        floorCpu.push_back(kxbench::CpuMs() - c);
        floorWall.push_back(wallMs(t));
    }
    const double ic = kxbench::Median(importCpu), fc = kxbench::Median(floorCpu);
    std::printf("pupils %d (%d updated, %d new), %d runs each\n", count, updates, count - updates, repeat);
    std::printf("import: processor %.0f ms, wall clock %.0f ms\n", ic, kxbench::Median(importWall));
    std::printf("floor:  processor %.0f ms, wall clock %.0f ms\n", fc, kxbench::Median(floorWall));
    std::printf("ratio %.2f\n", fc > 0 ? ic / fc : 0.0);
    return 0;
}
