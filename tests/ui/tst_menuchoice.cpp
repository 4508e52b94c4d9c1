// The test helper that chooses an entry of the next popup menu: it chooses once the menu is
// shown, however long the code takes to show it, and only what a user could choose.

#include "support/menuchoice.h"

#include <QtCore/QEventLoop>
#include <QtCore/QTimer>
#include <QtGui/QAction>
#include <QtTest/QTest>
#include <QtWidgets/QMenu>
#include <QtWidgets/QWidget>

class TestMenuChoice : public QObject
{
    Q_OBJECT

private slots:
    // The code builds its menu while the event loop goes on (it reads, it paints a wait window):
    // a choice made after a guessed time found no menu. Here the menu comes only after several
    // turns of the event loop and a timer of its own.
    void theEntryIsChosenWhenTheMenuIsShownLate()
    {
        QWidget owner;
        QString chosen;
        kxtest::NextMenuChoice choice(QStringLiteral("Zweiter Eintrag"));
        {
            // the code's own preparation, with the event loop running
            QEventLoop preparing;
            int turns = 0;
            QTimer tick;
            QObject::connect(&tick, &QTimer::timeout, &preparing, [&] {
                if (++turns == 20)
                    preparing.quit();
            });
            tick.start(10);
            preparing.exec();
        }
        QVERIFY(!choice.chosen());
        QMenu menu(&owner);
        for (const char *entry : {"Erster Eintrag", "Zweiter Eintrag", "Dritter Eintrag"}) {
            QAction *a = menu.addAction(QString::fromUtf8(entry));
            QObject::connect(a, &QAction::triggered, &menu, [&chosen, a] { chosen = a->text(); });
        }
        QAction *result = menu.exec(QPoint(10, 10));
        QVERIFY(choice.chosen());
        QVERIFY(result);
        QCOMPARE(result->text(), QStringLiteral("Zweiter Eintrag"));
        QCOMPARE(chosen, QStringLiteral("Zweiter Eintrag"));
    }

    // Only the next menu is answered: a second menu is left to its own choice.
    void onlyTheNextMenuIsAnswered()
    {
        kxtest::NextMenuChoice choice(QStringLiteral("A"));
        QMenu first;
        first.addAction(QStringLiteral("A"));
        QAction *a = first.exec(QPoint(10, 10));
        QVERIFY(a && a->text() == QStringLiteral("A"));
        QMenu second;
        QAction *b = second.addAction(QStringLiteral("A"));
        QTimer::singleShot(0, &second, [&second, b] {
            second.setActiveAction(b);
            second.close();
        });
        QCOMPARE(second.exec(QPoint(10, 10)), nullptr); // closed, not chosen by the helper
    }
};

QTEST_MAIN(TestMenuChoice)
#include "tst_menuchoice.moc"
