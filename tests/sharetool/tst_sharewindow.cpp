// The network-share tool as it starts: its start-up (one copy per user session, the command
// line), and its window wired to a real server on loopback: start, the stop question while
// workstations are connected, stop, closing, the administrator password of the school.
//
// The test binary starts itself as a second running tool ("--instance") and to make the
// schools ("--school"). With KX_SCREENSHOT_DIR set, the window is saved there as
// "netzwerkfreigabe-gestoppt.png" and "netzwerkfreigabe-gestartet.png".

#include "firebird/fbconnection.h"
#include "firebird/fbengine.h"
#include "firebird/fberror.h"
#include "domain/serverlogin.h"
#include "domain/qvprog.h"
#include "firebird/schoolcreate.h"
#include "sharetool/fmain.h"
#include "sharetool/sharesettings.h"
#include "sharetool/sharetoolcontext.h"
#include "support/dialogscript.h"
#include "ui/qvmessages.h"
#include "support/testsupport.h"
#include "support_dm.h"
#include "support_share.h"

#include <QtCore/QDir>
#include <QtCore/QProcess>
#include <QtCore/QScopeGuard>
#include <QtCore/QTemporaryDir>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QGroupBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>

#include <cstdio>
#include <iostream>
#include <string>

using namespace kx::sharetool;
using kx::sharetool::TfrmMain; // the share tool's window (the program's may be declared too)

namespace {

const QString kPassword = QStringLiteral("Freigabe-77");

// A tool that runs (its window shown) until a line arrives. Given a port and a password, it
// starts serving the school on 127.0.0.1 with its Start button as the user does, and tells
// whether it serves and what its window showed.
int instanceMain(int argc, char **argv)
{
    QApplication app(argc, argv);
    TQVShareToolContext ctx(
        {QStringLiteral("KOXANetzwerkfreigabe"), QString::fromLocal8Bit(argv[3]), SampleSchoolName()},
        QString::fromLocal8Bit(argv[2]));
    const TQVShareOutcome outcome = ctx.Start();
    std::printf("outcome=%d\n", int(outcome));
    if (argc >= 6 && outcome == TQVShareOutcome::Running) {
        TfrmMain *w = ctx.MainWindow();
        w->SetBindAddress(QStringLiteral("127.0.0.1"));
        w->findChild<QLineEdit *>(QStringLiteral("eServerPort"))->setText(QString::fromLocal8Bit(argv[4]));
        w->findChild<QLineEdit *>(QStringLiteral("eUserPassword"))->setText(QString::fromLocal8Bit(argv[5]));
        kxtest::DialogScript shown;
        shown.press(QStringLiteral("OK")).press(QStringLiteral("OK")).press(QStringLiteral("OK"));
        w->findChild<QPushButton *>(QStringLiteral("StartButton"))->click();
        std::printf("started=%d\nshown=%s\n", w->Server().IsRunning() ? 1 : 0,
                    qPrintable(shown.texts().join(QStringLiteral(" | ")).replace(u'\n', u' ')));
    }
    std::printf("ready\n");
    std::fflush(stdout);
    std::string line;
    std::getline(std::cin, line);
    return 0;
}

QColor background(QWidget *w, QPalette::ColorRole role)
{
    return w->palette().color(role);
}

} // namespace

class TestShareWindow : public QObject
{
    Q_OBJECT

    QTemporaryDir m_work;
    QString m_school;
    QString m_adminSchool;
    QString m_otherSchool; // served by a second tool
    QString m_progFile;

    template <typename T> static T *child(QWidget *w, const char *name)
    {
        T *c = w->findChild<T *>(QString::fromLatin1(name));
        if (!c)
            qFatal("no widget %s", name);
        return c;
    }

    // The tool started on a school; the window listens on loopback and a free port.
    std::unique_ptr<TQVShareToolContext> startTool(const QString &folder)
    {
        auto ctx = std::make_unique<TQVShareToolContext>(
            QStringList{QStringLiteral("KOXANetzwerkfreigabe"), folder, SampleSchoolName()}, m_progFile);
        if (ctx->Start() != TQVShareOutcome::Running)
            return nullptr;
        TfrmMain *w = ctx->MainWindow();
        w->SetBindAddress(QStringLiteral("127.0.0.1"));
        child<QLineEdit>(w, "eServerPort")->setText(QString::number(kxdmtest::Server::freePort()));
        return ctx;
    }

