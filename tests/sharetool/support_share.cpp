#include "support_share.h"

#include "base/childprocess.h"
#include "firebird/fbconnection.h"
#include "domain/qveinstellungen.h"
#include "domain/serverlogin.h"
#include "domain/qvprog.h"
#include "firebird/schoolcreate.h"
#include "support_fb.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QProcess>
#include <QtCore/QRegularExpression>
#include <QtNetwork/QHostAddress>
#include "firebird/fbdbcrypt.h"

#include <QtNetwork/QTcpServer>

#include <cstdio>

namespace kxsharetest {

kx::sharetool::TQVShareSettings LocalShareSettings(const QString &configDir, const QString &dbFolder, int port,
                                                   const QString &password)
{
    kx::sharetool::TQVShareSettings s;
    s.configDir = configDir;
    s.dbFolder = dbFolder;
    s.port = port;
    s.password = password;
    s.bindAddress = QStringLiteral("127.0.0.1");
    return s;
}

kx::db::FbRemoteLogin ShareDeskLogin(int port, const QString &password, int connectTimeoutSeconds,
                                     const QString &user)
{
    kx::db::FbRemoteLogin l;
    l.host = QStringLiteral("127.0.0.1");
    l.port = port;
    l.database = kx::sharetool::ShareDatabaseName();
    l.user = NetworkUserName(user);
    l.password = password;
    l.role = NetworkSchoolRole();
    l.connectTimeoutSeconds = connectTimeoutSeconds;
    return l;
}

bool IsSchoolCall(int argc, char **argv)
{
    // argc >= 4 guarantees argv[3], the administrator password, exists even when it is an empty
    // string.
    return argc >= 4 && qstrcmp(argv[1], "--school") == 0;
}

int SchoolMain(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QString dataDir = QString::fromLocal8Bit(argv[2]);
    const QString adminPassword = QString::fromLocal8Bit(argv[3]);
    kxfbtest::configureEngine();
    const TQVCreateSchoolResult r = CreateSampleSchool(dataDir);
    if (!r.ok()) {
        std::printf("failed: %s\n", qPrintable(r.message));
        std::fflush(stdout);
        return 2;
    }
    // With an empty administrator password, the school stays exactly as CreateSampleSchool made
    // it.
    if (!adminPassword.isEmpty()) {
        kx::db::FbConnection db;
        db.attachLocal(r.databaseFile);
        TQVOptions store;
        // The provider captures db by reference, so store must not outlive db; both end with this
        // block.
        store.SetConnectionProvider([&db] { return &db; });
        store.DBOpenCheck = [] { return true; };
        store.WriteDBString(QStringLiteral("DATEI"), QStringLiteral("PWAdmin"),
                            TQVProg::HashPassword(adminPassword));
    }
    // MakeSampleSchool always passes a fourth argument, so a missing database password arrives as
    // an empty string, and its first byte 0 skips the encryption.
    if (argc >= 5 && argv[4][0] != 0) {
        const QString dbPassword = QString::fromLocal8Bit(argv[4]);
        // The password is registered with FbDatabaseCrypt before the attach and set on the open
        // connection after it.
        kx::db::FbDatabaseCrypt::addPassword(dbPassword);
        kx::db::FbConnection db;
        db.attachLocal(r.databaseFile);
        kx::db::FbDatabaseCrypt::setPassword(db, dbPassword);
    }
    // Flushed here: the parent reads the answer, and an end of the process that skips the
    // C library's exit handlers (a sanitizer's leak check ends it that way) must not lose it.
    std::printf("ok\n");
    std::fflush(stdout);
    return 0;
}

QString RunSelf(const QStringList &arguments)
{
    QProcess p;
    // Merged channels put stderr into readAll too, so engine messages travel with the
    // "ok"/"failed" line.
    p.setProcessChannelMode(QProcess::MergedChannels);
    PrepareChildProcess(p);
    p.start(QCoreApplication::applicationFilePath(), arguments);
    // 180000 ms is the 3 minutes. On timeout the child is killed and an empty string is returned,
    // which MakeSampleSchool reads as failure.
    if (!p.waitForFinished(180000)) {
        p.kill();
        p.waitForFinished(5000);
        return QString();
    }
    return QString::fromLocal8Bit(p.readAll());
}

QString MakeSampleSchool(const QString &dataDir, const QString &adminPassword, const QString &dbPassword)
{
    const QString out = RunSelf({QStringLiteral("--school"), dataDir, adminPassword, dbPassword});
    // contains() rather than equality, so other output printed before "ok" does not matter.
    if (!out.contains(QLatin1String("ok\n")))
        return QString();
    return QDir(dataDir).filePath(SampleSchoolName());
}

QStringList FolderContents(const QString &folder)
{
    QStringList out;
    // Hidden and System add dot files and special files. Sorting by name keeps the list comparable
    // between two calls.
    const QFileInfoList entries =
        QDir(folder).entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System, QDir::Name);
    for (const QFileInfo &fi : entries) {
        out << fi.fileName();
        if (fi.isFile() && fi.suffix() == QLatin1String("conf")) {
            QFile f(fi.filePath());
            // The "unreadable" entry keeps one line after each .conf name, so lists still line up.
            out << (f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QStringLiteral("unreadable"));
        }
    }
    return out;
}

