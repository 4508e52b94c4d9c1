// Downloads over HTTPS from a server on 127.0.0.1 that the test starts with a certificate made
// at run time: what arrives whole, what is cut off, too long, refused by the server, sent by a
// server whose certificate is not trusted, or addressed without TLS; cancelling; the POST of the
// post-update request.

#include "online/download.h"
#include "online/onlinesettings.h"
#include "support_online.h"

#include <QtCore/QBuffer>
#include <QtCore/QTemporaryDir>
#include <QtTest/QTest>

class TestDownload : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    kxonlinetest::TlsIdentity m_identity;
    std::unique_ptr<kxonlinetest::HttpsServer> m_server;
    TQVOnlineSettings m_settings;

    QUrl url(const QString &path) const { return m_settings.downloadUrl(path); }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        m_server = std::make_unique<kxonlinetest::HttpsServer>(m_identity);
        m_settings.downloadServer = m_server->url();
        m_settings.certificateFile = m_identity.writeFiles(m_dir.path());
        QVERIFY(!m_settings.certificateFile.isEmpty());
    }

    void init() { m_server->clearRequests(); }

    void answers_data()
    {
        QTest::addColumn<int>("httpStatus");
        QTest::addColumn<qint64>("sendOnly");
        QTest::addColumn<qint64>("maxBytes");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("cause"); // what the user reads, in German
        QTest::newRow("whole") << 200 << qint64(-1) << qint64(1 << 20) << int(TQVDownloadStatus::Done) << QString();
        QTest::newRow("cut off") << 200 << qint64(12000) << qint64(1 << 20) << int(TQVDownloadStatus::Incomplete)
                                 << "Die Verbindung wurde vor dem Ende der Datei getrennt.";
        QTest::newRow("longer than allowed")
            << 200 << qint64(-1) << qint64(1 << 20) / 100 << int(TQVDownloadStatus::TooLarge)
            << "Die Datei des Servers ist größer als erlaubt (höchstens 10,24 KB); sie wurde nicht angenommen.";
        QTest::newRow("server error") << 500 << qint64(-1) << qint64(1 << 20) << int(TQVDownloadStatus::Failed)
                                      << "Der Server meldet eine Störung. Bitte versuchen Sie es später noch einmal.";
    }
    void answers()
    {
        QFETCH(int, httpStatus);
        QFETCH(qint64, sendOnly);
        QFETCH(qint64, maxBytes);
        QFETCH(int, status);
        QFETCH(QString, cause);
        QByteArray body;
        for (int i = 0; i < 20000; ++i)
            body += QByteArray::number(i % 10);
        m_server->set(QStringLiteral("/datei"), kxonlinetest::HttpsServer::Answer{httpStatus, body, sendOnly});
        QByteArray data;
        TQVDownload d(m_settings);
        const TQVDownloadResult r = d.get(url(QStringLiteral("/datei")), &data, maxBytes);
        QCOMPARE(int(r.status), status);
        QCOMPARE(r.cause, cause);
        QCOMPARE(m_server->requestedPaths(), QStringList{QStringLiteral("/datei")});
        if (r.ok())
            QCOMPARE(data, body);
        else
            QVERIFY(data.size() < body.size() || httpStatus != 200);
    }

    void missingFileIsA404()
    {
        QByteArray data;
        const TQVDownloadResult r = TQVDownload(m_settings).get(url(QStringLiteral("/fehlt")), &data, 1000);
        QCOMPARE(r.status, TQVDownloadStatus::Failed);
        QCOMPARE(r.httpStatus, 404);
        // not "Error transferring https://... - server replied: Not Found"
        QCOMPARE(r.cause, QStringLiteral("Die Datei ist auf dem Server nicht (mehr) vorhanden."));
    }

    // Without the test's authority the server is a stranger: nothing is fetched.
    void untrustedCertificateIsRefused()
    {
        m_server->set(QStringLiteral("/datei"), QByteArrayLiteral("geheim"));
        TQVOnlineSettings plain = m_settings;
        plain.certificateFile.clear();
        QByteArray data;
        const TQVDownloadResult r = TQVDownload(plain).get(url(QStringLiteral("/datei")), &data, 1000);
        QCOMPARE(r.status, TQVDownloadStatus::Failed);
        QVERIFY(data.isEmpty());
        QVERIFY(m_server->requests().isEmpty());
        // not "SSL handshake failed: The certificate is self-signed, and untrusted"
        QVERIFY2(r.cause.startsWith(QStringLiteral("Das Zertifikat des Servers stammt von keiner vertrauenswürdigen "
                                                   "Stelle")),
                 qPrintable(r.cause + QStringLiteral(" / ") + r.error));
    }

    void onlyHttps_data()
    {
        QTest::addColumn<QString>("address");
        QTest::newRow("http") << QStringLiteral("http://127.0.0.1:%1/datei");
        QTest::newRow("ftp") << QStringLiteral("ftp://127.0.0.1:%1/datei");
        QTest::newRow("no scheme") << QStringLiteral("127.0.0.1:%1/datei");
    }
    void onlyHttps()
    {
        QFETCH(QString, address);
        m_server->set(QStringLiteral("/datei"), QByteArrayLiteral("x"));
        const QString port = m_server->url().section(u':', -1);
        QByteArray data;
        const TQVDownloadResult r = TQVDownload(m_settings).get(QUrl(address.arg(port)), &data, 1000);
        QCOMPARE(r.status, TQVDownloadStatus::Insecure);
        QVERIFY(m_server->requests().isEmpty());
    }

    void cancelStopsTheTransfer()
    {
        m_server->set(QStringLiteral("/gross"), QByteArray(4 << 20, 'x'));
        TQVDownload d(m_settings);
        // "Abbrechen" at the first report of progress: on loopback the file can come in one piece,
        // with a single report before the end
        int asked = 0;
        d.progress = [&asked](qint64, qint64) {
            ++asked;
            return false;
        };
        QByteArray data;
        const TQVDownloadResult r = d.get(url(QStringLiteral("/gross")), &data, 8 << 20);
        QVERIFY(asked > 0);
        QCOMPARE(r.status, TQVDownloadStatus::Cancelled);
        // on loopback the whole file may be in before the cancel; none of it is handed back
        QVERIFY(data.isEmpty());
    }

    void postSendsTheForm()
    {
        m_server->set(QStringLiteral("/download_update.php"), QByteArrayLiteral("OK"));
        const TQVDownloadResult r = TQVDownload(m_settings).post(url(QStringLiteral("/download_update.php")),
                                                                 QByteArrayLiteral("PG=QVS%20Kornalis&PV=1.24.0.1"));
        QVERIFY(r.ok());
        QCOMPARE(m_server->requests().size(), 1);
        QCOMPARE(m_server->requests().at(0).method, QByteArray("POST"));
        QCOMPARE(m_server->requests().at(0).body, QByteArray("PG=QVS%20Kornalis&PV=1.24.0.1"));
    }
};

QTEST_GUILESS_MAIN(TestDownload)
#include "tst_download.moc"
