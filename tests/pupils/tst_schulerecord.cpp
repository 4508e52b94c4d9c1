// The school record: its placeholder texts, the lookups of its unit, its ini file, and the
// school data in the settings table of a real school database.

#include "base/qvdate.h"
#include "domain/progdatadb.h"
#include "domain/qveinstellungen.h"
#include "firebird/fbconnection.h"
#include "pupils/qvschule.h"
#include "pupils/qvzeugnis.h"
#include "support_school.h"

#include "support/testsupport.h"

#include <QtCore/QSettings>
#include <QtCore/QXmlStreamReader>
#include <QtTest/QTest>

#include <functional>

using SchoolSetup = std::function<void(TQVSchule &)>;

namespace {

// Fixed clock for every test: the record's Today and the explicit date arguments use it, so
// expectations such as "Celle, den 15.6.2025" or the school year 2024/2025 do not depend on the
// day the tests run.
const QDate kToday(2025, 6, 15);
// Fallback passed to GetFieldText; rows that expect it back show that the name is not a known
// placeholder and the given text is returned unchanged.
const QString OLD = QStringLiteral("ALT");

// Clear comes first so that fields set by an earlier row or test do not leak in. specialRecords
// then changes single fields of this baseline.
void FillSchool(TQVSchule &s)
{
    s.Clear();
    s.schulname1 = QStringLiteral("Grundschule Am Wall");
    s.schulname2 = QStringLiteral("Ganztagsschule");
    s.strasse = QStringLiteral("Wallstraße 1");
    s.plz = QStringLiteral("29221");
    s.ort = QStringLiteral("Celle");
    s.Telefon = QStringLiteral("05141-100");
    // Fax stays empty so BriefTelFaxMail has two lines; the row "all three contacts" sets it to
    // get three.
    s.fax.clear();
    s.email = QStringLiteral("gs@celle.example");
    s.schultraeger = QStringLiteral("Stadt Celle");
    s.bezirksregierung = QStringLiteral("RLSB Lüneburg");
    s.bundesland = QStringLiteral("NI");
    s.schulformen = QStringLiteral("GS,HS");
    s.StufeVon = 1;
    s.StufeBis = 4;
    s.LeitungName = QStringLiteral("Frau Dr. Muster");
    s.LeitungUnterschrift = QStringLiteral("Rektorin");
    s.KontoNr = QStringLiteral("123");
    s.KontoIBAN = QStringLiteral("DE02250500000000000123");
    s.KontoBIC = QStringLiteral("NOLADE21CEL");
    // Both letter lines stay empty so the placeholders compose them from the name and address,
    // e.g. "Grundschule Am Wall 29221 Celle".
    s.BriefAdresszeile.clear();
    s.BriefPostanschrift.clear();
    s.Schuljahr = QStringLiteral("2024/2025");
    // Half-year 2 renders as "2."; the row "whole year" sets 3 and gets "1. und 2.".
    s.Halbjahr = 2;
    // Printed with the global date format, "02.07.2025" under dd.mm.yyyy and "2.7.2025" under
    // d.m.yyyy.
    s.DatZeugnisausgabe = QDate(2025, 7, 2);
    s.DatEinschulung = QDate(2025, 8, 16);
    s.SLEDatumEMKonferenz = QStringLiteral("März");
}

} // namespace

// Tests share one school record, one grade format, one real database and one options store,
// installed as globals in initTestCase. init empties the settings table and resets program data,
// grades and the date format before each test, so no test depends on what an earlier one left
// behind.
class TestSchuleRecord : public QObject
{
    Q_OBJECT

    TQVSchule m_school;
    // Installed as the global GradeFormat, so loading and saving the school data also reads and
    // writes its grade settings.
    TQVZeugnisnoten m_grades;
    // Real school database, created once in initTestCase; its settings table is emptied before
    // each test.
    kx::db::FbConnection m_db;
    // Options store over the settings table of m_db, installed as the global OptionsStore.
    TQVOptions m_store;
    // Holds the redirected home, the ini and XML files and the school folders; removed with the
    // test object.
    QTemporaryDir m_dir;

