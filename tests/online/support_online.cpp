#include "support_online.h"

#include "base/childprocess.h"
#include "online/signedtext.h"
#include "support/testsupport.h"

#include <QtCore/QCryptographicHash>
#include <QtCore/QDir>
#include <QtCore/QDirIterator>
#include <QtCore/QFile>
#include <QtCore/QStandardPaths>
#include <QtCore/QTemporaryFile>
#include <QtCore/QThread>
#include <QtNetwork/QSslConfiguration>
#include <QtNetwork/QSslServer>
#include <QtNetwork/QSslSocket>
#include <QtNetwork/QTcpServer>
#include <QtNetwork/QTcpSocket>

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <cstdlib>
#include <cstring>
#include <sys/stat.h>
#include <zip.h>

namespace kxonlinetest {

namespace {

// Copies the whole contents of a memory BIO. BIO_get_mem_data points data into the BIO's own
// buffer and returns its length, so the copy must be made before the BIO is freed.
QByteArray bioBytes(BIO *bio)
{
    char *data = nullptr;
    const long n = BIO_get_mem_data(bio, &data);
    return QByteArray(data, int(n));
}

// Adds one v3 extension from its text form, with the certificate as both issuer and subject so
// that "hash" can derive the key identifier from its own key. If the text cannot be parsed, the
// extension is skipped without error.
void addExtension(X509 *cert, int nid, const char *value)
{
    X509V3_CTX ctx;
    X509V3_set_ctx_nodb(&ctx);
    X509V3_set_ctx(&ctx, cert, cert, nullptr, nullptr, 0);
    X509_EXTENSION *ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
    if (ext) {
        X509_add_ext(cert, ext, -1);
        X509_EXTENSION_free(ext);
    }
}

} // namespace

// ---------------------------------------------------------------------------------------------

TlsIdentity::TlsIdentity()
{
    // Each identity gets a fresh EC P-256 key pair.
    EVP_PKEY *pkey = EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", "P-256");
    X509 *cert = X509_new();
    // The value 2 means X.509 v3, which the extensions added below require.
    X509_set_version(cert, 2);
    // The serial is the current time in seconds masked to 31 bits, which keeps it positive and
    // within a long. Identities made in the same second share a serial.
    ASN1_INTEGER_set(X509_get_serialNumber(cert), long(QDateTime::currentSecsSinceEpoch() & 0x7fffffff));
    // Validity runs from one hour in the past to two days (172800 s) ahead.
    X509_gmtime_adj(X509_getm_notBefore(cert), -3600);
    X509_gmtime_adj(X509_getm_notAfter(cert), 2 * 24 * 3600);
    X509_set_pubkey(cert, pkey);
    X509_NAME *name = X509_get_subject_name(cert);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char *>("127.0.0.1"), -1,
                               -1, 0);
    // Issuer and subject are the same name, so the certificate is self-signed.
    X509_set_issuer_name(cert, name);
    addExtension(cert, NID_basic_constraints, "critical,CA:TRUE");
    addExtension(cert, NID_key_usage, "critical,digitalSignature,keyCertSign");
    addExtension(cert, NID_ext_key_usage, "serverAuth");
    addExtension(cert, NID_subject_alt_name, "IP:127.0.0.1");
    addExtension(cert, NID_subject_key_identifier, "hash");
    // Signing comes last because any change to fields or extensions after it would invalidate the
    // signature.
    X509_sign(cert, pkey, EVP_sha256());

    // Certificate and unencrypted key are exported as PEM, the form both Qt and vsftpd load.
    BIO *c = BIO_new(BIO_s_mem());
    PEM_write_bio_X509(c, cert);
    certificatePem = bioBytes(c);
    BIO_free(c);
    BIO *k = BIO_new(BIO_s_mem());
    PEM_write_bio_PrivateKey(k, pkey, nullptr, nullptr, 0, nullptr, nullptr);
    keyPem = bioBytes(k);
    BIO_free(k);
    X509_free(cert);
    EVP_PKEY_free(pkey);

