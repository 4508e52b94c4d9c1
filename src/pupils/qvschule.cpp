/*
 * Keeps the school's own data in a TQVSchule record, reached through the global SchoolData, and
 * moves it between four stores: the school's ini file (SaveData, LoadData), the organisation's
 * user settings read by sibling programs (SaveDataReg, LoadDataReg), an XML export, and the
 * settings table behind OptionsStore (SaveSchuldaten, LoadSchuldaten, LoadHalbjahrDaten). Dates
 * tied to the year are kept twice: once as the current half-year's four dates, and once as the
 * dates of both halves under a name built from the school year. GetFieldText turns placeholder
 * names into the record's texts. Every loader ends by setting the default date format from the
 * state code.
 */
#include "pupils/qvschule.h"

#include "base/dateformat.h"
#include "base/filewriter.h"
#include "base/inifile.h"
#include "base/qvdate.h"
#include "base/qvfile.h"
#include "base/qvtext.h"
#include "base/settingsfile.h"
#include "base/version.h"
#include "domain/progdatadb.h"
#include "domain/qveinstellungen.h"
#include "domain/qvprog.h"
#include "pupils/qvzeugnis.h"
#include "ui/services/pupilservices.h"
#include "ui/services/services.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtCore/QHash>
#include <QtCore/QSettings>
#include <QtCore/QXmlStreamWriter>

#include <functional>
#include <memory>

// The one school record that the free functions below read and write. Each of them returns without
// effect while it is null, and ShowDialogReg returns false.
TQVSchule *SchoolData = nullptr;

namespace {

// The program's own ini file beside the program file.
QString ProgramIniFile()
{
    // A path set by the program environment wins. Without one, the name is built beside the
    // running program file.
    if (ProgEnv && !ProgEnv->ProgIniFile().isEmpty())
        return ProgEnv->ProgIniFile();
    const QString program = QCoreApplication::applicationFilePath();
    if (program.isEmpty())
        return QString();
    const QFileInfo fi(program);
    // completeBaseName drops only the last extension, so a program file "/x/qv.app.exe" gives
    // "/x/qv.app.ini".
    return fi.dir().filePath(fi.completeBaseName() + QStringLiteral(".ini"));
}

// Dates in the ini file: "dd.mm.yyyy", read leniently.
QString IniDate(const QDate &d)
{
    // An unset date is written as empty text, which LoadData's date reader treats as a missing key
    // and replaces by its default.
    return IsDateSet(d) ? FormatDate(QStringLiteral("dd.mm.yyyy"), d) : QString();
}

QDate IniToDate(const QString &text)
{
    // Blanks around the text are trimmed before parsing. Text that TextToDate cannot turn into a
    // set date gives a null QDate.
    const QDate d = TextToDate(text.trimmed());
    return IsDateSet(d) ? d : QDate();
}

} // namespace

TQVSchule::TQVSchule()
{
    // The data file starts as the program's ini file. LoadSchuldaten may point it at a school
    // directory's schule.ini instead.
    datafile = ProgramIniFile();
    const QDate d = QDate::currentDate();
    // School year and half-year start from the machine's date here, not through the Today hook
    // that Clear uses.
    Schuljahr = SchoolYearText(QStringLiteral("/"), d);
    Halbjahr = SchoolHalfYear(d);
}

QDate TQVSchule::today() const
{
    // Tests can fix the date through the Today hook; without one, the machine's date is used.
    return Today ? Today() : QDate::currentDate();
}

void TQVSchule::Clear()
{
    // Only these texts are emptied. The letter lines, Gruppenbezeichnung, KontoIBAN, KontoBIC,
    // Elternsprechtag, Unterrichtsbeginn, StufeVon, StufeBis, BriefkopfArt and the four
    // current-half dates keep their values until a loader such as LoadData sets them.
    for (QString *s : {&schulname1,
                       &schulname2,
                       &schulname3,
                       &strasse,
                       &plz,
                       &ort,
                       &ortsteil,
                       &Telefon,
                       &fax,
                       &email,
                       &internet,
                       &schultraeger,
                       &Landkreis,
                       &bezirksregierung,
                       &bundesland,
                       &schulformen,
                       &schulnummer,
                       &Unfallverband,
                       &UnfallverbandMitgliedsNr,
                       &KontoInhaber,
                       &KontoNr,
                       &KontoBLZ,
                       &KontoBank,
                       &LeitungName,
                       &LeitungUnterschrift,
                       &SLESchuleHS,
                       &SLESchuleRS,
                       &SLESchuleGY,
                       &SLESchuleGE,
                       &SLEDatumHJAusgabe,
                       &SLEDatumHJRueckgabe,
                       &SLEDatumEMKonferenz,
                       &SLEDatumEMAusgabe,
                       &SLEDatumASAusgabe,
                       &SLEDatumASAnmeldung,
                       &SLEDatumASRueckgabe})
        s->clear();
    // School year and half-year are derived again from today(), so a cleared record still names a
    // current year.
    const QDate d = today();
    Schuljahr = SchoolYearText(QStringLiteral("/"), d);
    Halbjahr = SchoolHalfYear(d);
    // These twelve per-year dates become null, which IniDate later writes as empty text.
    for (QDate *date :
         {&DatErsterSchultagHJ1, &DatLetzterSchultagHJ1, &DatErsterSchultagHJ2, &DatLetzterSchultagHJ2,
          &DatEinschulung, &DatZeugniskonferenzHJ1, &DatZeugnisAusgabeHJ1, &DatZeugniskonferenzHJ2,
          &DatZeugnisAusgabeHJ2, &DatZeugnisausgabeAbgaenger, &DatSLEKonferenz, &DatSLEAusgabe})
        *date = QDate();
}

int TQVSchule::StufenToStrings(QStringList &strings) const
{
    strings.clear();
    // The grades run from StufeVon to StufeBis inclusive, and the count is returned. For example,
    // 5 and 10 give "5" to "10" and return 6. A StufeVon above StufeBis gives an empty list and 0.
    for (int i = StufeVon; i <= StufeBis; ++i)
        strings << QString::number(i);
    return int(strings.size());
}

// ---------------------------------------------------------------------------------------------
// The ini file

namespace {

// Section names of the ini file. The per-school-year dates go to a section built by TermineSJ
// instead.
const QString kSchule = QStringLiteral("SCHULE");
const QString kTermine = QStringLiteral("TERMINE");
const QString kSle = QStringLiteral("SLE");
const QString kZeugnis = QStringLiteral("Zeugnis");

QString TermineSJ(const QString &schuljahr)
{
    // Only the first four characters of the school year name the section. "2015/2016" gives
    // "TERMINE_SJ2015", so two year texts that begin alike share one section.
    return QStringLiteral("TERMINE_SJ") + schuljahr.left(4);
}

} // namespace

