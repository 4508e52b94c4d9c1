#include "support_desks.h"

#include "domain/data.h"
#include "domain/lending/lendingbookings.h"
#include "domain/serverlogin.h"
#include "domain/qvkornalis.h"
#include "domain/qvprog.h"
#include "firebird/fbservices.h"
#include "support_dm.h"
#include "support_prompts.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QElapsedTimer>

#include <cstdio>
#include <iostream>
#include <string>

namespace kxdesktest {

namespace {
const char *kDeskArg = "--desk";

std::function<QString(const QString &)> &extraCommands()
{
    static std::function<QString(const QString &)> handler;
    return handler;
}

QString runCommand(kxtest::RecordingPrompts &log, const QString &line)
{
    const QString op = line.section(u' ', 0, 0);
    const int id = line.section(u' ', 1, 1).toInt();
    const qsizetype before = log.shown().size();
    QString result;
    if (op == QLatin1String("S")) {
        log.choose(1); // "Buchung stornieren"
        result = dmData->StornoBuchung(id) ? QStringLiteral("1") : QStringLiteral("0");
    } else if (op == QLatin1String("D")) {
        log.choose(1); // "Buchung löschen"
        result = dmData->DeleteBuchung(id) ? QStringLiteral("1") : QStringLiteral("0");
    } else if (op == QLatin1String("R") || op == QLatin1String("C")) {
        result = QString::number(
            dmData->LMAusmustern(id, QDate(2025, 6, 30), QStringLiteral("S"), op == QLatin1String("C")));
    } else if (op == QLatin1String("L")) {
        const int pupil = line.section(u' ', 2, 2).toInt();
        result = QString::number(
            int(TQVLendingBookings(dmData->DataBase()).Lend(id, pupil, QDate(2025, 8, 18)).outcome));
    } else if (op == QLatin1String("G")) {
        result = QString::number(int(TQVLendingBookings(dmData->DataBase())
                                         .Return(id, QDate(2026, 6, 26), QStringLiteral("B"))
                                         .outcome));
    } else if (op == QLatin1String("B")) {
        // "B <title> <from> <to>": the available copies of the title in the range
        result = QString::number(dmData->LMTitelExemplareAusmustern(
            id, QStringLiteral("S"), line.section(u' ', 2, 2).toInt(), line.section(u' ', 3, 3).toInt()));
    } else if (extraCommands()) {
        result = extraCommands()(line);
    } else {
        result = QStringLiteral("? ") + line;
    }
    for (qsizetype i = before; i < log.shown().size(); ++i) {
        const kxtest::Shown &s = log.shown().at(i);
        if (s.heading == QLatin1String("Datenfehler"))
            result += QStringLiteral(" | Datenfehler: ") + s.text + u' ' + s.detail;
    }
    return result;
}
} // namespace

void SetExtraDeskCommands(std::function<QString(const QString &line)> handler)
{
    extraCommands() = std::move(handler);
}

bool IsDeskCall(int argc, char **argv)
{
    return argc >= 6 && qstrcmp(argv[1], kDeskArg) == 0;
}

// argv: --desk <data folder> <school or alias> <port> <password>
int DeskMain(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QString dataDir = QString::fromLocal8Bit(argv[2]);
    const QString school = QString::fromLocal8Bit(argv[3]);
    const int port = QByteArray(argv[4]).toInt();
    const QString password = QString::fromLocal8Bit(argv[5]);

    kxdmtest::Globals globals;
    if (!globals.isValid()) {
        std::printf("failed: no folders\n");
        return 2;
    }
    LendingParams = new TQVKornalis();
    LendingParams->LMABeginn = kPeriodStart;
    ProgEnv->FDataDir = dataDir;
    bool opened = false;
    {
        kxtest::RecordingPrompts log;
        if (port > 0) {
            DBServerLogin.SessionKind = QStringLiteral("R");
            DBServerLogin.Server = QStringLiteral("127.0.0.1");
            DBServerLogin.Port = port;
            DBServerLogin.DBName = school;
            DBServerLogin.DBUser = QStringLiteral("SYSDBA");
            DBServerLogin.DBPassword = password;
            ProgEnv->FAFileName = school;
            ProgEnv->FDataBase = school;
            opened = dmData->DBOpen();
        } else {
            opened = kxdmtest::Globals::openLocal(school);
        }
        if (!opened) {
            std::printf("failed: %s\n", qPrintable(log.dump().replace(u'\n', u' ')));
            std::fflush(stdout);
            return 2;
        }
    }
    std::printf("ready\n");
    std::fflush(stdout);

    kxtest::RecordingPrompts log;
    std::string line;
    while (std::getline(std::cin, line)) {
        const QString command = QString::fromStdString(line).trimmed();
        if (command == QLatin1String("end"))
            break;
        const QString result = runCommand(log, command).replace(u'\n', u' ');
        std::printf("%s\n", result.toUtf8().constData());
        std::fflush(stdout);
    }
    dmData->DBClose();
    delete LendingParams;
    LendingParams = nullptr;
    return 0;
}

struct RaceSchool::Private
{
    kxdmtest::Globals globals;
    kxdmtest::Server server;
    QString school;
    QString alias;
    QString password;
};

RaceSchool::RaceSchool() = default;

RaceSchool::~RaceSchool()
{
    if (d)
        close();
}

bool RaceSchool::open(const QString &school, const QString &alias, const QString &sysdbaPassword)
{
    kxdmtest::QuietPlatformWarnings();
    d = std::make_unique<Private>();
    d->school = school;
    d->alias = alias;
    d->password = sysdbaPassword;
    if (!d->globals.isValid())
        return false;
    LendingParams = new TQVKornalis();
    LendingParams->LMABeginn = kPeriodStart;
    if (!kxdmtest::Globals::openLocal(school))
        return false;
    if (!d->server.start(alias, TdmData::DatabaseFile(d->globals.schoolDir(school)), sysdbaPassword, &m_serverError))
        m_serverError = QStringLiteral("Firebird server: ") + m_serverError;
    return true;
}

DeskTarget RaceSchool::target(bool remote) const
{
    DeskTarget t;
    t.dataDir = d->globals.dataDir();
    t.school = remote ? d->alias : d->school;
    t.port = remote ? d->server.port() : 0;
    t.password = d->password;
    return t;
}

bool RaceSchool::startDesks(bool remote, Desk &a, Desk &b, QString *error) const
{
    const DeskTarget t = target(remote);
    return a.start(t, error) && b.start(t, error);
}

QString RaceSchool::close()
{
    if (!d)
        return QString();
    dmData->DBClose();
    d->server.stop();
    const QString report =
        kx::db::FbServices().validate(TdmData::DatabaseFile(d->globals.schoolDir(d->school))).join(u'\n');
    delete LendingParams;
    LendingParams = nullptr;
    d.reset();
    return report;
}

Desk::~Desk()
{
    if (m_process.state() != QProcess::NotRunning) {
        m_process.kill();
        m_process.waitForFinished(5000);
    }
}

bool Desk::start(const DeskTarget &target, QString *error)
{
    m_process.setProcessChannelMode(QProcess::SeparateChannels);
    m_process.start(QCoreApplication::applicationFilePath(),
                    {QString::fromLatin1(kDeskArg), target.dataDir, target.school, QString::number(target.port),
                     target.password});
    if (!m_process.waitForStarted(10000)) {
        *error = m_process.errorString();
        return false;
    }
    const QString first = readLine(60000);
    if (first != QLatin1String("ready")) {
        *error = QStringLiteral("desk did not open the school: ") + first +
                 QString::fromLocal8Bit(m_process.readAllStandardError());
        return false;
    }
    return true;
}

void Desk::send(const QString &command)
{
    m_process.write(command.toUtf8() + '\n');
    m_process.waitForBytesWritten(10000);
}

QString Desk::answer()
{
    return readLine(60000);
}

QString Desk::readLine(int timeoutMs)
{
    QElapsedTimer t;
    t.start();
    while (!m_process.canReadLine()) {
        if (m_process.state() == QProcess::NotRunning || t.elapsed() > timeoutMs)
            return QString::fromUtf8(m_process.readAllStandardOutput()).trimmed();
        m_process.waitForReadyRead(100);
    }
    return QString::fromUtf8(m_process.readLine()).trimmed();
}

bool Desk::finish(QString *error)
{
    send(QStringLiteral("end"));
    m_process.closeWriteChannel();
    if (!m_process.waitForFinished(60000) || m_process.exitStatus() != QProcess::NormalExit ||
        m_process.exitCode() != 0) {
        *error = QString::fromLocal8Bit(m_process.readAllStandardError());
        return false;
    }
    return true;
}

} // namespace kxdesktest
