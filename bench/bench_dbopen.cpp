// Figures of the data module on a large school: the time of DBOpen (connect, layout checks,
// reading the three main tables) and of single-row reads and writes through the shared tables.
//
// The school is generated here, simply and deterministically, through the data layer:
// 2,000 pupils, 3,000 titles, 60,000 copies, 300,000 lending-log rows and 20,000 bookings,
// filled without forced writes and then switched to forced writes (gfix), as the program's
// databases run.
//
//     cmake --build build/default --target bench_dbopen && build/default/bench/bench_dbopen [runs]

#include "domain/data.h"
#include "domain/dbstatus.h"
#include "domain/serverlogin.h"
#include "domain/qveinstellungen.h"
#include "ui/qvmessages.h"
#include "domain/qvprog.h"
#include "firebird/fbconnection.h"
#include "firebird/fbengine.h"
#include "firebird/fbquery.h"
#include "firebird/fbtable.h"

#include <QtCore/QDir>
#include <QtCore/QElapsedTimer>
#include <QtCore/QProcess>
#include <QtCore/QStandardPaths>
#include <QtCore/QTemporaryDir>
#include <QtWidgets/QApplication>

#include <algorithm>
#include <cstdio>

using namespace kx::db;

namespace {

constexpr int kPupils = 2000;
constexpr int kTitles = 3000;
constexpr int kCopies = 60000;
constexpr int kLendings = 300000;
constexpr int kBookings = 20000;

double msSince(const QElapsedTimer &t)
{
    return double(t.nsecsElapsed()) / 1.0e6;
}

struct Stats
{
    QList<double> ms;
    void add(double v) { ms << v; }
    void print(const char *what) const
    {
        QList<double> s = ms;
        std::sort(s.begin(), s.end());
        const double median = s.at(s.size() / 2);
        const double p90 = s.at(qMin(int(s.size()) - 1, int(s.size() * 9 / 10)));
        std::printf("%-44s n=%4d  median %8.2f ms  p90 %8.2f ms  max %8.2f ms\n", what, int(s.size()), median,
                    p90, s.last());
    }
};

// Each table is filled by one EXECUTE BLOCK: the values follow from the row number, so every
// run builds the same school.
void fill(FbConnection &db)
{
    struct Step
    {
        const char *what;
        QString sql;
    };
    // PSQL variables are written with a colon inside the statements of the block
    auto block = [](int rows, const QString &insert) {
        return QStringLiteral("EXECUTE BLOCK AS DECLARE i INTEGER = 1; BEGIN WHILE (i <= %1) DO BEGIN %2; "
                              "i = i + 1; END END")
            .arg(rows)
            .arg(insert);
    };
    const QList<Step> steps{
        {"pupils",
         block(kPupils,
               QStringLiteral("INSERT INTO BENUTZER (NAME, VORNAME, STUFE, KLASSE, SCHULFORM, GESCHLECHT, "
                              "GEBURTSDATUM, LMA_ZAHLBETRAG, KONTOSTAND) VALUES ('Name' || "
                              "LPAD(MOD(:i * 7919, 5000), 4, '0'), 'Vorname' || :i, 5 + MOD(:i, 6), "
                              "(5 + MOD(:i, 6)) || ASCII_CHAR(97 + MOD(:i, 4)), 'GY', IIF(MOD(:i, 2) = 0, "
                              "'M', 'W'), DATEADD(:i DAY TO DATE '2008-01-01'), 100, 0)"))},
        {"titles",
         block(kTitles,
               QStringLiteral("INSERT INTO TITEL (TITEL, SYSTEMATIKGRUPPE, VERLAGID, SCHULFORM, "
                              "JAHRGANG_VON, JAHRGANG_BIS, LEIHDAUER, MEDIENART, BESCHAFFUNGSART, "
                              "VERLEIHPREIS, ANZ_BESTAND, ANZ_AUSLEIHE, WAHLTITEL) VALUES ('Lehrbuch ' || "
                              "LPAD(MOD(:i * 104729, 100000), 5, '0'), 'Fach' || MOD(:i, 25), 'Verlag' || "
                              "MOD(:i, 40), 'GY', 5 + MOD(:i, 6), 5 + MOD(:i, 6), 1, 'Buch', 'K', 12.5, 20, "
                              "10, FALSE)"))},
        {"copies",
         block(kCopies, QStringLiteral("INSERT INTO BESTAND (TITELID, STATUS, ZUSTAND, BENUTZERID, "
                                       "ZUGANGSDATUM, PREIS, ANZ_AUSLEIHEN) VALUES (1 + MOD(:i, %1), "
                                       "IIF(MOD(:i, 2) = 0, 'L', 'V'), '1', IIF(MOD(:i, 2) = 0, 1 + "
                                       "MOD(:i, %2), NULL), DATE '2020-08-01', 24.95, MOD(:i, 9))")
                            .arg(kTitles)
                            .arg(kPupils))},
        {"lending log",
         block(kLendings, QStringLiteral("INSERT INTO AUSLEIHE (DATUM, VORGANG, BENUTZERID, "
                                         "EXEMPLARID, TITELID) VALUES (DATEADD(MOD(:i, 1500) DAY TO "
                                         "DATE '2020-08-01'), IIF(MOD(:i, 2) = 0, 'A', 'R'), 1 + "
                                         "MOD(:i, %1), 1 + MOD(:i, %2), 1 + MOD(:i, %3))")
                              .arg(kPupils)
                              .arg(kCopies)
                              .arg(kTitles))},
        {"bookings",
         block(kBookings, QStringLiteral("INSERT INTO KONTO (KONTO, DATUM, KATEGORIE, BUCHUNGSTEXT, "
                                         "BENUTZERID, ART, BETRAG) VALUES (MOD(:i, 3), DATEADD(MOD(:i, "
                                         "1500) DAY TO DATE '2020-08-01'), 'LM', 'Leihgebühr', 1 + "
                                         "MOD(:i, %1), IIF(MOD(:i, 10) = 0, 'A', 'E'), 10 + MOD(:i, 30))")
                              .arg(kPupils))},
    };
    for (const Step &s : steps) {
        QElapsedTimer t;
        t.start();
        db.execute(s.sql);
        std::printf("  generated %-12s %10.0f ms\n", s.what, msSince(t));
    }
}

bool setForcedWrites(const QString &file)
{
    QProcess gfix;
    gfix.start(QStringLiteral("gfix"), {QStringLiteral("-write"), QStringLiteral("sync"),
                                        QStringLiteral("-user"), QStringLiteral("SYSDBA"), file});
    return gfix.waitForFinished(120000) && gfix.exitStatus() == QProcess::NormalExit && gfix.exitCode() == 0;
}

} // namespace

