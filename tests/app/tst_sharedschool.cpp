// One school of a shared data folder (data-folder option "A") and two programs that want it: a
// school file is open in one program at a time. The second program that opens it is refused
// with a message that names the program holding it, its process and its user; once the first
// has closed the school, the second opens it through "Schule auswählen" again. Every
// retirement either program reported is in the school, the titles' counters agree with their
// copies and the engine's validation is clean. So it goes for another window of the same user
// and for two users of the machine whose group shares the data folder. An engine of another
// kind that holds the file is named the same way, and the school opens once it has let go.
//
// The test binary starts itself as the programs ("--desk"), each with a HOME, TMPDIR and XDG
// folders of its user, and as the other engine ("--foreign").

#include "base/childprocess.h"
#include "base/qvfile.h"
#include "domain/data.h"
#include "domain/qvprog.h"
#include "firebird/fbconnection.h"
#include "firebird/fbengine.h"
#include "firebird/fbquery.h"
#include "firebird/schoolcreate.h"
#include "support/dialogscript.h"
#include "support/testsupport.h"
#include "support_app.h"
#include "support_fb.h"

#include <QtCore/QDeadlineTimer>
#include <QtCore/QDirIterator>
#include <QtCore/QFileInfo>
#include <QtCore/QProcess>
#include <QtCore/QScopeGuard>
#include <QtCore/QSettings>
#include <QtCore/QTemporaryDir>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>

#include <cstdio>
#include <iostream>
#include <string>

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace kx::db;

namespace {

void say(const QString &line)
{
    std::printf("%s\n", qPrintable(line));
    std::fflush(stdout);
}

QString oneLine(const QStringList &texts)
{
    return texts.join(QStringLiteral(" | ")).replace(u'\n', u' ');
}

// A user's program: the settings say data folder "A" = the shared folder; the program starts
// and the user picks the school in "Schule auswählen". Then it does what the parent says, a
// line each, and answers with "ready":
//   "open"           picks the school in "Schule auswählen" again
//   "retire <ids>"   retires the copies (their ids separated by ",")
//   "close"          closes the school
// An empty line or the end of the input ends the program.
int deskMain(int argc, char **argv)
{
    QApplication app(argc, argv);
    const QString progFile = QString::fromLocal8Bit(argv[2]);
    const QString dataDir = QString::fromLocal8Bit(argv[3]);
    {
        TQVProg env(progFile);
        env.GetVersionInfo();
        auto s = env.UserSettings();
        s->setValue(QStringLiteral("Datei/DO"), QStringLiteral("A"));
        s->setValue(QStringLiteral("Datei/DatenordnerA"), dataDir);
        s->sync();
    }
    kxtest::DialogScript work; // no dialog is expected beside the opening's; none may hang the program
    const auto ctx = kxapptest::StartProgram(QFileInfo(progFile).path());
    if (!ctx)
        return 2;
    const auto open = [&ctx] {
        QStringList shown;
        kxapptest::ChooseOnlySchool(*ctx, &shown);
        say(QStringLiteral("datadir=") + ProgEnv->DataDir());
        say(QStringLiteral("open=%1").arg(ProgEnv->DBOpen ? 1 : 0));
        // what the opening showed after the school choice itself
        say(QStringLiteral("opening=") + oneLine(shown.mid(1)));
    };
    open();
    say(QStringLiteral("ready"));
    for (std::string line; std::getline(std::cin, line) && !line.empty();) {
        const QString command = QString::fromStdString(line);
        if (command == QLatin1String("open")) {
            open();
        } else if (command.startsWith(QLatin1String("retire "))) {
            QStringList retired;
            for (const QString &id : command.mid(7).split(u',', Qt::SkipEmptyParts)) {
                if (dmData->LMAusmustern(id.toInt(), QDate::currentDate(), QStringLiteral("S"), false) == 0)
                    retired << id;
            }
            say(QStringLiteral("retired=") + retired.join(u','));
        } else if (command == QLatin1String("close")) {
            dmData->DBClose();
            say(QStringLiteral("open=%1").arg(ProgEnv->DBOpen ? 1 : 0));
        }
        say(QStringLiteral("dialogs=") + oneLine(work.texts()));
        say(QStringLiteral("ready"));
    }
    return 0;
}

// An engine of another kind than the program's (a program of its own, a tool started by hand)
// that keeps the school open until a line arrives on stdin.
int foreignMain(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    FbEngine::ensureConfigured();
    FbConnection db;
    db.attachLocal(QString::fromLocal8Bit(argv[2]));
    say(QStringLiteral("attached"));
    std::string line;
    std::getline(std::cin, line);
    return 0;
}

// How the message names a user: by the account's name, by the number where there is none.
QString namedUser(uid_t uid)
{
    if (const passwd *pw = ::getpwuid(uid); pw && pw->pw_name && *pw->pw_name)
        return QStringLiteral("„%1“").arg(QFile::decodeName(pw->pw_name));
    return QStringLiteral("mit der Nummer %1").arg(uid);
}

} // namespace

