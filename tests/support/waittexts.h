#pragma once
// Records the texts the wait window "Bitte warten!" shows while it lives, in order (a text is
// kept once per showing: repeated paints of the same text are one entry). Header-only so that
// every test folder can use it; the window paints itself when it is shown or its text changes.

#include "ui/fQVWaitInfo.h"

#include <QtCore/QEvent>
#include <QtCore/QObject>
#include <QtCore/QStringList>
#include <QtWidgets/QApplication>

namespace kxtest {

class WaitTexts : public QObject
{
public:
    WaitTexts() { qApp->installEventFilter(this); }
    ~WaitTexts() override { qApp->removeEventFilter(this); }

    const QStringList &texts() const { return m_texts; }
    void clear()
    {
        m_texts.clear();
        m_last = nullptr;
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint || event->type() == QEvent::Show) {
            if (auto *w = qobject_cast<TfrmQVWaitInfo *>(watched)) {
                if (w != m_last || m_texts.isEmpty() || m_texts.last() != w->text())
                    m_texts << w->text();
                m_last = w;
            }
        } else if (event->type() == QEvent::Hide && watched == m_last) {
            m_last = nullptr;
        }
        return false;
    }

private:
    QStringList m_texts;
    QObject *m_last = nullptr;
};

} // namespace kxtest
