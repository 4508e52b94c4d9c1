/*
 * Loads and saves the FTP upload settings in the group "FTP" of the user's settings file, and puts
 * the server folder into its stored form. Both LoadData and SaveData do nothing while MSaveData is
 * off; SaveData then reports success.
 */
#include "domain/qvftp.h"

#include "base/settingsfile.h"
#include "domain/qvprog.h"

#include <QtCore/QSettings>

TQVFtp *FtpSettings = nullptr;

namespace {

const QString kGroup = QStringLiteral("FTP");

} // namespace

void TQVFtp::LoadData(const TQVProg &env)
{
    if (!MSaveData)
        return;
    const auto s = env.UserSettings();
    s->beginGroup(kGroup);
    FTPHost = s->value(QStringLiteral("FTPHOST")).toString();
    FTPSubDir = s->value(QStringLiteral("FTPSUBDIR")).toString();
    // A missing key reads as "1". After trimming, only "0" or "false" in any case turn passive
    // mode off, so "no" or " FALSE " give on and off.
    const QString passive = s->value(QStringLiteral("FTPPASSIV"), QStringLiteral("1")).toString().trimmed();
    FTPPassive = passive.compare(QLatin1String("false"), Qt::CaseInsensitive) != 0 && passive != u"0";
    s->endGroup();
}

bool TQVFtp::SaveData(const TQVProg &env)
{
    if (!MSaveData)
        return true;
    // Writes go through their own settings-file object opened on the user settings' file name, and
    // the result is whatever its commit reports.
    const auto s = std::make_unique<TQVSettingsFile>(env.UserSettings()->fileName());
    s->beginGroup(kGroup);
    s->setValue(QStringLiteral("FTPHOST"), FTPHost);
    s->setValue(QStringLiteral("FTPSUBDIR"), FTPSubDir);
    s->setValue(QStringLiteral("FTPPASSIV"), FTPPassive ? QStringLiteral("1") : QStringLiteral("0"));
    s->endGroup();
    return s->commit();
}

QString TQVFtp::NormalizeSubDir(const QString &dir)
{
    QString d = dir;
    if (!d.contains(u'/'))
        d.prepend(u'/');
    if (!d.endsWith(u'/'))
        d.append(u'/');
    return d;
}