QString ValueOf(const QString &output, const QString &key)
{
    // The key is escaped so its characters match literally. MultilineOption makes ^ and $ match at
    // each line. For example, "pid=42\nport=3050\n" with key "port" gives "3050", and a missing
    // key gives "".
    const QRegularExpression re(QStringLiteral("^%1=(.*)$").arg(QRegularExpression::escape(key)),
                                QRegularExpression::MultilineOption);
    return re.match(output).captured(1);
}

bool ProcessGone(qint64 pid)
{
    QFile f(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!f.open(QIODevice::ReadOnly))
        return true;
    const QByteArray stat = f.readAll();
    // stat reads "pid (comm) S …", and comm may hold ')' or spaces, so the last ')' is used. For
    // "7 (a) b) Z 1", the character two past it is 'Z'. An unreadable file counts as gone, while a
    // truncated one yields '?' and counts as running.
    const qsizetype end = stat.lastIndexOf(')');
    const char state = end >= 0 && end + 2 < stat.size() ? stat.at(end + 2) : '?';
    return state == 'Z' || state == 'X';
}

QString ProcessReport(qint64 pid)
{
    const QString base = QStringLiteral("/proc/%1").arg(pid);
    auto read = [](const QString &path) {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? QString::fromLocal8Bit(f.readAll()).trimmed() : QString();
    };
    // cmdline separates arguments with NUL bytes; they become spaces.
    QString out = QStringLiteral("pid %1: %2; stat: %3").arg(pid).arg(read(base + QStringLiteral("/cmdline")).replace(QChar(0), QChar(u' ')), read(base + QStringLiteral("/stat")));
    const QStringList tasks = QDir(base + QStringLiteral("/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString &t : tasks)
        out += QStringLiteral("\n  thread %1 wchan %2").arg(t, read(base + QStringLiteral("/task/") + t + QStringLiteral("/wchan")));
    return out;
}

bool EveryThreadBlocks(qint64 pid, int signal)
{
    const QString base = QStringLiteral("/proc/%1/task").arg(pid);
    const QStringList tasks = QDir(base).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    // No task folder means the process is gone, which returns false.
    if (tasks.isEmpty())
        return false;
    // SigBlk is a hex mask with bit n-1 for signal n. SIGTERM (15) is bit 14, 0x4000.
    const quint64 bit = quint64(1) << (signal - 1);
    for (const QString &t : tasks) {
        QFile f(base + QLatin1Char('/') + t + QStringLiteral("/status"));
        if (!f.open(QIODevice::ReadOnly))
            return false;
        const QRegularExpression re(QStringLiteral("^SigBlk:\\s*([0-9a-f]+)$"), QRegularExpression::MultilineOption);
        const QRegularExpressionMatch m = re.match(QString::fromLatin1(f.readAll()));
        bool ok = false;
        // One thread without the bit, an unreadable status or an unparsable mask makes the answer
        // false.
        if (!m.hasMatch() || !(m.captured(1).toULongLong(&ok, 16) & bit) || !ok)
            return false;
    }
    return true;
}

bool PortFree(int port)
{
    QTcpServer probe;
    // listen succeeds only when the port is free on the loopback address, and the probe closes
    // when it goes out of scope.
    return probe.listen(QHostAddress::LocalHost, quint16(port));
}

} // namespace kxsharetest
