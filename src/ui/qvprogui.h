#pragma once
// The program environment's commands that need the desktop: the about box, the maker's web
// pages, the desktop icon, and the placement of a window.

#include <QtCore/QString>

class QWidget;

// The about box, headed by title (empty: the program name).
void ShowProgInfo(const QString &title);
// Asks whether to look for news on the maker's web site, and opens it.
void UpdatesInternet();
// Opens a web address in the browser (OpenWithDesktop, ui/qvfiledesktop.h). A page the desktop
// does not open is not reported; a missing opener ("xdg-open" not installed) is.
void StartURL(const QString &url);
// Creates the program's desktop icon and reports how that went. True when it was created.
bool CreateDesktopIcon();

// Window placement of a form, kept in the user settings as value form->objectName() below the
// group `key` ("Ansicht"); nothing in a portable installation.
void SaveWindowPlacement(QWidget *form, const QString &key);
void LoadWindowPlacement(QWidget *form, const QString &key);
