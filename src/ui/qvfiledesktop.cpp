#include "ui/qvfiledesktop.h"

#include "ui/qvmessages.h"

#include "base/childprocess.h"

#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtCore/QProcess>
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
    html.replace(QLatin1String("\r\n"), QLatin1String("<br>"));
    html.replace(u'\r', QLatin1String("<br>"));
    html.replace(u'\n', QLatin1String("<br>"));
    ShowTaskMessage(owner, QString(), html, kind);
}

bool isWebAddress(const QString &text)
{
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
    return QFileDialog::getExistingDirectory(owner, title, GetSpecialFolder(rootFolder),
                                             QFileDialog::ShowDirsOnly);
}

TQVStartResult TryStartProgram(const QString &fileName, const QStringList &arguments)
{
    const QString shown = QDir::toNativeSeparators(fileName);
    TQVStartResult result;
    auto failed = [&]() {
        result.status = TQVStartStatus::Failed;
        result.message = QStringLiteral("Kann Programm : ") + shown + QStringLiteral(" nicht starten !!! ");
        return result;
    };

    if (fileName.startsWith(QLatin1String("mailto:"), Qt::CaseInsensitive)) {
        // whether a mail program takes it is known later; a failure is reported then
        SendThroughMailProgram(QStringLiteral("xdg-open"), {fileName});
        return result;
    }
    if (isWebAddress(fileName))
        return TryOpenWithDesktop(fileName);

    const QFileInfo fi(fileName);
    if (fileName.isEmpty() || !fi.exists()) {
        result.status = TQVStartStatus::NotFound;
        result.message = QStringLiteral("Das ausgewählte Programm wurde nicht gefunden.\r\r") + shown;
        return result;
    }

    if (fi.isFile() && fi.isExecutable()) {
        if (!StartDetachedProgram(fi.absoluteFilePath(), arguments).started())
            return failed();
        return result;
    }
    return TryOpenWithDesktop(fi.absoluteFilePath());
}

TQVStartResult TryOpenWithDesktop(const QString &target)
{
    TQVStartResult result;
    const TQVDetachedStart opener = StartDetachedProgram(QStringLiteral("xdg-open"), {target});
    if (opener.started())
        return result;
    result.status = TQVStartStatus::Failed;
    const QString cause =
        QStandardPaths::findExecutable(QStringLiteral("xdg-open")).isEmpty()
            ? QStringLiteral("Das Programm „%1“, das Dateien und Internetseiten mit dem passenden Programm "
                             "des Desktops öffnet, ist auf diesem Computer nicht installiert (Paket %2).")
                  .arg(QStringLiteral("xdg-open"), QStringLiteral("xdg-utils"))
            : opener.message;
    result.message = u'„' + QDir::toNativeSeparators(target) + QStringLiteral("“ kann nicht geöffnet werden: ") + cause;
    return result;
}

bool OpenWithDesktop(const QString &target, QWidget *owner)
{
    const TQVStartResult r = TryOpenWithDesktop(target);
    if (r.status == TQVStartStatus::Started)
        return true;
    showPlainMessage(owner, r.message, QStringLiteral("W"));
    return false;
}

bool StartProgram(const QString &fileName, const QStringList &arguments, QWidget *owner)
{
    const TQVStartResult r = TryStartProgram(fileName, arguments);
    if (r.status == TQVStartStatus::Started)
        return true;
    showPlainMessage(owner, r.message, QStringLiteral("W"));
    return false;
}

QString MailFailureText(int code)
{
    QString cause;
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
        if (QCoreApplication::closingDown()) // the opener was ended with the program
            return;
        ShowTaskMessage(nullptr, QStringLiteral("E-Mail senden"), MailFailureText(code), QStringLiteral("E"));
    };
    const QString program = QStandardPaths::findExecutable(opener);
    if (program.isEmpty()) {
        QTimer::singleShot(0, qApp, [report] { report(1); });
        return;
    }
    // the opener lives with the program; it usually ends at once, a mail program it starts
    // may keep it until that ends
    auto *process = new QProcess(qApp);
    process->setObjectName(QStringLiteral("kxMailOpener"));
    process->setProgram(program);
    process->setArguments(arguments);
    process->setStandardInputFile(QProcess::nullDevice());
    process->setStandardOutputFile(QProcess::nullDevice());
    process->setStandardErrorFile(QProcess::nullDevice());
    PrepareChildProcess(*process);
    QObject::connect(process, &QProcess::finished, process, [process, report](int exitCode, QProcess::ExitStatus status) {
        process->deleteLater();
        if (status != QProcess::NormalExit || exitCode != 0)
            report(status == QProcess::NormalExit ? exitCode : 1);
    });
    QObject::connect(process, &QProcess::errorOccurred, process, [process, report](QProcess::ProcessError error) {
        if (error != QProcess::FailedToStart)
            return;
        process->deleteLater();
        report(1);
    });
    process->start();
}

bool CreateShortcut(const QString &target, const QString &workDir, const QString &linkName,
                    const QString &subfolder, bool quiet, QWidget *owner)
{
    const QString usedWorkDir = !workDir.isEmpty() && QFileInfo(workDir).isDir() ? workDir : QString();

    QString name = linkName.isEmpty() ? QFileInfo(target).fileName() : linkName;
    name.replace(u'/', u'-');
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
    if (!saved || !quiet)
        showPlainMessage(owner, report, saved ? QStringLiteral("I") : QStringLiteral("W"));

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
    return saved;
}
