// The settings store on real embedded databases.

#include "domain/qveinstellungen.h"
#include "firebird/fbconnection.h"
#include "firebird/fberror.h"
#include "firebird/fbquery.h"
#include "firebird/fbtransaction.h"
#include "support_fb.h"
#include "support_prompts.h"

#include <QtTest/QTest>

using namespace kx::db;

namespace {

// Selects which typed Write/Read pair of the store the data-driven tests go through; each row of
// typedRoundTrip_data pairs a kind with the TYP code and value column it must produce.
enum class Kind
{
    String,
    Integer,
    Float,
    Bool,
    DateTime,
    TXT,
    BLB,
    BLBBytes,
};

// Builds a byte array whose first 256 bytes are 0 to 255 in order, so every byte value occurs, and
// whose remaining bytes come from a xorshift generator with a fixed seed, so each run yields the
// same content. For size 256 the loop never reaches the generator; for 70000 it fills 69744 bytes
// from it.
QByteArray allBytes(int size)
{
    QByteArray b(size, '\0');
    quint32 x = 2463534242u; // fixed xorshift sequence
    for (int i = 0; i < size; ++i) {
        if (i < 256) {
            b[i] = char(i);
            continue;
        }
        // The three shift-and-xor steps advance the 32-bit state; only its low byte is stored.
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        b[i] = char(x & 0xFF);
    }
    return b;
}

} // namespace


class TestOptionsStore : public QObject
{
    Q_OBJECT

    FbConnection m_db;
    // Its database is created empty, so every statement on the settings table fails there; the
    // failure tests bind the store to it.
    FbConnection m_bare; // a database without the settings table
    // One store shared by all test functions; init rebinds it to m_db each time because several
    // tests switch its provider.
    TQVOptions m_store;
    // Read by the DBOpenCheck hook installed in initTestCase; init sets it back to true before
    // every test.
    bool m_open = true;
    kxtest::RecordingPrompts m_prompts; // the plain boxes the domain shows
    // Only prompts of kind "box" count here; cleanup fails any test that leaves one behind.
    QStringList boxes() const { return m_prompts.texts(QStringLiteral("box")); }

    // Compares with IS NOT DISTINCT FROM so that a NULL category or name matches a NULL parameter;
    // a plain = would find no row for empty texts stored as NULL.
    int rowCount(const QString &kategorie, const QString &name)
    {
        return m_db
            .selectValue(
                QStringLiteral("SELECT COUNT(*) FROM EINSTELLUNGEN WHERE KATEGORIE IS NOT DISTINCT FROM "
                               ":k AND NAME IS NOT DISTINCT FROM :n"),
                {{QStringLiteral("k"), kategorie}, {QStringLiteral("n"), name}})
            .toInt();
    }
    int totalRows() { return m_db.selectValue(QStringLiteral("SELECT COUNT(*) FROM EINSTELLUNGEN")).toInt(); }
    // Reads one column of the lowest-ID row for the pair; the column name is pasted into the SQL,
    // so it must be a real column. It compares with =, so it cannot find rows whose category or
    // name is NULL.
    QVariant column(const QString &kategorie, const QString &name, const QString &col)
    {
        return m_db.selectValue(
            QStringLiteral("SELECT FIRST 1 %1 FROM EINSTELLUNGEN WHERE KATEGORIE = :k AND "
                           "NAME = :n ORDER BY ID")
                .arg(col),
            {{QStringLiteral("k"), kategorie}, {QStringLiteral("n"), name}});
    }

