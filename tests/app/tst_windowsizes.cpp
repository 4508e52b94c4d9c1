// Every window of the program fits the screen of a common school computer, 1366 x 768 pixels
// with a task bar of 40 pixels, as the user meets it in the started program on the sample school
// "Musterschule": at the size it opens with and at its smallest size, with the title bar and
// borders a desktop adds around it, and it opens wholly on the screen, never partly off its edge.
// The test opens every window the way the user opens it (menus, buttons, the windows it opens
// from) and checks each window shown on the way. Which windows there are is read from the sources
// (every window form, every dialog class, every dialog built in code): a window no row of the
// table opens fails the test, so a new window is checked from the start.

#include "app/fmain.h"
#include "app/online/fQVFTPOptions.h"
#include "app/startup.h"
#include "base/dtaus.h"
#include "base/filewriter.h"
#include "domain/data.h"
#include "domain/qvprog.h"
#include "firebird/fbconnection.h"
#include "firebird/fbquery.h"
#include "firebird/fbtable.h"
#include "pupils/schuelerimport.h"
#include "reports/designer/designcanvas.h"
#include "reports/designer/fReportDesigner.h"
#include "reports/designer/reportdesign.h"
#include "reports/engine/reporttemplate.h"
#include "reports/fFREditTextfeld.h"
#include "reports/printmenu.h"
#include "support/dialogscript.h"
#include "support/testsupport.h"
#include "support_app.h"
#include "ui/fQVPasswordGetSQLite.h"
#include "ui/fQVVideoCapture.h"
#include "ui/fQVVideoFormat.h"
#include "ui/qvmessages.h"
#include "ui/services/documentservices.h"
#include "ui/services/services.h"

#include <QtCore/QDir>
#include <QtCore/QDirIterator>
#include <QtCore/QFile>
#include <QtCore/QPointer>
#include <QtCore/QRegularExpression>
#include <QtCore/QTemporaryDir>
#include <QtCore/QTimer>
#include <QtGui/QAction>
#include <QtGui/QScreen>
#include <QtTest/QTest>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QApplication>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QDialog>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QTabWidget>
#include <QtWidgets/QTableWidget>
#include <QtWidgets/QToolBar>
#include <QtWidgets/QToolButton>
#include <QtWidgets/QTreeWidget>

#include <functional>

// The helpers are in a namespace of their own, not an anonymous one: the test class holds them.
namespace windowsizes {

// The lines for a failing check: each written to the log (a test's message is cut after some
// hundred characters), the message counting them.
QString Logged(const QStringList &lines, const char *what)
{
    for (const QString &line : lines)
        qWarning("%s: %s", what, qPrintable(line));
    return QStringLiteral("%1 × %2 (im Protokoll)").arg(lines.size()).arg(QLatin1String(what));
}

// The screen: 1366 x 768 pixels less a task bar of 40 pixels. The test runs the program on a
// screen of that area (main() below), so windows are placed on it as on the school's screen.
const QSize kScreen(1366, 768 - 40);
// What a desktop adds around a window: a title bar and thin borders (the test platform draws
// none of it, so a window must leave room for it).
const QMargins kDecoration(4, 32, 4, 4);

// The names a window answers to: its object name (a window form's name), then its class and the
// classes it derives from, up to Qt's own.
QStringList Names(const QWidget *w)
{
    QStringList names;
    if (!w->objectName().isEmpty())
        names << w->objectName();
    for (const QMetaObject *m = w->metaObject(); m; m = m->superClass()) {
        const QString c = QString::fromLatin1(m->className());
        if (c == QLatin1String("QDialog") || c == QLatin1String("QWidget") || c == QLatin1String("QMainWindow"))
            break;
        names << c;
    }
    if (names.isEmpty())
        names << QString::fromLatin1(w->metaObject()->className());
    return names;
}

bool IsWindowToCheck(const QWidget *w)
{
    if (!w->isWindow())
        return false;
    const Qt::WindowType type = w->windowType();
    return type != Qt::Popup && type != Qt::ToolTip && type != Qt::Desktop;
}

// Records every window that is shown and checks where it lies and how large it is.
class WindowWatch : public QObject
{
public:
    QStringList shown;       // the windows shown since the last take(), by all their names
    QStringList findings;    // what did not fit, since the last take()

    void take(QStringList *windows, QStringList *found)
    {
        *windows = shown;
        *found = findings;
        shown.clear();
        findings.clear();
    }

    // The window's place is known once it is shown (`placed`); its sizes already when it shows.
    void check(QWidget *w, const QString &when, bool placed = true)
    {
        if (!w->isVisible())
            return;
        const QString name = Names(w).first();
        const QRect avail = w->screen() ? w->screen()->availableGeometry() : QRect();
        const QRect frame = w->frameGeometry();
        auto note = [&](const QString &text) {
            const QString line = QStringLiteral("%1 „%2“ %3 (%4)").arg(name, w->windowTitle().trimmed(), text, when);
            if (!findings.contains(line))
                findings << line;
        };
        if (placed && !avail.contains(frame))
            note(QStringLiteral("liegt bei %1,%2 mit %3x%4 nicht ganz auf dem Bildschirm %5x%6")
                     .arg(frame.x())
                     .arg(frame.y())
                     .arg(frame.width())
                     .arg(frame.height())
                     .arg(avail.width())
                     .arg(avail.height()));
        const QSize opened = w->size().grownBy(kDecoration);
        if (opened.width() > avail.width() || opened.height() > avail.height())
            note(QStringLiteral("ist mit Titelleiste %1x%2 groß, der Bildschirm bietet %3x%4")
                     .arg(opened.width())
                     .arg(opened.height())
                     .arg(avail.width())
                     .arg(avail.height()));
        const QSize smallest = w->minimumSize().grownBy(kDecoration);
        if (smallest.width() > avail.width() || smallest.height() > avail.height())
            note(QStringLiteral("ist auch am kleinsten mit Titelleiste %1x%2 groß, der Bildschirm bietet %3x%4")
                     .arg(smallest.width())
                     .arg(smallest.height())
                     .arg(avail.width())
                     .arg(avail.height()));
    }

protected:
    bool eventFilter(QObject *o, QEvent *e) override
    {
        if (e->type() == QEvent::Show && o->isWidgetType()) {
            auto *w = static_cast<QWidget *>(o);
            if (IsWindowToCheck(w)) {
                shown << Names(w);
                check(w, QStringLiteral("beim Öffnen"), false);
                // once more when it has settled (a window may size itself when it is shown)
                QTimer::singleShot(0, w, [this, p = QPointer<QWidget>(w)] {
                    if (p)
                        check(p, QStringLiteral("geöffnet"));
                });
            }
        }
        return false;
    }
};

// What the user does in one window on the way: run on the first window of that name that opens
// (and, when `text` is given, that shows the text in its title or a label).
struct Step
{
    QString window;
    std::function<void(QWidget *)> run;
    QString text = QString();
};

// The window's title and the texts of its labels.
QString ShownTexts(const QWidget *w)
{
    QStringList texts{w->windowTitle()};
    for (const QLabel *l : w->findChildren<QLabel *>())
        texts << l->text();
    return texts.join(u'\n');
}

// Presses the button of that caption ("&" left out); false when there is none.
bool PressCaption(QWidget *w, const QStringList &captions)
{
    for (QAbstractButton *b : w->findChildren<QAbstractButton *>()) {
        QString t = b->text();
        t.remove(u'&');
        if (b->isVisible() && b->isEnabled() && captions.contains(t.trimmed())) {
            b->click();
            return true;
        }
    }
    return false;
}

// Walks the windows a row opens: each modal window that opens is either the one the next step
// acts in, or a window the row only looks at (a message, the window the row wants to see, a
// window of the way back), which is closed as the user closes it.
class WindowDriver : public QObject
{
public:
    // confirm: a window without a step is confirmed as a user who keeps its start values
    // (its "OK"), except the windows that only show something (previews, messages, file
    // dialogs), which are closed, and the print scope, which is cancelled (all pupils).
    explicit WindowDriver(QList<Step> steps, bool confirm = false) : m_confirm(confirm), m_steps(std::move(steps))
    {
        m_timer.setInterval(10);
        connect(&m_timer, &QTimer::timeout, this, [this] { tick(); });
        m_timer.start();
    }
    QStringList problems;
    int stepsLeft() const { return int(m_steps.size()); }

private:
    static void closeWindow(QWidget *w)
    {
        if (auto *d = qobject_cast<QDialog *>(w))
            d->reject();
        else
            w->close();
    }
    void tick()
    {
        const auto tops = QApplication::topLevelWidgets();
        for (QWidget *top : tops) {
            if (top->isVisible() && top->inherits("TfrmQVWaitInfo"))
                return; // the program is at work
        }
        QWidget *w = QApplication::activeModalWidget();
        if (!w || !w->isVisible())
            return;
        if (m_working.contains(w))
            return; // its step is still at work
        if (!m_met.contains(w)) {
            m_met << w;
            w->grab(); // painted whole, as the user sees it
            const QStringList names = Names(w);
            for (int i = 0; i < m_steps.size(); ++i) {
                if (!names.contains(m_steps.at(i).window) ||
                    (!m_steps.at(i).text.isEmpty() && !ShownTexts(w).contains(m_steps.at(i).text)))
                    continue;
                const Step step = m_steps.takeAt(i);
                m_working << w;
                QTimer::singleShot(0, w, [this, step, p = QPointer<QWidget>(w)] {
                    if (p)
                        step.run(p);
                    m_working.removeAll(p);
                    m_working.removeAll(nullptr);
                });
                return;
            }
            if (m_confirm && confirm(w))
                return;
        }
        if (m_closing.contains(w))
            return;
        if (++m_closes[w] > 50) {
            problems << QStringLiteral("%1 lässt sich nicht schließen").arg(Names(w).first());
            w->hide();
            return;
        }
        // closed from the event loop, not from this timer: closing may ask a question first
        m_closing << w;
        QTimer::singleShot(0, w, [this, p = QPointer<QWidget>(w)] {
            if (p)
                closeWindow(p);
            m_closing.removeAll(p);
            m_closing.removeAll(nullptr);
        });
    }

