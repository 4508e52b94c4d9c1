// The main window as the started program shows it: the application context (as "kornalis"
// starts it) with its real services, on a real school database. The pages' filter caption with
// the school's group name, the wait texts of the pages, the named messages of a page whose
// table cannot be read, the lending log after a desk that did not run, and a close that waits
// for the engine.

#include "app/fmain.h"
#include "app/qvnavbar.h"
#include "app/startup.h"
#include "domain/data.h"
#include "domain/qveinstellungen.h"
#include "ui/qvmessages.h"
#include "domain/qvprog.h"
#include "lending/lendingservicesimpl.h"
#include "ui/services/lendingservices.h"
#include "ui/services/notavailable.h"
#include "ui/services/services.h"
#include "firebird/fbconnection.h"
#include "firebird/fbtable.h"
#include "ui/fQVWaitInfo.h"
#include "support/dialogscript.h"
#include "support/testsupport.h"
#include "support/waittexts.h"
#include "support_app.h"
#include "support_dm.h"
#include "support_fb.h"
#include "support_rows.h"

#include <QtCore/QPointer>
#include <QtCore/QScopeGuard>
#include <QtCore/QTemporaryDir>
#include <QtCore/QTimer>
#include <QtGui/QAction>
#include <QtGui/QCursor>
#include <QtGui/QGuiApplication>
#include <QtTest/QSignalSpy>
#include <QtTest/QSignalSpy>
#include <QtTest/QTest>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QDialog>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QStackedWidget>
#include <QtWidgets/QTableView>
#include <QtWidgets/QToolButton>

#include <algorithm>
#include <functional>
#include <utility>

namespace {

const QString kSchool = QStringLiteral("Lerngruppenschule");

QStringList itemsOf(const QComboBox *box)
{
    QStringList out;
    for (int i = 0; i < box->count(); ++i)
        out << box->itemText(i);
    return out;
}

// Notes what a chooser lists when a grid first paints rows, once it is armed.
class FirstPaintProbe : public QObject
{
public:
    FirstPaintProbe(QTableView *grid, QComboBox *chooser) : m_grid(grid), m_chooser(chooser)
    {
        grid->viewport()->installEventFilter(this);
    }
    ~FirstPaintProbe() override
    {
        if (m_grid)
            m_grid->viewport()->removeEventFilter(this);
    }
    bool armed = false;
    bool painted = false;
    QStringList listedAtPaint;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (armed && !painted && event->type() == QEvent::Paint && m_grid->model()->rowCount() > 0) {
            painted = true;
            listedAtPaint = itemsOf(m_chooser);
        }
        return false;
    }

private:
    QPointer<QTableView> m_grid;
    QComboBox *m_chooser;
};

// What the wait window says while a close waits for the engine.
const QString kEngineWaitText = QStringLiteral("Die Datenbank gibt die Schule frei");

// A close that waits for the engine as the user meets it: once the wait window shows its text,
// the probe notes the mouse cursor and asks the main window to paint, then again after each of
// its paints while the text stays; after a few such paints (the window answers during the wait)
// it lets the engine go (letGo) from the program's event loop.
class EngineWaitProbe : public QObject
{
public:
    EngineWaitProbe(QWidget *window, std::function<void()> letGo) : m_window(window), m_letGo(std::move(letGo))
    {
        qApp->installEventFilter(this);
    }
    ~EngineWaitProbe() override { qApp->removeEventFilter(this); }

    static constexpr int kPaints = 3;
    bool seen = false;        // the wait window showed the text
    int cursor = -1;          // the override cursor's shape then (-1: none)
    int paints = 0;           // the main window's paints asked for during the wait
    bool letGoInside = false; // the engine was let go from inside the wait

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (letGoInside || event->type() != QEvent::Paint)
            return false;
        if (!seen) {
            auto *wait = qobject_cast<TfrmQVWaitInfo *>(watched);
            if (wait && wait->text() == kEngineWaitText) {
                seen = true;
                const QCursor *shown = QGuiApplication::overrideCursor();
                cursor = shown ? int(shown->shape()) : -1;
                askForPaint();
            }
            return false;
        }
        auto *widget = qobject_cast<QWidget *>(watched);
        if (!m_asked || !widget || (widget != m_window && !m_window->isAncestorOf(widget)))
            return false;
        m_asked = false;
        if (!WaitInfoVisible() || WaitInfoText() != kEngineWaitText)
            return false;
        if (++paints < kPaints) {
            askForPaint();
            return false;
        }
        QTimer::singleShot(0, this, [this] {
            letGoInside = true;
            m_letGo();
        });
        return false;
    }

