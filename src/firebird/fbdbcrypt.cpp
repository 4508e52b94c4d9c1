#include "firebird/fbdbcrypt.h"

#include "dbcrypt/dbcryptkey.h"
#include "firebird/fbconnection.h"
#include "firebird/fbprivate.h"
#include "firebird/fbtransaction.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDeadlineTimer>
#include <QtCore/QElapsedTimer>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QHash>
#include <QtCore/QMutex>
#include <QtCore/QRandomGenerator>
#include <QtCore/QStringList>
#include <QtCore/QThread>

#include <firebird/Interface.h>
#include <ibase.h>

#include <cstring>

namespace kx::db {

namespace {

QMutex g_passwordsMutex;
QStringList g_passwords;

// The zero-terminated passwords, one after the other.
QByteArray passwordBlob()
{
    QMutexLocker lock(&g_passwordsMutex);
    QByteArray blob;
    for (const QString &p : std::as_const(g_passwords)) {
        blob += p.toUtf8();
        blob += '\0';
    }
    return blob;
}

class KeyCallback final : public Firebird::ICryptKeyCallbackImpl<KeyCallback, Firebird::CheckStatusWrapper>
{
public:
    unsigned callback(unsigned, const void *, unsigned length, void *buffer)
    {
        QByteArray blob = passwordBlob();
        const unsigned size = unsigned(blob.size());
        if (size > 0 && buffer && length >= size)
            std::memcpy(buffer, blob.constData(), size);
        OPENSSL_cleanse(blob.data(), size_t(blob.size()));
        return size;
    }
};

KeyCallback g_callback;

// The items of the attachment's information that were asked for, each with its raw value.
QHash<unsigned char, QByteArray> readInfo(FbConnection &db, std::initializer_list<unsigned char> wanted)
{
    Firebird::IAttachment *att = db.state()->attachment();
    QByteArray items;
    for (unsigned char item : wanted)
        items += char(item);
    items += char(isc_info_end);
    unsigned char buffer[256] = {};
    detail::Status s;
    att->getInfo(s.get(), unsigned(items.size()), reinterpret_cast<const unsigned char *>(items.constData()),
                 sizeof buffer, buffer);
    s.check();
    QHash<unsigned char, QByteArray> info;
    const unsigned char *p = buffer;
    const unsigned char *end = buffer + sizeof buffer;
    while (p + 3 <= end && *p != isc_info_end) {
        const unsigned char item = *p++;
        const int len = int(isc_portable_integer(p, 2));
        p += 2;
        if (len < 0 || p + len > end)
            break;
        info.insert(item, QByteArray(reinterpret_cast<const char *>(p), len));
        p += len;
    }
    return info;
}

qint64 infoNumber(const QHash<unsigned char, QByteArray> &info, unsigned char item)
{
    const QByteArray v = info.value(item);
    return v.isEmpty() ? 0 : isc_portable_integer(reinterpret_cast<const unsigned char *>(v.constData()), short(v.size()));
}

struct CryptInfo
{
    int state = 0;
    QString keyName;
};

CryptInfo readCryptInfo(FbConnection &db)
{
    const auto info = readInfo(db, {fb_info_crypt_state, fb_info_crypt_key});
    return CryptInfo{int(infoNumber(info, fb_info_crypt_state)), QString::fromUtf8(info.value(fb_info_crypt_key))};
}

// The pages of the database file in use and free (the engine's page inventory against the
// file's size), and the page size.
struct PageCounts
{
    qint64 used = 0;
    qint64 free = 0;
    qint64 pageSize = 0;
    qint64 inFile() const { return used + free; }
};

PageCounts readPageCounts(FbConnection &db)
{
    const auto info = readInfo(db, {fb_info_pages_used, fb_info_pages_free, isc_info_page_size});
    return PageCounts{infoNumber(info, fb_info_pages_used), infoNumber(info, fb_info_pages_free),
                      infoNumber(info, isc_info_page_size)};
}

[[noreturn]] void fail(const QString &text)
{
    throw FbError(FbErrorKind::Other, text);
}

// Attachments to the database other than this one. The engine's crypt thread works through
// an attachment of its own (a user attachment to the monitoring tables), which it gives up
// as it ends.
int otherAttachments(FbConnection &db)
{
    return db.attachmentCount() - 1;
}

// Waits until the engine's crypt thread has finished (encrypted == wanted, no work left) and
// has let go of the database; progress gets the part of the pages done (0 to 1, never less
// than before).
//
// The engine starts its crypt thread when a change is committed and when a process opens the
// database, and it starts none while a thread of its own is still ending. So the connection
// is not closed while a thread ends (the embedded engine of this Debian release can hang in
// that close), a second change is made on the database opened anew (setPassword), and should
// a change still find no thread (the page does not move and no thread's attachment is
// there), the connection is opened anew, which starts the thread from the page the database
// header keeps.
void waitForCryptThread(FbConnection &db, bool wanted, const std::function<void(double)> &progress)
{
    constexpr auto kStall = std::chrono::minutes(2);
    constexpr qint64 kNoThreadMs = 5000;
    qint64 lastPage = -1;
    double shown = 0;
    QDeadlineTimer stall(kStall);
    QElapsedTimer sinceMove;
    sinceMove.start();
    for (;;) {
        const CryptInfo info = readCryptInfo(db);
        const bool encrypted = (info.state & fb_info_crypt_encrypted) != 0;
        const bool busy = (info.state & fb_info_crypt_process) != 0;
        if (!busy && encrypted == wanted)
            break;
        const qint64 page = db.selectValue(QStringLiteral("SELECT MON$CRYPT_PAGE FROM MON$DATABASE")).toLongLong();
        const qint64 pages =
            qMax<qint64>(1, db.selectValue(QStringLiteral("SELECT MON$PAGES FROM MON$DATABASE")).toLongLong());
        if (page != lastPage) {
            lastPage = page;
            stall.setRemainingTime(kStall);
            sinceMove.restart();
        } else if (stall.hasExpired()) {
            fail(QStringLiteral("Die Datenbank-Engine kommt mit der Verschlüsselung nicht voran."));
        } else if (sinceMove.elapsed() >= kNoThreadMs && otherAttachments(db) == 0) {
            db.reattach();
            lastPage = -1;
            sinceMove.restart();
            continue;
        }
        shown = qMax(shown, double(qBound<qint64>(0, page, pages)) / double(pages));
        if (progress)
            progress(shown);
        QThread::msleep(100);
    }
    if (progress)
        progress(1.0);
    // the thread gives up its attachment as it ends; another program's attachment may stay
    const QDeadlineTimer tail(std::chrono::seconds(30));
    while (otherAttachments(db) > 0 && !tail.hasExpired())
        QThread::msleep(20);
}

} // namespace

QString FbDatabaseCrypt::pluginModule()
{
    const QString env = qEnvironmentVariable("KX_DBCRYPT_PLUGIN");
    if (!env.isEmpty())
        return QFileInfo(env).isFile() ? QFileInfo(env).absoluteFilePath() : QString();
    QStringList candidates;
    if (QCoreApplication::instance()) {
        const QString dir = QCoreApplication::applicationDirPath();
        candidates << dir + QLatin1String("/libkornalis_dbcrypt.so")
                   << dir + QLatin1String("/../lib/kornalis/libkornalis_dbcrypt.so");
    }
#ifdef KX_DBCRYPT_PLUGIN_BUILD_PATH
    candidates << QString::fromUtf8(KX_DBCRYPT_PLUGIN_BUILD_PATH);
#endif
    for (const QString &c : std::as_const(candidates)) {
        const QFileInfo fi(c);
        if (fi.isFile())
            return fi.canonicalFilePath();
    }
    return QString();
}

void FbDatabaseCrypt::addPassword(const QString &password)
{
    if (password.isEmpty())
        return;
    QMutexLocker lock(&g_passwordsMutex);
    if (!g_passwords.contains(password))
        g_passwords << password;
}

void FbDatabaseCrypt::removePassword(const QString &password)
{
    QMutexLocker lock(&g_passwordsMutex);
    g_passwords.removeAll(password);
}

void FbDatabaseCrypt::clearPasswords()
{
    QMutexLocker lock(&g_passwordsMutex);
    g_passwords.clear();
}

bool FbDatabaseCrypt::knowsPassword(const QString &password)
{
    QMutexLocker lock(&g_passwordsMutex);
    return g_passwords.contains(password);
}

bool FbDatabaseCrypt::isPasswordError(const FbError &error)
{
    // our plugin reports a missing or wrong password with this code (dbcryptplugin.cpp); a
    // school another attachment of the engine holds open already (the share tool's server) is
    // refused by the engine itself, with its own text behind the general code
    return error.gdsCodes().contains(long(isc_bad_crypt_key)) ||
           (error.gdsCodes().contains(long(isc_random)) &&
            error.message().contains(QLatin1String("Missing correct crypt key")));
}

QString FbDatabaseCrypt::passwordErrorText()
{
    return QStringLiteral("Die Datenbank ist durch ein Kennwort geschützt. Das Datenbankkennwort fehlt oder "
                          "ist falsch.");
}

Firebird::ICryptKeyCallback *FbDatabaseCrypt::keyCallback()
{
    return &g_callback;
}

FbCryptState FbDatabaseCrypt::state(FbConnection &db)
{
    const CryptInfo info = readCryptInfo(db);
    FbCryptState st;
    st.encrypted = (info.state & fb_info_crypt_encrypted) != 0;
    st.inProgress = (info.state & fb_info_crypt_process) != 0;
    st.keyName = info.keyName;
    return st;
}

bool FbDatabaseCrypt::runLeftInFile(const QString &file)
{
    // the header page (type 1 in its first byte), its flags at byte 42 (ODS 12), of them 0x4
    // "crypt process": set while the engine encrypts or decrypts the pages
    constexpr int kFlagsAt = 42;
    constexpr unsigned kCryptProcess = 0x4;
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly))
        return false;
    const QByteArray head = f.read(kFlagsAt + 2);
    if (head.size() < kFlagsAt + 2 || head.at(0) != 1)
        return false;
    const unsigned flags = quint8(head.at(kFlagsAt)) | (quint8(head.at(kFlagsAt + 1)) << 8);
    return (flags & kCryptProcess) != 0;
}