class TestSharedSchool : public QObject
{
    Q_OBJECT

    QTemporaryDir m_work;
    QString m_data;
    QString m_file;

    // The program of a user whose home is m_work/<home>: HOME, XDG folders and TMPDIR below it,
    // no engine root of the tests (the program's default below the user's data folder). A user
    // number >= 0 runs it as that user of the machine (kxtest::OtherUsers), the home given to
    // him; else as the test's own user. False when the home cannot be given to the user.
    bool startDesk(QProcess &desk, const QString &homeName, int user)
    {
        const QString home = m_work.filePath(homeName);
        QDir().mkpath(home + QStringLiteral("/prog"));
        desk.setProcessEnvironment(kxtest::userEnvironment(home));
        if (user >= 0) {
            if (!kxtest::OtherUsers::giveTree(home, uid_t(user), kxtest::OtherUsers::group))
                return false;
            PrepareChildProcess(desk, [user] { kxtest::OtherUsers::become(uid_t(user)); });
        }
        desk.setWorkingDirectory(home);
        desk.start(QCoreApplication::applicationFilePath(),
                   {QStringLiteral("--desk"), home + QStringLiteral("/prog/kornalis"), m_data});
        return true;
    }

    // What a desk wrote up to its next "ready" (empty when it ended or wrote nothing for four
    // minutes: a busy machine may be slow, a program that waits for nothing is not).
    static QString untilReady(QProcess &desk)
    {
        QString out;
        QDeadlineTimer deadline(240000);
        while (!out.endsWith(QLatin1String("ready\n"))) {
            const QString more = QString::fromLocal8Bit(desk.readAllStandardOutput());
            out += more;
            if (more.isEmpty() && !desk.waitForReadyRead(int(deadline.remainingTime())))
                return out.endsWith(QLatin1String("ready\n")) ? out : QString();
        }
        return out;
    }

    static QString talk(QProcess &desk, const QByteArray &command)
    {
        desk.write(command + '\n');
        return untilReady(desk);
    }

    static bool endDesk(QProcess &desk)
    {
        desk.write("\n");
        desk.closeWriteChannel();
        return desk.waitForFinished(120000) && desk.exitStatus() == QProcess::NormalExit && desk.exitCode() == 0;
    }

    // The ids of `count` copies on the shelf.
    QStringList copiesOnTheShelf(int count)
    {
        QStringList ids;
        FbConnection db;
        db.attachLocal(m_file);
        FbQuery q(db, QStringLiteral("SELECT ID FROM BESTAND WHERE STATUS = 'V' ORDER BY ID ROWS %1").arg(count));
        for (q.open(); !q.eof(); q.next())
            ids << q.field(0).asString();
        return ids;
    }

    // Whether the school of the shared folder opened from the shared folder, without a word.
    static void checkOpened(const QString &out, const QString &data)
    {
        QCOMPARE(kxtest::valueOfLine(out, QStringLiteral("datadir")), IncludeSlash(data));
        QCOMPARE(kxtest::valueOfLine(out, QStringLiteral("open")), QStringLiteral("1"));
        QCOMPARE(kxtest::valueOfLine(out, QStringLiteral("opening")), QString());
    }

    // Whether the opening was refused with the message that names the program holding the
    // school: its process, its user.
    static void checkRefused(const QString &out, qint64 holder, const QString &user)
    {
        QCOMPARE(kxtest::valueOfLine(out, QStringLiteral("open")), QStringLiteral("0"));
        const QString shown = kxtest::valueOfLine(out, QStringLiteral("opening"));
        QVERIFY2(shown.contains(QLatin1String("Datenbankfehler: DBOP")), qPrintable(out));
        QVERIFY2(shown.contains(QStringLiteral("ist bereits in einem anderen Programm geöffnet")), qPrintable(out));
        QVERIFY2(shown.contains(QStringLiteral("Prozess %1 des Benutzers %2").arg(holder).arg(user)),
                 qPrintable(out));
        QVERIFY2(shown.contains(QStringLiteral("Bitte schließen Sie die Schule dort")), qPrintable(out));
        QVERIFY2(shown.contains(QLatin1String("Netzwerkfreigabe")), qPrintable(out));
    }

