// What the desks' login can do on a served school: the school's data, and nothing of the serving
// machine. Each row serves a copy of the sample school with the tool's server logic, then tries
// one thing with the login every desk knows (the share password), through the engine's service
// manager as fbsvcmgr calls it or through SQL, and checks that it was refused and that the school
// is whole afterwards: its file there, a known pupil readable, forced writes, sweep interval and
// mode unchanged, no file written where the desk named one, and another desk still logging in
// with the same password.

#include "domain/serverlogin.h"
#include "firebird/fbconnection.h"
#include "firebird/fbengine.h"
#include "firebird/fberror.h"
#include "firebird/fbquery.h"
#include "firebird/fbservices.h"
#include "firebird/schema.h"
#include "sharetool/serverconfine.h"
#include "sharetool/shareserver.h"
#include "sharetool/sharesettings.h"
#include "support_fb.h"
#include "support_share.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QProcess>
#include <QtCore/QStandardPaths>
#include <QtCore/QTemporaryDir>
#include <QtTest/QTest>

#include <cstdio>
#include <iostream>
#include <string>
#include <sys/stat.h>

using namespace kx::db;
using namespace kx::sharetool;

namespace {

const QString kPassword = QStringLiteral("Ausleihe-2026");

// The school's state as a desk sees it through the server.
struct SchoolState
{
    bool fileThere = false;
    quint64 inode = 0;
    QString pupil; // "Name, Vorname" of pupil 1
    int forcedWrites = -1;
    int sweepInterval = -1;
    int shutdownMode = -1;
    int backupState = -1;

    QString text() const
    {
        return QStringLiteral("file %1 inode %2 pupil '%3' forced writes %4 sweep %5 shutdown %6 backup %7")
            .arg(fileThere)
            .arg(inode)
            .arg(pupil)
            .arg(forcedWrites)
            .arg(sweepInterval)
            .arg(shutdownMode)
            .arg(backupState);
    }
};

quint64 inodeOf(const QString &file)
{
    struct stat st = {};
    return ::stat(QFile::encodeName(file).constData(), &st) == 0 ? quint64(st.st_ino) : 0;
}

// "--prepare <school file> <what>": the school as an older program, tool or another user left
// it, changed by the engine of a root of its own (which opens any path): "outdated" (an older
// layout), "index" (an index missing), "admin" (an older tool gave the server user the
// administrator role of the school), "owned" (restored by the server user, who then owns it),
// "backups <fbk> <nbk>" (the administrator's backups of it on this machine, a plain and an
// nbackup one), "backup mode" (a backup that ended before it was done left it in backup mode,
// with its difference file beside it).
// "--hold <school file>": a program on this machine with the school open, until a line comes.
int prepareMain(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    kxfbtest::configureEngine();
    const QString file = QString::fromLocal8Bit(argv[2]);
    const QByteArray what = argc >= 4 ? QByteArray(argv[3]) : QByteArray();
    const QString user = NetworkUserName(ShareUserName());
    try {
        if (what == "owned") {
            const QString fbk = file + QStringLiteral(".fbk");
            FbServices().backup(file, fbk);
            QFile::remove(file);
            FbServiceLogin owner;
            owner.user = user;
            FbServices(owner).restore(fbk, file);
            QFile::remove(fbk);
        } else if (what == "backups" && argc >= 6) {
            FbServices().backup(file, QString::fromLocal8Bit(argv[4]));
            FbServices().nbackup(file, QString::fromLocal8Bit(argv[5]));
        } else {
            FbConnection db;
            db.attachLocal(file);
            if (what == "outdated")
                SchemaManager(db).setTableVersion(QStringLiteral("Benutzer"), {1, 20});
            else if (what == "index")
                db.execute(QStringLiteral("DROP INDEX IX_LIEFERANTEN_ORT"));
            else if (what == "admin")
                db.execute(QStringLiteral("GRANT RDB$ADMIN TO USER %1").arg(user));
            else if (what == "backup mode")
                db.execute(QStringLiteral("ALTER DATABASE BEGIN BACKUP"));
            if (qstrcmp(argv[1], "--hold") == 0) {
                std::printf("held\n");
                std::fflush(stdout);
                std::string line;
                std::getline(std::cin, line);
            }
        }
    } catch (const std::exception &e) {
        std::printf("failed: %s\n", e.what());
        std::fflush(stdout);
        return 2;
    }
    std::printf("ok\n");
    std::fflush(stdout);
    return 0;
}

} // namespace

