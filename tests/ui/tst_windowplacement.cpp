// Window placement kept in the user settings (nothing in a portable installation).

#include "domain/qvprog.h"
#include "ui/qvprogui.h"

#include <QtCore/QFile>
#include <QtCore/QSettings>
#include <QtCore/QTemporaryDir>
#include <QtTest/QTest>
#include <QtWidgets/QWidget>

#include "support/testsupport.h"

class TestWindowPlacement : public QObject
{
    Q_OBJECT

    QTemporaryDir m_home;
    // Recreated in init(), so each test gets an empty program directory and a setup.ini written by
    // one test never reaches the next.
    std::unique_ptr<QTemporaryDir> m_prog;

    // Reads the portable flag from the program directory when the environment is built, so
    // makePortable must run before newEnv for the flag to be set.
    std::unique_ptr<TQVProg> newEnv()
    {
        auto env = std::make_unique<TQVProg>(m_prog->filePath(QStringLiteral("kornalis")));
        env->GetVersionInfo();
        env->PPortableVersion = env->CheckPPortableVersion();
        return env;
    }
    void makePortable()
    {
        QFile f(m_prog->filePath(QStringLiteral("setup.ini")));
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        // PV=1 in the SETUP section marks the installation portable, as the portable test
        // verifies; the lines end in CRLF.
        f.write("[SETUP]\r\nPV=1\r\n");
    }
    // Each call builds a new environment, so every check reads the user settings afresh.
    std::unique_ptr<QSettings> userSettings() { return newEnv()->UserSettings(); }

private slots:
    void initTestCase()
    {
        // Never touch the real user's settings.
        QVERIFY(m_home.isValid());
        // Everything below, including clearing the settings in init(), then works in the temporary
        // home.
        kxtest::redirectHome(m_home.path());
    }

    void init()
    {
        m_prog = std::make_unique<QTemporaryDir>();
        QVERIFY(m_prog->isValid());
        // Clears the keys an earlier test wrote, so a round trip cannot pass on a stale value.
        auto s = userSettings();
        s->clear();
        s->sync();
    }

    void placementRoundTrip()
    {
        auto env = newEnv();
        // The placement functions reach the settings through the global ProgEnv. It is set to
        // nullptr at the end because env is destroyed when the test returns.
        ProgEnv = env.get();
        QWidget w;
        w.setObjectName(QStringLiteral("frmMain"));
        w.setGeometry(30, 40, 300, 200);
        SaveWindowPlacement(&w, QStringLiteral("Ansicht"));
        // The placement is stored under the group name joined with the widget's object name, here
        // "Ansicht/frmMain".
        QVERIFY(!userSettings()->value(QStringLiteral("Ansicht/frmMain")).toByteArray().isEmpty());

        QWidget back;
        back.setObjectName(QStringLiteral("frmMain"));
        LoadWindowPlacement(&back, QStringLiteral("Ansicht"));
        // Only the size and the non-maximized state are compared after loading into a second
        // widget with the same object name.
        QCOMPARE(back.geometry().size(), QSize(300, 200));
        QCOMPARE(back.isMaximized(), false);
        ProgEnv = nullptr;
    }

    void placementNotKeptWhenPortable()
    {
        makePortable();
        auto env = newEnv();
        QVERIFY(env->PPortableVersion);
        ProgEnv = env.get();
        QWidget w;
        w.setObjectName(QStringLiteral("frmMain"));
        SaveWindowPlacement(&w, QStringLiteral("Ansicht"));
        // With a portable installation, saving writes nothing into the user settings.
        QVERIFY(!userSettings()->contains(QStringLiteral("Ansicht/frmMain")));
        ProgEnv = nullptr;
    }
};

QTEST_MAIN(TestWindowPlacement)
#include "tst_windowplacement.moc"
