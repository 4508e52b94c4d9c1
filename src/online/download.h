#pragma once
// Downloads from the maker's servers over HTTPS (Qt Network), one request at a time. The caller
// waits; events go on (a local event loop), so the wait window stays responsive. Only
// "https://" addresses are fetched (redirects to a less safe address are refused), the server's
// certificate is checked against the system's authorities and those of the settings, and an
// answer longer than the caller allows, or shorter than the server announced, fails.

#include "online/onlinesettings.h"

#include <QtCore/QByteArray>
#include <QtCore/QString>
#include <QtCore/QUrl>

#include <functional>

class QIODevice;

enum class TQVDownloadStatus
{
    Done,
    Cancelled,  // the progress callback asked to stop
    Insecure,   // not an https address: nothing was sent
    Failed,     // no connection, a certificate that is not trusted, an HTTP error, a time-out
    TooLarge,   // longer than allowed
    Incomplete, // the connection ended before everything the server announced had arrived
};

struct TQVDownloadResult
{
    TQVDownloadStatus status = TQVDownloadStatus::Failed;
    int httpStatus = 0;
    qint64 bytes = 0;
    QString cause; // why it failed, in German (NetworkFailureCause and our own reasons)
    QString error; // the reason as the network layer gives it, for the marked detail line only

    bool ok() const { return status == TQVDownloadStatus::Done; }
};

class TQVDownload
{
public:
    explicit TQVDownload(const TQVOnlineSettings &settings);

    // Asked while data arrive and at least every 200 ms: bytes so far and the announced total
    // (-1: unknown). False stops the transfer (status Cancelled).
    std::function<bool(qint64 done, qint64 total)> progress;
    // Seconds without any data after which a transfer fails.
    int idleTimeoutSeconds = 60;

    // GET into sink (opened for writing by the caller), at most maxBytes.
    TQVDownloadResult get(const QUrl &url, QIODevice *sink, qint64 maxBytes);
    // GET into memory; data stays empty unless the whole file came (Done).
    TQVDownloadResult get(const QUrl &url, QByteArray *data, qint64 maxBytes);
    // POST of form data ("application/x-www-form-urlencoded"); the answer is read and dropped.
    TQVDownloadResult post(const QUrl &url, const QByteArray &form);

private:
    TQVDownloadResult run(const QUrl &url, const QByteArray *postData, QIODevice *sink, qint64 maxBytes);

    TQVOnlineSettings m_settings;
};
