/*
 * Starts programs, opens files, folders and addresses with the desktop, hands e-mails to the mail
 * program and writes desktop links, showing each failure as a task message. The Try functions
 * return a result instead of showing one. A failure that is known only after the started
 * "xdg-open" ends goes to a TQVLateFailure callback from the event loop, which OpenWithDesktop and
 * StartProgram turn into a message through showLater. Failure texts are built from the opener's
 * exit code or signal, or from why it could not be started.
 */
#include "ui/qvfiledesktop.h"

#include "ui/qvmessages.h"

#include "base/childprocess.h"

#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtCore/QPointer>
#include <QtCore/QStandardPaths>
#include <QtCore/QTimer>
#include <QtWidgets/QApplication>
#include <QtWidgets/QFileDialog>

namespace {

QString quoted(const QString &text)
{
    return u'"' + text + u'"';
}

void showPlainMessage(QWidget *owner, const QString &text, const QString &kind)
{
    QString html = text.toHtmlEscaped();
    // CRLF is replaced before lone CR and LF so that it gives one line break, not two.
    html.replace(QLatin1String("\r\n"), QLatin1String("<br>"));
    html.replace(u'\r', QLatin1String("<br>"));
    html.replace(u'\n', QLatin1String("<br>"));
    ShowTaskMessage(owner, QString(), html, kind);
}

bool isWebAddress(const QString &text)
{
    // Schemes are matched case-insensitively and only at the start. "mailto:" counts too, so
    // TryStartProgram checks for it before calling this.
    static const QStringList schemes = {QStringLiteral("http://"), QStringLiteral("https://"),
                                        QStringLiteral("ftp://"), QStringLiteral("mailto:")};
    for (const QString &s : schemes) {
        if (text.startsWith(s, Qt::CaseInsensitive))
            return true;
    }
    return false;
}
} // namespace

bool IsDirWritable(const QString &dir, bool showMessage, QWidget *owner)
{
    // An empty path, or one that is not an existing directory, returns false without any message.
    if (dir.isEmpty() || !QFileInfo(dir).isDir())
        return false;
    const bool ok = CanWriteInDir(dir);
    if (!ok && showMessage) {
        ShowTaskMessage(
            owner, QStringLiteral("Dateizugriff verweigert (ungenügende Zugriffsrechte)"),
            QStringLiteral("Sie haben eine Funktion aufgerufen, die Dateien in einem Ordner ändern "
                           "möchte, für den Sie keine Zugriffsrechte besitzen.<br><br>Die "
                           "gewünschte Änderung kann nicht durchgeführt werden.<br><br><b>Zum "
                           "Ausführen der Funktion muss das Programm von einem Administrator oder "
                           "Windowsbenutzer mit entsprechender Berechtigung gestartet "
                           "werden.</b><br><br><br>") +
                QDir::toNativeSeparators(dir).toHtmlEscaped(),
            QStringLiteral("W"));
    }
    return ok;
}

QString BrowseForFolder(TQVSpecialFolder rootFolder, const QString &title, QWidget *owner)
{
    // The dialog starts in the special folder; cancelling returns an empty string.
    return QFileDialog::getExistingDirectory(owner, title, GetSpecialFolder(rootFolder),
                                             QFileDialog::ShowDirsOnly);
}

