#pragma once
// The German cause of a failed download or upload: by the network layer's error (Qt Network),
// the certificate check's finding (QSslError), the HTTP status, libcurl's code and libzip's.
// The library's own text follows only as the marked detail of NetworkDetail.

#include <QtCore/QList>
#include <QtCore/QString>
#include <QtNetwork/QNetworkReply>
#include <QtNetwork/QSslError>

// Why a request of Qt Network failed; sslErrors are those the certificate check reported.
QString NetworkFailureCause(QNetworkReply::NetworkError error, int httpStatus, const QList<QSslError> &sslErrors,
                            const QString &host);
// What is wrong with the server's certificate.
QString SslErrorCause(QSslError::SslError error);
// Why a transfer of libcurl failed (a CURLcode).
QString CurlFailureCause(int curlCode, const QString &host);
// Why an entry of a ZIP archive could not be read (a libzip error code, ZIP_ER_...).
QString ZipReadCause(int zipError);

// "Meldung der Verbindung: <text>": the marked detail line of a network library's text.
QString NetworkDetail(const QString &text);
