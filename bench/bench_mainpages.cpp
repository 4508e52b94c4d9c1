// The main window's four pages in the started program, each beside its floor. The titles and
// pupils pages are measured as the user meets them: from the click (on "Schule auswählen",
// whose opening shows the titles page, and on the pupils page's header in the navigation bar),
// delivered through the event loop as the window system delivers it, until the window has
// painted the page with its first rows ("painted") and until the event loop has nothing left to
// do ("settled": work the page defers, e.g. its choosers' lists, delays the next input). Their
// floor runs the very statements the page ran (noted by the data layer's statement log in the
// same run: same texts, the bound values as literals, each cursor fetching the rows the page
// fetched) through Firebird's own API and paints the same rows again in a plain QTableView with
// a simple model that holds them, of the size of the page's grid, through the same event loop:
// the statements run before the page's paint, then the paint ("painted"), then the statements
// run after it ("settled"). The titles page's figures start where the opening ends (the
// opening's own figure and floor are bench_dbopen's); "school chosen" is the whole choice. The
// bookings of a year and the lending log of a day are shown by the navigation bar and painted
// at once; their floor is the page's own rows read raw (bound values written as literals).
//
// For each size of the generated school (the large school times 0.25 ... 4) the school is
// chosen again for every run, as the user does; then each page is shown for the first time (the
// bookings and lending-log pages with the choice of their newest year) and once more ("later",
// on the year chosen before). Floor and program runs alternate, so both see the same load of a
// shared machine; medians. The last line gives the ratios the goals name.
//
//     cmake --build build/default --target bench_mainpages
//     build/default/bench/bench_mainpages [--factors 0.25,1,4] [--runs 7] [--statements 1]
//
// --statements 1 lists the statements each page ran.
// KX_BENCH_SCHOOL_CACHE=<folder> keeps the generated schools for the next run.

#include "app/fmain.h"
#include "app/qvnavbar.h"
#include "app/startup.h"
#include "benchsupport.h"
#include "domain/data.h"
#include "domain/qvprog.h"
#include "domain/serverlogin.h"
#include "firebird/fbstatementlog.h"
#include "rawfloor.h"
#include "schoolgenerator.h"

#include <QtCore/QAbstractEventDispatcher>
#include <QtCore/QAbstractTableModel>
#include <QtCore/QDate>
#include <QtCore/QDir>
#include <QtCore/QElapsedTimer>
#include <QtCore/QEventLoop>
#include <QtCore/QStandardPaths>
#include <QtCore/QTemporaryDir>
#include <QtCore/QTimer>
#include <QtGui/QMouseEvent>
#include <QtWidgets/QApplication>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QHeaderView>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QTableView>
#include <QtWidgets/QToolButton>

#include <cstdio>
#include <functional>
#include <map>
#include <vector>

using kx::db::FbLoggedStatement;
using kx::db::FbStatementLog;
using kxbench::Median;

namespace {

double msSince(const QElapsedTimer &t)
{
    return double(t.nsecsElapsed()) / 1.0e6;
}

void quietHandler(QtMsgType type, const QMessageLogContext &, const QString &message)
{
    if (type != QtDebugMsg && !message.contains(QLatin1String("This plugin does not support")))
        std::fprintf(stderr, "%s\n", qPrintable(message));
}

// The application that tells when the handling of an event delivered by the event loop ends
// (for the paint of a view and for the loop running out of work).
class WatchedApplication : public QApplication
{
public:
    using QApplication::QApplication;
    std::function<void()> outerEventDone; // after each event the loop delivers (not nested ones)
    QObject *ignored = nullptr;           // the probe's own events
    // The kind of the event the loop delivers now (the outermost one being handled).
    QEvent::Type outerType() const { return m_outerType; }