void quietHandler(QtMsgType type, const QMessageLogContext &, const QString &message)
{
    // the offscreen platform cannot raise the wait window
    if (type != QtDebugMsg && !message.contains(QLatin1String("This plugin does not support")))
        std::fprintf(stderr, "%s\n", qPrintable(message));
}

int main(int argc, char **argv)
{
    qInstallMessageHandler(quietHandler);
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int runs = argc > 1 ? std::max(1, QString::fromLocal8Bit(argv[1]).toInt()) : 10;

    QTemporaryDir dir;
    qputenv("HOME", QFile::encodeName(dir.path()));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(dir.filePath(QStringLiteral("config"))));
    qputenv("XDG_DATA_HOME", QFile::encodeName(dir.filePath(QStringLiteral("xdgdata"))));
    QStandardPaths::setTestModeEnabled(true);
    if (qEnvironmentVariableIsEmpty("KX_FIREBIRD_ROOT"))
        qputenv("KX_FIREBIRD_ROOT", QFile::encodeName(dir.filePath(QStringLiteral("fbroot"))));
    FbEngine::ensureConfigured();
    SetSoundEnabled(false);

    QDir().mkpath(dir.filePath(QStringLiteral("prog")));
    ProgEnv = new TQVProg(dir.filePath(QStringLiteral("prog/kornalis")));
    ProgEnv->GetVersionInfo();
    ProgEnv->FDataDir = dir.filePath(QStringLiteral("daten")) + u'/';
    DBStatus = new TQVDBStatus();
    OptionsStore = new TQVOptions();
    dmData = new TdmData();
    DBServerLogin.SessionKind = QStringLiteral("L");
    const QString school = QStringLiteral("Grosse Schule");
    auto open = [&]() {
        ProgEnv->FAFileName = school;
        ProgEnv->FDataBase = school;
        return dmData->DBOpen();
    };

    // ---- the school
    QElapsedTimer t;
    t.start();
    FbCreateOptions fast;
    fast.forcedWrites = false;
    dmData->NewDatabaseOptions = fast;
    if (!open()) {
        std::printf("the school could not be created\n");
        return 1;
    }
    std::printf("%-44s %10.0f ms\n", "create the school (layout)", msSince(t));
    fill(dmData->DataBase());
    dmData->DBClose();
    const QString file = TdmData::DatabaseFile(dmData->DBDir());
    if (!setForcedWrites(file))
        std::printf("  (forced writes could not be switched on: gfix failed)\n");
    std::printf("%-44s %10.1f MB\n", "database file", double(QFileInfo(file).size()) / 1048576.0);

    // ---- DBOpen
    ProgEnv->TitelIndexName = QStringLiteral("ixTitel");
    ProgEnv->BenutzerIndexName = QStringLiteral("ixName");
    Stats opening;
    Stats closing;
    for (int i = 0; i < runs; ++i) {
        t.restart();
        if (!open()) {
            std::printf("DBOpen failed\n");
            return 1;
        }
        opening.add(msSince(t));
        t.restart();
        dmData->DBClose();
        closing.add(msSince(t));
    }
    opening.print("DBOpen (titles, pupils, copies read)");
    {
        // where one opening spends its time: from each wait text to the next
        QList<QPair<QString, qint64>> marks;
        QElapsedTimer steps;
        dmData->WaitTextObserver = [&](const QString &text) {
            marks << qMakePair(text, steps.nsecsElapsed());
        };
        steps.start();
        open();
        marks << qMakePair(QStringLiteral("(end)"), steps.nsecsElapsed());
        dmData->WaitTextObserver = nullptr;
        dmData->DBClose();
        for (int i = 0; i + 1 < marks.size(); ++i)
            std::printf("  %-42s %8.1f ms\n", qPrintable(marks.at(i).first),
                        double(marks.at(i + 1).second - marks.at(i).second) / 1.0e6);
    }
    closing.print("DBClose");

    if (!open())
        return 1;
    std::printf("%-44s %d / %d / %d rows\n", "open tables: titles / pupils / copies",
                dmData->tbTitel->recordCount(), dmData->tbBenutzer->recordCount(),
                dmData->tbBestand->recordCount());

    // ---- single rows through the shared tables
    Stats locate;
    Stats readRow;
    Stats editPost;
    Stats appendPost;
    Stats refreshTitel;
    FbTable *copies = dmData->tbBestand;
    FbTable *pupils = dmData->tbBenutzer;
    for (int i = 0; i < 200; ++i) {
        const int copyId = 1 + (i * 2999) % kCopies;
        t.restart();
        copies->locateKey(copyId);
        locate.add(msSince(t));
        t.restart();
        volatile int status = copies->field(QStringLiteral("Status")).asString().size();
        (void)status;
        readRow.add(msSince(t));

        t.restart();
        copies->edit();
        copies->setValue(QStringLiteral("Zustand"), QString::number(1 + i % 5));
        copies->post();
        editPost.add(msSince(t));
    }
    for (int i = 0; i < 100; ++i) {
        t.restart();
        pupils->append();
        pupils->setValue(QStringLiteral("Name"), QStringLiteral("Neu%1").arg(i));
        pupils->setValue(QStringLiteral("Klasse"), QStringLiteral("5a"));
        pupils->post();
        appendPost.add(msSince(t));
    }
    for (int i = 0; i < 5; ++i) {
        t.restart();
        dmData->tbTitel->refresh();
        refreshTitel.add(msSince(t));
    }
    locate.print("locate a copy by number");
    readRow.print("read a field of the current row");
    editPost.print("edit + post a copy (forced writes)");
    appendPost.print("append + post a pupil (forced writes)");
    refreshTitel.print("refresh the title table (3,000 rows)");

    delete dmData;
    dmData = nullptr;
    delete OptionsStore;
    delete DBStatus;
    delete ProgEnv;
    return 0;
}
