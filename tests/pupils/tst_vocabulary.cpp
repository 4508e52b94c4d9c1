// The whole placeholder vocabulary of the pupil and the school record, each name with the text
// it gives for a pupil and a school stored in a real school database and loaded as the program
// loads them (LoadSchuelerByID, LoadSchuldaten), with the labels from the school's selection
// lists. Pupil names are compared with letter case, school names without (A to Z only).

#include "firebird/fbconnection.h"
#include "domain/progdatadb.h"
#include "base/qvdate.h"
#include "domain/qveinstellungen.h"
#include "pupils/qvschueler.h"
#include "pupils/qvschule.h"
#include "pupils/qvzeugnis.h"
#include "support_rows.h"
#include "support_school.h"

#include <QtTest/QTest>

using namespace kx::db;

namespace {

// A fixed day that both records return as Today, so ages and dates stay stable: born 05.08.2011,
// the pupil is 13 on 15 June 2025 because the birthday has not yet come, while AlterImKalenderjahr
// gives 2025 − 2011 = 14, and the school's OrtDatum reads "Celle, den 15.6.2025".
const QDate kToday(2025, 6, 15);
// Passed as the old text to every GetFieldText call; a row that expects "<alt>" asserts that the
// name gives no text of its own and the old text comes back unchanged.
const QString OLD = QStringLiteral("<alt>");

// Letter case changed only for A to Z.
QString AsciiUpper(const QString &s)
{
    // Works on a copy and shifts each code unit from a to z down by 32, so "Schulträger" becomes
    // "SCHULTRäGER" with the umlaut left as it is; the school rows need exactly this, since only A
    // to Z are compared without case.
    QString out = s;
    for (QChar &c : out)
        if (c >= u'a' && c <= u'z')
            c = QChar(c.unicode() - 32);
    return out;
}

// name, expected text; in the order in which the record tries them.
const QList<std::pair<const char *, const char *>> &PupilVocabulary()
{
    // Built once on first call and returned by reference; each name also becomes a QTest row tag,
    // and pupilVocabularyIsComplete counts distinct names, so a duplicate entry shows up there.
    // The expected texts trace the inserted pupil: "Anna Maria" gives Vorname1 "Anna" and NameVN
    // "Albers, A.", Geburtsdatum_3J adds three years to 05.08.2011, and AG "CH,SP,XX" gives AG_BZ
    // "Chor, Sport, XX" because XX has no entry in the AG list and stays as its code.
    static const QList<std::pair<const char *, const char *>> v = {
        {"Geschlecht", "W"},
        {"Name", "Albers"},
        {"Vorname", "Anna Maria"},
        {"Vorname1", "Anna"},
        {"NameVorname", "Albers, Anna Maria"},
        {"NameVN", "Albers, A."},
        {"ID", "17"},
        {"MVJ", "X"},
        {"SNR", "4711"},
        {"Geburtsdatum", "05.08.2011"},
        {"Geburtsjahr", "2011"},
        {"Geburtsmonat", "08"},
        {"GeburtsdatumMMMM", "August"},
        {"GeburtsdatumTT", "05"},
        {"GeburtsdatumT", "5"},
        {"Geburtsdatum_3J", "05.08.2014"},
        {"Geburtsdatum_5J", "05.08.2016"},
        {"Alter", "13 Jahre"},
        {"Alter_KZ", "13"},
        {"Alter_0103", "13"},
        {"Alter_0110", "14"},
        {"AlterImKalenderjahr", "14"},
        {"Geburtsort", "Celle"},
        {"Herkunftsland", ""},
        {"Geburtsland", ""},
        {"Kreis", ""},
        {"Staat", "DE"},
        {"Staat_BZ", "Deutschland"},
        {"Staat2", "TR"},
        {"Staat2_BZ", "Türkei"},
        {"Religion", "EV"},
        {"Religion_BZ", "evangelisch"},
        {"Schulform", "RS"},
        {"Schulform_BZ", "Realschule"},
        {"Schulform_T", "Realschule"},
        {"SchulformB", "Realschule"},
        {"Schulzweig", "Realschulzweig"},
        {"Stufe", "8"},
        {"Klasse", "8b"},
        {"Gruppe", ""},
        {"Einschuldatum", ""},
        {"Einschuljahr", ""},
        {"Schulbesuchsjahr", "<alt>"},
        {"Einschulschule", ""},
        {"Einschulungschule", ""},
        {"Zugangdatum", "02.08.2021"},
        {"Zugangschule", ""},
        {"ZugangVon", ""},
        {"Zugangstufe", ""},
        {"ZugangHJ", "1."},
        {"ZugangSJ", "2021/2022"},
        {"Abgangdatum", ""},
        {"Abgangschule", ""},
        {"AbgangNach", ""},
        {"Abgangstufe", ""},
        {"Abschluss", ""},
        {"AbschlussBezeichnung", ""},
        {"Abschluss_BZ", ""},
        {"Berufswunsch", ""},
        {"Bildungsgang", ""},
        {"AusbildungsberufKZ", ""},
        {"Ausbildungsberuf", ""},
        {"Ausbildungsbetrieb", ""},
        {"Strasse", "Lindenweg 3"},
        {"HausNr", ""},
        {"PLZ", "29221"},
        {"Ort", "Celle"},
        {"Ortsteil", ""},
        {"Telefon", "05141-1"},
        {"Telefon1", "05141-1"},
        {"Telefon2", ""},
        {"Telefon3", ""},
        {"EMail", "anna@example.org"},
        {"Fax", "05141-2"},
        {"Linie", ""},
        {"Haltestelle", ""},
        {"Schulempfehlung", ""},
        {"Schulempfehlung_T", ""},
        {"SchulempfehlungTR", ""},
        {"SchulempfehlungTR_T", ""},
        {"SchulempfehlungEW", ""},
        {"SchulempfehlungSW", ""},
        {"SchulempfehlungAM", ""},
        {"SchulempfehlungKM", ""},
        {"Schulartempfehlung", ""},
        {"SLEKZ", ""},
        {"Anschrift", "Lindenweg 3, 29221 Celle"},
        {"Postanschrift", "Anna Maria Albers\nLindenweg 3\n29221 Celle"},
        {"PostanschriftEB", "Maria und Peter Albers\nLindenweg 3\n29221 Celle"},
        {"AnredeEB", "Sehr geehrte Frau Albers,\nsehr geehrter Herr Albers"},
        {"AnschriftTelefonEB_1Z", "Lindenweg 3, 29221 Celle, Tel. 05141-1"},
        {"NameVornameEB", "Albers, Maria und Peter"},
        {"EB1Anrede", "Herr"},
        {"EB1Name", "Albers"},
        {"EB1Vorname", "Peter"},
        {"EB1Art", ""},
        {"EB1Kategorie", ""},
        {"EB1Strasse", ""},
        {"EB1Ort", ""},
        {"EB1Telefon", ""},
        {"EB1Telefon2", ""},
        {"EB1Fax", ""},
        {"EB1EMail", ""},
        {"EB1Bemerkung", ""},
        {"EB2Anrede", "Frau"},
        {"EB2Name", "Albers"},
        {"EB2Vorname", "Maria"},
        {"EB2Art", ""},
        {"EB2Kategorie", ""},
        {"EB2Strasse", ""},
        {"EB2Ort", ""},
        {"EB2Telefon", ""},
        {"EB2Telefon2", ""},
        {"EB2Fax", ""},
        {"EB2EMail", ""},
        {"EB2Bemerkung", ""},
        {"EB1", "Herr Peter Albers"},
        {"EB2", "Frau Maria Albers"},
        {"EB", "Herr Peter Albers u. Frau Maria Albers"},
        {"NichtVersetzt", "NV"},
        {"Versetzungsvermerk", ""},
        {"Wiederholungen", ""},
        {"Klassenlehrer", "Frau Kern"},
        {"Notfallhinweis", ""},
        {"Nichtschwimmer", "<alt>"},
        {"Schulessen", "<alt>"},
        {"Ganztagsschule", "<alt>"},
        {"Fahrschüler", "<alt>"},
        {"ZInfo", ""},
        {"Betreuer", ""},
        {"Schwerpunkt", "MUS"},
        {"Schwerpunkt_BZ", "Musikprofil"},
        {"Profil", "MUS"},
        {"Profil_BZ", "Musikprofil"},
        {"ProfilNr", "2"},
        {"Muttersprache", "TR"},
        {"Herkunftsprache", "TR"},
        {"MSP", "TR"},
        {"MSP_BZ", "Türkisch"},
        {"RE", "ER"},
        {"RE_BZ", "Ev. Religion"},
        {"Relikurs", "ER"},
        {"REUnterricht", "ER"},
        {"REUnterricht_BZ", "Ev. Religion"},
        {"AG", "CH,SP,XX"},
        {"AG_BZ", "Chor, Sport, XX"},
        {"AG1", "CH"},
        {"AG2", "SP"},
        {"AG3", "XX"},
        {"AG4", ""},
        {"AG5", ""},
        {"AG6", ""},
        {"WPF", "INF,TC"},
        {"WPF_BZ", "Informatik, Technik"},
        {"WPF1", "INF"},
        {"WPF2", "TC"},
        {"WPF3", ""},
        {"WPF4", ""},
        {"WF", "MU"},
        {"WF_BZ", "Musik"},
        {"WF1", "MU"},
        {"WF2", ""},
        {"WF3", ""},
        {"WF4", ""},
        {"Fremdsprachen", "EN,FR"},
        {"FS", "EN,FR"},
        {"FS_BZ", "Englisch, Französisch"},
        {"FS1", "EN"},
        {"FS2", "FR"},
        {"FS3", ""},
        {"FS4", ""},
        {"FU", ""},
        {"FU1", ""},
        {"FU2", ""},
        {"FU3", ""},
        {"FU4", ""},
        {"FUnterricht", ""},
        {"KursDE", ""},
        {"KursMA", ""},
        {"KursFS1", ""},
        {"KursFS2", ""},
        {"KursNW", ""},
        {"Ganztagsangebote", ""},
        {"Impfnachweis_X", ""},
        {"Fotoerlaubnis_X", ""},
        {"Inklusion_X", "X"},
        {"Hochbegabt_X", ""},
        {"Vorklasse_X", ""},
        {"Mittagessen_X", ""},
        {"Ankommzeit", ""},
        {"Abholzeit", ""},
        {"Beitrag", ""},
        {"Bemerkung", "Zeile 1\nZeile 2"},
        {"DerDieSchuelerIn", "Die Schülerin"},
        {"derdieSchuelerIn", "die Schülerin"},
    };
    // The reference stays valid for the whole run because v is a function-local static.
    return v;
}

// School names are looked up without A to Z case, and several aliases give the same text (Straße
// and Strasse, EMail and E-Mail, Schulträger and Schultraeger). Names such as PLZ and Ort also
// occur in the pupil list but belong to a separate record, so the values differ.
const QList<std::pair<const char *, const char *>> &SchoolVocabulary()
{
    // Composite expectations are built from the stored fields: PLZOrt joins "29221" and "Celle"
    // with a space, Halbjahr 1 reads "1.", and BriefPostanschrift stacks both school names, the
    // street and PLZOrt on lines joined with "\n".
    static const QList<std::pair<const char *, const char *>> v = {
        {"Schulname", "Grundschule Am Wall"},
        {"Schulname1", "Grundschule Am Wall"},
        {"Schulname2", "Verlässliche Grundschule"},
        {"Schulname3", ""},
        {"Straße", "Wallstraße 1"},
        {"Strasse", "Wallstraße 1"},
        {"PLZOrt", "29221 Celle"},
        {"PLZ", "29221"},
        {"Ort", "Celle"},
        {"Ortsteil", "Altstadt"},
        {"Telefon", "05141-100"},
        {"Fax", "05141-101"},
        {"Internet", "www.gs-celle.example"},
        {"Schulnummer", "12345"},
        {"Landkreis", "Celle"},
        {"Bundesland", "NI"},
        {"Gruppenbezeichnung", "Lerngruppe"},
        {"Unfallverband", "GUV Hannover"},
        {"UnfallverbandMitgliedsNr", "U-77"},
        {"LeitungName", "Frau Kern"},
        {"Schuljahr", "2024/2025"},
        {"KontoInhaber", "Förderverein"},
        {"KontoBLZ", "25050000"},
        {"KontoBank", "Sparkasse Celle"},
        {"KontoIBAN", "DE02250500000000000123"},
        {"KontoBIC", "NOLADE21CEL"},
        {"SLESchuleHS", "HS Celle"},
        {"SLESchuleRS", "RS Celle"},
        {"SLESchuleGY", "Gymnasium Celle"},
        {"SLESchuleGE", "IGS Celle"},
        {"Elternsprechtag", "18.11.2024"},
        {"Unterrichtsbeginn", "7:55 Uhr"},
        {"BriefkopfZ1", "Grundschule Am Wall"},
        {"BriefkopfZ2", "Wallstraße 1"},
        {"BriefkopfZ3", "29221 Celle"},
        {"BriefUnterschrift", ""},
        {"BriefBearbeitet", ""},
        {"EMail", "gs@celle.example"},
        {"E-Mail", "gs@celle.example"},
        {"Schulträger", "Stadt Celle"},
        {"Schultraeger", "Stadt Celle"},
        {"Bezirksregierung", "RLSB Lüneburg"},
        {"Schulbehoerde", "RLSB Lüneburg"},
        {"Schulform", "GS,HS"},
        {"Schulformen", "GS,HS"},
        {"Schulform1", "GS"},
        {"StufeVon", "1"},
        {"StufeBis", "4"},
        {"LeiterUnterschrift", ""},
        {"UnterschriftSL", ""},
        {"KontoNummer", "4711"},
        {"Halbjahr", "1."},
        {"StrasseOrt", "Wallstraße 1, 29221 Celle"},
        {"OrtDatum", "Celle, den 15.6.2025"},
        {"DatZeugnisausgabe", "31.01.2025"},
        {"DatZeugniskonferenz", "20.01.2025"},
        {"DatErsterSchultagHJ1", ""},
        {"DatErsterSchultagHJ2", ""},
        {"DatLetzterSchultagHJ1", ""},
        {"DatLetzterSchultagHJ2", ""},
        {"DatZeugnisausgabeHJ1", ""},
        {"DatZeugnisausgabeHJ2", ""},
        {"DatZeugnisausgabeAbgaenger", ""},
        {"DatEinschulung", ""},
        {"DatSLEKonferenz", ""},
        {"DatSLEAusgabe", ""},
        {"EM_KDatum", "12.03.2025"},
        {"SLEDatumEMKonferenz", "12.03.2025"},
        {"EM_ADatum", "14.03.2025"},
        {"SLEDatumEMAusgabe", "14.03.2025"},
        {"BriefAdresszeile", "Grundschule Am Wall 29221 Celle"},
        {"BriefPostanschrift", "Grundschule Am Wall\nVerlässliche Grundschule\nWallstraße 1\n29221 Celle"},
        {"Postanschrift", "Grundschule Am Wall\nVerlässliche Grundschule\nWallstraße 1\n29221 Celle"},
        {"BriefTelFaxMail", "Tel. 05141-100\nFax 05141-101\nE-Mail gs@celle.example"},
        {"Brief_TelFaxMail", "Tel. 05141-100\nFax 05141-101\nE-Mail gs@celle.example"},
    };
    // Same static-lifetime reference as the pupil list.
    return v;
}

} // namespace

