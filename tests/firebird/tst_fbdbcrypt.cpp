// Whole-database encryption with a password: an encrypted school's file holds none of its
// names in the clear, opens with its password and not without it (nor with a wrong one),
// cannot be read by the engine's own tools, changes its password and becomes a plain file
// again when the password is removed. Once encrypted, not even the pages it has given up show a
// name.

#include "firebird/fbconnection.h"
#include "firebird/fbdbcrypt.h"
#include "firebird/fbengine.h"
#include "firebird/fberror.h"
#include "firebird/fbrawpages.h"
#include "firebird/fbtransaction.h"
#include "support_fb.h"
#include "support_rows.h"
#include "support_school.h"

#include <QtCore/QFile>
#include <QtCore/QProcess>
#include <QtCore/QThread>
#include <QtCore/QStandardPaths>
#include <QtTest/QTest>

#include <cstdio>

using namespace kx::db;

namespace {

const QString kName = QStringLiteral("Zwetschgenbaumer");

QByteArray fileBytes(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return QByteArray();
    return f.readAll();
}

enum class Attach
{
    Opened,
    PasswordRefused,
    OtherFailure,
};

Attach tryAttach(FbConnection &db, const QString &path)
{
    try {
        db.attachLocal(path);
        return Attach::Opened;
    } catch (const FbError &e) {
        return FbDatabaseCrypt::isPasswordError(e) ? Attach::PasswordRefused : Attach::OtherFailure;
    }
}

// "--encrypt <file> <password>": encrypts the school and prints the progress, line by line.
int encryptMain(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    kxfbtest::configureEngine();
    const QString password = QString::fromLocal8Bit(argv[3]);
    FbDatabaseCrypt::addPassword(password);
    FbConnection db;
    db.attachLocal(QString::fromLocal8Bit(argv[2]));
    FbDatabaseCrypt::setPassword(db, password, [](qint64 done, qint64 total) {
        std::printf("progress %lld %lld\n", static_cast<long long>(done), static_cast<long long>(total));
        std::fflush(stdout);
    });
    std::printf("done\n");
    std::fflush(stdout);
    return 0;
}

} // namespace