    // Routes a QVariant to the typed writer for kind, converting with the matching QVariant
    // accessor; BLB passes a string, BLBBytes a byte array.
    void write(Kind kind, const QString &k, const QString &n, const QVariant &v)
    {
        switch (kind) {
        case Kind::String:
            return m_store.WriteDBString(k, n, v.toString());
        case Kind::Integer:
            return m_store.WriteDBInteger(k, n, v.toInt());
        case Kind::Float:
            return m_store.WriteDBFloat(k, n, v.toDouble());
        case Kind::Bool:
            return m_store.WriteDBBool(k, n, v.toBool());
        case Kind::DateTime:
            return m_store.WriteDBDateTime(k, n, v.toDateTime());
        case Kind::TXT:
            return m_store.WriteDBTXT(k, n, v.toString());
        case Kind::BLB:
            return m_store.WriteDBBLB(k, n, v.toString());
        case Kind::BLBBytes:
            return m_store.WriteDBBLBBytes(k, n, v.toByteArray());
        }
    }
    // Counterpart of write: calls the typed reader with def converted to the kind's type and wraps
    // the result back into a QVariant, so data rows of every kind can be compared with QCOMPARE.
    QVariant read(Kind kind, const QString &k, const QString &n, const QVariant &def)
    {
        switch (kind) {
        case Kind::String:
            return m_store.ReadDBString(k, n, def.toString());
        case Kind::Integer:
            return m_store.ReadDBInteger(k, n, def.toInt());
        case Kind::Float:
            return m_store.ReadDBFloat(k, n, def.toDouble());
        case Kind::Bool:
            return m_store.ReadDBBool(k, n, def.toBool());
        case Kind::DateTime:
            return m_store.ReadDBDateTime(k, n, def.toDateTime());
        case Kind::TXT:
            return m_store.ReadDBTXT(k, n, def.toString());
        case Kind::BLB:
            return m_store.ReadDBBLB(k, n, def.toString());
        case Kind::BLBBytes:
            return m_store.ReadDBBLBBytes(k, n, def.toByteArray());
        }
        // Reached only if kind holds a value outside the enum; the switch covers each enumerator.
        return {};
    }

private slots:
    // Creates two scratch databases without forced writes, checks that Setup adds the settings
    // table with its index and is idempotent, and only then installs the open-check hook that
    // later tests toggle through m_open.
    void initTestCase()
    {
        kxfbtest::configureEngine();
        FbCreateOptions scratch;
        scratch.forcedWrites = false;
        m_db.createDatabase(kxfbtest::newDatabasePath(QStringLiteral("options")), scratch);
        m_bare.createDatabase(kxfbtest::newDatabasePath(QStringLiteral("bare")), scratch);

        // Setup creates the table and its index in a database that lacks them
        QVERIFY(!m_db.tableExists(QStringLiteral("Einstellungen")));
        // The provider is bound here; the parameterless Setup call below relies on it staying
        // bound.
        QVERIFY(m_store.Setup([this]() { return &m_db; }));
        QVERIFY(m_db.tableExists(QStringLiteral("Einstellungen")));
        // Primary-key indexes are left out by their PK_ prefix, so only segments of the other
        // indexes on the table are counted.
        QCOMPARE(
            m_db.selectValue(QStringLiteral("SELECT COUNT(*) FROM RDB$INDEX_SEGMENTS s JOIN RDB$INDICES i ON "
                                            "i.RDB$INDEX_NAME = s.RDB$INDEX_NAME WHERE i.RDB$RELATION_NAME = "
                                            "'EINSTELLUNGEN' AND i.RDB$INDEX_NAME NOT STARTING WITH 'PK_'"))
                .toInt(),
            2);                   // the index on (Kategorie, Name)
        QVERIFY(m_store.Setup()); // again: nothing to do
        m_store.DBOpenCheck = [this]() { return m_open; };
    }

    // Runs before each test: resets the open flag, forgets recorded prompts, rebinds the store to
    // m_db and empties the settings table, so no test sees rows or a provider left by the one
    // before.
    void init()
    {
        m_open = true;
        m_prompts.clear();
        m_store.SetConnectionProvider([this]() { return &m_db; });
        m_db.execute(QStringLiteral("DELETE FROM EINSTELLUNGEN"));
    }

    // Every test must end with no unread box; tests that expect one check it and then clear
    // m_prompts, otherwise this fails and prints the box texts.
    void cleanup() { QVERIFY2(boxes().isEmpty(), qPrintable(boxes().join(u'\n'))); }

    // Uses a fresh store with its own TablePreparer hook to see which connection Setup prepares:
    // without a bound provider Setup still succeeds but calls nothing, and with one it passes
    // exactly the connection the provider returns.
    void setupPreparesTheTableOnTheBoundConnection()
    {
        TQVOptions store;
        FbConnection *prepared = nullptr;
        store.TablePreparer = [&](FbConnection &c) { prepared = &c; };
        QVERIFY(store.Setup()); // nothing bound yet: nothing to prepare
        QVERIFY(!prepared);
        QVERIFY(store.Setup([this]() { return &m_db; }));
        QCOMPARE(prepared, &m_db);
        QCOMPARE(store.TableName, QStringLiteral("Einstellungen"));
    }

