// kornalis-update <staging folder> <process id of the program>
//
// Started by the program from its own folder when it ends with a downloaded update; applies the
// update to the installation it lies in and starts the program again.

#include "updater/updaterrun.h"

#include <QtWidgets/QApplication>
#include <QtWidgets/QMessageBox>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 3)
        return 2;
    bool ok = false;
    const qint64 pid = args.at(2).toLongLong(&ok);
    if (!ok)
        return 2;
    const QString appDir = QCoreApplication::applicationDirPath();
    const TQVUpdaterOutcome outcome = RunUpdater(args.at(1), pid, appDir);
    if (!outcome.applied) {
        QMessageBox::critical(nullptr, QStringLiteral("Programmupdate"),
                              QStringLiteral("Das Programmupdate konnte nicht installiert werden.\n\n") + outcome.error +
                                  QStringLiteral("\n\nDas Programm wurde nicht verändert."));
    }
    // a program that is still running is not started a second time
    if (outcome.programEnded)
        RestartProgram(appDir, outcome.applied);
    return outcome.applied ? 0 : 1;
}