bool TQVSchule::SaveData() const
{
    // Without a file name nothing is written and false comes back.
    if (datafile.isEmpty())
        return false;
    const QString dir = QFileInfo(datafile).absolutePath();
    // The folder of the file is created first, so writing into a directory that does not exist yet
    // can still succeed.
    if (!QDir().mkpath(dir))
        return false;
    TIniFile ini(datafile);
    // A read error reported by TIniFile stops the save with false before any key is written.
    if (ini.ReadError())
        return false;
    bool ok = true;
    auto s = [&](const QString &section, const char *key, const QString &value) {
        // The write comes before "&& ok", so every key is still written after an earlier failure.
        // Written the other way round, the first failure would skip all later keys. ok ends false
        // if any write failed.
        ok = ini.WriteString(section, QString::fromUtf8(key), value) && ok;
    };
    auto i = [&](const QString &section, const char *key, int value) {
        ok = ini.WriteInteger(section, QString::fromUtf8(key), value) && ok;
    };
    s(kSchule, "Schulname1", schulname1);
    s(kSchule, "Schulname2", schulname2);
    s(kSchule, "Schulname3", schulname3);
    s(kSchule, "Strasse", strasse);
    s(kSchule, "PLZ", plz);
    s(kSchule, "Ort", ort);
    s(kSchule, "Ortsteil", ortsteil);
    s(kSchule, "Telefon", Telefon);
    s(kSchule, "Fax", fax);
    s(kSchule, "eMail", email);
    s(kSchule, "Internet", internet);
    s(kSchule, "Schultraeger", schultraeger);
    s(kSchule, "Landkreis", Landkreis);
    s(kSchule, "Bezirksregierung", bezirksregierung);
    s(kSchule, "Bundesland", bundesland);
    s(kSchule, "Unfallverband", Unfallverband);
    s(kSchule, "UnfallverbandMitgliedsNr", UnfallverbandMitgliedsNr);
    s(kSchule, "Schulformen", schulformen);
    s(kSchule, "Schulnummer", schulnummer);
    i(kSchule, "StufeVon", StufeVon);
    i(kSchule, "StufeBis", StufeBis);
    s(kSchule, "Gruppenbezeichnung", Gruppenbezeichnung);
    s(kSchule, "LeitungName", LeitungName);
    s(kSchule, "LeitungUnterschrift", LeitungUnterschrift);
    s(kSchule, "BriefkopfZ1", BriefkopfZ1);
    s(kSchule, "BriefkopfZ2", BriefkopfZ2);
    s(kSchule, "BriefkopfZ3", BriefkopfZ3);
    i(kSchule, "BriefkopfArt", BriefkopfArt);
    s(kSchule, "BriefBearbeitet", BriefBearbeitet);
    s(kSchule, "BriefUnterschrift", BriefUnterschrift);
    s(kSchule, "BriefAdresszeile", BriefAdresszeile);
    // The multi-line postal address has its line breaks turned into '#' so it fits on one ini
    // line. "\r\n" is replaced first, so a Windows line break gives one '#', not two. LoadData
    // turns each '#' back into "\r\n".
    QString postanschrift = BriefPostanschrift;
    postanschrift.replace(QStringLiteral("\r\n"), QStringLiteral("#"));
    postanschrift.replace(u'\n', u'#');
    postanschrift.replace(u'\r', u'#');
    s(kSchule, "BriefPostanschrift", postanschrift);
    s(kSchule, "KontoInhaber", KontoInhaber);
    s(kSchule, "KontoNr", KontoNr);
    s(kSchule, "KontoBLZ", KontoBLZ);
    s(kSchule, "KontoBank", KontoBank);
    s(kSchule, "KontoIBAN", KontoIBAN);
    s(kSchule, "KontoBIC", KontoBIC);
    s(kSchule, "Schuljahr", Schuljahr);
    i(kSchule, "Halbjahr", Halbjahr);

    // The current half-year's dates go to section TERMINE. The dates of both halves of the year go
    // to the year's own section below.
    s(kTermine, "DatErsterSchultagHJ", IniDate(DatErsterSchultagHJ));
    s(kTermine, "DatLetzterSchultagHJ", IniDate(DatLetzterSchultagHJ));
    s(kTermine, "DatZeugniskonferenz", IniDate(DatZeugniskonferenz));
    s(kTermine, "DatZeugnisausgabe", IniDate(DatZeugnisausgabe));

    // The section is named from Schuljahr as it stands now, so changing Schuljahr before saving
    // stores these dates under another year.
    const QString sj = TermineSJ(Schuljahr);
    s(sj, "ErsterSchultagHJ1", IniDate(DatErsterSchultagHJ1));
    s(sj, "LetzterSchultagHJ1", IniDate(DatLetzterSchultagHJ1));
    s(sj, "ZeugniskonferenzHJ1", IniDate(DatZeugniskonferenzHJ1));
    s(sj, "ZeugnisausgabeHJ1", IniDate(DatZeugnisAusgabeHJ1));
    s(sj, "ErsterSchultagHJ2", IniDate(DatErsterSchultagHJ2));
    s(sj, "LetzterSchultagHJ2", IniDate(DatLetzterSchultagHJ2));
    s(sj, "ZeugniskonferenzHJ2", IniDate(DatZeugniskonferenzHJ2));
    s(sj, "ZeugnisausgabeHJ2", IniDate(DatZeugnisAusgabeHJ2));
    s(sj, "Einschulung", IniDate(DatEinschulung));
    s(sj, "SLEKonferenz", IniDate(DatSLEKonferenz));
    s(sj, "SLEAusgabe", IniDate(DatSLEAusgabe));
    s(sj, "ZeugnisausgabeAbgaenger", IniDate(DatZeugnisausgabeAbgaenger));
    s(sj, "Elternsprechtag", Elternsprechtag);
    s(sj, "Unterrichtsbeginn", Unterrichtsbeginn);

    s(kSle, "SLESchuleHS", SLESchuleHS);
    s(kSle, "SLESchuleRS", SLESchuleRS);
    s(kSle, "SLESchuleGY", SLESchuleGY);
    s(kSle, "SLESchuleGE", SLESchuleGE);
    s(kSle, "SLEDatumHJAusgabe", SLEDatumHJAusgabe);
    s(kSle, "SLEDatumHJRueckgabe", SLEDatumHJRueckgabe);
    s(kSle, "SLEDatumEMKonferenz", SLEDatumEMKonferenz);
    s(kSle, "SLEDatumEMAusgabe", SLEDatumEMAusgabe);
    s(kSle, "SLEDatumASAusgabe", SLEDatumASAusgabe);
    s(kSle, "SLEDatumASAnmeldung", SLEDatumASAnmeldung);
    s(kSle, "SLEDatumASRueckgabe", SLEDatumASRueckgabe);

    // Without a grade format object, 1 and 0 are written; these are the same values LoadData falls
    // back to.
    i(kZeugnis, "DNotenFormat", GradeFormat ? GradeFormat->DNotenFormat : 1);
    i(kZeugnis, "DNotenBerechnungsmethode", GradeFormat ? GradeFormat->DNotenBerechnungsmethode : 0);
    return ok;
}