    // Each row gives kind, value, default, the TYP code the row must carry and the column that
    // must hold the value: 0/VS string, 1/VI integer, 2/VB bool, 3/VF float, 4/VDT date-time,
    // 6/VTXT long text, and 7/VBLB for both blob kinds.
    void typedRoundTrip_data()
    {
        QTest::addColumn<Kind>("kind");
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<QVariant>("def");
        QTest::addColumn<int>("typ");
        QTest::addColumn<QString>("valueColumn");

        const QString umlauts = QStringLiteral("Müller-Öztürk, Straße 5 – Äpfel für 3 € ☃");
        QTest::newRow("string") << Kind::String << QVariant(umlauts) << QVariant(QStringLiteral("def")) << 0
                                << "VS";
        // The smallest int, written as -2147483647 - 1 because the literal 2147483648 does not fit
        // in int, so the QVariant holds an int.
        QTest::newRow("integer") << Kind::Integer << QVariant(-2147483647 - 1) << QVariant(7) << 1 << "VI";
        // 0.1 + 0.2 has no short exact decimal form, so the row checks that such a double survives
        // the round trip.
        QTest::newRow("float") << Kind::Float << QVariant(0.1 + 0.2) << QVariant(1.5) << 3 << "VF";
        QTest::newRow("bool") << Kind::Bool << QVariant(true) << QVariant(false) << 2 << "VB";
        // A leap day with 250 milliseconds, so date, time and the fraction of a second must all
        // come back.
        QTest::newRow("datetime") << Kind::DateTime
                                  << QVariant(QDateTime(QDate(2024, 2, 29), QTime(13, 45, 10, 250)))
                                  << QVariant(QDateTime(QDate(2000, 1, 1), QTime(0, 0))) << 4 << "VDT";
        // 800 repetitions of a 17-character line mixing CRLF and LF, 13600 characters in all, so
        // long text and both line endings must survive unchanged.
        QTest::newRow("long text") << Kind::TXT
                                   << QVariant(QStringLiteral("Zeile Ä\r\nZeile ß\n").repeated(800))
                                   << QVariant(QStringLiteral("def")) << 6 << "VTXT";
        QTest::newRow("blob text") << Kind::BLB << QVariant(QStringLiteral("Grüße, Œuvre – 10 € „Zitat“"))
                                   << QVariant(QStringLiteral("def")) << 7 << "VBLB";
        // Every byte value plus a long generated tail; it lands in the same VBLB column with TYP 7
        // as blob text, and its default is a byte array.
        QTest::newRow("blob bytes") << Kind::BLBBytes << QVariant(allBytes(70000))
                                    << QVariant(QByteArray("def")) << 7 << "VBLB";
    }

    // Per kind: a missing pair returns the default, one write creates exactly one row with the
    // expected TYP and a non-NULL value column, the value reads back equal, a second write updates
    // instead of inserting, and lookups with changed case of category or name miss and return the
    // default.
    void typedRoundTrip()
    {
        QFETCH(Kind, kind);
        QFETCH(QVariant, value);
        QFETCH(QVariant, def);
        QFETCH(int, typ);
        QFETCH(QString, valueColumn);
        const QString kat = QStringLiteral("Prüfung");
        const QString name = QStringLiteral("Größe");

        QCOMPARE(read(kind, kat, name, def), def); // missing pair: the default
        write(kind, kat, name, value);
        QCOMPARE(rowCount(kat, name), 1);
        QCOMPARE(column(kat, name, QStringLiteral("TYP")).toInt(), typ);
        // isValid is false for a NULL column, so this proves the value landed in the column named
        // by the data row.
        QVERIFY(column(kat, name, valueColumn).isValid());
        QCOMPARE(read(kind, kat, name, def), value);
        // writing again updates the row
        write(kind, kat, name, value);
        QCOMPARE(rowCount(kat, name), 1);
        // category and name are compared with case
        QCOMPARE(read(kind, kat.toUpper(), name, def), def);
        QCOMPARE(read(kind, kat, name.toLower(), def), def);
    }

