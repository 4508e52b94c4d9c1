/*
 * Creates and maintains the database structure from embedded SQL scripts. Each script statement is
 * classified once by regular expressions into a kind, with the table and object it touches, and
 * parsed scripts are cached per resource. createMissing checks the schema script against one
 * catalog snapshot and runs only what is absent. The upgrade steps run each statement behind a
 * guard that probes the catalog first, so a script can run again on a half-done database. Upgrade
 * and repair refuse to start while other attachments exist, and every outcome is gathered in a
 * MaintenanceResult and a list of notices for the caller to take.
 */
#include "firebird/schema.h"

#include "firebird/fbconnection.h"
#include "firebird/fberror.h"
#include "firebird/fbquery.h"
#include "firebird/fbrecovery.h"
#include "firebird/fbtransaction.h"
#include "firebird/schemadefs.h"
#include "firebird/sqltext.h"
#include "resources/resources.h"

#include <QtCore/QRegularExpression>
#include <QtCore/QSet>

#include <optional>
#include <utility>

namespace kx::db {

namespace {

// The version table's physical name, compared against the table each statement names.
const QString kVersionTable = QString::fromLatin1(kx::schema::VersionTable);

// Puts a name in the form the catalog compares: trimmed, passed through AsciiIdentifier and
// upper-cased. This lets script names and catalog names meet.
QString physical(const QString &name)
{
    return AsciiIdentifier(name.trimmed()).toUpper();
}

// The count picks the wording: 1 takes the singular form, any other count the plural.
QString inUseText(int others)
{
    // A local school is open in one program at a time: the others are connections of this one.
    return QStringLiteral("Die Datenbank ist in diesem Programm noch anderweitig geöffnet (%1 %2).<br><br>"
                          "Das Datenbankupdate und die Reparatur sind nur möglich, wenn sonst nichts mit ihr "
                          "arbeitet. Bitte schließen Sie alle anderen Fenster, die mit der Schule arbeiten, und "
                          "wiederholen Sie den Vorgang.")
        .arg(others)
        .arg(others == 1 ? QStringLiteral("weitere Verbindung") : QStringLiteral("weitere Verbindungen"));
}

} // namespace

// One statement of a schema or upgrade script, with what its guard must probe.
struct detail::ScriptStatement
{
    enum Kind
    {
        Collation,        // CREATE COLLATION <object>
        DefaultCollation, // ALTER CHARACTER SET UTF8 SET DEFAULT COLLATION <object>
        CreateTable,      // CREATE TABLE <table>
        Comment,          // COMMENT ON TABLE <table>
        VersionRow,       // UPDATE OR INSERT INTO KX_VERSION ... VALUES ('<table>', ...)
        CreateIndex,      // CREATE ... INDEX <object> ON <table>
        AddColumn,        // ALTER TABLE <table> ADD <object> <type>
        WidenColumn,      // ALTER TABLE <table> ALTER COLUMN <object> TYPE VARCHAR(<length>)
        AddPrimaryKey,    // ALTER TABLE <table> ADD CONSTRAINT <object> PRIMARY KEY (<column>)
        CreateTrigger,    // CREATE [OR ALTER] TRIGGER <object> FOR <table>
        Dml,              // INSERT / UPDATE / DELETE on <table>
    };
    // The kind, together with which of table, object, column and length are filled, decides what
    // the guards probe.
    Kind kind = Dml;
    QString sql;
    QString table;  // physical name of the table the statement is about
    QString object; // collation, index, column or constraint
    QString column; // primary-key column
    // The target VARCHAR length of a WidenColumn statement, and 0 for every other kind.
    int length = 0;
};

// One snapshot taken by loadCatalog. createMissing adds each object it creates, so later
// statements of the same run see it without another query.
struct detail::SchemaCatalog
{
    QSet<QString> tables;
    // Tables whose description is set, so a COMMENT statement runs at most once per table.
    QSet<QString> described;
    QSet<QString> indexes;
    QSet<QString> collations;
    QSet<QString> activeTriggers; // an inactive trigger counts as missing
    // The UTF8 character set's default collation, empty until loaded or when none is set.
    QString defaultCollation;
};

namespace {

using Statement = detail::ScriptStatement;

// Matches the collapsed text against one pattern per kind in a fixed order and stores the captured
// names in physical form, keeping the original text for execution. The order matters. The version
// row is tried before general DML because it is itself an UPDATE OR INSERT. The primary-key
// pattern is tried before the ADD pattern, which also skips ADD CONSTRAINT so other constraints
// fall through and throw. Text no pattern matches throws, so an unknown statement fails at load
// rather than running unguarded.
Statement classify(const QString &sql)
{
    // simplified collapses line breaks and runs of spaces into single spaces, which the patterns'
    // single spaces rely on.
    const QString s = sql.simplified();
    const auto opt = QRegularExpression::CaseInsensitiveOption;
    static const QRegularExpression reCollation(QStringLiteral("^CREATE COLLATION (\\w+)\\b"), opt);
    static const QRegularExpression reDefault(
        QStringLiteral("^ALTER CHARACTER SET \\w+ SET DEFAULT COLLATION (\\w+)$"), opt);
    static const QRegularExpression reTable(QStringLiteral("^CREATE TABLE (\\w+)\\b"), opt);
    static const QRegularExpression reComment(QStringLiteral("^COMMENT ON TABLE (\\w+)\\b"), opt);
    static const QRegularExpression reVersion(
        QStringLiteral("^UPDATE OR INSERT INTO KX_VERSION\\b.*\\bVALUES ?\\( ?'(\\w+)'"), opt);
    static const QRegularExpression reIndex(
        QStringLiteral(
            "^CREATE (?:UNIQUE )?(?:(?:ASC|ASCENDING|DESC|DESCENDING) )?INDEX (\\w+) ON (\\w+)\\b"),
        opt);
    static const QRegularExpression rePk(
        QStringLiteral("^ALTER TABLE (\\w+) ADD CONSTRAINT (\\w+) PRIMARY KEY ?\\( ?(\\w+) ?\\)$"), opt);
    static const QRegularExpression reWiden(
        QStringLiteral("^ALTER TABLE (\\w+) ALTER COLUMN (\\w+) TYPE VARCHAR ?\\( ?(\\d+) ?\\)$"), opt);
    static const QRegularExpression reAdd(QStringLiteral("^ALTER TABLE (\\w+) ADD (\\w+) \\w"), opt);
    static const QRegularExpression reTrigger(QStringLiteral("^CREATE (?:OR ALTER )?TRIGGER (\\w+) FOR (\\w+)\\b"),
                                              opt);
    static const QRegularExpression reDml(
        QStringLiteral("^(?:UPDATE OR INSERT INTO|INSERT INTO|UPDATE|DELETE FROM) (\\w+)\\b"), opt);

    Statement st;
    st.sql = sql;
    QRegularExpressionMatch m;
    if ((m = reCollation.match(s)).hasMatch()) {
        st.kind = Statement::Collation;
        st.object = physical(m.captured(1));
    } else if ((m = reDefault.match(s)).hasMatch()) {
        st.kind = Statement::DefaultCollation;
        st.object = physical(m.captured(1));
    } else if ((m = reTable.match(s)).hasMatch()) {
        st.kind = Statement::CreateTable;
        st.table = physical(m.captured(1));
    } else if ((m = reComment.match(s)).hasMatch()) {
        st.kind = Statement::Comment;
        st.table = physical(m.captured(1));
    } else if ((m = reVersion.match(s)).hasMatch()) {
        st.kind = Statement::VersionRow;
        st.table = physical(m.captured(1));
    } else if ((m = reIndex.match(s)).hasMatch()) {
        st.kind = Statement::CreateIndex;
        st.object = physical(m.captured(1));
        st.table = physical(m.captured(2));
    } else if ((m = rePk.match(s)).hasMatch()) {
        st.kind = Statement::AddPrimaryKey;
        st.table = physical(m.captured(1));
        st.object = physical(m.captured(2));
        st.column = physical(m.captured(3));
    } else if ((m = reWiden.match(s)).hasMatch()) {
        st.kind = Statement::WidenColumn;
        st.table = physical(m.captured(1));
        st.object = physical(m.captured(2));
        st.length = m.captured(3).toInt();
    } else if ((m = reAdd.match(s)).hasMatch() &&
               m.captured(2).compare(QLatin1String("CONSTRAINT"), Qt::CaseInsensitive) != 0) {
        st.kind = Statement::AddColumn;
        st.table = physical(m.captured(1));
        st.object = physical(m.captured(2));
    } else if ((m = reTrigger.match(s)).hasMatch()) {
        st.kind = Statement::CreateTrigger;
        st.object = physical(m.captured(1));
        st.table = physical(m.captured(2));
    } else if ((m = reDml.match(s)).hasMatch()) {
        st.kind = Statement::Dml;
        st.table = physical(m.captured(1));
    } else {
        // a statement the guards do not know: a fault in the embedded scripts
        throw FbError(FbErrorKind::SqlError,
                      QStringLiteral("Unbekannte Anweisung im Datenbankskript: %1").arg(s.left(80)));
    }
    return st;
}

// An absent or empty resource throws, instead of becoming an empty script that would do nothing
// without a word.
QList<Statement> loadScript(const QString &resource)
{
    const QByteArray bytes = ReadResource(resource);
    if (bytes.isEmpty())
        throw FbError(FbErrorKind::Other, QStringLiteral("Datenbankskript fehlt: %1").arg(resource));
    QList<Statement> list;
    for (const QString &sql : SplitSqlScript(QString::fromUtf8(bytes)))
        list << classify(sql);
    return list;
}

// Parses each resource once per process and keeps the result in a function-level cache. A parse
// error throws before the insert, so nothing is cached and the next call tries again.
const QList<Statement> &script(const QString &resource)
{
    static QHash<QString, QList<Statement>> cache;
    auto it = cache.find(resource);
    if (it == cache.end())
        it = cache.insert(resource, loadScript(resource));
    return it.value();
}

const QList<Statement> &schemaScript()
{
    return script(QStringLiteral(":/sql/schema.sql"));
}

// R5: the index of the settings table first, then every other index of the schema.
QList<Statement> indexScript()
{
    // Each group keeps the order the statements have in the schema script.
    QList<Statement> first, rest;
    for (const Statement &st : schemaScript()) {
        if (st.kind != Statement::CreateIndex)
            continue;
        (st.table == QLatin1String("EINSTELLUNGEN") ? first : rest) << st;
    }
    return first + rest;
}

// The schema statements have to commit on their own. Because every statement joins an open
// transaction of its connection, an open one is refused with an error instead.
void requireNoTransaction(FbConnection &conn)
{
    if (conn.currentTransaction())
        throw FbError(
            FbErrorKind::Other,
            QStringLiteral("Änderungen am Datenbankaufbau laufen nicht in einer offenen Transaktion."));
}

// What columnInfo reads for one column. All defaults mean the column does not exist.
struct ColumnInfo
{
    bool exists = false;
    bool text = false;
    int length = 0;
    bool notNull = false;
};

} // namespace

// ---------------------------------------------------------------------------------------

bool IsOutdatedVersion(const SchemaVersion &version)
{
    return version.major < kx::schema::ExpectedMajor || version.minor < kx::schema::ExpectedMinor;
}

// Names each failing step once, in the order it first failed, since one step may add several
// failures.
QStringList MaintenanceResult::failedSteps() const
{
    QStringList steps;
    for (const MaintenanceFailure &f : failures) {
        if (!steps.contains(f.step))
            steps << f.step;
    }
    return steps;
}

// The in-use refusal comes before any failures. No refusal and no failure gives an empty string,
// which means success.
QString MaintenanceResult::finalMessage() const
{
    if (refusedInUse)
        return inUseText(otherAttachments);
    if (failures.isEmpty())
        return QString();
    return QStringLiteral("Die Datenbankwartung konnte nicht vollständig ausgeführt werden.<br><br>"
                          "<b>Fehlgeschlagene Schritte:</b> %1")
        .arg(failedSteps().join(QStringLiteral(", ")));
}

SchemaManager::SchemaManager(FbConnection &connection, FbServiceLogin services)
    : m_conn(connection), m_services(std::move(services))
{
}

// A notice is either a message (heading, text, kind) or a sound name. The caller gets them in
// order from takeNotices.
void SchemaManager::report(const QString &heading, const QString &text, const QString &kind)
{
    m_notices << MaintenanceNotice{heading, text, kind, QString()};
}

void SchemaManager::sound(const QString &name)
{
    m_notices << MaintenanceNotice{QString(), QString(), QString(), name};
}

// Hands over the collected notices and leaves the list empty, so each notice is delivered once.
QList<MaintenanceNotice> SchemaManager::takeNotices()
{
    return std::exchange(m_notices, {});
}

// Reads every catalog kind in one UNION ALL query, tagged by a letter in the first column. The
// third column is 1 only for a table with a description. Only user relations and active user
// triggers are read, while indexes and collations include system ones. The last branch gives the
// UTF8 default collation and lands in the final else. TRIM strips the CHAR padding, so names
// compare with physical().
detail::SchemaCatalog SchemaManager::loadCatalog()
{
    FbQuery q(m_conn);
    q.setSql(QStringList{
        QStringLiteral(
            "SELECT 'T' AS K, TRIM(RDB$RELATION_NAME) AS N, IIF(RDB$DESCRIPTION IS NULL, 0, 1) AS D"),
        QStringLiteral("  FROM RDB$RELATIONS WHERE COALESCE(RDB$SYSTEM_FLAG, 0) = 0"),
        QStringLiteral("UNION ALL SELECT 'I', TRIM(RDB$INDEX_NAME), 0 FROM RDB$INDICES"),
        QStringLiteral("UNION ALL SELECT 'C', TRIM(RDB$COLLATION_NAME), 0 FROM RDB$COLLATIONS"),
        QStringLiteral("UNION ALL SELECT 'R', TRIM(RDB$TRIGGER_NAME), 0 FROM RDB$TRIGGERS"),
        QStringLiteral("  WHERE COALESCE(RDB$SYSTEM_FLAG, 0) = 0 AND COALESCE(RDB$TRIGGER_INACTIVE, 0) = 0"),
        QStringLiteral("UNION ALL SELECT 'D', TRIM(RDB$DEFAULT_COLLATE_NAME), 0 FROM RDB$CHARACTER_SETS"),
        QStringLiteral("  WHERE RDB$CHARACTER_SET_NAME = 'UTF8'"),
    });
    q.open();
    detail::SchemaCatalog c;
    for (; !q.eof(); q.next()) {
        const QString kind = q.field(0).asString();
        const QString name = q.field(1).asString();
        if (kind == QLatin1String("T")) {
            c.tables.insert(name);
            if (q.field(2).asInt() != 0)
                c.described.insert(name);
        } else if (kind == QLatin1String("I")) {
            c.indexes.insert(name);
        } else if (kind == QLatin1String("C")) {
            c.collations.insert(name);
        } else if (kind == QLatin1String("R")) {
            c.activeTriggers.insert(name);
        } else {
            c.defaultCollation = name;
        }
    }
    return c;
}

namespace {

// Reports the program's core table names as given, not in physical form.
QStringList missingTablesIn(const detail::SchemaCatalog &c)
{
    QStringList missing;
    for (const QString &name : kx::schema::CoreTableNames()) {
        if (!c.tables.contains(physical(name)))
            missing << name;
    }
    return missing;
}

// Only an index whose table exists counts as missing. An index of an absent table belongs to that
// table's gap.
QStringList missingIndexesIn(const detail::SchemaCatalog &c)
{
    QStringList missing;
    for (const Statement &st : schemaScript()) {
        if (st.kind == Statement::CreateIndex && c.tables.contains(st.table) && !c.indexes.contains(st.object))
            missing << st.object;
    }
    return missing;
}

// A trigger that exists but is inactive is reported, since the snapshot holds only active ones.
QStringList missingTriggersIn(const detail::SchemaCatalog &c)
{
    QStringList missing;
    for (const Statement &st : schemaScript()) {
        if (st.kind == Statement::CreateTrigger && !c.activeTriggers.contains(st.object))
            missing << st.object;
    }
    return missing;
}

} // namespace

// Each of these calls takes its own catalog snapshot.
QStringList SchemaManager::missingTables()
{
    return missingTablesIn(loadCatalog());
}

QStringList SchemaManager::missingIndexes()
{
    return missingIndexesIn(loadCatalog());
}

QStringList SchemaManager::missingTriggers()
{
    return missingTriggersIn(loadCatalog());
}

// One snapshot serves all the lists, so they agree with each other. Added tables are kept apart
// from core tables.
SchemaGaps SchemaManager::missingObjects()
{
    const detail::SchemaCatalog c = loadCatalog();
    SchemaGaps gaps{missingTablesIn(c), missingIndexesIn(c), missingTriggersIn(c), {}};
    for (const QString &name : kx::schema::AddedTableNames()) {
        if (!c.tables.contains(physical(name)))
            gaps.addedTables << name;
    }
    return gaps;
}

namespace {

// A table of the script that is not one of the program's tables (nor the version table): it
// holds what is derived from them, kept up to date by a trigger.
bool isDerivedTable(const QString &table)
{
    // A statement with no table is never derived.
    return !table.isEmpty() && table != kVersionTable && !kx::schema::FindTable(table);
}

} // namespace

// Walks the schema script in order and runs each statement whose object the snapshot lacks. Each
// object made is noted in the snapshot and in the returned list. Version rows and comments run
// without being listed. A non-empty list of tables limits the run to those tables. Statements with
// no table, or on the version table, run in any case.
QStringList SchemaManager::createMissing(const QStringList &tables)
{
    requireNoTransaction(m_conn);
    QSet<QString> only;
    for (const QString &t : tables) {
        const kx::schema::TableDef *def = kx::schema::FindTable(t);
        // A known table maps to its definition's physical name, any other to physical().
        only.insert(def ? def->physicalName : physical(t));
    }

    detail::SchemaCatalog c = loadCatalog();
    QSet<QString> createdNow;
    QStringList done;
    // Derived tables and triggers are made only while no other workstation has the school open:
    // a statement another attachment prepared before a trigger is created does not fire it.
    std::optional<bool> alone;
    // Asks for the attachment count once and remembers the answer. A trigger rolled back because
    // someone joined sets it false for the rest of the run.
    auto aloneNow = [&] {
        if (!alone)
            alone = otherAttachments() == 0;
        return *alone;
    };
    // the statements that fill a trigger's table run with the trigger, in its transaction
    QList<const Statement *> filling;
    for (const Statement &st : schemaScript()) {
        if (st.kind == Statement::Dml) {
            filling << &st;
            continue;
        }
        // Taken before the table filter, so DML skipped along with a filtered-out trigger does not
        // carry over to the next statement.
        const QList<const Statement *> fillFirst = std::exchange(filling, {});
        if (!only.isEmpty() && !st.table.isEmpty() && st.table != kVersionTable && !only.contains(st.table))
            continue;
        // DML may only come before a trigger. Any other statement after DML stops the run.
        if (st.kind != Statement::CreateTrigger && !fillFirst.isEmpty())
            throw FbError(FbErrorKind::SqlError, QStringLiteral("Unerwartete Anweisung im Tabellenskript: %1")
                                                     .arg(fillFirst.first()->sql.left(80)));
        // A derived table that does not exist yet, and its indexes, are made only while alone.
        // Otherwise they are skipped and come in a later run together with their trigger.
        if ((st.kind == Statement::CreateTable || st.kind == Statement::CreateIndex) && isDerivedTable(st.table) &&
            !c.tables.contains(st.table) && !aloneNow())
            continue;
        switch (st.kind) {
        case Statement::Collation:
            if (c.collations.contains(st.object))
                continue;
            m_conn.execute(st.sql);
            c.collations.insert(st.object);
            done << QStringLiteral("COLLATION ") + st.object;
            break;
        case Statement::DefaultCollation:
            if (c.defaultCollation == st.object)
                continue;
            m_conn.execute(st.sql);
            c.defaultCollation = st.object;
            done << QStringLiteral("DEFAULT COLLATION ") + st.object;
            break;
        case Statement::CreateTable:
            if (c.tables.contains(st.table))
                continue;
            m_conn.execute(st.sql);
            c.tables.insert(st.table);
            createdNow.insert(st.table);
            done << QStringLiteral("TABLE ") + st.table;
            break;
        case Statement::VersionRow:
            // the creation stamp belongs to a table created now; an existing table keeps
            // its own stamp (an outdated one must still be upgraded)
            if (!createdNow.contains(st.table))
                continue;
            m_conn.execute(st.sql);
            break;
        case Statement::Comment:
            // Adds a description only to an existing table, and only once.
            if (!c.tables.contains(st.table) || c.described.contains(st.table))
                continue;
            m_conn.execute(st.sql);
            c.described.insert(st.table);
            break;
        // An index is created only when its table exists, whether made in this run or found in the
        // snapshot.
        case Statement::CreateIndex:
            if (c.indexes.contains(st.object) || !c.tables.contains(st.table))
                continue;
            m_conn.execute(st.sql);
            c.indexes.insert(st.object);
            done << QStringLiteral("INDEX ") + st.object;
            break;
        case Statement::CreateTrigger: {
            if (c.activeTriggers.contains(st.object) || !c.tables.contains(st.table))
                continue;
            // Every table the filling statements write to must already exist, or the trigger waits
            // for a later run.
            bool tablesThere = true;
            for (const Statement *fill : fillFirst)
                tablesThere = tablesThere && c.tables.contains(fill->table);
            if (!tablesThere || !aloneNow())
                continue;
            // What the trigger keeps is filled from scratch and the trigger made in one
            // transaction: a crash in between leaves no trigger, and the next run fills again.
            // A snapshot, so the filling sums exactly the rows it sees.
            FbTransaction tx(m_conn, FbIsolation::Concurrency);
            for (const Statement *fill : fillFirst)
                m_conn.execute(fill->sql);
            m_conn.execute(st.sql);
            // someone who came in meanwhile may have prepared a statement without the trigger
            if (otherAttachments() != 0) {
                // The rollback undoes both the filling and the trigger. alone stays false, so no
                // later trigger or missing derived table is tried in this run.
                tx.rollback();
                alone = false;
                continue;
            }
            tx.commit();
            c.activeTriggers.insert(st.object);
            done << QStringLiteral("TRIGGER ") + st.object;
            break;
        }
        // Upgrade-only kinds have no place in the schema script and stop the run.
        default:
            throw FbError(FbErrorKind::SqlError,
                          QStringLiteral("Unerwartete Anweisung im Tabellenskript: %1").arg(st.sql.left(80)));
        }
    }
    return done;
}

// --- version ---------------------------------------------------------------------------

SchemaVersion SchemaManager::tableVersion(const QString &table)
{
    // A missing version table or a missing row gives a default-constructed version.
    SchemaVersion v;
    if (!m_conn.tableExists(kVersionTable))
        return v;
    const kx::schema::TableDef *def = kx::schema::FindTable(table);
    FbQuery q(m_conn, QStringLiteral("SELECT MAJOR, MINOR FROM KX_VERSION WHERE TABELLE = :t"));
    q.setParam(QStringLiteral("t"), def ? def->physicalName : physical(table));
    q.open();
    if (!q.eof()) {
        v.major = q.field(0).asInt();
        v.minor = q.field(1).asInt();
    }
    return v;
}

void SchemaManager::setTableVersion(const QString &table, const SchemaVersion &version)
{
    // Makes sure the version table exists first. Because createMissing refuses to run inside a
    // transaction, this method does too.
    createMissing({kVersionTable});
    const kx::schema::TableDef *def = kx::schema::FindTable(table);
    m_conn.execute(QStringLiteral("UPDATE OR INSERT INTO KX_VERSION (TABELLE, MAJOR, MINOR) "
                                  "VALUES (:t, :ma, :mi) MATCHING (TABELLE)"),
                   {{QStringLiteral("t"), def ? def->physicalName : physical(table)},
                    {QStringLiteral("ma"), version.major},
                    {QStringLiteral("mi"), version.minor}});
}

bool SchemaManager::upgradeNeeded()
{
    // The version of the Benutzer table stands for the whole database.
    return IsOutdatedVersion(tableVersion(QStringLiteral("Benutzer")));
}

int SchemaManager::otherAttachments()
{
    // The count includes this connection, so one is taken off, and the result never goes below 0.
    return std::max(0, m_conn.attachmentCount() - 1);
}

bool SchemaManager::refuseWhenInUse(MaintenanceResult &result)
{
    // Any other attachment sets the refusal, the count and a warning notice, and returns true.
    const int others = otherAttachments();
    if (others == 0)
        return false;
    result.refusedInUse = true;
    result.otherAttachments = others;
    report(QStringLiteral("Datenbank wird noch benutzt"), inUseText(others), QStringLiteral("W"));
    return true;
}

// --- guarded statements of the upgrade -------------------------------------------------

namespace {

// The column's own null flag wins over its domain's, and both absent count as nullable. A null
// character length reads as 0.
ColumnInfo columnInfo(FbConnection &conn, const QString &table, const QString &column)
{
    FbQuery q(conn);
    q.setSql(QStringList{
        QStringLiteral("SELECT F.RDB$FIELD_TYPE, F.RDB$CHARACTER_LENGTH,"),
        QStringLiteral("       COALESCE(RF.RDB$NULL_FLAG, F.RDB$NULL_FLAG, 0)"),
        QStringLiteral("  FROM RDB$RELATION_FIELDS RF"),
        QStringLiteral("  JOIN RDB$FIELDS F ON F.RDB$FIELD_NAME = RF.RDB$FIELD_SOURCE"),
        QStringLiteral(" WHERE RF.RDB$RELATION_NAME = :t AND RF.RDB$FIELD_NAME = :c"),
    });
    q.setParam(QStringLiteral("t"), table);
    q.setParam(QStringLiteral("c"), column);
    q.open();
    ColumnInfo info;
    if (q.eof())
        return info;
    info.exists = true;
    const int type = q.field(0).asInt();
    // Only the code taken here as VARCHAR or CHAR marks a column as text; a column of any other
    // type is never widened.
    info.text = type == 37 || type == 14; // VARCHAR, CHAR
    info.length = q.field(1).asInt();
    info.notNull = q.field(2).asInt() != 0;
    return info;
}

struct PrimaryKey
{
    QString name;
    QStringList columns;
};

// Collects the key's columns in key order. A table without a primary key gives an empty name and
// no columns, which the callers test.
PrimaryKey primaryKey(FbConnection &conn, const QString &table)
{
    FbQuery q(conn);
    q.setSql(QStringList{
        QStringLiteral("SELECT TRIM(RC.RDB$CONSTRAINT_NAME), TRIM(S.RDB$FIELD_NAME)"),
        QStringLiteral("  FROM RDB$RELATION_CONSTRAINTS RC"),
        QStringLiteral("  JOIN RDB$INDEX_SEGMENTS S ON S.RDB$INDEX_NAME = RC.RDB$INDEX_NAME"),
        QStringLiteral(" WHERE RC.RDB$RELATION_NAME = :t AND RC.RDB$CONSTRAINT_TYPE = 'PRIMARY KEY'"),
        QStringLiteral(" ORDER BY S.RDB$FIELD_POSITION"),
    });
    q.setParam(QStringLiteral("t"), table);
    q.open();
    PrimaryKey pk;
    for (; !q.eof(); q.next()) {
        pk.name = q.field(0).asString();
        pk.columns << q.field(1).asString();
    }
    return pk;
}

// A valid QVariant from selectValue means a row was found.
bool indexExists(FbConnection &conn, const QString &index)
{
    return conn
        .selectValue(QStringLiteral("SELECT 1 FROM RDB$INDICES WHERE RDB$INDEX_NAME = :i"),
                     {{QStringLiteral("i"), index}})
        .isValid();
}

bool relationExists(FbConnection &conn, const QString &table)
{
    return conn
        .selectValue(QStringLiteral("SELECT 1 FROM RDB$RELATIONS WHERE RDB$RELATION_NAME = :t"
                                    " AND COALESCE(RDB$SYSTEM_FLAG, 0) = 0"),
                     {{QStringLiteral("t"), table}})
        .isValid();
}

// Any name IsPlainIdentifier rejects throws before it is put into SQL text. The double quotes keep
// the name's case as given.
QString quoted(const QString &identifier)
{
    if (!IsPlainIdentifier(identifier))
        throw FbError(FbErrorKind::InvalidValue, QStringLiteral("Ungültiger Name: %1").arg(identifier));
    return QLatin1Char('"') + identifier + QLatin1Char('"');
}

} // namespace

// Each kind probes the catalog and runs the statement only when it would change something,
// returning whether it ran. Skipped and returning false: an AddColumn on an absent table or an
// existing column, a widening that is not needed, an existing key and an existing index.
bool SchemaManager::runGuardedDdl(const detail::ScriptStatement &st)
{
    switch (st.kind) {
    case Statement::AddColumn:
        if (!relationExists(m_conn, st.table) || columnInfo(m_conn, st.table, st.object).exists)
            return false;
        m_conn.execute(st.sql);
        return true;
    case Statement::WidenColumn: {
        const ColumnInfo info = columnInfo(m_conn, st.table, st.object);
        if (!info.exists || !info.text || info.length >= st.length)
            return false; // missing, not a text, or wide enough: never narrowed
        // A key the engine named itself (INTEG_ prefix) is added again as PK_ plus the table name.
        // A named key keeps its name.
        const PrimaryKey pk = primaryKey(m_conn, st.table);
        if (!pk.columns.contains(st.object)) {
            m_conn.execute(st.sql);
            return true;
        }
        // Firebird refuses to change a key column: drop the key, widen, add it again.
        const QString name =
            pk.name.startsWith(QLatin1String("INTEG_")) ? QStringLiteral("PK_") + st.table : pk.name;
        QStringList cols;
        for (const QString &col : pk.columns)
            cols << quoted(col);
        // The statement that re-adds the key is built before the drop, so a quoting error stops
        // the step before anything has changed.
        const QString addPk = QStringLiteral("ALTER TABLE %1 ADD CONSTRAINT %2 PRIMARY KEY (%3)")
                                  .arg(quoted(st.table), quoted(name), cols.join(QStringLiteral(", ")));
        m_conn.execute(
            QStringLiteral("ALTER TABLE %1 DROP CONSTRAINT %2").arg(quoted(st.table), quoted(pk.name)));
        try {
            m_conn.execute(st.sql);
        } catch (...) {
            // When the widening fails, the key is put back and the widening's error is thrown on.
            try {
                m_conn.execute(addPk);
            } catch (...) {
                // the widening's error is the one to report
            }
            throw;
        }
        m_conn.execute(addPk);
        return true;
    }
    // A key column must be NOT NULL, so a nullable one is made NOT NULL before the key is added.
    case Statement::AddPrimaryKey: {
        if (!relationExists(m_conn, st.table) || !primaryKey(m_conn, st.table).name.isEmpty())
            return false;
        const ColumnInfo info = columnInfo(m_conn, st.table, st.column);
        if (info.exists && !info.notNull)
            m_conn.execute(QStringLiteral("ALTER TABLE %1 ALTER COLUMN %2 SET NOT NULL")
                               .arg(quoted(st.table), quoted(st.column)));
        m_conn.execute(st.sql);
        return true;
    }
    case Statement::CreateIndex:
        if (indexExists(m_conn, st.object) || !relationExists(m_conn, st.table))
            return false;
        m_conn.execute(st.sql);
        return true;
    default:
        throw FbError(FbErrorKind::SqlError,
                      QStringLiteral("Unerwartete Anweisung im Updateskript: %1").arg(st.sql.left(80)));
    }
}

// Only DML and version rows belong in a transactional script. The relation probe turns a statement
// on an absent table into a no-op that returns false.
bool SchemaManager::runGuardedDml(const detail::ScriptStatement &st)
{
    if (st.kind != Statement::Dml && st.kind != Statement::VersionRow)
        throw FbError(FbErrorKind::SqlError,
                      QStringLiteral("Unerwartete Anweisung im Updateskript: %1").arg(st.sql.left(80)));
    // "IF EXISTS": a statement on a table the database does not have does nothing
    if (!relationExists(m_conn, st.table))
        return false;
    m_conn.execute(st.sql);
    return true;
}

// A transactional script runs all its statements in one transaction, so one failure rolls them all
// back when tx leaves scope. A DDL script runs statement by statement outside any transaction, so
// the statements before a failure stay done. Either way the first FbError ends the script, is
// recorded under code with a warning notice, and gives false. Other exceptions pass through.
bool SchemaManager::runScript(const QString &code, const QList<detail::ScriptStatement> &statements,
                              bool oneTransaction, MaintenanceResult &result)
{
    try {
        if (oneTransaction) {
            FbTransaction tx(m_conn);
            for (const Statement &st : statements)
                runGuardedDml(st);
            tx.commit();
        } else {
            requireNoTransaction(m_conn);
            for (const Statement &st : statements)
                runGuardedDdl(st);
        }
        return true;
    } catch (const FbError &e) {
        result.failures << MaintenanceFailure{code, e.message()};
        report(QStringLiteral("Datenbankfehler: ") + code, e.message(), QStringLiteral("W"));
        return false;
    }
}

void SchemaManager::runUpgradeSteps(MaintenanceResult &result)
{
    // The steps run in a fixed order and carry on after a failure, so one broken step does not
    // hold back the others.
    bool allOk = true;
    if (!runScript(QStringLiteral("R0"), script(QStringLiteral(":/sql/upgrade_r0.sql")), false, result))
        allOk = false;
    // Only a successful R1 adds the default sound.
    if (runScript(QStringLiteral("R1"), script(QStringLiteral(":/sql/upgrade_r1.sql")), true, result)) {
        sound(QString()); // the default beep
    } else {
        allOk = false;
    }
    if (!runScript(QStringLiteral("R3"), script(QStringLiteral(":/sql/upgrade_r3.sql")), false, result))
        allOk = false;
    if (!runScript(QStringLiteral("R5"), indexScript(), false, result))
        allOk = false;
    if (!runScript(QStringLiteral("R6"), script(QStringLiteral(":/sql/upgrade_r6.sql")), true, result))
        allOk = false;
    // The stamp comes last and only after a complete upgrade, so that an incomplete one
    // runs again at the next opening.
    if (!allOk)
        return;
    // The version table must exist before R2 writes to it. Creating it is DDL and cannot run
    // inside R2's transaction.
    try {
        createMissing({kVersionTable});
    } catch (const FbError &e) {
        result.failures << MaintenanceFailure{QStringLiteral("R2"), e.message()};
        report(QStringLiteral("Datenbankfehler: R2"), e.message(), QStringLiteral("W"));
        return;
    }
    // R2's outcome is already recorded in result, so its return value is not needed.
    runScript(QStringLiteral("R2"), script(QStringLiteral(":/sql/upgrade_r2.sql")), true, result);
}

MaintenanceResult SchemaManager::upgrade()
{
    MaintenanceResult result;
    // Refuses before changing anything while other attachments exist.
    if (refuseWhenInUse(result))
        return result;
    runUpgradeSteps(result);
    return result;
}

// --- repair, optimisation, counter -----------------------------------------------------

namespace {

// The database as the service manager names it: the file path of a local database, the
// name after "host/port:" of a network database.
QString serviceDatabaseName(FbConnection &conn)
{
    const QString target = conn.target();
    if (!conn.isRemote())
        return target;
    // Everything after the first colon, which follows the host and port. A drive letter's colon
    // further on is kept.
    return target.mid(target.indexOf(QLatin1Char(':')) + 1);
}

// The active indexes of the program's tables (the system's own excluded).
QStringList userIndexes(FbConnection &conn)
{
    FbQuery q(conn);
    q.setSql(QStringList{
        QStringLiteral("SELECT TRIM(I.RDB$INDEX_NAME) FROM RDB$INDICES I"),
        QStringLiteral(" WHERE COALESCE(I.RDB$SYSTEM_FLAG, 0) = 0 AND COALESCE(I.RDB$INDEX_INACTIVE, 0) = 0"),
        QStringLiteral(" ORDER BY 1"),
    });
    q.open();
    QStringList names;
    for (; !q.eof(); q.next())
        names << q.field(0).asString();
    return names;
}

struct IndexState
{
    QString name;
    bool active = true;
    bool constraint = false; // backs a primary key, unique or foreign key constraint
};

// Every index of the program's tables, switched on or off.
QList<IndexState> indexStates(FbConnection &conn)
{
    // The third column is 1 when any constraint uses the index.
    FbQuery q(conn);
    q.setSql(QStringList{
        QStringLiteral("SELECT TRIM(I.RDB$INDEX_NAME), COALESCE(I.RDB$INDEX_INACTIVE, 0),"),
        QStringLiteral("       IIF(EXISTS (SELECT 1 FROM RDB$RELATION_CONSTRAINTS C"),
        QStringLiteral("                   WHERE C.RDB$INDEX_NAME = I.RDB$INDEX_NAME), 1, 0)"),
        QStringLiteral("  FROM RDB$INDICES I WHERE COALESCE(I.RDB$SYSTEM_FLAG, 0) = 0"),
        QStringLiteral(" ORDER BY 1"),
    });
    q.open();
    QList<IndexState> list;
    for (; !q.eof(); q.next())
        list << IndexState{q.field(0).asString(), q.field(1).asInt() == 0, q.field(2).asInt() != 0};
    return list;
}

// Lines of a validation report that tell of damage: "Relation 129 (BENUTZER) : 2 ERRORS
// found", "Validation finished: 2 errors, 0 warnings, 0 fixed".
QStringList validationErrors(const QStringList &lines)
{
    // Only a count above zero counts: a line with "0 errors" is dropped, one with "2 ERRORS" is
    // kept.
    static const QRegularExpression damage(QStringLiteral("\\b(\\d+)\\s+errors\\b"),
                                           QRegularExpression::CaseInsensitiveOption);
    QStringList found;
    for (const QString &line : lines) {
        const QRegularExpressionMatch m = damage.match(line);
        if (m.hasMatch() && m.captured(1).toInt() > 0)
            found << line.trimmed();
    }
    return found;
}

} // namespace

// Validates, then rebuilds the indexes, then runs the upgrade steps, keeping each step's failures
// in the result instead of stopping. Only the in-use refusal, or an error while checking it or the
// transaction, ends the repair early.
MaintenanceResult SchemaManager::DBRepair()
{
    MaintenanceResult result;
    try {
        if (refuseWhenInUse(result))
            return result;
        requireNoTransaction(m_conn);
    } catch (const FbError &e) {
        result.failures << MaintenanceFailure{QStringLiteral("Prüfung"), e.message()};
        return result;
    }

    // A step that fails is kept in the result and shown under its name.
    auto fail = [this, &result](const QString &step, const QString &intro, const QStringList &errors) {
        const QString text = errors.join(QLatin1Char('\n'));
        result.failures << MaintenanceFailure{step, text};
        report(QStringLiteral("Datenbankfehler: ") + step,
               intro + QStringLiteral("<br><br>") +
                   text.toHtmlEscaped().replace(QLatin1Char('\n'), QStringLiteral("<br>")),
               QStringLiteral("W"));
    };

    // Validation of every table and index; it runs alongside this connection.
    QStringList checkErrors;
    try {
        checkErrors = check();
    } catch (const FbError &e) {
        checkErrors << e.message();
        result.damaged = result.damaged || FbErrorIsDamage(e);
    }
    // The validation only reports (it mends nothing, so no row is dropped); a damaged table is
    // left as it is and the caller points to the backup.
    for (const QString &line : std::as_const(checkErrors)) {
        // A line that names a relation marks that table as damaged. Each table is listed once.
        static const QRegularExpression relation(QStringLiteral("\\bRelation\\s+\\d+\\s+\\((\\S+)\\)"),
                                                 QRegularExpression::CaseInsensitiveOption);
        const QRegularExpressionMatch m = relation.match(line);
        if (m.hasMatch()) {
            result.damaged = true;
            if (!result.damagedTables.contains(m.captured(1)))
                result.damagedTables << m.captured(1);
        }
    }
    if (!checkErrors.isEmpty())
        fail(QStringLiteral("Prüfung"), QStringLiteral("Bei der Prüfung der Datenbank wurden Fehler gefunden."),
             checkErrors);

    // Rebuild of the indexes: every index ends switched on, also one that an interrupted
    // rebuild or a restore left switched off (switching it on builds it). The constraints'
    // own indexes cannot be switched off; an active one is left as it is.
    QStringList rebuildErrors;
    try {
        QSet<QString> failed;
        for (const IndexState &index : indexStates(m_conn)) {
            if (index.active && index.constraint)
                continue;
            try {
                // Switching an active index off and on again rebuilds it. An inactive one only
                // needs switching on.
                if (index.active)
                    m_conn.execute(QStringLiteral("ALTER INDEX %1 INACTIVE").arg(quoted(index.name)));
                m_conn.execute(QStringLiteral("ALTER INDEX %1 ACTIVE").arg(quoted(index.name)));
            } catch (const FbError &e) {
                // Remembered so the second pass does not report the same index twice.
                failed.insert(index.name);
                rebuildErrors << QStringLiteral("Index %1: %2").arg(index.name, e.message());
                result.damaged = result.damaged || FbErrorIsDamage(e);
            }
        }
        // An index that stayed switched off (its data breaks its rule, such as two packages
        // with the same number) is a failure of the repair, never a success.
        for (const IndexState &index : indexStates(m_conn)) {
            if (!index.active && !failed.contains(index.name))
                rebuildErrors << QStringLiteral("Index %1 ist ausgeschaltet.").arg(index.name);
        }
    } catch (const FbError &e) {
        rebuildErrors << e.message();
        result.damaged = result.damaged || FbErrorIsDamage(e);
    }
    if (!rebuildErrors.isEmpty())
        fail(QStringLiteral("Indexneuaufbau"),
             QStringLiteral("Nicht alle Indizes konnten wieder eingeschaltet werden. Die Daten verletzen "
                            "die Regel eines Index (zum Beispiel doppelte Paketnummern), oder die "
                            "Datenbank ist beschädigt."),
             rebuildErrors);

    // The upgrade steps run even after failed checks, and add their own failures to the same
    // result.
    runUpgradeSteps(result);
    sound(QStringLiteral("signal"));
    return result;
}

QStringList SchemaManager::check()
{
    // Validation runs through the service manager with the service login, not through this
    // connection.
    return validationErrors(FbServices(m_services).validateOnline(serviceDatabaseName(m_conn)));
}

// Not refused while others are attached. The first error ends the remaining steps and is recorded
// as step DBO 1.
MaintenanceResult SchemaManager::DBOptimize()
{
    MaintenanceResult result;
    try {
        requireNoTransaction(m_conn);
        // Transactions rolled back without being undone (a large change) are dead too: attached
        // anew as this process's only attachment, the school is validated before it is swept
        // (fbrecovery.h), so that the sweep can trust its pointer pages.
        if (!m_conn.isRemote() && FbDeadTransactionsLeft(m_conn))
            m_conn.reattach();
        // After the sweep, the statistics of each active user index are computed again.
        FbServices(m_services).sweep(serviceDatabaseName(m_conn));
        for (const QString &index : userIndexes(m_conn))
            m_conn.execute(QStringLiteral("SET STATISTICS INDEX %1").arg(quoted(index)));
    } catch (const FbError &e) {
        result.failures << MaintenanceFailure{QStringLiteral("DBO 1"), e.message()};
        result.damaged = FbErrorIsDamage(e);
        report(QStringLiteral("Datenbankfehler: DBO 1"), e.message(), QStringLiteral("W"));
    }
    return result;
}

// Only tables the schema definitions know can be set. Each FbError, the unknown-table one
// included, becomes an error notice and a false result.
bool SchemaManager::QVDBIsamSetAutoIncValue(const QString &table, qint64 newAutoIncValue)
{
    try {
        const kx::schema::TableDef *def = kx::schema::FindTable(table);
        if (!def)
            throw FbError(FbErrorKind::UnknownObject, QStringLiteral("Unbekannte Tabelle: %1").arg(table));
        m_conn.setIdentityValue(def->physicalName, newAutoIncValue);
        return true;
    } catch (const FbError &) {
        report(QStringLiteral("Datenbankfehler Zähler"),
               QStringLiteral("Zählerstand konnte nicht verändert werden"), QStringLiteral("E"));
        return false;
    }
}

// An unknown table or an engine error throws to the caller, where the setter reports it and
// returns false.
qint64 SchemaManager::autoIncValue(const QString &table)
{
    const kx::schema::TableDef *def = kx::schema::FindTable(table);
    if (!def)
        throw FbError(FbErrorKind::UnknownObject, QStringLiteral("Unbekannte Tabelle: %1").arg(table));
    return m_conn.identityValue(def->physicalName);
}

} // namespace kx::db