private:
    void askForPaint()
    {
        m_asked = true;
        QTimer::singleShot(0, m_window, [w = m_window] { w->update(); });
    }

    QWidget *m_window;
    std::function<void()> m_letGo;
    bool m_asked = false;
};

} // namespace

class TestMainWindowSchool : public QObject
{
    Q_OBJECT

    QTemporaryDir m_home;
    QTemporaryDir m_prog;
    std::unique_ptr<TQVAppContext> m_ctx;
    TfrmMain *m_win = nullptr;

    QAction *action(const QString &name) const { return m_win->findChild<QAction *>(name); }
    QString pageInView() const
    {
        return m_win->findChild<QStackedWidget *>(QStringLiteral("pgc"))->currentWidget()->objectName();
    }
    void openPanel(const QString &caption)
    {
        m_win->NavBar()->setOpenPanel(m_win->NavBar()->panelIndex(caption));
    }
    void exec(const QString &sql) { dmData->DataBase().execute(sql); }

private slots:
    void initTestCase()
    {
        m_ctx = kxapptest::StartProgramInOwnHome(m_home, m_prog);
        QVERIFY(m_ctx);
        m_win = m_ctx->MainWindow();

        // A new school whose record names its pupil groups "Lerngruppe", with pupils and a
        // lending day.
        {
            kxtest::DialogScript dialogs; // whatever the first opening has to say
            QVERIFY(kxapptest::CreateSchool(kSchool));
            OptionsStore->WriteDBString(QStringLiteral("Schule"), QStringLiteral("Gruppenbezeichnung"),
                                        QStringLiteral("Lerngruppe"));
            kx::db::FbConnection &db = dmData->DataBase();
            kxrows::title(QStringLiteral("Mathematik 5")).id(1).insert(db);
            kxrows::copy(1, QStringLiteral("L")).id(1).insert(db);
            kxrows::pupil(QStringLiteral("Abel")).id(1).set({"Klasse", "Stufe"}, {"5a", 5}).insert(db);
            kxrows::pupil(QStringLiteral("Berg")).id(2).set({"Klasse", "Stufe"}, {"6b", 6}).insert(db);
            kxrows::logRow(QStringLiteral("A"))
                .set({"Datum", "BenutzerID", "ExemplarID", "TitelID"}, {QDate(2024, 9, 2), 1, 1, 1})
                .insert(db);
            QVERIFY(dmData->DBClose());
        }
        // The school choice picks it, as the user would in the dialog.
        QStringList dialogs;
        QVERIFY2(kxapptest::OpenSchoolFromMenu(*m_ctx, kSchool, &dialogs), qPrintable(dialogs.join(u'\n')));
        QCOMPARE(pageInView(), QStringLiteral("tbsLernmittel"));
    }

    void cleanupTestCase()
    {
        m_win = nullptr;
        m_ctx.reset();
    }

    void init() { QVERIFY(dmData && dmData->State().open); }

    void pupilsFilterNamesTheSchoolsGroups()
    {
        openPanel(QStringLiteral("Schüler"));
        QCOMPARE(pageInView(), QStringLiteral("tbsSchueler"));
        QCOMPARE(m_win->findChild<QLabel *>(QStringLiteral("lbBenutzerSchulform"))->text(),
                 QStringLiteral("Schulform / Stufe / Lerngruppe "));
    }

