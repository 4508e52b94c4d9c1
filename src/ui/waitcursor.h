#pragma once
// The hourglass cursor for the length of a scope (only where there is a screen; a program
// without a GUI application, such as a console tool or a guiless test, shows nothing).

#include <QtCore/QCoreApplication>
#include <QtGui/QCursor>
#include <QtGui/QGuiApplication>

class TQVWaitCursor
{
public:
    TQVWaitCursor()
    {
        if (qobject_cast<QGuiApplication *>(QCoreApplication::instance())) {
            QGuiApplication::setOverrideCursor(Qt::WaitCursor);
            m_set = true;
        }
    }
    ~TQVWaitCursor()
    {
        if (m_set)
            QGuiApplication::restoreOverrideCursor();
    }
    TQVWaitCursor(const TQVWaitCursor &) = delete;
    TQVWaitCursor &operator=(const TQVWaitCursor &) = delete;

private:
    bool m_set = false;
};
