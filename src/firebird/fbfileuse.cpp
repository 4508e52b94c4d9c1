#include "firebird/fbfileuse.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>

#include <ibase.h>

#include <pwd.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <vector>

namespace kx::db {

namespace {

QString userText(uid_t uid)
{
    long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buf(size_t(size > 0 ? size : 16384));
    passwd pw{};
    passwd *result = nullptr;
    while (::getpwuid_r(uid, &pw, buf.data(), buf.size(), &result) == ERANGE)
        buf.resize(buf.size() * 2);
    if (result && result->pw_name && *result->pw_name)
        return QStringLiteral("„%1“").arg(QFile::decodeName(result->pw_name));
    return QStringLiteral("mit der Nummer %1").arg(uid);
}

// The first line of /proc/<pid>/status that begins with key, without the key.
QByteArray statusValue(qint64 pid, const QByteArray &key)
{
    QFile f(QStringLiteral("/proc/%1/status").arg(pid));
    if (!f.open(QIODevice::ReadOnly))
        return QByteArray();
    for (const QByteArray &line : f.readAll().split('\n')) {
        if (line.startsWith(key))
            return line.mid(key.size()).trimmed();
    }
    return QByteArray();
}

// The pid of the process that holds the flock of the file with this id ("fe:00:10953153") in the
// kernel's list of file locks; 0 when none is listed. The kernel writes the list a page per read,
// each from a pass of its own over the locks: a line can slip past the reads while other processes
// take and give back locks, so a missing line is looked for again.
qint64 flockHolder(const QByteArray &id)
{
    for (int pass = 0; pass < 3; ++pass) {
        QFile locks(QStringLiteral("/proc/locks"));
        if (!locks.open(QIODevice::ReadOnly))
            return 0;
        // "1: FLOCK  ADVISORY  WRITE 7368 fe:00:10953153 0 EOF" (a waiting lock's line has "->")
        for (const QByteArray &line : locks.readAll().split('\n')) {
            const QList<QByteArray> f = line.simplified().split(' ');
            if (f.size() >= 6 && f.at(1) == "FLOCK" && f.at(5) == id)
                return f.at(4).toLongLong();
        }
    }
    return 0;
}

} // namespace

FbFileHolder FindFileHolder(const QString &databaseFile)
{
    FbFileHolder holder;
    struct stat st = {};
    if (::stat(QFile::encodeName(databaseFile).constData(), &st) != 0)
        return holder;
    const QByteArray id = QByteArray::number(major(st.st_dev), 16).rightJustified(2, '0') + ':' +
                          QByteArray::number(minor(st.st_dev), 16).rightJustified(2, '0') + ':' +
                          QByteArray::number(qulonglong(st.st_ino));
    holder.pid = flockHolder(id);
    if (holder.pid <= 0 || !QFileInfo::exists(QStringLiteral("/proc/%1").arg(holder.pid))) {
        holder.pid = 0;
        return holder;
    }
    QFile comm(QStringLiteral("/proc/%1/comm").arg(holder.pid));
    if (comm.open(QIODevice::ReadOnly))
        holder.program = QString::fromLocal8Bit(comm.readAll().trimmed());
    const QList<QByteArray> uids = statusValue(holder.pid, "Uid:").split('\t');
    bool ok = false;
    const uint uid = uids.value(0).trimmed().toUInt(&ok);
    if (ok)
        holder.user = userText(uid_t(uid));
    holder.server = holder.program == QLatin1String("firebird");
    return holder;
}

bool FbErrorIsFileInUse(const FbError &error)
{
    return error.hasGdsCode(isc_already_opened);
}

QString FileInUseText(const QString &databaseFile, const FbFileHolder &holder)
{
    const QString file = QDir::toNativeSeparators(databaseFile);
    const QString advice =
        QStringLiteral("Eine Schuldatenbank kann an einem Computer immer nur von einem Programm zugleich geöffnet "
                       "sein, damit keines die Arbeit eines anderen stören kann. Sollen an mehreren Arbeitsplätzen "
                       "zugleich Ausleihen gebucht werden, geben Sie die Schule mit der Netzwerkfreigabe frei und "
                       "öffnen sie überall als Netzwerkdatenbank.");
    if (holder.pid == 0)
        return QStringLiteral("Die Datenbank %1 ist bereits von einem Programm geöffnet, das von diesem Programm aus "
                              "nicht zu sehen ist (zum Beispiel in einem Container oder einer anderen abgeschotteten "
                              "Umgebung dieses Computers). Sie wird darum hier nicht geöffnet. %2")
            .arg(file, advice);
    const QString who = holder.user.isEmpty() ? QStringLiteral("Prozess %1").arg(holder.pid)
                                              : QStringLiteral("Prozess %1 des Benutzers %2")
                                                    .arg(holder.pid)
                                                    .arg(holder.user);
    if (holder.server)
        return QStringLiteral("Die Datenbank %1 wird an diesem Computer von einem Datenbankserver bereitgestellt "
                              "(%2), zum Beispiel von der Netzwerkfreigabe. Solange er läuft, kann sie auch an "
                              "diesem Computer nur als Netzwerkdatenbank über ihn geöffnet werden, mit den "
                              "Zugangsdaten, die die Netzwerkfreigabe anzeigt.")
            .arg(file, who);
    return QStringLiteral("Die Datenbank %1 ist bereits in einem anderen Programm geöffnet („%2“, %3). Bitte "
                          "schließen Sie die Schule dort und versuchen Sie es dann noch einmal. %4")
        .arg(file, holder.program.isEmpty() ? QStringLiteral("unbekannt") : holder.program, who, advice);
}

FbError FbServedFileInUseError(const QString &database, const FbError &engineError)
{
    QString text =
        QStringLiteral("Die Datenbank %1 ist auf dem Rechner des Datenbankservers bereits von einem anderen Programm "
                       "geöffnet (zum Beispiel von QVS Kornalis, das die Schule dort ohne Netzwerk geöffnet hat). "
                       "Solange es sie geöffnet hat, kann der Server sie nicht bereitstellen. Bitte schließen Sie "
                       "die Schule dort und versuchen Sie es dann noch einmal.")
            .arg(database);
    const QString detail = FbErrorDetailText(engineError);
    if (!detail.isEmpty())
        text += QStringLiteral("\n\n") + detail;
    return FbError(FbErrorKind::ObjectInUse, text);
}

FbError FbFileInUseError(const QString &databaseFile, const FbError &engineError)
{
    QString text = FileInUseText(databaseFile, FindFileHolder(databaseFile));
    const QString detail = FbErrorDetailText(engineError);
    if (!detail.isEmpty())
        text += QStringLiteral("\n\n") + detail;
    return FbError(FbErrorKind::ObjectInUse, text);
}

} // namespace kx::db
