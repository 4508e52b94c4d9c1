// The text-block store on a real school database: the table an old school gets at its next
// opening, the look-up of codes whatever their letter case (the engine's UPPER on both sides),
// several codes joined, saving over an existing code, the recent list, the deletions, and the
// imports and exports of every file kind: a collection file imported twice changes nothing, an
// encrypted one opens with its password and a cancelled prompt stops silently, a dBase file of
// the export lands in the collection chosen, a damaged file writes nothing (not even the
// deletion asked for), and "Abbrechen" stores nothing.

#include "base/textblockfiles.h"
#include "domain/data.h"
#include "domain/qvprog.h"
#include "domain/sqlitedb.h"
#include "domain/textblocks/textblocksqlite.h"
#include "domain/textblocks/textblockstore.h"
#include "firebird/fbconnection.h"
#include "firebird/fbquery.h"
#include "firebird/schema.h"
#include "support_dm.h"
#include "support_prompts.h"

#include <QtCore/QFile>
#include <QtCore/QProcess>
#include <QtCore/QTemporaryDir>
#include <QtTest/QTest>

using namespace kx::db;
using kxdmtest::Globals;

namespace {

// Name of the school that every case except the old-school one works in; init opens it again
// whenever an earlier case has left the database closed.
const QString kSchool = QStringLiteral("Bausteine");

// Every helper below queries the connection held by dmData, so it sees whichever school was opened
// last.
FbConnection &db()
{
    return dmData->DataBase();
}

// The where text is appended straight after the table name, so it must begin with a space, as in "
// WHERE KZ <> 'V'"; with the default empty text every row is counted, and params are bound by
// name.
int count(const QString &where = QString(), const QVariantMap &params = {})
{
    return db().selectValue(QStringLiteral("SELECT COUNT(*) FROM Textbausteine") + where, params).toInt();
}

// Every block as "collection/code/text/area/rating", ordered.
QStringList blocks()
{
    QStringList out;
    // Ordering by collection, code and then ID makes the list comparable as a whole; an empty area
    // leaves two slashes next to each other, as in "1/abc/eins//0".
    FbQuery q(db(), QStringLiteral("SELECT SammlungID, KZ, Text, Fachbereich, Wertung FROM Textbausteine"
                                   " ORDER BY SammlungID, KZ, ID"));
    q.open();
    for (; !q.eof(); q.next())
        out << QStringLiteral("%1/%2/%3/%4/%5")
                   .arg(q.field(0).asString(), q.field(1).asString(), q.field(2).asString(), q.field(3).asString(),
                        q.field(4).asString());
    return out;
}

// The IDs come back ascending and comma-joined, so comparing the string taken before and after an
// action shows whether rows were updated in place rather than deleted and written again.
QString ids()
{
    QStringList out;
    FbQuery q(db(), QStringLiteral("SELECT ID FROM Textbausteine ORDER BY ID"));
    q.open();
    for (; !q.eof(); q.next())
        out << q.field(0).asString();
    return out.join(u',');
}

// Clear comes first so that no field of the block saved before carries over; ID -1 asks for a new
// block. QVERIFY only returns from this helper, so the calling case goes on after a failed save
// but is marked failed.
void add(int collection, const QString &code, const QString &text, const QString &area = QString(), int rating = 0)
{
    TQVTextbausteine &s = *TextBlockStore;
    s.ABaustein.Clear();
    s.ABaustein.SammlungID = collection;
    s.ABaustein.Code = code;
    s.ABaustein.Text = text;
    s.ABaustein.Bereich = area;
    s.ABaustein.Wertung = rating;
    QVERIFY(s.ABausteinSaveID(-1));
}

// Builds a plain record for the file writers; no database is touched.
TQVTextBlockRecord record(int collection, const QString &code, const QString &text, const QString &area, int rating)
{
    TQVTextBlockRecord b;
    b.collection = collection;
    b.code = code;
    b.text = text;
    b.area = area;
    b.rating = rating;
    return b;
}

// A second connection of its own to a school file, used to change the schema past dmData or to
// stand in for another workstation; its lifetime is the scope of the unique_ptr, which is why the
// uses below sit in their own braces.
std::unique_ptr<FbConnection> attach(const QString &file)
{
    auto c = std::make_unique<FbConnection>(QStringLiteral("Test"), QStringLiteral("Test"));
    c->attachLocal(file);
    return c;
}

// Runs gfix with -mode (read_only or read_write) as SYSDBA; the result is true only if the process
// finished within 30 seconds, exited normally and returned 0, so a gfix that cannot be started
// also gives false.
bool databaseMode(const QString &file, const QString &mode)
{
    QProcess gfix;
    gfix.start(QStringLiteral("gfix"),
               {QStringLiteral("-mode"), mode, QStringLiteral("-user"), QStringLiteral("SYSDBA"), file});
    return gfix.waitForFinished(30000) && gfix.exitStatus() == QProcess::NormalExit && gfix.exitCode() == 0;
}

} // namespace