class TestFbDbCrypt : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        kxfbtest::configureEngine();
        QVERIFY2(FbDatabaseCrypt::isAvailable(), "the crypt plugin module was not built");
    }
    void cleanup() { FbDatabaseCrypt::clearPasswords(); }

    void encryptOpenAndDecrypt()
    {
        FbConnection db;
        kxschooltest::createSchool(db, QStringLiteral("crypt"));
        const QString path = db.target();
        for (int i = 0; i < 300; ++i)
            kxrows::pupil(kName + QString::number(i)).insert(db);
        db.detach();
        QVERIFY(fileBytes(path).contains(kName.toUtf8())); // the fixture shows the names

        FbDatabaseCrypt::addPassword(QStringLiteral("Geheim ä-1"));
        db.attachLocal(path);
        QVERIFY(!FbDatabaseCrypt::state(db).encrypted);
        qint64 lastDone = -1, lastTotal = 0;
        FbDatabaseCrypt::setPassword(db, QStringLiteral("Geheim ä-1"), [&](qint64 done, qint64 total) {
            QVERIFY(done >= lastDone);
            lastDone = done;
            lastTotal = total;
        });
        QCOMPARE(lastDone, lastTotal);
        const FbCryptState st = FbDatabaseCrypt::state(db);
        QVERIFY(st.encrypted);
        QVERIFY(!st.inProgress);
        QCOMPARE(st.keyName.size(), 30);
        db.detach();

        const QByteArray encrypted = fileBytes(path);
        QVERIFY(!encrypted.contains(kName.toUtf8()));
        QVERIFY(!encrypted.contains("Geheim"));

        // without the password, and with a wrong one, the school is refused
        FbDatabaseCrypt::clearPasswords();
        QCOMPARE(tryAttach(db, path), Attach::PasswordRefused);
        FbDatabaseCrypt::addPassword(QStringLiteral("Geheim ä-2"));
        QCOMPARE(tryAttach(db, path), Attach::PasswordRefused);
        QCOMPARE(fileBytes(path), encrypted); // a refused attach changes nothing

        // with it (beside a wrong one) it opens and reads
        FbDatabaseCrypt::addPassword(QStringLiteral("Geheim ä-1"));
        QCOMPARE(tryAttach(db, path), Attach::Opened);
        QCOMPARE(db.selectValue(QStringLiteral("SELECT COUNT(*) FROM BENUTZER WHERE NAME STARTING WITH :n"),
                                {{QStringLiteral("n"), kName}})
                     .toInt(),
                 300);

        // removing the password gives a plain file again
        FbDatabaseCrypt::setPassword(db, QString());
        QVERIFY(!FbDatabaseCrypt::state(db).encrypted);
        db.detach();
        QVERIFY(fileBytes(path).contains(kName.toUtf8()));
        FbDatabaseCrypt::clearPasswords();
        QCOMPARE(tryAttach(db, path), Attach::Opened);
        db.detach();
    }

    void passwordChangeTakesTheNewOne()
    {
        FbConnection db;
        kxschooltest::createSchool(db, QStringLiteral("cryptchange"));
        const QString path = db.target();
        kxrows::pupil(kName).insert(db);
        db.detach();
        FbDatabaseCrypt::addPassword(QStringLiteral("alt"));
        db.attachLocal(path);
        FbDatabaseCrypt::setPassword(db, QStringLiteral("alt"));
        const QString firstKey = FbDatabaseCrypt::state(db).keyName;
        db.detach();

        FbDatabaseCrypt::addPassword(QStringLiteral("neu"));
        db.attachLocal(path);
        FbDatabaseCrypt::setPassword(db, QStringLiteral("neu"));
        const FbCryptState st = FbDatabaseCrypt::state(db);
        QVERIFY(st.encrypted);
        QVERIFY(st.keyName != firstKey); // a new salt for the new password
        db.detach();
        QVERIFY(!fileBytes(path).contains(kName.toUtf8()));

        FbDatabaseCrypt::clearPasswords();
        FbDatabaseCrypt::addPassword(QStringLiteral("alt"));
        QCOMPARE(tryAttach(db, path), Attach::PasswordRefused);
        FbDatabaseCrypt::clearPasswords();
        FbDatabaseCrypt::addPassword(QStringLiteral("neu"));
        QCOMPARE(tryAttach(db, path), Attach::Opened);
        db.detach();
    }

    // Pupils added and deleted leave the pages their rows and index keys were on to the engine,
    // which rewrites only the pages up to the last one in use when it encrypts. Once the school is
    // encrypted no page of its file shows a name: every free page was overwritten, encrypted, and
    // the table that did it is gone without a trace the engine's validation finds.
    void freePagesHoldNoNameAfterEncryption()
    {
        FbConnection db;
        kxschooltest::createSchool(db, QStringLiteral("cryptfree"));
        const QString path = db.target();
        const QByteArray name = "Schlehenhecker";
        kxrows::insertPupils(db, QString::fromLatin1(name), 3000);
        db.execute(QStringLiteral("DELETE FROM BENUTZER"));
        QCOMPARE(db.selectValue(QStringLiteral("SELECT COUNT(*) FROM BENUTZER")).toInt(), 0); // collects the garbage
        db.detach();
        QVERIFY(fileBytes(path).contains(name)); // the fixture leaves names on free pages

        FbDatabaseCrypt::addPassword(QStringLiteral("Frei-1"));
        db.attachLocal(path);
        FbDatabaseCrypt::setPassword(db, QStringLiteral("Frei-1"));
        QVERIFY(!FbDatabaseCrypt::scrubPending(db));
        db.detach();
        const FbRawPageScan scan = FbRawPages::scanFile(path);
        QVERIFY2(scan.ok(), qPrintable(scan.error));
        QStringList readable;
        for (const FbRawPage &p : scan.readable)
            readable << QStringLiteral("%1:%2").arg(p.number).arg(p.type);
        QCOMPARE(fileBytes(path).count(name), 0);
        QVERIFY2(scan.readable.isEmpty(), qPrintable(readable.join(u' ')));
        QCOMPARE(kxfbtest::ValidationErrors(path), QStringList());
    }

    // The process that encrypts is killed half-way: the school opens with the password and the
    // engine finishes the encryption.
    void killedWhileEncryptingLeavesASchoolThatOpens()
    {
        FbConnection db;
        kxschooltest::createSchool(db, QStringLiteral("cryptkill"));
        const QString path = db.target();
        {
            FbTransaction tx(db);
            for (int i = 0; i < 20000; ++i)
                kxrows::pupil(kName + QString::number(i)).set(QStringLiteral("Vorname"), QStringLiteral("Vorname %1").arg(i)).insert(db);
            tx.commit();
        }
        db.detach();

        QProcess child;
        child.start(QCoreApplication::applicationFilePath(),
                    {QStringLiteral("--encrypt"), path, QStringLiteral("Abbruch-1")});
        QByteArray out;
        bool halfWay = false;
        while (!halfWay && child.waitForReadyRead(60000)) {
            out += child.readAllStandardOutput();
            for (const QByteArray &line : out.split('\n')) {
                const QList<QByteArray> f = line.split(' ');
                if (f.size() == 3 && f[0] == "progress" && f[1].toLongLong() > 0 && f[1].toLongLong() < f[2].toLongLong())
                    halfWay = true;
            }
            if (out.contains("done"))
                break;
        }
        child.kill();
        QVERIFY(child.waitForFinished(30000));
        if (!halfWay)
            QSKIP("the engine encrypted the school before the process could be stopped");

        FbDatabaseCrypt::addPassword(QStringLiteral("Abbruch-1"));
        QCOMPARE(tryAttach(db, path), Attach::Opened);
        QCOMPARE(db.selectValue(QStringLiteral("SELECT COUNT(*) FROM BENUTZER")).toInt(), 20000);
        FbDatabaseCrypt::finishRun(db);
        QVERIFY(!FbDatabaseCrypt::state(db).inProgress);
        QVERIFY(FbDatabaseCrypt::state(db).encrypted);
        db.detach();
        QVERIFY(!fileBytes(path).contains(kName.toUtf8()));
        FbDatabaseCrypt::clearPasswords();
        QCOMPARE(tryAttach(db, path), Attach::PasswordRefused);
    }

    // gfix and gbak of the system, run with this engine root, cannot read the file without
    // the password: the key callback is ours, and the tools do not know it.
    void engineToolsCannotReadIt()
    {
        FbConnection db;
        kxschooltest::createSchool(db, QStringLiteral("crypttools"));
        const QString path = db.target();
        kxrows::pupil(kName).insert(db);
        db.detach();
        FbDatabaseCrypt::addPassword(QStringLiteral("Werkzeug"));
        db.attachLocal(path);
        FbDatabaseCrypt::setPassword(db, QStringLiteral("Werkzeug"));
        db.detach();

        const QString backup = kxfbtest::newDatabasePath(QStringLiteral("crypttools")) + QStringLiteral(".fbk");
        struct Tool
        {
            QString program;
            QStringList args;
        };
        const QList<Tool> tools{
            {QStringLiteral("gfix"), {QStringLiteral("-v"), QStringLiteral("-full"), QStringLiteral("-user"),
                                      QStringLiteral("SYSDBA"), path}},
            {QStringLiteral("gbak"), {QStringLiteral("-b"), QStringLiteral("-user"), QStringLiteral("SYSDBA"), path,
                                      backup}},
        };
        for (const Tool &t : tools) {
            const QString exe = QStandardPaths::findExecutable(t.program);
            if (exe.isEmpty())
                QSKIP("the engine's tools are not installed");
            QProcess p;
            p.start(exe, t.args);
            QVERIFY(p.waitForFinished(60000));
            QVERIFY2(p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0,
                     qPrintable(t.program + QStringLiteral(" read the encrypted file")));
        }
        QVERIFY(!fileBytes(backup).contains(kName.toUtf8()));
    }
};

int main(int argc, char **argv)
{
    if (argc >= 4 && qstrcmp(argv[1], "--encrypt") == 0)
        return encryptMain(argc, argv);
    QCoreApplication app(argc, argv);
    TestFbDbCrypt test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}
#include "tst_fbdbcrypt.moc"
