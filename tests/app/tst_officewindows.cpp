// Windows a new school office meets in its first days, in the started program on schools of the
// test's own: "Schule auswählen" selects the school just created in it and, the next times, the
// school used last (also after it was closed); the title sheet of a school without titles
// begins a new title when the user types into it, and keeps what was typed; a double click on
// a group of the print menu opens or closes it once, as in a file tree.

#include "app/fmain.h"
#include "app/startup.h"
#include "domain/data.h"
#include "domain/qvprog.h"
#include "firebird/fbconnection.h"
#include "support/dialogscript.h"
#include "support/testsupport.h"
#include "support_app.h"
#include "ui/services/reportservices.h"

#include <QtCore/QTemporaryDir>
#include <QtGui/QAction>
#include <QtGui/QWindow>
#include <QtTest/QTest>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QTreeWidget>

namespace {

template <typename T> T *child(QWidget *w, const char *name)
{
    T *c = w->findChild<T *>(QString::fromLatin1(name));
    if (!c)
        qFatal("no control %s", name);
    return c;
}

QVariant value(const QString &sql, const QVariantMap &params = {})
{
    return dmData->DataBase().selectValue(sql, params);
}

// The texts of the selected entries of a tree.
QString selectedTexts(QTreeWidget *tree)
{
    QStringList out;
    for (const QTreeWidgetItem *item : tree->selectedItems())
        out << item->text(0);
    return out.join(u'|');
}

QTreeWidgetItem *itemOf(QTreeWidget *tree, const QString &text)
{
    const QList<QTreeWidgetItem *> found = tree->findItems(text, Qt::MatchExactly | Qt::MatchRecursive);
    if (found.isEmpty())
        qFatal("no entry %s", qPrintable(text));
    return found.first();
}

// A click of the user on an entry of a tree (scrolled into view first, as the user does).
void clickOn(QTreeWidget *tree, QTreeWidgetItem *item)
{
    tree->scrollToItem(item);
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->visualItemRect(item).center());
}

// A double click of the user on an entry of a tree (scrolled into view first), as the window
// system delivers it: press, release, press and release again within the double-click time.
void doubleClickOn(QTreeWidget *tree, QTreeWidgetItem *item)
{
    tree->scrollToItem(item);
    QWidget *window = tree->window();
    const QPoint at = tree->viewport()->mapTo(window, tree->visualItemRect(item).center());
    QTest::mouseDClick(window->windowHandle(), Qt::LeftButton, {}, at);
}

} // namespace

class TestOfficeWindows : public QObject
{
    Q_OBJECT

    QTemporaryDir m_home;
    QTemporaryDir m_prog;
    std::unique_ptr<TQVAppContext> m_ctx;
    TfrmMain *m_win = nullptr;

    QAction *action(const QString &name) const { return m_win->findChild<QAction *>(name); }

private slots:
    void initTestCase()
    {
        QVERIFY(m_home.isValid() && m_prog.isValid());
        kxtest::redirectHome(m_home.path());
        m_ctx = kxapptest::StartProgramForOwnSchools(m_prog.path());
        QVERIFY(m_ctx);
        m_win = m_ctx->MainWindow();
        // two schools in the data folder, the second one used last
        for (const QString &name : {QStringLiteral("Ahornschule"), QStringLiteral("Bergschule")}) {
            kxtest::DialogScript dialogs; // the first opening has nothing to say
            QVERIFY(kxapptest::CreateSchool(name));
            QVERIFY(dmData->DBClose());
        }
    }

    void cleanupTestCase()
    {
        m_win = nullptr;
        m_ctx.reset();
    }

    // "Schule auswählen": the school used last is selected, not the first of the list; a school
    // made with "Neu" is selected once it is made; after a school was closed from the menu its
    // name is still the one selected.
    void schoolChoiceSelectsTheSchoolJustCreatedAndTheOneUsedLast()
    {
        QStringList selected;
        {
            // "Neu" with a name, then OK on what is selected
            kxtest::DialogScript dialogs;
            dialogs
                .then([&](QWidget *d) {
                    selected << selectedTexts(child<QTreeWidget>(d, "tvLokal"));
                    QMetaObject::invokeMethod(child<QPushButton>(d, "btnNeu"), &QPushButton::click,
                                              Qt::QueuedConnection);
                })
                .then([](QWidget *d) {
                    QTest::keyClicks(child<QLineEdit>(d, "edName"), QStringLiteral("Comeniusschule"));
                    QTest::mouseClick(child<QPushButton>(d, "btnWeiter"), Qt::LeftButton);
                })
                .then([&](QWidget *d) {
                    auto *tree = child<QTreeWidget>(d, "tvLokal");
                    QCOMPARE(tree->topLevelItemCount(), 3);
                    selected << selectedTexts(tree);
                    QVERIFY(child<QPushButton>(d, "btnOKLokal")->isEnabled());
                    QTest::mouseClick(child<QPushButton>(d, "btnOKLokal"), Qt::LeftButton);
                });
            QTest::mouseClick(child<QPushButton>(m_win, "btAuswahlSchule"), Qt::LeftButton);
            QCOMPARE(dialogs.count(), 3);
        }
        QCOMPARE(ProgEnv->FAFileName, QStringLiteral("Comeniusschule"));
        QVERIFY(dmData->State().open);
        {
            // the next time: the school used last; the user picks another one
            kxtest::DialogScript dialogs;
            dialogs.then([&](QWidget *d) {
                auto *tree = child<QTreeWidget>(d, "tvLokal");
                selected << selectedTexts(tree);
                clickOn(tree, itemOf(tree, QStringLiteral("Ahornschule")));
                QTest::mouseClick(child<QPushButton>(d, "btnOKLokal"), Qt::LeftButton);
            });
            action(QStringLiteral("acDBSelect"))->trigger();
            QCOMPARE(dialogs.count(), 1);
        }
        QCOMPARE(ProgEnv->FAFileName, QStringLiteral("Ahornschule"));
        // closed from the menu: the choice still selects it
        action(QStringLiteral("mnuDBClose"))->trigger();
        QVERIFY(!dmData->State().open);
        {
            kxtest::DialogScript dialogs;
            dialogs.then([&](QWidget *d) {
                selected << selectedTexts(child<QTreeWidget>(d, "tvLokal"));
                QTest::mouseClick(child<QPushButton>(d, "btnOKLokal"), Qt::LeftButton);
            });
            QTest::mouseClick(child<QPushButton>(m_win, "btAuswahlSchule"), Qt::LeftButton);
            QCOMPARE(dialogs.count(), 1);
        }
        QCOMPARE(ProgEnv->FAFileName, QStringLiteral("Ahornschule"));
        QCOMPARE(selected, (QStringList{QStringLiteral("Bergschule"), QStringLiteral("Comeniusschule"),
                                        QStringLiteral("Comeniusschule"), QStringLiteral("Ahornschule")}));
    }