    bool confirm(QWidget *w)
    {
        static const QStringList onlyShow{QStringLiteral("TfrmPreviewFR"),   QStringLiteral("TfrmTBPreviewFR"),
                                          QStringLiteral("TfrmQVWPTReportQY"), QStringLiteral("TfrmQVAuswahldatenDBPrint"),
                                          QStringLiteral("TQVTaskDialog"),   QStringLiteral("QMessageBox"),
                                          QStringLiteral("QFileDialog"),     QStringLiteral("TfrmKlassenSelect")};
        for (const QString &n : Names(w)) {
            if (onlyShow.contains(n))
                return false;
        }
        m_working << w;
        QTimer::singleShot(0, w, [this, p = QPointer<QWidget>(w)] {
            if (p && !PressCaption(p, {QStringLiteral("OK"), QStringLiteral("Weiter")})) {
                if (auto *d = qobject_cast<QDialog *>(p.data()))
                    d->accept();
            }
            m_working.removeAll(p);
            m_working.removeAll(nullptr);
        });
        return true;
    }

    QTimer m_timer;
    bool m_confirm = false;
    QList<Step> m_steps;
    QList<QPointer<QWidget>> m_met;
    QList<QPointer<QWidget>> m_working;
    QList<QPointer<QWidget>> m_closing;
    QHash<QWidget *, int> m_closes;
};

template <class T>
T *Child(QWidget *w, const QString &name)
{
    return w->findChild<T *>(name);
}

// Clicks the button or triggers the action of that name in the window.
void Press(QWidget *w, const QString &name)
{
    if (auto *b = Child<QAbstractButton>(w, name); b && b->isEnabled()) {
        b->click();
        return;
    }
    if (auto *a = Child<QAction>(w, name); a && a->isEnabled()) {
        a->trigger();
        return;
    }
    QTest::qFail(qPrintable(QStringLiteral("%1 hat kein %2").arg(Names(w).first(), name)), __FILE__, __LINE__);
}

// A step that presses a button (or triggers an action) of the window (of the one that shows
// `text`, when given).
Step Click(const QString &window, const QString &name, const QString &text = QString())
{
    return {window, [name](QWidget *w) { Press(w, name); }, text};
}

// A step that shows the window's page of the tab widget first, then presses the button.
Step ClickOnPage(const QString &window, const QString &page, const QString &name)
{
    return {window, [page, name](QWidget *w) {
                auto *p = Child<QWidget>(w, page);
                if (auto *tabs = w->findChild<QTabWidget *>(); tabs && p)
                    tabs->setCurrentWidget(p);
                QCoreApplication::processEvents();
                Press(w, name);
            }};
}

// A step that picks the first file of the form collection (or the form chooser) and confirms.
Step PickFirstForm(const QString &window)
{
    return {window, [](QWidget *w) {
                auto *tree = w->findChild<QTreeWidget *>();
                QTreeWidgetItem *item = tree ? tree->topLevelItem(0) : nullptr;
                while (item && item->childCount() > 0) {
                    item->setExpanded(true);
                    QCoreApplication::processEvents();
                    item = item->child(0);
                }
                if (item)
                    tree->setCurrentItem(item);
                Press(w, QStringLiteral("btOK"));
            }};
}

// Copies the sample school lends: the first `count` by number.
QList<int> LentCopies(int count)
{
    QList<int> out;
    kx::db::FbQuery q(dmData->DataBase(),
                      QStringLiteral("SELECT FIRST %1 ID FROM Bestand WHERE Status='L' ORDER BY ID").arg(count));
    q.open();
    for (; !q.eof(); q.next())
        out << q.field(QStringLiteral("ID")).asInt();
    return out;
}

// A small direct-debit file of the school, for the window that shows one.
QString DirectDebitFile()
{
    TDtausWriter w;
    w.start(TDtausKind::Lastschriften, {QStringLiteral("Musterschule"), 1234567890, 37050198}, QDate(2026, 9, 7));
    TDtausBooking b;
    b.name = QStringLiteral("Schneider, Emma");
    b.konto = 123456;
    b.blz = 10020030;
    b.betrag = Money::fromCents(5455);
    b.verwendungszweck = {QStringLiteral("Lernmittelausleihe "), QStringLiteral("S 3")};
    w.add(b);
    const QString file = QDir(ProgEnv->DataDir()).absoluteFilePath(QStringLiteral("lastschrift.dta"));
    WriteFileWhole(file, w.finish());
    return file;
}

// In the designer: the page settings and the text of the first text object, by a double click.
void EditInDesigner(QWidget *w)
{
    auto *designer = qobject_cast<TfrmReportDesigner *>(w);
    QVERIFY(designer);
    // as it opens, every command of its tool bars shows (none only in a bar's overflow menu),
    // and "Schließen" stays a button of the window also at its smallest size
    for (QToolBar *bar : designer->findChildren<QToolBar *>()) {
        auto *more = bar->findChild<QToolButton *>(QStringLiteral("qt_toolbar_ext_button"));
        QVERIFY2(!more || !more->isVisible(), qPrintable(bar->objectName() + QStringLiteral(" zeigt nicht alle Befehle")));
    }
    auto *close = designer->findChild<QAbstractButton *>(QStringLiteral("btSchliessen"));
    QVERIFY(close && close->isVisible());
    const QSize opened = designer->size();
    designer->resize(designer->minimumSize());
    QCoreApplication::processEvents();
    QVERIFY(close->isVisible() && designer->rect().contains(close->geometry().translated(close->parentWidget()->mapTo(designer, QPoint()))));
    designer->resize(opened);
    designer->Action(QStringLiteral("actSeite"))->trigger();
    TQVReportDesign &design = designer->Design();
    const kxreport::ReportTemplate &t = design.Template();
    for (size_t b = 0; b < t.bands.size(); ++b) {
        for (size_t o = 0; o < t.bands[b].objects.size(); ++o) {
            if (t.bands[b].objects[o].kind != kxreport::ObjectKind::Text)
                continue;
            const TQVDesignRef ref{int(b), int(o)};
            const QRectF r = design.Layout().ObjectRect(t, ref);
            TQVDesignCanvas *canvas = designer->Canvas();
            canvas->ensureVisible(r);
            QTest::mouseDClick(canvas->viewport(), Qt::LeftButton, {}, canvas->ViewPoint(r.center()));
            return;
        }
    }
    QFAIL("kein Textfeld im Formular");
}

// The windows of the sources: every window form (its name), every class derived from a dialog
// or a main window (classes that only serve as bases of others left out), every plain widget
// made a window by its flags, and every dialog built in code, by the object name it is given.
// The programs beside the main program (the network-share tool, the updater) are not looked at.
QStringList SourceWindows(QStringList *unnamed)
{
    const QString src = QDir(kxtest::sourceDir()).absoluteFilePath(QStringLiteral("../../src"));
    QStringList windows;
    QHash<QString, QString> baseOf; // class -> base
    const QRegularExpression uiWindow(QStringLiteral(R"re(<widget class="\w+" name="(\w+)">)re"));
    const QRegularExpression derived(QStringLiteral(R"re(class\s+(\w+)\s*(?:final\s*)?:\s*public\s+(\w+))re"));
    const QRegularExpression flagged(QStringLiteral(R"re((\w+)::\1\([^)]*\)\s*:\s*QWidget\([^,]*,\s*Qt::(?:Window|SplashScreen|Dialog|Tool)\b)re"));
    const QRegularExpression adHoc(QStringLiteral(R"re(QDialog\s+(\w+)\(|new QDialog\()re"));
    QDirIterator it(src, {QStringLiteral("*.ui"), QStringLiteral("*.h"), QStringLiteral("*.cpp")}, QDir::Files,
                     QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString file = it.next();
        const QString rel = QDir(src).relativeFilePath(file);
        if (rel.startsWith(QLatin1String("sharetool/")) || rel.startsWith(QLatin1String("updater/")))
            continue;
        QFile f(file);
        if (!f.open(QIODevice::ReadOnly))
            continue;
        const QString text = QString::fromUtf8(f.readAll());
        if (file.endsWith(QLatin1String(".ui"))) {
            if (const auto m = uiWindow.match(text); m.hasMatch())
                windows << m.captured(1);
            continue;
        }
        for (auto m = derived.globalMatch(text); m.hasNext();) {
            const auto d = m.next();
            baseOf.insert(d.captured(1), d.captured(2));
        }
        for (auto m = flagged.globalMatch(text); m.hasNext();)
            windows << m.next().captured(1);
        const QStringList lines = text.split(u'\n');
        for (int i = 0; i < lines.size(); ++i) {
            const auto m = adHoc.match(lines.at(i));
            if (!m.hasMatch())
                continue;
            const QString var = m.captured(1);
            const QRegularExpression named(QStringLiteral(R"re(%1\.setObjectName\(QStringLiteral\("(\w+)"\)\))re")
                                               .arg(var.isEmpty() ? QStringLiteral("\\w+") : var));
            QString name;
            for (int j = i + 1; j < qMin(i + 4, int(lines.size())) && name.isEmpty(); ++j)
                name = named.match(lines.at(j)).captured(1);
            if (name.isEmpty())
                *unnamed << QStringLiteral("%1:%2").arg(rel).arg(i + 1);
            else
                windows << name;
        }
    }
    const auto isWindowClass = [&](QString c) {
        for (int depth = 0; depth < 10 && baseOf.contains(c); ++depth) {
            c = baseOf.value(c);
            if (c == QLatin1String("QDialog") || c == QLatin1String("QMainWindow"))
                return true;
        }
        return false;
    };
    QSet<QString> bases;
    for (auto b = baseOf.cbegin(); b != baseOf.cend(); ++b)
        bases.insert(b.value());
    for (auto b = baseOf.cbegin(); b != baseOf.cend(); ++b) {
        if (isWindowClass(b.key()) && !bases.contains(b.key()))
            windows << b.key();
    }
    windows.removeDuplicates();
    windows.sort();
    return windows;
}

} // namespace windowsizes

