/*
 * Carries out the program's desktop commands by joining the global ProgEnv with the message,
 * desktop and settings helpers. The about box and the web page go through ShowAboutBox,
 * AskTaskChoice and OpenWithDesktop. The desktop icon goes through CreateShortcut, and its outcome
 * is reported here. A window's geometry is stored as bytes in the user settings and, when loaded,
 * pulled back into the visible screen area by ClampWindowPlacement. The icon and placement
 * routines do nothing while ProgEnv is null.
 */
#include "ui/qvprogui.h"

#include "base/settingsfile.h"
#include "base/version.h"
#include "domain/qvprog.h"
#include "ui/qvfiledesktop.h"
#include "ui/qvmessages.h"

#include <QtCore/QSettings>
#include <QtCore/QUrl>
#include <QtGui/QGuiApplication>
#include <QtGui/QScreen>
#include <QtWidgets/QWidget>

void ShowProgInfo(const QString &title)
{
    // With an empty title and no ProgEnv the empty title is passed on unchanged.
    ShowAboutBox(title.isEmpty() && ProgEnv ? ProgEnv->PName : title);
}

void UpdatesInternet()
{
    const QString site = QStringLiteral(KX_WEB_SITE);
    const int r =
        AskTaskChoice(nullptr, QStringLiteral("Verbindung zu ") + QStringLiteral(KX_WEB_DOMAIN),
                      QStringLiteral("Möchten Sie im Internet nach aktuellen Informationen und neuen "
                                     "Programmversionen suchen?<br><br>(") +
                          site + u')',
                      QStringLiteral("Weiter"), QStringLiteral("Abbrechen"));
    // AskTaskChoice returns 2 for "Abbrechen", which is the default button, so only an explicit
    // "Weiter" opens the site.
    if (r == 1)
        StartURL(site);
}

void StartURL(const QString &url)
{
    // a page the desktop does not open is not reported; a computer without the opener is
    const QUrl target = QUrl::fromUserInput(url);
    // fromUserInput turns a bare host name into an http address and an absolute path into a file
    // URL; a local file reaches the opener as a plain path. lateFailures is false, so only a
    // missing opener is reported.
    OpenWithDesktop(target.isLocalFile() ? target.toLocalFile() : target.toString(QUrl::FullyEncoded), nullptr, false);
}

bool CreateDesktopIcon()
{
    if (!ProgEnv)
        return false;
    const QString name = ProgEnv->PName;
    // quiet keeps CreateShortcut from reporting a success itself, so the message below is the one
    // the user sees; the company-name subfolder is used only when it exists on the desktop.
    const bool ok =
        CreateShortcut(ProgEnv->ProgFile(), ProgEnv->ProgDir(), name, QStringLiteral(KX_COMPANY_NAME), true);
    if (ok) {
        ShowTaskMessage(
            nullptr, QStringLiteral("Programmsymbol angelegt"),
            QStringLiteral("Auf dem Desktop wurde ein Programmsymbol mit dem Namen <b>") +
                name.toHtmlEscaped() + QStringLiteral("</b> angelegt.<br><br>") +
                QStringLiteral("Zukünftig können Sie das Programm durch Klick auf dieses Symbol starten."),
            QStringLiteral("I"));
    } else {
        ShowTaskMessage(nullptr, QStringLiteral("Fehler"),
                        QStringLiteral("Programmsymbol auf dem Desktop konnte nicht angelegt werden."),
                        QStringLiteral("W"));
    }
    return ok;
}

void SaveWindowPlacement(QWidget *form, const QString &key)
{
    if (!form || !ProgEnv || ProgEnv->PPortableVersion)
        return;
    TQVSettingsFile s(ProgEnv->UserSettings()->fileName());
    // The value name joins the group and the object name, e.g. key "Ansicht" and a form named
    // "frmMain" give "Ansicht/frmMain".
    s.setValue(key + u'/' + form->objectName(), form->saveGeometry());
    s.commit(); // the window's place is no loss worth a message
}

void LoadWindowPlacement(QWidget *form, const QString &key)
{
    if (!form || !ProgEnv || ProgEnv->PPortableVersion)
        return;
    auto s = ProgEnv->UserSettings();
    const QByteArray stored = s->value(key + u'/' + form->objectName()).toByteArray();
    // With nothing stored the form keeps its own geometry, which is still clamped below.
    if (!stored.isEmpty())
        form->restoreGeometry(stored);
    QScreen *screen = form->screen();
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    if (!screen)
        return;
    // The available virtual geometry spans all screens without their panels, so a window on a
    // second monitor stays where it is.
    const QRect area = screen->availableVirtualGeometry();
    const bool minimized = form->windowState().testFlag(Qt::WindowMinimized);
    // For a maximized window its normal geometry is clamped, so leaving the maximized state lands
    // on screen.
    const QRect current = form->isMaximized() ? form->normalGeometry() : form->geometry();
    const TQVWindowPlacement p = ClampWindowPlacement(current, minimized, area);
    if (p.maximized) {
        form->setGeometry(p.geometry);
        // The geometry is set first so it becomes the restore size; the minimized flag is dropped
        // so the window never opens minimized.
        form->setWindowState((form->windowState() & ~Qt::WindowMinimized) | Qt::WindowMaximized);
    } else if (p.geometry != current) {
        form->setGeometry(p.geometry);
    }
}
