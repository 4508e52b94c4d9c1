/*
 * Holds the program-wide login record and reads and writes it. Database name, user and password
 * are each enciphered under their own key from DBServerLoginKeys; server and port are stored as
 * plain text. Each enciphered value is the hex text of a container: one version byte, a 16-byte
 * salt, a 12-byte nonce, the AES-256-GCM ciphertext of the qCompress output, and a 16-byte tag,
 * with the 29 header bytes authenticated as additional data. Load and save use the same place (the
 * program ini file of a portable installation, otherwise the user settings) and restrict that file
 * to its owner.
 */
#include "domain/serverlogin.h"

#include "base/inifile.h"
#include "base/qvfile.h"
#include "base/settingsfile.h"
#include "domain/qvprog.h"

#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtCore/QRegularExpression>
#include <QtCore/QSettings>

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

TDBServerLogin DBServerLogin;

// ---- server login data: enciphering

namespace {

// Stored as the first byte of every container; DecryptDecompressText rejects any other value.
constexpr unsigned char kContainerVersion = 1;
constexpr int kSaltSize = 16;
constexpr int kIvSize = 12;
constexpr int kTagSize = 16;
constexpr int kKdfIterations = 20000;
// 1 << 20 hex characters, which is 512 KiB of data. Longer text is rejected before fromHex
// allocates anything.
constexpr qsizetype kMaxHexSize = 1 << 20; // far above any login value

// PBKDF2-HMAC-SHA256 over the UTF-8 key text with the container's own salt yields the 32-byte
// AES-256 key. The same key text and salt always give the same key, which is how deciphering
// rebuilds it.
bool deriveKey(const QString &keyText, const unsigned char *salt, unsigned char *key)
{
    const QByteArray pw = keyText.toUtf8();
    return PKCS5_PBKDF2_HMAC(pw.constData(), int(pw.size()), salt, kSaltSize, kKdfIterations, EVP_sha256(),
                             32, key) == 1;
}

// Frees the OpenSSL context on every return path. ctx is null when allocation fails, so each use
// checks c.ctx first.
struct CipherCtx
{
    EVP_CIPHER_CTX *ctx = EVP_CIPHER_CTX_new();
    ~CipherCtx() { EVP_CIPHER_CTX_free(ctx); }
};

// Accepts only an even number of hex digits, so fromHex gets neither characters it would skip nor
// a dangling half byte.
bool isHexText(const QString &text)
{
    if (text.size() % 2 != 0)
        return false;
    for (const QChar ch : text) {
        const char16_t u = ch.unicode();
        if (!((u >= '0' && u <= '9') || (u >= 'A' && u <= 'F') || (u >= 'a' && u <= 'f')))
            return false;
    }
    return true;
}

} // namespace