void FbDatabaseCrypt::finishRun(FbConnection &db, const std::function<void(qint64, qint64)> &progress)
{
    constexpr qint64 kSteps = 1000;
    const FbCryptState st = state(db);
    waitForCryptThread(db, st.encrypted, [&](double part) {
        if (progress)
            progress(qint64(part * double(kSteps)), kSteps);
    });
}

QString FbDatabaseCrypt::newKeyName(const QString &password)
{
    if (password.isEmpty())
        return QString();
    QByteArray utf8 = password.toUtf8();
    const std::optional<std::string> name =
        kx::dbcrypt::newKeyName(std::string_view(utf8.constData(), size_t(utf8.size())));
    OPENSSL_cleanse(utf8.data(), size_t(utf8.size()));
    return name ? QString::fromLatin1(name->c_str()) : QString();
}

bool FbDatabaseCrypt::matchesKeyName(const QString &password, const QString &keyName)
{
    if (password.isEmpty())
        return false;
    const QByteArray name = keyName.toLatin1();
    const auto parsed = kx::dbcrypt::KeyName::parse(std::string_view(name.constData(), size_t(name.size())));
    if (!parsed)
        return false;
    QByteArray utf8 = password.toUtf8();
    utf8 += '\0';
    std::optional<kx::dbcrypt::PageKeys> keys =
        kx::dbcrypt::keysForName(*parsed, std::string_view(utf8.constData(), size_t(utf8.size())));
    OPENSSL_cleanse(utf8.data(), size_t(utf8.size()));
    if (!keys)
        return false;
    keys->wipe();
    return true;
}