    // "\n" is the line separator for multi-line fields, which is why Postanschrift is expected
    // with "\n" between its lines.
    QString text(const QString &name) { return m_school.GetFieldText(name, OLD, QStringLiteral("\n")); }
    int rows(const QString &kategorie)
    {
        // Counts the settings rows of one category: 0 proves a load wrote nothing, more than 0
        // proves a save or a takeover did write.
        return m_db
            .selectValue(QStringLiteral("SELECT COUNT(*) FROM Einstellungen WHERE Kategorie = :k"),
                         {{QStringLiteral("k"), kategorie}})
            .toInt();
    }
    QString schoolDir(const QString &name)
    {
        // mkpath's result is not checked; the path is returned whether or not the folder existed
        // before.
        const QString dir = m_dir.filePath(name);
        QDir().mkpath(dir);
        return dir;
    }

private slots:
    void initTestCase()
    {
        // Every later file path lives under this folder, so nothing can run without it.
        QVERIFY(m_dir.isValid());
        kxtest::redirectHome(m_dir.filePath(QStringLiteral("home")));
        // Only this record gets the fixed clock; tests that build a fresh TQVSchule set Today
        // again.
        m_school.Today = [] { return kToday; };
        SchoolData = &m_school;
        GradeFormat = &m_grades;
        kxschooltest::createSchool(m_db, QStringLiteral("school"));
        // Setup gets a function that returns the connection, not the connection itself.
        m_store.Setup([this] { return &m_db; });
        // Makes the store treat the database as open.
        m_store.DBOpenCheck = [] { return true; };
        OptionsStore = &m_store;
    }

    void cleanupTestCase()
    {
        // The globals point at members of this object, so they are cleared here, before the object
        // goes away.
        OptionsStore = nullptr;
        SchoolData = nullptr;
        GradeFormat = nullptr;
        // Loading MV data switches the global date format, so it is put back for whatever runs
        // afterwards.
        SetDefaultDateFormat(QStringLiteral("dd.mm.yyyy"));
    }

    void init()
    {
        // Every category goes, so settings saved by one test cannot turn up in the defaults of the
        // next.
        m_store.DeleteEinstellungenKategorie(TQVOptions::AllCategories());
        // roundTripThroughTheSettingsTable sets BriefkopfZ1 in the program data; this reset keeps
        // it from reaching later tests.
        ProgDataDB() = TQVProgDataDB();
        m_grades = TQVZeugnisnoten();
        // The "date format of MV" row and each MV load switch to d.m.yyyy; expectations elsewhere
        // assume dd.mm.yyyy.
        SetDefaultDateFormat(QStringLiteral("dd.mm.yyyy"));
    }

    // ---- placeholders