// The members are the objects that the global pointers set in initTestCase refer to, so they must
// outlive every test slot; cleanupTestCase clears those pointers before the members are destroyed.
class TestVocabulary : public QObject
{
    Q_OBJECT

    FbConnection m_db;
    // Options store reading through m_db; it also holds the selection lists from which the _BZ
    // labels are taken.
    TQVOptions m_store;
    // The record under test for pupil names; it is filled by LoadSchuelerByID through the global
    // CurrentPupil.
    TQVSchueler m_pupil;
    // The record under test for school names; it is filled only by LoadSchuldaten, not by the
    // assignments made before saving.
    TQVSchule m_school;
    // Only installed as GradeFormat; no slot here reads it.
    TQVZeugnisnoten m_grades;

private slots:
    // The order matters: the database must exist before the store and the loaders use it, the
    // lists and the pupil row must be stored before loading, and the school is saved, wiped and
    // reloaded so that every tested value has gone through the database.
    void initTestCase()
    {
        // Creates the test school database that m_db then points to.
        kxschooltest::createSchool(m_db, QStringLiteral("vokabular"));
        // The store gets the connection through a lambda capturing this, which is valid because
        // m_db is a member of the same object.
        m_store.Setup([this] { return &m_db; });
        m_store.DBOpenCheck = [] { return true; };
        // Global pointers into this object's members; the loaders and GetFieldText reach the
        // records through them.
        OptionsStore = &m_store;
        SchoolData = &m_school;
        GradeFormat = &m_grades;
        CurrentPupil = &m_pupil;
        // Both records take Today from these lambdas, so nothing depends on the real clock.
        m_pupil.Today = [] { return kToday; };
        m_school.Today = [] { return kToday; };
        // LoadSchuelerByID obtains its connection from this provider; cleanupTestCase resets it to
        // nullptr.
        SetSchuelerConnectionProvider([this] { return &m_db; });
        // Prepares school-data storage; it has to run before SaveSchuldaten and LoadSchuldaten
        // below.
        InitSchuldatenDB(QStringLiteral("QVSKOXA1"));

        // the selection lists the labels come from
        const QList<std::pair<const char *, QStringList>> lists = {
            {"STAAT", {"DE=Deutschland", "TR=Türkei"}},
            {"KONFESSION", {"EV=evangelisch", "RK=katholisch"}},
            {"SCHULFORM", {"GS=Grundschule", "RS=Realschule"}},
            {"PROFIL", {"MUS=Musikprofil"}},
            {"HS", {"TR=Türkisch"}},
            {"RE", {"ER=Ev. Religion"}},
            {"AG", {"CH=Chor", "SP=Sport"}},
            {"WPF", {"INF=Informatik", "TC=Technik"}},
            {"WF", {"MU=Musik"}},
            {"FS", {"EN=Englisch", "FR=Französisch"}},
        };
        // Each entry has the form code=label; a code with no entry, such as XX in the AG list,
        // stays unlabelled.
        for (const auto &[list, entries] : lists)
            m_store.AuswahldatenImportFromStringList(entries, QString::fromLatin1(list));

        // the pupil
        kxrows::pupil(QStringLiteral("Albers"))
            .id(17)
            .set({"SNR", "PIDCode", "Geschlecht", "Vorname", "Geburtsdatum", "Geburtsort", "Staat", "Staat2",
                  "Religion", "Strasse", "PLZ", "Ort", "Telefon", "Fax", "EMail", "EB1Anrede", "EB1Name",
                  "EB1Vorname", "EB2Anrede", "EB2Name", "EB2Vorname", "Zugangdatum", "Abgangdatum", "NV",
                  "Muttersprache", "Fremdsprachen", "Religionsunterricht", "WPF", "WF", "AG", "Schulform", "Stufe",
                  "Klasse", "Lerngruppe", "ProfilNr", "Profil", "Klassenlehrer", "MIK", "Bemerkung"},
                 {"4711", "P-17", "W", "Anna Maria", QDate(2011, 8, 5), "Celle", "DE", "TR",
                  "EV", "Lindenweg 3", "29221", "Celle", "05141-1", "05141-2", "anna@example.org", "Herr", "Albers",
                  "Peter", "Frau", "Albers", "Maria", QDate(2021, 8, 2), QVariant(), true,
                  "TR", "EN,FR", "ER", "INF,TC", "MU", "CH,SP,XX", "RS", 8,
                  "8b", "L1", 2, "MUS", "Frau Kern", true, "Zeile 1\nZeile 2"})
            .insert(m_db);

        // the school, stored as the options dialog stores it, and the letter lines of the program
        m_school.Clear();
        // These values are written by SaveSchuldaten and then discarded, so each school row checks
        // a stored and reloaded field rather than this in-memory assignment.
        m_school.schulname1 = QStringLiteral("Grundschule Am Wall");
        m_school.schulname2 = QStringLiteral("Verlässliche Grundschule");
        m_school.strasse = QStringLiteral("Wallstraße 1");
        m_school.plz = QStringLiteral("29221");
        m_school.ort = QStringLiteral("Celle");
        m_school.ortsteil = QStringLiteral("Altstadt");
        m_school.Telefon = QStringLiteral("05141-100");
        m_school.fax = QStringLiteral("05141-101");
        m_school.email = QStringLiteral("gs@celle.example");
        m_school.internet = QStringLiteral("www.gs-celle.example");
        m_school.schultraeger = QStringLiteral("Stadt Celle");
        m_school.Landkreis = QStringLiteral("Celle");
        m_school.bezirksregierung = QStringLiteral("RLSB Lüneburg");
        m_school.bundesland = QStringLiteral("NI");
        m_school.schulformen = QStringLiteral("GS,HS");
        // The numeric fields come back as text: StufeVon "1" and StufeBis "4".
        m_school.StufeVon = 1;
        m_school.StufeBis = 4;
        m_school.Gruppenbezeichnung = QStringLiteral("Lerngruppe");
        m_school.schulnummer = QStringLiteral("12345");
        m_school.Unfallverband = QStringLiteral("GUV Hannover");
        m_school.UnfallverbandMitgliedsNr = QStringLiteral("U-77");
        m_school.LeitungName = QStringLiteral("Frau Kern");
        m_school.KontoInhaber = QStringLiteral("Förderverein");
        m_school.KontoNr = QStringLiteral("4711");
        m_school.KontoBLZ = QStringLiteral("25050000");
        m_school.KontoBank = QStringLiteral("Sparkasse Celle");
        m_school.KontoIBAN = QStringLiteral("DE02250500000000000123");
        m_school.KontoBIC = QStringLiteral("NOLADE21CEL");
        m_school.Schuljahr = QStringLiteral("2024/2025");
        // Halbjahr 1 is expected as "1." in the school list.
        m_school.Halbjahr = 1;
        // Stored as dates, these come back as "31.01.2025" and "20.01.2025".
        m_school.DatZeugnisausgabe = QDate(2025, 1, 31);
        m_school.DatZeugniskonferenz = QDate(2025, 1, 20);
        m_school.Elternsprechtag = QStringLiteral("18.11.2024");
        m_school.Unterrichtsbeginn = QStringLiteral("7:55 Uhr");
        m_school.SLESchuleHS = QStringLiteral("HS Celle");
        m_school.SLESchuleRS = QStringLiteral("RS Celle");
        m_school.SLESchuleGY = QStringLiteral("Gymnasium Celle");
        m_school.SLESchuleGE = QStringLiteral("IGS Celle");
        m_school.SLEDatumEMKonferenz = QStringLiteral("12.03.2025");
        m_school.SLEDatumEMAusgabe = QStringLiteral("14.03.2025");
        // Writes the fields above to the database set up by InitSchuldatenDB.
        SaveSchuldaten();
        // Resets every field, so anything that LoadSchuldaten does not restore would show up as a
        // failing row.
        m_school = TQVSchule();
        // The reset also drops the Today lambda set earlier, so it has to be set again before
        // loading.
        m_school.Today = [] { return kToday; };
        // Program-level letter lines; BriefkopfZ1 to Z3 are expected unchanged in the school list.
        ProgDataDB().BriefkopfZ1 = QStringLiteral("Grundschule Am Wall");
        ProgDataDB().BriefkopfZ2 = QStringLiteral("Wallstraße 1");
        ProgDataDB().BriefkopfZ3 = QStringLiteral("29221 Celle");
        // Cleared, so BriefAdresszeile and BriefPostanschrift are expected to be assembled from
        // the school fields, e.g. "Grundschule Am Wall 29221 Celle".
        ProgDataDB().BriefAdresszeile.clear();
        ProgDataDB().BriefPostanschrift.clear();
        // Loads the school into SchoolData, which points to m_school.
        LoadSchuldaten(QString(), kToday);
        // Loads the pupil inserted with id 17 into m_pupil; if loading fails, initTestCase fails
        // and the test slots do not run.
        QVERIFY(LoadSchuelerByID(17));
    }