using namespace windowsizes;

class TestWindowSizes : public QObject
{
    Q_OBJECT

    QTemporaryDir m_home;
    QTemporaryDir m_prog;
    std::unique_ptr<TQVAppContext> m_ctx;
    // whatever a row opens on the desktop goes to these, not to the machine's opener
    kxtest::StandInOpeners m_openers;
    WindowWatch m_watch;
    QStringList m_startWindows, m_startFindings;

    // One way of the user to windows: the row's name says what the user does; `windows` are the
    // windows it must meet; `open` is the first step, in the main window; `steps` what the user
    // does in the windows on the way.
    struct Way
    {
        QString row;
        QStringList windows;
        std::function<void(TestWindowSizes &)> open;
        QList<Step> steps;
        bool confirm = false; // the other windows on the way confirmed (WindowDriver)
        QStringList absent = {}; // windows it must not meet
    };

    QWidget *main() const { return m_ctx->MainWindow(); }
    QAction *action(const QString &name) const { return main()->findChild<QAction *>(name); }
    void trigger(const QString &name)
    {
        QAction *a = action(name);
        QVERIFY2(a, qPrintable(name));
        QVERIFY2(a->isEnabled(), qPrintable(name + QStringLiteral(" ist gesperrt")));
        a->trigger();
    }

    // The main window's commands that open no window of their own, or that leave the program.
    static QStringList CommandsWithoutWindow()
    {
        return {QStringLiteral("acProgEnd"),           // ends the program
                QStringLiteral("mnuDBClose"),          // closes the school
                QStringLiteral("mnuKlassen"),          // hidden, without a command
                QStringLiteral("mnuViewLernmittel"),   // the pages of the main window
                QStringLiteral("mnuViewSchueler"),      QStringLiteral("mnuViewKonto"),
                QStringLiteral("mnuViewAusleihe"),      QStringLiteral("mnuSortSystematik"), // sort orders
                QStringLiteral("mnuSortTitelNr"),       QStringLiteral("mnuSortTitel"),
                QStringLiteral("mnuSortVerlag"),        QStringLiteral("mnuSortJahrgangstufe"),
                QStringLiteral("mnuSchuelerSortID"),    QStringLiteral("mnuSchuelerSortName"),
                QStringLiteral("mnuSchuelerSortKlasse"),
                QStringLiteral("mnuDownloadAnleitung"), // web pages in the browser
                QStringLiteral("mnuQVSInternetseite"),  QStringLiteral("mnuQVSHilfeSeite")};
    }

