// The network-share tool in a session whose locale is no UTF-8 one (LANG=C, neither LC_ALL nor
// LC_CTYPE): it serves a school whose path holds an umlaut, and a workstation reads it. The
// engine of the tool and that of the server it starts turn the school's path into their
// process's character set, which C cannot hold.
//
// The test binary starts itself as the tool ("--tool").

#include "domain/serverlogin.h"
#include "firebird/fbconnection.h"
#include "firebird/fbengine.h"
#include "firebird/schoolcreate.h"
#include "sharetool/shareserver.h"
#include "sharetool/sharesettings.h"
#include "support/testsupport.h"
#include "support_dm.h"
#include "support_fb.h"

#include <QtCore/QProcess>
#include <QtCore/QTemporaryDir>
#include <QtTest/QTest>

#include <cstdio>
#include <iostream>
#include <string>

using namespace kx::db;
using namespace kx::sharetool;

namespace {

const QString kPassword = QStringLiteral("Ausleihe-2026");

// The tool serving a school (folder, port) until a line arrives; "pid=<server>" once it serves,
// else "failed=<the messages of its start>".
int toolMain(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    TQVShareServer server;
    const TQVShareStartResult r = server.Start(kxsharetest::LocalShareSettings(
        QString::fromUtf8(argv[2]), QString::fromUtf8(argv[3]), QByteArray(argv[4]).toInt(), kPassword));
    if (!r.started) {
        QStringList messages;
        for (const TQVShareMessage &m : r.messages)
            messages << m.title + QStringLiteral(": ") + m.text;
        std::printf("failed=%s\n", qPrintable(messages.join(QStringLiteral(" | ")).replace(u'\n', u' ')));
        std::fflush(stdout);
        return 2;
    }
    std::printf("pid=%lld\n", server.ServerPid());
    std::fflush(stdout);
    std::string line;
    std::getline(std::cin, line);
    return 0;
}

} // namespace

class TestShareLocale : public QObject
{
    Q_OBJECT

    QTemporaryDir m_work;

private slots:
    void initTestCase()
    {
        QVERIFY(m_work.isValid());
        if (FbEngine::serverProgram().isEmpty())
            QSKIP("The Firebird server (package firebird3.0-server) is not installed.");
        kxfbtest::configureEngine();
    }

    void servesASchoolWhosePathHasAnUmlaut()
    {
        const TQVCreateSchoolResult school = CreateSampleSchool(
            m_work.filePath(QStringLiteral("jürgen/.local/share/Quorvel Software/QVS Kornalis")));
        QVERIFY2(school.ok(), qPrintable(school.message));

        const int port = kxdmtest::Server::freePort();
        QProcess tool;
        tool.setProcessEnvironment(kxtest::cLocaleEnvironment());
        tool.start(QCoreApplication::applicationFilePath(),
                   {QStringLiteral("--tool"),
                    m_work.filePath(QStringLiteral("jürgen/.local/share/QVS KOXA Netzwerkfreigabe")),
                    school.folder, QString::number(port)});
        QString out;
        while (!out.contains(QLatin1Char('\n')) && tool.waitForReadyRead(120000))
            out += QString::fromUtf8(tool.readAllStandardOutput());
        QVERIFY2(kxtest::valueOfLine(out, QStringLiteral("pid")).toLongLong() > 0,
                 qPrintable(out + QString::fromUtf8(tool.readAllStandardError())));

        {
            FbConnection desk;
            desk.attachRemote(kxsharetest::ShareDeskLogin(port, kPassword, 10));
            QVERIFY(desk.selectValue(QStringLiteral("SELECT COUNT(*) FROM TITEL")).toInt() > 0);
        }
        tool.write("end\n");
        QVERIFY(tool.waitForFinished(150000));
        QCOMPARE(tool.exitCode(), 0);
    }
};

int main(int argc, char **argv)
{
    if (argc >= 5 && qstrcmp(argv[1], "--tool") == 0)
        return toolMain(argc, argv);
    QCoreApplication app(argc, argv);
    TestShareLocale t;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&t, argc, argv);
}

#include "tst_sharelocale.moc"
