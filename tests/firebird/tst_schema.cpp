// The school database layout on real embedded databases: creation of what is missing,
// version test, upgrade R0-R6, repair, optimisation and the copy counter.

#include "firebird/fbconnection.h"
#include "firebird/fberror.h"
#include "firebird/fbquery.h"
#include "firebird/fbtable.h"
#include "firebird/fbtransaction.h"
#include "firebird/schema.h"
#include "firebird/schemadefs.h"
#include "support/testsupport.h"
#include "support_fb.h"
#include "support_rows.h"

#include <QtTest/QTest>

using namespace kx::db;

namespace {

// What the schema operations showed and played.
struct UiLog
{
    // Each entry joins a notice's heading and its kind with a vertical bar, so one string
    // comparison checks both at once, e.g. "Datenbankfehler: R3|W" for the failing R3 step.
    QStringList messages; // "heading|kind"
    // Body texts of the message notices, appended in the same order as messages, so texts[i]
    // belongs to messages[i].
    QStringList texts;
    // Counts notices that are not messages and name no sound.
    int beeps = 0;
    // Names of the sounds asked for, e.g. "signal" after a repair that ran.
    QStringList sounds;

    // Takes over the notices the schema operations kept so far.
    void take(SchemaManager &schema)
    {
        // Appends and never clears, so a test that calls take after several operations compares
        // everything gathered since the UiLog was made. Message notices are checked first, so a
        // notice counts as a beep only when it is not a message and its sound name is empty.
        for (const MaintenanceNotice &n : schema.takeNotices()) {
            if (n.isMessage()) {
                messages << n.heading + QLatin1Char('|') + n.kind;
                texts << n.text;
            } else if (n.sound.isEmpty()) {
                ++beeps;
            } else {
                sounds << n.sound;
            }
        }
    }
};

// Fixtures are read from the source tree, not the build tree.
QString readFixture(const QString &name)
{
    // A missing fixture ends the whole run with qFatal instead of failing one test, since the
    // older template built in initTestCase cannot exist without it.
    QFile f(kxtest::sourceDir() + QStringLiteral("/fixtures/") + name);
    if (!f.open(QIODevice::ReadOnly))
        qFatal("fixture %s missing", qPrintable(name));
    return QString::fromUtf8(f.readAll());
}

// Returns the first column of every row as text, with NULL written as "<null>" so it differs from
// an empty string; e.g. the lending periods of titles 1 and 2 come back as {"<null>", "2"}.
QStringList column(FbConnection &db, const QString &sql, const QVariantMap &params = {})
{
    FbQuery q(db, sql);
    q.setParams(params);
    q.open();
    QStringList values;
    // open positions on the first row; on an empty result eof is already true and the list stays
    // empty.
    for (; !q.eof(); q.next())
        values << (q.field(0).isNull() ? QStringLiteral("<null>") : q.field(0).asString());
    return values;
}

// Reads the first value of the first row as an int; used for COUNT(*) queries and also for single
// numbers such as a character length.
int count(FbConnection &db, const QString &sql, const QVariantMap &params = {})
{
    return db.selectValue(sql, params).toInt();
}

// The table name is compared exactly with what the engine stores, so callers pass the upper-case
// physical name, e.g. "BENUTZER".
int columnCount(FbConnection &db, const QString &table)
{
    return count(db, QStringLiteral("SELECT COUNT(*) FROM RDB$RELATION_FIELDS WHERE RDB$RELATION_NAME = :t"),
                 {{QStringLiteral("t"), table}});
}

// Joins the column to the domain it is based on in RDB$FIELDS, because the declared character
// length is kept there and not on the column row, e.g. 80 for the widened supplier key.
int charLength(FbConnection &db, const QString &table, const QString &col)
{
    return count(db,
                 QStringLiteral("SELECT F.RDB$CHARACTER_LENGTH FROM RDB$RELATION_FIELDS RF JOIN RDB$FIELDS F"
                                " ON F.RDB$FIELD_NAME = RF.RDB$FIELD_SOURCE"
                                " WHERE RF.RDB$RELATION_NAME = :t AND RF.RDB$FIELD_NAME = :c"),
                 {{QStringLiteral("t"), table}, {QStringLiteral("c"), col}});
}

// True only for exactly one matching row; both names must be given as the engine stores them.
bool hasColumn(FbConnection &db, const QString &table, const QString &col)
{
    return count(db,
                 QStringLiteral("SELECT COUNT(*) FROM RDB$RELATION_FIELDS WHERE RDB$RELATION_NAME = :t"
                                " AND RDB$FIELD_NAME = :c"),
                 {{QStringLiteral("t"), table}, {QStringLiteral("c"), col}}) == 1;
}

// Counts only the primary-key constraint, so a table that has only unique constraints or indexes
// yields false.
bool hasPrimaryKey(FbConnection &db, const QString &table)
{
    return count(db,
                 QStringLiteral("SELECT COUNT(*) FROM RDB$RELATION_CONSTRAINTS WHERE RDB$RELATION_NAME = :t"
                                " AND RDB$CONSTRAINT_TYPE = 'PRIMARY KEY'"),
                 {{QStringLiteral("t"), table}}) == 1;
}

// Everything the creation could change, as one comparable text.
QString metadataFingerprint(FbConnection &db)
{
    // Each query sorts its rows, so two fingerprints of the same metadata give the same text
    // whatever order the engine returns rows in.
    QStringList parts;
    // Lists table.column:domain for user tables only, leaving out the engine's own system columns.
    parts << column(db,
                    QStringLiteral("SELECT TRIM(RDB$RELATION_NAME) || '.' || TRIM(RDB$FIELD_NAME) || ':' ||"
                                   " TRIM(RDB$FIELD_SOURCE) FROM RDB$RELATION_FIELDS"
                                   " WHERE COALESCE(RDB$SYSTEM_FLAG, 0) = 0 ORDER BY 1"));
    // Index names carry no system-flag filter, so the engine's own indexes are part of the
    // fingerprint as well.
    parts << column(db, QStringLiteral("SELECT TRIM(RDB$INDEX_NAME) FROM RDB$INDICES ORDER BY 1"));
    // The description is a blob, so it is cast to VARCHAR(100) to be concatenated into one line
    // per table.
    parts << column(db,
                    QStringLiteral("SELECT TRIM(RDB$RELATION_NAME) || '=' || CAST(RDB$DESCRIPTION AS"
                                   " VARCHAR(100)) FROM RDB$RELATIONS WHERE COALESCE(RDB$SYSTEM_FLAG, 0) = 0"
                                   " ORDER BY 1"));
    // The version rows are part of the fingerprint, so any stamp the creation rewrote would show
    // up as a difference.
    parts << column(db, QStringLiteral("SELECT TABELLE || MAJOR || '.' || MINOR FROM KX_VERSION ORDER BY 1"));
    // The four lists end up as one text with one entry per line, so QCOMPARE prints the differing
    // lines on failure.
    return parts.join(QLatin1Char('\n'));
}

} // namespace