    // The windows the reports of the print menu open on their way.
    static QStringList PrintMenuWindows()
    {
        return {QStringLiteral("TfrmPreviewFR"),
                QStringLiteral("TfrmKlassenSelect"),
                QStringLiteral("TfrmLernmittellisteAuswahl"),
                QStringLiteral("TfrmPrintAusleihenTitel"),
                QStringLiteral("TfrmPrintBestandsliste"),
                QStringLiteral("TfrmPrintBestandsuebersicht"),
                QStringLiteral("TfrmPrintKontoauszug"),
                QStringLiteral("TfrmPrintLernmittelliste"),
                QStringLiteral("TfrmPrintLernmittellisteSchueler"),
                QStringLiteral("TfrmPrintLernmittelverzeichnis"),
                QStringLiteral("TfrmPrintTeilnehmerliste"),
                QStringLiteral("TfrmQVDateSelect"),
                QStringLiteral("TfrmSchuelerlisteAuswahl"),
                QStringLiteral("TfrmQVWPTReportQY")};
    }

    // A row that starts with a command of the main window (its name is the row's, unless given).
    static Way Menu(const QString &row, const QStringList &windows, const QList<Step> &steps = {},
                    const QString &command = QString(), bool confirm = false)
    {
        const QString c = command.isEmpty() ? row : command;
        return {row, windows, [c](TestWindowSizes &t) { t.trigger(c); }, steps, confirm};
    }

