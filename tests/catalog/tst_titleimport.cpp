// Titles in and out on a real school database: dBase files of other programs (their naming
// schemes, small values, a title twice, a damaged file), "LM_Titel.dbf" written by the export
// and read back through the import, and the table import of a spreadsheet paste (quoted cells,
// the grade rules, a second paste that updates instead of duplicating).

#include "base/dbase/dbasefile.h"
#include "catalog/titledbase.h"
#include "catalog/titleimport.h"
#include "catalog/titletable.h"
#include "domain/data.h"
#include "domain/qvkornalis.h"
#include "domain/qvlmpakete.h"
#include "firebird/fbconnection.h"
#include "firebird/fbtable.h"
#include "firebird/fbvalue.h"
#include "support_catalog.h"
#include "support_prompts.h"
#include "support_rows.h"

#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>
#include <QtTest/QTest>

using kx::db::FbConnection;
using kx::db::FbValue;
using kxcattest::db;
using kxcattest::value;

namespace {

// The columns of one title as text ("NULL" for none), in the order asked.
QStringList titleRow(int id, const QStringList &columns)
{
    // Each column is read with its own query: the column name is formatted into the statement,
    // while the title id is bound as a parameter.
    QStringList out;
    for (const QString &c : columns) {
        const FbValue v(value(QStringLiteral("SELECT %1 FROM Titel WHERE ID=:t").arg(c), {{QStringLiteral("t"), id}}));
        if (v.isNull())
            out << QStringLiteral("NULL");
        else if (c.endsWith(QLatin1String("preis")))
            out << v.asMoney().toString();
        else
            out << v.asString();
    }
    return out;
}

// MIN(ID) gives one row even when no title matches, and that row holds NULL, which maps to -1.
// With two titles of the same text, the lower id wins.
int titleID(const QString &titel)
{
    const QVariant v = value(QStringLiteral("SELECT MIN(ID) FROM Titel WHERE Titel=:t"), {{QStringLiteral("t"), titel}});
    return v.isNull() ? -1 : v.toInt();
}

// Counts every title in the school. init() empties Titel before each test, so this is the number
// of titles the test itself left.
int titleCount()
{
    return value(QStringLiteral("SELECT COUNT(*) FROM Titel")).toInt();
}

// A dBase file with these fields and records (values in field order).
void writeDbf(const QString &file, const QList<TDbfField> &fields, const QList<QVariantList> &records, int codePage = 850)
{
    // The code page goes into the writer options and is 850 unless a caller passes another.
    // characterSets depends on the file being written in 850.
    TDbfWriteOptions o;
    o.codePage = codePage;
    TDbfWriter w;
    QVERIFY2(w.create(file, fields, o), qPrintable(w.errorString()));
    // Each record's values must follow the order of the fields list; the record error names the
    // failing value.
    for (const QVariantList &r : records)
        QVERIFY2(w.appendRecord(r), qPrintable(w.recordError()));
    QVERIFY2(w.finish(), qPrintable(w.errorString()));
}

// Turns German notation such as "0,05" into Money for the numeric dBase fields. It is only called
// with well-formed literals, since the parse result is taken without a check.
Money M(const char *german)
{
    return Money::parse(QString::fromUtf8(german)).value();
}

} // namespace

// Each test runs against the school database opened once in initTestCase. Files are written into a
// temporary directory that lives as long as the test object.
class TestTitleImport : public QObject
{
    Q_OBJECT

    kxcattest::School m_school;
    QTemporaryDir m_dir;

    QString path(const QString &name) const { return m_dir.filePath(name); }

    // Every dBase import here uses empty options and one fixed import date. That date comes back
    // as Einfuehrungsdatum in namingSchemes and exportReadsBackThroughTheImport.
    TQVTitleDbfImportResult importDbf(const QString &file, bool oem = true)
    {
        return TQVTitleDbfImport::Run(db(), file, oem, {}, QDate(2026, 2, 3));
    }

private slots:
    void initTestCase()
    {
        // The directory must exist before path() hands out any file name.
        QVERIFY(m_dir.isValid());
        QString why;
        QVERIFY2(m_school.open(QStringLiteral("Titelimport"), &why), qPrintable(why));
    }

