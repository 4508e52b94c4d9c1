#pragma once
// The school record: the school's master data in memory, with the placeholder texts that
// reports and letters print for the school. One instance, SchoolData, lives for the whole run;
// LoadSchuldaten fills it from the settings table of the school database whenever a school is
// opened, SaveSchuldaten writes it back there. A copy of the data can be read from and written
// to an ini file ("schule.ini" of older installations).
//
// Placeholder names are compared without regard to the case of the letters A to Z; an unknown
// name gives back the caller's old text.

#include <QtCore/QDate>
#include <QtCore/QString>
#include <QtCore/QStringList>

#include <functional>

class TQVSchule
{
public:
    // The ini file beside the program; school year and half-year of today; grades 1 to 13,
    // "Klasse".
    TQVSchule();

    QString schulname1, schulname2, schulname3;
    QString strasse, plz, ort, ortsteil;
    QString Telefon, fax, email, internet;
    QString schultraeger;
    QString Landkreis;
    QString bezirksregierung;
    QString bundesland;
    QString Schulform1; // not used
    QString schulformen;
    int StufeVon = 1;
    int StufeBis = 13;
    QString Gruppenbezeichnung = QStringLiteral("Klasse");
    QString schulnummer;
    QString Unfallverband, UnfallverbandMitgliedsNr;
    QString LeitungName;
    QString LeitungUnterschrift;
    QString BriefkopfZ1, BriefkopfZ2, BriefkopfZ3;
    qint8 BriefkopfArt = 0;
    QString BriefAdresszeile;
    QString BriefBearbeitet;
    QString BriefUnterschrift;
    QString BriefPostanschrift;
    QString KontoInhaber, KontoNr, KontoBLZ, KontoBank, KontoIBAN, KontoBIC;
    QString Schuljahr; // "2024/2025"
    int Halbjahr = 1;
    QDate DatErsterSchultagHJ, DatLetzterSchultagHJ, DatZeugnisausgabe, DatZeugniskonferenz;
    QDate DatErsterSchultagHJ1, DatLetzterSchultagHJ1, DatErsterSchultagHJ2, DatLetzterSchultagHJ2;
    QDate DatEinschulung;
    QDate DatZeugniskonferenzHJ1, DatZeugnisAusgabeHJ1, DatZeugniskonferenzHJ2, DatZeugnisAusgabeHJ2;
    QDate DatZeugnisausgabeAbgaenger;
    QDate DatSLEKonferenz, DatSLEAusgabe;
    QString Elternsprechtag, Unterrichtsbeginn;
    QString SLESchuleHS, SLESchuleRS, SLESchuleGY, SLESchuleGE;
    QString SLEDatumHJAusgabe, SLEDatumHJRueckgabe, SLEDatumEMKonferenz, SLEDatumEMAusgabe, SLEDatumASAusgabe,
        SLEDatumASAnmeldung, SLEDatumASRueckgabe;
    QString datafile;

    // Empties names, address, contact data, authorities, state, school forms, school number,
    // insurer, bank account (but IBAN and BIC), management and recommendation texts; school
    // year and half-year of today; the twelve per-year dates no date. Grade range, group word,
    // letter fields, IBAN, BIC, the four dates of the current half-year, parents' day, start of
    // lessons and datafile stay.
    void Clear();

    // Writes the record into datafile (ini layout of older installations, dates as
    // "dd.mm.yyyy"); creates a missing folder. False when datafile is empty or cannot be
    // written.
    bool SaveData() const;
    // Clear, then reads datafile; a missing file or key gives the default. A non-empty
    // schoolYear replaces the school year of the file. Sets the default date format by the
    // state.
    void LoadData(const QString &schoolYear = QString());

