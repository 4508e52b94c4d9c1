/*
 * Gathers the small database helpers the dialogs share, the SQLite password probe, and the storage
 * of the server login data. ExecSQLResource turns a resource name into a path and hands the script
 * text to ExecSQLScript. FillDistinctValues builds its statement only from the fixed column list.
 * CopyFieldValue converts a source value to the destination column's type through convertFor.
 * Login values pass through CompressEncryptText when saved and DecryptDecompressText when loaded,
 * each under one of the three keys that DBServerLoginKeys reads. The global DBServerLogin record
 * is the state that the parameterless load, save and edit calls share.
 */
#include "core/qvdb.h"

#include "core/db/fbconnection.h"
#include "core/db/fberror.h"
#include "core/db/fbquery.h"
#include "core/db/fbtable.h"
#include "core/db/sqltext.h"
#include "core/fQVDBServerLoginDaten.h"
#include "core/fQVPasswordGetSQLite.h"
#include "core/inifile.h"
#include "core/qvfile.h"
#include "core/qvprog.h"
#include "core/taskdialog.h"
#include "resources/resources.h"

#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtCore/QSettings>
#include <QtWidgets/QComboBox>

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#define SQLITE_HAS_CODEC 1
#include <sqlite3.h>

using kx::db::FbConnection;
using kx::db::FbError;
using kx::db::FbErrorKind;
using kx::db::FbQuery;

// The program-wide record that the parameterless LoadDBServerLogin, SaveDBServerLogin and
// EditDBServerLogin read and write.
TDBServerLogin DBServerLogin;

// ---- database helpers

QString GetSessionKind(const FbConnection &db)
{
    return db.isRemote() ? QStringLiteral("R") : QStringLiteral("L");
}

bool DBISAMTableExists(const QString &tableName, FbConnection &db)
{
    return db.tableExists(tableName);
}

void ExecSQLScript(FbConnection &db, const QString &script)
{
    db.executeScript(script);
}

void ExecSQLResource(FbConnection &db, const QString &resName)
{
    // A name that starts with ':' or contains '/' is taken as a path. Otherwise "x" is tried as
    // ":/sql/x" and then ":/sql/x.sql", while "x.sql" (suffix in any case) is tried only as
    // ":/sql/x.sql".
    QStringList candidates;
    if (resName.startsWith(u':') || resName.contains(u'/')) {
        candidates << resName;
    } else {
        candidates << QStringLiteral(":/sql/") + resName;
        if (!resName.endsWith(QLatin1String(".sql"), Qt::CaseInsensitive))
            candidates << QStringLiteral(":/sql/") + resName + QStringLiteral(".sql");
    }
    // The first candidate that exists wins; its bytes run as UTF-8 script text, and the function
    // returns.
    for (const QString &path : std::as_const(candidates)) {
        if (ResourceExists(path)) {
            ExecSQLScript(db, QString::fromUtf8(ReadResource(path)));
            return;
        }
    }
    // Reached only when none of the candidates exists.
    throw FbError(FbErrorKind::UnknownObject, QStringLiteral("SQL-Skript nicht gefunden: ") + resName);
}

