#pragma once
// Answers the modal dialogs that open during a test, one step per dialog, from a timer, and
// keeps what each dialog showed. Of the scripts alive at one time only the newest answers: a
// script made for a later part of a test (or inside a step of another) takes every dialog while
// it lives, and the older one goes on when it is gone; two scripts never race for a dialog. A dialog the test did not expect, and a dialog that is still
// open a few seconds after its step, fail the test (and are closed, so that the test ends);
// nothing is ever pressed on the test's behalf. Every dialog is painted whole before its step,
// as the user would see it. Header-only so that every test folder can use it.

#include <QtCore/QPointer>
#include <QtCore/QScopeGuard>
#include <QtCore/QTimer>
#include <QtTest/QTest>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QApplication>
#include <QtWidgets/QDialog>
#include <QtWidgets/QFileDialog>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>

#include <deque>
#include <functional>
#include <vector>

namespace kxtest {

// Chooses a file or folder in Qt's own file dialog as a user does: types the whole path into
// the dialog's name field and confirms. QFileDialog::selectFile alone does not do it: it leaves
// the name field as it is while that field has the focus, so the dialog's own suggestion was
// taken whenever the window had been activated before the step ran. The confirmation runs in
// the step itself, so the window under the file dialog finishes its work before the script
// looks at the next dialog.
inline void ChooseInFileDialog(QWidget *dialog, const QString &path)
{
    auto *fd = qobject_cast<QFileDialog *>(dialog);
    QVERIFY2(fd, "no file dialog");
    auto *name = fd->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
    QVERIFY2(name, "the file dialog has no name field");
    name->setText(path);
    static_cast<QDialog *>(fd)->accept(); // QFileDialog::accept, as its button does
}

// Runs what the code under test has queued so far (posted events, timers already due). The
// program's commands open their dialogs while they run, where a living script takes them (and
// fails on one it did not expect); what a command queued for later runs here, with the script
// still watching. A check that no dialog opened follows this, never a guessed wait.
inline void RunQueuedWork()
{
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
}

class DialogScript
{
public:
    using Step = std::function<void(QWidget *dialog)>;

    DialogScript(const DialogScript &) = delete;
    DialogScript &operator=(const DialogScript &) = delete;
    ~DialogScript() { std::erase(living(), this); }

    DialogScript()
    {
        living().push_back(this);
        m_timer.setInterval(10);
        QObject::connect(&m_timer, &QTimer::timeout, &m_timer, [this]() { tick(); });
        m_timer.start();
    }

    // Types the text into the dialog's (first) line edit, then confirms.
    DialogScript &answer(const QString &text)
    {
        m_steps.push_back([text](QWidget *w) {
            if (auto *edit = w->findChild<QLineEdit *>())
                edit->setText(text);
            confirm(w);
        });
        return *this;
    }
    // Presses the button with that caption ("&" ignored).
    DialogScript &press(const QString &caption)
    {
        m_steps.push_back([caption](QWidget *w) {
            if (!clickButton(w, caption))
                closeDialog(w);
        });
        return *this;
    }

    // Runs a step of the test's own on the dialog (it must end the dialog).
    DialogScript &then(Step step)
    {
        m_steps.push_back(std::move(step));
        return *this;
    }

    // While the returned guard lives, the dialog is at work in the test's own code: the code
    // opens dialogs of its own, or its work shows a wait window (which lets this timer run), so
    // the dialog is active again between them without asking anything new.
    [[nodiscard]] auto working(QWidget *dialog)
    {
        m_working << dialog;
        return qScopeGuard([this, p = QPointer<QWidget>(dialog)] { m_working.removeAll(p); });
    }