namespace {

const QString kOpener = QStringLiteral("xdg-open");

// The desktop's opener ("xdg-open", "xdg-email") started detached, its end watched (the QObject
// "kxDesktopOpener" below the application object while it runs); `failed` is called from the
// event loop when it ends with a failure.
TQVDetachedStart startOpener(const QString &opener, const QStringList &arguments,
                             std::function<void(const TQVProgramEnd &)> failed)
{
    // The wrapper drops successful ends, so failed runs only for a failure, and not at all when it
    // is empty.
    return StartWatchedProgram(opener, arguments, qApp, QStringLiteral("kxDesktopOpener"),
                               [failed = std::move(failed)](const TQVProgramEnd &end) {
                                   if (!end.succeeded() && failed)
                                       failed(end);
                               });
}

// Why "xdg-open" could not be started.
QString openerNotStartedCause(const TQVDetachedStart &start)
{
    // An opener that is not on the search path gets a sentence naming the package to install;
    // otherwise the start's own message is used.
    if (QStandardPaths::findExecutable(kOpener).isEmpty())
        return QStringLiteral("Das Programm „%1“, das Dateien und Internetseiten mit dem passenden Programm "
                              "des Desktops öffnet, ist auf diesem Computer nicht installiert (Paket %2).")
            .arg(kOpener, QStringLiteral("xdg-utils"));
    return start.message;
}

// Why "xdg-open" did not open target: how it ended.
QString openerFailureCause(const QString &target, const TQVProgramEnd &end)
{
    enum Kind { File, Folder, Address };
    // A target that is neither an address nor an existing folder counts as a file, even when it
    // does not exist.
    const Kind kind = isWebAddress(target) ? Address : QFileInfo(target).isDir() ? Folder : File;
    const auto pick = [kind](const QString &file, const QString &folder, const QString &address) -> QString {
        return kind == Folder ? folder : kind == Address ? address : file;
    };
    const QString opener =
        QStringLiteral("Das Programm „%1“, das Dateien, Ordner und Internetseiten mit dem passenden Programm des "
                       "Desktops öffnet,")
            .arg(kOpener);
    // A signal is reported before the exit code is looked at.
    if (end.signal != 0)
        return opener + QStringLiteral(" wurde vorzeitig beendet (Signal %1).").arg(end.signal);
    // Exit code 3 for a folder, for example, gives "Auf diesem Computer ist kein Programm
    // eingerichtet, das Ordner öffnet."; a code without a case reports the number itself.
    switch (end.exitCode) {
    case 2:
        return pick(QStringLiteral("Die Datei wurde nicht gefunden."), QStringLiteral("Der Ordner wurde nicht gefunden."),
                    QStringLiteral("Die Adresse wurde nicht gefunden."));
    case 3:
        return QStringLiteral("Auf diesem Computer ist kein Programm eingerichtet, das ") +
               pick(QStringLiteral("Dateien dieser Art"), QStringLiteral("Ordner"), QStringLiteral("Adressen dieser Art")) +
               QStringLiteral(" öffnet.");
    case 4:
        return pick(QStringLiteral("Das Programm, das der Desktop für Dateien dieser Art vorsieht, konnte die Datei "
                                   "nicht öffnen."),
                    QStringLiteral("Das Programm, das der Desktop für Ordner vorsieht, konnte den Ordner nicht öffnen."),
                    QStringLiteral("Das Programm, das der Desktop für Adressen dieser Art vorsieht, konnte die Adresse "
                                   "nicht öffnen."));
    default:
        return opener + QStringLiteral(" hat einen Fehler gemeldet (Fehlercode %1).").arg(end.exitCode);
    }
}

// Hands target to "xdg-open"; `message` makes the text of a failure from its cause.
TQVStartResult openWithDesktop(const QString &target, const std::function<QString(const QString &cause)> &message,
                               TQVLateFailure failedLater)
{
    TQVStartResult result;
    std::function<void(const TQVProgramEnd &)> failed;
    // Late failures are turned into text only when a callback was given; without one, the opener's
    // end is ignored.
    if (failedLater) {
        failed = [target, message, failedLater = std::move(failedLater)](const TQVProgramEnd &end) {
            failedLater(message(openerFailureCause(target, end)));
        };
    }
    const TQVDetachedStart opener = startOpener(kOpener, {target}, std::move(failed));
    // A started opener returns the result untouched, and a failure is known only later, through
    // failed.
    if (opener.started())
        return result;
    result.status = TQVStartStatus::Failed;
    result.message = message(openerNotStartedCause(opener));
    return result;
}

// Shows a failure of a start, also one that comes from the event loop once the window is gone.
TQVLateFailure showLater(QWidget *owner)
{
    // The owner is held as a QPointer, so a window deleted before the opener ends is passed as
    // null rather than as a dangling pointer.
    return [owner = QPointer<QWidget>(owner)](const QString &message) {
        showPlainMessage(owner, message, QStringLiteral("W"));
    };
}

} // namespace