// All cases share one Globals and one store object created in initTestCase; init empties the table
// and resets the store's selection fields before each case, so no case depends on the one run
// before it.
class TestTextBlockStore : public QObject
{
    Q_OBJECT

    std::unique_ptr<Globals> m_g;
    // Holds every file written or imported by the cases; QTemporaryDir removes it together with
    // its contents when the test object goes away.
    QTemporaryDir m_files;

    QString file(const QString &name) const { return m_files.filePath(name); }
    // Path of the database file inside a school's directory as Globals lays it out.
    QString schoolFile(const QString &name) const { return TdmData::DatabaseFile(m_g->schoolDir(name)); }

    // The three blocks most cases start from: two in collection 1, one in collection 2.
    void threeBlocks()
    {
        // The codes are chosen for the look-up cases: a plain digit, "Maß" with ß, and "ärger"
        // starting with an umlaut in another collection.
        add(1, QStringLiteral("1"), QStringLiteral("Erster Text"), QStringLiteral("Deutsch"), 2);
        add(1, QStringLiteral("Maß"), QStringLiteral("Zweiter Text"), QStringLiteral("Mathe"), 0);
        add(2, QStringLiteral("ärger"), QStringLiteral("Dritter Text"), QStringLiteral("Deutsch"), 5);
    }

private slots:
    // The store exists before the first opening; the prompt log is local to this function, so
    // prompts of that first opening are recorded but never checked.
    void initTestCase()
    {
        kxdmtest::QuietPlatformWarnings();
        QVERIFY(m_files.isValid());
        m_g = std::make_unique<Globals>();
        QVERIFY(m_g->isValid());
        TextBlockStore = new TQVTextbausteine();
        kxtest::RecordingPrompts log;
        QVERIFY(Globals::openLocal(kSchool));
    }

    void init()
    {
        // A case such as the old-school one closes the database, so the default school is reopened
        // here; then every row is deleted and the fields of the shared store are reset to their
        // starting values.
        if (!dmData->State().open)
            QVERIFY(Globals::openLocal(kSchool));
        db().execute(QStringLiteral("DELETE FROM Textbausteine"));
        TQVTextbausteine &s = *TextBlockStore;
        s.ASammlungID = 1;
        s.AGruppeID = 0;
        s.ABereich.clear();
        s.AWertung = 0;
        s.NeueZeile = false;
        s.ListeLetzteBausteine.clear();
        s.ABaustein.Clear();
        // Removes any variable source a case installed, such as the pupil values in
        // variablesAreResolvedForThePupil.
        s.Values = {};
    }

    void cleanupTestCase()
    {
        // The store is deleted before the database is closed and the globals are released.
        delete TextBlockStore;
        TextBlockStore = nullptr;
        dmData->DBClose();
        m_g.reset();
    }

    // ---- the table

