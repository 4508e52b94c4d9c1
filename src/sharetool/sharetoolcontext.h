#pragma once
// Start-up and end of the network-share tool KOXANetzwerkfreigabe. As in the main program, the
// program environment comes first (version data, portable check, program password); then
// the one running copy per user session, the command line (the school database's folder and
// name) and the window.

#include <QtCore/QStringList>

#include <memory>

class TQVTaskPromptsScope;

namespace kx::sharetool {

class TfrmMain;
class TQVSingleInstance;

enum class TQVShareOutcome
{
    Running,         // the window is shown; run the event loop
    PasswordRefused, // the program password was wrong or not given
    AlreadyRunning,  // another copy runs: "Das Programm läuft bereits."
    NoFolder,        // no or no existing folder on the command line: the hint
};

class TQVShareToolContext
{
public:
    // arguments as QCoreApplication::arguments() gives them; programFile: see TQVProg.
    explicit TQVShareToolContext(const QStringList &arguments, const QString &programFile = QString());
    ~TQVShareToolContext(); // ends a running server, frees the window and the environment
    TQVShareToolContext(const TQVShareToolContext &) = delete;
    TQVShareToolContext &operator=(const TQVShareToolContext &) = delete;

    TQVShareOutcome Start();
    TfrmMain *MainWindow() const { return m_main.get(); }

private:
    QStringList m_arguments;
    QString m_programFile;
    bool m_globals = false;
    std::unique_ptr<TQVTaskPromptsScope> m_prompts; // the domain's messages and questions
    std::unique_ptr<TQVSingleInstance> m_instance;
    std::unique_ptr<TfrmMain> m_main;
};

// The tool's main(): application object, German language, the context, the event loop.
int ShareToolMain(int argc, char **argv);

} // namespace kx::sharetool
