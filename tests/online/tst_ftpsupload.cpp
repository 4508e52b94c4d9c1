// The upload over FTPS against a real FTP server (vsftpd) that the test starts on 127.0.0.1 with
// a certificate made at run time: files land in the new folder below the login folder, missing
// folders are created; a refused login, a certificate that is not trusted and a server without
// TLS are connection failures, and the latter gets no login at all; a cancel stops the upload.

#include "online/ftpsupload.h"
#include "support_online.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>
#include <QtTest/QTest>

using kxonlinetest::WriteFile;
using kxonlinetest::ReadFile;

class TestFtpsUpload : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    kxonlinetest::TlsIdentity m_identity;
    QString m_certificate;
    QList<TQVFtpsItem> m_items;

    TQVFtpsTarget target(const kxonlinetest::FtpsServer &server) const
    {
        TQVFtpsTarget t;
        t.host = QStringLiteral("127.0.0.1:%1").arg(server.port());
        t.user = QStringLiteral("anonymous");
        t.password = QStringLiteral("geheim");
        t.folder = QStringLiteral("/bilder/Schulfest 2024");
        t.certificateFile = m_certificate;
        t.timeoutSeconds = 20;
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
        const TQVFtpsResult r = FtpsUpload(target(server), m_items, [&calls](int, int count, qint64, qint64) {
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
        TQVFtpsTarget t = target(server);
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
        const TQVFtpsResult r = FtpsUpload(target(server), m_items, [](int file, int, qint64, qint64) { return file == 0; });
        QCOMPARE(int(r.status), int(TQVFtpsStatus::Cancelled));
        QCOMPARE(r.filesSent, 1);
        QVERIFY(QFileInfo::exists(server.root() + QStringLiteral("/bilder/Schulfest 2024/bild1.jpg")));
        QVERIFY(!QFileInfo::exists(server.root() + QStringLiteral("/bilder/Schulfest 2024/Größe ü.jpg")));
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