    // 256 byte values followed by five zero bytes, so neither an inner zero byte nor trailing
    // zeros may be cut; the check reads the raw column, not through the store.
    void blobBytesAreStoredExactly()
    {
        const QByteArray bytes = allBytes(256) + QByteArray(5, '\0');
        m_store.WriteDBBLBBytes(QStringLiteral("BRIEFKOPF-WPT"), QStringLiteral("Standardkopf"), bytes);
        QCOMPARE(
            column(QStringLiteral("BRIEFKOPF-WPT"), QStringLiteral("Standardkopf"), QStringLiteral("VBLB"))
                .toByteArray(),
            bytes);
    }

    // The text includes a character outside the Basic Multilingual Plane; the column must hold the
    // UTF-8 bytes and the read must decode them back to the same string.
    void blobTextKeepsEveryCharacter()
    {
        m_store.WriteDBBLB(QStringLiteral("K"), QStringLiteral("N"), QStringLiteral("Ä€ Ω 😀"));
        QCOMPARE(column(QStringLiteral("K"), QStringLiteral("N"), QStringLiteral("VBLB")).toByteArray(),
                 QStringLiteral("Ä€ Ω 😀").toUtf8());
        QCOMPARE(m_store.ReadDBBLB(QStringLiteral("K"), QStringLiteral("N"), QString()),
                 QStringLiteral("Ä€ Ω 😀"));
    }

    // The bytes are written raw and the expected result is their Windows-1252 reading, so
    // ReadDBBLB has to accept blob text in that code page as well as UTF-8.
    void blobTextInTheWindowsCodePageIsStillRead()
    {
        m_store.WriteDBBLBBytes(QStringLiteral("K"), QStringLiteral("N"),
                                QByteArray("Gr\xFC\xDF"
                                           "e \x80"));
        QCOMPARE(m_store.ReadDBBLB(QStringLiteral("K"), QStringLiteral("N"), QString()),
                 QStringLiteral("Grüße €"));
    }

    // Each row pairs an empty value of a nullable kind with a non-empty default; the invalid
    // QDateTime stands for no date.
    void emptyValueIsStoredAsNullAndReadsEmpty_data()
    {
        QTest::addColumn<Kind>("kind");
        QTest::addColumn<QVariant>("empty");
        QTest::addColumn<QVariant>("def");
        QTest::addColumn<QString>("valueColumn");
        QTest::newRow("string") << Kind::String << QVariant(QString()) << QVariant(QStringLiteral("def"))
                                << "VS";
        QTest::newRow("long text") << Kind::TXT << QVariant(QString()) << QVariant(QStringLiteral("def"))
                                   << "VTXT";
        QTest::newRow("blob") << Kind::BLBBytes << QVariant(QByteArray()) << QVariant(QByteArray("def"))
                              << "VBLB";
        QTest::newRow("no date") << Kind::DateTime << QVariant(QDateTime())
                                 << QVariant(QDateTime(QDate(2020, 8, 1), QTime(0, 0))) << "VDT";
    }

    // Writes the default first so the row exists with a value, then overwrites it with the empty
    // value: the column must become NULL, and reading must return the empty value rather than the
    // default because the row is there.
    void emptyValueIsStoredAsNullAndReadsEmpty()
    {
        QFETCH(Kind, kind);
        QFETCH(QVariant, empty);
        QFETCH(QVariant, def);
        QFETCH(QString, valueColumn);
        write(kind, QStringLiteral("Schule"), QStringLiteral("Bemerkung"), def); // a value first
        write(kind, QStringLiteral("Schule"), QStringLiteral("Bemerkung"), empty);
        QVERIFY(
            !column(QStringLiteral("Schule"), QStringLiteral("Bemerkung"), valueColumn).isValid()); // NULL
        // the row exists, so its empty column is the value, not the default
        QCOMPARE(read(kind, QStringLiteral("Schule"), QStringLiteral("Bemerkung"), def), empty);
    }