    // Each page shows what it reads in the wait window, which is gone once the page stands.
    void pagesShowTheirWaitTexts_data()
    {
        QTest::addColumn<QString>("panel");
        QTest::addColumn<QStringList>("texts");
        QTest::newRow("titles") << "Lernmittel" << QStringList{"Lernmitteldaten lesen"};
        QTest::newRow("pupils") << "Schüler" << QStringList{"Schülerdaten laden", "Schülerdaten lesen"};
        QTest::newRow("bookings") << "Konto" << QStringList{"Kontodaten lesen"};
        QTest::newRow("lending log") << "Ausleihe" << QStringList{"Ausleihvorgänge laden"};
    }
    void pagesShowTheirWaitTexts()
    {
        QFETCH(QString, panel);
        QFETCH(QStringList, texts);
        openPanel(panel == u"Schüler" ? QStringLiteral("Lernmittel") : QStringLiteral("Schüler"));
        kxtest::WaitTexts waits;
        openPanel(panel);
        QCOMPARE(waits.texts(), texts);
        QVERIFY(!WaitInfoVisible());
    }

    // A page whose table cannot be read (its layout changed under the program) names the step
    // that failed; the wait window is gone and the program goes on.
    void unreadableTableNamesTheStep_data()
    {
        QTest::addColumn<QString>("table");
        QTest::addColumn<QString>("column");
        QTest::addColumn<QString>("step");
        QTest::addColumn<QString>("heading");
        QTest::newRow("pupil table opened again") << "BENUTZER"
                                                  << "LMLISTE"
                                                  << "open" << "Fehler beim Lesen der Schülerdaten";
        QTest::newRow("pupil filter") << "BENUTZER"
                                      << "LMLISTE"
                                      << "class" << "Fehler SBKF 1";
        QTest::newRow("title filter") << "TITEL"
                                      << "EINZELEXEMPLAR"
                                      << "check box" << "Fehler STSF 1";
        QTest::newRow("titles after the order dialog") << "TITEL"
                                                       << "EINZELEXEMPLAR"
                                                       << "order" << "Fehler 254";
        QTest::newRow("pupils page shown again") << "BENUTZER"
                                                 << "LMLISTE"
                                                 << "page" << "Fehler SBKF 1";
    }
    void unreadableTableNamesTheStep()
    {
        QFETCH(QString, table);
        QFETCH(QString, column);
        QFETCH(QString, step);
        QFETCH(QString, heading);
        const QString type = QStringLiteral("%1").arg(table == u"TITEL" ? "BOOLEAN" : "VARCHAR(150)");
        const QString panel = table == u"TITEL" ? QStringLiteral("Lernmittel") : QStringLiteral("Schüler");
        openPanel(panel);
        if (step == u"open")
            dmData->tbBenutzer->close();
        exec(QStringLiteral("ALTER TABLE %1 DROP %2").arg(table, column));
        bool mended = false;
        const auto mend = [&] {
            if (!std::exchange(mended, true))
                exec(QStringLiteral("ALTER TABLE %1 ADD %2 %3").arg(table, column, type));
        };
        // whatever happens below, the next test finds the school as it was
        const auto restore = qScopeGuard([&] {
            try {
                mend();
                if (!dmData->tbBenutzer->isActive())
                    dmData->tbBenutzer->open();
            } catch (const kx::db::FbError &) {
            }
        });

        // the page behind a message paints (its updates are not held back for the read any more)
        QWidget *pages = m_win->findChild<QWidget *>(QStringLiteral("pgc"));
        QList<bool> pagesPaint;
        const auto pressOk = [&](QWidget *dialog) {
            pagesPaint << pages->updatesEnabled();
            for (QAbstractButton *b : dialog->findChildren<QAbstractButton *>()) {
                if (b->isVisible() && b->text().remove(u'&').trimmed() == u"OK") {
                    b->click();
                    return;
                }
            }
            qobject_cast<QDialog *>(dialog)->reject();
        };
        kxtest::DialogScript dialogs;
        dialogs.then(pressOk);
        if (step == u"order") // the filter's message, the order notice, 254, the filter's again
            dialogs.then(pressOk).then(pressOk).then(pressOk);
        kxtest::WaitTexts waits;
        if (step == u"open" || step == u"page") {
            openPanel(QStringLiteral("Lernmittel"));
            openPanel(panel);
        } else if (step == u"class") {
            auto *box = m_win->findChild<QComboBox *>(QStringLiteral("cbBenutzerKlasse"));
            box->setCurrentIndex(box->findText(QStringLiteral("5a")));
            emit box->activated(box->currentIndex());
        } else if (step == u"check box") {
            m_win->findChild<QCheckBox *>(QStringLiteral("cbTitelKauf"))->click();
        } else {
            // the titles could not be read for the check box; the order dialog (its notice in
            // this version) is followed by the titles' refresh
            m_win->findChild<QCheckBox *>(QStringLiteral("cbTitelKauf"))->click();
            action(QStringLiteral("mnuLMBestellung"))->trigger();
        }
        const QString shown = dialogs.texts().join(QStringLiteral("\n---\n"));
        // a message: window title, heading, the engine's text
        const auto message = std::find_if(dialogs.texts().begin(), dialogs.texts().end(),
                                          [&](const QString &t) { return t.section(u'\n', 1, 1) == heading; });
        QVERIFY2(message != dialogs.texts().end(), qPrintable(shown));
        QVERIFY2(message->contains(column), qPrintable(shown));
        // the cause in German first; the engine's own text only in the marked line after it
        QVERIFY2(message->contains(QStringLiteral("Eine Tabelle oder ein Feld fehlt in der Datenbank.")),
                 qPrintable(shown));
        QVERIFY2(message->indexOf(column) > message->indexOf(QStringLiteral("Meldung der Datenbank (")),
                 qPrintable(shown));
        QVERIFY(!WaitInfoVisible());
        QVERIFY(!pagesPaint.isEmpty() && !pagesPaint.contains(false));
        QVERIFY(pages->updatesEnabled());
        if (step == u"open")
            QCOMPARE(waits.texts().first(), QStringLiteral("Schülerdaten öffnen"));

        // the layout is mended: the page reads again
        mend();
        kxtest::DialogScript none;
        m_win->findChild<QCheckBox *>(QStringLiteral("cbTitelKauf"))->setChecked(true);
        openPanel(QStringLiteral("Konto"));
        openPanel(panel);
        QVERIFY2(none.count() == 0, qPrintable(none.texts().join(u'\n')));
        QVERIFY(dmData->tbBenutzer->isActive());
    }