    void anOldSchoolGetsTheTableAtItsNextOpening()
    {
        // Opening a name that does not exist yet creates a school whose table starts at minor
        // version 0.
        const QString name = QStringLiteral("AlteSchule");
        QVERIFY(Globals::openLocal(name));
        QVERIFY(db().tableExists(QStringLiteral("Textbausteine")));
        QCOMPARE(SchemaManager(db()).tableVersion(QStringLiteral("Textbausteine")).minor, 0);
        dmData->DBClose();
        {
            // Dropping the table and its row in KX_VERSION leaves the file as a school that never
            // had the table; both are removed so no trace of it remains.
            auto c = attach(schoolFile(name));
            c->execute(QStringLiteral("DROP TABLE Textbausteine"));
            c->execute(QStringLiteral("DELETE FROM KX_VERSION WHERE TABELLE = 'TEXTBAUSTEINE'"));
        }
        // a read-only school stays as it is, without a failed attempt to write
        QVERIFY(databaseMode(schoolFile(name), QStringLiteral("read_only")));
        {
            kxtest::RecordingPrompts log;
            QVERIFY(Globals::openLocal(name));
            // The read-only notice is the only prompt, and Setup then fails instead of writing, so
            // the table stays missing.
            QCOMPARE(log.headings(), QStringList{QStringLiteral("Datenbank schreibgeschützt (Hinweis 120)")});
            QVERIFY(!db().tableExists(QStringLiteral("Textbausteine")));
            QVERIFY(!TextBlockStore->Setup());
        }
        dmData->DBClose();
        // The read-only flag is cleared along with the database mode, so the next opening is not
        // treated as read-only.
        ProgEnv->ReadOnly = false;
        QVERIFY(databaseMode(schoolFile(name), QStringLiteral("read_write")));
        // another workstation in the school does not keep it from the new table
        auto other = attach(schoolFile(name));
        {
            kxtest::RecordingPrompts log;
            QVERIFY(Globals::openLocal(name));
            QVERIFY2(log.shown().isEmpty(), qPrintable(log.dump()));
        }
        QVERIFY(db().tableExists(QStringLiteral("Textbausteine")));
        QVERIFY(SchemaManager(db()).missingObjects().addedTables.isEmpty());
        add(1, QStringLiteral("X"), QStringLiteral("geht"));
        // The second connection sees the saved row, so the table was created in the shared file
        // itself.
        QCOMPARE(other->selectValue(QStringLiteral("SELECT COUNT(*) FROM Textbausteine")).toInt(), 1);
        dmData->DBClose();
    }

    void anEmptyTableIsFilledOnce()
    {
        // the blocks of an earlier program version beside the database come first
        QString error;
        // The record is given collection 0, yet the check below expects collection 1 in the table.
        QVERIFY(WriteTbsFile(m_g->schoolDir(kSchool) + QStringLiteral("/Textbausteine.tbs"),
                             {record(0, QStringLiteral("alt"), QStringLiteral("Aus der alten Version"), QStringLiteral("A"), 1)},
                             &error));
        kxtest::RecordingPrompts log;
        QVERIFY(TextBlockStore->Setup());
        QCOMPARE(blocks(), QStringList{QStringLiteral("1/alt/Aus der alten Version/A/1")});
        // With the file removed and the table emptied again, Setup has only the sample rows to
        // fill it from.
        QVERIFY(QFile::remove(m_g->schoolDir(kSchool) + QStringLiteral("/Textbausteine.tbs")));
        // without that file the sample collection of the program
        db().execute(QStringLiteral("DELETE FROM Textbausteine"));
        QVERIFY(TextBlockStore->Setup());
        QCOMPARE(count(), SampleTextBlockRows().size());
        QVERIFY(count() > 10);
        QVERIFY(TextBlockStore->Bereiche.contains(QStringLiteral("Versetzung")));
        // a table with blocks is left alone
        db().execute(QStringLiteral("DELETE FROM Textbausteine WHERE KZ <> 'V'"));
        QVERIFY(TextBlockStore->Setup());
        QCOMPARE(count(), 1);
        // No prompt appeared in any of the three Setup calls.
        QVERIFY2(log.shown().isEmpty(), qPrintable(log.dump()));
    }

    // ---- look-ups

    void codesAreFoundWhateverTheirCase_data()
    {
        QTest::addColumn<QString>("asked");
        // Collection -1 searches every collection, as the row "every collection" shows; an
        // expected empty text means not found.
        QTest::addColumn<int>("collection");
        QTest::addColumn<QString>("text");
        QTest::newRow("as stored") << "Maß" << 1 << "Zweiter Text";
        QTest::newRow("upper case with ß") << "MAß" << 1 << "Zweiter Text";
        QTest::newRow("lower case") << "maß" << 1 << "Zweiter Text";
        // The upper case of ß stays ß, so "MASS" must not find "Maß".
        QTest::newRow("ß is not SS") << "MASS" << 1 << "";
        QTest::newRow("umlaut upper case") << "ÄRGER" << 2 << "Dritter Text";
        QTest::newRow("other collection") << "ÄRGER" << 1 << "";
        QTest::newRow("every collection") << "Ärger" << -1 << "Dritter Text";
        // Forty-one ones must simply find nothing.
        QTest::newRow("longer than a code") << QString(41, u'1') << 1 << "";
    }
    void codesAreFoundWhateverTheirCase()
    {
        QFETCH(QString, asked);
        QFETCH(int, collection);
        QFETCH(QString, text);
        threeBlocks();
        TextBlockStore->ASammlungID = collection;
        QCOMPARE(TextBlockStore->GetTBText(asked), text);
        // Both look-ups are held to the same expectation: TBExists is true exactly when GetTBText
        // returns a text.
        QCOMPARE(TextBlockStore->TBExists(asked), !text.isEmpty());
    }

