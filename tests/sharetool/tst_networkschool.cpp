// One machine, two main programs and the network-share tool: the first program has the sample
// school open locally, the tool (started as the program starts it, with the school's
// administrator password asked) serves that school, and a second program opens it as a network
// school through the choice dialog's network page with the typed password. Both lend, return
// and retire copies of the same database, and each sees what the other wrote.
//
// The test binary starts itself as the two programs ("--program"), each with a HOME, TMPDIR
// and XDG folders of its own, and to make the school ("--school"); the tool runs in the test.

#include "app/fmain.h"
#include "domain/data.h"
#include "firebird/fbconnection.h"
#include "firebird/fbengine.h"
#include "firebird/fbtable.h"
#include "domain/serverlogin.h"
#include "domain/qvprog.h"
#include "firebird/schoolcreate.h"
#include "sharetool/fmain.h"
#include "sharetool/sharesettings.h"
#include "sharetool/sharetoolcontext.h"
#include "support/dialogscript.h"
#include "support/testsupport.h"
#include "support_app.h"
#include "support_dm.h"
#include "support_share.h"

#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtCore/QProcess>
#include <QtCore/QTemporaryDir>
#include <QtCore/QTimer>
#include <QtCore/QSettings>
#include <QtTest/QTest>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>

#include <cstdio>
#include <iostream>
#include <string>

namespace {

const QString kServerPassword = QStringLiteral("Ausleihe 7b!");

QAbstractButton *button(QWidget *w, const char *name)
{
    return w->findChild<QAbstractButton *>(QString::fromLatin1(name));
}

// Fills the server login dialog as the staff would and saves it.
void typeServerLogin(QWidget *dialog, int port)
{
    const QList<QPair<const char *, QString>> fields = {
        {"eServer", QStringLiteral("127.0.0.1")},
        {"ePort", QString::number(port)},
        {"eDatenbankname", QStringLiteral("QVS Kornalis")},
        {"eBenutzername", QStringLiteral("QVS Kornalis")},
        {"ePasswort", kServerPassword},
    };
    for (const auto &f : fields) {
        if (auto *e = dialog->findChild<QLineEdit *>(QString::fromLatin1(f.first)))
            e->setText(f.second);
    }
    if (QAbstractButton *b = button(dialog, "btSpeichern"))
        b->click();
}

// One command of the test: "lend <copy> <pupil>", "return <copy>", "retire <copy>",
// "status <copy>" (read anew).
QString runCommand(const QString &line)
{
    const QStringList p = line.split(u' ');
    kx::db::FbConnection &db = dmData->DataBase();
    const int copy = p.value(1).toInt();
    if (p.at(0) == QLatin1String("status"))
        return db
            .selectValue(QStringLiteral("SELECT STATUS FROM BESTAND WHERE ID = :id"),
                         {{QStringLiteral("id"), copy}})
            .toString();
    if (p.at(0) == QLatin1String("retire"))
        return QString::number(dmData->LMAusmustern(copy, QDate::currentDate(), QStringLiteral("S"), false));
    kx::db::FbTable &copies = *dmData->tbBestand;
    copies.refresh();
    if (!copies.locateKey(copy))
        return QStringLiteral("no copy");
    copies.edit();
    if (p.at(0) == QLatin1String("lend")) {
        copies.setValue(QStringLiteral("Status"), QStringLiteral("L"));
        copies.setValue(QStringLiteral("BenutzerID"), p.value(2).toInt());
        copies.setValue(QStringLiteral("Ausleihdatum"), QDate::currentDate());
    } else {
        copies.setValue(QStringLiteral("Status"), QStringLiteral("V"));
        copies.setValue(QStringLiteral("BenutzerID"), QVariant());
        copies.setValue(QStringLiteral("Ausleihdatum"), QVariant());
    }
    copies.post();
    return QStringLiteral("ok");
}

// A main program: "--program <program file> local <data folder>" opens the sample school of
// the data folder; "--program <program file> network <port>" opens the network school with the
// choice dialog's network page and the server login dialog. Then it runs commands from stdin.
int programMain(int argc, char **argv)
{
    QApplication app(argc, argv);
    const QString progFile = QString::fromLocal8Bit(argv[2]);
    const bool network = qstrcmp(argv[3], "network") == 0;
    const QString arg = QString::fromLocal8Bit(argv[4]);
    if (!network) {
        TQVProg env(progFile);
        env.GetVersionInfo();
        auto s = env.UserSettings();
        s->setValue(QStringLiteral("Datei/DO"), QStringLiteral("A"));
        s->setValue(QStringLiteral("Datei/DatenordnerA"), arg);
        s->sync();
    }
    const auto ctx = kxapptest::StartProgram(QFileInfo(progFile).path());
    if (!ctx)
        return 2;
    kxtest::DialogScript dialogs;
    QStringList loginDialogs;
    if (network) {
        dialogs.then([port = arg.toInt(), &loginDialogs](QWidget *choice) {
            button(choice, "btnNetzwerk")->click();
            // the login dialog opens from the network "OK" (no login stored yet); the script of
            // this step answers it while the choice dialog waits
            kxtest::DialogScript login;
            login.then([port](QWidget *d) { typeServerLogin(d, port); });
            button(choice, "btnOKNetzwerk")->click();
            loginDialogs = login.texts();
        });
        button(ctx->MainWindow(), "btAuswahlSchule")->click();
    } else {
        DBServerLogin.SessionKind = QStringLiteral("L");
        DBServerLogin.DBName = SampleSchoolName();
        dmData->DBOpenChoice();
    }
    const kx::db::FbConnection &db = dmData->DataBase();
    std::printf("open=%d\nnetwork=%d\ntarget=%s\ndialogs=%s\nready\n", ProgEnv->DBOpen ? 1 : 0,
                db.isRemote() ? 1 : 0, qPrintable(db.target()),
                qPrintable((dialogs.texts() + loginDialogs).join(QStringLiteral(" | ")).replace(u'\n', u' ')));
    std::fflush(stdout);
    std::string line;
    while (std::getline(std::cin, line)) {
        const QString command = QString::fromStdString(line).trimmed();
        if (command == QLatin1String("end"))
            break;
        std::printf("%s\n", qPrintable(runCommand(command)));
        std::fflush(stdout);
    }
    dmData->DBClose();
    return 0;
}

} // namespace

