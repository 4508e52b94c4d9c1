// Database helpers, the SQLite password question and the server login data.

#include "base/inifile.h"
#include "ui/fQVDBServerLoginDaten.h"
#include "firebird/dbhelpers.h"
#include "domain/sqlitefile.h"
#include "ui/fQVPasswordGetSQLite.h"
#include "domain/serverlogin.h"
#include "ui/fQVDBServerLoginDaten.h"
#include "ui/widgethelpers.h"
#include "domain/qvprog.h"
#include "firebird/fbconnection.h"
#include "firebird/fberror.h"
#include "firebird/fbquery.h"
#include "firebird/fbtable.h"
#include "support_fb.h"
#include "support_rows.h"

#include "support/dialogscript.h"
#include "support/testsupport.h"

#include <QtCore/QRegularExpression>
#include <QtCore/QSettings>
#include <QtCore/QStandardPaths>
#include <QtCore/QTemporaryDir>
#include <QtTest/QTest>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>
#include <QtGui/QScreen>

#include <sys/stat.h>

#include <sqlite3.h>

using namespace kx::db;

namespace {

// Returns the whole fixture file as UTF-8 text, or an empty string when it cannot be opened, so
// callers such as the semicolon script test must check isEmpty() before running it.
QString readFixture(const QString &name)
{
    QFile f(kxtest::sourceDir() + QStringLiteral("/fixtures/") + name);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

// Creates an SQLite file with one table; encrypted with SQLCipher when a password is given.
bool makeSQLiteFile(const QString &path, const QString &password)
{
    sqlite3 *db = nullptr;
    // Creates the file when it is missing. The open result is kept in ok so that every later step
    // is skipped once one has failed.
    bool ok = sqlite3_open_v2(QFile::encodeName(path).constData(), &db,
                              SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) == SQLITE_OK;
    // Only a non-empty password sets a key, so the plain file is an ordinary unencrypted SQLite
    // file. With SQLCipher the key must be set before any statement reads the file, which is why
    // it comes before the CREATE.
    if (ok && !password.isEmpty()) {
        const QByteArray pragma = "PRAGMA key = '" + password.toUtf8() + "'";
        ok = sqlite3_exec(db, pragma.constData(), nullptr, nullptr, nullptr) == SQLITE_OK;
    }
    // Both statements go in one sqlite3_exec call, which runs them in order and stops at the first
    // error. The && skips them entirely if opening or keying failed.
    ok = ok && sqlite3_exec(db, "CREATE TABLE schueler (name TEXT); INSERT INTO schueler VALUES ('Müller');",
                            nullptr, nullptr, nullptr) == SQLITE_OK;
    // Runs on every path, including a failed open, because sqlite3_open_v2 can hand back a handle
    // even when it fails.
    sqlite3_close_v2(db);
    return ok;
}

// Runs step on the next modal dialog, from a timer.
void onNextDialog(std::function<void(QWidget *)> step)
{
    // The timer has no parent; it deletes itself once it has found a dialog. If no visible modal
    // widget ever appears, it keeps firing every 10 ms.
    auto *timer = new QTimer;
    timer->setInterval(10);
    // The timer is also the context object, so the connection disappears together with the timer.
    QObject::connect(timer, &QTimer::timeout, timer, [timer, step]() {
        // Needs both an active modal widget and a visible one, so the step always works on a
        // dialog that is already on screen.
        if (QWidget *w = QApplication::activeModalWidget(); w && w->isVisible()) {
            // Stopped before the step runs, because a step that clicks buttons lets events run and
            // must not be started a second time by the same timer.
            timer->stop();
            // deleteLater rather than delete, because this code runs inside the timer's own
            // timeout slot.
            timer->deleteLater();
            step(w);
        }
    });
    // Must be called before the code that opens the dialog: that dialog's exec() blocks, and the
    // timer only fires from inside its event loop.
    timer->start();
}

} // namespace

// Uses one Firebird database for the whole test case, built in initTestCase. Each test gets a
// fresh program folder, cleared user settings and a reset global DBServerLogin from init().
class TestQVDB : public QObject
{
    Q_OBJECT

    FbConnection m_db;
    // Becomes the redirected home folder, so the user settings written by these tests land here
    // and nowhere else.
    QTemporaryDir m_home;
    QTemporaryDir m_files;
    // Held by pointer so that init() can replace it before each test; the previous folder and the
    // files written into it go away with it.
    std::unique_ptr<QTemporaryDir> m_prog;

    // Builds the program environment in the current program folder. Any setup.ini has to be
    // written before this call, because CheckPPortableVersion decides here, once, whether the
    // portable ini file is used.
    std::unique_ptr<TQVProg> newEnv()
    {
        auto env = std::make_unique<TQVProg>(m_prog->filePath(QStringLiteral("kornalis")));
        env->GetVersionInfo();
        env->PPortableVersion = env->CheckPPortableVersion();
        return env;
    }
    // Truncates, so writing the same name again replaces the content instead of adding to it.
    void writeProgFile(const QString &name, const QByteArray &data)
    {
        QFile f(m_prog->filePath(name));
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(data);
    }
    // Goes through the row builder, which stores an empty text as NULL; a real '' has to be
    // inserted with SQL.
    void insertPupil(const QString &name, const QVariant &klasse)
    {
        kxrows::pupil(name).set(QStringLiteral("Klasse"), klasse).insert(m_db);
    }

private slots:
    // Runs once before all tests. The home folder is redirected before anything can read or write
    // user settings.
    void initTestCase()
    {
        QVERIFY(m_home.isValid() && m_files.isValid());
        kxtest::redirectHome(m_home.path());

        kxfbtest::configureEngine();
        FbCreateOptions options;
        options.germanCollation = false; // the schema script creates the collations itself
        options.forcedWrites = false;    // a scratch database
        // The database path comes from the test support code under the name "qvdb". All tests
        // share this database, so each test deletes the rows it relies on.
        m_db.createDatabase(kxfbtest::newDatabasePath(QStringLiteral("qvdb")), options);
        // the real schema, run through the embedded resource
        ExecSQLResource(m_db, QStringLiteral("schema"));
    }