namespace {

// One entry of the fixed list, holding table and field names as static Latin-1 literals.
struct DistinctColumn
{
    const char *table;
    const char *field;
};

// Every table/field pair whose distinct values a list of the program shows.
constexpr DistinctColumn kDistinctColumns[] = {
    {"Benutzer", "Klasse"},
    {"Benutzer", "Schulform"},
    {"Benutzer", "Stufe"},
    {"Benutzer", "Lerngruppe"},
    {"Benutzer", "Fremdsprachen"},
    {"Benutzer", "Religion"},
    {"Benutzer", "Religionsunterricht"},
    {"Benutzer", "Lernmittelpaket"},
    {"Benutzer", "LMA_Zahlbetrag"},
    {"Titel", "ID"},
    {"Titel", "Schulform"},
    {"Titel", "Jahrgang_Von"},
    {"Titel", "Beschaffungsart"},
    {"Titel", "VerlagID"},
    {"Titel", "Fachbereich"},
    {"Titel", "HauptstandortID"},
    {"Titel", "Reihe"},
    {"Titel", "Medienart"},
    {"Titel", "Sprache"},
    {"Bestand", "Status"},
    {"Bestand", "ANZ_Ausleihen"},
    {"Bestand", "StandortID"},
    {"Konto", "Konto"},
    {"Konto", "Kategorie"},
};

// A linear search that compares both names without regard to case. It returns a pointer into the
// static array, valid for the whole run, or nullptr.
const DistinctColumn *findDistinctColumn(const QString &table, const QString &field)
{
    for (const DistinctColumn &c : kDistinctColumns) {
        if (table.compare(QLatin1String(c.table), Qt::CaseInsensitive) == 0 &&
            field.compare(QLatin1String(c.field), Qt::CaseInsensitive) == 0)
            return &c;
    }
    return nullptr;
}

} // namespace

bool IsDistinctValuesColumn(const QString &table, const QString &field)
{
    return findDistinctColumn(table, field) != nullptr;
}

bool FillDistinctValues(FbConnection &db, const QString &table, const QString &field, QStringList &strings,
                        const QString &firstEntry, bool keepEmpty)
{
    strings.clear();
    const DistinctColumn *col = findDistinctColumn(table, field);
    if (!col)
        throw FbError(FbErrorKind::UnknownObject,
                      QStringLiteral("Keine Werteliste für %1.%2").arg(table, field));
    // The names pasted into the statement are those of the list above, never the caller's.
    const QString t = QString::fromLatin1(col->table).toUpper();
    const QString f = QString::fromLatin1(col->field).toUpper();
    // %1 is the table and %2 the field, both upper-cased, so Benutzer.Klasse gives SELECT KLASSE
    // FROM BENUTZER GROUP BY KLASSE ORDER BY KLASSE. The database thus returns each value once,
    // already sorted.
    FbQuery q(db, QStringLiteral("SELECT %2 FROM %1 GROUP BY %2 ORDER BY %2").arg(t, f));
    q.open();
    for (; !q.eof(); q.next()) {
        const QString value = q.field(0).asString(); // NULL reads as ""
        // NULL and '' both arrive as "", so contains() keeps the empty value to a single entry
        // when keepEmpty is set; without keepEmpty it is dropped.
        if ((!value.isEmpty() || keepEmpty) && !strings.contains(value))
            strings.append(value);
    }
    q.close();
    // Example: with values A and B, firstEntry "" gives "", A, B; firstEntry "A" leaves A, B
    // unchanged because A is already listed.
    if (firstEntry.compare(QLatin1String("<kein Leerstring>"), Qt::CaseInsensitive) != 0 &&
        !strings.contains(firstEntry))
        strings.prepend(firstEntry);
    return true;
}