class TestNetworkSchool : public QObject
{
    Q_OBJECT

    QTemporaryDir m_work;
    QString m_data;

    // A program of a user of this machine, with folders of its own and the program's own engine root.
    void startProgram(QProcess &p, const QString &user, const QStringList &arguments)
    {
        const QString home = m_work.filePath(user);
        QDir().mkpath(home + QStringLiteral("/tmp"));
        QDir().mkpath(home + QStringLiteral("/prog"));
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("HOME"), home);
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/.config"));
        env.insert(QStringLiteral("XDG_DATA_HOME"), home + QStringLiteral("/.local/share"));
        env.insert(QStringLiteral("XDG_CACHE_HOME"), home + QStringLiteral("/.cache"));
        env.insert(QStringLiteral("TMPDIR"), home + QStringLiteral("/tmp"));
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.remove(QStringLiteral("KX_FIREBIRD_ROOT"));
        env.remove(QStringLiteral("KX_PROG_DIR"));
        p.setProcessEnvironment(env);
        p.start(QCoreApplication::applicationFilePath(),
                QStringList{QStringLiteral("--program"), home + QStringLiteral("/prog/kornalis")} +
                    arguments);
    }

    static QString readUntil(QProcess &p, const QString &marker)
    {
        QString out;
        while (!out.contains(marker) && p.waitForReadyRead(120000))
            out += QString::fromLocal8Bit(p.readAllStandardOutput());
        return out;
    }

    static QString ask(QProcess &p, const QString &command)
    {
        p.write(command.toUtf8() + '\n');
        return readUntil(p, QStringLiteral("\n")).trimmed();
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_work.isValid());
        if (kx::db::FbEngine::serverProgram().isEmpty())
            QSKIP("The Firebird server (package firebird3.0-server) is not installed.");
        kxtest::redirectHome(m_work.filePath(QStringLiteral("werkzeug")));
        const QString runtime = m_work.filePath(QStringLiteral("run"));
        QVERIFY(QDir().mkpath(runtime));
        QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime));
        qputenv("KX_COMMON_DATA_DIR", QFile::encodeName(m_work.filePath(QStringLiteral("gemeinsam"))));
        kxdmtest::QuietPlatformWarnings();
        m_data = m_work.filePath(QStringLiteral("daten"));
        QVERIFY(!kxsharetest::MakeSampleSchool(m_data, QStringLiteral("Admin-1")).isEmpty());
    }

    void twoProgramsWorkOnTheServedSchool()
    {
        const QString school = QDir(m_data).filePath(SampleSchoolName());

        // the first program opens the school locally
        QProcess local;
        startProgram(local, QStringLiteral("anna"), {QStringLiteral("local"), m_data});
        const QString localOut = readUntil(local, QStringLiteral("ready\n"));
        QVERIFY2(kxsharetest::ValueOf(localOut, QStringLiteral("open")) == QLatin1String("1"),
                 qPrintable(localOut + local.readAllStandardError()));
        QCOMPARE(kxsharetest::ValueOf(localOut, QStringLiteral("network")), QStringLiteral("0"));

        // the tool, started as the program's command starts it, serves the school
        kx::sharetool::TQVShareToolContext tool(
            {QStringLiteral("KOXANetzwerkfreigabe"), school, SampleSchoolName()},
            m_work.filePath(QStringLiteral("prog/KOXANetzwerkfreigabe")));
        QCOMPARE(tool.Start(), kx::sharetool::TQVShareOutcome::Running);
        kx::sharetool::TfrmMain *window = tool.MainWindow();
        window->SetBindAddress(QStringLiteral("127.0.0.1"));
        const int port = kxdmtest::Server::freePort();
        window->findChild<QLineEdit *>(QStringLiteral("eServerPort"))->setText(QString::number(port));
        window->findChild<QLineEdit *>(QStringLiteral("eUserPassword"))->setText(kServerPassword);
        {
            kxtest::DialogScript admin;
            admin.answer(QStringLiteral("Admin-1"));
            button(window, "StartButton")->click();
            QVERIFY2(admin.count() == 1, qPrintable(admin.texts().join(u'\n')));
        }
        QVERIFY(window->Server().IsRunning());

        // the second program opens it as a network school with the typed access data
        QProcess remote;
        startProgram(remote, QStringLiteral("bernd"), {QStringLiteral("network"), QString::number(port)});
        const QString remoteOut = readUntil(remote, QStringLiteral("ready\n"));
        QVERIFY2(kxsharetest::ValueOf(remoteOut, QStringLiteral("open")) == QLatin1String("1"),
                 qPrintable(remoteOut + remote.readAllStandardError()));
        QCOMPARE(kxsharetest::ValueOf(remoteOut, QStringLiteral("network")), QStringLiteral("1"));
        QCOMPARE(kxsharetest::ValueOf(remoteOut, QStringLiteral("target")),
                 QStringLiteral("127.0.0.1/%1:QVS Kornalis").arg(port));
        QCOMPARE(window->Server().ConnectedSessions(), 1);

        // copies of the school and a pupil, as the first program sees them
        kx::db::FbConnection db;
        db.attachLocalAlias(kx::sharetool::ShareDatabaseName(), SchoolDatabaseFile(school));
        QStringList copies;
        {
            const QVariant ids = db.selectValue(QStringLiteral(
                "SELECT LIST(ID) FROM (SELECT FIRST 4 ID FROM BESTAND WHERE STATUS = 'V' ORDER BY ID)"));
            copies = ids.toString().split(u',');
        }
        QCOMPARE(copies.size(), 4);
        const QString pupil = db.selectValue(QStringLiteral("SELECT MIN(ID) FROM BENUTZER")).toString();
        db.detach();

        // lent at the network desk, seen locally; returned locally, seen at the network desk
        QCOMPARE(ask(remote, QStringLiteral("lend %1 %2").arg(copies.at(0), pupil)), QStringLiteral("ok"));
        QCOMPARE(ask(local, QStringLiteral("status ") + copies.at(0)), QStringLiteral("L"));
        QCOMPARE(ask(local, QStringLiteral("return ") + copies.at(0)), QStringLiteral("ok"));
        QCOMPARE(ask(remote, QStringLiteral("status ") + copies.at(0)), QStringLiteral("V"));
        QCOMPARE(ask(local, QStringLiteral("lend %1 %2").arg(copies.at(1), pupil)), QStringLiteral("ok"));
        QCOMPARE(ask(remote, QStringLiteral("status ") + copies.at(1)), QStringLiteral("L"));
        QCOMPARE(ask(remote, QStringLiteral("return ") + copies.at(1)), QStringLiteral("ok"));
        QCOMPARE(ask(local, QStringLiteral("status ") + copies.at(1)), QStringLiteral("V"));
        // retired through the program's routine on each side
        QCOMPARE(ask(remote, QStringLiteral("retire ") + copies.at(2)), QStringLiteral("0"));
        QCOMPARE(ask(local, QStringLiteral("status ") + copies.at(2)), QStringLiteral("A"));
        QCOMPARE(ask(local, QStringLiteral("retire ") + copies.at(3)), QStringLiteral("0"));
        QCOMPARE(ask(remote, QStringLiteral("status ") + copies.at(3)), QStringLiteral("A"));

        for (QProcess *p : {&remote, &local}) {
            p->write("end\n");
            QVERIFY(p->waitForFinished(60000));
            QCOMPARE(p->exitCode(), 0);
        }
        QVERIFY(window->close());
        QVERIFY(!window->Server().IsRunning());
    }
};

int main(int argc, char **argv)
{
    if (kxsharetest::IsSchoolCall(argc, argv))
        return kxsharetest::SchoolMain(argc, argv);
    if (argc >= 5 && qstrcmp(argv[1], "--program") == 0)
        return programMain(argc, argv);
    QApplication app(argc, argv);
    TestNetworkSchool t;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&t, argc, argv);
}

#include "tst_networkschool.moc"