QString CompressEncryptText(const QString &text, const QString &keyText)
{
    if (text.isEmpty())
        return QString();
    // Compression level 9. The qCompress output starts with a 4-byte length, which deciphering
    // checks for.
    const QByteArray plain = qCompress(text.toUtf8(), 9);

    QByteArray out(1 + kSaltSize + kIvSize, '\0');
    auto *head = reinterpret_cast<unsigned char *>(out.data());
    head[0] = kContainerVersion;
    unsigned char *salt = head + 1;
    unsigned char *iv = salt + kSaltSize;
    unsigned char key[32];
    // Salt and nonce lie next to each other in the header, so one RAND_bytes call fills both.
    // Every call draws a new salt and nonce, so the same text enciphers differently each time.
    if (RAND_bytes(salt, kSaltSize + kIvSize) != 1 || !deriveKey(keyText, salt, key))
        return QString();

    CipherCtx c;
    // GCM ciphertext is as long as its input, so this buffer holds the ciphertext followed by the
    // 16 tag bytes.
    QByteArray cipher(plain.size() + kTagSize, '\0');
    auto *ct = reinterpret_cast<unsigned char *>(cipher.data());
    int len = 0;
    int total = 0;
    bool ok = c.ctx && EVP_EncryptInit_ex(c.ctx, EVP_aes_256_gcm(), nullptr, nullptr, nullptr) == 1 &&
              EVP_CIPHER_CTX_ctrl(c.ctx, EVP_CTRL_GCM_SET_IVLEN, kIvSize, nullptr) == 1 &&
              EVP_EncryptInit_ex(c.ctx, nullptr, nullptr, key, iv) == 1 &&
              // the header (version, salt, nonce) is authenticated as well
              EVP_EncryptUpdate(c.ctx, nullptr, &len, head, int(out.size())) == 1 &&
              EVP_EncryptUpdate(c.ctx, ct, &len, reinterpret_cast<const unsigned char *>(plain.constData()),
                                int(plain.size())) == 1;
    // total adds up the bytes written by the update call and the final call; the tag is then
    // written right after them.
    total = len;
    ok = ok && EVP_EncryptFinal_ex(c.ctx, ct + total, &len) == 1;
    total += len;
    ok = ok && EVP_CIPHER_CTX_ctrl(c.ctx, EVP_CTRL_GCM_GET_TAG, kTagSize, ct + total) == 1;
    OPENSSL_cleanse(key, sizeof key);
    if (!ok)
        return QString();
    // Example: 20 compressed bytes give 29 header bytes + 20 + 16 tag bytes = 65 bytes, which
    // become 130 upper-case hex characters.
    cipher.truncate(total + kTagSize);
    out += cipher;
    return QString::fromLatin1(out.toHex().toUpper());
}

QString DecryptDecompressText(const QString &hexText, const QString &keyText)
{
    // Empty, oversized or non-hex input, including a value typed by hand into the file, reads as
    // empty.
    if (hexText.isEmpty() || hexText.size() > kMaxHexSize || !isHexText(hexText))
        return QString();
    const QByteArray data = QByteArray::fromHex(hexText.toLatin1());
    const qsizetype headSize = 1 + kSaltSize + kIvSize;
    // At least one ciphertext byte is needed beyond the 29-byte header and the 16-byte tag, so
    // data of 45 bytes or fewer are rejected.
    if (data.size() <= headSize + kTagSize || uchar(data.at(0)) != kContainerVersion)
        return QString();
    const auto *head = reinterpret_cast<const unsigned char *>(data.constData());
    const unsigned char *salt = head + 1;
    const unsigned char *iv = salt + kSaltSize;
    const unsigned char *ct = head + headSize;
    const int ctSize = int(data.size() - headSize - kTagSize);
    // The tag is the last 16 bytes; ctSize counts the bytes between the header and the tag.
    QByteArray tag = data.right(kTagSize);

    unsigned char key[32];
    if (!deriveKey(keyText, salt, key))
        return QString();
    CipherCtx c;
    QByteArray plain(ctSize, '\0');
    auto *pt = reinterpret_cast<unsigned char *>(plain.data());
    int len = 0;
    // The header is fed as additional data exactly as when enciphering, so a changed version, salt
    // or nonce byte also fails the tag check.
    bool ok = c.ctx && EVP_DecryptInit_ex(c.ctx, EVP_aes_256_gcm(), nullptr, nullptr, nullptr) == 1 &&
              EVP_CIPHER_CTX_ctrl(c.ctx, EVP_CTRL_GCM_SET_IVLEN, kIvSize, nullptr) == 1 &&
              EVP_DecryptInit_ex(c.ctx, nullptr, nullptr, key, iv) == 1 &&
              EVP_DecryptUpdate(c.ctx, nullptr, &len, head, int(headSize)) == 1 &&
              EVP_DecryptUpdate(c.ctx, pt, &len, ct, ctSize) == 1;
    int total = len;
    // The expected tag has to be set before the final call that checks it.
    ok = ok && EVP_CIPHER_CTX_ctrl(c.ctx, EVP_CTRL_GCM_SET_TAG, kTagSize, tag.data()) == 1;
    // the tag check: a wrong key or a changed byte fails here
    ok = ok && EVP_DecryptFinal_ex(c.ctx, pt + total, &len) == 1;
    OPENSSL_cleanse(key, sizeof key);
    if (!ok)
        return QString();
    plain.truncate(total + len);
    // qCompress output: 4-byte length, then zlib data
    if (plain.size() < 4)
        return QString();
    const QByteArray utf8 = qUncompress(plain);
    return QString::fromUtf8(utf8);
}

