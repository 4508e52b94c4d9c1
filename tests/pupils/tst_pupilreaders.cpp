// The readers of the pupil import, each on a hand-made file of its format, into a real staging
// table: CSV/TXT (quotes, encodings, aliases, repeated header lines), the program family's XML
// and the DaNiS XML, dBase tables of three layouts, SQLite files (plain and encrypted), and
// damaged files that stage nothing and say why.

#include "base/dbase/dbasefile.h"
#include "domain/sqlitedb.h"
#include "domain/sqlitefile.h"
#include "pupils/import/pupilconversions.h"
#include "pupils/import/pupilreaders.h"
#include "pupils/import/pupilstaging.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>
#include <QtTest/QTest>

namespace {

// Builds Windows-1252 bytes by hand: each of the seven listed umlauts and ß becomes its one byte,
// and every other character is cut to its low byte. The text should therefore hold only ASCII
// besides these letters, which is why the test data replaces "ş" first.
QByteArray cp1252(const QString &text)
{
    QByteArray out;
    for (const QChar c : text) {
        switch (c.unicode()) {
        case 0xE4: out += '\xE4'; break;
        case 0xF6: out += '\xF6'; break;
        case 0xFC: out += '\xFC'; break;
        case 0xC4: out += '\xC4'; break;
        case 0xD6: out += '\xD6'; break;
        case 0xDC: out += '\xDC'; break;
        case 0xDF: out += '\xDF'; break;
        default: out += char(c.unicode());
        }
    }
    return out;
}

// Gives every reader the same settings. The school year is what the DaNiS test matches its entries
// against. profilCode turns only the one support label into "LE" and passes any other label
// through unchanged, so "kurz" stays "kurz" in the CSV test.
TQVPupilImportContext context()
{
    TQVPupilImportContext c;
    c.programName = "QVS Kornalis";
    c.schulformen = "RS,HS";
    c.schuljahr = "2021/2022";
    c.profilCode = [](const QString &label) { return label == "Lernen und Lernförderung" ? QString("LE") : label; };
    return c;
}

// One staged row per map, ordered by name and first name.
struct Staged
{
    TQVImportRun run;
    bool ok = false;
    QList<TQVImportRow> rows;
    // Reads one cell as text and shows a null value as "<null>", so a comparison can tell a column
    // that was never staged from an empty string. An index past the end gives a default row, which
    // also reads "<null>".
    QString value(int row, const char *column) const
    {
        const QVariant v = rows.value(row).value(QString::fromLatin1(column));
        return v.isNull() ? QString("<null>") : v.toString();
    }
};

// Each call opens a fresh staging table, so rows from an earlier stage never show up in a later
// one. A staging table that will not open aborts the whole run rather than one test.
Staged stage(IImportReader &reader, const QString &file)
{
    Staged s;
    TQVPupilStaging staging;
    if (!staging.Open())
        qFatal("staging: %s", qPrintable(staging.errorString()));
    // Read runs between BeginAppend and EndAppend. The rows are fetched only after EndAppend, so
    // they are complete when listed.
    staging.BeginAppend();
    // The reader's result is kept even when it fails, so tests can check that a failed read staged
    // nothing and left a message in run.
    s.ok = reader.Read(file, staging, s.run);
    staging.EndAppend();
    for (const TQVStagingLine &l : staging.Lines({}))
        s.rows << staging.Row(l.id);
    return s;
}

} // namespace

// One test per format, each writing its input into the temporary directory that lives as long as
// the test object.
class TestPupilReaders : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;

    // Writes the bytes under the given name in the temporary directory, overwriting any earlier
    // file of that name; the data rows of csvFile all reuse "schueler.csv" this way. A failed or
    // short write aborts the run, so no test reads a truncated file by accident.
    QString write(const QString &name, const QByteArray &bytes)
    {
        const QString path = m_dir.filePath(name);
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size())
            qFatal("cannot write %s", qPrintable(path));
        return path;
    }

