// The pupil record: its placeholder texts on a filled record and on records with missing or
// special values, and its loaders on rows of a real school database and of report data sets.

#include "base/qvdate.h"
#include "firebird/fbconnection.h"
#include "firebird/fberror.h"
#include "pupils/qvschueler.h"
#include "pupils/qvschule.h"
#include "support_rows.h"
#include "support_school.h"

#include <QtTest/QTest>

#include <functional>

using Setup = std::function<void(TQVSchueler &)>;

namespace {

// Fixed day that initTestCase installs as "today" for both pupil and school, so ages and date
// placeholders always come out the same. The pupil is born 05.08.2011, so on 15.06.2025 her
// birthday this year has not yet come and "Alter" is 13.
const QDate kToday(2025, 6, 15);
// Old text handed to GetFieldText. A placeholder the record does not know, or leaves unfilled,
// comes back as exactly this, so a row expecting OLD shows that the name was passed over.
const QString OLD = QStringLiteral("ALT");

// Label lookup installed on the pupil in initTestCase. A list and a code are joined with '|' into
// one key, e.g. ("STAAT", "TR") becomes "STAAT|TR" and yields "Türkei".
QString FixtureLabel(const QString &list, const QString &code)
{
    static const QHash<QString, QString> labels = {
        {QStringLiteral("STAAT|DE"), QStringLiteral("Deutschland")},
        {QStringLiteral("STAAT|TR"), QStringLiteral("Türkei")},
        {QStringLiteral("KONFESSION|EV"), QStringLiteral("evangelisch")},
        {QStringLiteral("SCHULFORM|RS"), QStringLiteral("Realschule")},
        {QStringLiteral("ABSCHLUSS|HSA"), QStringLiteral("Hauptschulabschluss")},
        {QStringLiteral("BERUF|KFZ"), QStringLiteral("Kfz-Mechatroniker/Kfz-Mechatronikerin")},
        {QStringLiteral("PROFIL|MUS"), QStringLiteral("Musik")},
        {QStringLiteral("HS|TR"), QStringLiteral("Türkisch")},
        {QStringLiteral("RE|ER"), QStringLiteral("Ev. Religion")},
        {QStringLiteral("AG|CH"), QStringLiteral("Chor")},
        {QStringLiteral("AG|SP"), QStringLiteral("Sport")},
        {QStringLiteral("AG|XX"), QString()}, // a list entry without label
        {QStringLiteral("FS|EN"), QStringLiteral("Englisch")},
        {QStringLiteral("FS|FR"), QStringLiteral("Französisch")},
    };
    // "AG|XX" is present with an empty label, so contains() returns the empty string for it rather
    // than the code. This is what lets AG_BZ leave XX out.
    const QString key = list + u'|' + code;
    // An unknown pair returns the bare code, e.g. ("FS", "IT") yields "IT".
    return labels.contains(key) ? labels.value(key) : code; // the store gives the code itself
}

// A pupil with most fields set.
void FillAnna(TQVSchueler &s)
{
    // Clearing first means every field not set below (guardians, entry year, leaving date,
    // ProfilNr) starts from the cleared state, not from whatever an earlier data row left in the
    // shared m_pupil.
    s.Clear();
    s.ID = 17;
    s.SNR = 1234;
    s.Name = QStringLiteral("Albers");
    s.Vorname = QStringLiteral("Anna Maria");
    s.Geschlecht = QStringLiteral("W");
    s.Geburtsdatum = QDate(2011, 8, 5);
    s.Geburtsort = QStringLiteral("Celle");
    s.Herkunftsland = QStringLiteral("Deutschland");
    s.Staat = QStringLiteral("DE");
    s.Staat2 = QStringLiteral("TR");
    s.Religion = QStringLiteral("EV");
    s.Schulform = QStringLiteral("RS");
    // Grade 8 of a Realschule: "Stufe" prints it as "8", and "Zugangstufe", which is never set,
    // prints empty.
    s.Stufe = 8;
    s.Klasse = QStringLiteral("8b");
    s.Strasse = QStringLiteral("Lindenweg 3");
    s.PLZ = QStringLiteral("29221");
    s.Ort = QStringLiteral("Celle");
    s.Telefon = QStringLiteral("05141-1");
    s.Telefon3 = QStringLiteral("0170-3");
    // Entry date 01.08.2017 gives Einschuljahr 2017. With school year 2021/2022 that makes
    // Schulbesuchsjahr 2021 - 2017 + 1 = 5.
    s.Einschuldatum = QDate(2017, 8, 1);
    // Joining on 10.02.2022 falls in the second half of 2021/2022, hence ZugangHJ "2." and
    // ZugangSJ "2021/2022".
    s.Zugangdatum = QDate(2022, 2, 10);
    s.Abschluss = QStringLiteral("HSA");
    s.AusbildungsberufKZ = QStringLiteral("KFZ");
    s.Profil = QStringLiteral("MUS");
    s.Muttersprache = QStringLiteral("TR");
    s.Relikurs = QStringLiteral("ER");
    // Three codes, of which XX has an empty label: AG_BZ gives "Chor, Sport", while AG2 still
    // returns the raw "XX" and AG4 lies past the list's end and is empty.
    s.AG = QStringLiteral("CH,XX,SP");
    s.Fremdsprachen = QStringLiteral("EN,FR");
    s.FU = QStringLiteral("LRS");
    // Both flags and the note below make up ZInfo: set flags joined by ", ", then " - " and the
    // note.
    s.Fahrschueler = true;
    s.Nichtschwimmer = true;
    s.Notfallhinweis = QStringLiteral("Allergie");
    s.Mittagessen = true;
    // 1250 cents print as "12,5", with a decimal comma and the trailing zero dropped.
    s.Beitrag = Money::fromCents(1250);
    // Printed "7:45": the hour carries no leading zero.
    s.Ankommzeit = QTime(7, 45);
}

// A row of a report's data set: names compared without regard to case.
class MapRow : public TQVSchuelerRow
{
public:
    // Keys are stored upper-cased, so "id", "NAME" and "Name" all meet at one entry. Keys that
    // differ only in case overwrite each other, the later one winning.
    MapRow(std::initializer_list<std::pair<QString, QVariant>> values)
    {
        for (const auto &[k, v] : values)
            m_values.insert(k.toUpper(), v);
    }
    // Lookups upper-case the asked name too, giving the case-insensitive match the loader relies
    // on.
    bool hasField(const QString &name) const override { return m_values.contains(name.toUpper()); }
    // A column the row lacks yields an invalid QVariant.
    QVariant value(const QString &name) const override { return m_values.value(name.toUpper()); }

private:
    QHash<QString, QVariant> m_values;
};

} // namespace