    void init()
    {
        // Replacing the pointer removes the previous test's folder, together with its setup.ini
        // and kornalis.conf.
        m_prog = std::make_unique<QTemporaryDir>();
        QVERIFY(m_prog->isValid());
        // The user settings live in the redirected home folder that all tests share. They are
        // cleared and synced to disk so that no stored login carries over into the next test.
        auto s = newEnv()->UserSettings();
        s->clear();
        s->sync();
        // Resets the global login to its default-constructed value, because loginDialog reads and
        // changes this global.
        DBServerLogin = TDBServerLogin();
    }

    // ---- database helpers

    void sessionKindOfALocalDatabase() { QCOMPARE(GetSessionKind(m_db), QStringLiteral("L")); }

    // The names are given in mixed and lower case, and each must still be found. This shows that
    // the lookup does not depend on case.
    void schemaResourceCreatedTheTablesTheyAreFoundInAnyCase()
    {
        for (const QString &t : {QStringLiteral("Benutzer"), QStringLiteral("EINSTELLUNGEN"),
                                 QStringLiteral("lmbestelldaten"), QStringLiteral("Titel")})
            QVERIFY2(DBISAMTableExists(t, m_db), qPrintable(t));
        QVERIFY(!DBISAMTableExists(QStringLiteral("Fehlt"), m_db));
        // A Firebird system table exists, but it must not be reported, so the check only covers
        // the application's own tables.
        QVERIFY(!DBISAMTableExists(QStringLiteral("RDB$RELATIONS"), m_db)); // system tables are not listed
    }

    void missingResourceIsReported()
    {
        // QFAIL is reached only if no exception is thrown; the expected outcome is an FbError of
        // kind UnknownObject.
        try {
            ExecSQLResource(m_db, QStringLiteral("gibt_es_nicht"));
            QFAIL("no error");
        } catch (const FbError &e) {
            QCOMPARE(e.kind(), FbErrorKind::UnknownObject);
        }
    }

    void scriptWithSemicolonsInLiteralsAndCommentsRunsFully()
    {
        const QString script = readFixture(QStringLiteral("script_semicolons_in_literals_and_comments.sql"));
        QVERIFY(!script.isEmpty());
        ExecSQLScript(m_db, script);
        QStringList rows;
        const QVariant n = m_db.selectValue(QStringLiteral("SELECT COUNT(*) FROM SKRIPT"));
        for (int id = 1; id <= 4; ++id)
            rows << m_db.selectValue(QStringLiteral("SELECT TXT FROM SKRIPT WHERE ID = :id"),
                                     {{QStringLiteral("id"), id}})
                        .toString();
        // Exactly four rows: no statement was lost or split into extra pieces.
        QCOMPARE(n.toInt(), 4);
        QCOMPARE(rows,
                 (QStringList{QStringLiteral("a;b"), QStringLiteral("it's; here /* no comment */"),
                              QStringLiteral("-- no comment; either"), QStringLiteral("Grüße; Straße")}));
    }

    void scriptStopsAtTheFirstFailingStatement()
    {
        // The second statement fails because table FEHLT does not exist. The function must throw
        // there and not go on to the third statement.
        QVERIFY_THROWS_EXCEPTION(FbError,
                                 ExecSQLScript(m_db, QStringLiteral("CREATE TABLE HALB (ID INTEGER);"
                                                                    "INSERT INTO FEHLT VALUES (1);"
                                                                    "CREATE TABLE NIE (ID INTEGER);")));
        QVERIFY(DBISAMTableExists(QStringLiteral("HALB"), m_db)); // committed before the failure
        QVERIFY(!DBISAMTableExists(QStringLiteral("NIE"), m_db));
    }