    void init()
    {
        // Copies are deleted before titles because Bestand rows point at their title through
        // TitelID. exportReadsBackThroughTheImport also calls init() directly to get a school
        // without titles.
        for (const char *t : {"Bestand", "Titel"})
            db().execute(QStringLiteral("DELETE FROM %1").arg(QLatin1String(t)));
    }

    // The field names of other programs read like our own; the first name of a field wins.
    void namingSchemes_data()
    {
        // Each row lists eight field names in one order: title, order number, publisher, author,
        // edition, year, subject, price. The positions are what map them to the expected columns.
        QTest::addColumn<QStringList>("names");
        QTest::newRow("own names") << QStringList{"Titel", "BestellNr", "Verlag", "Verfasser", "Auflage", "Jahr", "Fach",
                                                  "Kaufpreis"};
        QTest::newRow("library program") << QStringList{"IB_BEZ", "IB_ISBN", "IB_VERL", "IB_AU", "IB_AUFL", "IB_EJAHR",
                                                        "IB_BEM", "IB_PREIS"};
        QTest::newRow("stock program") << QStringList{"Titel", "Best_Nr", "Verlag", "Verfasser", "Auflage", "Jahr",
                                                      "Fach", "E_PREISNEU"};
    }

    void namingSchemes()
    {
        QFETCH(QStringList, names);
        const QString file = path(QStringLiteral("schema.dbf"));
        QList<TDbfField> fields{TDbfField::character(names.at(0), 60), TDbfField::character(names.at(1), 20),
                                TDbfField::character(names.at(2), 20), TDbfField::character(names.at(3), 40),
                                TDbfField::character(names.at(4), 4),  TDbfField::character(names.at(5), 4),
                                TDbfField::character(names.at(6), 10), TDbfField::character(names.at(7), 10)};
        // The order number is written with surrounding spaces and comes back trimmed. The price
        // sits in a character field as "24,90" and is still stored as money.
        writeDbf(file, fields,
                 {{QStringLiteral("Mathematik Neue Wege 5"), QStringLiteral(" 978-3-507 "), QStringLiteral("Schroedel"),
                   QStringLiteral("Lergenmüller"), QStringLiteral("3"), QStringLiteral("2019"), QStringLiteral("M"),
                   QStringLiteral("24,90")}});
        const TQVTitleDbfImportResult r = importDbf(file);
        QVERIFY(!r.refused);
        QCOMPARE(r.import.inserted, 1);
        const int id = titleID(QStringLiteral("Mathematik Neue Wege 5"));
        // Beschaffungsart "A", Medienart "Buch", ANZ_Bestand 0 and the introduction date are set
        // by the import itself, because no field of these files supplies them.
        QCOMPARE(titleRow(id, {"Bestellnummer", "VerlagID", "Verfasser", "Auflage", "Erscheinungsjahr", "Fachbereich",
                               "Kaufpreis", "Beschaffungsart", "Medienart", "ANZ_Bestand", "Einfuehrungsdatum"}),
                 (QStringList{"978-3-507", "Schroedel", "Lergenmüller", "3", "2019", "M", "24,90", "A", "Buch", "0",
                              "2026-02-03"}));
    }

    void ownNameWinsOverOthers()
    {
        const QString file = path(QStringLiteral("beide.dbf"));
        // IB_BEZ comes first in the file, yet Titel wins. "First name" therefore means the order
        // of the import's own list of names, not the order of the file's fields.
        writeDbf(file, {TDbfField::character(QStringLiteral("IB_BEZ"), 30), TDbfField::character(QStringLiteral("Titel"), 30)},
                 {{QStringLiteral("aus IB_BEZ"), QStringLiteral("aus Titel")}});
        QCOMPARE(importDbf(file).import.inserted, 1);
        QVERIFY(titleID(QStringLiteral("aus Titel")) > 0);
        QCOMPARE(titleID(QStringLiteral("aus IB_BEZ")), -1);
    }

