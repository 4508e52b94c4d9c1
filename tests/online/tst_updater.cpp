// Applying a downloaded program update: the updater program (as the program starts it from its
// own folder) waits for the program to end, checks the staged update again, puts the files in
// place, sends the post-update request and starts the program with "UPDATE"; the program here
// is a stand-in script in a temporary program folder. Every refused or failing update leaves the
// installation as it was.

#include "online/programupdate.h"
#include "online/signedtext.h"
#include "support_online.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QProcess>
#include <QtCore/QTemporaryDir>
#include <QtTest/QSignalSpy>
#include <QtTest/QTest>

using kxonlinetest::WriteFile;
using kxonlinetest::ReadFile;

namespace {

// A stand-in for the program: it writes the version it is and the arguments it got.
QByteArray standIn(const QByteArray &version)
{
    return "#!/bin/sh\nprintf '%s\\n' " + version + " \"$@\" > \"$(dirname \"$0\")/neustart.txt\"\n";
}

struct StagedFile
{
    QByteArray data;
    QByteArray target;
    bool executable = false;
};

} // namespace

class TestUpdater : public QObject
{
    Q_OBJECT

    QTemporaryDir m_root;
    kxonlinetest::TlsIdentity m_identity;
    kxonlinetest::Signer m_signer;
    std::unique_ptr<kxonlinetest::HttpsServer> m_server;
    QString m_prog;    // the program folder
    QString m_data;    // the data folder
    QString m_forms;   // the forms folder of the open school
    QString m_staging; // what the program downloaded

    // Stages an update the way the program does: control file, job and files.
    void stage(const QList<StagedFile> &files, const QByteArray &version = "1.25.0.0", bool sign = true)
    {
        QDir(m_staging).removeRecursively();
        QVERIFY(QDir().mkpath(m_staging + QStringLiteral("/dateien")));
        QByteArray body = "kind=update\nproduct=QVSKOXA1\nversion=" + version + '\n';
        for (int i = 0; i < files.size(); ++i) {
            const StagedFile &f = files.at(i);
            body += "file=" + kxonlinetest::HexSha256(f.data) + '\t' + QByteArray::number(f.data.size()) + '\t' +
                    (f.executable ? "x" : "-") + "\tdatei" + QByteArray::number(i) + '\t' + f.target + '\n';
            QVERIFY(WriteFile(StagedUpdateFile(m_staging, i), f.data));
        }
        QVERIFY(WriteFile(StagedControlFile(m_staging), sign ? m_signer.sign(body) : body));
        QVERIFY(WriteUpdateJob(m_staging, {m_data, m_forms, QStringLiteral("QVS Kornalis"), QStringLiteral("1.24.0.1")}));
    }

    TQVApplyResult apply() { return ApplyStagedUpdate(m_staging, m_prog, m_signer.keys.publicKey, QStringLiteral("QVSKOXA1")); }

private slots:
    void initTestCase()
    {
        QVERIFY(m_root.isValid());
        m_prog = m_root.filePath(QStringLiteral("programm/"));
        m_data = m_root.filePath(QStringLiteral("daten/"));
        m_forms = m_data + QStringLiteral("Schule/Formulare/");
        m_staging = m_root.filePath(QStringLiteral("Download_KOXA_Update-test"));
        m_server = std::make_unique<kxonlinetest::HttpsServer>(m_identity);
        QVERIFY(QDir().mkpath(m_forms));
        const QString updater = m_prog + UpdaterProgramName();
        QVERIFY(QDir().mkpath(m_prog));
        QVERIFY(QFile::copy(QStringLiteral(KX_UPDATER_PROGRAM), updater));
        QVERIFY(kxonlinetest::WriteOnlineSettings(m_prog, m_server->url(), m_signer.publicKeyBase64(),
                                                  m_identity.writeFiles(m_root.path())));
    }

    void init()
    {
        QVERIFY(WriteFile(m_prog + QStringLiteral("kornalis"), standIn("alt"), true));
        QVERIFY(WriteFile(m_prog + QStringLiteral("liesmich.txt"), "alt"));
        QFile::remove(m_prog + QStringLiteral("neustart.txt"));
        m_server->clearRequests();
    }