// Two template databases are built once in initTestCase; tests that write get a file copy of one
// of them, while read-only checks share m_shared and the version rows share m_versionDb.
class TestSchema : public QObject
{
    Q_OBJECT

    // Databases are made once and copied for every test that changes them.
    QString m_schoolTemplate; // the whole schema, created on an empty database
    QString m_olderTemplate;  // the older layout 1.23, as the opening finds it: the
                              // creation has added the tables the old layout lacked

    static std::unique_ptr<FbConnection> copyOf(const QString &templatePath, const QString &name)
    {
        // QFile::copy does not overwrite an existing file, so a path that is already taken makes
        // the copy fail and ends the run.
        const QString path = kxfbtest::newDatabasePath(name);
        if (!QFile::copy(templatePath, path))
            qFatal("cannot copy %s", qPrintable(templatePath));
        // The connection attaches to the copy, never to the template, so every later copy starts
        // from the same unchanged file.
        auto db = std::make_unique<FbConnection>();
        db->attachLocal(path);
        return db;
    }
    // The name only makes the copy's path distinct; the content is the template's.
    std::unique_ptr<FbConnection> newSchool(const QString &name) { return copyOf(m_schoolTemplate, name); }
    std::unique_ptr<FbConnection> olderSchool(const QString &name) { return copyOf(m_olderTemplate, name); }

    // Used by several tests in turn, so no test may change its data or layout; tests that write
    // take their own copy.
    std::unique_ptr<FbConnection> m_shared;    // read only: checks of the created schema
    // Each versionTest row writes the Benutzer stamp itself before its check; the no-stamp row,
    // last in the data table, deletes the stamp instead.
    std::unique_ptr<FbConnection> m_versionDb; // the version test's stamps

private slots:
    // The engine is configured first, before any connection or database file is made.
    void initTestCase()
    {
        kxfbtest::configureEngine();
        // Turning forced writes off only speeds up writing the templates; copies inherit the
        // setting.
        FbCreateOptions scratch; // the copies need not survive a power cut
        scratch.forcedWrites = false;
        UiLog log;
        m_schoolTemplate = kxfbtest::newDatabasePath(QStringLiteral("school-template"));
        {
            FbConnection db;
            db.createDatabase(m_schoolTemplate, scratch);
            // The connection lives only in this block, so it is gone before copyOf copies the
            // file.
            SchemaManager(db).createMissing();
        }
        m_olderTemplate = kxfbtest::newDatabasePath(QStringLiteral("older-template"));
        {
            FbConnection db;
            db.createDatabase(m_olderTemplate, scratch);
            // The script lays down the older layout together with its rows; the upgrade tests
            // later expect these rows, such as title 1 with media type "Buch" before the upgrade.
            db.executeScript(readFixture(QStringLiteral("older_layout_1_23.sql")));
            SchemaManager(db).createMissing();
        }
        QCOMPARE(log.messages, QStringList());
        // The shared copies are made only after both templates are complete.
        m_shared = newSchool(QStringLiteral("shared"));
        m_versionDb = newSchool(QStringLiteral("version"));
    }
    void cleanupTestCase()
    {
        // Both shared connections are released before the test case ends.
        m_shared.reset();
        m_versionDb.reset();
    }

    void emptyDatabaseGetsTheWholeSchema_data()
    {
        QTest::addColumn<QString>("table");
        QTest::addColumn<int>("columns");
        QTest::addColumn<QString>("description");
        QTest::addColumn<int>("minor");
        // Columns are counted from RDB$RELATION_FIELDS; the last column is the expected minor of
        // the 1.x stamp, 24 for most tables and 0 for the two settings tables.
        QTest::newRow("Benutzer") << "BENUTZER" << 64 << "Benutzer" << 24;
        QTest::newRow("Titel") << "TITEL" << 44 << "Titel" << 24;
        QTest::newRow("Bestand") << "BESTAND" << 24 << "Bestand" << 24;
        QTest::newRow("Ausleihe") << "AUSLEIHE" << 8 << "Ausleihe" << 24;
        QTest::newRow("Konto") << "KONTO" << 12 << "Lernmittelkonto" << 24;
        QTest::newRow("Lieferanten") << "LIEFERANTEN" << 29 << "Lieferanten" << 24;
        QTest::newRow("Verlage") << "VERLAGE" << 12 << "Verlage" << 24;
        QTest::newRow("LMP") << "LMP" << 16 << "QVS Lernmittelpakete" << 24;
        QTest::newRow("LMP_TID") << "LMP_TID" << 4 << "QVS LMP_TID" << 24;
        QTest::newRow("LMBestellungen") << "LMBESTELLUNGEN" << 17 << "QVS LM Bestellungen" << 24;
        QTest::newRow("LMBestelldaten") << "LMBESTELLDATEN" << 16 << "QVS LM Bestelldaten" << 24;
        QTest::newRow("Vorbestellungen") << "VORBESTELLUNGEN" << 6 << "Vorbestellungen" << 24;
        QTest::newRow("Einstellungen") << "EINSTELLUNGEN" << 21 << "QVS Einstellungen" << 0;
        QTest::newRow("Textbausteine") << "TEXTBAUSTEINE" << 12 << "Textbausteine" << 0;
    }
    void emptyDatabaseGetsTheWholeSchema()
    {
        QFETCH(QString, table);
        QFETCH(int, columns);
        QFETCH(QString, description);
        QFETCH(int, minor);
        // Read only: the shared copy is used by several tests.
        FbConnection *db = m_shared.get();
        QCOMPARE(columnCount(*db, table), columns);
        QCOMPARE(
            db->selectValue(QStringLiteral("SELECT CAST(RDB$DESCRIPTION AS VARCHAR(100)) FROM RDB$RELATIONS"
                                           " WHERE RDB$RELATION_NAME = :t"),
                            {{QStringLiteral("t"), table}})
                .toString(),
            description);
        // A SchemaManager made per row on the shared connection; only reading calls are made here.
        SchemaManager schema(*db);
        QCOMPARE(schema.tableVersion(table).major, 1);
        QCOMPARE(schema.tableVersion(table).minor, minor);
        // In these rows LMP_TID is the only table expected to have no primary key.
        QCOMPARE(hasPrimaryKey(*db, table), table != QLatin1String("LMP_TID"));
        // every sort order of the table has its index, with the columns of its ORDER BY
        const kx::schema::TableDef *def = kx::schema::FindTable(table);
        QVERIFY(def);
        for (const kx::schema::SortOrderDef &so : def->sortOrders) {
            const QStringList segments =
                column(*db,
                       QStringLiteral("SELECT TRIM(RDB$FIELD_NAME) FROM RDB$INDEX_SEGMENTS"
                                      " WHERE RDB$INDEX_NAME = :i ORDER BY RDB$FIELD_POSITION"),
                       {{QStringLiteral("i"), so.indexName}});
            QVERIFY2(!segments.isEmpty(), qPrintable(so.indexName));
            // An index cannot carry a per-column DESC in its segment list, so DESC is stripped
            // before the comparison; e.g. "DATUM DESC, ID DESC" becomes "DATUM, ID", which must
            // start with the joined segments "DATUM, ID" (or just "DATUM").
            QString expected = so.orderBy;
            expected.remove(QStringLiteral(" DESC"));
            // startsWith lets an index cover only the leading columns of its ORDER BY.
            QVERIFY2(expected.startsWith(segments.join(QStringLiteral(", "))), qPrintable(so.indexName));
        }
    }

