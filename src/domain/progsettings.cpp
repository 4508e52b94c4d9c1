#include "domain/progsettings.h"

#include "base/inifile.h"
#include "base/qvfile.h"
#include "base/settingsfile.h"
#include "domain/qvprog.h"

#include <QtCore/QSettings>

namespace {

const QString kDatei = QStringLiteral("Datei");
const QString kProgramm = QStringLiteral("Programm");

QString key(const QString &section, const QString &name)
{
    return section + u'/' + name;
}

QString readText(const QSettings &s, const QString &section, const QString &name,
                 const QString &def = QString())
{
    const QVariant v = s.value(key(section, name));
    return v.isValid() ? v.toString() : def;
}

int readInt(const QSettings &s, const QString &section, const QString &name, int def)
{
    bool ok = false;
    const int v = readText(s, section, name).trimmed().toInt(&ok);
    return ok ? v : def;
}

bool readSwitch(const QSettings &s, const QString &section, const QString &name, bool def)
{
    const QString t = readText(s, section, name).trimmed();
    bool ok = false;
    const int v = t.toInt(&ok);
    if (ok)
        return v != 0;
    if (t.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0)
        return true;
    if (t.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0)
        return false;
    return def;
}

QString switchText(bool on)
{
    return on ? QStringLiteral("1") : QStringLiteral("0");
}

QString statusText(QSettings::Status st)
{
    return st == QSettings::AccessError ? QStringLiteral("Zugriff auf die Programmeinstellungen verweigert")
                                        : QStringLiteral("Die Programmeinstellungen sind fehlerhaft");
}

} // namespace

bool LoadProgSettings(TQVProg &env, QString *error)
{
    env.ReadOnly = false;
    env.PBackupCode = QStringLiteral("qvs_lernmittel");
    env.PBackupProgCode = QStringLiteral("KOX_");

    bool ok = true;
    {
        const auto s = env.UserSettings();
        env.AutoBackup = readSwitch(*s, kProgramm, QStringLiteral("AutoBackup"), true);
        env.LMNrSuchFeld = readInt(*s, kProgramm, QStringLiteral("LMNrSuchFeld"), 0);
        env.DataDirCode = readText(*s, kDatei, QStringLiteral("DO"));
        env.FDataDirA = readText(*s, kDatei, QStringLiteral("DatenordnerA"));
        env.FAFileName = readText(*s, kDatei, QStringLiteral("Datenbank"));
        env.TitelIndexName = readText(*s, kDatei, QStringLiteral("TBTitelIndex"));
        env.BenutzerIndexName =
            readText(*s, kDatei, QStringLiteral("TBBenutzerIndex"), QStringLiteral("ixName"));
        env.KontoIndexName = readText(*s, kDatei, QStringLiteral("TBKontoIndex"), QStringLiteral("ixDatum"));
        env.SetBackupDir(readText(*s, kDatei, QStringLiteral("Backupordner")));
        if (env.DataDirCode == u"A" && env.FDataDirA.isEmpty())
            env.FDataDirA = readText(*s, kDatei, QStringLiteral("Datenordner")); // older name of the value
        if (s->status() != QSettings::NoError) {
            ok = false;
            if (error)
                *error = statusText(s->status());
        }
    }

    if (env.PPortableVersion) {
        env.DataDirCode = QStringLiteral("P");
        MakeDir(env.ProgDir() + QStringLiteral("Daten/"));
        const TIniFile ini(env.ProgIniFile());
        if (!ini.ReadError()) {
            env.FAFileName = ini.ReadString(kDatei, QStringLiteral("Datenbank"));
            env.TitelIndexName = ini.ReadString(kDatei, QStringLiteral("TBTitelIndex"));
            env.BenutzerIndexName =
                ini.ReadString(kDatei, QStringLiteral("TBBenutzerIndex"), QStringLiteral("ixName"));
            env.KontoIndexName =
                ini.ReadString(kDatei, QStringLiteral("TBKontoIndex"), QStringLiteral("ixDatum"));
            env.SetBackupDir(ini.ReadString(kDatei, QStringLiteral("Backupordner")));
            env.AutoBackup = ini.ReadBool(kProgramm, QStringLiteral("AutoBackup"), true);
            env.LMNrSuchFeld = ini.ReadInteger(kProgramm, QStringLiteral("LMNrSuchFeld"), 0);
        }
    }

    env.LastSchool = env.FAFileName;

    // The pupil grid has no date index; an old entry falls back to the name order.
    if (env.BenutzerIndexName == u"ixDatum")
        env.BenutzerIndexName = QStringLiteral("ixName");

    env.ApplyDataDirCode();
    return ok;
}

bool SaveProgSettings(const TQVProg &env, QString *error)
{
    if (env.PPortableVersion) {
        TIniFile ini(env.ProgIniFile());
        ini.WriteString(kDatei, QStringLiteral("Datenbank"), env.FAFileName);
        ini.WriteString(kDatei, QStringLiteral("Backupordner"), env.BackupDir());
        ini.WriteString(kDatei, QStringLiteral("TBTitelIndex"), env.TitelIndexName);
        ini.WriteString(kDatei, QStringLiteral("TBBenutzerIndex"), env.BenutzerIndexName);
        ini.WriteString(kDatei, QStringLiteral("TBKontoIndex"), env.KontoIndexName);
        ini.WriteBool(kProgramm, QStringLiteral("AutoBackup"), env.AutoBackup);
        ini.WriteInteger(kProgramm, QStringLiteral("LMNrSuchFeld"), env.LMNrSuchFeld);
        return true;
    }
    const auto s = std::make_unique<TQVSettingsFile>(env.UserSettings()->fileName());
    s->setValue(key(kDatei, QStringLiteral("DO")), env.DataDirCode);
    s->setValue(key(kDatei, QStringLiteral("DatenordnerA")), env.DataDirA());
    s->setValue(key(kDatei, QStringLiteral("Datenbank")), env.FAFileName);
    s->setValue(key(kDatei, QStringLiteral("TBTitelIndex")), env.TitelIndexName);
    s->setValue(key(kDatei, QStringLiteral("TBBenutzerIndex")), env.BenutzerIndexName);
    s->setValue(key(kDatei, QStringLiteral("TBKontoIndex")), env.KontoIndexName);
    s->setValue(key(kDatei, QStringLiteral("Backupordner")), env.BackupDir());
    s->setValue(key(kProgramm, QStringLiteral("AutoBackup")), switchText(env.AutoBackup));
    s->setValue(key(kProgramm, QStringLiteral("LMNrSuchFeld")), QString::number(env.LMNrSuchFeld));
    return s->commit(error);
}

bool LoadProgSettings(QString *error)
{
    return ProgEnv && LoadProgSettings(*ProgEnv, error);
}

bool SaveProgSettings(QString *error)
{
    return ProgEnv && SaveProgSettings(*ProgEnv, error);
}