void TQVSchule::LoadData(const QString &schoolYear)
{
    // Clear runs first, then every field is read with its default. A key missing from the file
    // gives that default.
    Clear();
    const TIniFile ini(datafile);
    auto s = [&](const QString &section, const char *key, const QString &def = QString()) {
        return ini.ReadString(section, QString::fromUtf8(key), def);
    };
    // A blank or missing date key gives def. Text that is present but does not parse gives a null
    // date, not def.
    auto d = [&](const QString &section, const char *key, const QDate &def = QDate()) {
        const QString t = s(section, key);
        return t.trimmed().isEmpty() ? def : IniToDate(t);
    };
    const QDate now = today();

    // These defaults fill the record from a file that lacks the keys: the sample school name,
    // "NI", "GS", grades 1 to 13 and "Klasse".
    schulname1 = s(kSchule, "Schulname1", QStringLiteral("Schulzentrum Musterhausen"));
    schulname2 = s(kSchule, "Schulname2", QStringLiteral("Grundschule"));
    schulname3 = s(kSchule, "Schulname3");
    strasse = s(kSchule, "Strasse");
    plz = s(kSchule, "PLZ", QStringLiteral("0000"));
    ort = s(kSchule, "Ort", QStringLiteral("Musterhausen"));
    ortsteil = s(kSchule, "Ortsteil");
    Telefon = s(kSchule, "Telefon");
    fax = s(kSchule, "Fax");
    email = s(kSchule, "eMail");
    internet = s(kSchule, "Internet");
    schultraeger = s(kSchule, "Schultraeger");
    Landkreis = s(kSchule, "Landkreis");
    bezirksregierung = s(kSchule, "Bezirksregierung");
    bundesland = s(kSchule, "Bundesland", QStringLiteral("NI"));
    Unfallverband = s(kSchule, "Unfallverband");
    UnfallverbandMitgliedsNr = s(kSchule, "UnfallverbandMitgliedsNr");
    schulformen = s(kSchule, "Schulformen", QStringLiteral("GS"));
    schulnummer = s(kSchule, "Schulnummer");
    StufeVon = ini.ReadInteger(kSchule, QStringLiteral("StufeVon"), 1);
    StufeBis = ini.ReadInteger(kSchule, QStringLiteral("StufeBis"), 13);
    Gruppenbezeichnung = s(kSchule, "Gruppenbezeichnung", QStringLiteral("Klasse"));
    LeitungName = s(kSchule, "LeitungName");
    LeitungUnterschrift = s(kSchule, "LeitungUnterschrift");
    BriefkopfZ1 = s(kSchule, "BriefkopfZ1");
    BriefkopfZ2 = s(kSchule, "BriefkopfZ2");
    BriefkopfZ3 = s(kSchule, "BriefkopfZ3");
    // BriefkopfArt is kept as qint8, so only stored values from -128 to 127 come back unchanged.
    BriefkopfArt = qint8(ini.ReadInteger(kSchule, QStringLiteral("BriefkopfArt"), 0));
    BriefBearbeitet = s(kSchule, "BriefBearbeitet");
    BriefUnterschrift = s(kSchule, "BriefUnterschrift");
    BriefAdresszeile = s(kSchule, "BriefAdresszeile");
    BriefPostanschrift = s(kSchule, "BriefPostanschrift").replace(u'#', QStringLiteral("\r\n"));
    KontoInhaber = s(kSchule, "KontoInhaber");
    KontoNr = s(kSchule, "KontoNr");
    KontoBLZ = s(kSchule, "KontoBLZ");
    KontoBank = s(kSchule, "KontoBank");
    KontoIBAN = s(kSchule, "KontoIBAN");
    KontoBIC = s(kSchule, "KontoBIC");
    // A missing Schuljahr or Halbjahr key falls back to the year and half derived from today().
    Schuljahr = s(kSchule, "Schuljahr", SchoolYearText(QStringLiteral("/"), now));
    Halbjahr = ini.ReadInteger(kSchule, QStringLiteral("Halbjahr"), SchoolHalfYear(now));
    // A requested school year overrides the stored one before the year section is chosen, so that
    // year's dates are loaded. Halbjahr still comes from the file.
    if (!schoolYear.isEmpty())
        Schuljahr = schoolYear;

    const QString sj = TermineSJ(Schuljahr);
    DatErsterSchultagHJ1 = d(sj, "ErsterSchultagHJ1");
    DatLetzterSchultagHJ1 = d(sj, "LetzterSchultagHJ1");
    DatZeugniskonferenzHJ1 = d(sj, "ZeugniskonferenzHJ1");
    DatZeugnisAusgabeHJ1 = d(sj, "ZeugnisausgabeHJ1");
    DatErsterSchultagHJ2 = d(sj, "ErsterSchultagHJ2");
    DatLetzterSchultagHJ2 = d(sj, "LetzterSchultagHJ2");
    DatZeugniskonferenzHJ2 = d(sj, "ZeugniskonferenzHJ2");
    DatZeugnisAusgabeHJ2 = d(sj, "ZeugnisausgabeHJ2");
    DatEinschulung = d(sj, "Einschulung");
    DatSLEKonferenz = d(sj, "SLEKonferenz");
    DatSLEAusgabe = d(sj, "SLEAusgabe");
    DatZeugnisausgabeAbgaenger = d(sj, "ZeugnisausgabeAbgaenger");
    Elternsprechtag = s(sj, "Elternsprechtag");
    Unterrichtsbeginn = s(sj, "Unterrichtsbeginn");

    // Halbjahr 1 takes the first-half dates as fallback; any other value, 3 included, takes the
    // second half's. Keys present in TERMINE win, so the year section's dates matter here only
    // when TERMINE lacks a key.
    const bool first = Halbjahr == 1;
    DatErsterSchultagHJ =
        d(kTermine, "DatErsterSchultagHJ", first ? DatErsterSchultagHJ1 : DatErsterSchultagHJ2);
    DatLetzterSchultagHJ =
        d(kTermine, "DatLetzterSchultagHJ", first ? DatLetzterSchultagHJ1 : DatLetzterSchultagHJ2);
    DatZeugniskonferenz =
        d(kTermine, "DatZeugniskonferenz", first ? DatZeugniskonferenzHJ1 : DatZeugniskonferenzHJ2);
    DatZeugnisausgabe = d(kTermine, "DatZeugnisausgabe", first ? DatZeugnisAusgabeHJ1 : DatZeugnisAusgabeHJ2);

    SLESchuleHS = s(kSle, "SLESchuleHS");
    SLESchuleRS = s(kSle, "SLESchuleRS");
    SLESchuleGY = s(kSle, "SLESchuleGY");
    SLESchuleGE = s(kSle, "SLESchuleGE");
    SLEDatumHJAusgabe = s(kSle, "SLEDatumHJAusgabe");
    SLEDatumHJRueckgabe = s(kSle, "SLEDatumHJRueckgabe");
    SLEDatumEMKonferenz = s(kSle, "SLEDatumEMKonferenz");
    SLEDatumEMAusgabe = s(kSle, "SLEDatumEMAusgabe");
    SLEDatumASAusgabe = s(kSle, "SLEDatumASAusgabe");
    SLEDatumASAnmeldung = s(kSle, "SLEDatumASAnmeldung");
    SLEDatumASRueckgabe = s(kSle, "SLEDatumASRueckgabe");
    // Grade settings are read only when the shared grade format object exists.
    if (GradeFormat) {
        GradeFormat->DNotenFormat = ini.ReadInteger(kZeugnis, QStringLiteral("DNotenFormat"), 1);
        GradeFormat->DNotenBerechnungsmethode =
            ini.ReadInteger(kZeugnis, QStringLiteral("DNotenBerechnungsmethode"), 0);
    }
    // The date format follows the state code just loaded, so this call must come after bundesland
    // is set.
    SetDefaultDateFormat(DateFormatForState(bundesland));
}

// ---------------------------------------------------------------------------------------------
// The user's settings and the XML file

namespace {

// The organisation's settings of the user (the sibling programs read the school data there).
std::unique_ptr<QSettings> OrganisationSettings()
{
    // Only the organisation name is given, with no application name, so every program of that
    // organisation opens the same native store for the user.
    return std::make_unique<QSettings>(QSettings::NativeFormat, QSettings::UserScope,
                                       QStringLiteral(KX_COMPANY_NAME));
}

// The text keys of the group "Schule" with the placeholder read when the key was never stored.
struct RegText
{
    const char *key;
    QString TQVSchule::*member;
    // The text that LoadDataReg assigns when the key was never stored, such as "<Strasse>" for the
    // street.
    const char *placeholder;
};

// Each entry ties a settings key to a text member. SaveDataReg writes the entries and LoadDataReg
// reads them back in this order.
const RegText kRegTexts[] = {
    {"Schulname1", &TQVSchule::schulname1, "<Schulname1>"},
    {"Schulname2", &TQVSchule::schulname2, "<Schulname2>"},
    {"Schulname3", &TQVSchule::schulname3, ""},
    {"Strasse", &TQVSchule::strasse, "<Strasse>"},
    {"PLZ", &TQVSchule::plz, "<PLZ>"},
    {"Ort", &TQVSchule::ort, "<Ort>"},
    {"Ortsteil", &TQVSchule::ortsteil, ""},
    {"Telefon", &TQVSchule::Telefon, ""},
    {"Fax", &TQVSchule::fax, ""},
    {"eMail", &TQVSchule::email, ""},
    {"Internet", &TQVSchule::internet, ""},
    {"Schultraeger", &TQVSchule::schultraeger, ""},
    {"Landkreis", &TQVSchule::Landkreis, ""},
    {"Bezirksregierung", &TQVSchule::bezirksregierung, ""},
    {"Bundesland", &TQVSchule::bundesland, ""},
    {"Unfallverband", &TQVSchule::Unfallverband, ""},
    {"UnfallverbandMitgliedsNr", &TQVSchule::UnfallverbandMitgliedsNr, ""},
    {"Schulformen", &TQVSchule::schulformen, ""},
    {"Schulnummer", &TQVSchule::schulnummer, ""},
    {"Gruppenbezeichnung", &TQVSchule::Gruppenbezeichnung, "Klasse"},
    {"LeitungName", &TQVSchule::LeitungName, ""},
    {"LeitungUnterschrift", &TQVSchule::LeitungUnterschrift, ""},
    {"BriefkopfZ1", &TQVSchule::BriefkopfZ1, "<Briefkopf1>"},
    {"BriefkopfZ2", &TQVSchule::BriefkopfZ2, "<Briefkopf2>"},
    {"BriefkopfZ3", &TQVSchule::BriefkopfZ3, ""},
    {"BriefBearbeitet", &TQVSchule::BriefBearbeitet, ""},
    {"BriefUnterschrift", &TQVSchule::BriefUnterschrift, "<Briefunterschrift>"},
    {"BriefAdresszeile", &TQVSchule::BriefAdresszeile, "<Adresszeile>"},
    {"BriefPostanschrift", &TQVSchule::BriefPostanschrift, ""},
};

// Only the current half-year's four dates are stored here. LoadDataReg sets today's date for any
// of these keys that was never stored.
const std::pair<const char *, QDate TQVSchule::*> kRegDates[] = {
    {"DatErsterSchultagHJ", &TQVSchule::DatErsterSchultagHJ},
    {"DatLetzterSchultagHJ", &TQVSchule::DatLetzterSchultagHJ},
    {"DatZeugniskonferenz", &TQVSchule::DatZeugniskonferenz},
    {"DatZeugnisausgabe", &TQVSchule::DatZeugnisausgabe},
};

// These are stored under group "SLE" rather than "Schule".
const std::pair<const char *, QString TQVSchule::*> kRegSle[] = {
    {"SLESchuleHS", &TQVSchule::SLESchuleHS},
    {"SLESchuleRS", &TQVSchule::SLESchuleRS},
    {"SLESchuleGY", &TQVSchule::SLESchuleGY},
    {"SLESchuleGE", &TQVSchule::SLESchuleGE},
    {"SLEDatumHJAusgabe", &TQVSchule::SLEDatumHJAusgabe},
    {"SLEDatumHJRueckgabe", &TQVSchule::SLEDatumHJRueckgabe},
    {"SLEDatumEMKonferenz", &TQVSchule::SLEDatumEMKonferenz},
    {"SLEDatumEMAusgabe", &TQVSchule::SLEDatumEMAusgabe},
    {"SLEDatumASAusgabe", &TQVSchule::SLEDatumASAusgabe},
    {"SLEDatumASAnmeldung", &TQVSchule::SLEDatumASAnmeldung},
    {"SLEDatumASRueckgabe", &TQVSchule::SLEDatumASRueckgabe},
};

QString RegKey(const QString &group, const char *key)
{
    // RegKey("Schule", "PLZ") gives "Schule/PLZ", which is the group/key path of QSettings.
    return group + u'/' + QLatin1String(key);
}

} // namespace