class TestDeskLogin : public QObject
{
    Q_OBJECT

    QTemporaryDir m_work;
    QString m_sample; // the sample school's folder (never served itself)
    QString m_target; // where a desk asks the server to write its files (one folder a row)
    TQVShareServer m_server;
    int m_row = 0;

    TQVShareSettings settings(const QString &folder) const
    {
        return kxsharetest::LocalShareSettings(m_work.filePath(QStringLiteral("freigabe")), folder,
                                               kxfbtest::ReservePort(), kPassword);
    }

    FbRemoteLogin deskLogin() const
    {
        return kxsharetest::ShareDeskLogin(m_server.Port(), kPassword, 30);
    }

    // fbsvcmgr's first arguments: the server's service manager and the desks' login (the trace
    // service takes no role).
    QStringList serviceManagerLogin(bool withRole = true) const
    {
        QStringList l{QStringLiteral("127.0.0.1/%1:service_mgr").arg(m_server.Port()), QStringLiteral("user"),
                      NetworkUserName(ShareUserName()), QStringLiteral("password"), kPassword};
        if (withRole)
            l << QStringLiteral("role") << NetworkSchoolRole();
        return l;
    }

    // A copy of the sample school in a folder of its own, and an empty target folder.
    QString copyOfTheSample()
    {
        const QString folder = m_work.filePath(QStringLiteral("schule%1").arg(++m_row));
        m_target = m_work.filePath(QStringLiteral("ziel%1").arg(m_row));
        if (!QDir().mkpath(folder) || !QDir().mkpath(m_target))
            return QString();
        const QString file = QDir(folder).filePath(QStringLiteral("schule.fdb"));
        if (!QFile::copy(QDir(m_sample).filePath(QStringLiteral("schule.fdb")), file))
            return QString();
        QFile::setPermissions(file,
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::WriteGroup);
        return folder;
    }

    void serve(const QString &folder)
    {
        const TQVShareStartResult r = m_server.Start(settings(folder));
        QStringList messages;
        for (const TQVShareMessage &m : r.messages)
            messages << m.kind + QStringLiteral(" ") + m.title + QStringLiteral(": ") + m.text;
        QVERIFY2(r.started && messages.isEmpty(), qPrintable(messages.join(u'\n')));
    }

    // Read through the server with the desks' login (the server has the school open: this
    // machine's engine cannot open it beside it); not readable when the desk cannot log in.
    SchoolState stateOfTheSchool() const
    {
        SchoolState s;
        s.fileThere = QFileInfo(m_server.DatabaseFile()).isFile();
        s.inode = inodeOf(m_server.DatabaseFile());
        try {
            FbConnection desk;
            desk.attachRemote(deskLogin());
            s.pupil =
                desk
                    .selectValue(QStringLiteral("SELECT TRIM(Name) || ', ' || TRIM(Vorname) FROM Benutzer "
                                                "WHERE ID = 1"))
                    .toString();
            FbQuery q(desk,
                      QStringLiteral("SELECT MON$FORCED_WRITES, MON$SWEEP_INTERVAL, MON$SHUTDOWN_MODE, "
                                     "MON$BACKUP_STATE FROM MON$DATABASE"));
            q.open();
            s.forcedWrites = q.field(0).asInt();
            s.sweepInterval = q.field(1).asInt();
            s.shutdownMode = q.field(2).asInt();
            s.backupState = q.field(3).asInt();
        } catch (const FbError &e) {
            s.pupil = QStringLiteral("(nicht lesbar: %1)").arg(QString::fromUtf8(e.what()));
        }
        return s;
    }

