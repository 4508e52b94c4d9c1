#pragma once
// Small database routines many dialogs share (session kind, table probe, embedded scripts,
// distinct column values, copying one field), the password question for SQLite files, and the
// server login data with which a school database on a database server is opened.

#include <QtCore/QString>
#include <QtCore/QStringList>

class QComboBox;
class QWidget;
class TQVProg;

namespace kx::db {
class FbConnection;
class FbQuery;
class FbTable;
} // namespace kx::db

// ---- database helpers

// "R" for a connection to a database server, else "L".
QString GetSessionKind(const kx::db::FbConnection &db);

// True when the database has a user table of that name, compared without regard to case.
bool DBISAMTableExists(const QString &tableName, kx::db::FbConnection &db);

// Runs an embedded SQL script statement by statement, each in its own transaction (DDL is
// committed before the next statement uses it); ";" inside quotes and comments do not split.
// resName is a resource path (":/sql/x.sql") or the name of a file below ":/sql/" with or
// without ".sql". Stops at the first failing statement and throws its kx::db::FbError; a
// missing resource throws FbError(UnknownObject). Not allowed inside an open transaction.
void ExecSQLResource(kx::db::FbConnection &db, const QString &resName);
// The same for a script text.
void ExecSQLScript(kx::db::FbConnection &db, const QString &script);

// The table/field pairs whose distinct values the program lists (program spellings).
// FillDistinctValues accepts only these; the names pasted into the statement come from here.
bool IsDistinctValuesColumn(const QString &table, const QString &field);

// Fills strings with the distinct values of table.field in the database's (German) order.
// NULL and '' both count as empty: an empty value is listed once, and only with keepEmpty.
// firstEntry goes on top unless it is "<kein Leerstring>" (any case) or already listed; an
// empty firstEntry thus gives an empty first line. A pair outside the list above throws
// kx::db::FbError(UnknownObject); database errors reach the caller. Returns true.
bool FillDistinctValues(kx::db::FbConnection &db, const QString &table, const QString &field,
                        QStringList &strings, const QString &firstEntry, bool keepEmpty);

// Copies one field of source's current row into the row being edited or inserted in dest
// (destFieldName empty: the same name). False, with dest unchanged, when a field is missing,
// dest is only browsing, or the value does not convert to the dest column's type. A memo (text
// blob) field receives the value as text; a date or date-time that is empty or the old zero
// date 30.12.1899 becomes NULL. Never throws.
bool CopyFieldValue(const kx::db::FbTable &source, kx::db::FbTable &dest, const QString &fieldName,
                    const QString &destFieldName = QString());
bool CopyFieldValue(const kx::db::FbQuery &source, kx::db::FbTable &dest, const QString &fieldName,
                    const QString &destFieldName = QString());

// Adds the box's typed text to its items when it is not empty and not yet listed.
void AddComboTextToItems(QComboBox *box);

// ---- SQLite files

// True when the SQLite file opens with the password (empty: as an unencrypted file) and a
// first read succeeds (SQLCipher reports a wrong key only at the first read).
bool SQLiteFileOpens(const QString &fileName, const QString &password = QString());

// The text GetSQLitePassword returns when the user cancelled.
inline QString SQLitePasswordCancelled()
{
    return QStringLiteral("***Cancel***");
}

// The password needed to open an SQLite file: "" when it opens without one (or does not
// exist: the caller's own open then reports that), else the answer of the password prompt
// "Dateikennwort" (not tested here), or "***Cancel***" when the user cancelled.
QString GetSQLitePassword(const QString &fileName);

// ---- server login data

struct TDBServerLogin
{
    QString SessionKind = QStringLiteral("R"); // "R" network database, "L" local
    QString Server = QStringLiteral("127.0.0.1");
    int Port = 12005;
    QString DBName;
    QString DBUser;
    QString DBPassword;
};

// The program-wide server login record.
extern TDBServerLogin DBServerLogin;

// The database role a workstation connects to a network school with: the network-share tool
// grants it to its server user, and it carries every right on the school's tables and its
// schema ("RDB$ADMIN" of the school database; nothing in the server's user list).
inline QString NetworkSchoolRole()
{
    return QStringLiteral("RDB$ADMIN");
}

// The name under which a database server knows a user: the typed name without blanks at its
// ends and each run of blanks inside as one "_" ("QVS Kornalis" -> "QVS_Kornalis"). Firebird's
// user management cannot create names with blanks; the network-share tool creates its user
// under this name, and the workstations log in with it, whatever the staff typed.
QString NetworkUserName(const QString &typedName);

// Defaults of the stored values.
inline constexpr int DefaultDBServerPort = 12005;
QString DefaultDBServer();

// The three keys of the enciphered values: values "LoginSchluessel1" to "LoginSchluessel3" of
// section "Sicherheit" in "kornalis.conf" beside the program; missing values take the
// program's standard keys. A "kornalis.conf" of the user that others may read is made readable
// by its owner only (0600).
QStringList DBServerLoginKeys(const TQVProg &env);

// Reads the stored login data (program ini file of a portable installation, else the user
// settings; section "DB") into login: kind "R", "DBServer" (default "127.0.0.1"), "DBServerPort"
// (default 12005), "DBName", "DBUser" and "DBPassword" deciphered; a value that cannot be
// deciphered reads as empty. An empty database name becomes defaultDBName, an empty user
// defaultUser. A file holding login values that others may read is made readable by its
// owner only (0600).
void LoadDBServerLogin(const TQVProg &env, TDBServerLogin &login, const QString &defaultDBName,
                       const QString &defaultUser);
// Writes login there; database name, user and password enciphered; the file is readable by
// its owner only (0600) afterwards. False on a write error.
bool SaveDBServerLogin(const TQVProg &env, const TDBServerLogin &login);

// The same on ProgEnv and DBServerLogin.
void LoadDBServerLogin(const QString &defaultDBName, const QString &defaultUser);
bool SaveDBServerLogin();
// Shows the server login dialog for DBServerLogin; true when confirmed with "Speichern"
// (the record then holds the typed values; the caller saves them).
bool EditDBServerLogin(QWidget *owner = nullptr);

// Enciphering of one stored value: the text, compressed, enciphered with AES-256-GCM under a
// key derived from keyText (PBKDF2-HMAC-SHA256 with a random salt), written as upper-case
// hexadecimal text. An empty text stays empty. Deciphering returns "" for anything that is not
// a value enciphered with that key (another key, damaged or foreign text).
QString CompressEncryptText(const QString &text, const QString &keyText);
QString DecryptDecompressText(const QString &hexText, const QString &keyText);

// The rules of the server login dialog.
class TQVDBServerLoginRules
{
public:
    // The database systems offered; only the first can be used.
    static QStringList EngineItems();
    // Whether the login fields are shown and "Speichern" is enabled for a choice.
    static bool EngineUsable(int index) { return index == 0; }
    // A port text as a port number; 12005 when it is not a whole number from 1 to 65535.
    static int PortFromText(const QString &text);
    // The record after "Speichern": kind "R" and the five fields.
    static TDBServerLogin Accept(const QString &server, const QString &portText, const QString &dbName,
                                 const QString &user, const QString &password);
};