    void theExactSpellingWins()
    {
        // The two codes differ only in case and sit in collections 1 and 3; with every collection
        // searched, an exact spelling must win over a match that only ignores case.
        add(1, QStringLiteral("ab"), QStringLiteral("klein"));
        add(3, QStringLiteral("AB"), QStringLiteral("groß"));
        TextBlockStore->ASammlungID = -1;
        QCOMPARE(TextBlockStore->GetTBText(QStringLiteral("AB")), QStringLiteral("groß"));
        QCOMPARE(TextBlockStore->GetTBText(QStringLiteral("ab")), QStringLiteral("klein"));
    }

    void severalCodesAreJoined_data()
    {
        QTest::addColumn<QString>("codes");
        QTest::addColumn<bool>("newLine");
        QTest::addColumn<QString>("expected");
        // Codes are joined by '+'; unknown and empty parts are skipped, and the known texts are
        // joined by a space, or by a line break when NeueZeile is set.
        QTest::newRow("two") << "1+maß" << false << "Erster Text Zweiter Text";
        QTest::newRow("second unknown") << "1+7" << false << "Erster Text";
        QTest::newRow("first unknown") << "7+1" << false << "Erster Text";
        QTest::newRow("none known") << "7+8" << false << "";
        // "1++maß+" holds two empty parts, which must give the same text as "1+maß".
        QTest::newRow("empty parts") << "1++maß+" << false << "Erster Text Zweiter Text";
        QTest::newRow("on new lines") << "1+maß" << true << "Erster Text\nZweiter Text";
    }
    void severalCodesAreJoined()
    {
        QFETCH(QString, codes);
        QFETCH(bool, newLine);
        QFETCH(QString, expected);
        threeBlocks();
        TextBlockStore->NeueZeile = newLine;
        QCOMPARE(TextBlockStore->GetTBFromCode(codes), expected);
    }

    void variablesAreResolvedForThePupil()
    {
        // The stored text holds a pupil variable, the <Er/Sie> choice and a trailing '#'.
        add(1, QStringLiteral("V"), QStringLiteral("<Schülervorname> wird versetzt; <Er/Sie> kommt in Klasse 6.#"));
        // Values is a callable that the store calls when it resolves a text; here it gives gender
        // "W" and one variable.
        TextBlockStore->Values = [] {
            TQVTextBlockValues v;
            v.gender = QStringLiteral("W");
            v.variables = {{QStringLiteral("<Schülervorname>"), QStringLiteral("Lisa")}};
            return v;
        };
        // The lower-case "v" still finds "V"; "<Er/Sie>" becomes "Sie" for gender "W" and the
        // trailing '#' becomes a line break.
        QCOMPARE(TextBlockStore->GetTBFromCode(QStringLiteral("v")),
                 QStringLiteral("Lisa wird versetzt; Sie kommt in Klasse 6.\n"));
        // the recent list keeps the raw text
        QCOMPARE(TextBlockStore->ListeLetzteBausteine.first(),
                 QStringLiteral("<Schülervorname> wird versetzt; <Er/Sie> kommt in Klasse 6.#"));
    }