namespace {

using kx::db::FbDecimal;
using kx::db::FbType;
using kx::db::FbValue;

// Covers only the integer meta types; toWhole handles bools, doubles, decimals and strings
// separately.
bool isIntegral(const QVariant &v)
{
    switch (v.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
        return true;
    default:
        return false;
    }
}

// Returns a whole number or nullopt. Integers pass through, a bool gives 1 or 0, and a decimal
// goes through unitsAt(0). A double counts only without a fraction and below 9.0e15 in magnitude,
// so 3.0 gives 3 and 3.5 nullopt. A string counts only when its trimmed text parses fully, so " 42
// " gives 42 and "4.2" nullopt.
std::optional<qint64> toWhole(const QVariant &v)
{
    if (isIntegral(v))
        return v.toLongLong();
    if (v.typeId() == QMetaType::Bool)
        return v.toBool() ? 1 : 0;
    if (v.typeId() == qMetaTypeId<FbDecimal>())
        return v.value<FbDecimal>().unitsAt(0);
    if (v.typeId() == QMetaType::Double) {
        const double d = v.toDouble();
        if (d == std::trunc(d) && std::fabs(d) < 9.0e15)
            return qint64(d);
        return std::nullopt;
    }
    if (v.typeId() == QMetaType::QString) {
        bool ok = false;
        const qint64 n = v.toString().trimmed().toLongLong(&ok);
        return ok ? std::optional<qint64>(n) : std::nullopt;
    }
    return std::nullopt;
}

// A string is tried first as an ISO date-time with milliseconds, then as an ISO date at midnight.
// Other types and unparsable text give an invalid QDateTime, which convertFor turns into nullopt.
QDateTime toDateTime(const QVariant &v)
{
    if (v.typeId() == QMetaType::QDateTime)
        return v.toDateTime();
    if (v.typeId() == QMetaType::QDate)
        return QDateTime(v.toDate(), QTime(0, 0));
    if (v.typeId() == QMetaType::QString) {
        const QString t = v.toString().trimmed();
        QDateTime dt = QDateTime::fromString(t, Qt::ISODateWithMs);
        if (!dt.isValid())
            dt = QDateTime(QDate::fromString(t, Qt::ISODate), QTime(0, 0));
        return dt;
    }
    return QDateTime();
}

// The value converted for a column of that type; nullopt when it does not convert.
std::optional<QVariant> convertFor(const QVariant &v, FbType type)
{
    // This test comes before the type switch, so NULL converts for every column type. The
    // resulting null QVariant makes copyFieldValue clear the column.
    if (!v.isValid() || v.isNull())
        return QVariant();
    switch (type) {
    case FbType::Text:
    case FbType::TextBlob:
        return QVariant(FbValue(v).asString());
    case FbType::SmallInt:
    case FbType::Integer:
    case FbType::BigInt: {
        const auto n = toWhole(v);
        if (!n)
            return std::nullopt;
        // SmallInt and Integer columns get an int, BigInt columns a qlonglong.
        return type == FbType::BigInt ? QVariant(qlonglong(*n)) : QVariant(int(*n));
    }
    case FbType::Decimal: {
        if (v.typeId() == qMetaTypeId<FbDecimal>())
            return v;
        // A whole non-string value becomes a decimal with scale 0, so a double 3.0 gives
        // FbDecimal(3, 0), while 3.5 falls through to nullopt. Strings skip this step and go to
        // FbDecimal::fromString, which also reads fractions.
        if (const auto n = toWhole(v); n && v.typeId() != QMetaType::QString)
            return QVariant::fromValue(FbDecimal(*n, 0));
        if (v.typeId() == QMetaType::QString) {
            if (const auto d = FbDecimal::fromString(v.toString().trimmed()))
                return QVariant::fromValue(*d);
        }
        return std::nullopt; // no floating point into exact numbers
    }
    case FbType::Double: {
        bool ok = false;
        // A decimal converts directly; every other type goes through its text form, so int 5 gives
        // 5.0, while "abc" or a bool's text gives nullopt.
        const double d = v.typeId() == qMetaTypeId<FbDecimal>() ? v.value<FbDecimal>().toDouble()
                                                                : v.toString().trimmed().toDouble(&ok);
        if (v.typeId() != qMetaTypeId<FbDecimal>() && !ok)
            return std::nullopt;
        return QVariant(d);
    }
    case FbType::Boolean:
        if (v.typeId() == QMetaType::Bool)
            return v;
        // Any whole number maps to true when nonzero, so the string "2" gives true and "0" false.
        // After that, only the words true and false, in any case, are accepted.
        if (const auto n = toWhole(v))
            return QVariant(*n != 0);
        if (v.typeId() == QMetaType::QString) {
            const QString t = v.toString().trimmed();
            if (t.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0)
                return QVariant(true);
            if (t.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0)
                return QVariant(false);
        }
        return std::nullopt;
    case FbType::Date:
    case FbType::Timestamp: {
        // Both date types share the parsing; a Date column keeps only the date part.
        const QDateTime dt = toDateTime(v);
        if (!dt.isValid())
            return std::nullopt;
        // the old zero date counts as no date
        if (dt.date() == QDate(1899, 12, 30) && dt.time() == QTime(0, 0))
            return QVariant();
        return type == FbType::Date ? QVariant(dt.date()) : QVariant(dt);
    }
    case FbType::Time: {
        if (v.typeId() == QMetaType::QTime)
            return v;
        if (v.typeId() == QMetaType::QDateTime)
            return QVariant(v.toDateTime().time());
        // Other types go through their text, parsed as an ISO time such as "08:30:00"; text that
        // does not parse gives nullopt.
        const QTime t = QTime::fromString(v.toString().trimmed(), Qt::ISODateWithMs);
        return t.isValid() ? std::optional<QVariant>(QVariant(t)) : std::nullopt;
    }
    case FbType::Bytes:
    case FbType::BinaryBlob:
        // Byte arrays pass unchanged; anything else is stored as the UTF-8 bytes of its text form.
        return QVariant(v.typeId() == QMetaType::QByteArray ? v.toByteArray()
                                                            : FbValue(v).asString().toUtf8());
    default:
        return std::nullopt;
    }
}

// The shared body of both CopyFieldValue overloads; Source must offer hasField and
// field(name).variant(). The try block turns any exception from the table calls into false.
template <typename Source>
bool copyFieldValue(const Source &source, kx::db::FbTable &dest, const QString &fieldName,
                    const QString &destFieldName)
{
    try {
        const QString destName = destFieldName.isEmpty() ? fieldName : destFieldName;
        // Checked before any write, so dest stays untouched when this returns false.
        if (!source.hasField(fieldName) || !dest.isEditing())
            return false;
        const int col = dest.fieldIndex(destName);
        if (col < 0 || col >= dest.columns().size()) // calculated fields cannot be set
            return false;
        const std::optional<QVariant> value =
            convertFor(source.field(fieldName).variant(), dest.columns().at(col).type);
        if (!value)
            return false;
        // A null result (a NULL source or the zero date) clears the column instead of writing an
        // empty value.
        if (value->isNull())
            dest.clearValue(destName);
        else
            dest.setValue(destName, *value);
        return true;
    } catch (...) {
        return false;
    }
}

} // namespace