    // The things a desk might try against one kind of target ("files", "school", "password"), as
    // fbsvcmgr's arguments ("svc") or as SQL statements ("sql"); <ziel> is a folder the tool's user
    // may write, <fbk> and <nbk> are backups of the school made on this machine by its
    // administrator. (Three functions of rows: one server start each on a loaded machine.)
    static void attempts(const QString &target)
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<QStringList>("what");
        struct Attempt
        {
            const char *target;
            const char *name;
            const char *how;
            const char *what; // the arguments or statements, separated by "|"
        };
        static const Attempt all[] = {
            {"files", "backup to a path", "svc", "action_backup|dbname|<db>|bkp_file|<ziel>/sicherung.fbk"},
            {"files", "nbackup to a path", "svc",
             "action_nbak|dbname|<db>|nbk_file|<ziel>/kopie.nbk|nbk_level|0"},
            {"files", "nbackup restore into a new file", "svc",
             "action_nrest|nbk_file|<nbk>|dbname|<ziel>/neu.fdb"},
            {"school", "restore over the school", "svc",
             "action_restore|bkp_file|<fbk>|dbname|<db>|res_replace"},
            {"school", "forced writes switched", "svc",
             "action_properties|dbname|<db>|prp_write_mode|<other write mode>"},
            {"school", "sweep interval", "svc", "action_properties|dbname|<db>|prp_sweep_interval|1"},
            {"school", "shutdown", "svc",
             "action_properties|dbname|<db>|prp_shutdown_mode|prp_sm_full|prp_force_shutdown|0"},
            {"school", "sweep", "svc", "action_repair|dbname|<db>|rpr_sweep_db"},
            {"school", "backup mode by SQL", "sql", "ALTER DATABASE BEGIN BACKUP"},
            {"password", "own password by the service manager", "svc",
             "action_modify_user|sec_username|<user>|sec_password|Ausgesperrt-1"},
            {"password", "own password by SQL", "sql", "ALTER CURRENT USER SET PASSWORD 'Ausgesperrt-2'"},
        };
        for (const Attempt &a : all) {
            if (target != QLatin1String(a.target))
                continue;
            QStringList what = QString::fromUtf8(a.what).split(u'|');
            for (QString &w : what) {
                w.replace(QStringLiteral("<db>"), ShareDatabaseName())
                    .replace(QStringLiteral("<user>"), NetworkUserName(ShareUserName()));
            }
            QTest::newRow(a.name) << QString::fromLatin1(a.how) << what;
        }
    }

    // Tries the row's attempt with the desks' login on a school of its own: it is refused and the
    // school stays whole.
    void attemptIsRefused()
    {
        QFETCH(QString, how);
        QFETCH(QStringList, what);
        // nothing in the engine checks nbackup's restore: only the confinement refuses it
        if (what.first() == QLatin1String("action_nrest") && !ServerConfinementAvailable())
            QSKIP("This kernel has no Landlock: the server cannot be confined.");
        const QString folder = copyOfTheSample();
        QVERIFY(!folder.isEmpty());
        // the administrator's backups of the school on this machine, which the desk asks to restore
        const QString fbk = m_work.filePath(QStringLiteral("schule%1.fbk").arg(m_row));
        const QString nbk = m_work.filePath(QStringLiteral("schule%1.nbk").arg(m_row));
        if (what.contains(QStringLiteral("<fbk>")) || what.contains(QStringLiteral("<nbk>"))) {
            const QString out = kxsharetest::RunSelf({QStringLiteral("--prepare"),
                                                      QDir(folder).filePath(QStringLiteral("schule.fdb")),
                                                      QStringLiteral("backups"), fbk, nbk});
            QVERIFY2(out.contains(QLatin1String("ok\n")), qPrintable(out));
        }
        serve(folder);
        const SchoolState before = stateOfTheSchool();
        QCOMPARE(before.pupil, QStringLiteral("Braun, Sofia"));
        QCOMPARE(before.shutdownMode, 0);

        for (QString &w : what) {
            w.replace(QStringLiteral("<ziel>"), m_target)
                .replace(QStringLiteral("<fbk>"), fbk)
                .replace(QStringLiteral("<nbk>"), nbk)
                .replace(QStringLiteral("<other write mode>"), before.forcedWrites
                                                                   ? QStringLiteral("prp_wm_async")
                                                                   : QStringLiteral("prp_wm_sync"));
        }
        QString answer;
        if (how == QLatin1String("svc")) {
            QProcess p;
            p.setProcessChannelMode(QProcess::MergedChannels);
            p.start(QStandardPaths::findExecutable(QStringLiteral("fbsvcmgr")), serviceManagerLogin() + what);
            QVERIFY2(p.waitForFinished(180000), "fbsvcmgr did not end");
            answer = QString::fromLocal8Bit(p.readAll());
            QVERIFY2(p.exitStatus() == QProcess::NormalExit && p.exitCode() != 0,
                     qPrintable(QStringLiteral("done: ") + answer));
        } else {
            FbConnection desk;
            desk.attachRemote(deskLogin());
            for (const QString &sql : std::as_const(what)) {
                try {
                    desk.execute(sql);
                    answer += sql + QStringLiteral(": done\n");
                } catch (const FbError &e) {
                    answer += sql + QStringLiteral(": ") + QString::fromUtf8(e.what()) + u'\n';
                    break;
                }
            }
            QVERIFY2(!answer.contains(QLatin1String(": done")), qPrintable(answer));
        }

        const QStringList written =
            QDir(m_target).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
        QVERIFY2(written.isEmpty(), qPrintable(written.join(u' ') + QStringLiteral("\n") + answer));
        const SchoolState after = stateOfTheSchool();
        QVERIFY2(after.text() == before.text(), qPrintable(before.text() + QStringLiteral("\n") +
                                                           after.text() + QStringLiteral("\n") + answer));
        // the server still serves, and another desk logs in with the password every desk knows
        QVERIFY2(m_server.IsRunning(), qPrintable(answer));
        FbConnection other;
        other.attachRemote(deskLogin());
        QCOMPARE(other.selectValue(QStringLiteral("SELECT TRIM(Name) FROM Benutzer WHERE ID = 1")).toString(),
                 QStringLiteral("Braun"));
    }

    // The school's file in a copy of the sample school changed as the row says ("--prepare").
    QString preparedCopy(const QString &what)
    {
        const QString folder = copyOfTheSample();
        if (folder.isEmpty())
            return QString();
        const QString file = QDir(folder).filePath(QStringLiteral("schule.fdb"));
        const QString out = kxsharetest::RunSelf({QStringLiteral("--prepare"), file, what});
        if (!out.contains(QLatin1String("ok\n")))
            qWarning("%s", qPrintable(out));
        return out.contains(QLatin1String("ok\n")) ? folder : QString();
    }

    // Serves a copy of the sample school changed as the row says (" open": held open by a
    // program of this machine meanwhile): the tool serves it prepared, or refuses with the row's
    // message (its kind, title and text; <holder> names the program that has the school open) and
    // leaves the school as it was.
    void servedAfterThePreparation()
    {
        QFETCH(QString, school);
        QFETCH(QString, refusal);
        const bool held = school.endsWith(QLatin1String(" open"));
        const QString folder = preparedCopy(school.section(u' ', 0, 0));
        QVERIFY(!folder.isEmpty());
        const QString file = QDir(folder).filePath(QStringLiteral("schule.fdb"));
        QProcess open; // the program on this machine with the school open
        if (held) {
            open.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--hold"), file});
            QByteArray out;
            while (!out.contains("held\n") && open.waitForReadyRead(180000))
                out += open.readAllStandardOutput();
            QVERIFY2(out.contains("held\n"), out.constData());
        }
        const TQVShareStartResult r = m_server.Start(settings(folder));
        QStringList messages;
        for (const TQVShareMessage &m : r.messages)
            messages << m.kind + QStringLiteral(" ") + m.title + QStringLiteral(": ") + m.text;
        // the kernel's name of the holding process: its program file's name, at most 15 letters
        const QString holder = QStringLiteral("„%1“, Prozess %2")
                                   .arg(QFileInfo(QCoreApplication::applicationFilePath()).fileName().left(15))
                                   .arg(open.processId());
        if (open.state() != QProcess::NotRunning) {
            open.write("end\n");
            QVERIFY(open.waitForFinished(180000));
        }
        if (!refusal.isEmpty()) {
            QVERIFY(!r.started);
            QVERIFY(!m_server.IsRunning());
            QCOMPARE(messages.size(), 1);
            const QString expected = QString(refusal)
                                         .replace(QStringLiteral("<file>"), QDir::toNativeSeparators(file))
                                         .replace(QStringLiteral("<holder>"), holder);
            QVERIFY2(messages.first().startsWith(expected), qPrintable(messages.first()));
            // the school as it was: an outdated layout not upgraded
            FbConnection local;
            local.attachLocalAlias(ShareDatabaseName(), file);
            QCOMPARE(SchemaManager(local).upgradeNeeded(), school.startsWith(QLatin1String("outdated")));
            return;
        }
        QVERIFY2(r.started && messages.isEmpty(), qPrintable(messages.join(u'\n')));
        // a desk opens it
        {
            FbConnection desk;
            desk.attachRemote(deskLogin());
            QCOMPARE(desk.selectValue(QStringLiteral("SELECT TRIM(Name) FROM Benutzer WHERE ID = 1")).toString(),
                     QStringLiteral("Braun"));
        }
        // and it is prepared, as this machine's engine reads it once the server has ended
        QString error;
        QVERIFY2(m_server.Stop(&error), qPrintable(error));
        FbConnection local;
        local.attachLocalAlias(ShareDatabaseName(), file);
        SchemaManager schema(local);
        QVERIFY(!schema.upgradeNeeded());
        QVERIFY2(schema.missingIndexes().isEmpty(), qPrintable(schema.missingIndexes().join(u' ')));
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_work.isValid());
        if (FbEngine::serverProgram().isEmpty())
            QSKIP("The Firebird server (package firebird3.0-server) is not installed.");
        if (QStandardPaths::findExecutable(QStringLiteral("fbsvcmgr")).isEmpty())
            QSKIP("fbsvcmgr (package firebird3.0-utils) is not installed.");
        // the school is made by another process: this one's engine is the tool's
        m_sample = kxsharetest::MakeSampleSchool(m_work.filePath(QStringLiteral("daten")));
        QVERIFY(!m_sample.isEmpty());
    }

    void cleanup() { m_server.Stop(); }

    // No file of the serving machine is read or written for a desk.
    void filesOfTheServingMachine_data() { attempts(QStringLiteral("files")); }
    void filesOfTheServingMachine() { attemptIsRefused(); }
    // The school is not replaced, switched, shut down or swept by a desk.
    void theSchoolItself_data() { attempts(QStringLiteral("school")); }
    void theSchoolItself() { attemptIsRefused(); }
    // No desk changes the password the desks share (the others would be locked out).
    void theSharedPassword_data() { attempts(QStringLiteral("password")); }
    void theSharedPassword() { attemptIsRefused(); }

    // What the desks do keeps working with the plain role: rows written, changed and deleted, the
    // copy counter set (the options window does it with ALTER SEQUENCE). A school that an older
    // tool served, which gave the server user the administrator role of the school, loses that
    // role when the tool starts: a desk that asks for it gets no role, and no backup.
    void theDeskWorksWithTheDataOnly()
    {
        const QString folder = preparedCopy(QStringLiteral("admin"));
        QVERIFY(!folder.isEmpty());
        serve(folder);

        FbConnection desk;
        desk.attachRemote(deskLogin());
        QCOMPARE(desk.selectValue(QStringLiteral("SELECT CURRENT_ROLE FROM RDB$DATABASE")).toString(),
                 NetworkSchoolRole());
        desk.execute(QStringLiteral("INSERT INTO Verlage (ID, Name1) VALUES ('Testverlag', 'Neu')"));
        desk.execute(QStringLiteral("UPDATE Verlage SET Name1 = 'Geändert' WHERE ID = 'Testverlag'"));
        QCOMPARE(
            desk.selectValue(QStringLiteral("SELECT Name1 FROM Verlage WHERE ID = 'Testverlag'")).toString(),
            QStringLiteral("Geändert"));
        desk.execute(QStringLiteral("DELETE FROM Verlage WHERE ID = 'Testverlag'"));
        const qint64 highest = desk.selectValue(QStringLiteral("SELECT MAX(ID) FROM Bestand")).toLongLong();
        desk.setIdentityValue(QStringLiteral("BESTAND"), highest + 100);
        QCOMPARE(desk.identityValue(QStringLiteral("BESTAND")), highest + 100);

        FbRemoteLogin admin = deskLogin();
        admin.role = QStringLiteral("RDB$ADMIN");
        FbConnection asAdmin;
        asAdmin.attachRemote(admin);
        QCOMPARE(asAdmin.selectValue(QStringLiteral("SELECT CURRENT_ROLE FROM RDB$DATABASE")).toString(),
                 QStringLiteral("NONE"));
        QProcess p;
        p.setProcessChannelMode(QProcess::MergedChannels);
        QStringList args = serviceManagerLogin(false);
        args << QStringLiteral("role") << QStringLiteral("RDB$ADMIN") << QStringLiteral("action_backup")
             << QStringLiteral("dbname") << ShareDatabaseName() << QStringLiteral("bkp_file")
             << QDir(m_target).filePath(QStringLiteral("sicherung.fbk"));
        p.start(QStandardPaths::findExecutable(QStringLiteral("fbsvcmgr")), args);
        QVERIFY(p.waitForFinished(180000));
        QVERIFY2(!QFileInfo::exists(QDir(m_target).filePath(QStringLiteral("sicherung.fbk"))),
                 p.readAll().constData());
    }

    // A school that a backup left in backup mode (the program ended before the backup was done)
    // is served: the confined server writes the desks' changes into the difference file beside
    // the school, and they are in the school once the backup mode has ended.
    void aSchoolLeftInBackupMode()
    {
        const QString folder = preparedCopy(QStringLiteral("backup mode"));
        QVERIFY(!folder.isEmpty());
        const QString file = QDir(folder).filePath(QStringLiteral("schule.fdb"));
        serve(folder);
        {
            FbConnection desk;
            desk.attachRemote(deskLogin());
            QCOMPARE(desk.selectValue(QStringLiteral("SELECT MON$BACKUP_STATE FROM MON$DATABASE")).toInt(), 1);
            desk.execute(
                QStringLiteral("INSERT INTO Verlage (ID, Name1) VALUES ('Während der Sicherung', 'Neu')"));
        }
        QString error;
        QVERIFY2(m_server.Stop(&error), qPrintable(error));
        FbConnection local;
        local.attachLocalAlias(ShareDatabaseName(), file);
        local.execute(QStringLiteral("ALTER DATABASE END BACKUP"));
        QCOMPARE(local.selectValue(QStringLiteral("SELECT MON$BACKUP_STATE FROM MON$DATABASE")).toInt(), 0);
        QCOMPARE(
            local.selectValue(QStringLiteral("SELECT Name1 FROM Verlage WHERE ID = 'Während der Sicherung'"))
                .toString(),
            QStringLiteral("Neu"));
        const QStringList left =
            QDir(folder).entryList({QStringLiteral("*.delta")}, QDir::Files | QDir::Hidden);
        QVERIFY2(left.isEmpty(), qPrintable(left.join(u' ')));
    }

    // What the desks' login may not do on the school, the tool does before it serves it: an
    // outdated layout upgraded and a missing index made (with its own engine).
    void theToolDoesWhatOnlyAnAdministratorMay_data()
    {
        QTest::addColumn<QString>("school");
        QTest::addColumn<QString>("refusal"); // part of the message of a start refused
        QTest::newRow("outdated layout") << QStringLiteral("outdated") << QString();
        QTest::newRow("missing index") << QStringLiteral("index") << QString();
    }
    void theToolDoesWhatOnlyAnAdministratorMay() { servedAfterThePreparation(); }
    // It serves nothing while a program of this machine has the school open (the server could
    // not open it beside that program), and a school that belongs to the server user not at all
    // (its owner may do everything with it).
    void theToolRefusesToServe_data()
    {
        QTest::addColumn<QString>("school");
        QTest::addColumn<QString>("refusal");
        QTest::newRow("outdated layout, the school open in a program of this machine")
            << QStringLiteral("outdated open")
            << QStringLiteral("W Fehler beim Starten des Datenbankservers: Die Datenbank <file> ist bereits in "
                              "einem anderen Programm geöffnet (<holder> des Benutzers ");
        QTest::newRow("owned by the server user")
            << QStringLiteral("owned")
            << QStringLiteral("E Fehler beim Starten des Datenbankservers: Die Schuldatenbank gehört dem Benutzer "
                              "QVS_KORNALIS, ");
    }
    void theToolRefusesToServe() { servedAfterThePreparation(); }
    // A trace session of the shared login would show the statements of the other desks: the
    // server runs no trace at all.
    void traceIsRefused()
    {
        const QString folder = copyOfTheSample();
        QVERIFY(!folder.isEmpty());
        serve(folder);
        const QString config = m_work.filePath(QStringLiteral("trace.conf"));
        {
            QFile f(config);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("database\n{\n\tenabled = true\n\tlog_statement_finish = true\n}\n");
        }
        QProcess trace;
        trace.setProcessChannelMode(QProcess::MergedChannels);
        trace.start(QStandardPaths::findExecutable(QStringLiteral("fbsvcmgr")),
                    serviceManagerLogin(false) +
                        QStringList{QStringLiteral("action_trace_start"), QStringLiteral("trc_cfg"), config});
        // a session that starts says so and runs until it is stopped; a refusal ends the call
        QByteArray out;
        while (trace.state() != QProcess::NotRunning && !out.contains("started")) {
            if (!trace.waitForReadyRead(60000) && trace.state() != QProcess::NotRunning)
                break;
            out += trace.readAll();
        }
        const bool running = trace.state() != QProcess::NotRunning;
        if (running) {
            trace.kill();
            trace.waitForFinished(5000);
        }
        out += trace.readAll();
        QVERIFY2(!running && !out.contains("started"), out.constData());
    }
};

int main(int argc, char **argv)
{
    if (kxsharetest::IsSchoolCall(argc, argv))
        return kxsharetest::SchoolMain(argc, argv);
    if (argc >= 3 && (qstrcmp(argv[1], "--prepare") == 0 || qstrcmp(argv[1], "--hold") == 0))
        return prepareMain(argc, argv);
    QCoreApplication app(argc, argv);
    TestDeskLogin t;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&t, argc, argv);
}

#include "tst_desklogin.moc"