    // The Qt objects are rebuilt from the PEM bytes because the OpenSSL objects have just been
    // freed.
    certificate = QSslCertificate(certificatePem, QSsl::Pem);
    key = QSslKey(keyPem, QSsl::Ec, QSsl::Pem);
}

// Returns the certificate file's path, or an empty string if either file cannot be fully written.
// FtpsServer builds the key file's path from the same fixed name.
QString TlsIdentity::writeFiles(const QString &dir) const
{
    const QString certFile = QDir(dir).filePath(QStringLiteral("zertifikat.pem"));
    QFile c(certFile);
    QFile k(QDir(dir).filePath(QStringLiteral("schluessel.pem")));
    if (!c.open(QIODevice::WriteOnly) || c.write(certificatePem) != certificatePem.size() ||
        !k.open(QIODevice::WriteOnly) || k.write(keyPem) != keyPem.size())
        return {};
    return certFile;
}

// ---------------------------------------------------------------------------------------------

HttpsServer::HttpsServer(const TlsIdentity &identity) : m_server(std::make_unique<QSslServer>())
{
    QSslConfiguration conf = QSslConfiguration::defaultConfiguration();
    conf.setLocalCertificate(identity.certificate);
    conf.setPrivateKey(identity.key);
    // Clients are not asked for certificates.
    conf.setPeerVerifyMode(QSslSocket::VerifyNone);
    m_server->setSslConfiguration(conf);
    // Drains every queued connection each time the signal fires, since one signal can stand for
    // several connections.
    connect(m_server.get(), &QTcpServer::pendingConnectionAvailable, this, [this] {
        while (QTcpSocket *s = m_server->nextPendingConnection())
            serve(s);
    });
    // Port 0 lets the system pick a free port, which url() reports.
    m_server->listen(QHostAddress::LocalHost, 0);
}

HttpsServer::~HttpsServer() = default;

QString HttpsServer::url() const
{
    // Uses the IP address rather than a host name so that it matches the certificate's
    // subjectAltName.
    return QStringLiteral("https://127.0.0.1:%1").arg(m_server->serverPort());
}

QStringList HttpsServer::requestedPaths() const
{
    // Paths are returned in arrival order, repeats and 404s included.
    QStringList out;
    for (const Request &r : m_requests)
        out << QString::fromUtf8(r.path);
    return out;
}

void HttpsServer::serve(QObject *object)
{
    // Each connection gets its own buffer. It is shared with the lambda so that it lives as long
    // as the connection's handler.
    auto *socket = qobject_cast<QSslSocket *>(object);
    auto buffer = std::make_shared<QByteArray>();
    connect(socket, &QSslSocket::disconnected, socket, &QObject::deleteLater);
    connect(socket, &QSslSocket::readyRead, this, [this, socket, buffer] {
        buffer->append(socket->readAll());
        // Returns until the blank line ending the headers has arrived, so a request split across
        // several reads is put together in the buffer.
        const qsizetype headerEnd = buffer->indexOf("\r\n\r\n");
        if (headerEnd < 0)
            return;
        const QList<QByteArray> lines = buffer->left(headerEnd).split('\n');
        // A request line such as "GET /a HTTP/1.1" gives the method and path. value() yields empty
        // bytes for missing parts.
        const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
        qsizetype length = 0;
        for (const QByteArray &l : lines) {
            // Header names are matched case-insensitively, and the 15 skipped characters are
            // "content-length:". Without that header the body length stays 0.
            if (l.toLower().startsWith("content-length:"))
                length = l.mid(15).trimmed().toLongLong();
        }
        // Example: headers ending at offset 100 with a body length of 10 need 100 + 4 + 10 = 114
        // bytes before the request is handled.
        if (buffer->size() < headerEnd + 4 + length)
            return; // the body is not complete yet
        Request request{first.value(0), first.value(1), buffer->mid(headerEnd + 4, length)};
        buffer->clear();
        m_requests << request;
        // Unknown paths get a 404. A sendOnly of -1 means the whole body is sent.
        const Answer answer = m_answers.value(request.path, Answer{404, QByteArrayLiteral("nicht gefunden"), -1});
        QByteArray reply = "HTTP/1.1 " + QByteArray::number(answer.status) +
                           (answer.status == 200 ? " OK" : " Fehler") + "\r\nContent-Type: application/octet-stream\r\n"
                           "Content-Length: " + QByteArray::number(answer.body.size()) + "\r\nConnection: close\r\n\r\n";
        // Content-Length always states the full body size, so a sendOnly of 0 or more gives a
        // truncated reply. Example: a 1000-byte body with sendOnly 10 announces 1000 bytes but
        // sends 10.
        reply += answer.sendOnly >= 0 ? answer.body.left(answer.sendOnly) : answer.body;
        socket->write(reply);
        // One request per connection: the socket closes after replying, and the disconnected
        // signal deletes it.
        socket->disconnectFromHost();
    });
}

