#pragma once
// Start-up and end of the main program. The application context creates the program's global
// objects after the application object, in a fixed order, runs the start-up steps and frees
// everything in the reverse order.

#include "base/germanlanguage.h"

#include <QtCore/QStringList>

#include <functional>
#include <memory>

class QCoreApplication;
class TfrmMain;
class TQVTaskPromptsScope;
class TQVSplashFRM;

enum class TQVStartOutcome
{
    Running,         // the main window is shown; run the event loop
    PasswordRefused, // the program password was wrong or not given: end
    UpdateFinished,  // started only to finish an update: end
};

class TQVAppContext
{
public:
    // programFile: see TQVProg (empty: the running program, or KX_PROG_DIR).
    explicit TQVAppContext(const QStringList &arguments, const QString &programFile = QString());
    ~TQVAppContext();
    TQVAppContext(const TQVAppContext &) = delete;
    TQVAppContext &operator=(const TQVAppContext &) = delete;

    // Replaces the administrator check of the operating system (tests).
    std::function<bool()> AdminCheck;

    // Creates the global objects, then runs the main block up to the shown main window.
    TQVStartOutcome Start();

    TfrmMain *MainWindow() const { return m_main.get(); }

private:
    // False when the program password was refused.
    bool CreateGlobals();
    void FreeGlobals();

    QStringList m_arguments;
    QString m_programFile;
    bool m_globalsCreated = false;
    std::unique_ptr<TQVTaskPromptsScope> m_prompts;
    std::unique_ptr<TfrmMain> m_main;
};