    // "Lernmittel" → "Daten" in a school without titles: typing into the empty sheet begins a new
    // title (as "+" does) and keeps what was typed, in the field typed into and the next one;
    // F9 saves it.
    void emptyTitleSheetBeginsATitleWhenTyped()
    {
        {
            kxtest::DialogScript dialogs;
            QVERIFY(kxapptest::CreateSchool(QStringLiteral("Schule ohne Titel")));
        }
        QCOMPARE(value(QStringLiteral("SELECT COUNT(*) FROM Titel")).toInt(), 0);
        QString before, typed, author, after;
        kxtest::DialogScript dialogs;
        dialogs.then([&](QWidget *d) {
            before = d->windowTitle();
            auto *titel = child<QLineEdit>(d, "dbTitel");
            QTest::mouseClick(titel, Qt::LeftButton);
            QTest::keyClicks(titel, QStringLiteral("Deutschbuch 5"));
            typed = titel->text();
            after = d->windowTitle();
            auto *verfasser = child<QLineEdit>(d, "dbVerfasser");
            QTest::mouseClick(verfasser, Qt::LeftButton);
            QTest::keyClicks(verfasser, QStringLiteral("Schurf"));
            author = verfasser->text() + u'|' + titel->text();
            QTest::keyClick(verfasser, Qt::Key_F9);
            QTest::mouseClick(child<QPushButton>(d, "btClose"), Qt::LeftButton);
        });
        action(QStringLiteral("acDatenblatt"))->trigger();
        QCOMPARE(dialogs.count(), 1);
        QCOMPARE(before, QStringLiteral("Kein Titel vorhanden"));
        QCOMPARE(typed, QStringLiteral("Deutschbuch 5"));
        QCOMPARE(after, QStringLiteral(" Datenblatt Lernmitteltitel"));
        QCOMPARE(author, QStringLiteral("Schurf|Deutschbuch 5"));
        QCOMPARE(value(QStringLiteral("SELECT Titel || '|' || Verfasser FROM Titel")).toString(),
                 QStringLiteral("Deutschbuch 5|Schurf"));
    }

    // The print menu: a double click on a closed group leaves it open (its first click opened
    // it), a double click on an open group closes it, and a single click on a closed group
    // opens it; a double click on a report keeps the menu open and its group as it was.
    void printMenuGroupsOpenAndCloseOncePerDoubleClick()
    {
        QVERIFY(dmData->State().open);
        SetPrintMenuNode(QStringLiteral("Ausleihe")); // the menu opens on that group
        QStringList states;
        kxtest::DialogScript dialogs;
        dialogs.then([&](QWidget *d) {
            QVERIFY(QTest::qWaitForWindowExposed(d));
            auto *tree = child<QTreeWidget>(d, "tvFormu");
            QTreeWidgetItem *stock = itemOf(tree, QStringLiteral("Lernmittelbestand"));
            QTreeWidgetItem *lists = itemOf(tree, QStringLiteral("Lernmittellisten"));
            const auto state = [&] {
                states << QStringLiteral("%1 %2 %3")
                              .arg(stock->isExpanded() ? QStringLiteral("offen") : QStringLiteral("zu"),
                                   lists->isExpanded() ? QStringLiteral("offen") : QStringLiteral("zu"),
                                   tree->currentItem() ? tree->currentItem()->text(0) : QString());
            };
            state();
            doubleClickOn(tree, stock);
            state();
            doubleClickOn(tree, stock);
            state();
            doubleClickOn(tree, stock);
            state();
            clickOn(tree, lists);
            state();
            doubleClickOn(tree, itemOf(tree, QStringLiteral("Lernmittelliste")));
            state();
            QVERIFY(d->isVisible());
            QTest::mouseClick(child<QPushButton>(d, "btnClose"), Qt::LeftButton);
        });
        action(QStringLiteral("acPrint"))->trigger();
        QCOMPARE(dialogs.count(), 1);
        QCOMPARE(states, (QStringList{QStringLiteral("zu zu Schülerliste Teilnehmer an Ausleihe"),
                                      QStringLiteral("offen zu Lernmittelbestand"),
                                      QStringLiteral("zu zu Lernmittelbestand"),
                                      QStringLiteral("offen zu Lernmittelbestand"),
                                      QStringLiteral("offen offen Lernmittellisten"),
                                      QStringLiteral("offen offen Lernmittelliste")}));
    }
};

QTEST_MAIN(TestOfficeWindows)
#include "tst_officewindows.moc"
