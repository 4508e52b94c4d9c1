#pragma once
// What the tests of downloads, signed files and uploads need: a TLS identity made at run time
// (a self-signed certificate for 127.0.0.1), an HTTPS server on 127.0.0.1 with the answers a
// test sets, signing with a key pair of the test, ZIP archives with any entry names, and a
// real FTPS server (vsftpd) on a free port of 127.0.0.1 with a private configuration.

#include "online/signing.h"

#include <QtCore/QByteArray>
#include <QtCore/QHash>
#include <QtCore/QList>
#include <QtCore/QMap>
#include <QtCore/QObject>
#include <QtCore/QProcess>
#include <QtCore/QString>
#include <QtCore/QTemporaryDir>
#include <QtNetwork/QSslCertificate>
#include <QtNetwork/QSslConfiguration>
#include <QtNetwork/QSslKey>

#include <memory>
#include <vector>

class QSslServer;

namespace kxonlinetest {

// A private key and a self-signed certificate for the address 127.0.0.1 (also usable as the
// authority that vouches for it), made when constructed.
class TlsIdentity
{
public:
    TlsIdentity();
    QSslCertificate certificate;
    QSslKey key;
    QByteArray certificatePem;
    QByteArray keyPem;
    // Writes the PEM files into dir ("zertifikat.pem", "schluessel.pem"); the certificate's path.
    QString writeFiles(const QString &dir) const;
};

// An HTTPS server on 127.0.0.1 (a free port) that answers GET and POST with what the test set
// for a path, and 404 for anything else; every request is kept.
class HttpsServer : public QObject
{
    Q_OBJECT
public:
    struct Answer
    {
        int status = 200;
        QByteArray body;
        qint64 sendOnly = -1; // >= 0: the connection ends after that many bytes of the body
    };
    struct Request
    {
        QByteArray method;
        QByteArray path;
        QByteArray body;
    };

    explicit HttpsServer(const TlsIdentity &identity);
    ~HttpsServer() override;

    // "https://127.0.0.1:<port>"
    QString url() const;
    void set(const QString &path, const QByteArray &body) { m_answers.insert(path.toUtf8(), Answer{200, body, -1}); }
    void set(const QString &path, const Answer &answer) { m_answers.insert(path.toUtf8(), answer); }
    void remove(const QString &path) { m_answers.remove(path.toUtf8()); }
    const QList<Request> &requests() const { return m_requests; }
    QStringList requestedPaths() const;
    void clearRequests() { m_requests.clear(); }

private:
    void serve(QObject *socket);

    std::unique_ptr<QSslServer> m_server;
    QHash<QByteArray, Answer> m_answers;
    QList<Request> m_requests;
};

// The test's own signing key.
class Signer
{
public:
    Signer() : keys(NewEd25519KeyPair()) {}
    TQVKeyPair keys;
    QString publicKeyBase64() const { return QString::fromLatin1(keys.publicKey.toBase64()); }
    QByteArray sign(const QByteArray &body) const;
};

// Writes a file (its folders created); executable: for the owner, group and others.
bool WriteFile(const QString &path, const QByteArray &data, bool executable = false);
// A file's contents, "<fehlt>" when it cannot be read.
QByteArray ReadFile(const QString &path);
// Every file below dir (hidden ones included) with its contents, by relative path.
QMap<QString, QByteArray> FileTree(const QString &dir);

// The ticket body of a forms archive ("kind=forms ...") for those bytes.
QByteArray FormsTicketBody(const QByteArray &archive, const QString &product = QStringLiteral("QVSKOXA1"));
// The hex SHA-256 of bytes.
QByteArray HexSha256(const QByteArray &bytes);

// One entry of a test archive.
struct ZipEntry
{
    QByteArray name; // as stored (raw bytes)
    QByteArray data;
    enum Kind { File, Folder, Link } kind = File;
    bool dosName = false; // stored without the UTF-8 flag (old DOS code page)
};
// The archive's bytes (empty on failure).
QByteArray MakeZip(const QList<ZipEntry> &entries);

// Writes "[Online]" settings of the program folder dir: the server, the key and the
// certificate file.
bool WriteOnlineSettings(const QString &dir, const QString &server, const QString &publicKeyBase64,
                         const QString &certificateFile);

// vsftpd on 127.0.0.1 with a private configuration: anonymous users (any password) may log in
// over TLS only and write below root(); with tls false the server offers no TLS at all. Not
// starting is a failure of the test (started() false, the reason in error()).
class FtpsServer
{
public:
    // diskBytes > 0: the server's folders lie on a disk of that size of their own (a tmpfs in a
    // mount namespace of the server alone, so nothing stays mounted after it), which a larger
    // upload fills; that needs the right to mount (the superuser).
    FtpsServer(const TlsIdentity &identity, bool tls = true, qint64 diskBytes = 0);
    ~FtpsServer();
    bool started() const { return m_started; }
    QString error() const { return m_error; }
    int port() const { return m_port; }
    // The folder logged-in users start in, as this process sees it (on a disk of the server's
    // own: through the server's view of the file system).
    QString root() const;
    // The server's log of logins and transfers.
    QByteArray log() const;

private:
    QTemporaryDir m_dir;
    QProcess m_process;
    int m_port = 0;
    bool m_started = false;
    bool m_ownDisk = false;
    QString m_error;
};

// A stand-in for an FTP server with explicit TLS on 127.0.0.1 (passive mode): it takes any
// login, creates folders, and stores what a client sends, but stops reading a file's data after
// stallAfter bytes and never answers it, as a server that hangs in the middle of a transfer.
// DELE removes a stored file. It serves from the event loop of the thread that made it.
class StallingFtpsServer : public QObject
{
    Q_OBJECT
public:
    StallingFtpsServer(const TlsIdentity &identity, qint64 stallAfter);
    ~StallingFtpsServer() override;
    int port() const;
    // The files it holds (path below the login folder without a leading "/" → bytes received).
    const QMap<QByteArray, QByteArray> &files() const { return m_files; }
    // Every command received, in order (PASS with its argument hidden).
    const QList<QByteArray> &commands() const { return m_commands; }

private:
    struct Session;
    void command(Session &session, const QByteArray &line);

    class Listener;
    std::unique_ptr<Listener> m_control;
    QSslConfiguration m_tls;
    qint64 m_stallAfter;
    QMap<QByteArray, QByteArray> m_files;
    QList<QByteArray> m_commands;
    std::vector<std::unique_ptr<Session>> m_sessions;
};

} // namespace kxonlinetest