    void updaterAppliesAndRestartsWithUpdate()
    {
        m_server->set(PostUpdatePath(), QByteArrayLiteral("OK"));
        stage({{standIn("neu"), "{APP}/kornalis", true},
               {"neu", "{app}/liesmich.txt"},
               {"bibliothek", "{APP}/lib/libneu.so", true},
               {"formular", "{TEMPLATEDIR}Listen/Neu.fr3"}});

        // the program: still running when the updater starts
        QProcess program;
        program.start(QStringLiteral("sleep"), {QStringLiteral("600")});
        QVERIFY(program.waitForStarted());
        QProcess updater;
        QSignalSpy finished(&updater, &QProcess::finished);
        updater.start(m_prog + UpdaterProgramName(), {m_staging, QString::number(program.processId())});
        QVERIFY(updater.waitForStarted());
        // it has started its work and waits for the program
        QTRY_VERIFY_WITH_TIMEOUT(ReadFile(m_prog + QStringLiteral("WUPDATE.LOG")).contains("Update gestartet"), 30000);
        QCOMPARE(updater.state(), QProcess::Running);
        QCOMPARE(ReadFile(m_prog + QStringLiteral("liesmich.txt")), QByteArray("alt"));

        program.kill();
        QVERIFY(program.waitForFinished());
        QVERIFY(finished.wait(60000));
        QCOMPARE(updater.exitCode(), 0);
        QTRY_COMPARE_WITH_TIMEOUT(ReadFile(m_prog + QStringLiteral("neustart.txt")), QByteArray("neu\nUPDATE\n"), 30000);

        QCOMPARE(ReadFile(m_prog + QStringLiteral("liesmich.txt")), QByteArray("neu"));
        QCOMPARE(ReadFile(m_prog + QStringLiteral("lib/libneu.so")), QByteArray("bibliothek"));
        QVERIFY(QFileInfo(m_prog + QStringLiteral("lib/libneu.so")).isExecutable());
        QCOMPARE(ReadFile(m_forms + QStringLiteral("Listen/Neu.fr3")), QByteArray("formular"));
        QVERIFY(!QFileInfo::exists(m_staging));
        QVERIFY(ReadFile(m_prog + QStringLiteral("WUPDATE.LOG")).contains("Version 1.25.0.0 installiert"));
        QTRY_COMPARE(m_server->requestedPaths(), QStringList{PostUpdatePath()});
        QCOMPARE(m_server->requests().at(0).body, QByteArray("PG=QVS%20Kornalis&PV=1.24.0.1"));
        // nothing of the swap is left beside the files
        QCOMPARE(QDir(m_prog).entryList(QDir::Hidden | QDir::Files | QDir::NoDotAndDotDot).filter(QStringLiteral("~")), QStringList());
    }

    void refusedUpdatesChangeNothing_data()
    {
        QTest::addColumn<QByteArray>("version");
        QTest::addColumn<bool>("sign");
        QTest::addColumn<bool>("damage");
        QTest::addColumn<QByteArray>("secondTarget");
        QTest::addColumn<QString>("error");
        QTest::newRow("not signed") << QByteArray("1.25") << false << false << QByteArray("{APP}/b")
                                    << "nicht gültig signiert";
        QTest::newRow("not newer") << QByteArray("1.24.0.1") << true << false << QByteArray("{APP}/b")
                                   << "nicht neuer";
        QTest::newRow("staged file changed") << QByteArray("1.25") << true << true << QByteArray("{APP}/b")
                                             << "beschädigt";
        QTest::newRow("target outside") << QByteArray("1.25") << true << false << QByteArray("/etc/kx-update-test")
                                        << "Unzulässiges Ziel";
        QTest::newRow("a folder where a file goes") << QByteArray("1.25") << true << false
                                                    << QByteArray("{APP}/ordner") << "Ordner";
    }
    void refusedUpdatesChangeNothing()
    {
        QFETCH(QByteArray, version);
        QFETCH(bool, sign);
        QFETCH(bool, damage);
        QFETCH(QByteArray, secondTarget);
        QFETCH(QString, error);
        QVERIFY(QDir().mkpath(m_prog + QStringLiteral("ordner")));
        stage({{"neu", "{APP}/liesmich.txt"}, {"zwei", secondTarget}}, version, sign);
        if (damage)
            QVERIFY(WriteFile(StagedUpdateFile(m_staging, 1), "zwie"));
        const TQVApplyResult r = apply();
        QVERIFY(!r.ok);
        QVERIFY2(r.error.contains(error), qPrintable(r.error));
        QCOMPARE(ReadFile(m_prog + QStringLiteral("liesmich.txt")), QByteArray("alt"));
        QVERIFY(!QFileInfo::exists(m_prog + QStringLiteral("b")));
        QVERIFY(!QFileInfo::exists(QStringLiteral("/etc/kx-update-test")));
        QCOMPARE(QDir(m_prog).entryList(QDir::Hidden | QDir::Files | QDir::NoDotAndDotDot).filter(QStringLiteral("~")), QStringList());
    }

    // Checked with another key than the one that signed it: the updater refuses it.
    void updaterChecksWithTheKeyOfTheSettings()
    {
        stage({{"neu", "{APP}/liesmich.txt"}});
        const TQVApplyResult r = ApplyStagedUpdate(m_staging, m_prog, NewEd25519KeyPair().publicKey, QStringLiteral("QVSKOXA1"));
        QVERIFY(!r.ok);
        QCOMPARE(ReadFile(m_prog + QStringLiteral("liesmich.txt")), QByteArray("alt"));
    }
};

QTEST_GUILESS_MAIN(TestUpdater)
#include "tst_updater.moc"