    // Expected order for the rows below: each value appears once, NULL and '' together count as a
    // single empty value, and firstEntry is placed at the top unless it is a marker or already
    // among the values.
    void fillDistinctValues_data()
    {
        QTest::addColumn<QString>("firstEntry");
        QTest::addColumn<bool>("keepEmpty");
        QTest::addColumn<QStringList>("expected");
        // German order: digits first, umlauts beside their base letter, lower before upper case
        const QStringList classes = {QStringLiteral("10b"),  QStringLiteral("5a"),  QStringLiteral("apfel"),
                                     QStringLiteral("Ober"), QStringLiteral("Öko"), QStringLiteral("Zebra")};
        // "<kein Leerstring>" means no first entry at all. The next row shows the marker is
        // recognised whatever its case.
        QTest::newRow("no first entry") << QStringLiteral("<kein Leerstring>") << false << classes;
        QTest::newRow("no first entry, other case")
            << QStringLiteral("<Kein Leerstring>") << false << classes;
        // keepEmpty lets pupils H (NULL) and I ('') appear as one empty entry, sorted before all
        // the classes.
        QTest::newRow("NULL and empty are one empty value")
            << QStringLiteral("<kein Leerstring>") << true << (QStringList{QString()} + classes);
        QTest::newRow("first entry on top")
            << QStringLiteral("<alle>") << false << (QStringList{QStringLiteral("<alle>")} + classes);
        // A firstEntry that is already a value is not added on top; it keeps its one place in the
        // sorted list.
        QTest::newRow("first entry already listed") << QStringLiteral("Öko") << false << classes;
        QTest::newRow("empty first entry") << QString() << false << (QStringList{QString()} + classes);
        // An empty firstEntry and the empty value merge into a single empty entry, not two.
        QTest::newRow("empty first entry and empty value")
            << QString() << true << (QStringList{QString()} + classes);
    }

    void fillDistinctValues()
    {
        QFETCH(QString, firstEntry);
        QFETCH(bool, keepEmpty);
        QFETCH(QStringList, expected);
        // The table is shared with other tests, so it is emptied first. Pupils C and G both have
        // "5a" so that the duplicate must be listed only once.
        m_db.execute(QStringLiteral("DELETE FROM BENUTZER"));
        insertPupil(QStringLiteral("A"), QStringLiteral("Zebra"));
        insertPupil(QStringLiteral("B"), QStringLiteral("Öko"));
        insertPupil(QStringLiteral("C"), QStringLiteral("5a"));
        insertPupil(QStringLiteral("D"), QStringLiteral("Ober"));
        insertPupil(QStringLiteral("E"), QStringLiteral("10b"));
        insertPupil(QStringLiteral("F"), QStringLiteral("apfel"));
        insertPupil(QStringLiteral("G"), QStringLiteral("5a"));
        insertPupil(QStringLiteral("H"), QVariant());                                         // NULL
        // a real '' (the row builder stores an empty text as NULL)
        m_db.execute(QStringLiteral("INSERT INTO BENUTZER (NAME, KLASSE) VALUES ('I', '')"));

        // Starts with a stale entry. It is missing from every expected list, so the function
        // replaces the list's contents and does not add to them.
        QStringList list{QStringLiteral("alt")};
        // The table name is given in lower case and still accepted.
        QVERIFY(FillDistinctValues(m_db, QStringLiteral("benutzer"), QStringLiteral("KLASSE"), list,
                                   firstEntry, keepEmpty));
        QCOMPARE(list, expected);
    }

    // Number columns list their values in number order, not as texts; NULL is the empty value.
    void fillDistinctValuesOfANumberColumn_data()
    {
        // The Stufe values inserted are 10, 5, NULL, 7 and 5. In number order this gives 5, 7, 10,
        // whereas text order would put "10" before "5".
        QTest::addColumn<QString>("table");
        QTest::addColumn<QString>("field");
        QTest::addColumn<bool>("keepEmpty");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("grades") << QStringLiteral("Benutzer") << QStringLiteral("Stufe") << false
                                << QStringList{"<Alle>", "5", "7", "10"};
        // With keepEmpty, the NULL row gives an empty entry right after the first entry and before
        // the smallest number.
        QTest::newRow("grades with the empty value") << QStringLiteral("Benutzer") << QStringLiteral("Stufe") << true
                                                     << QStringList{"<Alle>", "", "5", "7", "10"};
        // The IDs are inserted as 100, 9, 2 and 10 and must come out as 2, 9, 10, 100.
        QTest::newRow("title numbers") << QStringLiteral("Titel") << QStringLiteral("ID") << false
                                       << QStringList{"<Alle>", "2", "9", "10", "100"};
    }

    void fillDistinctValuesOfANumberColumn()
    {
        QFETCH(QString, table);
        QFETCH(QString, field);
        QFETCH(bool, keepEmpty);
        QFETCH(QStringList, expected);
        // Both tables are cleared and both are filled for every row, so each data row reads one
        // column while the other table also holds data.
        m_db.execute(QStringLiteral("DELETE FROM BENUTZER"));
        m_db.execute(QStringLiteral("DELETE FROM TITEL"));
        for (const QVariant &stufe : {QVariant(10), QVariant(5), QVariant(), QVariant(7), QVariant(5)})
            kxrows::pupil(QStringLiteral("x")).set(QStringLiteral("Stufe"), stufe).insert(m_db);
        for (int id : {100, 9, 2, 10})
            kxrows::title(QStringLiteral("T")).set(QStringLiteral("ID"), id).insert(m_db);
        QStringList list;
        // The return value is ignored here; only the list's contents are checked.
        FillDistinctValues(m_db, table, field, list, QStringLiteral("<Alle>"), keepEmpty);
        QCOMPARE(list, expected);
    }

    // Each row names something other than a listed column: an unlisted field, a system table, a
    // second statement in the table name, or two columns as the field. Every one must be refused.
    void fillDistinctValuesRefusesOtherColumns_data()
    {
        QTest::addColumn<QString>("table");
        QTest::addColumn<QString>("field");
        QTest::newRow("column not listed") << QStringLiteral("Benutzer") << QStringLiteral("Name");
        QTest::newRow("system table")
            << QStringLiteral("RDB$RELATIONS") << QStringLiteral("RDB$RELATION_NAME");
        QTest::newRow("statement in the table name")
            << QStringLiteral("Benutzer; DELETE FROM Benutzer") << QStringLiteral("Klasse");
        QTest::newRow("expression as field") << QStringLiteral("Benutzer") << QStringLiteral("Klasse, Name");
    }