bool TQVSchule::ShowDialogReg(QWidget *owner)
{
    // The dialog runs first. When it returns false, or SchoolData is null, nothing is saved and
    // false comes back; otherwise the global SchoolData record is written to the organisation
    // settings.
    if (!TQVServices::Pupils().Schuldaten(owner) || !SchoolData)
        return false;
    SchoolData->SaveDataReg();
    return true;
}

void TQVSchule::SaveDataReg() const
{
    // TQVSettingsFile is opened on the file name of the organisation settings that LoadDataReg
    // reads through QSettings.
    TQVSettingsFile r(OrganisationSettings()->fileName());
    const QString schule = QStringLiteral("Schule");
    for (const RegText &t : kRegTexts)
        r.setValue(RegKey(schule, t.key), this->*t.member);
    r.setValue(RegKey(schule, "StufeVon"), StufeVon);
    r.setValue(RegKey(schule, "StufeBis"), StufeBis);
    // BriefkopfArt is stored widened to int.
    r.setValue(RegKey(schule, "BriefkopfArt"), int(BriefkopfArt));
    // Dates are written through IniDate as "dd.mm.yyyy" text; an unset date is written as empty
    // text.
    for (const auto &[key, member] : kRegDates)
        r.setValue(RegKey(schule, key), IniDate(this->*member));
    for (const auto &[key, member] : kRegSle)
        r.setValue(RegKey(kSle, key), this->*member);
    r.setValue(RegKey(kZeugnis, "DNotenFormat"), GradeFormat ? GradeFormat->DNotenFormat : 1);
    r.setValue(RegKey(kZeugnis, "DNotenBerechnungsmethode"), GradeFormat ? GradeFormat->DNotenBerechnungsmethode : 0);
    r.commit(); // the school's own data stay in the school; this copy is for the sibling programs
}

void TQVSchule::LoadDataReg()
{
    const auto settings = OrganisationSettings();
    const QSettings &r = *settings;
    const QString schule = QStringLiteral("Schule");
    for (const RegText &t : kRegTexts)
        this->*t.member = r.value(RegKey(schule, t.key), QString::fromUtf8(t.placeholder)).toString();
    // number gives the default when the key is missing or not an integer. For example, "abc" or no
    // key at all for StufeBis gives 13.
    auto number = [&r](const QString &key, int def) {
        bool ok = false;
        const int n = r.value(key).toInt(&ok);
        return ok ? n : def;
    };
    StufeVon = number(RegKey(schule, "StufeVon"), 1);
    StufeBis = number(RegKey(schule, "StufeBis"), 13);
    BriefkopfArt = qint8(number(RegKey(schule, "BriefkopfArt"), 0));
    const QDate now = today();
    for (const auto &[key, member] : kRegDates) {
        const QString k = RegKey(schule, key);
        // A missing date key gives today(). A key that is stored but holds empty or unparsable
        // text gives a null date.
        this->*member = r.contains(k) ? IniToDate(r.value(k).toString()) : now;
    }
    // Missing SLE keys give empty text.
    for (const auto &[key, member] : kRegSle)
        this->*member = r.value(RegKey(kSle, key)).toString();
    if (GradeFormat) {
        GradeFormat->DNotenFormat = number(RegKey(kZeugnis, "DNotenFormat"), 1);
        GradeFormat->DNotenBerechnungsmethode = number(RegKey(kZeugnis, "DNotenBerechnungsmethode"), 0);
    }
    SetDefaultDateFormat(DateFormatForState(bundesland));
}

bool TQVSchule::SaveDataXML(const QString &fileName) const
{
    // An empty file name writes nothing and returns false.
    if (fileName.isEmpty())
        return false;
    TQVFileWriter file(fileName);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    QXmlStreamWriter x(&file);
    // Auto-formatting puts each element on its own indented line.
    x.setAutoFormatting(true);
    x.writeStartDocument();
    x.writeStartElement(QStringLiteral("QVS-Schuldaten"));
    // The program name comes from the program environment when it is set, and from the build's
    // product name otherwise.
    x.writeTextElement(QStringLiteral("Programm"),
                       ProgEnv && !ProgEnv->PName.isEmpty() ? ProgEnv->PName : QStringLiteral(KX_PRODUCT_NAME));
    x.writeTextElement(QStringLiteral("Programmversion"), QStringLiteral(KX_VERSION_TEXT));
    x.writeTextElement(QStringLiteral("Datum"),
                       FormatDateTime(QStringLiteral("dd.mm.yyyy hh:nn:ss"), QDateTime::currentDateTime()));
    x.writeTextElement(QStringLiteral("Schuljahr"), Schuljahr);
    x.writeTextElement(QStringLiteral("Halbjahr"), QString::number(Halbjahr));

    x.writeStartElement(QStringLiteral("Schule"));
    // Some element names differ from the member names: bundesland is written as "Land",
    // bezirksregierung as "Schulbehoerde" and LeitungName as "Schulleitung".
    const std::pair<const char *, QString TQVSchule::*> school[] = {
        {"Schulname1", &TQVSchule::schulname1},
        {"Schulname2", &TQVSchule::schulname2},
        {"Schulname3", &TQVSchule::schulname3},
        {"Strasse", &TQVSchule::strasse},
        {"PLZ", &TQVSchule::plz},
        {"Ort", &TQVSchule::ort},
        {"Telefon", &TQVSchule::Telefon},
        {"Fax", &TQVSchule::fax},
        {"E-Mail", &TQVSchule::email},
        {"Internet", &TQVSchule::internet},
        {"Schulformen", &TQVSchule::schulformen},
        {"Land", &TQVSchule::bundesland},
        {"Schulbehoerde", &TQVSchule::bezirksregierung},
        {"Landkreis", &TQVSchule::Landkreis},
        {"Schultraeger", &TQVSchule::schultraeger},
        {"Schulleitung", &TQVSchule::LeitungName},
        {"SchulleitungUnterschrift", &TQVSchule::LeitungUnterschrift},
    };
    for (const auto &[name, member] : school)
        x.writeTextElement(QLatin1String(name), this->*member);
    x.writeEndElement();

    x.writeStartElement(QStringLiteral("Schullaufbahnempfehlung"));
    x.writeTextElement(QStringLiteral("SLEStandardschuleHS"), SLESchuleHS);
    x.writeTextElement(QStringLiteral("SLEStandardschuleRS"), SLESchuleRS);
    x.writeTextElement(QStringLiteral("SLEStandardschuleGY"), SLESchuleGY);
    x.writeTextElement(QStringLiteral("SLEStandardschuleGE"), SLESchuleGE);
    x.writeEndElement();

    x.writeStartElement(QStringLiteral("Schuljahre"));
    x.writeStartElement(QStringLiteral("Schuljahr"));
    // A single Schuljahr element carries the current school year and half-year as attributes SJ
    // and HJ.
    x.writeAttribute(QStringLiteral("SJ"), Schuljahr);
    x.writeAttribute(QStringLiteral("HJ"), QString::number(Halbjahr));
    const std::pair<const char *, QDate TQVSchule::*> dates[] = {
        {"DatumZeugnisausgabe", &TQVSchule::DatZeugnisausgabe},
        {"DatumZeugniskonferenz", &TQVSchule::DatZeugniskonferenz},
        {"DatumErsterSchultag", &TQVSchule::DatErsterSchultagHJ},
        {"DatumLetzterSchultag", &TQVSchule::DatLetzterSchultagHJ},
    };
    // Unset dates are left out entirely. The two texts below are always written, whether empty or
    // not.
    for (const auto &[name, member] : dates) {
        if (IsDateSet(this->*member))
            x.writeTextElement(QLatin1String(name), IniDate(this->*member));
    }
    x.writeTextElement(QStringLiteral("Elternsprechtag"), Elternsprechtag);
    x.writeTextElement(QStringLiteral("Unterrichtsbeginn"), Unterrichtsbeginn);
    x.writeEndElement();
    x.writeEndElement();

    x.writeEndElement();
    x.writeEndDocument();
    // The error check is evaluated first, so an XML writer error returns false without calling
    // commit.
    return !x.hasError() && file.commit();
}

