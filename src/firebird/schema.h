#pragma once
// The school database's layout on a connection: creating what is missing, the layout
// version, the upgrade (R0-R6), the repair, the optimisation and the copy counter.
//
//     SchemaManager schema(conn);
//     schema.createMissing();               // throws FbError; the opening reports it as TBCR
//     if (schema.upgradeNeeded()) {         // the opening reports a failure here as FVS
//         MaintenanceResult r = schema.DBRepair();
//         schema.DBOptimize();
//     }
//
// The creation script is ":/sql/schema.sql", the upgrade scripts ":/sql/upgrade_r*.sql".
// Every object is probed in the system tables before it is created or changed (Firebird 3
// has no IF [NOT] EXISTS), and every DDL statement is committed on its own.
//
// Messages: the operations show nothing themselves. What the user must see (task messages
// "Datenbankfehler: R0" ... with kind "W", the sounds) is kept as notices in the order it
// happened; the caller shows them (notices(), takeNotices()).

#include "firebird/fbservices.h"

#include <QtCore/QList>
#include <QtCore/QString>
#include <QtCore/QStringList>

namespace kx::db {

class FbConnection;

namespace detail {
struct ScriptStatement;
struct SchemaCatalog;
} // namespace detail

struct SchemaVersion
{
    int major = 0;
    int minor = 0;
};

// The version test: a major version below 1 or a minor version below 24 (each tested on
// its own, so 2.0 is outdated too) means the layout must be upgraded.
bool IsOutdatedVersion(const SchemaVersion &version);

struct MaintenanceFailure
{
    QString step;    // "R0" ... "R6", "DBO 1", "Prüfung", "Indexneuaufbau", "Zähler"
    QString message; // the engine's message
};

struct MaintenanceResult
{
    // Other workstations were connected: nothing was done.
    bool refusedInUse = false;
    int otherAttachments = 0;
    QList<MaintenanceFailure> failures;
    // The engine found the file damaged (its validation reported errors, or a step ended in its
    // consistency check): nothing was removed, the caller points to the school's backup.
    bool damaged = false;
    QStringList damagedTables; // the tables the validation named ("BENUTZER")

    bool ok() const { return !refusedInUse && failures.isEmpty(); }
    QStringList failedSteps() const;
    // The closing message for the user: empty when everything succeeded; else it names
    // the failed steps (or tells that other workstations must close the database first).
    QString finalMessage() const;
};

// Something an operation has for the user, in the order it happened: a task message (heading,
// rich text, kind "W" or "E"), or with an empty heading a sound alone ("signal"; an empty
// sound is the system's default beep).
struct MaintenanceNotice
{
    QString heading;
    QString text;
    QString kind;
    QString sound;

    bool isMessage() const { return !heading.isEmpty(); }
};

// What the creation script would make on a database (SchemaManager::missingObjects).
struct SchemaGaps
{
    QStringList tables;   // missingTables()
    QStringList indexes;  // missingIndexes()
    QStringList triggers; // missingTriggers()
    // kx::schema::AddedTableNames() that the database lacks
    QStringList addedTables;
};

class SchemaManager
{
public:
    // services: how to reach the service manager for validation and sweep; the default is
    // the embedded one of this process (local school). A network school passes the
    // server's login.
    explicit SchemaManager(FbConnection &connection, FbServiceLogin services = FbServiceLogin());

    // The twelve tables of the schema that the database lacks, in the order the opening
    // probes them.
    QStringList missingTables();
    // The indexes of the creation script that tables of the database lack (an index added to the
    // layout later reaches existing schools through createMissing at their opening).
    QStringList missingIndexes();
    // The triggers of the creation script that are missing or switched off (the kept balance
    // sums: kx::schema::KeptBalanceTrigger).
    QStringList missingTriggers();
    // The three above from one read of the system tables.
    SchemaGaps missingObjects();

    // Runs the creation script, creating only what is missing: collations, tables, their
    // version stamps (only for tables created now), descriptions, indexes and triggers. With a
    // table list, only the objects of those tables (program or physical names) are made.
    // Tables outside the program's table list (derived ones, such as the kept balance sums)
    // and triggers are made only while no other workstation is attached; a trigger is made
    // (or switched on again) together with the filling statements before it in the script, in
    // one transaction.
    // Returns the objects created ("TABLE LIEFERANTEN", "INDEX IX_LIEFERANTEN_ORT",
    // "TRIGGER KONTO_SALDO", ...).
    // Throws FbError at the first failing statement; objects created before it stay.
    QStringList createMissing(const QStringList &tables = QStringList());

    // The stored layout version of a table (0.0 when the table or its stamp is missing).
    SchemaVersion tableVersion(const QString &table);
    void setTableVersion(const QString &table, const SchemaVersion &version);
    // The version test on the pupil table.
    bool upgradeNeeded();

    // User attachments to the database other than this connection.
    int otherAttachments();

    // The upgrade: R0, R1, R3, R5 and R6 in this order, then the stamp R2 only when all
    // of them succeeded. Refused (with a message) while other workstations are connected.
    // A failing script is reported under its code and the next one runs.
    MaintenanceResult upgrade();

    // Repair: refused while others are connected; otherwise validation through the
    // service manager, rebuild of every index that backs no constraint and switching on of
    // every index that is switched off, then the upgrade. A failing step is shown as
    // "Datenbankfehler: <step>" (kind "W"); an index that stays switched off fails the step
    // "Indexneuaufbau". Ends with the sound "signal". The caller shows finalMessage() when
    // !ok().
    MaintenanceResult DBRepair();
    // The repair's check: the validation of every table and index through the service manager,
    // alongside this connection; the lines of its report that tell of damage (empty when it
    // found none). Throws FbError when the validation cannot run.
    QStringList check();

    // Optimisation: sweep plus new index statistics. A failure is reported as
    // "Datenbankfehler: DBO 1" (kind "W").
    MaintenanceResult DBOptimize();

    // The copy counter: the last automatic number of a table's ID (the next row gets
    // value + 1). Only the identity's sequence changes, so it works while others are
    // connected. A failure shows "Datenbankfehler Zähler" / "Zählerstand konnte nicht
    // verändert werden" (kind "E") and returns false.
    bool QVDBIsamSetAutoIncValue(const QString &table, qint64 newAutoIncValue);
    // The last automatic number given for the table's ID.
    qint64 autoIncValue(const QString &table);

    // What the operations so far have for the user, oldest first; takeNotices() empties the list.
    const QList<MaintenanceNotice> &notices() const { return m_notices; }
    QList<MaintenanceNotice> takeNotices();

private:
    detail::SchemaCatalog loadCatalog();
    bool runScript(const QString &code, const QList<detail::ScriptStatement> &statements, bool oneTransaction,
                   MaintenanceResult &result);
    bool runGuardedDdl(const detail::ScriptStatement &st);
    bool runGuardedDml(const detail::ScriptStatement &st);
    bool refuseWhenInUse(MaintenanceResult &result);
    void runUpgradeSteps(MaintenanceResult &result);
    void report(const QString &heading, const QString &text, const QString &kind);
    void sound(const QString &name);

    FbConnection &m_conn;
    FbServiceLogin m_services;
    QList<MaintenanceNotice> m_notices;
};

} // namespace kx::db
