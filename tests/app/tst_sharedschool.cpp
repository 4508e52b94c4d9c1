// Two users of one machine work in one school of a shared data folder (data-folder option "A"):
// each runs the program with a HOME, TMPDIR and XDG folders of their own, opens the school
// through the program's start-up and retires copies while the other does. Before the engine's
// lock folder was the machine's, each program kept its own locks and half of the retirements
// were lost without any error. Every retirement the program reported must be in the school,
// the titles' counters must agree with their copies and the validation must be clean. A
// program whose engine uses another lock folder is refused when it opens the school.
//
// The test binary starts itself as the two programs ("--desk").

#include "base/qvfile.h"
#include "domain/data.h"
#include "domain/serverlogin.h"
#include "domain/qvprog.h"
#include "firebird/fbconnection.h"
#include "firebird/fbengine.h"
#include "firebird/fbquery.h"
#include "firebird/fbservices.h"
#include "firebird/schoolcreate.h"
#include "support/dialogscript.h"
#include "support/testsupport.h"
#include "support_app.h"
#include "support_fb.h"

#include <QtCore/QFileInfo>
#include <QtCore/QProcess>
#include <QtCore/QRegularExpression>
#include <QtCore/QTemporaryDir>
#include <QtCore/QSettings>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>

#include <cstdio>
#include <iostream>
#include <string>

using namespace kx::db;

namespace {

// One program of a user: the settings say data folder "A" = the shared folder; the program
// starts, the school is chosen and opened as the choice dialog would, then the copies of the
// list (every second one, from `parity` on) are retired once the parent says "go".
int deskMain(int argc, char **argv)
{
    QApplication app(argc, argv);
    const QString progFile = QString::fromLocal8Bit(argv[2]);
    const QString dataDir = QString::fromLocal8Bit(argv[3]);
    const QString school = QString::fromLocal8Bit(argv[4]);
    const QString idFile = QString::fromLocal8Bit(argv[5]);
    const int parity = QByteArray(argv[6]).toInt();
    {
        TQVProg env(progFile);
        env.GetVersionInfo();
        auto s = env.UserSettings();
        s->setValue(QStringLiteral("Datei/DO"), QStringLiteral("A"));
        s->setValue(QStringLiteral("Datei/DatenordnerA"), dataDir);
        s->sync();
    }
    kxtest::DialogScript dialogs; // no dialog is expected; none may hang the program
    const auto ctx = kxapptest::StartProgram(QFileInfo(progFile).path());
    if (!ctx)
        return 2;
    DBServerLogin.SessionKind = QStringLiteral("L");
    DBServerLogin.DBName = school;
    dmData->DBOpenChoice();
    std::printf("lockdir=%s\ndatadir=%s\nopen=%d\nopening=%s\n", qPrintable(FbEngine::lockDir()),
                qPrintable(ProgEnv->DataDir()), ProgEnv->DBOpen ? 1 : 0,
                qPrintable(dialogs.texts().join(QStringLiteral(" | ")).replace(u'\n', u' ')));
    std::printf("ready\n");
    std::fflush(stdout);
    std::string go;
    std::getline(std::cin, go);

    QFile ids(idFile);
    const QList<QByteArray> all =
        ids.open(QIODevice::ReadOnly) ? ids.readAll().split(',') : QList<QByteArray>();
    QStringList retired;
    int failed = 0;
    for (int i = parity; i < all.size(); i += 2) {
        const int id = all.at(i).toInt();
        if (id > 0 && dmData->LMAusmustern(id, QDate::currentDate(), QStringLiteral("S"), false) == 0)
            retired << QString::number(id);
        else
            ++failed;
    }
    dmData->DBClose();
    std::printf("retired=%s\nfailed=%d\ndialogs=%s\n", qPrintable(retired.join(u',')), failed,
                qPrintable(dialogs.texts().join(QStringLiteral(" | ")).replace(u'\n', u' ')));
    std::fflush(stdout);
    return 0;
}

// An engine with a lock folder of its own (an older program, a server started by hand) that
// keeps the school open until a line arrives on stdin.
int foreignMain(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    FbEngineOptions options;
    options.lockDir = QString::fromLocal8Bit(argv[3]);
    FbEngine::ensureConfigured(options);
    FbConnection db;
    db.attachLocal(QString::fromLocal8Bit(argv[2]));
    std::printf("attached\n");
    std::fflush(stdout);
    std::string line;
    std::getline(std::cin, line);
    return 0;
}

} // namespace

class TestSharedSchool : public QObject
{
    Q_OBJECT

    QTemporaryDir m_work;
    QString m_data;