bool CopyFieldValue(const kx::db::FbTable &source, kx::db::FbTable &dest, const QString &fieldName,
                    const QString &destFieldName)
{
    return copyFieldValue(source, dest, fieldName, destFieldName);
}

bool CopyFieldValue(const FbQuery &source, kx::db::FbTable &dest, const QString &fieldName,
                    const QString &destFieldName)
{
    return copyFieldValue(source, dest, fieldName, destFieldName);
}

// A null box is ignored. The lookup is exact and case-sensitive, so "abc" is added beside an
// existing "ABC".
void AddComboTextToItems(QComboBox *box)
{
    if (!box)
        return;
    const QString text = box->currentText();
    if (!text.isEmpty() && box->findText(text, Qt::MatchExactly | Qt::MatchCaseSensitive) < 0)
        box->addItem(text);
}

// ---- SQLite files

bool SQLiteFileOpens(const QString &fileName, const QString &password)
{
    sqlite3 *db = nullptr;
    const QByteArray path = QFile::encodeName(fileName);
    // Opened read-only, so the probe neither creates nor alters the file. SQLITE_HAS_CODEC,
    // defined above the include, makes sqlite3_key available.
    bool ok = sqlite3_open_v2(path.constData(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK;
    if (ok && !password.isEmpty()) {
        const QByteArray key = password.toUtf8();
        ok = sqlite3_key(db, key.constData(), int(key.size())) == SQLITE_OK;
    }
    // The key is checked only when the first page is read.
    if (ok)
        ok = sqlite3_exec(db, "SELECT count(*) FROM sqlite_master", nullptr, nullptr, nullptr) == SQLITE_OK;
    // Runs on every path, including a failed open, where sqlite3_open_v2 may still have set a
    // handle.
    sqlite3_close_v2(db);
    return ok;
}

QString GetSQLitePassword(const QString &fileName)
{
    // A path that is not a file, or a file that opens without a key, gives "". Only a file that
    // fails the plain probe reaches the prompt.
    if (!QFileInfo(fileName).isFile() || SQLiteFileOpens(fileName))
        return QString();
    TfrmQVPasswordGetSQLite prompt(DialogOwnerWindow(nullptr));
    return prompt.execute(fileName);
}

// ---- server login data: enciphering

namespace {

// Layout of a stored value: one version byte, 16 salt bytes, 12 nonce bytes, the ciphertext, then
// the 16-byte GCM tag, all written as hex.
constexpr unsigned char kContainerVersion = 1;
constexpr int kSaltSize = 16;
constexpr int kIvSize = 12;
constexpr int kTagSize = 16;
constexpr int kKdfIterations = 20000;
constexpr qsizetype kMaxHexSize = 1 << 20; // far above any login value

// Derives the 32-byte AES-256 key from keyText and the 16-byte salt with PBKDF2-HMAC-SHA256 over
// 20000 iterations; returns false when OpenSSL fails.
bool deriveKey(const QString &keyText, const unsigned char *salt, unsigned char *key)
{
    const QByteArray pw = keyText.toUtf8();
    return PKCS5_PBKDF2_HMAC(pw.constData(), int(pw.size()), salt, kSaltSize, kKdfIterations, EVP_sha256(),
                             32, key) == 1;
}

// Owns one OpenSSL cipher context and frees it on every return path. ctx is null when allocation
// failed, and both callers test for that.
struct CipherCtx
{
    EVP_CIPHER_CTX *ctx = EVP_CIPHER_CTX_new();
    ~CipherCtx() { EVP_CIPHER_CTX_free(ctx); }
};

// Rejects odd lengths and any non-hex character before QByteArray::fromHex, which does not report
// invalid characters.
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
    // Compression at level 9 comes before enciphering; qCompress prepends the 4-byte length that
    // qUncompress needs later.
    const QByteArray plain = qCompress(text.toUtf8(), 9);

    QByteArray out(1 + kSaltSize + kIvSize, '\0');
    auto *head = reinterpret_cast<unsigned char *>(out.data());
    head[0] = kContainerVersion;
    unsigned char *salt = head + 1;
    unsigned char *iv = salt + kSaltSize;
    unsigned char key[32];
    // One RAND_bytes call fills salt and nonce together because they sit next to each other in the
    // header. The fresh salt means two equal texts encipher differently.
    if (RAND_bytes(salt, kSaltSize + kIvSize) != 1 || !deriveKey(keyText, salt, key))
        return QString();

    CipherCtx c;
    // GCM adds no padding, so room for plain.size() bytes of ciphertext plus the tag is enough.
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
    total = len;
    ok = ok && EVP_EncryptFinal_ex(c.ctx, ct + total, &len) == 1;
    total += len;
    ok = ok && EVP_CIPHER_CTX_ctrl(c.ctx, EVP_CTRL_GCM_GET_TAG, kTagSize, ct + total) == 1;
    // The derived key is wiped whether or not enciphering succeeded.
    OPENSSL_cleanse(key, sizeof key);
    if (!ok)
        return QString();
    cipher.truncate(total + kTagSize);
    out += cipher;
    // Size example: 10 compressed bytes give 1+16+12+10+16 = 55 bytes, which is 110 hex
    // characters.
    return QString::fromLatin1(out.toHex().toUpper());
}

QString DecryptDecompressText(const QString &hexText, const QString &keyText)
{
    // Empty, oversized (over 1048576 characters) or non-hex input gives "" before any allocation
    // or key derivation.
    if (hexText.isEmpty() || hexText.size() > kMaxHexSize || !isHexText(hexText))
        return QString();
    const QByteArray data = QByteArray::fromHex(hexText.toLatin1());
    const qsizetype headSize = 1 + kSaltSize + kIvSize;
    // At least one ciphertext byte must follow the 29-byte header and come before the 16-byte tag.
    // Data of 45 bytes or fewer is therefore rejected, as is any other version byte.
    if (data.size() <= headSize + kTagSize || uchar(data.at(0)) != kContainerVersion)
        return QString();
    const auto *head = reinterpret_cast<const unsigned char *>(data.constData());
    const unsigned char *salt = head + 1;
    const unsigned char *iv = salt + kSaltSize;
    const unsigned char *ct = head + headSize;
    const int ctSize = int(data.size() - headSize - kTagSize);
    // Copied into its own array because EVP_CIPHER_CTX_ctrl takes a writable pointer.
    QByteArray tag = data.right(kTagSize);

    unsigned char key[32];
    if (!deriveKey(keyText, salt, key))
        return QString();
    CipherCtx c;
    QByteArray plain(ctSize, '\0');
    auto *pt = reinterpret_cast<unsigned char *>(plain.data());
    int len = 0;
    bool ok = c.ctx && EVP_DecryptInit_ex(c.ctx, EVP_aes_256_gcm(), nullptr, nullptr, nullptr) == 1 &&
              EVP_CIPHER_CTX_ctrl(c.ctx, EVP_CTRL_GCM_SET_IVLEN, kIvSize, nullptr) == 1 &&
              EVP_DecryptInit_ex(c.ctx, nullptr, nullptr, key, iv) == 1 &&
              EVP_DecryptUpdate(c.ctx, nullptr, &len, head, int(headSize)) == 1 &&
              EVP_DecryptUpdate(c.ctx, pt, &len, ct, ctSize) == 1;
    int total = len;
    ok = ok && EVP_CIPHER_CTX_ctrl(c.ctx, EVP_CTRL_GCM_SET_TAG, kTagSize, tag.data()) == 1;
    // the tag check: a wrong key or a changed byte fails here
    ok = ok && EVP_DecryptFinal_ex(c.ctx, pt + total, &len) == 1;
    OPENSSL_cleanse(key, sizeof key);
    if (!ok)
        return QString();
    // total + len is the plaintext length; in GCM it equals ctSize.
    plain.truncate(total + len);
    // qCompress output: 4-byte length, then zlib data
    if (plain.size() < 4)
        return QString();
    // qUncompress returns an empty array for damaged data, so the result is "" then as well.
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

// A stored port that is not a number, including an empty one, becomes 12005. There is no range
// check here, unlike PortFromText.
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
    return typedName.trimmed().replace(blanks, QStringLiteral("_"));
}

QStringList DBServerLoginKeys(const TQVProg &env)
{
    // The path is ProgDir() followed directly by the file name, so ProgDir() has to end with a
    // separator.
    const QString file = env.ProgDir() + QStringLiteral("kornalis.conf");
    RestrictToOwner(file); // the keys are for their owner's eyes only
    const TIniFile conf(file);
    QStringList keys;
    // Each missing entry falls back on its own. A file that sets only LoginSchluessel2 therefore
    // mixes one own key with two standard keys.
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
    // A portable installation keeps the values in the program's ini file; otherwise the
    // environment's user settings hold them, read inside group DB.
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
    // The key order is fixed and matches SaveDBServerLogin: key 1 for the name, key 2 for the
    // user, key 3 for the password.
    const QStringList keys = DBServerLoginKeys(env);
    login.SessionKind = QStringLiteral("R");
    login.Server = server;
    login.Port = portFromStored(port);
    login.DBName = DecryptDecompressText(name, keys.at(0));
    login.DBUser = DecryptDecompressText(user, keys.at(1));
    login.DBPassword = DecryptDecompressText(password, keys.at(2));
    // A value that fails to decipher reads as "", so a damaged or foreign name also falls back to
    // the default here.
    if (login.DBName.isEmpty())
        login.DBName = defaultDBName;
    if (login.DBUser.isEmpty())
        login.DBUser = defaultUser;
}

bool SaveDBServerLogin(const TQVProg &env, const TDBServerLogin &login)
{
    const QStringList keys = DBServerLoginKeys(env);
    const QString name = CompressEncryptText(login.DBName, keys.at(0));
    const QString user = CompressEncryptText(login.DBUser, keys.at(1));
    const QString password = CompressEncryptText(login.DBPassword, keys.at(2));
    // a value that could not be enciphered is never written in clear
    if ((name.isEmpty() && !login.DBName.isEmpty()) || (user.isEmpty() && !login.DBUser.isEmpty()) ||
        (password.isEmpty() && !login.DBPassword.isEmpty()))
        return false;

    // The file that holds the login is readable by its owner only (later writes keep that).
    if (env.PPortableVersion) {
        // The ini file's folder is created first, so a new portable installation can write the
        // file.
        const QString file = env.ProgIniFile();
        QDir().mkpath(QFileInfo(file).absolutePath());
        TIniFile ini(file);
        // Stops at the first failed write. RestrictToOwner runs last, once the file exists.
        return ini.WriteString(kSectionDB, kKeyServer, login.Server) &&
               ini.WriteInteger(kSectionDB, kKeyPort, login.Port) &&
               ini.WriteString(kSectionDB, kKeyName, name) && ini.WriteString(kSectionDB, kKeyUser, user) &&
               ini.WriteString(kSectionDB, kKeyPassword, password) && RestrictToOwner(file);
    }
    const auto s = env.UserSettings();
    s->beginGroup(kSectionDB);
    s->setValue(kKeyServer, login.Server);
    // The port is stored as text, and portFromStored reads it back.
    s->setValue(kKeyPort, QString::number(login.Port));
    s->setValue(kKeyName, name);
    s->setValue(kKeyUser, user);
    s->setValue(kKeyPassword, password);
    s->endGroup();
    // sync() flushes the settings, so status() reports write errors and the file exists for
    // RestrictToOwner.
    s->sync();
    return s->status() == QSettings::NoError && RestrictToOwner(s->fileName());
}

void LoadDBServerLogin(const QString &defaultDBName, const QString &defaultUser)
{
    // Without a program environment nothing is loaded, and DBServerLogin keeps its current values.
    if (ProgEnv)
        LoadDBServerLogin(*ProgEnv, DBServerLogin, defaultDBName, defaultUser);
}

bool SaveDBServerLogin()
{
    // Returns false when there is no program environment.
    return ProgEnv && SaveDBServerLogin(*ProgEnv, DBServerLogin);
}

bool EditDBServerLogin(QWidget *owner)
{
    TfrmQVDBServerLoginDaten dialog(DialogOwnerWindow(owner));
    // The dialog edits the global record in place; saving it is left to the caller.
    return dialog.execute(DBServerLogin);
}

// ---- server login dialog rules

QStringList TQVDBServerLoginRules::EngineItems()
{
    // The order matters, because EngineUsable accepts only index 0.
    return {QStringLiteral("QVS Datenbankserver DBI"), QStringLiteral("Firebird"), QStringLiteral("MySQL"),
            QStringLiteral("PostgreSQL")};
}

int TQVDBServerLoginRules::PortFromText(const QString &text)
{
    bool ok = false;
    const int port = text.trimmed().toInt(&ok);
    // Examples: " 3050 " gives 3050, while "0", "70000" and "abc" all give 12005.
    return ok && port >= 1 && port <= 65535 ? port : DefaultDBServerPort;
}

TDBServerLogin TQVDBServerLoginRules::Accept(const QString &server, const QString &portText,
                                             const QString &dbName, const QString &user,
                                             const QString &password)
{
    // The kind is always "R". The port goes through PortFromText; the other texts are kept exactly
    // as typed.
    TDBServerLogin login;
    login.SessionKind = QStringLiteral("R");
    login.Server = server;
    login.Port = PortFromText(portText);
    login.DBName = dbName;
    login.DBUser = user;
    login.DBPassword = password;
    return login;
}