private slots:
    // The choice goes by extension and ignores case: ".CSV" and ".KA7DAT" match like their
    // lower-case forms. An extension no reader claims yields nullptr.
    void readerChosenByExtension()
    {
        TQVImportReaders readers;
        readers.push_back(std::make_unique<TQVPupilSQLiteReader>(context()));
        readers.push_back(std::make_unique<TQVPupilXmlReader>(context()));
        readers.push_back(std::make_unique<TQVPupilCsvReader>(context()));
        readers.push_back(std::make_unique<TQVPupilDbfReader>(context()));
        // The expected readers are picked by their position in the list above: 0 is SQLite, 1 XML,
        // 2 CSV and 3 dBase.
        QCOMPARE(ImportReaderForFile(readers, "/x/a.CSV"), readers[2].get());
        QCOMPARE(ImportReaderForFile(readers, "/x/a.txt"), readers[2].get());
        // The SQLite reader claims both ".KA7DAT" and ".qvspk", not only the usual SQLite names.
        QCOMPARE(ImportReaderForFile(readers, "/x/a.KA7DAT"), readers[0].get());
        QCOMPARE(ImportReaderForFile(readers, "/x/a.qvspk"), readers[0].get());
        QCOMPARE(ImportReaderForFile(readers, "/x/a.xml"), readers[1].get());
        QCOMPARE(ImportReaderForFile(readers, "/x/a.dbf"), readers[3].get());
        QCOMPARE(ImportReaderForFile(readers, "/x/a.doc"), nullptr);
        QCOMPARE(readers[2]->FileFilter(), QString("CSV/TXT-Datendatei (*.csv *.txt)"));
    }

    // The same table is written in three encodings, and csvFile must give identical rows for each.
    // The reader therefore has to detect UTF-8 with or without its byte-order mark and fall back
    // to Windows-1252. The content repeats its header line, has one line without a family name,
    // and has one quoted cell that spans two lines.
    void csvFile_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        const QString text = QString::fromUtf8(
            "Nachname;Vorname;Rufname;Geburtsdatum;Klasse;Stufe;Religion;Staat;Strasse;EB1Anrede;EB1Name;EB2Name;Schwerpunkt\r\n"
            "Müller;Hans-Jürgen;Jürgen;03.04.2011;7c;;römisch-katholisch;Deutschland;\"Weg 1; Hinterhaus\";Frau;Müller;;\r\n"
            "\"Öztürk\";\"Ayşe\";;2012-05-06;13;;Evangelisch;Türkei;;;;Öztürk;Lernen und Lernförderung\r\n"
            "Nachname;Vorname;Rufname;Geburtsdatum;Klasse;Stufe;Religion;Staat;Strasse;EB1Anrede;EB1Name;EB2Name;Schwerpunkt\r\n"
            ";Ohne;Namen;01.01.2010;5a;;;;;;;;\r\n"
            "Weiß;Anna;;1.2.1899;14;;o;DEU;\"Zeile 1\r\nZeile 2\";;;;kurz\r\n");
        QTest::newRow("UTF-8") << text.toUtf8();
        QTest::newRow("UTF-8 with byte-order mark") << QByteArray("\xEF\xBB\xBF") + text.toUtf8();
        // Windows-1252 knows no "ş": the same file without it
        QString ansi = text;
        // Only Öztürk's first name contains "ş", and that cell is never compared, so the change
        // does not affect the expectations.
        ansi.replace(QChar(0x015F), QChar(u's'));
        QTest::newRow("Windows-1252") << cp1252(ansi);
    }

    void csvFile()
    {
        QFETCH(QByteArray, bytes);
        TQVPupilCsvReader reader(context());
        const Staged s = stage(reader, write("schueler.csv", bytes));
        QVERIFY(s.ok);
        // the header, its repetition and the line without a name are no pupils
        QCOMPARE(s.run.read, 5);
        QCOMPARE(s.run.skipped, 2);
        QCOMPARE(s.rows.size(), 3);
        // Müller: the first name from "Rufname" (the last alias present wins), grade from the class
        QCOMPARE(s.value(0, "Name"), QString("Müller"));
        QCOMPARE(s.value(0, "Vorname"), QString("Jürgen"));
        // The German date 03.04.2011 is staged in ISO form. Jahrgang is the birth year, and Stufe
        // 7 is the leading number of class "7c".
        QCOMPARE(s.value(0, "Geburtsdatum"), QString("2011-04-03"));
        QCOMPARE(s.value(0, "Jahrgang"), QString("2011"));
        QCOMPARE(s.value(0, "Stufe"), QString("7"));
        // Long religion and country words in the file become the program's codes:
        // "römisch-katholisch" becomes RK and "Deutschland" becomes DE.
        QCOMPARE(s.value(0, "Religion"), QString("RK"));
        QCOMPARE(s.value(0, "Staat"), QString("DE"));
        QCOMPARE(s.value(0, "Strasse"), QString("Weg 1; Hinterhaus")); // a quoted separator stays in its cell
        QCOMPARE(s.value(0, "EB1Anrede"), QString("Herr"));
        QCOMPARE(s.value(0, "EB2Anrede"), QString("<null>"));
        // Öztürk: quotes, ISO date, class 13, the support label turned into its code
        QVERIFY(s.value(1, "Name") == QString("Öztürk"));
        QCOMPARE(s.value(1, "Stufe"), QString("13"));
        QCOMPARE(s.value(1, "Religion"), QString("EV"));
        QCOMPARE(s.value(1, "Staat"), QString("TR"));
        // Öztürk's second guardian has only a name in the file but still gets a salutation, while
        // Müller, with an empty EB2Name, gets none.
        QCOMPARE(s.value(1, "EB2Anrede"), QString("Frau"));
        QCOMPARE(s.value(1, "Profil"), QString("LE"));
        // Weiß: a date before 1900 is no date; class 14 gives no grade; "o" means none; a cell over two lines
        QCOMPARE(s.value(2, "Name"), QString("Weiß"));
        // 1.2.1899 is read but rejected because it lies before 1900, and class "14" is beyond the
        // range StufeFromKlasse accepts (see conversions). The three-letter country "DEU" maps to
        // the same DE as the full word.
        QCOMPARE(s.value(2, "Geburtsdatum"), QString("<null>"));
        QCOMPARE(s.value(2, "Stufe"), QString("<null>"));
        QCOMPARE(s.value(2, "Religion"), QString("--"));
        QCOMPARE(s.value(2, "Staat"), QString("DE"));
        // The CR LF inside the quoted cell is kept as it is, so that cell counts as one line of
        // data, not two.
        QCOMPARE(s.value(2, "Strasse"), QString("Zeile 1\r\nZeile 2"));
        QCOMPARE(s.value(2, "Profil"), QString("kurz"));
    }

    // The reader guesses the separator per file. Stufe is included in the comparison because it is
    // derived from Klasse in both files.
    void csvSemicolonsAndTabsGiveTheSameRows()
    {
        const QByteArray semicolons = "Name;Vorname;Geburtsdatum;Klasse\nAlbers;Tim;01.02.2012;5a\nBrandt;Lea;;6b\n";
        QByteArray tabs = semicolons;
        // Every semicolon becomes a tab, including those in the header, so both files have the
        // same columns.
        tabs.replace(';', '\t');
        TQVPupilCsvReader reader(context());
        const Staged a = stage(reader, write("a.csv", semicolons));
        const Staged b = stage(reader, write("b.txt", tabs));
        QCOMPARE(a.rows.size(), 2);
        QCOMPARE(b.rows.size(), 2);
        for (int i = 0; i < 2; ++i) {
            for (const char *c : {"Name", "Vorname", "Geburtsdatum", "Klasse", "Stufe"})
                QCOMPARE(b.value(i, c), a.value(i, c));
        }
        // a tab-separated file splits at tabs only: a ";" stays in its cell, a quoted cell stays whole
        const Staged t = stage(reader, write("d.txt", "Name\tVorname\tGeburtsdatum\tStrasse\tKlasse\n"
                                                      "Albers\tTim\t01.02.2012\tWeg 1; Hinterhaus\t5a\n"
                                                      "\"Brandt\"\t\"Lea\"\t\t\"Hof\t2; oben\"\t6b\n"));
        QCOMPARE(t.rows.size(), 2);
        QCOMPARE(t.value(0, "Strasse"), QString("Weg 1; Hinterhaus"));
        QCOMPARE(t.value(0, "Klasse"), QString("5a"));
        // Inside quotes even a tab stays in the cell, and the quotes themselves are removed.
        QCOMPARE(t.value(1, "Strasse"), QString("Hof\t2; oben"));
        QCOMPARE(t.value(1, "Klasse"), QString("6b"));
        // a header line with an empty cell keeps the later columns in place
        const Staged gap = stage(reader, write("c.csv", "Name;;Vorname\nAlbers;x;Tim\n"));
        QCOMPARE(gap.value(0, "Vorname"), QString("Tim"));
    }

    // Each word gets its own line, A0 to A6, so the row order follows the word order.
    void csvGenderWords()
    {
        // the words of the file become the program's codes; what names no gender is staged as it
        // is (the take-over empties it and says so)
        const QList<QPair<QString, QString>> words{{"Mädchen", "W"}, {"weiblich", "W"}, {"w", "W"},  {"Junge", "M"},
                                                   {"männlich", "M"}, {"m", "M"},        {"divers", "divers"}};
        // The rows are built in a loop from the pairs above, so adding a pair adds both a line and
        // its expectation.
        QByteArray csv = "Name;Vorname;Geschlecht\n";
        for (int i = 0; i < words.size(); ++i)
            csv += QString("A%1;Kind;%2\n").arg(i).arg(words.at(i).first).toUtf8();
        TQVPupilCsvReader reader(context());
        const Staged s = stage(reader, write("geschlecht.csv", csv));
        QCOMPARE(s.rows.size(), words.size());
        for (int i = 0; i < words.size(); ++i)
            QCOMPARE(s.value(i, "Geschlecht"), words.at(i).second);
    }

    // The first pupil carries every converted kind of value, the second has mostly absent
    // elements, and the third has an empty name. So 2 rows are staged and 1 is skipped.
    void xmlOfTheProgramFamily()
    {
        // The explicit length keeps the embedded bytes from being cut short when the array is
        // built. The picture goes into the file in Base64 and must come back byte for byte.
        const QByteArray picture = QByteArray("\xFF\xD8\xFF\xE0 picture bytes", 19);
        const QByteArray xml =
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<QVS-Schule><Programm>X</Programm><Schueler>"
            "<Schuelerdaten SNR=\"17\"><Name>Kühn</Name><Vorname>Jörg</Vorname><Geschlecht>M</Geschlecht>"
            "<Geburtsdatum>2010-09-08T00:00:00Z</Geburtsdatum><Nichtversetzt>true</Nichtversetzt><Stufe>6</Stufe>"
            "<Klasse>6a</Klasse><LMAZahlbetrag>50</LMAZahlbetrag><LMATeilnahme>true</LMATeilnahme>"
            "<Abgangdatum>1899-12-30T00:00:00Z</Abgangdatum><SLB>AAAA</SLB><Bild>" +
            picture.toBase64() +
            "</Bild></Schuelerdaten>"
            "<Schuelerdaten SNR=\"x\"><Name>Lang</Name><Vorname>Eva</Vorname><Ort>K&amp;ln</Ort></Schuelerdaten>"
            "<Schuelerdaten><Name></Name><Vorname>Leer</Vorname></Schuelerdaten>"
            "</Schueler></QVS-Schule>";
        TQVPupilXmlReader reader(context());
        const Staged s = stage(reader, write("schueler.xml", xml));
        QVERIFY(s.ok);
        QCOMPARE(s.rows.size(), 2);
        QCOMPARE(s.run.skipped, 1);
        QCOMPARE(s.value(0, "Name"), QString("Kühn"));
        QCOMPARE(s.value(0, "SNR"), QString("17"));
        QCOMPARE(s.value(0, "NV"), QString("1"));
        // The time part and the zone of the date-time are dropped, leaving only the date.
        QCOMPARE(s.value(0, "Geburtsdatum"), QString("2010-09-08"));
        QCOMPARE(s.value(0, "LMA_Zahlbetrag"), QString("50"));
        QCOMPARE(s.value(0, "LMA_Anmeldung"), QString("1"));
        // Abgangdatum is null here, not the 1899 date from the file.
        QCOMPARE(s.value(0, "Abgangdatum"), QString("<null>"));
        QCOMPARE(s.rows.at(0).value("Bild").toByteArray(), picture); // read despite the element "SLB"
        // an absent element stages nothing (no default, no false, no 0), so it changes nothing
        // when taken over; no pupil number from a text
        for (const char *c : {"SNR", "Staat", "Geschlecht", "Schulform", "NV", "MIK", "MAB", "MKiga", "Stufe",
                              "LMA_Zahlbetrag", "LMA_Anmeldung"})
            QCOMPARE(s.value(1, c), QString("<null>"));
        // The entity &amp; is resolved by the XML parser, so the staged text holds a plain "&".
        QCOMPARE(s.value(1, "Ort"), QString("K&ln"));
    }

    // The XML reader handles this second dialect too, telling it apart by content since both files
    // end in ".xml". Only the year-data entry whose label "2021/22" matches the context's school
    // year "2021/2022" supplies class, grade, school form and courses. Yilmaz's "20/21" entry with
    // class 4b is ignored.
    void xmlOfDanis()
    {
        const QByteArray xml = QString::fromUtf8(
            "<danis>"
            "<schueler><person><nachname>Yilmaz</nachname><vornamen>Elif Su</vornamen><rufname>Elif</rufname>"
            "<geschlecht>gWeiblich</geschlecht><geburtsdatum>2011-03-02</geburtsdatum>"
            "<adressen><adresse><strasse>Ring 2</strasse><ort><plz>30159</plz><name>Hannover</name></ort></adresse></adressen>"
            "<kontakte><kontakt typ=\"kaTelefon\"><text>0511 1</text></kontakt><kontakt typ=\"kaTelefon\"><text>0170 2</text></kontakt>"
            "<kontakt typ=\"kaEMail\"><text>e@x.de</text></kontakt></kontakte></person>"
            "<identnummer>ID-1</identnummer><staatsangehoerigkeit>Türkei</staatsangehoerigkeit>"
            "<konfession>Islam</konfession><empfehlung>empfGymnasium</empfehlung><ersteinschulJahr>2017</ersteinschulJahr>"
            "<verantwortliche><verantwortlicher><person><nachname>Yilmaz</nachname><rufname>Can</rufname>"
            "<geschlecht>gMaennlich</geschlecht></person></verantwortlicher></verantwortliche>"
            "<jahrgangsdatenliste>"
            "<jahrgangsdaten><schulgliederungsbezeichnung>20/21</schulgliederungsbezeichnung><schulform kennzahl=\"1\"/>"
            "<jahrgangsstufe>4</jahrgangsstufe><gruppenbezeichnung>4b</gruppenbezeichnung></jahrgangsdaten>"
            "<jahrgangsdaten><schulgliederungsbezeichnung>2021/22</schulgliederungsbezeichnung><schulform kennzahl=\"12\"/>"
            "<jahrgangsstufe>5</jahrgangsstufe><gruppenbezeichnung>5a</gruppenbezeichnung><foerderung>keine Förderung</foerderung>"
            "<belegungen><belegung><kurs>EN</kurs><belegungsart>baPflicht</belegungsart><fremdsprachentyp>fstErste</fremdsprachentyp></belegung>"
            "<belegung><fach kennzahl=\"MU\"/><belegungsart>baAG</belegungsart></belegung>"
            "<belegung><kurs>FR</kurs><belegungsart>baWahlpflicht</belegungsart><fremdsprachentyp>fstZweite</fremdsprachentyp></belegung>"
            "</belegungen></jahrgangsdaten></jahrgangsdatenliste></schueler>"
            // a pupil without a current entry: no class, whatever the pupil before had
            "<schueler><person><nachname>Zorn</nachname><vorname>Max</vorname><geschlecht>gMaennlich</geschlecht></person>"
            "<jahrgangsdatenliste><jahrgangsdaten><schulgliederungsbezeichnung>20/21</schulgliederungsbezeichnung>"
            "<gruppenbezeichnung>9c</gruppenbezeichnung></jahrgangsdaten></jahrgangsdatenliste></schueler>"
            "</danis>").toUtf8();
        TQVPupilXmlReader reader(context());
        const Staged s = stage(reader, write("danis.xml", xml));
        QVERIFY(s.ok);
        QCOMPARE(s.rows.size(), 2);
        QCOMPARE(s.value(0, "Name"), QString("Yilmaz"));
        // The full first names from "vornamen" become Vorname, and "rufname" is staged on its own.
        QCOMPARE(s.value(0, "Vorname"), QString("Elif Su"));
        QCOMPARE(s.value(0, "Rufname"), QString("Elif"));
        QCOMPARE(s.value(0, "Geschlecht"), QString("W"));
        QCOMPARE(s.value(0, "Staat"), QString("TR"));
        QCOMPARE(s.value(0, "Religion"), QString("IS"));
        // Both phone contacts are joined in file order with ", ", and the mail contact goes to its
        // own column.
        QCOMPARE(s.value(0, "Telefon"), QString("0511 1, 0170 2"));
        QCOMPARE(s.value(0, "EMail"), QString("e@x.de"));
        // The school form comes from the kennzahl 12 of the current entry.
        QCOMPARE(s.value(0, "Schulform"), QString("RS"));
        QCOMPARE(s.value(0, "Klasse"), QString("5a"));
        QCOMPARE(s.value(0, "Stufe"), QString("5"));
        // The text "keine Förderung" stages no support, so FU stays null.
        QCOMPARE(s.value(0, "FU"), QString("<null>"));
        // Courses are sorted by kind. Those with a foreign-language type make up Fremdsprachen in
        // file order, the compulsory elective gives WPF, and the AG's subject comes from its fach
        // kennzahl.
        QCOMPARE(s.value(0, "Fremdsprachen"), QString("EN,FR"));
        QCOMPARE(s.value(0, "WPF"), QString("FR"));
        QCOMPARE(s.value(0, "AG"), QString("MU"));
        QCOMPARE(s.value(0, "Schulempfehlung"), QString("GY"));
        // The one guardian becomes EB1. Its gender gMaennlich gives the salutation "Herr", and
        // with no second guardian EB2 stays empty.
        QCOMPARE(s.value(0, "EB1Anrede"), QString("Herr"));
        QCOMPARE(s.value(0, "EB1Vorname"), QString("Can"));
        QCOMPARE(s.value(0, "EB2Name"), QString("<null>"));
        QCOMPARE(s.value(1, "Name"), QString("Zorn"));
        // Zorn has only the "20/21" entry, so class and grade stay null rather than carrying over
        // Yilmaz's values. He has no guardians either, so EB1Name is null.
        QCOMPARE(s.value(1, "Klasse"), QString("<null>"));
        QCOMPARE(s.value(1, "Stufe"), QString("<null>"));
        QCOMPARE(s.value(1, "EB1Name"), QString("<null>"));
    }

    // The three layouts are recognised by their column names: named columns, numbered FELD
    // columns, and family name plus name prefix.
    void dbaseLayouts()
    {
        // named columns in the OEM code page, as many school programs write them
        {
            TDbfWriteOptions o;
            // Code page 850 is written into the file, and with convertOem left at its default the
            // reader turns the bytes back into the umlauts.
            o.codePage = 850;
            TDbfWriter w;
            QVERIFY(w.create(m_dir.filePath("named.dbf"),
                             {TDbfField::character("Name", 30), TDbfField::character("Nachname", 30),
                              TDbfField::character("VORNAME", 30), TDbfField::date("GEBDAT"),
                              TDbfField::character("SEX", 1), TDbfField::character("TELEFON", 20),
                              TDbfField::character("EB_VORWAHL", 8), TDbfField::character("EB_TELEFON", 10),
                              TDbfField::character("STATUS", 10), TDbfField::character("RELITEILNA", 1),
                              TDbfField::character("INVNR1", 20), TDbfField::character("FREMDSPR", 10),
                              TDbfField::character("WPK1_FACH", 5), TDbfField::character("WPK3_FACH", 5)},
                             o));
            // "Name" and "Nachname" are both filled so that the test shows which one wins. The
            // second record has neither and must be skipped, which gives 2 rows and 1 skipped.
            QVERIFY(w.appendRecord({"Jürgens", "falsch", "Björn", QDate(2010, 1, 2), "m", "0511 123 45", "0511",
                                    "12345", "abgemeldet", "J", "Vollzahler (Geschwister)", "11,22", "IN", ""}));
            QVERIFY(w.appendRecord({"", "", "Ohne", QDate(2010, 1, 2), "w", "", "", "", "aktiv", "", "75 %-Zahler",
                                    "12", "", ""}));
            QVERIFY(w.appendRecord({"Ölkers", "", "Ute", QVariant(), "w", "", "", "", "aktiv", "", "75%-Zahler", "12",
                                    "", "BIO"}));
            QVERIFY(w.finish());
        }
        TQVPupilDbfReader reader(context());
        Staged s = stage(reader, m_dir.filePath("named.dbf"));
        QVERIFY(s.ok);
        QCOMPARE(s.rows.size(), 2);
        QCOMPARE(s.run.skipped, 1);
        QCOMPARE(s.value(0, "Name"), QString("Jürgens")); // "Name" before "Nachname"
        QCOMPARE(s.value(0, "Vorname"), QString("Björn"));
        QCOMPARE(s.value(0, "Geschlecht"), QString("M"));
        // The spaces inside the pupil's own number become hyphens. The guardian's area code and
        // number, kept in two columns, are joined with a space.
        QCOMPARE(s.value(0, "Telefon"), QString("0511-123-45"));
        QCOMPARE(s.value(0, "EB1Telefon"), QString("0511 12345"));
        // STATUS "abgemeldet" stages the class "<AB>", while "aktiv" leaves the class null, as the
        // Ölkers row shows.
        QCOMPARE(s.value(0, "Klasse"), QString("<AB>"));
        // The payer category text becomes an amount: "Vollzahler (Geschwister)" gives 100 and
        // "75%-Zahler", written without a space, gives 75.
        QCOMPARE(s.value(0, "LMA_Zahlbetrag"), QString("100"));
        QCOMPARE(s.value(0, "Fremdsprachen"), QString("EN,FR"));
        // WPF comes from whichever WPK subject column is filled: WPK1 for Jürgens, WPK3 for
        // Ölkers.
        QCOMPARE(s.value(0, "WPF"), QString("IN"));
        QCOMPARE(s.value(1, "Name"), QString("Ölkers"));
        QCOMPARE(s.value(1, "LMA_Zahlbetrag"), QString("75"));
        QCOMPARE(s.value(1, "Fremdsprachen"), QString("FR"));
        QCOMPARE(s.value(1, "WPF"), QString("BIO"));
        QCOMPARE(s.value(1, "Klasse"), QString("<null>"));
        // read as ANSI the same bytes give other letters
        TQVPupilImportContext ansi = context();
        // With convertOem off, the same code-page-850 bytes are read as ANSI, so the umlaut comes
        // out as another letter and the name no longer matches.
        ansi.convertOem = false;
        TQVPupilDbfReader ansiReader(ansi);
        s = stage(ansiReader, m_dir.filePath("named.dbf"));
        QVERIFY(s.value(0, "Name") != QString("Jürgens"));

        // the family-name layout and the numbered layout
        {
            TDbfWriter w;
            // No options are given here, so this file carries the writer's default code page
            // rather than 850.
            QVERIFY(w.create(m_dir.filePath("feld.dbf"),
                             {TDbfField::character("FELD1", 6), TDbfField::character("FELD2", 2),
                              TDbfField::character("FELD4", 20), TDbfField::character("FELD5", 20),
                              TDbfField::character("FELD6", 20), TDbfField::logical("FELD7"),
                              TDbfField::character("FELD8", 2), TDbfField::character("FELD9", 5),
                              TDbfField::character("FELD18", 10), TDbfField::character("FELD41", 20),
                              TDbfField::logical("FELD42"), TDbfField::character("FELD50", 20)}));
            // FELD4 "Alt" and FELD5 "Neu" are both filled so that the test shows which one
            // supplies the name. FELD18 holds the birth date as German text, not as a date field.
            QVERIFY(w.appendRecord({"4711", "12", "Alt", "Neu", "Ida", true, "8", "8b", "05.06.2009", "2 kath.", true,
                                    "Nullzahler"}));
            QVERIFY(w.finish());
            TDbfWriteOptions oem;
            oem.codePage = 850;
            TDbfWriter f;
            QVERIFY(f.create(m_dir.filePath("familie.dbf"),
                             {TDbfField::character("FAMILIENNA", 20), TDbfField::character("NAMENSPRAE", 10),
                              TDbfField::character("RUFNAME", 20), TDbfField::character("KLANAME", 5)},
                             oem));
            QVERIFY(f.appendRecord({"Müller", "von", "Kai", "10b"}));
            QVERIFY(f.finish());
        }
        s = stage(reader, m_dir.filePath("feld.dbf"));
        QCOMPARE(s.rows.size(), 1);
        QCOMPARE(s.value(0, "SNR"), QString("4711"));
        // The numbered layout's school-form code "12" maps to RS, the first form of the context's
        // "RS,HS".
        QCOMPARE(s.value(0, "Schulform"), QString("RS"));
        QCOMPARE(s.value(0, "Name"), QString("Neu"));
        QCOMPARE(s.value(0, "Geschlecht"), QString("W"));
        QCOMPARE(s.value(0, "Stufe"), QString("8"));
        QCOMPARE(s.value(0, "Geburtsdatum"), QString("2009-06-05"));
        // The religion class text "2 kath." gives RK, the logical FELD42 gives LMA_Anmeldung 1,
        // and "Nullzahler" gives the amount 0.
        QCOMPARE(s.value(0, "Religionsunterricht"), QString("RK"));
        QCOMPARE(s.value(0, "LMA_Anmeldung"), QString("1"));
        QCOMPARE(s.value(0, "LMA_Zahlbetrag"), QString("0"));
        s = stage(reader, m_dir.filePath("familie.dbf"));
        // The name prefix is placed in front of the family name, and class "10b" gives grade 10.
        QCOMPARE(s.value(0, "Name"), QString("von Müller"));
        QCOMPARE(s.value(0, "Stufe"), QString("10"));
    }

    void sqliteFiles()
    {
        const QString plain = m_dir.filePath("austausch.qvsdat");
        const QString secret = m_dir.filePath("noten.qvspk");
        // Both files get the same table and rows. Only the second is opened with a password and so
        // is encrypted.
        for (const QString &file : {plain, secret}) {
            TSQLiteDb db;
            QVERIFY(db.open(file, TSQLiteDb::Create, file == secret ? QString("geheim") : QString()));
            QVERIFY(db.exec("CREATE TABLE Schueler (ID INTEGER PRIMARY KEY, Name TEXT, Vorname TEXT, "
                            "Geburtsdatum DATE, NV BOOLEAN, Stufe INTEGER, HBG BOOLEAN, Bemerkung TEXT)"));
            // The text values 'True' and '5' must still be read as a boolean and a number.
            QVERIFY(db.exec("INSERT INTO Schueler VALUES (7, 'Groß', 'Über', '2011-02-03', 'True', '5', 1, 'Zeile')"));
            // Ohne has an empty first name, and it is the one record skipped. Groß and Zahl remain
            // as rows 0 and 1.
            QVERIFY(db.exec("INSERT INTO Schueler VALUES (8, 'Ohne', '', '2011-02-03', 0, 5, 0, NULL)"));
            // 40000 is stored as a number in the date column, and the reader turns it into a date
            // (checked in row 1).
            QVERIFY(db.exec("INSERT INTO Schueler VALUES (9, 'Zahl', 'Datum', 40000, 0, NULL, 0, NULL)"));
        }
        TQVPupilImportContext ctx = context();
        QStringList asked;
        QString answer;
        // Stands in for the password prompt. It records which file was asked about and returns
        // whatever answer the test has set before each stage.
        ctx.sqlitePassword = [&](const QString &file) {
            asked << QFileInfo(file).fileName();
            return answer;
        };
        TQVPupilSQLiteReader reader(ctx);
        Staged s = stage(reader, plain);
        QVERIFY(s.ok);
        QCOMPARE(s.rows.size(), 2);
        QCOMPARE(s.run.skipped, 1);
        QCOMPARE(s.value(0, "Name"), QString("Groß"));
        // The source table's primary key is staged as ID_Quelle.
        QCOMPARE(s.value(0, "ID_Quelle"), QString("7"));
        QCOMPARE(s.value(0, "NV"), QString("1"));
        QCOMPARE(s.value(0, "Stufe"), QString("5"));
        QCOMPARE(s.value(0, "Bemerkung"), QString("Zeile"));
        QCOMPARE(s.value(1, "Geburtsdatum"), QString("2009-07-06")); // a day number of the old date serials
        // the encrypted file with its password, with a wrong one, and a cancelled prompt
        answer = "geheim";
        s = stage(reader, secret);
        QCOMPARE(s.rows.size(), 2);
        answer = "falsch";
        s = stage(reader, secret);
        QVERIFY(!s.ok);
        QCOMPARE(s.rows.size(), 0);
        // A wrong password stages nothing and reports the same message as a damaged file, as the
        // "SQLite that is no database" row below shows.
        QVERIFY(s.run.messages.value(0).text.startsWith("Kennwort ungültig oder Datei beschädigt"));
        // This answer means the prompt was cancelled. The read then counts as successful but
        // cancelled, with no message and no rows.
        answer = "***Cancel***";
        s = stage(reader, secret);
        QVERIFY(s.ok && s.run.cancelled && s.run.messages.isEmpty() && s.rows.isEmpty());
        // a file that another program holds locked is said to be in use, not taken for a wrong
        // password: when the prompt found it locked, and when it is locked after the prompt
        {
            TSQLiteDb other;
            QVERIFY(other.open(plain, TSQLiteDb::ReadWrite));
            // The exclusive transaction on a second connection holds the lock until "other" goes
            // out of scope at the closing brace. Only then is the file free again.
            QVERIFY(other.exec("BEGIN EXCLUSIVE"));
            // The first answer tells the reader the prompt already found the file locked. The
            // empty answer makes the reader run into the lock itself when it opens the file. Both
            // must give the same in-use message naming the file.
            for (const QString &a : {SQLiteFileInUseAnswer(), QString()}) {
                answer = a;
                s = stage(reader, plain);
                QVERIFY(!s.ok);
                QCOMPARE(s.rows.size(), 0);
                QCOMPARE(s.run.messages.value(0).text,
                         QStringLiteral("Die Datei „austausch.qvsdat“ wird von einem anderen Programm verwendet. Bitte "
                                        "schließen Sie sie dort und versuchen Sie es dann noch einmal."));
            }
        }
        // a file without the table "Schueler"
        {
            TSQLiteDb db;
            QVERIFY(db.open(m_dir.filePath("leer.db"), TSQLiteDb::Create));
            QVERIFY(db.exec("CREATE TABLE Andere (x INTEGER)"));
        }
        // The empty answer keeps the prompt from returning the in-use signal left over from the
        // loop above.
        answer.clear();
        s = stage(reader, m_dir.filePath("leer.db"));
        QVERIFY(!s.ok);
        QCOMPARE(s.run.messages.value(0).text, QString("Die ausgewählte Datei enthält keine verwendbaren Daten."));
    }

    // Each row gives a file name whose extension selects the reader, the bytes to write, and a
    // part of the message the reader must report.
    void damagedFilesStageNothing_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("message");
        QTest::newRow("XML cut off") << "a.xml" << QByteArray("<QVS-Schule><Schueler><S><Name>A</Name>")
                                     << "ist keine gültige XML-Datei";
        // The external entity is not resolved. The whole file is rejected as invalid XML instead.
        QTest::newRow("XML with an external entity")
            << "b.xml"
            << QByteArray("<?xml version=\"1.0\"?><!DOCTYPE x [<!ENTITY e SYSTEM \"file:///etc/passwd\">]>"
                          "<QVS-Schule><Schueler><S><Name>&e;</Name></S></Schueler></QVS-Schule>")
            << "ist keine gültige XML-Datei";
        // Well-formed XML whose root matches neither dialect counts as no readable data rather
        // than as a parse error.
        QTest::newRow("XML of another program") << "c.xml" << QByteArray("<adressen><a/></adressen>")
                                                << "enthält keine Daten, die sich einlesen lassen";
        // The header's record count promises more records than the bytes contain, and the reader
        // must report the file as incomplete instead of reading past its end.
        QTest::newRow("dBase with a lying record count")
            << "d.dbf"
            << QByteArray("\x03\x7D\x01\x01\xFF\x00\x00\x00\x41\x00\x0B\x00", 12) + QByteArray(20, '\0') +
                   QByteArray("NAME\0\0\0\0\0\0\0C\0\0\0\0\x0A\0", 18) + QByteArray(14, '\0') + QByteArray("\x0D")
            << "unvollständig";
        // Bytes that are no database produce the same message as a wrong password.
        QTest::newRow("SQLite that is no database") << "e.sqlite" << QByteArray(4096, 'x') << "Kennwort ungültig";
    }

    void damagedFilesStageNothing()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, bytes);
        QFETCH(QString, message);
        // No CSV reader is in this list. Each row's extension must be claimed by one of the three
        // readers, since the looked-up reader is dereferenced without a check.
        TQVImportReaders readers;
        readers.push_back(std::make_unique<TQVPupilSQLiteReader>(context()));
        readers.push_back(std::make_unique<TQVPupilXmlReader>(context()));
        readers.push_back(std::make_unique<TQVPupilDbfReader>(context()));
        const QString file = write(name, bytes);
        const Staged s = stage(*ImportReaderForFile(readers, file), file);
        QVERIFY(!s.ok);
        QCOMPARE(s.rows.size(), 0);
        // The actual message is printed when it lacks the expected part, so a failure shows what
        // the reader said instead.
        QVERIFY2(s.run.messages.value(0).text.contains(message), qPrintable(s.run.messages.value(0).text));
    }

    void conversions()
    {
        // The grade is the leading number of a class name, and only 1 to 13 count: "14" and "Q1"
        // give 0, meaning no grade.
        QCOMPARE(StufeFromKlasse("7c"), 7);
        QCOMPARE(StufeFromKlasse("13"), 13);
        QCOMPARE(StufeFromKlasse("14"), 0);
        QCOMPARE(StufeFromKlasse("Q1"), 0);
        QCOMPARE(FremdspracheCodeFromKennzahl("11"), QString("EN"));
        QCOMPARE(FremdspracheCodeFromKennzahl("11,22"), QString("EN,FR"));
        // A code the table does not know stays as its number, so "12" is kept beside EN.
        QCOMPARE(FremdspracheCodeFromKennzahl("11,12"), QString("EN,12"));
        QCOMPARE(ZahlbetragFromZahlerkategorie("Vollzahler mit Rabatt"), 100);
        // Unlike "75%-Zahler" in the dBase test, this spelling with a space is not recognised and
        // gives -1.
        QCOMPARE(ZahlbetragFromZahlerkategorie("75 %-Zahler"), -1);
        QCOMPARE(ReligionsunterrichtCodeFromText("3"), QString("EU"));
        QCOMPARE(ReligionsunterrichtCodeFromText("Werte und Normen"), QString("WN"));
        // With kennzahl -1, the first form of the given list is returned.
        QCOMPARE(DanisSchulform(-1, "GS,HS"), QString("GS"));
        QCOMPARE(DanisStaat("Italien"), QString("IT"));
        QCOMPARE(StaatCodeFromText("Italien"), QString("IT"));
        // A start-of-school year becomes the first of August of that year. Text that is no year
        // gives an invalid date.
        QCOMPARE(EinschuldatumFromJahr("2015"), QDate(2015, 8, 1));
        QVERIFY(!EinschuldatumFromJahr("x").isValid());
    }
};

// Runs the tests with a core application and no GUI. The moc include below is needed because the
// Q_OBJECT class is declared in this source file.
QTEST_GUILESS_MAIN(TestPupilReaders)
#include "tst_pupilreaders.moc"
