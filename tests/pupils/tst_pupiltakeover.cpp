// Taking imported pupils into a real school database: matching by name, first name and birth
// date without regard to case, inserts with the pupil table's defaults, updates that never
// empty stored values, refused rows with their reasons, a second run that changes nothing, a
// cancel that stores nothing; names compared as they are stored (cut, composed Unicode), values
// a column cannot take emptied with a note, gender words as codes; the program's own XML export
// read back; two take-overs at once and a pupil another desk holds; the exchange file written,
// read back and imported twice; the leavers of classes and of the marked pupils.

#include "domain/dataexports.h"
#include "domain/pupilleavers.h"
#include "domain/sqlitedb.h"
#include "firebird/fbconnection.h"
#include "firebird/fbquery.h"
#include "firebird/fbtable.h"
#include "firebird/fbtransaction.h"
#include "pupils/import/exchangefile.h"
#include "pupils/import/pupilreaders.h"
#include "pupils/import/pupilstaging.h"
#include "pupils/import/pupiltakeover.h"
#include "support_rows.h"
#include "support_school.h"

#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>
#include <QtCore/QSemaphore>
#include <QtCore/QThread>
#include <QtTest/QTest>

#include <thread>

using namespace kx::db;

namespace {

// Drives the pupil take-over against a school database that initTestCase creates once; init
// empties Benutzer before every case. Rows are plain maps built by row() and handed to
// TakeOverPupils through takeOver(), which reads them by index. Results are checked through the
// counts, stored indexes and notes the take-over returns, and by reading columns back with
// pupil(). A trigger advancing a sequence on every insert or update of Benutzer lets a case prove
// that a repeated run writes no row. Concurrency cases attach further connections to the same
// target and order them with semaphores, threads and a short lock timeout; kToday pins the
// take-over's today so new pupils' Zugangdatum can be compared exactly.
const QDate kToday(2025, 3, 14);

// Options most cases share: the default import columns, two school forms, the fixed today and
// postOptionsSet. matchInsertUpdateAndRefuse expects RS as the Schulform of a new pupil.
TQVPupilTakeOverOptions importOptions()
{
    TQVPupilTakeOverOptions o;
    o.columns = PupilImportColumns();
    o.schulformen = "RS,HS";
    o.programCode = "QVSKOXA1";
    o.today = kToday;
    o.postOptionsSet = true; // no payment check, no packages
    return o;
}

// Name, Vorname and Geburtsdatum are inserted last, so they replace any equal keys in more. An
// invalid date becomes a null variant, so the take-over sees a missing birth date rather than an
// invalid QDate; the "Ohne, Datum" rows rely on this.
TQVImportRow row(const QString &name, const QString &vorname, const QDate &geb, QVariantMap more = {})
{
    more.insert("Name", name);
    more.insert("Vorname", vorname);
    more.insert("Geburtsdatum", geb.isValid() ? QVariant(geb) : QVariant());
    return more;
}

} // namespace

// Each case works on m_db, which init has emptied, and reads results back through the helpers
// below.
class TestPupilTakeOver : public QObject
{
    Q_OBJECT

    FbConnection m_db;
    // Holds the XML, exchange and staging-adjacent files the cases write; the directory and its
    // contents go away with the object.
    QTemporaryDir m_dir;

    // Reads one value through the take-over's own connection; the cases use it for counts and for
    // IDs looked up by name.
    QVariant value(const QString &sql, const QVariantMap &p = {}) { return m_db.selectValue(sql, p); }
    // Reads the named columns of one pupil and joins them with '|', writing '-' for NULL, so one
    // expected string states a whole row. The column list is spliced into the SQL text, while the
    // ID is bound as a parameter.
    QString pupil(int id, const char *columns)
    {
        FbQuery q(m_db, QString("SELECT %1 FROM Benutzer WHERE ID = :id").arg(QLatin1String(columns)));
        q.setParam("id", id);
        q.open();
        QStringList parts;
        for (int i = 0; i < q.columns().size(); ++i)
            parts << (q.field(i).isNull() ? QString("-") : q.field(i).asString());
        return parts.join(u'|');
    }
    // Counts every row the engine writes into Benutzer.
    void countWrites()
    {
        // Runs once, in initTestCase. The sequence is never reset, so cases compare writes()
        // before and after a run rather than its absolute value. Firing AFTER INSERT OR UPDATE,
        // the trigger also counts an UPDATE that changes no value, so an unchanged count means no
        // row was written at all.
        m_db.execute("CREATE SEQUENCE KX_WRITES");
        m_db.execute("CREATE TRIGGER KX_COUNT_WRITES FOR BENUTZER AFTER INSERT OR UPDATE AS "
                     "DECLARE n BIGINT; BEGIN n = GEN_ID(KX_WRITES, 1); END");
    }
    // GEN_ID with step 0 reads the sequence without advancing it.
    qint64 writes() { return value("SELECT GEN_ID(KX_WRITES, 0) FROM RDB$DATABASE").toLongLong(); }