    void theRecentListKeepsTheTwentyNewest()
    {
        TQVTextbausteine &s = *TextBlockStore;
        // Twenty-one additions keep twenty entries with the newest first, so "Text 1" drops out
        // and "Text 2" is last.
        for (int i = 1; i <= 21; ++i)
            s.ListeLetzteBausteineAdd(QStringLiteral("Text %1").arg(i));
        QCOMPARE(s.ListeLetzteBausteine.size(), 20);
        QCOMPARE(s.ListeLetzteBausteine.first(), QStringLiteral("Text 21"));
        QCOMPARE(s.ListeLetzteBausteine.last(), QStringLiteral("Text 2"));
        // "TEXT 5" replaces "Text 5", which differs only in case; it moves to the front and the
        // size stays twenty.
        s.ListeLetzteBausteineAdd(QStringLiteral("TEXT 5"));
        QCOMPARE(s.ListeLetzteBausteine.size(), 20);
        QCOMPARE(s.ListeLetzteBausteine.first(), QStringLiteral("TEXT 5"));
        QCOMPARE(s.ListeLetzteBausteine.count(QStringLiteral("Text 5")), 0);
        // An empty text is not added, so the first entry does not change.
        s.ListeLetzteBausteineAdd(QString());
        QCOMPARE(s.ListeLetzteBausteine.first(), QStringLiteral("TEXT 5"));
    }

    // ---- saving and deleting

    void savingUnderAnExistingCodeUpdatesThatBlock()
    {
        add(2, QStringLiteral("abc"), QStringLiteral("alt"));
        const QString before = ids();
        // Saving "ABC" in the same collection updates the "abc" block: the IDs stay the same while
        // the code, text, area and rating all take the new values.
        add(2, QStringLiteral("ABC"), QStringLiteral("neu"), QStringLiteral("D"), 3);
        QCOMPARE(ids(), before);
        QCOMPARE(blocks(), QStringList{QStringLiteral("2/ABC/neu/D/3")});
        // another collection gets a block of its own; collection 0 counts as 1
        add(0, QStringLiteral("abc"), QStringLiteral("eins"));
        QCOMPARE(blocks(), (QStringList{QStringLiteral("1/abc/eins//0"), QStringLiteral("2/ABC/neu/D/3")}));
        // an empty text stores nothing
        TextBlockStore->ABaustein.Text.clear();
        QVERIFY(!TextBlockStore->ABausteinSaveID(-1));
        QCOMPARE(TextBlockStore->AddTBABaustein(), 0);
        QCOMPARE(count(), 2);
    }

    void blocksWithoutCodeAreMatchedByTheirText()
    {
        TQVTextbausteine &s = *TextBlockStore;
        // A block without a code is found again by its text, so the second identical call adds no
        // row.
        for (int i = 0; i < 2; ++i)
            s.AddTBString(QString(), QStringLiteral("Ein Text ohne Kürzel, zweimal übernommen"), QStringLiteral("B"), 1);
        QCOMPARE(count(), 1);
    }

    void marksMovesAndDeletions()
    {
        threeBlocks();
        TQVTextbausteine &s = *TextBlockStore;
        // Looks up the ID of code "1" in collection 1, then marks that block and moves every
        // marked block into the area "Neu".
        const int id = s.GetBausteinIDFromCode(QStringLiteral("1"), 1);
        s.BausteinMarkID(id, true);
        s.BausteinMoveFachbereichMark(QStringLiteral("Neu"));
        // The condition relies on the column M being usable as a boolean on its own.
        QCOMPARE(count(QStringLiteral(" WHERE Fachbereich = 'Neu' AND M")), 1);
        QVERIFY(s.Bereiche.contains(QStringLiteral("Neu")));
        // The new name is trimmed to "Alt", one row is renamed and the current area follows the
        // new name.
        QCOMPARE(s.BereichRename(QStringLiteral("Neu"), QStringLiteral(" Alt ")), 1);
        QCOMPARE(s.ABereich, QStringLiteral("Alt"));
        QCOMPARE(s.DeleteBausteinAllMark(), 1);
        QCOMPARE(count(), 2);
        // With the two blocks left in collections 1 and 2, DeleteAll(0) removes none, while -1
        // removes both and leaves the collection list empty.
        QCOMPARE(s.DeleteAll(0), 0);
        QCOMPARE(count(), 2);
        QCOMPARE(s.DeleteAll(-1), 2);
        QCOMPARE(count(), 0);
        QVERIFY(s.Sammlungen.isEmpty());
    }

    // ---- imports

