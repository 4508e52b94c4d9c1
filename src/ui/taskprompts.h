#pragma once
// The user prompts of the program (domain/prompts.h) on its own windows: the task dialog, plain
// message boxes, the wait window, the file dialogs, the sounds and the password prompts. The
// application context registers them at start-up (TQVTaskPromptsScope) and takes them away at
// the end.

#include "domain/prompts.h"

class QWidget;

class TQVTaskPrompts : public IUserPrompts
{
public:
    TQVTaskPrompts() = default;
    ~TQVTaskPrompts() override;
    TQVTaskPrompts(const TQVTaskPrompts &) = delete;
    TQVTaskPrompts &operator=(const TQVTaskPrompts &) = delete;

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
    void WaitPaint() override;
    void BusyBegin() override;
    void BusyEnd() override;
    QString SaveFileName(const QString &title, const QString &startFile, const QString &filter,
                         const QString &defaultSuffix) override;
    QString FolderName(const QString &title, const QString &startFolder) override;
    void Sound(const QString &name) override;
    void Beep() override;
    QString Password(const QString &title, const QString &text) override;
    QString DBPassword(const QString &databaseName) override;

    // The window a prompt belongs to: the modal dialog the user works in, else the main window.
    static QWidget *Owner();
    // The message text with its detail line (small print, escaped) at the end.
    static QString WithDetail(const QString &text, const QString &detail);

private:
    int m_busy = 0;
};

// Registers the program's prompts for the length of a scope (the application context, tests of
// the user interface); the silent default comes back afterwards.
class TQVTaskPromptsScope
{
public:
    TQVTaskPromptsScope();
    ~TQVTaskPromptsScope();
    TQVTaskPromptsScope(const TQVTaskPromptsScope &) = delete;
    TQVTaskPromptsScope &operator=(const TQVTaskPromptsScope &) = delete;

private:
    TQVTaskPrompts m_prompts;
    IUserPrompts *m_previous = nullptr;
};
