#pragma once
// A synchronous recording stand-in for the user prompts (domain/prompts.h): it registers itself
// while it lives, keeps every message, box and question the domain shows in order, and answers
// the questions from a queue the test fills beforehand. A question without a queued answer gets
// its cancel answer (and is recorded like any other); an answer still queued when the object
// ends fails the test, so a dialog flow that differs from the expected one never passes.

#include "domain/prompts.h"

#include <QtCore/QList>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtCore/QVariant>

#include <deque>

namespace kxtest {

// One thing the domain showed or asked.
struct Shown
{
    QString heading; // task messages and questions: the bold instruction; boxes: the title given;
                     // file and folder dialogs: their title
    QString text;    // the content (rich text), the box's text, the dialog's start file or folder
    QString kind;    // messages "I", "W", "E"; questions "Q" (Choice), "M" (MultiChoice);
                     // "box", "yesno", "password", "dbpassword", "file", "folder"
    QString detail;  // the detail line of a message; the filter of a file dialog
    QString sound;   // the sound asked for ("" the default beep)
};

class RecordingPrompts : public IUserPrompts
{
public:
    RecordingPrompts();
    ~RecordingPrompts() override;
    RecordingPrompts(const RecordingPrompts &) = delete;
    RecordingPrompts &operator=(const RecordingPrompts &) = delete;

    // ---- answers, used in order by the next questions
    RecordingPrompts &choose(int position); // Choice (1 action, 2 cancel) and MultiChoice
    RecordingPrompts &yes(bool answer = true);
    RecordingPrompts &type(const QString &text); // Password, DBPassword, SaveFileName, FolderName
    // "Abbrechen" of the wait window counts as pressed after that many WaitText calls since
    // the window was last shown (-1: never).
    void cancelWaitAfter(int texts) { m_cancelAfter = texts; }
    // Forgets the answers not used yet.
    void clearAnswers() { m_answers.clear(); }

    // ---- what was shown
    const QList<Shown> &shown() const { return m_shown; }
    QStringList headings() const;
    QStringList kinds() const;
    // The texts of the entries of one kind ("box", "E", ...), in order.
    QStringList texts(const QString &kind) const;
    // The first entry with that heading, or nullptr.
    const Shown *find(const QString &heading) const;
    // Every wait text in order (WaitShow and WaitText; a repeated text counts once).
    const QStringList &waitTexts() const { return m_waitTexts; }
    bool waitVisible() const { return m_waitVisible; }
    QList<int> progress() const { return m_progress; } // "done" of every WaitProgress
    int beeps() const { return m_beeps; }
    const QStringList &sounds() const { return m_sounds; }
    int busy() const { return m_busy; }
    int pendingAnswers() const { return int(m_answers.size()); }
    void clear();
    QString dump() const; // for failure output

    // ---- IUserPrompts
    void Message(const QString &heading, const QString &text, const QString &kind, const QString &sound,
                 const QString &detail) override;
    int Choice(const QString &heading, const QString &text, const QString &action, const QString &cancel,
               const QString &sound) override;
    int MultiChoice(const QString &heading, const QString &text, const QString &buttons,
                    const QString &sound) override;
    void Box(const QString &text, TQVBoxIcon icon, const QString &title) override;
    bool AskYesNo(const QString &text, TQVBoxIcon icon, const QString &title) override;
    void WaitShow(const QString &text, bool cancellable) override;
    void WaitText(const QString &text) override;
    void WaitProgress(int done, int total) override;
    bool WaitCancelled() override;
    void WaitHide() override;
    std::optional<QString> WaitShownText() override;
    void WaitPaint() override {}
    void BusyBegin() override { ++m_busy; }
    void BusyEnd() override { --m_busy; }
    QString SaveFileName(const QString &title, const QString &startFile, const QString &filter,
                         const QString &defaultSuffix) override;
    QString FolderName(const QString &title, const QString &startFolder) override;
    void Sound(const QString &name) override { m_sounds << name; }
    void Beep() override { ++m_beeps; }
    QString Password(const QString &title, const QString &text) override;
    QString DBPassword(const QString &databaseName) override;

private:
    QVariant take(QMetaType::Type type, const QVariant &cancel);
    void waitText(const QString &text);

    IUserPrompts *m_previous = nullptr;
    std::deque<QVariant> m_answers;
    QList<Shown> m_shown;
    QStringList m_waitTexts;
    QString m_waitShown; // the text of the shown window
    QList<int> m_progress;
    QStringList m_sounds;
    bool m_waitVisible = false;
    bool m_waitCancellable = false;
    int m_textsSinceShow = 0;
    int m_cancelAfter = -1;
    int m_beeps = 0;
    int m_busy = 0;
};

} // namespace kxtest