// ---------------------------------------------------------------------------------------------

QByteArray Signer::sign(const QByteArray &body) const
{
    return TQVSignedText::Sign(body, keys.privateKey);
}

QByteArray HexSha256(const QByteArray &bytes)
{
    // QByteArray::toHex yields lowercase hex digits.
    return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex();
}

QByteArray FormsTicketBody(const QByteArray &archive, const QString &product)
{
    // The body is newline-terminated key=value lines. Size and hash are taken from the archive
    // bytes, so a ticket matches only that exact archive.
    return "kind=forms\nproduct=" + product.toUtf8() + "\nfile=KOXA_Formulare.zip\nsize=" +
           QByteArray::number(archive.size()) + "\nsha256=" + HexSha256(archive) + '\n';
}

QByteArray MakeZip(const QList<ZipEntry> &entries)
{
    // libzip writes to a file, so the archive is built in a temporary file and read back.
    // QTemporaryFile removes the file when it goes out of scope.
    QTemporaryFile file(QDir::tempPath() + QStringLiteral("/kxzip-XXXXXX.zip"));
    if (!file.open())
        return {};
    const QByteArray path = QFile::encodeName(file.fileName());
    // The file is closed before libzip reopens the same path with truncation.
    file.close();
    int err = 0;
    zip_t *za = zip_open(path.constData(), ZIP_CREATE | ZIP_TRUNCATE, &err);
    if (!za)
        return {};
    for (const ZipEntry &e : entries) {
        // Entries marked dosName get CP437-encoded names, all others UTF-8.
        const zip_flags_t enc = e.dosName ? ZIP_FL_ENC_CP437 : ZIP_FL_ENC_UTF_8;
        zip_int64_t index = -1;
        if (e.kind == ZipEntry::Folder) {
            index = zip_dir_add(za, e.name.constData(), enc);
        } else {
            // libzip reads the data when the archive is written: it keeps its own copy
            void *copy = malloc(size_t(qMax<qsizetype>(e.data.size(), 1)));
            memcpy(copy, e.data.constData(), size_t(e.data.size()));
            // The final 1 hands the buffer to libzip, which frees it along with the source. When
            // zip_file_add fails, the source is not taken over and is freed here.
            zip_source_t *src = zip_source_buffer(za, copy, zip_uint64_t(e.data.size()), 1);
            index = zip_file_add(za, e.name.constData(), src, enc);
            if (index < 0)
                zip_source_free(src);
        }
        // A failed entry discards the whole archive, and the caller gets an empty result.
        if (index < 0) {
            zip_discard(za);
            return {};
        }
        // Unix mode S_IFLNK|0777 in the upper 16 bits of the external attributes marks the entry
        // as a symbolic link, with its data as the link target.
        if (e.kind == ZipEntry::Link)
            zip_file_set_external_attributes(za, zip_uint64_t(index), 0, ZIP_OPSYS_UNIX, (S_IFLNK | 0777u) << 16);
    }
    // libzip writes the archive only on zip_close. If that fails, the handle stays open and must
    // be discarded.
    if (zip_close(za) != 0) {
        zip_discard(za);
        return {};
    }
    QFile out(QFile::decodeName(path));
    return out.open(QIODevice::ReadOnly) ? out.readAll() : QByteArray();
}

