// Figures of the main window's pages on a large school (2,000 pupils, 3,000 titles, 60,000
// copies, 300,000 lending-log rows, 20,000 bookings): the time to show each page, to apply a
// filter and to re-sort, each including the repaint of the window. Target: under 100 ms each.
//
//     cmake --build build/default --target bench_mainpages && build/default/bench/bench_mainpages [runs]

#include "app/fmain.h"
#include "app/qvnavbar.h"
#include "domain/data.h"
#include "domain/dbstatus.h"
#include "domain/dmdataservice.h"
#include "domain/serverlogin.h"
#include "domain/qveinstellungen.h"
#include "domain/qvkornalis.h"
#include "ui/qvmessages.h"
#include "domain/qvprog.h"
#include "ui/services/services.h"
#include "firebird/fbengine.h"
#include "firebird/fbquery.h"
#include "schoolgenerator.h"

#include <QtCore/QElapsedTimer>
#include <QtCore/QStandardPaths>
#include <QtCore/QTemporaryDir>
#include <QtGui/QAction>
#include <QtWidgets/QApplication>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QComboBox>

#include <algorithm>
#include <cstdio>
#include <functional>

namespace {

double msSince(const QElapsedTimer &t)
{
    return double(t.nsecsElapsed()) / 1.0e6;
}

struct Figure
{
    const char *what;
    QList<double> ms;
};

} // namespace

void quietHandler(QtMsgType type, const QMessageLogContext &, const QString &message)
{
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
    kx::db::FbEngine::ensureConfigured();
    SetSoundEnabled(false);

    const QString dataDir = dir.filePath(QStringLiteral("daten")) + u'/';
    const QString school = QStringLiteral("Grossschule");
    QElapsedTimer t;
    t.start();
    SchoolGenerator gen;
    const GeneratedSchool gs = gen.createSchool(dataDir, school);
    if (!gs.ok) {
        std::fprintf(stderr, "%s\n", qPrintable(gs.error));
        return 1;
    }
    std::printf("%-40s %10.0f ms\n", "generate the school", msSince(t));

    QDir().mkpath(dir.filePath(QStringLiteral("prog")));
    ProgEnv = new TQVProg(dir.filePath(QStringLiteral("prog/kornalis")));
    ProgEnv->GetVersionInfo();
    ProgEnv->FDataDir = dataDir;
    DBStatus = new TQVDBStatus();
    OptionsStore = new TQVOptions();
    LendingParams = new TQVKornalis();
    dmData = new TdmData();
    DBServerLogin.SessionKind = QStringLiteral("L");
    ProgEnv->FAFileName = school;
    ProgEnv->FDataBase = school;
    ProgEnv->BenutzerIndexName = QStringLiteral("ixName");
    if (!dmData->DBOpen()) {
        std::fprintf(stderr, "DBOpen failed\n");
        return 1;
    }
    TQVServices::SetData(std::make_unique<TQVDataModuleService>());

    {
        TfrmMain window;
        window.resize(1024, 700);
        window.show();
        window.ShowDBStatus();
        QCoreApplication::processEvents();
        auto box = [&window](const char *name) { return window.findChild<QComboBox *>(QLatin1String(name)); };
        auto action = [&window](const char *name) {
            return window.findChild<QAction *>(QLatin1String(name));
        };
        auto choose = [](QComboBox *b, int index) {
            b->setCurrentIndex(index);
            emit b->activated(index);
        };

        QList<Figure> figures{
            {"show titles page", {}},
            {"show pupils page", {}},
            {"show bookings page (a year)", {}},
            {"show lending log (a day)", {}},
            {"title filter (school form)", {}},
            {"title check box", {}},
            {"pupil filter (class)", {}},
            {"re-sort titles (Titel)", {}},
            {"re-sort pupils (Klasse)", {}},
            // parts of the figures above
            {"  state display (ShowDBStatus)", {}},
            {"  titles loader (ShowLernmittel)", {}},
            {"  bookings loader (ShowKonto)", {}},
            {"  lending-log loader (ShowAusleihen)", {}},
            {"  wait window shown and hidden", {}},
        };
        auto measure = [&](int i, const std::function<void()> &step) {
            QElapsedTimer m;
            m.start();
            step();
            window.repaint();
            QCoreApplication::processEvents();
            figures[i].ms << msSince(m);
        };
        for (int run = 0; run < runs; ++run) {
            measure(0, [&] { window.NavBar()->setOpenPanel(0); });
            measure(4, [&] { choose(box("cbTitelStufe"), 2); });
            measure(5, [&] { window.findChild<QCheckBox *>(QStringLiteral("cbTitelKauf"))->click(); });
            measure(7, [&] { action(run % 2 ? "mnuSortTitelNr" : "mnuSortTitel")->trigger(); });
            choose(box("cbTitelStufe"), 0);
            measure(1, [&] { window.NavBar()->setOpenPanel(1); });
            measure(6, [&] { choose(box("cbBenutzerKlasse"), 3 + run % 5); });
            measure(8, [&] { action(run % 2 ? "mnuSchuelerSortName" : "mnuSchuelerSortKlasse")->trigger(); });
            measure(2, [&] {
                window.NavBar()->setOpenPanel(2);
                choose(box("cbKontoAuswahlJahr"), 1 + run % 3);
            });
            measure(3, [&] {
                window.NavBar()->setOpenPanel(3);
                choose(box("cbAusleihJahre"), run % 3);
            });
            measure(9, [&] { window.ShowDBStatus(); });
            measure(12, [&] { window.ShowAusleihen(); });
            measure(11, [&] { window.ShowKonto(); });
            measure(10, [&] { window.ShowLernmittel(); });
            measure(13, [&] {
                ShowWaitInfo(QStringLiteral("Lernmitteldaten lesen"));
                HideWaitInfo();
            });
        }
        for (const Figure &f : figures) {
            QList<double> s = f.ms;
            std::sort(s.begin(), s.end());
            std::printf("%-40s n=%3d  median %8.2f ms  max %8.2f ms\n", f.what, int(s.size()),
                        s.at(s.size() / 2), s.last());
        }
    }
    TQVServices::ResetAll();
    dmData->DBClose();
    delete dmData;
    dmData = nullptr;
    return 0;
}