    // A user of the machine: a home with its own XDG folders and TMPDIR, no engine root of
    // the tests (the program's default below the user's data folder). A lock folder given
    // stands for the machine's.
    void startDesk(QProcess &desk, const QString &user, const QString &idFile, int parity,
                   const QString &lockDir = QString())
    {
        const QString home = m_work.filePath(user);
        QDir().mkpath(home + QStringLiteral("/prog"));
        QProcessEnvironment env = kxtest::userEnvironment(home);
        if (!lockDir.isEmpty())
            env.insert(QStringLiteral("KX_TEST_LOCK_DIR"), lockDir);
        desk.setProcessEnvironment(env);
        desk.start(QCoreApplication::applicationFilePath(),
                   {QStringLiteral("--desk"), home + QStringLiteral("/prog/kornalis"), m_data,
                    SampleSchoolName(), idFile, QString::number(parity)});
    }

    static QString readUntilReady(QProcess &desk)
    {
        QString out;
        while (!out.contains(QLatin1String("ready\n")) && desk.waitForReadyRead(60000))
            out += QString::fromLocal8Bit(desk.readAllStandardOutput());
        return out;
    }

    // A desk (startDesk) run through: ready, "go", its end. Whether it ended within a minute;
    // all it wrote goes to out.
    bool runDesk(QString *out, const QString &user, const QString &idFile, int parity,
                 const QString &lockDir = QString())
    {
        QProcess desk;
        startDesk(desk, user, idFile, parity, lockDir);
        *out = readUntilReady(desk);
        desk.write("go\n");
        const bool ended = desk.waitForFinished(60000);
        *out += QString::fromLocal8Bit(desk.readAllStandardOutput());
        return ended;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_work.isValid());
        kxfbtest::configureEngine();
        m_data = m_work.filePath(QStringLiteral("gemeinsam"));
        const TQVCreateSchoolResult r = CreateSampleSchool(m_data);
        QVERIFY2(r.ok(), qPrintable(r.message));
    }

    void twoUsersRetireCopiesAndNothingIsLost()
    {
        const QString file = SchoolDatabaseFile(QDir(m_data).filePath(SampleSchoolName()));
        QStringList ids;
        int retiredBefore = 0;
        {
            FbConnection db;
            db.attachLocal(file);
            FbQuery q(db, QStringLiteral("SELECT ID FROM BESTAND WHERE STATUS = 'V' ORDER BY ID ROWS 500"));
            for (q.open(); !q.eof(); q.next())
                ids << q.field(0).asString();
            retiredBefore =
                db.selectValue(QStringLiteral("SELECT COUNT(*) FROM BESTAND WHERE STATUS = 'A'")).toInt();
        }
        QVERIFY(ids.size() >= 300);
        const QString idFile = m_work.filePath(QStringLiteral("exemplare.txt"));
        {
            QFile f(idFile);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(ids.join(u',').toLatin1());
        }

        // the first user opens the school, then the second; both start together
        QProcess anna, bernd;
        startDesk(anna, QStringLiteral("anna"), idFile, 0);
        QString outAnna = readUntilReady(anna);
        QVERIFY2(outAnna.contains(QLatin1String("ready\n")),
                 qPrintable(outAnna + anna.readAllStandardError()));
        startDesk(bernd, QStringLiteral("bernd"), idFile, 1);
        QString outBernd = readUntilReady(bernd);
        QVERIFY2(outBernd.contains(QLatin1String("ready\n")),
                 qPrintable(outBernd + bernd.readAllStandardError()));
        anna.write("go\n");
        bernd.write("go\n");
        QVERIFY(anna.waitForFinished(240000));
        QVERIFY(bernd.waitForFinished(240000));
        outAnna += QString::fromLocal8Bit(anna.readAllStandardOutput());
        outBernd += QString::fromLocal8Bit(bernd.readAllStandardOutput());
        QVERIFY2(anna.exitCode() == 0, qPrintable(outAnna));
        QVERIFY2(bernd.exitCode() == 0, qPrintable(outBernd));

        // both programs took the school from the shared folder and the machine's lock folder
        for (const QString *out : {&outAnna, &outBernd}) {
            QCOMPARE(kxtest::valueOfLine(*out, QStringLiteral("lockdir")), FbEngine::sharedLockDir());
            QCOMPARE(kxtest::valueOfLine(*out, QStringLiteral("datadir")), IncludeSlash(m_data));
            QCOMPARE(kxtest::valueOfLine(*out, QStringLiteral("open")), QStringLiteral("1"));
            QCOMPARE(kxtest::valueOfLine(*out, QStringLiteral("opening")), QString());
            QCOMPARE(kxtest::valueOfLine(*out, QStringLiteral("dialogs")), QString());
        }
        QStringList retired = kxtest::valueOfLine(outAnna, QStringLiteral("retired")).split(u',', Qt::SkipEmptyParts);
        retired += kxtest::valueOfLine(outBernd, QStringLiteral("retired")).split(u',', Qt::SkipEmptyParts);
        QVERIFY2(retired.size() >= ids.size() / 2, qPrintable(outAnna + outBernd)); // they really worked

        FbConnection db;
        db.attachLocal(file);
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
        static const QRegularExpression damage(QStringLiteral("\\b([1-9]\\d*)\\s+errors\\b"),
                                               QRegularExpression::CaseInsensitiveOption);
        for (const QString &line : FbServices().validateOnline(file))
            QVERIFY2(!damage.match(line).hasMatch(), qPrintable(line));
    }

    // While an engine with another lock folder has the school open, the program does not open
    // it but says why; once that engine let go, it opens.
    void schoolOpenUnderAnotherLockFolderIsRefused()
    {
        const QString file = SchoolDatabaseFile(QDir(m_data).filePath(SampleSchoolName()));
        const QString foreignLock = m_work.filePath(QStringLiteral("fremder-sperrordner"));
        const QString noCopies = m_work.filePath(QStringLiteral("keine.txt"));
        QProcess foreign;
        foreign.start(QCoreApplication::applicationFilePath(),
                      {QStringLiteral("--foreign"), file, foreignLock});
        QVERIFY(foreign.waitForReadyRead(30000));
        QVERIFY(foreign.readAllStandardOutput().startsWith("attached"));

        QString out;
        QVERIFY2(runDesk(&out, QStringLiteral("carla"), noCopies, 0), qPrintable(out));
        QCOMPARE(kxtest::valueOfLine(out, QStringLiteral("open")), QStringLiteral("0"));
        const QString shown = kxtest::valueOfLine(out, QStringLiteral("opening"));
        QVERIFY2(shown.contains(QLatin1String("Datenbankfehler: DBOP")), qPrintable(out));
        QVERIFY2(shown.contains(QLatin1String("anderen Sperrordner")) && shown.contains(foreignLock),
                 qPrintable(out));

        foreign.write("\n");
        QVERIFY(foreign.waitForFinished(30000));
        QVERIFY2(runDesk(&out, QStringLiteral("carla"), noCopies, 0), qPrintable(out));
        QCOMPARE(kxtest::valueOfLine(out, QStringLiteral("open")), QStringLiteral("1"));
    }

    // Another user of the machine made the machine's lock folder before anybody else, open to
    // everybody without the sticky bit, or put an empty lock table of the school into it (its
    // name follows from the school file's numbers): the program does not open the school and
    // says in German which folder or file of whom stands in the way and what to do.
    void schoolIsNotOpenedWithALockFolderAnotherUserHolds_data()
    {
        QTest::addColumn<bool>("planted");
        QTest::newRow("the lock folder another user's, open to everybody (0777)") << false;
        QTest::newRow("an empty lock table of the school another user's (0644)") << true;
    }
    void schoolIsNotOpenedWithALockFolderAnotherUserHolds()
    {
        QFETCH(bool, planted);
        if (!kxtest::OtherUsers::available())
            QSKIP(kxtest::OtherUsers::skipReason);
        const QString file = SchoolDatabaseFile(QDir(m_data).filePath(SampleSchoolName()));
        const QString lockDir =
            m_work.filePath(planted ? QStringLiteral("sperren-gepflanzt") : QStringLiteral("sperren-fremd"));
        QString named = lockDir;
        if (planted) {
            QVERIFY(kxfbtest::MakeFolderOf(lockDir, 0, 0, 01777));
            named = lockDir + u'/' + kxfbtest::LockFileName(file);
            QVERIFY(kxfbtest::MakeFileOf(named, kxtest::OtherUsers::owner, kxtest::OtherUsers::group, 0644));
        } else {
            QVERIFY(
                kxfbtest::MakeFolderOf(lockDir, kxtest::OtherUsers::owner, kxtest::OtherUsers::group, 0777));
        }

        QString out;
        QVERIFY2(runDesk(&out, QStringLiteral("dora"), m_work.filePath(QStringLiteral("keine.txt")), 0, lockDir),
                 qPrintable(out));
        QCOMPARE(kxtest::valueOfLine(out, QStringLiteral("open")), QStringLiteral("0"));
        const QString shown = kxtest::valueOfLine(out, QStringLiteral("opening"));
        QVERIFY2(shown.contains(QLatin1String("Datenbankfehler: DBOP")), qPrintable(out));
        QVERIFY2(shown.contains(
                     (planted ? QStringLiteral("Die Sperrdatei %1 der Datenbank-Engine gehört dem Benutzer")
                              : QStringLiteral("Der gemeinsame Sperrordner der Datenbank-Engine (%1)"))
                         .arg(named)),
                 qPrintable(out));
        QVERIFY2(shown.contains(QStringLiteral("mit der Nummer %1").arg(kxtest::OtherUsers::owner)),
                 qPrintable(out));
        QVERIFY2(shown.contains(QLatin1String("von einem Administrator")), qPrintable(out));
        QVERIFY2(!shown.contains(QLatin1String("I/O error")), qPrintable(out));
        if (planted)
            QCOMPARE(QFileInfo(named).size(), qint64(0)); // the engine never used it
    }
};

int main(int argc, char **argv)
{
    if (argc >= 7 && qstrcmp(argv[1], "--desk") == 0)
        return deskMain(argc, argv);
    if (argc >= 4 && qstrcmp(argv[1], "--foreign") == 0)
        return foreignMain(argc, argv);
    QApplication app(argc, argv);
    TestSharedSchool test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_sharedschool.moc"