    // The same data in the user's settings instead of a file: the organisation's settings
    // ("Quorvel Software", shared with the sibling programs) with the groups "Schule" (the keys
    // of the ini section "SCHULE" without the bank account, the school year and the half-year,
    // plus the four dates of the current half-year as "dd.mm.yyyy"), "SLE" and "Zeugnis".
    // LoadDataReg reads placeholder texts ("<Schulname1>", "<Ort>", ...) and today's date for
    // what was never stored, and sets the default date format by the state.
    void SaveDataReg() const;
    void LoadDataReg();
    // Writes the record as the UTF-8 XML file "QVS-Schuldaten" (program, version, time, school
    // year and half-year, the school, the recommended schools and the current half-year's
    // dates and texts); an old file is replaced only by a complete new one. False when it
    // cannot be written.
    bool SaveDataXML(const QString &fileName) const;
    // The name a school without a name gets when its data are read (shown in the school's
    // form so that it is filled in); printed it is empty.
    static QString UnnamedSchoolText() { return QStringLiteral("<Schulname>"); }
    // The first line of the school's name as letters and reports print it.
    QString PrintedName() const { return schulname1 == UnnamedSchoolText() ? QString() : schulname1; }

    // The placeholder text; oldText for a name the school vocabulary does not have.
    QString GetFieldText(const QString &fieldName, const QString &oldText, const QString &lineBreak) const;

    // The grades StufeVon..StufeBis as texts; their number (0 when StufeBis < StufeVon).
    int StufenToStrings(QStringList &strings) const;

    // Today's date for "OrtDatum" (replaceable for tests).
    std::function<QDate()> Today;

private:
    QDate today() const;
};

// The one school record (null before the start-up creates it and after the end).
extern TQVSchule *SchoolData;

// Clears the list and adds "y/y+1" for every year from firstYear to lastYear; with
// addCurrent the school year beginning in the current calendar year is appended when it is
// not listed yet.
void FillSchuljahrListe(QStringList &list, int firstYear, int lastYear, bool addCurrent,
                        const QDate &today = QDate());
// The name of a federal state by its code ("NI" "Niedersachsen", "--" "Sonstiges"); empty for
// an unknown code. Codes are compared exactly.
QString GetBundeslandName(const QString &code);
// The label of a school-leaving qualification in the list "ABSCHLUSS", or the code itself.
QString GetAbschlussBezeichnung(const QString &code);
// The key of a placeholder name that is compared without regard to the case of the letters A
// to Z: those letters upper-cased, "ß" and umlauts as they are.
QString PlaceholderKey(const QString &name);
// "GS" "Grundschulzweig", "HS" "Hauptschulzweig", "RS" "Realschulzweig", "OBS"
// "Gymnasialzweig", "FÖS" "Förderschulzweig"; empty for any other code.
QString SchulzweigText(const QString &schulform);

// ---------------------------------------------------------------------------------------------
// The school record in the settings table of the school database

// The settings category of a half-year: "2021/2022", 1 -> "2021-2022-1".
QString HalbjahrKategorie(const QString &schuljahr, int halbjahr);
// The default certificate-issue date "dd.mm.yyyy" of a state, school year and half-year.
QString DefaultZeugnisausgabe(const QString &bundesland, const QString &schuljahr, int halbjahr,
                              const QDate &today = QDate());

// Writes SchoolData and GradeFormat into the settings store (categories "Schule", "SLE",
// "Zeugnis" and the current half-year's category). Errors of the store reach the caller.
void SaveSchuldaten();
// Reads the half-year's dates and texts into SchoolData; a missing certificate-issue date
// becomes the state's default, else today.
void LoadHalbjahrDaten(const QString &schuljahr, int halbjahr, const QDate &today = QDate());
// Fills SchoolData and GradeFormat from the settings store of the open school database, with
// the letter lines of the program's database settings. A database that never held school data
// takes over the "schule.ini" of the school folder (schoolDir) when there is one and stores it
// in the settings table at once. Errors of the store reach the caller.
void LoadSchuldaten(const QString &schoolDir, const QDate &today = QDate());
