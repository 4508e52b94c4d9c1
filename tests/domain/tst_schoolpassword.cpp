// The database password of a school: DBSetPassword encrypts the whole school so that its file
// shows none of its names, the opening asks for the password (a wrong one is refused and
// asked again, a cancelled prompt leaves the school closed), and an empty password makes the
// file plain again.

#include "base/qvfile.h"
#include "domain/data.h"
#include "domain/dbpassword.h"
#include "domain/progdatadb.h"
#include "domain/qveinstellungen.h"
#include "domain/qvkornalis.h"
#include "domain/qvprog.h"
#include "domain/serverlogin.h"
#include "firebird/fbconnection.h"
#include "firebird/fbdbcrypt.h"
#include "support_fb.h"
#include "support_prompts.h"
#include "support_rows.h"

#include <QtCore/QFile>
#include <QtCore/QStandardPaths>
#include <QtCore/QTemporaryDir>
#include <QtTest/QTest>

using namespace kx::db;

class TestSchoolPassword : public QObject
{
    Q_OBJECT

    QTemporaryDir m_home;
    kxtest::RecordingPrompts m_prompts;

    static QByteArray schoolBytes(const QString &school)
    {
        QFile f(dmData->DatabaseFile(IncludeSlash(ProgEnv->DataDir()) + school));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    // Opens the school as the program does after a new choice: nothing typed is known.
    bool openFresh(const QString &school)
    {
        dmData->DBClose();
        ProgEnv->Password.clear();
        FbDatabaseCrypt::clearPasswords();
        DBServerLogin.SessionKind = QStringLiteral("L");
        ProgEnv->FAFileName = school;
        return dmData->DBOpen();
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_home.isValid());
        qputenv("HOME", m_home.path().toLocal8Bit());
        qputenv("XDG_CONFIG_HOME", m_home.filePath(QStringLiteral("config")).toLocal8Bit());
        qputenv("XDG_DATA_HOME", m_home.filePath(QStringLiteral("data")).toLocal8Bit());
        QStandardPaths::setTestModeEnabled(true);
        kxfbtest::configureEngine();
        QVERIFY(FbDatabaseCrypt::isAvailable());

        ProgEnv = new TQVProg(m_home.filePath(QStringLiteral("prog/kornalis")));
        ProgEnv->FDataDir = m_home.filePath(QStringLiteral("daten/"));
        OptionsStore = new TQVOptions();
        LendingParams = new TQVKornalis();
        dmData = new TdmData();
        ConnectProgDataDB(*dmData);
    }

    void cleanupTestCase()
    {
        dmData->DBClose();
        delete dmData;
        dmData = nullptr;
        delete LendingParams;
        LendingParams = nullptr;
        delete OptionsStore;
        OptionsStore = nullptr;
        delete ProgEnv;
        ProgEnv = nullptr;
    }

    void encryptAskAtOpeningAndRemove()
    {
        const QString school = QStringLiteral("Kennwortschule");
        const QString name = QStringLiteral("Quittenbaumer");
        QVERIFY2(openFresh(school), qPrintable(m_prompts.dump()));
        for (int i = 0; i < 50; ++i)
            kxrows::pupil(name + QString::number(i)).insert(dmData->DataBase());
        QVERIFY(dmData->DBClose());
        QVERIFY(schoolBytes(school).contains(name.toUtf8()));

        m_prompts.clear();
        QVERIFY2(DBSetPassword(QStringLiteral("Geheim-1"), IncludeSlash(ProgEnv->DataDir()) + school),
                 qPrintable(m_prompts.dump()));
        QCOMPARE(m_prompts.texts(QStringLiteral("box")),
                 QStringList{QStringLiteral("Das Datenbankkennwort wurde geändert. Daten werden verschlüsselt "
                                            "gespeichert.")});
        QVERIFY(!m_prompts.progress().isEmpty());
        QCOMPARE(ProgEnv->Password, QStringLiteral("Geheim-1"));
        QVERIFY(!schoolBytes(school).contains(name.toUtf8()));

        // a wrong password is refused and asked again; cancelling leaves the school closed
        m_prompts.clear();
        m_prompts.type(QStringLiteral("falsch"));
        QVERIFY(!openFresh(school));
        QCOMPARE(m_prompts.kinds(), (QStringList{QStringLiteral("dbpassword"), QStringLiteral("W"),
                                                 QStringLiteral("dbpassword"), QStringLiteral("E")}));
        QVERIFY2(m_prompts.shown().value(1).heading == QStringLiteral("Kennwort ungültig"), qPrintable(m_prompts.dump()));
        QVERIFY2(m_prompts.shown().value(3).text.contains(QStringLiteral("Kennwort")), qPrintable(m_prompts.dump()));
        QVERIFY(!ProgEnv->DBOpen);

        // the right one opens it, and the pupils are there
        m_prompts.clear();
        m_prompts.type(QStringLiteral("Geheim-1"));
        QVERIFY2(openFresh(school), qPrintable(m_prompts.dump()));
        QCOMPARE(ProgEnv->Password, QStringLiteral("Geheim-1"));
        QCOMPARE(dmData->DataBase()
                     .selectValue(QStringLiteral("SELECT COUNT(*) FROM BENUTZER WHERE NAME STARTING WITH :n"),
                                  {{QStringLiteral("n"), name}})
                     .toInt(),
                 50);

        // an empty password removes the protection: a plain file that opens without asking
        QVERIFY(dmData->DBClose());
        m_prompts.clear();
        QVERIFY2(DBSetPassword(QString(), IncludeSlash(ProgEnv->DataDir()) + school),
                 qPrintable(m_prompts.dump()));
        QCOMPARE(m_prompts.texts(QStringLiteral("box")),
                 QStringList{QStringLiteral("Das Datenbankkennwort wurde entfernt.")});
        QVERIFY(schoolBytes(school).contains(name.toUtf8()));
        m_prompts.clear();
        QVERIFY2(openFresh(school), qPrintable(m_prompts.dump()));
        QVERIFY2(m_prompts.shown().isEmpty(), qPrintable(m_prompts.dump()));
    }
};

QTEST_GUILESS_MAIN(TestSchoolPassword)
#include "tst_schoolpassword.moc"