    bool notify(QObject *receiver, QEvent *event) override
    {
        const bool counted = receiver != ignored;
        if (m_depth == 0)
            m_outerType = event->type();
        ++m_depth;
        const bool result = QApplication::notify(receiver, event);
        --m_depth;
        if (m_depth == 0 && counted && outerEventDone)
            outerEventDone();
        return result;
    }

private:
    int m_depth = 0;
    QEvent::Type m_outerType = QEvent::None;
};

// Runs the event loop from a user's action until a view has painted its rows ("painted": the
// end of the event in which its viewport painted while its model had rows) and until the loop
// has nothing left to do ("settled": the end of the last event before the loop went idle).
class PaintWatch : public QObject
{
public:
    explicit PaintWatch(WatchedApplication &app) : m_app(app)
    {
        m_app.ignored = this;
        m_app.outerEventDone = [this] { eventDone(); };
        connect(QAbstractEventDispatcher::instance(), &QAbstractEventDispatcher::aboutToBlock, this,
                [this] { aboutToBlock(); });
    }
    ~PaintWatch() override
    {
        m_app.outerEventDone = nullptr;
        m_app.ignored = nullptr;
    }

    struct Times
    {
        double painted = -1; // ms from the start
        double settled = -1;
        qsizetype statementsAtPaint = -1; // in the thread's statement log, when there is one
    };

    // Starts the clock, runs the action (e.g. posts the click), then the event loop until the
    // view is painted with rows and the loop is idle.
    Times run(QAbstractItemView *view, const std::function<void()> &action)
    {
        m_view = view;
        m_times = {};
        m_viewportPainted = false;
        m_events = m_eventsAtLastBlock = 0;
        m_view->viewport()->installEventFilter(this);
        QEventLoop loop;
        m_loop = &loop;
        QTimer limit;
        limit.setSingleShot(true);
        QObject::connect(&limit, &QTimer::timeout, &loop, &QEventLoop::quit);
        limit.start(60000);
        m_clock.start();
        action();
        loop.exec();
        m_loop = nullptr;
        m_view->viewport()->removeEventFilter(this);
        if (m_times.settled < 0)
            std::fprintf(stderr, "the page was not painted with rows within a minute\n");
        return m_times;
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // Paints inside the click's own handling (e.g. behind the opening's wait window) show
        // what was there before: the page is shown by the window's paint that follows.
        const QEvent::Type outer = m_app.outerType();
        if (m_view && watched == m_view->viewport() && event->type() == QEvent::Paint && m_view->model() &&
            m_view->model()->rowCount() > 0 && outer != QEvent::MouseButtonPress &&
            outer != QEvent::MouseButtonRelease)
            m_viewportPainted = true;
        return false;
    }
    bool event(QEvent *event) override
    {
        if (event->type() == QEvent::User)
            return true; // the probe: wakes the loop
        return QObject::event(event);
    }

private:
    void eventDone()
    {
        if (!m_loop)
            return;
        ++m_events;
        m_lastEventEnd = msSince(m_clock);
        if (m_viewportPainted && m_times.painted < 0) {
            m_times.painted = m_lastEventEnd;
            if (const FbStatementLog *log = FbStatementLog::current())
                m_times.statementsAtPaint = log->statements().size();
        }
    }
    void aboutToBlock()
    {
        if (!m_loop || m_times.painted < 0)
            return;
        if (m_events == m_eventsAtLastBlock) {
            // a whole turn of the loop without an event of the program: idle
            m_times.settled = m_lastEventEnd;
            m_loop->quit();
            return;
        }
        m_eventsAtLastBlock = m_events;
        // one more turn, so that whatever is still posted is delivered before the loop blocks
        QCoreApplication::postEvent(this, new QEvent(QEvent::User), Qt::LowEventPriority - 1);
    }

