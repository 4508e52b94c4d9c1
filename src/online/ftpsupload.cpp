/*
 * Uploads local files one after another through a single libcurl easy handle, so the connection
 * and login made for the first file serve the rest. setConnection fixes the TLS, certificate and
 * time-out options, which removeRemoteFile shares. For each file a Transfer record goes to the
 * read, reply and progress callbacks; they record whether the login and the store were answered
 * and whether the caller cancelled. On a failed file those flags decide whether a partial remote
 * copy is deleted and which of Cancelled, ConnectFailed or TransferFailed ends the upload.
 */
#include "online/ftpsupload.h"

#include "base/errortexts.h"
#include "online/networkerrors.h"

#include <QtCore/QFile>
#include <QtCore/QUrl>

#include <curl/curl.h>

#include <memory>
#include <mutex>

namespace {

struct CurlFree
{
    void operator()(CURL *c) const { curl_easy_cleanup(c); }
};

// curl_global_init must run before any handle and is not thread-safe; std::call_once lets the
// first caller on any thread do it.
void initCurlOnce()
{
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// Per-file state shared by the three callbacks and FtpsUpload; it lives on the loop's stack for
// one curl_easy_perform. loggedIn starts from the previous file's value, because a reused
// connection logs in only once and sends no new 230.
struct Transfer
{
    QFile *file = nullptr;
    const TQVFtpsProgress *progress = nullptr;
    int index = 0;
    int count = 0;
    bool cancelled = false;
    bool loggedIn = false;   // the server accepted the login (230)
    bool storeBegun = false; // the server began to store the file (125, 150): it exists there now
};

// Returning 0 at the end of the file ends the upload; a read error aborts the transfer rather than
// sending a shorter file.
size_t readChunk(char *buffer, size_t size, size_t count, void *user)
{
    auto *t = static_cast<Transfer *>(user);
    const qint64 n = t->file->read(buffer, qint64(size * count));
    return n < 0 ? CURL_READFUNC_ABORT : size_t(n);
}

// The server's answers (for FTP libcurl hands every reply line to the header function): what
// they tell about the login and the file.
size_t onReply(char *buffer, size_t size, size_t count, void *user)
{
    auto *t = static_cast<Transfer *>(user);
    const QByteArray line = QByteArray::fromRawData(buffer, qsizetype(size * count));
    // Only the last line of a reply has a space after its three digits, so continuation lines such
    // as "230-..." are skipped. 230 and 232 confirm the login; 125 and 150 open the data
    // connection for the store.
    if (line.size() >= 4 && line.at(3) == ' ') {
        const QByteArray code = line.left(3);
        if (code == "230" || code == "232")
            t->loggedIn = true;
        else if (code == "125" || code == "150")
            t->storeBegun = true;
    }
    return size * count;
}

int onProgress(void *user, curl_off_t, curl_off_t, curl_off_t ultotal, curl_off_t ulnow)
{
    auto *t = static_cast<Transfer *>(user);
    // A nonzero return aborts curl_easy_perform, and cancelled lets FtpsUpload tell this from a
    // failure. Both the pointer and the function are tested, since the progress is optional.
    if (t->progress && *t->progress && !(*t->progress)(t->index, t->count, qint64(ulnow), qint64(ultotal))) {
        t->cancelled = true;
        return 1;
    }
    return 0;
}

// host and port of the target's host text
void splitHost(const TQVFtpsTarget &t, QString *host, int *port)
{
    QString h = t.host.trimmed();
    for (const char *prefix : {"ftps://", "ftp://"}) {
        if (h.startsWith(QLatin1String(prefix), Qt::CaseInsensitive))
            h = h.mid(int(qstrlen(prefix)));
    }
    while (h.endsWith(u'/'))
        h.chop(1);
    *port = t.port;
    const qsizetype colon = h.lastIndexOf(u':');
    if (colon > 0 && !h.contains(u']')) {
        bool ok = false;
        const int p = h.mid(colon + 1).toInt(&ok);
        if (ok && p > 0 && p < 65536) {
            *port = p;
            h = h.left(colon);
        }
    }
    *host = h;
}

} // namespace

QString FtpsFileUrl(const TQVFtpsTarget &target, const QString &remoteName)
{
    QString host;
    int port = 21;
    splitHost(target, &host, &port);
    QString url = QStringLiteral("ftp://") + host + u':' + QString::number(port) + u'/';
    for (const QString &part : target.folder.split(u'/', Qt::SkipEmptyParts))
        url += QString::fromLatin1(QUrl::toPercentEncoding(part)) + u'/';
    return url + QString::fromLatin1(QUrl::toPercentEncoding(remoteName));
}

namespace {

// The options of every connection to the target: TLS for the login and every transfer, or
// nothing at all; the certificate checked; the time-outs of the target.
void setConnection(CURL *c, const TQVFtpsTarget &target, const QByteArray &user, const QByteArray &password,
                   const QByteArray &caFile, char *errorBuffer)
{
    // libcurl writes its message into errorBuffer when a call fails, so the buffer must outlive
    // every use of the handle. NOSIGNAL keeps libcurl from using signals for time-outs, since the
    // call runs on a worker thread.
    curl_easy_setopt(c, CURLOPT_ERRORBUFFER, errorBuffer);
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "ftp");
    // CURLUSESSL_ALL makes libcurl give up with CURLE_USE_SSL_FAILED when the server refuses TLS,
    // before the user name is sent.
    curl_easy_setopt(c, CURLOPT_USE_SSL, long(CURLUSESSL_ALL));
    curl_easy_setopt(c, CURLOPT_FTPSSLAUTH, long(CURLFTPAUTH_TLS));
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
    curl_easy_setopt(c, CURLOPT_SSLVERSION, long(CURL_SSLVERSION_TLSv1_2));
    if (!caFile.isEmpty())
        curl_easy_setopt(c, CURLOPT_CAINFO, caFile.constData());
    curl_easy_setopt(c, CURLOPT_USERNAME, user.constData());
    curl_easy_setopt(c, CURLOPT_PASSWORD, password.constData());
    const long timeout = qMax(1L, long(target.timeoutSeconds));
    curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT, timeout);
    // a server that stops taking the file, or never answers after it, ends the upload as well
    curl_easy_setopt(c, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(c, CURLOPT_LOW_SPEED_TIME, timeout);
    curl_easy_setopt(c, CURLOPT_SERVER_RESPONSE_TIMEOUT, timeout);
    curl_easy_setopt(c, CURLOPT_ACCEPTTIMEOUT_MS, timeout * 1000L);
    // A null FTPPORT means passive mode. "-" makes libcurl send PORT with the address of the
    // control connection.
    if (target.passive)
        curl_easy_setopt(c, CURLOPT_FTPPORT, nullptr);
    else
        curl_easy_setopt(c, CURLOPT_FTPPORT, "-");
}

// The path of a file below the login folder as the FTP commands name it.
QByteArray remotePath(const TQVFtpsTarget &target, const QString &remoteName)
{
    // Example: folder "/Ablage/Neu/" and name "x.pdf" give "Ablage/Neu/x.pdf". It has no leading
    // "/", so the server takes it relative to the login folder, and it is not percent-encoded,
    // since it goes into a raw command.
    QStringList parts = target.folder.split(u'/', Qt::SkipEmptyParts);
    parts << remoteName;
    return parts.join(u'/').toUtf8();
}

// Removes a file that a failed upload left on the server (a new connection: the one of the
// upload may be broken). False when the server did not remove it.
bool removeRemoteFile(const TQVFtpsTarget &target, const QString &remoteName, const QByteArray &user,
                      const QByteArray &password, const QByteArray &caFile)
{
    const QByteArray path = remotePath(target, remoteName);
    // a line break would end the command and start another one
    if (path.contains('\r') || path.contains('\n') || path.contains('\0'))
        return false;
    std::unique_ptr<CURL, CurlFree> curl(curl_easy_init());
    if (!curl)
        return false;
    CURL *c = curl.get();
    char errorBuffer[CURL_ERROR_SIZE] = {};
    setConnection(c, target, user, password, caFile, errorBuffer);
    // The URL names only the login folder, and NOBODY stops any transfer, so the connection just
    // logs in and runs DELE from the QUOTE list. libcurl fails a QUOTE command whose reply is 400
    // or above, so CURLE_OK means the server confirmed the deletion.
    TQVFtpsTarget root = target;
    root.folder.clear();
    const QByteArray url = FtpsFileUrl(root, QString()).toUtf8();
    curl_easy_setopt(c, CURLOPT_URL, url.constData());
    curl_easy_setopt(c, CURLOPT_NOBODY, 1L);
    curl_slist *commands = curl_slist_append(nullptr, QByteArray("DELE " + path).constData());
    curl_easy_setopt(c, CURLOPT_QUOTE, commands);
    const CURLcode code = curl_easy_perform(c);
    curl_slist_free_all(commands);
    return code == CURLE_OK;
}

// Why a file could not be stored after the login: by libcurl's code and the server's last reply.
QString TransferFailureCause(int curlCode, int reply, bool active, const QString &host, const QString &file)
{
    // Checks run in order: the full-disk replies (452, 552) or CURLE_REMOTE_DISK_FULL first, then
    // 451, then transport errors. Anything else gets CurlFailureCause's text. Example:
    // CURLE_UPLOAD_FAILED with reply 552 gives the full-disk sentence; with reply 0 it gives the
    // sentence that the server broke off the transfer.
    const QString server = host.isEmpty() ? QStringLiteral("Der Server") : QStringLiteral("Der Server „%1“").arg(host);
    const auto code = CURLcode(curlCode);
    if (code == CURLE_REMOTE_DISK_FULL || reply == 452 || reply == 552)
        return QStringLiteral("Auf dem Server ist kein Speicherplatz mehr frei. Die Datei „%1“ wurde nicht "
                              "gespeichert.")
            .arg(file);
    if (reply == 451)
        return server + QStringLiteral(" konnte die Datei „%1“ nicht vollständig speichern (zum Beispiel, weil sein "
                                       "Speicherplatz voll ist).")
                            .arg(file);
    switch (code) {
    case CURLE_FTP_ACCEPT_FAILED:
    case CURLE_FTP_ACCEPT_TIMEOUT:
    case CURLE_FTP_PORT_FAILED:
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_SEND_ERROR:
    case CURLE_RECV_ERROR:
    case CURLE_PARTIAL_FILE:
    case CURLE_GOT_NOTHING:
    case CURLE_UPLOAD_FAILED:
    case CURLE_OPERATION_TIMEDOUT:
        // active FTP: the server opens the data connection to this computer
        if (active)
            return QStringLiteral("Die Datenverbindung im aktiven FTP-Modus hat nicht funktioniert: der aktive "
                                  "Modus des Servers oder des Netzwerks funktioniert nicht. Bitte schalten Sie "
                                  "„Passiven FTP verwenden“ ein und versuchen Sie es erneut.");
        if (code == CURLE_OPERATION_TIMEDOUT)
            return server + QStringLiteral(" hat die Datei „%1“ nicht weiter angenommen (Zeitüberschreitung).")
                                .arg(file);
        // A TLS failure in passive mode falls through to CurlFailureCause's sentence about the
        // secure connection.
        if (code == CURLE_SSL_CONNECT_ERROR)
            break;
        return server + QStringLiteral(" hat die Übertragung der Datei „%1“ abgebrochen (zum Beispiel, weil sein "
                                       "Speicherplatz voll ist).")
                            .arg(file);
    default:
        break;
    }
    return CurlFailureCause(curlCode, host);
}

} // namespace