    void fillDistinctValuesRefusesOtherColumns()
    {
        QFETCH(QString, table);
        QFETCH(QString, field);
        QStringList list{QStringLiteral("alt")};
        try {
            FillDistinctValues(m_db, table, field, list, QStringLiteral("<alle>"), false);
            QFAIL("no error");
        } catch (const FbError &e) {
            // Every refusal is reported as UnknownObject, the same kind as a missing table or
            // resource.
            QCOMPARE(e.kind(), FbErrorKind::UnknownObject);
        }
        // Even a refused call empties the list, so a caller never keeps the stale "alt" entry.
        QVERIFY(list.isEmpty());
    }

    // An empty destField means the field of the same name in the destination. When ok is false,
    // expected is the value the row had before, because a failed copy must leave the field as it
    // was.
    void copyFieldValue_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("destField");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<QVariant>("expected"); // the dest field afterwards
        QTest::newRow("same name") << "KLASSE"
                                   << "" << true << QVariant(QStringLiteral("6b"));
        QTest::newRow("number into a memo as text") << "STUFE"
                                                    << "Bemerkung" << true << QVariant(QStringLiteral("8"));
        QTest::newRow("number text into a number") << "NUMTEXT"
                                                   << "Stufe" << true << QVariant(12);
        // "abc" cannot become a number, so the copy fails and Stufe keeps the 7 it was inserted
        // with.
        QTest::newRow("text that is no number") << "TEXT"
                                                << "Stufe" << false << QVariant(7);
        // This source date must arrive as an empty value, not as a date.
        QTest::newRow("zero date becomes empty") << "DATUM0"
                                                 << "Geburtsdatum" << true << QVariant();
        QTest::newRow("date") << "DATUM"
                              << "Zugangdatum" << true << QVariant(QDate(2020, 8, 1));
        QTest::newRow("missing source field") << "FEHLT"
                                              << "Klasse" << false << QVariant(QStringLiteral("5a"));
        // The destination has no such field, so the value check below is skipped and only the
        // false result is tested.
        QTest::newRow("missing dest field") << "KLASSE"
                                            << "Fehlt" << false << QVariant();
    }

    void copyFieldValue()
    {
        QFETCH(QString, field);
        QFETCH(QString, destField);
        QFETCH(bool, ok);
        QFETCH(QVariant, expected);
        m_db.execute(QStringLiteral("DELETE FROM BENUTZER"));
        // One row with known values, so a copy that fails can be seen as an unchanged value.
        kxrows::pupil(QStringLiteral("Müller"))
            .set({"Klasse", "Stufe", "Geburtsdatum", "Bemerkung"}, {"5a", 7, QDate(2012, 5, 3), "alt"})
            .insert(m_db);
        // RDB$DATABASE always holds exactly one row, so the source query yields one record with
        // every test column.
        FbQuery source(
            m_db, QStringLiteral("SELECT '6b' AS KLASSE, 8 AS STUFE, CAST('12' AS VARCHAR(5)) AS NUMTEXT,"
                                 " CAST('abc' AS VARCHAR(5)) AS TEXT, DATE '1899-12-30' AS DATUM0,"
                                 " DATE '2020-08-01' AS DATUM FROM RDB$DATABASE"));
        source.open();
        FbTable dest(m_db, QStringLiteral("Benutzer"));
        dest.open();
        QCOMPARE(dest.recordCount(), 1);

        // a row that is only browsed is never changed
        QVERIFY(!CopyFieldValue(source, dest, field, destField));
        // While the table is only being browsed, the copy returns false and does not put the table
        // into edit mode.
        QCOMPARE(dest.state(), FbTable::State::Browse);

        dest.edit();
        QCOMPARE(CopyFieldValue(source, dest, field, destField), ok);
        // Works out the target field with the same empty-destField rule that CopyFieldValue
        // applies.
        const QString target = destField.isEmpty() ? field : destField;
        if (dest.hasField(target)) {
            QCOMPARE(dest.field(target).variant(), expected);
            // The field is marked as modified exactly when the copy succeeded.
            QCOMPARE(dest.isModified(target), ok);
        }
        // Cancelling drops the change, so the row stays as it was inserted.
        dest.cancel();
    }

    // Two tables opened on Benutzer: the source stands on Abel's row and the destination appends a
    // new row. The values are copied once under the same name and once into another column, then
    // the row is posted.
    void copyFieldValueBetweenTables()
    {
        m_db.execute(QStringLiteral("DELETE FROM BENUTZER"));
        kxrows::pupil(QStringLiteral("Abel")).set(QStringLiteral("Klasse"), QStringLiteral("5a")).insert(m_db);
        FbTable source(m_db, QStringLiteral("Benutzer"));
        source.open();
        FbTable dest(m_db, QStringLiteral("Benutzer"));
        dest.open();
        QVERIFY(dest.append());
        QVERIFY(CopyFieldValue(source, dest, QStringLiteral("Name")));
        QVERIFY(CopyFieldValue(source, dest, QStringLiteral("Klasse"), QStringLiteral("Lerngruppe")));
        // After the post, exactly one row must carry both the copied name and the class moved into
        // LERNGRUPPE.
        QVERIFY(dest.post());
        QCOMPARE(
            m_db.selectValue(
                    QStringLiteral("SELECT COUNT(*) FROM BENUTZER WHERE NAME = 'Abel' AND LERNGRUPPE = '5a'"))
                .toInt(),
            1);
    }