    // A string row leaves VI, VB, VF and VDT NULL; reading them gives 0, false, 0.0 and an invalid
    // date-time instead of the passed defaults, since the row exists.
    void emptyColumnOfAnotherTypeReadsAsTheTypesEmptyValue()
    {
        m_store.WriteDBString(QStringLiteral("Kornalis"), QStringLiteral("Anfang"), QStringLiteral("x"));
        QCOMPARE(m_store.ReadDBInteger(QStringLiteral("Kornalis"), QStringLiteral("Anfang"), 7), 0);
        QCOMPARE(m_store.ReadDBBool(QStringLiteral("Kornalis"), QStringLiteral("Anfang"), true), false);
        QCOMPARE(m_store.ReadDBFloat(QStringLiteral("Kornalis"), QStringLiteral("Anfang"), 2.5), 0.0);
        QVERIFY(!m_store
                     .ReadDBDateTime(QStringLiteral("Kornalis"), QStringLiteral("Anfang"),
                                     QDateTime(QDate(2020, 1, 1), QTime(0, 0)))
                     .isValid());
    }

    // A string written over an integer pair keeps one row and sets TYP to 0, the string code,
    // while VI keeps 5, so both typed reads still succeed.
    void anotherTypeKeepsOneRowAndTheEarlierColumn()
    {
        m_store.WriteDBInteger(QStringLiteral("K"), QStringLiteral("N"), 5);
        m_store.WriteDBString(QStringLiteral("K"), QStringLiteral("N"), QStringLiteral("fünf"));
        QCOMPARE(rowCount(QStringLiteral("K"), QStringLiteral("N")), 1);
        QCOMPARE(column(QStringLiteral("K"), QStringLiteral("N"), QStringLiteral("TYP")).toInt(), 0);
        QCOMPARE(m_store.ReadDBInteger(QStringLiteral("K"), QStringLiteral("N"), 0), 5);
        QCOMPARE(m_store.ReadDBString(QStringLiteral("K"), QStringLiteral("N"), QString()),
                 QStringLiteral("fünf"));
    }

    void emptyCategoryAndNameFindTheirRow()
    {
        // empty texts are stored as NULL; the lookup must still find the pair
        m_store.WriteDBInteger(QString(), QString(), 1);
        // The second write must find the NULL-keyed row and update it, so the table keeps one row
        // holding 2.
        m_store.WriteDBInteger(QString(), QString(), 2);
        QCOMPARE(totalRows(), 1);
        QCOMPARE(m_store.ReadDBInteger(QString(), QString(), 0), 2);
        QVERIFY(m_store.GetIDFromName(QString(), QString()) > 0);
        m_store.DeleteEinstellung(QString(), QString());
        QCOMPARE(totalRows(), 0);
    }

    // Category is cut to 40 characters, name to 150 and the string value to 250; the count uses
    // cut keys, while write, read and ID lookup pass the full texts and must cut them alike to hit
    // the same row. Example: 60 "K" become 40, 200 "Ä" become 150, 300 "ö" read back as 250.
    void overlongTextsAreCutTheSameWayEverywhere()
    {
        const QString kat = QStringLiteral("K").repeated(60);
        const QString name = QStringLiteral("Ä").repeated(200);
        const QString value = QStringLiteral("ö").repeated(300);
        m_store.WriteDBString(kat, name, value);
        QCOMPARE(rowCount(kat.left(40), name.left(150)), 1);
        QCOMPARE(m_store.ReadDBString(kat, name, QString()), value.left(250));
        m_store.WriteDBString(kat, name, QStringLiteral("neu"));
        QCOMPARE(totalRows(), 1);
        QVERIFY(m_store.GetIDFromName(kat, name) > 0);
    }

    // Rows inserted directly, past the store, get ascending IDs; the read returns the first value,
    // 1, and one write sets VI to 3 on both rows.
    void duplicateRowsReadTheFirstAndAreWrittenTogether()
    {
        // two workstations created the same pair at once
        for (int v : {1, 2})
            m_db.execute(QStringLiteral(
                             "INSERT INTO EINSTELLUNGEN (KATEGORIE, NAME, TYP, VI) VALUES ('K', 'N', 1, :v)"),
                         {{QStringLiteral("v"), v}});
        QCOMPARE(m_store.ReadDBInteger(QStringLiteral("K"), QStringLiteral("N"), 0), 1);
        m_store.WriteDBInteger(QStringLiteral("K"), QStringLiteral("N"), 3);
        QCOMPARE(m_db.selectValue(QStringLiteral("SELECT COUNT(*) FROM EINSTELLUNGEN WHERE VI = 3")).toInt(),
                 2);
    }