    // Each expected text has the exact form the query in columnTypesFollowTheMapping builds,
    // including a trailing " NOT NULL".
    void columnTypesFollowTheMapping_data()
    {
        QTest::addColumn<QString>("table");
        QTest::addColumn<QString>("columnName");
        QTest::addColumn<QString>("type");
        QTest::newRow("AUTOINC") << "BESTAND"
                                 << "ID"
                                 << "INTEGER NOT NULL";
        // Money columns are NUMERIC(18,4), which is why sums later print with four decimals.
        QTest::newRow("MONEY") << "BENUTZER"
                               << "LMA_ENTGELT"
                               << "NUMERIC(18,4)";
        QTest::newRow("MONEY of a booking") << "KONTO"
                                            << "BETRAG"
                                            << "NUMERIC(18,4)";
        QTest::newRow("FLOAT") << "LMBESTELLUNGEN"
                               << "RABATT"
                               << "DOUBLE";
        QTest::newRow("LARGEINT") << "TITEL"
                                  << "JAHRGANGSTUFEN"
                                  << "BIGINT";
        QTest::newRow("SMALLINT") << "LIEFERANTEN"
                                  << "M2"
                                  << "SMALLINT";
        QTest::newRow("MEMO") << "TITEL"
                              << "BEMERKUNG"
                              << "TEXT";
        QTest::newRow("BLOB") << "BENUTZER"
                              << "BILD"
                              << "BINARY";
        // A blob holding text is still a binary blob (not sub-type 1), so it reads as BINARY.
        QTest::newRow("BLOB holding text") << "LMP"
                                           << "LMTITEL"
                                           << "BINARY";
        QTest::newRow("date-time") << "EINSTELLUNGEN"
                                   << "VDT"
                                   << "TIMESTAMP";
        QTest::newRow("TIME") << "EINSTELLUNGEN"
                              << "VT"
                              << "TIME";
        QTest::newRow("return date") << "BESTAND"
                                     << "RUECKGABEDATUM"
                                     << "DATE";
        QTest::newRow("BOOLEAN") << "TITEL"
                                 << "WAHLTITEL"
                                 << "BOOLEAN";
        QTest::newRow("NOT NULL text") << "TITEL"
                                       << "TITEL"
                                       << "VARCHAR(250) NOT NULL";
        QTest::newRow("supplier key") << "LIEFERANTEN"
                                      << "ID"
                                      << "VARCHAR(25) NOT NULL";
    }
    void columnTypesFollowTheMapping()
    {
        QFETCH(QString, table);
        QFETCH(QString, columnName);
        QFETCH(QString, type);
        // Maps the engine's type code to a name; code 16 is a 64-bit integer, shown as NUMERIC
        // with precision and negated scale when its sub-type is 1, e.g. precision 18 and scale -4
        // give NUMERIC(18,4), else BIGINT; code 261 is a blob, TEXT for sub-type 1. The CASE has
        // no ELSE, so a code not listed gives NULL and the compare fails.
        const QString sql =
            QStringList{
                QStringLiteral("SELECT TRIM(CASE F.RDB$FIELD_TYPE"),
                QStringLiteral("  WHEN 7 THEN 'SMALLINT' WHEN 8 THEN 'INTEGER' WHEN 27 THEN 'DOUBLE'"),
                QStringLiteral("  WHEN 16 THEN IIF(F.RDB$FIELD_SUB_TYPE = 1,"),
                QStringLiteral("    'NUMERIC(' || F.RDB$FIELD_PRECISION || ',' || (-F.RDB$FIELD_SCALE) || "
                               "')', 'BIGINT')"),
                QStringLiteral("  WHEN 12 THEN 'DATE' WHEN 13 THEN 'TIME' WHEN 35 THEN 'TIMESTAMP' WHEN 23 "
                               "THEN 'BOOLEAN'"),
                QStringLiteral("  WHEN 37 THEN 'VARCHAR(' || F.RDB$CHARACTER_LENGTH || ')'"),
                QStringLiteral("  WHEN 261 THEN IIF(F.RDB$FIELD_SUB_TYPE = 1, 'TEXT', 'BINARY') END"),
                QStringLiteral("  || IIF(COALESCE(RF.RDB$NULL_FLAG, 0) = 1, ' NOT NULL', ''))"),
                QStringLiteral("FROM RDB$RELATION_FIELDS RF JOIN RDB$FIELDS F ON F.RDB$FIELD_NAME = "
                               "RF.RDB$FIELD_SOURCE"),
                QStringLiteral("WHERE RF.RDB$RELATION_NAME = :t AND RF.RDB$FIELD_NAME = :c"),
            }
                .join(QLatin1Char('\n'));
        // Runs on the shared copy, which is only read.
        QCOMPARE(m_shared->selectValue(sql, {{QStringLiteral("t"), table}, {QStringLiteral("c"), columnName}})
                     .toString(),
                 type);
    }

