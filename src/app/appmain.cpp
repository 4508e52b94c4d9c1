/*
 * Sets up the Qt application, its organization and application names, window icon and German
 * language. It then lets the application context start, and turns the start outcome into the
 * process exit code. Only a start that leaves the program running enters the event loop.
 */
#include "app/appmain.h"

#include "app/online/pendingupdate.h"
#include "app/startup.h"

#include <QtGui/QIcon>
#include <QtWidgets/QApplication>

int KornalisMain(int argc, char **argv)
{
    QApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("Quorvel Software"));
    QCoreApplication::setApplicationName(QStringLiteral("QVS Kornalis"));
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/images/kornalis.svg")));
    InstallGermanLanguage(app);

    TQVAppContext context(app.arguments());
    // Only Running enters the event loop. A finished update exits with 0, and a refused password
    // falls through to the final return of 1.
    switch (context.Start()) {
    case TQVStartOutcome::Running: {
        const int result = app.exec();
        // a downloaded update is applied by the updater once this process has gone
        StartPendingUpdate(QCoreApplication::applicationPid());
        return result;
    }
    case TQVStartOutcome::UpdateFinished:
        return 0;
    case TQVStartOutcome::PasswordRefused:
        break;
    }
    return 1;
}