// ---------------------------------------------------------------------------------------------
// Placeholders

QString TQVSchule::GetFieldText(const QString &fieldName, const QString &oldText,
                                const QString &lineBreak) const
{
    using Fn = std::function<QString(const TQVSchule &, const QString &)>;
    // The table is built once, on the first call, and shared by every later call and every record.
    // Each function receives the record and the caller's line break.
    static const QHash<QString, Fn> vocabulary = [] {
        QHash<QString, Fn> v;
        // Every name is stored through PlaceholderKey, the same normalisation applied to the name
        // being looked up. So "strasse" and "STRASSE" both find the "Strasse" entry. Aliases share
        // one function; a name inserted twice keeps the later function.
        auto add = [&v](std::initializer_list<const char *> names, Fn fn) {
            for (const char *n : names)
                v.insert(PlaceholderKey(QString::fromUtf8(n)), fn);
        };
        auto field = [&add](std::initializer_list<const char *> names, QString TQVSchule::*member) {
            // The lambda captures a pointer to member, so one lambda form serves every plain text
            // field.
            add(names, [member](const TQVSchule &s, const QString &) { return s.*member; });
        };
        // Dates are printed through DateToText.
        auto date = [&add](const char *name, QDate TQVSchule::*member) {
            add({name}, [member](const TQVSchule &s, const QString &) { return DateToText(s.*member); });
        };
        // Both names print PrintedName() rather than the raw schulname1.
        add({"Schulname", "Schulname1"}, [](const TQVSchule &s, const QString &) { return s.PrintedName(); });
        field({"Schulname2"}, &TQVSchule::schulname2);
        field({"Schulname3"}, &TQVSchule::schulname3);
        field({"Straße", "Strasse"}, &TQVSchule::strasse);
        // PLZOrt joins the two parts with one space, so "0000" and "Musterhausen" give "0000
        // Musterhausen".
        add({"PLZOrt"}, [](const TQVSchule &s, const QString &) -> QString { return s.plz + u' ' + s.ort; });
        field({"PLZ"}, &TQVSchule::plz);
        field({"Ort"}, &TQVSchule::ort);
        field({"Ortsteil"}, &TQVSchule::ortsteil);
        field({"Telefon"}, &TQVSchule::Telefon);
        field({"Fax"}, &TQVSchule::fax);
        field({"Internet"}, &TQVSchule::internet);
        field({"Schulnummer"}, &TQVSchule::schulnummer);
        field({"Landkreis"}, &TQVSchule::Landkreis);
        field({"Bundesland"}, &TQVSchule::bundesland);
        field({"Gruppenbezeichnung"}, &TQVSchule::Gruppenbezeichnung);
        field({"Unfallverband"}, &TQVSchule::Unfallverband);
        field({"UnfallverbandMitgliedsNr"}, &TQVSchule::UnfallverbandMitgliedsNr);
        field({"LeitungName"}, &TQVSchule::LeitungName);
        field({"Schuljahr"}, &TQVSchule::Schuljahr);
        field({"KontoInhaber"}, &TQVSchule::KontoInhaber);
        field({"KontoBLZ"}, &TQVSchule::KontoBLZ);
        field({"KontoBank"}, &TQVSchule::KontoBank);
        field({"KontoIBAN"}, &TQVSchule::KontoIBAN);
        field({"KontoBIC"}, &TQVSchule::KontoBIC);
        field({"SLESchuleHS"}, &TQVSchule::SLESchuleHS);
        field({"SLESchuleRS"}, &TQVSchule::SLESchuleRS);
        field({"SLESchuleGY"}, &TQVSchule::SLESchuleGY);
        field({"SLESchuleGE"}, &TQVSchule::SLESchuleGE);
        field({"Elternsprechtag"}, &TQVSchule::Elternsprechtag);
        field({"Unterrichtsbeginn"}, &TQVSchule::Unterrichtsbeginn);
        field({"BriefkopfZ1"}, &TQVSchule::BriefkopfZ1);
        field({"BriefkopfZ2"}, &TQVSchule::BriefkopfZ2);
        field({"BriefkopfZ3"}, &TQVSchule::BriefkopfZ3);
        field({"BriefUnterschrift"}, &TQVSchule::BriefUnterschrift);
        field({"BriefBearbeitet"}, &TQVSchule::BriefBearbeitet);
        field({"EMail", "E-Mail"}, &TQVSchule::email);
        field({"Schulträger", "Schultraeger"}, &TQVSchule::schultraeger);
        field({"Bezirksregierung", "Schulbehoerde"}, &TQVSchule::bezirksregierung);
        field({"Schulform", "Schulformen"}, &TQVSchule::schulformen);
        add({"Schulform1"},
            [](const TQVSchule &s, const QString &) { return GetToken(s.schulformen, u',', 1); });
        add({"StufeVon"}, [](const TQVSchule &s, const QString &) { return QString::number(s.StufeVon); });
        add({"StufeBis"}, [](const TQVSchule &s, const QString &) { return QString::number(s.StufeBis); });
        field({"LeiterUnterschrift", "UnterschriftSL"}, &TQVSchule::LeitungUnterschrift);
        field({"KontoNummer"}, &TQVSchule::KontoNr);
        // Halbjahr 3 prints "1. und 2.". Any other value prints the number followed by a dot, so 2
        // gives "2.".
        add({"Halbjahr"}, [](const TQVSchule &s, const QString &) -> QString {
            return s.Halbjahr == 3 ? QStringLiteral("1. und 2.") : QString::number(s.Halbjahr) + u'.';
        });
        add({"StrasseOrt"}, [](const TQVSchule &s, const QString &) -> QString {
            return s.strasse + QStringLiteral(", ") + s.plz + u' ' + s.ort;
        });
        // OrtDatum uses the record's today(), so a Today hook fixes it. Ort "Musterhausen" gives
        // "Musterhausen, den " followed by the date in d.m.yyyy form.
        add({"OrtDatum"}, [](const TQVSchule &s, const QString &) -> QString {
            return s.ort + QStringLiteral(", den ") + FormatDate(QStringLiteral("d.m.yyyy"), s.today());
        });
        date("DatZeugnisausgabe", &TQVSchule::DatZeugnisausgabe);
        date("DatZeugniskonferenz", &TQVSchule::DatZeugniskonferenz);
        date("DatErsterSchultagHJ1", &TQVSchule::DatErsterSchultagHJ1);
        date("DatErsterSchultagHJ2", &TQVSchule::DatErsterSchultagHJ2);
        date("DatLetzterSchultagHJ1", &TQVSchule::DatLetzterSchultagHJ1);
        date("DatLetzterSchultagHJ2", &TQVSchule::DatLetzterSchultagHJ2);
        date("DatZeugnisausgabeHJ1", &TQVSchule::DatZeugnisAusgabeHJ1);
        date("DatZeugnisausgabeHJ2", &TQVSchule::DatZeugnisAusgabeHJ2);
        date("DatZeugnisausgabeAbgaenger", &TQVSchule::DatZeugnisausgabeAbgaenger);
        date("DatEinschulung", &TQVSchule::DatEinschulung);
        date("DatSLEKonferenz", &TQVSchule::DatSLEKonferenz);
        date("DatSLEAusgabe", &TQVSchule::DatSLEAusgabe);
        field({"EM_KDatum", "SLEDatumEMKonferenz"}, &TQVSchule::SLEDatumEMKonferenz);
        field({"EM_ADatum", "SLEDatumEMAusgabe"}, &TQVSchule::SLEDatumEMAusgabe);
        // A stored address line wins. Otherwise the printed name, PLZ and Ort are joined by
        // spaces, with blanks at both ends trimmed off, for example when Ort is empty.
        add({"BriefAdresszeile"}, [](const TQVSchule &s, const QString &) -> QString {
            if (!s.BriefAdresszeile.isEmpty())
                return s.BriefAdresszeile;
            return QString(s.PrintedName() + u' ' + s.plz + u' ' + s.ort).trimmed();
        });
        // A stored postal address is returned as it is, with the "\r\n" breaks it got from the
        // file rather than the caller's line break. Otherwise the parts are chained with JoinTexts
        // using the caller's break.
        add({"BriefPostanschrift", "Postanschrift"}, [](const TQVSchule &s, const QString &cr) {
            if (!s.BriefPostanschrift.isEmpty())
                return s.BriefPostanschrift;
            QString t;
            for (const QString &part :
                 {s.PrintedName(), s.schulname2, s.schulname3, s.strasse,
                  QString(s.plz + u' ' + s.ort).trimmed()})
                t = JoinTexts(t, part, cr);
            return t;
        });
        // Only numbers and addresses that are not empty appear, each with its label, joined by the
        // caller's line break. For example, phone and mail alone give the two lines "Tel. …" and
        // "E-Mail …".
        add({"BriefTelFaxMail", "Brief_TelFaxMail"}, [](const TQVSchule &s, const QString &cr) {
            QString t;
            if (!s.Telefon.isEmpty())
                t = JoinTexts(t, QStringLiteral("Tel. ") + s.Telefon, cr);
            if (!s.fax.isEmpty())
                t = JoinTexts(t, QStringLiteral("Fax ") + s.fax, cr);
            if (!s.email.isEmpty())
                t = JoinTexts(t, QStringLiteral("E-Mail ") + s.email, cr);
            return t;
        });
        return v;
    }();

    const auto it = vocabulary.constFind(PlaceholderKey(fieldName));
    // An unknown name gives back oldText unchanged.
    if (it == vocabulary.constEnd())
        return oldText;
    return it.value()(*this, lineBreak);
}