TQVStartResult TryStartProgram(const QString &fileName, const QStringList &arguments, TQVLateFailure failedLater)
{
    const QString shown = QDir::toNativeSeparators(fileName);
    // Builds "Kann Programm : <path> nicht starten !!! " and adds the cause after two CRs, which
    // showPlainMessage turns into two line breaks.
    const auto message = [shown](const QString &cause) -> QString {
        return QStringLiteral("Kann Programm : ") + shown + QStringLiteral(" nicht starten !!! ") +
               (cause.isEmpty() ? QString() : QStringLiteral("\r\r") + cause);
    };
    TQVStartResult result;

    // mailto: is tested before isWebAddress, which would also match it. E-mail addresses therefore
    // go to the mail program, and their failures are reported there, not through failedLater.
    if (fileName.startsWith(QLatin1String("mailto:"), Qt::CaseInsensitive)) {
        // whether a mail program takes it is known later; a failure is reported then
        SendThroughMailProgram(kOpener, {fileName});
        return result;
    }
    if (isWebAddress(fileName))
        return openWithDesktop(fileName, message, std::move(failedLater));

    const QFileInfo fi(fileName);
    // An empty name or a path that does not exist is NotFound, with the path shown after two line
    // breaks.
    if (fileName.isEmpty() || !fi.exists()) {
        result.status = TQVStartStatus::NotFound;
        result.message = QStringLiteral("Das ausgewählte Programm wurde nicht gefunden.\r\r") + shown;
        return result;
    }

    // Only an executable file is started directly, with the arguments; failedLater is not used for
    // it.
    if (fi.isFile() && fi.isExecutable()) {
        const TQVDetachedStart started = StartDetachedProgram(fi.absoluteFilePath(), arguments);
        if (!started.started()) {
            result.status = TQVStartStatus::Failed;
            result.message = message(started.message);
        }
        return result;
    }
    // Documents, folders and files that are not executable open with the desktop, and the
    // arguments are dropped.
    return openWithDesktop(fi.absoluteFilePath(), message, std::move(failedLater));
}

TQVStartResult TryOpenWithDesktop(const QString &target, TQVLateFailure failedLater)
{
    const auto message = [shown = QDir::toNativeSeparators(target)](const QString &cause) -> QString {
        return u'„' + shown + QStringLiteral("“ kann nicht geöffnet werden: ") + cause;
    };
    return openWithDesktop(target, message, std::move(failedLater));
}

bool OpenWithDesktop(const QString &target, QWidget *owner, bool lateFailures)
{
    // Without lateFailures, a failure reported after the opener ends shows nothing; only a failure
    // to start it is shown.
    const TQVStartResult r = TryOpenWithDesktop(target, lateFailures ? showLater(owner) : TQVLateFailure());
    if (r.status == TQVStartStatus::Started)
        return true;
    showPlainMessage(owner, r.message, QStringLiteral("W"));
    return false;
}

bool StartProgram(const QString &fileName, const QStringList &arguments, QWidget *owner)
{
    // StartProgram always shows late failures, even after owner is gone.
    const TQVStartResult r = TryStartProgram(fileName, arguments, showLater(owner));
    if (r.status == TQVStartStatus::Started)
        return true;
    showPlainMessage(owner, r.message, QStringLiteral("W"));
    return false;
}

QString MailFailureText(int code)
{
    QString cause;
    // Code 1 stands for an opener that could not be started or was ended by a signal, as
    // SendThroughMailProgram passes it. Code 3 gets the sentence that no mail program is set up,
    // and any other code gets the general sentence.
    switch (code) {
    case 1:
        cause = QStringLiteral("Das Programm, das E-Mails an das E-Mail-Programm übergibt, konnte nicht "
                               "gestartet werden.");
        break;
    case 3:
        cause = QStringLiteral("Auf diesem Computer ist kein E-Mail-Programm eingerichtet, das die E-Mail übernimmt.");
        break;
    default:
        cause = QStringLiteral("Das E-Mail-Programm hat die E-Mail nicht übernommen.");
        break;
    }
    return QStringLiteral("Fehler beim Senden der E-Mail (") + QString::number(code) + QStringLiteral(".<br><br>") +
           cause;
}