// Works through the globals CurrentPupil and SchoolData, which point at the members below.
// initTestCase must set them before any test, and cleanupTestCase resets them so nothing points
// into a destroyed object.
class TestSchuelerRecord : public QObject
{
    Q_OBJECT

    TQVSchueler m_pupil;
    // Its Schuljahr and bundesland are reset in init, because foreignLanguageRule and
    // dataSetColumns change the state.
    TQVSchule m_school;
    kx::db::FbConnection m_db;
    // Collects what the installed error reporter receives. Cleared before each test so a test can
    // assert that no message, or exactly one, was produced.
    QStringList m_messages;

    // Every placeholder is read through the global CurrentPupil, with OLD as the fallback and "\n"
    // as the line separator, which is what joins the lines of Postanschrift and AnredeEB.
    QString text(const QString &name) { return CurrentPupil->GetFieldText(name, OLD, QStringLiteral("\n")); }

private slots:
    void initTestCase()
    {
        // The record's labels and its "today" come from the functions installed here, not from a
        // store or the clock.
        m_pupil.LabelLookup = FixtureLabel;
        m_pupil.Today = [] { return kToday; };
        m_school.Today = [] { return kToday; };
        CurrentPupil = &m_pupil;
        SchoolData = &m_school;

        kxschooltest::createSchool(m_db, QStringLiteral("pupils"));
        // The loaders reach the database only through this provider. noDatabaseLeavesTheRecord
        // swaps it for one that returns nullptr.
        SetSchuelerConnectionProvider([this] { return &m_db; });
        SetSchuelerErrorReporter([this](const QString &m) { m_messages << m; });
        // The three rows share gender W, class 5a, religion course ER, a two-line remark, EB1Name
        // "Albers" and MIK true. They differ in pupil number, birth date, grade and languages.
        auto row = [&](int id, const QVariant &snr, const QString &name, const QString &vorname,
                       const QVariant &geb, int stufe, const QVariant &fs) {
            kxrows::pupil(name)
                .id(id)
                .set({"SNR", "Vorname", "Geschlecht", "Geburtsdatum", "Klasse", "Stufe", "Religionsunterricht",
                      "Fremdsprachen", "Bemerkung", "EB1Name", "MIK"},
                     {snr, vorname, "W", geb, "5a", stufe, "ER", fs, "Zeile 1\nZeile 2", "Albers", true})
                .insert(m_db);
        };
        // SNR is stored as text, "4711", which loadByID expects to read back as the number 4711.
        row(17, QStringLiteral("4711"), QStringLiteral("Albers"), QStringLiteral("Anna"), QDate(2011, 8, 5),
            5, QStringLiteral("EN,FR"));
        // No pupil number, no birth date, grade 3 and no languages: the case for the NULL pupil
        // number, the match without birth date and the English rule.
        row(18, QVariant(), QStringLiteral("Becker"), QStringLiteral("Ben"), QVariant(), 3, QVariant());
        // "12a" is not a number, and grade 7 lies above the English rule's range.
        row(19, QStringLiteral("12a"), QStringLiteral("Conrad"), QStringLiteral("Clara"), QVariant(), 7,
            QVariant());
        // Selects the program code that maps to the table "Benutzer" (see pupilTableName). Every
        // test that switches the code restores this one afterwards.
        InitSchuldatenDB(QStringLiteral("QVSKOXA1"));
    }