void FbDatabaseCrypt::setPassword(FbConnection &db, const QString &password,
                                  const std::function<void(qint64, qint64)> &progress, const QString &givenKeyName)
{
    if (!isAvailable())
        fail(QStringLiteral("Die Verschlüsselung der Datenbank ist auf diesem Rechner nicht installiert."));
    if (db.isRemote())
        fail(QStringLiteral("Das Datenbankkennwort kann nur an einer Datenbank dieses Rechners geändert "
                            "werden."));
    // A run that ended early (the program was stopped) is finished first; the change is made
    // on the database opened anew then, as after the first pass below.
    const bool unfinished = state(db).inProgress;
    finishRun(db);
    if (unfinished)
        db.reattach();

    std::optional<std::string> keyName;
    if (!password.isEmpty()) {
        if (!knowsPassword(password))
            fail(QStringLiteral("Das neue Datenbankkennwort wurde der Datenbank-Engine nicht übergeben."));
        if (!givenKeyName.isEmpty()) {
            if (!matchesKeyName(password, givenKeyName))
                fail(QStringLiteral("Das Datenbankkennwort passt nicht zu dem Schlüssel der begonnenen Änderung."));
            keyName = givenKeyName.toStdString();
        } else {
            const QString made = newKeyName(password);
            if (!made.isEmpty())
                keyName = made.toStdString();
        }
        if (!keyName)
            fail(QStringLiteral("Der Schlüssel für die Datenbank kann nicht gebildet werden."));
    }

    const FbCryptState st = state(db);
    // the scrub's table is there before the engine's work begins: a stop anywhere from now on is
    // seen at the next opening, which scrubs then
    if (keyName && !scrubPending(db))
        db.execute(QStringLiteral("CREATE TABLE %1 (INHALT BLOB SUB_TYPE BINARY)").arg(QLatin1String(kScrubTable)));
    constexpr qint64 kSteps = 1000;
    const int passes = (st.encrypted ? 1 : 0) + (keyName ? 2 : 0);
    int pass = 0;
    const auto report = [&](double part) {
        if (progress && passes > 0)
            progress(qint64((double(pass) + part) * double(kSteps)), qint64(passes) * kSteps);
    };
    report(0);
    if (st.encrypted) {
        db.execute(QStringLiteral("ALTER DATABASE DECRYPT"));
        waitForCryptThread(db, false, report);
        ++pass;
        // The engine of this Debian release may hang when a second change starts its thread in
        // the same opening of the database as the first (the first thread's end and the new
        // thread's start meet); the new key is set on the database opened anew.
        if (keyName)
            db.reattach();
    }
    if (keyName) {
        db.execute(QStringLiteral("ALTER DATABASE ENCRYPT WITH \"%1\" KEY \"%2\"")
                       .arg(QLatin1String(kx::dbcrypt::kPluginName), QString::fromLatin1(keyName->c_str())));
        waitForCryptThread(db, true, report);
        ++pass;
    }
    // the free pages are overwritten once the database is encrypted; a plain one only loses the
    // table a stopped scrub left
    scrubFreePages(db, [&](qint64 done, qint64 total) { report(double(done) / double(qMax<qint64>(1, total))); });
    pass = passes;
    report(0);
}

