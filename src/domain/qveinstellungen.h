#pragma once
// The settings store: typed settings of the open school database, addressed by a category and
// a name, in the table Einstellungen. One instance, OptionsStore, created by the start-up and
// bound to the data module's connection by Setup() each time a school database is opened.
//
// The store runs its statements on the connection the provider hands it, so a write made while
// an FbTransaction is open on that connection joins that transaction (the options dialog and
// the list edit dialog save through one transaction); otherwise every read is one short
// read-only statement and every write one short transaction of its own.
//
// Rules:
// - Without an open school database the typed reads return their defaults and the typed writes
//   do nothing (see IsDBOpen()).
// - A read returns the default only when the pair does not exist. An existing row whose value
//   column is empty reads as the type's empty value: "", 0, false, 0.0, an invalid QDateTime
//   ("no date"), empty bytes.
// - Empty texts are stored as NULL. Category and name are compared exactly (with case) and
//   NULL-safely; texts longer than their column (Kategorie 40, Name 150, VS 250 characters) are
//   cut to the column's width, for lookups as well as for writes.
// - An update writes only the value column of its type; TYP follows the last write.
// - A failed write outside a transaction is shown in a plain box (the user prompts) and
//   otherwise ignored. Inside an open transaction the error is thrown, so that the owner of the
//   transaction rolls everything back. Errors of reads, counts, deletes and lookups reach the
//   caller as kx::db::FbError.
// - Not re-entrant: call it from the user-interface thread, one operation at a time.

#include "base/defaultlists.h"

#include <QtCore/QByteArray>
#include <QtCore/QDateTime>
#include <QtCore/QList>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtCore/QVariant>

#include <functional>
#include <optional>

namespace kx::db {
class FbConnection;
}

// One row of the settings table as the settings print shows it.
struct TQVEinstellungRow
{
    QString kategorie;
    QString name;
    QVariant typ; // NULL for rows written by the list imports
    QString vs;
    QVariant vi, vb, vf, vdt;
};

// The value column of a settings print row, by its TYP: 0 VS; 1 VI as text; 2 "X" when VB is
// true, else empty; 3 VF as text (German number); 4 VDT as text ("dd.mm.yyyy", with the time
// when it has one), empty when there is none (also the old zero date 30.12.1899 and anything
// before it); 6 "X"; any other or none: VS.
QString EinstellungBezeichnungText(const TQVEinstellungRow &row);

class TQVOptions
{
public:
    // Type codes written to the column TYP (5 is never written).
    enum TypeCode
    {
        TypString = 0,   // VS
        TypInteger = 1,  // VI
        TypBool = 2,     // VB
        TypFloat = 3,    // VF
        TypDateTime = 4, // VDT
        TypTXT = 6,      // VTXT
        TypBLB = 7,      // VBLB
    };

    // Column widths of the table (characters).
    static constexpr int KategorieWidth = 40;
    static constexpr int NameWidth = 150;
    static constexpr int VSWidth = 250;

    // The category argument that means every category (count and delete).
    static QString AllCategories() { return QStringLiteral("<ALLE>"); }

    using ConnectionProvider = std::function<kx::db::FbConnection *()>;

    TQVOptions();
    ~TQVOptions();
    TQVOptions(const TQVOptions &) = delete;
    TQVOptions &operator=(const TQVOptions &) = delete;

    // The table's name ("Einstellungen"), for the statements of the list dialogs.
    QString TableName;

    // Binds the store to the data module's connection (the provider is asked at every
    // operation, so a connection that is replaced or closed is never used stale) and, when it
    // is attached, creates the table Einstellungen with its index where they are missing
    // (the schema's creation script; TablePreparer when set). Setup() without a provider
    // keeps the one given before. Always true; errors of the creation reach the caller
    // (kx::db::FbError). Not inside an open transaction.
    bool Setup();
    bool Setup(ConnectionProvider provider);
    void SetConnectionProvider(ConnectionProvider provider);

    // The connection the store works on (nullptr when none).
    kx::db::FbConnection *Connection() const;

    // True when a school database is open: the connection is attached and the program
    // environment's DBOpen flag is set (replaced by DBOpenCheck when that is set).
    bool IsDBOpen() const;

    // Replaceable parts (tests, the data module):
    std::function<bool()> DBOpenCheck; // in place of ProgEnv->DBOpen
    // Replaces the creation of the table by Setup().
    std::function<void(kx::db::FbConnection &)> TablePreparer;

    // ---- typed writes: nothing happens without an open database
    void WriteDBString(const QString &AKategorie, const QString &AName, const QString &AValue);
    void WriteDBInteger(const QString &AKategorie, const QString &AName, int AValue);
    void WriteDBFloat(const QString &AKategorie, const QString &AName, double AValue);
    void WriteDBBool(const QString &AKategorie, const QString &AName, bool AValue);
    // An invalid date/time ("no date") is stored as NULL.
    void WriteDBDateTime(const QString &AKategorie, const QString &AName, const QDateTime &AValue);
    void WriteDBTXT(const QString &AKategorie, const QString &AName, const QString &AValue);
    // The text as UTF-8 bytes: every character is kept.
    void WriteDBBLB(const QString &AKategorie, const QString &AName, const QString &AValue);
    // The bytes as they are (documents, pictures).
    void WriteDBBLBBytes(const QString &AKategorie, const QString &AName, const QByteArray &AValue);

