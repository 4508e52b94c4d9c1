/*
 * Turns failure codes of Qt's network classes, libcurl and libzip into German sentences for the
 * user. Where the server matters, NetworkFailureCause and CurlFailureCause name it by host through
 * serverName. They append kCheckConnection where the local network may be at fault and end with a
 * general sentence when no case applies. NetworkDetail formats the library's own text for a
 * separate detail line.
 */
#include "online/networkerrors.h"

#include "base/errortexts.h"

#include <curl/curl.h>
#include <zip.h>

namespace {

// An empty host gives the plain "Der Server", so each sentence still reads without a name.
QString serverName(const QString &host)
{
    return host.isEmpty() ? QStringLiteral("Der Server") : QStringLiteral("Der Server „%1“").arg(host);
}

// Example: 404 and 410 say the file is gone, 401 and 403 that access is refused, 503 that the
// server has a fault, and 418 that the request was refused. Statuses below 400, including 0 for no
// HTTP reply, give an empty string, which callers read as no HTTP cause.
QString httpCause(int status)
{
    if (status == 404 || status == 410)
        return QStringLiteral("Die Datei ist auf dem Server nicht (mehr) vorhanden.");
    if (status == 401 || status == 403)
        return QStringLiteral("Der Server verweigert den Zugriff auf die Datei.");
    if (status >= 500)
        return QStringLiteral("Der Server meldet eine Störung. Bitte versuchen Sie es später noch einmal.");
    if (status >= 400)
        return QStringLiteral("Der Server hat die Anfrage abgelehnt.");
    return QString();
}

// Appended directly to a sentence, hence the leading space.
const QString kCheckConnection = QStringLiteral(" Bitte prüfen Sie die Internetverbindung.");

} // namespace

// Errors about the chain of trust share one sentence. Expired and not-yet-valid certificates point
// to the computer's clock, since a wrong date yields either. Any other error gets the general
// sentence.
QString SslErrorCause(QSslError::SslError error)
{
    switch (error) {
    case QSslError::SelfSignedCertificate:
    case QSslError::SelfSignedCertificateInChain:
    case QSslError::UnableToGetLocalIssuerCertificate:
    case QSslError::UnableToGetIssuerCertificate:
    case QSslError::UnableToVerifyFirstCertificate:
    case QSslError::CertificateUntrusted:
    case QSslError::InvalidCaCertificate:
    case QSslError::CertificateRejected:
        return QStringLiteral("Das Zertifikat des Servers stammt von keiner vertrauenswürdigen Stelle (zum "
                              "Beispiel selbst ausgestellt). Aus Sicherheitsgründen wurde keine Verbindung "
                              "aufgebaut.");
    case QSslError::CertificateExpired:
        return QStringLiteral("Das Zertifikat des Servers ist abgelaufen. Bitte prüfen Sie auch Datum und Uhrzeit "
                              "dieses Computers.");
    case QSslError::CertificateNotYetValid:
        return QStringLiteral("Das Zertifikat des Servers ist noch nicht gültig. Bitte prüfen Sie Datum und Uhrzeit "
                              "dieses Computers.");
    case QSslError::HostNameMismatch:
        return QStringLiteral("Das Zertifikat des Servers gehört zu einer anderen Adresse. Aus Sicherheitsgründen "
                              "wurde keine Verbindung aufgebaut.");
    case QSslError::CertificateRevoked:
        return QStringLiteral("Das Zertifikat des Servers wurde widerrufen. Aus Sicherheitsgründen wurde keine "
                              "Verbindung aufgebaut.");
    default:
        break;
    }
    return QStringLiteral("Das Zertifikat des Servers ist nicht gültig. Aus Sicherheitsgründen wurde keine "
                          "Verbindung aufgebaut.");
}

