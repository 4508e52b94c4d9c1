#pragma once
// The rules of the backup dialog (TfrmQVDBBackup) and the closing backup (TfrmQVDirBackupZIP)
// without widgets: which pages show, the data-folder choice, the school list, the texts of the
// messages, the repair run, deleting a school and the administrator password of a school.

#include "domain/backup/zipbackup.h"

#include <QtCore/QString>
#include <QtCore/QStringList>

#include <functional>

namespace kx::db {
struct MaintenanceResult;
}

// The pages of the backup dialog.
struct TQVDBBackupPages
{
    enum Page
    {
        Sichern = 0,
        Wiederherstellen = 1,
        Reparieren = 2,
        Kennwort = 3,
        Speichern = 4,
    };
    bool visible[5] = {false, false, false, false, true};
    Page first = Speichern;
    bool loeschenAllowed = true; // " Löschen" may be enabled
};

struct TQVDBBackupState
{
    bool readOnly = false;      // the database that was open could only be read
    QString dbName;             // the school that was open; empty: none
    bool dataDirExists = true;  // the data folder exists
    bool dbDirExists = true;    // the folder of dbName exists
    bool dataDirChosen = false; // a new data folder was chosen through "..." in this dialog
    bool cryptAvailable = true; // the engine's encryption plugin is installed (page "Kennwort")
};

class TQVDBBackupRules
{
public:
    static TQVDBBackupPages Pages(const TQVDBBackupState &state);

    // The data-folder code of a radio button (0 standard "", 1 "P", 2 "E", 3 "A") and back
    // ("" and "S" standard; an unknown code: standard).
    static QString DataDirCode(int button);
    static int DataDirButton(const QString &code);

    // The schools of the data folder as the page "Reparieren" lists them.
    static QStringList Databases(const QString &dataDir);

    // The caption: " " + PName + " - Datensicherung", portable " " + PName + "  (P) - Datensicherung".
    static QString Caption(const QString &pname, bool portable);

    // The start folder of the restore's open dialog: backupDir when set and existing, else data
    // folder + "Backup/", else data folder + "_Backup/".
    static QString RestoreStartFolder(const QString &backupDir, const QString &dataDir);

    // ---- texts
    static QString BackupCancelledText();
    // The closing backup: "...wurde im Sicherungsordner gespeichert..."; the manual backup:
    // "...wurde in folgendem Ordner gespeichert...".
    static QString BackupDoneText(const QString &file, int fileCount, bool closing);
    static QString RestoreQuestionText(const QString &file, const QString &school, const QString &dataDir);
    static QString RestoreDoneText(const QString &dataDir);
    // The message of a restore that did not succeed: heading and content (kind "I"/"W").
    struct Message
    {
        QString heading;
        QString text;
        QString kind;
        bool plain = false; // a plain message box (text only)
    };
    static Message RestoreFailure(const TQVRestoreOutcome &outcome);
    static Message BackupFailure(const TQVBackupOutcome &outcome, bool closing);
    static QString RepairQuestionText(const QString &school);
    static QString DeleteQuestionText(const QString &school);
    static QString HelpText(const QString &defaultDataDir, const QString &progDir, const QString &documentsDir,
                            const QString &pname);

    // ---- repair: two repairs and one optimisation; every step runs, also after a failed one,
    // except after a step that found the file damaged (the further steps cannot mend it).
    // step(i) runs step i (1..3) and returns its result.
    struct RepairOutcome
    {
        QStringList failures; // "Schritt i von 3: <reason>"
        bool ok() const { return failures.isEmpty(); }
    };
    static RepairOutcome RunRepair(const std::function<kx::db::MaintenanceResult(int step)> &step);
    static Message RepairDoneMessage(const QString &school, const RepairOutcome &outcome);

    // ---- deleting a school: its database is dropped by the engine, then the folder goes
    // (read-only files included). False with the reason when the database is in use or a file
    // could not be deleted; the database is then dropped only when nobody used it.
    static bool DeleteSchool(const QString &dataDir, const QString &school, QString *error = nullptr);

    // ---- the administrator password of a school, read from its own database
    // The stored form ("DATEI"/"PWAdmin"); *ok false when the database could not be read.
    static QString SchoolAdminPassword(const QString &schoolFolder, bool *ok = nullptr);
};