    // The data folder belongs to the users' group, as a folder the teachers share.
    void shareWithTheGroup()
    {
        QVERIFY(kxtest::openFoldersToOthers(m_work.path()));
        QVERIFY(kxtest::OtherUsers::giveTree(m_data, kxtest::OtherUsers::owner, kxtest::OtherUsers::group));
        QDirIterator it(m_data, QDir::AllEntries | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
        QVERIFY(::chmod(QFile::encodeName(m_data).constData(), 02770) == 0);
        while (it.hasNext()) {
            const QFileInfo f(it.next());
            QVERIFY(::chmod(QFile::encodeName(f.filePath()).constData(), f.isDir() ? 02770 : 0660) == 0);
        }
    }

    // The copies a desk's answer says it retired.
    static QStringList retiredIn(const QString &out)
    {
        return kxtest::valueOfLine(out, QStringLiteral("retired")).split(u',', Qt::SkipEmptyParts);
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_work.isValid());
        kxfbtest::configureEngine();
        m_data = m_work.filePath(QStringLiteral("gemeinsam"));
        const TQVCreateSchoolResult r = CreateSampleSchool(m_data);
        QVERIFY2(r.ok(), qPrintable(r.message));
        m_file = SchoolDatabaseFile(QDir(m_data).filePath(SampleSchoolName()));
    }