    // Prices below 0,10 and whole numbers below 1 stay empty; a record without a title is
    // unusable; the same title twice inserts once and updates once (ignoring case).
    void recordsOfOneFile()
    {
        const QString file = path(QStringLiteral("werte.dbf"));
        // Row by row: 0,05 is below 0,10, so the price stays empty. Edition 0 and Stufe_Von 0 are
        // below 1, so they stay empty. The record with no title is unusable. "billig" matches
        // "Billig" ignoring case, so it updates that row.
        writeDbf(file,
                 {TDbfField::character(QStringLiteral("Titel"), 30), TDbfField::numeric(QStringLiteral("Kaufpreis"), 10, 2),
                  TDbfField::numeric(QStringLiteral("Auflage"), 4), TDbfField::numeric(QStringLiteral("Stufe_Von"), 4)},
                 {{QStringLiteral("Billig"), QVariant::fromValue(M("0,05")), 0, 5},
                  {QStringLiteral("Grenze"), QVariant::fromValue(M("0,10")), 2, 0},
                  {QString(), QVariant::fromValue(M("9,00")), 1, 1},
                  {QStringLiteral("billig"), QVariant::fromValue(M("3,00")), 4, 6}});
        const TQVTitleDbfImportResult r = importDbf(file);
        // read 4 = inserted 2 + updated 1 + unusable 1. The record without a title counts as read
        // but lands in neither insert nor update.
        QCOMPARE(r.import.read, 4);
        QCOMPARE(r.import.inserted, 2);
        QCOMPARE(r.import.updated, 1);
        QCOMPARE(r.import.unusable, 1);
        // Each count is followed by two spaces, and the lines are joined with <br>.
        QCOMPARE(TQVTitleDbfImport::SummaryText(r.import),
                 QStringLiteral("4  Datensätze bearbeitet<br>2  Datensätze eingefügt<br>1  Datensätze aktualisiert<br>"
                                "1  unbrauchbare Datensätze ausgelassen"));
        // 0,10 is the smallest price kept. Stufe_Von 0 is stored as NULL in Jahrgang_Von.
        QCOMPARE(titleRow(titleID(QStringLiteral("Grenze")), {"Kaufpreis", "Auflage", "Jahrgang_Von"}),
                 (QStringList{"0,10", "2", "NULL"}));
        // the second record of the title updated the first one's row
        QCOMPARE(titleRow(titleID(QStringLiteral("billig")), {"Kaufpreis", "Auflage", "Jahrgang_Von"}),
                 (QStringList{"3,00", "4", "6"}));
        QCOMPARE(titleCount(), 2);
    }

    // A damaged file (shorter than its header says) is refused as a whole: nothing written.
    void damagedFileWritesNothing()
    {
        const QString file = path(QStringLiteral("kaputt.dbf"));
        QList<QVariantList> records;
        // There are 20 records with one 40-character field each. Cutting 200 bytes removes several
        // records' worth of data that the header still counts.
        for (int i = 0; i < 20; ++i)
            records << QVariantList{QStringLiteral("Titel %1").arg(i)};
        writeDbf(file, {TDbfField::character(QStringLiteral("Titel"), 40)}, records);
        QFile f(file);
        QVERIFY(f.open(QIODevice::ReadWrite));
        QVERIFY(f.resize(f.size() - 200));
        f.close();
        const TQVTitleDbfImportResult r = importDbf(file);
        QVERIFY(r.refused);
        QVERIFY2(!r.messages.isEmpty() && r.messages.first().contains(QStringLiteral("unvollständig")),
                 qPrintable(r.messages.join(u'\n')));
        // The refusal covers the records before the damage too: not even the intact first records
        // are stored.
        QCOMPARE(titleCount(), 0);
    }