bool WriteFile(const QString &path, const QByteArray &data, bool executable)
{
    // Missing parent folders are created first.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(data) != data.size())
        return false;
    f.close();
    // Execute bits for owner, group and others are added after closing. A failure to set them
    // returns false.
    return !executable || f.setPermissions(f.permissions() | QFile::ExeOwner | QFile::ExeGroup | QFile::ExeOther);
}

QByteArray ReadFile(const QString &path)
{
    QFile f(path);
    // A missing or unreadable file reads as a fixed marker rather than as empty, so a comparison
    // tells a missing file from an empty one.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<fehlt>");
}

QMap<QString, QByteArray> FileTree(const QString &dir)
{
    QMap<QString, QByteArray> out;
    // Recurses into subfolders and includes hidden and system files. Keys are paths relative to
    // dir, and the sorted QMap lets two trees be compared with ==.
    QDirIterator it(dir, QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString f = it.next();
        out.insert(QDir(dir).relativeFilePath(f), ReadFile(f));
    }
    return out;
}

bool WriteOnlineSettings(const QString &dir, const QString &server, const QString &publicKeyBase64,
                         const QString &certificateFile)
{
    QFile f(QDir(dir).filePath(QStringLiteral("kornalis.conf")));
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    // The website URL is the server plus "/web". True is returned once any bytes are written.
    const QString text = QStringLiteral("[Online]\nDownloadserver=") + server + QStringLiteral("\nWebseite=") + server +
                         QStringLiteral("/web\nUpdateschluessel=") + publicKeyBase64 + QStringLiteral("\nZertifikate=") +
                         certificateFile + u'\n';
    return f.write(text.toUtf8()) > 0;
}

// ---------------------------------------------------------------------------------------------