// ---------------------------------------------------------------------------------------------
// Lookups

void FillSchuljahrListe(QStringList &list, int firstYear, int lastYear, bool addCurrent, const QDate &today)
{
    // The list is emptied first. firstYear 2015 and lastYear 2017 give "2015/2016", "2016/2017"
    // and "2017/2018"; a firstYear above lastYear leaves the list empty.
    list.clear();
    for (int y = firstYear; y <= lastYear; ++y)
        list << QString::number(y) + u'/' + QString::number(y + 1);
    if (addCurrent) {
        // The current pair is built from the calendar year of today, or of the machine's date when
        // today is invalid. So in the first months of 2018 it adds "2018/2019". The pair is
        // appended at the end, and only when it is missing.
        const int y = (today.isValid() ? today : QDate::currentDate()).year();
        const QString current = QString::number(y) + u'/' + QString::number(y + 1);
        if (!list.contains(current))
            list << current;
    }
}

QString GetBundeslandName(const QString &code)
{
    // Codes are matched exactly, in upper case as listed. An unknown or lower-case code gives an
    // empty string.
    static const QHash<QString, QString> names = {
        {QStringLiteral("NI"), QStringLiteral("Niedersachsen")},
        {QStringLiteral("BE"), QStringLiteral("Berlin")},
        {QStringLiteral("HE"), QStringLiteral("Hessen")},
        {QStringLiteral("TH"), QStringLiteral("Thüringen")},
        {QStringLiteral("NW"), QStringLiteral("Nordrhein-Westfalen")},
        {QStringLiteral("RP"), QStringLiteral("Rheinland-Pfalz")},
        {QStringLiteral("MV"), QStringLiteral("Mecklenburg-Vorpommern")},
        {QStringLiteral("SH"), QStringLiteral("Schleswig-Holstein")},
        {QStringLiteral("HH"), QStringLiteral("Hamburg")},
        {QStringLiteral("SN"), QStringLiteral("Sachsen")},
        {QStringLiteral("ST"), QStringLiteral("Sachsen-Anhalt")},
        {QStringLiteral("BY"), QStringLiteral("Bayern")},
        {QStringLiteral("BB"), QStringLiteral("Brandenburg")},
        {QStringLiteral("HB"), QStringLiteral("Bremen")},
        {QStringLiteral("BW"), QStringLiteral("Baden-Württemberg")},
        {QStringLiteral("SL"), QStringLiteral("Saarland")},
        {QStringLiteral("A"), QStringLiteral("Österreich")},
        {QStringLiteral("CH"), QStringLiteral("Schweiz")},
        {QStringLiteral("--"), QStringLiteral("Sonstiges")},
    };
    return names.value(code);
}

QString GetAbschlussBezeichnung(const QString &code)
{
    // Without the options store, or when list "ABSCHLUSS" has no label for the code, the code
    // itself is returned.
    if (!OptionsStore)
        return code;
    const QString label = OptionsStore->GetBezeichnungFromName(QStringLiteral("ABSCHLUSS"), code);
    return label.isEmpty() ? code : label;
}

QString PlaceholderKey(const QString &name)
{
    QString out = name;
    // Only ASCII a to z are shifted to upper case, while umlauts and ß stay as they are. So
    // "Schulträger" becomes "SCHULTRäGER", and a caller's "SCHULTRÄGER" does not match it.
    for (QChar &c : out) {
        if (c >= u'a' && c <= u'z')
            c = QChar(c.unicode() - 32);
    }
    return out;
}

QString SchulzweigText(const QString &schulform)
{
    // Codes are compared exactly, so letter case counts. "OBS" maps to "Gymnasialzweig", and any
    // code not listed gives an empty string.
    if (schulform == QLatin1String("GS"))
        return QStringLiteral("Grundschulzweig");
    if (schulform == QLatin1String("HS"))
        return QStringLiteral("Hauptschulzweig");
    if (schulform == QLatin1String("RS"))
        return QStringLiteral("Realschulzweig");
    if (schulform == QLatin1String("OBS"))
        return QStringLiteral("Gymnasialzweig");
    // This code holds a non-ASCII letter, so it is compared through QStringLiteral rather than
    // QLatin1String.
    if (schulform == QStringLiteral("FÖS"))
        return QStringLiteral("Förderschulzweig");
    return QString();
}

// ---------------------------------------------------------------------------------------------
// The settings table