QString NetworkFailureCause(QNetworkReply::NetworkError error, int httpStatus, const QList<QSslError> &sslErrors,
                            const QString &host)
{
    // Certificate errors win over the network error, and only the first one is described.
    if (!sslErrors.isEmpty())
        return SslErrorCause(sslErrors.first().error());
    switch (error) {
    case QNetworkReply::NoError:
        break;
    case QNetworkReply::HostNotFoundError:
        return serverName(host) + QStringLiteral(" wurde nicht gefunden.") + kCheckConnection;
    case QNetworkReply::ConnectionRefusedError:
        return serverName(host) + QStringLiteral(" nimmt keine Verbindung an.");
    case QNetworkReply::RemoteHostClosedError:
        return serverName(host) + QStringLiteral(" hat die Verbindung vorzeitig beendet.");
    case QNetworkReply::TimeoutError:
    case QNetworkReply::OperationCanceledError: // the transfer timeout ends a request this way
        return serverName(host) + QStringLiteral(" antwortet nicht (Zeitüberschreitung).") + kCheckConnection;
    case QNetworkReply::SslHandshakeFailedError:
        return QStringLiteral("Es konnte keine sichere Verbindung zum Server aufgebaut werden.");
    case QNetworkReply::TemporaryNetworkFailureError:
    case QNetworkReply::NetworkSessionFailedError:
    case QNetworkReply::BackgroundRequestNotAllowedError:
    case QNetworkReply::UnknownNetworkError:
        return QStringLiteral("Es besteht keine Verbindung zum Netzwerk.") + kCheckConnection;
    case QNetworkReply::ProxyConnectionRefusedError:
    case QNetworkReply::ProxyConnectionClosedError:
    case QNetworkReply::ProxyNotFoundError:
    case QNetworkReply::ProxyTimeoutError:
    case QNetworkReply::ProxyAuthenticationRequiredError:
    case QNetworkReply::UnknownProxyError:
        return QStringLiteral("Der Proxy-Server dieses Netzwerks lässt die Verbindung nicht zu. Bitte prüfen Sie die "
                              "Proxy-Einstellungen.");
    case QNetworkReply::TooManyRedirectsError:
        return serverName(host) + QStringLiteral(" leitet die Anfrage zu oft weiter.");
    case QNetworkReply::InsecureRedirectError:
    case QNetworkReply::ProtocolUnknownError:
        return serverName(host) + QStringLiteral(" leitet auf eine unsichere Adresse weiter; aus "
                                                 "Sicherheitsgründen wurde die Verbindung beendet.");
    // Errors without their own case look first at the HTTP status, then at groups of Qt's values:
    // content missing maps to 404, access refused to 403, and InternalServerError through
    // UnknownServerError to 500, all reusing httpCause's sentences. Example: ContentNotFoundError
    // with status 0 gives the 404 sentence.
    default: {
        const QString http = httpCause(httpStatus);
        if (!http.isEmpty())
            return http;
        if (error == QNetworkReply::ContentNotFoundError || error == QNetworkReply::ContentGoneError)
            return httpCause(404);
        if (error == QNetworkReply::ContentAccessDenied || error == QNetworkReply::AuthenticationRequiredError)
            return httpCause(403);
        if (error >= QNetworkReply::InternalServerError && error <= QNetworkReply::UnknownServerError)
            return httpCause(500);
        break;
    }
    }
    // Reached with NoError or with an error no case matched; an HTTP status of 400 or above still
    // explains the failure, as NoError with 404 does.
    const QString http = httpCause(httpStatus);
    if (!http.isEmpty())
        return http;
    return QStringLiteral("Die Übertragung vom Server ist fehlgeschlagen.");
}

