// One machine, two main programs and the network-share tool: the first program has the sample
// school open locally and gives the command "Netzwerkfreigabe (Ausleihprogramme verbinden)"
// (with the school's administrator password): it closes the school, starts the tool and says
// so. The tool, started with the arguments the program gave it, serves that school (with the
// administrator password asked again); then both programs open it as a network school through
// the choice dialog's network page with the typed password. Both lend, return and retire copies
// of the same database, and each sees what the other wrote.
//
// The test binary starts itself as the two programs ("--program"), each with a HOME, TMPDIR
// and XDG folders of its own, and to make the school ("--school"). The tool runs in the test:
// the program file the first program starts for it only writes down how it was called.

#include "app/fmain.h"
#include "app/maincommands.h"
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
#include <QtWidgets/QMenu>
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

// Opens the network school served on the port as the staff would: "Schule auswählen", the
// choice dialog's network page and the server login dialog. The texts of the dialogs shown.
QStringList openNetworkSchool(TQVAppContext &ctx, int port)
{
    kxtest::DialogScript dialogs;
    QStringList loginDialogs;
    dialogs.then([port, &loginDialogs](QWidget *choice) {
        button(choice, "btnNetzwerk")->click();
        // the login dialog opens from the network "OK" (no login stored yet); the script of
        // this step answers it while the choice dialog waits
        kxtest::DialogScript login;
        login.then([port](QWidget *d) { typeServerLogin(d, port); });
        button(choice, "btnOKNetzwerk")->click();
        loginDialogs = login.texts();
    });
    button(ctx.MainWindow(), "btAuswahlSchule")->click();
    return dialogs.texts() + loginDialogs;
}

// The program's command for the network share, as the staff gives it: from the "Datei" menu,
// with the school's administrator password, and the information that follows confirmed. The
// lines each dialog showed, the dialogs apart by " || ".
QString shareTheSchool(TQVAppContext &ctx, const QString &adminPassword)
{
    kxtest::DialogScript dialogs;
    dialogs.answer(adminPassword).press(QStringLiteral("OK"));
    QMenu *file = ctx.MainWindow()->findChild<QMenu *>(QStringLiteral("mnuMainDatei"));
    QAction *share = ctx.MainWindow()->findChild<QAction *>(QStringLiteral("mnuNetzwerkfreigabe"));
    if (!file || !share || !file->actions().contains(share))
        return QStringLiteral("no menu item");
    file->popup(ctx.MainWindow()->mapToGlobal(QPoint(0, 0)));
    if (!QTest::qWaitForWindowExposed(file))
        return QStringLiteral("the menu did not open");
    // down the menu to the item, and Enter
    for (int i = 0; i < file->actions().size() && file->activeAction() != share; ++i)
        QTest::keyClick(file, Qt::Key_Down);
    if (file->activeAction() != share)
        return QStringLiteral("the menu item cannot be reached");
    QTest::keyClick(file, Qt::Key_Return);
    kxtest::RunQueuedWork();
    QStringList shown;
    for (int i = 0; i < dialogs.count(); ++i)
        shown << dialogs.lines(i).join(QStringLiteral(" | "));
    return shown.join(QStringLiteral(" || "));
}