bool FbDatabaseCrypt::scrubPending(FbConnection &db)
{
    return db.tableExists(QLatin1String(kScrubTable));
}

void FbDatabaseCrypt::scrubFreePages(FbConnection &db, const std::function<void(qint64, qint64)> &progress)
{
    const QString table = QLatin1String(kScrubTable);
    const FbCryptState st = state(db);
    if (st.inProgress)
        fail(QStringLiteral("Die freien Seiten der Datenbank können erst überschrieben werden, wenn die "
                            "Datenbank-Engine mit der Verschlüsselung fertig ist."));
    if (!st.encrypted) {
        if (scrubPending(db))
            db.execute(QStringLiteral("DROP TABLE ") + table);
        return;
    }
    if (!scrubPending(db))
        db.execute(QStringLiteral("CREATE TABLE %1 (INHALT BLOB SUB_TYPE BINARY)").arg(table));
    // The engine gives a blob's pages one by one, each time the lowest free page of the file,
    // and grows the file only when it has none left below the part it has prepared so far: once
    // the file is larger than at the start, every page that was free then has been taken and
    // written (encrypted: blob pages are of the kinds the engine encrypts). Blobs are not
    // compressed; their bytes are random all the same, so that no two pages are alike.
    const PageCounts start = readPageCounts(db);
    const qint64 total = qMax<qint64>(1, start.free);
    constexpr int kPagesPerBlob = 16;
    constexpr int kBlobsPerCommit = 4;
    QByteArray bytes(qsizetype(qMax<qint64>(start.pageSize, 4096)) * kPagesPerBlob, Qt::Uninitialized);
    const QString insert = QStringLiteral("INSERT INTO %1 (INHALT) VALUES (:b)").arg(table);
    if (progress)
        progress(0, total);
    for (;;) {
        {
            FbTransaction tx(db);
            for (int i = 0; i < kBlobsPerCommit; ++i) {
                QRandomGenerator::global()->fillRange(reinterpret_cast<quint32 *>(bytes.data()),
                                                      bytes.size() / qsizetype(sizeof(quint32)));
                db.execute(insert, {{QStringLiteral("b"), bytes}});
            }
            tx.commit();
        }
        const PageCounts now = readPageCounts(db);
        if (progress)
            progress(qBound<qint64>(0, now.used - start.used, total), total);
        if (now.inFile() > start.inFile())
            break;
        // more pages written than the file had, and it has not grown: the engine does not work as
        // this relies on
        if (now.used - start.used > start.inFile() + qint64(kPagesPerBlob) * kBlobsPerCommit)
            fail(QStringLiteral("Die freien Seiten der Datenbank können nicht überschrieben werden: die "
                                "Datenbank-Engine vergrößert die Datei nicht."));
    }
    db.execute(QStringLiteral("DROP TABLE ") + table);
    if (progress)
        progress(total, total);
}

} // namespace kx::db