    // A desk that is not available shows its notice, and the lending log keeps the day the
    // user chose.
    void lendingLogKeepsItsDayAfterTheDeskNotice()
    {
        TQVServices::SetLending(std::make_unique<TQVLendingDialogsStub>());
        const auto restore = qScopeGuard([] { RegisterLendingServices(); });
        openPanel(QStringLiteral("Ausleihe"));
        auto *years = m_win->findChild<QComboBox *>(QStringLiteral("cbAusleihJahre"));
        years->setCurrentIndex(years->findText(QStringLiteral("2024")));
        emit years->activated(years->currentIndex());
        QCOMPARE(m_win->AusleiheAuswahl().tag, QStringLiteral("02.09."));

        kxtest::DialogScript dialogs;
        dialogs.press(QStringLiteral("OK"));
        action(QStringLiteral("mnuSchnellAusleihe"))->trigger();
        QCOMPARE(dialogs.count(), 1);
        QVERIFY2(dialogs.text(0).contains(NotAvailableText()), qPrintable(dialogs.text(0)));
        QCOMPARE(m_win->AusleiheAuswahl().jahr, QStringLiteral("2024"));
        QCOMPARE(m_win->AusleiheAuswahl().tag, QStringLiteral("02.09."));
        QCOMPARE(m_win->findChild<QLabel *>(QStringLiteral("lbAusleiheDatum"))->text(),
                 QStringLiteral("02.09.2024"));
    }

