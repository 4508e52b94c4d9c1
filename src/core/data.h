#pragma once
// The data module dmData: the one connection to the open school database (session
// "QV_Session", database "QV_DataBase"), the shared tables and queries that the main window and
// the dialogs bind to, and the routines that open, close, choose, back up and restore a school
// database.
//
// A local school is a folder below the data folder holding one database file (DBFileName());
// a network school is a database of a database server, reached with the server login data
// (DBServerLogin, core/qvdb.h). Only one school is open at a time.
//
// Opening (DBOpen) reports every failed step as a task message whose heading is
// "Datenbankfehler: " + the step's code (DBOP, TBCR, FVS, TBOP, TBIX, DBSU, MF). The steps that
// other parts of the program own (settings, school data, lending lists, templates, the choice
// and backup dialogs) are reached through Hooks; an empty hook is skipped.
//
// The module shows no widgets of its own apart from the task messages, the wait window and the
// hourglass cursor.

#include "core/db/fbconnection.h"
#include "core/db/fberror.h"

#include <QtCore/QDateTime>
#include <QtCore/QObject>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtCore/QVariant>

#include <functional>
#include <memory>

class QWidget;

namespace kx::db {
class FbQuery;
class FbRecordView;
class FbTable;
class FbTableModel;
} // namespace kx::db

// What the main window shows of the school database after it was opened or closed.
struct TQVDBOpenState
{
    bool open = false;     // connected, and the shared title and pupil tables are open
    bool readOnly = false; // the database can only be read
    bool network = false;  // a database of a database server (session kind "R")
    QString name;          // the school's name (ProgEnv->FAFileName)
    QString folder;        // local: the school's folder; network: "host/port:database"
    QString caption;       // "QVS Kornalis - [<name>]", or "QVS Kornalis - [Schule auswählen]"
};

// The parts of opening, choosing and backing up that other parts of the program provide.
struct TdmDataHooks
{
    // Step "Programmeinstellungen laden": the program's own database settings and the seeding
    // of empty selection lists (after the settings store was bound to the database).
    std::function<void()> LoadProgDataDB;
    // Step "Schuldaten laden": the school data of the opened database.
    std::function<void()> LoadSchuldaten;
    // Step "Ausleihdaten laden": the lending years and the lending days of the current year.
    std::function<void()> LoadAusleihdaten;
    // Step "Musterformulare erstellen": installs the templates into the forms folder.
    std::function<bool()> InstallFormTemplates;
    // The choice dialog "Schule auswählen": leaves the chosen school in DBServerLogin
    // (session kind and database name; an empty name when cancelled).
    std::function<bool(QWidget *owner, const QString &dataDir)> SelectDialog;
    // The backup and restore dialog, given the name of the school (the database is closed).
    std::function<void(QWidget *owner, const QString &dbName)> BackupDialog;
    // The calculated fields of tbTitel ("B_JG", "B_AnzVB"); empty: no value.
    std::function<QVariant(const kx::db::FbRecordView &row, const QString &field)> TitelCalcFields;
};

class TdmData : public QObject
{
    Q_OBJECT
public:
    // The creation (DataModuleCreate): names the session and the database, creates the shared
    // tables and queries; no database is opened.
    explicit TdmData(QObject *parent = nullptr);
    ~TdmData() override;

    static QString SessionName();  // "QV_Session"
    static QString DataBaseName(); // "QV_DataBase"
    // The database file of a local school: "schule.fdb" in the school's folder.
    static QString DBFileName();
    static QString DatabaseFile(const QString &schoolDir);

    // ---- the connection, the shared tables and queries
    kx::db::FbConnection &DataBase() const { return *m_db; }

    kx::db::FbTable *tbTitel = nullptr;        // "Titel", calculated fields B_JG and B_AnzVB
    kx::db::FbTable *tbBenutzer = nullptr;     // "Benutzer"
    kx::db::FbTable *tbBestand = nullptr;      // "Bestand"
    kx::db::FbTable *tbVerlage = nullptr;      // "Verlage"
    kx::db::FbTable *tbLieferanten = nullptr;  // "Lieferanten"
    kx::db::FbTable *tbBestellungen = nullptr; // "LMBestellungen"
    kx::db::FbTable *TBWork = nullptr;         // work table: its user sets the table name

    kx::db::FbQuery *Qy = nullptr;                  // the work query
    kx::db::FbQuery *QYPrint = nullptr;             // the report query
    kx::db::FbQuery *QYAuswahl = nullptr;           // selections of exports and account routines
    kx::db::FbQuery *QY_Bestelldaten = nullptr;     // order lines
    kx::db::FbQuery *QYLMPaketTiteldaten = nullptr; // titles of one package
    kx::db::FbQuery *QYKonto = nullptr;             // account bookings of the main window

    // Item models for the grids: on the tables of the same name; dskonto shows QYKonto's rows
    // once its user has opened it (dskonto->setRowSet(QYKonto->rowSet())).
    kx::db::FbTableModel *dsTitel = nullptr;
    kx::db::FbTableModel *dsBenutzer = nullptr;
    kx::db::FbTableModel *dsBestand = nullptr;
    kx::db::FbTableModel *dsVerlage = nullptr;
    kx::db::FbTableModel *dsLieferanten = nullptr;
    kx::db::FbTableModel *dskonto = nullptr;

    // The money account the booking dialog chose last (-1: none).
    int BuchungKonto = -1;