FtpsServer::FtpsServer(const TlsIdentity &identity, bool tls, qint64 diskBytes)
{
    const QString program = QStringLiteral("/usr/sbin/vsftpd");
    // Without the program, m_error says why and the server is left unstarted.
    if (!QFileInfo(program).isExecutable()) {
        m_error = QStringLiteral("vsftpd is not installed (scripts/packages.txt)");
        return;
    }
    // The port is chosen in advance because it has to be written into the configuration.
    m_port = kxtest::freeLocalPort();
    const QDir dir(m_dir.path());
    dir.mkdir(QStringLiteral("root"));
    // Certificate and key are written next to the configuration, where the TLS options below
    // point.
    const QString certFile = identity.writeFiles(m_dir.path());
    // The server runs in the foreground as the launching user, without its own sandbox, and
    // accepts only anonymous logins. Uploads, folder creation, renaming and deleting are allowed
    // under root, passive mode uses the loopback address, and transfers are logged to vsftpd.log,
    // which log() reads.
    QString conf = QStringLiteral("listen=YES\nlisten_address=127.0.0.1\nlisten_port=%1\nbackground=NO\n"
                                  "run_as_launching_user=YES\nseccomp_sandbox=NO\nanonymous_enable=YES\n"
                                  "local_enable=NO\nwrite_enable=YES\nanon_upload_enable=YES\n"
                                  "anon_mkdir_write_enable=YES\nanon_other_write_enable=YES\nno_anon_password=YES\n"
                                  "anon_root=%2\npasv_enable=YES\npasv_address=127.0.0.1\nxferlog_enable=YES\n"
                                  "dual_log_enable=NO\nvsftpd_log_file=%3\nanon_umask=022\n")
                       .arg(m_port)
                       .arg(dir.filePath(QStringLiteral("root")), dir.filePath(QStringLiteral("vsftpd.log")));
    if (tls) {
        // With TLS, anonymous logins and data connections must be encrypted. Turning off
        // require_ssl_reuse means the data connections need not reuse the control session.
        conf += QStringLiteral("ssl_enable=YES\nallow_anon_ssl=YES\nforce_anon_logins_ssl=YES\nforce_anon_data_ssl=YES\n"
                               "require_ssl_reuse=NO\nrsa_cert_file=%1\nrsa_private_key_file=%2\n")
                    .arg(certFile, dir.filePath(QStringLiteral("schluessel.pem")));
    } else {
        conf += QStringLiteral("ssl_enable=NO\n");
    }
    const QString confFile = dir.filePath(QStringLiteral("vsftpd.conf"));
    {
        QFile f(confFile);
        if (!f.open(QIODevice::WriteOnly) || f.write(conf.toUtf8()) <= 0) {
            m_error = QStringLiteral("cannot write the configuration");
            return;
        }
    }
    m_process.setProcessChannelMode(QProcess::MergedChannels);
    PrepareChildProcess(m_process);
    if (diskBytes > 0) {
        // a mount namespace of the server's own, where its folder is a small disk; it goes
        // with the server
        const QString unshare = QStandardPaths::findExecutable(QStringLiteral("unshare"));
        if (unshare.isEmpty()) {
            m_error = QStringLiteral("unshare is not installed");
            return;
        }
        m_ownDisk = true;
        // unshare gives the shell a private mount namespace. The shell mounts a tmpfs of diskBytes
        // over root and then execs vsftpd, so the mount lives only as long as the server. The
        // positional arguments are $0 "sh", $1 the size, $2 the folder, $3 the program and $4 the
        // configuration.
        m_process.start(unshare, {QStringLiteral("--mount"), QStringLiteral("--propagation"), QStringLiteral("private"),
                                  QStringLiteral("/bin/sh"), QStringLiteral("-c"),
                                  QStringLiteral("mount -t tmpfs -o size=\"$1\",mode=0755 kxtestdisk \"$2\" && exec \"$3\" \"$4\""),
                                  QStringLiteral("sh"), QString::number(diskBytes), dir.filePath(QStringLiteral("root")),
                                  program, confFile});
    } else {
        m_process.start(program, {confFile});
    }
    if (!m_process.waitForStarted(10000)) {
        m_error = m_process.errorString();
        return;
    }
    // m_error stays empty only if the port starts listening, which is what marks the server as
    // started.
    m_error = kxtest::waitUntilListening(m_process, m_port, QStringLiteral("vsftpd"));
    m_started = m_error.isEmpty();
}

FtpsServer::~FtpsServer()
{
    // The server is asked to terminate first and is killed if it has not finished within 10 s.
    if (m_process.state() != QProcess::NotRunning) {
        m_process.terminate();
        if (!m_process.waitForFinished(10000)) {
            m_process.kill();
            m_process.waitForFinished(10000);
        }
    }
}

QString FtpsServer::root() const
{
    const QString own = QDir(m_dir.path()).filePath(QStringLiteral("root"));
    if (!m_ownDisk)
        return own;
    // On its own disk, the files live on a tmpfs that only the server's namespace sees, so they
    // are reached through its /proc root. Example: pid 4242 and folder /tmp/x/root give
    // /proc/4242/root/tmp/x/root.
    return QStringLiteral("/proc/%1/root").arg(m_process.processId()) + own;
}

// ---------------------------------------------------------------------------------------------

