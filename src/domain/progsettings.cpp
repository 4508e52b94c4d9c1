/*
 * Loads and saves the program's per-user settings: the data folder choice, the database file, the
 * three grid index names, the backup folder, AutoBackup and LMNrSuchFeld. Loading reads the user
 * settings file, rewrites it when it is malformed, and in the portable version lets the program
 * folder's INI file override most values. It then applies the data folder code and snapshots the
 * values into ProgSettingsAsStored. Saving writes only the keys whose value differs from that
 * snapshot, so a save before any load writes every key.
 */
#include "domain/progsettings.h"

#include "base/inifile.h"
#include "base/qvfile.h"
#include "base/settingsfile.h"
#include "domain/qvprog.h"

#include <QtCore/QSettings>

namespace {

const QString kDatei = QStringLiteral("Datei");
const QString kProgramm = QStringLiteral("Programm");

// Builds the QSettings key, e.g. ("Datei", "Datenbank") gives "Datei/Datenbank".
QString key(const QString &section, const QString &name)
{
    return section + u'/' + name;
}

// def is used only when the key is absent; a key stored with an empty value yields the empty text.
QString readText(const QSettings &s, const QString &section, const QString &name,
                 const QString &def = QString())
{
    const QVariant v = s.value(key(section, name));
    return v.isValid() ? v.toString() : def;
}

// The text is trimmed, so " 3 " gives 3; an absent key, "" or "abc" gives def.
int readInt(const QSettings &s, const QString &section, const QString &name, int def)
{
    bool ok = false;
    const int v = readText(s, section, name).trimmed().toInt(&ok);
    return ok ? v : def;
}

// Numbers are checked first, so "2" is on and "0" is off; "TRUE" and "false" are matched without
// case; anything else, e.g. "yes", gives def.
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

// Written as "1"/"0" so readSwitch reads it back through its number branch.
QString switchText(bool on)
{
    return on ? QStringLiteral("1") : QStringLiteral("0");
}

// Only AccessError gets its own text; FormatError and any other status share the second one.
QString statusText(QSettings::Status st)
{
    return st == QSettings::AccessError ? QStringLiteral("Zugriff auf die Programmeinstellungen verweigert")
                                        : QStringLiteral("Die Programmeinstellungen sind fehlerhaft");
}

// The settings as they are written, by their key; the folder choice only where it is kept.
QList<QPair<QString, QString>> storedValues(const TQVProg &env, bool portable)
{
    // Load's snapshot and save's comparison both use this list, so a key missing here is never
    // saved. The portable version leaves out DO and DatenordnerA because loading forces its code
    // to "P".
    QList<QPair<QString, QString>> v;
    if (!portable) {
        v.append({key(kDatei, QStringLiteral("DO")), env.DataDirCode});
        v.append({key(kDatei, QStringLiteral("DatenordnerA")), env.DataDirA()});
    }
    v.append({key(kDatei, QStringLiteral("Datenbank")), env.FAFileName});
    v.append({key(kDatei, QStringLiteral("TBTitelIndex")), env.TitelIndexName});
    v.append({key(kDatei, QStringLiteral("TBBenutzerIndex")), env.BenutzerIndexName});
    v.append({key(kDatei, QStringLiteral("TBKontoIndex")), env.KontoIndexName});
    v.append({key(kDatei, QStringLiteral("Backupordner")), env.BackupDir()});
    v.append({key(kProgramm, QStringLiteral("AutoBackup")), switchText(env.AutoBackup)});
    v.append({key(kProgramm, QStringLiteral("LMNrSuchFeld")), QString::number(env.LMNrSuchFeld)});
    return v;
}

void rememberStored(TQVProg &env)
{
    env.ProgSettingsAsStored.clear();
    for (const auto &[k, value] : storedValues(env, env.PPortableVersion))
        env.ProgSettingsAsStored.insert(k, value);
}

} // namespace

bool LoadProgSettings(TQVProg &env, QString *error)
{
    // These are reset before reading, so a failed read still leaves known values.
    env.ReadOnly = false;
    env.PBackupCode = QStringLiteral("qvs_lernmittel");
    env.PBackupProgCode = QStringLiteral("KOX_");

    bool ok = true;
    {
        // The block ends the settings object's lifetime once reading is done.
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
        // The older "Datenordner" is read only for code "A", and only when "DatenordnerA" is
        // absent or empty.
        if (env.DataDirCode == u"A" && env.FDataDirA.isEmpty())
            env.FDataDirA = readText(*s, kDatei, QStringLiteral("Datenordner")); // older name of the value
        // The values read so far are kept; loading reports failure only when committing the
        // rewritten file fails.
        if (s->status() == QSettings::FormatError) {
            // written anew at once with what could be read (the user is told what was lost)
            TQVSettingsFile repair(s->fileName());
            QString why;
            if (!repair.commit(&why)) {
                ok = false;
                if (error)
                    *error = statusText(s->status()) + QStringLiteral(": ") + why;
            }
        } else if (s->status() != QSettings::NoError) {
            ok = false;
            if (error)
                *error = statusText(s->status());
        }
    }

    // The INI values replace the user settings; if the INI cannot be read, the user settings
    // values stay, except that the code is still "P".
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

    // The snapshot is taken from the final values, so the ixDatum-to-ixName change is not written
    // back until a later change to that key.
    env.ApplyDataDirCode();
    rememberStored(env);
    return ok;
}

// Example: if only AutoBackup was switched off, only "Programm/AutoBackup" = "0" is written.
bool SaveProgSettings(TQVProg &env, QString *error)
{
    // only what changed since this run read or wrote it
    QList<QPair<QString, QString>> changed;
    for (const auto &[k, value] : storedValues(env, env.PPortableVersion)) {
        const auto stored = env.ProgSettingsAsStored.constFind(k);
        if (stored == env.ProgSettingsAsStored.cend() || *stored != value)
            changed.append({k, value});
    }
    if (env.PPortableVersion) {
        TIniFile ini(env.ProgIniFile());
        for (const auto &[k, value] : std::as_const(changed))
            ini.WriteString(k.section(u'/', 0, 0), k.section(u'/', 1), value);
        rememberStored(env);
        return true;
    }
    const auto s = std::make_unique<TQVSettingsFile>(env.UserSettings()->fileName());
    for (const auto &[k, value] : std::as_const(changed))
        s->setValue(k, value);
    // On failure the snapshot stays as it was, so the next save tries the same keys again.
    if (!s->commit(error))
        return false;
    rememberStored(env);
    return true;
}

// Returns false without a ProgEnv and leaves *error untouched.
bool LoadProgSettings(QString *error)
{
    return ProgEnv && LoadProgSettings(*ProgEnv, error);
}

bool SaveProgSettings(QString *error)
{
    return ProgEnv && SaveProgSettings(*ProgEnv, error);
}
