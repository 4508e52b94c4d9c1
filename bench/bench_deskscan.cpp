// A scan at the lending desk as the user meets it: the window TfrmAusleihe of the started program
// on a generated school (opened as the program opens it, so the booked rows also reach the open
// tables of the main window), the scanner switch on, a pupil loaded, then copy after copy: the
// label's nine digits come in as keys into the copy field, Enter books, and the figure ends when
// the window has handled what Enter posted and painted what the program marked for repainting
// (as the event loop does for the user; a part of the window the program did not touch stays
// as it is), with the booked row in its list. Wall-clock and processor time, also split into
// the key's handling and the paint after it; the paints per Enter are listed by widget, so a
// repaint of the whole window or a part that needs none shows. Beside it, booking by booking, the
// floor: the same booking through the booking class alone (TQVLendingBookings::Lend, its
// statement kept prepared) on the same connection. Ten copies per pupil, as at the start of a
// school year; medians. The last line gives the ratio of "Enter -> row shown" to the floor.
//
// Also beside it, what Qt's own widgets need to show the same change without any program: a
// plain window of the desk's size with a line edit, a word-wrapping label and a table of the
// desk list's columns; for each scan the field is cleared, the label shows the scan's title and
// the booked row's texts are added as a row, then the window paints (a series of its own after
// the desk's, pupil by pupil with the desk's column widths: a second window painted between the
// bookings would take the processor's caches from them). The booking plus this is the least any
// window built of Qt's widgets can reach; its ratio to the booking is printed too.
//
//     cmake --build build/default --target bench_deskscan
//     build/default/bench/bench_deskscan [--count 200] [--factor 1] [--async]
//
// With --async the school runs without forced writes: the booking then costs its statements
// only, not the disk's synchronous write, and what the desk adds to it shows.
//
// KX_BENCH_SCHOOL_CACHE=<folder> keeps the generated school for the next run.

#include "app/startup.h"
#include "benchsupport.h"
#include "domain/data.h"
#include "domain/lending/lendingbookings.h"
#include "domain/prompts.h"
#include "domain/qvkornalis.h"
#include "domain/qvprog.h"
#include "domain/serverlogin.h"
#include "firebird/fbconnection.h"
#include "firebird/fbquery.h"
#include "firebird/schoolcreate.h"
#include "lending/fAusleihe.h"
#include "schoolgenerator.h"
#include "ui/taskprompts.h"

#include <QtCore/QDir>
#include <QtCore/QMap>
#include <QtCore/QElapsedTimer>
#include <QtCore/QStandardPaths>
#include <QtCore/QTemporaryDir>
#include <QtCore/QTimer>
#include <QtGui/QKeyEvent>
#include <QtGui/QPaintEvent>
#include <QtWidgets/QApplication>
#include <QtWidgets/QHeaderView>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QTableWidget>
#include <QtWidgets/QVBoxLayout>

#include <cstdio>
#include <vector>

using kxbench::Median;

namespace {

// The program's prompts, but a message is counted (a booking that failed) instead of shown, and
// no sound plays.
class CountingPrompts : public TQVTaskPrompts
{
public:
    int messages = 0;
    QString last;
    void Message(const QString &heading, const QString &, const QString &, const QString &,
                 const QString &) override
    {
        ++messages;
        last = heading;
    }
    void Sound(const QString &) override {}
    void Beep() override {}
};

// A key as a keyboard scanner sends it: press and release, with its text.
void sendKey(QWidget *to, int key, const QString &text = QString())
{
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
    QCoreApplication::sendEvent(to, &press);
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, text);
    QCoreApplication::sendEvent(to, &release);
}

void typeText(QWidget *to, const QString &text)
{
    for (const QChar c : text)
        sendKey(to, c.isDigit() ? Qt::Key_0 + c.digitValue() : Qt::Key_unknown, QString(c));
}

