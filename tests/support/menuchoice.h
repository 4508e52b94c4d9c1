#pragma once
// Chooses an entry of the next popup menu that is shown, as the user does: once the menu is
// up, its entry becomes the active one and Return is pressed. The choice is made from the
// menu's own event loop when the menu's show event has arrived, never after a guessed time. An
// entry that is missing or disabled fails the test and closes the menu (a user could not choose
// it either). Header-only so that every test folder can use it.

#include <QtCore/QEvent>
#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtTest/QTest>
#include <QtGui/QAction>
#include <QtWidgets/QApplication>
#include <QtWidgets/QMenu>

namespace kxtest {

class NextMenuChoice : public QObject
{
public:
    explicit NextMenuChoice(const QString &entry) : m_entry(entry) { qApp->installEventFilter(this); }
    ~NextMenuChoice() override { qApp->removeEventFilter(this); }
    NextMenuChoice(const NextMenuChoice &) = delete;
    NextMenuChoice &operator=(const NextMenuChoice &) = delete;

    // Whether a menu was shown and its entry chosen.
    bool chosen() const { return m_chosen; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() != QEvent::Show || m_menu)
            return false;
        auto *menu = qobject_cast<QMenu *>(watched);
        if (!menu)
            return false;
        m_menu = menu;
        // The menu is shown before its event loop runs (QMenu::exec): a choice made now would
        // end that loop before it starts. Queued, it arrives inside the loop.
        QMetaObject::invokeMethod(this, [this] { choose(); }, Qt::QueuedConnection);
        return false;
    }

private:
    void choose()
    {
        QMenu *menu = m_menu;
        if (!menu || !menu->isVisible()) {
            QFAIL("the menu closed before its entry was chosen");
            return;
        }
        for (QAction *a : menu->actions()) {
            if (a->text() != m_entry)
                continue;
            if (!a->isEnabled()) {
                menu->close();
                QFAIL(qPrintable(QStringLiteral("menu entry disabled: ") + m_entry));
                return;
            }
            menu->setActiveAction(a);
            m_chosen = true;
            QTest::keyClick(menu, Qt::Key_Return);
            return;
        }
        menu->close();
        QFAIL(qPrintable(QStringLiteral("no menu entry ") + m_entry));
    }

    QString m_entry;
    QPointer<QMenu> m_menu;
    bool m_chosen = false;
};

} // namespace kxtest
