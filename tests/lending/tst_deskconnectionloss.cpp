// The lending desk of a program in another process lends a copy through a real Firebird server
// that dies while it commits the booking: once after the commit is saved (the desk never gets
// the answer), once before. The desk asks to connect again; when the server runs again it
// opens the school anew and shows what really happened: the saved lending as lent, the other
// one as not booked. A saved booking is never reported as failed.

#include "domain/data.h"
#include "domain/lending/lendingbookings.h"
#include "domain/qvkornalis.h"
#include "domain/qvprog.h"
#include "domain/serverlogin.h"
#include "firebird/fbconnection.h"
#include "lending/ausleihedesk.h"
#include "support_dm.h"
#include "support_prompts.h"
#include "support_rows.h"

#include <QtCore/QFile>
#include <QtCore/QProcess>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>

#include <cstdio>
#include <iostream>
#include <string>

using namespace kx::db;
using kxdmtest::Globals;

namespace {

const QString kSchool = QStringLiteral("Verbindung");
const QString kAlias = QStringLiteral("verbindung");
const QString kPassword = QStringLiteral("Server-Weg-3");
const char *const kDeskArg = "--desk";

void say(const QString &line)
{
    std::printf("%s\n", qPrintable(line));
    std::fflush(stdout);
}

// The desk's prompts: everything recorded; a question is said on stdout ("frage <heading>") and
// answered with the number of the next line on stdin.
class AskingPrompts : public kxtest::RecordingPrompts
{
public:
    int Choice(const QString &heading, const QString &text, const QString &action, const QString &cancel,
               const QString &sound) override
    {
        kxtest::RecordingPrompts::Choice(heading, text, action, cancel, sound); // recorded
        say(QStringLiteral("frage ") + heading);
        std::string line;
        std::getline(std::cin, line);
        return QByteArray::fromStdString(line).trimmed().toInt();
    }
};

// The test binary started with kDeskArg and the server's port: a program with
// the network school open; each line "<pupil> <copy>" lends the copy at its lending desk with
// the scanner (the copy's number booked at once), then it says every message the desk showed
// ("meldung <heading>|<kind>"), "ok=" and "ende".
int deskMain(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    kxdmtest::QuietPlatformWarnings();
    Globals globals;
    TQVKornalis params;
    params.BarcodescannerVerwenden = true;
    LendingParams = &params;
    DBServerLogin.SessionKind = QStringLiteral("R");
    DBServerLogin.Server = QStringLiteral("127.0.0.1");
    DBServerLogin.Port = QByteArray(argv[2]).toInt();
    DBServerLogin.DBName = kAlias;
    DBServerLogin.DBUser = QStringLiteral("SYSDBA");
    DBServerLogin.DBPassword = kPassword;
    ProgEnv->FAFileName = kAlias;
    ProgEnv->FDataBase = kAlias;
    AskingPrompts prompts;
    if (!dmData->DBOpen()) {
        say(QStringLiteral("failed ") + prompts.dump().replace(u'\n', u' '));
        return 1;
    }
    say(QStringLiteral("ready"));
    std::string line;
    while (std::getline(std::cin, line)) {
        const QList<QByteArray> words = QByteArray::fromStdString(line).simplified().split(' ');
        if (words.size() < 2)
            break;
        prompts.clear();
        TQVAusleiheDesk desk;
        try {
            desk.open(words.at(0).toInt());
            desk.edBuchNr = QString::fromLatin1(words.at(1));
            desk.copyKey();
            desk.copyEnter();
        } catch (const FbError &e) {
            say(QStringLiteral("fehler ") + QString::fromUtf8(e.what()).simplified());
        }
        for (const kxtest::Shown &s : prompts.shown())
            say(QStringLiteral("meldung ") + s.heading + u'|' + s.kind);
        say(QStringLiteral("ok=%1").arg(desk.lbOK ? 1 : 0));
        say(QStringLiteral("ende"));
        desk.close();
    }
    dmData->DBClose();
    LendingParams = nullptr;
    return 0;
}

} // namespace

class TestDeskConnectionLoss : public QObject
{
    Q_OBJECT

    std::unique_ptr<Globals> m_g;
    kxdmtest::Server m_server;
    QString m_control; // the file that tells the preloaded library when the server dies
    int m_pupil = 0;

    QString schoolFile() const { return TdmData::DatabaseFile(m_g->schoolDir(kSchool)); }

    bool startServer(QString *error, int port = 0)
    {
        QProcessEnvironment env;
        env.insert(QStringLiteral("LD_PRELOAD"), QStringLiteral(KX_KILL_AT_COMMIT_LIBRARY));
        env.insert(QStringLiteral("KX_KILL_AT_COMMIT"), m_control);
        return m_server.start(kAlias, schoolFile(), kPassword, error, env, port);
    }

    void setMode(const QByteArray &mode)
    {
        QFile f(m_control);
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(mode);
    }

