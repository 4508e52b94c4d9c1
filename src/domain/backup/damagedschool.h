#pragma once
// A school whose database file the engine cannot read any more (its internal consistency check
// failed, a page has the wrong type): what the office is told and offered. The last ZIP backup
// of the school (docs/BACKUP.md) is found in the backup folders with its date and time; the
// texts name the cause in the office's words (which data could not be read), the backup and
// what restoring it would lose (every change since its time). The damaged file is never deleted
// or overwritten: before a restore it is kept in the school's folder under a name that says it
// is damaged, and with an extension no backup collects.
//
// No widgets: the data module asks through the user prompts (domain/prompts.h).

#include <QtCore/QDateTime>
#include <QtCore/QString>
#include <QtCore/QStringList>

#include <optional>

namespace kx::db {
class FbError;
}

struct TQVSchoolBackup
{
    QString file;   // the archive
    QDateTime when; // the time its name carries ("yyyymmdd_hhnn"), else its file time
};

namespace damagedschool {

// The newest ZIP backup of the school in the backup folders (backupDir when it exists, and the
// data folder's "Backup/"): named prefix + school + "_yyyymmdd_hhnn.zip", an archive whose
// comment is the backup code and whose entries are the school's. None when there is none.
std::optional<TQVSchoolBackup> FindLastBackup(const QString &backupDir, const QString &dataDir,
                                              const QString &prefix, const QByteArray &comment,
                                              const QString &school);

// The data of a table in the office's words: "BENUTZER" -> "die Schülerdaten (Tabelle
// BENUTZER)"; an empty name: "einen Teil der Daten" (read as the object of "kann ... nicht lesen").
QString TableWords(const QString &table);

// The name the damaged database file is kept under in the school's folder:
// "schule.fdb.beschaedigt-yyyymmdd-hhmmss" (no backup collects it, no school list shows it).
QString KeptFileName(const QString &databaseFile, const QDateTime &when);

// "16.12.2026, 14:30 Uhr"
QString DateTimeText(const QDateTime &when);

// The message of a school that cannot be opened because its file is damaged (rich text): the
// cause, the last backup with its date and time and what a restore loses, or that there is
// none and what the office can do; the engine's text as the small last line. fromBackup: the
// school was just restored from its backup, which cannot be read either.
QString OpenText(const QString &school, const QString &table, const std::optional<TQVSchoolBackup> &backup,
                 const QString &keptName, const kx::db::FbError &error, bool fromBackup = false);

// The repair's refusal: the file is damaged, the repair removes no rows and so cannot mend it;
// the last backup (or none) as above.
QString RepairText(const QString &school, const QStringList &tables, const std::optional<TQVSchoolBackup> &backup);

} // namespace damagedschool