// Counts the paint events the widgets of a window receive and the area they paint, by widget.
class PaintCounter : public QObject
{
public:
    bool on = false;
    QMap<QString, QPair<int, qint64>> byWidget; // "class name": paints, pixels
    qint64 pixels = 0;
    bool eventFilter(QObject *o, QEvent *e) override
    {
        if (on && e->type() == QEvent::Paint && o->isWidgetType()) {
            qint64 area = 0;
            for (const QRect &r : static_cast<QPaintEvent *>(e)->region())
                area += qint64(r.width()) * r.height();
            auto &entry = byWidget[QString::fromLatin1(o->metaObject()->className()) + u' ' + o->objectName()];
            ++entry.first;
            entry.second += area;
            pixels += area;
        }
        return false;
    }
};

// Qt's widgets alone, showing what a scan shows: a field cleared, a title, a row added.
class PlainRowWindow : public QWidget
{
public:
    QLineEdit field;
    QLabel title;
    QTableWidget list;

    explicit PlainRowWindow(const QTableWidget &like)
    {
        auto *layout = new QVBoxLayout(this);
        layout->addWidget(&field);
        title.setWordWrap(true);
        layout->addWidget(&title);
        layout->addWidget(&list, 1);
        list.setColumnCount(like.columnCount());
        for (int c = 0; c < like.columnCount(); ++c) {
            if (const QTableWidgetItem *h = like.horizontalHeaderItem(c))
                list.setHorizontalHeaderItem(c, h->clone());
        }
        list.setSelectionBehavior(QAbstractItemView::SelectRows);
        list.setEditTriggers(QAbstractItemView::NoEditTriggers);
    }
    void showScan(const QStringList &cells, const QString &text)
    {
        field.clear();
        title.setText(text);
        const int row = list.rowCount();
        list.insertRow(row);
        for (int c = 0; c < cells.size(); ++c)
            list.setItem(row, c, new QTableWidgetItem(cells.at(c)));
        list.doItemsLayout(); // at once, as the desk does: else its timer paints the list again
    }
};

// What the user waits for after a key: the window handles what the key posted and paints what
// it marked for repainting (the whole window only where the program asked for it).
void paintWhatChanged()
{
    QCoreApplication::processEvents();
}

} // namespace