    // "LM_Titel.dbf": the 22 fields in order, German texts in code page 850; read back through
    // the import, every field comes back except the ones the import sets itself; an update
    // keeps the counters of the existing titles.
    void exportReadsBackThroughTheImport()
    {
        // Every exported column is filled, including Wahltitel true and the counters 7 and 3.
        // Later this lets the test tell which values the import takes over and which it sets
        // itself.
        const int a = kxrows::title(QStringLiteral("Größen und Maße"))
                          .set({"Untertitel", "Reihe", "Systematikgruppe", "Bestellnummer", "Verfasser", "VerlagID",
                                "Auflage", "Erscheinungsjahr", "Erscheinungsort", "Kaufpreis", "Verleihpreis",
                                "Beschaffungsart", "Schulform", "Jahrgang_Von", "Jahrgang_Bis", "Alter_Von", "Alter_Bis",
                                "ANZ_Bestand", "ANZ_Ausleihe", "Sprache", "Medienart", "Fachbereich", "Wahltitel"},
                               {"Übungsheft", "Schülerbücher", "Ma 5", "978-3-12-1", "Jörg Weiß", "Klett", 2, 2021,
                                "Düsseldorf", "19.95", "6.50", "K", "GY", 5, 6, 10, 12, 7, 3, "DE", "B", "Mathe", true})
                          .insert(db());
        // This title gets only its name, so the export has to write its NULL columns.
        kxrows::title(QStringLiteral("Ohne Angaben")).insert(db());
        kx::db::FbTable titles(db(), QStringLiteral("Titel"));
        titles.open();
        const QString file = path(QStringLiteral("LM_Titel.dbf"));
        const TQVTitleExportResult ex = TQVTitleDbfExport::Write(file, titles);
        QVERIFY2(ex.ok, qPrintable(ex.error));
        QCOMPARE(ex.written, 2);

        TDbfReader reader;
        QVERIFY(reader.open(file));
        QCOMPARE(reader.languageDriver(), quint8(0x10));
        QStringList names;
        for (const TDbfField &f : reader.fields())
            names << f.name;
        // There are 22 fields: ANZ_Bestand is exported as Bestand, while ANZ_Ausleihe and
        // Wahltitel are not written at all.
        QCOMPARE(names, (QStringList{"Titel", "Untertitel", "Reihe", "Systematik", "BestellNr", "Verfasser", "Verlag",
                                     "Auflage", "Jahr", "Ort", "Kaufpreis", "Leihpreis", "BArt", "Schulform", "Stufe_Von",
                                     "Stufe_Bis", "Alter_Von", "Alter_Bis", "Bestand", "Sprache", "Medienart", "Fach"}));
        QVERIFY(reader.next());
        QCOMPARE(reader.integer(QStringLiteral("Bestand")).value_or(-1), 7);
        QVERIFY(reader.next());
        // The second record is "Ohne Angaben", so its NULL edition is written as 0. Read back, 0
        // falls under the below-1 rule and becomes NULL again (checked below).
        QCOMPARE(reader.integer(QStringLiteral("Auflage")).value_or(-1), 0); // NULL written as 0

        // These are the columns that must survive the round trip. Counters, Beschaffungsart,
        // Wahltitel and the introduction date are left out because the import decides them.
        const QStringList kept{"Untertitel", "Reihe", "Systematikgruppe", "Bestellnummer", "Verfasser", "VerlagID",
                               "Auflage", "Erscheinungsjahr", "Erscheinungsort", "Kaufpreis", "Verleihpreis", "Schulform",
                               "Jahrgang_Von", "Jahrgang_Bis", "Alter_Von", "Alter_Bis", "Sprache", "Medienart", "Fachbereich"};
        const QStringList before = titleRow(a, kept);

        // back into the same school: both titles updated, their counters kept
        TQVTitleDbfImportResult r = importDbf(file);
        // Both titles are found again by their data, so nothing is inserted a second time.
        QCOMPARE(r.import.updated, 2);
        QCOMPARE(r.import.inserted, 0);
        QCOMPARE(titleRow(a, kept), before);
        // The counters 7 and 3 stay as they were. Beschaffungsart becomes "A" although "K" was
        // exported, Wahltitel falls back to false, and the introduction date is the import's.
        QCOMPARE(titleRow(a, {"ANZ_Bestand", "ANZ_Ausleihe", "Beschaffungsart", "Wahltitel", "Einfuehrungsdatum"}),
                 (QStringList{"7", "3", "A", "false", "2026-02-03"}));

        // into a school without them: the same titles again
        init();
        r = importDbf(file);
        QCOMPARE(r.import.inserted, 2);
        const int b = titleID(QStringLiteral("Größen und Maße"));
        QCOMPARE(titleRow(b, kept), before);
        // In a fresh school all three counters start at 0, even though the file carries Bestand 7
        // for this title.
        QCOMPARE(titleRow(b, {"ANZ_Bestand", "ANZ_Ausleihe", "ANZ_Bestellungen"}), (QStringList{"0", "0", "0"}));
        // The exported 0 edition and 0 price come back as NULL. Medienart stays NULL here, unlike
        // namingSchemes, whose files have no Medienart field and get "Buch".
        QCOMPARE(titleRow(titleID(QStringLiteral("Ohne Angaben")), {"Auflage", "Kaufpreis", "Medienart"}),
                 (QStringList{"NULL", "NULL", "NULL"}));
    }

