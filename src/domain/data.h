#pragma once
// The data module dmData: the one connection to the open school database (session
// "QV_Session", database "QV_DataBase"), the shared tables and queries that the main window and
// the dialogs bind to, and the routines that open, close, choose, back up and restore a school
// database.
//
// A local school is a folder below the data folder holding one database file (DBFileName());
// a network school is a database of a database server, reached with the server login data
// (DBServerLogin, domain/serverlogin.h). Only one school is open at a time.
//
// Opening (DBOpen) reports every failed step as a task message whose heading is
// "Datenbankfehler: " + the step's code (DBOP, TBCR, FVS, TBOP, TBIX, DBSU, MF). The steps that
// other parts of the program own (settings, school data, lending lists, templates, the choice
// and backup dialogs, the copy's data sheet) are reached through Hooks; an empty hook is
// skipped.
//
// The module shows no widgets: its messages, questions, the wait window and the hourglass go
// through the user prompts (domain/prompts.h).

#include "domain/copyoperations.h"
#include "base/money.h"
#include "firebird/fbconnection.h"
#include "firebird/fberror.h"

#include <QtCore/QDateTime>
#include <QtCore/QObject>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtCore/QVariant>

#include <functional>
#include <memory>
#include <optional>

namespace kx::db {
struct MaintenanceResult;
class SchemaManager;
class FbQuery;
class FbRecordView;
class FbTable;
class FbTableModel;
} // namespace kx::db

// The result of TdmData::KontostaendeNeuBerechnen.
struct TQVKontostandResult
{
    enum Outcome
    {
        Done,
        Cancelled, // "Abbrechen" in the wait window: nothing was changed
        Failed,    // nothing was changed; error says why
    };
    Outcome outcome = Done;
    int pupils = 0; // the pupils whose balance was written
    std::optional<kx::db::FbError> error;
};

