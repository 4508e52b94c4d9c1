#include "app/appmain.h"

#include <QtWidgets/QApplication>
#include <QtWidgets/QMainWindow>

int KornalisMain(int argc, char **argv)
{
    QApplication app(argc, argv);
    QMainWindow w;
    w.setWindowTitle(QStringLiteral("QVS Kornalis"));
    w.show();
    return app.exec();
}