    // check runs under both ways of having no database: m_open false for DBOpenCheck, and a
    // provider returning null. In each, writes are dropped and reads return the passed defaults
    // without a box, so at the end only the earlier "alt" row is left.
    void withoutOpenDatabaseReadsGiveDefaultsAndWritesDoNothing()
    {
        m_store.WriteDBString(QStringLiteral("K"), QStringLiteral("N"), QStringLiteral("alt"));
        auto check = [this]() {
            m_store.WriteDBString(QStringLiteral("K"), QStringLiteral("N"), QStringLiteral("neu"));
            m_store.WriteDBInteger(QStringLiteral("K"), QStringLiteral("M"), 1);
            QCOMPARE(m_store.ReadDBString(QStringLiteral("K"), QStringLiteral("N"), QStringLiteral("def")),
                     QStringLiteral("def"));
            QCOMPARE(m_store.ReadDBBLBBytes(QStringLiteral("K"), QStringLiteral("N"), QByteArray("d")),
                     QByteArray("d"));
        };
        m_open = false; // the program's flag: no school database open
        check();
        m_open = true;
        // The cast gives the lambda the FbConnection pointer return type instead of
        // std::nullptr_t.
        m_store.SetConnectionProvider([]() { return static_cast<FbConnection *>(nullptr); });
        check();
        m_store.SetConnectionProvider([this]() { return &m_db; });
        QCOMPARE(totalRows(), 1);
        QCOMPARE(column(QStringLiteral("K"), QStringLiteral("N"), QStringLiteral("VS")).toString(),
                 QStringLiteral("alt"));
    }

    // A fresh store has no provider, so these row operations throw FbError of kind NotConnected
    // instead of falling back as the typed reads and writes do.
    void rowOperationsWithoutConnectionThrow()
    {
        TQVOptions store;
        // try/catch instead of QVERIFY_THROWS_EXCEPTION so the error kind can be checked too.
        try {
            store.GetIDFromName(QStringLiteral("K"), QStringLiteral("N"));
            QFAIL("no error");
        } catch (const FbError &e) {
            QCOMPARE(e.kind(), FbErrorKind::NotConnected);
        }
        QVERIFY_THROWS_EXCEPTION(FbError, store.CountEinstellungenKategorie(QStringLiteral("K")));
        QVERIFY_THROWS_EXCEPTION(FbError, store.DeleteEinstellungenKategorie(QStringLiteral("K")));
    }

    // Store writes on m_db join an open FbTransaction: they are visible to reads inside it, vanish
    // on rollback and persist after commit.
    void writeInsideRolledBackTransactionLeavesNothing()
    {
        m_store.WriteDBString(QStringLiteral("Schule"), QStringLiteral("Name"), QStringLiteral("alt"));
        {
            FbTransaction tx(m_db);
            m_store.WriteDBString(QStringLiteral("Schule"), QStringLiteral("Name"), QStringLiteral("neu"));
            m_store.WriteDBInteger(QStringLiteral("Schule"), QStringLiteral("Stufen"), 13);
            // inside the transaction the store sees its own writes
            QCOMPARE(m_store.ReadDBString(QStringLiteral("Schule"), QStringLiteral("Name"), QString()),
                     QStringLiteral("neu"));
            tx.rollback();
        }
        QCOMPARE(m_store.ReadDBString(QStringLiteral("Schule"), QStringLiteral("Name"), QString()),
                 QStringLiteral("alt"));
        QCOMPARE(m_store.ReadDBInteger(QStringLiteral("Schule"), QStringLiteral("Stufen"), -1), -1);
        // Only the "alt" row written before the transaction is left.
        QCOMPARE(totalRows(), 1);

        FbTransaction tx(m_db);
        m_store.WriteDBInteger(QStringLiteral("Schule"), QStringLiteral("Stufen"), 13);
        tx.commit();
        QCOMPARE(m_store.ReadDBInteger(QStringLiteral("Schule"), QStringLiteral("Stufen"), -1), 13);
    }

