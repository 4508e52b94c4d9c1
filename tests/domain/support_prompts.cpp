/*
 * Implements the recording prompts. The constructor remembers the prompts registered before it and
 * registers itself, and the destructor puts those back. Each message, box, dialog and question
 * adds one Shown entry to m_shown, in call order. Questions take their answers from the front of
 * m_answers through take(). The wait-window calls track whether the window is visible, whether it
 * can be cancelled and how many texts came since it was shown; WaitCancelled compares that count
 * with the threshold set by cancelWaitAfter.
 */
#include "support_prompts.h"

#include <QtTest/QTest>

namespace kxtest {

// m_previous is read before SetUserPrompts(this), so it holds whatever was registered until now,
// which may be another RecordingPrompts.
RecordingPrompts::RecordingPrompts() : m_previous(RegisteredUserPrompts())
{
    SetUserPrompts(this);
}

RecordingPrompts::~RecordingPrompts()
{
    // Restores the previous prompts only while this object is still the registered one, so a
    // registration made after it is not overwritten.
    if (RegisteredUserPrompts() == this)
        SetUserPrompts(m_previous);
    if (!m_answers.empty()) {
        const QByteArray why = QStringLiteral("%1 queued answer(s) were never asked for; shown:\n%2")
                                   .arg(m_answers.size())
                                   .arg(dump())
                                   .toUtf8();
        // The test fails even if every check passed, because a queued answer that was never used
        // means the dialogs ran differently than expected.
        QTest::qFail(why.constData(), __FILE__, __LINE__);
    }
}

RecordingPrompts &RecordingPrompts::choose(int position)
{
    // Answers are matched by type: int for Choice and MultiChoice, bool for AskYesNo, QString for
    // the text dialogs.
    m_answers.push_back(QVariant(position));
    return *this;
}

RecordingPrompts &RecordingPrompts::yes(bool answer)
{
    m_answers.push_back(QVariant(answer));
    return *this;
}

RecordingPrompts &RecordingPrompts::type(const QString &text)
{
    m_answers.push_back(QVariant(text));
    return *this;
}

QStringList RecordingPrompts::headings() const
{
    QStringList out;
    for (const Shown &s : m_shown)
        out << s.heading;
    return out;
}

QStringList RecordingPrompts::kinds() const
{
    QStringList out;
    for (const Shown &s : m_shown)
        out << s.kind;
    return out;
}

QStringList RecordingPrompts::texts(const QString &kind) const
{
    QStringList out;
    for (const Shown &s : m_shown) {
        if (s.kind == kind)
            out << s.text;
    }
    return out;
}

const Shown *RecordingPrompts::find(const QString &heading) const
{
    for (const Shown &s : m_shown) {
        if (s.heading == heading)
            return &s;
    }
    return nullptr;
}

void RecordingPrompts::clear()
{
    m_shown.clear();
    m_waitTexts.clear();
    m_progress.clear();
    m_sounds.clear();
    m_beeps = 0;
}

QString RecordingPrompts::dump() const
{
    QStringList out;
    for (const Shown &s : m_shown)
        out << QStringLiteral("[%1] %2 | %3 | %4").arg(s.kind, s.heading, s.text, s.detail);
    return out.join(u'\n');
}

// The next queued answer when it has the type the question needs; otherwise the question's
// cancel answer (an answer of another type stays queued, and fails the test at the end).
QVariant RecordingPrompts::take(QMetaType::Type type, const QVariant &cancel)
{
    // Example: with the queue [true], a Choice gets 2 (cancel) and true stays at the front. Every
    // later question of another type is then cancelled too, until an AskYesNo uses it.
    if (m_answers.empty() || m_answers.front().typeId() != type)
        return cancel;
    const QVariant a = m_answers.front();
    m_answers.pop_front();
    return a;
}

void RecordingPrompts::Message(const QString &heading, const QString &text, const QString &kind,
                               const QString &sound, const QString &detail)
{
    m_waitVisible = false; // a message closes the wait window first
    m_shown << Shown{heading, text, kind, detail, sound};
}

int RecordingPrompts::Choice(const QString &heading, const QString &text, const QString &, const QString &,
                             const QString &sound)
{
    m_waitVisible = false;
    m_shown << Shown{heading, text, QStringLiteral("Q"), QString(), sound};
    // The cancel answers are 2 for Choice, 0 for MultiChoice, false for AskYesNo and an empty
    // string for the text dialogs.
    return take(QMetaType::Int, 2).toInt();
}

int RecordingPrompts::MultiChoice(const QString &heading, const QString &text, const QString &,
                                  const QString &sound)
{
    m_waitVisible = false;
    m_shown << Shown{heading, text, QStringLiteral("M"), QString(), sound};
    return take(QMetaType::Int, 0).toInt();
}

void RecordingPrompts::Box(const QString &text, TQVBoxIcon, const QString &title)
{
    m_waitVisible = false;
    m_shown << Shown{title, text, QStringLiteral("box"), QString(), QString()};
}

bool RecordingPrompts::AskYesNo(const QString &text, TQVBoxIcon, const QString &title)
{
    m_waitVisible = false;
    m_shown << Shown{title, text, QStringLiteral("yesno"), QString(), QString()};
    return take(QMetaType::Bool, false).toBool();
}

void RecordingPrompts::waitText(const QString &text)
{
    m_waitShown = text;
    // Only a text equal to the one just before is dropped: "A", "A", "B", "A" gives A, B, A.
    if (m_waitTexts.isEmpty() || m_waitTexts.last() != text)
        m_waitTexts << text;
}

void RecordingPrompts::WaitShow(const QString &text, bool cancellable)
{
    // The count restarts only when the window was hidden or its cancellability changed. A second
    // WaitShow on a visible window with the same setting keeps counting.
    if (!m_waitVisible || cancellable != m_waitCancellable)
        m_textsSinceShow = 0;
    m_waitVisible = true;
    m_waitCancellable = cancellable;
    waitText(text);
}

void RecordingPrompts::WaitText(const QString &text)
{
    // While no window is shown, the text is neither counted nor recorded in waitTexts.
    if (!m_waitVisible)
        return;
    ++m_textsSinceShow;
    waitText(text);
}

void RecordingPrompts::WaitProgress(int done, int)
{
    if (m_waitVisible)
        m_progress << done;
}

bool RecordingPrompts::WaitCancelled()
{
    // Example: after cancelWaitAfter(2), WaitShow(text, true) and two WaitText calls, the count is
    // 2 and this returns true. With 0 it returns true right after the show. With -1 it never does.
    return m_waitVisible && m_waitCancellable && m_cancelAfter >= 0 && m_textsSinceShow >= m_cancelAfter;
}

void RecordingPrompts::WaitHide()
{
    m_waitVisible = false;
}

std::optional<QString> RecordingPrompts::WaitShownText()
{
    // m_waitShown keeps the last text after the window is hidden, so the visibility check decides
    // the answer.
    if (!m_waitVisible)
        return std::nullopt;
    return m_waitShown;
}

QString RecordingPrompts::SaveFileName(const QString &title, const QString &startFile, const QString &filter,
                                       const QString &)
{
    // The file and folder dialogs leave the wait window's state as it is, unlike the messages and
    // questions. The filter is kept in detail.
    m_shown << Shown{title, startFile, QStringLiteral("file"), filter, QString()};
    return take(QMetaType::QString, QString()).toString();
}

QString RecordingPrompts::FolderName(const QString &title, const QString &startFolder)
{
    m_shown << Shown{title, startFolder, QStringLiteral("folder"), QString(), QString()};
    return take(QMetaType::QString, QString()).toString();
}

QString RecordingPrompts::Password(const QString &title, const QString &text)
{
    m_shown << Shown{title, text, QStringLiteral("password"), QString(), QString()};
    return take(QMetaType::QString, QString()).toString();
}

QString RecordingPrompts::DBPassword(const QString &databaseName)
{
    // The database name goes into heading, and the text stays empty.
    m_shown << Shown{databaseName, QString(), QStringLiteral("dbpassword"), QString(), QString()};
    return take(QMetaType::QString, QString()).toString();
}

} // namespace kxtest