namespace {

// Category names of the settings table. The half-year dates use categories built by
// HalbjahrKategorie.
const QString kCatSchule = QStringLiteral("Schule");
const QString kCatSle = QStringLiteral("SLE");
const QString kCatZeugnis = QStringLiteral("Zeugnis");

// The text settings of "Schule" and "SLE", in the order they are written.
std::vector<std::pair<QString, QString TQVSchule::*>> SchuleTexts()
{
    // SaveSchuldaten and LoadSchuldaten both walk this list, so an entry added here is written and
    // read under the same name.
    return {
        {QStringLiteral("Schulnummer"), &TQVSchule::schulnummer},
        {QStringLiteral("Schulname1"), &TQVSchule::schulname1},
        {QStringLiteral("Schulname2"), &TQVSchule::schulname2},
        {QStringLiteral("Schulname3"), &TQVSchule::schulname3},
        {QStringLiteral("Strasse"), &TQVSchule::strasse},
        {QStringLiteral("PLZ"), &TQVSchule::plz},
        {QStringLiteral("Ort"), &TQVSchule::ort},
        {QStringLiteral("Ortsteil"), &TQVSchule::ortsteil},
        {QStringLiteral("Telefon"), &TQVSchule::Telefon},
        {QStringLiteral("Fax"), &TQVSchule::fax},
        {QStringLiteral("EMail"), &TQVSchule::email},
        {QStringLiteral("Internet"), &TQVSchule::internet},
        {QStringLiteral("Schulträger"), &TQVSchule::schultraeger},
        {QStringLiteral("Bundesland"), &TQVSchule::bundesland},
        {QStringLiteral("Landkreis"), &TQVSchule::Landkreis},
        {QStringLiteral("Aufsichtsbehörde"), &TQVSchule::bezirksregierung},
        {QStringLiteral("Unfallverband"), &TQVSchule::Unfallverband},
        {QStringLiteral("UnfallverbandMitgliedsNr"), &TQVSchule::UnfallverbandMitgliedsNr},
        {QStringLiteral("Schulformen"), &TQVSchule::schulformen},
    };
}

std::vector<std::pair<QString, QString TQVSchule::*>> SchuleTexts2()
{
    // This list is written after StufeVon and StufeBis, in the same category "Schule".
    return {
        {QStringLiteral("Gruppenbezeichnung"), &TQVSchule::Gruppenbezeichnung},
        {QStringLiteral("LeitungName"), &TQVSchule::LeitungName},
        {QStringLiteral("KontoInhaber"), &TQVSchule::KontoInhaber},
        {QStringLiteral("KontoNr"), &TQVSchule::KontoNr},
        {QStringLiteral("KontoBLZ"), &TQVSchule::KontoBLZ},
        {QStringLiteral("KontoBank"), &TQVSchule::KontoBank},
        {QStringLiteral("KontoIBAN"), &TQVSchule::KontoIBAN},
        {QStringLiteral("KontoBIC"), &TQVSchule::KontoBIC},
        // The signature line of letters is edited in the options dialog beside the letter
        // lines; without it here an edited signature would be lost at the next opening.
        {QStringLiteral("BriefUnterschrift"), &TQVSchule::BriefUnterschrift},
    };
}

std::vector<std::pair<QString, QString TQVSchule::*>> SleTexts()
{
    // These go to category "SLE". All of them are texts, the dates included, and are stored as
    // typed.
    return {
        {QStringLiteral("SLESchuleHS"), &TQVSchule::SLESchuleHS},
        {QStringLiteral("SLESchuleRS"), &TQVSchule::SLESchuleRS},
        {QStringLiteral("SLESchuleGY"), &TQVSchule::SLESchuleGY},
        {QStringLiteral("SLESchuleGE"), &TQVSchule::SLESchuleGE},
        {QStringLiteral("SLEDatumHJAusgabe"), &TQVSchule::SLEDatumHJAusgabe},
        {QStringLiteral("SLEDatumHJRueckgabe"), &TQVSchule::SLEDatumHJRueckgabe},
        {QStringLiteral("SLEDatumEMKonferenz"), &TQVSchule::SLEDatumEMKonferenz},
        {QStringLiteral("SLEDatumEMAusgabe"), &TQVSchule::SLEDatumEMAusgabe},
        {QStringLiteral("SLEDatumASAusgabe"), &TQVSchule::SLEDatumASAusgabe},
        {QStringLiteral("SLEDatumASAnmeldung"), &TQVSchule::SLEDatumASAnmeldung},
        {QStringLiteral("SLEDatumASRueckgabe"), &TQVSchule::SLEDatumASRueckgabe},
    };
}

// The four dates of a half-year category.
std::vector<std::pair<QString, QDate TQVSchule::*>> HalbjahrDates()
{
    // HalbjahrKategorie names the category, so each school year and half keeps its own set of
    // these four dates.
    return {
        {QStringLiteral("Zeugnisausgabe"), &TQVSchule::DatZeugnisausgabe},
        {QStringLiteral("Zeugniskonferenz"), &TQVSchule::DatZeugniskonferenz},
        {QStringLiteral("ErsterSchultag-HJ"), &TQVSchule::DatErsterSchultagHJ},
        {QStringLiteral("LetzterSchultag-HJ"), &TQVSchule::DatLetzterSchultagHJ},
    };
}

QDateTime AsDateTime(const QDate &d)
{
    // An unset date becomes an invalid QDateTime; a set date becomes midnight of that day.
    return IsDateSet(d) ? QDateTime(d, QTime(0, 0)) : QDateTime();
}

QDate AsDate(const QDateTime &dt)
{
    // An invalid QDateTime, or a date that IsDateSet rejects, gives a null QDate.
    const QDate d = dt.isValid() ? dt.date() : QDate();
    return IsDateSet(d) ? d : QDate();
}

} // namespace

QString HalbjahrKategorie(const QString &schuljahr, int halbjahr)
{
    // Slashes become dashes and the half is appended, so "2015/2016" and 2 give "2015-2016-2".
    QString k = schuljahr;
    k.replace(u'/', u'-');
    return k + u'-' + QString::number(halbjahr);
}

QString DefaultZeugnisausgabe(const QString &bundesland, const QString &schuljahr, int halbjahr,
                              const QDate &today)
{
    // An invalid today falls back to the machine's date.
    const QDate now = today.isValid() ? today : QDate::currentDate();
    const int y = YearOfText(schuljahr);
    // The fallback is 1 January of the year after the one YearOfText reads, when that year is
    // above 1900. Otherwise it is 1 January of today's year.
    QString result = QStringLiteral("01.01.") + QString::number(y > 1900 ? y + 1 : now.year());
    // Only half-years 1 and 2 are looked up; any other value keeps the 1 January fallback.
    if (halbjahr != 1 && halbjahr != 2)
        return result;

    struct Row
    {
        const char *state, *year, *hj1, *hj2; // hj2 nullptr: the general default
    };
    // Known report dates as "dd.mm.yyyy" text, per state and school year. Pairs not listed keep
    // the fallback.
    static const Row table[] = {
        {"NI", "2009/2010", "29.01.2010", ""},           {"NI", "2010/2011", "28.01.2011", "06.07.2011"},
        {"NI", "2012/2013", "20.01.2013", "26.06.2013"}, {"NI", "2013/2014", "29.01.2014", "30.07.2014"},
        {"NI", "2014/2015", "30.01.2015", "22.07.2015"}, {"NI", "2015/2016", "27.01.2016", "22.06.2016"},
        {"NI", "2016/2017", "27.01.2017", "21.06.2017"}, {"NI", "2017/2018", "31.01.2018", "27.06.2018"},
        {"NI", "2018/2019", "30.01.2019", "03.07.2019"}, {"NI", "2019/2020", "31.01.2020", "15.07.2020"},
        {"NI", "2020/2021", "29.01.2021", "21.07.2021"}, {"NI", "2021/2022", "28.01.2022", "13.07.2022"},
        {"NI", "2022/2023", "27.01.2023", "05.07.2023"}, {"NI", "2023/2024", "31.01.2024", "24.06.2024"},
        {"ST", "2010/2011", "04.02.2011", "08.07.2011"}, {"ST", "2011/2012", "03.02.2012", "20.07.2012"},
        {"ST", "2012/2013", "31.01.2013", "12.07.2013"}, {"ST", "2013/2014", "31.01.2014", "18.07.2014"},
        {"NW", "2010/2011", "07.02.2011", nullptr},      {"NW", "2012/2013", "01.02.2013", "19.07.2013"},
        {"RP", "2012/2013", "29.01.2013", "05.07.2013"}, {"BW", "2017/2018", "09.02.2018", "25.07.2018"},
    };
    // The first row that matches both state and school year exactly decides. "NI", "2015/2016"
    // with half 2 gives "22.06.2016", while "NW", "2010/2011" with half 2 finds nullptr and keeps
    // the fallback.
    for (const Row &r : table) {
        if (bundesland != QLatin1String(r.state) || schuljahr != QLatin1String(r.year))
            continue;
        const char *date = halbjahr == 1 ? r.hj1 : r.hj2;
        if (date)
            result = QString::fromLatin1(date);
        // The loop stops at the first match even when that row's date was nullptr.
        break;
    }
    return result;
}