    // Restores the global state so that later code sees no dangling pointers into this object:
    // provider, date format, program data and the four global pointers.
    void cleanupTestCase()
    {
        SetSchuelerConnectionProvider(nullptr);
        SetDefaultDateFormat(QStringLiteral("dd.mm.yyyy"));
        ProgDataDB() = TQVProgDataDB();
        OptionsStore = nullptr;
        SchoolData = nullptr;
        GradeFormat = nullptr;
        CurrentPupil = nullptr;
    }

    // Compares distinct-name counts with the list lengths, 195 pupil and 75 school names; a
    // duplicated or removed entry changes the count.
    void pupilVocabularyIsComplete()
    {
        QSet<QString> names;
        for (const auto &[name, text] : PupilVocabulary())
            names.insert(QString::fromUtf8(name));
        QCOMPARE(names.size(), 195);
        QSet<QString> school;
        for (const auto &[name, text] : SchoolVocabulary())
            school.insert(QString::fromUtf8(name));
        QCOMPARE(school.size(), 75);
    }

    // One row per vocabulary entry, tagged with its name, followed by the edge cases.
    void pupilPlaceholders_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("expected");
        for (const auto &[name, text] : PupilVocabulary())
            QTest::newRow(name) << QString::fromUtf8(name) << QString::fromUtf8(text);
        // names outside the vocabulary, and other letter case, keep the old text
        QTest::newRow("unknown name") << QStringLiteral("Unbekannt") << OLD;
        // Pupil names are compared with letter case, so "name" does not match "Name" and returns
        // the old text.
        QTest::newRow("lower case") << QStringLiteral("name") << OLD;
        QTest::newRow("upper case") << QStringLiteral("VORNAME") << OLD;
        // A null name matches nothing and returns the old text.
        QTest::newRow("empty name") << QString() << OLD;
        // A slash pair gives the form matching Geschlecht "W", here the second one.
        QTest::newRow("gender pair") << QStringLiteral("Schüler/Schülerin") << QStringLiteral("Schülerin");
    }
    // The multi-line expectations (Postanschrift, AnredeEB, Bemerkung) use "\n", the same string
    // passed as the third argument.
    void pupilPlaceholders()
    {
        QFETCH(QString, name);
        QFETCH(QString, expected);
        QCOMPARE(m_pupil.GetFieldText(name, OLD, QStringLiteral("\n")), expected);
    }

    // Each school name gets two rows, as written and with A to Z uppercased, both expecting the
    // same text.
    void schoolPlaceholders_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("expected");
        for (const auto &[name, text] : SchoolVocabulary()) {
            QTest::newRow(name) << QString::fromUtf8(name) << QString::fromUtf8(text);
            const QString upper = AsciiUpper(QString::fromUtf8(name));
            QTest::addRow("%s in upper case", name) << upper << QString::fromUtf8(text);
        }
        // Not in the school vocabulary, so the old text comes back.
        QTest::newRow("unknown name") << QStringLiteral("Schulleiter") << OLD;
        // only A to Z are compared without case
        QTest::newRow("umlaut in other case") << QStringLiteral("SCHULTRÄGER") << OLD;
    }
    // Same check as for the pupil, made against the reloaded school record.
    void schoolPlaceholders()
    {
        QFETCH(QString, name);
        QFETCH(QString, expected);
        QCOMPARE(m_school.GetFieldText(name, OLD, QStringLiteral("\n")), expected);
    }
};

// Generates main, which runs initTestCase, then each test slot with its _data rows, then
// cleanupTestCase; the moc include is needed because Q_OBJECT is declared in this .cpp.
QTEST_MAIN(TestVocabulary)
#include "tst_vocabulary.moc"