    // "5A" is added because it differs in case from "5a". "5a" itself already exists and an empty
    // text is never added, so the box ends with three items.
    void comboTextIsAddedOnce()
    {
        QComboBox box;
        box.setEditable(true);
        box.addItems({QStringLiteral("5a"), QStringLiteral("5b")});
        box.setEditText(QStringLiteral("5A"));
        AddComboTextToItems(&box);
        box.setEditText(QStringLiteral("5a"));
        AddComboTextToItems(&box);
        box.setEditText(QString());
        AddComboTextToItems(&box);
        QCOMPARE(box.count(), 3);
        QCOMPARE(box.itemText(2), QStringLiteral("5A"));
    }

    // ---- SQLite files

    void sqlitePassword()
    {
        const QString plain = m_files.filePath(QStringLiteral("offen.sqlite"));
        const QString locked = m_files.filePath(QStringLiteral("geschuetzt.sqlite"));
        QVERIFY(makeSQLiteFile(plain, QString()));
        QVERIFY(makeSQLiteFile(locked, QStringLiteral("Geheim-1")));
        // The right password opens the locked file, a wrong one does not, and a password given for
        // the plain file makes it fail as well.
        QVERIFY(SQLiteFileOpens(locked, QStringLiteral("Geheim-1")));
        QVERIFY(!SQLiteFileOpens(locked, QStringLiteral("falsch")));
        QVERIFY(!SQLiteFileOpens(plain, QStringLiteral("Geheim-1")));

        {
            // A script with no steps: any dialog would be unexpected. Both the plain file and a
            // missing file return an empty password without asking.
            kxtest::DialogScript dialogs;
            QCOMPARE(GetSQLitePassword(plain), QString());
            QCOMPARE(GetSQLitePassword(m_files.filePath(QStringLiteral("fehlt.sqlite"))), QString());
            QCOMPARE(dialogs.count(), 0); // no question for a file that opens without one
        }
        {
            kxtest::DialogScript dialogs;
            dialogs.answer(QStringLiteral("Geheim-1"));
            QCOMPARE(GetSQLitePassword(locked), QStringLiteral("Geheim-1"));
            QCOMPARE(dialogs.count(), 1);
            // The question text contains the word for the file password and the bare file name on
            // its own line, but not the folder path.
            QVERIFY(dialogs.text(0).contains(QStringLiteral("Dateikennwort")));
            QVERIFY(dialogs.text(0).contains(QStringLiteral("\ngeschuetzt.sqlite")));
            QVERIFY(!dialogs.text(0).contains(m_files.path())); // the name without its folder
        }
        {
            kxtest::DialogScript dialogs;
            dialogs.press(QStringLiteral("Abbrechen"));
            // Cancelling returns this fixed marker. It differs from the empty string that the next
            // block gets for an empty answer.
            QCOMPARE(GetSQLitePassword(locked), QStringLiteral("***Cancel***"));
        }
        {
            kxtest::DialogScript dialogs;
            dialogs.answer(QString()); // an empty answer is an answer, not a cancel
            QCOMPARE(GetSQLitePassword(locked), QString());
        }
    }

    // ---- server login data

    void loginDefaultsWhenNothingIsStored()
    {
        auto env = newEnv();
        TDBServerLogin login;
        login.SessionKind = QStringLiteral("L");
        LoadDBServerLogin(*env, login, env->PName, env->PName);
        QCOMPARE(login.SessionKind, QStringLiteral("R"));
        QCOMPARE(login.Server, QStringLiteral("127.0.0.1"));
        QCOMPARE(login.Port, 12005);
        QCOMPARE(login.DBName, QStringLiteral("QVS Kornalis"));
        QCOMPARE(login.DBUser, QStringLiteral("QVS Kornalis"));
        QCOMPARE(login.DBPassword, QString());
    }

    void loginRoundTrip_data()
    {
        QTest::addColumn<bool>("portable");
        QTest::newRow("user settings") << false;
        QTest::newRow("portable ini file") << true;
    }