    // Works on its own copy because it inserts rows.
    void createdTablesKeepTheirRules()
    {
        auto db = newSchool(QStringLiteral("rules"));
        // A fresh copy of the template needs no upgrade and lacks no table.
        QCOMPARE(SchemaManager(*db).upgradeNeeded(), false);
        QVERIFY(SchemaManager(*db).missingTables().isEmpty());
        // the publisher key ignores letter case
        db->execute(QStringLiteral("INSERT INTO VERLAGE (ID) VALUES ('Klett')"));
        // The second key differs only in letter case and must fail as a duplicate key, not with
        // some other error; QFAIL is reached only if the insert succeeded.
        try {
            db->execute(QStringLiteral("INSERT INTO VERLAGE (ID) VALUES ('KLETT')"));
            QFAIL("duplicate publisher accepted");
        } catch (const FbError &e) {
            QCOMPARE(e.kind(), FbErrorKind::DuplicateKey);
        }
        // package numbers start at 1 and are unique
        QVERIFY_THROWS_EXCEPTION(FbError, db->execute(QStringLiteral("INSERT INTO LMP (NR) VALUES (0)")));
        db->execute(QStringLiteral("INSERT INTO LMP (NR) VALUES (1)"));
        QVERIFY_THROWS_EXCEPTION(FbError, db->execute(QStringLiteral("INSERT INTO LMP (NR) VALUES (1)")));
        // the return date under its ASCII name, reachable under the German one
        QVERIFY(hasColumn(*db, QStringLiteral("BESTAND"), QStringLiteral("RUECKGABEDATUM")));
        db->execute(
            QStringLiteral("INSERT INTO BESTAND (TITELID, Rückgabedatum) VALUES (1, DATE '2024-07-01')"));
        QCOMPARE(db->selectValue(QStringLiteral("SELECT Rückgabedatum FROM BESTAND")).toDate(),
                 QDate(2024, 7, 1));
        // money is exact
        db->execute(QStringLiteral("INSERT INTO KONTO (BETRAG) VALUES (:b)"),
                    {{QStringLiteral("b"), QStringLiteral("0.1")}});
        db->execute(QStringLiteral("INSERT INTO KONTO (BETRAG) VALUES (:b)"),
                    {{QStringLiteral("b"), QStringLiteral("0.2")}});
        QCOMPARE(
            db->selectValue(QStringLiteral("SELECT CAST(SUM(BETRAG) AS VARCHAR(30)) FROM KONTO")).toString(),
            QStringLiteral("0.3000"));
        // identities start at 1
        db->execute(QStringLiteral("INSERT INTO TITEL (TITEL) VALUES ('Erster Titel')"));
        QCOMPARE(db->selectValue(QStringLiteral("SELECT ID FROM TITEL")).toInt(), 1);
    }

    void secondRunChangesNothing()
    {
        // The copy already has everything, so createMissing should have nothing to do.
        auto db = newSchool(QStringLiteral("again"));
        SchemaManager schema(*db);
        // a table stamped older keeps its stamp: the creation must not hide an outdated layout
        schema.setTableVersion(QStringLiteral("Benutzer"), {1, 23});
        // Taken after the older stamp is written, so a creation that rewrote the stamp would
        // change the fingerprint.
        const QString before = metadataFingerprint(*db);
        // An empty list means no object was created.
        QCOMPARE(schema.createMissing(), QStringList());
        QCOMPARE(metadataFingerprint(*db), before);
        // The stamp 1.23 survived, so the layout is still reported as outdated.
        QVERIFY(schema.upgradeNeeded());
    }

    void droppedTableComesBackAndOthersKeepTheirData()
    {
        auto db = newSchool(QStringLiteral("dropped"));
        // Rows in two other tables show that recreating the dropped table leaves them alone.
        kxrows::pupil(QStringLiteral("Müller")).set(QStringLiteral("Vorname"), "Anna").insert(*db);
        kxrows::title(QStringLiteral("Mathematik 5")).insert(*db);
        db->execute(QStringLiteral("INSERT INTO LIEFERANTEN (ID) VALUES ('Alt')"));
        // The supplier table is dropped with a row in it.
        db->execute(QStringLiteral("DROP TABLE LIEFERANTEN"));

        SchemaManager schema(*db);
        // Missing tables are reported under the program's table name, not the upper-case physical
        // one.
        QCOMPARE(schema.missingTables(), QStringList{QStringLiteral("Lieferanten")});
        const QStringList created = schema.createMissing();
        // The table is listed before its indexes, each entry as its object kind and physical name.
        QCOMPARE(created,
                 (QStringList{QStringLiteral("TABLE LIEFERANTEN"), QStringLiteral("INDEX IX_LIEFERANTEN_ORT"),
                              QStringLiteral("INDEX IX_LIEFERANTEN_KATEGORIE")}));
        QCOMPARE(columnCount(*db, QStringLiteral("LIEFERANTEN")), 29);
        // The recreated table is empty: the row went with the drop.
        QCOMPARE(count(*db, QStringLiteral("SELECT COUNT(*) FROM LIEFERANTEN")), 0);
        QCOMPARE(column(*db, QStringLiteral("SELECT NAME || ',' || VORNAME FROM BENUTZER")),
                 QStringList{QStringLiteral("Müller,Anna")});
        QCOMPARE(column(*db, QStringLiteral("SELECT TITEL FROM TITEL")),
                 QStringList{QStringLiteral("Mathematik 5")});
        // The recreated table gets the current stamp, minor 24.
        QCOMPARE(schema.tableVersion(QStringLiteral("Lieferanten")).minor, 24);
        QVERIFY(schema.missingTables().isEmpty());
    }

    void keptBalanceSumsAreFilledWithTheirTrigger()
    {
        // the older layout's bookings were there before the sums: they are filled in
        auto db = olderSchool(QStringLiteral("kept-sums"));
        SchemaManager schema(*db);
        // Nothing is missing in the older copy, since the template's creation already made the
        // trigger.
        QCOMPARE(schema.missingTriggers(), QStringList());
        // A NULL account is shown as -1 so the concatenation does not turn into NULL; both older
        // bookings were summed at 2.3450.
        QCOMPARE(column(*db, QStringLiteral("SELECT Datum || '|' || COALESCE(Konto, -1) || '|' || Betrag"
                                            " FROM KontoSaldo ORDER BY Datum")),
                 (QStringList{QStringLiteral("2022-09-01|-1|2.3450"), QStringLiteral("2022-09-02|-1|2.3450")}));
        // and follow every booking from now on, each change as a row of its own
        db->execute(QStringLiteral("UPDATE Konto SET Betrag=3 WHERE ID=1"));
        QCOMPARE(column(*db, QStringLiteral("SELECT CAST(Betrag AS VARCHAR(20)) FROM KontoSaldo"
                                            " WHERE Datum='2022-09-01' ORDER BY Betrag")),
                 (QStringList{QStringLiteral("-2.3450"), QStringLiteral("2.3450"), QStringLiteral("3.0000")}));
    }