    static kx::db::FbRemoteLogin workstation(TfrmMain *w)
    {
        kx::db::FbRemoteLogin l;
        l.host = QStringLiteral("127.0.0.1");
        l.port = child<QLineEdit>(w, "eServerPort")->text().toInt();
        l.database = child<QLineEdit>(w, "eDBName")->text();
        l.user = NetworkUserName(child<QLineEdit>(w, "eUserName")->text());
        l.password = child<QLineEdit>(w, "eUserPassword")->text();
        l.role = NetworkSchoolRole();
        l.connectTimeoutSeconds = 5;
        return l;
    }

    // A desk lends a copy to a pupil; it logs in first when it is not attached. The copies lent
    // before must show as lent there (the desk reached the school it booked in before). "" when
    // the copy was booked, else what went wrong.
    static QString lendAtDesk(kx::db::FbConnection &desk, const kx::db::FbRemoteLogin &login, int copy, int pupil,
                              const QList<int> &lentBefore)
    {
        try {
            if (!desk.isConnected())
                desk.attachRemote(login);
            for (int c : lentBefore) {
                if (desk.selectValue(QStringLiteral("SELECT STATUS FROM BESTAND WHERE ID = :id"),
                                     {{QStringLiteral("id"), c}})
                        .toString() != QLatin1String("L"))
                    return QStringLiteral("copy %1 is not lent in the school the desk reached").arg(c);
            }
            const qint64 booked = desk.execute(
                QStringLiteral("UPDATE BESTAND SET STATUS = 'L', BENUTZERID = :pupil, AUSLEIHDATUM = CURRENT_DATE "
                               "WHERE ID = :copy AND STATUS = 'V'"),
                {{QStringLiteral("pupil"), pupil}, {QStringLiteral("copy"), copy}});
            return booked == 1 ? QString() : QStringLiteral("copy %1 not booked").arg(copy);
        } catch (const kx::db::FbError &e) {
            return QString::fromUtf8(e.what());
        }
    }

    static void verifyStopped(TfrmMain *w)
    {
        QVERIFY(child<QPushButton>(w, "StartButton")->isEnabled());
        QVERIFY(!child<QPushButton>(w, "StopButton")->isEnabled());
        QCOMPARE(background(child<QLabel>(w, "pnTop"), QPalette::Window), TfrmMain::StoppedColor());
        QVERIFY(child<QWidget>(w, "pnHinweis")->isHidden());
        QVERIFY(!child<QWidget>(w, "pnZugangsdaten")->isHidden());
        QCOMPARE(child<QLabel>(w, "lbHinweisStart")->text(), StoppedHintText());
    }

    // Types the password and starts the server; the start shows no message.
    static void startWithPassword(TfrmMain *w)
    {
        child<QLineEdit>(w, "eUserPassword")->setText(kPassword);
        kxtest::DialogScript none;
        child<QPushButton>(w, "StartButton")->click();
        QVERIFY2(none.count() == 0, qPrintable(none.texts().join(u'\n')));
    }

    static void verifyStarted(TfrmMain *w)
    {
        QVERIFY(!child<QPushButton>(w, "StartButton")->isEnabled());
        QVERIFY(child<QPushButton>(w, "StopButton")->isEnabled());
        QCOMPARE(background(child<QLabel>(w, "pnTop"), QPalette::Window), TfrmMain::StartedColor());
        QVERIFY(!child<QWidget>(w, "pnHinweis")->isHidden());
        QVERIFY(child<QWidget>(w, "pnZugangsdaten")->isHidden());
        QVERIFY(w->Server().IsRunning());
    }