    void loginRoundTrip()
    {
        QFETCH(bool, portable);
        if (portable)
            writeProgFile(QStringLiteral("setup.ini"), "[SETUP]\r\nPV=1\r\n");
        auto env = newEnv();
        QCOMPARE(env->PPortableVersion, portable);
        // Accept takes the port as text. The password includes ';', '=', 'é' and 'ß' so that
        // storing cannot depend on plain ASCII or ini syntax.
        const TDBServerLogin saved = TQVDBServerLoginRules::Accept(
            QStringLiteral("schulserver.local"), QStringLiteral("3051"), QStringLiteral("Gymnasium Süd"),
            QStringLiteral("ausleihe"), QStringLiteral("Gehéim;123=ß"));
        QVERIFY(SaveDBServerLogin(*env, saved));

        // what is stored: server and port plain, the other three as upper-case hex
        QMap<QString, QString> stored;
        const QStringList keys{QStringLiteral("DBServer"), QStringLiteral("DBServerPort"),
                               QStringLiteral("DBName"), QStringLiteral("DBUser"),
                               QStringLiteral("DBPassword")};
        const TIniFile ini(env->ProgIniFile());
        const auto settings = env->UserSettings();
        // Every key is read from the store in use, and the check below makes sure the other store
        // does not hold that key.
        for (const QString &k : keys) {
            stored[k] = portable ? ini.ReadString(QStringLiteral("DB"), k)
                                 : settings->value(QStringLiteral("DB/") + k).toString();
            // only one place holds the data
            QCOMPARE(portable ? settings->contains(QStringLiteral("DB/") + k)
                              : ini.ValueExists(QStringLiteral("DB"), k),
                     false);
        }
        QCOMPARE(stored[QStringLiteral("DBServer")], QStringLiteral("schulserver.local"));
        QCOMPARE(stored[QStringLiteral("DBServerPort")], QStringLiteral("3051"));
        // Name, user and password are stored as uppercase hex; server and port are stored as plain
        // text.
        static const QRegularExpression upperHex(QStringLiteral("^[0-9A-F]+$"));
        for (const QString &k :
             {QStringLiteral("DBName"), QStringLiteral("DBUser"), QStringLiteral("DBPassword")})
            QVERIFY2(upperHex.match(stored[k]).hasMatch(), qPrintable(stored[k]));
        // The hex decoded back to bytes must not contain the password's start, neither in
        // single-byte form nor as UTF-8.
        const QByteArray raw = QByteArray::fromHex(stored[QStringLiteral("DBPassword")].toLatin1());
        QVERIFY(!raw.contains("Geh") && !raw.contains(QStringLiteral("Gehéim").toUtf8()));

        TDBServerLogin loaded;
        // The defaults "Vorgabe" are passed, but since values are stored, the stored ones are
        // returned. The port text "3051" comes back as the number 3051.
        LoadDBServerLogin(*env, loaded, QStringLiteral("Vorgabe"), QStringLiteral("Vorgabe"));
        QCOMPARE(loaded.SessionKind, QStringLiteral("R"));
        QCOMPARE(loaded.Server, saved.Server);
        QCOMPARE(loaded.Port, 3051);
        QCOMPARE(loaded.DBName, saved.DBName);
        QCOMPARE(loaded.DBUser, saved.DBUser);
        QCOMPARE(loaded.DBPassword, saved.DBPassword);
    }

    void loginWithAnotherKeyIsNotReadable()
    {
        auto env = newEnv();
        TDBServerLogin saved = TQVDBServerLoginRules::Accept(QStringLiteral("10.0.0.5"),
                                                             QStringLiteral("3050"), QStringLiteral("Schule"),
                                                             QStringLiteral("lehrer"), QStringLiteral("pw"));
        QVERIFY(SaveDBServerLogin(*env, saved));
        // the keys are a setting beside the program; another key reads nothing
        writeProgFile(
            QStringLiteral("kornalis.conf"),
            "[Sicherheit]\nLoginSchluessel1=Anders1\nLoginSchluessel2=Anders2\nLoginSchluessel3=Anders3\n");
        QCOMPARE(DBServerLoginKeys(*env), (QStringList{QStringLiteral("Anders1"), QStringLiteral("Anders2"),
                                                       QStringLiteral("Anders3")}));
        TDBServerLogin loaded;
        LoadDBServerLogin(*env, loaded, QStringLiteral("Vorgabe-DB"), QStringLiteral("Vorgabe-User"));
        QCOMPARE(loaded.Server, QStringLiteral("10.0.0.5")); // plain values stay readable
        // Values that cannot be read fall back to the given defaults, and the password falls back
        // to empty.
        QCOMPARE(loaded.DBName, QStringLiteral("Vorgabe-DB"));
        QCOMPARE(loaded.DBUser, QStringLiteral("Vorgabe-User"));
        QCOMPARE(loaded.DBPassword, QString());

        // with that key in force, a new round trip works again
        QVERIFY(SaveDBServerLogin(*env, saved));
        LoadDBServerLogin(*env, loaded, QString(), QString());
        QCOMPARE(loaded.DBPassword, QStringLiteral("pw"));
    }

