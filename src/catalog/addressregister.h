#pragma once
// The supplier and publisher registers without widgets: the two kinds, their XML exchange
// files ("Lernmittellieferanten.xml", "Lernmittelverlage.xml"), emptying the table and the
// first-letter jump of the list.
//
// Export writes UTF-8, indented, every element even when empty, rows in the table's current
// order. Import reads leniently (element names without regard to case, any indentation, empty
// elements in both forms), never resolves a DTD or an entity, finds a row by its short name
// without regard to case (the row then takes the file's spelling) and saves every row through
// the shared table, so the table's rules apply. Rows that cannot be saved are skipped; the
// import runs in one transaction, so a failure of the engine leaves the register as it was.

#include <QtCore/QDate>
#include <QtCore/QList>
#include <QtCore/QPair>
#include <QtCore/QString>

#include <functional>

namespace kx::db {
class FbConnection;
class FbTable;
} // namespace kx::db

struct TQVAddressRegisterKind
{
    QString table;       // "Lieferanten" / "Verlage"
    QString root;        // root element of the file
    QString listElement; // "Lieferanten" / "Verlage"
    QString itemElement; // "Lieferant" / "Verlag"
    QString fileName;    // default file name
    // element -> field, in the file's order
    QList<QPair<QString, QString>> elements;

    static const TQVAddressRegisterKind &Suppliers();
    static const TQVAddressRegisterKind &Publishers();
};

struct TQVRegisterFileHeader
{
    QString program;
    QString version;
    QString school;
    QDate date;
};

enum class TQVRegisterImportStatus
{
    Done,
    WrongKind,   // the root is not the register's: "Die ausgewählte Datei enthält keine verwendbaren Daten."
    ReadError,   // not readable or no well-formed XML (message in error)
    WriteError,  // the engine refused the transaction (message in error; nothing changed)
};

struct TQVRegisterImportResult
{
    TQVRegisterImportStatus status = TQVRegisterImportStatus::Done;
    int inserted = 0;
    int updated = 0;
    int skipped = 0;
    QString error;
};

class TQVAddressRegister
{
public:
    // Writes the file from the first to the last row of the open table (the cursor ends on the
    // first row). False with a message in error when the file cannot be written.
    static bool ExportXml(kx::db::FbTable &table, const TQVAddressRegisterKind &kind, const QString &path,
                          const TQVRegisterFileHeader &header, QString *error);
    // progress gets each row's short name.
    static TQVRegisterImportResult ImportXml(kx::db::FbConnection &connection, kx::db::FbTable &table, const TQVAddressRegisterKind &kind,
                                             const QString &path,
                                             const std::function<void(const QString &)> &progress = {});
    // Empties the register's own table; then the table is read again. Errors reach the caller.
    static void DeleteAll(kx::db::FbConnection &connection, kx::db::FbTable &table,
                          const TQVAddressRegisterKind &kind);
    // The list's type-ahead: first row (in the table's order) whose short name begins with
    // the character, without regard to case. False (no move) when there is none.
    static bool JumpToLetter(kx::db::FbTable &table, QChar letter);
    // Case-insensitive look-up of a short name; the row number or -1.
    static int FindId(const kx::db::FbTable &table, const QString &id);
};