// A main program: "--program <program file> local <data folder>" opens the sample school of
// the data folder with "Schule auswählen"; "--program <program file> network <port>" opens the network school with the
// choice dialog's network page and the server login dialog. Then it runs commands from stdin:
// those of runCommand, "share <administrator password>" (the menu command of the network share)
// and "network <port>" (the network school opened as above).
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
    QStringList dialogs;
    if (network) {
        dialogs = openNetworkSchool(*ctx, arg.toInt());
    } else {
        kxapptest::ChooseOnlySchool(*ctx, &dialogs);
    }
    const auto report = [&dialogs] {
        const kx::db::FbConnection &db = dmData->DataBase();
        std::printf("open=%d\nnetwork=%d\ntarget=%s\ndialogs=%s\nready\n", ProgEnv->DBOpen ? 1 : 0,
                    db.isRemote() ? 1 : 0, qPrintable(db.target()),
                    qPrintable(dialogs.join(QStringLiteral(" | ")).replace(u'\n', u' ')));
        std::fflush(stdout);
    };
    report();
    std::string line;
    while (std::getline(std::cin, line)) {
        const QString command = QString::fromStdString(line).trimmed();
        if (command == QLatin1String("end"))
            break;
        if (command.startsWith(QLatin1String("share "))) {
            const QString shown = shareTheSchool(*ctx, command.section(u' ', 1));
            std::printf("open=%d\nshown=%s\nshared\n", ProgEnv->DBOpen ? 1 : 0,
                        qPrintable(QString(shown).replace(u'\n', u' ')));
            std::fflush(stdout);
        } else if (command.startsWith(QLatin1String("network "))) {
            dialogs = openNetworkSchool(*ctx, command.section(u' ', 1).toInt());
            report();
        } else {
            std::printf("%s\n", qPrintable(runCommand(command)));
            std::fflush(stdout);
        }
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
        // what the first program starts as the tool: a program file that writes down its arguments
        const QString toolFile = m_work.filePath(QStringLiteral("anna/prog/KOXANetzwerkfreigabe"));
        const QString called = toolFile + QStringLiteral(".aufruf");
        {
            QVERIFY(QDir().mkpath(QFileInfo(toolFile).path()));
            QFile stand(toolFile);
            QVERIFY(stand.open(QIODevice::WriteOnly));
            stand.write("#!/bin/sh\nprintf '%s\\n' \"$@\" > \"$0.neu\" && mv \"$0.neu\" \"$0.aufruf\"\n");
            stand.close();
            QVERIFY(stand.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        }

        // the first program opens the school locally
        QProcess local;
        startProgram(local, QStringLiteral("anna"), {QStringLiteral("local"), m_data});
        const QString localOut = readUntil(local, QStringLiteral("ready\n"));
        QVERIFY2(kxsharetest::ValueOf(localOut, QStringLiteral("open")) == QLatin1String("1"),
                 qPrintable(localOut + local.readAllStandardError()));
        QCOMPARE(kxsharetest::ValueOf(localOut, QStringLiteral("network")), QStringLiteral("0"));

        // and gives the command of the network share: the school is closed, the tool started
        local.write("share Admin-1\n");
        const QString shareOut = readUntil(local, QStringLiteral("shared\n"));
        QVERIFY2(shareOut.contains(QLatin1String("shared\n")), qPrintable(shareOut + local.readAllStandardError()));
        QVERIFY2(kxsharetest::ValueOf(shareOut, QStringLiteral("open")) == QLatin1String("0"), qPrintable(shareOut));
        const QString shown = kxsharetest::ValueOf(shareOut, QStringLiteral("shown"));
        const QStringList dialogs = shown.split(QStringLiteral(" || "));
        // the administrator password, then the information
        QVERIFY2(dialogs.size() == 2, qPrintable(shown));
        QVERIFY2(dialogs.at(0).contains(QStringLiteral(" | Administratorkennwort | ")), qPrintable(shown));
        QVERIFY2(dialogs.at(1).endsWith(QStringLiteral(" | Netzwerkfreigabe | ") + NetworkShareClosedText()),
                 qPrintable(shown));
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(called), 60000);
        QStringList arguments;
        {
            QFile f(called);
            QVERIFY(f.open(QIODevice::ReadOnly));
            arguments = QString::fromLocal8Bit(f.readAll()).split(u'\n', Qt::SkipEmptyParts);
        }
        QCOMPARE(arguments.size(), 2);
        QCOMPARE(QDir(arguments.at(0)).canonicalPath(), QDir(school).canonicalPath());
        QCOMPARE(arguments.at(1), SampleSchoolName());

        // the tool, with the arguments the program gave it, serves the school
        kx::sharetool::TQVShareToolContext tool(QStringList{QStringLiteral("KOXANetzwerkfreigabe")} + arguments,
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

        // both programs open it as a network school with the typed access data
        QProcess remote;
        startProgram(remote, QStringLiteral("bernd"), {QStringLiteral("network"), QString::number(port)});
        const QString remoteOut = readUntil(remote, QStringLiteral("ready\n"));
        local.write(QStringLiteral("network %1\n").arg(port).toUtf8());
        const QString againOut = readUntil(local, QStringLiteral("ready\n"));
        for (const QString &out : {remoteOut, againOut}) {
            QVERIFY2(kxsharetest::ValueOf(out, QStringLiteral("open")) == QLatin1String("1"), qPrintable(out));
            QCOMPARE(kxsharetest::ValueOf(out, QStringLiteral("network")), QStringLiteral("1"));
            QCOMPARE(kxsharetest::ValueOf(out, QStringLiteral("target")),
                     QStringLiteral("127.0.0.1/%1:QVS Kornalis").arg(port));
        }
        QCOMPARE(window->Server().ConnectedSessions(), 2);

        // copies of the school and a pupil, as a desk reads them
        QStringList copies;
        QString pupil;
        {
            kx::db::FbConnection db;
            db.attachRemote(kxsharetest::ShareDeskLogin(port, kServerPassword, 30));
            copies = db.selectValue(QStringLiteral("SELECT LIST(ID) FROM (SELECT FIRST 4 ID FROM BESTAND WHERE "
                                                   "STATUS = 'V' ORDER BY ID)"))
                         .toString()
                         .split(u',');
            pupil = db.selectValue(QStringLiteral("SELECT MIN(ID) FROM BENUTZER")).toString();
        }
        QCOMPARE(copies.size(), 4);

        // lent at one desk, seen at the other; returned there, seen at the first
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