    void placeholders_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("expected");
        auto row = [](const char *name, const QString &expected) {
            // The row tag doubles as the placeholder name, so the two cannot drift apart.
            QTest::newRow(name) << QString::fromUtf8(name) << expected;
        };
        // The rows pair upper- and lower-case spellings of one name to show that matching ignores
        // case.
        row("Schulname", QStringLiteral("Grundschule Am Wall"));
        row("SCHULNAME2", QStringLiteral("Ganztagsschule"));
        // Both the ß and the ss spelling of the street name are accepted, as are ä and ae in
        // Schulträger below.
        row("straße", QStringLiteral("Wallstraße 1"));
        row("STRASSE", QStringLiteral("Wallstraße 1"));
        // Joins plz and ort with one space.
        row("PLZOrt", QStringLiteral("29221 Celle"));
        row("kontoiban", QStringLiteral("DE02250500000000000123"));
        row("KONTOIBAN", QStringLiteral("DE02250500000000000123"));
        row("KontoBIC", QStringLiteral("NOLADE21CEL"));
        row("KontoNummer", QStringLiteral("123"));
        row("Schulträger", QStringLiteral("Stadt Celle"));
        row("schultraeger", QStringLiteral("Stadt Celle"));
        row("Schulbehoerde", QStringLiteral("RLSB Lüneburg"));
        row("E-Mail", QStringLiteral("gs@celle.example"));
        row("Schulform", QStringLiteral("GS,HS"));
        // The first entry of the comma list "GS,HS".
        row("Schulform1", QStringLiteral("GS"));
        row("StufeVon", QStringLiteral("1"));
        row("StufeBis", QStringLiteral("4"));
        row("LeitungName", QStringLiteral("Frau Dr. Muster"));
        row("UnterschriftSL", QStringLiteral("Rektorin"));
        row("Halbjahr", QStringLiteral("2."));
        row("Schuljahr", QStringLiteral("2024/2025"));
        // Street, then ", ", then PLZ and place.
        row("StrasseOrt", QStringLiteral("Wallstraße 1, 29221 Celle"));
        // Uses Today, not a stored date, and leaves day and month unpadded, unlike
        // DatZeugnisausgabe below.
        row("OrtDatum", QStringLiteral("Celle, den 15.6.2025"));
        row("DatZeugnisausgabe", QStringLiteral("02.07.2025"));
        row("DatEinschulung", QStringLiteral("16.08.2025"));
        // A known name whose field FillSchool leaves unset gives an empty text, not the fallback.
        row("DatSLEAusgabe", QString());
        row("EM_KDatum", QStringLiteral("März"));
        row("Ortsteil", QString());
        // The empty BriefAdresszeile is composed: school name, PLZ and place, separated by spaces.
        row("BriefAdresszeile", QStringLiteral("Grundschule Am Wall 29221 Celle"));
        // Composed from both name lines, street and "PLZ place", joined with the separator given
        // to GetFieldText.
        row("Postanschrift",
            QStringLiteral("Grundschule Am Wall\nGanztagsschule\nWallstraße 1\n29221 Celle"));
        // The empty fax drops its line entirely instead of leaving an empty one.
        row("BriefTelFaxMail", QStringLiteral("Tel. 05141-100\nE-Mail gs@celle.example"));
        row("Unbekannt", OLD);
        row("Schulname4", OLD);
        // A prefix of LeitungName does not match: names are compared whole.
        row("Leitung", OLD);
    }

    void placeholders()
    {
        QFETCH(QString, name);
        QFETCH(QString, expected);
        // Refilled for each row, since specialRecords changes the same record.
        FillSchool(m_school);
        QCOMPARE(text(name), expected);
    }

    void specialRecords_data()
    {
        // Each row carries a change that is applied after the baseline, so a row differs from
        // FillSchool in one place only.
        QTest::addColumn<SchoolSetup>("setup");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("expected");
        QTest::newRow("whole year") << SchoolSetup([](TQVSchule &s) { s.Halbjahr = 3; })
                                    << QStringLiteral("Halbjahr") << QStringLiteral("1. und 2.");
        // The underscore spelling is accepted as the same placeholder; with the e-mail gone only
        // the phone line is left.
        QTest::newRow("only a phone number")
            << SchoolSetup([](TQVSchule &s) { s.email.clear(); }) << QStringLiteral("Brief_TelFaxMail")
            << QStringLiteral("Tel. 05141-100");
        QTest::newRow("all three contacts")
            << SchoolSetup([](TQVSchule &s) { s.fax = QStringLiteral("05141-101"); })
            << QStringLiteral("BriefTelFaxMail")
            << QStringLiteral("Tel. 05141-100\nFax 05141-101\nE-Mail gs@celle.example");
        // An empty second name line is dropped from the composed address, not left as a blank
        // line.
        QTest::newRow("no second name line")
            << SchoolSetup([](TQVSchule &s) { s.schulname2.clear(); }) << QStringLiteral("BriefPostanschrift")
            << QStringLiteral("Grundschule Am Wall\nWallstraße 1\n29221 Celle");
        // A postal address that is set is returned as it stands instead of being composed.
        QTest::newRow("own postal address") << SchoolSetup([](TQVSchule &s) {
            s.BriefPostanschrift = QStringLiteral("Postfach 1\n29201 Celle");
        }) << QStringLiteral("BriefPostanschrift")
                                            << QStringLiteral("Postfach 1\n29201 Celle");
        QTest::newRow("own sender line") << SchoolSetup([](TQVSchule &s) {
            s.BriefAdresszeile = QStringLiteral("GS Am Wall, 29221 Celle");
        }) << QStringLiteral("BriefAdresszeile")
                                         << QStringLiteral("GS Am Wall, 29221 Celle");
        // This setup changes the global date format rather than the record; init puts it back.
        QTest::newRow("date format of MV")
            << SchoolSetup([](TQVSchule &) { SetDefaultDateFormat(QStringLiteral("d.m.yyyy")); })
            << QStringLiteral("DatZeugnisausgabe") << QStringLiteral("2.7.2025");
    }

    void specialRecords()
    {
        QFETCH(SchoolSetup, setup);
        QFETCH(QString, name);
        QFETCH(QString, expected);
        FillSchool(m_school);
        // Applied after FillSchool, so the change is not overwritten.
        setup(m_school);
        QCOMPARE(text(name), expected);
    }

    // ---- lookups

    void bundeslandName_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("expected");
        QTest::newRow("NI") << QStringLiteral("NI") << QStringLiteral("Niedersachsen");
        QTest::newRow("HH") << QStringLiteral("HH") << QStringLiteral("Hamburg");
        QTest::newRow("BW") << QStringLiteral("BW") << QStringLiteral("Baden-Württemberg");
        // "--" is a code of its own and has a name.
        QTest::newRow("--") << QStringLiteral("--") << QStringLiteral("Sonstiges");
        QTest::newRow("unknown") << QStringLiteral("XY") << QString();
        // The lookup is case-sensitive: "ni" finds nothing and gives an empty string.
        QTest::newRow("lower case") << QStringLiteral("ni") << QString();
    }

    void bundeslandName()
    {
        QFETCH(QString, code);
        QFETCH(QString, expected);
        QCOMPARE(GetBundeslandName(code), expected);
    }

    void schuljahrListe()
    {
        // The stale entry shows that the call replaces the list's content instead of appending to
        // it.
        QStringList list{QStringLiteral("alt")};
        FillSchuljahrListe(list, 1999, 2026, true, kToday);
        // 28 = 2026 - 1999 + 1 school years; the last one, 2026/2027, is not before the current
        // one, so nothing is appended.
        QCOMPARE(list.size(), 28);
        QCOMPARE(list.first(), QStringLiteral("1999/2000"));
        QCOMPARE(list.last(), QStringLiteral("2026/2027"));

        // a last year before the current one: the current school year is appended
        FillSchuljahrListe(list, 2020, 2022, true, kToday);
        // 2020 to 2022 gives three years, and "2025/2026" is appended after them.
        QCOMPARE(list, (QStringList{QStringLiteral("2020/2021"), QStringLiteral("2021/2022"),
                                    QStringLiteral("2022/2023"), QStringLiteral("2025/2026")}));
        FillSchuljahrListe(list, 2022, 2020, false, kToday);
        // With a start after the end and the flag false, nothing is listed and the four earlier
        // entries are gone.
        QVERIFY(list.isEmpty());
    }

    void defaultZeugnisausgabe_data()
    {
        QTest::addColumn<QString>("state");
        QTest::addColumn<QString>("year");
        QTest::addColumn<int>("halbjahr");
        QTest::addColumn<QString>("expected");
        // For NI the table gives dates of its own per half-year.
        QTest::newRow("table, half-year 1") << "NI"
                                            << "2021/2022" << 1 << "28.01.2022";
        QTest::newRow("table, half-year 2") << "NI"
                                            << "2021/2022" << 2 << "13.07.2022";
        // A year missing from the table falls back to 1 January of the school year's second
        // calendar year, 2012 here.
        QTest::newRow("year missing in the table") << "NI"
                                                   << "2011/2012" << 1 << "01.01.2012";
        // The table can also hold no date at all; that yields an empty string, not the fallback.
        QTest::newRow("table gives no date") << "NI"
                                             << "2009/2010" << 2 << "";
        // For NW 2010/2011 half-year 2 the result is the general default, 01.01.2011.
        QTest::newRow("table keeps the default") << "NW"
                                                 << "2010/2011" << 2 << "01.01.2011";
        QTest::newRow("other state") << "ST"
                                     << "2012/2013" << 2 << "12.07.2013";
        // Half-year 3 has no table entry, so the general default is used.
        QTest::newRow("whole year") << "NI"
                                    << "2021/2022" << 3 << "01.01.2022";
        // The state code is case-sensitive here as well: "ni" misses the table.
        QTest::newRow("state in lower case") << "ni"
                                             << "2021/2022" << 1 << "01.01.2022";
        // Without a school year the default takes the year of the given date, 2025 from kToday.
        QTest::newRow("no school year") << "NI"
                                        << "" << 1 << "01.01.2025";
    }

    void defaultZeugnisausgabe()
    {
        QFETCH(QString, state);
        QFETCH(QString, year);
        QFETCH(int, halbjahr);
        QFETCH(QString, expected);
        QCOMPARE(DefaultZeugnisausgabe(state, year, halbjahr, kToday), expected);
    }

    // ---- the ini file

    void iniFileKeepsTheDatesOfEachSchoolYear()
    {
        FillSchool(m_school);
        // The stored school year decides where the dates below go.
        m_school.datafile = m_dir.filePath(QStringLiteral("neu/ordner/schule.ini")); // folder made on save
        m_school.BriefPostanschrift = QStringLiteral("Postfach 1\n29201 Celle");
        m_school.Schuljahr = QStringLiteral("2021/2022");
        m_school.DatEinschulung = QDate(2021, 8, 7);
        // The first save stores the dates under 2021/2022; the second save below adds 2022/2023
        // and the state MV.
        QVERIFY(m_school.SaveData());
        m_school.Schuljahr = QStringLiteral("2022/2023");
        m_school.DatEinschulung = QDate(2022, 8, 6);
        m_school.bundesland = QStringLiteral("MV");
        QVERIFY(m_school.SaveData());

        // Loading with a year brings back that year's dates, not the last saved ones.
        m_school.LoadData(QStringLiteral("2021/2022"));
        QCOMPARE(m_school.Schuljahr, QStringLiteral("2021/2022"));
        QCOMPARE(m_school.DatEinschulung, QDate(2021, 8, 7));
        // The load switched the global format from init's dd.mm.yyyy, because the stored state is
        // MV.
        QCOMPARE(DefaultDateFormat(), QStringLiteral("d.m.yyyy"));

        // Without a year, the 2022/2023 written by the last save comes back.
        m_school.LoadData();
        QCOMPARE(m_school.Schuljahr, QStringLiteral("2022/2023"));
        QCOMPARE(m_school.DatEinschulung, QDate(2022, 8, 6));
        QCOMPARE(m_school.schulname1, QStringLiteral("Grundschule Am Wall"));
        // The "\n" saved in the postal address comes back as "\r\n".
        QCOMPARE(m_school.BriefPostanschrift, QStringLiteral("Postfach 1\r\n29201 Celle"));
        QCOMPARE(m_school.KontoIBAN, QStringLiteral("DE02250500000000000123"));
    }

    void iniFileDefaults()
    {
        // The file does not exist, so every field below is a default.
        m_school.datafile = m_dir.filePath(QStringLiteral("fehlt.ini"));
        m_school.LoadData();
        QCOMPARE(m_school.schulname1, QStringLiteral("Schulzentrum Musterhausen"));
        QCOMPARE(m_school.plz, QStringLiteral("0000"));
        QCOMPARE(m_school.bundesland, QStringLiteral("NI"));
        QCOMPARE(m_school.StufeBis, 13);
        // Even without a file the school year is set, to the one that kToday falls in.
        QCOMPARE(m_school.Schuljahr, QStringLiteral("2024/2025"));
        QVERIFY(!m_school.DatZeugnisausgabe.isValid());

        // An empty file name makes SaveData fail instead of writing anywhere.
        m_school.datafile.clear();
        QVERIFY(!m_school.SaveData());
    }

    // ---- the settings table

    void firstOpeningGivesTheDefaults()
    {
        // Filled first so that each assert proves LoadSchuldaten overwrote the field instead of
        // leaving it.
        FillSchool(m_school);
        // An empty folder: no ini to take over and nothing in the settings table.
        LoadSchuldaten(schoolDir(QStringLiteral("leer")), kToday);
        QCOMPARE(m_school.bundesland, QStringLiteral("NI"));
        QCOMPARE(m_school.schulformen, QStringLiteral("GS"));
        QCOMPARE(m_school.StufeVon, 1);
        QCOMPARE(m_school.StufeBis, 13);
        QCOMPARE(m_school.Gruppenbezeichnung, QStringLiteral("Klasse"));
        QCOMPARE(m_school.schulname1, QStringLiteral("<Schulname>"));
        QCOMPARE(m_school.strasse, QString());
        QCOMPARE(m_school.Schuljahr, QStringLiteral("2024/2025"));
        QCOMPARE(m_school.Halbjahr, 2);
        QCOMPARE(m_school.DatZeugnisausgabe, QDate(2025, 1, 1)); // the general default
        QCOMPARE(rows(QStringLiteral("Schule")), 0);             // nothing written
    }

    void noDefaultDateGivesToday()
    {
        // Only school year and half-year are stored; the state keeps its default NI, and the NI
        // table has no date for 2009/2010 half-year 2 (see defaultZeugnisausgabe), so the load
        // takes kToday.
        m_store.WriteDBString(QStringLiteral("Schule"), QStringLiteral("Schuljahr"),
                              QStringLiteral("2009/2010"));
        m_store.WriteDBInteger(QStringLiteral("Schule"), QStringLiteral("Halbjahr"), 2);
        // An empty folder string leaves only the settings table to read.
        LoadSchuldaten(QString(), kToday);
        QCOMPARE(m_school.DatZeugnisausgabe, kToday);
    }

    void roundTripThroughTheSettingsTable()
    {
        FillSchool(m_school);
        m_school.schulnummer = QStringLiteral("12345");
        m_school.Landkreis = QStringLiteral("Celle");
        m_school.Unfallverband = QStringLiteral("GUV");
        m_school.KontoInhaber = QStringLiteral("Förderverein");
        m_school.SLESchuleRS = QStringLiteral("RS Celle");
        m_school.Gruppenbezeichnung = QStringLiteral("Lerngruppe");
        m_school.DatZeugniskonferenz = QDate(2025, 6, 20);
        m_school.Elternsprechtag = QStringLiteral("nach Vereinbarung");
        m_school.BriefUnterschrift = QStringLiteral("Die Rektorin");
        m_grades.DNotenFormat = 2;
        m_grades.DNotenBerechnungsmethode = 1;
        // Writes through the globals SchoolData and GradeFormat, so the grade settings go into the
        // settings table too.
        SaveSchuldaten();
        // The category matches school year 2024/2025 and half-year 2 from FillSchool.
        QVERIFY(rows(QStringLiteral("2024-2025-2")) > 0);

        // The assignment also drops the Today function, so it is set again on the next line.
        m_school = TQVSchule();
        m_school.Today = [] { return kToday; };
        m_grades = TQVZeugnisnoten();
        // Set only after the save, so the placeholder below can only have read it from the program
        // data.
        ProgDataDB().BriefkopfZ1 = QStringLiteral("Briefkopf aus den Programmdaten");
        LoadSchuldaten(QString(), kToday);

        QCOMPARE(m_school.schulname1, QStringLiteral("Grundschule Am Wall"));
        QCOMPARE(m_school.strasse, QStringLiteral("Wallstraße 1"));
        QCOMPARE(m_school.schultraeger, QStringLiteral("Stadt Celle"));
        QCOMPARE(m_school.bezirksregierung, QStringLiteral("RLSB Lüneburg"));
        QCOMPARE(m_school.schulnummer, QStringLiteral("12345"));
        QCOMPARE(m_school.Landkreis, QStringLiteral("Celle"));
        QCOMPARE(m_school.Unfallverband, QStringLiteral("GUV"));
        QCOMPARE(m_school.schulformen, QStringLiteral("GS,HS"));
        QCOMPARE(m_school.StufeBis, 4);
        QCOMPARE(m_school.Gruppenbezeichnung, QStringLiteral("Lerngruppe"));
        QCOMPARE(m_school.LeitungName, QStringLiteral("Frau Dr. Muster"));
        QCOMPARE(m_school.KontoInhaber, QStringLiteral("Förderverein"));
        QCOMPARE(m_school.KontoIBAN, QStringLiteral("DE02250500000000000123"));
        QCOMPARE(m_school.SLESchuleRS, QStringLiteral("RS Celle"));
        QCOMPARE(m_school.Schuljahr, QStringLiteral("2024/2025"));
        QCOMPARE(m_school.Halbjahr, 2);
        QCOMPARE(m_school.DatZeugnisausgabe, QDate(2025, 7, 2));
        QCOMPARE(m_school.DatZeugniskonferenz, QDate(2025, 6, 20));
        // Never saved, so it stays invalid.
        QVERIFY(!m_school.DatErsterSchultagHJ.isValid());
        QCOMPARE(m_school.Elternsprechtag, QStringLiteral("nach Vereinbarung"));
        QCOMPARE(m_school.BriefUnterschrift, QStringLiteral("Die Rektorin"));
        QCOMPARE(m_grades.DNotenFormat, 2);
        QCOMPARE(m_grades.DNotenBerechnungsmethode, 1);
        QCOMPARE(m_school.GetFieldText(QStringLiteral("BriefkopfZ1"), OLD, QStringLiteral("\n")),
                 QStringLiteral("Briefkopf aus den Programmdaten"));
    }

    void schoolIniIsTakenOverOnce()
    {
        const QString dir = schoolDir(QStringLiteral("alt"));
        {
            // Written with CR LF line ends and three sections: SCHULE, TERMINE and Zeugnis.
            QFile f(QDir(dir).filePath(QStringLiteral("schule.ini")));
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("[SCHULE]\r\nSchulname1=Gymnasium Ernestinum\r\nBundesland=MV\r\nSchuljahr=2023/2024\r\n"
                    "Halbjahr=1\r\nLeitungUnterschrift=OStD\r\n[TERMINE]\r\nDatZeugnisausgabe=31.01.2024\r\n"
                    "[Zeugnis]\r\nDNotenFormat=2\r\n");
        }
        // Reads the ini and writes its values into the settings table, as the row count below
        // shows.
        LoadSchuldaten(dir, kToday);
        QCOMPARE(m_school.schulname1, QStringLiteral("Gymnasium Ernestinum"));
        QCOMPARE(m_school.bundesland, QStringLiteral("MV"));
        QCOMPARE(m_school.DatZeugnisausgabe, QDate(2024, 1, 31));
        QCOMPARE(m_grades.DNotenFormat, 2);
        // The state MV from the ini switches the global date format.
        QCOMPARE(DefaultDateFormat(), QStringLiteral("d.m.yyyy"));
        QVERIFY(rows(QStringLiteral("Schule")) > 0);

        // the next opening reads the settings table, whatever the file says now
        QVERIFY(QFile::remove(QDir(dir).filePath(QStringLiteral("schule.ini"))));
        m_school = TQVSchule();
        m_school.Today = [] { return kToday; };
        LoadSchuldaten(dir, kToday);
        QCOMPARE(m_school.schulname1, QStringLiteral("Gymnasium Ernestinum"));
        QCOMPARE(m_school.Schuljahr, QStringLiteral("2023/2024"));
        QCOMPARE(m_school.DatZeugnisausgabe, QDate(2024, 1, 31));
        QCOMPARE(m_grades.DNotenFormat, 2);
    }

    // ---- the user's settings and the XML file

    // The school in the user's settings: names, address, letter lines, grade range, the four
    // dates of the half-year, the recommended schools and the grade settings come back; the
    // bank account and the school year are not kept there.
    void userSettingsKeepTheSchool()
    {
        // Wiped first so that values left from an earlier run cannot satisfy the asserts.
        clearUserSettings();
        FillSchool(m_school);
        m_school.BriefkopfZ1 = QStringLiteral("Grundschule Am Wall, Celle");
        m_school.BriefPostanschrift = QStringLiteral("Postfach 1\n29201 Celle");
        m_school.DatErsterSchultagHJ = QDate(2025, 2, 3);
        // Stored as an invalid date; contrast the test below, where dates never stored come back
        // as today.
        m_school.DatLetzterSchultagHJ = QDate();
        m_school.SLESchuleGY = QStringLiteral("Gymnasium Ernestinum");
        m_grades.DNotenFormat = 2;
        m_grades.DNotenBerechnungsmethode = 1;
        m_school.SaveDataReg();

        // Reset so that the grade asserts below prove LoadDataReg restored them.
        m_grades = TQVZeugnisnoten();
        TQVSchule other;
        other.Today = [] { return kToday; };
        // IBAN, school year and state are preset: IBAN and school year survive the load, while the
        // state is overwritten with the stored NI.
        other.KontoIBAN = QStringLiteral("DE89370400440532013000");
        other.Schuljahr = QStringLiteral("2020/2021");
        other.bundesland = QStringLiteral("MV");
        other.LoadDataReg();
        QCOMPARE(other.schulname1, QStringLiteral("Grundschule Am Wall"));
        QCOMPARE(other.strasse, QStringLiteral("Wallstraße 1"));
        QCOMPARE(other.fax, QString());
        QCOMPARE(other.StufeBis, 4);
        QCOMPARE(other.BriefkopfZ1, QStringLiteral("Grundschule Am Wall, Celle"));
        QCOMPARE(other.BriefPostanschrift, QStringLiteral("Postfach 1\n29201 Celle"));
        QCOMPARE(other.BriefAdresszeile, QString()); // stored empty: no placeholder
        QCOMPARE(other.DatErsterSchultagHJ, QDate(2025, 2, 3));
        QCOMPARE(other.DatZeugnisausgabe, QDate(2025, 7, 2));
        QVERIFY(!other.DatLetzterSchultagHJ.isValid()); // stored without a date
        QCOMPARE(other.SLESchuleGY, QStringLiteral("Gymnasium Ernestinum"));
        QCOMPARE(other.SLEDatumEMKonferenz, QStringLiteral("März"));
        QCOMPARE(m_grades.DNotenFormat, 2);
        QCOMPARE(m_grades.DNotenBerechnungsmethode, 1);
        QCOMPARE(other.KontoIBAN, QStringLiteral("DE89370400440532013000"));
        QCOMPARE(other.Schuljahr, QStringLiteral("2020/2021"));
        QCOMPARE(other.bundesland, QStringLiteral("NI"));
        // The state loaded is NI, so the date format stays as init set it.
        QCOMPARE(DefaultDateFormat(), QStringLiteral("dd.mm.yyyy"));
    }

    // Nothing stored yet: placeholder texts and today's date.
    void userSettingsNeverWrittenGivePlaceholders()
    {
        clearUserSettings();
        // A fresh record, so each field below comes from LoadDataReg alone.
        TQVSchule s;
        s.Today = [] { return kToday; };
        s.LoadDataReg();
        const QStringList texts{s.schulname1, s.schulname2, s.strasse, s.plz, s.ort,
                                s.BriefkopfZ1, s.BriefkopfZ2, s.BriefAdresszeile, s.BriefUnterschrift};
        QCOMPARE(texts, (QStringList{QStringLiteral("<Schulname1>"), QStringLiteral("<Schulname2>"),
                                     QStringLiteral("<Strasse>"), QStringLiteral("<PLZ>"), QStringLiteral("<Ort>"),
                                     QStringLiteral("<Briefkopf1>"), QStringLiteral("<Briefkopf2>"),
                                     QStringLiteral("<Adresszeile>"), QStringLiteral("<Briefunterschrift>")}));
        // All four half-year dates fall back to the injected Today.
        for (const QDate &d : {s.DatErsterSchultagHJ, s.DatLetzterSchultagHJ, s.DatZeugniskonferenz, s.DatZeugnisausgabe})
            QCOMPARE(d, kToday);
        QCOMPARE(s.StufeVon, 1);
        QCOMPARE(s.StufeBis, 13);
    }

    // The XML file for the sibling programs: the school, the recommended schools and the
    // current half-year (only its dates that are set); an old file is replaced.
    void xmlFileOfTheSchoolData()
    {
        FillSchool(m_school);
        m_school.DatErsterSchultagHJ = QDate(2025, 2, 3);
        // Left invalid; the XML must then omit the element, as checked near the end.
        m_school.DatZeugniskonferenz = QDate();
        m_school.Elternsprechtag = QStringLiteral("12.03.2025, 15 Uhr");
        m_school.SLESchuleRS = QStringLiteral("Realschule Celle");
        const QString file = m_dir.filePath(QStringLiteral("schuldaten.xml"));
        {
            // The old content is written first; the root check below shows the file was replaced,
            // not appended to.
            QFile old(file);
            QVERIFY(old.open(QIODevice::WriteOnly));
            old.write("<alt/>");
        }
        QVERIFY(m_school.SaveDataXML(file));

        QFile f(file);
        QVERIFY(f.open(QIODevice::ReadOnly));
        // Flattens the XML into a map: element text under "a/b/c", attributes under "a/b@name".
        // Whitespace-only text is skipped, and a repeated path keeps its last value.
        QXmlStreamReader x(&f);
        QStringList path;
        QMap<QString, QString> values;
        QString root;
        while (!x.atEnd()) {
            x.readNext();
            if (x.isStartElement()) {
                // The first start element is the document's root.
                if (root.isEmpty())
                    root = x.name().toString();
                path << x.name().toString();
                for (const QXmlStreamAttribute &a : x.attributes())
                    values.insert(path.join(u'/') + u'@' + a.name().toString(), a.value().toString());
            } else if (x.isCharacters() && !x.isWhitespace()) {
                values.insert(path.join(u'/'), x.text().toString());
            } else if (x.isEndElement()) {
                // Each end element pops its name, so the path always matches the current nesting.
                path.removeLast();
            }
        }
        QVERIFY2(!x.hasError(), qPrintable(x.errorString()));
        QCOMPARE(root, QStringLiteral("QVS-Schuldaten"));
        const QString s = QStringLiteral("QVS-Schuldaten/");
        QCOMPARE(values.value(s + QStringLiteral("Schuljahr")), QStringLiteral("2024/2025"));
        QCOMPARE(values.value(s + QStringLiteral("Halbjahr")), QStringLiteral("2"));
        QVERIFY(!values.value(s + QStringLiteral("Programmversion")).isEmpty());
        QCOMPARE(values.value(s + QStringLiteral("Schule/Schulname1")), QStringLiteral("Grundschule Am Wall"));
        QCOMPARE(values.value(s + QStringLiteral("Schule/Strasse")), QStringLiteral("Wallstraße 1"));
        QCOMPARE(values.value(s + QStringLiteral("Schule/E-Mail")), QStringLiteral("gs@celle.example"));
        QCOMPARE(values.value(s + QStringLiteral("Schule/Land")), QStringLiteral("NI"));
        QCOMPARE(values.value(s + QStringLiteral("Schule/Schulbehoerde")), QStringLiteral("RLSB Lüneburg"));
        QCOMPARE(values.value(s + QStringLiteral("Schule/Schulleitung")), QStringLiteral("Frau Dr. Muster"));
        QCOMPARE(values.value(s + QStringLiteral("Schule/SchulleitungUnterschrift")), QStringLiteral("Rektorin"));
        // The bank account is not exported.
        QVERIFY(!values.contains(s + QStringLiteral("Schule/KontoIBAN")));
        QCOMPARE(values.value(s + QStringLiteral("Schullaufbahnempfehlung/SLEStandardschuleRS")),
                 QStringLiteral("Realschule Celle"));
        const QString sj = s + QStringLiteral("Schuljahre/Schuljahr");
        // School year and half-year of the current half-year are attributes on its element.
        QCOMPARE(values.value(sj + QStringLiteral("@SJ")), QStringLiteral("2024/2025"));
        QCOMPARE(values.value(sj + QStringLiteral("@HJ")), QStringLiteral("2"));
        QCOMPARE(values.value(sj + QStringLiteral("/DatumZeugnisausgabe")), QStringLiteral("02.07.2025"));
        QCOMPARE(values.value(sj + QStringLiteral("/DatumErsterSchultag")), QStringLiteral("03.02.2025"));
        QVERIFY(!values.contains(sj + QStringLiteral("/DatumZeugniskonferenz")));
        QCOMPARE(values.value(sj + QStringLiteral("/Elternsprechtag")), QStringLiteral("12.03.2025, 15 Uhr"));

        // Unlike SaveData, this does not create missing folders: the save fails.
        QVERIFY(!m_school.SaveDataXML(m_dir.filePath(QStringLiteral("fehlt/ordner/schuldaten.xml"))));
    }

private:
    static void clearUserSettings()
    {
        // Native format, user scope and the organization name of the program's user settings;
        // clear and sync empty them and write the change to storage before the next read.
        QSettings settings(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("Quorvel Software"));
        settings.clear();
        settings.sync();
    }
};

// Runs the tests with a non-GUI application object.
QTEST_GUILESS_MAIN(TestSchuleRecord)
#include "tst_schulerecord.moc"