TQVFtpsResult FtpsUpload(const TQVFtpsTarget &target, const QList<TQVFtpsItem> &items, const TQVFtpsProgress &progress)
{
    initCurlOnce();
    TQVFtpsResult result;
    // result starts as TransferFailed, so a handle that cannot be made is reported that way, with
    // "libcurl" as detail.
    std::unique_ptr<CURL, CurlFree> curl(curl_easy_init());
    if (!curl) {
        result.detail = QStringLiteral("libcurl");
        return result;
    }
    CURL *c = curl.get();
    const QByteArray user = target.user.toUtf8();
    const QByteArray password = target.password.toUtf8();
    const QByteArray caFile = QFile::encodeName(target.certificateFile);
    char errorBuffer[CURL_ERROR_SIZE] = {};
    setConnection(c, target, user, password, caFile, errorBuffer);
    curl_easy_setopt(c, CURLOPT_UPLOAD, 1L);
    // libcurl creates missing folders of the URL path and retries the change into them once.
    curl_easy_setopt(c, CURLOPT_FTP_CREATE_MISSING_DIRS, long(CURLFTP_CREATE_DIR_RETRY));
    curl_easy_setopt(c, CURLOPT_READFUNCTION, readChunk);
    curl_easy_setopt(c, CURLOPT_HEADERFUNCTION, onReply);
    curl_easy_setopt(c, CURLOPT_XFERINFOFUNCTION, onProgress);
    curl_easy_setopt(c, CURLOPT_NOPROGRESS, 0L);
    QString host;
    int port = 0;
    splitHost(target, &host, &port);

    bool loggedIn = false;
    const int count = int(items.size());
    for (int i = 0; i < count; ++i) {
        const TQVFtpsItem &item = items.at(i);
        // Asked with 0 of 0 bytes before each file, so a cancel between files stops before the
        // next one is opened.
        if (progress && !progress(i, count, 0, 0)) {
            result.status = TQVFtpsStatus::Cancelled;
            return result;
        }
        QFile file(item.localFile);
        if (!file.open(QIODevice::ReadOnly)) {
            result.status = TQVFtpsStatus::TransferFailed;
            result.cause = FileFailureText(file);
            result.detail = item.localFile + QStringLiteral(": ") + file.errorString();
            return result;
        }
        Transfer t{&file, &progress, i, count, false, loggedIn, false};
        const QByteArray url = FtpsFileUrl(target, item.remoteName).toUtf8();
        curl_easy_setopt(c, CURLOPT_URL, url.constData());
        curl_easy_setopt(c, CURLOPT_READDATA, &t);
        curl_easy_setopt(c, CURLOPT_HEADERDATA, &t);
        curl_easy_setopt(c, CURLOPT_XFERINFODATA, &t);
        curl_easy_setopt(c, CURLOPT_INFILESIZE_LARGE, curl_off_t(file.size()));
        // Cleared so that a message left from an earlier file is not reported for this one.
        errorBuffer[0] = 0;
        const CURLcode code = curl_easy_perform(c);
        loggedIn = t.loggedIn;
        if (code == CURLE_OK && !t.cancelled) {
            ++result.filesSent;
            continue;
        }
        long reply = 0;
        curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &reply);
        result.detail = QString::fromUtf8(errorBuffer[0] ? errorBuffer : curl_easy_strerror(code));
        // what the server began to store of this file goes again (where it lets us)
        bool left = false;
        if (t.storeBegun) {
            // Freeing the handle closes the upload's connection before the removal opens its own;
            // every path below returns, so the handle is not used again.
            curl.reset(); // the connection of the upload ends first
            left = !removeRemoteFile(target, item.remoteName, user, password, caFile);
        }
        // Tested after the removal, so a cancelled file's partial copy is deleted as well; a
        // cancel reports no detail.
        if (t.cancelled) {
            result.status = TQVFtpsStatus::Cancelled;
            result.detail.clear();
            return result;
        }
        if (!loggedIn) {
            // no connection, no TLS, no trust in the certificate, or the login refused
            result.status = TQVFtpsStatus::ConnectFailed;
            result.cause = CurlFailureCause(int(code), host);
            return result;
        }
        result.status = TQVFtpsStatus::TransferFailed;
        // !target.passive tells TransferFailureCause whether the server had to open the data
        // connection itself.
        result.cause = TransferFailureCause(int(code), int(reply), !target.passive, host, item.remoteName);
        if (left)
            result.cause += QStringLiteral(" Die unvollständige Datei „%1“ konnte auf dem Server nicht entfernt werden.")
                                .arg(item.remoteName);
        return result;
    }
    result.status = TQVFtpsStatus::Done;
    return result;
}