// ---- server login data: storage

namespace {

const QString kSectionDB = QStringLiteral("DB");
const QString kKeyServer = QStringLiteral("DBServer");
const QString kKeyPort = QStringLiteral("DBServerPort");
const QString kKeyName = QStringLiteral("DBName");
const QString kKeyUser = QStringLiteral("DBUser");
const QString kKeyPassword = QStringLiteral("DBPassword");

// The program's standard keys of the three enciphered values.
const char *const kStandardLoginKeys[3] = {"Kq7#mZ", "Tp2!xVe", "Jw9$rLo"};

// Any whole number is kept as stored, with no range check; an empty or non-numeric value gives
// 12005.
int portFromStored(const QString &text)
{
    bool ok = false;
    const int port = text.trimmed().toInt(&ok);
    return ok ? port : DefaultDBServerPort;
}

} // namespace

QString DefaultDBServer()
{
    return QStringLiteral("127.0.0.1");
}

QString NetworkUserName(const QString &typedName)
{
    static const QRegularExpression blanks(QStringLiteral("\\s+"));
    // Example: "  Staff  Room  PC " gives "Staff_Room_PC".
    return typedName.trimmed().replace(blanks, QStringLiteral("_"));
}

QStringList DBServerLoginKeys(const TQVProg &env)
{
    const QString file = env.ProgDir() + QStringLiteral("kornalis.conf");
    // The file is restricted on every call, before it is read.
    RestrictToOwner(file); // the keys are for their owner's eyes only
    const TIniFile conf(file);
    QStringList keys;
    // Index 0 keys the database name, 1 the user and 2 the password, in both load and save. Each
    // missing value falls back to its standard key.
    for (int i = 0; i < 3; ++i) {
        keys << conf.ReadString(QStringLiteral("Sicherheit"), QStringLiteral("LoginSchluessel%1").arg(i + 1),
                                QString::fromLatin1(kStandardLoginKeys[i]));
    }
    return keys;
}

void LoadDBServerLogin(const TQVProg &env, TDBServerLogin &login, const QString &defaultDBName,
                       const QString &defaultUser)
{
    QString server, port, name, user, password, file;
    // A portable installation keeps the login in the program's ini file, otherwise it is kept in
    // the user settings. SaveDBServerLogin writes to the same place.
    if (env.PPortableVersion) {
        file = env.ProgIniFile();
        const TIniFile ini(file);
        server = ini.ReadString(kSectionDB, kKeyServer, DefaultDBServer());
        port = ini.ReadString(kSectionDB, kKeyPort);
        name = ini.ReadString(kSectionDB, kKeyName);
        user = ini.ReadString(kSectionDB, kKeyUser);
        password = ini.ReadString(kSectionDB, kKeyPassword);
    } else {
        const auto s = env.UserSettings();
        file = s->fileName();
        s->beginGroup(kSectionDB);
        server = s->value(kKeyServer, DefaultDBServer()).toString();
        port = s->value(kKeyPort).toString();
        name = s->value(kKeyName).toString();
        user = s->value(kKeyUser).toString();
        password = s->value(kKeyPassword).toString();
        s->endGroup();
    }
    // a file an older program left readable for everyone is closed now
    if (!name.isEmpty() || !user.isEmpty() || !password.isEmpty())
        RestrictToOwner(file);
    const QStringList keys = DBServerLoginKeys(env);
    // The kind is always set to "R" here, whatever the record held before.
    login.SessionKind = QStringLiteral("R");
    login.Server = server;
    login.Port = portFromStored(port);
    // A value that fails to decipher (another key, damaged text) comes back empty. Name and user
    // then take the defaults given by the caller; the password stays empty.
    login.DBName = DecryptDecompressText(name, keys.at(0));
    login.DBUser = DecryptDecompressText(user, keys.at(1));
    login.DBPassword = DecryptDecompressText(password, keys.at(2));
    if (login.DBName.isEmpty())
        login.DBName = defaultDBName;
    if (login.DBUser.isEmpty())
        login.DBUser = defaultUser;
}