    static QList<Way> Ways()
    {
        return {
            // the main window's commands, each one as it opens
            Menu(QStringLiteral("acPrint"), {QStringLiteral("TfrmPrint")}),
            Menu(QStringLiteral("acDatenblatt"), {QStringLiteral("TfrmDatenblatt")}),
            Menu(QStringLiteral("mnuDeleteTitel"), {QStringLiteral("TfrmLernmittelLoeschen")}),
            Menu(QStringLiteral("mnuLMZugang"), {QStringLiteral("TfrmBestandZugang")}),
            Menu(QStringLiteral("mnuLMAusmustern"), {QStringLiteral("TfrmLMAusmusterung")}),
            Menu(QStringLiteral("mnuLMBedarf"), {QStringLiteral("TfrmLMBedarf")}),
            Menu(QStringLiteral("mnuLMBedarf2"), {QStringLiteral("TfrmLMBedarf")}),
            Menu(QStringLiteral("mnuLMBestellung"), {QStringLiteral("TfrmLMBestellung")}),
            Menu(QStringLiteral("mnuBerechnenLMBestand"), {QStringLiteral("TQVTaskDialog")}),
            Menu(QStringLiteral("mnuAusleihentgelteBerechnen"), {QStringLiteral("TQVTaskDialog")}),
            Menu(QStringLiteral("mnuLernmittelSuchen"), {QStringLiteral("TfrmSuchenLMExemplar")}),
            Menu(QStringLiteral("acBenutzer"), {QStringLiteral("TfrmBenutzer")}),
            Menu(QStringLiteral("mnuVersetzung"), {QStringLiteral("TfrmVSVersetzung")}),
            Menu(QStringLiteral("mnuDeleteSchueler"), {QStringLiteral("TfrmSchuelerLoeschen")}),
            Menu(QStringLiteral("mnuSchuelerdatenUpdate"), {QStringLiteral("TfrmBenutzerdatenUpdate")}),
            Menu(QStringLiteral("mnuDeleteTeilnahme"), {QStringLiteral("TQVTaskDialog")}),
            Menu(QStringLiteral("mnuMarkAllTeilnahme"), {QStringLiteral("TQVTaskDialog")}),
            Menu(QStringLiteral("mnuDelMarkBankeinzug"), {QStringLiteral("TQVTaskDialog")}),
            Menu(QStringLiteral("Kontostndezurcksetzen1"), {QStringLiteral("TQVTaskDialog")}),
            Menu(QStringLiteral("mnuKontostandBerechnen"), {QStringLiteral("TQVTaskDialog")}),
            Menu(QStringLiteral("mnuMBezahltDelete"), {QStringLiteral("TQVTaskDialog")}),
            Menu(QStringLiteral("mnuAlleBankeinzugBezahlt"), {QStringLiteral("TQVTaskDialog")}),
            Menu(QStringLiteral("mnuEntgeltzahlung100"), {QStringLiteral("TQVTaskDialog")}),
            Menu(QStringLiteral("pmnuEntgeltzahlung0"), {QStringLiteral("TQVTaskDialog")}),
            Menu(QStringLiteral("mnuSchuelerSuchen"), {QStringLiteral("TfrmSuchenBenutzer")}),
            Menu(QStringLiteral("mnuLMPakete"), {QStringLiteral("TfrmLMPakete")}),
            Menu(QStringLiteral("mnuLMZuordnung"), {QStringLiteral("TfrmLMZuordnung")}),
            Menu(QStringLiteral("mnuVorbestellungen"), {QStringLiteral("TfrmVorbestellungen")}),
            Menu(QStringLiteral("acAusleihe"), {QStringLiteral("TfrmAusleihe")}),
            Menu(QStringLiteral("acRueckgabe"), {QStringLiteral("TfrmRueckgabe")}),
            Menu(QStringLiteral("mnuSchnellAusleihe"), {QStringLiteral("TfrmSchnellAusleihe")}),
            Menu(QStringLiteral("mnuSchnellRueckgabe"), {QStringLiteral("TfrmSchnellRueckgabe")}),
            Menu(QStringLiteral("mnuUAusleihen"), {QStringLiteral("TfrmUebersichtAusleihen")}),
            Menu(QStringLiteral("mnuUErsatzpflicht"), {QStringLiteral("TfrmErsatzpflicht")}),
            Menu(QStringLiteral("mnuVorbestellungenDelete"), {QStringLiteral("TQVTaskDialog")}),
            Menu(QStringLiteral("mnuDeleteAusleihe"), {QStringLiteral("TQVTaskDialog")}),
            Menu(QStringLiteral("mnuOptionsAusleihe"), {QStringLiteral("TfrmOptions")}),
            Menu(QStringLiteral("mnuKontoBuchen"), {QStringLiteral("TfrmLMKontoBuchung")}),
            Menu(QStringLiteral("mnuKontoBuchungsdaten"), {QStringLiteral("TfrmLMKontoBuchung")}),
            Menu(QStringLiteral("mnuKontoDelete"), {QStringLiteral("TQVTaskDialog")}),
            Menu(QStringLiteral("mnuKontoStorno"), {QStringLiteral("TQVTaskDialog")}),
            Menu(QStringLiteral("mnuLMKontoBuchungenDel"), {QStringLiteral("QInputDialog")}),
            Menu(QStringLiteral("mnuKontoUebersicht"), {QStringLiteral("TfrmKontoUebersicht")}),
            Menu(QStringLiteral("mnuKontoOptions"), {QStringLiteral("TfrmOptions")}),
            Menu(QStringLiteral("mnuSchuelerdatenImport"), {QStringLiteral("TfrmSchuelerImport")}),
            Menu(QStringLiteral("mnuImportSchuelerTabelle"), {QStringLiteral("TfrmSchuelerImportTabelle")}),
            Menu(QStringLiteral("mnuImportSchuelerFotos"), {QStringLiteral("TfrmImportFotosSchueler")}),
            Menu(QStringLiteral("mnuExportSchuelerXML"), {QStringLiteral("QFileDialog")}),
            Menu(QStringLiteral("mnuExportSchuelerDBF"), {QStringLiteral("QFileDialog")}),
            Menu(QStringLiteral("pmuExportSchuelerXLS"), {QStringLiteral("QFileDialog")}),
            Menu(QStringLiteral("mnuImportTitel"), {QStringLiteral("TfrmImportTitelDBase")}),
            Menu(QStringLiteral("pmnuImportTitelTabelle"), {QStringLiteral("TfrmImportTitelTabelle")}),
            Menu(QStringLiteral("mnuExportTitel"), {QStringLiteral("QFileDialog")}),
            Menu(QStringLiteral("mnuExportTitelXLS"), {QStringLiteral("QFileDialog")}),
            Menu(QStringLiteral("mnuImportBuchungsdaten"), {QStringLiteral("TfrmImportBuchungen")}),
            Menu(QStringLiteral("mnuExportBuchungenXLS"), {QStringLiteral("QFileDialog")}),
            Menu(QStringLiteral("mnuDTAExport"), {QStringLiteral("TfrmDTAExport")}),
            Menu(QStringLiteral("mnuImportSchuelerQVSAustausch"), {QStringLiteral("QFileDialog")}),
            Menu(QStringLiteral("mnuExportSchuelerQVSAustausch"), {QStringLiteral("QFileDialog")}),
            Menu(QStringLiteral("acVerlage"), {QStringLiteral("TfrmVerlage"), QStringLiteral("TQVAddressRegisterForm")}),
            Menu(QStringLiteral("acLieferanten"), {QStringLiteral("TfrmLieferanten")}),
            Menu(QStringLiteral("mnuEditDrucksachen"), {QStringLiteral("TfrmWPTextFormularsammlung")}),
            Menu(QStringLiteral("mnuEditLeihvertraege"), {QStringLiteral("TfrmWPTextFormularsammlung")}),
            Menu(QStringLiteral("mnuEditFormularKopf"), {QStringLiteral("TfrmWPTextBriefkopf")}),
            Menu(QStringLiteral("mnuEditTextbausteine"), {QStringLiteral("TfrmTBTabelle")}),
            Menu(QStringLiteral("mnuEditSchuelerlisten"), {QStringLiteral("TfrmQVFormularAuswahlFR")}),
            Menu(QStringLiteral("mnuEditLernmitteletiketten"), {QStringLiteral("TfrmQVFormularAuswahlFR")}),
            Menu(QStringLiteral("mnuEditLernmittellisten"), {QStringLiteral("TfrmQVFormularAuswahlFR")}),
            Menu(QStringLiteral("mnuEditLernmittelbestellschein"), {QStringLiteral("TfrmQVFormularAuswahlFR")}),
            Menu(QStringLiteral("mnuEditLeihscheine"), {QStringLiteral("TfrmQVFormularAuswahlFR")}),
            Menu(QStringLiteral("mnuEditLernmittelrechnungen"), {QStringLiteral("TfrmQVFormularAuswahlFR")}),
            // the forms folder goes to the desktop's opener (a stand-in of the test): when the
            // desktop has no program for folders, that is said once the opener has ended; when it
            // opened the folder, nothing is
            {QStringLiteral("mnuFormularOrdner"),
             {QStringLiteral("TQVTaskDialog")},
             [](TestWindowSizes &t) { t.openFormsFolder(3); },
             {{QStringLiteral("TQVTaskDialog"),
               [](QWidget *w) {
                   const QString texts = ShownTexts(w);
                   QVERIFY2(texts.contains(QStringLiteral("Kann Programm : ") + ProgEnv->TemplateDir().toHtmlEscaped()) &&
                                texts.contains(QStringLiteral("kein Programm eingerichtet, das Ordner öffnet")),
                            qPrintable(texts));
               },
               QStringLiteral("nicht starten !!!")}}},
            {QStringLiteral("Formularordner: vom Desktop geöffnet"),
             {},
             [](TestWindowSizes &t) { t.openFormsFolder(0); },
             {},
             false,
             {QStringLiteral("TQVTaskDialog")}},
            Menu(QStringLiteral("mnuStatistik"), {QStringLiteral("TfrmStatistik")}),
            Menu(QStringLiteral("acSchuldaten"), {QStringLiteral("TfrmSchuldaten")}),
            Menu(QStringLiteral("acProgOptions"), {QStringLiteral("TfrmOptions")}),
            Menu(QStringLiteral("mnuDektopIcon"), {QStringLiteral("TQVTaskDialog")}),
            Menu(QStringLiteral("mnuFernwartung"), {QStringLiteral("TfrmHilfeFernwartung")}),
            Menu(QStringLiteral("mnuBilderVeroeffentlichen"), {QStringLiteral("QFileDialog")}),
            Menu(QStringLiteral("mnuUpdates"), {QStringLiteral("TfrmUpdates")}),
            Menu(QStringLiteral("acHelpInfo"), {QStringLiteral("TfrmQVPInfoFRM")}),
            Menu(QStringLiteral("mnuNetzwerkfreigabe"), {QStringLiteral("TQVTaskDialog")}),
            Menu(QStringLiteral("acBackup"), {QStringLiteral("TfrmQVDBBackup")}),
            Menu(QStringLiteral("acDBSelect"), {QStringLiteral("TfrmDBSelect")}),

            // the windows opened from the windows of the menus
            Menu(QStringLiteral("Lernmittel: Exemplardaten"), {QStringLiteral("TfrmBestandDaten")},
                 {ClickOnPage(QStringLiteral("TfrmDatenblatt"), QStringLiteral("tsExemplare"), QStringLiteral("btLMDaten"))},
                 QStringLiteral("acDatenblatt")),
            Menu(QStringLiteral("Lernmittel: Zugang mit Nummern"), {QStringLiteral("TfrmBestandZugangSNR")},
                 {Click(QStringLiteral("TfrmBestandZugang"), QStringLiteral("btSNR"))}, QStringLiteral("mnuLMZugang")),
            Menu(QStringLiteral("Titel aus Tabelle: Protokoll"), {QStringLiteral("TfrmImportMessage")},
                 {{QStringLiteral("TfrmImportTitelTabelle"),
                   [](QWidget *w) {
                       auto *grid = w->findChild<QTableWidget *>();
                       grid->setItem(0, 0, new QTableWidgetItem(QStringLiteral("Fenster auf dem Bildschirm")));
                       Press(w, QStringLiteral("btUebernehmen"));
                   }},
                  Click(QStringLiteral("TQVTaskDialog"), QStringLiteral("btCommand1"))},
                 QStringLiteral("pmnuImportTitelTabelle")),
            Menu(QStringLiteral("Schule auswählen: Neue Schule"), {QStringLiteral("TfrmDBNew")},
                 {Click(QStringLiteral("TfrmDBSelect"), QStringLiteral("btnNeu"))}, QStringLiteral("acDBSelect")),
            Menu(QStringLiteral("Schule auswählen: Server"), {QStringLiteral("TfrmQVDBServerLoginDaten")},
                 {{QStringLiteral("TfrmDBSelect"),
                   [](QWidget *w) {
                       Press(w, QStringLiteral("btnNetzwerk"));
                       QCoreApplication::processEvents();
                       Press(w, QStringLiteral("btnEinstellungen"));
                   }}},
                 QStringLiteral("acDBSelect")),
            Menu(QStringLiteral("Einstellungen: Auswahlliste"), {QStringLiteral("TfrmDLGAuswahldatenDBEdit")},
                 {ClickOnPage(QStringLiteral("TfrmOptions"), QStringLiteral("tsZusatzdaten"), QStringLiteral("btAuswahl1"))},
                 QStringLiteral("acProgOptions")),
            Menu(QStringLiteral("Einstellungen: Schulformen"), {QStringLiteral("TfrmDLGAuswahldatenDBSelect")},
                 {ClickOnPage(QStringLiteral("TfrmOptions"), QStringLiteral("tsSchule"), QStringLiteral("btSchulformen"))},
                 QStringLiteral("acProgOptions")),
            Menu(QStringLiteral("Einstellungen: Drucken"), {QStringLiteral("TfrmQVAuswahldatenDBPrint")},
                 {Click(QStringLiteral("TfrmOptions"), QStringLiteral("btPrint"))}, QStringLiteral("acProgOptions")),
            Menu(QStringLiteral("Datensicherung: Kennwort"), {QStringLiteral("TfrmQVPasswordSet")},
                 {Click(QStringLiteral("TfrmQVDBBackup"), QStringLiteral("btKennwortAendern"))}, QStringLiteral("acBackup")),
            Menu(QStringLiteral("Schülerdaten importieren: Abgang"), {QStringLiteral("TfrmSchuelerAbgang")},
                 {Click(QStringLiteral("TfrmSchuelerImport"), QStringLiteral("btAbgang"))},
                 QStringLiteral("mnuSchuelerdatenImport")),
            Menu(QStringLiteral("Schülerdaten importieren: DaNiS"), {QStringLiteral("TfrmDanisLogin")},
                 {{QStringLiteral("TfrmSchuelerImport"),
                   [](QWidget *w) {
                       w->findChild<QComboBox *>(QStringLiteral("cbDatenformat"))->setCurrentIndex(kSchuelerImportDaNiS);
                       Press(w, QStringLiteral("btImportFileSelect"));
                   }}},
                 QStringLiteral("mnuSchuelerdatenImport")),
            Menu(QStringLiteral("DTA-Datei ansehen"), {QStringLiteral("TfrmDTATest")},
                 {Click(QStringLiteral("TfrmDTAExport"), QStringLiteral("Button1")),
                  {QStringLiteral("QFileDialog"), [](QWidget *w) {
                       kxtest::ChooseInFileDialog(w, DirectDebitFile());
                   }}},
                 QStringLiteral("mnuDTAExport")),
            Menu(QStringLiteral("Ersatzansprüche: Zahlung"), {QStringLiteral("TfrmErsatzpflichtZahlungBuchen")},
                 {{QStringLiteral("TfrmErsatzpflicht"),
                   [](QWidget *w) {
                       auto *pupils = w->findChild<QTableWidget *>(QStringLiteral("sgBenutzer"));
                       pupils->setCurrentCell(0, 0);
                       Press(w, QStringLiteral("btZahlung"));
                   }}},
                 QStringLiteral("mnuUErsatzpflicht")),
            Menu(QStringLiteral("Rückgabe: Schaden und Ausmusterung"),
                 {QStringLiteral("TfrmLMSchaden"), QStringLiteral("TfrmFrageAusmusterung")},
                 {{QStringLiteral("TfrmRueckgabe"), [](QWidget *w) {
                       auto *condition = w->findChild<QComboBox *>(QStringLiteral("eZustand"));
                       auto *number = w->findChild<QLineEdit *>(QStringLiteral("edBuchNr"));
                       const QList<int> lent = LentCopies(2);
                       QVERIFY(lent.size() == 2);
                       // damaged: the damage window
                       condition->setCurrentIndex(condition->findText(QStringLiteral("S"), Qt::MatchStartsWith));
                       QTest::keyClicks(number, QString::number(lent.at(0)));
                       QTest::keyClick(number, Qt::Key_Return);
                       // worn out by its lendings: the question whether to retire it
                       dmData->DataBase().execute(QStringLiteral("UPDATE Bestand SET ANZ_Ausleihen=99 WHERE ID=:id"),
                                                  {{QStringLiteral("id"), lent.at(1)}});
                       condition->setCurrentIndex(condition->findText(QStringLiteral("B"), Qt::MatchStartsWith));
                       number->clear();
                       QTest::keyClicks(number, QString::number(lent.at(1)));
                       QTest::keyClick(number, Qt::Key_Return);
                   }}},
                 QStringLiteral("acRueckgabe")),
            Menu(QStringLiteral("Ausleihe: Hilfe"), {QStringLiteral("TfrmQVRTFMessageWPT")},
                 {Click(QStringLiteral("TfrmAusleihe"), QStringLiteral("btHelp"))}, QStringLiteral("acAusleihe")),
            Menu(QStringLiteral("Schülerdaten: Lernmittelpaket"), {QStringLiteral("TfrmLMPaketAuswahl")},
                 {Click(QStringLiteral("TfrmBenutzer"), QStringLiteral("btLMPaket"))}, QStringLiteral("acBenutzer")),
            Menu(QStringLiteral("Lernmittelpakete: Bearbeiten"), {QStringLiteral("TfrmLMPaketDaten")},
                 {Click(QStringLiteral("TfrmLMPakete"), QStringLiteral("btBearbeiten"))}, QStringLiteral("mnuLMPakete")),
            Menu(QStringLiteral("Textbausteine: alle Fenster"),
                 {QStringLiteral("TfrmBereichRename"), QStringLiteral("TfrmDLGTBExport"), QStringLiteral("TfrmDLGTBImport"),
                  QStringLiteral("TfrmTBImportTabelle"), QStringLiteral("TfrmTBEditEx"), QStringLiteral("TfrmTBPreviewFR")},
                 {{QStringLiteral("TfrmTBTabelle"),
                   [](QWidget *w) {
                       for (const char *name : {"acBereichUmbenennen", "acExport", "acImportMuster", "acImportTabelle",
                                                "btNeu", "btBearbeiten", "btDrucken"})
                           Press(w, QString::fromLatin1(name));
                   }}},
                 QStringLiteral("mnuEditTextbausteine")),
            {QStringLiteral("Textbaustein aus Liste und nach Kürzel"), {QStringLiteral("TfrmTBSelect"), QStringLiteral("TfrmTBNummer")},
             [](TestWindowSizes &t) {
                 const int pupil = dmData->tbBenutzer->field(QStringLiteral("ID")).asInt();
                 TQVServices::Documents().ChooseTextBlock(t.main(), TQVTextBlockChoice::List, pupil);
                 TQVServices::Documents().ChooseTextBlock(t.main(), TQVTextBlockChoice::Code, pupil);
             },
             {}},
            Menu(QStringLiteral("Briefe bearbeiten: der Editor und seine Fenster"),
                 {QStringLiteral("TfrmQVWPFormularEdit"), QStringLiteral("TfrmWPKopfFusszeile"), QStringLiteral("TfrmWPDatenfeld"),
                  QStringLiteral("TfrmWPFormularfeld"), QStringLiteral("TfrmWPAnkreuzfeld"), QStringLiteral("TfrmQVWPTHyperlink"),
                  QStringLiteral("TfrmQVWPRTFVariableSet"), QStringLiteral("TfrmQVWPTWatermark"), QStringLiteral("dlgSymbol"),
                  QStringLiteral("dlgAbsatz"), QStringLiteral("dlgRahmen"), QStringLiteral("dlgTabulator"),
                  QStringLiteral("TfrmQVWPTAbsatzkontrolle"), QStringLiteral("TfrmWPStilvorlagen"), QStringLiteral("TfrmWPStilvorlage"),
                  QStringLiteral("dlgSeiteEinrichten"), QStringLiteral("dlgTabelleEinfuegen"),
                  QStringLiteral("TfrmQVWPTTabelleneigenschaften")},
                 {PickFirstForm(QStringLiteral("TfrmWPTextFormularsammlung")),
                  {QStringLiteral("TfrmQVWPFormularEdit"),
                   [](QWidget *w) {
                       for (const char *name : {"mnuKopfFusszeile", "mnuDatenfeld", "mnuFormularfeld", "mnuAnkreuzfelder",
                                                "mnuAuswahltext", "mnuDokumentvariable", "mnuPictureWatermark", "mnuSymbol",
                                                "mnuAbsatz", "mnuRahmen", "mnuTabulator", "mnuAbsatzkontrolle",
                                                "mnuStilvorlagen", "mnuSeiteEinrichten", "mnuTableInsert", "mnuTableProperties"}) {
                           Press(w, QString::fromLatin1(name));
                           // the field windows stay open beside the editor
                           for (QWidget *top : QApplication::topLevelWidgets()) {
                               if (top != w && top->isVisible() && !top->isModal() && top->parentWidget() == w)
                                   top->close();
                           }
                       }
                   }},
                  Click(QStringLiteral("TfrmWPStilvorlagen"), QStringLiteral("btNeu")),
                  {QStringLiteral("dlgTabelleEinfuegen"), [](QWidget *w) { qobject_cast<QDialog *>(w)->accept(); }},
                  Click(QStringLiteral("TQVTaskDialog"), QStringLiteral("btCommand3"),
                        QStringLiteral("Änderungen an der Formulardatei speichern?"))},
                 QStringLiteral("mnuEditDrucksachen")),
            Menu(QStringLiteral("Brief drucken: Druckbereich"), {QStringLiteral("TfrmQVWPTReportQY"), QStringLiteral("TfrmQVWPTReportPrint")},
                 {{QStringLiteral("TfrmPrint"),
                   [](QWidget *w) {
                       auto *tree = w->findChild<QTreeWidget *>(QStringLiteral("tvFormu"));
                       const auto letters = tree->findItems(QStringLiteral("Briefe und Drucksachen"), Qt::MatchExactly);
                       QVERIFY(!letters.isEmpty() && letters.first()->childCount() > 0);
                       tree->setCurrentItem(letters.first()->child(0));
                       Press(w, QStringLiteral("btPrint"));
                   }},
                  Click(QStringLiteral("TfrmQVWPTReportQY"), QStringLiteral("btPrint"))},
                 QStringLiteral("acPrint"), true),
            Menu(QStringLiteral("Formulare bearbeiten: der Designer und seine Fenster"),
                 {QStringLiteral("TfrmReportDesigner"), QStringLiteral("dlgSeite"), QStringLiteral("dlgTextfeld")},
                 {PickFirstForm(QStringLiteral("TfrmQVFormularAuswahlFR")),
                  {QStringLiteral("TfrmReportDesigner"), [](QWidget *w) { EditInDesigner(w); }}},
                 QStringLiteral("mnuEditLeihscheine")),
            {QStringLiteral("Vorschau: Textfeld bearbeiten"), {QStringLiteral("TfrmFREditTextfeld")},
             [](TestWindowSizes &t) {
                 TfrmFREditTextfeld d(t.main());
                 d.setTitle(QStringLiteral("Textfeld"));
                 d.setText(QStringLiteral("Musterschule"));
                 d.execute();
             },
             {}},
            // the windows the program asks with from its parts below the windows
            {QStringLiteral("Kennwort"), {QStringLiteral("TfrmQVGetKennwort")},
             [](TestWindowSizes &) { ShowPasswordPrompt(QStringLiteral("Kennwort"), QStringLiteral("Administrator")); }, {}},
            {QStringLiteral("Datenbankkennwort"), {QStringLiteral("TfrmQVPasswordGetDB")},
             [](TestWindowSizes &) { ShowDBPasswordPrompt(QStringLiteral("Musterschule")); }, {}},
            {QStringLiteral("Kennwort einer SQLite-Datei"), {QStringLiteral("TfrmQVPasswordGetSQLite")},
             [](TestWindowSizes &) {
                 // a file that does not open as an SQLite database without its password
                 const QString file = QDir(ProgEnv->DataDir()).absoluteFilePath(QStringLiteral("schueler.db"));
                 WriteFileWhole(file, QByteArray(4096, '\x5a'));
                 GetSQLitePassword(file);
             },
             {}},
            {QStringLiteral("Sicherung beim Schließen"), {QStringLiteral("TfrmQVDirBackupZIP")},
             [](TestWindowSizes &) {
                 dmData->Hooks.ClosingBackupDialog(ProgEnv->DataDir(), QStringLiteral("Musterschule"));
             },
             {}},
            {QStringLiteral("Bilder veröffentlichen: Ordner gewählt"), {QStringLiteral("TfrmQVFTPOptions")},
             [](TestWindowSizes &t) { DLGFTPOptions(t.main(), QStringLiteral("Bilder")); }, {}},
            {QStringLiteral("Webcam mit ihren Formaten"), {QStringLiteral("TfrmQVVideoCapture"), QStringLiteral("TfrmQVVideoFormat")},
             [](TestWindowSizes &t) {
                 TfrmQVVideoCapture capture(t.main());
                 capture.execute();
             },
             // without a camera on the machine the formats are those a camera could offer
             {{QStringLiteral("TfrmQVVideoCapture"), [](QWidget *w) {
                   TfrmQVVideoFormat formats(w);
                   formats.execute(QStringLiteral(" Format"), QStringLiteral("USB-Kamera"),
                                   {{QStringLiteral("YUYV"), QSize(640, 480), 30, 30},
                                    {QStringLiteral("Jpeg"), QSize(1920, 1080), 5, 30}},
                                   0);
               }}}},
        };
    }