    // The dialogs handled so far, and the visible texts (window title and labels) of each.
    int count() const { return int(m_texts.size()); }
    const QStringList &texts() const { return m_texts; }
    QString text(int i) const { return i < m_texts.size() ? m_texts.at(i) : QString(); }
    // The visible texts of one dialog: its window title, then each label's text.
    QStringList lines(int i) const { return i < m_lines.size() ? m_lines.at(i) : QStringList(); }
    // The position of the first dialog that showed exactly this title or label text, or -1.
    int find(const QString &line) const
    {
        for (int i = 0; i < m_lines.size(); ++i) {
            if (m_lines.at(i).contains(line))
                return i;
        }
        return -1;
    }

private:
    static bool clickButton(QWidget *w, const QString &caption)
    {
        const auto buttons = w->findChildren<QAbstractButton *>();
        for (QAbstractButton *b : buttons) {
            QString t = b->text();
            t.remove(u'&');
            if (b->isVisible() && t.trimmed() == caption.trimmed()) {
                b->click();
                return true;
            }
        }
        return false;
    }
    static void confirm(QWidget *w)
    {
        for (const QString &c : {QStringLiteral("OK"), QStringLiteral("Weiter")}) {
            if (clickButton(w, c))
                return;
        }
        if (auto *d = qobject_cast<QDialog *>(w))
            d->accept();
    }
    static void closeDialog(QWidget *w)
    {
        if (auto *d = qobject_cast<QDialog *>(w))
            d->reject();
        else
            w->close();
    }
    static QStringList visibleLines(QWidget *w)
    {
        QStringList parts{w->windowTitle()};
        const auto labels = w->findChildren<QLabel *>();
        for (QLabel *l : labels) {
            if (!l->text().isEmpty())
                parts << l->text();
        }
        return parts;
    }
    static QString visibleTexts(QWidget *w) { return visibleLines(w).join(u'\n'); }
    static void fail(const char *why, QWidget *w)
    {
        const QByteArray text = QStringLiteral("Dialog %1: %2")
                                    .arg(QString::fromLatin1(why), visibleTexts(w).replace(u'\n', u'|'))
                                    .toUtf8();
        QTest::qFail(text.constData(), __FILE__, __LINE__);
    }
    // The scripts alive, oldest first (tests run on the main thread only).
    static std::vector<DialogScript *> &living()
    {
        static std::vector<DialogScript *> scripts;
        return scripts;
    }
    void tick()
    {
        if (living().back() != this) {
            m_stuckTicks = 0; // the newer script answers; this one looks again when it is gone
            return;
        }
        // While the wait window "Bitte warten!" is up the program works: the dialog under it
        // waits for the program, not for the user (e.g. the window a report is started from
        // while the next dialog is being prepared). The wait window itself is modal while it
        // offers "Abbrechen", but it is no dialog to answer either.
        const auto tops = QApplication::topLevelWidgets();
        for (QWidget *top : tops) {
            if (top->isVisible() && top->inherits("TfrmQVWaitInfo"))
                return;
        }
        QWidget *w = QApplication::activeModalWidget();
        if (!w || !w->isVisible()) {
            m_last = nullptr; // the same dialog object may be shown again later
            return;
        }
        if (w == m_last) {
            // A dialog that ignored its answer (e.g. a question that cannot be cancelled):
            // the flow is not the one the test expects.
            if (++m_stuckTicks > 300) {
                m_stuckTicks = 0;
                fail("still open after its step", w);
                closeDialog(w);
            }
            return;
        }
        // A dialog whose step is still at work in the test's own code (see working())
        if (m_working.contains(w))
            return;
        m_stuckTicks = 0;
        m_last = w;
        // the same dialog object may be run again at once (without an idle tick between)
        if (auto *d = qobject_cast<QDialog *>(w))
            QObject::connect(
                d, &QDialog::finished, &m_timer, [this] { m_last = nullptr; }, Qt::SingleShotConnection);
        // The dialog as the user meets it: painted, whole, before anything is done with it (the
        // offscreen platform may not have painted it yet), so that a fault of its painting shows
        // in every test that opens it.
        w->grab();
        m_lines << visibleLines(w);
        m_texts << m_lines.last().join(u'\n');
        if (m_steps.empty()) {
            fail("not expected", w);
            closeDialog(w);
            return;
        }
        Step step = m_steps.front();
        m_steps.pop_front();
        step(w);
    }

    QTimer m_timer;
    QPointer<QWidget> m_last;
    QList<QPointer<QWidget>> m_working; // dialogs whose steps are at work
    int m_stuckTicks = 0;
    std::deque<Step> m_steps;
    QStringList m_texts;
    QList<QStringList> m_lines;
};

} // namespace kxtest