    void aCollectionFileImportedTwiceChangesNothing()
    {
        QString error;
        // The third record has an empty text; it must be skipped and counted rather than written.
        QVERIFY2(WriteTextBlocksSQLite(file(QStringLiteral("sammlung.qvtbs")),
                                       {record(2, QStringLiteral("a"), QStringLiteral("Text A"), QStringLiteral("D"), 1),
                                        record(5, QStringLiteral("B"), QStringLiteral("Text B"), QString(), 0),
                                        record(5, QStringLiteral("leer"), QString(), QString(), 0)},
                                       &error),
                 qPrintable(error));
        kxtest::RecordingPrompts log;
        const TQVTextBlockImportResult first =
            TextBlockStore->ImportFile(file(QStringLiteral("sammlung.qvtbs")), TQVTextBlockImportTarget());
        QVERIFY(first.ok);
        QCOMPARE(first.written, 2);
        QCOMPARE(first.emptyTexts, 1);
        const QStringList after = blocks();
        QCOMPARE(after, (QStringList{QStringLiteral("2/a/Text A/D/1"), QStringLiteral("5/B/Text B//0")}));
        const QString firstIds = ids();
        // A second import of the same file leaves the rows and their IDs unchanged, so matching
        // blocks are not written again as new rows.
        QVERIFY(TextBlockStore->ImportFile(file(QStringLiteral("sammlung.qvtbs")), TQVTextBlockImportTarget()).ok);
        QCOMPARE(blocks(), after);
        QCOMPARE(ids(), firstIds);
        // The collection list holds the collection numbers as text, ascending.
        QCOMPARE(TextBlockStore->Sammlungen, (QStringList{QStringLiteral("2"), QStringLiteral("5")}));
        QVERIFY2(log.shown().isEmpty(), qPrintable(log.dump()));
    }

