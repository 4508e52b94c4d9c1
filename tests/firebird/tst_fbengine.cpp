// The engine's lock folder of the machine: every process that opens a school keeps its lock
// table there. A folder that another user could empty is refused with a German message that
// names it and says what to do (that user could delete the lock tables of running engines,
// and the next process would open the school with a new table beside the old one: two engines
// on one file lose committed changes); so is a file in it that another user could delete or
// that this user cannot open. A folder of the superuser's and the engine's group serves. A
// folder others may write (with the sticky bit too: they could still put files under the
// engine's names into it) is made safe by its owner, the superuser for the engine's group or
// a user for the user alone, and refused by everybody else.
//
// The folders and files of the other users are made by the superuser (kxtest::OtherUsers);
// elsewhere the test skips. Every lock folder of the test lies in its own temporary folder:
// the test's own lock folder and the machine's are never touched. The test binary starts itself
// as an engine with a lock folder of its own ("--hold").

#include "firebird/fbconnection.h"
#include "firebird/fbengine.h"
#include "firebird/fberror.h"
#include "support/testsupport.h"
#include "support_fb.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QProcess>
#include <QtCore/QTemporaryDir>
#include <QtTest/QTest>

#include <cstdio>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace kx::db;
using kxtest::OtherUsers;

namespace {

// Opens the file with an engine whose lock folder is argv[3] and closes it again. Prints
// "attached" or "refused: <message>".
int holdMain(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    try {
        FbEngineOptions options;
        options.lockDir = QString::fromLocal8Bit(argv[3]);
        FbEngine::ensureConfigured(options);
        FbConnection db;
        db.attachLocal(QString::fromLocal8Bit(argv[2]));
        db.detach();
    } catch (const FbError &e) {
        std::printf("refused: %s\n", e.what());
        std::fflush(stdout);
        return 3;
    }
    std::printf("attached\n");
    std::fflush(stdout);
    return 0;
}

// Checks the lock folder argv[2] as the engine's configuration does. Prints "accepted" or
// "refused: <message>".
int lockDirMain(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    try {
        FbEngine::ensureLockDir(QString::fromLocal8Bit(argv[2]));
    } catch (const FbError &e) {
        std::printf("refused: %s\n", e.message().toUtf8().constData());
        std::fflush(stdout);
        return 3;
    }
    std::printf("accepted\n");
    std::fflush(stdout);
    return 0;
}

// The engine's group of the machine ("firebird"); -1 when there is none.
gid_t engineGroup()
{
    const group *g = ::getgrnam("firebird");
    return g ? g->gr_gid : gid_t(-1);
}

mode_t modeOf(const QString &path)
{
    struct stat st = {};
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_mode : 0;
}

} // namespace

class TestFbEngine : public QObject
{
    Q_OBJECT

    QTemporaryDir m_tmp;

    // A folder of its own for a test row, the user's, with a new school file of the user's in
    // it (and the files beside it); empty when it cannot be made.
    QString rowWithSchool(uid_t user, QString *school)
    {
        static int rowNumber = 0;
        const QString row = m_tmp.filePath(QStringLiteral("zeile-%1").arg(++rowNumber));
        if (!kxfbtest::MakeFolderOf(row, user, gid_t(user), 0755))
            return QString();
        *school = row + QStringLiteral("/schule.fdb");
        {
            FbConnection db;
            db.createDatabase(*school, kxfbtest::fastCreate());
        }
        for (const QString &made :
             QDir(row).entryList({QStringLiteral("*schule*")}, QDir::Files | QDir::Hidden)) {
            if (!OtherUsers::give(row + u'/' + made, user, gid_t(user)))
                return QString();
        }
        return row;
    }

