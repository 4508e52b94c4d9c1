#pragma once
// The rules of the options dialog TfrmOptions, without widgets: what each page shows of the
// school record (SchoolData), the lending parameters (LendingParams), the letter lines
// (ProgDataDB), the administrator password (ProgEnv) and the school's remarks; the copy of the
// controls back into those objects; the save in one transaction; "Standardwerte"; the
// copy-number counter; the counts of the page "Info".

#include <QtCore/QDate>
#include <QtCore/QList>
#include <QtCore/QString>
#include <QtCore/QStringList>

// What the controls show, page by page.
struct TQVOptionsValues
{
    // ---- "Schule"
    QString Schuljahr; // empty: the stored year is not offered (no selection)
    int Halbjahr = 1;  // 1 or 2
    QString Schulformen;
    QString Bundesland;
    QStringList Schuldaten; // the 17 rows of the grid (SchuldatenZeilen), texts as shown

    // ---- "Zusatzdaten"
    int Schulkennung = 0;
    QString BezeichnungLeihpreis;

    // ---- "Lernmittelausleihe"
    QString LMASchuljahr;
    QDate LMABeginn, LMAEnde, LMAAnmeldetermin, LMAZahlungstermin, LMARueckgabetermin; // invalid: empty
    int EntgeltfaktorE = 0;
    int EntgeltfaktorM = 0;
    int Abschreibungssatz = 1;
    int MaxAusleihen = 0;
    int LMAErsatzZahlungsziel = 0;
    QString LMKontoInhaber, LMKontoBank, LMKontoIBAN, LMKontoBIC;

    // ---- "Formulare"
    QString BriefkopfZ1, BriefkopfZ2, BriefkopfZ3;
    QString BriefPostanschrift;
    QString BriefAdresszeile;
    QString BriefUnterschrift;

    // ---- "Programm"
    // A typed new administrator password; empty keeps the current one, unless PWAdminLeeren.
    QString PWAdmin;
    bool PWAdminLeeren = false; // "Standardwerte": no administrator password
    bool LMAEntgeltverwaltungAUS = false;
    bool LMKontoAUS = false;
    bool LMVorbestellungenAUS = false;
    bool KontoCheck = false;
    bool ScannerDirektBuchen = false;
    bool LMBemerkungImLeihschein = false;
    bool LMAusleihdatumImLeihschein = false;
    bool MJTIDAlleStufen = false; // no control shows it
    QString Bemerkungen;
    qint64 Zaehlerstand = 0; // the last automatic copy number
};

// One button "Bearbeiten" of the page "Zusatzdaten".
struct TQVOptionsListButton
{
    QString label;    // "Schulformen"
    QString list;     // "SCHULFORM"
    QString heading;  // "Liste: Schulformen"
};

// One count of the page "Info".
struct TQVOptionsCount
{
    QString label;
    qint64 count = 0;
};

class TQVOptionsRules
{
public:
    // ---- fixed lists
    // "1999/2000" up to the school year that begins four years after today's calendar year.
    static QStringList SchuljahrListe(const QDate &today = QDate());
    static QStringList Halbjahre(); // "1. Halbjahr", "2. Halbjahr"
    static QStringList BundeslandCodes();
    // The captions of the 17 rows of the school data grid.
    static QStringList SchuldatenZeilen();
    static constexpr int ZeileStufeVon = 14;
    static constexpr int ZeileStufeBis = 15;
    static constexpr int ZeileGruppe = 16;
    static QStringList Gruppenbezeichnungen();
    static QStringList LeihpreisBezeichnungen();
    static QStringList Unterschriften();
    static QList<TQVOptionsListButton> ListButtons();
    static constexpr int MaxBemerkung = 250; // the settings' text column
    static constexpr int MaxPWAdmin = 10;
    // The highest counter: the next copy still gets a number the column Bestand.ID can hold.
    static constexpr qint64 MaxZaehlerstand = 2147483646;

    // ---- single values
    // A school code outside 0..99 becomes 0.
    static int ClampSchulkennung(int value);
    // A grade cell that was left: its text, or "1" ("Stufe Von") / "13" ("Stufe Bis") when it
    // is not a number.
    static QString StufeZelle(int row, const QString &text);
    // The grade stored from a cell: its number, 1 when it is not one.
    static int StufeWert(const QString &text);

    // ---- the records
    // Reads the school record again from the open school (LoadSchuldaten), then fills the
    // values from the records, the remarks and the copy counter. Errors of the database reach
    // the caller (kx::db::FbError).
    TQVOptionsValues Load(const QDate &today = QDate());
    // The values without reading anything (the records as they are in memory).
    TQVOptionsValues FromRecords(const QDate &today = QDate()) const;
    // Copies the values into the school record, the lending parameters, the letter lines and
    // the administrator password (in memory only; the account buttons do this before their
    // routines).
    void Apply(const TQVOptionsValues &v) const;
    // OK: Apply, then the remarks, the school record and the program's database settings (with
    // the lending parameters) in one transaction on the settings store's connection. False
    // when anything failed: nothing was stored then, the administrator password in memory is
    // the stored one again, and *error holds the reason.
    bool Save(const TQVOptionsValues &v, QString *error = nullptr) const;
    // "Standardwerte": sets the listed values (not the stored ones).
    static void Standardwerte(TQVOptionsValues &v);

    // ---- copy-number counter
    enum class CounterResult
    {
        Changed, // the next new copy gets value + 1
        Refused, // below the highest copy number in stock: nothing changed
        Failed,  // the database refused: nothing changed
    };
    // The last automatic copy number of table Bestand.
    static qint64 Zaehlerstand();
    // The highest copy number in stock (0 without copies).
    static qint64 HoechsteLMNr();
    // Sets the counter through the identity's generator (other workstations may stay connected).
    // Refused below the highest copy number in stock and above MaxZaehlerstand.
    // *error: the reason of a refusal (rich text) or the database's message.
    static CounterResult SetZaehlerstand(qint64 value, QString *error = nullptr);

    // ---- "Info"
    static QString InfoDatenbank(); // the open school's name
    static QString InfoOrt();       // "server : port" of a network school, else the data folder
    static QString InfoFormulare();
    // The eight counts; errors reach the caller.
    static QList<TQVOptionsCount> InfoCounts();
};
