// The texts the school office reads all day are shown whole, in the started program on the
// sample school "Musterschule": every heading of the four main pages' lists, with the main window
// as it starts and at its smallest; every label, choice, button and list on each page of the
// pupil form (a pupil who still owes part of the fee), of the title sheet and of the other record
// forms (the registers, a package's data); the remaining amount of the pupil form set apart
// from the lines around it; and the title sheet's counts show 0 where there is nothing to count,
// not an empty field.

#include "app/fmain.h"
#include "app/startup.h"
#include "domain/data.h"
#include "firebird/fbconnection.h"
#include "firebird/fbtable.h"
#include "support/dialogscript.h"
#include "support/testsupport.h"
#include "support_app.h"
#include "support_layout.h"

#include <QtCore/QScopeGuard>
#include <QtCore/QTemporaryDir>
#include <QtCore/QTimer>
#include <QtGui/QAction>
#include <QtTest/QTest>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QLabel>
#include <QtWidgets/QStackedWidget>
#include <QtWidgets/QTabWidget>
#include <QtWidgets/QTableView>

namespace {

// The rectangle a label's text takes in its window (its lines, placed by its alignment).
QRect TextRect(const QLabel *l)
{
    const QRect contents = l->contentsRect();
    const int lines = int(l->text().count(u'\n')) + 1;
    const QRect r = QStyle::alignedRect(l->layoutDirection(), l->alignment(),
                                        QSize(contents.width(), l->fontMetrics().height() * lines), contents);
    return r.translated(l->mapTo(l->window(), QPoint(0, 0)));
}

} // namespace

class TestWholeTexts : public QObject
{
    Q_OBJECT

    kxapptest::ProgramWithOnlySchool m_app;
    QSize m_startSize;

    QAction *action(const QString &name) const { return m_app->MainWindow()->findChild<QAction *>(name); }

    // Opens the form of the main window's action, runs `look` on it as shown, and closes it.
    void inForm(const QString &menu, const std::function<void(QDialog *)> &look)
    {
        kxtest::DialogScript script;
        script.then([&](QWidget *d) {
            QTimer::singleShot(0, d, [&, d] {
                const auto busy = script.working(d);
                const auto close = qScopeGuard([d] { qobject_cast<QDialog *>(d)->reject(); });
                look(qobject_cast<QDialog *>(d));
            });
        });
        action(menu)->trigger();
        QVERIFY2(script.count() == 1, qPrintable(script.texts().join(u'\n')));
    }

