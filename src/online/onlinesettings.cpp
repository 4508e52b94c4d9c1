/*
 * Reads the "Online" section of the settings file in the program folder into a TQVOnlineSettings
 * value, and builds addresses from it. LoadOnlineSettings fills the stored bases and the key once.
 * downloadUrl and webPage then join paths onto those bases. IsSecureUrl is a separate check of a
 * finished address.
 */
#include "online/onlinesettings.h"

#include "base/inifile.h"
#include "base/qvfile.h"
#include "base/version.h"

#include <QtCore/QDir>

namespace {

const QString kSection = QStringLiteral("Online");

QString withoutTrailingSlash(QString s)
{
    // Trimming comes first, and then every trailing slash is chopped, so joinPage can add exactly
    // one separator: "S//" becomes "S".
    s = s.trimmed();
    while (s.endsWith(u'/'))
        s.chop(1);
    return s;
}

QString joinPage(const QString &base, const QString &path)
{
    // Either form of path gives a single slash: base "S" with "/a" or with "a" both yield "S/a".
    return path.startsWith(u'/') ? QString(base + path) : QString(base + u'/' + path);
}

} // namespace

QString OnlineSettingsFile(const QString &progDir)
{
    return IncludeSlash(progDir) + QStringLiteral("kornalis.conf");
}

TQVOnlineSettings LoadOnlineSettings(const QString &progDir)
{
    const TIniFile conf(OnlineSettingsFile(progDir));
    TQVOnlineSettings s;
    s.downloadServer = withoutTrailingSlash(
        conf.ReadString(kSection, QStringLiteral("Downloadserver"), QStringLiteral(KX_DOWNLOAD_SERVER)));
    s.webSite = withoutTrailingSlash(conf.ReadString(kSection, QStringLiteral("Webseite"), QStringLiteral(KX_WEB_SITE)));
    const QString key = conf.ReadString(kSection, QStringLiteral("Updateschluessel")).trimmed();
    // no key, or one that cannot be read, checks nothing: every download is refused
    const auto decoded = QByteArray::fromBase64Encoding(key.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!key.isEmpty() && decoded && decoded.decoded.size() == 32)
        s.updateKey = decoded.decoded;
    const QString certificates = conf.ReadString(kSection, QStringLiteral("Zertifikate")).trimmed();
    if (!certificates.isEmpty())
        s.certificateFile = QDir(progDir).absoluteFilePath(certificates);
    return s;
}

QUrl TQVOnlineSettings::downloadUrl(const QString &path) const
{
    return QUrl(joinPage(downloadServer, path));
}

QString TQVOnlineSettings::webPage(const QString &path) const
{
    return joinPage(webSite, path);
}

bool IsSecureUrl(const QUrl &url)
{
    return url.isValid() && url.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0 &&
           !url.host().isEmpty();
}