    // m_bare has no settings table, so every write fails; outside a transaction the store shows a
    // box naming the table and returns, inside one it throws and shows no box.
    void failedWriteIsReportedOutsideAndThrownInsideTransaction()
    {
        m_store.SetConnectionProvider([this]() { return &m_bare; });
        m_store.WriteDBString(QStringLiteral("K"), QStringLiteral("N"), QStringLiteral("x"));
        QCOMPARE(boxes().size(), 1);
        QVERIFY2(boxes().first().contains(QStringLiteral("EINSTELLUNGEN"), Qt::CaseInsensitive),
                 qPrintable(boxes().first()));
        // Clears the box just checked so cleanup does not fail.
        m_prompts.clear();

        // inside a transaction the owner must learn of it, to roll everything back
        FbTransaction tx(m_bare);
        QVERIFY_THROWS_EXCEPTION(FbError,
                                 m_store.WriteDBInteger(QStringLiteral("K"), QStringLiteral("N"), 1));
        QVERIFY(boxes().isEmpty());
        tx.rollback();
    }

    // Unlike the no-database case, a failing read does not fall back to the default; the FbError
    // reaches the caller.
    void readErrorsReachTheCaller()
    {
        m_store.SetConnectionProvider([this]() { return &m_bare; });
        QVERIFY_THROWS_EXCEPTION(FbError,
                                 m_store.ReadDBString(QStringLiteral("K"), QStringLiteral("N"), QString()));
    }

    // Five rows in three categories. Counting matches the category without case, Ü included;
    // deleting matches with case, so deleting "schule" leaves all three "Schule" rows. "<ALLE>"
    // stands for every category for both count and delete.
    void countDeleteAndLookup()
    {
        for (const QString &n : {QStringLiteral("Name"), QStringLiteral("Ort"), QStringLiteral("PLZ")})
            m_store.WriteDBString(QStringLiteral("Schule"), n, QStringLiteral("x"));
        m_store.WriteDBString(QStringLiteral("SCHULFORM"), QStringLiteral("GYM"),
                              QStringLiteral("Gymnasium"));
        m_store.WriteDBString(QStringLiteral("Prüfung"), QStringLiteral("a"), QStringLiteral("x"));

        // counting ignores case (umlauts included), deleting does not
        QCOMPARE(m_store.CountEinstellungenKategorie(QStringLiteral("schule")), 3);
        QCOMPARE(m_store.CountEinstellungenKategorie(QStringLiteral("PRÜFUNG")), 1);
        QCOMPARE(m_store.CountEinstellungenKategorie(QStringLiteral("Fehlt")), 0);
        QCOMPARE(m_store.CountEinstellungenKategorie(QStringLiteral("<ALLE>")), 5);
        m_store.DeleteEinstellungenKategorie(QStringLiteral("schule"));
        QCOMPARE(m_store.CountEinstellungenKategorie(QStringLiteral("Schule")), 3);

        // GetIDFromName returns the row's ID, and -1 for a pair it cannot find, the name compared
        // with case.
        const int id = m_store.GetIDFromName(QStringLiteral("Schule"), QStringLiteral("Ort"));
        QCOMPARE(id, column(QStringLiteral("Schule"), QStringLiteral("Ort"), QStringLiteral("ID")).toInt());
        QCOMPARE(m_store.GetIDFromName(QStringLiteral("Schule"), QStringLiteral("ort")), -1);
        m_store.DeleteEinstellung(QStringLiteral("Schule"), QStringLiteral("Ort"));
        QCOMPARE(m_store.GetIDFromName(QStringLiteral("Schule"), QStringLiteral("Ort")), -1);
        QCOMPARE(m_store.CountEinstellungenKategorie(QStringLiteral("Schule")), 2);

        m_store.DeleteEinstellungenKategorie(QStringLiteral("Schule"));
        QCOMPARE(m_store.CountEinstellungenKategorie(QStringLiteral("<ALLE>")), 2);
        m_store.DeleteEinstellungenKategorie(QStringLiteral("<ALLE>"));
        QCOMPARE(totalRows(), 0);
    }
};

QTEST_GUILESS_MAIN(TestOptionsStore)
#include "tst_optionsstore.moc"
