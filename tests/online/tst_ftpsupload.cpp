// The upload over FTPS against a real FTP server (vsftpd) that the test starts on 127.0.0.1 with
// a certificate made at run time: files land in the new folder below the login folder, missing
// folders are created; a refused login, a certificate that is not trusted and a server without
// TLS are connection failures, and the latter gets no login at all; a cancel stops the upload.
// Failures after the login are failures of the transfer, and what a failed file left on the
// server is removed: a server that hangs in the middle of a file (a stand-in of the test that
// stops reading), active FTP over TLS, and a server whose disk is full (vsftpd on a small disk
// of its own).

#include "online/ftpsupload.h"
#include "support_online.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QScopeGuard>
#include <QtCore/QTemporaryDir>
#include <QtTest/QTest>

#include <atomic>
#include <thread>
#include <unistd.h>

using kxonlinetest::WriteFile;
using kxonlinetest::ReadFile;

class TestFtpsUpload : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    kxonlinetest::TlsIdentity m_identity;
    QString m_certificate;
    QList<TQVFtpsItem> m_items;

    // The upload's target on the local server listening on `port`.
    TQVFtpsTarget target(int port, int timeoutSeconds = 20) const
    {
        TQVFtpsTarget t;
        t.host = QStringLiteral("127.0.0.1:%1").arg(port);
        t.user = QStringLiteral("anonymous");
        t.password = QStringLiteral("geheim");
        t.folder = QStringLiteral("/bilder/Schulfest 2024");
        t.certificateFile = m_certificate;
        t.timeoutSeconds = timeoutSeconds;
        return t;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        m_certificate = m_identity.writeFiles(m_dir.path());
        const QString pictures = QDir(m_dir.path()).filePath(QStringLiteral("Bilder"));
        QVERIFY(WriteFile(pictures + QStringLiteral("/bild1.jpg"), QByteArray(70000, 'a')));
        QVERIFY(WriteFile(pictures + QStringLiteral("/Klasse 5/Größe ü.jpg"), "zweites"));
        m_items = {{pictures + QStringLiteral("/bild1.jpg"), QStringLiteral("bild1.jpg")},
                   {pictures + QStringLiteral("/Klasse 5/Größe ü.jpg"), QStringLiteral("Größe ü.jpg")}};
    }

    void uploadsIntoANewFolder()
    {
        kxonlinetest::FtpsServer server(m_identity);
        QVERIFY2(server.started(), qPrintable(server.error()));
        int calls = 0;
        const TQVFtpsResult r = FtpsUpload(target(server.port()), m_items, [&calls](int, int count, qint64, qint64) {
            ++calls;
            return count == 2;
        });
        QVERIFY2(r.status == TQVFtpsStatus::Done, qPrintable(r.detail));
        QCOMPARE(r.filesSent, 2);
        QVERIFY(calls >= 2);
        const QString folder = server.root() + QStringLiteral("/bilder/Schulfest 2024/");
        QCOMPARE(ReadFile(folder + QStringLiteral("bild1.jpg")), QByteArray(70000, 'a'));
        QCOMPARE(ReadFile(folder + QStringLiteral("Größe ü.jpg")), QByteArray("zweites"));
    }

    void connectionFailures_data()
    {
        QTest::addColumn<QString>("user");
        QTest::addColumn<bool>("trusted");
        QTest::addColumn<bool>("tls");
        QTest::addColumn<QString>("cause"); // the beginning of what the user reads
        QTest::newRow("login refused") << "lehrer" << true << true
                                       << "Der Server „127.0.0.1“ hat die Anmeldung abgelehnt.";
        // not "SSL certificate problem: self-signed certificate"
        QTest::newRow("certificate not trusted")
            << "anonymous" << false << true << "Das Zertifikat des Servers ist nicht gültig oder stammt von keiner";
        // not "Requested SSL level failed"
        QTest::newRow("server without TLS")
            << "anonymous" << true << false
            << "Der Server „127.0.0.1“ bietet keine verschlüsselte Verbindung (TLS) an.";
    }
    void connectionFailures()
    {
        QFETCH(QString, user);
        QFETCH(bool, trusted);
        QFETCH(bool, tls);
        QFETCH(QString, cause);
        kxonlinetest::FtpsServer server(m_identity, tls);
        QVERIFY2(server.started(), qPrintable(server.error()));
        TQVFtpsTarget t = target(server.port());
        t.user = user;
        if (!trusted)
            t.certificateFile.clear();
        const TQVFtpsResult r = FtpsUpload(t, m_items);
        QCOMPARE(int(r.status), int(TQVFtpsStatus::ConnectFailed));
        QCOMPARE(r.filesSent, 0);
        QVERIFY2(r.cause.startsWith(cause), qPrintable(r.cause + QStringLiteral(" / ") + r.detail));
        QVERIFY(QDir(server.root()).isEmpty());
        if (!tls || !trusted)
            QVERIFY2(!server.log().contains("LOGIN"), server.log().constData()); // nothing was sent in the clear
    }

    void nothingListensThere()
    {
        TQVFtpsTarget t;
        t.host = QStringLiteral("ftp://127.0.0.1:1/");
        t.certificateFile = m_certificate;
        QCOMPARE(int(FtpsUpload(t, m_items).status), int(TQVFtpsStatus::ConnectFailed));
    }

    void cancelBetweenFiles()
    {
        kxonlinetest::FtpsServer server(m_identity);
        QVERIFY2(server.started(), qPrintable(server.error()));
        const TQVFtpsResult r =
            FtpsUpload(target(server.port()), m_items, [](int file, int, qint64, qint64) { return file == 0; });
        QCOMPARE(int(r.status), int(TQVFtpsStatus::Cancelled));
        QCOMPARE(r.filesSent, 1);
        QVERIFY(QFileInfo::exists(server.root() + QStringLiteral("/bilder/Schulfest 2024/bild1.jpg")));
        QVERIFY(!QFileInfo::exists(server.root() + QStringLiteral("/bilder/Schulfest 2024/Größe ü.jpg")));
    }

    // The server takes the login and the first file's first bytes, then hangs: after the upload's
    // time-out that is a failure of the transfer (not of the connection), and the part of the
    // file the server holds is deleted there.
    void stallInTheMiddleOfTheFirstFile()
    {
        kxonlinetest::StallingFtpsServer server(m_identity, 64 * 1024);
        QVERIFY(server.port() > 0);
        const QString big = m_dir.filePath(QStringLiteral("gross.jpg"));
        QVERIFY(WriteFile(big, QByteArray(16 * 1024 * 1024, 'g')));
        const TQVFtpsTarget t = target(server.port(), 5);
        TQVFtpsResult r;
        std::atomic<bool> done{false};
        // the upload blocks; the stand-in serves from this thread's events meanwhile
        std::thread worker([&] {
            r = FtpsUpload(t, {{big, QStringLiteral("gross.jpg")}});
            done = true;
        });
        const auto join = qScopeGuard([&] { worker.join(); });
        QTRY_VERIFY_WITH_TIMEOUT(done, 300000);
        QVERIFY2(r.status == TQVFtpsStatus::TransferFailed, qPrintable(r.cause + QStringLiteral(" / ") + r.detail));
        QCOMPARE(r.filesSent, 0);
        QVERIFY2(r.cause.contains(QStringLiteral("hat die Datei „gross.jpg“ nicht weiter angenommen (Zeitüberschreitung)")),
                 qPrintable(r.cause));
        QVERIFY2(server.commands().contains("DELE bilder/Schulfest 2024/gross.jpg"),
                 server.commands().join('\n').constData());
        QVERIFY2(server.files().isEmpty(), server.files().keys().join('\n').constData());
    }

    // Active FTP over TLS: the system's libcurl gets no data connection from the server; the
    // message names the active mode and suggests the passive one, and the empty file the server
    // made is deleted.
    void activeModeOverTls()
    {
        kxonlinetest::FtpsServer server(m_identity);
        QVERIFY2(server.started(), qPrintable(server.error()));
        TQVFtpsTarget t = target(server.port());
        t.passive = false;
        const TQVFtpsResult r = FtpsUpload(t, m_items);
        QVERIFY2(r.status == TQVFtpsStatus::TransferFailed, qPrintable(r.cause + QStringLiteral(" / ") + r.detail));
        QVERIFY2(r.cause.contains(QStringLiteral("aktiven FTP-Modus")) &&
                     r.cause.contains(QStringLiteral("„Passiven FTP verwenden“")),
                 qPrintable(r.cause + QStringLiteral(" / ") + r.detail));
        const QStringList left = kxonlinetest::FileTree(server.root()).keys();
        QVERIFY2(left.isEmpty(), qPrintable(left.join(u'\n')));
    }

    // The server's disk fills up in the second file: the first stays whole, the part of the
    // second goes again, and the message names the file and the full disk as a likely cause (the
    // server ends the data connection; its reply is not read any more).
    void fullDiskOnTheServer()
    {
        if (geteuid() != 0)
            QSKIP("the server's small disk of its own needs the right to mount");
        kxonlinetest::FtpsServer server(m_identity, true, 512 * 1024);
        QVERIFY2(server.started(), qPrintable(server.error()));
        const QString big = m_dir.filePath(QStringLiteral("voll.jpg"));
        QVERIFY(WriteFile(big, QByteArray(2 * 1024 * 1024, 'v')));
        const TQVFtpsResult r =
            FtpsUpload(target(server.port()), {m_items.at(0), {big, QStringLiteral("voll.jpg")}});
        QVERIFY2(r.status == TQVFtpsStatus::TransferFailed, qPrintable(r.cause + QStringLiteral(" / ") + r.detail));
        QCOMPARE(r.filesSent, 1);
        QVERIFY2(r.cause.contains(QStringLiteral("„voll.jpg“")) && r.cause.contains(QStringLiteral("Speicherplatz voll")),
                 qPrintable(r.cause + QStringLiteral(" / ") + r.detail));
        const QMap<QString, QByteArray> left = kxonlinetest::FileTree(server.root());
        QCOMPARE(left.keys(), QStringList{QStringLiteral("bilder/Schulfest 2024/bild1.jpg")});
        QCOMPARE(left.first(), QByteArray(70000, 'a'));
    }

    void addresses()
    {
        TQVFtpsTarget t;
        t.host = QStringLiteral("ftps://web.example.org/");
        t.folder = QStringLiteral("/bilder/Fest 1/");
        QCOMPARE(FtpsFileUrl(t, QStringLiteral("a b#.jpg")),
                 QStringLiteral("ftp://web.example.org:21/bilder/Fest%201/a%20b%23.jpg"));
        t.host = QStringLiteral("web.example.org:2121");
        t.folder = QStringLiteral("/");
        QCOMPARE(FtpsFileUrl(t, QStringLiteral("x.jpg")), QStringLiteral("ftp://web.example.org:2121/x.jpg"));
    }
};

QTEST_GUILESS_MAIN(TestFtpsUpload)
#include "tst_ftpsupload.moc"