// The rows a change wrote, for TdmData::RefreshChangedRows.
struct TQVChangedRows
{
    QList<int> copies;      // Bestand
    QList<int> titles;      // Titel
    QList<int> pupils;      // Benutzer
    bool allTitles = false; // every title changed
    bool allPupils = false; // every pupil changed
    bool allCopies = false; // every copy changed
    // Only the titles' counters were written (bookings, retirements, recounts): no column of
    // a title order, so a title row keeps its place.
    bool titleCountersOnly = false;
};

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
    // The school record's name of a pupil group ("Klasse", "Lerngruppe", ...), as loaded by
    // LoadSchuldaten; the pupils page names its class filter with it.
    std::function<QString()> Gruppenbezeichnung;
    // Step "Ausleihdaten laden": the lending years and the lending days of the current year.
    std::function<void()> LoadAusleihdaten;
    // Step "Musterformulare erstellen": installs the templates into the forms folder.
    std::function<bool()> InstallFormTemplates;
    // The choice dialog "Schule auswählen": leaves the chosen school in DBServerLogin
    // (session kind and database name; an empty name when cancelled).
    std::function<bool(const QString &dataDir)> SelectDialog;
    // The backup and restore dialog, given the name of the school (the database is closed).
    std::function<void(const QString &dbName)> BackupDialog;
    // The data sheet of one copy (the catalogue's window).
    std::function<void(int copyId, bool editable)> ShowExemplardaten;
    // The closing-backup dialog for the data folder and the open school: true when the user
    // backed up or chose to go on.
    std::function<bool(const QString &dataDir, const QString &school)> ClosingBackupDialog;
    // Step "Datenbanktabellen öffnen": sets the filters the main window's pages show first on
    // the (closed) title and pupil tables, so that their keys are read once, with the filter,
    // and the first show of a page does not read them again. Empty: no filter.
    std::function<void(kx::db::FbTable &titel, kx::db::FbTable &benutzer)> PageFilters;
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
    // "Konto": the bookings of the year the main window's bookings page shows (a filter on the
    // year, oldest first), read as they are shown.
    kx::db::FbTable *tbKonto = nullptr;
    kx::db::FbTable *TBWork = nullptr;         // work table: its user sets the table name

    kx::db::FbQuery *Qy = nullptr;                  // the work query
    kx::db::FbQuery *QYPrint = nullptr;             // the report query
    kx::db::FbQuery *QYAuswahl = nullptr;           // selections of exports and account routines
    kx::db::FbQuery *QY_Bestelldaten = nullptr;     // order lines
    kx::db::FbQuery *QYLMPaketTiteldaten = nullptr; // titles of one package
    kx::db::FbQuery *QYKonto = nullptr;             // account bookings (a work query)

    // Item models for the grids: on the tables of the same name; dskonto on tbKonto.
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
    bool DBSelect();
    // Opens the school that DBServerLogin names (the choice dialog's result): closes the open
    // one, forgets the typed database password, opens the chosen one. False when the name is
    // empty (nothing happens then). The result of DBOpen shows in State().
    bool DBOpenChoice();
    // The backup and restore dialog (Hooks.BackupDialog) for the open school; the database is
    // closed first and stays closed.
    void DBBackup();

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

    // ---- repair and optimisation
    // aDataBase: the folder of the local school. Both close the open school first and leave it
    // closed; the caller opens it again. A connection that cannot be made is shown as
    // "Datenbankfehler: DBOP". A network school (DBServerLogin kind "R") is repaired and
    // optimised on the machine that serves it: both refuse it (refuseNetworkMaintenance) and
    // leave the open school as it is.
    // Repair: the files of a local school's folder and its subfolders are made writable again
    // (the owner's write permission; failures are ignored), then the repair and upgrade of
    // kx::db::SchemaManager::DBRepair, which shows each failed step.
    kx::db::MaintenanceResult DBRepair(const QString &aDataBase);
    // Optimisation (kx::db::SchemaManager::DBOptimize).
    kx::db::MaintenanceResult DBOptimize(const QString &aDataBase);

    // ---- session events
    void SessionStartup();
    void DataBaseAfterConnect();
    // The connection to the database server was lost: "Datenbankfehler: SRTO", the database
    // is closed.
    void SessionRemoteTimeout();
    // For the callers of the shared tables and queries: when the error says that the server
    // connection broke, runs SessionRemoteTimeout and returns true.
    bool HandleConnectionLoss(const kx::db::FbError &error);
    // After the connection broke: closes the school and opens the same one again with the same
    // login (the server was started again). False, with the opening's message shown, while it
    // cannot be opened yet; the school stays closed then.
    bool Reopen();

    // ---- state for the main window
    TQVDBOpenState State() const;

    // After a change made by SQL: reads again only the changed rows of the open shared tables
    // (tbBestand, tbTitel, tbBenutzer; kx::db::FbTable::refreshRows), so their grids follow;
    // a table whose every row changed is read again once. A failure is shown ("Datenfehler";
    // a lost server connection closes the school) and does not undo the change.
    void RefreshChangedRows(const TQVChangedRows &rows);

    // ---- copies, titles, need and pre-orders (dmcopies.cpp)
    //
    // The counters ANZ_Bestand (available and lent copies) and ANZ_Ausleihe (lent copies) of a
    // title are never adjusted by increments: every routine that moves copies in or out of
    // stock recounts the titles it touched from Bestand, in the same transaction as the change.
    // Statement errors of the reading routines reach the caller as kx::db::FbError.

    // Result codes of LMAusmustern.
    enum LMAusmusternResult
    {
        lmaRetired = 0,          // retired
        lmaNoSuchCopy = 1,       // no copy with that number
        lmaAlreadyRetired = 2,   // already retired, held by nobody
        lmaLent = 3,             // lent, and no replacement claim asked for: take it back first
        lmaRetiredWithClaim = 8, // already retired and still held by a pupil (replacement claim)
        lmaFailed = 9,           // the copy could not be changed
    };
    // Retires one available copy, or a lent one with Ersatzpflicht: status "A", the condition and
    // date given (an invalid date: today). With Ersatzpflicht the copy keeps its borrower and
    // lending date, which marks the replacement claim; without it both are cleared, and a lent
    // copy is refused (3): its lending is taken back at the return desk first. The lending log
    // is not written. The
    // change and the recount of the copy's title run in one transaction that locks the copy and
    // its title first; a conflict with another desk is run again (FbRunWithRetry). 9 when it
    // failed: nothing is changed then, and the reason was shown ("Datenfehler").
    int LMAusmustern(int ExemplarID, const QDate &aDatum, const QString &aZustand, bool Ersatzpflicht);
    // Retires the available copies of a title (aTitelID >= 0) and/or of a number range
    // (ALMNrVon >= 0; the upper bound is the larger of ALMNrVon and aLMNrBis) with today's date;
    // borrower and lending date are cleared. With neither a title nor a range (both -1) the
    // available copies of all titles are retired. Every title that lost copies is recounted in
    // the same transaction; tbBestand and tbTitel are read again. The number of copies retired,
    // or -1 after a failure (shown as "Datenfehler"; nothing is changed then).
    // The bulk routines take an optional progress (copyoperations.h): a stop between two blocks
    // keeps the copies changed so far, counts them in the result and sets *stopped.
    int LMTitelExemplareAusmustern(int aTitelID, const QString &aZustand, int ALMNrVon, int aLMNrBis,
                                   const TQVCopyProgress &progress = {}, bool *stopped = nullptr);
    // Deletes the copies of a title and/or number range (as above; both -1: of all titles) that
    // are not lent and that no pupil holds (retired copies with an open replacement claim stay).
    // Returns the number deleted, or -1 after a failure (shown; nothing is changed).
    int LMTitelExemplareDelete(int aTitelID, int ALMNrVon, int aLMNrBis, const TQVCopyProgress &progress = {},
                               bool *stopped = nullptr);
    // Deletes the retired copies of every title that no pupil holds. The number deleted, or -1
    // after a failure (shown; nothing is changed).
    int LMAusgemusterteExemplareDelete(const TQVCopyProgress &progress = {}, bool *stopped = nullptr);
    // Retires (condition "S", today) every available copy lent AMaxAusleihen times or more and
    // recounts all titles, in one transaction. AMaxAusleihen of 0 or less is the rule switched
    // off: nothing happens, 0. The number retired, or -1 after a failure (shown).
    int LMAusmusternNachMaxAusleihen(int AMaxAusleihen, const TQVCopyProgress &progress = {},
                                     bool *stopped = nullptr);
    // The number of copies of the title with that status.
    int GetTitelAnzahlLMExemplare(int aTitelID, const QString &aStatus);
    // Recounts one title's counters and reads tbTitel again. False after a failure (shown).
    bool LermittelBestandTitelNeuBerechnen(int aTitelID);
    // Recounts the counters of these titles on DataBase(), inside the caller's open transaction
    // when there is one; tbTitel is not read again. Errors reach the caller (kx::db::FbError).
    void RecountTitles(const QList<int> &titles);
    // Recounts the counters of all titles in one transaction. A read-only database shows that
    // nothing can be changed; with MitAbfrage the user is asked first and told afterwards.
    // True when the counters were recounted.
    bool LernmittelbestandGesamtNeuBerechnen(bool MitAbfrage);
    // The number of lent copies of the title.
    int GetTitelAusgeliehen(int aTitelID);
    // The need of the current row of tbTitel (aTitelID -1, the only value that asks): the
    // registered pupils of the package numbered like the title's first grade. Any other
    // aTitelID, no current title or no grade: 0.
    int GetTitelBedarf(int aTitelID);
    // The pupils registered for the package.
    int GetLMPaketBedarf(int aLMPaket);
    // The title's procurement kind ("A", "K", "Z"); empty when there is no such title.
    QString GetLMTitelBeschaffungsart(int aTitelID);
    // Whether the pupil pre-ordered the title for the school year, and how many pre-orders the
    // title has for it. School year 0 is the coming lending's (LMASchuljahr's first year).
    bool LMTitelIsVorbestellt(int aTID, int APID, int ASJ);
    int AnzLMTitelVorbestellungen(int aTID, int ASJ);
    // The school year a pre-order routine looks at: ASJ, or for 0 the number in the first four
    // characters of the lending parameters' school year (0 when they are not a number).
    static int VorbestellungSchuljahr(int ASJ);
    // Opens QYLMPaketTiteldaten on the titles of one package (it stays open for the caller);
    // true when it has rows, false when it has none or failed.
    bool SelectLMPaketTiteldaten(int aLMPaket);
    // The statement of QYLMPaketTiteldaten (parameter :LMPaket).
    static QStringList LMPaketTiteldatenSql();
    // "<alle>" followed by every title number, ascending.
    void SetTIDList(QStringList &AStrings);
    // The data sheet of one copy (Hooks.ShowExemplardaten, the catalogue's window).
    void ShowExemplardaten(int aLMID, bool aEditable);
    // The closing backup offered before the program ends and before bulk deletions. True at
    // once (no dialog) for a read-only database, when no school is open, when an administrator
    // password is set or when the data folder is missing; otherwise the closing-backup dialog
    // (Hooks.ClosingBackupDialog) decides: true when the user backed up or chose to go on,
    // false when the dialog was closed otherwise. Without that dialog: true. Callers go on only
    // on true.
    bool DBAutoBackup();

    // (end of copies and titles)

    // ---- pupils, fees, balances, bookings and the program-wide lists (dmaccounts.cpp)
    // The routines run on DataBase(); inside an open FbTransaction of that connection their
    // statements join it. Where nothing else is said, statement errors reach the caller as
    // kx::db::FbError. Bookings of kind "E" are income, "A" expense; "S" (cancelled) and any
    // other kind count for nothing. Amounts are exact (Money, NUMERIC(18,4)).

    // Pupil rows. Each is one statement.
    void BenutzerDatenDelete(int aBenutzerID);
    // Every copy the pupil holds gets the status, the condition and today as date of
    // retirement; the copies keep their borrower.
    void BenutzerAlleLMRueckgabe(int aBenutzerID, const QString &AStatus, const QString &AZustand);
    void BenutzerAusleihprotokollDelete(int aBenutzerID);
    // Deletes the pupil's bookings and stores the balance that remains, in one transaction that
    // locks the pupil's row first (a conflict with another desk is run again).
    void BenutzerBuchungenDelete(int aBenutzerID);
    // Copies assigned to the pupil: lent ones and retired ones with a replacement claim.
    int BenutzerAnzahlLeihExemplare(int aBenutzerID);
    // The pupil with the school's own pupil number (the lowest ID when several), or -1.
    int GetSIDFromSNR(const QString &aNr);
    // "Vorname Name", or "<unbekannter Benutzer>".
    QString GetBenutzerNameFromID(int aBenutzerID);
    // The pupil's class, empty when there is no such pupil or no class.
    QString GetKlasseSID(int ASID);

    // Fees, balances and the paid mark.
    // The fee the pupil pays: the package fee at the payment percentage when the pupil has a
    // package (Lernmittelpaket not 0), else LMA_Entgelt; 0 for a missing pupil.
    Money GetBenutzerEntgeltBetrag(int aBenutzerID);
    // Income less expense of the pupil's bookings dated on or after the start of the booking
    // period (LendingParams->LMABeginn; every dated booking when no start is set).
    Money GetBenutzerkontostand(int aBenutzerID);
    // Recomputes the pupil's paid mark from the stored fee, balance, payment percentage and
    // registration (PupilPaidMark) and stores it. False for a negative ID and for a missing
    // pupil; a failure shows "Fehler bei Aktualisierung der Schülerdaten" and gives false.
    bool BenutzerUpdateMarkBezahlt(int aBenutzerID);
    // Income less expense of the bookings up to and including the date, of one money account
    // (AKontoID >= 0) or of all. 0 for an invalid date.
    Money GetKontostand(const QDate &aDatum, int AKontoID);
    static Money GetKontostand(kx::db::FbConnection &db, const QDate &aDatum, int AKontoID);

    // Bookings. Both ask first ("Abbrechen" gives false); the booking and, when it is a
    // pupil's booking of the current booking period, the pupil's new balance are written in
    // one transaction that locks the pupil's row before the balance is summed (so two desks
    // changing the same pupil's bookings always leave the exact balance; a conflict is run
    // again). A failure shows "Datenfehler" naming the booking, and changes nothing. True
    // when the booking was deleted (cancelled: its kind set to "S").
    bool DeleteBuchung(int BuchungsID);
    bool StornoBuchung(int BuchungsID);
    // After a question: every pupil's balance 0, fee (LMA_Entgelt) and paid mark cleared.
    // True when done.
    bool SKontostandAlleNULL();
    // After a question: the recompute below with the strict payment check of the lending
    // parameters (LendingParams->KontoCheck); its end, a cancel or a failure is shown. True
    // when done.
    bool SKontostandAlleNeuberechnen();
    // Every pupil who has not left (class "<AB>"; no class counts as not left) gets the balance
    // of the booking period and, with kontoCheck, the paid mark; all pupils in one transaction,
    // whatever the pupil grid shows. The wait window names each pupil and shows the progress;
    // its "Abbrechen" rolls everything back. Nothing is asked or shown beyond the wait window.
    TQVKontostandResult KontostaendeNeuBerechnen(bool kontoCheck);

    // The program-wide lists (DBStatus); each filler sets its list and returns it. The years
    // with bookings have no list of their own: SetKontoJahre only returns them.
    QStringList SetKontoJahre();           // years with bookings, newest first
    QStringList SetAusleihJahre();         // years with lending-log rows, newest first
    QStringList SetAusleihtage(int AJahr); // "dd.mm." of that year's lending days, newest first
    QStringList SetKlassen();              // classes by grade and class, no empty ones, no "<AB>"
    QStringList SetBenutzerSchulformen();  // ascending, no empty ones
    QStringList SetBenutzerGruppen();      // Lerngruppe
    QStringList SetBenutzerReligionen();   // Religion
    QStringList SetBenutzerRelikurse();    // Religionsunterricht
    QStringList SetBenutzerStufen();       // grades above 0, ascending
    QStringList SetTitelSchulformen();     // the titles' school forms
    QStringList SetTitelStufen();          // the titles' Jahrgang_Von above 0, ascending

    // (end of pupils and accounts)

    // ---- exports of pupils, bookings and titles (dataexports.cpp)
    // The commands of the export menu: each asks for the file (the prompts' SaveFileName),
    // writes it and reports "... exportiert"; a failure is shown as an error and leaves an
    // existing file of that name as it was. Nothing happens without an open school.
    void DBExportSchuelerToXML();
    void DBExportSchuelerToDBF();
    void DBExportSchuelerToXLS();
    void DBExportBuchungenToXLS();
    void DBExportTitelToXLS();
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
    // How the opening creates the database of a new local school: it is made complete by
    // CreateSchoolDatabase (firebird/schoolcreate.h) and handed over with the forced writes given
    // here (tests switch them off for speed).
    kx::db::FbCreateOptions NewDatabaseOptions;

    // Asks the opening that runs now to write the local school's database file anew once the
    // school is open: a backup restored into a new file that replaces the old one in one step,
    // so that nothing of changed or deleted data stays in the file's free space. finish runs
    // on the new file before it replaces the old one. Done only while no other workstation has
    // the school open (meanwhile they are refused); otherwise nothing changes and the caller
    // asks again at a later opening. The school is open again afterwards.
    void RequestFileRewrite(std::function<void(kx::db::FbConnection &db)> finish);