    void keptBalanceSumsWaitWhileAnotherConnectionIsAttached()
    {
        auto db = newSchool(QStringLiteral("kept-sums-in-use"));
        // The trigger, its sum table and one program table are dropped so that createMissing has
        // both kinds of work.
        db->execute(QStringLiteral("DROP TRIGGER KONTO_SALDO"));
        db->execute(QStringLiteral("DROP TABLE KontoSaldo"));
        db->execute(QStringLiteral("DROP TABLE Verlage"));
        // A booking of 500 cents, expected later as the sum 5.0000.
        kxrows::booking(QVariant(), QStringLiteral("E"), Money::fromCents(500), QDate(2024, 9, 1)).insert(*db);
        SchemaManager schema(*db);
        QCOMPARE(schema.missingTriggers(), QStringList{QStringLiteral("KONTO_SALDO")});
        {
            // The second attachment lasts until the end of this block.
            FbConnection other;
            other.attachLocal(db->target());
            // a program table is made anyway; the sums wait: the other workstation's statements
            // would not fire a trigger made now
            QCOMPARE(schema.createMissing(), QStringList{QStringLiteral("TABLE VERLAGE")});
            QVERIFY(!db->tableExists(QStringLiteral("KontoSaldo")));
            QCOMPARE(schema.missingTriggers(), QStringList{QStringLiteral("KONTO_SALDO")});
        }
        // With the other connection gone, the sum table, its index and the trigger are made in
        // that order.
        QCOMPARE(schema.createMissing(),
                 (QStringList{QStringLiteral("TABLE KONTOSALDO"), QStringLiteral("INDEX IX_KONTOSALDO_DATUM"),
                              QStringLiteral("TRIGGER KONTO_SALDO")}));
        // The sum table is filled from the booking that existed before it.
        QCOMPARE(column(*db, QStringLiteral("SELECT CAST(Betrag AS VARCHAR(20)) FROM KontoSaldo")), QStringList{QStringLiteral("5.0000")});
        // A third run has nothing left to create.
        QCOMPARE(schema.createMissing(), QStringList());
    }

    void onlyTheNamedTablesAreCreated()
    {
        // Starts from an empty database rather than a template copy.
        auto db = std::make_unique<FbConnection>();
        FbCreateOptions scratch;
        scratch.forcedWrites = false;
        db->createDatabase(kxfbtest::newDatabasePath(QStringLiteral("settings-only")), scratch);
        SchemaManager schema(*db);
        // Only the named table is created, given by its program name.
        schema.createMissing({QStringLiteral("Einstellungen")});
        // Besides the requested table only KX_VERSION, which holds the stamps, exists.
        QCOMPARE(db->tables(), (QStringList{QStringLiteral("EINSTELLUNGEN"), QStringLiteral("KX_VERSION")}));
        QCOMPARE(schema.tableVersion(QStringLiteral("Einstellungen")).minor, 0);
        // The requested table's index is created with it.
        QCOMPARE(count(*db, QStringLiteral("SELECT COUNT(*) FROM RDB$INDICES WHERE RDB$INDEX_NAME = "
                                           "'IX_EINSTELLUNGEN_EINTRAG'")),
                 1);
        // The other program tables are still reported missing.
        QCOMPARE(schema.missingTables().size(), 12);
    }

    void versionTest_data()
    {
        QTest::addColumn<int>("major");
        QTest::addColumn<int>("minor");
        QTest::addColumn<bool>("outdated");
        // 1.24 is the first current stamp; anything below it is outdated.
        QTest::newRow("1.23") << 1 << 23 << true;
        QTest::newRow("1.24") << 1 << 24 << false;
        QTest::newRow("1.25") << 1 << 25 << false;
        // Major 2 with minor 0 is outdated too, so the check does not treat a higher major as
        // newer.
        QTest::newRow("2.0: minor below 24") << 2 << 0 << true;
        QTest::newRow("0.30") << 0 << 30 << true;
        // The -1 values only select the branch that deletes the stamp.
        QTest::newRow("no stamp") << -1 << -1 << true;
    }
    void versionTest()
    {
        QFETCH(int, major);
        QFETCH(int, minor);
        QFETCH(bool, outdated);
        FbConnection *db = m_versionDb.get();
        SchemaManager schema(*db);
        // A negative major means the row tests a table with no stamp at all.
        if (major < 0)
            db->execute(QStringLiteral("DELETE FROM KX_VERSION WHERE TABELLE = 'BENUTZER'"));
        else
            schema.setTableVersion(QStringLiteral("Benutzer"), {major, minor});
        QCOMPARE(schema.upgradeNeeded(), outdated);
    }