class StallingFtpsServer::Listener : public QTcpServer
{
public:
    // Raw descriptors go to this callback instead of the pending queue, so the owner can wrap them
    // in a QSslSocket itself.
    std::function<void(qintptr)> incoming;

protected:
    void incomingConnection(qintptr descriptor) override { incoming(descriptor); }
};

struct StallingFtpsServer::Session
{
    std::unique_ptr<QSslSocket> control;
    // Control bytes received that do not yet form a complete CRLF-terminated line.
    QByteArray pending;
    QList<QByteArray> folder; // the current folder below the login folder
    // Replaced by each EPSV or PASV command.
    std::unique_ptr<Listener> dataListener;
    std::unique_ptr<QSslSocket> data;
    QByteArray storing; // the path of the file being received
};

StallingFtpsServer::StallingFtpsServer(const TlsIdentity &identity, qint64 stallAfter)
    : m_control(std::make_unique<Listener>()), m_stallAfter(stallAfter)
{
    m_tls = QSslConfiguration::defaultConfiguration();
    m_tls.setLocalCertificate(identity.certificate);
    m_tls.setPrivateKey(identity.key);
    m_tls.setPeerVerifyMode(QSslSocket::VerifyNone);
    // Each control connection gets a Session owned by m_sessions, kept until the server is
    // destroyed.
    m_control->incoming = [this](qintptr descriptor) {
        auto session = std::make_unique<Session>();
        Session *s = session.get();
        s->control = std::make_unique<QSslSocket>();
        s->control->setSocketDescriptor(descriptor);
        s->control->setSslConfiguration(m_tls);
        m_sessions.push_back(std::move(session));
        // Complete lines are handled in order, and a trailing partial line waits in pending.
        connect(s->control.get(), &QSslSocket::readyRead, this, [this, s] {
            s->pending += s->control->readAll();
            qsizetype end;
            while ((end = s->pending.indexOf("\r\n")) >= 0) {
                const QByteArray line = s->pending.left(end);
                s->pending.remove(0, end + 2);
                command(*s, line);
            }
        });
        // The greeting goes out unencrypted. TLS starts only after AUTH.
        s->control->write("220 Stand-in\r\n");
    };
    m_control->listen(QHostAddress::LocalHost, 0);
}

StallingFtpsServer::~StallingFtpsServer() = default;

int StallingFtpsServer::port() const
{
    return m_control->serverPort();
}

namespace {

// A path of a command below the login folder: relative to the current folder, or from the
// login folder when it begins with "/".
QList<QByteArray> resolvePath(const QList<QByteArray> &current, const QByteArray &path)
{
    // Example: current [a, b] with "../c/./d" gives [a, c, d], and "/x" gives [x]. A ".." at the
    // login folder stays there.
    QList<QByteArray> out = path.startsWith('/') ? QList<QByteArray>() : current;
    for (const QByteArray &part : path.split('/')) {
        if (part.isEmpty() || part == ".")
            continue;
        if (part == "..") {
            if (!out.isEmpty())
                out.removeLast();
        } else {
            out << part;
        }
    }
    return out;
}

} // namespace