    // The stored server password was deciphered with the standard key from a settings file that
    // every user of the machine could read (0644), and so could the file with the keys.
    void storedLoginIsReadableByItsOwnerOnly_data()
    {
        QTest::addColumn<bool>("portable");
        QTest::newRow("user settings") << false;
        QTest::newRow("portable ini file") << true;
    }
    void storedLoginIsReadableByItsOwnerOnly()
    {
        QFETCH(bool, portable);
        if (portable)
            writeProgFile(QStringLiteral("setup.ini"), "[SETUP]\r\nPV=1\r\n");
        auto env = newEnv();
        const QString file = portable ? env->ProgIniFile() : env->UserSettings()->fileName();
        // Returns the permission bits (st_mode & 0777) of a path, or -1 when stat fails. With no
        // argument it checks the settings file of the current row.
        const auto mode = [&file](const QString &path = QString()) {
            struct stat st = {};
            return ::stat(QFile::encodeName(path.isEmpty() ? file : path).constData(), &st) == 0
                       ? int(st.st_mode & 0777)
                       : -1;
        };
        // an older program's file that everyone may read
        if (portable) {
            // Writes an unrelated value so that the file exists before its mode is set to 0644.
            TIniFile(file).WriteString(QStringLiteral("Datei"), QStringLiteral("Datenbank"),
                                       QStringLiteral("A"));
        } else {
            auto s = env->UserSettings();
            s->setValue(QStringLiteral("Datei/Datenbank"), QStringLiteral("A"));
            s->sync();
        }
        QVERIFY(QFile::setPermissions(file, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                QFileDevice::ReadGroup | QFileDevice::ReadOther));
        QCOMPARE(mode(), 0644);

        const TDBServerLogin saved = TQVDBServerLoginRules::Accept(
            QStringLiteral("10.0.0.5"), QStringLiteral("3050"), QStringLiteral("Schule"),
            QStringLiteral("lehrer"), QStringLiteral("pw"));
        // Saving a login narrows the file to owner read/write (0600).
        QVERIFY(SaveDBServerLogin(*env, saved));
        QCOMPARE(mode(), 0600);
        // other settings written later keep it so
        if (portable) {
            TIniFile(file).WriteString(QStringLiteral("Datei"), QStringLiteral("Datenbank"),
                                       QStringLiteral("B"));
        } else {
            auto s = env->UserSettings();
            s->setValue(QStringLiteral("Datei/Datenbank"), QStringLiteral("B"));
            s->sync();
        }
        // Writing other settings later must not widen the mode again.
        QCOMPARE(mode(), 0600);

        // a file that an older program left open is closed when the login is read
        QVERIFY(QFile::setPermissions(file, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                QFileDevice::ReadGroup | QFileDevice::ReadOther));
        // The file has been reopened to 0644; just reading the login brings it back to 0600.
        TDBServerLogin loaded;
        LoadDBServerLogin(*env, loaded, QString(), QString());
        QCOMPARE(loaded.DBPassword, QStringLiteral("pw"));
        QCOMPARE(mode(), 0600);

        // and so is the file with the keys
        writeProgFile(QStringLiteral("kornalis.conf"), "[Sicherheit]\nLoginSchluessel3=Eigener3\n");
        const QString conf = m_prog->filePath(QStringLiteral("kornalis.conf"));
        QVERIFY(QFile::setPermissions(conf, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                QFileDevice::ReadGroup | QFileDevice::ReadOther));
        // Only the third key is in the file, yet the list still has three entries. Reading the
        // keys also narrows kornalis.conf to 0600.
        QCOMPARE(DBServerLoginKeys(*env).at(2), QStringLiteral("Eigener3"));
        QCOMPARE(mode(conf), 0600);
    }

    void damagedStoredValuesReadAsEmpty_data()
    {
        QTest::addColumn<QString>("change");
        QTest::newRow("one digit changed") << "flip";
        QTest::newRow("cut short") << "cut";
        QTest::newRow("not hex") << "nothex";
        QTest::newRow("clear text of an old entry") << "clear";
    }

    void damagedStoredValuesReadAsEmpty()
    {
        QFETCH(QString, change);
        auto env = newEnv();
        // Uses the third login key, the same one whose value the previous test changed through
        // kornalis.conf.
        const QString key = DBServerLoginKeys(*env).at(2);
        // A round trip with the correct key is checked first, so that every damaged form below is
        // measured against a value that works.
        QString hex = CompressEncryptText(QStringLiteral("Geheim"), key);
        QCOMPARE(DecryptDecompressText(hex, key), QStringLiteral("Geheim"));
        // Each change must make decryption return an empty string. "flip" toggles the middle hex
        // digit between '0' and '1' (for 40 digits, index 20). "cut" removes the last byte.
        // "nothex" puts a 'G' at index 4. Otherwise the stored text is replaced by plain text.
        if (change == u"flip")
            hex[hex.size() / 2] = hex[hex.size() / 2] == u'0' ? u'1' : u'0';
        else if (change == u"cut")
            hex.chop(2);
        else if (change == u"nothex")
            hex[4] = u'G';
        else
            hex = QStringLiteral("Geheim");
        QCOMPARE(DecryptDecompressText(hex, key), QString());
    }

    void emptyValuesAreStoredEmpty()
    {
        // An empty value is stored as an empty string and read back as one, whatever the key.
        QCOMPARE(CompressEncryptText(QString(), QStringLiteral("k")), QString());
        QCOMPARE(DecryptDecompressText(QString(), QStringLiteral("k")), QString());
    }