    void upgradeBringsTheOlderLayoutUpToDate()
    {
        auto db = olderSchool(QStringLiteral("older"));
        UiLog log;
        SchemaManager schema(*db);
        // The older copy must need an upgrade before it runs.
        QVERIFY(schema.upgradeNeeded());

        const MaintenanceResult r = schema.upgrade();
        // Notices are taken after the upgrade so the failure text below can include them.
        log.take(schema);
        // On failure the message lists the failed steps and the texts of all message notices.
        QVERIFY2(r.ok(),
                 qPrintable(r.failedSteps().join(QLatin1Char(',')) + log.texts.join(QLatin1Char('\n'))));
        QCOMPARE(r.finalMessage(), QString());
        QCOMPARE(log.messages, QStringList());
        QCOMPARE(log.beeps, 1); // after R1

        // R2: the four tables stamped 1.24, the others keep theirs; no upgrade next time
        for (const char *t : {"EINSTELLUNGEN", "BENUTZER", "TITEL", "BESTAND"})
            QCOMPARE(schema.tableVersion(QString::fromLatin1(t)).minor, 24);
        // Konto keeps 1.23 and yet no upgrade is needed, as the next line checks.
        QCOMPARE(schema.tableVersion(QStringLiteral("Konto")).minor, 23);
        QVERIFY(!schema.upgradeNeeded());

        // R0: columns added and widened; the old table LMPakete got its columns
        for (const char *c : {"POS", "FPOS", "VD", "VT"})
            QVERIFY2(hasColumn(*db, QStringLiteral("EINSTELLUNGEN"), QString::fromLatin1(c)), c);
        for (const char *c : {"PIDCODE", "RELIGION", "STAAT", "STAAT2", "MIK", "IBAN", "BIC", "PROFILNR"})
            QVERIFY2(hasColumn(*db, QStringLiteral("BENUTZER"), QString::fromLatin1(c)), c);
        // Widened from the older layout's lengths to these.
        QCOMPARE(charLength(*db, QStringLiteral("BENUTZER"), QStringLiteral("KLASSE")), 25);
        QCOMPARE(charLength(*db, QStringLiteral("BENUTZER"), QStringLiteral("SNR")), 80);
        QCOMPARE(charLength(*db, QStringLiteral("TITEL"), QStringLiteral("F_LEIHVERTRAG")), 200);
        QCOMPARE(charLength(*db, QStringLiteral("LMBESTELLUNGEN"), QStringLiteral("LIEFERANT_ID")), 80);
        for (const char *c : {"BEMERKUNG", "ZA", "ZR", "BESTELLSCHEINNR", "GRDATUM", "SNR1", "SNR2"})
            QVERIFY2(hasColumn(*db, QStringLiteral("BESTAND"), QString::fromLatin1(c)), c);
        for (const char *c : {"LMTITEL", "BEMERKUNG", "DPOS"})
            QVERIFY2(hasColumn(*db, QStringLiteral("LMPAKETE"), QString::fromLatin1(c)), c);
        QVERIFY(hasColumn(*db, QStringLiteral("LMP_TID"), QStringLiteral("MV")));
        QVERIFY(hasColumn(*db, QStringLiteral("VERLAGE"), QStringLiteral("BEMERKUNG")));
        // the supplier key widened to 80 and still the primary key, the row kept
        QCOMPARE(charLength(*db, QStringLiteral("LIEFERANTEN"), QStringLiteral("ID")), 80);
        QVERIFY(hasPrimaryKey(*db, QStringLiteral("LIEFERANTEN")));
        QCOMPARE(column(*db, QStringLiteral("SELECT ID FROM LIEFERANTEN")),
                 QStringList{QStringLiteral("Schulbuch Müller")});
        // An 80-character key now fits, and inserting the kept key again fails, so the widened
        // column still carries the primary key.
        db->execute(QStringLiteral("INSERT INTO LIEFERANTEN (ID) VALUES (:id)"),
                    {{QStringLiteral("id"), QString(80, QLatin1Char('x'))}});
        QVERIFY_THROWS_EXCEPTION(
            FbError, db->execute(QStringLiteral("INSERT INTO LIEFERANTEN (ID) VALUES ('Schulbuch Müller')")));

        // R1: values cleaned up
        QCOMPARE(column(*db, QStringLiteral("SELECT MEDIENART FROM TITEL ORDER BY ID")),
                 (QStringList{"B", "CD", "WK", "Z", "SP", "MP3", "DVD"}));
        QCOMPARE(
            column(*db, QStringLiteral("SELECT BESCHAFFUNGSART FROM TITEL WHERE ID IN (1, 2) ORDER BY ID")),
            (QStringList{"K", "A"}));
        // Title 1 has no lending period, which column shows as "<null>".
        QCOMPARE(column(*db, QStringLiteral("SELECT LEIHDAUER FROM TITEL WHERE ID IN (1, 2) ORDER BY ID")),
                 (QStringList{"<null>", "2"}));
        // Prices are exact to four decimals, negative values included.
        QCOMPARE(column(*db, QStringLiteral(
                                 "SELECT CAST(VERLEIHPREIS AS VARCHAR(20)) FROM TITEL WHERE ID IN (1, 2, 3)"
                                 " ORDER BY ID")),
                 (QStringList{"10.0100", "12.5000", "-2.3450"}));
        QCOMPARE(column(*db, QStringLiteral("SELECT CAST(BETRAG AS VARCHAR(20)) FROM KONTO ORDER BY ID")),
                 (QStringList{"2.3500", "-2.3450"}));
        // No title is left with an unknown choice flag, and exactly one is marked as one.
        QCOMPARE(count(*db, QStringLiteral("SELECT COUNT(*) FROM TITEL WHERE WAHLTITEL IS NULL")), 0);
        QCOMPARE(count(*db, QStringLiteral("SELECT COUNT(*) FROM TITEL WHERE WAHLTITEL")), 1);
        // Each boolean is turned into T or F so both flags of a pupil fit in one string.
        QCOMPARE(
            column(*db, QStringLiteral("SELECT IIF(MIK, 'T', 'F') || IIF(BANKEINZUG, 'T', 'F') FROM BENUTZER"
                                       " ORDER BY ID")),
            (QStringList{"FF", "FT"}));
        QCOMPARE(
            column(*db, QStringLiteral("SELECT KATEGORIE || ':' || NAME FROM EINSTELLUNGEN ORDER BY ID")),
            (QStringList{"MEDIENART:MP3", "MEDIENART:DVD", "ANDERE:MP"}));

        // R3: the table without key got one; R5: the missing indexes are back
        QVERIFY(hasPrimaryKey(*db, QStringLiteral("VORBESTELLUNGEN")));
        // LMP_TID stays without a key, as in a newly created schema.
        QVERIFY(!hasPrimaryKey(*db, QStringLiteral("LMP_TID")));
        // Each index must exist exactly once.
        for (const char *ix :
             {"IX_TITEL_TITEL", "IX_EINSTELLUNGEN_EINTRAG", "IX_AUSLEIHE_DATUM", "IX_KONTO_DATUM",
              "IX_LIEFERANTEN_KATEGORIE", "IX_LMP_NR", "IX_VORBESTELLUNGEN_PID"})
            QVERIFY2(count(*db, QStringLiteral("SELECT COUNT(*) FROM RDB$INDICES WHERE RDB$INDEX_NAME = :i"),
                           {{QStringLiteral("i"), QString::fromLatin1(ix)}}) == 1,
                     ix);

        // an index the layout gained after 1.24 (the titles' school forms) is made too
        QCOMPARE(count(*db, QStringLiteral("SELECT COUNT(*) FROM RDB$INDICES WHERE RDB$INDEX_NAME = 'IX_TITEL_SCHULFORM'"
                                           " AND COALESCE(RDB$INDEX_INACTIVE, 0) = 0")),
                 1);

        // R6: broken lending-log rows gone, the good one kept
        QCOMPARE(column(*db, QStringLiteral("SELECT ID FROM AUSLEIHE")), QStringList{QStringLiteral("1")});

        // a second upgrade finds nothing left to do
        const QString after = metadataFingerprint(*db);
        QVERIFY(schema.upgrade().ok());
        QCOMPARE(metadataFingerprint(*db), after);
    }

    void failingStepIsReportedAndLeavesTheStamp()
    {
        auto db = olderSchool(QStringLiteral("failing"));
        // two pre-orders under one number: R3 cannot add the primary key
        db->execute(QStringLiteral("UPDATE VORBESTELLUNGEN SET ID = 1"));
        UiLog log;
        SchemaManager schema(*db);

        const MaintenanceResult r = schema.upgrade();
        log.take(schema);
        QVERIFY(!r.ok());
        // Only R3 is listed as failed.
        QCOMPARE(r.failedSteps(), QStringList{QStringLiteral("R3")});
        // The heading names the failed step and the kind is W.
        QCOMPARE(log.messages, QStringList{QStringLiteral("Datenbankfehler: R3|W")});
        // The text carries the engine's error, which is not compared word for word.
        QVERIFY(!log.texts.first().isEmpty()); // the engine's message
        QVERIFY(r.finalMessage().contains(QStringLiteral("R3")));
        // the scripts after R3 ran, the stamp was not written
        QVERIFY(count(*db, QStringLiteral(
                               "SELECT COUNT(*) FROM RDB$INDICES WHERE RDB$INDEX_NAME = 'IX_TITEL_TITEL'")) ==
                1);
        QCOMPARE(count(*db, QStringLiteral("SELECT COUNT(*) FROM AUSLEIHE")), 1);
        // Benutzer keeps 1.23 because a step failed.
        QCOMPARE(schema.tableVersion(QStringLiteral("Benutzer")).minor, 23);
        QVERIFY(schema.upgradeNeeded());

        // once the data is mended, the next upgrade completes and stamps
        db->execute(QStringLiteral("UPDATE VORBESTELLUNGEN SET ID = 2 WHERE PID = 2"));
        QVERIFY(schema.upgrade().ok());
        QVERIFY(!schema.upgradeNeeded());
    }