    void encryptedCollectionFiles_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("stored");
        QTest::addColumn<QString>("message");
        QTest::newRow("right password") << "geheim" << true << "";
        // The row labelled as a cancelled prompt returns this text from the prompt and expects no
        // message at all.
        QTest::newRow("prompt cancelled: silent") << "***Cancel***" << false << "";
        QTest::newRow("wrong password") << "falsch" << false << "Kennwort ungültig oder Datei beschädigt";
    }
    void encryptedCollectionFiles()
    {
        QFETCH(QString, typed);
        QFETCH(bool, stored);
        QFETCH(QString, message);
        const QString name = file(QStringLiteral("geheim.qvtbs"));
        // Every data row writes this file anew in the shared directory, so the one left by the row
        // before is removed first.
        QFile::remove(name);
        {
            TSQLiteDb sqlite;
            // The third argument sets the password the file is created with; the minimal table has
            // no collection or area column, so the block arrives in collection 1 with an empty
            // area.
            QVERIFY(sqlite.open(name, TSQLiteDb::Create, QStringLiteral("geheim")));
            QVERIFY(sqlite.exec(QStringLiteral("CREATE TABLE Textbausteine (KZ TEXT, Text TEXT, Wertung INTEGER)")));
            QVERIFY(sqlite.exec(QStringLiteral("INSERT INTO Textbausteine VALUES ('g', 'Geheimer Text', 4)")));
        }
        add(1, QStringLiteral("vorher"), QStringLiteral("bleibt"));
        TQVTextBlockImportTarget target;
        target.collection = 1;
        // The deletion asked for must only happen when the file is read: on failure the block
        // "vorher" has to stay.
        target.deleteFirst = true;
        kxtest::RecordingPrompts log;
        const TQVTextBlockImportResult r =
            TextBlockStore->ImportFile(name, target, [typed](const QString &) { return typed; });
        QCOMPARE(r.ok, stored);
        QCOMPARE(blocks(), stored ? QStringList{QStringLiteral("1/g/Geheimer Text//4")}
                                  : QStringList{QStringLiteral("1/vorher/bleibt//0")});
        // Warnings are recorded as kind "W" and message boxes as "box"; the wrong password must
        // give exactly one, beginning with the expected text.
        const QStringList boxes = log.texts(QStringLiteral("W")) + log.texts(QStringLiteral("box"));
        if (message.isEmpty()) {
            QVERIFY2(boxes.isEmpty(), qPrintable(log.dump()));
        } else {
            QCOMPARE(boxes.size(), 1);
            QVERIFY(boxes.first().startsWith(message));
        }
    }

    void aFileWithoutBlocksSaysSo()
    {
        const QString name = file(QStringLiteral("fremd.db"));
        {
            TSQLiteDb sqlite;
            QVERIFY(sqlite.open(name, TSQLiteDb::Create));
            QVERIFY(sqlite.exec(QStringLiteral("CREATE TABLE Schueler (Name TEXT)")));
        }
        kxtest::RecordingPrompts log;
        // A SQLite file with only an unrelated table fails the import with an information hint
        // that names the file by its base name.
        QVERIFY(!TextBlockStore->ImportFile(name, TQVTextBlockImportTarget()).ok);
        const kxtest::Shown *hint = log.find(QStringLiteral("Hinweis"));
        QVERIFY2(hint, qPrintable(log.dump()));
        QCOMPARE(hint->text, QStringLiteral("Die Datei \"fremd.db\" enthält keine verwendbaren Textbausteine."));
        QCOMPARE(hint->kind, QStringLiteral("I"));
    }

    void aDamagedFileWritesNothing_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("text");
        // Nine bytes are chopped off a two-record file, so reading stops partway and a "W" warning
        // naming the file is expected.
        QByteArray cut = TbsBytes({record(0, QStringLiteral("1"), QStringLiteral("Eins"), QString(), 0),
                                   record(0, QStringLiteral("2"), QStringLiteral("Zwei"), QString(), 0)});
        cut.chop(9);
        QTest::newRow("cut short") << cut << "W" << "Die Textbausteindatei \"import.tbs\" ist beschädigt";
        QByteArray sig = cut;
        // Changing byte 3 of the cut copy breaks its signature; this row expects the format
        // message instead of the damage one, so the header check comes before the cut is noticed.
        sig[3] = 'X';
        QTest::newRow("wrong signature") << sig << "box" << "Ungültiges Format der Textbausteindatei";
    }
    void aDamagedFileWritesNothing()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, kind);
        QFETCH(QString, text);
        // This block in the target collection must survive the failed import even though
        // deleteFirst is set.
        add(1, QStringLiteral("mein"), QStringLiteral("Eigener Baustein"));
        QFile f(file(QStringLiteral("import.tbs")));
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
        f.close();
        TQVTextBlockImportTarget target;
        target.collection = 1;
        target.deleteFirst = true; // the deletion belongs to the import: nothing happens
        kxtest::RecordingPrompts log;
        QVERIFY(!TextBlockStore->ImportFile(file(QStringLiteral("import.tbs")), target).ok);
        QCOMPARE(blocks(), QStringList{QStringLiteral("1/mein/Eigener Baustein//0")});
        const QStringList shown = log.texts(kind);
        QCOMPARE(shown.size(), 1);
        QVERIFY2(shown.first().startsWith(text), qPrintable(shown.first()));
    }

    void deletingFirstTakesTheCollectionsOfTheFile()
    {
        add(1, QStringLiteral("eins"), QStringLiteral("bleibt in 1"));
        add(2, QStringLiteral("weg"), QStringLiteral("nicht in der Datei"));
        add(2, QStringLiteral("a"), QStringLiteral("alte Fassung"));
        QString error;
        QVERIFY(WriteTextBlocksSQLite(file(QStringLiteral("zwei.qvtbs")),
                                      {record(2, QStringLiteral("a"), QStringLiteral("neue Fassung"), QString(), 0),
                                       record(4, QStringLiteral("v"), QStringLiteral("vier"), QString(), 0)},
                                      &error));
        // With no collection set, the file's own collections are used: deleteFirst empties only
        // collections 2 and 4, so "weg" goes while collection 1 stays.
        TQVTextBlockImportTarget target; // the file's own collections
        target.deleteFirst = true;
        kxtest::RecordingPrompts log;
        QVERIFY(TextBlockStore->ImportFile(file(QStringLiteral("zwei.qvtbs")), target).ok);
        QCOMPARE(blocks(), (QStringList{QStringLiteral("1/eins/bleibt in 1//0"), QStringLiteral("2/a/neue Fassung//0"),
                                        QStringLiteral("4/v/vier//0")}));
    }

    void abbrechenStoresNothing()
    {
        add(1, QStringLiteral("mein"), QStringLiteral("Eigener Baustein"));
        QList<TQVTextBlockRecord> many;
        for (int i = 0; i < 10; ++i)
            many << record(0, QStringLiteral("k%1").arg(i), QStringLiteral("Text %1").arg(i), QString(), 0);
        QString error;
        QVERIFY(WriteTbsFile(file(QStringLiteral("zehn.tbs")), many, &error));
        TQVTextBlockImportTarget target;
        target.collection = 1;
        target.deleteFirst = true;
        kxtest::RecordingPrompts log;
        // The recording log is set to cancel the progress wait after four; the result must be
        // cancelled and not ok, and neither imported rows nor the deletion may remain.
        log.cancelWaitAfter(4);
        const TQVTextBlockImportResult r = TextBlockStore->ImportFile(file(QStringLiteral("zehn.tbs")), target);
        QVERIFY(r.cancelled);
        QVERIFY(!r.ok);
        QCOMPARE(blocks(), QStringList{QStringLiteral("1/mein/Eigener Baustein//0")});
        QVERIFY(log.find(QStringLiteral("Textbausteine importieren")));
        // After the cancel, the progress wait is no longer shown.
        QVERIFY(!log.waitVisible());
    }

    // ---- exports, read back through the imports

    void exportsReadBackThroughTheImport_data()
    {
        // Collection 0 keeps the collection stored in the file (2 here); the other formats are
        // imported into 3.
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("collection");
        QTest::newRow("collection file") << "export.qvtbs" << 0;
        QTest::newRow("SQLite") << "export.db" << 0;
        QTest::newRow("TBS into 3") << "export.tbs" << 3;
        QTest::newRow("dBase into 3") << "export.dbf" << 3;
        QTest::newRow("CSV into 3") << "export.csv" << 3;
        QTest::newRow("Excel into 3") << "export.xlsx" << 3;
    }
    void exportsReadBackThroughTheImport()
    {
        QFETCH(QString, name);
        QFETCH(int, collection);
        threeBlocks();
        // The text with a semicolon and rating 9 tests separator handling; the CSV round trip
        // turns "; " into ", ".
        add(2, QStringLiteral("semi"), QStringLiteral("eins; zwei"), QString(), 9);
        TQVTextBlockFilter filter;
        filter.collection = 2;
        kxtest::RecordingPrompts log;
        // Filtered to collection 2, two blocks are exported, and the export also sets the current
        // collection to 2.
        const TQVTextBlockExportResult out = TextBlockStore->ExportFile(file(name), filter);
        QVERIFY2(out.ok, qPrintable(out.error + log.dump()));
        QCOMPARE(out.count, 2);
        QCOMPARE(TextBlockStore->ASammlungID, 2);
        // The table is emptied so that the import alone decides what the rows are afterwards.
        db().execute(QStringLiteral("DELETE FROM Textbausteine"));
        TQVTextBlockImportTarget target;
        target.collection = collection;
        QVERIFY(TextBlockStore->ImportFile(file(name), target).ok);
        const int into = collection > 0 ? collection : 2;
        const QString semi = name.endsWith(QLatin1String(".csv")) ? QStringLiteral("eins, zwei") : QStringLiteral("eins; zwei");
        QCOMPARE(blocks(), (QStringList{QStringLiteral("%1/ärger/Dritter Text/Deutsch/5").arg(into),
                                        QStringLiteral("%1/semi/%2//9").arg(into).arg(semi)}));
        // A warning in either direction fails the case.
        QVERIFY2(log.texts(QStringLiteral("W")).isEmpty(), qPrintable(log.dump()));
    }

    void anEmptySelectionWritesNoFile()
    {
        threeBlocks();
        TQVTextBlockFilter filter;
        filter.collection = 1;
        // Nothing is marked, so the selection is empty: the export must fail, create no file and
        // show a prompt headed "Textbausteine exportieren".
        filter.markedOnly = true;
        kxtest::RecordingPrompts log;
        QVERIFY(!TextBlockStore->ExportFile(file(QStringLiteral("leer.tbs")), filter).ok);
        QVERIFY(!QFile::exists(file(QStringLiteral("leer.tbs"))));
        QVERIFY(log.find(QStringLiteral("Textbausteine exportieren")));
    }
};

// Runs the cases with a QCoreApplication and no GUI; the moc include is needed because the
// Q_OBJECT class is declared in this .cpp.
QTEST_GUILESS_MAIN(TestTextBlockStore)
#include "tst_textblockstore.moc"
