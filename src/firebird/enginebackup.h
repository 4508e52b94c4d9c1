#pragma once
// The engine backup file ".bkp": a ZIP archive of our own holding the database's gbak backup
// ("datenbank.fbk") and an information entry ("sicherung.json") with the description, the
// date and time and the list of tables the backup was made of.
//
// Reading checks what comes from the file: the information entry must be small and well
// formed, the backup entry is written only to the file the caller names (never to a path from
// the archive), its size is checked against the free disk space, and its length and checksum
// against the archive's directory.

#include <QtCore/QDateTime>
#include <QtCore/QString>
#include <QtCore/QStringList>

struct TQVEngineBackupInfo
{
    QString description;    // e.g. "Gymnasium # Datenbanksicherung 03.05.2024 14:30"
    QDateTime created;      // local date and time of the backup
    QStringList tables;     // the tables of the backup
    QString program;        // program name and version that wrote it
    QString programVersion; //
    QString layoutVersion;  // layout version of the database, "1.24"
};

class TQVEngineBackupFile
{
public:
    static constexpr const char *InfoEntry = "sicherung.json";
    static constexpr const char *DatabaseEntry = "datenbank.fbk";
    static constexpr const char *ArchiveComment = "kornalis-bkp";
    // The largest information entry accepted.
    static constexpr qint64 MaxInfoSize = 256 * 1024;

    // Writes the archive from a gbak file (deflate level 9). The file appears complete or not
    // at all, and no more open than `database`, the school's database file it was made of (none
    // named: its owner's alone). False with a reason in *error.
    static bool Write(const QString &bkpFile, const QString &fbkFile, const TQVEngineBackupInfo &info,
                      const QString &database, QString *error = nullptr);
    // Reads the information entry. False when the file is no usable engine backup.
    static bool ReadInfo(const QString &bkpFile, TQVEngineBackupInfo &info, QString *error = nullptr);
    // Writes the gbak entry to fbkFile (overwritten; readable by its owner only). False with a
    // reason in *error; a partly written fbkFile is removed.
    static bool ExtractDatabase(const QString &bkpFile, const QString &fbkFile, QString *error = nullptr);
};