    void upgradeAndRepairRefuseWhileAnotherConnectionIsAttached()
    {
        auto db = olderSchool(QStringLiteral("in-use"));
        FbConnection other;
        other.attachLocal(db->target());
        UiLog log;
        SchemaManager schema(*db);
        // Counts attachments besides this connection: here the one other connection.
        QCOMPARE(schema.otherAttachments(), 1);

        const MaintenanceResult r = schema.upgrade();
        log.take(schema);
        // The refusal is reported as its own flag and the result is not ok.
        QVERIFY(r.refusedInUse);
        QVERIFY(!r.ok());
        // The final message includes the number of other connections.
        QVERIFY(r.finalMessage().contains(QStringLiteral("noch anderweitig geöffnet (1 weitere Verbindung)")));
        QCOMPARE(log.messages, QStringList{QStringLiteral("Datenbank wird noch benutzt|W")});
        // Repair refuses under the same condition.
        QVERIFY(!schema.DBRepair().ok());
        log.take(schema);
        QCOMPARE(log.sounds, QStringList()); // no "signal": nothing was done
        // nothing changed
        QCOMPARE(column(*db, QStringLiteral("SELECT MEDIENART FROM TITEL WHERE ID = 1")),
                 QStringList{"Buch"});
        QVERIFY(schema.upgradeNeeded());

        // After the other connection detaches the count drops to zero and the upgrade goes
        // through.
        other.detach();
        QCOMPARE(schema.otherAttachments(), 0);
        QVERIFY(schema.upgrade().ok());
        QVERIFY(!schema.upgradeNeeded());
    }

    void counterSetWhileAnotherConnectionWorks()
    {
        auto db = newSchool(QStringLiteral("counter"));
        kxrows::title(QStringLiteral("Mathematik 5")).insert(*db);
        FbConnection other;
        other.attachLocal(db->target());
        UiLog log;
        SchemaManager schema(*db);
        {
            // the other workstation is in the middle of adding a copy
            FbTransaction tx(other);
            kxrows::copy(1, QStringLiteral("V")).insert(other);
            // Setting the counter succeeds despite that open transaction.
            QVERIFY(schema.QVDBIsamSetAutoIncValue(QStringLiteral("Bestand"), 5000));
            tx.commit();
        }
        QCOMPARE(schema.autoIncValue(QStringLiteral("Bestand")), 5000);
        // The next copy from this connection gets 5001 and one from the other connection 5002, so
        // both connections continue after the new value.
        QCOMPARE(kxrows::copy(1, QStringLiteral("V")).insert(*db), 5001);
        QCOMPARE(kxrows::copy(1, QStringLiteral("V")).insert(other), 5002);
        log.take(schema);
        QCOMPARE(log.messages, QStringList());

        // An unknown table name makes the call return false and leave an error notice of kind E.
        QVERIFY(!schema.QVDBIsamSetAutoIncValue(QStringLiteral("Gibtsnicht"), 10));
        log.take(schema);
        QCOMPARE(log.messages, QStringList{QStringLiteral("Datenbankfehler Zähler|E")});
        QCOMPARE(log.texts, QStringList{QStringLiteral("Zählerstand konnte nicht verändert werden")});
    }

    void repairAndOptimiseOnAHealthyDatabase()
    {
        auto db = newSchool(QStringLiteral("healthy"));
        // A pupil with non-ASCII letters in a class, used after the repair to look it up by class.
        kxrows::pupil(QStringLiteral("Öztürk")).set({"Vorname", "Klasse"}, {"Can", "6b"}).insert(*db);
        db->execute(QStringLiteral("INSERT INTO LMP (NR) VALUES (1)"));
        UiLog log;
        SchemaManager schema(*db);
        // Index names before repair and optimisation, to compare afterwards.
        const QStringList indexes =
            column(*db, QStringLiteral("SELECT TRIM(RDB$INDEX_NAME) FROM RDB$INDICES ORDER BY 1"));

        const MaintenanceResult repair = schema.DBRepair();
        log.take(schema);
        QVERIFY2(repair.ok(), qPrintable(repair.finalMessage()));
        // A repair that ran plays the sound "signal".
        QCOMPARE(log.sounds, QStringList{QStringLiteral("signal")});
        const MaintenanceResult optimise = schema.DBOptimize();
        log.take(schema);
        QVERIFY2(optimise.ok(), qPrintable(optimise.finalMessage()));
        QCOMPARE(log.messages, QStringList());

        // Both operations leave exactly the same set of indexes.
        QCOMPARE(column(*db, QStringLiteral("SELECT TRIM(RDB$INDEX_NAME) FROM RDB$INDICES ORDER BY 1")),
                 indexes);
        // No index is left inactive.
        QCOMPARE(count(*db, QStringLiteral("SELECT COUNT(*) FROM RDB$INDICES WHERE RDB$INDEX_INACTIVE = 1")),
                 0);
        // the repair's upgrade: the supplier key is widened, the settings table stamped 1.24
        QCOMPARE(charLength(*db, QStringLiteral("LIEFERANTEN"), QStringLiteral("ID")), 80);
        QCOMPARE(schema.tableVersion(QStringLiteral("Einstellungen")).minor, 24);
        // the rebuilt unique index still guards the package numbers
        QVERIFY_THROWS_EXCEPTION(FbError, db->execute(QStringLiteral("INSERT INTO LMP (NR) VALUES (1)")));
        // The pupil is still found by class with the same name after the indexes were rebuilt.
        QCOMPARE(column(*db, QStringLiteral("SELECT NAME FROM BENUTZER WHERE KLASSE = '6b'")),
                 QStringList{"Öztürk"});
    }