    // The catalogue's windows in the started program, on the open school: the title sheet on
    // the current title with the school's grades, the copy search leading to the copy sheet,
    // and the supplier register.
    void catalogueWindowsOnTheOpenSchool()
    {
        openPanel(QStringLiteral("Lernmittel"));
        QVERIFY(dmData->tbTitel->locateKey(1));
        QString titel, grades, header, register_;
        {
            kxtest::DialogScript dialogs;
            dialogs.then([&](QWidget *w) {
                QCOMPARE(w->objectName(), QStringLiteral("TfrmDatenblatt"));
                titel = w->findChild<QLineEdit *>(QStringLiteral("dbTitel"))->text();
                grades = QString::number(w->findChild<QComboBox *>(QStringLiteral("dbJahrgangsstufeVon"))->count());
                static_cast<QDialog *>(w)->reject();
            });
            action(QStringLiteral("acDatenblatt"))->trigger();
        }
        QCOMPARE(titel, QStringLiteral("Mathematik 5"));
        // "0" and the grades of the school record (1 to 13 unless set otherwise)
        QCOMPARE(grades, QStringLiteral("14"));
        {
            kxtest::DialogScript search;
            search
                .then([](QWidget *w) {
                    QCOMPARE(w->objectName(), QStringLiteral("TfrmSuchenLMExemplar"));
                    w->findChild<QLineEdit *>(QStringLiteral("eLMNr"))->setText(QStringLiteral("1"));
                    static_cast<QDialog *>(w)->accept();
                })
                .then([&](QWidget *w) {
                    header = w->findChild<QLabel *>(QStringLiteral("lbHeader"))->text();
                    static_cast<QDialog *>(w)->reject();
                });
            action(QStringLiteral("mnuLernmittelSuchen"))->trigger();
        }
        QCOMPARE(header, QStringLiteral("Lernmittel-Nr.  1    [TID 1]"));
        {
            kxtest::DialogScript registers;
            registers.then([&](QWidget *w) {
                register_ = w->windowTitle();
                static_cast<QDialog *>(w)->reject();
            });
            action(QStringLiteral("acLieferanten"))->trigger();
        }
        QCOMPARE(register_, QStringLiteral(" Adressbuch - Lieferanten"));
    }

    // A return at the return desk: afterwards the lending log shows the desk's day, which the
    // main window reads from the desk before it is freed.
    void lendingLogFollowsTheReturnDesk()
    {
        openPanel(QStringLiteral("Ausleihe"));
        auto *years = m_win->findChild<QComboBox *>(QStringLiteral("cbAusleihJahre"));
        years->setCurrentIndex(years->findText(QStringLiteral("2024")));
        emit years->activated(years->currentIndex());
        QCOMPARE(m_win->AusleiheAuswahl().tag, QStringLiteral("02.09."));

        // copy 1 is lent to pupil 1
        dmData->DataBase().execute(QStringLiteral("UPDATE BESTAND SET BENUTZERID = 1 WHERE ID = 1"));
        kxtest::DialogScript dialogs;
        dialogs.then([](QWidget *d) {
            auto *number = d->findChild<QLineEdit *>(QStringLiteral("edBuchNr"));
            auto *book = d->findChild<QPushButton *>(QStringLiteral("btRueckgabe"));
            auto *close = d->findChild<QPushButton *>(QStringLiteral("btnClose"));
            if (!number || !book || !close) {
                qobject_cast<QDialog *>(d)->reject();
                return;
            }
            // typed from the desk's own loop, so that a message it shows meanwhile reaches the
            // script (and fails the count) instead of waiting for an answer
            QTimer::singleShot(0, d, [=] {
                QTest::keyClicks(number, QStringLiteral("1"));
                QTest::keyClick(number, Qt::Key_Return);
                if (book->isVisible()) // the scanner switch off: the button books
                    book->click();
                close->click();
            });
        });
        action(QStringLiteral("acRueckgabe"))->trigger();
        QVERIFY2(dialogs.count() == 1, qPrintable(dialogs.texts().join(u'\n')));
        QCOMPARE(dmData->DataBase().selectValue(QStringLiteral("SELECT STATUS FROM BESTAND WHERE ID = 1")).toString(),
                 QStringLiteral("V"));
        const QDate today = QDate::currentDate();
        QCOMPARE(m_win->AusleiheAuswahl().jahr, QString::number(today.year()));
        QCOMPARE(m_win->AusleiheAuswahl().tag, today.toString(QStringLiteral("dd.MM.")));
        QCOMPARE(m_win->findChild<QLabel *>(QStringLiteral("lbAusleiheDatum"))->text(),
                 today.toString(QStringLiteral("dd.MM.yyyy")));
    }