    // ---- properties
    // Folder of the local school: ProgEnv's data folder + DataBase (or AFileName when DataBase
    // is empty); no trailing separator is added.
    QString DBDir() const;
    QString GetDBDir() const { return DBDir(); }
    // The filter text of the main grids (kept here for the main window).
    QString DBFilter() const { return m_dbFilter; }
    void SetDBFilter(const QString &filter) { m_dbFilter = filter; }

    // ---- opening, closing, choosing
    // Opens the school named by ProgEnv->FAFileName / FDataBase (local), or the database of
    // DBServerLogin (session kind "R"). True when the three main tables are open.
    bool DBOpen();
    // Closes every table and query and the connection. False when that failed (no message).
    bool DBClose();
    // Runs the choice dialog (Hooks.SelectDialog) and opens the chosen school (DBOpenChoice).
    // False when nothing was chosen; the open school then stays open.
    bool DBSelect(QWidget *owner = nullptr);
    // Opens the school that DBServerLogin names (the choice dialog's result): closes the open
    // one, forgets the typed database password, opens the chosen one. False when the name is
    // empty (nothing happens then). The result of DBOpen shows in State().
    bool DBOpenChoice();
    // The backup and restore dialog (Hooks.BackupDialog) for the open school; the database is
    // closed first and stays closed.
    void DBBackup(QWidget *owner = nullptr);

    // ---- engine backup ".bkp"
    // Backs the open local school up into the backup folder ("KOXA_<name>_yyyymmdd-hhnn.bkp").
    // True when the file was written; nothing happens (false) without a school name.
    bool DataBaseBackup();
    // The file name and description of DataBaseBackup.
    static QString EngineBackupFileName(const QString &backupDir, const QString &dataBase,
                                        const QDateTime &when);
    static QString EngineBackupDescription(const QString &dataBase, const QDateTime &when);
    // Restores a ".bkp" file into the data folder, into the school named by the text before
    // "#" of its description; asks before it replaces an existing school. A failed restore
    // leaves an existing school as it was. True when restored.
    bool DataBaseRestore(const QString &ABackupFile);
    // The school name a backup's description restores into, or "" (with the reason in
    // *error) when it is not usable as a school name.
    static QString RestoreTargetName(const QString &description, QString *error = nullptr);
    // The folder a restore writes into (the path of the last successful restore).
    QString LastRestoreFolder() const { return m_lastRestoreFolder; }

    // Writes the open local database's pending pages to the disk. A failure shows
    // "Datenbankfehler: DBFLB". True when nothing failed.
    bool DBFlushBuffers();

    // ---- session events
    void SessionStartup();
    void DataBaseAfterConnect();
    // The connection to the database server was lost: "Datenbankfehler: SRTO", the database
    // is closed.
    void SessionRemoteTimeout();
    // For the callers of the shared tables and queries: when the error says that the server
    // connection broke, runs SessionRemoteTimeout and returns true.
    bool HandleConnectionLoss(const kx::db::FbError &error);

    // ---- state for the main window
    TQVDBOpenState State() const;

    // ---- copies, titles, need and pre-orders (dmcopies.cpp)

    // (end of copies and titles)

    // ---- pupils, fees, balances, bookings and the program-wide lists (dmaccounts.cpp)

    // (end of pupils and accounts)

    // ---- exports of pupils, bookings and titles (dataexports.cpp)
    // The commands of the export menu: each asks for the file (AskExportFile), writes it and
    // reports "... exportiert"; a failure is shown as an error and leaves an existing file of
    // that name as it was. Nothing happens without an open school.
    void DBExportSchuelerToXML(QWidget *owner = nullptr);
    void DBExportSchuelerToDBF(QWidget *owner = nullptr);
    void DBExportSchuelerToXLS(QWidget *owner = nullptr);
    void DBExportBuchungenToXLS(QWidget *owner = nullptr);
    void DBExportTitelToXLS(QWidget *owner = nullptr);
    // The save dialog of the exports: title, proposed file (folder and name), filter and
    // default suffix; returns the chosen file or "" when cancelled. Empty: a file dialog.
    std::function<QString(QWidget *owner, const QString &title, const QString &startFile,
                          const QString &filter, const QString &defaultSuffix)>
        AskExportFile;
    // The folder of the last export; the dBase export's dialog starts there.
    QString ExportDir;

    // (end of exports)

    // ---- school names (local schools are folders of the data folder)
    // Names that no school list shows: beginning with "." or "_", and "Backup", "PDF" and
    // "Formulare" in any case.
    static bool IsHiddenSchoolName(const QString &name);
    // Why a text is not usable as a school name ("" when it is): blank, longer than 40
    // characters, other characters, or a hidden name.
    static QString SchoolNameError(const QString &name);

    // The text shown under "Datenbankfehler: DBOP" for an error of the connection.
    static QString OpenErrorText(const kx::db::FbError &error);

    TdmDataHooks Hooks;
    // How the opening creates the database of a new local school (page size, collation,
    // forced writes: tests switch forced writes off for speed).
    kx::db::FbCreateOptions NewDatabaseOptions;
    // Called with every wait text of the opening (tests follow the steps with it).
    std::function<void(const QString &text)> WaitTextObserver;

signals:
    // A school database was opened or closed.
    void DBStateChanged();

private:
    void waitText(const QString &text);
    void stopEngine();
    void bindComponents();
    bool attachDatabase();
    void failOpen();
    bool versionStep();
    void reportStep(const QString &code, const QString &text, const QString &kind = QStringLiteral("E"));
    void updateStatus();

    std::unique_ptr<kx::db::FbConnection> m_db;
    QString m_dbFilter;
    QString m_lastRestoreFolder;
};

// The one data module (null before the start-up creates it and after the end).
extern TdmData *dmData;