    // An index left switched off (an interrupted rebuild, a restore without indexes) is
    // switched on again; one whose data breaks its rule fails the repair under its step.
    void repairSwitchesIndexesBackOn_data()
    {
        QTest::addColumn<QString>("index");
        QTest::addColumn<bool>("duplicatePackages"); // two packages with number 1 meanwhile
        QTest::addColumn<bool>("ok");
        // An index without a uniqueness rule.
        QTest::newRow("ordinary index") << "IX_BENUTZER_NAME" << false << true;
        QTest::newRow("unique package number") << "IX_LMP_NR" << false << true;
        // The unique index cannot be switched on while two packages share number 1.
        QTest::newRow("unique package number broken by the data") << "IX_LMP_NR" << true << false;
    }
    void repairSwitchesIndexesBackOn()
    {
        QFETCH(QString, index);
        QFETCH(bool, duplicatePackages);
        QFETCH(bool, ok);
        auto db = newSchool(QStringLiteral("inactive-index"));
        db->execute(QStringLiteral("INSERT INTO LMP (NR) VALUES (1)"));
        // The index name from the row is put straight into the statement.
        db->execute(QStringLiteral("ALTER INDEX %1 INACTIVE").arg(index));
        // The second number 1 is inserted only after the index is switched off, when its
        // uniqueness is not enforced.
        if (duplicatePackages)
            db->execute(QStringLiteral("INSERT INTO LMP (NR) VALUES (1)"));
        const QString inactive = QStringLiteral("SELECT COUNT(*) FROM RDB$INDICES WHERE RDB$INDEX_INACTIVE = 1");
        // Exactly one index, the one just switched off, is inactive.
        QCOMPARE(count(*db, inactive), 1);
        UiLog log;
        SchemaManager schema(*db);

        const MaintenanceResult repair = schema.DBRepair();
        log.take(schema);
        QCOMPARE(repair.ok(), ok);
        if (ok) {
            QCOMPARE(log.messages, QStringList());
            QCOMPARE(count(*db, inactive), 0);
            // Once switched on, the unique index refuses another number 1 for the rows that
            // reactivate it, and ordinary indexes leave the unique rule on package numbers in
            // place.
            QVERIFY_THROWS_EXCEPTION(FbError, db->execute(QStringLiteral("INSERT INTO LMP (NR) VALUES (1)")));
        } else {
            // The failure is reported under the step "Indexneuaufbau" alone.
            QCOMPARE(repair.failedSteps(), QStringList{QStringLiteral("Indexneuaufbau")});
            QVERIFY(repair.finalMessage().contains(QStringLiteral("Indexneuaufbau")));
            QCOMPARE(log.messages, QStringList{QStringLiteral("Datenbankfehler: Indexneuaufbau|W")});
            // The message text names the index that could not be switched on.
            QVERIFY2(log.texts.first().contains(index), qPrintable(log.texts.first()));
            // The index stays switched off.
            QCOMPARE(count(*db, inactive), 1);
        }
        // the rest of the repair ran all the same
        QCOMPARE(log.sounds, QStringList{QStringLiteral("signal")});
        // The repair's upgrade ran and stamped the settings table 1.24 even when the index step
        // failed.
        QCOMPARE(schema.tableVersion(QStringLiteral("Einstellungen")).minor, 24);
    }

    void sortOrdersMapTheProgramsIndexNames_data()
    {
        QTest::addColumn<QString>("table");
        QTest::addColumn<QString>("sortOrder");
        QTest::addColumn<bool>("known");
        QTest::addColumn<QString>("orderBy");
        // An empty sort order name stands for the primary order, ID.
        QTest::newRow("primary") << "Benutzer"
                                 << "" << true << "ID";
        QTest::newRow("ixName") << "Benutzer"
                                << "ixName" << true << "NAME, VORNAME, ID";
        // Table name and sort order name are matched regardless of letter case.
        QTest::newRow("letter case ignored") << "benutzer"
                                             << "IXKLASSE" << true << "STUFE, KLASSE, NAME, VORNAME, ID";
        QTest::newRow("booking ixDatum newest first") << "Konto"
                                                      << "ixDatum" << true << "DATUM DESC, ID DESC";
        // The same name ixDatum maps to a different order for each table.
        QTest::newRow("lending ixDatum") << "Ausleihe"
                                         << "ixDatum" << true << "DATUM, EXEMPLARID, ID";
        QTest::newRow("ixTitel of titles") << "Titel"
                                           << "ixTitel" << true << "TITEL, ID";
        QTest::newRow("ixTitel of copies") << "Bestand"
                                           << "ixTitel" << true << "TITELID, ID";
        QTest::newRow("unknown name") << "Titel"
                                      << "ixGibtsNicht" << false << "";
        // A name known for another table is not found for this one.
        QTest::newRow("name of another table") << "Titel"
                                               << "ixKlasse" << false << "";
        QTest::newRow("unknown table") << "Schule"
                                       << "" << false << "";
    }
    void sortOrdersMapTheProgramsIndexNames()
    {
        QFETCH(QString, table);
        QFETCH(QString, sortOrder);
        QFETCH(bool, known);
        QFETCH(QString, orderBy);
        // Starts empty; the unknown rows expect it to stay empty.
        QString got;
        QCOMPARE(kx::schema::SortOrderBy(table, sortOrder, got), known);
        QCOMPARE(got, orderBy);
    }

    // No assertion: the test relies on open raising an error for an ORDER BY the schema cannot
    // run.
    void everySortOrderRunsOnTheSchema()
    {
        FbConnection *db = m_shared.get();
        for (const kx::schema::TableDef &t : kx::schema::Tables()) {
            for (const kx::schema::SortOrderDef &so : t.sortOrders) {
                FbQuery q(*db,
                          QStringLiteral("SELECT * FROM %1 ORDER BY %2").arg(t.physicalName, so.orderBy));
                q.open();
            }
        }
    }

    void tableObjectsUseTheRegisteredSortOrders()
    {
        // The sort orders are registered before any FbTable is given an index name.
        kx::schema::RegisterSortOrders();
        auto db = newSchool(QStringLiteral("table-orders"));
        // Three bookings inserted out of date order, so only the ordering can put them newest
        // first.
        for (const QDate &d : {QDate(2024, 3, 1), QDate(2024, 5, 1), QDate(2024, 4, 1)})
            kxrows::Row(QStringLiteral("Konto")).set({"Datum", "Betrag"}, {d, 1}).insert(*db);
        FbTable konto(*db, QStringLiteral("Konto"));
        // ixDatum of Konto sorts by DATUM DESC, ID DESC, so the newest date comes first.
        konto.setIndexName(QStringLiteral("ixDatum"));
        konto.open();
        QStringList dates;
        for (konto.first(); !konto.eof(); konto.next())
            dates << konto.field(QStringLiteral("Datum")).asDate().toString(Qt::ISODate);
        QCOMPARE(dates, (QStringList{"2024-05-01", "2024-04-01", "2024-03-01"}));
        // ixName belongs to Benutzer, so it is refused for Konto and the index name set before
        // stays in place.
        QVERIFY_THROWS_EXCEPTION(FbError, konto.setIndexName(QStringLiteral("ixName")));
        QCOMPARE(konto.indexName(), QStringLiteral("ixDatum"));
    }
};

// Runs the tests without a GUI application object; the moc include is needed because the class
// with Q_OBJECT is declared in this file.
QTEST_GUILESS_MAIN(TestSchema)
#include "tst_schema.moc"