    // A retirement in the started program: the titles grid shows the title's new counters at
    // once, row by row, without the grid or the tables being read whole.
    void titlesGridFollowsARetirementRowByRow()
    {
        openPanel(QStringLiteral("Lernmittel"));
        // The fixture's copy 1 is lent while this case runs, whatever the cases before left it
        // as: the bulk retirement below then takes exactly the one available copy it adds.
        exec(QStringLiteral("UPDATE BESTAND SET STATUS = 'L' WHERE ID = 1"));
        kxrows::copy(1, QStringLiteral("V")).id(2).insert(dmData->DataBase());
        kxrows::copy(1, QStringLiteral("V")).id(3).insert(dmData->DataBase());
        QVERIFY(dmData->LermittelBestandTitelNeuBerechnen(1));
        dmData->tbBestand->refresh(); // the new copies are shown, as after the stock addition
        auto *grid =
            qobject_cast<QTableView *>(m_win->findChild<QTableView *>(QStringLiteral("dgLernmittel")));
        QVERIFY(grid);
        QAbstractItemModel *model = grid->model();
        int bestand = -1;
        for (int c = 0; c < model->columnCount(); ++c)
            if (model->headerData(c, Qt::Horizontal).toString() == QLatin1String("Bestand"))
                bestand = c;
        QVERIFY(bestand >= 0);
        QCOMPARE(model->rowCount(), 1);
        QCOMPARE(model->index(0, bestand).data().toString(), QStringLiteral("3"));

        QSignalSpy resets(model, &QAbstractItemModel::modelReset);
        QSignalSpy tableResets(dmData->tbTitel, &kx::db::FbTable::rowsReset);
        QSignalSpy copyResets(dmData->tbBestand, &kx::db::FbTable::rowsReset);
        QCOMPARE(dmData->LMAusmustern(2, QDate(2025, 3, 1), QStringLiteral("S"), false), 0);
        QCOMPARE(model->index(0, bestand).data().toString(), QStringLiteral("2"));
        QCOMPARE(resets.size(), 0);
        QCOMPARE(tableResets.size(), 0);
        QCOMPARE(copyResets.size(), 0);

        // a bulk retirement of the title: the same, once
        QCOMPARE(dmData->LMTitelExemplareAusmustern(1, QStringLiteral("A"), -1, -1), 1);
        QCOMPARE(model->index(0, bestand).data().toString(), QStringLiteral("1"));
        QCOMPARE(resets.size(), 0);
        QCOMPARE(tableResets.size(), 0);
        QCOMPARE(copyResets.size(), 0);
    }