    void cleanupTestCase()
    {
        // Installing nullptr removes the provider and reporter that capture this object, which is
        // about to be destroyed.
        SetSchuelerConnectionProvider(nullptr);
        SetSchuelerErrorReporter(nullptr);
        CurrentPupil = nullptr;
        SchoolData = nullptr;
    }

    void init()
    {
        m_messages.clear();
        // The school year that Schulbesuchsjahr, ZugangHJ and ZugangSJ are measured against.
        m_school.Schuljahr = QStringLiteral("2021/2022");
        m_school.bundesland = QStringLiteral("NI");
        // Each test starts from the date format that the expected texts assume.
        SetDefaultDateFormat(QStringLiteral("dd.mm.yyyy"));
    }

    // Restores the format even when datesFollowTheDefaultFormat stops at a failing QCOMPARE before
    // reaching its own reset.
    void cleanup() { SetDefaultDateFormat(QStringLiteral("dd.mm.yyyy")); }

    // Every kind of placeholder on one filled record.
    void placeholders_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("expected");
        auto row = [](const char *name, const QString &expected) {
            // The tag of each data row is also the placeholder name asked for.
            QTest::newRow(name) << QString::fromUtf8(name) << expected;
        };
        // stored texts and their other names; the letter case of the name counts
        row("Name", QStringLiteral("Albers"));
        // Other names: Geburtsland reads Herkunftsland, Telefon1 reads Telefon, RE reads Relikurs,
        // and FS reads Fremdsprachen.
        row("Geburtsland", QStringLiteral("Deutschland"));
        row("Telefon1", QStringLiteral("05141-1"));
        row("RE", QStringLiteral("ER"));
        row("FS", QStringLiteral("EN,FR"));
        // Lower-case "name" and upper-case "VORNAME" are not matched, so the old text stays.
        row("name", OLD);
        row("VORNAME", OLD);
        row("Unbekannt", OLD);
        // numbers
        row("ID", QStringLiteral("17"));
        row("SNR", QStringLiteral("1234"));
        // FillAnna never sets ProfilNr, so Clear leaves it at 0.
        row("ProfilNr", QStringLiteral("0"));
        row("Stufe", QStringLiteral("8"));
        row("Zugangstufe", QString());
        row("MVJ", QStringLiteral("X"));
        // labels of codes
        row("Staat_BZ", QStringLiteral("Deutschland"));
        row("Staat2_BZ", QStringLiteral("Türkei"));
        row("Religion_BZ", QStringLiteral("evangelisch"));
        row("Schulform_T", QStringLiteral("Realschule"));
        row("Schulzweig", QStringLiteral("Realschulzweig"));
        row("AbschlussBezeichnung", QStringLiteral("Hauptschulabschluss"));
        // Bildungsgang gives the full label with both forms. Ausbildungsberuf picks the female
        // half for gender W, and the male half in the "boy: occupation" row.
        row("Bildungsgang", QStringLiteral("Kfz-Mechatroniker/Kfz-Mechatronikerin"));
        row("Ausbildungsberuf", QStringLiteral("Kfz-Mechatronikerin"));
        row("Profil_BZ", QStringLiteral("Musik"));
        row("MSP_BZ", QStringLiteral("Türkisch"));
        row("REUnterricht_BZ", QStringLiteral("Ev. Religion"));
        row("AG_BZ", QStringLiteral("Chor, Sport"));
        row("FS_BZ", QStringLiteral("Englisch, Französisch"));
        // single codes of the comma lists
        row("AG2", QStringLiteral("XX"));
        row("AG4", QString());
        row("FS2", QStringLiteral("FR"));
        row("FU1", QStringLiteral("LRS"));
        // Only the first word of "Anna Maria".
        row("Vorname1", QStringLiteral("Anna"));
        // dates and ages (today 15.06.2025)
        row("Geburtsdatum", QStringLiteral("05.08.2011"));
        row("Geburtsjahr", QStringLiteral("2011"));
        row("Geburtsmonat", QStringLiteral("08"));
        row("GeburtsdatumMMMM", QStringLiteral("August"));
        row("GeburtsdatumTT", QStringLiteral("05"));
        row("GeburtsdatumT", QStringLiteral("5"));
        // Birth date plus three years, and in the next row plus five, keeping day and month.
        row("Geburtsdatum_3J", QStringLiteral("05.08.2014"));
        row("Geburtsdatum_5J", QStringLiteral("05.08.2016"));
        row("Abgangdatum", QString());
        row("Alter", QStringLiteral("13 Jahre"));
        row("Alter_KZ", QStringLiteral("13"));
        // Two reference days giving 13 and 14 must lie on either side of the 5 August birthday.
        row("Alter_0103", QStringLiteral("13"));
        row("Alter_0110", QStringLiteral("14"));
        // 2025 - 2011 = 14, whatever the birthday.
        row("AlterImKalenderjahr", QStringLiteral("14"));
        // school career (school year 2021/2022)
        row("Einschuljahr", QStringLiteral("2017"));
        row("Schulbesuchsjahr", QStringLiteral("5"));
        row("ZugangHJ", QStringLiteral("2."));
        row("ZugangSJ", QStringLiteral("2021/2022"));
        // names and addresses
        row("NameVorname", QStringLiteral("Albers, Anna Maria"));
        // The surname, then the initial of the first given name.
        row("NameVN", QStringLiteral("Albers, A."));
        row("Anschrift", QStringLiteral("Lindenweg 3, 29221 Celle"));
        row("Postanschrift", QStringLiteral("Anna Maria Albers\nLindenweg 3\n29221 Celle"));
        // Telefon and Telefon3 joined by ", ". Telefon2 is unset and leaves no empty entry.
        row("Telefon", QStringLiteral("05141-1, 0170-3"));
        row("AnschriftTelefonEB_1Z", QStringLiteral("Lindenweg 3, 29221 Celle, Tel. 05141-1"));
        // marks; an unset flag leaves the old text, but adds nothing to "ZInfo"
        row("Fahrschüler", QStringLiteral("Fahrschüler"));
        row("Schulessen", OLD);
        // Both set flags, then the emergency note after " - ".
        row("ZInfo", QStringLiteral("Fahrschüler, Nichtschwimmer - Allergie"));
        row("NichtVersetzt", QString());
        // "_X" marks give "X" for a set flag and nothing for an unset one.
        row("Mittagessen_X", QStringLiteral("X"));
        row("Vorklasse_X", QString());
        // times and money
        row("Ankommzeit", QStringLiteral("7:45"));
        row("Abholzeit", QString());
        row("Beitrag", QStringLiteral("12,5"));
        // gender words
        row("DerDieSchuelerIn", QStringLiteral("Die Schülerin"));
        // The case of the placeholder's first letter chooses the case of the article.
        row("derdieSchuelerIn", QStringLiteral("die Schülerin"));
        row("Schüler/Schülerin", QStringLiteral("Schülerin"));
        // The same word pair spelt with other code points for the umlaut is recognised too.
        row("Sch\u00C3\u00BCler/Sch\u00C3\u00BClerin", QStringLiteral("Schülerin"));
        row("Sch\u00EF\u00BF\u00BDler/Sch\u00EF\u00BF\u00BDlerin", QStringLiteral("Schülerin"));
    }

    void placeholders()
    {
        QFETCH(QString, name);
        QFETCH(QString, expected);
        // Each row refills the record, so no row depends on the one before.
        FillAnna(m_pupil);
        QCOMPARE(text(name), expected);
    }

    // Missing values, guardians, genders and other special records.
    void specialRecords_data()
    {
        // A function applied to m_pupil before the placeholder is read, so each row builds its own
        // record.
        QTest::addColumn<Setup>("setup");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("expected");

        // A cleared record has SNR -1, and the text shows it as such.
        QTest::newRow("cleared record: no pupil number")
            << Setup([](TQVSchueler &s) { s.Clear(); }) << QStringLiteral("SNR") << QStringLiteral("-1");
        // With SNR -1 but ID 23, the text falls back to the ID.
        QTest::newRow("no pupil number: the ID") << Setup([](TQVSchueler &s) {
            s.Clear();
            s.ID = 23;
        }) << QStringLiteral("SNR") << QStringLiteral("23");
        const Setup noBirth = [](TQVSchueler &s) {
            FillAnna(s);
            s.Geburtsdatum = QDate();
        };
        // The number is empty but the word " Jahre" stays.
        QTest::newRow("no birth date: age") << noBirth << QStringLiteral("Alter") << QStringLiteral(" Jahre");
        QTest::newRow("no birth date: year") << noBirth << QStringLiteral("Geburtsjahr") << QString();
        QTest::newRow("no birth date: plus 3 years")
            << noBirth << QStringLiteral("Geburtsdatum_3J") << QString();
        // Without a joining date only the "." of the half-year is left.
        QTest::newRow("no joining date: half-year") << Setup([](TQVSchueler &s) {
            FillAnna(s);
            s.Zugangdatum = QDate();
        }) << QStringLiteral("ZugangHJ") << QStringLiteral(".");
        // An explicit entry year wins over the entry date: 2021 - 2018 + 1 = 4.
        QTest::newRow("entry year counts before the entry date") << Setup([](TQVSchueler &s) {
            FillAnna(s);
            s.Einschuljahr = 2018;
        }) << QStringLiteral("Schulbesuchsjahr") << QStringLiteral("4");
        // With neither entry year nor entry date the placeholder stays untouched.
        QTest::newRow("no entry year nor date: old text") << Setup([](TQVSchueler &s) {
            FillAnna(s);
            s.Einschuldatum = QDate();
        }) << QStringLiteral("Schulbesuchsjahr") << OLD;
        // Without a first name there is no comma and no initial.
        QTest::newRow("no first name: name alone") << Setup([](TQVSchueler &s) {
            FillAnna(s);
            s.Vorname.clear();
        }) << QStringLiteral("NameVN") << QStringLiteral("Albers");
        // With both flags off there is no leading " - ", just the note.
        QTest::newRow("only an emergency note") << Setup([](TQVSchueler &s) {
            FillAnna(s);
            s.Fahrschueler = s.Nichtschwimmer = false;
        }) << QStringLiteral("ZInfo") << QStringLiteral("Allergie");
        QTest::newRow("fee with four decimals") << Setup([](TQVSchueler &s) {
            FillAnna(s);
            // A raw value of 12345678 prints as "1234,5678", so the raw unit has four decimal
            // places.
            s.Beitrag = Money::fromRaw(12345678);
        }) << QStringLiteral("Beitrag") << QStringLiteral("1234,5678");
        QTest::newRow("no fee") << Setup([](TQVSchueler &s) {
            FillAnna(s);
            // An empty amount prints nothing, not "0".
            s.Beitrag = Money();
        }) << QStringLiteral("Beitrag")
                                << QString();
        QTest::newRow("Clear resets the profile too") << Setup([](TQVSchueler &s) {
            FillAnna(s);
            s.ProfilNr = 3;
            s.Clear();
        }) << QStringLiteral("ProfilNr") << QStringLiteral("0");

        // guardians
        const Setup sameName = [](TQVSchueler &s) {
            FillAnna(s);
            s.EB2Vorname = QStringLiteral("Anna");
            s.EB2Name = QStringLiteral("Muster");
            s.EB1Vorname = QStringLiteral("Peter");
            s.EB1Name = QStringLiteral("Muster");
        };
        // "Muster, Anna und Peter" results because both guardians share the surname "Muster".
        QTest::newRow("same surname: names")
            << sameName << QStringLiteral("NameVornameEB") << QStringLiteral("Muster, Anna und Peter");
        QTest::newRow("same surname: address")
            << sameName << QStringLiteral("PostanschriftEB")
            << QStringLiteral("Anna und Peter Muster\nLindenweg 3\n29221 Celle");
        // Different surnames keep each name whole. AnredeEB puts each guardian on a line of its
        // own, the second beginning with lower-case "sehr".
        const Setup twoNames = [](TQVSchueler &s) {
            FillAnna(s);
            s.EB2Anrede = QStringLiteral("Frau");
            s.EB2Vorname = QStringLiteral("Anna");
            s.EB2Name = QStringLiteral("Muster");
            s.EB1Anrede = QStringLiteral("Herr");
            s.EB1Vorname = QStringLiteral("Peter");
            s.EB1Name = QStringLiteral("Beispiel");
        };
        QTest::newRow("two surnames: names") << twoNames << QStringLiteral("NameVornameEB")
                                             << QStringLiteral("Muster, Anna und Beispiel, Peter");
        QTest::newRow("two surnames: address")
            << twoNames << QStringLiteral("PostanschriftEB")
            << QStringLiteral("Anna Muster und Peter Beispiel\nLindenweg 3\n29221 Celle");
        QTest::newRow("two surnames: salutation")
            << twoNames << QStringLiteral("AnredeEB")
            << QStringLiteral("Sehr geehrte Frau Muster,\nsehr geehrter Herr Beispiel");
        // The "EB" line lists EB1 before EB2, with forms of address, joined by "u.".
        QTest::newRow("two guardians: lines")
            << twoNames << QStringLiteral("EB") << QStringLiteral("Herr Peter Beispiel u. Frau Anna Muster");
        // A form of address other than Herr or Frau leads to the neutral salutation.
        const Setup firstOnly = [](TQVSchueler &s) {
            FillAnna(s);
            s.EB1Anrede = QStringLiteral("Dr.");
            s.EB1Name = QStringLiteral("Beispiel");
        };
        QTest::newRow("first guardian only: line")
            << firstOnly << QStringLiteral("EB") << QStringLiteral("Dr. Beispiel");
        QTest::newRow("other form of address") << firstOnly << QStringLiteral("AnredeEB")
                                               << QStringLiteral("Sehr geehrte(r) Frau/Herr Beispiel");
        QTest::newRow("first guardian only: names")
            << firstOnly << QStringLiteral("NameVornameEB") << QStringLiteral("Beispiel");
        // With no guardian the salutation and address speak to the guardians in general.
        QTest::newRow("no guardian: salutation") << Setup(FillAnna) << QStringLiteral("AnredeEB")
                                                 << QStringLiteral("Sehr geehrte Erziehungsberechtigte");
        QTest::newRow("no guardian: address")
            << Setup(FillAnna) << QStringLiteral("PostanschriftEB")
            << QStringLiteral(
                   "An die Erziehungsberechtigten von\nAnna Maria Albers\nLindenweg 3\n29221 Celle");

        // gender
        const Setup boy = [](TQVSchueler &s) {
            FillAnna(s);
            s.Geschlecht = QStringLiteral("M");
        };
        // An empty gender falls back to the female word.
        const Setup noGender = [](TQVSchueler &s) {
            FillAnna(s);
            s.Geschlecht.clear();
        };
        QTest::newRow("boy: word pair")
            << boy << QStringLiteral("Schüler/Schülerin") << QStringLiteral("Schüler");
        QTest::newRow("boy: article")
            << boy << QStringLiteral("DerDieSchuelerIn") << QStringLiteral("Der Schüler");
        QTest::newRow("boy: occupation")
            << boy << QStringLiteral("Ausbildungsberuf") << QStringLiteral("Kfz-Mechatroniker");
        QTest::newRow("no gender: word pair")
            << noGender << QStringLiteral("Schüler/Schülerin") << QStringLiteral("Schülerin");
    }

    void specialRecords()
    {
        QFETCH(Setup, setup);
        QFETCH(QString, name);
        QFETCH(QString, expected);
        setup(m_pupil);
        QCOMPARE(text(name), expected);
    }

    // Full dates follow the default format, set with the "dd.mm.yyyy" style of pattern, while the
    // parts of the birth date keep their own fixed patterns.
    void datesFollowTheDefaultFormat()
    {
        FillAnna(m_pupil);
        SetDefaultDateFormat(QStringLiteral("d.m.yyyy"));
        QCOMPARE(text(QStringLiteral("Geburtsdatum")), QStringLiteral("5.8.2011"));
        // the parts of the birth date keep their own patterns
        QCOMPARE(text(QStringLiteral("GeburtsdatumTT")), QStringLiteral("05"));
    }

    void salutationPhrase_data()
    {
        QTest::addColumn<QString>("anrede");
        QTest::addColumn<QString>("expected");
        QTest::newRow("Herr") << QStringLiteral("Herr") << QStringLiteral("geehrter Herr");
        QTest::newRow("Frau") << QStringLiteral("Frau") << QStringLiteral("geehrte Frau");
        // The match is case-sensitive: "frau" counts as unknown and gets the neutral phrase.
        QTest::newRow("lower case") << QStringLiteral("frau") << QStringLiteral("geehrte(r) Frau/Herr");
        QTest::newRow("empty") << QString() << QStringLiteral("geehrte(r) Frau/Herr");
    }

    void salutationPhrase()
    {
        QFETCH(QString, anrede);
        QFETCH(QString, expected);
        QCOMPARE(SalutationPhrase(anrede), expected);
    }

    // ---- loading from the school database

    void loadByID()
    {
        QVERIFY(LoadSchuelerByID(17));
        QCOMPARE(m_pupil.ID, 17);
        // Row 17 stores SNR as text, read back as a number.
        QCOMPARE(m_pupil.SNR, 4711); // the text column read as a number
        QCOMPARE(text(QStringLiteral("NameVorname")), QStringLiteral("Albers, Anna"));
        QCOMPARE(text(QStringLiteral("Geburtsdatum")), QStringLiteral("05.08.2011"));
        QCOMPARE(text(QStringLiteral("RE")), QStringLiteral("ER"));
        QCOMPARE(text(QStringLiteral("Bemerkung")), QStringLiteral("Zeile 1\nZeile 2"));
        QCOMPARE(text(QStringLiteral("EB1Name")), QStringLiteral("Albers"));
        // The MIK column, set true in initTestCase, shows as Inklusion_X.
        QCOMPARE(text(QStringLiteral("Inklusion_X")), QStringLiteral("X"));
        // NichtVersetzt was never inserted, so its NULL truth value prints empty.
        QCOMPARE(text(QStringLiteral("NichtVersetzt")), QString()); // NULL truth value
        QCOMPARE(text(QStringLiteral("Zugangdatum")), QString());   // NULL date: no date
        // A successful load reports nothing.
        QVERIFY(m_messages.isEmpty());
    }

    void loadByIDWithoutPupilNumber_data()
    {
        QTest::addColumn<int>("id");
        // Row 18 has SNR NULL, and row 19 has "12a", which is not a number.
        QTest::newRow("NULL") << 18;
        QTest::newRow("not a number") << 19;
    }

    void loadByIDWithoutPupilNumber()
    {
        QFETCH(int, id);
        QVERIFY(LoadSchuelerByID(id));
        // Both become -1, and the text then shows the row's ID.
        QCOMPARE(m_pupil.SNR, -1);
        QCOMPARE(text(QStringLiteral("SNR")), QString::number(id));
    }

    void unknownIDClearsWithoutMessage()
    {
        FillAnna(m_pupil);
        // An unknown ID returns false and clears the record, but unlike a failed query it sends no
        // message.
        QVERIFY(!LoadSchuelerByID(999));
        QCOMPARE(m_pupil.Name, QString());
        QCOMPARE(m_pupil.SNR, -1);
        QVERIFY(m_messages.isEmpty());
    }

    void noDatabaseLeavesTheRecord()
    {
        FillAnna(m_pupil);
        SetSchuelerConnectionProvider([] { return nullptr; });
        // The provider is restored before any check, so a failing check cannot leave the null
        // provider to later tests.
        const bool loaded = LoadSchuelerByID(17);
        SetSchuelerConnectionProvider([this] { return &m_db; });
        QVERIFY(!loaded);
        // Without a connection the record is not cleared; Anna's values stay.
        QCOMPARE(m_pupil.Name, QStringLiteral("Albers"));
        QCOMPARE(m_pupil.Vorname, QStringLiteral("Anna Maria"));
    }

    void failedLoadReportsAndClears()
    {
        FillAnna(m_pupil);
        // With this program code the loader queries a table the test database lacks, so the query
        // fails.
        InitSchuldatenDB(QStringLiteral("ANDERES")); // a table this database does not have
        const bool loaded = LoadSchuelerByID(17);
        // Restored before the checks, for the same reason as the provider above.
        InitSchuldatenDB(QStringLiteral("QVSKOXA1"));
        QVERIFY(!loaded);
        // A failure reports exactly one message naming the ID, and clears the record.
        QCOMPARE(m_messages, QStringList{QStringLiteral("Fehler beim Setzen der Schülerdaten 17")});
        QCOMPARE(m_pupil.Name, QString());
    }

    void pupilTableName_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("table");
        QTest::newRow("this program") << QStringLiteral("QVSKOXA1") << QStringLiteral("Benutzer");
        QTest::newRow("second lending program") << QStringLiteral("QVSKOXA2") << QStringLiteral("Benutzer");
        QTest::newRow("lending desk") << QStringLiteral("KOXAAusleihe") << QStringLiteral("Benutzer");
        // Every code but the three above maps to "Schueler".
        QTest::newRow("other program") << QStringLiteral("QVSZEUG") << QStringLiteral("Schueler");
    }

    void pupilTableName()
    {
        QFETCH(QString, code);
        QFETCH(QString, table);
        InitSchuldatenDB(code);
        const QString name = PupilTableName();
        // Restored before the comparison so a failing row leaves the usual table for later tests.
        InitSchuldatenDB(QStringLiteral("QVSKOXA1"));
        QCOMPARE(name, table);
    }

    // Pupils up to grade 4 at a school in Lower Saxony learn English.
    void foreignLanguageRule_data()
    {
        QTest::addColumn<QString>("state");
        QTest::addColumn<int>("id");
        QTest::addColumn<QString>("expected");
        // Becker: grade 3, no languages of his own, a school in NI, so the loader sets "EN".
        QTest::newRow("grade 3 in NI") << QStringLiteral("NI") << 18 << QStringLiteral("EN");
        QTest::newRow("grade 7 in NI") << QStringLiteral("NI") << 19 << QString();
        QTest::newRow("grade 3 in HE") << QStringLiteral("HE") << 18 << QString();
        // A pupil who already has languages keeps them unchanged.
        QTest::newRow("own languages kept") << QStringLiteral("NI") << 17 << QStringLiteral("EN,FR");
    }

    void foreignLanguageRule()
    {
        QFETCH(QString, state);
        QFETCH(int, id);
        QFETCH(QString, expected);
        m_school.bundesland = state;
        QVERIFY(LoadSchuelerByID(id));
        QCOMPARE(m_pupil.Fremdsprachen, expected);
    }

    void findSchuelerID_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("vorname");
        QTest::addColumn<QDate>("geburtsdatum");
        QTest::addColumn<bool>("found");
        QTest::newRow("same pupil") << QStringLiteral("Albers") << QStringLiteral("Anna") << QDate(2011, 8, 5)
                                    << true;
        QTest::newRow("other birth date")
            << QStringLiteral("Albers") << QStringLiteral("Anna") << QDate(2011, 8, 6) << false;
        QTest::newRow("other first name")
            << QStringLiteral("Albers") << QStringLiteral("Anne") << QDate(2011, 8, 5) << false;
        // A NULL birth date in the row matches an invalid QDate.
        QTest::newRow("both without birth date")
            << QStringLiteral("Becker") << QStringLiteral("Ben") << QDate() << true;
        // A name with an apostrophe simply finds nobody.
        QTest::newRow("quote in the name")
            << QStringLiteral("O'Neill") << QStringLiteral("Ben") << QDate() << false;
    }

    void findSchuelerID()
    {
        QFETCH(QString, name);
        QFETCH(QString, vorname);
        QFETCH(QDate, geburtsdatum);
        QFETCH(bool, found);
        QCOMPARE(FindSchuelerID(name, vorname, geburtsdatum), found);
    }

    // ---- loading from a report's data set

    void dataSetWithoutNameColumns()
    {
        FillAnna(m_pupil);
        // A row with only a Name column is refused, and the record is left as it was.
        QVERIFY(!LoadSchuelerFromDataSet(MapRow{{QStringLiteral("Name"), QStringLiteral("Becker")}}));
        QCOMPARE(m_pupil.Name, QStringLiteral("Albers"));
    }

    void dataSetColumns()
    {
        FillAnna(m_pupil);
        m_school.bundesland = QStringLiteral("HE");
        // Keys in mixed case exercise MapRow's case-insensitive match, and some columns come in
        // two spellings to show which one the loader takes.
        const MapRow row{
            {QStringLiteral("id"), 5},
            {QStringLiteral("SID"), 23},
            {QStringLiteral("NAME"), QStringLiteral("Becker")},
            {QStringLiteral("Vorname"), QStringLiteral("Ben")},
            {QStringLiteral("SNR"), 77},
            {QStringLiteral("Staat2"), QStringLiteral("TR")},
            {QStringLiteral("OEPNV"), QStringLiteral("Linie 4")},
            {QStringLiteral("Linie"), QStringLiteral("Linie 7")},
            {QStringLiteral("AGS"), QStringLiteral("CH")},
            {QStringLiteral("FU"), QStringLiteral("LRS")},
            {QStringLiteral("FOE"), QStringLiteral("DAZ")},
            {QStringLiteral("Monatsbeitrag"), QVariant::fromValue(Money::fromCents(2550))},
            {QStringLiteral("Abholzeit"), QTime(15, 30)},
            {QStringLiteral("MMittagessen"), true},
        };
        QVERIFY(LoadSchuelerFromDataSet(row));
        QCOMPARE(m_pupil.ID, 23);                           // "SID" after "ID"
        QCOMPARE(m_pupil.SNR, 77);                          // a number column unchanged
        QCOMPARE(m_pupil.Staat2, QString());                // not read from data sets
        QCOMPARE(m_pupil.Linie, QStringLiteral("Linie 7")); // the later column wins
        QCOMPARE(m_pupil.AG, QStringLiteral("CH"));         // "AGS" when there is no "AG"
        QCOMPARE(m_pupil.FU, QStringLiteral("LRS"));        // data sets prefer "FU"
        // Monatsbeitrag of 2550 cents fills Beitrag, printed "25,5".
        QCOMPARE(text(QStringLiteral("Beitrag")), QStringLiteral("25,5"));
        // Abholzeit from the data set; minutes below ten would need padding, the hour prints as
        // is.
        QCOMPARE(text(QStringLiteral("Abholzeit")), QStringLiteral("15:30"));
        // MMittagessen true fills the Mittagessen flag.
        QCOMPARE(text(QStringLiteral("Mittagessen_X")), QStringLiteral("X"));
        QCOMPARE(m_pupil.Geburtsort, QString()); // nothing of the pupil before stays
    }

    // The learning fields of the pupil's training occupation: the section of the occupation's
    // code, as "name=value" lines in the text's order.
    void lernfelderOfTheTrainingOccupation()
    {
        // Two sections, the second with CRLF line ends, a ';' comment line and spaces around '='.
        const QString text = QStringLiteral("[Ausbildung-EL]\nLF1=Löten\n"
                                            "[Ausbildung-KFZ]\r\nLF1=Warten\r\n; Bemerkung\r\nLF2 = Prüfen\r\n");
        TQVSchueler p;
        p.AusbildungsberufKZ = QStringLiteral("KFZ");
        // The old "alt" must be replaced, not appended to.
        QStringList fields{QStringLiteral("alt")};
        QVERIFY(p.GetLernfelder(fields, text));
        // Only the KFZ section: the comment line is skipped, and "LF2 = Prüfen" comes back trimmed
        // as "LF2=Prüfen".
        QCOMPARE(fields, (QStringList{QStringLiteral("LF1=Warten"), QStringLiteral("LF2=Prüfen")}));
        // With no section for the code the call still returns true, but the list is emptied.
        p.AusbildungsberufKZ = QStringLiteral("FRI");
        QVERIFY(p.GetLernfelder(fields, text));
        QCOMPARE(fields, QStringList());
    }
};

QTEST_MAIN(TestSchuelerRecord)
#include "tst_schuelerrecord.moc"
