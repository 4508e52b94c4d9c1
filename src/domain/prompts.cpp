/*
 * Keeps the one registered user-prompts object and a silent fallback; Prompts() hands out
 * whichever is in force, so domain code never checks for a user interface itself. SetUserPrompts
 * also routes the settings file's damage notices into the prompts.
 */
#include "domain/prompts.h"

#include "base/settingsfile.h"

#include <QtCore/QDebug>
#include <QtCore/QLoggingCategory>

IUserPrompts::~IUserPrompts() = default;

namespace {

Q_LOGGING_CATEGORY(lcPrompts, "kornalis.prompts")

// Without a user interface: messages go to the log, questions get their cancel answer.
class TQVSilentPrompts final : public IUserPrompts
{
public:
    void Message(const QString &heading, const QString &text, const QString &kind, const QString &,
                 const QString &detail) override
    {
        // The kind goes in brackets before the heading, e.g. "[W] heading | text".
        qCInfo(lcPrompts).noquote() << QString(u'[' + kind + u']') << heading << "|" << text << detail;
    }
    int Choice(const QString &heading, const QString &, const QString &, const QString &, const QString &) override
    {
        qCInfo(lcPrompts).noquote() << "[?]" << heading << "-> cancel";
        // 2 is the cancel answer of Choice.
        return 2;
    }
    int MultiChoice(const QString &heading, const QString &, const QString &, const QString &) override
    {
        qCInfo(lcPrompts).noquote() << "[?]" << heading << "-> none";
        // 0 matches no button, as button positions count from 1.
        return 0;
    }
    void Box(const QString &text, TQVBoxIcon, const QString &) override
    {
        qCInfo(lcPrompts).noquote() << "[box]" << text;
    }
    bool AskYesNo(const QString &text, TQVBoxIcon, const QString &) override
    {
        qCInfo(lcPrompts).noquote() << "[?]" << text << "-> no";
        // "Nein", the default answer of the box.
        return false;
    }
    void WaitShow(const QString &, bool) override {}
    void WaitText(const QString &) override {}
    void WaitProgress(int, int) override {}
    bool WaitCancelled() override { return false; }
    void WaitHide() override {}
    std::optional<QString> WaitShownText() override { return std::nullopt; }
    void WaitPaint() override {}
    void BusyBegin() override {}
    void BusyEnd() override {}
    QString SaveFileName(const QString &, const QString &, const QString &, const QString &) override
    {
        return QString();
    }
    QString FolderName(const QString &, const QString &) override { return QString(); }
    void Sound(const QString &) override {}
    void Beep() override {}
    QString Password(const QString &, const QString &) override { return QString(); }
    QString DBPassword(const QString &) override { return QString(); }
};

// Used whenever nothing is registered; it holds no state, so one instance serves every caller.
TQVSilentPrompts g_silent;
IUserPrompts *g_prompts = nullptr;

} // namespace

IUserPrompts &Prompts()
{
    // Looked up on every call, so a registration or removal takes effect at the next prompt.
    return g_prompts ? *g_prompts : g_silent;
}

void SetUserPrompts(IUserPrompts *prompts)
{
    g_prompts = prompts;
    // a settings file found damaged below the domain is told through the prompts as well
    SetSettingsNotice([](const QString &heading, const QString &text) {
        // Escaped because Message takes rich text while the notice text is plain.
        Prompts().Message(heading, text.toHtmlEscaped(), QStringLiteral("W"));
    });
}

IUserPrompts *RegisteredUserPrompts()
{
    return g_prompts;
}
