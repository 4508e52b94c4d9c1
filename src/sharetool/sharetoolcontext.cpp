/*
 * Starts the share tool in a fixed order and takes it down in reverse. Start creates the prompt
 * scope and the program environment, runs its startup, then claims the single running instance,
 * reads the command line and shows the main window. Each early return yields an outcome that
 * ShareToolMain maps to an exit code.
 */
#include "sharetool/sharetoolcontext.h"

#include "base/germanlanguage.h"
#include "ui/qvmessages.h"
#include "ui/taskprompts.h"
#include "domain/qvprog.h"
#include "base/version.h"
#include "sharetool/fmain.h"
#include "sharetool/shareinstance.h"
#include "sharetool/sharesettings.h"

#include <QtGui/QIcon>
#include <QtWidgets/QApplication>

namespace kx::sharetool {

TQVShareToolContext::TQVShareToolContext(const QStringList &arguments, const QString &programFile)
    : m_arguments(arguments), m_programFile(programFile)
{
}

// Members are released in the reverse order of Start's creation steps. ProgEnv is deleted only
// when this context created it.
TQVShareToolContext::~TQVShareToolContext()
{
    m_main.reset(); // stops the server
    m_instance.reset();
    if (m_globals) {
        delete ProgEnv;
        ProgEnv = nullptr;
    }
    m_prompts.reset();
}

TQVShareOutcome TQVShareToolContext::Start()
{
    m_prompts = std::make_unique<TQVTaskPromptsScope>();
    SetSoundEnabled(true);
    ProgEnv = new TQVProg(m_programFile);
    // The flag is set immediately after creation, so the destructor frees the environment even
    // when Startup fails and Start returns early.
    m_globals = true;
    if (!ProgEnv->Startup())
        return TQVShareOutcome::PasswordRefused;

    // The instance is claimed before the command line is checked, so a second copy reports
    // "already running" even when started without a folder.
    m_instance = std::make_unique<TQVSingleInstance>(ShareInstanceName());
    if (!m_instance->tryAcquire()) {
        ShowTaskMessage(nullptr, AlreadyRunningTitle(), AlreadyRunningText(), QStringLiteral("I"));
        return TQVShareOutcome::AlreadyRunning;
    }
    const TQVShareArguments arguments = TQVShareArguments::fromCommandLine(m_arguments);
    if (!arguments.folderExists()) {
        ShowTaskMessage(nullptr, HintTitle(), NoFolderText(), QStringLiteral("I"));
        return TQVShareOutcome::NoFolder;
    }
    m_main = std::make_unique<TfrmMain>(arguments);
    m_main->show();
    return TQVShareOutcome::Running;
}

int ShareToolMain(int argc, char **argv)
{
    QApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral(KX_COMPANY_NAME));
    QCoreApplication::setApplicationName(QStringLiteral("KOXANetzwerkfreigabe"));
    QGuiApplication::setApplicationDisplayName(QStringLiteral("QVS Kornalis Netzwerkfreigabe"));
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/images/kornalis.svg")));
    InstallGermanLanguage(app);

    // The context is destroyed before the QApplication, because locals are destroyed in reverse
    // order, so the window and server end while the application object still exists.
    TQVShareToolContext context(app.arguments());
    // Running returns the event loop's result; AlreadyRunning and NoFolder exit with 0, and
    // PasswordRefused falls through to 1.
    switch (context.Start()) {
    case TQVShareOutcome::Running:
        return app.exec();
    case TQVShareOutcome::AlreadyRunning:
    case TQVShareOutcome::NoFolder:
        return 0;
    case TQVShareOutcome::PasswordRefused:
        break;
    }
    return 1;
}

} // namespace kx::sharetool
