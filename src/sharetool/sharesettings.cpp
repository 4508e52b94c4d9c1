/*
 * Supplies the share tool's fixed names, its user-facing texts and a few small rules: which
 * configuration folder to use, how the port field becomes a port, which IPv4 address to propose to
 * workstations, and how the command line is read. Each function is independent and keeps no state;
 * the folder and address functions query the file system and network at each call. The rich-text
 * messages HTML-escape every inserted path and system text, so a folder name containing "<" or "&"
 * cannot break the markup.
 */
#include "sharetool/sharesettings.h"

#include "base/errortexts.h"
#include "base/qvfile.h"
#include "base/version.h"

#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtNetwork/QHostAddress>
#include <QtNetwork/QHostInfo>
#include <QtNetwork/QNetworkInterface>

#include <cerrno>
#include <cstring>

namespace kx::sharetool {

QString ShareServerName()
{
    return QStringLiteral("QVS KOXA Netzwerkfreigabe");
}

QString ShareDatabaseName()
{
    return QStringLiteral("QVS Kornalis");
}

QString ShareUserName()
{
    return QStringLiteral("QVS Kornalis");
}

// The machine-wide folder is used only when it can be created and this user can write in it;
// otherwise the user's own application data is used, below a folder named by the KX_COMPANY_NAME
// macro. cleanPath drops any trailing slash in both cases.
QString ShareConfigDir()
{
    const QString common = GetCommonAppDataDir() + ShareServerName();
    if (MakeDir(common) && CanWriteInDir(common))
        return QDir::cleanPath(common);
    return QDir::cleanPath(
        JoinPath(GetAppDataDir(), QStringLiteral(KX_COMPANY_NAME "/") + ShareServerName()));
}

// The upper bound is 65534 so that the events port, port + 1, still fits in 65535. Worked cases: "
// 12005 " gives 12005 (trimmed first), "65535" gives DefaultSharePort, as do "0", "" and "abc".
int SharePortFromText(const QString &text)
{
    bool ok = false;
    const int port = text.trimmed().toInt(&ok);
    return ok && port >= 1 && port <= 65534 ? port : DefaultSharePort;
}

namespace {

bool isUsableIPv4(const QHostAddress &a)
{
    return a.protocol() == QAbstractSocket::IPv4Protocol && !a.isLoopback() && !a.isNull();
}

} // namespace

QString HostIPv4Address()
{
    const QList<QHostAddress> named = QHostInfo::fromName(QHostInfo::localHostName()).addresses();
    for (auto it = named.crbegin(); it != named.crend(); ++it) {
        if (isUsableIPv4(*it))
            return it->toString();
    }
    // Fallback only when the host name yields no usable IPv4 address: interfaces are taken in the
    // order Qt lists them, and an interface must be up, running and not a loopback.
    const QList<QNetworkInterface> interfaces = QNetworkInterface::allInterfaces();
    for (const QNetworkInterface &i : interfaces) {
        const auto flags = i.flags();
        if (!flags.testFlag(QNetworkInterface::IsUp) || !flags.testFlag(QNetworkInterface::IsRunning) ||
            flags.testFlag(QNetworkInterface::IsLoopBack))
            continue;
        const QList<QNetworkAddressEntry> entries = i.addressEntries();
        for (const QNetworkAddressEntry &e : entries) {
            if (isUsableIPv4(e.ip()))
                return e.ip().toString();
        }
    }
    return QString();
}

bool TQVShareArguments::folderExists() const
{
    // An empty folder counts as absent before the file system is asked.
    return !dbFolder.isEmpty() && QFileInfo(dbFolder).isDir();
}

TQVShareArguments TQVShareArguments::fromCommandLine(const QStringList &arguments)
{
    TQVShareArguments a;
    // QStringList::value returns an empty string for a missing index, so a command line without
    // arguments gives an empty dbFolder and folderExists() then fails.
    a.dbFolder = arguments.value(1);
    a.dbName = arguments.value(2);
    return a;
}

QString AlreadyRunningTitle()
{
    return QStringLiteral("KOXA Netzwerkfreigabe");
}

QString AlreadyRunningText()
{
    return QStringLiteral("Das Programm läuft bereits.");
}

QString HintTitle()
{
    return QStringLiteral("Hinweis");
}

QString NoFolderText()
{
    return QStringLiteral("Starten Sie die Netzwerkfreigabe über den Menüpunkt \"Datei>Netzwerkfreigabe\" im "
                          "Programm QVS Kornalis");
}

QString PasswordMissingText()
{
    return QStringLiteral(
        "Bitte vergeben Sie ein eigenes Passwort, um dem Zugang zur Datenbank zu schützen.");
}

QString PasswordDashText()
{
    return QStringLiteral("Das Passwort darf nicht mit einem Minuszeichen (-) beginnen. Bitte vergeben Sie ein "
                          "anderes Passwort.");
}

QString StopQuestionText()
{
    return QStringLiteral(
        "There are active sessions currently connected and stopping the server will disconnect "
        "these active sessions, are you sure you want to stop the server ?");
}

QString StopWaitText()
{
    return QStringLiteral("Der Datenbankserver wird beendet. Die Verbindungen der Arbeitsplätze werden "
                          "getrennt; das kann bis zu zwei Minuten dauern.");
}

QString StartWaitText()
{
    return QStringLiteral("Der Datenbankserver wird gestartet. Auf einem stark ausgelasteten Rechner kann das "
                          "einige Zeit dauern.");
}

QString StopFailedTitle()
{
    return QStringLiteral("Fehler beim Stoppen des Datenbankservers");
}

QString FolderInUseTitle()
{
    return QStringLiteral("Eine andere Netzwerkfreigabe läuft bereits");
}

// The folder is shown with native separators and escaped, because the text is rich text.
QString FolderInUseText(const QString &folder)
{
    return QStringLiteral("Auf diesem Computer gibt bereits eine andere Netzwerkfreigabe eine Schule frei, und zwar "
                          "aus demselben Ordner „%1“. Aus einem Ordner kann immer nur eine Netzwerkfreigabe "
                          "arbeiten: Eine zweite würde die Zugangsdaten der ersten überschreiben, und deren "
                          "Arbeitsplätze könnten sich nicht mehr anmelden. Es wurde nichts geändert.<br><br>Bitte "
                          "beenden Sie zuerst die andere Netzwerkfreigabe (sie kann auch in einer anderen Sitzung "
                          "oder von einem anderen Benutzer dieses Computers gestartet worden sein) und starten Sie "
                          "diese dann noch einmal.")
        .arg(QDir::toNativeSeparators(folder).toHtmlEscaped());
}

QString FolderLockFailedText(const QString &lockFile, int systemError)
{
    // A symbolic link in the lock file's place is not followed (the system calls that a loop).
    const QString cause = systemError == ELOOP && QFileInfo(lockFile).isSymLink()
                              ? QStringLiteral("An ihrer Stelle steht eine Verknüpfung.")
                              : SystemErrorCause(systemError, lockFile);
    // The three parts (path, cause and raw system message) are escaped separately; the raw
    // strerror text goes in small type below the advice.
    return QStringLiteral("Die Sperrdatei „%1“ der Netzwerkfreigabe kann nicht geöffnet werden. %2 Ohne die "
                          "Sperrdatei lässt sich nicht prüfen, ob schon eine andere Netzwerkfreigabe aus diesem "
                          "Ordner arbeitet; deshalb wird nichts freigegeben.<br><br>Bitte lassen Sie die Ursache "
                          "von einem Administrator beheben und starten Sie die Netzwerkfreigabe dann noch einmal."
                          "<br><br><small>%3</small>")
        .arg(QDir::toNativeSeparators(lockFile).toHtmlEscaped(), cause.toHtmlEscaped(),
             SystemDetail(QString::fromLocal8Bit(std::strerror(systemError))).toHtmlEscaped());
}

QString StoppedHintText()
{
    return QStringLiteral("Die Netzwerkfreigabe muss immer gestartet werden, bevor sich die Ausleihprogramme "
                          "verbinden können.");
}

} // namespace kx::sharetool