void StallingFtpsServer::command(Session &s, const QByteArray &line)
{
    const qsizetype blank = line.indexOf(' ');
    // The verb is compared case-insensitively. The argument is everything after the first space
    // and may itself contain spaces.
    const QByteArray verb = (blank < 0 ? line : line.left(blank)).toUpper();
    const QByteArray argument = blank < 0 ? QByteArray() : line.mid(blank + 1);
    // Every command is recorded in arrival order, with the password masked.
    m_commands << (verb == "PASS" ? QByteArray("PASS ***") : line);
    QSslSocket &c = *s.control;
    if (verb == "AUTH") {
        c.write("234 Proceed with negotiation.\r\n");
        // The 234 reply must leave in plain text before the handshake begins, so it is flushed
        // first.
        c.flush();
        c.startServerEncryption();
    } else if (verb == "PBSZ") {
        // PBSZ, PROT, USER, PASS, MKD and TYPE only get fixed success replies, and MKD records no
        // folder.
        c.write("200 PBSZ set to 0.\r\n");
    } else if (verb == "PROT") {
        c.write("200 PROT now Private.\r\n");
    } else if (verb == "USER") {
        c.write("331 Please specify the password.\r\n");
    } else if (verb == "PASS") {
        c.write("230 Login successful.\r\n");
    } else if (verb == "PWD") {
        // Example: folder [a, b] is reported as "/a/b".
        c.write("257 \"/" + s.folder.join('/') + "\" is the current directory\r\n");
    } else if (verb == "CWD") {
        // CWD succeeds for any path, even one that was never created.
        s.folder = resolvePath(s.folder, argument);
        c.write("250 Directory successfully changed.\r\n");
    } else if (verb == "MKD") {
        c.write("257 Created.\r\n");
    } else if (verb == "TYPE") {
        c.write("200 Switching to Binary mode.\r\n");
    } else if (verb == "EPSV" || verb == "PASV") {
        // A new data listener replaces the previous one for each passive-mode request.
        s.dataListener = std::make_unique<Listener>();
        Session *session = &s;
        s.dataListener->incoming = [this, session](qintptr descriptor) {
            session->data = std::make_unique<QSslSocket>();
            QSslSocket *d = session->data.get();
            d->setSocketDescriptor(descriptor);
            d->setSslConfiguration(m_tls);
            // what is not read stays with the system, which then stops the sender
            d->setReadBufferSize(16 * 1024);
            connect(d, &QSslSocket::readyRead, this, [this, session, d] {
                // Data goes to the file named by the latest STOR. operator[] creates its entry if
                // it is missing.
                QByteArray &file = m_files[session->storing];
                // Example: with stallAfter 1000 and 900 bytes stored, at most 100 more are read.
                // After that the 16 KiB buffer fills and the client's upload stalls.
                const qint64 room = m_stallAfter - file.size();
                if (room > 0)
                    file += d->read(room);
            });
            // The data channel is always TLS, whatever PROT said.
            d->startServerEncryption();
        };
        s.dataListener->listen(QHostAddress::LocalHost, 0);
        // PASV splits the port into two bytes. Example: 50000 gives 195,80, since 195 * 256 + 80 =
        // 50000.
        const int p = s.dataListener->serverPort();
        if (verb == "EPSV")
            c.write("229 Entering Extended Passive Mode (|||" + QByteArray::number(p) + "|)\r\n");
        else
            c.write("227 Entering Passive Mode (127,0,0,1," + QByteArray::number(p / 256) + ',' +
                    QByteArray::number(p % 256) + ").\r\n");
    } else if (verb == "STOR") {
        // Example: folder [a] and "f.txt" give "a/f.txt". Existing content is cleared, so a
        // repeated upload starts again from zero bytes.
        s.storing = resolvePath(s.folder, argument).join('/');
        m_files[s.storing].clear();
        c.write("150 Ok to send data.\r\n");
    } else if (verb == "DELE") {
        const QByteArray path = resolvePath(s.folder, argument).join('/');
        // Only files received by this server can be deleted; any other path gets 550.
        if (m_files.remove(path) > 0)
            c.write("250 Delete operation successful.\r\n");
        else
            c.write("550 Delete operation failed.\r\n");
    } else if (verb == "QUIT") {
        c.write("221 Goodbye.\r\n");
        c.disconnectFromHost();
    } else {
        // Any verb not handled above gets 502.
        c.write("502 Command not implemented.\r\n");
    }
}

QByteArray FtpsServer::log() const
{
    // Reads the transfer log named in the configuration, or returns empty bytes if it cannot be
    // opened.
    QFile f(QDir(m_dir.path()).filePath(QStringLiteral("vsftpd.log")));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace kxonlinetest
