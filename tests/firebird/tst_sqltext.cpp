// Script splitting and named parameters (no database needed).

#include "firebird/sqltext.h"

#include <QtTest/QTest>

using namespace kx::db;

// Table-driven checks of SplitSqlScript and ParseNamedParams. Each _data slot builds named rows,
// and the slot of the same name fetches one row per run and compares the function's result with
// the row's expectation.
class TestSqlText : public QObject
{
    Q_OBJECT
private slots:
    // Each row pairs a script with the statements expected back, each without its terminator and
    // trimmed. The rows cover semicolons inside quoted literals, q-strings, quoted names and
    // comments, a terminator changed by SET TERM, and an unterminated literal.
    void splitScript_data()
    {
        QTest::addColumn<QString>("script");
        QTest::addColumn<QStringList>("statements");
        QTest::newRow("two statements")
            << "CREATE TABLE A (X INTEGER);\nINSERT INTO A VALUES (1);"
            << QStringList{"CREATE TABLE A (X INTEGER)", "INSERT INTO A VALUES (1)"};
        QTest::newRow("last without terminator")
            << "SELECT 1 FROM RDB$DATABASE; SELECT 2 FROM RDB$DATABASE"
            << QStringList{"SELECT 1 FROM RDB$DATABASE", "SELECT 2 FROM RDB$DATABASE"};
        QTest::newRow("semicolon in string") << "INSERT INTO T VALUES ('a;b', 'it''s; ok');"
                                             << QStringList{"INSERT INTO T VALUES ('a;b', 'it''s; ok')"};
        QTest::newRow("semicolon in q-string")
            << "INSERT INTO T VALUES (q'{a;'b}');" << QStringList{"INSERT INTO T VALUES (q'{a;'b}')"};
        QTest::newRow("semicolon in quoted name")
            << "CREATE TABLE \"A;B\" (X INTEGER);" << QStringList{"CREATE TABLE \"A;B\" (X INTEGER)"};
        // Comments between statements vanish, while a statement that is commented out as a whole
        // yields nothing.
        QTest::newRow("commented-out statement")
            << "/* header */\nCREATE TABLE A (X INTEGER);\n/*CREATE UNIQUE INDEX \"ixID\" ON A (X);*/\n"
               "-- comment; with semicolon\nDROP TABLE A;"
            << QStringList{"CREATE TABLE A (X INTEGER)", "DROP TABLE A"};
        // A comment inside a statement stays part of its text, and its semicolon does not split
        // it.
        QTest::newRow("comment inside statement kept")
            << "SELECT 1 /* one; */ FROM RDB$DATABASE;"
            << QStringList{"SELECT 1 /* one; */ FROM RDB$DATABASE"};
        // After "SET TERM ^ ;" the caret ends a statement, so the semicolon inside the procedure
        // body stays in it. The SET TERM lines themselves produce no statement, and the second one
        // restores the semicolon for the last INSERT.
        QTest::newRow("set term")
            << "SET TERM ^ ;\nCREATE PROCEDURE P AS BEGIN\n  INSERT INTO A VALUES (1);\nEND^\nSET TERM ; ^\n"
               "INSERT INTO A VALUES (2);"
            << QStringList{"CREATE PROCEDURE P AS BEGIN\n  INSERT INTO A VALUES (1);\nEND",
                           "INSERT INTO A VALUES (2)"};
        // Statements that hold only blanks or comments are dropped rather than returned as empty
        // strings, so this script gives an empty list.
        QTest::newRow("only comments and blanks") << "  /* nothing */ ;\n -- more\n ;" << QStringList{};
        // An unclosed quote runs to the end of the script, so its semicolon does not split and the
        // whole text comes back as one statement.
        QTest::newRow("unterminated string") << "SELECT 'abc; FROM X" << QStringList{"SELECT 'abc; FROM X"};
    }
    void splitScript()
    {
        QFETCH(QString, script);
        QFETCH(QStringList, statements);
        QCOMPARE(SplitSqlScript(script), statements);
    }

    // Each row gives the SQL, the text expected once every named parameter is replaced by "?", and
    // the names in order of appearance, one entry per marker.
    void namedParams_data()
    {
        QTest::addColumn<QString>("sql");
        QTest::addColumn<QString>("expected");
        QTest::addColumn<QStringList>("names");
        // Names are not merged or case-folded: ":k" and ":K" give two markers and two names.
        QTest::newRow("repeated name") << "SELECT * FROM T WHERE A = :k OR B = :K"
                                       << "SELECT * FROM T WHERE A = ? OR B = ?" << QStringList{"k", "K"};
        QTest::newRow("literal and comments untouched")
            << "SELECT ':a', \":b\" FROM T -- :c\n/* :d */ WHERE X = :e"
            << "SELECT ':a', \":b\" FROM T -- :c\n/* :d */ WHERE X = ?" << QStringList{"e"};
        // A plain "?" counts as a parameter with an empty name, so each position in paramNames
        // matches the marker at that position.
        QTest::newRow("positional") << "UPDATE T SET A = ? WHERE ID = :id"
                                    << "UPDATE T SET A = ? WHERE ID = ?" << QStringList{"", "id"};
        // Only the header of EXECUTE BLOCK is rewritten. ":P" after AS stays as written and
        // reports no name.
        QTest::newRow("psql body untouched")
            << "EXECUTE BLOCK (P INTEGER = :p) AS DECLARE X INTEGER; BEGIN X = :P; END"
            << "EXECUTE BLOCK (P INTEGER = ?) AS DECLARE X INTEGER; BEGIN X = :P; END" << QStringList{"p"};
        // A trigger's text is left as it is, so ":x" in its body reports no parameter.
        QTest::newRow("ddl untouched")
            << "CREATE TRIGGER TR FOR T BEFORE INSERT AS BEGIN NEW.A = :x; END"
            << "CREATE TRIGGER TR FOR T BEFORE INSERT AS BEGIN NEW.A = :x; END" << QStringList{};
        // Expected: umlauts and ß are written out in plain and quoted names ("Rückgabedatum"
        // becomes "Rueckgabedatum", "Größe" becomes "GROESSE"), and quoted names come back in
        // upper case.
        QTest::newRow("german names written out")
            << "SELECT Rückgabedatum, \"Pos\", \"Größe\" FROM Ausleihe WHERE Rückgabedatum > :Datum"
            << "SELECT Rueckgabedatum, \"POS\", \"GROESSE\" FROM Ausleihe WHERE Rueckgabedatum > ?"
            << QStringList{"Datum"};
        // A quoted name containing a blank keeps its quotes and its case, unlike the quoted names
        // of the row before.
        QTest::newRow("quoted name with blank kept") << "SELECT \"a b\" FROM T"
                                                     << "SELECT \"a b\" FROM T" << QStringList{};
    }
    void namedParams()
    {
        QFETCH(QString, sql);
        QFETCH(QString, expected);
        QFETCH(QStringList, names);
        const FbParsedSql p = ParseNamedParams(sql);
        QCOMPARE(p.sql, expected);
        QCOMPARE(p.paramNames, names);
    }
};

// QTEST_GUILESS_MAIN runs the slots with a QCoreApplication, since these checks need no window or
// database.
QTEST_GUILESS_MAIN(TestSqlText)
#include "tst_sqltext.moc"