    // The first program opens the school; the second is refused and told who has it; the first
    // retires copies and closes the school; the second opens it, retires other copies and closes
    // it. Another window of the same user shares its home (and temporary folder) with the
    // first; users of the machine share the data folder through their group.
    void programsTakeTurnsWithOneSchool_data()
    {
        QTest::addColumn<int>("firstUser"); // -1: the test's own
        QTest::addColumn<int>("secondUser");
        QTest::addColumn<QString>("firstHome");
        QTest::addColumn<QString>("secondHome");
        QTest::newRow("another window of the same user")
            << -1 << -1 << QStringLiteral("clara") << QStringLiteral("clara");
        QTest::newRow("another user of the machine")
            << int(kxtest::OtherUsers::owner) << int(kxtest::OtherUsers::colleague) << QStringLiteral("anna")
            << QStringLiteral("bernd");
    }
    void programsTakeTurnsWithOneSchool()
    {
        QFETCH(int, firstUser);
        QFETCH(int, secondUser);
        QFETCH(QString, firstHome);
        QFETCH(QString, secondHome);
        if (firstUser >= 0 || secondUser >= 0) {
            if (!kxtest::OtherUsers::available())
                QSKIP(kxtest::OtherUsers::skipReason);
            shareWithTheGroup();
        }

        int retiredBefore = 0;
        {
            FbConnection db;
            db.attachLocal(m_file);
            retiredBefore =
                db.selectValue(QStringLiteral("SELECT COUNT(*) FROM BESTAND WHERE STATUS = 'A'")).toInt();
        }
        const QStringList ids = copiesOnTheShelf(200);
        QCOMPARE(ids.size(), 200);
        const QStringList firstIds = ids.mid(0, 100);
        const QStringList secondIds = ids.mid(100);

        QProcess first;
        QVERIFY(startDesk(first, firstHome, firstUser));
        if (!first.waitForStarted(60000) && firstUser >= 0)
            QSKIP(kxtest::OtherUsers::closedProgramReason);
        QString out = untilReady(first);
        QVERIFY2(!out.isEmpty(), qPrintable(first.readAllStandardError()));
        checkOpened(out, m_data);
        if (QTest::currentTestFailed())
            return;

        QProcess second;
        QVERIFY(startDesk(second, secondHome, secondUser));
        out = untilReady(second);
        QVERIFY2(!out.isEmpty(), qPrintable(second.readAllStandardError()));
        checkRefused(out, first.processId(), namedUser(firstUser >= 0 ? uid_t(firstUser) : ::geteuid()));
        if (QTest::currentTestFailed())
            return;
        // the second's start left the lock folder of the first, which still runs, where it was
        QCOMPARE(QDir(m_work.filePath(firstHome + QStringLiteral("/tmp")))
                     .entryList({QStringLiteral("kornalis-sperren-%1-*").arg(first.processId())}, QDir::Dirs)
                     .size(),
                 1);

        // the first works on, then lets the school go (its program still runs)
        out = talk(first, "retire " + firstIds.join(u',').toLatin1());
        QStringList retired = retiredIn(out);
        QCOMPARE(retired, firstIds);
        QCOMPARE(kxtest::valueOfLine(out, QStringLiteral("dialogs")), QString());
        out = talk(first, "close");
        QCOMPARE(kxtest::valueOfLine(out, QStringLiteral("open")), QStringLiteral("0"));

        // the second tries again as the message says
        out = talk(second, "open");
        checkOpened(out, m_data);
        out = talk(second, "retire " + secondIds.join(u',').toLatin1());
        QCOMPARE(retiredIn(out), secondIds);
        QCOMPARE(kxtest::valueOfLine(out, QStringLiteral("dialogs")), QString());
        retired += retiredIn(out);
        out = talk(second, "close");
        QCOMPARE(kxtest::valueOfLine(out, QStringLiteral("open")), QStringLiteral("0"));
        QVERIFY2(endDesk(first), qPrintable(first.readAllStandardError()));
        QVERIFY2(endDesk(second), qPrintable(second.readAllStandardError()));
        if (QTest::currentTestFailed())
            return;
        // both programs took their lock folders along
        for (const QString &home : {firstHome, secondHome})
            QCOMPARE(QDir(m_work.filePath(home + QStringLiteral("/tmp")))
                         .entryList({QStringLiteral("kornalis-*")}, QDir::AllEntries | QDir::Hidden),
                     QStringList());

        FbConnection db;
        db.attachLocal(m_file);
        QCOMPARE(db.selectValue(QStringLiteral("SELECT COUNT(*) FROM BESTAND WHERE STATUS = 'A'")).toInt(),
                 retiredBefore + retired.size());
        for (const QString &id : std::as_const(retired))
            QCOMPARE(db.selectValue(QStringLiteral("SELECT STATUS FROM BESTAND WHERE ID = :id"),
                                    {{QStringLiteral("id"), id}})
                         .toString(),
                     QStringLiteral("A"));
        const int wrongCounters =
            db
                .selectValue(QStringLiteral(
                    "SELECT COUNT(*) FROM TITEL t WHERE t.ANZ_BESTAND IS DISTINCT FROM"
                    " (SELECT COUNT(*) FROM BESTAND b WHERE b.TITELID = t.ID AND b.STATUS IN ('V', 'L'))"
                    " OR t.ANZ_AUSLEIHE IS DISTINCT FROM"
                    " (SELECT COUNT(*) FROM BESTAND b WHERE b.TITELID = t.ID AND b.STATUS = 'L')"))
                .toInt();
        QCOMPARE(wrongCounters, 0);
        db.detach();
        QCOMPARE(kxfbtest::ValidationErrors(m_file), QStringList());
    }

