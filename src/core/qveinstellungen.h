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
// - A failed write outside a transaction is reported through ErrorReporter and otherwise
//   ignored. Inside an open transaction the error is thrown, so that the owner of the
//   transaction rolls everything back. Errors of reads, counts, deletes and lookups reach the
//   caller as kx::db::FbError.
// - Not re-entrant: call it from the user-interface thread, one operation at a time.

#include <QtCore/QByteArray>
#include <QtCore/QDateTime>
#include <QtCore/QString>
#include <QtCore/QVariant>

#include <functional>
#include <optional>

namespace kx::db {
class FbConnection;
}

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
    std::function<bool()> DBOpenCheck;                         // in place of ProgEnv->DBOpen
    std::function<void(const QString &message)> ErrorReporter; // default: plain message box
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
    // The text as bytes of the Windows-1252 code page ('?' for characters outside it).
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
    // The stored bytes read as Windows-1252 text.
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

private:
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
