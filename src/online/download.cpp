/*
 * Performs one HTTPS request per call and blocks the caller in a local event loop until the reply
 * finishes. Both get overloads and post go through run. run refuses non-https URLs before sending
 * and builds a TLS 1.2-or-later configuration with peer verification, adding any CA certificates
 * named in the settings. The reply is streamed into a sink device, with chunks counted against
 * maxBytes; the progress callback may cancel, and a chunk over the limit or a failed write aborts
 * the reply. Afterwards the own flags, the network error, the HTTP status and Content-Length are
 * checked in a fixed order to pick one status.
 */
#include "online/download.h"

#include "base/errortexts.h"
#include "online/networkerrors.h"

#include <QtCore/QBuffer>
#include <QtCore/QEventLoop>
#include <QtCore/QFile>
#include <QtCore/QLocale>
#include <QtCore/QTimer>
#include <QtNetwork/QNetworkAccessManager>
#include <QtNetwork/QNetworkReply>
#include <QtNetwork/QNetworkRequest>
#include <QtNetwork/QSslCertificate>
#include <QtNetwork/QSslConfiguration>

#include <memory>

namespace {

// "1 MB", "500 KB": a limit as the user reads it
QString sizeText(qint64 bytes)
{
    // The German locale gives a decimal comma and four significant digits, so 1048576 becomes '1
    // MB' and 1536 becomes '1,5 KB'.
    const QLocale german(QLocale::German, QLocale::Germany);
    // 1024*1024 bytes or more are shown in MB; anything smaller, even under 1024, is shown in KB.
    if (bytes >= 1024 * 1024)
        return german.toString(double(bytes) / (1024.0 * 1024.0), 'g', 4) + QStringLiteral(" MB");
    return german.toString(double(bytes) / 1024.0, 'g', 4) + QStringLiteral(" KB");
}

} // namespace

TQVDownload::TQVDownload(const TQVOnlineSettings &settings) : m_settings(settings) {}

TQVDownloadResult TQVDownload::get(const QUrl &url, QIODevice *sink, qint64 maxBytes)
{
    return run(url, nullptr, sink, maxBytes);
}

TQVDownloadResult TQVDownload::get(const QUrl &url, QByteArray *data, qint64 maxBytes)
{
    // The buffer writes straight into *data, and Truncate empties any earlier content first.
    QBuffer buffer(data);
    buffer.open(QIODevice::WriteOnly | QIODevice::Truncate);
    const TQVDownloadResult result = run(url, nullptr, &buffer, maxBytes);
    buffer.close();
    if (result.status != TQVDownloadStatus::Done)
        data->clear(); // a cancelled or broken transfer hands back nothing
    return result;
}

TQVDownloadResult TQVDownload::post(const QUrl &url, const QByteArray &form)
{
    QByteArray answer;
    QBuffer buffer(&answer);
    buffer.open(QIODevice::WriteOnly);
    // The answer is capped at 1024*1024 bytes and lands in a local buffer that is discarded on
    // return.
    return run(url, &form, &buffer, 1024 * 1024);
}