    WatchedApplication &m_app;
    QAbstractItemView *m_view = nullptr;
    QEventLoop *m_loop = nullptr;
    QElapsedTimer m_clock;
    Times m_times;
    bool m_viewportPainted = false;
    qint64 m_events = 0, m_eventsAtLastBlock = 0;
    double m_lastEventEnd = 0;
};

// A click of the left mouse button in the middle of the widget, delivered by the event loop.
void postClick(QWidget *widget)
{
    const QPointF local(widget->width() / 2.0, widget->height() / 2.0);
    const QPointF global = widget->mapToGlobal(local);
    QCoreApplication::postEvent(widget, new QMouseEvent(QEvent::MouseButtonPress, local, local, global,
                                                        Qt::LeftButton, Qt::LeftButton, Qt::NoModifier));
    QCoreApplication::postEvent(widget, new QMouseEvent(QEvent::MouseButtonRelease, local, local, global,
                                                        Qt::LeftButton, Qt::NoButton, Qt::NoModifier));
}

// The floor's view: the texts of a grid's first rows, the grid's number of rows.
class PlainModel : public QAbstractTableModel
{
public:
    int rowCount(const QModelIndex & = QModelIndex()) const override { return m_rows; }
    int columnCount(const QModelIndex & = QModelIndex()) const override { return m_columns; }
    QVariant data(const QModelIndex &index, int role) const override
    {
        if (role != Qt::DisplayRole)
            return {};
        return m_texts.value(index.row()).value(index.column());
    }
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override
    {
        if (orientation == Qt::Horizontal && role == Qt::DisplayRole)
            return m_headers.value(section);
        return {};
    }
    // Takes the first rows the view shows (texts, headers, count) from the grid.
    void copyFrom(QTableView *grid)
    {
        const QAbstractItemModel *m = grid->model();
        m_copy.rows = m->rowCount();
        m_copy.columns = m->columnCount();
        m_copy.headers.clear();
        m_copy.texts.clear();
        for (int c = 0; c < m_copy.columns; ++c)
            m_copy.headers << m->headerData(c, Qt::Horizontal).toString();
        const int last = grid->rowAt(grid->viewport()->height() - 1);
        const int shown = last < 0 ? m_copy.rows : last + 1;
        for (int r = 0; r < shown && r < m_copy.rows; ++r) {
            QStringList row;
            for (int c = 0; c < m_copy.columns; ++c)
                row << m->data(m->index(r, c)).toString();
            m_copy.texts << row;
        }
    }
    // Shows the rows taken (as a page shows rows it read).
    void show()
    {
        beginResetModel();
        m_rows = m_copy.rows;
        m_columns = m_copy.columns;
        m_texts = m_copy.texts;
        m_headers = m_copy.headers;
        endResetModel();
    }

private:
    struct
    {
        int rows = 0, columns = 0;
        QStringList headers;
        QList<QStringList> texts;
    } m_copy;
    int m_rows = 0, m_columns = 0;
    QStringList m_headers;
    QList<QStringList> m_texts;
};

enum Page
{
    Titles,
    Pupils,
    Bookings,
    LendingLog,
    PageCount
};
const char *const kPageNames[PageCount] = {"titles", "pupils", "bookings (a year)", "lending log (a day)"};

// The page's own rows, read raw: what the bookings and lending-log pages must show.
void rawPage(RawFloor &raw, Page page, int year, const QDate &day)
{
    raw.begin();
    switch (page) {
    case Bookings:
        raw.fetchAll(QStringLiteral("SELECT Datum, ID, Konto, Kategorie, Buchungstext, BenutzerID, Art, Betrag "
                                    "FROM Konto WHERE Datum >= DATE '%1-01-01' AND Datum < DATE '%2-01-01' "
                                    "ORDER BY Datum, ID")
                         .arg(year)
                         .arg(year + 1));
        break;
    case LendingLog:
        raw.fetchAll(QStringLiteral("SELECT a.ID, a.Datum, a.Vorgang, a.BenutzerID, a.ExemplarID, a.TitelID, "
                                    "b.Zustand, b.ANZ_Ausleihen, b.SNR1, t.Titel, t.Systematikgruppe, s.Name, "
                                    "s.Vorname, s.Klasse FROM Ausleihe a JOIN Bestand b ON a.ExemplarID = b.ID "
                                    "JOIN Titel t ON b.TitelID = t.ID LEFT JOIN Benutzer s ON a.BenutzerID = s.ID "
                                    "WHERE (a.Datum = DATE '%1') AND (a.Vorgang = 'A') ORDER BY a.ID")
                         .arg(day.toString(Qt::ISODate)));
        break;
    default:
        break;
    }
    raw.commit();
}

} // namespace