    void portFromText_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("port");
        QTest::newRow("number") << "3050" << 3050;
        // Blanks around the number are ignored.
        QTest::newRow("blanks") << " 3051 " << 3051;
        // Any text that does not give a usable port, including 0, a negative number or 70000,
        // falls back to 12005.
        QTest::newRow("not a number") << "abc" << 12005;
        QTest::newRow("empty") << "" << 12005;
        QTest::newRow("zero") << "0" << 12005;
        QTest::newRow("too large") << "70000" << 12005;
        QTest::newRow("negative") << "-5" << 12005;
    }

    void portFromText()
    {
        QFETCH(QString, text);
        QFETCH(int, port);
        QCOMPARE(TQVDBServerLoginRules::PortFromText(text), port);
    }

    void loginDialog()
    {
        // The global login is seeded with the local session kind "L" so the test can show that
        // cancelling leaves it unchanged.
        DBServerLogin =
            TQVDBServerLoginRules::Accept(QStringLiteral("127.0.0.1"), QStringLiteral("12005"),
                                          QStringLiteral("Schule"), QStringLiteral("u"), QString());
        DBServerLogin.SessionKind = QStringLiteral("L");

        // any engine but the first hides the fields and disables "Speichern"
        QStringList seen;
        onNextDialog([&seen](QWidget *w) {
            auto *cb = w->findChild<QComboBox *>(QStringLiteral("cbDatenbanksystem"));
            auto *save = w->findChild<QPushButton *>(QStringLiteral("btSpeichern"));
            auto *server = w->findChild<QLineEdit *>(QStringLiteral("eServer"));
            // Records the title, header, server and port first, then one entry per database
            // engine.
            seen << w->windowTitle() << w->findChild<QLabel *>(QStringLiteral("lbHeader"))->text()
                 << server->text() << w->findChild<QLineEdit *>(QStringLiteral("ePort"))->text();
            for (int i = 0; i < cb->count(); ++i) {
                cb->setCurrentIndex(i);
                // Each entry is written as engine:save enabled:server visible:label. The bools
                // come out as 1 or 0, and only the first engine shows 1:1.
                seen << QStringLiteral("%1:%2:%3:%4")
                            .arg(cb->currentText())
                            .arg(save->isEnabled())
                            .arg(server->isVisibleTo(w))
                            .arg(w->findChild<QLabel *>(QStringLiteral("lbDatenbanksystem"))->text());
            }
            // Index 1 is an engine whose save button is disabled, so this click changes nothing
            // and the cancel click below closes the dialog.
            cb->setCurrentIndex(1);
            save->click(); // disabled: nothing happens
            w->findChild<QPushButton *>(QStringLiteral("btAbbrechen"))->click();
        });
        // Cancelling returns false.
        QVERIFY(!EditDBServerLogin());
        QCOMPARE(seen,
                 (QStringList{QStringLiteral(" QVS Kornalis"),
                              QStringLiteral("Zugangsdaten zur Netzwerkdatenbank"),
                              QStringLiteral("127.0.0.1"), QStringLiteral("12005"),
                              QStringLiteral("QVS Datenbankserver DBI:1:1:QVS Datenbankserver DBI"),
                              QStringLiteral("Firebird:0:0:Firebird"), QStringLiteral("MySQL:0:0:MySQL"),
                              QStringLiteral("PostgreSQL:0:0:PostgreSQL")}));
        QCOMPARE(DBServerLogin.SessionKind, QStringLiteral("L")); // unchanged

        // The second dialog fills every field but gives an invalid port. Saving returns true, sets
        // the session kind to "R" and stores the fallback port 12005.
        onNextDialog([](QWidget *w) {
            w->findChild<QLineEdit *>(QStringLiteral("eServer"))->setText(QStringLiteral("10.1.1.1"));
            w->findChild<QLineEdit *>(QStringLiteral("ePort"))->setText(QStringLiteral("abc"));
            w->findChild<QLineEdit *>(QStringLiteral("eDatenbankname"))
                ->setText(QStringLiteral("Realschule"));
            w->findChild<QLineEdit *>(QStringLiteral("eBenutzername"))->setText(QStringLiteral("ausleihe"));
            w->findChild<QLineEdit *>(QStringLiteral("ePasswort"))->setText(QStringLiteral("pw"));
            w->findChild<QPushButton *>(QStringLiteral("btSpeichern"))->click();
        });
        QVERIFY(EditDBServerLogin());
        QCOMPARE(DBServerLogin.SessionKind, QStringLiteral("R"));
        QCOMPARE(DBServerLogin.Server, QStringLiteral("10.1.1.1"));
        QCOMPARE(DBServerLogin.Port, 12005);
        QCOMPARE(DBServerLogin.DBName, QStringLiteral("Realschule"));
        QCOMPARE(DBServerLogin.DBUser, QStringLiteral("ausleihe"));
        QCOMPARE(DBServerLogin.DBPassword, QStringLiteral("pw"));
    }

    // A main window pushed mostly past the screen's left edge: the login dialog centred on it
    // would open partly off the screen; it opens wholly on it.
    void serverLoginOpensOnTheScreen()
    {
        // The owner is 1000 pixels wide and starts 900 pixels left of the available area, so only
        // 100 pixels are on screen. Its centre lies 400 pixels left of the area's edge.
        QWidget owner;
        const QRect area = owner.screen()->availableGeometry();
        owner.setGeometry(area.left() - 900, area.top() + 100, 1000, 600);
        owner.show();
        // Waits until the owner is shown, so its geometry is final before the dialog is placed
        // relative to it.
        QVERIFY(QTest::qWaitForWindowExposed(&owner));
        QRect opened;
        onNextDialog([&opened](QWidget *w) {
            opened = w->frameGeometry();
            w->findChild<QPushButton *>(QStringLiteral("btAbbrechen"))->click();
        });
        QVERIFY(!EditDBServerLogin(&owner));
        // A valid rectangle proves that the step ran on the login dialog before the check below.
        QVERIFY(opened.isValid());
        QVERIFY2(area.contains(opened), qPrintable(QStringLiteral("%1,%2 %3x%4")
                                                        .arg(opened.x())
                                                        .arg(opened.y())
                                                        .arg(opened.width())
                                                        .arg(opened.height())));
    }
};

// QTEST_MAIN creates the application object; onNextDialog depends on it through
// QApplication::activeModalWidget.
QTEST_MAIN(TestQVDB)
#include "tst_qvdb.moc"
