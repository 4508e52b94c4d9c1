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

void initCurlOnce()
{
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

struct Transfer
{
    QFile *file = nullptr;
    const TQVFtpsProgress *progress = nullptr;
    int index = 0;
    int count = 0;
    bool cancelled = false;
};

size_t readChunk(char *buffer, size_t size, size_t count, void *user)
{
    auto *t = static_cast<Transfer *>(user);
    const qint64 n = t->file->read(buffer, qint64(size * count));
    return n < 0 ? CURL_READFUNC_ABORT : size_t(n);
}

int onProgress(void *user, curl_off_t, curl_off_t, curl_off_t ultotal, curl_off_t ulnow)
{
    auto *t = static_cast<Transfer *>(user);
    if (t->progress && *t->progress && !(*t->progress)(t->index, t->count, qint64(ulnow), qint64(ultotal))) {
        t->cancelled = true;
        return 1;
    }
    return 0;
}

bool isConnectError(CURLcode code)
{
    switch (code) {
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_CONNECT:
    case CURLE_LOGIN_DENIED:
    case CURLE_USE_SSL_FAILED:
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_WEIRD_SERVER_REPLY:
    case CURLE_OPERATION_TIMEDOUT:
    case CURLE_URL_MALFORMAT:
    case CURLE_FTP_ACCEPT_FAILED:
    case CURLE_FTP_ACCEPT_TIMEOUT:
        return true;
    default:
        return false;
    }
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

TQVFtpsResult FtpsUpload(const TQVFtpsTarget &target, const QList<TQVFtpsItem> &items, const TQVFtpsProgress &progress)
{
    initCurlOnce();
    TQVFtpsResult result;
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
    curl_easy_setopt(c, CURLOPT_ERRORBUFFER, errorBuffer);
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "ftp");
    // TLS for the login and every transfer, or nothing at all
    curl_easy_setopt(c, CURLOPT_USE_SSL, long(CURLUSESSL_ALL));
    curl_easy_setopt(c, CURLOPT_FTPSSLAUTH, long(CURLFTPAUTH_TLS));
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
    curl_easy_setopt(c, CURLOPT_SSLVERSION, long(CURL_SSLVERSION_TLSv1_2));
    if (!caFile.isEmpty())
        curl_easy_setopt(c, CURLOPT_CAINFO, caFile.constData());
    curl_easy_setopt(c, CURLOPT_USERNAME, user.constData());
    curl_easy_setopt(c, CURLOPT_PASSWORD, password.constData());
    curl_easy_setopt(c, CURLOPT_UPLOAD, 1L);
    curl_easy_setopt(c, CURLOPT_FTP_CREATE_MISSING_DIRS, long(CURLFTP_CREATE_DIR_RETRY));
    curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT, long(target.timeoutSeconds));
    curl_easy_setopt(c, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(c, CURLOPT_LOW_SPEED_TIME, long(target.timeoutSeconds));
    if (target.passive)
        curl_easy_setopt(c, CURLOPT_FTPPORT, nullptr);
    else
        curl_easy_setopt(c, CURLOPT_FTPPORT, "-");
    curl_easy_setopt(c, CURLOPT_READFUNCTION, readChunk);
    curl_easy_setopt(c, CURLOPT_XFERINFOFUNCTION, onProgress);
    curl_easy_setopt(c, CURLOPT_NOPROGRESS, 0L);

    const int count = int(items.size());
    for (int i = 0; i < count; ++i) {
        const TQVFtpsItem &item = items.at(i);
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
        Transfer t{&file, &progress, i, count, false};
        const QByteArray url = FtpsFileUrl(target, item.remoteName).toUtf8();
        curl_easy_setopt(c, CURLOPT_URL, url.constData());
        curl_easy_setopt(c, CURLOPT_READDATA, &t);
        curl_easy_setopt(c, CURLOPT_XFERINFODATA, &t);
        curl_easy_setopt(c, CURLOPT_INFILESIZE_LARGE, curl_off_t(file.size()));
        errorBuffer[0] = 0;
        const CURLcode code = curl_easy_perform(c);
        if (t.cancelled) {
            result.status = TQVFtpsStatus::Cancelled;
            return result;
        }
        if (code != CURLE_OK) {
            // a refusal before the first file was stored is a connection failure
            result.status = isConnectError(code) && result.filesSent == 0 ? TQVFtpsStatus::ConnectFailed
                                                                            : TQVFtpsStatus::TransferFailed;
            QString host;
            int port = 0;
            splitHost(target, &host, &port);
            result.cause = CurlFailureCause(int(code), host);
            result.detail = QString::fromUtf8(errorBuffer[0] ? errorBuffer : curl_easy_strerror(code));
            return result;
        }
        ++result.filesSent;
    }
    result.status = TQVFtpsStatus::Done;
    return result;
}