void SendThroughMailProgram(const QString &opener, const QStringList &arguments)
{
    const auto report = [](int code) {
        ShowTaskMessage(nullptr, QStringLiteral("E-Mail senden"), MailFailureText(code), QStringLiteral("E"));
    };
    // the opener usually ends at once; a mail program it starts may keep it until that ends
    const TQVDetachedStart started = startOpener(opener, arguments, [report](const TQVProgramEnd &end) {
        // A signal is reported as code 1, like an opener that never started.
        report(end.signal != 0 ? 1 : end.exitCode);
    });
    // A failed start is also reported from the event loop, like a later failure, so the message
    // never appears inside the caller.
    if (!started.started())
        QTimer::singleShot(0, qApp, [report] { report(1); });
}

bool CreateShortcut(const QString &target, const QString &workDir, const QString &linkName,
                    const QString &subfolder, bool quiet, QWidget *owner)
{
    // A working folder that is not an existing directory is left out of the link.
    const QString usedWorkDir = !workDir.isEmpty() && QFileInfo(workDir).isDir() ? workDir : QString();

    QString name = linkName.isEmpty() ? QFileInfo(target).fileName() : linkName;
    name.replace(u'/', u'-');
    // The ending is cut at the last dot unless that dot is the first character:
    // "Bericht.final.pdf" gives "Bericht.final", while ".profile" stays as it is.
    const qsizetype dot = name.lastIndexOf(u'.');
    if (dot > 0)
        name.truncate(dot);

    const QString link = DesktopEntryText(target, usedWorkDir, name);
    const QString desktop = GetSpecialFolder(TQVSpecialFolder::Desktop);
    const QString place = QStringLiteral("Desktop");
    const QString shownTarget = QDir::toNativeSeparators(target);

    if (desktop.isEmpty()) {
        showPlainMessage(owner, QStringLiteral("Could not determine where to create new shortcut!"),
                         QStringLiteral("W"));
        return false;
    }

    QString folder = desktop;
    QString report = QStringLiteral("Added shortcut ") + quoted(name) + QStringLiteral(" to the ") + place;
    // A subfolder that does not exist on the desktop is not created; the link goes to the desktop
    // itself, and the report says so.
    if (!subfolder.isEmpty()) {
        const QString sub = JoinPath(desktop, subfolder);
        if (QFileInfo(sub).isDir()) {
            folder = sub;
            report += QStringLiteral(" in the subfolder ") + quoted(subfolder);
        } else {
            report = quoted(subfolder) + QStringLiteral(" is not a subfolder of the ") + place +
                     QStringLiteral(". Added the shortcut directly instead.");
        }
    }

    bool saved = SaveLinkFile(name, folder, link);
    if (!saved)
        report = QStringLiteral("Could not create shortcut to ") + shownTarget;
    // quiet silences only success; a failure is always shown.
    if (!saved || !quiet)
        showPlainMessage(owner, report, saved ? QStringLiteral("I") : QStringLiteral("W"));

    // The extra desktop link is offered only when a subfolder was used, whether or not the first
    // link was saved, and it is made when AskTaskChoice returns 1.
    if (folder != desktop &&
        AskTaskChoice(owner, QStringLiteral("Möchten Sie auch ein Symbol auf dem Desktop einfügen?"),
                      QString(), QStringLiteral("Ja"), QStringLiteral("Nein")) == 1) {
        saved = SaveLinkFile(name, desktop, link);
        const QString second = saved ? QString(QStringLiteral("D") + QStringLiteral("esktop shortcut to ") +
                                               shownTarget + QStringLiteral(" successfully created!"))
                                     : QString(QStringLiteral("Could not create d") +
                                               QStringLiteral("esktop shortcut to ") + shownTarget);
        if (!saved || !quiet)
            showPlainMessage(owner, second, saved ? QStringLiteral("I") : QStringLiteral("W"));
    }
    // The result is that of the last save tried: the desktop link's when one was asked for,
    // otherwise the first link's.
    return saved;
}
