#pragma once
// The program's own settings in the school database (categories "DATEI", "PROGRAMM" and
// "BRIEF" of the settings store), the seeding of empty selection lists, and the installation
// of the report and letter templates into the forms folder. The data module calls
// LoadProgDataDB and InstallFormTemplates at its steps of opening a school database; the
// options dialog calls SaveProgDataDB when it saves.

#include <QtCore/QList>
#include <QtCore/QString>
#include <QtCore/QStringList>

#include <functional>

class TdmData;
class TQVOptions;

// The letter values read with the database settings: the school's letterhead lines and the
// sender and postal address of letters, and whether letters carry the school's own
// letterhead. The school record and the letters read them from here.
struct TQVProgDataDB
{
    QString BriefkopfZ1; // "BRIEF" / "BriefkopfZ1"
    QString BriefkopfZ2;
    QString BriefkopfZ3;
    QString BriefAdresszeile;         // "BRIEF" / "Adresszeile": sender line above the address
    QString BriefPostanschrift;       // "BRIEF" / "Postanschrift"
    bool EigenerFormularkopf = false; // "PROGRAMM" / "EigenerFormularkopf"
    // The older letterhead file: the open school's folder + "Formularkopf.tbv".
    QString FormularkopfDatei;
};

// The one set of these values (valid for the whole run).
TQVProgDataDB &ProgDataDB();

// The lists seeded by LoadProgDataDB, in this order, when their category has no row.
// Returns the categories seeded. The first failure ends the seeding and throws
// kx::db::FbError (the lists seeded before it stay).
QStringList SeedSelectionLists();

// Reads PWAdmin, ProgFarbID and Farben into ProgEnv and the letter values into ProgDataDB(),
// loads the lending parameters (an error is shown with its text in a plain box, the loading
// goes on), seeds the empty selection lists (an error shows "Fehler beim Laden der
// Auswahldaten"), sets the
// letterhead file and closes the wait window. An administrator password stored in clear text
// by an older program is replaced by its hash here (not in a read-only school), its old record
// versions are collected, and "DATEI" / "Bereinigen" marks the file to be written anew (the
// data module does that after the opening, ConnectProgDataDB).
void LoadProgDataDB();

// The administrator password of a school in the stored form of the settings ("DATEI" /
// "PWAdmin": its hash, or the clear text an older program wrote), read through the store;
// empty when none is set or the school has no settings table yet. A store that is not open
// (IsDBOpen) throws kx::db::FbError (NotConnected) instead of answering "none"; errors of the
// database reach the caller.
QString StoredAdminPassword(TQVOptions &store);

// Writes "Programm", "Programmversion", "PWAdmin" (its stored hash; an old clear-text entry is
// hashed now) and "Datum" (today) of "DATEI", "Farbmuster", "Farben" and
// "EigenerFormularkopf" of "PROGRAMM", the five values of "BRIEF", then the lending
// parameters. Inside the caller's open transaction a failed write throws (kx::db::FbError).
void SaveProgDataDB();

// Connects the data module's steps "Programmeinstellungen laden" and "Musterformulare
// erstellen" to LoadProgDataDB and InstallFormTemplates, and "Ausleihdaten laden" to the
// lists of the lending years and of this calendar year's lending days. A school marked
// "DATEI" / "Bereinigen" is written anew after the opening (TdmData::RequestFileRewrite); the
// new file no longer carries the mark.
void ConnectProgDataDB(TdmData &dm);

// ---------------------------------------------------------------------------------------------
// Templates

// One template of the forms folder and the embedded template it is written from.
struct TQVSingleTemplate
{
    QString file;     // path below the forms folder, "/" as separator
    QString resource; // the embedded template's name
};

// The folders of the forms archive.
QStringList FormTemplateFolders();
// The templates a new (empty) forms folder gets, in their folders.
QList<TQVSingleTemplate> FormArchiveTemplates();
// The single templates written when missing, in the order they are written.
QList<TQVSingleTemplate> SingleFormTemplates();
// Where the embedded templates are: ":/templates".
QString FormTemplateResourceRoot();
// The embedded template of a row below a root: root + "/" + resource + the file's extension
// (":/templates/FR3_Leihschein.fr3", ":/templates/TBV_Leihvertrag.tbv").
QString FormTemplateSource(const QString &root, const TQVSingleTemplate &t);

struct TQVTemplateInstall
{
    QString templateDir;                               // the forms folder
    QString resourceRoot = FormTemplateResourceRoot(); // where the embedded templates are
};

// Installs the templates into the forms folder:
// 1. creates the folder when it is missing;
// 2. into an empty (or new) folder: the archive's eight folders and every archive template
//    the program carries;
// 3. when "Leihscheine" or "Lernmittellisten" is missing but an old "Ausleihe" folder exists,
//    copies its loan-slip or list templates over;
// 4. writes every single template that is missing and that the program carries.
// A template the program does not carry (no embedded template of its name) is skipped.
// Existing files are never overwritten. Never throws: a failed step beeps (the prompts' default
// beep), the result becomes
// false and the next step runs (within a step the rest is skipped).
bool InstallFormTemplates(const TQVTemplateInstall &options);
// The same on ProgEnv's forms folder.
bool InstallFormTemplates();