    // A member of the group whose program cannot have the school's page journal: a file of a
    // user who may not write the school lies in its place, or the school's folder does not let
    // the member make a file. The school opens and works, and the opening tells the office that
    // it is not protected against a crash, why, and what to change; the file in the way stays.
    void schoolWithoutItsJournalSaysSoAtTheOpening_data()
    {
        QTest::addColumn<bool>("strangersFile"); // else: a folder the member may not write
        QTest::newRow("a file of a user who may not write the school") << true;
        QTest::newRow("a folder the member may not make a file in") << false;
    }
    void schoolWithoutItsJournalSaysSoAtTheOpening()
    {
        using U = kxtest::OtherUsers;
        QFETCH(bool, strangersFile);
        if (!U::available())
            QSKIP(U::skipReason);
        if (!U::canRunThisProgram())
            QSKIP(U::closedProgramReason);
        shareWithTheGroup();
        const QString folder = QFileInfo(m_file).absolutePath();
        const QString journal = m_file + QStringLiteral(".seitenjournal");
        const QByteArray strangers("nicht von diesem Programm\n");
        const auto restore = qScopeGuard([&] {
            QFile::remove(journal);
            ::chmod(QFile::encodeName(folder).constData(), 02770);
        });
        if (strangersFile) {
            QFile f(journal);
            QVERIFY(f.open(QIODevice::WriteOnly) && f.write(strangers) == strangers.size());
            f.close();
            QVERIFY(U::give(journal, U::stranger, U::stranger));
            QVERIFY(::chmod(QFile::encodeName(journal).constData(), 0644) == 0);
        } else {
            QVERIFY(::chmod(QFile::encodeName(folder).constData(), 02750) == 0);
        }
        const QStringList ids = copiesOnTheShelf(3);
        QCOMPARE(ids.size(), 3);

        QProcess desk;
        QVERIFY(startDesk(desk, QStringLiteral("clemens"), int(U::colleague)));
        QString out = untilReady(desk);
        QVERIFY2(!out.isEmpty(), qPrintable(desk.readAllStandardError()));
        QCOMPARE(kxtest::valueOfLine(out, QStringLiteral("open")), QStringLiteral("1"));
        const QString shown = kxtest::valueOfLine(out, QStringLiteral("opening"));
        QVERIFY2(shown.contains(QStringLiteral("Kein Schutz bei Abstürzen")) &&
                     shown.contains(QStringLiteral("nicht vor Schäden durch einen Absturz geschützt")),
                 qPrintable(out));
        if (strangersFile)
            QVERIFY2(shown.contains(QStringLiteral("<b>%1</b>").arg(journal)) &&
                         shown.contains(QStringLiteral("Bitte lassen Sie diese Datei von der Systemverwaltung prüfen")),
                     qPrintable(out));
        else
            QVERIFY2(shown.contains(QStringLiteral("<b>%1</b>").arg(folder)) &&
                         shown.contains(QStringLiteral("Schreibrechte für diesen Ordner")) &&
                         shown.contains(QStringLiteral("mit der Nummer %1").arg(U::colleague)),
                     qPrintable(out));
        // it works as without the journal, and nothing is said at each booking
        out = talk(desk, "retire " + ids.join(u',').toLatin1());
        QCOMPARE(retiredIn(out), ids);
        QCOMPARE(kxtest::valueOfLine(out, QStringLiteral("dialogs")), QString());
        QVERIFY2(endDesk(desk), qPrintable(desk.readAllStandardError()));
        if (strangersFile) {
            QFile f(journal);
            QVERIFY(f.open(QIODevice::ReadOnly));
            QCOMPARE(f.readAll(), strangers);
            QCOMPARE(QFileInfo(journal).ownerId(), uint(U::stranger));
        } else {
            QVERIFY(!QFileInfo::exists(journal));
        }
        QCOMPARE(kxfbtest::ValidationErrors(m_file), QStringList());
    }

    // While an engine of another kind has the school open, the program does not open it but
    // says which process of whom has it; once that engine has let go, the program opens it.
    void schoolHeldByAnotherEngineOpensOnceItLetsGo()
    {
        QProcess foreign;
        foreign.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--foreign"), m_file});
        QString said;
        for (QDeadlineTimer deadline(120000); !said.contains(QLatin1String("attached\n"));) {
            QVERIFY2(foreign.waitForReadyRead(int(deadline.remainingTime())),
                     qPrintable(said + foreign.readAllStandardError()));
            said += QString::fromLocal8Bit(foreign.readAllStandardOutput());
        }

        QProcess desk;
        QVERIFY(startDesk(desk, QStringLiteral("dora"), -1));
        QString out = untilReady(desk);
        QVERIFY2(!out.isEmpty(), qPrintable(desk.readAllStandardError()));
        checkRefused(out, foreign.processId(), namedUser(::geteuid()));
        if (QTest::currentTestFailed())
            return;

        foreign.write("\n");
        QVERIFY(foreign.waitForFinished(60000));
        QCOMPARE(foreign.exitCode(), 0);
        out = talk(desk, "open");
        checkOpened(out, m_data);
        QVERIFY2(endDesk(desk), qPrintable(desk.readAllStandardError()));
    }
};

int main(int argc, char **argv)
{
    if (argc >= 4 && qstrcmp(argv[1], "--desk") == 0)
        return deskMain(argc, argv);
    if (argc >= 3 && qstrcmp(argv[1], "--foreign") == 0)
        return foreignMain(argc, argv);
    QApplication app(argc, argv);
    TestSharedSchool test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_sharedschool.moc"
