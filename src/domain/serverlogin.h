#pragma once
// The server login data with which a school database on a database server is opened: the
// program-wide record, where it is stored (enciphered) and the rules of its dialog
// (ui/fQVDBServerLoginDaten.h).

#include <QtCore/QString>
#include <QtCore/QStringList>

class TQVProg;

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

// The database role a workstation connects to a network school with: a plain role of the school
// that the network-share tool grants to its server user, carrying every right on the school's
// data and objects (its tables, views, procedures, generators, exceptions) and nothing beyond:
// no administrator right, so no backup, restore, shutdown or change of the database or of any
// login (sharetool/deskrights.h).
inline QString NetworkSchoolRole()
{
    return QStringLiteral("KORNALIS_ARBEITSPLATZ");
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
