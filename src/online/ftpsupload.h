#pragma once
// Uploading files to an FTP server over TLS (libcurl): explicit FTPS, the login and every data
// connection encrypted; a server that does not offer TLS gets nothing, not even the user name.
// The server's certificate is checked against the system's authorities and those of the online
// settings. The call blocks; the caller runs it on a worker thread. A server that answers
// nothing, or stops taking a file, for timeoutSeconds ends the upload. What the server began to
// store of a file that then failed (or was cancelled) is deleted there again where it allows;
// the files sent before stay.

#include <QtCore/QList>
#include <QtCore/QString>

#include <functional>

struct TQVFtpsTarget
{
    QString host; // "server" or "server:port"; a leading "ftp://" or "ftps://" is dropped
    int port = 21; // used when host names none
    QString user;
    QString password;
    bool passive = true;
    QString folder; // below the login folder, "/"-separated; created when missing
    QString certificateFile; // further authorities (PEM), or empty
    int timeoutSeconds = 60;
};

struct TQVFtpsItem
{
    QString localFile;
    QString remoteName;
};

enum class TQVFtpsStatus
{
    Done,
    ConnectFailed,  // before the server accepted the login: no connection, no TLS, certificate
                    // not trusted, login refused, no answer
    TransferFailed, // after the login: a file could not be stored (the server stopped taking it,
                    // its disk is full, active FTP got no data connection, ...)
    Cancelled,
};

struct TQVFtpsResult
{
    TQVFtpsStatus status = TQVFtpsStatus::TransferFailed;
    int filesSent = 0;
    QString cause;  // why it failed, in German
    QString detail; // libcurl's own text (or the system's), for the marked detail line only
};

// Asked between files and while a file is sent: file index (from 0), the number of files,
// bytes of that file sent and its length. False stops the upload.
using TQVFtpsProgress = std::function<bool(int file, int count, qint64 done, qint64 total)>;

TQVFtpsResult FtpsUpload(const TQVFtpsTarget &target, const QList<TQVFtpsItem> &items,
                         const TQVFtpsProgress &progress = {});

// The address of a file on the server: "ftp://host:port/<folder>/<name>", each part
// percent-encoded.
QString FtpsFileUrl(const TQVFtpsTarget &target, const QString &remoteName);
