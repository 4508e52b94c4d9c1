/*
 * Runs a Qt application that shows one titled, empty main window and returns the event loop's exit
 * code.
 */
#include "sharetool/sharetoolmain.h"

#include <QtWidgets/QApplication>
#include <QtWidgets/QMainWindow>

int ShareToolMain(int argc, char **argv)
{
    QApplication app(argc, argv);
    QMainWindow w;
    w.setWindowTitle(QStringLiteral("QVS Kornalis Netzwerkfreigabe"));
    w.show();
    return app.exec();
}
