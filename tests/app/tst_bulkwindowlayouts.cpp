// The windows of the bulk work in the started program on the sample school "Musterschule", as
// they open from the main window's menu, once with the main window at the size it starts with
// and once at the smallest size it allows: nothing the window shows is cut. Every label, kind
// and button shows its whole text, every column of a list is wide enough for its heading and
// its values, no column sits behind a scroll bar, and a hidden column of numbers is hidden, not
// squeezed to a few pixels.

#include "app/fmain.h"
#include "app/startup.h"
#include "domain/data.h"
#include "domain/qvprog.h"
#include "firebird/fbconnection.h"
#include "support/dialogscript.h"
#include "support/testsupport.h"
#include "support_app.h"
#include "support_layout.h"

#include <QtCore/QScopeGuard>
#include <QtCore/QTemporaryDir>
#include <QtGui/QAction>
#include <QtTest/QTest>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QTableView>

class TestBulkWindowLayouts : public QObject
{
    Q_OBJECT

    kxapptest::ProgramWithOnlySchool m_app;
    QSize m_startSize;

    QAction *action(const QString &name) const { return m_app->MainWindow()->findChild<QAction *>(name); }

private slots:
    void initTestCase()
    {
        QVERIFY(m_app.start());
        QVERIFY(QTest::qWaitForWindowExposed(m_app->MainWindow()));
        m_startSize = m_app->MainWindow()->size();
    }

    void cleanupTestCase() { m_app.end(); }

    void windowsShowTheirWholeContents_data()
    {
        QTest::addColumn<QString>("menu");
        QTest::addColumn<bool>("smallest");
        const QStringList menus{QStringLiteral("mnuUAusleihen"), QStringLiteral("mnuUErsatzpflicht"),
                                QStringLiteral("mnuKontoBuchen"), QStringLiteral("mnuSchnellAusleihe"),
                                QStringLiteral("mnuSchnellRueckgabe"), QStringLiteral("mnuLMPakete"),
                                QStringLiteral("mnuLMZuordnung"), QStringLiteral("mnuVorbestellungen")};
        for (const QString &menu : menus) {
            QTest::addRow("%s, main window as started", qPrintable(menu)) << menu << false;
            QTest::addRow("%s, main window at its smallest", qPrintable(menu)) << menu << true;
        }
    }

    void windowsShowTheirWholeContents()
    {
        QFETCH(QString, menu);
        QFETCH(bool, smallest);
        QWidget *main = m_app->MainWindow();
        main->resize(smallest ? main->minimumSize() : m_startSize);
        const auto restore = qScopeGuard([this, main] { main->resize(m_startSize); });

        QStringList cut;
        QString title;
        kxtest::DialogScript script;
        script.then([&](QWidget *d) {
            title = d->windowTitle();
            QTimer::singleShot(0, d, [&, d] {
                const auto busy = script.working(d);
                const auto close = qScopeGuard([d] { qobject_cast<QDialog *>(d)->reject(); });
                // the first entry of its first list chosen, as the user starts, so that the lists
                // beside it show their values
                if (auto *list = d->findChild<QTableView *>(); list && list->model() &&
                                                               list->model()->rowCount() > 1) {
                    list->setCurrentIndex(list->model()->index(1, 1));
                    list->setCurrentIndex(list->model()->index(0, 1));
                }
                // a window with a search for pupils shows its hits, a booking its account and kind
                if (auto *search = d->findChild<QLineEdit *>(QStringLiteral("edSuchName")); search && search->isVisible())
                    QTest::keyClicks(search, QStringLiteral("Al"));
                if (auto *konto = d->findChild<QComboBox *>(QStringLiteral("eKonto")); konto && konto->count() > 1)
                    konto->setCurrentIndex(1);
                if (auto *kategorie = d->findChild<QComboBox *>(QStringLiteral("eKategorie")))
                    kategorie->setCurrentIndex(kategorie->findText(QStringLiteral("Ausleihentgelt")));
                QCoreApplication::processEvents();
                d->grab();
                cut = kxapptest::CutContents(d);
            });
        });
        action(menu)->trigger();
        QVERIFY2(script.count() >= 1, qPrintable(script.texts().join(u'\n')));
        QVERIFY2(cut.isEmpty(), qPrintable(title + QStringLiteral(":\n") + cut.join(u'\n')));
    }
};

QTEST_MAIN(TestBulkWindowLayouts)
#include "tst_bulkwindowlayouts.moc"