int main(int argc, char **argv)
{
    qInstallMessageHandler(quietHandler);
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QStandardPaths::setTestModeEnabled(true);
    QTemporaryDir dir;
    qputenv("HOME", QFile::encodeName(dir.path()));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(dir.filePath(QStringLiteral("config"))));
    qputenv("XDG_DATA_HOME", QFile::encodeName(dir.filePath(QStringLiteral("xdgdata"))));
    qputenv("KX_FIREBIRD_ROOT", QFile::encodeName(dir.filePath(QStringLiteral("fbroot"))));
    QDir().mkpath(dir.filePath(QStringLiteral("prog")));
    qputenv("KX_PROG_DIR", QFile::encodeName(dir.filePath(QStringLiteral("prog"))));
    WatchedApplication app(argc, argv);
    const QList<double> factors = kxbench::FactorsFromArgs(argc, argv, {0.25, 1, 4});
    const int runs = std::max(1, kxbench::ArgValue(argc, argv, "--runs", "7").toInt());
    const bool listStatements = kxbench::ArgValue(argc, argv, "--statements", "0") == "1";

    TQVAppContext ctx({QStringLiteral("kornalis")});
    ctx.AdminCheck = [] { return false; };
    if (ctx.Start() != TQVStartOutcome::Running) {
        std::fprintf(stderr, "the program did not start\n");
        return 1;
    }
    TfrmMain &window = *ctx.MainWindow();
    window.resize(1024, 700);
    window.show();
    const QString dataDir = dir.filePath(QStringLiteral("daten")) + u'/';
    QDir().mkpath(dataDir);
    ProgEnv->FDataDir = dataDir;
    QString chosen;
    dmData->Hooks.SelectDialog = [&chosen](const QString &) {
        DBServerLogin.SessionKind = QStringLiteral("L");
        DBServerLogin.DBName = chosen;
        return true;
    };
    PaintWatch watch(app);
    // the end of the opening (its last report of the state), to tell it from the titles page
    // that follows: the time and the statements run so far
    QElapsedTimer clock;
    clock.start();
    qint64 openedAt = 0;
    qsizetype openedStatements = 0;
    FbStatementLog *log = nullptr;
    QObject::connect(dmData, &TdmData::DBStateChanged, [&] {
        openedAt = clock.nsecsElapsed();
        openedStatements = log ? log->statements().size() : 0;
    });
    auto box = [&window](const char *name) { return window.findChild<QComboBox *>(QLatin1String(name)); };
    auto choose = [](QComboBox *b, int index) {
        b->setCurrentIndex(index);
        emit b->activated(index);
    };
    QPushButton *schoolButton = window.findChild<QPushButton *>(QStringLiteral("btAuswahlSchule"));
    QToolButton *pupilsHeader = nullptr;
    for (QToolButton *b : window.NavBar()->findChildren<QToolButton *>())
        if (b->text() == QStringLiteral("Schüler"))
            pupilsHeader = b;
    QTableView *titlesGrid = window.findChild<QTableView *>(QStringLiteral("dgLernmittel"));
    QTableView *pupilsGrid = window.findChild<QTableView *>(QStringLiteral("dgSchueler"));
    if (!schoolButton || !pupilsHeader || !titlesGrid || !pupilsGrid) {
        std::fprintf(stderr, "the main window lacks the school button, the pupils header or a grid\n");
        return 1;
    }
    const int panelOf[PageCount] = {0, 1, 2, 3};

    // the floor's views: plain table views of the grids' sizes, shown beside the window
    PlainModel plainModel[2];
    QTableView plainView[2];
    QList<int> plainWidths[2]; // the grids' column widths (0: hidden)
    // the rows shown, with the grid's column widths (a model reset forgets them)
    const auto showPlain = [&](int i) {
        plainModel[i].show();
        QHeaderView *header = plainView[i].horizontalHeader();
        for (int c = 0; c < plainWidths[i].size(); ++c) {
            header->setSectionHidden(c, plainWidths[i].at(c) == 0);
            if (plainWidths[i].at(c) > 0)
                header->resizeSection(c, plainWidths[i].at(c));
        }
    };
    for (int i = 0; i < 2; ++i) {
        plainView[i].setModel(&plainModel[i]);
        plainView[i].move(1100, 0);
    }

    struct Row
    {
        double factor;
        double painted[2], settled[2], floorPainted[2], floorSettled[2];
        int statements[2], beforePaint[2], fetched[2];
        double first[PageCount];
        double chosen[PageCount]; // bookings, lending log: the year chosen on the page
        double later[PageCount];
        double raw[PageCount];
        double choice;
    };
    QList<Row> table;
    for (double f : factors) {
        const QString school = QStringLiteral("Schule_%1").arg(int(f * 100));
        const SchoolGeneratorSizes sizes = SchoolGeneratorSizes::Scaled(f);
        SchoolGenerator gen(sizes);
        QElapsedTimer t;
        t.start();
        const GeneratedSchool gs = gen.createSchool(dataDir, school);
        if (!gs.ok) {
            std::fprintf(stderr, "%s\n", qPrintable(gs.error));
            return 1;
        }
        std::printf("factor %.2f: generated in %.0f ms (%d pupils, %d titles, %d copies, %d log rows, %d bookings)\n",
                    f, msSince(t), sizes.pupils, sizes.titles, sizes.copies, sizes.lendingLog, sizes.bookings);
        std::fflush(stdout);
        chosen = school;

        // The program: the school chosen (the titles page from the end of the opening), then a
        // click on the pupils page. Each gives its times and the statements it ran.
        QList<FbLoggedStatement> ran[2];
        qsizetype ranBeforePaint[2] = {0, 0};
        double choiceMs = 0;
        auto programPages = [&](PaintWatch::Times times[2]) {
            {
                FbStatementLog statements;
                log = &statements;
                openedAt = 0;
                const qint64 start = clock.nsecsElapsed();
                const PaintWatch::Times all = watch.run(titlesGrid, [&] { postClick(schoolButton); });
                const double opening = double(openedAt - start) / 1.0e6;
                choiceMs = all.settled;
                times[Titles] = {all.painted - opening, all.settled - opening};
                ran[Titles] = statements.statements().mid(openedStatements);
                ranBeforePaint[Titles] = std::max<qsizetype>(0, all.statementsAtPaint - openedStatements);
                log = nullptr;
            }
            {
                FbStatementLog statements;
                times[Pupils] = watch.run(pupilsGrid, [&] { postClick(pupilsHeader); });
                ran[Pupils] = statements.statements();
                ranBeforePaint[Pupils] = std::max<qsizetype>(0, times[Pupils].statementsAtPaint);
            }
        };
        // The first opening ever installs the templates: not measured. Its pages give the rows
        // the floor's views show.
        {
            PaintWatch::Times times[2];
            programPages(times);
            QTableView *grids[2] = {titlesGrid, pupilsGrid};
            for (int i = 0; i < 2; ++i) {
                // the grid's size, rows, columns and scroll bars, nothing of the program
                QTableView &v = plainView[i];
                plainModel[i].copyFrom(grids[i]);
                v.resize(grids[i]->size());
                v.verticalHeader()->setVisible(grids[i]->verticalHeader()->isVisible());
                v.verticalHeader()->setDefaultSectionSize(grids[i]->verticalHeader()->defaultSectionSize());
                v.setVerticalScrollBarPolicy(grids[i]->verticalScrollBarPolicy());
                v.setHorizontalScrollBarPolicy(grids[i]->horizontalScrollBarPolicy());
                plainWidths[i].clear();
                for (int c = 0; c < grids[i]->model()->columnCount(); ++c)
                    plainWidths[i] << (grids[i]->horizontalHeader()->isSectionHidden(c)
                                           ? 0
                                           : grids[i]->horizontalHeader()->sectionSize(c));
                showPlain(i);
                v.show();
            }
            QCoreApplication::processEvents();
        }
        // the year and the day the bookings and lending-log pages show (the newest of each)
        const QStringList kontoJahre = dmData->SetKontoJahre();
        const int year = kontoJahre.isEmpty() ? QDate::currentDate().year() : kontoJahre.first().toInt();
        const QStringList ausleihJahre = dmData->SetAusleihJahre();
        const int logYear = ausleihJahre.isEmpty() ? QDate::currentDate().year() : ausleihJahre.first().toInt();
        const QStringList tage = dmData->SetAusleihtage(logYear);
        const QDate day = QDate::fromString(tage.value(0) + QString::number(logYear), QStringLiteral("dd.MM.yyyy"));

        std::vector<double> painted[2], settled[2], floorPainted[2], floorSettled[2];
        std::vector<double> first[PageCount], later[PageCount], raw[PageCount], choice, chosen[PageCount];
        // While the floor is attached the engine keeps the school file open, and the program's
        // close at each choice would wait for the engine to let it go until the wait gives up. So
        // the floor attaches for its own part of each run and detaches before the program chooses
        // the school (its attachment is outside every figure).
        RawFloor floor;
        // the bookings and lending-log pages: opened, painted at once; then the user picks the
        // newest year (its bookings, its newest lending day): "chosen" is that choice alone
        double chosenMs = 0;
        auto show = [&](Page page, bool firstShow) {
            QElapsedTimer m;
            m.start();
            window.NavBar()->setOpenPanel(panelOf[page]);
            if (firstShow && (page == Bookings || page == LendingLog)) {
                window.repaint();
                QCoreApplication::processEvents();
                QElapsedTimer c;
                c.start();
                if (page == Bookings)
                    choose(box("cbKontoAuswahlJahr"), 1);
                else
                    choose(box("cbAusleihJahre"), 0);
                window.repaint();
                chosenMs = msSince(c);
            }
            window.repaint();
            const double shown = msSince(m);
            QCoreApplication::processEvents();
            return shown;
        };
        int statementCount[2] = {0, 0}, beforePaintCount[2] = {0, 0}, fetchedRows[2] = {0, 0};
        for (int run = 0; run < runs; ++run) {
            floor.attach(gs.databaseFile);
            // the floor: the statements the page ran before its paint, its rows painted again in
            // the plain view (which holds them, as the page's grid holds the rows the opening
            // read), then the statements the page ran after its paint
            for (int i = 0; i < 2; ++i) {
                int rows = 0;
                const PaintWatch::Times times = watch.run(&plainView[i], [&] {
                    rows = floor.replay(ran[i].mid(0, ranBeforePaint[i]));
                    plainView[i].viewport()->update();
                    plainView[i].horizontalHeader()->viewport()->update();
                });
                QElapsedTimer after;
                after.start();
                rows += floor.replay(ran[i].mid(ranBeforePaint[i]));
                floorPainted[i].push_back(times.painted);
                floorSettled[i].push_back(times.settled + msSince(after));
                statementCount[i] = int(ran[i].size());
                beforePaintCount[i] = int(ranBeforePaint[i]);
                fetchedRows[i] = rows;
            }
            for (Page pg : {Bookings, LendingLog}) {
                t.restart();
                rawPage(floor, pg, year, day);
                raw[pg].push_back(msSince(t));
            }
            floor.detach();
            // the school chosen again: every page starts from nothing
            PaintWatch::Times times[2];
            programPages(times);
            choice.push_back(choiceMs);
            for (int i = 0; i < 2; ++i) {
                painted[i].push_back(times[i].painted);
                settled[i].push_back(times[i].settled);
            }
            for (Page pg : {Bookings, LendingLog}) {
                first[pg].push_back(show(pg, true));
                chosen[pg].push_back(chosenMs);
            }
            for (Page pg : {Titles, Pupils, Bookings, LendingLog})
                later[pg].push_back(show(pg, false));
        }
        if (listStatements) {
            for (int i = 0; i < 2; ++i) {
                std::printf("  statements of the %s page:\n", kPageNames[i]);
                for (const FbLoggedStatement &st : std::as_const(ran[i]))
                    std::printf("    %s%s  [%d rows]\n", st.prepared ? "(prepared) " : "",
                                qPrintable(RawFloor::withLiterals(st).simplified()), st.rowsFetched);
            }
        }
        Row row{f, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, Median(choice)};
        for (int i = 0; i < 2; ++i) {
            row.painted[i] = Median(painted[i]);
            row.settled[i] = Median(settled[i]);
            row.floorPainted[i] = Median(floorPainted[i]);
            row.floorSettled[i] = Median(floorSettled[i]);
            row.statements[i] = statementCount[i];
            row.beforePaint[i] = beforePaintCount[i];
            row.fetched[i] = fetchedRows[i];
        }
        for (int pg = 0; pg < PageCount; ++pg) {
            row.first[pg] = pg == Bookings || pg == LendingLog ? Median(first[pg]) : 0;
            row.chosen[pg] = pg == Bookings || pg == LendingLog ? Median(chosen[pg]) : 0;
            row.later[pg] = Median(later[pg]);
            row.raw[pg] = pg == Bookings || pg == LendingLog ? Median(raw[pg]) : 0;
        }
        table << row;
        for (int i = 0; i < 2; ++i)
            std::printf("  %-22s painted %7.1f ms (floor %7.1f)  settled %7.1f ms (floor %7.1f)  %d statements (%d "
                        "before the paint), %d rows  later %7.1f ms\n",
                        kPageNames[i], row.painted[i], row.floorPainted[i], row.settled[i], row.floorSettled[i],
                        row.statements[i], row.beforePaint[i], row.fetched[i], row.later[i]);
        for (Page pg : {Bookings, LendingLog})
            std::printf("  %-22s first %7.1f ms  later %7.1f ms  year chosen %7.1f ms  floor %7.1f ms\n",
                        kPageNames[pg], row.first[pg], row.later[pg], row.chosen[pg], row.raw[pg]);
        std::printf("  %-22s %7.1f ms (opening and titles page, settled)\n", "school chosen", row.choice);
        std::fflush(stdout);
    }
    dmData->DBClose();

    const auto ratio = [](double ms, double floor) { return floor > 0 ? ms / floor : 0.0; };
    std::printf("\nFirst show of the titles and pupils pages, click to page (medians of %d interleaved runs)\n", runs);
    std::printf("%-8s %-7s %9s %9s %9s %9s %11s %9s %9s\n", "page", "factor", "painted", "floor", "settled", "floor",
                "statements", "painted/", "settled/");
    std::printf("%-8s %-7s %9s %9s %9s %9s %11s %9s %9s\n", "", "", "ms", "ms", "ms", "ms", "(before", "floor",
                "floor");
    std::printf("%-8s %-7s %9s %9s %9s %9s %11s\n", "", "", "", "", "", "", "paint)");
    for (int i = 0; i < 2; ++i)
        for (const Row &r : table)
            std::printf("%-8s %-7.2f %9.1f %9.1f %9.1f %9.1f %5d (%3d) %9.2f %9.2f\n", i == 0 ? "titles" : "pupils",
                        r.factor, r.painted[i], r.floorPainted[i], r.settled[i], r.floorSettled[i], r.statements[i],
                        r.beforePaint[i], ratio(r.painted[i], r.floorPainted[i]),
                        ratio(r.settled[i], r.floorSettled[i]));
    std::printf("\nBookings and lending log beside their raw rows\n");
    std::printf("%-22s %-7s %9s %9s %9s %9s %7s %7s %7s\n", "page", "factor", "first ms", "later ms", "chosen ms",
                "floor ms", "first/", "later/", "chosen/");
    for (Page pg : {Bookings, LendingLog})
        for (const Row &r : table)
            std::printf("%-22s %-7.2f %9.1f %9.1f %9.1f %9.2f %7.1f %7.1f %7.1f\n", kPageNames[pg], r.factor,
                        r.first[pg], r.later[pg], r.chosen[pg], r.raw[pg], ratio(r.first[pg], r.raw[pg]),
                        ratio(r.later[pg], r.raw[pg]), ratio(r.chosen[pg], r.raw[pg]));
    // the goals: the first show of titles and pupils (painted with its first rows; and until
    // the window is ready for the next input) at most 2x its floor at every size; the bookings
    // of a year and the lending log of a day (the page opened on its year, and the year chosen
    // on the page) at most 1.5x at the largest size
    QString last = QStringLiteral("ratio to floor (goals: first show of titles, pupils <= 2 painted and settled; "
                                  "bookings, lending log <= 1.5 at the largest size):");
    for (const Row &r : table)
        for (int i = 0; i < 2; ++i)
            last += QStringLiteral(" %1 %2x painted %3 settled %4")
                        .arg(QLatin1String(i == 0 ? "titles" : "pupils"))
                        .arg(r.factor)
                        .arg(ratio(r.painted[i], r.floorPainted[i]), 0, 'f', 2)
                        .arg(ratio(r.settled[i], r.floorSettled[i]), 0, 'f', 2);
    if (!table.isEmpty()) {
        const Row &big = table.last();
        for (Page pg : {Bookings, LendingLog})
            last += QStringLiteral(" %1 %2x opened %3 chosen %4")
                        .arg(QLatin1String(pg == Bookings ? "bookings" : "lending-log"))
                        .arg(big.factor)
                        .arg(ratio(big.later[pg], big.raw[pg]), 0, 'f', 2)
                        .arg(ratio(big.chosen[pg], big.raw[pg]), 0, 'f', 2);
    }
    std::printf("\n%s\n", qPrintable(last));
    return 0;
}