bool SaveDBServerLogin(const TQVProg &env, const TDBServerLogin &login)
{
    const QStringList keys = DBServerLoginKeys(env);
    // An empty field enciphers to empty and is stored empty. A failed enciphering also returns
    // empty, and the check below tells the two apart by whether the field itself is empty.
    const QString name = CompressEncryptText(login.DBName, keys.at(0));
    const QString user = CompressEncryptText(login.DBUser, keys.at(1));
    const QString password = CompressEncryptText(login.DBPassword, keys.at(2));
    // a value that could not be enciphered is never written in clear
    if ((name.isEmpty() && !login.DBName.isEmpty()) || (user.isEmpty() && !login.DBUser.isEmpty()) ||
        (password.isEmpty() && !login.DBPassword.isEmpty()))
        return false;

    // The file that holds the login is readable by its owner only (later writes keep that).
    if (env.PPortableVersion) {
        const QString file = env.ProgIniFile();
        // Creates the ini file's folder when needed, so the writes can succeed.
        QDir().mkpath(QFileInfo(file).absolutePath());
        TIniFile ini(file);
        // The && chain stops at the first failing write and returns false; the file is restricted
        // only after every write has succeeded. The port is written here as an integer and in the
        // user settings as text, and portFromStored reads either form as text.
        return ini.WriteString(kSectionDB, kKeyServer, login.Server) &&
               ini.WriteInteger(kSectionDB, kKeyPort, login.Port) &&
               ini.WriteString(kSectionDB, kKeyName, name) && ini.WriteString(kSectionDB, kKeyUser, user) &&
               ini.WriteString(kSectionDB, kKeyPassword, password) && RestrictToOwner(file);
    }
    // Writes go through TQVSettingsFile on the file the user settings use. The result of commit()
    // together with the restriction of the file decides the return value.
    const auto s = std::make_unique<TQVSettingsFile>(env.UserSettings()->fileName());
    s->setOwnerOnly(true);
    s->beginGroup(kSectionDB);
    s->setValue(kKeyServer, login.Server);
    s->setValue(kKeyPort, QString::number(login.Port));
    s->setValue(kKeyName, name);
    s->setValue(kKeyUser, user);
    s->setValue(kKeyPassword, password);
    s->endGroup();
    const QString file = env.UserSettings()->fileName();
    return s->commit() && RestrictToOwner(file);
}

void LoadDBServerLogin(const QString &defaultDBName, const QString &defaultUser)
{
    // Without ProgEnv nothing is read and DBServerLogin keeps its values; in the same case the
    // save wrapper returns false.
    if (ProgEnv)
        LoadDBServerLogin(*ProgEnv, DBServerLogin, defaultDBName, defaultUser);
}

bool SaveDBServerLogin()
{
    return ProgEnv && SaveDBServerLogin(*ProgEnv, DBServerLogin);
}


// ---- server login dialog rules

QStringList TQVDBServerLoginRules::EngineItems()
{
    return {QStringLiteral("QVS Datenbankserver DBI"), QStringLiteral("Firebird"), QStringLiteral("MySQL"),
            QStringLiteral("PostgreSQL")};
}

int TQVDBServerLoginRules::PortFromText(const QString &text)
{
    bool ok = false;
    const int port = text.trimmed().toInt(&ok);
    // Examples: " 3050 " gives 3050, while "0", "70000" or "abc" give 12005.
    return ok && port >= 1 && port <= 65535 ? port : DefaultDBServerPort;
}

TDBServerLogin TQVDBServerLoginRules::Accept(const QString &server, const QString &portText,
                                             const QString &dbName, const QString &user,
                                             const QString &password)
{
    TDBServerLogin login;
    // Only the port text is checked; every other field is kept exactly as typed.
    login.SessionKind = QStringLiteral("R");
    login.Server = server;
    login.Port = PortFromText(portText);
    login.DBName = dbName;
    login.DBUser = user;
    login.DBPassword = password;
    return login;
}