TQVDownloadResult TQVDownload::run(const QUrl &url, const QByteArray *postData, QIODevice *sink, qint64 maxBytes)
{
    TQVDownloadResult result;
    // This check comes before any network object exists, so an insecure URL sends nothing.
    if (!IsSecureUrl(url)) {
        result.status = TQVDownloadStatus::Insecure;
        result.cause = QStringLiteral("Die Adresse des Servers ist keine sichere (https-)Adresse; es wurde nichts "
                                      "gesendet.");
        result.error = QStringLiteral("Keine sichere Adresse (https): ") + url.toDisplayString();
        return result;
    }

    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    tls.setProtocol(QSsl::TlsV1_2OrLater);
    tls.setPeerVerifyMode(QSslSocket::VerifyPeer);
    // Extra certificates are added to the default authorities, not used instead of them. A path
    // that yields no PEM certificates adds none.
    if (!m_settings.certificateFile.isEmpty()) {
        const QList<QSslCertificate> extra = QSslCertificate::fromPath(m_settings.certificateFile, QSsl::Pem);
        tls.addCaCertificates(extra);
    }

    QNetworkRequest request(url);
    request.setSslConfiguration(tls);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    request.setMaximumRedirectsAllowed(5);
    // setTransferTimeout takes milliseconds and fires when no data moves for that long, not after
    // a fixed total time.
    request.setTransferTimeout(idleTimeoutSeconds * 1000);
    request.setHeader(QNetworkRequest::UserAgentHeader, QStringLiteral("Kornalis"));

    QNetworkAccessManager manager;
    // Auto-delete is off, so the unique_ptr alone owns the reply and the reply is still alive for
    // the checks after the loop.
    manager.setAutoDeleteReplies(false);
    QNetworkReply *reply = nullptr;
    if (postData) {
        request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/x-www-form-urlencoded"));
        reply = manager.post(request, *postData);
    } else {
        reply = manager.get(request);
    }
    std::unique_ptr<QNetworkReply> owner(reply);

    QList<QSslError> sslErrors;
    // TLS errors are only recorded for the failure text. They are not ignored, so the reply still
    // fails.
    QObject::connect(reply, &QNetworkReply::sslErrors, reply,
                     [&sslErrors](const QList<QSslError> &errors) { sslErrors = errors; });
    QEventLoop loop;
    bool cancelled = false;
    bool tooLarge = false;
    bool writeFailed = false;
    qint64 total = -1;
    auto ask = [&] {
        // ask runs on each progress signal and every 200 ms. The cancelled flag makes sure the
        // reply is aborted only once after the callback returns false.
        if (progress && !cancelled && !progress(result.bytes, total)) {
            cancelled = true;
            reply->abort();
        }
    };
    auto consume = [&] {
        // After an abort the reply is closed, so late readyRead signals and the final call read
        // nothing.
        if (!reply->isOpen())
            return; // aborted
        const QByteArray chunk = reply->readAll();
        // Data that arrives after a stop is still drained from the reply but not written.
        if (tooLarge || writeFailed || cancelled)
            return;
        // The limit is checked before writing, so the sink never exceeds maxBytes. For example,
        // with 1000 bytes written and maxBytes 1050, a 100-byte chunk aborts the reply without
        // writing any of it.
        if (result.bytes + chunk.size() > maxBytes) {
            tooLarge = true;
            reply->abort();
            return;
        }
        if (sink->write(chunk) != chunk.size()) {
            writeFailed = true;
            reply->abort();
            return;
        }
        result.bytes += chunk.size();
    };
    QObject::connect(reply, &QNetworkReply::readyRead, &loop, consume);
    QObject::connect(reply, &QNetworkReply::downloadProgress, &loop, [&](qint64, qint64 t) {
        total = t;
        ask();
    });
    QTimer tick;
    tick.setInterval(200);
    QObject::connect(&tick, &QTimer::timeout, &loop, ask);
    tick.start();
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    // A reply that has already finished would not emit finished again, so the loop is entered only
    // while the reply is still running.
    if (!reply->isFinished())
        loop.exec(); // the user may press "Abbrechen" of the wait window
    tick.stop();
    // One more consume picks up data still unread when finished arrived.
    consume();

    result.httpStatus = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const QVariant announced = reply->header(QNetworkRequest::ContentLengthHeader);
    // The own stop reasons come first because each abort also sets a network error, which would
    // otherwise be reported as Failed.
    if (cancelled) {
        result.status = TQVDownloadStatus::Cancelled;
    } else if (tooLarge) {
        result.status = TQVDownloadStatus::TooLarge;
        result.cause = QStringLiteral("Die Datei des Servers ist größer als erlaubt (höchstens %1); sie wurde nicht "
                                      "angenommen.")
                           .arg(sizeText(maxBytes));
    } else if (writeFailed) {
        result.status = TQVDownloadStatus::Failed;
        if (const auto *file = qobject_cast<const QFileDevice *>(sink))
            result.cause = FileFailureText(*file);
        else
            result.cause = QStringLiteral("Die heruntergeladenen Daten können nicht gespeichert werden.");
    } else if (reply->error() == QNetworkReply::RemoteHostClosedError && result.bytes > 0) {
        result.status = TQVDownloadStatus::Incomplete;
        result.cause = QStringLiteral("Die Verbindung wurde vor dem Ende der Datei getrennt.");
        result.error = reply->errorString();
    } else if (reply->error() != QNetworkReply::NoError) {
        result.status = TQVDownloadStatus::Failed;
        result.cause = NetworkFailureCause(reply->error(), result.httpStatus, sslErrors, url.host());
        result.error = reply->errorString();
    } else if (result.httpStatus != 200) {
        result.status = TQVDownloadStatus::Failed;
        result.cause = NetworkFailureCause(QNetworkReply::NoError, result.httpStatus, {}, url.host());
        result.error = QStringLiteral("HTTP %1").arg(result.httpStatus);
    } else if (announced.isValid() && announced.toLongLong() != result.bytes) {
        result.status = TQVDownloadStatus::Incomplete;
        result.cause = QStringLiteral("Die Verbindung wurde vor dem Ende der Datei getrennt.");
        result.error = QStringLiteral("%1 von %2 Bytes empfangen.").arg(result.bytes).arg(announced.toLongLong());
    } else {
        result.status = TQVDownloadStatus::Done;
    }
    return result;
}