    // The next line of the desk (empty after a minute without one or when it ended).
    static QString lineOf(QProcess &desk)
    {
        while (!desk.canReadLine()) {
            if (desk.state() == QProcess::NotRunning || !desk.waitForReadyRead(60000))
                return QString::fromUtf8(desk.readAllStandardOutput()).trimmed();
        }
        return QString::fromUtf8(desk.readLine()).trimmed();
    }

private slots:
    void initTestCase()
    {
        kxdmtest::QuietPlatformWarnings();
        m_g = std::make_unique<Globals>();
        QVERIFY(m_g->isValid());
        m_control = m_g->dataDir() + QStringLiteral("kill-at-commit");
        QVERIFY(Globals::openLocal(kSchool));
        m_pupil = kxrows::pupil(QStringLiteral("Weber")).insert(dmData->DataBase());
        QVERIFY(dmData->DBClose());
    }

    void cleanup() { m_server.stop(); }

    void cleanupTestCase() { m_g.reset(); }

    void bookingWhileTheServerDies_data()
    {
        QTest::addColumn<QByteArray>("mode");
        QTest::addColumn<bool>("saved");
        QTest::newRow("killed after the commit was saved") << QByteArray("after") << true;
        QTest::newRow("killed before the commit was saved") << QByteArray("before") << false;
    }
    void bookingWhileTheServerDies()
    {
        QFETCH(QByteArray, mode);
        QFETCH(bool, saved);
        int copy = 0;
        {
            FbConnection c;
            c.attachLocal(schoolFile());
            copy = kxrows::copy(kxrows::title(QStringLiteral("Atlas")).insert(c), QStringLiteral("V")).insert(c);
        }
        setMode(QByteArray());
        QString error;
        QVERIFY2(startServer(&error), qPrintable(error));
        const int port = m_server.port();

        QProcess desk;
        desk.start(QCoreApplication::applicationFilePath(),
                   {QString::fromLatin1(kDeskArg), QString::number(port)});
        QVERIFY(desk.waitForStarted());
        const QString ready = lineOf(desk);
        QVERIFY2(ready == QLatin1String("ready"), qPrintable(ready + desk.readAllStandardError()));

        setMode(mode);
        desk.write(QStringLiteral("%1 %2\n").arg(m_pupil).arg(copy).toUtf8());
        // the server dies at the commit; the desk cannot tell what was saved and asks
        const QString question = lineOf(desk);
        QCOMPARE(question, QStringLiteral("frage Verbindung zum Datenbankserver unterbrochen"));
        QTRY_VERIFY_WITH_TIMEOUT(!m_server.isRunning(), 30000);

        // connecting again before the server runs again only asks again
        desk.write("1\n");
        QString line = lineOf(desk);
        QVERIFY2(line.startsWith(QLatin1String("frage Verbindung zum Datenbankserver unterbrochen")),
                 qPrintable(line));

        // the server runs again where the desk expects it
        setMode(QByteArray());
        QVERIFY2(startServer(&error, port), qPrintable(error));
        desk.write("1\n");
        QStringList messages;
        QString ok;
        for (line = lineOf(desk); !line.isEmpty() && line != QLatin1String("ende"); line = lineOf(desk)) {
            if (line.startsWith(QLatin1String("meldung ")))
                messages << line.mid(8);
            else if (line.startsWith(QLatin1String("ok=")))
                ok = line.mid(3);
            else
                messages << line;
        }
        QCOMPARE(line, QStringLiteral("ende"));
        desk.closeWriteChannel();
        QVERIFY(desk.waitForFinished(60000));

        // the two questions, the failed first attempt to open the school, then the result
        QStringList results = messages.filter(QStringLiteral("Fehler"));
        if (saved) {
            QVERIFY2(results.isEmpty(), qPrintable(messages.join(u'\n')));
            QCOMPARE(ok, QStringLiteral("1"));
        } else {
            QCOMPARE(results, QStringList{QStringLiteral("Fehler|W")});
            QCOMPARE(ok, QStringLiteral("0"));
        }
        m_server.stop();
        FbConnection c;
        c.attachLocal(schoolFile());
        QCOMPARE(c.selectValue(QStringLiteral("SELECT Status FROM Bestand WHERE ID=:id"), {{QStringLiteral("id"), copy}})
                     .toString(),
                 saved ? QStringLiteral("L") : QStringLiteral("V"));
        QCOMPARE(c.selectValue(QStringLiteral("SELECT COUNT(*) FROM Ausleihe WHERE ExemplarID=:id"),
                               {{QStringLiteral("id"), copy}})
                     .toInt(),
                 saved ? 1 : 0);
    }
};

int main(int argc, char **argv)
{
    if (argc >= 3 && qstrcmp(argv[1], kDeskArg) == 0)
        return deskMain(argc, argv);
    QApplication app(argc, argv);
    TestDeskConnectionLoss test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_deskconnectionloss.moc"