// Callers pass the CURLcode as int; CURLE_OK gives an empty string. Codes are grouped by what the
// user can do: name-lookup failures and time-outs ask for a check of the connection, TLS and
// certificate codes say nothing was sent, and odd FTP replies point to the address and the passive
// setting.
QString CurlFailureCause(int code, const QString &host)
{
    switch (CURLcode(code)) {
    case CURLE_OK:
        return QString();
    case CURLE_COULDNT_RESOLVE_HOST:
        return serverName(host) + QStringLiteral(" wurde nicht gefunden.") + kCheckConnection;
    case CURLE_COULDNT_CONNECT:
        return serverName(host) + QStringLiteral(" nimmt keine Verbindung an.");
    case CURLE_OPERATION_TIMEDOUT:
    case CURLE_FTP_ACCEPT_TIMEOUT:
        return serverName(host) + QStringLiteral(" antwortet nicht (Zeitüberschreitung).") + kCheckConnection;
    case CURLE_USE_SSL_FAILED:
        return serverName(host) + QStringLiteral(" bietet keine verschlüsselte Verbindung (TLS) an. Aus "
                                                 "Sicherheitsgründen wurde nichts gesendet, auch nicht die "
                                                 "Zugangsdaten.");
    case CURLE_PEER_FAILED_VERIFICATION:
        return QStringLiteral("Das Zertifikat des Servers ist nicht gültig oder stammt von keiner vertrauenswürdigen "
                              "Stelle (zum Beispiel selbst ausgestellt). Aus Sicherheitsgründen wurde nichts "
                              "gesendet.");
    case CURLE_SSL_CONNECT_ERROR:
        return QStringLiteral("Es konnte keine sichere Verbindung zum Server aufgebaut werden.");
    case CURLE_SSL_CACERT_BADFILE:
        return QStringLiteral("Die Zertifikatsdatei der Einstellungen kann nicht gelesen werden.");
    case CURLE_LOGIN_DENIED:
        return serverName(host) + QStringLiteral(" hat die Anmeldung abgelehnt. Bitte prüfen Sie Benutzername und "
                                                 "Kennwort.");
    case CURLE_REMOTE_ACCESS_DENIED:
        return serverName(host) + QStringLiteral(" verweigert den Zugriff auf den Ordner.");
    case CURLE_UPLOAD_FAILED:
        return serverName(host) + QStringLiteral(" hat die Datei nicht angenommen.");
    case CURLE_REMOTE_DISK_FULL:
        return QStringLiteral("Auf dem Server ist kein Speicherplatz mehr frei.");
    case CURLE_READ_ERROR:
        return QStringLiteral("Eine Datei auf diesem Computer konnte nicht gelesen werden.");
    case CURLE_SEND_ERROR:
    case CURLE_RECV_ERROR:
    case CURLE_PARTIAL_FILE:
    case CURLE_GOT_NOTHING:
        return QStringLiteral("Die Verbindung zum Server wurde unterbrochen.");
    case CURLE_WEIRD_SERVER_REPLY:
    case CURLE_FTP_WEIRD_PASV_REPLY:
    case CURLE_FTP_WEIRD_227_FORMAT:
    case CURLE_FTP_CANT_GET_HOST:
    case CURLE_FTP_ACCEPT_FAILED:
    case CURLE_FTP_PORT_FAILED:
        return serverName(host) + QStringLiteral(" antwortet nicht wie ein FTP-Server. Bitte prüfen Sie die Adresse "
                                                 "und die Einstellung „passiv“.");
    case CURLE_URL_MALFORMAT:
        return QStringLiteral("Die Serveradresse ist ungültig.");
    case CURLE_OUT_OF_MEMORY:
        return QStringLiteral("Der Arbeitsspeicher reicht nicht aus.");
    default:
        break;
    }
    return QStringLiteral("Die Übertragung zum Server ist fehlgeschlagen.");
}

// Hands libzip's error code to ZipErrorCause together with the sentence about a damaged or
// incomplete entry.
QString ZipReadCause(int zipError)
{
    return ZipErrorCause(zipError, QStringLiteral("Ein Eintrag des Archivs ist beschädigt oder unvollständig."));
}

// simplified() trims and collapses whitespace, so a text of only line breaks gives an empty string
// and no "Meldung der Verbindung" line.
QString NetworkDetail(const QString &text)
{
    const QString t = text.simplified();
    return t.isEmpty() ? QString() : QStringLiteral("Meldung der Verbindung: ") + t;
}