    // Passes the row count and a getter that returns rows by index. The lambda captures rows by
    // reference, which holds because TakeOverPupils finishes before takeOver returns; an empty
    // progress function is passed on as it is.
    TQVPupilTakeOverResult takeOver(const QList<TQVImportRow> &rows, TQVPupilTakeOverOptions o = importOptions(),
                                    std::function<bool(int, int)> progress = {})
    {
        return TakeOverPupils(m_db, o, int(rows.size()), [&rows](int i) { return rows.at(i); }, progress);
    }

private slots:
    // m_dir must be valid before later cases write into it. The school and the write counter are
    // made once, so the trigger stays in place through every init.
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        kxschooltest::createSchool(m_db, "pupiltakeover");
        countWrites();
    }

    // Gives each case a Benutzer with no pupils, so COUNT(*) checks and lookups by name see only
    // that case's rows. DELETE does not fire the insert-or-update trigger, so the write counter
    // does not move here.
    void init() { m_db.execute("DELETE FROM Benutzer"); }

    // Of seven rows, three are refused (no birth date, a date before 1900, an empty name), leaving
    // stored indexes 0, 1, 5 and 6. Row 0 updates MÜLLER, found without regard to case; row 1
    // inserts Nina; row 5 finds that Nina in the same run and updates her; row 6 inserts a leaver.
    void matchInsertUpdateAndRefuse()
    {
        // Stored in upper case with a lower-case first name, so only a match that ignores case
        // finds him. Bankeinzug, Mahnung and LMA_Zahlbetrag are set to show that an update leaves
        // the account fields.
        const int mueller = kxrows::pupil("MÜLLER")
                                .set({"Vorname", "Geburtsdatum", "Klasse", "Telefon", "Bankeinzug", "Mahnung",
                                      "LMA_Zahlbetrag"},
                                     {"jürgen", QDate(2011, 4, 3), "6a", "0511 1", true, true, 50})
                                .insert(m_db);
        // Same name, first name and birth date as mueller, inserted after him.
        const int twin = kxrows::pupil("Müller").set({"Vorname", "Geburtsdatum"}, {"Jürgen", QDate(2011, 4, 3)}).insert(m_db);
        // Row 0 carries an explicit null Telefon. Row 1's Religion and Strasse are longer than
        // their columns. Row 6's class "ab" marks a pupil who is leaving.
        const QList<TQVImportRow> rows{
            row("Müller", "Jürgen", QDate(2011, 4, 3), {{"Klasse", "7a"}, {"Telefon", QVariant()}, {"Stufe", 7}, {"M", true}}),
            row("Neu", "Nina", QDate(2012, 1, 2), {{"Klasse", "5b"}, {"Religion", "RKX"}, {"Strasse", QString(60, u'x')}}),
            row("Ohne", "Datum", QDate(), {{"Klasse", "5b"}}),
            row("Alt", "Zuvor", QDate(1899, 12, 31)),
            row("", "Leer", QDate(2012, 1, 2)),
            row("Neu", "Nina", QDate(2012, 1, 2), {{"Ort", "Celle"}}), // the same pupil again: an update
            row("Weg", "Gegangen", QDate(2010, 1, 1), {{"Klasse", "ab"}, {"Stufe", 9}, {"LMA_Anmeldung", true}}),
        };
        const TQVPupilTakeOverResult r = takeOver(rows);
        QVERIFY(r.committed());
        QCOMPARE(r.inserted, 2);
        QCOMPARE(r.updated, 2);
        QCOMPARE(r.refused, 3);
        // stored lists the indexes of the written rows in row order; stagingRowsTakenOver maps
        // these back to staging IDs.
        QCOMPARE(r.stored, (QList<int>{0, 1, 5, 6}));
        // the first of two equal pupils is updated; the import's letter case wins; an empty value
        // keeps the stored one; the direct-debit and reminder marks stay
        QCOMPARE(pupil(mueller, "Name, Vorname, Klasse, Stufe, Telefon, Bankeinzug, Mahnung, M, LMA_Zahlbetrag"),
                 QString("Müller|Jürgen|7a|7|0511 1|true|true|true|50"));
        // The twin was inserted without a class and still has NULL, so only one of two equal
        // pupils is written.
        QCOMPARE(pupil(twin, "Klasse"), QString("-"));
        // a new pupil: the pupil table's and the import's defaults; values longer than their
        // column are not cut but leave it empty, and the notes say so
        const int nina = value("SELECT ID FROM Benutzer WHERE Vorname = 'Nina'").toInt();
        // Geschlecht, Staat, LMA_Zahlbetrag and NV come from defaults, since no row names them.
        // Zugangdatum equals options.today. Ort "Celle" shows that row 5 reached the Nina that row
        // 1 inserted in the same run.
        QCOMPARE(pupil(nina, "Vorname, Geschlecht, Staat, Schulform, LMA_Zahlbetrag, Zugangdatum, NV, Bankeinzug, Religion, "
                             "Strasse, Ort"),
                 QString("Nina|M|DE|RS|100|2025-03-14|false|false|-|-|Celle"));
        // The notes follow row order. A refused pupil is named "Name, Vorname", or "(ohne Namen)
        // Vorname" when the name is empty. The quotes are U+201E and U+201C.
        QCOMPARE(r.notes, (QStringList{
                              "Neu, Nina: Religion \u201ERKX\u201C passt nicht in das Feld (höchstens 2 Zeichen); das Feld bleibt leer.",
                              "Neu, Nina: Strasse \u201E" + QString(60, u'x') +
                                  "\u201C passt nicht in das Feld (höchstens 40 Zeichen); das Feld bleibt leer.",
                              "Ohne, Datum: nicht übernommen, das Geburtsdatum fehlt.",
                              "Alt, Zuvor: nicht übernommen, das Geburtsdatum liegt vor 1900.",
                              "(ohne Namen) Leer: nicht übernommen, der Name fehlt.",
                          }));
        const int weg = value("SELECT ID FROM Benutzer WHERE Name = 'Weg'").toInt();
        // Class "ab" is stored as <AB> with Status A and MAB set; the row's Stufe 9 and
        // LMA_Anmeldung are not kept.
        QCOMPARE(pupil(weg, "Klasse, Status, MAB, Stufe, LMA_Anmeldung"), QString("<AB>|A|true|-|false"));
        QCOMPARE(value("SELECT COUNT(*) FROM Benutzer").toInt(), 4);

        // the same rows again change nothing
        const qint64 before = writes();
        const TQVPupilTakeOverResult again = takeOver(rows);
        QVERIFY(again.committed());
        QCOMPARE(again.inserted, 0);
        QCOMPARE(again.updated, 4);
        QCOMPARE(writes(), before);
        QCOMPARE(value("SELECT COUNT(*) FROM Benutzer").toInt(), 4);
    }

    // Each case gives one column's file value and what both an existing and a new pupil hold
    // afterwards. Gender words in several spellings map to the codes W and M. Values that no code
    // or column length fits are stored empty and noted.
    void valuesTheColumnCannotTake_data()
    {
        QTest::addColumn<QString>("column");
        QTest::addColumn<QString>("fileValue");
        QTest::addColumn<QString>("stored"); // after the take-over, "-" for empty
        QTest::addColumn<bool>("noted");
        QTest::newRow("Mädchen") << "Geschlecht" << "Mädchen" << "W" << false;
        QTest::newRow("weiblich") << "Geschlecht" << "weiblich" << "W" << false;
        QTest::newRow("w") << "Geschlecht" << "w" << "W" << false;
        QTest::newRow("Junge") << "Geschlecht" << "Junge" << "M" << false;
        // "a" followed by a combining diaeresis; it equals "männlich" only after normalising to
        // composed form.
        QTest::newRow("männlich, decomposed") << "Geschlecht" << QString("ma\u0308nnlich") << "M" << false;
        QTest::newRow("no gender the program knows") << "Geschlecht" << "divers" << "-" << true;
        QTest::newRow("religion too long") << "Religion" << "Buddhistisch" << "-" << true;
        QTest::newRow("country too long") << "Staat" << "Österreich" << "-" << true;
        QTest::newRow("postcode too long") << "PLZ" << "D-30159" << "-" << true;
        QTest::newRow("postcode that fits") << "PLZ" << "30159" << "30159" << false;
    }
    // albers starts with Geschlecht X and other values that differ from every file value, so any
    // result seen on him comes from the update.
    void valuesTheColumnCannotTake()
    {
        QFETCH(QString, column);
        QFETCH(QString, fileValue);
        QFETCH(QString, stored);
        QFETCH(bool, noted);
        // a stored pupil whose value differs, and a new one
        const int albers = kxrows::pupil("Albers")
                               .set({"Vorname", "Geburtsdatum", "Geschlecht", "Religion", "Staat", "PLZ", "Ort"},
                                    {"Tim", QDate(2011, 1, 1), "X", "EV", "DE", "29221", "Celle"})
                               .insert(m_db);
        // Albers comes first, so his note must be first. Neither row names Ort.
        const TQVPupilTakeOverResult r = takeOver({row("Albers", "Tim", QDate(2011, 1, 1), {{column, fileValue}}),
                                                   row("Neu", "Nora", QDate(2012, 2, 2), {{column, fileValue}})});
        QVERIFY(r.committed());
        QCOMPARE(r.updated + r.inserted, 2);
        const int nora = value("SELECT ID FROM Benutzer WHERE Name = 'Neu'").toInt();
        // Both pupils end with the same value. For Albers, a value the column cannot take empties
        // his stored EV, DE or 29221 instead of keeping it.
        for (int id : {albers, nora})
            QCOMPARE(pupil(id, qPrintable(column)), stored);
        // the columns the file does not name stay
        QCOMPARE(pupil(albers, "Ort"), QString("Celle"));
        if (noted) {
            // One note per pupil, each quoting the column and the file value.
            QCOMPARE(r.notes.size(), 2);
            for (const QString &note : r.notes) {
                QVERIFY2(note.contains(column + " \u201E" + fileValue + "\u201C") && note.endsWith("das Feld bleibt leer."),
                         qPrintable(note));
            }
            QVERIFY(r.notes.at(0).startsWith("Albers, Tim: "));
        } else {
            QCOMPARE(r.notes, QStringList());
        }
    }

    // Each case runs twice: through takeOver, and through a minimal exchange file. The cases cover
    // a name of 50 characters that must be cut to 40, and names whose composed and decomposed
    // forms must meet.
    void namesAreComparedAsTheyAreStored_data()
    {
        QTest::addColumn<QString>("storedName"); // empty: none stored before
        QTest::addColumn<QString>("fileName");
        QTest::addColumn<QString>("nameAfter");
        QTest::addColumn<bool>("exchangeFile");
        const QString longName("Müller-Lüdenscheidt-Wolkenkuckucksheimer-Überlänge");
        for (bool exchange : {false, true}) {
            const char *how = exchange ? " (exchange file)" : "";
            QTest::addRow("longer than the column%s", how) << QString() << longName << longName.left(40) << exchange;
            QTest::addRow("decomposed in the file%s", how)
                << QString("Müller") << QString("Mu\u0308ller") << QString("Müller") << exchange;
            // Stored decomposed, arriving in upper case: the match crosses both normal form and
            // case, and the file's spelling wins.
            QTest::addRow("decomposed when stored%s", how)
                << QString("Mu\u0308ller") << QString("MÜLLER") << QString("MÜLLER") << exchange;
        }
    }
    void namesAreComparedAsTheyAreStored()
    {
        QFETCH(QString, storedName);
        QFETCH(QString, fileName);
        QFETCH(QString, nameAfter);
        QFETCH(bool, exchangeFile);
        const QDate geb(2012, 1, 1);
        // An empty storedName means no pupil exists before, so run 1 inserts one.
        if (!storedName.isEmpty())
            kxrows::pupil(storedName).set({"Vorname", "Geburtsdatum"}, {"Lars", geb}).insert(m_db);
        const QString file = m_dir.filePath("lang.qvsdat");
        // The file is removed first, so each case starts from a new file. It holds only the tables
        // and columns the exchange import reads here.
        if (exchangeFile) {
            QFile::remove(file);
            TSQLiteDb db;
            QVERIFY(db.open(file, TSQLiteDb::Create));
            QVERIFY(db.exec("CREATE TABLE Einstellungen (ID INTEGER PRIMARY KEY, Kategorie TEXT, Name TEXT, VS TEXT)"));
            QVERIFY(db.exec("CREATE TABLE Schueler (ID INTEGER PRIMARY KEY, Name TEXT, Vorname TEXT, Geburtsdatum DATE, "
                            "Klasse TEXT)"));
            TSQLiteStatement ins(db, "INSERT INTO Schueler (Name, Vorname, Geburtsdatum, Klasse) VALUES (?, 'Lars', "
                                     "'2012-01-01', '5a')");
            ins.bind(1, fileName);
            // An INSERT yields no row, so step() returning false is accepted as long as failed()
            // reports no error.
            QVERIFY(ins.step() || !ins.failed());
        }
        // the same file twice: one pupil, found again the second time
        for (int run = 1; run <= 2; ++run) {
            // Run 2 must find the pupil stored by run 1, or the one stored before. The name kept
            // after cutting or normalising must therefore compare equal to the file's name handled
            // the same way.
            const TQVPupilTakeOverResult r =
                exchangeFile ? ImportExchangeFile(m_db, file, QString(), "QVSKOXA1").takeOver
                             : takeOver({row(fileName, "Lars", geb, {{"Klasse", "5a"}})});
            QVERIFY(r.committed());
            QCOMPARE(r.inserted, run == 1 && storedName.isEmpty() ? 1 : 0);
            QCOMPARE(r.updated, run == 1 && storedName.isEmpty() ? 0 : 1);
            // The note names the pupil by the cut name. It appears on run 2 as well, since the
            // file's name is cut again before matching.
            if (fileName.size() > 40)
                QCOMPARE(r.notes, QStringList{nameAfter + ", Lars: Der Name ist länger als 40 Zeichen und wurde gekürzt."});
        }
        QCOMPARE(value("SELECT COUNT(*) FROM Benutzer").toInt(), 1);
        // stored composed, as the import wrote it
        QCOMPARE(value("SELECT Name FROM Benutzer").toString(), nameAfter);
    }

    // Exports the one pupil with the XML writer and reads the file back through the XML reader
    // into staging. It then marks every row and takes the single marked row over with
    // PupilStagingTakeOverColumns.
    void ownXmlExportReadBackChangesNothing()
    {
        // Every column compared before and after, including those the export leaves out, so any
        // change the round trip makes shows in the joined string.
        const QStringList columns{"Name",   "Vorname", "Geburtsdatum", "Geschlecht", "M",      "MAB",
                                  "MIK",    "NV",      "Schulform",    "Stufe",      "Klasse", "Lernmittelpaket",
                                  "Staat",  "LMA_Anmeldung", "LMA_Bezahlt", "LMA_Zahlbetrag", "Mahnung", "Bankeinzug"};
        const int id = kxrows::pupil("Kühn")
                           .set({"Vorname", "Geburtsdatum", "Geschlecht", "M", "MAB", "MIK", "NV", "Schulform", "Stufe",
                                 "Klasse", "Lernmittelpaket", "Staat", "LMA_Anmeldung", "LMA_Bezahlt", "LMA_Zahlbetrag",
                                 "Mahnung", "Bankeinzug"},
                                {"Jörg", QDate(2010, 9, 8), "W", true, false, true, true, "HS", 6, "6a", 2, "TR", true,
                                 false, 50, true, true})
                           .insert(m_db);
        const QString before = pupil(id, qPrintable(columns.join(", ")));
        const QString file = m_dir.filePath("export.xml");
        {
            FbTable benutzer(m_db, "Benutzer");
            benutzer.open();
            const TExportResult e = WriteSchuelerXML(m_db, benutzer, file, "QVS Kornalis", "1");
            QVERIFY2(e.ok, qPrintable(e.error));
        }
        TQVPupilImportContext context;
        context.schulformen = "RS,HS";
        TQVPupilXmlReader reader(context);
        TQVPupilStaging staging;
        QVERIFY(staging.Open());
        TQVImportRun run;
        // The reader's appends go between BeginAppend and EndAppend; marks are set only after
        // EndAppend.
        staging.BeginAppend();
        QVERIFY(reader.Read(file, staging, run));
        staging.EndAppend();
        // An empty filter with true marks every staged row, so MarkedIds returns the one exported
        // pupil.
        QVERIFY(staging.SetMarks({}, true));
        const QList<qint64> ids = staging.MarkedIds({});
        QCOMPARE(ids.size(), 1);
        // The getter ignores its index, since there is a single row.
        const TQVPupilTakeOverResult r =
            TakeOverPupils(m_db, importOptions(), 1, [&](int) { return staging.Row(ids.at(0), PupilStagingTakeOverColumns()); });
        QCOMPARE(r.updated, 1);
        // what the export does not write (MIK, NV, MAB, the marks of the accounts) is left alone
        QCOMPARE(pupil(id, qPrintable(columns.join(", "))), before);
    }

    void twoTakeOversAtOnceNeverDuplicate()
    {
        // the other desk's take-over has stored its new pupils but not committed yet when this
        // one starts; this one waits for it and then finds them
        QList<TQVImportRow> rows;
        // Twenty distinct pupils; a duplicate would show as more than 20 rows or fewer distinct
        // keys.
        for (int i = 0; i < 20; ++i)
            rows << row(QString("Race%1").arg(i), "Rita", QDate(2012, 1, 1).addDays(i), {{"Klasse", "5a"}});
        // A second connection on the same database plays the other desk, with its own take-over
        // transaction.
        FbConnection other;
        other.attachLocal(m_db.target());
        QSemaphore holding, go;
        TQVPupilTakeOverResult first;
        // At the last row the desk's progress callback releases holding and blocks on go, so the
        // desk pauses there until this thread lets it go on.
        std::thread desk([&] {
            first = TakeOverPupils(other, importOptions(), int(rows.size()), [&](int i) { return rows.at(i); },
                                   [&](int done, int total) {
                                       if (done == total) {
                                           holding.release();
                                           go.acquire();
                                       }
                                       return true;
                                   });
        });
        // Returns once the desk has written all twenty rows.
        holding.acquire();
        const int timeout = m_db.lockTimeout();
        // A lock timeout of 1 makes this take-over run into the desk's rows quickly and call
        // options.waiting; the old timeout is restored afterwards.
        m_db.setLockTimeout(1);
        int waits = 0;
        TQVPupilTakeOverOptions o = importOptions();
        // The first call releases go so the desk can commit. It returns true on every call.
        o.waiting = [&] {
            if (++waits == 1)
                go.release(); // the other one commits now
            return true;
        };
        const TQVPupilTakeOverResult second = takeOver(rows, o);
        // If the take-over never waited, go must still be released; otherwise the desk thread
        // would block for ever and join would hang.
        if (waits == 0)
            go.release();
        desk.join();
        m_db.setLockTimeout(timeout);
        QCOMPARE(first.inserted, 20);
        QVERIFY(waits >= 1);
        QCOMPARE(second.inserted, 0);
        QCOMPARE(second.updated, 20);
        QCOMPARE(value("SELECT COUNT(*) FROM Benutzer").toInt(), 20);
        // The concatenated keys must also be unique, so no pupil was stored twice.
        QCOMPARE(value("SELECT COUNT(DISTINCT Name || Vorname || Geburtsdatum) FROM Benutzer").toInt(), 20);
    }

    void aPupilAnotherDeskHolds()
    {
        const int id = kxrows::pupil("Albers").set({"Vorname", "Geburtsdatum", "Klasse"}, {"Tim", QDate(2011, 1, 1), "5a"}).insert(m_db);
        FbConnection desk, watch;
        desk.attachLocal(m_db.target());
        watch.attachLocal(m_db.target());
        // a desk books for the pupil while the take-over waits for him: the row is taken once the
        // booking is committed, and the booking stays
        auto booking = std::make_unique<FbTransaction>(desk);
        desk.execute("UPDATE Benutzer SET Kontostand = 12.5 WHERE ID = :id", {{"id", id}});
        // The importer's attachment ID, so the watcher can find the importer's statements in the
        // monitoring table.
        const QVariant importer = m_db.selectValue("SELECT CURRENT_CONNECTION FROM RDB$DATABASE");
        // From a third connection, polls every 5 ms for an active importer statement whose text
        // contains "WHERE ID", then commits the booking.
        std::thread commitWhenWaited([&] {
            // the take-over's statement on the pupil's row is running: it waits for the desk
            const QString waiting("SELECT COUNT(*) FROM MON$STATEMENTS WHERE MON$STATE = 1 AND MON$ATTACHMENT_ID = :a "
                                  "AND MON$SQL_TEXT CONTAINING 'WHERE ID'");
            while (watch.selectValue(waiting, {{"a", importer}}).toInt() == 0)
                QThread::msleep(5);
            booking->commit();
        });
        // Blocks on the locked row until the watcher commits, then updates the row under the
        // default lock timeout instead of refusing it.
        TQVPupilTakeOverResult r = takeOver({row("Albers", "Tim", QDate(2011, 1, 1), {{"Klasse", "6a"}})});
        commitWhenWaited.join();
        QCOMPARE(r.updated, 1);
        QCOMPARE(r.refused, 0);
        // Klasse from the import and Kontostand from the committed booking both remain, since the
        // take-over does not write Kontostand.
        QCOMPARE(pupil(id, "Klasse, Kontostand"), QString("6a|12.5000"));

        // a desk that holds the pupil past the lock wait: the row is not taken and the note says
        // why; the other rows are
        const int timeout = m_db.lockTimeout();
        m_db.setLockTimeout(1);
        // held stays open across the whole take-over, longer than the lock timeout of 1.
        FbTransaction held(desk);
        desk.execute("UPDATE Benutzer SET Kontostand = 20 WHERE ID = :id", {{"id", id}});
        // Neu, Nina must still be inserted while Albers is refused, so one locked row does not
        // stop the others.
        r = takeOver({row("Albers", "Tim", QDate(2011, 1, 1), {{"Klasse", "7a"}}), row("Neu", "Nina", QDate(2012, 1, 2))});
        // The rollback drops the desk's Kontostand 20. The row therefore shows neither the desk's
        // change nor the import's 7a.
        held.rollback();
        m_db.setLockTimeout(timeout);
        QVERIFY(r.committed());
        QCOMPARE(r.inserted, 1);
        QCOMPARE(r.refused, 1);
        QCOMPARE(r.notes.size(), 1);
        QVERIFY2(r.notes.at(0).startsWith("Albers, Tim: nicht übernommen. Die Daten sind zur Zeit von einem anderen "
                                          "Arbeitsplatz gesperrt."),
                 qPrintable(r.notes.at(0)));
        QCOMPARE(pupil(id, "Klasse, Kontostand"), QString("6a|12.5000"));
    }

    void pastedTableMatchesByNameAndWritesEmptyCells()
    {
        const int id = kxrows::pupil("Albers")
                           .set({"Vorname", "Geburtsdatum", "Telefon", "Ort"}, {"Tim", QDate(2011, 1, 1), "123", "Celle"})
                           .insert(m_db);
        // Copy::All, no import defaults, a fallback match by name, and only three columns. The row
        // differs from the stored pupil in case and in birth date, so it can match only by name
        // and first name.
        TQVPupilTakeOverOptions o = importOptions();
        o.copy = TQVPupilTakeOverOptions::Copy::All;
        o.importDefaults = false;
        o.matchByNameFallback = true;
        o.columns = QStringList{"Klasse", "Telefon", "Ort"};
        // Telefon is an empty string, which clears the stored value under these options. With the
        // default options an empty value keeps the stored one.
        const TQVPupilTakeOverResult r =
            takeOver({row("albers", "TIM", QDate(2011, 2, 2), {{"Klasse", "6c"}, {"Telefon", ""}})}, o);
        QCOMPARE(r.updated, 1);
        // the birth date is corrected, the empty cell empties the stored value, a column the row
        // does not have stays
        QCOMPARE(pupil(id, "Geburtsdatum, Klasse, Telefon, Ort"), QString("2011-02-02|6c|-|Celle"));
    }

    void cancelAndFailureStoreNothing()
    {
        kxrows::pupil("Bleibt").set({"Vorname", "Geburtsdatum", "Klasse"}, {"Da", QDate(2010, 1, 1), "5a"}).insert(m_db);
        const QList<TQVImportRow> rows{row("Bleibt", "Da", QDate(2010, 1, 1), {{"Klasse", "6a"}}),
                                       row("Neu", "Eins", QDate(2011, 1, 1)), row("Neu", "Zwei", QDate(2011, 1, 1))};
        // Progress returns false once two rows are done, which cancels the run. Nothing is kept,
        // not even the first row's update of Bleibt.
        TQVPupilTakeOverResult r = takeOver(rows, importOptions(), [](int done, int) { return done < 2; });
        QVERIFY(r.cancelled);
        QCOMPARE(r.inserted + r.updated, 0);
        QCOMPARE(value("SELECT COUNT(*) FROM Benutzer").toInt(), 1);
        QCOMPARE(value("SELECT Klasse FROM Benutzer").toString(), QString("5a"));
        // a row the database refuses is counted as refused, the others are stored
        kxschooltest::failInsertsWhere(m_db, "Benutzer", "Vorname", "Zwei");
        // The same rows again: Bleibt is updated, Eins inserted and Zwei refused by the database,
        // while the rest commit.
        r = takeOver(rows);
        kxschooltest::removeFailingInsert(m_db, "Benutzer");
        QVERIFY(r.committed());
        QCOMPARE(r.updated, 1);
        QCOMPARE(r.inserted, 1);
        QCOMPARE(r.refused, 1);
        QCOMPARE(value("SELECT COUNT(*) FROM Benutzer").toInt(), 2);
    }

    void stagingRowsTakenOver()
    {
        TQVPupilStaging staging;
        QVERIFY(staging.Open());
        // The staging file exists on disk while staging is open; the last check shows that Close
        // removes it.
        const QString file = staging.FileName();
        QVERIFY(QFile::exists(file));
        QVERIFY(staging.AppendRow(row("Kühn", "Jörg", QDate(2010, 9, 8), {{"Klasse", "6a"}, {"M", true}, {"Stufe", 6}})));
        QVERIFY(staging.AppendRow(row("Lang", "Eva", QDate(2011, 1, 1), {{"Klasse", "5a"}, {"Geschlecht", "W"}})));
        QVERIFY(staging.AppendRow(row("Ohne", "Geb", QDate(), {{"Klasse", "5a"}})));
        // Each class comes once, 5a before 6a, although 6a was appended first.
        QCOMPARE(staging.DistinctValues("Klasse"), (QStringList{"5a", "6a"}));
        // "Alle" in class 5a marks only the rows of 5a
        TQVStagingFilter f5a;
        // The class is given in upper case yet matches the stored 5a.
        f5a.klasse = "5A";
        QVERIFY(staging.SetMarks(f5a, true));
        // Three rows are marked although the filter covers two: the 6a row was already marked, and
        // SetMarks leaves rows outside the filter as they are.
        QCOMPARE(staging.MarkedIds({}).size(), 3);
        QVERIFY(staging.SetMarks({}, false));
        QVERIFY(staging.SetMarks(f5a, true));
        const QList<qint64> marked = staging.MarkedIds({});
        QCOMPARE(marked.size(), 2);
        // The marked rows are Lang and "Ohne, Geb"; Lang is inserted and the row without a birth
        // date is refused.
        const TQVPupilTakeOverResult r =
            takeOver({staging.Row(marked.at(0)), staging.Row(marked.at(1))});
        QCOMPARE(r.inserted, 1);
        QCOMPARE(r.refused, 1);
        // r.stored holds indexes into the list passed to takeOver; they are mapped here to staging
        // IDs.
        QList<qint64> stored;
        for (int i : r.stored)
            stored << marked.at(i);
        QVERIFY(staging.SetImported(stored));
        const QList<TQVStagingLine> lines = staging.Lines({});
        QCOMPARE(lines.size(), 3);
        for (const TQVStagingLine &l : lines)
            QCOMPARE(l.imported, l.name == "Lang");
        QCOMPARE(value("SELECT Geschlecht FROM Benutzer WHERE Name = 'Lang'").toString(), QString("W"));
        staging.Close();
        QVERIFY(!QFile::exists(file));
    }

    void exchangeFileRoundTrip()
    {
        // Albers carries money, an image, a multi-line remark and a balance. This shows what the
        // exchange file carries and what an import leaves untouched.
        const int a = kxrows::pupil("Albers")
                          .set({"Vorname", "Geburtsdatum", "Klasse", "Stufe", "Schulform", "Lerngruppe", "LMA_Entgelt",
                                "SNR", "Bild", "Bemerkung", "Kontostand"},
                               {"Tim", QDate(2011, 1, 1), "5a", 5, "RS", "Kurs1", QVariant::fromValue(Money::fromCents(1250)),
                                "17", QByteArray("bild"), "Zeile 1\nZeile 2", QVariant::fromValue(Money::fromCents(700))})
                          .insert(m_db);
        // O'Brien in class 5'b checks quoting; Weg sits in <AB> and must not be exported.
        kxrows::pupil("O'Brien").set({"Vorname", "Geburtsdatum", "Klasse", "M"}, {"Sean", QDate(2011, 2, 2), "5'b", true}).insert(m_db);
        kxrows::pupil("Weg").set({"Vorname", "Geburtsdatum", "Klasse"}, {"Ida", QDate(2009, 3, 3), "<AB>"}).insert(m_db);
        const QString file = m_dir.filePath("KOXA_Schuelerdaten.qvsdat");
        // A three-byte file already stands where the export goes.
        QFile old(file);
        QVERIFY(old.open(QIODevice::WriteOnly) && old.write("alt") == 3);
        old.close();
        // the user's own file, closed to others: the export that replaces it stays so
        QVERIFY(old.setPermissions(QFile::ReadOwner | QFile::WriteOwner));
        TQVExchangeFileInfo info{"QVS Kornalis", "1.2.3", "Testschule", QDateTime(QDate(2025, 3, 14), QTime(9, 0))};
        // a class with an apostrophe is a value, not SQL
        TQVExchangeExportResult e = ExportExchangeFile(m_db, file, {QString(), 0, "5'b"}, info);
        QVERIFY2(e.ok, qPrintable(e.error + e.detail));
        QCOMPARE(e.pupils, 1);
        // Neither the group nor others may read the file that replaced the old one.
        QCOMPARE(QFileInfo(file).permissions() & (QFile::ReadGroup | QFile::ReadOther), QFile::Permissions());
        // This filter selects all classes, yet the leaver Weg is left out, giving two pupils.
        e = ExportExchangeFile(m_db, file, {"<alle>", -1, "<ALLE>"}, info);
        QVERIFY(e.ok);
        QCOMPARE(e.pupils, 2); // not the leaver
        {
            TSQLiteDb db;
            QVERIFY(db.open(file, TSQLiteDb::ReadOnly));
            // Settings rows in ID order. Datum, Dateiinfo and Bemerkungen are expected empty in
            // VS.
            TSQLiteStatement info(db, "SELECT Kategorie, Name, VS, VTXT FROM Einstellungen ORDER BY ID");
            QStringList rows;
            while (info.step())
                rows << info.value(0).toString() + "/" + info.value(1).toString() + "=" + info.value(2).toString();
            QCOMPARE(rows, (QStringList{"PROGRAMM/Programm=QVS Kornalis", "PROGRAMM/Version=1.2.3", "PROGRAMM/Datum=",
                                        "DATEI/Datenbank=Testschule", "DATEI/Dateiinfo=", "DATEI/Bemerkungen="}));
            // Lerngruppe arrives as Gruppe, 1250 cents as 12.5, SNR as an integer and the birth
            // date as ISO text.
            TSQLiteStatement pupils(db, "SELECT Name, Gruppe, LMA_Entgelt, SNR, Geburtsdatum FROM Schueler ORDER BY ID");
            QVERIFY(pupils.step());
            QCOMPARE(pupils.value(0).toString(), QString("Albers"));
            QCOMPARE(pupils.value(1).toString(), QString("Kurs1"));
            QCOMPARE(pupils.value(2).toDouble(), 12.5);
            QCOMPARE(pupils.value(3).toLongLong(), 17);
            QCOMPARE(pupils.value(4).toString(), QString("2011-01-01"));
        }
        // The program line shows the version in brackets and ends with CRLF.
        QVERIFY(ExchangeFileInfoText(file, info).contains("Programm: QVS Kornalis [1.2.3]\r\n"));

        // read back into the same school: every pupil is an update, and what the file does not
        // hold (the balance) stays
        TQVExchangeImportResult r = ImportExchangeFile(m_db, file, QString(), "QVSKOXA1");
        QVERIFY(r.opened);
        QCOMPARE(r.databaseName, QString("Testschule"));
        QCOMPARE(r.takeOver.inserted, 0);
        QCOMPARE(r.takeOver.updated, 2);
        // LMA_Entgelt comes back as 12.50. Kontostand, which the file does not hold, Bild, and
        // Bemerkung with its newline are unchanged.
        QCOMPARE(pupil(a, "Klasse, Lerngruppe, LMA_Entgelt, Kontostand, Bild, Bemerkung"),
                 QString("5a|Kurs1|12.5000|7.0000|bild|Zeile 1\nZeile 2"));
        // into an empty school: all new, with the defaults of new pupils; a leaving date makes a leaver
        {
            TSQLiteDb db;
            QVERIFY(db.open(file, TSQLiteDb::ReadWrite));
            // Albers gets a leaving date, and a row without a birth date is added, which the next
            // import refuses.
            QVERIFY(db.exec("UPDATE Schueler SET Abgangdatum = '2030-07-31' WHERE Name = 'Albers'"));
            QVERIFY(db.exec("INSERT INTO Schueler (Name, Vorname) VALUES ('Ohne', 'Datum')"));
        }
        // Empties the school so every pupil in the file is new.
        m_db.execute("DELETE FROM Benutzer");
        r = ImportExchangeFile(m_db, file, QString(), "QVSKOXA1");
        QCOMPARE(r.takeOver.inserted, 2);
        QCOMPARE(r.takeOver.refused, 1);
        const int albers = value("SELECT ID FROM Benutzer WHERE Name = 'Albers'").toInt();
        // The leaving date makes Albers a leaver at insert (<AB>, A, MAB). LMA_Zahlbetrag 100 and
        // Kontostand 0 are what new pupils get.
        QCOMPARE(pupil(albers, "Klasse, Status, MAB, LMA_Zahlbetrag, Kontostand"), QString("<AB>|A|true|100|0.0000"));
        // a second import: all updated, nothing new
        r = ImportExchangeFile(m_db, file, QString(), "QVSKOXA1");
        QCOMPARE(r.takeOver.inserted, 0);
        QCOMPARE(r.takeOver.updated, 2);
        // an encrypted file: read with its password only
        const QString secret = m_dir.filePath("noten.ka7dat");
        {
            TSQLiteDb db;
            // Created with the password "pw"; a wrong password must fail to open rather than
            // import nothing.
            QVERIFY(db.open(secret, TSQLiteDb::Create, "pw"));
            QVERIFY(db.exec("CREATE TABLE Einstellungen (ID INTEGER PRIMARY KEY, Kategorie TEXT, Name TEXT, VS TEXT)"));
            QVERIFY(db.exec("CREATE TABLE Schueler (ID INTEGER PRIMARY KEY, Name TEXT, Vorname TEXT, Geburtsdatum DATE)"));
            QVERIFY(db.exec("INSERT INTO Schueler (Name, Vorname, Geburtsdatum) VALUES ('Geheim', 'Gabi', '2012-12-12')"));
        }
        r = ImportExchangeFile(m_db, secret, "falsch", "QVSKOXA1");
        QVERIFY(!r.opened);
        // The error names the file by its name only, not its path.
        QCOMPARE(r.error, QString("Datei \"noten.ka7dat\" kann nicht geöffnet werden."));
        r = ImportExchangeFile(m_db, secret, "pw", "QVSKOXA1");
        QCOMPARE(r.takeOver.inserted, 1);
    }

    void leavers()
    {
        // Every pupil starts with Stufe 10, package 3 and both account marks, so the checks can
        // show that leaving clears them.
        auto add = [&](const char *name, const QVariant &klasse, bool nv, bool m) {
            return kxrows::pupil(name)
                .set({"Vorname", "Klasse", "NV", "M", "Stufe", "Lernmittelpaket", "LMA_Anmeldung", "Bankeinzug"},
                     {"x", klasse, nv, m, 10, 3, true, true})
                .insert(m_db);
        };
        const int a = add("A", "10a", false, false);
        const int b = add("B", "10a", true, false);
        const int c = add("C", QVariant(), false, false);
        const int d = add("D", "5c", false, true);
        const int e = add("E", "5c", false, false);
        add("F", "<AB>", false, false);
        // E's class becomes an empty string, so pupils without a class exist both as NULL (C) and
        // as empty (E).
        m_db.execute("UPDATE Benutzer SET Klasse = '' WHERE Name = 'E'");
        // The choices are the empty entry for pupils without a class, each class in use, and <M>.
        // F, already in <AB>, adds no choice.
        QCOMPARE(LeaverClassChoices(m_db), (QStringList{"", "10a", "5c", "<M>"}));
        const QDate day(2025, 7, 31);
        // 10a holds A and B, but B, with NV set, is not made a leaver, so the count is 1.
        QCOMPARE(MakeLeavers(m_db, TQVLeaverGroup::OfChoice("10a"), day), qint64(1));
        QCOMPARE(MakeLeavers(m_db, TQVLeaverGroup::OfChoice(""), day), qint64(2)); // without a class: NULL and empty alike
        // <M> takes D, marked M, even though D is in 5c.
        QCOMPARE(MakeLeavers(m_db, TQVLeaverGroup::OfChoice("<M>"), day), qint64(1));
        // Leaving sets class <AB>, the given day, Status A and MAB. It clears NV and the two LMA
        // marks and empties Stufe and Lernmittelpaket.
        for (int id : {a, c, d, e})
            QCOMPARE(pupil(id, "Klasse, Abgangdatum, Status, MAB, NV, Stufe, Lernmittelpaket, LMA_Anmeldung, Bankeinzug"),
                     QString("<AB>|2025-07-31|A|true|false|-|-|false|false"));
        QCOMPARE(pupil(b, "Klasse, Abgangdatum"), QString("10a|-"));
        // 5c and the empty choice disappear, since no pupil remains in them.
        QCOMPARE(LeaverClassChoices(m_db), (QStringList{"10a", "<M>"}));
    }
};

// Runs the cases without a GUI application object.
QTEST_GUILESS_MAIN(TestPupilTakeOver)
#include "tst_pupiltakeover.moc"