    // "Formularordner öffnen..." with an opener that ends with that status.
    void openFormsFolder(int exitStatus)
    {
        QVERIFY(m_openers.setExitStatus(exitStatus));
        trigger(QStringLiteral("mnuFormularOrdner"));
    }

    void reopenSchoolWhenClosed()
    {
        if (!dmData->DataBase().isConnected())
            QVERIFY(kxapptest::ChooseOnlySchool(*m_ctx));
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_home.isValid() && m_prog.isValid() && m_openers.isValid());
        QVERIFY2(QGuiApplication::primaryScreen()->availableGeometry().size() == kScreen &&
                     kScreen == kxtest::SchoolScreen::area(),
                 "the test's screen is not the school's");
        qApp->installEventFilter(&m_watch);
        kxtest::redirectHome(m_home.path());
        m_ctx = kxapptest::StartProgramWithOnlySchool(m_prog.path());
        QVERIFY(m_ctx);
        QVERIFY(QTest::qWaitForWindowExposed(main()));
        QCoreApplication::processEvents();
        m_watch.take(&m_startWindows, &m_startFindings);
    }

    void cleanupTestCase()
    {
        qApp->removeEventFilter(&m_watch);
        m_ctx.reset();
    }

    // The start: the splash window, the main window, the school choice, the wait window.
    void theStartFitsTheScreen()
    {
        for (const char *w : {"TQVSplashFRM", "TfrmMain", "TfrmDBSelect", "TfrmQVWaitInfo"})
            QVERIFY2(m_startWindows.contains(QString::fromLatin1(w)), w);
        QVERIFY2(m_startFindings.isEmpty(), qPrintable(m_startFindings.join(u'\n')));
        m_watch.check(main(), QStringLiteral("nach dem Start"));
        QStringList windows, found;
        m_watch.take(&windows, &found);
        QVERIFY2(found.isEmpty(), qPrintable(Logged(found, "passt nicht")));
    }

    void init() { QVERIFY(m_openers.setExitStatus(0)); }

    void windowsFitTheScreen_data()
    {
        QTest::addColumn<int>("way");
        const QList<Way> ways = Ways();
        for (int i = 0; i < ways.size(); ++i)
            QTest::addRow("%s", qPrintable(ways.at(i).row)) << i;
    }

    void windowsFitTheScreen()
    {
        QFETCH(int, way);
        const Way w = Ways().at(way);
        reopenSchoolWhenClosed();
        QStringList windows, found;
        m_watch.take(&windows, &found);
        {
            WindowDriver driver(w.steps, w.confirm);
            w.open(*this);
            // windows a step left open beside its window (tool windows)
            for (QWidget *top : QApplication::topLevelWidgets()) {
                if (top != main() && top->isVisible() && IsWindowToCheck(top))
                    top->close();
            }
            // what it opened on the desktop has answered (a failure is said once the opener ends)
            QTRY_VERIFY_WITH_TIMEOUT(!kxtest::desktopOpenerRuns(), 60000);
            QVERIFY2(driver.problems.isEmpty(), qPrintable(driver.problems.join(u'\n')));
            QVERIFY2(driver.stepsLeft() == 0, qPrintable(QStringLiteral("%1 Schritte nicht getan").arg(driver.stepsLeft())));
        }
        m_watch.take(&windows, &found);
        for (const QString &expected : w.windows) {
            QVERIFY2(windows.contains(expected),
                     qPrintable(QStringLiteral("%1 nicht geöffnet; geöffnet: %2").arg(expected, windows.join(u' '))));
        }
        for (const QString &unexpected : w.absent)
            QVERIFY2(!windows.contains(unexpected), qPrintable(unexpected + QStringLiteral(" geöffnet")));
        QVERIFY2(found.isEmpty(), qPrintable(Logged(found, "passt nicht")));
    }

    // Every entry of the print menu, chosen in "Drucken" as the user chooses it: each window of
    // its way (the choices of the report, the print scope, the date range, the preview) fits the
    // screen. The windows are confirmed with their start values, so that the next one opens.
    void printMenuWindowsFitTheScreen()
    {
        TQVPrintMenu menu;
        menu.Build(ProgEnv->TemplateDir());
        QStringList found, met, problems;
        int entries = 0;
        for (int n = 0; n < menu.Count(); ++n) {
            const TQVPrintMenuNode node = menu.Nodes().at(n);
            if (node.kind == TQVPrintMenuKind::Group || node.parent < 0)
                continue;
            const QString group = menu.Nodes().at(node.parent).text;
            ++entries;
            reopenSchoolWhenClosed();
            QStringList windows, findings;
            m_watch.take(&windows, &findings);
            {
                WindowDriver driver({{QStringLiteral("TfrmPrint"),
                                      [group, entry = node.text](QWidget *w) {
                                          auto *tree = w->findChild<QTreeWidget *>(QStringLiteral("tvFormu"));
                                          for (int g = 0; g < tree->topLevelItemCount(); ++g) {
                                              QTreeWidgetItem *top = tree->topLevelItem(g);
                                              if (top->text(0) != group)
                                                  continue;
                                              for (int e = 0; e < top->childCount(); ++e) {
                                                  if (top->child(e)->text(0) == entry)
                                                      tree->setCurrentItem(top->child(e));
                                              }
                                          }
                                          Press(w, QStringLiteral("btPrint"));
                                      }}},
                                    true);
                trigger(QStringLiteral("acPrint"));
                for (QWidget *top : QApplication::topLevelWidgets()) {
                    if (top != main() && top->isVisible() && IsWindowToCheck(top))
                        top->close();
                }
                for (const QString &p : std::as_const(driver.problems))
                    problems << group + QStringLiteral(" / ") + node.text + QStringLiteral(": ") + p;
            }
            m_watch.take(&windows, &findings);
            met << windows;
            for (const QString &f : std::as_const(findings))
                found << group + QStringLiteral(" / ") + node.text + QStringLiteral(": ") + f;
        }
        QVERIFY2(entries > 40, qPrintable(QString::number(entries)));
        QVERIFY2(problems.isEmpty(), qPrintable(problems.join(u'\n')));
        QStringList missing;
        for (const QString &w : PrintMenuWindows()) {
            if (!met.contains(w))
                missing << w;
        }
        QVERIFY2(missing.isEmpty(), qPrintable(QStringLiteral("nicht geöffnet: ") + missing.join(u", ")));
        QVERIFY2(found.isEmpty(), qPrintable(Logged(found, "passt nicht")));
    }

    // Every command of the main window is a row of the table, or one that opens no window.
    void everyCommandIsOpened()
    {
        QStringList rows;
        for (const Way &w : Ways())
            rows << w.row;
        QStringList missing;
        for (QAction *a : main()->findChildren<QAction *>()) {
            const QString name = a->objectName();
            if (name.isEmpty() || a->menu() || a->isSeparator() || rows.contains(name) ||
                CommandsWithoutWindow().contains(name))
                continue;
            missing << name + QStringLiteral(" „") + a->text() + u'"';
        }
        QVERIFY2(missing.isEmpty(), qPrintable(QStringLiteral("Befehle ohne Zeile: ") + missing.join(u", ")));
    }

    // Every window of the sources is one that a row opens.
    void everyWindowIsOpened()
    {
        QStringList unnamed;
        const QStringList windows = SourceWindows(&unnamed);
        QVERIFY2(windows.contains(QStringLiteral("TfrmMain")), qPrintable(windows.join(u' ')));
        QSet<QString> opened{QStringLiteral("TfrmMain"), QStringLiteral("frmMain"), QStringLiteral("TQVSplashFRM"),
                             QStringLiteral("TfrmDBSelect"), QStringLiteral("TfrmQVWaitInfo")};
        for (const Way &w : Ways())
            for (const QString &name : w.windows)
                opened.insert(name);
        for (const QString &name : PrintMenuWindows())
            opened.insert(name);
        QStringList missing;
        for (const QString &w : windows) {
            if (!opened.contains(w))
                missing << w;
        }
        QVERIFY2(missing.isEmpty(), qPrintable(Logged(missing, "Fenster ohne Zeile")));
        QVERIFY2(unnamed.isEmpty(), qPrintable(QStringLiteral("im Code gebaute Fenster ohne Namen: ") + unnamed.join(u", ")));
    }
};

// The test's screen is that of the school (the test platform draws no title bars, see
// kDecoration).
int main(int argc, char **argv)
{
    const kxtest::SchoolScreen screen;
    QApplication app(argc, argv);
    TestWindowSizes test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_windowsizes.moc"
