#pragma once
// Where the program fetches updates and forms, and what it trusts: section "Online" of
// "kornalis.conf" beside the program (the administrator's file, like the login keys):
//   Downloadserver   the maker's download server (default KX_DOWNLOAD_SERVER)
//   Webseite         the maker's web site (default KX_WEB_SITE)
//   Updateschluessel the Base64 of the Ed25519 public key that must have signed every update
//                    and forms archive. The program has no key of its own: without this
//                    setting (or with one that is no key) nothing is downloaded.
//   Zertifikate      a PEM file of further certificate authorities the servers' certificates
//                    may come from (a school's own mirror); relative to the program folder
// Only "https://" addresses are used: a server address of any other kind is refused before
// anything is sent.

#include <QtCore/QByteArray>
#include <QtCore/QString>
#include <QtCore/QUrl>

struct TQVOnlineSettings
{
    QString downloadServer; // without a trailing slash
    QString webSite;        // without a trailing slash
    QByteArray updateKey;   // raw 32 bytes; empty when the setting is missing or no key
    QString certificateFile; // absolute path, or empty

    // The address of a path ("/formulare/...") on the download server, or on the web site.
    QUrl downloadUrl(const QString &path) const;
    QString webPage(const QString &path) const;
};

// Reads the settings of the installation whose program folder is progDir.
TQVOnlineSettings LoadOnlineSettings(const QString &progDir);

// The settings file of that installation.
QString OnlineSettingsFile(const QString &progDir);

// True for an absolute "https://" address with a host.
bool IsSecureUrl(const QUrl &url);