signals:
    // A school database was opened or closed.
    void DBStateChanged();

private:
    void waitText(const QString &text);
    void stopEngine();
    // Tells the office when the open local school is written without its page journal.
    void showCrashProtectionGap();
    void bindComponents();
    bool attachDatabase();
    bool attachForMaintenance(const QString &aDataBase, bool clearReadOnly, kx::db::MaintenanceResult &result);
    // Step 4 for a local school: false (and "Datenbankfehler: DBOP") for a name no school
    // list shows, or for a school the opening would create under a name the creation rules
    // refuse.
    bool acceptSchoolName(const QString &name, const QString &dir);
    // Creates the missing school (folder and database, or the database in an existing folder)
    // through a staging folder. Throws kx::db::FbError with the reason.
    void createSchool(const QString &dir);
    // The rewrite asked for by RequestFileRewrite; true when the school was closed for it
    // (the caller opens it again).
    bool rewriteFile(const std::function<void(kx::db::FbConnection &db)> &finish);
    void failOpen();
    // known: whether the upgrade is needed, when the caller read it already
    bool versionStep(std::optional<bool> known = std::nullopt);
    void reportStep(const QString &code, const QString &text, const QString &kind = QStringLiteral("E"));
    // A network school is repaired and optimised on the machine that serves it: the step fails
    // with the message that says so, headed by the work refused ("Datenbank reparieren"); it is no
    // error of the database.
    void refuseNetworkMaintenance(const QString &step, const QString &heading, kx::db::MaintenanceResult &result);
    // A school whose file the engine found damaged while it was opened (table: the table being
    // read, empty when unknown): the message naming the cause, the last backup and what it
    // loses; on the user's choice the backup is restored (the damaged file kept aside) and the
    // school opened from it. True when it is open then.
    bool openDamaged(const kx::db::FbError &error, const QString &table);
    // The repair's and the optimisation's refusal of a damaged school, pointing to its backup.
    void refuseDamagedMaintenance(const QString &aDataBase, const QString &heading,
                                  const kx::db::MaintenanceResult &result);
    void updateStatus();

    std::unique_ptr<kx::db::FbConnection> m_db;
    QString m_dbFilter;
    QString m_lastRestoreFolder;
    bool m_rewriteRequested = false;
    bool m_reopeningAfterRewrite = false;
    // the damage that ended the connect of the opening, for DBOpen to answer
    std::optional<kx::db::FbError> m_connectDamage;
    bool m_restoringDamaged = false; // the opening from a restored backup: offered no second time
    std::function<void(kx::db::FbConnection &db)> m_rewriteFinish;
};

// The one data module (null before the start-up creates it and after the end).
extern TdmData *dmData;