    // Right after the school is chosen each page shows the rows the opening read, with its
    // filter (the pupils without the leavers), without reading its table again; the choosers'
    // lists come just after. A later show, or one after a command, reads the table again; a
    // remembered choice the lists lack shows all rows.
    void firstShowsUseTheRowsTheOpeningRead()
    {
        kx::db::FbConnection &db = dmData->DataBase();
        kxrows::pupil(QStringLiteral("Zander")).id(3).set({"Klasse", "Stufe"}, {"<AB>", 9}).insert(db);
        kxrows::title(QStringLiteral("Deutsch 7")).id(2).set({"Schulform", "Jahrgang_Von"}, {"GY", 7}).insert(db);
        auto *titles = m_win->findChild<QTableView *>(QStringLiteral("dgLernmittel"));
        auto *pupils = m_win->findChild<QTableView *>(QStringLiteral("dgSchueler"));
        auto *stufen = m_win->findChild<QComboBox *>(QStringLiteral("cbTitelStufe"));
        auto *klassen = m_win->findChild<QComboBox *>(QStringLiteral("cbBenutzerKlasse"));
        const auto items = [](QComboBox *box) {
            QStringList out;
            for (int i = 0; i < box->count(); ++i)
                out << box->itemText(i);
            return out;
        };
        // both tables are closed and read once by the opening; the titles page shows with it
        QSignalSpy titleReads(dmData->tbTitel, &kx::db::FbTable::rowsReset);
        QSignalSpy pupilReads(dmData->tbBenutzer, &kx::db::FbTable::rowsReset);
        QStringList dialogs;
        QVERIFY2(kxapptest::OpenSchoolFromMenu(*m_ctx, kSchool, &dialogs), qPrintable(dialogs.join(u'\n')));
        QCOMPARE(pageInView(), QStringLiteral("tbsLernmittel"));
        const qsizetype byTheOpening = pupilReads.size();
        QVERIFY(byTheOpening > 0);
        QCOMPARE(titles->model()->rowCount(), 2);
        QTRY_COMPARE(items(stufen), (QStringList{"<alle>", "7"}));

        openPanel(QStringLiteral("Schüler"));
        QCOMPARE(pupils->model()->rowCount(), 2); // Abel, Berg; not the leaver
        QTRY_COMPARE(items(klassen), (QStringList{"<alle>", "<AB>", "5a", "6b"}));
        QCOMPARE(titleReads.size(), byTheOpening);
        QCOMPARE(pupilReads.size(), byTheOpening);

        // a later show reads the table again
        openPanel(QStringLiteral("Lernmittel"));
        QCOMPARE(titleReads.size(), byTheOpening + 1);
        openPanel(QStringLiteral("Schüler"));
        QCOMPARE(pupilReads.size(), byTheOpening + 1);
        QCOMPARE(items(klassen), (QStringList{"<alle>", "<AB>", "5a", "6b"}));

        // the leavers chosen, then another school state: a command before the first show
        // (here the sort order) reads the table again at that show
        klassen->setCurrentIndex(1);
        emit klassen->activated(1);
        QCOMPARE(pupils->model()->rowCount(), 1); // Zander
        QVERIFY2(kxapptest::OpenSchoolFromMenu(*m_ctx, kSchool, &dialogs), qPrintable(dialogs.join(u'\n')));
        pupilReads.clear();
        action(QStringLiteral("mnuSchuelerSortName"))->trigger();
        const int readsBySort = int(pupilReads.size());
        openPanel(QStringLiteral("Schüler"));
        QCOMPARE(pupilReads.size(), readsBySort + 1);
        QCOMPARE(pupils->model()->rowCount(), 2); // the choice is reset with the school

        // a class remembered over a reopening that the school no longer has: all are shown
        klassen->setCurrentIndex(klassen->findText(QStringLiteral("6b")));
        emit klassen->activated(klassen->currentIndex());
        QCOMPARE(pupils->model()->rowCount(), 1);
        exec(QStringLiteral("UPDATE BENUTZER SET KLASSE = '6c' WHERE ID = 2"));
        QVERIFY(dmData->DBClose());
        QVERIFY(dmData->DBOpen()); // as the options dialog reopens the school: the choices stay
        openPanel(QStringLiteral("Lernmittel"));
        pupilReads.clear();
        openPanel(QStringLiteral("Schüler"));
        QTRY_COMPARE(klassen->currentText(), QStringLiteral("<alle>"));
        QTRY_COMPARE(pupils->model()->rowCount(), 2);
        exec(QStringLiteral("UPDATE BENUTZER SET KLASSE = '6b' WHERE ID = 2"));
        exec(QStringLiteral("DELETE FROM BENUTZER WHERE ID = 3"));
        exec(QStringLiteral("DELETE FROM TITEL WHERE ID = 2"));
    }

    // The first show of the titles page (with the school's choice) and of the pupils page (a
    // click on its header) paints the rows the opening read before the choosers' lists are
    // read, which at a large school take longer than the rest of the page: meanwhile the
    // choosers show "<alle>" (and the pupils' "<AB>").
    void firstShowsPaintTheirRowsBeforeTheLists()
    {
        kx::db::FbConnection &db = dmData->DataBase();
        kxrows::title(QStringLiteral("Deutsch 7")).id(2).set({"Schulform", "Jahrgang_Von"}, {"GY", 7}).insert(db);
        const auto cleanup = qScopeGuard([this] { exec(QStringLiteral("DELETE FROM TITEL WHERE ID = 2")); });
        auto *stufen = m_win->findChild<QComboBox *>(QStringLiteral("cbTitelStufe"));
        auto *klassen = m_win->findChild<QComboBox *>(QStringLiteral("cbBenutzerKlasse"));
        FirstPaintProbe titles(m_win->findChild<QTableView *>(QStringLiteral("dgLernmittel")), stufen);
        FirstPaintProbe pupils(m_win->findChild<QTableView *>(QStringLiteral("dgSchueler")), klassen);
        // the page shows once the opening is done (paints behind its wait window show the school
        // before)
        const QMetaObject::Connection opened = connect(dmData, &TdmData::DBStateChanged, this, [&titles] {
            titles.armed = dmData->State().open;
        });
        QStringList dialogs;
        const bool open = kxapptest::OpenSchoolFromMenu(*m_ctx, kSchool, &dialogs);
        disconnect(opened);
        QVERIFY2(open, qPrintable(dialogs.join(u'\n')));
        QTRY_VERIFY(titles.painted);
        QCOMPARE(titles.listedAtPaint, QStringList{QStringLiteral("<alle>")});
        QTRY_COMPARE(itemsOf(stufen), (QStringList{"<alle>", "7"}));

        QToolButton *header = nullptr;
        for (QToolButton *b : m_win->NavBar()->findChildren<QToolButton *>())
            if (b->text() == QStringLiteral("Schüler"))
                header = b;
        QVERIFY(header);
        pupils.armed = true;
        QTest::mouseClick(header, Qt::LeftButton);
        QCOMPARE(pageInView(), QStringLiteral("tbsSchueler"));
        QTRY_VERIFY(pupils.painted);
        QCOMPARE(pupils.listedAtPaint, (QStringList{"<alle>", "<AB>"}));
        QTRY_COMPARE(itemsOf(klassen), (QStringList{"<alle>", "<AB>", "5a", "6b"}));
    }