    static void screenshot(TfrmMain *w, const QString &name)
    {
        const QString dir = qEnvironmentVariable("KX_SCREENSHOT_DIR");
        if (dir.isEmpty())
            return;
        w->adjustSize();
        QCoreApplication::processEvents();
        w->grab().save(QDir(dir).filePath(name));
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_work.isValid());
        kxtest::redirectHome(m_work.filePath(QStringLiteral("home")));
        const QString runtime = m_work.filePath(QStringLiteral("run"));
        QVERIFY(QDir().mkpath(runtime));
        QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime));
        qputenv("KX_COMMON_DATA_DIR", QFile::encodeName(m_work.filePath(QStringLiteral("gemeinsam"))));
        QVERIFY(QDir().mkpath(m_work.filePath(QStringLiteral("prog"))));
        m_progFile = m_work.filePath(QStringLiteral("prog/KOXANetzwerkfreigabe"));
        kxdmtest::QuietPlatformWarnings();
        if (kx::db::FbEngine::serverProgram().isEmpty())
            QSKIP("The Firebird server (package firebird3.0-server) is not installed.");
        m_school = kxsharetest::MakeSampleSchool(m_work.filePath(QStringLiteral("daten")));
        QVERIFY(!m_school.isEmpty());
        m_adminSchool = kxsharetest::MakeSampleSchool(m_work.filePath(QStringLiteral("daten2")),
                                                      QStringLiteral("Admin-1"));
        QVERIFY(!m_adminSchool.isEmpty());
        m_otherSchool = kxsharetest::MakeSampleSchool(m_work.filePath(QStringLiteral("daten3")));
        QVERIFY(!m_otherSchool.isEmpty());
    }

    // Without a folder that exists the tool shows its hint and ends.
    void commandLineWithoutSchoolFolder_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::newRow("no arguments") << QStringList{QStringLiteral("KOXANetzwerkfreigabe")};
        QTest::newRow("folder missing")
            << QStringList{QStringLiteral("KOXANetzwerkfreigabe"),
                           m_work.filePath(QStringLiteral("gibtsnicht")), QStringLiteral("Schule")};
    }
    void commandLineWithoutSchoolFolder()
    {
        QFETCH(QStringList, arguments);
        kxtest::DialogScript dialogs;
        dialogs.press(QStringLiteral("OK"));
        TQVShareToolContext ctx(arguments, m_progFile);
        QCOMPARE(ctx.Start(), TQVShareOutcome::NoFolder);
        QVERIFY(!ctx.MainWindow());
        QCOMPARE(dialogs.count(), 1);
        QVERIFY2(dialogs.text(0).contains(QStringLiteral("Hinweis")) &&
                     dialogs.text(0).contains(QStringLiteral(
                         "Starten Sie die Netzwerkfreigabe über den Menüpunkt \"Datei>Netzwerkfreigabe\" im "
                         "Programm QVS Kornalis")),
                 qPrintable(dialogs.text(0)));
    }

    // A second copy says so and ends; the running one goes on; after it ended, the tool starts.
    void secondCopyOfTheTool()
    {
        QProcess first;
        first.start(QCoreApplication::applicationFilePath(),
                    {QStringLiteral("--instance"), m_progFile, m_school});
        QVERIFY(first.waitForReadyRead(60000));
        QCOMPARE(kxsharetest::ValueOf(QString::fromLocal8Bit(first.readAllStandardOutput()),
                                      QStringLiteral("outcome")),
                 QString::number(int(TQVShareOutcome::Running)));
        {
            kxtest::DialogScript dialogs;
            dialogs.press(QStringLiteral("OK"));
            TQVShareToolContext second({QStringLiteral("KOXANetzwerkfreigabe"), m_school, SampleSchoolName()},
                                       m_progFile);
            QCOMPARE(second.Start(), TQVShareOutcome::AlreadyRunning);
            QVERIFY(!second.MainWindow());
            QCOMPARE(dialogs.count(), 1);
            QVERIFY2(dialogs.text(0).contains(QStringLiteral("KOXA Netzwerkfreigabe")) &&
                         dialogs.text(0).contains(QStringLiteral("Das Programm läuft bereits.")),
                     qPrintable(dialogs.text(0)));
        }
        QCOMPARE(first.state(), QProcess::Running);
        first.write("\n");
        QVERIFY(first.waitForFinished(30000));
        auto ctx = startTool(m_school);
        QVERIFY(ctx);
    }

    // A second tool from another session of this machine (a runtime folder of its own, so the
    // one-copy guard lets it run) serves another school on another port. From the server folder
    // the first tool serves it is refused, says so in its window and changes nothing there (the
    // configuration, the alias, the share login and the engine's administrator stay the first
    // tool's); with a server folder of its own it serves beside the first. Either way the first
    // tool's desks go on booking, also after the second tool has ended.
    void secondToolOfAnotherSession_data()
    {
        QTest::addColumn<bool>("sameFolder");
        QTest::newRow("the same server folder: refused") << true;
        QTest::newRow("a server folder of its own: serves beside") << false;
    }
    void secondToolOfAnotherSession()
    {
        QFETCH(bool, sameFolder);
        auto ctx = startTool(m_school);
        QVERIFY(ctx);
        TfrmMain *w = ctx->MainWindow();
        startWithPassword(w);
        verifyStarted(w);
        if (QTest::currentTestFailed())
            return;
        const QString folder = w->Server().ConfigDir();
        const kx::db::FbRemoteLogin login = workstation(w);

        // the first tool's desk lends a copy
        kx::db::FbConnection desk;
        desk.attachRemote(login);
        const QStringList copies =
            desk.selectValue(QStringLiteral("SELECT LIST(ID) FROM (SELECT FIRST 4 ID FROM BESTAND WHERE STATUS = "
                                            "'V' ORDER BY ID)"))
                .toString()
                .split(u',');
        QCOMPARE(copies.size(), 4);
        const int pupil = desk.selectValue(QStringLiteral("SELECT MIN(ID) FROM BENUTZER")).toInt();
        QList<int> lent;
        // Lends the next copy at a desk of the first tool, in its school with what was lent there.
        auto lendNext = [&](kx::db::FbConnection &at) {
            const int copy = copies.at(lent.size()).toInt();
            const QString failure = lendAtDesk(at, login, copy, pupil, lent);
            if (failure.isEmpty())
                lent << copy;
            return failure;
        };
        QCOMPARE(lendNext(desk), QString());
        const QStringList before = kxsharetest::FolderContents(folder);

        // the second tool, in another session, for another school on another port
        const QString runtime = m_work.filePath(QStringLiteral("run-%1").arg(QTest::currentDataTag()));
        QVERIFY(QDir().mkpath(runtime));
        QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
        if (!sameFolder)
            env.insert(QStringLiteral("KX_COMMON_DATA_DIR"), m_work.filePath(QStringLiteral("gemeinsam-eigen")));
        const int otherPort = kxdmtest::Server::freePort();
        const QString otherPassword = QStringLiteral("Andere-Schule-9");
        QProcess second;
        second.setProcessEnvironment(env);
        second.start(QCoreApplication::applicationFilePath(),
                     {QStringLiteral("--instance"), m_progFile, m_otherSchool, QString::number(otherPort),
                      otherPassword});
        const auto endSecond = qScopeGuard([&second] {
            if (second.state() != QProcess::NotRunning) {
                second.write("\n");
                second.waitForFinished(150000);
            }
        });
        QString out;
        while (!out.contains(QLatin1String("ready\n")) && second.waitForReadyRead(300000))
            out += QString::fromLocal8Bit(second.readAllStandardOutput());
        QVERIFY2(out.contains(QLatin1String("ready\n")), qPrintable(out + second.readAllStandardError()));
        QCOMPARE(kxsharetest::ValueOf(out, QStringLiteral("outcome")), QString::number(int(TQVShareOutcome::Running)));

        // the first tool's desks go on: the one attached books again, a new one logs in and books,
        // and the first tool still reaches its server as the engine's administrator
        QCOMPARE(lendNext(desk), QString());
        {
            kx::db::FbConnection again;
            QCOMPARE(lendNext(again), QString());
            QCOMPARE(w->Server().ConnectedSessions(), 2);
        }
        verifyStarted(w);

        const QString shown = kxsharetest::ValueOf(out, QStringLiteral("shown"));
        if (sameFolder) {
            QCOMPARE(kxsharetest::ValueOf(out, QStringLiteral("started")), QStringLiteral("0"));
            QVERIFY2(shown.contains(QStringLiteral("Eine andere Netzwerkfreigabe läuft bereits")), qPrintable(out));
            QVERIFY2(shown.contains(QStringLiteral("aus demselben Ordner „%1“").arg(folder)), qPrintable(out));
            QVERIFY2(shown.contains(QLatin1String("Bitte beenden Sie zuerst die andere Netzwerkfreigabe")),
                     qPrintable(out));
            QVERIFY2(!shown.contains(QLatin1String(" | ")), qPrintable(out)); // one message
            QCOMPARE(kxsharetest::FolderContents(folder), before);
            QVERIFY(kxsharetest::PortFree(otherPort));
        } else {
            QVERIFY2(kxsharetest::ValueOf(out, QStringLiteral("started")) == QLatin1String("1"), qPrintable(out));
            QVERIFY2(shown.isEmpty(), qPrintable(out));
            kx::db::FbRemoteLogin other = login;
            other.port = otherPort;
            other.password = otherPassword;
            kx::db::FbConnection otherDesk;
            QCOMPARE(lendAtDesk(otherDesk, other, copies.at(0).toInt(), pupil, {}), QString());
        }

        // after the second tool has ended, a new desk of the first still logs in and books
        second.write("\n");
        QVERIFY(second.waitForFinished(150000));
        QCOMPARE(second.exitCode(), 0);
        {
            kx::db::FbConnection later;
            QCOMPARE(lendNext(later), QString());
        }
        desk.detach();
        QVERIFY(w->close());
    }

    void windowBeforeStart()
    {
        auto ctx = startTool(m_school);
        QVERIFY(ctx);
        TfrmMain *w = ctx->MainWindow();
        QCOMPARE(w->windowTitle(), QStringLiteral("Netzwerkfreigabe"));
        QCOMPARE(w->width(), 508);
        QCOMPARE(child<QLabel>(w, "pnTop")->text(), QStringLiteral("QVS Kornalis Netzwerkfreigabe"));
        verifyStopped(w);
        QCOMPARE(child<QLabel>(w, "lbLocalDBDirName")->text(),
                 QStringLiteral("Schuldatenbank:  Musterschule"));
        QCOMPARE(child<QLineEdit>(w, "eDBDir")->text(), m_school);
        QCOMPARE(child<QLineEdit>(w, "eDBName")->text(), QStringLiteral("QVS Kornalis"));
        QCOMPARE(child<QLineEdit>(w, "eUserName")->text(), QStringLiteral("QVS Kornalis"));
        QCOMPARE(child<QLineEdit>(w, "eServerAdress")->text(), HostIPv4Address());
        for (const char *ro : {"eServerAdress", "eDBName", "eUserName", "eDBDir"})
            QVERIFY2(child<QLineEdit>(w, ro)->isReadOnly(), ro);
        QVERIFY(!child<QLineEdit>(w, "eServerPort")->isReadOnly());
        QCOMPARE(child<QPushButton>(w, "StartButton")->text(), QStringLiteral("&Start"));
        QCOMPARE(child<QPushButton>(w, "StopButton")->text(), QStringLiteral("S&topp"));
        QCOMPARE(child<QPushButton>(w, "StartButton")->toolTip(), QStringLiteral("Netzwerkfreigabe starten"));
        QCOMPARE(child<QPushButton>(w, "StopButton")->toolTip(), QStringLiteral("Netzwerkfreigabe stoppen"));
        QCOMPARE(child<QGroupBox>(w, "pnZugangsdaten")->title(), QStringLiteral("Zugangsdaten"));

        // the password field: yellow while empty, white while it holds text, shown in plain text
        QLineEdit *pw = child<QLineEdit>(w, "eUserPassword");
        QCOMPARE(pw->echoMode(), QLineEdit::Normal);
        QCOMPARE(background(pw, QPalette::Base), TfrmMain::PasswordColor(true));
        QTest::keyClicks(pw, QStringLiteral("abc"));
        QCOMPARE(background(pw, QPalette::Base), TfrmMain::PasswordColor(false));
        pw->clear();
        QCOMPARE(background(pw, QPalette::Base), TfrmMain::PasswordColor(true));
        QVERIFY(TfrmMain::PasswordColor(true) != TfrmMain::PasswordColor(false));
        screenshot(w, QStringLiteral("netzwerkfreigabe-gestoppt.png"));
    }

    void portField_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("port");
        QTest::newRow("typed port") << QStringLiteral("12100") << 12100;
        QTest::newRow("blanks around it") << QStringLiteral(" 12100 ") << 12100;
        QTest::newRow("no number") << QStringLiteral("abc") << 12005;
        QTest::newRow("empty") << QString() << 12005;
        QTest::newRow("no room for the events port") << QStringLiteral("65535") << 12005;
        QTest::newRow("beyond the ports") << QStringLiteral("70000") << 12005;
        QTest::newRow("zero") << QStringLiteral("0") << 12005;
    }
    void portField()
    {
        QFETCH(QString, text);
        QFETCH(int, port);
        QCOMPARE(SharePortFromText(text), port);
    }

    void startWithoutPasswordShowsTheHint()
    {
        auto ctx = startTool(m_school);
        QVERIFY(ctx);
        TfrmMain *w = ctx->MainWindow();
        child<QLineEdit>(w, "eServerPort")->setText(QStringLiteral("abc"));
        kxtest::DialogScript dialogs;
        dialogs.press(QStringLiteral("OK"));
        child<QPushButton>(w, "StartButton")->click();
        QCOMPARE(dialogs.count(), 1);
        QVERIFY2(
            dialogs.text(0).contains(QStringLiteral("Hinweis")) &&
                dialogs.text(0).contains(QStringLiteral(
                    "Bitte vergeben Sie ein eigenes Passwort, um dem Zugang zur Datenbank zu schützen.")),
            qPrintable(dialogs.text(0)));
        QVERIFY(!w->Server().IsRunning());
        verifyStopped(w);
        QCOMPARE(background(child<QLineEdit>(w, "eUserPassword"), QPalette::Base),
                 TfrmMain::PasswordColor(true));
        QCOMPARE(child<QLineEdit>(w, "eServerPort")->text(), QStringLiteral("12005"));
    }

    // Stop asks only while workstations are connected; "Nein" keeps the server running.
    void startAndStop()
    {
        auto ctx = startTool(m_school);
        QVERIFY(ctx);
        TfrmMain *w = ctx->MainWindow();
        startWithPassword(w);
        verifyStarted(w);
        screenshot(w, QStringLiteral("netzwerkfreigabe-gestartet.png"));

        kx::db::FbConnection desk;
        desk.attachRemote(workstation(w));
        {
            kxtest::DialogScript question;
            question.press(QStringLiteral("Nein"));
            child<QPushButton>(w, "StopButton")->click();
            QCOMPARE(question.count(), 1);
            QVERIFY2(question.text(0).contains(StopQuestionText()), qPrintable(question.text(0)));
            verifyStarted(w);
            QCOMPARE(desk.selectValue(QStringLiteral("SELECT COUNT(*) FROM RDB$DATABASE")).toInt(), 1);
        }
        {
            kxtest::DialogScript question;
            question.press(QStringLiteral("Ja"));
            child<QPushButton>(w, "StopButton")->click();
            QCOMPARE(question.count(), 1);
            verifyStopped(w);
            QVERIFY(!w->Server().IsRunning());
        }
        desk.detach();

        // again, and with nobody connected stopped without a question
        kxtest::DialogScript none;
        child<QPushButton>(w, "StartButton")->click();
        verifyStarted(w);
        child<QPushButton>(w, "StopButton")->click();
        QVERIFY2(none.count() == 0, qPrintable(none.texts().join(u'\n')));
        verifyStopped(w);
    }

    // A server that ignores SIGTERM is killed only after the tool's StopTimeoutMs (10 s): the
    // stop shows the wait window and keeps the window's events going meanwhile (a timer of the
    // test sees it), then the window shows the server stopped and the desk is cut off.
    void stopOfAServerThatIgnoresSigtermShowsTheWaitWindow()
    {
        auto ctx = startTool(m_school);
        QVERIFY(ctx);
        TfrmMain *w = ctx->MainWindow();
        {
            kxsharetest::DeafServerStart deaf;
            startWithPassword(w);
        }
        verifyStarted(w);
        const qint64 pid = w->Server().ServerPid();
        QVERIFY(kxsharetest::EveryThreadBlocks(pid, SIGTERM));
        kx::db::FbConnection desk;
        desk.attachRemote(workstation(w));

        QStringList seen;
        QTimer probe;
        probe.setInterval(250);
        connect(&probe, &QTimer::timeout, this, [&seen] {
            if (WaitInfoVisible())
                seen << WaitInfoText();
        });
        probe.start();
        kxtest::DialogScript question;
        question.press(QStringLiteral("Ja"));
        child<QPushButton>(w, "StopButton")->click();
        probe.stop();
        QCOMPARE(question.count(), 1);
        QVERIFY(!seen.isEmpty());
        QCOMPARE(seen.first(), StopWaitText());
        QVERIFY(!WaitInfoVisible());
        verifyStopped(w);
        QVERIFY(kxsharetest::ProcessGone(pid));
        QVERIFY_THROWS_EXCEPTION(kx::db::FbError, desk.selectValue(QStringLiteral("SELECT 1 FROM RDB$DATABASE")));
    }

    // Closing the window ends the server and its connections without asking.
    void closingEndsTheServer()
    {
        auto ctx = startTool(m_school);
        QVERIFY(ctx);
        TfrmMain *w = ctx->MainWindow();
        startWithPassword(w); // a failed start's message is closed and named, not waited for
        verifyStarted(w);
        if (QTest::currentTestFailed())
            return;
        const qint64 pid = w->Server().ServerPid();
        kx::db::FbConnection desk;
        desk.attachRemote(workstation(w));
        kxtest::DialogScript none; // closing asks nothing
        QVERIFY(w->close());
        QVERIFY2(none.count() == 0, qPrintable(none.texts().join(u'\n')));
        QVERIFY(kxsharetest::ProcessGone(pid));
        QVERIFY_THROWS_EXCEPTION(kx::db::FbError,
                                 desk.selectValue(QStringLiteral("SELECT 1 FROM RDB$DATABASE")));
    }

    // The school's administrator password is asked before anything is served; a wrong one
    // starts nothing.
    void administratorPasswordOfTheSchool()
    {
        auto ctx = startTool(m_adminSchool);
        QVERIFY(ctx);
        TfrmMain *w = ctx->MainWindow();
        child<QLineEdit>(w, "eUserPassword")->setText(kPassword);
        {
            kxtest::DialogScript dialogs;
            dialogs.answer(QStringLiteral("falsch")).press(QStringLiteral("OK"));
            child<QPushButton>(w, "StartButton")->click();
            QCOMPARE(dialogs.count(), 2);
            QVERIFY2(dialogs.text(0).contains(QStringLiteral("Administratorkennwort")),
                     qPrintable(dialogs.text(0)));
            QVERIFY2(dialogs.text(1).contains(QStringLiteral("Kennwort ungültig")),
                     qPrintable(dialogs.text(1)));
            verifyStopped(w);
            kx::db::FbConnection desk;
            QVERIFY_THROWS_EXCEPTION(kx::db::FbError, desk.attachRemote(workstation(w)));
        }
        {
            kxtest::DialogScript dialogs;
            dialogs.answer(QStringLiteral("Admin-1"));
            child<QPushButton>(w, "StartButton")->click();
            QVERIFY2(dialogs.count() == 1, qPrintable(dialogs.texts().join(u'\n')));
            verifyStarted(w);
            if (QTest::currentTestFailed())
                return;
            kx::db::FbConnection desk;
            desk.attachRemote(workstation(w));
        }
    }
};

int main(int argc, char **argv)
{
    if (kxsharetest::IsSchoolCall(argc, argv))
        return kxsharetest::SchoolMain(argc, argv);
    if (argc >= 4 && qstrcmp(argv[1], "--instance") == 0)
        return instanceMain(argc, argv);
    QApplication app(argc, argv);
    TestShareWindow t;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&t, argc, argv);
}

#include "tst_sharewindow.moc"