    // Read as "ANSI", an OEM file's umlauts come out wrong; "OEM" reads them right.
    void characterSets()
    {
        const QString file = path(QStringLiteral("oem.dbf"));
        writeDbf(file, {TDbfField::character(QStringLiteral("Titel"), 30)}, {{QStringLiteral("Übungen für Jäger")}}, 850);
        // The file is in code page 850. Read as ANSI, the umlauts turn into other characters, so
        // no title with the right text appears; a garbled one may be stored instead.
        importDbf(file, false);
        QCOMPARE(titleID(QStringLiteral("Übungen für Jäger")), -1);
        importDbf(file, true);
        QVERIFY(titleID(QStringLiteral("Übungen für Jäger")) > 0);
    }

    // ---- the table import

    void clipboard_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QList<QStringList>>("rows");
        // Both CRLF and LF end a row. A trailing line break adds no empty row, and a last row
        // without one still counts.
        QTest::newRow("plain rows") << QStringLiteral("a\tb\r\nc\td\r\n")
                                    << QList<QStringList>{{"a", "b"}, {"c", "d"}};
        // Empty cells are kept, so rows may differ in length: the second row has two cells, the
        // first three.
        QTest::newRow("empty cells") << QStringLiteral("a\t\tc\n\tx")
                                     << QList<QStringList>{{"a", "", "c"}, {"", "x"}};
        // Inside quotes a line break belongs to the cell, and a doubled quote stands for one quote
        // character.
        QTest::newRow("quoted cell over two lines")
            << QStringLiteral("\"Zeile 1\nZeile 2\"\t\"mit \"\"Zitat\"\"\"\n")
            << QList<QStringList>{{"Zeile 1\nZeile 2", "mit \"Zitat\""}};
        QTest::newRow("tab inside quotes") << QStringLiteral("\"a\tb\"\tc")
                                           << QList<QStringList>{{"a\tb", "c"}};
    }

    void clipboard()
    {
        QFETCH(QString, text);
        QFETCH(QList<QStringList>, rows);
        QCOMPARE(TQVTitleTable::ParseClipboard(text), rows);
        // The round trip requires ToClipboard to quote every cell that holds a tab, a line break
        // or a quote; otherwise parsing would split it differently.
        QCOMPARE(TQVTitleTable::ParseClipboard(TQVTitleTable::ToClipboard(rows)), rows);
    }

    void gradeRules_data()
    {
        QTest::addColumn<QString>("grade");
        QTest::addColumn<QString>("duration");
        QTest::addColumn<QString>("bart");
        // Jahrgang_Bis = grade + duration - 1, e.g. 5 + 3 - 1 = 7. Without a duration, Leihdauer
        // is stored as 1 and Jahrgang_Bis equals the grade.
        QTest::addColumn<QStringList>("stored"); // Jahrgang_Von, Leihdauer, Jahrgang_Bis, Beschaffungsart
        QTest::newRow("grade 5, three years") << "5" << "3" << "A" << QStringList{"5", "3", "7", "A"};
        QTest::newRow("grade 5, no duration") << "5" << "" << "K" << QStringList{"5", "1", "5", "K"};
        // With grade 14 even the Beschaffungsart "x" of this row is expected to stay NULL,
        // together with the grade columns.
        QTest::newRow("grade 14 counts as none") << "14" << "2" << "x" << QStringList{"NULL", "NULL", "NULL", "NULL"};
    }

    void gradeRules()
    {
        QFETCH(QString, grade);
        QFETCH(QString, duration);
        QFETCH(QString, bart);
        QFETCH(QStringList, stored);
        // Only the title, grade, duration and Beschaffungsart cells are filled; the other nine
        // stay empty strings.
        QStringList cells(13);
        cells[0] = QStringLiteral("Atlas");
        cells[8] = grade;
        cells[9] = duration;
        cells[10] = bart;
        const TQVTitleImportResult r =
            TQVTitleImport::Run(db(), TQVTitleTable::Rows({cells}), TQVTitleTable::ImportOptions());
        QVERIFY(r.ok);
        QCOMPARE(titleRow(titleID(QStringLiteral("Atlas")), {"Jahrgang_Von", "Leihdauer", "Jahrgang_Bis", "Beschaffungsart"}),
                 stored);
    }

    // A 13-column paste: new titles inserted with counters 0; a second paste of the same
    // rows (title in other case, empty ISBN and edition) updates them; another edition is a
    // title of its own; the protocol names each row.
    void pasteTwice()
    {
        // This existing title is matched by the second paste row through its order number 111 and
        // edition 3, ignoring the case of the title.
        const int existing = kxrows::title(QStringLiteral("Duden")).set({"Bestellnummer", "Auflage"}, {"111", 3}).insert(db());
        // Column order of the 13 cells: title, subtitle, series, publisher, order number, edition,
        // price, Schulform, grade, duration, Beschaffungsart, Systematikgruppe, lending price.
        // Duden with edition 4 matches no title, so it is inserted.
        const QString paste = QStringLiteral(
            "Atlas\tWelt\tDiercke\tWestermann\t\t\t29,90\tGY\t5\t4\tA\tEk\t9,50\n"
            "duden\tRechtschreibung\t\tBibliographisches Institut\t111\t3\t24,00\tGY\t\t\tZ\tD\t\n"
            "Duden\tRechtschreibung\t\tBibliographisches Institut\t111\t4\t26,00\tGY\t\t\tZ\tD\t\n");
        const QList<QStringList> grid = TQVTitleTable::ParseClipboard(paste);
        QCOMPARE(grid.at(0).size(), 13);
        TQVTitleImportResult r = TQVTitleImport::Run(db(), TQVTitleTable::Rows(grid), TQVTitleTable::ImportOptions());
        QVERIFY(r.ok);
        QCOMPARE(r.inserted, 2);
        QCOMPARE(r.updated, 1);
        // Each row takes two protocol lines: a heading of title and order number, which stays
        // empty for Atlas, and then the outcome.
        QCOMPARE(r.protocol.mid(0, 4), (QStringList{QStringLiteral("Atlas :"), QStringLiteral("  - Titel neu eingefügt"),
                                                   QStringLiteral("duden 111:"), QStringLiteral("  - Titel aktualisiert")}));
        // The message separates its lines with bare carriage returns, not CRLF.
        QCOMPARE(TQVTitleTable::MessageText(r),
                 QStringLiteral("Datenübernahme aufgeführt.\r\rTitel eingefügt: 2\rTitel aktualisiert: 1"));
        const int atlas = titleID(QStringLiteral("Atlas"));
        QCOMPARE(titleRow(atlas, {"Untertitel", "VerlagID", "Bestellnummer", "Auflage", "Kaufpreis", "Verleihpreis",
                                  "Jahrgang_Bis", "Systematikgruppe", "ANZ_Bestand", "ANZ_Ausleihe"}),
                 (QStringList{"Welt", "Westermann", "NULL", "NULL", "29,90", "9,50", "8", "Ek", "0", "0"}));
        // The update also overwrote the stored title with the pasted case "duden".
        QCOMPARE(titleRow(existing, {"Titel", "Kaufpreis"}), (QStringList{"duden", "24,00"}));
        const int count = titleCount();

        r = TQVTitleImport::Run(db(), TQVTitleTable::Rows(grid), TQVTitleTable::ImportOptions());
        QCOMPARE(r.inserted, 0);
        // On the second run all three rows find their own title, Atlas included despite its empty
        // order number and edition, so the count does not change.
        QCOMPARE(r.updated, 3);
        QCOMPARE(titleCount(), count);
    }

    // A cancel between rows commits the rows done; the others are not written.
    void cancelKeepsFinishedRows()
    {
        QList<TQVTitleStagingRow> rows;
        for (int i = 0; i < 10; ++i)
            rows << TQVTitleStagingRow{i, {{QStringLiteral("Titel"), QStringLiteral("Titel %1").arg(i)}}};
        int calls = 0;
        // The callback returns true for its first four calls and false on the fifth. The four rows
        // done by then are committed, and the remaining six are not written.
        const TQVTitleImportResult r = TQVTitleImport::Run(
            db(), rows, TitleDbfImportOptions(), [&calls](int, int, const QString &) { return ++calls <= 4; });
        QVERIFY(r.ok);
        QVERIFY(r.stopped);
        QCOMPARE(r.inserted, 4);
        QCOMPARE(titleCount(), 4);
    }

    // A row the database refuses is left out and named; the rows before and after it stay.
    void refusedRowIsLeftOut()
    {
        // The exception and trigger refuse only the insert of the title 'kaputt', which makes the
        // database reject exactly one row in the middle.
        db().execute(QStringLiteral("CREATE EXCEPTION KX_KAPUTT 'kaputt'"));
        db().execute(QStringLiteral("CREATE TRIGGER KX_TEST_KAPUTT FOR Titel BEFORE INSERT AS BEGIN "
                                    "IF (NEW.Titel = 'kaputt') THEN EXCEPTION KX_KAPUTT; END"));
        QList<TQVTitleStagingRow> rows;
        for (const char *t : {"vorher", "kaputt", "nachher"})
            rows << TQVTitleStagingRow{0, {{QStringLiteral("Titel"), QString::fromUtf8(t)}}};
        TQVTitleImportOptions o = TQVTitleTable::ImportOptions();
        const TQVTitleImportResult r = TQVTitleImport::Run(db(), rows, o);
        // Both objects are dropped right after Run and before any check, so a failing check cannot
        // leave the trigger behind for later tests.
        db().execute(QStringLiteral("DROP TRIGGER KX_TEST_KAPUTT"));
        db().execute(QStringLiteral("DROP EXCEPTION KX_KAPUTT"));
        QVERIFY(r.ok);
        QCOMPARE(r.inserted, 2);
        QCOMPARE(r.unusable, 1);
        QCOMPARE(titleCount(), 2);
        // Index 3 is the outcome line of the second row, since every row writes a heading and then
        // its result.
        QVERIFY2(r.protocol.at(3).startsWith(QStringLiteral("  - nicht gespeichert: ")), qPrintable(r.protocol.join(u'\n')));
        QVERIFY(titleID(QStringLiteral("nachher")) > 0);
    }

    // Texts longer than their column are cut to it (and counted), not refused.
    void longTextsAreCut()
    {
        QStringList cells(13);
        cells[0] = QStringLiteral("Langer Titel");
        // "Gesamtschule" is cut to its first six characters, "Gesamt".
        cells[7] = QStringLiteral("Gesamtschule");  // Schulform holds 6 characters
        cells[11] = QString(30, u'S');               // Systematikgruppe holds 16
        const TQVTitleImportResult r =
            TQVTitleImport::Run(db(), TQVTitleTable::Rows({cells}), TQVTitleTable::ImportOptions());
        QVERIFY(r.ok);
        QCOMPARE(r.inserted, 1);
        // Each cut cell counts once, so two cells give 2, and the row is still inserted.
        QCOMPARE(r.truncated, 2);
        QCOMPARE(titleRow(titleID(QStringLiteral("Langer Titel")), {"Schulform", "Systematikgruppe"}),
                 (QStringList{"Gesamt", QString(16, u'S')}));
    }
};

// The test runs with a QCoreApplication only; no widgets are created.
QTEST_GUILESS_MAIN(TestTitleImport)
#include "tst_titleimport.moc"