    // While another attachment holds the school in the engine (as the engine's own sweep does
    // after the program's last attachment went), closing the school waits until the engine lets
    // it go: meanwhile the wait window says so, the mouse shows the hourglass and the window keeps
    // painting; a wait text shown before comes back afterwards. Once the engine lets go the close
    // ends as usual.
    void aCloseThatWaitsForTheEngineShowsIt_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<QStringList>("texts"); // the first wait texts from the command on
        QTest::addColumn<bool>("open");         // the school open afterwards
        QTest::newRow("school chosen again")
            << "choose" << QStringList{kEngineWaitText, kSchool + QStringLiteral(" öffnen")} << true;
        QTest::newRow("school closed from the menu") << "close" << QStringList{kEngineWaitText} << false;
        QTest::newRow("program ends") << "end"
                                      << QStringList{"Programm wird beendet", kEngineWaitText,
                                                     "Programm wird beendet"}
                                      << false;
    }
    void aCloseThatWaitsForTheEngineShowsIt()
    {
        QFETCH(QString, how);
        QFETCH(QStringList, texts);
        QFETCH(bool, open);
        QVERIFY(m_win->isVisible());
        const auto reopen = qScopeGuard([this] {
            if (!dmData->State().open)
                kxapptest::OpenSchoolFromMenu(*m_ctx, kSchool);
        });
        kxfbtest::RawAttachment other(TdmData::DatabaseFile(dmData->DBDir()));
        QVERIFY2(other.attached(), qPrintable(other.error()));
        EngineWaitProbe probe(m_win, [&other] { other.detach(); });
        kxtest::WaitTexts waits;
        other.detachLateAfter(120000);

        if (how == u"choose") {
            QStringList dialogs;
            QVERIFY2(kxapptest::OpenSchoolFromMenu(*m_ctx, kSchool, &dialogs), qPrintable(dialogs.join(u'\n')));
        } else if (how == u"close") {
            kxtest::DialogScript none;
            action(QStringLiteral("mnuDBClose"))->trigger();
            QVERIFY2(none.count() == 0, qPrintable(none.texts().join(u'\n')));
        } else {
            // the closing backup is not part of it
            const bool backup = std::exchange(ProgEnv->AutoBackup, false);
            const auto restore = qScopeGuard([backup] { ProgEnv->AutoBackup = backup; });
            kxtest::DialogScript none;
            QVERIFY(m_win->FormCloseQuery());
            QVERIFY2(none.count() == 0, qPrintable(none.texts().join(u'\n')));
        }

        QVERIFY2(!other.detachedLate(), "the close answered nothing while it waited for the engine");
        QVERIFY(probe.seen);
        QCOMPARE(probe.cursor, int(Qt::WaitCursor));
        QCOMPARE(probe.paints, EngineWaitProbe::kPaints);
        QVERIFY(probe.letGoInside);
        QCOMPARE(waits.texts().mid(0, texts.size()), texts);
        QVERIFY(!WaitInfoVisible());
        QCOMPARE(dmData->State().open, open);
        QCOMPARE(ProgEnv->DBOpen, open);
    }
};

QTEST_MAIN(TestMainWindowSchool)
#include "tst_mainwindowschool.moc"