int main(int argc, char **argv)
{
    kxbench::InstallQuietMessageHandler();
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QStandardPaths::setTestModeEnabled(true);
    QTemporaryDir dir;
    kxbench::UseTemporaryHome(dir.path());
    QDir().mkpath(dir.filePath(QStringLiteral("prog")));
    qputenv("KX_PROG_DIR", QFile::encodeName(dir.filePath(QStringLiteral("prog"))));
    QApplication app(argc, argv);
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    const int count = std::max(20, kxbench::ArgValue(argc, argv, "--count", "200").toInt());
    const double factor = std::max(0.05, kxbench::ArgValue(argc, argv, "--factor", "1").toDouble());
    bool async = false;
    for (int i = 1; i < argc; ++i)
        async = async || qstrcmp(argv[i], "--async") == 0;

    const QString dataDir = dir.filePath(QStringLiteral("daten")) + u'/';
    const std::unique_ptr<TQVAppContext> program = kxbench::StartProgram(dataDir);
    if (!program)
        return 1;
    const QString school = QStringLiteral("Schule_%1").arg(int(factor * 100));
    const SchoolGeneratorSizes sizes = SchoolGeneratorSizes::Scaled(factor);
    QElapsedTimer t;
    t.start();
    const GeneratedSchool gs = SchoolGenerator(sizes).createSchool(dataDir, school);
    if (!gs.ok) {
        std::fprintf(stderr, "%s\n", qPrintable(gs.error));
        return 1;
    }
    std::printf("factor %.2f: school ready in %.0f ms (%d pupils, %d titles, %d copies, %d log rows)\n", factor,
                kxbench::MsSince(t), sizes.pupils, sizes.titles, sizes.copies, sizes.lendingLog);
    if (async)
        SetForcedWrites(gs.databaseFile, false);
    ProgEnv->FAFileName = school;
    ProgEnv->FDataBase = school;
    DBServerLogin.SessionKind = QStringLiteral("L");
    if (!dmData->DBOpen()) {
        std::fprintf(stderr, "DBOpen failed\n");
        return 1;
    }
    CountingPrompts prompts;
    IUserPrompts *programPrompts = RegisteredUserPrompts();
    SetUserPrompts(&prompts);
    LendingParams->BarcodescannerVerwenden = true;
    LendingParams->MaxAusleihen = 0;

    // available copies, two per booking (the desk's and the floor's), and the pupils
    kx::db::FbConnection &db = dmData->DataBase();
    QList<int> copies, pupils;
    {
        kx::db::FbQuery c(db, QStringLiteral("SELECT FIRST :n ID FROM Bestand WHERE Status='V' ORDER BY ID"));
        c.setParam(QStringLiteral("n"), 2 * count);
        c.open();
        for (; !c.eof(); c.next())
            copies << c.field(0).asInt();
        kx::db::FbQuery p(db, QStringLiteral("SELECT ID FROM Benutzer WHERE Klasse IS DISTINCT FROM '<AB>' ORDER BY ID"));
        p.open();
        for (; !p.eof(); p.next())
            pupils << p.field(0).asInt();
    }
    if (copies.size() < 2 * count || pupils.size() < 2 * (count / 10 + 1)) {
        std::fprintf(stderr, "not enough available copies or pupils\n");
        return 1;
    }

    std::vector<double> floorMs, enterMs, scanMs, floorCpu, enterCpu, keyMs, keyCpu, paintMs, paintCpu, plainMs,
        plainCpu;
    PaintCounter painter;
    app.installEventFilter(&painter);
    int floorFailed = 0, deskFailed = 0;
    TfrmAusleihe desk;
    desk.resize(900, 650);

    QTimer::singleShot(0, &desk, [&] {
        auto *pupilField = desk.findChild<QLineEdit *>(QStringLiteral("edBenutzerNr"));
        auto *copyField = desk.findChild<QLineEdit *>(QStringLiteral("edBuchNr"));
        auto *list = desk.findChild<QTableWidget *>(QStringLiteral("sgDaten"));
        auto *title = desk.findChild<QLabel *>(QStringLiteral("lbTitle"));
        // what each scan showed, for the plain widgets after the desk's series (a second window
        // painted between the bookings would take the processor's caches from them)
        QList<QPair<QStringList, QString>> shownScans;
        QList<QList<int>> widthsPerPupil;
        TQVLendingBookings bookings(db); // the floor: the booking alone, kept prepared like the desk's
        const QDate date = QDate::currentDate();
        for (int i = 0; i < count; ++i) {
            if (i % 10 == 0) {
                // the next pupil, loaded outside the timing
                pupilField->setFocus();
                pupilField->selectAll();
                typeText(pupilField, QString::number(pupils[2 * (i / 10)]));
                sendKey(pupilField, Qt::Key_Return);
                paintWhatChanged();
                widthsPerPupil.append(QList<int>());
                for (int c = 0; c < list->columnCount(); ++c)
                    widthsPerPupil.last() << list->columnWidth(c);
            }
            {
                QElapsedTimer f;
                f.start();
                const double cpu = kxbench::CpuMs();
                const BookingResult r = bookings.Lend(copies[2 * i + 1], pupils[2 * (i / 10) + 1], date);
                floorCpu.push_back(kxbench::CpuMs() - cpu);
                floorMs.push_back(kxbench::MsSince(f));
                floorFailed += r.booked() ? 0 : 1;
            }
            paintWhatChanged();
            const int rowsBefore = list->rowCount();
            const int messagesBefore = prompts.messages;
            QElapsedTimer s;
            s.start();
            copyField->setFocus();
            typeText(copyField, LendingParams->LMIDToBarcodeStr(copies[2 * i]));
            paintWhatChanged();
            QElapsedTimer e;
            e.start();
            const double cpu = kxbench::CpuMs();
            painter.on = true;
            sendKey(copyField, Qt::Key_Return);
            keyMs.push_back(kxbench::MsSince(e));
            keyCpu.push_back(kxbench::CpuMs() - cpu);
            paintWhatChanged();
            painter.on = false;
            enterCpu.push_back(kxbench::CpuMs() - cpu);
            enterMs.push_back(kxbench::MsSince(e));
            paintMs.push_back(enterMs.back() - keyMs.back());
            paintCpu.push_back(enterCpu.back() - keyCpu.back());
            scanMs.push_back(kxbench::MsSince(s));
            if (list->rowCount() != rowsBefore + 1 || prompts.messages != messagesBefore)
                ++deskFailed;
            QStringList cells;
            int booked = 0;
            for (int r = 0; r < list->rowCount(); ++r) {
                if (list->item(r, 0) && list->item(r, 0)->text() == QString::number(copies[2 * i]))
                    booked = r;
            }
            for (int c = 0; c < list->columnCount(); ++c)
                cells << (list->item(booked, c) ? list->item(booked, c)->text() : QString());
            shownScans.append({cells, title->text()});
        }
        // the same changes in plain widgets, pupil by pupil as at the desk
        PlainRowWindow plain(*list);
        plain.resize(desk.size());
        plain.show();
        for (int i = 0; i < shownScans.size(); ++i) {
            if (i % 10 == 0) {
                plain.list.setRowCount(0);
                const QList<int> &widths = widthsPerPupil.at(i / 10);
                for (int c = 0; c < widths.size(); ++c)
                    plain.list.setColumnWidth(c, widths.at(c));
            }
            plain.field.setText(LendingParams->LMIDToBarcodeStr(copies[2 * i]));
            paintWhatChanged();
            QElapsedTimer q;
            q.start();
            const double cpu = kxbench::CpuMs();
            plain.showScan(shownScans.at(i).first, shownScans.at(i).second);
            paintWhatChanged();
            plainCpu.push_back(kxbench::CpuMs() - cpu);
            plainMs.push_back(kxbench::MsSince(q));
        }
        desk.accept();
    });
    desk.execute(-1);
    SetUserPrompts(programPrompts);
    dmData->DBClose();

    const double floor = Median(floorMs), enter = Median(enterMs), scan = Median(scanMs);
    std::printf("%d lendings each, embedded engine, forced writes %s; medians\n", count, async ? "off" : "on");
    std::printf("  %-44s %8.2f ms%s\n", "floor: the booking alone (booking class)", floor,
                floorFailed ? qPrintable(QStringLiteral("   %1 FAILED").arg(floorFailed)) : "");
    std::printf("  %-44s %8.2f ms  (%.2fx)%s\n", "desk: Enter -> booked row shown", enter, enter / floor,
                deskFailed ? qPrintable(QStringLiteral("   %1 FAILED (%2)").arg(deskFailed).arg(prompts.last)) : "");
    std::printf("  %-44s %8.2f ms  (%.2fx)\n", "desk: the nine keys of the label + Enter", scan, scan / floor);
    const double floorP = Median(floorCpu), enterP = Median(enterCpu);
    std::printf("  processor time: booking alone %.2f ms, Enter -> row shown %.2f ms (%.2fx)\n", floorP, enterP,
                enterP / floorP);
    std::printf("  of which: the key handled (booking, list, window state) %.2f ms / %.2f ms processor time,"
                " the window painted %.2f ms / %.2f ms\n",
                Median(keyMs), Median(keyCpu), Median(paintMs), Median(paintCpu));
    const double plainWall = Median(plainMs), plainP = Median(plainCpu);
    std::printf("  Qt's widgets alone (a field cleared, a title, a row added, painted) %.2f ms / %.2f ms processor"
                " time:\n    the least a window of them can reach is the booking plus this, %.2fx (processor time"
                " %.2fx)\n",
                plainWall, plainP, (floor + plainWall) / floor, (floorP + plainP) / floorP);
    std::printf("  painted per Enter: %.0f pixels of the window's %d; by widget (paints, pixels per Enter):\n",
                double(painter.pixels) / count, desk.width() * desk.height());
    for (auto it = painter.byWidget.cbegin(); it != painter.byWidget.cend(); ++it)
        std::printf("    %-40s %6.2f %9.0f\n", qPrintable(it.key()), double(it.value().first) / count,
                    double(it.value().second) / count);
    std::printf("ratio Enter -> row shown / booking alone: %.2f (goal <= 1.5; processor time %.2f); whole scan: %.2f\n",
                enter / floor, enterP / floorP, scan / floor);
    return floorFailed + deskFailed > 0 ? 1 : 0;
}
