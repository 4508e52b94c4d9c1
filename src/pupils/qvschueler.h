#pragma once
// The pupil record: one pupil in memory, with the placeholder texts that reports and letters
// print for it. One instance, CurrentPupil, lives for the whole run; the loaders below replace
// its content from a row of the pupil table or of any other data set.
//
// Placeholder names are compared exactly (letter case counts); a name the record does not know
// gives back the caller's old text. Dates, numbers and month names are German whatever the
// machine's locale.

#include "base/money.h"

#include <QtCore/QDate>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtCore/QTime>
#include <QtCore/QVariant>

#include <functional>

namespace kx::db {
class FbConnection;
}

// "Herr" gives "geehrter Herr", "Frau" "geehrte Frau", any other text "geehrte(r) Frau/Herr".
QString SalutationPhrase(const QString &anrede);

// One row that a pupil is loaded from (a query, a report's data set). Names are compared
// without regard to case.
class TQVSchuelerRow
{
public:
    virtual ~TQVSchuelerRow();
    virtual bool hasField(const QString &name) const = 0;
    // The value of the field; an invalid or null variant when it is empty.
    virtual QVariant value(const QString &name) const = 0;
};

class TQVSchueler
{
public:
    TQVSchueler();

    int ID = 0;
    int SNR = 0; // -1: no pupil number
    QString GUID, PIDCode;
    bool MLocked = false;
    bool MVJ = false;
    QString Schulform;
    int Stufe = 0;
    QString Geschlecht = QStringLiteral("M");
    QString Name, Vorname;
    QString Klasse, Gruppe;
    QString Profil;
    int ProfilNr = 0;
    int Jahrgang = 0;
    QDate Geburtsdatum;
    QString Geburtsort, Herkunftsland, Kreis;
    QString Staat, Staat2;
    bool Aussiedler = false;
    QString Religion;
    QString Strasse, HausNr, PLZ, Ort, Ortsteil;
    QString Telefon, Telefon2, Telefon3, Fax, EMail;
    QString Schulempfehlung;
    QString SchulempfehlungTR, SchulempfehlungEW, SchulempfehlungSW, SchulempfehlungAM, SchulempfehlungKM;
    int Einschuljahr = 0;
    QDate Einschuldatum;
    QString Einschulschule;
    QDate Zugangdatum;
    QString Zugangschule;
    int Zugangstufe = 0;
    QDate Abgangdatum;
    QString Abgangschule;
    int Abgangstufe = 0;
    QString Abschluss;
    bool NV = false;
    QString Berufswunsch;
    QString AusbildungsberufKZ;
    QString Ausbildungsbetrieb;
    QString Wiederholungen;
    QString Relikurs;
    int AuFoe = 0;
    QString Muttersprache;
    QString Fremdsprachen;
    QString WPF, WF, AG;
    QString FU;
    QString KursDE, KursMA, KursFS1, KursFS2, KursNW;
    QString Ganztagsangebote;
    QString Klassenlehrer, Betreuer;
    QString Versetzungsvermerk;
    QString Linie, Haltestelle;
    QString EB1Kategorie, EB1Anrede, EB1Vorname, EB1Name, EB1Strasse, EB1Ort, EB1Telefon, EB1Telefon2, EB1Fax,
        EB1EMail, EB1Bemerkung;
    QString EB2Kategorie, EB2Anrede, EB2Vorname, EB2Name, EB2Strasse, EB2Ort, EB2Telefon, EB2Telefon2, EB2Fax,
        EB2EMail, EB2Bemerkung;
    QString Notfallhinweis;
    bool Nichtschwimmer = false, Schulessen = false, Ganztagsschule = false, Fahrschueler = false,
         Inklusion = false, Hochbegabt = false, Vorklasse = false, Sprachlernklasse = false,
         Rueckstellung = false, Fotoerlaubnis = false, Impfnachweis = false, Mittagessen = false;
    int Geschwisterzahl = 0;
    Money Beitrag;
    QTime Ankommzeit, Abholzeit;
    QString Bemerkung;

    // Empties the record before a load: ID 0, SNR -1, Geschlecht "M", Zugangdatum today, every
    // other field empty, false or 0 (all of them, so nothing of the pupil loaded before stays).
    void Clear();

    // The fixed sample pupil "Manfred Mustermann" (grade 3, class 3a).
    void SetMusterdaten();

    // The learning fields of the pupil's training occupation: `text` read as an ini file, its
    // section "Ausbildung-" + AusbildungsberufKZ as "name=value" lines. False (and no lines)
    // when the text could not be put into a file to read.
    bool GetLernfelder(QStringList &fields, const QString &text) const;

    // The text of a placeholder of the loaded pupil; oldText for an unknown name. lineBreak
    // separates the lines of the address placeholders.
    QString GetFieldText(const QString &fieldName, const QString &oldText, const QString &lineBreak) const;

    // Fills the record from a row (after Clear), column by column where the row has the
    // column. fromDataSet selects the few differences of the report's data sets (column "SID"
    // read as the ID, no "Staat2", "FU" before "FOE"). Conversion errors throw.
    void LoadFromRow(const TQVSchuelerRow &row, bool fromDataSet);

    // Replaceable parts (tests): the label of a code in a selection list (default: the settings
    // store), and today's date (default: the machine's date).
    std::function<QString(const QString &list, const QString &code)> LabelLookup;
    std::function<QDate()> Today;

private:
    QString label(const QString &list, const QString &code) const;
    QString labels(const QString &list, const QString &codes) const;
    QDate today() const;
    QString guardianLine(const QString &anrede, const QString &vorname, const QString &name) const;
    QString markText(const QString &name, bool flag, const QString &oldText) const;
};

// The one pupil record (null before the start-up creates it and after the end).
extern TQVSchueler *CurrentPupil;

// ---------------------------------------------------------------------------------------------
// Loading pupils from the school database

// The name of the pupil table; "Benutzer" in this program (InitSchuldatenDB).
QString PupilTableName();
// Sets the pupil table's name from the program code (by default the program environment's, or
// the build's without one):
// "Benutzer" for the lending programs, "Schueler" for any other code.
void InitSchuldatenDB();
void InitSchuldatenDB(const QString &programCode);

// The connection the pupil loaders use; by default the data module's, else the settings
// store's (nullptr when no school database is open).
kx::db::FbConnection *SchuelerConnection();
void SetSchuelerConnectionProvider(std::function<kx::db::FbConnection *()> provider);

// Where the loaders report a failure (default: a plain message box).
void SetSchuelerErrorReporter(std::function<void(const QString &message)> reporter);

// True when a pupil with that name, first name and birth date exists. Database errors reach
// the caller (kx::db::FbError).
bool FindSchuelerID(const QString &name, const QString &vorname, const QDate &geburtsdatum);

// Loads the pupil with that ID into CurrentPupil. False without an open school database (the
// record untouched), for an ID that does not exist (record cleared, no message), and after a
// failure (message "Fehler beim Setzen der Schülerdaten <ID>", record cleared).
bool LoadSchuelerByID(int pupilID);

// Loads CurrentPupil from the current row of a data set. False without a column "Name" or
// "Vorname" (the record untouched) and after a failure (message, record cleared).
bool LoadSchuelerFromDataSet(const TQVSchuelerRow &row);