void SaveSchuldaten()
{
    // Does nothing while OptionsStore or SchoolData is null.
    if (!OptionsStore || !SchoolData)
        return;
    TQVOptions &o = *OptionsStore;
    const TQVSchule &s = *SchoolData;
    // The letter header lines are not written here; LoadSchuldaten takes them from the program's
    // database settings.
    o.WriteDBString(kCatSchule, QStringLiteral("Schuljahr"), s.Schuljahr);
    o.WriteDBInteger(kCatSchule, QStringLiteral("Halbjahr"), s.Halbjahr);
    for (const auto &[name, member] : SchuleTexts())
        o.WriteDBString(kCatSchule, name, s.*member);
    o.WriteDBInteger(kCatSchule, QStringLiteral("StufeVon"), s.StufeVon);
    o.WriteDBInteger(kCatSchule, QStringLiteral("StufeBis"), s.StufeBis);
    for (const auto &[name, member] : SchuleTexts2())
        o.WriteDBString(kCatSchule, name, s.*member);
    for (const auto &[name, member] : SleTexts())
        o.WriteDBString(kCatSle, name, s.*member);
    // The category comes from the record's own Schuljahr and Halbjahr, so only the current half's
    // dates are stored, for example under "2015-2016-1".
    const QString hj = HalbjahrKategorie(s.Schuljahr, s.Halbjahr);
    for (const auto &[name, member] : HalbjahrDates())
        o.WriteDBDateTime(hj, name, AsDateTime(s.*member));
    o.WriteDBString(hj, QStringLiteral("Unterrichtsbeginn"), s.Unterrichtsbeginn);
    o.WriteDBString(hj, QStringLiteral("Elternsprechtag"), s.Elternsprechtag);
    // Without a grade format object, 1 and 0 are written.
    o.WriteDBInteger(kCatZeugnis, QStringLiteral("DNotenFormat"),
                     GradeFormat ? GradeFormat->DNotenFormat : 1);
    o.WriteDBInteger(kCatZeugnis, QStringLiteral("DNotenBerechnungsmethode"),
                     GradeFormat ? GradeFormat->DNotenBerechnungsmethode : 0);
}

void LoadHalbjahrDaten(const QString &schuljahr, int halbjahr, const QDate &today)
{
    // Does nothing while OptionsStore or SchoolData is null. The given school year and half only
    // choose the category; the record's own Schuljahr and Halbjahr stay unchanged.
    if (!OptionsStore || !SchoolData)
        return;
    TQVOptions &o = *OptionsStore;
    TQVSchule &s = *SchoolData;
    const QString hj = HalbjahrKategorie(schuljahr, halbjahr);
    for (const auto &[name, member] : HalbjahrDates())
        s.*member = AsDate(o.ReadDBDateTime(hj, name, QDateTime()));
    s.Unterrichtsbeginn = o.ReadDBString(hj, QStringLiteral("Unterrichtsbeginn"), QString());
    s.Elternsprechtag = o.ReadDBString(hj, QStringLiteral("Elternsprechtag"), QString());
    // Only the report date has a fallback. It takes the state's known date from
    // DefaultZeugnisausgabe, for example the text "27.01.2016" for "NI", "2015/2016", half 1. If
    // that text does not give a set date, today's date is used, or the machine's date.
    if (!IsDateSet(s.DatZeugnisausgabe)) {
        const QDate d = TextToDate(DefaultZeugnisausgabe(s.bundesland, schuljahr, halbjahr, today));
        s.DatZeugnisausgabe = IsDateSet(d) ? d : (today.isValid() ? today : QDate::currentDate());
    }
}

void LoadSchuldaten(const QString &schoolDir, const QDate &today)
{
    // Does nothing while OptionsStore or SchoolData is null. An invalid today means the machine's
    // date is used.
    if (!OptionsStore || !SchoolData)
        return;
    TQVOptions &o = *OptionsStore;
    TQVSchule &s = *SchoolData;
    const QDate now = today.isValid() ? today : QDate::currentDate();
    // The record is cleared first, then each setting is read. Missing texts come back empty and
    // are given defaults below.
    s.Clear();
    s.Schuljahr =
        o.ReadDBString(kCatSchule, QStringLiteral("Schuljahr"), SchoolYearText(QStringLiteral("/"), now));
    s.Halbjahr = o.ReadDBInteger(kCatSchule, QStringLiteral("Halbjahr"), SchoolHalfYear(now));
    for (const auto &[name, member] : SchuleTexts())
        s.*member = o.ReadDBString(kCatSchule, name, QString());
    // Grades default to 0 here so the checks below can catch missing values. A StufeVon below 1
    // becomes 1, and a StufeBis below 1 becomes 13.
    s.StufeVon = o.ReadDBInteger(kCatSchule, QStringLiteral("StufeVon"), 0);
    s.StufeBis = o.ReadDBInteger(kCatSchule, QStringLiteral("StufeBis"), 0);
    for (const auto &[name, member] : SchuleTexts2())
        s.*member = o.ReadDBString(kCatSchule, name, QString());
    for (const auto &[name, member] : SleTexts())
        s.*member = o.ReadDBString(kCatSle, name, QString());

    // Empty values get the same defaults as LoadData: "NI", "GS" and "Klasse". An empty first
    // school name gets UnnamedSchoolText().
    if (s.bundesland.isEmpty())
        s.bundesland = QStringLiteral("NI");
    if (s.schulformen.isEmpty())
        s.schulformen = QStringLiteral("GS");
    if (s.StufeVon < 1)
        s.StufeVon = 1;
    if (s.StufeBis < 1)
        s.StufeBis = 13;
    if (s.Gruppenbezeichnung.isEmpty())
        s.Gruppenbezeichnung = QStringLiteral("Klasse");
    if (s.schulname1.isEmpty())
        s.schulname1 = TQVSchule::UnnamedSchoolText();

    // The letter lines live with the program's database settings, read just before.
    const TQVProgDataDB &letter = ProgDataDB();
    // Five letter lines are copied from the program's database settings. BriefUnterschrift comes
    // from SchuleTexts2 above instead.
    s.BriefkopfZ1 = letter.BriefkopfZ1;
    s.BriefkopfZ2 = letter.BriefkopfZ2;
    s.BriefkopfZ3 = letter.BriefkopfZ3;
    s.BriefAdresszeile = letter.BriefAdresszeile;
    s.BriefPostanschrift = letter.BriefPostanschrift;

    // The half-year data load after bundesland is set, because the report-date fallback depends on
    // the state.
    LoadHalbjahrDaten(s.Schuljahr, s.Halbjahr, now);

    // This runs when the settings table has no "Schule" entry yet and a school directory is given.
    // An existing schule.ini there is read with LoadData and written into the table. After that
    // the category is no longer empty, so later calls skip this block.
    if (o.CountEinstellungenKategorie(kCatSchule) < 1 && !schoolDir.isEmpty()) {
        // datafile keeps pointing at this file afterwards, so a later SaveData writes there.
        s.datafile = QDir(schoolDir).filePath(QStringLiteral("schule.ini"));
        if (QFileInfo(s.datafile).isFile()) {
            // LoadData clears and refills the record from the ini file, overwriting the values
            // read above, the letter lines included.
            s.LoadData();
            SaveSchuldaten();
        }
    }

    // These are read after the migration, which has already written the ini file's grade settings
    // into the table, so the same values come back either way.
    if (GradeFormat) {
        GradeFormat->DNotenFormat = o.ReadDBInteger(kCatZeugnis, QStringLiteral("DNotenFormat"), 1);
        GradeFormat->DNotenBerechnungsmethode =
            o.ReadDBInteger(kCatZeugnis, QStringLiteral("DNotenBerechnungsmethode"), 0);
    }
    // The date format follows the final state code, which the migration may have changed.
    SetDefaultDateFormat(DateFormatForState(s.bundesland));
}