    // What an engine with the lock folder says when it opens the school ("attached" or
    // "refused: <message>"), run by this user or by the colleague of kxtest::OtherUsers (with a
    // home and an engine root of his own in the school's folder); empty when the colleague
    // cannot run the test program (its folders are closed to others).
    QString runEngine(const QString &school, const QString &lockDir, bool asColleague)
    {
        QProcess engine;
        if (asColleague) {
            const QString home = QFileInfo(school).path();
            QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
            env.insert(QStringLiteral("HOME"), home);
            env.insert(QStringLiteral("KX_FIREBIRD_ROOT"), home + QStringLiteral("/fbroot"));
            engine.setProcessEnvironment(env);
            engine.setWorkingDirectory(home);
            engine.setChildProcessModifier([] { OtherUsers::become(OtherUsers::colleague); });
        }
        engine.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--hold"), school, lockDir});
        if (!engine.waitForStarted())
            return QString(); // another user cannot run the test program in this checkout
        if (!engine.waitForFinished(120000))
            return QStringLiteral("no end within two minutes");
        return QString::fromUtf8(engine.readAllStandardOutput() + engine.readAllStandardError());
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_tmp.isValid());
        if (!OtherUsers::available())
            QSKIP(OtherUsers::skipReason);
        // other users may pass through the temporary folder: a row runs its engine as one of them
        QVERIFY(::chmod(QFile::encodeName(m_tmp.path()).constData(), 0755) == 0);
        kxfbtest::configureEngine();
    }

    // Each row makes the folders on the way to a lock folder ("sperren") as another user or
    // the superuser would have made them. A refused folder is named with the reason (the lock
    // folder itself, or the folder on the way to it that is not safe).
    void lockFolders_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("named"); // relative to the row's folder; empty: accepted
        QTest::addColumn<QString>("reason");
        const QString otherUser =
            QStringLiteral("gehört dem Benutzer mit der Nummer %1").arg(OtherUsers::owner);
        const QString othersWrite = QStringLiteral("Andere Benutzer dürfen darin schreiben");
        QTest::newRow("another user's, open to everybody without the sticky bit (0777)")
            << "foreign 0777"
            << "sperren" << otherUser;
        QTest::newRow("another user's, open to everybody with the sticky bit (1777)")
            << "foreign 1777"
            << "sperren" << otherUser;
        QTest::newRow("another user's, his alone (0700)") << "foreign 0700"
                                                          << "sperren" << otherUser;
        QTest::newRow("in a folder open to everybody without the sticky bit") << "parent 0777"
                                                                              << "offen" << othersWrite;
        QTest::newRow("in another user's folder") << "parent foreign"
                                                  << "fremd" << otherUser;
        QTest::newRow("through a link into another user's folder") << "link into foreign"
                                                                   << "fremd" << otherUser;
        QTest::newRow("a link to a safe folder")
            << "link"
            << "sperren" << QStringLiteral("Unter diesem Namen liegt kein Ordner.");
        QTest::newRow("the superuser's and the engine group's (2770)")
            << "root engine group 2770" << QString() << QString();
        QTest::newRow("the superuser's alone (0700)") << "root 0700" << QString() << QString();
        QTest::newRow("a safe folder reached through a link") << "through link" << QString() << QString();
    }
    void lockFolders()
    {
        QFETCH(QString, kind);
        QFETCH(QString, named);
        QFETCH(QString, reason);
        static int rowNumber = 0;
        const QString base = m_tmp.filePath(QStringLiteral("ordner-%1").arg(++rowNumber));
        QVERIFY(QDir().mkpath(base));
        QString dir = base + QStringLiteral("/sperren");
        const uid_t other = OtherUsers::owner;
        const gid_t group = OtherUsers::group;
        if (kind.startsWith(QLatin1String("foreign "))) {
            QVERIFY(kxfbtest::MakeFolderOf(dir, other, group, kind.mid(8).toUInt(nullptr, 8)));
        } else if (kind == QLatin1String("root engine group 2770")) {
            if (engineGroup() == gid_t(-1))
                QSKIP("The machine has no group \"firebird\" (package firebird3.0-common)");
            QVERIFY(kxfbtest::MakeFolderOf(dir, 0, engineGroup(), 02770));
        } else if (kind.startsWith(QLatin1String("root "))) {
            QVERIFY(kxfbtest::MakeFolderOf(dir, 0, 0, kind.mid(5).toUInt(nullptr, 8)));
        } else if (kind == QLatin1String("parent 0777")) {
            QVERIFY(kxfbtest::MakeFolderOf(base + QStringLiteral("/offen"), 0, 0, 0777));
            dir = base + QStringLiteral("/offen/sperren");
            QVERIFY(kxfbtest::MakeFolderOf(dir, 0, 0, 01777));
        } else if (kind == QLatin1String("parent foreign")) {
            QVERIFY(kxfbtest::MakeFolderOf(base + QStringLiteral("/fremd"), other, group, 0755));
            dir = base + QStringLiteral("/fremd/sperren");
            QVERIFY(kxfbtest::MakeFolderOf(dir, 0, 0, 01777));
        } else if (kind == QLatin1String("link into foreign")) {
            QVERIFY(kxfbtest::MakeFolderOf(base + QStringLiteral("/fremd"), other, group, 0755));
            QVERIFY(kxfbtest::MakeFolderOf(base + QStringLiteral("/fremd/sperren"), 0, 0, 01777));
            QVERIFY(QFile::link(base + QStringLiteral("/fremd"), base + QStringLiteral("/weg")));
            dir = base + QStringLiteral("/weg/sperren");
        } else if (kind == QLatin1String("link")) {
            QVERIFY(kxfbtest::MakeFolderOf(base + QStringLiteral("/echt"), 0, 0, 01777));
            QVERIFY(QFile::link(base + QStringLiteral("/echt"), dir));
        } else if (kind == QLatin1String("through link")) {
            QVERIFY(kxfbtest::MakeFolderOf(base + QStringLiteral("/echt"), 0, 0, 0755));
            QVERIFY(kxfbtest::MakeFolderOf(base + QStringLiteral("/echt/sperren"), 0, 0, 0700));
            QVERIFY(QFile::link(base + QStringLiteral("/echt"), base + QStringLiteral("/weg")));
            dir = base + QStringLiteral("/weg/sperren");
        }
        const mode_t before = modeOf(dir);

        QString message;
        try {
            FbEngine::ensureLockDir(dir);
        } catch (const FbError &e) {
            QCOMPARE(e.kind(), FbErrorKind::IoError);
            message = e.message();
        }
        if (named.isEmpty()) {
            QVERIFY2(message.isEmpty(), qPrintable(message));
        } else {
            QVERIFY2(message.startsWith(
                         QStringLiteral("Der gemeinsame Sperrordner der Datenbank-Engine (%1)").arg(dir)),
                     qPrintable(message));
            QVERIFY2(message.contains(base + u'/' + named), qPrintable(message));
            QVERIFY2(message.contains(reason), qPrintable(message));
            if (kind != QLatin1String("link"))
                QVERIFY2(message.contains(QLatin1String("von einem Administrator")), qPrintable(message));
        }
        QCOMPARE(modeOf(dir), before); // checked, never changed
    }

    // A lock folder others may write lets them put files under the engine's names into it (the
    // sticky bit only keeps them from deleting ours), and the lock-file check refuses another
    // user's file there: one planted file would keep every school of the machine closed. Such a
    // folder is made safe where the user who checks it owns it (the superuser gives it to the
    // engine's group, a user keeps it to himself) and refused otherwise, with the folder and
    // what to do. A file planted before stays where it is (another user's engine may be using
    // it): the lock-file check names it.
    void lockFolderOthersMayFill_data()
    {
        QTest::addColumn<uint>("owner");
        QTest::addColumn<uint>("group");
        QTest::addColumn<uint>("mode");
        QTest::addColumn<bool>("asColleague"); // checked by a user, not by the superuser
        QTest::addColumn<QString>("reason");   // empty: accepted
        QTest::addColumn<uint>("madeGroup");   // afterwards; the owner never changes
        QTest::addColumn<uint>("madeMode");
        const uint shared = OtherUsers::group;
        const uint user = OtherUsers::colleague;
        const uint other = OtherUsers::owner;
        // without the engine's group the superuser keeps the folder to himself, as he makes it
        const gid_t engine = engineGroup();
        const auto machineGroup = [engine](uint was) { return engine == gid_t(-1) ? was : uint(engine); };
        const uint machineMode = engine == gid_t(-1) ? 0700u : 02770u;
        const QString othersWrite = QStringLiteral("Andere Benutzer dürfen darin schreiben");
        const QString otherUser = QStringLiteral("gehört dem Benutzer mit der Nummer %1").arg(other);
        QTest::newRow("the superuser's, open to everybody with the sticky bit (1777), by the superuser")
            << 0u << 0u << 01777u << false << QString() << machineGroup(0) << machineMode;
        QTest::newRow("the superuser's, open to everybody (0777), by the superuser")
            << 0u << 0u << 0777u << false << QString() << machineGroup(0) << machineMode;
        QTest::newRow("the superuser's, another group may write (0770), by the superuser")
            << 0u << shared << 0770u << false << QString() << machineGroup(shared) << machineMode;
        QTest::newRow("the superuser's, open to everybody with the sticky bit (1777), by a user")
            << 0u << 0u << 01777u << true << othersWrite << 0u << 01777u;
        QTest::newRow("the superuser's, the user's group may write (0770), by the user")
            << 0u << shared << 0770u << true << othersWrite << shared << 0770u;
        QTest::newRow("the user's, open to everybody with the sticky bit (1777)")
            << user << user << 01777u << true << QString() << user << 0700u;
        QTest::newRow("the user's, open to everybody (0777)")
            << user << user << 0777u << true << QString() << user << 0700u;
        QTest::newRow("the user's, another group may write with the sticky bit (1770)")
            << user << shared << 01770u << true << QString() << shared << 0700u;
        QTest::newRow("another user's, open to everybody with the sticky bit (1777), by a user")
            << other << shared << 01777u << true << otherUser << shared << 01777u;
    }
    void lockFolderOthersMayFill()
    {
        QFETCH(uint, owner);
        QFETCH(uint, group);
        QFETCH(uint, mode);
        QFETCH(bool, asColleague);
        QFETCH(QString, reason);
        QFETCH(uint, madeGroup);
        QFETCH(uint, madeMode);
        static int rowNumber = 0;
        const QString base = m_tmp.filePath(QStringLiteral("fuellbar-%1").arg(++rowNumber));
        QVERIFY(kxfbtest::MakeFolderOf(base, 0, 0, 0755));
        const QString dir = base + QStringLiteral("/sperren");
        QVERIFY(kxfbtest::MakeFolderOf(dir, uid_t(owner), gid_t(group), mode_t(mode)));
        const QString planted = dir + QStringLiteral("/fb_user_mapping");
        QVERIFY(kxfbtest::MakeFileOf(planted, OtherUsers::owner, OtherUsers::group, 0644));

        QString out;
        if (asColleague) {
            QProcess check;
            check.setWorkingDirectory(base);
            check.setChildProcessModifier([] { OtherUsers::become(OtherUsers::colleague); });
            check.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--lockdir"), dir});
            if (!check.waitForStarted())
                QSKIP(
                    "The test program cannot be run by another user in this checkout (its folders are closed "
                    "to others)");
            QVERIFY(check.waitForFinished(120000));
            out = QString::fromUtf8(check.readAllStandardOutput());
        } else {
            try {
                FbEngine::ensureLockDir(dir);
                out = QStringLiteral("accepted\n");
            } catch (const FbError &e) {
                QCOMPARE(e.kind(), FbErrorKind::IoError);
                out = QStringLiteral("refused: ") + e.message();
            }
        }
        if (reason.isEmpty()) {
            QVERIFY2(out.startsWith(QLatin1String("accepted")), qPrintable(out));
        } else {
            QVERIFY2(
                out.startsWith(
                    QStringLiteral("refused: Der gemeinsame Sperrordner der Datenbank-Engine (%1) kann nicht "
                                   "benutzt werden: ")
                        .arg(dir)),
                qPrintable(out));
            QVERIFY2(out.contains(reason), qPrintable(out));
            QVERIFY2(out.contains(QStringLiteral("von einem Administrator dem Benutzer root und der Gruppe "
                                                 "„firebird“ übergeben (Zugriffsrechte 2770)")),
                     qPrintable(out));
        }
        struct stat st = {};
        QVERIFY(::lstat(QFile::encodeName(dir).constData(), &st) == 0);
        QCOMPARE(st.st_uid, uid_t(owner));
        QCOMPARE(st.st_gid, gid_t(madeGroup));
        QCOMPARE(st.st_mode & 07777, mode_t(madeMode));
        QVERIFY(::lstat(QFile::encodeName(planted).constData(), &st) == 0); // never deleted
        QCOMPARE(st.st_uid, OtherUsers::owner);
    }

    // A missing lock folder is made in one step (the folder above it too): by the superuser
    // for the machine, the engine's group may write it (setgid: its files get the group); by a
    // user for the user alone, as another user must not use a folder its owner could empty.
    void missingLockFolderIsMade_data()
    {
        QTest::addColumn<bool>("asColleague");
        QTest::addColumn<uint>("mode");
        QTest::newRow("by the superuser, for the engine's group (2770)") << false << 02770u;
        QTest::newRow("by a user, for the user alone (0700)") << true << 0700u;
    }
    void missingLockFolderIsMade()
    {
        QFETCH(bool, asColleague);
        QFETCH(uint, mode);
        if (!asColleague && engineGroup() == gid_t(-1))
            QSKIP("The machine has no group \"firebird\" (package firebird3.0-common)");
        const uid_t user = asColleague ? OtherUsers::colleague : ::geteuid();
        QString school;
        const QString row = rowWithSchool(user, &school);
        QVERIFY(!row.isEmpty());
        const QString lockDir = row + QStringLiteral("/neu/sperren");
        const QString out = runEngine(school, lockDir, asColleague);
        if (out.isEmpty())
            QSKIP(
                "The test program cannot be run by another user in this checkout (its folders are closed to "
                "others)");
        QVERIFY2(out.startsWith(QLatin1String("attached")), qPrintable(out));
        struct stat st = {};
        QVERIFY(::lstat(QFile::encodeName(lockDir).constData(), &st) == 0);
        QVERIFY(S_ISDIR(st.st_mode));
        QCOMPARE(st.st_mode & 07777, mode_t(mode));
        QCOMPARE(st.st_uid, user);
        QCOMPARE(st.st_gid, asColleague ? gid_t(user) : engineGroup());
        QCOMPARE(QDir(row + QStringLiteral("/neu"))
                     .entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
                 QStringList{QStringLiteral("sperren")});
    }

    // Another user put a file under a name the engine uses into a lock folder that everybody
    // may write (the superuser's, with the sticky bit, as older versions made it) before the
    // engine came: the name of a school's lock table follows from the school file's numbers, the
    // user mapping's is the same for every school. The engine (the superuser's: it gives the
    // folder to the engine's group) does not open the school; the message names the file, its
    // owner and what to do. A user outside the engine's group meets a lock table of the
    // superuser's engine (the engine gives it to its account and group, 0660) that the user
    // cannot open, here in a lock folder of the user's own: the message says so instead of the
    // engine's English text. A file of the engine's group is a file of a user who shares the
    // machine's schools: the school opens.
    void lockFilesOfOtherUsers_data()
    {
        QTest::addColumn<QString>("name"); // "lock": the school's lock table; "/" at the end: a folder
        QTest::addColumn<uint>("owner");
        QTest::addColumn<bool>("ofEngineGroup");
        QTest::addColumn<uint>("mode");
        QTest::addColumn<bool>("asColleague"); // the engine runs as another user, not in the group
        QTest::addColumn<QString>("reason");   // empty: the school opens
        QTest::addColumn<QString>("advice");
        const QString deletable = QStringLiteral("gehört dem Benutzer %1, der sie jederzeit löschen könnte");
        const QString removeIt = QStringLiteral("Bitte lassen Sie die Datei von einem Administrator löschen");
        const QString number = QStringLiteral("mit der Nummer %1").arg(OtherUsers::owner);
        QTest::newRow("the school's lock table, empty, another user's (0644)")
            << "lock" << uint(OtherUsers::owner) << false << 0644u << false << deletable.arg(number)
            << removeIt;
        if (const passwd *nobody = ::getpwnam("nobody"))
            QTest::newRow("the school's lock table, open to everybody, of the account nobody (0666)")
                << "lock" << uint(nobody->pw_uid) << false << 0666u << false
                << deletable.arg(QStringLiteral("„nobody“")) << removeIt;
        QTest::newRow("the user mapping of every school, another user's (0666)")
            << "fb_user_mapping" << uint(OtherUsers::owner) << false << 0666u << false
            << deletable.arg(number) << removeIt;
        if (const passwd *engine = ::getpwnam("firebird"))
            QTest::newRow("the superuser's engine's lock table, for a user outside the engine's group")
                << "lock" << uint(engine->pw_uid) << true << 0660u << true
                << QStringLiteral("gehört dem Benutzer „firebird“ und kann von Ihnen nicht geöffnet werden")
                << QStringLiteral("von einem Administrator in diese Gruppe aufnehmen");
        QTest::newRow("a folder of the superuser's under the name of the school's lock table")
            << "lock/" << 0u << false << 0755u << false
            << QStringLiteral("Im Sperrordner der Datenbank-Engine liegt unter dem Namen %1 keine Datei.")
            << QStringLiteral("Bitte lassen Sie den Eintrag von einem Administrator löschen");
        QTest::newRow("the school's lock table of a user of the engine's group (0660)")
            << "lock" << uint(OtherUsers::owner) << true << 0660u << false << QString() << QString();
    }
    void lockFilesOfOtherUsers()
    {
        QFETCH(QString, name);
        QFETCH(uint, owner);
        QFETCH(bool, ofEngineGroup);
        QFETCH(uint, mode);
        QFETCH(bool, asColleague);
        QFETCH(QString, reason);
        QFETCH(QString, advice);
        if (ofEngineGroup && engineGroup() == gid_t(-1))
            QSKIP("The machine has no group \"firebird\" (package firebird3.0-common)");
        const uid_t user = asColleague ? OtherUsers::colleague : ::geteuid();
        QString school;
        const QString row = rowWithSchool(user, &school);
        QVERIFY(!row.isEmpty());
        const QString lockDir = row + QStringLiteral("/sperren");
        QVERIFY(asColleague ? kxfbtest::MakeFolderOf(lockDir, user, gid_t(user), 0700)
                            : kxfbtest::MakeFolderOf(lockDir, 0, 0, 01777));
        const bool folder = name.endsWith(u'/');
        name.chop(folder ? 1 : 0);
        const QString file =
            lockDir + u'/' + (name == QLatin1String("lock") ? kxfbtest::LockFileName(school) : name);
        const gid_t group = ofEngineGroup ? engineGroup() : OtherUsers::group;
        QVERIFY(folder ? kxfbtest::MakeFolderOf(file, uid_t(owner), group, mode_t(mode))
                       : kxfbtest::MakeFileOf(file, uid_t(owner), group, mode_t(mode)));

        const QString out = runEngine(school, lockDir, asColleague);
        if (out.isEmpty())
            QSKIP(
                "The test program cannot be run by another user in this checkout (its folders are closed to "
                "others)");
        if (reason.isEmpty()) {
            QVERIFY2(out.startsWith(QLatin1String("attached")), qPrintable(out));
            return;
        }
        QVERIFY2(out.startsWith(QLatin1String("refused: ")), qPrintable(out));
        const QString expected =
            folder ? reason.arg(file)
                   : QStringLiteral("Die Sperrdatei %1 der Datenbank-Engine %2").arg(file, reason);
        QVERIFY2(out.contains(expected), qPrintable(out));
        QVERIFY2(out.contains(advice), qPrintable(out));
        QVERIFY2(!out.contains(QLatin1String("I/O error")), qPrintable(out)); // not the engine's text
        // the planted file is as it was: the engine never used it
        if (!folder)
            QCOMPARE(QFileInfo(file).size(), qint64(0));
    }
};

int main(int argc, char **argv)
{
    if (argc >= 4 && qstrcmp(argv[1], "--hold") == 0)
        return holdMain(argc, argv);
    if (argc >= 3 && qstrcmp(argv[1], "--lockdir") == 0)
        return lockDirMain(argc, argv);
    QCoreApplication app(argc, argv);
    TestFbEngine test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_fbengine.moc"