    // What is cut on each page of the form's tabs, the page named.
    static QStringList cutOnEveryPage(QDialog *d)
    {
        QStringList cut;
        auto *tabs = d->findChild<QTabWidget *>();
        for (int i = 0; i < (tabs ? tabs->count() : 1); ++i) {
            if (tabs)
                tabs->setCurrentIndex(i);
            QCoreApplication::processEvents();
            d->grab();
            for (const QString &c : kxapptest::CutContents(d))
                cut << (tabs ? tabs->tabText(i) + QStringLiteral(": ") : QString()) + c;
        }
        return cut;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_app.start());
        QVERIFY(QTest::qWaitForWindowExposed(m_app->MainWindow()));
        m_startSize = m_app->MainWindow()->size();
    }

    void cleanupTestCase() { m_app.end(); }

    void mainPagesShowWholeHeadings_data()
    {
        QTest::addColumn<QString>("page");
        QTest::addColumn<bool>("smallest");
        for (const char *page : {"mnuViewLernmittel", "mnuViewSchueler", "mnuViewKonto", "mnuViewAusleihe"}) {
            QTest::addRow("%s, main window as started", page) << QString::fromLatin1(page) << false;
            QTest::addRow("%s, main window at its smallest", page) << QString::fromLatin1(page) << true;
        }
    }

    void mainPagesShowWholeHeadings()
    {
        QFETCH(QString, page);
        QFETCH(bool, smallest);
        QWidget *main = m_app->MainWindow();
        main->resize(smallest ? main->minimumSize() : m_startSize);
        const auto restore = qScopeGuard([this, main] { main->resize(m_startSize); });
        action(page)->trigger();
        QCoreApplication::processEvents();
        main->grab();
        QStringList cut;
        int lists = 0;
        for (QTableView *t : main->findChildren<QTableView *>()) {
            if (!t->isVisible())
                continue;
            ++lists;
            // the page's list scrolls sideways in a narrow window: its headings only
            cut << kxapptest::CutColumns(t, false, false);
        }
        QCOMPARE(lists, 1);
        QVERIFY2(cut.isEmpty(), qPrintable(cut.join(u'\n')));
    }

    void pupilFormShowsWholeTexts()
    {
        QStringList cut;
        QString rest, below, above;
        int gapAbove = 0, gapBelow = 0;
        inForm(QStringLiteral("acBenutzer"), [&](QDialog *d) {
            // on to the first pupil who still owes part of the fee, on the payments page
            d->findChild<QTabWidget *>()->setCurrentWidget(d->findChild<QWidget *>(QStringLiteral("tbsKonto")));
            auto *restLabel = d->findChild<QLabel *>(QStringLiteral("lbKRestbetrag"));
            auto *next = d->findChild<QAbstractButton *>(QStringLiteral("btNext"));
            for (int i = 0; i < 500 && restLabel->text().isEmpty(); ++i)
                QTest::mouseClick(next, Qt::LeftButton);
            rest = restLabel->text();
            cut = cutOnEveryPage(d);
            d->findChild<QTabWidget *>()->setCurrentWidget(d->findChild<QWidget *>(QStringLiteral("tbsKonto")));
            QCoreApplication::processEvents();
            const QRect r = TextRect(restLabel);
            const QRect balance = TextRect(d->findChild<QLabel *>(QStringLiteral("lbKKontostandT")));
            const QRect period = TextRect(d->findChild<QLabel *>(QStringLiteral("lbKZeitraum")));
            gapAbove = r.top() - balance.bottom() - 1;
            gapBelow = period.top() - r.bottom() - 1;
        });
        QVERIFY2(rest.startsWith(QStringLiteral("Restbetrag  ")), qPrintable(rest));
        QVERIFY2(cut.isEmpty(), qPrintable(cut.join(u'\n')));
        // the remaining amount is the result of the lines above it: set apart from them and from
        // the booking period below by at least half a line more than the lines above are
        const int line = m_app->MainWindow()->fontMetrics().height();
        QVERIFY2(gapAbove >= line / 2 + 6 && gapBelow >= line / 2 + 6,
                 qPrintable(QStringLiteral("%1 px über und %2 px unter „%3“").arg(gapAbove).arg(gapBelow).arg(rest)));
    }

    // The other record forms: the registers of publishers and suppliers, a package's data.
    void otherFormsShowWholeTexts_data()
    {
        QTest::addColumn<QString>("menu");
        QTest::addColumn<QString>("button"); // pressed in the window of the menu, "" for none
        QTest::newRow("Verlage") << "acVerlage" << "";
        QTest::newRow("Lieferanten") << "acLieferanten" << "";
        QTest::newRow("Lernmittelpaket") << "mnuLMPakete" << "btBearbeiten";
    }
    void otherFormsShowWholeTexts()
    {
        QFETCH(QString, menu);
        QFETCH(QString, button);
        QStringList cut;
        QString form;
        kxtest::DialogScript script;
        const auto look = [&](QWidget *d) {
            QTimer::singleShot(0, d, [&, d] {
                const auto busy = script.working(d);
                const auto close = qScopeGuard([d] { qobject_cast<QDialog *>(d)->reject(); });
                form = d->objectName();
                cut = cutOnEveryPage(qobject_cast<QDialog *>(d));
            });
        };
        if (!button.isEmpty()) {
            script.then([&](QWidget *d) {
                QTimer::singleShot(0, d, [&, d] {
                    const auto busy = script.working(d);
                    const auto close = qScopeGuard([d] { qobject_cast<QDialog *>(d)->reject(); });
                    d->findChild<QAbstractButton *>(button)->click();
                });
            });
        }
        script.then(look);
        action(menu)->trigger();
        QVERIFY2(script.count() == (button.isEmpty() ? 1 : 2), qPrintable(script.texts().join(u'\n')));
        QVERIFY2(cut.isEmpty(), qPrintable(form + QStringLiteral(":\n") + cut.join(u'\n')));
    }

    void titleSheetShowsWholeTextsAndZeros()
    {
        // a title with copies of which none is retired
        const int title = dmData->DataBase()
                              .selectValue(QStringLiteral(
                                  "SELECT MIN(t.ID) FROM Titel t WHERE EXISTS (SELECT 1 FROM Bestand b WHERE "
                                  "b.TitelID=t.ID) AND NOT EXISTS (SELECT 1 FROM Bestand b WHERE b.TitelID=t.ID "
                                  "AND b.Status='A')"))
                              .toInt();
        QVERIFY(title > 0);
        action(QStringLiteral("mnuViewLernmittel"))->trigger();
        QVERIFY(dmData->tbTitel->locateKey(title));
        QStringList cut, counts;
        inForm(QStringLiteral("acDatenblatt"), [&](QDialog *d) {
            cut = cutOnEveryPage(d);
            d->findChild<QTabWidget *>()->setCurrentIndex(1); // "Bestand"
            QCoreApplication::processEvents();
            for (const char *name : {"lbGesamtbestand", "lbAusgeliehen", "lbVerfuegbar", "lbAusgemustert",
                                     "lbBestellmenge", "lbVorbestellungen"}) {
                auto *l = d->findChild<QLabel *>(QString::fromLatin1(name));
                if (l->isVisibleTo(d))
                    counts << QString::fromLatin1(name) + u'=' + l->text();
            }
        });
        QVERIFY2(cut.isEmpty(), qPrintable(cut.join(u'\n')));
        QVERIFY2(counts.contains(QStringLiteral("lbAusgemustert=0")), qPrintable(counts.join(u' ')));
        for (const QString &c : counts)
            QVERIFY2(!c.endsWith(u'='), qPrintable(counts.join(u' ')));
    }
};

QTEST_MAIN(TestWholeTexts)
#include "tst_wholetexts.moc"