    // ---- typed reads: the default without an open database or when the pair does not exist
    QString ReadDBString(const QString &AKategorie, const QString &AName, const QString &ADefaultValue);
    int ReadDBInteger(const QString &AKategorie, const QString &AName, int ADefaultValue);
    double ReadDBFloat(const QString &AKategorie, const QString &AName, double ADefaultValue);
    bool ReadDBBool(const QString &AKategorie, const QString &AName, bool ADefaultValue);
    QDateTime ReadDBDateTime(const QString &AKategorie, const QString &AName, const QDateTime &ADefaultValue);
    QString ReadDBTXT(const QString &AKategorie, const QString &AName, const QString &ADefaultValue);
    // The stored bytes read as UTF-8 text; bytes that are not UTF-8 (text written in the
    // Windows-1252 code page by older programs) are read in that code page.
    QString ReadDBBLB(const QString &AKategorie, const QString &AName, const QString &ADefaultValue);
    QByteArray ReadDBBLBBytes(const QString &AKategorie, const QString &AName,
                              const QByteArray &ADefaultValue);

    // ---- rows and categories: these do not test IsDBOpen(); without a connection they throw
    // kx::db::FbError (NotConnected).
    // Rows of the category, compared without regard to case; "<ALLE>": all rows.
    int CountEinstellungenKategorie(const QString &AKategorie);
    void DeleteEinstellung(const QString &AKategorie, const QString &AName);
    // "<ALLE>" empties the table.
    void DeleteEinstellungenKategorie(const QString &AKategorie);
    // ID of the (first) row of the pair, -1 when there is none.
    int GetIDFromName(const QString &AKategorie, const QString &AName);

    // The Windows-1252 form of a text and back (the code page of the text blobs).
    static QByteArray ToAnsi(const QString &text);
    static QString FromAnsi(const QByteArray &bytes);

    // ---- selection lists: one category per list, the entry's code in Name, its label in VS,
    // ordered by POS, then by code. Without an open database the lookups return their argument
    // and the fillers an empty list; errors of the statements reach the caller (FbError).

    // The sentinel of the fillers' empty first entry that means "no empty entry".
    static QString KeinLeerstring() { return QStringLiteral("<Kein Leerstring>"); }

    // The label of the first entry with that code (in the order the rows were written); the
    // code itself when there is none.
    QString GetBezeichnungFromName(const QString &AKategorie, const QString &AName);
    // The code of the first entry with that label; the label itself when there is none.
    QString GetNameFromBezeichnung(const QString &AKategorie, const QString &ABezeichnung);

    // The entries of a list in list order (code, label, POS, Statistik).
    QList<ListEntry> AuswahldatenEntries(const QString &AKategorie);

    // Fill a string list with the codes, the labels, or lines "code=label" of a list, in list
    // order; always true. The codes get ALeerString as their first item unless it is
    // KeinLeerstring() or already in the list (an empty text gives an empty first choice); the
    // two others ignore ALeerString.
    bool AuswahldatenSetStringsKZ(QStringList &AStrings, const QString &AKategorie,
                                  const QString &ALeerString);
    bool AuswahldatenSetStringsName(QStringList &AStrings, const QString &AKategorie,
                                    const QString &ALeerString = QString());
    bool AuswahldatenSetStringsKZName(QStringList &AStrings, const QString &AKategorie,
                                      const QString &ALeerString = QString());

    // Replace a list, in one transaction, with the entries of a default list resource
    // (DefaultList rules: POS = line number from 0, TYP empty, Aktiv true) or of lines
    // "code=label" (ParseListStrings rules, with the wait window "Auswahldaten einfügen " +
    // category). Returns the number of entries written. A missing resource or a failing
    // statement rolls the list back to what it was and throws kx::db::FbError. The resource
    // import beeps once (the prompts' default beep) when it wrote entries.
    int AuswahldatenImportFromResTXT(const QString &AResName, const QString &AKategorie,
                                     int AMaxLengthKZ = 0);
    int AuswahldatenImportFromStringList(const QStringList &AStrings, const QString &AKategorie,
                                         int AMaxLengthKZ = 0);

    // The settings print: every row of the category (all categories when empty), ordered by
    // category, POS and name; the category "DATEI" (administrator password) never. The rows go
    // to PrintPreview when there are any. False when the rows could not be read.
    bool AuswahldatenPrint(const QString &AKategorie);
    // The rows AuswahldatenPrint shows.
    QList<TQVEinstellungRow> AuswahldatenPrintRows(const QString &AKategorie);

    // The preview of the settings print (set by the start-up to the reports' print dialog);
    // empty: nothing is shown.
    std::function<void(const QList<TQVEinstellungRow> &rows)> PrintPreview;

    // A text cut to at most maxChars characters (a surrogate pair counts as one).
    static QString CutText(const QString &s, int maxChars);

private:
    std::optional<QString> lookupList(const QString &kategorie, const char *keyColumn, const QString &key,
                                      const char *resultColumn);
    int writeList(const QString &kategorie, const QList<ListEntry> &entries, bool withStatistik);

    kx::db::FbConnection &requireConnection() const;
    void writeValue(const QString &kategorie, const QString &name, TypeCode typ, const char *column,
                    const QVariant &value, const char *messagePrefix);
    // The value column of the pair's first row: nullopt when there is no row.
    std::optional<QVariant> readValue(const QString &kategorie, const QString &name, const char *column);
    void report(const QString &message) const;

    ConnectionProvider m_provider;
};

// The one settings store (null before the start-up creates it and after the end).
extern TQVOptions *OptionsStore;
